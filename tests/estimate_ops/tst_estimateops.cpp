// Estimate operations on a real database, without windows: what each one
// writes, what it refuses, what the datasets showing its tables read again,
// and a statement made to fail in the middle of every operation that writes
// more than one row, leaving every table as it was.
#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"
#include "core/estimate/smetacalc.h"
#include "tablecheck.h"
#include "tempdatabase.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace kalvero;

namespace {

// A fixed date, so the stored DATES can be compared exactly.
const QDate kToday(2024, 5, 17);

// Builds a draft for a new row; SMETA is keyed by ID_SMETA and every line table by ID.
RowDraft added(const QString& table, const QVariantMap& values) {
    return RowDraft::added(table, table == "SMETA" ? "ID_SMETA" : "ID", values);
}

} // namespace

// Every test starts from the rows seeded in init. Estimate 7 is in RUR with one line of each list.
// Estimate 8 is in USD with its own coefficient and tool. Book rows for works, coefficients,
// customers, objects and contractors are also seeded. snapshot lets a test check that a refused or
// failed operation left every written table unchanged.
class TestEstimateOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createNumbersFromTheCounter();
    void saveWritesTheRowsTyped();
    void saveRefused();
    void addWorkCalculates();
    void addCoefficientMultiplies();
    void bookItemsAndEstimatesThatAreGone();
    void valuesOutOfRange();
    void deleteAndRelease();
    void choiceCopies_data();
    void choiceCopies();
    void datasetsReadAgain();

    void failureLeavesEverything_data();
    void failureLeavesEverything();

private:
    FbConnection& db() { return m_db->connection(); }
    QVector<QVariantMap> rows(const QString& sql) { return db().select(sql); }
    // value(0) on an empty result gives an empty map, so tests can check that estimate 7 was
    // deleted.
    QVariantMap estimate() { return rows("SELECT * FROM SMETA WHERE ID_SMETA = 7").value(0); }
    // Reads the estimate counter; with no CFG row this gives 0.
    int counter() { return rows("SELECT NUMBERS FROM CFG").value(0).value("NUMBERS").toInt(); }
    QString snapshot();

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<EstimateOps> m_ops;
};

// The counter starts at 12, so create numbers its estimate 13. The stored S_MATER of 77 differs
// from its line's 10 × 3 = 30, so a test can tell whether the total was recalculated. The payment
// line gives a balance of 50 − 10 = 40.
void TestEstimateOps::init() {
    m_db = std::make_unique<TempDatabase>();
    FbConnection& c = db();
    c.execute("UPDATE CFG SET NUMBERS = 12, CURRMAIN = 'RUR'");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, CURR, RATE, S_KOEF, S_MATER, "
              "ADDRESS, NEED) "
              "VALUES (7, 2, 5, 10, 'RUR', 1, 1, 77, 'ул. Садовая, 3', 'ремонт')");
    c.execute(
        "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, CURR, RATE, S_KOEF) VALUES (8, 2, 6, 'USD', 2, 1)");
    c.execute(
        "INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 7, 'Гипс', 10, 3, 1)");
    c.execute(
        "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 7, 'Монтаж', 100, 2, 1)");
    c.execute("INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (1, 7, 'Зимний', 1.15)");
    c.execute("INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (2, 8, 'Срочность', 2)");
    c.execute("INSERT INTO S_PAYMENT (ID, ID_SMETA, SUMMA_R, SUMMA_O) VALUES (1, 7, 50, 10)");
    c.execute("INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME, PARAM) VALUES (1, 7, 'Площадь', '40')");
    c.execute("INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME) VALUES (1, 7, 3, 'Дрель')");
    c.execute("INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME) VALUES (2, 7, 3, 'Пила')");
    c.execute("INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME) VALUES (3, 8, 3, 'Лом')");
    c.execute(
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (4, 9, 'Штукатурка', 'м2', 250)");
    c.execute("INSERT INTO KOEF (ID_KOEF, ID_TYPE, NAME, PRICE) VALUES (5, 1, 'Высота', 1.2)");
    c.execute(
        "INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME, CONTACT, INFO) VALUES (1, 1, 'ООО Ромашка', "
        "'+7 900', 'опт')");
    c.execute("INSERT INTO OBJECTS (ID_OBJECT, ID_TYPE, NAME) VALUES (2, 1, 'Дом на Озёрной')");
    c.execute(
        "INSERT INTO CONTRACTORS (ID_CONTRACTOR, ID_TYPE, NAME, CONTACT, INFO) VALUES (3, 1, 'Бригада', "
        "'+7 902', 'отделка')");
    // Restarting every generator used by these tables at 100 makes the first generated key 101 in
    // each table, which the tests compare literally.
    for (const char* table :
         {"SMETA", "S_MATERIALS", "S_WORKS", "S_KOEF", "S_PAYMENT", "OBJ_PARAM", "S_TOOLS"})
        c.execute(QStringLiteral("ALTER SEQUENCE GEN_%1_ID RESTART WITH 100").arg(QLatin1String(table)));
    // Built after seeding, on the same connection the tests query.
    m_ops = std::make_unique<EstimateOps>(c);
}

void TestEstimateOps::cleanup() {
    m_ops.reset();
    m_db.reset();
}

// Every row of the tables the estimate operations write, as text.
QString TestEstimateOps::snapshot() {
    // Each table is ordered by its key so two snapshots compare as text. CFG is included so a
    // counter change counts as a change.
    return tableSnapshot(db(), {"SMETA ORDER BY ID_SMETA", "S_MATERIALS ORDER BY ID", "S_WORKS ORDER BY ID",
                                "S_KOEF ORDER BY ID", "S_PAYMENT ORDER BY ID", "OBJ_PARAM ORDER BY ID",
                                "S_TOOLS ORDER BY ID", "CFG ORDER BY CFG_ID"});
}

// ---------------------------------------------------------------------------

void TestEstimateOps::createNumbersFromTheCounter() {
    // The new estimate takes the next generated key, the counter + 1, group 0, status new, the
    // currency from CFG.CURRMAIN, rate 1 and coefficient 1, with all totals 0.
    const int id = m_ops->create(kToday);
    QCOMPARE(id, 101); // the sequence restarted at 100
    const QVariantMap row = rows("SELECT * FROM SMETA WHERE ID_SMETA = 101").value(0);
    QCOMPARE(row["NUMBERS"].toInt(), 13);
    QCOMPARE(row["ID_GROUPS"].toInt(), 0);
    QCOMPARE(row["DATES"].toDate(), kToday);
    QCOMPARE(row["STATUS"].toInt(), kStatusNew);
    QCOMPARE(row["CURR"].toString(), QString("RUR"));
    QCOMPARE(row["RATE"].toDouble(), 1.0);
    QCOMPARE(row["S_KOEF"].toDouble(), 1.0);
    for (const char* total : {"S_MATER", "S_WORK", "S_PAY"})
        QCOMPARE(row[total].toDouble(), 0.0);
    // The counter now matches the new estimate's number.
    QCOMPARE(counter(), 13);

    // Without a settings row: one is made that keeps nobody out, and numbering starts at 1.
    db().execute("DELETE FROM CFG");
    const int first = m_ops->create(kToday);
    QCOMPARE(rows(QStringLiteral("SELECT NUMBERS FROM SMETA WHERE ID_SMETA = %1").arg(first))[0]["NUMBERS"]
                 .toInt(),
             1);
    const auto cfg = rows("SELECT * FROM CFG");
    QCOMPARE(cfg.size(), 1);
    QCOMPARE(cfg[0]["NUMBERS"].toInt(), 1);
    // The created settings row's PASS is this literal eight-character string.
    QCOMPARE(cfg[0]["PASS"].toString(), QString("00000000"));
}

// The estimate row and its lines in one save: only the columns typed are
// written, new rows get their keys, the counter takes the estimate's number.
void TestEstimateOps::saveWritesTheRowsTyped() {
    // Someone else changed the address after the window read the estimate.
    db().execute("UPDATE SMETA SET ADDRESS = 'ул. Новая, 1' WHERE ID_SMETA = 7");
    // Keys come back in draft order. Changed rows report their own key (7 and 1). Added rows get
    // generated keys, and S_MATERIALS and S_PAYMENT have separate generators, so both get 101.
    const SavedRows saved = m_ops->save({
        RowDraft::changed("SMETA", "ID_SMETA", 7, {{"NEED", "отделка"}}),
        added("S_MATERIALS", {{"ID_SMETA", 7}, {"NAME", "Краска"}, {"PRICE", 300.0}, {"NUM", 2.0}}),
        RowDraft::changed("S_WORKS", "ID", 1, {{"KOEF", 1.5}}),
        added("S_PAYMENT", {{"ID_SMETA", 7}, {"SUMMA_O", 500.0}}),
    });
    QCOMPARE(saved.estimateId, 7);
    QCOMPARE(saved.keys, (QList<QVariant>{7, 101, 1, 101}));
    const QVariantMap row = estimate();
    QCOMPARE(row["NEED"].toString(), QString("отделка"));
    QCOMPARE(row["ADDRESS"].toString(), QString("ул. Новая, 1")); // not written back
    // The counter takes the saved estimate's number, 5, even though that is lower than the
    // previous 12.
    QCOMPARE(counter(), 5);
    const QVariantMap paint = rows("SELECT * FROM S_MATERIALS WHERE ID = 101").value(0);
    QCOMPARE(paint["NAME"].toString(), QString("Краска"));
    QCOMPARE(paint["KOEF"].toDouble(), 1.0); // the column's default
    QCOMPARE(rows("SELECT KOEF FROM S_WORKS WHERE ID = 1")[0]["KOEF"].toDouble(), 1.5);
    QCOMPARE(rows("SELECT * FROM S_PAYMENT WHERE ID_SMETA = 7").size(), 2);

    // Nothing typed: nothing written.
    const QString before = snapshot();
    // An empty draft list returns no keys.
    QCOMPARE(m_ops->save({}).keys, QList<QVariant>());
    QCOMPARE(snapshot(), before);
}

void TestEstimateOps::saveRefused() {
    // Every refusal below must leave the snapshot unchanged. That includes the second case, where
    // the SMETA change comes before the missing OBJ_PARAM row 99, so that earlier change has to be
    // rolled back.
    const QString before = snapshot();
    // A line that belongs to no estimate.
    QCOMPARE(refusalOf([&] { m_ops->save({added("S_WORKS", {{"NAME", "x"}})}); }), EstimateText::NoEstimate);
    // A row deleted by someone else meanwhile, after other rows of the save.
    QCOMPARE(refusalOf([&] {
                 m_ops->save({RowDraft::changed("SMETA", "ID_SMETA", 7, {{"NEED", "x"}}),
                              RowDraft::changed("OBJ_PARAM", "ID", 99, {{"PARAM", "50"}})});
             }),
             kRowGoneText);
    // A draft for CFG, which is not one of the estimate's tables, throws ProgramError instead of a
    // refusal message.
    QVERIFY_THROWS_EXCEPTION(ProgramError,
                             m_ops->save({RowDraft::changed("CFG", "CFG_ID", 1, {{"NAME", "x"}})}));
    QCOMPARE(snapshot(), before);
}

void TestEstimateOps::addWorkCalculates() {
    // The new line copies name, unit, price and type from book work 4 (250 per m2), with
    // coefficient 1 and the given quantity of 2.5.
    const int line = m_ops->addWork(7, 4, 2.5);
    const QVariantMap work = rows(QStringLiteral("SELECT * FROM S_WORKS WHERE ID = %1").arg(line)).value(0);
    QCOMPARE(work["ID_SMETA"].toInt(), 7);
    QCOMPARE(work["NAME"].toString(), QString("Штукатурка"));
    QCOMPARE(work["ED"].toString(), QString("м2"));
    QCOMPARE(work["PRICE"].toDouble(), 250.0);
    QCOMPARE(work["ID_TYPE"].toInt(), 9);
    QCOMPARE(work["KOEF"].toDouble(), 1.0);
    QCOMPARE(work["NUM"].toDouble(), 2.5);
    // Materials 30, works 200 + 625, balance 40, the stored coefficient 1.
    const QVariantMap row = estimate();
    QCOMPARE(row["S_MATER"].toDouble(), 30.0);
    // Works are 100 × 2 + 250 × 2.5 = 825. The S_KOEF line of 1.15 is not applied, because addWork
    // does not refresh the product.
    QCOMPARE(row["S_WORK"].toDouble(), 825.0);
    QCOMPARE(row["S_PAY"].toDouble(), 40.0);
    QCOMPARE(row["SUMMA"].toDouble(), 895.0);
    QCOMPARE(row["SUMMACURR"].toDouble(), 895.0);
    // Adding a line sets the counter to estimate 7's number, 5.
    QCOMPARE(counter(), 5);

    // A quantity of 0 is a line of 0.
    const int none = m_ops->addWork(7, 4, 0);
    QCOMPARE(rows(QStringLiteral("SELECT NUM FROM S_WORKS WHERE ID = %1").arg(none))[0]["NUM"].toDouble(),
             0.0);
    QCOMPARE(estimate()["SUMMA"].toDouble(), 895.0);
}

void TestEstimateOps::addCoefficientMultiplies() {
    // Copies book coefficient 5 (1.2) as a new S_KOEF line of estimate 7, then stores the new
    // product of that estimate's lines.
    m_ops->addCoefficient(7, 5);
    QCOMPARE(rows("SELECT * FROM S_KOEF WHERE ID_SMETA = 7").size(), 2);
    QCOMPARE(estimate()["S_KOEF"].toDouble(), 1.38);                                     // 1.15 × 1.2
    QCOMPARE(rows("SELECT PRICE FROM S_KOEF WHERE ID = 2")[0]["PRICE"].toDouble(), 2.0); // another estimate's
    // Estimate 8's product is built from its own line alone, so it is 2.
    QCOMPARE(coefficientText(m_ops->updateCoefficientProduct(8)), QString("2"));
}

void TestEstimateOps::bookItemsAndEstimatesThatAreGone() {
    // A NaN quantity must be refused with its own message instead of being stored.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString before = snapshot();
    // Each call names something missing: book item 44 or 55, estimate 77, or customer 99. The
    // snapshot check below shows that none of them wrote anything.
    QCOMPARE(refusalOf([&] { m_ops->addWork(7, 44, 1); }), EstimateText::NoBookItem);
    QCOMPARE(refusalOf([&] { m_ops->addWork(7, 4, nan); }), QString("Неверное количество"));
    QCOMPARE(refusalOf([&] { m_ops->addWork(77, 4, 1); }), EstimateText::NoEstimate);
    QCOMPARE(refusalOf([&] { m_ops->addCoefficient(7, 55); }), EstimateText::NoBookItem);
    QCOMPARE(refusalOf([&] { m_ops->calculate(77); }), EstimateText::NoEstimate);
    QCOMPARE(refusalOf([&] { m_ops->storeMaterialsTotal(77); }), EstimateText::NoEstimate);
    QCOMPARE(refusalOf([&] { m_ops->updateCoefficientProduct(77); }), EstimateText::NoEstimate);
    QCOMPARE(refusalOf([&] { m_ops->deleteCoefficient(7, 2); }), EstimateText::NotALine);
    QCOMPARE(refusalOf([&] { m_ops->choice(Party::Customer, 99); }), EstimateText::NoBookItem);
    QCOMPARE(snapshot(), before);
}

// A product or total beyond what its column or four-decimal fixed point holds
// is refused, naming it; nothing is stored (no wrapped-around coefficient).
void TestEstimateOps::valuesOutOfRange() {
    // Both the existing line and the book coefficient are set to 10^9, so adding one makes a
    // product of 10^18.
    db().execute("UPDATE S_KOEF SET PRICE = 1000000000 WHERE ID = 1");
    db().execute("UPDATE KOEF SET PRICE = 1000000000 WHERE ID_KOEF = 5");
    const QString before = snapshot();
    const QString koef = "Значение «Общий коэффициент» вне допустимого диапазона";
    QCOMPARE(refusalOf([&] { m_ops->addCoefficient(7, 5); }), koef); // 10^9 × 10^9
    QCOMPARE(snapshot(), before);
    // One line of 10^9 still fits, and it is stored as the product.
    QCOMPARE(coefficientText(m_ops->updateCoefficientProduct(7)), QString("1000000000"));
    // A second 10^9 line, inserted directly, makes the stored product overflow when it is
    // recomputed.
    db().execute("INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (3, 7, 'Ещё', 1000000000)");
    const QString twoLines = snapshot();
    QCOMPARE(refusalOf([&] { m_ops->updateCoefficientProduct(7); }), koef);
    QCOMPARE(snapshot(), twoLines);

    // 1e200 × 1e200 goes beyond double range, so the materials total cannot be stored. Both the
    // full calculation and the materials step refuse it with the same message.
    db().execute("UPDATE S_MATERIALS SET PRICE = 1e200, NUM = 1e200 WHERE ID = 1");
    const QString withHugeLine = snapshot();
    QCOMPARE(refusalOf([&] { m_ops->calculate(7); }),
             QString("Значение «Итого по материалам» вне допустимого диапазона"));
    QCOMPARE(refusalOf([&] { m_ops->storeMaterialsTotal(7); }),
             QString("Значение «Итого по материалам» вне допустимого диапазона"));
    QCOMPARE(snapshot(), withHugeLine);
}

void TestEstimateOps::deleteAndRelease() {
    // deleteLine removes a material line and a parameter line by key alone. A second delete of a
    // key that is already gone is accepted.
    m_ops->deleteLine(LineKind::Material, 1);
    m_ops->deleteLine(LineKind::Param, 1);
    m_ops->deleteLine(LineKind::Param, 1); // gone already: nothing to do, nothing refused
    QCOMPARE(rows("SELECT * FROM S_MATERIALS").size(), 0);
    QCOMPARE(rows("SELECT * FROM OBJ_PARAM").size(), 0);
    QCOMPARE(estimate()["S_MATER"].toDouble(), 77.0); // deleting a material line calculates nothing

    // Removing the only coefficient line of estimate 7 recomputes the product over no lines,
    // giving 1, and stores it.
    QCOMPARE(coefficientText(m_ops->deleteCoefficient(7, 1)), QString("1"));
    QCOMPARE(estimate()["S_KOEF"].toDouble(), 1.0);

    // Releasing a tool clears its estimate key and keeps the row and its store.
    m_ops->releaseTool(1);
    const auto drill = rows("SELECT * FROM S_TOOLS WHERE ID = 1")[0];
    QVERIFY(drill["ID_SMETA"].isNull());
    QCOMPARE(drill["ID_STORE"].toInt(), 3); // back in its store, not deleted
    // Releases only estimate 7's remaining tool, 2. Tool 3 stays with estimate 8.
    m_ops->releaseAllTools(7);
    QCOMPARE(rows("SELECT * FROM S_TOOLS WHERE ID_SMETA IS NULL").size(), 2);
    QCOMPARE(rows("SELECT ID_SMETA FROM S_TOOLS WHERE ID = 3")[0]["ID_SMETA"].toInt(), 8);

    // The estimate with its lines; its units go back to their stores.
    db().execute("UPDATE S_TOOLS SET ID_SMETA = 7 WHERE ID = 1");
    m_ops->deleteEstimate(7);
    QVERIFY(estimate().isEmpty());
    for (const char* table : {"S_WORKS", "S_PAYMENT"})
        QCOMPARE(rows(QStringLiteral("SELECT * FROM %1 WHERE ID_SMETA = 7").arg(QLatin1String(table))).size(),
                 0);
    // All three tools remain. Tools 1 and 2 are free, and tool 3 still belongs to estimate 8,
    // which is not deleted.
    QCOMPARE(rows("SELECT * FROM S_TOOLS").size(), 3);
    QCOMPARE(rows("SELECT * FROM S_TOOLS WHERE ID_SMETA IS NULL").size(), 2);
    QCOMPARE(rows("SELECT * FROM SMETA WHERE ID_SMETA = 8").size(), 1);
}

// Party is stored as an int because the column type is int. Each row maps the SMETA columns that
// choice must fill to the values of the seeded book row.
void TestEstimateOps::choiceCopies_data() {
    QTest::addColumn<int>("party");
    QTest::addColumn<int>("item");
    QTest::addColumn<QVariantMap>("copies");
    QTest::newRow("customer") << int(Party::Customer) << 1
                              << QVariantMap{{"ID_CUSTOMERS", 1},
                                             {"CUSTOM_NAME", "ООО Ромашка"},
                                             {"CUSTOM_KONT", "+7 900"},
                                             {"CUSTOM_INFO", "опт"}};
    QTest::newRow("object") << int(Party::Object) << 2
                            << QVariantMap{{"ID_OBJECTS", 2}, {"OBJECT_NAME", "Дом на Озёрной"}};
    QTest::newRow("contractor") << int(Party::Contractor) << 3
                                << QVariantMap{{"ID_CONTRACTORS", 3},
                                               {"CONTR_NAME", "Бригада"},
                                               {"CONTR_KONT", "+7 902"},
                                               {"CONTR_INFO", "отделка"}};
}

// Comparing the key lists first rules out extra or missing columns. The values are then compared
// as text.
void TestEstimateOps::choiceCopies() {
    QFETCH(int, party);
    QFETCH(int, item);
    QFETCH(QVariantMap, copies);
    const QString before = snapshot();
    const QVariantMap values = m_ops->choice(Party(party), item);
    QCOMPARE(values.keys(), copies.keys());
    for (auto it = copies.begin(); it != copies.end(); ++it)
        QCOMPARE(values[it.key()].toString(), it->toString());
    QCOMPARE(snapshot(), before); // nothing saved: the copies go with the estimate's save
}

// The datasets showing what an operation wrote read it again after the
// commit; a row being typed keeps what was typed and takes the rest.
void TestEstimateOps::datasetsReadAgain() {
    // The datasets are opened on the same connection, with Q_Smeta placed on estimate 7 and left
    // in edit with an unsaved INFO.
    SharedDatasets data(db());
    data.openAll();
    QVERIFY(data.Q_Smeta->locate("ID_SMETA", 7));
    QCOMPARE(data.Q_S_Works->recordCount(), 1);
    data.Q_Smeta->setValue("INFO", "typed"); // the window's header, not saved yet

    // The added work must make every open dataset of the touched tables read again.
    m_ops->addWork(7, 4, 1);
    QCOMPARE(data.Q_S_Works->recordCount(), 2);
    // Reading again keeps the edit open and keeps the typed value, and it takes the new totals
    // from the database.
    QCOMPARE(data.Q_Smeta->state(), DatasetState::Edit);
    QCOMPARE(data.Q_Smeta->value("INFO").toString(), QString("typed"));
    QCOMPARE(data.Q_Smeta->value("SUMMA").toDouble(), 520.0); // 30 + 450 + 40
    // The pending row holds only what was typed, so a later save would not overwrite the
    // recalculated totals.
    const std::optional<RowDraft> pending = data.Q_Smeta->pendingRow();
    QVERIFY(pending);
    QCOMPARE(pending->values, (QVariantMap{{"INFO", "typed"}}));
    // After the edit is cancelled, SUMMA stays at the value read again from the database.
    data.Q_Smeta->cancel();
    QCOMPARE(data.Q_Smeta->value("SUMMA").toDouble(), 520.0);

    // Deleting the estimate must also be read again: only estimate 8 is left in Q_Smeta.
    m_ops->deleteEstimate(7);
    QVERIFY(!data.Q_Smeta->locate("ID_SMETA", 7));
    QCOMPARE(data.Q_Smeta->recordCount(), 1);
}

// ---------------------------------------------------------------------------
// Atomicity: a statement fails after others of the same operation have run.

void TestEstimateOps::failureLeavesEverything_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("condition");
    QTest::newRow("save: the estimate row, the first of the order") << "save"
                                                                    << "SMETA"
                                                                    << "BEFORE UPDATE" << QString();
    QTest::newRow("save: the tool line, the last of the order") << "save"
                                                                << "S_TOOLS"
                                                                << "BEFORE UPDATE" << QString();
    QTest::newRow("save: the counter after every row") << "save"
                                                       << "CFG"
                                                       << "BEFORE UPDATE" << QString();
    QTest::newRow("create: the counter") << "create"
                                         << "CFG"
                                         << "BEFORE UPDATE" << QString();
    QTest::newRow("calculate: the totals after the typed lines") << "calculate"
                                                                 << "SMETA"
                                                                 << "BEFORE UPDATE" << QString();
    QTest::newRow("calculate: the cleared coefficient of the current work") << "calculate"
                                                                            << "S_WORKS"
                                                                            << "BEFORE UPDATE" << QString();
    QTest::newRow("materials total: the counter") << "materials"
                                                  << "CFG"
                                                  << "BEFORE UPDATE" << QString();
    QTest::newRow("work added: the calculation") << "add work"
                                                 << "SMETA"
                                                 << "BEFORE UPDATE" << QString();
    QTest::newRow("coefficient added: the product") << "add coefficient"
                                                    << "SMETA"
                                                    << "BEFORE UPDATE" << QString();
    QTest::newRow("coefficient deleted: the product") << "delete coefficient"
                                                      << "SMETA"
                                                      << "BEFORE UPDATE" << QString();
    QTest::newRow("estimate deleted: one of its lines") << "delete estimate"
                                                        << "S_PAYMENT"
                                                        << "BEFORE DELETE" << QString();
    QTest::newRow("all tools released: the second unit") << "release all"
                                                         << "S_TOOLS"
                                                         << "BEFORE UPDATE"
                                                         << "OLD.ID = 2";
}

void TestEstimateOps::failureLeavesEverything() {
    QFETCH(QString, operation);
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(QString, condition);
    db().execute("UPDATE S_WORKS SET KOEF = NULL WHERE ID = 1");
    SharedDatasets data(db());
    data.openAll();
    data.Q_Smeta->locate("ID_SMETA", 7);
    // Taken before the failure is armed, so the expected state is the seeded one plus the cleared
    // coefficient.
    const QString before = snapshot();
    const int works = data.Q_S_Works->recordCount();
    // The failure is armed on the database through the table, event and condition from the data
    // row.
    failWrite(db(), table, event, condition);

    // What the estimate window would hand over: its header and a line of every list.
    const QList<RowDraft> typed{
        RowDraft::changed("SMETA", "ID_SMETA", 7, {{"NEED", "отделка"}}),
        RowDraft::changed("S_MATERIALS", "ID", 1, {{"NUM", 4.0}}),
        added("S_WORKS", {{"ID_SMETA", 7}, {"NAME", "Покраска"}, {"PRICE", 80.0}, {"NUM", 1.0}}),
        RowDraft::changed("S_KOEF", "ID", 1, {{"PRICE", 1.1}}),
        added("S_PAYMENT", {{"ID_SMETA", 7}, {"SUMMA_R", 20.0}}),
        RowDraft::changed("OBJ_PARAM", "ID", 1, {{"PARAM", "42"}}),
        RowDraft::changed("S_TOOLS", "ID", 2, {{"INFO", "в чехле"}}),
    };
    QString error;
    // Only FbError is caught here. A refusal or ProgramError is not caught in this block.
    try {
        if (operation == "save")
            m_ops->save(typed);
        else if (operation == "create")
            m_ops->create(kToday);
        else if (operation == "calculate")
            m_ops->calculate(7, typed.mid(1, 4), 1);
        else if (operation == "materials")
            m_ops->storeMaterialsTotal(7, typed.mid(0, 2));
        else if (operation == "add work")
            m_ops->addWork(7, 4, 3, typed.mid(0, 2));
        else if (operation == "add coefficient")
            m_ops->addCoefficient(7, 5, typed.mid(3, 1));
        else if (operation == "delete coefficient")
            m_ops->deleteCoefficient(7, 1, typed.mid(0, 1));
        else if (operation == "delete estimate")
            m_ops->deleteEstimate(7);
        else if (operation == "release all")
            m_ops->releaseAllTools(7);
        else
            QFAIL("unknown operation");
    } catch (const FbError& e) {
        error = e.message();
    }
    QVERIFY2(error.contains(kFailedWriteText),
             qPrintable(error)); // the database's message reaches the caller
    // The whole operation is rolled back, including the rows written before the failing statement.
    QCOMPARE(snapshot(), before);
    QCOMPARE(data.Q_S_Works->recordCount(), works); // nothing announced: nothing read again
    // The header dataset is still positioned on estimate 7.
    QVERIFY(data.Q_Smeta->locate("ID_SMETA", 7));
}

QTEST_GUILESS_MAIN(TestEstimateOps)
#include "tst_estimateops.moc"
