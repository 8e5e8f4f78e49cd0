#include "core/reports/rtfexport.h"

#include "core/reports/reporterror.h"
#include "core/reports/reportfonts.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>

namespace kalvero {

namespace {

constexpr double kTwipsPerMm = 1440 / 25.4;
constexpr double kCellGapMm = 0.5;

int twips(double mm) {
    return qRound(mm * kTwipsPerMm);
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

class RtfWriter {
public:
    QByteArray write(const PreparedReport& report, const QString& title) {
        QByteArray body;
        for (int p = 0; p < report.pageCount(); ++p) {
            if (p > 0)
                body += "\\pard\\plain\\fs2\\page\\par\n";
            writePage(body, report.pages[p]);
        }
        QByteArray doc = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n";
        doc += fontTable() + colorTable();
        if (!title.isEmpty())
            doc += "{\\info{\\title " + escaped(title) + "}}\n";
        doc += pageSetup(report);
        doc += body;
        doc += "}\n";
        return doc;
    }

private:
    int fontIndex(const ReportFontSpec& spec) {
        const QString family = reportFont(spec).family();
        int index = int(m_fonts.indexOf(family));
        if (index < 0) {
            m_fonts.append(family);
            index = int(m_fonts.size()) - 1;
        }
        return index;
    }

    // Index in the colour table; 0 is the reader's automatic colour.
    int colorIndex(const QColor& color) {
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
            out += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset204 " + escaped(m_fonts[i]) + ";}";
        return out + "}\n";
    }

    QByteArray colorTable() const {
        QByteArray out = "{\\colortbl;";
        for (QRgb rgb : m_colors)
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
                   "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
        return out + "}\n";
    }

    static QByteArray pageSetup(const PreparedReport& report) {
        const PreparedPage page = report.isEmpty() ? PreparedPage() : report.pages.first();
        QByteArray out = "\\paperw" + QByteArray::number(twips(page.size.width())) + "\\paperh" +
                         QByteArray::number(twips(page.size.height())) + "\\margl" +
                         QByteArray::number(twips(page.margins.left())) + "\\margr" +
                         QByteArray::number(twips(page.margins.right())) + "\\margt" +
                         QByteArray::number(twips(page.margins.top())) + "\\margb" +
                         QByteArray::number(twips(page.margins.bottom()));
        if (page.size.width() > page.size.height())
            out += "\\landscape";
        return out + "\\sectd\n";
    }

    struct Cell {
        int item = -1; // -1: an empty filler cell
        double left = 0;
        double right = 0;
        QString extraText; // texts that overlap this cell are added to it
    };

    QList<Cell> cellsOf(const PreparedPage& page, const PreparedRow& row) const {
        QList<Cell> cells;
        double edge = -1;
        for (int index : row.items) {
            const PreparedItem& item = page.items[index];
            const double left = item.rect.left() - page.margins.left();
            const double right = item.rect.right() - page.margins.left();
            if (edge >= 0 && right <= edge + kCellGapMm) {
                if (item.kind == PreparedItemKind::Text && !cells.isEmpty())
                    cells.last().extraText += QLatin1Char(' ') + item.plainText();
                continue;
            }
            if (edge >= 0 && left > edge + kCellGapMm)
                cells.append({-1, edge, left, {}});
            cells.append({index, qMax(left, edge < 0 ? left : edge), right, {}});
            edge = right;
        }
        return cells;
    }

    void writePage(QByteArray& out, const PreparedPage& page) {
        for (const PreparedRow& row : page.rows()) {
            const QList<Cell> cells = cellsOf(page, row);
            if (cells.isEmpty()) {
                // An empty band keeps its height as an empty paragraph.
                out += "\\pard\\plain\\sl-" + QByteArray::number(qMax(1, twips(row.height))) +
                       "\\slmult0\\fs2\\par\n";
                continue;
            }
            writeRow(out, page, row, cells);
        }
    }

    void writeRow(QByteArray& out, const PreparedPage& page, const PreparedRow& row,
                  const QList<Cell>& cells) {
        out += "\\trowd\\trgaph28\\trleft" + QByteArray::number(twips(cells.first().left)) + "\\trrh" +
               QByteArray::number(qMax(1, twips(row.height)));
        for (const Cell& cell : cells) {
            if (cell.item >= 0)
                out += cellFormat(page.items[cell.item]);
            out += "\\cellx" + QByteArray::number(twips(cell.right));
        }
        out += '\n';
        for (const Cell& cell : cells) {
            out += "\\pard\\intbl";
            if (cell.item >= 0)
                out += cellContent(page.items[cell.item], cell.extraText);
            out += "\\cell\n";
        }
        out += "\\row\n";
    }

    QByteArray cellFormat(const PreparedItem& item) {
        QByteArray out;
        if (item.kind == PreparedItemKind::Text) {
            if (item.alignment & Qt::AlignVCenter)
                out += "\\clvertalc";
            else if (item.alignment & Qt::AlignBottom)
                out += "\\clvertalb";
            else
                out += "\\clvertalt";
        }
        if (item.frameSides && item.frameWidth > 0) {
            const QByteArray border = "\\brdrs\\brdrw" +
                                      QByteArray::number(qBound(1, twips(item.frameWidth), 75)) + "\\brdrcf" +
                                      QByteArray::number(colorIndex(item.frameColor));
            if (item.frameSides & FrameLeft)
                out += "\\clbrdrl" + border;
            if (item.frameSides & FrameTop)
                out += "\\clbrdrt" + border;
            if (item.frameSides & FrameRight)
                out += "\\clbrdrr" + border;
            if (item.frameSides & FrameBottom)
                out += "\\clbrdrb" + border;
        }
        if (item.fillColor.isValid())
            out += "\\clcbpat" + QByteArray::number(colorIndex(item.fillColor));
        return out;
    }

    QByteArray cellContent(const PreparedItem& item, const QString& extraText) {
        if (item.kind == PreparedItemKind::Image)
            return picture(item);
        QByteArray out;
        if (item.alignment & Qt::AlignHCenter)
            out += "\\qc";
        else if (item.alignment & Qt::AlignRight)
            out += "\\qr";
        else
            out += "\\ql";
        out += "{\\f" + QByteArray::number(fontIndex(item.font)) + "\\fs" +
               QByteArray::number(qRound(item.font.size * 2));
        if (item.font.bold)
            out += "\\b";
        if (item.font.italic)
            out += "\\i";
        if (item.font.underline)
            out += "\\ul";
        out += "\\cf" + QByteArray::number(colorIndex(item.textColor)) + ' ';
        out += escaped(item.plainText() + extraText);
        return out + '}';
    }

    static QByteArray picture(const PreparedItem& item) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!item.image.save(&buffer, "PNG"))
            return QByteArray();
        QSizeF size = item.rect.size();
        if (item.keepAspect)
            size = QSizeF(item.image.size()).scaled(size, Qt::KeepAspectRatio);
        return "{\\pict\\pngblip\\picw" + QByteArray::number(item.image.width()) + "\\pich" +
               QByteArray::number(item.image.height()) + "\\picwgoal" +
               QByteArray::number(twips(size.width())) + "\\pichgoal" +
               QByteArray::number(twips(size.height())) + '\n' + png.toHex() + '}';
    }

    QStringList m_fonts;
    QList<QRgb> m_colors;
};

} // namespace

QByteArray preparedReportToRtf(const PreparedReport& report, const QString& title) {
    return RtfWriter().write(report, title);
}

void exportRtf(const PreparedReport& report, const QString& fileName, const QString& title) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(preparedReportToRtf(report, title)) < 0 ||
        !file.commit())
        throw ReportError(
            QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(fileName)));
}

} // namespace kalvero
