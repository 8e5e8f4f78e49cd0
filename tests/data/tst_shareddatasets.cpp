// The shared datasets of the data module: statements, links, computed amounts,
// defaults and the estimate numbering, on a real embedded database.
#include "core/app/operations.h"
#include "core/data/datasetmodel.h"
#include "core/data/shareddatasets.h"
#include "tempdatabase.h"

#include <QtTest>

using namespace kalvero;

// Each test slot runs between init and cleanup, which QtTest calls around every test function, so
// each test starts from a fresh temporary database and sees nothing another test inserted.
class TestSharedDatasets : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openAllInOrder();
    void lineSums_data();
    void lineSums();
    void paymentBalanceAndDate_data();
    void paymentBalanceAndDate();
    void statusTexts();
    void numbering();
    void settingsRowCreatedWhenMissing();
    void estimateLinesFollowTheEstimate();
    void newLineDefaults();
    void typeChangeRefillsItems();
    void currencySign();

private:
    // Owns the temporary database; m_ds and m_ops are both built on its connection, so it is
    // created first in init and released last in cleanup.
    std::unique_ptr<TempDatabase> m_db;
    // The datasets under test; the tests reach them after openAll or an explicit open.
    std::unique_ptr<SharedDatasets> m_ds;
    std::unique_ptr<Operations> m_ops;
};

// Builds the database, then the datasets over its connection, then the operations bound to them,
// in that order because both later objects take the connection and bind needs the datasets to
// exist.
void TestSharedDatasets::init() {
    m_db = std::make_unique<TempDatabase>();
    m_ds = std::make_unique<SharedDatasets>(m_db->connection());
    // As in the program: the estimate's posts go through its operations.
    m_ops = std::make_unique<Operations>(m_db->connection());
    m_ops->bind(*m_ds);
}

// The database goes last because the datasets and the operations both use its connection.
void TestSharedDatasets::cleanup() {
    m_ds.reset();
    m_ops.reset();
    m_db.reset();
}

// Collects dataset names in the order they reach Browse during openAll, which gives the opening
// order to compare with the fixed list; each dataset is its own slot's context, so the slot goes
// with it, and the captured list outlives openAll.
void TestSharedDatasets::openAllInOrder() {
    QStringList opened;
    for (Dataset* ds : m_ds->openingOrder())
        QObject::connect(ds, &Dataset::stateChanged, ds, [&opened, ds](DatasetState s) {
            // A name is added only the first time, so a dataset that reaches Browse again while
            // later ones open is still listed once, at its first opening.
            if (s == DatasetState::Browse && !opened.contains(ds->name()))
                opened << ds->name();
        });
    m_ds->openAll();
    // The type lists come first, then Q_Cfg and Q_Curr, then Q_Tree and Q_Smeta, then the books
    // and last the estimate's line datasets; any change to openingOrder changes this list.
    QCOMPARE(opened, QStringList({"Q_Type_Cust", "Q_Type_Work", "Q_Type_Cont",  "Q_Type_Obj", "Q_Type_Mater",
                                  "Q_Type_Koef", "Q_Type_Tool", "Q_Type_Store", "Q_Cfg",      "Q_Curr",
                                  "Q_Tree",      "Q_Smeta",     "Q_Custom",     "Q_Contr",    "Q_Obj",
                                  "Q_Obj_Param", "Q_Mater",     "Q_Work",       "Q_Koef",     "Q_Tools",
                                  "Q_Store",     "Q_S_Mater",   "Q_S_Works",    "Q_S_Koef",   "Q_S_Payment",
                                  "Q_S_Tool",    "Q_ST_Mater",  "Q_ST_Opers"}));
    // A fresh database already holds one tree row and three currencies.
    QCOMPARE(m_ds->Q_Tree->recordCount(), 1);
    QCOMPARE(m_ds->Q_Curr->recordCount(), 3);
    // The datasets opened on demand work as well.
    for (Dataset* ds : {m_ds->Q_Stores, m_ds->QQ_ST_Mater, m_ds->Q_Worker, m_ds->Q_SelTree, m_ds->Q_Script}) {
        // These datasets are not in openingOrder, so openAll leaves them closed and each is opened
        // here by hand.
        ds->open();
        QVERIFY(ds->isActive());
    }
    // The script table comes with a CLEAR_ALL row.
    QVERIFY(m_ds->Q_Script->locate("SCR_NAME", "CLEAR_ALL"));
    // Only Q_Smeta's insert reads its key back with RETURNING ID_SMETA; numbering relies on that
    // to see the new estimate's ID after post.
    QVERIFY(!m_ds->QQ_ST_Mater->insertSql().contains("RETURNING"));
    QVERIFY(!m_ds->Q_Tree->insertSql().contains("RETURNING"));
    QVERIFY(m_ds->Q_Smeta->insertSql().endsWith("RETURNING ID_SMETA"));
}

// SUMMA is computed from PRICE, NUM and KOEF: 12.5 × 2.5 × 1.2 = 37.5, shown with two decimals as
// 37.50. A null price or quantity leaves the sum empty, while a zero coefficient still gives a
// number, 0.00.
void TestSharedDatasets::lineSums_data() {
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QVariant>("num");
    QTest::addColumn<QVariant>("koef");
    QTest::addColumn<QString>("shown");
    QTest::newRow("12.50 x 2.5 x 1.2") << QVariant(12.5) << QVariant(2.5) << QVariant(1.2) << "37.50";
    QTest::newRow("no quantity") << QVariant(12.5) << QVariant() << QVariant(1.0) << "";
    QTest::newRow("no price") << QVariant() << QVariant(3.0) << QVariant(1.0) << "";
    QTest::newRow("zero coefficient") << QVariant(10.0) << QVariant(3.0) << QVariant(0.0) << "0.00";
}

void TestSharedDatasets::lineSums() {
    QFETCH(QVariant, price);
    QFETCH(QVariant, num);
    QFETCH(QVariant, koef);
    QFETCH(QString, shown);
    FbConnection& c = m_db->connection();
    // The lines need an existing estimate, since the line datasets show only the current
    // estimate's rows.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (1, 0)");
    // The same values go into the material and the work tables, so each data row checks both sums.
    for (const char* table : {"S_MATERIALS", "S_WORKS"})
        c.execute(
            QString("INSERT INTO %1 (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (1, 1, :P, :N, :K)").arg(table),
            {{"P", price}, {"N", num}, {"K", koef}});
    // Opened only after the inserts so that the datasets read the rows just written.
    m_ds->openAll();
    for (Dataset* lines : {m_ds->Q_S_Mater, m_ds->Q_S_Works}) {
        QCOMPARE(lines->recordCount(), 1);
        Field* sum = lines->field("SUMMA");
        // Compared as displayed text, so the check covers the computed value, its two-decimal
        // format and the empty result together.
        QCOMPARE(DatasetModel::displayText(*sum, lines->value("SUMMA")), shown);
    }
}

// BALANCE is SUMMA_R minus SUMMA_O with a missing side counted as zero: 100 − 150 gives -50.00,
// and 150 paid alone gives -150.00. DATE_ALL takes the earlier date when both are set, the only
// one given when one is, and the fixed date in the row when neither is.
void TestSharedDatasets::paymentBalanceAndDate_data() {
    QTest::addColumn<QVariant>("sumR");
    QTest::addColumn<QVariant>("sumO");
    QTest::addColumn<QVariant>("dateR");
    QTest::addColumn<QVariant>("dateO");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QDate>("dateAll");
    // A default QVariant is null, so it binds as SQL NULL for the missing sums and dates.
    const QVariant none;
    QTest::newRow("expense only") << QVariant(100.0) << none << QVariant(QDate(2018, 1, 5)) << none
                                  << "100.00" << QDate(2018, 1, 5);
    QTest::newRow("payment only") << none << QVariant(150.0) << none << QVariant(QDate(2017, 12, 10))
                                  << "-150.00" << QDate(2017, 12, 10);
    QTest::newRow("paid more than spent")
        << QVariant(100.0) << QVariant(150.0) << none << none << "-50.00" << QDate(1899, 12, 30);
    QTest::newRow("earlier payment") << QVariant(10.0) << QVariant(10.0) << QVariant(QDate(2018, 1, 5))
                                     << QVariant(QDate(2017, 12, 10)) << "0.00" << QDate(2017, 12, 10);
    QTest::newRow("no dates") << none << none << none << none << "0.00" << QDate(1899, 12, 30);
}

void TestSharedDatasets::paymentBalanceAndDate() {
    QFETCH(QVariant, sumR);
    QFETCH(QVariant, sumO);
    QFETCH(QVariant, dateR);
    QFETCH(QVariant, dateO);
    QFETCH(QString, balance);
    QFETCH(QDate, dateAll);
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (1, 0)");
    c.execute("INSERT INTO S_PAYMENT (ID, ID_SMETA, SUMMA_R, SUMMA_O, DATE_R, DATE_O) VALUES (1, 1, :SR, "
              ":SO, :DR, :DO)",
              {{"SR", sumR}, {"SO", sumO}, {"DR", dateR}, {"DO", dateO}});
    m_ds->openAll();
    Dataset* pay = m_ds->Q_S_Payment;
    QCOMPARE(DatasetModel::displayText(*pay->field("BALANCE"), pay->value("BALANCE")), balance);
    // DATE_ALL comes back as a date-time; only its date part is compared.
    QCOMPARE(pay->value("DATE_ALL").toDateTime().date(), dateAll);
}

void TestSharedDatasets::statusTexts() {
    FbConnection& c = m_db->connection();
    // Four estimates with codes 0, 10, 20 and 15; the first three match the default status items
    // in order, and 15 matches none, so its STAT is empty.
    const QList<int> codes = {0, 10, 20, 15};
    for (int i = 0; i < codes.size(); ++i)
        c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, STATUS, DATES) VALUES (:I, 0, :S, :D)",
                  {{"I", i + 1}, {"S", codes[i]}, {"D", QDate(2020, 1, i + 1)}});
    m_ds->openAll();
    QCOMPARE(m_ds->Q_Smeta->value("STAT").toString(), QString()); // main window not shown yet

    // STAT is filled through the statusItems callback; the lambda holds items by reference, so a
    // later change to the list reaches the dataset without setting the callback again.
    QStringList items = SharedDatasets::defaultStatusItems();
    m_ds->statusItems = [&items] { return items; };
    // refresh reads all rows again, now with the callback in place.
    m_ds->Q_Smeta->refresh();
    QStringList shown;
    for (int i = 0; i < m_ds->Q_Smeta->recordCount(); ++i)
        shown << m_ds->Q_Smeta->valueAt(i, m_ds->Q_Smeta->fieldIndex("STAT")).toString();
    QCOMPARE(shown, QStringList({"Новая", "Рабочая", "Завершена", ""}));

    // Renamed list items show after the current row is read again.
    items[0] = "New";
    // first makes the code 0 row current, the one whose item was renamed, and refreshRecord
    // rereads only that row.
    m_ds->Q_Smeta->first();
    m_ds->Q_Smeta->refreshRecord();
    QCOMPARE(m_ds->Q_Smeta->value("STAT").toString(), QString("New"));
}

// Posting an estimate writes its own number into CFG.NUMBERS, and a new estimate takes that
// counter plus one: posting estimate 1, numbered 5, takes the counter from 12 to 5, and the next
// estimate gets 6 and sets it to 6.
void TestSharedDatasets::numbering() {
    FbConnection& c = m_db->connection();
    c.execute("UPDATE CFG SET NUMBERS = 12, CURRMAIN = 'USD'");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS) VALUES (1, 0, 5)");
    // Restarting the sequence makes the appended estimate's key predictable; the test expects 2.
    c.execute("ALTER SEQUENCE GEN_SMETA_ID RESTART WITH 1");
    m_ds->openAll();
    Dataset* smeta = m_ds->Q_Smeta;
    // Editing and posting the existing estimate is enough to write its number into the counter.
    smeta->edit();
    smeta->setValue("ADDRESS", "ул. Садовая, 3");
    smeta->post();
    QCOMPARE(c.select("SELECT NUMBERS FROM CFG")[0]["NUMBERS"].toInt(), 5);

    smeta->append();
    QCOMPARE(smeta->value("NUMBERS").toInt(), 6);
    // CURR follows CFG.CURRMAIN, set to USD above; RATE starts at 1 and S_KOEF at 0.
    QCOMPARE(smeta->value("CURR").toString(), QString("USD")); // the main currency
    QCOMPARE(smeta->value("RATE").toDouble(), 1.0);
    QCOMPARE(smeta->value("S_KOEF").toDouble(), 0.0);
    // append leaves ID_GROUPS empty, so it is set before post.
    smeta->setValue("ID_GROUPS", 0);
    smeta->post();
    QCOMPARE(smeta->value("ID_SMETA").toInt(), 2);
    QCOMPARE(c.select("SELECT NUMBERS FROM CFG")[0]["NUMBERS"].toInt(), 6);

    // An empty counter numbers the next estimate 1.
    c.execute("UPDATE CFG SET NUMBERS = NULL");
    // Q_Cfg is reread so that append sees the null counter rather than the 6 it last held.
    m_ds->Q_Cfg->refresh();
    smeta->append();
    QCOMPARE(smeta->value("NUMBERS").toInt(), 1);
    // cancel drops the appended row, so nothing more is written.
    smeta->cancel();
}

// With the CFG table empty, append still numbers the estimate 1 and leaves CURR null, and post
// then inserts a single CFG row holding that number.
void TestSharedDatasets::settingsRowCreatedWhenMissing() {
    FbConnection& c = m_db->connection();
    c.execute("DELETE FROM CFG");
    m_ds->openAll();
    Dataset* smeta = m_ds->Q_Smeta;
    smeta->append();
    QCOMPARE(smeta->value("NUMBERS").toInt(), 1);
    QVERIFY(smeta->value("CURR").isNull());
    smeta->setValue("ID_GROUPS", 0);
    smeta->post();
    auto cfg = c.select("SELECT * FROM CFG");
    QCOMPARE(cfg.size(), 1);
    QCOMPARE(cfg[0]["NUMBERS"].toInt(), 1);
    QCOMPARE(cfg[0]["PASS"].toString(), QString("00000000")); // nobody is locked out
}

void TestSharedDatasets::estimateLinesFollowTheEstimate() {
    FbConnection& c = m_db->connection();
    for (int e = 1; e <= 2; ++e) {
        c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, DATES) VALUES (:E, 0, :D)",
                  {{"E", e}, {"D", QDate(2020, 1, e)}});
        for (int i = 0; i < e; ++i) {
            const int id = e * 10 + i;
            QVariantMap p{{"I", id}, {"E", e}};
            c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME) VALUES (:I, :E, 'm')", p);
            c.execute("INSERT INTO S_WORKS (ID, ID_SMETA, NAME) VALUES (:I, :E, 'w')", p);
            c.execute("INSERT INTO S_KOEF (ID, ID_SMETA, NAME) VALUES (:I, :E, 'k')", p);
            c.execute("INSERT INTO S_PAYMENT (ID, ID_SMETA, INFO) VALUES (:I, :E, 'p')", p);
            c.execute("INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME) VALUES (:I, :E, 'o')", p);
            c.execute("INSERT INTO S_TOOLS (ID, ID_SMETA, NAME) VALUES (:I, :E, 't')", p);
        }
    }
    m_ds->openAll();
    const QList<Dataset*> lines = {m_ds->Q_S_Mater,   m_ds->Q_S_Works,   m_ds->Q_S_Koef,
                                   m_ds->Q_S_Payment, m_ds->Q_Obj_Param, m_ds->Q_S_Tool};
    for (Dataset* ds : lines)
        QCOMPARE(ds->recordCount(), 1);
    // next moves to the second estimate, and every line dataset follows it.
    m_ds->Q_Smeta->next();
    for (Dataset* ds : lines)
        QCOMPARE(ds->recordCount(), 2);
    // A new coefficient line takes ID_SMETA from the current estimate, 2; after post that estimate
    // has 3 coefficient lines.
    m_ds->Q_S_Koef->append();
    QCOMPARE(m_ds->Q_S_Koef->value("ID_SMETA").toInt(), 2);
    m_ds->Q_S_Koef->post();
    QCOMPARE(c.select("SELECT * FROM S_KOEF WHERE ID_SMETA = 2").size(), 3);
}

// Each line dataset fills its own defaults on append: materials PRICE 0 and KOEF 1, works KOEF 1
// with PRICE left null, coefficients PRICE 1. Each append is cancelled, so no row is written.
void TestSharedDatasets::newLineDefaults() {
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (1, 0)");
    m_ds->openAll();
    m_ds->Q_S_Mater->append();
    QCOMPARE(m_ds->Q_S_Mater->value("PRICE").toDouble(), 0.0);
    QCOMPARE(m_ds->Q_S_Mater->value("KOEF").toDouble(), 1.0);
    m_ds->Q_S_Mater->cancel();
    m_ds->Q_S_Works->append();
    QCOMPARE(m_ds->Q_S_Works->value("KOEF").toDouble(), 1.0);
    QVERIFY(m_ds->Q_S_Works->value("PRICE").isNull());
    m_ds->Q_S_Works->cancel();
    m_ds->Q_S_Koef->append();
    QCOMPARE(m_ds->Q_S_Koef->value("PRICE").toDouble(), 1.0);
    m_ds->Q_S_Koef->cancel();
}

// Q_Koef lists only the items of the current Q_Type_Koef row, sorted by name: type 1 has two
// items, type 2 has one.
void TestSharedDatasets::typeChangeRefillsItems() {
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO TYPE_KOEF VALUES (1, 'Сложность', 0)");
    c.execute("INSERT INTO TYPE_KOEF VALUES (2, 'Сроки', 0)");
    c.execute("INSERT INTO KOEF VALUES (1, 1, 'Высота', 1.2)");
    c.execute("INSERT INTO KOEF VALUES (2, 1, 'Вредность', 1.1)");
    c.execute("INSERT INTO KOEF VALUES (3, 2, 'Срочность', 1.5)");
    m_ds->openAll();
    Dataset* koef = m_ds->Q_Koef;
    QCOMPARE(koef->recordCount(), 2);
    QCOMPARE(koef->value("NAME").toString(), QString("Вредность")); // by name
    // Moving to another type refills the item list without reopening it.
    m_ds->Q_Type_Koef->locate("ID_TYPE", 2);
    QCOMPARE(koef->recordCount(), 1);
    QCOMPARE(koef->value("NAME").toString(), QString("Срочность"));
    // A new item takes ID_TYPE from the current type, and its PRICE shows with three decimals as
    // 1.000.
    koef->append();
    QCOMPARE(koef->value("ID_TYPE").toInt(), 2);
    QCOMPARE(DatasetModel::displayText(*koef->field("PRICE"), koef->value("PRICE")), QString("1.000"));
    koef->cancel();
}

// CURREN is a sign looked up from the estimate's currency code: USD gives $, and a code with no
// currency row gives null.
void TestSharedDatasets::currencySign() {
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, CURR) VALUES (1, 0, 'USD')");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, CURR) VALUES (2, 0, 'XYZ')");
    m_ds->openAll();
    m_ds->Q_Smeta->locate("ID_SMETA", 1);
    QCOMPARE(m_ds->Q_Smeta->value("CURREN").toString(), QString("$"));
    m_ds->Q_Smeta->locate("ID_SMETA", 2);
    QVERIFY(m_ds->Q_Smeta->value("CURREN").isNull());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, enough here since no widget is
// shown.
QTEST_GUILESS_MAIN(TestSharedDatasets)
#include "tst_shareddatasets.moc"
