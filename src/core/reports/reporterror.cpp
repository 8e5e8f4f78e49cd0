/*
 * Builds the user-facing message of a template error from the file name, the line when it is
 * positive, and the detail.
 */
#include "core/reports/reporterror.h"

namespace kalvero {

ReportError ReportError::inTemplate(const QString& fileName, int line, const QString& detail) {
    QString text = QStringLiteral("Ошибка в шаблоне %1").arg(fileName);
    if (line > 0)
        text += QStringLiteral(", строка %1").arg(line);
    return ReportError(text + QStringLiteral(": ") + detail);
}

} // namespace kalvero
