#pragma once
// Totals of an estimate worked out from its lines and stored in its row:
// materials, works, the coefficient product (four decimals), the balance of
// expenses and payments, the total and its amount in the main currency.
// Works on the current estimate of the shared datasets; the estimate window
// only wires these steps to its buttons and footers.

#include "core/data/fixed4.h"
#include "core/data/shareddatasets.h"

#include <QVariant>

namespace kalvero {

// Product of the coefficient values, each multiplication rounded to four
// decimals, halves to even; an empty value counts as 0. No values: 1.
Fixed4 coefficientProduct(const QList<QVariant>& values);
// Shortest text of a four-decimal value with the point: 1.38, 1, 1.2345.
QString coefficientText(Fixed4 value);
// (materials + works) × coefficient + balance in extended precision, after
// normalising: empty sums count 0, an empty or zero coefficient counts 1.
double estimateTotal(const QVariant& materials, const QVariant& works, const QVariant& koef,
                     const QVariant& balance);

class SmetaCalc {
public:
    explicit SmetaCalc(SharedDatasets& data) : m_data(data) {}

    // Coefficient product into S_KOEF, saved; returns the footer text.
    QString CalcKoef();
    void B_Fix_MClick(); // materials total, saved
    void B_Fix_WClick(); // works total, CalcAll, saved
    void B_Fix_KClick(); // pending coefficient edits saved, CalcAll, saved
    void B_Fix_PClick(); // balance, CalcAll, saved
    void CalcAll();      // SUMMA, rate rule, SUMMACURR; left in editing
    void aSmetaCalc();   // the calculate command: M, W, K, P, CalcAll

    // Sum of a field over every line of a line dataset; empty values add nothing.
    static double sumOf(Dataset& lines, const QString& field);

private:
    void save(const QString& field, const QVariant& value);
    void postIfEditing(Dataset& ds);
    void editEstimate();

    SharedDatasets& m_data;
};

} // namespace kalvero
