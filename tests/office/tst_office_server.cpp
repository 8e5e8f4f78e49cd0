// Several desktops on one database through the Firebird server: estimate
// numbers, edits of the same row, locks held by another desktop, stock moved
// from two desktops at once, and changes announced to the others.
#include "core/data/changewatch.h"
#include "core/data/config.h"
#include "core/data/fdata.h"
#include "core/data/rowdraft.h"
#include "core/data/scriptrunner.h"
#include "core/estimate/estimateops.h"
#include "core/settings/settingsops.h"
#include "core/stores/storeops.h"
#include "scriptedprompts.h"
#include "serverdatabase.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace kalvero;

namespace {

const QDate kToday(2026, 12, 13);

int count(FbConnection& c, const QString& sql) {
    return c.execute(sql).values().value(0).toInt();
}

// A store with one material in the book, as a purchase needs them.
struct StoreFixture {
    int store = 0;
    int otherStore = 0; // a second store, for transfers
    int material = 0;
};

StoreFixture makeStores(FbConnection& c) {
    c.execute("INSERT INTO TYPE_STORE (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Склады', 0)");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (1, 1, 'Главный')");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (2, 1, 'Объект')");
    c.execute("INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Сухие смеси', 0)");
    c.execute(
        "INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, PRICE) VALUES (1, 1, 'Цемент', 'меш', 450)");
    return {1, 2, 1};
}

// The text a refusal or a database error shows.
template <class F> QString refusalOf(F&& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestOfficeServer : public QObject {
    Q_OBJECT

private slots:
    void triggersAnnounceEveryWatchedTable();
    void numbersStayDistinctWhenAddingAtOnce();
    void numberWaitsForTheOtherDesktopsNewEstimate();
    void staleEditIsRefusedAndTheOtherChangeSurvives();
    void settingsKeepTheOtherDesktopsField();
    void lockWaitEndsWithinTheTimeoutAndRollsBackEverything();
    void concurrentIssuesNeverOverdrawStock();
    void oppositeTransfersWaitForEachOther();
    void changeOnOneDesktopReachesTheOther();
    void openDatasetFollowsTheOtherDesktop();
};

void TestOfficeServer::triggersAnnounceEveryWatchedTable() {
    ServerDatabase db;
    auto c = db.connect();
    QStringList tables;
    for (const QVariantMap& row : c->select("SELECT TRIM(RDB$RELATION_NAME) AS T FROM RDB$TRIGGERS WHERE "
                                            "TRIM(RDB$TRIGGER_NAME) LIKE 'TR\\_%\\_CHANGED' "
                                            "ESCAPE '\\' ORDER BY 1"))
        tables << row.value("T").toString();
    QStringList expected = ChangeWatch::tables();
    expected.sort();
    QCOMPARE(tables, expected);

    // The upgrade script run again on a database that has them changes nothing.
    QFile script(QString::fromUtf8(qgetenv("KALVERO_SOURCE_DIR")) + "/dist/upd_events.sql");
    QVERIFY(script.open(QIODevice::ReadOnly));
    ScriptRunner runner(*c);
    runner.execute(QString::fromUtf8(script.readAll()));
    QCOMPARE(
        count(
            *c,
            "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE TRIM(RDB$TRIGGER_NAME) LIKE '%\\_CHANGED' ESCAPE '\\'"),
        int(expected.size()));
}

// Two desktops adding estimates as fast as they can: every estimate has a
// number of its own and the counter stands at the last one.
void TestOfficeServer::numbersStayDistinctWhenAddingAtOnce() {
    ServerDatabase db;
    constexpr int kEach = 25;
    std::atomic<int> failures{0};
    auto add = [&] {
        try {
            auto c = db.connect();
            EstimateOps ops(*c);
            for (int i = 0; i < kEach; ++i)
                ops.create(kToday);
        } catch (...) {
            ++failures;
        }
    };
    std::thread first(add), second(add);
    first.join();
    second.join();
    QCOMPARE(failures.load(), 0);

    auto c = db.connect();
    QCOMPARE(count(*c, "SELECT COUNT(*) FROM SMETA"), 2 * kEach);
    QCOMPARE(count(*c, "SELECT COUNT(DISTINCT NUMBERS) FROM SMETA"), 2 * kEach);
    QCOMPARE(count(*c, "SELECT MAX(NUMBERS) FROM SMETA"), 2 * kEach);
    QCOMPARE(estimateCounter(*c).toInt(), 2 * kEach);
}

// One desktop is in the middle of storing a new estimate; the other's new
// estimate waits for it and takes the number after it.
void TestOfficeServer::numberWaitsForTheOtherDesktopsNewEstimate() {
    ServerDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    int numberOfA = 0;
    {
        TransactionScope scope(*a);
        numberOfA = takeNextEstimateNumber(*a);
        QString error;
        int idOfB = 0;
        std::thread other([&] {
            try {
                idOfB = EstimateOps(*b).create(kToday);
            } catch (const Error& e) {
                error = e.message();
            }
        });
        QThread::msleep(500); // B is waiting for the settings row now
        a->execute(
            "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS) VALUES (NEXT VALUE FOR GEN_SMETA_ID, 0, :N)",
            {{"N", numberOfA}});
        scope.commit();
        other.join();
        QCOMPARE(error, QString());
        QCOMPARE(b->execute("SELECT NUMBERS FROM SMETA WHERE ID_SMETA = :ID", {{"ID", idOfB}})
                     .value("NUMBERS")
                     .toInt(),
                 numberOfA + 1);
    }
    QCOMPARE(numberOfA, 1);
    QCOMPARE(estimateCounter(*a).toInt(), 2);
}

// Both desktops read the estimate; B changes the address and saves; A, who
// changed the address too, is refused and sees B's; A's change of another
// field of the same row is kept.
void TestOfficeServer::staleEditIsRefusedAndTheOtherChangeSurvives() {
    ServerDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    const int id = EstimateOps(*a).create(kToday);
    a->execute("UPDATE SMETA SET ADDRESS = 'Лесная, 1', INFO = 'начало' WHERE ID_SMETA = :ID", {{"ID", id}});

    RowDraft byB = RowDraft::changed("SMETA", "ID_SMETA", id, {{"ADDRESS", "Лесная, 3"}});
    byB.read = {{"ADDRESS", "Лесная, 1"}};
    EstimateOps(*b).save({byB});

    QVariantMap seenByA;
    a->addConflictListener([&](const QString&, qint64, const QVariantMap& stored) { seenByA = stored; });
    RowDraft byA = RowDraft::changed("SMETA", "ID_SMETA", id, {{"ADDRESS", "Лесная, 5"}});
    byA.read = {{"ADDRESS", "Лесная, 1"}};
    QCOMPARE(refusalOf([&] { EstimateOps(*a).save({byA}); }), kRowChangedText);
    QCOMPARE(seenByA.value("ADDRESS").toString(), QString("Лесная, 3"));

    RowDraft infoByA = RowDraft::changed("SMETA", "ID_SMETA", id, {{"INFO", "от А"}});
    infoByA.read = {{"INFO", "начало"}};
    EstimateOps(*a).save({infoByA});
    const QVariantMap row = b->execute("SELECT ADDRESS, INFO FROM SMETA WHERE ID_SMETA = :ID", {{"ID", id}});
    QCOMPARE(row.value("ADDRESS").toString(), QString("Лесная, 3"));
    QCOMPARE(row.value("INFO").toString(), QString("от А"));
}

// The settings window of one desktop saves the firm's phone while the other
// changed its name: both stay, and a stale name is refused.
void TestOfficeServer::settingsKeepTheOtherDesktopsField() {
    ServerDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    RowDraft nameByB = RowDraft::changed("CFG", "CFG_ID", 1, {{"NAME", "ООО Ромашка"}});
    nameByB.read = {{"NAME", ""}};
    SettingsOps(*b).save(nameByB);

    RowDraft phoneByA = RowDraft::changed("CFG", "CFG_ID", 1, {{"PHONE", "555-12-34"}});
    phoneByA.read = {{"PHONE", QVariant()}};
    SettingsOps(*a).save(phoneByA);
    RowDraft nameByA = RowDraft::changed("CFG", "CFG_ID", 1, {{"NAME", "ООО Лютик"}});
    nameByA.read = {{"NAME", ""}};
    QCOMPARE(refusalOf([&] { SettingsOps(*a).save(nameByA); }), kRowChangedText);

    const QVariantMap row = b->execute("SELECT NAME, PHONE FROM CFG WHERE CFG_ID = 1");
    QCOMPARE(row.value("NAME").toString(), QString("ООО Ромашка"));
    QCOMPARE(row.value("PHONE").toString(), QString("555-12-34"));
}

// Another program holds the settings row: adding an estimate gives up after
// the lock timeout with the program's message, and stores nothing (no
// estimate without its counter).
void TestOfficeServer::lockWaitEndsWithinTheTimeoutAndRollsBackEverything() {
    ServerDatabase db;
    auto a = db.connect();
    auto holder = db.connect();
    auto held = std::make_unique<TransactionScope>(*holder);
    holder->execute("UPDATE CFG SET NAME = 'занято' WHERE CFG_ID = 1");

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(refusalOf([&] { EstimateOps(*a).create(kToday); }), kRowBusyText);
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited < (kLockTimeoutSeconds + 3) * 1000, qPrintable(QString::number(waited)));
    QVERIFY2(waited >= (kLockTimeoutSeconds - 1) * 1000, qPrintable(QString::number(waited)));
    QCOMPARE(count(*a, "SELECT COUNT(*) FROM SMETA"), 0);
    held.reset(); // left without commit: rolled back
    QCOMPARE(estimateCounter(*a).toInt(), 0);
    QCOMPARE(EstimateOps(*a).create(kToday), 1); // the next try goes through
}

// Two desktops issue from the same stock row at once, more than it holds
// together: what leaves the store is never more than was in it, and the
// stock never goes below 0.
void TestOfficeServer::concurrentIssuesNeverOverdrawStock() {
    ServerDatabase db;
    auto setup = db.connect();
    const StoreFixture stores = makeStores(*setup);
    const int stockRow = StoreOps(*setup).buyMaterialIntoStore(stores.material, 10, stores.store);
    const int estimate = EstimateOps(*setup).create(kToday);

    std::atomic<int> issued{0}, notEnough{0}, busy{0};
    QStringList others;
    std::mutex othersMutex;
    auto work = [&] {
        auto c = db.connect();
        StoreOps ops(*c);
        for (int i = 0; i < 8; ++i) {
            try {
                ops.issueMaterial(estimate, stockRow, 1);
                ++issued;
            } catch (const Error& e) {
                if (e.message() == StoreText::NotEnough)
                    ++notEnough;
                else if (e.message() == kRowBusyText)
                    ++busy;
                else {
                    std::lock_guard<std::mutex> lock(othersMutex);
                    others << e.message();
                }
            }
        }
    };
    std::thread first(work), second(work);
    first.join();
    second.join();

    QCOMPARE(others, QStringList());
    QCOMPARE(issued + notEnough + busy, 16);
    QVERIFY(issued <= 10);
    QVERIFY(notEnough >= 6);
    const QVariantMap stock =
        setup->execute("SELECT NUM FROM ST_MATERIALS WHERE ID = :ID", {{"ID", stockRow}});
    QCOMPARE(stock.value("NUM").toDouble(), 10.0 - issued);
    const QVariantMap line =
        setup->execute("SELECT SUM(NUM) AS N FROM S_MATERIALS WHERE ID_SMETA = :S", {{"S", estimate}});
    QCOMPARE(line.value("N").toDouble(), double(issued));
    QCOMPARE(count(*setup, "SELECT COUNT(*) FROM S_MATERIALS"), 1); // one line, added to
}

// Two desktops move the same material between two stores in opposite
// directions at once: each waits for the other's transfer to end (none gives
// up with the lock message), and all of it is still there.
void TestOfficeServer::oppositeTransfersWaitForEachOther() {
    ServerDatabase db;
    auto setup = db.connect();
    const StoreFixture stores = makeStores(*setup);
    StoreOps(*setup).buyMaterialIntoStore(stores.material, 50, stores.store);
    StoreOps(*setup).buyMaterialIntoStore(stores.material, 50, stores.otherStore);

    std::atomic<int> moved{0};
    QStringList refusals;
    std::mutex refusalsMutex;
    auto work = [&](int from, int to) {
        auto c = db.connect();
        StoreOps ops(*c);
        for (int i = 0; i < 15; ++i) {
            try {
                const QVariantMap row =
                    c->execute("SELECT ID FROM ST_MATERIALS WHERE ID_STORE = :S AND NUM > 0", {{"S", from}});
                ops.moveMaterial(row.value("ID").toInt(), to, 1, "Иванов", kToday);
                ++moved;
            } catch (const Error& e) {
                std::lock_guard<std::mutex> lock(refusalsMutex);
                refusals << e.message();
            }
        }
    };
    std::thread there(work, stores.store, stores.otherStore), back(work, stores.otherStore, stores.store);
    there.join();
    back.join();

    QCOMPARE(refusals, QStringList());
    QCOMPARE(moved.load(), 30);
    QCOMPARE(setup->execute("SELECT SUM(NUM) AS N FROM ST_MATERIALS").value("N").toDouble(), 100.0);
    QCOMPARE(count(*setup, "SELECT COUNT(*) FROM ST_OPERS"), 30);
}

// A change committed by one connection reaches the other's watch as the table it changed.
void TestOfficeServer::changeOnOneDesktopReachesTheOther() {
    ServerDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    ChangeWatch watch(*a);
    QStringList told;
    const int listener = a->addChangeListener([&](const TableChanges& changes) { told << changes.tables(); });
    QSignalSpy spy(&watch, &ChangeWatch::tablesChanged);
    QTest::qWait(300); // a delivery of what was posted before may come first
    spy.clear();
    told.clear();

    EstimateOps(*b).create(kToday);
    QTRY_VERIFY_WITH_TIMEOUT(told.contains("SMETA"), 5000);
    QVERIFY(told.contains("CFG")); // the counter moved with it
    QVERIFY(!told.contains("TREE"));

    told.clear();
    b->execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT, TRE_IMG) VALUES (2, 'Дачи', 1, 0)");
    QTRY_VERIFY_WITH_TIMEOUT(told.contains("TREE"), 5000);
    QVERIFY(!spy.isEmpty());

    // The watching desktop's own change was told when it was made: the
    // watch does not make the lists read the table once more.
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 5000);
    spy.clear();
    a->execute("UPDATE TREE SET TRE_NAME = 'Дачи и дома' WHERE TRE_ID = 2");
    QTest::qWait(1000);
    QCOMPARE(spy.size(), 0);
    // Its own change and another's together: the table is read again.
    a->execute("UPDATE TREE SET TRE_IMG = 1 WHERE TRE_ID = 2");
    b->execute("UPDATE TREE SET TRE_IMG = 2 WHERE TRE_ID = 2");
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 5000);
    QCOMPARE(spy.last().at(0).toStringList(), QStringList{"TREE"});
    a->removeChangeListener(listener);
}

// The journal's dataset on one desktop shows another desktop's change without
// "Обновить", stays on its row, and keeps what is being typed there.
void TestOfficeServer::openDatasetFollowsTheOtherDesktop() {
    ServerDatabase db;
    {
        auto c = db.connect();
        EstimateOps ops(*c);
        ops.create(kToday);
        ops.create(kToday.addDays(1));
        ops.create(kToday.addDays(2));
    }
    setProgramFolder(db.folder());
    configValues() = {db.path(), FbClient::platformDefaultLibrary(), "127.0.0.1"};
    ScriptedPrompts prompts;
    TFData data;
    data.DataModuleCreate();
    QVERIFY(data.connected());
    QVERIFY(data.changeWatch());
    Dataset& journal = *data.Q_Smeta;
    QCOMPARE(journal.recordCount(), 3);
    QVERIFY(journal.locate("ID_SMETA", 2));

    auto other = db.connect();
    other->execute("UPDATE SMETA SET ADDRESS = 'Садовая, 7' WHERE ID_SMETA = 3");
    EstimateOps(*other).create(kToday.addDays(3));
    QTRY_COMPARE_WITH_TIMEOUT(journal.recordCount(), 4, 5000);
    QCOMPARE(journal.value("ID_SMETA").toInt(), 2);
    QCOMPARE(journal.valueAt(2, journal.fieldIndex("ADDRESS")).toString(), QString("Садовая, 7"));

    // Typing into the current row: another desktop's change of the same row
    // shows in the other fields, what is typed stays.
    journal.edit();
    journal.setValue("INFO", "печатаю");
    other->execute("UPDATE SMETA SET ADDRESS = 'Речная, 2' WHERE ID_SMETA = 2");
    QTRY_COMPARE_WITH_TIMEOUT(journal.value("ADDRESS").toString(), QString("Речная, 2"), 5000);
    QCOMPARE(journal.value("INFO").toString(), QString("печатаю"));
    QVERIFY(journal.isEditing());
    QCOMPARE(journal.value("ID_SMETA").toInt(), 2);
    journal.cancel();
    QCOMPARE(prompts.texts(), QStringList());
    data.Conn1.close();
}

QTEST_GUILESS_MAIN(TestOfficeServer)
#include "tst_office_server.moc"
