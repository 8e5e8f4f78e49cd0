/*
 * Saves prepared report pages to an XML file and reads them back. PreparedWriter writes a root
 * element carrying the format number and the title, then each distinct picture once as base64 PNG
 * with a numeric id, then the pages with their bands and items. Items point to a band by its index
 * on the page and to a picture by its id. PreparedReader walks the same structure and turns
 * anything unexpected into a ReportError naming the file and the XML line. Pictures must come
 * before the pages that use them, and the writer always emits them first. Saving goes through
 * QSaveFile, so the target file is replaced only when everything has been written.
 */
#include "core/reports/preparedfile.h"

#include "core/reports/reporterror.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kalvero {

namespace {

const QString kRoot = QStringLiteral("preparedReport");
// The reader refuses a file whose format attribute is any other number.
constexpr int kFormat = 1;

// Used in both directions, bits to names and names to bits. Its order sets the written order, so
// top plus bottom becomes "top,bottom".
const struct {
    int side;
    const char* name;
} kSides[] = {{FrameLeft, "left"}, {FrameTop, "top"}, {FrameRight, "right"}, {FrameBottom, "bottom"}};

// Keeps 12 significant digits for geometry; for example, 210.0000000001 is written as "210".
QString number(double v) {
    return QString::number(v, 'g', 12);
}

// An opaque colour is written as #rrggbb, any other as #aarrggbb; the reader parses both with
// QColor::fromString.
QString colorText(const QColor& c) {
    return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// FrameAll is written as "all". Zero gives an empty string, but writeFrame only calls this when at
// least one side is set.
QString frameText(int sides) {
    if (sides == FrameAll)
        return QStringLiteral("all");
    QStringList names;
    for (const auto& s : kSides)
        if (sides & s.side)
            names << QString::fromLatin1(s.name);
    return names.join(QLatin1Char(','));
}

// Only one horizontal name is written, tested in the order center, right, justify. Anything else,
// no horizontal flag included, becomes "left", which is also what the reader assumes for an
// unknown value.
QString alignText(Qt::Alignment a) {
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// Vertical alignment in the same way: center, then bottom, otherwise top.
QString valignText(Qt::Alignment a) {
    if (a & Qt::AlignVCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("top");
}

class PreparedWriter {
public:
    explicit PreparedWriter(QIODevice* device) : m_xml(device) { m_xml.setAutoFormatting(true); }

    // Pictures are written before any page, so the reader already knows every id when a picture
    // item refers to one.
    void write(const PreparedReport& report, const QString& title) {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(kRoot);
        m_xml.writeAttribute(QStringLiteral("format"), QString::number(kFormat));
        m_xml.writeAttribute(QStringLiteral("title"), title);
        writeImages(report);
        for (const PreparedPage& page : report.pages)
            writePage(page);
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    // Every picture once, however many pages show it.
    void writeImages(const PreparedReport& report) {
        // Copies of the same QImage share a cacheKey, so a logo shown on ten pages is stored once.
        for (const PreparedPage& page : report.pages)
            for (const PreparedItem& item : page.items) {
                if (item.kind != PreparedItemKind::Image || m_images.contains(item.image.cacheKey()))
                    continue;
                // Taking the count before inserting numbers the pictures 0, 1, 2 in the order they
                // are first met.
                const int id = int(m_images.size());
                m_images.insert(item.image.cacheKey(), id);
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                item.image.save(&buffer, "PNG");
                m_xml.writeStartElement(QStringLiteral("image"));
                m_xml.writeAttribute(QStringLiteral("id"), QString::number(id));
                // Base64 is plain ASCII, so Latin-1 conversion loses nothing.
                m_xml.writeCharacters(QString::fromLatin1(png.toBase64()));
                m_xml.writeEndElement();
            }
    }

    // All bands are written before any item. The reader checks each item's band index against the
    // number of bands read so far, so this order is required.
    void writePage(const PreparedPage& page) {
        m_xml.writeStartElement(QStringLiteral("page"));
        attr("width", page.size.width());
        attr("height", page.size.height());
        attr("left", page.margins.left());
        attr("top", page.margins.top());
        attr("right", page.margins.right());
        attr("bottom", page.margins.bottom());
        for (const PreparedBand& band : page.bands) {
            m_xml.writeEmptyElement(QStringLiteral("band"));
            m_xml.writeAttribute(QStringLiteral("type"), reportBandTypeName(band.type));
            if (!band.name.isEmpty())
                m_xml.writeAttribute(QStringLiteral("name"), band.name);
            attr("top", band.top);
            attr("height", band.height);
        }
        for (const PreparedItem& item : page.items)
            writeItem(item);
        m_xml.writeEndElement();
    }

    // Only text is opened as a full element, because its content follows in writeText, which also
    // closes it; the other kinds are empty elements.
    void writeItem(const PreparedItem& item) {
        switch (item.kind) {
        case PreparedItemKind::Text:
            m_xml.writeStartElement(QStringLiteral("text"));
            break;
        case PreparedItemKind::Line:
            m_xml.writeEmptyElement(QStringLiteral("line"));
            break;
        case PreparedItemKind::Rect:
            m_xml.writeEmptyElement(QStringLiteral("rect"));
            break;
        case PreparedItemKind::Image:
            m_xml.writeEmptyElement(QStringLiteral("picture"));
            break;
        }
        // -1 marks an item outside any band; the reader accepts -1 up to the band count minus one.
        m_xml.writeAttribute(QStringLiteral("band"), QString::number(item.band));
        if (item.kind == PreparedItemKind::Line) {
            attr("x1", item.line.x1());
            attr("y1", item.line.y1());
            attr("x2", item.line.x2());
            attr("y2", item.line.y2());
            attr("width", item.frameWidth);
            m_xml.writeAttribute(QStringLiteral("color"), colorText(item.frameColor));
            return;
        }
        attr("left", item.rect.left());
        attr("top", item.rect.top());
        attr("width", item.rect.width());
        attr("height", item.rect.height());
        // The id comes from the map that writeImages filled, keyed by the same cacheKey.
        if (item.kind == PreparedItemKind::Image) {
            m_xml.writeAttribute(QStringLiteral("image"),
                                 QString::number(m_images.value(item.image.cacheKey())));
            if (!item.keepAspect)
                m_xml.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("false"));
            return;
        }
        // Rectangles and texts carry frame and fill; only text gets font, alignment and content.
        writeFrame(item);
        if (item.kind == PreparedItemKind::Text)
            writeText(item);
    }

    // Frame width and colour are written only when some side is drawn, and fill only for a valid
    // colour; the reader assumes the same defaults when they are absent.
    void writeFrame(const PreparedItem& item) {
        if (item.frameSides) {
            m_xml.writeAttribute(QStringLiteral("frame"), frameText(item.frameSides));
            attr("frameWidth", item.frameWidth);
            m_xml.writeAttribute(QStringLiteral("frameColor"), colorText(item.frameColor));
        }
        if (item.fillColor.isValid())
            m_xml.writeAttribute(QStringLiteral("fill"), colorText(item.fillColor));
    }

    // Default values are left out (black text, flags false), and the reader restores exactly these
    // defaults when an attribute is missing.
    void writeText(const PreparedItem& item) {
        m_xml.writeAttribute(QStringLiteral("font"), item.font.family);
        attr("size", item.font.size);
        if (item.font.bold)
            m_xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
        if (item.font.italic)
            m_xml.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
        if (item.font.underline)
            m_xml.writeAttribute(QStringLiteral("underline"), QStringLiteral("true"));
        if (item.textColor != Qt::black)
            m_xml.writeAttribute(QStringLiteral("color"), colorText(item.textColor));
        m_xml.writeAttribute(QStringLiteral("align"), alignText(item.alignment));
        m_xml.writeAttribute(QStringLiteral("valign"), valignText(item.alignment));
        if (item.wordWrap)
            m_xml.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
        if (item.hasNumber) {
            // 17 significant digits let a double survive the text round trip exactly, unlike the
            // 12 used for geometry.
            m_xml.writeAttribute(QStringLiteral("number"), QString::number(item.number, 'g', 17));
            if (!item.numberFormat.isEmpty())
                m_xml.writeAttribute(QStringLiteral("format"), item.numberFormat);
        }
        if (!item.unwrappedText.isEmpty())
            m_xml.writeAttribute(QStringLiteral("unwrapped"), item.unwrappedText);
        if (!item.pageFieldText.isEmpty())
            m_xml.writeAttribute(QStringLiteral("pageFields"), item.pageFieldText);
        m_xml.writeCharacters(item.text);
        // Closes the text element that writeItem opened.
        m_xml.writeEndElement();
    }

    void attr(const char* name, double value) { m_xml.writeAttribute(QLatin1String(name), number(value)); }

    QXmlStreamWriter m_xml;
    // Maps a picture's cacheKey to its id in the file.
    QHash<qint64, int> m_images;
};

// Reads what PreparedWriter wrote; anything else is refused with the line.
class PreparedReader {
public:
    PreparedReader(QIODevice* device, QString fileName) : m_xml(device), m_fileName(std::move(fileName)) {}

    // The root must be the first element and must carry the current format number. Only image and
    // page elements may follow it. A null title pointer skips the title.
    PreparedReport read(QString* title) {
        if (!m_xml.readNextStartElement() || m_xml.name() != kRoot)
            fail();
        if (m_xml.attributes().value(QStringLiteral("format")).toInt() != kFormat)
            fail();
        if (title)
            *title = m_xml.attributes().value(QStringLiteral("title")).toString();
        PreparedReport report;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("image"))
                readImage();
            else if (m_xml.name() == QLatin1String("page"))
                report.pages.append(readPage());
            else
                fail();
        }
        // readNextStartElement also returns false on a parse error, so the loop alone cannot tell
        // a clean end from a broken file.
        if (m_xml.hasError())
            fail();
        return report;
    }

private:
    [[noreturn]] void fail() const {
        throw ReportError(
            QStringLiteral("Файл %1 не является подготовленным отчетом или поврежден (строка %2)")
                .arg(QDir::toNativeSeparators(m_fileName))
                .arg(m_xml.lineNumber()));
    }

    // A required attribute that is missing is empty and fails to convert, so it is refused. An
    // optional one that is missing reads as 0.
    double number(const char* name, bool required = true) {
        const QStringView text = m_xml.attributes().value(QLatin1String(name));
        if (text.isEmpty() && !required)
            return 0;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            fail();
        return v;
    }

    // A missing attribute reads as an empty string.
    QString text(const char* name) const { return m_xml.attributes().value(QLatin1String(name)).toString(); }
    // Only the exact value "true" counts as set.
    bool flag(const char* name) const { return text(name) == QLatin1String("true"); }

    // A missing attribute gives the fallback; text that does not parse as a colour is refused.
    QColor color(const char* name, const QColor& fallback) {
        const QString value = text(name);
        if (value.isEmpty())
            return fallback;
        const QColor c = QColor::fromString(value);
        if (!c.isValid())
            fail();
        return c;
    }

    void readImage() {
        // The id must be read before readElementText, which moves the reader past the element and
        // its attributes. A repeated id replaces the earlier picture.
        const int id = int(number("id"));
        const QImage image =
            QImage::fromData(QByteArray::fromBase64(m_xml.readElementText().toLatin1()), "PNG");
        if (image.isNull())
            fail();
        m_images.insert(id, image);
    }

    PreparedPage readPage() {
        PreparedPage page;
        page.size = QSizeF(number("width"), number("height"));
        page.margins = QMarginsF(number("left"), number("top"), number("right"), number("bottom"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("band"))
                page.bands.append(readBand());
            else
                page.items.append(readItem(int(page.bands.size())));
        }
        return page;
    }

    PreparedBand readBand() {
        PreparedBand band;
        const QString type = text("type");
        bool known = false;
        // The type name is matched against every type from ReportTitle to PageFooter; a name
        // outside that range is refused.
        for (int t = int(ReportBandType::ReportTitle); t <= int(ReportBandType::PageFooter); ++t)
            if (reportBandTypeName(ReportBandType(t)) == type) {
                band.type = ReportBandType(t);
                known = true;
            }
        if (!known)
            fail();
        band.name = text("name");
        band.top = number("top");
        band.height = number("height");
        // A band has no content; this moves to its end element so the page loop continues from the
        // next sibling.
        m_xml.skipCurrentElement();
        return band;
    }

    PreparedItem readItem(int bands) {
        PreparedItem item;
        // The element name is taken once, before attribute reads, and used for every kind test
        // below.
        const QStringView name = m_xml.name();
        item.band = int(number("band"));
        if (item.band < -1 || item.band >= bands)
            fail();
        if (name == QLatin1String("line")) {
            item.kind = PreparedItemKind::Line;
            item.line = QLineF(number("x1"), number("y1"), number("x2"), number("y2"));
            item.frameWidth = number("width");
            item.frameColor = color("color", Qt::black);
            m_xml.skipCurrentElement();
            return item;
        }
        // Every item that is not a line has a rectangle, so it is read before the kind is known.
        // An unknown element name is refused only after its rectangle and frame have been read.
        item.rect = QRectF(number("left"), number("top"), number("width"), number("height"));
        if (name == QLatin1String("picture")) {
            item.kind = PreparedItemKind::Image;
            const int id = int(number("image"));
            if (!m_images.contains(id))
                fail();
            item.image = m_images.value(id);
            // Aspect is kept unless the attribute is exactly "false", mirroring the writer, which
            // writes only that value.
            item.keepAspect = text("keepAspect") != QLatin1String("false");
            m_xml.skipCurrentElement();
            return item;
        }
        readFrame(item);
        if (name == QLatin1String("rect")) {
            item.kind = PreparedItemKind::Rect;
            m_xml.skipCurrentElement();
            return item;
        }
        if (name != QLatin1String("text"))
            fail();
        readText(item);
        return item;
    }

    void readFrame(PreparedItem& item) {
        const QString frame = text("frame");
        // Either "all" or a comma list of side names; any unknown name, such as "middle", makes
        // the file refused.
        if (frame == QLatin1String("all")) {
            item.frameSides = FrameAll;
        } else if (!frame.isEmpty()) {
            for (const QString& side : frame.split(QLatin1Char(','))) {
                const auto* s = std::find_if(std::begin(kSides), std::end(kSides),
                                             [&](const auto& k) { return side == QLatin1String(k.name); });
                if (s == std::end(kSides))
                    fail();
                item.frameSides |= s->side;
            }
        }
        if (item.frameSides) {
            item.frameWidth = number("frameWidth");
            item.frameColor = color("frameColor", Qt::black);
        }
        // A missing fill gives an invalid QColor, which means no fill.
        item.fillColor = color("fill", QColor());
    }

    void readText(PreparedItem& item) {
        item.kind = PreparedItemKind::Text;
        item.font.family = text("font");
        item.font.size = number("size");
        item.font.bold = flag("bold");
        item.font.italic = flag("italic");
        item.font.underline = flag("underline");
        item.textColor = color("color", Qt::black);
        const QString align = text("align");
        Qt::Alignment a = align == QLatin1String("center")    ? Qt::AlignHCenter
                          : align == QLatin1String("right")   ? Qt::AlignRight
                          : align == QLatin1String("justify") ? Qt::AlignJustify
                                                              : Qt::AlignLeft;
        const QString valign = text("valign");
        a |= valign == QLatin1String("center")   ? Qt::AlignVCenter
             : valign == QLatin1String("bottom") ? Qt::AlignBottom
                                                 : Qt::AlignTop;
        item.alignment = a;
        item.wordWrap = flag("wrap");
        // A number is present only when the attribute is non-empty, so a missing number leaves
        // hasNumber false rather than failing.
        if (!text("number").isEmpty()) {
            item.hasNumber = true;
            item.number = number("number");
            item.numberFormat = text("format");
        }
        item.unwrappedText = text("unwrapped");
        item.pageFieldText = text("pageFields");
        // Must come after all attribute reads, because readElementText consumes the element up to
        // its end tag.
        item.text = m_xml.readElementText();
        if (m_xml.hasError())
            fail();
    }

    QXmlStreamReader m_xml;
    QString m_fileName;
    QHash<int, QImage> m_images;
};

} // namespace

// If the file cannot be opened or committed, ReportError is thrown and QSaveFile discards the
// uncommitted data, leaving any existing file under that name untouched.
void savePreparedReport(const PreparedReport& report, const QString& title, const QString& fileName) {
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        PreparedWriter(&file).write(report, title);
        if (file.commit())
            return;
    }
    throw ReportError(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(fileName)));
}

// Open failure and format failure both arrive as ReportError, with different messages.
PreparedReport loadPreparedReport(const QString& fileName, QString* title) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            QStringLiteral("Не удалось открыть файл %1").arg(QDir::toNativeSeparators(fileName)));
    return PreparedReader(&file, fileName).read(title);
}

} // namespace kalvero
