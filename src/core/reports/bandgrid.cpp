/*
 * Builds a row and column grid from the items of the chosen bands. Each edge of a text, picture,
 * rectangle or straight line becomes a grid edge once edges are sorted and those closer than 0.1
 * mm are merged; each item is then placed into the cells its box spans. Filled rectangles are
 * placed before everything else, so a text's own fill and frame, set later, overwrite theirs. A
 * text or picture claims its cells as one area; a text that lands on cells already claimed adds
 * its words to that area instead.
 */
#include "core/reports/bandgrid.h"

#include <algorithm>

namespace kalvero {

namespace {

constexpr double kTolerance = 0.1; // mm: edges this close are one edge

// Sorted edges, those closer than the tolerance taken as one.
QList<double> mergedEdges(QList<double> edges) {
    // Each edge is compared with the last one kept, not with its neighbour: 10, 10.05 and 10.12
    // become 10 and 10.12.
    std::sort(edges.begin(), edges.end());
    QList<double> out;
    for (double e : edges)
        if (out.isEmpty() || e - out.last() >= kTolerance)
            out << e;
    return out;
}

// Index of the edge nearest v; a tie goes to the higher edge, and a value past the last edge gives
// the last one. With edges 0, 10 and 20: 14 gives 1, 15 gives 2, 25 gives 2.
int nearest(const QList<double>& edges, double v) {
    const auto it = std::lower_bound(edges.begin(), edges.end(), v);
    int i = int(it - edges.begin());
    if (i >= edges.size())
        return int(edges.size()) - 1;
    if (i > 0 && v - edges[i - 1] < edges[i] - v)
        --i;
    return i;
}

bool isHorizontal(const QLineF& l) {
    return qAbs(l.y1() - l.y2()) < kTolerance;
}

bool isVertical(const QLineF& l) {
    return qAbs(l.x1() - l.x2()) < kTolerance;
}

} // namespace

BandGrid::BandGrid(const PreparedPage& page, const QList<int>& bands, double top, double bottom) {
    QList<int> items;
    for (int i = 0; i < page.items.size(); ++i)
        if (bands.contains(page.items[i].band))
            items << i;

    QList<double> rows{top, bottom};
    QList<double> cols;
    // Row edges are held between top and bottom so that items reaching past the band add no rows;
    // column edges are not bounded.
    auto clampY = [&](double y) { return qBound(top, y, bottom); };
    for (int i : items) {
        const PreparedItem& item = page.items[i];
        if (item.kind == PreparedItemKind::Line) {
            const QLineF& l = item.line;
            if (!isHorizontal(l) && !isVertical(l))
                continue; // a slanting line has no cell edge to become
            rows << clampY(l.y1()) << clampY(l.y2());
            cols << l.x1() << l.x2();
            continue;
        }
        rows << clampY(item.rect.top()) << clampY(item.rect.bottom());
        cols << item.rect.left() << item.rect.right();
    }
    // A band with no items spans the page between its margins.
    if (cols.isEmpty())
        cols << page.margins.left() << page.size.width() - page.margins.right();
    m_rows = mergedEdges(rows);
    m_cols = mergedEdges(cols);
    // When everything merged into one edge, a second edge 0.1 mm further on keeps at least one row
    // or column.
    if (m_rows.size() < 2)
        m_rows << m_rows.first() + kTolerance;
    if (m_cols.size() < 2)
        m_cols << m_cols.first() + kTolerance;

    const int cells = rowCount() * columnCount();
    m_owner = QList<int>(cells, -1);
    m_fills = QList<QColor>(cells);
    m_hBorders = QList<GridBorder>((rowCount() + 1) * columnCount());
    m_vBorders = QList<GridBorder>(rowCount() * (columnCount() + 1));

    // Filled rectangles first: they lie under the texts.
    for (int i : items)
        if (page.items[i].kind == PreparedItemKind::Rect)
            place(page, i);
    for (int i : items)
        if (page.items[i].kind != PreparedItemKind::Rect)
            place(page, i);
}

int BandGrid::rowIndex(double y) const {
    return nearest(m_rows, y);
}

int BandGrid::columnIndex(double x) const {
    return nearest(m_cols, x);
}

void BandGrid::place(const PreparedPage& page, int itemIndex) {
    const PreparedItem& item = page.items[itemIndex];
    if (item.kind == PreparedItemKind::Line) {
        addLine(item);
        return;
    }
    // An item starting at or past the last edge still gets the last row or column, and one thinner
    // than the tolerance still spans one cell, since r1 and c1 are at least one past r0 and c0.
    const int r0 = qMin(rowIndex(item.rect.top()), rowCount() - 1);
    const int r1 = qMax(r0 + 1, rowIndex(item.rect.bottom()));
    const int c0 = qMin(columnIndex(item.rect.left()), columnCount() - 1);
    const int c1 = qMax(c0 + 1, columnIndex(item.rect.right()));
    addFrame(item, r0, r1, c0, c1);
    if (item.fillColor.isValid())
        fillCells(r0, r1, c0, c1, item.fillColor);
    // A rectangle gives only a frame and a fill and claims no area, so texts placed over it later
    // still get areas of their own.
    if (item.kind == PreparedItemKind::Rect)
        return;

    // A text over cells another object took joins that object's text.
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            const int owner = areaAt(r, c);
            // The first claimed cell found, row by row, decides the area; a picture over claimed
            // cells gets no area and adds nothing.
            if (owner < 0)
                continue;
            if (item.kind == PreparedItemKind::Text && !item.plainText().isEmpty())
                m_areas[owner].extraText += QLatin1Char(' ') + item.plainText();
            return;
        }
    const int index = int(m_areas.size());
    m_areas.append({itemIndex, r0, c0, r1 - r0, c1 - c0, {}});
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            m_owner[r * columnCount() + c] = index;
}

void BandGrid::addFrame(const PreparedItem& item, int r0, int r1, int c0, int c1) {
    // No sides or no width leaves the borders as they are.
    if (item.frameSides == 0 || item.frameWidth <= 0)
        return;
    const GridBorder border{item.frameWidth, item.frameColor};
    if (item.frameSides & FrameTop)
        setHorizontal(r0, c0, c1, border);
    if (item.frameSides & FrameBottom)
        setHorizontal(r1, c0, c1, border);
    if (item.frameSides & FrameLeft)
        setVertical(c0, r0, r1, border);
    if (item.frameSides & FrameRight)
        setVertical(c1, r0, r1, border);
}

void BandGrid::addLine(const PreparedItem& item) {
    const QLineF& l = item.line;
    const GridBorder border{item.frameWidth, item.frameColor};
    if (isHorizontal(l)) {
        const int c0 = columnIndex(qMin(l.x1(), l.x2()));
        const int c1 = columnIndex(qMax(l.x1(), l.x2()));
        setHorizontal(rowIndex(l.y1()), c0, qMax(c1, c0 + 1), border);
    } else if (isVertical(l)) {
        const int r0 = rowIndex(qMin(l.y1(), l.y2()));
        const int r1 = rowIndex(qMax(l.y1(), l.y2()));
        setVertical(columnIndex(l.x1()), r0, qMax(r1, r0 + 1), border);
    }
}

void BandGrid::setHorizontal(int edge, int c0, int c1, const GridBorder& border) {
    // The edge runs from 0 to rowCount, matching the rowCount + 1 rows of horizontal borders;
    // columns past the grid are cut off.
    for (int c = c0; c < qMin(c1, columnCount()); ++c)
        m_hBorders[edge * columnCount() + c] = border;
}

void BandGrid::setVertical(int edge, int r0, int r1, const GridBorder& border) {
    for (int r = r0; r < qMin(r1, rowCount()); ++r)
        m_vBorders[r * (columnCount() + 1) + edge] = border;
}

void BandGrid::fillCells(int r0, int r1, int c0, int c1, const QColor& color) {
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            m_fills[r * columnCount() + c] = color;
}

} // namespace kalvero
