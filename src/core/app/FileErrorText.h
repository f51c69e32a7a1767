#pragma once

#include <QFileDevice>
#include <QString>

// The reason a file operation failed, in French: Qt's own error strings are
// English and must not reach the user.
QString FileErrorText(QFileDevice::FileError error);
