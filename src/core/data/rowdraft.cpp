#include "core/data/rowdraft.h"

#include <QRegularExpression>

namespace kalvero {

namespace {

// Column and table names come from the database's own description, never
// from typing; still, only plain names are put into a statement.
const QString& plainName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
    if (!plain.match(name).hasMatch())
        throw ProgramError(QStringLiteral("Недопустимое имя в записи: %1").arg(name));
    return name;
}

} // namespace

QVariant writeRow(FbConnection& connection, const RowDraft& row, const QString& generator,
                  NewRowNotice notice) {
    const QString& table = plainName(row.table);
    const QString& keyField = plainName(row.keyField);
    QVariantMap values = row.values;
    if (row.isNew) {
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
        if (notice == NewRowNotice::RowOnly && !key.isNull())
            connection.noteChanged(TableChanges().row(table, key.toLongLong()));
        else
            connection.noteChanged(TableChanges().table(table));
        return key;
    }
    if (values.isEmpty())
        return row.key;
    QStringList sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sets << QStringLiteral("%1 = :%1").arg(plainName(it.key()));
    values.insert(QStringLiteral("OLD_KEY"), row.key);
    const QVariantMap written =
        connection.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :OLD_KEY RETURNING %3")
                               .arg(table, sets.join(QStringLiteral(", ")), keyField),
                           values);
    if (written.value(keyField).isNull())
        throw Refusal(kRowGoneText);
    connection.noteChanged(TableChanges().row(table, row.key.toLongLong()));
    return row.key;
}

bool deleteRow(FbConnection& connection, const QString& table, const QString& keyField, const QVariant& key) {
    const QVariantMap gone = connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY RETURNING %2")
                                                    .arg(plainName(table), plainName(keyField)),
                                                {{QStringLiteral("KEY"), key}});
    if (gone.value(keyField).isNull())
        return false;
    connection.noteChanged(TableChanges().row(table, key.toLongLong()));
    return true;
}

} // namespace kalvero
