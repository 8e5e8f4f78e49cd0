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

// True when the stored digest asks for a password. A blank one would refuse
// every password and lock everyone out for good: it counts as none, like the
// digest of the empty text.
bool accessPasswordSet(const QString& storedDigest);
// True when `entered` opens a database whose settings row holds `storedDigest`.
bool accessPasswordAccepted(const QString& storedDigest, const QString& entered);

} // namespace kalvero
