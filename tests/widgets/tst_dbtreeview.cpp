// The data-aware tree over a type table of a real database: building, the
// dataset's own filter, property checks, keyboard editing, selection.
#include "core/data/dataset.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/widgets/dbtreeview.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QtTest>

using namespace kalvero;

namespace {

// One TYPE_WORK row for fill(). Parent 0 marks the top level in these tests.
struct TypeRow {
    int id;
    int parent;
    QString name;
};

// "A(B C(D))": each node's caption followed by its children in brackets.
QString shape(const DBTreeModel* model, const QModelIndex& parent = {}) {
    // Recurses level by level in model row order. For example, A with child B plus a top-level C
    // gives "A(B) C"; empty captions come out as empty strings.
    QStringList parts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex node = model->index(row, 0, parent);
        QString part = model->caption(node);
        if (model->rowCount(node) > 0)
            part += '(' + shape(model, node) + ')';
        parts << part;
    }
    return parts.join(' ');
}

} // namespace

// Fixture over TYPE_WORK. The database is created once, and init empties the table before every
// test. A model tester watches the tree's model throughout each test.
class TestDBTreeView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildsLevelsInRecordOrder_data();
    void buildsLevelsInRecordOrder();
    void emptyParentDependsOnBuildMethod();
    void honoursDatasetFilter();
    void cyclesAndSelfRootAreLeftOut();
    void emptyDatasetEmptiesTree();
    void followsDatasetNotifications();
    void propertyWarnings_data();
    void propertyWarnings();
    void checkFieldsWarnings_data();
    void checkFieldsWarnings();
    void selectingNodeMovesDataset();
    void vanishedRecordMovesToFirst();
    void insertGivesNextId_data();
    void insertGivesNextId();
    void insertingNodeEvent();
    void deleteRemovesSubtreeBottomUp();
    void deleteRefusedMidwayDeletesNothing();
    void deletingNodeEventCanRefuse();
    void readOnlyKeysDoNothing_data();
    void readOnlyKeysDoNothing();
    void enterTogglesExpansion();
    void captionEditWritesRecord();
    void editNodeRefreshesStoredFields();
    void editNodeOfVanishedRecord();
    void storedFields();

private:
    void fill(const QList<TypeRow>& rows);
    void openTree(TBuildMethod method = bmFilter);
    QList<int> tableIds();

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<Dataset> m_ds;
    std::unique_ptr<TDBTreeView> m_tree;
    // Reset before m_tree in cleanup, because it watches the tree's model.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestDBTreeView::initTestCase() {
    m_db = std::make_unique<TempDatabase>();
}

void TestDBTreeView::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    // The table is emptied here rather than in cleanup, so each test starts from no rows whatever
    // the previous one left.
    m_db->connection().execute("DELETE FROM TYPE_WORK");
    m_ds = std::make_unique<Dataset>(m_db->connection(), "Q_Type_Work");
    // The dataset is configured but not opened; tests add rows with fill first, then open it.
    m_ds->setSql({"SELECT * FROM TYPE_WORK"});
    m_ds->setUpdateTable("TYPE_WORK", "ID_TYPE", "GEN_TYPE_WORK_ID");
    m_tree = std::make_unique<TDBTreeView>();
    m_tree->setObjectName("Tree1");
    // Model consistency errors become test failures through QtTest reporting.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_tree->Items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestDBTreeView::cleanup() {
    m_tester.reset();
    m_tree.reset();
    m_ds.reset();
    m_prompts.reset();
}

void TestDBTreeView::fill(const QList<TypeRow>& rows) {
    for (const TypeRow& r : rows)
        m_db->connection().execute("INSERT INTO TYPE_WORK (ID_TYPE, ID_PARENT, NAME) VALUES (:ID, :P, :N)",
                                   {{"ID", r.id}, {"P", r.parent}, {"N", r.name}});
}

// The window's way: fields set first, then the data source of an open dataset.
void TestDBTreeView::openTree(TBuildMethod method) {
    m_ds->open();
    m_tree->setIDField("ID_TYPE");
    m_tree->setParentIDField("ID_PARENT");
    m_tree->setDisplayField("NAME");
    m_tree->setBuildMethod(method);
    // Binding comes after the field names, so the checks run once against final names, as
    // checkFieldsWarnings relies on.
    m_tree->setDataSource(m_ds.get());
    m_tree->show();
}

QList<int> TestDBTreeView::tableIds() {
    QList<int> ids;
    // Reads the table directly, independent of the dataset and the tree, ordered by ID.
    for (const QVariantMap& row : m_db->connection().select("SELECT ID_TYPE FROM TYPE_WORK ORDER BY ID_TYPE"))
        ids << row.value("ID_TYPE").toInt();
    return ids;
}

// The same build expectations must hold for both build methods.
void TestDBTreeView::buildsLevelsInRecordOrder_data() {
    QTest::addColumn<int>("method");
    QTest::newRow("filter") << int(bmFilter);
    QTest::newRow("raw") << int(bmRaw);
}

void TestDBTreeView::buildsLevelsInRecordOrder() {
    QFETCH(int, method);
    // Row 4's parent 9 does not exist, so it is left out: three nodes, not four.
    fill({{1, 0, "A"}, {2, 1, "B"}, {3, 0, "C"}, {4, 9, "D"}});
    m_ds->setSortFields("ID_TYPE");
    int rebuilds = 0;
    m_tree->OnRebuildTree = [&](TDBTreeView*) { ++rebuilds; };
    openTree(TBuildMethod(method));

    QCOMPARE(shape(m_tree->Items()), QString("A(B) C"));
    QCOMPARE(m_tree->Items()->nodeCount(), 3);
    QVERIFY(!m_tree->FindNodeByID(4).isValid());
    const QModelIndex a = m_tree->FindNodeByID(1);
    // The test expects A, which has a child, to open expanded, while the childless C stays
    // collapsed, and A to be selected as the first node.
    QVERIFY(m_tree->isExpanded(a));
    QVERIFY(!m_tree->isExpanded(m_tree->FindNodeByID(3)));
    QCOMPARE(m_tree->nodeId(m_tree->Items()->index(0, 0, a)), qint64(2));
    QCOMPARE(m_tree->Selected(), a);
    QVERIFY(rebuilds > 0);
    QVERIFY(!m_tree->Changing());
    QVERIFY(m_prompts->shown.isEmpty());

    // Siblings follow the dataset's record order, whatever it is.
    m_ds->setSortFields("NAME DESC");
    QCOMPARE(shape(m_tree->Items()), QString("C A(B)"));
}

void TestDBTreeView::emptyParentDependsOnBuildMethod() {
    fill({{1, 0, "A"}});
    // Row 2 leaves ID_PARENT unset: bmFilter skips it, bmRaw places it at the top level.
    m_db->connection().execute("INSERT INTO TYPE_WORK (ID_TYPE, NAME) VALUES (2, 'NoParent')");
    m_ds->setSortFields("ID_TYPE");
    openTree(bmFilter);
    QCOMPARE(shape(m_tree->Items()), QString("A"));
    // Changing the build method rebuilds at once.
    m_tree->setBuildMethod(bmRaw);
    QCOMPARE(shape(m_tree->Items()), QString("A NoParent"));
}

void TestDBTreeView::honoursDatasetFilter() {
    // NAME <> '' hides rows 2 and 4, and row 3 falls out with its hidden parent 2, giving A(B).
    fill({{1, 0, "A"}, {2, 1, ""}, {3, 2, "Under empty"}, {4, 0, ""}, {5, 1, "B"}});
    m_ds->setSortFields("ID_TYPE");
    m_ds->open();
    m_ds->setFilter("NAME <> ''");
    m_ds->setFiltered(true);
    openTree();
    QCOMPARE(shape(m_tree->Items()), QString("A(B)"));
    // Building leaves the dataset's filter text and state as they were. recordCount 3 counts rows
    // 1, 3 and 5.
    QCOMPARE(m_ds->filter(), QString("NAME <> ''"));
    QVERIFY(m_ds->isFiltered());
    QCOMPARE(m_ds->recordCount(), 3);

    // Filtering switched off shows every record again.
    m_ds->setFiltered(false);
    // Row 2's empty caption followed by its child gives "(Under empty)". Row 4's empty caption at
    // the top level leaves the trailing space after "A(...)".
    QCOMPARE(shape(m_tree->Items()), QString("A((Under empty) B) "));
}

void TestDBTreeView::cyclesAndSelfRootAreLeftOut() {
    // 5 and 6 are each other's parent; 0 is its own parent at the top level.
    fill({{1, 0, "A"}, {5, 6, "X"}, {6, 5, "Y"}, {0, 0, "Self"}, {2, 1, "B"}});
    // X and Y never reach a root, so neither method shows them. Self, its own parent, appears once
    // at the top level and not as its own child.
    m_ds->setSortFields("ID_TYPE");
    openTree(bmRaw);
    QCOMPARE(shape(m_tree->Items()), QString("Self A(B)"));
    m_tree->setBuildMethod(bmFilter);
    QCOMPARE(shape(m_tree->Items()), QString("Self A(B)"));
}

void TestDBTreeView::emptyDatasetEmptiesTree() {
    // With an empty table there are no nodes and no selection.
    openTree();
    QCOMPARE(m_tree->Items()->nodeCount(), 0);
    QVERIFY(!m_tree->Selected().isValid());

    fill({{1, 0, "A"}});
    // refresh picks up the row written around the dataset.
    m_ds->refresh();
    QCOMPARE(shape(m_tree->Items()), QString("A"));

    // The last record gone: no node may stand for a record that no longer exists.
    bool rebuilt = false;
    // The handler copies Changing at the moment OnRebuildTree runs.
    m_tree->OnRebuildTree = [&](TDBTreeView* tree) { rebuilt = tree->Changing(); };
    m_db->connection().execute("DELETE FROM TYPE_WORK");
    m_ds->refresh();
    QCOMPARE(m_tree->Items()->nodeCount(), 0);
    QVERIFY(!m_tree->Changing());
    QVERIFY(!rebuilt); // the event comes after Changing is cleared

    // Closing an already empty tree must leave it empty.
    m_ds->close();
    QCOMPARE(m_tree->Items()->nodeCount(), 0);
}

void TestDBTreeView::followsDatasetNotifications() {
    fill({{1, 0, "A"}, {2, 0, "B"}});
    m_ds->setSortFields("ID_TYPE");
    openTree();

    // A change posted by someone else is shown, and the current record stays selected.
    m_ds->locate("ID_TYPE", 2);
    // Selects the node of the current record, id 2, so the test can check the selection survives
    // the post.
    m_tree->SelectCurrentNode();
    m_ds->setValue("NAME", "B2");
    m_ds->post();
    QCOMPARE(shape(m_tree->Items()), QString("A B2"));
    QCOMPARE(m_tree->nodeId(m_tree->Selected()), qint64(2));
    QCOMPARE(m_ds->value("ID_TYPE").toInt(), 2);

    // Moving the cursor alone changes no selection.
    m_ds->first();
    QCOMPARE(m_tree->nodeId(m_tree->Selected()), qint64(2));

    // While Changing the tree ignores the dataset; RebuildTree(true) catches up.
    m_tree->setChanging(true);
    m_ds->append();
    m_ds->setValue("ID_TYPE", 7);
    m_ds->setValue("ID_PARENT", 1);
    m_ds->setValue("NAME", "C");
    m_ds->post();
    QCOMPARE(shape(m_tree->Items()), QString("A B2"));
    m_tree->setChanging(false);
    // After Changing is dropped, the rebuild adds the node for 7 under A, and the selection goes
    // to the dataset's current record, the appended 7.
    m_tree->RebuildTree(true);
    QCOMPARE(shape(m_tree->Items()), QString("A(C) B2"));
    QCOMPARE(m_tree->nodeId(m_tree->Selected()), qint64(7));

    // A closed dataset empties the tree; reopening builds it again.
    m_ds->close();
    QCOMPARE(m_tree->Items()->nodeCount(), 0);
    m_ds->open();
    QCOMPARE(shape(m_tree->Items()), QString("A(C) B2"));

    // Another data source: the tree follows it.
    Dataset other(m_db->connection(), "Q_Tree");
    other.setSql({"SELECT * FROM TREE"});
    other.open();
    // Detaching empties the tree at once. The new field names are then set before the new source
    // is bound, the same order openTree uses.
    m_tree->setDataSource(nullptr);
    QCOMPARE(m_tree->Items()->nodeCount(), 0);
    m_tree->setIDField("TRE_ID");
    m_tree->setParentIDField("TRE_ID_PARENT");
    m_tree->setDisplayField("TRE_NAME");
    m_tree->setDataSource(&other);
    // TREE holds a single root in the test database.
    QCOMPARE(shape(m_tree->Items()), QString("Все сметы"));
}

void TestDBTreeView::propertyWarnings_data() {
    // Each row names a setter, a value it must reject on an open dataset, and the exact warning
    // text expected.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("warning");
    QTest::newRow("text field as IDField") << "IDField"
                                           << "NAME"
                                           << "Tree1: Incorrect field type";
    QTest::newRow("text field as ParentIDField") << "ParentIDField"
                                                 << "NAME"
                                                 << "Tree1: Incorrect field type";
    QTest::newRow("IDField = ParentIDField")
        << "IDField"
        << "ID_PARENT"
        << "Tree1: IDField and ParendIDField cann't refer to the same field!";
    QTest::newRow("ParentIDField = IDField")
        << "ParentIDField"
        << "ID_TYPE"
        << "Tree1: IDField and ParendIDField cann't refer to the same field!";
}

// A rejected value shows one Warning, leaves both ID properties as they were and causes no
// rebuild.
void TestDBTreeView::propertyWarnings() {
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, warning);
    fill({{1, 0, "A"}});
    openTree();
    int rebuilds = 0;
    m_tree->OnRebuildTree = [&](TDBTreeView*) { ++rebuilds; };

    if (property == "IDField")
        m_tree->setIDField(value);
    else
        m_tree->setParentIDField(value);

    // The test expects exactly one prompt, compared as full text.
    QCOMPARE(m_prompts->texts(), QStringList{warning});
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Warning);
    QCOMPARE(m_tree->IDField(), QString("ID_TYPE"));
    QCOMPARE(m_tree->ParentIDField(), QString("ID_PARENT"));
    QCOMPARE(rebuilds, 0);

    // A name without a field passes the setter; the check before building reports it.
    m_prompts->clear();
    m_tree->setIDField("NO_SUCH");
    QCOMPARE(m_tree->IDField(), QString("NO_SUCH"));
    QCOMPARE(m_prompts->texts(), QStringList{"Tree1: IDField not defined or of incorrect type"});
}

void TestDBTreeView::checkFieldsWarnings_data() {
    QTest::addColumn<QString>("idField");
    QTest::addColumn<QString>("parentField");
    QTest::addColumn<QString>("displayField");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no IDField") << ""
                                << "ID_PARENT"
                                << "NAME"
                                << "Tree1: IDField not defined or of incorrect type";
    QTest::newRow("text IDField") << "NAME"
                                  << "ID_PARENT"
                                  << "NAME"
                                  << "Tree1: IDField not defined or of incorrect type";
    QTest::newRow("no ParentIDField") << "ID_TYPE"
                                      << "MISSING"
                                      << "NAME"
                                      << "Tree1: ParentIDField not defined or of incorrect type";
    QTest::newRow("no DisplayField") << "ID_TYPE"
                                     << "ID_PARENT"
                                     << "NOPE"
                                     << "Tree1: DisplayField not defined";
    // The same-field check ignores case: ID_TYPE and id_type count as one field.
    QTest::newRow("same field in other case")
        << "ID_TYPE"
        << "id_type"
        << "NAME"
        << "Tree1: IDField and ParendIDField cann't refer to the same field!";
    // An empty warning means the checks pass, and node A is built.
    QTest::newRow("all right") << "ID_TYPE"
                               << "ID_PARENT"
                               << "NAME"
                               << "";
}

void TestDBTreeView::checkFieldsWarnings() {
    QFETCH(QString, idField);
    QFETCH(QString, parentField);
    QFETCH(QString, displayField);
    QFETCH(QString, warning);
    fill({{1, 0, "A"}});
    // Set up before opening: no checks of the setters then.
    m_tree->setIDField(idField);
    m_tree->setParentIDField(parentField);
    m_tree->setDisplayField(displayField);
    m_tree->setDataSource(m_ds.get());
    QVERIFY(!m_tree->CheckFields()); // closed: fails without a word
    // Only the messages raised by opening are compared.
    m_prompts->clear();

    // Opening the bound dataset runs the checks and builds. Any failed check leaves the tree
    // empty.
    m_ds->open();
    QCOMPARE(m_prompts->texts(), warning.isEmpty() ? QStringList() : QStringList{warning});
    QCOMPARE(m_tree->Items()->nodeCount(), warning.isEmpty() ? 1 : 0);
}

// Selecting a node moves the dataset to its record and emits changed with that node, once per
// selection.
void TestDBTreeView::selectingNodeMovesDataset() {
    fill({{1, 0, "A"}, {2, 1, "B"}, {3, 0, "C"}});
    m_ds->setSortFields("ID_TYPE");
    openTree();
    QList<qint64> changes;
    connect(m_tree.get(), &TDBTreeView::changed, this,
            [&](const QModelIndex& node) { changes << m_tree->nodeId(node); });

    m_tree->setSelected(m_tree->FindNodeByID(3));
    QCOMPARE(m_ds->value("NAME").toString(), QString("C"));
    m_tree->setSelected(m_tree->FindNodeByID(2));
    QCOMPARE(m_ds->value("NAME").toString(), QString("B"));
    QCOMPARE(changes, (QList<qint64>{3, 2}));

    // While Changing, selecting moves nothing and tells nobody.
    m_tree->setChanging(true);
    m_tree->setSelected(m_tree->FindNodeByID(1));
    QCOMPARE(m_ds->value("NAME").toString(), QString("B"));
    QCOMPARE(changes.size(), 2);
    m_tree->setChanging(false);

    // A click on the node already selected brings the dataset back to it.
    m_tree->setSelected(m_tree->FindNodeByID(3));
    // first() moves the cursor without changing the selection, so the click lands on the node that
    // is already selected.
    m_ds->first();
    const QRect rect = m_tree->visualRect(m_tree->FindNodeByID(3));
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(m_ds->value("NAME").toString(), QString("C"));
}

void TestDBTreeView::vanishedRecordMovesToFirst() {
    fill({{1, 0, "A"}, {2, 0, "B"}, {3, 0, "C"}});
    m_ds->setSortFields("ID_TYPE");
    openTree();
    // Row 3 is removed while the tree ignores the dataset, so node 3 stays in the tree without a
    // record.
    m_tree->setChanging(true);
    m_ds->locate("ID_TYPE", 3);
    m_ds->remove();
    m_ds->locate("ID_TYPE", 2);
    m_tree->setChanging(false);

    // The selected node has no record, so the test expects the dataset to go to its first record
    // (recNo 0, id 1) rather than stay on id 2.
    m_tree->setSelected(m_tree->FindNodeByID(3));
    QCOMPARE(m_ds->recNo(), 0);
    QCOMPARE(m_ds->value("ID_TYPE").toInt(), 1);
}

void TestDBTreeView::insertGivesNextId_data() {
    // New id is one more than the largest existing id. For 1, 5, 3 that is 6, not 4 from the count
    // nor 4 from the last id. An empty table gives 1, and the parent is the selected node's id, or
    // 0 without a selection.
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<int>("expectedParent");
    QTest::newRow("empty tree") << QList<int>{} << 0 << 1 << 0;
    QTest::newRow("after 1, 5, 3") << QList<int>{1, 5, 3} << 5 << 6 << 5;
}

void TestDBTreeView::insertGivesNextId() {
    QFETCH(QList<int>, existing);
    QFETCH(int, selected);
    QFETCH(int, expectedId);
    QFETCH(int, expectedParent);
    QList<TypeRow> rows;
    for (int id : existing)
        rows << TypeRow{id, 0, QString::number(id)};
    fill(rows);
    openTree();
    if (selected)
        m_tree->setSelected(m_tree->FindNodeByID(selected));

    // Insert must store the record, leave the dataset in Browse, select the new node and open its
    // caption editor.
    QTest::keyClick(m_tree.get(), Qt::Key_Insert);

    QVERIFY2(m_prompts->shown.isEmpty(), qPrintable(m_prompts->texts().join('|')));
    const QVector<QVariantMap> stored = m_db->connection().select(
        "SELECT ID_PARENT, NAME FROM TYPE_WORK WHERE ID_TYPE = :ID", {{"ID", expectedId}});
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().value("ID_PARENT").toInt(), expectedParent);
    QCOMPARE(stored.first().value("NAME").toString(), QString("New item"));
    QCOMPARE(m_ds->state(), DatasetState::Browse);

    const QModelIndex node = m_tree->Selected();
    QCOMPARE(m_tree->nodeId(node), qint64(expectedId));
    QCOMPARE(m_tree->nodeCaption(node), QString("New item"));
    // An invalid parent index reads as id 0, matching a top-level row.
    QCOMPARE(m_tree->nodeId(node.parent()), qint64(expectedParent));
    QVERIFY(m_tree->isEditingCaption()); // caption editing begins
    QVERIFY(!m_tree->Changing());
}

void TestDBTreeView::insertingNodeEvent() {
    fill({{1, 0, "A"}});
    openTree();
    // The handler receives the default caption and may replace it. Here it allows the insert only
    // when the caption is still "New item".
    m_tree->OnInsertingNode = [](TDBTreeView*, QString& caption, bool& allow) {
        allow = caption == "New item";
        caption = "Новый тип";
    };
    m_tree->InsertNode(m_tree->FindNodeByID(1));
    QCOMPARE(shape(m_tree->Items()), QString("A(Новый тип)"));
    QCOMPARE(m_db->connection()
                 .select("SELECT NAME FROM TYPE_WORK WHERE ID_TYPE = 2")
                 .value(0)
                 .value("NAME")
                 .toString(),
             QString("Новый тип"));

    // A refusal inserts nothing: the table keeps ids 1 and 2.
    m_tree->OnInsertingNode = [](TDBTreeView*, QString&, bool& allow) { allow = false; };
    m_tree->InsertNode(QModelIndex());
    QCOMPARE(tableIds(), (QList<int>{1, 2}));

    // A read-only tree inserts nothing, even when asked directly.
    m_tree->OnInsertingNode = nullptr;
    m_tree->setReadOnly(true);
    m_tree->InsertNode(QModelIndex());
    QCOMPARE(tableIds(), (QList<int>{1, 2}));
}

void TestDBTreeView::deleteRemovesSubtreeBottomUp() {
    // The order of deletions as the database saw them.
    FbConnection& c = m_db->connection();
    // An AFTER DELETE trigger numbers each deleted row from a sequence, recording the order in
    // which the database saw the deletions.
    c.execute("CREATE TABLE DEL_LOG (N INTEGER, ID INTEGER)");
    c.execute("CREATE SEQUENCE DEL_SEQ");
    c.execute("CREATE TRIGGER TYPE_WORK_DEL_LOG FOR TYPE_WORK AFTER DELETE AS "
              "BEGIN INSERT INTO DEL_LOG VALUES (NEXT VALUE FOR DEL_SEQ, OLD.ID_TYPE); END");
    // Top has children C1, with G1 and G2, and C2, with G3.
    fill({{1, 0, "Top"},
          {2, 1, "C1"},
          {3, 2, "G1"},
          {4, 2, "G2"},
          {5, 1, "C2"},
          {6, 5, "G3"},
          {7, 0, "Other"}});
    m_ds->setSortFields("ID_TYPE");
    openTree();
    m_tree->setSelected(m_tree->FindNodeByID(1));

    QTest::keyClick(m_tree.get(), Qt::Key_Delete);

    QList<int> order;
    for (const QVariantMap& row : c.select("SELECT ID FROM DEL_LOG ORDER BY N"))
        order << row.value("ID").toInt();
    // Each child's subtree goes before the child, siblings in record order, and the root last.
    QCOMPARE(order, (QList<int>{3, 4, 2, 6, 5, 1}));
    QCOMPARE(tableIds(), QList<int>{7});
    QCOMPARE(shape(m_tree->Items()), QString("Other"));
    // Only Other remains, and it becomes both the selected node and the current record.
    QCOMPARE(m_tree->nodeId(m_tree->Selected()), qint64(7));
    QCOMPARE(m_ds->value("ID_TYPE").toInt(), 7);
    QVERIFY(!m_tree->Changing());
    // Trigger, table and sequence are dropped because the database is shared by later tests.
    c.execute("DROP TRIGGER TYPE_WORK_DEL_LOG");
    c.execute("DROP TABLE DEL_LOG");
    c.execute("DROP SEQUENCE DEL_SEQ");
}

// A subtree goes in one transaction: when the database refuses one of its
// records, none is deleted and the tree still shows them all.
void TestDBTreeView::deleteRefusedMidwayDeletesNothing() {
    FbConnection& c = m_db->connection();
    c.execute("CREATE EXCEPTION E_TREE_TEST 'Раздел занят'");
    // Row 5 is refused, and it comes after 3 and 2 in the bottom-up order. Their deletions must
    // therefore be undone too.
    c.execute("CREATE TRIGGER T_TREE_TEST FOR TYPE_WORK BEFORE DELETE AS "
              "BEGIN IF (OLD.ID_TYPE = 5) THEN EXCEPTION E_TREE_TEST; END");
    fill({{1, 0, "Top"}, {2, 1, "C1"}, {3, 2, "G1"}, {5, 1, "C2"}, {7, 0, "Other"}});
    m_ds->setSortFields("ID_TYPE");
    openTree();
    const QString before = shape(m_tree->Items());
    m_tree->setSelected(m_tree->FindNodeByID(1));

    QTest::keyClick(m_tree.get(), Qt::Key_Delete);

    // One prompt carrying the exception text. The table, the dataset's five records and the tree
    // all stay as they were.
    QCOMPARE(m_prompts->texts().size(), 1);
    QVERIFY2(m_prompts->lastText().contains("Раздел занят"), qPrintable(m_prompts->lastText()));
    QCOMPARE(tableIds(), (QList<int>{1, 2, 3, 5, 7}));
    QCOMPARE(m_ds->recordCount(), 5);
    QCOMPARE(shape(m_tree->Items()), before);
    QVERIFY(!m_tree->Changing());
    c.execute("DROP TRIGGER T_TREE_TEST");
    c.execute("DROP EXCEPTION E_TREE_TEST");
}

void TestDBTreeView::deletingNodeEventCanRefuse() {
    fill({{1, 0, "A"}, {2, 1, "B"}});
    openTree();
    // Refusing in OnDeletingNode deletes nothing.
    m_tree->OnDeletingNode = [](TDBTreeView*, bool& allow) { allow = false; };
    m_tree->DeleteNode(m_tree->FindNodeByID(1));
    QCOMPARE(tableIds(), (QList<int>{1, 2}));

    // A node whose record is already gone deletes no other record in its place.
    m_tree->OnDeletingNode = nullptr;
    m_tree->setChanging(true);
    m_ds->locate("ID_TYPE", 2);
    m_ds->remove();
    m_tree->setChanging(false);
    // Row 3 exists in the table only, not in the dataset. The test expects it untouched and the
    // stale node 2 gone from the tree.
    m_db->connection().execute("INSERT INTO TYPE_WORK (ID_TYPE, ID_PARENT, NAME) VALUES (3, 1, 'Kept')");
    m_tree->DeleteNode(m_tree->FindNodeByID(2));
    QCOMPARE(tableIds(), (QList<int>{1, 3}));
    QCOMPARE(shape(m_tree->Items()), QString("A"));
}

void TestDBTreeView::readOnlyKeysDoNothing_data() {
    // The four keys that otherwise insert, delete, edit and toggle expansion.
    QTest::addColumn<int>("key");
    QTest::newRow("Insert") << int(Qt::Key_Insert);
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

void TestDBTreeView::readOnlyKeysDoNothing() {
    QFETCH(int, key);
    fill({{1, 0, "A"}, {2, 1, "B"}});
    openTree();
    // In read-only mode none of these keys changes the table, the tree, A's expansion or the
    // dataset state. None shows a prompt, starts a caption edit or calls OnEditNode.
    m_tree->setReadOnly(true);
    bool edited = false;
    m_tree->OnEditNode = [&](TDBTreeView*) { edited = true; };
    const QModelIndex a = m_tree->FindNodeByID(1);
    m_tree->setSelected(a);
    QVERIFY(m_tree->isExpanded(a));

    QTest::keyClick(m_tree.get(), Qt::Key(key));

    QCOMPARE(tableIds(), (QList<int>{1, 2}));
    QCOMPARE(shape(m_tree->Items()), QString("A(B)"));
    QVERIFY(m_tree->isExpanded(a));
    QVERIFY(!edited);
    QCOMPARE(m_ds->state(), DatasetState::Browse);
    QVERIFY(m_prompts->shown.isEmpty());
    QVERIFY(!m_tree->isEditingCaption());
}

void TestDBTreeView::enterTogglesExpansion() {
    fill({{1, 0, "A"}, {2, 1, "B"}});
    openTree();
    const QModelIndex a = m_tree->FindNodeByID(1);
    m_tree->setSelected(a);
    QVERIFY(m_tree->isExpanded(a));
    // Each Return toggles the selected node's expansion.
    QTest::keyClick(m_tree.get(), Qt::Key_Return);
    QVERIFY(!m_tree->isExpanded(a));
    QTest::keyClick(m_tree.get(), Qt::Key_Return);
    QVERIFY(m_tree->isExpanded(a));
}

void TestDBTreeView::captionEditWritesRecord() {
    fill({{1, 0, "A"}, {2, 0, "B"}});
    m_ds->setSortFields("ID_TYPE");
    openTree();
    const QModelIndex b = m_tree->FindNodeByID(2);
    m_tree->setSelected(b);
    m_ds->first(); // the text still belongs to B's record

    // The caption edit must write to B's record even though the cursor sits on A.
    m_tree->edit(b);
    QVERIFY(m_tree->isEditingCaption());
    auto* editor = m_tree->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText("Бетон");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!m_tree->isEditingCaption()); // the delegate commits after the key

    QCOMPARE(m_db->connection()
                 .select("SELECT NAME FROM TYPE_WORK WHERE ID_TYPE = 2")
                 .value(0)
                 .value("NAME")
                 .toString(),
             QString("Бетон"));
    // Row 1 must keep its name, so the write went to B's record only.
    QCOMPARE(m_db->connection()
                 .select("SELECT NAME FROM TYPE_WORK WHERE ID_TYPE = 1")
                 .value(0)
                 .value("NAME")
                 .toString(),
             QString("A"));
    QCOMPARE(m_tree->nodeCaption(m_tree->FindNodeByID(2)), QString("Бетон"));
    QCOMPARE(m_ds->state(), DatasetState::Browse);
    QVERIFY(!m_tree->Changing());

    // A new text for the node alone (language files) writes nothing.
    m_tree->Items()->setData(m_tree->FindNodeByID(1), "Alpha", Qt::DisplayRole);
    QCOMPARE(m_tree->nodeCaption(m_tree->FindNodeByID(1)), QString("Alpha"));
    QCOMPARE(m_db->connection()
                 .select("SELECT NAME FROM TYPE_WORK WHERE ID_TYPE = 1")
                 .value(0)
                 .value("NAME")
                 .toString(),
             QString("A"));
}

void TestDBTreeView::editNodeRefreshesStoredFields() {
    fill({{1, 0, "A"}, {2, 0, "B"}});
    m_ds->setSortFields("ID_TYPE");
    // Stored fields are kept per node, and the test expects them to be refreshed after the edit.
    m_tree->setStoredFieldsList({"NAME", "ID_PARENT"});
    openTree();
    QList<QString> order;
    m_tree->OnEditingNode = [&](TDBTreeView*, bool& allow) {
        order << "editing";
        allow = true;
    };
    m_tree->OnEditNode = [&](TDBTreeView*) {
        order << "edit " + m_ds->value("NAME").toString();
        m_ds->setValue("NAME", "B (edited)");
        m_ds->post();
    };
    m_tree->setSelected(m_tree->FindNodeByID(2));
    // Space calls OnEditingNode first, then OnEditNode with the dataset on B. The handler posts a
    // new name itself.
    QTest::keyClick(m_tree.get(), Qt::Key_Space);

    QCOMPARE(order, (QList<QString>{"editing", "edit B"}));
    const QModelIndex b = m_tree->FindNodeByID(2);
    QCOMPARE(m_tree->nodeCaption(b), QString("B (edited)"));
    // Stored field names match regardless of case.
    QCOMPARE(m_tree->GetStoredField(b, "name"), QString("B (edited)"));
    // The cursor stays on the edited record.
    QCOMPARE(m_ds->value("ID_TYPE").toInt(), 2);
    QVERIFY(!m_tree->Changing());
}

void TestDBTreeView::editNodeOfVanishedRecord() {
    fill({{1, 0, "A"}, {2, 0, "B"}});
    openTree();
    bool edited = false;
    m_tree->OnEditNode = [&](TDBTreeView*) { edited = true; };
    // Row 2 is removed while the tree ignores the dataset, so its node has no record behind it.
    m_tree->setChanging(true);
    m_ds->locate("ID_TYPE", 2);
    m_ds->remove();
    m_tree->setChanging(false);

    // Editing that node shows one error and never calls OnEditNode.
    m_tree->EditNode(m_tree->FindNodeByID(2));
    QVERIFY(!edited);
    QCOMPARE(m_prompts->texts(),
             QStringList{"Impossible to synchronize data tree: possibly dataset have been changed!"});
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Error);
    QVERIFY(!m_tree->Changing());
}

void TestDBTreeView::storedFields() {
    fill({{1, 0, "A"}, {2, 1, "B"}});
    m_tree->setStoredFieldsList({"ID_PARENT", "NAME"});
    openTree();
    const QModelIndex b = m_tree->FindNodeByID(2);
    QCOMPARE(m_tree->GetStoredField(b, "ID_PARENT"), QString("1"));
    QCOMPARE(m_tree->GetStoredField(b, "NAME"), QString("B"));
    // ID_TYPE is not in the stored list, so it reads as empty, and so does any field of an invalid
    // index.
    QCOMPARE(m_tree->GetStoredField(b, "ID_TYPE"), QString()); // not in the list
    QCOMPARE(m_tree->GetStoredField(QModelIndex(), "NAME"), QString());
    // One entry per node; B's entry holds its id first, then the stored values in list order
    // ID_PARENT, NAME.
    QCOMPARE(m_tree->FieldDataItems().size(), 2);
    QCOMPARE(m_tree->FieldDataItems().at(1).Values(), (QStringList{"2", "1", "B"}));
}

QTEST_MAIN(TestDBTreeView)
#include "tst_dbtreeview.moc"
