// Prepares an estimate of 10 000 lines and exports it to PDF; prints pages
// per second for both steps and the peak memory of the process (the
// spreadsheet and rich-text exports are timed after that, for comparison).
// Usage: bench_reports [output.pdf]

#include "core/reports/pdfexport.h"
#include "core/reports/reportengine.h"
#include "core/reports/rtfexport.h"
#include "core/reports/xlsxexport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

using namespace kalvero;

namespace {

// Number of work rows fed to DS_S_Works, and the line count printed in the summary.
constexpr int kLines = 10000;

// The template is held inline as XML. It has an A4 page, and a title band reading the single
// DS_Smeta row. A MasterData band runs over DS_S_Works, with a header marked reprint, stretching
// cells and a footer holding the total of SUMMA. A page footer shows that page's sum and the page
// number out of the total. Bracketed expressions name data-source fields, and &lt; and &gt; escape
// the angle brackets inside SUM.
const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Смета">
  <page paper="A4" left="15" top="10" right="10" bottom="10"/>
  <band type="ReportTitle" height="16">
    <text left="0" top="0" width="185" height="8" size="14" bold="true" align="center">Смета № [DS_Smeta."NUMBERS"] от [DS_Smeta."DATES"]</text>
    <text left="0" top="9" width="185" height="5">Заказчик: [DS_Smeta."CUSTOM_NAME"]</text>
  </band>
  <band type="MasterData" dataset="DS_S_Works" height="5">
    <band type="Header" height="6" reprint="true">
      <text left="0" top="0" width="10" height="6" frame="all" fill="#e0e0e0" bold="true" align="center" valign="center">№</text>
      <text left="10" top="0" width="95" height="6" frame="all" fill="#e0e0e0" bold="true" align="center" valign="center">Наименование работ</text>
      <text left="105" top="0" width="15" height="6" frame="all" fill="#e0e0e0" bold="true" align="center" valign="center">Ед.</text>
      <text left="120" top="0" width="20" height="6" frame="all" fill="#e0e0e0" bold="true" align="center" valign="center">Кол-во</text>
      <text left="140" top="0" width="20" height="6" frame="all" fill="#e0e0e0" bold="true" align="center" valign="center">Цена</text>
      <text left="160" top="0" width="25" height="6" frame="all" fill="#e0e0e0" bold="true" align="center" valign="center">Сумма</text>
    </band>
    <text left="0" top="0" width="10" height="5" frame="all" stretch="true" align="center">[Line#]</text>
    <text left="10" top="0" width="95" height="5" frame="all" stretch="true">[DS_S_Works."NAME"]</text>
    <text left="105" top="0" width="15" height="5" frame="all" stretch="true" align="center">[DS_S_Works."ED"]</text>
    <text left="120" top="0" width="20" height="5" frame="all" stretch="true" align="right" format="0.##">[DS_S_Works."NUM"]</text>
    <text left="140" top="0" width="20" height="5" frame="all" stretch="true" align="right" format="#,##0.00">[DS_S_Works."PRICE"]</text>
    <text left="160" top="0" width="25" height="5" frame="all" stretch="true" align="right" format="#,##0.00">[DS_S_Works."SUMMA"]</text>
    <band type="Footer" height="6">
      <text left="120" top="0" width="40" height="6" bold="true" align="right">Итого:</text>
      <text left="160" top="0" width="25" height="6" bold="true" align="right" frame="all" format="#,##0.00">[SUM(&lt;DS_S_Works."SUMMA"&gt;)]</text>
    </band>
  </band>
  <band type="PageFooter" height="6">
    <text left="0" top="1" width="120" height="5" size="8">На странице: [SUM(&lt;DS_S_Works."SUMMA"&gt;, MasterData1)]</text>
    <text left="120" top="1" width="65" height="5" size="8" align="right">Страница [Page#] из [TotalPages#]</text>
  </band>
</report>
)";

// Returns ru_maxrss unchanged; the summary divides it by 1024.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);

    // One header row; the values are given in the same order as the three column names.
    ReportTableSource smeta(QStringLiteral("DS_Smeta"), {"NUMBERS", "DATES", "CUSTOM_NAME"});
    smeta.addRow({QStringLiteral("125"), QDate(2017, 2, 25), QStringLiteral("ООО «Ромашка»")});
    ReportTableSource works(QStringLiteral("DS_S_Works"), {"NAME", "ED", "NUM", "PRICE", "SUMMA"});
    // Quantity is 1 + i mod 7 and price 100 + (i mod 13)·12.5. For example, i = 20 gives quantity
    // 7, price 187.5 and, since 20 is a multiple of ten, the long name.
    for (int i = 1; i <= kLines; ++i) {
        const double num = 1 + i % 7, price = 100 + (i % 13) * 12.5;
        // Every tenth name is long enough to wrap and stretch its row.
        const QString name =
            i % 10 == 0 ? QStringLiteral("Монтаж кабельной линии в гофрированной трубе с креплением "
                                         "к основанию и проверкой сопротивления изоляции, участок %1")
                              .arg(i)
                        : QStringLiteral("Работа %1").arg(i);
        // Values follow the column order NAME, ED, NUM, PRICE, SUMMA. SUMMA is computed here as
        // quantity × price (7 × 187.5 = 1312.5 for i = 20), because the template only reads it.
        works.addRow({name, QStringLiteral("м"), num, price, num * price});
    }

    ReportEngine engine;
    // addDataSource receives addresses; both sources are locals of main and live until it returns.
    engine.addDataSource(&smeta);
    engine.addDataSource(&works);
    ReportTemplate tpl = ReportTemplate::fromXml(kTemplate, QStringLiteral("Smeta.fr3"), QDir::currentPath());

    QElapsedTimer timer;
    timer.start();
    // Only preparation is inside this interval; building the 10 000 rows happened before the timer
    // started.
    engine.prepare(tpl);
    const double prepareSec = timer.nsecsElapsed() / 1e9;
    const int pages = engine.prepared().pageCount();

    QTemporaryDir dir;
    const QString pdf =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.pdf"));
    timer.restart();
    // The PDF is written from engine.prepared(), the same pages whose count was taken above.
    exportPdf(engine.prepared(), pdf);
    const double exportSec = timer.nsecsElapsed() / 1e9;

    // Read before the XLSX and RTF exports: ru_maxrss only grows, so a later reading would include
    // their memory as well.
    const long peakAfterPdf = peakRssKb();

    timer.restart();
    // These two files always go into the temporary directory, whatever the argument, and are timed
    // only in seconds, for comparison.
    exportXlsx(engine.prepared(), dir.filePath(QStringLiteral("bench.xlsx")));
    const double xlsxSec = timer.nsecsElapsed() / 1e9;
    timer.restart();
    exportRtf(engine.prepared(), dir.filePath(QStringLiteral("bench.rtf")));
    const double rtfSec = timer.nsecsElapsed() / 1e9;

    out << "lines:            " << kLines << "\n"
        << "pages:            " << pages << "\n"
        << "prepare:          " << QString::number(prepareSec, 'f', 3) << " s, "
        << QString::number(pages / prepareSec, 'f', 1) << " pages/s\n"
        << "PDF export:       " << QString::number(exportSec, 'f', 3) << " s, "
        << QString::number(pages / exportSec, 'f', 1) << " pages/s\n"
        << "PDF size:         " << QFileInfo(pdf).size() / 1024 << " KiB\n"
        << "peak memory:      " << peakAfterPdf / 1024 << " MiB (prepare + PDF)\n"
        << "XLSX export:      " << QString::number(xlsxSec, 'f', 3) << " s\n"
        << "RTF export:       " << QString::number(rtfSec, 'f', 3) << " s\n";
    return 0;
}
