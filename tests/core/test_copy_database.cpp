#include "CliSupport.h"
#include "TestSupport.h"

#include "maintenance/CopyDatabase.h"
#include "search/FullTextIndex.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Every row of a table, each as its values joined, in key order: what must
// come back unchanged from a copy there and back.
QStringList rowsOf(Database &db, const QString &table, const QString &key)
{
    QStringList rows;
    QSqlQuery q = db.select(QStringLiteral("SELECT * FROM [%1] ORDER BY [%2]").arg(table, key));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            values << (v.isNull()                            ? QStringLiteral("<null>")
                       : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                             : v.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// A moderately sized archive on the embedded engine: three dossiers, articles
// with accents, quotes, empty and missing values, dates, pictures as bytes,
// authors with their links, events and the free attributes.
void fillArchive(Database &db)
{
    db.exec(QStringLiteral("BEGIN"));
    for (int dossier = 1; dossier <= 3; ++dossier)
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, FullName, LoginName, Image) VALUES (?, ?, ?, ?)"),
                {dossier, QStringLiteral("Dossier n°%1").arg(dossier), QStringLiteral("d%1").arg(dossier),
                 QByteArray("\x00\x01\xff\x7f", 4)});
    for (int author = 1; author <= 50; ++author)
        db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name, RealName) VALUES (?, ?, ?)"),
                {author, QStringLiteral("Écrivain %1").arg(author), QStringLiteral("L'auteur")});
    for (int id = 1; id <= 1500; ++id) {
        // Keys with gaps, as deletions leave them.
        const int key = id * 2 + 5;
        db.exec(
            QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Code, PressDate, PressWeek, Keyword, "
                           "Comment, ImgMini1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {key, id % 3 + 1, QStringLiteral("Été %1 : l'« affaire » \"citée\"").arg(id),
             id % 7 == 0 ? QVariant() : QVariant(QStringLiteral("C%1").arg(id, 5, 10, QLatin1Char('0'))),
             QStringLiteral("2009-%1-15").arg(id % 12 + 1, 2, 10, QLatin1Char('0')), id % 53,
             id % 5 == 0 ? QString() : QStringLiteral("dopage; œuvre; Zoé"),
             QStringLiteral("ligne 1\r\nligne 2"),
             id % 100 == 0 ? QVariant(QByteArray(300, '\xd8')) : QVariant()});
        db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (?, ?, ?)"),
                {id % 3 + 1, id % 50 + 1, key});
        if (id % 4 == 0)
            db.exec(QStringLiteral(
                        "INSERT INTO EVENT (Id_File, Id_Ref, Description, Date_Event) VALUES (?, ?, ?, ?)"),
                    {id % 3 + 1, key, QStringLiteral("Procès"), QStringLiteral("2010-01-02 10:30:00")});
    }
    db.exec(QStringLiteral(
        "INSERT INTO OBJECT_VAL_STR (ID_CLASS, ID_ATTRIBUTE, USERID, VALUE) VALUES (1, 2, 3, 'x')"));
    db.exec(QStringLiteral("COMMIT"));
}

QMap<QString, qint64> countsOf(const QList<CopiedTable> &tables)
{
    QMap<QString, qint64> counts;
    for (const CopiedTable &t : tables)
        counts[t.table.toUpper()] = t.rows;
    return counts;
}

} // namespace

// The embedded archive is copied into an empty database of the engine under
// test (the server on its run) and back into a new embedded file.
TEST(CopyDatabaseTest, ThereAndBackGivesTheSameRows)
{
    TempHome env;
    ScratchDatabase archive, middle, back;
    Database source;
    source.openFile(archive.file);
    fillArchive(source);
    source.exec(QStringLiteral("UPDATE OBJECT_VAL_STR SET VALUE='1.33' WHERE USERID=-99"));

    Database target;
    middle.open(target);
    const QMap<QString, qint64> there = countsOf(CopyDatabase(source, target));
    EXPECT_EQ(there.value(QStringLiteral("ARTICLE")), 1500);
    EXPECT_EQ(there.value(QStringLiteral("L_AUTHOR")), 1500);
    EXPECT_EQ(there.value(QStringLiteral("EVENT")), 375);
    EXPECT_EQ(there.value(QStringLiteral("AUTHOR")), 50);
    // The source's schema version replaces the new database's own row; the
    // form of the index is the one the copy writes.
    EXPECT_EQ(there.value(QStringLiteral("OBJECT_VAL_STR")), 3);
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT VALUE FROM OBJECT_VAL_STR WHERE USERID=-99")).toString(),
              QStringLiteral("1.33"));
    // The full-text index is not copied: the target builds its own from the copied rows.
    EXPECT_TRUE(CheckFullTextIndex(target).ok());
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE_FTS")).toInt(), 1500);

    // New rows get keys past the copied ones.
    QSqlQuery insert = target.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, ?)"),
                                   {QStringLiteral("Nouveau")});
    EXPECT_EQ(target.lastInsertId(insert, QStringLiteral("ARTICLE")), 3006);
    target.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=3006"));

    Database copy;
    copy.openFile(back.file);
    const QMap<QString, qint64> backCounts = countsOf(CopyDatabase(target, copy));
    EXPECT_EQ(backCounts, there);
    EXPECT_TRUE(CheckFullTextIndex(copy).ok());
    for (const auto &[table, key] : {std::pair{"ARTICLE", "Id"},
                                     {"PROFILES", "ID"},
                                     {"AUTHOR", "Id"},
                                     {"L_AUTHOR", "Id"},
                                     {"EVENT", "Id_Ref"}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rowsOf(copy, QLatin1String(table), QLatin1String(key)),
                  rowsOf(source, QLatin1String(table), QLatin1String(key)));
    }
}

TEST(CopyDatabaseTest, RefusesATargetWithRowsAndUndoesAFailedCopy)
{
    TempHome env;
    ScratchDatabase archive, middle;
    Database source;
    source.openFile(archive.file);
    fillArchive(source);
    Database target;
    middle.open(target);

    // A target with rows of its own: nothing is merged.
    target.exec(QStringLiteral("INSERT INTO MAGAZINE (Title) VALUES ('Déjà là')"));
    try {
        CopyDatabase(source, target);
        ADD_FAILURE() << "copied into a database that holds rows";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("MAGAZINE"), Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(), 0);
    target.exec(QStringLiteral("DELETE FROM MAGAZINE"));

    // A failure after some tables are copied leaves the target as it was.
    source.exec(QStringLiteral("ALTER TABLE TREE_MISC ADD COLUMN Extra INTEGER"));
    EXPECT_THROW(CopyDatabase(source, target), DbError);
    for (const char *table : {"ARTICLE", "AUTHOR", "PROFILES", "L_AUTHOR"})
        EXPECT_EQ(target.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(),
                  0)
            << table;
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT COUNT(*) FROM OBJECT_VAL_STR WHERE USERID=-99")).toInt(),
              1);
}

// An embedded archive holding texts longer than their columns (written before
// every path held the sizes) still copies: they are cut to the target's
// sizes and counted. A row the target refuses is named by table and key.
TEST(CopyDatabaseTest, LongTextsAreCutAndAFailureNamesItsRow)
{
    TempHome env;
    ScratchDatabase archive, middle;
    Database source;
    source.openFile(archive.file);
    source.exec(
        QStringLiteral(
            "INSERT INTO ARTICLE (Id, Id_File, Title, Comment) VALUES (7, 1, ?, ?), (9, 1, 'Court', NULL)"),
        {QString(202, QLatin1Char('t')), QString(5000, QLatin1Char('c'))});
    source.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name, Phone) VALUES (3, 'Dupont', ?)"),
                {QString(40, QLatin1Char('0'))});
    Database target;
    middle.open(target);
    const QList<CopiedTable> tables = CopyDatabase(source, target);
    QMap<QString, qint64> cut;
    for (const CopiedTable &t : tables)
        cut[t.table.toUpper()] = t.cutValues;
    EXPECT_EQ(cut.value(QStringLiteral("ARTICLE")), 1);
    EXPECT_EQ(cut.value(QStringLiteral("AUTHOR")), 1);
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT Title FROM ARTICLE WHERE Id=7")).toString(),
              QString(128, QLatin1Char('t')));
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT LENGTH(Comment) FROM ARTICLE WHERE Id=7")).toInt(), 5000);
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT LENGTH(Phone) FROM AUTHOR")).toInt(), 30);

    ScratchDatabase refusing;
    Database other;
    refusing.open(other);
    RefuseChanges(other, QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON ARTICLE"),
                  QStringLiteral("NEW.Id = 9"), QStringLiteral("ligne refusée"));
    try {
        CopyDatabase(source, other);
        ADD_FAILURE() << "the refused row was copied";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ARTICLE"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Id=9"), Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(), 0);
}

// gazeta-cli copy-database: the program's database (embedded, in the data
// folder) into the empty database of a data source, counts printed; a second
// copy into it, or one back into the now filled program database, is refused.
TEST(CopyDatabaseTest, CommandCopiesIntoAnEmptyDataSourceOnly)
{
    TempHome env;
    ScratchDatabase target;
    const CliRun init = RunCli({QStringLiteral("init")});
    ASSERT_EQ(init.exitCode, 0) << init.errors.toStdString();
    {
        Database program;
        program.openFile(
            init.out.section(QStringLiteral("database_file: "), 1).section(u'\n', 0, 0).trimmed());
        fillArchive(program);
    }
    QFile ini(env.home + QStringLiteral("/.odbc.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[GAZETA_CIBLE]\n" + target.dataSourceLines());
    ini.close();

    const CliRun copy = RunCli(
        {QStringLiteral("copy-database"), QStringLiteral("--to-odbc"), QStringLiteral("GAZETA_CIBLE")});
    ASSERT_EQ(copy.exitCode, 0) << copy.errors.toStdString();
    EXPECT_TRUE(copy.out.contains(QStringLiteral("rows ARTICLE: 1500\n"))) << copy.out.toStdString();
    EXPECT_TRUE(copy.out.contains(QStringLiteral("rows L_AUTHOR: 1500\n"))) << copy.out.toStdString();
    Database check;
    target.open(check);
    EXPECT_EQ(check.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(), 1500);

    for (const char *direction : {"--to-odbc", "--from-odbc"}) {
        SCOPED_TRACE(direction);
        const CliRun again = RunCli(
            {QStringLiteral("copy-database"), QLatin1String(direction), QStringLiteral("GAZETA_CIBLE")});
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(again.errors.contains(QStringLiteral("n'est pas vide"))) << again.errors.toStdString();
        EXPECT_TRUE(again.out.isEmpty());
    }
    EXPECT_EQ(check.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(), 1500);
    EXPECT_EQ(RunCli({QStringLiteral("copy-database"), QStringLiteral("--to-odbc")}).exitCode, 2);
}

// The rows a new database starts with (the tree versions) are the schema's,
// not the user's: a copy into a new database replaces them with the source's
// instead of refusing it as not empty. The server's change log is never
// copied; the copy's own statements are summed up there, one row per table
// and dossier, beside what was logged before.
TEST(CopyDatabaseTest, TheRowsANewDatabaseStartsWithAreReplacedAndTheChangeLogIsSummedUp)
{
    TempHome env;
    ScratchDatabase archive, middle;
    Database source;
    source.openFile(archive.file);
    fillArchive(source);
    source.exec(QStringLiteral("UPDATE TREE_VERSION SET Version = 7 WHERE TreeName = 'TREE_CATEGORY'"));
    Database target;
    middle.open(target);
    qint64 logged = 0;
    if (OnServerEngine()) {
        target.exec(QStringLiteral("INSERT INTO CHANGE_LOG (TableName) VALUES ('AVANT')"));
        logged = target.scalar(QStringLiteral("SELECT MAX(Id) FROM CHANGE_LOG")).toLongLong();
    }

    const QMap<QString, qint64> counts = countsOf(CopyDatabase(source, target));
    EXPECT_EQ(counts.value(QStringLiteral("TREE_VERSION")), 3);
    EXPECT_FALSE(counts.contains(QStringLiteral("CHANGE_LOG")));
    EXPECT_EQ(
        target.scalar(QStringLiteral("SELECT Version FROM TREE_VERSION WHERE TreeName = 'TREE_CATEGORY'"))
            .toInt(),
        7);
    if (OnServerEngine()) {
        EXPECT_EQ(target.scalar(QStringLiteral("SELECT TableName FROM CHANGE_LOG WHERE Id = %1").arg(logged))
                      .toString(),
                  QStringLiteral("AVANT"));
        // One row per table and dossier, not one per copied row.
        EXPECT_EQ(target
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG WHERE Id > %1 AND TableName = "
                                             "'ARTICLE'")
                                  .arg(logged))
                      .toInt(),
                  3);
        EXPECT_EQ(
            target
                .scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG WHERE Id > %1 AND RowKey IS NOT NULL")
                            .arg(logged))
                .toInt(),
            0);
    }

    // Back into a new file, whose own tree versions go the same way.
    ScratchDatabase back;
    Database file;
    file.openFile(back.file);
    EXPECT_EQ(countsOf(CopyDatabase(target, file)).value(QStringLiteral("TREE_VERSION")), 3);
    EXPECT_FALSE(file.hasTable(QStringLiteral("CHANGE_LOG")));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT Version FROM TREE_VERSION WHERE TreeName = 'TREE_CATEGORY'"))
                  .toInt(),
              7);
}
