// The data module connecting through a real Firebird server (SERVER =
// "localhost"), started for this test by tests/fbserver.sh.
#include "core/data/config.h"
#include "core/data/database.h"
#include "core/data/fdata.h"
#include "scriptedprompts.h"
#include "serverfolder.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace kalvero;

// Test case that opens the data module over a TCP attachment to a local Firebird server rather
// than straight on the file.
class TestFbServer : public QObject {
    Q_OBJECT

private slots:
    void connectsThroughServer();
};

void TestFbServer::connectsThroughServer() {
    ServerFolder dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("KALVERO.FDB");
    FbConnectParams params;
    params.database = path;
    params.server = "localhost";
    params.clientLibrary = FbClient::platformDefaultLibrary();
    params.forcedWrites = false;   // test data need not survive a power cut
    createKalveroDatabase(params); // made by the server itself

    // The program folder must be set before DataModuleCreate, because upd1.sql is written into
    // this same folder and upd1.OLD is looked for there.
    setProgramFolder(dir.path());
    configValues() = {path, "gds32.dll",
                      "localhost"}; // a Windows setting falls back to this platform's client
    QFile script(dir.filePath("upd1.sql"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("CREATE TABLE T1 (ID INTEGER);\nINSERT INTO T1 VALUES (7);\n");
    script.close();

    ScriptedPrompts prompts;
    TFData data;
    // The spy is attached before DataModuleCreate, so the one emission made while connecting is
    // counted.
    QSignalSpy pane(&data, &TFData::connectionPaneChanged);
    data.DataModuleCreate();

    QCOMPARE(prompts.texts(), QStringList());
    QVERIFY(data.connected());
    // The monitoring tables describe the current attachment, so PROTOCOL and ADDRESS show how the
    // module actually connected.
    const QVariantMap attachment = data.Conn1.execute(
        "SELECT MON$REMOTE_PROTOCOL AS PROTOCOL, MON$REMOTE_ADDRESS AS ADDRESS FROM MON$ATTACHMENTS "
        "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    QCOMPARE(attachment.value("PROTOCOL").toString().trimmed(), QString("TCPv4"));
    QVERIFY(attachment.value("ADDRESS").toString().startsWith("127.0.0.1/")); // address/port
    QCOMPARE(data.Conn1.execute("SELECT ID FROM T1").value("ID").toInt(), 7);
    QVERIFY(QFile::exists(dir.filePath("upd1.OLD")));
    QCOMPARE(pane.size(), 1);
    // The pane's first argument is the database path in lower case, not the path as configured.
    QCOMPARE(pane[0][0].toString(), path.toLower());
    QCOMPARE(data.Backup1.serverName, QString("localhost"));
    QCOMPARE(data.Backup1.databaseName, path);
    // The attachment is closed while dir still exists, before the method ends and dir goes out of
    // scope.
    data.Conn1.close();
}

QTEST_GUILESS_MAIN(TestFbServer)
#include "tst_fbserver.moc"
