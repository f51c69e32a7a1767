/*
 * Holds the logic behind the article window that does not depend on widgets: value lists stored as
 * CR LF text in one row of a value-list dataset, the items and first selection of drop lists, a
 * table linking list buttons and edits to article columns, per-dossier custom labels in CUSTOMLAB,
 * the magazine drop list and magazine change, category and location paths, and the checks on typed
 * integers and dates. OpenDossierLabels and BuildMagazineDropList both close and reuse the data
 * module's shared Query dataset, so nothing may keep that dataset open across these calls. Changes
 * to the Article dataset are left in edit state unless a routine posts them; ChangeArticleMagazine
 * holds FollowArticle cleared while it writes.
 */
#include "main/ArticleEditing.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/DateSteps.h"
#include "reference/NodePaths.h"
#include "storage/ColumnSizes.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <limits>

namespace {

// Sorted as a French reader expects, letter case aside; equal texts keep a
// fixed order.
void frenchSort(QStringList &items)
{
    // Equal under the collator, "abc" and "ABC" also compare equal case-insensitively; stable_sort
    // then keeps them in their input order.
    QCollator collator{QLocale(QLocale::French, QLocale::France)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const QString &a, const QString &b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

// The integer columns of the article among the fields a drop list fills.
bool isIntegerField(const QString &field)
{
    // The match ignores case, so "pressweek" counts as PressWeek.
    static const QStringList fields{QStringLiteral("PressWeek"), QStringLiteral("PressYear"),
                                    QStringLiteral("PressNumber"), QStringLiteral("PageNumber"),
                                    QStringLiteral("Id_Magazine")};
    return fields.contains(field, Qt::CaseInsensitive);
}

// Clears FollowArticle while the article changes behind the main window, and
// sets it again whatever happens.
class FollowPause
{
public:
    explicit FollowPause(TDataModule1 &dm)
        : m_dm(dm)
    {
        // The destructor sets FollowArticle to true, not to the value it had before. It also runs
        // when an exception leaves the scope.
        m_dm.FollowArticle = false;
    }
    ~FollowPause() { m_dm.FollowArticle = true; }
    FollowPause(const FollowPause &) = delete;
    FollowPause &operator=(const FollowPause &) = delete;

private:
    TDataModule1 &m_dm;
};

// Each dossier has at most one CustomLab row, chosen by Id_File.
QString customLabelStatement(const AppContext &context)
{
    return QStringLiteral("SELECT * FROM CustomLab WHERE Id_File=") +
           QString::number(context.CurrentDossierId);
}

} // namespace

// --- Value lists

QStringList ReadValueList(Dataset &valueLists, const QString &column)
{
    // Closing and reopening rereads the table, so lines saved by another window are seen. Only the
    // first row is read; an empty table gives an empty list.
    valueLists.close();
    valueLists.open();
    QStringList lines;
    try {
        if (!valueLists.isEmpty()) {
            valueLists.first();
            lines = SplitLines(valueLists.asString(column));
        }
    } catch (...) {
        valueLists.close();
        throw;
    }
    valueLists.close();
    return lines;
}

QStringList EditorValueList(const QStringList &lines)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &line : lines) {
        // Duplicates are found by case folding and the first spelling wins: ["Paris", "PARIS",
        // "Lyon"] keeps "Paris" and "Lyon", then sorts them.
        const QString folded = line.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        out << line;
    }
    frenchSort(out);
    return out;
}

QStringList LoadValueListForEditing(Dataset &valueLists, const QString &column)
{
    return EditorValueList(ReadValueList(valueLists, column));
}

void StoreValueList(Dataset &valueLists, const QString &column, const QString &text)
{
    valueLists.close();
    valueLists.open();
    try {
        valueLists.first();
        valueLists.edit(); // an empty table gets its first row
        // Each line ends with CR LF, so that an empty last line survives.
        QString stored;
        // For example, lines "a" and "b" are stored as "a\r\nb\r\n".
        for (const QString &line : SplitLines(text))
            stored += line + QStringLiteral("\r\n");
        valueLists.setValue(column, stored);
        valueLists.post();
    } catch (...) {
        // The pending edit is cancelled before closing, so a failed post leaves no half-written
        // row in the dataset.
        valueLists.cancel();
        valueLists.close();
        throw;
    }
    valueLists.close();
}

// --- Drop lists

void SortDropItems(QStringList &items)
{
    frenchSort(items);
}

QStringList ValueListDropItems(Dataset &valueLists, const QString &column, bool sorted)
{
    QStringList items = ReadValueList(valueLists, column);
    // The blank choice, which clears the field, is added before sorting, so it is sorted along
    // with the other items.
    items.prepend(QString());
    if (sorted)
        SortDropItems(items);
    return items;
}

QStringList TextDropItems(const QString &itemsText, bool sorted)
{
    QStringList items = SplitLines(itemsText);
    if (sorted)
        SortDropItems(items);
    return items;
}

QStringList WeekDropItems()
{
    // One blank item, then weeks 1 to 52: 53 items in all.
    QStringList items{QString()};
    for (int week = 1; week <= 52; ++week)
        items << QString::number(week);
    return items;
}

QStringList MonthDropItems()
{
    return FrenchMonthNames();
}

// Fewer than two items gives -1 (no selection). Otherwise the last exact match wins, and 0 is used
// when nothing matches: ["", "A", "A"] with "A" gives 2, and with "B" gives 0.
int InitialDropSelection(const QStringList &items, const QString &currentText)
{
    if (items.size() < 2)
        return -1;
    int selected = 0;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i) == currentText)
            selected = i;
    return selected;
}

void ApplyDropChoice(Dataset &record, const QString &field, const QString &itemText, int maxLength)
{
    EditIfBrowsing(record);
    QVariant value;
    // For an integer column, text that does not parse after trimming (the blank item included)
    // writes null, not 0.
    if (isIntegerField(field)) {
        bool ok = false;
        const int number = itemText.trimmed().toInt(&ok);
        if (ok)
            value = number;
    } else if (!itemText.isEmpty()) {
        // A list line may be longer than the field holds.
        value = FitColumnText(itemText, maxLength);
    }
    record.setValue(field, value);
}

QList<ArticleListField> ArticleListFields()
{
    // Eight fixed list fields with their French list captions, followed below by Misc01 to Misc10,
    // which have an empty caption.
    QList<ArticleListField> fields{
        {QStringLiteral("Btn_Mark"), QStringLiteral("Ed_Mark"), QStringLiteral("Mark"),
         QStringLiteral("Article_Mark"), QStringLiteral("Marques")},
        {QStringLiteral("Btn_Subject"), QStringLiteral("Ed_Subject"), QStringLiteral("Subject"),
         QStringLiteral("Article_Subject"), QStringLiteral("Sujets")},
        {QStringLiteral("Btn_Language"), QStringLiteral("Ed_Language"), QStringLiteral("Language"),
         QStringLiteral("Language"), QStringLiteral("Langues")},
        {QStringLiteral("Btn_Country"), QStringLiteral("Ed_Country"), QStringLiteral("Country"),
         QStringLiteral("Country"), QStringLiteral("Pays")},
        {QStringLiteral("Btn_Appreciation"), QStringLiteral("Ed_Appreciation"),
         QStringLiteral("Appreciation"), QStringLiteral("Article_Appreciation"),
         QStringLiteral("Appréciations")},
        {QStringLiteral("Btn_Public"), QStringLiteral("Ed_Public"), QStringLiteral("Public"),
         QStringLiteral("Article_Public"), QStringLiteral("Publiques")},
        {QStringLiteral("Btn_Format"), QStringLiteral("Ed_Format"), QStringLiteral("Format"),
         QStringLiteral("Magazine_Format"), QStringLiteral("Formats")},
        {QStringLiteral("Btn_Condition"), QStringLiteral("Ed_Condition"), QStringLiteral("Quality"),
         QStringLiteral("Article_Condition"), QStringLiteral("Etats")},
    };
    for (int i = 1; i <= 10; ++i) {
        // The number is padded to two digits: 3 becomes "03", giving Btn_Misc03 and
        // Article_Misc03.
        const QString nn = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        fields.append({QStringLiteral("Btn_Misc") + nn, QStringLiteral("Ed_Misc") + nn,
                       QStringLiteral("Misc") + nn, QStringLiteral("Article_Misc") + nn, QString()});
    }
    return fields;
}

std::optional<ArticleListField> FindArticleListField(const QString &controlName)
{
    // The table is rebuilt on each call; a button name or an edit name finds the same entry.
    for (const ArticleListField &f : ArticleListFields())
        if (f.button == controlName || f.edit == controlName)
            return f;
    return std::nullopt;
}

// --- Custom labels

CustomLabels LoadCustomLabels(AppContext &context)
{
    // The row is created when the dossier has none, so all twelve misc labels and both web link
    // labels can be read; the shared Query is closed afterwards.
    Dataset &q = OpenDossierLabels(context);
    CustomLabels labels;
    for (int i = 1; i <= 12; ++i)
        labels.misc << q.asString(QStringLiteral("Article_Misc%1").arg(i, 2, 10, QLatin1Char('0')));
    labels.webLink1 = q.asString(QStringLiteral("Article_WebLink01"));
    labels.webLink2 = q.asString(QStringLiteral("Article_WebLink02"));
    q.close();
    return labels;
}

QString WebLinkCaption(int number, const QString &storedLabel)
{
    const QString base = QStringLiteral("Lien internet n°") + QString::number(number);
    // For example, 2 with "Site" gives "Lien internet n°2 (Site)", and 2 with an empty label gives
    // "Lien internet n°2".
    return storedLabel.isEmpty() ? base : base + QStringLiteral(" (") + storedLabel + QLatin1Char(')');
}

QString CustomLabelColumn(const QString &labelName)
{
    static const QRegularExpression misc(QStringLiteral("^Lab_Misc(0[1-9]|1[0-2])$"));
    static const QRegularExpression webLink(QStringLiteral("^Lab_Article_WebLink0[12]$"));
    // mid(4) drops "Lab_": "Lab_Misc03" becomes "Article_Misc03", and "Lab_Article_WebLink01"
    // becomes "Article_WebLink01". Any other name, including "Lab_Misc13", gives an empty string.
    if (misc.match(labelName).hasMatch())
        return QStringLiteral("Article_") + labelName.mid(4);
    if (webLink.match(labelName).hasMatch())
        return labelName.mid(4);
    return {};
}

QString CustomLabelPrompt()
{
    return QStringLiteral("Modifiez le libellé");
}

QString StoredCustomLabel(AppContext &context, const QString &labelName)
{
    const QString column = CustomLabelColumn(labelName);
    // An unknown label name returns empty text without a query.
    if (column.isEmpty())
        return {};
    QSqlQuery q = context.database->select(customLabelStatement(context));
    return q.next() ? q.value(column).toString() : QString();
}

int CustomLabelSize(AppContext &context, const QString &labelName)
{
    return ColumnSize(TextColumnSizes(*context.database, QStringLiteral("CUSTOMLAB")),
                      CustomLabelColumn(labelName));
}

void StoreCustomLabel(AppContext &context, const QString &labelName, const QString &text)
{
    const QString column = CustomLabelColumn(labelName);
    if (column.isEmpty())
        throw DbError(QStringLiteral("Le libellé %1 n'existe pas.").arg(labelName));
    StoreCustomLabelColumn(context, column, text);
}

// Returns the shared Query, open and on the dossier's row; the caller must close it. If the
// dossier has no row, one is inserted and posted first. On failure the dataset is cancelled if
// editing and then closed before the exception goes on.
Dataset &OpenDossierLabels(AppContext &context)
{
    Dataset &q = context.dataModule->Query();
    q.close();
    q.setSql(customLabelStatement(context));
    try {
        q.open();
        if (q.isEmpty()) {
            q.append();
            q.setValue(QStringLiteral("Id_File"), context.CurrentDossierId);
            q.post();
        }
        q.first();
    } catch (...) {
        if (q.isEditing())
            q.cancel();
        q.close();
        throw;
    }
    return q;
}

void StoreCustomLabelColumn(AppContext &context, const QString &column, const QString &text)
{
    // The column size is read before the shared Query is opened, and the text is cut to it so the
    // post cannot fail on length.
    const int size = ColumnSize(TextColumnSizes(*context.database, QStringLiteral("CUSTOMLAB")), column);
    Dataset &q = OpenDossierLabels(context);
    try {
        q.edit();
        q.setValue(column, FitColumnText(text, size));
        q.post();
    } catch (...) {
        if (q.isEditing())
            q.cancel();
        q.close();
        throw;
    }
    q.close();
}

// --- Magazine

QString MagazineCaption(const QString &title, const QString &publisher)
{
    // An empty title gives empty text even when there is a publisher. A title without a publisher
    // gives "Title ()".
    return title.isEmpty() ? title : title + QStringLiteral(" (") + publisher + QLatin1Char(')');
}

MagazineDropList BuildMagazineDropList(AppContext &context)
{
    MagazineDropList list;
    // Index 0 is the blank choice with id -1, which matches the -1 that ArticleMagazineText treats
    // as no magazine. items and ids stay at the same indexes.
    list.items << QString();
    list.ids << -1;
    Dataset &q = context.dataModule->Query();
    q.close();
    q.setSql(
        QStringLiteral("SELECT MAGAZINE.Id, MAGAZINE.Title as [Magazine], PUBLISHER.Title as [Publisher] "
                       "FROM MAGAZINE LEFT JOIN PUBLISHER ON MAGAZINE.Id_Publisher = PUBLISHER.Id "
                       "WHERE MAGAZINE.Id_File=-1 ORDER BY MAGAZINE.Title, MAGAZINE.Id"));
    try {
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            list.items << MagazineCaption(q.asString(QStringLiteral("Magazine")),
                                          q.asString(QStringLiteral("Publisher")));
            list.ids << q.value(QStringLiteral("Id")).toLongLong();
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return list;
}

QString ArticleMagazineText(AppContext &context)
{
    Dataset &article = context.dataModule->Article();
    // A closed or empty Article dataset, or a null or negative Id_Magazine, gives empty text
    // without a query.
    if (!article.isOpen() || IsDataSetEmpty(article))
        return {};
    const QVariant id = article.value(QStringLiteral("Id_Magazine"));
    if (id.isNull() || id.toLongLong() < 0)
        return {};
    QSqlQuery q = context.database->select(
        QStringLiteral(
            "SELECT MAGAZINE.Id, MAGAZINE.Title as [Magazine], PUBLISHER.Title as [Publisher] FROM "
            "MAGAZINE LEFT JOIN PUBLISHER ON MAGAZINE.Id_Publisher = PUBLISHER.Id WHERE MAGAZINE.Id=") +
        QString::number(id.toLongLong()));
    if (!q.next()) {
        // The magazine was deleted behind the article.
        EditIfBrowsing(article);
        article.setValue(QStringLiteral("Id_Magazine"), -1);
        return {};
    }
    return MagazineCaption(q.value(1).toString(), q.value(2).toString());
}

QString MagazineUpdateQuestion()
{
    return QStringLiteral("Souhaitez-vous mettre à jour le tirage, la catégorie et le format  ?");
}

QString ChangeArticleMagazine(AppContext &context, qint64 magazineId, Feedback &feedback)
{
    TDataModule1 &dm = *context.dataModule;
    Dataset &article = dm.Article();
    {
        FollowPause pause(dm);
        EditIfBrowsing(article);
        article.setValue(QStringLiteral("Id_Magazine"), magazineId);
        // Without confirmation only Id_Magazine changes. With it, Category, Format and PressNumber
        // are copied; they all become null if the magazine row is missing.
        if (feedback.confirm(MagazineUpdateQuestion())) {
            QVariant category, format, pressNumber;
            QSqlQuery q = context.database->select(QStringLiteral("SELECT * FROM MAGAZINE WHERE Id=") +
                                                   QString::number(magazineId));
            if (q.next()) {
                category = q.value(QStringLiteral("Category"));
                format = q.value(QStringLiteral("Format"));
                pressNumber = q.value(QStringLiteral("PressNumber"));
            }
            // The query is finished before the article is posted.
            q.finish();
            auto text = [](const QVariant &v) {
                // An empty text becomes null, so the article does not store empty strings.
                return v.isNull() || v.toString().isEmpty() ? QVariant() : QVariant(v.toString());
            };
            article.setValue(QStringLiteral("Category"), text(category));
            article.setValue(QStringLiteral("Format"), text(format));
            article.setValue(QStringLiteral("PressNumber"), pressNumber.isNull() ? QVariant() : pressNumber);
        }
        article.post();
    }
    // The pause has ended by this point, so FollowArticle is true again when the caption is read
    // back.
    return ArticleMagazineText(context);
}

// --- Category and location

QString SelectLocationTitle()
{
    return QStringLiteral("Sélectionnez une localisation");
}

QString DeleteLocationQuestion()
{
    return QStringLiteral("Désirez-vous supprimer la localisation ?");
}

QString DeleteCategoryQuestion()
{
    return QStringLiteral("Désirez-vous supprimer la catégorie sélectionnée ?");
}

void SetArticleNodePath(Dataset &article, TreeKind kind, const QString &path)
{
    // A pending edit is posted first, then the row is edited again for the path change alone. An
    // empty path writes null; a longer path is cut to kNodePathMaxLength.
    PostIfEditing(article);
    EditIfBrowsing(article);
    article.setValue(NodePathColumn(kind),
                     path.isEmpty() ? QVariant() : QVariant(path.left(kNodePathMaxLength)));
    article.post();
}

void ClearArticleNodePath(Dataset &article, TreeKind kind)
{
    EditIfBrowsing(article);
    article.setValue(NodePathColumn(kind), QVariant());
    article.post();
}

// --- Typed numbers and dates

FieldCheck CheckIntegerText(const QString &caption, const QString &text)
{
    FieldCheck check;
    const QString trimmed = text.trimmed();
    // Blank text is accepted and leaves value empty, so applying it clears the field.
    if (trimmed.isEmpty()) {
        check.ok = true;
        return check;
    }
    // Digits alone, or in groups of three parted by a blank as the French
    // write 15 000 (plain, no-break or narrow no-break blank): "1 5" or
    // "15 00" are typing slips, not numbers.
    static const QRegularExpression shape(
        QStringLiteral("^[+-]?(?:[0-9]+|[0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+)$"));
    // For example, "15 000" passes the shape check, loses its blanks and becomes 15000. "-2 147
    // 483 648" is accepted, but "3000000000" fails the qint32 range check and gets the message.
    if (shape.match(trimmed).hasMatch()) {
        QString digits = trimmed;
        digits.remove(QLatin1Char(' '));
        digits.remove(QChar(0x00A0));
        digits.remove(QChar(0x202F));
        bool ok = false;
        // A digit string too long for a 64-bit number makes ok false, so it also gets the message.
        const qlonglong number = digits.toLongLong(&ok);
        if (ok && number >= std::numeric_limits<qint32>::min() &&
            number <= std::numeric_limits<qint32>::max()) {
            check.ok = true;
            check.value = int(number);
            return check;
        }
    }
    check.message = InvalidIntegerMessage(caption, trimmed);
    return check;
}

QString InvalidIntegerMessage(const QString &caption, const QString &text)
{
    return QStringLiteral(
               "La valeur « %1 » du champ « %2 » n'est pas un nombre entier : tapez des chiffres, "
               "groupés par trois si vous le souhaitez (15\u00A0000), entre -2\u00A0147\u00A0483\u00A0648 et "
               "2\u00A0147\u00A0483\u00A0647.\nLe champ garde sa valeur précédente.")
        .arg(text, caption);
}

QString InvalidDateMessage(const QString &caption, const QString &text)
{
    return QStringLiteral("La date « %1 » du champ « %2 » n'est pas valide : tapez-la sous la forme "
                          "jj/mm/aaaa, entre 1900 et 2099.\nLe champ garde sa valeur précédente.")
        .arg(text, caption);
}

FieldCheck CheckDateText(const QString &caption, const QString &text)
{
    FieldCheck check;
    const QString trimmed = text.trimmed();
    // Blank text is accepted with an empty value, which writes null.
    if (trimmed.isEmpty()) {
        check.ok = true;
        return check;
    }
    if (IsValidDateText(trimmed)) {
        check.ok = true;
        check.value = DisplayToDate(trimmed);
        return check;
    }
    check.message = InvalidDateMessage(caption, trimmed);
    return check;
}

static bool applyChecked(Dataset &record, const QString &field, const FieldCheck &check, Feedback &feedback)
{
    // A refused value leaves the record unchanged and not put into edit. An accepted one is
    // written but not posted.
    if (!check.ok) {
        feedback.message(Feedback::Kind::Warning, check.message);
        return false;
    }
    EditIfBrowsing(record);
    record.setValue(field, check.value);
    return true;
}

bool ApplyIntegerText(Dataset &record, const QString &field, const QString &caption, const QString &text,
                      Feedback &feedback)
{
    return applyChecked(record, field, CheckIntegerText(caption, text), feedback);
}

bool ApplyDateText(Dataset &record, const QString &field, const QString &caption, const QString &text,
                   Feedback &feedback)
{
    return applyChecked(record, field, CheckDateText(caption, text), feedback);
}

QString IntegerFieldText(const Dataset &record, const QString &field)
{
    const QVariant v = record.value(field);
    // A null or empty value shows as empty text; anything else is shown through its 64-bit integer
    // value.
    return v.isNull() || v.toString().isEmpty() ? QString() : QString::number(v.toLongLong());
}

QString DateFieldText(const Dataset &record, const QString &field)
{
    return DateToDisplay(VariantToDate(record.value(field)));
}

// --- Web links

QString WebLinkAddress(const QString &link)
{
    const QString address = link.trimmed();
    // Blank text gives an empty address, and UrlForOpening is not called.
    return address.isEmpty() ? QString() : UrlForOpening(address);
}
