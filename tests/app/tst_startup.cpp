// Start-up under the offscreen platform: the main window frame and menus, the
// single-instance lock, starting without a database, closing, the
// configuration window and the real message boxes and password dialog.
#include "core/data/config.h"
#include "core/data/fdata.h"
#include "core/data/inistore.h"
#include "core/data/passdigest.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/app/fini.h"
#include "ui/app/fmain.h"
#include "ui/app/passdlg.h"
#include "ui/app/programwindows.h"
#include "ui/app/startup.h"
#include "ui/app/uiprompts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>
#include <csignal>
#include <functional>
#include <unistd.h>

using namespace kalvero;

// QtTest runs the slots in their order here, not the order of the definitions below, with
// initTestCase once before all the others.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mainFrame();
    void menuBar();
    void unconnectedStart_data();
    void unconnectedStart();
    void singleInstance();
    void connectedStartAndClose();
    void configurationWindow();
    void menusOpenTheirWindows();
    void estimateAddedThroughTheJournal();
    void passwordDialog_data();
    void passwordDialog();
    void messageBoxes_data();
    void messageBoxes();
    void fileFilter_data();
    void fileFilter();
};

namespace {

// Folders of one run: the program's, the user's configuration and the lock's.
struct RunFolders {
    // Both folders are removed when the RunFolders goes out of scope, so each test starts with an
    // empty configuration folder and lock folder.
    QTemporaryDir config;
    QTemporaryDir lock;
    // The program folder comes from outside, often a TempDatabase folder. The executable path is
    // only composed and never created.
    StartParams params(const QString& programFolder) const {
        StartParams p;
        p.executablePath = QDir(programFolder).filePath("kalvero");
        p.configFolder = config.path();
        p.lockFolder = lock.path();
        return p;
    }
};

// Runs `action` on the next modal window (a dialog running its own loop).
void onNextModal(std::function<void(QWidget*)> action) {
    // The dialog's own event loop blocks the code that opened it, so a timer with no parent polls
    // every 10 ms from before the trigger. It acts once a modal window is active.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The timer is stopped and scheduled for deletion before the action runs, because the
            // action may close the dialog and a still-running timer would fire on the next modal
            // window.
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

template <typename T> T* child(QWidget* parent, const QString& name) {
    // When the name is absent, a warning names it and null is returned, so the output says which
    // widget was not found.
    T* found = parent->findChild<T*>(name);
    if (!found)
        qWarning("no %s", qPrintable(name));
    return found;
}

QString buttonText(QAbstractButton* button) {
    // Dropping & removes mnemonic markers, e.g. "&OK" becomes "OK". A null button gives an empty
    // string.
    return button ? button->text().remove('&') : QString();
}

// The message shown whenever a start ends without a database connection.
const QString kNotConnected = "Не удается подключится к базе данных!";

} // namespace

void TestStartup::initTestCase() {
    // Installed once for all tests, so the standard button texts in later message boxes come out
    // in Russian, e.g. "Да" and "Нет".
    setupRussianInterface(*QCoreApplication::instance());
}

void TestStartup::mainFrame() {
    QTemporaryDir program;
    RunFolders run;
    ScriptedPrompts prompts;
    KalveroProgram kalvero;
    // The program folder is empty, with no database, yet create succeeds and builds the main
    // window.
    QVERIFY(kalvero.create(run.params(program.path())));
    TFMain* main = kalvero.mainWindow();

    QCOMPARE(main->objectName(), QString("FMain"));
    QCOMPARE(main->windowTitle(), QString("Kalvero"));
    QCOMPARE(main->minimumSize(), QSize(830, 480));
    auto* split = main->findChild<QSplitter*>();
    QVERIFY(split);
    QCOMPARE(split->widget(0)->objectName(), QString("Pan_Tree"));
    QVERIFY(split->widget(0)->minimumWidth() >= 180);
    QCOMPARE(split->widget(1)->objectName(), QString("Pan_Journal"));

    // Each tuple holds an object name, a text and a tooltip. The date pane's text comes from
    // clockText for today, so the test does not depend on the day it runs.
    const QList<std::tuple<QString, QString, QString>> panes = {
        {"S_Ver", "v.2017.02.25", "Версия программы"},
        {"S_Conn", "***", "База"},
        {"RzClockStatus1", TFMain::clockText(QDate::currentDate()), "Дата"},
    };
    for (const auto& [name, text, hint] : panes) {
        QLabel* pane = child<QLabel>(main, name);
        QVERIFY(pane);
        QCOMPARE(pane->text(), text);
        QCOMPARE(pane->toolTip(), hint);
    }
    // clockText puts two spaces between the date and the weekday name.
    QCOMPARE(TFMain::clockText(QDate(2017, 2, 25)), QString("25.02.2017  суббота"));
    QCOMPARE(TFMain::clockText(QDate(2024, 1, 1)), QString("01.01.2024  понедельник"));
}

void TestStartup::menuBar() {
    QTemporaryDir program;
    RunFolders run;
    ScriptedPrompts prompts;
    KalveroProgram kalvero;
    QVERIFY(kalvero.create(run.params(program.path())));

    // "menu/item=text" for every entry, "-" for separators.
    QStringList entries;
    // The walk is depth-first, and std::function lets the lambda call itself. Submenu entries are
    // prefixed with their parent's path and separators appear as path/-, e.g.
    // N_Reports/N_RepSmeta/N_Print1.
    std::function<void(const QString&, const QList<QAction*>&)> walk = [&](const QString& path,
                                                                           const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (action->isSeparator()) {
                entries << path + "/-";
                continue;
            }
            const QString name = path.isEmpty() ? action->objectName() : path + '/' + action->objectName();
            entries << name + '=' + action->text();
            if (action->menu())
                walk(name, action->menu()->actions());
        }
    };
    walk(QString(), kalvero.mainWindow()->menuBar()->actions());

    const QStringList expected = {
        "N_Smeta=Сметы",
        "N_Smeta/N_SAll=Все",
        "N_Smeta/N_SNew=Новые",
        "N_Smeta/N_SWork=Рабочие",
        "N_Smeta/N_SClose=Завершенные",
        "N_Smeta/-",
        "N_Smeta/N_Add=Добавить смету",
        "N_Smeta/N_Edit=Изменить смету",
        "N_Smeta/N_Del=Удалить смету",
        "N_Smeta/-",
        "N_Smeta/N_Find=Поиск",
        "N_Smeta/N_Diap=Диапазон",
        "N_Stores=Склады",
        "N_Stores/N_StoreAll=Все",
        "N_Reports=Отчеты",
        "N_Reports/N_RepSmeta=Смета",
        "N_Reports/N_RepSmeta/N_Print1=Печать сметы",
        "N_Reports/N_RepSmeta/N_Print2=Печать сметы с разделами",
        "N_Reports/N_RepSmeta/N_Print3=Коэффициенты на смету",
        "N_Reports/N_RepSmeta/N_Print4=Расходы/Оплаты",
        "N_Reports/N_RepSmeta/N_Print5=Акт",
        "N_Reports/N_RepSmeta/N_Print6=Параметры объекта",
        "N_Reports/N_RepSmeta/N_Print7=По инструментам",
        "N_Reports/N_Jorn=Журнал смет",
        "N_Sprav=Справочники",
        "N_Sprav/N_Type=Типы",
        "N_Sprav/-",
        "N_Sprav/N_Zakaz=Заказчики",
        "N_Sprav/N_Podr=Подрядчики",
        "N_Sprav/N_Obj=Объекты",
        "N_Sprav/N_Mat=Материалы",
        "N_Sprav/N_Work=Работы",
        "N_Sprav/N_Koef=Коэффициенты",
        "N_Sprav/N_Tool=Инструменты",
        "N_Sprav/N_Store=Склады",
        "N_Service=Сервис",
        "N_Service/N_Cfg=Настройки",
        "N_Service/N_Ini=Конфигурация",
        "N_Service/N_Res=Резервировать",
        "N_Service/N_Clr=Очистить базу",
        "N_Service/N4=Конвертер",
        "N_HelpMenu=Помощь",
        "N_HelpMenu/N_Help=Справка",
        "N_HelpMenu/N_HNew=Изменения",
        "N_HelpMenu/N5=Информация",
        "N_Exit=Выход",
    };
    // Comparing the whole list pins the order, nesting, separators and texts at once.
    QCOMPARE(entries, expected);
}

void TestStartup::unconnectedStart_data() {
    QTest::addColumn<bool>("damaged");
    QTest::newRow("database missing") << false;
    // Two starts without a usable database: no file at all, and a file that exists but is filled
    // with one repeated byte.
    QTest::newRow("database damaged") << true;
}

void TestStartup::unconnectedStart() {
    QFETCH(bool, damaged);
    QTemporaryDir program;
    const QString database = program.filePath("KALVERO.FDB");
    if (damaged) {
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file exists but cannot be opened as a database, so the connection attempt reports an
        // error instead of finding nothing.
        file.write(QByteArray(4096, '\x7f'));
    }
    RunFolders run;
    ScriptedPrompts prompts;
    KalveroProgram kalvero;
    QVERIFY(kalvero.create(run.params(program.path())));
    // create succeeds even without a connection; the handling happens once the main window is
    // shown.
    QVERIFY(!kalvero.dataModule()->connected());

    QStringList fields;
    bool iniWasModal = false;
    // Showing the unconnected main window opens the configuration window modally. The action
    // records Fe1 to Fe3 and closes it with B_Close.
    onNextModal([&](QWidget* modal) {
        iniWasModal = modal->objectName() == "FIni" && modal->windowTitle() == "Конфигурация";
        for (const char* name : {"Fe1", "Fe2", "Fe3"})
            fields << child<QLineEdit>(modal, name)->text();
        child<QPushButton>(modal, "B_Close")->click();
    });
    TFMain* main = kalvero.mainWindow();
    main->show();
    QTRY_VERIFY(iniWasModal);
    // Closing the configuration window also closes the main window, without the close question
    // that a connected run asks.
    QTRY_VERIFY(!main->isVisible()); // closed without the question

    // The fields hold the values read at start only when the file existed. With no file they stay
    // empty, and only kNotConnected is shown.
    if (damaged) {
        QCOMPARE(fields, (QStringList{QDir::toNativeSeparators(program.path()) + "/KALVERO.FDB",
                                      "libfbclient.so.2", ""}));
        QCOMPARE(prompts.shown.size(), 2);
        // The first message begins with a fixed line ending in \r, and more text follows.
        QVERIFY(prompts.shown[0].text.startsWith("Ошибка подключения.\r"));
        QCOMPARE(prompts.shown[1].text, kNotConnected);
    } else {
        QCOMPARE(fields, (QStringList{"", "", ""}));
        QCOMPARE(prompts.texts(), QStringList{kNotConnected});
    }
    // In both cases every recorded message is an error.
    for (const auto& shown : prompts.shown)
        QCOMPARE(shown.kind, MsgKind::Error);
}

// Both phases share one lock path. While another process holds the lock, create must fail before
// connecting; after that process dies, its leftover lock is taken over and the start goes through.
void TestStartup::singleInstance() {
    TempDatabase db;
    // A password is set: a start that went too far would ask for it.
    db.connection().execute("UPDATE CFG SET PASS = :P", {{"P", PasswordDigestText("secret")}});
    db.connection().close();
    RunFolders run;
    // The test and create must agree on this path: the lock folder plus "KALVERO".
    const QString lockPath = QDir(run.lock.path()).filePath("KALVERO");

    // Another copy, in a process of its own, holds the lock.
    QProcess other;
    // Runs this same binary in its lock-holding mode, handled in main. Waiting for "locked\n"
    // makes sure the lock is held before create is tried.
    other.start(QCoreApplication::applicationFilePath(), {"--hold-lock", lockPath});
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readAll(), QByteArray("locked\n"));
    {
        ScriptedPrompts prompts;
        KalveroProgram kalvero;
        // create returns false with one warning. No password is asked, and no main window, data
        // module or global FData is left behind.
        QVERIFY(!kalvero.create(run.params(db.folder())));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].kind, MsgKind::Warning);
        QCOMPARE(prompts.shown[0].text, QString("Программа уже запущена!"));
        QVERIFY(prompts.passwordCaptions.isEmpty());
        QVERIFY(!kalvero.mainWindow());
        QVERIFY(!kalvero.dataModule());
        QVERIFY(!FData());
    }

    // The copy crashes: its lock is left behind and taken over.
    ::kill(pid_t(other.processId()), SIGKILL);
    QVERIFY(other.waitForFinished(10000));
    QVERIFY(QFile::exists(lockPath));
    ScriptedPrompts prompts;
    // The queued answer accepts the password dialog with the right password. passwordCaptions
    // records the title and the prompt joined by |.
    prompts.passwordAnswers.enqueue({true, "secret"});
    KalveroProgram kalvero;
    QVERIFY(kalvero.create(run.params(db.folder())));
    QCOMPARE(prompts.texts(), QStringList());
    QCOMPARE(prompts.passwordCaptions, QStringList{"Доступ|Пароль"});
    QVERIFY(kalvero.dataModule()->connected());
}

void TestStartup::connectedStartAndClose() {
    TempDatabase db;
    RunFolders run;
    ScriptedPrompts prompts;
    KalveroProgram kalvero;
    QVERIFY(kalvero.create(run.params(db.folder())));
    TFMain* main = kalvero.mainWindow();
    QVERIFY(kalvero.dataModule()->connected());
    // The connection pane shows the database path in lower case.
    QCOMPARE(child<QLabel>(main, "S_Conn")->text(), db.path().toLower());

    main->show();
    QTRY_VERIFY(main->isVisible());
    // The short wait lets FormShow run; a connected start must show no message from it.
    QTest::qWait(20); // FormShow runs once the window is up
    QCOMPARE(prompts.texts(), QStringList());

    // A false answer keeps the window open and saves nothing. The later true answer through N_Exit
    // closes the window and stores Form/Saved.
    prompts.confirmAnswers.enqueue(false);
    QVERIFY(!main->close());
    QVERIFY(main->isVisible());
    QCOMPARE(prompts.texts(), QStringList{"Закрыть программу?"});
    QCOMPARE(prompts.shown[0].kind, MsgKind::Confirm);
    QVERIFY(!iniHasSection(Ini1(), "Form")); // nothing saved

    prompts.confirmAnswers.enqueue(true);
    main->findChild<QAction*>("N_Exit")->trigger();
    QVERIFY(!main->isVisible());
    QCOMPARE(prompts.texts().size(), 2);
    QCOMPARE(Ini1().value("Form/Saved").toBool(), true);

    // Closing Conn1 directly empties S_Conn, so the pane follows the connection and is not only
    // set at start.
    kalvero.dataModule()->Conn1.close();
    QCOMPARE(child<QLabel>(main, "S_Conn")->text(), QString());
}

void TestStartup::menusOpenTheirWindows() {
    TempDatabase db;
    RunFolders run;
    ScriptedPrompts prompts;
    KalveroProgram kalvero;
    QVERIFY(kalvero.create(run.params(db.folder())));
    TFMain* main = kalvero.mainWindow();
    ProgramWindows* windows = kalvero.windows();
    QVERIFY(windows);

    // Each reference-book entry opens the book window on its own tab.
    const QStringList entries = {"N_Zakaz", "N_Podr", "N_Obj",  "N_Mat",
                                 "N_Work",  "N_Koef", "N_Tool", "N_Store"};
    // The loop index doubles as the expected tab, so the order of entries must match the tab order
    // of PgCon1.
    for (int tab = 0; tab < entries.size(); ++tab) {
        QString shown;
        int index = -1;
        onNextModal([&](QWidget* modal) {
            shown = modal->objectName();
            if (auto* pages = modal->findChild<QTabWidget*>("PgCon1"))
                index = pages->currentIndex();
            modal->close();
        });
        main->findChild<QAction*>(entries[tab])->trigger();
        QCOMPARE(shown, QString("FSprav"));
        QCOMPARE(index, tab);
    }
    // Each of these entries opens its own modal window, identified by object name.
    const QList<QPair<QString, QString>> dialogs = {
        {"N_Type", "FTypes"}, {"N_Cfg", "FCfg"}, {"N4", "FConv"}, {"N_StoreAll", "FStore"}};
    for (const auto& [entry, window] : dialogs) {
        QString shown;
        onNextModal([&](QWidget* modal) {
            shown = modal->objectName();
            modal->close();
        });
        main->findChild<QAction*>(entry)->trigger();
        QCOMPARE(shown, window);
    }

    // The help shows in the program's own window, from its Markdown.
    QFile help(QDir(db.folder()).filePath("kalvero.md"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.write("# Резервирование\n\nКопия **целиком** или никак.\n");
    help.close();
    QString helpTitle, helpText;
    onNextModal([&](QWidget* modal) {
        helpTitle = modal->objectName() + ": " + modal->windowTitle();
        helpText = modal->findChild<QTextBrowser*>("Browser")->toPlainText();
        modal->close();
    });
    main->findChild<QAction*>("N_Help")->trigger();
    QCOMPARE(helpTitle, QString("FHelp: Справка"));
    QCOMPARE(helpText, QString("Резервирование\nКопия целиком или никак."));

    // Information speaks through the message boxes.
    prompts.clear();
    main->findChild<QAction*>("N5")->trigger();
    QCOMPARE(prompts.texts().size(), 1);
    QVERIFY(prompts.lastText().contains(db.path()));
}

void TestStartup::estimateAddedThroughTheJournal() {
    TempDatabase db;
    RunFolders run;
    ScriptedPrompts prompts;
    KalveroProgram kalvero;
    QVERIFY(kalvero.create(run.params(db.folder())));
    TFMain* main = kalvero.mainWindow();
    main->show();
    QTest::qWait(20);

    // "Добавить смету" opens the estimate window on a new row; "Записать" keeps it.
    QString shown;
    // Types an address into E_Adr and presses B_Post. The checks below read the row back both from
    // the SMETA table and from the journal dataset Q_Smeta.
    onNextModal([&](QWidget* modal) {
        shown = modal->objectName();
        auto* address = modal->findChild<QLineEdit*>("E_Adr");
        if (address) {
            address->setFocus();
            QTest::keyClicks(address, "Sadovaya 7");
        }
        if (auto* post = modal->findChild<QPushButton*>("B_Post"))
            post->click();
    });
    main->findChild<QAction*>("N_Add")->trigger();
    QCOMPARE(shown, QString("FSmeta"));
    auto rows = db.connection().select("SELECT ADDRESS, CURR, STATUS, NUMBERS, ID_GROUPS FROM SMETA");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["ADDRESS"].toString(), QString("Sadovaya 7"));
    // CURR and NUMBERS are filled by the program without any input: "RUR" and 1 for the first
    // estimate.
    QCOMPARE(rows[0]["CURR"].toString(), QString("RUR"));
    QCOMPARE(rows[0]["NUMBERS"].toInt(), 1);
    Dataset* journal = kalvero.dataModule()->Q_Smeta;
    QCOMPARE(journal->recordCount(), 1);
    QCOMPARE(journal->value("ADDRESS").toString(), QString("Sadovaya 7"));
    // The journal's STAT column shows the status as text rather than as the stored STATUS value.
    QCOMPARE(journal->value("STAT").toString(), QString("Новая")); // the main window shows
    kalvero.dataModule()->Conn1.close();
}

void TestStartup::configurationWindow() {
    TempDatabase db;
    RunFolders run;
    ScriptedPrompts prompts;
    KalveroProgram kalvero;
    QVERIFY(kalvero.create(run.params(db.folder())));
    TFMain* main = kalvero.mainWindow();
    QAction* menuItem = main->findChild<QAction*>("N_Ini");
    // The values written at start: the database path, the default client library and an empty
    // server.
    const QStringList readAtStart = {db.path(), "libfbclient.so.2", ""};

    auto fieldsOf = [](QWidget* window) {
        QStringList texts;
        for (const char* name : {"Fe1", "Fe2", "Fe3"})
            texts << child<QLineEdit>(window, name)->text();
        return texts;
    };
    QStringList shownFirst, shownAgain, hints;
    onNextModal([&](QWidget* ini) {
        shownFirst = fieldsOf(ini);
        for (const char* name : {"Fe1", "Fe2", "Fe3", "B_Ini", "B_Close"})
            hints << child<QWidget>(ini, name)->toolTip();
        // Browse: a chosen file replaces the text, a cancelled dialog leaves it.
        prompts.fileNames.enqueue("/picked/KALVERO.FDB");
        prompts.fileNames.enqueue("");
        child<QAction>(ini, "Fe1Button")->trigger();
        child<QAction>(ini, "Fe2Button")->trigger();
        child<QLineEdit>(ini, "Fe3")->setText("localhost");
        // B_Ini writes the three fields to the store, and Escape then closes the window.
        child<QPushButton>(ini, "B_Ini")->click();
        QTest::keyClick(ini, Qt::Key_Escape);
    });
    menuItem->trigger();
    QCOMPARE(shownFirst, readAtStart);
    QCOMPARE(hints, (QStringList{"Путь к базе данных", "Путь к клиентской библиотеке", "Путь к серверу",
                                 "Записать настройки", "Выход"}));
    QCOMPARE(prompts.texts(), QStringList()); // connected: written without a message
    // Ini1 is synced before the keys written by B_Ini are read back.
    Ini1().sync();
    QCOMPARE(Ini1().value("BASE/DATABASE").toString(), QString("/picked/KALVERO.FDB"));
    QCOMPARE(Ini1().value("BASE/CLIENTLIB").toString(), QString("libfbclient.so.2"));
    QCOMPARE(Ini1().value("BASE/SERVER").toString(), QString("localhost"));

    // The values in memory stay those read at start; without a connection the user is told.
    kalvero.dataModule()->Conn1.close();
    onNextModal([&](QWidget* ini) {
        shownAgain = fieldsOf(ini);
        child<QPushButton>(ini, "B_Ini")->click();
        child<QPushButton>(ini, "B_Close")->click();
    });
    menuItem->trigger();
    QCOMPARE(shownAgain, readAtStart);
    QCOMPARE(prompts.texts(), QStringList{"Программа будет закрыта."});
    QCOMPARE(prompts.shown[0].kind, MsgKind::Info);
    // The second B_Ini stored the fields as shown, so the database key holds the start path again.
    QCOMPARE(Ini1().value("BASE/DATABASE").toString(), db.path());
}

// Each row gives how the dialog ends and the text expected afterwards: accepting returns what was
// typed, and cancelling keeps "start".
void TestStartup::passwordDialog_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("value");
    QTest::newRow("OK") << "B_OK" << true << "abc";
    QTest::newRow("Enter") << "Enter" << true << "abc";
    QTest::newRow("Отмена") << "B_Cancel" << false << "start";
    QTest::newRow("Escape") << "Escape" << false << "start";
}

void TestStartup::passwordDialog() {
    QFETCH(QString, how);
    QFETCH(bool, accepted);
    QFETCH(QString, value);
    QStringList seen;
    onNextModal([&](QWidget* dialog) {
        auto* edit = child<QLineEdit>(dialog, "Edit");
        auto* prompt = child<QLabel>(dialog, "Prompt");
        auto* ok = child<QPushButton>(dialog, "B_OK");
        // Records the dialog's state on opening. The initial text is preselected, the edit takes
        // up to 255 characters and echoes the given mask character, and OK is the default button.
        seen << dialog->objectName() << dialog->windowTitle() << prompt->text()
             << QString::number(prompt->wordWrap()) << edit->selectedText()
             << QString::number(edit->maxLength()) << QString::number(edit->echoMode() == QLineEdit::Password)
             << QChar(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit))
             << buttonText(ok) << QString::number(ok->isDefault())
             << buttonText(child<QPushButton>(dialog, "B_Cancel"));
        // The typing replaces the preselected "start", so an accepted dialog returns "abc" rather
        // than "startabc".
        QTest::keyClicks(edit, "abc");
        if (how == "Enter")
            QTest::keyClick(edit, Qt::Key_Return);
        else if (how == "Escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            child<QPushButton>(dialog, how)->click();
    });
    QString text = "start";
    // ask returns whether the dialog was accepted and writes the result back through text, which
    // holds "abc" after accepting and stays "start" after cancelling.
    QCOMPARE(TPassDlg::ask("Доступ", "Пароль", text, '*'), accepted);
    QCOMPARE(text, value);
    QCOMPARE(seen, (QStringList{"PassDlg", "Доступ", "Пароль", "1", "start", "255", "1", "*", "OK", "1",
                                "Отмена"}));
}

void TestStartup::messageBoxes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("clickFirst");
    QTest::addColumn<bool>("result");
    // Each row gives the expected title, icon and button texts for one MsgKind, and which button
    // to click. Only Confirm returns true, and only when its first button, Да, is clicked.
    const QStringList ok{"OK"};
    QTest::newRow("error") << int(MsgKind::Error) << "Ошибка" << int(QMessageBox::Critical) << ok << true
                           << false;
    QTest::newRow("plain") << int(MsgKind::Plain) << "" << int(QMessageBox::NoIcon) << ok << true << false;
    QTest::newRow("warning") << int(MsgKind::Warning) << "Внимание" << int(QMessageBox::Warning) << ok << true
                             << false;
    QTest::newRow("info") << int(MsgKind::Info) << "Информация" << int(QMessageBox::Information) << ok << true
                          << false;
    const QStringList yesNo{"Да", "Нет"};
    QTest::newRow("confirm yes") << int(MsgKind::Confirm) << "Подтверждение" << int(QMessageBox::Question)
                                 << yesNo << true << true;
    QTest::newRow("confirm no") << int(MsgKind::Confirm) << "Подтверждение" << int(QMessageBox::Question)
                                << yesNo << false << false;
}

void TestStartup::messageBoxes() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(bool, clickFirst);
    QFETCH(bool, result);
    // The prompt handlers are global. The scripted ones are saved, the real message boxes are
    // installed for this call, and the saved ones are put back afterwards.
    const PromptHandlers saved = promptHandlers();
    installUiPrompts();

    QStringList seen;
    QStringList buttonTexts;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        seen << box->windowTitle() << box->text() << QString::number(box->icon());
        QList<QAbstractButton*> shown;
        // Buttons are collected in Ok, Yes, No order, and the size compare checks that the box has
        // no other button. For Confirm, the first is Да and the last Нет.
        for (auto standard : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No}) {
            if (QAbstractButton* button = box->button(standard))
                shown << button;
        }
        for (QAbstractButton* button : shown)
            buttonTexts << buttonText(button);
        QCOMPARE(shown.size(), box->buttons().size());
        (clickFirst ? shown.first() : shown.last())->click();
    });
    bool answer = false;
    // The text uses \r as its line break, and the box must show it as \n.
    const QString text = "Неверный пароль!\rПрограмма будет закрыта.";
    switch (MsgKind(kind)) {
    case MsgKind::Error:
        MsgError(text);
        break;
    case MsgKind::Plain:
        MsgPlain(text);
        break;
    case MsgKind::Warning:
        MsgWarning(text);
        break;
    case MsgKind::Info:
        MsgInfo(text);
        break;
    case MsgKind::Confirm:
        answer = MsgConfirm(text);
        break;
    }
    // The handlers are restored before the compares, since a failing QCOMPARE returns from the
    // slot at once and would skip the restore.
    setPromptHandlers(saved);
    QCOMPARE(seen, (QStringList{title, "Неверный пароль!\nПрограмма будет закрыта.", QString::number(icon)}));
    QCOMPARE(buttonTexts, buttons);
    QCOMPARE(answer, result);
}

// Converts description|patterns pairs into Qt's "description (patterns)" entries joined by ;;,
// with ; between patterns becoming spaces. Trailing spaces are dropped, and a description that
// already ends in its patterns is kept, e.g. "CSV (*.csv)|*.csv" gives "CSV (*.csv)".
void TestStartup::fileFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("database") << "KALVERO.FDB|KALVERO.FDB "
                              << "KALVERO.FDB (KALVERO.FDB)";
    QTest::newRow("client library") << "GDS32.DLL|GDS32.DLL"
                                    << "GDS32.DLL (GDS32.DLL)";
    QTest::newRow("two entries") << "CSV (*.csv)|*.csv|Все файлы|*.*"
                                 << "CSV (*.csv);;Все файлы (*.*)";
    QTest::newRow("several patterns") << "Excel|*.xls;*.xlsx"
                                      << "Excel (*.xls *.xlsx)";
    // An empty filter converts to an empty string.
    QTest::newRow("empty") << ""
                           << "";
}

void TestStartup::fileFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(qtFileFilter(filter), qt);
}

// "--hold-lock PATH": stand in for another running copy that holds the lock.
int main(int argc, char** argv) {
    // The child mode needs only a QCoreApplication. It tries the lock once without waiting,
    // reports "locked" to the parent and then sleeps in pause() until it is killed.
    if (argc == 3 && QByteArray(argv[1]) == "--hold-lock") {
        QCoreApplication app(argc, argv);
        QLockFile lock(QString::fromLocal8Bit(argv[2]));
        // If the lock is already held, the child exits with 1 and the parent's waitForReadyRead
        // times out.
        if (!lock.tryLock(0))
            return 1;
        fputs("locked\n", stdout);
        fflush(stdout);
        for (;;)
            pause();
    }
    // Otherwise a full QApplication runs the widget tests. QTEST_SET_MAIN_SOURCE_PATH records the
    // source folder used by QFINDTESTDATA.
    QApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
