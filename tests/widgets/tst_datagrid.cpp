// The data grid over a real database: title sort, filter row, search row,
// footer, record count, current row, colour and key hooks, saved layout.
#include "core/data/dataset.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/widgets/datagrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

// Types any text, Cyrillic included, key by key.
void typeText(QWidget* widget, const QString& text) {
    // Each character goes as its own key event with the character as its text and no key code, so
    // letters missing from the keyboard layout still arrive as typed text.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// QtTest runs the private slots in declaration order, with init before and cleanup after each one.
// One temporary database serves the whole run, and every test gets a fresh dataset and grid over
// its WORKS rows.
class TestDataGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titleClickSortsLocally();
    void columnConditions_data();
    void columnConditions();
    void filterRowAppliesWhenTypingPauses();
    void filterRowSwitchedOff();
    void searchRowFindsFirstBeginning_data();
    void searchRowFindsFirstBeginning();
    void footerSumAndText();
    void currentRowFollowsBothWays();
    void drawHookColoursCells();
    void keyAndDoubleClickHooks();
    void layoutSavedAndRestoredByAnotherGrid();
    void layoutRestoredUnderTheTitlesShown();
    void columnsFitTitlesAndNumbers();
    void widthsSetByTheUserStay();
    void codeColumnsTakeNoSpareWidth();

private:
    // Reads the NAME column top to bottom as the grid's model shows it now, so a sort or filter
    // can be checked by the order of names.
    QStringList shownNames() const;

    // Created once in initTestCase and shared by every test, so tests that add rows delete them
    // again.
    std::unique_ptr<TempDatabase> m_db;
    // Recreated for each test; its shown list holds the messages raised, which tests count.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<Dataset> m_works;
    // Holds a raw pointer to m_works, so cleanup destroys the grid before the dataset.
    std::unique_ptr<DataGrid> m_grid;
};

void TestDataGrid::initTestCase() {
    m_db = std::make_unique<TempDatabase>();
    FbConnection& c = m_db->connection();
    // Prices 100.5, 1200, 50.25, 75 and 10 give each sort a distinct order. One name is lower case
    // and one Latin.
    const QList<std::tuple<int, QString, QString, double>> rows = {{1, "Кладка", "м2", 100.5},
                                                                   {2, "штукатурка", "м2", 1200},
                                                                   {3, "Окраска", "м2", 50.25},
                                                                   {4, "Шпатлёвка", "м2", 75},
                                                                   {5, "Demontage", "шт", 10}};
    for (const auto& [id, name, unit, price] : rows)
        c.execute("INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (:ID, 1, :N, :E, :P)",
                  {{"ID", id}, {"N", name}, {"E", unit}, {"P", price}});
}

void TestDataGrid::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_works = std::make_unique<Dataset>(m_db->connection(), "Q_Works");
    m_works->setSql({"SELECT * FROM WORKS ORDER BY ID_WORKS"});
    m_works->setUpdateTable("WORKS", "ID_WORKS", "GEN_WORKS_ID");
    // Both IDs are hidden, so the grid shows NAME, ED and PRICE in that order. The format puts a
    // space between thousands, so 1200 shows as "1 200.00".
    m_works->fieldDef("ID_WORKS").visible = false;
    m_works->fieldDef("ID_TYPE").visible = false;
    m_works->fieldDef("NAME").displayLabel = "Наименование";
    m_works->fieldDef("PRICE").displayFormat = ",0.00";
    m_works->open();
    m_grid = std::make_unique<DataGrid>();
    m_grid->setObjectName("Grd1");
    m_grid->resize(600, 300);
    m_grid->setDataset(m_works.get());
    m_grid->show();
}

void TestDataGrid::cleanup() {
    m_grid.reset();
    m_works.reset();
    m_prompts.reset();
}

QStringList TestDataGrid::shownNames() const {
    QStringList names;
    const int column = m_grid->columnOf("NAME");
    for (int row = 0; row < m_grid->model()->rowCount(); ++row)
        names << m_grid->model()->index(row, column).data().toString();
    return names;
}

void TestDataGrid::titleClickSortsLocally() {
    // The tester checks every model signal the sorting below emits and reports any breach as a
    // test failure.
    QAbstractItemModelTester tester(m_grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(m_grid->columnTitle(0), QString("Наименование"));
    const int price = m_grid->columnOf("PRICE");
    // The click target is the title part of the PRICE section: its left edge in the viewport, its
    // width, and the header's title height.
    const QRect title(m_grid->horizontalHeader()->sectionViewportPosition(price), 0,
                      m_grid->horizontalHeader()->sectionSize(price), m_grid->header()->titleHeight());
    QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, title.center());
    // The first click sorts ascending: prices 10, 50.25, 75, 100.5 and 1200 give Demontage,
    // Окраска, Шпатлёвка, Кладка, штукатурка.
    QCOMPARE(m_works->sortFields(), QString("PRICE"));
    QCOMPARE(shownNames(), (QStringList{"Demontage", "Окраска", "Шпатлёвка", "Кладка", "штукатурка"}));
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorSection(), price);

    QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, title.center());
    // A second click on the same title turns the order to descending, so the 1200 row comes first.
    QCOMPARE(m_works->sortFields(), QString("PRICE DESC"));
    QCOMPARE(shownNames().first(), QString("штукатурка"));
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Sorting reads no rows again: a row added in the database meanwhile stays out.
    m_db->connection().execute(
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, PRICE) VALUES (99, 1, 'Новая', 1)");
    m_grid->sortByColumn(m_grid->columnOf("NAME"));
    // The count stays 5 although the table holds 6 rows. The extra row is deleted at once so the
    // other tests still see five.
    QCOMPARE(m_grid->recordCount(), 5);
    m_db->connection().execute("DELETE FROM WORKS WHERE ID_WORKS = 99");

    // With title sort off, the click changes nothing: the sort fields stay NAME from the
    // sortByColumn call above.
    m_grid->setTitleSortEnabled(false);
    QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, title.center());
    QCOMPARE(m_works->sortFields(), QString("NAME"));
}

// Each row gives the text typed into a column's filter and the SQL condition expected. An empty
// condition means the text adds no filter.
void TestDataGrid::columnConditions_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("condition");
    QTest::newRow("text begins with") << "NAME"
                                      << "abc"
                                      << "NAME LIKE 'abc%'";
    // The quote is doubled inside the literal, so the typed text cannot end the SQL string.
    QTest::newRow("quote in text") << "NAME"
                                   << "O'Hara"
                                   << "NAME LIKE 'O''Hara%'";
    QTest::newRow("text with operator") << "NAME"
                                        << "<> Окраска"
                                        << "NAME <> 'Окраска'";
    // A number in a numeric field is compared with equality, not with LIKE.
    QTest::newRow("number") << "PRICE"
                            << "75"
                            << "PRICE = 75";
    // The comma is read as the decimal point, and the typed operator is kept.
    QTest::newRow("number with comma") << "PRICE"
                                       << ">=50,25"
                                       << "PRICE >= 50.25";
    QTest::newRow("not a number") << "PRICE"
                                  << "abc"
                                  << "";
    QTest::newRow("blank") << "NAME"
                           << "   "
                           << "";
}

void TestDataGrid::columnConditions() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, condition);
    // columnCondition is static and takes only the field and the text, so no grid state enters the
    // result.
    QCOMPARE(DataGrid::columnCondition(*m_works->field(field), typed), condition);
}

void TestDataGrid::filterRowAppliesWhenTypingPauses() {
    m_grid->setFilterRowVisible(true);
    QLineEdit* name = m_grid->filterEdit(m_grid->columnOf("NAME"));
    QVERIFY(name);
    QCOMPARE(name->objectName(), QString("Filter_NAME"));
    QVERIFY(name->isVisible());
    // The edit lies below the title part of the header, not over it.
    QVERIFY(name->geometry().top() >= m_grid->header()->titleHeight());

    typeText(name, "ш");
    QCOMPARE(m_works->recordCount(), 5); // not before the typing pauses
    // QTRY_COMPARE keeps running the event loop until the filter arrives after the pause. Only one
    // name per starting-letter spelling is expected: штукатурка and Шпатлёвка.
    QTRY_COMPARE(m_works->filter(), QString("NAME LIKE 'ш%'"));
    QVERIFY(m_works->isFiltered());
    QCOMPARE(shownNames(), (QStringList{"штукатурка", "Шпатлёвка"}));

    QLineEdit* price = m_grid->filterEdit(m_grid->columnOf("PRICE"));
    QTest::keyClicks(price, ">100");
    QTest::keyClick(price, Qt::Key_Return); // at once
    // The second column's condition joins the first with AND, each in parentheses. Of the two
    // names starting with ш, only штукатурка is priced over 100.
    QCOMPARE(m_works->filter(), QString("(NAME LIKE 'ш%') AND (PRICE > 100)"));
    QCOMPARE(shownNames(), QStringList{"штукатурка"});
    QCOMPARE(m_grid->recordCount(), 1);

    // The edits stay under their columns when a column is widened.
    const int priceColumn = m_grid->columnOf("PRICE");
    // Widening NAME moves the PRICE section right; its edit must follow to the section's new
    // position and width.
    m_grid->horizontalHeader()->resizeSection(m_grid->columnOf("NAME"), 250);
    QCOMPARE(price->x(), m_grid->horizontalHeader()->sectionViewportPosition(priceColumn));
    QCOMPARE(price->width(), m_grid->horizontalHeader()->sectionSize(priceColumn));

    // Emptying the row lifts the filter.
    m_grid->setFilterText(m_grid->columnOf("NAME"), "");
    // Both edits must be emptied: only with no text left does the dataset lose its filter and show
    // all five rows.
    m_grid->setFilterText(priceColumn, "");
    QCOMPARE(m_works->filter(), QString());
    QVERIFY(!m_works->isFiltered());
    QCOMPARE(m_grid->recordCount(), 5);
}

void TestDataGrid::filterRowSwitchedOff() {
    m_grid->setFilterRowVisible(true);
    // ED "шт" leaves only Demontage.
    m_grid->setFilterText(m_grid->columnOf("ED"), "шт");
    QCOMPARE(m_grid->recordCount(), 1);
    m_grid->setFilterRowVisible(false);
    // Column 0 is NAME in this grid.
    QVERIFY(!m_grid->filterEdit(0)->isVisible());
    QCOMPARE(m_grid->recordCount(), 5);
    QVERIFY(!m_works->isFiltered());
}

// Each row starts from record 2, Окраска, and names the zero-based record the search should land
// on: 1 is штукатурка, 3 is Шпатлёвка.
void TestDataGrid::searchRowFindsFirstBeginning_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("recNo");
    QTest::newRow("ignoring case") << "NAME"
                                   << "ШТ" << 1;
    QTest::newRow("first of several") << "NAME"
                                      << "ш" << 1;
    // PRICE is searched in its shown form: "1 2" matches "1 200.00" in record 1.
    QTest::newRow("as shown") << "PRICE"
                              << "1 2" << 1;
    // No name begins with я, so the current record stays at 2.
    QTest::newRow("no such beginning stays") << "NAME"
                                             << "я" << 2;
}

void TestDataGrid::searchRowFindsFirstBeginning() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, recNo);
    // Record 2 differs from every expected match, so any move shows in the result.
    m_works->moveTo(2);
    QVERIFY(!m_grid->searchRowVisible());
    m_grid->toggleSearchRow();
    QLineEdit* edit = m_grid->searchEdit(m_grid->columnOf(field));
    QVERIFY(edit->isVisible());
    typeText(edit, typed);
    // Both the dataset's record and the grid's current row must have moved.
    QCOMPARE(m_works->recNo(), recNo);
    QCOMPARE(m_grid->currentIndex().row(), recNo);
    m_grid->toggleSearchRow();
    QVERIFY(!edit->isVisible());
}

void TestDataGrid::footerSumAndText() {
    QVERIFY(m_grid->footerWidget()->isVisible()); // the record count
    m_grid->setFooterSum("PRICE");
    m_grid->setFooterText("NAME", "Итого:");
    QVERIFY(m_grid->footerVisible());
    // 100.5 + 1200 + 50.25 + 75 + 10 = 1435.75, shown with a space between thousands. A column
    // given no footer shows empty text.
    QCOMPARE(m_grid->footerText("PRICE"), QString("1 435.75"));
    QCOMPARE(m_grid->footerText("NAME"), QString("Итого:"));
    QCOMPARE(m_grid->footerText("ED"), QString());

    // The sum follows the shown records and the value being typed.
    m_grid->setFilterRowVisible(true);
    // The ED filter drops Demontage: 1435.75 − 10 = 1425.75.
    m_grid->setFilterText(m_grid->columnOf("ED"), "м2");
    QCOMPARE(m_grid->footerText("PRICE"), QString("1 425.75"));
    m_works->first();
    // The first shown record, Кладка at 100.5, is set to 1000.5 without a post: 1425.75 − 100.5 +
    // 1000.5 = 2325.75. Cancel brings the stored price back.
    m_works->setValue("PRICE", 1000.5);
    QCOMPARE(m_grid->footerText("PRICE"), QString("2 325.75"));
    m_works->cancel();

    const QRect footer = m_grid->footerWidget()->geometry();
    // The footer lies wholly below the viewport, not over its rows.
    QVERIFY(footer.top() > m_grid->viewport()->geometry().bottom());
}

void TestDataGrid::currentRowFollowsBothWays() {
    m_works->moveTo(3);
    // Rows and records both count from zero, so record 3 is grid row 3, current and selected.
    QCOMPARE(m_grid->currentIndex().row(), 3);
    QVERIFY(m_grid->selectionModel()->isRowSelected(3, {}));
    // Setting the grid's current row moves the dataset to the same record.
    m_grid->setCurrentIndex(m_grid->model()->index(1, 0));
    QCOMPARE(m_works->recNo(), 1);
    m_works->last();
    QCOMPARE(m_grid->currentIndex().row(), 4);

    // Moving away from a record whose post is refused stays on it, with the message.
    m_works->first();
    // Clearing ID_TYPE makes leaving record 0 need a post that fails. The grid's move to row 2
    // records one message, and both the dataset and the grid stay on 0.
    m_works->setValue("ID_TYPE", QVariant());
    m_grid->setCurrentIndex(m_grid->model()->index(2, 0));
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_works->recNo(), 0);
    QCOMPARE(m_grid->currentIndex().row(), 0);
    // Drops the edit so cleanup and the next tests find the record as stored.
    m_works->cancel();
}

void TestDataGrid::drawHookColoursCells() {
    QList<std::tuple<int, QString, bool>> calls;
    // Called for each painted cell with its record, field and selection. It logs each call and
    // colours only ED of record 4, Demontage, returning default colours elsewhere.
    m_grid->OnDrawColumnCell = [&](int recNo, const Field& field, bool selected) {
        calls << std::make_tuple(recNo, field.name, selected);
        CellColors colors;
        if (field.name == "ED" && recNo == 4)
            colors.background = QColor(240, 230, 140);
        return colors;
    };
    m_works->first();
    // grab renders the whole widget, so the cell point is mapped from viewport to grid coordinates
    // before sampling, 20 pixels right of the cell's centre.
    const QImage image = m_grid->grab().toImage();
    const QModelIndex cell = m_grid->model()->index(4, m_grid->columnOf("ED"));
    const QPoint centre =
        m_grid->viewport()->mapTo(m_grid.get(), m_grid->visualRect(cell).center() + QPoint(20, 0));
    QCOMPARE(image.pixelColor(centre), QColor(240, 230, 140));
    QVERIFY(calls.contains(std::make_tuple(4, QString("ED"), false)));
    // Record 0 is current after first(), so its cells are painted as selected.
    QVERIFY(calls.contains(std::make_tuple(0, QString("NAME"), true)));
}

void TestDataGrid::keyAndDoubleClickHooks() {
    QList<int> keys;
    m_grid->OnKeyDown = [&](QKeyEvent* event) {
        keys << event->key();
        // Returning true keeps the key from the grid: after Down the record stays 0.
        return event->key() == Qt::Key_Down; // this one is the window's
    };
    int doubleClicked = -1;
    m_grid->OnDblClick = [&](int recNo) { doubleClicked = recNo; };
    m_works->first();
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QCOMPARE(m_works->recNo(), 0);
    // Ctrl+End is not taken by the hook, so the grid moves to the last record, 4.
    QTest::keyClick(m_grid.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_works->recNo(), 4);
    // The simulated Ctrl press also reaches the hook, so it is dropped before comparing.
    keys.removeAll(Qt::Key_Control);
    QCOMPARE(keys, (QList<int>{Qt::Key_Down, Qt::Key_End}));

    const QRect row2 = m_grid->visualRect(m_grid->model()->index(2, 0));
    // The double-click both moves to record 2 and passes 2 to the hook.
    QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, row2.center());
    QCOMPARE(doubleClicked, 2);
    QCOMPARE(m_works->recNo(), 2);
    QCOMPARE(m_works->state(), DatasetState::Browse); // read-only: no editing started
}

void TestDataGrid::layoutSavedAndRestoredByAnotherGrid() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Smeta.ini");
    QHeaderView* header = m_grid->horizontalHeader();
    // The layout to save: PRICE moved first, NAME 211 pixels wide, ED hidden, PRICE retitled.
    header->moveSection(header->visualIndex(m_grid->columnOf("PRICE")), 0);
    header->resizeSection(m_grid->columnOf("NAME"), 211);
    header->setSectionHidden(m_grid->columnOf("ED"), true);
    m_grid->setColumnTitle(m_grid->columnOf("PRICE"), "Цена, руб.");
    {
        QSettings store(file, QSettings::IniFormat);
        m_grid->saveLayout(store, "MainProp");
        store.setValue("MainProp/Pan_Tree", 180); // the window's own value beside the grid's
    }

    // A second dataset over the same table, without the NAME label, and a grid that never saw the
    // changes.
    Dataset again(m_db->connection(), "Q_Works");
    again.setSql({"SELECT * FROM WORKS ORDER BY ID_WORKS"});
    again.fieldDef("ID_WORKS").visible = false;
    again.fieldDef("ID_TYPE").visible = false;
    again.open();
    DataGrid other;
    other.setDataset(&again);
    QSettings store(file, QSettings::IniFormat);
    // Nothing was saved under StoreProp, so the restore reports failure.
    QVERIFY(!other.restoreLayout(store, "StoreProp"));
    QVERIFY(other.restoreLayout(store, "mainprop")); // section names ignore case
    QHeaderView* restored = other.horizontalHeader();
    QCOMPARE(restored->logicalIndex(0), other.columnOf("PRICE"));
    QCOMPARE(restored->sectionSize(other.columnOf("NAME")), 211);
    QVERIFY(restored->isSectionHidden(other.columnOf("ED")));
    QVERIFY(!restored->isSectionHidden(other.columnOf("NAME")));
    QCOMPARE(other.columnTitle(other.columnOf("PRICE")), QString("Цена, руб."));
    // The saved count 3 covers the grid's three columns, hidden ED included. The window's own key
    // beside them is left as written.
    QCOMPARE(store.value("MainProp/Columns").toInt(), 3);
    QCOMPARE(store.value("MainProp/Pan_Tree").toInt(), 180);

    // The layout survives the records being read again.
    again.refresh();
    QCOMPARE(restored->sectionSize(other.columnOf("NAME")), 211);
    QVERIFY(restored->isSectionHidden(other.columnOf("ED")));
}

// A layout saved under other titles (another interface language) brings back
// order, widths and visibility, and leaves the titles shown now.
void TestDataGrid::layoutRestoredUnderTheTitlesShown() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Smeta.ini");
    QHeaderView* header = m_grid->horizontalHeader();
    header->moveSection(header->visualIndex(m_grid->columnOf("PRICE")), 0);
    header->resizeSection(m_grid->columnOf("NAME"), 187);
    header->setSectionHidden(m_grid->columnOf("ED"), true);
    // English titles are saved, unlike those the second grid shows.
    m_grid->setColumnTitle(m_grid->columnOf("NAME"), "Name");
    m_grid->setColumnTitle(m_grid->columnOf("PRICE"), "Price");
    {
        QSettings store(file, QSettings::IniFormat);
        m_grid->saveLayout(store, "MainProp");
    }

    Dataset again(m_db->connection(), "Q_Works");
    again.setSql({"SELECT * FROM WORKS ORDER BY ID_WORKS"});
    again.fieldDef("ID_WORKS").visible = false;
    again.fieldDef("ID_TYPE").visible = false;
    again.fieldDef("NAME").displayLabel = "Наименование";
    again.open();
    DataGrid other;
    other.setDataset(&again);
    // PRICE's title before restoring, kept to check that Keep leaves it.
    const QString priceTitle = other.columnTitle(other.columnOf("PRICE"));
    QSettings store(file, QSettings::IniFormat);
    QVERIFY(other.restoreLayout(store, "MainProp", QString(), DataGrid::LayoutTitles::Keep));
    QHeaderView* restored = other.horizontalHeader();
    QCOMPARE(restored->logicalIndex(0), other.columnOf("PRICE"));
    QCOMPARE(restored->sectionSize(other.columnOf("NAME")), 187);
    QVERIFY(restored->isSectionHidden(other.columnOf("ED")));
    // NAME keeps the label from this dataset's field definition rather than the saved "Name".
    QCOMPARE(other.columnTitle(other.columnOf("NAME")), QString("Наименование"));
    QCOMPARE(other.columnTitle(other.columnOf("PRICE")), priceTitle);
    // Restoring the titles as well is still there for the grids that want it.
    QVERIFY(other.restoreLayout(store, "MainProp"));
    QCOMPARE(other.columnTitle(other.columnOf("NAME")), QString("Name"));
}

// Number of pixels the style leaves a cell's text: the cell less the grid line and margins.
static int textRoom(const DataGrid& grid, int column) {
    // A focus-frame margin plus one pixel on each side. For example, a 100-pixel section with a
    // metric of 2 leaves 100 − 1 − 2 × 3 = 93 pixels.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    return grid.horizontalHeader()->sectionSize(column) - 1 - 2 * margin;
}

// On the first run every column fits its title and numbers; the columns fill
// the grid without a horizontal scroll bar, the spare width with the last
// text column; a number of twelve digits widens its column, footer included.
void TestDataGrid::columnsFitTitlesAndNumbers() {
    QHeaderView* header = m_grid->horizontalHeader();
    const int name = m_grid->columnOf("NAME");
    const int unit = m_grid->columnOf("ED");
    const int price = m_grid->columnOf("PRICE");
    // Widths are automatic until the user sizes a column, as the next test shows.
    QVERIFY(m_grid->autoColumnWidths());
    QVERIFY(!m_grid->horizontalScrollBar()->isVisible());
    int used = 0;
    for (int column : {name, unit, price}) {
        used += header->sectionSize(column);
        // Each column must be wider than its title text; the title is the failure message.
        QVERIFY2(header->sectionSize(column) >
                     m_grid->fontMetrics().horizontalAdvance(m_grid->columnTitle(column)),
                 qPrintable(m_grid->columnTitle(column)));
    }
    // The three widths add up exactly to the viewport width, with no gap and no scroll bar.
    QCOMPARE(used, m_grid->viewport()->width());
    QVERIFY(header->sectionSize(unit) > header->sectionSize(name)); // "Ед." takes the spare width

    // A twelve-digit price is read in by refresh and deleted at the end, so later tests see five
    // rows.
    m_db->connection().execute("INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (98, 1, "
                               "'Фасад', 'м2', 123456789012.5)");
    m_works->refresh();
    m_grid->setFooterSum("PRICE", ",0.00");
    // Ordered by ID, the new row 98 is the last record.
    const QString widest = m_grid->datasetModel()->index(m_works->recordCount() - 1, price).data().toString();
    QCOMPARE(widest, QString("123 456 789 012.50"));
    // Both the cell text and the footer sum must fit the column's text room, so the column has
    // grown to hold them.
    QVERIFY(textRoom(*m_grid, price) >= m_grid->fontMetrics().horizontalAdvance(widest));
    QVERIFY(textRoom(*m_grid, price) >= m_grid->fontMetrics().horizontalAdvance(m_grid->footerText("PRICE")));
    m_db->connection().execute("DELETE FROM WORKS WHERE ID_WORKS = 98");
}

// A width dragged by the user stays when the rows are read again; a number
// column is never dragged narrower than its numbers.
void TestDataGrid::widthsSetByTheUserStay() {
    QHeaderView* header = m_grid->horizontalHeader();
    const int name = m_grid->columnOf("NAME");
    const int price = m_grid->columnOf("PRICE");
    // Sizing a column by hand turns the automatic widths off, and refresh keeps the 77 pixels.
    header->resizeSection(name, 77);
    QVERIFY(!m_grid->autoColumnWidths());
    m_works->refresh();
    QCOMPARE(header->sectionSize(name), 77);
    const int needed = m_grid->numberWidth(price);
    QVERIFY(needed > 20);
    // A 20-pixel width is raised to the width the column's numbers need, so "1 200.00" still fits.
    header->resizeSection(price, 20);
    QCOMPARE(header->sectionSize(price), needed);
    QVERIFY(textRoom(*m_grid, price) >= m_grid->fontMetrics().horizontalAdvance("1 200.00"));
}

// A currency code shown through a lookup as the last column does not spread
// its few letters over the spare width: the name before it takes it.
void TestDataGrid::codeColumnsTakeNoSpareWidth() {
    Dataset currencies(m_db->connection(), "Q_Curr");
    currencies.setSql({"SELECT * FROM CURR"});
    currencies.open();
    Dataset works(m_db->connection(), "Q_Priced");
    // Every row gets the constant code RUR as CURR, which is hidden. CURREN shows SHORT from the
    // currency whose KOD equals it.
    works.setSql({"SELECT ID_WORKS, NAME, PRICE, CAST('RUR' AS VARCHAR(4)) AS CURR FROM WORKS"});
    works.fieldDef("ID_WORKS").visible = false;
    works.fieldDef("CURR").visible = false;
    works.addLookupField("CURREN", &currencies, "CURR", "KOD", "SHORT").displayLabel = "Вал.";
    works.open();
    DataGrid grid;
    grid.resize(700, 300);
    grid.setDataset(&works);
    grid.show();
    // Waits until the window is shown on screen before the sections are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* header = grid.horizontalHeader();
    const int name = grid.columnOf("NAME");
    const int code = grid.columnOf("CURREN");
    QCOMPARE(grid.datasetModel()->index(0, code).data().toString(), QString("р."));
    // NAME must be more than three times the code column's width; both widths are printed on
    // failure.
    QVERIFY2(header->sectionSize(name) > 3 * header->sectionSize(code),
             qPrintable(
                 QString("name %1, code %2").arg(header->sectionSize(name)).arg(header->sectionSize(code))));
    QVERIFY(textRoom(grid, code) >= grid.fontMetrics().horizontalAdvance("р."));
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
