#pragma once
// The selection dialog: picks one item out of a reference book. The type tree
// of the book on top, the items of the selected type below. Every caller
// configures it completely before showing it (configure), reads the chosen
// row from the book's item dataset afterwards, and for the books counted in
// quantities (works, materials, tools) the quantity typed in its pop-up.
// From here an item can also be added to the book or edited in place.

#include "ui/widgets/datagrid.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSettings;

namespace kalvero {

class DecimalEdit;
class LangText;
class SharedDatasets;
class TDBPanelEdit;
class TDBTreeView;
class TSpeedForm;

class TFVib : public QDialog {
    Q_OBJECT
public:
    TFVib(SharedDatasets& data, QSettings& settings, QWidget* parent = nullptr);

    // Everything a caller sets before showing: the caption (used as given,
    // leading blanks included), the book's type and item datasets, and the
    // field of each of the grid's columns 1 to 3 (an empty name hides the
    // column). Column 0 always shows NAME.
    void configure(const QString& caption, Dataset* types, Dataset* items, const QString& column1,
                   const QString& column2, const QString& column3);

    // 1 when an item was chosen, 2 otherwise. The item dataset is left on the
    // chosen row.
    int ShowModal();
    // The quantity typed in the quantity pop-up (works, materials, tools).
    double quantity() const;

    Dataset* typeDataset() const { return m_types; }
    Dataset* itemDataset() const { return m_items; }
    DataGrid* G2() const { return m_grid; }

    // Handlers.
    void FormShow();
    void B_VibClick();
    void B_AddClick();
    void B_EditClick();
    void BFindClick();
    CellColors G2DrawColumnCell(int recNo, const Field& field) const;
    // True when the current estimate already holds an item of that exact name
    // among the lines of the kind the grid shows (materials, works, coefficients).
    bool estimateHolds(const QString& name) const;

    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildQuantityForm();
    void buildEditForm();
    bool asksQuantity() const;
    Dataset* estimateLines() const;
    void prepareQuantity();
    void showEditForm(const QString& caption);
    void SForm1PostClick();
    void SForm1CancelClick();

    SharedDatasets& m_data;
    Dataset* m_types = nullptr;
    Dataset* m_items = nullptr;

    TDBTreeView* m_tree = nullptr;
    DataGrid* m_grid = nullptr;
    QPushButton* m_bVib = nullptr;
    QPushButton* m_bOtm = nullptr;
    QPushButton* m_bAdd = nullptr;
    QPushButton* m_bEdit = nullptr;
    QPushButton* m_bFind = nullptr;

    // Quantity pop-up
    TSpeedForm* m_sForm2 = nullptr;
    QLabel* m_lName = nullptr;
    DecimalEdit* m_ePrice = nullptr;
    DecimalEdit* m_eNum = nullptr;
    QLabel* m_lEd = nullptr;

    // Add / edit pop-up, with its captions for a new and for a changed item
    TSpeedForm* m_sForm1 = nullptr;
    TDBPanelEdit* m_dbPan1 = nullptr;
    LangText* m_tAdd = nullptr;
    LangText* m_tEdit = nullptr;
};

} // namespace kalvero
