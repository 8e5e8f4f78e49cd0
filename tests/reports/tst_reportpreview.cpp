// The page view of the preview: geometry in millimetres, navigation, zoom.
#include "ui/reports/reportpreview.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace kalvero;

namespace {

// Three A4 pages, each with a red 10 mm square 20 mm from the left and 30 mm
// from the top.
PreparedReport threePages() {
    PreparedReport report;
    for (int i = 0; i < 3; ++i) {
        PreparedPage page;
        PreparedItem square;
        square.kind = PreparedItemKind::Rect;
        // In millimetres: the square spans 20–30 mm across and 30–40 mm down, so its centre is at
        // (25, 35) mm, which the first test probes.
        square.rect = QRectF(20, 30, 10, 10);
        square.fillColor = Qt::red;
        page.items.append(square);
        report.pages.append(page);
    }
    return report;
}

} // namespace

class TestReportPreview : public QObject {
    Q_OBJECT
private slots:
    void drawsPagesAtTheirSize();
    void navigatesAndZooms();
};

void TestReportPreview::drawsPagesAtTheirSize() {
    const PreparedReport report = threePages();
    ReportPreview preview;
    QCOMPARE(preview.objectName(), QStringLiteral("ReportPreview"));
    preview.resize(900, 700);
    preview.setReport(&report);
    preview.setZoom(0.5);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QImage shot = preview.viewport()->grab().toImage();
    // At 96 dpi this is 0.5 * 96 / 25.4 ≈ 1.89 px per mm, so the 210 mm page width is about 397 px
    // wide on screen.
    const double pxPerMm = 0.5 * preview.logicalDpiY() / 25.4;
    // The page is expected to be centred across the viewport; in a viewport 880 px wide the left
    // edge would be at (880 - 397) / 2 = 241.
    const int pageLeft = (preview.viewport()->width() - qRound(210 * pxPerMm)) / 2;
    // The first page is expected 12 px below the viewport's top, and the point is the square's
    // centre, 25 mm and 35 mm from the page corner.
    const QPoint squareCentre(pageLeft + qRound(25 * pxPerMm), 12 + qRound(35 * pxPerMm));
    QCOMPARE(shot.pixelColor(squareCentre), QColor(Qt::red));
    // 15 mm lower is 50 mm from the page top, below the square's 40 mm edge, so the page's blank
    // white shows.
    QCOMPARE(shot.pixelColor(squareCentre + QPoint(0, qRound(15 * pxPerMm))), QColor(Qt::white));
    // (3, 3) lies left of the centred page and above the 12 px top gap, so it shows the
    // background.
    QCOMPARE(shot.pixelColor(3, 3), QColor(0x80, 0x80, 0x80)); // the desk around the pages
}

void TestReportPreview::navigatesAndZooms() {
    const PreparedReport report = threePages();
    ReportPreview preview;
    preview.resize(900, 700);
    QSignalSpy pages(&preview, &ReportPreview::currentPageChanged);
    QSignalSpy zooms(&preview, &ReportPreview::zoomChanged);
    preview.setReport(&report);
    QCOMPARE(preview.pageCount(), 3);
    // Pages are numbered from 1, and a new report starts on its first page.
    QCOMPARE(preview.currentPage(), 1);

    preview.setCurrentPage(2);
    QCOMPARE(preview.currentPage(), 2);
    QCOMPARE(pages.last().value(0).toInt(), 2);
    // Page 2's top scroll offset is kept so that keyboard navigation can be checked to land on
    // exactly the same position.
    const int secondTop = preview.verticalScrollBar()->value();
    QVERIFY(secondTop > 0);

    // End jumps to the last page; PageUp then steps back one page and must scroll to the same
    // offset setCurrentPage(2) used.
    QTest::keyClick(&preview, Qt::Key_End);
    QCOMPARE(preview.currentPage(), 3);
    QTest::keyClick(&preview, Qt::Key_PageUp);
    QCOMPARE(preview.currentPage(), 2);
    QCOMPARE(preview.verticalScrollBar()->value(), secondTop);

    // Zooming keeps the current page in view.
    preview.setZoom(2.0);
    QCOMPARE(zooms.last().value(0).toDouble(), 2.0);
    QCOMPARE(preview.currentPage(), 2);
    // At double zoom page 2 starts further down the content, so keeping it in view needs a larger
    // scroll value.
    QVERIFY(preview.verticalScrollBar()->value() > secondTop);
    preview.setZoom(100);
    // Zoom is clamped: asking for 100 yields the upper limit 8.0.
    QCOMPARE(preview.zoom(), 8.0);
    preview.zoomToPageWidth();
    QVERIFY(preview.zoom() < 8.0);
    // When the zoom fits the page width, the horizontal scroll bar has no range left.
    QCOMPARE(preview.horizontalScrollBar()->maximum(), 0);

    preview.setReport(nullptr);
    // With no report there are no pages and the current page reads 0.
    QCOMPARE(preview.currentPage(), 0);
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
