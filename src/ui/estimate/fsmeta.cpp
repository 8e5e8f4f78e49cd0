/*
 * The estimate window has header fields on the left, tabbed line lists on the right, and a bottom
 * bar with totals, print, calculate and save. It works on shared datasets: the estimate, its
 * material, work, coefficient, payment, parameter and tool lines, and the books chosen from. Most
 * changes go through runWithPending, which gathers the rows being typed, lets Operations write or
 * calculate with them, and reports the written keys back. ShowModal puts the estimate into editing
 * first; Записать saves everything together, while Отмена discards all unsaved edits. Store, print
 * and main-window hooks are set after construction.
 */
#include "ui/estimate/fsmeta.h"

#include "core/data/util.h"
#include "core/estimate/smetacalc.h"
#include "ui/estimate/ekoef.h"
#include "ui/estimate/emater.h"
#include "ui/estimate/eobjparam.h"
#include "ui/estimate/epay.h"
#include "ui/estimate/ework.h"
#include "ui/refbooks/fvib.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/formplacement.h"
#include "ui/widgets/speedform.h"

#include <QAction>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvero {

namespace {

// Page indexes in tab order; they index the action, grid and name arrays, and PageCount sizes
// those arrays.
enum PageIndex { MaterPage, WorkPage, KoefPage, PayPage, ParamPage, ToolPage, PageCount };

// Names the widget and returns it, so a widget can be made and named in one expression.
template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    return named(new QLabel(text, parent), name);
}

// Makes a new Edit bound to one field of a dataset; Edit must offer setDataset and setFieldName.
template <class Edit> Edit* bound(QWidget* parent, const char* name, Dataset* dataset, const QString& field) {
    auto* edit = named(new Edit(parent), name);
    edit->setDataset(dataset);
    edit->setFieldName(field);
    return edit;
}

QToolButton* chooseButton(QWidget* parent, const char* name) {
    auto* button = named(new QToolButton(parent), name);
    button->setText(QStringLiteral("..."));
    button->setToolTip(QStringLiteral("Выбрать из списка"));
    // Strong focus, so the button can be reached with Tab as well as clicked.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

bool isEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// "Смета № 17 — ООО Альфа": the window's caption, the number and the customer, as far as they are known.
QString estimateTitle(const QString& caption, const QVariant& number, const QString& customer) {
    QString title = caption;
    // A null number leaves out the "№" part; otherwise it is shown as a whole number, so 17.0
    // shows as 17.
    if (!number.isNull())
        title += QStringLiteral(" № ") + QString::number(number.toLongLong());
    // A customer made only of spaces adds nothing; any other customer is trimmed.
    if (!customer.trimmed().isEmpty())
        title += QStringLiteral(" — ") + customer.trimmed();
    return title;
}

} // namespace

// A choice of the header: which book and how the dialog shows it.
struct TFSmeta::BookChoice {
    QString caption;
    Dataset* types;
    Dataset* items;
    QString column1, column2, column3;
    // The header party that Operations::choice fills from the chosen item.
    Party party;
    QWidget* next; // where the focus goes afterwards
};

// m_ops is made on the estimate dataset's connection, so Q_Smeta must exist before the window is
// built.
TFSmeta::TFSmeta(SharedDatasets& data, QSettings& settings, TFVib& vib, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_data(data), m_vib(vib), m_ops(data.Q_Smeta->connection()) {
    setObjectName(QStringLiteral("FSmeta"));
    setWindowTitle(QStringLiteral("Смета"));
    setSizeGripEnabled(true);
    // Room for the header's names and the lines' columns side by side.
    resize(FormPlacement::firstSize(QSize(1240, 820)));
    // Captions a language file can replace; they title the book dialogs opened from the header and
    // by the work and coefficient Add commands.
    m_tZak = new LangText(QStringLiteral("T_Zak"), QStringLiteral("Заказчик"), this);
    m_tObj = new LangText(QStringLiteral("T_Obj"), QStringLiteral("Объект"), this);
    m_tPod = new LangText(QStringLiteral("T_Pod"), QStringLiteral("Подрядчик"), this);
    m_tWrk = new LangText(QStringLiteral("T_Wrk"), QStringLiteral(" Работы"), this);
    m_tKoe = new LangText(QStringLiteral("T_Koe"), QStringLiteral(" Коэфициенты"), this);

    // Actions come first, because the page tool bars and the bottom bar's calculate button take
    // them.
    buildActions();
    auto* splitter = named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    splitter->addWidget(buildHeader());
    splitter->addWidget(buildPages());
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buildBottomBar());
    // Called after the pages are built, since it reaches every grid.
    wireGridKeys();

    // Each line editor is made once and reused; it always edits its dataset's current line.
    m_feMater = new TFEMater(m_data.Q_S_Mater, settings, this);
    m_feWork = new TFEWork(m_data.Q_S_Works, settings, this);
    m_feKoef = new TFEKoef(m_data.Q_S_Koef, settings, this);
    m_fePay = new TFEPay(m_data.Q_S_Payment, settings, this);
    m_feObjParam = new TFEObjParam(m_data.Q_Obj_Param, settings, this);

    // STAT reads the status list as it reads now, but only once the main window shows.
    m_data.statusItems = [this] { return m_mainVisible && m_mainVisible() ? statusTexts() : QStringList(); };
    // The title follows the number and the customer as they are typed or chosen.
    connect(m_data.Q_Smeta, &Dataset::fieldChanged, this, [this](const QString& field) {
        if (field == QLatin1String("NUMBERS") || field == QLatin1String("CUSTOM_NAME"))
            showTitle();
    });
    connect(m_data.Q_Smeta, &Dataset::dataReset, this, &TFSmeta::showTitle);
    connect(m_data.Q_Smeta, &Dataset::rowChanged, this, &TFSmeta::showTitle);
    new FormPlacement(this, settings, QStringLiteral("Smeta"));
    // Sets the pop-up entries from page 0's actions, so the menu's Add starts disabled until a
    // store hook arrives.
    updatePopupTargets();
}

TFSmeta::~TFSmeta() {
    // The status callback captures this window, so it is cleared and the shared datasets keep
    // nothing that points at it.
    m_data.statusItems = {};
}

// ---------------------------------------------------------------------------
// Building

void TFSmeta::buildActions() {
    // One row per page, in PageCount order: the two action names and the handlers they run.
    struct ActionDef {
        const char* add;
        const char* del;
        void (TFSmeta::*onAdd)();
        void (TFSmeta::*onDel)();
    };
    const ActionDef defs[PageCount] = {
        {"aMatAdd", "aMatDel", &TFSmeta::aMatAddExecute, &TFSmeta::aMatDelExecute},
        {"aWrkAdd", "aWrkDel", &TFSmeta::aWrkAddExecute, &TFSmeta::aWrkDelExecute},
        {"aKoeAdd", "aKoeDel", &TFSmeta::aKoeAddExecute, &TFSmeta::aKoeDelExecute},
        {"aPayAdd", "aPayDel", &TFSmeta::aPayAddExecute, &TFSmeta::aPayDelExecute},
        {"aParAdd", "aParDel", &TFSmeta::aParAddExecute, &TFSmeta::aParDelExecute},
        {"aTolAdd", "aTolDel", &TFSmeta::aTolAddExecute, &TFSmeta::aTolDelExecute},
    };
    for (int page = 0; page < PageCount; ++page) {
        QAction* add = named(new QAction(QStringLiteral("Добавить"), this), defs[page].add);
        add->setToolTip(QStringLiteral("Добавить"));
        connect(add, &QAction::triggered, this, defs[page].onAdd);
        QAction* del = named(new QAction(QStringLiteral("Удалить"), this), defs[page].del);
        del->setToolTip(QStringLiteral("Удалить"));
        connect(del, &QAction::triggered, this, defs[page].onDel);
        m_addActions[page] = add;
        m_delActions[page] = del;
    }
    // Materials and tools come from the store window, once there is one.
    m_addActions[MaterPage]->setEnabled(false);
    m_addActions[ToolPage]->setEnabled(false);

    m_aSmetaCalc = named(new QAction(QStringLiteral("Рассчитать"), this), "aSmetaCalc");
    m_aSmetaCalc->setToolTip(QStringLiteral("Рассчитать смету"));
    m_aSmetaCalc->setShortcut(QKeySequence(Qt::Key_F9)); // anywhere in the window
    connect(m_aSmetaCalc, &QAction::triggered, this, &TFSmeta::aSmetaCalcExecute);

    // One context menu serves every grid and the tab bar; its Add and Delete follow m_popupPage.
    m_popSm = named(new QMenu(this), "Pop_Sm");
    m_npAdd = named(m_popSm->addAction(QStringLiteral("Добавить")), "Np_Add");
    m_npDel = named(m_popSm->addAction(QStringLiteral("Удалить")), "Np_Del");
    m_popSm->addSeparator();
    QAction* npRas = named(m_popSm->addAction(QStringLiteral("Рассчитать")), "Np_Ras");
    npRas->setToolTip(QStringLiteral("Рассчитать смету"));
    // The keys the lists and the window answer, shown in the menu; the entries
    // themselves answer them only while the menu is open.
    const std::pair<QAction*, QKeySequence> keys[] = {{m_npAdd, QKeySequence(Qt::Key_Insert)},
                                                      {m_npDel, QKeySequence(Qt::Key_Delete)},
                                                      {npRas, QKeySequence(Qt::Key_F9)}};
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    // They always run the commands of the page current when the menu is used.
    connect(m_npAdd, &QAction::triggered, this, [this] { m_addActions[m_popupPage]->trigger(); });
    connect(m_npDel, &QAction::triggered, this, [this] { m_delActions[m_popupPage]->trigger(); });
    // The menu's calculate entry runs the window's F9 action.
    connect(npRas, &QAction::triggered, m_aSmetaCalc, &QAction::trigger);
}

QWidget* TFSmeta::buildHeader() {
    Dataset* smeta = m_data.Q_Smeta;
    auto* panel = named(new QWidget(this), "Panel1");
    auto* grid = new QGridLayout(panel);
    int row = 0;
    // Adds one grid row: an optional caption in column 0, and the field spanning columns 1 and 2,
    // or only column 1 when a button takes column 2.
    auto addRow = [&](QLabel* caption, QWidget* field, QWidget* button = nullptr) {
        if (caption)
            grid->addWidget(caption, row, 0);
        grid->addWidget(field, row, 1, 1, button ? 1 : 2);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };

    auto* section = bound<DBLookupCombo>(panel, "RzDBLookupComboBox1", smeta, QStringLiteral("ID_GROUPS"));
    section->setLookup(m_data.Q_Tree, QStringLiteral("TRE_ID"), QStringLiteral("TRE_NAME"));
    addRow(label(panel, "L_Razdel", QStringLiteral("Раздел")), section);
    // A row with no caption, showing the estimate's ID under the section.
    addRow(nullptr, bound<DBText>(panel, "DBText1", smeta, QStringLiteral("ID_SMETA")));
    m_eNum = bound<DBDecimalEdit>(panel, "E_Num", smeta, QStringLiteral("NUMBERS"));
    m_eNum->setFieldDisplayFormat(QStringLiteral(",0;(,0)"));
    addRow(label(panel, "L_Num", QStringLiteral("№ сметы")), m_eNum);
    auto* currency = bound<DBLookupCombo>(panel, "CB_Curr", smeta, QStringLiteral("CURR"));
    currency->setLookup(m_data.Q_Curr, QStringLiteral("KOD"), QStringLiteral("NAME"));
    addRow(label(panel, "L_Curr", QStringLiteral("Валюта")), currency);
    addRow(label(panel, "L_Date", QStringLiteral("Дата")),
           bound<DBDateEdit>(panel, "E_Date", smeta, QStringLiteral("DATES")));
    m_cbState = bound<DBComboBox>(panel, "CB_State", smeta, QStringLiteral("STATUS"));
    // statusTexts later reads the combo's item texts as they then stand, not this default list.
    m_cbState->setItems(SharedDatasets::defaultStatusItems(), {0, 10, 20});
    addRow(label(panel, "L_State", QStringLiteral("Статус")), m_cbState);
    m_lKurs = label(panel, "L_Kurs", QStringLiteral("Курс"));
    m_eRate = bound<DBDecimalEdit>(panel, "E_Rate", smeta, QStringLiteral("RATE"));
    m_eRate->setFieldDisplayFormat(QStringLiteral(",0.0000;(,0.0000)"));
    // The window watches this field's focus loss so it can store the materials total when the rate
    // is left.
    m_eRate->installEventFilter(this);
    addRow(m_lKurs, m_eRate);

    m_bZak = chooseButton(panel, "B_Zak");
    addRow(label(panel, "L_Zak", QStringLiteral("Заказчик")),
           bound<DBText>(panel, "DBT_CustomName", smeta, QStringLiteral("CUSTOM_NAME")), m_bZak);
    addRow(nullptr, bound<DBText>(panel, "DBT_CustomInfo", smeta, QStringLiteral("CUSTOM_INFO")));
    addRow(label(panel, "L_ZakKont", QStringLiteral("Контакты")),
           bound<DBText>(panel, "DBT_CustomKont", smeta, QStringLiteral("CUSTOM_KONT")));
    m_bObj = chooseButton(panel, "B_Obj");
    addRow(label(panel, "L_Obj", QStringLiteral("Объект")),
           bound<DBText>(panel, "DBT_ObjectName", smeta, QStringLiteral("OBJECT_NAME")), m_bObj);
    m_eAdr = bound<DBEdit>(panel, "E_Adr", smeta, QStringLiteral("ADDRESS"));
    addRow(label(panel, "L_Adr", QStringLiteral("Адрес")), m_eAdr);
    addRow(label(panel, "L_Zad", QStringLiteral("Задание")),
           bound<DBEdit>(panel, "E_Zad", smeta, QStringLiteral("NEED")));
    m_bPod = chooseButton(panel, "B_Pod");
    addRow(label(panel, "L_Pod", QStringLiteral("Подрядчик")),
           bound<DBText>(panel, "DBT_ContrName", smeta, QStringLiteral("CONTR_NAME")), m_bPod);
    addRow(label(panel, "L_PodKont", QStringLiteral("Контакты")),
           bound<DBText>(panel, "DBT_ContrKont", smeta, QStringLiteral("CONTR_KONT")));
    addRow(nullptr, bound<DBText>(panel, "DBT_ContrInfo", smeta, QStringLiteral("CONTR_INFO")));
    m_eInf = bound<DBMemo>(panel, "E_Inf", smeta, QStringLiteral("INFO"));
    m_eInf->setProperty("langItems", false); // its lines are data
    // The description's label and memo span all three columns, and the memo's row takes the spare
    // height.
    grid->addWidget(label(panel, "L_Inf", QStringLiteral("Описание")), row++, 0, 1, 3);
    grid->addWidget(m_eInf, row, 0, 1, 3);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // Enter moves on in the header's single-line fields; the description keeps Enter for its lines.
    for (FieldBound* field : std::initializer_list<FieldBound*>{
             section, m_eNum, currency, panel->findChild<DBDateEdit*>("E_Date"), m_cbState, m_eRate, m_eAdr,
             panel->findChild<DBEdit*>("E_Zad")})
        field->setEnterMovesFocus(true);

    // Choosing a currency or a section checks again whether the rate row is shown.
    connect(currency, &QComboBox::activated, this, &TFSmeta::CB_CurrCloseUp);
    connect(section, &QComboBox::activated, this, &TFSmeta::CB_CurrCloseUp);
    connect(m_bZak, &QToolButton::clicked, this, &TFSmeta::B_ZakClick);
    connect(m_bObj, &QToolButton::clicked, this, &TFSmeta::B_ObjClick);
    connect(m_bPod, &QToolButton::clicked, this, &TFSmeta::B_PodClick);
    return panel;
}

DataGrid* TFSmeta::makeGrid(const char* name, Dataset* lines, const QStringList& columns) {
    auto* grid = named(new DataGrid(this), name);
    grid->setDataset(lines);
    grid->setColumns(columns);
    // Read-only: lines change only through the line editors and the Add and Delete commands.
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFilterRowVisible(true);
    grid->setFooterVisible(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click shows the shared menu at the pointer; the position is given in viewport
    // coordinates, so it is mapped from the viewport.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { m_popSm->popup(grid->viewport()->mapToGlobal(pos)); });
    return grid;
}

void TFSmeta::buildPage(int index, const QString& caption, DataGrid* grid, QAction* add, QAction* del,
                        const QString& totalLabel, const QString& totalField) {
    static const char* const pageNames[PageCount] = {"TS_Mater", "TS_Works", "TS_Koef",
                                                     "TS_Pay",   "TS_Param", "TS_Tools"};
    static const char* const barNames[PageCount] = {"TB_Mater", "TB_Works", "TB_Koef",
                                                    "TB_Pay",   "TB_Param", "TB_Tools"};
    auto* page = named(new QWidget(m_pages), pageNames[index]);
    auto* layout = new QVBoxLayout(page);
    auto* bar = named(new QToolBar(page), barNames[index]);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(add);
    bar->addAction(del);
    // Only the tools page gets the button that returns every tool.
    if (index == ToolPage) {
        auto* returnAll = named(new QToolButton(bar), "RzToolButton1");
        returnAll->setText(QStringLiteral("Вернуть все инструменты"));
        returnAll->setToolTip(QStringLiteral("Вернуть все инструменты на места хранения"));
        connect(returnAll, &QToolButton::clicked, this, &TFSmeta::RzToolButton1Click);
        bar->addWidget(returnAll);
    }
    layout->addWidget(bar);
    // Pages with a total show a caption and the estimate's total field above the grid; parameters
    // and tools pass no field, so their empty name slots are never used.
    if (!totalField.isEmpty()) {
        auto* totals = new QHBoxLayout;
        static const char* const labelNames[PageCount] = {"L_SMater", "L_SWork", "L_SKoef", "L_SPay", "", ""};
        static const char* const textNames[PageCount] = {"DBT_SMater", "DBT_SWork", "DBT_SKoef",
                                                         "DBT_SPay",   "",          ""};
        totals->addWidget(label(page, labelNames[index], totalLabel));
        totals->addWidget(bound<DBText>(page, textNames[index], m_data.Q_Smeta, totalField));
        totals->addStretch();
        layout->addLayout(totals);
    }
    layout->addWidget(grid, 1);
    m_pages->addTab(page, caption);
}

QWidget* TFSmeta::buildPages() {
    m_pages = named(new QTabWidget(this), "PGCont1");
    // Every page's tab in sight: the window is never narrower than its tabs.
    m_pages->setUsesScrollButtons(false);
    // Materials and works share one column set; the seventh column, index 6, is TYPES, titled Тип
    // on the materials page only.
    const QStringList priced{"NAME", "NUM", "ED", "PRICE", "KOEF", "SUMMA", "TYPES"};
    m_grids[MaterPage] = makeGrid("Gr1", m_data.Q_S_Mater, priced);
    m_grids[WorkPage] = makeGrid("Gr2", m_data.Q_S_Works, priced);
    m_grids[KoefPage] = makeGrid("Gr3", m_data.Q_S_Koef, {"NAME", "PRICE"});
    m_grids[PayPage] = makeGrid("Gr4", m_data.Q_S_Payment,
                                {"INFO", "DATE_R", "DATE_O", "DATE_ALL", "SUMMA_R", "SUMMA_O", "BALANCE"});
    m_grids[ParamPage] = makeGrid("Gr5", m_data.Q_Obj_Param, {"NAME", "PARAM"});
    m_grids[ToolPage] = makeGrid("Gr6", m_data.Q_S_Tool, {"NAME", "SHIFR", "PRICE", "INFO", "STORE"});
    m_grids[MaterPage]->setFooterSum(QStringLiteral("SUMMA"), QStringLiteral("0.00"));
    m_grids[MaterPage]->setColumnTitle(6, QStringLiteral("Тип"));
    m_grids[WorkPage]->setFooterSum(QStringLiteral("SUMMA"), QStringLiteral("0.00"));
    m_grids[PayPage]->setFooterSum(QStringLiteral("BALANCE"), QStringLiteral("0.00"));
    // The ">" column is as narrow as its date allows: the day, without the time of day it never has.
    m_data.Q_S_Payment->fieldDef(QStringLiteral("DATE_ALL")).displayFormat = QStringLiteral("dd.mm.yyyy");
    // The coefficient product, shown again whenever the estimate's coefficient lines change.
    connect(m_data.Q_S_Koef, &Dataset::dataReset, this, &TFSmeta::showKoefFooter);
    connect(m_data.Q_S_Koef, &Dataset::rowChanged, this, &TFSmeta::showKoefFooter);
    connect(m_data.Q_S_Koef, &Dataset::rowRemoved, this, &TFSmeta::showKoefFooter);

    buildPage(MaterPage, QStringLiteral("Материалы"), m_grids[MaterPage], m_addActions[MaterPage],
              m_delActions[MaterPage], QStringLiteral("Итого по материалам:"), QStringLiteral("S_MATER"));
    buildPage(WorkPage, QStringLiteral("Работы"), m_grids[WorkPage], m_addActions[WorkPage],
              m_delActions[WorkPage], QStringLiteral("Итого по работам"), QStringLiteral("S_WORK"));
    buildPage(KoefPage, QStringLiteral("Коэффициенты"), m_grids[KoefPage], m_addActions[KoefPage],
              m_delActions[KoefPage], QStringLiteral("Общий коэффициент:"), QStringLiteral("S_KOEF"));
    buildPage(PayPage, QStringLiteral("Платежи"), m_grids[PayPage], m_addActions[PayPage],
              m_delActions[PayPage], QStringLiteral("Баланс:"), QStringLiteral("S_PAY"));
    buildPage(ParamPage, QStringLiteral("Параметры"), m_grids[ParamPage], m_addActions[ParamPage],
              m_delActions[ParamPage], QString(), QString());
    buildPage(ToolPage, QStringLiteral("Инструменты"), m_grids[ToolPage], m_addActions[ToolPage],
              m_delActions[ToolPage], QString(), QString());
    // Fills the coefficient footer once for the lines already loaded.
    showKoefFooter();

    // Connected after the tabs are added, so adding the first tab does not run the page change
    // during construction.
    connect(m_pages, &QTabWidget::currentChanged, this, &TFSmeta::PGCont1Change);
    m_pages->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pages->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popSm->popup(m_pages->tabBar()->mapToGlobal(pos)); });
    return m_pages;
}

QWidget* TFSmeta::buildBottomBar() {
    auto* bar = named(new QWidget(this), "Panel2");
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);

    m_bPrn = named(new QToolButton(bar), "B_Prn");
    m_bPrn->setText(QStringLiteral("Печать"));
    m_bPrn->setToolTip(QStringLiteral("Печать сметы"));
    m_bPrn->setPopupMode(QToolButton::InstantPopup);
    m_bPrn->setEnabled(false); // until the report module is there
    auto* popPrint = named(new QMenu(m_bPrn), "Pop_Print");
    const struct {
        const char* name;
        const char* handler;
        const char* caption;
    } prints[] = {
        {"Np_Smeta", "Np_SmetaClick", "Печать сметы"},
        {"Np_SmetaR", "Np_SmetaRClick", "Печать сметы с разделами"},
        {"Np_Kf", "Np_KfClick", "Коэффициенты на смету"},
        {"Np_Ras_Opl", "Np_Ras_OplClick", "Расходы/Оплаты"},
        {"N_PrnAkt", "N_PrnAktClick", "Акт"},
        {"N_PObjParam", "N_PObjParam", "Параметры объекта"},
        {"N_PrnTools", "N_PrnToolsClick", "По инструментам"},
    };
    for (const auto& p : prints) {
        QAction* action = named(popPrint->addAction(QString::fromUtf8(p.caption)), p.name);
        const QString handler = QLatin1String(p.handler);
        // Each entry passes its handler name to the print hook; with no hook set, the entry does
        // nothing.
        connect(action, &QAction::triggered, this, [this, handler] {
            if (m_print)
                m_print(handler);
        });
    }
    m_bPrn->setMenu(popPrint);

    auto* bRas = named(new QToolButton(bar), "B_Ras");
    // The calculate button shows and runs the shared F9 action.
    bRas->setDefaultAction(m_aSmetaCalc);

    auto* bPost = named(new QPushButton(QStringLiteral("Записать"), bar), "B_Post");
    bPost->setToolTip(QStringLiteral("Записать изменения"));
    auto* bCancel = named(new QPushButton(QStringLiteral("Отмена"), bar), "B_Cancel");
    bCancel->setToolTip(QStringLiteral("Отмена изменений"));
    for (QPushButton* button : {bPost, bCancel})
        button->setAutoDefault(false);
    connect(bPost, &QPushButton::clicked, this, &TFSmeta::B_PostClick);
    connect(bCancel, &QPushButton::clicked, this, &TFSmeta::B_CancelClick);

    // The main currency and the estimate's sum in it; CB_CurrCloseUp shows them only for a foreign
    // currency.
    m_lDbmCurr = bound<DBText>(bar, "L_DBMCurr", m_data.Q_Cfg, QStringLiteral("CURRMAIN"));
    m_spMCurr = bound<DBText>(bar, "SP_MCurr", m_data.Q_Smeta, QStringLiteral("SUMMACURR"));
    layout->addWidget(m_bPrn);
    layout->addWidget(bRas);
    layout->addWidget(label(bar, "L_Summa", QStringLiteral("Всего по смете")));
    layout->addWidget(bound<DBText>(bar, "DBT_Summa", m_data.Q_Smeta, QStringLiteral("SUMMA")));
    layout->addWidget(m_lDbmCurr);
    layout->addWidget(m_spMCurr);
    layout->addStretch();
    layout->addWidget(bPost);
    layout->addWidget(bCancel);
    return bar;
}

void TFSmeta::wireGridKeys() {
    for (int page = 0; page < PageCount; ++page) {
        DataGrid* grid = m_grids[page];
        grid->installEventFilter(this); // Insert / Delete when the key is released
        // Enter opens the line editor on every page except tools; returning true marks the key as
        // handled.
        grid->OnKeyDown = [this, page](QKeyEvent* event) {
            if (isEnterKey(event) && page != ToolPage) {
                editLine(page);
                return true;
            }
            // The payments list acts when the key goes down.
            if (page == PayPage && event->key() == Qt::Key_Insert) {
                aPayAddExecute();
                return true;
            }
            if (page == PayPage && event->key() == Qt::Key_Delete) {
                aPayDelExecute();
                return true;
            }
            return false;
        };
        // Tool lines have no editor, so a double-click does nothing there.
        if (page != ToolPage)
            grid->OnDblClick = [this, page](int) { editLine(page); };
    }
}

// ---------------------------------------------------------------------------
// Hooks and texts

void TFSmeta::setMainWindowVisible(std::function<bool()> visible) {
    // Until this is set, statusItems gives an empty list.
    m_mainVisible = std::move(visible);
}

void TFSmeta::setStoreMaterialsHook(std::function<void()> showStoreMaterials) {
    m_storeMaterials = std::move(showStoreMaterials);
    // The materials Add works only while a store hook is set; setting an empty function disables
    // it again.
    m_addActions[MaterPage]->setEnabled(bool(m_storeMaterials));
    // Keeps the pop-up's Add in step with the action when the materials or tools page is current.
    updatePopupTargets();
}

void TFSmeta::setStoreToolsHook(std::function<void()> showStoreTools) {
    m_storeTools = std::move(showStoreTools);
    m_addActions[ToolPage]->setEnabled(bool(m_storeTools));
    updatePopupTargets();
}

void TFSmeta::setPrintHook(std::function<void(const QString&)> print) {
    m_print = std::move(print);
    // Printing is enabled exactly while a hook is set.
    m_bPrn->setEnabled(bool(m_print));
}

QStringList TFSmeta::statusTexts() const {
    QStringList texts;
    for (int i = 0; i < m_cbState->count(); ++i)
        texts << m_cbState->itemText(i);
    return texts;
}

// ---------------------------------------------------------------------------
// Operations on what is typed

int TFSmeta::estimateId() const {
    const Dataset* smeta = m_data.Q_Smeta;
    // 0 when the estimate dataset is not open.
    return smeta->isActive() ? smeta->value(QStringLiteral("ID_SMETA")).toInt() : 0;
}

QList<Dataset*> TFSmeta::calculationDatasets() const {
    // The datasets a calculation reads: the estimate and its four summed line lists, without
    // parameters or tools.
    return {m_data.Q_Smeta, m_data.Q_S_Mater, m_data.Q_S_Works, m_data.Q_S_Koef, m_data.Q_S_Payment};
}

bool TFSmeta::runWithPending(const QList<Dataset*>& datasets,
                             const std::function<void(const QList<RowDraft>&, SavedRows*)>& operation,
                             const QString& failurePrefix) {
    // PendingRows gathers the unsaved rows of the given datasets. The operation works on them and
    // puts the keys it wrote into saved, and written reports those keys back. Any exception shows
    // the failure prefix with the error and returns false before written is called.
    try {
        PendingRows pending(datasets);
        SavedRows saved;
        operation(pending.rows(), &saved);
        pending.written(saved.keys);
        return true;
    } catch (const std::exception& error) {
        MsgError(failurePrefix + errorText(error));
        return false;
    }
}

// ---------------------------------------------------------------------------
// Showing, saving, closing

int TFSmeta::ShowModal() {
    Dataset* smeta = m_data.Q_Smeta;
    // The estimate goes into editing before the window shows; if that fails, nothing shows and the
    // result is ResultCancel.
    if (!smeta->isEditing() && !runDataAction([smeta] { smeta->edit(); }))
        return ResultCancel;
    // m_result is returned instead of exec's value, so only Записать gives ResultOk.
    m_result = ResultCancel;
    exec();
    return m_result;
}

void TFSmeta::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show from the window system, such as restoring a minimised window, skips the set-up.
    if (event->spontaneous())
        return;
    // The caption as the language in force has it; the title names the estimate while shown.
    m_caption = windowTitle();
    FormShow();
    showTitle();
}

void TFSmeta::hideEvent(QHideEvent* event) {
    // Puts back the caption saved at show; the empty check makes a second hide do nothing.
    if (!event->spontaneous() && !m_caption.isEmpty()) {
        setWindowTitle(m_caption);
        m_caption.clear();
    }
    QDialog::hideEvent(event);
}

void TFSmeta::showTitle() {
    // Empty while hidden, so the title is left alone until the window shows.
    if (m_caption.isEmpty())
        return;
    const Dataset* smeta = m_data.Q_Smeta;
    // The title names the estimate only on a real row or on one being inserted or edited;
    // otherwise the plain caption stays.
    const bool onRow = smeta->isActive() && (smeta->recNo() >= 0 || smeta->isEditing());
    setWindowTitle(onRow ? estimateTitle(m_caption, smeta->value(QStringLiteral("NUMBERS")),
                                         smeta->value(QStringLiteral("CUSTOM_NAME")).toString())
                         : m_caption);
}

void TFSmeta::FormShow() {
    {
        // The page-change step runs whether or not page 0 already was current.
        const QSignalBlocker blocker(m_pages);
        m_pages->setCurrentIndex(MaterPage);
    }
    PGCont1Change(MaterPage);
    TSpeedForm::focusValue(m_eNum);
    // Shows or hides the rate row to match the estimate's currency.
    CB_CurrCloseUp();
}

void TFSmeta::PGCont1Change(int index) {
    // An index out of range, such as -1 when no tab is current, falls back to page 0.
    m_popupPage = index >= 0 && index < PageCount ? index : 0;
    updatePopupTargets();
    Dataset* smeta = m_data.Q_Smeta;
    // A new estimate is saved at once: from then on its lines have an estimate
    // to belong to. An estimate being edited keeps what is typed in its header.
    QList<Dataset*> saving;
    if (smeta->state() == DatasetState::Insert)
        saving << smeta;
    saving << m_data.Q_S_Mater << m_data.Q_S_Works << m_data.Q_S_Koef << m_data.Q_S_Payment;
    // Read before the save, which may change the estimate's state; a new estimate that saved goes
    // back into editing so the window keeps working on it.
    const bool wasNew = smeta->state() == DatasetState::Insert;
    if (runWithPending(saving,
                       [this](const QList<RowDraft>& rows, SavedRows* saved) {
                           // With nothing pending, nothing is written.
                           if (!rows.isEmpty())
                               *saved = m_ops.save(rows);
                       }) &&
        wasNew)
        runDataAction([smeta] { smeta->edit(); });
}

void TFSmeta::updatePopupTargets() {
    // The menu entries mirror the current page's actions; for example, on materials with no store
    // hook, Add is disabled in the menu too.
    m_npAdd->setEnabled(m_addActions[m_popupPage]->isEnabled());
    m_npDel->setEnabled(m_delActions[m_popupPage]->isEnabled());
}

void TFSmeta::B_PostClick() {
    // The estimate and every list at once: all of it is written, or nothing and
    // the window stays open with everything typed, so the user can put it right.
    const QList<Dataset*> order{m_data.Q_Smeta,     m_data.Q_S_Mater,   m_data.Q_S_Works, m_data.Q_S_Koef,
                                m_data.Q_S_Payment, m_data.Q_Obj_Param, m_data.Q_S_Tool};
    // Parameter and tool lines are written here as well. The prefix ends in "\r" because the
    // program's message texts take "\r" as a line break.
    const bool saved = runWithPending(
        order,
        [this](const QList<RowDraft>& rows, SavedRows* written) {
            if (!rows.isEmpty())
                *written = m_ops.save(rows);
        },
        QStringLiteral("Ошибка записи\r"));
    if (!saved)
        return;
    m_result = ResultOk;
    done(ResultOk);
}

void TFSmeta::cancelPending() {
    // Lines left in editing by an editor's close box go with the estimate's own changes.
    for (Dataset* lines : {m_data.Q_S_Mater, m_data.Q_S_Works, m_data.Q_S_Koef, m_data.Q_S_Payment,
                           m_data.Q_Obj_Param, m_data.Q_S_Tool})
        if (lines->isEditing())
            lines->cancel();
    if (m_data.Q_Smeta->isEditing())
        m_data.Q_Smeta->cancel();
}

void TFSmeta::B_CancelClick() {
    cancelPending();
    m_result = ResultCancel;
    done(ResultCancel);
}

void TFSmeta::FormClose() {
    // Only the discard step; B_CancelClick and closeEvent add the result and the end of the
    // dialog.
    cancelPending();
}

void TFSmeta::reject() {
    // Escape ends the window through reject, so it discards like Отмена.
    B_CancelClick();
}

// Closing the window any other way discards like "Отмена".
void TFSmeta::closeEvent(QCloseEvent* event) {
    // Only while shown; closing a hidden window is accepted and does nothing else.
    if (isVisible()) {
        FormClose();
        m_result = ResultCancel;
        done(ResultCancel);
    }
    event->accept();
}

// ---------------------------------------------------------------------------
// Header

void TFSmeta::CB_CurrCloseUp() {
    // Foreign means the estimate's currency code differs from the main currency's; then the rate,
    // its label and the sum in the main currency are shown.
    const bool foreign = m_data.Q_Smeta->value(QStringLiteral("CURR")).toString() != m_data.mainCurrency;
    for (QWidget* w : std::initializer_list<QWidget*>{m_lKurs, m_eRate, m_lDbmCurr, m_spMCurr})
        w->setVisible(foreign);
}

void TFSmeta::E_RateExit() {
    // Saves the estimate and the material lines typed so far, and lets Operations store the
    // materials total for this estimate.
    runWithPending({m_data.Q_Smeta, m_data.Q_S_Mater}, [this](const QList<RowDraft>& rows, SavedRows* saved) {
        m_ops.storeMaterialsTotal(estimateId(), rows, saved);
    });
}

void TFSmeta::chooseFromBook(const BookChoice& choice) {
    Dataset* smeta = m_data.Q_Smeta;
    // The estimate must be in editing before a choice is copied into it; if editing cannot start,
    // no dialog shows, but the focus still moves on.
    if (smeta->isEditing() || runDataAction([smeta] { smeta->edit(); })) {
        m_vib.configure(choice.caption, choice.types, choice.items, choice.column1, choice.column2,
                        choice.column3);
        if (m_vib.ShowModal() == TFVib::ResultOk) {
            // Copies, not saved here: later changes in the book do not reach the estimate.
            runDataAction([&] {
                // The chosen item's key is read from the book's current row after the dialog
                // closes.
                const int item = choice.items->value(choice.items->keyField()).toInt();
                const QVariantMap copies = m_ops.choice(choice.party, item);
                for (auto it = copies.cbegin(); it != copies.cend(); ++it)
                    smeta->setValue(it.key(), it.value());
            });
        }
    }
    // Runs whether the choice was made, cancelled or refused, so the focus always goes on to the
    // next header field.
    choice.next->setFocus();
}

void TFSmeta::B_ZakClick() {
    // Customers show CONTACT and INFO beside the name; the focus then goes to the object button.
    chooseFromBook({m_tZak->caption(), m_data.Q_Type_Cust, m_data.Q_Custom, QStringLiteral("CONTACT"),
                    QStringLiteral("INFO"), QString(), Party::Customer, m_bObj});
}

void TFSmeta::B_ObjClick() {
    // Objects show no extra columns; the address field then takes the focus.
    chooseFromBook({m_tObj->caption(), m_data.Q_Type_Obj, m_data.Q_Obj, QString(), QString(), QString(),
                    Party::Object, m_eAdr});
}

void TFSmeta::B_PodClick() {
    // Contractors show the same columns as customers; the description then takes the focus.
    chooseFromBook({m_tPod->caption(), m_data.Q_Type_Cont, m_data.Q_Contr, QStringLiteral("CONTACT"),
                    QStringLiteral("INFO"), QString(), Party::Contractor, m_eInf});
}

bool TFSmeta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_eRate && event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window: a message box or a pop-up taking the focus is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (isVisible() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            E_RateExit();
        // Focus events still reach the field itself.
        return false;
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (int page = 0; page < PageCount; ++page) {
            // Only the grid that got the key acts; the payments grid already acted on key down,
            // and a held key's auto-repeat is ignored.
            if (watched != m_grids[page] || page == PayPage || key->isAutoRepeat())
                continue;
            if (key->key() == Qt::Key_Insert)
                m_addActions[page]->trigger();
            else if (key->key() == Qt::Key_Delete)
                m_delActions[page]->trigger();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Lines

void TFSmeta::editLine(int page) {
    // Indexed by PageIndex and used only to see whether the page's list has a current row.
    const Dataset* lines[PageCount] = {m_data.Q_S_Mater,   m_data.Q_S_Works,   m_data.Q_S_Koef,
                                       m_data.Q_S_Payment, m_data.Q_Obj_Param, m_data.Q_S_Tool};
    // No editor opens for tools, nor when the list has no current row.
    if (page == ToolPage || lines[page]->recNo() < 0)
        return;
    switch (page) {
    case MaterPage:
        m_feMater->ShowModal();
        break;
    case WorkPage:
        m_feWork->ShowModal();
        break;
    case KoefPage:
        m_feKoef->ShowModal();
        // Coefficient and payment edits are followed by working out the coefficient product again.
        CalcKoef();
        break;
    case PayPage:
        m_fePay->ShowModal();
        CalcKoef();
        break;
    case ParamPage:
        m_feObjParam->ShowModal();
        break;
    default:
        break;
    }
}

void TFSmeta::deleteLine(Dataset* lines, LineKind kind, const QString& question) {
    // With nothing to delete, or when the user says no, nothing happens.
    if (lines->isEmpty() || !MsgConfirm(question))
        return;
    // A line never saved is only dropped; a saved one goes with what was typed into it.
    if (lines->state() == DatasetState::Insert) {
        lines->cancel();
        return;
    }
    if (lines->isEditing())
        lines->cancel();
    // The key is read after the cancel, from the saved row.
    const int line = lines->value(QStringLiteral("ID")).toInt();
    runDataAction([&] { m_ops.deleteLine(kind, line); });
}

void TFSmeta::aMatAddExecute() {
    // Materials are added only through the store window that the hook opens.
    if (m_storeMaterials)
        m_storeMaterials();
}

void TFSmeta::aMatDelExecute() {
    deleteLine(m_data.Q_S_Mater, LineKind::Material, QStringLiteral("Удалить материал?"));
}

void TFSmeta::aWrkAddExecute() {
    m_vib.configure(m_tWrk->caption(), m_data.Q_Type_Work, m_data.Q_Work, QStringLiteral("ED"),
                    QStringLiteral("PRICE"), QString());
    if (m_vib.ShowModal() != TFVib::ResultOk)
        return;
    const int work = m_data.Q_Work->value(QStringLiteral("ID_WORKS")).toInt();
    // Taken from the selection dialog along with the chosen work.
    const double quantity = m_vib.quantity();
    int line = 0;
    // The line and the calculation that follows it are one step.
    if (!runWithPending(calculationDatasets(), [&](const QList<RowDraft>& rows, SavedRows* saved) {
            line = m_ops.addWork(estimateId(), work, quantity, rows, saved);
        }))
        return;
    // The new line becomes current and the works grid takes the focus, so Enter opens its editor.
    m_data.Q_S_Works->locate(QStringLiteral("ID"), line);
    m_grids[WorkPage]->setFocus();
}

void TFSmeta::aWrkDelExecute() {
    deleteLine(m_data.Q_S_Works, LineKind::Work, QStringLiteral("Удалить работу?"));
}

void TFSmeta::aKoeAddExecute() {
    m_vib.configure(m_tKoe->caption(), m_data.Q_Type_Koef, m_data.Q_Koef, QStringLiteral("PRICE"), QString(),
                    QString());
    if (m_vib.ShowModal() != TFVib::ResultOk) {
        CalcKoef(); // the product is worked out also when nothing was chosen
        return;
    }
    const int koef = m_data.Q_Koef->value(QStringLiteral("ID_KOEF")).toInt();
    int line = 0;
    if (!runWithPending({m_data.Q_Smeta, m_data.Q_S_Koef},
                        [&](const QList<RowDraft>& rows, SavedRows* saved) {
                            line = m_ops.addCoefficient(estimateId(), koef, rows, saved);
                        }))
        return;
    m_data.Q_S_Koef->locate(QStringLiteral("ID"), line);
    m_grids[KoefPage]->setFocus();
}

void TFSmeta::aKoeDelExecute() {
    Dataset* lines = m_data.Q_S_Koef;
    // The product is worked out again whatever the answer.
    if (lines->isEmpty() || !MsgConfirm(QStringLiteral("Удалить коэффициент?"))) {
        CalcKoef();
        return;
    }
    // A line never saved is only dropped; a saved one goes with what was typed into it.
    if (lines->state() == DatasetState::Insert) {
        lines->cancel();
        CalcKoef();
        return;
    }
    if (lines->isEditing())
        lines->cancel();
    const int line = lines->value(QStringLiteral("ID")).toInt();
    // Unlike the other exits, this one runs no CalcKoef; deleteCoefficient is given the estimate
    // and its pending rows instead.
    runWithPending({m_data.Q_Smeta}, [&](const QList<RowDraft>& rows, SavedRows* saved) {
        m_ops.deleteCoefficient(estimateId(), line, rows, saved);
    });
}

void TFSmeta::aPayAddExecute() {
    // The editor opens only if a new payment line could be appended; the editor's Отмена drops
    // that line again.
    if (runDataAction([this] { m_data.Q_S_Payment->append(); }))
        m_fePay->ShowModal();
}

void TFSmeta::aPayDelExecute() {
    deleteLine(m_data.Q_S_Payment, LineKind::Payment, QStringLiteral("Удалить платеж?"));
}

void TFSmeta::aParAddExecute() {
    const bool added = runDataAction([this] {
        m_data.Q_Obj_Param->append();
        // The new parameter is tied to the current estimate by copying its ID_SMETA.
        m_data.Q_Obj_Param->setValue(QStringLiteral("ID_SMETA"),
                                     m_data.Q_Smeta->value(QStringLiteral("ID_SMETA")));
    });
    if (added)
        m_feObjParam->ShowModal();
}

void TFSmeta::aParDelExecute() {
    deleteLine(m_data.Q_Obj_Param, LineKind::Param, QStringLiteral("Удалить параметр?"));
}

void TFSmeta::aTolAddExecute() {
    if (m_storeTools)
        m_storeTools();
}

void TFSmeta::aTolDelExecute() {
    Dataset* tools = m_data.Q_S_Tool;
    if (tools->isEmpty() || !MsgConfirm(QStringLiteral("Удалить инструмент?")))
        return;
    // A tool line is removed by releasing its tool unit, not through deleteLine.
    const int unit = tools->value(QStringLiteral("ID")).toInt();
    runDataAction([&] { m_ops.releaseTool(unit); });
}

void TFSmeta::RzToolButton1Click() {
    // No confirmation: every tool of the estimate is released at once.
    runDataAction([this] { m_ops.releaseAllTools(estimateId()); });
}

// ---------------------------------------------------------------------------
// Calculation

void TFSmeta::CalcKoef() {
    runWithPending({m_data.Q_Smeta, m_data.Q_S_Koef}, [this](const QList<RowDraft>& rows, SavedRows* saved) {
        const Fixed4 product = m_ops.updateCoefficientProduct(estimateId(), rows, saved);
        // The footer shows the product as Operations worked it out, right after it is stored.
        m_grids[KoefPage]->setFooterText(QStringLiteral("PRICE"), coefficientText(product));
    });
}

void TFSmeta::aSmetaCalcExecute() {
    // The current work line with a cleared coefficient counts it as 0.
    const Dataset* works = m_data.Q_S_Works;
    // With no open dataset or no current row, no work line is passed.
    const QVariant currentWork =
        works->isActive() && works->recNo() >= 0 ? works->value(QStringLiteral("ID")) : QVariant();
    runWithPending(calculationDatasets(), [&](const QList<RowDraft>& rows, SavedRows* saved) {
        m_ops.calculate(estimateId(), rows,
                        currentWork.isNull() ? std::nullopt : std::optional<int>(currentWork.toInt()), saved);
    });
}

void TFSmeta::showKoefFooter() {
    // A product beyond the fixed-point range shows nothing; working it out says why.
    const std::optional<Fixed4> product = tryCoefficientProductOf(*m_data.Q_S_Koef);
    m_grids[KoefPage]->setFooterText(QStringLiteral("PRICE"),
                                     product ? coefficientText(*product) : QString());
}

} // namespace kalvero
