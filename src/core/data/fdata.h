#pragma once
// The data module: the one connection Conn1 of the program, the script runner
// Q_Upd, the scratch query Q_Tmp and the backup settings. Connecting runs the
// after-connect sequence: pending upgrade scripts (upd*.sql in the program
// folder), the shared datasets, the access password.

#include "core/data/changewatch.h"
#include "core/data/fb.h"
#include "core/data/scriptrunner.h"
#include "core/data/shareddatasets.h"

#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QVector>
#include <memory>
#include <optional>

namespace kalvero {

// One statement at a time on the connection; no fixed statement of its own.
class ScratchQuery {
public:
    explicit ScratchQuery(FbConnection& connection) : m_connection(connection) {}
    // Runs a statement; the RETURNING or singleton row, if any.
    QVariantMap execute(const QString& sql, const QVariantMap& params = {});
    // All rows of a select.
    QVector<QVariantMap> select(const QString& sql, const QVariantMap& params = {});

private:
    FbConnection& m_connection;
};

// What the backup command needs besides the connection: set together with
// the connection's settings when the data module is created.
struct BackupSettings {
    QString databaseName;
    QString serverName;
    QString user = QStringLiteral("SYSDBA");
    QString password = QStringLiteral("quartzpen");
};

// One log entry: "dd.mm.yyyy hh:mm:ss " + text.
QString errLogEntry(const QDateTime& when, const QString& text);
// Reads the log whole, appends `entry` and writes everything back with CRLF
// line ends in the local 8-bit encoding. Throws FileError when it cannot.
void appendErrLog(const QString& logPath, const QString& entry);

// The shared datasets are part of the data module: FData()->Q_Smeta ...
class TFData : public QObject, public SharedDatasets {
    Q_OBJECT
public:
    explicit TFData(QObject* parent = nullptr);
    ~TFData() override;

    FbConnection Conn1;
    ScriptRunner Q_Upd; // its error hook is Q_UpdError, for every script run through it
    ScratchQuery Q_Tmp;
    BackupSettings Backup1;

    // Takes the settings from configValues() and connects when the database
    // file exists. A failure is reported here ("Ошибка подключения.") and
    // connectionFailed() hands the settings to the configuration window.
    void DataModuleCreate();
    // Opens Conn1 with the settings taken by DataModuleCreate() and runs the
    // after-connect sequence. When the sequence fails the connection is
    // closed again (nothing is bypassed) and the error leaves.
    void Conn1Connect();
    bool connected() const { return Conn1.isOpen(); }
    // Settings the connection opens with.
    const FbConnectParams& connectParams() const { return m_params; }

    // Runs every pending upgrade script, in ascending order of file name,
    // each at most once per pass.
    void UpdSQL();
    // Error hook of Q_Upd: logs the failed statement and goes on.
    void Q_UpdError(const FbError& error, const QString& statement, ScriptRunner::ErrorAction& action);

    QString errLogPath() const;

    // Through a server, other desktops' changes are announced by the database
    // and read again by the open datasets; null on a local file or when the
    // announcements could not be waited for (a line in err.log says why).
    ChangeWatch* changeWatch() const { return m_changeWatch.get(); }

signals:
    // Text for the status bar's database pane: the path in lower case after
    // connecting, empty after the connection has closed.
    void connectionPaneChanged(const QString& text);
    // The connection could not be opened with these settings.
    void connectionFailed(const QString& database, const QString& clientLibrary, const QString& server);

protected:
    // After every opening: scripts, status pane, shared datasets, password.
    void Conn1AfterConnect();
    // After every closing: clears the status pane.
    void Conn1AfterDisconnect();
    // Opens the shared datasets; runs after the scripts and before the password.
    virtual void openSharedDatasets();

private:
    void checkAccessPassword();
    // The settings row the password is read from: the first row of CFG.
    std::optional<QVariantMap> firstSettingsRow();
    QString firstPendingScript() const;
    QString readScript(const QString& path) const;
    // Gives the script the extension ".OLD"; false (and logged) when it cannot.
    bool retireScript(const QString& path);
    void logError(const QString& text);
    void watchChanges();
    void logWatchFailure(const QString& text);

    FbConnectParams m_params;
    std::unique_ptr<ChangeWatch> m_changeWatch;
};

// The data module of the running program (null before it is created).
TFData* FData();

} // namespace kalvero
