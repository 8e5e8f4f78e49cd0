// The outputs read the prepared pages: PDF text, spreadsheet cells, rich text
// and painting.
#include "reporttestdata.h"

#include "core/reports/pdfexport.h"
#include "core/reports/preparedfile.h"
#include "core/reports/reportengine.h"
#include "core/reports/reportfonts.h"
#include "core/reports/reportpainter.h"
#include "core/reports/rtfexport.h"
#include "core/reports/xlsxexport.h"
#include "testfiles.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

// Fixture shared by most tests: initTestCase prepares one estimate in m_engine, each output test
// exports m_engine.prepared() into m_dir and reads the written file back, and the painting and
// file tests build their own pages.
class TestReportExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfHoldsTheFigures();
    void xlsxHasNumberCells();
    void xlsxPutsLikeValuesInOneColumn();
    void rtfIsBalancedAndEscaped();
    void paintingPlacesItemsInMillimetres();
    void textIsWholeAtEveryZoom_data();
    void textIsWholeAtEveryZoom();
    void unwritableFileIsReported();
    void failedExportLeavesNothingBehind();
    void preparedPagesSurviveAFile();
    void brokenPreparedFileIsRefused_data();
    void brokenPreparedFileIsRefused();

private:
    // Holds every file the tests write; it is created once for the whole run, so each test picks
    // its own file name.
    QTemporaryDir m_dir;
    // The engine receives raw pointers to these sources; being declared before m_engine, they are
    // destroyed after it.
    std::unique_ptr<ReportTableSource> m_smeta;
    std::unique_ptr<ReportTableSource> m_works;
    // Prepared once in initTestCase; the tests only read its prepared pages, so their order does
    // not matter.
    ReportEngine m_engine;
};

// An estimate: title, a framed table of works with sums, a total, page numbers.
void TestReportExport::initTestCase() {
    // Without the directory every later export would fail for a reason unrelated to the code under
    // test, so the run stops here.
    QVERIFY(m_dir.isValid());
    m_smeta = estimateSource();
    // Three work rows, so the master band repeats three times between its header and its footer.
    m_works = worksSource(3);
    m_engine.addDataSource(m_smeta.get());
    m_engine.addDataSource(m_works.get());
    // Attributes shared by every table cell; the header cells add a grey fill to the same string.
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
    // Preparation lays the bands out onto pages. The checks of "Страница 1 из 1" and of the page
    // fields' cached value 1 in the RTF test rely on the whole estimate fitting on a single page.
    m_engine.prepare(tpl);
    QCOMPARE(m_engine.prepared().pageCount(), 1);
}

void TestReportExport::pdfHoldsTheFigures() {
    const QString file = m_dir.filePath(QStringLiteral("smeta.pdf"));
    // The third argument is the document title; only the page content is checked below.
    exportPdf(m_engine.prepared(), file, QStringLiteral("Смета"));
    // The PDF is turned back into text by an external tool; -layout keeps each drawn row on one
    // line, so a figure such as "1 800.00" stays whole. Empty output means the tool or the file
    // failed.
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {"-layout", file, "-"}));
    QVERIFY2(!text.isEmpty(), "pdftotext gave nothing");
    for (const QString& expected :
         {QStringLiteral("Смета № 15 от 25.02.2017"), QStringLiteral("Заказчик: ООО «Ромашка»"),
          QStringLiteral("Работа 3"), QStringLiteral("Итого:"), QStringLiteral("1 800.00"),
          QStringLiteral("Страница 1 из 1")})
        QVERIFY2(text.contains(expected), qPrintable(expected + " missing in:\n" + text));
    // A4 is 210 x 297 mm, which is 595.28 x 841.89 points, so the pattern accepts 841 or 842 with
    // any fraction.
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {file}));
    QVERIFY2(info.contains(QRegularExpression(
                 QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
             qPrintable(info));
}

void TestReportExport::xlsxHasNumberCells() {
    const QString file = m_dir.filePath(QStringLiteral("smeta.xlsx"));
    exportXlsx(m_engine.prepared(), file);
    // Each call prints one part of the spreadsheet package: the sheet, the shared strings table
    // and the styles.
    const QString sheet =
        QString::fromUtf8(runTool(QStringLiteral("unzip"), {"-p", file, "xl/worksheets/sheet1.xml"}));
    const QString strings =
        QString::fromUtf8(runTool(QStringLiteral("unzip"), {"-p", file, "xl/sharedStrings.xml"}));
    const QString styles = QString::fromUtf8(runTool(QStringLiteral("unzip"), {"-p", file, "xl/styles.xml"}));
    QVERIFY2(!sheet.isEmpty(), "no worksheet in the file");
    // A cell with no t attribute holds a number; a shared string would carry t="s" and an index
    // instead. The optional s attribute is the cell's style.
    auto numberCell = [&](const QString& value) {
        return QRegularExpression(
            QStringLiteral("<c r=\"[A-Z]+\\d+\"( s=\"\\d+\")?><v>%1</v></c>").arg(value));
    };
    QVERIFY2(sheet.contains(numberCell("1800")), qPrintable(sheet)); // the formatted total
    QVERIFY(sheet.contains(numberCell("2")));                        // a plain quantity
    QVERIFY(!sheet.contains(numberCell("60")));                      // "[SUMMA] р." has text around it
    // Texts with words around them go to the shared strings table rather than to number cells.
    QVERIFY(strings.contains(QStringLiteral("Смета № 15 от 25.02.2017")));
    QVERIFY(strings.contains(QStringLiteral("Заказчик: ООО «Ромашка»")));
    QVERIFY(strings.contains(QStringLiteral("60 р.")));
    // The template's format string reaches the styles as a number format, so the total stays a
    // number that displays as 1 800.00.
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
    // paperSize 9 is A4 in the spreadsheet format. fitToHeight 0 leaves the number of pages down
    // the sheet free, while fitToPage scales the sheet to one page wide. In the margin check just
    // before, 0.3937 in is 10 mm and 0.35433 in is 9 mm.
    QVERIFY(sheet.contains(
        QStringLiteral("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"portrait\"/>")));
    QVERIFY(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>")));
    // The workbook's default font is the one of the texts.
    QVERIFY2(
        styles.contains(QRegularExpression(QStringLiteral(
            "<fonts count=\"\\d+\"><font><sz val=\"9\"/><color theme=\"1\"/><name val=\"DejaVu Sans\"/>"))),
        qPrintable(styles));
}

// Two tables whose sums are drawn 2 mm apart put them in one column, while
// a column the texts need stays as wide as they need it.
void TestReportExport::xlsxPutsLikeValuesInOneColumn() {
    // Uses its own source and engine, so the shared estimate in m_engine stays as initTestCase
    // left it.
    auto works = worksSource(3);
    ReportEngine engine;
    engine.addDataSource(works.get());
    const QString cell = QStringLiteral(R"(frame="all")");
    // Box edges per band: 0, 150, 180 in the first; 0, 152, 180 in the second, whose sums are 1000
    // times larger; the third adds 159.5, 161 and 170.5 (159.5 + 11).
    ReportTemplate tpl = templateFromXml(reportXml(
        band("MasterData", 6,
             textObject(R"([DS_S_Works."NAME"])", 0, 150, 6, cell) +
                 textObject(R"([DS_S_Works."SUMMA"])", 150, 30, 6, cell + R"( align="right")"),
             R"(dataset="DS_S_Works")") +
        band("MasterData", 6,
             textObject(R"([DS_S_Works."NAME"])", 0, 152, 6, cell) +
                 textObject(R"([DS_S_Works."SUMMA" * 1000])", 152, 28, 6, cell + R"( align="right")"),
             R"(dataset="DS_S_Works")") +
        // "Коэф." needs its 11 mm: the edges at 159.5 and 161 stay apart.
        band("MasterData", 6,
             textObject("Коэф.", 150, 11, 6, cell) + textObject("1.5", 161, 19, 6, cell) +
                 textObject("x", 0, 150, 6) + textObject("Коэф.", 159.5, 11, 6, R"(size="9")"),
             R"(dataset="DS_S_Works")")));
    engine.prepare(tpl);
    const QString file = m_dir.filePath(QStringLiteral("columns.xlsx"));
    exportXlsx(engine.prepared(), file);
    const QString sheet =
        QString::fromUtf8(runTool(QStringLiteral("unzip"), {"-p", file, "xl/worksheets/sheet1.xml"}));
    // Gives the column letters of the first number cell holding exactly this value, or an empty
    // string when no such cell exists.
    auto columnOf = [&](const QString& value) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("<c r=\"([A-Z]+)\\d+\"( s=\"\\d+\")?><v>%1</v></c>").arg(value))
                .match(sheet);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    // Without this guard, two missing values would compare equal as empty strings and the next
    // check would pass.
    QVERIFY(!columnOf("60").isEmpty());
    // A row's sum of 60 in the first table is 60000 in the second; both must land in the same
    // column despite the 2 mm offset.
    QCOMPARE(columnOf("60000"), columnOf("60"));
    QCOMPARE(columnOf("20000"), columnOf("20"));
    // Edges 0, 150 (and 152), 159.5, 161, 170.5, 180: five columns.
    QVERIFY2(sheet.contains("<col min=\"5\" max=\"5\"") && !sheet.contains("<col min=\"6\""),
             qPrintable(sheet));
}

void TestReportExport::rtfIsBalancedAndEscaped() {
    const QString file = m_dir.filePath(QStringLiteral("smeta.rtf"));
    exportRtf(m_engine.prepared(), file, QStringLiteral("Смета"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    // One pass over the bytes checks three rules: every byte is 7-bit, a closing brace never
    // precedes its opening one, and the braces balance at the end.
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
    // The formatted total is pure ASCII, so it appears as it is.
    QVERIFY(rtf.contains("1 800.00"));
    // Table rows of exact height: title (its two texts and the band's last
    // millimetre), header, 3 lines, footer; the page footer's two rows are
    // the page's footer, with the page number and count as fields.
    QCOMPARE(rtf.count("\\row"), 3 + 1 + 3 + 1 + 2);
    // A negative \trrh value is an exact row height in RTF, so every table row must carry one.
    QCOMPARE(rtf.count("\\trrh-"), rtf.count("\\row"));
    // The footer group must come before the page text, which shows that the page footer band went
    // into the section's footer and not into the body.
    const int footer = int(rtf.indexOf("{\\footer "));
    QVERIFY(footer > 0);
    QVERIFY(rtf.indexOf(rtfText("Страница ")) > footer);
    // The \fldrslt values are the results shown before fields update: 1 page of 1.
    QVERIFY(rtf.contains(rtfText("Страница ") + "{\\field{\\*\\fldinst PAGE }{\\fldrslt 1}}" +
                         rtfText(" из ") + "{\\field{\\*\\fldinst NUMPAGES }{\\fldrslt 1}}"));
    // Page size in twips: 11906 x 16838 is 210 x 297 mm at about 56.7 twips per mm. In the check
    // after it, 567 is 10 mm, 850 is 15 mm (the 9 mm distance plus the 6 mm footer) and 510 is 9
    // mm.
    QVERIFY(rtf.contains("\\paperw11906\\paperh16838"));
    // The section's page: the body ends above the footer, which sits a
    // millimetre into the bottom margin (10 mm): footer 6 mm, distance 9 mm.
    QVERIFY2(rtf.contains("\\pgwsxn11906\\pghsxn16838\\marglsxn567\\margrsxn567\\margtsxn567\\margbsxn850"
                          "\\headery567\\footery510"),
             rtf.constData());
}

// The 10 mm square at (20, 30) mm, painted at 2 px per mm, covers pixels 40 to 60 across and 60 to
// 80 down. Pixel (50, 70) is at its centre, and (38, 58) and (62, 82) lie 2 px outside opposite
// corners.
void TestReportExport::paintingPlacesItemsInMillimetres() {
    PreparedPage page;
    PreparedItem box;
    box.kind = PreparedItemKind::Rect;
    box.rect = QRectF(20, 30, 10, 10);
    box.fillColor = Qt::red;
    // No frame sides, so only the fill is painted and the outside pixels stay white.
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

void TestReportExport::textIsWholeAtEveryZoom_data() {
    // Each row is named after its zoom in percent, e.g. "75 %" for 0.75.
    QTest::addColumn<double>("zoom");
    for (double zoom : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0})
        QTest::newRow(qPrintable(QStringLiteral("%1 %").arg(zoom * 100))) << zoom;
}

// A block of five lines in a box just as high as the layout measured it (as
// the estimate's title block is) shows its last line at every zoom of the
// preview, and a right-aligned figure ends at its box's inner edge.
void TestReportExport::textIsWholeAtEveryZoom() {
    QFETCH(double, zoom);
    const ReportFontSpec font{QStringLiteral("DejaVu Sans"), 9};
    // Line height in the same millimetre units as the item boxes, so the box below is exactly five
    // measured lines plus 0.5 mm.
    const double line = ReportTextMetrics::lineHeight(font);
    PreparedPage page;
    PreparedItem block;
    block.font = font;
    block.text =
        QStringLiteral("Заказчик: ИП Петров\nПодрядчик: Бригада\nОбъект: Квартира\nАдрес: ул. Ленина\n"
                       "Задание: замена проводки");
    block.rect = QRectF(20, 30, 100, 5 * line + 0.5);
    PreparedItem figure;
    figure.font = font;
    figure.text = QStringLiteral("1 234.50");
    // The figure box ends at 170 mm; its text must end near that edge, less the inner offset
    // checked below.
    figure.alignment = Qt::AlignRight | Qt::AlignTop;
    figure.rect = QRectF(130, 30, 40, 5);
    page.items << block << figure;

    // At zoom 1 the preview has 96 dpi, which is 96 / 25.4 ≈ 3.78 px per mm; at zoom 0.5 it is
    // about 1.89 px per mm.
    const double pxPerMm = zoom * 96 / 25.4;
    // Rounding up keeps the whole A4 page inside the image at fractional scales.
    QImage image(qCeil(210 * pxPerMm), qCeil(297 * pxPerMm), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPreparedPage(painter, page, pxPerMm);
    painter.end();
    // Gives the union of all pixels darker than mid grey inside a millimetre area. An area with no
    // ink gives a null rectangle, whose bottom of -1 fails the checks below.
    auto inkBounds = [&](const QRectF& mm) {
        QRect ink;
        const QRect area = QRectF(mm.topLeft() * pxPerMm, mm.size() * pxPerMm).toAlignedRect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    // Looked for in and below the box: the last line is there, nothing below it.
    const QRect text = inkBounds(QRectF(20, 30, 100, 5 * line + 10));
    // The ink must reach past the middle of the fifth line (4.5 lines below the top plus 0.25 mm),
    // so the last line is drawn and not clipped away.
    QVERIFY2(text.bottom() > (30 + 0.25 + 4 * line + 0.5 * line) * pxPerMm,
             qPrintable(QStringLiteral("ink ends at %1 px").arg(text.bottom())));
    // The ink must also stop at the box's bottom, 30 + 0.5 + 5 lines, with one pixel allowed for
    // rounding.
    QVERIFY2(text.bottom() <= (30 + 0.5 + 5 * line) * pxPerMm + 1,
             qPrintable(QStringLiteral("ink ends at %1 px").arg(text.bottom())));
    const QRect number = inkBounds(QRectF(130, 30, 45, 5));
    // The inner edge is 0.5 mm inside the box's right side. At zoom 1 that is 169.5 x 3.78 ≈ 640.6
    // px; the figure's last ink must lie within 0.3 mm left of it, ±1 px.
    const double edge = (170 - 0.5) * pxPerMm;
    QVERIFY2(number.right() <= edge + 1 && number.right() >= edge - 0.3 * pxPerMm - 1,
             qPrintable(QStringLiteral("figure ends at %1 px, edge %2").arg(number.right()).arg(edge)));
}

void TestReportExport::unwritableFileIsReported() {
    // Folders that do not exist make every target path unwritable. Each export must report the
    // same message with the native form of the path and its own suffix.
    const QString file = m_dir.filePath(QStringLiteral("нет/такой/папки/отчет"));
    const QString expected =
        QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(file));
    QCOMPARE(reportErrorOf([&] { exportPdf(m_engine.prepared(), file + ".pdf"); }), expected + ".pdf");
    QCOMPARE(reportErrorOf([&] { exportXlsx(m_engine.prepared(), file + ".xlsx"); }), expected + ".xlsx");
    QCOMPARE(reportErrorOf([&] { exportRtf(m_engine.prepared(), file + ".rtf"); }), expected + ".rtf");
}

namespace {

// Every field the outputs read, so two items compare as a whole (a line has
// no box, the others no line).
QString describe(const PreparedItem& i) {
    // A line's box and another item's line are not read by the outputs, so they are blanked and
    // only the fields that count differ.
    const bool isLine = i.kind == PreparedItemKind::Line;
    const QRectF rect = isLine ? QRectF() : i.rect;
    const QLineF line = isLine ? i.line : QLineF();
    // The picture is compared by its PNG bytes, so equal pixels compare equal; a null image gives
    // an empty field.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!i.image.isNull())
        i.image.save(&buffer, "PNG");
    // 17 significant digits write a double so that it reads back exactly, so a changed last bit of
    // 0.1 + 0.2 would show. An invalid fill becomes empty rather than a colour name.
    return QStringList{
        QString::number(int(i.kind)),
        QString::number(i.band),
        QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()),
        QStringLiteral("%1,%2,%3,%4").arg(line.x1()).arg(line.y1()).arg(line.x2()).arg(line.y2()),
        i.text,
        i.unwrappedText,
        i.pageFieldText,
        i.font.family,
        QString::number(i.font.size),
        QStringLiteral("%1%2%3").arg(i.font.bold).arg(i.font.italic).arg(i.font.underline),
        QString::number(int(i.alignment)),
        i.textColor.name(QColor::HexArgb),
        QString::number(i.wordWrap),
        QString::number(i.hasNumber),
        QString::number(i.number, 'g', 17),
        i.numberFormat,
        QString::number(i.frameSides),
        QString::number(i.frameWidth),
        i.frameColor.name(QColor::HexArgb),
        i.fillColor.isValid() ? i.fillColor.name(QColor::HexArgb) : QString(),
        QString::fromLatin1(png.toBase64()),
        QString::number(i.keepAspect)}
        .join(QLatin1Char('|'));
}

} // namespace

// Exports are written under another name and renamed when complete: when
// the name cannot be taken (a folder has it), the export is reported and
// nothing is left beside it.
void TestReportExport::failedExportLeavesNothingBehind() {
    // A directory of its own, so the listing below holds only what this test creates.
    QTemporaryDir dir;
    const QString taken = dir.filePath(QStringLiteral("отчет"));
    // A folder holds the target name, so the final rename of each export cannot succeed.
    QVERIFY(QDir().mkpath(taken));
    const QString expected =
        QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(taken));
    QCOMPARE(reportErrorOf([&] { exportPdf(m_engine.prepared(), taken); }), expected);
    QCOMPARE(reportErrorOf([&] { exportXlsx(m_engine.prepared(), taken); }), expected);
    QCOMPARE(reportErrorOf([&] { exportRtf(m_engine.prepared(), taken); }), expected);
    // Saving prepared pages takes the same route and must fail with the same message; the title is
    // left empty.
    QCOMPARE(reportErrorOf([&] { savePreparedReport(m_engine.prepared(), QString(), taken); }), expected);
    // Hidden entries are listed too, so a leftover temporary file of any name would appear here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("отчет")});
    // Nothing may have been written inside the folder either.
    QVERIFY(QDir(taken).isEmpty());
}

// A file of prepared pages gives back the pages as they were: every band,
// text, number, frame, line, rectangle and picture.
void TestReportExport::preparedPagesSurviveAFile() {
    PreparedReport report = m_engine.prepared();
    // The second page is a copy of the first with a landscape size and uneven margins; 8.5 checks
    // that fractions survive the file.
    PreparedPage second = report.pages.first();
    second.size = QSizeF(297, 210);
    second.margins = QMarginsF(5, 6, 7, 8.5);
    PreparedItem line;
    line.kind = PreparedItemKind::Line;
    // Fractional coordinates check that positions are not rounded when written.
    line.line = QLineF(10, 20.25, 200, 20.25);
    line.frameWidth = 0.5;
    line.frameColor = QColor("#808080");
    PreparedItem box;
    box.kind = PreparedItemKind::Rect;
    box.rect = QRectF(10, 30, 50, 20);
    box.frameSides = FrameLeft | FrameBottom;
    // A half-transparent fill checks that alpha survives; describe compares colours with alpha.
    box.fillColor = QColor(255, 0, 0, 128);
    PreparedItem logo;
    logo.kind = PreparedItemKind::Image;
    logo.rect = QRectF(10, 60, 30, 15);
    logo.image = QImage(8, 4, QImage::Format_ARGB32);
    logo.image.fill(QColor(0x20, 0x60, 0xc0));
    logo.keepAspect = false;
    PreparedItem odd;
    // Leading and trailing spaces, a newline, angle brackets, an ampersand and quotes all have to
    // come back unchanged.
    odd.text = QStringLiteral("  строка с <угловыми> & \"кавычками\"\nи второй строкой  ");
    odd.unwrappedText = QStringLiteral("  строка с <угловыми> & \"кавычками\" и второй строкой  ");
    // The page number marker must stay in place so the page field can be filled in when the pages
    // are output.
    odd.pageFieldText = QStringLiteral("Лист ") + PreparedReport::pageNumberMarker();
    odd.font = {QStringLiteral("DejaVu Serif"), 8.5, true, true, true};
    odd.alignment = Qt::AlignRight | Qt::AlignBottom;
    odd.hasNumber = true;
    // 0.1 + 0.2 is 0.30000000000000004, not 0.3, so it shows whether the file keeps a double to
    // its last digit.
    odd.number = 0.1 + 0.2;
    odd.numberFormat = QStringLiteral("#,##0.00 'руб.'");
    odd.textColor = QColor("#123456");
    // Each added item belongs to the page's first band.
    for (PreparedItem* item : {&line, &box, &logo, &odd}) {
        item->band = 0;
        second.items.append(*item);
    }
    report.pages.append(second);
    // Both added pages carry the same logo; the check on the saved file below expects a single
    // <image element.
    report.pages.append(second); // the picture is stored once
    const QString file = m_dir.filePath(QStringLiteral("kept.fp3"));
    savePreparedReport(report, QStringLiteral("Смета № 15"), file);

    QString title;
    // The title saved with the pages comes back through the pointer.
    const PreparedReport read = loadPreparedReport(file, &title);
    QCOMPARE(title, QStringLiteral("Смета № 15"));
    QCOMPARE(read.pageCount(), report.pageCount());
    for (int p = 0; p < report.pageCount(); ++p) {
        const PreparedPage& a = report.pages[p];
        const PreparedPage& b = read.pages[p];
        QCOMPARE(b.size, a.size);
        QCOMPARE(b.margins, a.margins);
        QCOMPARE(b.bands.size(), a.bands.size());
        for (int k = 0; k < a.bands.size(); ++k) {
            QCOMPARE(b.bands[k].type, a.bands[k].type);
            QCOMPARE(b.bands[k].name, a.bands[k].name);
            QCOMPARE(b.bands[k].top, a.bands[k].top);
            QCOMPARE(b.bands[k].height, a.bands[k].height);
        }
        QCOMPARE(b.items.size(), a.items.size());
        for (int k = 0; k < a.items.size(); ++k)
            QCOMPARE(describe(b.items[k]), describe(a.items[k]));
    }
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Counted in the raw file: the two pages share the logo's one stored copy.
    QCOMPARE(saved.readAll().count("<image "), 1);
    // The exports of the pages read back are those of the pages prepared.
    QCOMPARE(preparedReportToRtf(read), preparedReportToRtf(report));
}

void TestReportExport::brokenPreparedFileIsRefused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // %1: the file
    // The number in parentheses is the line where reading stopped: here the data is not markup at
    // all.
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 something else")
                             << "Файл %1 не является подготовленным отчетом или поврежден (строка 1)";
    QTest::newRow("a template") << QByteArray("<?xml version=\"1.0\"?>\n<report name=\"Смета\"/>")
                                << "Файл %1 не является подготовленным отчетом или поврежден (строка 2)";
    // A prepared-pages root with a format value other than 1 is refused as well.
    QTest::newRow("another format") << QByteArray("<preparedReport format=\"2\"/>")
                                    << "Файл %1 не является подготовленным отчетом или поврежден (строка 1)";
    QTest::newRow("cut short") << QByteArray(
                                      "<preparedReport format=\"1\">\n<page width=\"210\" height=\"297\" "
                                      "left=\"10\" top=\"10\" right=\"10\" bottom=\"10\">\n<text band=\"0\"")
                               << "Файл %1 не является подготовленным отчетом или поврежден (строка 3)";
    QTest::newRow("a picture that is not there")
        << QByteArray(
               "<preparedReport format=\"1\">\n<page width=\"210\" height=\"297\" left=\"10\" top=\"10\" "
               "right=\"10\" bottom=\"10\">\n<band type=\"ReportTitle\" top=\"10\" height=\"20\"/>\n"
               "<picture band=\"0\" left=\"0\" top=\"0\" width=\"5\" height=\"5\" image=\"3\"/>\n</page>\n"
               "</preparedReport>")
        << "Файл %1 не является подготовленным отчетом или поврежден (строка 4)";
    // Empty content means no file is written, so opening it fails with its own message.
    QTest::newRow("no such file") << QByteArray() << "Не удалось открыть файл %1";
}

void TestReportExport::brokenPreparedFileIsRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The data tag names each file, so no row reads a file left by another row.
    const QString file = m_dir.filePath(QStringLiteral("broken-%1.fp3").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Both the message and the path in it must match; the path is given in native form.
    QCOMPARE(reportErrorOf([&] { loadPreparedReport(file); }), message.arg(QDir::toNativeSeparators(file)));
}

QTEST_MAIN(TestReportExport)
#include "tst_reportexport.moc"
