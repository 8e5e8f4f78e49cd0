#pragma once
// A Kalvero database made by the Firebird server on 127.0.0.1:3050 (started
// by tests/fbserver.sh) in a temporary folder, removed with the object.
// Connections through the server stand for the desktops of an office.

#include "core/data/fb.h"
#include "serverfolder.h"

#include <memory>

using namespace kalvero;

class ServerDatabase {
public:
    // Creates the database at once; throws FbError.
    ServerDatabase();
    QString folder() const { return m_dir.path() + '/'; }
    QString path() const { return m_path; }
    FbConnectParams params() const;
    // A new connection through the server, owned by the caller.
    std::unique_ptr<FbConnection> connect() const;

private:
    ServerFolder m_dir;
    QString m_path;
};
