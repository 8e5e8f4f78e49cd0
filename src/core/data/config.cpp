/*
 * Keeps the program-wide configuration state and reads and writes section BASE of a settings
 * store. The folder, the NotINI flag and the values read are function-local statics, so they exist
 * before any use. ReadIni supplies defaults and writes them when the section is missing. It also
 * resolves the bare default database name to the program folder. connectParamsOf carries the three
 * values over into connection parameters.
 */
#include "core/data/config.h"

#include "core/data/fb.h"
#include "core/data/inistore.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kalvero {

namespace {

// Empty until setProgramFolder is called.
QString& folderValue() {
    static QString folder;
    return folder;
}

// False unless setNotINI sets it.
bool& notIniValue() {
    static bool value = false;
    return value;
}

void writeBaseSection(QSettings& store, const ConfigValues& values) {
    store.beginGroup(iniSection(store, kIniBase));
    store.setValue(kIniDatabase, values.database);
    store.setValue(kIniClientLib, values.clientLibrary);
    store.setValue(kIniServer, values.server);
    store.endGroup();
}

// Gives native separators and exactly one trailing separator. On Windows "C:/Kalvero" becomes
// "C:\Kalvero\", and a folder that already ends in one is left as it is. An empty folder becomes a
// lone separator.
QString withSeparator(const QString& folder) {
    QString native = QDir::toNativeSeparators(folder);
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

} // namespace

ConfigValues& configValues() {
    static ConfigValues values;
    return values;
}

QString programFolder() {
    return folderValue();
}

void setProgramFolder(const QString& folder) {
    folderValue() = withSeparator(folder);
}

QString programFolderOf(const QString& executablePath) {
    return withSeparator(QFileInfo(executablePath).absolutePath());
}

bool NotINI() {
    return notIniValue();
}

void setNotINI(bool value) {
    notIniValue() = value;
}

bool notIniRequested(const QStringList& parameters, bool ctrlHeld) {
    // Holding Ctrl is enough on its own. Only the first parameter is checked, in any case, so
    // "notini" counts but NOTINI given second does not.
    return ctrlHeld || (!parameters.isEmpty() && parameters.first().toUpper() == QLatin1String("NOTINI"));
}

void setupRussianInterface(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The translator is parented to the application so it lives as long as the application does.
    // It is deleted at once when Qt's Russian base translation is not found; the Russian locale
    // stays set either way.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

QString defaultClientLibrary() {
    return FbClient::platformDefaultLibrary();
}

ConfigValues ReadIni(QSettings& store, const QString& folder) {
    // The folder plus the default name: folder "C:\Kalvero" gives "C:\Kalvero\KALVERO.FDB".
    const QString defaultDatabase = withSeparator(folder) + kDefaultDatabaseName;
    if (!iniHasSection(store, kIniBase)) {
        // A store that cannot take the defaults still gives them for this run.
        writeBaseSection(store, {defaultDatabase, defaultClientLibrary(), QString()});
        syncSettingsOrTell(store);
    }

    ConfigValues values;
    store.beginGroup(iniSection(store, kIniBase));
    // The defaults given to value() also cover a section that exists but lacks a key.
    values.database = store.value(kIniDatabase, defaultDatabase).toString();
    values.clientLibrary = store.value(kIniClientLib, defaultClientLibrary()).toString();
    values.server = store.value(kIniServer, QString()).toString();
    store.endGroup();

    // Only the bare name means "beside the program"; other relative paths stay as written.
    if (values.database.toUpper() == kDefaultDatabaseName)
        values.database = defaultDatabase;
    return values;
}

FbConnectParams connectParamsOf(const ConfigValues& values) {
    FbConnectParams params;
    params.database = values.database;
    params.clientLibrary = values.clientLibrary;
    params.server = values.server;
    return params;
}

void ReadIni() {
    // Uses whatever folder setProgramFolder stored. Before that call the folder is empty, and the
    // default database becomes a lone separator followed by the name.
    configValues() = ReadIni(Ini1(), programFolder());
}

void WriteIniBase(QSettings& store, const ConfigValues& values) {
    writeBaseSection(store, values);
    syncSettings(store); // every write reaches the store at once, or says it did not
}

} // namespace kalvero
