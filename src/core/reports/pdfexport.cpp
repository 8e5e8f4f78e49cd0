#include "core/reports/pdfexport.h"

#include "core/reports/reporterror.h"
#include "core/reports/reportpainter.h"

#include <QDir>
#include <QPdfWriter>

namespace kalvero {

void exportPdf(const PreparedReport& report, const QString& fileName, const QString& title) {
    QPdfWriter writer(fileName);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Kalvero"));
    writer.setTitle(title);
    if (report.isEmpty()) {
        // An empty report still gives a valid document of one blank page.
        PreparedReport blank;
        blank.pages.append(PreparedPage());
        if (printPreparedReport(writer, blank))
            return;
    } else if (printPreparedReport(writer, report)) {
        return;
    }
    throw ReportError(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(fileName)));
}

} // namespace kalvero
