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

namespace {

Fixed4 checked(__int128 units) {
    if (units > Fixed4::kMaxUnits || units < -Fixed4::kMaxUnits)
        throw FixedRangeError();
    return Fixed4::fromUnits(qint64(units));
}

} // namespace

QString outOfRangeText(const QString& field) {
    return QStringLiteral("Значение «%1» вне допустимого диапазона").arg(field);
}

std::optional<Fixed4> Fixed4::tryFromDouble(double value) {
    try {
        return fromDouble(value);
    } catch (const FixedRangeError&) {
        return std::nullopt;
    }
}

Fixed4 Fixed4::fromDouble(double value) {
    // 10^14 and above can never fit; below it the count is exact enough.
    if (!std::isfinite(value) || std::fabs(value) >= 1e14 + 1)
        throw FixedRangeError();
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
    const int shift = exponent + 4;
    __int128 number = 0;
    for (QChar c : digits)
        number = number * 10 + (c.unicode() - '0');
    __int128 units;
    if (shift >= 0) {
        for (int i = 0; i < shift; ++i)
            number *= 10; // at most 17 digits and 10^18: within 128 bits
        units = number;
    } else if (shift < -18) {
        units = 0; // at most 17 digits: far below half a unit
    } else {
        qint64 denominator = 1;
        for (int i = 0; i < -shift; ++i)
            denominator *= 10;
        units = divideHalfEven(number, denominator);
    }
    return checked(negative ? -units : units);
}

Fixed4 operator+(Fixed4 a, Fixed4 b) {
    return checked(__int128(a.m_units) + b.m_units);
}

Fixed4 operator-(Fixed4 a, Fixed4 b) {
    return checked(__int128(a.m_units) - b.m_units);
}

Fixed4 operator*(Fixed4 a, Fixed4 b) {
    const __int128 product = __int128(a.m_units) * b.m_units;
    // Far beyond the range the rounded count cannot come back into it.
    if (product > __int128(Fixed4::kMaxUnits) * 10001 || product < -__int128(Fixed4::kMaxUnits) * 10001)
        throw FixedRangeError();
    return checked(divideHalfEven(product, 10000));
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
