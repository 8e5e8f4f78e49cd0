/*
 * Picks a base folder that every user can traverse and makes a world-writable temporary folder
 * under it.
 */
#include "serverfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool othersCanPass(const QString& folder) {
    // Walks from the folder up to the root; cdUp fails only at the root, so reaching it means
    // every level passed.
    for (QDir dir(QFileInfo(folder).absoluteFilePath());;) {
        if (!QFileInfo(dir.path()).permission(QFile::ExeOther))
            return false;
        if (!dir.cdUp())
            return true;
    }
}

QString baseFolder() {
    const QString temp = QDir::tempPath();
    return othersCanPass(temp) ? temp : QStringLiteral("/tmp");
}

} // namespace

// QTemporaryDir replaces XXXXXX with a unique suffix.
ServerFolder::ServerFolder() : m_dir(baseFolder() + QStringLiteral("/kalvero-server-XXXXXX")) {
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}
