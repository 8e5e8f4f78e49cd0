#pragma once
// Conditions of the estimate journal, and the sections it is filed in: their
// checks as plain functions, and the section operations (one transaction each,
// announcing what they changed) used by the main window's journal.

#include "core/data/fb.h"
#include "core/data/rowdraft.h"
#include "core/estimate/estimateops.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>

namespace kalvero {

namespace JournalText {
inline const QString SectionLinked = QStringLiteral("Ошибка удаления\rЕсть связанные элементы");
inline const QString SectionCycle =
    QStringLiteral("Раздел нельзя поместить в него самого или в его подраздел");
} // namespace JournalText

// "STATUS=<code>" for the journal's additional WHERE.
QString journalStatusCondition(int status);
// Both limits included, dates written as YYYY-MM-DD.
QString journalDateCondition(const QDate& from, const QDate& to);

// Which estimates a printout of the journal lists: those of one section
// (the root: all), with a status, within dates (both limits included).
struct JournalSelection {
    qint64 section = 1;
    std::optional<int> status;
    QDate from, to; // both valid or both not
};
// The additional WHERE of the journal for `selection`: its conditions joined
// by AND; empty for none.
QString journalCondition(const JournalSelection& selection);

// The statement that finds anything filed in or under section `id`. Its text
// is joined without blanks around the number, as the database accepts it.
QString sectionLinksSql(qint64 id);
// True when an estimate is filed in section `id` or a section lies under it.
bool sectionHasLinkedItems(FbConnection& connection, qint64 id);

// True when giving section `id` the parent `newParent` would put it under
// itself: `newParent` is `id` or one of its subsections. `parents` maps every
// section to its parent.
bool parentMakesCycle(const QHash<qint64, qint64>& parents, qint64 id, qint64 newParent);

class JournalOps {
public:
    explicit JournalOps(FbConnection& connection) : m_connection(connection) {}

    // A section as typed (the writer of the sections dataset). Refusal
    // JournalText::SectionCycle when its new parent is itself or one of its
    // subsections. Returns its key.
    QVariant saveSection(const RowDraft& row);
    // Deletes a section. Refusal JournalText::SectionLinked while an estimate
    // is filed in it or a section lies under it.
    void deleteSection(qint64 id);

private:
    FbConnection& m_connection;
};

} // namespace kalvero
