/*
 * Builds the journal's extra WHERE text from a selection, and guards section edits. Saving a moved
 * section first loads every TRE_ID to TRE_ID_PARENT pair and refuses a move that would put a
 * section under itself. Deleting refuses while anything is filed in or under the section. Both
 * operations open a TransactionScope and reach commit only after their check and their write
 * succeed.
 */
#include "core/app/journalops.h"

#include "core/data/fb.h"

#include <QSet>

namespace kalvero {

QString journalStatusCondition(int status) {
    return QStringLiteral("STATUS=%1").arg(status);
}

QString journalDateCondition(const QDate& from, const QDate& to) {
    const QString format = QStringLiteral("yyyy-MM-dd");
    // The upper limit fills %1 and the lower %2; both comparisons are inclusive, so equal from and
    // to dates select that single day.
    return QStringLiteral("DATES<=CAST('%1' AS DATE) AND DATES>=CAST('%2' AS DATE)")
        .arg(to.toString(format), from.toString(format));
}

QString journalCondition(const JournalSelection& selection) {
    QStringList conditions;
    if (selection.status)
        conditions << journalStatusCondition(*selection.status);
    // A half-set range adds no date condition at all; with no status and no dates the result is an
    // empty string.
    if (selection.from.isValid() && selection.to.isValid())
        conditions << journalDateCondition(selection.from, selection.to);
    return conditions.join(QStringLiteral(" AND "));
}

QString sectionLinksSql(qint64 id) {
    const QString n = QString::number(id);
    return QStringLiteral("select 1 from smeta where id_groups=") + n +
           QStringLiteral("union select 1 from tree where tre_id_parent=") + n;
}

bool sectionHasLinkedItems(FbConnection& connection, qint64 id) {
    return !connection.select(sectionLinksSql(id)).isEmpty();
}

bool parentMakesCycle(const QHash<qint64, qint64>& parents, qint64 id, qint64 newParent) {
    // Walk up from the new parent; reaching the section itself means a cycle.
    QSet<qint64> seen;
    // Trace with parents {3→2, 2→1}: moving section 2 under 3 visits 3, then parents[3] = 2, which
    // equals id, so true. The walk also ends when a node has no stored parent, which is how
    // reaching the root stops it.
    for (qint64 node = newParent; parents.contains(node) || node == id; node = parents.value(node)) {
        if (node == id)
            return true;
        if (seen.contains(node))
            return false; // a loop already stored that does not pass through `id`
        seen.insert(node);
    }
    return false;
}

QVariant JournalOps::saveSection(const RowDraft& row) {
    TransactionScope scope(m_connection);
    const QString parentField = QStringLiteral("TRE_ID_PARENT");
    // Only an existing row whose parent field is present is checked; a new row has no key that
    // other sections could point to.
    if (!row.isNew && row.has(parentField)) {
        QHash<qint64, qint64> parents;
        for (const QVariantMap& section :
             m_connection.select(QStringLiteral("SELECT TRE_ID, TRE_ID_PARENT FROM TREE")))
            parents.insert(section.value(QStringLiteral("TRE_ID")).toLongLong(),
                           section.value(parentField).toLongLong());
        if (parentMakesCycle(parents, row.key.toLongLong(), row.value(parentField).toLongLong()))
            throw Refusal(JournalText::SectionCycle);
    }
    const QVariant key = writeRow(m_connection, row, QStringLiteral("GEN_TREE_ID"));
    scope.commit();
    return key;
}

void JournalOps::deleteSection(qint64 id) {
    TransactionScope scope(m_connection);
    if (sectionHasLinkedItems(m_connection, id))
        throw Refusal(JournalText::SectionLinked);
    deleteRow(m_connection, QStringLiteral("TREE"), QStringLiteral("TRE_ID"), id);
    scope.commit();
}

} // namespace kalvero
