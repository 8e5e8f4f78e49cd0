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
    // A row per row of the bands' boxes: title (its two texts and the band's
    // last millimetre), header, 3 lines, footer, the 229 mm above the page
    // footer (two rows: a sheet row holds at most 409 pt), page footer (its
    // text and the band's last millimetre).
    QCOMPARE(sheet.count(QStringLiteral("<row ")), 3 + 1 + 3 + 1 + 2 + 2);
    // The page as the template has it, one page wide; the bottom margin gives
    // a millimetre to rounding.
    QVERIFY2(sheet.contains(QRegularExpression(
                 QStringLiteral("<pageMargins left=\"0.39370\\d*\" right=\"0.39370\\d*\" top=\"0.39370\\d*\" "
                                "bottom=\"0.35433\\d*\""))),
             qPrintable(sheet));
    QVERIFY(sheet.contains(
        QStringLiteral("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"portrait\"/>")));
    QVERIFY(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>")));
    // The workbook's default font is the one of the texts.
    QVERIFY2(
        styles.contains(QRegularExpression(QStringLiteral(
            "<fonts count=\"\\d+\"><font><sz val=\"9\"/><color theme=\"1\"/><name val=\"DejaVu Sans\"/>"))),
        qPrintable(styles));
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
    // Table rows of exact height: title (its two texts and the band's last
    // millimetre), header, 3 lines, footer; the page footer's two rows are
    // the page's footer, with the page number and count as fields.
    QCOMPARE(rtf.count("\\row"), 3 + 1 + 3 + 1 + 2);
    QCOMPARE(rtf.count("\\trrh-"), rtf.count("\\row"));
    const int footer = int(rtf.indexOf("{\\footer "));
    QVERIFY(footer > 0);
    QVERIFY(rtf.indexOf(rtfText("Страница ")) > footer);
    QVERIFY(rtf.contains(rtfText("Страница ") + "{\\field{\\*\\fldinst PAGE }{\\fldrslt 1}}" +
                         rtfText(" из ") + "{\\field{\\*\\fldinst NUMPAGES }{\\fldrslt 1}}"));
    QVERIFY(rtf.contains("\\paperw11906\\paperh16838"));
    // The section's page: the body ends above the footer, which sits a
    // millimetre into the bottom margin (10 mm): footer 6 mm, distance 9 mm.
    QVERIFY2(rtf.contains("\\pgwsxn11906\\pghsxn16838\\marglsxn567\\margrsxn567\\margtsxn567\\margbsxn850"
                          "\\headery567\\footery510"),
             rtf.constData());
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
