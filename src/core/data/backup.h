#pragma once
// The service commands of the main window that need no window of their own:
// backup through the Firebird services manager, clearing the database with
// the stored script CLEAR_ALL, and the texts of "Информация" and "Изменения".

#include "core/data/fb.h"
#include "core/data/scriptrunner.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace kalvero {

class Dataset;

inline const QString kBackupDoneText = QStringLiteral("Завершен Backup");
inline const QString kClearQuestion =
    QStringLiteral("Перед очисткой сделайте резервирование данных.\r\rОчистить базу?");
inline const QString kClearScriptName = QStringLiteral("CLEAR_ALL");
inline const QString kScriptNotFoundText = QStringLiteral("Не найден скрипт ");
inline const QString kClearDoneText = QStringLiteral("Выполненна");
inline const QString kHelpDocumentName = QStringLiteral("kalvero.rtf");
inline const QString kChangesFileName = QStringLiteral("Newver.txt");

// Receives each output line of a service as it arrives.
using LineHandler = std::function<void(const QString& line)>;

struct BackupParams {
    QString server;     // empty: the local (embedded) services manager
    QString database;   // database path as the server sees it, unchanged
    QString backupFile; // written by the server, so a path on the server's machine
    QString clientLibrary;
    QString user = QStringLiteral("SYSDBA");
    QString password = QStringLiteral("quartzpen");
    int port = 3050;

    // "service_mgr" locally, "server/port:service_mgr" through a server.
    QString serviceManager() const;
};

// Program folder + the database path's file name with the extension ".fbk".
QString backupFilePath(const QString& programFolder, const QString& databasePath);
// Backup of the database a connection was opened with, into the program folder.
BackupParams backupParamsFor(const FbConnectParams& connection, const QString& programFolder);

// Backs the database up (verbose, limbo transactions ignored, non-transportable
// format) and hands each non-empty output line, trimmed, to `onLine` as it
// arrives. Throws FbError with the services layer's message; the services
// manager is detached in every case.
void runBackup(const BackupParams& params, const LineHandler& onLine);

// A backup never destroys the last good one: it is written under a temporary
// name beside its file (`<file>.tmp`), and only when the services manager
// reports success does the old file become `<file>.bak` (replacing an older
// one) and the new one take the file's name. A failure, a kill or a full disk
// leaves the old file as it was and no temporary file behind (a stale one of
// a killed run is replaced by the next run). With a server on another machine
// the file's folder is not visible here and nothing can be renamed: the backup
// is then written under a name of its own with the date and time
// (`KALVERO-20261213-0530.fbk`), beside the others. Returns the file the new
// backup is in. Throws FbError (the services layer) or FileError (renaming).
QString backupSafely(const BackupParams& params, const LineHandler& onLine,
                     const QDateTime& now = QDateTime::currentDateTime());

// A backup under a dated name beside `params.backupFile` (see
// datedBackupName), made the same safe way: under a temporary name first.
// Afterwards only the newest `keep` dated copies stay; the older ones are
// deleted and their names returned in `removed`. The copies of another
// machine's folder are left as they are. Returns the new copy's name.
QString backupKeepingDated(const BackupParams& params, int keep, const LineHandler& onLine,
                           QStringList* removed = nullptr,
                           const QDateTime& now = QDateTime::currentDateTime());
// The dated copies beside `backupFile`, oldest first.
QStringList datedBackups(const QString& backupFile);

// Restores `params.backupFile` into the new database `params.database`
// through the services manager (verbose, lines to `onLine`). The server
// refuses a database file that exists. Throws FbError.
void runRestore(const BackupParams& params, const LineHandler& onLine);
// The restore of the command line: refuses (Refusal) when the database file
// exists or the backup file is missing. When the folder is this machine's,
// the database is restored under a temporary name and renamed when complete,
// so a failed restore leaves nothing under the name.
void restoreIntoNewFile(const BackupParams& params, const LineHandler& onLine);
QString restoreTargetExistsText(const QString& database);
QString backupMissingText(const QString& backupFile);

// Validates the database online through the services manager; the lines of
// its report go to `onLine`. Throws FbError.
void runValidation(const BackupParams& params, const LineHandler& onLine);
// True for a line of the validation report that tells of a fault.
bool validationLineReportsFault(const QString& line);
QString temporaryBackupName(const QString& backupFile);
QString previousBackupName(const QString& backupFile);
// "<name>-yyyyMMdd-hhmmss.fbk" beside `backupFile`.
QString datedBackupName(const QString& backupFile, const QDateTime& when);
// The message of a failed backup: the error, then that the previous file is
// intact when there is one.
QString backupFailedText(const QString& error, const QString& backupFile);

// The command "Резервировать": the safe backup, painting what is pending
// after each line, then "Завершен Backup" (and where the copy is when not
// under its usual name). A failure shows the error and that the previous copy
// is intact instead, and returns false.
bool backupDatabase(const BackupParams& params, const LineHandler& onLine);

// SCR_SQL of the row of `scripts` whose SCR_NAME equals `name` exactly
// (case and length); nothing when there is none.
std::optional<QString> findStoredScript(Dataset& scripts, const QString& name);

// The command "Очистить базу": asks first, re-reads the stored scripts, runs
// CLEAR_ALL through `runner` (whose error hook decides about failing
// statements), then `reconnect` closes and reopens the connection, and
// "Выполненна" is shown. Returns true when the script ran.
bool clearDatabase(Dataset& scripts, ScriptRunner& runner, const std::function<void()>& reconnect);

// "Версия: v.2017.02.25\rБаза: <path>\rСервер: <server or local>".
QString informationText(const QString& databasePath, const QString& server);

// The text of "Изменения": the lines of Newver.txt in the program folder,
// each followed by a line break, then "\rИзменения " + version. Nothing when
// the file does not exist.
std::optional<QString> changesText(const QString& programFolder);

// Opens kalvero.rtf of the program folder with the desktop's program for it;
// false (and nothing done) when the file does not exist.
bool openHelpDocument(const QString& programFolder);

} // namespace kalvero
