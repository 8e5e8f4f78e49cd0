#pragma once
// DecimalEdit: a number field. While it has the focus it shows the plain
// number for typing (digits, one decimal point, a leading minus; a typed comma
// becomes the point, letters are refused); otherwise it shows the value through
// its display format (",0.00;(,0.00)", "0.000" ...). A number of more than
// kMaxIntegerDigits digits before the point is refused as it is typed, with a
// tool tip naming the value: nothing beyond what four-decimal fixed point
// holds gets in (it would otherwise turn into nothing, or into infinity).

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
    // What the field holds ("Цена"), named when a number too large is refused.
    void setValueName(const QString& name) { m_valueName = name; }

    static constexpr int kMaxIntegerDigits = 14;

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
    void tellTooLarge();
    bool isTyping() const { return m_typing; }

    QVariant m_value;
    QString m_displayFormat;
    bool m_allowNegative = true;
    bool m_integersOnly = false;
    QString m_valueName;
    bool m_typing = false; // the editable plain number is shown
};

} // namespace kalvero
