/*
 * Work line editor: the priced line layout with work captions, the quantity labelled as a volume
 * of work, its own settings section and named edits.
 */
#include "ui/estimate/ework.h"

namespace kalvero {

TFEWork::TFEWork(Dataset* workLines, QSettings& settings, QWidget* parent)
    : PricedLineEditor(workLines, settings,
                       {QStringLiteral("Работа"), QStringLiteral("EWork"),
                        QStringLiteral("Наименование работ"), QStringLiteral("Объем работ"), "E_WKol",
                        "E_WSum", "E_WKoef"},
                       parent) {
    setObjectName(QStringLiteral("FEWork"));
}

} // namespace kalvero
