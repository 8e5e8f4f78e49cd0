#pragma once
// A report dataset over one of the program's datasets: the engine walks the
// dataset's rows (as its views show them: filter, sort and additional WHERE
// applied) and reads the offered fields of the current row. The adapter never
// opens or closes its dataset. While a report moves the dataset its views are
// held (disableControls), and release() puts it back on the row it was on.

#include "core/data/dataset.h"
#include "core/reports/reportdatasource.h"

namespace kalvero {

class DatasetReportSource : public ReportDataSource {
public:
    // `fields`: the fields templates may use, in this order; empty offers
    // every field of the dataset (known once it has been opened).
    DatasetReportSource(QString name, Dataset* dataset, QStringList fields = {});
    ~DatasetReportSource() override;
    DatasetReportSource(const DatasetReportSource&) = delete;
    DatasetReportSource& operator=(const DatasetReportSource&) = delete;

    Dataset* dataset() const { return m_dataset; }

    // Offers only the first row (the settings row), whatever row is current.
    void setSingleRow(bool on) { m_singleRow = on; }
    bool singleRow() const { return m_singleRow; }

    // Rows that belong to the current row of `master`: the dataset is read
    // with the master's `masterField` as its parameter `param`. Datasets
    // follow their master by themselves, but not while a report holds the
    // master's views, so the adapter brings the rows up to date itself.
    void setFollow(Dataset* master, const QString& masterField, const QString& param);
    Dataset* followMaster() const { return m_master; }

    QString name() const override { return m_name; }
    QStringList fieldNames() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(const QString& fieldName) const override;
    QVariant bookmark() const override;
    void gotoBookmark(const QVariant& mark) override;

    // Back to the rows and the row the dataset had before the report moved
    // it, and its views shown again. Nothing happens when it was not moved.
    void release();
    bool isHolding() const { return m_holding; }

private:
    bool usable() const { return m_dataset && m_dataset->isActive(); }
    void hold();
    // Reads the master's rows again when the master has moved to another row.
    void followMasterRow();
    void setLinkValue(const QVariant& value);
    void returnToSavedRow();
    QVariant linkValue() const;

    QString m_name;
    Dataset* m_dataset;
    QStringList m_fields;
    bool m_singleRow = false;
    bool m_pastEnd = true;

    Dataset* m_master = nullptr;
    QString m_masterField;
    QString m_param;

    // Where the dataset was before the report moved it.
    bool m_holding = false;
    Dataset::Bookmark m_savedMark = 0;
    int m_savedRecNo = -1;
    QVariant m_savedKey;
    QVariant m_savedLink;
};

} // namespace kalvero
