// Edits bound to dataset fields and the record navigator, over a real database.
#include "core/data/dataset.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/dbnavigator.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace kalvero;

// One temporary database serves the whole run, and every test gets a fresh updatable WORKS
// dataset. Tests that change rows put them back, so the others find two works and one SMETA row.
class TestDBEdits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typingEntersEditState_data();
    void typingEntersEditState();
    void textsStopAtColumnLength_data();
    void textsStopAtColumnLength();
    void commaTypedIntoDecimalEditIsPoint();
    void editsFollowTheDataset();
    void readOnlyDatasetGivesReadOnlyEdit();
    void statusComboStoresCodes_data();
    void statusComboStoresCodes();
    void lookupComboShowsOneFieldStoresAnother();
    void lookupFieldCombo();
    void dateEditWritesDate();
    void imageShowsBlobPicture();
    void enterMovesToNextField();

    void navigatorButtonsFollowDataset();
    void navigatorDeleteAsks_data();
    void navigatorDeleteAsks();
    void navigatorHintsAndVisibleButtons();

private:
    // An updatable SMETA dataset, opened and owned by the caller.
    std::unique_ptr<Dataset> openSmeta();

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // Has an update table, so edits bound to it can write; the read-only test uses one without.
    std::unique_ptr<Dataset> m_works;
};

void TestDBEdits::initTestCase() {
    m_db = std::make_unique<TempDatabase>();
    FbConnection& c = m_db->connection();
    // The generator starts at 100, so inserted works never take IDs 1 or 2. The navigator test
    // deletes IDs above 2 afterwards.
    c.execute("ALTER SEQUENCE GEN_WORKS_ID RESTART WITH 100");
    c.execute("INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (1, 1, 'Кладка', 'м2', 100.5)");
    c.execute(
        "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (2, 1, 'Штукатурка', 'м2', 1234.5)");
    // SMETA row 1 gives status code 10, currency USD and the date the date edit shows.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, STATUS, CURR, DATES) VALUES (1, 1, 10, 'USD', "
              "'2017-02-25')");
}

void TestDBEdits::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_works = std::make_unique<Dataset>(m_db->connection(), "Q_Works");
    m_works->setSql({"SELECT * FROM WORKS ORDER BY ID_WORKS"});
    m_works->setUpdateTable("WORKS", "ID_WORKS", "GEN_WORKS_ID");
    m_works->open();
}

void TestDBEdits::cleanup() {
    m_works.reset();
    m_prompts.reset();
}

std::unique_ptr<Dataset> TestDBEdits::openSmeta() {
    auto smeta = std::make_unique<Dataset>(m_db->connection(), "Q_Smeta");
    smeta->setSql({"SELECT * FROM SMETA"});
    smeta->setUpdateTable("SMETA", "ID_SMETA", "GEN_SMETA_ID");
    smeta->open();
    return smeta;
}

// Each row types one character at the end of the first record's field: "Кладка" + "!", ID_TYPE 1 +
// "7" = 17, "м2" + ".", and PRICE 100.5 + "7" = 100.57.
void TestDBEdits::typingEntersEditState_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("line edit, text") << "edit"
                                     << "NAME"
                                     << "!" << QVariant("Кладка!");
    QTest::newRow("line edit, number") << "edit"
                                       << "ID_TYPE"
                                       << "7" << QVariant(17);
    QTest::newRow("memo") << "memo"
                          << "ED"
                          << "." << QVariant("м2.");
    QTest::newRow("decimal edit") << "decimal"
                                  << "PRICE"
                                  << "7" << QVariant(100.57);
}

void TestDBEdits::typingEntersEditState() {
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QVariant, expected);
    QWidget window;
    QWidget* editor = nullptr;
    if (kind == "edit") {
        // Each edit is a child of window and is destroyed with it.
        auto* e = new DBEdit(&window);
        e->setDataset(m_works.get());
        e->setFieldName(field);
        editor = e;
    } else if (kind == "memo") {
        auto* e = new DBMemo(&window);
        e->setDataset(m_works.get());
        e->setFieldName(field);
        e->moveCursor(QTextCursor::End);
        editor = e;
    } else {
        auto* e = new DBDecimalEdit(&window);
        e->setDataset(m_works.get());
        e->setFieldName(field);
        editor = e;
    }
    window.show();
    // The focus event is sent directly, so it does not depend on the window becoming active.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(editor, &focusIn);
    // The line edit's cursor goes to the end without selecting, so the character is appended; the
    // memo did the same with moveCursor.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->end(false);
    // Focus alone starts no editing; the first key press puts the dataset into Edit.
    QCOMPARE(m_works->state(), DatasetState::Browse);

    QTest::keyClicks(editor, typed);

    QCOMPARE(m_works->state(), DatasetState::Edit);
    QCOMPARE(m_works->value(field), expected);
    QVERIFY(m_prompts->shown.isEmpty());
}

// A column of n characters takes n characters of any script, and what is
// pasted beyond them is not taken: nothing reaches the database to be cut off.
void TestDBEdits::textsStopAtColumnLength_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    // NAME takes 100 characters and ED 10.
    QTest::addColumn<int>("size");
    QTest::newRow("one-line edit, 100 characters") << "edit"
                                                   << "NAME" << 100;
    QTest::newRow("memo, 100 characters") << "memo"
                                          << "NAME" << 100;
    QTest::newRow("memo, 10 characters") << "memo"
                                         << "ED" << 10;
}

void TestDBEdits::textsStopAtColumnLength() {
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(int, size);
    QWidget window;
    // The base that both kinds of edit share for binding to a dataset and field.
    FieldBound* bound = nullptr;
    QWidget* editor = nullptr;
    if (kind == "edit") {
        auto* e = new DBEdit(&window);
        bound = e;
        editor = e;
    } else {
        auto* e = new DBMemo(&window);
        bound = e;
        editor = e;
    }
    bound->setDataset(m_works.get());
    bound->setFieldName(field);
    window.show();
    editor->setFocus();
    // Selecting all makes the paste replace the current value.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
    else
        qobject_cast<QPlainTextEdit*>(editor)->selectAll();
    // The clipboard holds 50 characters more than the column takes.
    QApplication::clipboard()->setText(QString(size + 50, QChar(u'Ж')));
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->paste();
    else
        qobject_cast<QPlainTextEdit*>(editor)->paste();

    // Only the first size characters reach the field.
    QCOMPARE(m_works->value(field).toString(), QString(size, QChar(u'Ж')));
    m_works->post(); // the database takes it whole
    QCOMPARE(m_db->connection()
                 .select(QStringLiteral("SELECT %1 FROM WORKS WHERE ID_WORKS = 1").arg(field))[0][field]
                 .toString(),
             QString(size, QChar(u'Ж')));
    QVERIFY(m_prompts->shown.isEmpty());
    m_db->connection().execute(
        "UPDATE WORKS SET NAME = 'Кладка', ED = 'м2' WHERE ID_WORKS = 1"); // as the others expect
}

void TestDBEdits::commaTypedIntoDecimalEditIsPoint() {
    QWidget window;
    auto* price = new DBDecimalEdit(&window);
    // The second section is for negatives, which show in parentheses.
    price->setFieldDisplayFormat(",0.00;(,0.00)");
    price->setDataset(m_works.get());
    price->setFieldName("PRICE");
    window.show();
    m_works->last();
    // The last record, 1234.5, shows with a space between thousands.
    QCOMPARE(price->text(), QString("1 234.50"));

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(price, &focusIn);
    price->selectAll();
    // While focused, the typed comma shows as a point, and the field already holds −1.5 in Edit
    // state.
    QTest::keyClicks(price, "-1,5");
    QCOMPARE(price->text(), QString("-1.5"));
    QCOMPARE(m_works->value("PRICE").toDouble(), -1.5);
    QCOMPARE(m_works->state(), DatasetState::Edit);

    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(price, &focusOut);
    // Losing focus shows the value through the negative section: −1.5 becomes "(1.50)".
    QCOMPARE(price->text(), QString("(1.50)"));
    m_works->post();
    QCOMPARE(m_db->connection()
                 .select("SELECT PRICE FROM WORKS WHERE ID_WORKS = 2")
                 .value(0)
                 .value("PRICE")
                 .toDouble(),
             -1.5);
    // Puts the stored price back for the other tests.
    m_db->connection().execute("UPDATE WORKS SET PRICE = 1234.5 WHERE ID_WORKS = 2");
}

void TestDBEdits::editsFollowTheDataset() {
    // With this format, 100.5 shows as "100.50" and 1234.5 as "1 234.50".
    m_works->fieldDef("PRICE").displayFormat = ",0.00";
    DBEdit name;
    name.setDataset(m_works.get());
    name.setFieldName("NAME");
    DBText unit;
    unit.setDataset(m_works.get());
    unit.setFieldName("PRICE");
    QCOMPARE(name.text(), QString("Кладка"));
    QCOMPARE(unit.text(), QString("100.50"));

    m_works->next();
    QCOMPARE(name.text(), QString("Штукатурка"));
    QCOMPARE(unit.text(), QString("1 234.50"));

    // A value set elsewhere shows; cancelling brings the stored one back.
    m_works->setValue("NAME", "Другое");
    QCOMPARE(name.text(), QString("Другое"));
    m_works->cancel();
    QCOMPARE(name.text(), QString("Штукатурка"));

    // Closing blanks both; reopening goes back to record 0.
    m_works->close();
    QCOMPARE(name.text(), QString());
    QCOMPARE(unit.text(), QString());
    m_works->open();
    QCOMPARE(name.text(), QString("Кладка"));
}

void TestDBEdits::readOnlyDatasetGivesReadOnlyEdit() {
    // No update table is set, so the dataset cannot write. The edit bound to it is read-only, and
    // a key press neither changes the text nor starts editing.
    Dataset view(m_db->connection(), "Q_View");
    view.setSql({"SELECT * FROM WORKS ORDER BY ID_WORKS"});
    view.open();
    DBEdit name;
    name.setDataset(&view);
    name.setFieldName("NAME");
    QVERIFY(name.isReadOnly());
    QTest::keyClicks(&name, "x");
    QCOMPARE(view.state(), DatasetState::Browse);
    QCOMPARE(name.text(), QString("Кладка"));

    // Binding to the updatable dataset clears read-only.
    name.setDataset(m_works.get());
    QVERIFY(!name.isReadOnly());
}

void TestDBEdits::statusComboStoresCodes_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shownIndex");
    // Codes 0, 10 and 20 sit at indexes 0, 1 and 2, so 10 shows as index 1. Code 5 has no item, so
    // the index is −1.
    QTest::newRow("Рабочая") << 10 << 1;
    QTest::newRow("unknown code") << 5 << -1;
}

void TestDBEdits::statusComboStoresCodes() {
    QFETCH(int, stored);
    QFETCH(int, shownIndex);
    // The status is written before the dataset opens, so the combo reads it.
    m_db->connection().execute("UPDATE SMETA SET STATUS = :S WHERE ID_SMETA = 1", {{"S", stored}});
    auto smeta = openSmeta();
    DBComboBox state;
    state.setItems({"Новая", "Рабочая", "Завершена"}, {0, 10, 20});
    state.setDataset(smeta.get());
    state.setFieldName("STATUS");
    QCOMPARE(state.currentIndex(), shownIndex);

    state.setCurrentIndex(2);
    // setCurrentIndex does not emit activated; the test emits it as a user's choice would, and
    // that writes code 20.
    emit state.activated(2);
    QCOMPARE(smeta->state(), DatasetState::Edit);
    QCOMPARE(smeta->value("STATUS").toInt(), 20);
    QCOMPARE(state.currentText(), QString("Завершена"));
    smeta->cancel();
    // Cancel brings back the stored code and its index.
    QCOMPARE(state.currentIndex(), shownIndex);
}

void TestDBEdits::lookupComboShowsOneFieldStoresAnother() {
    Dataset curr(m_db->connection(), "Q_Curr");
    curr.setSql({"SELECT * FROM CURR ORDER BY ID"});
    curr.open();
    auto smeta = openSmeta();
    DBLookupCombo currency;
    // The combo shows NAME and stores KOD, so the row's USD shows as its name.
    currency.setLookup(&curr, "KOD", "NAME");
    currency.setDataset(smeta.get());
    currency.setFieldName("CURR");
    QCOMPARE(currency.count(), 3);
    QCOMPARE(currency.currentText(), QString("Доллар США"));

    const int euro = currency.findText("Евро");
    currency.setCurrentIndex(euro);
    // Choosing Евро writes its KOD, EUR, into CURR.
    emit currency.activated(euro);
    QCOMPARE(smeta->value("CURR").toString(), QString("EUR"));
    QCOMPARE(smeta->state(), DatasetState::Edit);

    // A new list record shows at once.
    curr.append();
    curr.setValue("NAME", "Фунт");
    curr.setValue("KOD", "GBP");
    QCOMPARE(currency.count(), 4);
    // Cancelling the appended list record removes it again, and the chosen Евро stays shown.
    curr.cancel();
    QCOMPARE(currency.count(), 3);
    QCOMPARE(currency.currentText(), QString("Евро"));
}

void TestDBEdits::lookupFieldCombo() {
    Dataset curr(m_db->connection(), "Q_Curr");
    curr.setSql({"SELECT * FROM CURR ORDER BY ID"});
    curr.open();
    Dataset smeta(m_db->connection(), "Q_Smeta");
    smeta.setSql({"SELECT * FROM SMETA"});
    smeta.setUpdateTable("SMETA", "ID_SMETA", "GEN_SMETA_ID");
    // CURREN takes SHORT from the CURR row whose KOD equals SMETA.CURR. A combo bound to it lists
    // SHORT values and writes the key to CURR.
    smeta.addLookupField("CURREN", &curr, "CURR", "KOD", "SHORT");
    smeta.open();
    DBLookupCombo currency;
    currency.setDataset(&smeta);
    currency.setFieldName("CURREN");
    QCOMPARE(currency.count(), 3);
    QCOMPARE(currency.currentText(), QString("$"));
    const int rub = currency.findText("р.");
    // Choosing "р." writes RUR into CURR, and CURREN follows.
    emit currency.activated(rub);
    QCOMPARE(smeta.value("CURR").toString(), QString("RUR"));
    QCOMPARE(smeta.value("CURREN").toString(), QString("р."));
}

void TestDBEdits::dateEditWritesDate() {
    auto smeta = openSmeta();
    DBDateEdit date;
    date.setDataset(smeta.get());
    date.setFieldName("DATES");
    QCOMPARE(date.text(), QString("25.02.2017"));
    date.selectAll();
    // Typing over the selection starts editing with the new date; cancel shows the stored one
    // again.
    QTest::keyClicks(&date, "01.03.2017");
    QCOMPARE(smeta->state(), DatasetState::Edit);
    QCOMPARE(smeta->value("DATES").toDate(), QDate(2017, 3, 1));
    smeta->cancel();
    QCOMPARE(date.text(), QString("25.02.2017"));
}

void TestDBEdits::imageShowsBlobPicture() {
    Dataset cfg(m_db->connection(), "Q_Cfg");
    cfg.setSql({"SELECT * FROM CFG"});
    cfg.setUpdateTable("CFG", "CFG_ID", "GEN_CFG_ID");
    cfg.open();
    DBImage logo;
    logo.setDataset(&cfg);
    logo.setFieldName("LOGO");
    QVERIFY(!logo.hasPicture());

    // A 24 by 16 picture saved as PNG into memory.
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Bytes that do not decode as an image are refused and leave the dataset in Browse.
    QVERIFY(!logo.setPictureBytes("not a picture"));
    QCOMPARE(cfg.state(), DatasetState::Browse);
    QVERIFY(logo.setPictureBytes(png));
    cfg.post();
    QVERIFY(logo.hasPicture());
    QCOMPARE(logo.pictureSize(), QSize(24, 16));

    // A second image bound to the same field reads the posted picture.
    DBImage other;
    other.setDataset(&cfg);
    other.setFieldName("LOGO");
    QCOMPARE(other.pictureSize(), QSize(24, 16));
}

void TestDBEdits::enterMovesToNextField() {
    QWidget window;
    auto* first = new DBEdit(&window);
    first->setObjectName("E_Num");
    auto* second = new DBEdit(&window);
    second->setObjectName("E_Adr");
    second->move(0, 40);
    for (DBEdit* e : {first, second}) {
        e->setDataset(m_works.get());
        e->setFieldName("NAME");
    }
    // Only the first edit gets the option.
    first->setEnterMovesFocus(true);
    window.show();
    window.activateWindow();
    // Focus changes need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Return);
    // QTRY_VERIFY runs the event loop until the focus has moved.
    QTRY_VERIFY(second->hasFocus());
    // Without the option Enter stays where it is.
    QTest::keyClick(second, Qt::Key_Return);
    QVERIFY(second->hasFocus());
}

void TestDBEdits::navigatorButtonsFollowDataset() {
    DBNavigator nav;
    nav.setObjectName("RzDBNavigator1");
    QVERIFY(!nav.button(DBNavigator::nbRefresh)->isEnabled()); // no dataset yet
    nav.setDataset(m_works.get());
    // Buttons are found by the object name buttonName gives, the same names used with findChild
    // below, such as "nbNext".
    auto enabled = [&](DBNavigator::NavigateBtn b) {
        return nav.findChild<QToolButton*>(DBNavigator::buttonName(b))->isEnabled();
    };

    // On record 0 of two in Browse: First and Prior are off, Next, Last, Insert, Delete and Edit
    // are on, and Post and Cancel are off.
    QVERIFY(!enabled(DBNavigator::nbFirst) && !enabled(DBNavigator::nbPrior));
    QVERIFY(enabled(DBNavigator::nbNext) && enabled(DBNavigator::nbLast));
    QVERIFY(enabled(DBNavigator::nbInsert) && enabled(DBNavigator::nbDelete) && enabled(DBNavigator::nbEdit));
    QVERIFY(!enabled(DBNavigator::nbPost) && !enabled(DBNavigator::nbCancel));

    QList<DBNavigator::NavigateBtn> clicks;
    connect(&nav, &DBNavigator::clicked, this, [&](DBNavigator::NavigateBtn b) { clicks << b; });
    // Next reaches record 1, the last of two, so First turns on and Next off.
    nav.findChild<QToolButton*>("nbNext")->click();
    QCOMPARE(m_works->recNo(), 1);
    QVERIFY(enabled(DBNavigator::nbFirst) && !enabled(DBNavigator::nbNext));

    nav.findChild<QToolButton*>("nbEdit")->click();
    QCOMPARE(m_works->state(), DatasetState::Edit);
    QVERIFY(enabled(DBNavigator::nbPost) && enabled(DBNavigator::nbCancel) && !enabled(DBNavigator::nbEdit));
    nav.findChild<QToolButton*>("nbCancel")->click();
    QCOMPARE(m_works->state(), DatasetState::Browse);

    nav.findChild<QToolButton*>("nbInsert")->click();
    QCOMPARE(m_works->state(), DatasetState::Insert);
    // ID_TYPE is filled because the post is refused without it.
    m_works->setValue("ID_TYPE", 1);
    m_works->setValue("NAME", "Новая работа");
    nav.findChild<QToolButton*>("nbPost")->click();
    QVERIFY2(m_prompts->shown.isEmpty(), qPrintable(m_prompts->texts().join('|')));
    QCOMPARE(m_works->state(), DatasetState::Browse);
    // The posted insert is the third row in the table.
    QCOMPARE(m_db->connection().select("SELECT COUNT(*) AS N FROM WORKS").value(0).value("N").toInt(), 3);
    // Each successful action reports its button once, in click order.
    QCOMPARE(clicks,
             (QList<DBNavigator::NavigateBtn>{DBNavigator::nbNext, DBNavigator::nbEdit, DBNavigator::nbCancel,
                                              DBNavigator::nbInsert, DBNavigator::nbPost}));

    // A refused post shows the database's message and stays in editing.
    nav.findChild<QToolButton*>("nbEdit")->click();
    m_works->setValue("ID_TYPE", QVariant()); // NOT NULL
    nav.findChild<QToolButton*>("nbPost")->click();
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Error);
    QCOMPARE(m_works->state(), DatasetState::Edit);
    QCOMPARE(clicks.last(), DBNavigator::nbEdit); // no notice of a failed action
    m_works->cancel();
    // Removes the inserted work, whose ID came from the generator at 100 or above.
    m_db->connection().execute("DELETE FROM WORKS WHERE ID_WORKS > 2");
}

void TestDBEdits::navigatorDeleteAsks_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("remaining");
    // No keeps both works; Yes leaves one.
    QTest::newRow("No keeps the record") << false << 2;
    QTest::newRow("Yes deletes it") << true << 1;
}

void TestDBEdits::navigatorDeleteAsks() {
    QFETCH(bool, answer);
    QFETCH(int, remaining);
    DBNavigator nav;
    nav.setDataset(m_works.get());
    bool notified = false;
    connect(&nav, &DBNavigator::clicked, this, [&] { notified = true; });
    m_works->last();
    // The answer is queued before the click that asks for it.
    m_prompts->confirmAnswers.enqueue(answer);
    nav.BtnClick(DBNavigator::nbDelete);
    QCOMPARE(m_prompts->texts(), QStringList{"Delete selected record?"});
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Confirm);
    QCOMPARE(m_works->recordCount(), remaining);
    QCOMPARE(m_db->connection().select("SELECT COUNT(*) AS N FROM WORKS").value(0).value("N").toInt(),
             remaining);
    // The signal is expected in both rows, after No as well.
    QVERIFY(notified);
    // Yes deleted work 2 from the database, so it is inserted again with its values from
    // initTestCase.
    if (answer)
        m_db->connection().execute("INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (2, 1, "
                                   "'Штукатурка', 'м2', 1234.5)");
}

void TestDBEdits::navigatorHintsAndVisibleButtons() {
    DBNavigator nav;
    // One hint per button, in order from First to Refresh, as the checks on the first and last
    // tooltips show.
    nav.setHints({"В начало", "Предыдущая", "Следующая", "В конец", "Вставить", "Удалить", "Изменить",
                  "Записать", "Отмена", "Обновить"});
    // Only the four moves and Refresh are shown; visibleButtons returns them in this order.
    nav.setVisibleButtons({DBNavigator::nbFirst, DBNavigator::nbPrior, DBNavigator::nbNext,
                           DBNavigator::nbLast, DBNavigator::nbRefresh});
    QCOMPARE(nav.findChild<QToolButton*>("nbFirst")->toolTip(), QString("В начало"));
    QCOMPARE(nav.findChild<QToolButton*>("nbRefresh")->toolTip(), QString("Обновить"));
    QCOMPARE(nav.visibleButtons(),
             (QList<DBNavigator::NavigateBtn>{DBNavigator::nbFirst, DBNavigator::nbPrior, DBNavigator::nbNext,
                                              DBNavigator::nbLast, DBNavigator::nbRefresh}));
    QVERIFY(nav.findChild<QToolButton*>("nbDelete")->isHidden());

    // Refresh reads what others wrote.
    nav.setDataset(m_works.get());
    // Another writer changes the name; Refresh reads it in, and the old name is written back
    // afterwards.
    m_db->connection().execute("UPDATE WORKS SET NAME = 'Кладка кирпича' WHERE ID_WORKS = 1");
    nav.findChild<QToolButton*>("nbRefresh")->click();
    QCOMPARE(m_works->value("NAME").toString(), QString("Кладка кирпича"));
    m_db->connection().execute("UPDATE WORKS SET NAME = 'Кладка' WHERE ID_WORKS = 1");
}

QTEST_MAIN(TestDBEdits)
#include "tst_dbedits.moc"
