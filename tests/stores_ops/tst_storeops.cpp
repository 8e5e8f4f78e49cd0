// Store operations on a real database: transfers, purchases, tool units and
// the issue of material, with the rows and journal entries they leave, the
// refusals, and a statement made to fail in the middle of each kind.
#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"
#include "core/stores/storeops.h"
#include "tablecheck.h"
#include "tempdatabase.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace kalvero;

namespace {

// Name given to the source row, to B's matching row and to the estimate lines; a move or an issue
// merges onto an existing row only when this name matches.
const QString kSourceName = QStringLiteral("Цемент");
// The row that moves whole keeps this value as stored, while every remainder row and journal entry
// is expected to carry it rounded.
const double kSourcePrice = 50.12346; // four decimals: 50.1235
// Date passed to every move and expected back unchanged in the journal's DATE_OPER.
const QDate kDay(2024, 3, 15);
// A quantity every operation must refuse as BadQuantity: any comparison with NaN is false, so a
// bare range check would let it pass.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ids of the two stores that init() inserts. As a plain enum they convert to int for SQL
// parameters and comparisons; the tests still write int(A) where a QVariant or a QCOMPARE needs an
// exact type.
enum StoreId { A = 1, B = 2 };

} // namespace

// Needed so MoveKind can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(StoreOps::MoveKind)

class TestStoreOps : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around every test function and every data row, so each run
    // starts from a fresh temporary database holding only what init() inserts.
    void init();
    void cleanup();

    // Each _data slot builds the table that QtTest runs the slot of the same name on, once per
    // row.
    void moveMaterial_data();
    void moveMaterial();
    void moveMaterialRefused_data();
    void moveMaterialRefused();
    void moveTool_data();
    void moveTool();
    void moveToolRefused();

    void buyToolsIntoStore_data();
    void buyToolsIntoStore();
    void buyToolsIntoStoreRefused();
    void buyMaterialIntoStore_data();
    void buyMaterialIntoStore();
    void inventoryNumbers_data();
    void inventoryNumbers();
    void buyToolsForEstimate();
    void buyMaterialForEstimate();

    void chooseAndReturnTools();

    void issue_data();
    void issue();
    void issueRefused_data();
    void issueRefused();

    void failureLeavesEverything_data();
    void failureLeavesEverything();

private:
    // Valid only between init() and cleanup(), because cleanup() resets m_db.
    FbConnection& db() { return m_db->connection(); }
    // Inserts a store row with type 4, unit 'меш' and INFO 'М500'. It returns the id the generator
    // gave it. An empty koef binds as NULL.
    int addStock(int store, const QString& name, double num, double price, const QVariant& koef = {});
    // Inserts one tool unit with the same price in PRICE_BEG and PRICE. A null store or estimate
    // binds as NULL, and an empty shifr is stored as NULL rather than as empty text.
    int addTool(const QVariant& store, const QString& name, double price, const QVariant& estimate = {},
                const QString& shifr = {});
    // Inserts an estimate line with KOEF 1 and returns its generated id.
    int addLine(int estimate, const QString& name, double price, double num);
    // Items of the tools and materials books, as a purchase picks them.
    int bookTool(const QString& name, const QString& ed, const QString& info, double price, double amortiz);
    // A book item of the given type. An empty info is stored as NULL.
    int bookMaterial(int type, const QString& name, const QString& ed, const QString& info, double price);
    // Every row of the query as a map from column name to value.
    QVector<QVariantMap> rows(const QString& sql, const QVariantMap& params = {});
    // Taken before and after a refused or failing operation; equal text shows the operation wrote
    // nothing to any of these tables.
    QString snapshot();

    // Declared first so it is built before the members that use its connection. cleanup() resets
    // the members in reverse order.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_ds;
    std::unique_ptr<StoreOps> m_ops;
};

// Builds two stores of one type, two empty estimates and one work line. It then opens the datasets
// and the operations on the same connection.
void TestStoreOps::init() {
    m_db = std::make_unique<TempDatabase>();
    FbConnection& c = db();
    // The single store type, with parent 0, that both stores belong to.
    c.execute("INSERT INTO TYPE_STORE (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Склады', 0)");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (1, 1, 'Основной')");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (2, 1, 'Объект')");
    // Estimate 12 exists so the tests can show that another estimate's tools and lines stay
    // untouched. Both estimates start with S_MATER and SUMMA at 0.
    for (int id : {7, 12})
        c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, CURR, RATE, S_KOEF, S_MATER, SUMMA) "
                  "VALUES (:ID, 0, :ID, 'RUR', 1, 1, 0, 0)",
                  {{"ID", id}});
    // A work line, so the recalculated total is more than the materials.
    c.execute(
        "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (1, 7, 'Монтаж', 100, 1, 1)");
    // The datasets of the windows: they read again what an operation changed.
    m_ds = std::make_unique<SharedDatasets>(c);
    // Built on the same connection as the datasets, so the tests can check the datasets again
    // after each operation.
    m_ops = std::make_unique<StoreOps>(c);
}

// Resets in the reverse order of creation, so the operations and datasets are gone before the
// database they use.
void TestStoreOps::cleanup() {
    m_ops.reset();
    m_ds.reset();
    m_db.reset();
}

// Ids come from GEN_ST_MATERIALS_ID through RETURNING, so tests never assume a value and keep the
// returned one.
int TestStoreOps::addStock(int store, const QString& name, double num, double price, const QVariant& koef) {
    return db()
        .execute("INSERT INTO ST_MATERIALS (ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, INFO, KOEF) VALUES "
                 "(NEXT VALUE FOR GEN_ST_MATERIALS_ID, 4, :S, :N, 'меш', :P, :Q, 'М500', :K) RETURNING ID",
                 {{"S", store}, {"N", name}, {"P", price}, {"Q", num}, {"K", koef}})
        .value("ID")
        .toInt();
}

// The single :P parameter fills both PRICE_BEG and PRICE. A unit starts with its current price
// equal to its first one.
int TestStoreOps::addTool(const QVariant& store, const QString& name, double price, const QVariant& estimate,
                          const QString& shifr) {
    return db()
        .execute(
            "INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, ED, PRICE_BEG, PRICE, INFO, SHIFR) VALUES "
            "(NEXT VALUE FOR GEN_S_TOOLS_ID, :E, :S, :N, 'шт', :P, :P, 'синяя', :SH) RETURNING ID",
            {{"E", estimate},
             {"S", store},
             {"N", name},
             {"P", price},
             {"SH", shifr.isEmpty() ? QVariant() : shifr}})
        .value("ID")
        .toInt();
}

// Estimate lines get KOEF 1, the same coefficient the issue tests expect on the lines an issue
// creates.
int TestStoreOps::addLine(int estimate, const QString& name, double price, double num) {
    return db()
        .execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES "
                 "(NEXT VALUE FOR GEN_S_MATERIALS_ID, :E, :N, 'меш', :P, :Q, 1) RETURNING ID",
                 {{"E", estimate}, {"N", name}, {"P", price}, {"Q", num}})
        .value("ID")
        .toInt();
}

// Book tools are always of type 1. The amortization is passed so purchases can be checked for
// rounding it.
int TestStoreOps::bookTool(const QString& name, const QString& ed, const QString& info, double price,
                           double amortiz) {
    return db()
        .execute(
            "INSERT INTO TOOLS (ID_TOOL, ID_TYPE, NAME, ED, INFO, PRICE, AMORTIZ) VALUES "
            "(NEXT VALUE FOR GEN_TOOLS_ID, 1, :N, :E, :I, :P, :A) RETURNING ID_TOOL",
            {{"N", name}, {"E", ed}, {"I", info.isEmpty() ? QVariant() : info}, {"P", price}, {"A", amortiz}})
        .value("ID_TOOL")
        .toInt();
}

// The type is a parameter, so a purchase can be checked for copying it onto a new stock row or
// estimate line.
int TestStoreOps::bookMaterial(int type, const QString& name, const QString& ed, const QString& info,
                               double price) {
    return db()
        .execute(
            "INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, INFO, PRICE) VALUES "
            "(NEXT VALUE FOR GEN_MATERIALS_ID, :T, :N, :E, :I, :P) RETURNING ID_MATERIAL",
            {{"T", type}, {"N", name}, {"E", ed}, {"I", info.isEmpty() ? QVariant() : info}, {"P", price}})
        .value("ID_MATERIAL")
        .toInt();
}

// A thin wrapper, so the tests read rows with named parameters in one call.
QVector<QVariantMap> TestStoreOps::rows(const QString& sql, const QVariantMap& params) {
    return db().select(sql, params);
}

// Every row of the tables the store operations write, as text.
QString TestStoreOps::snapshot() {
    // Each table is ordered by its key, so equal contents always give equal text whatever order
    // the database returns rows in.
    return tableSnapshot(db(), {"ST_MATERIALS ORDER BY ID", "S_TOOLS ORDER BY ID", "ST_OPERS ORDER BY ID",
                                "S_MATERIALS ORDER BY ID", "SMETA ORDER BY ID_SMETA"});
}

// ---------------------------------------------------------------------------
// Transfers

void TestStoreOps::moveMaterial_data() {
    // The quantity asked to move out of the source row in store A.
    QTest::addColumn<double>("quantity");
    // What the source row holds before the move.
    QTest::addColumn<double>("stock");
    QTest::addColumn<bool>("targetHolds"); // B already holds 5 at 70
    // The branch moveMaterial reports, checked against the rows it leaves.
    QTest::addColumn<StoreOps::MoveKind>("kind");
    // NUM of the one row of this name in B afterwards.
    QTest::addColumn<double>("targetNum");
    QTest::addColumn<QVariant>("remainder"); // what stays in A as a new row

    using K = StoreOps::MoveKind;
    // All 10 of 10 with no matching row in B: the source row itself changes store, and nothing is
    // left in A.
    QTest::newRow("10 of 10 moves the row") << 10.0 << 10.0 << false << K::WholeRow << 10.0 << QVariant();
    // All 10 onto B's row of 5: B's row becomes 15 and the source row disappears from A.
    QTest::newRow("10 of 10 onto B's row") << 10.0 << 10.0 << true << K::WholeMerged << 15.0 << QVariant();
    // Part with no match in B: the source row moves to B holding 4, and a new row in A takes the
    // remaining 6.
    QTest::newRow("4 of 10, B without the name")
        << 4.0 << 10.0 << false << K::PartNew << 4.0 << QVariant(6.0);
    // Part onto B's row: B's row grows from 5 to 9, and a new row in A holds 6. The source row is
    // gone, since the only other row left in A has another id.
    QTest::newRow("4 of 10 onto B's row of 5")
        << 4.0 << 10.0 << true << K::PartMerged << 9.0 << QVariant(6.0);
    // 2.00004 rounds to four decimals as 2.0000, which equals the stock, so it counts as the whole
    // row and B holds exactly 2.
    QTest::newRow("2.00004 of 2 is the whole row")
        << 2.00004 << 2.0 << false << K::WholeRow << 2.0 << QVariant();
    // In doubles 0.3 − 0.1 is 0.19999999999999998. The remainder must read exactly 0.2, so the
    // subtraction is rounded to four decimals.
    QTest::newRow("0.1 of 0.3, no drift") << 0.1 << 0.3 << false << K::PartNew << 0.1 << QVariant(0.2);
}

void TestStoreOps::moveMaterial() {
    QFETCH(double, quantity);
    QFETCH(double, stock);
    QFETCH(bool, targetHolds);
    QFETCH(StoreOps::MoveKind, kind);
    QFETCH(double, targetNum);
    QFETCH(QVariant, remainder);

    // A coefficient of 1.5 tells the moved row apart both from B's 2.0 and from the NULL that a
    // remainder row gets.
    const int source = addStock(A, kSourceName, stock, kSourcePrice, 1.5);
    // Its id is excluded when A is counted, so only a remainder is seen there.
    const int other = addStock(A, "Песок", 1, 10); // stays where it is
    // The value 0 is never compared: the merged branch is only taken when B holds the name.
    const int target = targetHolds ? addStock(B, kSourceName, 5, 70, 2.0) : 0;
    // Store A is made current so Q_ST_Mater shows A's page, which is checked after the move to
    // show it was read again.
    m_ds->openAll();
    m_ds->Q_Store->locate("ID_STORE", A);

    const StoreOps::MaterialMove move = m_ops->moveMaterial(source, B, quantity, "Петров", kDay);
    QCOMPARE(move.kind, kind);

    // Exactly one row in B in every case: a merge never leaves a second row of the name.
    const auto inB = rows("SELECT * FROM ST_MATERIALS WHERE ID_STORE = 2");
    QCOMPARE(inB.size(), 1);
    QCOMPARE(inB[0]["NAME"].toString(), kSourceName);
    QCOMPARE(inB[0]["NUM"].toDouble(), targetNum);
    // The result points at the row now in B, whichever branch produced it.
    QCOMPARE(move.targetRowId, inB[0]["ID"].toInt());
    if (targetHolds) { // B's row keeps its own price and coefficient
        QCOMPARE(inB[0]["ID"].toInt(), target);
        QCOMPARE(inB[0]["PRICE"].toDouble(), 70.0);
        QCOMPARE(inB[0]["KOEF"].toDouble(), 2.0);
    } else { // the row itself moved, price and coefficient with it
        QCOMPARE(inB[0]["ID"].toInt(), source);
        QCOMPARE(inB[0]["PRICE"].toDouble(), kSourcePrice);
        QCOMPARE(inB[0]["KOEF"].toDouble(), 1.5);
    }

    // Rows of A other than the untouched one: either none, or the single remainder.
    const auto inA = rows("SELECT * FROM ST_MATERIALS WHERE ID_STORE = 1 AND ID <> :O", {{"O", other}});
    if (remainder.isNull()) {
        QCOMPARE(inA.size(), 0);
        QCOMPARE(move.remainderRowId, 0);
    } else {
        QCOMPARE(inA.size(), 1);
        // A remainder is always a new row, never the source row left behind.
        QVERIFY(inA[0]["ID"].toInt() != source);
        QCOMPARE(move.remainderRowId, inA[0]["ID"].toInt());
        QCOMPARE(inA[0]["NUM"].toDouble(), remainder.toDouble());
        // The remainder's price is the source price rounded to four decimals. Type, unit and INFO
        // are copied, while KOEF is left NULL.
        QCOMPARE(inA[0]["PRICE"].toDouble(), 50.1235);
        QCOMPARE(inA[0]["ID_TYPE"].toInt(), 4);
        QCOMPARE(inA[0]["ED"].toString(), QString("меш"));
        QCOMPARE(inA[0]["INFO"].toString(), QString("М500"));
        QVERIFY(inA[0]["KOEF"].isNull());
    }
    // The other row in A keeps its store, so the move touched only the chosen row.
    QCOMPARE(rows("SELECT ID_STORE FROM ST_MATERIALS WHERE ID = :O", {{"O", other}})[0]["ID_STORE"].toInt(),
             int(A));

    const auto journal = rows("SELECT * FROM ST_OPERS");
    QCOMPARE(journal.size(), 1);
    const QVariantMap& j = journal[0];
    QCOMPARE(j["ID"].toInt(), move.journalId);
    // Type 2 marks a material move; a tool move is expected as type 1.
    QCOMPARE(j["TYPE_OPER"].toInt(), 2);
    QCOMPARE(j["ID_STORE_FROM"].toInt(), int(A));
    QCOMPARE(j["ID_STORE_TO"].toInt(), int(B));
    QCOMPARE(j["NAME"].toString(), kSourceName);
    QCOMPARE(j["ED"].toString(), QString("меш"));
    QCOMPARE(j["INFO"].toString(), QString("М500"));
    // The journal price is rounded even when the row itself moves with the unrounded price.
    QCOMPARE(j["PRICE"].toDouble(), 50.1235);
    // The journal quantity is the request rounded to four decimals: 2.00004 is recorded as 2, and
    // 0.1 as 0.1.
    QCOMPARE(j["NUM"].toDouble(), std::round(quantity * 10000) / 10000);
    QCOMPARE(j["DATE_OPER"].toDate(), kDay);
    QCOMPARE(j["WORKER"].toString(), QString("Петров"));
    // Material moves carry no inventory number in the journal.
    QVERIFY(j["SHIFR"].isNull());

    // The page of store A is read again: the other row and the remainder.
    QCOMPARE(m_ds->Q_ST_Mater->recordCount(), remainder.isNull() ? 1 : 2);
    // The journal dataset was read again and lists the one new entry.
    QCOMPARE(m_ds->Q_ST_Opers->recordCount(), 1);
}

void TestStoreOps::moveMaterialRefused_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QVariant>("target");
    QTest::addColumn<QString>("message");
    // More than the row holds is refused.
    QTest::newRow("12 of 10") << 12.0 << QVariant(int(B)) << StoreText::NotEnough;
    // The excess of 0.0001 survives rounding to four decimals, unlike the 0.00004 that makes
    // 2.00004 a whole row.
    QTest::newRow("10.0001 of 10") << 10.0001 << QVariant(int(B)) << StoreText::NotEnough;
    // Zero or less is refused as a bad quantity, not as a lack of stock.
    QTest::newRow("0") << 0.0 << QVariant(int(B)) << StoreText::BadQuantity;
    // 0.00004 rounds to 0.0000, so it is refused like an exact zero.
    QTest::newRow("0.00004 rounds to 0") << 0.00004 << QVariant(int(B)) << StoreText::BadQuantity;
    QTest::newRow("negative") << -1.0 << QVariant(int(B)) << StoreText::BadQuantity;
    // NaN is refused as a bad quantity before any comparison with the stock.
    QTest::newRow("not a number") << kNaN << QVariant(int(B)) << StoreText::BadQuantity;
    // Moving into the store the row is already in counts as having no store.
    QTest::newRow("same store") << 4.0 << QVariant(int(A)) << StoreText::NoStore;
    QTest::newRow("no store chosen") << 4.0 << QVariant() << StoreText::NoStore;
    // An id with no row in STORES gets the same refusal as no store at all.
    QTest::newRow("store that is gone") << 4.0 << QVariant(99) << StoreText::NoStore;
}

// Every row starts with 10 in A and must end with nothing written.
void TestStoreOps::moveMaterialRefused() {
    QFETCH(double, quantity);
    QFETCH(QVariant, target);
    QFETCH(QString, message);
    const int source = addStock(A, kSourceName, 10, kSourcePrice);
    m_ds->openAll();
    m_ds->Q_Store->locate("ID_STORE", A);
    const QString before = snapshot();

    // refusalOf gives back the text of the refusal the call raised, and it is compared with the
    // expected StoreText message.
    QCOMPARE(refusalOf([&] { m_ops->moveMaterial(source, target, quantity, "Петров", kDay); }), message);
    // An unchanged snapshot shows the refusal came before any write.
    QCOMPARE(snapshot(), before);
    // The store page still stands on a row of store A after the refusal.
    QCOMPARE(m_ds->Q_ST_Mater->value("ID_STORE").toInt(), int(A));
}

// The journal's name column is checked for cutting a unit's name to 60 characters.
void TestStoreOps::moveTool_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("journalName");
    QTest::newRow("short name") << "Дрель"
                                << "Дрель";
    // A unit's name may be longer than the journal keeps.
    QTest::newRow("name of 100") << QString(100, QChar(u'Ш')) << QString(60, QChar(u'Ш'));
}

// Moves one tool unit from A to B and checks the unit and its journal entry.
void TestStoreOps::moveTool() {
    QFETCH(QString, name);
    QFETCH(QString, journalName);
    // A price of 99.99996 rounds to 100 in the journal. The unit's inventory number "Д7-1" is
    // expected in the journal's SHIFR.
    const int unit = addTool(int(A), name, 99.99996, {}, "Д7-1");
    m_ds->openAll();
    m_ds->Q_Store->locate("ID_STORE", A);
    m_ds->Q_S_ToolFree->open(); // the store window's tools page
    // The new unit is A's only free tool.
    QCOMPARE(m_ds->Q_S_ToolFree->recordCount(), 1);

    // An empty worker is allowed, and the journal reads it back as empty text.
    const int journalId = m_ops->moveTool(unit, B, QString(), kDay);
    const auto moved = rows("SELECT * FROM S_TOOLS");
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0]["ID_STORE"].toInt(), int(B));
    // A move between stores does not give the unit an estimate.
    QVERIFY(moved[0]["ID_SMETA"].isNull());

    const auto journal = rows("SELECT * FROM ST_OPERS");
    QCOMPARE(journal.size(), 1);
    const QVariantMap& j = journal[0];
    QCOMPARE(j["ID"].toInt(), journalId);
    QCOMPARE(j["TYPE_OPER"].toInt(), 1);
    // A tool entry records quantity 0, not NULL.
    QVERIFY(!j["NUM"].isNull());
    QCOMPARE(j["NUM"].toDouble(), 0.0);
    QCOMPARE(j["SHIFR"].toString(), QString("Д7-1"));
    QCOMPARE(j["NAME"].toString(), journalName);
    QCOMPARE(j["PRICE"].toDouble(), 100.0);
    QCOMPARE(j["ID_STORE_FROM"].toInt(), int(A));
    QCOMPARE(j["ID_STORE_TO"].toInt(), int(B));
    QCOMPARE(j["DATE_OPER"].toDate(), kDay);
    QCOMPARE(j["WORKER"].toString(), QString());    // nobody chosen
    QCOMPARE(m_ds->Q_S_ToolFree->recordCount(), 0); // gone from store A's page
}

// All three refusals run against one unit, and one snapshot covers them all.
void TestStoreOps::moveToolRefused() {
    const int unit = addTool(int(A), "Дрель", 10);
    m_ds->openAll();
    const QString before = snapshot();
    // Moving to the unit's own store is refused like a missing store.
    QCOMPARE(refusalOf([&] { m_ops->moveTool(unit, A, "Петров", kDay); }), StoreText::NoStore);
    QCOMPARE(refusalOf([&] { m_ops->moveTool(unit, QVariant(), "Петров", kDay); }), StoreText::NoStore);
    // An id no unit has is refused as NoTool.
    QCOMPARE(refusalOf([&] { m_ops->moveTool(unit + 100, B, "Петров", kDay); }), StoreText::NoTool);
    QCOMPARE(snapshot(), before);
}

// ---------------------------------------------------------------------------
// Purchases

void TestStoreOps::buyToolsIntoStore_data() {
    // The quantity asked for, and the number of units it should produce.
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("units");
    QTest::newRow("3") << 3.0 << 3;
    // The fraction is dropped, not rounded: 2.7 gives 2 units, not 3.
    QTest::newRow("2.7 gives 2") << 2.7 << 2;
    // Below one unit nothing is bought, and nothing is refused either.
    QTest::newRow("0.5 gives none") << 0.5 << 0;
    QTest::newRow("0") << 0.0 << 0;
    // A negative quantity buys nothing without a refusal, unlike a move of material.
    QTest::newRow("negative") << -2.0 << 0;
}

// Each unit bought is its own S_TOOLS row.
void TestStoreOps::buyToolsIntoStore() {
    QFETCH(double, quantity);
    QFETCH(int, units);
    m_ds->openAll();
    // Estimate 7 is made current so Q_S_Tool can show that a purchase into a store puts nothing on
    // the estimate.
    m_ds->Q_Smeta->locate("ID_SMETA", 7);
    m_ds->Q_Store->locate("ID_STORE", A);
    // The price 1234.56789 and the amortization 12.34567 show the rounding to four decimals on
    // each unit: 1234.5679 and 12.3457.
    const int drill = bookTool("Дрель", "шт", "ударная", 1234.56789, 12.34567);
    Dataset* page = m_ds->Q_S_ToolFree;
    page->open();

    // The returned ids are exactly the ids of the rows inserted.
    const QVector<int> ids = m_ops->buyToolsIntoStore(drill, quantity, int(A));
    const auto bought = rows("SELECT * FROM S_TOOLS ORDER BY ID");
    QCOMPARE(bought.size(), units);
    QCOMPARE(ids.size(), units);
    for (const QVariantMap& unit : bought) {
        QVERIFY(ids.contains(unit["ID"].toInt()));
        QCOMPARE(unit["ID_STORE"].toInt(), int(A));
        QVERIFY(unit["ID_SMETA"].isNull()); // a unit bought into the store stays free
        QVERIFY(unit["SHIFR"].isNull());
        // The book's name, unit, info and prices are copied. The unit's type and NUM stay NULL.
        QVERIFY(unit["ID_TYPE"].isNull());
        QVERIFY(unit["NUM"].isNull());
        QCOMPARE(unit["NAME"].toString(), QString("Дрель"));
        QCOMPARE(unit["ED"].toString(), QString("шт"));
        QCOMPARE(unit["INFO"].toString(), QString("ударная"));
        QCOMPARE(unit["PRICE_BEG"].toDouble(), 1234.5679);
        QCOMPARE(unit["PRICE"].toDouble(), 1234.5679);
        QCOMPARE(unit["AMORTIZ"].toDouble(), 12.3457);
    }
    QCOMPARE(m_ds->Q_S_Tool->recordCount(), 0); // not on the estimate
    QCOMPARE(page->recordCount(), units);       // store A's page lists the new units
}

// No refusal may leave a unit behind; the final count covers all five calls.
void TestStoreOps::buyToolsIntoStoreRefused() {
    m_ds->openAll();
    const int drill = bookTool("Дрель", "шт", QString(), 100.0, 0.0);
    QCOMPARE(refusalOf([&] { m_ops->buyToolsIntoStore(drill, 2, QVariant()); }), StoreText::NoStore);
    QCOMPARE(refusalOf([&] { m_ops->buyToolsIntoStore(drill, 2, 99); }), StoreText::NoStore);
    // A quantity of 5000 is refused outright, while 0 or a negative number quietly buys nothing.
    QCOMPARE(refusalOf([&] { m_ops->buyToolsIntoStore(drill, 5000, int(A)); }), StoreText::BadQuantity);
    QCOMPARE(refusalOf([&] { m_ops->buyToolsIntoStore(drill, kNaN, int(A)); }), StoreText::BadQuantity);
    // A book id with no book item.
    QCOMPARE(refusalOf([&] { m_ops->buyToolsIntoStore(drill + 100, 2, int(A)); }), StoreText::NoBookItem);
    QCOMPARE(rows("SELECT * FROM S_TOOLS").size(), 0);
}

// Buys 5 of a book material into store A, where 3 of "Цемент" already lie.
void TestStoreOps::buyMaterialIntoStore_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("rowsInA");
    QTest::addColumn<double>("num");   // of the row named `name`
    QTest::addColumn<double>("price"); // of that row
    // A matching name adds onto the row: 3 + 5 = 8, and the price stays 100, not the book's
    // 120.12346.
    QTest::newRow("5 onto 3 of the name: 8 at the old price") << kSourceName << 5.0 << 1 << 8.0 << 100.0;
    // With no match a new row is made at the book price rounded to four decimals, 120.1235.
    QTest::newRow("new name: a new row") << "Гипс" << 5.0 << 2 << 5.0 << 120.1235;
    // The lowercase "цемент" does not match "Цемент", so the name comparison is case-sensitive and
    // a new row is made.
    QTest::newRow("case counts") << "цемент" << 5.0 << 2 << 5.0 << 120.1235;
    // A zero or negative quantity leaves the row at 3 and adds nothing, without a refusal.
    QTest::newRow("0 buys nothing") << kSourceName << 0.0 << 1 << 3.0 << 100.0;
    QTest::newRow("negative buys nothing") << kSourceName << -1.0 << 1 << 3.0 << 100.0;
}

// The check by name proves there is exactly one row of the name in A in every case: added onto or
// newly made.
void TestStoreOps::buyMaterialIntoStore() {
    QFETCH(QString, name);
    QFETCH(double, quantity);
    QFETCH(int, rowsInA);
    QFETCH(double, num);
    QFETCH(double, price);
    addStock(A, kSourceName, 3, 100);
    addStock(B, name, 1, 1); // the same name in another store is another row
    m_ds->openAll();
    m_ds->Q_Store->locate("ID_STORE", A);
    // Type 9, unit 'кг' and info 'белый' must appear on a newly made row.
    const int material = bookMaterial(9, name, "кг", "белый", 120.12346);

    m_ops->buyMaterialIntoStore(material, quantity, int(A));
    const auto inA = rows("SELECT * FROM ST_MATERIALS WHERE ID_STORE = 1 ORDER BY ID");
    QCOMPARE(inA.size(), rowsInA);
    const auto named = rows("SELECT * FROM ST_MATERIALS WHERE ID_STORE = 1 AND NAME = :N", {{"N", name}});
    // One row of the name in A whichever branch ran.
    QCOMPARE(named.size(), 1);
    QCOMPARE(named[0]["NUM"].toDouble(), num);
    QCOMPARE(named[0]["PRICE"].toDouble(), price);
    if (rowsInA == 2) {
        QCOMPARE(named[0]["ID_TYPE"].toInt(), 9);
        QCOMPARE(named[0]["ED"].toString(), QString("кг"));
        QCOMPARE(named[0]["INFO"].toString(), QString("белый"));
        QVERIFY(named[0]["KOEF"].isNull());
    }
    // B's row of the same name keeps its 1.
    QCOMPARE(rows("SELECT NUM FROM ST_MATERIALS WHERE ID_STORE = 2")[0]["NUM"].toDouble(), 1.0);
    QCOMPARE(m_ds->Q_ST_Mater->recordCount(), rowsInA); // store A's page read again
}

// An inventory number is the first letter of the name, the estimate id, a dash and the unit's
// ordinal.
void TestStoreOps::inventoryNumbers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("estimate");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("number");
    QTest::newRow("Drill, 12, first") << "Drill" << 12 << 1 << "D12-1";
    QTest::newRow("Drill, 12, third") << "Drill" << 12 << 3 << "D12-3";
    QTest::newRow("Cyrillic") << "Дрель" << 7 << 2 << "Д7-2";
    // The leading space does not supply the letter: " Пила" gives П.
    QTest::newRow("leading space") << " Пила" << 7 << 1 << "П7-1";
    // With no name there is no letter, only the estimate and the ordinal.
    QTest::newRow("no name") << "" << 7 << 1 << "7-1";
}

// inventoryNumber is a free function and needs no database.
void TestStoreOps::inventoryNumbers() {
    QFETCH(QString, name);
    QFETCH(int, estimate);
    QFETCH(int, unit);
    QFETCH(QString, number);
    QCOMPARE(inventoryNumber(name, estimate, unit), number);
}

// Buys saw units straight onto estimate 7 and numbers them.
void TestStoreOps::buyToolsForEstimate() {
    m_ds->openAll();
    m_ds->Q_Smeta->locate("ID_SMETA", 7);
    const int saw = bookTool("Пила", "шт", QString(), 300.0, 5.0);

    // 2.7 gives two units, numbered П7-1 and П7-2 from estimate 7.
    QCOMPARE(m_ops->buyToolsForEstimate(7, saw, 2.7, int(A)), QStringList({"П7-1", "П7-2"}));
    const auto units = rows("SELECT * FROM S_TOOLS ORDER BY ID");
    QCOMPARE(units.size(), 2);
    for (const QVariantMap& u : units) {
        QCOMPARE(u["ID_SMETA"].toInt(), 7);
        QCOMPARE(u["ID_STORE"].toInt(), int(A));
        // The price goes in as given, 300, with nothing to round.
        QCOMPARE(u["PRICE_BEG"].toDouble(), 300.0);
    }
    QCOMPARE(m_ds->Q_S_Tool->recordCount(), 2);
    // Half a unit returns an empty list and adds no unit.
    QCOMPARE(m_ops->buyToolsForEstimate(7, saw, 0.5, int(A)), QStringList());
    QCOMPARE(rows("SELECT * FROM S_TOOLS").size(), 2);
    // An estimate id with no SMETA row is refused.
    QCOMPARE(refusalOf([&] { m_ops->buyToolsForEstimate(99, saw, 1, int(A)); }), StoreText::NoEstimate);
}

// Buys a book material as a line on estimate 7, bypassing the store.
void TestStoreOps::buyMaterialForEstimate() {
    addStock(A, "Гипс", 10, 30);
    m_ds->openAll();
    m_ds->Q_Smeta->locate("ID_SMETA", 7);
    // Store A holds "Гипс" too, so the unchanged rows show that buying for an estimate does not
    // draw on stock of the same name.
    const QVector<QVariantMap> stockBefore = rows("SELECT * FROM ST_MATERIALS");
    const int material = bookMaterial(9, "Гипс", "кг", "белый", 30.0);

    for (double quantity : {2.5, 0.0}) { // the quantity is taken as entered, 0 included
        // The returned id picks out the new line.
        const int id = m_ops->buyMaterialForEstimate(7, material, quantity);
        const auto line = rows("SELECT * FROM S_MATERIALS WHERE ID = :ID", {{"ID", id}});
        QCOMPARE(line.size(), 1);
        QCOMPARE(line[0]["ID_SMETA"].toInt(), 7);
        QCOMPARE(line[0]["NUM"].toDouble(), quantity);
        // A new line gets KOEF 1 and the book's price and type.
        QCOMPARE(line[0]["KOEF"].toDouble(), 1.0);
        QCOMPARE(line[0]["PRICE"].toDouble(), 30.0);
        QCOMPARE(line[0]["ID_TYPE"].toInt(), 9);
    }
    // Two separate lines, 2.5 and 0: a second purchase of the same item does not add onto the
    // first.
    QCOMPARE(m_ds->Q_S_Mater->recordCount(), 2);
    QVERIFY(rows("SELECT * FROM ST_MATERIALS") == stockBefore); // no stock touched
}

// ---------------------------------------------------------------------------
// Tool units and estimates

void TestStoreOps::chooseAndReturnTools() {
    // Two free units in A, and a third already on estimate 12.
    const int first = addTool(int(A), "Дрель", 10);
    const int second = addTool(int(A), "Пила", 20);
    const int elsewhere = addTool(int(A), "Лом", 5, 12);
    m_ds->openAll();
    m_ds->Q_Smeta->locate("ID_SMETA", 7);
    m_ds->Q_Store->locate("ID_STORE", A);
    // The free page lists store A's units that have no estimate.
    Dataset* free = m_ds->Q_S_ToolFree;
    free->open();
    QCOMPARE(free->recordCount(), 2); // the unit issued to estimate 12 is not free

    // Choosing sets the unit's estimate. The unit then appears on estimate 7's page and leaves the
    // free page.
    m_ops->chooseTool(7, first);
    QCOMPARE(rows("SELECT ID_SMETA FROM S_TOOLS WHERE ID = :ID", {{"ID", first}})[0]["ID_SMETA"].toInt(), 7);
    QCOMPARE(m_ds->Q_S_Tool->recordCount(), 1);
    QCOMPARE(free->recordCount(), 1);

    // A unit already on another estimate is refused and keeps estimate 12.
    QCOMPARE(refusalOf([&] { m_ops->chooseTool(7, elsewhere); }), StoreText::ToolTaken);
    QCOMPARE(rows("SELECT ID_SMETA FROM S_TOOLS WHERE ID = :ID", {{"ID", elsewhere}})[0]["ID_SMETA"].toInt(),
             12);

    // Released by the estimate window, an estimate operation.
    EstimateOps estimates(db());
    // The unit's estimate becomes NULL, and both pages are read again.
    estimates.releaseTool(first);
    QVERIFY(rows("SELECT ID_SMETA FROM S_TOOLS WHERE ID = :ID", {{"ID", first}})[0]["ID_SMETA"].isNull());
    QCOMPARE(m_ds->Q_S_Tool->recordCount(), 0);
    QCOMPARE(free->recordCount(), 2);

    m_ops->chooseTool(7, first);
    m_ops->chooseTool(7, second);
    QCOMPARE(m_ds->Q_S_Tool->recordCount(), 2);
    // Releases every unit on estimate 7 and leaves the unit on estimate 12.
    estimates.releaseAllTools(7);
    QCOMPARE(rows("SELECT * FROM S_TOOLS WHERE ID_SMETA IS NULL").size(), 2);
    QCOMPARE(rows("SELECT ID_SMETA FROM S_TOOLS WHERE ID = :ID", {{"ID", elsewhere}})[0]["ID_SMETA"].toInt(),
             12);
    QCOMPARE(m_ds->Q_S_Tool->recordCount(), 0);
    // Choosing for a missing estimate is refused.
    QCOMPARE(refusalOf([&] { m_ops->chooseTool(99, first); }), StoreText::NoEstimate);
}

// ---------------------------------------------------------------------------
// Issue of material

void TestStoreOps::issue_data() {
    // NUM of estimate 7's line named like the stock, or no line when null.
    QTest::addColumn<QVariant>("lineNum"); // the estimate's line of the name, none when null
    // The line's price; only a line at the stock's price of 50 is added onto.
    QTest::addColumn<double>("linePrice");
    QTest::addColumn<double>("quantity");
    // NUM of the line at price 50 afterwards.
    QTest::addColumn<double>("expectedLine"); // the line at the stock's price
    // NUM left in the stock row of 10.
    QTest::addColumn<double>("expectedStock");
    // How many lines estimate 7 has afterwards.
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("materials"); // S_MATER after the recalculation

    // 4 onto a line of 2 gives 6, and the stock falls from 10 to 6. Materials are 6 × 50 = 300.
    QTest::newRow("4 of 10 onto a line of 2") << QVariant(2.0) << 50.0 << 4.0 << 6.0 << 6.0 << 1 << 300.0;
    // A new line of 4 at 50 gives 4 × 50 = 200.
    QTest::newRow("no line: a new one") << QVariant() << 50.0 << 4.0 << 4.0 << 6.0 << 1 << 200.0;
    // The line at 60 is kept apart and a new line of 4 at 50 is made. Materials are 2 × 60 + 4 ×
    // 50 = 320.
    QTest::newRow("line at another price") << QVariant(2.0) << 60.0 << 4.0 << 4.0 << 6.0 << 2 << 320.0;
    // Issuing all 10 leaves a stock row of 0 and materials of 500.
    QTest::newRow("the whole stock") << QVariant() << 50.0 << 10.0 << 10.0 << 0.0 << 1 << 500.0;
    // −2 returns stock from a line of 6: the line becomes 4, the stock 12, and materials 200.
    QTest::newRow("negative back from the line")
        << QVariant(6.0) << 50.0 << -2.0 << 4.0 << 12.0 << 1 << 200.0;
    // Returning everything the line holds leaves the line at 0, the stock at 16 and materials at
    // 0.
    QTest::newRow("negative, all the line holds") << QVariant(6.0) << 50.0 << -6.0 << 0.0 << 16.0 << 1 << 0.0;
}

// Issues from a stock row of 10 at 50 onto estimate 7 and checks the line, the stock and the saved
// totals.
void TestStoreOps::issue() {
    QFETCH(QVariant, lineNum);
    QFETCH(double, linePrice);
    QFETCH(double, quantity);
    QFETCH(double, expectedLine);
    QFETCH(double, expectedStock);
    QFETCH(int, lines);
    QFETCH(double, materials);

    const int stock = addStock(A, kSourceName, 10, 50);
    if (!lineNum.isNull())
        addLine(7, kSourceName, linePrice, lineNum.toDouble());
    addLine(12, kSourceName, 50, 1); // another estimate's line is not touched
    m_ds->openAll();
    m_ds->Q_Smeta->locate("ID_SMETA", 7);
    m_ds->Q_Store->locate("ID_STORE", A);

    // The returned id is the line the quantity went to.
    const int lineId = m_ops->issueMaterial(7, stock, quantity);
    // The price filter picks the line at the stock's price; the line at 60 in the other case is
    // left out.
    const auto line = rows("SELECT * FROM S_MATERIALS WHERE ID_SMETA = 7 AND PRICE = 50");
    QCOMPARE(line.size(), 1);
    QCOMPARE(line[0]["ID"].toInt(), lineId);
    QCOMPARE(line[0]["NUM"].toDouble(), expectedLine);
    QCOMPARE(line[0]["KOEF"].toDouble(), 1.0);
    QCOMPARE(line[0]["NAME"].toString(), kSourceName);
    QCOMPARE(line[0]["ED"].toString(), QString("меш"));
    QCOMPARE(rows("SELECT * FROM S_MATERIALS WHERE ID_SMETA = 7").size(), lines);
    // Estimate 12's line of the same name and price still holds 1.
    QCOMPARE(rows("SELECT NUM FROM S_MATERIALS WHERE ID_SMETA = 12")[0]["NUM"].toDouble(), 1.0);
    const auto left = rows("SELECT NUM FROM ST_MATERIALS WHERE ID = :ID", {{"ID", stock}});
    QCOMPARE(left.size(), 1); // an emptied row stays with 0
    QCOMPARE(left[0]["NUM"].toDouble(), expectedStock);

    // The estimate is recalculated and saved: materials plus the work of 100.
    const QVariantMap smeta = rows("SELECT S_MATER, S_WORK, SUMMA FROM SMETA WHERE ID_SMETA = 7")[0];
    // S_MATER counts only estimate 7's lines, so estimate 12's line adds nothing.
    QCOMPARE(smeta["S_MATER"].toDouble(), materials);
    QCOMPARE(smeta["S_WORK"].toDouble(), 100.0);
    QCOMPARE(smeta["SUMMA"].toDouble(), materials + 100.0);
    // The estimate dataset was read again and shows the saved total.
    QCOMPARE(m_ds->Q_Smeta->value("SUMMA").toDouble(), materials + 100.0);
    QCOMPARE(m_ds->Q_S_Mater->recordCount(), lines);
    // The store page's current row shows the new stock.
    QCOMPARE(m_ds->Q_ST_Mater->value("NUM").toDouble(), expectedStock);
}

// Each case starts from 10 in stock and, when given, a line of that NUM at 50.
void TestStoreOps::issueRefused_data() {
    QTest::addColumn<QVariant>("lineNum");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("message");
    // More than the stock holds.
    QTest::newRow("11 of 10") << QVariant() << 11.0 << StoreText::NotEnough;
    QTest::newRow("11 of 10 with a line") << QVariant(2.0) << 11.0 << StoreText::NotEnough;
    // Returning 3 from a line of 2 is refused with the same message as a lack of stock.
    QTest::newRow("back more than the line holds") << QVariant(2.0) << -3.0 << StoreText::NotEnough;
    // With no line there is nothing to return.
    QTest::newRow("back without a line") << QVariant() << -1.0 << StoreText::NotEnough;
    QTest::newRow("not a number") << QVariant() << kNaN << StoreText::BadQuantity;
}

// Any refusal must leave the snapshot unchanged.
void TestStoreOps::issueRefused() {
    QFETCH(QVariant, lineNum);
    QFETCH(double, quantity);
    QFETCH(QString, message);
    const int stock = addStock(A, kSourceName, 10, 50);
    if (!lineNum.isNull())
        addLine(7, kSourceName, 50, lineNum.toDouble());
    m_ds->openAll();
    m_ds->Q_Smeta->locate("ID_SMETA", 7);
    const QString before = snapshot();
    QCOMPARE(refusalOf([&] { m_ops->issueMaterial(7, stock, quantity); }), message);
    QCOMPARE(snapshot(), before);
}

// ---------------------------------------------------------------------------
// Atomicity: a statement fails after others of the same operation have run.

void TestStoreOps::failureLeavesEverything_data() {
    // Each row names the operation to run, and the table, event and optional condition handed to
    // failWrite for the write that fails.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("condition");
    // An empty condition leaves every write of that event to the table to fail.
    QTest::newRow("material, 4 of 10 to an empty store: journal fails") << "move part"
                                                                        << "ST_OPERS"
                                                                        << "BEFORE INSERT" << QString();
    QTest::newRow("material, 4 of 10 onto B's row: journal fails") << "move merge"
                                                                   << "ST_OPERS"
                                                                   << "BEFORE INSERT" << QString();
    // The new remainder in A is the insert that fails. B's row, which the same move changes, must
    // come back as it was too.
    QTest::newRow("material, 4 of 10 onto B's row: remainder fails") << "move merge"
                                                                     << "ST_MATERIALS"
                                                                     << "BEFORE INSERT" << QString();
    QTest::newRow("tool: journal fails") << "move tool"
                                         << "ST_OPERS"
                                         << "BEFORE INSERT" << QString();
    // With the unit that setup inserts already there, the first two purchases run at counts 1 and
    // 2 and the third meets a count of 3, so two rows written by the same call must be undone.
    QTest::newRow("3 tools into the store: third unit fails") << "buy tools"
                                                              << "S_TOOLS"
                                                              << "BEFORE INSERT"
                                                              << "(SELECT COUNT(*) FROM S_TOOLS) >= 3";
    QTest::newRow("3 tools for the estimate: third unit fails") << "buy tools for estimate"
                                                                << "S_TOOLS"
                                                                << "BEFORE INSERT"
                                                                << "(SELECT COUNT(*) FROM S_TOOLS) >= 3";
    // "Цемент" is already in A, so the purchase updates that row, and the update is what fails.
    QTest::newRow("material into the store: update fails") << "buy material"
                                                           << "ST_MATERIALS"
                                                           << "BEFORE UPDATE" << QString();
    // An estimate line of 2 exists, so the issue adds onto it before or after the stock update
    // fails.
    QTest::newRow("issue onto a line: stock update fails") << "issue onto line"
                                                           << "ST_MATERIALS"
                                                           << "BEFORE UPDATE" << QString();
    QTest::newRow("issue as a new line: stock update fails") << "issue new line"
                                                             << "ST_MATERIALS"
                                                             << "BEFORE UPDATE" << QString();
    // The totals are worked out in the same transaction: no stock moves without them.
    QTest::newRow("issue: the estimate's totals fail") << "issue new line"
                                                       << "SMETA"
                                                       << "BEFORE UPDATE" << QString();
    // Choosing a unit is a single update, the one that fails.
    QTest::newRow("choose a tool: update fails") << "choose tool"
                                                 << "S_TOOLS"
                                                 << "BEFORE UPDATE" << QString();
}

// Every row builds the same base, then adds only what its operation needs.
void TestStoreOps::failureLeavesEverything() {
    QFETCH(QString, operation);
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(QString, condition);

    const int stock = addStock(A, kSourceName, 10, 50);
    addStock(A, "Песок", 1, 10);
    // B's matching row makes the move a merge.
    if (operation == "move merge")
        addStock(B, kSourceName, 5, 70);
    // A line at the stock's price makes the issue add onto it.
    if (operation == "issue onto line")
        addLine(7, kSourceName, 50, 2);
    // One free unit in A serves the tool move and the choice, and it is the first row that the
    // buy-tools condition counts.
    const int unit = addTool(int(A), "Дрель", 10);
    m_ds->openAll();
    m_ds->Q_Smeta->locate("ID_SMETA", 7);
    m_ds->Q_Store->locate("ID_STORE", A);
    // Taken before failWrite, so the snapshot and the page counts are those of the untouched
    // state.
    const QString before = snapshot();
    const int stockRows = m_ds->Q_ST_Mater->recordCount();
    const int lineRows = m_ds->Q_S_Mater->recordCount();
    failWrite(db(), table, event, condition);

    // The book items are inserted after failWrite. No row fails TOOLS or MATERIALS, and the
    // snapshot does not include them.
    const int drill = bookTool("Дрель", "шт", QString(), 100.0, 0.0);
    const int material = bookMaterial(9, kSourceName, "меш", QString(), 55.0);
    // Stays empty if no FbError is thrown, so the check below also fails when an operation
    // completes despite the failing write.
    QString error;
    try {
        // "move part" and "move merge" both move 4 of 10; they differ only in whether B holds the
        // name.
        if (operation.startsWith("move ") && operation != "move tool")
            m_ops->moveMaterial(stock, B, 4, "Петров", kDay);
        else if (operation == "move tool")
            m_ops->moveTool(unit, B, "Петров", kDay);
        else if (operation == "buy tools")
            m_ops->buyToolsIntoStore(drill, 3, int(A));
        else if (operation == "buy tools for estimate")
            m_ops->buyToolsForEstimate(7, drill, 3, int(A));
        else if (operation == "buy material")
            m_ops->buyMaterialIntoStore(material, 5, int(A));
        else if (operation.startsWith("issue"))
            m_ops->issueMaterial(7, stock, 4);
        else if (operation == "choose tool")
            m_ops->chooseTool(7, unit);
        else
            QFAIL("unknown operation");
    } catch (const FbError& e) {
        error = e.message();
    }
    QVERIFY2(error.contains(kFailedWriteText),
             qPrintable(error)); // the database's message reaches the caller
    // An unchanged snapshot shows that the writes which ran before the failure were rolled back
    // with it.
    QCOMPARE(snapshot(), before);
    // The pages, read again after the failure, show the same number of rows as before.
    QCOMPARE(m_ds->Q_ST_Mater->recordCount(), stockRows);
    QCOMPARE(m_ds->Q_S_Mater->recordCount(), lineRows);
}

// Builds main with a QCoreApplication, since the test needs no widgets.
QTEST_GUILESS_MAIN(TestStoreOps)
#include "tst_storeops.moc"
