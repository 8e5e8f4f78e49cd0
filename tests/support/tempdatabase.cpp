/*
 * Builds one template database per process and gives each TempDatabase its own copy, with a
 * connection opened lazily on demand.
 */
#include "tempdatabase.h"

#include "core/data/database.h"

#include <QFile>

using namespace kalvero;

namespace {

// One database made from the schema per test process; every TempDatabase is a copy of it.
QString templateDatabase() {
    static QTemporaryDir dir;
    static QString path;
    // If creation throws, path stays empty and the next call tries again in the same folder.
    if (path.isEmpty()) {
        FbConnectParams p;
        p.database = dir.path() + QStringLiteral("/TEMPLATE.FDB");
        p.clientLibrary = FbClient::platformDefaultLibrary();
        p.forcedWrites = false; // test data need not survive a power cut
        createKalveroDatabase(p);
        path = p.database;
    }
    return path;
}

} // namespace

// m_dir precedes m_path in the class, so its path is ready here.
TempDatabase::TempDatabase() : m_path(m_dir.path() + QStringLiteral("/KALVERO.FDB")) {
    if (!QFile::copy(templateDatabase(), m_path))
        throw FileError(QStringLiteral("Не удалось скопировать шаблон базы в %1").arg(m_path));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
}

FbConnectParams TempDatabase::params() const {
    FbConnectParams p;
    p.database = m_path;
    p.clientLibrary = FbClient::platformDefaultLibrary();
    return p;
}

FbConnection& TempDatabase::connection() {
    if (!m_connection)
        m_connection = std::make_unique<FbConnection>();
    // Reopens after a close, such as the one damagePointerPage makes, while reusing the same
    // object.
    if (!m_connection->isOpen())
        m_connection->open(params());
    return *m_connection;
}
