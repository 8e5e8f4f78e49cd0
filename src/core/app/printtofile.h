#pragma once
// A printout written straight to a file, without the preview: the same print
// commands, templates and report datasets as in the program.

#include "core/app/journalops.h"
#include "core/data/shareddatasets.h"
#include "core/reports/fprint.h"
#include "core/reports/reportexport.h"

namespace kalvero {

struct PrintToFileRequest {
    TFPrint::PrintCommand command;
    int estimateId = 0;       // the estimate the estimate's printouts are of
    JournalSelection journal; // what the journal's printout lists
    ExportFormat format = ExportFormat::Pdf;
    QString fileName;
};

inline bool printsTheJournal(const TFPrint::PrintCommand& command) {
    return command.handler == &TFPrint::N_PrnJornalClick;
}

// Prints from `data` (open on the database) with the templates of
// `programFolder` into `request.fileName`, which appears only when complete.
// Refusal EstimateText::NoEstimate when the estimate is not in the journal;
// ReportError when a template is missing or the printout fails.
void printToFile(SharedDatasets& data, const QString& programFolder, const PrintToFileRequest& request);

} // namespace kalvero
