/*
 * Creates a database, then runs the schema script and the change-event triggers in that order on
 * the same connection. On any failure it closes the connection, deletes the file when no server is
 * named, and rethrows.
 */
#include "core/data/database.h"

#include "core/data/scriptrunner.h"

#include <QFile>

namespace kalvero {

void createKalveroDatabase(const FbConnectParams& params) {
    FbConnection connection;
    connection.create(params);
    try {
        ScriptRunner runner(connection);
        runner.execute(QString::fromUtf8(kSchemaSql));
        runner.execute(QString::fromUtf8(kChangeEventsSql));
        connection.close();
    } catch (...) {
        connection.close();
        if (params.server.trimmed().isEmpty())
            QFile::remove(params.database);
        throw;
    }
}

} // namespace kalvero
