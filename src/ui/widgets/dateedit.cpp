/*
 * A line edit that holds a date as dd.MM.yyyy. A validator lets only partial date shapes through
 * while typing. Each edit of the text updates the held date only once a whole date is there.
 * Leaving the field parses looser forms and rewrites the text to the held date. The calendar
 * pop-up and its "Сегодня" button go through pick. changeByUser is the one place dateEdited is
 * emitted, and only on a real change; setDate never emits. A static registry of live edits lets
 * setCalendarHint retitle every calendar button at once.
 */
#include "ui/widgets/dateedit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvero {

namespace {

// What may stand in the field while a date is being typed.
const QRegularExpression TypingPattern(QStringLiteral(R"(\d{0,2}(\.\d{0,2}(\.\d{0,4})?)?|\d{0,8})"));

// Dates typed with a comma or slash are meant the same.
class DateValidator : public QRegularExpressionValidator {
public:
    using QRegularExpressionValidator::QRegularExpressionValidator;
    // The input is changed in place before matching, so "01/02" is shown and checked as "01.02".
    State validate(QString& input, int& pos) const override {
        for (QChar& c : input) {
            if (c == QLatin1Char(',') || c == QLatin1Char('/'))
                c = QLatin1Char('.');
        }
        return QRegularExpressionValidator::validate(input, pos);
    }
};

// A function-local static, so the hint shared by all date fields exists before the first DateEdit
// is built.
QString& sharedCalendarHint() {
    static QString hint = QStringLiteral("Календарь (Alt+↓, F4)");
    return hint;
}

// Edits add themselves here in the constructor and leave in the destructor, so setCalendarHint
// only reaches live widgets.
QSet<DateEdit*>& liveDateEdits() {
    static QSet<DateEdit*> edits;
    return edits;
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new DateValidator(TypingPattern, this));
    m_dropDown = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_dropDown->setObjectName(QStringLiteral("DropDown"));
    m_dropDown->setToolTip(sharedCalendarHint());
    // One text for every date field, set through the main window's language texts.
    m_dropDown->setProperty("langHint", false);
    liveDateEdits().insert(this);
    connect(m_dropDown, &QAction::triggered, this, &DateEdit::showPopup);
    connect(this, &QLineEdit::textEdited, this, &DateEdit::onTextEdited);
    connect(this, &QLineEdit::editingFinished, this, &DateEdit::commitText);
    buildPopup();
}

void DateEdit::buildPopup() {
    // A child frame with Qt::Popup, so it floats above other windows and closes on a click outside
    // it.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("CalendarPopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setObjectName(QStringLiteral("Calendar"));
    // Russian names whatever the machine's locale.
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    fitMonthButton();
    m_todayButton = new QPushButton(QStringLiteral("Сегодня"), m_popup);
    m_todayButton->setObjectName(QStringLiteral("B_Today"));
    m_todayButton->setAutoDefault(false);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_calendar);
    layout->addWidget(m_todayButton);
    // A double-click gives both clicked and activated; the second pick finds the date unchanged,
    // so changeByUser emits nothing more.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::pick);
    connect(m_todayButton, &QPushButton::clicked, this, [this] { pick(QDate::currentDate()); });
}

// The month button draws the arrow of its menu over its text unless it is
// wide enough for the longest month name and the arrow side by side.
void DateEdit::fitMonthButton() {
    // Looked up by its object name inside QCalendarWidget; when no such child is found, the width
    // is left alone.
    auto* month = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    if (!month)
        return;
    const QLocale locale = m_calendar->locale();
    const QFontMetrics metrics = month->fontMetrics();
    int widest = 0;
    // Each month name is measured as the locale gives it and again with a capital first letter,
    // and the wider of the two is kept.
    for (int m = 1; m <= 12; ++m) {
        QString name = locale.standaloneMonthName(m, QLocale::LongFormat);
        widest = std::max(widest, metrics.horizontalAdvance(name));
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    const int arrow = month->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, month);
    // For example, a widest name of 70 px and an arrow of 10 px give a minimum width of 102 px.
    month->setMinimumWidth(widest + 2 * arrow + 12);
}

DateEdit::~DateEdit() {
    liveDateEdits().remove(this);
}

void DateEdit::setCalendarHint(const QString& hint) {
    sharedCalendarHint() = hint;
    for (DateEdit* edit : std::as_const(liveDateEdits()))
        edit->m_dropDown->setToolTip(hint);
}

QString DateEdit::format(const QDate& date) {
    // A null or invalid date shows as an empty field.
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate DateEdit::parse(const QString& text, bool complete) {
    static const QRegularExpression full(QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})$)"));
    static const QRegularExpression shortYear(QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})\.(\d{2})$)"));
    static const QRegularExpression digitsOnly(QStringLiteral(R"(^(\d{2})(\d{2})(\d{4})$)"));
    // The full form is tried first. Only when `complete` is set, "5.3.24" becomes 2024-03-05
    // (offset 2000), and "05032024" becomes 2024-03-05 with the offset reset to 0.
    QRegularExpressionMatch match = full.match(text);
    int yearOffset = 0;
    if (!match.hasMatch() && complete) {
        match = shortYear.match(text);
        yearOffset = 2000;
        if (!match.hasMatch()) {
            match = digitsOnly.match(text);
            yearOffset = 0;
        }
    }
    if (!match.hasMatch())
        return QDate();
    // QDate refuses impossible days (31.02) by itself.
    return QDate(match.captured(3).toInt() + yearOffset, match.captured(2).toInt(),
                 match.captured(1).toInt());
}

void DateEdit::setDate(const QDate& date) {
    // No signal here: only the user's changes emit dateEdited.
    m_date = date.isValid() ? date : QDate();
    setText(format(m_date));
}

void DateEdit::changeByUser(const QDate& date) {
    // An unchanged date emits nothing, so picking the date already typed stays quiet.
    if (date == m_date)
        return;
    m_date = date;
    emit dateEdited();
}

// Only a whole date (or an empty field) counts while typing; the rest waits
// until the user leaves the field.
void DateEdit::onTextEdited(const QString& text) {
    if (text.isEmpty()) {
        changeByUser(QDate());
        return;
    }
    // Parsed without `complete`, because "1.2.20" may still grow into "1.2.2024" and must not be
    // taken as 2020.
    const QDate typed = parse(text, false);
    if (typed.isValid())
        changeByUser(typed);
}

// A text that is no date goes back to the last date held.
void DateEdit::commitText() {
    const QString typed = text();
    // A non-empty text that is no date keeps m_date, and the text is then reset to it. For
    // example, "1.2.24" is shown again as "01.02.2024".
    const QDate date = typed.isEmpty() ? QDate() : parse(typed, true);
    if (typed.isEmpty() || date.isValid())
        changeByUser(date);
    if (text() != format(m_date))
        setText(format(m_date));
}

void DateEdit::pick(const QDate& date) {
    // The pop-up is hidden first, and the text is set before the signal, so a handler of
    // dateEdited already sees the new text.
    hidePopup();
    setText(format(date));
    changeByUser(date);
}

void DateEdit::showPopup() {
    // This covers the drop-down button and the keys alike: a read-only or disabled field opens no
    // calendar.
    if (isReadOnly() || !isEnabled())
        return;
    // The held date is preselected, or today's date when the field is empty.
    m_calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    m_popup->adjustSize();
    QPoint below = mapToGlobal(QPoint(0, height()));
    // Keep it on the screen: above the field when there is no room below.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = m_popup->sizeHint();
        if (below.y() + size.height() > area.bottom())
            below.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // qMax keeps the upper bound from falling below area.left() when the pop-up is wider than
        // the screen.
        below.setX(qBound(area.left(), below.x(), qMax(area.left(), area.right() - size.width())));
    }
    m_popup->move(below);
    m_popup->show();
    // Focus goes to the calendar, so arrow keys and Enter move and pick dates there.
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::hidePopup() {
    m_popup->hide();
}

bool DateEdit::isPopupVisible() const {
    return m_popup->isVisible();
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    // Alt+Down and F4 open the calendar and go no further; every other key keeps the line edit's
    // own handling.
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (altDown || event->key() == Qt::Key_F4) {
        showPopup();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace kalvero
