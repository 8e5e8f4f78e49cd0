#pragma once
// The estimate journal and the section tree of the main window. Built into
// the main window's placeholders "Pan_Tree" and "Pan_Journal"; the commands
// of the menu "Сметы" and the print entries of "Отчеты" are connected by the
// menu actions' objectNames. Owns no data: it shows Q_Smeta and Q_Tree.

#include "core/app/journalops.h"
#include "ui/widgets/datagrid.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QKeyEvent;
class QKeySequence;
class QMenu;
class QSettings;
class QToolBar;
class QToolButton;
class QWidget;

namespace kalvero {

class DataGrid;
class DateEdit;
class DBEdit;
class DBLookupCombo;
class DBNavigator;
class SharedDatasets;
class TDBTreeView;
class TFPrint;
class TFSmeta;
class TSpeedForm;

class TJournal : public QObject {
    Q_OBJECT
public:
    // `mainWindow` holds the placeholders and the menu; `ini` is the settings
    // store; with `notIni` the saved layout is not loaded during this run.
    TJournal(SharedDatasets& data, QSettings& ini, bool notIni, QWidget* mainWindow,
             TFPrint* print = nullptr);
    ~TJournal() override;

    // Shows the estimate window on Q_Smeta's current row (insert or edit
    // state); 1 when it was closed by its save command. Without it the row is
    // saved as the estimate window would on opening, and 2 is returned.
    std::function<int()> ShowEstimate;
    void setEstimateWindow(TFSmeta* window);
    // Windows and modules written into "Custom.lng"; the program's windows when empty.
    std::function<QList<QObject*>()> TemplateSources;
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }

    // --- main window events ------------------------------------------------------
    void FormActivate(); // loads the layout saved in "MainProp" (unless NotINI)
    void FormClose();    // saves the layout to "MainProp"
    // The first showing: the first section chosen as by a click, focus in the grid.
    void SelectFirstSection();

    // --- journal ---------------------------------------------------------------------
    void aMainAddExecute();
    void aMainEditExecute();
    void aMainDelExecute();
    void N_SAllClick();
    void N_SNewClick();
    void N_SWorkClick();
    void N_SCloseClick();
    void BFindClick();
    void BDiapClick();
    void B_PostClick();
    void RzToolbar1DblClick();
    CellColors Grd1DrawColumnCell(int recNo, const Field& field, bool selected) const;
    bool Grd1KeyDown(QKeyEvent* event);
    void Grd1DblClick();

    // --- sections --------------------------------------------------------------------
    void Tree1Click();
    void aTreeAddExecute();
    void aTreeEdExecute();
    void aTreeDelExecute();
    void B_TreeSaveClick();
    void B_TreeCancelClick();

    // --- parts, for the main window and tests --------------------------------------------
    DataGrid* Grd1() const { return m_grid; }
    TDBTreeView* Tree1() const { return m_tree; }
    TSpeedForm* SFDates() const { return m_sfDates; }
    TSpeedForm* SF_Tree() const { return m_sfTree; }
    QMenu* Pop_Print() const { return m_popPrint; }
    QMenu* PopMen() const { return m_popMen; }
    QMenu* Pop_Tree() const { return m_popTree; }
    QToolBar* RzToolbar1() const { return m_toolbar; }

    static const QString kLayoutSection; // "MainProp"
    static const QString kTreeWidthKey;  // width of the section panel in "MainProp"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const QString& name, const QString& text, const QString& hint,
                        void (TJournal::*handler)());
    void buildActions();
    void buildJournal(QWidget* panel);
    void buildToolbar(QWidget* panel);
    void buildDatesForm();
    void buildTree(QWidget* panel);
    void buildTreeForm();
    void buildPrintMenus();
    void buildRowTexts();
    static void showKey(QAction* action, const QKeySequence& key);
    void connectMainMenu();
    void setJournalCondition(const QString& condition, bool keepLocalFilter);
    void clearFilterRow();
    void rereadJournal();
    void showTreeForm();
    void treeChanged();
    void setTreeWidth(int width);
    int treeWidth() const;

    SharedDatasets& m_data;
    EstimateOps m_estimates;
    JournalOps m_sections;
    QSettings& m_ini;
    bool m_notIni;
    QWidget* m_main;
    TFPrint* m_print;
    QString m_programFolder;

    QAction* m_aMainAdd = nullptr;
    QAction* m_aMainEdit = nullptr;
    QAction* m_aMainDel = nullptr;
    QAction* m_aTreeAdd = nullptr;
    QAction* m_aTreeEd = nullptr;
    QAction* m_aTreeDel = nullptr;

    QWidget* m_panTree = nullptr;
    DataGrid* m_grid = nullptr;
    QToolBar* m_toolbar = nullptr;
    QToolButton* m_bFind = nullptr;
    DBNavigator* m_nav = nullptr;
    QMenu* m_popSmeta = nullptr;
    QMenu* m_popPrint = nullptr;
    QMenu* m_popMen = nullptr;
    QMenu* m_popReports = nullptr;
    QMenu* m_pop0 = nullptr;

    TSpeedForm* m_sfDates = nullptr;
    DateEdit* m_eD1 = nullptr;
    DateEdit* m_eD2 = nullptr;

    TDBTreeView* m_tree = nullptr;
    QMenu* m_popTree = nullptr;
    TSpeedForm* m_sfTree = nullptr;
    DBEdit* m_eNodeName = nullptr;
    QWidget* m_parentBox = nullptr;
    DBLookupCombo* m_eParent = nullptr;
};

} // namespace kalvero
