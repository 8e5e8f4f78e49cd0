/*
 * Draws the prepared pages stacked top to bottom on a grey desk inside a scroll area, with the
 * scroll bars' values as the view's offset into that stack. pageRect places each page from its
 * size in millimetres times pxPerMm (zoom times logical DPI), and painting, scroll ranges, page
 * navigation and the find highlight all rely on it. The current page follows the middle of the
 * view as the user scrolls. While setCurrentPage or setHighlight move the bars themselves,
 * m_navigating keeps scrollContentsBy from overriding the page they chose. A zoom change
 * recomputes the ranges and then scrolls back to the page that was current.
 */
#include "ui/reports/reportpreview.h"

#include "core/reports/reportpainter.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace kalvero {

namespace {

constexpr int kGap = 12; // px around and between pages
// setZoom clamps every request to this range, 10 % to 800 %.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;
const QColor kDesk(0x80, 0x80, 0x80);
// The alpha of 0x70 keeps the found text readable under the mark.
const QColor kFound(0xff, 0xd0, 0x00, 0x70);

} // namespace

ReportPreview::ReportPreview(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("ReportPreview"));
    // Strong focus lets the page keys reach keyPressEvent after a click or Tab.
    setFocusPolicy(Qt::StrongFocus);
}

void ReportPreview::setReport(const PreparedReport* report) {
    m_report = report;
    // Indices into the old pages are dropped so that paintEvent never uses them on the new pages.
    m_highlightPage = m_highlightItem = -1;
    m_currentPage = pageCount() > 0 ? 1 : 0;
    updateScrollBars();
    // The range is updated first, so the new content starts at its top.
    verticalScrollBar()->setValue(0);
    viewport()->update();
    // Emitted even when the number is unchanged, so that listeners resync with the new pages.
    emit currentPageChanged(m_currentPage);
}

void ReportPreview::setZoom(double zoom) {
    zoom = qBound(kMinZoom, zoom, kMaxZoom);
    // An unchanged zoom returns without a signal; m_zoom is never 0, so the fuzzy compare is sound
    // here.
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    // Taken before rescaling, because the old scroll value points elsewhere once the pages change
    // size.
    const int page = m_currentPage;
    m_zoom = zoom;
    updateScrollBars();
    if (page > 0)
        setCurrentPage(page);
    viewport()->update();
    emit zoomChanged(m_zoom);
}

void ReportPreview::zoomToPageWidth() {
    if (pageCount() == 0)
        return;
    const double widthMm = m_report->pages[qMax(0, m_currentPage - 1)].size.width();
    const double perMmAtOne = logicalDpiX() / 25.4;
    // Example: an A4 page is 210 mm wide; at 96 dpi that is 3.78 px per mm, so 793.7 px at zoom 1.
    // A 1000 px view gives (1000 - 24) / 793.7 ≈ 1.23.
    setZoom((viewport()->width() - 2 * kGap) / (widthMm * perMmAtOne));
}

void ReportPreview::setCurrentPage(int page) {
    if (pageCount() == 0)
        return;
    page = qBound(1, page, pageCount());
    // The asked page stays current even when the view cannot scroll its top
    // up to the edge (the last pages).
    m_navigating = true;
    // pageRect is relative to the current scroll value, so adding it back gives the page's
    // absolute y. Subtracting kGap keeps the gap above the page visible. The scroll bar clamps
    // values past its range.
    verticalScrollBar()->setValue(pageRect(page - 1).top() - kGap + verticalScrollBar()->value());
    m_navigating = false;
    if (page != m_currentPage) {
        m_currentPage = page;
        emit currentPageChanged(page);
    }
}

void ReportPreview::setHighlight(int page, int item) {
    const bool valid =
        page >= 0 && page < pageCount() && item >= 0 && item < m_report->pages[page].items.size();
    m_highlightPage = valid ? page : -1;
    m_highlightItem = valid ? item : -1;
    if (valid) {
        // The page becomes the current one, and the text comes into view.
        const QRectF mm = m_report->pages[page].items[item].rect;
        // Item rects are in millimetres from the page's top-left corner; these give the item's
        // edges in viewport pixels.
        const int top = pageRect(page).top() + qRound(mm.top() * pxPerMm());
        const int bottom = pageRect(page).top() + qRound(mm.bottom() * pxPerMm());
        m_navigating = true;
        QScrollBar* bar = verticalScrollBar();
        if (top < kGap || bottom > viewport()->height() - kGap)
            bar->setValue(bar->value() + top - viewport()->height() / 3);
        const int left = pageRect(page).left() + qRound(mm.left() * pxPerMm());
        const int right = pageRect(page).left() + qRound(mm.right() * pxPerMm());
        QScrollBar* across = horizontalScrollBar();
        if (left < 0 || right > viewport()->width())
            across->setValue(across->value() + left - kGap);
        m_navigating = false;
        // page is 0-based here, while m_currentPage is 1-based.
        if (m_currentPage != page + 1) {
            m_currentPage = page + 1;
            emit currentPageChanged(m_currentPage);
        }
    }
    viewport()->update();
}

double ReportPreview::pxPerMm() const {
    // Example: zoom 1.0 at 96 dpi gives 96 / 25.4 ≈ 3.78 px per mm.
    return m_zoom * logicalDpiY() / 25.4;
}

QRect ReportPreview::pageRect(int index) const {
    int y = kGap;
    for (int i = 0; i < index; ++i)
        y += qRound(m_report->pages[i].size.height() * pxPerMm()) + kGap;
    const QSizeF size = m_report->pages[index].size * pxPerMm();
    const int width = qRound(size.width());
    // The page is centred when it is narrower than the view; otherwise it starts kGap from the
    // left.
    const int x = qMax(kGap, (viewport()->width() - width) / 2);
    return QRect(x - horizontalScrollBar()->value(), y - verticalScrollBar()->value(), width,
                 qRound(size.height()));
}

int ReportPreview::contentHeight() const {
    int h = kGap;
    for (int i = 0; i < pageCount(); ++i)
        h += qRound(m_report->pages[i].size.height() * pxPerMm()) + kGap;
    return h;
}

int ReportPreview::contentWidth() const {
    double widest = 0;
    for (int i = 0; i < pageCount(); ++i)
        widest = qMax(widest, m_report->pages[i].size.width());
    // The widest page sets the width, with a gap on each side.
    return qRound(widest * pxPerMm()) + 2 * kGap;
}

void ReportPreview::updateScrollBars() {
    const QSize view = viewport()->size();
    // Content shorter than the view gets a zero range, so it does not scroll.
    verticalScrollBar()->setRange(0, qMax(0, contentHeight() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(qMax(1, view.height() / 20));
    horizontalScrollBar()->setRange(0, qMax(0, contentWidth() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(qMax(1, view.width() / 20));
}

// The current page is the one that holds the middle of the view.
void ReportPreview::updateCurrentPage() {
    if (pageCount() == 0)
        return;
    const int middle = viewport()->height() / 2;
    int page = pageCount();
    for (int i = 0; i < pageCount(); ++i) {
        // Example: in a 600 px view the middle is 300. If page 1 ends at 250, then 250 + 12 < 300,
        // so page 2 is current. When every page lies above the middle, the last page is current.
        if (pageRect(i).bottom() + kGap >= middle) {
            page = i + 1;
            break;
        }
    }
    if (page != m_currentPage) {
        m_currentPage = page;
        emit currentPageChanged(page);
    }
}

void ReportPreview::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), kDesk);
    for (int i = 0; i < pageCount(); ++i) {
        const QRect r = pageRect(i);
        // Pages whose rect, widened by the gap, misses the dirty area are skipped, shadow
        // included.
        if (!r.adjusted(-kGap, -kGap, kGap, kGap).intersects(event->rect()))
            continue;
        painter.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
        painter.fillRect(r, Qt::white);
        painter.save();
        // The clip and origin let paintPreparedPage draw in page-local pixels.
        painter.setClipRect(r);
        painter.translate(r.topLeft());
        paintPreparedPage(painter, m_report->pages[i], pxPerMm());
        // m_highlightPage stays -1 unless setHighlight checked that the item exists.
        if (i == m_highlightPage) {
            const QRectF mm = m_report->pages[i].items[m_highlightItem].rect;
            painter.fillRect(QRectF(mm.topLeft() * pxPerMm(), mm.size() * pxPerMm()), kFound);
        }
        painter.restore();
    }
}

void ReportPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The ranges depend on the viewport's size, and so does the centring in pageRect.
    updateScrollBars();
}

void ReportPreview::scrollContentsBy(int, int) {
    viewport()->update();
    // Scrolls made by setCurrentPage or setHighlight keep the page they set.
    if (!m_navigating)
        updateCurrentPage();
}

void ReportPreview::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Each notch multiplies the zoom by 1.1 or divides it by 1.1, so 1.0 becomes 1.1 and then
        // 1.21; setZoom clamps the result.
        setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ReportPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        // setCurrentPage clamps the page, so PgDn on the last page stays there.
        setCurrentPage(m_currentPage + 1);
        break;
    case Qt::Key_PageUp:
        setCurrentPage(m_currentPage - 1);
        break;
    case Qt::Key_Home:
        setCurrentPage(1);
        break;
    case Qt::Key_End:
        setCurrentPage(pageCount());
        break;
    default:
        // Other keys, such as the arrows, keep the scroll area's handling and are not accepted
        // here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace kalvero
