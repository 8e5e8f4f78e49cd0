#pragma once
// A band of a prepared page as a grid: the rows and columns that the edges
// of its texts, pictures and lines make. Each text and picture takes the
// cells its box covers (one area), frames and lines become cell borders, so
// an output that writes tables (rich text) keeps every object where the
// preview shows it. Positions are in mm on the page.

#include "core/reports/preparedpages.h"

namespace kalvero {

struct GridBorder {
    double width = 0; // mm; 0: no border
    QColor color = Qt::black;

    bool isSet() const { return width > 0; }
    bool operator==(const GridBorder& other) const {
        return width == other.width && (!isSet() || color == other.color);
    }
};

// The cells one text or picture takes: rows row..row+rows-1, columns
// col..col+cols-1.
struct GridArea {
    int item = -1;
    int row = 0;
    int col = 0;
    int rows = 1;
    int cols = 1;
    // Texts of objects that overlap this one, so that no text is lost.
    QString extraText;
};

class BandGrid {
public:
    // The items of `bands` (indexes into page.bands) between `top` and
    // `bottom`; the grid's first and last row edges are these two.
    BandGrid(const PreparedPage& page, const QList<int>& bands, double top, double bottom);

    int rowCount() const { return int(m_rows.size()) - 1; }
    int columnCount() const { return int(m_cols.size()) - 1; }
    // Edges, top to bottom and left to right.
    const QList<double>& rowEdges() const { return m_rows; }
    const QList<double>& columnEdges() const { return m_cols; }

    const QList<GridArea>& areas() const { return m_areas; }
    // The area covering a cell, or -1.
    int areaAt(int row, int col) const { return m_owner[row * columnCount() + col]; }

    // Borders on the edges of cell (row, col).
    GridBorder topBorder(int row, int col) const { return m_hBorders[row * columnCount() + col]; }
    GridBorder bottomBorder(int row, int col) const { return m_hBorders[(row + 1) * columnCount() + col]; }
    GridBorder leftBorder(int row, int col) const { return m_vBorders[row * (columnCount() + 1) + col]; }
    GridBorder rightBorder(int row, int col) const { return m_vBorders[row * (columnCount() + 1) + col + 1]; }
    // Background of a cell (a text's fill, or a filled rectangle's); invalid: none.
    QColor fill(int row, int col) const { return m_fills[row * columnCount() + col]; }

private:
    int rowIndex(double y) const;
    int columnIndex(double x) const;
    void place(const PreparedPage& page, int itemIndex);
    void addFrame(const PreparedItem& item, int r0, int r1, int c0, int c1);
    void addLine(const PreparedItem& item);
    void setHorizontal(int edge, int c0, int c1, const GridBorder& border);
    void setVertical(int edge, int r0, int r1, const GridBorder& border);
    void fillCells(int r0, int r1, int c0, int c1, const QColor& color);

    QList<double> m_rows;
    QList<double> m_cols;
    QList<GridArea> m_areas;
    QList<int> m_owner;
    QList<GridBorder> m_hBorders; // (rows + 1) x cols
    QList<GridBorder> m_vBorders; // rows x (cols + 1)
    QList<QColor> m_fills;
};

} // namespace kalvero
