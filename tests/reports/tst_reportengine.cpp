// The band engine without any window: expressions, pagination, master/detail,
// groups and the messages of broken templates.
#include "reporttestdata.h"

#include "core/reports/reportengine.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

// Prepares reports with ReportEngine from templates written as XML strings and from in-memory
// ReportTableSource rows, with no window. It checks what the prepared pages hold: texts, band and
// item geometry, kept numbers, images, page counts and the messages of broken templates. Every
// test takes the same path: register the sources with addDataSource, build a ReportTemplate, call
// prepare, then read prepared(). allTexts flattens the texts of all pages in page order, and
// matching picks the texts of one page by a regular expression. Expected positions assume a page
// 297 mm tall with 10 mm margins, as the page-break test spells out.
QStringList allTexts(const PreparedReport& report) {
    QStringList out;
    for (const PreparedPage& page : report.pages)
        out << page.texts();
    return out;
}

// Texts of the page that match `pattern`, in layout order.
QStringList matching(const PreparedPage& page, const QString& pattern) {
    // filter keeps the layout order of the texts, so tests can compare against an ordered list.
    return page.texts().filter(QRegularExpression(pattern));
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void expressions_data();
    void expressions();
    void pureNumbersKeepTheirValue();
    void brokenTemplates_data();
    void brokenTemplates();
    void pageBreaksRepeatHeadersAndNumberPages();
    void masterDetailWithFooterSums();
    void groupFootersSumTheirRows();
    void keepTogetherMovesWholeGroup();
    void appendRunsPageNumbersOnAndRepeatDoesNot();
    void leavesSourcesWhereTheyWere();
    void stretchingRowsAndOversizedBand();
    void picturesFromBlobField();
    void totalPagesInsideAnExpression();
    void tenThousandRows();
};

void TestReportEngine::expressions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("expected");
    // attrs comes last with an empty default, so most rows leave it out.
    auto row = [](const char* tag, const QString& text, const QString& expected, const QString& attrs = {}) {
        QTest::newRow(tag) << text << attrs << expected;
    };
    row("field", R"([DS_Smeta."NUMBERS"])", "15");
    row("literal around fields", R"(Смета № [DS_Smeta."NUMBERS"] от [DS_Smeta."DATES"])",
        "Смета № 15 от 25.02.2017");
    row("cyrillic field", R"([DS_Smeta."CUSTOM_NAME"])", "ООО «Ромашка»");
    row("precedence", "[1 + 2 * 3]", "7");
    row("parentheses", "[(1 + 2) * 3]", "9");
    // -2 * 3 is -6 and 10 / 4 is 2.5 because division is real, giving -3.5.
    row("unary minus and division", "[-2 * 3 + 10 / 4]", "-3.5");
    // Evaluated as (10 - 2) - 3 = 5; grouping from the right would give 11.
    row("left associative", "[10 - 2 - 3]", "5");
    // The angle form puts the field's value into arithmetic: 1800.5 * 2 = 3601.
    row("angle field in arithmetic", R"([<DS_Smeta."SUMMA"> * 2])", "3601");
    row("bracket field in expression", R"([[DS_Smeta."SUMMA"] - 0.5])", "1800");
    // The format groups thousands with a space and keeps two decimals: 1800.5 becomes "1 800.50".
    row("display format", R"([DS_Smeta."SUMMA"])", "1 800.50", R"(format="#,##0.00")");
    // 1800.5 * 1000 = 1800500, printed with grouping as "1 800 500.00".
    row("FormatFloat", R"([FormatFloat('#,##0.00', <DS_Smeta."SUMMA"> * 1000)])", "1 800 500.00");
    row("FormatDateTime", R"([FormatDateTime('dd mmmm yyyy', <DS_Smeta."DATES">)])", "25 февраля 2017");
    row("date display format", R"([DS_Smeta."DATES"])", "25.02.17", R"(format="dd.mm.yy")");
    row("IIF", R"([IIF(<DS_Smeta."SUMMA"> > 1000, 'много', 'мало')])", "много");
    row("logic", "[IIF(NOT (1 > 2) AND (2 >= 2 OR 1 = 0), 'да', 'нет')]", "да");
    row("not equal", "[1 <> 1]", "False");
    row("concatenation with number", R"(['Итого: ' + <DS_Smeta."SUMMA">])", "Итого: 1800.5");
    // The angle characters lie outside the brackets and stay literal, while the null field prints
    // as nothing between them.
    row("null prints empty", R"(<[DS_Smeta."INFO"]>)", "<>");
    // A null in arithmetic counts as 0: 0 * 2 + 5 = 5.
    row("null counts as zero", R"([<DS_Smeta."INFO"> * 2 + 5])", "5");
    // The pieces are 'а', 'Б', 'бвг' (Copy counts from 1) and '3', which concatenate to "аБбвг3".
    row("string functions",
        "[Trim('  а  ') + UpperCase('б') + Copy('абвгд', 2, 3) + IntToStr(Length('абв'))]", "аБбвг3");
    // Round sends halves to the even neighbour, as Delphi's Round does, so 2.5 gives 2.
    row("Round like Delphi", "[Round(2.5)]", "2");
    // 2.675 is stored in binary just below 2.675, yet rounding to two places still gives 2.68.
    row("Round to places", "[Round(2.675, 2)]", "2.68");
    // 3 + 2 + 0.25 = 5.25.
    row("Abs Int Frac", "[Abs(-3) + Int(2.7) + Frac(1.25)]", "5.25");
    // Division by zero prints an empty text instead of failing the report.
    row("division by zero prints nothing", "[1 / 0]", "");
    row("DateToStr", R"([DateToStr(<DS_Smeta."DATES">)])", "25.02.2017");
    // The values come from setNow in expressions, not from the system clock.
    row("system date and time", "[Date] [Time]", "01.03.2017 10:30:00");
    // With hideZeros a result of 0 prints as an empty text.
    row("hide zeros", "[2 - 2]", "", R"(hideZeros="true")");
    row("brackets inside strings", "['[' + 'x' + ']']", "[x]");
    row("exponent number", "[1.5e3]", "1500");
    // The double sum 0.1 + 0.2 is slightly above 0.3, but FloatToStr still prints "0.3".
    row("FloatToStr hides binary noise", "[FloatToStr(0.1 + 0.2)]", "0.3");
    // Line# is 0 outside any data band.
    row("line number outside data", "[Line#]", "0");
    // The newline is kept and the spaces that indent the next line are dropped.
    row("line breaks kept, indentation dropped", "Итого:\n      [1 + 1] руб.", "Итого:\n2 руб.");
}

void TestReportEngine::expressions() {
    QFETCH(QString, text);
    QFETCH(QString, attrs);
    QFETCH(QString, expected);
    auto smeta = estimateSource();
    ReportEngine engine;
    engine.addDataSource(smeta.get());
    engine.setNow(QDateTime(QDate(2017, 3, 1), QTime(10, 30)));
    ReportTemplate tpl =
        templateFromXml(reportXml(band("ReportTitle", 10, textObject(text, 0, 150, 5, attrs))));
    engine.prepare(tpl);
    QCOMPARE(engine.prepared().pageCount(), 1);
    QCOMPARE(engine.prepared().pages[0].texts(), QStringList{expected});
}

// An item keeps its number and format only when its whole text is one numeric field. Text around
// the figure, or a string field that looks like a number, leaves hasNumber false.
void TestReportEngine::pureNumbersKeepTheirValue() {
    auto smeta = estimateSource();
    ReportEngine engine;
    engine.addDataSource(smeta.get());
    ReportTemplate tpl =
        templateFromXml(reportXml(band("ReportTitle", 10,
                                       textObject(R"([DS_Smeta."SUMMA"])", 0, 30, 5, R"(format="#,##0.00")") +
                                           textObject(R"(Сумма [DS_Smeta."SUMMA"])", 40, 30) +
                                           textObject(R"([DS_Smeta."NUMBERS"])", 80, 30))));
    engine.prepare(tpl);
    const auto& items = engine.prepared().pages[0].items;
    QCOMPARE(items.size(), 3);
    QVERIFY(items[0].hasNumber);
    QCOMPARE(items[0].number, 1800.5);
    QCOMPARE(items[0].numberFormat, QStringLiteral("#,##0.00"));
    QVERIFY(!items[1].hasNumber); // text around the figure
    QVERIFY(!items[2].hasNumber); // a string field stays a string
}

void TestReportEngine::brokenTemplates_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    const QString head = QStringLiteral("<report>\n<band type=\"ReportTitle\" height=\"10\">\n");
    QTest::newRow("unknown field")
        << head + "<text left=\"0\" top=\"0\" width=\"50\" "
                  "height=\"5\">[DS_Smeta.\"NUMBRS\"]</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: неизвестное поле DS_Smeta.\"NUMBRS\"";
    QTest::newRow("unknown field on a later line of the text")
        << head + "<text left=\"0\" top=\"0\" width=\"50\" height=\"5\">\n  Смета\n  "
                  "[DS_Smeta.\"NUMBRS\"]\n</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 5: неизвестное поле DS_Smeta.\"NUMBRS\"";
    QTest::newRow("unknown dataset of a band")
        << "<report>\n\n<band type=\"MasterData\" dataset=\"DS_Nope\" height=\"5\"/>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: неизвестный набор данных DS_Nope";
    QTest::newRow("unknown dataset in a field")
        << head + "<text left=\"0\" top=\"0\" width=\"50\" "
                  "height=\"5\">[DS_Smet.\"NUMBERS\"]</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: неизвестный набор данных DS_Smet";
    QTest::newRow("broken expression")
        << head +
               "<text left=\"0\" top=\"0\" width=\"50\" height=\"5\">Итого [1 + ]</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: ошибка в выражении [1 + ]: ожидается значение";
    QTest::newRow("unclosed bracket")
        << head +
               "<text left=\"0\" top=\"0\" width=\"50\" height=\"5\">Итого [1 + 2</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: не закрыта скобка в «[1 + 2»";
    QTest::newRow("unknown function")
        << head + "<text left=\"0\" top=\"0\" width=\"50\" height=\"5\">[Foo(1)]</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: ошибка в выражении [Foo(1)]: неизвестная функция Foo";
    QTest::newRow("wrong argument count")
        << head +
               "<text left=\"0\" top=\"0\" width=\"50\" height=\"5\">[IIF(1, 2)]</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: ошибка в выражении [IIF(1, 2)]: неверное число параметров "
           "функции IIF";
    QTest::newRow("unknown band in SUM") << head + "<text left=\"0\" top=\"0\" width=\"50\" "
                                                   "height=\"5\">[SUM(1, Nope)]</text>\n</band>\n</report>"
                                         << "Ошибка в шаблоне Smeta.fr3, строка 3: неизвестный бэнд Nope";
    QTest::newRow("bad attribute value")
        << "<report>\n<band type=\"ReportTitle\" height=\"abc\"/>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 2: неверное значение атрибута height: «abc»";
    QTest::newRow("misspelt attribute")
        << head + "<text left=\"0\" top=\"0\" widht=\"50\" height=\"5\">x</text>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: неизвестный атрибут widht у элемента text";
    QTest::newRow("not well-formed")
        << head + "<text left=\"0\" top=\"0\" width=\"50\" height=\"5\">x</txt>\n</band>\n</report>"
        << "Ошибка в шаблоне Smeta.fr3, строка 3: неверный XML: ";
    QTest::newRow("cut short") << head + "<text left=\"0\" top=\"0\" width=\"50\" height=\"5\">x</text>\n"
                               << "Ошибка в шаблоне Smeta.fr3, строка 4: неверный XML: файл оборван";
}

void TestReportEngine::brokenTemplates() {
    QFETCH(QString, xml);
    QFETCH(QString, message);
    auto smeta = estimateSource();
    ReportEngine engine;
    engine.addDataSource(smeta.get());
    const QString error = reportErrorOf([&] {
        ReportTemplate tpl = templateFromXml(xml, QStringLiteral("Smeta.fr3"));
        engine.prepare(tpl);
    });
    // A message ending in ": " is checked as a prefix that must be followed by more text; every
    // other message must match exactly.
    if (message.endsWith(QLatin1String(": ")))
        QVERIFY2(error.startsWith(message) && error.size() > message.size(), qPrintable(error));
    else
        QCOMPARE(error, message);
    // A failed prepare leaves no prepared pages.
    QVERIFY(engine.prepared().isEmpty());
}

// 100 rows of 10 mm: page header and a reprinted column header on every page,
// "Страница N из M" right-aligned at the bottom of every page, page sums of
// the rows that landed on each page.
void TestReportEngine::pageBreaksRepeatHeadersAndNumberPages() {
    auto works = worksSource(100);
    ReportEngine engine;
    engine.addDataSource(works.get());
    const QString rows = band("MasterData", 10,
                              band("Header", 8, textObject("№ Наименование"), R"(reprint="true")") +
                                  textObject(R"([Line#]. [DS_S_Works."NAME"])", 0, 100, 10) +
                                  textObject(R"([DS_S_Works."SUMMA"])", 100, 40, 10),
                              R"(dataset="DS_S_Works")");
    ReportTemplate tpl = templateFromXml(
        reportXml(band("PageHeader", 10, textObject("Шапка")) + rows +
                  band("ReportSummary", 10, textObject(R"(Всего [SUM(<DS_S_Works."SUMMA">, MasterData1)])")) +
                  band("PageFooter", 10,
                       textObject("Страница [Page#] из [TotalPages#]", 100, 90, 5, R"(align="right")") +
                           textObject(R"(На странице [SUM(<DS_S_Works."SUMMA">, MasterData1)])", 0, 90))));
    engine.prepare(tpl);
    const PreparedReport& report = engine.prepared();
    const int pages = report.pageCount();
    QCOMPARE(pages, 5); // 267 mm of body: 10 + 8 for headers, 24 rows a page

    // expectedRow must run from 1 to 100 across all pages with no row lost or repeated. pageSum
    // adds 20 · row for each row, so a page holding rows 1 to 24 has a sum of 20 · 300 = 6000.
    int expectedRow = 1;
    for (int p = 0; p < pages; ++p) {
        const PreparedPage& page = report.pages[p];
        const QStringList texts = page.texts();
        QCOMPARE(texts.value(0), QStringLiteral("Шапка"));
        QCOMPARE(texts.value(1), QStringLiteral("№ Наименование"));
        double pageSum = 0;
        for (const QString& row : matching(page, QStringLiteral("^\\d+\\. Работа"))) {
            QCOMPARE(row, QStringLiteral("%1. Работа %1").arg(expectedRow));
            pageSum += 20.0 * expectedRow++;
        }
        const auto footerIt = std::find_if(page.items.begin(), page.items.end(), [](const PreparedItem& i) {
            return i.text.startsWith(QStringLiteral("Страница"));
        });
        QVERIFY2(footerIt != page.items.end(), qPrintable(texts.join('|')));
        const PreparedItem& footer = *footerIt;
        QCOMPARE(footer.text, QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages));
        QVERIFY(footer.alignment & Qt::AlignRight);
        // The 10 mm footer band starts 10 + 10 mm above the page bottom, at 277 mm, and the 5 mm
        // text ends at 282 mm.
        QCOMPARE(footer.rect.bottom(), 297.0 - 10 - 5);
        QCOMPARE(matching(page, "^На странице"), QStringList{QStringLiteral("На странице %1").arg(pageSum)});
        // Nothing runs into the page footer.
        for (const PreparedBand& b : page.bands)
            if (b.type != ReportBandType::PageFooter)
                QVERIFY(b.top + b.height <= 297.0 - 10 - 10 + 1e-6);
    }
    QCOMPARE(expectedRow, 101);
    // 20 · (1 + … + 100) = 20 · 5050 = 101000, printed once on the last page.
    QCOMPARE(matching(report.pages.last(), "^Всего"), QStringList{"Всего 101000"});
}

// Sections and their lines: the detail re-reads for every master row, its
// footer sums the section, the summary sums every line.
void TestReportEngine::masterDetailWithFooterSums() {
    ReportTableSource types(QStringLiteral("DSQ1"), {"ID_TYPE", "NAME"});
    types.addRow({1, QStringLiteral("Электрика")});
    types.addRow({2, QStringLiteral("Сантехника")});
    types.addRow({3, QStringLiteral("Пустой раздел")});
    ReportTableSource lines(QStringLiteral("DSQ2"), {"ID_TYPE", "NAME", "PRICE", "NUM", "KOEF"});
    lines.addRow({1, QStringLiteral("Кабель"), 10.0, 10.0, 1.0});
    lines.addRow({2, QStringLiteral("Труба"), 15.0, 2.0, 1.0});
    lines.addRow({1, QStringLiteral("Розетка"), 25.0, 2.0, 1.0});
    lines.addRow({2, QStringLiteral("Кран"), 20.0, 1.0, 1.5});
    // Each master row of DSQ1 restricts DSQ2 to the lines with the same ID_TYPE.
    lines.setMaster(&types, QStringLiteral("ID_TYPE"), QStringLiteral("ID_TYPE"));
    ReportEngine engine;
    engine.addDataSource(&types);
    engine.addDataSource(&lines);
    // For example, Электрика gives 10 · 10 · 1 + 25 · 2 · 1 = 150 and Сантехника gives 15 · 2 · 1
    // + 20 · 1 · 1.5 = 60, for 210 in all.
    const QString amount = R"(<DSQ2."PRICE"> * <DSQ2."NUM"> * <DSQ2."KOEF">)";
    const QString detail = band("DetailData", 5,
                                band("Header", 5, textObject("Наименование Сумма")) +
                                    textObject("[Line#]. [DSQ2.\"NAME\"] [" + amount + "]") +
                                    band("Footer", 5, textObject("Итого по разделу: [SUM(" + amount + ")]")),
                                R"(dataset="DSQ2" name="Lines")");
    ReportTemplate tpl = templateFromXml(reportXml(
        band("MasterData", 6, textObject(R"([DSQ1."NAME"])") + detail, R"(dataset="DSQ1")") +
        band("ReportSummary", 5,
             textObject("Всего: [SUM(" + amount + ", Lines)], строк [COUNT(Lines)], разделов [COUNT()]"))));
    engine.prepare(tpl);
    // Line# starts again at 1 for each section. A section with no lines prints only its master
    // row, with no header and no footer. COUNT(Lines) counts the 4 lines, while COUNT() in the
    // summary counts the 3 master rows.
    QCOMPARE(
        allTexts(engine.prepared()),
        (QStringList{"Электрика", "Наименование Сумма", "1. Кабель 100", "2. Розетка 50",
                     "Итого по разделу: 150", "Сантехника", "Наименование Сумма", "1. Труба 30", "2. Кран 30",
                     "Итого по разделу: 60", "Пустой раздел", "Всего: 210, строк 4, разделов 3"}));
}

void TestReportEngine::groupFootersSumTheirRows() {
    ReportTableSource works(QStringLiteral("DS_S_Works"), {"TYPES", "NAME", "SUMMA"});
    works.addRow({QStringLiteral("Демонтаж"), QStringLiteral("Снос стен"), 100.0});
    works.addRow({QStringLiteral("Демонтаж"), QStringLiteral("Вывоз мусора"), 50.0});
    works.addRow({QStringLiteral("Монтаж"), QStringLiteral("Стяжка"), 300.0});
    works.addRow({QStringLiteral("Монтаж"), QStringLiteral("Штукатурка"), 200.0});
    works.addRow({QStringLiteral("Монтаж"), QStringLiteral("Покраска"), QVariant()});
    ReportEngine engine;
    engine.addDataSource(&works);
    ReportTemplate tpl = templateFromXml(reportXml(band(
        "MasterData", 5,
        band("GroupHeader", 5, textObject(R"(Раздел [DS_S_Works."TYPES"])"),
             R"(condition='DS_S_Works."TYPES"')") +
            textObject(R"([Line#]. [DS_S_Works."NAME"] [DS_S_Works."SUMMA"])") +
            band("GroupFooter", 5,
                 textObject(R"(Итого [DS_S_Works."TYPES"]: [SUM(<DS_S_Works."SUMMA">)], позиций [COUNT()], )"
                            R"(от [MIN(<DS_S_Works."SUMMA">)] до [MAX(<DS_S_Works."SUMMA">)], )"
                            R"(в среднем [AVG(<DS_S_Works."SUMMA">)])",
                            0, 190)) +
            band("Footer", 5, textObject(R"(Всего [SUM(<DS_S_Works."SUMMA">)])")),
        R"(dataset="DS_S_Works")")));
    engine.prepare(tpl);
    // Line# runs on across the groups (3, 4, 5), and the null SUMMA prints as empty. For Монтаж,
    // COUNT is 3, while SUM is 500, MIN 200 and AVG 500 / 2 = 250, so the null is counted by COUNT
    // but left out of the averages. The master footer totals 150 + 500 = 650.
    QCOMPARE(allTexts(engine.prepared()),
             (QStringList{"Раздел Демонтаж", "1. Снос стен 100", "2. Вывоз мусора 50",
                          "Итого Демонтаж: 150, позиций 2, от 50 до 100, в среднем 75", "Раздел Монтаж",
                          "3. Стяжка 300", "4. Штукатурка 200", "5. Покраска ",
                          "Итого Монтаж: 500, позиций 3, от 200 до 300, в среднем 250", "Всего 650"}));
}

void TestReportEngine::keepTogetherMovesWholeGroup() {
    ReportTableSource works(QStringLiteral("DS_S_Works"), {"TYPES", "NAME"});
    for (int i = 0; i < 20; ++i)
        works.addRow({QStringLiteral("А"), QStringLiteral("а%1").arg(i)});
    for (int i = 0; i < 10; ++i)
        works.addRow({QStringLiteral("Б"), QStringLiteral("б%1").arg(i)});
    // The lambda's auto return type drops the reference, so the prepared report is copied before
    // the local engine goes away.
    auto prepareWith = [&](bool keep) {
        ReportEngine engine;
        engine.addDataSource(&works);
        ReportTemplate tpl = templateFromXml(reportXml(
            band("MasterData", 10,
                 band("GroupHeader", 10, textObject(R"(Группа [DS_S_Works."TYPES"])"),
                      QStringLiteral(R"(condition='DS_S_Works."TYPES"' keepTogether="%1")").arg(keep)) +
                     textObject(R"([DS_S_Works."NAME"])"),
                 R"(dataset="DS_S_Works")")));
        engine.prepare(tpl);
        return engine.prepared();
    };
    const PreparedReport loose = prepareWith(false);
    // Without keepTogether, the header of group Б still fits on the first page after group А.
    QVERIFY(loose.pages[0].texts().contains("Группа Б"));
    const PreparedReport kept = prepareWith(true);
    // Group Б needs 110 mm (a 10 mm header and ten 10 mm rows) after the 210 mm of group А, so
    // keepTogether moves all of it to page 2. Page 2 then holds 11 texts: the header and ten rows.
    QCOMPARE(kept.pageCount(), 2);
    QVERIFY(!kept.pages[0].texts().contains("Группа Б"));
    QCOMPARE(kept.pages[1].texts().value(0), QStringLiteral("Группа Б"));
    QCOMPARE(kept.pages[1].texts().size(), 11);
}

// The estimate by sections: the second template's pages follow the first's
// and are numbered on; preparing again without append starts afresh.
void TestReportEngine::appendRunsPageNumbersOnAndRepeatDoesNot() {
    auto works = worksSource(30);
    ReportEngine engine;
    engine.addDataSource(works.get());
    const QString footer = band("PageFooter", 5, textObject("[Page#] из [TotalPages#]"));
    ReportTemplate first = templateFromXml(reportXml(
        band("MasterData", 10, textObject(R"([DS_S_Works."NAME"])"), R"(dataset="DS_S_Works")") + footer));
    ReportTemplate second =
        templateFromXml(reportXml(band("ReportTitle", 10, textObject("Материалы")) + footer));
    engine.prepare(first);
    QCOMPARE(engine.prepared().pageCount(), 2);
    // With append set, the second template's page follows the first two, and TotalPages# counts
    // all 3 on every page.
    engine.prepare(second, true);
    const PreparedReport& report = engine.prepared();
    QCOMPARE(report.pageCount(), 3);
    for (int p = 0; p < 3; ++p)
        QCOMPARE(matching(report.pages[p], " из "), QStringList{QStringLiteral("%1 из 3").arg(p + 1)});
    QCOMPARE(report.pages[2].texts().value(0), QStringLiteral("Материалы"));

    // Preparing without append throws away the appended page and numbers the pages from 1 again.
    engine.prepare(first);
    QCOMPARE(engine.prepared().pageCount(), 2);
    QCOMPARE(matching(engine.prepared().pages[1], " из "), QStringList{"2 из 2"});
}

void TestReportEngine::leavesSourcesWhereTheyWere() {
    auto smeta = estimateSource();
    // Row 1 is the second row, whose number is 16.
    smeta->setCurrentRow(1);
    ReportEngine engine;
    engine.addDataSource(smeta.get());
    ReportTemplate tpl = templateFromXml(
        reportXml(band("ReportTitle", 5, textObject(R"(Текущая [DS_Smeta."NUMBERS"])")) +
                  band("MasterData", 5, textObject(R"([DS_Smeta."NUMBERS"])"), R"(dataset="DS_Smeta")")));
    engine.prepare(tpl);
    // The title reads the current row (16), the master band walks all three rows, and afterwards
    // the source is back on row 1.
    QCOMPARE(allTexts(engine.prepared()), (QStringList{"Текущая 16", "15", "16", "17"}));
    QCOMPARE(smeta->currentRow(), 1);
    QVERIFY(!smeta->eof());
}

void TestReportEngine::stretchingRowsAndOversizedBand() {
    ReportTableSource works(QStringLiteral("DS_S_Works"), {"NAME", "SUMMA"});
    works.addRow({QStringLiteral("Короткая"), 1.0});
    works.addRow({QStringLiteral("Очень длинное наименование работы, которое не помещается в одну строку "
                                 "узкой колонки и переносится на несколько строк"),
                  2.0});
    // Six thousand words make a row taller than a page, which forces the oversized case.
    works.addRow({QString(QStringLiteral("слово ")).repeated(6000), 3.0}); // taller than a page
    works.addRow({QStringLiteral("После"), 4.0});
    ReportEngine engine;
    engine.addDataSource(&works);
    ReportTemplate tpl = templateFromXml(
        reportXml(band("MasterData", 6,
                       textObject(R"([DS_S_Works."NAME"])", 0, 40, 6, R"(stretch="true" frame="all")") +
                           textObject(R"([DS_S_Works."SUMMA"])", 40, 20, 6, R"(stretch="true" frame="all")") +
                           textObject(R"([DS_S_Works."SUMMA"])", 60, 20, 6, R"(frame="all")"),
                       R"(dataset="DS_S_Works")")));
    engine.prepare(tpl);
    const PreparedReport& report = engine.prepared();
    const PreparedPage& page = report.pages[0];
    // The short first row keeps the band's 6 mm.
    QCOMPARE(page.bands[0].height, 6.0);
    const PreparedBand& tall = page.bands[1];
    QVERIFY(tall.height > 12);
    QCOMPARE(tall.top, page.bands[0].top + 6.0);
    // The first row's three cells come first, so items 3 to 5 are the cells of the long second
    // row.
    const QList<PreparedItem> cells = {page.items[3], page.items[4], page.items[5]};
    QVERIFY(cells[0].text.contains('\n'));
    QCOMPARE(cells[0].rect.height(), tall.height);
    QCOMPARE(cells[1].rect.height(), tall.height); // stretches with the row
    // Cells with stretch take the height of the grown row, while the cell without it keeps its
    // design height.
    QCOMPARE(cells[2].rect.height(), 6.0);         // does not stretch
    // The oversized row gets a page of its own and the report goes on after it.
    QCOMPARE(report.pageCount(), 3);
    // The oversized row's band is alone on page 2, and the next row starts page 3.
    QCOMPARE(report.pages[1].bands.size(), 1);
    QCOMPARE(report.pages[2].texts().value(0), QStringLiteral("После"));
}

void TestReportEngine::picturesFromBlobField() {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    // The PNG is encoded into memory so the field holds raw picture bytes, just as a blob field
    // would.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    ReportTableSource cfg(QStringLiteral("DS_CFG"), {"NAME", "LOGO"});
    cfg.addRow({QStringLiteral("ООО Строй"), png});
    cfg.addRow({QStringLiteral("Без логотипа"), QByteArray("not a picture")});
    ReportEngine engine;
    engine.addDataSource(&cfg);
    ReportTemplate tpl = templateFromXml(
        reportXml(band("MasterData", 25,
                       R"(<picture left="0" top="0" width="40" height="20" field='DS_CFG."LOGO"'/>)" +
                           textObject(R"([DS_CFG."NAME"])", 50, 50),
                       R"(dataset="DS_CFG")")));
    engine.prepare(tpl);
    const auto& items = engine.prepared().pages[0].items;
    // The first row gives a picture and a name. The second row's bytes are no picture, so only its
    // name is placed, which makes 3 items.
    QCOMPARE(items.size(), 3); // the unreadable picture leaves its place empty
    QCOMPARE(items[0].kind, PreparedItemKind::Image);
    QCOMPARE(items[0].image.size(), QSize(40, 20));
    QCOMPARE(items[0].image.pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(items[2].text, QStringLiteral("Без логотипа"));

    // A picture named by file is looked for beside the template.
    QTemporaryDir dir;
    QVERIFY(logo.save(dir.filePath("logo.png")));
    QFile file(dir.filePath("Act1.fr3"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reportXml(band("ReportTitle", 25,
                              R"(<picture left="0" top="0" width="20" height="20" file="logo.png"/>)"))
                   .toUtf8());
    file.close();
    // load reads the template from its folder, where logo.png was saved just before.
    ReportTemplate fromFile = ReportTemplate::load(file.fileName());
    engine.prepare(fromFile);
    const PreparedItem& picture = engine.prepared().pages[0].items.value(0);
    QCOMPARE(picture.kind, PreparedItemKind::Image);
    // The image keeps its pixel size of 40 × 20 even though the object is 20 × 20.
    QCOMPARE(picture.image.size(), QSize(40, 20));
}

void TestReportEngine::totalPagesInsideAnExpression() {
    auto works = worksSource(60);
    ReportEngine engine;
    engine.addDataSource(works.get());
    ReportTemplate tpl = templateFromXml(reportXml(
        band("MasterData", 10, textObject(R"([DS_S_Works."NAME"])"), R"(dataset="DS_S_Works")") +
        band("PageFooter", 5,
             textObject("[IIF(Page# = TotalPages#, 'Последняя', 'Далее')] [TotalPages# - Page#]"))));
    // Sixty 10 mm rows fill 3 pages. TotalPages# is already known on page 1, so IIF and
    // subtraction can use it there.
    engine.prepare(tpl);
    const PreparedReport& report = engine.prepared();
    QCOMPARE(report.pageCount(), 3);
    QCOMPARE(matching(report.pages[0], "^Далее|^Послед"), QStringList{"Далее 2"});
    QCOMPARE(matching(report.pages[1], "^Далее|^Послед"), QStringList{"Далее 1"});
    QCOMPARE(matching(report.pages[2], "^Далее|^Послед"), QStringList{"Последняя 0"});
}

void TestReportEngine::tenThousandRows() {
    auto works = worksSource(10000);
    ReportEngine engine;
    engine.addDataSource(works.get());
    ReportTemplate tpl = templateFromXml(reportXml(
        band("PageHeader", 10, textObject("Смета")) +
        band("MasterData", 5,
             textObject(R"([Line#])", 0, 15) + textObject(R"([DS_S_Works."NAME"])", 15, 100) +
                 textObject(R"([DS_S_Works."SUMMA"])", 115, 30, 5, R"(format="#,##0.00")"),
             R"(dataset="DS_S_Works")") +
        band("ReportSummary", 5,
             textObject(R"([SUM(<DS_S_Works."SUMMA">, MasterData1)])", 0, 100, 5, R"(format="#,##0.00")")) +
        band("PageFooter", 5, textObject("[Page#] из [TotalPages#]"))));
    engine.prepare(tpl);
    const PreparedReport& report = engine.prepared();
    // 297 − 20 mm of margins, less the 10 mm header and the 5 mm footer, leaves 262 mm, which
    // holds 52 rows of 5 mm. 10000 / 52 rounds up to 193 pages.
    QCOMPARE(report.pageCount(), 193); // 52 rows a page
    QVERIFY(report.pages.last().texts().contains("Работа 10000"));
    // 20 · 10000 · 10001 / 2 = 1000100000, grouped as "1 000 100 000.00".
    QVERIFY(report.pages.last().texts().contains("1 000 100 000.00"));
    QVERIFY(report.pages.last().texts().contains("193 из 193"));
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
