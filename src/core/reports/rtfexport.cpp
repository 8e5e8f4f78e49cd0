/*
 * Turns prepared pages into an RTF document that keeps the preview's layout. partsOf splits each
 * page into page header, page footer and body bands. The header and footer become section header
 * and footer groups. Each body band, and any vertical gap before it, becomes table rows built from
 * a BandGrid. Consecutive pages with equal paper, margins, header and footer share one section,
 * with a separate first page when only that page differs. The writer collects fonts and colours
 * while it builds the body, so their tables are produced afterwards and placed in front of it.
 */
#include "core/reports/rtfexport.h"

#include "core/reports/bandgrid.h"
#include "core/reports/reporterror.h"
#include "core/reports/reportfonts.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace kalvero {

namespace {

// 1440 twips per inch over 25.4 mm, about 56.69 twips per mm.
constexpr double kTwipsPerMm = 1440 / 25.4;
constexpr double kTolerance = 0.1; // mm
// Room a word processor gets beyond the prepared page's own: the footer
// moves down this far into the bottom margin, so that rounding and the
// small paragraphs that carry page breaks never push a full page over.
constexpr double kSlackMm = 1.0;
// Cell padding as the layout measured (0.5 mm) less a little, so that a
// line that just fitted in the preview never wraps in a word processor.
constexpr int kPadX = 23; // twips
constexpr int kPadY = 14;

// Rounds to the nearest twip: 210 mm → 11905.5 → 11906.
int twips(double mm) {
    return qRound(mm * kTwipsPerMm);
}

QByteArray num(int value) {
    return QByteArray::number(value);
}

QByteArray escaped(const QString& text) {
    QByteArray out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // Signed 16-bit code, with "?" for readers without Unicode.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// A paragraph too small to see; tables need one after them, and it carries
// the page and section breaks.
const QByteArray kTinyParagraph = "\\pard\\plain\\sl-1\\slmult0\\fs2";

// Which bands of a page go where.
struct PageParts {
    // Indices into page.bands.
    QList<int> header; // a page header at the top of the page
    QList<int> footer;
    QList<int> body; // top to bottom
    double headerBottom = 0;
    double footerTop = 0;
};

// A PageHeader counts as the running header only when it starts within 0.1 mm of the top margin;
// otherwise it stays in the body. footerTop is the highest top among page footers, and
// headerBottom is the bottom of the last qualifying header.
PageParts partsOf(const PreparedPage& page) {
    PageParts parts;
    parts.headerBottom = page.margins.top();
    parts.footerTop = page.size.height() - page.margins.bottom();
    for (int b = 0; b < page.bands.size(); ++b) {
        const PreparedBand& band = page.bands[b];
        if (band.type == ReportBandType::PageFooter) {
            parts.footer << b;
            parts.footerTop = qMin(parts.footerTop, band.top);
        } else if (band.type == ReportBandType::PageHeader &&
                   qAbs(band.top - page.margins.top()) < kTolerance) {
            parts.header << b;
            parts.headerBottom = band.top + band.height;
        } else {
            parts.body << b;
        }
    }
    std::sort(parts.body.begin(), parts.body.end(),
              [&](int a, int b) { return page.bands[a].top < page.bands[b].top; });
    return parts;
}

class RtfWriter {
public:
    // m_footerHeight must be the largest footer height over all pages before lookOf runs, because
    // every section's bottom margin reserves that room.
    QByteArray write(const PreparedReport& report, const QString& title) {
        QList<PageParts> parts;
        for (const PreparedPage& page : report.pages) {
            parts.append(partsOf(page));
            const double bottom = page.size.height() - page.margins.bottom();
            if (!parts.last().footer.isEmpty())
                m_footerHeight = qMax(m_footerHeight, bottom - parts.last().footerTop);
        }
        QList<PageLook> looks;
        for (int p = 0; p < report.pageCount(); ++p)
            looks.append(lookOf(report.pages[p], parts[p]));
        QByteArray body;
        for (int p = 0; p < report.pageCount();) {
            // A section runs while the pages look alike; its first page may
            // differ (a title page without the page header, say).
            const PageLook& first = looks[p];
            // The "rest" look is taken from the second page only when its geometry matches the
            // first. Otherwise the section has no separate first page.
            PageLook rest = p + 1 < looks.size() ? looks[p + 1] : first;
            if (rest.geometry != first.geometry)
                rest = first;
            int end = p + 1;
            // For example, looks A,B,B,C with one geometry give a section of pages 0–2 (first A,
            // rest B), then C on its own. A single-page section uses its own look for both.
            while (end < looks.size() && looks[end] == rest)
                ++end;
            if (end == p + 1)
                rest = first;
            // \sect closes the previous section. The tiny paragraph lets it close even after a
            // table.
            if (p > 0) {
                // A section that starts with a table loses its break in some
                // word processors: a paragraph comes first.
                body +=
                    kTinyParagraph + "\\sect\n" + sectionOf(first, rest, false) + kTinyParagraph + "\\par\n";
            } else {
                body += sectionOf(first, rest, true);
            }
            for (int k = p; k < end; ++k) {
                // Every page after a section's first starts with a forced page break (\pagebb).
                if (k > p)
                    body += kTinyParagraph + "\\pagebb\\par\n";
                writeBody(body, report.pages[k], parts[k]);
            }
            p = end;
        }
        // The document must end with a paragraph after the last table.
        body += kTinyParagraph + "\\par\n";

        // The font and colour tables are written only now, because writing the body filled them.
        QByteArray doc = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n";
        doc += fontTable() + colorTable();
        if (!title.isEmpty())
            doc += "{\\info{\\title " + escaped(title) + "}}\n";
        doc += documentPage(report);
        doc += body;
        doc += "}\n";
        return doc;
    }

private:
    // What a section keeps for a page: paper and margins, page header and footer.
    struct PageLook {
        QByteArray geometry;
        QByteArray header; // empty: none
        QByteArray footer;
        bool operator==(const PageLook&) const = default;
    };

    PageLook lookOf(const PreparedPage& page, const PageParts& parts) {
        PageLook look;
        // The page header grows downwards from the top margin and pushes the
        // text below it, as in the preview. Room for the page footer is kept
        // on every page, also where it is not printed, as in the preview.
        const double slack = qMin(kSlackMm, page.margins.bottom());
        const double footerHeight = m_footerHeight;
        // The bottom margin is the page's margin less the slack plus the tallest footer, so the
        // body stops above the footer. For example, a 10 mm margin and an 8 mm footer give margb
        // 17 mm (964 twips) and footery 9 mm (510 twips).
        look.geometry =
            "\\pgwsxn" + num(twips(page.size.width())) + "\\pghsxn" + num(twips(page.size.height())) +
            "\\marglsxn" + num(twips(page.margins.left())) + "\\margrsxn" + num(twips(page.margins.right())) +
            "\\margtsxn" + num(twips(page.margins.top())) + "\\margbsxn" +
            num(twips(page.margins.bottom() - slack + footerHeight)) + "\\headery" +
            num(twips(page.margins.top())) + "\\footery" + num(twips(page.margins.bottom() - slack));
        if (page.size.width() > page.size.height())
            look.geometry += "\\lndscpsxn";
        if (!parts.header.isEmpty())
            writeGrid(look.header, page, BandGrid(page, parts.header, page.margins.top(), parts.headerBottom),
                      true);
        if (!parts.footer.isEmpty())
            writeGrid(
                look.footer, page,
                BandGrid(page, parts.footer, parts.footerTop, page.size.height() - page.margins.bottom()),
                true);
        return look;
    }

    // A header or footer group. The first section leaves out an empty one;
    // later ones write it, or they would take the one before theirs.
    static QByteArray group(const char* name, const QByteArray& content, bool firstSection) {
        // In later sections an empty group is still written, because in RTF a section would
        // otherwise inherit the previous section's header or footer.
        if (content.isEmpty() && firstSection)
            return QByteArray();
        return QByteArray("{\\") + name + ' ' + content + kTinyParagraph + "\\par}\n";
    }

    static QByteArray sectionOf(const PageLook& first, const PageLook& rest, bool firstSection) {
        // \titlepg makes the word processor use the headerf/footerf groups on the section's first
        // page.
        const bool titlePage = !(first == rest);
        QByteArray out = "\\sectd\\sbkpage" + rest.geometry + (titlePage ? "\\titlepg\n" : "\n");
        out += group("header", rest.header, firstSection);
        out += group("footer", rest.footer, firstSection);
        if (titlePage) {
            out += group("headerf", first.header, firstSection);
            out += group("footerf", first.footer, firstSection);
        }
        return out;
    }

    static QByteArray documentPage(const PreparedReport& report) {
        // Document-wide defaults come from the first page; each section's own geometry overrides
        // them.
        const PreparedPage page = report.isEmpty() ? PreparedPage() : report.pages.first();
        QByteArray out = "\\paperw" + num(twips(page.size.width())) + "\\paperh" +
                         num(twips(page.size.height())) + "\\margl" + num(twips(page.margins.left())) +
                         "\\margr" + num(twips(page.margins.right())) + "\\margt" +
                         num(twips(page.margins.top())) + "\\margb" + num(twips(page.margins.bottom()));
        if (page.size.width() > page.size.height())
            out += "\\landscape";
        return out + '\n';
    }

    void writeBody(QByteArray& out, const PreparedPage& page, const PageParts& parts) {
        // Body bands are laid out from below the running header, or from the top margin when there
        // is none.
        double y = parts.header.isEmpty() ? page.margins.top() : parts.headerBottom;
        for (int b : parts.body) {
            const PreparedBand& band = page.bands[b];
            // A gap taller than 0.1 mm becomes empty rows of its own, so later bands stay at their
            // prepared heights.
            if (band.top > y + kTolerance)
                writeGrid(out, page, BandGrid(page, {}, y, band.top), false);
            // A zero-height band still gets 0.1 mm, so it forms a row.
            const double bottom = qMax(band.top + band.height, band.top + kTolerance);
            writeGrid(out, page, BandGrid(page, {b}, band.top, bottom), false);
            y = qMax(y, bottom);
        }
    }

    void writeGrid(QByteArray& out, const PreparedPage& page, const BandGrid& grid, bool pageFields) {
        const QList<double>& rows = grid.rowEdges();
        const QList<double>& cols = grid.columnEdges();
        const double left = page.margins.left();
        for (int r = 0; r < grid.rowCount(); ++r) {
            // Each height is the difference of rounded edges, not the rounded difference, so
            // rounding does not add up down the page: the rows' total equals twips(last edge) −
            // twips(first edge). \trrh with a minus sign makes the height exact, and 1 twip is the
            // least.
            const int height = qMax(1, twips(rows[r + 1]) - twips(rows[r]));
            out += "\\trowd\\trgaph0\\trleft" + num(twips(cols.first() - left)) + "\\trrh-" + num(height) +
                   "\\trpaddl" + num(kPadX) + "\\trpaddr" + num(kPadX) + "\\trpaddt" + num(kPadY) +
                   "\\trpaddb" + num(kPadY) + "\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\n";
            // RTF wants all of a row's cell definitions (\cellx) before its cell texts, so the
            // texts are gathered here and appended after the loop.
            QByteArray contents;
            int c = 0;
            while (c < grid.columnCount()) {
                const int area = grid.areaAt(r, c);
                // An area spans its own columns. Empty cells are merged with the alike empty cells
                // to their right.
                const int end = area >= 0 ? c + grid.areas()[area].cols : emptyRunEnd(grid, r, c);
                out += cellFormat(page, grid, r, c, end, area);
                out += "\\cellx" + num(twips(cols[end] - left)) + '\n';
                contents += "\\pard\\intbl\\plain";
                // A multi-row area's content goes only in its top row; the merged cells below get
                // an invisible tiny paragraph.
                if (area >= 0 && grid.areas()[area].row == r)
                    contents += cellContent(page, grid.areas()[area], pageFields);
                else
                    contents += "\\sl-1\\slmult0\\fs2 ";
                contents += "\\cell\n";
                c = end;
            }
            out += contents + "\\row\n";
        }
    }

    // Empty cells next to each other that look alike make one cell.
    static int emptyRunEnd(const BandGrid& grid, int r, int c) {
        // The run stops at a column holding an area, at one with a left border, or where the top
        // border, bottom border or fill differs.
        int end = c + 1;
        while (end < grid.columnCount() && grid.areaAt(r, end) < 0 && !grid.leftBorder(r, end).isSet() &&
               grid.topBorder(r, end) == grid.topBorder(r, c) &&
               grid.bottomBorder(r, end) == grid.bottomBorder(r, c) && grid.fill(r, end) == grid.fill(r, c))
            ++end;
        return end;
    }

    QByteArray border(const char* side, const GridBorder& b) {
        if (!b.isSet())
            return QByteArray();
        // Border widths are clamped to 1–75 twips, the range RTF's \brdrw takes.
        return QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw" + num(qBound(1, twips(b.width), 75)) +
               "\\brdrcf" + num(colorIndex(b.color));
    }

    // A merged run of cells takes the first top or bottom border set in any of its columns.
    static GridBorder anyOf(const BandGrid& grid, int r, int c, int end, bool top) {
        for (int k = c; k < end; ++k) {
            const GridBorder b = top ? grid.topBorder(r, k) : grid.bottomBorder(r, k);
            if (b.isSet())
                return b;
        }
        return GridBorder();
    }

    QByteArray cellFormat(const PreparedPage& page, const BandGrid& grid, int r, int c, int end, int area) {
        QByteArray out;
        if (area >= 0) {
            const GridArea& a = grid.areas()[area];
            // \clvmgf starts a vertical merge and \clvmrg continues it below.
            if (a.rows > 1)
                out += r == a.row ? "\\clvmgf" : "\\clvmrg";
            const PreparedItem& item = page.items[a.item];
            // Images get zero padding so that they fill the cell.
            if (item.kind == PreparedItemKind::Image)
                out += "\\clpadl0\\clpadfl3\\clpadr0\\clpadfr3\\clpadt0\\clpadft3\\clpadb0\\clpadfb3";
            if (item.alignment & Qt::AlignVCenter)
                out += "\\clvertalc";
            else if (item.alignment & Qt::AlignBottom)
                out += "\\clvertalb";
            else
                out += "\\clvertalt";
        }
        out += border("t", anyOf(grid, r, c, end, true));
        out += border("l", grid.leftBorder(r, c));
        out += border("b", anyOf(grid, r, c, end, false));
        // The right border is taken from the last column of the run.
        out += border("r", grid.rightBorder(r, end - 1));
        const QColor fill = grid.fill(r, c);
        if (fill.isValid())
            out += "\\clcbpat" + num(colorIndex(fill));
        return out;
    }

    QByteArray cellContent(const PreparedPage& page, const GridArea& area, bool pageFields) {
        const PreparedItem& item = page.items[area.item];
        if (item.kind == PreparedItemKind::Image)
            return "\\ql " + picture(item);
        QByteArray out;
        if (item.alignment & Qt::AlignHCenter)
            out += "\\qc";
        else if (item.alignment & Qt::AlignRight)
            out += "\\qr";
        else
            out += "\\ql";
        // The lines as the preview broke them, each as high as there.
        out += "\\sl-" + num(qMax(1, twips(ReportTextMetrics::lineHeight(item.font)))) + "\\slmult0";
        // \fs is in half-points: a 9 pt font gives \fs18.
        out += "{\\f" + num(fontIndex(item.font)) + "\\fs" + num(qRound(item.font.size * 2));
        if (item.font.bold)
            out += "\\b";
        if (item.font.italic)
            out += "\\i";
        if (item.font.underline)
            out += "\\ul";
        out += "\\cf" + num(colorIndex(item.textColor)) + ' ';
        if (pageFields && !item.pageFieldText.isEmpty())
            out += withPageFields(item.pageFieldText);
        else
            out += escaped(item.text + area.extraText);
        return out + '}';
    }

    // Page number and page count as fields, so the word processor numbers
    // its pages itself; the text around them as the preview shows it.
    static QByteArray withPageFields(const QString& fieldText) {
        QByteArray out;
        QString run;
        for (const QChar c : fieldText) {
            const bool page = c == PreparedReport::pageNumberMarker();
            if (!page && c != PreparedReport::totalPagesMarker()) {
                run += c;
                continue;
            }
            out += escaped(run);
            run.clear();
            // The field result "1" is only a placeholder that the word processor replaces when it
            // updates the fields.
            out += QByteArray("{\\field{\\*\\fldinst ") + (page ? "PAGE" : "NUMPAGES") + " }{\\fldrslt 1}}";
        }
        return out + escaped(run);
    }

    static QByteArray picture(const PreparedItem& item) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // If the image cannot be encoded, the cell keeps just its alignment and stays empty.
        if (!item.image.save(&buffer, "PNG"))
            return QByteArray();
        QSizeF size = item.rect.size();
        // The image is scaled into the item's rectangle. For example, 400×200 px into 50×50 mm
        // gives 50×25 mm.
        if (item.keepAspect)
            size = QSizeF(item.image.size()).scaled(size, Qt::KeepAspectRatio);
        return "{\\pict\\pngblip\\picw" + num(item.image.width()) + "\\pich" + num(item.image.height()) +
               "\\picwgoal" + num(twips(size.width())) + "\\pichgoal" + num(twips(size.height())) + '\n' +
               png.toHex() + '}';
    }

    int fontIndex(const ReportFontSpec& spec) {
        const QString family = reportFont(spec).family();
        // Fonts are keyed by the resolved family name, so specs differing only in size or style
        // share one table entry.
        int index = int(m_fonts.indexOf(family));
        if (index < 0) {
            m_fonts.append(family);
            index = int(m_fonts.size()) - 1;
        }
        return index;
    }

    // Index in the colour table; 0 is the reader's automatic colour.
    int colorIndex(const QColor& color) {
        // Alpha is dropped, so colours differing only in transparency share an index. The table's
        // empty first entry is why one is added.
        const QRgb rgb = color.rgb() & 0xFFFFFF;
        int index = int(m_colors.indexOf(rgb));
        if (index < 0) {
            m_colors.append(rgb);
            index = int(m_colors.size()) - 1;
        }
        return index + 1;
    }

    QByteArray fontTable() const {
        QByteArray out = "{\\fonttbl";
        if (m_fonts.isEmpty())
            out += "{\\f0\\fswiss\\fcharset204 " + escaped(reportDefaultFontFamily()) + ";}";
        for (int i = 0; i < m_fonts.size(); ++i)
            out += "{\\f" + num(i) + "\\fswiss\\fcharset204 " + escaped(m_fonts[i]) + ";}";
        return out + "}\n";
    }

    QByteArray colorTable() const {
        QByteArray out = "{\\colortbl;";
        for (QRgb rgb : m_colors)
            out += "\\red" + num(qRed(rgb)) + "\\green" + num(qGreen(rgb)) + "\\blue" + num(qBlue(rgb)) + ';';
        return out + "}\n";
    }

    QStringList m_fonts;
    QList<QRgb> m_colors;
    double m_footerHeight = 0; // of the report's page footer
};

} // namespace

QByteArray preparedReportToRtf(const PreparedReport& report, const QString& title) {
    return RtfWriter().write(report, title);
}

void exportRtf(const PreparedReport& report, const QString& fileName, const QString& title) {
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(preparedReportToRtf(report, title)) < 0 ||
        !file.commit())
        throw ReportError(
            QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(fileName)));
}

} // namespace kalvero
