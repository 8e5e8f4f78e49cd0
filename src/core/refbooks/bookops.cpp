/*
 * Book rows are deleted only while no other table refers to them. Each book table has one probe
 * statement, keyed by its upper-case name. isReferenced runs that statement with the row's key,
 * and deleteRow runs the probe and the delete in one transaction, refusing with BookText::Linked
 * when the probe finds a row.
 */
#include "core/refbooks/bookops.h"

#include "core/data/rowdraft.h"

#include <QHash>

namespace kalvero {

namespace {

// The statement that finds what refers to a row of each table (:K is its key).
const QHash<QString, QString>& referrers() {
    // Each branch stops at its first hit, so a probe returns at most one row, or two where UNION
    // ALL joins two tables. A type of customer, contractor or object counts as used only when an
    // estimate refers to a party of that type.
    static const QHash<QString, QString> statements{
        {QStringLiteral("TYPE_STORE"), QStringLiteral("SELECT FIRST 1 1 FROM STORES WHERE ID_TYPE = :K")},
        {QStringLiteral("STORES"),
         QStringLiteral("SELECT FIRST 1 1 FROM ST_MATERIALS WHERE ID_STORE = :K "
                        "UNION ALL SELECT FIRST 1 1 FROM S_TOOLS WHERE ID_STORE = :K")},
        {QStringLiteral("CUSTOMERS"), QStringLiteral("SELECT FIRST 1 1 FROM SMETA WHERE ID_CUSTOMERS = :K")},
        {QStringLiteral("CONTRACTORS"),
         QStringLiteral("SELECT FIRST 1 1 FROM SMETA WHERE ID_CONTRACTORS = :K")},
        {QStringLiteral("OBJECTS"), QStringLiteral("SELECT FIRST 1 1 FROM SMETA WHERE ID_OBJECTS = :K")},
        {QStringLiteral("TYPE_CUST"),
         QStringLiteral("SELECT FIRST 1 1 FROM SMETA s JOIN CUSTOMERS c ON c.ID_CUSTOMERS = s.ID_CUSTOMERS "
                        "WHERE c.ID_TYPE = :K")},
        {QStringLiteral("TYPE_CONT"),
         QStringLiteral(
             "SELECT FIRST 1 1 FROM SMETA s JOIN CONTRACTORS c ON c.ID_CONTRACTOR = s.ID_CONTRACTORS "
             "WHERE c.ID_TYPE = :K")},
        {QStringLiteral("TYPE_OBJ"),
         QStringLiteral("SELECT FIRST 1 1 FROM SMETA s JOIN OBJECTS o ON o.ID_OBJECT = s.ID_OBJECTS "
                        "WHERE o.ID_TYPE = :K")},
        {QStringLiteral("TYPE_MATER"),
         QStringLiteral("SELECT FIRST 1 1 FROM S_MATERIALS WHERE ID_TYPE = :K "
                        "UNION ALL SELECT FIRST 1 1 FROM ST_MATERIALS WHERE ID_TYPE = :K")},
        {QStringLiteral("TYPE_WORK"), QStringLiteral("SELECT FIRST 1 1 FROM S_WORKS WHERE ID_TYPE = :K")},
        {QStringLiteral("TYPE_TOOL"), QStringLiteral("SELECT FIRST 1 1 FROM S_TOOLS WHERE ID_TYPE = :K")},
    };
    return statements;
}

} // namespace

bool BookOps::isReferenced(const QString& table, const QVariant& key) {
    // A table missing from the map gives an empty statement, so its rows are never treated as
    // referenced and are deleted without a check.
    const QString statement = referrers().value(table.toUpper());
    return !statement.isEmpty() && !m_connection.select(statement, {{QStringLiteral("K"), key}}).isEmpty();
}

void BookOps::deleteRow(const QString& table, const QString& keyField, const QVariant& key) {
    // The probe and the delete share one transaction, so the refusal comes from the same view of
    // the data that the delete works on.
    TransactionScope scope(m_connection);
    if (isReferenced(table, key))
        throw Refusal(BookText::Linked);
    // A row someone else deleted first is gone all the same: the lists are told.
    if (!kalvero::deleteRow(m_connection, table, keyField, key))
        m_connection.noteChanged(TableChanges().row(table, key.toLongLong()));
    scope.commit();
}

} // namespace kalvero
