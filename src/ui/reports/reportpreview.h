#pragma once
// Prepared pages on screen: the pages one under another on a grey desk,
// with zoom (Ctrl+wheel) and page navigation (PgUp/PgDn, Home/End). The
// preview window puts its tool bar around it.

#include "core/reports/preparedpages.h"

#include <QAbstractScrollArea>

namespace kalvero {

class ReportPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);

    // Not owned; must outlive the widget or be replaced. nullptr shows nothing.
    void setReport(const PreparedReport* report);
    const PreparedReport* report() const { return m_report; }
    int pageCount() const { return m_report ? m_report->pageCount() : 0; }

    // 1.0 is 100 %: a millimetre of paper is a millimetre of screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomToPageWidth();

    // 1-based; 0 when there are no pages.
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);

    // Marks item `item` of page `page` (0-based) as found and scrolls it
    // into view; -1 takes the mark away.
    void setHighlight(int page, int item);
    int highlightPage() const { return m_highlightPage; }
    int highlightItem() const { return m_highlightItem; }

signals:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double pxPerMm() const;
    QRect pageRect(int index) const; // in scrolled content coordinates
    int contentHeight() const;
    int contentWidth() const;
    void updateScrollBars();
    void updateCurrentPage();

    const PreparedReport* m_report = nullptr;
    double m_zoom = 1.0;
    int m_currentPage = 0;
    bool m_navigating = false;
    int m_highlightPage = -1;
    int m_highlightItem = -1;
};

} // namespace kalvero
