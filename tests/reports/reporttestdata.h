/*
 * Builds report templates from XML text and fills table sources with fixed rows for the report
 * tests. textObject, band and reportXml nest: text objects go into bands, and bands (after an
 * optional page element) go into the report element. templateFromXml then parses the result. The
 * file name given to it is the one that appears in template error messages, as brokenTemplates
 * shows with Smeta.fr3. reportErrorOf turns a thrown ReportError into its message. When no error
 * is thrown it gives an empty string, and any other exception passes through.
 */
#pragma once
// Small helpers for the report tests: templates from XML text and the
// sources of a typical estimate.

#include "core/reports/reportdatasource.h"
#include "core/reports/reporterror.h"
#include "core/reports/reporttemplate.h"

#include <QDate>
#include <QDir>
#include <QStringList>

#include <memory>

using namespace kalvero;

inline ReportTemplate templateFromXml(const QString& xml,
                                      const QString& fileName = QStringLiteral("test.fr3")) {
    return ReportTemplate::fromXml(xml.toUtf8(), fileName, QDir::tempPath());
}

// A text object; `content` is escaped for XML.
inline QString textObject(const QString& content, double left = 0, double width = 100, double height = 5,
                          const QString& attrs = QString()) {
    // top is always 0 and attrs is inserted as is. The two-argument arg fills %4 and %5 in one
    // pass, so a '%' inside the content is not substituted again.
    return QStringLiteral("<text left=\"%1\" top=\"0\" width=\"%2\" height=\"%3\" %4>%5</text>")
        .arg(left)
        .arg(width)
        .arg(height)
        .arg(attrs, content.toHtmlEscaped());
}

inline QString band(const QString& type, double height, const QString& inner,
                    const QString& attrs = QString()) {
    return QStringLiteral("<band type=\"%1\" height=\"%2\" %3>%4</band>")
        .arg(type)
        .arg(height)
        .arg(attrs, inner);
}

inline QString reportXml(const QString& bands, const QString& page = QString()) {
    return QStringLiteral("<report>") + (page.isEmpty() ? QString() : page) + bands +
           QStringLiteral("</report>");
}

inline std::unique_ptr<ReportTableSource> estimateSource() {
    auto s = std::make_unique<ReportTableSource>(
        QStringLiteral("DS_Smeta"),
        QStringList{"ID_SMETA", "NUMBERS", "DATES", "SUMMA", "INFO", "CUSTOM_NAME"});
    // The first row is the current one when a test reads DS_Smeta outside a data band, which is
    // why expressions print 15 and 1800.5. INFO is null in the first and third rows.
    s->addRow(
        {7, QStringLiteral("15"), QDate(2017, 2, 25), 1800.5, QVariant(), QStringLiteral("ООО «Ромашка»")});
    s->addRow({8, QStringLiteral("16"), QDate(2017, 3, 1), 250.0, QStringLiteral("срочно"),
               QStringLiteral("ИП Петров")});
    s->addRow({9, QStringLiteral("17"), QDate(2017, 3, 2), 0.0, QVariant(), QStringLiteral("ЗАО Вектор")});
    return s;
}

// Work lines: ID, NAME, TYPES, PRICE, NUM, SUMMA.
inline std::unique_ptr<ReportTableSource> worksSource(int count) {
    auto s = std::make_unique<ReportTableSource>(QStringLiteral("DS_S_Works"),
                                                 QStringList{"ID", "NAME", "TYPES", "PRICE", "NUM", "SUMMA"});
    // Row i has PRICE 10·i, NUM 2 and SUMMA 20·i. For example, 100 rows sum to 20 · 5050 = 101000.
    for (int i = 1; i <= count; ++i)
        s->addRow({i, QStringLiteral("Работа %1").arg(i), QStringLiteral("Раздел"), 10.0 * i, 2.0, 20.0 * i});
    return s;
}

inline QString reportErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ReportError& e) {
        return e.message();
    }
    return QString();
}
