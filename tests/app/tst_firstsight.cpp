// Every window at its first size on a 1280 × 900 screen, over a working
// day's data (long Russian names, amounts in the hundreds of millions,
// estimates of more than a thousand lines): no grid column elides its title
// or a number, no tab hides behind scroll arrows, no pop-up opens with a
// horizontal scroll bar, texts read from their first character, and each
// pop-up that asks for a value has the focus in that value, its text selected.
#include "core/data/fdata.h"
#include "core/data/shareddatasets.h"
#include "modal.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/app/fjournal.h"
#include "ui/app/fmain.h"
#include "ui/app/programwindows.h"
#include "ui/app/startup.h"
#include "ui/estimate/fsmeta.h"
#include "ui/refbooks/fsprav.h"
#include "ui/refbooks/fvib.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbnavigator.h"
#include "ui/widgets/dbtreeview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>

using namespace kalvero;

namespace {

// Remembers every text the style draws (titles and tab captions as shown, elided or not).
class RecordingStyle : public QProxyStyle {
public:
    // Records the text in the shared set before drawing it. An elided title reaches this call as
    // the shortened string, so its full text never lands in the set.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override {
        drawn.insert(text);
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }
    // One set shared by every instance. gridFaults and tabFaults clear it just before their grab,
    // so it then holds only the texts of that one painting.
    static inline QSet<QString> drawn;
};

// The options a cell is drawn with, as the grid's delegate makes them.
class CellOptions : public QStyledItemDelegate {
public:
    // Fills the option the way the delegate does before painting a cell. initFrom supplies
    // palette, font and state from the viewport, visualRect supplies the cell's rectangle, and
    // initStyleOption adds the model's text, font and alignment. Subclassing is what makes the
    // protected initStyleOption reachable here.
    QStyleOptionViewItem of(const QTableView* view, const QModelIndex& index) const {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.widget = view;
        option.rect = view->visualRect(index);
        initStyleOption(&option, index);
        return option;
    }
};

// True when the cell's text shows whole: the style elides what is wider than
// the text rectangle less its margins.
bool cellShowsWhole(const DataGrid* grid, const QModelIndex& index) {
    const QStyleOptionViewItem option = CellOptions().of(grid, index);
    const QStyle* style = grid->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, grid);
    // One margin on each side of the text rectangle. For example, with a 100-px text rectangle and
    // a focus-frame margin of 2, margin is 3, so the text must measure at most 94 px to count as
    // whole.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return option.fontMetrics.horizontalAdvance(option.text) <= textRect.width() - 2 * margin;
}

// Names a fault's place as "window/widget", by object names.
QString where(const QWidget* window, const QWidget* widget) {
    return window->objectName() + '/' + widget->objectName();
}

// Adds one fault if the grid scrolls sideways. It then checks each visible column: its title must
// be drawn whole, and in numeric or date columns every row's text must fit. Only the first cut
// cell of a column is reported.
void gridFaults(const QWidget* window, DataGrid* grid, QStringList& faults) {
    QHeaderView* header = grid->horizontalHeader();
    const QAbstractItemModel* model = grid->model();
    if (grid->horizontalScrollBar()->isVisible())
        faults << where(window, grid) + ": columns behind a horizontal scroll bar";
    RecordingStyle::drawn.clear();
    // grab paints the header offscreen, which runs each section's title through
    // RecordingStyle::drawItemText as actually shown.
    header->grab();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        // A section too narrow for its title draws a shortened text ending in an ellipsis, so the
        // full title is missing from the drawn set.
        if (!RecordingStyle::drawn.contains(title))
            faults << where(window, grid) + ": title \"" + title + "\" not shown whole";
        // A column without a field, or with a text field, gets only the title check. Long names
        // may be elided in their cells.
        const Field* field = grid->fieldOf(column);
        const bool date = field && (field->type == QMetaType::QDate || field->type == QMetaType::QDateTime);
        if (!field || !(field->isNumeric() || date))
            continue; // numbers and dates are never cut; names may be
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, column);
            if (!cellShowsWhole(grid, index)) {
                faults << where(window, grid) + ": number \"" + index.data().toString() + "\" of \"" + title +
                              "\" cut";
                // With up to 1200 rows per grid, stopping at the first cut cell keeps the report
                // to one line per column.
                break;
            }
        }
    }
}

void tabFaults(const QWidget* window, QTabWidget* tabs, QStringList& faults) {
    QTabBar* bar = tabs->tabBar();
    // The scroll arrows of a QTabBar are QToolButton children. They are visible only when the tabs
    // do not fit in the bar's width.
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>()) {
        if (arrow->isVisible())
            faults << where(window, tabs) + ": tabs behind scroll arrows";
    }
    RecordingStyle::drawn.clear();
    bar->grab();
    for (int i = 0; i < bar->count(); ++i) {
        // A tab counts as whole only when its rectangle lies inside the bar and its caption was
        // drawn unshortened.
        if (!bar->rect().contains(bar->tabRect(i)) || !RecordingStyle::drawn.contains(bar->tabText(i)))
            faults << where(window, tabs) + ": tab \"" + bar->tabText(i) + "\" not in sight whole";
    }
}

// A text wider than its edit shows from its first character unless it is being typed.
void editFaults(const QWidget* window, QStringList& faults) {
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        // A focused edit may rightly show its end while the user types, and an empty or hidden
        // edit cannot show anything wrong.
        if (!edit->isVisible() || edit->hasFocus() || edit->text().isEmpty())
            continue;
        const int room = edit->contentsRect().width() - 8;
        // Text wider than the room is in sight from its start only when the cursor sits at
        // position 0. For example, a 300-px text in an edit whose room is 200 px, with the cursor
        // at its end, shows its last characters and is reported.
        if (edit->fontMetrics().horizontalAdvance(edit->text()) > room && edit->cursorPosition() != 0)
            faults << where(window, edit) + ": \"" + edit->text() + "\" shown from its end";
    }
}

// Everything a window shows wrongly as it is now, one text a fault.
QStringList faultsOf(QWidget* window) {
    // Lets pending show, layout and resize events run, so sizes and scroll bars are read as the
    // user would see them.
    QApplication::processEvents();
    QStringList faults;
    for (DataGrid* grid : window->findChildren<DataGrid*>()) {
        // Grids and tab widgets that belong to a pop-up parented to this window are left to the
        // check of that pop-up.
        if (grid->isVisible() && grid->window() == window)
            gridFaults(window, grid, faults);
    }
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (tabs->isVisible() && tabs->window() == window)
            tabFaults(window, tabs, faults);
    }
    // Unlike the grids and tabs, line edits are not filtered by their top-level window, so visible
    // edits of child windows are checked here too.
    editFaults(window, faults);
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        // isVisible on the scroll bar is true only when the area and all its ancestors are shown
        // as well.
        if (area->window() == window && area->horizontalScrollBar()->isVisible()) {
            faults << where(window, area) + ": horizontal scroll bar";
        }
    }
    return faults;
}

// The focus of a pop-up that asks for a value: "name" when the focus is in the
// edit of that name with its whole text selected.
QString focusOf(QWidget* window) {
    // Returns "(none)" when nothing has focus. It returns the focused widget's name followed by "
    // (text not selected)" when it is a non-empty line edit without a selection, and otherwise the
    // bare name. An empty edit therefore passes with its name alone.
    QWidget* focused = window->focusWidget();
    if (!focused)
        return QStringLiteral("(none)");
    if (auto* edit = qobject_cast<QLineEdit*>(focused);
        edit && !edit->text().isEmpty() && !edit->hasSelectedText())
        return focused->objectName() + QStringLiteral(" (text not selected)");
    return focused->objectName();
}

// The customer name the estimate window's title is expected to end with.
const QString kCustomer = QStringLiteral("Общество с ограниченной ответственностью «Ромашка-Строй»");

// A working day's data: statements of one EXECUTE BLOCK each for the long lists.
QStringList workingData() {
    // %1 is the row count and %2 a statement using the loop variable :I. For example, loop.arg(40)
    // with the CUSTOMERS insert adds 40 customers with ids 1 to 40, each name ending in its own
    // number.
    const QString loop = QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO "
                                        "BEGIN %2; I = I + 1; END END");
    QStringList sql;
    // One type row with ID_TYPE 1 and ID_PARENT 0 in each book's type table. Every row inserted
    // below uses ID_TYPE 1.
    for (const char* type : {"TYPE_CUST", "TYPE_CONT", "TYPE_OBJ", "TYPE_WORK", "TYPE_MATER", "TYPE_KOEF",
                             "TYPE_TOOL", "TYPE_STORE"}) {
        sql << QStringLiteral("INSERT INTO %1 (ID_TYPE, NAME, ID_PARENT) VALUES (1, "
                              "'Отделочные и общестроительные работы', 0)")
                   .arg(QLatin1String(type));
    }
    sql << loop.arg(40).arg(
        "INSERT INTO CUSTOMERS (ID_CUSTOMERS, ID_TYPE, NAME, CONTACT, INFO) VALUES (:I, 1, "
        "'Общество с ограниченной ответственностью «Ромашка-Строй» ' || :I, "
        "'Константинопольский Александр Вячеславович, +7 912 345-67-89', 'Договор подряда № 123/45-СМР')");
    sql << loop.arg(40).arg(
        "INSERT INTO CONTRACTORS (ID_CONTRACTOR, ID_TYPE, NAME, CONTACT, INFO) VALUES (:I, 1, "
        "'Индивидуальный предприниматель Преображенский Вениамин ' || :I, "
        "'Преображенская Елизавета Аркадьевна, +7 922 765-43-21', 'Субподряд по отделке')");
    sql << loop.arg(40).arg("INSERT INTO OBJECTS (ID_OBJECT, ID_TYPE, NAME) VALUES (:I, 1, "
                            "'Жилой комплекс «Солнечная долина», корпус 3, секция ' || :I)");
    // 2000 works, and below 2000 materials, with prices in the hundreds of millions, to test
    // number widths in the book grids.
    sql << loop.arg(2000).arg("INSERT INTO WORKS (ID_WORKS, ID_TYPE, NAME, ED, PRICE) VALUES (:I, 1, "
                              "'Штукатурка стен цементно-песчаным раствором по металлической сетке толщиной "
                              "до 30 мм, вариант ' || :I, "
                              "'м2', 123456789.12)");
    sql << loop.arg(2000).arg(
        "INSERT INTO MATERIALS (ID_MATERIAL, ID_TYPE, NAME, ED, PRICE, INFO) VALUES (:I, 1, "
        "'Смесь штукатурная гипсовая «Кнауф Ротбанд» 30 кг, № ' || :I, 'меш', "
        "987654321.98, 'Поставщик: ООО «СтройМаркет-Урал»')");
    sql << loop.arg(20).arg("INSERT INTO KOEF (ID_KOEF, ID_TYPE, NAME, PRICE) VALUES (:I, 1, "
                            "'Производство работ в стесненных условиях жилых помещений ' || :I, 1.15)");
    sql << loop.arg(50).arg(
        "INSERT INTO TOOLS (ID_TOOL, ID_TYPE, NAME, ED, PRICE, INFO, AMORTIZ) VALUES (:I, 1, "
        "'Перфоратор аккумуляторный Makita DHR243Z, комплект ' || :I, 'шт', 123456789.5, "
        "'Гарантия 36 месяцев', 12345678.9)");
    sql << loop.arg(5).arg("INSERT INTO STORES (ID_STORE, ID_TYPE, NAME, CONTACT, INFO) VALUES (:I, 1, "
                           "'Центральный склад на Промышленной улице, ангар ' || :I, "
                           "'Кладовщик Веселовский Ростислав Игоревич', 'Круглосуточно')");
    // Tree node 2 under node 1. journalPopupsAskForTheirValue selects it by id before editing a
    // section.
    sql << QStringLiteral("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (2, "
                          "'Ремонт квартир и коттеджей под ключ', 1)");
    // 40 estimates with NUMBERS 1001 to 1040, so estimate 1 is "№ 1001". MOD(:I, 3) * 10 gives
    // status 0, 10 or 20, and 1 + MOD(:I, 28) keeps the day in November's range. Even ids get USD
    // and odd ids RUR.
    sql << loop.arg(40).arg(
        "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF, S_MATER, "
        "S_WORK, "
        "S_PAY, SUMMA, SUMMACURR, ADDRESS, NEED, CUSTOM_NAME, CUSTOM_KONT, CUSTOM_INFO, OBJECT_NAME, "
        "CONTR_NAME, "
        "CONTR_KONT, CONTR_INFO, INFO) VALUES (:I, 0, 1000 + :I, MOD(:I, 3) * 10, '2026-11-' || (1 + MOD(:I, "
        "28)), "
        "IIF(MOD(:I, 2) = 0, 'USD', 'RUR'), 1, 1.15, 987654321.98, 123456789.12, 456789123.45, "
        "1234567890.12, "
        "1234567890.12, 'г. Екатеринбург, ул. Краснолесья, д. 133, кв. ' || :I, "
        "'Капитальный ремонт квартиры с перепланировкой и заменой инженерных сетей', "
        "'Общество с ограниченной ответственностью «Ромашка-Строй»', "
        "'Константинопольский Александр Вячеславович', 'Договор подряда № 123/45-СМР', "
        "'Жилой комплекс «Солнечная долина», корпус 3, секция 2', "
        "'Индивидуальный предприниматель Преображенский Вениамин', "
        "'Преображенская Елизавета Аркадьевна', 'Субподряд по отделке', 'Работы ведутся по выходным')");
    // The same name expression is used for the estimate's materials and the store's materials.
    const QString lines = QStringLiteral("'Смесь штукатурная гипсовая «Кнауф Ротбанд» 30 кг, № ' || :I");
    // 1200 material lines, and 1200 work lines below, all on estimate 1 (ID_SMETA 1), so that
    // estimate's pages each list more than a thousand lines.
    sql << loop.arg(1200).arg("INSERT INTO S_MATERIALS (ID, ID_TYPE, ID_SMETA, NAME, ED, PRICE, NUM, INFO, "
                              "KOEF) VALUES (:I, 1, 1, " +
                              lines +
                              ", 'меш', 987654321.98, 1234.5, 'Поставщик: ООО «СтройМаркет-Урал»', 1.15)");
    sql << loop.arg(1200).arg(
        "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, ED, PRICE, NUM, INFO, KOEF, ID_TYPE) VALUES (:I, 1, "
        "'Штукатурка стен цементно-песчаным раствором по металлической сетке толщиной до 30 мм, вариант ' || "
        ":I, "
        "'м2', 123456789.12, 1234.5, 'Бригада Веселовского', 1.15, 1)");
    sql << loop.arg(8).arg("INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (:I, 1, "
                           "'Производство работ в стесненных условиях жилых помещений ' || :I, 1.15)");
    sql << loop.arg(30).arg(
        "INSERT INTO S_PAYMENT (ID, ID_SMETA, DATE_R, SUMMA_R, DATE_O, SUMMA_O, INFO) VALUES "
        "(:I, 1, '2026-11-' || (1 + MOD(:I, 28)), 123456789.12, '2026-12-' || (1 + MOD(:I, 28)), "
        "987654321.98, 'Аванс по договору подряда № 123/45-СМР')");
    sql << loop.arg(12).arg("INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME, PARAM) VALUES (:I, 1, "
                            "'Площадь помещений по обмерам БТИ, этаж ' || :I, '1234,56 м2')");
    sql << loop.arg(500).arg("INSERT INTO ST_MATERIALS (ID, ID_TYPE, ID_STORE, NAME, ED, PRICE, NUM, INFO, "
                             "KOEF) VALUES (:I, 1, 1, " +
                             lines +
                             ", 'меш', 987654321.98, 12345.5, 'Поставщик: ООО «СтройМаркет-Урал»', 1)");
    sql << loop.arg(200).arg("INSERT INTO S_TOOLS (ID, ID_TYPE, ID_STORE, NAME, ED, PRICE_BEG, PRICE, NUM, "
                             "INFO, AMORTIZ, SHIFR) VALUES "
                             "(:I, 1, 1, 'Перфоратор аккумуляторный Makita DHR243Z, комплект ' || :I, 'шт', "
                             "123456789.5, 123456789.5, "
                             "1, 'Гарантия 36 месяцев', 12345678.9, 'ИНВ-' || (100000 + :I))");
    // Each sequence restarts at 5000, above the highest id inserted here (2000), so ids drawn from
    // them later do not clash with these rows.
    for (const char* sequence : {"GEN_SMETA_ID", "GEN_S_MATERIALS_ID", "GEN_S_WORKS_ID", "GEN_S_KOEF_ID",
                                 "GEN_S_PAYMENT_ID", "GEN_OBJ_PARAM_ID", "GEN_CUSTOMERS_ID", "GEN_WORKS_ID",
                                 "GEN_MATERIALS_ID", "GEN_ST_MATERIALS_ID", "GEN_S_TOOLS_ID", "GEN_TREE_ID"})
        sql << QStringLiteral("ALTER SEQUENCE %1 RESTART WITH 5000").arg(QLatin1String(sequence));
    // 1040 equals the highest estimate number inserted above (1000 + 40).
    sql << QStringLiteral("UPDATE CFG SET NUMBERS = 1040, NAME = 'ООО «Ромашка-Строй»'");
    return sql;
}

} // namespace

class TestFirstSight : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void journal();
    void estimateWindowEveryPage();
    void books_data();
    void books();
    void bookPopup();
    void selectionDialog();
    void storeWindow();
    void converter();
    void otherWindows_data();
    void otherWindows();
    void journalPopupsAskForTheirValue_data();
    void journalPopupsAskForTheirValue();
    void toolBarButtonsSayWhatTheyDo();
    void menusShowTheirKeys();

private:
    // Runs `check` on the modal window named `name` that `open` shows, then closes it.
    void inModal(const QString& name, const std::function<void()>& open,
                 const std::function<void(QWidget*)>& check);
    void openEstimate(int id);

    // Each test function gets a fresh database, folders, prompts and program from init. cleanup
    // releases them in reverse order.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QTemporaryDir> m_lock;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<KalveroProgram> m_program;
    TFMain* m_main = nullptr;
};

void TestFirstSight::initTestCase() {
    // Installed before any window exists, so every widget paints through the recording style.
    QApplication::setStyle(new RecordingStyle);
    setupRussianInterface(*QCoreApplication::instance());
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The screen comes from the offscreen configuration written in main. Any other size would make
    // the expected first window sizes meaningless.
    QCOMPARE(screen, QSize(1280, 900));
}

void TestFirstSight::init() {
    m_db = std::make_unique<TempDatabase>();
    // The working data goes in before the program starts, so the windows open on the full lists.
    for (const QString& sql : workingData())
        m_db->connection().execute(sql);
    m_config = std::make_unique<QTemporaryDir>();
    m_lock = std::make_unique<QTemporaryDir>();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_program = std::make_unique<KalveroProgram>();
    StartParams params;
    // The program is started as if its executable lived in the temporary database's folder.
    params.executablePath = QDir(m_db->folder()).filePath("kalvero");
    params.configFolder = m_config->path();
    params.lockFolder = m_lock->path();
    QVERIFY(m_program->create(params));
    m_main = m_program->mainWindow();
    m_main->show();
    // Waiting for exposure makes the main window's layout and sizes final before any check reads
    // them.
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

void TestFirstSight::cleanup() {
    // Every modal handler registered with whenModal must have been used; leftovers make the test
    // fail here.
    QCOMPARE(dropPendingModals(), 0);
    // The program is destroyed before the folders and the database it uses.
    m_program.reset();
    m_prompts.reset();
    m_lock.reset();
    m_config.reset();
    m_db.reset();
}

void TestFirstSight::inModal(const QString& name, const std::function<void()>& open,
                             const std::function<void(QWidget*)>& check) {
    bool seen = false;
    // Registered before open() because open() blocks in the modal's event loop. Closing the window
    // inside the handler ends that loop and lets open() return.
    whenModal(name, [&](QWidget* window) {
        seen = true;
        check(window);
        window->close();
    });
    open();
    // Fails with the window's name when the expected modal never appeared, for example when the
    // triggered action opened a different window.
    QVERIFY2(seen, qPrintable(name + " did not show"));
}

void TestFirstSight::openEstimate(int id) {
    // Moves the estimates dataset to the given id. N_Edit then opens that estimate.
    QVERIFY(m_program->dataModule()->Q_Smeta->locate("ID_SMETA", id));
}

void TestFirstSight::journal() {
    // The main window's first size on a 1280 × 900 screen.
    QCOMPARE(m_main->size(), QSize(1240, 820));
    DataGrid* grid = m_program->windows()->journal()->Grd1();
    // All 40 estimates inserted by workingData are listed.
    QCOMPARE(grid->recordCount(), 40);
    QCOMPARE(faultsOf(m_main), QStringList());
    // The search row shown does not cost a column.
    grid->setSearchRowVisible(true);
    QCOMPARE(faultsOf(m_main), QStringList());
}

void TestFirstSight::estimateWindowEveryPage() {
    openEstimate(1);
    QStringList faults;
    QString title;
    inModal(
        "FSmeta", [&] { m_main->findChild<QAction*>("N_Edit")->trigger(); },
        [&](QWidget* window) {
            title = window->windowTitle();
            auto* pages = window->findChild<QTabWidget*>("PGCont1");
            // Each page is made current before it is checked, since hidden pages are skipped by
            // the visibility tests in faultsOf.
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                for (const QString& fault : faultsOf(window))
                    faults << pages->tabText(page) + ": " + fault;
            }
        });
    // Built from estimate 1's NUMBERS (1001) and its CUSTOM_NAME.
    QCOMPARE(title, "Смета № 1001 — " + kCustomer);
    QCOMPARE(faults.join(QLatin1Char('\n')), QString());
}

void TestFirstSight::books_data() {
    QTest::addColumn<QString>("entry");
    // One data row per reference-book menu entry. Each opens the same FSprav window.
    for (const char* entry : {"N_Zakaz", "N_Podr", "N_Obj", "N_Mat", "N_Work", "N_Koef", "N_Tool", "N_Store"})
        QTest::newRow(entry) << entry;
}

void TestFirstSight::books() {
    QFETCH(QString, entry);
    QStringList faults;
    inModal(
        "FSprav", [&] { m_main->findChild<QAction*>(entry)->trigger(); },
        [&](QWidget* window) {
            faults = faultsOf(window);
            // Its search row as well.
            window->findChild<QPushButton*>("B_Find")->click();
            faults << faultsOf(window);
        });
    QCOMPARE(faults.join(QLatin1Char('\n')), QString());
}

// " Добавить" of every book: no scroll bar, the focus in the first field.
void TestFirstSight::bookPopup() {
    QStringList seen;
    inModal(
        "FSprav", [&] { m_main->findChild<QAction*>("N_Zakaz")->trigger(); },
        [&](QWidget* window) {
            // Only the customers entry is opened; its PgCon1 tabs hold every book, and each page
            // is tried in turn.
            auto* sprav = static_cast<TFSprav*>(window);
            auto* pages = window->findChild<QTabWidget*>("PgCon1");
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                // The pop-up's handler is registered before the insert button is clicked, since
                // the click blocks until the pop-up closes. RzBitBtn4 closes it from inside.
                whenModal("SForm1", [&](QWidget* popup) {
                    const QStringList faults = faultsOf(popup);
                    seen << pages->tabText(page) + ": " + focusOf(popup) +
                                (faults.isEmpty() ? QString() : " " + faults.join("; "));
                    popup->findChild<QPushButton*>("RzBitBtn4")->click();
                });
                sprav->navigator()->BtnClick(DBNavigator::nbInsert);
            }
        });
    // Each page's line is its tab caption and the focused widget; any fault or missing selection
    // would extend that line and break the match.
    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringList({"Заказчики: E_NAME", "Подрядчики: E_NAME", "Объекты: E_NAME", "Материалы: E_NAME",
                          "Работы: E_NAME", "Коэффициенты: E_NAME", "Инструменты: E_NAME", "Склады: E_NAME"})
                 .join(QLatin1Char('\n')));
}

// The selection dialog on the works: the list and its search row in sight,
// Enter in the search row chooses nothing, its pop-ups ask for their values.
void TestFirstSight::selectionDialog() {
    TFData* data = m_program->dataModule();
    TFVib* vib = m_program->windows()->vib();
    // The selection dialog is set up on the works: their types, the works themselves, and the ED
    // and PRICE columns.
    vib->configure(QStringLiteral("Работы"), data->Q_Type_Work, data->Q_Work, QStringLiteral("ED"),
                   QStringLiteral("PRICE"), QString());
    QStringList seen;
    QStringList faults;
    int result = -1;
    inModal(
        "FVib", [&] { result = vib->ShowModal(); },
        [&](QWidget* window) {
            faults << faultsOf(window);
            window->findChild<QPushButton*>("B_Find")->click();
            QVERIFY(vib->G2()->searchRowVisible());
            faults << faultsOf(window);
            QLineEdit* search = vib->G2()->searchEdit(vib->G2()->columnOf("NAME"));
            search->setFocus();
            // insert works through the edit like typing, unlike setText which would bypass the
            // typing path.
            search->insert(QStringLiteral("Штукатурка")); // as typed
            // Enter in the search row must not pick a work. The next line records whether the
            // dialog stayed open.
            QTest::keyClick(search, Qt::Key_Return);
            seen << QStringLiteral("after Enter in the search row: ") +
                        (window->isVisible() ? "open" : "closed");
            for (const char* button : {"B_Add", "B_Vib"}) {
                // B_Add opens SForm1 and B_Vib opens SForm2. Each handler is registered just
                // before its own button's click.
                whenModal(button == QLatin1String("B_Add") ? "SForm1" : "SForm2", [&](QWidget* popup) {
                    seen << popup->objectName() + ": " + focusOf(popup);
                    faults << faultsOf(popup);
                    popup->close();
                });
                window->findChild<QPushButton*>(button)->click();
            }
        });
    QCOMPARE(seen.join(QLatin1Char('\n')), QStringLiteral("after Enter in the search row: open\n"
                                                          "SForm1: E_NAME\nSForm2: E_Num"));
    QCOMPARE(faults.join(QLatin1Char('\n')), QString());
    // The dialog is ended by inModal's close without a choice, so ShowModal returns ResultCancel.
    QCOMPARE(result, int(TFVib::ResultCancel));
}

void TestFirstSight::storeWindow() {
    QStringList faults;
    inModal(
        "FStore", [&] { m_main->findChild<QAction*>("N_StoreAll")->trigger(); },
        [&](QWidget* window) {
            // Each store page is made current and checked, with faults prefixed by the tab
            // caption.
            auto* pages = window->findChild<QTabWidget*>("PgStore");
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                for (const QString& fault : faultsOf(window))
                    faults << pages->tabText(page) + ": " + fault;
            }
        });
    QCOMPARE(faults.join(QLatin1Char('\n')), QString());
}

void TestFirstSight::converter() {
    QStringList faults;
    inModal(
        "FConv", [&] { m_main->findChild<QAction*>("N4")->trigger(); },
        [&](QWidget* window) { faults = faultsOf(window); });
    QCOMPARE(faults.join(QLatin1Char('\n')), QString());
}

void TestFirstSight::otherWindows_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");
    // Each row pairs a menu entry with the object name of the window it opens.
    QTest::newRow("Настройки") << "N_Cfg"
                               << "FCfg";
    QTest::newRow("Типы") << "N_Type"
                          << "FTypes";
}

void TestFirstSight::otherWindows() {
    QFETCH(QString, entry);
    QFETCH(QString, window);
    QStringList faults;
    inModal(
        window, [&] { m_main->findChild<QAction*>(entry)->trigger(); },
        [&](QWidget* shown) {
            auto* pages = shown->findChild<QTabWidget*>();
            // A window without a tab widget is checked once; one with tabs is checked once per
            // page.
            for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
                if (pages)
                    pages->setCurrentIndex(page);
                faults << faultsOf(shown);
            }
        });
    QCOMPARE(faults.join(QLatin1Char('\n')), QString());
}

// The journal's pop-ups: the focus in the value asked for, its text selected.
void TestFirstSight::journalPopupsAskForTheirValue_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Диапазон") << "N_Diap"
                              << "SFDates"
                              << "E_D1";
    QTest::newRow("Добавить раздел") << "aTreeAdd"
                                     << "SF_Tree"
                                     << "E_NodeName";
    QTest::newRow("Изменить раздел") << "aTreeEd"
                                     << "SF_Tree"
                                     << "E_NodeName";
}

void TestFirstSight::journalPopupsAskForTheirValue() {
    QFETCH(QString, command);
    QFETCH(QString, popup);
    QFETCH(QString, focus);
    TJournal* journal = m_program->windows()->journal();
    // The edit command needs a current section, so node 2 from workingData is selected first.
    if (command == "aTreeEd")
        journal->Tree1()->setCurrentIndex(journal->Tree1()->FindNodeByID(2));
    QString focused;
    QStringList faults;
    inModal(
        popup, [&] { m_main->findChild<QAction*>(command)->trigger(); },
        [&](QWidget* window) {
            // The focus is read before faultsOf runs, so the check itself cannot move it.
            focused = focusOf(window);
            faults = faultsOf(window);
        });
    QCOMPARE(focused, focus);
    QCOMPARE(faults.join(QLatin1Char('\n')), QString());
}

// Every button of the tool bars (the journal's, the preview's) and every tool
// button of a window (navigators, the estimate's page commands) says what it does.
void TestFirstSight::toolBarButtonsSayWhatTheyDo() {
    QStringList silent;
    int buttons = 0;
    for (QWidget* window : m_program->windows()->languageWindows()) {
        QList<QAbstractButton*> found;
        // Buttons inside tool bars and every tool button of the window are collected. A tool
        // button inside a tool bar is found twice, which is why duplicates are removed at the end.
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            found << bar->findChildren<QAbstractButton*>();
        for (QToolButton* button : window->findChildren<QToolButton*>())
            found << button;
        for (QAbstractButton* button : found) {
            // Hidden buttons, Qt's internal buttons named "qt_…", and the tab bars' scroll arrows
            // are skipped.
            if (button->isHidden() || button->objectName().startsWith(QLatin1String("qt_")) ||
                qobject_cast<QTabBar*>(button->parentWidget()))
                continue;
            ++buttons;
            if (button->toolTip().isEmpty())
                silent << window->objectName() + '/' + button->objectName() + " \"" + button->text() + '"';
        }
    }
    // Guards against a search that finds almost nothing and so passes trivially.
    QVERIFY(buttons > 30);
    silent.removeDuplicates();
    QCOMPARE(silent.join(QLatin1Char('\n')), QString());
}

// The keys that work are shown beside the menu entries they stand for.
void TestFirstSight::menusShowTheirKeys() {
    QStringList shown;
    // Records "name=shortcut" for each action name, with "(none)" when the window has no such
    // action.
    auto keysOf = [&](QWidget* window, const QStringList& names) {
        for (const QString& name : names) {
            auto* action = window->findChild<QAction*>(name);
            shown << name + '=' + (action ? action->shortcut().toString() : QStringLiteral("(none)"));
        }
    };
    keysOf(m_main,
           {"N_Add", "N_Edit", "N_Del", "N_Find", "N_Help", "aMainAdd", "aMainEdit", "aMainDel", "N_PFind"});
    // Shortcuts are compared in QKeySequence's portable text form, for example "Ctrl+F".
    QCOMPARE(shown.join(' '),
             QStringLiteral("N_Add=Ins N_Edit=Enter N_Del=Del N_Find=Ctrl+F N_Help=F1 aMainAdd=Ins "
                            "aMainEdit=Enter aMainDel=Del N_PFind=Ctrl+F"));
    shown.clear();
    QWidget* smeta = m_program->windows()->smeta();
    // Np_Ras and aSmetaCalc both list F9.
    keysOf(smeta, {"Np_Add", "Np_Del", "Np_Ras", "aSmetaCalc"});
    QCOMPARE(shown.join(' '), QStringLiteral("Np_Add=Ins Np_Del=Del Np_Ras=F9 aSmetaCalc=F9"));
}

// A screen of 1280 × 900, as the windows' first sizes are made for.
int main(int argc, char** argv) {
    // The temporary folder outlives qExec, so the configuration file stays readable for the whole
    // run.
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    // Without the screen file the test cannot run on the expected screen, so it exits with 1.
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // One 1280 × 900 screen at 96 dpi with a device pixel ratio of 1, so window sizes in pixels
    // are compared unscaled.
    file.write(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 1280, "height": 900,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // The platform is chosen when QApplication is constructed, so the variable must be set before
    // the next line.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestFirstSight test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_firstsight.moc"
