#pragma once

#include <QString>

// Dossier passwords are kept as salted, slow hashes (PBKDF2-HMAC-SHA256):
// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>".
QString HashPassword(const QString &password);
// Exact, case-sensitive check of a typed password against the stored text.
// A stored text that is not a hash (a database from an older installation)
// is compared as typed; an empty stored text means no password.
// A hash claiming more than MaxPasswordIterations rounds is refused without
// being computed, and so is a hash of another length than the one written
// here: a crafted row must not keep the program busy for hours.
bool VerifyPassword(const QString &typed, const QString &stored);
constexpr int MaxPasswordIterations = 10000000;
bool IsPasswordHash(const QString &stored);
// PBKDF2 with HMAC-SHA256 (RFC 8018); exposed for its test vectors.
QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);
