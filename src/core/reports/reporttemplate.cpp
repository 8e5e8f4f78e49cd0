/*
 * Builds a ReportTemplate from XML with a streaming reader that walks the elements in document
 * order. The reader is a friend that fills the template's private fields. It checks every
 * attribute name and value, and on the first problem it throws a ReportError carrying the file
 * name and the current line. The root must be `report`, and its `page` and `band` children may
 * come in any order. Top-level bands are owned by the template's band list and child bands by
 * their parent's `children`. The header, footer, group and detail links are raw pointers into
 * those owned bands.
 */
#include "core/reports/reporttemplate.h"

#include "core/reports/reporterror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <functional>

namespace kalvero {

namespace {

// Used when the report element has no fontFamily attribute.
const QString kDefaultFamily = QStringLiteral("DejaVu Sans");

struct BandTypeName {
    ReportBandType type;
    const char* name;
};

// Serves both directions: bandType matches the `type` attribute against these names exactly
// (case-sensitive), and reportBandTypeName uses them in messages and in automatic band names.
const BandTypeName kBandTypes[] = {
    {ReportBandType::ReportTitle, "ReportTitle"},
    {ReportBandType::PageHeader, "PageHeader"},
    {ReportBandType::Header, "Header"},
    {ReportBandType::GroupHeader, "GroupHeader"},
    {ReportBandType::MasterData, "MasterData"},
    {ReportBandType::DetailData, "DetailData"},
    {ReportBandType::GroupFooter, "GroupFooter"},
    {ReportBandType::Footer, "Footer"},
    {ReportBandType::ReportSummary, "ReportSummary"},
    {ReportBandType::PageFooter, "PageFooter"},
};

// Portrait sizes in mm, keyed upper-case because readPage upper-cases the `paper` value, so "a4"
// finds "A4".
const QHash<QString, QSizeF>& paperSizes() {
    static const QHash<QString, QSizeF> sizes = {
        {QStringLiteral("A3"), {297, 420}},        {QStringLiteral("A4"), {210, 297}},
        {QStringLiteral("A5"), {148, 210}},        {QStringLiteral("LETTER"), {215.9, 279.4}},
        {QStringLiteral("LEGAL"), {215.9, 355.6}},
    };
    return sizes;
}

// Splits on single spaces, so the attribute lists passed here must not contain double spaces or
// empty names.
QStringList words(const char* list) {
    return QString::fromLatin1(list).split(QLatin1Char(' '));
}

} // namespace

QString reportBandTypeName(ReportBandType type) {
    for (const auto& t : kBandTypes)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QString();
}

// Reads the XML into a template, one element at a time, so that every
// complaint can name its line.
class ReportTemplateReader {
public:
    ReportTemplateReader(const QByteArray& xml, ReportTemplate& tpl, QString baseDir)
        : m_xml(xml), m_tpl(tpl), m_baseDir(std::move(baseDir)) {}

    // Tokens before the first start element (declaration, comments) are skipped. Reaching the end
    // without one is reported as an XML error. The root's fontFamily and fontSize become the
    // defaults that readText falls back to.
    void read() {
        while (m_xml.readNext() != QXmlStreamReader::StartElement) {
            if (m_xml.atEnd())
                xmlFailure();
        }
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("ожидается элемент report вместо %1").arg(m_xml.name()));
        checkAttributes(words("name fontFamily fontSize"));
        m_tpl.m_title = attr("name");
        m_defaultFont.family = attr("fontFamily", kDefaultFamily);
        m_defaultFont.size = number("fontSize", 9);
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("page"))
                readPage();
            else if (m_xml.name() == QLatin1String("band"))
                readTopBand();
            else
                unknownElement();
        }
        // The rest of the input is still read after the root closes, so that an XML error in the
        // trailing part is reported rather than ignored.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            xmlFailure();
    }

private:
    // [[noreturn]] lets value-returning helpers such as flag and bandType end in a failure without
    // a return. A line of 0 means "the reader's current line".
    [[noreturn]] void fail(const QString& detail, int line = 0) const {
        throw ReportError::inTemplate(m_tpl.m_fileName, line > 0 ? line : lineNo(), detail);
    }
    [[noreturn]] void xmlFailure() const {
        const QString why = m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                ? QStringLiteral("файл оборван")
                                : m_xml.errorString();
        fail(QStringLiteral("неверный XML: %1").arg(why));
    }
    [[noreturn]] void unknownElement() const {
        fail(QStringLiteral("неизвестный элемент %1").arg(m_xml.name()));
    }

    int lineNo() const { return int(m_xml.lineNumber()); }

    // Moves to the next child element of the current one; false at its end.
    bool nextChild() {
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    fail(QStringLiteral("лишний текст «%1»").arg(m_xml.text().trimmed()));
                break;
            case QXmlStreamReader::Invalid:
                xmlFailure();
            default:
                break;
            }
        }
    }

    // Attribute names are compared case-sensitively. Any name not listed fails, so a misspelt
    // attribute is reported rather than ignored.
    void checkAttributes(const QStringList& known) const {
        for (const auto& a : m_xml.attributes())
            if (!known.contains(a.name().toString()))
                fail(QStringLiteral("неизвестный атрибут %1 у элемента %2").arg(a.name(), m_xml.name()));
    }

    bool has(const char* name) const { return m_xml.attributes().hasAttribute(QLatin1String(name)); }

    // The fallback applies only when the attribute is absent. A present but empty attribute gives
    // an empty string.
    QString attr(const char* name, const QString& fallback = QString()) const {
        return has(name) ? m_xml.attributes().value(QLatin1String(name)).toString() : fallback;
    }

    [[noreturn]] void badValue(const char* name) const {
        fail(QStringLiteral("неверное значение атрибута %1: «%2»").arg(QLatin1String(name), attr(name)));
    }

    // The value is trimmed before conversion; non-numeric and negative values fail. For example, "
    // 12.5 " gives 12.5, while "-5" and "12,5" are rejected.
    double number(const char* name, double fallback) const {
        if (!has(name))
            return fallback;
        bool ok = false;
        const double v = attr(name).trimmed().toDouble(&ok);
        if (!ok || v < 0)
            badValue(name);
        return v;
    }

    double coordinate(const char* name) const { return number(name, 0); }

    // Accepts true/1/yes and false/0/no in any case, after trimming; anything else, such as "on",
    // fails.
    bool flag(const char* name, bool fallback) const {
        if (!has(name))
            return fallback;
        const QString v = attr(name).trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
            return false;
        badValue(name);
    }

    // An empty value or "none" gives an invalid QColor, which the objects treat as no colour (no
    // fill). Other text must be accepted by QColor::fromString.
    QColor color(const char* name, const QColor& fallback) const {
        if (!has(name))
            return fallback;
        const QString v = attr(name).trimmed();
        if (v.isEmpty() || v.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            return QColor();
        const QColor c = QColor::fromString(v);
        if (!c.isValid())
            badValue(name);
        return c;
    }

    // A named paper is applied first, then width and height override single dimensions. For
    // example, paper="A5" height="250" gives 148×250. Orientation only sets `landscape`; size()
    // transposes. At least 10 mm must remain inside the margins in each direction: A4 portrait
    // with left=right=100 leaves exactly 10 and passes, while 101 fails. The element must have no
    // children.
    void readPage() {
        checkAttributes(words("paper width height orientation left top right bottom"));
        ReportPageSetup& page = m_tpl.m_page;
        if (has("paper")) {
            const QString paper = attr("paper").trimmed().toUpper();
            if (!paperSizes().contains(paper))
                badValue("paper");
            page.paper = paperSizes().value(paper);
        }
        page.paper.setWidth(number("width", page.paper.width()));
        page.paper.setHeight(number("height", page.paper.height()));
        const QString orientation = attr("orientation", QStringLiteral("portrait")).trimmed().toLower();
        if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
            badValue("orientation");
        page.landscape = orientation == QLatin1String("landscape");
        page.left = number("left", page.left);
        page.top = number("top", page.top);
        page.right = number("right", page.right);
        page.bottom = number("bottom", page.bottom);
        const QSizeF size = page.size();
        if (size.width() - page.left - page.right < 10 || size.height() - page.top - page.bottom < 10)
            fail(QStringLiteral("поля страницы не оставляют места для отчета"));
        if (nextChild())
            unknownElement();
    }

    // A missing and an unknown type give different messages. Names must match the table's spelling
    // exactly.
    ReportBandType bandType() const {
        const QString name = attr("type");
        for (const auto& t : kBandTypes)
            if (name == QLatin1String(t.name))
                return t.type;
        if (name.isEmpty())
            fail(QStringLiteral("у бэнда не указан тип (type)"));
        fail(QStringLiteral("неизвестный тип бэнда %1").arg(name));
    }

    // A second band for a single-band slot fails with the line of the repeated band, not the
    // reader's current line.
    void setOnce(ReportBand*& slot, ReportBand* band) {
        if (slot)
            fail(QStringLiteral("бэнд %1 повторяется").arg(reportBandTypeName(band->type)), band->line);
        slot = band;
    }

    // The whole band, children included, is read before it is placed. The raw pointer registered
    // in a slot stays valid after the unique_ptr moves into m_bands, because the ReportBand itself
    // does not move. Only ReportTitle, PageHeader, PageFooter, ReportSummary and MasterData may
    // appear at the top level.
    void readTopBand() {
        auto band = std::make_unique<ReportBand>();
        ReportBand* b = band.get();
        readBand(*b);
        switch (b->type) {
        case ReportBandType::ReportTitle:
            setOnce(m_tpl.m_reportTitle, b);
            break;
        case ReportBandType::PageHeader:
            setOnce(m_tpl.m_pageHeader, b);
            break;
        case ReportBandType::PageFooter:
            setOnce(m_tpl.m_pageFooter, b);
            break;
        case ReportBandType::ReportSummary:
            setOnce(m_tpl.m_summary, b);
            break;
        case ReportBandType::MasterData:
            m_tpl.m_masters.push_back(b);
            break;
        default:
            fail(QStringLiteral("бэнд %1 должен лежать внутри бэнда данных").arg(reportBandTypeName(b->type)),
                 b->line);
        }
        m_tpl.m_bands.push_back(std::move(band));
    }

    // Only MasterData and DetailData bands can hold bands. Children may be Header, Footer (once
    // each), GroupHeader, GroupFooter or DetailData.
    void readChildBand(ReportBand& parent) {
        if (!parent.isData())
            fail(QStringLiteral("внутри бэнда %1 не может быть других бэндов")
                     .arg(reportBandTypeName(parent.type)));
        auto band = std::make_unique<ReportBand>();
        ReportBand* b = band.get();
        b->parent = &parent;
        readBand(*b);
        switch (b->type) {
        case ReportBandType::Header:
            setOnce(parent.header, b);
            break;
        case ReportBandType::Footer:
            setOnce(parent.footer, b);
            break;
        case ReportBandType::GroupHeader:
            parent.groups.push_back({b, nullptr});
            break;
        case ReportBandType::GroupFooter:
            attachGroupFooter(parent, b);
            break;
        case ReportBandType::DetailData:
            parent.details.push_back(b);
            break;
        default:
            fail(QStringLiteral("бэнд %1 не может лежать внутри бэнда данных")
                     .arg(reportBandTypeName(b->type)),
                 b->line);
        }
        parent.children.push_back(std::move(band));
    }

    // The n-th GroupFooter closes the group of the n-th GroupHeader.
    void attachGroupFooter(ReportBand& parent, ReportBand* footer) {
        for (auto& g : parent.groups) {
            if (!g.footer) {
                g.footer = footer;
                return;
            }
        }
        fail(QStringLiteral("GroupFooter без своего GroupHeader"), footer->line);
    }

    // The line is taken first so that every message about this band points at its start tag. The
    // type is read before the attribute check, so an unknown type is reported ahead of an unknown
    // attribute. An unnamed band gets its type name plus a per-type counter: the second unnamed
    // MasterData becomes "MasterData2". Names must be unique ignoring case, so an explicit
    // "masterdata1" followed by an unnamed MasterData fails. A GroupHeader condition is parsed
    // here, so expression errors carry this band's line.
    void readBand(ReportBand& band) {
        band.line = lineNo();
        band.type = bandType();
        checkAttributes(words("type name height dataset condition reprint keepTogether printIfEmpty "
                              "startNewPage printOnFirstPage printOnLastPage"));
        band.name = attr("name");
        if (band.name.isEmpty())
            band.name = reportBandTypeName(band.type) + QString::number(++m_typeCounts[int(band.type)]);
        if (m_bandNames.contains(band.name.toUpper()))
            fail(QStringLiteral("повторное имя бэнда %1").arg(band.name));
        m_bandNames.insert(band.name.toUpper());
        band.height = number("height", 0);
        band.reprint = flag("reprint", false);
        band.keepTogether = flag("keepTogether", false);
        band.printIfEmpty = flag("printIfEmpty", false);
        band.startNewPage = flag("startNewPage", false);
        band.printOnFirstPage = flag("printOnFirstPage", true);
        band.printOnLastPage = flag("printOnLastPage", true);
        if (band.isData()) {
            band.dataset = attr("dataset").trimmed();
            if (band.dataset.isEmpty())
                fail(QStringLiteral("у бэнда %1 не указан набор данных (dataset)").arg(band.name));
        }
        if (band.type == ReportBandType::GroupHeader) {
            band.conditionSource = attr("condition");
            if (band.conditionSource.trimmed().isEmpty())
                fail(QStringLiteral("у бэнда %1 не указано условие (condition)").arg(band.name));
            band.condition = expression(band.conditionSource);
        }
        while (nextChild()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("band"))
                readChildBand(band);
            else if (name == QLatin1String("text"))
                band.objects.push_back(readText());
            else if (name == QLatin1String("line"))
                band.objects.push_back(readLine());
            else if (name == QLatin1String("rect"))
                band.objects.push_back(readRect());
            else if (name == QLatin1String("picture"))
                band.objects.push_back(readPicture());
            else
                unknownElement();
        }
    }

    // Turns an expression parse error into a template error at the reader's current line.
    std::unique_ptr<ReportExpr> expression(const QString& text) const {
        try {
            return parseReportExpr(text);
        } catch (const ReportExprError& e) {
            fail(QStringLiteral("ошибка в выражении %1: %2").arg(text, e.message()));
        }
    }

    // Each of left, top, width and height defaults to 0 and must not be negative.
    void readBox(ReportObject& o) const {
        o.line = lineNo();
        o.rect = QRectF(coordinate("left"), coordinate("top"), coordinate("width"), coordinate("height"));
    }

    // frame is "all", "none"/empty, or side names separated by commas or whitespace. For example,
    // "left, bottom" gives FrameLeft|FrameBottom = 9. Without frameWidth or frameColor, the
    // object's own defaults (0.2 mm, black) stay in place. Without fill there is none.
    void readFrame(ReportObject& o) const {
        const QString frame = attr("frame").trimmed().toLower();
        if (frame == QLatin1String("all")) {
            o.frameSides = FrameAll;
        } else if (!frame.isEmpty() && frame != QLatin1String("none")) {
            static const QHash<QString, int> sides = {{QStringLiteral("left"), FrameLeft},
                                                      {QStringLiteral("top"), FrameTop},
                                                      {QStringLiteral("right"), FrameRight},
                                                      {QStringLiteral("bottom"), FrameBottom}};
            for (const QString& side :
                 frame.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
                if (!sides.contains(side))
                    badValue("frame");
                o.frameSides |= sides.value(side);
            }
        }
        o.frameWidth = number("frameWidth", o.frameWidth);
        o.frameColor = color("frameColor", o.frameColor);
        o.fillColor = color("fill", QColor());
    }

    // Defaults are left and top. An unknown value in either attribute fails. The result combines
    // one horizontal and one vertical flag.
    Qt::Alignment alignment() const {
        static const QHash<QString, Qt::Alignment> horizontal = {
            {QStringLiteral("left"), Qt::AlignLeft},
            {QStringLiteral("center"), Qt::AlignHCenter},
            {QStringLiteral("right"), Qt::AlignRight},
            {QStringLiteral("justify"), Qt::AlignJustify}};
        static const QHash<QString, Qt::Alignment> vertical = {{QStringLiteral("top"), Qt::AlignTop},
                                                               {QStringLiteral("center"), Qt::AlignVCenter},
                                                               {QStringLiteral("bottom"), Qt::AlignBottom}};
        const QString h = attr("align", QStringLiteral("left")).trimmed().toLower();
        const QString v = attr("valign", QStringLiteral("top")).trimmed().toLower();
        if (!horizontal.contains(h))
            badValue("align");
        if (!vertical.contains(v))
            badValue("valign");
        return horizontal.value(h) | vertical.value(v);
    }

    // Font family and size fall back to the report's defaults. The size must also be above zero,
    // which `number` alone does not ensure. Content is read last, because readTextContent consumes
    // everything up to </text>.
    ReportObject readText() {
        checkAttributes(words("name left top width height font size bold italic underline color align valign "
                              "wrap stretch frame frameWidth frameColor fill format hideZeros"));
        ReportObject o;
        o.kind = ReportObject::Kind::Text;
        readBox(o);
        o.font.family = attr("font", m_defaultFont.family);
        o.font.size = number("size", m_defaultFont.size);
        if (o.font.size <= 0)
            badValue("size");
        o.font.bold = flag("bold", false);
        o.font.italic = flag("italic", false);
        o.font.underline = flag("underline", false);
        o.textColor = color("color", Qt::black);
        o.alignment = alignment();
        o.wordWrap = flag("wrap", true);
        o.stretch = flag("stretch", false);
        o.displayFormat = attr("format");
        o.hideZeros = flag("hideZeros", false);
        readFrame(o);
        readTextContent(o);
        return o;
    }

    // The text between <text> and </text>, with the line each part starts on.
    void readTextContent(ReportObject& o) {
        QString content;
        int endLine = lineNo();
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Characters) {
                content += m_xml.text();
                endLine = lineNo();
            } else if (token == QXmlStreamReader::EndElement) {
                break;
            } else if (token == QXmlStreamReader::StartElement) {
                unknownElement();
            } else if (token == QXmlStreamReader::Invalid) {
                xmlFailure();
            }
        }
        int firstLine = endLine - int(content.count(QLatin1Char('\n')));
        int lead = 0;
        while (lead < content.size() && content[lead].isSpace()) {
            if (content[lead] == QLatin1Char('\n'))
                ++firstLine;
            ++lead;
        }
        // The indentation of the template's own lines is not part of the text.
        static const QRegularExpression indent(QStringLiteral("[ \t]*\n[ \t]*"));
        // For example, "Sum:\n        [x]" becomes "Sum:\n[x]".
        const QString text = content.trimmed().replace(indent, QStringLiteral("\n"));
        try {
            // Text parse errors carry their own line, which is kept in the template error.
            o.parts = parseReportText(text, firstLine);
        } catch (const ReportTextError& e) {
            fail(e.message(), e.line());
        }
    }

    // The pen width comes from `width` (default 0.2) and the colour from `color` (default black).
    // Coordinates default to 0. The element must be empty.
    ReportObject readLine() {
        checkAttributes(words("name x1 y1 x2 y2 width color stretch"));
        ReportObject o;
        o.kind = ReportObject::Kind::Line;
        o.line = lineNo();
        o.from = QPointF(coordinate("x1"), coordinate("y1"));
        o.to = QPointF(coordinate("x2"), coordinate("y2"));
        o.frameWidth = number("width", 0.2);
        o.frameColor = color("color", Qt::black);
        o.stretch = flag("stretch", false);
        if (nextChild())
            unknownElement();
        return o;
    }

    // A rect always has all four sides framed. Its pen width comes from `lineWidth`, not
    // `frameWidth`.
    ReportObject readRect() {
        checkAttributes(words("name left top width height lineWidth color fill stretch"));
        ReportObject o;
        o.kind = ReportObject::Kind::Rect;
        readBox(o);
        o.frameSides = FrameAll;
        o.frameWidth = number("lineWidth", 0.2);
        o.frameColor = color("color", Qt::black);
        o.fillColor = color("fill", QColor());
        o.stretch = flag("stretch", false);
        if (nextChild())
            unknownElement();
        return o;
    }

    // When both are given, `field` wins over `file`. The field expression must be a plain field
    // reference. A file path is resolved against the template's directory, and an absolute path
    // stays as it is.
    ReportObject readPicture() {
        checkAttributes(words("name left top width height field file keepAspect"));
        ReportObject o;
        o.kind = ReportObject::Kind::Picture;
        readBox(o);
        o.keepAspect = flag("keepAspect", true);
        if (has("field")) {
            o.pictureField = expression(attr("field"));
            if (o.pictureField->kind != ReportExpr::Kind::Field)
                fail(QStringLiteral("картинка берется только из поля: %1").arg(attr("field")));
        } else if (has("file")) {
            o.pictureFile = QDir(m_baseDir).absoluteFilePath(attr("file"));
        } else {
            fail(QStringLiteral("у картинки не указано поле (field) или файл (file)"));
        }
        if (nextChild())
            unknownElement();
        return o;
    }

    // Constructed on the byte array, and read forwards only once.
    QXmlStreamReader m_xml;
    ReportTemplate& m_tpl;
    QString m_baseDir;
    ReportFontSpec m_defaultFont;
    // Counts only the bands that were given automatic names.
    QHash<int, int> m_typeCounts; // band type -> bands so far
    // Band names upper-cased, so the uniqueness check ignores case.
    QSet<QString> m_bandNames;
};

ReportTemplate ReportTemplate::load(const QString& path) {
    const QFileInfo info(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError::inTemplate(info.fileName(), 0, QStringLiteral("не удалось открыть файл"));
    return fromXml(file.readAll(), info.fileName(), info.absolutePath());
}

// If reading throws, the partly filled template is discarded with the exception.
ReportTemplate ReportTemplate::fromXml(const QByteArray& xml, const QString& fileName,
                                       const QString& baseDir) {
    ReportTemplate tpl;
    tpl.m_fileName = fileName;
    ReportTemplateReader(xml, tpl, baseDir).read();
    return tpl;
}

// Depth-first: each band comes before its children, and top-level bands come in document order.
// The list is rebuilt on every call.
std::vector<ReportBand*> ReportTemplate::allBands() const {
    std::vector<ReportBand*> out;
    std::function<void(ReportBand*)> add = [&](ReportBand* b) {
        out.push_back(b);
        for (auto& c : b->children)
            add(c.get());
    };
    for (auto& b : m_bands)
        add(b.get());
    return out;
}

// The first band whose name matches, ignoring case, or null. Since the reader rejects names that
// differ only in case, at most one can match.
ReportBand* ReportTemplate::findBand(const QString& name) const {
    for (ReportBand* b : allBands())
        if (b->name.compare(name, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

} // namespace kalvero
