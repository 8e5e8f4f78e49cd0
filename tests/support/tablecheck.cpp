/*
 * Test helpers that read tables as text, plant a failing trigger, and corrupt a page in the
 * database file.
 */
#include "tablecheck.h"

#include <QFile>

using namespace kalvero;

QString tableSnapshot(FbConnection& connection, const QStringList& tablesWithOrder) {
    QString text;
    for (const QString& table : tablesWithOrder) {
        text += table + ":\n";
        // The entry follows FROM verbatim, so "ITEMS ORDER BY ID" fixes the row order; columns
        // come in the map's key order, not the table's.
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
    // The names are fixed, so a second call on the same database would try to create the exception
    // and trigger again.
    connection.execute(QStringLiteral("CREATE EXCEPTION E_FAILED_WRITE '%1'").arg(kFailedWriteText));
    const QString raise = condition.isEmpty()
                              ? QStringLiteral("EXCEPTION E_FAILED_WRITE;")
                              : QStringLiteral("IF (%1) THEN EXCEPTION E_FAILED_WRITE;").arg(condition);
    // For example, the condition NEW.ID = 5 gives the body IF (NEW.ID = 5) THEN EXCEPTION
    // E_FAILED_WRITE;.
    connection.execute(
        QStringLiteral("CREATE TRIGGER T_FAILED_WRITE FOR %1 %2 AS BEGIN %3 END").arg(table, event, raise));
}

void damagePointerPage(FbConnection& c, const QString& table) {
    const QVariantMap page =
        c.execute("SELECT p.RDB$PAGE_NUMBER AS N, (SELECT MON$PAGE_SIZE FROM MON$DATABASE) AS S "
                  "FROM RDB$PAGES p JOIN RDB$RELATIONS r ON r.RDB$RELATION_ID = p.RDB$RELATION_ID "
                  "WHERE r.RDB$RELATION_NAME = :T AND p.RDB$PAGE_TYPE = 4 AND p.RDB$PAGE_SEQUENCE = 0",
                  {{"T", table}});
    // The path is read before closing, since it comes from the connection's parameters.
    const QString path = c.params().database;
    c.close();
    QFile file(path);
    const char dataPageType = 5;
    // Page N starts at byte N × S, so page 3 of 8192 bytes starts at 24576; the first byte there
    // is overwritten.
    if (!file.open(QIODevice::ReadWrite) ||
        !file.seek(page.value("N").toLongLong() * page.value("S").toLongLong()) ||
        file.write(&dataPageType, 1) != 1)
        throw FileError("Не удается испортить страницу в " + path);
}
