#pragma once
// Prepared pages: what a report looks like once laid out. Every output
// (preview, printer, PDF, XLSX, RTF) reads only this model. Positions and
// sizes are in mm from the page's top-left corner.

#include "core/reports/reporttemplate.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QMarginsF>

namespace kalvero {

enum class PreparedItemKind { Text, Line, Rect, Image };

struct PreparedItem {
    PreparedItemKind kind = PreparedItemKind::Text;
    QRectF rect;   // Text, Rect, Image
    QLineF line;   // Line
    int band = -1; // index into PreparedPage::bands

    // Text: already broken into lines ('\n' between them).
    QString text;
    // The text before wrapping, kept only when wrapping broke lines, for
    // outputs that wrap themselves (see plainText()).
    QString unwrappedText;
    ReportFontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QColor textColor = Qt::black;
    bool wordWrap = false; // as designed, for outputs that wrap themselves
    // Set only when the text shows [Page#] or [TotalPages#] by themselves:
    // the text with pageNumberMarker() and totalPagesMarker() in their
    // place, for outputs that number the pages themselves (page footers in
    // rich text).
    QString pageFieldText;
    // A text that is one expression with a number value keeps the number,
    // so spreadsheets get a number cell. `numberFormat` is the display format.
    bool hasNumber = false;
    double number = 0;
    QString numberFormat;

    // Frame and fill (Text, Rect); the pen of a Line.
    int frameSides = 0;
    double frameWidth = 0.2;
    QColor frameColor = Qt::black;
    QColor fillColor;

    // Image
    QImage image;
    bool keepAspect = true;

    const QString& plainText() const { return unwrappedText.isEmpty() ? text : unwrappedText; }
};

// One printed instance of a band.
struct PreparedBand {
    ReportBandType type = ReportBandType::MasterData;
    QString name;
    double top = 0;
    double height = 0;
};

// Items of one band that start at the same height: one row of a table in
// the spreadsheet and rich-text outputs.
struct PreparedRow {
    int band = -1;
    double top = 0;
    double height = 0;
    QList<int> items; // texts and images, left to right
};

struct PreparedPage {
    QSizeF size{210, 297};
    QMarginsF margins{10, 10, 10, 10};
    QList<PreparedBand> bands;
    QList<PreparedItem> items;

    // Texts of the page in the order they were laid out.
    QStringList texts() const;
    // The page's text and image items as table rows, top to bottom.
    QList<PreparedRow> rows() const;
};

class PreparedReport {
public:
    QList<PreparedPage> pages;

    int pageCount() const { return int(pages.size()); }
    bool isEmpty() const { return pages.isEmpty(); }
    void clear();
    // Adds `other`'s pages after these.
    void append(const PreparedReport& other);

    // Texts that show the total page count are written with a marker the
    // engine replaces once the count is known (again after every append).
    static QChar totalPagesMarker() { return QChar(0xE000); }
    static QChar pageNumberMarker() { return QChar(0xE001); }
    void noteTotalPagesText(int page, int item, const QString& rawText);
    void resolveTotalPages();

private:
    struct PendingTotal {
        int page;
        int item;
        QString rawText;
    };
    QList<PendingTotal> m_totalTexts;
};

} // namespace kalvero
