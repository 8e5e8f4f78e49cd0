#pragma once
// Conditions of the estimate journal and the checks on sections: plain
// functions over the connection, used by the main window's journal.

#include <QDate>
#include <QHash>
#include <QString>

namespace kalvero {

class FbConnection;

// Estimate status codes.
inline constexpr int kStatusNew = 0;
inline constexpr int kStatusWork = 10;
inline constexpr int kStatusClosed = 20;

// "STATUS=<code>" for the journal's additional WHERE.
QString journalStatusCondition(int status);
// Both limits included, dates written as YYYY-MM-DD.
QString journalDateCondition(const QDate& from, const QDate& to);

// The statement that finds anything filed in or under section `id`. Its text
// is joined without blanks around the number, as the database accepts it.
QString sectionLinksSql(qint64 id);
// True when an estimate is filed in section `id` or a section lies under it.
bool sectionHasLinkedItems(FbConnection& connection, qint64 id);

// True when giving section `id` the parent `newParent` would put it under
// itself: `newParent` is `id` or one of its subsections. `parents` maps every
// section to its parent.
bool parentMakesCycle(const QHash<qint64, qint64>& parents, qint64 id, qint64 newParent);

} // namespace kalvero
