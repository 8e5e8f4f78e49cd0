// The converter window: its texts, the load through the file dialog, the
// refreshed book, failures and cancelling.
#include "core/data/shareddatasets.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/refbooks/fconv.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kalvero;

namespace {

// Drives the converter window against a temporary database. init builds the database, the shared
// datasets, the scripted prompts and the window, and cleanup destroys them in reverse order of
// creation. Each test picks a book by its radio button, queues a CSV path for the scripted file
// dialog and clicks the load button. It then checks the messages shown, the row counts of the type
// and item tables and whether the button is enabled. After a completed load the button stays
// disabled until the window is hidden and shown again, so every test that loads twice calls hide
// and show in between.
const QString kChooseFile = QStringLiteral("Для конвертирования справочников необходимо\rвыбрать файл CSV");
// Holds two type rows (text in the first or second column) and two item rows (name, unit and price
// from the third column on). Loading it leaves 2 rows in the type table and 2 in the item table,
// which most tests use as the book that is already there.
const QByteArray kBook =
    "Отделочные работы;;;\n;Стены;;\n;;Штукатурка стен;м2;450\n;;Окраска стен;м2;180.50\n";

} // namespace

class TestFConv : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void texts();
    void loadsChosenBookAndRefreshesIt_data();
    void loadsChosenBookAndRefreshesIt();
    void cancelledDialogChangesNothing();
    void failureShowsErrorAndKeepsBook();
    void progressForLargeFiles();
    void fileWithoutItemsAsksBeforeClearing_data();
    void fileWithoutItemsAsksBeforeClearing();
    void doneMessageCountsUnrecognisedPrices();

private:
    QString writeFile(const QByteArray& bytes);
    // Reads the table through the connection rather than a dataset, so the count shows what is
    // stored even where no dataset was refreshed.
    int count(const QString& table) { return m_db->connection().select("SELECT * FROM " + table).size(); }
    QPushButton* button() { return m_window->findChild<QPushButton*>("B_Conv"); }
    // Returns the radio buttons in child order; the tests rely on index 0, 1 and 2 being works,
    // materials and tools, as texts() checks.
    QList<QRadioButton*> choices() {
        return m_window->findChild<QGroupBox*>("RG1")->findChildren<QRadioButton*>();
    }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<SharedDatasets> m_data;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TFConv> m_window;
    QStringList m_fileDialogs; // "caption|initial|filter" of each file dialog
};

void TestFConv::init() {
    m_db = std::make_unique<TempDatabase>();
    m_data = std::make_unique<SharedDatasets>(m_db->connection());
    m_prompts = std::make_unique<ScriptedPrompts>();
    // Keeps the scripted file-name handler and installs a wrapper that first records the dialog
    // and then delegates, so m_prompts still answers with the queued path. An empty queue stands
    // for a cancelled dialog, as cancelledDialogChangesNothing relies on.
    PromptHandlers handlers = promptHandlers();
    auto scripted = handlers.fileName;
    handlers.fileName = [this, scripted](bool save, const QString& caption, const QString& initial,
                                         const QString& filter) {
        m_fileDialogs << caption + "|" + initial + "|" + filter;
        return scripted(save, caption, initial, filter);
    };
    setPromptHandlers(handlers);
    // m_fileDialogs is a member that lives across test functions, so without this it would still
    // hold the dialogs of earlier tests.
    m_fileDialogs.clear();
    m_window = std::make_unique<TFConv>(m_db->connection());
    m_window->show();
}

void TestFConv::cleanup() {
    m_window.reset();
    m_prompts.reset();
    m_data.reset();
    m_db.reset();
}

QString TestFConv::writeFile(const QByteArray& bytes) {
    // Every call writes the same file name in the database folder, so each call overwrites the
    // previous file; the returned path is what the tests enqueue as the dialog's answer.
    const QString path = m_db->folder() + "book.csv";
    QFile file(path);
    // A short or failed write stops the whole test run instead of letting a test load a partial
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestFConv::texts() {
    QCOMPARE(m_window->objectName(), "FConv");
    QCOMPARE(m_window->windowTitle(), "Конвертер");
    auto* group = m_window->findChild<QGroupBox*>("RG1");
    QVERIFY(group);
    QCOMPARE(group->title(), " Данные ");
    QCOMPARE(group->property("langItems"), QVariant(false));
    QStringList texts;
    for (QRadioButton* choice : choices())
        texts << choice->text();
    QCOMPARE(texts, QStringList({"Импорт справочника работ", "Импорт справочника материалов",
                                 "Импорт справочника инструментов"}));
    // Works is the default book, which is why tests that never click a choice read TYPE_WORK and
    // WORKS.
    QVERIFY(choices().first()->isChecked());
    auto* clear = m_window->findChild<QCheckBox*>("ChBox1");
    QVERIFY(clear);
    QCOMPARE(clear->text(), "Очистить");
    // Ticked by default, so a load replaces the book: reloading kBook keeps 2 types and 2 works.
    // Unticked, the file is added to the book, as the "not cleared" row of
    // fileWithoutItemsAsksBeforeClearing shows with 2 + 1 = 3 types.
    QVERIFY(clear->isChecked());
    QCOMPARE(button()->text(), "Загрузить");
    QVERIFY(button()->isEnabled());
}

void TestFConv::loadsChosenBookAndRefreshesIt_data() {
    // Each row maps a radio index to the type table, the item table and the shared dataset that
    // lists the types.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("typeTable");
    QTest::addColumn<QString>("itemTable");
    QTest::addColumn<QString>("typeDataset");
    QTest::newRow("works") << 0 << "TYPE_WORK"
                           << "WORKS"
                           << "Q_Type_Work";
    QTest::newRow("materials") << 1 << "TYPE_MATER"
                               << "MATERIALS"
                               << "Q_Type_Mater";
    QTest::newRow("tools") << 2 << "TYPE_TOOL"
                           << "TOOLS"
                           << "Q_Type_Tool";
}

void TestFConv::loadsChosenBookAndRefreshesIt() {
    QFETCH(int, choice);
    QFETCH(QString, typeTable);
    QFETCH(QString, itemTable);
    QFETCH(QString, typeDataset);
    // The dataset is opened and found empty before the load, so the later count of 2 proves that
    // the window refreshed a dataset that was already open.
    Dataset* types = m_data->byName(typeDataset);
    types->open();
    QCOMPARE(types->recordCount(), 0);

    choices()[choice]->click();
    m_prompts->fileNames.enqueue(writeFile(kBook));
    QTest::mouseClick(button(), Qt::LeftButton);

    // The info prompt asking for a CSV file comes before the dialog, and a plain "done" message
    // comes after a successful load.
    QCOMPARE(m_prompts->texts(), QStringList({kChooseFile, "Выполнено"}));
    QCOMPARE(m_prompts->shown.first().kind, MsgKind::Info);
    QCOMPARE(m_prompts->shown.last().kind, MsgKind::Plain);
    // Exactly one dialog: caption, initial folder "." and a filter made of name and pattern pairs
    // separated by bars.
    QCOMPARE(m_fileDialogs, QStringList({"Загрузка файла|.|CSV|*.csv|TXT|*.txt|ALL|*.*"}));
    QCOMPARE(count(typeTable), 2);
    QCOMPARE(count(itemTable), 2);
    QCOMPARE(types->recordCount(), 2);
    // A second load needs the dialog to be shown again.
    QVERIFY(!button()->isEnabled());
    // Hiding and showing the window is what enables the button again after a load.
    m_window->hide();
    m_window->show();
    QVERIFY(button()->isEnabled());
}

void TestFConv::cancelledDialogChangesNothing() {
    m_prompts->fileNames.enqueue(writeFile(kBook));
    // The first load sets up the book of 2 types and 2 works that a cancel must leave alone.
    button()->click();
    QCOMPARE(count("TYPE_WORK"), 2);
    m_window->hide();
    m_window->show();
    m_prompts->clear();

    button()->click(); // "Очистить" is ticked, the dialog is cancelled
    // Only the request prompt is shown: a cancel brings neither a question, an error nor a "done"
    // message.
    QCOMPARE(m_prompts->texts(), QStringList({kChooseFile}));
    QCOMPARE(count("TYPE_WORK"), 2);
    QCOMPARE(count("WORKS"), 2);
    // Unlike after a load, the button stays enabled after a cancel.
    QVERIFY(button()->isEnabled());
}

void TestFConv::failureShowsErrorAndKeepsBook() {
    m_prompts->fileNames.enqueue(writeFile(kBook));
    button()->click();
    m_window->hide();
    m_window->show();
    m_prompts->clear();

    m_prompts->fileNames.enqueue(
        writeFile("Электромонтаж;\n;;" + QString(101, QChar(u'ж')).toUtf8() + ";шт;1\n"));
    button()->click();
    // Two messages in all: the request prompt and the error, with no "done" message after it.
    QCOMPARE(m_prompts->shown.size(), 2);
    QCOMPARE(m_prompts->shown.last().kind, MsgKind::Error);
    QVERIFY2(m_prompts->lastText().startsWith("Строка 2: "), qPrintable(m_prompts->lastText()));
    QCOMPARE(count("TYPE_WORK"), 2);
    QCOMPARE(count("WORKS"), 2);
    // Nothing changed: the corrected file may be loaded at once.
    QVERIFY(button()->isEnabled());

    m_prompts->clear();
    // A path that does not exist gives a message with the full path and leaves the book as it was.
    m_prompts->fileNames.enqueue(m_db->folder() + "missing.csv");
    button()->click();
    QCOMPARE(m_prompts->lastText(), "Файл не найден: " + m_db->folder() + "missing.csv");
    QCOMPARE(count("TYPE_WORK"), 2);
}

void TestFConv::progressForLargeFiles() {
    m_prompts->fileNames.enqueue(writeFile(kBook));
    button()->click();
    // A four-line file stays under the threshold, so no progress dialog is ever created.
    QVERIFY(!m_window->findChild<QProgressDialog*>("ConvProgress"));

    QByteArray large = "Отделочные работы;;;\n";
    // One type line plus kProgressFromLines + 499 item lines make kProgressFromLines + 500 lines
    // in all, which is over the threshold.
    for (int i = 1; i < TFConv::kProgressFromLines + 500; ++i)
        large += ";;Работа " + QByteArray::number(i) + ";м2;10\n";
    m_window->hide();
    m_window->show();
    m_prompts->fileNames.enqueue(writeFile(large));
    button()->click();
    auto* progress = m_window->findChild<QProgressDialog*>("ConvProgress");
    QVERIFY(progress);
    // The maximum is the number of lines in the file, and the value reaches it by the end of the
    // load, after which the dialog is hidden but still exists.
    QCOMPARE(progress->maximum(), TFConv::kProgressFromLines + 500);
    QCOMPARE(progress->value(), TFConv::kProgressFromLines + 500);
    QVERIFY(!progress->isVisible());
    QCOMPARE(m_prompts->lastText(), "Выполнено");
}

// Emptying the book for a file that holds not one item is asked first; "No" leaves everything.
void TestFConv::fileWithoutItemsAsksBeforeClearing_data() {
    const QString question =
        QStringLiteral("В файле нет ни одной позиции справочника.\rСправочник будет очищен. Продолжить?");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("types");
    QTest::addColumn<int>("works");
    QTest::addColumn<bool>("enabled"); // "Загрузить" afterwards
    // In every row the book starts with 2 types and 2 works. For example, "types only, yes"
    // replaces the types with Кровля and its sub-type (2 rows) and empties WORKS (0 rows). "Types
    // only, not cleared" asks nothing and adds one type (3 rows). A refusal keeps the button
    // enabled, while every completed load disables it.
    QTest::newRow("empty file, no") << QByteArray() << true << false << QStringList({kChooseFile, question})
                                    << 2 << 2 << true;
    QTest::newRow("empty file, yes") << QByteArray() << true << true
                                     << QStringList({kChooseFile, question, "Выполнено"}) << 0 << 0 << false;
    QTest::newRow("types only, no") << QByteArray("Кровля;;;\n;Металлочерепица;;\n") << true << false
                                    << QStringList({kChooseFile, question}) << 2 << 2 << true;
    QTest::newRow("types only, yes") << QByteArray("Кровля;;;\n;Металлочерепица;;\n") << true << true
                                     << QStringList({kChooseFile, question, "Выполнено"}) << 2 << 0 << false;
    QTest::newRow("types only, not cleared: nothing to ask")
        << QByteArray("Кровля;;;\n") << false << false << QStringList({kChooseFile, "Выполнено"}) << 3 << 2
        << false;
    QTest::newRow("with items: nothing to ask")
        << kBook << true << false << QStringList({kChooseFile, "Выполнено"}) << 2 << 2 << false;
}

void TestFConv::fileWithoutItemsAsksBeforeClearing() {
    QFETCH(QByteArray, file);
    QFETCH(bool, clear);
    QFETCH(bool, answer);
    // Each row starts from kBook already loaded and the window shown again, so the expected counts
    // are measured against 2 types and 2 works.
    m_prompts->fileNames.enqueue(writeFile(kBook));
    button()->click();
    m_window->hide();
    m_window->show();
    m_prompts->clear();

    m_window->findChild<QCheckBox*>("ChBox1")->setChecked(clear);
    m_prompts->fileNames.enqueue(writeFile(file));
    // The answer is queued for every row but is only consumed where the question is actually
    // asked.
    m_prompts->confirmAnswers.enqueue(answer);
    button()->click();
    QTEST(m_prompts->texts(), "texts");
    // Only when the question was shown is its kind checked; in the other rows the second message
    // is the "done" message.
    if (m_prompts->shown.size() > 1 && m_prompts->shown[1].text.startsWith("В файле"))
        QCOMPARE(m_prompts->shown[1].kind, MsgKind::Confirm);
    QTEST(count("TYPE_WORK"), "types");
    QTEST(count("WORKS"), "works");
    QTEST(button()->isEnabled(), "enabled");
}

void TestFConv::doneMessageCountsUnrecognisedPrices() {
    // The four prices are a comma decimal, a word, a dot decimal and a number with a space in it.
    // The word and the spaced number are not recognised, which gives the count of 2.
    m_prompts->fileNames.enqueue(
        writeFile("Отделочные работы;;;\n;;Штукатурка;м2;450,50\n;;Окраска;м2;договорная\n"
                  ";;Грунтовка;м2;12.5\n;;Шпаклевка;м2;1 200\n"));
    button()->click();
    // Unrecognised prices do not stop the load; they only extend the plain "done" message with
    // their count.
    QCOMPARE(m_prompts->lastText(), "Выполнено. Цена не распознана в 2 строках.");
    QCOMPARE(m_prompts->shown.last().kind, MsgKind::Plain);
    const auto prices = m_db->connection().select("SELECT NAME, PRICE FROM WORKS ORDER BY ID_WORKS");
    QCOMPARE(prices.size(), 4);
    // The comma is accepted as a decimal separator (450,50 gives 450.5), and each unrecognised
    // price is stored as 0 while its line is still loaded. ID_WORKS order follows the order of the
    // file.
    QCOMPARE(prices[0]["PRICE"].toDouble(), 450.5);
    QCOMPARE(prices[1]["PRICE"].toDouble(), 0.0);
    QCOMPARE(prices[2]["PRICE"].toDouble(), 12.5);
    QCOMPARE(prices[3]["PRICE"].toDouble(), 0.0);
}

QTEST_MAIN(TestFConv)
#include "tst_fconv.moc"
