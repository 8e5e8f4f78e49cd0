#include "core/data/fixed4.h"

#include <QLocale>
#include <cmath>

namespace kalvero {

qint64 divideHalfEven(__int128 numerator, qint64 denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    __int128 quotient = numerator / denominator;
    __int128 remainder = numerator % denominator;
    if (remainder < 0) { // floor division
        remainder += denominator;
        quotient -= 1;
    }
    const __int128 twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient % 2 != 0)))
        quotient += 1;
    return qint64(quotient);
}

Fixed4 Fixed4::fromDouble(double value) {
    if (!std::isfinite(value))
        return Fixed4();
    // The shortest decimal text of the double is the value the user typed.
    const QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf('e');
    QString mantissa = text.left(e);
    int exponent = text.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith('-');
    if (negative)
        mantissa.remove(0, 1);
    const qsizetype dot = mantissa.indexOf('.');
    QString digits = mantissa;
    if (dot >= 0) {
        digits.remove(dot, 1);
        exponent -= int(mantissa.size() - dot - 1);
    }
    // value = digits × 10^exponent; we want value × 10^4.
    int shift = exponent + 4;
    __int128 number = 0;
    for (QChar c : digits)
        number = number * 10 + (c.unicode() - '0');
    qint64 units;
    if (shift >= 0) {
        if (shift > 30)
            return Fixed4();
        for (int i = 0; i < shift; ++i)
            number *= 10;
        units = qint64(number);
    } else if (shift < -18) {
        units = 0; // at most 17 digits: far below half a unit
    } else {
        qint64 denominator = 1;
        for (int i = 0; i < -shift; ++i)
            denominator *= 10;
        units = divideHalfEven(number, denominator);
    }
    return Fixed4(negative ? -units : units);
}

Fixed4 operator*(Fixed4 a, Fixed4 b) {
    return Fixed4(divideHalfEven(__int128(a.m_units) * b.m_units, 10000));
}

QString Fixed4::toString() const {
    const qint64 whole = std::llabs(m_units) / 10000;
    const qint64 fraction = std::llabs(m_units) % 10000;
    return QStringLiteral("%1%2.%3")
        .arg(m_units < 0 ? "-" : "")
        .arg(whole)
        .arg(fraction, 4, 10, QLatin1Char('0'));
}

} // namespace kalvero
