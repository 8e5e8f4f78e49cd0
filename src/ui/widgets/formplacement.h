#pragma once
// Keeps a window's placement in a section of the settings store: saved when
// the window is hidden (closed), read back each time it is shown.
//
// Values: "Left", "Top", "Right", "Bottom" (the last two only for windows
// whose size the user can change), "Maximized", "Saved" = true. Section names
// are compared without regard to case, as in the registry.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QSettings;
class QWidget;

namespace kalvero {

class FormPlacement : public QObject {
    Q_OBJECT
public:
    // Watches `window` (and is owned by it). The store must outlive the keeper.
    FormPlacement(QWidget* window, QSettings& store, const QString& section);

    QString section() const { return m_section; }

    void save();
    // Applies the saved placement; false when none is saved.
    bool restore();

    // The existing group of `store` (at its current level) whose name equals
    // `section` ignoring case, else `section` itself.
    static QString findSection(QSettings& store, const QString& section);
    // A saved position on no monitor goes back to the primary screen's origin.
    static QPoint onScreen(const QPoint& position);
    // A window's first size: `wanted`, within the primary screen's free area
    // (less a margin for the window frame).
    static QSize firstSize(const QSize& wanted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isResizable() const;

    QPointer<QWidget> m_window;
    QSettings& m_store;
    QString m_section;
};

} // namespace kalvero
