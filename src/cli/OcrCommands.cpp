/*
 * Runs two commands about document text. ocr runs the text extraction queue for one dossier or for
 * all of them, or prints the stored text of one document; attach adds a picture or a file to an
 * article. RunOcrCommand removes --all and --show first. With --all, the dossier options are
 * skipped and the queue runs with -1 as the dossier; otherwise the dossier is opened and showText
 * or runQueue does the work. Both commands print document keys built by DocumentTextKey, the
 * image:N or fichier:N form that --show takes.
 */
#include "OcrCommands.h"

#include "CliProgress.h"
#include "DossierOption.h"

#include "app/AppContext.h"
#include "main/Documents.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "main/TextExtraction.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <cstdio>
#include <exception>

namespace {

// Exit code 2 for wrong ocr arguments.
int ocrUsage(const QString &error = QString())
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr,
                 "Utilisation : gazeta-cli ocr --dossier D [--password P] | --all\n"
                 "              gazeta-cli ocr --show image:N|fichier:N --dossier D [--password P]\n");
    return 2;
}

// Exit code 2 for wrong attach arguments.
int attachUsage(const QString &error = QString())
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr, "Utilisation : gazeta-cli attach picture|file FICHIER --article ID --dossier D "
                         "[--password P]\n              [--caption TEXTE]\n");
    return 2;
}

void printLine(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

// Prints a document's stored text. The key must parse and the document must belong to the dossier,
// and a text not yet read, or one whose reading failed, is reported as a failure instead of being
// printed.
int showText(AppContext &context, int dossier, const QString &key)
{
    DocumentKind kind = DocumentKind::Picture;
    qint64 docId = -1;
    if (!ParseDocumentTextKey(key, kind, docId))
        return ocrUsage(
            QStringLiteral("Le document se désigne par image:N ou fichier:N (reçu : %1).").arg(key));
    Database &db = *context.database;
    // A document outside the dossier is refused before its text is read.
    if (DocumentArticleInDossier(db, kind, docId, dossier) < 0)
        return CommandFailure(NoSuchDocumentText(kind, docId));
    const DocumentText text = ReadDocumentText(db, kind, docId);
    if (!text.found || text.state == TextToRead)
        return CommandFailure(
            QStringLiteral("Le texte du document %1 n'a pas encore été lu (gazeta-cli ocr --dossier %2).")
                .arg(DocumentTextKey(kind, docId))
                .arg(dossier));
    if (text.state == TextFailed)
        return CommandFailure(QStringLiteral("Le document %1 n'a pas pu être lu : %2")
                                  .arg(DocumentTextKey(kind, docId), text.reason));
    QString content = text.content;
    // Ends the output with exactly one added newline when missing, e.g. "abc" prints as "abc" plus
    // a newline; an empty text prints nothing.
    if (!content.isEmpty() && !content.endsWith(QLatin1Char('\n')))
        content += QLatin1Char('\n');
    std::fputs(content.toUtf8().constData(), stdout);
    // The pages of a PDF that could not be read.
    if (!text.reason.isEmpty())
        std::fprintf(stderr, "%s\n", text.reason.toUtf8().constData());
    return 0;
}

// Runs the queue over one dossier, or over all when dossier is -1. The queue reports progress for
// several stages, and only the "Reconnaissance du texte" stage updates read, so the printed count
// is the last done value of that stage, or 0 when it never ran.
int runQueue(AppContext &context, int dossier)
{
    TextExtractionQueue queue(*context.database, context.paths.dbDir);
    queue.setDossier(dossier);
    int read = 0;
    QObject::connect(&queue, &TextExtractionQueue::progress,
                     [&read](int done, int total, const QString &what) {
                         if (what == QLatin1String("Reconnaissance du texte"))
                             read = done;
                         CliProgress::show(what, done, total);
                     });
    queue.runToEnd({});
    CliProgress::clear();
    // read is printed only after runToEnd has returned.
    printLine(QStringLiteral("read: %1").arg(read));
    // Lists every page of the scope that could not be read, each with its key and reason.
    for (const UnreadPage &page : UnreadPages(*context.database, dossier))
        printLine(QStringLiteral("failed: %1: %2").arg(DocumentTextKey(page.kind, page.docId), page.reason));
    // Queue errors turn the exit code to 1 even after the read and failed lines were printed.
    if (!queue.errors().isEmpty())
        return CommandFailure(queue.errors().join(QLatin1Char('\r')));
    return 0;
}

} // namespace

int RunOcrCommand(const QStringList &args)
{
    QStringList rest = args;
    // --all counts wherever it appears and however often.
    const bool all = rest.removeAll(QStringLiteral("--all")) > 0;
    QString show;
    // --show is taken out before the --all branch, so "--all --show KEY" is caught and refused.
    if (!TakeOptionValue(rest, QStringLiteral("--show"), show))
        return ocrUsage(QStringLiteral("L'option --show attend un document (image:N ou fichier:N)."));
    AppContext context;
    if (all) {
        if (!show.isEmpty())
            return ocrUsage(
                QStringLiteral("--show lit le texte d'un document d'un dossier : indiquez --dossier."));
        // Anything left beside --all, --dossier included, is refused.
        if (!rest.isEmpty())
            return ocrUsage(QStringLiteral("--all ne se combine pas avec %1.").arg(rest.first()));
        if (!StartWithoutWindows(context))
            return 1;
        try {
            return runQueue(context, -1);
        } catch (const DbError &e) {
            return CommandFailure(e.message());
        } catch (const std::exception &e) {
            return CommandFailure(QString::fromUtf8(e.what()));
        }
    }
    DossierOption option;
    QString error;
    if (!ParseDossierOptions(rest, option, error))
        return ocrUsage(error + QStringLiteral(" (ou --all pour tous les dossiers)"));
    if (!option.rest.isEmpty())
        return ocrUsage(QStringLiteral("Argument inattendu : %1").arg(option.rest.first()));
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;
    try {
        if (!show.isEmpty())
            return showText(context, dossier, show);
        return runQueue(context, dossier);
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
}

int RunAttachCommand(const QStringList &args)
{
    DossierOption option;
    QString error;
    if (!ParseDossierOptions(args, option, error))
        return attachUsage(error);
    QStringList rest = option.rest;
    QString articleText;
    QString caption;
    // --article is required and must have a value.
    if (!TakeOptionValue(rest, QStringLiteral("--article"), articleText) || articleText.isEmpty())
        return attachUsage(QStringLiteral("Indiquez l'article avec --article ID."));
    if (!TakeOptionValue(rest, QStringLiteral("--caption"), caption))
        return attachUsage(QStringLiteral("L'option --caption attend un texte."));
    bool numeric = false;
    const qint64 article = articleText.toLongLong(&numeric);
    // The Id must be a positive integer, so "0", "-3" or "abc" are refused.
    if (!numeric || article <= 0)
        return attachUsage(QStringLiteral("L'article se désigne par son Id (reçu : %1).").arg(articleText));
    // Exactly the kind and the file path must remain.
    if (rest.size() != 2 ||
        (rest.first() != QLatin1String("picture") && rest.first() != QLatin1String("file")))
        return attachUsage();
    const bool picture = rest.first() == QLatin1String("picture");
    const QString path = rest.at(1);

    AppContext context;
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;
    try {
        // Checked inside the try, so a database error during the check also becomes a failure
        // exit.
        if (!RequireArticleInDossier(context, article, dossier))
            return 1;
        TDataModule1 &dm = *context.dataModule;
        if (picture) {
            // Read as the picture window reads a chosen file.
            QImage image;
            // A JPEG name is checked for existence before ReadJpeg; other files go through
            // LoadPicture. Either way, an image that stays null is refused below.
            if (IsJpegFileName(path)) {
                if (!QFileInfo::exists(path))
                    return CommandFailure(AttachedFileMissingText(QFileInfo(path).fileName()));
                ReadJpeg(image, path);
            } else {
                image = LoadPicture(path);
            }
            if (image.isNull())
                return CommandFailure(
                    QStringLiteral("Le fichier \"%1\" n'est pas une image lisible.").arg(path));
            // The caption, or else the file name without its last extension, e.g. "photo.page.jpg"
            // gives "photo.page", cut to 128 characters.
            const QString title =
                (caption.isEmpty() ? QFileInfo(path).completeBaseName() : caption).left(128);
            const DocumentImageItem item =
                AddDocumentImage(dm.MainDocumentImg(), context, DoArticle, article, title, image);
            printLine(DocumentTextKey(DocumentKind::Picture, item.id));
        } else {
            const AttachedFileInfo info = DescribeFile(path);
            Dataset &files = dm.MainDocumentFile();
            // The file dataset is opened for this article before AttachFile and closed after it.
            OpenDocumentFiles(files, DoArticle, article);
            // The caption is passed as the file's comment, with an empty QImage.
            const qint64 id = AttachFile(files, context, DoArticle, article, info, caption, QImage());
            files.close();
            printLine(DocumentTextKey(DocumentKind::File, id));
        }
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}
