/*
 * Checks the article-editing helpers against a scratch database: value lists kept in one row of
 * COMBOITEMS, drop lists and their first selection, text cut to the sizes the database declares,
 * custom labels for each dossier, choosing a magazine, tree paths, and checks on number and date
 * text before it is written. The fixture inserts two profiles that serve as dossiers and one
 * article in the first, then opens that dossier. Tests that edit through the Article dataset call
 * post() and then read the column back with direct SQL, so they check what reached the table and
 * not the dataset's buffer. Pure helpers such as sorting, date-picker steps and web addresses run
 * as table-driven cases outside the fixture.
 */
#include "TestSupport.h"

#include "app/Feedback.h"
#include "main/ArticleEditing.h"
#include "main/DateSteps.h"
#include "main/Dossiers.h"
#include "storage/ColumnSizes.h"
#include "storage/DataModule1.h"

#include <limits>

#include <QSqlQuery>

// Shared setup for article tests: two dossiers, one article in dossier A, and helpers to insert
// rows and read stored columns behind the data module's back.
class ArticleEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No dossier is open while the data module is built; OpenDossierData at the end of SetUp
        // opens dossier A.
        scratch.context.CurrentDossierId = -1;
        // The data module works on the same context the helpers receive, so its datasets and the
        // direct SQL below share one database connection.
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        // PROFILES rows serve as dossiers: their new ids are used as Id_File in ARTICLE,
        // COMBOITEMS and CUSTOMLAB.
        dossierA = int(insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('A')")));
        dossierB = int(insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('B')")));
        // Category, Format and PressNumber start filled so the magazine tests can see them
        // replaced or kept, and ARefusedTextLeavesTheLastGoodValue expects PressNumber to stay 7.
        article = insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Category, Format, PressNumber) "
                                        "VALUES (?, 'Article', 'Ancienne', 'B5', 7)"),
                         {dossierA});
        // Opened only after the rows exist; current() then finds the article in the Article
        // dataset.
        OpenDossierData(scratch.context, dossierA);
    }
    // Runs the statement with positional values and returns the id of the row it inserted, taken
    // from that same query.
    qint64 insert(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = db().exec(sql, values);
        return db().lastInsertId(q, QString());
    }
    // Reads one ARTICLE column straight from the table, bypassing any unposted edit in the
    // dataset; an id below zero selects the fixture's article. The column name is pasted into the
    // SQL, so callers pass only fixed names.
    QVariant stored(const QString &column, qint64 id = -1)
    {
        return db().scalar(
            QStringLiteral("SELECT %1 FROM ARTICLE WHERE Id=%2").arg(column).arg(id < 0 ? article : id));
    }
    Database &db() { return *scratch.context.database; }
    TDataModule1 &dm() { return *scratch.context.dataModule; }
    // Returns the Article dataset positioned on the fixture's article. A failed locate is recorded
    // as a non-fatal failure and the dataset is still returned.
    Dataset &current()
    {
        Dataset &a = dm().Article();
        EXPECT_TRUE(a.locateKey(article));
        return a;
    }

    ScratchDatabase scratch;
    // Collects every message shown and supplies the answer to questions through its answer field.
    RecordingFeedback feedback;
    // Stay -1 until SetUp stores the inserted ids.
    int dossierA = -1, dossierB = -1;
    qint64 article = -1;
};

TEST_F(ArticleEditingTest, ValueListsLiveInTheFirstRowOfTheTable)
{
    // Value lists are columns of COMBOITEMS named after the list, such as Article_Mark, read
    // through this dataset.
    Dataset &lists = dm().ComboItems();
    // No row yet: the drop list holds the empty line alone.
    EXPECT_TRUE(ReadValueList(lists, QStringLiteral("Article_Mark")).isEmpty());
    // The third argument sorts the items. Either way an empty line heads the list, so with no row
    // the list is that single empty line.
    EXPECT_EQ(ValueListDropItems(lists, QStringLiteral("Article_Mark"), true), QStringList{QString()});

    // The editor's text becomes the first row, created for it; an empty last line survives.
    StoreValueList(lists, QStringLiteral("Article_Mark"), QStringLiteral("b\nA\na\n\n"));
    // Storing into an empty table inserts exactly one row.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM COMBOITEMS")).toInt(), 1);
    // Each LF of the editor's text is saved as CRLF, including the one that ends the empty last
    // line.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Article_Mark FROM COMBOITEMS")).toString(),
              QStringLiteral("b\r\nA\r\na\r\n\r\n"));
    // The editor shows it sorted, without the repeat that differs only in case.
    EXPECT_EQ(LoadValueListForEditing(lists, QStringLiteral("Article_Mark")), QStringList({"", "A", "b"}));
    // The drop list keeps every line, under an empty one.
    EXPECT_EQ(ValueListDropItems(lists, QStringLiteral("Article_Mark"), false),
              QStringList({"", "b", "A", "a", ""}));
    // Sorted, the empty last line moves up beside the heading empty line, and items that differ
    // only in case stay together: A, a, b.
    EXPECT_EQ(ValueListDropItems(lists, QStringLiteral("Article_Mark"), true),
              QStringList({"", "", "A", "a", "b"}));

    // A later row is neither read nor written.
    insert(QStringLiteral("INSERT INTO COMBOITEMS (Id_File, Article_Mark) VALUES (?, 'zzz')"), {dossierB});
    // Stores another list while a second row, belonging to dossier B, exists: the write goes to
    // the first row only.
    StoreValueList(lists, QStringLiteral("Article_Subject"), QStringLiteral("Politique"));
    EXPECT_EQ(ReadValueList(lists, QStringLiteral("Article_Subject")), QStringList{"Politique"});
    // Exactly one row still has NULL in Article_Subject: the later row that was never written.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM COMBOITEMS WHERE Article_Subject IS NULL")).toInt(),
        1);
    // A list name with no matching column raises DbError and does not read as an empty list.
    EXPECT_THROW(ReadValueList(lists, QStringLiteral("NoSuchList")), DbError);
}

TEST(ValueListOrder, FrenchOrderLetterCaseAside)
{
    // Repeats that differ only in case collapse to the spelling met first (the capitalised
    // Éducation and Zèbre are kept). Accents do not push a word to the end: Âge comes first and
    // Éducation follows Economie.
    EXPECT_EQ(EditorValueList({"Zèbre", "Éducation", "eau", "Economie", "éducation", "zèbre", "Âge"}),
              QStringList({"Âge", "eau", "Economie", "Éducation", "Zèbre"}));
    QStringList items{"b", "", "C", "a"};
    // Sorts in place, ignoring case: the empty item first, then a, b, C.
    SortDropItems(items);
    EXPECT_EQ(items, QStringList({"", "a", "b", "C"}));
}

TEST(DropLists, WeekMonthAndInitialSelection)
{
    // An empty first line, then weeks 1 to 52: 53 items in all.
    const QStringList weeks = WeekDropItems();
    ASSERT_EQ(weeks.size(), 53);
    EXPECT_EQ(weeks.first(), QString());
    EXPECT_EQ(weeks.at(1), QStringLiteral("1"));
    EXPECT_EQ(weeks.last(), QStringLiteral("52"));
    // Month names in French, in calendar order, with no empty line in front.
    EXPECT_EQ(MonthDropItems(), QStringList({"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet",
                                             "Août", "Septembre", "Octobre", "Novembre", "Décembre"}));

    // Rules the cases pin down: fewer than two items gives -1; text not found selects index 0, the
    // empty line; a match selects the last equal item; matching is exact and case-sensitive.
    const struct
    {
        QStringList items;
        const char *text;
        int selected;
    } cases[] = {
        {{}, "", -1},
        {{""}, "", -1}, // fewer than two items: nothing
        {{"", "Mars"}, "Avril", 0},
        {{"", "Mars"}, "", 0},
        {{"", "Mars", "Avril", "Mars"}, "Mars", 3}, // the last equal item
        {{"", "mars"}, "Mars", 0},                  // exact text only
    };
    for (const auto &c : cases)
        EXPECT_EQ(InitialDropSelection(c.items, QString::fromUtf8(c.text)), c.selected) << c.text;
    // Splits CRLF text and sorts it; the trailing line end yields no empty item, and no empty line
    // is put in front.
    EXPECT_EQ(TextDropItems(QStringLiteral("b\r\na\r\n"), true), QStringList({"a", "b"}));
}

TEST_F(ArticleEditingTest, ChoosingTheEmptyLineEmptiesTheField)
{
    Dataset &a = current();
    // The chosen line is written into the field as text; PressWeek receives the number 12 from the
    // line "12".
    ApplyDropChoice(a, QStringLiteral("Mark"), QStringLiteral("Rouge"));
    ApplyDropChoice(a, QStringLiteral("PressWeek"), QStringLiteral("12"));
    ApplyDropChoice(a, QStringLiteral("PressMonth"), QStringLiteral("Août"));
    a.post();
    EXPECT_EQ(stored(QStringLiteral("Mark")).toString(), QStringLiteral("Rouge"));
    EXPECT_EQ(stored(QStringLiteral("PressWeek")).toInt(), 12);
    EXPECT_EQ(stored(QStringLiteral("PressMonth")).toString(), QStringLiteral("Août"));

    a.locateKey(article);
    // Choosing the empty line writes NULL, not an empty string, as the checks on the next lines
    // show.
    ApplyDropChoice(a, QStringLiteral("Mark"), QString());
    ApplyDropChoice(a, QStringLiteral("PressWeek"), QString());
    a.post();
    EXPECT_TRUE(stored(QStringLiteral("Mark")).isNull());
    EXPECT_TRUE(stored(QStringLiteral("PressWeek")).isNull());
}

TEST_F(ArticleEditingTest, TextsAreCutToTheirColumnsSize)
{
    // The sizes are those the database declares, not figures of the program.
    const QHash<QString, int> sizes = TextColumnSizes(db(), QStringLiteral("ARTICLE"));
    // Expected sizes: 0 stands for a column with no text limit, a column that isn't text, or a
    // name that isn't there. Looking up MARK finds Mark, so names match regardless of case.
    const struct
    {
        const char *column;
        int size;
    } columns[] = {{"Title", 128},
                   {"MARK", 128},
                   {"Location", 255},
                   {"Category", 255},
                   {"Comment", 0},
                   {"PressYear", 0},
                   {"NoSuchColumn", 0},
                   // Dates are texts of 19 characters on the server, dates on the embedded engine.
                   {"PressDate", OnServerEngine() ? 19 : 0}};
    // ColumnSize returns 0 for any name missing from the map.
    for (const auto &c : columns)
        EXPECT_EQ(ColumnSize(sizes, QString::fromLatin1(c.column)), c.size) << c.column;

    // A list line longer than the field is cut to what the field holds.
    Dataset &a = current();
    // 200 characters, longer than the 128 that Mark holds.
    const QString line(200, QLatin1Char('x'));
    // The last argument is the field's size; the line is cut to it before it is written.
    ApplyDropChoice(a, QStringLiteral("Mark"), line, ColumnSize(sizes, QStringLiteral("Mark")));
    a.post();
    EXPECT_EQ(stored(QStringLiteral("Mark")).toString(), line.left(128));
    // A character of two UTF-16 units across the limit goes whole, never halved.
    const QString astral = QString(127, QLatin1Char('x')) + QStringLiteral("\U0001F4F0 journal");
    ApplyDropChoice(a, QStringLiteral("Mark"), astral, ColumnSize(sizes, QStringLiteral("Mark")));
    a.post();
    // 127 'x' plus a surrogate pair would take 129 UTF-16 units, one past 128, so the whole pair
    // is dropped and 127 characters remain.
    EXPECT_EQ(stored(QStringLiteral("Mark")).toString(), QString(127, QLatin1Char('x')));

    // So is a label.
    EXPECT_EQ(CustomLabelSize(scratch.context, QStringLiteral("Lab_Misc02")), 128);
    // The 200-character text is stored as its first 128 characters, the size CustomLabelSize
    // reports.
    StoreCustomLabel(scratch.context, QStringLiteral("Lab_Misc02"), line);
    EXPECT_EQ(StoredCustomLabel(scratch.context, QStringLiteral("Lab_Misc02")), line.left(128));
}

TEST(ArticleListFields, ButtonsAndEditsFindTheirList)
{
    // Maps an edit or button name to the field it fills, the value list behind it and the title of
    // the list editor.
    const auto condition = FindArticleListField(QStringLiteral("Ed_Condition"));
    ASSERT_TRUE(condition.has_value());
    EXPECT_EQ(condition->field, QStringLiteral("Quality"));
    EXPECT_EQ(condition->list, QStringLiteral("Article_Condition"));
    EXPECT_EQ(condition->editorTitle, QStringLiteral("Etats"));
    const auto misc = FindArticleListField(QStringLiteral("Btn_Misc07"));
    ASSERT_TRUE(misc.has_value());
    // A button reports the edit it belongs to, here the one with the same number.
    EXPECT_EQ(misc->edit, QStringLiteral("Ed_Misc07"));
    EXPECT_EQ(misc->list, QStringLiteral("Article_Misc07"));
    // A button with no value list gives no entry.
    EXPECT_FALSE(FindArticleListField(QStringLiteral("Btn_Magazine")).has_value());
}

TEST_F(ArticleEditingTest, CustomLabelsAreTheOpenDossiersRowCreatedWhenMissing)
{
    // Loading labels creates the open dossier's CUSTOMLAB row when it is missing; the count below
    // shows exactly one row for dossier A.
    CustomLabels labels = LoadCustomLabels(scratch.context);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM CUSTOMLAB WHERE Id_File=%1").arg(dossierA)).toInt(),
        1);
    // Twelve misc labels, all empty in a new row.
    EXPECT_EQ(labels.misc, QStringList(12, QString()));
    // An empty label gives the bare caption; a non-empty one is added in parentheses after the
    // number.
    EXPECT_EQ(WebLinkCaption(1, labels.webLink1), QStringLiteral("Lien internet n°1"));
    EXPECT_EQ(WebLinkCaption(2, QStringLiteral("Archives")), QStringLiteral("Lien internet n°2 (Archives)"));

    StoreCustomLabel(scratch.context, QStringLiteral("Lab_Misc03"), QStringLiteral("Budget d'achat"));
    StoreCustomLabel(scratch.context, QStringLiteral("Lab_Article_WebLink02"), QStringLiteral("Archives"));
    labels = LoadCustomLabels(scratch.context);
    // misc is zero-based: index 2 holds Lab_Misc03.
    EXPECT_EQ(labels.misc.at(2), QStringLiteral("Budget d'achat"));
    EXPECT_EQ(labels.webLink2, QStringLiteral("Archives"));
    EXPECT_EQ(StoredCustomLabel(scratch.context, QStringLiteral("Lab_Article_WebLink02")),
              QStringLiteral("Archives"));
    // Storing updates the dossier's existing row instead of adding one.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM CUSTOMLAB")).toInt(), 1);

    // Another dossier has labels of its own.
    OpenDossierData(scratch.context, dossierB);
    // Dossier B gets its own row when its labels are first read, with empty labels.
    EXPECT_EQ(LoadCustomLabels(scratch.context).misc.at(2), QString());
    // A label with no custom column, such as Lab_Title, cannot be stored and raises DbError.
    EXPECT_THROW(StoreCustomLabel(scratch.context, QStringLiteral("Lab_Title"), QStringLiteral("x")),
                 DbError);

    // Each label name maps to its column, or to an empty string when it has none: misc numbers
    // must be two digits from 01 to 12, and WebLink03 has no column.
    const struct
    {
        const char *label;
        const char *column;
    } columns[] = {{"Lab_Misc01", "Article_Misc01"},
                   {"Lab_Misc12", "Article_Misc12"},
                   {"Lab_Article_WebLink01", "Article_WebLink01"},
                   {"Lab_Misc13", ""},
                   {"Lab_Misc1", ""},
                   {"Lab_Article_WebLink03", ""}};
    for (const auto &c : columns)
        EXPECT_EQ(CustomLabelColumn(QString::fromLatin1(c.label)), QString::fromLatin1(c.column)) << c.label;
}

// Adds one publisher, two magazines shared by all dossiers (Id_File -1) and one magazine private
// to dossier A.
class MagazineChoiceTest : public ArticleEditingTest
{
protected:
    void SetUp() override
    {
        ArticleEditingTest::SetUp();
        const qint64 hachette =
            insert(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Hachette')"));
        // The first shared magazine carries a category, a format and a print run, which a Yes
        // copies onto the article.
        monde = insert(
            QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher, Category, Format, "
                           "PressNumber) VALUES (-1, 'Le Monde', ?, 'Presse/Quotidien', 'A3', 300000)"),
            {hachette});
        // Id_Publisher -1 means no publisher; its drop-list text ends in empty parentheses.
        zebra = insert(
            QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Zébra', -1)"));
        // Private to dossier A; it is left out of the drop list built below.
        insert(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (?, 'Privé')"), {dossierA});
    }
    // Ids of the two shared magazines, set in SetUp.
    qint64 monde = -1, zebra = -1;
};

namespace {

// Records whether the main window would have followed the article when it was saved.
class SaveWatcher : public DataModuleObserver
{
public:
    // Keeps a reference to the data module, so it must not outlive it.
    explicit SaveWatcher(TDataModule1 &dm)
        : m_dm(dm)
    {}
    void ShowCurrentArticle() override {}
    void UpdateControls() override {}
    // Reads FollowArticle at the moment the save is reported; it starts true, so false shows the
    // flag was cleared around the save.
    void ArticleSaved(qint64, const QString &) override { followedOnSave = m_dm.FollowArticle; }
    void ArticleAboutToBeDeleted(qint64) override {}
    bool followedOnSave = true;

private:
    TDataModule1 &m_dm;
};

} // namespace

TEST_F(MagazineChoiceTest, TheDropListOffersTheSharedMagazines)
{
    const MagazineDropList list = BuildMagazineDropList(scratch.context);
    // Each item reads "title (publisher)", after an empty line; only magazines with Id_File -1
    // appear.
    EXPECT_EQ(list.items, QStringList({"", "Le Monde (Hachette)", "Zébra ()"}));
    // ids runs parallel to items, with -1 for the empty line.
    EXPECT_EQ(list.ids, QList<qint64>({-1, monde, zebra}));
    EXPECT_EQ(list.idAt(0), -1);
    EXPECT_EQ(list.idAt(1), monde);
    // An index past the end gives -1, as the empty line does.
    EXPECT_EQ(list.idAt(7), -1);
}

TEST_F(MagazineChoiceTest, AYesCopiesCategoryFormatAndPrintRun)
{
    SaveWatcher watcher(dm());
    // Installed so the save inside ChangeArticleMagazine reports to the watcher; it is removed
    // before the watcher leaves scope.
    dm().setObserver(&watcher);
    // Positions the dataset on the article before the change.
    current();
    feedback.answer = true;
    // Returns the text of the chosen magazine, as shown in the drop list.
    EXPECT_EQ(ChangeArticleMagazine(scratch.context, monde, feedback), QStringLiteral("Le Monde (Hachette)"));
    // Exactly one question is asked, and the text below is what the user sees.
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_EQ(feedback.messages.first().text,
              QStringLiteral("Souhaitez-vous mettre à jour le tirage, la catégorie et le format  ?"));
    EXPECT_EQ(stored(QStringLiteral("Id_Magazine")).toLongLong(), monde);
    EXPECT_EQ(stored(QStringLiteral("Category")).toString(), QStringLiteral("Presse/Quotidien"));
    EXPECT_EQ(stored(QStringLiteral("Format")).toString(), QStringLiteral("A3"));
    EXPECT_EQ(stored(QStringLiteral("PressNumber")).toInt(), 300000);
    // During the save, FollowArticle was false...
    EXPECT_FALSE(watcher.followedOnSave);
    // ...and afterwards it is true again.
    EXPECT_TRUE(dm().FollowArticle);

    // No: only the magazine changes.
    feedback.answer = false;
    current();
    EXPECT_EQ(ChangeArticleMagazine(scratch.context, zebra, feedback), QStringLiteral("Zébra ()"));
    EXPECT_EQ(stored(QStringLiteral("Id_Magazine")).toLongLong(), zebra);
    // The format copied by the earlier Yes stays, since No changes only the magazine.
    EXPECT_EQ(stored(QStringLiteral("Format")).toString(), QStringLiteral("A3"));

    // The empty line and Yes: no magazine, and the copied values emptied.
    feedback.answer = true;
    current();
    EXPECT_EQ(ChangeArticleMagazine(scratch.context, -1, feedback), QString());
    // No magazine is stored as -1, not NULL, while the copied columns become NULL.
    EXPECT_EQ(stored(QStringLiteral("Id_Magazine")).toInt(), -1);
    EXPECT_TRUE(stored(QStringLiteral("Category")).isNull());
    EXPECT_TRUE(stored(QStringLiteral("Format")).isNull());
    EXPECT_TRUE(stored(QStringLiteral("PressNumber")).isNull());
    // Detaches the watcher before it is destroyed at the end of the scope.
    dm().setObserver(nullptr);
}

TEST_F(MagazineChoiceTest, AMagazineDeletedBehindTheArticleIsLetGo)
{
    // Links the article to a magazine by direct SQL; requery makes the dataset see it.
    db().exec(QStringLiteral("UPDATE ARTICLE SET Id_Magazine=%1 WHERE Id=%2").arg(monde).arg(article));
    dm().Article().requery();
    EXPECT_EQ(ArticleMagazineText(scratch.context), QStringLiteral("Le Monde (Hachette)"));
    // The magazine is deleted behind the article, leaving a dangling id in the row.
    db().exec(QStringLiteral("DELETE FROM MAGAZINE WHERE Id=%1").arg(monde));
    Dataset &a = current();
    // The dangling id yields empty text.
    EXPECT_EQ(ArticleMagazineText(scratch.context), QString());
    // The dataset now holds -1 in place of the dangling id, and post writes that -1 to the table.
    EXPECT_EQ(a.value(QStringLiteral("Id_Magazine")).toInt(), -1);
    a.post();
    EXPECT_EQ(stored(QStringLiteral("Id_Magazine")).toInt(), -1);
}

TEST_F(ArticleEditingTest, ChosenNodePathsAreWrittenAndCleared)
{
    Dataset &a = current();
    // An unposted edit in the dataset.
    a.setValue(QStringLiteral("Title"), QStringLiteral("En cours"));
    SetArticleNodePath(a, TreeKind::Location, QStringLiteral("Paris/Louvre"));
    // Setting the path posts the row: Location is in the table at once.
    EXPECT_EQ(stored(QStringLiteral("Location")).toString(), QStringLiteral("Paris/Louvre"));
    // The pending Title was written by the same post.
    EXPECT_EQ(stored(QStringLiteral("Title")).toString(), QStringLiteral("En cours"));
    current();
    SetArticleNodePath(a, TreeKind::Category, QStringLiteral("Sport/Football"));
    EXPECT_EQ(stored(QStringLiteral("Category")).toString(), QStringLiteral("Sport/Football"));
    current();
    // Clearing writes NULL to that tree's column and leaves the other tree's column as it was.
    ClearArticleNodePath(a, TreeKind::Location);
    EXPECT_TRUE(stored(QStringLiteral("Location")).isNull());
    EXPECT_EQ(stored(QStringLiteral("Category")).toString(), QStringLiteral("Sport/Football"));
}

TEST(FieldChecks, NumbersAndDatesAreCheckedBeforeTheyAreWritten)
{
    // Accepted: an optional sign, blanks trimmed at the ends, groups of three digits split by one
    // space or one no-break space, any value in 32-bit int range. Empty text is accepted and gives
    // a null value. Decimal marks, letters, uneven groups and double blanks are refused.
    const struct
    {
        const char *text;
        bool ok;
        QVariant value;
    } numbers[] = {
        {"1200", true, 1200},
        {" 15 000 ", true, 15000},
        {"-3", true, -3},
        {"", true, QVariant()},
        {"1 234 567", true, 1234567},
        {"15\u00a0000", true, 15000},
        {"2147483647", true, 2147483647},
        {"-2 147 483 648", true, std::numeric_limits<int>::min()},
        {"12a", false, {}},
        {"1,5", false, {}},
        {"1.5", false, {}},
        {"deux", false, {}},
        // Beyond the 32-bit columns.
        {"2147483648", false, {}},
        {"9999999999", false, {}},
        {"-2147483649", false, {}},
        // Blanks only between groups of three digits.
        {"15 00", false, {}},
        {"1 5", false, {}},
        {"1500 0", false, {}},
        {"15  000", false, {}},
    };
    for (const auto &c : numbers) {
        const FieldCheck check = CheckIntegerText(QStringLiteral("Tirage (ex)"), QString::fromUtf8(c.text));
        EXPECT_EQ(check.ok, c.ok) << c.text;
        EXPECT_EQ(check.value, c.value) << c.text;
        // A message is built exactly when the text is refused.
        EXPECT_EQ(check.message.isEmpty(), c.ok) << c.text;
    }
    // The message quotes the text and the field's label, and ends by saying the field keeps its
    // previous value.
    EXPECT_EQ(CheckIntegerText(QStringLiteral("Année"), QStringLiteral("9999999999")).message,
              QStringLiteral("La valeur « 9999999999 » du champ « Année » n'est pas un nombre entier : tapez "
                             "des chiffres, groupés par trois si vous le souhaitez (15\u00A0000), entre "
                             "-2\u00A0147\u00A0483\u00A0648 et 2\u00A0147\u00A0483\u00A0647.\nLe champ garde "
                             "sa valeur précédente."));
    EXPECT_EQ(CheckDateText(QStringLiteral("Date"), QStringLiteral("01/01/1899")).message,
              QStringLiteral("La date « 01/01/1899 » du champ « Date » n'est pas valide : tapez-la sous la "
                             "forme jj/mm/aaaa, entre 1900 et 2099.\nLe champ garde sa valeur précédente."));

    // Accepted: two-digit day and month and a four-digit year, naming a real calendar day; empty
    // text gives a null date. Single-digit parts, days a month lacks and years before 1900 are
    // refused.
    const struct
    {
        const char *text;
        bool ok;
        QDate date;
    } dates[] = {
        {"29/02/2008", true, QDate(2008, 2, 29)},
        {"", true, QDate()},
        {"29/02/2007", false, {}},
        {"31/04/2008", false, {}},
        {"1/2/2008", false, {}},
        {"01/01/1899", false, {}},
    };
    for (const auto &c : dates) {
        const FieldCheck check = CheckDateText(QStringLiteral("Date"), QString::fromUtf8(c.text));
        EXPECT_EQ(check.ok, c.ok) << c.text;
        EXPECT_EQ(check.value.toDate(), c.date) << c.text;
    }
}

TEST_F(ArticleEditingTest, ARefusedTextLeavesTheLastGoodValue)
{
    Dataset &a = current();
    // Refused text returns false, shows one warning and leaves the field as it was.
    EXPECT_FALSE(ApplyIntegerText(a, QStringLiteral("PressNumber"), QStringLiteral("Tirage (ex)"),
                                  QStringLiteral("beaucoup"), feedback));
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_EQ(feedback.messages.first().kind, Feedback::Kind::Warning);
    // The field still shows 7, the value given in SetUp.
    EXPECT_EQ(IntegerFieldText(a, QStringLiteral("PressNumber")), QStringLiteral("7"));

    EXPECT_TRUE(ApplyIntegerText(a, QStringLiteral("PressYear"), QStringLiteral("Année"),
                                 QStringLiteral("2008"), feedback));
    EXPECT_TRUE(ApplyDateText(a, QStringLiteral("PressDate"), QStringLiteral("Date"),
                              QStringLiteral("29/02/2008"), feedback));
    // An impossible day is refused and the date accepted just before stays.
    EXPECT_FALSE(ApplyDateText(a, QStringLiteral("PressDate"), QStringLiteral("Date"),
                               QStringLiteral("30/02/2008"), feedback));
    EXPECT_EQ(DateFieldText(a, QStringLiteral("PressDate")), QStringLiteral("29/02/2008"));
    a.post();
    EXPECT_EQ(stored(QStringLiteral("PressNumber")).toInt(), 7);
    EXPECT_EQ(stored(QStringLiteral("PressYear")).toInt(), 2008);
    // The date reaches the table as year-month-day text.
    EXPECT_EQ(stored(QStringLiteral("PressDate")).toString(), QStringLiteral("2008-02-29"));
}

TEST(DatePicker, StepsKeepTheDayWithinTheTargetMonth)
{
    // Steps keep the day of the month unless the target month is shorter, then take its last day:
    // a leap day moved one year lands on the 28th, moved four years stays the 29th; the 31st moved
    // one month into February becomes its last day; December plus one month rolls into January of
    // the next year.
    const struct
    {
        QDate from;
        int months;
        int years;
        QDate to;
    } steps[] = {
        {QDate(2008, 2, 29), 0, 1, QDate(2009, 2, 28)},   {QDate(2008, 2, 29), 0, -1, QDate(2007, 2, 28)},
        {QDate(2008, 2, 29), 0, 4, QDate(2012, 2, 29)},   {QDate(2009, 1, 31), 1, 0, QDate(2009, 2, 28)},
        {QDate(2008, 3, 31), -1, 0, QDate(2008, 2, 29)},  {QDate(2008, 12, 15), 1, 0, QDate(2009, 1, 15)},
        {QDate(2009, 1, 15), -1, 0, QDate(2008, 12, 15)},
    };
    for (const auto &s : steps) {
        // A non-zero month count selects StepMonths; otherwise the year step is used.
        const QDate to = s.months ? StepMonths(s.from, s.months) : StepYears(s.from, s.years);
        EXPECT_EQ(to, s.to) << s.from.toString().toStdString();
    }
    // A fixed today keeps the results independent of the clock.
    const QDate today(2010, 6, 15);
    EXPECT_EQ(DatePickerStartDate(QStringLiteral("07/03/2008"), today), QDate(2008, 3, 7));
    // Text naming a day the month lacks starts the picker on today, as empty text does.
    EXPECT_EQ(DatePickerStartDate(QStringLiteral("31/04/2008"), today), today);
    EXPECT_EQ(DatePickerStartDate(QString(), today), today);
    // The header is the French month name in capitals, accents kept.
    EXPECT_EQ(MonthHeaderText(QDate(2008, 2, 1)), QStringLiteral("FÉVRIER"));
    EXPECT_EQ(MonthHeaderText(QDate(2008, 8, 1)), QStringLiteral("AOÛT"));
    // Day and month are zero-padded, day first.
    EXPECT_EQ(DatePickerText(QDate(2008, 3, 7)), QStringLiteral("07/03/2008"));
}

TEST(WebLinks, AnAddressWithoutSchemeIsOpenedAsHttp)
{
    const struct
    {
        const char *link;
        const char *address;
    } cases[] = {
        {"www.site.fr", "http://www.site.fr"},
        {"http://www.site.fr", "http://www.site.fr"},
        {"https://www.site.fr", "https://www.site.fr"},
        {"HTTP://WWW.SITE.FR", "HTTP://WWW.SITE.FR"},
        {"mailto:redaction@site.fr", "mailto:redaction@site.fr"},
        {" file:///etc/passwd", "http://file:///etc/passwd"},
        {"localhost:8080/page", "http://localhost:8080/page"},
        {"  www.site.fr ", "http://www.site.fr"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebLinkAddress(QString::fromLatin1(c.link)), QString::fromLatin1(c.address)) << c.link;
}
