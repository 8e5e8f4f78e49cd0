/*
 * Connects the shared datasets to the operation objects. The estimate datasets, the section tree
 * and the settings row get writers that call the matching operation, and each book dataset gets a
 * remover that deletes through the books' operation.
 */
#include "core/app/operations.h"

namespace kalvero {

void Operations::bind(SharedDatasets& data) {
    const auto estimateWriter = [this](const RowDraft& row) { return estimates.saveRow(row); };
    for (Dataset* ds : {data.Q_Smeta, data.Q_S_Mater, data.Q_S_Works, data.Q_S_Koef, data.Q_S_Payment,
                        data.Q_Obj_Param, data.Q_S_Tool})
        ds->setWriter(estimateWriter);
    data.Q_Tree->setWriter([this](const RowDraft& row) { return journal.saveSection(row); });
    data.Q_Cfg->setWriter([this](const RowDraft& row) { return settings.save(row); });
    for (Dataset* ds :
         {data.Q_Type_Cust, data.Q_Type_Cont, data.Q_Type_Obj, data.Q_Type_Work, data.Q_Type_Mater,
          data.Q_Type_Koef, data.Q_Type_Tool, data.Q_Type_Store, data.Q_Custom, data.Q_Contr, data.Q_Obj,
          data.Q_Work, data.Q_Mater, data.Q_Koef, data.Q_Tools, data.Q_Store, data.Q_Stores}) {
        // Table and key field are read once here and captured by value, so each remover deletes
        // from the table its dataset named at bind time.
        const QString table = ds->updateTable();
        const QString keyField = ds->keyField();
        ds->setRemover(
            [this, table, keyField](const QVariant& key) { books.deleteRow(table, keyField, key); });
    }
}

} // namespace kalvero
