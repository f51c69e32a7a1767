#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reading statements the way the engine does: keywords and commas count only
// outside quotes, brackets and parentheses.

struct SqlClause
{
    QString keyword;     // as asked for: "FROM", "ORDER BY", ...
    qsizetype start;     // position of the keyword
    qsizetype bodyStart; // first position after it
};

// Every top-level occurrence of the given keywords (upper case; two-word
// keywords such as "ORDER BY" match with any blanks between the words), in order.
QList<SqlClause> FindTopLevelClauses(const QString &sql, const QStringList &keywords);
// The pieces of a list between top-level commas, blanks kept.
QStringList SplitTopLevel(const QString &text);
