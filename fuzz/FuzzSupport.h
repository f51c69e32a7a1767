#pragma once

// What every fuzz target shares: an application object for the Qt classes
// the readers use, and the fuzzer's bytes as a file for the readers that take
// a path. A French refusal (an exception) is the expected answer to a bad
// input; a crash, a leak or undefined behaviour is what the sanitizers catch.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Once per process; `gui` for the readers that draw or lay out text.
inline void EnsureApplication(bool gui = false)
{
    // Never destroyed: libFuzzer leaves through exit(), after which the
    // application's destructor would run over statics already gone.
    static QCoreApplication *app = nullptr;
    if (app || QCoreApplication::instance())
        return; // the test suite's own
    static int argc = 1;
    static char name[] = "gazeta-fuzz";
    static char *argv[] = {name, nullptr};
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
    } else {
        app = new QCoreApplication(argc, argv);
    }
    // The readers' own warnings would drown the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder of the process's own, emptied by the system at exit.
inline const QTemporaryDir &Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// The bytes written to a file named `name` in that folder; its path.
inline QString WriteInput(const uint8_t *data, size_t size, const QString &name)
{
    const QString path = Folder().filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace fuzz
