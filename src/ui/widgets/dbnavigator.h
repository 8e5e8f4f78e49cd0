#pragma once
// Record navigator: buttons that move through a dataset and edit it (first,
// prior, next, last, insert, delete, edit, post, cancel, refresh). Each button
// is enabled by the dataset's state and position. After its own action the
// navigator tells the window which button was pressed.

#include "core/data/dataset.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;

namespace kalvero {

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum NavigateBtn {
        nbFirst,
        nbPrior,
        nbNext,
        nbLast,
        nbInsert,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh
    };
    static constexpr int ButtonCount = nbRefresh + 1;

    explicit DBNavigator(QWidget* parent = nullptr);

    Dataset* dataset() const { return m_dataset; }
    void setDataset(Dataset* dataset);

    // Which buttons are shown.
    void setVisibleButtons(const QList<NavigateBtn>& buttons);
    QList<NavigateBtn> visibleButtons() const;
    // Hints in button order (first .. refresh); missing ones stay as they are.
    void setHints(const QStringList& hints);
    QStringList hints() const;
    void setHint(NavigateBtn button, const QString& hint);

    // Ask "Delete selected record?" before deleting (on by default).
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    bool confirmDelete() const { return m_confirmDelete; }

    QToolButton* button(NavigateBtn button) const { return m_buttons[button]; }
    static QString buttonName(NavigateBtn button); // objectName: "nbFirst" ...

    // Presses a button as the user would (an enabled, visible one or not: the
    // dataset decides); errors are shown with MsgError.
    void BtnClick(NavigateBtn button);

    // Called before a button's action; clear `allow` to skip the action.
    std::function<void(DBNavigator*, NavigateBtn, bool& allow)> BeforeAction;

signals:
    // After the button's action (also when the deletion was declined).
    void clicked(DBNavigator::NavigateBtn button);

private:
    void updateButtons();
    void perform(NavigateBtn button);

    QPointer<Dataset> m_dataset;
    QToolButton* m_buttons[ButtonCount];
    bool m_confirmDelete = true;
};

} // namespace kalvero
