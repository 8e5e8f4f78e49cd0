// Prints "Печать сметы" for an estimate of 10 000 lines (5 000 materials and
// 5 000 works) kept in a real database: the report module walks the shared
// datasets, lays out Smeta.fr3 and the pages go to PDF. Prints pages per
// second for both steps and the peak memory of the process.
// Usage: bench_print [output.pdf]

#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"
#include "core/reports/fprint.h"
#include "core/reports/pdfexport.h"
#include "tempdatabase.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

using namespace kalvero;

namespace {

// Both S_MATERIALS and S_WORKS get this many rows, so the estimate has twice this many lines, and
// the summary prints all three counts from it.
constexpr int kLinesPerKind = 5000;

// getrusage gives ru_maxrss, the peak resident size of the process so far; read in kilobytes, as
// Linux reports it, dividing by 1024 gives whole mebibytes, rounded down.
long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Builds the data inside Firebird. First come the company header in CFG row 1 and estimate 1 with
// its customer and object. Then two EXECUTE BLOCK loops insert the lines without a client round
// trip per row. Prices and quantities cycle with MOD so the sums vary: material I = 5 costs 100 +
// 5·12.5 = 162.5, with quantity 1 + 5 mod 7 = 6.
void fill(FbConnection& c) {
    c.execute("UPDATE CFG SET NAME='ООО «СтройМастер»', INN='7701234567', KPP='770101001', "
              "ADDRESS='г. Москва, ул. Строителей, д. 5', CHEEF='Иванов И.И.' WHERE CFG_ID=1");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, ADDRESS, NEED, CURR, RATE, "
              "CUSTOM_NAME, OBJECT_NAME) VALUES (1, 1, 125, 10, '2017-02-25', 'ул. Ленина, д. 1', "
              "'Капитальный ремонт', 'RUR', 1, 'ООО «Ромашка»', 'Торговый центр')");
    // Every tenth name is long enough to wrap and stretch its row.
    c.execute(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN WHILE (I < %1) DO BEGIN "
                       "INSERT INTO S_MATERIALS (ID, ID_TYPE, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES "
                       "(:I + 1, 1, 1, "
                       "IIF(MOD(:I, 10) = 0, 'Кабель ВВГнг-LS в негорючей оболочке по проекту, партия ' "
                       "|| :I, 'Материал ' || :I), 'м', 100 + MOD(:I, 13) * 12.5, 1 + MOD(:I, 7), 1); I = I "
                       "+ 1; END END")
            .arg(kLinesPerKind));
    c.execute(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF, ID_TYPE, SHIFR) VALUES (:I + 1, "
            "1, "
            "IIF(MOD(:I, 10) = 0, 'Монтаж кабельной линии в гофрированной трубе с креплением к основанию, "
            "участок ' || :I, 'Работа ' || :I), 'м', 50 + MOD(:I, 11) * 7.5, 1 + MOD(:I, 5), 1, 1, 'Р-' || "
            ":I); "
            "I = I + 1; END END")
            .arg(kLinesPerKind));
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the run work without a display. It must be set before
    // QGuiApplication is constructed, and a value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);

    TempDatabase db;
    fill(db.connection());
    // The datasets are opened only after fill, so they load the inserted estimate and its lines.
    SharedDatasets data(db.connection());
    data.statusItems = [] { return SharedDatasets::defaultStatusItems(); };
    data.openAll();
    EstimateOps ops(db.connection());
    // The current row of Q_Smeta after opening is the only estimate inserted, 1.
    const int estimate = data.Q_Smeta->value("ID_SMETA").toInt();
    // The coefficient product and the totals are computed before the timer starts, so the printout
    // has them filled in while their cost stays outside both timed steps.
    ops.updateCoefficientProduct(estimate);
    ops.calculate(estimate);

    // KALVERO_TEMPLATES_DIR is a string literal joined at compile time with "/".
    TFPrint print(data, QStringLiteral(KALVERO_TEMPLATES_DIR "/"));
    QElapsedTimer timer;
    timer.start();
    print.Np_SmetaClick();
    const double prepareSec = timer.nsecsElapsed() / 1e9;
    const PreparedReport& report = print.Rep1.prepared();
    const int pages = report.pageCount();
    // A prepared report with no pages is taken as a missing Smeta.fr3, and the run stops with 1
    // before exporting anything.
    if (pages == 0) {
        out << "Smeta.fr3 was not found in " << KALVERO_TEMPLATES_DIR << "\n";
        return 1;
    }

    QTemporaryDir dir;
    // A command-line argument names a PDF that is kept; otherwise the file goes into a temporary
    // directory, which QTemporaryDir deletes when main returns, after the size below has been
    // read.
    const QString pdf =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("smeta.pdf"));
    timer.restart();
    exportPdf(report, pdf, print.reportTitle());
    const double exportSec = timer.nsecsElapsed() / 1e9;

    // Pages per second divide the page count by the elapsed seconds, e.g. 400 pages in 2.000 s
    // prints 200.0. The file size is divided by 1024 and rounded down to KiB.
    out << "lines:            " << 2 * kLinesPerKind << " (" << kLinesPerKind << " materials, "
        << kLinesPerKind << " works)\n"
        << "pages:            " << pages << "\n"
        << "prepare:          " << QString::number(prepareSec, 'f', 3) << " s, "
        << QString::number(pages / prepareSec, 'f', 1) << " pages/s\n"
        << "PDF export:       " << QString::number(exportSec, 'f', 3) << " s, "
        << QString::number(pages / exportSec, 'f', 1) << " pages/s\n"
        << "PDF size:         " << QFileInfo(pdf).size() / 1024 << " KiB\n"
        << "peak memory:      " << peakRssMb() << " MiB (database, datasets, prepare, PDF)\n";
    return 0;
}
