#pragma once
// Fonts of the report engine. Layout measures text at one fixed fine
// resolution so the prepared pages come out the same on every machine and
// every output; a family the machine lacks is drawn with a substitute.

#include "core/reports/reporttemplate.h"

#include <QFont>
#include <QStringList>

namespace kalvero {

// Family used when a template names none ("DejaVu Sans" unless changed).
QString reportDefaultFontFamily();
void setReportDefaultFontFamily(const QString& family);
// Draw `family` with `substitute`; without an entry a missing family falls
// back to the default one.
void setReportFontSubstitute(const QString& family, const QString& substitute);

// The font to draw with: resolved family, point size, no hinting.
QFont reportFont(const ReportFontSpec& spec);
// Layout's resolution: a text drawn at this many pixels per mm has the
// widths the layout measured.
double reportLayoutPxPerMm();

// Text measurement in mm.
namespace ReportTextMetrics {
double lineHeight(const ReportFontSpec& spec);
double ascent(const ReportFontSpec& spec);
double width(const ReportFontSpec& spec, const QString& text);
// Breaks text into the lines that fit `width` (explicit line breaks kept);
// without wrapping only the explicit breaks count.
QStringList breakLines(const ReportFontSpec& spec, const QString& text, double width, bool wrap);
} // namespace ReportTextMetrics

} // namespace kalvero
