/*
 * Remembers a window's normal position, size and maximised state in a settings section and puts
 * them back. The object is a child of the window and filters its events: a non-spontaneous Show
 * calls restore and a non-spontaneous Hide calls save, so the owner only has to construct it
 * before the window is first shown. The section is looked up case-insensitively among existing
 * groups. When restoring, an off-screen position is moved onto a screen, and a saved size is
 * applied only to resizable windows.
 */
#include "ui/widgets/formplacement.h"

#include "core/data/inistore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace kalvero {

namespace {

const QString KeyLeft = QStringLiteral("Left");
const QString KeyTop = QStringLiteral("Top");
const QString KeyRight = QStringLiteral("Right");
const QString KeyBottom = QStringLiteral("Bottom");
const QString KeyMaximized = QStringLiteral("Maximized");
// Written as true by save; restore changes nothing while this key is missing or false.
const QString KeySaved = QStringLiteral("Saved");

} // namespace

FormPlacement::FormPlacement(QWidget* window, QSettings& store, const QString& section)
    : QObject(window), m_window(window), m_store(store), m_section(section) {
    window->installEventFilter(this);
}

// Returns the existing group whose name equals section ignoring case, so "Main" reuses a stored
// "MAIN"; when none matches, the name as given, which beginGroup then creates.
QString FormPlacement::findSection(QSettings& store, const QString& section) {
    const QStringList groups = store.childGroups();
    for (const QString& group : groups) {
        if (group.compare(section, Qt::CaseInsensitive) == 0)
            return group;
    }
    return section;
}

// Only the top-left corner is checked: a point inside no screen's geometry goes to the primary
// screen's top-left, or to (0,0) when there is no screen.
QPoint FormPlacement::onScreen(const QPoint& position) {
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->geometry().contains(position))
            return position;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint(0, 0);
}

// Caps the size at 97% of the width and 92% of the height of the primary screen's available area:
// on 1920x1040, a wanted 2000x1000 becomes 1862x956.
QSize FormPlacement::firstSize(const QSize& wanted) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const QSize area = screen->availableGeometry().size();
    return wanted.boundedTo(QSize(area.width() * 97 / 100, area.height() * 92 / 100));
}

// Equal minimum and maximum sizes mean a fixed-size window, for which only the position is saved
// and restored.
bool FormPlacement::isResizable() const {
    return m_window->minimumSize() != m_window->maximumSize();
}

void FormPlacement::save() {
    if (!m_window)
        return;
    // The normal position also for a maximised window, so that it comes back
    // to it when the user restores it.
    const QRect normal = m_window->isMaximized() || m_window->isMinimized() ? m_window->normalGeometry()
                                                                            : m_window->geometry();
    m_store.beginGroup(findSection(m_store, m_section));
    m_store.setValue(KeyLeft, normal.left());
    m_store.setValue(KeyTop, normal.top());
    // Right and Bottom are stored as edges: a window 800 wide at left 100 stores Right 900.
    if (isResizable()) {
        m_store.setValue(KeyRight, normal.left() + normal.width());
        m_store.setValue(KeyBottom, normal.top() + normal.height());
    }
    m_store.setValue(KeyMaximized, m_window->isMaximized());
    m_store.setValue(KeySaved, true);
    m_store.endGroup();
    syncSettingsOrTell(m_store);
}

bool FormPlacement::restore() {
    if (!m_window)
        return false;
    m_store.beginGroup(findSection(m_store, m_section));
    const bool saved = m_store.value(KeySaved, false).toBool();
    bool ok = saved;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool maximized = false;
    bool hasSize = false;
    if (saved) {
        bool okLeft = false, okTop = false;
        left = m_store.value(KeyLeft).toInt(&okLeft);
        top = m_store.value(KeyTop).toInt(&okTop);
        ok = okLeft && okTop;
        bool okRight = false, okBottom = false;
        right = m_store.value(KeyRight).toInt(&okRight);
        bottom = m_store.value(KeyBottom).toInt(&okBottom);
        // A size counts only if both edges read as integers and enclose a positive area; otherwise
        // the window keeps its current size.
        hasSize = okRight && okBottom && right > left && bottom > top;
        maximized = m_store.value(KeyMaximized, false).toBool();
    }
    m_store.endGroup();
    if (!ok)
        return false;

    // The window is un-maximised first so that setGeometry sets the normal geometry; maximising
    // again afterwards keeps that geometry for when the user restores it.
    if (m_window->isMaximized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    const QPoint position = onScreen(QPoint(left, top));
    QSize size = m_window->size();
    // The stored size is clamped between the window's current minimum and maximum sizes.
    if (hasSize && isResizable())
        size = QSize(right - left, bottom - top)
                   .expandedTo(m_window->minimumSize())
                   .boundedTo(m_window->maximumSize());
    m_window->setGeometry(QRect(position, size));
    if (maximized)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    return true;
}

// Saved on hide rather than on the close request: a refused close saves nothing.
// Spontaneous show and hide events are the window manager minimising and
// restoring the window, which are no new showing.
bool FormPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            restore();
        else if (event->type() == QEvent::Hide)
            save();
    }
    // The base result is false, so the window still receives every event.
    return QObject::eventFilter(watched, event);
}

} // namespace kalvero
