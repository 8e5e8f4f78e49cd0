#pragma once
// DecimalEdit: a number field. While it has the focus it shows the plain
// number for typing (digits, one decimal point, a leading minus; a typed comma
// becomes the point, letters are refused); otherwise it shows the value through
// its display format (",0.00;(,0.00)", "0.000" ...).

#include <QLineEdit>
#include <QVariant>

namespace kalvero {

class DecimalEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DecimalEdit(QWidget* parent = nullptr);

    // A double, or a null QVariant when the field is empty.
    QVariant value() const { return m_value; }
    void setValue(const QVariant& value);

    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format);

    bool allowNegative() const { return m_allowNegative; }
    void setAllowNegative(bool allow) { m_allowNegative = allow; }
    bool integersOnly() const { return m_integersOnly; }
    void setIntegersOnly(bool integersOnly) { m_integersOnly = integersOnly; }

    // The plain form used for typing: shortest digits that read back as the value.
    static QString plainText(double value);

signals:
    // The user changed the text (typing, paste, cut, undo).
    void valueEdited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class DecimalValidator;

    void onTextEdited(const QString& text);
    void showValue();
    bool isTyping() const { return m_typing; }

    QVariant m_value;
    QString m_displayFormat;
    bool m_allowNegative = true;
    bool m_integersOnly = false;
    bool m_typing = false; // the editable plain number is shown
};

} // namespace kalvero
