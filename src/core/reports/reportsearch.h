#pragma once
// Finding text in prepared pages, for the preview's search: texts are
// visited page by page, top to bottom and left to right, and compared
// without regard to case.

#include "core/reports/preparedpages.h"

namespace kalvero {

struct ReportTextMatch {
    int page = -1; // 0-based
    int item = -1; // index into the page's items

    bool isValid() const { return page >= 0 && item >= 0; }
    bool operator==(const ReportTextMatch&) const = default;
};

// The next text holding `text` after `from` (before it when not
// `forward`); from an invalid match the search starts at the first page
// (the last one backwards). An invalid match when there is none.
ReportTextMatch findReportText(const PreparedReport& report, const QString& text, const ReportTextMatch& from,
                               bool forward);

// The same, starting at the top (or the bottom) of page `page` (0-based).
ReportTextMatch findReportTextFromPage(const PreparedReport& report, const QString& text, int page,
                                       bool forward);

} // namespace kalvero
