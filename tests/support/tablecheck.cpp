#include "tablecheck.h"

using namespace kalvero;

QString tableSnapshot(FbConnection& connection, const QStringList& tablesWithOrder) {
    QString text;
    for (const QString& table : tablesWithOrder) {
        text += table + ":\n";
        for (const QVariantMap& row : connection.select("SELECT * FROM " + table)) {
            QStringList values;
            for (auto it = row.begin(); it != row.end(); ++it)
                values << it.key() + '=' + (it->isNull() ? QStringLiteral("null") : it->toString());
            text += values.join(' ') + '\n';
        }
    }
    return text;
}

void failWrite(FbConnection& connection, const QString& table, const QString& event,
               const QString& condition) {
    connection.execute(QStringLiteral("CREATE EXCEPTION E_FAILED_WRITE '%1'").arg(kFailedWriteText));
    const QString raise = condition.isEmpty()
                              ? QStringLiteral("EXCEPTION E_FAILED_WRITE;")
                              : QStringLiteral("IF (%1) THEN EXCEPTION E_FAILED_WRITE;").arg(condition);
    connection.execute(
        QStringLiteral("CREATE TRIGGER T_FAILED_WRITE FOR %1 %2 AS BEGIN %3 END").arg(table, event, raise));
}
