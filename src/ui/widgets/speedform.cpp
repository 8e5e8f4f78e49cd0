#include "ui/widgets/speedform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kalvero {

namespace {

const char* const ModalResultProperty = "modalResult";
constexpr int CaptionHeight = 23;
constexpr int Border = 4;
constexpr int MinimumDockedWidth = 104;
constexpr int MinimumDockedHeight = 28;

bool isFixedBorder(TSpeedForm::TBorderStyle style) {
    return style != TSpeedForm::bsSizeable && style != TSpeedForm::bsSizeToolWin;
}

} // namespace

// ---------------------------------------------------------------- TTaskBarForm

TTaskBarForm::TTaskBarForm(TSpeedForm* speedForm, QWidget* parent)
    : QDialog(parent), m_speedForm(speedForm) {}

// Destroyed by someone else while it holds the panel: rescue the panel first.
TTaskBarForm::~TTaskBarForm() {
    if (m_speedForm)
        m_speedForm->movePanelBack();
}

void TTaskBarForm::done(int result) {
    if (m_speedForm) {
        bool canClose = true;
        emit m_speedForm->closeQuery(canClose);
        if (!canClose) {
            m_speedForm->m_modalResult = TSpeedForm::ResultNone;
            return;
        }
        m_speedForm->m_modalResult = result;
        emit m_speedForm->closing();
    }
    QDialog::done(result);
}

void TTaskBarForm::accept() {
    done(TSpeedForm::ResultOk);
}

// Escape and the close box both end up here.
void TTaskBarForm::reject() {
    done(TSpeedForm::ResultCancel);
}

void TTaskBarForm::forceDone(int result) {
    QDialog::done(result);
}

void TTaskBarForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_speedForm)
        return;
    // The owner's handlers may lay out the panel (an edit panel builds its
    // editors) and name the control that asks for the value.
    emit m_speedForm->showing();
    if (!m_speedForm)
        return;
    m_speedForm->fitToContent();
    if (QWidget* control = m_speedForm->activeControl())
        TSpeedForm::focusValue(control);
}

// ------------------------------------------------------------------ TSpeedForm

TSpeedForm::TSpeedForm(QWidget* owner) : QWidget(owner ? owner->window() : nullptr) {
    m_panel = new QScrollArea(this);
    m_panel->setObjectName(QStringLiteral("SpeedPanel"));
    m_panel->setFrameShape(QFrame::NoFrame);
    m_panel->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("SpeedPanelClient"));
    m_panel->setWidget(m_content);
    // Invisible while docked: the user only ever sees the dialog.
    QWidget::setVisible(false);
    resize(200, 150);
    placePanel();
}

TSpeedForm::~TSpeedForm() {
    if (!m_form)
        return;
    // The panel lives in the form now and goes with it.
    TTaskBarForm* form = m_form;
    form->m_speedForm = nullptr;
    if (m_modal)
        form->forceDone(ResultCancel);
    else
        form->hide();
    form->deleteLater();
}

int TSpeedForm::ShowModal() {
    if (m_modal || (m_form && m_form->isVisible()))
        return ResultAlreadyShowing;
    adoptStrayChildren();
    if (!m_form)
        buildForm();

    QPointer<TSpeedForm> self(this);
    QPointer<TTaskBarForm> form = m_form;
    m_modal = true;
    m_modalResult = ResultNone;
    connectResultButtons();
    // The panel goes back to the owner however the showing ends.
    struct Restore {
        QPointer<TSpeedForm>& speedForm;
        ~Restore() {
            if (!speedForm)
                return;
            speedForm->m_modal = false;
            speedForm->movePanelBack();
            speedForm->releaseForm();
        }
    } restore{self};

    int result = form->exec();
    if (result == ResultNone) // the dialog was destroyed under us
        result = ResultCancel;
    if (self)
        m_modalResult = result;
    return result;
}

void TSpeedForm::Show() {
    if (m_modal)
        return;
    adoptStrayChildren();
    if (!m_form)
        buildForm();
    connectResultButtons();
    m_form->show();
    m_form->raise();
}

void TSpeedForm::Hide() {
    if (!m_modal && m_form)
        m_form->hide();
}

void TSpeedForm::Close() {
    if (!m_form)
        return;
    if (m_modal) {
        setModalResult(ResultCancel);
        return;
    }
    m_form->hide();
    movePanelBack();
    // May be called from a handler of the form itself: let it unwind first.
    TTaskBarForm* form = m_form;
    m_form = nullptr;
    form->m_speedForm = nullptr;
    form->deleteLater();
}

void TSpeedForm::setModalResult(int result) {
    m_modalResult = result;
    m_resultWrittenInClick = true;
    if (result != ResultNone && m_form && m_form->isVisible())
        m_form->done(result);
}

void TSpeedForm::setModalResult(QAbstractButton* button, int result) {
    button->setProperty(ModalResultProperty, result);
}

int TSpeedForm::buttonModalResult(const QAbstractButton* button) {
    return button->property(ModalResultProperty).toInt();
}

// Connected while a form exists. Being connected after the owner's own
// handlers, the result is applied once they have all run.
void TSpeedForm::connectResultButtons() {
    const auto buttons = m_content->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        if (buttonModalResult(button) == ResultNone)
            continue;
        connect(button, &QAbstractButton::released, this, &TSpeedForm::onResultButtonReleased,
                Qt::UniqueConnection);
        connect(button, &QAbstractButton::clicked, this, &TSpeedForm::onResultButtonClicked,
                Qt::UniqueConnection);
    }
}

// Handlers connected between showings must again run before ours.
void TSpeedForm::disconnectResultButtons() {
    const auto buttons = m_content->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        disconnect(button, nullptr, this, nullptr);
}

void TSpeedForm::onResultButtonReleased() {
    m_resultWrittenInClick = false;
}

void TSpeedForm::onResultButtonClicked() {
    auto* button = qobject_cast<QAbstractButton*>(sender());
    // A handler that set the result itself (ResultNone keeps the dialog open) wins.
    if (!button || m_resultWrittenInClick || !m_form || !m_form->isVisible())
        return;
    const int result = buttonModalResult(button);
    if (result != ResultNone)
        setModalResult(result);
}

void TSpeedForm::buildForm() {
    placePanel();
    m_form = new TTaskBarForm(this, m_showOnTaskBar ? nullptr : window());
    m_form->setObjectName(objectName());
    m_form->setWindowTitle(m_caption);
    if (!m_icon.isNull())
        m_form->setWindowIcon(m_icon);
    m_form->setFont(font());
    m_form->setPalette(palette());
    m_form->setEnabled(isEnabled());
    applyFormFlags();

    const QSize clientSize = m_panel->size();
    auto* layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_panel);
    m_panel->show();
    if (isFixedBorder(m_borderStyle))
        m_form->setFixedSize(clientSize);
    else
        m_form->resize(clientSize);
    placeForm();
    if (m_windowState == Qt::WindowMaximized)
        m_form->setWindowState(Qt::WindowMaximized);
}

// Changing flags re-creates the native window, which would end a modal
// showing: during one the new values wait for the next showing.
void TSpeedForm::applyFormFlags() {
    if (!m_form || m_modal)
        return;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin)
        flags = Qt::Tool | Qt::CustomizeWindowHint;
    if (m_borderStyle == bsNone)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::WindowTitleHint;
    if (m_borderIcons & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // As with any dialog border, minimise and maximise only on ordinary windows.
    if ((m_borderIcons & biSystemMenu) && (m_borderStyle == bsSingle || m_borderStyle == bsSizeable)) {
        if (m_borderIcons & biMinimize)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_borderIcons & biMaximize)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    if (m_borderIcons & biHelp)
        flags |= Qt::WindowContextHelpButtonHint;
    if (m_stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;

    const bool wasVisible = m_form->isVisible();
    QWidget* parent = m_showOnTaskBar ? nullptr : window();
    if (m_form->parentWidget() != parent)
        m_form->setParent(parent, flags);
    else if (m_form->windowFlags() != flags)
        m_form->setWindowFlags(flags);
    if (wasVisible && !m_form->isVisible())
        m_form->show();
}

void TSpeedForm::placeForm() {
    const QSize size = m_form->size();
    QRect area;
    switch (m_position) {
    case poDesigned:
        m_form->move(parentWidget() ? parentWidget()->mapToGlobal(pos()) : pos());
        return;
    case poOwnerFormCenter:
        if (window() != this) {
            area = window()->frameGeometry();
            break;
        }
        [[fallthrough]];
    case poScreenCenter: {
        QScreen* screen = window()->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
        break;
    }
    }
    QRect frame(QPoint(), size);
    frame.moveCenter(area.center());
    m_form->move(frame.topLeft());
}

// The dialog may have been resized by the user: the speed form takes the
// panel's last size, so the next showing opens with it.
void TSpeedForm::movePanelBack() {
    disconnectResultButtons();
    const QSize panelSize = m_panel->size();
    if (m_form && m_form->layout())
        m_form->layout()->removeWidget(m_panel);
    m_panel->setParent(this);
    setWidth(panelSize.width() + FrameWidth);
    setHeight(panelSize.height() + FrameHeight);
    m_panel->show();
}

void TSpeedForm::releaseForm() {
    if (!m_form)
        return;
    TTaskBarForm* form = m_form;
    m_form = nullptr;
    form->m_speedForm = nullptr;
    // The modal loop has returned: nothing of the form is on the stack any more.
    delete form;
}

void TSpeedForm::placePanel() {
    if (m_panel->parentWidget() != this)
        return;
    m_panel->setGeometry(Border, CaptionHeight, qMax(0, width() - FrameWidth),
                         qMax(0, height() - FrameHeight));
}

// Controls put onto the speed form itself belong on the panel.
void TSpeedForm::adoptStrayChildren() {
    if (m_style == dsIcon || !m_panel)
        return;
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child == m_panel || child->isWindow())
            continue;
        const bool hidden = child->isHidden();
        const QPoint pos = child->pos();
        child->setParent(m_content);
        child->move(pos);
        child->setVisible(!hidden);
    }
}

// A hidden widget gets its resize event only when shown: place the panel now.
void TSpeedForm::setWidth(int width) {
    resize(width, height());
    placePanel();
}

void TSpeedForm::setHeight(int height) {
    resize(width(), height);
    placePanel();
}

int TSpeedForm::clientWidth() const {
    return m_panel->parentWidget() == this ? qMax(0, width() - FrameWidth) : m_panel->width();
}

int TSpeedForm::clientHeight() const {
    return m_panel->parentWidget() == this ? qMax(0, height() - FrameHeight) : m_panel->height();
}

void TSpeedForm::setClientWidth(int width) {
    setWidth(width + FrameWidth);
}

void TSpeedForm::setClientHeight(int height) {
    setHeight(height + FrameHeight);
}

void TSpeedForm::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TSpeedForm::setStyle(TStyle style) {
    m_style = style;
    if (style == dsIcon)
        QWidget::setVisible(false);
    update();
}

void TSpeedForm::setBorderStyle(TBorderStyle borderStyle) {
    m_borderStyle = borderStyle;
}

void TSpeedForm::setBorderIcons(int icons) {
    m_borderIcons = icons;
    applyFormFlags();
}

void TSpeedForm::setPosition(TPosition position) {
    m_position = position;
    if (m_form)
        placeForm();
}

void TSpeedForm::setStayOnTop(bool stayOnTop) {
    m_stayOnTop = stayOnTop;
}

void TSpeedForm::setShowOnTaskBar(bool show) {
    if (m_showOnTaskBar == show)
        return;
    m_showOnTaskBar = show;
    applyFormFlags();
}

void TSpeedForm::setAutoScroll(bool autoScroll) {
    m_autoScroll = autoScroll;
    const Qt::ScrollBarPolicy policy = autoScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_panel->setHorizontalScrollBarPolicy(policy);
    m_panel->setVerticalScrollBarPolicy(policy);
}

void TSpeedForm::setIcon(const QIcon& icon) {
    m_icon = icon;
    if (m_form)
        m_form->setWindowIcon(icon);
    update();
}

bool TSpeedForm::setWindowStateWhenShown(Qt::WindowState state) {
    if (state == Qt::WindowMinimized)
        return false;
    m_windowState = state;
    return true;
}

void TSpeedForm::focusValue(QWidget* control) {
    control->setFocus(Qt::OtherFocusReason);
    // Typing replaces the value shown rather than adding to it.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

// A pop-up opens no smaller than its controls need: nothing behind a scroll
// bar at the first sight. The width grows only to the controls' minimum (an
// edit panel narrows its editors to the width there is), the height to what
// they ask for, both within the screen.
void TSpeedForm::fitToContent() {
    if (!m_form || !m_content->layout())
        return;
    m_content->layout()->activate();
    const QSize now = m_panel->size();
    QSize wanted(std::max(now.width(), m_content->minimumSizeHint().width()),
                 std::max(now.height(), m_content->sizeHint().height()));
    if (const QScreen* screen = m_form->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize frame = m_form->frameGeometry().size() - m_form->size();
        wanted = wanted.boundedTo(area.size() - frame).expandedTo(now);
    }
    if (wanted == now)
        return;
    if (isFixedBorder(m_borderStyle))
        m_form->setFixedSize(wanted);
    else
        m_form->resize(wanted);
    placeForm();
}

bool TSpeedForm::setActiveControl(QWidget* control) {
    adoptStrayChildren();
    if (control && !m_content->isAncestorOf(control))
        return false;
    m_activeControl = control;
    return true;
}

void TSpeedForm::setVisible(bool visible) {
    QWidget::setVisible(visible && m_style != dsIcon);
}

// Always directly on the owner window, in front of its other controls.
bool TSpeedForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget() && !parentWidget()->isWindow()) {
        QWidget* owner = parentWidget()->window();
        const QPoint ownerPos = mapTo(owner, QPoint());
        const bool hidden = isHidden();
        setParent(owner);
        move(ownerPos);
        setVisible(!hidden);
        raise();
    }
    return handled;
}

void TSpeedForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanel();
}

void TSpeedForm::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A child is only half built when it is added: take it over once control
    // is back in the event loop, and in any case before the next showing.
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
        QMetaObject::invokeMethod(this, &TSpeedForm::adoptStrayChildren, Qt::QueuedConnection);
}

// The docked look (a small window inside the owner) is never shown by the
// program; it only helps while laying out a pop-up.
void TSpeedForm::paintEvent(QPaintEvent*) {
    if (m_style != dsWindow)
        return;
    QPainter painter(this);
    const bool active = isAncestorOf(QApplication::focusWidget());
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect strip(Border, Border, width() - FrameWidth, CaptionHeight - Border - 1);
    painter.fillRect(strip, palette().color(group, QPalette::Highlight));
    int textLeft = strip.left() + 2;
    const QIcon icon = m_icon.isNull() ? QApplication::windowIcon() : m_icon;
    if (!icon.isNull()) {
        icon.paint(&painter, QRect(textLeft, strip.top() + 1, strip.height() - 2, strip.height() - 2));
        textLeft += strip.height();
    }
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(group, QPalette::HighlightedText));
    painter.drawText(strip.adjusted(textLeft - strip.left(), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     m_caption);
}

Qt::Edges TSpeedForm::edgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    if (pos.x() < Border)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - Border)
        edges |= Qt::RightEdge;
    if (pos.y() < Border)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - Border)
        edges |= Qt::BottomEdge;
    return edges;
}

void TSpeedForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isWindow()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragEdges = edgesAt(event->position().toPoint());
    m_dragging = m_dragEdges || event->position().y() < CaptionHeight;
    m_dragStart = event->globalPosition().toPoint();
    m_dragGeometry = geometry();
}

void TSpeedForm::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_dragStart;
    if (!m_dragEdges) {
        move(m_dragGeometry.topLeft() + delta);
        return;
    }
    QRect geometry = m_dragGeometry;
    if (m_dragEdges & Qt::LeftEdge)
        geometry.setLeft(qMin(geometry.left() + delta.x(), geometry.right() - MinimumDockedWidth + 1));
    if (m_dragEdges & Qt::RightEdge)
        geometry.setRight(qMax(geometry.right() + delta.x(), geometry.left() + MinimumDockedWidth - 1));
    if (m_dragEdges & Qt::TopEdge)
        geometry.setTop(qMin(geometry.top() + delta.y(), geometry.bottom() - MinimumDockedHeight + 1));
    if (m_dragEdges & Qt::BottomEdge)
        geometry.setBottom(qMax(geometry.bottom() + delta.y(), geometry.top() + MinimumDockedHeight - 1));
    setGeometry(geometry);
}

void TSpeedForm::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace kalvero
