// The preview window as the print commands show it: pages, navigation,
// zoom, printing and the three exports through the save-file prompt.
#include "printfixture.h"
#include "scriptedprompts.h"
#include "testfiles.h"
#include "ui/reports/fpreview.h"
#include "ui/reports/reportpreview.h"
#include "ui/settings/inilangwidgets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTimer>

using namespace kalvero;

namespace {

// An unreadable or missing file gives an empty array, which never equals the expected signature.
QByteArray head(const QString& file, int bytes) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

} // namespace

class TestFPreview : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printCommandShowsThePages();
    void navigatesAndZooms();
    void exports_data();
    void exports();
    void printsTheChosenPages();
    void findsTextOnThePages();
    void savesAndOpensPreparedPages();

private:
    // Runs `inside` while the print command's preview is open, then closes it.
    void whilePreviewOpen(const std::function<void(TFPreview&)>& inside);

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<PrintFixture> m_f;
    std::unique_ptr<QWidget> m_owner;
    TFPreview* m_window = nullptr;
};

// The scripted prompts exist before the fixture, and the window is obtained from
// installPreviewWindow with the print module and the owner widget.
void TestFPreview::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_f = std::make_unique<PrintFixture>();
    m_owner = std::make_unique<QWidget>();
    m_window = installPreviewWindow(*m_f->print, m_owner.get());
}

// The reverse of init(): owner, then fixture, then the scripted prompts.
void TestFPreview::cleanup() {
    m_owner.reset();
    m_f.reset();
    m_prompts.reset();
}

void TestFPreview::whilePreviewOpen(const std::function<void(TFPreview&)>& inside) {
    bool seen = false;
    // A zero-delay timer fires once the event loop runs, which is inside the modal loop the print
    // command starts; it works on the active modal widget and closes it with B_Close so the
    // command can return.
    QTimer::singleShot(0, this, [&] {
        auto* shown = qobject_cast<TFPreview*>(QApplication::activeModalWidget());
        seen = shown == m_window;
        if (shown) {
            inside(*shown);
            shown->findChild<QAction*>("B_Close")->trigger();
        }
    });
    // This blocks until the timer's lambda closes the window, so the references it captures are
    // still alive when it runs.
    m_f->print->Np_SmetaRClick();
    QVERIFY2(seen, "the preview window was not shown");
    QVERIFY(!m_window->isVisible());
}

void TestFPreview::printCommandShowsThePages() {
    QCOMPARE(m_window->objectName(), QStringLiteral("FPreview"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Предварительный просмотр"));
    int pages = 0;
    whilePreviewOpen([&](TFPreview& w) {
        pages = w.view()->pageCount();
        // The view shows the prepared report itself, the same object, not a copy.
        QCOMPARE(w.view()->report(), &m_f->print->Rep1.prepared());
        // "из" and the count side by side, the word reachable by language files.
        QCOMPARE(w.findChild<QLabel*>("L_Of")->text() + ' ' + w.findChild<QLabel*>("L_Pages")->text(),
                 QStringLiteral("из %1").arg(pages));
        QCOMPARE(w.findChild<QSpinBox*>("E_Page")->value(), 1);
        QCOMPARE(w.findChild<QComboBox*>("CB_Zoom")->currentText(), QStringLiteral("100 %"));
    });
    QCOMPARE(pages, m_f->print->Rep1.prepared().pageCount());
    // Estimate 15 must fill at least two pages for the navigation tests to mean anything.
    QVERIFY(pages >= 2);
    // The pages are let go when the window closes.
    QCOMPARE(m_window->view()->report(), nullptr);
}

void TestFPreview::navigatesAndZooms() {
    whilePreviewOpen([&](TFPreview& w) {
        auto* page = w.findChild<QSpinBox*>("E_Page");
        auto* zoom = w.findChild<QComboBox*>("CB_Zoom");
        const int last = w.view()->pageCount();
        w.findChild<QAction*>("B_Last")->trigger();
        QCOMPARE(w.view()->currentPage(), last);
        QCOMPARE(page->value(), last);
        w.findChild<QAction*>("B_Prior")->trigger();
        QCOMPARE(w.view()->currentPage(), last - 1);
        w.findChild<QAction*>("B_First")->trigger();
        QCOMPARE(page->value(), 1);
        page->setValue(2);
        QCOMPARE(w.view()->currentPage(), 2);
        w.findChild<QAction*>("B_Next")->trigger();
        // Next from page 2 goes to 3, or stays on the last page when there are only two.
        QCOMPARE(w.view()->currentPage(), qMin(3, last));

        w.findChild<QAction*>("B_ZoomIn")->trigger();
        // One step in from 100 % gives 1.25, and two steps out from 125 % land on 80 %.
        QCOMPARE(w.view()->zoom(), 1.25);
        QCOMPARE(zoom->currentText(), QStringLiteral("125 %"));
        w.findChild<QAction*>("B_ZoomOut")->trigger();
        w.findChild<QAction*>("B_ZoomOut")->trigger();
        QCOMPARE(zoom->currentText(), QStringLiteral("80 %"));
        // Emitting textActivated acts as if the user had picked that entry in the combo.
        emit zoom->textActivated(QStringLiteral("200 %"));
        QCOMPARE(w.view()->zoom(), 2.0);
        emit zoom->textActivated(QStringLiteral("По ширине страницы"));
        QVERIFY(w.view()->zoom() != 2.0);
        // After fitting, the combo shows the computed zoom rounded to a percentage, e.g. 1.437
        // becomes "144 %".
        QCOMPARE(zoom->currentText(), QStringLiteral("%1 %").arg(qRound(w.view()->zoom() * 100)));
        const double pageWidth = w.view()->zoom();

        // In another language the item keeps its meaning.
        applyLanguage(&w, LangFile::fromBytes("[FPreview]\nFPreview.CB_Zoom.Items[5]=Page width\n"));
        emit zoom->textActivated(QStringLiteral("200 %"));
        QCOMPARE(zoom->itemText(5), QStringLiteral("Page width"));
        emit zoom->textActivated(QStringLiteral("Page width"));
        QCOMPARE(w.view()->zoom(), pageWidth);
        // The item text is put back to the Russian wording.
        applyLanguage(&w, LangFile::fromBytes("[FPreview]\nFPreview.CB_Zoom.Items[5]=По ширине страницы\n"));
    });
}

void TestFPreview::exports_data() {
    // Each row names an export action, the name typed in the save prompt, the file expected on
    // disk and its first bytes; the PDF row types no extension and expects .pdf to be added.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed"); // the name given in the save dialog
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("PDF") << "N_ExportPdf"
                         << "smeta"
                         << "smeta.pdf" << QByteArray("%PDF");
    QTest::newRow("Excel") << "N_ExportXlsx"
                           << "smeta.xlsx"
                           << "smeta.xlsx" << QByteArray("PK");
    QTest::newRow("RTF") << "N_ExportRtf"
                         << "smeta.rtf"
                         << "smeta.rtf" << QByteArray("{\\rtf");
}

void TestFPreview::exports() {
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, magic);
    const QString file = m_f->folder.filePath(written);
    // Three answers for three triggers: a real name, a cancel, and a path in a folder that does
    // not exist.
    m_prompts->fileNames.enqueue(m_f->folder.filePath(typed));
    m_prompts->fileNames.enqueue(QString()); // the second time the user cancels
    m_prompts->fileNames.enqueue(m_f->folder.filePath("missing/" + written));
    whilePreviewOpen([&](TFPreview& w) {
        for (int i = 0; i < 3; ++i)
            w.findChild<QAction*>(action)->trigger();
    });
    QCOMPARE(head(file, magic.size()), magic);
    // For the PDF the text is also checked for the materials heading and the stored total
    // formatted as money.
    if (magic == "%PDF") {
        const QString text = pdfText(file);
        QVERIFY2(text.contains("Раздел 2. Материалы") && text.contains(money(m_f->stored("SUMMA"))),
                 qPrintable(text));
    }
    // A file that cannot be written is reported; nothing else is said.
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown[0].kind, MsgKind::Error);
    QVERIFY2(m_prompts->shown[0].text.startsWith("Не удалось записать файл"),
             qPrintable(m_prompts->shown[0].text));
    // An empty queue shows the save prompt was asked all three times.
    QVERIFY(m_prompts->fileNames.isEmpty());
}

void TestFPreview::printsTheChosenPages() {
    const QString file = m_f->folder.filePath("printed.pdf");
    int offered = 0;
    // Stands in for the printer dialog: receives the page count, sends output to a PDF and keeps
    // only the last page.
    m_window->askPrint = [&](QPrinter& printer, int pageCount) {
        offered = pageCount;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(pageCount, pageCount);
        return true;
    };
    whilePreviewOpen([](TFPreview& w) { w.findChild<QAction*>("B_Print")->trigger(); });
    QCOMPARE(offered, m_f->print->Rep1.prepared().pageCount());
    const QString text = pdfText(file);
    // The last page carries the totals but not the estimate's title, which shows only one page was
    // printed.
    QVERIFY2(text.contains("Итоги по смете") && !text.contains("СМЕТА № 15"), qPrintable(text));
    QVERIFY(m_prompts->shown.isEmpty());

    // Cancelling the printer dialog prints nothing.
    QFile::remove(file);
    // Returning false is a cancelled dialog, so no file may appear.
    m_window->askPrint = [](QPrinter&, int) { return false; };
    whilePreviewOpen([](TFPreview& w) { w.findChild<QAction*>("B_Print")->trigger(); });
    QVERIFY(!QFile::exists(file));

    // What page setup chooses is what the next printout uses.
    const QString chosen = m_f->folder.filePath("setup.pdf");
    // Page setup picks the output file; the print callback sets only the range, so the file must
    // come from page setup.
    m_window->askPageSetup = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(chosen);
        return true;
    };
    m_window->askPrint = [](QPrinter& printer, int) {
        printer.setPrintRange(QPrinter::AllPages);
        return true;
    };
    whilePreviewOpen([](TFPreview& w) {
        w.findChild<QAction*>("B_PageSetup")->trigger();
        w.findChild<QAction*>("B_Print")->trigger();
    });
    const QString all = pdfText(chosen);
    QVERIFY2(all.contains("СМЕТА № 15") && all.contains("Итоги по смете"), qPrintable(all));
}

// "Далее" and "Назад" go from one text holding the searched words to the
// next, in reading order and without regard to case, show its page and mark
// it; past the last one the preview says so.
void TestFPreview::findsTextOnThePages() {
    whilePreviewOpen([&](TFPreview& w) {
        auto* find = w.findChild<QLineEdit*>("E_Find");
        auto* page = w.findChild<QSpinBox*>("E_Page");
        QCOMPARE(find->placeholderText(), QStringLiteral("Найти текст"));
        const PreparedReport& report = *w.view()->report();
        // Text of the highlighted item, or an empty string when nothing is highlighted (page -1).
        auto found = [&] {
            const int p = w.view()->highlightPage();
            return p < 0 ? QString() : report.pages[p].items[w.view()->highlightItem()].plainText();
        };
        // Lower-case words must find the capitalised section totals, in the order the four
        // sections are printed.
        find->setText(QStringLiteral("итого по разделу"));
        const QStringList sections{
            "Итого по разделу «Электромонтажные работы»:", "Итого по разделу «Отделочные работы»:",
            "Итого по разделу «Электротовары»:", "Итого по разделу «Сухие смеси»:"};
        for (const QString& section : sections) {
            w.findChild<QAction*>("B_FindNext")->trigger();
            QCOMPARE(found(), section);
            // The spin box counts pages from 1, the highlight from 0.
            QCOMPARE(page->value(), w.view()->highlightPage() + 1);
            QCOMPARE(w.view()->currentPage(), page->value());
        }
        QVERIFY2(w.view()->highlightPage() > 0, "the materials' sections are on a later page");
        w.findChild<QAction*>("B_FindPrior")->trigger();
        QCOMPARE(found(), sections[2]);
        // Return in the search field runs the next search.
        QTest::keyClick(find, Qt::Key_Return); // Enter looks further
        QCOMPARE(found(), sections[3]);
        QVERIFY(m_prompts->shown.isEmpty());

        w.findChild<QAction*>("B_FindNext")->trigger();
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].kind, MsgKind::Info);
        QCOMPARE(m_prompts->shown[0].text, QStringLiteral("Текст «итого по разделу» не найден."));
        // After the last match an Info message is shown and the highlight is cleared.
        QCOMPARE(w.view()->highlightPage(), -1);
        // The next search starts over.
        w.findChild<QAction*>("B_First")->trigger();
        w.findChild<QAction*>("B_FindNext")->trigger();
        QCOMPARE(found(), sections[0]);

        // A text no page holds.
        QTest::keyClicks(find, QStringLiteral(" 2017x"));
        QCOMPARE(w.view()->highlightPage(), -1);
        w.findChild<QAction*>("B_FindNext")->trigger();
        QCOMPARE(m_prompts->shown.size(), 2);
        QCOMPARE(m_prompts->shown[1].text, QStringLiteral("Текст «итого по разделу 2017x» не найден."));
    });
}

// "Сохранить" writes the pages shown to a file; "Открыть" shows such a file
// in place of them, with its page count and texts, and exports it as it
// was prepared. A file that holds no prepared pages is refused.
void TestFPreview::savesAndOpensPreparedPages() {
    const QString kept = m_f->folder.filePath("kept.fp3");
    const QString broken = m_f->folder.filePath("broken.fp3");
    QFile bad(broken);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("<report name=\"Смета\"/>");
    bad.close();
    // "kept" is typed without an extension and is expected to be saved as kept.fp3; the broken
    // file answers the open prompt.
    m_prompts->fileNames << m_f->folder.filePath("kept") << broken;
    QStringList original;
    int pages = 0;
    whilePreviewOpen([&](TFPreview& w) {
        pages = w.view()->pageCount();
        original = preparedTexts(*w.view()->report());
        w.findChild<QAction*>("B_Save")->trigger();
        QVERIFY(QFile::exists(kept));
        w.findChild<QAction*>("B_Open")->trigger();
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].kind, MsgKind::Error);
        QCOMPARE(m_prompts->shown[0].text,
                 QStringLiteral("Файл %1 не является подготовленным отчетом или поврежден (строка 1)")
                     .arg(QDir::toNativeSeparators(broken)));
        // The pages shown stay.
        QCOMPARE(w.view()->report(), &m_f->print->Rep1.prepared());
    });

    // Later, with other pages prepared, the kept ones come back.
    m_f->print->Rep1.clear();
    // Answers for the open prompt and then the export's save prompt.
    m_prompts->fileNames << kept << m_f->folder.filePath("again.pdf");
    m_window->setReport(&m_f->print->Rep1.prepared());
    QCOMPARE(m_window->view()->pageCount(), 0);
    m_window->findChild<QAction*>("B_Open")->trigger();
    QCOMPARE(m_window->view()->pageCount(), pages);
    QCOMPARE(m_window->findChild<QLabel*>("L_Of")->text() + ' ' +
                 m_window->findChild<QLabel*>("L_Pages")->text(),
             QStringLiteral("из %1").arg(pages));
    QCOMPARE(preparedTexts(*m_window->view()->report()), original);
    m_window->findChild<QAction*>("N_ExportPdf")->trigger();
    const QString text = pdfText(m_f->folder.filePath("again.pdf"));
    QVERIFY2(text.contains("Раздел 2. Материалы") && text.contains(money(m_f->stored("SUMMA"))),
             qPrintable(text));
    // Still only the one error from the broken file; opening and exporting the kept pages added no
    // message.
    QCOMPARE(m_prompts->shown.size(), 1);
    QVERIFY(m_prompts->fileNames.isEmpty());
    // Detaches the view from Rep1's pages before cleanup() destroys the fixture.
    m_window->setReport(nullptr);
}

QTEST_MAIN(TestFPreview)
#include "tst_fpreview.moc"
