/*
 * Plain-value helpers behind the estimate totals. coefficientProductOf reads a line dataset's ID
 * and PRICE columns, orders the values by key and passes them to coefficientProduct, which
 * multiplies them in four-decimal fixed point; tryCoefficientProductOf turns a range error into an
 * empty result. The money sums are added in long double and converted to double only once, at the
 * end.
 */
#include "core/estimate/smetacalc.h"

#include "core/data/dataset.h"

#include <algorithm>

namespace kalvero {

Fixed4 coefficientProduct(const QList<QVariant>& values) {
    // 10000 units at four decimals is 1.0000, the result when there are no values.
    Fixed4 product = Fixed4::fromUnits(10000);
    for (const QVariant& v : values)
        product = product * Fixed4::fromDouble(v.isNull() ? 0.0 : v.toDouble());
    return product;
}

Fixed4 coefficientProductOf(const Dataset& koefLines) {
    const int key = koefLines.fieldIndex(QStringLiteral("ID"));
    const int price = koefLines.fieldIndex(QStringLiteral("PRICE"));
    // Without a PRICE column there is nothing to multiply, so the product is 1.
    if (price < 0)
        return coefficientProduct({});
    QList<QPair<qint64, QVariant>> lines;
    for (int row = 0; row < koefLines.rowCount(); ++row)
        lines.append(
            {key < 0 ? row : koefLines.rowValue(row, key).toLongLong(), koefLines.rowValue(row, price)});
    // Order matters because each multiplication is rounded; stable_sort keeps rows with equal keys
    // in dataset order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QVariant> values;
    for (const auto& line : lines)
        values << line.second;
    return coefficientProduct(values);
}

std::optional<Fixed4> tryCoefficientProductOf(const Dataset& koefLines) {
    try {
        return coefficientProductOf(koefLines);
    } catch (const FixedRangeError&) {
        return std::nullopt;
    }
}

QString coefficientText(Fixed4 value) {
    QString text = value.toString();
    // "1.3800" loses its zeros to "1.38"; "1.0000" becomes "1." and then "1" below.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QStringLiteral("0") : text;
}

double normalisedKoef(const QVariant& koef) {
    if (koef.isNull())
        return 1.0;
    // Zero to four decimals counts as no coefficient; a value beyond the
    // fixed-point range is not zero and is taken as it is.
    const std::optional<Fixed4> fixed = Fixed4::tryFromDouble(koef.toDouble());
    // 0.00004 rounds to zero at four decimals and so counts as 1; 0.5 is returned unchanged.
    return fixed && *fixed == Fixed4() ? 1.0 : koef.toDouble();
}

double estimateTotal(const QVariant& materials, const QVariant& works, const QVariant& koef,
                     const QVariant& balance) {
    // Example: materials 100, works 50, coefficient 1.2, balance -10 gives (100 + 50) × 1.2 - 10 =
    // 170.
    long double sum = static_cast<long double>(materials.toDouble()); // null gives 0
    sum += works.toDouble();
    sum *= normalisedKoef(koef);
    sum += balance.toDouble();
    return double(sum);
}

double estimateRate(const QString& currency, const QString& mainCurrency, const QVariant& typedRate) {
    // In the main currency the typed rate is ignored, even when it is empty or 0.
    return currency == mainCurrency ? 1.0 : typedRate.toDouble();
}

double totalInMainCurrency(double total, double rate) {
    return double(static_cast<long double>(total) * rate);
}

double sumOfSet(const QList<QVariant>& values) {
    long double sum = 0;
    for (const QVariant& v : values)
        if (!v.isNull())
            sum += v.toDouble();
    return double(sum);
}

std::optional<double> editedLineKoef(const QVariant& koef) {
    // Both null and 0 give 1; any other value, negative ones included, gives nothing, so the
    // caller keeps what was typed.
    if (koef.isNull() || koef.toDouble() == 0.0)
        return 1.0;
    return std::nullopt;
}

} // namespace kalvero
