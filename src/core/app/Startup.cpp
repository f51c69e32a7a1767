#include "app/Startup.h"

#include "storage/InputLimits.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/Feedback.h"
#include "app/IniFile.h"
#include "app/SchemaVersion.h"
#include "app/StartupJobs.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStorageInfo>

#include <stdexcept>

#include <odbcinst.h>
#include <sqlite3.h>

namespace {

QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

// db.ini may come from a Windows installation: its relative paths use backslashes.
QString relativePath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// A path written for Windows that means nothing here: a drive letter
// ("C:\\Gazeta", "D:Data") or a network share ("\\\\serveur\\partage").
bool isWindowsOnlyPath(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^\\s*[A-Za-z]:"));
    return drive.match(path).hasMatch() || path.trimmed().startsWith(QLatin1String("\\\\"));
}

// Settings may name folders relative to the program folder, as they were on
// Windows where the program started in its own folder; never relative to
// whatever folder this process was started from.
QString resolveAgainst(const QString &programDir, const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    // "~/Archives" is the user's folder, as in a shell: never a folder named
    // "~" under the program's, which would start a new, empty archive there.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return programDir + path;
}

// A folder of a removable device: the kernel says so for its block device.
bool linuxRemovableDrive(const QString &path)
{
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return false;
    QString device = QString::fromLocal8Bit(storage.device());
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    device = QFileInfo(device).canonicalFilePath();
    QString name = QFileInfo(device).fileName(); // sdb1, mmcblk0p1, nvme0n1p2
    // The partition's parent disk holds the removable flag.
    QFile flag(QStringLiteral("/sys/class/block/%1/removable").arg(name));
    if (!flag.exists()) {
        const QString parent = QFileInfo(QStringLiteral("/sys/class/block/%1").arg(name)).canonicalFilePath();
        flag.setFileName(QFileInfo(parent).path() + QStringLiteral("/removable"));
    }
    QString refusal;
    if (!OpenInputFile(flag, -1, refusal))
        return false;
    return flag.readAll().trimmed() == "1";
}

} // namespace

Startup::Startup(AppContext &context, Feedback &feedback, std::unique_ptr<StartupJobs> jobs)
    : m_context(context)
    , m_feedback(feedback)
    , m_jobs(std::move(jobs))
    , isRemovableDrive(linuxRemovableDrive)
{
    // A start-up without its recovery jobs would open an archive a crash left half-done.
    if (!m_jobs)
        throw std::invalid_argument("Startup needs its start-up jobs");
}

Startup::~Startup() = default;

QString Startup::LocateProgramFolder(const QString &applicationDir)
{
    const QString dir = withSlash(QDir::cleanPath(applicationDir));
    if (QFileInfo(dir + QStringLiteral("Ressources")).isDir())
        return dir;
    const QString shared = withSlash(QDir::cleanPath(dir + QStringLiteral("../share/gazeta")));
    if (QFileInfo(shared + QStringLiteral("Ressources")).isDir())
        return shared;
    return dir;
}

void Startup::setProgramFolder(const QString &folder)
{
    AppPaths &p = m_context.paths;
    p.programDir = withSlash(folder);
    p.reportsDir = p.programDir + QStringLiteral("Reports/");
    p.statDir = p.programDir + QStringLiteral("Stat/");
    p.queryDir = p.programDir + QStringLiteral("Query/");
    // The user manual: HTML pages, opened in the desktop browser.
    p.helpFile = p.programDir + QStringLiteral("manuel/index.html");
    // Until the data-folder rule has run, the data folder is the program folder.
    p.dataDir = p.programDir;
}

QString Startup::CompanyNotice()
{
    return QStringLiteral(
               "ATTENTION : NE SUPPRIMEZ PAS CE REPERTOIRE \r\rCe répertoire contient les données des "
               "logiciels édités par Halbrook Software Developpement\r") +
           QStringLiteral("\rContact : ") + AppConstants::ContactEmail + QStringLiteral("\rSite web : ") +
           AppConstants::WebSite;
}

QString Startup::ProductNotice()
{
    return QStringLiteral(
               "ATTENTION : NE SUPPRIMEZ PAS CE REPERTOIRE \r\rCe répertoire contient les données du "
               "logiciels ") +
           AppConstants::Title + QStringLiteral(" édités par Halbrook Software Developpement") +
           QStringLiteral("\rContact : ") + AppConstants::ContactEmail + QStringLiteral("\rSite web : ") +
           AppConstants::WebSite;
}

QString Startup::ConnectionFailureText()
{
    return QStringLiteral(
               "EXECUTION IMPOSSIBLE !!\r\rCe logiciel a rencontré un problème lors de la connexion "
               "à la base de données.\rContactez le support par email pour tenter de trouver une "
               "solution : ") +
           AppConstants::SupportEmail;
}

QString Startup::MissingComponentsText()
{
    return QStringLiteral(
        "EXECUTION IMPOSSIBLE !!\r\rCertains composants nécessaires au bon fonctionnement de "
        "cette application sont introuvables.\rEffectuez une nouvelle installation de "
        "l'application afin de résoudre ce problème.");
}

QString Startup::WriteAccessText(const QString &label, const QString &what)
{
    QString upper;
    for (QChar c : label)
        upper += (c.unicode() < 128) ? c.toUpper() : c;
    return upper + QStringLiteral(" : EXECUTION IMPOSSIBLE") + QStringLiteral("\r\r") +
           QStringLiteral("Pour utiliser ce logiciel vous devez :") + QStringLiteral("\r\r") +
           QStringLiteral("  - Soit avoir un compte administrateur") + QStringLiteral("\r") +
           QStringLiteral("  - Soit avoir des droits en écriture sur ") + what + QStringLiteral("\r\r");
}

QString Startup::WindowsPathText(const QString &file, const QString &section, const QString &key,
                                 const QString &value) const
{
    return QStringLiteral("EXECUTION IMPOSSIBLE !!\r\rLe réglage %1 de la section [%2] du fichier %3 désigne "
                          "un chemin Windows : %4\rCe chemin n'existe pas sur cet ordinateur. Indiquez un "
                          "chemin absolu (commençant par /) ou un chemin relatif au dossier du programme "
                          "(%5).\r\rLe fichier se trouve ici : %6")
        .arg(key, section, QFileInfo(file).fileName(), value, m_context.paths.programDir, file);
}

bool Startup::makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir() || QDir().mkpath(QDir::cleanPath(path)))
        return true;
    m_feedback.message(Feedback::Kind::Error,
                       WriteAccessText(AppConstants::Title + QLatin1Char(' ') + AppConstants::Version,
                                       QStringLiteral("le répertoire : ") + withSlash(path)));
    return false;
}

bool Startup::Run()
{
    if (m_context.paths.programDir.isEmpty())
        setProgramFolder(LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!PrepareDataFolder())
        return false;
    if (!ReadDatabaseConfig())
        return false;
    const QString &provider = m_context.dbConfig.Provider;
    if (provider != QLatin1String("OLEDB") && provider != QLatin1String("ODBC")) {
        // Said plainly rather than as missing installation files.
        m_feedback.message(Feedback::Kind::Plain,
                           QStringLiteral("Le fournisseur de données \"%1\" du fichier db.ini est inconnu : "
                                          "les valeurs possibles sont OLEDB et ODBC.")
                               .arg(provider));
        m_feedback.message(Feedback::Kind::Error, ConnectionFailureText());
        return false;
    }
    // The lock follows the database, which is known only once db.ini is read;
    // before that nothing has been written but missing folders and db.ini.
    if (!AcquireInstance())
        return false;
    // A restore interrupted by a crash is finished, or undone, before the
    // database is looked at: the old set or the new one, never a mix. On a
    // server, only by the program that holds the data folder's lock: another
    // one may be at work in it.
    bool restoreCompleted = false;
    QString restoredArchive;
    if (HoldsInstanceLock()) {
        try {
            restoreCompleted = m_jobs->RecoverInterruptedRestore(m_context.paths.dbDir, &restoredArchive);
            if (restoreCompleted)
                m_feedback.message(
                    Feedback::Kind::Information,
                    QStringLiteral("La restauration interrompue d'une sauvegarde a été achevée."));
        } catch (const std::exception &e) {
            m_feedback.message(Feedback::Kind::Error, QString::fromUtf8(e.what()));
            return false;
        }
        // What a backup or a compaction stopped half-way left behind goes, now
        // that no other copy of the program can be at work here.
        m_jobs->RemoveInterruptedWorkFiles(m_context);
    }
    if (!ProvideDatabase())
        return false;
    const QString label = AppConstants::Title + QLatin1Char(' ') + AppConstants::Version;
    if (!CheckWriteAccess(label, m_context.paths.dataDir + QStringLiteral("write.tmp")))
        return false;
    if (!CheckDatabaseWriteAccess(label))
        return false;

    ReadSettings(m_context.settings, m_context.settingsFile(), m_context.CurrentDossierId);
    // A settings file left unread (beyond its bound, not a regular file) is
    // said once: the program starts with the default settings and never
    // writes over that file.
    // Asked of the file's kind and size, without reading it a second time.
    const QString settingsFile = m_context.settingsFile();
    if (const QString refusal = QFileInfo::exists(settingsFile)
                                    ? InputFileRefusal(settingsFile, InputLimits::IniBytes)
                                    : QString();
        !refusal.isEmpty())
        m_feedback.message(Feedback::Kind::Warning,
                           refusal + QStringLiteral("\rLes réglages par défaut sont pris ; ce fichier "
                                                    "n'est pas modifié."));
    // Every desktop here draws native frames; the setting is kept for the file's sake.
    m_context.nativeFrame = true;
    if (m_context.settings.TestMdac && !IsMdacRecent())
        m_feedback.message(
            Feedback::Kind::Warning,
            QStringLiteral("La bibliothèque d'accès aux données installée (SQLite %1) est trop "
                           "ancienne.")
                .arg(QString::fromLatin1(sqlite3_libversion())));

    m_feedback.showSplash(m_context.settings.Splash);
    m_feedback.splashProgress(1, QStringLiteral("Chargement du logiciel ..."));
    m_feedback.processEvents();
    m_feedback.splashProgress(4, QStringLiteral("Chargement du logiciel ..."));

    // A newer program's database file is refused before the connection
    // opens it (an opening repairs sort keys); a server's once it is open.
    if (!CheckDatabaseVersion() || !CreateDataModules() || !CheckDatabaseSchema() ||
        !CheckDatabaseVersion()) {
        m_feedback.closeSplash();
        return false;
    }
    if ((m_context.DatabaseFileExists() || m_context.UsesServerDataSource()) && !RunSchemaUpgrade()) {
        m_feedback.closeSplash();
        return false;
    }
    // The restore finished above belongs in the history, as one run to its end does.
    if (restoreCompleted && m_context.database && m_context.database->isOpen()) {
        try {
            m_jobs->RecordCompletedRestore(*m_context.database, restoredArchive);
        } catch (const DbError &e) {
            m_feedback.message(Feedback::Kind::Warning, e.message());
        }
    }
    // The server's log of changes keeps a day: what the programs running
    // now need to follow each other.
    if (m_context.database && m_context.database->isOpen()) {
        try {
            m_jobs->RemoveOldChanges(*m_context.database);
        } catch (const DbError &e) {
            qWarning("%s", qUtf8Printable(e.message()));
        }
    }
    // Finishes or undoes document files left by an interrupted change; rows
    // without their file are only reported.
    if (HoldsInstanceLock() && m_context.database && m_context.database->isOpen()) {
        try {
            const QString missing = m_jobs->RecoverDocumentFiles(*m_context.database, m_context.paths.dbDir);
            if (!missing.isEmpty())
                m_feedback.message(Feedback::Kind::Warning, missing);
        } catch (const std::exception &e) {
            m_feedback.message(Feedback::Kind::Warning, QString::fromUtf8(e.what()));
        }
    }

    m_feedback.splashProgress(5, QStringLiteral("Chargement du logiciel ..."));
    m_feedback.processEvents();
    m_feedback.splashProgress(6, QStringLiteral("Chargement du logiciel ..."));
    m_feedback.splashProgress(7, QStringLiteral("Chargement du logiciel ..."));
    return true;
}

QString Startup::DatabaseFilePath() const
{
    const AppPaths &p = m_context.paths;
    const DbConfig &c = m_context.dbConfig;
    if (c.Provider == QLatin1String("OLEDB"))
        return m_context.oledbDatabasePath();
    if (c.Provider == QLatin1String("ODBC") && !c.OdbcPath.isEmpty())
        return p.dbDir + c.OdbcPath;
    return QString(); // a server's database, reached by its data-source name only
}

QString Startup::InstanceLockPath() const
{
    const QString database = DatabaseFilePath();
    if (!database.isEmpty())
        return database + QStringLiteral(".lock");
    return m_context.paths.dataDir + AppConstants::InstanceName + QStringLiteral(".lock");
}

bool Startup::HoldsInstanceLock() const
{
    return m_instanceLock != nullptr;
}

bool Startup::AcquireInstance()
{
    // Beside the database, not in a per-session folder: two programs whose
    // environments differ (another runtime folder, a terminal, another user
    // sharing the data folder) must still not open one database together.
    const QString path = InstanceLockPath();
    if (!makeFolder(QFileInfo(path).path()))
        return false;
    m_instanceLock = std::make_unique<QLockFile>(path);
    if (TakeFileLock(*m_instanceLock))
        return true;
    if (m_context.UsesServerDataSource()) {
        // A server archive is shared: any number of programs (windows and
        // command lines, here or on other machines) work on it together. The
        // lock only tells whether this one is alone with the data folder,
        // to clean up what an interrupted job left there.
        m_instanceLock.reset();
        return true;
    }
    const QLockFile::LockError error = m_instanceLock->error();
    qint64 pid = 0;
    QString host;
    QString application;
    const bool known = m_instanceLock->getLockInfo(&pid, &host, &application);
    m_instanceLock.reset();
    if (error != QLockFile::LockFailedError) {
        m_feedback.message(
            Feedback::Kind::Error,
            WriteAccessText(AppConstants::Title + QLatin1Char(' ') + AppConstants::Version,
                            QStringLiteral("le répertoire : ") + withSlash(QFileInfo(path).path())));
        return false;
    }
    const QString database = DatabaseFilePath().isEmpty() ? m_context.paths.dataDir : DatabaseFilePath();
    QString text =
        AppConstants::Title + QStringLiteral(" est déjà en exécution.") +
        QStringLiteral("\r\rLa base de données %1 est déjà utilisée par un autre programme").arg(database);
    if (known)
        text += QStringLiteral(" (processus %1 sur l'ordinateur %2)").arg(pid).arg(host);
    text += QStringLiteral(".\rSi aucun programme ne l'utilise plus, supprimez le fichier %1.").arg(path);
    m_feedback.message(Feedback::Kind::Information, text);
    return false;
}

bool Startup::PrepareDataFolder()
{
    AppPaths &p = m_context.paths;
    const QString directoriesIni = p.programDir + QStringLiteral("directories.ini");
    const IniFile directories(directoriesIni);
    const QString appDataDir = directories.readString(QStringLiteral("Path"), QStringLiteral("AppDataDir"));
    const QString devMarker = p.programDir + AppConstants::ExeName + QStringLiteral(".dpr");

    QString dataDir;
    if (appDataDir == QLatin1String("appexe")) {
        dataDir = p.programDir;
    } else if (QFileInfo::exists(devMarker)) {
        dataDir = p.programDir;
    } else if (isRemovableDrive && isRemovableDrive(p.programDir) &&
               !p.programDir.contains(ProgramFilesFolder())) {
        dataDir = p.programDir; // portable use
    } else {
        if (isWindowsOnlyPath(appDataDir)) {
            m_feedback.message(Feedback::Kind::Error,
                               WindowsPathText(directoriesIni, QStringLiteral("Path"),
                                               QStringLiteral("AppDataDir"), appDataDir));
            return false;
        }
        // The base is used as a prefix without change, as the setting says,
        // once its separators are this system's. Unlike on Windows, a new
        // account may have no Documents folder yet: it is created with the rest.
        const QString base = appDataDir.isEmpty()
                                 ? DocumentsFolder() + AppConstants::CompanyFolder + QLatin1Char('/')
                                 : resolveAgainst(p.programDir, relativePath(appDataDir));
        const bool newBase = !QFileInfo::exists(base);
        if (!makeFolder(base))
            return false;
        if (newBase) {
            try {
                SaveTextFile(withSlash(base) + QStringLiteral("Avertissement.txt"), CompanyNotice(),
                             WritePurpose::OwnFile);
            } catch (const std::exception &) {
                // Surfaces at the write-access probe.
            }
        }
        dataDir = base + FoldAccents(AppConstants::Title) + QLatin1Char('/');
        const bool newDataDir = !QFileInfo::exists(dataDir);
        if (!makeFolder(dataDir))
            return false;
        if (newDataDir) {
            try {
                SaveTextFile(dataDir + QStringLiteral("Avertissement.txt"), ProductNotice(),
                             WritePurpose::OwnFile);
            } catch (const std::exception &) {
            }
        }
    }
    p.dataDir = withSlash(dataDir);
    static const char *const subFolders[] = {"Export",      "Html",        "Backup",    "Data",
                                             "Data/Access", "Data/Images", "Data/Files"};
    for (const char *sub : subFolders)
        if (!makeFolder(p.dataDir + QString::fromLatin1(sub)))
            return false;
    return true;
}

bool Startup::ReadDatabaseConfig()
{
    ProvideFile(QStringLiteral("db.ini"));
    AppPaths &p = m_context.paths;
    DbConfig &c = m_context.dbConfig;
    const QString iniPath = p.dataDir + QStringLiteral("db.ini");
    IniFile ini(iniPath);
    // A db.ini that is not read (too large, not a regular file) would leave
    // the defaults: the embedded file instead of the server it names. Said,
    // and nothing is opened.
    if (!ini.refusal().isEmpty()) {
        m_feedback.message(Feedback::Kind::Error, ini.refusal());
        return false;
    }
    const QString defaultFile = AppConstants::FileSubFolder + AppConstants::DatabaseFile;
    c.Provider =
        ini.readString(QStringLiteral("DataBase"), QStringLiteral("Provider"), QStringLiteral("OLEDB"));
    c.Path =
        ini.readString(QStringLiteral("DataBase"), QStringLiteral("Path"), AppConstants::DatabaseSubFolder);
    c.OdbcName = ini.readString(QStringLiteral("ODBC"), QStringLiteral("Name"), AppConstants::InstanceName);
    c.OdbcDriver = ini.readString(QStringLiteral("ODBC"), QStringLiteral("Driver"),
                                  QStringLiteral("Microsoft Access Driver (*.mdb)"));
    c.OdbcPath = ini.readString(QStringLiteral("ODBC"), QStringLiteral("Path"), defaultFile);
    c.OledbProvider = ini.readString(QStringLiteral("OLEDB"), QStringLiteral("Provider"),
                                     QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    c.OledbFileName = ini.readString(QStringLiteral("OLEDB"), QStringLiteral("FileName"), defaultFile);
    c.BackupPath = ini.readString(QStringLiteral("Backup"), QStringLiteral("Path"));

    if (!QFileInfo::exists(iniPath)) {
        ini.writeString(QStringLiteral("DataBase"), QStringLiteral("Provider"), c.Provider);
        ini.writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), c.Path);
        ini.writeString(QStringLiteral("ODBC"), QStringLiteral("Name"), c.OdbcName);
        ini.writeString(QStringLiteral("ODBC"), QStringLiteral("Driver"), c.OdbcDriver);
        ini.writeString(QStringLiteral("ODBC"), QStringLiteral("Path"), c.OdbcPath);
        ini.writeString(QStringLiteral("OLEDB"), QStringLiteral("Provider"), c.OledbProvider);
        ini.writeString(QStringLiteral("OLEDB"), QStringLiteral("FileName"), c.OledbFileName);
        try {
            ini.saveAs(iniPath);
        } catch (const std::exception &) {
            // An unwritable data folder is reported by the write-access probe.
        }
    }

    // A db.ini carried over from Windows may still name drives; said before
    // anything is created from it.
    const struct
    {
        const char *section;
        const char *key;
        const QString &value;
    } paths[] = {
        {"DataBase", "Path", c.Path}, {"OLEDB", "FileName", c.OledbFileName}, {"ODBC", "Path", c.OdbcPath}};
    for (const auto &setting : paths) {
        if (isWindowsOnlyPath(setting.value)) {
            m_feedback.message(Feedback::Kind::Error,
                               WindowsPathText(iniPath, QString::fromLatin1(setting.section),
                                               QString::fromLatin1(setting.key), setting.value));
            return false;
        }
    }

    c.OdbcPath = relativePath(c.OdbcPath);
    c.OledbFileName = relativePath(c.OledbFileName);

    if (c.Path == QLatin1String("Data\\") || c.Path == QLatin1String("Data/"))
        p.dbDir = p.dataDir + AppConstants::DatabaseSubFolder;
    else
        p.dbDir = withSlash(resolveAgainst(p.programDir, relativePath(c.Path)));
    if (c.Provider == QLatin1String("ODBC"))
        p.databaseFileName = c.OdbcPath;
    else if (c.Provider == QLatin1String("OLEDB"))
        p.databaseFileName = c.OledbFileName;
    else
        p.databaseFileName.clear();

    if (c.Provider == QLatin1String("ODBC") && !c.OdbcPath.isEmpty()) {
        const QString file = p.dbDir + c.OdbcPath;
        if (QFileInfo(file).isFile())
            AddOdbcDataSource(c.OdbcName, file);
    }
    return true;
}

bool Startup::AddOdbcDataSource(const QString &name, const QString &databasePath)
{
    // A user data source with the SQLite driver: the counterpart, here, of the
    // system data source the Access driver would get on Windows.
    QString driver = QStringLiteral("SQLite3");
    char drivers[4096] = {};
    WORD used = 0;
    if (SQLGetInstalledDrivers(drivers, sizeof drivers - 1, &used)) {
        bool found = false;
        for (const char *d = drivers; *d; d += strlen(d) + 1)
            if (QString::fromLocal8Bit(d) == driver)
                found = true;
        if (!found)
            return false;
    }
    // unixODBC looks for the user's file in the password database's home;
    // the user's HOME is where they (and the tests) expect it.
    if (qEnvironmentVariableIsEmpty("ODBCINI") && !qEnvironmentVariableIsEmpty("HOME"))
        qputenv("ODBCINI", qgetenv("HOME") + "/.odbc.ini");
    UWORD previous = ODBC_BOTH_DSN;
    SQLGetConfigMode(&previous);
    SQLSetConfigMode(ODBC_USER_DSN);
    const QByteArray dsn = name.toLocal8Bit();
    bool ok = true;
    // A data source the user defined under this name is theirs: it is never
    // rewritten. Ours carry our description.
    char keys[4096] = {};
    const bool exists =
        SQLGetPrivateProfileString(dsn.constData(), nullptr, "", keys, sizeof keys - 1, "odbc.ini") > 0 &&
        keys[0] != '\0';
    if (exists) {
        char description[512] = {};
        SQLGetPrivateProfileString(dsn.constData(), "Description", "", description, sizeof description - 1,
                                   "odbc.ini");
        ok = QString::fromUtf8(description) == OwnDataSourceDescription;
    }
    ok = ok && SQLWriteDSNToIni(dsn.constData(), driver.toLocal8Bit().constData());
    ok = ok && SQLWritePrivateProfileString(dsn.constData(), "Description",
                                            OwnDataSourceDescription.toUtf8().constData(), "odbc.ini");
    ok = ok && SQLWritePrivateProfileString(dsn.constData(), "Database",
                                            databasePath.toLocal8Bit().constData(), "odbc.ini");
    SQLSetConfigMode(previous);
    return ok;
}

void Startup::ProvideFile(const QString &name)
{
    const AppPaths &p = m_context.paths;
    const QString target = p.dataDir + name;
    if (QFileInfo::exists(target))
        return;
    const QString sources[] = {p.programDir, p.programDir + QStringLiteral("Ressources/DB/"),
                               p.programDir + QStringLiteral("Maj/")};
    for (const QString &folder : sources) {
        if (QFileInfo(folder + name).isFile()) {
            try {
                CopyGuardedFile(folder + name, target, WritePurpose::OwnFile);
            } catch (const std::exception &) {
                // Surfaces when the file is read or written.
            }
            // Installed files are read-only; the user's copy must not be.
            QFile(target).setPermissions(QFile(target).permissions() | QFileDevice::WriteOwner);
            return;
        }
    }
}

bool Startup::ProvideDatabase()
{
    const AppPaths &p = m_context.paths;
    const QString &fileName = p.databaseFileName;
    bool result = true;
    if (m_context.UsesServerDataSource()) {
        // The database is the server's: only the folders of its pictures and
        // attached files belong here.
        for (const QString &sub : {QString(), QStringLiteral("Images"), QStringLiteral("Files")}) {
            if (!makeFolder(p.dbDir + sub)) {
                result = false;
                break;
            }
        }
    } else if (fileName.isEmpty() || !QFileInfo::exists(p.dbDir + fileName)) {
        for (const QString &sub :
             {QString(), QStringLiteral("Access"), QStringLiteral("Images"), QStringLiteral("Files")}) {
            if (!makeFolder(p.dbDir + sub)) {
                ProvideFile(QStringLiteral("SortList.def"));
                ProvideFile(m_context.settingsFile().mid(p.dataDir.size()));
                return false;
            }
        }
        QString source = p.programDir + QStringLiteral("Ressources/DB/Data/");
        bool transfer = false;
        if (!fileName.isEmpty() && QFileInfo::exists(p.programDir + QStringLiteral("Data/") + fileName) &&
            (QFileInfo::exists(p.programDir + QStringLiteral("dsn.ini")) ||
             QFileInfo::exists(p.programDir + QStringLiteral("db.ini")))) {
            source = p.programDir + QStringLiteral("Data/");
            transfer = true;
        }
        if (fileName.isEmpty() || !QFileInfo(source + fileName).isFile()) {
            m_feedback.message(Feedback::Kind::Warning, MissingComponentsText());
            result = false;
        } else {
            m_feedback.beginWait(QStringLiteral("TRANSFERT DES DONNEES"),
                                 QStringLiteral("Quelques instants, SVP ..."), 3, transfer);
            m_feedback.processEvents();
            m_feedback.waitStep(QStringLiteral("Copie de la base de données"));
            const QString target = m_context.oledbDatabasePath();
            if (!QFileInfo::exists(target)) {
                // Written under a temporary name and renamed: a copy cut
                // short never looks like a database.
                QString failure;
                try {
                    if (!QDir().mkpath(QFileInfo(target).path()))
                        failure = QStringLiteral("dossier impossible à créer");
                    else
                        CopyGuardedFile(source + fileName, target, WritePurpose::OwnFile);
                } catch (const std::exception &e) {
                    failure = QString::fromUtf8(e.what());
                }
                if (failure.isEmpty()) {
                    QFile(target).setPermissions(QFile(target).permissions() | QFileDevice::WriteOwner);
                } else {
                    // Said now: without its database the program cannot go on.
                    m_feedback.endWait();
                    m_feedback.message(Feedback::Kind::Error,
                                       QStringLiteral("Impossible de copier la base de données vers %1 : %2")
                                           .arg(target, failure));
                    ProvideFile(QStringLiteral("SortList.def"));
                    ProvideFile(m_context.settingsFile().mid(p.dataDir.size()));
                    return false;
                }
            }
            m_feedback.processEvents();
            m_feedback.waitStep(QStringLiteral("Copie des images"));
            try {
                CopyFiles(source + QStringLiteral("Images/"), p.dbDir + QStringLiteral("Images/"),
                          QStringLiteral("*.jpg"), WritePurpose::OwnFile);
            } catch (const std::exception &e) {
                m_feedback.message(Feedback::Kind::Error, QString::fromUtf8(e.what()));
            }
            m_feedback.processEvents();
            m_feedback.waitStep(QStringLiteral("Copie des fichiers"));
            try {
                CopyFiles(source + QStringLiteral("Files/"), p.dbDir + QStringLiteral("Files/"),
                          QStringLiteral("*.f"), WritePurpose::OwnFile);
            } catch (const std::exception &e) {
                m_feedback.message(Feedback::Kind::Error, QString::fromUtf8(e.what()));
            }
            m_feedback.endWait();
            if (transfer)
                m_feedback.message(
                    Feedback::Kind::Warning,
                    QStringLiteral("IMPORTANT !!\r\rLa base de données a été transférée dans le "
                                   "réperoire :\r") +
                        p.dbDir + QStringLiteral("\r\r") + QStringLiteral("NE SUPPRIMEZ PAS CE REPERTOIRE"));
        }
    }
    ProvideFile(QStringLiteral("SortList.def"));
    ProvideFile(m_context.settingsFile().mid(p.dataDir.size()));
    return result;
}

bool Startup::CheckWriteAccess(const QString &label, const QString &probePath)
{
    bool ok = true;
    try {
        SaveTextFile(probePath, QStringLiteral("admin"), WritePurpose::WorkFile);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) {
        m_feedback.message(Feedback::Kind::Error,
                           WriteAccessText(label, QStringLiteral("le répertoire : ") +
                                                      QFileInfo(probePath).path() + QLatin1Char('/')));
    }
    if (QFileInfo::exists(probePath))
        QFile::remove(probePath);
    return ok;
}

bool Startup::CheckDatabaseWriteAccess(const QString &label)
{
    const QString database = DatabaseFilePath();
    if (database.isEmpty() || !QFileInfo(database).isFile())
        return true;
    // The engine writes its journal beside the file: the folder counts too.
    const QString folder = QFileInfo(database).path() + QLatin1Char('/');
    if (!CheckWriteAccess(label, folder + QStringLiteral("write.tmp")))
        return false;
    // Asked of the system without opening it: the engine opens it itself.
    if (QFileInfo(database).isWritable())
        return true;
    m_feedback.message(Feedback::Kind::Error,
                       WriteAccessText(label, QStringLiteral("le fichier : ") + database));
    return false;
}

QStringList Startup::RequiredTables()
{
    return {QStringLiteral("PROFILES"),      QStringLiteral("ARTICLE"),     QStringLiteral("MAGAZINE"),
            QStringLiteral("PUBLISHER"),     QStringLiteral("AUTHOR"),      QStringLiteral("L_AUTHOR"),
            QStringLiteral("EVENT"),         QStringLiteral("DOCUMENTIMG"), QStringLiteral("DOCUMENTFILE"),
            QStringLiteral("CUSTOMLAB"),     QStringLiteral("COMBOITEMS"),  QStringLiteral("TREE_CATEGORY"),
            QStringLiteral("TREE_LOCATION"), QStringLiteral("BACKUP"),      QStringLiteral("OBJECT_VAL_STR")};
}

bool Startup::CheckDatabaseSchema()
{
    if (!m_context.database || !m_context.database->isOpen())
        return true;
    QStringList present;
    try {
        present = m_context.database->tables();
    } catch (const DbError &e) {
        m_feedback.message(Feedback::Kind::Plain, e.message());
        m_feedback.message(Feedback::Kind::Error, ConnectionFailureText());
        return false;
    }
    QStringList missing;
    for (const QString &table : RequiredTables())
        if (!present.contains(table, Qt::CaseInsensitive))
            missing << table;
    if (missing.isEmpty())
        return true;

    // Refused before anything writes to it (the upgrade would): the file may
    // be a damaged copy the user still needs, or simply the wrong file.
    const QString database = DatabaseFilePath();
    const QString name = database.isEmpty()
                             ? QStringLiteral("La source de données ODBC %1").arg(m_context.dbConfig.OdbcName)
                             : QStringLiteral("Le fichier %1").arg(database);
    QString reason;
    if (!database.isEmpty() && QFileInfo(database).size() == 0)
        reason = QStringLiteral("il est vide (0 octet)");
    else if (missing.size() == RequiredTables().size())
        reason = QStringLiteral("il ne contient aucune de ses tables");
    else
        reason = QStringLiteral("il y manque les tables ") + missing.join(QStringLiteral(", "));
    m_context.dataModule.reset();
    m_context.database->close();
    const QString advice =
        database.isEmpty()
            ? QStringLiteral("Créez-y les tables avec le fichier schema_postgresql.sql installé avec le "
                             "programme.")
            : QStringLiteral("Remplacez-le par une copie de votre base de données, ou déplacez-le ailleurs "
                             "pour qu'une base vide soit créée au prochain démarrage.");
    m_feedback.message(
        Feedback::Kind::Error,
        QStringLiteral("EXECUTION IMPOSSIBLE !!\r\r%1 n'est pas une base de données %2 : %3.\r\r"
                       "Rien n'y a été modifié. %4")
            .arg(name, AppConstants::Title, reason, advice));
    return false;
}

bool Startup::CheckDatabaseVersion()
{
    const QString database = DatabaseFilePath();
    QString version;
    QString name;
    if (!database.isEmpty()) {
        if (!QFileInfo(database).isFile())
            return true;
        version = ReadFileSchemaVersion(database);
        name = QStringLiteral("Le fichier %1").arg(QDir::toNativeSeparators(database));
    } else if (m_context.database && m_context.database->isOpen()) {
        version = GetSchemaVersion(*m_context.database, QStringLiteral("OBJECT_VAL_STR"),
                                   SchemaVersionColumn(*m_context.database));
        name = QStringLiteral("La source de données ODBC %1").arg(m_context.dbConfig.OdbcName);
    } else {
        return true;
    }
    const SchemaVersionKind kind = ClassifySchemaVersion(version);
    // "0": no version row, or a file that is no database, which the next steps tell apart.
    if (kind == SchemaVersionKind::Current || kind == SchemaVersionKind::Older ||
        (kind == SchemaVersionKind::Unknown && version == QLatin1String("0")))
        return true;
    if (m_context.database) {
        m_context.dataModule.reset();
        m_context.database->close();
    }
    if (kind == SchemaVersionKind::Unknown) {
        m_feedback.message(Feedback::Kind::Error,
                           QStringLiteral("EXECUTION IMPOSSIBLE !!\r\r%1 contient une base de données %2.\r\r"
                                          "Rien n'y a été modifié.")
                               .arg(name, UnknownVersionText(version)));
        return false;
    }
    m_feedback.message(Feedback::Kind::Error,
                       QStringLiteral("EXECUTION IMPOSSIBLE !!\r\r%1 contient une base de données %2 : ce "
                                      "programme ne la connaît pas.\r\rRien n'y a été modifié. Installez la "
                                      "version %3 de %4, ou une plus récente, pour l'ouvrir.")
                           .arg(name, NewerDatabaseText(version), version, AppConstants::Title));
    return false;
}

bool Startup::IsAdoAvailable()
{
    const QString driver = m_context.dbConfig.Provider == QLatin1String("ODBC") ? QStringLiteral("QODBC")
                                                                                : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        m_feedback.message(Feedback::Kind::Plain,
                           QStringLiteral("Le pilote de base de données %1 n'est pas installé.").arg(driver));
        return false;
    }
    return true;
}

bool IsVersionTextRecent(const QString &versionText)
{
    QString text = versionText.left(4);
    if (!IsNumberText(text))
        return false;
    text = CommaToPoint(text);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Compare as "major.minor", so that 3.40 is later than 2.5.
    const int major = text.left(point < 0 ? text.size() : point).toInt();
    const double minor = point < 0 ? 0 : (QStringLiteral("0.") + text.mid(point + 1)).toDouble();
    return major > 2 || (major == 2 && minor >= 0.5);
}

bool Startup::IsMdacRecent() const
{
    return IsVersionTextRecent(QString::fromLatin1(sqlite3_libversion()));
}

bool Startup::CreateDataModules()
{
    bool failed = !IsAdoAvailable();
    if (!failed) {
        try {
            m_context.dataModule = std::make_unique<TDataModule1>(m_context);
        } catch (const DbError &e) {
            // The engine's own words, with the file they are about.
            const QString database = DatabaseFilePath();
            m_feedback.message(Feedback::Kind::Plain,
                               database.isEmpty() || !QFileInfo(database).isFile()
                                   ? e.message()
                                   : QStringLiteral("Le fichier %1 ne peut pas être ouvert comme base de "
                                                    "données :\r%2")
                                         .arg(database, e.message()));
            failed = true;
        }
    }
    if (failed) {
        m_context.dataModule.reset();
        m_feedback.message(Feedback::Kind::Error, ConnectionFailureText());
        return false;
    }
    return true;
}

bool Startup::RunSchemaUpgrade()
{
    Database &db = *m_context.database;
    if (!db.isOpen())
        return true;
    const AppPaths &p = m_context.paths;
    QStringList scripts;
    try {
        if (QFileInfo::exists(p.programDir + AppConstants::ExeName + QStringLiteral(".dpr")))
            SetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), SchemaVersionColumn(db),
                             AppConstants::Version);
        // An older layout keeps the version in VAL: read where it is.
        const QString version =
            GetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), SchemaVersionColumn(db));
        if (VersionNumber(version) < VersionNumber(AppConstants::Version))
            ProvideFile(AppConstants::UpgradeScriptName());
        scripts = ListFiles(p.dataDir, QStringLiteral("*.maj"));
    } catch (const DbError &e) {
        m_feedback.message(Feedback::Kind::Error, e.message());
        return false;
    }
    if (!m_jobs->RunUpgradeScripts(m_context, m_feedback, scripts, AppConstants::Version))
        return false;
    // Not the user's database: a failure there is told, and the program goes on.
    m_jobs->UpgradeProgramFolderCopy(m_context, m_feedback);
    return true;
}
