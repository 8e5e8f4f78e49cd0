#pragma once
// Text files this program reads (upgrade scripts, language files, CSV
// catalogues, lists of changes) come from Windows machines as often as not.

#include <QByteArray>
#include <QString>

namespace kalvero {

// A byte-order mark (UTF-8, UTF-16) decides; without one the bytes are UTF-8
// when they are valid UTF-8, otherwise Windows-1251.
QString decodeText(const QByteArray& bytes);
// Windows-1251, independent of the code pages the Qt build knows.
QString fromWindows1251(const QByteArray& bytes);

} // namespace kalvero
