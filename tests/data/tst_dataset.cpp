// The Dataset engine against a real embedded database: statements, posting,
// master/detail, local filter and sort, calculated and lookup fields; the
// table model over it; four-decimal fixed point.
#include "core/data/dataset.h"
#include "core/data/datasetmodel.h"
#include "core/data/fixed4.h"
#include "tempdatabase.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace kalvero;

// Each private slot runs as one test, and each name ending in _data feeds rows to the slot of the
// same name; QtTest calls init before every test.
class TestDataset : public QObject {
    Q_OBJECT

private slots:
    void init();
    void writeStatementsOfCurr();
    void insertUpdateDeleteReachDatabase();
    void treeInsertWithoutReturning();
    void refusedPostKeepsEditing();
    void emptyDatasetEditStartsNewRow();
    void masterDetailFollowsAndLinksNewRows();
    void calculatedAndLookupFields();
    void filter_data();
    void filter();
    void badFilterKeepsPrevious();
    void sortLocateBookmarks();
    void additionalWhere();
    void refreshKeepsRowAndRefreshRecord();
    void controlsCounter();
    void pendingRowHoldsChangedColumns();
    void writerAndAcceptWritten();
    void announcedChangesReread();
    void unknownFieldIsProgramError();
    void modelOverDataset();
    void fixedPoint_data();
    void fixedPoint();
    void fixedPointRange_data();
    void fixedPointRange();

private:
    // Replaced by init before each test, so the rows one test inserts or deletes never reach the
    // next.
    std::unique_ptr<TempDatabase> m_db;
};

void TestDataset::init() {
    m_db = std::make_unique<TempDatabase>();
}

void TestDataset::writeStatementsOfCurr() {
    // Most tests open this CURR query; as the checks below show, it reads three rows whose IDs 1,
    // 2 and 3 carry the codes RUR, USD and EUR.
    Dataset curr(m_db->connection(), "Q_Curr");
    curr.setSql({"SELECT * FROM CURR"});
    curr.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    curr.open();
    // The column list comes from the opened query, which is why open precedes insertSql; RETURNING
    // ID is what hands the drawn key back to the row.
    QCOMPARE(
        curr.insertSql(),
        QString("INSERT INTO CURR (ID, NAME, KOD, SHORT) VALUES (:ID, :NAME, :KOD, :SHORT) RETURNING ID"));
    // An edited row writes the columns typed into, while they hold what was read.
    QVERIFY(curr.updateSql().isEmpty());
    // In Browse state setValue starts editing by itself, as later tests also rely on; only NAME
    // and SHORT are typed here, so only they appear below.
    curr.setValue("NAME", "Рубль РФ");
    curr.setValue("SHORT", "руб.");
    // Each written column gets a :READ_n parameter compared with IS NOT DISTINCT FROM, so the
    // update finds the row only if it still holds what was read, a NULL read included.
    QCOMPARE(curr.updateSql(),
             QString("UPDATE CURR SET NAME = :NAME, SHORT = :SHORT WHERE ID = :OLD_KEY AND NAME "
                     "IS NOT DISTINCT FROM :READ_1 AND SHORT IS NOT DISTINCT FROM :READ_2 "
                     "RETURNING ID"));
    // Delete and lock statements need only the old key, so they are checked with no edit pending.
    curr.cancel();
    QCOMPARE(curr.deleteSql(), QString("DELETE FROM CURR WHERE ID = :Old_ID"));
    QCOMPARE(curr.refreshSql(), QString("SELECT ID, NAME, KOD, SHORT FROM CURR WHERE ID = :ID"));
    QCOMPARE(curr.lockSql(), QString("SELECT NULL FROM CURR WHERE ID = :Old_ID FOR UPDATE WITH LOCK"));

    // A joined column is never written.
    Dataset tools(m_db->connection(), "Q_S_Tool");
    // The lines of setSql are separate strings; the alias STORE comes from the joined STORES
    // table.
    tools.setSql({"select t.*,s.NAME as STORE from S_TOOLS t", "left join STORES s on t.ID_STORE=s.ID_STORE",
                  "where ID_SMETA=:ID_SMETA"});
    tools.setUpdateTable("S_TOOLS", "ID", "GEN_S_TOOLS_ID");
    tools.open();
    QVERIFY(tools.field("STORE"));
    // STORE may not appear as a parameter either in the middle of the list or at its end.
    QVERIFY(!tools.insertSql().contains(":STORE,") && !tools.insertSql().contains(":STORE)"));
    // Only the columns of S_TOOLS itself open the list, in the order the query gives them.
    QVERIFY(tools.insertSql().startsWith("INSERT INTO S_TOOLS (ID, ID_TYPE, ID_SMETA, ID_STORE, NAME,"));
}

void TestDataset::insertUpdateDeleteReachDatabase() {
    FbConnection& c = m_db->connection();
    Dataset curr(c, "Q_Curr");
    curr.setSql({"SELECT * FROM CURR"});
    curr.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    curr.open();
    QCOMPARE(curr.recordCount(), 3);

    curr.append();
    QCOMPARE(curr.state(), DatasetState::Insert);
    // With RETURNING on, the key drawn from GEN_CURR_ID is read back into the row by post.
    QVERIFY(curr.value("ID").isNull()); // the key is drawn on the first post
    curr.setValue("NAME", "Фунт");
    curr.setValue("KOD", "GBP");
    curr.post();
    QCOMPARE(curr.state(), DatasetState::Browse);
    // The three rows already present hold IDs 1 to 3, and the drawn key arrives as 4.
    QCOMPARE(curr.value("ID").toInt(), 4);
    QCOMPARE(curr.recordCount(), 4);
    QCOMPARE(c.select("SELECT NAME FROM CURR WHERE KOD = 'GBP'").value(0)["NAME"].toString(),
             QString("Фунт"));

    curr.edit();
    curr.setValue("SHORT", "£");
    curr.post();
    QCOMPARE(c.select("SELECT SHORT FROM CURR WHERE ID = 4").value(0)["SHORT"].toString(), QString("£"));

    // A changed key is written through the old one.
    curr.setValue("ID", 40);
    // The UPDATE matches the row through :OLD_KEY, which still holds 4, while SET writes 40.
    curr.post();
    QCOMPARE(c.select("SELECT ID FROM CURR WHERE KOD = 'GBP'").value(0)["ID"].toInt(), 40);

    // remove deletes from the database at once, with no post.
    curr.remove();
    QCOMPARE(curr.recordCount(), 3);
    QCOMPARE(c.select("SELECT * FROM CURR").size(), 3);

    // Cancelling an insert leaves nothing behind.
    curr.first();
    // insert places the new row at the current position, so after cancel recNo is back at 0.
    curr.insert();
    curr.setValue("KOD", "XXX");
    curr.cancel();
    QCOMPARE(curr.recordCount(), 3);
    QCOMPARE(curr.recNo(), 0);
    QCOMPARE(c.select("SELECT * FROM CURR").size(), 3);
    // A cancelled appended row gives the place back to the row current before it.
    curr.first();
    curr.next();
    const QVariant second = curr.value("ID");
    curr.append();
    // recNo counts from 0, so an appended row after three rows sits at 3.
    QCOMPARE(curr.recNo(), 3);
    curr.cancel();
    QCOMPARE(curr.recordCount(), 3);
    QCOMPARE(curr.recNo(), 1);
    QCOMPARE(curr.value("ID"), second);
}

void TestDataset::treeInsertWithoutReturning() {
    Dataset tree(m_db->connection(), "Q_Tree");
    tree.setSql({"SELECT * FROM TREE"});
    tree.setUpdateTable("TREE", "TRE_ID", "GEN_TREE_ID");
    // Without RETURNING the statement cannot bring the key back, yet the check below shows the
    // drawn key still lands in TRE_ID.
    tree.setReturning(false);
    tree.open();
    QVERIFY(!tree.insertSql().contains("RETURNING"));
    tree.append();
    tree.setValue("TRE_NAME", "Ремонт");
    tree.setValue("TRE_ID_PARENT", 1);
    tree.post();
    QCOMPARE(tree.value("TRE_ID").toInt(), 2);
    QCOMPARE(m_db->connection()
                 .select("SELECT TRE_NAME FROM TREE WHERE TRE_ID = 2")
                 .value(0)["TRE_NAME"]
                 .toString(),
             QString("Ремонт"));
}

void TestDataset::refusedPostKeepsEditing() {
    FbConnection& c = m_db->connection();
    Dataset smeta(c, "Q_Smeta");
    smeta.setSql({"SELECT * FROM SMETA"});
    smeta.setUpdateTable("SMETA", "ID_SMETA", "GEN_SMETA_ID");
    // Field definitions are set before open; displayLabel is the name the refusal message uses.
    smeta.fieldDef("ID_GROUPS").required = true;
    smeta.fieldDef("ID_GROUPS").displayLabel = "Раздел";
    smeta.open();

    smeta.append();
    smeta.setValue("ADDRESS", "ул. Мира, 1");
    try {
        // post throws DatasetError and leaves the dataset in Insert with every typed value, so the
        // user can correct and post again.
        smeta.post();
        QFAIL("a required field left empty must refuse the post");
    } catch (const DatasetError& e) {
        QCOMPARE(e.message(), QString("Поле «Раздел» должно иметь значение"));
    }
    QCOMPARE(smeta.state(), DatasetState::Insert);
    QCOMPARE(smeta.value("ADDRESS").toString(), QString("ул. Мира, 1"));
    QCOMPARE(c.select("SELECT * FROM SMETA").size(), 0);

    // Too long for its column: refused before writing, naming the field and
    // its length in characters, still editing.
    smeta.setValue("ID_GROUPS", 0);
    // Six Cyrillic characters against a column of four characters are refused; the limit is
    // counted in characters, not bytes.
    smeta.setValue("CURR", "ДЛИННО");
    try {
        smeta.post();
        QFAIL("too long a value must be refused");
    } catch (const DatasetError& e) {
        QCOMPARE(e.message(), QString("Текст поля «CURR» длиннее 4 символов"));
    }
    QCOMPARE(smeta.state(), DatasetState::Insert);
    QCOMPARE(smeta.value("CURR").toString(), QString("ДЛИННО"));
    smeta.setValue("CURR", "РУБ"); // four characters of any script fit
    smeta.post();
    QCOMPARE(c.select("SELECT CURR FROM SMETA")[0]["CURR"].toString(), QString("РУБ"));
    // The second post is an update of the same row, so the table still holds a single row.
    smeta.edit();
    smeta.setValue("CURR", "RUR");
    smeta.post();
    QCOMPARE(c.select("SELECT * FROM SMETA").size(), 1);
}

void TestDataset::emptyDatasetEditStartsNewRow() {
    Dataset works(m_db->connection(), "Q_Work");
    works.setSql({"SELECT * FROM WORKS"});
    works.setUpdateTable("WORKS", "ID_WORKS", "GEN_WORKS_ID");
    works.open();
    QVERIFY(works.isEmpty());
    // On an empty dataset edit has no row to change and starts an insert instead; cancel takes
    // that row back out.
    works.edit();
    QCOMPARE(works.state(), DatasetState::Insert);
    QCOMPARE(works.recordCount(), 1);
    works.cancel();
    QCOMPARE(works.recordCount(), 0);
}

void TestDataset::masterDetailFollowsAndLinksNewRows() {
    FbConnection& c = m_db->connection();
    // Two master rows with their dates fixed, three detail rows under 1 and one under 2. After the
    // sequence restarts, the next drawn keys are 5 and 3, as the checks below show.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, DATES) VALUES (1, 0, '2020-01-01')");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, DATES) VALUES (2, 0, '2020-01-02')");
    for (int i = 1; i <= 3; ++i)
        c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME) VALUES (:I, 1, 'm')", {{"I", i}});
    c.execute("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME) VALUES (4, 2, 'm')");
    c.execute("ALTER SEQUENCE GEN_S_MATERIALS_ID RESTART WITH 4");
    c.execute("ALTER SEQUENCE GEN_SMETA_ID RESTART WITH 2");

    Dataset smeta(c, "Q_Smeta");
    smeta.setSql({"SELECT * FROM SMETA", "ORDER BY DATES"});
    smeta.setUpdateTable("SMETA", "ID_SMETA", "GEN_SMETA_ID");
    Dataset mater(c, "Q_S_Mater");
    mater.setSql({"SELECT * FROM S_MATERIALS", "WHERE ID_SMETA = :ID_SMETA"});
    mater.setUpdateTable("S_MATERIALS", "ID", "GEN_S_MATERIALS_ID");
    // The detail's ID_SMETA parameter follows the master's current ID_SMETA, and new detail rows
    // receive that value.
    mater.setMaster(&smeta, "ID_SMETA", "ID_SMETA", "ID_SMETA");
    // The master opens first, so the detail's parameter already holds the key of the first master
    // row when the detail opens.
    smeta.open();
    mater.open();
    QCOMPARE(mater.recordCount(), 3);
    // Ordered by DATES, the second master row is ID_SMETA 2; moving there re-reads the detail,
    // which then holds one row.
    smeta.next();
    QCOMPARE(mater.recordCount(), 1);

    mater.append();
    // The link column is filled from the master as soon as the row is appended, before anything is
    // typed.
    QCOMPARE(mater.value("ID_SMETA").toInt(), 2);
    mater.setValue("NAME", "Цемент");
    mater.post();
    QCOMPARE(mater.value("ID").toInt(), 5);
    QCOMPARE(c.select("SELECT * FROM S_MATERIALS WHERE ID_SMETA = 2").size(), 2);

    // A new master row without a key has no details; after its first post it has its own.
    smeta.append();
    // The unposted master row has a null key, so the detail query returns no rows.
    QCOMPARE(mater.recordCount(), 0);
    smeta.setValue("ID_GROUPS", 0);
    smeta.post();
    QCOMPARE(smeta.value("ID_SMETA").toInt(), 3);
    // The key drawn by the master's post flows straight into the detail parameter.
    QCOMPARE(mater.param("ID_SMETA").toInt(), 3);
}

void TestDataset::calculatedAndLookupFields() {
    FbConnection& c = m_db->connection();
    // Row 1 points at type 7, which exists; row 2 points at 99, which does not, and has a NULL
    // NUM.
    c.execute("INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (7, 'Сухие смеси', 0)");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (1, 0)");
    c.execute(
        "INSERT INTO S_MATERIALS (ID, ID_SMETA, ID_TYPE, PRICE, NUM, KOEF) VALUES (1, 1, 7, 12.5, 2.5, 1.2)");
    c.execute(
        "INSERT INTO S_MATERIALS (ID, ID_SMETA, ID_TYPE, PRICE, NUM, KOEF) VALUES (2, 1, 99, 1, NULL, 1)");

    Dataset types(c, "Q_Type_Mater");
    types.setSql({"SELECT * FROM TYPE_MATER"});
    types.open();
    Dataset mater(c, "Q_S_Mater");
    mater.setSql({"SELECT * FROM S_MATERIALS ORDER BY ID"});
    mater.setUpdateTable("S_MATERIALS", "ID", "GEN_S_MATERIALS_ID");
    // addCalculatedField returns the new field definition, so displayFormat can be set in the same
    // expression.
    mater.addCalculatedField("SUMMA", QMetaType::Double).displayFormat = "0.00";
    // TYPES takes NAME from the types dataset, matched on ID_TYPE; it is null when no type row
    // matches.
    mater.addLookupField("TYPES", &types, "ID_TYPE", "ID_TYPE", "NAME");
    int calls = 0;
    // The handler runs for each row read and after edits. It multiplies in long double and stores
    // the product back as a double in SUMMA: 12.5 × 2.5 × 1.2 = 37.5.
    mater.OnCalcFields = [&calls](Dataset& ds) {
        ++calls;
        QVariant p = ds.value("PRICE"), n = ds.value("NUM"), k = ds.value("KOEF");
        if (!p.isNull() && !n.isNull() && !k.isNull())
            ds.setValue("SUMMA", double((long double)p.toDouble() * n.toDouble() * k.toDouble()));
    };
    mater.open();
    // Two rows are read, so the handler runs at least twice; the exact count is not fixed.
    QVERIFY(calls >= 2);
    QCOMPARE(mater.value("SUMMA").toDouble(), 37.5);
    QCOMPARE(mater.value("TYPES").toString(), QString("Сухие смеси"));
    // The format "0.00" pads 37.5 to two decimals.
    QCOMPARE(DatasetModel::displayText(*mater.field("SUMMA"), mater.value("SUMMA")), QString("37.50"));
    mater.next();
    // NUM is NULL on row 2, so the handler leaves SUMMA unset; ID_TYPE 99 finds no name.
    QVERIFY(mater.value("SUMMA").isNull());
    QVERIFY(mater.value("TYPES").isNull());

    // Editing recomputes at once; calculated fields are never written.
    mater.setValue("NUM", 2);
    // 1 × 2 × 1 gives 2.0, computed as soon as NUM is set and without waiting for post.
    QCOMPARE(mater.value("SUMMA").toDouble(), 2.0);
    QVERIFY(mater.updateSql().startsWith("UPDATE S_MATERIALS SET NUM = :NUM WHERE"));
    QVERIFY(!mater.updateSql().contains("SUMMA"));
    mater.post();
}

void TestDataset::filter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    // The rows read are ID_TYPE 1 'Окна' with parent 0, 3 'Двери' with parent 0, 5 with parent 1,
    // 6 with a NULL name and parent 3, and 7 with an empty name and a NULL parent. NAME <> ''
    // drops rows 6 and 7, and parent 0 keeps 1 and 3.
    QTest::newRow("designed example") << "(NAME <> '') AND (ID_PARENT = 0)" << QStringList{"Окна", "Двери"};
    // Only row 6 matches; its NULL name reads back as an empty string through toString.
    QTest::newRow("is null") << "NAME IS NULL" << QStringList{""};
    QTest::newRow("is not null, or") << "NAME IS NOT NULL AND (ID_TYPE = 3 OR ID_TYPE >= 5)"
                                     << QStringList{"Двери", "Рамы 'Люкс'", ""}; // '' is not NULL
    // A quote inside a literal is written twice, as in SQL.
    QTest::newRow("quote in string") << "NAME = 'Рамы ''Люкс'''" << QStringList{"Рамы 'Люкс'"};
    // A comparison with an empty field is false, so NOT makes it true.
    QTest::newRow("not") << "NOT (ID_PARENT = 0)" << QStringList{"Рамы 'Люкс'", "", ""};
    // Lower-case 'д' matches 'Двери', so LIKE ignores case here; % stands for any tail.
    QTest::newRow("like") << "NAME LIKE 'д%'" << QStringList{"Двери"};
    // A trailing * in the compared string makes equality a prefix test.
    QTest::newRow("prefix star") << "NAME = 'Ок*'" << QStringList{"Окна"};
    // Row 7 has a NULL parent, so the comparison is false for it; the other four differ from 5.
    QTest::newRow("null compares to nothing")
        << "ID_PARENT <> 5" << QStringList{"Окна", "Двери", "Рамы 'Люкс'", ""};
    // The minus sign is read as part of the number, so only parents equal to 0 pass.
    QTest::newRow("negative number") << "ID_PARENT > -1 AND ID_PARENT < 1" << QStringList{"Окна", "Двери"};
}

void TestDataset::filter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO TYPE_WORK VALUES (1, 'Окна', 0)");
    c.execute("INSERT INTO TYPE_WORK VALUES (3, 'Двери', 0)");
    c.execute("INSERT INTO TYPE_WORK VALUES (5, 'Рамы ''Люкс''', 1)");
    c.execute("INSERT INTO TYPE_WORK VALUES (6, NULL, 3)");
    c.execute("INSERT INTO TYPE_WORK VALUES (7, '', NULL)");
    Dataset ds(c, "Q_Type_Work");
    ds.setSql({"SELECT * FROM TYPE_WORK ORDER BY ID_TYPE"});
    ds.open();
    ds.setFilter(filter);
    ds.setFiltered(true);
    QStringList actual;
    // isEmpty stops the loop when the filter leaves no rows. eof is already true on the last row,
    // not past it, so the break comes after that row is read.
    for (ds.first(); !ds.isEmpty();) {
        actual << ds.value("NAME").toString();
        if (ds.eof())
            break;
        ds.next();
    }
    QCOMPARE(actual, names);
    // Switching the filter off brings back all five rows.
    ds.setFiltered(false);
    QCOMPARE(ds.recordCount(), 5);
}

void TestDataset::badFilterKeepsPrevious() {
    Dataset ds(m_db->connection(), "Q_Curr");
    ds.setSql({"SELECT * FROM CURR"});
    ds.open();
    ds.setFilter("KOD = 'RUR'");
    ds.setFiltered(true);
    QCOMPARE(ds.recordCount(), 1);
    // Each bad text is paired with the 1-based place of its error. "KOD = " is six characters long
    // and fails at 7, just past its end. The unclosed string starts at its quote, character 7. The
    // open parenthesis is reported at 11, after the ten characters. '#' is character 5.
    const QList<QPair<QString, int>> bad = {
        {"KOD = ", 7}, {"NOSUCH = 1", 1}, {"KOD = 'RUR", 7}, {"(KOD = 'a'", 11}, {"KOD # 1", 5}};
    for (const auto& [text, position] : bad) {
        try {
            ds.setFilter(text);
            QFAIL(qPrintable("must not parse: " + text));
        } catch (const FilterError& e) {
            QCOMPARE(e.position(), position);
            QVERIFY(e.message().startsWith(QString("Ошибка в условии фильтра, позиция %1").arg(position)));
        }
    }
    // A refused filter leaves both the previous text and its rows in place.
    QCOMPARE(ds.filter(), QString("KOD = 'RUR'"));
    QCOMPARE(ds.recordCount(), 1);
}

void TestDataset::sortLocateBookmarks() {
    Dataset ds(m_db->connection(), "Q_Curr");
    ds.setSql({"SELECT * FROM CURR"});
    ds.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    ds.open();
    // Sorted by KOD descending, the order becomes USD, RUR, EUR, while the current row stays RUR.
    ds.setSortFields("KOD DESC");
    QCOMPARE(ds.value("KOD").toString(), QString("RUR")); // the current row stays
    ds.first();
    QCOMPARE(ds.value("KOD").toString(), QString("USD"));
    ds.last();
    QCOMPARE(ds.value("KOD").toString(), QString("EUR"));
    QVERIFY(ds.eof());
    QVERIFY(ds.locate("KOD", "RUR"));
    // After the re-sort RUR is second, at recNo 1.
    QCOMPARE(ds.recNo(), 1);
    QVERIFY(!ds.locate("KOD", "rur")); // exact and case-sensitive
    // The bookmark is taken under one sort order and found again under another.
    Dataset::Bookmark mark = ds.bookmark();
    ds.setSortFields("ID");
    QCOMPARE(ds.value("KOD").toString(), QString("RUR")); // the current row survives a re-sort
    ds.first();
    QVERIFY(ds.gotoBookmark(mark));
    QCOMPARE(ds.value("KOD").toString(), QString("RUR"));
    // An int 3 finds ID 3, so the comparison goes by value rather than by text.
    QVERIFY(ds.locate("ID", 3)); // numbers compare as numbers
    QCOMPARE(ds.value("KOD").toString(), QString("EUR"));
}

void TestDataset::additionalWhere() {
    FbConnection& c = m_db->connection();
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, STATUS, DATES) VALUES (1, 0, 0, '2020-01-02')");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, STATUS, DATES) VALUES (2, 5, 10, '2020-01-01')");
    Dataset smeta(c, "Q_Smeta");
    smeta.setSql({"SELECT * FROM SMETA", "WHERE ID_GROUPS=:GR OR :GR=1", "ORDER BY DATES"});
    // With GR set to 1 the ":GR=1" branch is true, so every row passes.
    smeta.setParam("GR", 1);
    smeta.open();
    QCOMPARE(smeta.recordCount(), 2);
    // ID 2 has the earlier date, so ORDER BY DATES puts it first.
    QCOMPARE(smeta.value("ID_SMETA").toInt(), 2); // ordered by date
    smeta.next();
    // On an open dataset this re-reads at once. Only ID 1 has STATUS 0, and the current row lands
    // on the first row of the new result.
    smeta.setAdditionalWhere("STATUS=0");
    // The original condition is put in parentheses and joined with AND, so its OR cannot swallow
    // the new term.
    QCOMPARE(smeta.effectiveSql(),
             QString("SELECT * FROM SMETA\nWHERE (ID_GROUPS=:GR OR :GR=1) AND STATUS=0\nORDER BY DATES"));
    QCOMPARE(smeta.recordCount(), 1);
    QCOMPARE(smeta.recNo(), 0);
    // An empty text removes the condition and brings both rows back.
    smeta.setAdditionalWhere("");
    QCOMPARE(smeta.recordCount(), 2);

    Dataset plain(c, "Q_Curr");
    plain.setSql({"SELECT * FROM CURR ORDER BY ID"});
    plain.setAdditionalWhere("KOD <> 'RUR'");
    // Even in a single-line query the ORDER BY is found, and a WHERE is placed before it; no open
    // is needed to build the text.
    QCOMPARE(plain.effectiveSql(), QString("SELECT * FROM CURR\nWHERE KOD <> 'RUR'\nORDER BY ID"));
}

void TestDataset::refreshKeepsRowAndRefreshRecord() {
    FbConnection& c = m_db->connection();
    Dataset ds(c, "Q_Curr");
    ds.setSql({"SELECT * FROM CURR ORDER BY ID"});
    ds.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    ds.open();
    // USD is ID 2, at recNo 1 for now.
    ds.locate("KOD", "USD");
    c.execute("UPDATE CURR SET NAME = 'Доллар' WHERE ID = 2");
    c.execute("INSERT INTO CURR (ID, NAME, KOD) VALUES (0, 'Первая', 'AAA')");
    // refreshRecord re-reads only the current row, so the row inserted as ID 0 is not yet seen.
    ds.refreshRecord();
    QCOMPARE(ds.value("NAME").toString(), QString("Доллар"));
    ds.refresh();
    QCOMPARE(ds.recordCount(), 4);
    QCOMPARE(ds.value("KOD").toString(), QString("USD"));
    // ID 0 sorts first, so after refresh the same USD row moves from index 1 to index 2.
    QCOMPARE(ds.recNo(), 2);

    // A row deleted elsewhere disappears on refreshRecord.
    c.execute("DELETE FROM CURR WHERE ID = 2");
    ds.refreshRecord();
    QCOMPARE(ds.recordCount(), 3);
    // Once the current row is gone, the row after it, EUR, becomes current.
    QCOMPARE(ds.value("KOD").toString(), QString("EUR"));
}

void TestDataset::controlsCounter() {
    Dataset ds(m_db->connection(), "Q_Curr");
    ds.setSql({"SELECT * FROM CURR ORDER BY ID"});
    ds.open();
    QSignalSpy moved(&ds, &Dataset::currentChanged);
    QSignalSpy reset(&ds, &Dataset::dataReset);
    int scrolls = 0;
    ds.AfterScroll = [&scrolls](Dataset&) { ++scrolls; };
    // Disabling counts up: two calls need two enableControls before views hear anything again.
    ds.disableControls();
    ds.disableControls();
    ds.next();
    ds.next();
    ds.enableControls();
    // The first enable only brings the count back to one, so no signal has gone out yet.
    QCOMPARE(moved.count(), 0);
    QCOMPARE(ds.controlsDisabled(), true);
    ds.enableControls();
    QCOMPARE(ds.controlsDisabled(), false);
    // The final enable sends one dataReset and one currentChanged, whatever happened while the
    // views were disabled.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(scrolls, 2); // events still run; only the views wait
    ds.enableControls();  // unbalanced: ignored
    QCOMPARE(ds.controlsDisabled(), false);
}

// What an operation takes from a dataset: a new row whole, an edited one with
// the columns that really changed and their values as read.
void TestDataset::pendingRowHoldsChangedColumns() {
    Dataset curr(m_db->connection(), "Q_Curr");
    curr.setSql({"SELECT * FROM CURR ORDER BY ID"});
    curr.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    curr.open();
    QVERIFY(!curr.pendingRow());

    curr.edit();
    QVERIFY(!curr.pendingRow()); // nothing typed yet
    const QVariant name = curr.value("NAME");
    curr.setValue("NAME", "x");
    // Typing back the value that was read counts as no change, so nothing is pending.
    curr.setValue("NAME", name); // typed back: no change
    QVERIFY(!curr.pendingRow());
    curr.setValue("SHORT", "руб");
    std::optional<RowDraft> draft = curr.pendingRow();
    QVERIFY(draft);
    QCOMPARE(draft->table, QString("CURR"));
    QCOMPARE(draft->keyField, QString("ID"));
    // For an edited row the key is the value as read, which stays valid even if the ID itself were
    // retyped.
    QCOMPARE(draft->key, curr.oldValue("ID"));
    QVERIFY(!draft->isNew);
    QCOMPARE(draft->values, (QVariantMap{{"SHORT", "руб"}}));
    // read holds the original value of each changed column only, here SHORT alone.
    QCOMPARE(draft->read.keys(), QStringList{"SHORT"});
    curr.cancel();

    curr.append();
    curr.setValue("NAME", "Юань");
    curr.setValue("KOD", "CNY");
    draft = curr.pendingRow();
    // A new row has no key yet; values holds the two typed columns.
    QVERIFY(draft && draft->isNew && draft->key.isNull());
    QCOMPARE(draft->values, (QVariantMap{{"NAME", "Юань"}, {"KOD", "CNY"}}));
    curr.cancel();
}

// A dataset whose rows an operation writes: post hands the row to the writer;
// a row written by an operation outside the dataset is taken as saved.
void TestDataset::writerAndAcceptWritten() {
    FbConnection& c = m_db->connection();
    Dataset curr(c, "Q_Curr");
    curr.setSql({"SELECT * FROM CURR ORDER BY ID"});
    curr.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    curr.open();
    QList<RowDraft> written;
    // With a writer set, post hands it the row and takes the key it returns as the row's key; here
    // a new row becomes 77, and an edit returns the key unchanged.
    curr.setWriter([&](const RowDraft& row) {
        written << row;
        if (row.isNew)
            return c
                .execute("INSERT INTO CURR (ID, NAME, KOD) VALUES (77, :NAME, :KOD) RETURNING ID",
                         {{"NAME", row.value("NAME")}, {"KOD", row.value("KOD")}})
                .value("ID");
        c.execute("UPDATE CURR SET NAME = :NAME WHERE ID = :ID",
                  {{"NAME", row.value("NAME")}, {"ID", row.key}});
        return row.key;
    });
    curr.append();
    curr.setValue("NAME", "Юань");
    curr.setValue("KOD", "CNY");
    curr.post();
    QCOMPARE(curr.value("ID").toInt(), 77);
    QCOMPARE(curr.state(), DatasetState::Browse);
    // After post the dataset is back in Browse, so setValue starts a new edit, and the writer's
    // second call carries only NAME.
    curr.setValue("NAME", "Жэньминьби");
    curr.post();
    QCOMPARE(written.size(), 2);
    QCOMPARE(written[1].values, (QVariantMap{{"NAME", "Жэньминьби"}}));
    QCOMPARE(c.select("SELECT NAME FROM CURR WHERE ID = 77")[0]["NAME"].toString(), QString("Жэньминьби"));

    // Written elsewhere: the typed row is kept as the saved one, with its new key.
    curr.setWriter(nullptr);
    curr.append();
    curr.setValue("NAME", "Вон");
    c.execute("INSERT INTO CURR (ID, NAME) VALUES (78, 'Вон')");
    curr.acceptWritten(78);
    QCOMPARE(curr.state(), DatasetState::Browse);
    QCOMPARE(curr.value("ID").toInt(), 78);
    // Three original rows, plus 77, plus 78.
    QCOMPARE(curr.recordCount(), 5);
}

// Changes announced on the connection re-read the datasets that show the
// table: named rows alone, or everything; a row being typed is kept until it
// is saved or cancelled.
void TestDataset::announcedChangesReread() {
    FbConnection& c = m_db->connection();
    Dataset all(c, "Q_Stores");
    all.setSql({"select * from STORES"});
    all.setUpdateTable("STORES", "ID_STORE", "GEN_STORES_ID");
    Dataset ofType(c, "Q_Store");
    ofType.setSql({"SELECT * FROM STORES", "WHERE ID_TYPE = :T", "ORDER BY NAME"});
    ofType.setParam("T", 1);
    ofType.setUpdateTable("STORES", "ID_STORE", "GEN_STORES_ID");
    Dataset joined(c, "Q_S_Tool");
    joined.setSql(
        {"select t.*,s.NAME as STORE from S_TOOLS t", "left join STORES s on t.ID_STORE=s.ID_STORE"});
    joined.setUpdateTable("S_TOOLS", "ID", "GEN_S_TOOLS_ID");
    // The update table comes first, then the joined table, so a change to STORES reaches this
    // dataset too.
    QCOMPARE(joined.watchedTables(), QStringList({"S_TOOLS", "STORES"}));
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (1, 1, 'Основной')");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (2, 1, 'Гараж')");
    c.execute("INSERT INTO S_TOOLS (ID, ID_STORE, NAME) VALUES (1, 2, 'Дрель')");
    for (Dataset* ds : {&all, &ofType, &joined})
        ds->open();
    // Counts full re-reads of ofType, to tell them apart from re-reading a single row.
    QSignalSpy resets(&ofType, &Dataset::dataReset);

    // A row renamed: each dataset of the table reads that row again.
    c.execute("UPDATE STORES SET NAME = 'Гараж 2' WHERE ID_STORE = 2");
    // A row notice re-reads that row by key in each dataset of STORES.
    c.noteChanged(TableChanges().row("STORES", 2));
    all.locate("ID_STORE", 2);
    QCOMPARE(all.value("NAME").toString(), QString("Гараж 2"));
    ofType.locate("ID_STORE", 2);
    QCOMPARE(ofType.value("NAME").toString(), QString("Гараж 2"));
    QCOMPARE(resets.count(), 0);                                    // no re-reading of everything for one row
    // The joined dataset does not update rows by key; it reads its whole query again.
    QCOMPARE(joined.value("STORE").toString(), QString("Гараж 2")); // joined: read whole

    // A row named stays where it is shown until everything is read again; a
    // change of the whole table reads the query again.
    c.execute("UPDATE STORES SET ID_TYPE = 2 WHERE ID_STORE = 1");
    c.noteChanged(TableChanges().row("STORES", 1));
    // Row 1 now has ID_TYPE 2 and no longer matches WHERE, yet it stays shown with its new value
    // until a full re-read.
    QCOMPARE(ofType.recordCount(), 2);
    QVERIFY(ofType.locate("ID_STORE", 1));
    QCOMPARE(ofType.value("ID_TYPE").toInt(), 2);
    c.noteChanged(TableChanges().table("STORES"));
    // A notice for the whole table re-runs each query: ofType drops row 1, and all still has both
    // rows.
    QCOMPARE(ofType.recordCount(), 1);
    QCOMPARE(all.recordCount(), 2);
    c.execute("UPDATE STORES SET ID_TYPE = 1 WHERE ID_STORE = 1");
    c.noteChanged(TableChanges().row("STORES", 1));
    QCOMPARE(ofType.recordCount(), 1); // a row not shown is not taken in by its key
    c.noteChanged(TableChanges().table("STORES"));
    // Row 1 matches again, so the full re-read brings it back.
    QCOMPARE(ofType.recordCount(), 2);
    ofType.first();
    // ORDER BY NAME places 'Гараж 2' before 'Основной'.
    QCOMPARE(ofType.value("NAME").toString(), QString("Гараж 2")); // in the query's order

    // While a row is typed, nothing is thrown away; the re-reading follows the save.
    all.locate("ID_STORE", 1);
    // This puts all into Edit, and the whole-table notice that follows is held back rather than
    // discarding the typed value.
    all.setValue("INFO", "склад у дома");
    c.execute("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (3, 1, 'Новый')");
    c.noteChanged(TableChanges().table("STORES"));
    QCOMPARE(all.state(), DatasetState::Edit);
    QCOMPARE(all.recordCount(), 2);
    // ofType has nothing pending, so it takes in the new row 3 at once.
    QCOMPARE(ofType.recordCount(), 3);
    all.post(); // its own change is no news to it; the pending one is read now
    QCOMPARE(all.recordCount(), 3);
    QCOMPARE(c.select("SELECT INFO FROM STORES WHERE ID_STORE = 1")[0]["INFO"].toString(),
             QString("склад у дома"));
    // ...and the other dataset of the table heard of the post.
    ofType.locate("ID_STORE", 1);
    QCOMPARE(ofType.value("INFO").toString(), QString("склад у дома"));

    // A delete through one dataset takes the row out of the others.
    all.locate("ID_STORE", 3);
    all.remove();
    // ofType drops row 3 without a re-read being asked for.
    QCOMPARE(ofType.recordCount(), 2);
}

void TestDataset::unknownFieldIsProgramError() {
    Dataset curr(m_db->connection(), "Q_Curr");
    curr.setSql({"SELECT * FROM CURR"});
    curr.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    // Before open no fields exist, and an unknown name gives null instead of an error.
    QVERIFY(curr.value("NAME").isNull()); // not opened yet: fields unknown, nothing to read
    curr.open();
    QVERIFY_THROWS_EXCEPTION(ProgramError, curr.value("NAEM"));
    QVERIFY_THROWS_EXCEPTION(ProgramError, curr.setValue("NAEM", 1));
    // Field names are matched without regard to case.
    QCOMPARE(curr.value("name").toString(), curr.value("NAME").toString());
}

void TestDataset::modelOverDataset() {
    Dataset ds(m_db->connection(), "Q_Curr");
    ds.setSql({"SELECT * FROM CURR ORDER BY ID"});
    ds.setUpdateTable("CURR", "ID", "GEN_CURR_ID");
    ds.fieldDef("NAME").displayLabel = "Наименование";
    ds.fieldDef("KOD").displayLabel = "Код";
    DatasetModel model(&ds);
    // The tester checks the model's consistency on every change it signals, from open onward.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ds.open();
    ds.field("ID")->visible = false;
    // With ID hidden, NAME, KOD and SHORT remain, so an empty column list yields three columns
    // with their labels as headers.
    model.setColumns({});
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Наименование"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Код"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("RUR"));

    ds.append();
    // The appended row appears in the model before post.
    QCOMPARE(model.rowCount(), 4);
    ds.setValue("KOD", "CHF");
    QCOMPARE(model.data(model.index(3, 1)).toString(), QString("CHF")); // the edited row shows its buffer
    ds.post();
    // A view that moves the current row while a row is being removed.
    auto moveAway = QObject::connect(&ds, &Dataset::rowAboutToBeRemoved, &ds, [&ds] { ds.first(); });
    ds.last();
    ds.remove();
    QObject::disconnect(moveAway);
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(!ds.locate("KOD", "CHF"));
    ds.first();
    ds.remove();
    // RUR, the first row, is removed, which leaves USD and EUR.
    QCOMPARE(model.rowCount(), 2);
    ds.setFilter("KOD = 'EUR'");
    ds.setFiltered(true);
    QCOMPARE(model.rowCount(), 1);
    // A header set through the model replaces the dataset's label for that column.
    QVERIFY(model.setHeaderData(1, Qt::Horizontal, "Code"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Code"));
    ds.close();
    // A closed dataset shows no rows.
    QCOMPARE(model.rowCount(), 0);
}

void TestDataset::fixedPoint_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    auto mul = [](double a, double b) { return (Fixed4::fromDouble(a) * Fixed4::fromDouble(b)).toString(); };
    // Each product is rounded to four decimals: 1.15 × 1.15 = 1.3225 exactly, then 1.3225 × 1.15 =
    // 1.520875, which rounds to 1.5209.
    QTest::newRow("1.15^3 step by step")
        << (Fixed4::fromDouble(1.15) * Fixed4::fromDouble(1.15) * Fixed4::fromDouble(1.15)).toString()
        << "1.5209";
    QTest::newRow("1.15 x 1.2") << mul(1.15, 1.2) << "1.3800";
    QTest::newRow("2.00004") << Fixed4::fromDouble(2.00004).toString() << "2.0000";
    // An exact half goes to the even last digit: 2.00005 becomes 2.0000, and 2.00015 becomes
    // 2.0002.
    QTest::newRow("2.00005 half to even") << Fixed4::fromDouble(2.00005).toString() << "2.0000";
    QTest::newRow("2.00015 half to even") << Fixed4::fromDouble(2.00015).toString() << "2.0002";
    // Products follow the same rule: 0.00005 becomes 0.0000, and 0.00015 becomes 0.0002.
    QTest::newRow("product half down to even") << mul(0.0001, 0.5) << "0.0000";
    QTest::newRow("product half up to even") << mul(0.0003, 0.5) << "0.0002";
    // The digit after the fourth is 6, so the magnitude rounds up and the sign is kept.
    QTest::newRow("negative") << Fixed4::fromDouble(-1.23456).toString() << "-1.2346";
    QTest::newRow("tiny") << Fixed4::fromDouble(1e-30).toString() << "0.0000";
    // Both operands are already fixed at four decimals, so the sum is exactly 0.3000.
    QTest::newRow("sum") << (Fixed4::fromDouble(0.1) + Fixed4::fromDouble(0.2)).toString() << "0.3000";
    // Values compare after rounding, so 2.00004 equals 2.
    QTest::newRow("compare") << QString(Fixed4::fromDouble(2.00004) == Fixed4::fromDouble(2) ? "equal"
                                                                                             : "differ")
                             << "equal";
}

void TestDataset::fixedPoint() {
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    QCOMPARE(expression, expected);
}

// Nothing beyond 99 999 999 999 999.9999 is made or kept: such a value or
// result is refused instead of wrapping around or turning into 0.
void TestDataset::fixedPointRange_data() {
    QTest::addColumn<int>("operation"); // 0 value, 1 product, 2 sum, 3 difference
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("expected"); // empty: refused
    const double inf = std::numeric_limits<double>::infinity();
    // Fourteen integer digits still fit.
    QTest::newRow("largest value") << 0 << 99999999999999.9 << 0.0 << "99999999999999.9000";
    // 10^14 needs fifteen integer digits and is refused.
    QTest::newRow("10^14") << 0 << 1e14 << 0.0 << "";
    QTest::newRow("10^20") << 0 << 1e20 << 0.0 << "";
    QTest::newRow("infinity") << 0 << inf << 0.0 << "";
    QTest::newRow("not a number") << 0 << std::nan("") << 0.0 << "";
    QTest::newRow("1e9 x 1e9") << 1 << 1e9 << 1e9 << "";
    // 10^7 × 10^7 = 10^14, just over the top, while 10^6 × 10^7 = 10^13 below it fits.
    QTest::newRow("1e7 x 1e7") << 1 << 1e7 << 1e7 << "";
    QTest::newRow("1e6 x 1e7") << 1 << 1e6 << 1e7 << "10000000000000.0000";
    QTest::newRow("-1e9 x 1e9") << 1 << -1e9 << 1e9 << "";
    // 9e13 + 9e13 = 1.8e14 is refused, although each operand fits.
    QTest::newRow("sum over the top") << 2 << 9e13 << 9e13 << "";
    QTest::newRow("difference under the bottom") << 3 << -9e13 << 9e13 << "";
}

void TestDataset::fixedPointRange() {
    QFETCH(int, operation);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, expected);
    QString result;
    try {
        const Fixed4 x = Fixed4::fromDouble(a);
        // For operation 0 only a is converted, so only a can be refused.
        const Fixed4 y = operation == 0 ? Fixed4() : Fixed4::fromDouble(b);
        const Fixed4 r = operation == 1 ? x * y : operation == 2 ? x + y : operation == 3 ? x - y : x;
        // If a step throws, result stays empty, which is what a refused row expects.
        result = r.toString();
    } catch (const FixedRangeError& e) {
        QCOMPARE(e.message(), QString("Число вне допустимого диапазона"));
    }
    QCOMPARE(result, expected);
    // For a product, sum or difference the operands fit on their own, so tryFromDouble succeeds.
    // For a single value it succeeds exactly when the value was not refused.
    QCOMPARE(Fixed4::tryFromDouble(a).has_value(), operation != 0 || !expected.isEmpty());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
