#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The commands of gazeta-cli in one table: what main() routes on, what the
// option check accepts and what --help and "help COMMAND" print. A new
// command is one more row in CommandTable.cpp, its handler in a file of its own.

struct CliOption
{
    CliOption(const QStringList &names, const QString &valueName, const QString &help, int extraValues = 0)
        : names(names)
        , valueName(valueName)
        , help(help)
        , extraValues(extraValues)
    {}

    QStringList names; // "dossier", or "q" and "quiet"
    QString valueName; // empty for a switch
    QString help;
    int extraValues = 0; // values that follow the first one ("--code P D S": 2)
};

// Which application object a command needs: the plain one, the one with
// pictures and fonts (offscreen).
enum class CliApp { Core, Gui };

struct CliCommand
{
    using Handler = int (*)(const QStringList &args);
    CliCommand(const QString &name, const QString &synopsis, const QString &help,
               const QList<CliOption> &options, Handler handler, CliApp app = CliApp::Core,
               const QString &guiOption = QString())
        : name(name)
        , synopsis(synopsis)
        , help(help)
        , options(options)
        , handler(handler)
        , app(app)
        , guiOption(guiOption)
    {}

    QString name;
    QString synopsis; // what follows the name on the usage line
    QString help;     // a few lines of French
    QList<CliOption> options;
    Handler handler = nullptr;
    CliApp app = CliApp::Core;
    QString guiOption; // given, this option needs CliApp::Gui (a chart drawn into a file)
    // The command takes a free text ("-exclu" in a full-text query): an
    // argument that begins with "-" and names none of its options is that
    // text, never an unknown option.
    bool takesFreeText = false;
};

const QList<CliCommand> &CliCommands();
const CliCommand *FindCliCommand(const QString &name);

// The options every command takes besides its own.
QList<CliOption> CommonCliOptions();

// The text of "gazeta-cli --help" and of "gazeta-cli help COMMAND".
QString CliUsageText();
QString CliCommandHelpText(const CliCommand &command);
