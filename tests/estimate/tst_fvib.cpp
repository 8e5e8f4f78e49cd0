// The selection dialog over real books: choosing at once or with a quantity,
// the columns every caller sets, the rows the estimate already holds, adding
// an item to the book.
#include "core/data/shareddatasets.h"
#include "modal.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/refbooks/fvib.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbpaneledit.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/decimaledit.h"
#include "ui/widgets/speedform.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

// Qt Test runs init before and cleanup after each private slot, so every test starts with a
// freshly filled database, freshly opened datasets, an empty settings file and a new dialog.
class TestFVib : public QObject {
    Q_OBJECT

private slots:
    // Order matters: the database is filled before SharedDatasets opens its queries, so the opened
    // datasets already hold the seeded rows, and the dialog comes last because it takes the
    // datasets and settings by reference.
    void init();
    // Pending modals are counted before anything is torn down but compared only at the end, so a
    // failed QCOMPARE, which returns from the function, still leaves every object released.
    void cleanup();
    void texts();
    void customerChosenAtOnce();
    void workAsksQuantity();
    void enterInQuantityChooses();
    void eachCallerSetsAllColumns();
    void rowsTheEstimateHolds_data();
    void rowsTheEstimateHolds();
    void addedItemGoesUnderSelectedType();
    void cancelChoosesNothing();

private:
    void fill();
    // Shows the works book with ED and PRICE beside NAME and no third column; the leading space in
    // the caption is passed as it stands.
    void configureWorks() {
        m_vib->configure(" Работы", m_data->Q_Type_Work, m_data->Q_Work, "ED", "PRICE", QString());
    }
    // Reads the column list of the grid named G2, which is what each configure call is checked
    // against.
    QStringList gridColumns() const { return child<DataGrid>(m_vib.get(), "G2")->datasetModel()->columns(); }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_data;
    // Its texts() are checked to be empty when the dialog is cancelled.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Points at an ini file inside the temporary directory, so the dialog writes no settings
    // outside the test.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<TFVib> m_vib;
};

void TestFVib::init() {
    m_db = std::make_unique<TempDatabase>();
    fill();
    m_data = std::make_unique<SharedDatasets>(m_db->connection());
    m_data->openAll();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_dir->filePath("kalvero.ini"), QSettings::IniFormat);
    m_vib = std::make_unique<TFVib>(*m_data, *m_settings);
}

void TestFVib::cleanup() {
    const int pendingModals = dropPendingModals();
    // Released in reverse order of creation, so the dialog goes before the datasets and settings
    // it refers to, and the settings before the directory holding their file.
    m_vib.reset();
    m_settings.reset();
    m_dir.reset();
    m_prompts.reset();
    m_data.reset();
    m_db.reset();
    QCOMPARE(pendingModals, 0); // every window a test waited for did show
}

// Works, materials and coefficients each get a pair of names differing only in letter case, and
// estimate 1 holds the exact-case name of each, so the colour test can tell an exact match from a
// case-insensitive one.
void TestFVib::fill() {
    FbConnection& c = m_db->connection();
    const QStringList statements = {
        "INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Отделка', 0)",
        "INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (2, 'Кровля', 0)",
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (1, 1, 'Штукатурка', 'м2', 450)",
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (2, 1, 'штукатурка', 'м2', 400)",
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (3, 2, 'Кровля мягкая', 'м2', 900)",
        "INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Смеси', 0)",
        "INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, PRICE) VALUES (1, 1, 'Гипс', 'кг', 12.5)",
        "INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, PRICE) VALUES (2, 1, 'ГИПС', 'кг', 13)",
        "INSERT INTO TYPE_KOEF (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Сезон', 0)",
        "INSERT INTO KOEF (ID_KOEF, ID_TYPE, NAME, PRICE) VALUES (1, 1, 'Зимний', 1.15)",
        "INSERT INTO KOEF (ID_KOEF, ID_TYPE, NAME, PRICE) VALUES (2, 1, 'зимний', 1.2)",
        "INSERT INTO TYPE_CUST (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Фирмы', 0)",
        "INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME, CONTACT, INFO) VALUES (1, 1, 'ИП Иванов', '+7 "
        "901', "
        "'розница')",
        "INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME, CONTACT, INFO) VALUES (2, 1, 'ООО Ромашка', '+7 "
        "900', "
        "'опт')",
        "INSERT INTO TYPE_OBJ (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Дома', 0)",
        "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, CURR, RATE) VALUES (1, 0, 1, 0, 'RUR', 1)",
        "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 1, 'Штукатурка', 450, 1, 1)",
        "INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 1, 'Гипс', 12.5, 2, 1)",
        "INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (1, 1, 'Зимний', 1.15)",
    };
    // Statements run in list order, so each type row exists before the items that point at it.
    for (const QString& sql : statements)
        c.execute(sql);
    // New rows made through the windows get keys above the ones written here.
    for (const char* generator : {"GEN_WORKS_ID", "GEN_MATERIALS_ID", "GEN_KOEF_ID", "GEN_CUSTOMERS_ID"})
        c.execute(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH 100").arg(QLatin1String(generator)));
}

// Checks the dialog's object name and, for each button by object name, its caption and tooltip,
// including the double space in two tooltips.
void TestFVib::texts() {
    QCOMPARE(m_vib->objectName(), "FVib");
    const QList<QPair<const char*, QPair<QString, QString>>> buttons = {
        {"B_Vib", {"Выбрать", "Выбрать строку"}},
        {"B_Otm", {"Отмена", "Отменить выбор"}},
        {"B_Add", {"Добавить", "Добавить строку  в справочник"}},
        {"B_Edit", {"Изменить", "Изменить строку  в справочнике"}},
        {"B_NumAdd", {"Добавить", "Выбрать строку"}},
        {"B_NumClose", {"Закрыть", "Отменить выбор"}},
        {"B_SPost", {"Записать", "Записать изменения"}},
        {"B_SCancel", {"Отмена", "Отмена изменений"}},
    };
    for (const auto& [name, texts] : buttons) {
        auto* button = child<QPushButton>(m_vib.get(), name);
        // Checked before use so a missing button fails with its name instead of being dereferenced
        // as null.
        QVERIFY2(button, name);
        QCOMPARE(button->text(), texts.first);
        QCOMPARE(button->toolTip(), texts.second);
    }
    auto* tree = child<TDBTreeView>(m_vib.get(), "Tree1");
    QVERIFY(tree->ReadOnly());
    QCOMPARE(tree->IDField(), "ID_TYPE");
    QCOMPARE(tree->ParentIDField(), "ID_PARENT");
    QCOMPARE(tree->DisplayField(), "NAME");
}

// Customers take no quantity: B_Vib should close the dialog straight away without ever showing the
// SForm2 pop-up.
void TestFVib::customerChosenAtOnce() {
    m_vib->configure("Заказчик", m_data->Q_Type_Cust, m_data->Q_Custom, "CONTACT", "INFO", QString());
    QString title;
    // whenModal registers a callback run once the FVib window shows; it must be registered before
    // ShowModal, which blocks in its own loop.
    whenModal("FVib", [&](QWidget* window) {
        title = window->windowTitle();
        m_data->Q_Custom->locate("NAME", "ООО Ромашка");
        child<QPushButton>(window, "B_Vib")->click();
    });
    QCOMPARE(m_vib->ShowModal(), TFVib::ResultOk);
    QCOMPARE(title, "Заказчик");
    // The chosen row stays current in Q_Custom, so the caller reads its fields from the dataset
    // itself.
    QCOMPARE(m_data->Q_Custom->value("NAME").toString(), "ООО Ромашка");
    QCOMPARE(m_data->Q_Custom->value("CONTACT").toString(), "+7 900");
    QCOMPARE(child<TSpeedForm>(m_vib.get(), "SForm2")->modalResult(), TSpeedForm::ResultNone); // never shown
    QVERIFY(m_vib->isHidden());
}

// For works B_Vib opens the SForm2 quantity pop-up; closing it with B_NumClose must leave FVib
// open, while B_NumAdd chooses and closes both.
void TestFVib::workAsksQuantity() {
    configureWorks();
    struct PopUp {
        QString caption, name, unit, price;
        QVariant quantity;
    };
    QList<PopUp> seen;
    bool openAfterClose = false;
    // Records what the pop-up shows as it opens, before any key is typed.
    auto look = [&](QWidget* pop) {
        seen << PopUp{pop->windowTitle(), child<QLabel>(pop, "DBT_Name")->text(),
                      child<QLabel>(pop, "L_ED")->text(), child<DecimalEdit>(pop, "E_Price")->text(),
                      child<DecimalEdit>(pop, "E_Num")->value()};
    };
    whenModal("FVib", [&](QWidget* window) {
        m_data->Q_Work->locate("NAME", "Штукатурка");
        // Each SForm2 handler is registered before the B_Vib click that opens it, because the
        // click blocks in the pop-up's modal loop.
        whenModal("SForm2", [&](QWidget* pop) {
            look(pop);
            // This 7 is typed and then discarded by B_NumClose, which is why the second pop-up
            // must again start at 0.
            QTest::keyClicks(child<DecimalEdit>(pop, "E_Num"), "7");
            child<QPushButton>(pop, "B_NumClose")->click();
        });
        child<QPushButton>(window, "B_Vib")->click();
        // Read after the first click returns, that is after the pop-up has closed.
        openAfterClose = window->isVisible();
        whenModal("SForm2", [&](QWidget* pop) {
            look(pop);
            auto* num = child<DecimalEdit>(pop, "E_Num");
            num->selectAll();
            // Typed with a comma; the test expects quantity() to come back as 2.5.
            QTest::keyClicks(num, "2,5");
            child<QPushButton>(pop, "B_NumAdd")->click();
        });
        child<QPushButton>(window, "B_Vib")->click();
    });
    QCOMPARE(m_vib->ShowModal(), TFVib::ResultOk);
    QVERIFY(openAfterClose);
    QCOMPARE(seen.size(), 2);
    for (const PopUp& pop : seen) {
        QCOMPARE(pop.caption, "Добавление");
        QCOMPARE(pop.name, "Штукатурка");
        QCOMPARE(pop.unit, "м2");
        // Price 450 from the seed is expected shown with two decimals.
        QCOMPARE(pop.price, "450.00");
        QCOMPARE(pop.quantity, QVariant(0.0)); // starts at 0 each time
    }
    QCOMPARE(m_vib->quantity(), 2.5);
    QCOMPARE(m_data->Q_Work->value("NAME").toString(), "Штукатурка");
}

// Materials pass NUM as the third column; Return in E_Num is expected to act as B_NumAdd, and no
// row is located, so whichever row is current is chosen.
void TestFVib::enterInQuantityChooses() {
    m_vib->configure(" Материалы", m_data->Q_Type_Mater, m_data->Q_Mater, "ED", "PRICE", "NUM");
    whenModal("FVib", [&](QWidget* window) {
        whenModal("SForm2", [&](QWidget* pop) {
            auto* num = child<DecimalEdit>(pop, "E_Num");
            num->setFocus();
            num->selectAll();
            QTest::keyClicks(num, "3");
            QTest::keyClick(num, Qt::Key_Return);
        });
        // Enter in the grid is "Выбрать".
        QTest::keyClick(child<DataGrid>(window, "G2"), Qt::Key_Return);
    });
    QCOMPARE(m_vib->ShowModal(), TFVib::ResultOk);
    QCOMPARE(m_vib->quantity(), 3.0);
}

// Each configure call fully replaces the grid columns: NAME first, then each given name that is
// non-empty and present in the book, in the order passed.
void TestFVib::eachCallerSetsAllColumns() {
    configureWorks();
    QCOMPARE(gridColumns(), QStringList({"NAME", "ED", "PRICE"}));
    m_vib->configure("Заказчик", m_data->Q_Type_Cust, m_data->Q_Custom, "CONTACT", "INFO", QString());
    QCOMPARE(gridColumns(), QStringList({"NAME", "CONTACT", "INFO"}));
    QCOMPARE(m_vib->windowTitle(), "Заказчик");
    m_vib->configure("Объект", m_data->Q_Type_Obj, m_data->Q_Obj, QString(), QString(), QString());
    QCOMPARE(gridColumns(), QStringList({"NAME"}));
    // The materials book has no NUM: that column is left out.
    m_vib->configure(" Материалы", m_data->Q_Type_Mater, m_data->Q_Mater, "ED", "PRICE", "NUM");
    QCOMPARE(gridColumns(), QStringList({"NAME", "ED", "PRICE"}));
    // The tree follows the type dataset given to the last configure call.
    QCOMPARE(child<TDBTreeView>(m_vib.get(), "Tree1")->DataSource(), m_data->Q_Type_Mater);
}

// Silver (192, 192, 192) marks a name the estimate holds exactly, black a name differing only in
// case, and an invalid QColor means customers get no foreground colour at all.
void TestFVib::rowsTheEstimateHolds_data() {
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QColor>("colour");
    const QColor silver(192, 192, 192), black(Qt::black);
    QTest::newRow("work held") << "works"
                               << "Штукатурка" << silver;
    QTest::newRow("work differing in case") << "works"
                                            << "штукатурка" << black;
    QTest::newRow("material held") << "materials"
                                   << "Гипс" << silver;
    QTest::newRow("material differing in case") << "materials"
                                                << "ГИПС" << black;
    QTest::newRow("coefficient held") << "koef"
                                      << "Зимний" << silver;
    QTest::newRow("coefficient differing in case") << "koef"
                                                   << "зимний" << black;
    QTest::newRow("customers are not looked up") << "customers"
                                                 << "ООО Ромашка" << QColor();
}

// Picks the configure call for the row's book, moves that book's cursor to the item, then checks
// every column of that row.
void TestFVib::rowsTheEstimateHolds() {
    QFETCH(QString, book);
    QFETCH(QString, item);
    QFETCH(QColor, colour);
    Dataset* items = nullptr;
    if (book == "works") {
        configureWorks();
        items = m_data->Q_Work;
    } else if (book == "materials") {
        m_vib->configure(" Материалы", m_data->Q_Type_Mater, m_data->Q_Mater, "ED", "PRICE", "NUM");
        items = m_data->Q_Mater;
    } else if (book == "koef") {
        m_vib->configure(" Коэфициенты", m_data->Q_Type_Koef, m_data->Q_Koef, "PRICE", QString(), QString());
        items = m_data->Q_Koef;
    } else {
        m_vib->configure("Заказчик", m_data->Q_Type_Cust, m_data->Q_Custom, "CONTACT", "INFO", QString());
        items = m_data->Q_Custom;
    }
    QVERIFY(items->locate("NAME", item));
    auto* grid = child<DataGrid>(m_vib.get(), "G2");
    // The grid row is taken as the dataset's record number after locate.
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        QCOMPARE(grid->cellColors(grid->model()->index(items->recNo(), column)).foreground, colour);
}

// Selecting type 2 in the tree and pressing B_Add opens SForm1 on a new work; posting it should
// store the work under ID_TYPE 2, and cancelling FVib afterwards must not undo that.
void TestFVib::addedItemGoesUnderSelectedType() {
    configureWorks();
    QString caption;
    int editors = 0;
    whenModal("FVib", [&](QWidget* window) {
        auto* tree = child<TDBTreeView>(window, "Tree1");
        // FindNodeByID looks the node up by its ID_TYPE key.
        tree->setCurrentIndex(tree->FindNodeByID(2)); // "Кровля"
        whenModal("SForm1", [&](QWidget* pop) {
            caption = pop->windowTitle();
            editors = child<TDBPanelEdit>(pop, "DBPan1")->Controls().Count();
            m_data->Q_Work->setValue("NAME", "Водосток");
            m_data->Q_Work->setValue("PRICE", 300.0);
            child<QPushButton>(pop, "B_SPost")->click();
            if (pop->isVisible()) // refused: the test fails below instead of waiting here
                pop->close();
        });
        child<QPushButton>(window, "B_Add")->click();
        // Cancels FVib after the add, so the result checked below is ResultCancel while the new
        // row must still exist.
        child<QPushButton>(window, "B_Otm")->click();
    });
    QCOMPARE(m_vib->ShowModal(), TFVib::ResultCancel);
    QCOMPARE(caption, " Добавить");
    // At least three editors, since the works book has NAME, ED and PRICE.
    QVERIFY(editors >= 3); // NAME, ED, PRICE of the works book
    // Queried through the connection rather than the dataset, proving the row was written to the
    // database; locate below then shows the dataset sees it too.
    const auto rows = m_db->connection().select("SELECT ID_TYPE, PRICE FROM WORKS WHERE NAME = 'Водосток'");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("ID_TYPE").toInt(), 2);
    QVERIFY(m_data->Q_Work->locate("NAME", "Водосток"));
}

// Escape should close the dialog with ResultCancel without raising any prompt.
void TestFVib::cancelChoosesNothing() {
    configureWorks();
    whenModal("FVib", [&](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    QCOMPARE(m_vib->ShowModal(), TFVib::ResultCancel);
    QVERIFY(m_prompts->texts().isEmpty());
}

// QTEST_MAIN supplies main and runs the private slots; the moc include is needed because the
// Q_OBJECT class is declared in this cpp file.
QTEST_MAIN(TestFVib)
#include "tst_fvib.moc"
