/*
 * Resolves report font families and measures text in millimetres at one fixed resolution of 1200
 * dpi. A single process-wide FontConfig holds the default family, substitutes keyed by lower-case
 * family, a cache from the family as written to the family drawn, and one metrics object per font
 * spec. Changing the default or a substitute clears both caches, so later lookups see the change.
 * Every measurement goes through measureFont, which builds the font with reportFont, measures it
 * on a 1×1 image carrying that resolution, and converts pixels back to mm.
 */
#include "core/reports/reportfonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>

#include <memory>

namespace kalvero {

namespace {

// Layout works at this resolution; the PDF writer draws at the same one.
constexpr double kMeasureDpi = 1200;
// One layout pixel is 25.4/1200 ≈ 0.0212 mm, so an advance of 100 pixels measures about 2.12 mm.
constexpr double kMmPerPx = 25.4 / kMeasureDpi;

struct MeasureFont {
    QFont font;
    std::unique_ptr<QFontMetricsF> metrics;
};

struct FontConfig {
    QString defaultFamily = QStringLiteral("DejaVu Sans");
    QHash<QString, QString> substitutes;
    QHash<QString, QString> resolved; // family as written -> family drawn
    // Fonts are few and texts many: one metrics object per font.
    QHash<QString, std::shared_ptr<MeasureFont>> measureFonts;

    void forgetResolved() {
        resolved.clear();
        measureFonts.clear();
    }
};

FontConfig& config() {
    static FontConfig c;
    return c;
}

// An empty family means the default. A substitute set for the lower-cased name replaces the name,
// and the result is kept only if the font database has it; otherwise the default family is drawn,
// unchecked. The answer is cached under the name as written, so it stays until forgetResolved
// clears it.
QString resolveFamily(const QString& family) {
    FontConfig& c = config();
    const QString wanted = family.isEmpty() ? c.defaultFamily : family;
    const auto hit = c.resolved.constFind(wanted);
    if (hit != c.resolved.constEnd())
        return *hit;
    QString drawn = c.substitutes.value(wanted.toLower(), wanted);
    if (!QFontDatabase::hasFamily(drawn))
        drawn = c.defaultFamily;
    c.resolved.insert(wanted, drawn);
    return drawn;
}

const QImage& measureDevice() {
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        // Dots per metre for 1200 dpi: 1200 / 0.0254 ≈ 47244.
        const int dpm = qRound(kMeasureDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return device;
}

MeasureFont& measureFont(const ReportFontSpec& spec) {
    // The key joins the family as written, the size and three 0/1 flags, e.g. "Arial|10|100" for
    // bold, upright, not underlined. Since the written family is the key, these entries must be
    // dropped along with the resolved names whenever resolution can change.
    const QString key = spec.family + QLatin1Char('|') + QString::number(spec.size) + QLatin1Char('|') +
                        QLatin1Char('0' + spec.bold) + QLatin1Char('0' + spec.italic) +
                        QLatin1Char('0' + spec.underline);
    auto& slot = config().measureFonts[key];
    if (!slot) {
        slot = std::make_shared<MeasureFont>();
        slot->font = reportFont(spec);
        slot->metrics = std::make_unique<QFontMetricsF>(slot->font, &measureDevice());
    }
    return *slot;
}

} // namespace

QString reportDefaultFontFamily() {
    return config().defaultFamily;
}

void setReportDefaultFontFamily(const QString& family) {
    config().defaultFamily = family;
    config().forgetResolved();
}

void setReportFontSubstitute(const QString& family, const QString& substitute) {
    config().substitutes.insert(family.toLower(), substitute);
    config().forgetResolved();
}

QFont reportFont(const ReportFontSpec& spec) {
    QFont font(resolveFamily(spec.family));
    font.setPointSizeF(spec.size);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    // Hinting is off so glyph advances do not depend on the device the font ends up drawn on.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

double reportLayoutPxPerMm() {
    return 1 / kMmPerPx;
}

double ReportTextMetrics::lineHeight(const ReportFontSpec& spec) {
    return measureFont(spec).metrics->lineSpacing() * kMmPerPx;
}

double ReportTextMetrics::ascent(const ReportFontSpec& spec) {
    return measureFont(spec).metrics->ascent() * kMmPerPx;
}

double ReportTextMetrics::width(const ReportFontSpec& spec, const QString& text) {
    return measureFont(spec).metrics->horizontalAdvance(text) * kMmPerPx;
}

QStringList ReportTextMetrics::breakLines(const ReportFontSpec& spec, const QString& text, double width,
                                          bool wrap) {
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    if (!wrap)
        return paragraphs;
    MeasureFont& mf = measureFont(spec);
    // Converts the width from mm to layout pixels, with at least one pixel so a zero or negative
    // width still yields lines.
    const double widthPx = qMax(1.0, width / kMmPerPx);
    QStringList lines;
    for (const QString& paragraph : paragraphs) {
        // A paragraph that fits, an empty one included, is kept whole without building a layout.
        if (mf.metrics->horizontalAdvance(paragraph) <= widthPx) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, mf.font, &measureDevice());
        QTextOption option;
        // Breaks at word boundaries, and inside a word only when that word alone is wider than the
        // line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(widthPx);
            // Each line's slice of the paragraph, trimmed of the spaces left at the break.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace kalvero
