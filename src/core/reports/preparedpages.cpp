/*
 * Derives two views of a prepared page and tracks the texts that must show the final page count.
 * rows() groups a page's text and image items into table rows, per band, by their top edge.
 * append() shifts the pending total-page entries by the page offset. resolveTotalPages() then
 * rewrites each noted item from its raw text, so it can run again after every append.
 */
#include "core/reports/preparedpages.h"

#include <algorithm>

namespace kalvero {

QStringList PreparedPage::texts() const {
    QStringList out;
    for (const PreparedItem& item : items)
        if (item.kind == PreparedItemKind::Text)
            out << item.text;
    return out;
}

QList<PreparedRow> PreparedPage::rows() const {
    // For example, tops of 20.0 and 20.3 start one row.
    constexpr double tolerance = 0.5; // mm: items this close start one row
    QList<PreparedRow> out;
    // Item indices are grouped per band. Lines, rects and items whose band index is out of range
    // belong to no row.
    QList<QList<int>> byBand(bands.size());
    for (int i = 0; i < items.size(); ++i) {
        const PreparedItem& item = items[i];
        if (item.band >= 0 && item.band < bands.size() &&
            (item.kind == PreparedItemKind::Text || item.kind == PreparedItemKind::Image))
            byBand[item.band].append(i);
    }
    for (int b = 0; b < bands.size(); ++b) {
        const PreparedBand& band = bands[b];
        QList<double> tops;
        for (int i : byBand[b]) {
            const double top = items[i].rect.top();
            // The first top seen within tolerance stands for the row, so merging depends on item
            // order. With tops 10.0, 10.4 and 10.8, the value 10.4 joins 10.0, but 10.8 starts its
            // own row.
            if (std::none_of(tops.begin(), tops.end(), [&](double t) { return qAbs(t - top) < tolerance; }))
                tops.append(top);
        }
        std::sort(tops.begin(), tops.end());
        // When the first item starts more than the tolerance below the band's top, or the band has
        // no items, a row at the band's top fills the gap. An empty band therefore gives one empty
        // row of the band's full height.
        if (tops.isEmpty() || tops.first() > band.top + tolerance)
            tops.prepend(band.top);
        for (int t = 0; t < tops.size(); ++t) {
            PreparedRow row;
            row.band = b;
            row.top = tops[t];
            // Each row reaches down to the next row's top, and the last row to the band's bottom.
            // For a band at 50 with height 12 and tops 50 and 56, this gives two rows of 6 mm.
            const double bottom = t + 1 < tops.size() ? tops[t + 1] : band.top + band.height;
            row.height = qMax(0.0, bottom - row.top);
            for (int i : byBand[b])
                if (qAbs(items[i].rect.top() - row.top) < tolerance)
                    row.items.append(i);
            // Items are sorted by their left edge so that each row reads left to right like table
            // cells.
            std::sort(row.items.begin(), row.items.end(),
                      [&](int a, int c) { return items[a].rect.left() < items[c].rect.left(); });
            out.append(row);
        }
    }
    return out;
}

void PreparedReport::clear() {
    pages.clear();
    m_totalTexts.clear();
}

void PreparedReport::append(const PreparedReport& other) {
    // Page indices of `other` move by the number of pages already here. With 3 pages already
    // present, other's page 0 becomes page 3.
    const int offset = int(pages.size());
    pages += other.pages;
    for (const PendingTotal& t : other.m_totalTexts)
        m_totalTexts.append({t.page + offset, t.item, t.rawText});
}

void PreparedReport::noteTotalPagesText(int page, int item, const QString& rawText) {
    m_totalTexts.append({page, item, rawText});
}

void PreparedReport::resolveTotalPages() {
    // The count is of all pages held, including pages appended from earlier reports.
    const QString total = QString::number(pages.size());
    for (const PendingTotal& t : std::as_const(m_totalTexts)) {
        // Entries that point past the current pages or items are skipped.
        if (t.page < pages.size() && t.item < pages[t.page].items.size()) {
            // The replacement works on a copy of the raw text, so the marker is still there for
            // the next resolve.
            QString text = t.rawText;
            pages[t.page].items[t.item].text = text.replace(totalPagesMarker(), total);
        }
    }
}

} // namespace kalvero
