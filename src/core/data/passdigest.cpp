/*
 * Computes the access-password digest and its stored hex form, and decides from a stored digest
 * whether a password is asked for and whether an entered one matches.
 */
#include "core/data/passdigest.h"

namespace kalvero {

quint32 PasswordDigest(const QString& text) {
    const int byteCount = int(text.size());
    quint32 digest = 0;
    for (int i = byteCount - 1; i >= 0; --i) {
        const char16_t unit = text.at(i / 2).unicode();
        const quint32 byte = (i % 2 == 0) ? (unit & 0xFF) : (unit >> 8);
        // For "a" the one byte 0x61 becomes 0x41, giving the digest 0x41 and the text "00000041",
        // the same as for "A".
        digest = digest * 33 + (byte & 0xDF); // wraps modulo 2^32
    }
    return digest;
}

QString PasswordDigestText(const QString& text) {
    return QStringLiteral("%1").arg(PasswordDigest(text), 8, 16, QLatin1Char('0')).toUpper();
}

bool accessPasswordSet(const QString& storedDigest) {
    return !storedDigest.trimmed().isEmpty() && storedDigest != PasswordDigestText(QString());
}

bool accessPasswordAccepted(const QString& storedDigest, const QString& entered) {
    return !accessPasswordSet(storedDigest) || PasswordDigestText(entered) == storedDigest;
}

} // namespace kalvero
