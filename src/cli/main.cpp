// gazeta-cli: the program's work without windows, on the same data folder.
#include "CliProgress.h"
#include "CommandTable.h"

#include "app/AppConstants.h"
#include "storage/WriteGuard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

constexpr int UsageExit = 2;

void printOut(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

// One line on the error output and the usage exit code.
int usageError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return UsageExit;
}

// Qt and the libraries under it speak English on the error output (a missing
// runtime folder, fonts, the archive library's details); this tool speaks
// French there. GAZETA_DEBUG brings them back for whoever diagnoses a fault.
void dropToolkitMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    static const bool debug = !qEnvironmentVariableIsEmpty("GAZETA_DEBUG");
    if (!debug && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toUtf8().constData());
}

QList<QCommandLineOption> parserOptions(const QList<CliOption> &options)
{
    QList<QCommandLineOption> list;
    for (const CliOption &o : options)
        list << (o.valueName.isEmpty() ? QCommandLineOption(o.names, o.help)
                                       : QCommandLineOption(o.names, o.help, o.valueName));
    return list;
}

const CliOption *findOption(const QList<CliOption> &options, const QString &arg)
{
    QString name = arg;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return nullptr;
    for (const CliOption &o : options)
        if (o.names.contains(name))
            return &o;
    return nullptr;
}

// The command's arguments as its handler reads them (without --quiet), and
// the same with the extra values of a several-value option ("--code P D S")
// masked, so that the parser does not take "-X" for an option there.
void splitArguments(const QList<CliOption> &options, const QStringList &args, QStringList &forHandler,
                    QStringList &forParser, bool &quiet, bool freeText)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--")) {
            forHandler << args.mid(i + 1);
            forParser << args.mid(i);
            return;
        }
        if (arg == QLatin1String("--quiet") || arg == QLatin1String("-q")) {
            quiet = true;
            continue;
        }
        // "--out=DIR" reaches the handler as "--out DIR", the form every handler reads.
        const qsizetype equals = arg.startsWith(QLatin1String("--")) ? arg.indexOf(QLatin1Char('=')) : -1;
        const CliOption *option = findOption(options, equals > 0 ? arg.left(equals) : arg);
        if (freeText && !option && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-h") &&
            arg != QLatin1String("--help")) {
            // "-sncf grève": the text itself, which the parser must not read as an option.
            forHandler << arg;
            forParser << QStringLiteral("_");
            continue;
        }
        forParser << arg;
        if (option && !option->valueName.isEmpty() && equals > 0)
            forHandler << arg.left(equals) << arg.mid(equals + 1);
        else
            forHandler << arg;
        if (!option || option->valueName.isEmpty())
            continue;
        const int values = option->extraValues + (equals > 0 ? 0 : 1);
        for (int v = 0; v < values && i + 1 < args.size(); ++v) {
            forHandler << args.at(++i);
            forParser << (v == 0 && equals < 0 ? args.at(i) : QStringLiteral("_"));
        }
    }
}

// The parser's failure told in French, on one line.
QString parserError(const QCommandLineParser &parser, const QString &command)
{
    const QString help = command.isEmpty() ? QStringLiteral("gazeta-cli --help")
                                           : QStringLiteral("gazeta-cli help ") + command;
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString name = unknown.first();
        return QStringLiteral("Option inconnue : %1%2 (voir « %3 »).")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name, help);
    }
    // Qt's texts name the option between apostrophes: "Missing value after '--out'."
    const QString text = parser.errorText();
    const QString option = text.section(QLatin1Char('\''), 1, 1);
    if (text.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("L'option %1 attend une valeur (voir « %2 »).").arg(option, help);
    if (text.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("L'option %1 ne prend pas de valeur (voir « %2 »).").arg(option, help);
    return QStringLiteral("Arguments incorrects (voir « %1 »).").arg(help);
}

std::unique_ptr<QCoreApplication> makeApplication(CliApp kind, int &argc, char **argv)
{
    if (kind == CliApp::Core)
        return std::make_unique<QCoreApplication>(argc, argv);
    // No window is ever shown: pictures, fonts and charts are drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(dropToolkitMessages);

    // The general options come before the command; what follows the command
    // is its own.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser general;
    general.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    general.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption versionOption(QStringLiteral("version"), QString());
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")}, QString());
    general.addOptions({helpOption, versionOption, quietOption});
    if (!general.parse(raw))
        return usageError(parserError(general, QString()));
    if (general.isSet(helpOption)) {
        printOut(CliUsageText());
        return 0;
    }
    if (general.isSet(versionOption)) {
        printOut(AppConstants::Title + QLatin1Char(' ') + AppConstants::Version + QLatin1Char('\n'));
        return 0;
    }
    const QStringList positional = general.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("Indiquez une commande (la liste : « gazeta-cli --help »)."));
    QString name = positional.first();
    if (name == QLatin1String("help")) {
        if (positional.size() == 1) {
            printOut(CliUsageText());
            return 0;
        }
        const CliCommand *command = FindCliCommand(positional.at(1));
        if (!command || positional.size() > 2)
            return usageError(QStringLiteral("Commande inconnue : %1 (la liste : « gazeta-cli --help »).")
                                  .arg(positional.mid(1).join(QLatin1Char(' '))));
        printOut(CliCommandHelpText(*command));
        return 0;
    }
    const CliCommand *command = FindCliCommand(name);
    if (!command)
        return usageError(
            QStringLiteral("Commande inconnue : %1 (la liste : « gazeta-cli --help »).").arg(name));

    bool quiet = general.isSet(quietOption);
    const QList<CliOption> options = command->options + CommonCliOptions();
    QStringList forHandler;
    QStringList forParser;
    splitArguments(options, positional.mid(1), forHandler, forParser, quiet, command->takesFreeText);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(parserOptions(options));
    if (!parser.parse(QStringList{raw.first()} + forParser))
        return usageError(parserError(parser, name));
    if (parser.isSet(QStringLiteral("help"))) {
        printOut(CliCommandHelpText(*command));
        return 0;
    }
    CliProgress::setQuiet(quiet);
    // Every output file goes through the write guard, which replaces an
    // existing one only when asked to.
    const bool replace = parser.isSet(QStringLiteral("replace"));
    forHandler.removeAll(QStringLiteral("--replace"));
    WriteGuard::SetReplaceQuestion({[replace](const QString &) { return replace; }, nullptr});

    CliApp kind = command->app;
    if (!command->guiOption.isEmpty() && parser.isSet(command->guiOption))
        kind = CliApp::Gui;
    const std::unique_ptr<QCoreApplication> app = makeApplication(kind, argc, argv);
    QCoreApplication::setApplicationName(AppConstants::Title);
    QCoreApplication::setApplicationVersion(AppConstants::Version);
    const int code = command->handler(forHandler);
    CliProgress::clear();
    return code;
}
