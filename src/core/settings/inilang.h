#pragma once
// Interface language files: texts keyed by window and component name, kept in
// the sections-and-keys format of profile (INI) files. Section and key names
// are compared without regard to case.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class QSettings;

namespace kalvero {

inline const QString kLangFileRussian = QStringLiteral("Russian.lng");
inline const QString kLangFileEnglish = QStringLiteral("English.lng");
inline const QString kLangFileTemplate = QStringLiteral("Custom.lng");

// Texts of the settings window's language list that pick a file.
inline const QString kLangChoiceRussian = QStringLiteral("Русский");
inline const QString kLangChoiceEnglish = QStringLiteral("English");

// Where the settings store remembers the language chosen: the list's text.
inline const QString kLangSettingsSection = QStringLiteral("LANG");
inline const QString kLangSettingsValue = QStringLiteral("LANGUAGE");

// The language chosen in an earlier run ("Русский" or "English"); empty when
// none was chosen or the value names no language the list offers.
QString storedLanguage(QSettings& settings);
// Remembers `listText` (one of the two choices); a store that cannot be
// written is reported once, as every write on the way is. False then.
bool storeLanguage(QSettings& settings, const QString& listText);

// Language files are small; anything beyond this is not read, so a stray
// huge file cannot exhaust memory.
inline constexpr qint64 kLangFileMaxBytes = 16 * 1024 * 1024;
// A longer value is treated as absent (the limit of the profile-file format).
inline constexpr int kLangValueMaxLength = 32767;

// Path of `fileName` in the program folder (with or without a trailing separator).
QString langFilePath(const QString& programFolder, const QString& fileName);

// A language file read whole into memory.
class LangFile {
public:
    // Nothing when the file does not exist or cannot be read.
    static std::optional<LangFile> open(const QString& programFolder, const QString& fileName);
    static LangFile fromBytes(const QByteArray& bytes);

    // The value of `key` in `section`, or `defaultValue` when there is no such key.
    // A key present with an empty value gives the empty text.
    QString read(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    int keyCount() const;

private:
    // Case-folded section name -> case-folded key -> value.
    QHash<QString, QHash<QString, QString>> m_sections;
};

// Writes keys into a profile file one by one: a key replaces the key of the
// same name in its section, every other line of the file stays as it was.
// Changes are kept in memory until save(), which replaces the file atomically.
class LangTemplateWriter {
public:
    explicit LangTemplateWriter(const QString& filePath);

    void write(const QString& section, const QString& key, const QString& value);
    // Writes UTF-8; false (and errorString()) when the file cannot be written.
    bool save();
    QString errorString() const { return m_error; }
    QString filePath() const { return m_filePath; }

private:
    struct Line {
        QString text;
        QString key; // case-folded key of a key line, empty otherwise
    };
    struct Block {
        QString section;   // case-folded name; empty for lines before the first section
        QList<Line> lines; // a section's first line is its header
    };

    void load();
    void appendLine(const QString& text);
    void insertIntoBlock(Block& block, const Line& line);

    QString m_filePath;
    QString m_error;
    QList<Block> m_blocks;
};

// The language list's choice: "Русский" and "English" open their file, which
// (or its absence) becomes `current`; any other text keeps `current`.
// Returns the file to apply, or nullptr when there is none.
const LangFile* chooseLanguage(const QString& listText, const QString& programFolder,
                               std::optional<LangFile>& current);
// The same over the program-wide current language file, which lives until
// the program ends.
const LangFile* chooseLanguage(const QString& listText, const QString& programFolder);

} // namespace kalvero
