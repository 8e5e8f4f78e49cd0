/*
 * Implements the in-memory table source. Rows are kept in insertion order, `m_current` indexes the
 * visible rows, and an optional master narrows the visible rows to those whose detail key equals
 * the master's current key. The filter is applied again only by first() and setMaster(), so a
 * detail follows its master's row from its next first(). Bookmarks carry the filter, so a detail
 * returns to the same rows after the master has moved. Column lookup ignores case through an
 * upper-cased index.
 */
#include "core/reports/reportdatasource.h"

namespace kalvero {

QString ReportDataSource::findField(const QString& fieldName) const {
    // Linear search; the first column matching without regard to case is returned in the source's
    // own spelling.
    for (const QString& f : fieldNames())
        if (f.compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

ReportTableSource::ReportTableSource(QString name, QStringList columns)
    : m_name(std::move(name)), m_columns(std::move(columns)) {
    for (int i = 0; i < m_columns.size(); ++i)
        m_columnIndex.insert(m_columns[i].toUpper(), i);
    // A table with no rows starts at end of data.
    m_eof = true;
}

void ReportTableSource::addRow(const QVariantList& values) {
    m_rows.append(values);
    // With a master, added rows become visible only after first() filters them.
    if (!m_master)
        m_eof = false;
}

void ReportTableSource::setRows(QList<QVariantList> rows) {
    m_rows = std::move(rows);
    m_current = 0;
    // m_filtered is not recomputed here; first() does that.
    m_eof = m_rows.isEmpty();
}

void ReportTableSource::setMaster(const ReportDataSource* master, QString masterKey, QString detailKey) {
    m_master = master;
    m_masterKey = std::move(masterKey);
    m_detailKey = std::move(detailKey);
    applyMasterFilter();
}

void ReportTableSource::setCurrentRow(int row) {
    // The row is clamped into [0, count−1]; with no visible rows the cursor is 0 and eof is set.
    m_current = qBound(0, row, qMax(0, visibleCount() - 1));
    m_eof = visibleCount() == 0;
}

void ReportTableSource::applyMasterFilter() {
    m_filtered.clear();
    if (!m_master)
        return;
    const int key = m_columnIndex.value(m_detailKey.toUpper(), -1);
    const QVariant wanted = m_master->value(m_masterKey);
    for (int i = 0; i < m_rows.size(); ++i)
        if (key >= 0 && !wanted.isNull() && m_rows[i].value(key) == wanted)
            m_filtered.append(i);
}

int ReportTableSource::visibleCount() const {
    return int(m_master ? m_filtered.size() : m_rows.size());
}

int ReportTableSource::rowIndex(int visible) const {
    return m_master ? m_filtered[visible] : visible;
}

void ReportTableSource::first() {
    applyMasterFilter();
    m_current = 0;
    m_eof = visibleCount() == 0;
}

void ReportTableSource::next() {
    // The cursor never passes the last row; it stays there with eof set, so value() still reads
    // the last row.
    if (m_current + 1 < visibleCount())
        ++m_current;
    else
        m_eof = true;
}

QVariant ReportTableSource::value(const QString& fieldName) const {
    const int column = m_columnIndex.value(fieldName.toUpper(), -1);
    if (column < 0 || m_current >= visibleCount())
        return QVariant();
    return m_rows[rowIndex(m_current)].value(column);
}

// A detail's bookmark carries the rows it was showing, so that it comes back
// to the same row even after the master has moved.
QVariant ReportTableSource::bookmark() const {
    return QVariantList{m_current, m_eof, QVariant::fromValue(m_filtered)};
}

void ReportTableSource::gotoBookmark(const QVariant& mark) {
    const QVariantList parts = mark.toList();
    // A mark of any other shape is ignored and the cursor stays put.
    if (parts.size() != 3)
        return;
    m_filtered = parts[2].value<QList<int>>();
    // The index is clamped against the restored filter, not the current one.
    m_current = qBound(0, parts[0].toInt(), qMax(0, visibleCount() - 1));
    m_eof = parts[1].toBool() || visibleCount() == 0;
}

} // namespace kalvero
