/*
 * Lets a report walk a Dataset as a cursor through first, next, eof and value, and return to
 * earlier positions through four-part bookmarks: position, dataset bookmark, past-end flag and
 * link value. The first move calls hold, which saves where the dataset stood and its link
 * parameter and disables its controls. release, which the destructor also calls, puts both back
 * and enables the controls again. A source set to follow a master reads its rows again through a
 * parameter whenever the master's key field differs from that parameter.
 */
#include "core/reports/datasetsource.h"

#include "core/data/filterexpr.h"

namespace kalvero {

namespace {

bool sameValue(const QVariant& a, const QVariant& b) {
    // Two nulls are equal and a null never equals a value; other values compare through
    // compareValues.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return compareValues(a, b) == 0;
}

} // namespace

DatasetReportSource::DatasetReportSource(QString name, Dataset* dataset, QStringList fields)
    : m_name(std::move(name)), m_dataset(dataset), m_fields(std::move(fields)) {
    m_pastEnd = false;
}

DatasetReportSource::~DatasetReportSource() {
    release();
}

void DatasetReportSource::setFollow(Dataset* master, const QString& masterField, const QString& param) {
    m_master = master;
    m_masterField = masterField;
    m_param = param;
}

QStringList DatasetReportSource::fieldNames() const {
    // With no field list, every field of the dataset is offered.
    if (!m_fields.isEmpty() || !m_dataset)
        return m_fields;
    QStringList all;
    for (const Field* f : m_dataset->fields())
        all << f->name;
    return all;
}

void DatasetReportSource::first() {
    m_pastEnd = false;
    if (!usable() || m_singleRow)
        return;
    // Holding before anything moves saves the position the dataset had before the report touched
    // it.
    hold();
    followMasterRow();
    m_dataset->first();
}

void DatasetReportSource::next() {
    if (!usable() || m_pastEnd)
        return;
    if (m_singleRow) {
        m_pastEnd = true;
        return;
    }
    hold();
    // Steps by position instead of through the dataset's own next: on the last row the source only
    // marks itself past the end, so with three rows eof becomes true at the call after the third
    // row.
    const int following = m_dataset->recNo() + 1;
    if (following < m_dataset->recordCount())
        m_dataset->moveTo(following);
    else
        m_pastEnd = true;
}

bool DatasetReportSource::eof() const {
    return !usable() || m_dataset->isEmpty() || m_pastEnd;
}

QVariant DatasetReportSource::value(const QString& fieldName) const {
    if (!usable())
        return {};
    // Templates see only the offered fields, whatever else the dataset holds.
    if (!m_fields.isEmpty() && !m_fields.contains(fieldName, Qt::CaseInsensitive))
        return {};
    const int index = m_dataset->fieldIndex(fieldName);
    if (index < 0 || m_dataset->isEmpty())
        return {};
    if (m_singleRow)
        return m_dataset->valueAt(0, index);
    return m_dataset->value(index);
}

QVariant DatasetReportSource::bookmark() const {
    if (!usable())
        return QVariantList{-1, 0, m_pastEnd, QVariant()};
    return QVariantList{m_dataset->recNo(), m_dataset->bookmark(), m_pastEnd, linkValue()};
}

void DatasetReportSource::gotoBookmark(const QVariant& mark) {
    const QVariantList parts = mark.toList();
    if (parts.size() != 4 || !usable())
        return;
    const int recNo = parts[0].toInt();
    const Dataset::Bookmark rowMark = parts[1].toLongLong();
    m_pastEnd = parts[2].toBool();
    if (m_singleRow)
        return;
    // The link is set first because refreshing replaces the rows in which the position and
    // bookmark are then looked up.
    if (m_master && !sameValue(parts[3], linkValue())) {
        hold();
        setLinkValue(parts[3]);
    }
    if (m_dataset->recNo() == recNo && m_dataset->bookmark() == rowMark)
        return;
    hold();
    // The row is usually where it was; the bookmark finds it otherwise.
    if (recNo >= 0 && recNo < m_dataset->recordCount())
        m_dataset->moveTo(recNo);
    if (m_dataset->bookmark() != rowMark)
        m_dataset->gotoBookmark(rowMark);
}

void DatasetReportSource::hold() {
    // Only the first call saves anything; later calls keep that state until release.
    if (m_holding || !usable())
        return;
    m_holding = true;
    m_savedMark = m_dataset->bookmark();
    m_savedRecNo = m_dataset->recNo();
    // The key is kept only when the dataset names a key field and has a row; returnToSavedRow
    // tries the bookmark, then this key, then the position.
    m_savedKey = m_dataset->keyField().isEmpty() || m_dataset->isEmpty()
                     ? QVariant()
                     : m_dataset->value(m_dataset->keyField());
    m_savedLink = linkValue();
    m_dataset->disableControls();
}

QVariant DatasetReportSource::linkValue() const {
    return m_master && m_dataset ? m_dataset->param(m_param) : QVariant();
}

void DatasetReportSource::setLinkValue(const QVariant& value) {
    m_dataset->setParam(m_param, value);
    m_dataset->refresh();
}

void DatasetReportSource::followMasterRow() {
    if (!m_master || !m_master->isActive())
        return;
    const QVariant key = m_master->isEmpty() ? QVariant() : m_master->value(m_masterField);
    if (!sameValue(key, linkValue()))
        setLinkValue(key);
}

// Rows read again carry new bookmarks: then the key, or else the position, finds the row.
void DatasetReportSource::returnToSavedRow() {
    if (m_savedMark != 0 && m_dataset->gotoBookmark(m_savedMark))
        return;
    if (!m_savedKey.isNull() && m_dataset->locate(m_dataset->keyField(), m_savedKey))
        return;
    if (m_savedRecNo >= 0 && m_savedRecNo < m_dataset->recordCount())
        m_dataset->moveTo(m_savedRecNo);
}

void DatasetReportSource::release() {
    if (!m_holding)
        return;
    m_holding = false;
    m_pastEnd = false;
    if (m_dataset->isActive()) {
        try {
            // The link goes back before the row, because setLinkValue refreshes the rows that
            // returnToSavedRow then searches.
            if (m_master && !sameValue(linkValue(), m_savedLink))
                setLinkValue(m_savedLink);
            returnToSavedRow();
        } catch (const std::exception&) {
            // The rows were read moments ago; if reading them back fails the
            // dataset keeps the report's rows, and its views must still come back.
        }
    }
    m_dataset->enableControls();
}

} // namespace kalvero
