#pragma once
// The converter: loads the works, materials or tools book with its types from
// a CSV file chosen by the user.

#include "core/refbooks/csvimport.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QProgressDialog;
class QPushButton;

namespace kalvero {

class FbConnection;

class TFConv : public QDialog {
    Q_OBJECT
public:
    // Without a parent the dialog is centred on the screen. The book's lists
    // read it again by themselves once it is stored.
    explicit TFConv(FbConnection& connection, QWidget* parent = nullptr);

    CsvBook chosenBook() const;

    void FormShow();
    void B_ConvClick();

    // Files of at least this many lines show a progress dialog while they load.
    static constexpr int kProgressFromLines = 2000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showProgress(int done, int total);

    FbConnection& m_connection;
    QGroupBox* m_rg1 = nullptr;
    QButtonGroup* m_books = nullptr;
    QCheckBox* m_chBox1 = nullptr;
    QPushButton* m_bConv = nullptr;
    QProgressDialog* m_progress = nullptr;
};

} // namespace kalvero
