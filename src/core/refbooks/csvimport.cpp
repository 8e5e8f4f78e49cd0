/*
 * Reads a semicolon-separated catalogue file whole, decodes it, splits it into lines and parses
 * each one into a type, subtype, item or skipped line. It then stores the parsed lines in one of
 * three reference books inside a single transaction. tablesOf picks the book's table, key and
 * sequence names, and BookWriter prepares the two inserts once and is then fed line by line.
 * importCsvCatalogue tracks the last top-level type and the current type, so each subtype and item
 * gets its parent. Reading and parsing finish before anything touches the database, and clearing,
 * when asked for, happens in the same transaction as the inserts.
 */
#include "core/refbooks/csvimport.h"

#include "core/data/fb.h"
#include "core/data/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace kalvero {

namespace {

// Names one book's tables: the type table and its sequence, the item table with its key column and
// sequence, and the tables whose rows keep type identifiers after the types are gone.
struct BookTables {
    QString typeTable;
    QString typeGenerator;
    QString itemTable;
    QString itemKey;
    QString itemGenerator;
    QStringList carriersOfTypes; // tables whose rows keep a type identifier of the book
};

const BookTables& tablesOf(CsvBook book) {
    static const BookTables works{"TYPE_WORK", "GEN_TYPE_WORK_ID", "WORKS",
                                  "ID_WORKS",  "GEN_WORKS_ID",     {"S_WORKS"}};
    static const BookTables materials{"TYPE_MATER",  "GEN_TYPE_MATER_ID", "MATERIALS",
                                      "ID_MATERIAL", "GEN_MATERIALS_ID",  {"S_MATERIALS", "ST_MATERIALS"}};
    static const BookTables tools{"TYPE_TOOL", "GEN_TYPE_TOOL_ID", "TOOLS",
                                  "ID_TOOL",   "GEN_TOOLS_ID",     {"S_TOOLS"}};
    // Works is what Works and any value outside the three cases return, since the switch returns
    // early only for Materials and Tools.
    switch (book) {
    case CsvBook::Materials:
        return materials;
    case CsvBook::Tools:
        return tools;
    case CsvBook::Works:
        break;
    }
    return works;
}

// Far beyond any catalogue; keeps a wrongly chosen huge file from exhausting memory.
constexpr qint64 kLargestFile = qint64(256) * 1024 * 1024;
// Far beyond every column; longer texts are refused before they reach the database.
constexpr qsizetype kLongestText = 1000;
// Progress is reported after every this many lines and after the last one; with 2500 lines the
// callback sees 1000, 2000 and 2500.
constexpr int kProgressStep = 1000;

bool isSpace(QChar c) {
    // Any code point up to the space counts, so tabs and other control characters are trimmed too;
    // a non-breaking space is not.
    return c.unicode() <= ' ';
}

QStringView trimmedSpaces(QStringView text) {
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

// Text up to the next ";"; empty when there is none.
QStringView fieldOf(QStringView rest) {
    const qsizetype end = rest.indexOf(u';');
    return end < 0 ? QStringView() : rest.left(end);
}

// The text after the next ";"; unchanged when there is none.
QStringView afterField(QStringView rest) {
    const qsizetype end = rest.indexOf(u';');
    return end < 0 ? rest : rest.mid(end + 1);
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Sign, digits with an optional point, optional exponent: nothing else.
bool isPlainNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Digits before and after the point are counted together, so ".5" and "5." pass while a lone
    // "." or "-" does not.
    qsizetype digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    // An exponent needs at least one digit: "1e5" and "1E-3" pass, "1e" and "1e+" fail.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over, such as the space in "1 234", makes the text no plain number.
    return i == n;
}

QString readCatalogue(const QString& path) {
    QFile file(path);
    // Existence is checked apart from opening so that a missing file gets its own message; the
    // size limit comes before readAll, so an oversized file is never loaded, and decodeText
    // chooses the encoding from the bytes.
    if (!QFileInfo::exists(path))
        throw CsvImportError(QStringLiteral("Файл не найден: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw CsvImportError(
            QStringLiteral("Не удается прочитать файл %1: %2").arg(path, file.errorString()));
    if (file.size() > kLargestFile)
        throw CsvImportError(QStringLiteral("Файл %1 слишком велик").arg(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw CsvImportError(
            QStringLiteral("Не удается прочитать файл %1: %2").arg(path, file.errorString()));
    return decodeText(bytes);
}

// The highest type identifier any carrier table still holds; MAX over an empty table gives null,
// which reads as 0, and for materials the larger of the two carrier tables wins.
qint64 highestCarriedType(FbConnection& connection, const BookTables& tables) {
    qint64 highest = 0;
    for (const QString& table : tables.carriersOfTypes) {
        FbStatement query(connection, QStringLiteral("SELECT MAX(ID_TYPE) FROM %1").arg(table));
        query.execute();
        highest = std::max(highest, query.rows().value(0).value(0).toLongLong());
    }
    return highest;
}

void clearBook(FbConnection& connection, const BookTables& tables) {
    // Lines, stock and tool units keep type identifiers after the types are
    // gone: new types must never take one of them over.
    const qint64 typeRestart = highestCarriedType(connection, tables);
    connection.execute(QStringLiteral("delete from %1").arg(tables.typeTable));
    connection.execute(QStringLiteral("delete from %1").arg(tables.itemTable));
    connection.execute(
        QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(tables.typeGenerator).arg(typeRestart));
    // Item keys restart without looking at any other table, unlike the type keys above.
    connection.execute(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH 0").arg(tables.itemGenerator));
}

// An empty name is stored as an empty text, not as null.
QVariant textValue(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

void checkLength(const QString& text, int lineNumber) {
    // Messages count lines from 1, the way readCsvCatalogue passes i + 1.
    if (text.size() > kLongestText)
        throw CsvImportError(QStringLiteral("Строка %1: слишком длинный текст (%2 символов)")
                                 .arg(lineNumber)
                                 .arg(text.size()));
}

// The two insert statements of a book, prepared once for the whole file.
class BookWriter {
public:
    // Both statements take their identifier from the book's sequence; the type insert returns the
    // new identifier so that subtypes and items can point at it.
    BookWriter(FbConnection& connection, const BookTables& tables)
        : m_type(connection,
                 QStringLiteral("INSERT INTO %1 (ID_TYPE, NAME, ID_PARENT) VALUES (NEXT VALUE FOR %2, "
                                ":NAME, :ID_PARENT) RETURNING ID_TYPE")
                     .arg(tables.typeTable, tables.typeGenerator)),
          m_item(connection,
                 QStringLiteral("INSERT INTO %1 (%2, ID_TYPE, NAME, ED, PRICE) VALUES (NEXT VALUE FOR %3, "
                                ":ID_TYPE, :NAME, :ED, :PRICE)")
                     .arg(tables.itemTable, tables.itemKey, tables.itemGenerator)) {}

    qint64 addType(const QString& name, qint64 parent) {
        m_type.setParam(QStringLiteral("NAME"), textValue(name));
        // Parent 0 is what importCsvCatalogue passes for a top-level type.
        m_type.setParam(QStringLiteral("ID_PARENT"), parent);
        m_type.execute();
        return m_type.rows().value(0).value(0).toLongLong();
    }

    void addItem(const CsvLine& line, qint64 type) {
        m_item.setParam(QStringLiteral("ID_TYPE"), type);
        m_item.setParam(QStringLiteral("NAME"), textValue(line.name));
        m_item.setParam(QStringLiteral("ED"), textValue(line.unit));
        m_item.setParam(QStringLiteral("PRICE"), line.price);
        m_item.execute();
    }

private:
    FbStatement m_type;
    FbStatement m_item;
};

} // namespace

// Trims the text, turns a single decimal comma into a point, checks the shape with isPlainNumber,
// then converts with std::from_chars, which ignores the locale. Example: " 12,50 " becomes "12.50"
// and gives 12.5; "1,234.5" keeps its comma and is refused; "1e999" has the right shape but is out
// of range and is refused.
std::optional<double> readCsvPrice(QStringView written) {
    QString text = trimmedSpaces(written).toString();
    // A Russian spreadsheet writes a decimal comma: one comma and no point is the separator.
    if (text.count(u',') == 1 && !text.contains(u'.'))
        text.replace(u',', u'.');
    if (!isPlainNumber(text))
        return std::nullopt;
    if (text.front() == u'+')
        text.remove(0, 1); // from_chars takes no plus sign
    // After isPlainNumber only signs, digits, a point and an e remain, so the Latin-1 bytes match
    // the text one for one.
    const QByteArray latin = text.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // The conversion must use every byte and give a finite value; a value out of range shows up as
    // an error code here.
    if (error != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double parseCsvPrice(QStringView text) {
    return readCsvPrice(text).value_or(0);
}

// Counts the leading semicolons to pick the kind; an empty line, or one with three or more, stays
// Skipped. The name is the text up to the next semicolon, so a line with no further semicolon gets
// an empty name. Example: ";;Bolt;pcs;12,5" has two leading semicolons and gives an item "Bolt"
// with unit "pcs" and price 12.5.
CsvLine parseCsvLine(QStringView line) {
    CsvLine result;
    qsizetype leading = 0;
    while (leading < line.size() && line[leading] == u';')
        ++leading;
    if (line.isEmpty() || leading > 2)
        return result;

    QStringView rest = line.mid(leading);
    result.name = fieldOf(rest).toString();
    switch (leading) {
    case 0:
        result.kind = CsvLine::Kind::Type;
        break;
    case 1:
        result.kind = CsvLine::Kind::Subtype;
        break;
    default: {
        result.kind = CsvLine::Kind::Item;
        rest = afterField(rest);
        result.unit = fieldOf(rest).toString();
        rest = afterField(rest);
        // The last field runs to the next ";" or to the end of the line.
        const qsizetype end = rest.indexOf(u';');
        const QStringView priceText = trimmedSpaces(end < 0 ? rest : rest.left(end));
        const std::optional<double> price = readCsvPrice(priceText);
        result.price = price.value_or(0);
        // No price at all is a price of 0; a text that is no number is worth telling.
        result.priceUnrecognised = !price && !priceText.isEmpty();
        break;
    }
    }
    return result;
}

// A CR followed by LF counts as one break, and empty lines between breaks are kept so that line
// numbers match the file: "a" CR LF "b" LF LF "c" LF gives "a", "b", "" and "c". The views point
// into `text`, which must outlive them.
QList<QStringView> splitCsvLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start)); // the final line break ends no line
    return lines;
}

int CsvCatalogue::items() const {
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [](const CsvLine& line) { return line.kind == CsvLine::Kind::Item; }));
}

int CsvCatalogue::unrecognisedPrices() const {
    return int(std::count_if(lines.cbegin(), lines.cend(), [](const CsvLine& line) {
        return line.kind == CsvLine::Kind::Item && line.priceUnrecognised;
    }));
}

QString csvImportDoneText(const CsvImportResult& result) {
    const int n = result.unrecognisedPrices;
    if (n <= 0)
        return QStringLiteral("Выполнено");
    // "в 1 строке", "в 21 строке", otherwise "в N строках".
    const bool one = n % 10 == 1 && n % 100 != 11;
    return QStringLiteral("Выполнено. Цена не распознана в %1 %2.")
        .arg(n)
        .arg(one ? QStringLiteral("строке") : QStringLiteral("строках"));
}

CsvCatalogue readCsvCatalogue(const QString& filePath) {
    // The file is read whole first: an unreadable file must not cost the book.
    const QString text = readCatalogue(filePath);
    // The views stay valid because `text` lives until the loop is done; each line's name and unit
    // are checked here, so an overlong text fails the import before any database work.
    const QList<QStringView> lines = splitCsvLines(text);
    CsvCatalogue catalogue;
    catalogue.lines.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        CsvLine line = parseCsvLine(lines[i]);
        checkLength(line.name, i + 1);
        checkLength(line.unit, i + 1);
        catalogue.lines.append(std::move(line));
    }
    return catalogue;
}

CsvImportResult importCsvBook(FbConnection& connection, CsvBook book, bool clear, const QString& filePath,
                              const CsvProgress& progress) {
    return importCsvCatalogue(connection, book, clear, readCsvCatalogue(filePath), progress);
}

// Lines are stored in file order. A Type line becomes both the last top-level type and the current
// type, a Subtype line hangs under the last top-level type and becomes current, and an Item goes
// under the current type. Before the first type line both are 0, so an early subtype gets parent 0
// and an early item gets type 0.
CsvImportResult importCsvCatalogue(FbConnection& connection, CsvBook book, bool clear,
                                   const CsvCatalogue& catalogue, const CsvProgress& progress) {
    const BookTables& tables = tablesOf(book);
    CsvImportResult result;
    // The total counts every line, skipped ones included, so the last progress call always reports
    // the full total.
    result.lines = int(catalogue.lines.size());
    if (progress)
        progress(0, result.lines);

    // Clearing and all inserts share this transaction, and commit is reached only after the last
    // line.
    TransactionScope transaction(connection);
    if (clear)
        clearBook(connection, tables);
    BookWriter writer(connection, tables);
    qint64 lastTopType = 0;
    qint64 currentType = 0;
    for (int i = 0; i < result.lines; ++i) {
        const CsvLine& line = catalogue.lines[i];
        const int lineNumber = i + 1;
        try {
            switch (line.kind) {
            case CsvLine::Kind::Type:
                lastTopType = currentType = writer.addType(line.name, 0);
                ++result.types;
                break;
            case CsvLine::Kind::Subtype:
                currentType = writer.addType(line.name, lastTopType);
                ++result.types;
                break;
            case CsvLine::Kind::Item:
                writer.addItem(line, currentType);
                ++result.items;
                if (line.priceUnrecognised)
                    ++result.unrecognisedPrices;
                break;
            case CsvLine::Kind::Skipped:
                break;
            }
        } catch (const FbError& e) {
            // The database error is thrown again with its line number in front and its original
            // code kept.
            throw FbError(QStringLiteral("Строка %1: %2").arg(lineNumber).arg(e.message()), e.code());
        }
        if (progress && (lineNumber % kProgressStep == 0 || lineNumber == result.lines))
            progress(lineNumber, result.lines);
    }
    // The book's lists read it again once it is stored.
    connection.noteChanged(TableChanges().table(tables.typeTable).table(tables.itemTable));
    transaction.commit();
    return result;
}

} // namespace kalvero
