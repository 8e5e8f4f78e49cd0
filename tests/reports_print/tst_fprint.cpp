// The report module over a real estimate: the report datasets, the eight
// print commands with the program's own templates, the estimate by
// sections, the journal's filters, missing and broken templates, PDF export.
#include "core/reports/pdfexport.h"
#include "core/reports/reportfonts.h"
#include "printfixture.h"
#include "scriptedprompts.h"
#include "testfiles.h"

#include <QProcess>
#include <QSignalSpy>

using namespace kalvero;

using Handler = void (TFPrint::*)();
// Registers the pointer-to-member type with Qt's meta-type system, so QTest data columns can carry
// a TFPrint handler and QFETCH can read it back.
Q_DECLARE_METATYPE(Handler)

class TestFPrint : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void datasetsOfferTheirFields();
    void walkingLeavesDatasetsWhereTheyWere();
    void commands_data();
    void commands();
    void sectionsLeaveOutLinesWithoutType();
    void journalFollowsItsFilters();
    void toolsReportReadsIssuedToolsAgain();
    void missingTemplateGivesEmptyReport();
    void brokenTemplate_data();
    void brokenTemplate();
    void pdfHoldsTheFigures();
    void numberColumnHoldsFourDigits();
    void continuedTablesRepeatTheirHeading_data();
    void continuedTablesRepeatTheirHeading();

private:
    // The fixture under test. Tests reach the print module through m_f->print and the shared
    // datasets through m_f->data. A data function and one test replace it outright.
    std::unique_ptr<PrintFixture> m_f;
    // Records every message shown. Tests require it to stay empty when printing should be silent,
    // and to hold exactly one error for a broken template.
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

// Runs before every row of every test: it fails at once when the template source folder is
// unknown, then builds new prompts and a new fixture, so no test sees datasets, templates or
// prompts that an earlier one changed.
void TestFPrint::init() {
    QVERIFY2(!templatesSourceFolder().isEmpty(), "KALVERO_SOURCE_DIR is not set");
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_f = std::make_unique<PrintFixture>();
}

// Drops the fixture before the prompts, the reverse of the order in init, so the fixture goes away
// while the prompts it may have shown are still alive.
void TestFPrint::cleanup() {
    m_f.reset();
    m_prompts.reset();
}

// Checks the report sources: their names and order, that each offered field exists in its dataset,
// and that the detail queries Q1 to Q4 follow their masters once opened for estimate 1.
void TestFPrint::datasetsOfferTheirFields() {
    TFPrint& p = *m_f->print;
    QStringList names;
    // The comparison below depends on order, so a new source has to appear in this list at the
    // place reportDatasets gives it.
    for (DatasetReportSource* s : p.reportDatasets())
        names << s->name();
    QCOMPARE(names, QStringList({"DS_Smeta", "DS_CFG", "DS_S_Works", "DS_S_Mater", "DS_S_Koef", "DS_Pay",
                                 "DS_Obj_Param", "DS_S_Tool", "DSQ1", "DSQ2", "DSQ3", "DSQ4"}));
    // Q1 to Q4 stay closed until a command opens them. The field check needs them open, so that
    // fieldIndex sees their columns.
    for (Dataset* q : {&p.Q1, &p.Q2, &p.Q3, &p.Q4}) {
        q->setParam("ID_SMETA", 1);
        q->open();
    }
    // Every offered field is one the dataset really has.
    for (DatasetReportSource* s : p.reportDatasets()) {
        // Rep1 resolves a name to the very object in the list, so a template naming DS_S_Works
        // binds to p.DS_S_Works itself.
        QVERIFY2(p.Rep1.dataSource(s->name()) == s, qPrintable(s->name()));
        for (const QString& field : s->fieldNames())
            QVERIFY2(s->dataset()->fieldIndex(field) >= 0, qPrintable(s->name() + "." + field));
    }
    // The counts pin the offered field lists: a new column in the underlying query is not offered
    // until the source adds it.
    QCOMPARE(p.DS_S_Works.fieldNames().size(), 12);
    QCOMPARE(p.DS_Pay.fieldNames().size(), 9);
    QCOMPARE(p.DS_CFG.value("NAME").toString(), QStringLiteral("ООО «СтройМастер»"));
    QCOMPARE(p.DS_CFG.value("LOGO").toByteArray(), PrintFixture::logoPng());
    // Nothing beyond the offered fields: the journal's currency sign is not one.
    QVERIFY(m_f->data->Q_Smeta->fieldIndex("CURREN") >= 0);
    // CURREN exists in the query but is not offered. findField gives an empty result, and value()
    // gives an invalid QVariant instead of the query's value.
    QVERIFY(p.DS_Smeta.findField("CURREN").isEmpty());
    QVERIFY(!p.DS_Smeta.value("CURREN").isValid());
    QCOMPARE(p.DS_Smeta.value("stat").toString(), QStringLiteral("Рабочая"));

    // The detail query holds the lines of the type current in its master.
    QVERIFY(p.Q1.locate("NAME", QStringLiteral("Отделочные работы")));
    QCOMPARE(p.Q2.recordCount(), 1);
    QCOMPARE(p.Q2.value("NAME").toString(), QStringLiteral("Шпаклевка стен под покраску"));
    QVERIFY(p.Q3.locate("NAME", QStringLiteral("Электротовары")));
    QCOMPARE(p.Q4.recordCount(), 2);
}

// Walking a source must not disturb views bound to its dataset. Controls stay disabled during the
// walk and no currentChanged is emitted. Release restores the record and emits a single dataReset.
void TestFPrint::walkingLeavesDatasetsWhereTheyWere() {
    Dataset* works = m_f->data->Q_S_Works;
    Dataset* smeta = m_f->data->Q_Smeta;
    // Starting at record 2 makes the restore check mean something: a walk that left the cursor at
    // the first record would fail recNo() == 2.
    works->moveTo(2);
    // The spies attach after the move, so the setup's own move is not counted.
    QSignalSpy resets(works, &Dataset::dataReset);
    QSignalSpy moves(works, &Dataset::currentChanged);
    DatasetReportSource& source = m_f->print->DS_S_Works;

    QStringList names;
    // first, eof and next are the walk a template uses. The current estimate has five work lines.
    for (source.first(); !source.eof(); source.next()) {
        QVERIFY(works->controlsDisabled());
        names << source.value("NAME").toString();
    }
    QCOMPARE(names.size(), 5);
    QCOMPARE(moves.count(), 0); // views are not told while the report walks
    // Only release enables the controls again, and it sends one reset so views reload once instead
    // of once per row.
    source.release();
    QVERIFY(!works->controlsDisabled());
    QCOMPARE(works->recNo(), 2);
    QCOMPARE(resets.count(), 1);

    // Walking the journal: each estimate's lines come along, and afterwards
    // the current estimate and its lines are those of before.
    DatasetReportSource& journal = m_f->print->DS_Smeta;
    QStringList firstLines;
    for (journal.first(); !journal.eof(); journal.next()) {
        source.first();
        firstLines << (source.eof() ? QString() : source.value("NAME").toString());
    }
    QCOMPARE(firstLines, QStringList({"Прокладка кабеля в гофре", "", "Монтаж светильника"}));
    // With both released, estimate 15 is current again, with its five works and the cursor still
    // at record 2.
    journal.release();
    source.release();
    QCOMPARE(smeta->value("NUMBERS").toInt(), 15);
    QCOMPARE(works->recordCount(), 5);
    QCOMPARE(works->recNo(), 2);
    QVERIFY(!smeta->controlsDisabled());
}

// One row per print command: its caption, the report title, texts that must fill a whole cell, and
// phrases that may sit inside longer texts. init does not run before a data function, so a fixture
// is built here only to read stored totals.
void TestFPrint::commands_data() {
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("cells");   // texts that stand alone in a cell
    QTest::addColumn<QStringList>("phrases"); // texts somewhere in the document

    m_f = std::make_unique<PrintFixture>();
    // Reads a stored field of the current estimate from the fixture.
    auto s = [this](const char* field) { return m_f->stored(QString::fromLatin1(field)); };
    // "0.####" keeps up to four decimals and drops trailing zeros, so the coefficient shows as
    // 1.38.
    const QString koef = FormatFloat("0.####", s("S_KOEF").toDouble());
    // The fixture is what the figures below assume.
    QCOMPARE(money(s("SUMMA")), QStringLiteral("44 252.10"));
    QCOMPARE(koef, QStringLiteral("1.38"));
    // The totals that both the estimate and the act show, each in report money format. For
    // example, 44252.1 prints as "44 252.10".
    const QStringList totals{money(s("S_MATER")), money(s("S_WORK")),    money(s("S_PAY")),
                             money(s("SUMMA")),   money(s("SUMMACURR")), koef};
    const QStringList company{"ООО «СтройМастер»", "ИНН/КПП 7701234567/770101001"};

    QTest::newRow("Smeta.fr3")
        << &TFPrint::Np_SmetaClick << "Печать сметы"
        << "Смета"
        << totals + QStringList{"Кабель ВВГнг 3x2.5",         "8 099.00", "4 111.20", "5 460.00", "7 029.00",
                                "Вывоз строительного мусора", "ЭМ-07",    "35.5"}
        << company + QStringList{"СМЕТА № 15",
                                 "от 25 февраля 2017 г.",
                                 "Заказчик: ИП Петров П.П.",
                                 "Задание: Замена электропроводки и отделка",
                                 "Всего по смете, RUR",
                                 "/Иванов И.И./",
                                 "Страница 1 из 1"};
    QTest::newRow("Koef.fr3") << &TFPrint::Np_KfClick << "Коэффициенты на смету"
                              << "Коэффициенты к смете"
                              << QStringList{"Работа на высоте", "1.15", "Срочность", "1.2", koef}
                              << company +
                                     QStringList{"КОЭФФИЦИЕНТЫ К СМЕТЕ № 15", "Общий коэффициент по смете:"};
    QTest::newRow("Pays.fr3") << &TFPrint::Np_Ras_OplClick << "Расходы/Оплаты"
                              << "Расходы и оплаты"
                              << QStringList{"01.03.2017", "3 000.00", "05.03.2017",     "10 000.00",
                                             "-10 000.00", "Аванс",    money(s("S_PAY"))}
                              << company + QStringList{"Баланс по смете (расходы минус оплаты):"};
    QTest::newRow("Act1.fr3") << &TFPrint::N_PrnAktClick << "Акт"
                              << "Акт выполненных работ"
                              << totals + QStringList{"Установка розетки", "4 200.00", "Розетка двойная"}
                              << QStringList{"АКТ № 15",
                                             "сдачи-приемки выполненных работ",
                                             "10 марта 2017 г.",
                                             "ИСПОЛНИТЕЛЬ",
                                             "ЗАКАЗЧИК",
                                             "____________________ /Иванов И.И./",
                                             "Исполнитель: ООО «СтройМастер», ИНН/КПП 7701234567/770101001"};
    QTest::newRow("ObjParam.fr3")
        << &TFPrint::N_PObjParam << "Параметры объекта"
        << "Параметры объекта"
        << QStringList{"Высота потолков, м", "2.7", "Площадь, м2", "54", "Этаж", "3", "Параметр объекта",
                       "Значение",           "№"}
        << QStringList{"ООО «СтройМастер»",
                       "Телефон: +7 495 123-45-67",
                       "ИНН/КПП 7701234567/770101001",
                       "Дата: 10.03.2017",
                       "Параметры объекта к смете",
                       "№ 15 от 25.02.2017",
                       "Объект: Квартира",
                       "Составил ___________________________",
                       "Проверил  ___________________________"};
    QTest::newRow("Tools.fr3") << &TFPrint::N_PrnToolsClick << "По инструментам"
                               << "Инструмент по смете"
                               << QStringList{"ИН-0042", "Склад на Садовой", "12 000.00", "9 600.00"}
                               << company +
                                      QStringList{"Перфоратор Bosch (с кейсом)", "ВЫДАННЫЙ ПО СМЕТЕ № 15"};
    // The journal's last cell is the grand total. It adds estimate 15's SUMMACURR to 200, which
    // the status filter below shows is estimate 16's sum, and to 9000.
    QTest::newRow("Jorn.fr3") << &TFPrint::N_PrnJornalClick << "Журнал смет"
                              << "Журнал смет"
                              << QStringList{"15",
                                             "16",
                                             "17",
                                             "25.02.2017",
                                             "Рабочая",
                                             "Новая",
                                             "Завершена",
                                             "ООО «Вектор»",
                                             "ЗАО «Гранит»",
                                             money(s("SUMMA")),
                                             "150.00",
                                             "9 000.00",
                                             money(s("SUMMACURR").toDouble() + 200 + 9000)}
                              << QStringList{"ЖУРНАЛ СМЕТ", "Всего смет: 3."};
    // The data-only fixture is dropped, and init builds the fixture each row runs against.
    m_f.reset();
}

// Runs one command and checks its caption, one preview with pages, the title and every expected
// text, with no prompt. A second run proves the prepared report is rebuilt, not appended to.
void TestFPrint::commands() {
    QFETCH(Handler, handler);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, phrases);

    // The command entry is found by comparing member pointers, so a handler missing from
    // commands() fails here before anything prints.
    const auto& list = TFPrint::commands();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.handler == handler; });
    QVERIFY(it != list.end());
    QCOMPARE(it->caption, caption);

    TFPrint& p = *m_f->print;
    (p.*handler)();
    QCOMPARE(m_f->previews, 1);
    QVERIFY(m_f->previewPages > 0);
    QCOMPARE(p.reportTitle(), title);
    // texts() lists the texts of the prepared pages. Cells must equal a whole entry; phrases only
    // need to be contained in one.
    const QStringList texts = m_f->texts();
    for (const QString& cell : cells)
        QVERIFY2(texts.contains(cell), qPrintable(cell + " | " + texts.join(" | ")));
    for (const QString& phrase : phrases)
        QVERIFY2(containsText(texts, phrase), qPrintable(phrase + " | " + texts.join(" | ")));
    QVERIFY(m_prompts->shown.isEmpty());

    // Printing again gives the same pages, not twice as many.
    const int pages = p.Rep1.prepared().pageCount();
    (p.*handler)();
    // previews counts every run. The same page count and the same texts show that the first run's
    // pages were cleared.
    QCOMPARE(m_f->previews, 2);
    QCOMPARE(p.Rep1.prepared().pageCount(), pages);
    QCOMPARE(m_f->texts(), texts);
    // The estimate stays the current one.
    QCOMPARE(m_f->stored("NUMBERS").toInt(), 15);
}

// The estimate by sections: works grouped under their types, then materials, each with subtotals
// the template computes, then the stored totals. Lines with no type, or with a type that does not
// exist, are dropped.
void TestFPrint::sectionsLeaveOutLinesWithoutType() {
    TFPrint& p = *m_f->print;
    p.Np_SmetaRClick();
    QCOMPARE(m_f->previews, 1);
    const QStringList texts = m_f->texts();
    // Typed lines under their sections, with sums worked out in the template.
    for (const char* cell :
         {"1.1. Электромонтажные работы", "1.2. Отделочные работы", "Прокладка кабеля в гофре", "5 460.00",
          "9 660.00", "7 029.00", "2.1. Электротовары", "2.2. Сухие смеси", "12 210.20", "3 240.00",
          "Итого по разделу «Электромонтажные работы»:", "Итого по разделу «Сухие смеси»:"})
        QVERIFY2(texts.contains(cell), qPrintable(cell + (" | " + texts.join(" | "))));
    // A line without a type, or with a type that does not exist, is left out.
    for (const char* missing : {"Вывоз строительного мусора", "Демонтаж старой проводки", "Дюбель-хомут"})
        QVERIFY2(!containsText(texts, QString::fromUtf8(missing)), missing);
    // Works come first, then the materials, then the stored totals.
    const int works = texts.indexOf("1.1. Электромонтажные работы");
    // Order is checked by position in the text list. The last occurrence of the sum is taken, so
    // it is the closing total, not an earlier repeat.
    const int materials = texts.indexOf("2.1. Электротовары");
    const int total = texts.lastIndexOf(money(m_f->stored("SUMMA")));
    QVERIFY(works >= 0 && works < materials && materials < total);
    QVERIFY(texts.contains(money(m_f->stored("S_WORK"))));
    QVERIFY(texts.contains(money(m_f->stored("S_MATER"))));
    // The page count the preview got must match the prepared one. The last page's page text shows
    // that count twice, for example 2 of 2.
    const int pages = p.Rep1.prepared().pageCount();
    QCOMPARE(m_f->previewPages, pages);
    QVERIFY2(pages >= 2, "the materials half starts a page of its own");
    QVERIFY(
        containsText(p.Rep1.prepared().pages.last().texts(), QStringLiteral("Страница %1 из %1").arg(pages)));
    // The section queries are closed again.
    for (Dataset* q : {&p.Q1, &p.Q2, &p.Q3, &p.Q4})
        QVERIFY(!q->isActive());

    // A second run, after the queries were closed, reopens them and yields identical pages and
    // texts.
    p.Np_SmetaRClick();
    QCOMPARE(p.Rep1.prepared().pageCount(), pages);
    QCOMPARE(m_f->texts(), texts);
}

// The journal prints only what its dataset shows. Both an added WHERE clause and a filter on the
// dataset narrow the printout, and the count and totals follow.
void TestFPrint::journalFollowsItsFilters() {
    TFPrint& p = *m_f->print;
    // The estimate numbers printed, in order: no other cell of the journal reads like one.
    auto numbers = [this] {
        QStringList result;
        for (const QString& text : m_f->texts())
            if (QStringList({"15", "16", "17"}).contains(text))
                result << text;
        return result;
    };
    p.N_PrnJornalClick();
    QCOMPARE(numbers(), QStringList({"15", "16", "17"}));

    // STATUS=0 leaves estimate 16 alone: its sum is 200.00 and the count line reads one.
    m_f->data->Q_Smeta->setAdditionalWhere("STATUS=0");
    p.N_PrnJornalClick();
    QCOMPARE(numbers(), QStringList({"16"}));
    QVERIFY(containsText(m_f->texts(), "Всего смет: 1."));
    QVERIFY(m_f->texts().contains("200.00"));

    // The WHERE clause is cleared and a filter is set instead. NUMBERS > 15 keeps 16 and 17,
    // showing that the report honours the dataset's filter, not only its query.
    m_f->data->Q_Smeta->setAdditionalWhere(QString());
    m_f->data->Q_Smeta->setFilter("NUMBERS > 15");
    m_f->data->Q_Smeta->setFiltered(true);
    p.N_PrnJornalClick();
    QCOMPARE(numbers(), QStringList({"16", "17"}));
}

// Changes the database behind the tools query without refreshing it, so the tools command must
// read the data again itself.
void TestFPrint::toolsReportReadsIssuedToolsAgain() {
    // Issued in the store window after the estimate's tools were read.
    m_f->db.connection().execute("UPDATE S_TOOLS SET ID_SMETA=1 WHERE ID=2");
    // The query still has the stale single row before printing.
    QCOMPARE(m_f->data->Q_S_Tool->recordCount(), 1);
    m_f->print->N_PrnToolsClick();
    const QStringList texts = m_f->texts();
    QVERIFY(texts.contains("ИН-0051"));
    QVERIFY(texts.contains("16 600.00"));
    // After printing, the shared dataset itself holds both rows, so views see the issued tool as
    // well.
    QCOMPARE(m_f->data->Q_S_Tool->recordCount(), 2);
}

// A missing template is no error. The command still opens a preview, with zero pages and no
// prompt, and the previous report's pages are gone.
void TestFPrint::missingTemplateGivesEmptyReport() {
    TFPrint& p = *m_f->print;
    p.Np_SmetaClick();
    // The estimate prints first, so an empty report afterwards proves the old pages were cleared,
    // not that nothing was ever filled.
    QVERIFY(!p.Rep1.prepared().isEmpty());
    QVERIFY(QFile::remove(m_f->templatePath("Koef.fr3")));
    p.Np_KfClick();
    QCOMPARE(m_f->previews, 2);
    QCOMPARE(m_f->previewPages, 0);
    QVERIFY(p.Rep1.prepared().isEmpty());
    QVERIFY(m_prompts->shown.isEmpty());

    // Without the second half the estimate by sections is its first half.
    QVERIFY(QFile::remove(m_f->templatePath("SmetaR2.fr3")));
    p.Np_SmetaRClick();
    QCOMPARE(m_f->previews, 3);
    QVERIFY(containsText(m_f->texts(), "Раздел 1. Работы"));
    QVERIFY(!containsText(m_f->texts(), "Раздел 2. Материалы"));
    QVERIFY(m_prompts->shown.isEmpty());
}

void TestFPrint::brokenTemplate_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("not XML") << "Smeta.fr3"
                             << QByteArray("<report>\n<band type=\"ReportTitle\" height=\"5\">\n</report>")
                             << "Ошибка в шаблоне Smeta.fr3, строка 3:";
    QTest::newRow("unknown field")
        << "Koef.fr3"
        << QByteArray("<report>\n<band type=\"ReportTitle\" height=\"5\">\n"
                      "<text width=\"50\" height=\"5\">[DS_Smeta.\"NUMBRS\"]</text></band></report>")
        << "Ошибка в шаблоне Koef.fr3, строка 3: неизвестное поле DS_Smeta.\"NUMBRS\"";
    QTest::newRow("second half of the sections")
        << "SmetaR2.fr3"
        << QByteArray("<report>\n<band type=\"MasterData\" dataset=\"DS_Nothing\" height=\"5\"/></report>")
        << "Ошибка в шаблоне SmetaR2.fr3, строка 2:";
}

void TestFPrint::brokenTemplate() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFile broken(m_f->templatePath(file));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(content);
    broken.close();

    TFPrint& p = *m_f->print;
    const QList<TFPrint::PrintCommand>& list = TFPrint::commands();
    // Picks the command by its index in commands(): Smeta.fr3 at 0, Koef.fr3 at 2, SmetaR2.fr3 at
    // 1. This relies on the list keeping that order.
    const int command = file == "Smeta.fr3" ? 0 : file == "Koef.fr3" ? 2 : 1;
    (p.*list[command].handler)();
    // The run must end with exactly one error, no preview, an empty report, closed queries and no
    // source still holding. A failure unwinds everything the run set up.
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown[0].kind, MsgKind::Error);
    QVERIFY2(m_prompts->shown[0].text.startsWith(message), qPrintable(m_prompts->shown[0].text));
    QCOMPARE(m_f->previews, 0);
    QVERIFY(p.Rep1.prepared().isEmpty());
    for (Dataset* q : {&p.Q1, &p.Q2, &p.Q3, &p.Q4})
        QVERIFY(!q->isActive());
    for (DatasetReportSource* s : p.reportDatasets())
        QVERIFY(!s->isHolding());

    // The program goes on: the other commands still print.
    p.N_PObjParam();
    QCOMPARE(m_f->previews, 1);
    QCOMPARE(m_prompts->shown.size(), 1);
}

// Exports the printed estimate to PDF and reads its text back. The figures and names must survive
// the export, and the first page must carry a non-null image.
void TestFPrint::pdfHoldsTheFigures() {
    m_f->print->Np_SmetaClick();
    const QString file = m_f->folder.filePath("smeta.pdf");
    exportPdf(m_f->print->Rep1.prepared(), file, m_f->print->reportTitle());
    const QString text = pdfText(file);
    for (const QString& expected :
         {QStringLiteral("СМЕТА № 15"), QStringLiteral("ООО «СтройМастер»"),
          QStringLiteral("Кабель ВВГнг 3x2.5"), money(m_f->stored("S_MATER")), money(m_f->stored("S_WORK")),
          money(m_f->stored("SUMMA")), money(m_f->stored("S_PAY")), QStringLiteral("Всего по смете, RUR")})
        QVERIFY2(text.contains(expected), qPrintable(expected + " missing in:\n" + text));
    // The logo from the settings is on the page.
    const PreparedPage& page = m_f->print->Rep1.prepared().pages.first();
    // Any image item with data passes; the image is not compared with the logo bytes from the
    // settings.
    QVERIFY(std::any_of(page.items.begin(), page.items.end(), [](const PreparedItem& i) {
        return i.kind == PreparedItemKind::Image && !i.image.isNull();
    }));
}

// The running number of every table of every template shows 1000 to 9999 on
// one line, as a journal of a few years or a long estimate needs.
void TestFPrint::numberColumnHoldsFourDigits() {
    // Scans the template files directly, so it checks templates that no test prints. The count of
    // nine pins that set.
    const QDir folder(templatesSourceFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.fr3")}, QDir::Files);
    QCOMPARE(files.size(), 9);
    int columns = 0;
    for (const QString& file : files) {
        const ReportTemplate tpl = ReportTemplate::load(folder.filePath(file));
        for (const ReportBand* band : tpl.allBands())
            for (const ReportObject& o : band->objects) {
                // A number column is a text object whose only part is the system Line value. A
                // text that mixes Line with other parts is not counted.
                const bool lineNumber = o.kind == ReportObject::Kind::Text && o.parts.size() == 1 &&
                                        o.parts.front().expr &&
                                        o.parts.front().expr->kind == ReportExpr::Kind::System &&
                                        o.parts.front().expr->system == ReportSystemValue::Line;
                if (!lineNumber)
                    continue;
                ++columns;
                // The layout leaves 0.5 mm on either side of a text.
                for (const QString& number : {QStringLiteral("1000"), QStringLiteral("8888")})
                    QVERIFY2(
                        ReportTextMetrics::breakLines(o.font, number, o.rect.width() - 1, o.wordWrap)
                                .size() == 1,
                        qPrintable(
                            QStringLiteral("%1, line %2: %3 mm").arg(file).arg(o.line).arg(o.rect.width())));
            }
    }
    // Requires at least nine such columns across all files, so a scan that matched nothing fails.
    QVERIFY(columns >= 9);
}

// Rows for the three documents with long tables. Each gives the texts a later page may begin with,
// and the heading of the closing totals.
void TestFPrint::continuedTablesRepeatTheirHeading_data() {
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QStringList>("headings"); // what a page may start with
    QTest::addColumn<QString>("summary");      // the heading of the closing totals
    QTest::newRow("Smeta.fr3") << &TFPrint::Np_SmetaClick
                               << QStringList{"Материалы", "Работы", "Итоги по смете"} << "Итоги по смете";
    QTest::newRow("sections") << &TFPrint::Np_SmetaRClick
                              << QStringList{"Раздел 1. Работы", "Раздел 2. Материалы", "Итоги по смете"}
                              << "Итоги по смете";
    QTest::newRow("Act1.fr3") << &TFPrint::N_PrnAktClick
                              << QStringList{"Исполнитель выполнил, а Заказчик принял следующие работы:",
                                             "При выполнении работ использованы материалы:", "Итоги по акту"}
                              << "Итоги по акту";
}

// With pages of lines, every page after the first starts with a heading:
// the column titles of a table that goes on, or the totals' own heading.
// The act's totals, which begin a page of their own here, are no bare table.
void TestFPrint::continuedTablesRepeatTheirHeading() {
    QFETCH(Handler, handler);
    QFETCH(QStringList, headings);
    QFETCH(QString, summary);
    // Replaces init's fixture with one whose database gets many lines, plus twelve materials with
    // IDs 501 to 512 at price 10. That pushes the act's totals onto a page of their own.
    m_f = std::make_unique<PrintFixture>([](FbConnection& c) {
        PrintFixture::addManyLines(c);
        // So many more materials that the act's totals begin a page.
        for (int i = 1; i <= 12; ++i)
            c.execute(
                QStringLiteral("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF, ID_TYPE) "
                               "VALUES (:ID, 1, :NAME, 'шт', 10, 1, 1, 1)"),
                {{"ID", 500 + i}, {"NAME", QStringLiteral("Крепеж %1").arg(i)}});
    });
    (m_f->print.get()->*handler)();
    const PreparedReport& report = m_f->print->Rep1.prepared();
    // At least three pages, so more than one continuation page is checked.
    QVERIFY(report.pageCount() >= 3);
    bool summaryStartsAPage = false;
    // The first page is skipped. Every later page must begin with one of the allowed headings.
    for (int p = 1; p < report.pageCount(); ++p) {
        const PreparedPage& page = report.pages[p];
        // The first text of the first band below the page's top.
        const PreparedItem* first = nullptr;
        // Finds the topmost text outside the page footer. With the 0.01 tolerance, the earlier
        // item wins among texts at the same height.
        for (const PreparedItem& item : page.items)
            if (item.kind == PreparedItemKind::Text &&
                page.bands[item.band].type != ReportBandType::PageFooter &&
                (!first || item.rect.top() < first->rect.top() - 0.01))
                first = &item;
        QVERIFY(first);
        QVERIFY2(headings.contains(first->plainText()),
                 qPrintable(QStringLiteral("page %1 starts with %2").arg(p + 1).arg(first->plainText())));
        // Counts a page only when it begins with the totals band's own heading, not a table
        // heading with the same words.
        summaryStartsAPage =
            summaryStartsAPage ||
            (first->plainText() == summary && page.bands[first->band].type == ReportBandType::ReportSummary);
    }
    // Only the act's data forces its totals onto a new page. For the other rows the totals may
    // share a page.
    if (QTest::currentDataTag() == QLatin1String("Act1.fr3"))
        QVERIFY2(summaryStartsAPage, "the act's totals should begin a page here");
}

// QTEST_MAIN builds the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestFPrint)
#include "tst_fprint.moc"
