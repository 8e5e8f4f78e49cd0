#pragma once
// The band report engine: lays a template's bands out over the rows of its
// data sources and produces prepared pages.

#include "core/reports/preparedpages.h"
#include "core/reports/reportdatasource.h"
#include "core/reports/reporttemplate.h"

#include <QDateTime>
#include <QHash>

namespace kalvero {

class ReportEngine {
public:
    // Sources are not owned and must outlive the preparation; a source with
    // the name of an earlier one replaces it. Names match without case.
    void addDataSource(ReportDataSource* source);
    void removeDataSource(const QString& name);
    void clearDataSources();
    ReportDataSource* dataSource(const QString& name) const;

    // Lays `tpl` out. Without `append` the earlier pages are dropped first;
    // with it the pages go after them and page numbers run on. Every source
    // is left on the row it was on. Throws ReportError for an unknown dataset,
    // field or band (the earlier pages then stay as they were).
    void prepare(ReportTemplate& tpl, bool append = false);

    const PreparedReport& prepared() const { return m_prepared; }
    PreparedReport& prepared() { return m_prepared; }
    void clear() { m_prepared.clear(); }

    // The moment [Date] and [Time] show; unset means the clock at prepare().
    void setNow(const QDateTime& now) { m_now = now; }

private:
    QHash<QString, ReportDataSource*> m_sources; // upper-case name -> source
    PreparedReport m_prepared;
    QDateTime m_now;
};

} // namespace kalvero
