// The outputs read the prepared pages: PDF text, spreadsheet cells, rich text
// and painting.
#include "reporttestdata.h"

#include "core/reports/pdfexport.h"
#include "core/reports/reportengine.h"
#include "core/reports/reportpainter.h"
#include "core/reports/rtfexport.h"
#include "core/reports/xlsxexport.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

} // namespace

class TestReportExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfHoldsTheFigures();
    void xlsxHasNumberCells();
    void rtfIsBalancedAndEscaped();
    void paintingPlacesItemsInMillimetres();
    void unwritableFileIsReported();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ReportTableSource> m_smeta;
    std::unique_ptr<ReportTableSource> m_works;
    ReportEngine m_engine;
};

// An estimate: title, a framed table of works with sums, a total, page numbers.
void TestReportExport::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_smeta = estimateSource();
    m_works = worksSource(3);
    m_engine.addDataSource(m_smeta.get());
    m_engine.addDataSource(m_works.get());
    const QString cell = QStringLiteral(R"(frame="all" stretch="true")");
    ReportTemplate tpl = templateFromXml(reportXml(
        band(
            "ReportTitle", 12,
            textObject(R"(Смета № [DS_Smeta."NUMBERS"] от [DS_Smeta."DATES"])", 0, 190, 6,
                       R"(size="14" bold="true" align="center")") +
                R"(<text left="0" top="6" width="190" height="5">Заказчик: [DS_Smeta."CUSTOM_NAME"]</text>)") +
        band("MasterData", 6,
             band("Header", 6,
                  textObject("№", 0, 10, 6, cell + R"( fill="#dddddd")") +
                      textObject("Наименование", 10, 100, 6, cell + R"( fill="#dddddd")") +
                      textObject("Кол-во", 110, 30, 6, cell + R"( fill="#dddddd")") +
                      textObject("Сумма", 140, 50, 6, cell + R"( fill="#dddddd")")) +
                 textObject("[Line#]", 0, 10, 6, cell) +
                 textObject(R"([DS_S_Works."NAME"])", 10, 100, 6, cell) +
                 textObject(R"([DS_S_Works."NUM"])", 110, 30, 6, cell + R"( align="right")") +
                 textObject(R"([DS_S_Works."SUMMA"] р.)", 140, 50, 6, cell + R"( align="right")") +
                 band("Footer", 6,
                      textObject("Итого:", 110, 30, 6) + textObject(R"([SUM(<DS_S_Works."SUMMA"> * 15)])",
                                                                    140, 50, 6,
                                                                    R"(format="#,##0.00" align="right")")),
             R"(dataset="DS_S_Works")") +
        band("PageFooter", 6,
             textObject("Страница [Page#] из [TotalPages#]", 100, 90, 5, R"(align="right")"))));
    m_engine.prepare(tpl);
    QCOMPARE(m_engine.prepared().pageCount(), 1);
}

void TestReportExport::pdfHoldsTheFigures() {
    const QString file = m_dir.filePath(QStringLiteral("smeta.pdf"));
    exportPdf(m_engine.prepared(), file, QStringLiteral("Смета"));
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {"-layout", file, "-"}));
    QVERIFY2(!text.isEmpty(), "pdftotext gave nothing");
    for (const QString& expected :
         {QStringLiteral("Смета № 15 от 25.02.2017"), QStringLiteral("Заказчик: ООО «Ромашка»"),
          QStringLiteral("Работа 3"), QStringLiteral("Итого:"), QStringLiteral("1 800.00"),
          QStringLiteral("Страница 1 из 1")})
        QVERIFY2(text.contains(expected), qPrintable(expected + " missing in:\n" + text));
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {file}));
    QVERIFY2(info.contains(QRegularExpression(
                 QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
             qPrintable(info));
}

void TestReportExport::xlsxHasNumberCells() {
    const QString file = m_dir.filePath(QStringLiteral("smeta.xlsx"));
    exportXlsx(m_engine.prepared(), file);
    const QString sheet =
        QString::fromUtf8(run(QStringLiteral("unzip"), {"-p", file, "xl/worksheets/sheet1.xml"}));
    const QString strings =
        QString::fromUtf8(run(QStringLiteral("unzip"), {"-p", file, "xl/sharedStrings.xml"}));
    const QString styles = QString::fromUtf8(run(QStringLiteral("unzip"), {"-p", file, "xl/styles.xml"}));
    QVERIFY2(!sheet.isEmpty(), "no worksheet in the file");
    auto numberCell = [&](const QString& value) {
        return QRegularExpression(
            QStringLiteral("<c r=\"[A-Z]+\\d+\"( s=\"\\d+\")?><v>%1</v></c>").arg(value));
    };
    QVERIFY2(sheet.contains(numberCell("1800")), qPrintable(sheet)); // the formatted total
    QVERIFY(sheet.contains(numberCell("2")));                        // a plain quantity
    QVERIFY(!sheet.contains(numberCell("60")));                      // "[SUMMA] р." has text around it
    QVERIFY(strings.contains(QStringLiteral("Смета № 15 от 25.02.2017")));
    QVERIFY(strings.contains(QStringLiteral("Заказчик: ООО «Ромашка»")));
    QVERIFY(strings.contains(QStringLiteral("60 р.")));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"#,##0.00\"")));
    // The title spans the table's columns.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<mergeCell ref=\"A1:[D-Z]1\"/>"))));
    // One row per band row: title (2), header, 3 lines, footer, page footer.
    QCOMPARE(sheet.count(QStringLiteral("<row ")), 8);
}

void TestReportExport::rtfIsBalancedAndEscaped() {
    const QString file = m_dir.filePath(QStringLiteral("smeta.rtf"));
    exportRtf(m_engine.prepared(), file, QStringLiteral("Смета"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    int depth = 0;
    for (int i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        QVERIFY2(uchar(c) < 0x80, "raw non-ASCII byte");
        if (c == '\\') {
            ++i; // an escaped brace is text
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            QVERIFY(--depth >= 0);
        }
    }
    QCOMPARE(depth, 0);
    auto rtfText = [](const QString& s) {
        QByteArray out;
        for (QChar c : s)
            out += c.unicode() < 0x80 ? QByteArray(1, char(c.unicode()))
                                      : "\\u" + QByteArray::number(c.unicode()) + '?';
        return out;
    };
    QVERIFY(rtf.contains(rtfText(QStringLiteral("Смета № 15 от 25.02.2017"))));
    QVERIFY(rtf.contains(rtfText(QStringLiteral("Наименование"))));
    QVERIFY(rtf.contains("1 800.00"));
    QCOMPARE(rtf.count("\\row"), 8);
    QVERIFY(rtf.contains("\\paperw11906\\paperh16838"));
}

void TestReportExport::paintingPlacesItemsInMillimetres() {
    PreparedPage page;
    PreparedItem box;
    box.kind = PreparedItemKind::Rect;
    box.rect = QRectF(20, 30, 10, 10);
    box.fillColor = Qt::red;
    box.frameSides = 0;
    page.items.append(box);
    QImage image(210 * 2, 297 * 2, QImage::Format_RGB32); // 2 px per mm
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPreparedPage(painter, page, 2.0);
    painter.end();
    QCOMPARE(image.pixelColor(50, 70), QColor(Qt::red));
    QCOMPARE(image.pixelColor(38, 58), QColor(Qt::white));
    QCOMPARE(image.pixelColor(62, 82), QColor(Qt::white));
}

void TestReportExport::unwritableFileIsReported() {
    const QString file = m_dir.filePath(QStringLiteral("нет/такой/папки/отчет"));
    const QString expected =
        QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(file));
    QCOMPARE(reportErrorOf([&] { exportPdf(m_engine.prepared(), file + ".pdf"); }), expected + ".pdf");
    QCOMPARE(reportErrorOf([&] { exportXlsx(m_engine.prepared(), file + ".xlsx"); }), expected + ".xlsx");
    QCOMPARE(reportErrorOf([&] { exportRtf(m_engine.prepared(), file + ".rtf"); }), expected + ".rtf");
}

QTEST_MAIN(TestReportExport)
#include "tst_reportexport.moc"
