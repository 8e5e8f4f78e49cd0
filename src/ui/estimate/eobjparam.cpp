/*
 * Object parameter line editor: two plain text edits, one for the parameter's NAME and one for its
 * PARAM value. Both are bound to the parameter lines dataset and added as labelled rows in table
 * order.
 */
#include "ui/estimate/eobjparam.h"

#include "ui/widgets/dbedits.h"

namespace kalvero {

TFEObjParam::TFEObjParam(Dataset* parameterLines, QSettings& settings, QWidget* parent)
    : LineEditor(parameterLines, settings, QStringLiteral("EObjParam"), QStringLiteral("Параметр"), parent) {
    setObjectName(QStringLiteral("FEObjParam"));
    const struct {
        const char* name;
        const char* field;
        const char* label;
        const char* labelName;
    } fields[] = {{"E_OName", "NAME", "Параметр", "Label1"}, {"E_OValue", "PARAM", "Значение", "Label2"}};
    for (const auto& f : fields) {
        auto* edit = new DBEdit(this);
        edit->setObjectName(QLatin1String(f.name));
        edit->setDataset(parameterLines);
        edit->setFieldName(QLatin1String(f.field));
        addField(QString::fromUtf8(f.label), edit, f.labelName);
    }
    finishLayout();
}

} // namespace kalvero
