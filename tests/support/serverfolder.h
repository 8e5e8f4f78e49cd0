#pragma once
// A temporary folder for databases the Firebird server makes. The server works
// as its own user, so the folder and every folder above it must let it pass: a
// private TMPDIR (mode 700) would shut it out, and /tmp is used instead.

#include <QTemporaryDir>

class ServerFolder {
public:
    ServerFolder();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
