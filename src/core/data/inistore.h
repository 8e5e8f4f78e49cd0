#pragma once
// The settings store Ini1: named sections of named values shared by every
// window. Its location is chosen once at start from the first parameter:
// "INI" keeps an INI file beside the program, anything else the platform's
// store (the registry on Windows, an INI-format file in the user's
// configuration folder elsewhere), named by a suffix that depends on the
// program folder, so that each installation has settings of its own.

#include <QSettings>
#include <QString>
#include <QStringList>

namespace kalvero {

// The store chosen by initIni1(); used before that, it is the platform store
// chosen from the application's own arguments.
QSettings& Ini1();

// Chooses the store's location. `parameters` are the command-line parameters
// after the program name; `executablePath` the full path of the program;
// `configFolder` replaces the user's configuration folder when not empty.
// Called once at start (tests may call it again to start over).
void initIni1(const QStringList& parameters, const QString& executablePath,
              const QString& configFolder = QString());

// The program's own executable in `folder` ("kalvero", "kalvero.exe"): the
// command line beside it shares its settings store.
QString programExecutableIn(const QString& folder);

// True when the first parameter asks for the INI file beside the program.
bool iniFileRequested(const QStringList& parameters);

// "<program path without extension>.ini".
QString iniFilePathFor(const QString& executablePath);

// Four (or more) upper-case hex digits derived from the program folder: the
// sum of the first L bytes of the folder's UTF-16LE text (L = its length in
// characters), modulo 65535. Settings written by earlier installations were
// keyed this way, so the half-text rule stays.
QString registrySuffix(const QString& programFolder);

// The platform store's name: "Smeta" + registrySuffix().
QString platformStoreName(const QString& programFolder);

// Writes what is pending in `store` to its file (or registry key). Throws
// FileError naming the store when that failed.
void syncSettings(QSettings& store);
// The same for the writes made on the way (window placements, grid layouts,
// defaults at start): a failure is shown with MsgError once per store and run,
// not at every window; false then.
bool syncSettingsOrTell(QSettings& store);
// "Не удается записать настройки в <file>".
QString settingsWriteFailedText(const QSettings& store);

// The existing section of `store` (top level) whose name equals `section`
// without regard to case, else `section` itself. Sections are read this way
// because the registry compares key names without regard to case.
QString iniSection(QSettings& store, const QString& section);
bool iniHasSection(QSettings& store, const QString& section);

} // namespace kalvero
