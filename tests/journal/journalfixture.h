/*
 * Builds each journal test's world: a temporary database seeded with kJournalRows, shared datasets
 * with their operations bound, an INI file in a temporary folder, and a shown main window whose
 * journal starts on the first section. setUpData must run before any helper, because every helper
 * reaches the journal through m_run and the data through m_data or m_db. tearDown releases the
 * window before the settings, datasets and database it uses. The helpers act as the user does, or
 * read the dataset and database directly so that tests can compare both.
 */
#pragma once
// A main window with the two placeholders and the menu entries the journal
// connects, over a temporary database with sections and estimates.

#include "core/app/operations.h"
#include "core/data/shareddatasets.h"
#include "modal.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/app/fjournal.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbtreeview.h"
#include "ui/widgets/speedform.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using namespace kalvero;

// Sections: 1 root, 2 "Ремонт" under it with 3 "Кухни" under 2, and the empty 4 "Склад".
// Estimates: 1 and 6 in section 0, 2, 3, 5 in section 2, 4 in section 3;
// 5 has no number, 6 an unknown status.
inline const QStringList kJournalRows = {
    "INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (2, 'Ремонт', 1)",
    "INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (3, 'Кухни', 2)",
    "INSERT INTO TREE (TRE_ID, TRE_NAME, TRE_ID_PARENT) VALUES (4, 'Склад', 1)",
    "ALTER SEQUENCE GEN_TREE_ID RESTART WITH 100",
    "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF, SUMMA) "
    "VALUES (1, 0, 1, 0, '2024-03-01', 'RUR', 1, 1, 1500)",
    "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF, SUMMA) "
    "VALUES (2, 2, 2, 10, '2024-03-05', 'USD', 90, 1, 1234567.891)",
    "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF) "
    "VALUES (3, 2, 3, 0, '2024-03-10', 'RUR', 1, 1)",
    "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF) "
    "VALUES (4, 3, 4, 10, '2024-03-10', 'RUR', 1, 1)",
    "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF) "
    "VALUES (5, 2, NULL, 20, '2024-03-15', 'RUR', 1, 1)",
    "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, CURR, RATE, S_KOEF) "
    "VALUES (6, 0, 6, 5, '2024-03-20', 'RUR', 1, 1)",
    "ALTER SEQUENCE GEN_SMETA_ID RESTART WITH 100",
    "UPDATE CFG SET NUMBERS = 6, CURRMAIN = 'EUR'",
};

// The main window's frame as far as the journal needs it.
inline std::unique_ptr<QMainWindow> makeMainWindow() {
    // Every widget and action gets an object name because lookups are made by name, both by the
    // journal and by child<> in the tests. Renaming one breaks those lookups.
    auto window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("FMain"));
    auto* split = new QSplitter(Qt::Horizontal, window.get());
    split->setObjectName(QStringLiteral("Split1"));
    auto* tree = new QWidget(split);
    tree->setObjectName(QStringLiteral("Pan_Tree"));
    tree->setMinimumWidth(180);
    auto* journal = new QWidget(split);
    journal->setObjectName(QStringLiteral("Pan_Journal"));
    split->addWidget(tree);
    split->addWidget(journal);
    // The 200 px first pane is the designed tree width that layoutRestoredInNextRun compares
    // against after a run without a saved layout.
    split->setSizes({200, 700});
    window->setCentralWidget(split);
    QMenu* smeta = window->menuBar()->addMenu(QStringLiteral("Сметы"));
    // Each action's text is simply its object name, since only the name matters here.
    for (const char* name :
         {"N_SAll", "N_SNew", "N_SWork", "N_SClose", "N_Add", "N_Edit", "N_Del", "N_Find", "N_Diap"})
        smeta->addAction(QLatin1String(name))->setObjectName(QLatin1String(name));
    QMenu* reports = window->menuBar()->addMenu(QStringLiteral("Отчеты"));
    // This creates N_Print1 to N_Print7, with texts 1 to 7, followed by N_Jorn.
    for (int i = 1; i <= 7; ++i)
        reports->addAction(QString::number(i))->setObjectName(QStringLiteral("N_Print%1").arg(i));
    reports->addAction(QStringLiteral("Журнал смет"))->setObjectName(QStringLiteral("N_Jorn"));
    window->resize(1000, 600);
    return window;
}

// One run of the program's main window over a shared database and store.
struct JournalRun {
    // window is declared before journal, so it is built first and window.get() is a valid parent
    // when TJournal is constructed. notIni and the optional report module are passed through
    // unchanged.
    JournalRun(SharedDatasets& data, QSettings& ini, bool notIni = false, TFPrint* print = nullptr)
        : window(makeMainWindow()), journal(new TJournal(data, ini, notIni, window.get(), print)) {}
    std::unique_ptr<QMainWindow> window;
    TJournal* journal; // owned by the window
};

class JournalFixture {
protected:
    // The rows are inserted before SharedDatasets opens, so openAll reads them. The operations are
    // bound before openAll, so posts already go through them. If the window is never exposed,
    // QVERIFY returns from here and SelectFirstSection is skipped.
    void setUpData() {
        m_db = std::make_unique<TempDatabase>();
        for (const QString& sql : kJournalRows)
            exec(sql);
        m_data = std::make_unique<SharedDatasets>(m_db->connection());
        // As in the program: posts of the estimates and sections go through their operations.
        m_ops = std::make_unique<Operations>(m_db->connection());
        m_ops->bind(*m_data);
        m_data->statusItems = &SharedDatasets::defaultStatusItems;
        m_data->openAll();
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The INI file lives in a folder created fresh for each test, so no saved layout leaks
        // between tests. A second JournalRun over the same QSettings reads what the first one
        // saved.
        m_ini = std::make_unique<QSettings>(m_dir->filePath("kalvero.ini"), QSettings::IniFormat);
        m_run = std::make_unique<JournalRun>(*m_data, *m_ini);
        // The folder path ends in '/', and files such as Custom.lng are written into it.
        m_run->journal->setProgramFolder(m_dir->path() + '/');
        m_run->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_run->window.get()));
        m_run->journal->SelectFirstSection();
    }
    // The run goes first, since the journal and window use the settings, datasets and connection.
    // The datasets go before the database that their connection belongs to.
    void tearDown() {
        m_run.reset();
        m_ini.reset();
        m_dir.reset();
        m_prompts.reset();
        m_data.reset();
        m_ops.reset();
        m_db.reset();
    }

    void exec(const QString& sql) { m_db->connection().execute(sql); }
    // Each row is a map from column name to value, and count is the number of those rows.
    QVector<QVariantMap> rows(const QString& sql) { return m_db->connection().select(sql); }
    int count(const QString& sql) { return rows(sql).size(); }

    TJournal* journal() const { return m_run->journal; }
    DataGrid* grid() const { return journal()->Grd1(); }
    TDBTreeView* tree() const { return journal()->Tree1(); }
    Dataset* smeta() const { return m_data->Q_Smeta; }

    // The estimate identifiers the journal shows, in order.
    QList<int> shownIds() const {
        QList<int> ids;
        const int column = smeta()->fieldIndex("ID_SMETA");
        for (int recNo = 0; recNo < smeta()->recordCount(); ++recNo)
            ids << smeta()->valueAt(recNo, column).toInt();
        return ids;
    }
    // A mouse click on a section's node, as the user makes it.
    void clickSection(qint64 id) {
        tree()->expandAll();
        const QModelIndex node = tree()->FindNodeByID(id);
        QVERIFY2(node.isValid(), qPrintable(QStringLiteral("no node %1").arg(id)));
        tree()->scrollTo(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(node).center());
        QCOMPARE(m_data->Q_Tree->value("TRE_ID").toLongLong(), id);
    }
    // locate searches only the records currently in the dataset, so an estimate hidden by a
    // section or filter fails the test here.
    void gotoEstimate(int id) { QVERIFY(smeta()->locate("ID_SMETA", id)); }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_data;
    std::unique_ptr<Operations> m_ops;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_ini;
    std::unique_ptr<JournalRun> m_run;
};
