#pragma once
// kalvero-cli: the routine jobs of an office without a window, on the
// program's own core: the same settings store, database, backup, import and
// print commands. Progress goes to `err`, the result to `out`.

#include "cli/cliargs.h"
#include "core/data/config.h"

#include <QTextStream>

namespace kalvero {

class FbConnection;

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1; // refused or failed: the message is on `err`
inline constexpr int kExitUsage = 2;  // the command line itself is wrong

class CommandLine {
public:
    // `executablePath`: the program's own file; its folder is the program folder.
    CommandLine(QTextStream& out, QTextStream& err, const QString& executablePath);

    // Runs the command `arguments` (without the program's name) name; returns the exit code.
    int run(const QStringList& arguments);

private:
    void readSettings(const CliRequest& request);
    // Opens the database of the settings and asks for the access password
    // when it has one. Refusal when the file is missing or the password wrong.
    void openDatabase(FbConnection& connection);
    void requireAccessPassword(FbConnection& connection);

    void backup(const CliRequest& request);
    void restore(const CliRequest& request);
    void import(const CliRequest& request);
    void print(const CliRequest& request);
    void check();

    int resolveEstimate(FbConnection& connection, const CliRequest& request);
    // A path as given, relative to the current folder; kept as written for a
    // server, whose paths are its own.
    QString localPath(const QString& path) const;
    void progressLine(const QString& line);

    QTextStream& m_out;
    QTextStream& m_err;
    QString m_executablePath;
    ConfigValues m_config;
};

} // namespace kalvero
