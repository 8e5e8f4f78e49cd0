/*
 * Runs one kalvero-cli command from start to finish. run() parses the arguments, answers help and
 * version without reading any settings, then installs the console prompts, reads the program's
 * settings into m_config and dispatches to one command method; readSettings must come first
 * because every other method reads m_config or programFolder(). Each command that touches the
 * database goes through openDatabase, which checks the file and the access password. Backup and
 * check open a connection only to pass that check and drop it before the service job starts. Any
 * std::exception ends the command with its message on `err` and exit code 1.
 */
#include "cli/commandline.h"

#include "cli/consoleprompts.h"
#include "core/app/printtofile.h"
#include "core/data/backup.h"
#include "core/data/fb.h"
#include "core/data/inistore.h"
#include "core/data/passdigest.h"
#include "core/estimate/estimateops.h"
#include "core/refbooks/csvimport.h"
#include "core/settings/settingsops.h"

#include <QDir>
#include <QFileInfo>

namespace kalvero {

namespace {

// Paths are shown to the user in the platform's own separators, e.g. "C:/base/K.FDB" as
// "C:\base\K.FDB" on Windows.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Looks the handler name up in the program's own print command table, so the command line prints
// exactly what the print menu would.
const TFPrint::PrintCommand& printCommandNamed(const QString& handlerName) {
    for (const TFPrint::PrintCommand& command : TFPrint::commands()) {
        if (command.handlerName == handlerName)
            return command;
    }
    // An unknown handler name is not a usage error: the name comes from printHandlerOf, not from
    // the user.
    throw ProgramError(QStringLiteral("Нет команды печати ") + handlerName);
}

} // namespace

CommandLine::CommandLine(QTextStream& out, QTextStream& err, const QString& executablePath)
    : m_out(out), m_err(err), m_executablePath(executablePath) {}

// Exit codes: kExitUsage when parsing fails, kExitDone for help, version and every command that
// returns normally, kExitFailed for any exception thrown while the command runs.
int CommandLine::run(const QStringList& arguments) {
    CliRequest request;
    try {
        request = parseCliArguments(arguments);
    } catch (const CliUsageError& usage) {
        // Points the user to the right help, e.g. a usage error of "print" ends with "Справка:
        // kalvero-cli help print", one with no command with "Справка: kalvero-cli help".
        const QString topic = usage.command().isEmpty() ? QString() : QLatin1Char(' ') + usage.command();
        m_err << usage.message() << QStringLiteral("\nСправка: kalvero-cli help") << topic << Qt::endl;
        return kExitUsage;
    }
    if (request.command == CliCommand::Help) {
        m_out << cliHelpText(request.helpTopic) << Qt::flush;
        return kExitDone;
    }
    if (request.command == CliCommand::Version) {
        m_out << cliVersionText() << Qt::endl;
        return kExitDone;
    }
    // Declared outside the try so that prompts raised while settings are read or the database is
    // opened already go to `err`; its destructor puts the previous handlers back on every way out
    // of run().
    ConsolePrompts prompts(m_err);
    try {
        readSettings(request);
        switch (request.command) {
        case CliCommand::Backup:
            backup(request);
            break;
        case CliCommand::Restore:
            restore(request);
            break;
        case CliCommand::Import:
            import(request);
            break;
        case CliCommand::Print:
            print(request);
            break;
        case CliCommand::Check:
            check();
            break;
        // Help and Version have already returned above, so this case only completes the switch.
        default:
            break;
        }
    } catch (const std::exception& error) {
        // consoleText turns the message-box line breaks of core messages into new lines before
        // printing.
        m_err << consoleText(errorText(error)) << Qt::endl;
        return kExitFailed;
    }
    return kExitDone;
}

// Finds the settings the same way the windowed program in this folder would, so both use one
// database.
void CommandLine::readSettings(const CliRequest& request) {
    // The settings of the program in the same folder, in the same store.
    const QString folder = programFolderOf(m_executablePath);
    // Must come before the commands run: backupParamsFor and printToFile read programFolder()
    // later.
    setProgramFolder(folder);
    const QStringList parameters = request.iniFile ? QStringList{QStringLiteral("INI")} : QStringList();
    // With "INI" given first, the settings come from the ini file beside the program, as with
    // kalvero itself.
    initIni1(parameters, programExecutableIn(folder));
    ReadIni();
    m_config = configValues();
}

// The file check only works locally: with a server configured the path is the server's and goes to
// the connection untouched. With no server and a missing file the command is refused before any
// connection attempt.
void CommandLine::openDatabase(FbConnection& connection) {
    // Through a server the path is the server's; here only a file of this machine is looked for.
    if (m_config.server.trimmed().isEmpty() && !QFileInfo(m_config.database).isFile())
        throw Refusal(QStringLiteral("Не найдена база данных ") + native(m_config.database));
    connection.open(connectParamsOf(m_config));
    // Checked right after opening, so every command that opens the database is refused before it
    // reads or writes anything.
    requireAccessPassword(connection);
}

// A database without a stored digest returns at once and never reads the console.
void CommandLine::requireAccessPassword(FbConnection& connection) {
    const QString stored = storedPasswordDigest(connection);
    if (!accessPasswordSet(stored))
        return;
    // Nothing entered means neither the environment variable nor a line on standard input.
    const std::optional<QString> entered = accessPasswordFromConsole(m_err);
    if (!entered) {
        // The connection is closed before each refusal so no connection outlives the failed check.
        connection.close();
        throw Refusal(QStringLiteral("Для базы задан пароль доступа: укажите его в переменной окружения %1.")
                          .arg(QLatin1String(kPasswordVariable)));
    }
    if (!accessPasswordAccepted(stored, *entered)) {
        connection.close();
        throw Refusal(QStringLiteral("Неверный пароль доступа."));
    }
}

void CommandLine::progressLine(const QString& line) {
    m_err << line << Qt::endl;
}

// Relative paths are made absolute against the current folder, e.g. "copy.fbk" run in /home/a
// becomes /home/a/copy.fbk; a server's paths are left exactly as written.
QString CommandLine::localPath(const QString& path) const {
    if (!m_config.server.trimmed().isEmpty())
        return path;
    return QFileInfo(path).absoluteFilePath();
}

void CommandLine::backup(const CliRequest& request) {
    {
        FbConnection connection;
        // The connection is destroyed at the end of this block: it exists only to pass the
        // password check, and the copy itself goes through the Firebird service.
        openDatabase(connection); // the password, before anything is copied
    }
    const BackupParams params = backupParamsFor(connectParamsOf(m_config), programFolder());
    const auto progress = [this](const QString& line) { progressLine(line); };
    // keep > 0 chooses dated copies and prints each old copy it deleted; keep 0 writes the single
    // usual copy.
    if (request.keep > 0) {
        QStringList removed;
        const QString written = backupKeepingDated(params, request.keep, progress, &removed);
        m_out << QStringLiteral("Резервная копия: ") << native(written) << Qt::endl;
        for (const QString& old : removed)
            m_out << QStringLiteral("Удалена старая копия: ") << native(old) << Qt::endl;
        return;
    }
    QString written;
    try {
        written = backupSafely(params, progress);
    } catch (const Error& error) {
        // Rewraps the failure so the message names the backup file that was being written.
        throw Error(backupFailedText(error.message(), params.backupFile));
    }
    m_out << QStringLiteral("Резервная копия: ") << native(written) << Qt::endl;
}

// Does not open the working database or ask for its password: only the service settings are used,
// with both paths replaced by the ones given.
void CommandLine::restore(const CliRequest& request) {
    BackupParams params = backupParamsFor(connectParamsOf(m_config), programFolder());
    params.backupFile = localPath(request.backupFile);
    params.database = localPath(request.newDatabase);
    restoreIntoNewFile(params, [this](const QString& line) { progressLine(line); });
    m_out << QStringLiteral("База восстановлена: ") << native(params.database) << Qt::endl;
}

void CommandLine::import(const CliRequest& request) {
    FbConnection connection;
    openDatabase(connection);
    // Progress is printed only when the completed tenth changes, e.g. with 250 lines done 0 to 24
    // is tenth 0 and done 25 is tenth 1, so at most eleven lines appear; -1 makes the first call
    // print. The 64-bit product keeps done * 10 from overflowing, and a total of 0 counts as
    // finished.
    int shownTenth = -1;
    const auto progress = [&](int done, int total) {
        const int tenth = total > 0 ? int(qint64(done) * 10 / total) : 10;
        if (tenth == shownTenth)
            return;
        shownTenth = tenth;
        progressLine(QStringLiteral("Загружено строк: %1 из %2").arg(done).arg(total));
    };
    const QString path = QFileInfo(request.csvFile).absoluteFilePath();
    // The whole file is read before the database is touched, so a file that cannot be read leaves
    // the book as it was.
    const CsvCatalogue catalogue = readCsvCatalogue(path);
    // The program asks before emptying a book for such a file; unattended, nobody can answer.
    if (!request.append && catalogue.items() == 0)
        throw Refusal(QStringLiteral("В файле %1 нет ни одной позиции справочника. Справочник не очищен.")
                          .arg(native(path)));
    // Without --append the book is emptied before the catalogue is loaded.
    const CsvImportResult result =
        importCsvCatalogue(connection, request.book, !request.append, catalogue, progress);
    m_out << QStringLiteral("Загружено: типов и подтипов %1, позиций %2 (строк в файле %3).")
                 .arg(result.types)
                 .arg(result.items)
                 .arg(result.lines)
          << Qt::endl;
    if (result.unrecognisedPrices > 0)
        m_out << QStringLiteral("Цена не распознана (записан 0): строк %1.").arg(result.unrecognisedPrices)
              << Qt::endl;
}

// An id takes precedence over a number; without an id the request must carry estimateNumber. A
// number shared by several estimates is refused with their codes, e.g. number 17 held by codes 3
// and 9 gives "(коды 3, 9)".
int CommandLine::resolveEstimate(FbConnection& connection, const CliRequest& request) {
    if (request.estimateId) {
        if (!estimateExists(connection, *request.estimateId))
            throw Refusal(QStringLiteral("Смета с кодом %1 не найдена.").arg(*request.estimateId));
        return *request.estimateId;
    }
    const QList<int> ids = estimatesNumbered(connection, *request.estimateNumber);
    if (ids.isEmpty())
        throw Refusal(QStringLiteral("Смета № %1 не найдена.").arg(*request.estimateNumber));
    if (ids.size() > 1) {
        QStringList keys;
        for (int id : ids)
            keys << QString::number(id);
        throw Refusal(
            QStringLiteral("Номер %1 у нескольких смет (коды %2): укажите смету параметром --id КОД.")
                .arg(*request.estimateNumber)
                .arg(keys.join(QStringLiteral(", "))));
    }
    return ids.first();
}

void CommandLine::print(const CliRequest& request) {
    FbConnection connection;
    openDatabase(connection);
    PrintToFileRequest job;
    // printHandlerOf maps the printout name to a handler name, which is then looked up among the
    // print commands.
    job.command = printCommandNamed(printHandlerOf(request.printout));
    job.format = request.format;
    job.fileName = QFileInfo(request.output).absoluteFilePath();
    // The journal printout takes the filter options; every other printout needs one resolved
    // estimate.
    if (printsTheJournal(job.command)) {
        job.journal.section = request.section.value_or(1);
        job.journal.status = request.status;
        job.journal.from = request.from;
        job.journal.to = request.to;
    } else {
        job.estimateId = resolveEstimate(connection, request);
    }
    // Declared after `connection`, so it is destroyed before the connection it reads through.
    SharedDatasets data(connection); // goes before the connection
    // The status texts as the program writes them in Russian.
    data.statusItems = [] { return SharedDatasets::defaultStatusItems(); };
    // All datasets are opened before printing; printToFile reads them.
    data.openAll();
    printToFile(data, programFolder(), job);
    m_out << QStringLiteral("Записан файл ") << native(job.fileName) << Qt::endl;
}

void CommandLine::check() {
    {
        FbConnection connection;
        openDatabase(connection);
    }
    // Every report line is printed as it arrives, and the lines reporting a fault are counted. Any
    // fault turns into a Refusal after the full report has been printed, so the exit code is 1.
    int faults = 0;
    runValidation(backupParamsFor(connectParamsOf(m_config), programFolder()), [&](const QString& line) {
        if (validationLineReportsFault(line))
            ++faults;
        m_out << line << Qt::endl;
    });
    if (faults > 0)
        throw Refusal(
            QStringLiteral("В базе данных найдены ошибки (строк отчета: %1). Сделайте резервную копию и "
                           "восстановите ее в новый файл.")
                .arg(faults));
    m_out << QStringLiteral("Ошибок не найдено.") << Qt::endl;
}

} // namespace kalvero
