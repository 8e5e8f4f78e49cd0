#pragma once
// How the report engine reaches data: a named cursor over rows. The program's
// report datasets adapt the shared datasets to it; tests and benchmarks use the
// in-memory table below.

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace kalvero {

class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;

    // The name templates use ("DS_Smeta").
    virtual QString name() const = 0;
    virtual QStringList fieldNames() const = 0;

    virtual void first() = 0;
    virtual void next() = 0;
    // True when the source is empty or next() moved past the last row.
    virtual bool eof() const = 0;
    // The current row's value, null allowed. Past the last row the cursor stays
    // on the last row, as a database cursor does; an empty source gives null.
    virtual QVariant value(const QString& fieldName) const = 0;

    // Opaque mark of the current position and the way back to it: a report
    // leaves every source where the caller had it.
    virtual QVariant bookmark() const = 0;
    virtual void gotoBookmark(const QVariant& mark) = 0;

    // The field's name as the source spells it, matched without regard to
    // case; empty when there is no such field.
    QString findField(const QString& fieldName) const;
};

// Rows held in memory. A detail table can follow a master source: first()
// keeps only the rows whose `detailKey` equals the master's current `masterKey`.
class ReportTableSource : public ReportDataSource {
public:
    ReportTableSource(QString name, QStringList columns);

    void addRow(const QVariantList& values);
    void setRows(QList<QVariantList> rows);
    int rowCount() const { return int(m_rows.size()); }

    void setMaster(const ReportDataSource* master, QString masterKey, QString detailKey);

    // The caller's own cursor (an index into the visible rows).
    void setCurrentRow(int row);
    int currentRow() const { return m_current; }

    QString name() const override { return m_name; }
    QStringList fieldNames() const override { return m_columns; }
    void first() override;
    void next() override;
    bool eof() const override { return m_eof; }
    QVariant value(const QString& fieldName) const override;
    QVariant bookmark() const override;
    void gotoBookmark(const QVariant& mark) override;

private:
    int visibleCount() const;
    int rowIndex(int visible) const;
    void applyMasterFilter();

    QString m_name;
    QStringList m_columns;
    QHash<QString, int> m_columnIndex; // upper-case name -> column
    QList<QVariantList> m_rows;
    const ReportDataSource* m_master = nullptr;
    QString m_masterKey;
    QString m_detailKey;
    QList<int> m_filtered; // rows matching the master, when there is one
    int m_current = 0;
    bool m_eof = false;
};

} // namespace kalvero
