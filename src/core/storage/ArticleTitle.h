#pragma once

#include <QString>

// The display text of an article: "prefix - title (suffix)", "Pas de titre"
// standing for an empty title. Inputs and result are cut to 255 characters.
QString FormatArticleTitle(const QString &title, const QString &prefix = QString(),
                           const QString &suffix = QString());
