/*
 * Turns doubles and dates into text. Doubles are printed either in a general form or after a
 * picture of `0`, `#`, `.`, `,` and `E+`/`E-` with up to three `;`-separated sections for
 * positive, negative and zero values. Each double becomes a `Decimal` built from its shortest
 * round-trip digits. `Picture` then measures the chosen section and rounds the digits, and
 * `PictureWriter` walks the section text placing digits into placeholders. Dates go through
 * `DateWriter`, which reads runs of the same letter as tokens and uses Russian day and month
 * names.
 */
#include "core/data/formatfloat.h"

#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>

namespace kalvero {

namespace {

// Placed between groups of three integer digits when the picture contains a comma.
const QChar kThousandsSeparator = QLatin1Char(' ');

// A finite double as decimal digits: value = 0.digits * 10^point.
// Built from the shortest text that reads back as the same double, so that
// 2.675 rounds as the 2.675 the user typed, not as 2.67499999...
struct Decimal {
    // For example, 123.45 is "12345" with `point` 3, and 0.05 is "5" with `point` -1.
    std::string digits; // no leading or trailing zeros; empty means zero
    int point = 0;

    bool isZero() const { return digits.empty(); }
    // Positions outside the stored digits read as '0', which supplies the zeros of large integers
    // and of padded fractions.
    char digitAt(int index) const { return index >= 0 && index < int(digits.size()) ? digits[index] : '0'; }
};

// Resetting `point` when no digits remain makes every zero equal to `Decimal{}`.
void stripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

Decimal toDecimal(double magnitude) {
    Decimal d;
    if (magnitude == 0)
        return d;
    char buf[64];
    // `to_chars` with only a format and no precision gives the shortest text that reads back as
    // the same double. For 2.675 that is "2.675e+00", which yields digits "2675" and `point` 1.
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    const auto e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.digits += text[i];
    // The +1 converts from one digit before the point in scientific text to this struct's 0.digits
    // form, so "1e-05" gives `point` -4.
    d.point = std::stoi(text.substr(e + 1)) + 1;
    stripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void roundToDigits(Decimal& d, int keep) {
    if (d.isZero() || keep >= int(d.digits.size()))
        return;
    // A negative `keep` means the rounding position lies above the leading digit. For example,
    // 0.0004 has `point` -3, and with two decimals `keep` is -1, so the result is zero. With
    // `keep` 0, 0.6 still rounds up to 1.
    if (keep < 0) {
        d = Decimal{};
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[i];
        }
    }
    stripTrailingZeros(d);
}

QString generalForm(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    Decimal d = toDecimal(std::fabs(value));
    roundToDigits(d, 15);
    if (d.isZero())
        return QStringLiteral("0");
    QString out = value < 0 ? QStringLiteral("-") : QString();
    const int len = int(d.digits.size());
    if (d.point > 15 || d.point < -4) {
        out += QLatin1Char(d.digits[0]);
        if (len > 1)
            out += QLatin1Char('.') + QString::fromLatin1(d.digits.substr(1));
        return out + QLatin1Char('E') + QString::number(d.point - 1);
    }
    if (d.point <= 0)
        return out + QStringLiteral("0.") + QString(-d.point, QLatin1Char('0')) +
               QString::fromLatin1(d.digits);
    // Trailing integer zeros come from `digitAt`, so 1.5e14 prints all 15 digits.
    for (int i = 0; i < d.point; ++i)
        out += QLatin1Char(d.digitAt(i));
    if (len > d.point)
        out += QLatin1Char('.') + QString::fromLatin1(d.digits.substr(d.point));
    return out;
}

bool isQuote(QChar c) {
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// Index just past the quoted literal that starts at `from`.
int skipQuoted(const QString& text, int from) {
    const QChar quote = text[from];
    int i = from + 1;
    while (i < text.size() && text[i] != quote)
        ++i;
    return qMin(i + 1, int(text.size()));
}

// An E counts as an exponent only when a sign follows it, so a lone E is literal text.
bool isExponentAt(const QString& text, int i) {
    return (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e')) && i + 1 < text.size() &&
           (text[i + 1] == QLatin1Char('+') || text[i + 1] == QLatin1Char('-'));
}

// A `;` inside quotes does not split. The list always has at least one entry, which may be empty.
QStringList splitSections(const QString& format) {
    QStringList sections;
    int start = 0;
    for (int i = 0; i < format.size();) {
        if (isQuote(format[i])) {
            i = skipQuoted(format, i);
        } else if (format[i] == QLatin1Char(';')) {
            sections << format.mid(start, i - start);
            start = ++i;
        } else {
            ++i;
        }
    }
    sections << format.mid(start);
    return sections;
}

// What one section of a picture asks for.
struct Picture {
    QString text;
    int digitCount = 0;    // `0` and `#` placeholders, exponent digits excluded
    int decimalIndex = -1; // placeholders before the decimal point
    // The large start value means no `0` has been seen, which makes `minIntegerDigits` 0.
    int firstZero = 32767; // placeholder index of the first `0`
    int lastZero = 0;      // placeholder index after the last `0`
    bool thousands = false;
    bool scientific = false;

    explicit Picture(const QString& section) : text(section) {
        for (int i = 0; i < text.size();) {
            const QChar c = text[i];
            if (isQuote(c)) {
                i = skipQuoted(text, i);
                continue;
            }
            // The zeros after E+ set the exponent width and are not counted as placeholders.
            if (isExponentAt(text, i)) {
                scientific = true;
                i += 2;
                while (i < text.size() && text[i] == QLatin1Char('0'))
                    ++i;
                continue;
            }
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                if (c == QLatin1Char('0')) {
                    firstZero = qMin(firstZero, digitCount);
                    lastZero = digitCount + 1;
                }
                ++digitCount;
            } else if (c == QLatin1Char('.') && decimalIndex < 0) {
                decimalIndex = digitCount;
            } else if (c == QLatin1Char(',')) {
                thousands = true;
            }
            ++i;
        }
        // Without a point, every placeholder is an integer placeholder.
        if (decimalIndex < 0)
            decimalIndex = digitCount;
    }

    int maxDecimals() const { return digitCount - decimalIndex; }
    int minDecimals() const { return qMax(0, lastZero - decimalIndex); }
    int minIntegerDigits() const { return firstZero < decimalIndex ? decimalIndex - firstZero : 0; }

    // Rounds the magnitude the way this section prints it.
    Decimal rounded(Decimal d) const {
        // A fixed picture keeps the digits up to its last decimal: 2.675 with "0.00" keeps `point`
        // 1 + 2 = 3 digits, "268", which prints as 2.68. A scientific picture keeps `digitCount`
        // significant digits.
        roundToDigits(d, scientific ? qMax(1, digitCount) : d.point + maxDecimals());
        return d;
    }
};

class PictureWriter {
public:
    PictureWriter(const Picture& picture, const Decimal& d) : m_pic(picture) {
        if (picture.scientific)
            splitScientific(d);
        else
            splitFixed(d);
        // Optional trailing zeros are dropped down to the count of `0` decimals, so 2.5 with
        // "0.##" becomes "5" after the point.
        while (m_frac.size() > picture.minDecimals() && m_frac.endsWith(QLatin1Char('0')))
            m_frac.chop(1);
    }

    // `k` numbers the placeholders in order. Quoted text is copied without its quotes. Commas
    // print nothing themselves, because grouping comes from `writeIntegerDigit`.
    QString write(bool minus) {
        QString out = minus ? QStringLiteral("-") : QString();
        const QString& t = m_pic.text;
        int k = 0;
        bool pointDone = false;
        for (int i = 0; i < t.size();) {
            const QChar c = t[i];
            if (isQuote(c)) {
                const int end = skipQuoted(t, i);
                out += t.mid(i + 1, qMax(0, end - i - 2));
                i = end;
                continue;
            }
            if (m_pic.scientific && isExponentAt(t, i)) {
                i = writeExponent(out, i);
                continue;
            }
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                writePlaceholder(out, k++);
            } else if (c == QLatin1Char('.')) {
                // The point is printed only when fractional digits remain, so 3 with "0.##" gives
                // "3".
                if (!pointDone) {
                    pointDone = true;
                    writeWholeInteger(out);
                    if (!m_frac.isEmpty())
                        out += QLatin1Char('.');
                }
            } else if (c != QLatin1Char(',')) {
                out += c;
            }
            ++i;
        }
        return out;
    }

private:
    // A value below 1 has no integer digits unless the picture has a `0` before the point: 0.5
    // prints as ".5" with "#.##" and "0.50" with "0.00".
    void splitFixed(const Decimal& d) {
        for (int i = 0; i < d.point; ++i)
            m_int += QLatin1Char(d.digitAt(i));
        for (int i = 0; i < m_pic.maxDecimals(); ++i)
            m_frac += QLatin1Char(d.digitAt(d.point + i));
        const int minInt = m_pic.minIntegerDigits();
        if (m_int.size() < minInt)
            m_int.prepend(QString(minInt - m_int.size(), QLatin1Char('0')));
    }

    // The mantissa takes `decimalIndex` integer digits and the exponent makes up the rest. For
    // example, 1234.5 with "0.00E+00" is rounded to "123" with `point` 4, which gives "1.23E+03".
    void splitScientific(const Decimal& d) {
        const int n = m_pic.decimalIndex;
        for (int i = 0; i < n; ++i)
            m_int += QLatin1Char(d.digitAt(i));
        for (int i = n; i < m_pic.digitCount; ++i)
            m_frac += QLatin1Char(d.digitAt(i));
        m_exponent = d.isZero() ? 0 : d.point - n;
    }

    // A separator follows a digit when the count of digits after it is a positive multiple of 3,
    // so "1234567" becomes "1 234 567".
    void writeIntegerDigit(QString& out, int j) const {
        out += m_int[j];
        const int rest = int(m_int.size()) - 1 - j;
        if (m_pic.thousands && !m_pic.scientific && rest > 0 && rest % 3 == 0)
            out += kThousandsSeparator;
    }

    // Integer digits not yet written go out before the point or the first
    // fractional placeholder (pictures such as ".00").
    void writeWholeInteger(QString& out) {
        if (m_intDone)
            return;
        m_intDone = true;
        for (int j = 0; j < m_int.size(); ++j)
            writeIntegerDigit(out, j);
    }

    // Integer placeholders are aligned to the right end of `m_int`. The first one also writes any
    // extra leading digits, so 123 with "#0" prints all three digits. A negative `j` means the
    // placeholder has no digit to show.
    void writePlaceholder(QString& out, int k) {
        if (k < m_pic.decimalIndex) {
            const int j = int(m_int.size()) - m_pic.decimalIndex + k;
            if (k == 0)
                for (int extra = 0; extra < j; ++extra)
                    writeIntegerDigit(out, extra);
            if (j >= 0)
                writeIntegerDigit(out, j);
            // Marking the integer part as written keeps `writeWholeInteger` from repeating it at
            // the point.
            m_intDone = true;
            return;
        }
        writeWholeInteger(out);
        const int f = k - m_pic.decimalIndex;
        if (f < m_frac.size())
            out += m_frac[f];
    }

    // The width is the count of `0`s after the sign, limited to 1..4. `E+` always shows a sign,
    // while `E-` shows only a minus. The E keeps the case it has in the picture.
    int writeExponent(QString& out, int i) const {
        out += m_pic.text[i];
        const bool plus = m_pic.text[i + 1] == QLatin1Char('+');
        i += 2;
        int width = 0;
        while (i < m_pic.text.size() && m_pic.text[i] == QLatin1Char('0')) {
            ++width;
            ++i;
        }
        if (m_exponent < 0)
            out += QLatin1Char('-');
        else if (plus)
            out += QLatin1Char('+');
        out += QString::number(std::abs(m_exponent)).rightJustified(qBound(1, width, 4), QLatin1Char('0'));
        return i;
    }

    const Picture& m_pic;
    QString m_int;
    QString m_frac;
    int m_exponent = 0;
    bool m_intDone = false;
};

// `rightJustified` pads only and never cuts a longer number.
QString zeroPadded(int value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

const QLocale& russian() {
    static const QLocale locale(QLocale::Russian);
    return locale;
}

bool startsWithCI(const QString& text, int at, QLatin1StringView what) {
    return text.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// The comparison ignores case, so "dD" is one run of two.
int runLength(const QString& text, int at) {
    const QChar c = text[at].toUpper();
    int n = 1;
    while (at + n < text.size() && text[at + n].toUpper() == c)
        ++n;
    return n;
}

// A day number is a run of one or two D's outside quotes. Weekday runs such as "dddd" are longer
// and do not count.
bool hasDayNumber(const QString& format) {
    for (int i = 0; i < format.size();) {
        if (isQuote(format[i])) {
            i = skipQuoted(format, i);
            continue;
        }
        const int n = runLength(format, i);
        if (format[i].toUpper() == QLatin1Char('D') && n <= 2)
            return true;
        i += n;
    }
    return false;
}

// This is a plain case-insensitive search of the whole format string.
bool hasAmPm(const QString& format) {
    const QString up = format.toUpper();
    return up.contains(QLatin1String("AM/PM")) || up.contains(QLatin1String("A/P")) ||
           up.contains(QLatin1String("AMPM"));
}

// The format is held by reference, so the writer must be used while that string lives, as
// `FormatDateTime` does within one expression.
class DateWriter {
public:
    DateWriter(const QString& format, const QDateTime& value)
        : m_format(format), m_date(value.date()), m_time(value.time()), m_genitive(hasDayNumber(format)),
          m_twelveHour(hasAmPm(format)) {}

    QString write() {
        QString out;
        QChar lastLetter;
        for (int i = 0; i < m_format.size();) {
            const QChar c = m_format[i];
            if (isQuote(c)) {
                const int end = skipQuoted(m_format, i);
                out += m_format.mid(i + 1, qMax(0, end - i - 2));
                i = end;
                continue;
            }
            if (c.toUpper() == QLatin1Char('A')) {
                i = writeAmPm(out, i);
                continue;
            }
            const int n = runLength(m_format, i);
            QChar token = c.toUpper();
            // An M run right after an hour letter means minutes, so "hh:mm" gives minutes while
            // "dd.mm.yyyy" gives the month. Non-letters such as ':' do not reset `lastLetter`.
            if (token == QLatin1Char('M') && lastLetter == QLatin1Char('H'))
                token = QLatin1Char('N');
            if (token.isLetter())
                lastLetter = token;
            i += writeToken(out, token, n, c);
        }
        return out;
    }

private:
    // Returns how many format characters the token used.
    int writeToken(QString& out, QChar token, int n, QChar original) {
        switch (token.unicode()) {
        case 'D':
            out += dayText(n);
            return n;
        case 'M':
            out += monthText(n);
            return n;
        case 'Y':
            // One or two Y's give a two-digit year, and three or more give four digits.
            out += n <= 2 ? zeroPadded(m_date.year() % 100, 2) : zeroPadded(m_date.year(), 4);
            return n;
        case 'H': {
            int h = m_time.hour();
            // In 12-hour mode, hour 0 prints as 12 and hour 13 prints as 1.
            if (m_twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += zeroPadded(h, n >= 2 ? 2 : 1);
            return n;
        }
        case 'N':
            out += zeroPadded(m_time.minute(), n >= 2 ? 2 : 1);
            return n;
        case 'S':
            out += zeroPadded(m_time.second(), n >= 2 ? 2 : 1);
            return n;
        case 'Z':
            out += zeroPadded(m_time.msec(), n >= 3 ? 3 : 1);
            return n;
        case 'T':
            out += timeText(n >= 2);
            return n;
        // Only one character is used, so "cc" prints the date twice. The time is added only when
        // it is not midnight.
        case 'C':
            out += DateToStr(m_date);
            if (m_time != QTime(0, 0))
                out += QLatin1Char(' ') + timeText(true);
            return 1;
        case '/':
            out += QLatin1Char('.');
            return 1;
        default:
            // Characters that are not tokens are copied one at a time with their own case.
            out += original;
            return 1;
        }
    }

    // One D is the day number, two is the zero-padded day, three is the short weekday and four is
    // the long weekday. Five gives the short date, and six or more gives the day with the genitive
    // month name and the year.
    QString dayText(int n) const {
        switch (n) {
        case 1:
            return QString::number(m_date.day());
        case 2:
            return zeroPadded(m_date.day(), 2);
        case 3:
            return russian().dayName(m_date.dayOfWeek(), QLocale::ShortFormat);
        case 4:
            return russian().dayName(m_date.dayOfWeek(), QLocale::LongFormat);
        case 5:
            return DateToStr(m_date);
        default:
            return QString::number(m_date.day()) + QLatin1Char(' ') +
                   russian().monthName(m_date.month(), QLocale::LongFormat) + QLatin1Char(' ') +
                   zeroPadded(m_date.year(), 4);
        }
    }

    // A month name next to a day number takes the genitive ("25 февраля").
    QString monthText(int n) const {
        const int m = m_date.month();
        switch (n) {
        case 1:
            return QString::number(m);
        case 2:
            return zeroPadded(m, 2);
        case 3:
            return russian().standaloneMonthName(m, QLocale::ShortFormat);
        default:
            return m_genitive ? russian().monthName(m, QLocale::LongFormat)
                              : russian().standaloneMonthName(m, QLocale::LongFormat);
        }
    }

    QString timeText(bool withSeconds) const {
        QString t = zeroPadded(m_time.hour(), 2) + QLatin1Char(':') + zeroPadded(m_time.minute(), 2);
        if (withSeconds)
            t += QLatin1Char(':') + zeroPadded(m_time.second(), 2);
        return t;
    }

    // The patterns are matched ignoring case, and the case of the first character picks upper- or
    // lower-case output. "ampm" always prints upper case, and a lone A is copied unchanged.
    int writeAmPm(QString& out, int i) const {
        const bool pm = m_time.hour() >= 12;
        if (startsWithCI(m_format, i, QLatin1StringView("am/pm"))) {
            const QString text = pm ? QStringLiteral("pm") : QStringLiteral("am");
            out += m_format[i].isUpper() ? text.toUpper() : text;
            return i + 5;
        }
        if (startsWithCI(m_format, i, QLatin1StringView("a/p"))) {
            const QString text = pm ? QStringLiteral("p") : QStringLiteral("a");
            out += m_format[i].isUpper() ? text.toUpper() : text;
            return i + 3;
        }
        if (startsWithCI(m_format, i, QLatin1StringView("ampm"))) {
            out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
            return i + 4;
        }
        out += m_format[i];
        return i + 1;
    }

    const QString& m_format;
    QDate m_date;
    QTime m_time;
    bool m_genitive;
    bool m_twelveHour;
};

} // namespace

QString FloatToStr(double value) {
    return generalForm(value);
}

// NaN and infinities, like an empty format, go to the general form.
QString FormatFloat(const QString& format, double value) {
    if (format.isEmpty() || !std::isfinite(value))
        return generalForm(value);
    const QStringList sections = splitSections(format);
    const bool negative = value < 0;
    const Decimal magnitude = toDecimal(std::fabs(value));
    // An absent or empty section falls back to the first one.
    auto effective = [&](int index) {
        return index < sections.size() && !sections[index].isEmpty() ? index : 0;
    };

    // Negative values use the second section and zero uses the third; a missing or empty section
    // falls back to the first.
    int index = effective(negative ? 1 : (magnitude.isZero() ? 2 : 0));
    Picture picture(sections[index]);
    // Rounding happens before the checks below, because they depend on what will actually be
    // printed.
    Decimal shown = picture.rounded(magnitude);
    // Beyond 18 integer digits the picture is given up, as the original did.
    if (!picture.scientific && shown.point > 18)
        return generalForm(value);
    // A value that rounds to nothing prints as zero, without a minus sign.
    if (shown.isZero() && !magnitude.isZero()) {
        // For example, 0.001 with "0.00" rounds to nothing, so the zero section prints "0.00" with
        // no minus.
        index = effective(2);
        picture = Picture(sections[index]);
        shown = Decimal{};
    }
    // A negative section of its own carries its own sign (or brackets).
    const bool minus = negative && !shown.isZero() && index == 0;
    return PictureWriter(picture, shown).write(minus);
}

QString FormatDateTime(const QString& format, const QDateTime& value) {
    if (!value.isValid())
        return QString();
    // An empty format means "c": the date, plus the time when it is not midnight.
    return DateWriter(format.isEmpty() ? QStringLiteral("c") : format, value).write();
}

// Prints the day and month as two digits and the year as four, separated by dots; an invalid date
// gives an empty string.
QString DateToStr(const QDate& date) {
    if (!date.isValid())
        return QString();
    return zeroPadded(date.day(), 2) + QLatin1Char('.') + zeroPadded(date.month(), 2) + QLatin1Char('.') +
           zeroPadded(date.year(), 4);
}

} // namespace kalvero
