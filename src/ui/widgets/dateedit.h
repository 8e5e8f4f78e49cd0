#pragma once
// DateEdit: a date field shown as dd.mm.yyyy. The user types a date or picks
// one from a drop-down calendar (Russian month and weekday names, weeks from
// Monday) that has a "Сегодня" button. An empty field holds the null date.

#include <QDate>
#include <QLineEdit>

class QAction;
class QCalendarWidget;
class QFrame;
class QPushButton;

namespace kalvero {

class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    ~DateEdit() override;

    // The tool tip of every date field's calendar button (the language in force sets it).
    static void setCalendarHint(const QString& hint);

    // The null date when the field is empty.
    QDate date() const { return m_date; }
    void setDate(const QDate& date);

    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;
    QFrame* popup() const { return m_popup; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* todayButton() const { return m_todayButton; }

    // "d.m.yyyy" with one or two digits for day and month; with `complete`
    // also "d.m.yy" (20yy) and "ddmmyyyy". An invalid or partial text gives the null date.
    static QDate parse(const QString& text, bool complete);
    static QString format(const QDate& date);

signals:
    // The user changed the date (typing, calendar, "Сегодня", clearing).
    void dateEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPopup();
    void fitMonthButton();
    void onTextEdited(const QString& text);
    void commitText();
    void pick(const QDate& date);
    void changeByUser(const QDate& date);

    QDate m_date;
    QAction* m_dropDown = nullptr;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_todayButton = nullptr;
};

} // namespace kalvero
