#include "core/reports/xlsxexport.h"

#include "core/reports/reporterror.h"
#include "core/reports/reportfonts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>

#include <xlsxwriter.h>

#include <algorithm>
#include <list>

namespace kalvero {

namespace {

constexpr double kPxPerMm = 96 / 25.4;
constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kEdgeTolerance = 1.0; // mm: edges closer than this are one column edge

lxw_color_t rgbOf(const QColor& c) {
    return lxw_color_t(c.rgb() & 0xFFFFFF);
}

uint8_t borderStyle(double widthMm) {
    if (widthMm <= 0.35)
        return LXW_BORDER_THIN;
    if (widthMm <= 0.7)
        return LXW_BORDER_MEDIUM;
    return LXW_BORDER_THICK;
}

// A display format of the templates as a spreadsheet number format: the
// sections and placeholders are the same, literals go in double quotes.
QString excelNumberFormat(const QString& format) {
    QString out;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = format.indexOf(c, i + 1);
            const QString literal = format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            out += QLatin1Char('"') + QString(literal).remove(QLatin1Char('"')) + QLatin1Char('"');
            i = end < 0 ? format.size() : end;
        } else {
            out += c;
        }
    }
    return out;
}

class XlsxWriter {
public:
    XlsxWriter(const PreparedReport& report, const QString& fileName, const QString& sheetName)
        : m_report(report), m_fileName(fileName) {
        m_workbook = workbook_new(QFile::encodeName(fileName).constData());
        if (!m_workbook)
            failWrite();
        const QByteArray sheet =
            (sheetName.isEmpty() ? QStringLiteral("Отчет") : sheetName.left(31)).toUtf8();
        m_sheet = workbook_add_worksheet(m_workbook, sheet.constData());
    }

    ~XlsxWriter() {
        if (m_workbook)
            workbook_close(m_workbook);
    }
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    void write() {
        buildColumns();
        setupPage();
        for (const PreparedPage& page : m_report.pages) {
            if (m_row > 0)
                m_pageBreaks.push_back(lxw_row_t(m_row));
            for (const PreparedRow& row : page.rows())
                writeRow(page, row);
        }
        if (!m_pageBreaks.empty() && m_pageBreaks.size() < 1023) {
            m_pageBreaks.push_back(0);
            worksheet_set_h_pagebreaks(m_sheet, m_pageBreaks.data());
        }
        lxw_workbook* workbook = m_workbook;
        m_workbook = nullptr;
        if (workbook_close(workbook) != LXW_NO_ERROR)
            failWrite();
    }

private:
    [[noreturn]] void failWrite() const {
        throw ReportError(
            QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(m_fileName)));
    }

    // Column edges are the left and right edges of every text, so that each
    // text starts a cell and a wide one spans the columns under it.
    void buildColumns() {
        QList<double> edges;
        for (const PreparedPage& page : m_report.pages)
            for (const PreparedItem& item : page.items)
                if (item.kind == PreparedItemKind::Text || item.kind == PreparedItemKind::Image)
                    edges << item.rect.left() << item.rect.right();
        if (edges.isEmpty())
            edges << 0.0;
        std::sort(edges.begin(), edges.end());
        for (double e : edges)
            if (m_edges.isEmpty() || e - m_edges.last() >= kEdgeTolerance)
                m_edges << e;
        for (int c = 0; c + 1 < m_edges.size(); ++c) {
            const double widthMm = m_edges[c + 1] - m_edges[c];
            const double chars = qMax(0.5, (widthMm * kPxPerMm - 5) / 7);
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), chars, nullptr);
        }
    }

    void setupPage() {
        if (m_report.isEmpty())
            return;
        const PreparedPage& first = m_report.pages.first();
        if (first.size.width() > first.size.height())
            worksheet_set_landscape(m_sheet);
        const bool a4 = qAbs(qMin(first.size.width(), first.size.height()) - 210) < 1;
        if (a4)
            worksheet_set_paper(m_sheet, 9);
        const QMarginsF m = first.margins;
        worksheet_set_margins(m_sheet, m.left() / 25.4, m.right() / 25.4, m.top() / 25.4, m.bottom() / 25.4);
    }

    int columnAt(double x) const {
        int best = 0;
        for (int c = 0; c < m_edges.size(); ++c)
            if (m_edges[c] <= x + kEdgeTolerance / 2)
                best = c;
        return best;
    }

    void writeRow(const PreparedPage& page, const PreparedRow& row) {
        worksheet_set_row(m_sheet, lxw_row_t(m_row), qMax(1.0, row.height * kPointsPerMm), nullptr);
        int nextFree = 0;
        for (int k = 0; k < row.items.size(); ++k) {
            const PreparedItem& item = page.items[row.items[k]];
            if (item.kind == PreparedItemKind::Image) {
                insertImage(item, row);
                continue;
            }
            // A text overlapping the one before it moves to the next free cell.
            const int first = qMax(columnAt(item.rect.left()), nextFree);
            int last = qMax(first, columnAt(item.rect.right()) - 1);
            for (int n = k + 1; n < row.items.size(); ++n) {
                const PreparedItem& right = page.items[row.items[n]];
                if (right.kind == PreparedItemKind::Text)
                    last = qMin(last, qMax(first, columnAt(right.rect.left()) - 1));
            }
            writeCell(item, first, last);
            nextFree = last + 1;
        }
        ++m_row;
    }

    void writeCell(const PreparedItem& item, int first, int last) {
        lxw_format* format = formatFor(item);
        const auto r = lxw_row_t(m_row);
        const QByteArray text = item.plainText().toUtf8();
        if (last > first)
            worksheet_merge_range(m_sheet, r, lxw_col_t(first), r, lxw_col_t(last), text.constData(), format);
        if (item.hasNumber)
            worksheet_write_number(m_sheet, r, lxw_col_t(first), item.number, format);
        else if (last == first && !text.isEmpty())
            worksheet_write_string(m_sheet, r, lxw_col_t(first), text.constData(), format);
        else if (last == first)
            worksheet_write_blank(m_sheet, r, lxw_col_t(first), format);
    }

    void insertImage(const PreparedItem& item, const PreparedRow& row) {
        QByteArray& png = m_images.emplace_back();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!item.image.save(&buffer, "PNG") || item.image.width() <= 0 || item.image.height() <= 0)
            return;
        QSizeF target = item.rect.size();
        if (item.keepAspect)
            target = QSizeF(item.image.size()).scaled(target, Qt::KeepAspectRatio);
        const int column = columnAt(item.rect.left());
        lxw_image_options options{};
        options.x_offset = qRound((item.rect.left() - m_edges.value(column)) * kPxPerMm);
        options.y_offset = qRound((item.rect.top() - row.top) * kPxPerMm);
        options.x_scale = target.width() * kPxPerMm / item.image.width();
        options.y_scale = target.height() * kPxPerMm / item.image.height();
        worksheet_insert_image_buffer_opt(m_sheet, lxw_row_t(m_row), lxw_col_t(column),
                                          reinterpret_cast<const unsigned char*>(png.constData()),
                                          size_t(png.size()), &options);
    }

    lxw_format* formatFor(const PreparedItem& item) {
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

    const PreparedReport& m_report;
    QString m_fileName;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    QList<double> m_edges;
    QHash<QString, lxw_format*> m_formats;
    std::list<QByteArray> m_images; // the writer reads them when the file is closed
    std::vector<lxw_row_t> m_pageBreaks;
    int m_row = 0;
};

} // namespace

void exportXlsx(const PreparedReport& report, const QString& fileName, const QString& sheetName) {
    XlsxWriter(report, fileName, sheetName).write();
}

} // namespace kalvero
