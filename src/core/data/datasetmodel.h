#pragma once
// A table model over a Dataset for the grids: one row per record of the
// dataset's view, one column per visible field (or per field named by the
// grid), field labels as titles, values shown through their display formats.

#include "core/data/dataset.h"

#include <QAbstractTableModel>
#include <QHash>

namespace kalvero {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);

    Dataset* dataset() const { return m_dataset; }
    // Fields shown, in order; empty: every visible field.
    void setColumns(const QStringList& fieldNames);
    QStringList columns() const;
    Field* fieldAt(int column) const;
    int columnOf(const QString& fieldName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void setEditable(bool on) { m_editable = on; }

    // The text a field value shows in a grid: its display format applied.
    static QString displayText(const Field& field, const QVariant& value);

signals:
    // The dataset's current record moved (view position).
    void currentRecordChanged(int recNo);

private:
    void rebuildColumns();
    void reset();

    Dataset* m_dataset;
    QStringList m_wanted;
    QVector<int> m_fieldIndexes;
    QHash<int, QString> m_titles; // titles set from outside (language files)
    int m_rowCount = 0;
    bool m_editable = false;
};

} // namespace kalvero
