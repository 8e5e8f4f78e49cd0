#include "ui/refbooks/ftypes.h"

#include "core/data/shareddatasets.h"
#include "core/data/util.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/formplacement.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kalvero {

namespace {

struct Category {
    const char* item;
    Dataset* SharedDatasets::*types;
};

// The list's items are used exactly as written, spelling included.
const Category kCategories[] = {
    {"Заказчики", &SharedDatasets::Q_Type_Cust},   {"Подрядчики", &SharedDatasets::Q_Type_Cont},
    {"Объекты", &SharedDatasets::Q_Type_Obj},      {"Материалы", &SharedDatasets::Q_Type_Mater},
    {"Работы", &SharedDatasets::Q_Type_Work},      {"Коэфициенты", &SharedDatasets::Q_Type_Koef},
    {"Инструменты", &SharedDatasets::Q_Type_Tool}, {"Склады", &SharedDatasets::Q_Type_Store},
};

const QString kInputCaption = QStringLiteral("Ввод");
const QString kInputPrompt = QStringLiteral("Введите значение");
const QString kIdType = QStringLiteral("ID_TYPE");
const QString kIdParent = QStringLiteral("ID_PARENT");
const QString kName = QStringLiteral("NAME");

// Keeps the tree from following the dataset while the window changes it;
// cleared also when the change fails.
class TreeChanging {
public:
    explicit TreeChanging(TDBTreeView* tree) : m_tree(tree) { m_tree->setChanging(true); }
    ~TreeChanging() { m_tree->setChanging(false); }
    TreeChanging(const TreeChanging&) = delete;
    TreeChanging& operator=(const TreeChanging&) = delete;

private:
    TDBTreeView* m_tree;
};

// Runs a change of the current record; a refused one is taken back so that
// the shared dataset is not left half-edited for the other windows.
template <typename Change> void changeRecord(Dataset* types, Change change) {
    try {
        change();
    } catch (...) {
        if (types->isEditing())
            types->cancel();
        throw;
    }
}

} // namespace

TFTypes::TFTypes(SharedDatasets& data, QSettings& ini, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_data(data) {
    setObjectName(QStringLiteral("FTypes"));
    setWindowTitle(QStringLiteral("Типы"));
    resize(360, 460);
    buildWindow();
    m_placement = new FormPlacement(this, ini, QStringLiteral("FTYPES"));
}

void TFTypes::buildWindow() {
    auto* label = new QLabel(QStringLiteral("Категории типов"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_cBox1 = new QComboBox(this);
    m_cBox1->setObjectName(QStringLiteral("CBox1"));
    m_cBox1->setToolTip(QStringLiteral("Категория"));
    m_cBox1->setProperty("langItems", false); // fixed names of the books
    for (const Category& c : kCategories)
        m_cBox1->addItem(QString::fromUtf8(c.item));
    label->setBuddy(m_cBox1);
    connect(m_cBox1, &QComboBox::currentIndexChanged, this, [this](int) { CBox1Change(); });

    m_tree1 = new TDBTreeView(this);
    m_tree1->setObjectName(QStringLiteral("Tree1"));
    m_tree1->setProperty("langItems", false); // the nodes are data
    m_tree1->setLoading(true);
    m_tree1->setIDField(kIdType);
    m_tree1->setParentIDField(kIdParent);
    m_tree1->setDisplayField(kName);
    m_tree1->setBuildMethod(bmFilter);
    m_tree1->setReadOnly(false);
    m_tree1->setLoading(false);
    m_tree1->OnInsertingNode = [this](TDBTreeView*, QString& caption, bool& allow) {
        // Keys come from the table's generator, as for the menu's commands:
        // the tree's own numbering could hit a key that is already taken.
        allow = false;
        insertFromTree(caption);
    };
    m_tree1->OnEditNode = [this](TDBTreeView*) { renameCurrent(); };

    m_popup1 = new QMenu(this);
    m_popup1->setObjectName(QStringLiteral("Popup1"));
    m_nAddLevel = m_popup1->addAction(QStringLiteral("Добавить раздел"));
    m_nAddLevel->setObjectName(QStringLiteral("N_AddLevel"));
    connect(m_nAddLevel, &QAction::triggered, this, &TFTypes::N_AddLevelClick);
    m_nAddSubLevel = m_popup1->addAction(QStringLiteral("Добавить подраздел"));
    m_nAddSubLevel->setObjectName(QStringLiteral("N_AddSubLevel"));
    connect(m_nAddSubLevel, &QAction::triggered, this, &TFTypes::N_AddSubLevelClick);
    m_n1 = m_popup1->addAction(QStringLiteral("Удалить"));
    m_n1->setObjectName(QStringLiteral("N1"));
    connect(m_n1, &QAction::triggered, this, &TFTypes::N1Click);

    m_tree1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup1->popup(m_tree1->viewport()->mapToGlobal(pos)); });

    m_bEdit = new QPushButton(QStringLiteral("Редактировать"), this);
    m_bEdit->setObjectName(QStringLiteral("B_Edit"));
    m_bEdit->setAutoDefault(false);
    m_bEdit->setMenu(m_popup1);

    m_bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    m_bClose->setObjectName(QStringLiteral("B_Close"));
    m_bClose->setToolTip(QStringLiteral("Выход"));
    m_bClose->setAutoDefault(false);
    connect(m_bClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QVBoxLayout;
    top->addWidget(label);
    top->addWidget(m_cBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_bEdit);
    buttons->addStretch();
    buttons->addWidget(m_bClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tree1, 1);
    layout->addLayout(buttons);
}

Dataset* TFTypes::DS_Type() const {
    return m_tree1->DataSource();
}

void TFTypes::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// The window always opens on the customers' types.
void TFTypes::FormShow() {
    {
        const QSignalBlocker quiet(m_cBox1);
        m_cBox1->setCurrentIndex(0);
    }
    CBox1Change();
}

void TFTypes::CBox1Change() {
    const int index = m_cBox1->currentIndex();
    if (!isVisible() || index < 0)
        return;
    Dataset* types = m_data.*kCategories[index].types;
    m_tree1->setDataSource(types);
    if (!types->connection().isOpen())
        return;
    runDataAction([&] {
        types->refresh();
        m_tree1->RebuildTree(true);
        selectShownType();
    });
}

// The current type is the current row of the type dataset, as long as the
// tree shows it; a row hanging under a deleted type counts as none.
bool TFTypes::currentTypeShown() const {
    const Dataset* types = DS_Type();
    if (!types || !types->isActive() || types->isEmpty() || types->value(kIdType).isNull())
        return false;
    return m_tree1->FindNodeByID(types->value(kIdType).toLongLong()).isValid();
}

// After a deletion the dataset may stand on a type the tree cannot show:
// the first shown type becomes current instead.
void TFTypes::selectShownType() {
    if (m_tree1->Items()->nodeCount() > 0 && !currentTypeShown())
        m_tree1->setCurrentIndex(m_tree1->Items()->index(0, 0));
}

void TFTypes::N_AddLevelClick() {
    addType(false);
}

void TFTypes::N_AddSubLevelClick() {
    addType(true);
}

void TFTypes::addType(bool asChild) {
    Dataset* types = DS_Type();
    if (!types || !types->isActive())
        return;
    QString name;
    if (!InputQuery(kInputCaption, kInputPrompt, name))
        return;
    qint64 parentId = 0;
    if (currentTypeShown())
        parentId = types->value(asChild ? kIdType : kIdParent).toLongLong();
    runDataAction([&] { appendType(parentId, name); });
}

// The new row becomes the current one, so the rebuilt tree selects its node.
void TFTypes::appendType(qint64 parentId, const QString& name) {
    Dataset* types = DS_Type();
    {
        const TreeChanging changing(m_tree1);
        changeRecord(types, [&] {
            types->append();
            types->setValue(kIdParent, parentId);
            types->setValue(kName, name);
            types->post();
        });
    }
    m_tree1->RebuildTree(true);
}

// The tree's Insert key: a child of the selected type (top level without
// one), named as the tree proposes, then renamed in place.
void TFTypes::insertFromTree(const QString& caption) {
    const QModelIndex selected = m_tree1->Selected();
    appendType(selected.isValid() ? m_tree1->nodeId(selected) : m_tree1->RootID(), caption);
    const QModelIndex node = m_tree1->currentIndex();
    if (node.isValid())
        m_tree1->edit(node);
}

// The tree's Space key: the name is changed through the same input box.
void TFTypes::renameCurrent() {
    Dataset* types = DS_Type();
    QString name = types->value(kName).toString();
    if (!InputQuery(kInputCaption, kInputPrompt, name))
        return;
    changeRecord(types, [&] {
        types->edit();
        types->setValue(kName, name);
        types->post();
    });
}

// Deletes only the current row: its sub-types stay in the table.
void TFTypes::N1Click() {
    Dataset* types = DS_Type();
    if (!currentTypeShown())
        return;
    runDataAction([&] {
        {
            const TreeChanging changing(m_tree1);
            types->remove();
        }
        m_tree1->RebuildTree(true);
        selectShownType();
    });
}

} // namespace kalvero
