#include "core/app/operations.h"

namespace kalvero {

void Operations::bind(SharedDatasets& data) {
    const auto estimateWriter = [this](const RowDraft& row) { return estimates.saveRow(row); };
    for (Dataset* ds : {data.Q_Smeta, data.Q_S_Mater, data.Q_S_Works, data.Q_S_Koef, data.Q_S_Payment,
                        data.Q_Obj_Param, data.Q_S_Tool})
        ds->setWriter(estimateWriter);
    data.Q_Tree->setWriter([this](const RowDraft& row) { return journal.saveSection(row); });
    data.Q_Cfg->setWriter([this](const RowDraft& row) { return settings.save(row); });
}

} // namespace kalvero
