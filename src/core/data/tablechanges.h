#pragma once
// What a write changed, as the datasets need to know it to re-read
// themselves: tables where rows may have come, gone or changed anyhow, and
// tables where only known rows were written (a cheaper re-read of just those
// rows).

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kalvero {

class TableChanges {
public:
    // Rows of `table` may have been added, removed or changed.
    TableChanges& table(const QString& name) {
        const QString key = name.toUpper();
        m_rows.remove(key);
        m_whole.insert(key);
        return *this;
    }
    // Only these rows of `table` were written: a dataset reads again those of
    // them it shows (dropping the deleted ones) and takes no new row.
    TableChanges& rows(const QString& name, const QList<qint64>& ids) {
        const QString key = name.toUpper();
        if (!m_whole.contains(key))
            for (qint64 id : ids)
                m_rows[key].insert(id);
        return *this;
    }
    TableChanges& row(const QString& name, qint64 id) { return rows(name, {id}); }

    void merge(const TableChanges& other) {
        for (const QString& t : other.m_whole)
            table(t);
        for (auto it = other.m_rows.begin(); it != other.m_rows.end(); ++it)
            rows(it.key(), it.value().values());
    }
    void clear() {
        m_whole.clear();
        m_rows.clear();
    }

    bool isEmpty() const { return m_whole.isEmpty() && m_rows.isEmpty(); }
    bool touches(const QString& table) const {
        const QString key = table.toUpper();
        return m_whole.contains(key) || m_rows.contains(key);
    }
    // True when more than known rows of `table` may have changed.
    bool isWhole(const QString& table) const { return m_whole.contains(table.toUpper()); }
    QSet<qint64> rowsOf(const QString& table) const { return m_rows.value(table.toUpper()); }
    // Every table named, in no particular order.
    QStringList tables() const {
        QSet<QString> all = m_whole;
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
            all.insert(it.key());
        return QStringList(all.begin(), all.end());
    }

private:
    QSet<QString> m_whole;
    QHash<QString, QSet<qint64>> m_rows;
};

} // namespace kalvero
