#include "tempdatabase.h"

#include "data/database.h"

TempDatabase::TempDatabase() : m_path(m_dir.path() + QStringLiteral("/KALVERO.FDB"))
{
    createKalveroDatabase(params());
}

FbConnectParams TempDatabase::params() const
{
    FbConnectParams p;
    p.database = m_path;
    p.clientLibrary = FbClient::platformDefaultLibrary();
    return p;
}

FbConnection& TempDatabase::connection()
{
    if (!m_connection) m_connection = std::make_unique<FbConnection>();
    if (!m_connection->isOpen()) m_connection->open(params());
    return *m_connection;
}
