/*
 * A fixed-size modal input dialog with a word-wrapped prompt, one line edit limited to kMaxLength
 * characters and the buttons OK and Отмена; a non-null mask turns the edit into a password field.
 * The static ask creates it without a parent, runs it, and copies the text back only on OK. value
 * reads the edit by its objectName.
 */
#include "ui/app/passdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvero {

TPassDlg::TPassDlg(const QString& caption, const QString& prompt, const QString& value, QChar mask,
                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    const bool masked = !mask.isNull();
    setObjectName(masked ? QStringLiteral("PassDlg") : QStringLiteral("InputQuery"));
    setWindowTitle(caption);
    setModal(true);

    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);

    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setMaxLength(kMaxLength);
    edit->setText(value);
    // Selected so that typing replaces the given value.
    edit->selectAll();
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        // The given mask character instead of the style's own bullet.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(mask.unicode()));
    }
    // The prompt's mnemonic, if any, moves focus to the edit.
    label->setBuddy(edit);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("B_OK"));
    // Enter presses OK.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("B_Cancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addLayout(buttons);

    // Sized by the font, like a dialog laid out in dialog units.
    const QFontMetrics metrics(font());
    // At least 40 average characters wide in the dialog's font.
    edit->setMinimumWidth(metrics.averageCharWidth() * 40);
    // The dialog takes the layout's size hint, including the wrapped prompt, and cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TPassDlg::value() const {
    // Relies on the objectName "Edit" set in the constructor.
    return findChild<QLineEdit*>(QStringLiteral("Edit"))->text();
}

bool TPassDlg::ask(const QString& caption, const QString& prompt, QString& value, QChar mask) {
    TPassDlg dialog(caption, prompt, value, mask); // no parent: centred on the screen
    // Cancel, Escape or the close button return false and leave value unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.value();
    return true;
}

} // namespace kalvero
