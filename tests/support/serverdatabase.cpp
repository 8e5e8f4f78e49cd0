#include "serverdatabase.h"

#include "core/data/database.h"

#include <QFile>

ServerDatabase::ServerDatabase() : m_path(m_dir.path() + QStringLiteral("/KALVERO.FDB")) {
    // The server works as its own user: the folder must be open to it.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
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
