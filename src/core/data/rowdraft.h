#pragma once
// A row typed but not saved yet, as an operation takes it from a dataset, and
// the plain writing of such a row.

#include "core/data/fb.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kalvero {

// The table, the key (null for a new row whose key is drawn when it is
// written) and the values of the table's columns.
struct RowDraft {
    QString table;
    QString keyField;
    QVariant key;
    bool isNew = false;
    QVariantMap values; // a new row: every column that holds a value; an edited one: the changed columns
    QVariantMap read;   // an edited row: the changed columns as they were read

    // A row of `table` to be made with these values.
    static RowDraft added(const QString& table, const QString& keyField, const QVariantMap& values) {
        return {table, keyField, QVariant(), true, values, {}};
    }
    // These columns of the row `key` of `table` changed.
    static RowDraft changed(const QString& table, const QString& keyField, const QVariant& key,
                            const QVariantMap& values) {
        return {table, keyField, key, false, values, {}};
    }

    bool has(const QString& column) const { return values.contains(column); }
    QVariant value(const QString& column) const { return values.value(column); }
};

// How a new row is announced: as a change of its whole table (the lists that
// show the table read it again and show the row), or of that row only (the
// list it was typed into keeps it, the others show it when they are read
// again): for a table too large to read again at every new row.
enum class NewRowNotice { WholeTable, RowOnly };

// The statement that writes an edited row, and its parameters.
struct RowStatement {
    QString sql;
    QVariantMap params;
    bool checksRead = false; // it holds conditions on the values read
};
RowStatement updateStatement(const RowDraft& row);

// Writes a row: a new one is inserted with its values (its key drawn from
// `generator` when it has none), an edited one updated in the columns that
// changed, by its key. Notes the change on the connection and returns the key.
// Throws FbError; an edited row that is gone throws Refusal kRowGoneText.
//
// An edited row that carries the values its changed columns had when they
// were read (`read`) is written only while those columns still hold them:
// two people who change different fields of one row both keep their change,
// and a field someone else changed since it was read is not overwritten. Such
// a row throws RowChangedError, and the connection is told what the row holds
// now (FbConnection::noteRowConflict), so the dataset editing it shows it.
// Without `read` (totals, counters an operation works out itself) the columns
// are written as they are.
QVariant writeRow(FbConnection& connection, const RowDraft& row, const QString& generator,
                  NewRowNotice notice = NewRowNotice::WholeTable);

// Deletes the row of `table` whose `keyField` is `key` and notes the change;
// false when there was none.
bool deleteRow(FbConnection& connection, const QString& table, const QString& keyField, const QVariant& key);

inline const QString kRowGoneText = QStringLiteral("Запись удалена другим пользователем");
inline const QString kRowChangedText = QStringLiteral(
    "Запись изменена другим пользователем. Её новые значения прочитаны, ваши изменения не записаны.");

// A row that someone else changed since it was read: nothing was written.
class RowChangedError : public Refusal {
public:
    RowChangedError(const QString& table, qint64 key)
        : Refusal(kRowChangedText), m_table(table), m_key(key) {}
    const QString& table() const { return m_table; }
    qint64 key() const { return m_key; }

private:
    QString m_table;
    qint64 m_key;
};

} // namespace kalvero
