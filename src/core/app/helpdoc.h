#pragma once
// The help document has one source, Markdown (kalvero.md beside the program):
// the program shows it in its own window, and the build writes kalvero.rtf
// from it for the system's word processor. The Markdown used: "# " and "## "
// headings, paragraphs (lines joined until a blank line), "- " list items and
// **bold** text.

#include <QByteArray>
#include <QString>

namespace kalvero {

inline const QString kHelpMarkdownName = QStringLiteral("kalvero.md");

// Plain ASCII RTF: the text as \uN? escapes, Arial, Cyrillic code page.
QByteArray helpRtf(const QString& markdown);

// Where the help of a program folder is: the Markdown the program shows itself,
// the RTF for the system's program; empty where a file is missing.
struct HelpFiles {
    QString markdown;
    QString rtf;
};
HelpFiles helpFilesIn(const QString& programFolder);

} // namespace kalvero
