#pragma once
// The estimate window: the header of the current estimate (Q_Smeta) on the
// left, its lines on six pages, totals and commands at the bottom. It owns no
// data: everything shown is the current estimate and its detail datasets.
//
// How the journal uses it: put Q_Smeta into insert state (new estimate, with
// the journal's defaults set) or edit state (the current row), then call
// ShowModal(). It returns 1 after "Записать" and 2 otherwise; a new estimate
// is saved as soon as the window opens, so it exists either way. Every command
// runs an estimate operation (EstimateOps) with what is typed and not saved
// yet, in one transaction; the window only binds, keeps the focus and shows
// messages.
//
// Hooks filled by other parts of the program (each may stay empty):
//   setStoreMaterialsHook / setStoreToolsHook  the store window in its materials / tools mode
//                                              ("Добавить" on those pages is disabled while empty)
//   setPrintHook                               the print commands of "Печать", by handler name
//                                              ("Np_SmetaClick" ... "N_PrnToolsClick")
//   setMainWindowVisible                       whether the main window shows: only then do the
//                                              estimates get their status texts (STAT)

#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSettings;
class QTabWidget;
class QToolButton;

namespace kalvero {

class DataGrid;
class DBComboBox;
class DBDecimalEdit;
class DBEdit;
class DBMemo;
class DBText;
class LangText;
class TFEKoef;
class TFEMater;
class TFEObjParam;
class TFEPay;
class TFEWork;
class TFVib;

class TFSmeta : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;

    // The selection dialog is shared with the other windows that pick from books.
    TFSmeta(SharedDatasets& data, QSettings& settings, TFVib& vib, QWidget* parent = nullptr);
    ~TFSmeta() override;

    // Shows the window on Q_Smeta's current row (put into editing first if it
    // is only being browsed). 1 after "Записать", 2 otherwise.
    int ShowModal();

    void setMainWindowVisible(std::function<bool()> visible);
    void setStoreMaterialsHook(std::function<void()> showStoreMaterials);
    void setStoreToolsHook(std::function<void()> showStoreTools);
    void setPrintHook(std::function<void(const QString& handlerName)> print);

    // The texts of the status list now (language files may have changed them).
    QStringList statusTexts() const;

    TFEMater* FEMater() const { return m_feMater; }
    TFEWork* FEWork() const { return m_feWork; }
    TFEKoef* FEKoef() const { return m_feKoef; }
    TFEPay* FEPay() const { return m_fePay; }
    TFEObjParam* FEObjParam() const { return m_feObjParam; }

    // --- handlers -------------------------------------------------------------
    void FormShow();
    void FormClose();
    void B_PostClick();
    void B_CancelClick();
    void PGCont1Change(int index);
    void B_ZakClick();
    void B_ObjClick();
    void B_PodClick();
    void CB_CurrCloseUp();
    void E_RateExit();

    void aMatAddExecute();
    void aMatDelExecute();
    void aWrkAddExecute();
    void aWrkDelExecute();
    void aKoeAddExecute();
    void aKoeDelExecute();
    void aPayAddExecute();
    void aPayDelExecute();
    void aParAddExecute();
    void aParDelExecute();
    void aTolAddExecute();
    void aTolDelExecute();
    void RzToolButton1Click();

    // Calculation steps as the window runs them (errors shown, never thrown).
    void CalcKoef();
    void aSmetaCalcExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BookChoice;

    QWidget* buildHeader();
    QWidget* buildPages();
    QWidget* buildBottomBar();
    void buildActions();
    void buildPage(int index, const QString& caption, DataGrid* grid, QAction* add, QAction* del,
                   const QString& totalLabel, const QString& totalField);
    DataGrid* makeGrid(const char* name, Dataset* lines, const QStringList& columns);
    void wireGridKeys();
    void editLine(int page);
    void chooseFromBook(const BookChoice& choice);
    void deleteLine(Dataset* lines, LineKind kind, const QString& question);
    void cancelPending();
    void showKoefFooter();
    void updatePopupTargets();
    void showTitle();
    // The estimate shown; 0 before it is saved.
    int estimateId() const;
    // Runs an estimate operation on the rows typed into `datasets` (the
    // estimate's own row first): they are saved in its transaction. A refusal
    // or an error is shown and leaves everything as typed; false then.
    bool runWithPending(const QList<Dataset*>& datasets,
                        const std::function<void(const QList<RowDraft>&, SavedRows*)>& operation,
                        const QString& failurePrefix = QString());
    // The estimate and the lines the calculation steps save with it.
    QList<Dataset*> calculationDatasets() const;

    SharedDatasets& m_data;
    TFVib& m_vib;
    EstimateOps m_ops;
    std::function<bool()> m_mainVisible;
    std::function<void()> m_storeMaterials;
    std::function<void()> m_storeTools;
    std::function<void(const QString&)> m_print;
    int m_result = ResultCancel;
    QString m_caption; // the window's caption while the title names the estimate

    // Header
    DBEdit* m_eAdr = nullptr;
    DBDecimalEdit* m_eNum = nullptr;
    DBComboBox* m_cbState = nullptr;
    QLabel* m_lKurs = nullptr;
    DBDecimalEdit* m_eRate = nullptr;
    QToolButton* m_bZak = nullptr;
    QToolButton* m_bObj = nullptr;
    QToolButton* m_bPod = nullptr;
    DBMemo* m_eInf = nullptr;

    // Pages
    QTabWidget* m_pages = nullptr;
    DataGrid* m_grids[6] = {};
    QAction* m_addActions[6] = {};
    QAction* m_delActions[6] = {};
    QAction* m_aSmetaCalc = nullptr;
    QMenu* m_popSm = nullptr;
    QAction* m_npAdd = nullptr;
    QAction* m_npDel = nullptr;
    int m_popupPage = 0;

    // Bottom bar
    QToolButton* m_bPrn = nullptr;
    DBText* m_lDbmCurr = nullptr;
    DBText* m_spMCurr = nullptr;

    // Captions of the selection dialog for each book chosen from.
    LangText* m_tZak = nullptr;
    LangText* m_tObj = nullptr;
    LangText* m_tPod = nullptr;
    LangText* m_tWrk = nullptr;
    LangText* m_tKoe = nullptr;

    TFEMater* m_feMater = nullptr;
    TFEWork* m_feWork = nullptr;
    TFEKoef* m_feKoef = nullptr;
    TFEPay* m_fePay = nullptr;
    TFEObjParam* m_feObjParam = nullptr;
};

} // namespace kalvero
