// Language files: reading the profile format, encodings, bad input, the
// template writer and the choice of a language.

#include "core/settings/inilang.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

// QVERIFY in a helper returns only from the helper, so a failed open leaves the calling test
// running; the file is closed when it goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An unreadable file gives empty bytes rather than a failure.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the reader and the writer files in Windows-1251 rather than UTF-8.
QByteArray cp1251(const QString& text) {
    QStringEncoder encoder("Windows-1251");
    return encoder.encode(text);
}

} // namespace

class TestLangFile : public QObject {
    Q_OBJECT

private slots:
    void openMissingOrFolder() {
        QTemporaryDir dir;
        // A missing file gives no result, and so does a folder carrying the file's name.
        QVERIFY(!LangFile::open(dir.path(), kLangFileEnglish));
        QVERIFY(QDir(dir.path()).mkdir(kLangFileRussian));
        QVERIFY(!LangFile::open(dir.path(), kLangFileRussian));
        writeBytes(dir.filePath(kLangFileEnglish), "[FMain]\nFMain.Caption=Main\n");
        // A trailing slash on the folder path is accepted.
        const auto file = LangFile::open(dir.path() + QLatin1Char('/'), kLangFileEnglish);
        QVERIFY(file);
        QCOMPARE(file->read("FMain", "FMain.Caption"), QString("Main"));
    }

    // Rows give the raw file bytes, the section and key looked up, and the expected text, where
    // "DEF" means the lookup fell back to its default.
    void read_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QByteArray exitKey = "[FMain]\nFMain.N_Exit.Caption=Exit\n";
        QTest::newRow("plain") << exitKey << "FMain"
                               << "FMain.N_Exit.Caption"
                               << "Exit";
        // Section and key names match without regard to case; the utf-8 rows show this holds for
        // Cyrillic too.
        QTest::newRow("section case") << exitKey << "fmain"
                                      << "FMain.N_Exit.Caption"
                                      << "Exit";
        QTest::newRow("key case") << QByteArray("[FCfg]\nFCfg.M1.Lines[0]=x\n") << "FCfg"
                                  << "FCfg.M1.lines[0]"
                                  << "x";
        QTest::newRow("missing key") << exitKey << "FMain"
                                     << "FMain.N_File.Caption"
                                     << "DEF";
        QTest::newRow("key of another section") << exitKey << "FCfg"
                                                << "FMain.N_Exit.Caption"
                                                << "DEF";
        QTest::newRow("empty value is not missing") << QByteArray("[A]\nK=\n") << "A"
                                                    << "K"
                                                    << "";
        // Spaces around headers, keys and values are trimmed, and CRLF line ends are accepted.
        QTest::newRow("spaces around") << QByteArray("  [ A ]  \r\n  K  =  two words  \r\n") << "A"
                                       << "K"
                                       << "two words";
        QTest::newRow("quotes keep spaces") << QByteArray("[A]\nK=\" padded \"\n") << "A"
                                            << "K"
                                            << " padded ";
        // Only the first equals sign splits the key from the value.
        QTest::newRow("equals in value") << QByteArray("[A]\nK=a=b\n") << "A"
                                         << "K"
                                         << "a=b";
        // A key repeated in another case counts as the same key, and its first value is kept.
        QTest::newRow("first copy wins") << QByteArray("[A]\nK=1\nk=2\n") << "A"
                                         << "K"
                                         << "1";
        // A section opened again, in another case, adds to the earlier one, so L read from A comes
        // from the second block.
        QTest::newRow("repeated section") << QByteArray("[A]\nK=1\n[B]\nL=0\n[a]\nL=2\n") << "A"
                                          << "L"
                                          << "2";
        QTest::newRow("key before any section") << QByteArray("K=1\n[A]\n") << "A"
                                                << "K"
                                                << "DEF";
        // A header that is never closed ends the current section, as an empty header does, so the
        // keys after it belong to no section.
        QTest::newRow("broken header ends section") << QByteArray("[A]\nK=1\n[B\nL=2\n") << "A"
                                                    << "L"
                                                    << "DEF";
        QTest::newRow("empty header ends section") << QByteArray("[A]\n[]\nL=2\n") << "A"
                                                   << "L"
                                                   << "DEF";
        // Lines without an equals sign are skipped and do not end the section.
        QTest::newRow("line without equals") << QByteArray("[A]\njunk line\nK=1\n") << "A"
                                             << "K"
                                             << "1";
        QTest::newRow("empty key") << QByteArray("[A]\n=5\n") << "A"
                                   << ""
                                   << "DEF";
        QTest::newRow("comment") << QByteArray("[A]\n;K=1\n") << "A"
                                 << "K"
                                 << "DEF";
        // A bare carriage return also ends a line.
        QTest::newRow("carriage returns only") << QByteArray("[A]\rK=1\rL=2\r") << "A"
                                               << "L"
                                               << "2";
        // sizeof minus one drops only the terminator and keeps the inner NULs, which building from
        // a plain C string would cut off at the first NUL.
        static const char withNuls[] = "[A]\nK=\0\0x\nL=ok\n";
        QTest::newRow("nul bytes") << QByteArray(withNuls, sizeof withNuls - 1) << "A"
                                   << "L"
                                   << "ok";
        // A value one byte over kLangValueMaxLength is dropped as if the key were absent.
        QTest::newRow("huge value ignored") << "[A]\nK=" + QByteArray(kLangValueMaxLength + 1, 'x') + "\n"
                                            << "A"
                                            << "K"
                                            << "DEF";
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF[A]\nK=Выход\n") << "A"
                                         << "K"
                                         << "Выход";
        // UTF-8 without a mark and Windows-1251 bytes are both read correctly, so the encoding is
        // told from the bytes themselves.
        QTest::newRow("utf-8 without mark") << QByteArray("[Окно]\nКлюч=Выход\n") << "окно"
                                            << "КЛЮЧ"
                                            << "Выход";
        QTest::newRow("windows-1251") << cp1251("[A]\nK=Выход из программы\n") << "A"
                                      << "K"
                                      << "Выход из программы";
        const QString utf16Text = QStringLiteral("\uFEFF[A]\nK=Выход\n");
        // The UTF-16 bytes are taken straight from the QString in the host's byte order, mark
        // included.
        QTest::newRow("utf-16 with mark")
            << QByteArray(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2) << "A"
            << "K"
            << "Выход";
    }

    void read() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const LangFile file = LangFile::fromBytes(content);
        QCOMPARE(file.read(section, key, "DEF"), expected);
        // contains agrees with the lookup, true exactly when the default was not returned; this
        // holds because no expected value is "DEF".
        QCOMPARE(file.contains(section, key), expected != "DEF");
    }

    void longestValueKept() {
        // A value of exactly the limit is kept, even with no newline at the end of the file.
        const QByteArray value(kLangValueMaxLength, 'x');
        QCOMPARE(LangFile::fromBytes("[A]\nK=" + value).read("A", "K"), QString::fromLatin1(value));
    }

    void binaryJunk() {
        // The fixed seed makes the 64 KiB of random bytes, and so the test, the same on each run.
        QRandomGenerator random(20170225);
        QByteArray junk(64 * 1024, '\0');
        for (char& byte : junk)
            byte = char(random.bounded(256));
        // The newline ends whatever half line the junk left, so the header after it starts a line.
        const LangFile file = LangFile::fromBytes(junk + "\n[FMain]\nFMain.Caption=Main window\n");
        QCOMPARE(file.read("FMain", "FMain.Caption"), QString("Main window"));
        QCOMPARE(file.read("FMain", "FMain.N_Exit.Caption", "DEF"), QString("DEF"));
    }

    void oversizedFileReadUpToLimit() {
        QTemporaryDir dir;
        // Lines of 1024 bytes are added until the content passes kLangFileMaxBytes, so L is
        // written only past that point.
        QByteArray content = "[A]\nK=1\n";
        const QByteArray filler = QByteArray(1023, 'x') + '\n';
        while (content.size() <= kLangFileMaxBytes)
            content += filler;
        content += "L=2\n";
        writeBytes(dir.filePath("Big.lng"), content);
        const auto file = LangFile::open(dir.path(), "Big.lng");
        QVERIFY(file);
        QCOMPARE(file->read("A", "K"), QString("1"));
        // Bytes past the limit are not read, while keys within it are.
        QVERIFY(!file->contains("A", "L"));
    }

    void writerReplacesAndKeeps() {
        QTemporaryDir dir;
        const QString path = dir.filePath(kLangFileTemplate);
        // The file has a comment line, one key present twice in different cases, a blank line and
        // a second section, all with CRLF ends.
        writeBytes(path, "; Kalvero texts\r\n[FMain]\r\nFoo=bar\r\nFMAIN.N_EXIT.CAPTION=Old\r\n"
                         "FMain.N_Exit.Caption=Older\r\n\r\n[Other]\r\nx=1\r\n");
        LangTemplateWriter writer(path);
        writer.write("FMain", "FMain.N_Exit.Caption", "Выход");
        // The section name matches without regard to case, so this key goes into the existing
        // FMain block.
        writer.write("fmain", "FMain.New.Caption", "Новый");
        writer.write("Fresh", "Fresh.Caption", "Окно");
        QVERIFY(writer.save());
        // The first copy of the key takes the written spelling and value, and the later copy is
        // removed; the new key follows the last key of its section, before the blank line; the
        // unknown section is appended at the end; other lines stay as they were, and the file is
        // saved as UTF-8.
        QCOMPARE(
            QString::fromUtf8(readBytes(path)),
            QString("; Kalvero texts\r\n[FMain]\r\nFoo=bar\r\nFMain.N_Exit.Caption=Выход\r\n"
                    "FMain.New.Caption=Новый\r\n\r\n[Other]\r\nx=1\r\n[Fresh]\r\nFresh.Caption=Окно\r\n"));
    }

    void writerTwiceLeavesOneCopy() {
        QTemporaryDir dir;
        const QString path = dir.filePath(kLangFileTemplate);
        QByteArray afterFirst;
        // The second pass runs on the file the first one wrote, so equal bytes show that writing
        // the same keys again changes nothing.
        for (int pass = 0; pass < 2; ++pass) {
            LangTemplateWriter writer(path);
            writer.write("FMain", "FMain.Caption", "Журнал");
            writer.write("FMain", "FMain.CB_State.Items[0]", "Новая");
            writer.write("FCfg", "FCfg.B_Post.Caption", "Записать");
            QVERIFY(writer.save());
            if (pass == 0)
                afterFirst = readBytes(path);
        }
        QCOMPARE(readBytes(path), afterFirst);
        QCOMPARE(afterFirst.count("FMain.CB_State.Items[0]="), 1);
        const auto file = LangFile::open(dir.path(), kLangFileTemplate);
        QVERIFY(file);
        // Three keys means each written key is in the file once.
        QCOMPARE(file->keyCount(), 3);
        QCOMPARE(file->read("FCfg", "FCfg.B_Post.Caption"), QString("Записать"));
    }

    void writerValueRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Each value is written, saved and read back, so the writer must keep outer spaces, quotes
        // and equals signs that the reader would otherwise trim or strip.
        QTest::newRow("plain") << "Выход"
                               << "Выход";
        QTest::newRow("outer spaces") << "  Итого: "
                                      << "  Итого: ";
        QTest::newRow("double quotes") << "\"Смета\""
                                       << "\"Смета\"";
        QTest::newRow("single quotes") << "'x'"
                                       << "'x'";
        QTest::newRow("equals") << "a = b"
                                << "a = b";
        // Each line break, CRLF included, becomes one space, so the value stays on one line.
        QTest::newRow("line breaks become spaces") << "Сумма\r\nс НДС\nитог"
                                                   << "Сумма с НДС итог";
        QTest::newRow("empty") << ""
                               << "";
    }

    void writerValueRoundTrip() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        LangTemplateWriter writer(dir.filePath(kLangFileTemplate));
        writer.write("A", "K", value);
        // The key after the value checks that writing it did not spill into the next line.
        writer.write("A", "After", "next");
        QVERIFY(writer.save());
        const auto file = LangFile::open(dir.path(), kLangFileTemplate);
        QVERIFY(file);
        QCOMPARE(file->read("A", "K", "DEF"), expected);
        QCOMPARE(file->read("A", "After"), QString("next"));
    }

    void writerConvertsWindows1251ToUtf8() {
        QTemporaryDir dir;
        const QString path = dir.filePath(kLangFileTemplate);
        // An existing Windows-1251 file is decoded, and the whole file, old keys included, is
        // written back as UTF-8.
        writeBytes(path, cp1251("[FCfg]\r\nFCfg.L8.Caption=Язык\r\n"));
        LangTemplateWriter writer(path);
        writer.write("FCfg", "FCfg.B_Pass.Caption", "Сменить пароль");
        QVERIFY(writer.save());
        QCOMPARE(QString::fromUtf8(readBytes(path)),
                 QString("[FCfg]\r\nFCfg.L8.Caption=Язык\r\nFCfg.B_Pass.Caption=Сменить пароль\r\n"));
    }

    void writerReportsFailure() {
        QTemporaryDir dir;
        // The folder in the path does not exist, so the save fails.
        LangTemplateWriter writer(dir.filePath("missing/Custom.lng"));
        writer.write("A", "K", "1");
        QVERIFY(!writer.save());
        QVERIFY(!writer.errorString().isEmpty());
        // A failed save leaves no file behind.
        QVERIFY(!QFile::exists(dir.filePath("missing/Custom.lng")));
    }

    void chooseLanguageFollowsList() {
        QTemporaryDir dir;
        writeBytes(dir.filePath(kLangFileRussian), "[FMain]\nFMain.Caption=Russian file\n");
        std::optional<LangFile> current;

        // A known name whose file is missing gives null and leaves current empty.
        QVERIFY(!chooseLanguage("English", dir.path(), current)); // no English.lng
        QVERIFY(!current);
        // An unknown name gives null while nothing is loaded.
        QVERIFY(!chooseLanguage("Deutsch", dir.path(), current));

        const LangFile* chosen = chooseLanguage("Русский", dir.path(), current);
        QVERIFY(chosen);
        // The result points into current, so it stays valid only while current holds that file.
        QCOMPARE(chosen, &*current);
        QCOMPARE(chosen->read("FMain", "FMain.Caption"), QString("Russian file"));

        // Other texts keep the current file.
        for (const QString& other : {QString("Deutsch"), QString(), QString("русский")}) {
            // Names outside the list, an empty name and the list's name in lower case all return
            // the file already loaded, so names are matched with case.
            chosen = chooseLanguage(other, dir.path(), current);
            QVERIFY(chosen);
            QCOMPARE(chosen->read("FMain", "FMain.Caption"), QString("Russian file"));
        }

        // Choosing English, whose file is missing, drops the loaded file.
        QVERIFY(!chooseLanguage("English", dir.path(), current));
        QVERIFY(!current);
    }

    // The choice kept in the settings store for the next start; a value that
    // names no language of the list counts as no choice.
    void languageRemembered() {
        QTemporaryDir dir;
        const QString path = dir.filePath("kalvero.ini");
        {
            QSettings store(path, QSettings::IniFormat);
            QCOMPARE(storedLanguage(store), QString());
            QVERIFY(storeLanguage(store, kLangChoiceEnglish));
        }
        QSettings store(path, QSettings::IniFormat);
        // The stored text is the list's English name, kept under the LANG group.
        QCOMPARE(store.value("LANG/LANGUAGE").toString(), QString("English"));
        QCOMPARE(storedLanguage(store), kLangChoiceEnglish);
        QVERIFY(storeLanguage(store, kLangChoiceRussian));
        QCOMPARE(storedLanguage(store), QString("Русский"));

        store.setValue("LANG/LANGUAGE", "Deutsch");
        QCOMPARE(storedLanguage(store), QString());
        // A value must match a list name exactly; a change of case counts as no choice.
        store.setValue("LANG/LANGUAGE", "english");
        QCOMPARE(storedLanguage(store), QString());
        // The section is found without regard to case, as in the registry.
        store.remove("LANG");
        store.setValue("Lang/LANGUAGE", kLangChoiceEnglish);
        QCOMPARE(storedLanguage(store), kLangChoiceEnglish);
        // The value is written into the existing group under its own spelling rather than into a
        // new LANG group.
        QVERIFY(storeLanguage(store, kLangChoiceRussian));
        QCOMPARE(store.value("Lang/LANGUAGE").toString(), kLangChoiceRussian);
        QVERIFY(!store.childGroups().contains("LANG"));
    }
};

QTEST_GUILESS_MAIN(TestLangFile)
#include "tst_langfile.moc"
