/*
 * Material line editor: the priced line layout with material captions, its own settings section,
 * and named edits for quantity, price and coefficient.
 */
#include "ui/estimate/emater.h"

namespace kalvero {

TFEMater::TFEMater(Dataset* materialLines, QSettings& settings, QWidget* parent)
    : PricedLineEditor(materialLines, settings,
                       {QStringLiteral("Материал"), QStringLiteral("EMater"),
                        QStringLiteral("Наименование материалов"), QStringLiteral("Количество"), "E_MKol",
                        "E_MSum", "E_MKoef"},
                       parent) {
    setObjectName(QStringLiteral("FEMater"));
}

} // namespace kalvero
