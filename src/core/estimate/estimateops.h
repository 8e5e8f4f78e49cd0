#pragma once
// Estimate operations keyed by ids: making and saving an estimate with its
// lines, the lines added from the books, the calculation of the stored totals,
// the choice of customer, object and contractor, releasing tool units and
// deleting. Every operation runs all of its statements in one transaction (a
// refusal or a failing statement leaves every table as it was), announces the
// tables it changed so that the datasets showing them re-read themselves, and
// returns what it made; refusals throw Refusal with the text to show, database
// errors FbError.
//
// The estimate window hands over what the user typed and has not saved as
// `pending` rows (the estimate's own row and its lines, as the datasets give
// them): they are saved in the same transaction as the command that follows,
// the way every command of the window saves the estimate first, and their keys
// go to `saved` when it is given. Each save of the estimate row also sets the
// settings counter to the estimate's number; a new estimate takes the next
// number of the counter in the transaction that stores it.
//
// Several desktops may work on one database: an edited row is written only
// while the fields typed into still hold what was read (RowChangedError
// otherwise), the estimate's row is locked while its totals are worked out,
// and an operation that met a row another desktop changed meanwhile runs again
// (FbConnection::repeatOnConflict).
//
// Who calls what (TFSmeta unless noted):
//   TJournal aMainAddExecute         create(today)
//   TJournal aMainDelExecute         deleteEstimate(id)
//   FormShow / PGCont1Change         save(pending)            (a new estimate in insert state is made here)
//   B_PostClick                      save(pending)            ("Записать": all seven datasets at once)
//   aSmetaCalcExecute ("Рассчитать") calculate(id, pending, current work line)
//   E_RateExit                       storeMaterialsTotal(id, pending)
//   CalcKoef                         updateCoefficientProduct(id, pending)
//   aWrkAddExecute                   addWork(id, work, quantity, pending)   (then the calculation)
//   aKoeAddExecute                   addCoefficient(id, coefficient, pending) (then the product)
//   aMatDel, aWrkDel, aPayDel, aParDel  deleteLine(kind, line)
//   aKoeDelExecute                   deleteCoefficient(id, line, pending)
//   aTolDelExecute                   releaseTool(unit)
//   RzToolButton1Click               releaseAllTools(id)
//   B_ZakClick, B_ObjClick, B_PodClick   choice(party, item): the values copied into the estimate
//   Q_Smeta's and the line datasets' posts   saveRow(row) (their writer)

#include "core/data/fb.h"
#include "core/data/fixed4.h"
#include "core/data/rowdraft.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace kalvero {

// Estimate status codes: new, in work, finished.
inline constexpr int kStatusNew = 0;
inline constexpr int kStatusWork = 10;
inline constexpr int kStatusClosed = 20;

namespace EstimateText {
inline const QString NoEstimate = QStringLiteral("Смета не найдена");
inline const QString NoBookItem = QStringLiteral("Запись справочника не найдена");
inline const QString NoLine = QStringLiteral("Строка сметы не найдена");
inline const QString NotALine = QStringLiteral("Запись не относится к смете");
inline const QString KoefLabel = QStringLiteral("Общий коэффициент");
} // namespace EstimateText

// The six kinds of line, each a table of its own.
enum class LineKind { Material, Work, Koef, Payment, Param, Tool };
QString lineTable(LineKind kind);
// The line kind of a table; nothing for a table that holds no lines.
std::optional<LineKind> lineKindOf(const QString& table);

// The books an estimate copies its parties from.
enum class Party { Customer, Object, Contractor };

// The totals stored in the estimate row.
struct EstimateTotals {
    double materials = 0; // S_MATER
    double works = 0;     // S_WORK
    double koef = 1;      // S_KOEF
    double balance = 0;   // S_PAY
    double total = 0;     // SUMMA
    double rate = 1;      // RATE
    double totalMain = 0; // SUMMACURR
};

// The keys of the rows a save wrote, in the order of the rows handed over.
struct SavedRows {
    int estimateId = 0; // the estimate the rows belong to (0 when none was among them)
    QList<QVariant> keys;
};

// The values a new estimate starts with: one above the counter as its number,
// section 0, today's date, status new, currency "RUR" whatever the main
// currency is, rate 1, coefficient 1, the other totals 0.
QVariantMap newEstimateValues(FbConnection& connection, const QDate& today);

// The estimates that carry `number`, oldest key first. Numbers are the
// counter's and may repeat (the counter can be set back by hand).
QList<int> estimatesNumbered(FbConnection& connection, qint64 number);
bool estimateExists(FbConnection& connection, int id);

class EstimateOps {
public:
    explicit EstimateOps(FbConnection& connection) : m_connection(connection) {}

    // A new estimate with newEstimateValues(); the counter takes its number.
    int create(const QDate& today);
    // Writes the rows typed and not saved: the estimate's row, then its lines.
    SavedRows save(const QList<RowDraft>& pending);
    // One row of the estimate or of its lines: the writer of their datasets.
    QVariant saveRow(const RowDraft& row);

    // The calculate command: the materials, works and balance totals from the
    // lines, the stored coefficient product, the total, the rate rule and the
    // total in the main currency. A work line named as current whose
    // coefficient is empty gets 0 first. Refusal: the estimate is gone.
    EstimateTotals calculate(int estimateId, const QList<RowDraft>& pending = {},
                             std::optional<int> currentWorkLine = std::nullopt, SavedRows* saved = nullptr);
    // Only the materials total (leaving the rate field). Returns it.
    double storeMaterialsTotal(int estimateId, const QList<RowDraft>& pending = {},
                               SavedRows* saved = nullptr);
    // The product of the coefficient lines into S_KOEF. Returns it.
    Fixed4 updateCoefficientProduct(int estimateId, const QList<RowDraft>& pending = {},
                                    SavedRows* saved = nullptr);

    // A work of the book as a line (its name, unit, price and type,
    // coefficient 1, the quantity), then the calculation. Returns the line's key.
    int addWork(int estimateId, int workId, double quantity, const QList<RowDraft>& pending = {},
                SavedRows* saved = nullptr);
    // A coefficient of the book as a line (its name and value), then the
    // product. Returns the line's key.
    int addCoefficient(int estimateId, int koefId, const QList<RowDraft>& pending = {},
                       SavedRows* saved = nullptr);

    // Deletes a material, work, payment or parameter line (nothing else is recalculated).
    void deleteLine(LineKind kind, int lineId);
    // Deletes a coefficient line and works out the product again. Returns it.
    Fixed4 deleteCoefficient(int estimateId, int lineId, const QList<RowDraft>& pending = {},
                             SavedRows* saved = nullptr);
    // A tool unit goes back to its store; every unit of the estimate goes back.
    void releaseTool(int unitId);
    void releaseAllTools(int estimateId);
    // The estimate with its lines; its tool units go back to their stores.
    void deleteEstimate(int estimateId);

    // The values an estimate copies from a customer, object or contractor of
    // the books (nothing is saved: they are saved with the estimate).
    // Refusal: the item is gone.
    QVariantMap choice(Party party, int itemId);

private:
    SavedRows saveInScope(const QList<RowDraft>& pending);
    void saveInto(const QList<RowDraft>& pending, SavedRows* saved);
    QVariant saveEstimateRow(const RowDraft& row);
    QVariant saveLine(const RowDraft& row);
    void requireEstimate(int estimateId);
    void storeTotals(int estimateId, const QVariantMap& values);
    EstimateTotals calculateInScope(int estimateId, std::optional<int> currentWorkLine);
    Fixed4 productInScope(int estimateId);

    FbConnection& m_connection;
};

} // namespace kalvero
