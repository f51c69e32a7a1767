/*
 * Stands in for Dialogs in tests. The constructor installs it as the process-wide Dialogs and
 * hooks the row-conflict question as well. Each call is appended to entries through record() and
 * then answered from the front of its public queue, with a fixed fallback once that queue is
 * empty. A save dialog marks an existing chosen file as approved, as a user agreeing to replace it
 * would, so the write guard does not ask again.
 */
#include "toolkit/ScriptedDialogs.h"

#include "storage/WriteGuard.h"

#include "toolkit/ConflictDialog.h"

#include <QFileInfo>

ScriptedDialogs::ScriptedDialogs()
{
    Dialogs::setInstance(this);
    // The conflict is stored before the answer is taken, so a test can see what was asked even
    // after the queue runs out and Cancel is given.
    SetConflictQuestion([this](QWidget *, const RowConflict &conflict) {
        conflicts << conflict;
        return conflictAnswers.isEmpty() ? ConflictChoice::Cancel : conflictAnswers.dequeue();
    });
}

ScriptedDialogs::~ScriptedDialogs()
{
    if (&Dialogs::instance() == this) {
        Dialogs::setInstance(nullptr);
        SetConflictQuestion(nullptr);
    }
}

void ScriptedDialogs::record(Kind kind, const QString &text, const QString &dir, const QString &filter)
{
    // An empty message (a save the user cancelled) shows nothing.
    if (text.isEmpty() &&
        (kind == Kind::Information || kind == Kind::Warning || kind == Kind::Error || kind == Kind::Plain))
        return;
    entries.append({kind, text, dir, filter});
}

void ScriptedDialogs::information(QWidget *, const QString &text)
{
    record(Kind::Information, text);
}

void ScriptedDialogs::warning(QWidget *, const QString &text)
{
    record(Kind::Warning, text);
}

void ScriptedDialogs::error(QWidget *, const QString &text)
{
    record(Kind::Error, text);
}

void ScriptedDialogs::plain(QWidget *, const QString &text)
{
    record(Kind::Plain, text);
}

bool ScriptedDialogs::confirm(QWidget *, const QString &text)
{
    record(Kind::Confirm, text);
    // confirm() and confirmDefaultNo() draw from the same confirmAnswers queue and defaultAnswer,
    // so the replies are consumed in call order across both.
    return confirmAnswers.isEmpty() ? defaultAnswer : confirmAnswers.dequeue();
}

Dialogs::Choice ScriptedDialogs::confirmOrCancel(QWidget *, const QString &text)
{
    record(Kind::Confirm, text);
    return choiceAnswers.isEmpty() ? Choice::No : choiceAnswers.dequeue();
}

bool ScriptedDialogs::confirmDefaultNo(QWidget *, const QString &text)
{
    record(Kind::Confirm, text, QStringLiteral("Non"));
    return confirmAnswers.isEmpty() ? defaultAnswer : confirmAnswers.dequeue();
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    record(Kind::OpenFile, caption, dir, filter);
    return openFileNames.isEmpty() ? QString() : openFileNames.dequeue();
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    record(Kind::SaveFile, caption, dir, filter);
    const QString chosen = saveFileNames.isEmpty() ? QString() : saveFileNames.dequeue();
    // As in the real dialog, which asks before an existing file is chosen.
    if (!chosen.isEmpty() && QFileInfo::exists(chosen))
        ApproveReplace(chosen);
    return chosen;
}

QString ScriptedDialogs::existingDirectory(QWidget *, const QString &caption, const QString &dir)
{
    record(Kind::Directory, caption, dir);
    return directories.isEmpty() ? QString() : directories.dequeue();
}

QString ScriptedDialogs::saveFileNameWithSuffix(QWidget *, const QString &caption, const QString &fileName,
                                                const QString &filter, const QString &, bool confirmOverwrite)
{
    record(Kind::SaveFile, caption, fileName, filter);
    const QString chosen = saveFileNames.isEmpty() ? QString() : saveFileNames.dequeue();
    // Unlike saveFileName, approval here depends on confirmOverwrite. Without it, replacing is
    // left to the caller, so the write guard still asks.
    if (confirmOverwrite && !chosen.isEmpty() && QFileInfo::exists(chosen))
        ApproveReplace(chosen);
    return chosen;
}

bool ScriptedDialogs::print(QWidget *, QPrinter &printer, int pageCount, bool allowSelection)
{
    record(Kind::Print, QString::number(pageCount), QString(),
           allowSelection ? QStringLiteral("selection") : QString());
    if (printAnswers.isEmpty())
        return false;
    const PrintAnswer answer = printAnswers.dequeue();
    // An empty outputFile leaves the printer's output format and file name as they were.
    if (!answer.outputFile.isEmpty()) {
        // Checked as the real dialog checks the file it prints into.
        try {
            // A refused file is reported through error(), so it appears in entries as an Error,
            // and the dialog counts as cancelled with the printer untouched.
            WriteGuard::Check(answer.outputFile, WritePurpose::Output);
        } catch (const std::exception &e) {
            error(nullptr, QString::fromUtf8(e.what()));
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(answer.outputFile);
    }
    // The range, pages and copies are set as given. The default fromPage and toPage of 0 mean no
    // page range to QPrinter.
    printer.setPrintRange(answer.range);
    printer.setFromTo(answer.fromPage, answer.toPage);
    printer.setCopyCount(answer.copies);
    return true;
}

QStringList ScriptedDialogs::texts(Kind kind) const
{
    // confirm, confirmOrCancel and confirmDefaultNo all record Kind::Confirm, so
    // texts(Kind::Confirm) lists all three questions in call order.
    QStringList result;
    for (const Entry &e : entries)
        if (e.kind == kind)
            result << e.text;
    return result;
}

int ScriptedDialogs::count(Kind kind) const
{
    int n = 0;
    for (const Entry &e : entries)
        if (e.kind == kind)
            ++n;
    return n;
}
