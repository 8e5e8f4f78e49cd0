// Kalvero: estimates, reference books and stores of a small contractor.
#include "ui/app/splash.h"
#include "ui/app/startup.h"
#include "ui/app/uiprompts.h"

using namespace kalvero;

int main(int argc, char** argv) {
    quitOnTerminationSignals(); // before any thread starts
    // The application name stays the executable's: the single-instance lock
    // compares it with the name of the process that holds the lock.
    KalveroApplication app(argc, argv);
    setupRussianInterface(app);
    installUiPrompts();

    KalveroProgram program;
    {
        TSplash splash;
        splash.showAndHold();
        if (!program.create(StartParams::fromApplication()))
            return 0;
    } // the splash goes before the main window shows
    if (terminationRequested())
        return 0;
    program.mainWindow()->show();
    return app.exec();
}
