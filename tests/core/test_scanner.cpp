/*
 * Tests the scanner layer against the SANE "test" backend: listing sources, opening devices,
 * setting options and scanning. The fixture points SANE_CONFIG_DIR at the project's fixture
 * configuration before each test and puts the caller's value back afterwards, so only the
 * backend's virtual devices are seen. Some tests go through AcquireScan, which hands the opened
 * device to a callback before scanning when ShowTwainUI is set. Others open a ScannerDevice
 * directly, set options by their backend names and call scan(). In both paths the checks expect
 * every picture to come back as 24-bit RGB888, whatever mode or depth was scanned.
 */
#include "app/Settings.h"
#include "main/Scanner.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The project's SANE configuration enables only the "test" backend, whose
// two virtual devices scan without hardware.
class ScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keeps the caller's value so TearDown can restore it once the test has run.
        m_old = qgetenv("SANE_CONFIG_DIR");
        qputenv("SANE_CONFIG_DIR", GAZETA_FIXTURES_DIR "/sane");
    }
    void TearDown() override
    {
        // An empty saved value is taken as unset, so a variable that was set but empty ends up
        // removed rather than restored.
        if (m_old.isEmpty())
            qunsetenv("SANE_CONFIG_DIR");
        else
            qputenv("SANE_CONFIG_DIR", m_old);
    }

private:
    QByteArray m_old;
};

// A small colour scan: 20 x 10 mm at 254 dpi is 200 x 100 pixels.
void SmallColourScan(ScannerDevice &device)
{
    device.setOption(QStringLiteral("mode"), QStringLiteral("Color"));
    device.setOption(QStringLiteral("test-picture"), QStringLiteral("Color pattern"));
    // 254 dpi is 10 pixels per millimetre, so the 20 mm by 10 mm area from the top-left corner
    // gives 200 by 100 pixels.
    device.setOption(QStringLiteral("resolution"), 254);
    device.setOption(QStringLiteral("br-x"), 20.0);
    device.setOption(QStringLiteral("br-y"), 10.0);
}

} // namespace

TEST_F(ScannerTest, ListsTheDevicesOfTheConfiguredBackends)
{
    const QStringList names = ListScannerSources();
    // The backend's two devices are expected in this order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("test:0"), QStringLiteral("test:1")}));
    EXPECT_TRUE(HasScannerSource(names));
    EXPECT_FALSE(HasScannerSource({}));
    // A list holding only an empty name counts as having no source.
    EXPECT_FALSE(HasScannerSource({QString()}));
}

TEST_F(ScannerTest, ShowsTheDeviceOptionsThenScansOneColourPicture)
{
    Settings settings;
    // Picks the second device, so the callback check below proves the configured source was the
    // one opened.
    settings.TwainSource = QStringLiteral("test:1");
    settings.ShowTwainUI = true;
    QString shownDevice;
    // The callback gets the opened device before scanning; returning true lets the scan go ahead
    // with the options it set.
    const QImage picture = AcquireScan(settings, [&](ScannerDevice &device) {
        shownDevice = device.name();
        const ScannerOption resolution = device.option(QStringLiteral("resolution"));
        EXPECT_EQ(resolution.unit, QStringLiteral("dpi"));
        EXPECT_TRUE(resolution.hasRange);
        EXPECT_GT(resolution.maximum, resolution.minimum);
        const ScannerOption mode = device.option(QStringLiteral("mode"));
        EXPECT_EQ(mode.type, ScannerOption::Type::String);
        EXPECT_TRUE(mode.allowed.contains(QStringLiteral("Color")));
        SmallColourScan(device);
        // Reading the options back shows that the values set above reached the device.
        EXPECT_EQ(device.option(QStringLiteral("mode")).value.toString(), QStringLiteral("Color"));
        EXPECT_DOUBLE_EQ(device.option(QStringLiteral("br-x")).value.toDouble(), 20.0);
        return true;
    });
    EXPECT_EQ(shownDevice, QStringLiteral("test:1"));
    ASSERT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.size(), QSize(200, 100));
    // The colour pattern reaches the picture as colours.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    // More than 100 distinct colours tells the colour pattern apart from a flat fill.
    EXPECT_GT(colours.size(), 100);
    EXPECT_TRUE(colours.contains(qRgb(0, 0, 216)));
}

TEST_F(ScannerTest, UnknownSourceScansFromTheFirstDeviceAndGreyBecomesTwentyFourBit)
{
    // This name is not among the listed sources, so the first device, test:0, is opened instead.
    auto device = ScannerDevice::Open(QStringLiteral("epson2:libusb:009:009"));
    EXPECT_EQ(device->name(), QStringLiteral("test:0"));
    device->setOption(QStringLiteral("mode"), QStringLiteral("Gray"));
    device->setOption(QStringLiteral("test-picture"), QStringLiteral("Solid white"));
    // 127 dpi is 5 pixels per millimetre: 10 mm wide gives 50 pixels and 20 mm high gives 100.
    device->setOption(QStringLiteral("resolution"), 127);
    device->setOption(QStringLiteral("br-x"), 10.0);
    device->setOption(QStringLiteral("br-y"), 20.0);
    // 8-bit and 16-bit grey and 1-bit line art must all come out as white 24-bit pictures of the
    // same size.
    for (int depth : {8, 16, 1}) {
        device->setOption(QStringLiteral("depth"), depth);
        const QImage picture = device->scan();
        ASSERT_EQ(picture.format(), QImage::Format_RGB888) << depth;
        EXPECT_EQ(picture.size(), QSize(50, 100)) << depth;
        EXPECT_EQ(picture.pixel(25, 50), qRgb(255, 255, 255)) << depth;
    }
    // An option the device does not have raises ScannerError.
    EXPECT_THROW(device->setOption(QStringLiteral("no-such-option"), 1), ScannerError);
}

TEST_F(ScannerTest, ThreePassAndHandScannersGiveOnePicture)
{
    auto device = ScannerDevice::Open(QString());
    SmallColourScan(*device);
    device->setOption(QStringLiteral("three-pass"), true);
    const QImage threePass = device->scan();
    device->setOption(QStringLiteral("three-pass"), false);
    const QImage onePass = device->scan();
    EXPECT_EQ(threePass.size(), QSize(200, 100));
    // Three separate colour passes must merge into the same picture as a single pass.
    EXPECT_EQ(threePass, onePass);

    // A hand scanner does not say its height in advance.
    device->setOption(QStringLiteral("hand-scanner"), true);
    device->setOption(QStringLiteral("resolution"), 25);
    // Because the height is not known in advance, only a non-empty picture is checked.
    const QImage hand = device->scan();
    EXPECT_GT(hand.width(), 0);
    EXPECT_GT(hand.height(), 0);
}

TEST_F(ScannerTest, GivingUpInTheOptionsScansNothingAndHeadlessScansUseTheDefaults)
{
    Settings settings;
    settings.ShowTwainUI = true;
    // A callback that returns false stops the scan, and AcquireScan gives a null image.
    EXPECT_TRUE(AcquireScan(settings, [](ScannerDevice &) { return false; }).isNull());
    // Without the options window the device scans with its own settings
    // and nothing is shown.
    settings.ShowTwainUI = false;
    bool shown = false;
    // The assignment yields true, so the callback would let the scan go ahead; shown staying false
    // proves it was never called.
    const QImage picture = AcquireScan(settings, [&](ScannerDevice &) { return shown = true; });
    EXPECT_FALSE(shown);
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    // A fresh scan from the default device gives the size its own settings produce.
    EXPECT_EQ(picture.size(), ScannerDevice::Open(QString())->scan().size());
    EXPECT_FALSE(picture.isNull());
}
