/*
 * Checks DecimalEdit, a number field that filters keystrokes as they arrive, holds a QVariant
 * value that is null when there is no number, and applies a display format only while it is not
 * focused. init puts it and a second DecimalEdit into an active window, and cleanup deletes the
 * window. Moving focus between the two edits decides which text is shown: the plain number while
 * editing, the FormatFloat output otherwise. A QSignalSpy on valueEdited separates user typing
 * from setValue calls.
 */
#include "core/data/formatfloat.h"
#include "ui/widgets/decimaledit.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

using namespace kalvero;

class TestDecimalEdit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typing_data();
    void typing();
    void displayFormatWhenNotFocused_data();
    void displayFormatWhenNotFocused();
    void emptyIsNull();
    void tooLargeIsRefusedAndNamed();

private:
    void focus(QWidget* widget);

    QWidget* m_window = nullptr;
    DecimalEdit* m_edit = nullptr;
    // A second edit used only as a place to send focus.
    DecimalEdit* m_other = nullptr;
};

void TestDecimalEdit::init() {
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_edit = new DecimalEdit(m_window);
    m_edit->setObjectName("E_Rate");
    m_other = new DecimalEdit(m_window);
    layout->addWidget(m_edit);
    layout->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestDecimalEdit::cleanup() {
    delete m_window;
    m_window = nullptr;
}

void TestDecimalEdit::focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    QVERIFY(widget->hasFocus());
}

void TestDecimalEdit::typing_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    // Each row: keys typed into the empty edit, the text that must remain, and the value, with a
    // null QVariant meaning no number.
    QTest::newRow("comma becomes the point") << "12,5"
                                             << "12.5" << QVariant(12.5);
    QTest::newRow("letters refused") << "1a2b"
                                     << "12" << QVariant(12.0);
    // Only the first decimal point is kept, so "1.2.3" becomes "1.23"; a comma after a point is
    // dropped the same way.
    QTest::newRow("second point refused") << "1.2.3"
                                          << "1.23" << QVariant(1.23);
    QTest::newRow("comma after a point refused") << "0.5,1"
                                                 << "0.51" << QVariant(0.51);
    QTest::newRow("leading minus") << "-7,25"
                                   << "-7.25" << QVariant(-7.25);
    // A minus is kept only as the first character.
    QTest::newRow("minus inside refused") << "5-3"
                                          << "53" << QVariant(53.0);
    // A lone minus stays in the text but is not yet a number, so value() is null while a signal is
    // still expected because a key was accepted.
    QTest::newRow("minus alone is no value yet") << "-"
                                                 << "-" << QVariant();
    QTest::newRow("only letters") << "abc"
                                  << "" << QVariant();
    // At most 14 digits are taken before the point, so the 15th key is dropped; digits after the
    // point have no such limit.
    QTest::newRow("fifteenth digit before the point refused")
        << "123456789012345"
        << "12345678901234" << QVariant(12345678901234.0);
    QTest::newRow("digits after the point are not counted")
        << "12345678901234.5678"
        << "12345678901234.5678" << QVariant(12345678901234.5678);
}

void TestDecimalEdit::typing() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QSignalSpy edited(m_edit, &DecimalEdit::valueEdited);
    focus(m_edit);
    QTest::keyClicks(m_edit, keys);
    QCOMPARE(m_edit->text(), text);
    QCOMPARE(m_edit->value().isNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(m_edit->value().toDouble(), value.toDouble());
    // A signal is expected whenever any key was accepted, so only the all-letters row, which
    // leaves the text empty, expects none.
    QCOMPARE(edited.isEmpty(), text.isEmpty());
}

void TestDecimalEdit::displayFormatWhenNotFocused_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    // Columns: the display format, the value set, the text shown without focus, and the text shown
    // while focused, which is the plain number with a point and no grouping.
    QTest::newRow("money, positive") << ",0.00;(,0.00)" << 1234.5 << "1 234.50"
                                     << "1234.5";
    // A negative value takes the part after the semicolon, here wrapped in parentheses, while the
    // focused text keeps a leading minus.
    QTest::newRow("money, negative") << ",0.00;(,0.00)" << -1234.5 << "(1 234.50)"
                                     << "-1234.5";
    QTest::newRow("rate") << ",0.0000;(,0.0000)" << 92.3456 << "92.3456"
                          << "92.3456";
    QTest::newRow("three decimals") << "0.000" << 2.5 << "2.500"
                                    << "2.5";
    QTest::newRow("whole number") << ",0;(,0)" << 15000.0 << "15 000"
                                  << "15000";
    // With no format the value is shown as the plain number, focused or not.
    QTest::newRow("no format") << "" << 0.1 << "0.1"
                               << "0.1";
}

void TestDecimalEdit::displayFormatWhenNotFocused() {
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QSignalSpy edited(m_edit, &DecimalEdit::valueEdited);
    // Focus is moved away first, so setValue shows the formatted text straight away.
    focus(m_other);
    m_edit->setDisplayFormat(format);
    m_edit->setValue(value);
    QCOMPARE(m_edit->text(), shown);

    focus(m_edit);
    QCOMPARE(m_edit->text(), typed);
    focus(m_other);
    QCOMPARE(m_edit->text(), shown);
    QCOMPARE(m_edit->value().toDouble(), value);
    // Neither setValue nor moving focus in and out emits valueEdited.
    QVERIFY(edited.isEmpty());

    // What the user typed is shown formatted once the field is left.
    focus(m_edit);
    m_edit->selectAll();
    QTest::keyClicks(m_edit, "2,5");
    focus(m_other);
    QCOMPARE(m_edit->value().toDouble(), 2.5);
    QCOMPARE(m_edit->text(), format.isEmpty() ? QString("2.5") : FormatFloat(format, 2.5));
    // Each of the three typed keys "2", "," and "5" emitted once; leaving the field added none.
    QCOMPARE(edited.size(), 3);
}

void TestDecimalEdit::emptyIsNull() {
    m_edit->setDisplayFormat(",0.00;(,0.00)");
    m_edit->setValue(3.0);
    // A null QVariant clears both value and text, even with a format set.
    m_edit->setValue(QVariant());
    QVERIFY(m_edit->value().isNull());
    QCOMPARE(m_edit->text(), QString());

    m_edit->setValue(3.0);
    focus(m_edit);
    m_edit->selectAll();
    QTest::keyClick(m_edit, Qt::Key_Backspace);
    focus(m_other);
    QVERIFY(m_edit->value().isNull());
    QCOMPARE(m_edit->text(), QString());

    // A QVariant holding non-numeric text also yields a null value.
    m_edit->setValue(QVariant("нет числа"));
    QVERIFY(m_edit->value().isNull());
}

// A number longer than the edit takes is refused, also when pasted whole,
// and the tool tip says which value it was.
void TestDecimalEdit::tooLargeIsRefusedAndNamed() {
    m_edit->setValueName("Цена");
    focus(m_edit);
    QTest::keyClicks(m_edit, "99999999999999");
    QCOMPARE(m_edit->value().toDouble(), 99999999999999.0);
    // Fourteen nines fill the integer part; this fifteenth is refused, and the tool tip names the
    // value by the name given to setValueName.
    QTest::keyClicks(m_edit, "9");
    QCOMPARE(m_edit->text(), QString("99999999999999"));
    QCOMPARE(QToolTip::text(), QString("Значение «Цена» вне допустимого диапазона"));

    m_edit->selectAll();
    // Pasting 400 sevens over the selection is refused whole: the old text and value stay instead
    // of the field being emptied.
    QApplication::clipboard()->setText(QString(400, '7'));
    m_edit->paste();
    QCOMPARE(m_edit->text(), QString("99999999999999")); // not turned into nothing
    QCOMPARE(m_edit->value().toDouble(), 99999999999999.0);
}

QTEST_MAIN(TestDecimalEdit)
#include "tst_decimaledit.moc"
