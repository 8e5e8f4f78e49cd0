// The exports of the program's own templates as an office suite prints
// them: the estimate, the estimate by sections and the journal of a database
// with several pages of lines go to RTF and XLSX, LibreOffice turns each into
// PDF, and that PDF has as many pages as our own, with the preview's texts on
// the same pages. The spreadsheet's totals are number cells equal to the
// database's. A template with a page header and footer that some pages leave
// out shows them on the same pages. All documents go through one run of
// LibreOffice, with a profile folder of the test's own.
#include "core/reports/pdfexport.h"
#include "core/reports/rtfexport.h"
#include "core/reports/xlsxexport.h"
#include "printfixture.h"
#include "scriptedprompts.h"
#include "testfiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace kalvero;

namespace {

int pdfPages(const QString& file) {
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(runTool("pdfinfo", {file})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString simplified(const QString& text) {
    return QString(text).replace(QChar(0xA0), QLatin1Char(' ')).simplified();
}

QString pdfPageText(const QString& file, int page) {
    return simplified(QString::fromUtf8(runTool(
        "pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"})));
}

// The lines of text a prepared page shows, as the preview broke them. Page
// numbers are left out: the word processor numbers its pages itself.
QStringList shownLines(const PreparedPage& page) {
    QStringList lines;
    for (const PreparedItem& item : page.items)
        if (item.kind == PreparedItemKind::Text && item.pageFieldText.isEmpty())
            for (const QString& line : item.text.split(QLatin1Char('\n')))
                if (!simplified(line).isEmpty())
                    lines << simplified(line);
    return lines;
}

// Number cells of the first sheet.
QList<double> numberCells(const QString& xlsx) {
    QXmlStreamReader xml(runTool("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"}));
    QList<double> numbers;
    bool number = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c"))
            number = xml.attributes().value("t").isEmpty();
        else if (xml.isStartElement() && xml.name() == QLatin1String("v") && number)
            numbers << xml.readElementText().toDouble();
    }
    return numbers;
}

bool containsNumber(const QList<double>& numbers, double value) {
    return std::any_of(numbers.begin(), numbers.end(), [&](double n) { return qAbs(n - value) < 0.005; });
}

// A page header from the second page on, a title on the first and a page
// footer on all but the last.
const QString kHeaderAndFooter = QStringLiteral(R"(<report fontFamily="DejaVu Sans" fontSize="9">
  <page paper="A4" left="20" top="15" right="10" bottom="15"/>
  <band type="ReportTitle" height="40">
    <text left="0" top="10" width="180" height="10" size="16" bold="true" align="center">Работы сметы № [DS_Smeta."NUMBERS"]</text>
  </band>
  <band type="PageHeader" height="12" printOnFirstPage="false">
    <text left="0" top="0" width="180" height="6" italic="true" frame="bottom">Смета № [DS_Smeta."NUMBERS"], продолжение</text>
  </band>
  <band type="MasterData" dataset="DS_S_Works" height="7">
    <band type="Header" height="7" reprint="true">
      <text left="0" top="0" width="150" height="7" frame="all" fill="#dddddd" bold="true">Работа</text>
      <text left="150" top="0" width="30" height="7" frame="all" fill="#dddddd" bold="true" align="right">Сумма</text>
    </band>
    <text left="0" top="0" width="150" height="7" frame="all" stretch="true">[Line#]. [DS_S_Works."NAME"]</text>
    <text left="150" top="0" width="30" height="7" frame="all" stretch="true" align="right" format="#,##0.00">[DS_S_Works."SUMMA"]</text>
  </band>
  <band type="PageFooter" height="10" printOnLastPage="false">
    <line x1="0" y1="2" x2="180" y2="2" width="0.3"/>
    <text left="100" top="4" width="80" height="5" align="right">Лист [Page#] из [TotalPages#]</text>
  </band>
</report>)");

} // namespace

class TestOfficeExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void officePrintsAsThePreview_data();
    void officePrintsAsThePreview();
    void pageHeaderAndFooterKeepTheirPlaces();

private:
    // Converts the files to PDF with LibreOffice in one run, with a profile
    // folder of this test run's own.
    void convert(const QStringList& files);
    // Every page of `pdf` shows the lines of text of the prepared page, and
    // `pageNumber` filled with its number and the page count.
    void samePages(const PreparedReport& report, const QString& pdf, const QString& pageNumber);

    // Prepares a document and writes it to PDF, RTF and XLSX under `file`.
    void exportDocument(const QString& file, const std::function<void(TFPrint&)>& prepare);

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<PrintFixture> m_f;
    QTemporaryDir m_out;
    QHash<QString, PreparedReport> m_reports; // by file name
};

void TestOfficeExport::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable("soffice").isEmpty(),
             "LibreOffice (soffice) is missing: scripts/setup.sh installs it");
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_f = std::make_unique<PrintFixture>(PrintFixture::addManyLines);
    // One run of the office suite for every document: it starts slowly.
    exportDocument("smeta", [](TFPrint& p) { p.Np_SmetaClick(); });
    exportDocument("smetar", [](TFPrint& p) { p.Np_SmetaRClick(); });
    exportDocument("jorn", [](TFPrint& p) { p.N_PrnJornalClick(); });
    exportDocument("works", [this](TFPrint& p) {
        ReportTemplate tpl = ReportTemplate::fromXml(kHeaderAndFooter.toUtf8(), "works.fr3", m_out.path());
        p.Rep1.prepare(tpl);
    });
    QStringList files;
    for (const QString& file : m_reports.keys())
        files << m_out.filePath(file + ".rtf") << m_out.filePath(file + "-xlsx.xlsx");
    convert(files);
}

void TestOfficeExport::exportDocument(const QString& file, const std::function<void(TFPrint&)>& prepare) {
    TFPrint& p = *m_f->print;
    prepare(p);
    const PreparedReport& report = p.Rep1.prepared();
    m_reports.insert(file, report);
    exportPdf(report, m_out.filePath(file + ".pdf"), p.reportTitle());
    exportRtf(report, m_out.filePath(file + ".rtf"), p.reportTitle());
    exportXlsx(report, m_out.filePath(file + "-xlsx.xlsx"), p.reportTitle());
}

void TestOfficeExport::cleanupTestCase() {
    m_f.reset();
    m_prompts.reset();
}

void TestOfficeExport::convert(const QStringList& files) {
    const QString profile = QUrl::fromLocalFile(m_out.filePath("profile")).toString();
    QProcess office;
    office.setWorkingDirectory(m_out.path());
    office.start("soffice", QStringList{"-env:UserInstallation=" + profile, "--headless", "--norestore",
                                        "--convert-to", "pdf", "--outdir", m_out.filePath("office")} +
                                files);
    QVERIFY2(office.waitForFinished(120000), "LibreOffice did not finish");
    QVERIFY2(office.exitCode() == 0, office.readAllStandardError().constData());
}

void TestOfficeExport::samePages(const PreparedReport& report, const QString& pdf,
                                 const QString& pageNumber) {
    for (int page = 1; page <= report.pageCount(); ++page) {
        const QString text = pdfPageText(pdf, page);
        for (const QString& line : shownLines(report.pages[page - 1]))
            QVERIFY2(text.contains(line),
                     qPrintable(QStringLiteral("page %1: \"%2\" missing in:\n%3").arg(page).arg(line, text)));
        const QString number = pageNumber.arg(page).arg(report.pageCount());
        QVERIFY2(pageNumber.isEmpty() || text.contains(number), qPrintable(number + " missing in:\n" + text));
    }
}

void TestOfficeExport::officePrintsAsThePreview_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names"); // every one must be in the spreadsheet
    QTest::addColumn<QList<double>>("totals");

    SharedDatasets& data = *m_f->data;
    auto column = [](Dataset* d, const char* field) {
        QStringList values;
        for (int row = 0; row < d->recordCount(); ++row) {
            d->moveTo(row);
            values << d->value(QString::fromLatin1(field)).toString();
        }
        return values;
    };
    const QStringList customers = column(data.Q_Smeta, "CUSTOM_NAME");
    double journalTotal = 0;
    for (const QString& sum : column(data.Q_Smeta, "SUMMACURR"))
        journalTotal += sum.toDouble();
    m_f->showEstimate(15);
    const QStringList names = column(data.Q_S_Works, "NAME") + column(data.Q_S_Mater, "NAME");
    // Lines without a type are not in the estimate by sections; those added here all have one.
    const QStringList typed = names.filter(QRegularExpression("^(Работа|Материал) \\d+"));
    const double works = m_f->stored("S_WORK").toDouble();
    const double materials = m_f->stored("S_MATER").toDouble();
    QTest::newRow("estimate") << "smeta" << names
                              << QList<double>{materials, works, m_f->stored("SUMMA").toDouble()};
    QTest::newRow("estimate by sections") << "smetar" << typed << QList<double>{works, materials};
    QTest::newRow("journal") << "jorn" << customers << QList<double>{journalTotal};
}

void TestOfficeExport::officePrintsAsThePreview() {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QList<double>, totals);

    const PreparedReport& report = m_reports[file];
    QVERIFY2(report.pageCount() >= 3, "the document should take several pages");
    const QString pdf = m_out.filePath(file + ".pdf");
    const QString xlsx = m_out.filePath(file + "-xlsx.xlsx");
    const QString fromRtf = m_out.filePath("office/" + file + ".pdf");
    const QString fromXlsx = m_out.filePath("office/" + file + "-xlsx.pdf");

    QCOMPARE(pdfPages(pdf), report.pageCount());
    QCOMPARE(pdfPages(fromRtf), report.pageCount());
    QCOMPARE(pdfPages(fromXlsx), report.pageCount());

    // The word processor shows every line of text on the page the preview shows it.
    samePages(report, fromRtf, QStringLiteral("Страница %1 из %2"));

    // Every name is a cell of the spreadsheet, every total a number cell.
    const QString strings = QString::fromUtf8(runTool("unzip", {"-p", xlsx, "xl/sharedStrings.xml"}));
    for (const QString& name : names)
        QVERIFY2(strings.contains(name.toHtmlEscaped()), qPrintable(name));
    const QList<double> numbers = numberCells(xlsx);
    for (double total : totals)
        QVERIFY2(containsNumber(numbers, total), qPrintable(QString::number(total, 'f', 2)));
    QVERIFY(m_prompts->shown.isEmpty());
}

// In the word processor the page header and footer keep their places and
// leave out the same pages as in the preview.
void TestOfficeExport::pageHeaderAndFooterKeepTheirPlaces() {

    const PreparedReport& report = m_reports["works"];
    const int last = report.pageCount();
    QVERIFY(last >= 3);
    // One section for the pages up to the last, whose first page has no
    // header; one for the last page, which has no footer.
    const QString text = QString::fromLatin1(preparedReportToRtf(report));
    QCOMPARE(text.count("\\sect\n"), 1);
    QCOMPARE(text.count("\\titlepg"), 1);
    const QString fromRtf = m_out.filePath("office/works.pdf");
    QCOMPARE(pdfPages(fromRtf), last);
    samePages(report, fromRtf, QString());
    for (int page = 2; page < last; ++page) {
        const QString text = pdfPageText(fromRtf, page);
        QVERIFY2(text.startsWith("Смета № 15, продолжение Работа Сумма"), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("Лист %1 из %2").arg(page).arg(last)), qPrintable(text));
    }
    QVERIFY(!pdfPageText(fromRtf, 1).contains("продолжение"));
    QVERIFY(pdfPageText(fromRtf, 1).endsWith(QStringLiteral("Лист 1 из %1").arg(last)));
    QVERIFY(!pdfPageText(fromRtf, last).contains("Лист"));
}

QTEST_MAIN(TestOfficeExport)
#include "tst_officeexport.moc"
