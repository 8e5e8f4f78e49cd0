#pragma once
// Store operations: transfers between stores, purchases into a store or for
// the current estimate, tool units chosen for and returned from an estimate,
// material issued from stock to the estimate.
//
// Every operation runs all of its statements in one transaction: either all of
// them take effect or none does, so a failure never leaves stock, lines, tool
// units or the transfer journal half changed. Afterwards the shared datasets
// that show the touched rows are read again. A refusal the program foresees
// throws Refusal carrying the text to show (before anything is written);
// a database error comes through as FbError with the database's message.
// The current estimate is the current row of Q_Smeta.
//
// Before it writes, an operation cancels a pending change of the store-side
// datasets (the "На склад" list edits the page's row; the navigator's insert
// opens an empty row): the operations write from their arguments only. A
// purchase that buys nothing (quantity under one unit) leaves them as they are.
// A pending edit of the estimate's material lines is posted first.
//
// Who calls what (TFStore unless noted):
//   B_MoveClick, materials page  moveMaterial(Q_ST_Mater ID, "На склад", E_Num, E_Worker, E_Data);
//                                Refusal -> MsgError(text); success -> MsgInfo(transferDoneText())
//   B_MoveClick, tools page      moveTool(current unit ID, "На склад", E_Worker, E_Data); same messages
//                                (take the store chosen in "На склад" before the call: the call cancels
//                                the row's pending change)
//   B_Mov_CansClick              cancelPendingChanges()
//   Nav_ToolClick (insert)       buyToolsIntoStore(toolItem(*Q_Tools), quantity of TFVib, selected store)
//   Nav_MaterClick (insert)      buyMaterialIntoStore(materialItem(*Q_Mater), quantity, selected store)
//   B_TBuyClick                  buyToolsForEstimate(toolItem(*Q_Tools), quantity, selected store)
//   B_MBuyClick                  buyMaterialForEstimate(materialItem(*Q_Mater), quantity)
//   B_TSelectClick, Grd_ToolSelClick   chooseTool(Q_S_ToolFree ID)
//   B_MSelectClick, Grd_MatSelClick    after "Добавление со склада" closed with OK:
//                                issueMaterial(Q_ST_Mater ID, "Количество"); Refusal -> MsgError(text);
//                                the estimate is recalculated inside (SmetaCalc::aSmetaCalc)
//   Grd_Tool in the modes "Все" and choosing a tool: Q_S_ToolFree() (free units of the selected store)
//   TFSmeta aTolDel              returnTool(Q_S_Tool ID) after its confirmation
//   TFSmeta RzToolButton1Click   returnAllTools()
// Selected store: Q_Store's ID_STORE. Purchases whose selection dialog was
// cancelled call nothing.

#include "core/data/shareddatasets.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <stdexcept>

namespace kalvero {

namespace StoreText {
inline const QString BadQuantity = QStringLiteral("Неверное количество");
inline const QString NoStore = QStringLiteral("Не выбран склад");
inline const QString NotEnough = QStringLiteral("Нет такого количества!");
inline const QString TransferDone = QStringLiteral("Перенос выполнен");
inline const QString NoEstimate = QStringLiteral("Не выбрана смета");
inline const QString NoTool = QStringLiteral("Инструмент не найден");
inline const QString ToolTaken = QStringLiteral("Инструмент выдан на другую смету");
} // namespace StoreText

// A tool of the tools book as the selection dialog leaves it.
struct ToolItem {
    QString name, ed, info;
    QVariant price, amortiz;
};

// A material of the materials book as the selection dialog leaves it.
struct MaterialItem {
    QVariant idType;
    QString name, ed, info;
    QVariant price;
};

// The current row of a tools-book / materials-book dataset.
ToolItem toolItem(const Dataset& tools);
MaterialItem materialItem(const Dataset& materials);

// Inventory number of the i-th unit bought for an estimate: the first letter
// of the name, the estimate's identifier, "-", i ("D12-1"); no letter for a
// tool without a name.
QString inventoryNumber(const QString& toolName, int estimateId, int unit);

class StoreOps {
public:
    explicit StoreOps(SharedDatasets& data);
    ~StoreOps();
    StoreOps(const StoreOps&) = delete;
    StoreOps& operator=(const StoreOps&) = delete;

    // How a material transfer changed the stock.
    enum class MoveKind {
        WholeRow,    // q = n, no row of that name in the target: the row itself moved
        WholeMerged, // q = n, the target's row took the quantity, the source row is gone
        PartNew,     // q < n, the row moved with q, a new source row holds the rest
        PartMerged,  // q < n, the target's row took q, a new source row holds the rest
    };
    struct MaterialMove {
        MoveKind kind = MoveKind::WholeRow;
        int targetRowId = 0;    // the stock row in the target store that now holds q
        int remainderRowId = 0; // the new source row (Part* kinds), else 0
        int journalId = 0;
    };

    // Moves `quantity` (four decimals) of a stock row to `targetStore`.
    // Refusals: "Неверное количество" (0 or less), "Не выбран склад" (no
    // target, or the row's own store), "Нет такого количества!" (more than the
    // row holds, or the row is gone). Prices are kept; journal kind 2.
    MaterialMove moveMaterial(int stockRowId, const QVariant& targetStore, double quantity,
                              const QString& worker, const QDate& date);
    // Moves a tool unit to `targetStore`; journal kind 1, quantity 0, its
    // inventory number. Refusals: "Не выбран склад", "Инструмент не найден".
    // Returns the journal row's ID.
    int moveTool(int unitId, const QVariant& targetStore, const QString& worker, const QDate& date);
    static QString transferDoneText() { return StoreText::TransferDone; }

    // Tool units bought into a store: the whole part of the quantity, each
    // unit free (no estimate) and without an inventory number. A quantity
    // under one buys nothing. Refusals: "Не выбран склад", "Неверное
    // количество" (not a number, or more units than one purchase can take).
    // Returns the new units' IDs.
    QVector<int> buyToolsIntoStore(const ToolItem& tool, double quantity, const QVariant& store);
    // Material bought into a store: added to the store's row of the same name
    // (its price kept) or a new row. 0 or less buys nothing (returns 0).
    // Returns the stock row's ID.
    int buyMaterialIntoStore(const MaterialItem& material, double quantity, const QVariant& store);
    // Tool units bought for the current estimate, numbered D12-1, D12-2 ...
    // `store` may be null. Returns the inventory numbers.
    QStringList buyToolsForEstimate(const ToolItem& tool, double quantity, const QVariant& store);
    // A material line added to the current estimate with the quantity as
    // entered; no stock is touched. Returns the line's ID.
    int buyMaterialForEstimate(const MaterialItem& material, double quantity);

    // Issues a tool unit to the current estimate.
    void chooseTool(int unitId);
    // Releases one unit / every unit of the current estimate back to its store.
    void returnTool(int unitId);
    void returnAllTools();

    // Issues `quantity` of a stock row to the current estimate: onto its line
    // of the same name and price, or a new line with KOEF 1; the stock keeps
    // its row, at 0 when emptied. A negative quantity returns material from
    // that line to the stock, at most what the line holds. Then the estimate
    // is recalculated (after the commit: a failing save of the totals comes
    // through as FbError with the issue done). Refusals: "Нет такого
    // количества!", "Неверное количество" (not a number). Returns the line's ID.
    int issueMaterial(int stockRowId, double quantity);

    // Cancels the pending change of the store-side datasets ("Отмена" of the
    // transfer pop-up, or after a refusal).
    void cancelPendingChanges();

    // Free tool units (no estimate) of the store selected in Q_Store, with the
    // store's name as STORE: the tools page of the store window. Opened on
    // first use; follows Q_Store.
    Dataset* Q_S_ToolFree();

private:
    FbConnection& connection() const;
    int currentEstimateId() const;
    void refresh(std::initializer_list<Dataset*> datasets);
    QVector<int> insertToolUnits(const ToolItem& tool, int count, const QVariant& store,
                                 const QVariant& estimate, QStringList* numbers);

    SharedDatasets& m_data;
    std::unique_ptr<Dataset> m_freeTools;
};

} // namespace kalvero
