/*
 * Presents a Dataset as a flat Qt table. Columns are a list of dataset field indexes, built either
 * from the requested field names or from every visible field. Rows are record numbers, and each
 * cell is read from the dataset whenever a view asks for it. The constructor turns the dataset's
 * signals into resets, insert and remove notifications and row repaints, and caches the record
 * count between them. Editing moves the dataset to the edited row and writes there; it is allowed
 * only when switched on and only for writable data fields. Titles set from outside override field
 * labels per column position.
 */
#include "core/data/datasetmodel.h"

#include "core/data/formatfloat.h"

namespace kalvero {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset) {
    // Columns are resolved before the first count is read; with no wanted names yet, every visible
    // field becomes a column.
    rebuildColumns();
    // The count is cached rather than read live, so that between the begin and end calls of an
    // insert or removal the view still sees the old count.
    m_rowCount = m_dataset->recordCount();
    // A reload and a change of the field list both go through one full reset that rebuilds columns
    // and the row count.
    connect(m_dataset, &Dataset::dataReset, this, &DatasetModel::reset);
    connect(m_dataset, &Dataset::fieldsChanged, this, &DatasetModel::reset);
    connect(m_dataset, &Dataset::rowChanged, this, [this](int recNo) {
        // Rows outside the cached range, and a model without columns, are skipped because index()
        // would give invalid indexes; otherwise the whole row from column 0 to the last is
        // reported.
        if (recNo >= 0 && recNo < m_rowCount && !m_fieldIndexes.isEmpty())
            emit dataChanged(index(recNo, 0), index(recNo, int(m_fieldIndexes.size()) - 1));
    });
    // Each begin call here is matched by the end call in the rowInserted handler; the cached count
    // changes between the two.
    connect(m_dataset, &Dataset::rowAboutToBeInserted, this,
            [this](int recNo) { beginInsertRows({}, recNo, recNo); });
    connect(m_dataset, &Dataset::rowInserted, this, [this](int) {
        m_rowCount = m_dataset->recordCount();
        endInsertRows();
    });
    // Removal follows the same two-step pattern: begin here, and the count is refreshed just
    // before the end call.
    connect(m_dataset, &Dataset::rowAboutToBeRemoved, this,
            [this](int recNo) { beginRemoveRows({}, recNo, recNo); });
    connect(m_dataset, &Dataset::rowRemoved, this, [this](int) {
        m_rowCount = m_dataset->recordCount();
        endRemoveRows();
    });
    connect(m_dataset, &Dataset::currentChanged, this, &DatasetModel::currentRecordChanged);
}

// Custom titles are discarded because m_titles is keyed by column position, and positions change
// with the new list.
void DatasetModel::setColumns(const QStringList& fieldNames) {
    beginResetModel();
    m_wanted = fieldNames;
    m_titles.clear();
    rebuildColumns();
    endResetModel();
}

QStringList DatasetModel::columns() const {
    QStringList names;
    for (int fi : m_fieldIndexes)
        names << m_dataset->fields().at(fi)->name;
    return names;
}

// Wanted names the dataset does not know (fieldIndex below 0) are dropped silently, so there can
// be fewer columns than names. A name repeated in the list gives a repeated column.
void DatasetModel::rebuildColumns() {
    m_fieldIndexes.clear();
    if (m_wanted.isEmpty()) {
        for (const Field* f : m_dataset->fields())
            if (f->visible)
                m_fieldIndexes.append(f->index);
    } else {
        for (const QString& name : m_wanted) {
            int fi = m_dataset->fieldIndex(name);
            if (fi >= 0)
                m_fieldIndexes.append(fi);
        }
    }
}

void DatasetModel::reset() {
    beginResetModel();
    rebuildColumns();
    m_rowCount = m_dataset->recordCount();
    endResetModel();
}

// An out-of-range column gives null, and data, headerData, setData and flags all rely on that
// check.
Field* DatasetModel::fieldAt(int column) const {
    if (column < 0 || column >= m_fieldIndexes.size())
        return nullptr;
    return m_dataset->fields().value(m_fieldIndexes[column]);
}

// Gives -1 when the field is not among the shown columns.
int DatasetModel::columnOf(const QString& fieldName) const {
    int fi = m_dataset->fieldIndex(fieldName);
    return int(m_fieldIndexes.indexOf(fi));
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fieldIndexes.size());
}

// Null shows as empty text. Floating values always go through FormatFloat, with an empty format
// when the field has none. Integers use plain toString unless a format is set. Unformatted dates
// show day, month, then year.
QString DatasetModel::displayText(const Field& field, const QVariant& value) {
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return field.displayFormat.isEmpty() ? FormatFloat(QString(), value.toDouble())
                                             : FormatFloat(field.displayFormat, value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return field.displayFormat.isEmpty() ? value.toString()
                                             : FormatFloat(field.displayFormat, value.toDouble());
    // A plain date is formatted as a date-time at the start of its day, so both kinds share
    // FormatDateTime.
    case QMetaType::QDate:
        return field.displayFormat.isEmpty()
                   ? value.toDate().toString(QStringLiteral("dd.MM.yyyy"))
                   : FormatDateTime(field.displayFormat, value.toDate().startOfDay());
    case QMetaType::QDateTime:
        return field.displayFormat.isEmpty()
                   ? value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                   : FormatDateTime(field.displayFormat, value.toDateTime());
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

// The value is read afresh by record number and by the field's dataset index, not by column
// position.
QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount)
        return {};
    Field* field = fieldAt(index.column());
    if (!field)
        return {};
    const QVariant value = m_dataset->valueAt(index.row(), field->index);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(*field, value);
    case Qt::EditRole:
        return value;
    case Qt::TextAlignmentRole:
        return field->isNumeric() ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                  : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    Field* field = fieldAt(section);
    if (!field)
        return {};
    // A title set through setHeaderData wins over the field's label. reset() keeps such titles;
    // only setColumns clears them.
    if (role == Qt::DisplayRole)
        return m_titles.value(section, field->label());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

bool DatasetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_titles.insert(section, value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

// setValue is given no row, so the row is chosen by moving the dataset to it first; that row stays
// current afterwards.
bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_editable || role != Qt::EditRole || !index.isValid())
        return false;
    Field* field = fieldAt(index.column());
    if (!field || field->readOnly || field->kind != Field::Kind::Data)
        return false;
    m_dataset->moveTo(index.row());
    m_dataset->setValue(field->index, value);
    return true;
}

// Applies the same conditions setData checks, so a view never offers an editor that setData would
// refuse.
Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    Field* field = fieldAt(index.column());
    if (m_editable && field && !field->readOnly && field->kind == Field::Kind::Data)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace kalvero
