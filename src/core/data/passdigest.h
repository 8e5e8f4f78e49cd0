#pragma once
// Digest of the access password kept in CFG.PASS.
//
// Databases in use hold digests made this way, so the rule stays exactly as
// it is: only the first N bytes of the UTF-16LE text of N characters count
// (about half of the text), taken from the last back to the first, each with
// bit 5 cleared so that Latin letters compare without regard to case.

#include <QString>

namespace kalvero {

quint32 PasswordDigest(const QString& text);

// The stored form: eight upper-case hexadecimal digits.
QString PasswordDigestText(const QString& text);

} // namespace kalvero
