/*
 * The shared modal line editor and its priced variant. A subclass constructor adds rows with
 * addHeading and addField, using edits made by makeText and makeDecimal on the one line dataset.
 * It must then call finishLayout, which puts the field grid and the buttons into the dialog's
 * layout. Записать posts an edited line, Отмена and Escape cancel it, and the close box only ends
 * the dialog.
 */
#include "ui/estimate/elineeditor.h"
#include "core/estimate/smetacalc.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/formplacement.h"
#include "ui/widgets/speedform.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kalvero {

LineEditor::LineEditor(Dataset* lines, QSettings& settings, const QString& section, const QString& caption,
                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_lines(lines) {
    setWindowTitle(caption);
    // Made without a parent; finishLayout adds it to the dialog's layout, which then holds it.
    m_fields = new QGridLayout;
    m_bPost = new QPushButton(QStringLiteral("Записать"), this);
    m_bPost->setObjectName(QStringLiteral("B_Post"));
    m_bPost->setToolTip(QStringLiteral("Записать изменения"));
    m_bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_bCancel->setObjectName(QStringLiteral("B_Cancel"));
    m_bCancel->setToolTip(QStringLiteral("Отмена изменений"));
    // Not auto-default, so Enter in a field is not taken as a click on either button.
    for (QPushButton* button : {m_bPost, m_bCancel})
        button->setAutoDefault(false);
    connect(m_bPost, &QPushButton::clicked, this, &LineEditor::B_PostClick);
    connect(m_bCancel, &QPushButton::clicked, this, &LineEditor::B_CancelClick);
    // The editor keeps no pointer to the placement object; it gets the dialog, the settings and
    // this editor's own section.
    new FormPlacement(this, settings, section);
}

void LineEditor::addField(const QString& label, QWidget* field, const char* labelName) {
    auto* caption = new QLabel(label, this);
    caption->setObjectName(QLatin1String(labelName));
    caption->setBuddy(field);
    const int row = m_fields->rowCount();
    m_fields->addWidget(caption, row, 0);
    m_fields->addWidget(field, row, 1);
    // Fields that are not bound edits keep their own Enter handling.
    if (auto* bound = dynamic_cast<FieldBound*>(field))
        bound->setEnterMovesFocus(true);
    // The first field that takes typing is the one the editor asks for.
    if (!m_firstField && (field->focusPolicy() & Qt::TabFocus))
        m_firstField = field;
}

// The value asked for is where the typing goes, its text selected; the
// buttons, made before the fields, would take the focus otherwise.
void LineEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only for shows the program makes; a show from the window system, such as restoring the
    // window, leaves the focus where it was.
    if (m_firstField && !event->spontaneous())
        TSpeedForm::focusValue(m_firstField);
}

void LineEditor::addHeading(const QString& heading, QWidget* field, const char* labelName) {
    auto* caption = new QLabel(heading, this);
    caption->setObjectName(QLatin1String(labelName));
    const int row = m_fields->rowCount();
    // A heading takes a whole row across both columns and its field the row below, so each heading
    // uses two grid rows.
    m_fields->addWidget(caption, row, 0, 1, 2);
    m_fields->addWidget(field, row + 1, 0, 1, 2);
}

void LineEditor::finishLayout() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_bPost);
    buttons->addWidget(m_bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_fields);
    layout->addLayout(buttons);
    // The fixed-size constraint sizes the dialog to its layout's size hint, so the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

DBDecimalEdit* LineEditor::makeDecimal(const char* name, const QString& fieldName, const QString& format) {
    auto* edit = new DBDecimalEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setFieldDisplayFormat(format);
    edit->setDataset(m_lines);
    edit->setFieldName(fieldName);
    return edit;
}

DBText* LineEditor::makeText(const char* name, const QString& fieldName) {
    auto* text = new DBText(this);
    text->setObjectName(QLatin1String(name));
    text->setDataset(m_lines);
    text->setFieldName(fieldName);
    return text;
}

int LineEditor::ShowModal() {
    // Any other exec result, such as 0 after the close box, reads as ResultCancel.
    return exec() == ResultOk ? ResultOk : ResultCancel;
}

void LineEditor::B_PostClick() {
    // A line not in editing closes at once; a refused post returns before done, so the dialog
    // stays open.
    if (m_lines->isEditing() && !runDataAction([this] { m_lines->post(); }))
        return;
    done(ResultOk);
}

void LineEditor::B_CancelClick() {
    if (m_lines->isEditing())
        m_lines->cancel();
    done(ResultCancel);
}

void LineEditor::reject() {
    B_CancelClick();
}

void LineEditor::closeEvent(QCloseEvent* event) {
    // Only while shown, so closing a hidden dialog calls no done. The dataset is not cancelled
    // here, which leaves the line's edits for the estimate window to handle.
    if (isVisible())
        done(ResultCancel);
    event->accept();
}

// ---------------------------------------------------------------------------

PricedLineEditor::PricedLineEditor(Dataset* lines, QSettings& settings, const Names& names, QWidget* parent)
    : LineEditor(lines, settings, names.section, names.caption, parent) {
    addHeading(names.heading, makeText("DBT_Name", QStringLiteral("NAME")), "Label1");
    DBDecimalEdit* quantity =
        makeDecimal(names.quantity, QStringLiteral("NUM"), QStringLiteral(",0.0;(,0.0)"));
    addField(names.quantityLabel, quantity, "Label2");
    addField(QStringLiteral("Ед."), makeText("DBT_Ed", QStringLiteral("ED")), "Label3");
    DBDecimalEdit* price = makeDecimal(names.price, QStringLiteral("PRICE"), QStringLiteral(",0.00;(,0.00)"));
    addField(QStringLiteral("Цена"), price, "Label4");
    DBDecimalEdit* koef = makeDecimal(names.koef, QStringLiteral("KOEF"), QStringLiteral(",0.0;(,0.0)"));
    addField(QStringLiteral("Коэф."), koef, "Label5");
    m_summa = makeText("DBT_Summa", QStringLiteral("SUMMA"));
    addField(QStringLiteral("Сумма"), m_summa, "Label6");
    finishLayout();
    // Connected after the edits' own writes: the line already holds the typed value.
    for (DBDecimalEdit* edit : {quantity, price, koef})
        connect(edit, &DecimalEdit::valueEdited, this, &PricedLineEditor::lineChanged);
}

void PricedLineEditor::lineChanged() {
    // Edits made while the dialog is hidden, or on a line not in editing, change nothing.
    if (!isVisible() || !lines()->isEditing())
        return;
    // editedLineKoef gives a value only when KOEF is to be rewritten; per the class rule, an empty
    // or zero coefficient is then written back as 1.
    if (const std::optional<double> koef = editedLineKoef(lines()->value(QStringLiteral("KOEF"))))
        runDataAction([&] { lines()->setValue(QStringLiteral("KOEF"), *koef); });
    // The sum shown is the line's calculated SUMMA, worked out again with every value set.
}

} // namespace kalvero
