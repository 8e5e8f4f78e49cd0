// The data-bound edit panel: one line per field, its placement arithmetic and
// when it rebuilds itself.
#include "core/data/dataset.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/dbpaneledit.h"

#include <QScrollArea>
#include <QtTest>

using namespace kalvero;

// Qt Test fixture: QTEST_MAIN runs each private slot, and init and cleanup wrap every test
// function. Each test therefore gets a fresh dataset and panel, while the database built in
// initTestCase is shared by all of them.
class TestDBPanelEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneLinePerVisibleFieldInFieldOrder();
    void visFiesdInLowerCase();
    void memoPushesNextLineDown();
    void heigthStepsWidensEveryGap();
    void refreshedReadsBackFalse();
    void narrowPanelClampsToHundred();
    void rebuildsOnDatasetChangeNotOnScroll();
    void lookupAndImageEditors();
    void editorsWriteTheRecord();

private:
    // Returns the label and editor pair of line i. There is no bounds check, so i must stay below
    // Controls().Count().
    TDBPanelEditControl* pair(int i) { return m_panel->Controls().Items(i); }
    QStringList labels();
    // line must be at least 1, because the editor of line - 1 is read.
    int gapAbove(int line); // label top of `line` minus the bottom of the editor above

    // Created once in initTestCase and never reset in cleanup, so the two WORKS rows are shared by
    // every test.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<Dataset> m_works;
    std::unique_ptr<TDBPanelEdit> m_panel;
};

// Rows 1 and 2 are the only WORKS data; a test that writes to them restores them afterwards, as
// editorsWriteTheRecord does.
void TestDBPanelEdit::initTestCase() {
    m_db = std::make_unique<TempDatabase>();
    m_db->connection().execute(
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (1, 1, 'Кладка', 'м2', 100.5)");
    m_db->connection().execute(
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (2, 1, 'Окраска', 'м2', 50)");
}

// Field definitions are set before open(). Both ID fields are hidden, so the test expects the
// three visible lines NAME, ED and PRICE to be dataset fields 2 to 4.
void TestDBPanelEdit::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_works = std::make_unique<Dataset>(m_db->connection(), "Q_Works");
    m_works->setSql({"SELECT * FROM WORKS ORDER BY ID_WORKS"});
    m_works->setUpdateTable("WORKS", "ID_WORKS", "GEN_WORKS_ID");
    m_works->fieldDef("ID_WORKS").visible = false;
    m_works->fieldDef("ID_TYPE").visible = false;
    m_works->fieldDef("NAME").displayLabel = "Наименование работы";
    m_works->fieldDef("ED").displayLabel = "Ед.";
    m_works->fieldDef("PRICE").displayLabel = "Цена";
    m_works->open();
    m_panel = std::make_unique<TDBPanelEdit>();
    m_panel->setObjectName("DBPan1");
    // The panel is shown so that geometry is real. narrowPanelClampsToHundred resizes it before
    // binding the dataset.
    m_panel->resize(500, 300);
    m_panel->show();
}

void TestDBPanelEdit::cleanup() {
    // The panel goes first, so it is destroyed while the dataset it is bound to still exists.
    m_panel.reset();
    m_works.reset();
    m_prompts.reset();
}

QStringList TestDBPanelEdit::labels() {
    // Label texts in control order; the list is empty when the panel has no lines.
    QStringList texts;
    for (int i = 0; i < m_panel->Controls().Count(); ++i)
        texts << pair(i)->LControl()->text();
    return texts;
}

int TestDBPanelEdit::gapAbove(int line) {
    const QRect above = pair(line - 1)->DBControl()->geometry();
    // Measured from the editor's bottom, because each editor sits 4 pixels above its label (see
    // the check on editor->y()).
    return pair(line)->LControl()->y() - (above.y() + above.height());
}

// With B = 5 and V = 1, each label ends at 6 + M and each editor starts at 11 + M. The first label
// top is 10, and each later label starts 10 pixels below the editor above it.
void TestDBPanelEdit::oneLinePerVisibleFieldInFieldOrder() {
    m_panel->setDataSource(m_works.get());
    QCOMPARE(labels(), (QStringList{"Наименование работы", "Ед.", "Цена"}));
    // Three visible fields give indexes 0 to 2, so index 3 yields no control.
    QVERIFY(!m_panel->Controls().GetDBPanelEditControl(3));

    const int B = m_panel->BorderWidth(), V = m_panel->BevelWidth();
    QCOMPARE(B, 5);
    QCOMPARE(V, 1);
    const int M = pair(0)->LControl()->width(); // the widest label
    for (int i = 0; i < 3; ++i) {
        QLabel* label = pair(i)->LControl();
        QWidget* editor = pair(i)->DBControl();
        QCOMPARE(label->x() + label->width(), B + V + M); // one right edge for all labels
        QCOMPARE(editor->x(), 2 * B + V + M);             // editors after it
        QCOMPARE(editor->y(), label->y() - 4);
        QVERIFY(qobject_cast<DBEdit*>(editor));
        // i + 2 skips the two hidden ID fields.
        QCOMPARE(static_cast<DBEdit*>(editor)->fieldName(), m_works->fields().at(i + 2)->name);
    }
    QCOMPARE(pair(0)->LControl()->y(), B + V + 4);
    QCOMPARE(gapAbove(1), B + V + 4);
    QCOMPARE(gapAbove(2), B + V + 4);
    // ED's editor width is the panel's own text width for that field in the control font.
    QCOMPARE(pair(1)->DBControl()->width(),
             m_panel->FieldTextWidth(m_works->field("ED"), m_panel->ControlFont()));
    // Editors live in the scroll area's content widget, not directly on the panel.
    QCOMPARE(pair(0)->DBControl()->parentWidget(), m_panel->ScrollBox()->widget());

    // Spacing values move the lines.
    m_panel->setTopStart(10);
    m_panel->setLeftStart(7);
    m_panel->setWidthSteps(3);
    QCOMPARE(pair(0)->LControl()->y(), B + V + 10 + 4);
    QCOMPARE(pair(2)->LControl()->x() + pair(2)->LControl()->width(), B + V + M + 7);
    QCOMPARE(pair(2)->DBControl()->x(), 2 * B + V + M + 7 + 3);
}

void TestDBPanelEdit::visFiesdInLowerCase() {
    // Lowercase names still match the dataset's uppercase fields. Lines follow dataset field
    // order, NAME before PRICE, not the list's order.
    m_panel->setVisFiesd({"price", "name"});
    m_panel->setDataSource(m_works.get());
    QCOMPARE(labels(), (QStringList{"Наименование работы", "Цена"}));

    // Names the dataset does not have are ignored; writing the list alone rebuilds nothing.
    m_panel->setVisFiesd({"ed", "NO_SUCH"});
    QCOMPARE(m_panel->Controls().Count(), 2);
    // Only the explicit refresh applies the new list; NO_SUCH yields no line.
    m_panel->RefreshControls();
    QCOMPARE(labels(), QStringList{"Ед."});
}

void TestDBPanelEdit::memoPushesNextLineDown() {
    Dataset notes(m_db->connection(), "Q_Notes");
    // NOTE is NAME cast to a text blob. The test expects that field to get a 300 by 100 DBMemo,
    // while NAME and PRICE stay single-line editors.
    notes.setSql(
        {"SELECT NAME, CAST(NAME AS BLOB SUB_TYPE TEXT) AS NOTE, PRICE FROM WORKS ORDER BY ID_WORKS"});
    notes.open();
    m_panel->setDataSource(&notes);
    QCOMPARE(m_panel->Controls().Count(), 3);
    auto* memo = qobject_cast<DBMemo*>(pair(1)->DBControl());
    QVERIFY(memo);
    QCOMPARE(memo->size(), QSize(300, 100));
    QCOMPARE(memo->toPlainText(), QString("Кладка"));
    // The next label top is memo top + 100 + B + V + 4, that is memo.y() + 110.
    QCOMPARE(pair(2)->LControl()->y(), memo->y() + 100 + 5 + 1 + 4);
}

// HeigthSteps is added both to the first top and to every gap. A QPointer turns null when its
// editor is deleted, which shows that the lines were rebuilt.
void TestDBPanelEdit::heigthStepsWidensEveryGap() {
    m_panel->setDataSource(m_works.get());
    const int firstTop = pair(0)->LControl()->y();
    const int gap = gapAbove(2);
    QPointer<QWidget> before = pair(0)->DBControl();
    m_panel->setHeigthSteps(5);
    QCOMPARE(pair(0)->LControl()->y(), firstTop + 5);
    QCOMPARE(gapAbove(1), gap + 5);
    QCOMPARE(gapAbove(2), gap + 5);
    QVERIFY(!before);

    // The same value again still rebuilds the lines.
    before = pair(0)->DBControl();
    m_panel->setHeigthSteps(5);
    QVERIFY(!before);
    QCOMPARE(m_panel->HeigthSteps(), 5);
}

// Refreshed works as a one-shot trigger: writing true rebuilds the lines, and reading it back
// afterwards gives false.
void TestDBPanelEdit::refreshedReadsBackFalse() {
    m_panel->setDataSource(m_works.get());
    QPointer<QWidget> before = pair(0)->DBControl();
    m_panel->setRefreshed(true);
    QVERIFY(!before);
    QCOMPARE(m_panel->Controls().Count(), 3);
    QVERIFY(!m_panel->Refreshed());
    before = pair(0)->DBControl();
    m_panel->setRefreshed(false);
    QVERIFY(before); // writing false rebuilds nothing
}

void TestDBPanelEdit::narrowPanelClampsToHundred() {
    // One-letter labels keep the label column M small, so the panel's own width limit falls below
    // 100.
    m_works->fieldDef("NAME").displayLabel = "N";
    m_works->fieldDef("ED").displayLabel = "E";
    m_works->fieldDef("PRICE").displayLabel = "P";
    m_panel->resize(40, 300);
    m_panel->setDataSource(m_works.get());
    const int M = pair(0)->LControl()->width();
    // 40 - 15 + 1 + M stays under 100 for any M below 74.
    QVERIFY(m_panel->width() - 3 * 5 + 1 + M < 100); // the width limit is raised to 100
    const int unitWidth = m_panel->FieldTextWidth(m_works->field("ED"), m_panel->ControlFont());
    QVERIFY(unitWidth < 100);
    // NAME's editor is wider than the limit, so it is cut to 100; ED is already narrower and is
    // left alone.
    QCOMPARE(pair(0)->DBControl()->width(), 100);       // NAME, 100 characters wide, narrowed
    QCOMPARE(pair(1)->DBControl()->width(), unitWidth); // ED keeps its width
}

void TestDBPanelEdit::rebuildsOnDatasetChangeNotOnScroll() {
    m_panel->setDataSource(m_works.get());
    QPointer<QWidget> editor = pair(0)->DBControl();
    // Moving, editing and cancelling must not rebuild: the same editor survives and shows record
    // 2's stored name.
    m_works->next();
    m_works->setValue("NAME", "Окраска стен");
    m_works->cancel();
    QVERIFY(editor); // moving and editing keep the editors
    QCOMPARE(static_cast<QLineEdit*>(editor.data())->text(), QString("Окраска"));

    // Closing deletes the editors; reopening builds three lines again.
    m_works->close();
    QVERIFY(!editor);
    QCOMPARE(m_panel->Controls().Count(), 0);
    m_works->open();
    QCOMPARE(m_panel->Controls().Count(), 3);

    Dataset curr(m_db->connection(), "Q_Curr");
    // CURR has no display labels set, so the raw field names become the labels.
    curr.setSql({"SELECT NAME, KOD FROM CURR"});
    curr.open();
    m_panel->setDataSource(&curr);
    QCOMPARE(labels(), (QStringList{"NAME", "KOD"}));
    // Clearing the data source empties the lines but keeps the scroll box shown.
    m_panel->setDataSource(nullptr);
    QCOMPARE(m_panel->Controls().Count(), 0);
    QVERIFY(m_panel->ScrollBox()->isVisible());
}

void TestDBPanelEdit::lookupAndImageEditors() {
    Dataset curr(m_db->connection(), "Q_Curr");
    curr.setSql({"SELECT * FROM CURR"});
    curr.open();
    Dataset cfg(m_db->connection(), "Q_Cfg");
    cfg.setSql({"SELECT CURRMAIN, LOGO FROM CFG"});
    // CURRNAME maps CURRMAIN to CURR.KOD and shows CURR.NAME. NOLIST has the same keys but no list
    // dataset.
    cfg.addLookupField("CURRNAME", &curr, "CURRMAIN", "KOD", "NAME");
    cfg.addLookupField("NOLIST", nullptr, "CURRMAIN", "KOD", "NAME");
    cfg.open();
    m_panel->setDataSource(&cfg);
    // Four lines in order: CURRMAIN, LOGO, CURRNAME and NOLIST.
    QCOMPARE(m_panel->Controls().Count(), 4);
    auto* image = qobject_cast<DBImage*>(pair(1)->DBControl());
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(100, 100)); // no picture yet: room for one
    auto* lookup = qobject_cast<DBLookupCombo*>(pair(2)->DBControl());
    QVERIFY(lookup);
    // Rubl is the CURR name that the test database pairs with CFG's CURRMAIN.
    QCOMPARE(lookup->currentText(), QString("Рубль"));
    // The combo takes the width of the list's NAME field, not of a field of CFG.
    QCOMPARE(lookup->width(), m_panel->FieldTextWidth(curr.field("NAME"), m_panel->ControlFont()));
    QCOMPARE(pair(3)->DBControl()->width(), 100); // a lookup field without its list
}

void TestDBPanelEdit::editorsWriteTheRecord() {
    m_panel->setDataSource(m_works.get());
    auto* name = static_cast<DBEdit*>(pair(0)->DBControl());
    // The cursor moves to the end of the text without selection, so the typed " 2" is appended to
    // the name.
    name->end(false);
    QTest::keyClicks(name, " 2");
    // A keystroke in the editor alone puts the dataset into Edit.
    QCOMPARE(m_works->state(), DatasetState::Edit);
    m_works->post();
    QCOMPARE(m_db->connection()
                 .select("SELECT NAME FROM WORKS WHERE ID_WORKS = 1")
                 .value(0)
                 .value("NAME")
                 .toString(),
             QString("Кладка 2"));
    // Restores row 1 through the connection for the tests that follow.
    m_db->connection().execute("UPDATE WORKS SET NAME = 'Кладка' WHERE ID_WORKS = 1");
}

QTEST_MAIN(TestDBPanelEdit)
#include "tst_dbpaneledit.moc"
