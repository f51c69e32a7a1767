#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

// Defined by test_documents.cpp: the writer its crash test kills.
int RunDocumentWriter(const QString &dbDir, quint32 seed);

int main(int argc, char **argv)
{
    // QImage and the desktop services need a Gui application; offscreen keeps it headless.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("GAZETA_DOCUMENT_WRITER"))
        return RunDocumentWriter(qEnvironmentVariable("GAZETA_DOCUMENT_WRITER"),
                                 qEnvironmentVariableIntValue("GAZETA_DOCUMENT_WRITER_SEED"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
