/*
 * Finds, reads, writes and removes report form files: a form named N is looked up first as N.html
 * in the user's folder under the data folder, and otherwise as N.html in the installed reports
 * folder. UserReportFolder decides the user's folder and every other path helper builds on it, so
 * an unknown data folder makes the user's path empty and sends every lookup to the installed file.
 * Reading goes through a size-bounded open before decoding; saving creates the folder first;
 * removing touches only the user's copy.
 */
#include "output/ReportForms.h"

#include "storage/InputLimits.h"

#include "app/AppContext.h"
#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString kFormSuffix = QStringLiteral(".html");

// Two spellings of one folder (a trailing slash, "..", a link) compare equal.
QString folderKey(const QString &folder)
{
    // canonicalFilePath() is empty for a path that does not exist, so a folder not yet created is
    // compared by its cleaned absolute path instead.
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString UserReportFolder(const AppPaths &paths)
{
    if (paths.dataDir.isEmpty())
        return QString();
    // When the data folder is also the installed reports' parent, both resolve to one folder key.
    // For example, dataDir "C:/App" with reportsDir "C:/App/Reports/" gives
    // "C:/App/Reports/Personnels/", which keeps user copies out of the installed files.
    const QString folder = withSlash(paths.dataDir) + QStringLiteral("Reports/");
    if (!paths.reportsDir.isEmpty() && folderKey(folder) == folderKey(paths.reportsDir))
        return folder + QStringLiteral("Personnels/");
    return folder;
}

QString InstalledReportFormPath(const AppPaths &paths, const QString &name)
{
    // Plain concatenation: reportsDir must already end with a separator.
    return paths.reportsDir + name + kFormSuffix;
}

QString UserReportFormPath(const AppPaths &paths, const QString &name)
{
    const QString folder = UserReportFolder(paths);
    return folder.isEmpty() ? QString() : folder + name + kFormSuffix;
}

bool HasUserReportForm(const AppPaths &paths, const QString &name)
{
    const QString path = UserReportFormPath(paths, name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString ReportFormPath(const AppPaths &paths, const QString &name)
{
    // An empty user path (no data folder) fails HasUserReportForm, so the installed path is
    // returned.
    return HasUserReportForm(paths, name) ? UserReportFormPath(paths, name)
                                          : InstalledReportFormPath(paths, name);
}

QString ReportFormName(const QString &formPath)
{
    const QString file = QFileInfo(formPath).fileName();
    // The suffix is matched without regard to case: "Lettre.HTML" gives "Lettre"; a name with any
    // other extension is returned whole.
    return file.endsWith(kFormSuffix, Qt::CaseInsensitive) ? file.chopped(kFormSuffix.size()) : file;
}

QByteArray ReadReportFormBytes(const QString &path)
{
    QFile file(path);
    QString refusal;
    // Bounded before a byte is read: every paragraph of a form becomes
    // pages of the report.
    if (!QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("Impossible de lire le modèle du rapport %1 : %2")
                                     .arg(QFileInfo(path).fileName(), FileErrorText(QFileDevice::OpenError))
                                     .toStdString());
    // A file over the limit is told apart from other open failures so that callers can catch
    // InputLimitError on its own; any other refusal becomes a plain std::runtime_error with the
    // refusal text.
    if (!OpenInputFile(file, InputLimits::FormBytes, refusal)) {
        if (QFileInfo(path).isFile() && QFileInfo(path).size() > InputLimits::FormBytes)
            throw InputLimitError(refusal);
        throw std::runtime_error(refusal.toStdString());
    }
    // Reads at most FormBytes, matching the limit the open was checked against.
    return file.read(InputLimits::FormBytes);
}

QString ReadReportFormText(const QString &path)
{
    const QByteArray bytes = ReadReportFormBytes(path);
    // A leading UTF-8 byte order mark is dropped before decoding, so it never reaches the rendered
    // page.
    return DecodeUtf8OrWindows1252(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

QString SaveUserReportForm(const AppPaths &paths, const QString &name, const QString &text)
{
    const QString path = UserReportFormPath(paths, name);
    if (path.isEmpty())
        throw std::runtime_error(
            "Le dossier des données n'est pas connu : le modèle ne peut pas être enregistré.");
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath succeeds when the folder already exists, so only a folder that cannot be created
    // stops the save.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Impossible de créer le répertoire %1.")
                                     .arg(QDir::toNativeSeparators(folder))
                                     .toStdString());
    SaveBytesFile(path, text.toUtf8(), WritePurpose::OwnFile);
    return path;
}

bool RemoveUserReportForm(const AppPaths &paths, const QString &name)
{
    // Checking first means that a missing copy gives false rather than a remove error.
    if (!HasUserReportForm(paths, name))
        return false;
    const QString path = UserReportFormPath(paths, name);
    QFile file(path);
    if (!file.remove())
        throw std::runtime_error(QStringLiteral("Impossible de supprimer le fichier %1 : %2")
                                     .arg(QDir::toNativeSeparators(path), FileErrorText(file.error()))
                                     .toStdString());
    return true;
}
