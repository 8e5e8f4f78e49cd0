#include "core/data/formatfloat.h"
#include "ui/widgets/decimaledit.h"

#include <QSignalSpy>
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

private:
    void focus(QWidget* widget);

    QWidget* m_window = nullptr;
    DecimalEdit* m_edit = nullptr;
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
    QTest::newRow("comma becomes the point") << "12,5"
                                             << "12.5" << QVariant(12.5);
    QTest::newRow("letters refused") << "1a2b"
                                     << "12" << QVariant(12.0);
    QTest::newRow("second point refused") << "1.2.3"
                                          << "1.23" << QVariant(1.23);
    QTest::newRow("comma after a point refused") << "0.5,1"
                                                 << "0.51" << QVariant(0.51);
    QTest::newRow("leading minus") << "-7,25"
                                   << "-7.25" << QVariant(-7.25);
    QTest::newRow("minus inside refused") << "5-3"
                                          << "53" << QVariant(53.0);
    QTest::newRow("minus alone is no value yet") << "-"
                                                 << "-" << QVariant();
    QTest::newRow("only letters") << "abc"
                                  << "" << QVariant();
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
    QCOMPARE(edited.isEmpty(), text.isEmpty());
}

void TestDecimalEdit::displayFormatWhenNotFocused_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::newRow("money, positive") << ",0.00;(,0.00)" << 1234.5 << "1 234.50"
                                     << "1234.5";
    QTest::newRow("money, negative") << ",0.00;(,0.00)" << -1234.5 << "(1 234.50)"
                                     << "-1234.5";
    QTest::newRow("rate") << ",0.0000;(,0.0000)" << 92.3456 << "92.3456"
                          << "92.3456";
    QTest::newRow("three decimals") << "0.000" << 2.5 << "2.500"
                                    << "2.5";
    QTest::newRow("whole number") << ",0;(,0)" << 15000.0 << "15 000"
                                  << "15000";
    QTest::newRow("no format") << "" << 0.1 << "0.1"
                               << "0.1";
}

void TestDecimalEdit::displayFormatWhenNotFocused() {
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QSignalSpy edited(m_edit, &DecimalEdit::valueEdited);
    focus(m_other);
    m_edit->setDisplayFormat(format);
    m_edit->setValue(value);
    QCOMPARE(m_edit->text(), shown);

    focus(m_edit);
    QCOMPARE(m_edit->text(), typed);
    focus(m_other);
    QCOMPARE(m_edit->text(), shown);
    QCOMPARE(m_edit->value().toDouble(), value);
    QVERIFY(edited.isEmpty());

    // What the user typed is shown formatted once the field is left.
    focus(m_edit);
    m_edit->selectAll();
    QTest::keyClicks(m_edit, "2,5");
    focus(m_other);
    QCOMPARE(m_edit->value().toDouble(), 2.5);
    QCOMPARE(m_edit->text(), format.isEmpty() ? QString("2.5") : FormatFloat(format, 2.5));
    QCOMPARE(edited.size(), 3);
}

void TestDecimalEdit::emptyIsNull() {
    m_edit->setDisplayFormat(",0.00;(,0.00)");
    m_edit->setValue(3.0);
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

    m_edit->setValue(QVariant("нет числа"));
    QVERIFY(m_edit->value().isNull());
}

QTEST_MAIN(TestDecimalEdit)
#include "tst_decimaledit.moc"
