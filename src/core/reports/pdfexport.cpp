#include "core/reports/pdfexport.h"

#include "core/reports/reporterror.h"
#include "core/reports/reportpainter.h"

#include <QDir>
#include <QPdfWriter>
#include <QSaveFile>

namespace kalvero {

void exportPdf(const PreparedReport& report, const QString& fileName, const QString& title) {
    // Written under another name and renamed when complete: a failure never
    // leaves half a document under the name asked for.
    QSaveFile file(fileName);
    bool painted = false;
    if (file.open(QIODevice::WriteOnly)) {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Kalvero"));
        writer.setTitle(title);
        // An empty report still gives a valid document of one blank page.
        PreparedReport blank;
        blank.pages.append(PreparedPage());
        painted = printPreparedReport(writer, report.isEmpty() ? blank : report);
    }
    if (!painted || !file.commit())
        throw ReportError(
            QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(fileName)));
}

} // namespace kalvero
