#pragma once
// The store window: store groups and their stores on top, the free tool
// units and the material stock of the selected store on two pages below.
// Opened for keeping the stores, or by the estimate window to take a
// material or a tool for the current estimate. Every change of stock goes
// through StoreOps; the window only shows the shared datasets.

#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbnavigator.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QTabWidget;

namespace kalvero {

class DateEdit;
class DBLookupCombo;
class DecimalEdit;
class FormPlacement;
class LangText;
class SharedDatasets;
class StoreOps;
class TDBPanelEdit;
class TDBTreeView;
class TFVib;
class TSpeedForm;

class TFStore : public QDialog {
    Q_OBJECT
public:
    enum class Mode { All, Materials, Tools };
    enum Page { ToolsPage = 0, MaterialsPage = 1 };

    TFStore(SharedDatasets& data, QSettings& ini, TFVib& vib, StoreOps& ops, QWidget* parent = nullptr);

    // The openers: each sets the mode and shows the window modally.
    int ShowAll();
    int ShowForMaterials();
    int ShowForTools();

    // Sets caption, pages, buttons and double-click actions of a mode.
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    int page() const;
    void setPage(int page);

    // Handlers, public so that tests can run them as the user would.
    void FormShow();
    void B_TSendClick();
    void B_MoveClick();
    void B_Mov_CansClick();
    void Nav_ToolClick(DBNavigator::NavigateBtn button);
    void Nav_MaterClick(DBNavigator::NavigateBtn button);
    void B_TBuyClick();
    void B_MBuyClick();
    void B_TSelectClick();
    void B_MSelectClick();
    void Grd_ToolDblClick();
    void Grd_MatDblClick();
    CellColors Grd_ToolDrawColumnCell(int recNo) const;

    TSpeedForm* SForm1() const { return m_sForm1; }
    TSpeedForm* SForm2() const { return m_sForm2; }
    TSpeedForm* SF_Add() const { return m_sfAdd; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildTop();
    QWidget* buildPage(Page page);
    void buildEditPopup();
    void buildTransferPopup();
    void buildAddPopup();
    void bindData();
    Dataset* pageDataset(int page) const;
    Dataset* toolList() const;
    QVariant selectedStore() const;
    void showEditPopup();
    void SForm2Show();
    void SForm1PostClick();
    void SForm1CancelClick();
    // Runs a store operation: a refusal or a database error is shown; false then.
    bool runStoreOperation(const std::function<void()>& operation);
    void cancelStoreEdits();
    // The estimate the estimate window shows (Refusal "Не выбрана смета" without one).
    int estimateId() const;
    static int bookItemId(const Dataset* items);
    // Shows the selection dialog on a book; the quantity when an item was chosen.
    void navigatorClick(DBNavigator::NavigateBtn button, const QString& book, Dataset* types, Dataset* items,
                        const std::function<void(double)>& buy);
    std::optional<double> pickFromBook(const QString& caption, Dataset* types, Dataset* items,
                                       const QString& c1, const QString& c2, const QString& c3);
    void restoreLayouts();
    void saveLayouts();

    SharedDatasets& m_data;
    QSettings& m_ini;
    TFVib& m_vib;
    StoreOps& m_ops;
    Mode m_mode = Mode::All;
    FormPlacement* m_placement = nullptr;
    // Captions of the window in its three modes and of the selection dialog.
    LangText* m_tAll = nullptr;
    LangText* m_tMater = nullptr;
    LangText* m_tTools = nullptr;
    LangText* m_tVibMater = nullptr;

    TDBTreeView* m_tree1 = nullptr;
    DataGrid* m_dbNamSt = nullptr;
    QTabWidget* m_pages = nullptr;
    DataGrid* m_grdTool = nullptr;
    DataGrid* m_grdMater = nullptr;
    DBNavigator* m_navTool = nullptr;
    DBNavigator* m_navMater = nullptr;
    QPushButton* m_bTSend = nullptr;
    QPushButton* m_bMSend = nullptr;
    QPushButton* m_bTBuy = nullptr;
    QPushButton* m_bMBuy = nullptr;
    QPushButton* m_bTSelect = nullptr;
    QPushButton* m_bMSelect = nullptr;

    // "Изменение"
    TSpeedForm* m_sForm1 = nullptr;
    TDBPanelEdit* m_dbPan1 = nullptr;
    Dataset* m_editDataset = nullptr;

    // "Перенос"
    TSpeedForm* m_sForm2 = nullptr;
    DBLookupCombo* m_lcBox1 = nullptr;
    QComboBox* m_eWorker = nullptr;
    DateEdit* m_eData = nullptr;
    QWidget* m_pnNum = nullptr;
    DecimalEdit* m_eNum = nullptr;
    int m_transferPage = MaterialsPage;

    // "Добавление со склада"
    TSpeedForm* m_sfAdd = nullptr;
    QLabel* m_lName = nullptr;
    DecimalEdit* m_ePrice = nullptr;
    QLabel* m_lEd = nullptr;
    DecimalEdit* m_eCount = nullptr;
};

} // namespace kalvero
