#include "toolkit/Dialogs.h"

#include "app/AppConstants.h"
#include "storage/DbError.h"
#include "storage/RowConflict.h"
#include "storage/WaitCursor.h"
#include "storage/WriteGuard.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <optional>

namespace {

Dialogs *s_current = nullptr;

QWidget *ownerOf(QWidget *parent)
{
    QWidget *owner = parent != nullptr ? parent : QApplication::activeWindow();
    // A window not shown yet has no place of its own: a box centred on it
    // would land in the screen's corner. The screen is its owner then.
    if (owner != nullptr && !owner->window()->isVisible())
        return nullptr;
    return owner;
}

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    if (text.isEmpty())
        return; // nothing to say: a save the user cancelled
    QMessageBox box(icon, AppConstants::Title, Dialogs::lineBreaks(text), QMessageBox::Ok, ownerOf(parent));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void Dialogs::information(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Information, text);
}

void Dialogs::warning(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Warning, text);
}

void Dialogs::error(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Critical, text);
}

void Dialogs::plain(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::NoIcon, text);
}

static bool askYesNo(QWidget *parent, const QString &text, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, AppConstants::Title, Dialogs::lineBreaks(text),
                    QMessageBox::NoButton, ownerOf(parent));
    box.setTextFormat(Qt::PlainText);
    // Set the texts ourselves: the buttons stay French whatever translations are loaded.
    QPushButton *yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    box.setDefaultButton(defaultYes ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

Dialogs::Choice Dialogs::confirmOrCancel(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, AppConstants::Title, lineBreaks(text), QMessageBox::NoButton,
                    ownerOf(parent));
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return Choice::Yes;
    return box.clickedButton() == no ? Choice::No : Choice::Cancel;
}

bool Dialogs::confirm(QWidget *parent, const QString &text)
{
    return askYesNo(parent, text, true);
}

bool Dialogs::confirmDefaultNo(QWidget *parent, const QString &text)
{
    return askYesNo(parent, text, false);
}

// File dialogs without a folder of their own open where the user last chose
// a file during this run, or in the home folder (not the program's folder).
static QString &lastFolder()
{
    static QString folder;
    return folder;
}

static QString startFolder(const QString &dir)
{
    if (!dir.isEmpty())
        return dir;
    return lastFolder().isEmpty() ? QDir::homePath() : lastFolder();
}

static QString remembered(const QString &chosen, bool isFolder = false)
{
    if (!chosen.isEmpty())
        lastFolder() = isFolder ? chosen : QFileInfo(chosen).absolutePath();
    return chosen;
}

QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter)
{
    return remembered(QFileDialog::getOpenFileName(ownerOf(parent), caption, startFolder(dir), filter));
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter)
{
    // Qt's dialog asks before an existing file is chosen.
    const QString chosen = QFileDialog::getSaveFileName(ownerOf(parent), caption, startFolder(dir), filter);
    if (!chosen.isEmpty() && QFileInfo::exists(chosen))
        ApproveReplace(chosen);
    return remembered(chosen);
}

QString Dialogs::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return remembered(QFileDialog::getExistingDirectory(ownerOf(parent), caption, startFolder(dir)), true);
}

// The path the user chose in a save dialog. Qt's own dialog reads a name
// holding double quotes as a list of quoted names ("a "b".txt" gives b.txt),
// so such a name is taken as typed, in the dialog's folder.
static QString typedSavePath(const QFileDialog &dialog, const QString &defaultSuffix)
{
    const QString chosen = dialog.selectedFiles().constFirst();
    const auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr || !edit->text().contains(QLatin1Char('"')))
        return chosen;
    const QString typed = edit->text();
    QString path = QFileInfo(typed).isAbsolute() ? typed : dialog.directory().filePath(typed);
    if (!defaultSuffix.isEmpty() && QFileInfo(typed).suffix().isEmpty())
        path += QLatin1Char('.') + defaultSuffix;
    return path;
}

QString Dialogs::saveFileNameWithSuffix(QWidget *parent, const QString &caption, const QString &fileName,
                                        const QString &filter, const QString &defaultSuffix,
                                        bool confirmOverwrite)
{
    QFileDialog dialog(
        ownerOf(parent), caption,
        startFolder(QFileInfo(fileName).isAbsolute() ? QFileInfo(fileName).absolutePath() : QString()),
        filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Replacing is asked here, in French and about the path really chosen.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A folder given alone is where to start; the name is the user's to type.
    if (!fileName.isEmpty() && !QFileInfo(fileName).isDir())
        dialog.selectFile(fileName);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString chosen = typedSavePath(dialog, defaultSuffix);
        if (!confirmOverwrite || !QFileInfo::exists(chosen))
            return remembered(chosen);
        if (instance().confirm(parent, OverwriteQuestion(chosen))) {
            ApproveReplace(chosen);
            return remembered(chosen);
        }
    }
}

QString Dialogs::OverwriteQuestion(const QString &path)
{
    return QStringLiteral("Le fichier \"%1\" existe déjà.\rVoulez-vous le remplacer ?")
        .arg(QDir::toNativeSeparators(path));
}

void Dialogs::ApproveReplace(const QString &path)
{
    WriteGuard::ApproveReplace(path);
}

void InstallReplaceQuestion()
{
    WriteGuard::SetReplaceQuestion({[](const QString &path) {
                                        return Dialogs::instance().confirm(QApplication::activeWindow(),
                                                                           Dialogs::OverwriteQuestion(path));
                                    },
                                    [](const QString &path) {
                                        return QStringLiteral(
                                                   "Le fichier « %1 » existe déjà : il n'a pas été remplacé.")
                                            .arg(QDir::toNativeSeparators(path));
                                    }});
}

bool Dialogs::print(QWidget *parent, QPrinter &printer, int pageCount, bool allowSelection)
{
    QPrintDialog dialog(&printer, ownerOf(parent));
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options.setFlag(QAbstractPrintDialog::PrintPageRange, pageCount >= 2);
    options.setFlag(QAbstractPrintDialog::PrintSelection, allowSelection);
    options.setFlag(QAbstractPrintDialog::PrintCurrentPage, false);
    options.setFlag(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOptions(options);
    dialog.setMinMax(1, qMax(1, pageCount));
    printer.setFromTo(1, qMax(1, pageCount));
    // The dialog's free page list ("1-3,5") is handed to the print system
    // behind our back, and the "from ... to" pair stays clickable with one
    // page: the list goes, and the pair too below two pages.
    if (auto *range = dialog.findChild<QWidget *>(QStringLiteral("gbPrintRange"))) {
        QList<const char *> hidden{"pagesRadioButton", "pagesLineEdit"};
        if (pageCount < 2)
            hidden << "printRange"
                   << "from"
                   << "label_3"
                   << "to";
        for (const char *name : std::as_const(hidden))
            if (auto *widget = range->findChild<QWidget *>(QLatin1String(name)))
                widget->hide();
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Printed into a file: the write guard's refusals hold there too.
    if (!printer.outputFileName().isEmpty()) {
        try {
            WriteGuard::Check(printer.outputFileName(), WritePurpose::Output);
        } catch (const std::exception &e) {
            instance().error(parent, QString::fromUtf8(e.what()));
            return false;
        }
    }
    return true;
}

Dialogs &Dialogs::instance()
{
    static Dialogs real;
    return s_current != nullptr ? *s_current : real;
}

void Dialogs::setInstance(Dialogs *dialogs)
{
    s_current = dialogs;
}

QString Dialogs::lineBreaks(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

bool RunCommand(QWidget *parent, const std::function<void()> &command, bool waitCursor)
{
    QString error;
    {
        std::optional<WaitCursor> wait;
        if (waitCursor)
            wait.emplace();
        try {
            command();
        } catch (const SaveCancelled &) {
            return false; // the user chose so: nothing to show
        } catch (const DbError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (error.isEmpty())
        return true;
    Dialogs::instance().error(parent, error);
    return false;
}
