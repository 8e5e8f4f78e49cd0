// The settings row and the sections on a real database, without windows: the
// row made when missing, changes written with what else was typed, the logo
// and password refusals, and the section checks.
#include "core/app/journalops.h"
#include "core/app/operations.h"
#include "core/data/passdigest.h"
#include "core/settings/settingsops.h"
#include "tablecheck.h"
#include "tempdatabase.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

RowDraft cfgEdit(const QVariantMap& values) {
    return RowDraft::changed("CFG", "CFG_ID", 1, values);
}

// A section as typed: an edited one by its key, a new one without.
RowDraft section(const QVariant& key, const QVariantMap& values) {
    return key.isNull() ? RowDraft::added("TREE", "TRE_ID", values)
                        : RowDraft::changed("TREE", "TRE_ID", key, values);
}

} // namespace

class TestSettingsOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowMadeWhenMissing();
    void saveWritesWhatWasTyped();
    void logo();
    void password();
    void sections();
    void writersOfTheDatasets();

private:
    FbConnection& db() { return m_db->connection(); }
    QVariantMap cfg() { return db().select("SELECT * FROM CFG").value(0); }
    QString picture(const char* format);

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SettingsOps> m_ops;
    QTemporaryDir m_dir;
};

void TestSettingsOps::init() {
    m_db = std::make_unique<TempDatabase>();
    m_ops = std::make_unique<SettingsOps>(db());
}

void TestSettingsOps::cleanup() {
    m_ops.reset();
    m_db.reset();
}

// A small picture file in the given format; its path.
QString TestSettingsOps::picture(const char* format) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = m_dir.filePath(QStringLiteral("logo.%1").arg(QLatin1String(format)));
    image.save(path, format);
    return path;
}

void TestSettingsOps::rowMadeWhenMissing() {
    QCOMPARE(m_ops->ensureRow(), 1); // there is one already: nothing changes
    QCOMPARE(db().select("SELECT * FROM CFG").size(), 1);

    db().execute("DELETE FROM CFG");
    const int id = m_ops->ensureRow();
    const QVariantMap row = cfg();
    QCOMPARE(row["CFG_ID"].toInt(), id);
    QCOMPARE(row["PASS"].toString(), PasswordDigestText(QString())); // nobody is locked out
    QCOMPARE(row["NUMBERS"].toInt(), 0);
    QCOMPARE(m_ops->ensureRow(), id);

    // A row typed into the empty table keeps nobody out either.
    db().execute("DELETE FROM CFG");
    m_ops->save(RowDraft::added("CFG", "CFG_ID", {{"NAME", "ООО «СтройМастер»"}}));
    QCOMPARE(cfg()["NAME"].toString(), QString("ООО «СтройМастер»"));
    QCOMPARE(cfg()["PASS"].toString(), PasswordDigestText(QString()));
}

void TestSettingsOps::saveWritesWhatWasTyped() {
    db().execute("UPDATE CFG SET NAME = 'Старое', PHONE = '123'");
    // Someone else changed the phone after the window read the row.
    db().execute("UPDATE CFG SET PHONE = '456'");
    m_ops->save(cfgEdit({{"NAME", "Новое"}}));
    QCOMPARE(cfg()["NAME"].toString(), QString("Новое"));
    QCOMPARE(cfg()["PHONE"].toString(), QString("456"));
}

void TestSettingsOps::logo() {
    const QVariantMap before = cfg();
    const QString missing = m_dir.filePath("нет.bmp");
    QString error;
    try {
        m_ops->storeLogo(missing);
    } catch (const FileError& e) {
        error = e.message();
    }
    QCOMPARE(error, "Не удается открыть файл " + missing);

    QFile text(m_dir.filePath("logo.gif"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("это не картинка");
    text.close();
    QCOMPARE(refusalOf([&] {
                 m_ops->storeLogo(text.fileName(), cfgEdit({{"NAME", "x"}}));
             }),
             "Файл " + text.fileName() + " не является изображением.\rЛоготип не изменен.");
    QCOMPARE(cfg(), before); // nor what was typed with it

    // A picture, with the name typed meanwhile: both in one step.
    const QString bmp = picture("bmp");
    m_ops->storeLogo(bmp, cfgEdit({{"NAME", "С логотипом"}}));
    QFile stored(bmp);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(cfg()["LOGO"].toByteArray(), stored.readAll());
    QCOMPARE(cfg()["NAME"].toString(), QString("С логотипом"));

    // Refused by the database: neither the logo nor the name.
    const QVariantMap withLogo = cfg();
    failWrite(db(), "CFG", "BEFORE UPDATE");
    QVERIFY_THROWS_EXCEPTION(FbError, m_ops->storeLogo(picture("png"), cfgEdit({{"NAME", "y"}})));
    QCOMPARE(cfg(), withLogo);
}

void TestSettingsOps::password() {
    m_ops->setPassword("секрет", cfgEdit({{"INN", "7701234567"}}));
    QCOMPARE(cfg()["PASS"].toString(), PasswordDigestText("секрет"));
    QCOMPARE(cfg()["INN"].toString(), QString("7701234567"));
    // Without a settings row, one is made for it.
    db().execute("DELETE FROM CFG");
    m_ops->setPassword(QString());
    QCOMPARE(cfg()["PASS"].toString(), PasswordDigestText(QString()));
}

void TestSettingsOps::sections() {
    FbConnection& c = db();
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (2, 'Ремонт', 1)");
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (3, 'Кухни', 2)");
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (4, 'Склад', 1)");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (1, 3)");
    c.execute("ALTER SEQUENCE GEN_TREE_ID RESTART WITH 100");
    JournalOps ops(c);

    QCOMPARE(refusalOf([&] { ops.deleteSection(2); }), JournalText::SectionLinked); // a section under it
    QCOMPARE(refusalOf([&] { ops.deleteSection(3); }), JournalText::SectionLinked); // an estimate in it
    ops.deleteSection(4);
    QCOMPARE(c.select("SELECT TRE_ID FROM TREE ORDER BY TRE_ID").size(), 3);

    // Under itself or one of its subsections: refused; elsewhere: moved.
    QCOMPARE(refusalOf([&] {
                 ops.saveSection(section(2, {{"TRE_ID_PARENT", 3}}));
             }),
             JournalText::SectionCycle);
    QCOMPARE(refusalOf([&] {
                 ops.saveSection(section(2, {{"TRE_ID_PARENT", 2}}));
             }),
             JournalText::SectionCycle);
    QCOMPARE(c.select("SELECT TRE_ID_PARENT FROM TREE WHERE TRE_ID = 2")[0]["TRE_ID_PARENT"].toInt(), 1);
    ops.saveSection(section(3, {{"TRE_ID_PARENT", 1}, {"TRE_NAME", "Кухни и ванные"}}));
    QCOMPARE(c.select("SELECT TRE_NAME FROM TREE WHERE TRE_ID = 3 AND TRE_ID_PARENT = 1").size(), 1);

    // A new section takes its key from the generator.
    const QVariant key = ops.saveSection(section(QVariant(), {{"TRE_NAME", "Новый"}, {"TRE_ID_PARENT", 1}}));
    QVERIFY(!key.isNull());
    QCOMPARE(
        c.select(
             QStringLiteral("SELECT TRE_NAME FROM TREE WHERE TRE_ID = %1").arg(key.toInt()))[0]["TRE_NAME"]
            .toString(),
        QString("Новый"));
}

// Bound to the shared datasets, a post goes through its operation: the rules
// hold whichever window posts.
void TestSettingsOps::writersOfTheDatasets() {
    FbConnection& c = db();
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (2, 'Ремонт', 1)");
    c.execute("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (3, 'Кухни', 2)");
    c.execute("UPDATE CFG SET NUMBERS = 4");
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS) VALUES (1, 0, 9)");
    SharedDatasets data(c);
    Operations ops(c);
    ops.bind(data);
    data.openAll();

    data.Q_Smeta->setValue("ADDRESS", "ул. Садовая, 3");
    data.Q_Smeta->post();
    QCOMPARE(c.select("SELECT NUMBERS FROM CFG")[0]["NUMBERS"].toInt(), 9); // the counter follows
    QCOMPARE(data.Q_Cfg->value("NUMBERS").toInt(), 9); // and the settings dataset shows it

    QVERIFY(data.Q_Tree->locate("TRE_ID", 2));
    data.Q_Tree->setValue("TRE_ID_PARENT", 3);
    QVERIFY_THROWS_EXCEPTION(Refusal, data.Q_Tree->post());
    QCOMPARE(data.Q_Tree->state(), DatasetState::Edit); // refused: still as typed
    data.Q_Tree->cancel();

    data.Q_Cfg->setValue("NAME", "Через набор");
    data.Q_Cfg->post();
    QCOMPARE(c.select("SELECT NAME FROM CFG")[0]["NAME"].toString(), QString("Через набор"));
}

QTEST_GUILESS_MAIN(TestSettingsOps)
#include "tst_settingsops.moc"
