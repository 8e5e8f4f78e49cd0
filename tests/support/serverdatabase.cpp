/*
 * Creates the database through the server at a fixed name inside a fresh ServerFolder, and hands
 * out connections that use the same parameters.
 */
#include "serverdatabase.h"

#include "core/data/database.h"

// m_dir is declared before m_path, so the folder exists when m_path is built.
ServerDatabase::ServerDatabase() : m_path(m_dir.path() + QStringLiteral("/KALVERO.FDB")) {
    FbConnectParams p = params();
    p.forcedWrites = false; // test data need not survive a power cut
    createKalveroDatabase(p);
}

FbConnectParams ServerDatabase::params() const {
    FbConnectParams p;
    p.database = m_path;
    p.server = QStringLiteral("127.0.0.1");
    p.clientLibrary = FbClient::platformDefaultLibrary();
    return p;
}

std::unique_ptr<FbConnection> ServerDatabase::connect() const {
    auto connection = std::make_unique<FbConnection>();
    connection->open(params());
    return connection;
}
