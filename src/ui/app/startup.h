#pragma once
// The program's start order: main window (single instance, settings store,
// configuration values), configuration window, data module (which connects).

#include "core/data/config.h"
#include "ui/app/fmain.h"

#include <QApplication>
#include <memory>

namespace kalvero {

class TFIni;
class TFData;
class ProgramWindows;

// Turns an exception that reaches the event loop into an error message
// instead of ending the program.
class KalveroApplication : public QApplication {
public:
    KalveroApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// SIGTERM, SIGINT and SIGHUP end the event loops so that the program ends
// normally, with its connection closed. The signals are blocked in every
// thread and taken by one watcher thread: a signal landing in a thread of the
// embedded Firebird engine leaves the engine unable to detach. Call first
// thing in main(), before any other thread exists.
void quitOnTerminationSignals();
// True once such a signal has arrived.
bool terminationRequested();

// The windows and the data module of one run, destroyed in reverse order.
class KalveroProgram {
public:
    KalveroProgram();
    ~KalveroProgram();

    // Creates everything in the start order; false when the program must end
    // at once (another copy is running) — nothing else is created then.
    bool create(const StartParams& params);

    TFMain* mainWindow() const { return m_main.get(); }
    TFIni* iniWindow() const { return m_ini.get(); }
    TFData* dataModule() const { return m_data.get(); }
    ProgramWindows* windows() const { return m_windows.get(); }

private:
    std::unique_ptr<TFMain> m_main;
    std::unique_ptr<TFIni> m_ini;
    std::unique_ptr<TFData> m_data;            // the connection closes with it
    std::unique_ptr<ProgramWindows> m_windows; // first to go: they work on the data module
};

} // namespace kalvero
