#pragma once
// The configuration values (where the database and the client library are),
// the program folder, the NotINI flag and the version text, set once at start.

#include "core/data/fb.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace kalvero {

// Shown in the status bar and by the information commands.
inline const QString kVersionText = QStringLiteral("v.2017.02.25");

// Short date form used throughout the program (QDate::toString pattern).
inline const QString kShortDateFormat = QStringLiteral("dd.MM.yyyy");
// Long time form of log entries.
inline const QString kLongTimeFormat = QStringLiteral("hh:mm:ss");

// Section "BASE" of the settings store.
inline const QString kIniBase = QStringLiteral("BASE");
inline const QString kIniDatabase = QStringLiteral("DATABASE");
inline const QString kIniClientLib = QStringLiteral("CLIENTLIB");
inline const QString kIniServer = QStringLiteral("SERVER");
inline const QString kDefaultDatabaseName = QStringLiteral("KALVERO.FDB");

struct ConfigValues {
    QString database;      // path of the database file
    QString clientLibrary; // client library to load
    QString server;        // empty: the file is opened on this machine
    bool operator==(const ConfigValues&) const = default;
};

// The connection the values describe (the program's own user and password).
FbConnectParams connectParamsOf(const ConfigValues& values);

// The values read at start; the data module connects with them and the
// configuration window shows them. Writing the window does not change them.
ConfigValues& configValues();

// Russian whatever the machine's locale: the default locale (weekday and
// month names, "dd.MM.yyyy" dates, numbers in reports) and Qt's own texts.
void setupRussianInterface(QCoreApplication& app);

// Folder of the executable, native separators, always ending in a separator.
QString programFolder();
void setProgramFolder(const QString& folder);
QString programFolderOf(const QString& executablePath);

// True when the saved journal layout is not to be loaded during this run.
bool NotINI();
void setNotINI(bool value);
// "NOTINI" as the first parameter (any case) or the Ctrl key held at start.
bool notIniRequested(const QStringList& parameters, bool ctrlHeld);

// "gds32.dll" on Windows, the Firebird client library elsewhere.
QString defaultClientLibrary();

// Reads section "BASE" of `store` (writing it with the defaults when the
// section is missing) and returns the values; a bare "kalvero.fdb" in any
// case means the file in `folder`.
ConfigValues ReadIni(QSettings& store, const QString& folder);
// The same on Ini1() and programFolder(), into configValues().
void ReadIni();

// Writes the three values into section "BASE" as they are. Throws FileError
// when the store could not be written.
void WriteIniBase(QSettings& store, const ConfigValues& values);

} // namespace kalvero
