#pragma once

#include <QStringList>

// gazeta-cli picture <command> ...: the picture routines on files.
//   resample SRC W H DST    SRC (any picture) resampled to W x H, written as a 24-bit BMP
//   thumbnail SRC W H DST   the stored thumbnail (fitted, on a white W x H box), as a BMP
//   store SRC TARGET.jpg    the stored JPEG of SRC, with the settings' MaxWidth and JpegQuality
// Returns the process exit code: 0 on success, 1 on failure, 2 on a usage error.
int RunPictureCommand(const QStringList &args);
