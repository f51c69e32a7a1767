#include "FuzzInputs.h"

#include "FuzzSupport.h"

#include "app/IniFile.h"
#include "app/SelectionStore.h"
#include "exchange/ExportScript.h"
#include "exchange/TextImport.h"
#include "main/Cabinet.h"
#include "main/Jpeg.h"
#include "main/Ocr.h"
#include "main/PdfText.h"
#include "main/Picture.h"
#include "main/SortList.h"
#include "output/ReportContent.h"
#include "output/ReportDocument.h"
#include "queries/DefinitionFiles.h"
#include "queries/QueryDefinition.h"
#include "search/CriteriaFile.h"
#include "search/FullTextQuery.h"
#include "search/SelectionCriteria.h"
#include "storage/TextHelpers.h"

#include <QDir>

#include <exception>

namespace {

// Backup cabinets (*.bkp) and attached cabinets: listed, then every member
// extracted under a name of ours, as a restore does.
int cabinet(const uint8_t *data, size_t size)
{

    const QString path = fuzz::WriteInput(data, size, QStringLiteral("input.bkp"));
    const QString out = fuzz::Folder().filePath(QStringLiteral("out"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    try {
        CabinetMembers(path);
        int n = 0;
        ExtractCabinetEntries(
            path, out, [&n](const QString &) { return QStringLiteral("m%1").arg(n++); },
            [](const QString &) {});
    } catch (const std::exception &) {
    }

    return 0;
}

// Criteria files (*.req): read into the selection store, then checked as a
// search checks them before a single row reaches a statement.
int criteria(const uint8_t *data, size_t size)
{

    const QString path = fuzz::WriteInput(data, size, QStringLiteral("input.req"));
    try {
        SelectionStore store;
        ReadCriteriaFile(path, store);
        QString reason;
        CheckSelectionRows(store, reason);
    } catch (const std::exception &) {
    }

    return 0;
}

// Query and statistic definitions: the text of a definition file, and the
// same bytes as the DataBase.def that describes the tables.
int definition(const uint8_t *data, size_t size)
{

    const QByteArray bytes = fuzz::Bytes(data, size);
    try {
        const Definition definition = Definition::Parse(DecodeUtf8OrWindows1252(bytes));
        (void)definition;
    } catch (const std::exception &) {
    }
    try {
        const DatabaseDef database =
            DatabaseDef::Read(fuzz::WriteInput(data, size, QStringLiteral("DataBase.def")));
        (void)database;
    } catch (const std::exception &) {
    }

    return 0;
}

// Export scripts (*.xpt): the captions of the fields to export.
int exportScript(const uint8_t *data, size_t size)
{

    try {
        ReadExportScript(fuzz::WriteInput(data, size, QStringLiteral("input.xpt")));
    } catch (const std::exception &) {
    }

    return 0;
}

// Full-text queries as typed in the search box or given to gazeta-cli.
int fulltextQuery(const uint8_t *data, size_t size)
{

    const FullTextQuery query = ParseFullTextQuery(QString::fromUtf8(fuzz::Bytes(data, size)));
    (void)query.isValid();

    return 0;
}

// Text import files: decoded and cut into records as the import reads them
// (lines repaired, fields split, author lists parsed), without a database.
int import(const uint8_t *data, size_t size)
{

    const QString path = fuzz::WriteInput(data, size, QStringLiteral("import.txt"));
    try {
        ImportTextReader reader;
        QString error;
        if (!reader.open(path, error))
            return 0;
        RepairedLines records(ImportLineSource([&reader](QString &line, QString &lineBreak) {
                                  return reader.next(line, lineBreak);
                              }),
                              QStringLiteral(";"));
        ImportLine record;
        while (records.next(record))
            for (const QString &field : SplitImportLine(record.text, QStringLiteral(";")))
                ParseAuthorList(field);
    } catch (const std::exception &) {
    }

    return 0;
}

// Ini files (gazeta.ini, db.ini): read, a few keys looked up.
int ini(const uint8_t *data, size_t size)
{

    try {
        IniFile ini(fuzz::WriteInput(data, size, QStringLiteral("gazeta.ini")));
        ini.readString(QStringLiteral("ODBC"), QStringLiteral("Name"));
        ini.readInteger(QStringLiteral("Options"), QStringLiteral("ThumbWidth"), 0);
        ini.readBool(QStringLiteral("Options"), QStringLiteral("AutoCode"), false);
    } catch (const std::exception &) {
    }

    return 0;
}

// Attached PDFs into the text extraction; the pages without text would go to
// the recognition, answered here without Tesseract to keep each run short.
int pdf(const uint8_t *data, size_t size)
{

    try {
        ReadPdfText(fuzz::Bytes(data, size), [](const QImage &, int) { return OcrResult(); });
    } catch (const std::exception &) {
    }

    return 0;
}

// Pictures as the picture window, the storage and the recognition read them:
// PNG through the quiet decoder, JPEG through libjpeg, anything else
// through Qt's readers.
int picture(const uint8_t *data, size_t size)
{

    const QByteArray bytes = fuzz::Bytes(data, size);
    try {
        if (LooksLikePng(bytes)) {
            DecodePng(bytes, QStringLiteral("fuzz.png"));
        } else if (bytes.startsWith("\xFF\xD8")) {
            QImage picture;
            ReadJpeg(picture, fuzz::WriteInput(data, size, QStringLiteral("input.jpg")),
                     JpegReduction::Eighth);
        } else {
            LoadPicture(fuzz::WriteInput(data, size, QStringLiteral("input.bmp")));
        }
    } catch (const std::exception &) {
    }

    return 0;
}

// Report forms (HTML with sections): rendered over a small content and laid
// out into pages, as the preview does.
int reportForm(const uint8_t *data, size_t size)
{

    try {
        ReportDocument report(QStringLiteral("Fuzz"), ReportContent());
        report.setFormText(QString::fromUtf8(fuzz::Bytes(data, size)));
    } catch (const std::exception &) {
    }

    return 0;
}

// SortList.def: the article sort list, its marks and captions.
int sortlist(const uint8_t *data, size_t size)
{

    try {
        QStringList lines = ReadSortLines(fuzz::WriteInput(data, size, QStringLiteral("SortList.def")));
        SortOrderTextFromLines(lines);
        MarkedSortLineCount(lines);
        for (int i = 0; i < lines.size() && i < 64; ++i) {
            SortLineCaption(lines.at(i));
            SortLineColumn(lines.at(i));
            SetSortLineMark(lines, i, !IsSortLineMarked(lines.at(i)));
        }
    } catch (const std::exception &) {
    }

    return 0;
}

} // namespace

namespace fuzz {

const QList<Target> &Targets()
{
    static const QList<Target> targets = {
        {"cabinet", false, cabinet},
        {"criteria", false, criteria},
        {"definition", false, definition},
        {"export_script", false, exportScript},
        {"fulltext_query", false, fulltextQuery},
        {"import", false, import},
        {"ini", false, ini},
        {"pdf", true, pdf},
        {"picture", true, picture},
        {"report_form", true, reportForm},
        {"sortlist", false, sortlist},
    };
    return targets;
}

int Run(const char *name, const uint8_t *data, size_t size)
{
    for (const Target &target : Targets())
        if (qstrcmp(target.name, name) == 0) {
            EnsureApplication(target.gui);
            return target.run(data, size);
        }
    return 0;
}

} // namespace fuzz
