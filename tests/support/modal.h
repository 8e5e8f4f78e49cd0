#pragma once
// Drives modal windows from a test: the action runs inside the window's own
// event loop once it is the active modal window.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Runs `action` once the modal window named `name` shows. A window that never
// comes is reported and whatever modal window is open instead is closed, so
// the test fails instead of hanging.
inline void whenModal(const QString& name, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("whenModal"));
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == name && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (++*ticks < 600)
            return;
        timer->stop();
        timer->deleteLater();
        qWarning("modal window %s did not show", qPrintable(name));
        if (modal)
            modal->close();
    });
    timer->start();
}

// Stops the waits that are still pending (a window that did not come) and
// returns how many there were, so that none reaches into the next test.
inline int dropPendingModals() {
    int pending = 0;
    for (QTimer* timer :
         qApp->findChildren<QTimer*>(QStringLiteral("whenModal"), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            ++pending;
        delete timer;
    }
    return pending;
}

template <class T> T* child(QObject* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}
