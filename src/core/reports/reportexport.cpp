/*
 * Maps each export format to its file extension and to the writer for that format. Only the
 * spreadsheet writer gets the title turned into a sheet name.
 */
#include "core/reports/reportexport.h"

#include "core/reports/pdfexport.h"
#include "core/reports/rtfexport.h"
#include "core/reports/xlsxexport.h"

#include <QRegularExpression>

namespace kalvero {

QString exportExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Rtf:
        return QStringLiteral("rtf");
    }
    // Reached only for a value outside the enumeration, and gives an empty extension.
    return QString();
}

void exportReport(const PreparedReport& report, ExportFormat format, const QString& fileName,
                  const QString& title) {
    switch (format) {
    case ExportFormat::Pdf:
        exportPdf(report, fileName, title);
        break;
    case ExportFormat::Xlsx:
        exportXlsx(report, fileName, sheetNameOf(title));
        break;
    case ExportFormat::Rtf:
        exportRtf(report, fileName, title);
        break;
    }
}

QString sheetNameOf(QString title) {
    // Brackets, colon, asterisk, question mark and both slashes each become a space, and then the
    // ends are trimmed, so " A/B " gives "A B".
    static const QRegularExpression refused(QStringLiteral("[\\[\\]:*?/\\\\]"));
    return title.replace(refused, QStringLiteral(" ")).trimmed();
}

} // namespace kalvero
