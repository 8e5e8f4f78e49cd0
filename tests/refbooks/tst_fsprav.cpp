// The reference-book window: tabs and their books, the type tree over the
// items, adding and changing in the pop-up, deleting, the tree height kept
// between starts.
#include "core/data/shareddatasets.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/refbooks/fsprav.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/speedform.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace kalvero;

namespace {

// Types a text as key presses (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text) {
    // Each character goes out as its own key click carrying the character as the event text with
    // Qt::Key_unknown, so Cyrillic letters reach the widget's text instead of being dropped.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The full warning expected when Insert is pressed on a book without types;
// insertWithoutTypeRefused compares it whole, carriage return included.
const QString kNoType = QStringLiteral("Не выбран тип.\rТипы справочника задаются в окне \"Типы\".");

} // namespace

// Each slot runs on a fresh database, dataset set, prompt script, ini file and window built by
// init and dropped by cleanup, so rows written in one slot never show in another.
class TestFSprav : public QObject {
    Q_OBJECT

private slots:
    // Builds the database first, then the datasets on its connection, opened before the window is
    // made because the window takes them and the ini by reference; the window is shown at once.
    void init();
    // Tears down in reverse order of creation: the window goes first because it refers to m_data
    // and m_ini, and the temporary directory goes after the QSettings that writes into it.
    void cleanup();

    void texts();
    void eachTabShowsItsBook_data();
    void eachTabShowsItsBook();
    void showTabOpensMaterialsAfterCustomers();
    void typesReReadWhenBookShown();
    void insertUnderTypeListedOnlyThere();
    void editOpensChangePopup_data();
    void editOpensChangePopup();
    void deleteAsksFirst();
    void newCoefficientShowsOne();
    void refusedRecordKeepsPopupOpen();
    void insertWithoutTypeRefused();
    void treeHeightRestoredAtNextStart();
    void searchRowFindsWithoutOpening();

private:
    qint64 addType(const QString& table, const QString& name, qint64 parent = 0);
    QModelIndex node(const QString& caption) const;
    void selectType(const QString& caption);
    QStringList titles() const;
    QString cell(int row, const QString& title) const;
    // Number of rows the SQL returns, narrowed to int so it compares directly with integer
    // literals.
    int count(const QString& sql) { return int(m_db->connection().select(sql).size()); }
    // Runs `trigger`, which should show the pop-up; `whileShown` runs inside it
    // and must close it. False when no pop-up was shown.
    bool withPopup(const std::function<void()>& trigger, const std::function<void()>& whileShown);
    // Pop-up editors are named "E_" plus the field, e.g. "E_NAME" for NAME, and are searched only
    // inside SForm1's panel.
    QLineEdit* editor(const QString& field) const {
        return m_window->SForm1()->panel()->findChild<QLineEdit*>("E_" + field);
    }
    QPushButton* popupButton(const QString& name) const {
        return m_window->SForm1()->panel()->findChild<QPushButton*>(name);
    }
    // These lookups run by object name on every call rather than being cached, so they always
    // return what the window holds at that moment.
    DataGrid* grid() const { return m_window->findChild<DataGrid*>("G2"); }
    TDBTreeView* tree() const { return m_window->findChild<TDBTreeView*>("Tree1"); }
    QTabWidget* tabs() const { return m_window->findChild<QTabWidget*>("PgCon1"); }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_data;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<QTemporaryDir> m_iniDir;
    std::unique_ptr<QSettings> m_ini;
    std::unique_ptr<TFSprav> m_window;
};

void TestFSprav::init() {
    m_db = std::make_unique<TempDatabase>();
    m_data = std::make_unique<SharedDatasets>(m_db->connection());
    m_data->openAll();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_iniDir = std::make_unique<QTemporaryDir>();
    // The ini lives in a temporary directory, so stored sizes and placements start empty in each
    // slot and vanish with it.
    m_ini = std::make_unique<QSettings>(m_iniDir->filePath("kalvero.ini"), QSettings::IniFormat);
    m_window = std::make_unique<TFSprav>(*m_data, *m_ini);
    m_window->show();
}

void TestFSprav::cleanup() {
    m_window.reset();
    m_ini.reset();
    m_iniDir.reset();
    m_prompts.reset();
    m_data.reset();
    m_db.reset();
}

// Writes a type row directly through the connection, bypassing the datasets the window has open,
// so the window sees it only after a re-read; parent 0 makes it top-level, and the new ID_TYPE is
// returned. Example: table "TYPE_MATER" uses generator GEN_TYPE_MATER_ID.
qint64 TestFSprav::addType(const QString& table, const QString& name, qint64 parent) {
    return m_db->connection()
        .execute(
            QStringLiteral("INSERT INTO %1 (ID_TYPE, NAME, ID_PARENT) VALUES (GEN_ID(GEN_%1_ID, 1), :NAME, "
                           ":PARENT) RETURNING ID_TYPE")
                .arg(table),
            {{"NAME", name}, {"PARENT", parent}})
        .value("ID_TYPE")
        .toLongLong();
}

QModelIndex TestFSprav::node(const QString& caption) const {
    const QAbstractItemModel* model = tree()->model();
    // Starting at the first top-level row with MatchRecursive searches the whole tree; a hit limit
    // of 1 stops at the first exact caption, and value(0) gives an invalid index when nothing
    // matched.
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

void TestFSprav::selectType(const QString& caption) {
    const QModelIndex n = node(caption);
    // A caption missing from the tree fails the check with the caption itself as the message.
    QVERIFY2(n.isValid(), qPrintable(caption));
    tree()->setCurrentIndex(n);
}

// Header texts of the grid's columns in display order; cell uses them to turn a title into a
// column number.
QStringList TestFSprav::titles() const {
    QStringList result;
    const QAbstractItemModel* model = grid()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        result << model->headerData(c, Qt::Horizontal).toString();
    return result;
}

QString TestFSprav::cell(int row, const QString& title) const {
    // The column is found by header title; an unknown title gives column -1, hence an invalid
    // index and an empty string.
    return grid()->model()->index(row, int(titles().indexOf(title))).data().toString();
}

bool TestFSprav::withPopup(const std::function<void()>& trigger, const std::function<void()>& whileShown) {
    // Set only from inside the timer slot, so it stays false when no pop-up loop ever ran the
    // slot.
    bool shown = false;
    QTimer timer; // fires inside the pop-up's loop, or not at all
    timer.setSingleShot(true);
    // The slot captures the locals by reference; the timer is destroyed with them on return, so it
    // cannot fire afterwards.
    connect(&timer, &QTimer::timeout, this, [&] {
        TSpeedForm* popup = m_window->SForm1();
        // If the timer fires while the pop-up is not modal, whileShown is skipped and the result
        // is false.
        shown = popup->isShowingModal();
        if (!shown)
            return;
        whileShown();
        if (popup->isShowingModal()) // a failed check must not leave the loop running
            popup->form()->reject();
    });
    // A zero-interval timer fires only once an event loop runs, i.e. inside the pop-up's modal
    // loop that trigger starts.
    timer.start(0);
    trigger();
    // When trigger returned without showing a pop-up, stopping here cancels the pending shot so
    // the slot never runs.
    timer.stop();
    return shown;
}

void TestFSprav::texts() {
    QCOMPARE(m_window->objectName(), QString("FSprav"));
    QCOMPARE(m_window->windowTitle(), QString("Справочники"));
    QStringList tabTexts, pageNames;
    for (int i = 0; i < tabs()->count(); ++i) {
        tabTexts << tabs()->tabText(i);
        pageNames << tabs()->widget(i)->objectName();
    }
    QCOMPARE(tabTexts, (QStringList{"Заказчики", "Подрядчики", "Объекты", "Материалы", "Работы",
                                    "Коэффициенты", "Инструменты", "Склады"}));
    QCOMPARE(pageNames, (QStringList{"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5",
                                     "TabSheet6", "TabSheet7", "TabSheet8"}));
    // The hint list follows the navigator's buttons in order, from the first record through
    // refresh.
    QCOMPARE(m_window->navigator()->objectName(), QString("RzDBNavigator1"));
    QCOMPARE(m_window->navigator()->hints(),
             (QStringList{"В начало", "Предыдущая", "Следующая", "В конец", "Вставить", "Удалить", "Изменить",
                          "Записать", "Отмена", "Обновить"}));
    auto* close = m_window->findChild<QPushButton*>("B_Close");
    QVERIFY(close);
    QCOMPARE(close->text(), QString("Закрыть"));
    QCOMPARE(close->toolTip(), QString("Закрыть"));
    QCOMPARE(popupButton("RzBitBtn3")->text(), QString("Записать"));
    QCOMPARE(popupButton("RzBitBtn3")->toolTip(), QString("Записать изменения"));
    QCOMPARE(popupButton("RzBitBtn4")->text(), QString("Отмена"));
    QCOMPARE(popupButton("RzBitBtn4")->toolTip(), QString("Отмена изменений"));
    // The tree is read-only in this window; per kNoType, types are edited in the "Типы" window.
    QVERIFY(tree()->ReadOnly());

    // Esc closes the window.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
}

// Each row gives the tab index, the expected type dataset behind the tree, the item dataset behind
// the grid and navigator, and the grid's header titles.
void TestFSprav::eachTabShowsItsBook_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("types");
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("customers") << 0 << "Q_Type_Cust"
                               << "Q_Custom" << QStringList{"Заказчик", "Контакты", "Информация"};
    QTest::newRow("contractors") << 1 << "Q_Type_Cont"
                                 << "Q_Contr" << QStringList{"Подрядчик", "Контакты", "Информация"};
    QTest::newRow("objects") << 2 << "Q_Type_Obj"
                             << "Q_Obj" << QStringList{"Объект"};
    QTest::newRow("materials") << 3 << "Q_Type_Mater"
                               << "Q_Mater" << QStringList{"Название", "Ед.", "Стоимость", "Описание"};
    QTest::newRow("works") << 4 << "Q_Type_Work"
                           << "Q_Work" << QStringList{"Название", "Ед.", "Цена"};
    QTest::newRow("coefficients") << 5 << "Q_Type_Koef"
                                  << "Q_Koef" << QStringList{"Название", "Коэф."};
    QTest::newRow("tools") << 6 << "Q_Type_Tool"
                           << "Q_Tools" << QStringList{"Название", "Ед.", "Цена", "Описание", "% амортиз."};
    QTest::newRow("stores") << 7 << "Q_Type_Store"
                            << "Q_Store" << QStringList{"Название", "Контакты", "Информация"};
}

void TestFSprav::eachTabShowsItsBook() {
    QFETCH(int, index);
    QFETCH(QString, types);
    QFETCH(QString, items);
    QFETCH(QStringList, columns);
    // Start from another book so that the tab really changes.
    m_window->setPage(index == 7 ? 0 : 7);
    m_window->setPage(index);
    QCOMPARE(m_window->page(), index);
    QCOMPARE(m_window->DS_Sprav()->name(), items);
    // The tree's source must be the same type dataset the window reports for the current book.
    QCOMPARE(m_window->typeDataset()->name(), types);
    QCOMPARE(tree()->DataSource()->name(), types);
    QCOMPARE(grid()->dataset()->name(), items);
    QCOMPARE(m_window->navigator()->dataset()->name(), items);
    QCOMPARE(titles(), columns);
    // The tree and the grid sit on the current tab.
    QVERIFY(tabs()->currentWidget()->isAncestorOf(grid()));
    // The tester checks the grid's model as soon as it is built and keeps watching it until the
    // end of scope, reporting failures as test failures.
    QAbstractItemModelTester tester(grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestFSprav::showTabOpensMaterialsAfterCustomers() {
    addType("TYPE_CUST", "Частные");
    addType("TYPE_MATER", "Краски");
    const qint64 wood = addType("TYPE_MATER", "Дерево");
    m_db->connection().execute("INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, PRICE, INFO) "
                               "VALUES (GEN_ID(GEN_MATERIALS_ID, 1), :T, 'Брус', 'м3', 12.5, 'сосна')",
                               {{"T", wood}});
    // ShowTab is then called on a hidden window whose page is still the customers book (0).
    m_window->hide();
    QCOMPARE(m_window->page(), 0);

    int page = -1;
    QStringList nodes, columns, firstRow;
    // This shot runs inside ShowTab's loop, records what the shown window holds, and reject ends
    // the loop so ShowTab returns.
    QTimer::singleShot(0, this, [&] {
        page = m_window->page();
        for (int r = 0; r < tree()->model()->rowCount(); ++r)
            nodes << tree()->model()->index(r, 0).data().toString();
        selectType("Дерево");
        columns = titles();
        for (const QString& title : columns)
            firstRow << cell(0, title);
        m_window->reject();
    });
    // Page 3 is the materials book; the seeded row belongs to type "Дерево", which is why that
    // type is selected before reading the grid.
    m_window->ShowTab(3);
    QCOMPARE(page, 3);
    QCOMPARE(nodes, (QStringList{"Краски", "Дерево"}));
    QCOMPARE(columns, (QStringList{"Название", "Ед.", "Стоимость", "Описание"}));
    // The price 12.5 is shown with two decimals as "12.50".
    QCOMPARE(firstRow, (QStringList{"Брус", "м3", "12.50", "сосна"}));
    // An index outside the books shows nothing.
    QCOMPARE(m_window->ShowTab(8), int(QDialog::Rejected));
    // The refused index leaves the materials page selected.
    QCOMPARE(m_window->page(), 3);
}

void TestFSprav::typesReReadWhenBookShown() {
    m_window->setPage(4);
    // The works book has no types yet, so the tree has no rows.
    QCOMPARE(tree()->model()->rowCount(), 0);
    addType("TYPE_WORK", "Кровля"); // written behind the window's back
    // Switching to another book and back re-reads the types written directly to the table.
    m_window->setPage(3);
    m_window->setPage(4);
    QVERIFY(node("Кровля").isValid());

    addType("TYPE_WORK", "Фасад");
    m_window->hide();
    m_window->show(); // showing the window again also re-reads the current book
    QVERIFY(node("Фасад").isValid());
}

void TestFSprav::insertUnderTypeListedOnlyThere() {
    // Two types are added so the later switch to Y can show that the new item is filtered away
    // from it.
    const qint64 x = addType("TYPE_MATER", "X");
    addType("TYPE_MATER", "Y");
    m_window->setPage(3);
    selectType("X");

    QString caption;
    bool emptyRow = false;
    // Insert on the grid opens the pop-up; whileShown fills only NAME and writes with "Записать".
    const bool shown = withPopup([&] { QTest::keyClick(grid(), Qt::Key_Insert); },
                                 [&] {
                                     caption = m_window->SForm1()->caption();
                                     emptyRow = editor("NAME") && editor("NAME")->text().isEmpty();
                                     typeText(editor("NAME"), "Гвоздь");
                                     popupButton("RzBitBtn3")->click();
                                 });
    QVERIFY(shown);
    // The pop-up caption carries a leading space.
    QCOMPARE(caption, QString(" Добавить"));
    QVERIFY(emptyRow);
    // Browse after "Записать" means the new row was posted, not left in insert state.
    QCOMPARE(m_window->DS_Sprav()->state(), DatasetState::Browse);
    const auto rows = m_db->connection().select("SELECT ID_TYPE FROM MATERIALS WHERE NAME = 'Гвоздь'");
    QCOMPARE(rows.size(), 1);
    // The new item takes the ID of the type selected in the tree at the moment of insertion.
    QCOMPARE(rows[0].value("ID_TYPE").toLongLong(), x);

    // The grid lists only items of the selected type: one under X, none under Y.
    QCOMPARE(grid()->model()->rowCount(), 1);
    selectType("Y");
    QCOMPARE(grid()->model()->rowCount(), 0);
    selectType("X");
    QCOMPARE(grid()->model()->rowCount(), 1);
    QCOMPARE(cell(0, "Название"), QString("Гвоздь"));
}

void TestFSprav::editOpensChangePopup_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("Enter") << false;
    QTest::newRow("double click") << true;
}

void TestFSprav::editOpensChangePopup() {
    QFETCH(bool, doubleClick);
    const qint64 t = addType("TYPE_CUST", "Частные");
    m_db->connection().execute("INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME) "
                               "VALUES (GEN_ID(GEN_CUSTOMERS_ID, 1), :T, 'Иванов')",
                               {{"T", t}});
    // Going to another book and back re-reads customers, so the row inserted directly appears.
    m_window->setPage(1);
    m_window->setPage(0);
    QCOMPARE(grid()->model()->rowCount(), 1);

    QString caption, shownName;
    DatasetState state = DatasetState::Inactive;
    auto trigger = [&] {
        if (doubleClick) {
            // The double click lands at the centre of the first cell of row 0.
            const QRect r = grid()->visualRect(grid()->model()->index(0, 0));
            QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            QTest::keyClick(grid(), Qt::Key_Return);
        }
    };
    QVERIFY(withPopup(trigger, [&] {
        caption = m_window->SForm1()->caption();
        state = m_window->DS_Sprav()->state();
        shownName = editor("NAME")->text();
        // Selecting all first makes the typed name replace "Иванов" instead of being added to it.
        editor("NAME")->selectAll();
        typeText(editor("NAME"), "Петров");
        popupButton("RzBitBtn3")->click();
    }));
    QCOMPARE(caption, QString(" Изменить"));
    QCOMPARE(state, DatasetState::Edit);
    QCOMPARE(shownName, QString("Иванов"));
    QCOMPARE(count("SELECT * FROM CUSTOMERS WHERE NAME = 'Петров'"), 1);
    // Still one customer row: the change updated the existing record rather than inserting a new
    // one.
    QCOMPARE(count("SELECT * FROM CUSTOMERS"), 1);
    QCOMPARE(cell(0, "Заказчик"), QString("Петров"));
}

void TestFSprav::deleteAsksFirst() {
    const qint64 t = addType("TYPE_STORE", "Основные");
    m_db->connection().execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) "
                               "VALUES (GEN_ID(GEN_STORES_ID, 1), :T, 'Склад 1')",
                               {{"T", t}});
    m_window->setPage(7);
    QCOMPARE(grid()->model()->rowCount(), 1);

    // Each queued answer serves one confirmation in order; false refuses the first delete.
    m_prompts->confirmAnswers << false;
    QTest::keyClick(grid(), Qt::Key_Delete);
    // The prompt log accumulates, so the second question appears after the first.
    QCOMPARE(m_prompts->texts(), QStringList{"Delete selected record?"});
    QCOMPARE(count("SELECT * FROM STORES"), 1);

    m_prompts->confirmAnswers << true;
    QTest::keyClick(grid(), Qt::Key_Delete);
    QCOMPARE(m_prompts->texts(), (QStringList{"Delete selected record?", "Delete selected record?"}));
    QCOMPARE(count("SELECT * FROM STORES"), 0);
    QCOMPARE(grid()->model()->rowCount(), 0);
}

void TestFSprav::newCoefficientShowsOne() {
    addType("TYPE_KOEF", "Сложность");
    m_window->setPage(5);
    QString gridText, editorText;
    // Insert is started from the navigator's button rather than the Insert key.
    QVERIFY(withPopup([&] { m_window->navigator()->BtnClick(DBNavigator::nbInsert); },
                      [&] {
                          // The new row's record number doubles as its grid row, so the
                          // coefficient is read both as the grid shows it and as the editor shows
                          // it.
                          gridText = cell(m_window->DS_Sprav()->recNo(), "Коэф.");
                          editorText = editor("PRICE")->text();
                          // RzBitBtn4 is the "Отмена" button.
                          popupButton("RzBitBtn4")->click();
                      }));
    // A new coefficient starts at 1, shown with three decimals as "1.000".
    QCOMPARE(gridText, QString("1.000"));
    QCOMPARE(editorText, QString("1.000"));
    // "Отмена" leaves nothing behind.
    QCOMPARE(m_window->DS_Sprav()->state(), DatasetState::Browse);
    QCOMPARE(count("SELECT * FROM KOEF"), 0);
    QCOMPARE(grid()->model()->rowCount(), 0);
}

void TestFSprav::refusedRecordKeepsPopupOpen() {
    // The trigger raises E_REFUSED before inserting a material named 'bad', so posting fails
    // inside the database.
    m_db->connection().execute("CREATE EXCEPTION E_REFUSED 'refused'");
    m_db->connection().execute("CREATE TRIGGER MATERIALS_REFUSE FOR MATERIALS BEFORE INSERT AS "
                               "BEGIN IF (NEW.NAME = 'bad') THEN EXCEPTION E_REFUSED; END");
    addType("TYPE_MATER", "Краски");
    m_window->setPage(3);

    bool openAfterFailure = false;
    QString typed;
    DatasetState stateAfterFailure = DatasetState::Inactive;
    QVERIFY(withPopup([&] { QTest::keyClick(grid(), Qt::Key_Insert); },
                      [&] {
                          typeText(editor("NAME"), "bad");
                          popupButton("RzBitBtn3")->click();
                          // After the failed write the pop-up is still modal and keeps the typed
                          // name.
                          openAfterFailure = m_window->SForm1()->isShowingModal();
                          typed = editor("NAME")->text();
                          stateAfterFailure = m_window->DS_Sprav()->state();
                          m_window->SForm1()->form()->reject(); // closed by its frame
                      }));
    QVERIFY(openAfterFailure);
    QCOMPARE(typed, QString("bad"));
    // The dataset stays in insert state after the refused post.
    QCOMPARE(stateAfterFailure, DatasetState::Insert);
    QCOMPARE(m_prompts->shown.size(), 1);
    // The error message carries the text of the database exception.
    QCOMPARE(m_prompts->shown[0].kind, MsgKind::Error);
    QVERIFY2(m_prompts->shown[0].text.contains("refused"), qPrintable(m_prompts->shown[0].text));
    // Closing without "Записать" takes the new row back.
    QCOMPARE(m_window->DS_Sprav()->state(), DatasetState::Browse);
    QCOMPARE(grid()->model()->rowCount(), 0);
    QCOMPARE(count("SELECT * FROM MATERIALS"), 0);
}

void TestFSprav::insertWithoutTypeRefused() {
    m_window->setPage(2); // objects: no types yet
    // whileShown is empty because no pop-up is expected; withPopup returns false when none
    // appeared.
    const bool shown = withPopup([&] { QTest::keyClick(grid(), Qt::Key_Insert); }, [] {});
    QVERIFY(!shown);
    QCOMPARE(m_prompts->texts(), QStringList{kNoType});
    // The refusal comes as a warning, and the dataset never leaves Browse.
    QCOMPARE(m_prompts->shown[0].kind, MsgKind::Warning);
    QCOMPARE(m_window->DS_Sprav()->state(), DatasetState::Browse);
    QCOMPARE(count("SELECT * FROM OBJECTS"), 0);
}

void TestFSprav::treeHeightRestoredAtNextStart() {
    auto* splitter = m_window->findChild<QSplitter*>("RzSplitter1");
    QCOMPARE(m_window->treeHeight(), TFSprav::kDefaultTreeHeight);
    // On a fresh ini the first splitter pane and the tree are 100 pixels high.
    QCOMPARE(splitter->sizes().value(0), 100);
    QCOMPARE(tree()->height(), 100);

    // The second pane gets whatever height remains, so only the first size matters.
    splitter->setSizes({150, splitter->height() - 150});
    m_window->hide();
    // Destroying the window writes the tree height and the placement into m_ini.
    m_window.reset(); // the end of the program
    // Syncing flushes m_ini to the file so a separate QSettings reads the values just written.
    m_ini->sync();
    const QSettings stored(m_ini->fileName(), QSettings::IniFormat);
    // The tree height is stored under CFG/G1.
    QCOMPARE(stored.value("CFG/G1").toInt(), 150);
    QVERIFY(stored.value("Sprav/Saved").toBool()); // the placement

    // A new window on the same ini restores 150 before it is even shown.
    m_window = std::make_unique<TFSprav>(*m_data, *m_ini);
    QCOMPARE(m_window->treeHeight(), 150);
    m_window->show();
    QCOMPARE(m_window->findChild<QSplitter*>("RzSplitter1")->sizes().value(0), 150);
    QCOMPARE(tree()->height(), 150);
}

// "Поиск" shows the grid's search row: typing goes to the first row that
// begins so, Enter searches again and opens no pop-up; "Поиск" hides it again.
void TestFSprav::searchRowFindsWithoutOpening() {
    const qint64 t = addType("TYPE_CUST", "Частные");
    for (const char* name : {"Алексеев", "Борисов", "Васильев", "Григорьев"})
        m_db->connection().execute("INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME) "
                                   "VALUES (GEN_ID(GEN_CUSTOMERS_ID, 1), :T, :N)",
                                   {{"T", t}, {"N", QString::fromUtf8(name)}});
    // Going to another book and back re-reads customers so the four new rows show.
    m_window->setPage(1);
    m_window->setPage(0);
    QCOMPARE(grid()->model()->rowCount(), 4);
    auto* find = m_window->findChild<QPushButton*>("B_Find");
    QCOMPARE(find->text(), QString("Поиск"));
    QCOMPARE(find->toolTip(), QString("Поиск по списку (Ctrl+F)"));
    // The shortcut is the platform's standard Find sequence.
    QCOMPARE(find->shortcut(), QKeySequence(QKeySequence::Find));
    find->click();
    QVERIFY(grid()->searchRowVisible());
    QVERIFY(find->isChecked());
    // The search edit belongs to the column showing NAME.
    QLineEdit* search = grid()->searchEdit(grid()->columnOf("NAME"));
    QVERIFY(search->isVisibleTo(grid()));
    search->setFocus();
    typeText(search, "Вас");
    // Typing "Вас" moves the current record to the first name beginning with it, here "Васильев".
    QCOMPARE(m_window->DS_Sprav()->value("NAME").toString(), QString("Васильев"));
    const bool opened = withPopup([&] { QTest::keyClick(search, Qt::Key_Return); }, [] {});
    QVERIFY(!opened);
    // Enter keeps the same record and leaves the dataset browsing, with no pop-up.
    QCOMPARE(m_window->DS_Sprav()->value("NAME").toString(), QString("Васильев"));
    QCOMPARE(m_window->DS_Sprav()->state(), DatasetState::Browse);
    find->click();
    QVERIFY(!grid()->searchRowVisible());
    QVERIFY(!find->isChecked());
}

QTEST_MAIN(TestFSprav)
#include "tst_fsprav.moc"
