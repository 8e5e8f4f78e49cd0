#pragma once
// TSpeedForm: a small dialog carried inside its owner window. The dialog's
// controls live on a panel of the owner (bound to its data, handled by its
// slots); ShowModal builds a dialog, moves the panel into it, runs it modally
// and moves the panel back, so the controls keep their values between showings.

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QScrollArea;

namespace kalvero {

class TSpeedForm;

// The dialog built for one showing. Every way of closing it goes through done(),
// which asks the owner's closeQuery first.
class TTaskBarForm : public QDialog {
    Q_OBJECT
public:
    explicit TTaskBarForm(TSpeedForm* speedForm, QWidget* parent);
    ~TTaskBarForm() override;

    void done(int result) override;
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class TSpeedForm;
    // Ends the showing without asking the owner (the speed form is going away).
    void forceDone(int result);

    TSpeedForm* m_speedForm; // null once released by the speed form
};

class TSpeedForm : public QWidget {
    Q_OBJECT
    // Published so that language files reach the dialog's title.
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    enum TStyle { dsIcon, dsWindow };
    enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
    enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };

    static constexpr int ResultNone = 0;
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;
    static constexpr int ResultAlreadyShowing = -1;
    // Frame around the panel while docked: 4 pixels at the sides and bottom,
    // a caption strip of 23 pixels on top.
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;

    explicit TSpeedForm(QWidget* owner);
    ~TSpeedForm() override;

    // The container on which the pop-up's controls are laid out.
    QWidget* panel() const { return m_content; }
    QScrollArea* scrollArea() const { return m_panel; }

    // The built dialog while it exists, else null.
    TTaskBarForm* form() const { return m_form; }

    int ShowModal();
    void Show();
    void Hide();
    void Close();
    bool isShowingModal() const { return m_modal; }

    int modalResult() const { return m_modalResult; }
    // Ends a modal showing when not ResultNone.
    void setModalResult(int result);
    // A button carrying a modal result closes the dialog with it after the
    // button's own clicked handlers have run.
    static void setModalResult(QAbstractButton* button, int result);
    static int buttonModalResult(const QAbstractButton* button);

    // Width and height of the whole speed form; the panel is 8 and 27 pixels smaller.
    void setWidth(int width);
    void setHeight(int height);
    int clientWidth() const;
    int clientHeight() const;
    void setClientWidth(int width);
    void setClientHeight(int height);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    TStyle style() const { return m_style; }
    void setStyle(TStyle style);
    TBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle borderStyle);
    int borderIcons() const { return m_borderIcons; }
    void setBorderIcons(int icons);
    TPosition position() const { return m_position; }
    void setPosition(TPosition position);
    bool stayOnTop() const { return m_stayOnTop; }
    void setStayOnTop(bool stayOnTop);
    bool showOnTaskBar() const { return m_showOnTaskBar; }
    void setShowOnTaskBar(bool show);
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool autoScroll);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    // Normal or maximised; minimised is refused (returns false).
    Qt::WindowState windowStateWhenShown() const { return m_windowState; }
    bool setWindowStateWhenShown(Qt::WindowState state);
    QWidget* activeControl() const { return m_activeControl; }
    // The control that takes the focus when the dialog shows, its text
    // selected. Only a control on the panel may be named; returns false otherwise.
    bool setActiveControl(QWidget* control);
    // Puts the focus into a control that asks for a value, its text selected.
    static void focusValue(QWidget* control);

    void setVisible(bool visible) override;

signals:
    void showing();                  // the dialog is being shown
    void closeQuery(bool& canClose); // clear canClose to keep the dialog open
    void closing();                  // the dialog closes (after closeQuery allowed it)

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TTaskBarForm;

    void buildForm();
    void applyFormFlags();
    void placeForm();
    void movePanelBack();
    void releaseForm();
    void adoptStrayChildren();
    void connectResultButtons();
    void disconnectResultButtons();
    void onResultButtonReleased();
    void onResultButtonClicked();
    void onFormDone(int result);
    void placePanel();
    void fitToContent();
    Qt::Edges edgesAt(const QPoint& pos) const;

    QScrollArea* m_panel;
    QWidget* m_content;
    QPointer<TTaskBarForm> m_form;
    bool m_modal = false;
    int m_modalResult = ResultNone;
    bool m_resultWrittenInClick = false;

    QString m_caption;
    TStyle m_style = dsWindow;
    TBorderStyle m_borderStyle = bsDialog;
    int m_borderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition m_position = poScreenCenter;
    bool m_stayOnTop = false;
    bool m_showOnTaskBar = false;
    bool m_autoScroll = true;
    QIcon m_icon;
    Qt::WindowState m_windowState = Qt::WindowNoState;
    QPointer<QWidget> m_activeControl;

    // Dragging and resizing while docked and visible.
    Qt::Edges m_dragEdges;
    bool m_dragging = false;
    QPoint m_dragStart;
    QRect m_dragGeometry;
};

} // namespace kalvero
