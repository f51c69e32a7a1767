/*
 * Keeps dossier passwords as PBKDF2-HMAC-SHA256 hashes with a random 16-byte salt and 120000
 * rounds, written as four fields joined by '$', and checks a typed password against such a hash or
 * against a plain stored text. HashPassword draws the salt and calls Pbkdf2Sha256. VerifyPassword
 * splits the stored fields and refuses a round count or hash length out of range before any
 * computing, then compares through sameBytes.
 */
#include "main/Passwords.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace {
const QString kPrefix = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 120000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// Constant-time comparison, so the check does not tell how much matched.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Only the length can end the check early; the bytes are all visited whatever they hold.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // Each block yields 32 bytes, and the loop runs until enough are gathered: a length of 40
    // takes two blocks (64 bytes), cut to 40 on return.
    for (quint32 block = 1; out.size() < length; ++block) {
        // The block number in four big-endian bytes, as PBKDF2 appends it to the salt: block 1
        // gives 00 00 00 01.
        QByteArray index(4, 0);
        index[0] = char((block >> 24) & 0xff);
        index[1] = char((block >> 16) & 0xff);
        index[2] = char((block >> 8) & 0xff);
        index[3] = char(block & 0xff);
        // reset() clears the data fed so far but keeps the password as key, so one object serves
        // every round.
        mac.reset();
        mac.addData(salt);
        mac.addData(index);
        QByteArray u = mac.result();
        QByteArray t = u;
        // The first round is already in t; each further round hashes the previous output and XORs
        // it into t.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        out += t;
    }
    return out.left(length);
}

QString HashPassword(const QString &password)
{
    QByteArray salt(kSaltBytes, 0);
    for (qsizetype i = 0; i < salt.size(); ++i)
        salt[i] = char(QRandomGenerator::system()->bounded(256));
    const QByteArray hash = Pbkdf2Sha256(password.toUtf8(), salt, kIterations, kHashBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPrefix)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool IsPasswordHash(const QString &stored)
{
    // Exactly three '$' means split gives four parts, so VerifyPassword can read parts[1] to
    // parts[3].
    return stored.startsWith(kPrefix + QLatin1Char('$')) && stored.count(QLatin1Char('$')) == 3;
}

bool VerifyPassword(const QString &typed, const QString &stored)
{
    if (!IsPasswordHash(stored))
        return sameBytes(typed.toUtf8(), stored.toUtf8());
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxPasswordIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // Every hash we write has kHashBytes: a longer one would multiply the
    // rounds by its number of blocks (a crafted row of a few hundred
    // characters would then be checked for minutes).
    if (expected.size() != kHashBytes)
        return false;
    return sameBytes(Pbkdf2Sha256(typed.toUtf8(), salt, iterations, int(expected.size())), expected);
}
