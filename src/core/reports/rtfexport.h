#pragma once
// Prepared pages to rich text that a word processor lays out page for page
// as the preview shows them. Every band becomes table rows of exact height
// whose cells follow the edges of its objects (texts and pictures in merged
// cells, frames and lines as cell borders). Page headers and footers go into
// the header and footer of the page, with page numbers as fields; each
// prepared page ends with a page break. Pages with another paper, margins,
// header or footer start a section of their own; a first page that differs
// from the rest (no page header on the title page) is the section's title
// page. Everything beyond ASCII is
// written as \uN escapes, so any reader shows the Cyrillic texts.

#include "core/reports/preparedpages.h"

#include <QByteArray>

namespace kalvero {

QByteArray preparedReportToRtf(const PreparedReport& report, const QString& title = QString());

// Throws ReportError when the file cannot be written.
void exportRtf(const PreparedReport& report, const QString& fileName, const QString& title = QString());

} // namespace kalvero
