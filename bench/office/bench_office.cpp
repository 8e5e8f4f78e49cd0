// Several desktops on one server database at once: N client processes
// (default 4) for a bounded time (default 60 s), each a random mix of adding
// and editing estimates and work lines, transfers of material and tools,
// purchases, issues and returns, through the operations keyed by ids. At the
// end the invariants are checked and printed; the exit code is 1 when one
// fails.
//
//   bench_office [--clients N] [--seconds S] [--server HOST]
//
// The database is made by the server in a temporary folder. Each client
// prints what it did as JSON on its standard output: the counts of
// successful operations, the refusals by their text, what it bought, issued
// and returned of each material, the tool units it moved and chose, and its
// longest operation. Meanwhile the parent times how soon a change made on one
// more connection is announced to another.
#include "core/data/changewatch.h"
#include "core/data/database.h"
#include "core/data/fb.h"
#include "core/data/rowdraft.h"
#include "core/estimate/estimateops.h"
#include "core/settings/settingsops.h"
#include "core/stores/storeops.h"
#include "serverfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kalvero;

namespace {

// One fixed day for every estimate, move and issue, in every client.
const QDate kToday(2026, 12, 13);
// Stores get ids 1 to 3, the same ids the clients compute targets from.
constexpr int kStores = 3;
const QStringList kMaterials = {"Цемент", "Песок", "Кирпич", "Гипс", "Клей"};
constexpr int kTools = 2;
constexpr int kWorks = 3;
constexpr int kInitialEstimates = 10;
// Two tools of four units each gives 8 units at the start, the figure checkInvariants begins its
// unit count with.
constexpr int kInitialUnitsPerTool = 4;
// Beyond the lock timeout an operation that still has not ended is a hang:
// every wait of an action, its repetitions included, ends within the timeout.
constexpr qint64 kHangMs = (kLockTimeoutSeconds + 2) * 1000;

// One stream shared by both modes; in a client it carries the single JSON line the parent reads
// from the process output.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// Forced writes off spares each commit a disk sync.
FbConnectParams paramsFor(const QString& database, const QString& server) {
    FbConnectParams p;
    p.database = database;
    p.server = server;
    p.clientLibrary = FbClient::platformDefaultLibrary();
    p.forcedWrites = false;
    return p;
}

// Returns the first value of the first row as an int, or 0 when there is none, as for MAX on an
// empty table. The map gives its values in key order, so this suits one-column queries.
int intOf(FbConnection& c, const QString& sql, const QVariantMap& params = {}) {
    return c.execute(sql, params).values().value(0).toInt();
}

// ---------------------------------------------------------------------------
// The database every client starts from: stores, books, estimates, stock.

// Bench-only log of the counter: every change of CFG.NUMBERS and every new
// estimate, with the transaction that made it.
void addTakeLog(FbConnection& c) {
    // TX records CURRENT_TRANSACTION, so a counter change (KIND 'C') can be paired with the
    // estimate insert (KIND 'E') made in the same transaction.
    c.execute("CREATE TABLE BENCH_TAKES (ID INTEGER, TX BIGINT, KIND CHAR(1), OLD_N INTEGER, NEW_N INTEGER)");
    c.execute("CREATE SEQUENCE GEN_BENCH_TAKES");
    // IS DISTINCT FROM also catches a change from or to NULL, while an update that leaves NUMBERS
    // as it was logs nothing.
    c.execute("CREATE TRIGGER BENCH_CFG_TAKES FOR CFG AFTER UPDATE AS BEGIN "
              "IF (OLD.NUMBERS IS DISTINCT FROM NEW.NUMBERS) THEN INSERT INTO BENCH_TAKES VALUES "
              "(NEXT VALUE FOR GEN_BENCH_TAKES, CURRENT_TRANSACTION, 'C', OLD.NUMBERS, NEW.NUMBERS); END");
    c.execute(
        "CREATE TRIGGER BENCH_SMETA_TAKES FOR SMETA AFTER INSERT AS BEGIN INSERT INTO BENCH_TAKES VALUES "
        "(NEXT VALUE FOR GEN_BENCH_TAKES, CURRENT_TRANSACTION, 'E', NULL, NEW.NUMBERS); END");
}

// The log triggers are created before the first estimates, so those are logged too;
// checkInvariants relies on this when it adds kInitialEstimates to the estimates made.
void seed(FbConnection& c) {
    addTakeLog(c);
    c.execute("INSERT INTO TYPE_STORE (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Склады', 0)");
    for (int s = 1; s <= kStores; ++s)
        c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (:ID, 1, :NAME)",
                  {{"ID", s}, {"NAME", QStringLiteral("Склад %1").arg(s)}});
    c.execute("ALTER SEQUENCE GEN_STORES_ID RESTART WITH 3");
    c.execute("INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Материалы', 0)");
    for (int m = 0; m < kMaterials.size(); ++m)
        c.execute(
            "INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, PRICE) VALUES (:ID, 1, :NAME, 'шт', :P)",
            {{"ID", m + 1}, {"NAME", kMaterials[m]}, {"P", 10.0 * (m + 1)}});
    c.execute("INSERT INTO TYPE_TOOL (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Инструмент', 0)");
    for (int t = 1; t <= kTools; ++t)
        c.execute("INSERT INTO TOOLS (ID_TOOL, ID_TYPE, NAME, ED, PRICE, AMORTIZ) VALUES (:ID, 1, :NAME, "
                  "'шт', 5000, 10)",
                  {{"ID", t}, {"NAME", QStringLiteral("Перфоратор %1").arg(t)}});
    c.execute("INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Работы', 0)");
    for (int w = 1; w <= kWorks; ++w)
        c.execute("INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (:ID, 1, :NAME, 'м2', :P)",
                  {{"ID", w}, {"NAME", QStringLiteral("Работа %1").arg(w)}, {"P", 100.0 * w}});
    EstimateOps estimates(c);
    for (int e = 0; e < kInitialEstimates; ++e)
        estimates.create(kToday);
    StoreOps stores(c);
    for (int m = 0; m < kMaterials.size(); ++m)
        stores.buyMaterialIntoStore(m + 1, 20, 1 + m % kStores);
    for (int t = 1; t <= kTools; ++t)
        stores.buyToolsIntoStore(t, kInitialUnitsPerTool, 1);
}

// ---------------------------------------------------------------------------
// One client

class Client {
public:
    // The parent gives each client its own seed, 1000 + i, so the mixes differ between clients yet
    // repeat from run to run.
    Client(FbConnection& c, quint32 seed) : m_c(c), m_random(seed) {}
    QJsonObject run(int seconds);

private:
    // Returns a value from 0 up to bound − 1.
    int pick(int bound) { return int(m_random.bounded(bound)); }
    // A random row of a small query, or an empty map.
    QVariantMap anyRow(const QString& sql, const QVariantMap& params = {});
    int anyEstimate();

    void addEstimate();
    void editEstimate();
    void addLine();
    void editLine();
    void transferMaterial();
    void transferTool();
    void chooseTool();
    void purchase();
    void issue();
    void giveBack();

    FbConnection& m_c;
    QRandomGenerator m_random;
    // Counts per action name, bumped only when the action returned without an Error.
    QMap<QString, int> m_done;
    // Keyed by "action: first line of the error message", so equal refusals add up.
    QMap<QString, int> m_refused;
    // Quantities per material name. The parent sums them across clients to get the stock each
    // material should have.
    QMap<QString, double> m_bought, m_issued, m_returned;
    int m_unitsBought = 0;
    QJsonArray m_toolMoves;   // [journal ID, unit ID, store]
    QJsonArray m_toolChoices; // [unit ID, estimate ID]
    // The slowest single action, refused ones included, which the parent compares with kHangMs.
    qint64 m_longestMs = 0;
};

QVariantMap Client::anyRow(const QString& sql, const QVariantMap& params) {
    const QVector<QVariantMap> rows = m_c.select(sql, params);
    // The whole result set is fetched and one row is drawn uniformly. An empty result gives an
    // empty map, which callers test to fall back or give up.
    return rows.isEmpty() ? QVariantMap() : rows.at(pick(int(rows.size())));
}

int Client::anyEstimate() {
    const int last = intOf(m_c, "SELECT MAX(ID_SMETA) FROM SMETA");
    // Draws an id from 1 to MAX(ID_SMETA). With MAX 13 it returns 1 to 13; with no estimates MAX
    // is 0, and std::max keeps the bound at 1, so it returns 1.
    return 1 + pick(std::max(last, 1));
}

void Client::addEstimate() {
    EstimateOps(m_c).create(kToday);
}

// The address and the information of an estimate, as a window would save them:
// the changed fields with what was read of them.
void Client::editEstimate() {
    const int id = anyEstimate();
    const QVariantMap row = m_c.execute("SELECT ADDRESS, INFO FROM SMETA WHERE ID_SMETA = :ID", {{"ID", id}});
    RowDraft draft = RowDraft::changed("SMETA", "ID_SMETA", id,
                                       {{"ADDRESS", QStringLiteral("ул. Новая, %1").arg(pick(1000))},
                                        {"INFO", QStringLiteral("правка %1").arg(pick(1000))}});
    draft.read = {{"ADDRESS", row.value("ADDRESS")}, {"INFO", row.value("INFO")}};
    EstimateOps(m_c).save({draft});
}

void Client::addLine() {
    // A work from 1 to 3, with a quantity from 1 to 10.
    EstimateOps(m_c).addWork(anyEstimate(), 1 + pick(kWorks), 1 + pick(10));
}

void Client::editLine() {
    const int estimate = anyEstimate();
    const QVariantMap line = anyRow("SELECT ID, NUM FROM S_WORKS WHERE ID_SMETA = :S", {{"S", estimate}});
    // An estimate without work lines gets one added instead, and it is still counted under "edit
    // line", because run counts the rolled name.
    if (line.isEmpty())
        return addLine();
    RowDraft draft = RowDraft::changed("S_WORKS", "ID", line.value("ID"), {{"NUM", double(1 + pick(20))}});
    draft.read = {{"NUM", line.value("NUM")}};
    // The change goes through calculate for its estimate, not save.
    EstimateOps(m_c).calculate(estimate, {draft});
}

void Client::transferMaterial() {
    // Only store rows that still hold stock.
    const QVariantMap row = anyRow("SELECT ID, ID_STORE FROM ST_MATERIALS WHERE NUM > 0");
    if (row.isEmpty())
        return purchase();
    const int from = row.value("ID_STORE").toInt();
    // 1 + (from + pick(2)) % 3 never returns from. From store 1 it gives 2 or 3; from store 3 it
    // gives 1 or 2.
    const int to = 1 + (from + pick(kStores - 1)) % kStores;
    // The quantity, 1 to 4, may exceed what the row holds; whatever StoreOps does then shows as
    // done or refused.
    StoreOps(m_c).moveMaterial(row.value("ID").toInt(), to, 1 + pick(4), "Иванов", kToday);
}

void Client::transferTool() {
    const QVariantMap unit = anyRow("SELECT ID, ID_STORE FROM S_TOOLS");
    if (unit.isEmpty())
        return;
    const int from = unit.value("ID_STORE").toInt();
    const int to = 1 + (from + pick(kStores - 1)) % kStores;
    // The journal id of the move is recorded with the unit and its target store. The parent takes
    // the highest journal id per unit as that unit's last move.
    const int journal = StoreOps(m_c).moveTool(unit.value("ID").toInt(), to, "Петров", kToday);
    m_toolMoves.append(QJsonArray{journal, unit.value("ID").toInt(), to});
}

void Client::chooseTool() {
    // Only units not yet tied to an estimate.
    const QVariantMap unit = anyRow("SELECT ID FROM S_TOOLS WHERE ID_SMETA IS NULL");
    if (unit.isEmpty())
        return;
    const int estimate = anyEstimate();
    StoreOps(m_c).chooseTool(estimate, unit.value("ID").toInt());
    // Recorded only after chooseTool returns, since an Error skips this line.
    m_toolChoices.append(QJsonArray{unit.value("ID").toInt(), estimate});
}

void Client::purchase() {
    StoreOps stores(m_c);
    // One roll in eight buys a tool unit instead of material. The count added is the number of
    // units the call returns.
    if (pick(8) == 0) {
        m_unitsBought += int(stores.buyToolsIntoStore(1 + pick(kTools), 1, 1 + pick(kStores)).size());
        return;
    }
    const int material = pick(int(kMaterials.size()));
    // From 1 to 5. It is added to m_bought only once the purchase has returned.
    const double quantity = 1 + pick(5);
    stores.buyMaterialIntoStore(material + 1, quantity, 1 + pick(kStores));
    m_bought[kMaterials[material]] += quantity;
}

void Client::issue() {
    // The name is kept because stock is checked per material name across all stores.
    const QVariantMap row = anyRow("SELECT ID, NAME FROM ST_MATERIALS WHERE NUM > 0");
    if (row.isEmpty())
        return purchase();
    const double quantity = 1 + pick(3);
    StoreOps(m_c).issueMaterial(anyEstimate(), row.value("ID").toInt(), quantity);
    m_issued[row.value("NAME").toString()] += quantity;
}

// Material back from an estimate's line into a store row of the same name.
void Client::giveBack() {
    // A line with a positive quantity, in any estimate.
    const QVariantMap line = anyRow("SELECT ID_SMETA, NAME, NUM FROM S_MATERIALS WHERE NUM > 0");
    if (line.isEmpty())
        return issue();
    const QVariantMap stock =
        anyRow("SELECT ID FROM ST_MATERIALS WHERE NAME = :N", {{"N", line.value("NAME")}});
    // With no store row of that name nothing happens, yet the action still counts as done.
    if (stock.isEmpty())
        return;
    const double quantity = 1 + pick(2);
    // A negative quantity through issueMaterial is what moves material back from the estimate into
    // that store row.
    StoreOps(m_c).issueMaterial(line.value("ID_SMETA").toInt(), stock.value("ID").toInt(), -quantity);
    m_returned[line.value("NAME").toString()] += quantity;
}

QJsonObject Client::run(int seconds) {
    struct Kind {
        const char* name;
        void (Client::*action)();
        int weight;
    };
    // The weights add up to 23. A roll of 9 passes add estimate (9 − 2 = 7), edit estimate (7 − 3
    // = 4) and add line (4 − 3 = 1), then stops at edit line because 1 < 3.
    const Kind kinds[] = {{"add estimate", &Client::addEstimate, 2},
                          {"edit estimate", &Client::editEstimate, 3},
                          {"add line", &Client::addLine, 3},
                          {"edit line", &Client::editLine, 3},
                          {"transfer", &Client::transferMaterial, 3},
                          {"tool transfer", &Client::transferTool, 1},
                          {"tool choice", &Client::chooseTool, 1},
                          {"purchase", &Client::purchase, 2},
                          {"issue", &Client::issue, 3},
                          {"return", &Client::giveBack, 2}};
    int total = 0;
    for (const Kind& k : kinds)
        total += k.weight;

    QElapsedTimer clock;
    clock.start();
    // Time is checked only between actions, so a client may overrun by up to its longest action.
    while (clock.elapsed() < qint64(seconds) * 1000) {
        int roll = pick(total);
        const Kind* kind = kinds;
        while (roll >= kind->weight)
            roll -= (kind++)->weight;
        QElapsedTimer one;
        one.start();
        try {
            (this->*kind->action)();
            ++m_done[kind->name];
        } catch (const Error& e) {
            // The first line: the program's own words, as the user reads them.
            ++m_refused[QStringLiteral("%1: %2").arg(QLatin1String(kind->name),
                                                     e.message().section('\r', 0, 0))];
        }
        // Measured whether the action succeeded or was refused.
        m_longestMs = std::max(m_longestMs, one.elapsed());
    }

    // A generic lambda, so the same code turns both the int and the double maps into JSON objects.
    auto object = [](const auto& map) {
        QJsonObject o;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    // "seconds" is the time actually worked, which may exceed the requested time.
    return {{"done", object(m_done)},           {"refused", object(m_refused)},
            {"bought", object(m_bought)},       {"issued", object(m_issued)},
            {"returned", object(m_returned)},   {"unitsBought", m_unitsBought},
            {"toolMoves", m_toolMoves},         {"toolChoices", m_toolChoices},

            {"longestMs", double(m_longestMs)}, {"seconds", clock.elapsed() / 1000.0}};
}

// Each client process opens its own connection and ends after writing one JSON line.
int runClient(const QString& database, const QString& server, int seconds, quint32 seed) {
    FbConnection c;
    c.open(paramsFor(database, server));
    const QJsonObject result = Client(c, seed).run(seconds);
    out() << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}

// ---------------------------------------------------------------------------
// How soon a change reaches another desktop: one connection changes the root
// section (the clients never touch sections) and another connection's watch
// is timed until it announces TREE.

class ChangeProbe {
public:
    using Delays = QVector<qint64>; // milliseconds, sorted

    // Two connections, so the change is made on one and has to reach the other's watch through the
    // server.
    ChangeProbe(const QString& database, const QString& server) {
        m_watching.open(paramsFor(database, server));
        m_changing.open(paramsFor(database, server));
    }

    // Probes every half second while `goOn` says so.
    template <class F> Delays runWhile(F&& goOn) {
        // The watch lives for the whole loop, so announcements keep arriving while the timer sends
        // changes.
        ChangeWatch watch(m_watching);
        QElapsedTimer sent;
        bool waiting = false;
        Delays delays;
        m_watching.addChangeListener([&](const TableChanges& changes) {
            // Only the first TREE announcement after a send is timed; clearing waiting drops any
            // repeats.
            if (waiting && changes.touches("TREE")) {
                delays.append(sent.elapsed());
                waiting = false;
            }
        });
        QEventLoop loop;
        QTimer tick;
        QElapsedTimer sinceLast;
        sinceLast.start();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!goOn()) {
                loop.quit();
                return;
            }
            // Ticks come every 20 ms. A new change is sent at most every 500 ms, and only once the
            // last one was announced or has waited 10 s; an abandoned one records no delay.
            if (sinceLast.elapsed() < 500 || (waiting && sent.elapsed() < 10000))
                return;
            sinceLast.restart();
            waiting = true;
            sent.start();
            // Setting the column to its own value still makes an update for the watch to announce.
            m_changing.execute("UPDATE TREE SET TRE_IMG = TRE_IMG WHERE TRE_ID = 1");
        });
        tick.start(20);
        loop.exec();
        // Sorted, so the caller finds the median at size / 2 and the longest delay last.
        std::sort(delays.begin(), delays.end());
        return delays;
    }

private:
    FbConnection m_watching;
    FbConnection m_changing;
};

// ---------------------------------------------------------------------------
// The parent: starts the clients, gathers what they did, checks the database.

struct Check {
    QString name;
    bool holds;
    QString detail;
};

// A client that lacks the part or the name adds 0.
double sumOf(const QJsonArray& results, const char* part, const QString& name) {
    double sum = 0;
    for (const QJsonValue& r : results)
        sum += r.toObject().value(part).toObject().value(name).toDouble();
    return sum;
}

QVector<Check> checkInvariants(FbConnection& c, const QJsonArray& results, int hung) {
    QVector<Check> checks;
    // Each new estimate must have advanced the counter by one from the value
    // committed last, in its own transaction, to its number: two desktops
    // reading the same counter would both write the same number and show
    // here. Saving an older estimate moves the counter back to its number (the
    // counter's rule), so a number may be taken again later; those are counted.
    const int made = int(sumOf(results, "done", QStringLiteral("add estimate"))) + kInitialEstimates;
    const int logged = intOf(c, "SELECT COUNT(*) FROM BENCH_TAKES WHERE KIND = 'E'");
    // Each 'E' row needs a 'C' row from the same transaction that moved the counter from n − 1 to
    // exactly its number n.
    const int notAdvanced = intOf(c, "SELECT COUNT(*) FROM BENCH_TAKES E WHERE E.KIND = 'E' AND NOT EXISTS ("
                                     "SELECT 1 FROM BENCH_TAKES C WHERE C.KIND = 'C' AND C.TX = E.TX "
                                     "AND C.OLD_N = E.NEW_N - 1 AND C.NEW_N = E.NEW_N)");
    // Repeated numbers are only reported; they do not decide whether the check holds.
    const int again = intOf(c, "SELECT COUNT(*) - COUNT(DISTINCT NUMBERS) FROM SMETA");
    checks.append(
        {"no duplicate estimate number taken at the same moment", notAdvanced == 0 && logged == made,
         QStringLiteral("%1 new estimates (%2 logged), %3 not advancing the counter; %4 numbers taken "
                        "again after a save moved the counter back")
             .arg(made)
             .arg(logged)
             .arg(notAdvanced)
             .arg(again)});

    QStringList wrong;
    for (const QString& name : kMaterials) {
        // The same 20 that seed bought of each material.
        const double initial = 20;
        const double expected = initial + sumOf(results, "bought", name) - sumOf(results, "issued", name) +
                                sumOf(results, "returned", name);
        const double stock =
            c.execute("SELECT COALESCE(SUM(NUM), 0) AS N FROM ST_MATERIALS WHERE NAME = :N", {{"N", name}})
                .value("N")
                .toDouble();
        const double onEstimates =
            c.execute("SELECT COALESCE(SUM(NUM), 0) AS N FROM S_MATERIALS WHERE NAME = :N", {{"N", name}})
                .value("N")
                .toDouble();
        // Estimate lines start empty, so what they hold should be what was issued minus what was
        // returned.
        const double issuedNet = sumOf(results, "issued", name) - sumOf(results, "returned", name);
        // A small tolerance absorbs rounding in the sums of doubles.
        if (std::abs(stock - expected) > 1e-6 || std::abs(onEstimates - issuedNet) > 1e-6)
            wrong << QStringLiteral("%1: stock %2, expected %3; on estimates %4, issued net %5")
                         .arg(name)
                         .arg(stock)
                         .arg(expected)
                         .arg(onEstimates)
                         .arg(issuedNet);
    }
    checks.append(
        {"stock of every material = purchases - issues + returns", wrong.isEmpty(),
         wrong.isEmpty() ? QStringLiteral("%1 materials").arg(kMaterials.size()) : wrong.join("; ")});

    // Every unit where its last move took it, chosen by one estimate at most.
    int units = kTools * kInitialUnitsPerTool;
    QMap<int, QPair<int, int>> lastMove; // unit -> (journal, store)
    QMap<int, QSet<int>> choices;
    for (const QJsonValue& r : results) {
        const QJsonObject o = r.toObject();
        units += o.value("unitsBought").toInt();
        for (const QJsonValue& m : o.value("toolMoves").toArray()) {
            const QJsonArray a = m.toArray();
            const int unit = a[1].toInt();
            // Of the moves recorded for a unit, the one with the higher journal id is taken as the
            // later.
            if (!lastMove.contains(unit) || lastMove[unit].first < a[0].toInt())
                lastMove[unit] = {a[0].toInt(), a[2].toInt()};
        }
        for (const QJsonValue& ch : o.value("toolChoices").toArray())
            choices[ch.toArray()[0].toInt()].insert(ch.toArray()[1].toInt());
    }
    QStringList misplaced;
    for (const QVariantMap& unit : c.select("SELECT ID, ID_STORE, ID_SMETA FROM S_TOOLS")) {
        const int id = unit.value("ID").toInt();
        if (lastMove.contains(id) && lastMove[id].second != unit.value("ID_STORE").toInt())
            misplaced << QStringLiteral("unit %1 in store %2, last moved to %3")
                             .arg(id)
                             .arg(unit.value("ID_STORE").toInt())
                             .arg(lastMove[id].second);
        const QSet<int> chosen = choices.value(id);
        // Broken when a unit was chosen by more than one estimate, or when its one recorded choice
        // differs from its ID_SMETA.
        if (chosen.size() > 1 || (chosen.size() == 1 && unit.value("ID_SMETA").toInt() != *chosen.begin()))
            misplaced << QStringLiteral("unit %1 chosen by %2 estimates").arg(id).arg(chosen.size());
    }
    const int unitRows = intOf(c, "SELECT COUNT(*) FROM S_TOOLS");
    // Every unit row must be one of the 8 seeded units or one a client reported buying.
    if (unitRows != units)
        misplaced << QStringLiteral("%1 unit rows for %2 units bought").arg(unitRows).arg(units);
    checks.append({"no tool unit in two places", misplaced.isEmpty(),
                   misplaced.isEmpty() ? QStringLiteral("%1 units").arg(units) : misplaced.join("; ")});

    const int negative = intOf(c, "SELECT COUNT(*) FROM ST_MATERIALS WHERE NUM < 0");
    checks.append({"no negative stock", negative == 0, QStringLiteral("%1 rows below 0").arg(negative)});

    qint64 longest = 0;
    for (const QJsonValue& r : results)
        longest = std::max(longest, qint64(r.toObject().value("longestMs").toDouble()));
    // Failed clients and an action longer than kHangMs both break this check.
    checks.append({"no hung client", hung == 0 && longest <= kHangMs,
                   QStringLiteral("%1 clients did not end or failed; longest operation %2 ms (limit %3 ms)")
                       .arg(hung)
                       .arg(longest)
                       .arg(kHangMs)});
    return checks;
}

int runParent(int clients, int seconds, const QString& server) {
    ServerFolder dir;
    const QString database = dir.filePath("OFFICE.FDB");
    // The server creates and seeds the database before any client starts, so every client sees the
    // same starting books and stock.
    createKalveroDatabase(paramsFor(database, server));
    FbConnection c;
    c.open(paramsFor(database, server));
    seed(c);

    out() << "Office stress: " << clients << " clients for " << seconds << " s on " << server << ':'
          << database << Qt::endl;
    QVector<QProcess*> processes;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < clients; ++i) {
        auto* p = new QProcess;
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // The same program is started again in client mode, with seed 1000 + i.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--client", "--database", database, "--server", server, "--seconds",
                  QString::number(seconds), "--seed", QString::number(1000 + i)});
        processes.append(p);
    }
    // While the clients work, a change made on one more connection is timed
    // until another connection's watch announces it.
    const ChangeProbe::Delays delays = ChangeProbe(database, server).runWhile([&] {
        for (QProcess* p : processes)
            if (p->state() != QProcess::NotRunning)
                return clock.elapsed() < qint64(seconds + 30) * 1000;
        return false;
    });

    QJsonArray results;
    int hung = 0;
    const int deadlineMs = (seconds + 30) * 1000;
    for (QProcess* p : processes) {
        // Each wait gets what is left of the shared deadline, and at least 1 s.
        const int left = std::max<int>(1000, deadlineMs - int(clock.elapsed()));
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(left)) {
            ++hung;
            p->kill();
            p->waitForFinished(5000);
            continue;
        }
        // The client's single line of compact JSON, trimmed of its line end.
        const QJsonDocument doc = QJsonDocument::fromJson(p->readAllStandardOutput().trimmed());
        // A non-zero exit or output that is not a JSON object counts with the hung clients.
        if (p->exitCode() != 0 || !doc.isObject()) {
            out() << "client failed: " << p->readAllStandardError() << Qt::endl;
            ++hung;
            continue;
        }
        results.append(doc.object());
    }
    const double elapsed = clock.elapsed() / 1000.0;
    qDeleteAll(processes);

    QMap<QString, int> done, refused;
    int succeeded = 0, refusedTotal = 0;
    for (const QJsonValue& r : results) {
        const QJsonObject o = r.toObject();
        // One loop body adds up both parts, each into its own map and total.
        for (auto [part, map, sum] :
             {std::tuple{"done", &done, &succeeded}, {"refused", &refused, &refusedTotal}}) {
            const QJsonObject counts = o.value(part).toObject();
            for (auto it = counts.begin(); it != counts.end(); ++it) {
                (*map)[it.key()] += it.value().toInt();
                *sum += it.value().toInt();
            }
        }
    }
    out() << "\nOperations done:" << Qt::endl;
    for (auto it = done.cbegin(); it != done.cend(); ++it)
        out() << "  " << it.key() << ": " << it.value() << Qt::endl;
    out() << "Refused, by reason:" << Qt::endl;
    if (refused.isEmpty())
        out() << "  none" << Qt::endl;
    for (auto it = refused.cbegin(); it != refused.cend(); ++it)
        out() << "  " << it.value() << "  " << it.key() << Qt::endl;
    out() << QStringLiteral("Operations: %1 done, %2 refused in %3 s: %4 ops/s done, %5 ops/s attempted")
                 .arg(succeeded)
                 .arg(refusedTotal)
                 .arg(elapsed, 0, 'f', 1)
                 .arg(succeeded / elapsed, 0, 'f', 1)
                 .arg((succeeded + refusedTotal) / elapsed, 0, 'f', 1)
          << Qt::endl;

    out() << "\nInvariants:" << Qt::endl;
    // A client that left no result makes the run fail, even if every check holds.
    bool allHold = results.size() == clients;
    QVector<Check> checks = checkInvariants(c, results, hung);
    // Holds only if at least one change was announced and the slowest took no more than 2 000 ms.
    checks.append({"changes reach another connection within 2 s", !delays.isEmpty() && delays.last() <= 2000,
                   delays.isEmpty() ? QStringLiteral("no change announced")
                                    : QStringLiteral("%1 changes, median %2 ms, longest %3 ms")
                                          .arg(delays.size())
                                          .arg(delays.at(delays.size() / 2))
                                          .arg(delays.last())});
    for (const Check& check : checks) {
        out() << "  " << (check.holds ? "holds " : "BROKEN") << "  " << check.name << " (" << check.detail
              << ')' << Qt::endl;
        allHold = allHold && check.holds;
    }
    c.close();
    return allHold ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption clients("clients", "Client processes.", "N", "4");
    const QCommandLineOption seconds("seconds", "Seconds each client works.", "S", "60");
    const QCommandLineOption server("server", "Firebird server.", "HOST", "127.0.0.1");
    const QCommandLineOption client("client", "Run as one client (started by the parent).");
    const QCommandLineOption database("database", "Database path on the server (client).", "PATH");
    const QCommandLineOption seedOption("seed", "Random seed (client).", "N", "1");
    parser.addOptions({clients, seconds, server, client, database, seedOption});
    parser.process(app);
    try {
        if (parser.isSet(client))
            return runClient(parser.value(database), parser.value(server), parser.value(seconds).toInt(),
                             parser.value(seedOption).toUInt());
        // The parent's counts are raised to at least 1; client mode takes its values as given.
        return runParent(std::max(1, parser.value(clients).toInt()),
                         std::max(1, parser.value(seconds).toInt()), parser.value(server));
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        // Exit code 2 marks an error, apart from 1 for a broken invariant.
        return 2;
    }
}
