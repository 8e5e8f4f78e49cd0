// Estimate operations against the bare Firebird work they wrap, in one run:
// the calculation of an estimate of 20 000 lines, and the save of one
// estimate's header while the journal of 100 000 estimates is open (the
// journal reads the saved row again, not the whole list). Prints the times
// and their ratios.
#include "benchjournal.h"
#include "benchtiming.h"
#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"
#include "core/settings/settingsops.h"
#include "tempdatabase.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace kalvero;

namespace {

void fill(FbConnection& c) {
    fillJournal(c);
    for (const char* table : {"S_MATERIALS", "S_WORKS"})
        c.execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN WHILE (I < 10000) DO BEGIN "
                                 "INSERT INTO %1 (ID, ID_SMETA, NAME, PRICE, NUM, KOEF) VALUES (:I + 1, 1, "
                                 "'Строка ' || :I, 12.5, 3, 1.1); I = I + 1; END END")
                      .arg(QLatin1String(table)));
    c.execute("INSERT INTO S_PAYMENT (ID, ID_SMETA, SUMMA_R, SUMMA_O) VALUES (1, 1, 300, 1000)");
}

// What the calculation does, written straight: the line sums read, the totals
// and the counter written, in one transaction.
void bareCalculation(FbConnection& c) {
    TransactionScope scope(c);
    long double materials = 0, works = 0, balance = 0;
    for (const QVariantMap& r : c.select("SELECT PRICE, NUM, KOEF FROM S_MATERIALS WHERE ID_SMETA = 1"))
        materials += r["PRICE"].toDouble() * r["NUM"].toDouble() * r["KOEF"].toDouble();
    for (const QVariantMap& r : c.select("SELECT PRICE, NUM, KOEF FROM S_WORKS WHERE ID_SMETA = 1"))
        works += r["PRICE"].toDouble() * r["NUM"].toDouble() * r["KOEF"].toDouble();
    for (const QVariantMap& r : c.select("SELECT SUMMA_R, SUMMA_O FROM S_PAYMENT WHERE ID_SMETA = 1"))
        balance += r["SUMMA_R"].toDouble() - r["SUMMA_O"].toDouble();
    const QVariantMap e = c.select("SELECT CURR, RATE, S_KOEF, NUMBERS FROM SMETA WHERE ID_SMETA = 1")[0];
    const double total = double((materials + works) * e["S_KOEF"].toDouble() + balance);
    c.execute("UPDATE SMETA SET S_MATER = :M, S_WORK = :W, S_PAY = :P, SUMMA = :S, RATE = 1, SUMMACURR = :S "
              "WHERE ID_SMETA = 1",
              {{"M", double(materials)}, {"W", double(works)}, {"P", double(balance)}, {"S", total}});
    c.execute("UPDATE CFG SET NUMBERS = :N WHERE CFG_ID = 1", {{"N", e["NUMBERS"]}});
    scope.commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TempDatabase db;
    FbConnection& c = db.connection();
    fill(c);
    EstimateOps ops(c);
    const int runs = 5;
    auto report = [&](const char* what, double bare, double wrapped) {
        out << what << ": bare " << QString::number(bare, 'f', 2) << " ms, operation "
            << QString::number(wrapped, 'f', 2) << " ms, ratio " << QString::number(wrapped / bare, 'f', 2)
            << Qt::endl;
    };

    // Calculation of an estimate of 20 000 lines, nothing listening.
    double bare = bestOf(runs, [&] { bareCalculation(c); });
    double wrapped = bestOf(runs, [&] { ops.calculate(1); });
    report("calculate, 20 000 lines", bare, wrapped);

    // One header field of one estimate saved, nothing listening.
    int n = 0;
    auto bareSave = [&] {
        TransactionScope scope(c);
        c.execute("UPDATE SMETA SET NEED = :N WHERE ID_SMETA = 50000", {{"N", QString::number(++n)}});
        c.execute("UPDATE CFG SET NUMBERS = 50000 WHERE CFG_ID = 1");
        scope.commit();
    };
    auto save = [&] {
        ops.save({RowDraft::changed("SMETA", "ID_SMETA", 50000, {{"NEED", QString::number(++n)}})});
    };
    report("save of one header field", bestOf(runs, bareSave), bestOf(runs, save));

    // The same with the journal and the estimate's lines open: they read what changed.
    SharedDatasets ds(c);
    ds.statusItems = [] { return SharedDatasets::defaultStatusItems(); };
    for (Dataset* d : {ds.Q_Curr, ds.Q_Cfg, ds.Q_Smeta, ds.Q_S_Mater, ds.Q_S_Works, ds.Q_S_Payment})
        d->open();
    ds.Q_Smeta->locate("ID_SMETA", 1);
    bare = bestOf(runs, [&] { bareCalculation(c); });
    wrapped = bestOf(runs, [&] { ops.calculate(1); });
    report("calculate, 20 000 lines, journal of 100 000 open", bare, wrapped);

    out << "journal rows: " << ds.Q_Smeta->recordCount() << Qt::endl;
    report("save of one header field, journal of 100 000 open", bestOf(runs, bareSave), bestOf(runs, save));
    return 0;
}
