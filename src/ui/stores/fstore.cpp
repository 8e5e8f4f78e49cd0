/*
 * Store window: a top splitter with the tree of store groups and the grid of stores, and two tabs
 * listing the free tool units and the materials in stock, each with a navigator and buttons.
 * setMode decides what shows: All offers navigators and transfer for managing stock, while Tools
 * and Materials offer buy and select for the current estimate. Three TSpeedForm pop-ups edit a
 * row, transfer a row to another store, or take a quantity of material. Every change goes through
 * runStoreOperation, which first cancels pending edits in the store datasets and then runs a
 * StoreOps call inside runDataAction. Datasets are bound once the connection is open.
 */
#include "ui/stores/fstore.h"

#include "core/data/inistore.h"
#include "core/data/shareddatasets.h"
#include "core/data/util.h"
#include "core/stores/storeops.h"
#include "ui/refbooks/fvib.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dateedit.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/dbpaneledit.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/decimaledit.h"
#include "ui/widgets/formplacement.h"
#include "ui/widgets/speedform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kalvero {

namespace {

// Handed in this order to each page's navigator through setHints.
const QStringList kNavigatorHints = {
    QStringLiteral("В начало"), QStringLiteral("Предыдущая"), QStringLiteral("Следующая"),
    QStringLiteral("В конец"),  QStringLiteral("Вставить"),   QStringLiteral("Удалить"),
    QStringLiteral("Изменить"), QStringLiteral("Записать"),   QStringLiteral("Отмена"),
    QStringLiteral("Обновить"),
};

// Grid layouts live in the ini section "StoreProp", each grid under its own key prefix so the two
// grids don't overwrite each other.
const QString kLayoutSection = QStringLiteral("StoreProp");
const QString kToolPrefix = QStringLiteral("Grd_Tool.");
const QString kMaterPrefix = QStringLiteral("Grd_Mater.");
const QString kQuantityFormat = QStringLiteral(",0;(,0)");

// Text colours for tool rows, chosen in Grd_ToolDrawColumnCell.
const QColor kFuchsia(255, 0, 255);
const QColor kSilver(192, 192, 192);

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    // A QDialog makes an auto-default button the default when it has focus, so Enter would click
    // it; off, Enter never reaches buttons such as Close that way.
    button->setAutoDefault(false);
    return button;
}

// A caption beside a field, named so that language files reach it.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// False for a null, closed or empty dataset, so callers need no separate null check.
bool hasRow(const Dataset* ds) {
    return ds && ds->isActive() && !ds->isEmpty();
}

} // namespace

// Dialog flags plus a maximize button, which a plain QDialog lacks.
TFStore::TFStore(SharedDatasets& data, QSettings& ini, TFVib& vib, StoreOps& ops, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_data(data), m_ini(ini), m_vib(vib), m_ops(ops) {
    // The name is the language-file section, and with class TFStore it makes isProgramWindow true,
    // so another window's walk skips this one.
    setObjectName(QStringLiteral("FStore"));
    setWindowTitle(QStringLiteral("Склады"));
    // Room for the stores' and the stock's long names side by side.
    resize(FormPlacement::firstSize(QSize(1180, 780)));
    // Owned named texts: setMode and the buy handlers read their captions, so window and picker
    // titles follow the language in force.
    m_tAll = new LangText(QStringLiteral("T_All"), QStringLiteral("Склады"), this);
    m_tMater = new LangText(QStringLiteral("T_Mater"), QStringLiteral("Материалы"), this);
    m_tTools = new LangText(QStringLiteral("T_Tools"), QStringLiteral("Инструменты"), this);
    m_tVibMater = new LangText(QStringLiteral("T_VibMater"), QStringLiteral(" Материалы"), this);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("RzSplitter1"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(buildTop());
    m_pages = new QTabWidget(splitter);
    m_pages->setUsesScrollButtons(false);
    m_pages->setObjectName(QStringLiteral("PgStore"));
    m_pages->addTab(buildPage(ToolsPage), QStringLiteral("Инструменты"));
    m_pages->addTab(buildPage(MaterialsPage), QStringLiteral("Материалы"));
    splitter->addWidget(m_pages);
    // Extra height goes to the tab pages rather than to the stores row.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    buildEditPopup();
    buildTransferPopup();
    buildAddPopup();
    // The same placement serves both of the sections it was once kept in ("Store", "store").
    m_placement = new FormPlacement(this, m_ini, QStringLiteral("Store"));
    // Runs after buildPage, since it shows and hides the navigators and buttons stored there.
    setMode(Mode::All);
    // Bound once the database is there, so that the grids' titles exist for
    // language files from then on.
    bindData();
}

QWidget* TFStore::buildTop() {
    auto* top = new QSplitter(Qt::Horizontal);
    top->setObjectName(QStringLiteral("RzSplitter2"));
    m_tree1 = new TDBTreeView(top);
    m_tree1->setObjectName(QStringLiteral("Tree1"));
    m_tree1->setToolTip(QStringLiteral("Группы складов"));
    m_tree1->setProperty("langItems", false); // the nodes are data
    // The tree's fields, root and build method are set between setLoading(true) and
    // setLoading(false).
    m_tree1->setLoading(true);
    m_tree1->setIDField(QStringLiteral("ID_TYPE"));
    m_tree1->setParentIDField(QStringLiteral("ID_PARENT"));
    m_tree1->setDisplayField(QStringLiteral("NAME"));
    m_tree1->setRootID(0);
    m_tree1->setBuildMethod(bmFilter);
    m_tree1->setReadOnly(false);
    m_tree1->setLoading(false);

    m_dbNamSt = new DataGrid(top);
    m_dbNamSt->setObjectName(QStringLiteral("DB_NamSt"));
    m_dbNamSt->setReadOnly(true);
    top->addWidget(m_tree1);
    top->addWidget(m_dbNamSt);
    top->setStretchFactor(1, 1);
    top->setSizes({300, 860}); // a group's name whole beside the stores
    return top;
}

// One builder for both pages; the names differ per page so language files and the stored layouts
// address each separately. Both pages' Close buttons reject the dialog.
QWidget* TFStore::buildPage(Page which) {
    const bool tools = which == ToolsPage;
    auto* page = new QWidget;
    page->setObjectName(tools ? QStringLiteral("TS_Tool") : QStringLiteral("TS_Mater"));

    auto* grid = new DataGrid(page);
    grid->setObjectName(tools ? QStringLiteral("Grd_Tool") : QStringLiteral("Grd_Mater"));
    grid->setReadOnly(true);

    auto* nav = new DBNavigator(page);
    nav->setObjectName(tools ? QStringLiteral("Nav_Tool") : QStringLiteral("Nav_Mater"));
    nav->setHints(kNavigatorHints);

    auto* send = makeButton(page, tools ? "B_TSend" : "B_MSend", QStringLiteral("Перенести"),
                            QStringLiteral("Перенести"));
    auto* buy = makeButton(page, tools ? "B_TBuy" : "B_MBuy", QStringLiteral("Купить"),
                           QStringLiteral("Купить, напрямую"));
    auto* select =
        makeButton(page, tools ? "B_TSelect" : "B_MSelect", QStringLiteral("Выбрать"),
                   tools ? QStringLiteral("Выбрать инструмент") : QStringLiteral("Выбрать материалы"));
    auto* close =
        makeButton(page, tools ? "B_TClose" : "B_MClose", QStringLiteral("Закрыть"), QStringLiteral("Выход"));

    connect(send, &QPushButton::clicked, this, &TFStore::B_TSendClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    if (tools) {
        m_grdTool = grid;
        m_navTool = nav;
        m_bTSend = send;
        m_bTBuy = buy;
        m_bTSelect = select;
        // The row argument is ignored; the handlers act on the dataset's current row.
        grid->OnDblClick = [this](int) { Grd_ToolDblClick(); };
        // Only the tools grid colours its rows.
        grid->OnDrawColumnCell = [this](int recNo, const Field&, bool) {
            return Grd_ToolDrawColumnCell(recNo);
        };
        connect(nav, &DBNavigator::clicked, this, &TFStore::Nav_ToolClick);
        connect(buy, &QPushButton::clicked, this, &TFStore::B_TBuyClick);
        connect(select, &QPushButton::clicked, this, &TFStore::B_TSelectClick);
    } else {
        m_grdMater = grid;
        m_navMater = nav;
        m_bMSend = send;
        m_bMBuy = buy;
        m_bMSelect = select;
        grid->OnDblClick = [this](int) { Grd_MatDblClick(); };
        connect(nav, &DBNavigator::clicked, this, &TFStore::Nav_MaterClick);
        connect(buy, &QPushButton::clicked, this, &TFStore::B_MBuyClick);
        connect(select, &QPushButton::clicked, this, &TFStore::B_MSelectClick);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(nav);
    buttons->addWidget(send);
    buttons->addStretch();
    buttons->addWidget(buy);
    buttons->addWidget(select);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    return page;
}

void TFStore::buildEditPopup() {
    m_sForm1 = new TSpeedForm(this);
    m_sForm1->setObjectName(QStringLiteral("SForm1"));
    m_sForm1->setCaption(QStringLiteral("Изменение"));
    QWidget* panel = m_sForm1->panel();
    m_dbPan1 = new TDBPanelEdit(panel);
    m_dbPan1->setObjectName(QStringLiteral("DBPan1"));
    auto* post =
        makeButton(panel, "B_Post", QStringLiteral("Записать"), QStringLiteral("Записать изменения"));
    auto* cancel =
        makeButton(panel, "B_Cancel", QStringLiteral("Отмена"), QStringLiteral("Отмена изменений"));
    // The buttons' modal results decide what ShowModal returns; DBPan1 gets its dataset only in
    // showEditPopup.
    TSpeedForm::setModalResult(post, TSpeedForm::ResultOk);
    TSpeedForm::setModalResult(cancel, TSpeedForm::ResultCancel);
    connect(post, &QPushButton::clicked, this, &TFStore::SForm1PostClick);
    connect(cancel, &QPushButton::clicked, this, &TFStore::SForm1CancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(post);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_dbPan1, 1);
    layout->addLayout(buttons);
}

void TFStore::buildTransferPopup() {
    m_sForm2 = new TSpeedForm(this);
    m_sForm2->setObjectName(QStringLiteral("SForm2"));
    m_sForm2->setCaption(QStringLiteral("Перенос"));
    QWidget* panel = m_sForm2->panel();

    m_lcBox1 = new DBLookupCombo(panel);
    m_lcBox1->setObjectName(QStringLiteral("LCBox1"));
    m_eWorker = new QComboBox(panel);
    m_eWorker->setObjectName(QStringLiteral("E_Worker"));
    // Items are workers' names filled in by SForm2Show, so language files must not rename them.
    m_eWorker->setProperty("langItems", false);
    m_eData = new DateEdit(panel);
    m_eData->setObjectName(QStringLiteral("E_Data"));

    // Quantity panel, shown only when a material is transferred.
    m_pnNum = new QWidget(panel);
    m_pnNum->setObjectName(QStringLiteral("Pn_Num"));
    m_eNum = new DecimalEdit(m_pnNum);
    m_eNum->setObjectName(QStringLiteral("E_Num"));
    m_eNum->setDisplayFormat(kQuantityFormat);
    m_eNum->setAllowNegative(true); // refused with its message instead of at typing
    auto* numLayout = new QFormLayout(m_pnNum);
    numLayout->setContentsMargins(0, 0, 0, 0);
    numLayout->addRow(makeLabel(m_pnNum, "L_Num", QStringLiteral("Количество")), m_eNum);

    auto* move = makeButton(panel, "B_Move", QStringLiteral("Перенести"), QStringLiteral("Перенести"));
    auto* cancel =
        makeButton(panel, "B_Mov_Cans", QStringLiteral("Отмена"), QStringLiteral("Отмена изменений"));
    TSpeedForm::setModalResult(move, TSpeedForm::ResultOk);
    TSpeedForm::setModalResult(cancel, TSpeedForm::ResultCancel);
    connect(move, &QPushButton::clicked, this, &TFStore::B_MoveClick);
    connect(cancel, &QPushButton::clicked, this, &TFStore::B_Mov_CansClick);

    auto* form = new QFormLayout;
    form->addRow(makeLabel(panel, "L_StoreTo", QStringLiteral("На склад")), m_lcBox1);
    form->addRow(makeLabel(panel, "L_Worker", QStringLiteral("Сотрудник")), m_eWorker);
    form->addRow(makeLabel(panel, "L_Data", QStringLiteral("Дата")), m_eData);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(move);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addWidget(m_pnNum);
    layout->addStretch();
    layout->addLayout(buttons);
    m_sForm2->setClientWidth(320);
    m_sForm2->setClientHeight(190);
    // Each time the pop-up shows, SForm2Show refreshes its lists and resets its fields.
    connect(m_sForm2, &TSpeedForm::showing, this, &TFStore::SForm2Show);
}

void TFStore::buildAddPopup() {
    m_sfAdd = new TSpeedForm(this);
    m_sfAdd->setObjectName(QStringLiteral("SF_Add"));
    m_sfAdd->setCaption(QStringLiteral("Добавление со склада"));
    QWidget* panel = m_sfAdd->panel();
    m_lName = new QLabel(panel);
    m_lName->setObjectName(QStringLiteral("L_Name"));
    m_lName->setProperty(kLangCaptionProperty, false); // the stock row's name
    m_ePrice = new DecimalEdit(panel);
    m_ePrice->setObjectName(QStringLiteral("E_Price"));
    // The price is only shown, filled from the stock row in B_MSelectClick.
    m_ePrice->setEnabled(false);
    m_lEd = new QLabel(panel);
    m_lEd->setObjectName(QStringLiteral("L_Ed"));
    m_lEd->setProperty(kLangCaptionProperty, false); // the stock row's unit
    m_eCount = new DecimalEdit(panel);
    m_eCount->setObjectName(QStringLiteral("E_Count"));
    m_eCount->setDisplayFormat(kQuantityFormat);
    m_eCount->setAllowNegative(true); // a negative issue returns material to the stock
    auto* add = makeButton(panel, "B_Add", QStringLiteral("Добавить"), QStringLiteral("Добавить"));
    add->setDefault(true);
    auto* close = makeButton(panel, "B_AddClose", QStringLiteral("Закрыть"), QStringLiteral("Закрыть"));
    TSpeedForm::setModalResult(add, TSpeedForm::ResultOk);
    TSpeedForm::setModalResult(close, TSpeedForm::ResultCancel);

    auto* count = new QHBoxLayout;
    count->addWidget(m_eCount, 1);
    count->addWidget(m_lEd);
    auto* form = new QFormLayout;
    form->addRow(m_lName);
    form->addRow(makeLabel(panel, "L_Price", QStringLiteral("Стоимость")), m_ePrice);
    form->addRow(makeLabel(panel, "L_Count", QStringLiteral("Количество")), count);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    m_sfAdd->setClientWidth(320);
    m_sfAdd->setClientHeight(150);
    // The pop-up asks for the quantity: typing goes there at once, replacing the 0.
    m_sfAdd->setActiveControl(m_eCount);
}

// --- modes ------------------------------------------------------------------

int TFStore::ShowAll() {
    // Each Show... call sets the mode before exec, so the same window serves all three uses.
    setMode(Mode::All);
    return exec();
}

int TFStore::ShowForMaterials() {
    setMode(Mode::Materials);
    return exec();
}

int TFStore::ShowForTools() {
    setMode(Mode::Tools);
    return exec();
}

// Example: Mode::Tools takes its title from T_Tools, hides the materials tab, hides both
// navigators and transfer buttons, shows buy and select, and selects the tools tab.
void TFStore::setMode(Mode mode) {
    m_mode = mode;
    const bool all = mode == Mode::All;
    setWindowTitle(all                       ? m_tAll->caption()
                   : mode == Mode::Materials ? m_tMater->caption()
                                             : m_tTools->caption());
    // Materials hides the tools tab and Tools hides the materials tab; All shows both.
    m_pages->setTabVisible(ToolsPage, mode != Mode::Materials);
    m_pages->setTabVisible(MaterialsPage, mode != Mode::Tools);
    for (QWidget* keeping : {static_cast<QWidget*>(m_navTool), static_cast<QWidget*>(m_navMater),
                             static_cast<QWidget*>(m_bTSend), static_cast<QWidget*>(m_bMSend)})
        keeping->setVisible(all);
    for (QWidget* choosing : {m_bTBuy, m_bMBuy, m_bTSelect, m_bMSelect})
        choosing->setVisible(!all);
    // Runs after the tabs' visibility is set, since setPage ignores a hidden tab.
    setPage(mode == Mode::Materials ? MaterialsPage : ToolsPage);
}

int TFStore::page() const {
    return m_pages->currentIndex();
}

void TFStore::setPage(int index) {
    // A hidden tab is never made current; the current page stays as it was.
    if (m_pages->isTabVisible(index))
        m_pages->setCurrentIndex(index);
}

// --- showing ----------------------------------------------------------------

void TFStore::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Layouts are restored after FormShow, since bindData there may set the grids' columns for the
    // first time.
    FormShow();
    restoreLayouts();
}

void TFStore::hideEvent(QHideEvent* event) {
    // Saved before the base class hides the window.
    saveLayouts();
    QDialog::hideEvent(event);
}

// The database may be connected after the window was made: the datasets are
// bound on showing then. Bound once: the grids keep their titles afterwards.
void TFStore::bindData() {
    // Returns when already bound or when the connection is not open yet; FormShow calls again on
    // each showing until it binds.
    if (m_tree1->DataSource() || !m_data.Q_Type_Store->connection().isOpen())
        return;
    m_tree1->setDataSource(m_data.Q_Type_Store);
    m_dbNamSt->setDataset(m_data.Q_Store);
    m_dbNamSt->setColumns({QStringLiteral("NAME"), QStringLiteral("INFO")});
    // The display format is set on the field definition before the grid takes the dataset.
    m_data.Q_ST_Mater->fieldDef(QStringLiteral("NUM")).displayFormat = QStringLiteral("0.00");
    m_grdMater->setDataset(m_data.Q_ST_Mater);
    m_grdMater->setColumns({QStringLiteral("NAME"), QStringLiteral("ED"), QStringLiteral("PRICE"),
                            QStringLiteral("NUM"), QStringLiteral("INFO"), QStringLiteral("KOEF")});
    m_navMater->setDataset(m_data.Q_ST_Mater);
    Dataset* tools = m_data.Q_S_ToolFree;
    tools->fieldDef(QStringLiteral("STORE")).displayLabel = QStringLiteral("Место хран.");
    m_grdTool->setDataset(tools);
    m_grdTool->setColumns({QStringLiteral("NAME"), QStringLiteral("SHIFR"), QStringLiteral("PRICE"),
                           QStringLiteral("INFO"), QStringLiteral("STORE")});
    m_navTool->setDataset(tools);
}

// The store groups are read afresh (another window may have changed them);
// the first page of the mode is shown.
void TFStore::FormShow() {
    // Still unbound means no connection: the window shows with empty grids and no data action
    // runs.
    bindData();
    if (!m_tree1->DataSource())
        return;
    runDataAction([this] {
        // Only closed datasets are opened; the store groups are always refreshed and the tree
        // rebuilt from them.
        for (Dataset* ds : {m_data.Q_Type_Store, m_data.Q_Store, m_data.Q_ST_Mater, m_data.Q_S_ToolFree})
            if (!ds->isActive())
                ds->open();
        m_data.Q_Type_Store->refresh();
        m_tree1->RebuildTree(true);
    });
    setPage(m_mode == Mode::Materials ? MaterialsPage : ToolsPage);
}

void TFStore::restoreLayouts() {
    // The titles stay those of the language in force.
    m_grdTool->restoreLayout(m_ini, kLayoutSection, kToolPrefix, DataGrid::LayoutTitles::Keep);
    m_grdMater->restoreLayout(m_ini, kLayoutSection, kMaterPrefix, DataGrid::LayoutTitles::Keep);
}

void TFStore::saveLayouts() {
    // An unbound window saves nothing, so stored layouts are not replaced by those of empty grids;
    // syncSettingsOrTell writes the ini afterwards.
    if (!m_grdTool->dataset())
        return;
    m_grdTool->saveLayout(m_ini, kLayoutSection, kToolPrefix);
    m_grdMater->saveLayout(m_ini, kLayoutSection, kMaterPrefix);
    syncSettingsOrTell(m_ini);
}

// The tool grid's dataset, null until bindData has run.
Dataset* TFStore::toolList() const {
    return m_grdTool->dataset();
}

Dataset* TFStore::pageDataset(int index) const {
    return index == ToolsPage ? toolList() : m_grdMater->dataset();
}

QVariant TFStore::selectedStore() const {
    // A null QVariant when no store row is current; the purchase operations receive that as the
    // store.
    return hasRow(m_data.Q_Store) ? m_data.Q_Store->value(QStringLiteral("ID_STORE")) : QVariant();
}

// The operations write from their arguments: what a pop-up left typed into
// the store-side lists ("На склад" edits the row's store) goes first.
void TFStore::cancelStoreEdits() {
    // Each dataset is checked for null before its editing state is tested.
    for (Dataset* ds : {m_data.Q_ST_Mater, m_data.QQ_ST_Mater, m_data.Q_S_Tool, m_data.Q_S_ToolFree})
        if (ds && ds->isEditing())
            ds->cancel();
}

bool TFStore::runStoreOperation(const std::function<void()>& operation) {
    // The cancel runs first, so the operation never meets a half-typed row.
    cancelStoreEdits();
    return runDataAction(operation);
}

int TFStore::estimateId() const {
    // Throws Refusal when the estimate dataset is closed or its ID is null; it is called inside
    // the operation lambdas, so this happens within runDataAction.
    const Dataset* smeta = m_data.Q_Smeta;
    const QVariant id = smeta->isActive() ? smeta->value(QStringLiteral("ID_SMETA")) : QVariant();
    if (id.isNull())
        throw Refusal(StoreText::NoEstimate);
    return id.toInt();
}

int TFStore::bookItemId(const Dataset* items) {
    // The current row's value in the dataset's key field.
    return items->value(items->keyField()).toInt();
}

std::optional<double> TFStore::pickFromBook(const QString& caption, Dataset* types, Dataset* items,
                                            const QString& c1, const QString& c2, const QString& c3) {
    // The shared picker is reconfigured on each call with the caption, the group and item datasets
    // and up to three extra column names; anything but OK gives nullopt.
    m_vib.configure(caption, types, items, c1, c2, c3);
    if (m_vib.ShowModal() != TFVib::ResultOk)
        return std::nullopt;
    return m_vib.quantity();
}

// --- edit pop-up ------------------------------------------------------------------

void TFStore::showEditPopup() {
    m_editDataset = pageDataset(page());
    // Allowed with a current row, or when the dataset is already editing, as after the navigator's
    // insert.
    if (!hasRow(m_editDataset) && !(m_editDataset && m_editDataset->isEditing()))
        return;
    // The panel labels its fields as the page's grid titles them, in the language in force.
    const DataGrid* grid = page() == ToolsPage ? m_grdTool : m_grdMater;
    // Only fields the grid shows as columns are relabelled; others keep their labels.
    for (Field* field : m_editDataset->fields()) {
        const int column = grid->columnOf(field->name);
        if (column >= 0)
            field->displayLabel = grid->columnTitle(column);
    }
    // The panel is detached, the pop-up sized, then attached again, so it is set up afresh with
    // the labels copied above.
    m_dbPan1->setDataSource(nullptr);
    m_sForm1->setClientWidth(420);
    m_sForm1->setClientHeight(m_editDataset == toolList() ? 300 : 260);
    m_dbPan1->setDataSource(m_editDataset);
    m_sForm1->setActiveControl(m_dbPan1->firstEditor());
    m_sForm1->ShowModal();
    // Closed by its frame: nothing half-edited stays behind.
    if (m_editDataset->isEditing())
        m_editDataset->cancel();
}

void TFStore::SForm1PostClick() {
    // Posts the row the pop-up edits; m_editDataset was set when it opened.
    postFromPopup(*m_sForm1, m_editDataset);
}

void TFStore::SForm1CancelClick() {
    // Cancels the edit of the same row that showEditPopup chose.
    cancelEditing(m_editDataset);
}

// --- navigators -----------------------------------------------------------------

void TFStore::Nav_ToolClick(DBNavigator::NavigateBtn button) {
    // Insert buys the picked tool into the store selected at the top, with the quantity from the
    // picker.
    navigatorClick(button, m_tTools->caption(), m_data.Q_Type_Tool, m_data.Q_Tools, [this](double quantity) {
        m_ops.buyToolsIntoStore(bookItemId(m_data.Q_Tools), quantity, selectedStore());
    });
}

void TFStore::Nav_MaterClick(DBNavigator::NavigateBtn button) {
    navigatorClick(button, m_tMater->caption(), m_data.Q_Type_Mater, m_data.Q_Mater, [this](double quantity) {
        m_ops.buyMaterialIntoStore(bookItemId(m_data.Q_Mater), quantity, selectedStore());
    });
}

// The navigators' "edit" opens the edit pop-up; "insert" buys from the book into the selected store.
void TFStore::navigatorClick(DBNavigator::NavigateBtn button, const QString& book, Dataset* types,
                             Dataset* items, const std::function<void(double)>& buy) {
    // Buttons other than edit and insert do their own navigator work only.
    if (button == DBNavigator::nbEdit) {
        showEditPopup();
        return;
    }
    if (button != DBNavigator::nbInsert)
        return;
    // The navigator's insert opened an empty row: a purchase makes the rows, that one goes.
    cancelStoreEdits();
    const std::optional<double> quantity =
        pickFromBook(book, types, items, QStringLiteral("PRICE"), QStringLiteral("INFO"), QString());
    // A cancelled pick or a quantity of zero or less buys nothing.
    if (!quantity || *quantity <= 0)
        return;
    // The lambda captures by reference, which holds because runStoreOperation runs it before
    // returning.
    runStoreOperation([&] { buy(*quantity); });
}

// --- transfer ---------------------------------------------------------------------

void TFStore::B_TSendClick() {
    // Stored because SForm2Show and B_MoveClick work on this page even if the current page
    // changes.
    m_transferPage = page();
    if (!hasRow(pageDataset(m_transferPage)))
        return;
    const int result = m_sForm2->ShowModal();
    // Closed by its frame or Esc: the store chosen in "На склад" is not kept.
    if (result != TSpeedForm::ResultOk)
        cancelStoreEdits();
}

void TFStore::SForm2Show() {
    // Stores and workers are read afresh each time, opened when closed.
    runDataAction([this] {
        for (Dataset* list : {m_data.Q_Stores, m_data.Q_Worker})
            list->isActive() ? list->refresh() : list->open();
    });
    m_eWorker->clear();
    Dataset* workers = m_data.Q_Worker;
    const int nameField = workers->fieldIndex(QStringLiteral("NAME"));
    // A dataset that failed to open leaves the worker list empty.
    for (int rec = 0; workers->isActive() && rec < workers->recordCount(); ++rec)
        m_eWorker->addItem(workers->valueAt(rec, nameField).toString());
    // No worker is chosen at first, so currentText is empty unless one is picked or typed.
    m_eWorker->setCurrentIndex(-1);
    m_eNum->setValue(0);
    m_eData->setDate(QDate::currentDate());
    m_pnNum->setVisible(m_transferPage == MaterialsPage);
    m_lcBox1->setLookup(m_data.Q_Stores, QStringLiteral("ID_STORE"), QStringLiteral("NAME"));
    // The combo is bound to the row's ID_STORE field, so choosing a store edits the row itself.
    m_lcBox1->setDataset(pageDataset(m_transferPage));
    m_lcBox1->setFieldName(QStringLiteral("ID_STORE"));
    // A material asks for its quantity first; a tool unit only for the store.
    m_sForm2->setActiveControl(m_transferPage == MaterialsPage ? static_cast<QWidget*>(m_eNum)
                                                               : static_cast<QWidget*>(m_lcBox1));
}

void TFStore::B_MoveClick() {
    Dataset* row = pageDataset(m_transferPage);
    if (!hasRow(row))
        return;
    // "На склад" edits the row's store; running the operation cancels that edit, so the choice is taken
    // first.
    const QVariant target = row->value(QStringLiteral("ID_STORE"));
    // Taken before runStoreOperation, whose cancel would undo the store chosen in the row; the
    // quantity is passed only for materials.
    const int id = row->value(QStringLiteral("ID")).toInt();
    const QString worker = m_eWorker->currentText();
    const QDate date = m_eData->date();
    const bool materials = m_transferPage == MaterialsPage;
    const double quantity = m_eNum->value().toDouble();
    runStoreOperation([&] {
        if (materials)
            m_ops.moveMaterial(id, target, quantity, worker, date);
        else
            m_ops.moveTool(id, target, worker, date);
        // Reached only when the move returned normally.
        MsgInfo(StoreOps::transferDoneText());
    });
}

void TFStore::B_Mov_CansClick() {
    // Drops the store chosen in the row as well as other pending edits.
    cancelStoreEdits();
}

// --- purchases and issue ------------------------------------------------------------

void TFStore::B_TBuyClick() {
    const std::optional<double> quantity =
        pickFromBook(m_tTools->caption(), m_data.Q_Type_Tool, m_data.Q_Tools, QStringLiteral("PRICE"),
                     QStringLiteral("INFO"), QString());
    // A cancelled pick or a quantity of zero or less buys nothing.
    if (quantity && *quantity > 0)
        runStoreOperation([&] {
            m_ops.buyToolsForEstimate(estimateId(), bookItemId(m_data.Q_Tools), *quantity, selectedStore());
        });
    // The store window closes whether or not anything was bought.
    reject();
}

void TFStore::B_MBuyClick() {
    const std::optional<double> quantity =
        pickFromBook(m_tVibMater->caption(), m_data.Q_Type_Mater, m_data.Q_Mater, QStringLiteral("ED"),
                     QStringLiteral("PRICE"), QStringLiteral("NUM"));
    // Any quantity the picker returns goes to the purchase, without a check for zero or less.
    if (quantity)
        runStoreOperation(
            [&] { m_ops.buyMaterialForEstimate(estimateId(), bookItemId(m_data.Q_Mater), *quantity); });
    reject();
}

void TFStore::B_TSelectClick() {
    // On the tools page the current free unit is chosen for the estimate; on the materials page
    // the button acts as B_MSelectClick.
    if (page() == ToolsPage) {
        Dataset* tools = toolList();
        if (hasRow(tools)) {
            const int id = tools->value(QStringLiteral("ID")).toInt();
            runStoreOperation([&] { m_ops.chooseTool(estimateId(), id); });
        }
        // Closes with accept even when there was no row to choose.
        accept();
    } else {
        B_MSelectClick();
    }
}

void TFStore::B_MSelectClick() {
    // The pop-up is filled from the current stock row, its count reset to 0, and the material
    // issued only when it returns OK.
    Dataset* stock = m_data.Q_ST_Mater;
    if (hasRow(stock)) {
        m_lName->setText(stock->value(QStringLiteral("NAME")).toString());
        m_ePrice->setValue(stock->value(QStringLiteral("PRICE")));
        m_lEd->setText(stock->value(QStringLiteral("ED")).toString());
        m_eCount->setValue(0);
        if (m_sfAdd->ShowModal() == TSpeedForm::ResultOk) {
            const int id = stock->value(QStringLiteral("ID")).toInt();
            const double quantity = m_eCount->value().toDouble();
            runStoreOperation([&] { m_ops.issueMaterial(estimateId(), id, quantity); });
        }
    }
    // Accepted in every case, closing the store window even after the pop-up was cancelled.
    accept();
}

void TFStore::Grd_ToolDblClick() {
    // Managing stock edits the row; choosing for an estimate selects it.
    if (m_mode == Mode::All)
        showEditPopup();
    else
        B_TSelectClick();
}

void TFStore::Grd_MatDblClick() {
    // Same split by mode as for tools, with material selection instead.
    if (m_mode == Mode::All)
        showEditPopup();
    else
        B_MSelectClick();
}

// An issued unit is silver, which wins over fuchsia for a unit without an inventory number.
CellColors TFStore::Grd_ToolDrawColumnCell(int recNo) const {
    // Colours for row recNo; with no dataset bound the default colours come back.
    const Dataset* tools = toolList();
    CellColors colors;
    if (!tools)
        return colors;
    if (!tools->valueAt(recNo, tools->fieldIndex(QStringLiteral("ID_SMETA"))).isNull())
        colors.foreground = kSilver;
    else if (tools->valueAt(recNo, tools->fieldIndex(QStringLiteral("SHIFR"))).toString().isEmpty())
        colors.foreground = kFuchsia;
    return colors;
}

} // namespace kalvero
