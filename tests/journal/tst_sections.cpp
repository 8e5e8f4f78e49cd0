// The section tree of the main window: choosing a section, adding, changing
// and deleting sections, and the parent choices that are refused.
#include "core/app/journalops.h"
#include "journalfixture.h"
#include "ui/widgets/dbedits.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace kalvero;

using Ids = QList<int>;

class TestSections : public QObject, public JournalFixture {
    Q_OBJECT

private slots:
    // Each test starts from the fixture's data afresh, with sections 1 to 4, so a test may change
    // rows without affecting the next one.
    void init() { setUpData(); }
    void cleanup() { tearDown(); }

    void treeAndTexts();
    void linkCheckStatement();
    void add_data();
    void add();
    void addCancelled_data();
    void addCancelled();
    void editParentList_data();
    void editParentList();
    void editUnchangedSaveChangesNothing();
    void deleteRefused_data();
    void deleteRefused();
    void deleteEmptyLeafKeepsJournalUntilClick();
    void deleteRoot();
    void cycleRefused_data();
    void cycleRefused();

private:
    // Typed as the keyboard would (Cyrillic included); an empty text clears a selection.
    static void typeText(QWidget* edit, const QString& text) {
        // The caller selects the whole text first, so Delete leaves the field empty.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
            return;
        }
        for (const QChar c : text) {
            // Each character goes as a key press with key code 0 and the character as its text, so
            // letters with no Qt key code, such as Cyrillic, still reach the edit; no release
            // event is sent.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    // An empty map means no row has that identifier, which lets callers tell a deleted or missing
    // section.
    QVariantMap section(int id) {
        const auto found = rows(QStringLiteral("SELECT * FROM TREE WHERE TRE_ID = %1").arg(id));
        return found.isEmpty() ? QVariantMap() : found.first();
    }
    // Types a name and picks a parent (by its identifier; 0: leave it) in the
    // section pop-up, then presses the named button.
    void fillTreeForm(const QString& name, int parent, const QByteArray& button) {
        // The handler is registered before the action that opens the form is triggered, so the
        // lambda captures by value; a failing QVERIFY inside it returns only from the lambda.
        whenModal("SF_Tree", [=](QWidget* form) {
            // A null name leaves the edit untouched, while an empty but non-null name clears it.
            if (!name.isNull()) {
                auto* edit = child<QLineEdit>(form, "E_NodeName");
                // Selecting first makes the typed text replace the stored name instead of being
                // added to it.
                edit->selectAll();
                typeText(edit, name);
            }
            if (parent > 0) {
                auto* combo = child<DBLookupCombo>(form, "E_Parent");
                const int index = combo->findData(parent);
                QVERIFY(index >= 0);
                combo->setCurrentIndex(index);
                // setCurrentIndex alone does not emit activated, which Qt emits only for user
                // choices, so the signal is sent by hand as a user's pick would send it.
                emit combo->activated(index);
            }
            // "Escape" is not a button name: it sends the Escape key to the cancel button, so the
            // keyboard way out of the form is covered.
            if (button == "Escape")
                QTest::keyClick(child<QPushButton>(form, "B_TreeCancel"), Qt::Key_Escape);
            else
                child<QPushButton>(form, button.constData())->click();
        });
    }
    // Ordered by identifier so the result can be compared with a fixed list.
    QList<qint64> treeIds() {
        QList<qint64> ids;
        const auto all = rows("SELECT TRE_ID FROM TREE ORDER BY TRE_ID");
        for (const auto& row : all)
            ids << row.value("TRE_ID").toLongLong();
        return ids;
    }
};

// In the fixture the root, section 1, has two subsections, and choosing it shows all six
// estimates.
void TestSections::treeAndTexts() {
    QVERIFY(tree()->ReadOnly());
    QCOMPARE(tree()->RootID(), 0);
    const QModelIndex root = tree()->Items()->index(0, 0);
    QCOMPARE(tree()->nodeCaption(root), QStringLiteral("Все сметы"));
    QVERIFY(tree()->isExpanded(root)); // first top section open
    QCOMPARE(tree()->Items()->rowCount(root), 2);
    // The first showing chose the first section: every estimate.
    QCOMPARE(smeta()->param("GR").toLongLong(), 1);
    QCOMPARE(smeta()->recordCount(), 6);
    QStringList popTree;
    for (QAction* action : journal()->Pop_Tree()->actions())
        popTree << action->text();
    QCOMPARE(popTree, QStringList({"Добавить раздел", "Изменить раздел", "Удалить раздел"}));
    QCOMPARE(child<QToolButton>(m_run->window.get(), "B_TreeAdd")->text(), QStringLiteral("Добавить раздел"));
    QCOMPARE(journal()->SF_Tree()->caption(), QStringLiteral("Разделы"));
    QCOMPARE(child<QPushButton>(journal()->SF_Tree(), "B_TreeSave")->text(), QStringLiteral("Сохранить"));
    QCOMPARE(child<QPushButton>(journal()->SF_Tree(), "B_TreeCancel")->text(), QStringLiteral("Отменить"));
    // Moving with the keyboard moves the sections, not the journal.
    tree()->setFocus();
    tree()->setCurrentIndex(tree()->FindNodeByID(4));
    QCOMPARE(m_data->Q_Tree->value("TRE_ID").toInt(), 4);
    // Still the six estimates of section 1, so the journal's filter did not follow the move.
    QCOMPARE(smeta()->recordCount(), 6);
}

void TestSections::linkCheckStatement() {
    // The statement text is compared exactly, spacing included, so any change to how
    // sectionLinksSql builds it must change this string.
    QCOMPARE(sectionLinksSql(5),
             QStringLiteral(
                 "select 1 from smeta where id_groups=5union select 1 from tree where tre_id_parent=5"));
    FbConnection& connection = m_db->connection();
    QVERIFY(sectionHasLinkedItems(connection, 2));  // estimates and a subsection
    QVERIFY(sectionHasLinkedItems(connection, 3));  // an estimate
    QVERIFY(sectionHasLinkedItems(connection, 1));  // subsections
    QVERIFY(!sectionHasLinkedItems(connection, 4)); // empty
    // Section 1 is top level (parent 0), sections 2 and 4 hang under 1, and 3 hangs under 2. The
    // cases show parentMakesCycle(parents, id, newParent) is true when newParent is id itself or
    // lies below it.
    QHash<qint64, qint64> parents{{1, 0}, {2, 1}, {3, 2}, {4, 1}};
    QVERIFY(parentMakesCycle(parents, 2, 2));
    QVERIFY(parentMakesCycle(parents, 2, 3));
    // Walking up from 3 gives 2 and then 1, so putting 1 under 3 would close a loop two levels
    // deep.
    QVERIFY(parentMakesCycle(parents, 1, 3));
    QVERIFY(!parentMakesCycle(parents, 2, 4));
    QVERIFY(!parentMakesCycle(parents, 3, 1));
    // Parent 0, the top level, ends the walk without a cycle.
    QVERIFY(!parentMakesCycle(parents, 2, 0));
}

void TestSections::add_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("name");
    // selected is the section clicked before adding, and so the expected parent of the new one.
    QTest::newRow("under the root") << 1 << "Офисы";
    QTest::newRow("under a section") << 2 << "Ванные";
    // An empty name is stored as it is, with no prompt.
    QTest::newRow("an empty name") << 3 << "";
}

void TestSections::add() {
    QFETCH(int, selected);
    QFETCH(QString, name);
    clickSection(selected);
    fillTreeForm(name, 0, "B_TreeSave");
    // The form handler is set up first, because the action shows the form modally and the rows are
    // read right after it returns.
    child<QAction>(m_run->window.get(), "aTreeAdd")->trigger();
    // New rows get identifiers above the fixture's 1 to 4, so the largest one is the added
    // section.
    const int newId = rows("SELECT MAX(TRE_ID) AS N FROM TREE").first().value("N").toInt();
    QVERIFY(newId > 4);
    const QVariantMap added = section(newId);
    QVERIFY(!added.isEmpty());
    QCOMPARE(added.value("TRE_ID_PARENT").toInt(), selected);
    QCOMPARE(added.value("TRE_NAME").toString(), name);
    QVERIFY(m_prompts->shown.isEmpty());
    const QModelIndex node = tree()->FindNodeByID(newId);
    QVERIFY(node.isValid());
    // The new node appears under the selected section without a reload of the tree.
    QCOMPARE(tree()->nodeId(node.parent()), qint64(selected));
    // Browse means the insert was posted, not left pending.
    QCOMPARE(m_data->Q_Tree->state(), DatasetState::Browse);
}

void TestSections::addCancelled_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Отменить") << "B_TreeCancel";
    QTest::newRow("Escape") << "Escape";
}

void TestSections::addCancelled() {
    QFETCH(QString, button);
    clickSection(2);
    // toLatin1 gives the QByteArray that fillTreeForm expects; the button names are ASCII.
    fillTreeForm("Лишний", 0, button.toLatin1());
    journal()->aTreeAddExecute();
    // Neither the table, the dataset nor the tree keeps a trace of the cancelled insert.
    QCOMPARE(treeIds(), QList<qint64>({1, 2, 3, 4}));
    QCOMPARE(m_data->Q_Tree->state(), DatasetState::Browse);
    QCOMPARE(m_data->Q_Tree->recordCount(), 4);
    QCOMPARE(tree()->Items()->nodeCount(), 4);
}

void TestSections::editParentList_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("enabled");
    // The root's parent matches no item, so its combo shows an empty text and is disabled.
    QTest::newRow("root: shown, not changeable") << 1 << false;
    QTest::newRow("a section") << 3 << true;
}

void TestSections::editParentList() {
    QFETCH(int, id);
    QFETCH(bool, enabled);
    // The row is added after the fixture opened its datasets, so seeing it in the list shows that
    // the parent list is read each time the form opens.
    exec("INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (5, 'Новый', 4)"); // read at the next
                                                                                       // opening
    clickSection(id);
    // Starts opposite to the expected value, so the check fails if the form never appears.
    bool seenEnabled = !enabled;
    QStringList items;
    QString shownParent;
    whenModal("SF_Tree", [&](QWidget* form) {
        auto* combo = child<DBLookupCombo>(form, "E_Parent");
        seenEnabled = combo->isEnabled();
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        shownParent = combo->currentText();
        // Typed without selecting, so "!" is added to the name; the check below looks only at the
        // end.
        typeText(child<QLineEdit>(form, "E_NodeName"), "!");
        child<QPushButton>(form, "B_TreeSave")->click();
    });
    journal()->aTreeEdExecute();
    QCOMPARE(seenEnabled, enabled);
    QCOMPARE(items, QStringList({"Все сметы", "Ремонт", "Кухни", "Склад", "Новый"}));
    // Section 3's parent is section 2, named Ремонт; the root's parent 0 matches no item, which
    // leaves the text empty.
    QCOMPARE(shownParent, id == 1 ? QString() : QStringLiteral("Ремонт"));
    QVERIFY(section(id).value("TRE_NAME").toString().endsWith('!'));
    // After saving, the journal stays filtered on the edited section.
    QCOMPARE(smeta()->param("GR").toInt(), id);
}

void TestSections::editUnchangedSaveChangesNothing() {
    clickSection(3);
    // A null name and parent 0 leave both fields as loaded, so Save is pressed with the unchanged
    // values.
    fillTreeForm(QString(), 0, "B_TreeSave");
    journal()->aTreeEdExecute();
    QCOMPARE(section(3).value("TRE_NAME").toString(), QStringLiteral("Кухни"));
    QCOMPARE(section(3).value("TRE_ID_PARENT").toInt(), 2);
    // Saving unchanged values raises no prompt.
    QVERIFY(m_prompts->shown.isEmpty());
    QCOMPARE(m_data->Q_Tree->state(), DatasetState::Browse);
}

void TestSections::deleteRefused_data() {
    QTest::addColumn<int>("id");
    // Each row names a section that linkCheckStatement found to have linked items.
    QTest::newRow("estimates and a subsection") << 2;
    QTest::newRow("an estimate only") << 3;
    QTest::newRow("subsections only") << 1;
}

void TestSections::deleteRefused() {
    QFETCH(int, id);
    clickSection(id);
    child<QAction>(m_run->window.get(), "aTreeDel")->trigger();
    // The error's title and message are joined by a carriage return into one prompt text.
    QCOMPARE(m_prompts->texts(), QStringList{"Ошибка удаления\rЕсть связанные элементы"});
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Error);
    QCOMPARE(treeIds(), QList<qint64>({1, 2, 3, 4}));
    QVERIFY(tree()->FindNodeByID(id).isValid());
}

void TestSections::deleteEmptyLeafKeepsJournalUntilClick() {
    clickSection(3);
    QCOMPARE(shownIds(), Ids({4}));
    // Estimate 4 was section 3's only estimate; the update does not refresh the journal, so the
    // second click reloads it.
    exec("UPDATE SMETA SET ID_GROUPS = 2 WHERE ID_SMETA = 4"); // 3 is empty now
    clickSection(3);
    QCOMPARE(shownIds(), Ids{});
    journal()->aTreeDelExecute();
    QVERIFY(m_prompts->shown.isEmpty()); // no question
    QCOMPARE(treeIds(), QList<qint64>({1, 2, 4}));
    QVERIFY(!tree()->FindNodeByID(3).isValid());
    // Still the deleted section's estimates (none) until a click.
    QCOMPARE(smeta()->param("GR").toInt(), 3);
    QCOMPARE(shownIds(), Ids{});
    clickSection(2);
    // Section 2 now shows its own estimates together with the moved estimate 4.
    QCOMPARE(shownIds(), Ids({2, 3, 4, 5}));
}

void TestSections::deleteRoot() {
    // With all estimates in section 0, none is linked to sections 1 to 4.
    exec("UPDATE SMETA SET ID_GROUPS = 0"); // estimates in section 0 do not count
    // Section 3 goes first as the subsection of 2; after that, 2 and 4 are empty leaves.
    exec("DELETE FROM TREE WHERE TRE_ID = 3");
    exec("DELETE FROM TREE WHERE TRE_ID IN (2, 4)");
    // Reloads the datasets, since the rows were removed behind them.
    m_data->openAll();
    clickSection(1);
    // With no subsections and no estimates the top section is deleted without a prompt, leaving
    // the tree empty.
    journal()->aTreeDelExecute();
    QVERIFY(m_prompts->shown.isEmpty());
    QCOMPARE(treeIds(), QList<qint64>{});
    QCOMPARE(tree()->Items()->nodeCount(), 0);
}

void TestSections::cycleRefused_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("parent");
    QTest::addColumn<bool>("refused");
    // Rows give the section being edited, the parent picked for it, and whether the move must be
    // refused.
    QTest::newRow("itself") << 2 << 2 << true;
    QTest::newRow("its subsection") << 2 << 3 << true;
    QTest::newRow("root under a subsection") << 3 << 3 << true;
    // Section 4 is a sibling of 2 under 1, so moving 2 under it makes no loop.
    QTest::newRow("another section") << 2 << 4 << false;
}

void TestSections::cycleRefused() {
    QFETCH(int, id);
    QFETCH(int, parent);
    QFETCH(bool, refused);
    const int oldParent = section(id).value("TRE_ID_PARENT").toInt();
    clickSection(id);
    fillTreeForm("Другое", parent, "B_TreeSave");
    journal()->aTreeEdExecute();
    // A refused move also ends the edit, so in both cases the dataset is back in browse mode.
    QCOMPARE(m_data->Q_Tree->state(), DatasetState::Browse);
    if (refused) {
        QCOMPARE(m_prompts->texts(),
                 QStringList{"Раздел нельзя поместить в него самого или в его подраздел"});
        QCOMPARE(section(id).value("TRE_ID_PARENT").toInt(), oldParent);
        // A refused save keeps the old name as well, not only the old parent.
        QCOMPARE(section(id).value("TRE_NAME").toString() == "Другое", false);
    } else {
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(section(id).value("TRE_ID_PARENT").toInt(), parent);
        // The tree node moves under the new parent without a reload.
        QCOMPARE(tree()->nodeId(tree()->FindNodeByID(id).parent()), qint64(parent));
    }
    // Every section stays reachable in the tree.
    QCOMPARE(tree()->Items()->nodeCount(), 4);
}

QTEST_MAIN(TestSections)
#include "tst_sections.moc"
