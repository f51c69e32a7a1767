#pragma once

#include "storage/RowConflict.h"
#include "toolkit/Dialogs.h"

#include <QList>
#include <QPrinter>
#include <QQueue>
#include <QStringList>

// Dialogs for tests: nothing is shown; every call is recorded, questions are
// answered from a queue of replies and file dialogs from queues of names.
// Constructing one installs it for the whole process; destroying it puts the
// real dialogs back.
class ScriptedDialogs : public Dialogs
{
public:
    struct Entry
    {
        Kind kind;
        QString text; // the message as the caller passed it, or the file dialog's caption
        QString dir;
        QString filter;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    void information(QWidget *parent, const QString &text) override;
    void warning(QWidget *parent, const QString &text) override;
    void error(QWidget *parent, const QString &text) override;
    void plain(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    // Recorded as Confirm; answered from choiceAnswers.
    Choice confirmOrCancel(QWidget *parent, const QString &text) override;
    // Recorded as Confirm with dir "Non" (the default answer); answered as confirm().
    bool confirmDefaultNo(QWidget *parent, const QString &text) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override;
    // Recorded as SaveFile (dir: the suggested name); answered from saveFileNames.
    QString saveFileNameWithSuffix(QWidget *parent, const QString &caption, const QString &fileName,
                                   const QString &filter, const QString &defaultSuffix,
                                   bool confirmOverwrite) override;
    // Recorded as Print (text: the page count, filter: "selection" when offered).
    bool print(QWidget *parent, QPrinter &printer, int pageCount, bool allowSelection) override;

    // Replies, used in order; when a queue is empty, confirm() gives
    // defaultAnswer and the file dialogs give an empty name (cancelled).
    QQueue<bool> confirmAnswers;
    bool defaultAnswer = true;
    // With none left, confirmOrCancel() answers No: the window closes
    // without storing anything and a test never hangs on it.
    QQueue<Choice> choiceAnswers;
    // A save that met another user's work (the conflict dialog): the
    // conflicts asked about, in order, answered from conflictAnswers, Cancel
    // when none is left.
    QQueue<ConflictChoice> conflictAnswers;
    QList<RowConflict> conflicts;
    QQueue<QString> openFileNames;
    QQueue<QString> saveFileNames;
    QQueue<QString> directories;
    // What the print dialog answers; with none left it is cancelled. A
    // non-empty outputFile makes the printer write a PDF file there.
    struct PrintAnswer
    {
        QPrinter::PrintRange range = QPrinter::AllPages;
        int fromPage = 0;
        int toPage = 0;
        int copies = 1;
        QString outputFile;
    };
    QQueue<PrintAnswer> printAnswers;

    QList<Entry> entries;

    // The texts shown with the given kind, in order.
    QStringList texts(Kind kind) const;
    int count(Kind kind) const;
    QString lastText() const { return entries.isEmpty() ? QString() : entries.constLast().text; }
    void clear() { entries.clear(); }

private:
    void record(Kind kind, const QString &text, const QString &dir = QString(),
                const QString &filter = QString());
};
