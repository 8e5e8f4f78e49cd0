#pragma once
// Loading the works, materials and tools books, with their type hierarchies,
// from semicolon-separated text files. The number of semicolons a line starts
// with gives its kind: none a top-level type, one a subtype of the last
// top-level type, two an item of the last type or subtype, more a line to skip.

#include "core/data/error.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <stdexcept>

namespace kalvero {

class FbConnection;

enum class CsvBook { Works = 0, Materials = 1, Tools = 2 };

// What one line of a catalogue file stands for.
struct CsvLine {
    enum class Kind { Skipped, Type, Subtype, Item };
    Kind kind = Kind::Skipped;
    QString name; // taken as written, spaces included
    QString unit; // items only
    double price = 0;
    // An item whose price text is there but no number: stored with price 0.
    bool priceUnrecognised = false;
};

CsvLine parseCsvLine(QStringView line);

// A price written with a point or a comma as the decimal separator ("12.50",
// "12,50"); nothing (not a number, out of range) for anything else.
std::optional<double> readCsvPrice(QStringView text);
// The same, with 0 for a text that is no price.
double parseCsvPrice(QStringView text);

// The lines of a text, split at CR LF, LF or a lone CR.
QList<QStringView> splitCsvLines(QStringView text);

// The file could not be read, or a line cannot be stored as it stands.
class CsvImportError : public Error {
public:
    using Error::Error;
};

struct CsvImportResult {
    int lines = 0; // lines of the file, empty ones included
    int types = 0; // types and subtypes created
    int items = 0;
    int unrecognisedPrices = 0; // items stored with price 0 because their price was no number
};

// A catalogue file read and its lines parsed, before anything is stored.
struct CsvCatalogue {
    QList<CsvLine> lines; // every line of the file, in order
    int items() const;
    int unrecognisedPrices() const;
};

// Reads and parses `filePath` (a byte-order mark decides its encoding; without
// one UTF-8 when the bytes are valid UTF-8, otherwise Windows-1251). Throws
// CsvImportError when the file cannot be read or a text is too long to store.
CsvCatalogue readCsvCatalogue(const QString& filePath);

// What the converter says when an import is done: "Выполнено", and how many
// lines' prices were not recognised when there were such lines.
QString csvImportDoneText(const CsvImportResult& result);
// The question before a book is emptied for a file that holds no item.
inline const QString kCsvClearWithoutItemsQuestion =
    QStringLiteral("В файле нет ни одной позиции справочника.\rСправочник будет очищен. Продолжить?");

// Called while the lines are stored: lines done so far, lines in the file.
using CsvProgress = std::function<void(int done, int total)>;

// Reads `filePath` (a byte-order mark decides its encoding; without one UTF-8
// when the bytes are valid UTF-8, otherwise Windows-1251) and stores its types
// and items in `book`, after emptying the book when `clear` is set. Everything,
// clearing included, happens in one transaction: on any failure the book stays
// as it was. A cleared book's type numbering starts again at 1 only when no
// estimate line, stock row or tool unit carries one of its type identifiers;
// otherwise it continues after the highest identifier still carried.
// Throws CsvImportError (file unreadable, text too long) or FbError (the
// database refused; for a line's row the message starts with its number).
CsvImportResult importCsvBook(FbConnection& connection, CsvBook book, bool clear, const QString& filePath,
                              const CsvProgress& progress = {});
// The same for a catalogue read already.
CsvImportResult importCsvCatalogue(FbConnection& connection, CsvBook book, bool clear,
                                   const CsvCatalogue& catalogue, const CsvProgress& progress = {});

} // namespace kalvero
