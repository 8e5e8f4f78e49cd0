/*
 * Wires the estimate journal into a main window that already exists. It finds the Pan_Tree and
 * Pan_Journal panels and fills them with a toolbar, a grid over Q_Smeta and a sections tree over
 * Q_Tree. It adds a date-range pop-up and a section-editing pop-up, and connects main-menu actions
 * it finds by object name. Journal commands narrow Q_Smeta by status, by date condition or by the
 * section parameter GR. Adding or changing an estimate goes through the ShowEstimate callback when
 * one is set; otherwise the row is posted directly. FormActivate restores the grid layout and tree
 * width from section MainProp, and FormClose saves them there.
 */
#include "ui/app/fjournal.h"

#include "core/app/journalops.h"
#include "core/data/config.h"
#include "core/data/inistore.h"
#include "core/data/shareddatasets.h"
#include "core/data/util.h"
#include "core/reports/fprint.h"
#include "ui/estimate/fsmeta.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dateedit.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/dbnavigator.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/formplacement.h"
#include "ui/widgets/speedform.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvero {

// The settings section that holds the grid layout, together with the key under it for the tree
// panel's width.
const QString TJournal::kLayoutSection = QStringLiteral("MainProp");
const QString TJournal::kTreeWidthKey = QStringLiteral("Pan_Tree.Width");

namespace {

// Field names of the grid columns in display order. Only STAT gets a colour, chosen in
// Grd1DrawColumnCell.
const QStringList kJournalColumns = {"STAT",    "NUMBERS", "DATES",      "CUSTOM_NAME", "OBJECT_NAME",
                                     "ADDRESS", "NEED",    "CONTR_NAME", "SUMMA",       "CURREN"};

constexpr int kPrintCommandsPerEstimate = 7; // the journal's own report is only in the main menu

// Sets the object name and returns the same pointer, so creating and naming fit in one expression.
// The names are what findChild lookups, such as those in connectMainMenu, rely on.
template <class T> T* named(T* object, const QString& name) {
    object->setObjectName(name);
    return object;
}

// chopped(5) drops the five letters of "Click". A name without that suffix is returned unchanged.
QString printItemName(const QString& handlerName) {
    return handlerName.endsWith(QLatin1String("Click")) ? handlerName.chopped(5) : handlerName;
}

// A null status and any status outside the three known ones both give an invalid colour, which
// leaves the cell's background as it is.
QColor statusBackground(const QVariant& status) {
    if (status.isNull())
        return {};
    switch (status.toInt()) {
    case kStatusNew:
        return QColor(240, 230, 140);
    case kStatusWork:
        return QColor(144, 238, 144);
    case kStatusClosed:
        return QColor(211, 211, 211);
    default:
        return {};
    }
}

} // namespace

// The order matters. Actions come first because menus and toolbars add them. Print menus come
// before the journal because the grid's pop-up takes m_popReports. Both helper objects share
// Q_Smeta's connection. Q_Assert checks the panels only in debug builds.
TJournal::TJournal(SharedDatasets& data, QSettings& ini, bool notIni, QWidget* mainWindow, TFPrint* print)
    : QObject(mainWindow), m_data(data), m_estimates(data.Q_Smeta->connection()),
      m_sections(data.Q_Smeta->connection()), m_ini(ini), m_notIni(notIni), m_main(mainWindow),
      m_print(print), m_programFolder(programFolder()) {
    setObjectName(QStringLiteral("Journal"));
    buildActions();
    m_panTree = m_main->findChild<QWidget*>(QStringLiteral("Pan_Tree"));
    QWidget* panJournal = m_main->findChild<QWidget*>(QStringLiteral("Pan_Journal"));
    Q_ASSERT(m_panTree && panJournal);
    buildPrintMenus();
    buildJournal(panJournal);
    buildDatesForm();
    buildTree(m_panTree);
    buildTreeForm();
    buildRowTexts();
    connectMainMenu();
}

TJournal::~TJournal() = default;

// The lambda keeps a raw pointer, so the window must outlive the journal. Until this is called,
// adds and edits post straight to the dataset.
void TJournal::setEstimateWindow(TFSmeta* window) {
    ShowEstimate = [window] { return window->ShowModal(); };
}

// --- construction ------------------------------------------------------------------

QAction* TJournal::makeAction(const QString& name, const QString& text, const QString& hint,
                              void (TJournal::*handler)()) {
    // The action is parented to the main window. An empty hint makes the tool tip the same as the
    // text.
    auto* action = named(new QAction(text, m_main), name);
    action->setToolTip(hint.isEmpty() ? text : hint);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TJournal::buildActions() {
    m_aMainAdd = makeAction("aMainAdd", "Добавить смету", "Добавить смету", &TJournal::aMainAddExecute);
    m_aMainEdit = makeAction("aMainEdit", "Изменить смету", "Изменить смету", &TJournal::aMainEditExecute);
    m_aMainDel = makeAction("aMainDel", "Удалить смету", "Удалить смету", &TJournal::aMainDelExecute);
    // The grid's Insert, Enter and Delete run them (Grd1KeyDown).
    showKey(m_aMainAdd, QKeySequence(Qt::Key_Insert));
    showKey(m_aMainEdit, QKeySequence(Qt::Key_Enter));
    showKey(m_aMainDel, QKeySequence(Qt::Key_Delete));
    m_aTreeAdd = makeAction("aTreeAdd", "Добавить раздел", QString(), &TJournal::aTreeAddExecute);
    m_aTreeEd = makeAction("aTreeEd", "Изменить раздел", QString(), &TJournal::aTreeEdExecute);
    m_aTreeDel = makeAction("aTreeDel", "Удалить раздел", QString(), &TJournal::aTreeDelExecute);
}

// The placeholders and tool tips of every grid's filter and search rows are
// texts of the main window, so that the language in force reaches them all.
void TJournal::buildRowTexts() {
    // The defaults go in first, so that every grid has texts before any language text arrives.
    const DataGrid::RowTexts defaults = DataGrid::defaultRowTexts();
    DataGrid::setRowTexts(defaults);
    // Pointers to members let one loop bind the four texts to their fields.
    const std::pair<const char*, QString DataGrid::RowTexts::*> texts[] = {
        {"T_FilterRow", &DataGrid::RowTexts::filterPlaceholder},
        {"T_FilterHint", &DataGrid::RowTexts::filterHint},
        {"T_SearchRow", &DataGrid::RowTexts::searchPlaceholder},
        {"T_SearchHint", &DataGrid::RowTexts::searchHint},
    };
    for (const auto& [name, member] : texts) {
        auto* text = new LangText(QLatin1String(name), defaults.*member, this);
        // Each change copies the current shared texts and replaces only one member, so the other
        // three keep what they had.
        connect(text, &LangText::captionChanged, this, [member](const QString& caption) {
            DataGrid::RowTexts now = DataGrid::rowTexts();
            now.*member = caption;
            DataGrid::setRowTexts(now);
        });
    }
    // The date fields' calendar button, as shared as the rows' texts.
    auto* calendar =
        new LangText(QStringLiteral("T_CalendarHint"), QStringLiteral("Календарь (Alt+↓, F4)"), this);
    // Takes the caption now and follows later changes, the same way as the row texts.
    DateEdit::setCalendarHint(calendar->caption());
    connect(calendar, &LangText::captionChanged, this, &DateEdit::setCalendarHint);
}

// A key shown beside a menu entry that the grid or the window handles itself:
// the entry answers it only while its menu is open.
void TJournal::showKey(QAction* action, const QKeySequence& key) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
}

void TJournal::buildPrintMenus() {
    // Two menus carry the same estimate reports: Pop_Print on the toolbar's print button and the
    // N_Otch sub-menu of the grid's pop-up.
    m_popPrint = named(new QMenu(m_main), "Pop_Print");
    m_popReports = named(new QMenu(QStringLiteral("Отчты"), m_main), "N_Otch");
    // The sub-menu's own action also gets the name N_Otch, so a search for an action by that name
    // finds it.
    m_popReports->menuAction()->setObjectName(QStringLiteral("N_Otch"));
    const auto& commands = TFPrint::commands();
    // Both bounds are checked, so a command list shorter than seven is never read past its end.
    for (int i = 0; i < kPrintCommandsPerEstimate && i < commands.size(); ++i) {
        const auto& command = commands[i];
        // Named after their handlers ("Np_SmetaClick" gives "Np_Smeta"), as in the
        // estimate window's print menu; the grid's sub-menu puts "Pm_" before the name.
        const QString name = printItemName(command.handlerName);
        QAction* inPrint = named(m_popPrint->addAction(command.caption), name);
        QAction* inPopup = named(m_popReports->addAction(command.caption), "Pm_" + name);
        for (QAction* action : {inPrint, inPopup}) {
            // Without a TFPrint the entries still show, but disabled.
            action->setEnabled(m_print != nullptr);
            if (m_print)
                connect(action, &QAction::triggered, m_print, command.handler);
        }
    }
}

// The toolbar is built first because it creates m_bFind, which the grid binds to its search row
// further down.
void TJournal::buildJournal(QWidget* panel) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar(panel);
    layout->addWidget(m_toolbar);

    m_grid = named(new DataGrid(panel), "Grd1");
    m_grid->setToolTip(QStringLiteral("Список смет"));
    // The grid never edits rows itself. Changes come only through the add, edit and delete
    // commands.
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setDataset(m_data.Q_Smeta);
    m_grid->setColumns(kJournalColumns);
    m_grid->setFilterRowVisible(true);
    m_grid->setRecordCountVisible(true);
    m_grid->bindSearchButton(m_bFind);
    // The grid's hooks route cell colours, keys and double clicks to the journal's Grd1 methods.
    m_grid->OnDrawColumnCell = [this](int recNo, const Field& field, bool selected) {
        return Grd1DrawColumnCell(recNo, field, selected);
    };
    m_grid->OnKeyDown = [this](QKeyEvent* event) { return Grd1KeyDown(event); };
    m_grid->OnDblClick = [this](int) { Grd1DblClick(); };
    layout->addWidget(m_grid, 1);

    // The grid offers no options menu of its own; its context menu is PopMen.
    m_pop0 = named(new QMenu(m_main), "Pop0");
    m_popMen = named(new QMenu(m_main), "PopMen");
    m_popMen->addAction(m_aMainAdd);
    m_popMen->addAction(m_aMainEdit);
    m_popMen->addAction(m_aMainDel);
    m_popMen->addSeparator();
    QAction* find = named(m_popMen->addAction(QStringLiteral("Поиск")), "N_PFind");
    showKey(find, QKeySequence::Find);
    connect(find, &QAction::triggered, this, &TJournal::BFindClick);
    connect(named(m_popMen->addAction(QStringLiteral("Диапазон")), "N_PDiap"), &QAction::triggered, this,
            &TJournal::BDiapClick);
    m_popMen->addMenu(m_popReports);
    // The position arrives in viewport coordinates, so it is mapped from the viewport, not from
    // the grid, to place the menu under the mouse.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popMen->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

void TJournal::buildToolbar(QWidget* panel) {
    m_toolbar = named(new QToolBar(panel), "RzToolbar1");
    m_toolbar->setMovable(false);
    // The journal watches this toolbar for double clicks; see eventFilter.
    m_toolbar->installEventFilter(this);
    QStyle* style = m_toolbar->style();

    m_popSmeta = named(new QMenu(m_main), "Pop_Smeta");
    m_popSmeta->addAction(m_aMainAdd);
    m_popSmeta->addAction(m_aMainEdit);
    m_popSmeta->addAction(m_aMainDel);
    auto* insert = named(new QToolButton(m_toolbar), "B_Ins_Sm");
    insert->setDefaultAction(m_aMainAdd);
    insert->setMenu(m_popSmeta);
    // A click on the button itself adds an estimate, while its arrow opens Pop_Smeta.
    insert->setPopupMode(QToolButton::MenuButtonPopup);
    insert->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolbar->addWidget(insert);

    m_nav = named(new DBNavigator(m_toolbar), "Nav_Smeta");
    m_nav->setDataset(m_data.Q_Smeta);
    // The navigator only moves and refreshes. Inserting and deleting go through the actions.
    m_nav->setVisibleButtons({DBNavigator::nbFirst, DBNavigator::nbPrior, DBNavigator::nbNext,
                              DBNavigator::nbLast, DBNavigator::nbRefresh});
    m_nav->setHint(DBNavigator::nbFirst, QStringLiteral("В начало"));
    m_nav->setHint(DBNavigator::nbPrior, QStringLiteral("Предыдущая"));
    m_nav->setHint(DBNavigator::nbNext, QStringLiteral("Следующая"));
    m_nav->setHint(DBNavigator::nbLast, QStringLiteral("В конец"));
    m_nav->setHint(DBNavigator::nbRefresh, QStringLiteral("Обновить"));
    m_toolbar->addWidget(m_nav);

    m_bFind = named(new QToolButton(m_toolbar), "BFind");
    m_bFind->setText(QStringLiteral("Поиск"));
    m_bFind->setToolTip(QStringLiteral("Поиск смет"));
    connect(m_bFind, &QToolButton::clicked, this, &TJournal::BFindClick);
    m_toolbar->addWidget(m_bFind);

    auto* diap = named(new QToolButton(m_toolbar), "BDiap");
    diap->setText(QStringLiteral("Диапазон"));
    diap->setToolTip(QStringLiteral("Диапазон дат"));
    connect(diap, &QToolButton::clicked, this, &TJournal::BDiapClick);
    m_toolbar->addWidget(diap);

    auto* print = named(new QToolButton(m_toolbar), "B_Print");
    // The theme's print icon is used where the desktop has one, and a standard file icon
    // otherwise.
    print->setIcon(
        QIcon::fromTheme(QStringLiteral("document-print"), style->standardIcon(QStyle::SP_FileIcon)));
    print->setToolTip(QStringLiteral("Печать смет"));
    print->setMenu(m_popPrint);
    // A click opens the report menu straight away, since the button has no action of its own.
    print->setPopupMode(QToolButton::InstantPopup);
    m_toolbar->addWidget(print);

    auto* close = named(new QToolButton(m_toolbar), "B_Close");
    close->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
    close->setToolTip(QStringLiteral("Закрыть программу"));
    connect(close, &QToolButton::clicked, m_main, &QWidget::close);
    m_toolbar->addWidget(close);
}

// The range defaults to one month back through today, as set here when the form is built.
void TJournal::buildDatesForm() {
    m_sfDates = named(new TSpeedForm(m_main), "SFDates");
    m_sfDates->setCaption(QStringLiteral("Диапазон дат"));
    QWidget* panel = m_sfDates->panel();
    m_eD1 = named(new DateEdit(panel), "E_D1");
    m_eD2 = named(new DateEdit(panel), "E_D2");
    const QDate today = QDate::currentDate();
    m_eD2->setDate(today);
    m_eD1->setDate(today.addMonths(-1)); // 31 March gives the last day of February
    auto* post = named(new QPushButton(QStringLiteral("Выбрать"), panel), "B_Post");
    post->setToolTip(QStringLiteral("Записать изменения"));
    post->setAutoDefault(false);
    post->setDefault(true); // Enter in a date chooses the range
    TSpeedForm::setModalResult(post, TSpeedForm::ResultOk);
    connect(post, &QPushButton::clicked, this, &TJournal::B_PostClick);

    auto* form = new QFormLayout;
    form->addRow(named(new QLabel(QStringLiteral("Дата с"), panel), "L_D1"), m_eD1);
    form->addRow(named(new QLabel(QStringLiteral("Дата по"), panel), "L_D2"), m_eD2);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addWidget(post, 0, Qt::AlignRight);
    // Fixed client size of the pop-up in pixels.
    m_sfDates->setClientWidth(260);
    m_sfDates->setClientHeight(110);
    // The pop-up asks for "Дата с" first: the focus is there, its text selected.
    m_sfDates->setActiveControl(m_eD1);
}

void TJournal::buildTree(QWidget* panel) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_popTree = named(new QMenu(m_main), "Pop_Tree");
    m_popTree->addAction(m_aTreeAdd);
    m_popTree->addAction(m_aTreeEd);
    m_popTree->addAction(m_aTreeDel);
    auto* bar = named(new QToolBar(panel), "RzToolbar2");
    bar->setMovable(false);
    auto* add = named(new QToolButton(bar), "B_TreeAdd");
    add->setDefaultAction(m_aTreeAdd);
    add->setMenu(m_popTree);
    add->setPopupMode(QToolButton::MenuButtonPopup);
    add->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(add);
    layout->addWidget(bar);

    m_tree = named(new TDBTreeView(panel), "Tree1");
    m_tree->setLoading(true);
    // A new section added with no current row gets parent 0, the same value as this root ID (see
    // aTreeAddExecute).
    m_tree->setRootID(0);
    m_tree->setIDField(QStringLiteral("TRE_ID"));
    m_tree->setParentIDField(QStringLiteral("TRE_ID_PARENT"));
    m_tree->setDisplayField(QStringLiteral("TRE_NAME"));
    m_tree->setBuildMethod(bmFilter);
    m_tree->setReadOnly(true);
    m_tree->setLoading(false);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setDataSource(m_data.Q_Tree);
    // Section names are data: language files leave them alone.
    m_tree->setProperty(kLangItemsProperty, false);
    // The pop-up acts on the selected section, not on the node under the mouse.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popTree->popup(m_tree->viewport()->mapToGlobal(pos)); });
    // A click on a node narrows the journal to that section.
    connect(m_tree, &QAbstractItemView::clicked, this, &TJournal::Tree1Click);
    layout->addWidget(m_tree, 1);
}

void TJournal::buildTreeForm() {
    m_sfTree = named(new TSpeedForm(m_main), "SF_Tree");
    m_sfTree->setCaption(QStringLiteral("Разделы"));
    QWidget* panel = m_sfTree->panel();
    m_eNodeName = named(new DBEdit(panel), "E_NodeName");
    m_eNodeName->setDataset(m_data.Q_Tree);
    m_eNodeName->setFieldName(QStringLiteral("TRE_NAME"));
    // Enter in the name field moves the focus on instead of confirming.
    m_eNodeName->setEnterMovesFocus(true);
    // The combo enables itself by its field; the box around it locks the root's parent.
    m_parentBox = named(new QWidget(panel), "Pan_Parent");
    auto* boxLayout = new QHBoxLayout(m_parentBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_eParent = named(new DBLookupCombo(m_parentBox), "E_Parent");
    boxLayout->addWidget(m_eParent);
    m_eParent->setDataset(m_data.Q_Tree);
    m_eParent->setFieldName(QStringLiteral("TRE_ID_PARENT"));
    m_eParent->setLookup(m_data.Q_SelTree, QStringLiteral("TRE_ID"), QStringLiteral("TRE_NAME"));
    m_eParent->setProperty(kLangItemsProperty, false);

    auto* save = named(new QPushButton(QStringLiteral("Сохранить"), panel), "B_TreeSave");
    auto* cancel = named(new QPushButton(QStringLiteral("Отменить"), panel), "B_TreeCancel");
    // Escape reaches the cancel handler through this shortcut.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QPushButton* button : {save, cancel}) {
        button->setAutoDefault(false);
        // Both buttons close the pop-up the same way. Their handlers decide whether the row is
        // saved, and showTreeForm drops whatever is still being edited.
        TSpeedForm::setModalResult(button, TSpeedForm::ResultOk);
    }
    connect(save, &QPushButton::clicked, this, &TJournal::B_TreeSaveClick);
    connect(cancel, &QPushButton::clicked, this, &TJournal::B_TreeCancelClick);

    auto* form = new QFormLayout;
    form->addRow(named(new QLabel(QStringLiteral("Название"), panel), "L_NodeName"), m_eNodeName);
    form->addRow(named(new QLabel(QStringLiteral("В разделе"), panel), "L_Parent"), m_parentBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addLayout(buttons);
    m_sfTree->setClientWidth(340);
    m_sfTree->setClientHeight(110);
    m_sfTree->setActiveControl(m_eNodeName);
}

void TJournal::connectMainMenu() {
    // Each menu entry is looked up by name. Any entry the main window lacks is skipped.
    auto menuAction = [this](const char* name) { return m_main->findChild<QAction*>(QLatin1String(name)); };
    const std::pair<const char*, void (TJournal::*)()> entries[] = {
        {"N_SAll", &TJournal::N_SAllClick},    {"N_SNew", &TJournal::N_SNewClick},
        {"N_SWork", &TJournal::N_SWorkClick},  {"N_SClose", &TJournal::N_SCloseClick},
        {"N_Add", &TJournal::aMainAddExecute}, {"N_Edit", &TJournal::aMainEditExecute},
        {"N_Del", &TJournal::aMainDelExecute}, {"N_Find", &TJournal::BFindClick},
        {"N_Diap", &TJournal::BDiapClick},
    };
    for (const auto& [name, handler] : entries) {
        if (QAction* action = menuAction(name))
            connect(action, &QAction::triggered, this, handler);
    }
    // Keys shown in the menu "Сметы": the grid's own, and Ctrl+F anywhere in the main window.
    const std::pair<const char*, QKeySequence> gridKeys[] = {
        {"N_Add", QKeySequence(Qt::Key_Insert)},
        {"N_Edit", QKeySequence(Qt::Key_Enter)},
        {"N_Del", QKeySequence(Qt::Key_Delete)},
    };
    for (const auto& [name, key] : gridKeys) {
        if (QAction* action = menuAction(name))
            showKey(action, key);
    }
    // QKeySequence::Find keeps the default window context, unlike the grid keys above, so it works
    // anywhere in the main window.
    if (QAction* find = menuAction("N_Find"))
        find->setShortcut(QKeySequence::Find);
    // "Отчеты": "Смета" holds the seven estimate reports, then "Журнал смет".
    const auto& commands = TFPrint::commands();
    // Commands 0 to 6 map to N_Print1 to N_Print7, and every index from 7 on looks up the same
    // N_Jorn. For example, i = 7 gives N_Jorn.
    for (int i = 0; i < commands.size(); ++i) {
        const QString name =
            i < kPrintCommandsPerEstimate ? QStringLiteral("N_Print%1").arg(i + 1) : QStringLiteral("N_Jorn");
        QAction* action = m_main->findChild<QAction*>(name);
        if (!action)
            continue;
        action->setEnabled(m_print != nullptr);
        if (m_print)
            connect(action, &QAction::triggered, m_print, commands[i].handler);
    }
}

// --- main window events --------------------------------------------------------------

void TJournal::FormActivate() {
    // With m_notIni nothing is restored, although FormClose still saves.
    if (m_notIni)
        return;
    // Order, widths and visibility come back; the titles stay those of the
    // language in force, whichever language the layout was saved under.
    m_grid->restoreLayout(m_ini, kLayoutSection, QString(), DataGrid::LayoutTitles::Keep);
    m_ini.beginGroup(FormPlacement::findSection(m_ini, kLayoutSection));
    // The default of 0 means "no saved width", and in that case the tree keeps its current size.
    const int width = m_ini.value(kTreeWidthKey, 0).toInt();
    m_ini.endGroup();
    if (width > 0)
        setTreeWidth(width);
}

void TJournal::FormClose() {
    m_grid->saveLayout(m_ini, kLayoutSection);
    m_ini.beginGroup(FormPlacement::findSection(m_ini, kLayoutSection));
    m_ini.setValue(kTreeWidthKey, treeWidth());
    m_ini.endGroup();
    syncSettingsOrTell(m_ini);
}

// Reads the splitter's size for the panel. A collapsed (0) or missing entry falls back to the
// panel's own width.
int TJournal::treeWidth() const {
    if (auto* split = qobject_cast<QSplitter*>(m_panTree->parentWidget())) {
        const int index = split->indexOf(m_panTree);
        const QList<int> sizes = split->sizes();
        if (index >= 0 && index < sizes.size() && sizes[index] > 0)
            return sizes[index];
    }
    return m_panTree->width();
}

// Clamps to the panel's minimum width and shares what is left equally among the other splitter
// panes. For example, sizes [200, 300, 300] with width 250 give (800 − 250) / 2 = 275, so [250,
// 275, 275].
void TJournal::setTreeWidth(int width) {
    width = std::max(width, m_panTree->minimumWidth());
    if (auto* split = qobject_cast<QSplitter*>(m_panTree->parentWidget())) {
        const int index = split->indexOf(m_panTree);
        QList<int> sizes = split->sizes();
        if (index >= 0 && index < sizes.size()) {
            int total = 0;
            for (int size : sizes)
                total += size;
            const int rest = sizes.size() > 1 ? std::max(total - width, 0) / int(sizes.size() - 1) : 0;
            for (int i = 0; i < sizes.size(); ++i)
                sizes[i] = i == index ? width : rest;
            split->setSizes(sizes);
            return;
        }
    }
    // Without a splitter the panel is resized directly, keeping its height.
    m_panTree->resize(width, m_panTree->height());
}

// Moves to the first section, selects its node and filters the journal by it, then focuses the
// grid even when there are no sections.
void TJournal::SelectFirstSection() {
    Dataset* tree = m_data.Q_Tree;
    if (tree->isActive() && !tree->isEmpty()) {
        runDataAction([tree] { tree->first(); });
        m_tree->SelectCurrentNode();
        Tree1Click();
    }
    m_grid->setFocus();
}

// --- journal commands ---------------------------------------------------------------

void TJournal::aMainAddExecute() {
    Dataset* smeta = m_data.Q_Smeta;
    const bool started = runDataAction([&] {
        smeta->append(); // the insert defaults come first, then the journal's own
        const QVariantMap values = newEstimateValues(smeta->connection(), m_data.today());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            smeta->setValue(it.key(), it.value());
    });
    if (!started) {
        if (smeta->isEditing())
            smeta->cancel(); // back on the row it stood on
        return;
    }
    int result = TSpeedForm::ResultCancel;
    if (ShowEstimate) {
        result = ShowEstimate();
    } else if (!runDataAction([smeta] { smeta->post(); })) {
        smeta->cancel();
        return;
    }
    // An estimate the window closed with anything but Ok, and left in edit, is dropped.
    if (result != TSpeedForm::ResultOk && smeta->isEditing())
        smeta->cancel();
    rereadJournal();
}

void TJournal::aMainEditExecute() {
    Dataset* smeta = m_data.Q_Smeta;
    // Nothing to change in an empty journal: a new estimate is started as "Добавить смету"
    // starts it, with its section and defaults, so that it can be saved.
    if (smeta->isActive() && smeta->isEmpty() && !smeta->isEditing()) {
        aMainAddExecute();
        return;
    }
    // If the row cannot be put in edit, nothing else happens.
    if (!runDataAction([smeta] { smeta->edit(); }))
        return;
    // The window's result is ignored here. A row it leaves in edit stays that way, and
    // rereadJournal skips the refresh.
    if (ShowEstimate)
        ShowEstimate();
    else if (!runDataAction([smeta] { smeta->post(); }))
        smeta->cancel();
    rereadJournal();
}

void TJournal::rereadJournal() {
    // The estimate window may have moved the estimate to another section or changed its totals.
    Dataset* smeta = m_data.Q_Smeta;
    if (smeta->isEditing())
        return; // left unsaved by the window: nothing to re-read yet
    runDataAction([smeta] { smeta->refresh(); });
}

void TJournal::aMainDelExecute() {
    Dataset* smeta = m_data.Q_Smeta;
    // An inactive or empty journal has nothing to delete, so no question is asked.
    if (!smeta->isActive() || smeta->isEmpty())
        return;
    const QVariant number = smeta->value("NUMBERS");
    // A null number gives an empty number in the question.
    const QString numberText = number.isNull() ? QString() : number.toString();
    if (!MsgConfirm(QStringLiteral("Удалить смету № ") + numberText + QStringLiteral(" ?")))
        return;
    // Its lines go with it and its tool units return to their stores.
    if (smeta->isEditing())
        smeta->cancel();
    const int id = smeta->value("ID_SMETA").toInt();
    runDataAction([&] { m_estimates.deleteEstimate(id); });
}

// The local filter goes off before the extra condition is replaced. With keepLocalFilter it comes
// back on only when filter text exists. N_SAll passes false, so it stays off.
void TJournal::setJournalCondition(const QString& condition, bool keepLocalFilter) {
    Dataset* smeta = m_data.Q_Smeta;
    runDataAction([&] {
        smeta->setFiltered(false);
        smeta->setAdditionalWhere(condition);
        if (keepLocalFilter)
            smeta->setFiltered(!smeta->filter().isEmpty());
    });
}

void TJournal::clearFilterRow() {
    // The conditions typed are off now: the row shows none either.
    for (int column = 0; column < m_grid->datasetModel()->columnCount(); ++column) {
        if (!m_grid->filterText(column).isEmpty())
            m_grid->setFilterText(column, QString());
    }
}

void TJournal::N_SAllClick() {
    setJournalCondition(QString(), false);
    clearFilterRow();
}

void TJournal::N_SNewClick() {
    setJournalCondition(journalStatusCondition(kStatusNew), true);
}

void TJournal::N_SWorkClick() {
    setJournalCondition(journalStatusCondition(kStatusWork), true);
}

void TJournal::N_SCloseClick() {
    setJournalCondition(journalStatusCondition(kStatusClosed), true);
}

void TJournal::BFindClick() {
    m_grid->toggleSearchRow();
}

void TJournal::BDiapClick() {
    m_sfDates->ShowModal();
}

void TJournal::B_PostClick() {
    const QDate from = m_eD1->date();
    const QDate to = m_eD2->date();
    // A range with its start after its end is refused. A single day, with from equal to to, is
    // accepted.
    if (!from.isValid() || !to.isValid() || from > to) {
        MsgError(QStringLiteral("Неверный диапазон"));
        return;
    }
    // Status commands and this range both set the condition through setJournalCondition.
    setJournalCondition(journalDateCondition(from, to), true);
}

// Writes a language template into the program folder. It takes its sources from the
// TemplateSources callback when one is set; otherwise it uses every top-level program window, with
// the main window first.
void TJournal::RzToolbar1DblClick() {
    QList<QObject*> sources;
    if (TemplateSources) {
        sources = TemplateSources();
    } else {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isProgramWindow(widget))
                sources << widget;
        }
        if (!sources.contains(m_main))
            sources.prepend(m_main);
    }
    // The message is shown only when the write succeeds.
    if (writeLanguageTemplate(m_programFolder, sources))
        MsgPlain(QStringLiteral("Выполненно"));
}

// The colour of a STAT cell comes from the row's STATUS field, not from STAT itself. A selected
// row's STAT text is blue.
CellColors TJournal::Grd1DrawColumnCell(int recNo, const Field& field, bool selected) const {
    CellColors colors;
    if (field.name != QLatin1String("STAT"))
        return colors;
    const Dataset* smeta = m_data.Q_Smeta;
    colors.background = statusBackground(smeta->valueAt(recNo, smeta->fieldIndex(QStringLiteral("STATUS"))));
    if (selected)
        colors.foreground = QColor(0, 0, 255);
    return colors;
}

// Returning true consumes the key. Any other key goes on to the grid.
bool TJournal::Grd1KeyDown(QKeyEvent* event) {
    // Whatever modifiers are held: the grid itself changes no rows.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        aMainEditExecute();
        return true;
    case Qt::Key_Insert:
        aMainAddExecute();
        return true;
    case Qt::Key_Delete:
        aMainDelExecute();
        return true;
    default:
        return false;
    }
}

void TJournal::Grd1DblClick() {
    aMainEditExecute();
}

// --- sections ------------------------------------------------------------------------------

void TJournal::Tree1Click() {
    Dataset* tree = m_data.Q_Tree;
    // With no current section, the journal keeps its current rows.
    if (!tree->isActive() || tree->recNo() < 0)
        return;
    Dataset* smeta = m_data.Q_Smeta;
    const QVariant section = tree->value(QStringLiteral("TRE_ID"));
    runDataAction([&] {
        // The section's ID becomes the query parameter GR, and the refresh re-runs the query with
        // it.
        smeta->setParam(QStringLiteral("GR"), section);
        smeta->refresh();
    });
}

void TJournal::showTreeForm() {
    m_sfTree->ShowModal();
    // Closed by the window's own close button: the pending change is dropped.
    if (m_data.Q_Tree->isEditing())
        m_data.Q_Tree->cancel();
}

// Ends change mode, rebuilds the tree and filters the journal by the current section again.
void TJournal::treeChanged() {
    m_tree->setChanging(false);
    runDataAction([this] { m_tree->RebuildTree(true); });
    Tree1Click();
}

void TJournal::aTreeAddExecute() {
    Dataset* tree = m_data.Q_Tree;
    // The parent list is re-read first so the combo offers current sections. If that fails,
    // nothing has changed yet.
    if (!runDataAction([this] { m_data.Q_SelTree->refresh(); }))
        return;
    // The new section goes under the current one, or under 0 when there is no current row.
    const QVariant parent = tree->recNo() >= 0 ? tree->value(QStringLiteral("TRE_ID")) : QVariant(0);
    m_tree->setChanging(true);
    const bool started = runDataAction([&] {
        tree->append();
        tree->setValue(QStringLiteral("TRE_ID_PARENT"), parent);
    });
    // treeChanged runs on both paths, so each setChanging(true) is ended.
    if (started) {
        // A new section may be filed anywhere.
        m_parentBox->setEnabled(true);
        showTreeForm();
    } else if (tree->isEditing()) {
        tree->cancel();
    }
    treeChanged();
}

void TJournal::aTreeEdExecute() {
    Dataset* tree = m_data.Q_Tree;
    if (!tree->isActive() || tree->recNo() < 0)
        return;
    // Sections with TRE_ID below 2 keep their parent, because the box around the combo is
    // disabled.
    m_parentBox->setEnabled(tree->value(QStringLiteral("TRE_ID")).toLongLong() >= 2);
    if (!runDataAction([this] { m_data.Q_SelTree->refresh(); }))
        return;
    m_tree->setChanging(true);
    showTreeForm();
    treeChanged();
}

void TJournal::aTreeDelExecute() {
    Dataset* tree = m_data.Q_Tree;
    if (!tree->isActive() || tree->recNo() < 0)
        return;
    const qint64 id = tree->value(QStringLiteral("TRE_ID")).toLongLong();
    // Refused while an estimate or a section is filed in it.
    m_tree->setChanging(true);
    // The result is not checked. The tree is rebuilt whether the delete succeeded or not.
    runDataAction([&] { m_sections.deleteSection(id); });
    m_tree->setChanging(false);
    // The journal keeps the deleted section until the next click.
    runDataAction([this] { m_tree->RebuildTree(true); });
}

void TJournal::B_TreeSaveClick() {
    Dataset* tree = m_data.Q_Tree;
    if (!tree->isEditing())
        return;
    // A refused save (a section put under itself, say) is reported; the pop-up
    // closes and the change is dropped.
    std::optional<RowDraft> row;
    // Any failure in checkPending, saveSection or acceptWritten cancels the row. An empty pending
    // row passes a null key to acceptWritten.
    if (!runDataAction([&] {
            tree->checkPending();
            row = tree->pendingRow();
            const QVariant key = row ? m_sections.saveSection(*row) : QVariant();
            tree->acceptWritten(key);
        }))
        tree->cancel();
}

void TJournal::B_TreeCancelClick() {
    if (m_data.Q_Tree->isEditing())
        m_data.Q_Tree->cancel();
}

// Only double clicks on the journal toolbar are consumed. All other events go to the base filter.
bool TJournal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_toolbar && event->type() == QEvent::MouseButtonDblClick) {
        RzToolbar1DblClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kalvero
