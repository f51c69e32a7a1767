/*
 * Builds an article's display text from its title with an optional prefix and suffix, each part
 * and the whole capped at 255 characters.
 */
#include "storage/ArticleTitle.h"

QString FormatArticleTitle(const QString &title, const QString &prefix, const QString &suffix)
{
    QString text;
    if (!prefix.isEmpty())
        text = prefix.left(255) + QStringLiteral(" - ");
    text += title.isEmpty() ? QStringLiteral("Pas de titre") : title.left(255);
    if (!suffix.isEmpty())
        text += QStringLiteral(" (") + suffix.left(255) + QLatin1Char(')');
    return text.left(255);
}
