#pragma once
// Fixed point with four decimals: an integer count of ten-thousandths. Every
// result is rounded to the nearest count, halves to even. Used where amounts
// are multiplied or compared step by step (coefficient products, transfers,
// purchases), so that 2.00004 and 2 compare equal and products do not drift.

#include "core/data/error.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace kalvero {

// A value or a result beyond what four-decimal fixed point holds.
class FixedRangeError : public Error {
public:
    FixedRangeError() : Error(QStringLiteral("Число вне допустимого диапазона")) {}
};

// "Значение «<field>» вне допустимого диапазона": the refusal of a value or a
// result that leaves the range of its column or of the fixed-point type.
QString outOfRangeText(const QString& field);

class Fixed4 {
public:
    // The largest count: 99 999 999 999 999.9999. Every result stays within it.
    static constexpr qint64 kMaxUnits = 999'999'999'999'999'999;

    constexpr Fixed4() = default;
    static constexpr Fixed4 fromUnits(qint64 units) { return Fixed4(units); }
    // Rounds the decimal value the double stands for (its shortest form).
    // Throws FixedRangeError for a value that is not finite or out of range.
    static Fixed4 fromDouble(double value);
    // The same without throwing: nothing when the value does not fit.
    static std::optional<Fixed4> tryFromDouble(double value);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / 10000.0; }
    QString toString() const; // "1.5209"

    // Each throws FixedRangeError when the result leaves the range.
    friend Fixed4 operator+(Fixed4 a, Fixed4 b);
    friend Fixed4 operator-(Fixed4 a, Fixed4 b);
    friend Fixed4 operator*(Fixed4 a, Fixed4 b);
    friend constexpr bool operator==(Fixed4 a, Fixed4 b) { return a.m_units == b.m_units; }
    friend constexpr auto operator<=>(Fixed4 a, Fixed4 b) { return a.m_units <=> b.m_units; }

private:
    explicit constexpr Fixed4(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

// Rounds numerator / denominator to the nearest integer, halves to even.
qint64 divideHalfEven(__int128 numerator, qint64 denominator);

} // namespace kalvero
