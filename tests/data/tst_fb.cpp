// The Firebird layer, the script runner and the schema of a new database,
// against real embedded databases.
#include "core/data/fb.h"
#include "core/data/scriptrunner.h"
#include "tempdatabase.h"

#include <QtTest>

using namespace kalvero;

// Qt Test fixture whose private slots run as test functions in declaration order against one
// shared database, so any row a test adds is deleted before it ends, and some tests count on rows
// left as the new database made them (three currencies, one tree root, one settings row).
class TestFb : public QObject {
    Q_OBJECT

private slots:
    void schemaHasEveryTableAndColumn();
    void newDatabaseContents();
    void valuesRoundTripWithNulls();
    void insertReturningAndGenerators();
    void namedParameters();
    void transactionScopeCommitsOrRollsBack();
    void failedNestedScopeSpoilsTheWhole();
    void changesAnnouncedAfterCommit();
    void errorsCarryDatabaseMessage();
    void refusalsInTheProgramsWords_data();
    void refusalsInTheProgramsWords();
    void scriptSplitting_data();
    void scriptSplitting();
    void scriptRunnerHookContinues();
    void missingClientLibrary();

private:
    // One database serves every test function, giving its connection, its connect parameters and
    // the folder that holds it; a test that forgets to clean up changes what later tests see.
    TempDatabase m_db;
};

namespace {

// Column list of every table as "NAME TYPE[(len)][ NN]" in column order.
QMap<QString, QString> expectedSchema() {
    // The eight TYPE_* tables share one column list, so they take this string rather than eight
    // copies.
    const QString types = "ID_TYPE INTEGER NN, NAME VARCHAR(40), ID_PARENT INTEGER";
    QMap<QString, QString> t;
    t["SMETA"] =
        "ID_SMETA INTEGER NN, ID_GROUPS INTEGER NN, NUMBERS INTEGER, STATUS SMALLINT, DATES DATE, "
        "ID_CUSTOMERS INTEGER, ID_OBJECTS INTEGER, ID_CONTRACTORS INTEGER, ADDRESS VARCHAR(90), "
        "NEED VARCHAR(90), S_MATER DOUBLE, S_WORK DOUBLE, S_KOEF DOUBLE, S_PAY DOUBLE, SUMMA DOUBLE, "
        "CURR VARCHAR(4), RATE DOUBLE, SUMMACURR DOUBLE, INFO VARCHAR(200), CUSTOM_NAME VARCHAR(60), "
        "CUSTOM_KONT VARCHAR(60), CUSTOM_INFO VARCHAR(60), OBJECT_NAME VARCHAR(60), "
        "CONTR_NAME VARCHAR(60), CONTR_KONT VARCHAR(60), CONTR_INFO VARCHAR(60)";
    t["S_WORKS"] = "ID INTEGER NN, ID_SMETA INTEGER NN, NAME VARCHAR(100), ED VARCHAR(10), PRICE DOUBLE, "
                   "NUM DOUBLE, INFO VARCHAR(60), KOEF DOUBLE, ID_TYPE INTEGER, SHIFR VARCHAR(16)";
    t["S_MATERIALS"] = "ID INTEGER NN, ID_TYPE INTEGER, ID_SMETA INTEGER, NAME VARCHAR(60), ED VARCHAR(10), "
                       "PRICE DOUBLE, NUM DOUBLE, INFO VARCHAR(60), KOEF DOUBLE";
    t["S_KOEF"] = "ID INTEGER NN, ID_SMETA INTEGER NN, NAME VARCHAR(60), PRICE DOUBLE";
    t["S_PAYMENT"] = "ID INTEGER NN, ID_SMETA INTEGER NN, DATE_R DATE, SUMMA_R DOUBLE, DATE_O DATE, "
                     "SUMMA_O DOUBLE, INFO VARCHAR(60)";
    t["OBJ_PARAM"] = "ID INTEGER NN, ID_SMETA INTEGER NN, NAME VARCHAR(50), PARAM VARCHAR(20)";
    t["TREE"] = "TRE_ID INTEGER NN, TRE_NAME VARCHAR(40), TRE_ID_PARENT INTEGER, TRE_IMG INTEGER";
    t["CUSTOMERS"] = "ID_CUSTOMERS INTEGER NN, ID_TYPE INTEGER NN, NAME VARCHAR(60), CONTACT VARCHAR(60), "
                     "INFO VARCHAR(60)";
    t["CONTRACTORS"] = "ID_CONTRACTOR INTEGER NN, ID_TYPE INTEGER NN, NAME VARCHAR(60), CONTACT VARCHAR(60), "
                       "INFO VARCHAR(60)";
    t["OBJECTS"] = "ID_OBJECT INTEGER NN, ID_TYPE INTEGER, NAME VARCHAR(60)";
    t["WORKS"] = "ID_WORKS INTEGER NN, ID_TYPE INTEGER NN, NAME VARCHAR(100), ED VARCHAR(10), PRICE DOUBLE";
    t["MATERIALS"] = "ID_MATERIAL INTEGER NN, ID_TYPE INTEGER NN, NAME VARCHAR(60), ED VARCHAR(10), "
                     "PRICE DOUBLE, INFO VARCHAR(60)";
    t["KOEF"] = "ID_KOEF INTEGER NN, ID_TYPE INTEGER NN, NAME VARCHAR(60), PRICE DOUBLE";
    t["TOOLS"] = "ID_TOOL INTEGER NN, ID_TYPE INTEGER NN, NAME VARCHAR(60), ED VARCHAR(10), PRICE DOUBLE, "
                 "INFO VARCHAR(60), AMORTIZ DOUBLE";
    t["STORES"] = "ID_STORE INTEGER NN, ID_TYPE INTEGER NN, NAME VARCHAR(60), CONTACT VARCHAR(60), "
                  "INFO VARCHAR(60)";
    // Assigns the shared list under each of the eight names, so each one still appears as its own
    // key in the map.
    for (const char* name : {"TYPE_CUST", "TYPE_CONT", "TYPE_OBJ", "TYPE_WORK", "TYPE_MATER", "TYPE_KOEF",
                             "TYPE_TOOL", "TYPE_STORE"})
        t[name] = types;
    t["ST_MATERIALS"] = "ID INTEGER NN, ID_TYPE INTEGER, ID_STORE INTEGER, NAME VARCHAR(60), ED VARCHAR(10), "
                        "PRICE DOUBLE, NUM DOUBLE, INFO VARCHAR(60), KOEF DOUBLE";
    t["S_TOOLS"] = "ID INTEGER NN, ID_TYPE INTEGER, ID_SMETA INTEGER, ID_STORE INTEGER, NAME VARCHAR(100), "
                   "ED VARCHAR(10), PRICE_BEG DOUBLE, PRICE DOUBLE, NUM INTEGER, INFO VARCHAR(60), "
                   "AMORTIZ DOUBLE, SHIFR VARCHAR(16)";
    t["ST_OPERS"] = "ID INTEGER NN, TYPE_OPER INTEGER, ID_STORE_FROM INTEGER, ID_STORE_TO INTEGER, "
                    "NAME VARCHAR(60), ED VARCHAR(10), PRICE DOUBLE, NUM DOUBLE, INFO VARCHAR(60), "
                    "DATE_OPER DATE, WORKER VARCHAR(60), SHIFR VARCHAR(16)";
    t["CFG"] = "CFG_ID SMALLINT NN, NAME VARCHAR(60), INN CHAR(12), KPP CHAR(9), ADDRESS VARCHAR(60), "
               "PHONE VARCHAR(30), BANK VARCHAR(100), CHEEF VARCHAR(30), NUMBERS INTEGER, SPR1 VARCHAR(20), "
               "SPR2 VARCHAR(20), CURRMAIN VARCHAR(3), PASS VARCHAR(16), LOGO BLOB";
    t["CURR"] = "ID SMALLINT NN, NAME VARCHAR(15), KOD VARCHAR(4), SHORT VARCHAR(5)";
    t["SCRIPT"] = "SCR_ID INTEGER NN, SCR_NAME VARCHAR(30) NN, SCR_SQL VARCHAR(500), SCR_INFO VARCHAR(50)";
    return t;
}

// Turns the engine's field type code into the same spelling as expectedSchema; only CHAR and
// VARCHAR use the length, and an unlisted code becomes "TYPE<n>" so a mismatch shows the raw code
// in the failure.
QString typeName(int type, int charLength) {
    switch (type) {
    case 7:
        return "SMALLINT";
    case 8:
        return "INTEGER";
    case 16:
        return "BIGINT";
    case 27:
        return "DOUBLE";
    case 12:
        return "DATE";
    case 35:
        return "TIMESTAMP";
    case 14:
        return QString("CHAR(%1)").arg(charLength);
    case 37:
        return QString("VARCHAR(%1)").arg(charLength);
    case 261:
        return "BLOB";
    default:
        return QString("TYPE%1").arg(type);
    }
}

} // namespace

void TestFb::schemaHasEveryTableAndColumn() {
    FbConnection& c = m_db.connection();
    // TRIM is needed because the engine's system names come back space padded; NN is the column's
    // own null flag, else its domain's, else 0; user tables only, sorted by table and then field
    // position so each table's list follows column order.
    auto rows = c.select(
        "SELECT TRIM(rf.RDB$RELATION_NAME) AS TBL, TRIM(rf.RDB$FIELD_NAME) AS COL, f.RDB$FIELD_TYPE AS FT, "
        "f.RDB$CHARACTER_LENGTH AS CL, COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) AS NN "
        "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, rf.RDB$FIELD_POSITION");
    QMap<QString, QStringList> actual;
    for (const auto& r : rows) {
        QString col = r["COL"].toString() + " " + typeName(r["FT"].toInt(), r["CL"].toInt());
        // Only a flag equal to 1 counts as NOT NULL, matching the " NN" suffix in the expected
        // strings.
        if (r["NN"].toInt() == 1)
            col += " NN";
        actual[r["TBL"].toString()] << col;
    }
    const auto expected = expectedSchema();
    // Comparing the sorted key lists first reports an extra or missing table before any column
    // mismatch.
    QCOMPARE(actual.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(actual[it.key()].join(", "), it.value());

    // Every table has its generator.
    for (const QString& table : expected.keys()) {
        // Each table has one generator named after it, e.g. SMETA gives GEN_SMETA_ID; the name is
        // bound as a parameter and exactly one row must match.
        QString gen = "GEN_" + table + "_ID";
        auto g = c.select("SELECT 1 AS X FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N", {{"N", gen}});
        QVERIFY2(g.size() == 1, qPrintable(gen));
    }
}

void TestFb::newDatabaseContents() {
    FbConnection& c = m_db.connection();
    auto cfg = c.select("SELECT * FROM CFG");
    QCOMPARE(cfg.size(), 1);
    // A new database carries one settings row with these starting values.
    QCOMPARE(cfg[0]["PASS"].toString(), QString("00000000"));
    QCOMPARE(cfg[0]["CURRMAIN"].toString(), QString("RUR"));
    auto root = c.select("SELECT * FROM TREE");
    QCOMPARE(root.size(), 1);
    QCOMPARE(root[0]["TRE_ID"].toInt(), 1);
    QCOMPARE(root[0]["TRE_ID_PARENT"].toInt(), 0);
    auto rur = c.select("SELECT * FROM CURR WHERE KOD = 'RUR'");
    QCOMPARE(rur.size(), 1);
    auto script = c.select("SELECT * FROM SCRIPT WHERE SCR_NAME = 'CLEAR_ALL'");
    QCOMPARE(script.size(), 1);
    // The stored script must fit SCR_SQL, which the schema gives as VARCHAR(500).
    QVERIFY(script[0]["SCR_SQL"].toString().size() <= 500);

    // The clearing script empties the data and keeps settings, currencies and the root.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS) VALUES (900, 0, 7)");
    c.execute("INSERT INTO S_WORKS (ID, ID_SMETA, NAME) VALUES (900, 900, 'x')");
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (900, 'a', 1)");
    c.execute("INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (900, 'w', 0)");
    // The script text comes from the database itself and runs through ScriptRunner, which splits
    // it into statements.
    ScriptRunner(c).execute(script[0]["SCR_SQL"].toString());
    QCOMPARE(c.select("SELECT * FROM SMETA").size(), 0);
    QCOMPARE(c.select("SELECT * FROM S_WORKS").size(), 0);
    QCOMPARE(c.select("SELECT * FROM TYPE_WORK").size(), 0);
    QCOMPARE(c.select("SELECT * FROM TREE").size(), 1);
    QCOMPARE(c.select("SELECT * FROM CFG").size(), 1);
    // Three currencies is the count a new database holds; later tests rely on the same count.
    QCOMPARE(c.select("SELECT * FROM CURR").size(), 3);
}

void TestFb::valuesRoundTripWithNulls() {
    FbConnection& c = m_db.connection();
    const QDate date(2018, 1, 5);
    // N and R get null QVariants to store SQL NULL; the address mixes Cyrillic, typographic quotes
    // and a single quote, so it must round-trip through binding without escaping.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, SUMMA, ADDRESS, RATE) "
              "VALUES (:ID, :G, :N, :S, :D, :SUM, :A, :R)",
              {{"ID", 1},
               {"G", 0},
               {"N", QVariant()},
               {"S", 10},
               {"D", date},
               {"SUM", 1234.5678},
               {"A", QString("ул. Ленина, 5 — «кв.» 'a'")},
               {"R", QVariant()}});
    auto rows = c.select("SELECT * FROM SMETA WHERE ID_SMETA = 1");
    QCOMPARE(rows.size(), 1);
    const QVariantMap& r = rows[0];
    QVERIFY(r["NUMBERS"].isNull());
    QVERIFY(r["RATE"].isNull());
    // STATUS is SMALLINT in the schema yet must come back typed as Int, not as a wider or text
    // type.
    QCOMPARE(r["STATUS"].typeId(), int(QMetaType::Int));
    QCOMPARE(r["STATUS"].toInt(), 10);
    QCOMPARE(r["DATES"].toDate(), date);
    QCOMPARE(r["SUMMA"].toDouble(), 1234.5678);
    QCOMPARE(r["ADDRESS"].toString(), QString("ул. Ленина, 5 — «кв.» 'a'"));
    QCOMPARE(r["S_MATER"].toDouble(), 0.0); // column default

    // Fixed-width text comes back without padding; blobs keep their bytes.
    QByteArray logo;
    // 70000 bytes cycling through 0..250, so a lost, repeated or shifted stretch changes the
    // comparison.
    for (int i = 0; i < 70000; ++i)
        logo.append(char(i % 251));
    // UPDATE without WHERE hits the one settings row; INN is CHAR(12), so reading back exactly
    // "7701" (four characters) proves the trailing padding is stripped.
    c.execute("UPDATE CFG SET INN = :INN, LOGO = :L", {{"INN", "7701"}, {"L", logo}});
    auto cfg = c.select("SELECT INN, LOGO, CFG_ID FROM CFG");
    QCOMPARE(cfg[0]["INN"].toString(), QString("7701"));
    QCOMPARE(cfg[0]["LOGO"].toByteArray(), logo);
    // Binding a null QVariant to a blob column clears it rather than storing zero bytes.
    c.execute("UPDATE CFG SET LOGO = :L", {{"L", QVariant()}});
    QVERIFY(c.select("SELECT LOGO FROM CFG")[0]["LOGO"].isNull());

    // A number given as text is converted by the server.
    c.execute("UPDATE SMETA SET RATE = :R WHERE ID_SMETA = 1", {{"R", "0.5"}});
    QCOMPARE(c.select("SELECT RATE FROM SMETA WHERE ID_SMETA = 1")[0]["RATE"].toDouble(), 0.5);
    // Leaves SMETA empty for the tests that follow.
    c.execute("DELETE FROM SMETA");
}

void TestFb::insertReturningAndGenerators() {
    FbConnection& c = m_db.connection();
    // genId advances the named generator and returns the new value; 4 holds only while no earlier
    // test has drawn from GEN_CURR_ID.
    qint64 id = c.genId("GEN_CURR_ID");
    QCOMPARE(id, 4); // three currencies in a new database
    auto ret =
        c.execute("INSERT INTO CURR (ID, NAME, KOD, SHORT) VALUES (:ID, :NAME, :KOD, :SHORT) RETURNING ID",
                  {{"ID", id}, {"NAME", "Фунт"}, {"KOD", "GBP"}, {"SHORT", "£"}});
    // RETURNING makes execute hand back the returned columns as a map keyed by column name.
    QCOMPARE(ret["ID"].toInt(), 4);

    // After a restart at 0 each genId call advances by one: 1, then 2.
    c.execute("ALTER SEQUENCE GEN_WORKS_ID RESTART WITH 0");
    QCOMPARE(c.genId("GEN_WORKS_ID"), 1);
    QCOMPARE(c.genId("GEN_WORKS_ID"), 2);
    // A generator name carrying statement text must end in FbError, and CURR must still hold its
    // rows afterwards, as later counts of three show.
    QVERIFY_THROWS_EXCEPTION(FbError, c.genId("GEN_X; DROP TABLE CURR"));
    // Removes the added currency so CURR is back to three rows, which errorsCarryDatabaseMessage
    // counts.
    c.execute("DELETE FROM CURR WHERE ID = 4");
}

void TestFb::namedParameters() {
    QStringList occurrences;
    // positionalSql rewrites named markers and lists every occurrence in order, upper-cased (":gr"
    // is reported as "GR"), skipping text inside quotes, block comments and line comments; so :X,
    // :Y and :Z are not parameters.
    QString sql = FbStatement::positionalSql("SELECT * FROM SMETA WHERE (ID_GROUPS=:GR OR :gr=1) AND INFO <> "
                                             "':X' /* :Y */ -- :Z\n AND ID_SMETA=:ID",
                                             &occurrences);
    QCOMPARE(occurrences, QStringList({"GR", "GR", "ID"}));
    // The quoted literal and the block comment come through unchanged.
    QVERIFY(sql.contains("':X'"));
    QVERIFY(sql.contains("/* :Y */"));

    FbConnection& c = m_db.connection();
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (11, 5)");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (12, 0)");
    FbStatement st(c, "SELECT ID_SMETA FROM SMETA WHERE ID_GROUPS=:GR OR :GR=1 ORDER BY ID_SMETA");
    // paramNames lists each distinct name once even though :GR occurs twice.
    QCOMPARE(st.paramNames(), QStringList({"GR"}));
    // With GR = 5 only row 11 matches; setting "gr" = 1 then sets the same parameter, making
    // ":GR=1" true so both rows 11 and 12 return.
    st.setParam("GR", 5);
    st.execute();
    QCOMPARE(st.rows().size(), 1);
    st.setParam("gr", 1);
    st.execute();
    QCOMPARE(st.rows().size(), 2);
    // The statement reports itself as a SELECT and exposes its result column names.
    QVERIFY(st.isSelect());
    QCOMPARE(st.columns().value(0).name, QString("ID_SMETA"));
    c.execute("DELETE FROM SMETA");

    // PSQL variables are not parameters.
    c.execute("EXECUTE BLOCK AS DECLARE I INT = 70; BEGIN INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) "
              "VALUES (:I, 'x', 1); END");
    // A comment before CREATE PROCEDURE and the procedure's own :A must likewise not be taken as
    // client parameters; the call with 70 proves the body ran, returning 71.
    c.execute(
        "/* upgrade */ CREATE PROCEDURE P_NEXT (A INT) RETURNS (B INT) AS BEGIN B = :A + 1; SUSPEND; END");
    QCOMPARE(c.select("SELECT B FROM P_NEXT(70)").value(0)["B"].toInt(), 71);
    QCOMPARE(c.select("SELECT * FROM TREE WHERE TRE_ID = 70").size(), 1);
    c.execute("DELETE FROM TREE WHERE TRE_ID = 70");
}

void TestFb::transactionScopeCommitsOrRollsBack() {
    FbConnection& c = m_db.connection();
    try {
        // The scope is opened inside try, so the key violation unwinds it without commit; the
        // first row 50 must vanish too and no scope transaction may remain.
        TransactionScope scope(c);
        c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (50, 'a', 1)");
        c.execute(
            "INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (50, 'dup', 1)"); // key violation
        scope.commit();
        QFAIL("the duplicate key must fail");
    } catch (const FbError& e) {
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(c.select("SELECT * FROM TREE WHERE TRE_ID = 50").size(), 0);
    QVERIFY(c.scopeTransaction() == nullptr);

    {
        TransactionScope outer(c);
        c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (51, 'b', 1)");
        {
            TransactionScope inner(c); // joins the outer one
            c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (52, 'c', 1)");
            // An inner commit does not end the shared transaction; it stays open until the outer
            // scope commits.
            inner.commit();
        }
        QVERIFY(c.scopeTransaction() != nullptr);
        outer.commit();
    }
    QCOMPARE(c.select("SELECT * FROM TREE WHERE TRE_ID IN (51, 52)").size(), 2);
    // Clears every tree node but the root so the next tests start from one tree row.
    c.execute("DELETE FROM TREE WHERE TRE_ID <> 1");

    // Deleting an estimate takes its lines along and frees its tool units.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (70, 0)");
    c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME) VALUES (1, 70, 'm')");
    c.execute("INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME) VALUES (1, 70, 3, 't')");
    c.execute("DELETE FROM SMETA WHERE ID_SMETA = 70");
    QCOMPARE(c.select("SELECT * FROM S_MATERIALS").size(), 0);
    auto tools = c.select("SELECT * FROM S_TOOLS");
    QCOMPARE(tools.size(), 1);
    QVERIFY(tools[0]["ID_SMETA"].isNull());
    QCOMPARE(tools[0]["ID_STORE"].toInt(), 3);
    c.execute("DELETE FROM S_TOOLS");
}

// A part that failed inside a caught exception still takes the whole
// transaction back: nothing of it may be committed.
void TestFb::failedNestedScopeSpoilsTheWhole() {
    FbConnection& c = m_db.connection();
    QString error;
    try {
        TransactionScope outer(c);
        // Row 60 is written before the inner part fails, so its absence afterwards shows the whole
        // transaction was taken back.
        c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (60, 'a', 1)");
        try {
            TransactionScope inner(c);
            c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (61, 'b', 1)");
            // The duplicate key throws before inner.commit, so the inner scope is destroyed
            // uncommitted while the outer one is still open.
            c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (61, 'dup', 1)");
            inner.commit();
        } catch (const FbError&) {
            // swallowed on the way, as a careless caller would
        }
        // The outer scope keeps working after the swallowed error; the refusal comes only at
        // outer.commit, which throws FbError carrying kPartFailedText.
        c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (62, 'c', 1)");
        outer.commit();
    } catch (const FbError& e) {
        error = e.message();
    }
    QCOMPARE(error, TransactionScope::kPartFailedText);
    QCOMPARE(c.select("SELECT * FROM TREE WHERE TRE_ID >= 60").size(), 0);
    QVERIFY(c.scopeTransaction() == nullptr);

    // The connection is clean again: the next scope commits.
    {
        // A fresh scope right after the failure commits normally, so the failed state does not
        // linger on the connection.
        TransactionScope next(c);
        c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (63, 'd', 1)");
        next.commit();
    }
    QCOMPARE(c.select("SELECT * FROM TREE WHERE TRE_ID = 63").size(), 1);
    c.execute("DELETE FROM TREE WHERE TRE_ID <> 1");
}

// Changes noted inside a scope reach the listeners once, after the commit;
// a rollback forgets them; outside a scope they are told at once.
void TestFb::changesAnnouncedAfterCommit() {
    FbConnection& c = m_db.connection();
    QList<QStringList> told;
    bool committedWhenTold = false;
    // The listener captures the connection by reference to record whether any scope transaction
    // was still open when it was called; addChangeListener returns an id used later to remove it.
    const int listener = c.addChangeListener([&](const TableChanges& changes) {
        QStringList tables = changes.tables();
        // Sorting makes the comparison independent of the order in which TableChanges lists its
        // tables.
        tables.sort();
        told << tables;
        committedWhenTold = c.scopeTransaction() == nullptr;
    });
    {
        TransactionScope scope(c);
        c.noteChanged(TableChanges().table("SMETA"));
        {
            TransactionScope inner(c);
            // Changes noted in the inner scope are held with the outer scope's and told together
            // in one call.
            c.noteChanged(TableChanges().row("CFG", 1));
            inner.commit();
        }
        // Committing only the inner scope announces nothing.
        QVERIFY(told.isEmpty());
        scope.commit();
    }
    QCOMPARE(told, QList<QStringList>({{"CFG", "SMETA"}}));
    QVERIFY(committedWhenTold);

    told.clear();
    {
        TransactionScope scope(c);
        c.noteChanged(TableChanges().table("SMETA"));
    } // rolled back
    QVERIFY(told.isEmpty());

    // With no scope open the note is told immediately.
    c.noteChanged(TableChanges().row("S_WORKS", 5));
    QCOMPARE(told, QList<QStringList>({{"S_WORKS"}}));

    c.removeChangeListener(listener);
    // After removal the listener gets nothing, so told stays at one entry.
    c.noteChanged(TableChanges().table("SMETA"));
    QCOMPARE(told.size(), 1);

    TableChanges merged;
    // Calls chain; row ids accumulate per table, and marking a whole table wins over a row noted
    // later for it, leaving rowsOf empty.
    merged.row("SMETA", 3).row("SMETA", 4).table("S_KOEF").row("S_KOEF", 9);
    QCOMPARE(merged.rowsOf("SMETA"), QSet<qint64>({3, 4}));
    QVERIFY(!merged.isWhole("SMETA"));
    QVERIFY(merged.isWhole("S_KOEF"));
    QVERIFY(merged.rowsOf("S_KOEF").isEmpty());
    // Table names match without regard to case: "smeta" marks SMETA whole.
    merged.table("smeta");
    QVERIFY(merged.isWhole("SMETA"));
}

// What the database refuses reads in the program's own words first, with the
// database's text below it for support.
void TestFb::refusalsInTheProgramsWords_data() {
    // Each row pairs a statement the database refuses with the program's summary expected at the
    // head of the message.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("summary");
    QTest::newRow("text too long") << "INSERT INTO CURR (ID, KOD) VALUES (9, 'TOOLONG')"
                                   << "Текст длиннее, чем позволяет поле";
    QTest::newRow("line of an estimate that is gone") << "INSERT INTO S_WORKS (ID, ID_SMETA) VALUES (1, 999)"
                                                      << "Есть связанные элементы";
    QTest::newRow("key taken") << "INSERT INTO CURR (ID, NAME) VALUES (1, 'x')"
                               << "Такая запись уже есть";
    QTest::newRow("required column empty") << "INSERT INTO SMETA (ID_SMETA) VALUES (5)"
                                           << "Не заполнено обязательное поле";
    // The summary here is the exception's own text, created by the test below.
    QTest::newRow("a trigger's exception") << "EXECUTE BLOCK AS BEGIN EXCEPTION E_WORDS_TEST; END"
                                           << "Смета закрыта";
    QTest::newRow("anything else") << "SELECT * FROM NO_SUCH_TABLE"
                                   << "Ошибка базы данных";
}

void TestFb::refusalsInTheProgramsWords() {
    QFETCH(QString, statement);
    QFETCH(QString, summary);
    FbConnection& c = m_db.connection();
    // The data-driven test runs once per row, so the exception is created only if absent; a second
    // CREATE would fail.
    if (c.select("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E_WORDS_TEST'").isEmpty())
        c.execute("CREATE EXCEPTION E_WORDS_TEST 'Смета закрыта'");
    try {
        c.execute(statement);
        QFAIL("the statement must be refused");
    } catch (const FbError& e) {
        QVERIFY(!e.engineText().isEmpty());
        // The message is the summary, two carriage returns, then the engine's own text.
        QCOMPARE(e.message(), summary + "\r\r" + e.engineText());
        QVERIFY(!e.isLockConflict());
    }
}

void TestFb::errorsCarryDatabaseMessage() {
    FbConnection& c = m_db.connection();
    try {
        // KOD is VARCHAR(4), so seven characters overflow it; "truncation" comes from the engine
        // text that follows the summary in the message.
        c.execute("INSERT INTO CURR (ID, KOD) VALUES (9, 'TOOLONG')");
        QFAIL("too long a value must fail");
    } catch (const FbError& e) {
        QVERIFY2(e.message().contains("truncation"), qPrintable(e.message()));
        QVERIFY(e.code() != 0);
    }
    QVERIFY_THROWS_EXCEPTION(FbError, c.execute("SELECT * FROM NO_SUCH_TABLE"));
    // A text longer than any VARCHAR still gets the column's own refusal.
    try {
        // 100000 characters exceed any VARCHAR, yet the refusal must still be the column's
        // truncation error.
        c.execute("INSERT INTO CURR (ID, NAME) VALUES (9, :N)", {{"N", QString(100000, 'x')}});
        QFAIL("a 100 000-character name must fail");
    } catch (const FbError& e) {
        QVERIFY2(e.message().contains("truncation"), qPrintable(e.message()));
    }

    // A separate connection to a file that does not exist in the test folder must throw and stay
    // closed.
    FbConnection other;
    FbConnectParams p = m_db.params();
    p.database = m_db.folder() + "missing.fdb";
    QVERIFY_THROWS_EXCEPTION(FbError, other.open(p));
    QVERIFY(!other.isOpen());

    // Statements survive a reconnect: they are prepared again.
    FbStatement st(c, "SELECT COUNT(*) FROM CURR");
    st.execute();
    bool closed = false;
    c.onClosed = [&] { closed = true; };
    c.close();
    QVERIFY(closed);
    // The callback captures a local by reference, so it is cleared before that local goes out of
    // scope and a later close could call it.
    c.onClosed = nullptr;
    c.open(m_db.params());
    st.execute();
    // Expects three currencies, which holds only because insertReturningAndGenerators deleted its
    // row.
    QCOMPARE(st.rows().value(0).value(0).toInt(), 3);
}

void TestFb::scriptSplitting_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    // Statements are trimmed and lose their terminator; a missing final terminator still ends the
    // last statement.
    QTest::newRow("plain") << "SELECT 1 FROM X; SELECT 2 FROM Y;"
                           << QStringList{"SELECT 1 FROM X", "SELECT 2 FROM Y"};
    QTest::newRow("no final terminator") << "A;\nB" << QStringList{"A", "B"};
    // A semicolon inside quotes, with '' as an escaped quote, does not split.
    QTest::newRow("literal with terminator")
        << "INSERT INTO T VALUES ('a;b''c');" << QStringList{"INSERT INTO T VALUES ('a;b''c')"};
    // A comment before a statement stays attached to it, semicolons inside comments do not split,
    // and a piece holding only a comment is dropped.
    QTest::newRow("comments") << "-- one; two\nA; /* x; y */ B;\n/* only */;"
                              << QStringList{"-- one; two\nA", "/* x; y */ B"};
    // SET TERM lines switch the terminator and are themselves dropped, so semicolons inside the
    // procedure body stay in one statement.
    QTest::newRow("set term") << "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN X; Y; END^\nSET TERM ; ^\nZ;"
                              << QStringList{"CREATE PROCEDURE P AS BEGIN X; Y; END", "Z"};
    // Client-side commands are dropped whatever their case, while SET GENERATOR is kept as a
    // statement for the server.
    QTest::newRow("client commands")
        << "SET SQL DIALECT 3; SET NAMES UTF8; COMMIT WORK; commit; A; SET GENERATOR G TO 5;"
        << QStringList{"A", "SET GENERATOR G TO 5"};
    // Whitespace and empty pieces between terminators yield no statements.
    QTest::newRow("empty") << " \n ;; " << QStringList{};
}

void TestFb::scriptSplitting() {
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(ScriptRunner::split(script), statements);
}

void TestFb::scriptRunnerHookContinues() {
    FbConnection& c = m_db.connection();
    ScriptRunner runner(c);
    QStringList failed;
    // The hook gets the error, the failing statement's text and an action it may set; Continue
    // tells the runner to go on with the next statement.
    runner.onError = [&](const FbError& e, const QString& sql, ScriptRunner::ErrorAction& action) {
        QVERIFY(!e.message().isEmpty());
        failed << sql;
        action = ScriptRunner::ErrorAction::Continue;
    };
    // Rows 60 and 61 are inserted, the insert into NOPE fails, 'b;c' stays inside the block under
    // the !! terminator, and the last insert fails on the taken key 60.
    runner.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (60, 'a', 1);\n"
                   "INSERT INTO NOPE VALUES (1);\n"
                   "SET TERM !! ;\n"
                   "EXECUTE BLOCK AS BEGIN INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (61, "
                   "'b;c', 1); END!!\n"
                   "SET TERM ; !!\n"
                   "INSERT INTO TREE (TRE_ID) VALUES (60);");
    // Failed statements reach the hook trimmed and without their terminator.
    QCOMPARE(failed, QStringList({"INSERT INTO NOPE VALUES (1)", "INSERT INTO TREE (TRE_ID) VALUES (60)"}));
    QCOMPARE(c.select("SELECT * FROM TREE WHERE TRE_ID IN (60, 61)").size(), 2);

    runner.onError = nullptr; // without a hook the first error ends the run
    // Without a hook the failing first statement throws, so the DELETE never runs and row 60
    // remains.
    QVERIFY_THROWS_EXCEPTION(
        FbError, runner.execute("INSERT INTO NOPE VALUES (1); DELETE FROM TREE WHERE TRE_ID = 60;"));
    QCOMPARE(c.select("SELECT * FROM TREE WHERE TRE_ID = 60").size(), 1);
    // Removes rows 60 and 61, leaving the root alone in TREE.
    c.execute("DELETE FROM TREE WHERE TRE_ID <> 1");
}

void TestFb::missingClientLibrary() {
    FbConnection c;
    FbConnectParams p = m_db.params();
    p.clientLibrary = "/nonexistent/libnothing.so";
    try {
        // A client library path that cannot be loaded must make open throw with the program's own
        // message.
        c.open(p);
        QFAIL("loading a missing library must fail");
    } catch (const FbError& e) {
        QVERIFY(e.message().startsWith("Не удается загрузить клиентскую библиотеку"));
    }
    // A Windows name falls back to this platform's client.
    p.clientLibrary = "gds32.dll";
    // The same FbConnection opens after its earlier failed attempt.
    c.open(p);
    QVERIFY(c.isOpen());
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestFb)
#include "tst_fb.moc"
