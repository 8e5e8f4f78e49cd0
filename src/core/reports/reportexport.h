#pragma once
// Prepared pages written to a file in one of the export formats: the same
// call for the preview's export commands and for printing to a file without
// a window, so both write the same document.

#include "core/reports/preparedpages.h"

#include <QString>
#include <optional>

namespace kalvero {

enum class ExportFormat { Pdf, Xlsx, Rtf };

// "pdf", "xlsx", "rtf".
QString exportExtension(ExportFormat format);

// Writes `report` to `fileName` in `format`; `title` names the document (the
// sheet's name in a spreadsheet). The file appears only when complete.
// Throws ReportError.
void exportReport(const PreparedReport& report, ExportFormat format, const QString& fileName,
                  const QString& title);

// A sheet's name from a document's title: spreadsheets refuse some
// characters in it ("Расходы/Оплаты").
QString sheetNameOf(QString title);

} // namespace kalvero
