#pragma once

#include <QFileDevice>
#include <QString>

#include <system_error>

// The reason a file operation failed, in French: Qt's own error strings are
// English and must not reach the user.
QString FileErrorText(QFileDevice::FileError error);

// The same for an error of the system's file routines (std::filesystem).
QString SystemErrorText(const std::error_code &error);

// The reason a file operation failed, from the device itself: "disque plein"
// when the system said so (the code alone cannot tell), else as above.
QString FileErrorText(const QFileDevice &file);
