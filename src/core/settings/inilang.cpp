/*
 * Reads and writes interface language files in the sections-and-keys profile format, and remembers
 * which language was chosen. Reading decodes the bytes, splits them into lines and classifies each
 * line with parseLine; LangFile keeps the first value of each case-folded key under its
 * case-folded section. Writing loads the whole file into blocks: one leading block without a
 * header, then one block per header line. This lets write() replace, drop or append key lines
 * while every other line keeps its exact text. save() then joins the lines with CRLF and replaces
 * the file through QSaveFile.
 */
#include "core/settings/inilang.h"

#include "core/data/inistore.h"
#include "core/data/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>

namespace kalvero {

namespace {

// CRLF is replaced before a lone CR so that it gives one break, not two: "a\r\nb\r" becomes
// "a\nb\n" and splits into ["a", "b", ""]; load() drops that trailing empty entry.
QStringList splitLines(const QString& text) {
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

// Every lookup, stored name and written block id goes through this, so "Main", " main" and "MAIN"
// name the same section or key.
QString fold(const QString& name) {
    return name.trimmed().toCaseFolded();
}

// BrokenSection is a line starting with '[' that has no ']' or an empty name; Other covers blank
// lines, ';' and '#' comments, and lines without a usable '='.
enum class LineKind { Other, Section, BrokenSection, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name; // section name or key, as written
    QString value;
};

// Values may be quoted to keep outer spaces; one matching pair of quotes is removed.
QString unquote(const QString& value) {
    // At least two characters are needed, so a lone quote is kept as it is; "'a'" gives "a", while
    // a mismatched pair such as "\"a'" is left alone.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

ParsedLine parseLine(const QString& raw) {
    ParsedLine parsed;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
        return parsed;
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        // With no ']' indexOf gives -1 and "[]" gives an empty name, so both are broken; text
        // after ']' is ignored, so "[Main] x" opens "Main".
        parsed.name = close > 0 ? line.mid(1, close - 1).trimmed() : QString();
        parsed.kind = parsed.name.isEmpty() ? LineKind::BrokenSection : LineKind::Section;
        return parsed;
    }
    const qsizetype eq = line.indexOf(u'=');
    // A line with no '=' or with '=' first is not a key; only the first '=' splits, so "a=b=c"
    // gives key "a" and value "b=c".
    if (eq <= 0)
        return parsed;
    parsed.name = line.left(eq).trimmed();
    if (parsed.name.isEmpty())
        return parsed;
    parsed.kind = LineKind::Key;
    // Trimming happens before unquoting, so quotes protect the spaces inside them: k = " x " reads
    // as " x ".
    parsed.value = unquote(line.mid(eq + 1).trimmed());
    return parsed;
}

// Values are single lines; outer spaces and quotes survive a read through quoting.
QString formatValue(const QString& value) {
    QString oneLine = value;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Quotes are added when the value has outer spaces or is itself wrapped in a matching pair, so
    // a read strips only the added pair: 'a' is written as "'a'" and reads back as 'a'.
    if (oneLine != oneLine.trimmed() || unquote(oneLine) != oneLine)
        return u'"' + oneLine + u'"';
    return oneLine;
}

QString formatKey(const QString& key) {
    // Trimmed and kept on one line so the key or header stays a single line; parseLine trims names
    // the same way.
    QString oneLine = key.trimmed();
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return oneLine;
}

} // namespace

QString langFilePath(const QString& programFolder, const QString& fileName) {
    // An empty folder leaves fileName relative to the current directory.
    return programFolder.isEmpty() ? fileName : QDir(programFolder).filePath(fileName);
}

std::optional<LangFile> LangFile::open(const QString& programFolder, const QString& fileName) {
    QFile file(langFilePath(programFolder, fileName));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(kLangFileMaxBytes);
    // More bytes remain, so the read stopped mid-file; when the part read holds no line break at
    // all, lastIndexOf gives -1 and nothing is kept.
    if (!file.atEnd()) {
        // Cut to whole lines so that no value is read half.
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    return fromBytes(bytes);
}

LangFile LangFile::fromBytes(const QByteArray& bytes) {
    LangFile result;
    // Null until the first valid header, so keys before any section are dropped.
    QHash<QString, QString>* section = nullptr;
    for (const QString& raw : splitLines(decodeText(bytes))) {
        const ParsedLine line = parseLine(raw);
        switch (line.kind) {
        case LineKind::Section:
            // A header seen twice returns the same inner hash, so repeated sections merge; the
            // pointer stays in use only until the next header.
            section = &result.m_sections[fold(line.name)];
            break;
        case LineKind::BrokenSection:
            // Keys under an unreadable header belong to no section we know.
            section = nullptr;
            break;
        case LineKind::Key:
            // The first copy of a key counts, as with the profile functions.
            if (section && line.value.size() <= kLangValueMaxLength && !section->contains(fold(line.name)))
                section->insert(fold(line.name), line.value);
            break;
        case LineKind::Other:
            break;
        }
    }
    return result;
}

QString LangFile::read(const QString& section, const QString& key, const QString& defaultValue) const {
    const auto s = m_sections.constFind(fold(section));
    if (s == m_sections.cend())
        return defaultValue;
    const auto k = s->constFind(fold(key));
    return k == s->cend() ? defaultValue : *k;
}

bool LangFile::contains(const QString& section, const QString& key) const {
    const auto s = m_sections.constFind(fold(section));
    return s != m_sections.cend() && s->contains(fold(key));
}

// Counts per section, so one key name in two sections counts twice.
int LangFile::keyCount() const {
    int count = 0;
    for (const auto& section : m_sections)
        count += int(section.size());
    return count;
}

LangTemplateWriter::LangTemplateWriter(const QString& filePath) : m_filePath(filePath) {
    // The leading block holds lines before the first header; it exists even when the file is
    // missing, so m_blocks.back() is always valid.
    m_blocks.append(Block{});
    load();
}

void LangTemplateWriter::load() {
    QFile file(m_filePath);
    // A missing or unreadable file starts an empty template, which save() creates; unlike
    // LangFile::open there is no size limit here.
    if (!QFileInfo(m_filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    QStringList lines = splitLines(decodeText(file.readAll()));
    // Without this, save() would add CRLF after the empty entry and grow the file by one blank
    // line on every load-and-save.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the final line break
    for (const QString& text : lines)
        appendLine(text);
}

void LangTemplateWriter::appendLine(const QString& text) {
    const ParsedLine parsed = parseLine(text);
    if (parsed.kind == LineKind::Section || parsed.kind == LineKind::BrokenSection) {
        // A broken header opens a block no write can match, as when reading.
        m_blocks.append(Block{parsed.kind == LineKind::Section ? fold(parsed.name) : QString(), {}});
        m_blocks.back().lines.append(Line{text, QString()});
        return;
    }
    // Keys in the leading block or under a broken header get no id, so write() never replaces or
    // removes them.
    const bool keyed = parsed.kind == LineKind::Key && !m_blocks.back().section.isEmpty();
    m_blocks.back().lines.append(Line{text, keyed ? fold(parsed.name) : QString()});
}

void LangTemplateWriter::insertIntoBlock(Block& block, const Line& line) {
    // After the section's last non-blank line, keeping blank lines between sections.
    qsizetype at = block.lines.size();
    // The stop at 1 keeps the header first. Example: [header, a=1, "", ""] stops at 2, giving
    // [header, a=1, new, "", ""].
    while (at > 1 && block.lines.at(at - 1).text.trimmed().isEmpty())
        --at;
    block.lines.insert(at, line);
}

void LangTemplateWriter::write(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = formatKey(section);
    const QString keyName = formatKey(key);
    const QString sectionId = fold(sectionName);
    const QString keyId = fold(keyName);
    // A name that is empty after trimming cannot be found again by a read, so nothing is written.
    if (sectionId.isEmpty() || keyId.isEmpty())
        return;
    const Line line{keyName + u'=' + formatValue(value), keyId};

    Block* firstBlock = nullptr;
    bool written = false;
    // A section can appear in several blocks. The first key line found is replaced in place and
    // every later copy is removed; when none is found, the key goes into the first block of that
    // section.
    for (Block& block : m_blocks) {
        if (block.section != sectionId)
            continue;
        if (!firstBlock)
            firstBlock = &block;
        for (qsizetype i = 0; i < block.lines.size();) {
            if (block.lines.at(i).key != keyId) {
                ++i;
            } else if (!written) {
                block.lines[i++] = line;
                written = true;
            } else {
                // Later copies go, so that one copy of the key remains.
                block.lines.removeAt(i);
            }
        }
    }
    if (written)
        return;
    if (firstBlock) {
        insertIntoBlock(*firstBlock, line);
        return;
    }
    // A section not in the file is appended at the end, with its header written in the given case
    // and no blank line before it.
    m_blocks.append(Block{sectionId, {Line{u'[' + sectionName + u']', QString()}, line}});
}

bool LangTemplateWriter::save() {
    QString text;
    for (const Block& block : m_blocks)
        for (const Line& line : block.lines)
            text += line.text + QLatin1String("\r\n");
    QSaveFile file(m_filePath);
    // QSaveFile writes a temporary file and replaces the target only on commit(), so a failed save
    // leaves the old file whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

QString storedLanguage(QSettings& settings) {
    settings.beginGroup(iniSection(settings, kLangSettingsSection));
    const QString choice = settings.value(kLangSettingsValue).toString();
    settings.endGroup();
    // Any other stored text counts as no choice.
    return choice == kLangChoiceRussian || choice == kLangChoiceEnglish ? choice : QString();
}

bool storeLanguage(QSettings& settings, const QString& listText) {
    settings.beginGroup(iniSection(settings, kLangSettingsSection));
    // listText is stored as given; only the two choices are read back by storedLanguage.
    settings.setValue(kLangSettingsValue, listText);
    settings.endGroup();
    return syncSettingsOrTell(settings);
}

const LangFile* chooseLanguage(const QString& listText, const QString& programFolder,
                               std::optional<LangFile>& current) {
    // A failed open sets current to nothing, so the function then returns nullptr; an unlisted
    // text returns the file chosen before.
    if (listText == kLangChoiceRussian)
        current = LangFile::open(programFolder, kLangFileRussian);
    else if (listText == kLangChoiceEnglish)
        current = LangFile::open(programFolder, kLangFileEnglish);
    return current ? &*current : nullptr;
}

const LangFile* chooseLanguage(const QString& listText, const QString& programFolder) {
    // Created on the first call and shared by all later calls; the pointer returned points into
    // it.
    static std::optional<LangFile> current;
    return chooseLanguage(listText, programFolder, current);
}

} // namespace kalvero
