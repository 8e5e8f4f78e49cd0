#pragma once
// The small modal input box: a word-wrapped prompt, one line of input (masked
// for passwords) and the buttons OK and Отмена.

#include <QDialog>

class QLabel;
class QLineEdit;

namespace kalvero {

class TPassDlg : public QDialog {
    Q_OBJECT
public:
    // A null `mask` shows the text as typed (plain input box).
    TPassDlg(const QString& caption, const QString& prompt, const QString& value, QChar mask,
             QWidget* parent = nullptr);

    QString value() const;

    // Shows the dialog; `value` is replaced only when it closes with OK.
    static bool ask(const QString& caption, const QString& prompt, QString& value, QChar mask);

    static constexpr int kMaxLength = 255;
};

} // namespace kalvero
