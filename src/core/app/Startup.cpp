#include "app/Startup.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/Feedback.h"
#include "app/IniFile.h"
#include "app/SchemaVersion.h"
#include "main/Documents.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QStorageInfo>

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

bool mkdirOneLevel(const QString &path)
{
    return QDir().mkdir(QDir::cleanPath(path));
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
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    return flag.readAll().trimmed() == "1";
}

} // namespace

Startup::Startup(AppContext &context, Feedback &feedback)
    : m_context(context)
    , m_feedback(feedback)
    , isRemovableDrive(linuxRemovableDrive)
{}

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
    p.helpFile = p.programDir + QStringLiteral("doc.chm");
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

bool Startup::Run()
{
    if (m_context.paths.programDir.isEmpty())
        setProgramFolder(LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!AcquireInstance())
        return false;
    PrepareDataFolder();
    ReadDatabaseConfig();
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
    if (!ProvideDatabase())
        return false;
    if (!CheckWriteAccess(AppConstants::Title + QLatin1Char(' ') + AppConstants::Version,
                          m_context.paths.dataDir + QStringLiteral("write.tmp")))
        return false;

    ReadSettings(m_context.settings, m_context.settingsFile(), m_context.CurrentDossierId);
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

    if (!CreateDataModules()) {
        m_feedback.closeSplash();
        return false;
    }
    if (m_context.DatabaseFileExists())
        RunSchemaUpgrade();
    // Finishes or undoes document files left by an interrupted change; rows
    // without their file are only reported.
    if (m_context.database && m_context.database->isOpen()) {
        try {
            const DocumentFilesCheck files = RecoverDocumentFiles(*m_context.database, m_context.paths.dbDir);
            if (!files.missing.isEmpty())
                m_feedback.message(Feedback::Kind::Warning, MissingDocumentFilesText(files.missing));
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

bool Startup::AcquireInstance()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    m_instanceLock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + AppConstants::InstanceName +
                                                 QStringLiteral(".lock"));
    m_instanceLock->setStaleLockTime(0);
    if (!m_instanceLock->tryLock(0)) {
        m_instanceLock.reset();
        m_feedback.message(Feedback::Kind::Information,
                           AppConstants::Title + QStringLiteral(" est déjà en exécution."));
        return false;
    }
    return true;
}

void Startup::PrepareDataFolder()
{
    AppPaths &p = m_context.paths;
    const IniFile directories(p.programDir + QStringLiteral("directories.ini"));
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
        QString base = appDataDir;
        if (base.isEmpty()) {
            // Unlike on Windows, a new account may have no Documents folder yet.
            const QString documents = DocumentsFolder();
            QDir().mkpath(documents);
            base = documents + AppConstants::CompanyFolder + QLatin1Char('/');
        }
        if (!QFileInfo::exists(base) && mkdirOneLevel(base)) {
            try {
                SaveTextFile(withSlash(base) + QStringLiteral("Avertissement.txt"), CompanyNotice());
            } catch (const std::exception &) {
                // Surfaces later, at the write-access probe.
            }
        }
        // The base is used as a prefix without change, as the setting says.
        dataDir = base + FoldAccents(AppConstants::Title) + QLatin1Char('/');
        if (!QFileInfo::exists(dataDir) && mkdirOneLevel(dataDir)) {
            try {
                SaveTextFile(dataDir + QStringLiteral("Avertissement.txt"), ProductNotice());
            } catch (const std::exception &) {
            }
        }
    }
    p.dataDir = withSlash(dataDir);
    static const char *const subFolders[] = {"Export",      "Html",        "Backup",    "Data",
                                             "Data/Access", "Data/Images", "Data/Files"};
    for (const char *sub : subFolders) {
        const QString path = p.dataDir + QString::fromLatin1(sub);
        if (!QFileInfo::exists(path))
            mkdirOneLevel(path);
    }
}

void Startup::ReadDatabaseConfig()
{
    ProvideFile(QStringLiteral("db.ini"));
    AppPaths &p = m_context.paths;
    DbConfig &c = m_context.dbConfig;
    const QString iniPath = p.dataDir + QStringLiteral("db.ini");
    IniFile ini(iniPath);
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
            ini.save(iniPath);
        } catch (const std::exception &) {
            // An unwritable data folder is reported by the write-access probe.
        }
    }
    c.OdbcPath = relativePath(c.OdbcPath);
    c.OledbFileName = relativePath(c.OledbFileName);

    if (c.Path == QLatin1String("Data\\") || c.Path == QLatin1String("Data/"))
        p.dbDir = p.dataDir + AppConstants::DatabaseSubFolder;
    else
        p.dbDir = withSlash(relativePath(c.Path));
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
    UWORD previous = ODBC_BOTH_DSN;
    SQLGetConfigMode(&previous);
    SQLSetConfigMode(ODBC_USER_DSN);
    const QByteArray dsn = name.toLocal8Bit();
    bool ok = SQLWriteDSNToIni(dsn.constData(), driver.toLocal8Bit().constData());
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
            QFile::copy(folder + name, target);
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
    if (fileName.isEmpty() || !QFileInfo::exists(p.dbDir + fileName)) {
        for (const QString &sub :
             {QString(), QStringLiteral("Access"), QStringLiteral("Images"), QStringLiteral("Files")}) {
            const QString path = p.dbDir + sub;
            if (!QFileInfo::exists(path))
                mkdirOneLevel(path);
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
            QDir().mkpath(QFileInfo(target).path());
            if (!QFileInfo::exists(target)) {
                QFile copy(source + fileName);
                if (copy.copy(target)) {
                    QFile(target).setPermissions(QFile(target).permissions() | QFileDevice::WriteOwner);
                } else {
                    // Said now: without its database the program cannot go on.
                    m_feedback.endWait();
                    m_feedback.message(Feedback::Kind::Error,
                                       QStringLiteral("Impossible de copier la base de données vers %1 : %2")
                                           .arg(target, copy.errorString()));
                    ProvideFile(QStringLiteral("SortList.def"));
                    ProvideFile(m_context.settingsFile().mid(p.dataDir.size()));
                    return false;
                }
            }
            m_feedback.processEvents();
            m_feedback.waitStep(QStringLiteral("Copie des images"));
            try {
                CopyFiles(source + QStringLiteral("Images/"), p.dbDir + QStringLiteral("Images/"),
                          QStringLiteral("*.jpg"));
            } catch (const std::exception &e) {
                m_feedback.message(Feedback::Kind::Error, QString::fromUtf8(e.what()));
            }
            m_feedback.processEvents();
            m_feedback.waitStep(QStringLiteral("Copie des fichiers"));
            try {
                CopyFiles(source + QStringLiteral("Files/"), p.dbDir + QStringLiteral("Files/"),
                          QStringLiteral("*.f"));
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
        SaveTextFile(probePath, QStringLiteral("admin"));
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) {
        QString upper;
        for (QChar c : label)
            upper += (c.unicode() < 128) ? c.toUpper() : c;
        m_feedback.message(
            Feedback::Kind::Error,
            upper + QStringLiteral(" : EXECUTION IMPOSSIBLE") + QStringLiteral("\r\r") +
                QStringLiteral("Pour utiliser ce logiciel vous devez :") + QStringLiteral("\r\r") +
                QStringLiteral("  - Soit avoir un compte administrateur") + QStringLiteral("\r") +
                QStringLiteral("  - Soit avoir des droits en écriture sur le répertoire : ") +
                QFileInfo(probePath).path() + QLatin1Char('/') + QStringLiteral("\r\r"));
    }
    if (QFileInfo::exists(probePath))
        QFile::remove(probePath);
    return ok;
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
            m_feedback.message(Feedback::Kind::Plain, e.message());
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

void Startup::RunSchemaUpgrade()
{
    Database &db = *m_context.database;
    if (!db.isOpen())
        return;
    const AppPaths &p = m_context.paths;
    if (QFileInfo::exists(p.programDir + AppConstants::ExeName + QStringLiteral(".dpr")))
        SetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"),
                         AppConstants::Version);
    const QString version = GetSchemaVersion(db);
    if (VersionNumber(version) < VersionNumber(AppConstants::Version))
        ProvideFile(AppConstants::UpgradeScriptName());
    const QStringList scripts = ListFiles(p.dataDir, QStringLiteral("*.maj"));
    if (scripts.isEmpty() || !upgradeScriptRunner)
        return; // without a runner the scripts wait for the next start
    for (const QString &script : scripts)
        upgradeScriptRunner(p.dataDir, script);
    SetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"), AppConstants::Version);
}
