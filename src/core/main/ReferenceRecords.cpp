/*
 * Describes the three reference record kinds (magazine, publisher, author) through one table of
 * per-kind settings, and uses it to find a kind's dataset, photo path, label columns,
 * duplicate-name check and deletion steps. Every routine looks its kind up through info(), so the
 * strings, statements and field lists of a kind live in one place. Duplicate names are compared in
 * C++ on a normalised key rather than in SQL. Deleting a record runs its detach, document and
 * reindex steps in one batch, and removes the stored files only after the batch commits.
 */
#include "main/ReferenceRecords.h"

#include "app/AppContext.h"
#include "main/ArticleEditing.h"
#include "main/Documents.h"
#include "main/Picture.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FullTextRows.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// The magazine's nine fields, listed in the same order as the nine French headings that follow
// them in its entry, so a field and its heading share an index. The other kinds keep the same
// pairing: ten fields for publishers, eleven for authors.
QStringList magazineFields()
{
    return {QStringLiteral("Title"),
            QStringLiteral("MagType"),
            QStringLiteral("Category"),
            QStringLiteral("Format"),
            QStringLiteral("PressNumber"),
            QStringLiteral("SubscriptionRef"),
            QStringLiteral("SubscriptionBegin"),
            QStringLiteral("SubscriptionEnd"),
            QStringLiteral("SubscriptionPrice")};
}

// Each entry is a function-local static, built on the first call and shared by every later one.
const RecordKindInfo &info(RecordKind kind)
{
    static const RecordKindInfo magazine{
        RecordKind::Magazine,
        QStringLiteral("MAGAZINE"),
        QStringLiteral("MagazineList"),
        DoMagazine,
        QStringLiteral("Magazine"),
        QStringLiteral("Magazine_Misc"),
        QStringLiteral("Title"),
        QStringLiteral("Saisie d'un magazine"),
        QStringLiteral("Liste des magazines"),
        QStringLiteral("Désirez-vous supprimer ce magazine ?"),
        QStringLiteral("UPDATE ARTICLE SET Id_Magazine=-1 WHERE Id_Magazine="),
        QStringLiteral("Title"),
        QStringLiteral("Photo d'un magazine"),
        false,
        magazineFields(),
        {QStringLiteral("Magazine"), QStringLiteral("Type"), QStringLiteral("Catégorie"),
         QStringLiteral("Format"), QStringLiteral("Tirage (Ex)"), QStringLiteral("Référence de l'abonnement"),
         QStringLiteral("Début de l'abonnement"), QStringLiteral("Fin de l'abonnement"),
         QStringLiteral("Coût annuel")}};
    static const RecordKindInfo publisher{
        RecordKind::Publisher,
        QStringLiteral("PUBLISHER"),
        QStringLiteral("PublisherList"),
        DoPublisher,
        QStringLiteral("Publisher"),
        QStringLiteral("Publisher_Misc"),
        QStringLiteral("Title"),
        QStringLiteral("Saisie d'un éditeur"),
        QStringLiteral("Liste des éditeurs"),
        QStringLiteral("Désirez-vous supprimer cet éditeur ?"),
        QStringLiteral("UPDATE MAGAZINE SET Id_Publisher=-1 WHERE Id_Publisher="),
        QStringLiteral("Title"),
        QStringLiteral("Photo d'un éditeur"),
        false,
        {QStringLiteral("Title"), QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("CP"),
         QStringLiteral("City"), QStringLiteral("Country"), QStringLiteral("Phone"), QStringLiteral("Fax"),
         QStringLiteral("Email"), QStringLiteral("WebSite")},
        {QStringLiteral("Editeur"), QStringLiteral("Contact"), QStringLiteral("Adresse"),
         QStringLiteral("Code postal"), QStringLiteral("Ville"), QStringLiteral("Pays"),
         QStringLiteral("Téléphone"), QStringLiteral("Fax"), QStringLiteral("Email"),
         QStringLiteral("Site web")}};
    static const RecordKindInfo author{
        RecordKind::Author,
        QStringLiteral("AUTHOR"),
        QStringLiteral("AuthorList"),
        DoAuthor,
        QStringLiteral("Author"),
        QStringLiteral("Author_Misc"),
        QStringLiteral("Name"),
        QStringLiteral("Saisie d'un auteur"),
        QStringLiteral("Liste des auteurs"),
        QStringLiteral("Désirez-vous supprimer cet auteur ?"),
        QStringLiteral("DELETE FROM L_AUTHOR WHERE L_AUTHOR.Id_Author="),
        QStringLiteral("Name"),
        QStringLiteral("Photo d'un auteur"),
        true,
        {QStringLiteral("Name"), QStringLiteral("RealName"), QStringLiteral("Category"),
         QStringLiteral("Nationality"), QStringLiteral("Language"), QStringLiteral("BirthDay"),
         QStringLiteral("DeathDay"), QStringLiteral("Phone"), QStringLiteral("Fax"), QStringLiteral("Email"),
         QStringLiteral("WebSite")},
        {QStringLiteral("Nom d'auteur"), QStringLiteral("Nom civil"), QStringLiteral("Qualité"),
         QStringLiteral("Nationalité"), QStringLiteral("Langue"), QStringLiteral("Naissance"),
         QStringLiteral("Décès"), QStringLiteral("Téléphone"), QStringLiteral("Fax"), QStringLiteral("Email"),
         QStringLiteral("Site web")}};
    switch (kind) {
    case RecordKind::Magazine:
        return magazine;
    case RecordKind::Publisher:
        return publisher;
    case RecordKind::Author:
        // Any kind that is not a magazine or a publisher falls through to the author entry, so the
        // function always returns a reference.
        break;
    }
    return author;
}

} // namespace

const RecordKindInfo &RecordKindInfoOf(RecordKind kind)
{
    return info(kind);
}

// Tests the kinds in order against three of each entry's strings, ignoring case, and stops at the
// first match; on false, kind is left untouched.
bool RecordKindFromName(const QString &name, RecordKind &kind)
{
    for (RecordKind k : {RecordKind::Magazine, RecordKind::Publisher, RecordKind::Author}) {
        const RecordKindInfo &i = info(k);
        if (name.compare(i.name, Qt::CaseInsensitive) == 0 ||
            name.compare(i.table, Qt::CaseInsensitive) == 0 ||
            name.compare(i.dataset, Qt::CaseInsensitive) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

Dataset &RecordDataset(AppContext &context, RecordKind kind)
{
    TDataModule1 &dm = *context.dataModule;
    switch (kind) {
    case RecordKind::Magazine:
        return dm.MagazineList();
    case RecordKind::Publisher:
        return dm.PublisherList();
    case RecordKind::Author:
        // As in info(), any other kind gives the author list.
        break;
    }
    return dm.AuthorList();
}

QString RecordPhotoFile(const AppContext &context, RecordKind kind, qint64 key)
{
    return RecordPhotoPath(context, info(kind).docType, key);
}

// The key is written into the SQL as a number, and Name is aliased to Title, so every kind yields
// the same two columns, Id and Title.
QString RecordPhotoPreviewSql(RecordKind kind, qint64 key)
{
    return QStringLiteral("SELECT %1.Id as [Id], %1.Name as [Title] FROM %1 WHERE %1.Id=%2")
        .arg(info(kind).name)
        .arg(key);
}

// ---------------------------------------------------------------- names

namespace {

// A name as compared for duplicates: accents dropped (é, É, ç...), ligatures
// spelled out, case folded, inner blanks reduced to one.
QString nameKey(const QString &name)
{
    // simplified() trims the name and reduces inner blanks to one; NFKD splits an accented letter
    // into its base and a non-spacing mark, and the mark is then skipped. Œ and æ do not
    // decompose, so they are spelled out by hand. Example: "  Œuvres  Éditées " becomes "oeuvres
    // editees" after case folding.
    const QString decomposed = name.simplified().normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        switch (c.unicode()) {
        case u'œ':
        case u'Œ':
            key += QStringLiteral("oe");
            break;
        case u'æ':
        case u'Æ':
            key += QStringLiteral("ae");
            break;
        default:
            key += c;
        }
    }
    return key.toCaseFolded();
}

} // namespace

bool RecordNameTaken(Database &db, RecordKind kind, const QString &name, qint64 exceptKey)
{
    // A blank name never counts as a duplicate.
    const QString wanted = nameKey(name);
    if (wanted.isEmpty())
        return false;
    const RecordKindInfo &i = info(kind);
    // Every row with Id_File >= -1 is read and compared in C++, because the normalisation cannot
    // be done in SQL; the row whose Id equals exceptKey is skipped, so a record being edited does
    // not match itself.
    QSqlQuery q =
        db.select(QStringLiteral("SELECT Id, %1 FROM %2 WHERE Id_File>=-1").arg(i.requiredField, i.table));
    while (q.next()) {
        if (q.value(0).toLongLong() != exceptKey && nameKey(q.value(1).toString()) == wanted)
            return true;
    }
    return false;
}

QString DuplicateNameQuestion(RecordKind kind, const QString &name)
{
    QString what;
    switch (kind) {
    case RecordKind::Magazine:
        what = QStringLiteral("Le magazine");
        break;
    case RecordKind::Publisher:
        what = QStringLiteral("L'éditeur");
        break;
    case RecordKind::Author:
        what = QStringLiteral("L'auteur");
        break;
    }
    // The name is trimmed before it is quoted, so leading or trailing blanks typed by the user do
    // not show in the question.
    return what + QStringLiteral(" « ") + name.trimmed() + QStringLiteral(" » existe déjà. Continuer ?");
}

// ---------------------------------------------------------------- labels

QString RecordLabelColumn(RecordKind kind, const QString &labelName)
{
    // Only label names of the form Lab_<letters>_Misc01 to Lab_<letters>_Misc07 are accepted, and
    // the captured column must also start with this kind's label prefix; anything else gives an
    // empty string.
    static const QRegularExpression pattern(QStringLiteral("^Lab_([A-Za-z]+_Misc0[1-7])$"));
    const QRegularExpressionMatch m = pattern.match(labelName);
    if (!m.hasMatch() || !m.captured(1).startsWith(info(kind).labelPrefix))
        return {};
    return m.captured(1);
}

QStringList LoadRecordLabels(AppContext &context, RecordKind kind)
{
    // Always returns seven texts, read from the columns prefix+"01" to prefix+"07" of the dossier
    // label row; the label dataset is closed again afterwards.
    Dataset &q = OpenDossierLabels(context);
    QStringList labels;
    for (int i = 1; i <= 7; ++i)
        labels << q.asString(info(kind).labelPrefix + QStringLiteral("0") + QString::number(i));
    q.close();
    return labels;
}

void StoreRecordLabel(AppContext &context, RecordKind kind, const QString &labelName, const QString &text)
{
    const QString column = RecordLabelColumn(kind, labelName);
    // An unknown or foreign label is refused before anything is written.
    if (column.isEmpty())
        throw DbError(QStringLiteral("Le libellé %1 n'existe pas.").arg(labelName));
    StoreCustomLabelColumn(context, column, text);
}

// ---------------------------------------------------------------- publisher

PublisherChoices LoadPublisherChoices(Database &db)
{
    PublisherChoices choices;
    // The first choice is blank with id -1 ("no publisher"), so lines and ids stay parallel and
    // index 0 means none. Only rows with Id_File = -1 are listed, and Id breaks ties between equal
    // titles.
    choices.lines << QString();
    choices.ids << -1;
    QSqlQuery q =
        db.select(QStringLiteral("SELECT Id, Title FROM PUBLISHER WHERE Id_File=-1 ORDER BY Title, Id"));
    while (q.next()) {
        choices.ids << q.value(0).toLongLong();
        choices.lines << q.value(1).toString();
    }
    return choices;
}

QString PublisherTitle(Database &db, qint64 id)
{
    // A negative id means no publisher, and no query is made.
    if (id < 0)
        return {};
    QSqlQuery q = db.select(QStringLiteral("SELECT Title FROM PUBLISHER WHERE ID=") + QString::number(id));
    return q.next() ? q.value(0).toString() : QString();
}

void SetMagazinePublisher(Dataset &magazines, const PublisherChoices &choices, int index)
{
    // An index outside the choices also stores -1. The value is posted at once.
    const qint64 id = index >= 0 && index < choices.ids.size() ? choices.ids.at(index) : -1;
    EditIfBrowsing(magazines);
    magazines.setValue(QStringLiteral("Id_Publisher"), id);
    magazines.post();
}

// ---------------------------------------------------------------- lists

void SortRecordList(Dataset &list, const QString &field)
{
    // The column is checked only on an open list. A closed list goes straight to the reopen, where
    // a bad column fails in open().
    if (list.isOpen() && !list.hasField(field))
        throw DbError(QStringLiteral("La colonne %1 n'existe pas.").arg(field));
    // Controls are disabled so bound widgets do not refresh between close and open. The catch
    // re-enables them before rethrowing, so a failed reopen never leaves them disabled.
    list.disableControls();
    try {
        list.close();
        list.setSqlLine(3, QStringLiteral("ORDER BY ") + field);
        list.open();
    } catch (...) {
        list.enableControls();
        throw;
    }
    list.enableControls();
}

namespace {

// The stored files of a record that go with it: its photo, then the files
// of its pictures and attached files (read before their rows go).
QStringList filesOfRecord(AppContext &context, RecordKind kind, qint64 key)
{
    // The paths are collected before the batch deletes the rows that name them; the photo comes
    // first, then document images, then attached files.
    QStringList files{RecordPhotoFile(context, kind, key)};
    const QString owner = QStringLiteral(" WHERE DoType=%1 AND Id_Ref=%2").arg(info(kind).docType).arg(key);
    QSqlQuery images = context.database->select(QStringLiteral("SELECT Id FROM DOCUMENTIMG") + owner);
    while (images.next())
        files << DocumentImagePath(context, images.value(0).toLongLong());
    QSqlQuery attached = context.database->select(QStringLiteral("SELECT Id FROM DOCUMENTFILE") + owner);
    while (attached.next())
        files << DocumentFilePath(context, attached.value(0).toLongLong());
    return files;
}

} // namespace

void DeleteRecord(AppContext &context, RecordKind kind)
{
    TDataModule1 &dm = *context.dataModule;
    Dataset &list = RecordDataset(context, kind);
    // A closed or empty list makes deletion a silent no-op.
    if (!list.isOpen() || IsDataSetEmpty(list))
        return;
    if (list.isEditing())
        list.cancel();
    // Cancelling an edit can leave the list empty (a cancelled insert), so emptiness is checked
    // again.
    if (IsDataSetEmpty(list))
        return;
    const qint64 key = list.currentKey();
    const QStringList files = filesOfRecord(context, kind, key);
    dm.beginBatch();
    try {
        // The articles that show the record's name lose it from their index rows.
        Database &db = *context.database;
        // The affected articles are listed before the detach statement clears their links;
        // otherwise they could not be found again to reindex.
        const QList<qint64> articles = kind == RecordKind::Magazine    ? ArticlesOfMagazine(db, key)
                                       : kind == RecordKind::Publisher ? ArticlesOfPublisher(db, key)
                                                                       : ArticlesOfAuthor(db, key);
        // Detaches or deletes the dependent rows with the kind's statement, then deletes the
        // record's document file and image rows, then the record itself, and reindexes the
        // articles, all in one batch.
        ExecStatement(dm.Query(), info(kind).detachStatement + QString::number(key));
        dm.DeleteDocumentFiles(key, info(kind).docType);
        dm.DeleteDocumentImages(key, info(kind).docType);
        list.remove();
        IndexArticles(db, articles);
        dm.commitBatch();
    } catch (...) {
        dm.rollbackBatch();
        // The rows are back: the list must show them again.
        try {
            // A failed requery is swallowed, so the original error is the one that propagates.
            list.requery();
        } catch (const DbError &) {
        }
        throw;
    }
    // Files are deleted only after the commit; a rolled-back batch thus never leaves rows naming
    // files that are gone.
    for (const QString &path : files)
        DeleteFileIfAny(path);
}

void DiscardNewRecord(AppContext &context, RecordKind kind)
{
    Dataset &list = RecordDataset(context, kind);
    if (!list.isOpen())
        return;
    // An unsaved new row exists only in the dataset, so cancelling it is enough; any other current
    // row is deleted from the database, with no confirmation asked here.
    if (list.state() == Dataset::State::Insert) {
        list.cancel();
        return;
    }
    DeleteRecord(context, kind);
}
