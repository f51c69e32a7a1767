#pragma once

#include <QList>
#include <QString>

#include <functional>

class AppContext;

// Copies of an article with what it owns: every column of the row but its
// key, and, when asked, its author links, its own pictures and attached
// files (DoType 0, with their stored files under the new rows' keys) and
// its events. Copies keep the dossier key; the dossier's code counter is
// left alone.

// The most copies one duplication makes.
inline constexpr int kMaxDuplicateCount = 999;

struct DuplicateOptions
{
    int count = 1;
    bool authors = false;
    bool documents = false;
    bool events = false;
    // New codes: prefix + the counter of the copy + suffix. The first copy
    // takes the number of counterText, the next ones count on from it; the
    // length of counterText is the least width of the counter ("007").
    bool newCodes = false;
    QString prefix;
    QString counterText;
    QString suffix;
};

// prefix + ZeroPad(first + index, width of the counter text) + suffix, for
// the copy of 0-based rank `index`.
QString DuplicateCode(const DuplicateOptions &options, int index);

// The number of copies the window's text gives: an empty text or one
// starting with "-" gives 1; otherwise the number, 0 when it is not one,
// at most kMaxDuplicateCount.
int DuplicateCountFromText(const QString &text);

// Makes options.count copies of the article, all or nothing: one
// transaction, the stored files copied under ".part" names inside it and
// named only once it is committed; when anything fails the rows are rolled
// back and the copied files removed. A missing stored file of a source row
// is skipped (the row is copied without it). `progress` is called after each
// copy with the number made so far. Returns the new articles' keys in order.
// Throws DbError (engine message) or std::runtime_error (French message);
// an article that does not exist is refused before anything is written.
QList<qint64> DuplicateArticle(AppContext &context, qint64 articleId, const DuplicateOptions &options,
                               const std::function<void(int done)> &progress = {});
