/*
 * The main window builds a splitter holding two empty panels named "Pan_Tree" and "Pan_Journal", a
 * menu bar whose actions are found elsewhere by objectName, and a three-pane status bar whose date
 * is refreshed every 20 seconds. Construction ends in FormCreate, which first takes a
 * single-instance lock file; if another run holds it, the window only marks itself as already
 * running and sets up nothing more. The first showing defers FormShow to the event loop, which
 * either reports a missing connection, opens the configuration window and closes, or selects the
 * first journal section. Closing asks for confirmation only while connected, then saves the
 * journal layout and the window placement.
 */
#include "ui/app/fmain.h"

#include "ui/app/fjournal.h"

#include "core/data/config.h"
#include "core/data/fdata.h"
#include "core/data/inistore.h"
#include "core/data/util.h"
#include "ui/app/fini.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/widgets/formplacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kalvero {

namespace {

// File name of the lock inside the lock folder, so every run using the same folder competes for
// one file.
const QString kLockName = QStringLiteral("KALVERO");
// The pane shows only a date and weekday, so a change of day appears within 20 seconds.
constexpr int kClockIntervalMs = 20 * 1000;

// Read once at start; outside Windows either Ctrl key counts.
bool ctrlHeldAtStart() {
#ifdef Q_OS_WIN
    // Only the left Ctrl key counts.
    return (GetKeyState(VK_LCONTROL) & 0x8000) != 0;
#else
    // Asks the system for the present state, since no key event has reached the application this
    // early.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
#endif
}

// Outside Windows this does nothing and the keyboard layout stays as the system set it.
void activateRussianKeyboard() {
#ifdef Q_OS_WIN
    LoadKeyboardLayoutW(L"00000419", KLF_ACTIVATE);
#endif
}

} // namespace

// The lock and configuration folders stay empty here, so the temporary folder and the user's
// configuration folder are used.
StartParams StartParams::fromApplication() {
    StartParams params;
    // Drops the program name: arguments {"prog", "NOTINI"} give parameters {"NOTINI"}.
    params.parameters = QCoreApplication::arguments().mid(1);
    params.executablePath = QCoreApplication::applicationFilePath();
    params.ctrlHeld = ctrlHeldAtStart();
    return params;
}

// Frame, menus and status bar come before FormCreate, which writes the version pane and needs the
// named panels and actions to exist.
TFMain::TFMain(const StartParams& params, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Kalvero"));
    setMinimumSize(830, 480);
    resize(firstSize()); // until a saved placement says otherwise
    buildFrame();
    buildMenus();
    buildStatusBar();
    FormCreate(params);
}

TFMain::~TFMain() = default;

// Room for the journal's columns on a screen of 1280 × 900 and more, within smaller screens.
QSize TFMain::firstSize() {
    // The wished size is fitted to the screen, then raised back to the window's minimum, so a very
    // small screen still gives at least 830 × 480.
    return FormPlacement::firstSize(QSize(1240, 820)).expandedTo(QSize(830, 480));
}

void TFMain::FormCreate(const StartParams& params) {
    // After a failed lock nothing else is set up, including the placement, and alreadyRunning
    // reports true.
    if (!acquireSingleInstance(params.lockFolder)) {
        m_alreadyRunning = true;
        MsgWarning(QStringLiteral("Программа уже запущена!"));
        return;
    }
    // Decided from the parameters and the Ctrl key before the settings store is chosen and read.
    setNotINI(notIniRequested(params.parameters, params.ctrlHeld));
    setProgramFolder(programFolderOf(params.executablePath));
    m_ver->setText(kVersionText);
    initIni1(params.parameters, params.executablePath, params.configFolder);
    activateRussianKeyboard();
    ReadIni();
    // Created after the settings store is chosen, so the placement is kept under "Form" in that
    // store.
    m_placement = new FormPlacement(this, Ini1(), QStringLiteral("Form"));
}

bool TFMain::acquireSingleInstance(const QString& lockFolder) {
    // An empty lock folder means the system's temporary folder.
    const QString folder = lockFolder.isEmpty() ? QDir::tempPath() : lockFolder;
    m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(kLockName));
    // Never taken from a running copy; a lock left by a crashed run (its process gone) is taken over.
    m_lock->setStaleLockTime(0);
    // A timeout of 0 returns at once instead of waiting for the other copy.
    if (m_lock->tryLock(0))
        return true;
    // Only LockFailedError means another process holds the lock; any other error lets the program
    // start without one.
    const bool heldByAnother = m_lock->error() == QLockFile::LockFailedError;
    // Dropping the object means no lock is held for the rest of the run.
    m_lock.reset();
    // A temporary folder without write access must not keep the program from starting.
    return !heldByAnother;
}

void TFMain::buildFrame() {
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Split1"));
    // With collapsing off, neither panel can be dragged to zero width; the section panel keeps at
    // least 180 pixels.
    split->setChildrenCollapsible(false);

    auto* tree = new QWidget(split);
    tree->setObjectName(QStringLiteral("Pan_Tree"));
    tree->setMinimumWidth(180);
    auto* journal = new QWidget(split);
    journal->setObjectName(QStringLiteral("Pan_Journal"));

    split->addWidget(tree);
    split->addWidget(journal);
    // On resizing, the journal panel takes all the extra width while the section panel keeps its
    // own; the first split is 240 to 1000.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 1000});
    setCentralWidget(split);
}

// A null parent makes a top-level menu; the menu's action gets the same name so a search for
// actions by name finds submenus too.
QMenu* TFMain::addMenu(QMenu* parent, const QString& name, const QString& text) {
    QMenu* menu = parent ? parent->addMenu(text) : menuBar()->addMenu(text);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

QAction* TFMain::addItem(QMenu* menu, const QString& name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

// Only the "Конфигурация" and "Выход" actions are connected here; every other entry is only named,
// for connection elsewhere.
void TFMain::buildMenus() {
    QMenu* smeta = addMenu(nullptr, QStringLiteral("N_Smeta"), QStringLiteral("Сметы"));
    addItem(smeta, QStringLiteral("N_SAll"), QStringLiteral("Все"));
    addItem(smeta, QStringLiteral("N_SNew"), QStringLiteral("Новые"));
    addItem(smeta, QStringLiteral("N_SWork"), QStringLiteral("Рабочие"));
    addItem(smeta, QStringLiteral("N_SClose"), QStringLiteral("Завершенные"));
    smeta->addSeparator();
    addItem(smeta, QStringLiteral("N_Add"), QStringLiteral("Добавить смету"));
    addItem(smeta, QStringLiteral("N_Edit"), QStringLiteral("Изменить смету"));
    addItem(smeta, QStringLiteral("N_Del"), QStringLiteral("Удалить смету"));
    smeta->addSeparator();
    addItem(smeta, QStringLiteral("N_Find"), QStringLiteral("Поиск"));
    addItem(smeta, QStringLiteral("N_Diap"), QStringLiteral("Диапазон"));

    QMenu* stores = addMenu(nullptr, QStringLiteral("N_Stores"), QStringLiteral("Склады"));
    addItem(stores, QStringLiteral("N_StoreAll"), QStringLiteral("Все"));

    QMenu* reports = addMenu(nullptr, QStringLiteral("N_Reports"), QStringLiteral("Отчеты"));
    QMenu* repSmeta = addMenu(reports, QStringLiteral("N_RepSmeta"), QStringLiteral("Смета"));
    const QStringList printTexts = {
        QStringLiteral("Печать сметы"),
        QStringLiteral("Печать сметы с разделами"),
        QStringLiteral("Коэффициенты на смету"),
        QStringLiteral("Расходы/Оплаты"),
        QStringLiteral("Акт"),
        QStringLiteral("Параметры объекта"),
        QStringLiteral("По инструментам"),
    };
    // Entries are named N_Print1 to N_Print7 in the order of printTexts.
    for (int i = 0; i < printTexts.size(); ++i)
        addItem(repSmeta, QStringLiteral("N_Print%1").arg(i + 1), printTexts[i]);
    addItem(reports, QStringLiteral("N_Jorn"), QStringLiteral("Журнал смет"));

    QMenu* sprav = addMenu(nullptr, QStringLiteral("N_Sprav"), QStringLiteral("Справочники"));
    addItem(sprav, QStringLiteral("N_Type"), QStringLiteral("Типы"));
    sprav->addSeparator();
    // Tabs 0..7 of the reference-book window, in this order.
    addItem(sprav, QStringLiteral("N_Zakaz"), QStringLiteral("Заказчики"));
    addItem(sprav, QStringLiteral("N_Podr"), QStringLiteral("Подрядчики"));
    addItem(sprav, QStringLiteral("N_Obj"), QStringLiteral("Объекты"));
    addItem(sprav, QStringLiteral("N_Mat"), QStringLiteral("Материалы"));
    addItem(sprav, QStringLiteral("N_Work"), QStringLiteral("Работы"));
    addItem(sprav, QStringLiteral("N_Koef"), QStringLiteral("Коэффициенты"));
    addItem(sprav, QStringLiteral("N_Tool"), QStringLiteral("Инструменты"));
    addItem(sprav, QStringLiteral("N_Store"), QStringLiteral("Склады"));

    QMenu* service = addMenu(nullptr, QStringLiteral("N_Service"), QStringLiteral("Сервис"));
    addItem(service, QStringLiteral("N_Cfg"), QStringLiteral("Настройки"));
    connect(addItem(service, QStringLiteral("N_Ini"), QStringLiteral("Конфигурация")), &QAction::triggered,
            this, &TFMain::N_IniClick);
    addItem(service, QStringLiteral("N_Res"), QStringLiteral("Резервировать"));
    addItem(service, QStringLiteral("N_Clr"), QStringLiteral("Очистить базу"));
    addItem(service, QStringLiteral("N4"), QStringLiteral("Конвертер"));

    QMenu* help = addMenu(nullptr, QStringLiteral("N_HelpMenu"), QStringLiteral("Помощь"));
    addItem(help, QStringLiteral("N_Help"), QStringLiteral("Справка"))
        ->setShortcut(QKeySequence::HelpContents);
    addItem(help, QStringLiteral("N_HNew"), QStringLiteral("Изменения"));
    addItem(help, QStringLiteral("N5"), QStringLiteral("Информация"));

    // Placed directly on the menu bar, so it acts on a click without a dropdown.
    QAction* exit = menuBar()->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("N_Exit"));
    connect(exit, &QAction::triggered, this, &TFMain::N_ExitClick);
}

void TFMain::buildStatusBar() {
    auto makePane = [this](const QString& name, const QString& hint, Qt::Alignment alignment) {
        auto* pane = new QLabel(this);
        pane->setObjectName(name);
        pane->setToolTip(hint);
        pane->setAlignment(alignment | Qt::AlignVCenter);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        // Version, database path and date: data, not interface text.
        pane->setProperty(kLangCaptionProperty, false);
        return pane;
    };
    m_ver = makePane(QStringLiteral("S_Ver"), QStringLiteral("Версия программы"), Qt::AlignHCenter);
    // Wide enough for the version text plus a 20-pixel margin.
    m_ver->setMinimumWidth(fontMetrics().horizontalAdvance(kVersionText) + 20);
    m_conn = makePane(QStringLiteral("S_Conn"), QStringLiteral("База"), Qt::AlignLeft);
    m_conn->setText(QStringLiteral("***"));
    m_clock = makePane(QStringLiteral("RzClockStatus1"), QStringLiteral("Дата"), Qt::AlignHCenter);
    // The width is measured on the text of one fixed sample date plus a 20-pixel margin.
    m_clock->setMinimumWidth(fontMetrics().horizontalAdvance(clockText(QDate(2000, 9, 27))) + 20);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(true);
    statusBar()->addWidget(m_ver);
    // Stretch 1 gives the database pane all spare width; the date pane stays permanently at the
    // right.
    statusBar()->addWidget(m_conn, 1);
    statusBar()->addPermanentWidget(m_clock);

    // Fills the date at once instead of after the first timeout.
    updateClock();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("ClockTimer"));
    connect(m_clockTimer, &QTimer::timeout, this, &TFMain::updateClock);
    m_clockTimer->start(kClockIntervalMs);
}

// Format: two-digit day and month, four-digit year, two spaces, then the full weekday name.
QString TFMain::clockText(const QDate& date) {
    // Russian weekday whatever the machine's locale.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date, QStringLiteral("dd.MM.yyyy  dddd"));
}

void TFMain::updateClock() {
    m_clock->setText(clockText(QDate::currentDate()));
}

void TFMain::setDataModule(TFData* data) {
    // Removes every connection from the old module to this window, so a replaced module no longer
    // writes the database pane; a null module is allowed.
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = data;
    if (m_data)
        connect(m_data, &TFData::connectionPaneChanged, this, &TFMain::setConnectionPane);
}

void TFMain::setConnectionPane(const QString& text) {
    m_conn->setText(text);
}

void TFMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first showing runs FormShow; hiding and showing again does not repeat it.
    if (!m_shown) {
        m_shown = true;
        // After the window is on screen: FormShow may open modal windows and close this one.
        QTimer::singleShot(0, this, &TFMain::FormShow);
    }
}

void TFMain::FormShow() {
    // Paints the panes at once, before the connection check may open a message box.
    m_ver->repaint();
    m_conn->repaint();
    // A missing data module counts as not connected.
    if (!m_data || !m_data->connected()) {
        MsgError(QStringLiteral("Не удается подключится к базе данных!"));
        if (m_ini)
            m_ini->exec();
        // FormCloseQuery returns true when not connected, so no question is asked.
        close(); // not connected: closes without a question
        return;
    }
    // Reached only with a live connection, so the first section is chosen from real data.
    if (m_journal)
        m_journal->SelectFirstSection();
}

bool TFMain::FormCloseQuery() {
    // The question is asked only with a live connection; otherwise closing always proceeds.
    if (m_data && m_data->connected())
        return MsgConfirm(QStringLiteral("Закрыть программу?"));
    return true;
}

void TFMain::FormClose() {
    // Each part is skipped when not set, as after a failed instance lock.
    if (m_journal)
        m_journal->FormClose();
    if (m_placement)
        m_placement->save();
}

void TFMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Every activation reloads the saved journal layout (FormActivate).
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_journal && m_data &&
        m_data->connected())
        m_journal->FormActivate();
}

void TFMain::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open and nothing is saved.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TFMain::N_ExitClick() {
    // Goes through closeEvent, so Выход asks the same question as closing the window.
    close();
}

void TFMain::N_IniClick() {
    if (!m_ini)
        return;
    // The window is filled with the current configuration values before each showing.
    m_ini->setFields(configValues());
    m_ini->exec();
}

} // namespace kalvero
