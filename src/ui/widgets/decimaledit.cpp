#include "ui/widgets/decimaledit.h"

#include "core/data/fixed4.h"
#include "core/data/formatfloat.h"

#include <QFocusEvent>
#include <QLocale>
#include <QToolTip>
#include <QValidator>

namespace kalvero {

// Judges only what the user types; the formatted display text is the edit's own.
class DecimalValidator : public QValidator {
public:
    explicit DecimalValidator(DecimalEdit* edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString& input, int&) const override {
        if (!m_edit->isTyping())
            return Acceptable;
        input.replace(QLatin1Char(','), QLatin1Char('.'));
        bool seenPoint = false;
        bool seenDigit = false;
        int integerDigits = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c.isDigit() && c.unicode() < 128) {
                seenDigit = true;
                if (!seenPoint && (++integerDigits > DecimalEdit::kMaxIntegerDigits)) {
                    m_edit->tellTooLarge();
                    return Invalid;
                }
            } else if (c == QLatin1Char('.') && !seenPoint && !m_edit->integersOnly())
                seenPoint = true;
            else if (c == QLatin1Char('-') && i == 0 && m_edit->allowNegative())
                continue;
            else
                return Invalid;
        }
        return seenDigit || input.isEmpty() ? Acceptable : Intermediate;
    }

private:
    DecimalEdit* m_edit;
};

DecimalEdit::DecimalEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new DecimalValidator(this));
    connect(this, &QLineEdit::textEdited, this, &DecimalEdit::onTextEdited);
}

QString DecimalEdit::plainText(double value) {
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

void DecimalEdit::setValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    m_value = value.isNull() || !ok ? QVariant() : QVariant(number);
    showValue();
}

void DecimalEdit::setDisplayFormat(const QString& format) {
    m_displayFormat = format;
    showValue();
}

void DecimalEdit::showValue() {
    if (m_value.isNull()) {
        setText(QString());
        return;
    }
    const double number = m_value.toDouble();
    const QString shown =
        m_typing || m_displayFormat.isEmpty() ? plainText(number) : FormatFloat(m_displayFormat, number);
    if (shown == text())
        return; // a selection made for typing stays
    setText(shown);
    // Shown, not typed: the value reads from its first character.
    if (!hasFocus())
        setCursorPosition(0);
}

void DecimalEdit::onTextEdited(const QString& text) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    // "-" or "." alone is a number still being typed: no value yet.
    m_value = ok ? QVariant(number) : QVariant();
    emit valueEdited();
}

void DecimalEdit::tellTooLarge() {
    const QString text = m_valueName.isEmpty() ? QStringLiteral("Число вне допустимого диапазона")
                                               : outOfRangeText(m_valueName);
    QToolTip::showText(mapToGlobal(rect().bottomLeft()), text, this);
}

void DecimalEdit::focusInEvent(QFocusEvent* event) {
    // A value selected whole stays selected as the plain number replaces the formatted one.
    const bool wholeSelected = !text().isEmpty() && selectedText() == text();
    m_typing = true;
    showValue();
    QLineEdit::focusInEvent(event);
    if (wholeSelected)
        selectAll();
}

void DecimalEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up menu of the edit itself takes the focus only for a moment.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    m_typing = false;
    showValue();
}

} // namespace kalvero
