#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

// The status line's account of the background text work: "Reconnaissance du
// texte : 12 / 240" (or the indexing's own wording) beside a small progress
// bar while work remains, nothing once the work is done. The queue may
// report every document; the line is redrawn at most a few times a second.
class FullTextProgress : public QWidget
{
    Q_OBJECT

public:
    explicit FullTextProgress(QWidget *parent = nullptr);

    // Where the work stands; shown at once when the line was hidden, else at the next redraw.
    void setProgress(int done, int total, const QString &what);
    // Nothing left to do: the line goes.
    void setIdle();
    // The user suspended the work: the line says so while work remains.
    void setSuspended(bool suspended);

    // The text the line shows, or would show at the next redraw.
    static QString ProgressText(int done, int total, const QString &what, bool suspended);
    // The interval between two redraws.
    static constexpr int RedrawInterval = 250;

private:
    void redraw();

    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QTimer *m_redraw = nullptr;
    int m_done = 0;
    int m_total = 0;
    QString m_what;
    bool m_suspended = false;
};
