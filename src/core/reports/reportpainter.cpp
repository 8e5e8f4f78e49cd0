/*
 * Draws prepared report pages with QPainter, either on a widget, pixmap or image at a given zoom
 * or on a paged device for printing. paintPreparedPage converts each item's millimetre rectangle
 * to device pixels and dispatches by kind. Text is drawn in layout pixels and scaled, so it lands
 * where reportfonts measured it, and frames snap to whole pixels only on screen devices.
 * printPreparedReport sets each page's size and orientation on the device, then passes the page to
 * paintPreparedPage with the device's vertical pixels per mm.
 */
#include "core/reports/reportpainter.h"

#include "core/reports/reportfonts.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace kalvero {

namespace {

// Padding in mm between a text item's rectangle and its text, on each side.
constexpr double kPadX = 0.5; // as the layout measured
constexpr double kPadY = 0.25;

QRectF toPixels(const QRectF& mm, double pxPerMm) {
    return QRectF(mm.x() * pxPerMm, mm.y() * pxPerMm, mm.width() * pxPerMm, mm.height() * pxPerMm);
}

// On screen a frame is drawn on whole pixels, at least one pixel wide and
// without smoothing, so it stays crisp at every zoom.
bool onScreen(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device)
        return false;
    const int type = device->devType();
    return type == QInternal::Widget || type == QInternal::Pixmap || type == QInternal::Image;
}

QPen penOf(const QPainter& painter, const QColor& color, double widthMm, double pxPerMm) {
    QPen pen(color);
    const double width = qMax(0.0, widthMm * pxPerMm);
    // On screen the width is rounded to whole pixels and kept at least 1, e.g. 0.2 mm at 3 px/mm
    // is 0.6 px, drawn as 1; on other devices the exact width is kept.
    pen.setWidthF(onScreen(painter) ? qMax(1.0, qRound(width) * 1.0) : width);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

QRectF onPixels(const QPainter& painter, const QRectF& r) {
    if (!onScreen(painter))
        return r;
    // Rounds each edge rather than the size, so items whose edges meet in mm also meet on screen.
    return QRectF(QPointF(qRound(r.left()), qRound(r.top())), QPointF(qRound(r.right()), qRound(r.bottom())));
}

void paintFrame(QPainter& painter, const PreparedItem& item, const QRectF& exact, double pxPerMm) {
    const QRectF r = onPixels(painter, exact);
    if (item.fillColor.isValid())
        painter.fillRect(r, item.fillColor);
    // With no sides or no width the item is only filled.
    if (item.frameSides == 0 || item.frameWidth <= 0)
        return;
    painter.save();
    // On screen smoothing is off, so snapped lines stay sharp whole pixels; other devices draw
    // them smoothed.
    painter.setRenderHint(QPainter::Antialiasing, !onScreen(painter));
    painter.setPen(penOf(painter, item.frameColor, item.frameWidth, pxPerMm));
    if (item.frameSides & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frameSides & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (item.frameSides & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (item.frameSides & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.restore();
}

// The text is drawn at the layout's own resolution and scaled to the
// device: every line and letter sits where the layout measured it, at
// every zoom, and no line is cut off by a font that came out taller.
void paintText(QPainter& painter, const PreparedItem& item, const QRectF& r, double pxPerMm) {
    paintFrame(painter, item, r, pxPerMm);
    if (item.text.isEmpty())
        return;
    // Layout pixels per mm, 1200 / 25.4 ≈ 47.2.
    const double unit = reportLayoutPxPerMm();
    QFont font = reportFont(item.font);
    const int dpi = painter.device() ? qMax(1, painter.device()->logicalDpiY()) : 72;
    // The point size that gives the layout's pixel size on this device: 10 pt at 96 dpi becomes
    // 10·25.4·47.24/96 ≈ 125 pt, which the scale below brings back to 10 pt on the page.
    font.setPointSizeF(qMax(0.5, item.font.size * 25.4 * unit / dpi));
    painter.save();
    painter.setFont(font);
    painter.setPen(item.textColor);
    painter.translate(r.topLeft());
    // From here coordinates are layout pixels; the scale pxPerMm/unit maps them to the device.
    painter.scale(pxPerMm / unit, pxPerMm / unit);

    // Built from item.rect in mm rather than from r, so the inner box is exact in layout pixels.
    const QRectF inner(kPadX * unit, kPadY * unit, (item.rect.width() - 2 * kPadX) * unit,
                       (item.rect.height() - 2 * kPadY) * unit);
    // Lines are taken as they stand, split only at newlines; no wrapping happens while painting.
    const QStringList lines = item.text.split(QLatin1Char('\n'));
    const double lineHeight = ReportTextMetrics::lineHeight(item.font) * unit;
    const double block = lines.size() * lineHeight;
    double y = inner.top();
    // Alignment places the whole block; a block taller than the box starts above it when centred
    // or bottom-aligned.
    if (item.alignment & Qt::AlignVCenter)
        y += (inner.height() - block) / 2;
    else if (item.alignment & Qt::AlignBottom)
        y += inner.height() - block;
    const double ascent = ReportTextMetrics::ascent(item.font) * unit;
    for (const QString& line : lines) {
        const double width = ReportTextMetrics::width(item.font, line) * unit;
        double x = inner.left();
        if (item.alignment & Qt::AlignHCenter)
            x += (inner.width() - width) / 2;
        else if (item.alignment & Qt::AlignRight)
            x += inner.width() - width;
        // drawText takes the baseline, so adding the ascent puts the top of the line at y.
        painter.drawText(QPointF(x, y + ascent), line);
        y += lineHeight;
    }
    painter.restore();
}

void paintImage(QPainter& painter, const PreparedItem& item, const QRectF& r) {
    QRectF target = r;
    if (item.keepAspect && !item.image.isNull()) {
        // Fits the image inside r with its proportions, anchored top-left; the rest of r stays
        // empty.
        const QSizeF fitted = QSizeF(item.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        target = QRectF(r.topLeft(), fitted);
    }
    painter.drawImage(target, item.image);
}

QPageLayout layoutFor(const PreparedPage& page) {
    const QSizeF size = page.size;
    // A page wider than tall is stored transposed with landscape orientation, e.g. 297×210 mm
    // becomes 210×297 landscape, with zero margins.
    const bool landscape = size.width() > size.height();
    const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Millimeter);
    return QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}

} // namespace

void paintPreparedPage(QPainter& painter, const PreparedPage& page, double pxPerMm) {
    painter.save();
    // Smoothing is on by default; paintFrame turns it off for screen frames inside its own save
    // and restore.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const PreparedItem& item : page.items) {
        const QRectF r = toPixels(item.rect, pxPerMm);
        switch (item.kind) {
        case PreparedItemKind::Text:
            paintText(painter, item, r, pxPerMm);
            break;
        case PreparedItemKind::Rect:
            paintFrame(painter, item, r, pxPerMm);
            break;
        case PreparedItemKind::Line:
            painter.setPen(penOf(painter, item.frameColor, item.frameWidth, pxPerMm));
            // A line item's ends are in mm and are scaled without snapping to pixels, unlike
            // frames.
            painter.drawLine(QLineF(item.line.p1() * pxPerMm, item.line.p2() * pxPerMm));
            break;
        case PreparedItemKind::Image:
            paintImage(painter, item, r);
            break;
        }
    }
    painter.restore();
}

bool printPreparedReport(QPagedPaintDevice& device, const PreparedReport& report, int fromPage, int toPage) {
    // A toPage of 0 or less means up to the end, with pages counted from 1: 3..0 on a five-page
    // report prints pages 3 to 5. An empty range returns true without touching the device.
    const int last = toPage <= 0 ? report.pageCount() : qMin(toPage, report.pageCount());
    const int first = qMax(1, fromPage);
    if (first > last)
        return true;
    // The first page's layout is set before begin; later pages set theirs before newPage, so each
    // page keeps its own size and orientation.
    device.setPageLayout(layoutFor(report.pages[first - 1]));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int n = first; n <= last; ++n) {
        const PreparedPage& page = report.pages[n - 1];
        if (n > first) {
            device.setPageLayout(layoutFor(page));
            device.newPage();
        }
        const int dpiX = device.logicalDpiX();
        const int dpiY = device.logicalDpiY();
        const QRect paint = device.pageLayout().paintRectPixels(dpiY);
        painter.resetTransform();
        // Moves the origin from the paintable area to the paper's corner, so page coordinates in
        // mm count from the paper's edge.
        painter.translate(-paint.left(), -paint.top());
        // Printers may resolve differently across and down the page.
        if (dpiX != dpiY && dpiY > 0)
            painter.scale(double(dpiX) / dpiY, 1.0);
        // Device pixels per mm from the vertical resolution, e.g. 300 dpi gives about 11.8.
        paintPreparedPage(painter, page, dpiY / 25.4);
    }
    return painter.end();
}

} // namespace kalvero
