#pragma once
// Fixed point with four decimals: an integer count of ten-thousandths. Every
// result is rounded to the nearest count, halves to even. Used where amounts
// are multiplied or compared step by step (coefficient products, transfers,
// purchases), so that 2.00004 and 2 compare equal and products do not drift.

#include <QString>
#include <QtGlobal>

namespace kalvero {

class Fixed4 {
public:
    constexpr Fixed4() = default;
    static constexpr Fixed4 fromUnits(qint64 units) { return Fixed4(units); }
    // Rounds the decimal value the double stands for (its shortest form).
    static Fixed4 fromDouble(double value);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / 10000.0; }
    QString toString() const; // "1.5209"

    friend constexpr Fixed4 operator+(Fixed4 a, Fixed4 b) { return Fixed4(a.m_units + b.m_units); }
    friend constexpr Fixed4 operator-(Fixed4 a, Fixed4 b) { return Fixed4(a.m_units - b.m_units); }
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
