/*
 * Writes prepared pages into a one-sheet spreadsheet workbook through libxlsxwriter, with all
 * pages one below the other. Columns gathers the left and right edges of every text and image on
 * every page into one set of column edges for the whole sheet, pulling close edges together when
 * no text loses the room it needs. XlsxWriter then lays each band into rows of exact height taken
 * from BandGrid, merges cells for texts, floats pictures over their cells and puts a manual page
 * break before each page after the first. exportXlsx runs write() once on a temporary file beside
 * the target and renames that file only after the workbook has closed without error.
 */
#include "core/reports/xlsxexport.h"

#include "core/reports/bandgrid.h"
#include "core/reports/reporterror.h"
#include "core/reports/reportfonts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <list>

namespace kalvero {

namespace {

// 96 pixels per inch, used for image offsets and scales: 10 mm becomes about 37.8 px.
constexpr double kPxPerMm = 96 / 25.4;
// 1440 twips per inch, so 1 mm is about 56.69 twips.
constexpr double kTwipsPerMm = 1440 / 25.4;
// Also used as the smallest height a band gets and the smallest gap that becomes empty rows.
constexpr double kTolerance = 0.1; // mm: edges closer than this are one edge
// Edges closer than this are one column when no text loses the room it needs:
// so the sums of two tables drawn 2 mm apart share a column.
constexpr double kSnap = 3.0;
constexpr double kPad = 0.5; // mm between a text's frame and its letters
// Room the spreadsheet gets beyond the prepared page's own, taken from the
// bottom margin, so that rounding never pushes a full page over.
constexpr double kSlackMm = 1.0;
// 409 points is about 144.3 mm; emptyRows splits longer gaps into several rows.
constexpr double kMaxRowPoints = 409; // the largest row a spreadsheet takes

// Drops the alpha byte, keeping 0xRRGGBB.
lxw_color_t rgbOf(const QColor& c) {
    return lxw_color_t(c.rgb() & 0xFFFFFF);
}

// 0.35 mm is still thin, 0.5 mm is medium and 1 mm is thick.
uint8_t borderStyle(double widthMm) {
    if (widthMm <= 0.35)
        return LXW_BORDER_THIN;
    if (widthMm <= 0.7)
        return LXW_BORDER_MEDIUM;
    return LXW_BORDER_THICK;
}

// Rounds to whole twips, so 10 mm (566.9 twips) becomes 567.
int twips(double mm) {
    return qRound(mm * kTwipsPerMm);
}

// A display format of the templates as a spreadsheet number format: the
// sections and placeholders are the same, literals go in double quotes.
QString excelNumberFormat(const QString& format) {
    // Example: #,##0.00 'kg' becomes #,##0.00 "kg". A literal opened with either quote ends at the
    // next quote of the same kind. An unclosed one runs to the end of the format, and double
    // quotes inside a single-quoted literal are dropped.
    QString out;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = format.indexOf(c, i + 1);
            const QString literal = format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            out += QLatin1Char('"') + QString(literal).remove(QLatin1Char('"')) + QLatin1Char('"');
            // Jumps to the closing quote; the loop's ++i then steps past it.
            i = end < 0 ? format.size() : end;
        } else {
            out += c;
        }
    }
    return out;
}

// Paper sizes a spreadsheet knows by number (portrait, mm).
uint8_t paperCode(const QSizeF& size) {
    // Width and height are swapped into portrait order, so a 297 × 210 page matches the same entry
    // as a 210 × 297 one.
    const QSizeF portrait(qMin(size.width(), size.height()), qMax(size.width(), size.height()));
    const struct {
        double w, h;
        uint8_t code;
    } papers[] = {{210, 297, 9}, {297, 420, 8}, {148, 210, 11}, {215.9, 279.4, 1}, {215.9, 355.6, 5}};
    // Each side must be within 1 mm of the listed size, so 215.9 × 279.4 also matches a page of
    // 216 × 279.
    for (const auto& p : papers)
        if (qAbs(portrait.width() - p.w) < 1 && qAbs(portrait.height() - p.h) < 1)
            return p.code;
    // Zero means no match, and setupPage then leaves the paper unset.
    return 0;
}

// The font most of the report's text is written in.
ReportFontSpec mainFont(const PreparedReport& report) {
    // Counts characters per family and size, not items, so one long text outweighs several short
    // captions.
    QHash<QString, qsizetype> use;
    QHash<QString, ReportFontSpec> specs;
    for (const PreparedPage& page : report.pages)
        for (const PreparedItem& item : page.items)
            if (item.kind == PreparedItemKind::Text && !item.text.isEmpty()) {
                ReportFontSpec spec;
                // The family is resolved through reportFont, so the key holds the family the
                // report is actually drawn in.
                spec.family = reportFont(item.font).family();
                spec.size = item.font.size;
                const QString key = spec.family + QLatin1Char('|') + QString::number(spec.size);
                use[key] += item.text.size();
                specs.insert(key, spec);
            }
    // With no text at all, the result is the default family with ReportFontSpec's own default
    // size.
    ReportFontSpec best;
    best.family = reportDefaultFontFamily();
    QString bestKey;
    qsizetype most = -1;
    for (auto it = use.constBegin(); it != use.constEnd(); ++it)
        if (it.value() > most || (it.value() == most && it.key() < bestKey)) {
            most = it.value();
            bestKey = it.key();
            best = specs.value(it.key());
        }
    return best;
}

// Column edges of the whole sheet. Edges of texts that lie close together
// become one where every text keeps the room its lines need.
class Columns {
public:
    // Sorted edges are grouped by chaining: each edge joins the group if it lies within kTolerance
    // of that group's last edge. So 10.00, 10.05 and 10.12 form one group spanning 10.00 to 10.12,
    // with its column edge at 10.00.
    explicit Columns(const PreparedReport& report) {
        QList<double> edges;
        for (const PreparedPage& page : report.pages)
            for (const PreparedItem& item : page.items)
                if (item.kind == PreparedItemKind::Text || item.kind == PreparedItemKind::Image) {
                    edges << item.rect.left() << item.rect.right();
                    // Pointers into the report's item lists; they stay valid only while the report
                    // is unchanged.
                    m_items.append(&item);
                }
        // With no texts or images there is one edge and count() is 0, so setColumns sets no
        // widths.
        if (edges.isEmpty())
            edges << 0.0;
        std::sort(edges.begin(), edges.end());
        for (double e : edges)
            if (m_groups.isEmpty() || e - m_groups.last().last >= kTolerance)
                m_groups.append({e, e, e});
            else
                m_groups.last().last = e;
        snap();
        for (const Group& g : std::as_const(m_groups))
            m_edges << g.at;
    }

    const QList<double>& edges() const { return m_edges; }
    // Columns lie between edges, so n edges make n - 1 columns.
    int count() const { return int(m_edges.size()) - 1; }

    // The column edge an object's edge went to.
    int at(double x) const {
        // Each group yields exactly one entry in m_edges, so a group's index is also its column
        // edge's index. An x that lies outside every group falls back to the nearest edge.
        for (int i = 0; i < m_groups.size(); ++i)
            if (x >= m_groups[i].first - kTolerance / 2 && x <= m_groups[i].last + kTolerance / 2)
                return i;
        int best = 0;
        for (int i = 1; i < m_edges.size(); ++i)
            if (qAbs(m_edges[i] - x) < qAbs(m_edges[best] - x))
                best = i;
        return best;
    }

private:
    // first and last are the smallest and largest raw edges merged into the group; at starts as
    // the first one and may move in snap().
    struct Group {
        double first; // the edges it holds
        double last;
        double at; // where the column edge lies
    };

    // Moves group `g` to `to` when every text with an edge in it keeps its room.
    bool fits(const Group& g, double to) const {
        for (const PreparedItem* item : m_items) {
            const bool left =
                item->rect.left() >= g.first - kTolerance && item->rect.left() <= g.last + kTolerance;
            const bool right =
                item->rect.right() >= g.first - kTolerance && item->rect.right() <= g.last + kTolerance;
            if (!left && !right)
                continue;
            const double width = (right ? to : item->rect.right()) - (left ? to : item->rect.left());
            if (width < item->rect.width() - kTolerance && width < neededWidth(*item))
                return false;
        }
        return true;
    }

    // Images need their full width, so they may shrink by at most kTolerance. Texts need their
    // widest line plus kPad on each side.
    static double neededWidth(const PreparedItem& item) {
        if (item.kind != PreparedItemKind::Text)
            return item.rect.width();
        double widest = 0;
        for (const QString& line : item.text.split(QLatin1Char('\n')))
            widest = qMax(widest, ReportTextMetrics::width(item.font, line));
        return widest + 2 * kPad;
    }

    // Neighbouring groups whose edges lie less than kSnap apart are joined when one side's items
    // can move to the other's edge. After a join i stays put, so the joined group may also take
    // the next group. Example: groups at 100 and 102 whose right group's texts fit at 100 become
    // one edge at 100.
    void snap() {
        for (int i = 0; i + 1 < m_groups.size();) {
            Group& a = m_groups[i];
            const Group& b = m_groups[i + 1];
            if (b.at - a.at >= kSnap) {
                ++i;
                continue;
            }
            Group joined{a.first, b.last, a.at};
            // Neither side can move without squeezing a text, so both edges stay.
            if (!(fits(a, b.at) || fits(b, a.at))) {
                ++i;
                continue;
            }
            // The edge stays where the text needing the room has it.
            joined.at = fits(b, a.at) ? a.at : b.at;
            // The joined group covers the whole span from a.first to b.last. It is checked again
            // so that items whose edges now fall inside the wider span keep their room too.
            if (!fits(joined, joined.at)) {
                ++i;
                continue;
            }
            a = joined;
            m_groups.removeAt(i + 1);
        }
    }

    QList<const PreparedItem*> m_items;
    QList<Group> m_groups;
    QList<double> m_edges;
};

class XlsxWriter {
public:
    // Columns and the main font are computed from the report before the workbook exists. A
    // workbook that cannot be created throws WriteFailed. The sheet name is cut to 31 characters,
    // and an empty name is replaced by a fixed one.
    XlsxWriter(const PreparedReport& report, const QString& path, const QString& sheetName)
        : m_report(report), m_columns(report), m_font(mainFont(report)) {
        m_workbook = workbook_new(QFile::encodeName(path).constData());
        if (!m_workbook)
            throw WriteFailed();
        setDefaultFont();
        const QByteArray sheet =
            (sheetName.isEmpty() ? QStringLiteral("Отчет") : sheetName.left(31)).toUtf8();
        m_sheet = workbook_add_worksheet(m_workbook, sheet.constData());
    }

    // Closes the workbook only if write() has not already taken it, so a throw between
    // construction and write() still closes the handle.
    ~XlsxWriter() {
        if (m_workbook)
            workbook_close(m_workbook);
    }
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // exportXlsx turns this into a ReportError naming the file.
    struct WriteFailed {};

    // The order matters: column widths and page setup come first, then pages fill rows from m_row
    // onward. Each break is the row where a later page starts.
    void write() {
        setColumns();
        setupPage();
        for (const PreparedPage& page : m_report.pages) {
            if (m_row > 0)
                m_pageBreaks.push_back(lxw_row_t(m_row));
            writePage(page);
        }
        // Spreadsheets keep at most 1023 manual breaks.
        if (!m_pageBreaks.empty() && m_pageBreaks.size() < 1023) {
            // The writer takes a zero-terminated array of breaks. With 1023 or more breaks, none
            // are set at all.
            m_pageBreaks.push_back(0);
            worksheet_set_h_pagebreaks(m_sheet, m_pageBreaks.data());
        }
        lxw_workbook* workbook = m_workbook;
        // The pointer is cleared before closing, so the destructor never closes the workbook a
        // second time, even when closing fails.
        m_workbook = nullptr;
        if (workbook_close(workbook) != LXW_NO_ERROR)
            throw WriteFailed();
    }

private:
    // The workbook's own default font is the one the cells mostly use, so
    // that column widths (counted in its digits) come out as designed.
    void setDefaultFont() {
        // The first entry in the format list is the workbook's default format. Changing its font
        // changes what unformatted cells and column-width units use.
        lxw_format* base = STAILQ_FIRST(m_workbook->formats);
        if (!base)
            return;
        const QByteArray family = m_font.family.toUtf8();
        format_set_font_name(base, family.constData());
        format_set_font_size(base, m_font.size);
        format_set_font_scheme(base, "");
    }

    // A spreadsheet counts column widths in digits of the default font.
    double digitWidthMm() const {
        // Takes the widest of the ten digits, rounded to whole twips and at least one twip.
        // Example: 1.9 mm is 107.7 twips, which becomes 108 twips or 1.905 mm.
        double widest = 0;
        for (char d = '0'; d <= '9'; ++d)
            widest = qMax(widest, ReportTextMetrics::width(m_font, QString(QLatin1Char(d))));
        // Office suites keep it in whole twips.
        return qMax(1, twips(widest)) / kTwipsPerMm;
    }

    void setColumns() {
        const QList<double>& edges = m_columns.edges();
        const double digit = digitWidthMm();
        // The writer keeps widths in sevenths of a digit; rounding the edges,
        // not each width, keeps the columns' sum true.
        auto units = [&](double mm) { return qRound((mm - edges.first()) / digit * 7); };
        for (int c = 0; c < m_columns.count(); ++c) {
            // At least one seventh, so no column collapses to zero width.
            const int sevenths = qMax(1, units(edges[c + 1]) - units(edges[c]));
            // The inverse of the writer's own conversion from characters.
            const double width = sevenths >= 12 ? (sevenths - 5) / 7.0 : sevenths / 12.0;
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
    }

    void setupPage() {
        // Gridlines are hidden even for an empty report, which gets no further page setup.
        worksheet_gridlines(m_sheet, LXW_HIDE_ALL_GRIDLINES);
        if (m_report.isEmpty())
            return;
        // Only the first page's orientation, paper and margins apply to the whole sheet.
        const PreparedPage& first = m_report.pages.first();
        if (first.size.width() > first.size.height())
            worksheet_set_landscape(m_sheet);
        else
            worksheet_set_portrait(m_sheet);
        if (const uint8_t code = paperCode(first.size))
            worksheet_set_paper(m_sheet, code);
        const QMarginsF m = first.margins;
        const double bottom = qMax(0.0, m.bottom() - kSlackMm);
        // Margins are passed in inches.
        worksheet_set_margins(m_sheet, m.left() / 25.4, m.right() / 25.4, m.top() / 25.4, bottom / 25.4);
        // One page wide and any number of pages high, so the sum of the column widths is scaled to
        // fit the page width.
        worksheet_fit_to_pages(m_sheet, 1, 0);
    }

    // The page's bands top to bottom, with rows for the space between them
    // (above the page footer), so every band lies where the preview has it.
    void writePage(const PreparedPage& page) {
        // A stable sort keeps bands with equal tops in their prepared order. y starts at the top
        // margin, so space above the first band becomes empty rows too.
        QList<int> bands;
        for (int b = 0; b < page.bands.size(); ++b)
            bands << b;
        std::stable_sort(bands.begin(), bands.end(),
                         [&](int a, int b) { return page.bands[a].top < page.bands[b].top; });
        double y = page.margins.top();
        for (int b : bands) {
            const PreparedBand& band = page.bands[b];
            if (band.top > y + kTolerance)
                emptyRows(y, band.top);
            // A band of zero height still gets kTolerance, so it takes at least one row.
            const double bottom = qMax(band.top + band.height, band.top + kTolerance);
            writeBand(page, BandGrid(page, {b}, band.top, bottom));
            // The maximum keeps y from moving back when bands overlap.
            y = qMax(y, bottom);
        }
    }

    void emptyRows(double top, double bottom) {
        // Example: a 200 mm gap becomes one row of about 144.3 mm and one of about 55.7 mm.
        while (bottom - top > kTolerance) {
            const double step = qMin(bottom - top, kMaxRowPoints * 25.4 / 72);
            setRowHeight(m_row, top, top + step);
            ++m_row;
            top += step;
        }
    }

    // Row heights from whole twips of the page positions, so a page's rows
    // add up to what the preview has.
    void setRowHeight(int row, double top, double bottom) {
        // The absolute positions are rounded before they are subtracted, so errors never add up.
        // Rows from 0 to 3.3 mm and from 3.3 to 6.6 mm get 187 and 187 twips (374 − 187). Points
        // are twips divided by 20, with at least one twip.
        const double points = qMax(1, twips(bottom) - twips(top)) / 20.0;
        worksheet_set_row(m_sheet, lxw_row_t(row), points, nullptr);
    }

    void writeBand(const PreparedPage& page, const BandGrid& grid) {
        const int firstRow = m_row;
        for (int r = 0; r < grid.rowCount(); ++r)
            setRowHeight(firstRow + r, grid.rowEdges()[r], grid.rowEdges()[r + 1]);
        // Each text claims its cells here, so a later text in the same band never merges over an
        // earlier one.
        QSet<int> taken; // cells (row * columns + column) of this band
        const int columns = qMax(1, m_columns.count());
        for (const GridArea& area : grid.areas()) {
            const PreparedItem& item = page.items[area.item];
            if (item.kind == PreparedItemKind::Image) {
                // Images take no cells; they float from the top of their grid row.
                insertImage(item, firstRow + area.row, grid.rowEdges()[area.row]);
                continue;
            }
            // A text spans from the column at its left edge up to the column before its right
            // edge: edges 2 and 5 give columns 2 to 4. The first column is clamped to the last
            // column, and the last is never below the first.
            int first = qMin(m_columns.at(item.rect.left()), columns - 1);
            int last = qMax(first, m_columns.at(item.rect.right()) - 1);
            // A text whose columns another one took moves to the free ones.
            const int row0 = area.row, row1 = area.row + area.rows - 1;
            auto free = [&](int c) {
                for (int r = row0; r <= row1; ++r)
                    if (taken.contains(r * columns + c))
                        return false;
                return true;
            };
            // Leading columns that are already taken are skipped. The span then grows only while
            // the next column is free, so it stops at the first taken one; a text with no free
            // column is not written.
            while (first <= last && !free(first))
                ++first;
            if (first > last || first >= columns)
                continue;
            int end = first;
            while (end < last && free(end + 1))
                ++end;
            for (int r = row0; r <= row1; ++r)
                for (int c = first; c <= end; ++c)
                    taken.insert(r * columns + c);
            writeCell(item, area.extraText, firstRow + row0, firstRow + row1, first, end);
        }
        // m_row moves past all of the band's rows, even when no cell was written.
        m_row = firstRow + grid.rowCount();
    }

    // Several cells are merged and get the text in their first cell. A number without extra text
    // is then written over that first cell as a numeric value. A single cell gets its string, or a
    // blank when there is no text, so its borders and fill still show.
    void writeCell(const PreparedItem& item, const QString& extra, int row0, int row1, int first, int last) {
        lxw_format* format = formatFor(item);
        const QByteArray text = (item.plainText() + extra).toUtf8();
        const auto r = lxw_row_t(row0);
        if (row1 > row0 || last > first)
            worksheet_merge_range(m_sheet, r, lxw_col_t(first), lxw_row_t(row1), lxw_col_t(last),
                                  text.constData(), format);
        if (item.hasNumber && extra.isEmpty())
            worksheet_write_number(m_sheet, r, lxw_col_t(first), item.number, format);
        else if (row1 == row0 && last == first && !text.isEmpty())
            worksheet_write_string(m_sheet, r, lxw_col_t(first), text.constData(), format);
        else if (row1 == row0 && last == first)
            worksheet_write_blank(m_sheet, r, lxw_col_t(first), format);
    }

    void insertImage(const PreparedItem& item, int row, double rowTop) {
        // A std::list keeps each buffer's address fixed while more images are added, because the
        // writer only reads the bytes at close.
        QByteArray& png = m_images.emplace_back();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // An image that cannot be saved, or that has no pixels, is skipped; its empty buffer stays
        // in the list.
        if (!item.image.save(&buffer, "PNG") || item.image.width() <= 0 || item.image.height() <= 0)
            return;
        QSizeF target = item.rect.size();
        if (item.keepAspect)
            target = QSizeF(item.image.size()).scaled(target, Qt::KeepAspectRatio);
        const int column = m_columns.at(item.rect.left());
        lxw_image_options options{};
        // The offsets are measured from the edge of the image's column and from the top of its
        // grid row, in pixels.
        options.x_offset = qRound((item.rect.left() - m_columns.edges().value(column)) * kPxPerMm);
        options.y_offset = qRound((item.rect.top() - rowTop) * kPxPerMm);
        // The scale is target pixels over image pixels: a 20 mm wide target for a 200 px image
        // gives 75.6 / 200 ≈ 0.378.
        options.x_scale = target.width() * kPxPerMm / item.image.width();
        options.y_scale = target.height() * kPxPerMm / item.image.height();
        options.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
        worksheet_insert_image_buffer_opt(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                          reinterpret_cast<const unsigned char*>(png.constData()),
                                          size_t(png.size()), &options);
    }

    lxw_format* formatFor(const PreparedItem& item) {
        // The key holds every property that changes the format, so each distinct look gets one
        // lxw_format, which is reused. Fill is empty when invalid, and the number format counts
        // only for numbers.
        const QString key = QStringList{item.font.family,
                                        QString::number(item.font.size),
                                        QString::number(item.font.bold),
                                        QString::number(item.font.italic),
                                        QString::number(item.font.underline),
                                        item.textColor.name(),
                                        QString::number(int(item.alignment)),
                                        QString::number(item.wordWrap),
                                        QString::number(item.frameSides),
                                        QString::number(item.frameWidth),
                                        item.frameColor.name(),
                                        item.fillColor.isValid() ? item.fillColor.name() : QString(),
                                        item.hasNumber ? item.numberFormat : QString()}
                                .join(QLatin1Char('|'));
        auto it = m_formats.constFind(key);
        if (it != m_formats.constEnd())
            return *it;
        lxw_format* f = workbook_add_format(m_workbook);
        const QByteArray family = reportFont(item.font).family().toUtf8();
        format_set_font_name(f, family.constData());
        format_set_font_size(f, item.font.size);
        if (item.font.bold)
            format_set_bold(f);
        if (item.font.italic)
            format_set_italic(f);
        if (item.font.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        // Black text and black frames keep the writer's default colour.
        if (item.textColor != Qt::black)
            format_set_font_color(f, rgbOf(item.textColor));
        setAlignment(f, item.alignment);
        if (item.wordWrap)
            format_set_text_wrap(f);
        setBorders(f, item);
        if (item.fillColor.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgbOf(item.fillColor));
        }
        if (item.hasNumber && !item.numberFormat.isEmpty()) {
            const QByteArray numberFormat = excelNumberFormat(item.numberFormat).toUtf8();
            format_set_num_format(f, numberFormat.constData());
        }
        m_formats.insert(key, f);
        return f;
    }

    // Horizontal centre is tested before right, and no flag means left. Vertically, no flag means
    // top.
    static void setAlignment(lxw_format* f, Qt::Alignment a) {
        if (a & Qt::AlignHCenter)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (a & Qt::AlignRight)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else
            format_set_align(f, LXW_ALIGN_LEFT);
        if (a & Qt::AlignVCenter)
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        else if (a & Qt::AlignBottom)
            format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        else
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    }

    static void setBorders(lxw_format* f, const PreparedItem& item) {
        // No sides or no width means no border. Otherwise every framed side gets the same style.
        if (item.frameSides == 0 || item.frameWidth <= 0)
            return;
        const uint8_t style = borderStyle(item.frameWidth);
        if (item.frameSides & FrameLeft)
            format_set_left(f, style);
        if (item.frameSides & FrameTop)
            format_set_top(f, style);
        if (item.frameSides & FrameRight)
            format_set_right(f, style);
        if (item.frameSides & FrameBottom)
            format_set_bottom(f, style);
        if (item.frameColor != Qt::black)
            format_set_border_color(f, rgbOf(item.frameColor));
    }

    // A reference: the report must outlive the writer, and Columns keeps pointers into it as well.
    const PreparedReport& m_report;
    Columns m_columns;
    ReportFontSpec m_font;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    QHash<QString, lxw_format*> m_formats;
    std::list<QByteArray> m_images; // the writer reads them when the file is closed
    std::vector<lxw_row_t> m_pageBreaks;
    // Next free row of the sheet; it runs on across pages.
    int m_row = 0;
};

} // namespace

void exportXlsx(const PreparedReport& report, const QString& fileName, const QString& sheetName) {
    // Builds the error naming the target file with native separators.
    const auto failed = [&] {
        return ReportError(
            QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(fileName)));
    };
    // Written beside the file under another name and renamed when complete,
    // so a failure never leaves half a workbook under the name asked for.
    const QFileInfo target(fileName);
    // Placed in the target's own directory, so the rename stays on one file system.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // open() creates the file and reserves its name. It is closed again so that libxlsxwriter can
    // write it by path.
    if (!temp.open())
        throw failed();
    temp.close();
    try {
        // Only WriteFailed is turned into a ReportError here. Other exceptions pass through, and
        // the temporary file is removed when temp goes out of scope.
        XlsxWriter(report, temp.fileName(), sheetName).write();
    } catch (const XlsxWriter::WriteFailed&) {
        throw failed();
    }
    std::error_code error;
    // std::filesystem::rename replaces an existing file of the target name; the error_code form
    // reports failure instead of throwing.
    std::filesystem::rename(QFile::encodeName(temp.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error)
        throw failed();
    // Auto-removal is turned off only after the rename has succeeded; any earlier throw leaves it
    // on.
    temp.setAutoRemove(false);
}

} // namespace kalvero
