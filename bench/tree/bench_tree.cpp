// Rebuilds a data-aware tree over 50 000 type rows (five levels, ten children
// per node) and compares the time with one bare pass over the same rows that
// reads identifier, parent and name of each into a hash.
// Run: QT_QPA_PLATFORM=offscreen bench_tree [rows]

#include "benchtiming.h"
#include "core/data/dataset.h"
#include "tempdatabase.h"
#include "ui/widgets/dbtreeview.h"

#include <QApplication>
#include <QHash>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

using namespace kalvero;

namespace {

// Each measurement reports the best of this many runs.
constexpr int kRuns = 7;

// Inserts every row through one prepared statement in one transaction. Ids 1–10 have parent 0 and
// are the roots; every later id hangs under (id − 1) / 10, so ids 11–20 go under 1 and id 57 under
// 5. This gives ten children per node, and 50 000 rows fill five levels of 10, 100, 1 000, 10 000
// and 38 890 nodes.
void fillTypes(FbConnection& connection, int rows) {
    TransactionScope scope(connection);
    FbStatement insert(connection, "INSERT INTO TYPE_WORK (ID_TYPE, ID_PARENT, NAME) VALUES (:ID, :P, :N)");
    for (int id = 1; id <= rows; ++id) {
        insert.setParam("ID", id);
        insert.setParam("P", id <= 10 ? 0 : (id - 1) / 10);
        insert.setParam("N", QStringLiteral("Тип работ %1").arg(id));
        insert.execute();
    }
    scope.commit();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // atoi returns 0 for a non-numeric argument, and std::max raises that and any negative value
    // to 1.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    QTextStream out(stdout);

    TempDatabase db;
    fillTypes(db.connection(), rows);
    Dataset types(db.connection(), "Q_Type_Work");
    types.setSql({"SELECT * FROM TYPE_WORK"});
    types.setUpdateTable("TYPE_WORK", "ID_TYPE", "GEN_TYPE_WORK_ID");
    types.open();

    TDBTreeView tree;
    tree.setObjectName("Tree1");
    tree.setIDField("ID_TYPE");
    tree.setParentIDField("ID_PARENT");
    tree.setDisplayField("NAME");
    tree.setDataSource(&types);
    // Setting the data source builds the tree; a node count that differs from the row count stops
    // the run with 1 before anything is timed.
    if (tree.Items()->nodeCount() != rows) {
        out << "unexpected node count " << tree.Items()->nodeCount() << Qt::endl;
        return 1;
    }

    // Field indexes are looked up once, outside the timed pass.
    const int idIndex = types.fieldIndex("ID_TYPE");
    const int parentIndex = types.fieldIndex("ID_PARENT");
    const int nameIndex = types.fieldIndex("NAME");
    qsizetype sink = 0;
    const double passMs = bestOf(kRuns, [&] {
        QHash<qint64, QPair<qint64, QString>> byId;
        byId.reserve(types.recordCount());
        // Records are visited in dataset order, and rowOfRecNo maps each record number to the row
        // that rowValue reads.
        for (int recNo = 0; recNo < types.recordCount(); ++recNo) {
            const int row = types.rowOfRecNo(recNo);
            byId.insert(
                types.rowValue(row, idIndex).toLongLong(),
                {types.rowValue(row, parentIndex).toLongLong(), types.rowValue(row, nameIndex).toString()});
        }
        // The hash sizes are summed into sink, which decides the exit code, so the pass has a
        // result the program uses.
        sink += byId.size();
    });
    const double rebuildMs = bestOf(kRuns, [&] { tree.RebuildTree(true); });

    out << "rows: " << rows << ", best of " << kRuns << " runs" << Qt::endl;
    out << "single pass into a hash: " << QString::number(passMs, 'f', 2) << " ms" << Qt::endl;
    out << "tree rebuild:            " << QString::number(rebuildMs, 'f', 2) << " ms" << Qt::endl;
    // Rebuild time divided by pass time, e.g. 30 ms against 12 ms prints 2.50, inside the aim of
    // 3.
    out << "ratio: " << QString::number(rebuildMs / passMs, 'f', 2) << " (aim: within 3)" << Qt::endl;
    return sink > 0 ? 0 : 1;
}
