/*
 * Builds the French wording of row-conflict messages and keeps the one conflict resolver of the
 * process. A table name is matched, case aside, against a noun table that gives the subject
 * phrase, the "new record" phrase and the grammatical agreement; that agreement sets the verb, the
 * pronoun and the participle ending. A table that is not listed falls back to a generic record
 * noun. Column captions are looked up in order: first the entries for that table, then the entries
 * for any table, then the free-field and link patterns, and finally the raw column name.
 * RowConflictMessage joins the headline with one line per field, and RowConflictError carries that
 * text. Setting, testing and asking the resolver all reach the same function-local static.
 */
#include "storage/RowConflict.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace {

// Sets the participle ending through participleEnding, and whether the headline uses plural forms
// ("ont", "les ") or singular ones ("a", "l'").
enum class Agreement { Masculine, Feminine, Plural, FemininePlural };

// The noun phrases of each table's records in the conflict messages.
struct ConflictNoun
{
    const char *table;
    const char *subject; // "Cet article"
    const char *newOne;  // "nouvel article"
    Agreement agreement;
};

// Each table name appears once here, so nounOf can find at most one entry for a given table.
const ConflictNoun kNouns[] = {
    {"ARTICLE", "Cet article", "nouvel article", Agreement::Masculine},
    {"MAGAZINE", "Ce magazine", "nouveau magazine", Agreement::Masculine},
    {"PUBLISHER", "Cet éditeur", "nouvel éditeur", Agreement::Masculine},
    {"AUTHOR", "Cet auteur", "nouvel auteur", Agreement::Masculine},
    {"L_AUTHOR", "Cet auteur de l'article", "nouvel auteur de l'article", Agreement::Masculine},
    {"EVENT", "Cet événement", "nouvel événement", Agreement::Masculine},
    {"DOCUMENTIMG", "Cette image", "nouvelle image", Agreement::Feminine},
    {"DOCUMENTFILE", "Ce fichier joint", "nouveau fichier joint", Agreement::Masculine},
    {"COMBOITEMS", "Ces listes de valeurs", "nouvelles listes de valeurs", Agreement::FemininePlural},
    {"CUSTOMLAB", "Ces libellés des champs libres", "nouveaux libellés des champs libres", Agreement::Plural},
    {"PROFILES", "Ce dossier", "nouveau dossier", Agreement::Masculine},
};

// Returned only once the loop over kNouns finds no match, so its empty table name is never
// compared.
const ConflictNoun kAnyRecord = {"", "Cet enregistrement", "nouvel enregistrement", Agreement::Masculine};

// The comparison ignores case, so "article" finds the ARTICLE entry. The returned reference points
// into static storage and stays valid for the life of the program.
const ConflictNoun &nounOf(const QString &table)
{
    for (const ConflictNoun &noun : kNouns)
        if (table.compare(QLatin1String(noun.table), Qt::CaseInsensitive) == 0)
            return noun;
    return kAnyRecord;
}

// The captions the windows give the columns; an empty table stands for any table.
struct FieldCaption
{
    const char *table;
    const char *column;
    const char *caption;
};

// Entries tied to a table win over the "" entries, because RowConflictFieldCaption searches them
// first. For example, ARTICLE.Quality gives "Etat", while Quality in any other table gives
// "Qualité".
const FieldCaption kCaptions[] = {
    {"ARTICLE", "Id_Magazine", "Magazine"},
    {"ARTICLE", "SubTitle", "Sous-titre"},
    {"ARTICLE", "State", "Statut"},
    {"ARTICLE", "Subject", "Sujet"},
    {"ARTICLE", "Reference", "Référence"},
    {"ARTICLE", "Appreciation", "Appréciation"},
    {"ARTICLE", "Public", "Public"},
    {"ARTICLE", "Remark1", "Remarque n°1"},
    {"ARTICLE", "Remark2", "Remarque n°2"},
    {"ARTICLE", "BarCode", "Code barre"},
    {"ARTICLE", "Location", "Localisation"},
    {"ARTICLE", "Category", "Catégorie"},
    {"ARTICLE", "Quality", "Etat"},
    {"ARTICLE", "Number", "Numéro"},
    {"ARTICLE", "PressDate", "Date"},
    {"ARTICLE", "PressWeek", "Semaine"},
    {"ARTICLE", "PressMonth", "Mois"},
    {"ARTICLE", "PressYear", "Année"},
    {"ARTICLE", "PageNumber", "Nombre de pages"},
    {"ARTICLE", "Paragraph", "Paragraphe"},
    {"ARTICLE", "Line", "Ligne"},
    {"ARTICLE", "Mark", "Marque"},
    {"ARTICLE", "Keyword", "Mots clés"},
    {"ARTICLE", "Date_Return", "Date de retour"},
    {"AUTHOR", "Category", "Qualité"},
    {"AUTHOR", "RealName", "Nom civil"},
    {"AUTHOR", "Nationality", "Nationalité"},
    {"AUTHOR", "BirthDay", "Naissance"},
    {"AUTHOR", "DeathDay", "Décès"},
    {"PUBLISHER", "Name", "Contact"},
    {"MAGAZINE", "Id_Publisher", "Editeur"},
    {"MAGAZINE", "MagType", "Type"},
    {"MAGAZINE", "SubscriptionCountry", "Pays de l'abonnement"},
    {"MAGAZINE", "SubscriptionBegin", "Début de l'abonnement"},
    {"MAGAZINE", "SubscriptionEnd", "Fin de l'abonnement"},
    {"MAGAZINE", "SubscriptionRef", "Référence de l'abonnement"},
    {"MAGAZINE", "SubscriptionPrice", "Coût annuel"},
    {"L_AUTHOR", "Id_Author", "Auteur"},
    {"EVENT", "Date_Event", "Date"},
    {"PROFILES", "LoginName", "Nom du dossier"},
    {"PROFILES", "FullName", "Nom complet"},
    {"PROFILES", "LoginPassword", "Mot de passe"},
    {"", "Title", "Titre"},
    {"", "Code", "Code"},
    {"", "Name", "Nom"},
    {"", "Language", "Langue"},
    {"", "Country", "Pays"},
    {"", "Format", "Format"},
    {"", "Page", "Page"},
    {"", "PressNumber", "Tirage (ex)"},
    {"", "Address", "Adresse"},
    {"", "CP", "Code postal"},
    {"", "City", "Ville"},
    {"", "Phone", "Téléphone"},
    {"", "Fax", "Fax"},
    {"", "Email", "Email"},
    {"", "WebSite", "Site Web"},
    {"", "Comment", "Commentaires"},
    {"", "Description", "Description"},
    {"", "Quality", "Qualité"},
};

// Masculine gives no ending, so "modifié". Feminine gives "modifiée", Plural gives "modifiés" and
// FemininePlural gives "modifiées".
QString participleEnding(Agreement agreement)
{
    switch (agreement) {
    case Agreement::Feminine:
        return QStringLiteral("e");
    case Agreement::Plural:
        return QStringLiteral("s");
    case Agreement::FemininePlural:
        return QStringLiteral("es");
    case Agreement::Masculine:
        break;
    }
    return {};
}

} // namespace

// The message is built from the conflict before m_conflict is stored, so the base class holds the
// full French text.
RowConflictError::RowConflictError(const RowConflict &conflict)
    : DbError(RowConflictMessage(conflict))
    , m_conflict(conflict)
{}

SaveCancelled::SaveCancelled()
    : DbError(QString())
{}

QString RowConflictHeadline(const RowConflict &conflict)
{
    const ConflictNoun &noun = nounOf(conflict.table);
    // Both plural agreements count, so COMBOITEMS and CUSTOMLAB take "ont" and "les ".
    const bool plural = noun.agreement == Agreement::Plural || noun.agreement == Agreement::FemininePlural;
    const QString ending = participleEnding(noun.agreement);
    const QString subject = QString::fromUtf8(noun.subject);
    const QString verb = plural ? QStringLiteral("ont") : QStringLiteral("a");
    // For DOCUMENTIMG this yields "Cette image a été supprimée par un autre utilisateur."
    if (conflict.deleted)
        return QStringLiteral("%1 %2 été supprimé%3 par un autre utilisateur.").arg(subject, verb, ending);
    // The multi-argument arg replaces every "%3", so both participles agree. For COMBOITEMS the
    // text reads "Ces listes de valeurs ont été modifiées … depuis que vous les avez ouvertes.",
    // while a singular subject elides the pronoun to "l'avez ouvert".
    return QStringLiteral("%1 %2 été modifié%3 par un autre utilisateur depuis que vous %4avez ouvert%3.")
        .arg(subject, verb, ending, plural ? QStringLiteral("les ") : QStringLiteral("l'"));
}

QString RowConflictSaveAsNewCaption(const QString &table)
{
    // "PUBLISHER" gives "Enregistrer comme nouvel éditeur"; an unlisted table gives "nouvel
    // enregistrement".
    return QStringLiteral("Enregistrer comme ") + QString::fromUtf8(nounOf(table).newOne);
}

QString RowConflictFieldCaption(const QString &table, const QString &column)
{
    // First pass: `*c.table` skips the "" entries, so only entries naming this table can match
    // here.
    for (const FieldCaption &c : kCaptions)
        if (*c.table && table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    // Second pass: only the entries for any table, reached when no entry for this table matched.
    for (const FieldCaption &c : kCaptions)
        if (!*c.table && column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    // Exactly two digits, and only for ARTICLE. toInt drops the leading zero, so "Misc03" becomes
    // "Champ libre n°3". In any other table, a Misc column falls through to the later checks.
    static const QRegularExpression misc(QStringLiteral("^Misc(\\d\\d)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = misc.match(column);
    if (m.hasMatch() && table.compare(QLatin1String("ARTICLE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Champ libre n°%1").arg(m.captured(1).toInt());
    // One digit, for any table and in any case. "weblink2" gives "Lien internet n°2", and a
    // VideoLink column gives "Lien vidéo n°…".
    static const QRegularExpression link(QStringLiteral("^(Web|Video)Link(\\d)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto l = link.match(column);
    if (l.hasMatch())
        return (l.captured(1).compare(QLatin1String("Web"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("Lien internet n°%1")
                    : QStringLiteral("Lien vidéo n°%1"))
            .arg(l.captured(2));
    // A column nothing recognises is shown under its own name.
    return column;
}

QString RowConflictValueText(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("(vide)");
    QString text;
    // Dates are shown day first. For example, a QDateTime becomes "05/03/2021 14:07:09".
    switch (value.typeId()) {
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        break;
    case QMetaType::QByteArray:
        // Binary values, such as pictures, are never shown; they are neither converted nor cut.
        return QStringLiteral("(données)");
    default:
        text = value.toString();
    }
    // A value that converts to an empty text is shown as "(vide)", just like a null one.
    if (text.isEmpty())
        return QStringLiteral("(vide)");
    // One line, of a readable length: a long comment is shown by its start.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // This runs after the CR LF and lone CR replacements above, so a Windows line break becomes
    // one space, not two.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The limit counts QString units. A 250-unit text keeps its first 200 units and then "…",
    // which makes 201 in all.
    constexpr int kShown = 200;
    if (text.size() > kShown)
        text = text.left(kShown) + QStringLiteral("…");
    return text;
}

QString RowConflictMessage(const RowConflict &conflict)
{
    QString message = RowConflictHeadline(conflict);
    // Each field line starts with "\r", the separator used throughout the message. A deleted row
    // has no fields, so only the headline and the closing sentence remain.
    for (const FieldConflict &f : conflict.fields)
        message += QStringLiteral(
                       "\r%1 : valeur lue « %2 », valeur de l'autre utilisateur « %3 », votre valeur « %4 ».")
                       .arg(RowConflictFieldCaption(conflict.table, f.field), RowConflictValueText(f.read),
                            RowConflictValueText(f.theirs), RowConflictValueText(f.mine));
    // Always appended, whether or not any field lines were added.
    message += QStringLiteral("\rVos modifications n'ont pas été enregistrées.");
    return message;
}

namespace {

ConflictResolver &resolverSlot()
{
    // Created on its first use, so installing a resolver does not depend on the order in which
    // static objects start up.
    static ConflictResolver resolver;
    return resolver;
}

} // namespace

void SetConflictResolver(ConflictResolver resolver)
{
    // An empty std::function clears the slot, after which ResolveConflict answers Cancel.
    resolverSlot() = std::move(resolver);
}

bool HasConflictResolver()
{
    return bool(resolverSlot());
}

ConflictChoice ResolveConflict(const RowConflict &conflict)
{
    // Checks that the slot holds a function before calling it, so an empty slot gives Cancel
    // instead of an exception.
    return resolverSlot() ? resolverSlot()(conflict) : ConflictChoice::Cancel;
}
