// Opening the journal dataset over 100 000 estimates (and a detail of 20 000
// lines on one estimate) against fetching the same rows through the bare
// Firebird layer; then re-reading the journal shown in a grid, which measures
// its columns again. Prints the times, their ratio and the memory the rows take.
#include "benchjournal.h"
#include "benchtiming.h"
#include "core/data/shareddatasets.h"
#include "tempdatabase.h"
#include "ui/widgets/datagrid.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <malloc.h>

using namespace kalvero;

namespace {

// Heap bytes in use, in KiB.
long heapKb() {
    return long(mallinfo2().uordblks / 1024);
}

void fill(FbConnection& c) {
    fillJournal(c);
    c.execute(
        "EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN "
        "WHILE (I < 20000) DO BEGIN "
        "INSERT INTO S_MATERIALS (ID, ID_TYPE, ID_SMETA, NAME, ED, PRICE, NUM, INFO, KOEF) VALUES (:I + 1, "
        "MOD(:I, 20), 1, 'Материал ' || :I, 'шт', 12.5, 3, 'Описание', 1.1); I = I + 1; END END");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    TempDatabase db;
    FbConnection& c = db.connection();
    fill(c);
    SharedDatasets ds(c);
    ds.statusItems = [] { return SharedDatasets::defaultStatusItems(); };
    ds.Q_Curr->open();
    ds.Q_Type_Mater->open();
    ds.Q_Cfg->open();

    const QString journalSql = ds.Q_Smeta->effectiveSql();
    const int runs = 3;
    auto report = [&](const char* what, double bare, double dataset, long bareKb, long datasetKb) {
        out << what << ": bare fetch " << QString::number(bare, 'f', 1) << " ms, dataset open "
            << QString::number(dataset, 'f', 1) << " ms, ratio " << QString::number(dataset / bare, 'f', 2)
            << "; rows in memory: bare " << bareKb / 1024 << " MiB, dataset " << datasetKb / 1024 << " MiB"
            << Qt::endl;
    };

    // Journal of 100 000 estimates.
    long kbBefore = heapKb(), bareKb = 0, datasetKb = 0;
    double bare = bestOf(runs, [&] {
        QVector<QVector<QVariant>> rows;
        FbStatement st(c, journalSql);
        st.setParam("GR", 1);
        st.execute([&](QVector<QVariant>& row) { rows.append(std::move(row)); });
        bareKb = std::max(bareKb, heapKb() - kbBefore);
    });
    kbBefore = heapKb();
    double dataset = bestOf(runs, [&] {
        ds.Q_Smeta->close();
        ds.Q_Smeta->open();
        datasetKb = std::max(datasetKb, heapKb() - kbBefore);
    });
    out << "estimates: " << ds.Q_Smeta->recordCount() << Qt::endl;
    report("journal", bare, dataset, bareKb, datasetKb);
    const double reread = bestOf(runs, [&] { ds.Q_Smeta->refresh(); });
    {
        // What a change announced by another desktop costs a journal on the screen.
        DataGrid grid;
        grid.resize(1000, 600);
        grid.setDataset(ds.Q_Smeta);
        grid.show();
        QApplication::processEvents();
        const double shown = bestOf(runs, [&] {
            ds.Q_Smeta->refresh();
            QApplication::processEvents();
        });
        out << "journal in a grid, re-read: bare fetch " << QString::number(bare, 'f', 1)
            << " ms, re-read shown " << QString::number(shown, 'f', 1) << " ms, ratio "
            << QString::number(shown / bare, 'f', 2) << " (re-read without a grid "
            << QString::number(reread, 'f', 1) << " ms)" << Qt::endl;
    }

    // 20 000 material lines of one estimate, with line sums and type names.
    ds.Q_Smeta->locate("ID_SMETA", 1);
    const QString linesSql = ds.Q_S_Mater->effectiveSql();
    bareKb = datasetKb = 0;
    kbBefore = heapKb();
    bare = bestOf(runs, [&] {
        QVector<QVector<QVariant>> rows;
        FbStatement st(c, linesSql);
        st.setParam("ID_SMETA", 1);
        st.execute([&](QVector<QVariant>& row) { rows.append(std::move(row)); });
        bareKb = std::max(bareKb, heapKb() - kbBefore);
    });
    kbBefore = heapKb();
    dataset = bestOf(runs, [&] {
        ds.Q_S_Mater->close();
        ds.Q_S_Mater->open();
        datasetKb = std::max(datasetKb, heapKb() - kbBefore);
    });
    out << "lines: " << ds.Q_S_Mater->recordCount() << Qt::endl;
    report("detail", bare, dataset, bareKb, datasetKb);
    return 0;
}
