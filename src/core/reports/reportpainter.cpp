#include "core/reports/reportpainter.h"

#include "core/reports/reportfonts.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace kalvero {

namespace {

constexpr double kPadX = 0.5; // as the layout measured
constexpr double kPadY = 0.25;

QRectF toPixels(const QRectF& mm, double pxPerMm) {
    return QRectF(mm.x() * pxPerMm, mm.y() * pxPerMm, mm.width() * pxPerMm, mm.height() * pxPerMm);
}

QPen penOf(const QColor& color, double widthMm, double pxPerMm) {
    QPen pen(color);
    pen.setWidthF(qMax(0.0, widthMm * pxPerMm));
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

void paintFrame(QPainter& painter, const PreparedItem& item, const QRectF& r, double pxPerMm) {
    if (item.fillColor.isValid())
        painter.fillRect(r, item.fillColor);
    if (item.frameSides == 0 || item.frameWidth <= 0)
        return;
    painter.setPen(penOf(item.frameColor, item.frameWidth, pxPerMm));
    if (item.frameSides & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frameSides & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (item.frameSides & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (item.frameSides & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

// A point size that gives the font its size in mm on this device and zoom.
QFont deviceFont(const ReportFontSpec& spec, const QPainter& painter, double pxPerMm) {
    QFont font = reportFont(spec);
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(qMax(0.5, spec.size * 25.4 * pxPerMm / qMax(1, dpi)));
    return font;
}

void paintText(QPainter& painter, const PreparedItem& item, const QRectF& r, double pxPerMm) {
    paintFrame(painter, item, r, pxPerMm);
    if (item.text.isEmpty())
        return;
    painter.setFont(deviceFont(item.font, painter, pxPerMm));
    painter.setPen(item.textColor);
    Qt::Alignment align = item.alignment;
    if (align & Qt::AlignJustify)
        align = (align & ~Qt::AlignJustify) | Qt::AlignLeft;
    const QRectF inner = r.adjusted(kPadX * pxPerMm, kPadY * pxPerMm, -kPadX * pxPerMm, -kPadY * pxPerMm);
    painter.drawText(inner, int(align), item.text);
}

void paintImage(QPainter& painter, const PreparedItem& item, const QRectF& r) {
    QRectF target = r;
    if (item.keepAspect && !item.image.isNull()) {
        const QSizeF fitted = QSizeF(item.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        target = QRectF(r.topLeft(), fitted);
    }
    painter.drawImage(target, item.image);
}

QPageLayout layoutFor(const PreparedPage& page) {
    const QSizeF size = page.size;
    const bool landscape = size.width() > size.height();
    const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Millimeter);
    return QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}

} // namespace

void paintPreparedPage(QPainter& painter, const PreparedPage& page, double pxPerMm) {
    painter.save();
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
            painter.setPen(penOf(item.frameColor, item.frameWidth, pxPerMm));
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
    const int last = toPage <= 0 ? report.pageCount() : qMin(toPage, report.pageCount());
    const int first = qMax(1, fromPage);
    if (first > last)
        return true;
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
        painter.translate(-paint.left(), -paint.top());
        // Printers may resolve differently across and down the page.
        if (dpiX != dpiY && dpiY > 0)
            painter.scale(double(dpiX) / dpiY, 1.0);
        paintPreparedPage(painter, page, dpiY / 25.4);
    }
    return painter.end();
}

} // namespace kalvero
