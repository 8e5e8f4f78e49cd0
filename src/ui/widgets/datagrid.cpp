/*
 * A table view over a Dataset, shown through a DatasetModel, with a header that carries a filter
 * row and a search row of edits, an indicator column that marks the current record, and a footer
 * with the record count and per-column sums or texts. The dataset's current record drives the
 * view's selection: syncCurrentFromDataset sets it under m_syncing, and a row the user picks is
 * pushed back with moveTo through runDataAction, snapping the view back when that fails. Column
 * widths come from measured content kept in m_contentWidths and are fitted to the viewport until a
 * user or a saved layout sets them; after that m_setWidths and a cleared m_autoWidths keep them.
 * Typed filter texts are kept per field name, applied after a pause as one filter expression on
 * the dataset, and the edits' placeholder and hint texts are shared by every live grid.
 */
#include "ui/widgets/datagrid.h"

#include "core/data/formatfloat.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dateedit.h"
#include "ui/widgets/formplacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

namespace kalvero {

namespace {

// Pause after the last keystroke in a filter edit before the filter is applied. Each keystroke
// restarts the timer, and Enter skips the wait.
constexpr int kFilterPauseMs = 400;
// A long text column starts no wider than this; the spare width of the grid may widen it.
constexpr int kLongestTextColumn = 320;
// Narrowest that a text column is made to let the columns fit, when its title allows.
constexpr int kNarrowestTextColumn = 70;
// Rows measured for a text column (every row is measured for a number column).
constexpr int kMeasuredTextRows = 3000;
// Text fields this short hold codes (currency, unit), never the column to widen.
constexpr int kShortCodeChars = 5;
// A text this wide takes a grid's spare width whole: wider ones need not be measured.
constexpr int kWidestMeasuredText = 1000;

// One set of row texts for all grids, filled from the defaults on first use; setRowTexts
// overwrites it in place.
DataGrid::RowTexts& sharedRowTexts() {
    static DataGrid::RowTexts texts = DataGrid::defaultRowTexts();
    return texts;
}

// Registry of existing grids: the constructor adds each grid and the destructor removes it, so
// setRowTexts reaches exactly the grids still alive.
QSet<DataGrid*>& liveGrids() {
    static QSet<DataGrid*> grids;
    return grids;
}

// An edit of the filter or search row. Enter applies the row and stops here:
// it must not open, choose or close anything behind the row.
class GridRowEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // The base handler emits returnPressed but leaves Return and Enter unaccepted, so they would
    // travel on to the parent. Accepting them afterwards keeps the filter's or search's Enter from
    // also triggering a default button or a grid action.
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

// Types treated as numbers by columnCondition: their typed value is compared unquoted. Every other
// type, bool included, falls through to the date or text handling.
bool isNumericType(QMetaType::Type type) {
    switch (type) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Makes a single-quoted literal with embedded quotes doubled, e.g. it's becomes 'it''s', so the
// text cannot end the literal early.
QString quoted(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QLatin1String("''")) + u'\'';
}

// A field name as the filter expression reads it.
QString filterName(const QString& name) {
    // Names made only of ASCII letters, digits, _ and $ (not starting with a digit) pass
    // unchanged. Anything else, such as a name with a space or non-Latin letters, is wrapped in
    // double quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return plain.match(name).hasMatch() ? name : u'"' + name + u'"';
}

} // namespace

// Paints the cells through the grid's colour hook.
class DataGridDelegate : public QStyledItemDelegate {
public:
    // Parented to the grid, so it is deleted with it. The grid pointer stays valid as long as the
    // delegate does.
    explicit DataGridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Without a colour hook the cells are painted the standard way, without the cost of asking
        // for colours.
        if (!m_grid->OnDrawColumnCell) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        // The copied option is filled from the model first, so text, alignment and font are in
        // place before the colours override them.
        initStyleOption(&opt, index);
        const CellColors colors = m_grid->cellColors(index);
        if (colors.background.isValid()) {
            // A coloured cell keeps its colour also on the current row.
            opt.backgroundBrush = colors.background;
            // Without the Selected state the style paints the cell's brush instead of the
            // highlight.
            opt.state &= ~QStyle::State_Selected;
        }
        if (colors.foreground.isValid()) {
            // Both roles get the colour, so the text keeps it whether or not the row is drawn as
            // selected.
            opt.palette.setColor(QPalette::Text, colors.foreground);
            opt.palette.setColor(QPalette::HighlightedText, colors.foreground);
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

private:
    DataGrid* m_grid;
};

// The narrow column at the left: a mark on the current record; its width
// leaves room for the record count shown under it in the footer.
class DataGridIndicator : public QHeaderView {
public:
    explicit DataGridIndicator(DataGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {
        // Fixed, unclickable sections: this column only shows a mark and cannot be resized or used
        // to select.
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    QSize sizeHint() const override {
        // Wide enough for the record count's digits and never narrower than two digits, plus 10
        // pixels. With 12345 records it takes the width of "12345"; the footer draws the count in
        // this same strip.
        const QString count = QString::number(std::max(m_grid->recordCount(), 99));
        return QSize(fontMetrics().horizontalAdvance(count) + 10, 0);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        const Dataset* ds = m_grid->dataset();
        // Rows map one to one to records, so the section whose index equals recNo is the current
        // record.
        if (ds && ds->recNo() == logicalIndex) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(palette().color(QPalette::WindowText));
            painter->setPen(Qt::NoPen);
            const QPointF c = QRectF(rect).center();
            // The triangle is at most 10 pixels high, centred in the section and pointing right; a
            // shorter row shrinks it.
            const qreal h = std::min<qreal>(rect.height(), 10) / 2;
            painter->drawPolygon(
                QPolygonF({c + QPointF(-h / 2, -h), c + QPointF(h / 2, 0), c + QPointF(-h / 2, h)}));
            painter->restore();
        }
    }

private:
    DataGrid* m_grid;
};

// The footer row under the records: the record count under the indicator,
// each column's sum or text under the column.
class DataGridFooter : public QWidget {
public:
    explicit DataGridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid) {
        setObjectName(QStringLiteral("Footer"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The fill and the top line separate the footer from the last visible row.
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        painter.setPen(palette().color(QPalette::ButtonText));
        const QRect viewport = m_grid->viewport()->geometry();
        // The count strip is the part left of the viewport, which is the indicator column's width.
        // It is drawn only while that column is visible.
        if (m_grid->recordCountVisible() && m_grid->verticalHeader()->isVisible()) {
            const QRect countRect(0, 0, viewport.left(), height());
            painter.drawText(countRect.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                             QString::number(m_grid->recordCount()));
        }
        if (!m_grid->footerVisible() || !m_grid->datasetModel())
            return;
        // The clip keeps column texts out of the count strip once the columns are scrolled left.
        painter.setClipRect(QRect(viewport.left(), 0, viewport.width(), height()));
        const QHeaderView* header = m_grid->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const Field* field = m_grid->fieldOf(column);
            if (!field)
                continue;
            const QString text = m_grid->footerText(field->name);
            if (text.isEmpty())
                continue;
            // sectionViewportPosition already includes the horizontal scroll, so each footer text
            // stays under its column while scrolling.
            const QRect cell(viewport.left() + header->sectionViewportPosition(column), 0,
                             header->sectionSize(column), height());
            // Numbers are right-aligned, as in their cells, so a sum lines up with the values
            // above it.
            const Qt::Alignment align = field->isNumeric() ? Qt::AlignRight : Qt::AlignLeft;
            painter.drawText(cell.adjusted(3, 0, -3, 0), align | Qt::AlignVCenter, text);
        }
    }

private:
    DataGrid* m_grid;
};

// ---------------------------------------------------------------------------
// DataGridHeader

DataGridHeader::DataGridHeader(DataGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
    setSectionsClickable(true);
    // Movable sections: the visual order can differ from the model's column order, which
    // saveLayout and restoreLayout rely on.
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    // Every change of a column's size, order or the header's geometry moves the filter and search
    // edits along with it.
    connect(this, &QHeaderView::sectionResized, this, &DataGridHeader::placeEdits);
    connect(this, &QHeaderView::sectionMoved, this, &DataGridHeader::placeEdits);
    connect(this, &QHeaderView::geometriesChanged, this, &DataGridHeader::placeEdits);
}

int DataGridHeader::editHeight() const {
    // One row of edits is as high as a fresh line edit's size hint; the filter and search rows
    // share this height.
    return QLineEdit().sizeHint().height();
}

int DataGridHeader::titleHeight() const {
    return QHeaderView::sizeHint().height();
}

QSize DataGridHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // The base hint covers only the titles; each visible row of edits adds its height below them.
    size.rheight() += editRows() * editHeight();
    return size;
}

void DataGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The titles take the top; the edits cover the rows below them.
    QRect title = rect;
    // Only the top part gets the title, clamped at zero, so the edits placed below do not cover
    // it.
    title.setHeight(std::max(0, rect.height() - editRows() * editHeight()));
    QHeaderView::paintSection(painter, title, logicalIndex);
}

void DataGridHeader::setFilterRowVisible(bool visible) {
    // Unchanged visibility costs no relayout.
    if (m_filterRow == visible)
        return;
    m_filterRow = visible;
    rowsChanged();
}

void DataGridHeader::setSearchRowVisible(bool visible) {
    if (m_searchRow == visible)
        return;
    m_searchRow = visible;
    rowsChanged();
}

// The order matters: the header's new height is announced first, the table then lays out its
// viewport under it, and only then are the edits placed in the new geometry.
void DataGridHeader::rowsChanged() {
    updateGeometry();
    m_grid->updateGeometries();
    placeEdits();
    viewport()->update();
}

void DataGridHeader::rebuildEdits(const QStringList& fieldNames) {
    // Both rows are rebuilt from scratch because each edit's signals capture its column index.
    // onModelReset calls this only when the list of fields changes.
    qDeleteAll(m_filterEdits);
    qDeleteAll(m_searchEdits);
    m_filterEdits.clear();
    m_searchEdits.clear();
    for (int column = 0; column < fieldNames.size(); ++column) {
        // Parented to the header, so the edits scroll, hide and are deleted with it.
        auto* filter = new GridRowEdit(this);
        filter->setObjectName(QStringLiteral("Filter_") + fieldNames[column]);
        filter->setClearButtonEnabled(true);
        connect(filter, &QLineEdit::textEdited, this,
                [this, column](const QString& text) { emit filterTextEdited(column, text); });
        connect(filter, &QLineEdit::returnPressed, this, [this, column] { emit filterEditFinished(column); });
        m_filterEdits.append(filter);
        auto* search = new GridRowEdit(this);
        search->setObjectName(QStringLiteral("Search_") + fieldNames[column]);
        // Told apart from the filter row by more than its place: a tinted background.
        QPalette tinted = search->palette();
        tinted.setColor(QPalette::Base, QColor(255, 250, 220));
        search->setPalette(tinted);
        connect(search, &QLineEdit::textEdited, this,
                [this, column](const QString& text) { emit searchTextEdited(column, text); });
        connect(search, &QLineEdit::returnPressed, this, [this, column] { emit searchEditFinished(column); });
        m_searchEdits.append(search);
    }
    // New edits take the current shared texts, not the defaults, so a grid built after setRowTexts
    // matches the others.
    applyRowTexts();
    placeEdits();
}

void DataGridHeader::applyRowTexts() {
    const DataGrid::RowTexts& texts = sharedRowTexts();
    // Called for every live grid by setRowTexts, so an edit's texts always match the shared set.
    for (QLineEdit* filter : std::as_const(m_filterEdits)) {
        filter->setPlaceholderText(texts.filterPlaceholder);
        filter->setToolTip(texts.filterHint);
        // The texts are the grids' own, the same in every window: language
        // files reach them through the main window, not edit by edit.
        filter->setProperty("langHint", false);
    }
    for (QLineEdit* search : std::as_const(m_searchEdits)) {
        search->setPlaceholderText(texts.searchPlaceholder);
        search->setToolTip(texts.searchHint);
        search->setProperty("langHint", false);
    }
}

int DataGridHeader::titleWidth(int logicalIndex) const {
    // Laid out in a very wide rect, the label's rect shows the style's fixed overhead (margins and
    // sort mark) as kWide minus the label width. That overhead plus the text width and the elision
    // slack gives the least width that shows the whole title.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    opt.text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    // Room for the sort mark always: a click on the title may sort by the column.
    opt.sortIndicator = QStyleOptionHeader::SortDown;
    constexpr int kWide = 10000;
    opt.rect = QRect(0, 0, kWide, titleHeight());
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    // The header elides a title longer than its label room less 4 pixels.
    return fontMetrics().horizontalAdvance(opt.text) + 4 + (kWide - label.width()) + 1;
}

void DataGridHeader::placeEdits() {
    // The edits sit under the title part, which is the header's height less the visible edit rows.
    const int title = height() - editRows() * editHeight();
    const int rowHeight = editHeight();
    // Sections are positioned within the viewport, so its offset inside the header is added.
    const QPoint origin = viewport()->geometry().topLeft();
    for (int column = 0; column < m_filterEdits.size(); ++column) {
        // A hidden column, or one past the header's count, gets a zero-width cell and hidden
        // edits.
        const bool shown = column < count() && !isSectionHidden(column);
        const QRect cell(origin.x() + sectionViewportPosition(column), 0, shown ? sectionSize(column) : 0,
                         rowHeight);
        QLineEdit* filter = m_filterEdits[column];
        QLineEdit* search = m_searchEdits[column];
        filter->setGeometry(cell.translated(0, title));
        filter->setVisible(m_filterRow && shown);
        // When both rows are visible the search row sits under the filter row; otherwise it takes
        // the filter row's place.
        search->setGeometry(cell.translated(0, title + (m_filterRow ? rowHeight : 0)));
        search->setVisible(m_searchRow && shown);
        // Raised above the header's viewport so repainting the sections does not cover the edits.
        filter->raise();
        search->raise();
    }
}

void DataGridHeader::resizeEvent(QResizeEvent* event) {
    // Geometry is final only after the base resize or show, so the edits are placed again then.
    QHeaderView::resizeEvent(event);
    placeEdits();
}

void DataGridHeader::showEvent(QShowEvent* event) {
    QHeaderView::showEvent(event);
    placeEdits();
}

// ---------------------------------------------------------------------------
// DataGrid

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), m_header(new DataGridHeader(this)), m_footer(new DataGridFooter(this)) {
    setHorizontalHeader(m_header);
    // Custom header, indicator and delegate are installed before any model exists, so every
    // dataset set later uses them.
    setVerticalHeader(new DataGridIndicator(this));
    setItemDelegate(new DataGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    // Row height follows the font plus 6 pixels of padding.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Read-only until told otherwise; setReadOnly also sets the edit triggers and, once a model
    // exists, its editability.
    setReadOnly(true);

    // A single-shot timer for the filter pause: every filter keystroke restarts it.
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(kFilterPauseMs);
    connect(&m_filterTimer, &QTimer::timeout, this, &DataGrid::applyFilterRow);
    connect(m_header, &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    connect(m_header, &DataGridHeader::filterTextEdited, this, &DataGrid::onFilterTextEdited);
    // Enter in a filter edit cancels the pending pause and applies the filter at once.
    connect(m_header, &DataGridHeader::filterEditFinished, this, [this] {
        m_filterTimer.stop();
        applyFilterRow();
    });
    connect(m_header, &DataGridHeader::searchTextEdited, this, &DataGrid::onSearchTextEdited);
    connect(m_header, &DataGridHeader::searchEditFinished, this, &DataGrid::onSearchEditFinished);
    // Horizontal scrolling and column changes move the edits and repaint the footer, which draws
    // its texts at the columns' current positions.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &DataGridHeader::placeEdits);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionResized, this, &DataGrid::onSectionResized);
    connect(m_header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    // Places the footer once at start; its height is zero until the footer or the record count is
    // switched on.
    placeFooter();
    liveGrids().insert(this);
}

DataGrid::~DataGrid() {
    liveGrids().remove(this);
    // The dataset may outlive this grid; dropping its connections stops it calling into a deleted
    // grid.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
}

DataGrid::RowTexts DataGrid::rowTexts() {
    return sharedRowTexts();
}

void DataGrid::setRowTexts(const RowTexts& texts) {
    // Changing the shared texts updates the edits of every existing grid at once.
    sharedRowTexts() = texts;
    for (DataGrid* grid : std::as_const(liveGrids()))
        grid->m_header->applyRowTexts();
}

DataGrid::RowTexts DataGrid::defaultRowTexts() {
    return {
        QStringLiteral("Фильтр"),
        QStringLiteral("Фильтр: показать только строки с таким значением в этом столбце (текст — по началу, "
                       "=, <>, <, >, <=, >= перед значением — сравнение). Enter применяет сразу"),
        QStringLiteral("Поиск"),
        QStringLiteral("Поиск: перейти к первой строке, в которой значение этого столбца начинается с "
                       "набранного текста. Enter ищет снова"),
    };
}

void DataGrid::setDataset(Dataset* dataset) {
    // Setting the same dataset again keeps the model, the widths and the sort.
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    DatasetModel* old = m_model;
    m_dataset = dataset;
    m_model = nullptr;
    // Sort, columns and widths belong to the old dataset and are reset. Filter texts are kept by
    // field name, so onModelReset puts them back into the edits when the new columns have the same
    // fields.
    m_sortField.clear();
    m_columnFields.clear();
    m_contentWidths.clear();
    m_setWidths.clear();
    if (m_dataset) {
        m_model = new DatasetModel(m_dataset, this);
        // The new model follows the grid's read-only setting.
        m_model->setEditable(!m_readOnly);
        connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::onModelReset);
        connect(m_model, &DatasetModel::currentRecordChanged, this, &DataGrid::syncCurrentFromDataset);
        connect(m_dataset, &Dataset::dataReset, this, &DataGrid::onDatasetChanged);
        connect(m_dataset, &Dataset::rowChanged, this, &DataGrid::onRowsChanged);
        connect(m_dataset, &Dataset::rowInserted, this, &DataGrid::onRowsChanged);
        connect(m_dataset, &Dataset::rowRemoved, this, &DataGrid::onDatasetChanged);
        // A new current record only needs the indicator repainted to move its mark.
        connect(m_dataset, &Dataset::currentChanged, verticalHeader()->viewport(),
                qOverload<>(&QWidget::update));
    }
    QItemSelectionModel* oldSelection = selectionModel();
    setModel(m_model);
    // Replacing the model does not delete the view's old selection model, so it is deleted here,
    // after setModel no longer uses it. The old model is deleted after the view has let go of it.
    delete oldSelection;
    delete old;
    // The new model emits no reset of its own here, so edits, widths and the footer are refreshed,
    // and the current record selected, by hand.
    onModelReset();
    syncCurrentFromDataset();
}

// --- columns ---------------------------------------------------------------------

void DataGrid::setColumns(const QStringList& fieldNames) {
    // Without a dataset there is no model, and the call does nothing.
    if (m_model)
        m_model->setColumns(fieldNames);
}

int DataGrid::columnOf(const QString& fieldName) const {
    return m_model ? m_model->columnOf(fieldName) : -1;
}

Field* DataGrid::fieldOf(int column) const {
    return m_model ? m_model->fieldAt(column) : nullptr;
}

QString DataGrid::fieldNameOf(int column) const {
    const Field* f = fieldOf(column);
    return f ? f->name : QString();
}

void DataGrid::setColumnTitle(int column, const QString& title) {
    if (m_model)
        m_model->setHeaderData(column, Qt::Horizontal, title);
}

QString DataGrid::columnTitle(int column) const {
    return m_model ? m_model->headerData(column, Qt::Horizontal).toString() : QString();
}

void DataGrid::onModelReset() {
    const QStringList fields = m_model ? m_model->columns() : QStringList();
    // The edits are rebuilt only when the field list changes, so a reload of the same columns
    // keeps what is typed in them. New edits get the filter text kept for their field.
    if (fields != m_columnFields) {
        m_columnFields = fields;
        m_contentWidths.clear();
        m_header->rebuildEdits(fields);
        for (int column = 0; column < fields.size(); ++column)
            m_header->filterEdit(column)->setText(m_filterTexts.value(fields[column]));
    }
    restoreSortIndicator();
    // Content widths are cleared only when the fields change, so a reload with the same fields can
    // widen columns but never narrows them.
    measureRows(0, m_model ? m_model->rowCount() : 0);
    fitColumns();
    onDatasetChanged();
}

void DataGrid::onRowsChanged(int recNo) {
    // Only the changed row is measured. Once widths are user-set, a longer number still widens its
    // column, but other columns stay as they are.
    measureRows(recNo, recNo + 1);
    if (m_autoWidths)
        fitColumns();
    else
        keepNumbersWhole();
    onDatasetChanged();
}

void DataGrid::onDatasetChanged() {
    // The count may need a wider indicator column.
    updateGeometries();
    m_footer->update();
    verticalHeader()->viewport()->update();
}

// --- current record ---------------------------------------------------------------------

void DataGrid::syncCurrentFromDataset() {
    // m_syncing tells currentChanged and selectionChanged that this move comes from the dataset,
    // so it is not sent back to it.
    if (!m_model || !m_dataset)
        return;
    const int recNo = m_dataset->recNo();
    m_syncing = true;
    // A current record outside the rows, e.g. -1 on an empty dataset, leaves nothing selected.
    if (recNo < 0 || recNo >= m_model->rowCount()) {
        selectionModel()->clear();
    } else {
        // Keeps the current column, stepping right past hidden columns. It stops at the last
        // column even if that one is hidden.
        int column = currentIndex().isValid() ? currentIndex().column() : 0;
        while (column < m_model->columnCount() - 1 && isColumnHidden(column))
            ++column;
        const QModelIndex index = m_model->index(recNo, std::max(0, column));
        if (index.isValid()) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            scrollTo(index);
        }
    }
    m_syncing = false;
}

// The current record is always shown as such: nothing takes its highlight
// away while Enter and Delete still act on it.
void DataGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Reacts only to changes not made by syncing itself, and only once per batch of changes.
    QTableView::selectionChanged(selected, deselected);
    if (m_syncing || m_selectionCheckPending)
        return;
    // Looked at once the change is complete (a new current row is selected
    // before it becomes current).
    m_selectionCheckPending = true;
    // Queued, so the check runs after the view has finished the change. Until then, a newly
    // selected row is not yet current.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_selectionCheckPending = false;
            if (!m_model || !m_dataset || !selectionModel())
                return;
            const int recNo = m_dataset->recNo();
            // If the current record's row has lost its selection, it is selected again.
            if (recNo >= 0 && recNo < m_model->rowCount() && !selectionModel()->isRowSelected(recNo))
                syncCurrentFromDataset();
        },
        Qt::QueuedConnection);
}

QItemSelectionModel::SelectionFlags DataGrid::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    // A click beside the rows, or with Ctrl on the current one, selects nothing away.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    // Deselect and Toggle, as from a Ctrl-click, are turned into selecting the clicked row, so the
    // grid never ends up with no selected row.
    const QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    if (flags.testFlag(QItemSelectionModel::Deselect) || flags.testFlag(QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    verticalHeader()->viewport()->update();
    // A move that comes from syncing, or to the row that is already current, is not sent back to
    // the dataset.
    if (m_syncing || !m_dataset || !current.isValid() || current.row() == m_dataset->recNo())
        return;
    const int row = current.row();
    // If the dataset does not move (runDataAction returns false), the view snaps back to the
    // record that is still current.
    if (!runDataAction([&] { m_dataset->moveTo(row); }))
        syncCurrentFromDataset();
}

// --- sorting -------------------------------------------------------------------------------

void DataGrid::titleClicked(int column) {
    // Title clicks sort only while m_titleSort is set.
    if (m_titleSort)
        sortByColumn(column);
}

void DataGrid::sortByColumn(int column) {
    const QString field = fieldNameOf(column);
    if (field.isEmpty() || !m_dataset)
        return;
    // A click on the column already sorted ascending sorts it descending; any other click sorts
    // ascending. Column A gives "A", then "A DESC", then "A" again.
    const bool descending = field == m_sortField && !m_sortDescending;
    if (!runDataAction(
            [&] { m_dataset->setSortFields(descending ? field + QStringLiteral(" DESC") : field); }))
        return;
    // The sort is remembered only after the dataset has accepted it, so a refused sort leaves the
    // indicator as it was.
    m_sortField = field;
    m_sortDescending = descending;
    restoreSortIndicator();
}

void DataGrid::restoreSortIndicator() {
    // The indicator is hidden when the sort field is not among the current columns.
    const int column = m_sortField.isEmpty() ? -1 : columnOf(m_sortField);
    m_header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        m_header->setSortIndicator(column, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// --- filter row -------------------------------------------------------------------------------

void DataGrid::setFilterRowVisible(bool visible) {
    if (visible == m_header->filterRowVisible())
        return;
    m_header->setFilterRowVisible(visible);
    // Hiding the row clears its typed texts and removes the filter at once, so no hidden filter
    // stays in force.
    if (!visible && !m_filterTexts.isEmpty()) {
        m_filterTexts.clear();
        for (int column = 0; column < m_columnFields.size(); ++column)
            m_header->filterEdit(column)->clear();
        m_filterTimer.stop();
        applyFilterRow();
    }
}

void DataGrid::onFilterTextEdited(int column, const QString& text) {
    // Edits past the known columns are ignored. A blank or whitespace-only text drops that field's
    // condition.
    const QString field = m_columnFields.value(column);
    if (field.isEmpty())
        return;
    if (text.trimmed().isEmpty())
        m_filterTexts.remove(field);
    else
        m_filterTexts.insert(field, text);
    m_filterTimer.start();
}

void DataGrid::setFilterText(int column, const QString& text) {
    QLineEdit* edit = m_header->filterEdit(column);
    if (!edit)
        return;
    // setText does not emit textEdited, so the kept text is updated by calling the handler
    // directly; the filter is then applied at once instead of after the pause.
    edit->setText(text);
    onFilterTextEdited(column, text);
    m_filterTimer.stop();
    applyFilterRow();
}

QString DataGrid::filterText(int column) const {
    return m_filterTexts.value(m_columnFields.value(column));
}

QString DataGrid::columnCondition(const Field& field, const QString& typed) {
    // Two-character operators come first, so "<=5" is read as "<=" and "5", not as "<" and "=5".
    static const QRegularExpression withOperator(QStringLiteral("^(<>|<=|>=|=|<|>)\\s*(.*)$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    // Worked cases: ">= 1,5" on a number field Price gives Price >= 1.5; "ab" on a text field Name
    // gives Name LIKE 'ab%'; "<>ab" gives Name <> 'ab'. A typed value that does not parse gives an
    // empty condition, and the column is left out of the filter.
    QString text = typed.trimmed();
    if (text.isEmpty())
        return QString();
    QString op;
    const QRegularExpressionMatch m = withOperator.match(text);
    if (m.hasMatch()) {
        op = m.captured(1);
        text = m.captured(2).trimmed();
    }
    const QString name = filterName(field.name);
    if (isNumericType(field.type)) {
        static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
        // A decimal comma is accepted as a point. Only a plain optional minus, digits and an
        // optional fraction are let through; anything else drops the condition.
        text.replace(u',', u'.');
        if (!number.match(text).hasMatch())
            return QString();
        return name + u' ' + (op.isEmpty() ? QStringLiteral("=") : op) + u' ' + text;
    }
    if (field.type == QMetaType::QDate || field.type == QMetaType::QDateTime) {
        const QDate date = DateEdit::parse(text, true);
        if (!date.isValid())
            return QString();
        // With "=" or no operator, a date-and-time field matches the whole day, from midnight up
        // to midnight of the next day, so times within the day do not stop a match.
        if (field.type == QMetaType::QDateTime && (op.isEmpty() || op == u"=")) // the whole day
            return QStringLiteral("(%1 >= %2) AND (%1 < %3)")
                .arg(name, quoted(DateToStr(date)), quoted(DateToStr(date.addDays(1))));
        return name + u' ' + (op.isEmpty() ? QStringLiteral("=") : op) + u' ' + quoted(DateToStr(date));
    }
    if (!op.isEmpty())
        return name + u' ' + op + u' ' + quoted(text);
    return name + QStringLiteral(" LIKE ") + quoted(text + u'%');
}

QString DataGrid::filterRowCondition() const {
    QStringList parts;
    // In the columns' order, so that the same conditions always give the same text.
    for (const QString& fieldName : m_columnFields) {
        const QString typed = m_filterTexts.value(fieldName);
        const Field* field = m_dataset ? m_dataset->field(fieldName) : nullptr;
        if (typed.isEmpty() || !field)
            continue;
        const QString condition = columnCondition(*field, typed);
        if (!condition.isEmpty())
            parts << condition;
    }
    // A single condition stays bare. Several are each put in brackets and joined, e.g. (A = 1) AND
    // (B LIKE 'x%'). With none, the result is empty.
    if (parts.size() == 1)
        return parts.first();
    for (QString& part : parts)
        part = u'(' + part + u')';
    return parts.join(QStringLiteral(" AND "));
}

void DataGrid::applyFilterRow() {
    // Without an open dataset the filter is not set; it is built again from the kept texts on the
    // next apply.
    if (!m_dataset || !m_dataset->isActive())
        return;
    const QString condition = filterRowCondition();
    runDataAction([&] {
        m_dataset->setFilter(condition);
        // An empty condition switches filtering off, so clearing every edit shows all records
        // again.
        m_dataset->setFiltered(!condition.isEmpty());
    });
}

// --- search row ---------------------------------------------------------------------------------

void DataGrid::setSearchRowVisible(bool visible) {
    m_header->setSearchRowVisible(visible);
    if (visible) {
        // Showing the row puts the cursor into the search edit of the current column, or the first
        // column when none is current.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        if (QLineEdit* edit = m_header->searchEdit(column))
            edit->setFocus();
    }
    emit searchRowShown(visible);
}

void DataGrid::bindSearchButton(QAbstractButton* button) {
    button->setCheckable(true);
    // Only the grid-to-button direction is wired here: the button's check mark follows
    // searchRowShown.
    button->setChecked(searchRowVisible());
    connect(this, &DataGrid::searchRowShown, button, &QAbstractButton::setChecked);
}

void DataGrid::onSearchTextEdited(int column, const QString& text) {
    // Every keystroke runs a fresh search from the first record.
    searchFor(column, text);
}

void DataGrid::onSearchEditFinished(int column) {
    // Enter runs the same scan as typing, with the edit's current text.
    if (QLineEdit* edit = m_header->searchEdit(column))
        searchFor(column, edit->text());
}

bool DataGrid::searchFor(int column, const QString& text) {
    // An empty text, a bad column or no model finds nothing and returns false.
    if (!m_model || !m_dataset || text.isEmpty() || column < 0 || column >= m_model->columnCount())
        return false;
    const Field* field = fieldOf(column);
    // Records are scanned from the first; the first one whose shown text or raw value starts with
    // the text, ignoring case, becomes current. Typing "ab" stops at the first "Abc". Null values
    // never match.
    for (int recNo = 0; recNo < m_model->rowCount(); ++recNo) {
        const QVariant value = m_dataset->valueAt(recNo, field->index);
        if (value.isNull())
            continue;
        if (DatasetModel::displayText(*field, value).startsWith(text, Qt::CaseInsensitive) ||
            value.toString().startsWith(text, Qt::CaseInsensitive))
            return runDataAction([&] { m_dataset->moveTo(recNo); });
    }
    return false;
}

// --- footer -------------------------------------------------------------------------------------------

void DataGrid::setFooterVisible(bool visible) {
    m_footerVisible = visible;
    updateGeometries();
    m_footer->update();
}

void DataGrid::setRecordCountVisible(bool visible) {
    m_recordCountVisible = visible;
    updateGeometries();
    m_footer->update();
}

void DataGrid::setFooterSum(const QString& fieldName, const QString& format) {
    // Keys are upper-cased, so the field name's case does not matter, and a column has either a
    // sum or a text, never both.
    m_footerTexts.remove(fieldName.toUpper());
    m_footerSums.insert(fieldName.toUpper(), format);
    if (!m_footerVisible)
        setFooterVisible(true);
    // A number column is widened if its new footer text is wider than the column.
    keepNumbersWhole();
    m_footer->update();
}

void DataGrid::setFooterText(const QString& fieldName, const QString& text) {
    m_footerSums.remove(fieldName.toUpper());
    m_footerTexts.insert(fieldName.toUpper(), text);
    if (!m_footerVisible)
        setFooterVisible(true);
    keepNumbersWhole();
    m_footer->update();
}

void DataGrid::clearFooter(const QString& fieldName) {
    m_footerSums.remove(fieldName.toUpper());
    m_footerTexts.remove(fieldName.toUpper());
    m_footer->update();
}

double DataGrid::footerSum(const QString& fieldName) const {
    // Sums every record the dataset counts, skipping nulls. A field the dataset lacks gives 0.
    const int fi = m_dataset ? m_dataset->fieldIndex(fieldName) : -1;
    if (fi < 0)
        return 0;
    double sum = 0;
    for (int recNo = 0; recNo < m_dataset->recordCount(); ++recNo) {
        const QVariant v = m_dataset->valueAt(recNo, fi);
        if (!v.isNull())
            sum += v.toDouble();
    }
    return sum;
}

QString DataGrid::footerText(const QString& fieldName) const {
    const QString key = fieldName.toUpper();
    // A fixed text wins over a sum; a sum is formatted with the format given to setFooterSum.
    if (m_footerTexts.contains(key))
        return m_footerTexts.value(key);
    if (m_footerSums.contains(key))
        return FormatFloat(m_footerSums.value(key), footerSum(key));
    return QString();
}

int DataGrid::recordCount() const {
    // A closed dataset counts as no records.
    return m_dataset && m_dataset->isActive() ? m_dataset->recordCount() : 0;
}

int DataGrid::footerHeight() const {
    // The strip is the font's height plus 8 pixels while either the footer or the count is shown,
    // and zero otherwise.
    return m_footerVisible || m_recordCountVisible ? fontMetrics().height() + 8 : 0;
}

void DataGrid::updateGeometries() {
    QTableView::updateGeometries();
    const QMargins margins = viewportMargins();
    // The viewport's bottom margin reserves the footer's height under the rows. It is set only
    // when it differs.
    if (margins.bottom() != footerHeight())
        setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight());
    placeFooter();
}

void DataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // While widths are still fitted, a resize spreads the new width again.
    if (m_autoWidths)
        fitColumns();
    placeFooter();
}

void DataGrid::placeFooter() {
    const int h = footerHeight();
    m_footer->setVisible(h > 0);
    if (h == 0)
        return;
    const QRect viewport = this->viewport()->geometry();
    // Placed in the reserved margin under the viewport, from the frame's inner left edge to the
    // viewport's right edge.
    m_footer->setGeometry(frameWidth(), viewport.bottom() + 1, viewport.right() + 1 - frameWidth(), h);
    m_footer->update();
}

// --- column widths -------------------------------------------------------------------------------------

int DataGrid::cellWidthFor(const QString& text) const {
    // As the cells draw their text: a margin at either side and the grid line.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The count is the text width, both margins, one pixel for the grid line when it is shown, and
    // one more.
    return fontMetrics().horizontalAdvance(text) + 2 * margin + (showGrid() ? 1 : 0) + 1;
}

bool DataGrid::isTextColumn(int column) const {
    const Field* field = fieldOf(column);
    return field && field->type == QMetaType::QString;
}

int DataGrid::textSizeOf(const Field& field) {
    // A lookup shows a column of another dataset: its size is that column's.
    if (field.kind == Field::Kind::Lookup && field.size == 0 && field.lookupDataset) {
        if (const Field* shown = field.lookupDataset->field(field.lookupResultField))
            return shown->size;
    }
    return field.size;
}

namespace {

// Rows measures every row, FirstRows at most the first rows of the range, and Extremes only the
// rows with the least and greatest value.
enum class Measuring { Rows, FirstRows, Extremes };

// Digits are all as wide, so a number in a fixed format (or a whole number) is
// widest at its greatest or least value, and dates of one format are all as
// wide: a column of 100 000 rows need not format every one of them.
Measuring measuringOf(const Field& field, bool text) {
    if (text)
        return Measuring::FirstRows;
    if (field.type == QMetaType::QDate || field.type == QMetaType::QDateTime ||
        field.type == QMetaType::QTime)
        return Measuring::FirstRows;
    // A double with no display format can show any number of decimals, so its widest value is not
    // always its largest, and every row is measured.
    if (field.isNumeric() && (!field.displayFormat.isEmpty() || field.type != QMetaType::Double))
        return Measuring::Extremes;
    return Measuring::Rows;
}

} // namespace

void DataGrid::measureRows(int from, int to) {
    if (!m_model)
        return;
    // Widths only grow: each field starts from its width so far, and the range is clipped to the
    // model's rows.
    to = std::min(to, m_model->rowCount());
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const Field* field = fieldOf(column);
        if (!field)
            continue;
        const bool text = isTextColumn(column);
        int widest = m_contentWidths.value(field->name);
        const auto measure = [&](int row) {
            const QString shown = m_model->data(m_model->index(row, column)).toString();
            if (!shown.isEmpty())
                widest = std::max(widest, cellWidthFor(shown));
        };
        switch (m_dataset ? measuringOf(*field, text) : Measuring::Rows) {
        case Measuring::Extremes: {
            // Only the rows with the least and greatest value are formatted. For -5000 and 12, the
            // wider of the two shown texts wins. A column of nulls measures nothing.
            int least = -1, greatest = -1;
            double low = 0, high = 0;
            for (int row = from; row < to; ++row) {
                const QVariant value = m_dataset->valueAt(row, field->index);
                if (value.isNull())
                    continue;
                const double number = value.toDouble();
                if (least < 0 || number < low)
                    least = row, low = number;
                if (greatest < 0 || number > high)
                    greatest = row, high = number;
            }
            if (least >= 0) {
                measure(least);
                measure(greatest);
            }
            break;
        }
        case Measuring::FirstRows:
            // Texts are only measured as far as they show.
            for (int row = from;
                 row < std::min(to, from + kMeasuredTextRows) && widest <= kWidestMeasuredText; ++row)
                measure(row);
            break;
        case Measuring::Rows:
            for (int row = from; row < to; ++row)
                measure(row);
            break;
        }
        m_contentWidths.insert(field->name, widest);
    }
}

int DataGrid::numberWidth(int column) const {
    // Zero for non-number columns. For numbers it is the wider of the content and the footer text,
    // so neither a value nor a sum is cut.
    const Field* field = fieldOf(column);
    if (!field || !field->isNumeric())
        return 0;
    const QString footer = footerText(field->name);
    return std::max(m_contentWidths.value(field->name), footer.isEmpty() ? 0 : cellWidthFor(footer));
}

void DataGrid::setSectionWidth(int column, int width) {
    if (m_header->sectionSize(column) == width)
        return;
    // m_sizing marks the resize as the grid's own, so onSectionResized does not take it for a
    // user's width.
    m_sizing = true;
    m_header->resizeSection(column, width);
    m_sizing = false;
}

void DataGrid::fitColumns() {
    if (!m_model) {
        return;
    }
    const int count = m_model->columnCount();
    // want is the width aimed for, floor the least a column gives when squeezed, and whole the
    // width that shows it all. A text column with a 60-pixel title and 500-pixel content gets want
    // 320, floor 70 and whole 500; other columns get all three equal.
    QVector<int> want(count, 0), floor(count, 0), whole(count, 0);
    int total = 0;
    int lastText = -1;
    int lastLongText = -1;
    int lastShown = -1;
    for (int column = 0; column < count; ++column) {
        const Field* field = fieldOf(column);
        if (!field || m_header->isSectionHidden(column))
            continue;
        const int title = m_header->titleWidth(column);
        const int content = std::max(m_contentWidths.value(field->name), numberWidth(column));
        whole[column] = std::max(title, content);
        // Hidden columns and columns without a field keep 0 everywhere, so they take no width and
        // are not resized.
        if (m_setWidths.contains(field->name)) {
            // A width from a layout or from the user stays as it was given.
            want[column] = floor[column] = whole[column] = m_setWidths.value(field->name);
        } else if (isTextColumn(column)) {
            want[column] = std::max(title, std::min(content, kLongestTextColumn));
            floor[column] = std::max(title, std::min(want[column], kNarrowestTextColumn));
            lastText = column;
            const int size = textSizeOf(*field);
            // A text column of size 0 or more than 5 characters counts as long. The spare width
            // goes to the last long one, else the last text, else the last visible column.
            if (size == 0 || size > kShortCodeChars)
                lastLongText = column;
        } else {
            want[column] = floor[column] = whole[column];
        }
        total += want[column];
        lastShown = column;
    }
    // A currency or a unit code would only spread its few letters over the spare width.
    const int taker = lastLongText >= 0 ? lastLongText : lastText;
    const int room = viewport()->width();
    if (m_autoWidths && room > 0 && lastShown >= 0) {
        if (total < room) {
            // The spare width goes to the texts cut short, then to the last long text column.
            int spare = room - total;
            // Spare width first goes to texts cut short, in proportion to how short each is. Room
            // 1000, total 800, and columns short by 100 and 300 give shares of 50 and 150;
            // rounding leftovers and width past what all shortfalls need go to the taker.
            int shortBy = 0;
            for (int column = 0; column < count; ++column)
                shortBy += whole[column] - want[column];
            if (shortBy > 0) {
                const int given = std::min(spare, shortBy);
                int handed = 0;
                for (int column = 0; column < count; ++column) {
                    // The product is taken in 64 bits so that wide grids cannot overflow it.
                    const int share = int(qint64(given) * (whole[column] - want[column]) / shortBy);
                    want[column] += share;
                    handed += share;
                }
                spare -= handed;
            }
            want[taker >= 0 ? taker : lastShown] += spare;
        } else if (total > room) {
            // The last long text column (a type, a section, a note: the one the
            // spare width goes to) gives way first, down to its floor.
            if (taker >= 0) {
                // The taker gives up width first, down to its floor and no more than the excess.
                const int given = std::min(total - room, want[taker] - floor[taker]);
                want[taker] -= given;
                total -= given;
            }
            // Then the widest texts, none below its floor, so that
            // more columns show and short ones stay whole.
            int low = 0;
            // The search finds the highest level at which every column, capped there but never
            // below its floor, fits the room. Wants 300, 200 and 100 with floors 70, 70 and 100 in
            // a room of 450 give level 175: widths 175, 175 and 100.
            int high = 0;
            for (int column = 0; column < count; ++column)
                high = std::max(high, want[column]);
            auto widthAt = [&](int level) {
                int sum = 0;
                for (int column = 0; column < count; ++column)
                    sum += std::min(want[column], std::max(floor[column], level));
                return sum;
            };
            while (low < high) {
                // Rounding the midpoint up ends the search. If even the floors do not fit, the
                // level stays 0, every column sits at its floor and the grid scrolls.
                const int level = (low + high + 1) / 2;
                if (widthAt(level) <= room)
                    low = level;
                else
                    high = level - 1;
            }
            const int used = widthAt(low);
            for (int column = 0; column < count; ++column)
                want[column] = std::min(want[column], std::max(floor[column], low));
            // What the level leaves over stays with that column, no scroll bar for a few pixels.
            if (used < room)
                want[taker >= 0 ? taker : lastShown] += room - used;
        }
    }
    for (int column = 0; column < count; ++column) {
        // Columns with no width aimed for are left as they are.
        if (want[column] > 0)
            setSectionWidth(column, want[column]);
    }
    // Fitting, set widths included, never leaves a number or its sum cut.
    keepNumbersWhole();
}

void DataGrid::keepNumbersWhole() {
    if (!m_model)
        return;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (m_header->isSectionHidden(column))
            continue;
        const int needed = numberWidth(column);
        // This only widens a column, never narrows it.
        if (needed > m_header->sectionSize(column))
            setSectionWidth(column, needed);
    }
}

void DataGrid::onSectionResized(int column, int oldWidth, int newWidth) {
    // The grid's own resizes, resizes without a model and hidden columns are ignored.
    if (m_sizing || !m_model || m_header->isSectionHidden(column))
        return;
    // A width set by the user (or by the window) wins from now on, as a saved
    // layout's does; a column shown again only gets its width back.
    if (oldWidth > 0) {
        m_autoWidths = false;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (const Field* field = fieldOf(c))
                m_setWidths.insert(field->name, m_header->sectionSize(c));
    }
    // A number column dragged narrower than its content springs back, and its stored width is
    // corrected to match.
    if (newWidth < numberWidth(column)) {
        setSectionWidth(column, numberWidth(column));
        if (const Field* field = fieldOf(column); field && m_setWidths.contains(field->name))
            m_setWidths.insert(field->name, numberWidth(column));
    }
}

// --- editing and hooks -------------------------------------------------------------------------------

void DataGrid::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    if (m_model)
        m_model->setEditable(!readOnly);
    // Read-only turns off editing entirely. Otherwise editing starts on a double click, the edit
    // key or any typed key.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
}

CellColors DataGrid::cellColors(const QModelIndex& index) const {
    const Field* field = fieldOf(index.column());
    if (!OnDrawColumnCell || !field || !m_dataset)
        return {};
    // The hook gets the record's row, its field and whether that row is the current record.
    // Without a hook, field or dataset, the default colours are used.
    return OnDrawColumnCell(index.row(), *field, index.row() == m_dataset->recNo());
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    // A hook that returns true consumes the key, and the table's own handling is skipped.
    if (OnKeyDown && OnKeyDown(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click beside the rows, or with no handler, is handled as usual.
    if (OnDblClick && index.isValid()) {
        // The handler works on the dataset's current record: the clicked one.
        if (index.row() != currentIndex().row())
            setCurrentIndex(index);
        if (m_dataset && m_dataset->recNo() != index.row())
            return; // moving away was refused
        OnDblClick(index.row());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// --- layout
// -------------------------------------------------------------------------------------------------

void DataGrid::saveLayout(QSettings& store, const QString& section, const QString& prefix) const {
    // Columns are written in visual order: a count, then for each position its field, width,
    // visibility and title, under keys like Column0.Field. Without a model nothing is written.
    if (!m_model)
        return;
    store.beginGroup(FormPlacement::findSection(store, section));
    const int count = m_model->columnCount();
    store.setValue(prefix + QStringLiteral("Columns"), count);
    for (int visual = 0; visual < count; ++visual) {
        const int column = m_header->logicalIndex(visual);
        const QString key = prefix + QStringLiteral("Column%1.").arg(visual);
        store.setValue(key + QStringLiteral("Field"), fieldNameOf(column));
        store.setValue(key + QStringLiteral("Width"), m_header->sectionSize(column));
        store.setValue(key + QStringLiteral("Visible"), !m_header->isSectionHidden(column));
        store.setValue(key + QStringLiteral("Title"), columnTitle(column));
    }
    store.endGroup();
}

bool DataGrid::restoreLayout(QSettings& store, const QString& section, const QString& prefix,
                             LayoutTitles titles) {
    store.beginGroup(FormPlacement::findSection(store, section));
    const QString countKey = prefix + QStringLiteral("Columns");
    // Returns false, changing nothing, when there is no model or the section has no saved column
    // count.
    if (!m_model || !store.contains(countKey)) {
        store.endGroup();
        return false;
    }
    const int count = store.value(countKey).toInt();
    int visual = 0;
    for (int i = 0; i < count; ++i) {
        const QString key = prefix + QStringLiteral("Column%1.").arg(i);
        const int column = columnOf(store.value(key + QStringLiteral("Field")).toString());
        // Saved fields no longer among the columns are skipped. The rest take consecutive visual
        // positions in saved order, and columns absent from the layout end up after them.
        if (column < 0)
            continue;
        m_header->moveSection(m_header->visualIndex(column), visual++);
        const int width = store.value(key + QStringLiteral("Width")).toInt();
        // A saved width of 0 or less is ignored, and the column keeps its fitted width.
        if (width > 0) {
            m_setWidths.insert(fieldNameOf(column), width);
            setSectionWidth(column, width);
        }
        // A column with no saved visibility stays visible.
        m_header->setSectionHidden(column, !store.value(key + QStringLiteral("Visible"), true).toBool());
        // Saved titles replace the current ones only when asked for and only where one was stored.
        if (titles == LayoutTitles::Restore && store.contains(key + QStringLiteral("Title")))
            setColumnTitle(column, store.value(key + QStringLiteral("Title")).toString());
    }
    store.endGroup();
    // The saved widths win over fitted ones, also after the rows are read again.
    m_autoWidths = false;
    // Restored widths still give way where a number or its sum needs more room.
    keepNumbersWhole();
    m_header->placeEdits();
    m_footer->update();
    return true;
}

} // namespace kalvero
