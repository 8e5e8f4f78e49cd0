#pragma once
// Prepared pages to a spreadsheet: the whole layout on one sheet, a row for
// each band row, a cell for each text from left to right (spanning the
// columns under it), numbers as number cells with their display format,
// pictures in place, page breaks kept.

#include "core/reports/preparedpages.h"

namespace kalvero {

// Throws ReportError when the file cannot be written.
void exportXlsx(const PreparedReport& report, const QString& fileName, const QString& sheetName = QString());

} // namespace kalvero
