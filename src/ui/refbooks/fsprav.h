#pragma once
// The reference-book window: one tab per book, the book's types as a tree
// and, under a movable splitter, the items of the chosen type in a grid.
// Items are added and changed in a pop-up with an edit panel. The window owns
// no data: it binds itself to the shared type and item datasets of the book.

#include "ui/widgets/dbnavigator.h"

#include <QDialog>

class QPushButton;
class QSettings;
class QSplitter;
class QTabWidget;
class QVBoxLayout;

namespace kalvero {

class DataGrid;
class Dataset;
class FormPlacement;
class LangText;
class SharedDatasets;
class TDBPanelEdit;
class TDBTreeView;
class TSpeedForm;

class TFSprav : public QDialog {
    Q_OBJECT
public:
    // Books by tab index.
    enum Book { Customers, Contractors, Objects, Materials, Works, Koefs, Tools, Stores, BookCount };

    TFSprav(SharedDatasets& data, QSettings& ini, QWidget* parent = nullptr);
    ~TFSprav() override;

    // What each command of the main window's menu "Справочники" does: selects
    // the book's tab (0..7) and shows the window modally. Returns the dialog's
    // result; an index outside 0..7 shows nothing.
    int ShowTab(int index);
    // Selects a tab without showing the window (as a click on the tab does).
    void setPage(int index);
    int page() const;

    // The datasets the window is bound to: the current book's items and types.
    Dataset* DS_Sprav() const { return m_dsSprav; }
    Dataset* typeDataset() const;

    // Tree height kept in "CFG" / "G1".
    static constexpr int kDefaultTreeHeight = 100;
    int treeHeight() const;

    // Handlers, public so that the main window and tests can run them as the user would.
    void PgCon1Change();
    void RzDBNavigator1Click(DBNavigator::NavigateBtn button);
    void BFindClick();
    void G2DblClick();
    bool G2KeyDown(int key);
    void RzBitBtn3Click();
    void RzBitBtn4Click();

    TSpeedForm* SForm1() const { return m_sForm1; }
    DataGrid* G2() const { return m_g2; }
    DBNavigator* navigator() const { return m_navigator; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void buildBody();
    void buildPopup();
    void setupBookFields();
    void bindBook(int index);
    void refreshTypes();
    void applyTreeHeight();
    void showPopup(const QString& caption);
    bool checkTypeChosen();
    void SForm1Activate();

    SharedDatasets& m_data;
    QSettings& m_ini;
    FormPlacement* m_placement = nullptr;
    QTabWidget* m_pgCon1 = nullptr;
    QWidget* m_body = nullptr; // tree and grid, moved onto the current tab page
    QSplitter* m_splitter = nullptr;
    TDBTreeView* m_tree1 = nullptr;
    DataGrid* m_g2 = nullptr;
    DBNavigator* m_navigator = nullptr;
    QPushButton* m_bFind = nullptr;
    QPushButton* m_bClose = nullptr;
    TSpeedForm* m_sForm1 = nullptr;
    TDBPanelEdit* m_dbPan1 = nullptr;
    // Captions of the pop-up for a new and for a changed item.
    LangText* m_tAdd = nullptr;
    LangText* m_tEdit = nullptr;
    Dataset* m_dsSprav = nullptr;
    int m_treeHeight = kDefaultTreeHeight;
    bool m_treeHeightApplied = false;
};

} // namespace kalvero
