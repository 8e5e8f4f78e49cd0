// The type window: its texts, the category list, adding beside and under the
// selected type, deleting one row, the tree's own keys, reopening on customers.
#include "core/data/shareddatasets.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/refbooks/ftypes.h"
#include "ui/widgets/dbtreeview.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero;

namespace {

// The caption recorded for each name question, compared whole by several slots.
const QString kInput = QStringLiteral("Ввод|Введите значение");

} // namespace

// Each slot gets a fresh database, datasets, prompt script and ini; the window is built hidden, so
// a slot can write rows before the first show reads them.
class TestFTypes : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void texts();
    void categoryBindsItsTypes_data();
    void categoryBindsItsTypes();
    void siblingOrChild_data();
    void siblingOrChild();
    void addOnEmptyBook_data();
    void addOnEmptyBook();
    void cancelledInputAddsNothing();
    void deleteLeavesSubtypesInTable();
    void treeInsertKeyTakesGeneratorKeys();
    void treeSpaceRenames();
    void reopensOnCustomers();

private:
    qint64 addType(const QString& table, const QString& name, qint64 parent = 0);
    // Rows of the table whose NAME equals the bound parameter; the table name is concatenated into
    // the SQL.
    QVector<QVariantMap> typeRows(const QString& table, const QString& name) {
        return m_db->connection().select("SELECT * FROM " + table + " WHERE NAME = :N", {{"N", name}});
    }
    int count(const QString& table) {
        return int(m_db->connection().select("SELECT * FROM " + table).size());
    }
    QModelIndex node(const QString& caption) const;
    void selectType(const QString& caption);
    // Walks depth-first, each parent before its children, e.g. A, A1, A11, A2, B.
    QStringList captions() const; // every node, depth first
    QAction* action(const QString& name) const { return m_window->findChild<QAction*>(name); }
    TDBTreeView* tree() const { return m_window->findChild<TDBTreeView*>("Tree1"); }
    QComboBox* categories() const { return m_window->findChild<QComboBox*>("CBox1"); }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_data;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<QTemporaryDir> m_iniDir;
    std::unique_ptr<QSettings> m_ini;
    std::unique_ptr<TFTypes> m_window;
};

void TestFTypes::init() {
    m_db = std::make_unique<TempDatabase>();
    m_data = std::make_unique<SharedDatasets>(m_db->connection());
    m_data->openAll();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_iniDir = std::make_unique<QTemporaryDir>();
    m_ini = std::make_unique<QSettings>(m_iniDir->filePath("kalvero.ini"), QSettings::IniFormat);
    // The window is created hidden.
    m_window = std::make_unique<TFTypes>(*m_data, *m_ini);
}

// Released in reverse order of creation, the window first since it refers to m_data and m_ini.
void TestFTypes::cleanup() {
    m_window.reset();
    m_ini.reset();
    m_iniDir.reset();
    m_prompts.reset();
    m_data.reset();
    m_db.reset();
}

// Same direct insert as in the reference-book window: parent 0 means top level and the generated
// ID_TYPE is returned.
qint64 TestFTypes::addType(const QString& table, const QString& name, qint64 parent) {
    return m_db->connection()
        .execute(
            QStringLiteral("INSERT INTO %1 (ID_TYPE, NAME, ID_PARENT) VALUES (GEN_ID(GEN_%1_ID, 1), :NAME, "
                           ":PARENT) RETURNING ID_TYPE")
                .arg(table),
            {{"NAME", name}, {"PARENT", parent}})
        .value("ID_TYPE")
        .toLongLong();
}

QModelIndex TestFTypes::node(const QString& caption) const {
    const QAbstractItemModel* model = tree()->model();
    return model
        ->match(model->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchExactly | Qt::MatchRecursive)
        .value(0);
}

void TestFTypes::selectType(const QString& caption) {
    const QModelIndex n = node(caption);
    QVERIFY2(n.isValid(), qPrintable(caption));
    tree()->setCurrentIndex(n);
}

QStringList TestFTypes::captions() const {
    QStringList result;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < tree()->model()->rowCount(parent); ++r) {
            const QModelIndex child = tree()->model()->index(r, 0, parent);
            result << child.data().toString();
            walk(child);
        }
    };
    walk({});
    return result;
}

void TestFTypes::texts() {
    QCOMPARE(m_window->objectName(), QString("FTypes"));
    QCOMPARE(m_window->windowTitle(), QString("Типы"));
    QCOMPARE(m_window->findChild<QLabel*>("Label1")->text(), QString("Категории типов"));
    QStringList items;
    for (int i = 0; i < categories()->count(); ++i)
        items << categories()->itemText(i);
    QCOMPARE(items, (QStringList{"Заказчики", "Подрядчики", "Объекты", "Материалы", "Работы", "Коэфициенты",
                                 "Инструменты", "Склады"}));
    QCOMPARE(categories()->toolTip(), QString("Категория"));
    // The category combo's langItems property is false.
    QCOMPARE(categories()->property("langItems"), QVariant(false));
    QCOMPARE(action("N_AddLevel")->text(), QString("Добавить раздел"));
    QCOMPARE(action("N_AddSubLevel")->text(), QString("Добавить подраздел"));
    QCOMPARE(action("N1")->text(), QString("Удалить"));
    auto* edit = m_window->findChild<QPushButton*>("B_Edit");
    QCOMPARE(edit->text(), QString("Редактировать"));
    // "Редактировать" opens Popup1, the menu holding the add and delete actions.
    QCOMPARE(edit->menu(), m_window->findChild<QMenu*>("Popup1"));
    QCOMPARE(tree()->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* close = m_window->findChild<QPushButton*>("B_Close");
    QCOMPARE(close->text(), QString("Закрыть"));
    QCOMPARE(close->toolTip(), QString("Выход"));
    // The tree is editable here, unlike in the reference-book window.
    QVERIFY(!tree()->ReadOnly());

    m_window->show();
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
}

void TestFTypes::categoryBindsItsTypes_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("dataset");
    const QStringList tables{"TYPE_CUST", "TYPE_CONT", "TYPE_OBJ",  "TYPE_MATER",
                             "TYPE_WORK", "TYPE_KOEF", "TYPE_TOOL", "TYPE_STORE"};
    const QStringList datasets{"Q_Type_Cust", "Q_Type_Cont", "Q_Type_Obj",  "Q_Type_Mater",
                               "Q_Type_Work", "Q_Type_Koef", "Q_Type_Tool", "Q_Type_Store"};
    // Each row is named by its table, and the index matches the category's position in the combo.
    for (int i = 0; i < tables.size(); ++i)
        QTest::newRow(qPrintable(tables[i])) << i << tables[i] << datasets[i];
}

void TestFTypes::categoryBindsItsTypes() {
    QFETCH(int, index);
    QFETCH(QString, table);
    QFETCH(QString, dataset);
    addType(table, "Тип " + table); // written before the window reads it
    m_window->show();
    categories()->setCurrentIndex(index);
    QCOMPARE(m_window->DS_Type()->name(), dataset);
    QCOMPARE(tree()->DataSource()->name(), dataset);
    QCOMPARE(captions(), QStringList{"Тип " + table});
}

void TestFTypes::siblingOrChild_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("asChild");
    QTest::addColumn<QString>("parent"); // "" = top level
    QTest::newRow("section beside a top-level type") << "A" << false << "";
    QTest::newRow("subsection under a top-level type") << "A" << true << "A";
    QTest::newRow("section beside a subtype") << "A1" << false << "A";
    QTest::newRow("subsection under a subtype") << "A1" << true << "A1";
}

void TestFTypes::siblingOrChild() {
    QFETCH(QString, selected);
    QFETCH(bool, asChild);
    QFETCH(QString, parent);
    const qint64 a = addType("TYPE_WORK", "A");
    const qint64 a1 = addType("TYPE_WORK", "A1", a);
    // The empty name maps to parent 0, which is how top-level rows are stored.
    const QHash<QString, qint64> ids{{"", 0}, {"A", a}, {"A1", a1}};
    m_window->show();
    categories()->setCurrentIndex(4);
    selectType(selected);

    // One queued input answer, accepted with the name "Новый".
    m_prompts->inputAnswers << qMakePair(true, QString("Новый"));
    action(asChild ? "N_AddSubLevel" : "N_AddLevel")->trigger();

    QCOMPARE(m_prompts->inputCaptions, QStringList{kInput});
    const auto rows = typeRows("TYPE_WORK", "Новый");
    QCOMPARE(rows.size(), 1);
    // A section takes the selected type's parent, a subsection the selected type itself. Example:
    // selected A1 with asChild false gives parent A.
    QCOMPARE(rows[0].value("ID_PARENT").toLongLong(), ids.value(parent));
    // The new type is selected in the tree, under its parent.
    const QModelIndex current = tree()->currentIndex();
    QCOMPARE(current.data().toString(), QString("Новый"));
    QCOMPARE(current.parent().data().toString(), parent);
    QCOMPARE(m_window->DS_Type()->value("NAME").toString(), QString("Новый"));
    QVERIFY(m_prompts->shown.isEmpty());
}

void TestFTypes::addOnEmptyBook_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("section") << "N_AddLevel"
                             << "Первый";
    QTest::newRow("subsection") << "N_AddSubLevel"
                                << "Первый";
    QTest::newRow("empty name") << "N_AddSubLevel"
                                << "";
}

// On an empty book both commands add a top-level row with ID_PARENT 0, and an empty name is
// written as is.
void TestFTypes::addOnEmptyBook() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    m_window->show();
    // Index 5 is the coefficients category, bound to TYPE_KOEF.
    categories()->setCurrentIndex(5);
    QCOMPARE(count("TYPE_KOEF"), 0);

    m_prompts->inputAnswers << qMakePair(true, name);
    action(command)->trigger();

    const auto rows = m_db->connection().select("SELECT * FROM TYPE_KOEF");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("NAME").toString(), name);
    QCOMPARE(rows[0].value("ID_PARENT").toLongLong(), 0);
    QCOMPARE(captions(), QStringList{name});
    QVERIFY(m_prompts->shown.isEmpty());
}

void TestFTypes::cancelledInputAddsNothing() {
    addType("TYPE_CUST", "A");
    m_window->show();
    selectType("A");
    // false means the input was cancelled, so the typed name is never used.
    m_prompts->inputAnswers << qMakePair(false, QString("Не нужен"));
    action("N_AddSubLevel")->trigger();
    QCOMPARE(m_prompts->inputCaptions, QStringList{kInput});
    // Still only A: nothing was inserted.
    QCOMPARE(count("TYPE_CUST"), 1);
    QCOMPARE(captions(), QStringList{"A"});
}

void TestFTypes::deleteLeavesSubtypesInTable() {
    const qint64 a = addType("TYPE_MATER", "A");
    const qint64 a1 = addType("TYPE_MATER", "A1", a);
    addType("TYPE_MATER", "A11", a1);
    addType("TYPE_MATER", "A2", a);
    addType("TYPE_MATER", "B");
    m_window->show();
    categories()->setCurrentIndex(3);
    QCOMPARE(captions(), (QStringList{"A", "A1", "A11", "A2", "B"}));
    selectType("A");

    // N1 deletes without asking and removes only the selected row A.
    action("N1")->trigger();

    QVERIFY(m_prompts->shown.isEmpty()); // no question
    QVERIFY(typeRows("TYPE_MATER", "A").isEmpty());
    QCOMPARE(typeRows("TYPE_MATER", "A1").size(), 1);
    QCOMPARE(typeRows("TYPE_MATER", "A11").size(), 1);
    QCOMPARE(typeRows("TYPE_MATER", "A2").size(), 1);
    // A1 still points at A's deleted ID, so it and its children drop out of the tree, leaving only
    // B.
    QCOMPARE(typeRows("TYPE_MATER", "A1")[0].value("ID_PARENT").toLongLong(), a);
    QCOMPARE(captions(), QStringList{"B"});

    // What is added next hangs under a type the tree shows, never under a hidden one.
    m_prompts->inputAnswers << qMakePair(true, QString("C"));
    action("N_AddSubLevel")->trigger();
    QCOMPARE(captions(), (QStringList{"B", "C"}));
    // B is current after the delete, so the new subsection goes under B.
    QCOMPARE(tree()->currentIndex().parent().data().toString(), QString("B"));
}

void TestFTypes::treeInsertKeyTakesGeneratorKeys() {
    addType("TYPE_TOOL", "A");
    m_window->show();
    categories()->setCurrentIndex(6);
    selectType("A");

    // Insert in the tree adds "New item" under the selected type and starts editing its caption in
    // place.
    QTest::keyClick(tree(), Qt::Key_Insert);
    QVERIFY(tree()->isEditingCaption());
    const QModelIndex added = tree()->currentIndex();
    QCOMPARE(added.data().toString(), QString("New item"));
    QCOMPARE(added.parent().data().toString(), QString("A"));
    // The caption typed in place is written to the row.
    auto* editor = tree()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText("Дрели");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!tree()->isEditingCaption()); // the delegate commits after the key
    QCOMPARE(typeRows("TYPE_TOOL", "Дрели").size(), 1);

    // A type added through the menu afterwards takes a key of its own.
    selectType("A");
    m_prompts->inputAnswers << qMakePair(true, QString("Пилы"));
    action("N_AddLevel")->trigger();
    QVERIFY2(m_prompts->shown.isEmpty(), qPrintable(m_prompts->texts().join('\n')));
    // Three rows: A, "Дрели" from the Insert key, and "Пилы" from the menu, each with its own key.
    QCOMPARE(count("TYPE_TOOL"), 3);
    // "Пилы" is a section beside A, so it follows A's child "Дрели" in depth-first order.
    QCOMPARE(captions(), (QStringList{"A", "Дрели", "Пилы"}));
}

void TestFTypes::treeSpaceRenames() {
    addType("TYPE_OBJ", "Дома");
    m_window->show();
    categories()->setCurrentIndex(2);
    selectType("Дома");
    m_prompts->inputAnswers << qMakePair(true, QString("Квартиры"));
    // Space renames the selected type through the input prompt, changing the row without adding
    // one.
    QTest::keyClick(tree(), Qt::Key_Space);
    QCOMPARE(m_prompts->inputCaptions, QStringList{kInput});
    QCOMPARE(typeRows("TYPE_OBJ", "Квартиры").size(), 1);
    QCOMPARE(count("TYPE_OBJ"), 1);
    QCOMPARE(captions(), QStringList{"Квартиры"});
}

void TestFTypes::reopensOnCustomers() {
    addType("TYPE_CUST", "Частные");
    addType("TYPE_WORK", "Кровля");
    m_window->show();
    // On the first show the customers category is selected.
    QCOMPARE(categories()->currentIndex(), 0);
    categories()->setCurrentIndex(4);
    QCOMPARE(captions(), QStringList{"Кровля"});
    m_window->hide();

    // The reject is queued so it runs inside exec's loop and closes the window.
    QTimer::singleShot(0, m_window.get(), &QDialog::reject);
    m_window->exec();
    m_ini->sync();
    // Closing stores the placement under FTYPES/Saved.
    QVERIFY(
        QSettings(m_ini->fileName(), QSettings::IniFormat).value("FTYPES/Saved").toBool()); // the placement
    // Reopening with exec brings back the customers category and rebinds its dataset and tree.
    QCOMPARE(categories()->currentIndex(), 0);
    QCOMPARE(m_window->DS_Type()->name(), QString("Q_Type_Cust"));
    QCOMPARE(captions(), QStringList{"Частные"});
}

QTEST_MAIN(TestFTypes)
#include "tst_ftypes.moc"
