/*
 * Builds a row of tool buttons, one per NavigateBtn, whose name, symbol and tooltip come from
 * kLooks in enum order. updateButtons derives each button's enabled state from the dataset's
 * activity, edit state, read-only flag, position and record count, and runs on every dataset
 * signal it connects. A click goes through BtnClick: the optional BeforeAction hook may veto,
 * perform calls the matching dataset method inside runDataAction, and then the buttons are updated
 * and clicked is emitted.
 */
#include "ui/widgets/dbnavigator.h"

#include "core/data/util.h"
#include "ui/widgets/dataguard.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kalvero {

namespace {

// kLooks below is indexed by NavigateBtn value, so its entries must stay in enum order.
struct ButtonLook {
    const char* name;
    const char* symbol;
    const char* hint;
};

// Plain symbols keep the buttons readable on every platform style.
constexpr ButtonLook kLooks[DBNavigator::ButtonCount] = {
    {"nbFirst", "|◀", "First record"},  {"nbPrior", "◀", "Prior record"},
    {"nbNext", "▶", "Next record"},     {"nbLast", "▶|", "Last record"},
    {"nbInsert", "+", "Insert record"}, {"nbDelete", "−", "Delete record"},
    {"nbEdit", "✎", "Edit record"},     {"nbPost", "✓", "Post edit"},
    {"nbCancel", "✕", "Cancel edit"},   {"nbRefresh", "↻", "Refresh data"},
};

const QString kDeleteQuestion = QStringLiteral("Delete selected record?");

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kLooks[i].name));
        b->setText(QString::fromUtf8(kLooks[i].symbol));
        b->setToolTip(QString::fromLatin1(kLooks[i].hint));
        b->setAutoRaise(true);
        // NoFocus keeps a click from taking the focus away from a bound editor.
        b->setFocusPolicy(Qt::NoFocus);
        // i is captured by value so each button passes its own enum value.
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(NavigateBtn(i)); });
        layout->addWidget(b);
        m_buttons[i] = b;
    }
    updateButtons();
}

QString DBNavigator::buttonName(NavigateBtn button) {
    return QString::fromLatin1(kLooks[button].name);
}

void DBNavigator::setDataset(Dataset* dataset) {
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (m_dataset) {
        connect(m_dataset, &Dataset::dataReset, this, &DBNavigator::updateButtons);
        connect(m_dataset, &Dataset::currentChanged, this, &DBNavigator::updateButtons);
        connect(m_dataset, &Dataset::stateChanged, this, &DBNavigator::updateButtons);
        connect(m_dataset, &Dataset::rowInserted, this, &DBNavigator::updateButtons);
        connect(m_dataset, &Dataset::rowRemoved, this, &DBNavigator::updateButtons);
        // Queued, so by the time it runs m_dataset is null and every button is disabled.
        connect(m_dataset, &QObject::destroyed, this, &DBNavigator::updateButtons, Qt::QueuedConnection);
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(const QList<NavigateBtn>& buttons) {
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.contains(NavigateBtn(i)));
}

QList<DBNavigator::NavigateBtn> DBNavigator::visibleButtons() const {
    QList<NavigateBtn> shown;
    for (int i = 0; i < ButtonCount; ++i)
        if (!m_buttons[i]->isHidden())
            shown << NavigateBtn(i);
    return shown;
}

void DBNavigator::setHints(const QStringList& hints) {
    for (int i = 0; i < ButtonCount && i < hints.size(); ++i)
        m_buttons[i]->setToolTip(hints[i]);
}

QStringList DBNavigator::hints() const {
    QStringList all;
    for (const QToolButton* b : m_buttons)
        all << b->toolTip();
    return all;
}

void DBNavigator::setHint(NavigateBtn button, const QString& hint) {
    m_buttons[button]->setToolTip(hint);
}

void DBNavigator::updateButtons() {
    const bool active = m_dataset && m_dataset->isActive();
    const bool editing = active && m_dataset->isEditing();
    const bool canModify = active && !m_dataset->isReadOnly();
    const int recNo = active ? m_dataset->recNo() : -1;
    const int count = active ? m_dataset->recordCount() : 0;
    const bool up = active && recNo > 0;
    // Example: five records on recNo 4: up is true and down false, so First and Prior are enabled
    // and Next and Last are not; with no current record (-1) all four are off.
    const bool down = active && recNo >= 0 && recNo < count - 1;
    m_buttons[nbFirst]->setEnabled(up);
    m_buttons[nbPrior]->setEnabled(up);
    m_buttons[nbNext]->setEnabled(down);
    m_buttons[nbLast]->setEnabled(down);
    m_buttons[nbInsert]->setEnabled(canModify);
    // Delete needs at least one record; insert only needs a writable dataset.
    m_buttons[nbDelete]->setEnabled(canModify && count > 0);
    m_buttons[nbEdit]->setEnabled(canModify && !editing);
    m_buttons[nbPost]->setEnabled(canModify && editing);
    m_buttons[nbCancel]->setEnabled(canModify && editing);
    m_buttons[nbRefresh]->setEnabled(active);
}

void DBNavigator::BtnClick(NavigateBtn button) {
    if (!m_dataset || !m_dataset->isActive())
        return;
    bool allow = true;
    // The hook may clear allow to skip the action.
    if (BeforeAction)
        BeforeAction(this, button, allow);
    // A vetoed action still updates the buttons and emits clicked; only a failed action returns
    // early without either.
    if (allow && !runDataAction([&] { perform(button); }))
        return;
    updateButtons();
    emit clicked(button);
}

void DBNavigator::perform(NavigateBtn button) {
    Dataset& ds = *m_dataset;
    switch (button) {
    case nbFirst:
        ds.first();
        break;
    case nbPrior:
        ds.prior();
        break;
    case nbNext:
        ds.next();
        break;
    case nbLast:
        ds.last();
        break;
    case nbInsert:
        ds.insert();
        break;
    case nbDelete:
        // An empty dataset makes Delete do nothing, without asking.
        if (ds.isEmpty())
            break;
        // A declined confirmation skips the removal, but the click still counts as done, so
        // clicked is emitted.
        if (!m_confirmDelete || MsgConfirm(kDeleteQuestion))
            ds.remove();
        break;
    case nbEdit:
        ds.edit();
        break;
    case nbPost:
        ds.post();
        break;
    case nbCancel:
        ds.cancel();
        break;
    case nbRefresh:
        ds.refresh();
        break;
    }
}

} // namespace kalvero
