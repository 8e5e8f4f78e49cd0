#pragma once
// The command line of kalvero-cli read into a request: which command, with
// which files and options. Reading checks everything that can be checked
// without the database; a mistake is a CliUsageError (exit code 2).

#include "core/data/error.h"
#include "core/refbooks/csvimport.h"
#include "core/reports/reportexport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace kalvero {

class CliUsageError : public Error {
public:
    CliUsageError(const QString& message, QString command) : Error(message), m_command(std::move(command)) {}
    // The command whose help tells the right way ("" for the program's).
    const QString& command() const { return m_command; }

private:
    QString m_command;
};

enum class CliCommand { Help, Version, Backup, Restore, Import, Print, Check };

struct CliRequest {
    bool iniFile = false; // "INI" first: the settings file beside the program
    CliCommand command = CliCommand::Help;
    QString helpTopic; // the command whose help is asked for; empty: the program's

    int keep = 0; // backup: dated copies to keep; 0: the usual single copy

    QString backupFile; // restore
    QString newDatabase;

    CsvBook book = CsvBook::Works; // import
    QString csvFile;
    bool append = false;

    QString printout; // print: smeta, sections, koef, pays, act, objparam, tools, journal
    std::optional<qint64> estimateNumber;
    std::optional<int> estimateId;
    std::optional<qint64> section;
    std::optional<int> status;
    QDate from, to;
    ExportFormat format = ExportFormat::Pdf;
    QString output;
};

// `arguments` without the program's name.
CliRequest parseCliArguments(const QStringList& arguments);

// The names of the printouts in the order of the program's print menu.
const QStringList& cliPrintoutNames();
// The print command's handler name for a printout's name ("smeta": "Np_SmetaClick").
QString printHandlerOf(const QString& printout);

// The help of the program (empty topic) or of one command, with examples.
QString cliHelpText(const QString& topic);
// "kalvero-cli v.2017.02.25".
QString cliVersionText();

} // namespace kalvero
