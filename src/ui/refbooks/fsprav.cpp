#include "ui/refbooks/fsprav.h"

#include "core/data/inistore.h"
#include "core/data/shareddatasets.h"
#include "core/data/util.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dbpaneledit.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/formplacement.h"
#include "ui/widgets/speedform.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kalvero {

namespace {

struct Column {
    const char* field;
    const char* label;
    const char* format; // "" keeps the dataset's own
};

struct BookDef {
    const char* tab;
    const char* textPrefix; // of the named texts holding the column labels ("T_Cust_NAME")
    Dataset* SharedDatasets::*types;
    Dataset* SharedDatasets::*items;
    QList<Column> columns;
};

// Tab order, datasets and the columns each book shows in the grid and the edit panel.
const BookDef& bookDef(int index) {
    static const BookDef books[TFSprav::BookCount] = {
        {"Заказчики",
         "T_Cust_",
         &SharedDatasets::Q_Type_Cust,
         &SharedDatasets::Q_Custom,
         {{"NAME", "Заказчик", ""}, {"CONTACT", "Контакты", ""}, {"INFO", "Информация", ""}}},
        {"Подрядчики",
         "T_Contr_",
         &SharedDatasets::Q_Type_Cont,
         &SharedDatasets::Q_Contr,
         {{"NAME", "Подрядчик", ""}, {"CONTACT", "Контакты", ""}, {"INFO", "Информация", ""}}},
        {"Объекты", "T_Obj_", &SharedDatasets::Q_Type_Obj, &SharedDatasets::Q_Obj, {{"NAME", "Объект", ""}}},
        {"Материалы",
         "T_Mater_",
         &SharedDatasets::Q_Type_Mater,
         &SharedDatasets::Q_Mater,
         {{"NAME", "Название", ""},
          {"ED", "Ед.", ""},
          {"PRICE", "Стоимость", "0.00"},
          {"INFO", "Описание", ""}}},
        {"Работы",
         "T_Work_",
         &SharedDatasets::Q_Type_Work,
         &SharedDatasets::Q_Work,
         {{"NAME", "Название", ""}, {"ED", "Ед.", ""}, {"PRICE", "Цена", ""}}},
        {"Коэффициенты",
         "T_Koef_",
         &SharedDatasets::Q_Type_Koef,
         &SharedDatasets::Q_Koef,
         {{"NAME", "Название", ""}, {"PRICE", "Коэф.", "0.000"}}},
        {"Инструменты",
         "T_Tool_",
         &SharedDatasets::Q_Type_Tool,
         &SharedDatasets::Q_Tools,
         {{"NAME", "Название", ""},
          {"ED", "Ед.", ""},
          {"PRICE", "Цена", "0.00"},
          {"INFO", "Описание", ""},
          {"AMORTIZ", "% амортиз.", ""}}},
        {"Склады",
         "T_Store_",
         &SharedDatasets::Q_Type_Store,
         &SharedDatasets::Q_Store,
         {{"NAME", "Название", ""}, {"CONTACT", "Контакты", ""}, {"INFO", "Информация", ""}}},
    };
    return books[index];
}

const QStringList kNavigatorHints = {
    QStringLiteral("В начало"), QStringLiteral("Предыдущая"), QStringLiteral("Следующая"),
    QStringLiteral("В конец"),  QStringLiteral("Вставить"),   QStringLiteral("Удалить"),
    QStringLiteral("Изменить"), QStringLiteral("Записать"),   QStringLiteral("Отмена"),
    QStringLiteral("Обновить"),
};

// The tree's dataset stands on a type that the tree shows.
bool currentTypeShown(const TDBTreeView* tree) {
    const Dataset* types = tree->DataSource();
    if (!types || !types->isActive() || types->isEmpty())
        return false;
    const QVariant id = types->value(tree->IDField());
    return !id.isNull() && tree->FindNodeByID(id.toLongLong()).isValid();
}

const QString kNoType = QStringLiteral("Не выбран тип.\rТипы справочника задаются в окне \"Типы\".");

} // namespace

TFSprav::TFSprav(SharedDatasets& data, QSettings& ini, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_data(data), m_ini(ini) {
    setObjectName(QStringLiteral("FSprav"));
    setWindowTitle(QStringLiteral("Справочники"));
    // Room for a customer's name, contacts and note side by side.
    resize(FormPlacement::firstSize(QSize(1240, 760)));
    m_tAdd = new LangText(QStringLiteral("T_Add"), QStringLiteral(" Добавить"), this);
    m_tEdit = new LangText(QStringLiteral("T_Edit"), QStringLiteral(" Изменить"), this);
    setupBookFields();
    buildBody();
    buildPopup();
    m_placement = new FormPlacement(this, m_ini, QStringLiteral("Sprav"));
    FormCreate();
}

TFSprav::~TFSprav() {
    FormDestroy();
}

// Labels, formats and hidden fields of the eight item datasets as this window shows them.
// Each label is a named text of the window: a language file renames the
// column in the grid, the field in the edit panel and in the selection dialog.
void TFSprav::setupBookFields() {
    for (int i = 0; i < BookCount; ++i) {
        const BookDef& book = bookDef(i);
        Dataset* items = m_data.*book.items;
        items->fieldDef(items->keyField()).visible = false;
        items->fieldDef(QStringLiteral("ID_TYPE")).visible = false;
        for (const Column& c : book.columns) {
            const QString field = QString::fromLatin1(c.field);
            Field& f = items->fieldDef(field);
            f.displayLabel = QString::fromUtf8(c.label);
            if (*c.format)
                f.displayFormat = QString::fromLatin1(c.format);
            auto* label = new LangText(QLatin1String(book.textPrefix) + field, f.displayLabel, this);
            connect(label, &LangText::captionChanged, this,
                    [items, field](const QString& text) { items->fieldDef(field).displayLabel = text; });
        }
    }
    // A new coefficient is neutral until the user types its value.
    m_data.Q_Koef->fieldDef(QStringLiteral("PRICE")).defaultValue = 1.0;
}

void TFSprav::buildBody() {
    m_pgCon1 = new QTabWidget(this);
    m_pgCon1->setObjectName(QStringLiteral("PgCon1"));
    // Every book's tab in sight: the window is never narrower than its tabs.
    m_pgCon1->setUsesScrollButtons(false);
    m_pgCon1->tabBar()->setElideMode(Qt::ElideNone);
    for (int i = 0; i < BookCount; ++i) {
        auto* page = new QWidget(m_pgCon1);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        m_pgCon1->addTab(page, QString::fromUtf8(bookDef(i).tab));
    }

    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Vertical, m_body);
    m_splitter->setObjectName(QStringLiteral("RzSplitter1"));
    m_splitter->setChildrenCollapsible(false);

    m_tree1 = new TDBTreeView(m_splitter);
    m_tree1->setObjectName(QStringLiteral("Tree1"));
    m_tree1->setProperty("langItems", false); // the nodes are data
    m_tree1->setLoading(true);
    m_tree1->setReadOnly(true);
    m_tree1->setIDField(QStringLiteral("ID_TYPE"));
    m_tree1->setParentIDField(QStringLiteral("ID_PARENT"));
    m_tree1->setDisplayField(QStringLiteral("NAME"));
    m_tree1->setBuildMethod(bmFilter);
    m_tree1->setLoading(false);

    m_g2 = new DataGrid(m_splitter);
    m_g2->setObjectName(QStringLiteral("G2"));
    m_g2->setProperty("langItems", false); // the titles follow the book shown
    m_g2->setReadOnly(true);
    // The items stay in the order of their names, which other windows share.
    m_g2->setTitleSortEnabled(false);
    m_g2->OnKeyDown = [this](QKeyEvent* event) { return G2KeyDown(event->key()); };
    m_g2->OnDblClick = [this](int) { G2DblClick(); };

    m_splitter->addWidget(m_tree1);
    m_splitter->addWidget(m_g2);
    m_splitter->setStretchFactor(0, 0); // the tree keeps its height when the window grows
    m_splitter->setStretchFactor(1, 1);
    bodyLayout->addWidget(m_splitter);

    m_navigator = new DBNavigator(this);
    m_navigator->setObjectName(QStringLiteral("RzDBNavigator1"));
    m_navigator->setHints(kNavigatorHints);
    m_navigator->BeforeAction = [this](DBNavigator*, DBNavigator::NavigateBtn button, bool& allow) {
        const bool adds = button == DBNavigator::nbInsert ||
                          (button == DBNavigator::nbEdit && m_dsSprav && m_dsSprav->isEmpty());
        if (adds && !checkTypeChosen())
            allow = false;
    };
    connect(m_navigator, &DBNavigator::clicked, this, &TFSprav::RzDBNavigator1Click);

    // The grid's search row, as in the journal.
    m_bFind = new QPushButton(QStringLiteral("Поиск"), this);
    m_bFind->setObjectName(QStringLiteral("B_Find"));
    m_bFind->setToolTip(QStringLiteral("Поиск по списку (Ctrl+F)"));
    m_g2->bindSearchButton(m_bFind);
    m_bFind->setAutoDefault(false);
    m_bFind->setShortcut(QKeySequence::Find);
    connect(m_bFind, &QPushButton::clicked, this, &TFSprav::BFindClick);

    m_bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    m_bClose->setObjectName(QStringLiteral("B_Close"));
    m_bClose->setToolTip(QStringLiteral("Закрыть"));
    m_bClose->setAutoDefault(false);
    connect(m_bClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_navigator);
    tools->addWidget(m_bFind);
    tools->addStretch();
    tools->addWidget(m_bClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pgCon1, 1);
    layout->addLayout(tools);

    connect(m_pgCon1, &QTabWidget::currentChanged, this, [this](int) { PgCon1Change(); });
}

void TFSprav::buildPopup() {
    m_sForm1 = new TSpeedForm(this);
    m_sForm1->setObjectName(QStringLiteral("SForm1"));
    QWidget* panel = m_sForm1->panel();

    m_dbPan1 = new TDBPanelEdit(panel);
    m_dbPan1->setObjectName(QStringLiteral("DBPan1"));

    auto* post = new QPushButton(QStringLiteral("Записать"), panel);
    post->setObjectName(QStringLiteral("RzBitBtn3"));
    post->setToolTip(QStringLiteral("Записать изменения"));
    post->setAutoDefault(false);
    TSpeedForm::setModalResult(post, TSpeedForm::ResultOk);
    connect(post, &QPushButton::clicked, this, &TFSprav::RzBitBtn3Click);

    auto* cancel = new QPushButton(QStringLiteral("Отмена"), panel);
    cancel->setObjectName(QStringLiteral("RzBitBtn4"));
    cancel->setToolTip(QStringLiteral("Отмена изменений"));
    cancel->setAutoDefault(false);
    TSpeedForm::setModalResult(cancel, TSpeedForm::ResultCancel);
    connect(cancel, &QPushButton::clicked, this, &TFSprav::RzBitBtn4Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(post);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_dbPan1, 1);
    layout->addLayout(buttons);

    connect(m_sForm1, &TSpeedForm::showing, this, &TFSprav::SForm1Activate);
}

void TFSprav::FormCreate() {
    m_sForm1->setClientWidth(420);
    m_sForm1->setClientHeight(260);

    m_ini.beginGroup(FormPlacement::findSection(m_ini, QStringLiteral("CFG")));
    bool ok = false;
    const int stored = m_ini.value(QStringLiteral("G1"), kDefaultTreeHeight).toInt(&ok);
    m_ini.endGroup();
    m_treeHeight = ok && stored > 0 ? stored : kDefaultTreeHeight;

    // Page 0 is current already (the first tab added): bind it.
    PgCon1Change();
}

void TFSprav::FormDestroy() {
    m_ini.beginGroup(FormPlacement::findSection(m_ini, QStringLiteral("CFG")));
    m_ini.setValue(QStringLiteral("G1"), treeHeight());
    m_ini.endGroup();
    syncSettingsOrTell(m_ini);
}

void TFSprav::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyTreeHeight();
    FormShow();
}

// The splitter gets its sizes from the first layout: the stored height can
// only be given once the window has its size.
void TFSprav::applyTreeHeight() {
    if (m_treeHeightApplied)
        return;
    const int total = m_splitter->height() - m_splitter->handleWidth();
    m_splitter->setSizes({m_treeHeight, qMax(1, total - m_treeHeight)});
    m_treeHeightApplied = true;
}

int TFSprav::treeHeight() const {
    return m_treeHeightApplied ? m_splitter->sizes().value(0) : m_treeHeight;
}

// Showing re-reads the types of the current book and binds it, also when the
// database was connected after the window was made.
void TFSprav::FormShow() {
    bindBook(page());
}

int TFSprav::ShowTab(int index) {
    if (index < 0 || index >= BookCount)
        return QDialog::Rejected;
    setPage(index);
    return exec();
}

void TFSprav::setPage(int index) {
    if (index >= 0 && index < BookCount)
        m_pgCon1->setCurrentIndex(index);
}

int TFSprav::page() const {
    return m_pgCon1->currentIndex();
}

Dataset* TFSprav::typeDataset() const {
    return m_tree1->DataSource();
}

void TFSprav::PgCon1Change() {
    // The tree and the grid are shared by all pages: they move onto the current one.
    if (QWidget* current = m_pgCon1->currentWidget())
        current->layout()->addWidget(m_body);
    bindBook(page());
}

void TFSprav::bindBook(int index) {
    if (index < 0 || index >= BookCount)
        return;
    Dataset* types = m_data.*bookDef(index).types;
    if (!types->connection().isOpen())
        return;
    Dataset* items = m_data.*bookDef(index).items;
    m_dsSprav = items;
    m_g2->setDataset(items);
    m_navigator->setDataset(items);
    m_tree1->setDataSource(types);
    refreshTypes();
}

// Re-reads the book's types (another window may have changed them) and
// rebuilds the tree on the type that was current.
void TFSprav::refreshTypes() {
    Dataset* types = m_tree1->DataSource();
    if (!types)
        return;
    runDataAction([&] {
        types->refresh();
        if (!m_dsSprav->isActive())
            m_dsSprav->open();
        m_tree1->RebuildTree(true);
        // A current type that is not in the tree (its parent was deleted)
        // would take new items out of sight: the first shown type is taken instead.
        if (m_tree1->Items()->nodeCount() > 0 && !currentTypeShown(m_tree1))
            m_tree1->setCurrentIndex(m_tree1->Items()->index(0, 0));
    });
}

// New items are filed under the type selected in the tree: without one they
// would be refused by the database or stored out of sight.
bool TFSprav::checkTypeChosen() {
    const bool chosen = currentTypeShown(m_tree1);
    if (!chosen)
        MsgWarning(kNoType);
    return chosen;
}

void TFSprav::RzDBNavigator1Click(DBNavigator::NavigateBtn button) {
    if (!m_dsSprav)
        return;
    if (button == DBNavigator::nbInsert && m_dsSprav->state() == DatasetState::Insert)
        showPopup(m_tAdd->caption());
    else if (button == DBNavigator::nbEdit && m_dsSprav->isEditing())
        showPopup(m_tEdit->caption());
}

void TFSprav::showPopup(const QString& caption) {
    m_sForm1->setCaption(caption);
    m_sForm1->ShowModal();
    // Closed by its frame or Esc: the record goes back as it was, nothing half-made stays.
    if (m_dsSprav && m_dsSprav->isEditing())
        m_dsSprav->cancel();
}

void TFSprav::SForm1Activate() {
    m_dbPan1->setDataSource(m_dsSprav);
    // The first field asks for its value: the focus is there, its text selected.
    m_sForm1->setActiveControl(m_dbPan1->firstEditor());
}

void TFSprav::RzBitBtn3Click() {
    postFromPopup(*m_sForm1, m_dsSprav);
}

void TFSprav::RzBitBtn4Click() {
    cancelEditing(m_dsSprav);
}

void TFSprav::BFindClick() {
    m_g2->toggleSearchRow();
}

void TFSprav::G2DblClick() {
    m_navigator->BtnClick(DBNavigator::nbEdit);
}

bool TFSprav::G2KeyDown(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_navigator->BtnClick(DBNavigator::nbEdit);
        return true;
    case Qt::Key_Insert:
        m_navigator->BtnClick(DBNavigator::nbInsert);
        return true;
    case Qt::Key_Delete:
        m_navigator->BtnClick(DBNavigator::nbDelete);
        return true;
    default:
        return false;
    }
}

} // namespace kalvero
