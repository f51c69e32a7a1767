#include "search/SelectionCriteria.h"

namespace {

// A text read from a file, shown in a message: control characters as "?".
QString printable(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return out;
}

} // namespace

bool CheckSelectionRows(const SelectionStore &candidate, QString &reason)
{
    // Every row that holds anything must be one the window could have
    // written: a caption of the criterion table, one of the operators, a
    // link word, a value without control characters. Anything else is
    // refused whole, before a single row reaches a statement.
    for (int row = 0; row < SelectionStore::RowCount; ++row) {
        const QString caption = candidate.caption(row);
        const QString value = candidate.value(row);
        const QString op = candidate.op(row);
        const QString link = candidate.linkWord(row);
        if (caption.isEmpty() && value.isEmpty() && op.isEmpty() && link.isEmpty())
            continue;
        const QString line =
            QStringLiteral("Ce fichier de requêtes est endommagé : la ligne %1 ").arg(row + 1);
        CriterionColumn column;
        if (!LookupCriterion(caption, column)) {
            reason = line + QStringLiteral("porte un champ inconnu (« %1 »).").arg(printable(caption));
            return false;
        }
        if (!IsCriterionOperator(op)) {
            reason = line + QStringLiteral("porte un opérateur inconnu (« %1 ») ; les opérateurs "
                                           "admis sont =, >, <, >= et <=.")
                                .arg(printable(op));
            return false;
        }
        if (!link.isEmpty() && link != QLatin1String("ET") && link != QLatin1String("OU")) {
            reason = line + QStringLiteral("porte un lien inconnu (« %1 ») ; les liens admis sont ET et OU.")
                                .arg(printable(link));
            return false;
        }
        if (HasControlCharacter(value)) {
            reason = line + QStringLiteral("contient un caractère de contrôle dans sa donnée.");
            return false;
        }
        // A value the window would not take is refused, never left out: left
        // out, the search would find the whole dossier.
        if (!value.isEmpty() && !CriterionValueIsValid(caption, value)) {
            reason = line + QStringLiteral("est refusée. ") + CriterionValueRefusal(caption, value);
            return false;
        }
    }
    return true;
}

QString BuildSelectionWhere(const SelectionStore &store, int dossierId)
{
    return BuildMultiWhere(store.rows(), dossierId);
}

bool HasSelectionCriteria(const SelectionStore &store, int dossierId)
{
    return BuildSelectionWhere(store, dossierId) != DossierCondition(dossierId);
}
