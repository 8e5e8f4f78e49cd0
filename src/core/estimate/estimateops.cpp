/*
 * Carries out the estimate window's writes on the database: saving drafted rows of an estimate and
 * its lines, recalculating totals, adding lines from the books, deleting lines and estimates, and
 * releasing tool units. Most public methods do their work inside runInTransaction. Methods that
 * take pending drafts save them first with saveInto, in the same transaction, so the calculation
 * that follows reads them. Totals are worked out from the lines in the database after the estimate
 * row is locked, then stored through saveEstimateRow, which also updates the estimate counter.
 * Changes the datasets must re-read are announced with noteChanged.
 */
#include "core/estimate/estimateops.h"

#include "core/data/shareddatasets.h"
#include "core/estimate/smetacalc.h"
#include "core/settings/settingsops.h"

#include <cmath>

namespace kalvero {

namespace {

const QString kSmeta = QStringLiteral("SMETA");
const QString kSmetaKey = QStringLiteral("ID_SMETA");

using Row = QVariantMap;

// Returns the first row of the result, or nullopt when there is none; further rows are ignored.
std::optional<Row> selectRow(FbConnection& c, const QString& sql, const QVariantMap& params) {
    const QVector<Row> rows = c.select(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Line sums of a material or work table for one estimate: PRICE × NUM × KOEF
// of each line that has all three, added in extended precision.
double linesTotal(FbConnection& c, const QString& table, int estimateId) {
    QList<QVariant> sums;
    for (const Row& line :
         c.select(QStringLiteral("SELECT PRICE, NUM, KOEF FROM %1 WHERE ID_SMETA = :S").arg(table),
                  {{QStringLiteral("S"), estimateId}}))
        sums << lineSum(line.value(QStringLiteral("PRICE")), line.value(QStringLiteral("NUM")),
                        line.value(QStringLiteral("KOEF")));
    return sumOfSet(sums);
}

// Expenses minus payments over the payment lines, an empty amount counting 0.
double balanceTotal(FbConnection& c, int estimateId) {
    QList<QVariant> balances;
    for (const Row& line :
         c.select(QStringLiteral("SELECT SUMMA_R, SUMMA_O FROM S_PAYMENT WHERE ID_SMETA = :S"),
                  {{QStringLiteral("S"), estimateId}}))
        balances << line.value(QStringLiteral("SUMMA_R")).toDouble() -
                        line.value(QStringLiteral("SUMMA_O")).toDouble();
    return sumOfSet(balances);
}

// Describes how one party's book row is copied into the estimate: its table, its key column, and
// pairs of estimate column and book column.
struct PartyCopy {
    const char* table;
    const char* key;
    QList<QPair<const char*, const char*>> copies; // estimate column, book column
};

// Customer and Object have their own entries; Contractor, and any value outside the enum, fall
// through to the contractor entry. Example: Object copies the book's ID_OBJECT into ID_OBJECTS and
// NAME into OBJECT_NAME.
const PartyCopy& partyCopy(Party party) {
    static const PartyCopy customer{"CUSTOMERS",
                                    "ID_CUSTOMERS",
                                    {{"ID_CUSTOMERS", "ID_CUSTOMERS"},
                                     {"CUSTOM_NAME", "NAME"},
                                     {"CUSTOM_KONT", "CONTACT"},
                                     {"CUSTOM_INFO", "INFO"}}};
    static const PartyCopy object{
        "OBJECTS", "ID_OBJECT", {{"ID_OBJECTS", "ID_OBJECT"}, {"OBJECT_NAME", "NAME"}}};
    static const PartyCopy contractor{"CONTRACTORS",
                                      "ID_CONTRACTOR",
                                      {{"ID_CONTRACTORS", "ID_CONTRACTOR"},
                                       {"CONTR_NAME", "NAME"},
                                       {"CONTR_KONT", "CONTACT"},
                                       {"CONTR_INFO", "INFO"}}};
    switch (party) {
    case Party::Customer:
        return customer;
    case Party::Object:
        return object;
    case Party::Contractor:
        break;
    }
    return contractor;
}

// Totals beyond what a number column holds are refused, naming the total.
void requireFinite(const EstimateTotals& t) {
    // The totals are checked in this order, so the refusal names the first non-finite one:
    // materials, then works, balance, the estimate total, and the total in the main currency.
    const std::pair<double, const char*> totals[] = {{t.materials, "Итого по материалам"},
                                                     {t.works, "Итого по работам"},
                                                     {t.balance, "Баланс"},
                                                     {t.total, "Всего по смете"},
                                                     {t.totalMain, "Сумма в валюте"}};
    for (const auto& [value, label] : totals)
        if (!std::isfinite(value))
            throw Refusal(outOfRangeText(QString::fromUtf8(label)));
}

// Rejects infinity and NaN; zero and negative quantities pass.
void requireQuantity(double quantity) {
    if (!std::isfinite(quantity))
        throw Refusal(QStringLiteral("Неверное количество"));
}

} // namespace

// LineKind::Tool, and any value outside the enum, map to S_TOOLS.
QString lineTable(LineKind kind) {
    switch (kind) {
    case LineKind::Material:
        return QStringLiteral("S_MATERIALS");
    case LineKind::Work:
        return QStringLiteral("S_WORKS");
    case LineKind::Koef:
        return QStringLiteral("S_KOEF");
    case LineKind::Payment:
        return QStringLiteral("S_PAYMENT");
    case LineKind::Param:
        return QStringLiteral("OBJ_PARAM");
    case LineKind::Tool:
        break;
    }
    return QStringLiteral("S_TOOLS");
}

// The inverse of lineTable, ignoring case: "s_works" gives Work. A table that is not a line table
// gives nullopt, and saveRow refuses such a table.
std::optional<LineKind> lineKindOf(const QString& table) {
    for (LineKind kind : {LineKind::Material, LineKind::Work, LineKind::Koef, LineKind::Payment,
                          LineKind::Param, LineKind::Tool})
        if (lineTable(kind).compare(table, Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

// Returns the ids of every estimate carrying this number, in ascending order; the list is empty
// when there is none and holds several ids when the number repeats.
QList<int> estimatesNumbered(FbConnection& connection, qint64 number) {
    QList<int> ids;
    for (const QVariantMap& row :
         connection.select(QStringLiteral("SELECT ID_SMETA FROM SMETA WHERE NUMBERS = :N ORDER BY ID_SMETA"),
                           {{QStringLiteral("N"), number}}))
        ids << row.value(QStringLiteral("ID_SMETA")).toInt();
    return ids;
}

bool estimateExists(FbConnection& connection, int id) {
    return !connection
                .select(QStringLiteral("SELECT 1 AS X FROM SMETA WHERE ID_SMETA = :ID"),
                        {{QStringLiteral("ID"), id}})
                .isEmpty();
}

// NUMBERS is one past the stored counter, so a null counter gives 1. For a new row,
// saveEstimateRow replaces it with the value of takeNextEstimateNumber when storing.
QVariantMap newEstimateValues(FbConnection& connection, const QDate& today) {
    return {{QStringLiteral("NUMBERS"), estimateCounter(connection).toInt() + 1},
            {QStringLiteral("ID_GROUPS"), 0},
            {QStringLiteral("DATES"), today},
            {QStringLiteral("STATUS"), kStatusNew},
            {QStringLiteral("CURR"), QStringLiteral("RUR")},
            {QStringLiteral("RATE"), 1.0},
            {QStringLiteral("S_KOEF"), 1.0},
            {QStringLiteral("S_MATER"), 0.0},
            {QStringLiteral("S_WORK"), 0.0},
            {QStringLiteral("S_PAY"), 0.0}};
}

// ---------------------------------------------------------------------------
// Saving

int EstimateOps::create(const QDate& today) {
    // The drafted row is stored by saveEstimateRow, so the new estimate gets its number and the
    // counter is updated inside this transaction; the generated key is returned.
    return runInTransaction(m_connection, [&] {
        const int id =
            saveEstimateRow(RowDraft::added(kSmeta, kSmetaKey, newEstimateValues(m_connection, today)))
                .toInt();
        return id;
    });
}

void EstimateOps::saveInto(const QList<RowDraft>& pending, SavedRows* saved) {
    const SavedRows rows = save(pending);
    if (saved)
        *saved = rows;
}

// saveInScope builds a fresh SavedRows on each call, so a repeat by repeatOnConflict carries no
// keys over from a failed attempt.
SavedRows EstimateOps::save(const QList<RowDraft>& pending) {
    return repeatOnConflict(m_connection, [&] { return saveInScope(pending); });
}

SavedRows EstimateOps::saveInScope(const QList<RowDraft>& pending) {
    SavedRows saved;
    TransactionScope scope(m_connection);
    // keys follow the order of pending. A SMETA row sets estimateId to its key, and a later SMETA
    // row overrides an earlier one. Until one appears, the first line carrying ID_SMETA sets it.
    // Example: an S_WORKS line with ID_SMETA 7 followed by the SMETA row saved as 9 leaves
    // estimateId at 9.
    for (const RowDraft& row : pending) {
        const QVariant key = saveRow(row);
        saved.keys << key;
        if (row.table == kSmeta)
            saved.estimateId = key.toInt();
        else if (saved.estimateId == 0 && row.has(kSmetaKey))
            saved.estimateId = row.value(kSmetaKey).toInt();
    }
    // Committed only after every row is saved; an exception from any row leaves the loop before
    // this line.
    scope.commit();
    return saved;
}

// Only SMETA and the six line tables can be written here; any other table is a ProgramError rather
// than a Refusal.
QVariant EstimateOps::saveRow(const RowDraft& row) {
    return runInTransaction(m_connection, [&] {
        QVariant key;
        if (row.table == kSmeta)
            key = saveEstimateRow(row);
        else if (lineKindOf(row.table))
            key = saveLine(row);
        else
            throw ProgramError(QStringLiteral("Таблица %1 не относится к смете").arg(row.table));
        return key;
    });
}

// The estimate row and, as after every save of it, the counter at its number.
// A new estimate takes the next number of the counter here, in the
// transaction that stores it (the number shown before was the counter's then).
QVariant EstimateOps::saveEstimateRow(const RowDraft& row) {
    // The draft is copied so the caller's row keeps its own values.
    RowDraft written = row;
    if (row.isNew)
        written.values.insert(QStringLiteral("NUMBERS"), takeNextEstimateNumber(m_connection));
    // The journal is read again when the estimate window closes, not at every new estimate.
    const QVariant key =
        writeRow(m_connection, written, QStringLiteral("GEN_SMETA_ID"), NewRowNotice::RowOnly);
    // The number is read back from the stored row rather than taken from the draft, so the counter
    // gets what the table holds; a row gone by then is refused.
    const std::optional<Row> saved =
        selectRow(m_connection, QStringLiteral("SELECT NUMBERS FROM SMETA WHERE ID_SMETA = :ID"),
                  {{QStringLiteral("ID"), key}});
    if (!saved)
        throw Refusal(EstimateText::NoEstimate);
    storeEstimateCounter(m_connection, saved->value(QStringLiteral("NUMBERS")));
    return key;
}

QVariant EstimateOps::saveLine(const RowDraft& row) {
    // A new line without ID_SMETA belongs to no estimate and is refused; an existing line may
    // leave ID_SMETA out. The generator name follows the table, e.g. S_WORKS uses GEN_S_WORKS_ID.
    if (row.isNew && row.value(kSmetaKey).isNull())
        throw Refusal(EstimateText::NoEstimate);
    return writeRow(m_connection, row, QStringLiteral("GEN_%1_ID").arg(row.table));
}

// The estimate's row is locked until the transaction ends: totals worked out
// here are not overwritten by another desktop's totals worked out from older lines.
void EstimateOps::requireEstimate(int estimateId) {
    if (!selectRow(m_connection, QStringLiteral("SELECT ID_SMETA FROM SMETA WHERE ID_SMETA = :ID WITH LOCK"),
                   {{QStringLiteral("ID"), estimateId}}))
        throw Refusal(EstimateText::NoEstimate);
}

// Writes totals into the estimate row; a save of the row, so the counter follows.
void EstimateOps::storeTotals(int estimateId, const QVariantMap& values) {
    saveEstimateRow(RowDraft::changed(kSmeta, kSmetaKey, estimateId, values));
}

// ---------------------------------------------------------------------------
// Calculation

EstimateTotals EstimateOps::calculate(int estimateId, const QList<RowDraft>& pending,
                                      std::optional<int> currentWorkLine, SavedRows* saved) {
    // The pending drafts are saved first in the same transaction, so the totals include them, and
    // saved receives their keys.
    return runInTransaction(m_connection, [&] {
        saveInto(pending, saved);
        const EstimateTotals totals = calculateInScope(estimateId, currentWorkLine);
        return totals;
    });
}

EstimateTotals EstimateOps::calculateInScope(int estimateId, std::optional<int> currentWorkLine) {
    // Locked first, so that the lines read below are the ones the totals go with.
    const std::optional<Row> estimate = selectRow(
        m_connection, QStringLiteral("SELECT CURR, RATE, S_KOEF FROM SMETA WHERE ID_SMETA = :ID WITH LOCK"),
        {{QStringLiteral("ID"), estimateId}});
    if (!estimate)
        throw Refusal(EstimateText::NoEstimate);

    // A cleared coefficient on the current work line counts as 0, not as "no sum".
    if (currentWorkLine) {
        // The UPDATE changes the row only when its KOEF is null. Otherwise RETURNING gives a null
        // ID, and then no change is announced.
        const QVariantMap set = m_connection.execute(
            QStringLiteral(
                "UPDATE S_WORKS SET KOEF = 0 WHERE ID = :L AND ID_SMETA = :S AND KOEF IS NULL RETURNING ID"),
            {{QStringLiteral("L"), *currentWorkLine}, {QStringLiteral("S"), estimateId}});
        if (!set.value(QStringLiteral("ID")).isNull())
            m_connection.noteChanged(TableChanges().row(QStringLiteral("S_WORKS"), *currentWorkLine));
    }

    EstimateTotals t;
    t.materials = linesTotal(m_connection, QStringLiteral("S_MATERIALS"), estimateId);
    t.works = linesTotal(m_connection, QStringLiteral("S_WORKS"), estimateId);
    t.balance = balanceTotal(m_connection, estimateId);
    t.koef = normalisedKoef(estimate->value(QStringLiteral("S_KOEF")));
    t.total = estimateTotal(t.materials, t.works, t.koef, t.balance);
    // All totals are written back in one save of the estimate row; RATE is added to them only for
    // the main currency.
    QVariantMap values{{QStringLiteral("S_MATER"), t.materials},
                       {QStringLiteral("S_WORK"), t.works},
                       {QStringLiteral("S_KOEF"), t.koef},
                       {QStringLiteral("S_PAY"), t.balance},
                       {QStringLiteral("SUMMA"), t.total}};
    // The main currency has the rate 1; another keeps the rate typed.
    const QVariant typedRate = estimate->value(QStringLiteral("RATE"));
    // Example: with CURR equal to the main code, the rate becomes 1 and is stored. With any other
    // code the typed RATE is used and left in the row as typed.
    if (estimate->value(QStringLiteral("CURR")).toString() == mainCurrencyCode(m_connection)) {
        t.rate = 1.0;
        values.insert(QStringLiteral("RATE"), t.rate);
    } else {
        t.rate = typedRate.toDouble();
    }
    t.totalMain = totalInMainCurrency(t.total, t.rate);
    values.insert(QStringLiteral("SUMMACURR"), t.totalMain);
    // Checked before storing, so an overflowing total is refused and none of these totals is
    // written.
    requireFinite(t);
    storeTotals(estimateId, values);
    return t;
}

// Recomputes and stores only S_MATER, after locking the row; the other totals keep their stored
// values.
double EstimateOps::storeMaterialsTotal(int estimateId, const QList<RowDraft>& pending, SavedRows* saved) {
    return runInTransaction(m_connection, [&] {
        saveInto(pending, saved);
        requireEstimate(estimateId);
        const double materials = linesTotal(m_connection, QStringLiteral("S_MATERIALS"), estimateId);
        if (!std::isfinite(materials))
            throw Refusal(outOfRangeText(QStringLiteral("Итого по материалам")));
        storeTotals(estimateId, {{QStringLiteral("S_MATER"), materials}});
        return materials;
    });
}

Fixed4 EstimateOps::updateCoefficientProduct(int estimateId, const QList<RowDraft>& pending,
                                             SavedRows* saved) {
    return runInTransaction(m_connection, [&] {
        saveInto(pending, saved);
        const Fixed4 product = productInScope(estimateId);
        return product;
    });
}

// The lines in the order they were made, as the list's footer takes them.
Fixed4 EstimateOps::productInScope(int estimateId) {
    // Multiplies the PRICE of the coefficient lines in ID order. A product beyond Fixed4's range
    // becomes a Refusal naming the coefficient; the result is stored in S_KOEF as a double.
    requireEstimate(estimateId);
    QList<QVariant> values;
    for (const Row& line :
         m_connection.select(QStringLiteral("SELECT PRICE FROM S_KOEF WHERE ID_SMETA = :S ORDER BY ID"),
                             {{QStringLiteral("S"), estimateId}}))
        values << line.value(QStringLiteral("PRICE"));
    Fixed4 product;
    try {
        product = coefficientProduct(values);
    } catch (const FixedRangeError&) {
        throw Refusal(outOfRangeText(EstimateText::KoefLabel));
    }
    storeTotals(estimateId, {{QStringLiteral("S_KOEF"), product.toDouble()}});
    return product;
}

// ---------------------------------------------------------------------------
// Lines from the books

int EstimateOps::addWork(int estimateId, int workId, double quantity, const QList<RowDraft>& pending,
                         SavedRows* saved) {
    // Checked before the transaction starts, so a bad quantity writes nothing, not even the
    // pending drafts.
    requireQuantity(quantity);
    return runInTransaction(m_connection, [&] {
        saveInto(pending, saved);
        requireEstimate(estimateId);
        const std::optional<Row> work = selectRow(
            m_connection, QStringLiteral("SELECT NAME, ED, PRICE, ID_TYPE FROM WORKS WHERE ID_WORKS = :ID"),
            {{QStringLiteral("ID"), workId}});
        if (!work)
            throw Refusal(EstimateText::NoBookItem);
        // The new S_WORKS line copies NAME, ED, PRICE and ID_TYPE from the book row, with KOEF 1
        // and NUM set to the quantity.
        RowDraft line = RowDraft::added(lineTable(LineKind::Work), QStringLiteral("ID"), *work);
        line.values.insert(kSmetaKey, estimateId);
        line.values.insert(QStringLiteral("KOEF"), 1.0);
        line.values.insert(QStringLiteral("NUM"), quantity);
        const int lineId = saveLine(line).toInt();
        // The totals are recalculated in the same transaction, with the new line passed as the
        // current work line.
        calculateInScope(estimateId, lineId);
        return lineId;
    });
}

int EstimateOps::addCoefficient(int estimateId, int koefId, const QList<RowDraft>& pending,
                                SavedRows* saved) {
    return runInTransaction(m_connection, [&] {
        saveInto(pending, saved);
        requireEstimate(estimateId);
        const std::optional<Row> koef =
            selectRow(m_connection, QStringLiteral("SELECT NAME, PRICE FROM KOEF WHERE ID_KOEF = :ID"),
                      {{QStringLiteral("ID"), koefId}});
        if (!koef)
            throw Refusal(EstimateText::NoBookItem);
        // The coefficient line copies NAME and PRICE from the book; since this changes the
        // product, the product is recomputed and stored.
        RowDraft line = RowDraft::added(lineTable(LineKind::Koef), QStringLiteral("ID"), *koef);
        line.values.insert(kSmetaKey, estimateId);
        const int lineId = saveLine(line).toInt();
        productInScope(estimateId);
        return lineId;
    });
}

// ---------------------------------------------------------------------------
// Deleting and releasing

void EstimateOps::deleteLine(LineKind kind, int lineId) {
    // A tool line is not deleted: its unit is released back to its store.
    if (kind == LineKind::Tool) {
        releaseTool(lineId);
        return;
    }
    runInTransaction(m_connection, [&] {
        const QString table = lineTable(kind);
        // A line someone else deleted first is gone all the same: the lists are told.
        if (!deleteRow(m_connection, table, QStringLiteral("ID"), lineId))
            m_connection.noteChanged(TableChanges().row(table, lineId));
    });
}

Fixed4 EstimateOps::deleteCoefficient(int estimateId, int lineId, const QList<RowDraft>& pending,
                                      SavedRows* saved) {
    return runInTransaction(m_connection, [&] {
        saveInto(pending, saved);
        const std::optional<Row> line =
            selectRow(m_connection, QStringLiteral("SELECT ID_SMETA FROM S_KOEF WHERE ID = :ID"),
                      {{QStringLiteral("ID"), lineId}});
        // A line of another estimate is refused. A line already gone passes this check; its
        // deletion is announced, and the product is recomputed without it.
        if (line && line->value(kSmetaKey).toInt() != estimateId)
            throw Refusal(EstimateText::NotALine);
        if (!deleteRow(m_connection, lineTable(LineKind::Koef), QStringLiteral("ID"), lineId))
            m_connection.noteChanged(TableChanges().row(lineTable(LineKind::Koef), lineId));
        const Fixed4 product = productInScope(estimateId);
        return product;
    });
}

void EstimateOps::releaseTool(int unitId) {
    runInTransaction(m_connection, [&] {
        // Clears the unit's estimate. An id that matches no unit changes nothing, but the lists
        // are still told.
        m_connection.execute(QStringLiteral("UPDATE S_TOOLS set ID_SMETA=NULL where ID=:ID"),
                             {{QStringLiteral("ID"), unitId}});
        // The unit moves from the estimate's list to its store's free list: both read again.
        m_connection.noteChanged(TableChanges().table(QStringLiteral("S_TOOLS")));
    });
}

void EstimateOps::releaseAllTools(int estimateId) {
    runInTransaction(m_connection, [&] {
        // Releases every unit of the estimate; with no units, the whole of S_TOOLS is still
        // announced.
        m_connection.execute(QStringLiteral("UPDATE S_TOOLS set ID_SMETA=NULL where ID_SMETA=:ID_SMETA"),
                             {{QStringLiteral("ID_SMETA"), estimateId}});
        m_connection.noteChanged(TableChanges().table(QStringLiteral("S_TOOLS")));
    });
}

void EstimateOps::deleteEstimate(int estimateId) {
    runInTransaction(m_connection, [&] {
        // The lines go with it and its tool units return to their stores: the
        // foreign keys do both in the same statement.
        deleteRow(m_connection, kSmeta, kSmetaKey, estimateId);
        // The estimate is announced by its row, and its line tables as whole tables, because their
        // rows went with it.
        TableChanges changes;
        changes.row(kSmeta, estimateId);
        for (LineKind kind : {LineKind::Material, LineKind::Work, LineKind::Koef, LineKind::Payment,
                              LineKind::Param, LineKind::Tool})
            changes.table(lineTable(kind));
        m_connection.noteChanged(changes);
    });
}

// ---------------------------------------------------------------------------
// Parties

QVariantMap EstimateOps::choice(Party party, int itemId) {
    // Reads the book row and returns its values under the estimate's column names, e.g. for
    // Customer the book's NAME becomes CUSTOM_NAME. Nothing is written, and a missing item is
    // refused.
    const PartyCopy& copy = partyCopy(party);
    const std::optional<Row> item =
        selectRow(m_connection, QStringLiteral("SELECT * FROM %1 WHERE %2 = :ID").arg(copy.table, copy.key),
                  {{QStringLiteral("ID"), itemId}});
    if (!item)
        throw Refusal(EstimateText::NoBookItem);
    QVariantMap values;
    for (const auto& [target, source] : copy.copies)
        values.insert(QLatin1String(target), item->value(QLatin1String(source)));
    return values;
}

} // namespace kalvero
