// The estimate window on a real database: opening and saving, the header
// choices and the rate, the line commands, editors and keys, and the totals
// each action stores.
#include "core/app/operations.h"
#include "core/data/shareddatasets.h"
#include "modal.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/estimate/fsmeta.h"
#include "ui/refbooks/fvib.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbedits.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace kalvero;

namespace {

// Shared by every test: one row in each book and estimate 1 with number 5, status 10, currency
// RUR, rate 1, S_KOEF 1 and SUMMACURR 77. The tests lean on these values: the work's price 100
// gives 250 for 2.5 units, status 10 shows as the second status text, and SUMMACURR 77 must
// survive a rate change.
const QStringList kBooks = {
    "INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Отделка', 0)",
    "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (1, 1, 'Штукатурка', 'м2', 100)",
    "INSERT INTO TYPE_KOEF (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Сезон', 0)",
    "INSERT INTO KOEF (ID_KOEF, ID_TYPE, NAME, PRICE) VALUES (1, 1, 'Зимний', 1.15)",
    "INSERT INTO TYPE_CUST (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Фирмы', 0)",
    "INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME, CONTACT, INFO) VALUES (1, 1, 'ООО Ромашка', '+7 "
    "900', 'опт')",
    "INSERT INTO TYPE_OBJ (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Дома', 0)",
    "INSERT INTO OBJECTS (ID_OBJECT, ID_TYPE, NAME) VALUES (1, 1, 'Дом на Озёрной')",
    "INSERT INTO TYPE_CONT (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Бригады', 0)",
    "INSERT INTO CONTRACTORS (ID_CONTRACTOR, ID_TYPE, NAME, CONTACT, INFO) VALUES (1, 1, 'Бригада Петрова', "
    "'+7 902', 'отделка')",
    "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF, SUMMACURR) "
    "VALUES (1, 0, 5, 10, '2024-03-01', 'RUR', 1, 1, 77)",
};

} // namespace

// Each test opens the window modally through show and acts on it from a callback that whenModal
// runs once the named window appears; the database is checked after ShowModal returns.
class TestFSmeta : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void texts();
    void newEstimateSavedOnOpening_data();
    void newEstimateSavedOnOpening();
    void addWorkThroughPopupMenu_data();
    void addWorkThroughPopupMenu();
    void popupMenuFollowsPage_data();
    void popupMenuFollowsPage();
    void deleteAsksPageQuestion_data();
    void deleteAsksPageQuestion();
    void koefDeleteRecomputes_data();
    void koefDeleteRecomputes();
    void leavingRateStoresRateAndMaterials();
    void newPayment_data();
    void newPayment();
    void headerChoice_data();
    void headerChoice();
    void rateVisibility_data();
    void rateVisibility();
    void refusedSaveKeepsWindowOpen_data();
    void refusedSaveKeepsWindowOpen();
    void saveIsOneTransaction();
    void materialEditorLiveSum();
    void lineEditorsAskForTheirFirstValue_data();
    void lineEditorsAskForTheirFirstValue();
    void releaseTools();
    void statusTexts();
    void filteredLinesStillCounted();

private:
    // Runs a statement without parameters on the test connection.
    void exec(const QString& sql) { m_db->connection().execute(sql); }
    // Gives the first row of the query, or an empty map when none is found, so a value read from
    // it is then null.
    QVariantMap row(const QString& sql) {
        const auto rows = m_db->connection().select(sql);
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }
    // The count is aliased N so that row can read it by name.
    int count(const QString& table) { return row("SELECT COUNT(*) AS N FROM " + table).value("N").toInt(); }
    // Defaults to estimate 1 from kBooks, the one reload makes current.
    QVariantMap estimate(int id = 1) {
        return row(QStringLiteral("SELECT * FROM SMETA WHERE ID_SMETA = %1").arg(id));
    }
    // Reads the database again into every dataset, the estimate current.
    void reload() {
        // openAll rereads every dataset; locate then makes estimate 1 current, so the window edits
        // it and not whichever row comes first.
        m_data->openAll();
        m_data->Q_Smeta->locate("ID_SMETA", 1);
    }
    // The journal's "Добавить смету" before it opens the window.
    void journalAdd() {
        // The values set here are the ones newEstimateSavedOnOpening finds stored after the window
        // closes; the row is left appended, not posted.
        Dataset* smeta = m_data->Q_Smeta;
        smeta->append();
        smeta->setValue("ID_GROUPS", 0);
        smeta->setValue("DATES", QDate::currentDate());
        smeta->setValue("STATUS", 0);
        smeta->setValue("CURR", "RUR");
        smeta->setValue("S_KOEF", 1.0);
    }
    // The callback is registered before ShowModal because ShowModal blocks until the window
    // closes; the result is the window's code, ResultOk or ResultCancel.
    int show(std::function<void(QWidget*)> whileShown) {
        whenModal("FSmeta", std::move(whileShown));
        return m_smeta->ShowModal();
    }
    static void closeWith(QWidget* window, const char* button) {
        child<QPushButton>(window, button)->click();
    }
    // The tab indexes follow the captions checked in texts, 0 for materials through 5 for tools;
    // each page's grid is named Gr followed by its index plus one.
    static void toPage(QWidget* window, int index) {
        child<QTabWidget>(window, "PGCont1")->setCurrentIndex(index);
    }

    // Declared in the order init builds them; cleanup releases the window first and the database
    // last.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_data;
    std::unique_ptr<Operations> m_ops;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // Holds the settings file, so settings the windows write go to a temporary ini file that is
    // removed with the directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<TFVib> m_vib;
    std::unique_ptr<TFSmeta> m_smeta;
};

// Builds the database, the datasets and their operations as in the program, opens all datasets,
// then the prompts, the settings, the choice window and the estimate window; TFSmeta takes the
// choice window, so it is made after it.
void TestFSmeta::init() {
    m_db = std::make_unique<TempDatabase>();
    for (const QString& sql : kBooks)
        exec(sql);
    // Rows made through the window get keys above the ones written by the tests.
    for (const char* table :
         {"SMETA", "S_WORKS", "S_MATERIALS", "S_KOEF", "S_PAYMENT", "OBJ_PARAM", "S_TOOLS"})
        exec(QStringLiteral("ALTER SEQUENCE GEN_%1_ID RESTART WITH 100").arg(QLatin1String(table)));
    m_data = std::make_unique<SharedDatasets>(m_db->connection());
    // As in the program: the line editors' posts go through the estimate operations.
    m_ops = std::make_unique<Operations>(m_db->connection());
    m_ops->bind(*m_data);
    m_data->openAll();
    // The tests queue answers in confirmAnswers and read back from texts the questions and
    // messages that were shown.
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_dir->filePath("kalvero.ini"), QSettings::IniFormat);
    m_vib = std::make_unique<TFVib>(*m_data, *m_settings);
    m_smeta = std::make_unique<TFSmeta>(*m_data, *m_settings, *m_vib);
}

// The pending count is taken first but compared only after every reset, because a failing QCOMPARE
// returns from the function and would otherwise leave the objects alive.
void TestFSmeta::cleanup() {
    const int pendingModals = dropPendingModals();
    // The estimate window goes before the choice window, the settings and the datasets it refers
    // to.
    m_smeta.reset();
    m_vib.reset();
    m_settings.reset();
    m_dir.reset();
    m_prompts.reset();
    m_data.reset();
    m_ops.reset();
    m_db.reset();
    QCOMPARE(pendingModals, 0); // every window a test waited for did show
}

// Checks the window's fixed texts and layout: page captions, grid columns and titles, labels, tool
// tips and both menus.
void TestFSmeta::texts() {
    QWidget* w = m_smeta.get();
    QCOMPARE(w->objectName(), "FSmeta");
    QCOMPARE(w->windowTitle(), "Смета");
    auto* pages = child<QTabWidget>(w, "PGCont1");
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    QCOMPARE(captions,
             QStringList({"Материалы", "Работы", "Коэффициенты", "Платежи", "Параметры", "Инструменты"}));
    QCOMPARE(child<DataGrid>(w, "Gr1")->datasetModel()->columns(),
             QStringList({"NAME", "NUM", "ED", "PRICE", "KOEF", "SUMMA", "TYPES"}));
    // Column 6 is TYPES in both grids, titled differently for materials and works.
    QCOMPARE(child<DataGrid>(w, "Gr1")->columnTitle(6), "Тип");
    QCOMPARE(child<DataGrid>(w, "Gr2")->columnTitle(6), "Раздел");
    QCOMPARE(child<DataGrid>(w, "Gr4")->datasetModel()->columns(),
             QStringList({"INFO", "DATE_R", "DATE_O", "DATE_ALL", "SUMMA_R", "SUMMA_O", "BALANCE"}));
    // Column 3 of the payments grid is DATE_ALL, titled ">".
    QCOMPARE(child<DataGrid>(w, "Gr4")->columnTitle(3), ">");
    QCOMPARE(child<DataGrid>(w, "Gr6")->datasetModel()->columns(),
             QStringList({"NAME", "SHIFR", "PRICE", "INFO", "STORE"}));
    auto* state = child<DBComboBox>(w, "CB_State");
    // The status texts line up with the combo's codes 0, 10 and 20, the values stored in STATUS.
    QCOMPARE(m_smeta->statusTexts(), QStringList({"Новая", "Рабочая", "Завершена"}));
    QCOMPARE(state->codes(), QVariantList({0, 10, 20}));
    const QList<QPair<const char*, QString>> labels = {{"L_SMater", "Итого по материалам:"},
                                                       {"L_SWork", "Итого по работам"},
                                                       {"L_SKoef", "Общий коэффициент:"},
                                                       {"L_SPay", "Баланс:"},
                                                       {"L_Kurs", "Курс"},
                                                       {"L_Summa", "Всего по смете"},
                                                       {"L_Num", "№ сметы"}};
    for (const auto& [name, text] : labels)
        QCOMPARE(child<QLabel>(w, name)->text(), text);
    QCOMPARE(child<QPushButton>(w, "B_Post")->toolTip(), "Записать изменения");
    QCOMPARE(child<QPushButton>(w, "B_Cancel")->toolTip(), "Отмена изменений");
    QCOMPARE(child<QToolButton>(w, "B_Zak")->toolTip(), "Выбрать из списка");
    QCOMPARE(child<QToolButton>(w, "RzToolButton1")->toolTip(), "Вернуть все инструменты на места хранения");
    QCOMPARE(child<QAction>(w, "aSmetaCalc")->toolTip(), "Рассчитать смету");
    QStringList popup;
    for (QAction* a : child<QMenu>(w, "Pop_Sm")->actions())
        popup << (a->isSeparator() ? "-" : a->objectName() + ":" + a->text());
    // Separators are recorded as "-", other actions as objectName:text, so both order and wording
    // are checked.
    QCOMPARE(popup, QStringList({"Np_Add:Добавить", "Np_Del:Удалить", "-", "Np_Ras:Рассчитать"}));
    QStringList prints;
    for (QAction* a : child<QMenu>(w, "Pop_Print")->actions())
        prints << a->text();
    QCOMPARE(prints, QStringList({"Печать сметы", "Печать сметы с разделами", "Коэффициенты на смету",
                                  "Расходы/Оплаты", "Акт", "Параметры объекта", "По инструментам"}));
    // Without a store window or a report module their commands cannot be used.
    QVERIFY(!child<QAction>(w, "aMatAdd")->isEnabled());
    QVERIFY(!child<QAction>(w, "aTolAdd")->isEnabled());
    QVERIFY(!child<QToolButton>(w, "B_Prn")->isEnabled());
    QString printed;
    // Setting a print hook enables the print button; each print action then passes the hook the
    // name of its handler.
    m_smeta->setPrintHook([&](const QString& handler) { printed = handler; });
    QVERIFY(child<QToolButton>(w, "B_Prn")->isEnabled());
    child<QAction>(w, "N_PrnTools")->trigger();
    QCOMPARE(printed, "N_PrnToolsClick");
}

void TestFSmeta::newEstimateSavedOnOpening_data() {
    QTest::addColumn<QString>("leave");
    QTest::newRow("Отмена") << "B_Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close box") << "close";
}

// Opening the window on an appended estimate posts it at once: while open the table holds two
// estimates, the new one numbered 12 + 1 = 13, and the counter is 13. Whichever of the three ways
// the window is left, the address typed after that save is cancelled, while the row with its
// journal values stays.
void TestFSmeta::newEstimateSavedOnOpening() {
    QFETCH(QString, leave);
    exec("UPDATE CFG SET NUMBERS = 12");
    reload();
    journalAdd();
    QString idShown, numberShown;
    int rowsWhileOpen = 0;
    // Everything inside runs while the window is shown; values are captured before leaving and
    // compared after ShowModal returns.
    const int result = show([&](QWidget* w) {
        idShown = child<DBText>(w, "DBText1")->text();
        numberShown = child<DBDecimalEdit>(w, "E_Num")->value().toString();
        rowsWhileOpen = count("SMETA");
        QTest::keyClicks(child<DBEdit>(w, "E_Adr"), "Lenina 5");
        if (leave == "Escape")
            QTest::keyClick(w, Qt::Key_Escape);
        else if (leave == "close")
            w->close();
        else
            closeWith(w, "B_Cancel");
    });
    QCOMPARE(result, TFSmeta::ResultCancel);
    QCOMPARE(rowsWhileOpen, 2);
    QCOMPARE(numberShown, "13");
    // The estimate is read back by the ID the window displayed, since the sequence gives it a key
    // of 100 or more.
    const QVariantMap saved = estimate(idShown.toInt());
    QCOMPARE(saved.value("ID_GROUPS").toInt(), 0);
    QCOMPARE(saved.value("DATES").toDate(), QDate::currentDate());
    QCOMPARE(saved.value("STATUS").toInt(), 0);
    QCOMPARE(saved.value("CURR").toString(), "RUR");
    QCOMPARE(saved.value("S_KOEF").toDouble(), 1.0);
    QCOMPARE(saved.value("NUMBERS").toInt(), 13);
    QVERIFY(saved.value("ADDRESS").isNull()); // typed after the save, cancelled
    QCOMPARE(row("SELECT NUMBERS FROM CFG").value("NUMBERS").toInt(), 13);
    QVERIFY(!m_data->Q_Smeta->isEditing());
}

void TestFSmeta::addWorkThroughPopupMenu_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("footer");
    QTest::newRow("2,5") << "2,5" << 2.5 << 250.0 << "250.00";
    QTest::newRow("0") << "" << 0.0 << 0.0 << "0.00";
}

// On the works page, Add opens the choice window on the work book, and choosing the work opens the
// quantity prompt, where the comma is the decimal sign: 2,5 × price 100 = 250.00 in the grid
// footer. An empty entry adds the work with quantity 0.
void TestFSmeta::addWorkThroughPopupMenu() {
    QFETCH(QString, typed);
    QFETCH(double, quantity);
    QFETCH(double, total);
    QFETCH(QString, footer);
    reload();
    QString title, footerShown;
    QStringList columns;
    const int result = show([&](QWidget* w) {
        toPage(w, 1);
        // Each whenModal is registered before the action that opens its window, because that
        // action blocks until the window closes; the quantity prompt's callback is therefore set
        // before B_Vib is clicked.
        whenModal("FVib", [&](QWidget* vib) {
            title = vib->windowTitle();
            columns = child<DataGrid>(vib, "G2")->datasetModel()->columns();
            whenModal("SForm2", [&](QWidget* pop) {
                auto* num = child<DecimalEdit>(pop, "E_Num");
                // selectAll so that the typed text replaces whatever the prompt shows.
                num->selectAll();
                QTest::keyClicks(num, typed);
                child<QPushButton>(pop, "B_NumAdd")->click();
            });
            child<QPushButton>(vib, "B_Vib")->click();
        });
        // Returns only after the choice window and the quantity prompt have closed, so the footer
        // already includes the new line.
        child<QAction>(w, "Np_Add")->trigger();
        footerShown = child<DataGrid>(w, "Gr2")->footerText("SUMMA");
        closeWith(w, "B_Post");
    });
    QCOMPARE(result, TFSmeta::ResultOk);
    // The caption starts with a space, as the window sets it.
    QCOMPARE(title, " Работы");
    QCOMPARE(columns, QStringList({"NAME", "ED", "PRICE"}));
    QCOMPARE(footerShown, footer);
    const QVariantMap line = row("SELECT * FROM S_WORKS WHERE ID_SMETA = 1");
    QCOMPARE(line.value("NAME").toString(), "Штукатурка");
    QCOMPARE(line.value("ED").toString(), "м2");
    QCOMPARE(line.value("PRICE").toDouble(), 100.0);
    QCOMPARE(line.value("ID_TYPE").toInt(), 1);
    QCOMPARE(line.value("KOEF").toDouble(), 1.0);
    QCOMPARE(line.value("NUM").toDouble(), quantity);
    // With RATE 1 and S_KOEF 1 from kBooks and no materials, posting stores the works total as
    // S_WORK, SUMMA and SUMMACURR alike.
    const QVariantMap saved = estimate();
    QCOMPARE(saved.value("S_WORK").toDouble(), total);
    QCOMPARE(saved.value("S_MATER").toDouble(), 0.0);
    QCOMPARE(saved.value("SUMMA").toDouble(), total);
    QCOMPARE(saved.value("SUMMACURR").toDouble(), total);
}

// For each page, the window that Add opens and its caption, or the hook called instead: materials
// and tools call hooks, the other pages open a dialog. The payments page has no Insert row here;
// newPayment covers its Insert key.
void TestFSmeta::popupMenuFollowsPage_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hook");
    QTest::addColumn<bool>("insertKey"); // the list's Insert key instead of the menu
    QTest::newRow("materials") << 0 << ""
                               << ""
                               << "materials" << false;
    QTest::newRow("works") << 1 << "FVib"
                           << " Работы"
                           << "" << false;
    QTest::newRow("coefficients") << 2 << "FVib"
                                  << " Коэфициенты"
                                  << "" << false;
    QTest::newRow("payments") << 3 << "FEPay"
                              << "Платеж"
                              << "" << false;
    QTest::newRow("parameters") << 4 << "FEObjParam"
                                << "Параметр"
                                << "" << false;
    QTest::newRow("tools") << 5 << ""
                           << ""
                           << "tools" << false;
    QTest::newRow("materials, Insert") << 0 << ""
                                       << ""
                                       << "materials" << true;
    QTest::newRow("works, Insert") << 1 << "FVib"
                                   << " Работы"
                                   << "" << true;
    QTest::newRow("coefficients, Insert") << 2 << "FVib"
                                          << " Коэфициенты"
                                          << "" << true;
    QTest::newRow("parameters, Insert") << 4 << "FEObjParam"
                                        << "Параметр"
                                        << "" << true;
    QTest::newRow("tools, Insert") << 5 << ""
                                   << ""
                                   << "tools" << true;
}

void TestFSmeta::popupMenuFollowsPage() {
    QFETCH(int, page);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QString, hook);
    QFETCH(bool, insertKey);
    reload();
    QStringList hooks;
    // The hooks only record that they were called, so no store window is needed.
    m_smeta->setStoreMaterialsHook([&] { hooks << "materials"; });
    m_smeta->setStoreToolsHook([&] { hooks << "tools"; });
    QString shown;
    show([&](QWidget* w) {
        toPage(w, page);
        // Escape closes whatever dialog opens, so nothing is added.
        if (!window.isEmpty())
            whenModal(window, [&](QWidget* dialog) {
                shown = dialog->windowTitle();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        if (insertKey)
            QTest::keyClick(child<DataGrid>(w, qPrintable(QStringLiteral("Gr%1").arg(page + 1))),
                            Qt::Key_Insert);
        else
            child<QAction>(w, "Np_Add")->trigger();
        closeWith(w, "B_Cancel");
    });
    QCOMPARE(shown, caption);
    QCOMPARE(hooks, hook.isEmpty() ? QStringList() : QStringList{hook});
    // No line is written in any table the dialogs could fill.
    QCOMPARE(count("S_PAYMENT") + count("OBJ_PARAM") + count("S_WORKS") + count("S_KOEF"), 0);
}

// The Delete key asks a question worded for the page; Yes removes the line and No keeps it. The
// coefficients page is left to koefDeleteRecomputes.
void TestFSmeta::deleteAsksPageQuestion_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("answer");
    QTest::newRow("material") << 0 << "S_MATERIALS"
                              << "Удалить материал?" << true;
    QTest::newRow("work") << 1 << "S_WORKS"
                          << "Удалить работу?" << true;
    QTest::newRow("payment") << 3 << "S_PAYMENT"
                             << "Удалить платеж?" << true;
    QTest::newRow("parameter") << 4 << "OBJ_PARAM"
                               << "Удалить параметр?" << true;
    QTest::newRow("work, No") << 1 << "S_WORKS"
                              << "Удалить работу?" << false;
}

void TestFSmeta::deleteAsksPageQuestion() {
    QFETCH(int, page);
    QFETCH(QString, table);
    QFETCH(QString, question);
    QFETCH(bool, answer);
    // A bare line keyed 1 on estimate 1, in the table of the page under test.
    exec(QStringLiteral("INSERT INTO %1 (ID, ID_SMETA) VALUES (1, 1)").arg(table));
    // Totals set to values no calculation would give, so they show whether a delete recomputed
    // them.
    exec("UPDATE SMETA SET S_MATER = 5, S_WORK = 7 WHERE ID_SMETA = 1");
    reload();
    // One queued answer, since the delete asks exactly once.
    m_prompts->confirmAnswers << answer;
    show([&](QWidget* w) {
        toPage(w, page);
        QTest::keyClick(child<DataGrid>(w, qPrintable(QStringLiteral("Gr%1").arg(page + 1))), Qt::Key_Delete);
        closeWith(w, "B_Post");
    });
    QCOMPARE(m_prompts->texts(), QStringList{question});
    QCOMPARE(count(table), answer ? 0 : 1);
    // Deleting a line leaves the stored totals until the next calculation.
    QCOMPARE(estimate().value("S_MATER").toDouble(), 5.0);
    QCOMPARE(estimate().value("S_WORK").toDouble(), 7.0);
}

// S_KOEF is the product of the coefficient lines' prices: 1.15 × 1.2 = 1.38. Deleting the first
// line leaves 1.2, and an empty list gives 1 and asks nothing. The footer shows the product
// without fixed decimals.
void TestFSmeta::koefDeleteRecomputes_data() {
    QTest::addColumn<QVariantList>("prices");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<int>("linesLeft");
    QTest::addColumn<double>("product");
    QTest::addColumn<QString>("footer");
    const QStringList asked{"Удалить коэффициент?"};
    QTest::newRow("No keeps the line") << QVariantList{1.15, 1.2} << false << asked << 2 << 1.38 << "1.38";
    QTest::newRow("Yes deletes the current line")
        << QVariantList{1.15, 1.2} << true << asked << 1 << 1.2 << "1.2";
    QTest::newRow("empty list asks nothing") << QVariantList{} << true << QStringList() << 0 << 1.0 << "1";
}

void TestFSmeta::koefDeleteRecomputes() {
    QFETCH(QVariantList, prices);
    QFETCH(bool, answer);
    QFETCH(QStringList, questions);
    QFETCH(int, linesLeft);
    QFETCH(double, product);
    QFETCH(QString, footer);
    // Starts from 0, so any other stored value was written by the window; even with the answer No,
    // the product 1.38 is stored.
    exec("UPDATE SMETA SET S_KOEF = 0 WHERE ID_SMETA = 1");
    // Keys 1, 2 and so on, in price order, so the first line is the 1.15 one.
    for (int i = 0; i < prices.size(); ++i)
        exec(QStringLiteral("INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (%1, 1, 'К%1', %2)")
                 .arg(i + 1)
                 .arg(prices[i].toDouble()));
    reload();
    m_prompts->confirmAnswers << answer;
    QString footerShown;
    QStringList askedOnPress;
    show([&](QWidget* w) {
        toPage(w, 2);
        auto* grid = child<DataGrid>(w, "Gr3");
        // The first line is made current, so Yes deletes the 1.15 line.
        m_data->Q_S_Koef->first();
        // The list acts when the key is released, not when it goes down.
        QTest::keyPress(grid, Qt::Key_Delete);
        askedOnPress = m_prompts->texts();
        QTest::keyRelease(grid, Qt::Key_Delete);
        footerShown = grid->footerText("PRICE");
        closeWith(w, "B_Cancel");
    });
    QVERIFY(askedOnPress.isEmpty());
    QCOMPARE(m_prompts->texts(), questions);
    QCOMPARE(count("S_KOEF"), linesLeft);
    // Stored although the window is left with B_Cancel, so the recomputed product is written when
    // the delete key acts.
    QCOMPARE(estimate().value("S_KOEF").toDouble(), product);
    QCOMPARE(footerShown, footer);
}

// With a currency other than RUR the rate field shows; typing 1,5 and moving the focus away stores
// RATE 1.5 and S_MATER 10 × 3 × 1 = 30, although the window is then cancelled. SUMMACURR keeps its
// 77 and SUMMA stays null, so leaving the rate does not compute them.
void TestFSmeta::leavingRateStoresRateAndMaterials() {
    exec("UPDATE SMETA SET CURR = 'USD', RATE = 1, S_MATER = 0 WHERE ID_SMETA = 1");
    exec("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 1, 'Гипс', 10, 3, 1)");
    reload();
    bool rateVisible = false;
    show([&](QWidget* w) {
        // The window is made active so that setFocus moves the focus and the rate edit loses it
        // when the address edit takes it.
        QApplication::setActiveWindow(w);
        auto* rate = child<DBDecimalEdit>(w, "E_Rate");
        rateVisible = rate->isVisible();
        rate->setFocus();
        rate->selectAll();
        QTest::keyClicks(rate, "1,5");
        child<DBEdit>(w, "E_Adr")->setFocus();
        closeWith(w, "B_Cancel");
    });
    QVERIFY(rateVisible);
    const QVariantMap saved = estimate();
    QCOMPARE(saved.value("RATE").toDouble(), 1.5);
    QCOMPARE(saved.value("S_MATER").toDouble(), 30.0);
    QCOMPARE(saved.value("SUMMACURR").toDouble(), 77.0);
    QVERIFY(saved.value("SUMMA").isNull());
}

void TestFSmeta::newPayment_data() {
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("lines");
    QTest::newRow("Отмена") << "B_Cancel" << 0;
    QTest::newRow("Escape") << "Escape" << 0;
    QTest::newRow("Записать") << "B_Post" << 1;
}

// The Insert key opens the payment editor, where 100 typed as spent shows a balance of 100.00.
// Only Записать keeps the payment, in the dataset and in the table, even though the estimate
// window is then cancelled.
void TestFSmeta::newPayment() {
    QFETCH(QString, close);
    QFETCH(int, lines);
    reload();
    QString balance, title;
    int datasetLines = -1;
    show([&](QWidget* w) {
        toPage(w, 3);
        whenModal("FEPay", [&](QWidget* editor) {
            title = editor->windowTitle();
            QTest::keyClicks(child<DBDecimalEdit>(editor, "SumRas"), "100");
            balance = child<DBText>(editor, "DBT_Balance")->text();
            if (close == "Escape")
                QTest::keyClick(editor, Qt::Key_Escape);
            else
                closeWith(editor, qPrintable(close));
        });
        // The payments list acts when the key goes down.
        QTest::keyPress(child<DataGrid>(w, "Gr4"), Qt::Key_Insert);
        // Read after keyPress returns, which is after the editor has closed.
        datasetLines = m_data->Q_S_Payment->recordCount();
        closeWith(w, "B_Cancel");
    });
    QCOMPARE(title, "Платеж");
    QCOMPARE(balance, "100.00");
    QCOMPARE(datasetLines, lines);
    QCOMPARE(count("S_PAYMENT"), lines);
}

// Each header button opens the choice window on its book, with its caption and columns; choosing
// copies the chosen row's ID and texts into the estimate's own fields and moves the focus to the
// next header control. Cancelling the choice leaves those fields null.
void TestFSmeta::headerChoice_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QVariantMap>("copies");
    QTest::addColumn<QString>("nextFocus");
    QTest::addColumn<QString>("bookTable");
    const QVariantMap customer{{"ID_CUSTOMERS", 1},
                               {"CUSTOM_NAME", "ООО Ромашка"},
                               {"CUSTOM_KONT", "+7 900"},
                               {"CUSTOM_INFO", "опт"}};
    const QStringList withContacts{"NAME", "CONTACT", "INFO"};
    QTest::newRow("customer") << "B_Zak" << true << "Заказчик" << withContacts << customer << "B_Obj"
                              << "CUSTOMERS";
    QTest::newRow("object") << "B_Obj" << true << "Объект" << QStringList{"NAME"}
                            << QVariantMap{{"ID_OBJECTS", 1}, {"OBJECT_NAME", "Дом на Озёрной"}} << "E_Adr"
                            << "OBJECTS";
    QTest::newRow("contractor") << "B_Pod" << true << "Подрядчик" << withContacts
                                << QVariantMap{{"ID_CONTRACTORS", 1},
                                               {"CONTR_NAME", "Бригада Петрова"},
                                               {"CONTR_KONT", "+7 902"},
                                               {"CONTR_INFO", "отделка"}}
                                << "E_Inf"
                                << "CONTRACTORS";
    // The customer keys with null values, since estimate 1 holds none of them.
    QVariantMap nothing;
    for (auto it = customer.begin(); it != customer.end(); ++it)
        nothing.insert(it.key(), QVariant());
    QTest::newRow("customer, dialog cancelled")
        << "B_Zak" << false << "Заказчик" << withContacts << nothing << "B_Obj"
        << "CUSTOMERS";
}

void TestFSmeta::headerChoice() {
    QFETCH(QString, button);
    QFETCH(bool, choose);
    QFETCH(QString, caption);
    QFETCH(QStringList, columns);
    QFETCH(QVariantMap, copies);
    QFETCH(QString, nextFocus);
    QFETCH(QString, bookTable);
    reload();
    QString title, focused;
    QStringList shownColumns;
    const int result = show([&](QWidget* w) {
        // Made active so that the focus after the choice can be read from focusWidget.
        QApplication::setActiveWindow(w);
        whenModal("FVib", [&](QWidget* vib) {
            title = vib->windowTitle();
            shownColumns = child<DataGrid>(vib, "G2")->datasetModel()->columns();
            closeWith(vib, choose ? "B_Vib" : "B_Otm");
        });
        child<QToolButton>(w, qPrintable(button))->click();
        // Read after the click returns, that is after the choice window has closed.
        focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        closeWith(w, "B_Post");
    });
    QCOMPARE(result, TFSmeta::ResultOk);
    QCOMPARE(title, caption);
    QCOMPARE(shownColumns, columns);
    QCOMPARE(focused, nextFocus);
    // The copies stay as chosen when the book changes later.
    exec(QStringLiteral("UPDATE %1 SET NAME = 'Другое имя'").arg(bookTable));
    m_data->Q_Smeta->refresh();
    const QVariantMap saved = estimate();
    for (auto it = copies.begin(); it != copies.end(); ++it) {
        QCOMPARE(saved.value(it.key()).toString(), it.value().toString());
        // toString gives an empty string for null and for empty text alike, so nullness is
        // compared on its own.
        QCOMPARE(saved.value(it.key()).isNull(), it.value().isNull());
        // The refreshed dataset shows the copies too, not the renamed book entry.
        QCOMPARE(m_data->Q_Smeta->value(it.key()).toString(), it.value().toString());
    }
}

// The rate label and edit and the main-currency label and field show only when the estimate's
// currency is not RUR, and they follow a switch in either direction.
void TestFSmeta::rateVisibility_data() {
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("switchTo");
    QTest::addColumn<bool>("visible");
    QTest::newRow("main currency") << "RUR"
                                   << "" << false;
    QTest::newRow("another currency") << "USD"
                                      << "" << true;
    QTest::newRow("switched to another") << "RUR"
                                         << "EUR" << true;
    QTest::newRow("switched back to main") << "USD"
                                           << "RUR" << false;
}

void TestFSmeta::rateVisibility() {
    QFETCH(QString, currency);
    QFETCH(QString, switchTo);
    QFETCH(bool, visible);
    exec(QStringLiteral("UPDATE SMETA SET CURR = '%1' WHERE ID_SMETA = 1").arg(currency));
    reload();
    QList<bool> shown;
    show([&](QWidget* w) {
        if (!switchTo.isEmpty()) {
            auto* combo = child<DBLookupCombo>(w, "CB_Curr");
            // findData looks the currency up by its code.
            const int index = combo->findData(switchTo);
            // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so
            // it is emitted here by hand.
            combo->setCurrentIndex(index);
            emit combo->activated(index); // the list closes on the chosen currency
        }
        for (const char* name : {"L_Kurs", "E_Rate", "L_DBMCurr", "SP_MCurr"})
            shown << child<QWidget>(w, name)->isVisible();
        closeWith(w, "B_Cancel");
    });
    // All four widgets share the expected visibility.
    QCOMPARE(shown, QList<bool>(4, visible));
}

// Two ways a save is refused: a description over 200 characters, and a trigger raising
// SMETA_CLOSED when NEED is 'closed'. Each row gives the refused value, the value that then saves,
// and the text the message must contain.
void TestFSmeta::refusedSaveKeepsWindowOpen_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("message");
    QTest::newRow("description too long") << ""
                                          << "INFO" << QString(201, 'x') << "Кухня и ванная"
                                          << "Текст поля «Информация» длиннее 200 символов";
    QTest::newRow("refused by a trigger") << "CREATE TRIGGER SMETA_GUARD FOR SMETA BEFORE UPDATE AS BEGIN "
                                             "IF (NEW.NEED = 'closed') THEN EXCEPTION SMETA_CLOSED; END"
                                          << "NEED"
                                          << "closed"
                                          << "repair"
                                          << "Смета закрыта";
}

// A refused save shows one message starting with the write-error line and holding the reason, and
// keeps the window open and the estimate in edit with the bad value; typing the good value and
// posting again closes the window with ResultOk and stores it.
void TestFSmeta::refusedSaveKeepsWindowOpen() {
    QFETCH(QString, trigger);
    QFETCH(QString, field);
    QFETCH(QString, bad);
    QFETCH(QString, good);
    QFETCH(QString, message);
    if (!trigger.isEmpty()) {
        // The exception must exist before the trigger that raises it is created.
        exec("CREATE EXCEPTION SMETA_CLOSED 'Смета закрыта'");
        exec(trigger);
    }
    reload();
    auto type = [&](QWidget* w, const QString& text) {
        if (field == "INFO") {
            // The memo takes no more than fits: a text too long can only come from elsewhere.
            if (text.size() > 200)
                m_data->Q_Smeta->setValue("INFO", text);
            else
                child<DBMemo>(w, "E_Inf")->setPlainText(text);
        } else {
            // NEED is typed into E_Zad, replacing its whole text.
            auto* edit = child<DBEdit>(w, "E_Zad");
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
    };
    bool openAfterRefusal = false, stillEditing = false;
    QVariant kept;
    QStringList messages;
    const int result = show([&](QWidget* w) {
        type(w, bad);
        closeWith(w, "B_Post");
        // Read right after the refused post, while the window is still up.
        openAfterRefusal = w->isVisible();
        stillEditing = m_data->Q_Smeta->isEditing();
        kept = m_data->Q_Smeta->value(field);
        messages = m_prompts->texts();
        type(w, good);
        closeWith(w, "B_Post");
    });
    QVERIFY(openAfterRefusal);
    QVERIFY(stillEditing);
    QCOMPARE(kept.toString(), bad);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Ошибка записи\r"), qPrintable(messages[0]));
    QVERIFY2(messages[0].contains(message), qPrintable(messages[0]));
    QCOMPARE(result, TFSmeta::ResultOk);
    QCOMPARE(estimate().value(field).toString(), good);
}

// "Записать" writes the estimate and every list at once: when the last
// dataset of the save order is refused, nothing is written, the counter stays
// and the window keeps everything typed; the next "Записать" writes it all.
void TestFSmeta::saveIsOneTransaction() {
    // A parameter and a tool line on estimate 1, both changed below.
    exec("INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME, PARAM) VALUES (1, 1, 'Площадь', '40')");
    exec("INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME) VALUES (1, 1, 3, 'Дрель')");
    // The counter is 12 before; the final 5 shows that the successful save wrote the estimate's
    // number.
    exec("UPDATE CFG SET NUMBERS = 12");
    exec("CREATE EXCEPTION TOOL_BUSY 'Инструмент в ремонте'");
    // Refuses updating a tool line whose INFO becomes 'в ремонте', so the save fails at the tools
    // dataset.
    exec("CREATE TRIGGER TOOL_GUARD FOR S_TOOLS BEFORE UPDATE AS BEGIN "
         "IF (NEW.INFO = 'в ремонте') THEN EXCEPTION TOOL_BUSY; END");
    reload();
    const QVariantMap before = estimate();
    bool openAfterRefusal = false;
    QStringList messages;
    QVariantMap written;
    QString paramKept, toolKept;
    const int result = show([&](QWidget* w) {
        auto* need = child<DBEdit>(w, "E_Zad");
        need->selectAll();
        QTest::keyClicks(need, "paint");
        m_data->Q_Obj_Param->setValue("PARAM", "42"); // as its editor leaves it, closed by the title bar
        // This change is the one the trigger refuses.
        m_data->Q_S_Tool->setValue("INFO", "в ремонте");
        closeWith(w, "B_Post");
        openAfterRefusal = w->isVisible();
        messages = m_prompts->texts();
        // Read after the refusal: the header's NEED still holds its old value, so its write was
        // undone with the rest.
        written = estimate();
        paramKept = m_data->Q_Obj_Param->value("PARAM").toString();
        toolKept = m_data->Q_S_Tool->value("INFO").toString();
        // A value the trigger lets through, so the second Записать writes the header, the
        // parameter and the tool together.
        m_data->Q_S_Tool->setValue("INFO", "в чехле");
        closeWith(w, "B_Post");
    });
    QVERIFY(openAfterRefusal);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Ошибка записи\r"), qPrintable(messages[0]));
    QVERIFY2(messages[0].contains("Инструмент в ремонте"), qPrintable(messages[0]));
    QCOMPARE(written.value("NEED"), before.value("NEED")); // the header was not written either
    QCOMPARE(paramKept, QString("42"));
    QCOMPARE(toolKept, QString("в ремонте"));

    QCOMPARE(result, TFSmeta::ResultOk);
    QCOMPARE(estimate().value("NEED").toString(), QString("paint"));
    QCOMPARE(row("SELECT PARAM FROM OBJ_PARAM WHERE ID = 1").value("PARAM").toString(), QString("42"));
    QCOMPARE(row("SELECT INFO FROM S_TOOLS WHERE ID = 1").value("INFO").toString(), QString("в чехле"));
    QCOMPARE(row("SELECT NUMBERS FROM CFG").value("NUMBERS").toInt(), 5); // the estimate's number
}

// Enter on the materials grid opens the material editor; typing 2,5 as the quantity updates the
// shown sum at once to 2.5 × 100 × 1 = 250.00. Typing 0 as the coefficient leaves 1.0 both in the
// edit and in the dataset. Posting writes the line but not the estimate's totals.
void TestFSmeta::materialEditorLiveSum() {
    exec("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES (1, 1, 'Гипс', 'кг', "
         "100, 1, 1)");
    reload();
    QString title, sum;
    QVariant koefShown, koefStored;
    show([&](QWidget* w) {
        whenModal("FEMater", [&](QWidget* editor) {
            title = editor->windowTitle();
            // The editor is made active so that setFocus moves the focus between its edits.
            QApplication::setActiveWindow(editor);
            auto* quantity = child<DBDecimalEdit>(editor, "E_MKol");
            quantity->setFocus();
            quantity->selectAll();
            QTest::keyClicks(quantity, "2,5");
            sum = child<DBText>(editor, "DBT_Summa")->text();
            auto* koef = child<DBDecimalEdit>(editor, "E_MKoef");
            koef->setFocus();
            koef->selectAll();
            QTest::keyClicks(koef, "0");
            koefShown = koef->value();
            koefStored = m_data->Q_S_Mater->value("KOEF");
            closeWith(editor, "B_Post");
        });
        QTest::keyClick(child<DataGrid>(w, "Gr1"), Qt::Key_Return);
        closeWith(w, "B_Cancel");
    });
    QCOMPARE(title, "Материал");
    QCOMPARE(sum, "250.00");
    QCOMPARE(koefShown, QVariant(1.0));
    QCOMPARE(koefStored, QVariant(1.0));
    const QVariantMap line = row("SELECT * FROM S_MATERIALS WHERE ID = 1");
    QCOMPARE(line.value("NUM").toDouble(), 2.5);
    QCOMPARE(line.value("KOEF").toDouble(), 1.0);
    QCOMPARE(estimate().value("S_MATER").toDouble(), 0.0); // editing a line does not recompute
}

// A line editor opens with the focus in its first value, the text selected:
// typing replaces it.
void TestFSmeta::lineEditorsAskForTheirFirstValue_data() {
    // Each row names the page, the editor it opens, and the expected focus as the edit's name
    // followed by its selected text.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus"); // the edit's name and its selected text
    QTest::newRow("a material, Enter") << 0 << "FEMater"
                                       << "E_MKol: 12.5";
    QTest::newRow("a payment, added") << 3 << "FEPay"
                                      << "E_PNaz: ";
    QTest::newRow("a parameter, added") << 4 << "FEObjParam"
                                        << "E_OName: ";
}

// The focused widget is read as a line edit: "(no edit)" marks a focus elsewhere, and a note marks
// a partial selection, so the expected string checks both where the focus is and that the whole
// text is selected. The material row opens the existing line through Enter and shows its quantity
// 12.5; the other rows add a new, empty line.
void TestFSmeta::lineEditorsAskForTheirFirstValue() {
    QFETCH(int, page);
    QFETCH(QString, window);
    exec("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES (1, 1, 'Гипс', 'кг', "
         "100, 12.5, 1)");
    reload();
    QString focused;
    show([&](QWidget* w) {
        toPage(w, page);
        whenModal(window, [&](QWidget* editor) {
            auto* edit = qobject_cast<QLineEdit*>(editor->focusWidget());
            focused = edit ? edit->objectName() + ": " + edit->selectedText() : QStringLiteral("(no edit)");
            if (edit && edit->selectedText() != edit->text())
                focused += QStringLiteral(" (not the whole text)");
            closeWith(editor, "B_Cancel");
        });
        if (page == 0)
            QTest::keyClick(child<DataGrid>(w, "Gr1"), Qt::Key_Return);
        else
            child<QAction>(w, "Np_Add")->trigger();
        closeWith(w, "B_Cancel");
    });
    // QTEST compares with the current data row's focus column.
    QTEST(focused, "focus");
}

// Two tools from store 7 on estimate 1. Delete on one asks once and takes it off the list; the
// button then takes off the rest without asking. Both rows stay in S_TOOLS with ID_SMETA cleared
// and their store unchanged, although the window is cancelled.
void TestFSmeta::releaseTools() {
    for (int id : {1, 2})
        exec(QStringLiteral("INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, SHIFR) VALUES (%1, 1, 7, "
                            "'Дрель', 'D1-%1')")
                 .arg(id));
    reload();
    m_prompts->confirmAnswers << true;
    int afterOne = -1, afterAll = -1;
    show([&](QWidget* w) {
        toPage(w, 5);
        // Tool 1 is made current, the one Delete acts on.
        m_data->Q_S_Tool->locate("ID", 1);
        QTest::keyClick(child<DataGrid>(w, "Gr6"), Qt::Key_Delete);
        afterOne = m_data->Q_S_Tool->recordCount();
        child<QToolButton>(w, "RzToolButton1")->click();
        afterAll = m_data->Q_S_Tool->recordCount();
        closeWith(w, "B_Cancel");
    });
    QCOMPARE(m_prompts->texts(), QStringList{"Удалить инструмент?"});
    QCOMPARE(afterOne, 1);
    QCOMPARE(afterAll, 0);
    const auto units = m_db->connection().select("SELECT * FROM S_TOOLS ORDER BY ID");
    QCOMPARE(units.size(), 2); // back in their store, not deleted
    for (const QVariantMap& unit : units) {
        QVERIFY(unit.value("ID_SMETA").isNull());
        QCOMPARE(unit.value("ID_STORE").toInt(), 7);
    }
}

// STAT stays empty until the window's main-window callback returns true; then STATUS 10 of
// estimate 1 shows as the second status text. The callback reads mainShown by reference, so
// changing it takes effect at the next refresh.
void TestFSmeta::statusTexts() {
    reload();
    QCOMPARE(m_data->Q_Smeta->value("STAT").toString(), QString()); // during start-up
    bool mainShown = true;
    m_smeta->setMainWindowVisible([&] { return mainShown; });
    m_data->Q_Smeta->refresh();
    QCOMPARE(m_data->Q_Smeta->value("STAT").toString(), "Рабочая");
    // Another interface language renames the list, and the status texts with it.
    child<DBComboBox>(m_smeta.get(), "CB_State")->setItemText(1, "В работе");
    // refreshRecord rereads the row, so STAT picks up the renamed item 1 of the status combo.
    m_data->Q_Smeta->refreshRecord();
    QCOMPARE(m_data->Q_Smeta->value("STAT").toString(), "В работе");
    mainShown = false;
    m_data->Q_Smeta->refresh();
    QCOMPARE(m_data->Q_Smeta->value("STAT").toString(), QString());
}

// Two material lines of 10 and 20. Filtering the grid's first column to one name leaves the footer
// at 10.00, while the calculate button counts both lines: 10 + 20 = 30 for S_MATER and, with no
// works and S_KOEF 1, for SUMMA.
void TestFSmeta::filteredLinesStillCounted() {
    exec("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 1, 'Гипс', 10, 1, 1)");
    exec("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (2, 1, 'Цемент', 20, 1, 1)");
    reload();
    QString footer;
    show([&](QWidget* w) {
        auto* grid = child<DataGrid>(w, "Gr1");
        // Column 0 is NAME.
        grid->setFilterText(0, "Гипс");
        footer = grid->footerText("SUMMA");
        child<QToolButton>(w, "B_Ras")->click();
        closeWith(w, "B_Post");
    });
    QCOMPARE(footer, "10.00");                              // the list shows one line
    QCOMPARE(estimate().value("S_MATER").toDouble(), 30.0); // the estimate counts both
    QCOMPARE(estimate().value("SUMMA").toDouble(), 30.0);
}

// QTEST_MAIN creates a full application, which the windows shown here need.
QTEST_MAIN(TestFSmeta)
#include "tst_fsmeta.moc"
