// Importing a works catalogue of 100 000 items under 2 000 types against
// inserting the same rows through the bare Firebird layer in one transaction
// with prepared statements. Prints both times, their ratio and rows per second.
#include "benchtiming.h"
#include "core/data/fb.h"
#include "core/refbooks/csvimport.h"
#include "tempdatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace kalvero;

namespace {

// With 2 000 types of 50 items each there are 100 000 items, and with one row per type the total
// timed in main is 2 000 × 51 = 102 000 rows.
constexpr int kTypes = 2000;
constexpr int kItemsPerType = 50;

struct Row {
    QString name;
    QString unit;
    double price;
};

QString typeName(int t) {
    return QStringLiteral("Раздел работ %1").arg(t + 1);
}

// The same arguments always give the same row, so the CSV file and the bare insert write identical
// data.
Row itemOf(int t, int i) {
    static const QStringList units = {"м2", "м.п.", "шт", "точка"};
    // The unit cycles through four by (t + i) % 4. The price is 100 + (t·50 + i) % 900 + 0.5: t =
    // 0, i = 0 gives 100.5, and t = 17, i = 49 gives 899 and so 999.5.
    return {QStringLiteral("Работа %1 раздела %2").arg(i + 1).arg(t + 1), units[(t + i) % units.size()],
            100 + (t * kItemsPerType + i) % 900 + 0.5};
}

void writeCatalogue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream out(&file);
    for (int t = 0; t < kTypes; ++t) {
        // A type row carries its name in the first field and three empty fields. Item rows leave
        // the first two fields empty and carry name, unit and price, and main checks that the
        // import found all of them.
        out << typeName(t) << ";;;\n";
        for (int i = 0; i < kItemsPerType; ++i) {
            const Row r = itemOf(t, i);
            // The price is written with two decimals, so 100.5 becomes "100.50".
            out << ";;" << r.name << ';' << r.unit << ';' << QString::number(r.price, 'f', 2) << '\n';
        }
    }
}

// Deletes works before their types and restarts both sequences, so each timed run numbers its rows
// from the same start.
void emptyBook(FbConnection& c) {
    c.execute("DELETE FROM WORKS");
    c.execute("DELETE FROM TYPE_WORK");
    c.execute("ALTER SEQUENCE GEN_TYPE_WORK_ID RESTART WITH 0");
    c.execute("ALTER SEQUENCE GEN_WORKS_ID RESTART WITH 0");
    c.select("SELECT COUNT(*) FROM WORKS"); // sweeps the deleted rows outside the timing
}

void bareInsert(FbConnection& c) {
    TransactionScope transaction(c);
    FbStatement type(
        c, "INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (NEXT VALUE FOR GEN_TYPE_WORK_ID, "
           ":NAME, :ID_PARENT) RETURNING ID_TYPE");
    FbStatement item(
        c, "INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (NEXT VALUE FOR GEN_WORKS_ID, "
           ":ID_TYPE, :NAME, :ED, :PRICE)");
    for (int t = 0; t < kTypes; ++t) {
        type.setParam("NAME", typeName(t));
        type.setParam("ID_PARENT", 0);
        type.execute();
        // The RETURNING row gives the new type's id to each of its items. Since value() falls back
        // to an empty value, a missing row yields id 0 instead of failing.
        const qint64 id = type.rows().value(0).value(0).toLongLong();
        for (int i = 0; i < kItemsPerType; ++i) {
            const Row r = itemOf(t, i);
            item.setParam("ID_TYPE", id);
            item.setParam("NAME", r.name);
            item.setParam("ED", r.unit);
            item.setParam("PRICE", r.price);
            item.execute();
        }
    }
    transaction.commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TempDatabase db;
    FbConnection& c = db.connection();
    const QString path = db.folder() + "works.csv";
    writeCatalogue(path);
    // Types and items count alike: 2 000 × (50 + 1) = 102 000.
    const int rows = kTypes * (kItemsPerType + 1);
    const int runs = 3;

    // Both measurements take the same number of runs and the same emptyBook callback, so their
    // times compare on equal terms.
    const double bare = bestOf(
        runs, [&] { bareInsert(c); }, [&] { emptyBook(c); });
    CsvImportResult result;
    const double import = bestOf(
        runs, [&] { result = importCsvBook(c, CsvBook::Works, true, path); }, [&] { emptyBook(c); });
    // result holds the counts of the last import run only.
    if (result.types != kTypes || result.items != kTypes * kItemsPerType)
        qFatal("the import lost rows");

    // For example, 102 000 rows in 2 040 ms gives 50 000 rows/s.
    auto perSecond = [&](double ms) { return QString::number(rows / (ms / 1000.0), 'f', 0); };
    out << "rows: " << rows << " (" << kTypes << " types, " << kTypes * kItemsPerType << " items), best of "
        << runs << Qt::endl;
    out << "bare insert: " << QString::number(bare, 'f', 1) << " ms, " << perSecond(bare) << " rows/s"
        << Qt::endl;
    out << "CSV import:  " << QString::number(import, 'f', 1) << " ms, " << perSecond(import) << " rows/s"
        << Qt::endl;
    out << "ratio import / bare: " << QString::number(import / bare, 'f', 2) << Qt::endl;
    return 0;
}
