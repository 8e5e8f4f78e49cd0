#pragma once
// Prepared pages in a file of their own (".fp3"), so a printout can be kept
// and shown again later exactly as it was prepared, without the database.
// The format is XML, described in docs/prepared-pages.md.

#include "core/reports/preparedpages.h"

namespace kalvero {

// Throws ReportError when the file cannot be written; a failed write leaves
// an earlier file of that name as it was.
void savePreparedReport(const PreparedReport& report, const QString& title, const QString& fileName);

// Throws ReportError when the file cannot be read or holds no prepared
// pages; `title` gets the document's name.
PreparedReport loadPreparedReport(const QString& fileName, QString* title = nullptr);

} // namespace kalvero
