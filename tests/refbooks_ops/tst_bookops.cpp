// Deleting rows of the books and their types on a real database: what still
// refers to a row keeps it (every table as before), what nothing refers to
// goes, whichever window deletes.
#include "core/app/operations.h"
#include "core/data/shareddatasets.h"
#include "core/refbooks/bookops.h"
#include "tablecheck.h"
#include "tempdatabase.h"

#include <QtTest>

using namespace kalvero;

// Checks BookOps::deleteRow and the removals done through the shared datasets against one fixed
// set of rows inserted by init. In that set every group, store, type, customer, contractor and
// object is referred to by exactly one kind of row, or by none. A refused delete must give
// BookText::Linked and leave all nineteen tables exactly as snapshot recorded them. A delete that
// goes through must remove the row. throughTheDatasets repeats the rule through Operations bound
// to SharedDatasets, including a subtree removal that must be undone as a whole.
class TestBookOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void deletes_data();
    void deletes();
    void throughTheDatasets();

private:
    FbConnection& db() { return m_db->connection(); }
    QString snapshot();

    std::unique_ptr<TempDatabase> m_db;
};

void TestBookOps::init() {
    m_db = std::make_unique<TempDatabase>();
    FbConnection& c = db();
    // The keys are chosen so that each case in deletes_data has one reference or none. Store 1
    // holds stock and store 2 a tool unit, while store 3 holds nothing. Material type 4 is used by
    // estimate lines, type 5 by stock, and type 6 by nothing. Estimate 1 names customer 1,
    // contractor 1 and object 1, and customer 2 is left unreferenced. Store group 2 is a child of
    // group 1 and holds no stores.
    const QStringList rows = {
        "INSERT INTO TYPE_STORE (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Склады', 0)",
        "INSERT INTO TYPE_STORE (ID_TYPE, NAME, ID_PARENT) VALUES (2, 'Пустая группа', 1)",
        "INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (1, 1, 'С остатком')",
        "INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (2, 1, 'С инструментом')",
        "INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (3, 1, 'Пустой')",
        "INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (4, 'В строках', 0)",
        "INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (5, 'На складе', 0)",
        "INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (6, 'Ничей', 0)",
        "INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (7, 'Отделка', 0)",
        "INSERT INTO TYPE_TOOL (ID_TYPE, NAME, ID_PARENT) VALUES (8, 'Электро', 0)",
        "INSERT INTO TYPE_CUST (ID_TYPE, NAME, ID_PARENT) VALUES (9, 'Фирмы', 0)",
        "INSERT INTO TYPE_CONT (ID_TYPE, NAME, ID_PARENT) VALUES (10, 'Бригады', 0)",
        "INSERT INTO TYPE_OBJ (ID_TYPE, NAME, ID_PARENT) VALUES (11, 'Дома', 0)",
        "INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME) VALUES (1, 9, 'В смете')",
        "INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME) VALUES (2, 9, 'Без смет')",
        "INSERT INTO CONTRACTORS (ID_CONTRACTOR, ID_TYPE, NAME) VALUES (1, 10, 'В смете')",
        "INSERT INTO OBJECTS (ID_OBJECT, ID_TYPE, NAME) VALUES (1, 11, 'В смете')",
        "INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME) VALUES (1, 4, 'Цемент')",
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME) VALUES (1, 7, 'Штукатурка')",
        "INSERT INTO TOOLS (ID_TOOL, ID_TYPE, NAME) VALUES (1, 8, 'Дрель')",
        "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, ID_CUSTOMERS, ID_CONTRACTORS, ID_OBJECTS) VALUES (1, 0, 1, "
        "1, 1)",
        "INSERT INTO S_MATERIALS (ID, ID_SMETA, ID_TYPE, NAME) VALUES (1, 1, 4, 'Цемент')",
        "INSERT INTO S_WORKS (ID, ID_SMETA, ID_TYPE, NAME) VALUES (1, 1, 7, 'Штукатурка')",
        "INSERT INTO ST_MATERIALS (ID, ID_STORE, ID_TYPE, NAME, NUM) VALUES (1, 1, 5, 'Песок', 3)",
        "INSERT INTO S_TOOLS (ID, ID_STORE, ID_TYPE, NAME) VALUES (1, 2, 8, 'Дрель')",
    };
    for (const QString& sql : rows)
        c.execute(sql);
}

void TestBookOps::cleanup() {
    m_db.reset();
}

QString TestBookOps::snapshot() {
    QStringList tables;
    // Every entry carries ORDER BY 1, so rows come out sorted by their first column and two
    // snapshots of unchanged tables compare equal.
    for (const char* t : {"TYPE_STORE", "STORES", "TYPE_MATER", "TYPE_WORK", "TYPE_TOOL", "TYPE_CUST",
                          "TYPE_CONT", "TYPE_OBJ", "CUSTOMERS", "CONTRACTORS", "OBJECTS", "MATERIALS",
                          "WORKS", "TOOLS", "SMETA", "S_MATERIALS", "S_WORKS", "ST_MATERIALS", "S_TOOLS"})
        tables << QString::fromLatin1(t) + " ORDER BY 1";
    return tableSnapshot(db(), tables);
}

void TestBookOps::deletes_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("refused");
    // The keys refer to the rows inserted by init; refused is true exactly where some row still
    // refers to the one being deleted.
    QTest::newRow("store group with stores") << "TYPE_STORE"
                                             << "ID_TYPE" << 1 << true;
    QTest::newRow("store group without") << "TYPE_STORE"
                                         << "ID_TYPE" << 2 << false;
    QTest::newRow("store with stock") << "STORES"
                                      << "ID_STORE" << 1 << true;
    QTest::newRow("store with a tool unit") << "STORES"
                                            << "ID_STORE" << 2 << true;
    QTest::newRow("empty store") << "STORES"
                                 << "ID_STORE" << 3 << false;
    QTest::newRow("material type of estimate lines") << "TYPE_MATER"
                                                     << "ID_TYPE" << 4 << true;
    QTest::newRow("material type of stock") << "TYPE_MATER"
                                            << "ID_TYPE" << 5 << true;
    QTest::newRow("material type nobody uses") << "TYPE_MATER"
                                               << "ID_TYPE" << 6 << false;
    QTest::newRow("work type of estimate lines") << "TYPE_WORK"
                                                 << "ID_TYPE" << 7 << true;
    QTest::newRow("tool type of tool units") << "TYPE_TOOL"
                                             << "ID_TYPE" << 8 << true;
    QTest::newRow("customer type of an estimate's customer") << "TYPE_CUST"
                                                             << "ID_TYPE" << 9 << true;
    QTest::newRow("contractor type of an estimate's contractor") << "TYPE_CONT"
                                                                 << "ID_TYPE" << 10 << true;
    QTest::newRow("object type of an estimate's object") << "TYPE_OBJ"
                                                         << "ID_TYPE" << 11 << true;
    QTest::newRow("customer of an estimate") << "CUSTOMERS"
                                             << "ID_CUSTOMERS" << 1 << true;
    QTest::newRow("customer without estimates") << "CUSTOMERS"
                                                << "ID_CUSTOMERS" << 2 << false;
    QTest::newRow("contractor of an estimate") << "CONTRACTORS"
                                               << "ID_CONTRACTOR" << 1 << true;
    QTest::newRow("object of an estimate") << "OBJECTS"
                                           << "ID_OBJECT" << 1 << true;
    // Copied into lines and stock, never referred to by key.
    QTest::newRow("material") << "MATERIALS"
                              << "ID_MATERIAL" << 1 << false;
    QTest::newRow("work") << "WORKS"
                          << "ID_WORKS" << 1 << false;
    QTest::newRow("tool") << "TOOLS"
                          << "ID_TOOL" << 1 << false;
}

void TestBookOps::deletes() {
    QFETCH(QString, table);
    QFETCH(QString, keyField);
    QFETCH(int, key);
    QFETCH(bool, refused);
    BookOps ops(db());
    const QString before = snapshot();
    // refusalOf is expected to give BookText::Linked for a refusal and an empty string when the
    // delete goes through.
    QCOMPARE(refusalOf([&] { ops.deleteRow(table, keyField, key); }), refused ? BookText::Linked : QString());
    // For example, STORES, ID_STORE and key 3 give "SELECT 1 FROM STORES WHERE ID_STORE = 3",
    // which is empty once the row is gone.
    const bool gone =
        db().select(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = %3").arg(table, keyField).arg(key)).isEmpty();
    QCOMPARE(gone, !refused);
    // The whole database must match after a refusal, so a partial delete of linked rows counts as
    // a failure. Allowed deletes are not compared, because the removed row changes the snapshot.
    if (refused)
        QCOMPARE(snapshot(), before);
}

// The windows delete through the shared datasets: the navigator's delete and
// a tree's Delete key (a group with its sub-groups, in one transaction).
void TestBookOps::throughTheDatasets() {
    SharedDatasets data(db());
    Operations ops(db());
    // Operations is bound to the datasets before they are opened, so the removals below go through
    // its checks.
    ops.bind(data);
    data.openAll();

    // With customer type 9 current, Q_Custom lists both customers, as the count of 2 below shows.
    QVERIFY(data.Q_Type_Cust->locate("ID_TYPE", 9));
    QVERIFY(data.Q_Custom->locate("ID_CUSTOMERS", 1));
    QCOMPARE(refusalOf([&] { data.Q_Custom->remove(); }), BookText::Linked);
    QCOMPARE(data.Q_Custom->recordCount(), 2); // still listed
    QVERIFY(data.Q_Custom->locate("ID_CUSTOMERS", 2));
    // Customer 2 is in no estimate, so removing it goes through and the list drops to one.
    data.Q_Custom->remove();
    QCOMPARE(data.Q_Custom->recordCount(), 1);

    // Group 1 holds stores, its sub-group 2 none: the whole subtree stays.
    QCOMPARE(refusalOf([&] { data.Q_Type_Store->removeRows({2, 1}); }), BookText::Linked);
    // The refusal of group 1 also undoes the removal of group 2, which alone would have been
    // allowed: both groups and all three stores remain.
    QCOMPARE(data.Q_Type_Store->recordCount(), 2);
    QCOMPARE(db().select("SELECT * FROM TYPE_STORE").size(), 2);
    QCOMPARE(db().select("SELECT * FROM STORES").size(), 3);
    // On its own, the empty sub-group can be removed.
    data.Q_Type_Store->removeRows({2});
    QCOMPARE(data.Q_Type_Store->recordCount(), 1);
}

QTEST_GUILESS_MAIN(TestBookOps)
#include "tst_bookops.moc"
