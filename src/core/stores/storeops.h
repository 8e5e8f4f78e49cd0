#pragma once
// Store operations keyed by ids: transfers between stores, purchases into a
// store or for an estimate, tool units chosen for an estimate, material
// issued from stock to an estimate.
//
// Every operation runs all of its statements in one transaction: either all of
// them take effect or none does, so a failure never leaves stock, lines, tool
// units, the transfer journal or the estimate's totals half changed. What it
// changed is announced on the connection, and the datasets showing those
// tables read them again. A refusal the program foresees throws Refusal
// carrying the text to show (before anything is written); a database error
// comes through as FbError with the database's message. The operations write
// from their arguments only, never from a dataset.
//
// Who calls what (TFStore unless noted):
//   B_MoveClick, materials page  moveMaterial(stock row ID, "На склад", E_Num, E_Worker, E_Data);
//                                success -> MsgInfo(transferDoneText())
//   B_MoveClick, tools page      moveTool(unit ID, "На склад", E_Worker, E_Data); the same message
//   Nav_ToolClick (insert)       buyToolsIntoStore(tool ID of the book, quantity of TFVib, selected store)
//   Nav_MaterClick (insert)      buyMaterialIntoStore(material ID of the book, quantity, selected store)
//   B_TBuyClick                  buyToolsForEstimate(estimate, tool ID, quantity, selected store)
//   B_MBuyClick                  buyMaterialForEstimate(estimate, material ID, quantity)
//   B_TSelectClick, Grd_ToolDblClick   chooseTool(estimate, free unit ID)
//   B_MSelectClick, Grd_MatDblClick    after "Добавление со склада" closed with OK:
//                                issueMaterial(estimate, stock row ID, "Количество"); the estimate is
//                                recalculated in the same transaction
// The estimate is the one the estimate window shows; releasing tool units is an
// estimate operation (EstimateOps::releaseTool). Purchases whose selection
// dialog was cancelled call nothing.

#include "core/data/fb.h"
#include "core/data/fixed4.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace kalvero {

namespace StoreText {
inline const QString BadQuantity = QStringLiteral("Неверное количество");
inline const QString NoStore = QStringLiteral("Не выбран склад");
inline const QString NotEnough = QStringLiteral("Нет такого количества!");
inline const QString TransferDone = QStringLiteral("Перенос выполнен");
inline const QString NoEstimate = QStringLiteral("Не выбрана смета");
inline const QString NoTool = QStringLiteral("Инструмент не найден");
inline const QString ToolTaken = QStringLiteral("Инструмент выдан на другую смету");
inline const QString NoBookItem = QStringLiteral("Запись справочника не найдена");
} // namespace StoreText

// Inventory number of the i-th unit bought for an estimate: the first letter
// of the name, the estimate's identifier, "-", i ("D12-1"); no letter for a
// tool without a name.
QString inventoryNumber(const QString& toolName, int estimateId, int unit);

class StoreOps {
public:
    explicit StoreOps(FbConnection& connection) : m_connection(connection) {}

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

    // Tool units of the tools book's item `toolId` bought into a store: the
    // whole part of the quantity, each unit free (no estimate) and without an
    // inventory number. A quantity under one buys nothing. Refusals: "Не
    // выбран склад", "Неверное количество" (not a number, or more units than
    // one purchase can take), "Запись справочника не найдена". Returns the new
    // units' IDs.
    QVector<int> buyToolsIntoStore(int toolId, double quantity, const QVariant& store);
    // Material of the materials book's item `materialId` bought into a store:
    // added to the store's row of the same name (its price kept) or a new row.
    // 0 or less buys nothing (returns 0). Returns the stock row's ID.
    int buyMaterialIntoStore(int materialId, double quantity, const QVariant& store);
    // Tool units bought for an estimate, numbered D12-1, D12-2 ... `store`
    // may be null. Returns the inventory numbers.
    QStringList buyToolsForEstimate(int estimateId, int toolId, double quantity, const QVariant& store);
    // A material line added to an estimate with the quantity as entered; no
    // stock is touched. Returns the line's ID.
    int buyMaterialForEstimate(int estimateId, int materialId, double quantity);

    // Issues a free tool unit to an estimate. Refusals: "Инструмент не
    // найден", "Инструмент выдан на другую смету", "Не выбрана смета".
    void chooseTool(int estimateId, int unitId);

    // Issues `quantity` of a stock row to an estimate: onto its line of the
    // same name and price, or a new line with KOEF 1; the stock keeps its row,
    // at 0 when emptied. A negative quantity returns material from that line to
    // the stock, at most what the line holds. The estimate is recalculated in
    // the same transaction. Refusals: "Нет такого количества!", "Неверное
    // количество" (not a number), "Не выбрана смета". Returns the line's ID.
    int issueMaterial(int estimateId, int stockRowId, double quantity);

private:
    int issueMaterialInScope(int estimateId, int stockRowId, Fixed4 q);
    QVector<int> insertToolUnits(const QVariantMap& tool, int count, const QVariant& store,
                                 const QVariant& estimate, QStringList* numbers);

    FbConnection& m_connection;
};

} // namespace kalvero
