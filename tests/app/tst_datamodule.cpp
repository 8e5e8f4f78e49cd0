// The data module against real embedded databases: connecting, the upgrade
// scripts with their error log, the access password and the status pane text.
#include "core/data/changewatch.h"
#include "core/data/config.h"
#include "core/data/fdata.h"
#include "core/data/passdigest.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace kalvero;

// Each test follows the same order: a fresh TempDatabase, configureFor (or a temporary folder set
// by hand), then ScriptedPrompts before TFData, so that any message or password prompt raised
// during DataModuleCreate is captured. After that come the checks on connected(), the captured
// prompts, the signals and the files left in the folder.
class TestDataModule : public QObject {
    Q_OBJECT

private slots:
    void twoScriptsInOnePass();
    void existingOldIsReplaced();
    void shippedEventsScriptUpgradesOlderDatabase();
    void failingStatementsAreLogged_data();
    void failingStatementsAreLogged();
    void sequenceFailureClosesConnection_data();
    void sequenceFailureClosesConnection();
    void renameFailureEndsPass();
    void accessPassword_data();
    void accessPassword();
    void statusPaneText();
    void connectionErrors_data();
    void connectionErrors();
    void missingFileIsNotOpened();
};

namespace {

// Points the configuration at the database and its folder.
void configureFor(const TempDatabase& db) {
    // The upd*.sql scripts and err.log that the tests check sit beside the database, so the
    // program folder and the database folder are the same here.
    setProgramFolder(db.folder());
    // Database path, client library and server name, in the same order in which connectionFailed
    // reports them back.
    configValues() = {db.path(), FbClient::platformDefaultLibrary(), QString()};
}

QStringList filesIn(const QString& folder) {
    // Folders and system entries are listed too, so an err.log or upd5.OLD made as a folder, and a
    // dangling link, show up in the comparisons. The sort is by name and case-sensitive, so the
    // upper-case KALVERO.FDB always comes before err.log and upd*.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

int rowCount(FbConnection& connection, const QString& table) {
    // A missing table makes execute fail rather than return zero, so a count of 0 still proves the
    // table was created.
    return connection.execute("SELECT COUNT(*) AS N FROM " + table).value("N").toInt();
}

// The error the database reports for a statement.
// The database's own words about a statement, as the error log keeps them.
QString errorOf(FbConnection& connection, const QString& statement) {
    // An empty result means the statement ran. The tests use this both to build the expected log
    // text and to show that a table is absent.
    try {
        connection.execute(statement);
    } catch (const FbError& e) {
        return e.engineText();
    }
    return QString();
}

// The database file TempDatabase leaves in its folder; it is the first entry of every expected
// listing.
const QString kFolderFiles = "KALVERO.FDB";

} // namespace

void TestDataModule::twoScriptsInOnePass() {
    TempDatabase db;
    configureFor(db);
    // upd2 needs the table upd1 makes: the order of file names counts.
    writeFile(db.folder() + "upd1.sql", "CREATE TABLE T1 (ID INTEGER, NAME VARCHAR(20));\n"
                                        "INSERT INTO T1 VALUES (1, 'один');\n");
    // The SET TERM lines switch the statement terminator to ^ for the procedure body and back, so
    // the script runner must honour the change.
    writeFile(db.folder() + "upd2.sql",
              "SET TERM ^ ;\n"
              "CREATE PROCEDURE P1 AS BEGIN INSERT INTO T1 VALUES (2, 'два'); END^\n"
              "SET TERM ; ^\n"
              "EXECUTE PROCEDURE P1;\n");
    ScriptedPrompts prompts;
    TFData data;
    data.DataModuleCreate();

    QVERIFY(data.connected());
    QCOMPARE(prompts.texts(), QStringList());
    // Both scripts ran and were renamed from .sql to .OLD, and no error log was written.
    QCOMPARE(filesIn(db.folder()), (QStringList{kFolderFiles, "upd1.OLD", "upd2.OLD"}));
    const auto rows = data.Conn1.select("SELECT ID, NAME FROM T1 ORDER BY ID");
    QCOMPARE(rows.size(), 2);
    // Row 1 (ID 2) was inserted by the procedure from upd2, into the table upd1 created.
    QCOMPARE(rows[1].value("NAME").toString(), QString("два"));

    // A second connect finds nothing left to run.
    data.Conn1.close();
    // With only .OLD files left, reconnecting adds no rows: the count stays at 2.
    data.Conn1Connect();
    QCOMPARE(rowCount(data.Conn1, "T1"), 2);
}

// A database made by an earlier version has no change announcements; the
// script shipped beside the program adds them at the next connect, and the
// changes of the tables are announced from then on.
void TestDataModule::shippedEventsScriptUpgradesOlderDatabase() {
    TempDatabase db;
    // ESCAPE makes the underscores in the LIKE pattern literal, so only names shaped
    // TR_<table>_CHANGED match.
    const QString triggers =
        "SELECT TRIM(RDB$TRIGGER_NAME) AS NAME FROM RDB$TRIGGERS WHERE TRIM(RDB$TRIGGER_NAME) LIKE "
        "'TR\\_%\\_CHANGED' ESCAPE '\\'";
    {
        FbConnection& c = db.connection();
        for (const QVariantMap& row : c.select(triggers))
            c.execute("DROP TRIGGER " + row.value("NAME").toString());
        QCOMPARE(c.select(triggers).size(), 0);
        c.close();
    }
    configureFor(db);
    // KALVERO_SOURCE_DIR must point at the source tree; without it the copy fails and so does the
    // test.
    QVERIFY(QFile::copy(QString::fromUtf8(qgetenv("KALVERO_SOURCE_DIR")) + "/dist/upd_events.sql",
                        db.folder() + "upd_events.sql"));
    ScriptedPrompts prompts;
    TFData data;
    data.DataModuleCreate();

    QVERIFY(data.connected());
    QCOMPARE(prompts.texts(), QStringList());
    QCOMPARE(filesIn(db.folder()), (QStringList{kFolderFiles, "upd_events.OLD"}));
    // One trigger for each table ChangeWatch lists.
    QCOMPARE(data.Conn1.select(triggers).size(), int(ChangeWatch::tables().size()));
    // Each posts its table's event and the one naming the attachment.
    const QString body = data.Conn1
                             .execute("SELECT RDB$TRIGGER_SOURCE AS S FROM RDB$TRIGGERS "
                                      "WHERE RDB$TRIGGER_NAME = 'TR_TREE_CHANGED'")
                             .value("S")
                             .toString();
    QVERIFY2(body.contains("POST_EVENT 'CHANGED_TREE';") &&
                 body.contains("POST_EVENT 'CHANGED_TREE_BY_' || CURRENT_CONNECTION;"),
             qPrintable(body));
    data.Conn1.close();
}

void TestDataModule::existingOldIsReplaced() {
    TempDatabase db;
    configureFor(db);
    // A leftover .OLD from earlier must not stop the rename of the new script.
    writeFile(db.folder() + "upd5.OLD", "-- the script of an earlier release\n");
    const QByteArray script = "CREATE TABLE T5 (ID INTEGER);\n";
    writeFile(db.folder() + "upd5.sql", script);
    ScriptedPrompts prompts;
    TFData data;
    data.DataModuleCreate();

    QVERIFY(data.connected());
    QCOMPARE(filesIn(db.folder()), (QStringList{kFolderFiles, "upd5.OLD"}));
    // The new script's text replaced the old file's.
    QCOMPARE(readFile(db.folder() + "upd5.OLD"), script);
    // T5 exists and is empty, so the script ran before its rename.
    QCOMPARE(rowCount(data.Conn1, "T5"), 0);
}

void TestDataModule::failingStatementsAreLogged_data() {
    QTest::addColumn<QByteArray>("oldLog");
    // Without an old log, every stamp in the file must fall within the time window.
    QTest::newRow("first entry creates the log") << QByteArray();
    QTest::newRow("appended to an existing log") << QByteArray("01.01.2017 10:00:00 старая запись\n");
}

void TestDataModule::failingStatementsAreLogged() {
    QFETCH(QByteArray, oldLog);
    TempDatabase db;
    configureFor(db);
    const QString log = db.folder() + "err.log";
    if (!oldLog.isEmpty())
        writeFile(log, oldLog);
    const QStringList statements = {"INSERT INTO NO_SUCH_TABLE VALUES (1)",
                                    "UPDATE CFG SET NO_SUCH_COLUMN = 'x'\n  WHERE CFG_ID = 1"};
    writeFile(db.folder() + "upd3.sql", (statements.join(";\n") + ";\n").toUtf8());

    ScriptedPrompts prompts;
    TFData data;
    // The log stamps have whole seconds, so the window is widened by one second on each side.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    data.DataModuleCreate();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QVERIFY(data.connected()); // nothing of it is shown, the sequence goes on
    QCOMPARE(prompts.texts(), QStringList());
    QCOMPARE(filesIn(db.folder()), (QStringList{kFolderFiles, "err.log", "upd3.OLD"}));

    QString content = QString::fromLocal8Bit(readFile(log));
    // Every line, including the last, must end in CR LF.
    QVERIFY(content.endsWith("\r\n"));
    // Any LF not preceded by CR fails here.
    QVERIFY(!content.contains(QRegularExpression("[^\r]\n")));
    // Every entry starts with "dd.mm.yyyy hh:mm:ss " of the moment of the failure.
    static const QRegularExpression stamp("^(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d) ",
                                          QRegularExpression::MultilineOption);
    int entries = 0;
    for (auto it = stamp.globalMatch(content); it.hasNext();) {
        const QDateTime when = QDateTime::fromString(it.next().captured(1), "dd.MM.yyyy hh:mm:ss");
        // With an old log, the first stamp belongs to its old entry and is not checked against the
        // window.
        if (!oldLog.isEmpty() && entries++ == 0)
            continue;
        QVERIFY2(when >= before && when <= after, qPrintable(when.toString()));
    }
    // Once the stamps are checked, they are masked so the rest of the text can be compared
    // exactly.
    content.replace(stamp, "<T> ");

    QString expected = oldLog.isEmpty() ? QString() : "<T> старая запись\r\n";
    for (const QString& statement : statements) {
        // Each log entry is "<T> ", the engine's text, a space, then the statement as written.
        QString entry = "<T> " + errorOf(data.Conn1, statement) + ' ' + statement;
        // Longer than the 4-character mask, the statement and the space together, so errorOf did
        // return an error text.
        QVERIFY(entry.size() > 4 + statement.size() + 1);
        // The second statement spans two lines; its inner LF must also appear as CR LF. An entry
        // of "<T> E UPDATE …\n  WHERE …" becomes "<T> E UPDATE …\r\n  WHERE …\r\n".
        expected += entry.replace("\r\n", "\n").replace('\n', "\r\n") + "\r\n";
    }
    QCOMPARE(content, expected);
}

void TestDataModule::sequenceFailureClosesConnection_data() {
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QStringList>("filesAfter");
    // The unreadable script is neither run nor renamed, and nothing is logged.
    QTest::newRow("unreadable script") << "script" << QStringList{kFolderFiles, "upd1.sql"};
    // Here err.log is a folder, so the failing statement cannot be logged; upd1.OLD shows the
    // script was still renamed before the pass stopped.
    QTest::newRow("log cannot be written") << "log" << QStringList{kFolderFiles, "err.log", "upd1.OLD"};
}

void TestDataModule::sequenceFailureClosesConnection() {
    QFETCH(QString, breakage);
    QFETCH(QStringList, filesAfter);
    TempDatabase db;
    configureFor(db);
    // A password is set: a sequence that stops early must not leave it unasked and the database open.
    db.connection().execute("UPDATE CFG SET PASS = :P", {{"P", PasswordDigestText("secret")}});
    if (breakage == "script") {
        // A script entry that cannot be read: a link to nothing.
        QVERIFY(QFile::link(db.folder() + "missing-target.sql", db.folder() + "upd1.sql"));
    } else {
        writeFile(db.folder() + "upd1.sql", "INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
        QVERIFY(QDir(db.folder()).mkdir("err.log"));
    }

    ScriptedPrompts prompts;
    TFData data;
    QSignalSpy failed(&data, &TFData::connectionFailed);
    data.DataModuleCreate();

    QVERIFY(!data.connected());
    QVERIFY(prompts.passwordCaptions.isEmpty());
    // Exactly one error message, naming the file that could not be read or written.
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].kind, MsgKind::Error);
    const QString path = db.folder() + (breakage == "script" ? "upd1.sql" : "err.log");
    QVERIFY2(prompts.shown[0].text.startsWith("Ошибка подключения.\rНе удается ") &&
                 prompts.shown[0].text.contains(" файл " + path),
             qPrintable(prompts.shown[0].text));
    QCOMPARE(failed.size(), 1);
    // The failure is reported with the three configured values unchanged.
    QCOMPARE(failed[0], (QVariantList{db.path(), FbClient::platformDefaultLibrary(), QString()}));
    QCOMPARE(filesIn(db.folder()), filesAfter);
}

void TestDataModule::renameFailureEndsPass() {
    TempDatabase db;
    configureFor(db);
    writeFile(db.folder() + "upd5.sql", "CREATE TABLE T5 (ID INTEGER);\nINSERT INTO T5 VALUES (5);\n");
    writeFile(db.folder() + "upd6.sql", "CREATE TABLE T6 (ID INTEGER);\n");
    // An .OLD that cannot be deleted: a folder with a file in it.
    QVERIFY(QDir(db.folder()).mkpath("upd5.OLD/keep"));

    ScriptedPrompts prompts;
    TFData data;
    data.DataModuleCreate();

    QVERIFY(data.connected());
    QCOMPARE(prompts.texts(), QStringList());
    // One row shows upd5.sql ran once and was not run again after its rename failed.
    QCOMPARE(rowCount(data.Conn1, "T5"), 1);                            // ran once, not again and again
    QVERIFY(!errorOf(data.Conn1, "SELECT COUNT(*) FROM T6").isEmpty()); // the pass ended before upd6
    // Both scripts stay as .sql; the folder named upd5.OLD is left as it was.
    QCOMPARE(filesIn(db.folder()),
             (QStringList{kFolderFiles, "err.log", "upd5.OLD", "upd5.sql", "upd6.sql"}));
    const QString log = QString::fromLocal8Bit(readFile(db.folder() + "err.log"));
    // One CR LF means one entry: the rename failure alone.
    QCOMPARE(log.count("\r\n"), 1);
    QVERIFY2(log.contains(
                 QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d Не удается переименовать "
                                    "файл " +
                                    QRegularExpression::escape(db.folder() + "upd5.sql") + " в upd5.OLD")),
             qPrintable(log));
}

void TestDataModule::accessPassword_data() {
    QTest::addColumn<QString>("setup"); // statement run before connecting
    QTest::addColumn<bool>("answered"); // OK (true) or Cancel
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("admitted");
    // A digest of "Secret" is stored. The answers in the rows after it decide admission: another
    // case of the same word is accepted, while an empty or different word, or Cancel, is refused.
    const QString secret = "UPDATE CFG SET PASS = '" + PasswordDigestText("Secret") + "'";
    QTest::newRow("no password") << "UPDATE CFG SET PASS = '00000000'" << true << "" << false << true;
    QTest::newRow("blank PASS") << "UPDATE CFG SET PASS = NULL" << true << "" << false << true;
    QTest::newRow("no settings row") << "DELETE FROM CFG" << true << "" << false << true;
    QTest::newRow("right") << secret << true << "Secret" << true << true;
    QTest::newRow("right, other case") << secret << true << "SECRET" << true << true;
    QTest::newRow("wrong") << secret << true << "Sesame" << true << false;
    QTest::newRow("empty") << secret << true << "" << true << false;
    QTest::newRow("cancelled") << secret << false << "Secret" << true << false;
}

void TestDataModule::accessPassword() {
    QFETCH(QString, setup);
    QFETCH(bool, answered);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, admitted);
    TempDatabase db;
    configureFor(db);
    db.connection().execute(setup);

    ScriptedPrompts prompts;
    // One answer is queued, for the single password prompt a row expects.
    prompts.passwordAnswers.enqueue({answered, answer});
    TFData data;
    bool ended = false;
    // A refused password ends the run through ScriptedPrompts::ProcessEnded; ended must be true
    // exactly when admission fails.
    try {
        data.DataModuleCreate();
    } catch (const ScriptedPrompts::ProcessEnded&) {
        ended = true;
    }

    // The prompt's caption and label are compared as one string, "Доступ|Пароль".
    QCOMPARE(prompts.passwordCaptions, asked ? QStringList{"Доступ|Пароль"} : QStringList());
    QCOMPARE(data.connected(), admitted);
    QCOMPARE(ended, !admitted);
    if (admitted) {
        QCOMPARE(prompts.texts(), QStringList());
    } else {
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].kind, MsgKind::Error);
        // After a refusal, exactly this message is shown before the run ends.
        QCOMPARE(prompts.shown[0].text, QString("Неверный пароль!\rПрограмма будет закрыта."));
    }
}

void TestDataModule::statusPaneText() {
    TempDatabase db;
    configureFor(db);
    ScriptedPrompts prompts;
    TFData data;
    QSignalSpy pane(&data, &TFData::connectionPaneChanged);
    data.DataModuleCreate();
    QVERIFY(data.connected());
    // Exactly one pane update per open, carrying the database path in lower case.
    QCOMPARE(pane.size(), 1);
    QCOMPARE(pane[0][0].toString(), db.path().toLower());
    QVERIFY(pane[0][0].toString().endsWith("/kalvero.fdb"));

    data.Conn1.close();
    // Closing the connection sends the pane a second, empty text.
    QCOMPARE(pane.size(), 2);
    QCOMPARE(pane[1][0].toString(), QString());
    // The FData() accessor returns the data module created here.
    QCOMPARE(FData(), &data);
}

void TestDataModule::connectionErrors_data() {
    QTest::addColumn<QString>("breakage");
    QTest::newRow("damaged database file") << "file";
    QTest::newRow("missing client library") << "library";
}

void TestDataModule::connectionErrors() {
    QFETCH(QString, breakage);
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    const QString path = dir.filePath("KALVERO.FDB");
    // 8192 bytes of 'x' make a file with the database's name that cannot be opened as one.
    writeFile(path, QByteArray(8192, 'x'));
    configValues() = {path, FbClient::platformDefaultLibrary(), QString()};
    if (breakage == "library")
        configValues().clientLibrary = dir.filePath("no-such-fbclient.so");

    // The message the connection itself gives.
    QString reason;
    try {
        // A direct open with the same file and library captures the message the connection itself
        // gives, which the error shown must end with.
        FbConnection probe;
        probe.open({path, QString(), configValues().clientLibrary});
    } catch (const FbError& e) {
        reason = e.message();
    }
    QVERIFY(!reason.isEmpty());

    ScriptedPrompts prompts;
    TFData data;
    QSignalSpy failed(&data, &TFData::connectionFailed);
    QSignalSpy pane(&data, &TFData::connectionPaneChanged);
    data.DataModuleCreate();

    QVERIFY(!data.connected());
    // The connection's message follows the "Ошибка подключения.\r" heading, with nothing else
    // shown.
    QCOMPARE(prompts.texts(), QStringList{"Ошибка подключения.\r" + reason});
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0], (QVariantList{path, configValues().clientLibrary, QString()}));
    QCOMPARE(pane.size(), 0); // never open, so the pane keeps its "***"
}

// The database file does not exist, so nothing is opened: no message, no connectionFailed and no
// script run. The backup component still receives the file name and server name.
void TestDataModule::missingFileIsNotOpened() {
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    // Even with a server named, the file is looked for on this machine first.
    configValues() = {dir.filePath("KALVERO.FDB"), FbClient::platformDefaultLibrary(),
                      "no-such-host.invalid"};
    writeFile(dir.filePath("upd1.sql"), "CREATE TABLE T1 (ID INTEGER);\n");
    ScriptedPrompts prompts;
    TFData data;
    QSignalSpy failed(&data, &TFData::connectionFailed);
    data.DataModuleCreate();
    QVERIFY(!data.connected());
    QCOMPARE(prompts.texts(), QStringList());
    QCOMPARE(failed.size(), 0);
    // upd1.sql is neither run nor renamed, since there is no database to run it against.
    QVERIFY(QFile::exists(dir.filePath("upd1.sql")));
    QCOMPARE(data.Backup1.databaseName, dir.filePath("KALVERO.FDB"));
    QCOMPARE(data.Backup1.serverName, QString("no-such-host.invalid"));
}

// A core application without widgets is enough, since every prompt goes through ScriptedPrompts.
QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
