/*
 * Shows a prepared report in a modal window: a toolbar above a ReportPreview view that draws the
 * pages. setReport binds either a caller's report or one opened from a file, which the window then
 * keeps in m_opened. The view's page and zoom signals refill the page box and the zoom box under
 * signal blockers, so those refills never call back into the view. Printing and page setup go
 * through the replaceable askPrint and askPageSetup callbacks and act on one printer kept for the
 * window's life, so its settings carry from one print to the next. Text search remembers the last
 * match in m_match, and installPreviewWindow ties the window to a TFPrint.
 */
#include "ui/reports/fpreview.h"

#include "core/data/util.h"
#include "core/reports/fprint.h"
#include "core/reports/preparedfile.h"
#include "core/reports/reporterror.h"
#include "core/reports/reportpainter.h"
#include "ui/reports/reportpreview.h"
#include "ui/settings/inilangwidgets.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvero {

namespace {

// The zoom box's last item. zoomChosen recognises it by position, not by this text.
const QString kPageWidth = QStringLiteral("По ширине страницы");
const QList<int> kZoomSteps{50, 75, 100, 150, 200};
const QString kPreparedFilter = QStringLiteral("Подготовленный отчет (*.fp3)|*.fp3");

// The zoom factor is shown as a whole percentage. For example, 1.25 gives "125 %" and 0.333 gives
// "33 %".
QString percentText(double zoom) {
    return QStringLiteral("%1 %").arg(qRound(zoom * 100));
}

} // namespace

TFPreview::TFPreview(QWidget* parent)
    : QDialog(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("FPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setModal(true);
    resize(1120, 800);
    // Pages carry their own paper and margins: the printer draws from the paper's corner.
    m_printer->setFullPage(true);

    // The range is cleared so the dialog never offers a range left over from another report. The
    // lower bound is at least 1, so a report with zero pages still gives the valid range 1 to 1.
    askPrint = [this](QPrinter& printer, int pageCount) {
        printer.setFromTo(0, 0);
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, qMax(1, pageCount));
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        return dialog.exec() == QDialog::Accepted;
    };
    askPageSetup = [this](QPrinter& printer) {
        return QPageSetupDialog(&printer, this).exec() == QDialog::Accepted;
    };

    m_view = new ReportPreview(this);
    buildToolBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);

    // Connected before the first calls, and those calls fill the page and zoom controls even while
    // no report is set.
    connect(m_view, &ReportPreview::currentPageChanged, this, &TFPreview::showPage);
    connect(m_view, &ReportPreview::zoomChanged, this, &TFPreview::showZoom);
    showZoom(m_view->zoom());
    showPage(0);
}

TFPreview::~TFPreview() = default;

// Adds a toolbar action wired to one of this window's slots and returns it, so a caller can add a
// shortcut.
QAction* TFPreview::addCommand(const QString& name, const QString& text, const QString& hint,
                               void (TFPreview::*slot)()) {
    auto* action = m_toolBar->addAction(text);
    action->setObjectName(name);
    action->setToolTip(hint);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void TFPreview::buildToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    addCommand(QStringLiteral("B_Open"), QStringLiteral("Открыть"),
               QStringLiteral("Открыть подготовленный отчет"), &TFPreview::B_OpenClick)
        ->setShortcut(QKeySequence::Open);
    addCommand(QStringLiteral("B_Save"), QStringLiteral("Сохранить"),
               QStringLiteral("Сохранить подготовленный отчет"), &TFPreview::B_SaveClick)
        ->setShortcut(QKeySequence::Save);
    QAction* print = addCommand(QStringLiteral("B_Print"), QStringLiteral("Печать"),
                                QStringLiteral("Печать отчета"), &TFPreview::B_PrintClick);
    print->setShortcut(QKeySequence::Print);
    addCommand(QStringLiteral("B_PageSetup"), QStringLiteral("Параметры страницы"),
               QStringLiteral("Параметры страницы и принтера"), &TFPreview::B_PageSetupClick);

    // The three export commands share one pop-up button. Each command only passes its format to
    // exportTo.
    auto* exportMenu = new QMenu(this);
    exportMenu->setObjectName(QStringLiteral("Pop_Export"));
    const struct {
        const char* name;
        QString text;
        void (TFPreview::*slot)();
    } exports[] = {
        {"N_ExportPdf", QStringLiteral("Экспорт в PDF"), &TFPreview::N_ExportPdfClick},
        {"N_ExportXlsx", QStringLiteral("Экспорт в Excel (XLSX)"), &TFPreview::N_ExportXlsxClick},
        {"N_ExportRtf", QStringLiteral("Экспорт в RTF"), &TFPreview::N_ExportRtfClick},
    };
    for (const auto& e : exports) {
        QAction* action = exportMenu->addAction(e.text);
        action->setObjectName(QString::fromLatin1(e.name));
        connect(action, &QAction::triggered, this, e.slot);
    }
    auto* exportButton = new QToolButton(m_toolBar);
    exportButton->setObjectName(QStringLiteral("B_Export"));
    exportButton->setText(QStringLiteral("Экспорт"));
    exportButton->setToolTip(QStringLiteral("Экспорт в файл"));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addWidget(exportButton);
    m_toolBar->addSeparator();

    // Each step multiplies or divides the zoom by 1.25. For example, 100 % gives 125 % after one
    // step in, and 80 % or then 64 % after steps out.
    QAction* zoomOut = m_toolBar->addAction(QStringLiteral("−"));
    zoomOut->setObjectName(QStringLiteral("B_ZoomOut"));
    zoomOut->setToolTip(QStringLiteral("Уменьшить"));
    connect(zoomOut, &QAction::triggered, this, [this] { zoomBy(1 / 1.25); });
    m_zoom = new QComboBox(m_toolBar);
    m_zoom->setObjectName(QStringLiteral("CB_Zoom"));
    // Editable so a percentage can be typed. NoInsert keeps typed values out of the list, so the
    // page-width entry stays last.
    m_zoom->setEditable(true);
    m_zoom->setInsertPolicy(QComboBox::NoInsert);
    for (int step : kZoomSteps)
        m_zoom->addItem(QStringLiteral("%1 %").arg(step));
    m_zoom->addItem(kPageWidth);
    m_zoom->setMinimumContentsLength(6);
    m_zoom->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list is as wide as its longest choice, the box no wider than a percentage.
    m_zoom->view()->setMinimumWidth(m_zoom->view()->sizeHintForColumn(0) + 8);
    connect(m_zoom, &QComboBox::textActivated, this, &TFPreview::zoomChosen);
    m_toolBar->addWidget(m_zoom);
    QAction* zoomIn = m_toolBar->addAction(QStringLiteral("+"));
    zoomIn->setObjectName(QStringLiteral("B_ZoomIn"));
    zoomIn->setToolTip(QStringLiteral("Увеличить"));
    connect(zoomIn, &QAction::triggered, this, [this] { zoomBy(1.25); });
    m_toolBar->addSeparator();

    // Targets are computed at click time from the view's current page and page count, not when the
    // table is built.
    const struct {
        const char* name;
        QString text;
        QString hint;
        std::function<int()> target;
    } moves[] = {
        {"B_First", QStringLiteral("|<"), QStringLiteral("Первая страница"), [] { return 1; }},
        {"B_Prior", QStringLiteral("<"), QStringLiteral("Предыдущая страница"),
         [this] { return m_view->currentPage() - 1; }},
        {"B_Next", QStringLiteral(">"), QStringLiteral("Следующая страница"),
         [this] { return m_view->currentPage() + 1; }},
        {"B_Last", QStringLiteral(">|"), QStringLiteral("Последняя страница"),
         [this] { return m_view->pageCount(); }},
    };
    for (const auto& m : moves) {
        // The page box and its count label go just before the next-page action, giving the order
        // |<, <, page, of, count, >, >|.
        if (QLatin1String(m.name) == QLatin1String("B_Next")) {
            m_page = new QSpinBox(m_toolBar);
            m_page->setObjectName(QStringLiteral("E_Page"));
            m_page->setToolTip(QStringLiteral("Номер страницы"));
            // Page 0 appears only when the report has no pages. Showing the page the view already
            // shows is skipped.
            connect(m_page, &QSpinBox::valueChanged, this, [this](int page) {
                if (page > 0 && page != m_view->currentPage())
                    m_view->setCurrentPage(page);
            });
            m_toolBar->addWidget(m_page);
            auto* of = new QLabel(QStringLiteral("из"), m_toolBar);
            of->setObjectName(QStringLiteral("L_Of"));
            m_toolBar->addWidget(of);
            m_pages = new QLabel(m_toolBar);
            m_pages->setObjectName(QStringLiteral("L_Pages"));
            m_pages->setProperty(kLangCaptionProperty, false); // the count of pages
            m_toolBar->addWidget(m_pages);
        }
        QAction* action = m_toolBar->addAction(m.text);
        action->setObjectName(QString::fromLatin1(m.name));
        action->setToolTip(m.hint);
        connect(action, &QAction::triggered, this,
                [this, target = m.target] { m_view->setCurrentPage(target()); });
    }
    m_toolBar->addSeparator();

    m_find = new QLineEdit(m_toolBar);
    m_find->setObjectName(QStringLiteral("E_Find"));
    m_find->setPlaceholderText(QStringLiteral("Найти текст"));
    m_find->setToolTip(QStringLiteral("Текст для поиска (Ctrl+F)"));
    m_find->setClearButtonEnabled(true);
    m_find->setMaximumWidth(150);
    connect(m_find, &QLineEdit::returnPressed, this, &TFPreview::B_FindNextClick);
    // A new text is looked for from the page shown.
    connect(m_find, &QLineEdit::textEdited, this, [this] {
        m_match = {};
        m_view->setHighlight(-1, -1);
    });
    m_toolBar->addWidget(m_find);
    addCommand(QStringLiteral("B_FindPrior"), QStringLiteral("Назад"),
               QStringLiteral("Найти предыдущее (Shift+F3)"), &TFPreview::B_FindPriorClick)
        ->setShortcut(QKeySequence::FindPrevious);
    addCommand(QStringLiteral("B_FindNext"), QStringLiteral("Далее"), QStringLiteral("Найти следующее (F3)"),
               &TFPreview::B_FindNextClick)
        ->setShortcut(QKeySequence::FindNext);
    // Ctrl+F moves to the search field and selects its text for overtyping.
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        m_find->setFocus();
        m_find->selectAll();
    });
    m_toolBar->addSeparator();
    QAction* close = m_toolBar->addAction(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("B_Close"));
    connect(close, &QAction::triggered, this, &QDialog::accept);
}

// A caller's report, or nullptr, frees any report opened from a file. Binding m_opened itself
// keeps it. Each new report starts at 100 % with no earlier match.
void TFPreview::setReport(const PreparedReport* report, const QString& title) {
    m_report = report;
    m_title = title;
    m_match = {};
    if (report != &m_opened)
        m_opened.clear();
    m_view->setReport(report);
    m_view->setZoom(1.0);
    m_view->setFocus();
    showPage(m_view->currentPage());
}

// Blocks until the window closes, then unbinds the report. The view therefore keeps no pointer
// into the caller's report once this returns.
void TFPreview::showReport(const PreparedReport& report, const QString& title) {
    setReport(&report, title);
    exec();
    setReport(nullptr);
}

// With no pages the box is limited to 0 to 0 and disabled. With 12 pages and page 5 shown, it
// allows 1 to 12 and shows 5.
void TFPreview::showPage(int page) {
    const int count = m_view->pageCount();
    const QSignalBlocker blocker(m_page);
    m_page->setRange(count > 0 ? 1 : 0, count);
    m_page->setValue(page);
    m_page->setEnabled(count > 0);
    m_pages->setText(QString::number(count));
}

// Writes the edit text directly, so a value such as "137 %" shows even though it is not a list
// item.
void TFPreview::showZoom(double zoom) {
    const QSignalBlocker blocker(m_zoom);
    m_zoom->setEditText(percentText(zoom));
}

void TFPreview::zoomBy(double factor) {
    m_view->setZoom(m_view->zoom() * factor);
}

// The first run of digits is taken as a percentage. For example, "150 %" gives 1.5, while "12.5"
// reads 12 and gives 0.12. Text without a positive number leaves the zoom unchanged and shows the
// current value again.
void TFPreview::zoomChosen(const QString& text) {
    // The last item, in whatever words a language file gave it.
    if (text == m_zoom->itemText(m_zoom->count() - 1)) {
        m_view->zoomToPageWidth();
        showZoom(m_view->zoom());
        return;
    }
    static const QRegularExpression number(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    if (match.hasMatch() && match.captured(1).toInt() > 0)
        m_view->setZoom(match.captured(1).toInt() / 100.0);
    showZoom(m_view->zoom());
}

// The file is loaded into a local first, so a failed open keeps the report already shown. Only
// ReportError is caught and reported.
void TFPreview::B_OpenClick() {
    const QString fileName =
        AskOpenFileName(QStringLiteral("Открыть подготовленный отчет"), QString(), kPreparedFilter);
    if (fileName.isEmpty())
        return;
    try {
        QString title;
        PreparedReport opened = loadPreparedReport(fileName, &title);
        m_opened = std::move(opened);
        setReport(&m_opened, title);
    } catch (const ReportError& e) {
        MsgError(e.message());
    }
}

// A name without a suffix gets ".fp3". For example, "Акт" becomes "Акт.fp3", while "Акт.old" is
// kept as typed.
void TFPreview::B_SaveClick() {
    if (!m_report)
        return;
    QString fileName = AskSaveFileName(QStringLiteral("Сохранить подготовленный отчет"),
                                       suggestedFileName(QStringLiteral("fp3")), kPreparedFilter);
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".fp3");
    try {
        savePreparedReport(*m_report, m_title, fileName);
    } catch (const ReportError& e) {
        MsgError(e.message());
    }
}

void TFPreview::B_FindNextClick() {
    find(true);
}

void TFPreview::B_FindPriorClick() {
    find(false);
}

// Goes from the text found last (or from the page shown) to the next one
// holding the text, shows its page and marks it.
void TFPreview::find(bool forward) {
    const QString text = m_find->text();
    if (!m_report || text.isEmpty())
        return;
    ReportTextMatch match;
    if (m_match.isValid()) {
        match = findReportText(*m_report, text, m_match, forward);
    } else {
        // A new search runs from the page shown to the end, then from the other end.
        match = findReportTextFromPage(*m_report, text, qMax(0, m_view->currentPage() - 1), forward);
        if (!match.isValid())
            match = findReportText(*m_report, text, {}, forward);
    }
    if (!match.isValid()) {
        MsgInfo(QStringLiteral("Текст «%1» не найден.").arg(text));
        // The next search starts over from the page shown.
        m_match = {};
        m_view->setHighlight(-1, -1);
        return;
    }
    m_match = match;
    m_view->setHighlight(match.page, match.item);
}

// An empty report is not printed, and a refused dialog prints nothing. The start page is never
// below 1: a range dialog may leave fromPage at 0, and the current page is 0 when nothing is
// shown.
void TFPreview::B_PrintClick() {
    if (!m_report || m_report->isEmpty())
        return;
    if (!askPrint || !askPrint(*m_printer, m_report->pageCount()))
        return;
    m_printer->setDocName(m_title);
    int from = 1, to = 0;
    if (m_printer->printRange() == QPrinter::PageRange) {
        from = qMax(1, m_printer->fromPage());
        to = m_printer->toPage();
    } else if (m_printer->printRange() == QPrinter::CurrentPage) {
        from = to = qMax(1, m_view->currentPage());
    }
    // printPreparedReport reports success as true. Only a failure reaches the message, which names
    // the printer when it has a name.
    if (printPreparedReport(*m_printer, *m_report, from, to))
        return;
    const QString name = m_printer->printerName();
    MsgError(name.isEmpty() ? QStringLiteral("Не удалось напечатать отчет.")
                            : QStringLiteral("Не удалось напечатать отчет на принтере %1.").arg(name));
}

void TFPreview::B_PageSetupClick() {
    if (askPageSetup)
        askPageSetup(*m_printer);
}

void TFPreview::N_ExportPdfClick() {
    exportTo(ExportFormat::Pdf);
}
void TFPreview::N_ExportXlsxClick() {
    exportTo(ExportFormat::Xlsx);
}
void TFPreview::N_ExportRtfClick() {
    exportTo(ExportFormat::Rtf);
}

// A blank title gives "Отчет". Characters that file names reject become underscores, so the title
// "Акт 1/2" with "pdf" gives "Акт 1_2.pdf".
QString TFPreview::suggestedFileName(const QString& extension) const {
    QString base = m_title.trimmed().isEmpty() ? QStringLiteral("Отчет") : m_title.trimmed();
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    base.replace(unsafe, QStringLiteral("_"));
    return base + '.' + extension;
}

// Each format has its own caption, filter and extension. A cancelled file dialog exports nothing,
// and only ReportError is caught and reported.
void TFPreview::exportTo(ExportFormat format) {
    if (!m_report)
        return;
    struct Dialog {
        QString caption, filter;
    };
    const Dialog dialog =
        format == ExportFormat::Pdf
            ? Dialog{QStringLiteral("Экспорт в PDF"), QStringLiteral("Документ PDF (*.pdf)|*.pdf")}
        : format == ExportFormat::Xlsx
            ? Dialog{QStringLiteral("Экспорт в Excel"), QStringLiteral("Книга Excel (*.xlsx)|*.xlsx")}
            : Dialog{QStringLiteral("Экспорт в RTF"), QStringLiteral("Документ RTF (*.rtf)|*.rtf")};
    const QString extension = exportExtension(format);
    QString fileName = AskSaveFileName(dialog.caption, suggestedFileName(extension), dialog.filter);
    if (fileName.isEmpty())
        return;
    // A name typed without an extension gets the format's own.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += '.' + extension;
    try {
        exportReport(*m_report, format, fileName, m_title);
    } catch (const ReportError& e) {
        MsgError(e.message());
    }
}

// The window is a child of owner. The QPointer makes the hook do nothing once the window is
// destroyed. print is captured by reference, so it must outlive its showPreview hook.
TFPreview* installPreviewWindow(TFPrint& print, QWidget* owner) {
    auto* window = new TFPreview(owner);
    QPointer<TFPreview> alive(window);
    print.showPreview = [alive, &print](PreparedReport& report) {
        if (alive)
            alive->showReport(report, print.reportTitle());
    };
    return window;
}

} // namespace kalvero
