/*
 * Coefficient line editor: a read-only heading with the coefficient's NAME and one decimal field
 * for its value. The value is stored in the line's PRICE field and shown with two decimals.
 */
#include "ui/estimate/ekoef.h"

#include "ui/widgets/dbedits.h"

namespace kalvero {

TFEKoef::TFEKoef(Dataset* koefLines, QSettings& settings, QWidget* parent)
    : LineEditor(koefLines, settings, QStringLiteral("EKoef"), QStringLiteral("Коэффициент"), parent) {
    setObjectName(QStringLiteral("FEKoef"));
    addHeading(QStringLiteral("Название коэффициента на смету"), makeText("DBT_Name", QStringLiteral("NAME")),
               "Label1");
    addField(QStringLiteral("Значение"),
             makeDecimal("E_KNum", QStringLiteral("PRICE"), QStringLiteral(",0.00;(,0.00)")), "Label2");
    finishLayout();
}

} // namespace kalvero
