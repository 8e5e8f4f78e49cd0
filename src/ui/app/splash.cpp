/*
 * A frameless splash window shown while the program starts: a boxed frame holding a large bold
 * title over the version text. showAndHold paints the window at once, then runs a local event loop
 * that a single-shot timer ends. During the hold, painting goes on but user input is not
 * processed.
 */
#include "ui/app/splash.h"

#include "core/data/config.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvero {

TSplash::TSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Splash"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(2);

    auto* title = new QLabel(QStringLiteral("Kalvero"), frame);
    title->setObjectName(QStringLiteral("L_Title"));
    QFont big = title->font();
    // Triples the label's default point size; for example, 9 points becomes 27.
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    auto* version = new QLabel(kVersionText, frame);
    version->setObjectName(QStringLiteral("L_Ver"));
    version->setAlignment(Qt::AlignCenter);

    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(40, 30, 40, 30);
    inner->addWidget(title);
    inner->addWidget(version);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

void TSplash::showAndHold(int milliseconds) {
    show();
    raise();
    // repaint paints at once, so the window appears before the hold even while start-up keeps the
    // event queue busy.
    repaint();
    QApplication::processEvents();
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace kalvero
