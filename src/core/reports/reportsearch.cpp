/*
 * Searches prepared pages for text, taking each page's non-empty text items in reading order and
 * moving page by page, forwards or backwards. A match is identified by page and item index.
 * readingOrder rebuilds the order on every call, so findReportText finds the previous match's
 * position again before it continues. An item matches when either its plain text or its raw text
 * contains the search text, ignoring case.
 */
#include "core/reports/reportsearch.h"

#include <algorithm>

namespace kalvero {

namespace {

// The page's texts in reading order.
QList<int> readingOrder(const PreparedPage& page) {
    QList<int> order;
    for (int i = 0; i < page.items.size(); ++i)
        if (page.items[i].kind == PreparedItemKind::Text && !page.items[i].text.isEmpty())
            order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QRectF& ra = page.items[a].rect;
        const QRectF& rb = page.items[b].rect;
        // Tops that differ by at most 0.5 count as one line and are ordered by left edge. For
        // example, tops 20.0 and 20.4 compare by left; 20.0 and 20.6 compare by top.
        if (qAbs(ra.top() - rb.top()) > 0.5)
            return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    return order;
}

bool holds(const PreparedItem& item, const QString& text) {
    return item.plainText().contains(text, Qt::CaseInsensitive) ||
           item.text.contains(text, Qt::CaseInsensitive);
}

// Searches from position `start` of page `page`'s reading order on.
ReportTextMatch search(const PreparedReport& report, const QString& text, int page, int start, bool forward) {
    for (int p = page; p >= 0 && p < report.pageCount(); p += forward ? 1 : -1) {
        const PreparedPage& current = report.pages[p];
        const QList<int> order = readingOrder(current);
        // Only the starting page begins at `start`. Later pages begin at their first text, or at
        // their last when going backwards.
        int k = p == page ? start : (forward ? 0 : int(order.size()) - 1);
        for (; k >= 0 && k < order.size(); k += forward ? 1 : -1)
            if (holds(current.items[order[k]], text))
                return {p, order[k]};
    }
    return {};
}

} // namespace

ReportTextMatch findReportText(const PreparedReport& report, const QString& text, const ReportTextMatch& from,
                               bool forward) {
    if (text.isEmpty() || report.isEmpty())
        return {};
    if (!from.isValid() || from.page >= report.pageCount())
        return findReportTextFromPage(report, text, forward ? 0 : report.pageCount() - 1, forward);
    const QList<int> order = readingOrder(report.pages[from.page]);
    // If from.item is not in the order, indexOf gives -1. Forward, the search then begins at
    // position 0 of that page. Backward, it begins at -2, which skips straight to the page before.
    const int at = int(order.indexOf(from.item));
    return search(report, text, from.page, at + (forward ? 1 : -1), forward);
}

ReportTextMatch findReportTextFromPage(const PreparedReport& report, const QString& text, int page,
                                       bool forward) {
    if (text.isEmpty() || page < 0 || page >= report.pageCount())
        return {};
    const int start = forward ? 0 : int(readingOrder(report.pages[page]).size()) - 1;
    return search(report, text, page, start, forward);
}

} // namespace kalvero
