#pragma once

#include <QString>

class QWidget;

// Every message box and file dialog of the program goes through this class,
// so that a test can put a scripted stand-in in its place and answer without
// a person. The real implementation shows modal Qt dialogs.
class Dialogs
{
public:
    enum class Kind { Information, Warning, Error, Plain, Confirm, OpenFile, SaveFile, Directory };

    virtual ~Dialogs() = default;

    virtual void information(QWidget *parent, const QString &text);
    virtual void warning(QWidget *parent, const QString &text);
    virtual void error(QWidget *parent, const QString &text);
    // A box with the text and an OK button, without an icon.
    virtual void plain(QWidget *parent, const QString &text);
    // A Yes/No question ("&Oui"/"&Non"); true for Yes.
    virtual bool confirm(QWidget *parent, const QString &text);

    // An empty text when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter);
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter);
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir);

    static Dialogs &instance();
    // Replaces the dialogs for the whole process; nullptr restores the real ones.
    // The caller keeps ownership.
    static void setInstance(Dialogs *dialogs);

    // Messages carry "\r" as their line break: the boxes want "\n".
    static QString lineBreaks(const QString &text);
};
