#pragma once
// DataGrid: a table of a dataset's records (one column per shown field) with
// local sorting by a click on a title, a filter row and a search row under the
// titles, a footer row with sums or texts and the record count, whole-row
// selection, a hook for cell colours, key and double-click hooks, and a column
// layout kept in the settings store.

#include "core/data/dataset.h"
#include "core/data/datasetmodel.h"

#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QSettings;

namespace kalvero {

class DataGrid;

// Colours of one cell; an invalid colour keeps the grid's own.
struct CellColors {
    QColor background;
    QColor foreground;
};

// The titles, with a row of filter edits and a row of search edits under
// them (each shown on demand), one edit per column, kept under their columns
// when columns are resized, moved or scrolled. Enter in one of the edits
// applies its row and goes no further: it never reaches the grid or a dialog.
class DataGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DataGridHeader(DataGrid* grid);

    void setFilterRowVisible(bool visible);
    bool filterRowVisible() const { return m_filterRow; }
    void setSearchRowVisible(bool visible);
    bool searchRowVisible() const { return m_searchRow; }
    QLineEdit* filterEdit(int column) const { return m_filterEdits.value(column); }
    QLineEdit* searchEdit(int column) const { return m_searchEdits.value(column); }
    // Height of the titles alone.
    int titleHeight() const;
    // The narrowest width that shows a column's title whole, with room for the sort mark.
    int titleWidth(int logicalIndex) const;
    // Placeholder texts and tool tips of the edits, as the grids have them now.
    void applyRowTexts();

    // One edit per column of the model, named "Filter_<field>" / "Search_<field>".
    void rebuildEdits(const QStringList& fieldNames);
    void placeEdits();

    QSize sizeHint() const override;

signals:
    void filterTextEdited(int column, const QString& text);
    void filterEditFinished(int column);
    void searchTextEdited(int column, const QString& text);
    void searchEditFinished(int column);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int editHeight() const;
    int editRows() const { return int(m_filterRow) + int(m_searchRow); }
    void rowsChanged();

    DataGrid* m_grid;
    QVector<QLineEdit*> m_filterEdits;
    QVector<QLineEdit*> m_searchEdits;
    bool m_filterRow = false;
    bool m_searchRow = false;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    Dataset* dataset() const { return m_dataset; }
    void setDataset(Dataset* dataset);
    DatasetModel* datasetModel() const { return m_model; }
    DataGridHeader* header() const { return m_header; }

    // --- columns -----------------------------------------------------------
    // Fields shown, in order; empty: every visible field.
    void setColumns(const QStringList& fieldNames);
    int columnOf(const QString& fieldName) const;
    Field* fieldOf(int column) const;
    void setColumnTitle(int column, const QString& title);
    QString columnTitle(int column) const;

    // --- sorting by a click on a title ---------------------------------------
    void setTitleSortEnabled(bool on) { m_titleSort = on; }
    bool titleSortEnabled() const { return m_titleSort; }
    // Sorts by a column as a title click does (again: the other way round).
    void sortByColumn(int column);

    // --- filter row --------------------------------------------------------------
    // Hiding the row takes its condition off the dataset.
    void setFilterRowVisible(bool visible);
    bool filterRowVisible() const { return m_header->filterRowVisible(); }
    QLineEdit* filterEdit(int column) const { return m_header->filterEdit(column); }
    // Types a condition into a column's filter edit and applies the row at once.
    void setFilterText(int column, const QString& text);
    QString filterText(int column) const;
    // The dataset filter made of the row's conditions ("" when none).
    QString filterRowCondition() const;
    void applyFilterRow();
    // The condition one column's text stands for: "NAME LIKE 'abc%'" for a
    // text, "PRICE = 5" for a number, "=", "<>", "<", ">", "<=", ">=" in front
    // of the text as typed; "" for a text that is no condition for that field.
    static QString columnCondition(const Field& field, const QString& typed);

    // What an empty edit of the filter row and of the search row shows, and
    // their tool tips: the same for every grid (the language in force sets them).
    struct RowTexts {
        QString filterPlaceholder;
        QString filterHint;
        QString searchPlaceholder;
        QString searchHint;
    };
    static RowTexts rowTexts();
    static void setRowTexts(const RowTexts& texts);
    // The program's own (Russian) texts.
    static RowTexts defaultRowTexts();

    // --- search row ------------------------------------------------------------------
    void setSearchRowVisible(bool visible);
    bool searchRowVisible() const { return m_header->searchRowVisible(); }
    void toggleSearchRow() { setSearchRowVisible(!searchRowVisible()); }
    // A window's "Поиск" button: checked while the search row is open.
    void bindSearchButton(QAbstractButton* button);
    QLineEdit* searchEdit(int column) const { return m_header->searchEdit(column); }
    // Moves the dataset to the first record whose text in the column begins
    // with `text`, ignoring case; false (nothing moved) when there is none.
    bool searchFor(int column, const QString& text);

    // --- footer row and record count -----------------------------------------------------
    void setFooterVisible(bool visible);
    bool footerVisible() const { return m_footerVisible; }
    void setRecordCountVisible(bool visible);
    bool recordCountVisible() const { return m_recordCountVisible; }
    // The column's footer shows the sum of the field over the shown records.
    void setFooterSum(const QString& fieldName, const QString& format = QStringLiteral(",0.00"));
    // The column's footer shows a text of the window's (replacing a sum).
    void setFooterText(const QString& fieldName, const QString& text);
    void clearFooter(const QString& fieldName);
    QString footerText(const QString& fieldName) const;
    double footerSum(const QString& fieldName) const;
    int recordCount() const;
    QWidget* footerWidget() const { return m_footer; }

    // --- column widths ----------------------------------------------------------------------
    // Until a layout is restored or the user drags a column's edge, every
    // column is as wide as its title and its content need (a long text up to
    // a limit), narrower texts giving way when the columns do not fit, and the
    // spare width goes to the texts cut short, then to the last long text column.
    // A number column is never narrower than its widest number, footer included.
    bool autoColumnWidths() const { return m_autoWidths; }
    // Width a column needs to show a value's text whole.
    int cellWidthFor(const QString& text) const;
    // Width the column's numbers need (0 for a column of another kind).
    int numberWidth(int column) const;

    // --- editing ---------------------------------------------------------------------------
    // Read-only by default: the grid then changes no value itself.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // --- hooks ---------------------------------------------------------------------------
    std::function<CellColors(int recNo, const Field& field, bool selected)> OnDrawColumnCell;
    // True when the key was handled; the grid then does nothing more with it.
    std::function<bool(QKeyEvent* event)> OnKeyDown;
    std::function<void(int recNo)> OnDblClick;
    CellColors cellColors(const QModelIndex& index) const;

    // --- layout ---------------------------------------------------------------------------
    // Order, width, visibility and title of every column, under `prefix` in
    // the section (found ignoring case): "<prefix>Columns" = count, then
    // "<prefix>Column<i>.Field", ".Width", ".Visible", ".Title" in visual order.
    void saveLayout(QSettings& store, const QString& section, const QString& prefix = QString()) const;
    // Whether a restored layout brings back the stored titles, or leaves the
    // titles shown now (those of the interface language in force).
    enum class LayoutTitles { Restore, Keep };
    // False when the section holds no layout; unknown fields are skipped.
    bool restoreLayout(QSettings& store, const QString& section, const QString& prefix = QString(),
                       LayoutTitles titles = LayoutTitles::Restore);

signals:
    void searchRowShown(bool visible);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class DataGridHeader;
    void onModelReset();
    void onDatasetChanged();
    void syncCurrentFromDataset();
    void placeFooter();
    int footerHeight() const;
    QString fieldNameOf(int column) const;
    void titleClicked(int column);
    void onFilterTextEdited(int column, const QString& text);
    void onSearchTextEdited(int column, const QString& text);
    void restoreSortIndicator();
    void onSearchEditFinished(int column);
    // Characters a text column holds; 0 when unknown.
    static int textSizeOf(const Field& field);
    bool isTextColumn(int column) const;
    // Content widths of rows [from, to) taken into the widths kept.
    void measureRows(int from, int to);
    void onRowsChanged(int recNo);
    void fitColumns();
    void keepNumbersWhole();
    void setSectionWidth(int column, int width);
    void onSectionResized(int column, int oldWidth, int newWidth);

    QPointer<Dataset> m_dataset;
    DatasetModel* m_model = nullptr;
    DataGridHeader* m_header;
    QWidget* m_footer;
    QStringList m_columnFields;            // fields of the columns the edits were made for
    QHash<QString, QString> m_filterTexts; // field -> condition typed
    QTimer m_filterTimer;
    QString m_sortField;
    bool m_sortDescending = false;
    bool m_titleSort = true;
    bool m_footerVisible = false;
    bool m_recordCountVisible = true;
    QHash<QString, QString> m_footerSums;  // field -> format
    QHash<QString, QString> m_footerTexts; // field -> text
    bool m_readOnly = true;
    bool m_syncing = false;
    bool m_autoWidths = true;
    bool m_sizing = false; // the grid itself is setting widths
    bool m_selectionCheckPending = false;
    QHash<QString, int> m_contentWidths; // field -> widest value seen, whole
    QHash<QString, int> m_setWidths;     // field -> width from a layout or the user
};

} // namespace kalvero
