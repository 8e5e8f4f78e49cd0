// kalvero-cli run as an office runs it: a process of its own in a program
// folder with kalvero.ini beside it, over a temporary database. Each command's
// effect, its refusals and exit codes; its printouts against what the
// preview exports for the same estimate; its reading of the command line.
#include "cli/cliargs.h"
#include "cli/commandline.h"
#include "core/data/backup.h"
#include "core/data/inistore.h"
#include "core/data/passdigest.h"
#include "printfixture.h"
#include "scriptedprompts.h"
#include "tablecheck.h"
#include "testfiles.h"
#include "ui/reports/fpreview.h"

#include <QProcess>
#include <QtTest>

#include <unistd.h>

using namespace kalvero;

namespace {

// Outcome of one run of the command-line program. `code` stays -1 when the process did not start,
// did not end in time or did not exit normally, so any check against 0, 1 or 2 fails. `out` and
// `err` hold its whole standard output and error, decoded as UTF-8.
struct CliResult {
    int code = -1;
    QString out;
    QString err;
};

// A program folder: kalvero-cli, the report templates and kalvero.ini naming
// the database. `folder` may be one that holds templates already.
class Installation {
public:
    // `m_own` is declared before `m_folder`, so it is built first and its path is ready when the
    // initializer reads it. When `folder` is given, the own temporary folder is still created but
    // stays empty.
    explicit Installation(const QString& database, const QString& folder = QString())
        : m_folder(folder.isEmpty() ? m_own.path() : folder) {
        const QDir bin(QStringLiteral(KALVERO_BIN_DIR));
        // A hard link where it can be: the program is large, and its folder is where the link lies.
        const QString program = bin.filePath("kalvero-cli");
        // A hard link fails, for example, when the build folder and the temporary folder lie on
        // different file systems; the copy then takes its place.
        if (::link(QFile::encodeName(program).constData(),
                   QFile::encodeName(path("kalvero-cli")).constData()) != 0)
            QFile::copy(program, path("kalvero-cli"));
        // Templates are copied only into the test's own folder. A folder passed in, such as the
        // print fixture's, keeps the templates it already has.
        if (folder.isEmpty()) {
            for (const QString& name : bin.entryList({"*.fr3"}, QDir::Files))
                QFile::copy(bin.filePath(name), path(name));
        }
        // The ini file is written last, after the program and the templates are in place.
        setDatabase(database);
    }

    // Joins a bare file name onto the program folder; every path the tests check is built this
    // way.
    QString path(const QString& name) const { return QDir(m_folder).filePath(name); }
    // Ends with a separator so it can be joined to a name by plain concatenation; printRefuses
    // lists the folder through it.
    QString folder() const { return m_folder + '/'; }

    // Replaces the whole ini file with one [BASE] section naming `database`. The path goes in as
    // UTF-8 bytes exactly as given, so a relative path would be read against the program folder.
    void setDatabase(const QString& database) {
        writeFile(path("kalvero.ini"), "[BASE]\nDATABASE=" + database.toUtf8() + "\n");
    }

    // Runs kalvero-cli INI `arguments` in the program folder; `input` is its
    // standard input (closed after it), `env` added to the environment.
    CliResult run(const QStringList& arguments, const QHash<QString, QString>& env = {},
                  const QByteArray& input = {}, bool iniFile = true) const {
        QProcess process;
        // Starts from the test runner's own environment but drops the password variable, so only
        // `env` can hand the program a password; the accessPassword rows depend on this.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("KALVERO_PASSWORD");
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_folder);
        // With `iniFile` false, no INI word goes first, and the program has to find its settings
        // elsewhere (see settingsWithoutIniFile).
        process.start(path("kalvero-cli"), (iniFile ? QStringList{"INI"} : QStringList()) + arguments);
        CliResult result;
        // Waits up to 30 seconds to start and up to 180 seconds to finish; backup, restore and
        // printing run real database work.
        if (!process.waitForStarted(30000)) {
            result.err = "kalvero-cli did not start";
            return result;
        }
        // `input` is written and the write channel closed at once. A program that reads a password
        // from standard input then sees end of input instead of waiting; an empty `input` means an
        // empty, closed stdin.
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(180000)) {
            // A run that overruns is killed and reported through `err` with code -1, so the test
            // fails with that text instead of hanging.
            process.kill();
            result.err = "kalvero-cli did not end";
            return result;
        }
        // A crash counts as -1 whatever exit code Qt reports, so a crashed run never passes for a
        // success or a refusal.
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Both streams are read only after the process has ended, so `out` and `err` hold
        // everything it wrote.
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    // Deleted with the Installation, together with the program link, templates, ini file and
    // everything the runs wrote there.
    QTemporaryDir m_own;
    QString m_folder;
};

// Checks a run's exit code. On a mismatch it prints the code, the whole stdout and only the last
// 2000 characters of stderr, where the progress lines of backups can run long.
#define QVERIFY_RUN(result, expected)                                                                        \
    QVERIFY2((result).code == (expected),                                                                    \
             qPrintable(QStringLiteral("exit %1, expected %2\nstdout: %3\nstderr: %4")                       \
                            .arg((result).code)                                                              \
                            .arg(expected)                                                                   \
                            .arg((result).out, (result).err.right(2000))))

// The program prints paths with native separators, so the expected messages are built through this
// too.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A customer, an estimate and a section.
void fillData(FbConnection& c) {
    c.execute("INSERT INTO TYPE_CUST (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Частные', 0)");
    c.execute("INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME) VALUES (1, 1, 'Иванов')");
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT, TRE_IMG) VALUES (2, 'Дачи', 1, 0)");
    c.execute(
        "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES) VALUES (1, 2, 7, 0, '2017-02-25')");
}

// Each entry is a table with its ORDER BY, so snapshots compare row by row whatever order the
// database returns. CFG is included, so a change to its settings row also shows in a comparison.
const QStringList kDataTables = {"TYPE_CUST ORDER BY ID_TYPE", "CUSTOMERS ORDER BY ID_CUSTOMERS",
                                 "TREE ORDER BY TRE_ID", "SMETA ORDER BY ID_SMETA", "CFG ORDER BY CFG_ID"};
// The two tables a materials import rewrites. Password and import tests compare them before and
// after to prove nothing was written.
const QStringList kMaterialBook = {"TYPE_MATER ORDER BY ID_TYPE", "MATERIALS ORDER BY ID_MATERIAL"};

// A material of last year's catalogue, keyed as the program keys rows.
void addOldMaterial(FbConnection& c) {
    // Both keys are drawn from the generators, so rows the program adds later get keys past this
    // one. The material's ID_TYPE is the literal 1, not the key just drawn for the type.
    c.execute("INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (GEN_ID(GEN_TYPE_MATER_ID, 1), "
              "'Старое', 0)");
    c.execute("INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, PRICE) "
              "VALUES (GEN_ID(GEN_MATERIALS_ID, 1), 1, 'Прошлогодний', 'шт', 1)");
}

// The help a usage mistake points to.
QString helpHint(const QString& command) {
    // With an empty command the hint names general help with no trailing space. With "backup" it
    // ends in "help backup".
    return "Справка: kalvero-cli help" + (command.isEmpty() ? QString() : ' ' + command);
}

} // namespace

// Most tests start the real program as a child process through Installation. usageMistakes and
// requestsRead call the parser and CommandLine in this process instead.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void usageMistakes_data();
    void usageMistakes();
    void requestsRead();
    void helpAndVersion();
    void backupThenRestore();
    void restoreRefuses();
    void backupKeepsTheNewestDatedCopies();
    void accessPassword_data();
    void accessPassword();
    void settingsWithoutIniFile();
    void missingDatabase();
    void databaseOpenElsewhere();
    void importBooks();
    void importRefusesABadLine();
    void printMatchesThePreview_data();
    void printMatchesThePreview();
    void printJournalAndFormats();
    void printRefuses_data();
    void printRefuses();
    void checkFindsDamage();
};

// Each row gives a command line, the exact first line of stderr, and the command whose help the
// hint names.
void TestCli::usageMistakes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("command"); // whose help is pointed to
    const QString reports = "smeta, sections, koef, pays, act, objparam, tools, journal";
    // The line is split on spaces with empty parts dropped, so the "nothing" row passes an empty
    // list, not a list holding one empty string.
    auto row = [](const char* name, const QString& line, const QString& message, const QString& command) {
        QTest::newRow(name) << line.split(' ', Qt::SkipEmptyParts) << message << command;
    };
    // An empty command column means the hint names general help.
    row("nothing", "", "Не указана команда.", "");
    row("only INI", "INI", "Не указана команда.", "");
    row("unknown command", "frobnicate", "Неизвестная команда «frobnicate».", "");
    row("help of an unknown command", "help frobnicate", "Неизвестная команда «frobnicate».", "");
    row("keep zero", "backup --keep 0", "Значение параметра --keep должно быть не меньше 1.", "backup");
    row("keep not a number", "backup --keep=x", "Значение параметра --keep должно быть целым числом: «x».",
        "backup");
    row("keep without value", "backup --keep", "Параметру --keep нужно значение.", "backup");
    row("unknown option", "backup --full", "Неизвестный параметр «--full» команды backup.", "backup");
    row("restore one file", "restore a.fbk", "Укажите файл копии и новый файл базы данных.", "restore");
    row("restore three files", "restore a b c", "Лишний параметр «c».", "restore");
    row("unknown book", "import prices x.csv", "Неизвестный справочник «prices»: works, materials или tools.",
        "import");
    row("append with a value", "import works a.csv --append=yes", "Параметр --append не принимает значения.",
        "import");
    row("no estimate", "print smeta --pdf a.pdf", "Укажите смету: --estimate НОМЕР или --id КОД.", "print");
    row("estimate twice over", "print smeta --estimate 1 --id 2 --pdf a",
        "Укажите смету одним способом: --estimate или --id.", "print");
    row("same option twice", "print smeta --estimate 1 --estimate 2 --pdf a",
        "Параметр --estimate указан дважды.", "print");
    row("no output", "print smeta --estimate 1",
        "Укажите один файл результата: --pdf ФАЙЛ, --xlsx ФАЙЛ или --rtf ФАЙЛ.", "print");
    row("two outputs", "print smeta --estimate 1 --pdf a --rtf b",
        "Укажите один файл результата: --pdf ФАЙЛ, --xlsx ФАЙЛ или --rtf ФАЙЛ.", "print");
    // The list of report names in the message must match the program's own list in the same order.
    row("unknown printout", "print invoice --estimate 1 --pdf a",
        "Неизвестный отчет «invoice». Отчеты: " + reports + ".", "print");
    row("journal option on an estimate", "print smeta --estimate 1 --status new --pdf a",
        "Параметр --status относится только к печати журнала.", "print");
    row("estimate option on the journal", "print journal --estimate 1 --pdf a",
        "Параметр --estimate не относится к печати журнала.", "print");
    row("one date", "print journal --from 01.02.2017 --pdf a", "Укажите обе даты: --from и --to.", "print");
    row("no such date", "print journal --from 31.02.2017 --to 01.03.2017 --pdf a",
        "Дата «31.02.2017» не распознана: пишите ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.", "print");
    row("dates reversed", "print journal --from 2017-03-02 --to 01.03.2017 --pdf a",
        "Неверный диапазон: дата --from позже даты --to.", "print");
    row("unknown status", "print journal --status done --pdf a",
        "Значение параметра --status: new, work или closed.", "print");
    row("check with a file", "check extra", "Лишний параметр «extra».", "check");
}

// Mistakes are told before anything is read or opened, with the help to look at.
void TestCli::usageMistakes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QString, command);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    CommandLine commandLine(outStream, errStream, "/nonexistent/kalvero-cli");
    // kExitUsage is the same value the process returns; helpAndVersion checks it as exit code 2.
    QCOMPARE(commandLine.run(arguments), kExitUsage);
    // Exactly two lines on stderr, the message and the hint, and nothing on stdout.
    QCOMPARE(err, message + '\n' + helpHint(command) + '\n');
    QVERIFY(out.isEmpty());
}

void TestCli::requestsRead() {
    // Shows four rules at once: a lowercase "ini" still sets the ini flag, "--xlsx=j.xlsx" gives
    // the value after '=', and --from and --to each accept one of the two date formats.
    const CliRequest journal = parseCliArguments(
        QString("ini print journal --section 4 --status work --from 2017-03-01 --to 31.03.2017 --xlsx=j.xlsx")
            .split(' '));
    QVERIFY(journal.iniFile);
    QCOMPARE(journal.command, CliCommand::Print);
    QCOMPARE(journal.printout, QString("journal"));
    QCOMPARE(journal.section, std::optional<qint64>(4));
    QCOMPARE(journal.status, std::optional<int>(kStatusWork));
    QCOMPARE(journal.from, QDate(2017, 3, 1));
    QCOMPARE(journal.to, QDate(2017, 3, 31));
    QCOMPARE(journal.format, ExportFormat::Xlsx);
    QCOMPARE(journal.output, QString("j.xlsx"));

    // "SECTIONS" is taken case-insensitively and stored lowercase, and with no INI word `iniFile`
    // stays false.
    const CliRequest estimate =
        parseCliArguments({"print", "SECTIONS", "--id", "42", "--rtf", "--odd name.rtf"});
    QVERIFY(!estimate.iniFile);
    QCOMPARE(estimate.printout, QString("sections"));
    // The printout name maps to the print-menu handler that the preview path calls in
    // printMatchesThePreview.
    QCOMPARE(printHandlerOf(estimate.printout), QString("Np_SmetaRClick"));
    QCOMPARE(estimate.estimateId, std::optional<int>(42));
    QVERIFY(!estimate.estimateNumber);
    QCOMPARE(estimate.output, QString("--odd name.rtf")); // a value is taken as it stands

    const CliRequest import = parseCliArguments({"import", "Tools", "c.csv", "--append"});
    QCOMPARE(import.book, CsvBook::Tools);
    QVERIFY(import.append);
    // A missing --keep reads as 0. Backup then writes the fixed-name copy instead of dated ones,
    // as backupThenRestore and backupKeepsTheNewestDatedCopies show.
    QCOMPARE(parseCliArguments({"backup", "--keep", "7"}).keep, 7);
    QCOMPARE(parseCliArguments({"backup"}).keep, 0);
    // "--help" after a command sets the help topic to that command instead of being refused as an
    // unknown option.
    QCOMPARE(parseCliArguments({"print", "--help"}).helpTopic, QString("print"));
    // Every printout names a command of the print menu.
    for (const QString& name : cliPrintoutNames()) {
        const QString handler = printHandlerOf(name);
        QVERIFY2(std::any_of(TFPrint::commands().cbegin(), TFPrint::commands().cend(),
                             [&](const TFPrint::PrintCommand& c) { return c.handlerName == handler; }),
                 qPrintable(name));
    }
    QCOMPARE(cliPrintoutNames().size(), TFPrint::commands().size());
}

void TestCli::helpAndVersion() {
    // The connection is closed before the program starts: the embedded database can be opened by
    // one process only (see databaseOpenElsewhere).
    TempDatabase db;
    db.connection().close();
    Installation program(db.path());
    const CliResult help = program.run({"--help"});
    QVERIFY_RUN(help, 0);
    QVERIFY(help.out.startsWith("kalvero-cli — работа с базой Kalvero без окна"));
    QVERIFY(help.err.isEmpty());
    // For each command, "help X" and "X --help" must print the same text. It starts with the
    // command's name and holds at least one example line indented by two spaces.
    for (const QString& command : {"backup", "restore", "import", "print", "check"}) {
        QVERIFY2(help.out.contains("\n  " + command), qPrintable(command));
        const CliResult byHelp = program.run({"help", command});
        const CliResult byOption = program.run({command, "--help"});
        QVERIFY_RUN(byHelp, 0);
        QCOMPARE(byOption.out, byHelp.out);
        QVERIFY2(byHelp.out.startsWith("kalvero-cli " + command), qPrintable(byHelp.out));
        QVERIFY2(byHelp.out.contains("\n  kalvero-cli " + command), qPrintable(byHelp.out)); // an example
    }
    // The backup help carries a crontab line that sets the password variable, for scheduled
    // nightly copies.
    QVERIFY(program.run({"help", "backup"}).out.contains("30 2 * * * KALVERO_PASSWORD="));

    const CliResult version = program.run({"--version"});
    QVERIFY_RUN(version, 0);
    QCOMPARE(version.out, QString("kalvero-cli v.2017.02.25\n"));

    // The same usage mistake as in usageMistakes, now through the real process: exit code 2 and
    // the same two lines on stderr.
    const CliResult wrong = program.run({"backup", "--keep"});
    QVERIFY_RUN(wrong, 2);
    QCOMPARE(wrong.err, QString("Параметру --keep нужно значение.\n") + helpHint("backup") + '\n');
}

void TestCli::backupThenRestore() {
    TempDatabase db;
    fillData(db.connection());
    // Snapshot of the data tables, taken while the test's own connection is still open and before
    // the program ever touches the file.
    const QString before = tableSnapshot(db.connection(), kDataTables);
    db.connection().close();
    Installation program(db.path());

    const CliResult backup = program.run({"backup"});
    QVERIFY_RUN(backup, 0);
    // Without --keep, the copy gets a fixed name in the program folder. Stdout holds only the one
    // result line, and the backup service's own lines go to stderr.
    const QString copy = program.path("KALVERO.fbk");
    QCOMPARE(backup.out, "Резервная копия: " + native(copy) + '\n');
    QVERIFY(backup.err.contains("gbak:")); // the services' lines as progress
    QVERIFY(QFileInfo(copy).size() > 0);

    // A second backup keeps the first beside it.
    QVERIFY_RUN(program.run({"backup"}), 0);
    // A second backup without --keep moves the earlier copy to the name previousBackupName gives
    // it, and the new copy takes the fixed name.
    QVERIFY(QFileInfo(previousBackupName(copy)).size() > 0);

    // Both restore arguments are relative and are read against the program folder, its working
    // directory. The result line prints the full native path.
    const QString restored = program.path("restored/NEW.FDB");
    QVERIFY(QDir().mkpath(program.path("restored")));
    const CliResult restore = program.run({"restore", "KALVERO.fbk", "restored/NEW.FDB"});
    QVERIFY_RUN(restore, 0);
    QCOMPARE(restore.out, "База восстановлена: " + native(restored) + '\n');
    QVERIFY(restore.err.contains("gbak:"));
    // The target folder holds only the new database, with no temporary file left beside it.
    QCOMPARE(QDir(program.path("restored")).entryList(QDir::Files), QStringList{"NEW.FDB"});
    // Same connection settings, pointed at the restored file; its data tables must match the
    // snapshot taken before the backup.
    FbConnectParams params = db.params();
    params.database = restored;
    FbConnection copyConnection;
    copyConnection.open(params);
    QCOMPARE(tableSnapshot(copyConnection, kDataTables), before);
}

void TestCli::restoreRefuses() {
    TempDatabase db;
    db.connection().close();
    Installation program(db.path());
    QVERIFY_RUN(program.run({"backup"}), 0);

    // An existing file at the target is a refusal: exit 1, its contents untouched, and nothing on
    // stdout.
    writeFile(program.path("TAKEN.FDB"), "precious");
    const CliResult taken = program.run({"restore", "KALVERO.fbk", "TAKEN.FDB"});
    QVERIFY_RUN(taken, 1);
    QCOMPARE(taken.err, "Файл " + native(program.path("TAKEN.FDB")) +
                            " уже существует.\nБаза восстанавливается только в новый файл.\n");
    QCOMPARE(readFile(program.path("TAKEN.FDB")), QByteArray("precious"));
    QVERIFY(taken.out.isEmpty());

    const CliResult missing = program.run({"restore", "GONE.fbk", "NEW.FDB"});
    QVERIFY_RUN(missing, 1);
    QCOMPARE(missing.err, "Не найден файл копии " + native(program.path("GONE.fbk")) + '\n');

    // 8192 bytes of 'x' are not a backup. The failed restore must leave neither the target nor a
    // ".tmp" file of that name.
    writeFile(program.path("BROKEN.fbk"), QByteArray(8192, 'x'));
    const CliResult broken = program.run({"restore", "BROKEN.fbk", "NEW.FDB"});
    QVERIFY_RUN(broken, 1);
    QVERIFY(!QFile::exists(program.path("NEW.FDB")));
    QVERIFY(!QFile::exists(program.path("NEW.FDB.tmp")));
}

void TestCli::backupKeepsTheNewestDatedCopies() {
    TempDatabase db;
    db.connection().close();
    Installation program(db.path());
    // Two earlier nightly copies and a file of the user's own.
    writeFile(program.path("KALVERO-20261201-023000.fbk"), "oldest");
    writeFile(program.path("KALVERO-20261202-023000.fbk"), "older");
    writeFile(program.path("KALVERO-keep-me.fbk"), "mine");

    const CliResult backup = program.run({"backup", "--keep", "2"});
    QVERIFY_RUN(backup, 0);
    const QStringList copies = datedBackups(program.path("KALVERO.fbk"));
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies.first(), program.path("KALVERO-20261202-023000.fbk"));
    // The new copy is a real backup, more than 1000 bytes, unlike the few-byte text files written
    // above.
    QVERIFY(QFileInfo(copies.last()).size() > 1000);
    QCOMPARE(backup.out, "Резервная копия: " + native(copies.last()) + "\nУдалена старая копия: " +
                             native(program.path("KALVERO-20261201-023000.fbk")) + '\n');
    QVERIFY(QFile::exists(program.path("KALVERO-keep-me.fbk")));
    // With --keep, no fixed-name copy is written, and no ".tmp" is left beside the new dated copy.
    QVERIFY(!QFile::exists(program.path("KALVERO.fbk")));
    QVERIFY(!QFile::exists(copies.last() + ".tmp"));
}

void TestCli::accessPassword_data() {
    QTest::addColumn<QString>("command");
    // "-" is a marker meaning the password variable is not set at all, so stdin is the only source
    // left.
    QTest::addColumn<QString>("variable"); // "-": not set
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString wrong = "Неверный пароль доступа.\n";
    const QString none =
        "Для базы задан пароль доступа: укажите его в переменной окружения KALVERO_PASSWORD.\n";
    QTest::newRow("backup, variable right") << "backup"
                                            << "Секрет-42" << QByteArray() << 0 << QString();
    // Differs from the right password only in the case of the first letter, so the comparison must
    // be case-sensitive.
    QTest::newRow("backup, variable wrong") << "backup"
                                            << "секрет-42" << QByteArray() << 1 << wrong;
    // With no variable, the password is read from stdin; the trailing newline must not count as
    // part of it, or this row would fail.
    QTest::newRow("backup, piped in") << "backup"
                                      << "-" << QByteArray("Секрет-42\n") << 0 << QString();
    // No variable and an empty, closed stdin: the program asks for the variable instead of
    // waiting.
    QTest::newRow("backup, nothing given") << "backup"
                                           << "-" << QByteArray() << 1 << none;
    QTest::newRow("check, variable wrong") << "check"
                                           << "x" << QByteArray() << 1 << wrong;
    QTest::newRow("import, variable wrong") << "import"
                                            << "x" << QByteArray() << 1 << wrong;
    QTest::newRow("print, nothing given") << "print"
                                          << "-" << QByteArray() << 1 << none;
}

// With an access password nothing is read, written or copied without it.
void TestCli::accessPassword() {
    QFETCH(QString, command);
    QFETCH(QString, variable);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QString, message);
    TempDatabase db;
    fillData(db.connection());
    db.connection().execute("UPDATE CFG SET PASS = :P", {{"P", PasswordDigestText("Секрет-42")}});
    const QString before = tableSnapshot(db.connection(), kMaterialBook);
    db.connection().close();
    Installation program(db.path());
    // A valid one-line materials file, so an import row can fail only on the password.
    writeFile(program.path("m.csv"), "Смеси\n;;Штукатурка;мешок;450.50\n");

    QHash<QString, QString> env;
    if (variable != "-")
        env.insert("KALVERO_PASSWORD", variable);
    QStringList arguments{command};
    if (command == "import")
        arguments << "materials"
                  << "m.csv";
    if (command == "print")
        arguments << "smeta"
                  << "--estimate"
                  << "7"
                  << "--pdf"
                  << "out.pdf";
    const CliResult result = program.run(arguments, env, input);
    QVERIFY_RUN(result, code);
    // Only the backup rows succeed; a successful run must have written a copy.
    if (code == 0) {
        QVERIFY(QFileInfo(program.path("KALVERO.fbk")).size() > 0);
        return;
    }
    QCOMPARE(result.err, message);
    QVERIFY(result.out.isEmpty());
    // A refusal leaves no backup copy, no PDF and the materials book unchanged.
    QVERIFY(!QFile::exists(program.path("KALVERO.fbk")));
    QVERIFY(!QFile::exists(program.path("out.pdf")));
    FbConnection connection;
    connection.open(db.params());
    QCOMPARE(tableSnapshot(connection, kMaterialBook), before);
}

// Without INI the settings are the program's own store for its folder.
void TestCli::settingsWithoutIniFile() {
    TempDatabase db;
    db.connection().close();
    Installation program(db.path());
    QTemporaryDir config;
    const QString store =
        QDir(config.path()).filePath(platformStoreName(programFolderOf(program.path("kalvero-cli"))));
    writeFile(store, "[BASE]\nDATABASE=" + db.path().toUtf8() + "\n");
    QFile::remove(program.path("kalvero.ini"));

    const CliResult check = program.run({"check"}, {{"XDG_CONFIG_HOME", config.path()}}, {}, false);
    QVERIFY_RUN(check, 0);
    QVERIFY(check.out.endsWith("Ошибок не найдено.\n"));
    // Reading settings from the store must not create an ini file in the program folder.
    QVERIFY(!QFile::exists(program.path("kalvero.ini")));
}

// The ini file names a database in another temporary folder that does not exist. Backup and check
// both refuse with exit 1 and the path, and neither creates the file.
void TestCli::missingDatabase() {
    QTemporaryDir elsewhere;
    const QString gone = elsewhere.filePath("GONE.FDB");
    Installation program(gone);
    for (const QString& command : {"backup", "check"}) {
        const CliResult result = program.run({command});
        QVERIFY_RUN(result, 1);
        QCOMPARE(result.err, "Не найдена база данных " + native(gone) + '\n');
    }
    QVERIFY(!QFile::exists(gone));
}

// The program keeps an embedded database to itself while it runs: a job
// started meanwhile says so plainly.
void TestCli::databaseOpenElsewhere() {
    // connection() opens the database in this process and is not closed, so the child finds it
    // taken.
    TempDatabase db;
    db.connection(); // open in this process
    Installation program(db.path());
    const CliResult result = program.run({"backup"});
    QVERIFY_RUN(result, 1);
    // The message starts with the shared in-use text and a blank line, and no backup is written.
    QVERIFY2(result.err.startsWith(kDatabaseInUseText + "\n\n"), qPrintable(result.err));
    QVERIFY(!QFile::exists(program.path("KALVERO.fbk")));
}

// Worked numbers for price.csv: two top-level types and one subtype make 3 types, and there are 4
// items on 7 lines. The price "180,25" reads as 180.25 with a comma, while "договорная" is not a
// number and is stored as 0, counted in the second line.
void TestCli::importBooks() {
    TempDatabase db;
    addOldMaterial(db.connection());
    db.connection().close();
    Installation program(db.path());
    writeFile(program.path("price.csv"), "Сухие смеси\n;Штукатурки\n;;Штукатурка гипсовая;мешок;450.50\n"
                                         ";;Шпатлевка;мешок;520\nКраски\n;;Краска белая;л;180,25\n"
                                         ";;Краска под заказ;л;договорная\n");

    const CliResult appended = program.run({"import", "materials", "price.csv", "--append"});
    QVERIFY_RUN(appended, 0);
    QCOMPARE(appended.out, QString("Загружено: типов и подтипов 3, позиций 4 (строк в файле 7).\n"
                                   "Цена не распознана (записан 0): строк 1.\n"));
    // Progress goes to stderr, so stdout keeps only the summary.
    QVERIFY2(appended.err.contains("Загружено строк: 7 из 7\n"), qPrintable(appended.err));
    {
        FbConnection c;
        c.open(db.params());
        // With --append, the old material stays: 1 + 4 = 5 rows.
        QCOMPARE(c.execute("SELECT COUNT(*) AS N FROM MATERIALS").value("N").toInt(), 5);
        QCOMPARE(c.execute("SELECT PRICE FROM MATERIALS WHERE NAME = 'Штукатурка гипсовая'")
                     .value("PRICE")
                     .toDouble(),
                 450.5);
        QCOMPARE(
            c.execute("SELECT PRICE FROM MATERIALS WHERE NAME = 'Краска белая'").value("PRICE").toDouble(),
            180.25);
    }

    // Without --append, the book is emptied first: 4 rows, and the old material is gone.
    const CliResult cleared = program.run({"import", "materials", "price.csv"});
    QVERIFY_RUN(cleared, 0);
    FbConnection c;
    c.open(db.params());
    QCOMPARE(c.execute("SELECT COUNT(*) AS N FROM MATERIALS").value("N").toInt(), 4);
    QCOMPARE(c.execute("SELECT COUNT(*) AS N FROM MATERIALS WHERE NAME = 'Прошлогодний'").value("N").toInt(),
             0);
}

// A line that cannot be stored stops the import; the book stays as it was.
void TestCli::importRefusesABadLine() {
    TempDatabase db;
    addOldMaterial(db.connection());
    const QString before = tableSnapshot(db.connection(), kMaterialBook);
    db.connection().close();
    Installation program(db.path());
    // A name of 400 'W' characters is a line the database is expected to refuse. The first line
    // was valid, so the snapshot check below proves the whole import was undone, not only the bad
    // line.
    writeFile(program.path("bad.csv"),
              "Смеси\n;;Штукатурка;мешок;450\n;;" + QByteArray(400, 'W') + ";шт;1\n");

    const CliResult bad = program.run({"import", "materials", "bad.csv"});
    QVERIFY_RUN(bad, 1);
    QVERIFY(bad.out.isEmpty());
    QVERIFY2(!bad.err.trimmed().isEmpty(), "no message");
    // Without a single item the book is not emptied: nobody is there to be asked.
    writeFile(program.path("types.csv"), "Смеси\n;Штукатурки\n");
    const CliResult typesOnly = program.run({"import", "materials", "types.csv"});
    QVERIFY_RUN(typesOnly, 1);
    QCOMPARE(typesOnly.err, "В файле " + native(program.path("types.csv")) +
                                " нет ни одной позиции справочника. Справочник не очищен.\n");
    // A missing file is refused with a message naming its full path.
    const CliResult missing = program.run({"import", "works", "nothing.csv"});
    QVERIFY_RUN(missing, 1);
    QVERIFY2(missing.err.contains(native(program.path("nothing.csv"))), qPrintable(missing.err));
    FbConnection c;
    c.open(db.params());
    QCOMPARE(tableSnapshot(c, kMaterialBook), before);
}

void TestCli::printMatchesThePreview_data() {
    QTest::addColumn<QString>("printout");
    for (const QString& name : cliPrintoutNames()) {
        if (name != "journal") // its page shows the time it was printed
            QTest::newRow(qPrintable(name)) << name;
    }
}

// The same estimate through the preview's export and through the command
// line gives the same document.
void TestCli::printMatchesThePreview() {
    QFETCH(QString, printout);
    PrintFixture f;
    const QString previewFile = f.folder.filePath("preview.pdf");
    {
        ScriptedPrompts prompts;
        prompts.fileNames.enqueue(previewFile);
        TFPrint print(*f.data, f.folder.path() + '/');
        TFPreview preview;
        // Called by the print handler in place of showing a preview window. The report is detached
        // again before the handler's report goes out of scope.
        print.showPreview = [&](PreparedReport& report) {
            preview.setReport(&report, print.reportTitle());
            preview.N_ExportPdfClick();
            preview.setReport(nullptr);
        };
        f.showEstimate(15);
        const QString handler = printHandlerOf(printout);
        // Calls, through the member pointer, each menu command whose handler name matches the
        // printout.
        for (const TFPrint::PrintCommand& command : TFPrint::commands()) {
            if (command.handlerName == handler)
                (print.*command.handler)();
        }
        // No prompt other than the queued file name may have been shown; otherwise its text fails
        // the test.
        QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('\n')));
    }
    QVERIFY(QFileInfo(previewFile).size() > 0);
    // `print` holds a reference to `*f.data`, so it is reset first. Then the connection is closed
    // so the child process can open the database.
    f.print.reset();
    f.data.reset();
    f.db.connection().close(); // the command line opens the database itself

    // The fixture's folder already holds the templates, so Installation copies none there.
    Installation program(f.db.path(), f.folder.path());
    const CliResult result = program.run({"print", printout, "--estimate", "15", "--pdf", "cli.pdf"});
    QVERIFY_RUN(result, 0);
    QCOMPARE(result.out, "Записан файл " + native(program.path("cli.pdf")) + '\n');
    const QString text = pdfText(program.path("cli.pdf"));
    QCOMPARE(text, pdfText(previewFile));
    // The texts match, and they are not both empty: the estimate number is in the text and it has
    // more than 100 characters.
    QVERIFY2(text.contains("15") && text.size() > 100, qPrintable(text));
}

void TestCli::printJournalAndFormats() {
    PrintFixture f;
    f.print.reset();
    f.data.reset();
    f.db.connection().close();
    Installation program(f.db.path(), f.folder.path());

    // --status work keeps only estimates in work: one address is expected and two others are not.
    const CliResult work = program.run({"print", "journal", "--status", "work", "--pdf", "work.pdf"});
    QVERIFY_RUN(work, 0);
    const QString workText = pdfText(program.path("work.pdf"));
    QVERIFY2(workText.contains("ул. Ленина"), qPrintable(workText)); // № 15, in work
    QVERIFY2(!workText.contains("пр. Мира") && !workText.contains("ул. Садовая"), qPrintable(workText));

    // The two dates are written in the two accepted formats and bound the range on both ends.
    const CliResult march =
        program.run({"print", "journal", "--from", "01.03.2017", "--to", "2017-03-04", "--pdf", "march.pdf"});
    QVERIFY_RUN(march, 0);
    const QString marchText = pdfText(program.path("march.pdf"));
    QVERIFY2(marchText.contains("пр. Мира"), qPrintable(marchText)); // № 16 of 1 March
    QVERIFY2(!marchText.contains("ул. Ленина") && !marchText.contains("ул. Садовая"), qPrintable(marchText));

    // The XLSX file is a ZIP archive, so it starts with "PK"; the RTF file opens with "{\rtf" and
    // closes with '}'.
    QVERIFY_RUN(program.run({"print", "smeta", "--id", "1", "--xlsx", "smeta.xlsx"}), 0);
    QVERIFY(readFile(program.path("smeta.xlsx")).startsWith("PK"));
    QVERIFY_RUN(program.run({"print", "act", "--estimate", "15", "--rtf", "act.rtf"}), 0);
    const QByteArray rtf = readFile(program.path("act.rtf"));
    QVERIFY(rtf.startsWith("{\\rtf"));
    QVERIFY(rtf.trimmed().endsWith('}'));
}

void TestCli::printRefuses_data() {
    QTest::addColumn<QStringList>("arguments");
    // "duplicate", "no template" or "broken template"; empty leaves the fixture as it is.
    QTest::addColumn<QString>("how"); // what is done to the folder first
    // "%1" stands for the template's native path; an empty message accepts any non-empty stderr.
    QTest::addColumn<QString>("message");
    QTest::newRow("no such number") << QStringList{"--estimate", "99"} << ""
                                    << "Смета № 99 не найдена.";
    QTest::newRow("no such key") << QStringList{"--id", "999"} << ""
                                 << "Смета с кодом 999 не найдена.";
    // The row added for this case gives key 9 the number 15 as well. The message lists both keys,
    // so the fixture's estimate 15 has key 1, the key printJournalAndFormats prints by --id.
    QTest::newRow("number taken twice")
        << QStringList{"--estimate", "15"} << "duplicate"
        << "Номер 15 у нескольких смет (коды 1, 9): укажите смету параметром --id КОД.";
    QTest::newRow("template missing") << QStringList{"--estimate", "15"} << "no template"
                                      << "Не найден шаблон %1";
    QTest::newRow("template broken") << QStringList{"--estimate", "15"} << "broken template"
                                     << "";
}

// A refused or failed printout leaves no file, and an earlier file of that name as it was.
void TestCli::printRefuses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, how);
    QFETCH(QString, message);
    PrintFixture f;
    if (how == "duplicate")
        f.db.connection().execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES) VALUES "
                                  "(9, 1, 15, 0, '2017-04-01')");
    f.print.reset();
    f.data.reset();
    f.db.connection().close();
    Installation program(f.db.path(), f.folder.path());
    if (how == "no template")
        QVERIFY(QFile::remove(program.path("Smeta.fr3")));
    if (how == "broken template")
        writeFile(program.path("Smeta.fr3"), "<?xml version=\"1.0\"?><TfrxReport><broken");
    // An earlier out.pdf with known contents must survive every refusal unchanged.
    writeFile(program.path("out.pdf"), "earlier");

    const CliResult result =
        program.run(QStringList{"print", "smeta"} + arguments + QStringList{"--pdf", "out.pdf"});
    QVERIFY_RUN(result, 1);
    QVERIFY(result.out.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(result.err, QString(message).replace("%1", native(program.path("Smeta.fr3"))) + '\n');
    else
        QVERIFY(!result.err.trimmed().isEmpty());
    QCOMPARE(readFile(program.path("out.pdf")), QByteArray("earlier"));
    // Only out.pdf matches "out*", so no partial or temporary output file was left behind.
    QCOMPARE(QDir(program.folder()).entryList({"out*"}, QDir::Files), QStringList{"out.pdf"});
}

void TestCli::checkFindsDamage() {
    TempDatabase db;
    fillData(db.connection());
    db.connection().close();
    Installation program(db.path());
    // On a sound database, check prints the validation report on stdout, with one line per table
    // such as SMETA, and ends with the no-errors line.
    const CliResult good = program.run({"check"});
    QVERIFY_RUN(good, 0);
    QVERIFY(good.out.contains("Relation") && good.out.contains("(SMETA) is ok"));
    QVERIFY(good.out.endsWith("Ошибок не найдено.\n"));

    FbConnection c;
    c.open(db.params());
    // Damages a pointer page of SMETA. The next check exits 1 with the error in its report on
    // stdout, and stderr starts with a summary that counts the report lines.
    damagePointerPage(c, "SMETA");
    const CliResult damaged = program.run({"check"});
    QVERIFY_RUN(damaged, 1);
    QVERIFY2(damaged.out.contains("Error: Page"), qPrintable(damaged.out));
    QVERIFY(!damaged.out.contains("Ошибок не найдено."));
    QVERIFY2(damaged.err.startsWith("В базе данных найдены ошибки (строк отчета: "), qPrintable(damaged.err));
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
