#include "main/Scanner.h"

#include <gtest/gtest.h>

TEST(Scanner, ListsTheDevicesOfTheConfiguredBackends)
{
    // The project's SANE configuration enables only the "test" backend.
    qputenv("SANE_CONFIG_DIR", GAZETA_FIXTURES_DIR "/sane");
    const QStringList names = ListScannerSources();
    EXPECT_EQ(names, (QStringList{QStringLiteral("test:0"), QStringLiteral("test:1")}));
    qunsetenv("SANE_CONFIG_DIR");
}
