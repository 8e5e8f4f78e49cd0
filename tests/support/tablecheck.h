#pragma once
// What the operation tests share: every row of some tables as text (to compare
// before and after), a write made to fail inside the database, and the text of
// a refusal.

#include "core/data/error.h"
#include "core/data/fb.h"

#include <QString>
#include <QStringList>

// "TABLE ORDER BY ...:" followed by each row as "COLUMN=value ..." (null as "null").
QString tableSnapshot(kalvero::FbConnection& connection, const QStringList& tablesWithOrder);

// From now on the matching write to `table` (`event` such as "BEFORE UPDATE",
// only when `condition` holds, if one is given) fails with "Сбой записи".
void failWrite(kalvero::FbConnection& connection, const QString& table, const QString& event,
               const QString& condition = QString());
inline const QString kFailedWriteText = QStringLiteral("Сбой записи");

// Gives the first pointer page of `table` another page type, as a damaged
// disk would. Closes the connection first; throws FileError when the file
// cannot be written.
void damagePointerPage(kalvero::FbConnection& connection, const QString& table);

// The message of the Refusal the operation throws; empty when it throws none.
template <class F> QString refusalOf(F&& operation) {
    try {
        operation();
    } catch (const kalvero::Refusal& e) {
        return e.message();
    }
    return QString();
}
