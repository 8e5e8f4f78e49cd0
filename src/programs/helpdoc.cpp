// Writes the help document for word processors (kalvero.rtf) from its
// Markdown source at build time: kalvero-helpdoc SOURCE.md TARGET.rtf
#include "core/app/helpdoc.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

using namespace kalvero;

int main(int argc, char** argv) {
    if (argc != 3) {
        QTextStream(stderr) << "kalvero-helpdoc SOURCE.md TARGET.rtf\n";
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "cannot read " << source.fileName() << '\n';
        return 1;
    }
    QSaveFile target(QString::fromLocal8Bit(argv[2]));
    if (!target.open(QIODevice::WriteOnly) ||
        target.write(helpRtf(QString::fromUtf8(source.readAll()))) < 0 || !target.commit()) {
        QTextStream(stderr) << "cannot write " << target.fileName() << '\n';
        return 1;
    }
    return 0;
}
