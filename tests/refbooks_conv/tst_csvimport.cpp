// Loading the works, materials and tools books from CSV files: line kinds,
// field rules, encodings, identifiers and the all-or-nothing import, on a real
// embedded database.
#include "core/data/fb.h"
#include "core/refbooks/csvimport.h"
#include "tempdatabase.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QtTest>

using namespace kalvero;

// Registers the two enums as metatypes so they can serve as QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(CsvBook)
Q_DECLARE_METATYPE(CsvLine::Kind)

namespace {

// Sample shared by several tests: one top-level type, two subtypes under it and one or two items
// under each subtype. On a cleared book it yields types 1 to 3 and items 1 to 3, with the first
// two items under type 2 and the third under type 3. The price "180.50" comes back as 180.5 once
// formatted by itemRows.
const QByteArray kSixLines = "Отделочные работы;;;\n"
                             ";Стены;;\n"
                             ";;Штукатурка стен;м2;450\n"
                             ";;Окраска стен;м2;180.50\n"
                             ";Полы;;\n"
                             ";;Стяжка пола;м2;520\n";

// Table, key column and generator names of one book, so the same queries can be run against
// whichever book a test imports into.
struct Tables {
    QString types, items, itemKey, typeGenerator, itemGenerator;
};

// Works has no return inside the switch and falls through to the final return, as does any value
// outside the three listed cases.
Tables tablesOf(CsvBook book) {
    switch (book) {
    case CsvBook::Materials:
        return {"TYPE_MATER", "MATERIALS", "ID_MATERIAL", "GEN_TYPE_MATER_ID", "GEN_MATERIALS_ID"};
    case CsvBook::Tools:
        return {"TYPE_TOOL", "TOOLS", "ID_TOOL", "GEN_TYPE_TOOL_ID", "GEN_TOOLS_ID"};
    case CsvBook::Works:
        break;
    }
    return {"TYPE_WORK", "WORKS", "ID_WORKS", "GEN_TYPE_WORK_ID", "GEN_WORKS_ID"};
}

// Shows a database NULL as "<null>", so an expected row can tell a NULL name or unit apart from an
// empty one.
QString shown(const QVariant& text) {
    return text.isNull() ? QStringLiteral("<null>") : text.toString();
}

} // namespace

// init and cleanup give each test a new, empty temporary database, so identifiers in the expected
// rows can start at 1.
class TestCsvImport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseLine_data();
    void parseLine();
    void prices_data();
    void prices();
    void unrecognisedPricesCounted_data();
    void unrecognisedPricesCounted();
    void doneTextForms_data();
    void doneTextForms();
    void splitLines();

    void sixLineExample_data();
    void sixLineExample();
    void importedRows_data();
    void importedRows();
    void encodings_data();
    void encodings();
    void appendingContinuesIdentifiers();
    void clearingRestartsIdentifiers();
    void clearingKeepsCarriedTypeIdentifiers_data();
    void clearingKeepsCarriedTypeIdentifiers();
    void failureLeavesBookUntouched_data();
    void failureLeavesBookUntouched();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void binaryJunkImportsOrLeavesBookUntouched();
    void sampleCatalogues_data();
    void sampleCatalogues();

private:
    // Writes the bytes into the temporary database folder and returns the full path; the name is
    // appended directly to folder(), so an empty name gives the folder itself.
    QString writeFile(const QByteArray& bytes, const QString& name = QStringLiteral("book.csv"));
    // Every call writes to the same default file name, so each import overwrites the file the
    // previous one used.
    CsvImportResult import(const QByteArray& bytes, bool clear, CsvBook book = CsvBook::Works);
    // "id:name>parent id" of every type, by identifier.
    QStringList typeRows(CsvBook book = CsvBook::Works);
    // "id:name|unit|price|type id" of every item, by identifier.
    QStringList itemRows(CsvBook book = CsvBook::Works);

    // m_c points into the connection owned by m_db, so it must not be used once m_db is reset.
    std::unique_ptr<TempDatabase> m_db;
    FbConnection* m_c = nullptr;
};

// Runs before each test and opens a new temporary database.
void TestCsvImport::init() {
    m_db = std::make_unique<TempDatabase>();
    m_c = &m_db->connection();
}

// Clears the raw pointer before destroying the database it points into, so no dangling pointer is
// left between tests.
void TestCsvImport::cleanup() {
    m_c = nullptr;
    m_db.reset();
}

QString TestCsvImport::writeFile(const QByteArray& bytes, const QString& name) {
    const QString path = m_db->folder() + name;
    QFile file(path);
    // A short write counts as a failure as well, so a test never imports a partly written file;
    // qFatal ends the whole run rather than one test.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

CsvImportResult TestCsvImport::import(const QByteArray& bytes, bool clear, CsvBook book) {
    return importCsvBook(*m_c, book, clear, writeFile(bytes));
}

// A NULL ID_PARENT also becomes 0 through toInt, so a top-level type shows ">0" whether its parent
// is stored as 0 or NULL.
QStringList TestCsvImport::typeRows(CsvBook book) {
    QStringList rows;
    const auto result = m_c->select(
        QStringLiteral("SELECT ID_TYPE, NAME, ID_PARENT FROM %1 ORDER BY ID_TYPE").arg(tablesOf(book).types));
    for (const QVariantMap& row : result)
        rows << QStringLiteral("%1:%2>%3")
                    .arg(row["ID_TYPE"].toInt())
                    .arg(shown(row["NAME"]))
                    .arg(row["ID_PARENT"].toInt());
    return rows;
}

// The key column is aliased to ID so one row format works for all three books, whose key columns
// have different names; ORDER BY 1 sorts on that first column. QString::number prints 450.0 as
// "450" and 180.50 as "180.5".
QStringList TestCsvImport::itemRows(CsvBook book) {
    const Tables t = tablesOf(book);
    QStringList rows;
    const auto result =
        m_c->select(QStringLiteral("SELECT %1 AS ID, NAME, ED, PRICE, ID_TYPE FROM %2 ORDER BY 1")
                        .arg(t.itemKey, t.items));
    for (const QVariantMap& row : result) {
        // Each arg call fills the lowest-numbered marker still left, so the three-string call
        // fills %2 to %4 and the last call fills %5.
        rows << QStringLiteral("%1:%2|%3|%4|%5")
                    .arg(row["ID"].toInt())
                    .arg(shown(row["NAME"]), shown(row["ED"]), QString::number(row["PRICE"].toDouble()))
                    .arg(row["ID_TYPE"].toInt());
    }
    return rows;
}

// --- parsing -----------------------------------------------------------------

void TestCsvImport::parseLine_data() {
    using K = CsvLine::Kind;
    // Leading semicolons choose the kind: none gives a type, one a subtype, two an item, and three
    // or more a skipped line. A type's name is the text before the first semicolon, and no field
    // is trimmed.
    QTest::addColumn<QString>("line");
    QTest::addColumn<K>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("price");

    QTest::newRow("type") << "Отделочные работы;;;" << K::Type << "Отделочные работы"
                          << "" << 0.0;
    // Without any semicolon the name field never ends, so a type line like this gets an empty
    // name.
    QTest::newRow("type without semicolon: empty name") << "Отделочные работы" << K::Type << ""
                                                        << "" << 0.0;
    // Everything after a type's first semicolon is ignored, here "x".
    QTest::newRow("spaces kept") << " Стены ;x" << K::Type << " Стены "
                                 << "" << 0.0;
    QTest::newRow("subtype") << ";Стены;;" << K::Subtype << "Стены"
                             << "" << 0.0;
    QTest::newRow("item") << ";;Штукатурка стен;м2;450" << K::Item << "Штукатурка стен"
                          << "м2" << 450.0;
    QTest::newRow("item, point") << ";;Окраска стен;м2;180.50" << K::Item << "Окраска стен"
                                 << "м2" << 180.5;
    // Name and unit keep their spaces, yet the price is still read with spaces around it: " 12.5 "
    // gives 12.5.
    QTest::newRow("item, untrimmed fields") << ";; Окраска ; м2 ; 12.5 " << K::Item << " Окраска "
                                            << " м2 " << 12.5;
    // Fields after the price are ignored, however many there are.
    QTest::newRow("fourth field ignored") << ";;Кабель;м.п.;45.5;примечание;ещё" << K::Item << "Кабель"
                                          << "м.п." << 45.5;
    QTest::newRow("comma price") << ";;Грунтовка;л;12,5" << K::Item << "Грунтовка"
                                 << "л" << 12.5;
    // Each of these price texts is rejected as a whole and gives 0; none is read partly, so
    // "1.2.3" does not give 1.2.
    QTest::newRow("abc price") << ";;Грунтовка;л;abc" << K::Item << "Грунтовка"
                               << "л" << 0.0;
    QTest::newRow("1e999 price") << ";;Грунтовка;л;1e999" << K::Item << "Грунтовка"
                                 << "л" << 0.0;
    QTest::newRow("inf price") << ";;Грунтовка;л;inf" << K::Item << "Грунтовка"
                               << "л" << 0.0;
    QTest::newRow("hex price") << ";;Грунтовка;л;0x10" << K::Item << "Грунтовка"
                               << "л" << 0.0;
    QTest::newRow("two points") << ";;Грунтовка;л;1.2.3" << K::Item << "Грунтовка"
                                << "л" << 0.0;
    // Exponent notation is accepted: "1.5e3" gives 1500.
    QTest::newRow("exponent") << ";;Грунтовка;л;1.5e3" << K::Item << "Грунтовка"
                              << "л" << 1500.0;
    QTest::newRow("signs") << ";;Скидка;шт;-2.5" << K::Item << "Скидка"
                           << "шт" << -2.5;
    QTest::newRow("leading point") << ";;Шуруп;шт;.5" << K::Item << "Шуруп"
                                   << "шт" << 0.5;
    QTest::newRow("no price") << ";;Дюбель;шт;" << K::Item << "Дюбель"
                              << "шт" << 0.0;
    // Without a further ";" a name or unit is empty; the rest is the price.
    QTest::newRow("name and price only") << ";;Дюбель;7" << K::Item << "Дюбель"
                                         << "" << 7.0;
    QTest::newRow("name only") << ";;Дюбель" << K::Item << ""
                               << "" << 0.0;
    // With three leading semicolons the line is skipped even though a name, unit and price follow.
    QTest::newRow("three semicolons") << ";;;Дюбель;шт;7" << K::Skipped << ""
                                      << "" << 0.0;
    QTest::newRow("many semicolons") << ";;;;;;" << K::Skipped << ""
                                     << "" << 0.0;
    // An empty line is a skipped line, not a type with an empty name.
    QTest::newRow("empty line") << "" << K::Skipped << ""
                                << "" << 0.0;
}

// The kind is compared with the fetched value; the other fields use QTEST, which reads the
// expected value by column name.
void TestCsvImport::parseLine() {
    QFETCH(QString, line);
    QFETCH(CsvLine::Kind, kind);
    const CsvLine parsed = parseCsvLine(line);
    QCOMPARE(parsed.kind, kind);
    QTEST(parsed.name, "name");
    QTEST(parsed.unit, "unit");
    QTEST(parsed.price, "price");
}

// A decimal comma is taken as a point; a price text that is no number gives 0
// and is told apart from a line without a price.
void TestCsvImport::prices_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("recognised");
    QTest::newRow("point") << "12.50" << 12.5 << true;
    QTest::newRow("comma") << "12,50" << 12.5 << true;
    QTest::newRow("comma, spaces around") << "  1234,5 " << 1234.5 << true;
    QTest::newRow("comma, negative") << "-0,75" << -0.75 << true;
    QTest::newRow("comma, leading") << ",5" << 0.5 << true;
    QTest::newRow("comma and exponent") << "1,5e3" << 1500.0 << true;
    QTest::newRow("hundreds of millions") << "123456789,12" << 123456789.12 << true;
    // None of these is read partly: "1.234,50" is not taken as 1.23 or 1234.5, and a space inside
    // the number, as in "1 234,50", rejects it. Spaces around the number are accepted, as the row
    // with "  1234,5 " shows.
    QTest::newRow("two commas") << "1,2,3" << 0.0 << false;
    QTest::newRow("comma and point") << "1.234,50" << 0.0 << false;
    QTest::newRow("point and comma") << "1,234.50" << 0.0 << false;
    QTest::newRow("comma alone") << "," << 0.0 << false;
    QTest::newRow("thousands with spaces") << "1 234,50" << 0.0 << false;
    QTest::newRow("words") << "договорная" << 0.0 << false;
    QTest::newRow("out of range") << "1e999" << 0.0 << false;
}

// Three entry points must agree: readCsvPrice gives an empty optional for text it cannot read,
// parseCsvPrice turns that into 0, and parseCsvLine gives the same price and sets
// priceUnrecognised.
void TestCsvImport::prices() {
    QFETCH(QString, text);
    QFETCH(double, price);
    QFETCH(bool, recognised);
    QCOMPARE(readCsvPrice(text).has_value(), recognised);
    QCOMPARE(parseCsvPrice(text), price);
    const CsvLine line = parseCsvLine(QStringLiteral(";;Грунтовка;л;") + text);
    QCOMPARE(line.price, price);
    QCOMPARE(line.priceUnrecognised, !recognised);
    // No price at all is no unrecognised price.
    QVERIFY(!parseCsvLine(QStringLiteral(";;Грунтовка;л;")).priceUnrecognised);
    // A price field holding only spaces, followed by another field, also counts as no price rather
    // than an unrecognised one.
    QVERIFY(!parseCsvLine(QStringLiteral(";;Грунтовка;л;  ;примечание")).priceUnrecognised);
}

// The lines whose price was not recognised are counted, and the final message says how many.
void TestCsvImport::unrecognisedPricesCounted_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("unrecognised");
    // In "all recognised" atZero is 1: the empty price of the third item stores 0 but is not
    // counted. In "three" the prices "1 200", "abc" and "1.2.3" are counted; the subtype line
    // ";Тип;x" has no price field, so "x" adds nothing to the count.
    QTest::addColumn<int>("atZero"); // items stored with price 0
    QTest::addColumn<QString>("message");
    QTest::newRow("all recognised") << QByteArray("Грунты;\n;;А;л;12,5\n;;Б;л;7.25\n;;В;л;\n") << 0 << 1
                                    << "Выполнено";
    QTest::newRow("one") << QByteArray("Грунты;\n;;А;л;12,5\n;;Б;л;abc\n") << 1 << 1
                         << "Выполнено. Цена не распознана в 1 строке.";
    QTest::newRow("three") << QByteArray("Грунты;\n;;А;л;1 200\n;;Б;л;abc\n;;В;л;1.2.3\n;Тип;x\n") << 3 << 3
                           << "Выполнено. Цена не распознана в 3 строках.";
    // One type line followed by eleven items whose price text is a word, so each is counted and
    // stored at 0.
    QByteArray many = "Грунты;\n";
    for (int i = 0; i < 11; ++i)
        many += ";;Позиция;шт;цена\n";
    QTest::newRow("eleven") << many << 11 << 11 << "Выполнено. Цена не распознана в 11 строках.";
    // Appends the same item lines again without their type line, giving 22 items under the one
    // type.
    QTest::newRow("twenty-two") << many + many.mid(many.indexOf('\n') + 1) << 22 << 22
                                << "Выполнено. Цена не распознана в 22 строках.";
}

// Parses the file first and imports the parsed catalogue separately, so the count is checked both
// on the catalogue and on the import result. The import clears the book, so only these rows are in
// WORKS.
void TestCsvImport::unrecognisedPricesCounted() {
    QFETCH(QByteArray, file);
    QFETCH(int, unrecognised);
    const CsvCatalogue catalogue = readCsvCatalogue(writeFile(file));
    QCOMPARE(catalogue.unrecognisedPrices(), unrecognised);
    const CsvImportResult result = importCsvCatalogue(*m_c, CsvBook::Works, true, catalogue);
    QCOMPARE(result.unrecognisedPrices, unrecognised);
    QTEST(csvImportDoneText(result), "message");
    // Their items are stored all the same, at price 0.
    QTEST(int(m_c->select("SELECT * FROM WORKS WHERE PRICE = 0").size()), "atZero");
}

void TestCsvImport::doneTextForms_data() {
    // Pins the Russian noun form: counts ending in 1 but not in 11 (1, 21, 1001) take one form,
    // the rest (2, 11, 111) the other, and 0 gives the bare done text.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << 0 << "Выполнено";
    QTest::newRow("1") << 1 << "Выполнено. Цена не распознана в 1 строке.";
    QTest::newRow("2") << 2 << "Выполнено. Цена не распознана в 2 строках.";
    QTest::newRow("11") << 11 << "Выполнено. Цена не распознана в 11 строках.";
    QTest::newRow("21") << 21 << "Выполнено. Цена не распознана в 21 строке.";
    QTest::newRow("111") << 111 << "Выполнено. Цена не распознана в 111 строках.";
    QTest::newRow("1001") << 1001 << "Выполнено. Цена не распознана в 1001 строке.";
}

void TestCsvImport::doneTextForms() {
    QFETCH(int, count);
    // Only the count is set on a result built by hand, so the message is tested without running an
    // import.
    CsvImportResult result;
    result.unrecognisedPrices = count;
    QTEST(csvImportDoneText(result), "message");
}

void TestCsvImport::splitLines() {
    // Each of "\r\n", "\n" and a lone "\r" ends a line. The blank line between "d" and "e" is kept
    // as an empty string, while the line end after "e" adds no trailing empty line; six lines in
    // all.
    const QString text = QStringLiteral("a\r\nb\nc\rd\n\ne\r\n");
    QStringList lines;
    for (QStringView v : splitCsvLines(text))
        lines << v.toString();
    QCOMPARE(lines, QStringList({"a", "b", "c", "d", "", "e"}));
    // A null string gives no lines at all, not one empty line.
    QVERIFY(splitCsvLines(QString()).isEmpty());
}

// --- importing -----------------------------------------------------------------

void TestCsvImport::sixLineExample_data() {
    // The same six lines go into each book, so all three books are checked against the same
    // expected rows.
    QTest::addColumn<CsvBook>("book");
    QTest::newRow("works") << CsvBook::Works;
    QTest::newRow("materials") << CsvBook::Materials;
    QTest::newRow("tools") << CsvBook::Tools;
}

// The callback gets (lines done, total lines); the first call reports 0 of 6 and the last 6 of 6,
// so total is the line count of the file.
void TestCsvImport::sixLineExample() {
    QFETCH(CsvBook, book);
    QList<QPair<int, int>> progress;
    const CsvImportResult result =
        importCsvBook(*m_c, book, true, writeFile(kSixLines), [&](int done, int total) {
            progress.append({done, total});
        });
    QCOMPARE(result.lines, 6);
    QCOMPARE(result.types, 3);
    QCOMPARE(result.items, 3);
    QCOMPARE(progress.first(), qMakePair(0, 6));
    QCOMPARE(progress.last(), qMakePair(6, 6));
    // Identifiers start at 1 after clearing, and each subtype gets the identifier of the last type
    // line above it as its parent.
    QCOMPARE(typeRows(book), QStringList({"1:Отделочные работы>0", "2:Стены>1", "3:Полы>1"}));
    // Columns that no CSV field feeds must stay NULL: tools check INFO and AMORTIZ, materials
    // INFO. Works has no such column, so "1 = 0" keeps the same query shape while matching no
    // rows.
    const QString unfilled = book == CsvBook::Tools       ? "INFO IS NOT NULL OR AMORTIZ IS NOT NULL"
                             : book == CsvBook::Materials ? "INFO IS NOT NULL"
                                                          : "1 = 0";
    QCOMPARE(m_c->select("SELECT * FROM " + tablesOf(book).items + " WHERE " + unfilled).size(), 0);
    QCOMPARE(itemRows(book), QStringList({"1:Штукатурка стен|м2|450|2", "2:Окраска стен|м2|180.5|2",
                                          "3:Стяжка пола|м2|520|3"}));
    // The other books are not touched.
    for (CsvBook other : {CsvBook::Works, CsvBook::Materials, CsvBook::Tools})
        if (other != book)
            QVERIFY(typeRows(other).isEmpty() && itemRows(other).isEmpty());
}

void TestCsvImport::importedRows_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("items");

    // A type line after subtypes starts a new top-level type with parent 0; its subtypes no longer
    // attach to the earlier type.
    QTest::newRow("only types") << QByteArray("Отделочные работы;;;\n;Стены;;\nЭлектромонтаж;\n")
                                << QStringList({"1:Отделочные работы>0", "2:Стены>1", "3:Электромонтаж>0"})
                                << QStringList();
    // The type gets an empty name, yet the following item still attaches to it as type 1.
    QTest::newRow("type without semicolon") << QByteArray("Сантехника\n;;Смеситель;шт;900\n")
                                            << QStringList({"1:>0"}) << QStringList({"1:Смеситель|шт|900|1"});
    QTest::newRow("prices that are no numbers")
        << QByteArray("Грунты;\n;;А;л;12,5\n;;Б;л;abc\n;;В;л;1e999\n;;Г;л; 7.25 \n")
        << QStringList({"1:Грунты>0"})
        << QStringList({"1:А|л|12.5|1", "2:Б|л|0|1", "3:В|л|0|1", "4:Г|л|7.25|1"});
    QTest::newRow("fourth field ignored")
        << QByteArray("Кабели;\n;;ВВГнг 3x2.5;м.п.;85;медный\n") << QStringList({"1:Кабели>0"})
        << QStringList({"1:ВВГнг 3x2.5|м.п.|85|1"});
    // Lines with three or more leading semicolons add no rows and take no identifiers, so
    // "Отделка" is still type 1 and the item is item 1.
    QTest::newRow(";;; lines leave no trace")
        << QByteArray(";;;Кабели;\n;;;;x;y;1\nОтделка;\n;;;\n;;Шпаклевка;м2;300\n;;;;\n")
        << QStringList({"1:Отделка>0"}) << QStringList({"1:Шпаклевка|м2|300|1"});
    // Before any type line, an item gets type 0 and a subtype gets parent 0. The next item
    // attaches to that subtype (1), and the later subtype attaches to the type just above it (2).
    QTest::newRow("items and subtypes before any type")
        << QByteArray(";;Без типа;шт;1\n;Подтип;\n;;В подтипе;шт;2\nТип;\n;Стены;\n")
        << QStringList({"1:Подтип>0", "2:Тип>0", "3:Стены>2"})
        << QStringList({"1:Без типа|шт|1|0", "2:В подтипе|шт|2|1"});
    QTest::newRow("windows line ends, empty lines")
        << QByteArray("Тип;\r\n\r\n;;Работа;ч;10\r\n\r\n") << QStringList({"1:Тип>0"})
        << QStringList({"1:Работа|ч|10|1"});
    // A skipped line is not rejected for its length, unlike the 100 000-character item line in
    // failureLeavesBookUntouched.
    QTest::newRow("long skipped line") << ";;;" + QByteArray(100000, 'x') + "\nТип;\n"
                                       << QStringList({"1:Тип>0"}) << QStringList();
    // An empty file imports without error and leaves both tables empty.
    QTest::newRow("empty file") << QByteArray() << QStringList() << QStringList();
}

void TestCsvImport::importedRows() {
    QFETCH(QByteArray, file);
    import(file, true);
    QTEST(typeRows(), "types");
    QTEST(itemRows(), "items");
}

void TestCsvImport::encodings_data() {
    QTest::addColumn<QByteArray>("file");
    const QString text = QStringLiteral("Отделочные работы;;;\n;;Штукатурка стен;м2;450\n");
    // Writes a byte-order mark first, so these rows check that the import recognises and drops it.
    auto encoded = [&](QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder.encode(text));
    };
    // Plain UTF-8 without a mark.
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with mark") << encoded(QStringConverter::Utf8);
    QTest::newRow("UTF-16 LE with mark") << encoded(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 BE with mark") << encoded(QStringConverter::Utf16BE);
    // Raw single-byte text with no mark. The literal is split before "2" because a \x escape takes
    // every hex digit that follows it, and "2" would otherwise join the escape.
    QTest::newRow("Windows-1251") << QByteArray(
        "\xce\xf2\xe4\xe5\xeb\xee\xf7\xed\xfb\xe5 \xf0\xe0\xe1\xee\xf2\xfb;;;\n"
        ";;\xd8\xf2\xf3\xea\xe0\xf2\xf3\xf0\xea\xe0 \xf1\xf2\xe5\xed;\xec"
        "2;450\n");
}

// Every encoding must give exactly the same rows, so the decoding has to pick the right encoding
// without being told.
void TestCsvImport::encodings() {
    QFETCH(QByteArray, file);
    import(file, true);
    QCOMPARE(typeRows(), QStringList({"1:Отделочные работы>0"}));
    QCOMPARE(itemRows(), QStringList({"1:Штукатурка стен|м2|450|1"}));
}

// Appending keeps the three types and three items and continues after them: the new type is 4, and
// its item is 4, under type 4.
void TestCsvImport::appendingContinuesIdentifiers() {
    import(kSixLines, true);
    const CsvImportResult second = import("Электромонтаж;\n;;Установка розетки;точка;350\n", false);
    QCOMPARE(second.types, 1);
    QCOMPARE(typeRows(),
             QStringList({"1:Отделочные работы>0", "2:Стены>1", "3:Полы>1", "4:Электромонтаж>0"}));
    QCOMPARE(itemRows().size(), 4);
    QCOMPARE(itemRows().last(), QStringLiteral("4:Установка розетки|точка|350|4"));
}

// The second import appends, doubling the book to six types, and a clearing import then removes
// all of them and numbers its rows from 1 again.
void TestCsvImport::clearingRestartsIdentifiers() {
    import(kSixLines, true);
    import(kSixLines, false);
    QCOMPARE(typeRows().size(), 6);
    import("Электромонтаж;\n;;Установка розетки;точка;350\n", true);
    QCOMPARE(typeRows(), QStringList({"1:Электромонтаж>0"}));
    QCOMPARE(itemRows(), QStringList({"1:Установка розетки|точка|350|1"}));
}

void TestCsvImport::clearingKeepsCarriedTypeIdentifiers_data() {
    QTest::addColumn<CsvBook>("book");
    // Each carrier is an INSERT into another table whose row points to type 2 of the book being
    // imported.
    QTest::addColumn<QString>("carrier");
    QTest::newRow("work line")
        << CsvBook::Works << "INSERT INTO S_WORKS (ID, ID_SMETA, NAME, ID_TYPE) VALUES (1, 1, 'Стяжка', 2)";
    QTest::newRow("material line")
        << CsvBook::Materials
        << "INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, ID_TYPE) VALUES (1, 1, 'Клей', 2)";
    QTest::newRow("stock row")
        << CsvBook::Materials
        << "INSERT INTO ST_MATERIALS (ID, ID_STORE, NAME, ID_TYPE) VALUES (1, 1, 'Клей', 2)";
    QTest::newRow("tool unit")
        << CsvBook::Tools
        << "INSERT INTO S_TOOLS (ID, ID_STORE, NAME, ID_TYPE) VALUES (1, 1, 'Перфоратор', 2)";
}

void TestCsvImport::clearingKeepsCarriedTypeIdentifiers() {
    QFETCH(CsvBook, book);
    QFETCH(QString, carrier);
    // Inserted first so the work and material carriers, which use ID_SMETA 1, have an estimate row
    // to point to.
    m_c->execute("INSERT INTO SMETA (ID_SMETA, ID_GROUPS) VALUES (1, 1)");
    import(kSixLines, true, book);
    m_c->execute(carrier);

    import(kSixLines, true, book);
    // Type 2 is still carried: the new types start after it; items start again.
    QCOMPARE(typeRows(book), QStringList({"3:Отделочные работы>0", "4:Стены>3", "5:Полы>3"}));
    QCOMPARE(itemRows(book).first(), QStringLiteral("1:Штукатурка стен|м2|450|4"));
}

void TestCsvImport::failureLeavesBookUntouched_data() {
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QByteArray>("lineFive");
    QTest::addColumn<QString>("message");
    // 101 characters for an item name and 41 for a type name are long enough for the database to
    // refuse them with a truncation error. The 100 000-character line is rejected by the import
    // itself, which gives the length in its message.
    const QByteArray longWork = ";;" + QString(101, QChar(u'ж')).toUtf8() + ";м2;10";
    QTest::newRow("work name too long, clearing") << true << longWork << "Строка 5: ";
    QTest::newRow("work name too long, appending") << false << longWork << "Строка 5: ";
    QTest::newRow("type name too long") << true << QString(41, QChar(u'т')).toUtf8() + ";"
                                        << "Строка 5: ";
    QTest::newRow("line of 100 000 characters") << true << ";;" + QByteArray(100000, 'x') + ";шт;1"
                                                << "Строка 5: слишком длинный текст (100000 символов)";
}

// Four valid lines are written before line five fails, so the test shows they are undone too. With
// clear=true the earlier clearing must be undone as well, leaving the six-line book exactly as
// before.
void TestCsvImport::failureLeavesBookUntouched() {
    QFETCH(bool, clear);
    QFETCH(QByteArray, lineFive);
    QFETCH(QString, message);
    import(kSixLines, true);
    const QStringList typesBefore = typeRows(), itemsBefore = itemRows();

    const QByteArray file = "Электромонтаж;\n;Розетки;\n;;Установка розетки;точка;350\n;;Штроба;м.п.;200\n" +
                            lineFive + "\n;;Подрозетник;шт;60\n";
    QString error;
    // Either the database error or the import's own error may end the import. Both messages must
    // start with the line-five prefix; if nothing is thrown, error stays empty and the check
    // fails.
    try {
        import(file, clear);
    } catch (const FbError& e) {
        error = e.message();
        QVERIFY2(e.message().contains("string right truncation"), qPrintable(e.message()));
    } catch (const CsvImportError& e) {
        error = e.message();
    }
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QCOMPARE(typeRows(), typesBefore);
    QCOMPARE(itemRows(), itemsBefore);

    // New rows are numbered after the rows that stayed (numbers taken by the
    // undone rows may stay unused).
    import("Кровля;\n;;Монтаж;м2;100\n", false);
    QCOMPARE(typeRows().size(), 4);
    QCOMPARE(itemRows().size(), 4);
    // Takes the identifier from the text before the first ':' of the last type row.
    const int typeId = typeRows().last().section(':', 0, 0).toInt();
    QVERIFY(typeId > 3);
    QCOMPARE(typeRows().last(), QStringLiteral("%1:Кровля>0").arg(typeId));
    QVERIFY(itemRows().last().section(':', 0, 0).toInt() > 3);
    QVERIFY(itemRows().last().endsWith(QStringLiteral(":Монтаж|м2|100|%1").arg(typeId)));
}

void TestCsvImport::unreadableFileChangesNothing_data() {
    // "missing" names a file that does not exist; an empty name gives the path of the folder
    // itself, which exists but cannot be read as a file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing.csv"
                             << "Файл не найден: ";
    QTest::newRow("folder") << ""
                            << "Не удается прочитать файл ";
}

void TestCsvImport::unreadableFileChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    import(kSixLines, true);
    const QStringList typesBefore = typeRows(), itemsBefore = itemRows();
    const QString path = m_db->folder() + name;
    // QFAIL ends the test if no exception comes; otherwise the message must be the expected prefix
    // followed by the full path.
    try {
        importCsvBook(*m_c, CsvBook::Works, true, path);
        QFAIL("the import went through");
    } catch (const CsvImportError& e) {
        QVERIFY2(e.message().startsWith(message + path), qPrintable(e.message()));
    }
    QCOMPARE(typeRows(), typesBefore);
    QCOMPARE(itemRows(), itemsBefore);
}

// Whatever random bytes do, the book either grows by exactly what the result reports or stays
// unchanged. A successful import is followed by a clearing re-import of the six lines, which
// rebuilds the same rows and identifiers, so the final comparison holds in both cases.
void TestCsvImport::binaryJunkImportsOrLeavesBookUntouched() {
    import(kSixLines, true);
    const QStringList typesBefore = typeRows(), itemsBefore = itemRows();
    // Random bytes as they come, and cut into short lines that fit the columns.
    for (int lineLength : {0, 12}) {
        QByteArray junk(64 * 1024, '\0');
        // The fixed seed gives the same bytes on every run, so a failure can be reproduced.
        QRandomGenerator random(7);
        for (char& c : junk)
            c = char(random.bounded(256));
        // The lineLength > 0 condition makes the first pass insert nothing; starting at lineLength
        // leaves byte 0 as generated.
        for (qsizetype i = lineLength; lineLength > 0 && i < junk.size(); i += lineLength)
            junk[i] = '\n';
        try {
            const CsvImportResult result = import(junk, false);
            // Whatever the rules read in the junk was added to the book.
            QCOMPARE(typeRows().size(), typesBefore.size() + result.types);
            QCOMPARE(itemRows().size(), itemsBefore.size() + result.items);
            import(kSixLines, true);
        } catch (const CsvImportError& e) {
            QVERIFY2(e.message().startsWith("Строка "), qPrintable(e.message()));
        } catch (const FbError& e) {
            QVERIFY2(e.message().startsWith("Строка "), qPrintable(e.message()));
        }
        QCOMPARE(typeRows(), typesBefore);
        QCOMPARE(itemRows(), itemsBefore);
    }
}

// Each book's sample file from the source tree, with the name of the first type it must produce.
void TestCsvImport::sampleCatalogues_data() {
    QTest::addColumn<CsvBook>("book");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("firstType");
    QTest::newRow("works") << CsvBook::Works << "works.csv"
                           << "Отделочные работы";
    QTest::newRow("materials") << CsvBook::Materials << "materials.csv"
                               << "Сухие смеси";
    QTest::newRow("tools") << CsvBook::Tools << "tools.csv"
                           << "Электроинструмент";
}

// The samples are found through KALVERO_SOURCE_DIR, so that environment variable must point to the
// source tree.
void TestCsvImport::sampleCatalogues() {
    QFETCH(CsvBook, book);
    QFETCH(QString, file);
    QFETCH(QString, firstType);
    const QString path = qEnvironmentVariable("KALVERO_SOURCE_DIR") + "/samples/" + file;
    const CsvImportResult result = importCsvBook(*m_c, book, true, path);
    // Lower bounds only, so the samples can grow; the row counts must still equal what the result
    // reports.
    QVERIFY(result.types >= 3);
    QVERIFY(result.items >= 20);
    QCOMPARE(typeRows(book).size(), result.types);
    QCOMPARE(itemRows(book).size(), result.items);
    QCOMPARE(typeRows(book).first(), "1:" + firstType + ">0");
    // Every item has a type and a price.
    const Tables t = tablesOf(book);
    // Every item must have a type other than 0, a price above 0 and a non-empty unit.
    QCOMPARE(m_c->select("SELECT * FROM " + t.items + " WHERE ID_TYPE = 0 OR PRICE <= 0 OR ED = ''").size(),
             0);
}

// Gives a main that runs without a GUI application object. The moc include below is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCsvImport)
#include "tst_csvimport.moc"
