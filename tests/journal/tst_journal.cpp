// The estimate journal of the main window: sections, status filters and date
// ranges, the filter row, add / change / delete, colours, keys and the saved
// column layout.
#include "core/app/journalops.h"
#include "core/reports/fprint.h"
#include "journalfixture.h"
#include "ui/widgets/dateedit.h"
#include "ui/widgets/dbnavigator.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

using namespace kalvero;

using Ids = QList<int>;

// init and cleanup run around every test function and every data row, so each case starts from the
// freshly seeded database and a new window.
class TestJournal : public QObject, public JournalFixture {
    Q_OBJECT

private slots:
    void init() { setUpData(); }
    void cleanup() { tearDown(); }

    void texts();
    void columns();
    void sectionFiltering_data();
    void sectionFiltering();
    void statusKeptAcrossSection();
    void statusAndRangeReplaceEachOther();
    void range_data();
    void range();
    void filterRowSurvivesStatusFilter();
    void addDefaults();
    void addCancelledByWindow();
    void addWhileAnotherDesktopHoldsTheCounter();
    void changeShowsCurrentRow_data();
    void changeShowsCurrentRow();
    void changeOnEmptyJournalStartsNewRow();
    void deleteQuestion_data();
    void deleteQuestion();
    void deleteRemovesLinesAndFreesTools();
    void deleteOnEmptyJournalDoesNothing();
    void statusColours_data();
    void statusColours();
    void searchRowToggle();
    void enterInFilterAndSearchRows_data();
    void enterInFilterAndSearchRows();
    void rowsToldApart();
    void currentRowStaysHighlighted_data();
    void currentRowStaysHighlighted();
    void layoutRestoredInNextRun_data();
    void layoutRestoredInNextRun();
    void languageTemplate();
    void printEntriesReachReports();

private:
    // "Выбрать" in the date range pop-up with the two dates typed.
    void chooseRange(const QDate& from, const QDate& to) {
        // The handler is set up before BDiapClick shows the SFDates pop-up. It types both dates
        // and presses B_Post, which applies the range.
        whenModal("SFDates", [=](QWidget* form) {
            child<DateEdit>(form, "E_D1")->setDate(from);
            child<DateEdit>(form, "E_D2")->setDate(to);
            child<QPushButton>(form, "B_Post")->click();
        });
        journal()->BDiapClick();
    }
    // Triggers the window's action of that name, as a user choosing the menu entry would.
    void menu(const char* name) { child<QAction>(m_run->window.get(), name)->trigger(); }
    // Returns the grid column showing that field, so tests do not depend on column positions.
    int column(const char* field) const { return grid()->columnOf(QLatin1String(field)); }
};

void TestJournal::texts() {
    QMainWindow* window = m_run->window.get();
    QCOMPARE(grid()->toolTip(), QStringLiteral("Список смет"));
    auto* add = child<QToolButton>(window, "B_Ins_Sm");
    QCOMPARE(add->text(), QStringLiteral("Добавить смету"));
    QStringList popSmeta;
    for (QAction* action : child<QMenu>(window, "Pop_Smeta")->actions())
        popSmeta << action->text();
    QCOMPARE(popSmeta, QStringList({"Добавить смету", "Изменить смету", "Удалить смету"}));
    QStringList popMen;
    for (QAction* action : journal()->PopMen()->actions())
        popMen << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(popMen, QStringList({"Добавить смету", "Изменить смету", "Удалить смету", "-", "Поиск",
                                  "Диапазон", "Отчты"}));
    const QStringList reports = {
        "Печать сметы", "Печать сметы с разделами", "Коэффициенты на смету", "Расходы/Оплаты",
        "Акт",          "Параметры объекта",        "По инструментам"};
    // The print pop-up and the last entry of the grid's context menu must list the same seven
    // reports in the same order.
    for (QMenu* menu : {journal()->Pop_Print(), journal()->PopMen()->actions().last()->menu()}) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        QCOMPARE(texts, reports);
    }
    auto* nav = child<DBNavigator>(window, "Nav_Smeta");
    // Only these five navigator buttons are visible, and each tooltip below belongs to the button
    // at the same position.
    QCOMPARE(nav->visibleButtons(),
             QList<DBNavigator::NavigateBtn>({DBNavigator::nbFirst, DBNavigator::nbPrior, DBNavigator::nbNext,
                                              DBNavigator::nbLast, DBNavigator::nbRefresh}));
    const QStringList hints = {"В начало", "Предыдущая", "Следующая", "В конец", "Обновить"};
    for (int i = 0; i < hints.size(); ++i)
        QCOMPARE(nav->button(nav->visibleButtons()[i])->toolTip(), hints[i]);
    QCOMPARE(child<QToolButton>(window, "BFind")->toolTip(), QStringLiteral("Поиск смет"));
    QCOMPARE(child<QToolButton>(window, "BDiap")->toolTip(), QStringLiteral("Диапазон дат"));
    QCOMPARE(child<QToolButton>(window, "B_Print")->toolTip(), QStringLiteral("Печать смет"));
    QCOMPARE(child<QToolButton>(window, "B_Close")->toolTip(), QStringLiteral("Закрыть программу"));
    TSpeedForm* dates = journal()->SFDates();
    QCOMPARE(dates->caption(), QStringLiteral("Диапазон дат"));
    auto* post = child<QPushButton>(dates, "B_Post");
    QCOMPARE(post->text(), QStringLiteral("Выбрать"));
    QCOMPARE(post->toolTip(), QStringLiteral("Записать изменения"));
    // The range opens with the last month.
    QCOMPARE(child<DateEdit>(dates, "E_D2")->date(), QDate::currentDate());
    QCOMPARE(child<DateEdit>(dates, "E_D1")->date(), QDate::currentDate().addMonths(-1));
    // Without the report module the print entries are there but do nothing.
    QVERIFY(!child<QAction>(window, "N_Print1")->isEnabled());
    QVERIFY(!child<QAction>(window, "N_Jorn")->isEnabled());
}

void TestJournal::columns() {
    QStringList titles;
    for (int c = 0; c < grid()->datasetModel()->columnCount(); ++c)
        titles << grid()->columnTitle(c);
    QCOMPARE(titles, QStringList({"Статус", "Номер", "Дата", "Заказчик", "Объект", "Адрес", "Задание",
                                  "Подрядчик", "Сумма", "Вал."}));
    // Estimate 2 is in work with status 10, dated 2024-03-05, in USD, with SUMMA 1234567.891. It
    // therefore shows "Рабочая", "05.03.2024", the sum rounded to two decimals, and "$".
    gotoEstimate(2);
    auto shown = [&](const char* field) {
        return grid()->datasetModel()->index(smeta()->recNo(), column(field)).data().toString();
    };
    QCOMPARE(shown("STAT"), QStringLiteral("Рабочая"));
    QCOMPARE(shown("DATES"), QStringLiteral("05.03.2024"));
    QCOMPARE(shown("SUMMA"), QStringLiteral("1 234 567.89")); // grouped thousands, two decimals
    QCOMPARE(shown("CURREN"), QStringLiteral("$"));
}

void TestJournal::sectionFiltering_data() {
    QTest::addColumn<qint64>("section");
    QTest::addColumn<Ids>("ids");
    // The root lists every estimate, including 1 and 6 from section 0. Section 2 lists 2, 3 and 5
    // but not 4, which belongs to its subsection 3. Section 4 is empty.
    QTest::newRow("root lists all, section 0 too") << qint64(1) << Ids{1, 2, 3, 4, 5, 6};
    QTest::newRow("a section: its own, not its subsection's") << qint64(2) << Ids{2, 3, 5};
    QTest::newRow("a subsection") << qint64(3) << Ids{4};
    QTest::newRow("an empty section") << qint64(4) << Ids{};
}

void TestJournal::sectionFiltering() {
    QFETCH(qint64, section);
    QFETCH(Ids, ids);
    // Starting on another section makes the second click a real change of the current node.
    clickSection(section == 1 ? 2 : 1); // start elsewhere
    clickSection(section);
    // GR is the dataset parameter that holds the selected section's id.
    QCOMPARE(smeta()->param("GR").toLongLong(), section);
    QCOMPARE(shownIds(), ids);
    QCOMPARE(grid()->datasetModel()->rowCount(), ids.size());
}

// N_SWork sets STATUS=10, which shows 2 and 4 at the root. The condition stays when the section
// changes: section 2 shows only 2 and section 3 only 4. N_SClose in section 3 shows nothing,
// because 5 sits in section 2, and back at the root it shows 5.
void TestJournal::statusKeptAcrossSection() {
    menu("N_SWork");
    QCOMPARE(smeta()->additionalWhere(), QStringLiteral("STATUS=10"));
    QCOMPARE(shownIds(), Ids({2, 4}));
    clickSection(2);
    QCOMPARE(shownIds(), Ids({2}));
    clickSection(3);
    QCOMPARE(shownIds(), Ids({4}));
    menu("N_SClose");
    QCOMPARE(shownIds(), Ids{});
    clickSection(1);
    QCOMPARE(shownIds(), Ids({5}));
}

// The status filter and the date range share one additional WHERE clause, so each replaces the
// other. STATUS=0 gives 1 and 3. The 5–10 March range gives 2, 3 and 4, with both limits
// inclusive.
void TestJournal::statusAndRangeReplaceEachOther() {
    menu("N_SNew");
    QCOMPARE(shownIds(), Ids({1, 3}));
    chooseRange(QDate(2024, 3, 5), QDate(2024, 3, 10));
    QCOMPARE(smeta()->additionalWhere(),
             QStringLiteral("DATES<=CAST('2024-03-10' AS DATE) AND DATES>=CAST('2024-03-05' AS DATE)"));
    QCOMPARE(shownIds(), Ids({2, 3, 4})); // the status filter is gone
    menu("N_SNew");
    QCOMPARE(smeta()->additionalWhere(), QStringLiteral("STATUS=0"));
    QCOMPARE(shownIds(), Ids({1, 3})); // and the range too
    menu("N_SAll");
    QCOMPARE(smeta()->additionalWhere(), QString());
    QCOMPARE(shownIds(), Ids({1, 2, 3, 4, 5, 6}));
}

void TestJournal::range_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<Ids>("ids");
    QTest::addColumn<QString>("message");
    // A single day (10 March) gives 3 and 4, and 1–5 March gives 1 and 2. When "from" is after
    // "to", an error is shown and the in-work filter from N_SWork stays, leaving 2 and 4.
    QTest::newRow("one day") << QDate(2024, 3, 10) << QDate(2024, 3, 10) << Ids{3, 4} << QString();
    QTest::newRow("both limits included") << QDate(2024, 3, 1) << QDate(2024, 3, 5) << Ids{1, 2} << QString();
    QTest::newRow("from after to") << QDate(2024, 3, 11) << QDate(2024, 3, 10) << Ids{2, 4}
                                   << QStringLiteral("Неверный диапазон");
}

void TestJournal::range() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(Ids, ids);
    QFETCH(QString, message);
    menu("N_SWork"); // a wrong range keeps this
    chooseRange(from, to);
    QCOMPARE(m_prompts->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(m_prompts->shown.first().kind, MsgKind::Error);
    QCOMPARE(shownIds(), ids);
    // The pop-up is closed in every row, including after the error.
    QVERIFY(!journal()->SFDates()->isShowingModal());
}

// ">=3" on NUMBERS gives 3, 4 and 6, since 5 has no number. Adding STATUS=0 leaves 3. The 1–12
// March range replaces the status filter and gives 3 and 4, because 6 is dated the 20th. N_SAll
// clears both the filter row's text and the dataset filter.
void TestJournal::filterRowSurvivesStatusFilter() {
    grid()->setFilterText(column("NUMBERS"), ">=3");
    QCOMPARE(shownIds(), Ids({3, 4, 6}));
    menu("N_SNew");
    QCOMPARE(shownIds(), Ids({3}));
    chooseRange(QDate(2024, 3, 1), QDate(2024, 3, 12));
    QCOMPARE(shownIds(), Ids({3, 4}));
    menu("N_SAll");
    QCOMPARE(shownIds(), Ids({1, 2, 3, 4, 5, 6}));
    QVERIFY(!smeta()->isFiltered());
    QCOMPARE(grid()->filterText(column("NUMBERS")), QString());
    QCOMPARE(grid()->filterEdit(column("NUMBERS"))->text(), QString());
    menu("N_SNew"); // the condition cleared by "Все" does not come back
    QCOMPARE(shownIds(), Ids({1, 3}));
}

void TestJournal::addDefaults() {
    clickSection(2); // the new estimate still goes to section 0
    m_data->today = [] { return QDate(2024, 5, 17); };
    QVariantMap seen;
    journal()->ShowEstimate = [&] {
        seen.insert("state", int(smeta()->state()));
        for (const char* field : {"ID_GROUPS", "DATES", "STATUS", "CURR", "S_KOEF", "NUMBERS", "RATE"})
            seen.insert(field, smeta()->value(field));
        smeta()->post(); // the estimate window saves a new estimate as it opens
        return 2;
    };
    QTest::keyClick(grid(), Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(seen.value("state").toInt(), int(DatasetState::Insert));
    QCOMPARE(seen.value("CURR").toString(), QStringLiteral("RUR")); // not the main currency EUR
    QCOMPARE(seen.value("NUMBERS").toInt(), 7);
    const auto saved = rows("SELECT * FROM SMETA WHERE ID_SMETA >= 100");
    QCOMPARE(saved.size(), 1);
    const QVariantMap row = saved.first();
    QCOMPARE(row.value("ID_GROUPS").toInt(), 0);
    QCOMPARE(row.value("STATUS").toInt(), 0);
    QCOMPARE(row.value("DATES").toDate(), QDate(2024, 5, 17));
    QCOMPARE(row.value("CURR").toString(), QStringLiteral("RUR"));
    QCOMPARE(row.value("S_KOEF").toDouble(), 1.0);
    QCOMPARE(row.value("NUMBERS").toInt(), 7);
    QCOMPARE(smeta()->state(), DatasetState::Browse);
    // Filed in section 0: listed under the root only.
    QVERIFY(!shownIds().contains(row.value("ID_SMETA").toInt()));
    clickSection(1);
    QVERIFY(shownIds().contains(row.value("ID_SMETA").toInt()));

    // Without the estimate window the row is saved as it would have saved it.
    journal()->ShowEstimate = nullptr;
    menu("N_Add");
    // With no estimate window, the journal saves the row itself. The counter now stands at 7, so
    // this estimate gets number 8.
    QCOMPARE(count("SELECT * FROM SMETA WHERE ID_SMETA >= 100 AND NUMBERS = 8 AND CURR = 'RUR'"), 1);
}

void TestJournal::addCancelledByWindow() {
    // A window that saved nothing and was cancelled leaves nothing behind.
    journal()->ShowEstimate = [] { return 2; };
    journal()->aMainAddExecute();
    QCOMPARE(smeta()->state(), DatasetState::Browse);
    QCOMPARE(count("SELECT * FROM SMETA"), 6);
    QCOMPARE(shownIds(), Ids({1, 2, 3, 4, 5, 6}));
}

// Another program holds the settings row (the counter): adding gives up
// after the lock timeout with the program's plain message, stores nothing,
// and the journal stays as it was; once the lock is gone adding works.
void TestJournal::addWhileAnotherDesktopHoldsTheCounter() {
    gotoEstimate(3);
    // A second connection updates CFG inside a transaction that stays open. Its lock on the
    // counter row lasts until held is reset, and that reset ends the transaction without keeping
    // the change.
    FbConnection other;
    other.open(m_db->params());
    auto held = std::make_unique<TransactionScope>(other);
    other.execute("UPDATE CFG SET NAME = 'Другой компьютер'");

    journal()->ShowEstimate = nullptr; // the row is saved as the estimate window saves it
    menu("N_Add");
    // The add stops with kRowBusyText. The cursor stays on estimate 3 and nothing is inserted.
    QCOMPARE(m_prompts->texts(), QStringList{kRowBusyText});
    QCOMPARE(smeta()->state(), DatasetState::Browse);
    QCOMPARE(smeta()->value("ID_SMETA").toInt(), 3);
    QCOMPARE(shownIds(), Ids({1, 2, 3, 4, 5, 6}));
    held.reset(); // the other program gives up its change
    QCOMPARE(count("SELECT * FROM SMETA"), 6);
    // The failed add used up no number: CFG still holds 6, so the next add gets 7.
    QCOMPARE(rows("SELECT NUMBERS FROM CFG").first().value("NUMBERS").toInt(), 6);

    menu("N_Add");
    QCOMPARE(count("SELECT * FROM SMETA WHERE NUMBERS = 7"), 1);
    QCOMPARE(rows("SELECT NUMBERS FROM CFG").first().value("NUMBERS").toInt(), 7);
}

void TestJournal::changeShowsCurrentRow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Ctrl+Enter on the keypad") << "keypad";
    QTest::newRow("double click") << "double";
    QTest::newRow("menu") << "menu";
}

void TestJournal::changeShowsCurrentRow() {
    QFETCH(QString, how);
    gotoEstimate(3);
    QList<QPair<int, int>> seen; // (state, estimate)
    journal()->ShowEstimate = [&] {
        seen << qMakePair(int(smeta()->state()), smeta()->value("ID_SMETA").toInt());
        smeta()->setValue("ADDRESS", "ул. Новая");
        smeta()->post();
        return 1;
    };
    if (how == "enter") {
        QTest::keyClick(grid(), Qt::Key_Return);
    } else if (how == "keypad") {
        QTest::keyClick(grid(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    } else if (how == "double") {
        // Takes the centre of column 1 in the current row, so the double click lands on that row.
        const QRect cell = grid()->visualRect(grid()->datasetModel()->index(smeta()->recNo(), 1));
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        menu("N_Edit");
    }
    QCOMPARE(seen, (QList<QPair<int, int>>{{int(DatasetState::Edit), 3}}));
    QCOMPARE(rows("SELECT ADDRESS FROM SMETA WHERE ID_SMETA = 3").first().value("ADDRESS").toString(),
             QStringLiteral("ул. Новая"));
    QCOMPARE(count("SELECT * FROM SMETA"), 6);
}

// Nothing to change: a new estimate is started as "Добавить смету" starts it,
// with the section and defaults it needs to be saved.
void TestJournal::changeOnEmptyJournalStartsNewRow() {
    // Section 4 has no estimates, so there is no current row to change.
    clickSection(4);
    QVERIFY(smeta()->isEmpty());
    int state = -1;
    QVariantMap values;
    journal()->ShowEstimate = [&] {
        state = int(smeta()->state());
        for (const char* field : {"NUMBERS", "ID_GROUPS", "STATUS", "CURR"})
            values[field] = smeta()->value(field);
        return 2;
    };
    journal()->aMainEditExecute();
    QCOMPARE(state, int(DatasetState::Insert));
    QCOMPARE(values["NUMBERS"].toInt(), 7);
    QCOMPARE(values["ID_GROUPS"], QVariant(0));
    QCOMPARE(values["STATUS"].toInt(), 0);
    // Checked separately because toInt() on a null value would also give 0.
    QVERIFY(!values["STATUS"].isNull());
    QCOMPARE(values["CURR"].toString(), QString("RUR"));
}

void TestJournal::deleteQuestion_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::newRow("Delete, yes") << 3 << int(Qt::NoModifier) << true << "Удалить смету № 3 ?";
    QTest::newRow("Delete, no") << 3 << int(Qt::NoModifier) << false << "Удалить смету № 3 ?";
    QTest::newRow("Ctrl+Delete asks once") << 2 << int(Qt::ControlModifier) << true << "Удалить смету № 2 ?";
    QTest::newRow("Shift+Delete") << 6 << int(Qt::ShiftModifier) << true << "Удалить смету № 6 ?";
    // Estimate 5 has no number, so the text has nothing between "№" and the two spaces before "?".
    QTest::newRow("no number") << 5 << int(Qt::NoModifier) << true << "Удалить смету №  ?";
}

void TestJournal::deleteQuestion() {
    QFETCH(int, id);
    QFETCH(int, modifiers);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    gotoEstimate(id);
    // Two answers are queued, so a second question would also be answered and appear in texts().
    // The comparison against a single question then catches it.
    m_prompts->confirmAnswers << answer << answer;
    QTest::keyClick(grid(), Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_prompts->texts(), QStringList{question});
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Confirm);
    QCOMPARE(count(QStringLiteral("SELECT * FROM SMETA WHERE ID_SMETA = %1").arg(id)), answer ? 0 : 1);
    QCOMPARE(count("SELECT * FROM SMETA"), answer ? 5 : 6);
    QCOMPARE(shownIds().contains(id), !answer);
}

// Estimate 3 gets rows in every child table, and estimate 2 gets a work and a tool. openAll
// reopens the datasets so that they see the new rows before the delete.
void TestJournal::deleteRemovesLinesAndFreesTools() {
    const QStringList lines = {
        "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, PRICE, NUM) VALUES (1, 3, 'Штукатурка', 100, 2)",
        "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, PRICE, NUM) VALUES (2, 2, 'Покраска', 50, 1)",
        "INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, PRICE, NUM) VALUES (1, 3, 'Цемент', 300, 4)",
        "INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (1, 3, 'Зимний', 1.15)",
        "INSERT INTO S_PAYMENT (ID, ID_SMETA, DATE_R, SUMMA_R) VALUES (1, 3, '2024-03-11', 500)",
        "INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME, PARAM) VALUES (1, 3, 'Площадь', '40')",
        "INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, NUM) VALUES (1, 3, 7, 'Перфоратор', 1)",
        "INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, NUM) VALUES (2, 2, 7, 'Дрель', 1)",
    };
    for (const QString& sql : lines)
        exec(sql);
    m_data->openAll();
    gotoEstimate(3);
    m_prompts->confirmAnswers << true;
    menu("N_Del");
    QCOMPARE(m_prompts->texts(), QStringList{"Удалить смету № 3 ?"});
    for (const char* table : {"S_WORKS", "S_MATERIALS", "S_KOEF", "S_PAYMENT", "OBJ_PARAM"})
        QCOMPARE(count(QStringLiteral("SELECT * FROM %1 WHERE ID_SMETA = 3").arg(QLatin1String(table))), 0);
    QCOMPARE(count("SELECT * FROM S_WORKS WHERE ID_SMETA = 2"), 1); // another estimate's lines stay
    const auto tools = rows("SELECT ID, ID_SMETA, ID_STORE FROM S_TOOLS ORDER BY ID");
    QCOMPARE(tools.size(), 2);
    // The tool is not deleted; its link to the estimate is cleared, while ID_STORE 7 is kept.
    QVERIFY(tools[0].value("ID_SMETA").isNull()); // free again, in its store
    QCOMPARE(tools[0].value("ID_STORE").toInt(), 7);
    QCOMPARE(tools[1].value("ID_SMETA").toInt(), 2);
}

void TestJournal::deleteOnEmptyJournalDoesNothing() {
    clickSection(4);
    // An answer is queued, yet no question may be asked, and no row goes.
    m_prompts->confirmAnswers << true;
    QTest::keyClick(grid(), Qt::Key_Delete);
    QVERIFY(m_prompts->shown.isEmpty());
    QCOMPARE(count("SELECT * FROM SMETA"), 6);
}

void TestJournal::statusColours_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QColor>("background");
    // The status of each row, from the seed rows: 1 has status 0, 2 has 10, 5 has 20 and 6 has 5.
    // An invalid QColor means the default background.
    QTest::newRow("new") << 1 << QColor(240, 230, 140);
    QTest::newRow("in work") << 2 << QColor(144, 238, 144);
    QTest::newRow("finished") << 5 << QColor(211, 211, 211);
    QTest::newRow("status 5: normal background") << 6 << QColor();
}

void TestJournal::statusColours() {
    QFETCH(int, id);
    QFETCH(QColor, background);
    gotoEstimate(id == 1 ? 2 : 1); // first drawn while another row is current
    // At the root all six are shown in id order, so the record number is the id's position in that
    // list.
    const int recNo = shownIds().indexOf(id);
    auto colors = [&](const char* field) {
        return grid()->cellColors(grid()->datasetModel()->index(recNo, column(field)));
    };
    QCOMPARE(colors("STAT").background, background);
    QVERIFY(!colors("STAT").foreground.isValid());
    QVERIFY(!colors("NUMBERS").background.isValid()); // only the status column
    gotoEstimate(id);
    QCOMPARE(colors("STAT").background, background);
    QCOMPARE(colors("STAT").foreground, QColor(0, 0, 255)); // blue on the current row
    QVERIFY(!colors("CUSTOM_NAME").foreground.isValid());
}

// BFind, N_Find and the pop-up's N_PFind all toggle one visibility state, and BFind's checked
// state follows it whichever one is used.
void TestJournal::searchRowToggle() {
    auto* find = child<QToolButton>(m_run->window.get(), "BFind");
    QVERIFY(!grid()->searchRowVisible());
    find->click();
    QVERIFY(grid()->searchRowVisible());
    QVERIFY(find->isChecked());
    menu("N_Find"); // the menu toggles the same state
    QVERIFY(!grid()->searchRowVisible());
    QVERIFY(!find->isChecked());
    child<QAction>(journal()->PopMen(), "N_PFind")->trigger();
    QVERIFY(grid()->searchRowVisible());
    QVERIFY(find->isChecked());
}

// Enter in an edit of the filter or search row applies the row and nothing
// else: no estimate opens and none is started, even when nothing matches.
// Enter on the grid itself still opens the current one.
void TestJournal::enterInFilterAndSearchRows_data() {
    QTest::addColumn<QString>("target"); // an edit's name, or "grid"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Ids>("ids");     // shown afterwards
    QTest::addColumn<int>("current"); // the estimate current afterwards
    QTest::addColumn<int>("opened");
    // ">=4" keeps 4 and 6 and makes 4 current. "999" matches nothing, so current is 0. A search
    // moves the cursor without hiding rows: "4" lands on estimate 4, while "99" finds nothing and
    // leaves estimate 1 current. Only Return on the grid opens an estimate, once.
    QTest::newRow("filter row") << "Filter_NUMBERS"
                                << ">=4" << Ids{4, 6} << 4 << 0;
    QTest::newRow("filter row, nothing matches") << "Filter_NUMBERS"
                                                 << "999" << Ids{} << 0 << 0;
    QTest::newRow("filter row, equal") << "Filter_NUMBERS"
                                       << "=2" << Ids{2} << 2 << 0;
    QTest::newRow("search row") << "Search_NUMBERS"
                                << "4" << Ids{1, 2, 3, 4, 5, 6} << 4 << 0;
    QTest::newRow("search row, nothing found") << "Search_NUMBERS"
                                               << "99" << Ids{1, 2, 3, 4, 5, 6} << 1 << 0;
    QTest::newRow("the grid itself") << "grid"
                                     << "" << Ids{1, 2, 3, 4, 5, 6} << 1 << 1;
}

void TestJournal::enterInFilterAndSearchRows() {
    QFETCH(QString, target);
    QFETCH(QString, typed);
    QFETCH(Ids, ids);
    QFETCH(int, current);
    QFETCH(int, opened);
    gotoEstimate(1);
    int shown = 0;
    // Counts each opening and cancels it at once, so no opened estimate leaves an edit or a new
    // row behind.
    journal()->ShowEstimate = [&] {
        ++shown;
        smeta()->cancel();
        return 2;
    };
    grid()->setSearchRowVisible(true);
    m_prompts->clear();
    if (target == "grid") {
        QTest::keyClick(grid(), Qt::Key_Return);
    } else {
        auto* edit = child<QLineEdit>(grid(), qPrintable(target));
        QVERIFY(edit && edit->isVisible());
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        // Both Return and keypad Enter are pressed. Each must apply the row without opening
        // anything.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(edit, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(shown, opened);
    QCOMPARE(shownIds(), ids);
    // An empty dataset has no current estimate and is reported as 0.
    QCOMPARE(smeta()->isEmpty() ? 0 : smeta()->value("ID_SMETA").toInt(), current);
    QVERIFY(!smeta()->isEditing());
    QCOMPARE(m_prompts->texts(), QStringList());
    QCOMPARE(count("SELECT * FROM SMETA"), 6);
}

// The filter row and the search row look different and say what they do.
void TestJournal::rowsToldApart() {
    grid()->setSearchRowVisible(true);
    QLineEdit* filter = grid()->filterEdit(column("ADDRESS"));
    QLineEdit* search = grid()->searchEdit(column("ADDRESS"));
    QCOMPARE(filter->placeholderText(), QStringLiteral("Фильтр"));
    QCOMPARE(search->placeholderText(), QStringLiteral("Поиск"));
    QCOMPARE(
        filter->toolTip(),
        QStringLiteral("Фильтр: показать только строки с таким значением в этом столбце (текст — по началу, "
                       "=, <>, <, >, <=, >= перед значением — сравнение). Enter применяет сразу"));
    QCOMPARE(search->toolTip(),
             QStringLiteral("Поиск: перейти к первой строке, в которой значение этого столбца "
                            "начинается с набранного текста. Enter ищет снова"));
    // The two rows differ in their base colour as well as their texts.
    QVERIFY(filter->palette().color(QPalette::Base) != search->palette().color(QPalette::Base));
    // Every column's edits carry them.
    for (int c = 0; c < grid()->datasetModel()->columnCount(); ++c) {
        QCOMPARE(grid()->filterEdit(c)->placeholderText(), QStringLiteral("Фильтр"));
        QCOMPARE(grid()->searchEdit(c)->placeholderText(), QStringLiteral("Поиск"));
    }
}

// A click beside the rows or with Ctrl on the current row leaves it
// highlighted: Enter and Delete act on the row that is seen.
void TestJournal::currentRowStaysHighlighted_data() {
    QTest::addColumn<QString>("click");
    QTest::newRow("empty space below the rows") << "empty";
    QTest::newRow("Ctrl+click on the current row") << "ctrl";
}

void TestJournal::currentRowStaysHighlighted() {
    QFETCH(QString, click);
    gotoEstimate(3);
    const int recNo = smeta()->recNo();
    QVERIFY(grid()->selectionModel()->isRowSelected(recNo));
    QWidget* viewport = grid()->viewport();
    if (click == "empty") {
        // The click goes 15 px below the last row, after checking that at least 20 px remain
        // inside the viewport, so it lands in the empty area.
        const QRect last = grid()->visualRect(grid()->datasetModel()->index(smeta()->recordCount() - 1, 0));
        QVERIFY(last.bottom() + 20 < viewport->height());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 15));
    } else {
        const QRect cell = grid()->visualRect(grid()->datasetModel()->index(recNo, 1));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
    // qWait(0) handles pending events. QTRY_VERIFY then retries, so a selection restored by a
    // later event still passes.
    QTest::qWait(0);
    QCOMPARE(smeta()->value("ID_SMETA").toInt(), 3);
    QTRY_VERIFY(grid()->selectionModel()->isRowSelected(recNo));
    int opened = 0;
    journal()->ShowEstimate = [&] {
        opened = smeta()->value("ID_SMETA").toInt();
        smeta()->cancel();
        return 2;
    };
    QTest::keyClick(grid(), Qt::Key_Return);
    QCOMPARE(opened, 3);
}

void TestJournal::layoutRestoredInNextRun_data() {
    QTest::addColumn<bool>("notIni");
    QTest::newRow("restored") << false;
    QTest::newRow("NOTINI ignores it") << true;
}

void TestJournal::layoutRestoredInNextRun() {
    QFETCH(bool, notIni);
    QHeaderView* header = grid()->horizontalHeader();
    const int sumColumn = column("SUMMA");
    const int designedWidth = header->sectionSize(sumColumn);
    // With nothing saved yet, activation must keep the designed column order.
    journal()->FormActivate(); // nothing saved yet: the designed layout stays
    QCOMPARE(header->visualIndex(sumColumn), sumColumn);
    header->moveSection(header->visualIndex(sumColumn), 0);
    // Moves SUMMA to the front and widens it by 57 px, and widens the tree pane by 60 px. The tree
    // width is read back because the splitter may not honour the exact sizes asked for.
    header->resizeSection(sumColumn, designedWidth + 57);
    auto* split = child<QSplitter>(m_run->window.get(), "Split1");
    const int designedTree = split->sizes().first();
    split->setSizes({designedTree + 60, 640});
    const int treeWidth = split->sizes().first();
    // FormClose saves the layout. The run is then destroyed, so that the next one starts from the
    // designed layout over the same INI settings.
    journal()->FormClose();
    m_run.reset();

    m_run = std::make_unique<JournalRun>(*m_data, *m_ini, notIni);
    m_run->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_run->window.get()));
    journal()->FormActivate();
    header = grid()->horizontalHeader();
    split = child<QSplitter>(m_run->window.get(), "Split1");
    if (notIni) {
        QCOMPARE(header->visualIndex(sumColumn), sumColumn);
        QCOMPARE(header->sectionSize(sumColumn), designedWidth);
        QCOMPARE(split->sizes().first(), designedTree);
    } else {
        QCOMPARE(header->visualIndex(sumColumn), 0);
        QCOMPARE(header->sectionSize(sumColumn), designedWidth + 57);
        QCOMPARE(split->sizes().first(), treeWidth);
    }
    // Changes of this run give way to the saved layout at the next activation.
    header->moveSection(header->visualIndex(column("NEED")), 0);
    journal()->FormActivate();
    QCOMPARE(header->visualIndex(sumColumn) == 0, !notIni);
}

void TestJournal::languageTemplate() {
    // The double click lands 3 px from the toolbar's right edge. It writes Custom.lng into the
    // program folder, with lines of the form name.property=text.
    QTest::mouseDClick(journal()->RzToolbar1(), Qt::LeftButton, {},
                       QPoint(journal()->RzToolbar1()->width() - 3, 5));
    QCOMPARE(m_prompts->texts(), QStringList{"Выполненно"});
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Plain);
    QFile file(m_dir->filePath("Custom.lng"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains("BDiap.Hint=Диапазон дат"), qPrintable(text.left(400)));
    QVERIFY(text.contains("aMainAdd.Caption=Добавить смету"));
}

void TestJournal::printEntriesReachReports() {
    // showPreview is replaced, so each report records its title instead of being shown. The run is
    // rebuilt with this module passed in, which enables the print entries.
    TFPrint print(*m_data, m_dir->path() + '/'); // no templates there: empty documents
    QStringList previews;
    print.showPreview = [&](PreparedReport&) { previews << print.reportTitle(); };
    m_run = std::make_unique<JournalRun>(*m_data, *m_ini, false, &print);
    QMainWindow* window = m_run->window.get();
    // The four entries reach reports by different routes: a window menu entry, the journal report,
    // the third entry of the print pop-up, and the seventh of the context menu's report submenu.
    // Each must give exactly one preview.
    const QList<QAction*> entries = {child<QAction>(window, "N_Print1"), child<QAction>(window, "N_Jorn"),
                                     journal()->Pop_Print()->actions().at(2),
                                     journal()->PopMen()->actions().last()->menu()->actions().at(6)};
    for (QAction* entry : entries) {
        QVERIFY(entry->isEnabled());
        entry->trigger();
    }
    QCOMPARE(previews.size(), entries.size());
    // print is a local, destroyed when the function returns, while the run holds a pointer to it.
    // Otherwise the run would outlive print until cleanup.
    m_run.reset(); // before the report module goes
}

// A full QApplication is needed here, because the tests show widgets and click them.
QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
