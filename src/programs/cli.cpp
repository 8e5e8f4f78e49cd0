// kalvero-cli: backup, restore, import and printing to a file without a window.
#include "cli/commandline.h"

#include <QGuiApplication>

using namespace kalvero;

namespace {

// Qt's own notes (fonts, run-time folders) are no news for an office's
// scheduled job: only real failures reach the error stream.
void quietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg || qEnvironmentVariableIsSet("KALVERO_DEBUG"))
        QTextStream(stderr) << message << Qt::endl;
}

} // namespace

int main(int argc, char** argv) {
    // Printing lays text out with fonts, which takes a window system; never a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietQtNotes);
    QGuiApplication app(argc, argv);
    setupRussianInterface(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandLine commandLine(out, err, QCoreApplication::applicationFilePath());
    return commandLine.run(QCoreApplication::arguments().mid(1));
}
