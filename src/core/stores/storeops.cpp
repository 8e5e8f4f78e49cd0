#include "core/stores/storeops.h"

#include "core/data/fixed4.h"
#include "core/estimate/smetacalc.h"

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

Fixed4 fixed(const QVariant& value) {
    return Fixed4::fromDouble(value.isNull() ? 0.0 : value.toDouble());
}

// A price or percentage taken with four decimals; an empty one stays empty.
QVariant fixedOrNull(const QVariant& value) {
    return value.isNull() ? QVariant() : QVariant(fixed(value).toDouble());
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

void requireStore(FbConnection& c, const QVariant& store) {
    if (noStore(store) || !selectRow(c, "SELECT ID_STORE FROM STORES WHERE ID_STORE = :ID", {{"ID", store}}))
        throw Refusal(StoreText::NoStore);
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
         {"PRICE", fixedOrNull(goods.value("PRICE"))},
         {"NUM", quantity},
         {"INFO", goods.value("INFO")},
         {"DATE_OPER", date.isValid() ? QVariant(date) : QVariant()},
         {"WORKER", textOrNull(worker)},
         {"SHIFR", goods.value("SHIFR")}});
    return id.value("ID").toInt();
}

} // namespace

ToolItem toolItem(const Dataset& tools) {
    return {tools.value("NAME").toString(), tools.value("ED").toString(), tools.value("INFO").toString(),
            tools.value("PRICE"), tools.value("AMORTIZ")};
}

MaterialItem materialItem(const Dataset& materials) {
    return {materials.value("ID_TYPE"), materials.value("NAME").toString(), materials.value("ED").toString(),
            materials.value("INFO").toString(), materials.value("PRICE")};
}

QString inventoryNumber(const QString& toolName, int estimateId, int unit) {
    const QString name = toolName.trimmed();
    // One character, a surrogate pair included.
    const QString letter = name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
    return QStringLiteral("%1%2-%3").arg(letter).arg(estimateId).arg(unit);
}

StoreOps::StoreOps(SharedDatasets& data) : m_data(data) {}

StoreOps::~StoreOps() = default;

FbConnection& StoreOps::connection() const {
    return m_data.Q_Store->connection();
}

int StoreOps::currentEstimateId() const {
    const Dataset& smeta = *m_data.Q_Smeta;
    const QVariant id = smeta.isActive() ? smeta.value("ID_SMETA") : QVariant();
    if (id.isNull())
        throw Refusal(StoreText::NoEstimate);
    return id.toInt();
}

void StoreOps::refresh(std::initializer_list<Dataset*> datasets) {
    for (Dataset* ds : datasets) {
        if (!ds || !ds->isActive())
            continue;
        if (ds->isEditing())
            ds->cancel();
        ds->refresh();
    }
}

void StoreOps::cancelPendingChanges() {
    for (Dataset* ds : {m_data.Q_ST_Mater, m_data.QQ_ST_Mater, m_data.Q_S_Tool, m_freeTools.get()})
        if (ds && ds->isEditing())
            ds->cancel();
}

Dataset* StoreOps::Q_S_ToolFree() {
    if (!m_freeTools) {
        m_freeTools = std::make_unique<Dataset>(connection(), QStringLiteral("Q_S_ToolFree"));
        Dataset* ds = m_freeTools.get();
        ds->setSql({"select t.*,s.NAME as STORE from S_TOOLS t",
                    "left join STORES s on t.ID_STORE=s.ID_STORE",
                    "where (t.ID_SMETA is null) and t.ID_STORE=:ID_STORE"});
        ds->setUpdateTable("S_TOOLS", "ID", "GEN_S_TOOLS_ID");
        ds->setMaster(m_data.Q_Store, "ID_STORE", "ID_STORE", "ID_STORE");
        // The same columns as the estimate's tool list, so one grid layout serves both.
        for (const char* hidden :
             {"ID", "ID_TYPE", "ID_SMETA", "ID_STORE", "ED", "PRICE_BEG", "NUM", "AMORTIZ"})
            ds->fieldDef(hidden).visible = false;
        ds->fieldDef("NAME").displayLabel = "Название";
        ds->fieldDef("SHIFR").displayLabel = "Инв.номер";
        ds->fieldDef("PRICE").displayLabel = "Ост.стоим.";
        ds->fieldDef("PRICE").displayFormat = "0.00";
        ds->fieldDef("INFO").displayLabel = "Описание";
        ds->fieldDef("STORE").displayLabel = "Место хран.";
    }
    if (!m_freeTools->isActive() && connection().isOpen())
        m_freeTools->open();
    return m_freeTools.get();
}

// ---------------------------------------------------------------------------
// Transfers

StoreOps::MaterialMove StoreOps::moveMaterial(int stockRowId, const QVariant& targetStore, double quantity,
                                              const QString& worker, const QDate& date) {
    cancelPendingChanges();
    const std::optional<Fixed4> q = quantity4(quantity);
    if (!q || *q <= Fixed4())
        throw Refusal(StoreText::BadQuantity);
    if (noStore(targetStore))
        throw Refusal(StoreText::NoStore);

    FbConnection& c = connection();
    MaterialMove result;
    {
        TransactionScope scope(c);
        const std::optional<Row> source = selectRow(
            c, "SELECT ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, INFO FROM ST_MATERIALS WHERE ID = :ID",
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

        // The target store's row of the same name, the first one if the store holds several.
        std::optional<Row> target;
        for (const Row& row :
             c.select("SELECT ID, NAME, NUM FROM ST_MATERIALS WHERE ID_STORE = :T ORDER BY ID",
                      {{"T", targetStore}})) {
            if (sameName(row.value("NAME"), source->value("NAME"))) {
                target = row;
                break;
            }
        }

        const bool whole = *q == n;
        if (target) {
            c.execute("DELETE FROM ST_MATERIALS WHERE ID = :ID", {{"ID", stockRowId}});
            c.execute("UPDATE ST_MATERIALS SET NUM = :NUM WHERE ID = :ID",
                      {{"NUM", (fixed(target->value("NUM")) + *q).toDouble()}, {"ID", target->value("ID")}});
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
                 {"PRICE", fixedOrNull(source->value("PRICE"))},
                 {"NUM", (n - *q).toDouble()},
                 {"INFO", source->value("INFO")}});
            result.remainderRowId = id.value("ID").toInt();
        }
        result.journalId = writeJournal(c, 2, from, targetStore, *source, q->toDouble(), worker, date);
        scope.commit();
    }
    refresh({m_data.Q_ST_Mater, m_data.QQ_ST_Mater, m_data.Q_ST_Opers});
    return result;
}

int StoreOps::moveTool(int unitId, const QVariant& targetStore, const QString& worker, const QDate& date) {
    cancelPendingChanges();
    if (noStore(targetStore))
        throw Refusal(StoreText::NoStore);
    FbConnection& c = connection();
    int journalId = 0;
    {
        TransactionScope scope(c);
        const std::optional<Row> unit =
            selectRow(c, "SELECT ID, ID_STORE, NAME, ED, PRICE, INFO, SHIFR FROM S_TOOLS WHERE ID = :ID",
                      {{"ID", unitId}});
        if (!unit)
            throw Refusal(StoreText::NoTool);
        const QVariant from = unit->value("ID_STORE");
        if (!from.isNull() && from.toInt() == targetStore.toInt())
            throw Refusal(StoreText::NoStore);
        requireStore(c, targetStore);
        c.execute("UPDATE S_TOOLS SET ID_STORE = :T WHERE ID = :ID", {{"T", targetStore}, {"ID", unitId}});
        journalId = writeJournal(c, 1, from, targetStore, *unit, 0.0, worker, date);
        scope.commit();
    }
    refresh({m_freeTools.get(), m_data.Q_S_Tool, m_data.Q_ST_Opers});
    return journalId;
}

// ---------------------------------------------------------------------------
// Purchases

QVector<int> StoreOps::insertToolUnits(const ToolItem& tool, int count, const QVariant& store,
                                       const QVariant& estimate, QStringList* numbers) {
    FbConnection& c = connection();
    FbStatement insert(
        c, "INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, ED, PRICE_BEG, PRICE, INFO, AMORTIZ, "
           "SHIFR) VALUES (NEXT VALUE FOR GEN_S_TOOLS_ID, :ID_SMETA, :ID_STORE, :NAME, :ED, :PRICE, "
           ":PRICE, :INFO, :AMORTIZ, :SHIFR) RETURNING ID");
    insert.setParams({{"ID_SMETA", estimate},
                      {"ID_STORE", store},
                      {"NAME", textOrNull(tool.name)},
                      {"ED", textOrNull(tool.ed)},
                      {"PRICE", fixedOrNull(tool.price)},
                      {"INFO", textOrNull(tool.info)},
                      {"AMORTIZ", fixedOrNull(tool.amortiz)}});
    QVector<int> ids;
    for (int i = 1; i <= count; ++i) {
        QVariant number;
        if (numbers) {
            number = inventoryNumber(tool.name, estimate.toInt(), i);
            numbers->append(number.toString());
        }
        insert.setParam("SHIFR", number);
        insert.execute();
        ids.append(insert.value("ID").toInt());
    }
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

} // namespace

QVector<int> StoreOps::buyToolsIntoStore(const ToolItem& tool, double quantity, const QVariant& store) {
    const int count = unitCount(quantity);
    if (count == 0)
        return {};
    cancelPendingChanges();
    FbConnection& c = connection();
    QVector<int> ids;
    {
        TransactionScope scope(c);
        requireStore(c, store);
        // Bought into a store, a unit stays free until it is chosen for an estimate.
        ids = insertToolUnits(tool, count, store, QVariant(), nullptr);
        scope.commit();
    }
    refresh({m_freeTools.get()});
    return ids;
}

int StoreOps::buyMaterialIntoStore(const MaterialItem& material, double quantity, const QVariant& store) {
    const std::optional<Fixed4> q = quantity4(quantity);
    if (!q)
        throw Refusal(StoreText::BadQuantity);
    if (*q <= Fixed4())
        return 0;
    cancelPendingChanges();
    FbConnection& c = connection();
    int rowId = 0;
    {
        TransactionScope scope(c);
        requireStore(c, store);
        std::optional<Row> existing;
        for (const Row& row : c.select(
                 "SELECT ID, NAME, NUM FROM ST_MATERIALS WHERE ID_STORE = :S ORDER BY ID", {{"S", store}})) {
            if (sameName(row.value("NAME"), material.name)) {
                existing = row;
                break;
            }
        }
        if (existing) {
            rowId = existing->value("ID").toInt();
            c.execute("UPDATE ST_MATERIALS SET NUM = :NUM WHERE ID = :ID",
                      {{"NUM", (fixed(existing->value("NUM")) + *q).toDouble()}, {"ID", rowId}});
        } else {
            const Row id = c.execute(
                "INSERT INTO ST_MATERIALS (ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, INFO) VALUES "
                "(NEXT VALUE FOR GEN_ST_MATERIALS_ID, :ID_TYPE, :ID_STORE, :NAME, :ED, :PRICE, :NUM, :INFO) "
                "RETURNING ID",
                {{"ID_TYPE", material.idType},
                 {"ID_STORE", store},
                 {"NAME", textOrNull(material.name)},
                 {"ED", textOrNull(material.ed)},
                 {"PRICE", fixedOrNull(material.price)},
                 {"NUM", q->toDouble()},
                 {"INFO", textOrNull(material.info)}});
            rowId = id.value("ID").toInt();
        }
        scope.commit();
    }
    refresh({m_data.Q_ST_Mater, m_data.QQ_ST_Mater});
    return rowId;
}

QStringList StoreOps::buyToolsForEstimate(const ToolItem& tool, double quantity, const QVariant& store) {
    const int count = unitCount(quantity);
    if (count == 0)
        return {};
    cancelPendingChanges();
    const int estimate = currentEstimateId();
    FbConnection& c = connection();
    QStringList numbers;
    {
        TransactionScope scope(c);
        if (!noStore(store))
            requireStore(c, store);
        insertToolUnits(tool, count, noStore(store) ? QVariant() : store, estimate, &numbers);
        scope.commit();
    }
    refresh({m_data.Q_S_Tool});
    return numbers;
}

int StoreOps::buyMaterialForEstimate(const MaterialItem& material, double quantity) {
    if (!quantity4(quantity))
        throw Refusal(StoreText::BadQuantity);
    const int estimate = currentEstimateId();
    Dataset& lines = *m_data.Q_S_Mater;
    if (lines.isEditing())
        lines.post(); // the user's own edit is kept, not lost by the re-read
    FbConnection& c = connection();
    int lineId = 0;
    {
        TransactionScope scope(c);
        const Row id =
            c.execute("INSERT INTO S_MATERIALS (ID, ID_TYPE, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES "
                      "(NEXT VALUE FOR GEN_S_MATERIALS_ID, :ID_TYPE, :ID_SMETA, :NAME, :ED, :PRICE, :NUM, 1) "
                      "RETURNING ID",
                      {{"ID_TYPE", material.idType},
                       {"ID_SMETA", estimate},
                       {"NAME", textOrNull(material.name)},
                       {"ED", textOrNull(material.ed)},
                       {"PRICE", material.price},
                       {"NUM", quantity}});
        lineId = id.value("ID").toInt();
        scope.commit();
    }
    refresh({m_data.Q_S_Mater});
    return lineId;
}

// ---------------------------------------------------------------------------
// Tool units and estimates

void StoreOps::chooseTool(int unitId) {
    cancelPendingChanges();
    const int estimate = currentEstimateId();
    FbConnection& c = connection();
    {
        TransactionScope scope(c);
        const std::optional<Row> unit =
            selectRow(c, "SELECT ID_SMETA FROM S_TOOLS WHERE ID = :ID", {{"ID", unitId}});
        if (!unit)
            throw Refusal(StoreText::NoTool);
        const QVariant holder = unit->value("ID_SMETA");
        if (!holder.isNull() && holder.toInt() != estimate)
            throw Refusal(StoreText::ToolTaken);
        c.execute("UPDATE S_TOOLS set ID_SMETA=:ID_SMETA where ID=:ID",
                  {{"ID_SMETA", estimate}, {"ID", unitId}});
        scope.commit();
    }
    refresh({m_data.Q_S_Tool, m_freeTools.get()});
}

void StoreOps::returnTool(int unitId) {
    cancelPendingChanges();
    connection().execute("UPDATE S_TOOLS set ID_SMETA=NULL where ID=:ID", {{"ID", unitId}});
    refresh({m_data.Q_S_Tool, m_freeTools.get()});
}

void StoreOps::returnAllTools() {
    cancelPendingChanges();
    const int estimate = currentEstimateId();
    connection().execute("UPDATE S_TOOLS set ID_SMETA=NULL where ID_SMETA=:ID_SMETA",
                         {{"ID_SMETA", estimate}});
    refresh({m_data.Q_S_Tool, m_freeTools.get()});
}

// ---------------------------------------------------------------------------
// Issue of material

int StoreOps::issueMaterial(int stockRowId, double quantity) {
    cancelPendingChanges();
    const std::optional<Fixed4> q = quantity4(quantity);
    if (!q)
        throw Refusal(StoreText::BadQuantity);
    const int estimate = currentEstimateId();
    Dataset& lines = *m_data.Q_S_Mater;
    if (lines.isEditing())
        lines.post(); // the user's own edit is kept, not lost by the re-read

    FbConnection& c = connection();
    int lineId = 0;
    {
        TransactionScope scope(c);
        const std::optional<Row> stock =
            selectRow(c, "SELECT ID, ID_TYPE, NAME, ED, PRICE, NUM FROM ST_MATERIALS WHERE ID = :ID",
                      {{"ID", stockRowId}});
        if (!stock)
            throw Refusal(StoreText::NotEnough);
        const Fixed4 n = fixed(stock->value("NUM"));
        if (*q > n)
            throw Refusal(StoreText::NotEnough);

        // The estimate's line of exactly this name and price.
        std::optional<Row> line;
        for (const Row& row :
             c.select("SELECT ID, NAME, PRICE, NUM FROM S_MATERIALS WHERE ID_SMETA = :S ORDER BY ID",
                      {{"S", estimate}})) {
            if (sameName(row.value("NAME"), stock->value("NAME")) &&
                row.value("PRICE").isNull() == stock->value("PRICE").isNull() &&
                row.value("PRICE").toDouble() == stock->value("PRICE").toDouble()) {
                line = row;
                break;
            }
        }
        // Material goes back to the store only from the line that holds it.
        if (*q < Fixed4() && (!line || fixed(line->value("NUM")) < Fixed4() - *q))
            throw Refusal(StoreText::NotEnough);

        if (line) {
            lineId = line->value("ID").toInt();
            c.execute("UPDATE S_MATERIALS SET NUM = :NUM WHERE ID = :ID",
                      {{"NUM", (fixed(line->value("NUM")) + *q).toDouble()}, {"ID", lineId}});
        } else {
            const Row id = c.execute(
                "INSERT INTO S_MATERIALS (ID, ID_TYPE, ID_SMETA, NAME, ED, PRICE, NUM, KOEF) VALUES "
                "(NEXT VALUE FOR GEN_S_MATERIALS_ID, :ID_TYPE, :ID_SMETA, :NAME, :ED, :PRICE, :NUM, 1) "
                "RETURNING ID",
                {{"ID_TYPE", stock->value("ID_TYPE")},
                 {"ID_SMETA", estimate},
                 {"NAME", stock->value("NAME")},
                 {"ED", stock->value("ED")},
                 {"PRICE", stock->value("PRICE")},
                 {"NUM", q->toDouble()}});
            lineId = id.value("ID").toInt();
        }
        // An emptied row stays in the store with 0.
        c.execute("UPDATE ST_MATERIALS SET NUM = :NUM WHERE ID = :ID",
                  {{"NUM", (n - *q).toDouble()}, {"ID", stockRowId}});
        scope.commit();
    }
    refresh({m_data.Q_ST_Mater, m_data.QQ_ST_Mater});
    // The totals are worked out from the line datasets: all of them must hold this estimate's lines.
    for (Dataset* ds : {m_data.Q_S_Mater, m_data.Q_S_Works, m_data.Q_S_Koef, m_data.Q_S_Payment}) {
        if (!ds->isActive())
            ds->open();
        else if (ds == m_data.Q_S_Mater)
            ds->refresh();
    }
    m_data.Q_S_Mater->locate("ID", lineId);
    SmetaCalc(m_data).aSmetaCalc();
    return lineId;
}

} // namespace kalvero
