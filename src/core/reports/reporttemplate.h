#pragma once
// A report template: the page and the bands with their objects, read from our
// XML format (see docs/report-templates.md). Positions and sizes are in mm.

#include "core/reports/reportexpr.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace kalvero {

enum class ReportBandType {
    ReportTitle,
    PageHeader,
    Header,
    GroupHeader,
    MasterData,
    DetailData,
    GroupFooter,
    Footer,
    ReportSummary,
    PageFooter,
};

QString reportBandTypeName(ReportBandType type);

enum ReportFrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportFontSpec {
    QString family;
    double size = 9; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const ReportFontSpec&) const = default;
};

struct ReportObject {
    enum class Kind { Text, Line, Rect, Picture };

    Kind kind = Kind::Text;
    int line = 0; // template line, for messages
    QRectF rect;  // Text, Rect, Picture
    QPointF from; // Line
    QPointF to;   // Line
    bool stretch = false;

    // Text
    std::vector<ReportTextPart> parts;
    ReportFontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    QString displayFormat;
    bool hideZeros = false;
    QColor textColor = Qt::black;

    // Frame and fill (Text, Rect); the pen of a Line
    int frameSides = 0;
    double frameWidth = 0.2; // mm
    QColor frameColor = Qt::black;
    QColor fillColor; // invalid: no fill

    // Picture: a blob field, or a file beside the template
    std::unique_ptr<ReportExpr> pictureField;
    QString pictureFile; // absolute path
    bool keepAspect = true;
};

struct ReportBand {
    ReportBandType type = ReportBandType::MasterData;
    QString name;
    int line = 0;
    double height = 0;
    QString dataset;                       // MasterData, DetailData
    std::unique_ptr<ReportExpr> condition; // GroupHeader
    QString conditionSource;
    bool reprint = false;         // Header, GroupHeader
    bool keepTogether = false;    // GroupHeader, MasterData, DetailData
    bool printIfEmpty = false;    // MasterData, DetailData
    bool startNewPage = false;    // GroupHeader, data bands
    bool printOnFirstPage = true; // PageHeader, PageFooter
    bool printOnLastPage = true;  // PageFooter
    std::vector<ReportObject> objects;

    // Data bands only: their header, footer, groups and detail bands.
    ReportBand* header = nullptr;
    ReportBand* footer = nullptr;
    struct Group {
        ReportBand* header = nullptr;
        ReportBand* footer = nullptr;
    };
    std::vector<Group> groups; // outermost first
    std::vector<ReportBand*> details;
    ReportBand* parent = nullptr; // the data band a child belongs to
    std::vector<std::unique_ptr<ReportBand>> children;

    bool isData() const { return type == ReportBandType::MasterData || type == ReportBandType::DetailData; }
};

struct ReportPageSetup {
    QSizeF paper{210, 297}; // portrait size in mm
    bool landscape = false;
    double left = 10, top = 10, right = 10, bottom = 10;

    QSizeF size() const { return landscape ? paper.transposed() : paper; }
};

class ReportTemplate {
public:
    ReportTemplate() = default;
    ReportTemplate(ReportTemplate&&) = default;
    ReportTemplate& operator=(ReportTemplate&&) = default;

    // Reads a template file; throws ReportError naming the file and line.
    static ReportTemplate load(const QString& path);
    // Reads template text; `fileName` names it in messages, pictures named by
    // file are looked for in `baseDir`.
    static ReportTemplate fromXml(const QByteArray& xml, const QString& fileName, const QString& baseDir);

    const QString& fileName() const { return m_fileName; }
    const QString& title() const { return m_title; }
    const ReportPageSetup& page() const { return m_page; }

    ReportBand* reportTitle() const { return m_reportTitle; }
    ReportBand* pageHeader() const { return m_pageHeader; }
    ReportBand* pageFooter() const { return m_pageFooter; }
    ReportBand* reportSummary() const { return m_summary; }
    const std::vector<ReportBand*>& masters() const { return m_masters; }
    // Every band, parents before their children.
    std::vector<ReportBand*> allBands() const;
    ReportBand* findBand(const QString& name) const;

private:
    friend class ReportTemplateReader;

    QString m_fileName;
    QString m_title;
    ReportPageSetup m_page;
    std::vector<std::unique_ptr<ReportBand>> m_bands;
    ReportBand* m_reportTitle = nullptr;
    ReportBand* m_pageHeader = nullptr;
    ReportBand* m_pageFooter = nullptr;
    ReportBand* m_summary = nullptr;
    std::vector<ReportBand*> m_masters;
};

} // namespace kalvero
