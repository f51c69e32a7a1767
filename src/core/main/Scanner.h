#pragma once

#include <QStringList>

// The scanners SANE knows of, by device name ("test:0", "epson2:libusb:001:004").
// Empty when there is none or when SANE cannot start.
QStringList ListScannerSources();
