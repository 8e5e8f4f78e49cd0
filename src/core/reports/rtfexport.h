#pragma once
// Prepared pages to rich text: a table row for each band row, a cell for
// each text from left to right, pictures as PNG, a page break between pages.
// Everything beyond ASCII is written as \uN escapes, so any reader shows the
// Cyrillic texts.

#include "core/reports/preparedpages.h"

#include <QByteArray>

namespace kalvero {

QByteArray preparedReportToRtf(const PreparedReport& report, const QString& title = QString());

// Throws ReportError when the file cannot be written.
void exportRtf(const PreparedReport& report, const QString& fileName, const QString& title = QString());

} // namespace kalvero
