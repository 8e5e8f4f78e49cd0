#pragma once
// Number and date formatting with the format strings the report templates and
// the program inherited: FormatFloat / FormatDateTime pictures ("#,##0.00",
// "dd.mm.yyyy"). The decimal separator is always ".", the thousands separator a
// plain space, month and weekday names Russian, whatever the machine's locale.

#include <QDateTime>
#include <QString>

namespace kalvero {

// Formats `value` by a picture of up to three sections "positive;negative;zero":
// `0` digit or zero, `#` digit if any, `.` decimal point, `,` anywhere in the
// integer part turns on thousands grouping, `E+`/`E-` (or `e+`/`e-`) with zeros
// for the exponent, text in '...' or "..." and every other character literal.
// Rounding is half away from zero on the shortest decimal that reads back as
// the same double (2.675 -> "2.68"). An empty picture gives FloatToStr's form.
QString FormatFloat(const QString& format, double value);

// General form with up to 15 significant digits ("1800", "0.1", "1.5E20").
QString FloatToStr(double value);

// Formats a date and time by Delphi's specifiers: d dd ddd dddd ddddd dddddd,
// m mm mmm mmmm (m after h/hh means minutes), yy yyyy, h hh, n nn, s ss, z zzz,
// t tt, c, am/pm a/p ampm, "/" (written ".") and ":", quoted literals.
// An empty format is "c".
QString FormatDateTime(const QString& format, const QDateTime& value);

// "dd.mm.yyyy", the program's short date form.
QString DateToStr(const QDate& date);

} // namespace kalvero
