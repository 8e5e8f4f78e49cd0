#pragma once
// The arithmetic of an estimate's totals, on plain values: line sums added
// up, the coefficient product with four decimals, the total and the rate
// rule. The operations of estimateops store what these give.

#include "core/data/fixed4.h"

#include <QList>
#include <QVariant>
#include <optional>

namespace kalvero {

class Dataset;

// Product of the coefficient values, each multiplication rounded to four
// decimals, halves to even; an empty value counts as 0. No values: 1. Throws
// FixedRangeError when a value or the product leaves the fixed-point range.
Fixed4 coefficientProduct(const QList<QVariant>& values);
// The product of a coefficient list as the stored one is worked out: its
// lines in the order they were made (by key), every loaded line counted.
Fixed4 coefficientProductOf(const Dataset& koefLines);
// The same; nothing when it leaves the fixed-point range.
std::optional<Fixed4> tryCoefficientProductOf(const Dataset& koefLines);
// Shortest text of a four-decimal value with the point: 1.38, 1, 1.2345.
QString coefficientText(Fixed4 value);
// (materials + works) × coefficient + balance in extended precision, after
// normalising: empty sums count 0, an empty or zero coefficient counts 1.
double estimateTotal(const QVariant& materials, const QVariant& works, const QVariant& koef,
                     const QVariant& balance);
// The coefficient CalcAll stores: an empty one or one that is 0 to four decimals is 1.
double normalisedKoef(const QVariant& koef);
// The rate of an estimate: 1 in the main currency, else the one typed.
double estimateRate(const QString& currency, const QString& mainCurrency, const QVariant& typedRate);
// Total in the main currency: total × rate in extended precision.
double totalInMainCurrency(double total, double rate);
// Sum of the values that are set, in extended precision; empty ones add nothing.
double sumOfSet(const QList<QVariant>& values);
// A line's coefficient as the material and work editors keep it while typing:
// 1 instead of an empty one or 0; nothing to change otherwise.
std::optional<double> editedLineKoef(const QVariant& koef);

} // namespace kalvero
