#pragma once

#include <QByteArray>
#include <QTranslator>

#include <memory>

class QCoreApplication;

// Qt's own windows (file dialogs, standard buttons, context menus) in French,
// whatever the user's environment. Their texts come from Qt's translations;
// their sizes ("Kio") and dates come from the system locale, which Qt reads
// from the environment once, while the application object is created.
//
//     FrenchLocale french;            // before the application object
//     QApplication app(argc, argv);
//     french.install(app);
class FrenchLocale
{
public:
    FrenchLocale();
    ~FrenchLocale();
    FrenchLocale(const FrenchLocale &) = delete;
    FrenchLocale &operator=(const FrenchLocale &) = delete;

    // Gives the environment back (programs started from here keep the
    // user's), loads Qt's French translations and makes French the default
    // locale. Returns false when Qt's French translations are not installed.
    bool install(QCoreApplication &app);

private:
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    Saved m_saved[2];
    std::unique_ptr<QTranslator> m_qt;
    std::unique_ptr<QTranslator> m_fallback;
};
