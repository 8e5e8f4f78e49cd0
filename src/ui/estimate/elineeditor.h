#pragma once
// What the five line editors of the estimate share: a small modal dialog on
// the current line of one line dataset, one label and bound field per row,
// "Записать" and "Отмена" at the bottom, its placement in a section of its
// own. The editor never starts editing by itself: the first change typed into
// one of its fields does.

#include "core/data/dataset.h"

#include <QDialog>

class QGridLayout;
class QLabel;
class QPushButton;
class QSettings;

namespace kalvero {

class DBDecimalEdit;
class DBText;

class LineEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;

    Dataset* lines() const { return m_lines; }

    // Shows the editor on the dataset's current line: 1 after "Записать", 2 otherwise.
    int ShowModal();

    // "Записать": saves a line being inserted or edited and closes; a line the
    // database refuses keeps the editor open with the values typed.
    void B_PostClick();
    // "Отмена" (also Escape): discards the line's unsaved changes (a new line is dropped) and closes.
    void B_CancelClick();

protected:
    LineEditor(Dataset* lines, QSettings& settings, const QString& section, const QString& caption,
               QWidget* parent);

    // A label and its field on the next row; Enter in the field moves on.
    void addField(const QString& label, QWidget* field, const char* labelName);
    // A heading over a read-only field spanning the row.
    void addHeading(const QString& heading, QWidget* field, const char* labelName);
    // Finishes the layout: buttons under the fields, fixed size.
    void finishLayout();

    DBDecimalEdit* makeDecimal(const char* name, const QString& fieldName, const QString& format);
    DBText* makeText(const char* name, const QString& fieldName);

    // The dialog's close box leaves the line as it is, in its editing state.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    Dataset* m_lines;
    QWidget* m_firstField = nullptr;
    QGridLayout* m_fields;
    QPushButton* m_bPost;
    QPushButton* m_bCancel;
};

// A material or work line: quantity, unit, price, coefficient and the live sum.
class PricedLineEditor : public LineEditor {
    Q_OBJECT
public:
    struct Names {
        QString caption, section, heading, quantityLabel;
        const char* quantity;
        const char* price;
        const char* koef;
    };

protected:
    PricedLineEditor(Dataset* lines, QSettings& settings, const Names& names, QWidget* parent);
    // While shown on a line being edited: an empty or zero coefficient becomes 1;
    // the sum shown follows quantity, price and coefficient as typed.
    void lineChanged();

    DBText* m_summa;
};

} // namespace kalvero
