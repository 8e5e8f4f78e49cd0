#include "core/app/printtofile.h"

#include "core/estimate/estimateops.h"

namespace kalvero {

namespace {

// The journal dataset lists what the printout is to show, and stands on the
// estimate to print: its lines follow it as in the program.
void selectJournal(SharedDatasets& data, const PrintToFileRequest& request) {
    Dataset* journal = data.Q_Smeta;
    const bool wholeJournal = !printsTheJournal(request.command);
    journal->setParam(QStringLiteral("GR"), wholeJournal ? 1 : request.journal.section);
    journal->setAdditionalWhere(wholeJournal ? QString() : journalCondition(request.journal));
    if (wholeJournal && !journal->locate(QStringLiteral("ID_SMETA"), request.estimateId))
        throw Refusal(EstimateText::NoEstimate);
}

} // namespace

void printToFile(SharedDatasets& data, const QString& programFolder, const PrintToFileRequest& request) {
    selectJournal(data, request);
    TFPrint print(data, programFolder);
    print.runUnattended(request.command, [&](PreparedReport& report) {
        exportReport(report, request.format, request.fileName, print.reportTitle());
    });
}

} // namespace kalvero
