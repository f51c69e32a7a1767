#pragma once

#include "main/Documents.h"

#include <QDialog>
#include <QImage>

#include <memory>

namespace Ui {
class EnterObjectFile;
}

// Holds a file chosen for attaching: its path, and what the attached-files
// grid records of it (name, type, size text, icon) with a comment.
// The main window runs ChooseFile() without showing the window itself;
// the record windows show it.
class TEnterObjectFile : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterObjectFile(QWidget *parent = nullptr);
    ~TEnterObjectFile() override;

    // The open dialog ("Sélectionnez un fichier", every file). True when an
    // existing file was chosen and is now held; a chosen file that does not
    // exist is reported.
    bool ChooseFile();
    // Holds the file and shows its name, type, size and icon; a missing
    // file is reported and changes nothing.
    bool SetFile(const QString &path);

    QString filePath() const { return m_info.path; }
    const AttachedFileInfo &info() const { return m_info; }
    QString remark() const;
    void setRemark(const QString &remark);
    // The file's large icon drawn at (0, 0) on a white bitmap of its size:
    // what the grid's icon column stores.
    QImage iconImage() const { return m_icon; }

    // The desktop's large icon for a file, as iconImage() gives it.
    static QImage FileIconImage(const QString &path);

private:
    void Memo_RemarkChange();

    std::unique_ptr<Ui::EnterObjectFile> m_ui;
    AttachedFileInfo m_info;
    QImage m_icon;
};
