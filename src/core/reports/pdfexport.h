#pragma once
// Prepared pages to a PDF file, text kept as text with the fonts embedded.

#include "core/reports/preparedpages.h"

namespace kalvero {

// Throws ReportError when the file cannot be written.
void exportPdf(const PreparedReport& report, const QString& fileName, const QString& title = QString());

} // namespace kalvero
