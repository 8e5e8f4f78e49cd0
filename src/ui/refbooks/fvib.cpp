/*
 * Builds the dialog that picks one item out of a reference book: a read-only type tree above the
 * item grid, plus two pop-ups made once and reused. configure binds the tree to the type dataset
 * and the grid to the item dataset, and each showing rebuilds the tree. Choosing by button, double
 * click or Enter either accepts at once or, for the Q_Work, Q_Mater and Q_Tools datasets, first
 * opens the quantity pop-up, whose Add button accepts. Add and Edit put the item dataset into
 * append or edit state before the edit pop-up shows it. Grid rows turn silver when the matching
 * estimate list already holds an item of that name.
 */
#include "ui/refbooks/fvib.h"

#include "core/data/shareddatasets.h"
#include "core/data/util.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dbpaneledit.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/decimaledit.h"
#include "ui/widgets/formplacement.h"
#include "ui/widgets/speedform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace kalvero {

namespace {

// Text colour for grid rows whose name the current estimate already holds.
const QColor kSilver(192, 192, 192);

// autoDefault is off so that a focused button does not become the default and take Enter away from
// the grid or the pop-up fields.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The main layout is built first and the two pop-ups after it. All are children of this dialog and
// live as long as it does.
TFVib::TFVib(SharedDatasets& data, QSettings& settings, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_data(data) {
    setObjectName(QStringLiteral("FVib"));
    setSizeGripEnabled(true);
    // Room for a book's long names and its prices.
    resize(FormPlacement::firstSize(QSize(960, 680)));

    m_tree = new TDBTreeView(this);
    m_tree->setObjectName(QStringLiteral("Tree1"));
    m_tree->setLoading(true);
    m_tree->setIDField(QStringLiteral("ID_TYPE"));
    m_tree->setParentIDField(QStringLiteral("ID_PARENT"));
    m_tree->setDisplayField(QStringLiteral("NAME"));
    // Root 0 matches the parent id 0 that the type window gives to top-level types, so those types
    // form the first level here.
    m_tree->setRootID(0);
    m_tree->setBuildMethod(bmFilter);
    m_tree->setReadOnly(true);
    m_tree->setLoading(false);
    m_tree->setHeaderHidden(true);
    m_tree->setProperty("langItems", false); // the nodes are data

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("G2"));
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Colours depend only on the row's NAME, so the field and the trailing flag are not passed on.
    m_grid->OnDrawColumnCell = [this](int recNo, const Field& field, bool) {
        return G2DrawColumnCell(recNo, field);
    };
    m_grid->OnDblClick = [this](int) { B_VibClick(); };
    // G2KeyPress: Enter chooses.
    m_grid->OnKeyDown = [this](QKeyEvent* event) {
        // Return and keypad Enter both choose. Any other key gives false.
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return false;
        B_VibClick();
        return true;
    };

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(m_tree);
    splitter->addWidget(m_grid);
    // Extra height is shared 1:2. For example, 300 spare pixels go 100 to the tree and 200 to the
    // grid.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);

    m_bVib = makeButton(this, "B_Vib", QStringLiteral("Выбрать"), QStringLiteral("Выбрать строку"));
    m_bOtm = makeButton(this, "B_Otm", QStringLiteral("Отмена"), QStringLiteral("Отменить выбор"));
    m_bAdd = makeButton(this, "B_Add", QStringLiteral("Добавить"),
                        QStringLiteral("Добавить строку  в справочник"));
    m_bEdit = makeButton(this, "B_Edit", QStringLiteral("Изменить"),
                         QStringLiteral("Изменить строку  в справочнике"));
    // The grid's search row, as in the journal.
    m_bFind = makeButton(this, "B_Find", QStringLiteral("Поиск"), QStringLiteral("Поиск по списку (Ctrl+F)"));
    // Find goes both to the grid's search row binding and to the Ctrl+F shortcut. A click only
    // toggles the row.
    m_grid->bindSearchButton(m_bFind);
    m_bFind->setShortcut(QKeySequence::Find);
    connect(m_bFind, &QPushButton::clicked, this, &TFVib::BFindClick);
    connect(m_bVib, &QPushButton::clicked, this, &TFVib::B_VibClick);
    // Cancel rejects, so ShowModal returns ResultCancel and the caller reads nothing.
    connect(m_bOtm, &QPushButton::clicked, this, &TFVib::reject);
    connect(m_bAdd, &QPushButton::clicked, this, &TFVib::B_AddClick);
    connect(m_bEdit, &QPushButton::clicked, this, &TFVib::B_EditClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_bAdd);
    buttons->addWidget(m_bEdit);
    buttons->addWidget(m_bFind);
    buttons->addStretch();
    buttons->addWidget(m_bVib);
    buttons->addWidget(m_bOtm);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    buildQuantityForm();
    buildEditForm();
    // The placement object is not kept: nothing in the dialog refers to it again.
    new FormPlacement(this, settings, QStringLiteral("Vib"));
}

// Widgets of the quantity pop-up. prepareQuantity refills them from the current item each time it
// opens.
void TFVib::buildQuantityForm() {
    m_sForm2 = new TSpeedForm(this);
    m_sForm2->setObjectName(QStringLiteral("SForm2"));
    m_sForm2->setCaption(QStringLiteral("Добавление"));
    m_sForm2->setBorderIcons(TSpeedForm::biSystemMenu);
    m_sForm2->setWidth(320);
    m_sForm2->setHeight(200);
    QWidget* panel = m_sForm2->panel();

    auto* nameCaption = new QLabel(QStringLiteral("Название"), panel);
    nameCaption->setObjectName(QStringLiteral("Label1"));
    m_lName = new QLabel(panel);
    m_lName->setObjectName(QStringLiteral("DBT_Name"));
    m_lName->setWordWrap(true);
    m_lName->setProperty(kLangCaptionProperty, false); // the chosen item's name
    auto* priceCaption = new QLabel(QStringLiteral("Стоимость"), panel);
    priceCaption->setObjectName(QStringLiteral("Label2"));
    m_ePrice = new DecimalEdit(panel);
    m_ePrice->setObjectName(QStringLiteral("E_Price"));
    m_ePrice->setDisplayFormat(QStringLiteral(",0.00;(,0.00)"));
    // The price only informs: it comes from the item and cannot be typed.
    m_ePrice->setEnabled(false);
    auto* numCaption = new QLabel(QStringLiteral("Количество"), panel);
    numCaption->setObjectName(QStringLiteral("Label3"));
    // Ch_Z: the decimal edit itself takes a typed comma as the point.
    m_eNum = new DecimalEdit(panel);
    m_eNum->setObjectName(QStringLiteral("E_Num"));
    m_eNum->setDisplayFormat(QStringLiteral(",0;(,0)"));
    m_lEd = new QLabel(panel);
    m_lEd->setObjectName(QStringLiteral("L_ED"));
    m_lEd->setProperty(kLangCaptionProperty, false); // the chosen item's unit

    auto* add = makeButton(panel, "B_NumAdd", QStringLiteral("Добавить"), QStringLiteral("Выбрать строку"));
    add->setDefault(true);
    // Add ends the pop-up with ResultOk, which B_VibClick turns into accepting the whole dialog.
    // Close gives ResultCancel and leaves the dialog open.
    TSpeedForm::setModalResult(add, TSpeedForm::ResultOk);
    auto* close =
        makeButton(panel, "B_NumClose", QStringLiteral("Закрыть"), QStringLiteral("Отменить выбор"));
    TSpeedForm::setModalResult(close, TSpeedForm::ResultCancel);

    auto* grid = new QGridLayout(panel);
    grid->addWidget(nameCaption, 0, 0, 1, 3);
    grid->addWidget(m_lName, 1, 0, 1, 3);
    grid->addWidget(priceCaption, 2, 0);
    grid->addWidget(m_ePrice, 2, 1);
    grid->addWidget(numCaption, 3, 0);
    grid->addWidget(m_eNum, 3, 1);
    grid->addWidget(m_lEd, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(close);
    grid->addLayout(buttons, 4, 0, 1, 3);
    // Row 1 holds the word-wrapped name, so a long name takes the spare height rather than the
    // edits.
    grid->setRowStretch(1, 1);
    // Enter in the quantity field is "Добавить" also when the button is not the dialog's default yet.
    connect(m_sForm2, &TSpeedForm::showing, add, [add] { add->setDefault(true); });
}

// The add/edit pop-up. Its panel edits the current row of whatever item dataset is configured when
// it opens.
void TFVib::buildEditForm() {
    m_sForm1 = new TSpeedForm(this);
    m_sForm1->setObjectName(QStringLiteral("SForm1"));
    // Captions for the pop-up's title, one for a new item and one for a changed item. The leading
    // blank is part of the text.
    m_tAdd = new LangText(QStringLiteral("T_Add"), QStringLiteral(" Добавить"), this);
    m_tEdit = new LangText(QStringLiteral("T_Edit"), QStringLiteral(" Изменить"), this);
    m_sForm1->setBorderStyle(TSpeedForm::bsSizeable);
    m_sForm1->setBorderIcons(TSpeedForm::biSystemMenu);
    m_sForm1->setWidth(480);
    m_sForm1->setHeight(260);
    QWidget* panel = m_sForm1->panel();
    m_dbPan1 = new TDBPanelEdit(panel);
    m_dbPan1->setObjectName(QStringLiteral("DBPan1"));
    auto* post =
        makeButton(panel, "B_SPost", QStringLiteral("Записать"), QStringLiteral("Записать изменения"));
    // Record both ends the pop-up with ResultOk and, through its click handler, posts the row.
    // Cancel both ends it and cancels the edit.
    TSpeedForm::setModalResult(post, TSpeedForm::ResultOk);
    auto* cancel =
        makeButton(panel, "B_SCancel", QStringLiteral("Отмена"), QStringLiteral("Отмена изменений"));
    TSpeedForm::setModalResult(cancel, TSpeedForm::ResultCancel);
    connect(post, &QPushButton::clicked, this, &TFVib::SForm1PostClick);
    connect(cancel, &QPushButton::clicked, this, &TFVib::SForm1CancelClick);
    // Bound afresh each time the pop-up is shown: the grid may show another book now.
    connect(m_sForm1, &TSpeedForm::showing, this, [this] {
        m_dbPan1->setDataSource(m_items);
        m_sForm1->setActiveControl(m_dbPan1->firstEditor());
    });

    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_dbPan1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(post);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Only non-empty field names become columns, and later columns move left. For example, column1
// "PRICE", column2 "" and column3 "ED" give the columns NAME, PRICE, ED.
void TFVib::configure(const QString& caption, Dataset* types, Dataset* items, const QString& column1,
                      const QString& column2, const QString& column3) {
    setWindowTitle(caption);
    m_types = types;
    m_items = items;
    m_tree->setDataSource(types);
    m_grid->setDataset(items);
    QStringList columns{QStringLiteral("NAME")};
    for (const QString& column : {column1, column2, column3})
        if (!column.isEmpty())
            columns << column;
    m_grid->setColumns(columns);
}

// exec's Accepted maps to ResultOk (1). Any other end maps to ResultCancel (2).
int TFVib::ShowModal() {
    return exec() == QDialog::Accepted ? ResultOk : ResultCancel;
}

void TFVib::BFindClick() {
    m_grid->toggleSearchRow();
}

double TFVib::quantity() const {
    return m_eNum->value().toDouble(); // an emptied field counts as 0
}

void TFVib::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// The grid gets focus before the rebuild. A failed rebuild is reported and the dialog still opens,
// with whatever the tree shows. Only std::exception is caught here.
void TFVib::FormShow() {
    m_grid->setFocus();
    try {
        m_tree->RebuildTree(true);
    } catch (const std::exception& error) {
        MsgError(QStringLiteral("Ошибка RebuildTree.\r") + errorText(error));
    }
}

// Compared by pointer with the shared datasets, so only those dataset objects ask for a quantity.
bool TFVib::asksQuantity() const {
    return m_items && (m_items == m_data.Q_Work || m_items == m_data.Q_Mater || m_items == m_data.Q_Tools);
}

// The unit label stays blank for books whose item dataset has no ED field. The quantity restarts
// at 0, so a value typed for an earlier item never carries over.
void TFVib::prepareQuantity() {
    const Dataset& items = *m_items;
    m_lName->setText(items.value(QStringLiteral("NAME")).toString());
    m_ePrice->setValue(items.value(QStringLiteral("PRICE")));
    m_lEd->setText(items.field(QStringLiteral("ED")) ? items.value(QStringLiteral("ED")).toString()
                                                     : QString());
    m_eNum->setValue(0.0);
    m_sForm2->setActiveControl(m_eNum);
}

// A row being appended counts even while the dataset is otherwise empty. Without a quantity the
// dialog accepts at once. With one, only the pop-up's Add accepts it.
void TFVib::B_VibClick() {
    if (!m_items || !m_items->isActive() || (m_items->isEmpty() && !m_items->isEditing())) {
        // Nothing to hand to the caller: an empty list chooses nothing.
        MsgWarning(QStringLiteral("Нет строки для выбора"));
        return;
    }
    if (!asksQuantity()) {
        accept();
        return;
    }
    prepareQuantity();
    if (m_sForm2->ShowModal() == TSpeedForm::ResultOk)
        accept();
}

void TFVib::showEditForm(const QString& caption) {
    m_sForm1->setCaption(caption);
    // After the Record button the row is already posted, so this cancel only catches other ways of
    // closing.
    if (m_sForm1->ShowModal() != TSpeedForm::ResultOk && m_items->isEditing())
        m_items->cancel(); // closed by its title bar: nothing half-made stays behind
    m_grid->setFocus();
}

// The pop-up opens only if the append succeeded, so it never shows a dataset that is not in insert
// state.
void TFVib::B_AddClick() {
    if (!m_items || !m_items->isActive())
        return;
    if (!runDataAction([this] { m_items->append(); }))
        return;
    showEditForm(m_tAdd->caption());
}

// Editing needs an existing row. An empty book offers nothing to change.
void TFVib::B_EditClick() {
    if (!m_items || !m_items->isActive() || m_items->isEmpty())
        return;
    if (!runDataAction([this] { m_items->edit(); }))
        return;
    showEditForm(m_tEdit->caption());
}

void TFVib::SForm1PostClick() {
    postFromPopup(*m_sForm1, m_items);
}

void TFVib::SForm1CancelClick() {
    cancelEditing(m_items);
}

// Each of these item books maps to the estimate's list of the same kind. Any other book, tools
// included, has no list, and its rows are never greyed.
Dataset* TFVib::estimateLines() const {
    if (!m_items)
        return nullptr;
    if (m_items == m_data.Q_Mater)
        return m_data.Q_S_Mater;
    if (m_items == m_data.Q_Work)
        return m_data.Q_S_Works;
    if (m_items == m_data.Q_Koef)
        return m_data.Q_S_Koef;
    return nullptr;
}

// The test is an exact, case-sensitive match. It reads rows by index, so the estimate's current
// record does not move. It runs once per painted cell, so its cost grows with the estimate's line
// count.
bool TFVib::estimateHolds(const QString& name) const {
    const Dataset* lines = estimateLines();
    if (!lines || !lines->isActive())
        return false;
    const int nameIndex = lines->fieldIndex(QStringLiteral("NAME"));
    // Every line counts, also those a filter of the estimate's list hides.
    for (int row = 0; row < lines->rowCount(); ++row)
        if (lines->rowValue(row, nameIndex).toString() == name)
            return true;
    return false;
}

// For books with no estimate list, default colours are returned. Otherwise every cell of a row
// gets the same colour, because only the row's NAME decides.
CellColors TFVib::G2DrawColumnCell(int recNo, const Field&) const {
    if (!estimateLines())
        return {};
    const QVariant name = m_items->valueAt(recNo, m_items->fieldIndex(QStringLiteral("NAME")));
    CellColors colors;
    colors.foreground = estimateHolds(name.toString()) ? kSilver : QColor(Qt::black);
    return colors;
}

} // namespace kalvero
