// The service commands against real embedded databases: backup through the
// services manager (restored again with gbak), clearing with the stored
// script, and the texts of "Информация" and "Изменения".
#include "core/app/helpdoc.h"
#include "core/data/backup.h"
#include "core/data/config.h"
#include "core/data/shareddatasets.h"
#include "scriptedprompts.h"
#include "tablecheck.h"
#include "tempdatabase.h"
#include "testfiles.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

// The table name is spliced into the SQL text, so only the fixed names of these tests are passed.
int rowCount(FbConnection& connection, const QString& table) {
    return connection.execute("SELECT COUNT(*) AS N FROM " + table).value("N").toInt();
}

// A customer, an estimate and a section: data that clearing removes.
void fillData(FbConnection& c) {
    // Customer type 1, customer 1 of that type, section 2 under section 1, and estimate 1 in
    // section 2. Section 1 itself is not added here, and clearEmptiesData expects one TREE row to
    // remain after clearing.
    c.execute("INSERT INTO TYPE_CUST (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Частные', 0)");
    c.execute("INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME) VALUES (1, 1, 'Иванов')");
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT, TRE_IMG) VALUES (2, 'Дачи', 1, 0)");
    c.execute(
        "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES) VALUES (1, 2, 7, 0, '2017-02-25')");
}

// Also lists CFG, CURR and SCRIPT, which fillData does not touch, so a restore must bring those
// back as well.
const QStringList kDataTables = {"TYPE_CUST", "CUSTOMERS", "TREE", "SMETA", "CFG", "CURR", "SCRIPT"};

// Counts follow the order of kDataTables, so two lists are equal only if each table matches.
QList<int> countsOf(FbConnection& c) {
    QList<int> counts;
    for (const QString& table : kDataTables)
        counts << rowCount(c, table);
    return counts;
}

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TestService : public QObject {
    Q_OBJECT

private slots:
    void backupFileName_data();
    void backupFileName();
    void backupRestores();
    void backupFailure_data();
    void backupFailure();
    void backupKeepsThePreviousOne();
    void failedBackupLeavesThePreviousOne_data();
    void failedBackupLeavesThePreviousOne();
    void restoreMakesANewDatabase();
    void restoreRefuses_data();
    void restoreRefuses();
    void datedBackupsKeepTheNewest();
    void validationReportsNoFaultOnAGoodDatabase();
    void validationFindsADamagedPage();
    void validationFaultLines_data();
    void validationFaultLines();
    void clearWithoutScript_data();
    void clearWithoutScript();
    void clearEmptiesData();
    void information_data();
    void information();
    void changes_data();
    void changes();
    void helpDocument();
    void shippedFiles_data();
    void shippedFiles();
    void helpRtfFromMarkdown();
    void languageFilesMatch();
};

// The backup file is the program folder, the database's base name and ".fbk". Case is kept, a
// backslash path is split too, and dots in folder names are ignored. For example,
// "D:\\Base\\SMETA.GDB" gives "/opt/kalvero/SMETA.fbk".
void TestService::backupFileName_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder elsewhere") << "/data/base/KALVERO.FDB"
                                      << "/opt/kalvero/KALVERO.fbk";
    QTest::newRow("bare file name") << "kalvero.fdb"
                                    << "/opt/kalvero/kalvero.fbk";
    QTest::newRow("windows path on a server") << "D:\\Base\\SMETA.GDB"
                                              << "/opt/kalvero/SMETA.fbk";
    QTest::newRow("no extension") << "/data/KALVERO"
                                  << "/opt/kalvero/KALVERO.fbk";
    QTest::newRow("dots in the folder") << "/data.v2/KALVERO.FDB"
                                        << "/opt/kalvero/KALVERO.fbk";
}

void TestService::backupFileName() {
    QFETCH(QString, database);
    QFETCH(QString, expected);
    QCOMPARE(backupFilePath("/opt/kalvero/", database), expected);
    // The port is left unset, yet the service manager name comes out with 3050. With no server at
    // all the name is the bare "service_mgr".
    FbConnectParams connection;
    connection.database = database;
    connection.server = "srv";
    const BackupParams params = backupParamsFor(connection, "/opt/kalvero/");
    QCOMPARE(params.backupFile, expected);
    QCOMPARE(params.database, database);
    QCOMPARE(params.serviceManager(), QString("srv/3050:service_mgr"));
    QCOMPARE(BackupParams().serviceManager(), QString("service_mgr"));
}

void TestService::backupRestores() {
    TempDatabase db;
    fillData(db.connection());
    const QList<int> before = countsOf(db.connection());
    QTemporaryDir program;
    const QString folder = program.path() + '/';

    ScriptedPrompts prompts;
    QStringList lines;
    const BackupParams params = backupParamsFor(db.params(), folder);
    // The callback gets the verbose output one line at a time. The result is true on success,
    // alongside the single success prompt.
    QVERIFY(backupDatabase(params, [&](const QString& line) { lines << line; }));
    QCOMPARE(prompts.texts(), QStringList{"Завершен Backup"});
    QCOMPARE(params.backupFile, folder + "KALVERO.fbk");
    QVERIFY(QFileInfo(params.backupFile).size() > 0);
    // Verbose output, line by line, trimmed and without empty lines.
    QVERIFY2(lines.size() > 10, qPrintable(lines.join('\n')));
    for (const QString& line : lines)
        QVERIFY(!line.isEmpty() && line == line.trimmed());
    QVERIFY(!lines.filter("SMETA").isEmpty());

    // The Firebird tools restore it to a database with the same rows.
    const QString restored = folder + "RESTORED.FDB";
    QProcess gbak;
    // gbak -c creates a new database from the backup. The two-minute wait bounds a stuck tool.
    gbak.start("gbak", {"-c", "-user", "SYSDBA", "-password", "quartzpen", params.backupFile, restored});
    QVERIFY(gbak.waitForFinished(120000));
    QVERIFY2(gbak.exitCode() == 0, gbak.readAllStandardError().constData());
    FbConnectParams restoredParams = db.params();
    restoredParams.database = restored;
    FbConnection copy;
    copy.open(restoredParams);
    // Equal counts for every listed table show that the backup held all rows.
    QCOMPARE(countsOf(copy), before);
    QCOMPARE(copy.execute("SELECT NAME FROM CUSTOMERS WHERE ID_CUSTOMERS = 1").value("NAME").toString(),
             QString("Иванов"));
}

void TestService::backupFailure_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("folder");  // under the temporary folder
    QTest::addColumn<QString>("message"); // part of the services layer's message
    // Two failures. The first is a target folder that does not exist below the temporary folder.
    // The second is a server address on port 3059. Each message column is a part of the expected
    // text.
    QTest::newRow("folder that cannot be written") << "" << 3050 << "missing/folder/"
                                                   << "cannot open backup file";
    QTest::newRow("server down") << "127.0.0.1" << 3059 << ""
                                 << "127.0.0.1";
}

void TestService::backupFailure() {
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    TempDatabase db;
    QTemporaryDir program;
    FbConnectParams connection = db.params();
    connection.server = server;
    connection.port = port;
    BackupParams params = backupParamsFor(connection, program.path() + '/' + folder);

    ScriptedPrompts prompts;
    QStringList lines;
    // A failure returns false, shows exactly one Error prompt, never shows the success text and
    // leaves no backup file behind.
    QVERIFY(!backupDatabase(params, [&](const QString& line) { lines << line; }));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.at(0).kind, MsgKind::Error);
    QVERIFY2(prompts.shown.at(0).text.contains(message), qPrintable(prompts.shown.at(0).text));
    QVERIFY(!prompts.texts().contains("Завершен Backup"));
    QVERIFY(!QFile::exists(params.backupFile));

    // The same failure reaches a caller of runBackup as FbError.
    QVERIFY_THROWS_EXCEPTION(FbError, runBackup(params, {}));
}

// A new backup replaces the old file only once it is complete; the old one
// stays beside it as ".bak", restorable.
void TestService::backupKeepsThePreviousOne() {
    TempDatabase db;
    fillData(db.connection());
    QTemporaryDir program;
    const BackupParams params = backupParamsFor(db.params(), program.path() + '/');
    ScriptedPrompts prompts;
    QVERIFY(backupDatabase(params, {}));
    QFile first(params.backupFile);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = first.readAll();
    first.close();

    // Deleting customers makes the second backup differ, so the .bak file can be told apart from
    // the new one.
    db.connection().execute("DELETE FROM CUSTOMERS");
    QVERIFY(backupDatabase(params, {}));
    QCOMPARE(prompts.texts(), (QStringList{"Завершен Backup", "Завершен Backup"}));
    QFile previous(previousBackupName(params.backupFile));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), firstBytes);
    // No file is left under the temporary name once the new backup is complete.
    QVERIFY(!QFile::exists(temporaryBackupName(params.backupFile)));
    QVERIFY(QFileInfo(params.backupFile).size() > 0);
}

// Whatever stops a backup, the last good file is byte for byte as it was,
// nothing is left under the temporary name, and the message says so.
void TestService::failedBackupLeavesThePreviousOne_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the backup file cannot be written") << "unwritable";
    QTest::newRow("the database is gone") << "no database";
}

void TestService::failedBackupLeavesThePreviousOne() {
    QFETCH(QString, how);
    TempDatabase db;
    QTemporaryDir program;
    BackupParams params = backupParamsFor(db.params(), program.path() + '/');
    ScriptedPrompts prompts;
    QVERIFY(backupDatabase(params, {}));
    QFile good(params.backupFile);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = good.readAll();
    good.close();
    // Only the prompts of the failing run are counted.
    prompts.clear();

    if (how == "unwritable")
        QVERIFY(
            QDir().mkpath(temporaryBackupName(params.backupFile) + "/x")); // a folder where the file would go
    else
        params.database = program.path() + "/GONE.FDB";
    QVERIFY(!backupDatabase(params, {}));

    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.at(0).kind, MsgKind::Error);
    QVERIFY2(prompts.lastText().endsWith("\rПредыдущая копия " + QDir::toNativeSeparators(params.backupFile) +
                                         " не изменена."),
             qPrintable(prompts.lastText()));
    QVERIFY(good.open(QIODevice::ReadOnly));
    QCOMPARE(good.readAll(), goodBytes);
    // No .bak is created when the new copy fails.
    QVERIFY(!QFile::exists(previousBackupName(params.backupFile)));
    // The temporary-name check is skipped for the unwritable case, because the test itself made a
    // folder there.
    if (how != "unwritable")
        QVERIFY(!QFile::exists(temporaryBackupName(params.backupFile)));
}

void TestService::restoreMakesANewDatabase() {
    TempDatabase db;
    fillData(db.connection());
    const QList<int> before = countsOf(db.connection());
    QTemporaryDir program;
    BackupParams params = backupParamsFor(db.params(), program.path() + '/');
    // runBackup throws on failure instead of prompting, so a failed backup stops the test here.
    runBackup(params, {});

    params.database = program.path() + "/NEW.FDB";
    QStringList lines;
    restoreIntoNewFile(params, [&](const QString& line) { lines << line; });
    QVERIFY2(!lines.filter("SMETA").isEmpty(), qPrintable(lines.join('\n')));
    // No file named the target plus ".tmp" remains after a successful restore.
    QVERIFY(!QFile::exists(params.database + ".tmp"));
    FbConnectParams restored = db.params();
    restored.database = params.database;
    FbConnection copy;
    copy.open(restored);
    QCOMPARE(countsOf(copy), before);
}

// Nothing existing is ever overwritten, and a failed restore leaves no file.
void TestService::restoreRefuses_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("target exists") << "exists";
    QTest::newRow("backup missing") << "missing";
    QTest::newRow("backup damaged") << "damaged";
}

void TestService::restoreRefuses() {
    QFETCH(QString, how);
    TempDatabase db;
    QTemporaryDir program;
    BackupParams params = backupParamsFor(db.params(), program.path() + '/');
    params.database = program.path() + "/NEW.FDB";
    if (how == "exists") {
        // The backup is made from the original database, because params.database already points at
        // the target.
        runBackup(backupParamsFor(db.params(), program.path() + '/'), {});
        writeFile(params.database, "precious");
        try {
            restoreIntoNewFile(params, {});
            QFAIL("restored over an existing file");
        } catch (const Refusal& refusal) {
            QCOMPARE(refusal.message(), "Файл " + QDir::toNativeSeparators(params.database) +
                                            " уже существует.\rБаза восстанавливается только в новый файл.");
        }
        QCOMPARE(readFile(params.database), QByteArray("precious"));
        // Returns early: the final checks are for targets that did not exist, and this one was
        // meant to survive.
        return;
    }
    if (how == "missing") {
        try {
            restoreIntoNewFile(params, {});
            QFAIL("restored from nothing");
        } catch (const Refusal& refusal) {
            QCOMPARE(refusal.message(),
                     "Не найден файл копии " + QDir::toNativeSeparators(params.backupFile));
        }
    } else {
        // 4096 bytes of 'x' stand where the backup file should be. The services layer rejects them
        // with FbError.
        writeFile(params.backupFile, QByteArray(4096, 'x'));
        QVERIFY_THROWS_EXCEPTION(FbError, restoreIntoNewFile(params, {}));
    }
    QVERIFY(!QFile::exists(params.database));
    QVERIFY(!QFile::exists(params.database + ".tmp"));
}

void TestService::datedBackupsKeepTheNewest() {
    TempDatabase db;
    QTemporaryDir program;
    const BackupParams params = backupParamsFor(db.params(), program.path() + '/');
    const QString folder = program.path() + '/';
    writeFile(folder + "KALVERO-notes.fbk", "not a dated copy");
    const QDateTime first(QDate(2026, 12, 1), QTime(2, 0, 0));
    QStringList written, removed;
    // Keeps two dated copies. Each of the four runs is a day after the previous one and returns
    // the path it wrote.
    for (int day = 0; day < 4; ++day)
        written << backupKeepingDated(params, 2, {}, &removed, first.addDays(day));
    // The name is the base name, then the run's date and time as yyyyMMdd-hhmmss, then ".fbk".
    QCOMPARE(written.first(), folder + "KALVERO-20261201-020000.fbk");
    // The two oldest are removed, in the order they were written.
    QCOMPARE(removed, written.mid(0, 2));
    QCOMPARE(datedBackups(params.backupFile), written.mid(2));
    // A file whose name does not match the dated pattern is not counted and not removed.
    QVERIFY(QFile::exists(folder + "KALVERO-notes.fbk"));
    QVERIFY(!QFile::exists(params.backupFile)); // the usual copy is a file of its own
    for (const QString& copy : written.mid(2))
        QVERIFY(QFileInfo(copy).size() > 0);
}

void TestService::validationReportsNoFaultOnAGoodDatabase() {
    TempDatabase db;
    fillData(db.connection());
    // The test's own connection is closed before validation runs.
    db.connection().close();
    QStringList lines;
    runValidation(backupParamsFor(db.params(), db.folder()), [&](const QString& line) { lines << line; });
    QVERIFY(!lines.isEmpty());
    QVERIFY2(!lines.filter("SMETA").isEmpty(), qPrintable(lines.join('\n')));
    for (const QString& line : lines)
        QVERIFY2(!validationLineReportsFault(line), qPrintable(line));
}

void TestService::validationFindsADamagedPage() {
    TempDatabase db;
    fillData(db.connection());
    // Damages the pointer page of SMETA, so at least one output line must be reported as a fault.
    damagePointerPage(db.connection(), "SMETA");
    QStringList lines;
    runValidation(backupParamsFor(db.params(), db.folder()), [&](const QString& line) { lines << line; });
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), validationLineReportsFault),
             qPrintable(lines.join('\n')));
}

void TestService::validationFaultLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("fault");
    // Lines with "ERRORS found", "WARNINGS found" or "corrupt" count as faults. "is ok" and
    // progress lines do not, and warnings count as faults too.
    QTest::newRow("relation ok") << "Relation 131 (SMETA) is ok" << false;
    QTest::newRow("page progress") << "process pointer page    0 of    1" << false;
    QTest::newRow("errors found") << "Relation 131 (SMETA) : 2 ERRORS found" << true;
    QTest::newRow("index corrupt") << "Index 2 is corrupt (missing entries for record 5)" << true;
    QTest::newRow("warnings") << "Relation 131 (SMETA) : 1 WARNINGS found" << true;
}

void TestService::validationFaultLines() {
    QFETCH(QString, line);
    QFETCH(bool, fault);
    QCOMPARE(validationLineReportsFault(line), fault);
}

void TestService::clearWithoutScript_data() {
    QTest::addColumn<QString>("storedName");
    // The stored name must match CLEAR_ALL exactly. Lower case, a trailing blank or another name
    // all mean no script is found.
    QTest::newRow("lower case") << "clear_all";
    QTest::newRow("trailing blank") << "CLEAR_ALL ";
    QTest::newRow("another script") << "CLEAR";
}

void TestService::clearWithoutScript() {
    QFETCH(QString, storedName);
    TempDatabase db;
    FbConnection& c = db.connection();
    fillData(c);
    c.execute("UPDATE SCRIPT SET SCR_NAME = :N", {{"N", storedName}});
    const QList<int> before = countsOf(c);
    SharedDatasets ds(c);
    ds.openAll();
    ScriptRunner runner(c);
    int reconnects = 0;

    ScriptedPrompts prompts;
    prompts.confirmAnswers << false;
    // Answering no returns false after the confirmation alone.
    QVERIFY(!clearDatabase(*ds.Q_Script, runner, [&] { ++reconnects; }));
    QCOMPARE(prompts.texts(),
             QStringList{"Перед очисткой сделайте резервирование данных.\r\rОчистить базу?"});

    prompts.clear();
    prompts.confirmAnswers << true;
    // Answering yes without a script shows an Error, never reconnects and changes no table.
    QVERIFY(!clearDatabase(*ds.Q_Script, runner, [&] { ++reconnects; }));
    QCOMPARE(prompts.texts(), QStringList({"Перед очисткой сделайте резервирование данных.\r\rОчистить базу?",
                                           "Не найден скрипт CLEAR_ALL"}));
    QCOMPARE(prompts.shown.at(1).kind, MsgKind::Error);
    QCOMPARE(reconnects, 0);
    QCOMPARE(countsOf(c), before);
}

void TestService::clearEmptiesData() {
    TempDatabase db;
    FbConnection& c = db.connection();
    fillData(c);
    // NUMBERS is set to 7 so that its reset to 0 by the clearing shows.
    c.execute("UPDATE CFG SET NUMBERS = 7");
    SharedDatasets ds(c);
    ds.openAll();
    // Q_Script is read before its rows are replaced. The clearing must still find the new row, as
    // the comment below says.
    ds.Q_Script->open();
    // A row added after the scripts were read is found: the command reads them again.
    c.execute("DELETE FROM SCRIPT");
    c.execute("INSERT INTO SCRIPT (SCR_ID, SCR_NAME, SCR_SQL) VALUES (5, 'CLEAR_ALL', :S)",
              {{"S", "DELETE FROM NO_SUCH_TABLE;\nEXECUTE PROCEDURE CLEAR_ALL_DATA;"}});
    QCOMPARE(ds.Q_Smeta->recordCount(), 1);

    ScriptRunner runner(c);
    QStringList failed;
    // The script is split into statements at ';'. The failing first statement is recorded without
    // the ';', and Continue lets the procedure call still run.
    runner.onError = [&](const FbError&, const QString& statement, ScriptRunner::ErrorAction& action) {
        failed << statement;
        action = ScriptRunner::ErrorAction::Continue;
    };
    int reconnects = 0;
    // Closes the datasets, reopens the connection and opens the datasets again. The test expects
    // exactly one call, made after the script.
    const auto reconnect = [&] {
        ++reconnects;
        ds.closeAll();
        c.close();
        c.open(db.params());
        ds.openAll();
    };
    ScriptedPrompts prompts;
    prompts.confirmAnswers << true;
    QVERIFY(clearDatabase(*ds.Q_Script, runner, reconnect));
    QCOMPARE(prompts.texts(),
             QStringList({"Перед очисткой сделайте резервирование данных.\r\rОчистить базу?", "Выполненна"}));
    QCOMPARE(prompts.shown.at(1).kind, MsgKind::Plain);
    QCOMPARE(failed, QStringList{"DELETE FROM NO_SUCH_TABLE"});
    QCOMPARE(reconnects, 1);
    for (const char* table : {"TYPE_CUST", "CUSTOMERS", "SMETA"})
        QCOMPARE(rowCount(c, table), 0);
    QCOMPARE(rowCount(c, "TREE"), 1); // the root section stays
    QCOMPARE(c.execute("SELECT NUMBERS FROM CFG").value("NUMBERS").toInt(), 0);
    QVERIFY(ds.Q_Smeta->isActive());
    // Q_Smeta held one row before the clearing. Its empty result shows it was read again over the
    // new connection.
    QCOMPARE(ds.Q_Smeta->recordCount(), 0);
}

void TestService::information_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("shown");
    // A server that is empty or only blanks is shown as "local"; any other name is shown as given.
    QTest::newRow("no server") << ""
                               << "local";
    QTest::newRow("only blanks") << "   "
                                 << "local";
    QTest::newRow("named server") << "office"
                                  << "office";
}

void TestService::information() {
    QFETCH(QString, server);
    QFETCH(QString, shown);
    // Three lines joined by \r: version, database path and server.
    QCOMPARE(informationText("/data/KALVERO.FDB", server),
             "Версия: v.2017.02.25\rБаза: /data/KALVERO.FDB\rСервер: " + shown);
}

void TestService::changes_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // The file's text is kept and followed by \r and the heading. An empty file gives only that,
    // and a missing final break is added as \r\n. The last row supplies bytes named as
    // windows-1251, whose lone \n comes out as \r\n.
    QTest::newRow("empty file") << QByteArray() << "\rИзменения v.2017.02.25";
    QTest::newRow("two lines") << QByteArray("Первая\r\nВторая\r\n")
                               << "Первая\r\nВторая\r\n\rИзменения v.2017.02.25";
    QTest::newRow("no final break") << QByteArray("Одна") << "Одна\r\n\rИзменения v.2017.02.25";
    QTest::newRow("windows-1251") << QByteArray("\xC8\xE7\xEC\xE5\xED\xE5\xED\xE8\xE5\n")
                                  << "Изменение\r\n\rИзменения v.2017.02.25";
}

void TestService::changes() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir program;
    const QString folder = program.path() + '/';
    // With no Newver.txt the result is an empty optional, not an empty string.
    QCOMPARE(changesText(folder), std::optional<QString>());
    writeFile(folder + "Newver.txt", content);
    QCOMPARE(changesText(folder), std::optional<QString>(expected));
}

void TestService::helpDocument() {
    QTemporaryDir program;
    const QString folder = program.path() + '/';
    UrlCatcher catcher;
    // Redirects file URLs to catcher.open, so nothing is really opened. The handler is unset at
    // the end so the normal behaviour returns.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // Without kalvero.rtf the call returns false and opens nothing. With it, exactly that file's
    // URL is opened.
    QVERIFY(!openHelpDocument(folder));
    QVERIFY(catcher.urls.isEmpty());
    writeFile(folder + "kalvero.rtf", "{\\rtf1 }");
    QVERIFY(openHelpDocument(folder));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder + "kalvero.rtf")});
    QDesktopServices::unsetUrlHandler("file");
}

void TestService::shippedFiles_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Russian.lng", "English.lng", "kalvero.md", "Newver.txt"})
        QTest::newRow(name) << name;
}

void TestService::shippedFiles() {
    QFETCH(QString, name);
    // The build puts every shipped file beside the program (and the tests).
    const QByteArray source = readFile(qEnvironmentVariable("KALVERO_SOURCE_DIR") + "/dist/" + name);
    QVERIFY(!source.isEmpty());
    // The copy beside the test binary must be byte for byte the file in dist.
    QCOMPARE(readFile(QCoreApplication::applicationDirPath() + '/' + name), source);
    if (name == kHelpMarkdownName) {
        // The help for word processors is written from it by the build: plain
        // ASCII with the Cyrillic as \uN? escapes, and balanced groups.
        const QByteArray rtf = readFile(QCoreApplication::applicationDirPath() + "/kalvero.rtf");
        QCOMPARE(rtf, helpRtf(QString::fromUtf8(source)));
        QVERIFY(rtf.startsWith("{\\rtf1"));
        int depth = 0;
        for (int i = 0; i < rtf.size(); ++i) {
            const char ch = rtf[i];
            QVERIFY2(uchar(ch) < 128, "not ASCII");
            if (ch == '\\')
                ++i; // an escaped character or the start of a control word
            else if (ch == '{')
                ++depth;
            else if (ch == '}')
                QVERIFY(--depth >= 0);
        }
        // Depth never goes below zero and ends at zero, so every group is closed.
        QCOMPARE(depth, 0);
        QVERIFY(rtf.contains("\\u1056?\\u1077?\\u1079?\\u1077?\\u1088?\\u1074?")); // "Резерв"
    }
}

// Headings, paragraphs, list items and bold of the help's Markdown, and RTF's
// own characters escaped.
void TestService::helpRtfFromMarkdown() {
    // One input covers a level-1 heading, two lines joined into one paragraph, braces and a
    // backslash, bold, a list item and a level-2 heading.
    const QByteArray rtf =
        helpRtf("# Смета\n\nПервая строка\nпродолжение {x}\\y **жирно**.\n\n- пункт\n## Ещё\n");
    // A level-1 heading uses spacing 240/120 and size 28, then returns to regular text at size 22.
    QVERIFY(rtf.contains(
        "\\pard\\sb240\\sa120\\b\\fs28 \\u1057?\\u1084?\\u1077?\\u1090?\\u1072?\\b0\\fs22\\par\n"));
    QVERIFY(rtf.contains(
        " \\u1087?\\u1088?\\u1086?\\u1076?\\u1086?\\u1083?\\u1078?\\u1077?\\u1085?\\u1080?\\u1077? "
        "\\{x\\}\\\\y \\b "));
    QVERIFY(rtf.contains("\\b0 .\\par\n"));
    QVERIFY(rtf.contains("\\pard\\fi-283\\li283\\sa60 \\bullet\\tab \\u1087?"));
    QVERIFY(rtf.contains("\\pard\\sb180\\sa100\\b\\fs24 \\u1045?"));
    // Blank lines add no paragraph of their own, so four paragraph ends remain.
    QCOMPARE(rtf.count("\\par\n"), 4); // heading, one joined paragraph, item, heading
}

// Both language files translate the same components.
void TestService::languageFilesMatch() {
    const QString dist = qEnvironmentVariable("KALVERO_SOURCE_DIR") + "/dist/";
    // Skips comment lines starting with ';' and lines with no '=' or with '=' first. The key is
    // the text before the first '=', and the value is all the rest, so values may contain '='.
    const auto keysOf = [](const QByteArray& bytes, QStringList* values) {
        QStringList keys;
        for (const QString& line : QString::fromUtf8(bytes).split(QRegularExpression("\r?\n"))) {
            const qsizetype eq = line.indexOf('=');
            if (line.startsWith(';') || eq <= 0)
                continue;
            keys << line.left(eq);
            *values << line.mid(eq + 1);
        }
        return keys;
    };
    QStringList russian, english;
    QStringList keys = keysOf(readFile(dist + "Russian.lng"), &russian);
    // The key lists must be equal in order, not just as sets.
    QCOMPARE(keysOf(readFile(dist + "English.lng"), &english), keys);
    QVERIFY(keys.size() > 250);
    // removeDuplicates returns how many were removed, so 0 means every key is unique.
    QCOMPARE(keys.removeDuplicates(), 0);
    for (const char* window : {"FMain", "FIni", "FCfg", "FSmeta", "FSprav", "FTypes", "FVib", "FConv",
                               "FStore", "FEMater", "FEWork", "FEKoef", "FEPay", "FEObjParam"})
        QVERIFY2(!keys.filter(QRegularExpression(QString("^%1\\.").arg(window))).isEmpty(), window);
    static const QRegularExpression cyrillic("[А-Яа-яЁё]");
    QVERIFY2(english.filter(cyrillic).isEmpty(), qPrintable(english.filter(cyrillic).join(", ")));
    // No Russian value is empty.
    QVERIFY(!russian.contains(QString()));
}

QTEST_MAIN(TestService)
#include "tst_service.moc"
