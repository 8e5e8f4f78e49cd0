#include "core/stores/storeops.h"

#include "core/data/fixed4.h"
#include "core/estimate/estimateops.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kalvero {

namespace {

// Beyond this a quantity is a typing accident, and its ten-thousandths
// would no longer fit the fixed-point count.
constexpr double kMaxQuantity = 1e12;
// Tool units of one purchase: each is a row of its own, and the inventory
// number ("D1234567890-1000") must fit its 16 characters.
constexpr qint64 kMaxUnits = 1000;
// The journal keeps 60 characters of a name; a tool unit's may hold 100.
constexpr int kJournalNameWidth = 60;

using Row = QVariantMap;

// The quantity as a four-decimal value; empty when it is not a usable number.
std::optional<Fixed4> quantity4(double quantity) {
    if (!std::isfinite(quantity) || std::fabs(quantity) > kMaxQuantity)
        return std::nullopt;
    return Fixed4::fromDouble(quantity);
}

const QString kQuantityLabel = QStringLiteral("Количество");

// Four-decimal arithmetic that refuses the operation, naming the field, when a
// value or a result leaves the fixed-point range.
template <class F> Fixed4 inRange(const QString& field, F&& f) {
    try {
        return f();
    } catch (const FixedRangeError&) {
        throw Refusal(outOfRangeText(field));
    }
}

Fixed4 fixed(const QVariant& value, const QString& field = kQuantityLabel) {
    return inRange(field, [&] { return Fixed4::fromDouble(value.isNull() ? 0.0 : value.toDouble()); });
}

Fixed4 plus(Fixed4 a, Fixed4 b) {
    return inRange(kQuantityLabel, [&] { return a + b; });
}

Fixed4 minus(Fixed4 a, Fixed4 b) {
    return inRange(kQuantityLabel, [&] { return a - b; });
}

// A price or percentage taken with four decimals; an empty one stays empty.
QVariant fixedOrNull(const QVariant& value, const QString& field) {
    return value.isNull() ? QVariant() : QVariant(fixed(value, field).toDouble());
}

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Names are compared exactly (case and trailing spaces count); an empty name
// and no name are alike.
bool sameName(const QVariant& a, const QVariant& b) {
    return a.toString() == b.toString();
}

bool noStore(const QVariant& store) {
    return store.isNull() || store.toInt() == 0;
}

std::optional<Row> selectRow(FbConnection& c, const QString& sql, const QVariantMap& params) {
    const QVector<Row> rows = c.select(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The store that goods come into is locked until the transaction ends: two
// desktops bringing the same material into it add to one row, and a store
// being deleted meanwhile is either gone first or sees the goods.
void requireStore(FbConnection& c, const QVariant& store) {
    if (noStore(store) ||
        !selectRow(c, "SELECT ID_STORE FROM STORES WHERE ID_STORE = :ID WITH LOCK", {{"ID", store}}))
        throw Refusal(StoreText::NoStore);
}

// Both stores of a transfer, locked in the order of their keys before any
// row of stock: two transfers between the same stores in opposite directions
// wait for each other instead of each holding a row the other needs (which
// only the lock timeout would end). `table` holds the row that moves.
void lockStoresOf(FbConnection& c, const char* table, int rowId, const QVariant& targetStore) {
    const std::optional<Row> row =
        selectRow(c, QStringLiteral("SELECT ID_STORE FROM %1 WHERE ID = :ID").arg(QLatin1String(table)),
                  {{"ID", rowId}});
    QList<int> stores{targetStore.toInt()};
    if (row && !noStore(row->value("ID_STORE")))
        stores.append(row->value("ID_STORE").toInt());
    std::sort(stores.begin(), stores.end());
    stores.erase(std::unique(stores.begin(), stores.end()), stores.end());
    for (int store : stores)
        c.select("SELECT ID_STORE FROM STORES WHERE ID_STORE = :ID WITH LOCK", {{"ID", store}});
}

// The estimate is locked as the calculation that follows an issue locks it: one
// desktop at a time changes its lines from the stores.
void requireEstimate(FbConnection& c, int estimateId, bool lock = false) {
    const char* sql = lock ? "SELECT ID_SMETA FROM SMETA WHERE ID_SMETA = :ID WITH LOCK"
                           : "SELECT ID_SMETA FROM SMETA WHERE ID_SMETA = :ID";
    if (!selectRow(c, sql, {{"ID", estimateId}}))
        throw Refusal(StoreText::NoEstimate);
}

// The store's stock row of this name, the first one if the store holds
// several, locked and read again: what it holds is added to.
std::optional<Row> sameNameRow(FbConnection& c, const QVariant& store, const QVariant& name) {
    for (const Row& row :
         c.select("SELECT ID, NAME FROM ST_MATERIALS WHERE ID_STORE = :S ORDER BY ID", {{"S", store}})) {
        if (sameName(row.value("NAME"), name))
            return selectRow(c, "SELECT ID, NAME, NUM FROM ST_MATERIALS WHERE ID = :ID WITH LOCK",
                             {{"ID", row.value("ID")}});
    }
    return std::nullopt;
}

// An item of a book, read by its key when the purchase is made.
Row bookItem(FbConnection& c, const QString& columns, const QString& table, const QString& key, int id) {
    const std::optional<Row> item = selectRow(
        c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :ID").arg(columns, table, key), {{"ID", id}});
    if (!item)
        throw Refusal(StoreText::NoBookItem);
    return *item;
}

int writeJournal(FbConnection& c, int kind, const QVariant& from, const QVariant& to, const Row& goods,
                 const QVariant& quantity, const QString& worker, const QDate& date) {
    const Row id = c.execute(
        "INSERT INTO ST_OPERS (ID, TYPE_OPER, ID_STORE_FROM, ID_STORE_TO, NAME, ED, PRICE, NUM, INFO, "
        "DATE_OPER, WORKER, SHIFR) VALUES (NEXT VALUE FOR GEN_ST_OPERS_ID, :TYPE_OPER, :ID_STORE_FROM, "
        ":ID_STORE_TO, :NAME, :ED, :PRICE, :NUM, :INFO, :DATE_OPER, :WORKER, :SHIFR) RETURNING ID",
        {{"TYPE_OPER", kind},
         {"ID_STORE_FROM", from},
         {"ID_STORE_TO", to},
         // A unit's name may be longer than the journal keeps: the record is cut, the move is not refused.
         {"NAME", textOrNull(goods.value("NAME").toString().left(kJournalNameWidth))},
         {"ED", goods.value("ED")},
         {"PRICE", fixedOrNull(goods.value("PRICE"), QStringLiteral("Цена"))},
         {"NUM", quantity},
         {"INFO", goods.value("INFO")},
         {"DATE_OPER", date.isValid() ? QVariant(date) : QVariant()},
         {"WORKER", textOrNull(worker)},
         {"SHIFR", goods.value("SHIFR")}});
    return id.value("ID").toInt();
}

} // namespace

QString inventoryNumber(const QString& toolName, int estimateId, int unit) {
    const QString name = toolName.trimmed();
    // One character, a surrogate pair included.
    const QString letter = name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
    return QStringLiteral("%1%2-%3").arg(letter).arg(estimateId).arg(unit);
}

// ---------------------------------------------------------------------------
// Transfers

StoreOps::MaterialMove StoreOps::moveMaterial(int stockRowId, const QVariant& targetStore, double quantity,
                                              const QString& worker, const QDate& date) {
    const std::optional<Fixed4> q = quantity4(quantity);
    if (!q || *q <= Fixed4())
        throw Refusal(StoreText::BadQuantity);
    if (noStore(targetStore))
        throw Refusal(StoreText::NoStore);

    FbConnection& c = m_connection;
    return repeatOnConflict(c, [&] {
        MaterialMove result;
        TransactionScope scope(c);
        lockStoresOf(c, "ST_MATERIALS", stockRowId, targetStore);
        // The quantity is read from the locked row: nobody else moves it until this ends.
        const std::optional<Row> source = selectRow(c,
                                                    "SELECT ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, "
                                                    "INFO FROM ST_MATERIALS WHERE ID = :ID WITH LOCK",
                                                    {{"ID", stockRowId}});
        if (!source)
            throw Refusal(StoreText::NotEnough);
        const QVariant from = source->value("ID_STORE");
        if (!from.isNull() && from.toInt() == targetStore.toInt())
            throw Refusal(StoreText::NoStore);
        requireStore(c, targetStore);
        const Fixed4 n = fixed(source->value("NUM"));
        if (*q > n)
            throw Refusal(StoreText::NotEnough);

        std::optional<Row> target = sameNameRow(c, targetStore, source->value("NAME"));

        const bool whole = *q == n;
        if (target) {
            c.execute("DELETE FROM ST_MATERIALS WHERE ID = :ID", {{"ID", stockRowId}});
            c.execute(
                "UPDATE ST_MATERIALS SET NUM = :NUM WHERE ID = :ID",
                {{"NUM", plus(fixed(target->value("NUM")), *q).toDouble()}, {"ID", target->value("ID")}});
            result.targetRowId = target->value("ID").toInt();
            result.kind = whole ? MoveKind::WholeMerged : MoveKind::PartMerged;
        } else if (whole) {
            c.execute("UPDATE ST_MATERIALS SET ID_STORE = :T WHERE ID = :ID",
                      {{"T", targetStore}, {"ID", stockRowId}});
            result.targetRowId = stockRowId;
            result.kind = MoveKind::WholeRow;
        } else {
            c.execute("UPDATE ST_MATERIALS SET ID_STORE = :T, NUM = :NUM WHERE ID = :ID",
                      {{"T", targetStore}, {"NUM", q->toDouble()}, {"ID", stockRowId}});
            result.targetRowId = stockRowId;
            result.kind = MoveKind::PartNew;
        }
        if (!whole) {
            // The rest stays in the source store as a new row, without the coefficient.
            const Row id = c.execute(
                "INSERT INTO ST_MATERIALS (ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, INFO) VALUES "
                "(NEXT VALUE FOR GEN_ST_MATERIALS_ID, :ID_TYPE, :ID_STORE, :NAME, :ED, :PRICE, :NUM, :INFO) "
                "RETURNING ID",
                {{"ID_TYPE", source->value("ID_TYPE")},
                 {"ID_STORE", from},
                 {"NAME", source->value("NAME")},
                 {"ED", source->value("ED")},
                 {"PRICE", fixedOrNull(source->value("PRICE"), QStringLiteral("Цена"))},
                 {"NUM", minus(n, *q).toDouble()},
                 {"INFO", source->value("INFO")}});
            result.remainderRowId = id.value("ID").toInt();
        }
        result.journalId = writeJournal(c, 2, from, targetStore, *source, q->toDouble(), worker, date);
        // Rows change stores: every list of stock reads the table again.
        c.noteChanged(TableChanges().table("ST_MATERIALS").table("ST_OPERS"));
        scope.commit();
        return result;
    });
}

int StoreOps::moveTool(int unitId, const QVariant& targetStore, const QString& worker, const QDate& date) {
    if (noStore(targetStore))
        throw Refusal(StoreText::NoStore);
    FbConnection& c = m_connection;
    return runInTransaction(c, [&] {
        lockStoresOf(c, "S_TOOLS", unitId, targetStore);
        // Locked: a unit moved or chosen meanwhile is seen as it is now.
        const std::optional<Row> unit = selectRow(
            c, "SELECT ID, ID_STORE, NAME, ED, PRICE, INFO, SHIFR FROM S_TOOLS WHERE ID = :ID WITH LOCK",
            {{"ID", unitId}});
        if (!unit)
            throw Refusal(StoreText::NoTool);
        const QVariant from = unit->value("ID_STORE");
        if (!from.isNull() && from.toInt() == targetStore.toInt())
            throw Refusal(StoreText::NoStore);
        requireStore(c, targetStore);
        c.execute("UPDATE S_TOOLS SET ID_STORE = :T WHERE ID = :ID", {{"T", targetStore}, {"ID", unitId}});
        const int journalId = writeJournal(c, 1, from, targetStore, *unit, 0.0, worker, date);
        c.noteChanged(TableChanges().table("S_TOOLS").table("ST_OPERS"));
        return journalId;
    });
}

// ---------------------------------------------------------------------------
// Purchases

QVector<int> StoreOps::insertToolUnits(const QVariantMap& tool, int count, const QVariant& store,
                                       const QVariant& estimate, QStringList* numbers) {
    FbConnection& c = m_connection;
    FbStatement insert(
        c, "INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, ED, PRICE_BEG, PRICE, INFO, AMORTIZ, "
           "SHIFR) VALUES (NEXT VALUE FOR GEN_S_TOOLS_ID, :ID_SMETA, :ID_STORE, :NAME, :ED, :PRICE, "
           ":PRICE, :INFO, :AMORTIZ, :SHIFR) RETURNING ID");
    const QString name = tool.value("NAME").toString();
    insert.setParams({{"ID_SMETA", estimate},
                      {"ID_STORE", store},
                      {"NAME", textOrNull(name)},
                      {"ED", textOrNull(tool.value("ED").toString())},
                      {"PRICE", fixedOrNull(tool.value("PRICE"), QStringLiteral("Цена"))},
                      {"INFO", textOrNull(tool.value("INFO").toString())},
                      {"AMORTIZ", fixedOrNull(tool.value("AMORTIZ"), QStringLiteral("% амортиз."))}});
    QVector<int> ids;
    for (int i = 1; i <= count; ++i) {
        QVariant number;
        if (numbers) {
            number = inventoryNumber(name, estimate.toInt(), i);
            numbers->append(number.toString());
        }
        insert.setParam("SHIFR", number);
        insert.execute();
        ids.append(insert.value("ID").toInt());
    }
    c.noteChanged(TableChanges().table("S_TOOLS"));
    return ids;
}

namespace {

// Units in a purchase: the whole part of the quantity; 0 when under one.
int unitCount(double quantity) {
    const std::optional<Fixed4> q = quantity4(quantity);
    if (!q)
        throw Refusal(StoreText::BadQuantity);
    if (*q <= Fixed4())
        return 0;
    const qint64 count = q->units() / 10000;
    if (count > kMaxUnits)
        throw Refusal(StoreText::BadQuantity);
    return int(count);
}

const QString kToolColumns = QStringLiteral("NAME, ED, PRICE, INFO, AMORTIZ");
const QString kMaterialColumns = QStringLiteral("ID_TYPE, NAME, ED, PRICE, INFO");

} // namespace

QVector<int> StoreOps::buyToolsIntoStore(int toolId, double quantity, const QVariant& store) {
    const int count = unitCount(quantity);
    if (count == 0)
        return {};
    FbConnection& c = m_connection;
    return runInTransaction(c, [&] {
        requireStore(c, store);
        const Row tool = bookItem(c, kToolColumns, "TOOLS", "ID_TOOL", toolId);
        // Bought into a store, a unit stays free until it is chosen for an estimate.
        const QVector<int> ids = insertToolUnits(tool, count, store, QVariant(), nullptr);
        return ids;
    });
}

int StoreOps::buyMaterialIntoStore(int materialId, double quantity, const QVariant& store) {
    const std::optional<Fixed4> q = quantity4(quantity);
    if (!q)
        throw Refusal(StoreText::BadQuantity);
    if (*q <= Fixed4())
        return 0;
    FbConnection& c = m_connection;
    return runInTransaction(c, [&] {
        requireStore(c, store);
        const Row material = bookItem(c, kMaterialColumns, "MATERIALS", "ID_MATERIAL", materialId);
        const std::optional<Row> existing = sameNameRow(c, store, material.value("NAME"));
        int rowId = 0;
        if (existing) {
            rowId = existing->value("ID").toInt();
            c.execute("UPDATE ST_MATERIALS SET NUM = :NUM WHERE ID = :ID",
                      {{"NUM", plus(fixed(existing->value("NUM")), *q).toDouble()}, {"ID", rowId}});
            c.noteChanged(TableChanges().row("ST_MATERIALS", rowId));
        } else {
            const Row id = c.execute(
                "INSERT INTO ST_MATERIALS (ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, INFO) VALUES "
                "(NEXT VALUE FOR GEN_ST_MATERIALS_ID, :ID_TYPE, :ID_STORE, :NAME, :ED, :PRICE, :NUM, :INFO) "
                "RETURNING ID",
                {{"ID_TYPE", material.value("ID_TYPE")},
                 {"ID_STORE", store},
                 {"NAME", textOrNull(material.value("NAME").toString())},
                 {"ED", textOrNull(material.value("ED").toString())},
                 {"PRICE", fixedOrNull(material.value("PRICE"), QStringLiteral("Стоимость"))},
                 {"NUM", q->toDouble()},
                 {"INFO", textOrNull(material.value("INFO").toString())}});
            rowId = id.value("ID").toInt();
            c.noteChanged(TableChanges().table("ST_MATERIALS"));
        }
        return rowId;
    });
}

QStringList StoreOps::buyToolsForEstimate(int estimateId, int toolId, double quantity,
                                          const QVariant& store) {
    const int count = unitCount(quantity);
    if (count == 0)
        return {};
    FbConnection& c = m_connection;
    return runInTransaction(c, [&] {
        requireEstimate(c, estimateId);
        if (!noStore(store))
            requireStore(c, store);
        const Row tool = bookItem(c, kToolColumns, "TOOLS", "ID_TOOL", toolId);
        QStringList numbers;
        insertToolUnits(tool, count, noStore(store) ? QVariant() : store, estimateId, &numbers);
        return numbers;
    });
}

int StoreOps::buyMaterialForEstimate(int estimateId, int materialId, double quantity) {
    if (!quantity4(quantity))
        throw Refusal(StoreText::BadQuantity);
    FbConnection& c = m_connection;
    return runInTransaction(c, [&] {
        requireEstimate(c, estimateId);
        const Row material = bookItem(c, kMaterialColumns, "MATERIALS", "ID_MATERIAL", materialId);
        const Row id =
            c.execute("INSERT INTO S_MATERIALS (ID, ID_TYPE, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES "
                      "(NEXT VALUE FOR GEN_S_MATERIALS_ID, :ID_TYPE, :ID_SMETA, :NAME, :ED, :PRICE, :NUM, 1) "
                      "RETURNING ID",
                      {{"ID_TYPE", material.value("ID_TYPE")},
                       {"ID_SMETA", estimateId},
                       {"NAME", textOrNull(material.value("NAME").toString())},
                       {"ED", textOrNull(material.value("ED").toString())},
                       {"PRICE", material.value("PRICE")},
                       {"NUM", quantity}});
        c.noteChanged(TableChanges().table("S_MATERIALS"));
        return id.value("ID").toInt();
    });
}

// ---------------------------------------------------------------------------
// Tool units and estimates

void StoreOps::chooseTool(int estimateId, int unitId) {
    FbConnection& c = m_connection;
    runInTransaction(c, [&] {
        requireEstimate(c, estimateId);
        // Locked: two desktops choosing the same unit cannot both find it free.
        const std::optional<Row> unit =
            selectRow(c, "SELECT ID_SMETA FROM S_TOOLS WHERE ID = :ID WITH LOCK", {{"ID", unitId}});
        if (!unit)
            throw Refusal(StoreText::NoTool);
        const QVariant holder = unit->value("ID_SMETA");
        if (!holder.isNull() && holder.toInt() != estimateId)
            throw Refusal(StoreText::ToolTaken);
        c.execute("UPDATE S_TOOLS set ID_SMETA=:ID_SMETA where ID=:ID",
                  {{"ID_SMETA", estimateId}, {"ID", unitId}});
        // The unit moves from the store's free list to the estimate's: both read again.
        c.noteChanged(TableChanges().table("S_TOOLS"));
    });
}

// ---------------------------------------------------------------------------
// Issue of material

int StoreOps::issueMaterial(int estimateId, int stockRowId, double quantity) {
    const std::optional<Fixed4> q = quantity4(quantity);
    if (!q)
        throw Refusal(StoreText::BadQuantity);
    FbConnection& c = m_connection;
    return repeatOnConflict(c, [&] { return issueMaterialInScope(estimateId, stockRowId, *q); });
}

int StoreOps::issueMaterialInScope(int estimateId, int stockRowId, Fixed4 q) {
    FbConnection& c = m_connection;
    TransactionScope scope(c);
    // The estimate first, as its calculation locks it: its lines change from one desktop at a time.
    requireEstimate(c, estimateId, true);
    // The stock is read from the locked row: what is checked is what is taken.
    const std::optional<Row> stock =
        selectRow(c, "SELECT ID, ID_TYPE, NAME, ED, PRICE, NUM FROM ST_MATERIALS WHERE ID = :ID WITH LOCK",
                  {{"ID", stockRowId}});
    if (!stock)
        throw Refusal(StoreText::NotEnough);
    const Fixed4 n = fixed(stock->value("NUM"));
    if (q > n)
        throw Refusal(StoreText::NotEnough);

    // The estimate's line of exactly this name and price.
    std::optional<Row> line;
    for (const Row& row :
         c.select("SELECT ID, NAME, PRICE, NUM FROM S_MATERIALS WHERE ID_SMETA = :S ORDER BY ID",
                  {{"S", estimateId}})) {
        if (sameName(row.value("NAME"), stock->value("NAME")) &&
            row.value("PRICE").isNull() == stock->value("PRICE").isNull() &&
            row.value("PRICE").toDouble() == stock->value("PRICE").toDouble()) {
            // Locked and read again: what it holds is added to or taken from.
            line = selectRow(c, "SELECT ID, NAME, PRICE, NUM FROM S_MATERIALS WHERE ID = :ID WITH LOCK",
                             {{"ID", row.value("ID")}});
            break;
        }
    }
    // Material goes back to the store only from the line that holds it.
    if (q < Fixed4() && (!line || fixed(line->value("NUM")) < minus(Fixed4(), q)))
        throw Refusal(StoreText::NotEnough);

    int lineId = 0;
    if (line) {
        lineId = line->value("ID").toInt();
        c.execute("UPDATE S_MATERIALS SET NUM = :NUM WHERE ID = :ID",
                  {{"NUM", plus(fixed(line->value("NUM")), q).toDouble()}, {"ID", lineId}});
        c.noteChanged(TableChanges().row("S_MATERIALS", lineId));
    } else {
        const Row id =
            c.execute("INSERT INTO S_MATERIALS (ID, ID_TYPE, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES "
                      "(NEXT VALUE FOR GEN_S_MATERIALS_ID, :ID_TYPE, :ID_SMETA, :NAME, :ED, :PRICE, :NUM, 1) "
                      "RETURNING ID",
                      {{"ID_TYPE", stock->value("ID_TYPE")},
                       {"ID_SMETA", estimateId},
                       {"NAME", stock->value("NAME")},
                       {"ED", stock->value("ED")},
                       {"PRICE", stock->value("PRICE")},
                       {"NUM", q.toDouble()}});
        lineId = id.value("ID").toInt();
        c.noteChanged(TableChanges().table("S_MATERIALS"));
    }
    // An emptied row stays in the store with 0.
    c.execute("UPDATE ST_MATERIALS SET NUM = :NUM WHERE ID = :ID",
              {{"NUM", minus(n, q).toDouble()}, {"ID", stockRowId}});
    c.noteChanged(TableChanges().row("ST_MATERIALS", stockRowId));
    // The totals follow in the same transaction: no stock moves without them.
    EstimateOps(c).calculate(estimateId);
    scope.commit();
    return lineId;
}

} // namespace kalvero
