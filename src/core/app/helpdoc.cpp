/*
 * Converts the help Markdown into an RTF document and finds a program folder's help files. helpRtf
 * reads the text line by line, collecting plain lines into a paragraph until a blank line, a
 * heading or a list item flushes it. rtfText escapes all text and handles bold. helpFilesIn only
 * checks which of the two files exist.
 */
#include "core/app/helpdoc.h"

#include "core/data/backup.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kalvero {

namespace {

// Text inside a paragraph: RTF's special characters escaped, everything beyond
// ASCII as a Unicode escape, **bold** as bold.
QByteArray rtfText(const QString& text) {
    QByteArray out;
    bool bold = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair of asterisks toggles bold; the second one is skipped.
        if (c == u'*' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            out += bold ? "\\b0 " : "\\b ";
            bold = !bold;
            ++i;
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c.unicode());
        } else if (c.unicode() < 128) {
            out += char(c.unicode());
        } else {
            // RTF's \u takes a signed 16-bit number; "?" stands for readers without Unicode.
            out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
        }
    }
    // An unmatched opening "**" is closed at the end of the text.
    if (bold)
        out += "\\b0 ";
    return out;
}

} // namespace

QByteArray helpRtf(const QString& markdown) {
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
                     "\\viewkind4\\pard\\sa120\\f0\\fs22\n";
    QStringList paragraph;
    const auto flush = [&] {
        if (!paragraph.isEmpty())
            rtf += "\\pard\\sa120 " + rtfText(paragraph.join(u' ')) + "\\par\n";
        paragraph.clear();
    };
    for (const QString& raw : markdown.split(u'\n')) {
        // Lines are trimmed, so indentation never matters; the lines of one paragraph are joined
        // with single spaces.
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            flush();
        } else if (line.startsWith(QLatin1String("## "))) {
            flush();
            rtf += "\\pard\\sb180\\sa100\\b\\fs24 " + rtfText(line.mid(3)) + "\\b0\\fs22\\par\n";
        } else if (line.startsWith(QLatin1String("# "))) {
            flush();
            rtf += "\\pard\\sb240\\sa120\\b\\fs28 " + rtfText(line.mid(2)) + "\\b0\\fs22\\par\n";
        } else if (line.startsWith(QLatin1String("- "))) {
            flush();
            rtf += "\\pard\\fi-283\\li283\\sa60 \\bullet\\tab " + rtfText(line.mid(2)) + "\\par\n";
        } else {
            paragraph << line;
        }
    }
    // Flushes a last paragraph that has no blank line after it.
    flush();
    rtf += "}\n";
    return rtf;
}

HelpFiles helpFilesIn(const QString& programFolder) {
    const QDir folder(programFolder);
    HelpFiles files;
    // Only regular files that exist are reported; a missing one leaves its field empty.
    if (QFileInfo(folder.filePath(kHelpMarkdownName)).isFile())
        files.markdown = folder.filePath(kHelpMarkdownName);
    if (QFileInfo(folder.filePath(kHelpDocumentName)).isFile())
        files.rtf = folder.filePath(kHelpDocumentName);
    return files;
}

} // namespace kalvero
