#pragma once
// A Kalvero database created from the schema in a temporary folder, removed
// with the object.

#include "core/data/fb.h"

#include <QTemporaryDir>

using namespace kalvero;

class TempDatabase {
public:
    // Creates the database at once; QFAIL-style failures throw FbError.
    TempDatabase();
    QString folder() const { return m_dir.path() + '/'; }
    QString path() const { return m_path; }
    FbConnectParams params() const;
    // A connection opened on the database, owned by this object.
    FbConnection& connection();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<FbConnection> m_connection;
};
