#include "app/FrenchLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <clocale>

namespace {

// Texts that Qt moved to new classes without their French catalogue
// following (the file type "Folder" of the file dialog's list, among
// others): looked up under the context that still holds them.
class MovedTextsTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        const QString text = QCoreApplication::translate("QFileDialog", sourceText, disambiguation, n);
        return text == QLatin1String(sourceText) ? QString() : text;
    }
    bool isEmpty() const override { return false; }
};

} // namespace

FrenchLocale::FrenchLocale()
    : m_saved{{"LC_ALL", qgetenv("LC_ALL"), qEnvironmentVariableIsSet("LC_ALL")},
              {"LANGUAGE", qgetenv("LANGUAGE"), qEnvironmentVariableIsSet("LANGUAGE")}}
{
    // LC_ALL wins over every other locale variable, LANGUAGE over the
    // language Qt would take from them.
    qputenv("LC_ALL", "fr_FR.UTF-8");
    qputenv("LANGUAGE", "fr_FR:fr");
}

// A translator takes itself out of the application when it goes.
FrenchLocale::~FrenchLocale() = default;

bool FrenchLocale::install(QCoreApplication &app)
{
    Q_UNUSED(app);
    // Qt has read the system locale by now; it keeps it.
    (void)QLocale::system().name();
    for (const Saved &s : m_saved) {
        if (s.set)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
    // The C library's formats (number conversions of the libraries we call)
    // stay those of the user's environment, as before.
    std::setlocale(LC_ALL, "");

    // Dates are shown dd/mm/yyyy with French month and day names everywhere.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));

    m_qt = std::make_unique<QTranslator>();
    const bool loaded =
        m_qt->load(QStringLiteral("qt_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        m_qt->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) {
        QCoreApplication::installTranslator(m_qt.get());
        m_fallback = std::make_unique<MovedTextsTranslator>();
        QCoreApplication::installTranslator(m_fallback.get());
    } else {
        m_qt.reset();
    }
    return loaded;
}
