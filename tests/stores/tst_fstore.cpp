// The store window on a real database: its modes, a transfer through the
// "Перенос" pop-up, tools bought into a store through the selection dialog,
// material issued to the current estimate, and the colours of tool rows.
#include "core/data/shareddatasets.h"
#include "core/stores/storeops.h"
#include "modal.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/refbooks/fvib.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/stores/fstore.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/dbpaneledit.h"
#include "ui/widgets/decimaledit.h"
#include "ui/widgets/speedform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

// Keys of the two stores made in init: A is 'Основной', B is 'Объект'; both sit under the one
// store type 1.
enum StoreId { A = 1, B = 2 };
// Name of the only stock row init makes; it is bound as a query parameter and checked against the
// grid, the SF_Add label and stock().
const QString kCement = QStringLiteral("Цемент");

// Where a pop-up puts the typing: the focused control's name, and whether its
// whole text is selected so that typing replaces it.
QString focusOf(QWidget* pop) {
    QWidget* focused = pop->focusWidget();
    if (!focused)
        return QStringLiteral("(none)");
    // Only a line edit with some text that is not wholly selected is marked; an empty edit or a
    // control of another kind reports just its name. For example, E_Count holding a fully selected
    // "0" gives "E_Count", while the same edit with only a cursor in it gives "E_Count (not
    // selected)".
    const auto* edit = qobject_cast<QLineEdit*>(focused);
    if (edit && !edit->text().isEmpty() && edit->selectedText() != edit->text())
        return focused->objectName() + QStringLiteral(" (not selected)");
    return focused->objectName();
}

// Focuses the edit and selects all of it first, so the keystrokes replace what it holds rather
// than add to it: "0" followed by typing "4" ends as "4", not "04" or "40".
void typeInto(DecimalEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

// Each test slot gets a fresh database and a fresh window from init, so no slot sees rows, stock
// or journal entries left by another.
class TestFStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modes_data();
    void modes();
    void transfer_data();
    void transfer();
    void buyToolsIntoStore();
    void issueToEstimate();
    void toolRowColours();
    void toolTransferAndChoice();
    void editPopupOnDoubleClick();
    void cancelledPurchaseLeavesNothing_data();
    void cancelledPurchaseLeavesNothing();
    void toolStoreShownNotEdited();
    void editPopupLabelsAsGridTitles();

private:
    FbConnection& db() { return m_db->connection(); }
    void openOnStore(TFStore::Mode mode, int page);
    QStringList stock();
    int journalRows();

    // Declared in the order init builds them; TFStore holds the datasets, the ini, the selection
    // window and the store operations, so cleanup resets them from the window backwards.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_data;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_ini;
    std::unique_ptr<TFVib> m_vib;
    std::unique_ptr<StoreOps> m_ops;
    std::unique_ptr<TFStore> m_store;
};

// The seed is two stores, estimate 7 with one work worth 100, 10 bags of cement at 50 in store A,
// one drill in the tool book and one contractor; store A holds no tool units yet.
void TestFStore::init() {
    m_db = std::make_unique<TempDatabase>();
    FbConnection& c = db();
    c.execute("INSERT INTO TYPE_STORE (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Склады', 0)");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (1, 1, 'Основной')");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (2, 1, 'Объект')");
    // S_MATER and SUMMA start at zero, so issueToEstimate can check the totals the issue writes: 4
    // bags at 50 give S_MATER 200, and with the 100 work SUMMA becomes 300.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, CURR, RATE, S_KOEF, S_MATER, SUMMA) "
              "VALUES (7, 0, 7, 'RUR', 1, 1, 0, 0)");
    c.execute(
        "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 7, 'Монтаж', 100, 1, 1)");
    // The key comes from the generator, so the tests find this row by name or store, never by ID.
    c.execute("INSERT INTO ST_MATERIALS (ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, INFO) "
              "VALUES (NEXT VALUE FOR GEN_ST_MATERIALS_ID, 4, 1, :N, 'меш', 50, 10, 'М500')",
              {{"N", kCement}});
    c.execute("INSERT INTO TYPE_TOOL (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Электро', 0)");
    c.execute("INSERT INTO TOOLS (ID_TOOL, ID_TYPE, NAME, ED, PRICE, INFO, AMORTIZ) "
              "VALUES (1, 1, 'Дрель', 'шт', 1500, 'ударная', 10)");
    // The only contractor; transfer expects the worker list of the pop-up to hold exactly this
    // name.
    c.execute("INSERT INTO CONTRACTORS (ID_CONTRACTOR, ID_TYPE, NAME) VALUES (1, 1, 'Петров')");

    // Opened and positioned before the window exists; the later checks look for issued lines and
    // tools under ID_SMETA 7, so estimate 7 must be the current row.
    m_data = std::make_unique<SharedDatasets>(c);
    m_data->openAll();
    m_data->Q_Smeta->locate("ID_SMETA", 7);
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The ini lives in a temporary directory, so grid layouts the window saves on close go there;
    // modes reads them back from the "StoreProp" group.
    m_ini = std::make_unique<QSettings>(m_dir->filePath("kalvero.ini"), QSettings::IniFormat);
    m_vib = std::make_unique<TFVib>(*m_data, *m_ini);
    m_ops = std::make_unique<StoreOps>(db());
    m_store = std::make_unique<TFStore>(*m_data, *m_ini, *m_vib, *m_ops);
}

void TestFStore::cleanup() {
    // Any handler queued by whenModal that is still pending fails the test, since the dialog it
    // waited for never opened.
    QCOMPARE(dropPendingModals(), 0);
    // The window goes first because it refers to everything reset after it; the database goes last
    // because the datasets and operations use its connection.
    m_store.reset();
    m_ops.reset();
    m_vib.reset();
    m_ini.reset();
    m_prompts.reset();
    m_data.reset();
    m_db.reset();
}

// Shows the window (not modally) on store A and the given page.
void TestFStore::openOnStore(TFStore::Mode mode, int page) {
    // The mode is set before show so the tabs and buttons are laid out for it; store A is then
    // located so the pages list store A's rows before the page is chosen.
    m_store->setMode(mode);
    m_store->show();
    QVERIFY(m_data->Q_Store->locate("ID_STORE", A));
    m_store->setPage(page);
    QCOMPARE(m_store->page(), page);
}

// "store:name:num" of every stock row, ordered.
QStringList TestFStore::stock() {
    // Sorted by store and then quantity so each transfer case can compare a fixed list;
    // QString::arg on a double drops a zero fraction, so 6.0 appears as "1:Цемент:6".
    QStringList rows;
    for (const QVariantMap& row :
         db().select("SELECT ID_STORE, NAME, NUM FROM ST_MATERIALS ORDER BY ID_STORE, NUM"))
        rows << QStringLiteral("%1:%2:%3")
                    .arg(row.value("ID_STORE").toInt())
                    .arg(row.value("NAME").toString())
                    .arg(row.value("NUM").toDouble());
    return rows;
}

int TestFStore::journalRows() {
    // Counts the rows of the operations journal; each accepted transfer adds exactly one, and a
    // refused one adds none.
    return db().execute("SELECT COUNT(*) AS N FROM ST_OPERS").value("N").toInt();
}

void TestFStore::modes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("toolsTab");
    QTest::addColumn<bool>("materialsTab");
    // True only in the mode "Все": the navigators and transfer buttons show there, while the buy
    // and select buttons show only in the two choosing modes.
    QTest::addColumn<bool>("keeping"); // navigators and transfer buttons
    QTest::addColumn<int>("firstPage");

    // "Все" shows both tabs and opens on the tools page (0); each choosing mode shows only its own
    // tab and opens on it.
    QTest::newRow("Все") << int(TFStore::Mode::All) << "Склады" << true << true << true << 0;
    QTest::newRow("материалы") << int(TFStore::Mode::Materials) << "Материалы" << false << true << false << 1;
    QTest::newRow("инструменты") << int(TFStore::Mode::Tools) << "Инструменты" << true << false << false << 0;
}

void TestFStore::modes() {
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(bool, toolsTab);
    QFETCH(bool, materialsTab);
    QFETCH(bool, keeping);
    QFETCH(int, firstPage);

    bool seen = false;
    // The handler runs when the window named "FStore" opens modally, inside the Show call below;
    // seen proves it ran before that call returned.
    whenModal("FStore", [&](QWidget* window) {
        seen = true;
        QCOMPARE(window->windowTitle(), caption);
        auto* pages = child<QTabWidget>(window, "PgStore");
        QCOMPARE(pages->tabText(0), QString("Инструменты"));
        QCOMPARE(pages->tabText(1), QString("Материалы"));
        QCOMPARE(pages->isTabVisible(0), toolsTab);
        QCOMPARE(pages->isTabVisible(1), materialsTab);
        QCOMPARE(pages->currentIndex(), firstPage);
        // The two loops check opposite sides: in keeping mode the navigators and transfer buttons
        // are visible and the buy and select buttons hidden, and in a choosing mode the reverse.
        for (const char* name : {"Nav_Tool", "Nav_Mater", "B_TSend", "B_MSend"})
            QVERIFY2(child<QWidget>(window, name)->isHidden() != keeping, name);
        for (const char* name : {"B_TBuy", "B_MBuy", "B_TSelect", "B_MSelect"})
            QVERIFY2(child<QWidget>(window, name)->isHidden() == keeping, name);
        QCOMPARE(child<QPushButton>(window, "B_TSend")->toolTip(), QString("Перенести"));
        QCOMPARE(child<QPushButton>(window, "B_MBuy")->text(), QString("Купить"));
        QCOMPARE(child<QPushButton>(window, "B_MBuy")->toolTip(), QString("Купить, напрямую"));
        QCOMPARE(child<QPushButton>(window, "B_TSelect")->toolTip(), QString("Выбрать инструмент"));
        QCOMPARE(child<QPushButton>(window, "B_MSelect")->toolTip(), QString("Выбрать материалы"));
        QCOMPARE(child<QPushButton>(window, "B_MClose")->toolTip(), QString("Выход"));
        QCOMPARE(child<QWidget>(window, "Tree1")->toolTip(), QString("Группы складов"));
        auto* grid = child<DataGrid>(window, "Grd_Mater");
        QCOMPARE(grid->datasetModel()->columns(),
                 QStringList({"NAME", "ED", "PRICE", "NUM", "INFO", "KOEF"}));
        QCOMPARE(child<DataGrid>(window, "Grd_Tool")->datasetModel()->columns(),
                 QStringList({"NAME", "SHIFR", "PRICE", "INFO", "STORE"}));
        QCOMPARE(child<DBNavigator>(window, "Nav_Mater")->hints().value(4), QString("Вставить"));
        // Closing through the close button of the page in view is what makes the Show call return
        // Rejected.
        child<QPushButton>(window, firstPage == 0 ? "B_TClose" : "B_MClose")->click();
    });
    int result = -1;
    switch (TFStore::Mode(mode)) {
    case TFStore::Mode::All:
        result = m_store->ShowAll();
        break;
    case TFStore::Mode::Materials:
        result = m_store->ShowForMaterials();
        break;
    case TFStore::Mode::Tools:
        result = m_store->ShowForTools();
        break;
    }
    QVERIFY(seen);
    QCOMPARE(result, int(QDialog::Rejected));
    // The grid layouts are kept when the window closes.
    m_ini->sync();
    QVERIFY(m_ini->childGroups().contains("StoreProp"));
}

void TestFStore::transfer_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("journal");

    // A refused transfer must leave the single row in store A at 10 and write no journal row.
    const QStringList untouched{"1:Цемент:10"};
    // Moving 4 of 10 leaves 6 in store A and puts 4 into store B; sorted by store, the rows are
    // "1:Цемент:6" then "2:Цемент:4", with one journal row.
    QTest::newRow("4 of 10") << "Объект"
                             << "4"
                             << "Перенос выполнен" << QStringList{"1:Цемент:6", "2:Цемент:4"} << 1;
    // Each refusal is met with its own message: more than the stock holds, a zero quantity, or the
    // row's own store picked as the target.
    QTest::newRow("12 of 10") << "Объект"
                              << "12"
                              << "Нет такого количества!" << untouched << 0;
    QTest::newRow("0") << "Объект"
                       << "0"
                       << "Неверное количество" << untouched << 0;
    QTest::newRow("same store") << "Основной"
                                << "4"
                                << "Не выбран склад" << untouched << 0;
}

void TestFStore::transfer() {
    QFETCH(QString, target);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    QFETCH(int, journal);

    openOnStore(TFStore::Mode::All, TFStore::MaterialsPage);
    QCOMPARE(m_data->Q_ST_Mater->value("NAME").toString(), kCement);
    QStringList workers;
    bool numShown = false;
    QString focused;
    whenModal("SForm2", [&](QWidget* pop) {
        focused = focusOf(pop); // a material's quantity is asked first
        auto* stores = child<DBLookupCombo>(pop, "LCBox1");
        QCOMPARE(stores->currentText(), QString("Основной")); // starts on the row's own store
        auto* worker = child<QComboBox>(pop, "E_Worker");
        for (int i = 0; i < worker->count(); ++i)
            workers << worker->itemText(i);
        QCOMPARE(worker->currentText(), QString());
        // Picks the only contractor, whose name the journal row must then carry as WORKER.
        worker->setCurrentIndex(0);
        numShown = child<QWidget>(pop, "Pn_Num")->isVisible();
        const int index = stores->findText(target);
        QVERIFY(index >= 0);
        stores->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated in Qt, and the pop-up may react only to
        // that signal, so it is emitted by hand as a user's pick would.
        emit stores->activated(index);
        typeInto(child<DecimalEdit>(pop, "E_Num"), quantity);
        child<QPushButton>(pop, "B_Move")->click();
    });
    // The click opens SForm2 modally; the handler above answers it before click returns.
    child<QPushButton>(m_store.get(), "B_MSend")->click();

    QCOMPARE(workers, QStringList{"Петров"});
    QVERIFY(numShown);
    QCOMPARE(m_prompts->texts(), QStringList{message});
    // A transfer that is done is reported as information, and each refusal as an error.
    QCOMPARE(m_prompts->shown.first().kind, journal ? MsgKind::Info : MsgKind::Error);
    QCOMPARE(stock(), rows);
    QCOMPARE(journalRows(), journal);
    if (journal) {
        const QVariantMap op =
            db().select("SELECT TYPE_OPER, ID_STORE_FROM, ID_STORE_TO, NUM, WORKER FROM ST_OPERS").value(0);
        QCOMPARE(op.value("TYPE_OPER").toInt(), 2);
        QCOMPARE(op.value("ID_STORE_FROM").toInt(), int(A));
        QCOMPARE(op.value("ID_STORE_TO").toInt(), int(B));
        QCOMPARE(op.value("WORKER").toString(), QString("Петров"));
    }
    // The page shows the selected store's stock as it now stands, nothing left half-edited.
    QVERIFY(!m_data->Q_ST_Mater->isEditing());
    QCOMPARE(m_data->Q_ST_Mater->value("ID_STORE").toInt(), int(A));
    // The quantity field of store A's row: "1:Цемент:6" gives 6 after a transfer, and the
    // untouched row gives 10.
    QCOMPARE(m_data->Q_ST_Mater->value("NUM").toDouble(), rows.first().section(':', 2).toDouble());
}

void TestFStore::buyToolsIntoStore() {
    openOnStore(TFStore::Mode::All, TFStore::ToolsPage);
    auto* grid = child<DataGrid>(m_store.get(), "Grd_Tool");
    // Store A starts with no tool units; the drill exists only in the tool book.
    QCOMPARE(grid->recordCount(), 0);
    QString vibCaption;
    // The FVib handler queues the SForm2 handler before clicking B_Vib, so the quantity pop-up
    // that opens during the choice is already answered with 2.
    whenModal("FVib", [&](QWidget* window) {
        vibCaption = window->windowTitle();
        whenModal("SForm2", [&](QWidget* pop) {
            typeInto(child<DecimalEdit>(pop, "E_Num"), "2");
            child<QPushButton>(pop, "B_NumAdd")->click();
        });
        child<QPushButton>(window, "B_Vib")->click();
    });
    // Insert on the tool navigator opens the selection window instead of adding an empty row.
    child<DBNavigator>(m_store.get(), "Nav_Tool")->BtnClick(DBNavigator::nbInsert);

    QCOMPARE(vibCaption, QString("Инструменты"));
    QCOMPARE(m_prompts->texts(), QStringList());
    // Two free units of the store, listed on the page.
    QCOMPARE(grid->recordCount(), 2);
    Dataset* units = grid->dataset();
    QVERIFY(!units->isEditing());
    for (int rec = 0; rec < 2; ++rec) {
        QCOMPARE(units->valueAt(rec, units->fieldIndex("NAME")).toString(), QString("Дрель"));
        // A null ID_SMETA marks a free unit, and only free units are listed on the page.
        QVERIFY(units->valueAt(rec, units->fieldIndex("ID_SMETA")).isNull());
        QCOMPARE(units->valueAt(rec, units->fieldIndex("ID_STORE")).toInt(), int(A));
        QCOMPARE(units->valueAt(rec, units->fieldIndex("STORE")).toString(), QString("Основной"));
    }
    QCOMPARE(db().execute("SELECT COUNT(*) AS N FROM S_TOOLS WHERE ID_SMETA IS NULL AND ID_STORE = 1")
                 .value("N")
                 .toInt(),
             2);
}

void TestFStore::issueToEstimate() {
    openOnStore(TFStore::Mode::Materials, TFStore::MaterialsPage);
    QString name, unit;
    QString focused;
    // SF_Add is the quantity pop-up that issuing a stock row to the estimate opens.
    whenModal("SF_Add", [&](QWidget* pop) {
        // Typing goes into the quantity at once, replacing its 0.
        focused = focusOf(pop);
        QCOMPARE(child<DecimalEdit>(pop, "E_Count")->text(), QString("0"));
        name = child<QLabel>(pop, "L_Name")->text();
        unit = child<QLabel>(pop, "L_Ed")->text();
        // The price is locked, so the stock price of 50 is used; the check on PRICE below confirms
        // it.
        QVERIFY(!child<DecimalEdit>(pop, "E_Price")->isEnabled());
        typeInto(child<DecimalEdit>(pop, "E_Count"), "4");
        child<QPushButton>(pop, "B_Add")->click();
    });
    child<QPushButton>(m_store.get(), "B_MSelect")->click();

    QCOMPARE(focused, QString("E_Count"));
    QCOMPARE(name, kCement);
    QCOMPARE(unit, QString("меш"));
    // Choosing from the store ends the window with Accepted, unlike the Rejected close in modes.
    QCOMPARE(m_store->result(), int(QDialog::Accepted)); // "Выбрать" closes with OK
    QVERIFY(!m_store->isVisible());
    QCOMPARE(m_prompts->texts(), QStringList());
    const QVariantMap line =
        db().execute("SELECT COUNT(*) AS N, MAX(NUM) AS NUM, MAX(KOEF) AS KOEF, MAX(PRICE) AS PRICE "
                     "FROM S_MATERIALS WHERE ID_SMETA = 7");
    QCOMPARE(line.value("N").toInt(), 1);
    QCOMPARE(line.value("NUM").toDouble(), 4.0);
    QCOMPARE(line.value("KOEF").toDouble(), 1.0);
    QCOMPARE(line.value("PRICE").toDouble(), 50.0);
    QCOMPARE(stock(), QStringList{"1:Цемент:6"});
    // S_MATER is 4 × 50 = 200; SUMMA 300 also takes in the 100 of the seeded work.
    const QVariantMap smeta = db().execute("SELECT S_MATER, SUMMA FROM SMETA WHERE ID_SMETA = 7");
    QCOMPARE(smeta.value("S_MATER").toDouble(), 200.0);
    QCOMPARE(smeta.value("SUMMA").toDouble(), 300.0);
    // The estimate's materials dataset already shows the new line, without a refresh by the test.
    QCOMPARE(m_data->Q_S_Mater->recordCount(), 1);
}

void TestFStore::toolRowColours() {
    // Two free units, one without and one with an inventory number, plus a third issued to
    // estimate 7, which the page must not list.
    db().execute("INSERT INTO S_TOOLS (ID, ID_STORE, NAME, SHIFR) VALUES (1, 1, 'Болгарка', NULL)");
    db().execute("INSERT INTO S_TOOLS (ID, ID_STORE, NAME, SHIFR) VALUES (2, 1, 'Дрель', 'Д-1')");
    db().execute("INSERT INTO S_TOOLS (ID, ID_STORE, ID_SMETA, NAME, SHIFR) VALUES (3, 1, 7, 'Пила', NULL)");
    openOnStore(TFStore::Mode::All, TFStore::ToolsPage);
    auto* grid = child<DataGrid>(m_store.get(), "Grd_Tool");
    Dataset* units = grid->dataset();
    units->refresh();
    QCOMPARE(grid->recordCount(), 2); // the unit issued to the estimate is not free

    // Green is returned when no row has that name; it matches neither expected colour, so a
    // missing unit fails its check.
    auto colourOf = [&](const QString& unitName) {
        for (int rec = 0; rec < units->recordCount(); ++rec)
            if (units->valueAt(rec, units->fieldIndex("NAME")).toString() == unitName)
                return grid->cellColors(grid->datasetModel()->index(rec, 0)).foreground;
        return QColor(Qt::green);
    };
    // A free unit without an inventory number is drawn magenta, and one with a number gets no
    // colour of its own.
    QCOMPARE(colourOf("Болгарка"), QColor(255, 0, 255));
    QVERIFY(!colourOf("Дрель").isValid());

    // A unit being issued is silver, also without an inventory number.
    QVERIFY(units->locate("NAME", "Болгарка"));
    units->edit();
    units->setValue("ID_SMETA", 7);
    // The draw handler is called directly on the row being edited; once ID_SMETA is set it gives
    // silver even though SHIFR is empty, and cancel keeps the change out of the database.
    QCOMPARE(m_store->Grd_ToolDrawColumnCell(units->recNo()).foreground, QColor(192, 192, 192));
    units->cancel();
}

void TestFStore::toolTransferAndChoice() {
    db().execute("INSERT INTO S_TOOLS (ID, ID_STORE, NAME, PRICE, SHIFR) VALUES (1, 1, 'Дрель', 900, 'Д-1')");
    db().execute("INSERT INTO S_TOOLS (ID, ID_STORE, NAME, PRICE, SHIFR) VALUES (2, 1, 'Пила', 700, 'П-1')");
    openOnStore(TFStore::Mode::All, TFStore::ToolsPage);
    Dataset* units = child<DataGrid>(m_store.get(), "Grd_Tool")->dataset();
    units->refresh();
    // Makes the drill current, so the transfer below moves unit 1 and not the saw.
    QVERIFY(units->locate("ID", 1));
    bool numShown = true;
    QString focused;
    whenModal("SForm2", [&](QWidget* pop) {
        focused = focusOf(pop); // a tool unit asks only for the store
        numShown = child<QWidget>(pop, "Pn_Num")->isVisible();
        auto* stores = child<DBLookupCombo>(pop, "LCBox1");
        const int index = stores->findText("Объект");
        stores->setCurrentIndex(index);
        emit stores->activated(index);
        child<QPushButton>(pop, "B_Move")->click();
    });
    child<QPushButton>(m_store.get(), "B_TSend")->click();
    // For a tool the quantity panel stays hidden and focus starts on the store lookup.
    QVERIFY(!numShown);
    QCOMPARE(focused, QString("LCBox1"));
    QCOMPARE(m_prompts->texts(), QStringList{"Перенос выполнен"});
    const QVariantMap op = db().select("SELECT TYPE_OPER, NUM, SHIFR, ID_STORE_TO FROM ST_OPERS").value(0);
    QCOMPARE(op.value("TYPE_OPER").toInt(), 1);
    // A tool transfer records no quantity; the unit is known by its SHIFR instead.
    QCOMPARE(op.value("NUM").toDouble(), 0.0);
    QCOMPARE(op.value("SHIFR").toString(), QString("Д-1"));
    QCOMPARE(op.value("ID_STORE_TO").toInt(), int(B));
    QCOMPARE(units->recordCount(), 1); // the moved unit left store A's list

    // Choosing a tool for the estimate: "Выбрать" issues the current free unit and closes with OK.
    m_store->hide();
    openOnStore(TFStore::Mode::Tools, TFStore::ToolsPage);
    QCOMPARE(units->value("NAME").toString(), QString("Пила"));
    child<QPushButton>(m_store.get(), "B_TSelect")->click();
    QCOMPARE(m_store->result(), int(QDialog::Accepted));
    // The chosen unit is tied to estimate 7, so it is no longer free and the list empties.
    QCOMPARE(db().select("SELECT ID_SMETA FROM S_TOOLS WHERE ID = 2").value(0).value("ID_SMETA").toInt(), 7);
    QCOMPARE(units->recordCount(), 0);
}

void TestFStore::editPopupOnDoubleClick() {
    openOnStore(TFStore::Mode::All, TFStore::MaterialsPage);
    QString caption;
    QString focused;
    whenModal("SForm1", [&](QWidget* pop) {
        focused = focusOf(pop);
        caption = m_store->SForm1()->caption();
        // The value is set on the shared dataset while the pop-up has the row in edit, so B_Post
        // stores it.
        m_data->Q_ST_Mater->setValue("INFO", "М400");
        child<QPushButton>(pop, "B_Post")->click();
    });
    m_store->Grd_MatDblClick();
    QCOMPARE(caption, QString("Изменение"));
    QCOMPARE(focused, QString("E_NAME"));
    QVERIFY(!m_data->Q_ST_Mater->isEditing());
    QCOMPARE(db().select("SELECT INFO FROM ST_MATERIALS").value(0).value("INFO").toString(), QString("М400"));
    // In the mode "Все" a post closes only the pop-up, not the store window.
    QVERIFY(m_store->isVisible()); // the window stays open in the mode "Все"
}

// The navigator's insert starts a purchase from the book; given up in the
// selection dialog, it leaves no empty row that the post button could store.
void TestFStore::cancelledPurchaseLeavesNothing_data() {
    // Each page is checked against its own table: tool units in S_TOOLS, stock rows in
    // ST_MATERIALS.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("table");
    QTest::newRow("tools") << int(TFStore::ToolsPage) << "S_TOOLS";
    QTest::newRow("materials") << int(TFStore::MaterialsPage) << "ST_MATERIALS";
}

void TestFStore::cancelledPurchaseLeavesNothing() {
    QFETCH(int, page);
    QFETCH(QString, table);
    openOnStore(TFStore::Mode::All, page);
    const bool tools = page == TFStore::ToolsPage;
    auto* grid = child<DataGrid>(m_store.get(), tools ? "Grd_Tool" : "Grd_Mater");
    Dataset* rows = grid->dataset();
    // The counts are taken before the insert, so both the grid and the table can be checked as
    // unchanged.
    const int shown = rows->recordCount();
    const int stored = db().select("SELECT * FROM " + table).size();
    whenModal("FVib", [](QWidget* window) { child<QPushButton>(window, "B_Otm")->click(); });
    auto* nav = child<DBNavigator>(m_store.get(), tools ? "Nav_Tool" : "Nav_Mater");
    nav->BtnClick(DBNavigator::nbInsert);
    // Browse state shows the cancelled choice left no pending insert for the post button to store.
    QCOMPARE(rows->state(), DatasetState::Browse);
    QCOMPARE(rows->recordCount(), shown);
    nav->BtnClick(DBNavigator::nbPost); // nothing to store
    QCOMPARE(db().select("SELECT * FROM " + table).size(), stored);
    QCOMPARE(m_prompts->texts(), QStringList());
}

// A tool unit changes its store only by a transfer: the edit pop-up shows the
// store and does not let it be changed.
void TestFStore::toolStoreShownNotEdited() {
    db().execute("INSERT INTO S_TOOLS (ID, ID_STORE, NAME, SHIFR) VALUES (1, 1, 'Дрель', 'Д-1')");
    openOnStore(TFStore::Mode::All, TFStore::ToolsPage);
    bool storeReadOnly = false, nameWritable = false;
    QString storeShown;
    whenModal("SForm1", [&](QWidget* pop) {
        auto* store = child<QLineEdit>(pop, "E_STORE");
        auto* name = child<QLineEdit>(pop, "E_NAME");
        // The null checks make a missing control fail the checks below rather than crash the
        // handler.
        storeReadOnly = store && store->isReadOnly();
        storeShown = store ? store->text() : QString();
        nameWritable = name && !name->isReadOnly();
        child<QPushButton>(pop, "B_Cancel")->click();
    });
    m_store->Grd_ToolDblClick();
    QVERIFY(storeReadOnly);
    QCOMPARE(storeShown, QString("Основной"));
    QVERIFY(nameWritable);
}

// The edit pop-up labels its fields as the grid titles them, in whatever
// language a file gave the titles.
void TestFStore::editPopupLabelsAsGridTitles() {
    openOnStore(TFStore::Mode::All, TFStore::MaterialsPage);
    // Opens the pop-up by double-click and collects the labels of DBPan1; they are sorted so the
    // layout order does not matter.
    const auto labels = [this] {
        QStringList texts;
        whenModal("SForm1", [&](QWidget* pop) {
            for (const QLabel* label : pop->findChild<TDBPanelEdit*>("DBPan1")->findChildren<QLabel*>())
                texts << label->text();
            child<QPushButton>(pop, "B_Cancel")->click();
        });
        m_store->Grd_MatDblClick();
        texts.sort();
        return texts;
    };
    const QStringList built = labels();
    // "Колич." is the title of grid column 3, which is NUM in the column list checked in modes.
    QVERIFY(built.contains("Колич."));
    // The language file renames columns 0 and 3 (NAME and NUM), so only those two labels should
    // change.
    applyLanguage(m_store.get(), LangFile::fromBytes("[FStore]\nFStore.Grd_Mater.columns[0]=Name\n"
                                                     "FStore.Grd_Mater.columns[3]=Qty\n"));
    QStringList english = built;
    english.replace(english.indexOf("Название"), "Name");
    english.replace(english.indexOf("Колич."), "Qty");
    english.sort();
    QCOMPARE(labels(), english);
    // Restoring the Russian titles must bring back the first labels, which shows the pop-up reads
    // the current titles each time it is built.
    applyLanguage(m_store.get(), LangFile::fromBytes("[FStore]\nFStore.Grd_Mater.columns[0]=Название\n"
                                                     "FStore.Grd_Mater.columns[3]=Колич.\n"));
    QCOMPARE(labels(), built);
}

// QTEST_MAIN rather than the GUI-less form, because these tests show windows and send key clicks.
QTEST_MAIN(TestFStore)
#include "tst_fstore.moc"
