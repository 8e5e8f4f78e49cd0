/*
 * Start-up plumbing of the program. An application class turns exceptions that escape event
 * handlers into error messages. A watcher thread turns termination signals into an orderly exit of
 * every event loop. KalveroProgram creates the main window, configuration window, data module and
 * program windows in a fixed order. A flag set by the watcher lets later code ask whether the run
 * is ending because of a signal.
 */
#include "ui/app/startup.h"

#include "core/data/fdata.h"
#include "core/data/util.h"
#include "ui/app/fini.h"
#include "ui/app/programwindows.h"

#include <QLocale>
#include <atomic>
#include <exception>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdlib>
#include <thread>
#endif

namespace kalvero {

namespace {

// Written by the watcher thread and read from any thread through terminationRequested; being
// atomic, it needs no lock.
std::atomic<bool> g_terminationRequested{false};

} // namespace

bool KalveroApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // The one place where an error nobody caught reaches the user.
        MsgError(errorText(error));
    }
    // An event whose handler threw counts as not handled.
    return false;
}

void quitOnTerminationSignals() {
#ifdef Q_OS_UNIX
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&watched, signal);
    // Blocking must succeed before the watcher starts, because sigwait only takes blocked signals;
    // on failure the default signal actions stay in force.
    if (pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0)
        return;
    std::thread([watched] {
        for (;;) {
            int signal = 0;
            if (sigwait(&watched, &signal) != 0)
                continue;
            g_terminationRequested = true;
            QCoreApplication* app = QCoreApplication::instance();
            // With no application object, the process ends at once with 128 plus the signal
            // number, for example 143 for SIGTERM.
            if (!app)
                std::_Exit(128 + signal);
            // exit() rather than quit(): no close question, and nested loops end as well.
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
    }).detach();
#endif
}

bool terminationRequested() {
    return g_terminationRequested;
}

KalveroProgram::KalveroProgram() = default;
KalveroProgram::~KalveroProgram() {
    m_windows.reset(); // before the main window that parents it
}

bool KalveroProgram::create(const StartParams& params) {
    m_main = std::make_unique<TFMain>(params);
    if (m_main->alreadyRunning()) {
        m_main.reset();
        return false;
    }
    m_ini = std::make_unique<TFIni>(); // no parent: centred on the screen
    m_data = std::make_unique<TFData>();
    m_ini->setDataModule(m_data.get());
    m_main->setIniWindow(m_ini.get());
    m_main->setDataModule(m_data.get());
    // Connected before DataModuleCreate connects, so a failure during creation already fills the
    // configuration window's fields.
    QObject::connect(m_data.get(), &TFData::connectionFailed, m_ini.get(),
                     qOverload<const QString&, const QString&, const QString&>(&TFIni::setFields));
    m_data->DataModuleCreate();
    m_windows = std::make_unique<ProgramWindows>(*m_main, *m_data);
    return true;
}

} // namespace kalvero
