/*
 * Checks DateEdit, a date field shown as dd.MM.yyyy with a calendar popup, through its public
 * calls and simulated keys and clicks. init builds a fresh active window holding the edit and a
 * plain line edit, and cleanup deletes the window, which takes both children with it. Typed text
 * is checked only after focus moves to m_other, so the typing tests compare the date after that
 * move. A QSignalSpy on dateEdited tells user edits, which must emit once, from setDate calls,
 * which must not.
 */
#include "ui/widgets/dateedit.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace kalvero;

class TestDateEdit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void todayButton();
    void calendarSpeaksRussian();
    void monthNameBesideItsArrow();
    void pickFromCalendar();
    void typing_data();
    void typing();
    void clearingGivesNull();

private:
    void focus(QWidget* widget);

    QWidget* m_window = nullptr;
    DateEdit* m_edit = nullptr;
    // Second focus target: moving focus here is what makes the edit commit typed text.
    QWidget* m_other = nullptr;
};

void TestDateEdit::init() {
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_edit = new DateEdit(m_window);
    m_edit->setObjectName("E_D1");
    m_other = new QLineEdit(m_window);
    layout->addWidget(m_edit);
    layout->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    // Key clicks and focus changes below need an active window, so the test fails here if the
    // window never becomes active.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestDateEdit::cleanup() {
    delete m_window;
    m_window = nullptr;
}

void TestDateEdit::focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    // Records a failure if the widget did not take focus, since the later checks depend on where
    // focus sits.
    QVERIFY(widget->hasFocus());
}

void TestDateEdit::todayButton() {
    m_edit->setDate(QDate(2017, 2, 25));
    QSignalSpy edited(m_edit, &DateEdit::dateEdited);
    m_edit->showPopup();
    QVERIFY(m_edit->isPopupVisible());
    auto* today = m_edit->findChild<QPushButton*>("B_Today");
    QVERIFY(today);
    // The popup's today button is looked up by its object name and must carry the Russian caption.
    QCOMPARE(today->text(), QString("Сегодня"));
    QTest::mouseClick(today, Qt::LeftButton);
    // Clicking it replaces the preset 25.02.2017 with the current date, closes the popup and emits
    // dateEdited exactly once.
    QCOMPARE(m_edit->date(), QDate::currentDate());
    QCOMPARE(m_edit->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    QVERIFY(!m_edit->isPopupVisible());
    QCOMPARE(edited.size(), 1);
}

void TestDateEdit::calendarSpeaksRussian() {
    m_edit->setDate(QDate(2024, 3, 31));
    m_edit->showPopup();
    QCalendarWidget* calendar = m_edit->findChild<QCalendarWidget*>("Calendar");
    QVERIFY(calendar);
    QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 31));
    QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
    // qt_calendar_monthbutton is the object name Qt gives the calendar's month tool button; its
    // text is the month of the shown page.
    auto* monthButton = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
    QVERIFY(monthButton);
    QCOMPARE(monthButton->text(), QString("март"));
    // The weekday header starts on Monday, in Russian.
    QAbstractItemModel* days = calendar->findChild<QTableView*>()->model();
    QCOMPARE(days->data(days->index(0, 0)).toString(), QString("пн"));
    m_edit->hidePopup();
}

// Every month's name shows whole beside the arrow of the month button: the
// style draws the arrow into the button's bottom right corner, over a
// centred text that reaches that far unless a space is left.
void TestDateEdit::monthNameBesideItsArrow() {
    m_edit->showPopup();
    QCalendarWidget* calendar = m_edit->calendar();
    auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
    // Width of the menu-button arrow in the current style, so the check follows the style rather
    // than a fixed size.
    const int indicator = month->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, month);
    constexpr int kGap = 3; // seen as a space between the name and the arrow
    QStringList overlapped;
    for (int m = 1; m <= 12; ++m) {
        calendar->setCurrentPage(2026, m);
        // Lets the button take its new text and size before they are measured.
        QApplication::processEvents();
        // Right edge of centred text: a 100-pixel button with a 60-pixel name gives (100 + 60) / 2
        // = 80.
        const int textRight = (month->width() + month->fontMetrics().horizontalAdvance(month->text())) / 2;
        const int arrowLeft = month->width() - 1 + 5 - indicator;
        // Overlapping names are collected, so a failure lists every month that overlaps rather
        // than stopping at the first.
        if (textRight + kGap > arrowLeft)
            overlapped << month->text();
    }
    m_edit->hidePopup();
    QCOMPARE(overlapped.join(QStringLiteral(", ")), QString());
}

void TestDateEdit::pickFromCalendar() {
    QSignalSpy edited(m_edit, &DateEdit::dateEdited);
    // A fresh edit starts with a null date, and the popup then opens on today's page.
    QVERIFY(m_edit->date().isNull());
    m_edit->showPopup();
    QCalendarWidget* calendar = m_edit->calendar();
    QCOMPARE(calendar->selectedDate(), QDate::currentDate());
    calendar->setSelectedDate(QDate(2016, 12, 1));
    // Return in the calendar's day table commits the selected date and closes the popup.
    QTest::keyClick(calendar->findChild<QTableView*>(), Qt::Key_Return);
    QCOMPARE(m_edit->date(), QDate(2016, 12, 1));
    QCOMPARE(m_edit->text(), QString("01.12.2016"));
    QVERIFY(!m_edit->isPopupVisible());
    QCOMPARE(edited.size(), 1);
}

void TestDateEdit::typing_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("shown");
    // Each row: keys typed over the selected text, the date expected after focus leaves, and the
    // text then shown.
    QTest::newRow("whole date") << "05.03.2024" << QDate(2024, 3, 5) << "05.03.2024";
    QTest::newRow("short day and month") << "5.3.2024" << QDate(2024, 3, 5) << "05.03.2024";
    QTest::newRow("two-digit year") << "5.3.24" << QDate(2024, 3, 5) << "05.03.2024";
    QTest::newRow("digits only") << "05032024" << QDate(2024, 3, 5) << "05.03.2024";
    QTest::newRow("comma as separator") << "5,3,2024" << QDate(2024, 3, 5) << "05.03.2024";
    QTest::newRow("letters refused") << "1x0.0y1.2020" << QDate(2020, 1, 10) << "10.01.2020";
    // 31 February does not exist and "12.1" has no year, so both rows expect the starting date
    // 25.02.2017 and no signal.
    QTest::newRow("no such day keeps the old date") << "31.02.2024" << QDate(2017, 2, 25) << "25.02.2017";
    QTest::newRow("half a date keeps the old date") << "12.1" << QDate(2017, 2, 25) << "25.02.2017";
}

void TestDateEdit::typing() {
    QFETCH(QString, keys);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    m_edit->setDate(QDate(2017, 2, 25));
    QSignalSpy edited(m_edit, &DateEdit::dateEdited);
    focus(m_edit);
    m_edit->selectAll();
    QTest::keyClicks(m_edit, keys);
    focus(m_other);
    QCOMPARE(m_edit->date(), date);
    QCOMPARE(m_edit->text(), shown);
    // A signal is expected exactly when the committed date differs from the starting one.
    QCOMPARE(edited.isEmpty(), date == QDate(2017, 2, 25));
}

void TestDateEdit::clearingGivesNull() {
    m_edit->setDate(QDate(2017, 2, 25));
    QSignalSpy edited(m_edit, &DateEdit::dateEdited);
    focus(m_edit);
    m_edit->selectAll();
    // Deleting all text makes the date null at once, before focus leaves, and emits once.
    QTest::keyClick(m_edit, Qt::Key_Delete);
    QVERIFY(m_edit->date().isNull());
    QCOMPARE(edited.size(), 1);
    focus(m_other);
    QVERIFY(m_edit->date().isNull());
    QCOMPARE(m_edit->text(), QString());

    // setDate, also with a null QDate, clears the text without emitting, so the count stays at 1.
    m_edit->setDate(QDate(2020, 1, 1));
    m_edit->setDate(QDate());
    QVERIFY(m_edit->date().isNull());
    QCOMPARE(m_edit->text(), QString());
    QCOMPARE(edited.size(), 1);
}

QTEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
