// FormatFloat / FormatDateTime against the results the original formatting gives.
#include "core/data/formatfloat.h"

#include <QtTest>

using namespace kalvero;

// The three slots ending in _data each build a table of rows with QTest::newRow. QtTest then runs
// the slot of the same name once per row, and that slot reads the columns back with QFETCH. A
// failing row is reported under its tag.
class TestFormatFloat : public QObject {
    Q_OBJECT
private slots:
    void formatFloat_data();
    void formatFloat();
    void floatToStr_data();
    void floatToStr();
    void formatDateTime_data();
    void formatDateTime();
};

void TestFormatFloat::formatFloat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Keeps each case on one line. The values are streamed in the order of the columns added above
    // (format, value, expected), so a row written in another order would be read into the wrong
    // columns.
    auto row = [](const char* tag, const QString& format, double value, const QString& expected) {
        QTest::newRow(tag) << format << value << expected;
    };
    // 2.675 and 1.005 are stored as binary doubles slightly below the written value. The expected
    // 2.68 and 1.01 show that rounding starts from the shortest decimal form of the number, not
    // from its exact binary value.
    row("half up from shortest decimal", "0.00", 2.675, "2.68");
    row("1.005 rounds up", "0.00", 1.005, "1.01");
    // Halves round away from zero on both sides: -2.5 gives -3 and 2.5 gives 3.
    row("half away from zero", "0", -2.5, "-3");
    row("half up positive", "0", 2.5, "3");
    // 999.5 rounds up to 1000, which gains a digit. Grouping is applied after rounding, so the
    // result is "1 000", and the group separator is a space.
    row("carry into new digit", "#,##0", 999.5, "1 000");
    row("thousands", "#,##0.00", 1234567.891, "1 234 567.89");
    row("thousands million", "#,##0.00", 1000000, "1 000 000.00");
    row("thousands negative", "#,##0.00", -1234.5, "-1 234.50");
    row("comma anywhere", ",0", 1234567, "1 234 567");
    row("zero with zeros", "#,##0.00", 0, "0.00");
    // With only '#' placeholders, a zero prints nothing at all. In the next row, 0.5 prints as
    // ".5" with no leading digit.
    row("only hashes at zero", "#.##", 0, "");
    row("hash before point", "#.##", 0.5, ".5");
    row("optional decimals dropped", "0.##", 5, "5");
    row("optional decimals kept", "0.##", 5.1, "5.1");
    row("leading zeros", "000", 7, "007");
    row("more digits than placeholders", "0", 123456, "123456");
    row("literal between digits", "00-00", 1234, "12-34");
    // The ';' sections are chosen by sign: positive, negative, then zero. The negative section
    // prints the value without its minus sign, so only the parentheses mark it.
    row("negative section", "0.00;(0.00)", -5, "(5.00)");
    row("zero section", "0.00;(0.00);'ноль'", 0, "ноль");
    // -0.001 rounds to 0.00 under two decimals, so the zero section is picked even though the
    // value is negative. An empty negative section between the two semicolons does not change
    // that.
    row("rounds to zero uses zero section", "0.00;;'ноль'", -0.001, "ноль");
    row("rounds to zero drops sign", "0.00", -0.001, "0.00");
    row("rounds to nothing", "#", 0.4, "");
    row("quoted suffix", "0.00 'руб.'", 12.3, "12.30 руб.");
    row("double quoted prefix", "\"№\" 0", 5, "№ 5");
    row("round small", "0.0", 0.05, "0.1");
    row("round down small", "0.0", 0.04999, "0.0");
    row("scientific", "0.00E+00", 1234.5, "1.23E+03");
    row("scientific negative exponent", "0.0E-0", 0.00012, "1.2E-4");
    // "E-" prints a sign only for negative exponents, while "E+" always prints one. The count of
    // zeros after the E sets the minimum exponent width: 1234.5 gives 1.2E03.
    row("scientific minus E- positive", "0.0E-00", 1234.5, "1.2E03");
    row("scientific negative value", "0.000E+00", -0.5, "-5.000E-01");
    // A value too large for the fixed layout is printed in the general form that FloatToStr uses.
    row("huge falls back to general", "0.00", 1e20, "1E20");
    row("empty format is general", "", 1800, "1800");
    // 0.1 + 0.2 is 0.30000000000000004 in binary, and it prints as 0.30.
    row("money sum", "#,##0.00", 0.1 + 0.2, "0.30");
}

void TestFormatFloat::formatFloat() {
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloat(format, value), expected);
}

void TestFormatFloat::floatToStr_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << 1800.0 << "1800";
    QTest::newRow("fraction") << 0.1 << "0.1";
    // Printing with 15 significant digits drops the binary error in 0.30000000000000004, leaving
    // "0.3".
    QTest::newRow("15 digits hide binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("negative") << -12.75 << "-12.75";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("large exponent") << 1.5e20 << "1.5E20";
    QTest::newRow("small exponent") << 1e-6 << "1E-6";
    QTest::newRow("small fixed") << 0.00001 << "0.00001";
}

void TestFormatFloat::floatToStr() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FloatToStr(value), expected);
}

void TestFormatFloat::formatDateTime_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");
    const QDateTime afternoon(QDate(2017, 2, 25), QTime(14, 5, 9, 7)); // a Saturday
    const QDateTime midnight(QDate(2017, 3, 1), QTime(0, 0));
    auto row = [](const char* tag, const QString& format, const QDateTime& value, const QString& expected) {
        QTest::newRow(tag) << format << value << expected;
    };
    row("short date", "dd.mm.yyyy", afternoon, "25.02.2017");
    // '/' in the format prints the date separator, which here is '.'.
    row("slash is the dot separator", "d/m/yy", afternoon, "25.2.17");
    row("time", "hh:nn:ss", afternoon, "14:05:09");
    // "mm" straight after an hour token means minutes rather than the month.
    row("m after h means minutes", "h:mm", afternoon, "14:05");
    // With a day in the format, the month name is in the genitive form; alone with the year it is
    // in the nominative.
    row("month name with day is genitive", "dd mmmm yyyy", afternoon, "25 февраля 2017");
    row("month name alone is nominative", "mmmm yyyy", afternoon, "февраль 2017");
    row("weekday", "dddd", afternoon, "суббота");
    row("short weekday", "ddd", afternoon, "сб");
    row("short month", "mmm", afternoon, "февр.");
    row("quoted literal", "'Дата:' dd.mm.yyyy", afternoon, "Дата: 25.02.2017");
    row("double quoted literal", "\"г.\" yyyy", afternoon, "г. 2017");
    // "am/pm" switches to a twelve-hour clock: 14:05 prints as "2:05 pm".
    row("twelve hour clock", "h:nn am/pm", afternoon, "2:05 pm");
    row("milliseconds", "hh:nn:ss.zzz", afternoon, "14:05:09.007");
    // An empty format behaves as "c", which prints the date and then the time. At midnight the
    // time is left out, as the next row shows.
    row("empty is c", "", afternoon, "25.02.2017 14:05:09");
    row("c without time", "c", midnight, "01.03.2017");
    row("ddddd short date", "ddddd", midnight, "01.03.2017");
    // A default-constructed QDateTime is invalid and prints nothing.
    row("invalid prints nothing", "dd.mm.yyyy", QDateTime(), "");
}

void TestFormatFloat::formatDateTime() {
    QFETCH(QString, format);
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatDateTime(format, value), expected);
}

// No QApplication is needed here, only an event-free core application.
QTEST_GUILESS_MAIN(TestFormatFloat)
#include "tst_formatfloat.moc"
