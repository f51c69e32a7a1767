#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// Every message box and file dialog of the program goes through this class,
// so that a test can put a scripted stand-in in its place and answer without
// a person. The real implementation shows modal Qt dialogs.
class Dialogs
{
public:
    enum class Kind { Information, Warning, Error, Plain, Confirm, OpenFile, SaveFile, Directory, Print };

    virtual ~Dialogs() = default;

    virtual void information(QWidget *parent, const QString &text);
    virtual void warning(QWidget *parent, const QString &text);
    virtual void error(QWidget *parent, const QString &text);
    // A box with the text and an OK button, without an icon.
    virtual void plain(QWidget *parent, const QString &text);
    // A Yes/No question ("&Oui"/"&Non"); true for Yes.
    virtual bool confirm(QWidget *parent, const QString &text);
    // A Yes/No/Cancel question ("&Oui"/"&Non"/"Annuler"); Escape cancels.
    enum class Choice { Yes, No, Cancel };
    virtual Choice confirmOrCancel(QWidget *parent, const QString &text);
    // The same question with "&Non" as the default answer, for a risky step.
    virtual bool confirmDefaultNo(QWidget *parent, const QString &text);

    // An empty text when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter);
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter);
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir);
    // A save dialog that adds defaultSuffix to a name typed without one and
    // keeps every character of the name (double quotes included). With
    // confirmOverwrite, an existing file is replaced only when the user
    // answers Yes to OverwriteQuestion (No shows the dialog again); without
    // it replacing is left to the caller. fileName is the proposed file, or
    // a folder to start in with no name proposed.
    virtual QString saveFileNameWithSuffix(QWidget *parent, const QString &caption, const QString &fileName,
                                           const QString &filter, const QString &defaultSuffix,
                                           bool confirmOverwrite);

    // The print dialog for pages 1 to pageCount (page numbers offered from two
    // pages on), with the choice of printing the selection. The printer takes
    // the user's choices: printRange(), fromPage(), toPage(), copyCount() and
    // the printer or file. False when the user cancels.
    virtual bool print(QWidget *parent, QPrinter &printer, int pageCount, bool allowSelection);

    // "Le fichier "<path>" existe déjà.\rVoulez-vous le remplacer ?"
    static QString OverwriteQuestion(const QString &path);
    // The user agreed to replace this file (in a save dialog or by
    // OverwriteQuestion): the write guard does not ask again in this run.
    static void ApproveReplace(const QString &path);

    static Dialogs &instance();
    // Replaces the dialogs for the whole process; nullptr restores the real ones.
    // The caller keeps ownership.
    static void setInstance(Dialogs *dialogs);

    // Messages carry "\r" as their line break: the boxes want "\n".
    static QString lineBreaks(const QString &text);
};

// Makes the write guard ask through these dialogs before an output replaces
// an existing file (unless the user already agreed in the save dialog). Once,
// at the start of the window program.
void InstallReplaceQuestion();

// Runs one piece of work a window asked for. An engine or file error
// (DbError, or another exception) is shown in the window as it was reported,
// once the hourglass (waitCursor) is gone. False when the work failed.
bool RunCommand(QWidget *parent, const std::function<void()> &command, bool waitCursor = false);
