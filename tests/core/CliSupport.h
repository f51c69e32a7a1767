#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// gazeta-cli run as the user runs it, in a process of its own.
struct CliRun
{
    int exitCode = -1; // -1 when it did not finish or did not end normally
    QString out;
    QString errors;
};

// The test's environment without a dossier password, so that a command only
// gets the one the test passes.
inline QProcessEnvironment CliEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GAZETA_PASSWORD"));
    return env;
}

inline CliRun RunCli(const QStringList &args, const QProcessEnvironment &env = CliEnvironment())
{
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(GAZETA_CLI), args);
    CliRun run;
    if (!cli.waitForFinished(120000))
        return run;
    if (cli.exitStatus() == QProcess::NormalExit)
        run.exitCode = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.errors = QString::fromUtf8(cli.readAllStandardError());
    return run;
}
