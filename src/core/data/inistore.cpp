/*
 * Keeps the one settings store behind Ini1() in a function-local pointer and decides where it
 * lives: an INI file named after the executable when the first parameter is "INI", otherwise a
 * platform store named by a suffix computed from the program folder. Ini1() creates the store from
 * the application's own arguments on first use unless initIni1() ran before, and initIni1()
 * replaces it. The sync helpers turn a failed write into FileError or a single message per file,
 * and the section helpers look up top-level groups without regard to case.
 */
#include "core/data/inistore.h"

#include "core/data/error.h"
#include "core/data/util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <memory>

namespace kalvero {

namespace {

// Owns the current store; initIni1() replaces it and destroys the old one, so a QSettings& from
// Ini1() stays valid only until the next initIni1().
std::unique_ptr<QSettings>& store() {
    static std::unique_ptr<QSettings> s;
    return s;
}

// The trailing separator is part of the text that registrySuffix() sums, so "C:\Prog\" and
// "C:\Prog" give different stores.
QString folderOf(const QString& executablePath) {
    return QDir::toNativeSeparators(QFileInfo(executablePath).absolutePath()) + QDir::separator();
}

std::unique_ptr<QSettings> platformStore(const QString& programFolder, const QString& configFolder) {
    const QString name = platformStoreName(programFolder);
#ifdef Q_OS_WIN
    Q_UNUSED(configFolder);
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + name,
                                       QSettings::NativeFormat);
#else
    // Falls back from `configFolder` to the generic configuration location, then to the home
    // folder.
    QString folder = configFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return std::make_unique<QSettings>(QDir(folder).filePath(name), QSettings::IniFormat);
#endif
}

} // namespace

QSettings& Ini1() {
    if (!store()) {
        const QStringList args = QCoreApplication::arguments();
        // mid(1) drops the program name so that the first real parameter decides.
        initIni1(args.mid(1), QCoreApplication::applicationFilePath());
    }
    return *store();
}

void initIni1(const QStringList& parameters, const QString& executablePath, const QString& configFolder) {
    if (iniFileRequested(parameters))
        store() = std::make_unique<QSettings>(iniFilePathFor(executablePath), QSettings::IniFormat);
    else
        store() = platformStore(folderOf(executablePath), configFolder);
}

QString programExecutableIn(const QString& folder) {
#ifdef Q_OS_WIN
    return QDir(folder).filePath(QStringLiteral("kalvero.exe"));
#else
    return QDir(folder).filePath(QStringLiteral("kalvero"));
#endif
}

bool iniFileRequested(const QStringList& parameters) {
    return !parameters.isEmpty() && parameters.first().toUpper() == QLatin1String("INI");
}

QString iniFilePathFor(const QString& executablePath) {
    const QFileInfo info(executablePath);
    // completeBaseName() drops only the last extension: "/opt/k/kalvero.exe" gives
    // "/opt/k/kalvero.ini".
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + QStringLiteral(".ini"));
}

QString registrySuffix(const QString& programFolder) {
    // The first L bytes of the UTF-16LE text, L being the number of characters.
    quint32 sum = 0;
    const int length = int(programFolder.size());
    for (int i = 0; i < length; ++i) {
        // Character i/2 supplies byte i, so only the first half of the text is read: for "AB" the
        // bytes are 0x41 and 0x00 of 'A', sum 0x41, suffix "0041".
        const char16_t unit = programFolder.at(i / 2).unicode();
        sum += (i % 2 == 0) ? (unit & 0xFF) : (unit >> 8);
    }
    // The modulo keeps the sum at most 0xFFFE, and the padding makes the result four digits.
    return QStringLiteral("%1").arg(sum % 65535, 4, 16, QLatin1Char('0')).toUpper();
}

QString platformStoreName(const QString& programFolder) {
    return QStringLiteral("Smeta") + registrySuffix(programFolder);
}

QString settingsWriteFailedText(const QSettings& store) {
    return QStringLiteral("Не удается записать настройки в %1")
        .arg(QDir::toNativeSeparators(store.fileName()));
}

void syncSettings(QSettings& store) {
    store.sync();
    if (store.status() != QSettings::NoError)
        throw FileError(settingsWriteFailedText(store));
}

bool syncSettingsOrTell(QSettings& store) {
    // Lives for the whole run and holds file names, so a store that keeps failing is reported
    // once, while every failure still returns false.
    static QSet<QString> told;
    try {
        syncSettings(store);
        return true;
    } catch (const FileError& error) {
        if (!told.contains(store.fileName())) {
            told.insert(store.fileName());
            MsgError(error.message());
        }
        return false;
    }
}

QString iniSection(QSettings& store, const QString& section) {
    const QStringList groups = store.childGroups();
    for (const QString& group : groups) {
        // Returns the existing spelling so that reads reach that group; the first case-insensitive
        // match in childGroups() order wins.
        if (group.compare(section, Qt::CaseInsensitive) == 0)
            return group;
    }
    return section;
}

bool iniHasSection(QSettings& store, const QString& section) {
    const QStringList groups = store.childGroups();
    for (const QString& group : groups) {
        if (group.compare(section, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace kalvero
