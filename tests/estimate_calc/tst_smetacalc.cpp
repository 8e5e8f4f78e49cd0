// Estimate calculation without windows: the arithmetic, then the stored
// totals of a real estimate after each step.
#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"
#include "core/estimate/smetacalc.h"
#include "tempdatabase.h"

#include <QtTest>

using namespace kalvero;

// Runs the pure arithmetic of coefficientProduct, coefficientText and estimateTotal from data
// tables first, then EstimateOps against a temporary database. QtTest calls init before and
// cleanup after every test function, so each database test starts from an empty database holding
// only what it inserts.
class TestSmetaCalc : public QObject {
    Q_OBJECT

private slots:
    void product_data();
    void product();
    void total_data();
    void total();
    void init();
    void cleanup();
    void calculateStoresTotals();
    void mainCurrencyForcesRateOne();
    void otherCurrencyKeepsRate();
    void emptyEstimate();
    void clearedWorkCoefficientCountsZero();
    void materialsStepOnly();

private:
    // Inserts estimate 1 with number 3 and a stored coefficient of 1 in the given currency and
    // rate; the lines each test adds refer to ID_SMETA 1.
    void estimate(const QString& currency, double rate);
    // Declared before m_ops because m_ops is built on this database's connection; cleanup resets
    // them in the reverse order.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<EstimateOps> m_ops;
};

// Rows give the factors and the expected text at four decimals: 1.15 × 1.2 = 1.38, and 1.15³ =
// 1.520875, which shows as 1.5209. An empty list gives the neutral product 1, while a null value
// counts as 0 and zeroes the whole product.
void TestSmetaCalc::product_data() {
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.15 and 1.2") << QVariantList{1.15, 1.2} << "1.38";
    QTest::newRow("1.15 three times") << QVariantList{1.15, 1.15, 1.15} << "1.5209";
    QTest::newRow("four decimals") << QVariantList{1.2345} << "1.2345";
    QTest::newRow("none") << QVariantList{} << "1";
    QTest::newRow("zero") << QVariantList{0.0} << "0";
    QTest::newRow("empty value") << QVariantList{QVariant()} << "0";
    QTest::newRow("one") << QVariantList{1.0, 1.0} << "1";
}

void TestSmetaCalc::product() {
    QFETCH(QVariantList, values);
    QFETCH(QString, text);
    QCOMPARE(coefficientText(coefficientProduct(values)), text);
}

// Rows check (m + w) × k + p. For example, (1000 + 500) × 1.2 = 1800, and adding a balance of −700
// gives 1100. A coefficient of 0, an empty coefficient, or 0.00004 (which rounds to 0 at four
// decimals) is taken as 1. Empty sums count as 0, so 100 + nothing stays 100.
void TestSmetaCalc::total_data() {
    QTest::addColumn<QVariant>("m");
    QTest::addColumn<QVariant>("w");
    QTest::addColumn<QVariant>("k");
    QTest::addColumn<QVariant>("p");
    QTest::addColumn<double>("total");
    QTest::newRow("1000 + 500, x1.2")
        << QVariant(1000.0) << QVariant(500.0) << QVariant(1.2) << QVariant() << 1800.0;
    QTest::newRow("with balance -700")
        << QVariant(1000.0) << QVariant(500.0) << QVariant(1.2) << QVariant(-700.0) << 1100.0;
    QTest::newRow("zero coefficient used as 1")
        << QVariant(100.0) << QVariant(50.0) << QVariant(0.0) << QVariant() << 150.0;
    QTest::newRow("empty coefficient used as 1")
        << QVariant(100.0) << QVariant() << QVariant() << QVariant() << 100.0;
    QTest::newRow("tiny coefficient rounds to zero")
        << QVariant(100.0) << QVariant() << QVariant(0.00004) << QVariant() << 100.0;
    QTest::newRow("nothing") << QVariant() << QVariant() << QVariant() << QVariant() << 0.0;
}

void TestSmetaCalc::total() {
    QFETCH(QVariant, m);
    QFETCH(QVariant, w);
    QFETCH(QVariant, k);
    QFETCH(QVariant, p);
    QFETCH(double, total);
    QCOMPARE(estimateTotal(m, w, k, p), total);
}

// A fresh database for each test lets every test reuse the fixed keys 1, 2 and 3 without
// collisions.
void TestSmetaCalc::init() {
    m_db = std::make_unique<TempDatabase>();
    m_ops = std::make_unique<EstimateOps>(m_db->connection());
}

void TestSmetaCalc::cleanup() {
    m_ops.reset();
    m_db.reset();
}

// The currency and rate are bound as parameters; the other columns not listed keep their column
// defaults.
void TestSmetaCalc::estimate(const QString& currency, double rate) {
    m_db->connection().execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, CURR, RATE, S_KOEF) "
                               "VALUES (1, 0, 3, :C, :R, 1)",
                               {{"C", currency}, {"R", rate}});
}

void TestSmetaCalc::calculateStoresTotals() {
    estimate("RUR", 1);
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (1, 1, 400, 2, 1)");
    c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (2, 1, 200, 1, 1)");
    c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (3, 1, 999, NULL, 1)");
    c.execute("INSERT INTO S_WORKS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (1, 1, 250, 2, 1)");
    c.execute("INSERT INTO S_KOEF (ID, ID_SMETA, PRICE) VALUES (1, 1, 1.2)");
    c.execute("INSERT INTO S_PAYMENT (ID, ID_SMETA, SUMMA_R, SUMMA_O) VALUES (1, 1, 300, 1000)");
    // The journal's dataset shows the estimate and re-reads it when the totals change.
    SharedDatasets data(c);
    data.openAll();
    // The coefficient product is stored first because calculate multiplies by the estimate's
    // stored S_KOEF, not by its S_KOEF lines.
    QCOMPARE(coefficientText(m_ops->updateCoefficientProduct(1)), QString("1.2"));
    const EstimateTotals totals = m_ops->calculate(1);
    auto row = c.select("SELECT * FROM SMETA WHERE ID_SMETA = 1")[0];
    QCOMPARE(row["S_MATER"].toDouble(), 1000.0);
    QCOMPARE(row["S_WORK"].toDouble(), 500.0);
    QCOMPARE(row["S_KOEF"].toDouble(), 1.2);
    QCOMPARE(row["S_PAY"].toDouble(), -700.0);
    QCOMPARE(row["SUMMA"].toDouble(), 1100.0);
    QCOMPARE(row["SUMMACURR"].toDouble(), 1100.0);
    QCOMPARE(totals.total, 1100.0);
    QCOMPARE(totals.totalMain, 1100.0);
    QCOMPARE(data.Q_Smeta->value("SUMMA").toDouble(), 1100.0);
    // After the calculation, CFG.NUMBERS holds the estimate's own number, 3.
    QCOMPARE(c.select("SELECT NUMBERS FROM CFG")[0]["NUMBERS"].toInt(), 3); // each save moves the counter
    QCOMPARE(c.select("SELECT * FROM S_MATERIALS").size(), 3);              // no line added or changed
}

// The estimate is inserted in RUR with a rate of 75. After calculate the stored rate is 1, so the
// currency total must equal the total.
void TestSmetaCalc::mainCurrencyForcesRateOne() {
    estimate("RUR", 75);
    m_db->connection().execute(
        "INSERT INTO S_WORKS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (1, 1, 100, 1, 1)");
    m_ops->calculate(1);
    auto row = m_db->connection().select("SELECT RATE, SUMMA, SUMMACURR FROM SMETA")[0];
    QCOMPARE(row["RATE"].toDouble(), 1.0);
    QCOMPARE(row["SUMMACURR"].toDouble(), row["SUMMA"].toDouble());
}

// For USD the rate stays 0.5: works of 200 give SUMMA 200, and SUMMACURR is 200 × 0.5 = 100.
void TestSmetaCalc::otherCurrencyKeepsRate() {
    estimate("USD", 0.5);
    m_db->connection().execute(
        "INSERT INTO S_WORKS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (1, 1, 200, 1, 1)");
    m_ops->calculate(1);
    auto row = m_db->connection().select("SELECT RATE, SUMMA, SUMMACURR FROM SMETA")[0];
    QCOMPARE(row["RATE"].toDouble(), 0.5);
    QCOMPARE(row["SUMMA"].toDouble(), 200.0);
    QCOMPARE(row["SUMMACURR"].toDouble(), 100.0);
}

// The estimate row gets only its keys; every other column keeps its database default.
void TestSmetaCalc::emptyEstimate() {
    m_db->connection().execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (1, 0)");
    QCOMPARE(coefficientText(m_ops->updateCoefficientProduct(1)), QString("1"));
    m_ops->calculate(1);
    auto row = m_db->connection().select("SELECT * FROM SMETA")[0];
    // Each total must be written as 0, not left NULL, when the estimate has no lines.
    for (const char* f : {"S_MATER", "S_WORK", "S_PAY", "SUMMA"}) {
        QVERIFY2(!row[f].isNull(), f);
        QCOMPARE(row[f].toDouble(), 0.0);
    }
    QCOMPARE(row["S_KOEF"].toDouble(), 1.0);
    // The calculation must not add any line to the four line tables.
    for (const char* t : {"S_MATERIALS", "S_WORKS", "S_KOEF", "S_PAYMENT"})
        QCOMPARE(m_db->connection().select(QString("SELECT * FROM %1").arg(t)).size(), 0);
}

void TestSmetaCalc::clearedWorkCoefficientCountsZero() {
    estimate("RUR", 1);
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO S_WORKS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (1, 1, 100, 1, NULL)");
    c.execute("INSERT INTO S_WORKS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (2, 1, 50, 1, NULL)");
    c.execute("INSERT INTO S_WORKS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (3, 1, 10, 1, 1)");
    m_ops->calculate(1, {}, 2); // line 2 is the current one
    auto works = c.select("SELECT ID, KOEF FROM S_WORKS ORDER BY ID");
    QVERIFY(works[0]["KOEF"].isNull()); // only the current line changes
    QCOMPARE(works[1]["KOEF"].toDouble(), 0.0);
    QCOMPARE(c.select("SELECT S_WORK FROM SMETA")[0]["S_WORK"].toDouble(), 10.0);
}

// SUMMA and SUMMACURR are preset to 5 and 10 so the test can show that the materials step leaves
// them alone. Only S_MATER (10 × 3 = 30) and the typed rate are written.
void TestSmetaCalc::materialsStepOnly() {
    estimate("USD", 2);
    FbConnection& c = m_db->connection();
    c.execute("UPDATE SMETA SET SUMMA = 5, SUMMACURR = 10");
    c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, PRICE, NUM, KOEF) VALUES (1, 1, 10, 3, 1)");
    // The rate typed and not saved yet goes with the step, in its transaction.
    RowDraft typed;
    typed.table = "SMETA";
    typed.keyField = "ID_SMETA";
    typed.key = 1;
    typed.values = {{"RATE", 3.0}};
    QCOMPARE(m_ops->storeMaterialsTotal(1, {typed}), 30.0); // leaving the rate field
    auto row = c.select("SELECT * FROM SMETA")[0];
    QCOMPARE(row["RATE"].toDouble(), 3.0);
    QCOMPARE(row["S_MATER"].toDouble(), 30.0);
    QCOMPARE(row["SUMMACURR"].toDouble(), 10.0); // until the next calculation
}

QTEST_GUILESS_MAIN(TestSmetaCalc)
#include "tst_smetacalc.moc"
