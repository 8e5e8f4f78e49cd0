#include "core/estimate/smetacalc.h"

namespace kalvero {

Fixed4 coefficientProduct(const QList<QVariant>& values) {
    Fixed4 product = Fixed4::fromUnits(10000);
    for (const QVariant& v : values)
        product = product * Fixed4::fromDouble(v.isNull() ? 0.0 : v.toDouble());
    return product;
}

QString coefficientText(Fixed4 value) {
    QString text = value.toString();
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QStringLiteral("0") : text;
}

double estimateTotal(const QVariant& materials, const QVariant& works, const QVariant& koef,
                     const QVariant& balance) {
    long double k = koef.isNull() ? 0.0L : koef.toDouble();
    if (koef.isNull() || Fixed4::fromDouble(double(k)) == Fixed4())
        k = 1.0L;
    long double sum = static_cast<long double>(materials.toDouble()); // null gives 0
    sum += works.toDouble();
    sum *= k;
    sum += balance.toDouble();
    return double(sum);
}

double SmetaCalc::sumOf(Dataset& lines, const QString& field) {
    const int fi = lines.fieldIndex(field);
    long double sum = 0;
    // Every loaded line counts, also those a local filter of the list hides.
    for (int row = 0; row < lines.rowCount(); ++row) {
        const QVariant v = lines.rowValue(row, fi);
        if (!v.isNull())
            sum += v.toDouble();
    }
    return double(sum);
}

void SmetaCalc::editEstimate() {
    if (!m_data.Q_Smeta->isEditing())
        m_data.Q_Smeta->edit();
}

void SmetaCalc::save(const QString& field, const QVariant& value) {
    editEstimate();
    if (!field.isEmpty())
        m_data.Q_Smeta->setValue(field, value);
    m_data.Q_Smeta->post();
}

void SmetaCalc::postIfEditing(Dataset& ds) {
    if (ds.isEditing())
        ds.post();
}

QString SmetaCalc::CalcKoef() {
    Dataset& koef = *m_data.Q_S_Koef;
    QList<QVariant> values;
    const int fi = koef.fieldIndex("PRICE");
    postIfEditing(koef);
    for (int row = 0; row < koef.rowCount(); ++row)
        values << koef.rowValue(row, fi);
    if (!koef.isEmpty())
        koef.last(); // the walk ends on the last line
    const Fixed4 product = coefficientProduct(values);
    save("S_KOEF", product.toDouble());
    return coefficientText(product);
}

void SmetaCalc::B_Fix_MClick() {
    postIfEditing(*m_data.Q_S_Mater);
    save("S_MATER", sumOf(*m_data.Q_S_Mater, "SUMMA"));
}

void SmetaCalc::B_Fix_WClick() {
    Dataset& works = *m_data.Q_S_Works;
    // A cleared coefficient on the current line counts as 0, not as "no sum".
    if (works.recNo() >= 0 && works.value("KOEF").toString().isEmpty())
        works.setValue("KOEF", 0.0);
    postIfEditing(works);
    editEstimate();
    m_data.Q_Smeta->setValue("S_WORK", sumOf(works, "SUMMA"));
    CalcAll();
    save(QString(), QVariant());
}

void SmetaCalc::B_Fix_KClick() {
    postIfEditing(*m_data.Q_S_Koef);
    CalcAll();
    save(QString(), QVariant());
}

void SmetaCalc::B_Fix_PClick() {
    postIfEditing(*m_data.Q_S_Payment);
    editEstimate();
    m_data.Q_Smeta->setValue("S_PAY", sumOf(*m_data.Q_S_Payment, "BALANCE"));
    CalcAll();
    save(QString(), QVariant());
}

void SmetaCalc::CalcAll() {
    Dataset& smeta = *m_data.Q_Smeta;
    editEstimate();
    for (const char* f : {"S_MATER", "S_WORK", "S_PAY"})
        if (smeta.value(f).isNull())
            smeta.setValue(f, 0.0);
    const QVariant koef = smeta.value("S_KOEF");
    if (koef.isNull() || Fixed4::fromDouble(koef.toDouble()) == Fixed4())
        smeta.setValue("S_KOEF", 1.0);
    const double total = estimateTotal(smeta.value("S_MATER"), smeta.value("S_WORK"), smeta.value("S_KOEF"),
                                       smeta.value("S_PAY"));
    smeta.setValue("SUMMA", total);
    const QVariant mainCurrency = m_data.Q_Cfg->isActive() ? m_data.Q_Cfg->value("CURRMAIN") : QVariant();
    if (smeta.value("CURR").toString() == mainCurrency.toString())
        smeta.setValue("RATE", 1.0);
    smeta.setValue("SUMMACURR", double(static_cast<long double>(total) * smeta.value("RATE").toDouble()));
}

void SmetaCalc::aSmetaCalc() {
    B_Fix_MClick();
    B_Fix_WClick();
    B_Fix_KClick();
    B_Fix_PClick();
    CalcAll();
}

} // namespace kalvero
