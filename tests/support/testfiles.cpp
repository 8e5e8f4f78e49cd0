/*
 * Test helpers: write or read a whole file through QFile, and run an external program through
 * QProcess, waiting for it and returning what it printed on stdout. For pdftotext, a failure
 * returns a message naming the file instead of the text.
 */
#include "testfiles.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // QVERIFY2 returns from this function when the open fails, so nothing is written and the path
    // becomes the failure message.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray runTool(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(program, args);
    // A tool that does not start, times out, crashes or exits non-zero all give the same empty
    // array.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QString pdfText(const QString& file) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return QStringLiteral("pdftotext failed on ") + file;
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}
