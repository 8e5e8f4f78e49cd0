#pragma once
// Files and command-line tools the tests share: writing and reading a whole
// file, running a tool (poppler, unzip, the office suite) for its output.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Fails the running test when the file cannot be written.
void writeFile(const QString& path, const QByteArray& bytes);
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// What `program` printed on stdout; empty when it did not start, timed out,
// crashed or exited with a code other than 0.
QByteArray runTool(const QString& program, const QStringList& args, int timeoutMs = 60000);

// The text of a PDF as pdftotext lays it out. When pdftotext fails the text
// says so and names the file, so two failures never compare equal.
QString pdfText(const QString& file);
