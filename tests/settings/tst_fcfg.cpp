// The settings window on a real database: password, requisites with
// "Записать" / "Отмена", main currency, currency grid, logo, languages.
#include "core/data/passdigest.h"
#include "core/data/shareddatasets.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "testfiles.h"
#include "ui/settings/fcfg.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbedits.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kalvero;

namespace {

// Types a text key by key, Cyrillic included.
void typeText(QWidget* widget, const QString& text) {
    // Each character travels only as the event's text, with Qt::Key_unknown as the key code, so
    // the widget inserts exactly that character whatever the keyboard layout. A press and a
    // release are sent for every character, as a real keystroke would give.
    for (QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// The file is taken from the dist folder of the tree named by KALVERO_SOURCE_DIR. The name is
// appended to folder directly, so folder must end with a separator, as programFolder() does.
void copyShipped(const QString& name, const QString& folder) {
    const QString source = qEnvironmentVariable("KALVERO_SOURCE_DIR") + "/dist/" + name;
    QVERIFY2(QFile::exists(source), qPrintable(source));
    QVERIFY(QFile::copy(source, folder + name));
}

// The database, the shared datasets and the window, as the program puts them together.
struct Fixture {
    // Declared first, so it is built before the datasets and the window that use its connection,
    // and destroyed after them.
    TempDatabase db;
    // Opened in the constructor before the window is built, so the window finds its datasets
    // already active.
    std::unique_ptr<SharedDatasets> ds;
    // Serves as the program folder: language files, Custom.lng, the logo and the ini file all go
    // here, and everything is removed with it.
    QTemporaryDir folder;
    std::unique_ptr<QSettings> ini;
    // TFCfg reads this list through a callback on each call, so tests may fill it after
    // construction. A language change reaches the windows in the list by their object names.
    QList<QWidget*> otherWindows;
    // Incremented by the second callback. The language tests expect it to rise by one for each
    // language file applied and to stay at zero when none is found.
    int rereads = 0;
    // Declared last, so it is destroyed first, while the datasets, the settings and the database
    // it refers to still exist.
    std::unique_ptr<TFCfg> window;

    Fixture() {
        ds = std::make_unique<SharedDatasets>(db.connection());
        ds->openAll();
        // The ini file sits inside the temporary folder, so the placement test never writes to the
        // user's own settings.
        ini = std::make_unique<QSettings>(folder.path() + "/kalvero.ini", QSettings::IniFormat);
        // Both lambdas capture this and read the members at call time. A later assignment to
        // otherWindows, or a change to rereads, is therefore seen by the window.
        window = std::make_unique<TFCfg>(
            *ds, *ini, programFolder(), [this] { return otherWindows; }, [this] { ++rereads; });
    }
    // Ends with '/', because callers append file names straight to it, as in programFolder() +
    // "Custom.lng".
    QString programFolder() const { return folder.path() + '/'; }
    // Reads the CFG row from the database itself, bypassing Q_Cfg, so it shows what is stored and
    // not a pending edit. The column name is spliced into the SQL text, so only fixed names from
    // the tests go here.
    QVariant stored(const QString& column) {
        return db.connection().execute("SELECT " + column + " AS V FROM CFG").value("V");
    }
    // Searches all descendants by object name. A missing control stops the whole run with its name
    // instead of handing a null pointer to the test.
    template <class T> T* control(const QString& name) {
        T* found = window->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    // The click lands in the button's centre, so it runs through the button's clicked signal like
    // a user's click.
    void click(const QString& button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    // findText gives -1 for an unknown text, and setCurrentIndex(-1) clears the choice, so callers
    // pass only texts the list holds. Changing the index is what makes the window apply a
    // language.
    void chooseLanguage(const QString& text) {
        auto* list = control<QComboBox>("CB_Lang");
        list->setCurrentIndex(list->findText(text));
    }
    // Captions, hints and titles of the window as the user sees them.
    QStringList texts() {
        // The order is title, labels, buttons, tab captions, then column titles, and findChildren
        // keeps a fixed order. Two calls on the same window therefore compare equal exactly when
        // no visible text changed.
        QStringList result{window->windowTitle()};
        // Anchored, so only labels named L followed by digits count. Static, so the pattern is
        // compiled once.
        static const QRegularExpression designed("^L\\d+$");
        for (QLabel* label : window->findChildren<QLabel*>(designed))
            result << label->text();
        for (QPushButton* button : window->findChildren<QPushButton*>())
            result << button->text();
        auto* pages = control<QTabWidget>("Pg1");
        for (int i = 0; i < pages->count(); ++i)
            result << pages->tabText(i);
        auto* grid = control<DataGrid>("Grd_Cfg");
        for (int i = 0; i < grid->model()->columnCount(); ++i)
            result << grid->columnTitle(i);
        return result;
    }
};

// A red 12×8 picture. The logo test compares the stored bytes with this file and expects the box
// to report size 12×8.
QString pngFile(const QString& folder) {
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = folder + "logo.png";
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestFCfg : public QObject {
    Q_OBJECT

private slots:
    void password_data();
    void password();
    void passwordLimitedAtTyping();
    void pendingNameStoredWithPassword();
    void postOrCancel_data();
    void postOrCancel();
    void missingSettingsRowCreated();
    void mainCurrencyOnCloseUp();
    void currencyGridStoresRow();
    void logo();
    void missingLanguageFileChangesNothing();
    void shippedLanguages();
    void statusItemsFollowLanguage();
    void templateFromLabel();
    void placement();
};

// pass is the PASS column afterwards. A refusal leaves the digest of "old" that password() writes
// first. Equal entries store the new digest, except that two empty entries store the literal
// "00000000".
void TestFCfg::password_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("pass"); // PASS afterwards
    const QString before = PasswordDigestText("old");
    QTest::newRow("different") << "secret"
                               << "Secret"
                               << "Не совпадают пароли!" << before;
    QTest::newRow("one empty") << "secret"
                               << ""
                               << "Не совпадают пароли!" << before;
    QTest::newRow("same") << "secret"
                          << "secret"
                          << "Пароль изменен" << PasswordDigestText("secret");
    QTest::newRow("both empty") << ""
                                << ""
                                << "Пароль изменен"
                                << "00000000";
}

void TestFCfg::password() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QFETCH(QString, pass);
    Fixture f;
    // A known digest is seeded and Q_Cfg refreshed, so the window starts from the row the test
    // wrote.
    f.db.connection().execute("UPDATE CFG SET PASS = :P", {{"P", PasswordDigestText("old")}});
    f.ds->Q_Cfg->refresh();
    f.window->show();
    // Created before the click, so the message B_Pass raises is captured instead of shown.
    ScriptedPrompts prompts;
    QTest::keyClicks(f.control<QLineEdit>("E_Pass1"), first);
    QTest::keyClicks(f.control<QLineEdit>("E_Pass2"), second);
    f.click("B_Pass");
    QCOMPARE(prompts.texts(), QStringList{message});
    // The expected kind is derived from the row: Info for the success text, Error for a refusal.
    QCOMPARE(prompts.shown.at(0).kind, message == "Пароль изменен" ? MsgKind::Info : MsgKind::Error);
    QCOMPARE(f.stored("PASS").toString(), pass);
    // Whichever way it ends, B_Pass leaves Q_Cfg out of edit mode.
    QVERIFY(!f.ds->Q_Cfg->isEditing());
    // The entries keep their text.
    QCOMPARE(f.control<QLineEdit>("E_Pass1")->text(), first);
    QCOMPARE(f.control<QLineEdit>("E_Pass1")->echoMode(), QLineEdit::Password);
}

// Twenty characters are typed into each entry, but only fifteen are kept. The digest stored is
// that of the first fifteen, "abcdefghijklmno".
void TestFCfg::passwordLimitedAtTyping() {
    Fixture f;
    f.window->show();
    ScriptedPrompts prompts;
    const QString typed = "abcdefghijklmnopqrst"; // 20 characters
    QTest::keyClicks(f.control<QLineEdit>("E_Pass1"), typed);
    QTest::keyClicks(f.control<QLineEdit>("E_Pass2"), typed);
    QCOMPARE(f.control<QLineEdit>("E_Pass1")->text(), typed.left(15));
    f.click("B_Pass");
    QCOMPARE(prompts.texts(), QStringList{"Пароль изменен"});
    QCOMPARE(f.stored("PASS").toString(), PasswordDigestText(typed.left(15)));
}

void TestFCfg::pendingNameStoredWithPassword() {
    Fixture f;
    f.window->show();
    ScriptedPrompts prompts;
    // Typing into a data-bound edit only puts Q_Cfg into edit mode; the stored NAME is still
    // empty.
    typeText(f.control<DBEdit>("E_Name"), "ООО Ромашка");
    QVERIFY(f.ds->Q_Cfg->isEditing());
    QCOMPARE(f.stored("NAME").toString(), QString());
    QTest::keyClicks(f.control<QLineEdit>("E_Pass1"), "pw");
    QTest::keyClicks(f.control<QLineEdit>("E_Pass2"), "pw");
    // Changing the password also stores the pending row, so NAME reaches the database together
    // with PASS.
    f.click("B_Pass");
    QCOMPARE(prompts.texts(), QStringList{"Пароль изменен"});
    QCOMPARE(f.stored("NAME").toString(), QString("ООО Ромашка"));
    QCOMPARE(f.stored("PASS").toString(), PasswordDigestText("pw"));
}

// Rows are named after the button captions. result is stored as int, because QDialog::result()
// returns an int.
void TestFCfg::postOrCancel_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name"); // NAME afterwards
    QTest::addColumn<int>("result");
    QTest::newRow("Записать") << "B_Post"
                              << "ООО Ромашка" << int(QDialog::Accepted);
    QTest::newRow("Отмена") << "B_Cancel"
                            << "Старое имя" << int(QDialog::Rejected);
}

void TestFCfg::postOrCancel() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(int, result);
    Fixture f;
    f.db.connection().execute("UPDATE CFG SET NAME = 'Старое имя'");
    f.ds->Q_Cfg->refresh();
    f.window->show();
    ScriptedPrompts prompts;
    auto* edit = f.control<DBEdit>("E_Name");
    // Selecting all first makes the typed text replace the seeded name instead of joining it.
    edit->selectAll();
    typeText(edit, "ООО Ромашка");
    // A second field is changed too, so the cancel case shows that the whole row is dropped, not
    // just one edit.
    QTest::keyClicks(f.control<DBEdit>("E_Inn"), "7701234567");
    f.click(button);
    // Both buttons hide the window and leave no message. Only the stored NAME and the dialog
    // result differ.
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.window->result(), result);
    QCOMPARE(f.stored("NAME").toString(), name);
    QVERIFY(!f.ds->Q_Cfg->isEditing());
    // After Cancel the edit shows the stored name again, so the controls follow the dataset back.
    QCOMPARE(edit->text(), name);
    QVERIFY(prompts.shown.isEmpty());
}

void TestFCfg::missingSettingsRowCreated() {
    Fixture f;
    // The CFG row is removed, and showing the window must create it again, with PASS set to
    // "00000000" and no message.
    f.db.connection().execute("DELETE FROM CFG");
    f.ds->Q_Cfg->refresh();
    ScriptedPrompts prompts;
    f.window->show();
    QCOMPARE(f.db.connection().execute("SELECT COUNT(*) AS N FROM CFG").value("N").toInt(), 1);
    QCOMPARE(f.stored("PASS").toString(), QString("00000000"));
    QVERIFY(prompts.shown.isEmpty());
}

void TestFCfg::mainCurrencyOnCloseUp() {
    Fixture f;
    QCOMPARE(f.ds->mainCurrency, QString("RUR"));
    f.window->show();
    // Tab index 1 holds the currency controls.
    f.control<QTabWidget>("Pg1")->setCurrentIndex(1);
    auto* list = f.control<QComboBox>("CB_Curr");
    QCOMPARE(list->currentText(), QString("Рубль"));
    list->showPopup();
    QAbstractItemView* view = list->view();
    // The popup's current item is set directly and Return closes it, which is the choice-and-close
    // path that updates mainCurrency.
    view->setCurrentIndex(list->model()->index(list->findText("Доллар США"), 0));
    QTest::keyClick(view, Qt::Key_Return);
    // QTRY_COMPARE keeps processing events until the value arrives, because the update can come
    // after the popup closes.
    QTRY_COMPARE(f.ds->mainCurrency, QString("USD"));
    // The row holds the choice until it is stored.
    QCOMPARE(f.ds->Q_Cfg->value("CURRMAIN").toString(), QString("USD"));
    QCOMPARE(f.stored("CURRMAIN").toString(), QString("RUR"));
    // Storing the row also hides the window, hence the show() before the second part.
    f.click("B_Post");
    QCOMPARE(f.stored("CURRMAIN").toString(), QString("USD"));

    // A list closed without a choice keeps the code.
    f.window->show();
    f.control<QTabWidget>("Pg1")->setCurrentIndex(1);
    list->showPopup();
    QTest::keyClick(list->view(), Qt::Key_Escape);
    // Runs the pending events, so any handling of the close finishes before the code is compared.
    QTest::qWait(0);
    QCOMPARE(f.ds->mainCurrency, QString("USD"));
}

void TestFCfg::currencyGridStoresRow() {
    Fixture f;
    f.window->show();
    f.control<QTabWidget>("Pg1")->setCurrentIndex(1);
    auto* grid = f.control<DataGrid>("Grd_Cfg");
    QCOMPARE(grid->columnTitle(0), QString("Наименование"));
    QCOMPARE(grid->columnTitle(1), QString("Код"));
    QCOMPARE(grid->columnTitle(2), QString("SHORT"));
    grid->setFocus();
    // Row 2 is the last of the three currency rows present at the start, so Down from it appends
    // an inserted row.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Down); // past the last row: a new one
    QCOMPARE(f.ds->Q_Curr->state(), DatasetState::Insert);
    // The new row's position comes from the dataset's current record, not from a fixed number.
    const int row = f.ds->Q_Curr->recNo();
    QVERIFY(grid->model()->setData(grid->model()->index(row, 0), "Фунт"));
    QVERIFY(grid->model()->setData(grid->model()->index(row, 1), "GBP"));
    // Moving to another row is what stores the inserted one; no button is pressed.
    grid->setCurrentIndex(grid->model()->index(0, 0)); // leaving the row stores it
    QCOMPARE(f.db.connection().execute("SELECT NAME FROM CURR WHERE KOD = 'GBP'").value("NAME").toString(),
             QString("Фунт"));
    // The main-currency list offers it at once.
    QVERIFY(f.control<QComboBox>("CB_Curr")->findText("Фунт") >= 0);

    // Ctrl+Delete asks, then deletes, independently of the window's buttons.
    ScriptedPrompts prompts;
    prompts.confirmAnswers << true;
    // The last record is the one just added. After confirming, the count is back to the three rows
    // present before.
    grid->setCurrentIndex(grid->model()->index(f.ds->Q_Curr->recordCount() - 1, 0));
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(prompts.texts(), QStringList{"Удалить запись?"});
    QCOMPARE(f.db.connection().execute("SELECT COUNT(*) AS N FROM CURR").value("N").toInt(), 3);
}

void TestFCfg::logo() {
    Fixture f;
    const QString png = pngFile(f.programFolder());
    const QString text = f.programFolder() + "notes.txt";
    writeFile(text, "Это не картинка\n");
    ScriptedPrompts prompts;
    f.window->show();
    f.control<QTabWidget>("Pg1")->setCurrentIndex(1);
    auto* box = f.control<DBImage>("DBImage1");
    QVERIFY(!box->hasPicture());

    // A real picture is stored as it is and shown.
    prompts.fileNames << png;
    f.click("B_Logo");
    QVERIFY(prompts.shown.isEmpty());
    // Choosing a logo accepts and closes the window, which is why each later attempt shows it
    // again.
    QCOMPARE(f.window->result(), int(QDialog::Accepted));
    QCOMPARE(f.stored("LOGO").toByteArray(), readFile(png));
    QVERIFY(box->hasPicture());
    QCOMPARE(box->pictureSize(), QSize(12, 8));

    // A file that is no picture is refused; the logo stays.
    f.window->show();
    prompts.fileNames << text;
    f.click("B_Logo");
    QCOMPARE(prompts.texts(),
             QStringList{"Файл " + text + " не является изображением.\rЛоготип не изменен."});
    QCOMPARE(prompts.shown.at(0).kind, MsgKind::Error);
    QCOMPARE(f.stored("LOGO").toByteArray(), readFile(png));
    // After the refusal Q_Cfg is not left in edit mode, so nothing is pending.
    QVERIFY(!f.ds->Q_Cfg->isEditing());

    // A cancelled dialog changes nothing and the window still closes.
    prompts.clear();
    f.window->show();
    f.click("B_Logo");
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.stored("LOGO").toByteArray(), readFile(png));
    QVERIFY(box->hasPicture());
}

void TestFCfg::missingLanguageFileChangesNothing() {
    Fixture f;
    f.window->show();
    // No .lng file has been copied into the program folder, so choosing English finds nothing to
    // load.
    const QStringList before = f.texts();
    f.chooseLanguage("English");
    QCOMPARE(f.texts(), before);
    QCOMPARE(f.rereads, 0);
}

void TestFCfg::shippedLanguages() {
    Fixture f;
    copyShipped("English.lng", f.programFolder());
    copyShipped("Russian.lng", f.programFolder());
    // The bank text is seeded to show that a language change leaves data fields as they are.
    f.db.connection().execute("UPDATE CFG SET BANK = 'Р/с 40702810000000000001'");
    f.ds->Q_Cfg->refresh();
    // A main window named FMain with an action named N_Exit. The language file translates other
    // windows through otherWindows, matching these object names.
    QMainWindow main;
    main.setObjectName("FMain");
    QAction* exit = main.menuBar()->addAction("Выход");
    exit->setObjectName("N_Exit");
    f.otherWindows = {&main};
    f.window->show();
    // The Russian texts are captured first, so switching back must restore every text exactly.
    const QStringList russian = f.texts();

    f.chooseLanguage("English");
    QCOMPARE(f.window->windowTitle(), QString("Settings"));
    QCOMPARE(f.control<QPushButton>("B_Post")->text(), QString("Save"));
    QCOMPARE(f.control<QPushButton>("B_Cancel")->text(), QString("Cancel"));
    QCOMPARE(f.control<QPushButton>("B_Pass")->text(), QString("Change password"));
    QCOMPARE(f.control<QLabel>("L8")->text(), QString("Language"));
    QCOMPARE(f.control<QTabWidget>("Pg1")->tabText(2), QString("Access"));
    QCOMPARE(f.control<DataGrid>("Grd_Cfg")->columnTitle(1), QString("Code"));
    QCOMPARE(exit->text(), QString("Exit"));
    // One applied file, one call of the reread callback. The switch back makes it two.
    QCOMPARE(f.rereads, 1);
    // No Russian text is left on the window.
    static const QRegularExpression cyrillic("[А-Яа-яЁё]");
    QVERIFY2(f.texts().filter(cyrillic).isEmpty(), qPrintable(f.texts().filter(cyrillic).join(", ")));
    // Lists and data keep their texts; the settings row is not touched.
    QCOMPARE(f.control<QComboBox>("CB_Lang")->itemText(0), QString("Русский"));
    QCOMPARE(f.control<QComboBox>("CB_Curr")->currentText(), QString("Рубль"));
    QCOMPARE(f.control<DBMemo>("E_Bank")->toPlainText(), QString("Р/с 40702810000000000001"));
    QVERIFY(!f.ds->Q_Cfg->isEditing());

    f.chooseLanguage("Русский");
    QCOMPARE(f.texts(), russian);
    QCOMPARE(exit->text(), QString("Выход"));
    QCOMPARE(f.rereads, 2);
}

void TestFCfg::statusItemsFollowLanguage() {
    Fixture f;
    copyShipped("English.lng", f.programFolder());
    FbConnection& c = f.db.connection();
    // One estimate with STATUS 10. Its STAT text comes from the status list supplied by
    // statusItems.
    c.execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS) VALUES (1, 0, 1, 10)");
    // The estimate window's status list, as the journal's status texts come from it.
    QWidget smeta;
    smeta.setObjectName("FSmeta");
    // Owned by smeta, so it is destroyed with that widget.
    auto* status = new QComboBox(&smeta);
    status->setObjectName("CB_State");
    status->addItems(SharedDatasets::defaultStatusItems());
    // The callback reads the combo box on each call, so once the language file has translated
    // CB_State, Q_Smeta gets the new texts.
    f.ds->statusItems = [status] {
        QStringList items;
        for (int i = 0; i < status->count(); ++i)
            items << status->itemText(i);
        return items;
    };
    f.ds->Q_Smeta->refresh();
    QCOMPARE(f.ds->Q_Smeta->value("STAT").toString(), QString("Рабочая"));
    QWidget main;
    main.setObjectName("FMain");
    f.otherWindows = {&main, &smeta};
    // A separate window whose reread callback refreshes the estimate record, so STAT is computed
    // again after the change. It is never shown.
    TFCfg window(
        *f.ds, *f.ini, f.programFolder(), [&] { return f.otherWindows; },
        [&] { f.ds->Q_Smeta->refreshRecord(); });
    // Index 1 is the entry the test expects to apply English.lng.
    window.findChild<QComboBox*>("CB_Lang")->setCurrentIndex(1);
    QCOMPARE(status->itemText(1), QString("In progress"));
    QCOMPARE(f.ds->Q_Smeta->value("STAT").toString(), QString("In progress"));
}

void TestFCfg::templateFromLabel() {
    Fixture f;
    ScriptedPrompts prompts;
    f.window->show();
    // A double-click on label L8 writes Custom.lng into the program folder. Its keys are the
    // window, control and property names, and its values are the current texts.
    QTest::mouseDClick(f.control<QLabel>("L8"), Qt::LeftButton);
    const QString text = QString::fromUtf8(readFile(f.programFolder() + "Custom.lng"));
    QVERIFY(text.contains("[FCfg]"));
    for (const QString& key :
         {QString("FCfg.Caption=Настройка"), QString("FCfg.B_Post.Caption=Записать"),
          QString("FCfg.L8.Caption=Язык"), QString("FCfg.TabSheet2.Caption=Валюты, логотип"),
          QString("FCfg.Grd_Cfg.columns[0]=Наименование")})
        QVERIFY2(text.contains(key), qPrintable(key));
    // Languages, currencies and bank details are no interface texts.
    QVERIFY(!text.contains("CB_Lang.Items"));
    QVERIFY(!text.contains("CB_Curr.Items"));
    QVERIFY(!text.contains("E_Bank"));
    QVERIFY(prompts.shown.isEmpty());
}

void TestFCfg::placement() {
    Fixture f;
    f.window->show();
    // The window is moved so that it has a placement to save.
    f.window->move(40, 50);
    f.click("B_Cancel");
    // sync() writes pending values to disk and reads back changes, so the checks see what the
    // window saved.
    f.ini->sync();
    QVERIFY(f.ini->childGroups().contains("FCFG"));
    QCOMPARE(f.ini->value("FCFG/Saved").toBool(), true);
}

QTEST_MAIN(TestFCfg)
#include "tst_fcfg.moc"
