/*
 * Builds and runs INSERT, UPDATE and DELETE statements for rows over an FbConnection, every table,
 * column and generator name first passing plainName(). writeRow() inserts a new row, drawing its
 * key from a generator when it has none, or updates an edited one through updateStatement(), whose
 * WHERE also compares each changed column with the value it was read with. RETURNING the key shows
 * whether a row matched. A successful write is announced with noteChanged(). When no row matched,
 * the row is read again to tell a deleted row from one changed by someone else.
 */
#include "core/data/rowdraft.h"

#include <QRegularExpression>

namespace kalvero {

namespace {

// Column and table names come from the database's own description, never
// from typing; still, only plain names are put into a statement.
const QString& plainName(const QString& name) {
    // Only upper-case names pass, so a lower-case name throws ProgramError instead of reaching the
    // statement.
    static const QRegularExpression plain(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
    if (!plain.match(name).hasMatch())
        throw ProgramError(QStringLiteral("Недопустимое имя в записи: %1").arg(name));
    return name;
}

} // namespace

RowStatement updateStatement(const RowDraft& row) {
    const QString& table = plainName(row.table);
    const QString& keyField = plainName(row.keyField);
    RowStatement update;
    update.params = row.values;
    QStringList sets, unchanged;
    for (auto it = row.values.cbegin(); it != row.values.cend(); ++it)
        sets << QStringLiteral("%1 = :%1").arg(plainName(it.key()));
    // The columns written must still hold what was read from them.
    int n = 0;
    for (auto it = row.read.cbegin(); it != row.read.cend(); ++it) {
        if (!row.values.contains(it.key()))
            continue;
        // Numbered READ_n names keep these apart from the column parameters. Values {PRICE, QTY}
        // read as {PRICE} add " AND PRICE IS NOT DISTINCT FROM :READ_1", which also matches when
        // both values are null.
        const QString param = QStringLiteral("READ_%1").arg(++n);
        unchanged << QStringLiteral(" AND %1 IS NOT DISTINCT FROM :%2").arg(plainName(it.key()), param);
        update.params.insert(param, it.value());
    }
    update.checksRead = !unchanged.isEmpty();
    update.params.insert(QStringLiteral("OLD_KEY"), row.key);
    update.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :OLD_KEY%4 RETURNING %3")
                     .arg(table, sets.join(QStringLiteral(", ")), keyField, unchanged.join(QString()));
    return update;
}

QVariant writeRow(FbConnection& connection, const RowDraft& row, const QString& generator,
                  NewRowNotice notice) {
    const QString& table = plainName(row.table);
    const QString& keyField = plainName(row.keyField);
    QVariantMap values = row.values;
    if (row.isNew) {
        // A key given among the values wins over row.key.
        QVariant key = values.value(keyField, row.key);
        if (key.isNull() && !generator.isEmpty())
            key = connection.genId(plainName(generator));
        if (!key.isNull())
            values.insert(keyField, key);
        QStringList columns, params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            columns << plainName(it.key());
            params << ':' + it.key();
        }
        connection.execute(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
            values);
        // Announcing the row alone needs a known key; otherwise the whole table is announced.
        if (notice == NewRowNotice::RowOnly && !key.isNull())
            connection.noteChanged(TableChanges().row(table, key.toLongLong()));
        else
            connection.noteChanged(TableChanges().table(table));
        return key;
    }
    // Nothing changed, so no statement is run.
    if (values.isEmpty())
        return row.key;
    const RowStatement update = updateStatement(row);
    const QVariantMap written = connection.execute(update.sql, update.params);
    // RETURNING gives a null key when the WHERE matched no row.
    if (written.value(keyField).isNull()) {
        const QVector<QVariantMap> now =
            connection.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = :OLD_KEY").arg(table, keyField),
                              {{"OLD_KEY", row.key}});
        // Without read conditions, a missing match can only mean the row is gone; with them, a row
        // that still exists was changed by someone else.
        if (now.isEmpty() || !update.checksRead)
            throw Refusal(kRowGoneText);
        connection.noteRowConflict(table, row.key.toLongLong(), now.first());
        throw RowChangedError(table, row.key.toLongLong());
    }
    connection.noteChanged(TableChanges().row(table, row.key.toLongLong()));
    return row.key;
}

bool deleteRow(FbConnection& connection, const QString& table, const QString& keyField, const QVariant& key) {
    const QVariantMap gone = connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY RETURNING %2")
                                                    .arg(plainName(table), plainName(keyField)),
                                                {{QStringLiteral("KEY"), key}});
    // A null returned key means no row had that key, and nothing is announced.
    if (gone.value(keyField).isNull())
        return false;
    connection.noteChanged(TableChanges().row(table, key.toLongLong()));
    return true;
}

} // namespace kalvero
