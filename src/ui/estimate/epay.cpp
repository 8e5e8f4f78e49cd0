/*
 * Expense and payment line editor: the payment's name, an expense date and amount, a payment date
 * and amount, and the line's read-only BALANCE. makeDate is a local builder for bound date edits,
 * since the shared editor offers only decimal and text builders.
 */
#include "ui/estimate/epay.h"

#include "ui/widgets/dbedits.h"

namespace kalvero {

namespace {

// Makes a date edit parented to the editor and binds it to one field of the payment lines.
DBDateEdit* makeDate(QWidget* parent, Dataset* lines, const char* name, const QString& fieldName) {
    auto* edit = new DBDateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDataset(lines);
    edit->setFieldName(fieldName);
    return edit;
}

} // namespace

TFEPay::TFEPay(Dataset* paymentLines, QSettings& settings, QWidget* parent)
    : LineEditor(paymentLines, settings, QStringLiteral("EPay"), QStringLiteral("Платеж"), parent) {
    setObjectName(QStringLiteral("FEPay"));
    auto* info = new DBEdit(this);
    info->setObjectName(QStringLiteral("E_PNaz"));
    info->setDataset(paymentLines);
    info->setFieldName(QStringLiteral("INFO"));
    addField(QStringLiteral("Название"), info, "Label1");
    addField(QStringLiteral("Дата расхода"),
             makeDate(this, paymentLines, "Date_Ras", QStringLiteral("DATE_R")), "Label2");
    addField(QStringLiteral("Расход"),
             makeDecimal("SumRas", QStringLiteral("SUMMA_R"), QStringLiteral(",0.00;(,0.00)")), "Label3");
    addField(QStringLiteral("Дата оплаты"),
             makeDate(this, paymentLines, "Date_Opl", QStringLiteral("DATE_O")), "Label4");
    addField(QStringLiteral("Оплата"),
             makeDecimal("Sum_Opl", QStringLiteral("SUMMA_O"), QStringLiteral(",0.00;(,0.00)")), "Label5");
    // The balance is a bound text, not an edit, and sits last, under the two amounts it follows
    // from.
    addField(QStringLiteral("Баланс"), makeText("DBT_Balance", QStringLiteral("BALANCE")), "Label6");
    finishLayout();
}

} // namespace kalvero
