#pragma once
// Prepared pages to a spreadsheet that prints as the preview: the whole
// layout on one sheet, sheet rows as high as the band rows (and the space
// above the page footer), a cell for each text spanning the columns under
// it, numbers as number cells with their display format, pictures in
// place. The sheet prints on the template's paper with its margins, one
// page wide, with a page break where the preview has one. Column widths
// are given for the font most texts use, which is the workbook's default.

#include "core/reports/preparedpages.h"

namespace kalvero {

// Throws ReportError when the file cannot be written.
void exportXlsx(const PreparedReport& report, const QString& fileName, const QString& sheetName = QString());

} // namespace kalvero
