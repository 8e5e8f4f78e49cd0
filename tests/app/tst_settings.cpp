// The settings store, the configuration values, the password digest and the
// pieces of the upgrade-script pass that need no database.
#include "core/data/config.h"
#include "core/data/fdata.h"
#include "core/data/inistore.h"
#include "core/data/passdigest.h"
#include "core/data/textcodec.h"
#include "scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

// Each X_data slot adds QtTest columns and rows, and the matching X slot runs once per row,
// reading its values with QFETCH.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void passwordDigest_data();
    void passwordDigest();
    void registrySuffix_data();
    void registrySuffix();
    void firstStartWritesBase();
    void readIniDatabasePath_data();
    void readIniDatabasePath();
    void sectionNamesIgnoreCase();
    void storeLocation_data();
    void storeLocation();
    void corruptOrUnwritableStore();
    void notIniRequest_data();
    void notIniRequest();
    void scriptText_data();
    void scriptText();
    void errLogFormat();
};

// Each row gives a password and the eight-digit upper-case hex text of its digest. "ab" and "abcd"
// give the same digests as "a" and "abc", which shows that only part of the text enters the
// digest. "ABC" shows that letter case is folded first.
void TestSettings::passwordDigest_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a") << "a"
                       << "00000041";
    QTest::newRow("ab: only the first half counts") << "ab"
                                                    << "00000041";
    QTest::newRow("abc") << "abc"
                         << "00011903";
    QTest::newRow("ABC: case ignored") << "ABC"
                                       << "00011903";
    QTest::newRow("abcd") << "abcd"
                          << "00011903";
    // With no characters the digest is zero, still written with all eight digits.
    QTest::newRow("empty") << ""
                           << "00000000";
    // 0x3F, 0x00 taken back to front: (0 * 33 + 0) * 33 + 0x1F
    QTest::newRow("question mark") << "?"
                                   << "0000001F";
    // Bytes 3F 04 30 04 40 04 (п а р), masked and taken from the last: 04 40 04 10 04 1F
    QTest::newRow("cyrillic") << QString::fromUtf8("пароль") << "0DDD38FB";
}

// The same row checks both forms. The text form is compared as it is, and the number is compared
// with the row's text read as base 16, so the two functions must agree on every row.
void TestSettings::passwordDigest() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(PasswordDigestText(text), stored);
    // toUInt with base 16 turns "0000001F" into 31; a text that is not hex would give 0.
    QCOMPARE(PasswordDigest(text), stored.toUInt(nullptr, 16));
}

// Each row maps a program folder to a four-hex-digit suffix. As the rows' own comments trace, the
// suffix is a byte sum over the folder's UTF-16 bytes taken from the start. Characters beyond the
// counted bytes therefore leave it unchanged, and large sums wrap modulo 65535.
void TestSettings::registrySuffix_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("suffix");
    // 43 00 3A 00 5C
    QTest::newRow("C:\\P\\") << "C:\\P\\"
                             << "00D9";
    // Д = U+0414: bytes 14 04; of "C:\Д\" the first five bytes are 43 00 3A 00 5C as well
    QTest::newRow("non-ASCII at the end") << QString::fromUtf8("C:\\Д\\") << "00D9";
    // "Д:\" -> 14 04 3A: 0x14 + 0x04 + 0x3A = 0x52
    QTest::newRow("non-ASCII first") << QString::fromUtf8("Д:\\") << "0052";
    // An empty folder sums to zero and still yields four digits.
    QTest::newRow("empty") << ""
                           << "0000";
    // 131070 characters of U+FFFF: 131070 bytes of FF sum to 33422850 = 510 * 65535
    QTest::newRow("modulo 65535") << QString(131070, QChar(0xFFFF)) << "0000";
}

// Both functions get the same folder, so a change in the suffix shows in each compare.
void TestSettings::registrySuffix() {
    QFETCH(QString, folder);
    QFETCH(QString, suffix);
    // The leading :: is needed because the slot registrySuffix would otherwise hide the free
    // function of the same name inside the class.
    QCOMPARE(::registrySuffix(folder), suffix);
    QCOMPARE(platformStoreName(folder), "Smeta" + suffix);
}

// The store file does not exist yet. ReadIni must return defaults built from the folder and also
// write them into the store, and a second QSettings object checks that.
void TestSettings::firstStartWritesBase() {
    QTemporaryDir dir;
    // The trailing slash matters because the expected path is folder plus "KALVERO.FDB" with no
    // separator added, e.g. "/tmp/x/" gives "/tmp/x/KALVERO.FDB".
    const QString folder = dir.path() + '/';
    QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
    const ConfigValues values = ReadIni(store, folder);
    QCOMPARE(values, (ConfigValues{folder + "KALVERO.FDB", defaultClientLibrary(), QString()}));

    // A fresh QSettings on the same file checks the keys ReadIni wrote, rather than asking the
    // object that wrote them.
    QSettings reread(dir.filePath("store.ini"), QSettings::IniFormat);
    // A first start creates only the BASE group.
    QCOMPARE(reread.childGroups(), QStringList{"BASE"});
    QCOMPARE(reread.value("BASE/DATABASE").toString(), folder + "KALVERO.FDB");
    QCOMPARE(reread.value("BASE/CLIENTLIB").toString(), QString("libfbclient.so.2"));
    // SERVER is written with an empty value rather than left out, so contains must be true even
    // though the value is empty.
    QVERIFY(reread.contains("BASE/SERVER"));
    QCOMPARE(reread.value("BASE/SERVER").toString(), QString());
}

void TestSettings::readIniDatabasePath_data() {
    QTest::addColumn<QString>("written");
    // The "@" is replaced in the test slot by the temporary program folder, whose path is known
    // only at run time.
    QTest::addColumn<QString>("expected"); // "@" stands for the program folder
    // A bare file name equal to KALVERO.FDB in any letter case resolves to the program folder and
    // comes out in upper case. A name with a folder part, another name or an absolute path comes
    // back exactly as written.
    QTest::newRow("bare upper") << "KALVERO.FDB"
                                << "@KALVERO.FDB";
    QTest::newRow("bare lower") << "kalvero.fdb"
                                << "@KALVERO.FDB";
    QTest::newRow("bare mixed") << "Kalvero.Fdb"
                                << "@KALVERO.FDB";
    QTest::newRow("relative path stays") << "data\\kalvero.fdb"
                                         << "data\\kalvero.fdb";
    QTest::newRow("relative unix path stays") << "data/KALVERO.FDB"
                                              << "data/KALVERO.FDB";
    QTest::newRow("other name stays") << "other.fdb"
                                      << "other.fdb";
    QTest::newRow("absolute stays") << "/srv/db/KALVERO.FDB"
                                    << "/srv/db/KALVERO.FDB";
}

void TestSettings::readIniDatabasePath() {
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
    // The client library and server values only mark a round trip through WriteIniBase and
    // ReadIni.
    WriteIniBase(store, {written, "gds32.dll", "srv"});
    const ConfigValues values = ReadIni(store, folder);
    // QString::replace changes expected in place and returns it, e.g. "@KALVERO.FDB" with folder
    // "/tmp/x/" becomes "/tmp/x/KALVERO.FDB".
    QCOMPARE(values.database, expected.replace('@', folder));
    QCOMPARE(values.clientLibrary, QString("gds32.dll"));
    QCOMPARE(values.server, QString("srv"));
    // Resolution happens only in the returned values, so the key on disk keeps the raw text, e.g.
    // "kalvero.fdb" stays lower case.
    QCOMPARE(store.value("BASE/DATABASE").toString(), written); // the store keeps what was written
}

// A hand-written lower-case [base] section checks that both reading and writing match the section
// name regardless of case.
void TestSettings::sectionNamesIgnoreCase() {
    QTemporaryDir dir;
    QFile file(dir.filePath("store.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[base]\nDATABASE=/db/x.fdb\nCLIENTLIB=lib.so\nSERVER=host\n");
    file.close();
    QSettings store(file.fileName(), QSettings::IniFormat);
    // Here the folder has no trailing slash, which does not matter because the stored database
    // path is absolute and returned unchanged.
    QCOMPARE(ReadIni(store, dir.path()), (ConfigValues{"/db/x.fdb", "lib.so", "host"}));
    WriteIniBase(store, {"/db/y.fdb", "lib.so", ""});
    // WriteIniBase has to reuse the existing lower-case group instead of adding an upper-case BASE
    // beside it, so exactly one group is listed.
    QCOMPARE(store.childGroups(), QStringList{"base"}); // written into the existing section
    QCOMPARE(store.value("base/DATABASE").toString(), QString("/db/y.fdb"));
}

// Each row gives the command-line parameters and whether the store must be an INI file beside the
// program. INI is matched in any case, but only as the first parameter.
void TestSettings::storeLocation_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<bool>("iniFile");
    QTest::newRow("INI") << QStringList{"INI"} << true;
    QTest::newRow("ini in lower case") << QStringList{"ini"} << true;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("NOTINI") << QStringList{"NOTINI"} << false;
    QTest::newRow("INI not first") << QStringList{"x", "INI"} << false;
}

// Two temporary folders stand for the program folder and the user's configuration folder, so the
// test can see which one received the store file.
void TestSettings::storeLocation() {
    QFETCH(QStringList, parameters);
    QFETCH(bool, iniFile);
    QTemporaryDir programDir;
    QTemporaryDir configDir;
    const QString executable = programDir.filePath("kalvero");
    // The test calls initIni1, which picks the store from the parameters, then setProgramFolder,
    // then ReadIni, which fills the chosen store.
    initIni1(parameters, executable, configDir.path());
    setProgramFolder(programDir.path());
    ReadIni();

    const QString iniPath = programDir.filePath("kalvero.ini");
    // The platform store is named from the folder as programFolder returns it, trailing slash
    // included, so the name matches the one the program computed.
    const QString platformPath = configDir.filePath(platformStoreName(programFolder()));
    QCOMPARE(Ini1().fileName(), iniFile ? iniPath : platformPath);
    // Exactly one of the two files must exist, so the defaults went only to the chosen store.
    QCOMPARE(QFile::exists(iniPath), iniFile);
    QCOMPARE(QFile::exists(platformPath), !iniFile);
    QCOMPARE(configValues().database, programFolder() + "KALVERO.FDB");
    // programFolder ends in a slash even though setProgramFolder got QTemporaryDir::path, which
    // has none; the database path above relies on it.
    QVERIFY(programFolder().endsWith('/'));
}

// In both failure cases, a file that is not INI text and a file that cannot be created, ReadIni
// still returns the defaults.
void TestSettings::corruptOrUnwritableStore() {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    const ConfigValues defaults{folder + "KALVERO.FDB", defaultClientLibrary(), QString()};

    // Binary rubbish instead of an INI file.
    QFile rubbish(dir.filePath("rubbish.ini"));
    QVERIFY(rubbish.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // Because 37 is odd, each run of 256 bytes holds every byte value once, control bytes and
    // newlines included, and the content is the same on every run.
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 37 + 11) % 256);
    rubbish.write(bytes);
    rubbish.close();
    QSettings broken(rubbish.fileName(), QSettings::IniFormat);
    // Whatever QSettings makes of the bytes, nothing usable comes out, so every value is a
    // default.
    QCOMPARE(ReadIni(broken, folder), defaults);

    // A store whose file can never be written: its folder is a file. The
    // defaults still serve the run, and the user is told once, not at every write.
    ScriptedPrompts prompts;
    // The path goes through rubbish.ini, a regular file, so the folders under it can never be
    // made.
    QSettings unwritable(dir.filePath("rubbish.ini/sub/store.ini"), QSettings::IniFormat);
    QCOMPARE(ReadIni(unwritable, folder), defaults);
    // The failed write leaves AccessError as the store's status.
    QCOMPARE(unwritable.status(), QSettings::AccessError);
    // The expected message ends with the store's path in native separators, built from fileName so
    // it matches the path QSettings resolved.
    const QString failed =
        "Не удается записать настройки в " + QDir::toNativeSeparators(unwritable.fileName());
    QCOMPARE(prompts.texts(), QStringList{failed});
    QCOMPARE(prompts.shown[0].kind, MsgKind::Error);
    // A later sync returns false, but the message list still holds the single entry from ReadIni.
    QVERIFY(!syncSettingsOrTell(unwritable));
    QCOMPARE(prompts.texts().size(), 1);

    // What the configuration window writes is never reported as written when it was not.
    QString thrown;
    // WriteIniBase reports failure by throwing FileError with the same text. If it returned
    // normally, thrown would stay empty and the compare would fail.
    try {
        WriteIniBase(unwritable, defaults);
    } catch (const FileError& e) {
        thrown = e.message();
    }
    QCOMPARE(thrown, failed);
}

// A NOTINI request comes either from the first parameter, in any case, or from the ctrl flag. A
// NOTINI after another parameter is ignored.
void TestSettings::notIniRequest_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("notIni");
    QTest::newRow("none") << QStringList{} << false << false;
    QTest::newRow("NOTINI") << QStringList{"NOTINI"} << false << true;
    QTest::newRow("notini") << QStringList{"notini"} << false << true;
    QTest::newRow("ctrl") << QStringList{} << true << true;
    QTest::newRow("INI") << QStringList{"INI"} << false << false;
    QTest::newRow("NOTINI second") << QStringList{"INI", "NOTINI"} << false << false;
}

void TestSettings::notIniRequest() {
    QFETCH(QStringList, parameters);
    QFETCH(bool, ctrl);
    QFETCH(bool, notIni);
    // ctrl arrives as a plain bool, so no keyboard state is involved.
    QCOMPARE(notIniRequested(parameters, ctrl), notIni);
}

// Every row must decode to the same text, so decodeText has to tell UTF-8, UTF-8 with BOM,
// UTF-16LE with BOM and Windows-1251 apart from the bytes alone.
void TestSettings::scriptText_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QString::fromUtf8("INSERT INTO T VALUES ('Ёлка №1 – ок');");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << text.toUtf8() << text;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << text;
    // Builds UTF-16LE by hand: the FF FE byte order mark, then each code unit with its low byte
    // first. Every character of text fits in one code unit.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text)
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    QTest::newRow("UTF-16LE with BOM") << utf16 << text;
    // Ё A8, л EB, к EA, а E0, № B9, – 96, о EE
    QTest::newRow("Windows-1251") << QByteArray("INSERT INTO T VALUES ('\xA8\xEB\xEA\xE0 \xB9"
                                                "1 \x96 \xEE\xEA');")
                                  << text;
    // Letters only, with no ASCII around them, so detection gets no help from plain text.
    QTest::newRow("Windows-1251 letters") << QByteArray("\xC0\xDF\xE0\xFF\xB8") << QString::fromUtf8("АЯаяё");
}

void TestSettings::scriptText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(decodeText(bytes), expected);
}

// The entry is the day.month.year date, the 24-hour time with seconds, one space, then the text.
// Each field is zero-padded to two digits, year excepted.
void TestSettings::errLogFormat() {
    const QDateTime when(QDate(2017, 2, 5), QTime(9, 7, 3));
    QCOMPARE(errLogEntry(when, "Ошибка SELECT 1"), QString("05.02.2017 09:07:03 Ошибка SELECT 1"));

    QTemporaryDir dir;
    const QString log = dir.filePath("err.log");
    // The first call creates the file, and the embedded \n is written out as \r\n, as the final
    // compare shows.
    appendErrLog(log, "first\nsecond line");
    QFile existing(log);
    // Raw bytes without a line end mimic a log left unterminated; the next appendErrLog must begin
    // a new line before writing.
    QVERIFY(existing.open(QIODevice::Append));
    existing.write("third without line end");
    existing.close();
    appendErrLog(log, "fourth");
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Every line ends in \r\n, the last one included.
    QCOMPARE(file.readAll(), QByteArray("first\r\nsecond line\r\nthird without line end\r\nfourth\r\n"));

    // A folder named like the log cannot be opened for appending, and appendErrLog must throw
    // FileError.
    QVERIFY(QDir(dir.path()).mkdir("dir.log"));
    QVERIFY_THROWS_EXCEPTION(FileError, appendErrLog(dir.filePath("dir.log"), "x"));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
