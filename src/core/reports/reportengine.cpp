/*
 * Lays out a report template into prepared pages. ReportEngine::prepare makes a ReportRun, which
 * first bind()s the template: it ties each data band and field to a registered source, numbers
 * aggregate slots, and notes whether the page count is needed during layout. It then run()s the
 * template, walking master and detail bands row by row, opening and closing groups when keys
 * change, and rendering each band into items placed on the current page or a new one. Page-break
 * decisions look ahead by repeating the walk with m_measuring set, which only adds heights. When
 * the count is needed during layout, a second pass gets it from the first.
 */
#include "core/reports/reportengine.h"

#include "core/data/formatfloat.h"
#include "core/reports/reporterror.h"
#include "core/reports/reportfonts.h"

#include <QFile>

#include <vector>

namespace kalvero {

namespace {

constexpr double kPadX = 0.5; // mm between a text's frame and its letters
constexpr double kPadY = 0.25;
// This tolerance keeps rounding in mm sums from pushing a band that fits exactly onto a new page.
constexpr double kEps = 1e-6;

// One aggregate call of the template and the rows it has counted.
struct AggregateSlot {
    // The scope decides when a slot restarts. Report slots reset only at run() start, Page slots
    // at each new page, Band slots when their data band starts its rows, and Group slots when
    // their group header opens.
    enum class Scope { Report, Page, Band, Group };

    ReportAggregate kind = ReportAggregate::Sum;
    const ReportExpr* arg = nullptr;
    const ReportBand* target = nullptr;
    Scope scope = Scope::Report;
    const ReportBand* scopeBand = nullptr; // data band (Band) or group header (Group)

    double sum = 0;
    int count = 0;
    // `count` counts rows and `values` counts non-null values. For rows 4, 2 and null: count is 3,
    // values is 2, sum is 6, and AVG is 3.
    int values = 0;
    ReportValue min;
    ReportValue max;

    void reset() {
        sum = 0;
        count = values = 0;
        min = max = ReportValue();
    }

    // Null counts as a row but not as a value: it adds 0 to SUM and is left
    // out of MIN, MAX and AVG.
    void add(const ReportValue& v) {
        ++count;
        if (v.isNull())
            return;
        sum += v.toNumber();
        // The first non-null value becomes both min and max, because `values` is still 0.
        if (values == 0 || compareReportValues(v, min) < 0)
            min = v;
        if (values == 0 || compareReportValues(v, max) > 0)
            max = v;
        ++values;
    }

    ReportValue result() const {
        switch (kind) {
        case ReportAggregate::Sum:
            return ReportValue::ofNumber(sum);
        case ReportAggregate::Count:
            return ReportValue::ofNumber(count);
        case ReportAggregate::Min:
            return min;
        case ReportAggregate::Max:
            return max;
        case ReportAggregate::Avg:
            // AVG over no non-null values is null, not zero. MIN and MAX are likewise null then,
            // as left by reset().
            return values > 0 ? ReportValue::ofNumber(sum / values) : ReportValue();
        }
        return ReportValue();
    }
};

struct RenderedBand {
    const ReportBand* band = nullptr;
    double height = 0;
    QList<PreparedItem> items; // y relative to the band's top
};

// Puts every source back on the row the caller had it on.
class SourceGuard {
public:
    // The destructor restores the marks, also during stack unwinding when layout throws.
    explicit SourceGuard(const QList<ReportDataSource*>& sources) {
        for (ReportDataSource* s : sources)
            m_marks.append({s, s->bookmark()});
    }
    ~SourceGuard() {
        for (const auto& [source, mark] : std::as_const(m_marks))
            source->gotoBookmark(mark);
    }
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;

private:
    QList<QPair<ReportDataSource*, QVariant>> m_marks;
};

double objectBottom(const ReportObject& o) {
    if (o.kind == ReportObject::Kind::Line)
        return qMax(o.from.y(), o.to.y());
    return o.rect.bottom();
}

// The marker of a bare, unformatted [Page#] or [TotalPages#]; null otherwise.
QChar pageFieldMarker(const ReportObject& o, const ReportExpr& e) {
    // Any display format yields null, so a formatted page field prints as ordinary text.
    if (e.kind != ReportExpr::Kind::System || !o.displayFormat.isEmpty())
        return QChar();
    if (e.system == ReportSystemValue::Page)
        return PreparedReport::pageNumberMarker();
    if (e.system == ReportSystemValue::TotalPages)
        return PreparedReport::totalPagesMarker();
    return QChar();
}

double designedHeight(const ReportBand& band) {
    // The designed height never drops below band.height, and it grows to hold any object reaching
    // below it.
    double h = band.height;
    for (const ReportObject& o : band.objects)
        h = qMax(h, objectBottom(o));
    return h;
}

// One preparation of one template.
class ReportRun : public ReportExprContext {
public:
    // `pageBase` is the number of pages already prepared when appending, so Page# continues from
    // there. `knownTotalPages` is -1 on the first pass.
    ReportRun(const QHash<QString, ReportDataSource*>& sources, ReportTemplate& tpl, int pageBase,
              const QDateTime& now, int knownTotalPages)
        : m_sources(sources), m_tpl(tpl), m_pageBase(pageBase), m_now(now), m_knownTotal(knownTotalPages) {}

    void bind();
    void run();
    bool needsTotalPagesFirst() const { return m_doublePass; }
    PreparedReport& pages() { return m_out; }

    ReportValue systemValue(ReportSystemValue which) override;
    ReportValue aggregateValue(const ReportExpr& node) override;

private:
    [[noreturn]] void fail(int line, const QString& detail) const {
        throw ReportError::inTemplate(m_tpl.fileName(), line, detail);
    }
    // Sources are keyed by upper-case name, so the lookup ignores case.
    ReportDataSource* findSource(const QString& name) const { return m_sources.value(name.toUpper()); }
    void bindDataBand(ReportBand& band);
    void bindExpr(ReportExpr& root, const ReportBand& owner, int line, bool inText);
    int addSlot(const ReportExpr& node, const ReportBand& owner, int line);
    const ReportBand* defaultAggregateBand(const ReportBand& owner) const;
    QList<ReportDataSource*> usedSources() const;

    // Layout
    RenderedBand render(const ReportBand& band);
    void renderText(const ReportObject& o, PreparedItem& item, double& needed);
    bool renderPicture(const ReportObject& o, PreparedItem& item);
    QString displayText(const ReportObject& o, const ReportValue& v) const;
    QImage pictureFromBytes(const QByteArray& bytes);
    QImage pictureFromFile(const QString& path);

    void startPage();
    void finishPage(bool last);
    void newPage();
    bool pageIsFresh() const { return m_y <= m_freshY + kEps; }
    double freeSpace() const { return m_bodyBottom - m_y; }
    void emitBand(const RenderedBand& rb);
    void placeBand(const ReportBand& band, double keepWithNext = 0);
    void keepTogether(double need);

    // Data
    void processDataBand(const ReportBand& d);
    void placeRow(const ReportBand& d);
    std::vector<ReportValue> groupKeys(const ReportBand& d);
    static int firstChangedGroup(const std::vector<ReportValue>& before, const std::vector<ReportValue>& now);
    void openGroups(const ReportBand& d, int from);
    void closeGroups(const ReportBand& d, int from, const QVariant& lastRowMark);
    double firstRowNeed(const ReportBand& d, int fromGroup);
    double measureRow(const ReportBand& d);
    double measureGroup(const ReportBand& d, int level);
    void contribute(const ReportBand& d, bool pagePhase);
    void resetSlots(AggregateSlot::Scope scope, const ReportBand* scopeBand);
    void pushReprint(const ReportBand* band);
    void popReprint(const ReportBand* band);

    // This is a reference to the engine's map, so the run must not outlive it.
    const QHash<QString, ReportDataSource*>& m_sources;
    ReportTemplate& m_tpl;
    const int m_pageBase;
    const QDateTime m_now;
    const int m_knownTotal;
    bool m_doublePass = false;

    // Set by bindDataBand; the processing code reads a data band's cursor from here.
    QHash<const ReportBand*, ReportDataSource*> m_bandSource;
    std::vector<AggregateSlot> m_slots;
    // Slot indices per data band whose rows feed them; contribute() walks these lists.
    QHash<const ReportBand*, QList<int>> m_slotsByTarget;
    // Images are cached per run by their full bytes or path, so each picture is decoded once per
    // run.
    QHash<QByteArray, QImage> m_imageCache;
    QHash<QString, QImage> m_fileImageCache;

    PreparedReport m_out;
    // The current y on the page in mm; the next band is placed here.
    double m_y = 0;
    // The y just after the page's title, header and reprinted bands; pageIsFresh() compares
    // against it.
    double m_freshY = 0;
    // The lowest y body bands may reach: page height minus bottom margin minus the page footer's
    // designed height.
    double m_bodyBottom = 0;
    // Open headers marked reprint, in the order opened; startPage repeats them on each new page.
    std::vector<const ReportBand*> m_reprints;
    // One row counter per data band being processed, innermost last; Line# reads the innermost
    // counter.
    std::vector<int> m_lines;
    // The depth of nested measuring. While it is non-zero, placeBand only adds heights to
    // m_measured, and nothing is emitted, reset, counted, reprinted or paged.
    int m_measuring = 0;
    double m_measured = 0;
};

void ReportRun::bind() {
    for (ReportBand* band : m_tpl.allBands()) {
        if (band->isData())
            bindDataBand(*band);
        if (band->condition)
            bindExpr(*band->condition, *band, band->line, false);
        for (ReportObject& o : band->objects) {
            for (ReportTextPart& part : o.parts)
                if (part.expr)
                    bindExpr(*part.expr, *band, part.line, true);
            if (o.pictureField)
                bindExpr(*o.pictureField, *band, o.line, false);
        }
    }
}

void ReportRun::bindDataBand(ReportBand& band) {
    ReportDataSource* source = findSource(band.dataset);
    if (!source)
        fail(band.line, QStringLiteral("неизвестный набор данных %1").arg(band.dataset));
    // A band walking its own ancestor's rows would lose the ancestor's place.
    for (const ReportBand* up = band.parent; up; up = up->parent)
        if (up->isData() && m_bandSource.value(up) == source)
            fail(band.line,
                 QStringLiteral("набор данных %1 уже перебирает бэнд %2").arg(band.dataset, up->name));
    m_bandSource.insert(&band, source);
}

void ReportRun::bindExpr(ReportExpr& root, const ReportBand& owner, int line, bool inText) {
    // Field nodes get their source and the source's spelling of the field stored on the node, so
    // evaluation needs no lookup.
    root.forEach([&](ReportExpr& n) {
        switch (n.kind) {
        case ReportExpr::Kind::Field: {
            n.source = findSource(n.name);
            if (!n.source)
                fail(line, QStringLiteral("неизвестный набор данных %1").arg(n.name));
            n.sourceField = n.source->findField(n.field);
            if (n.sourceField.isEmpty())
                fail(line, QStringLiteral("неизвестное поле %1").arg(n.fieldText()));
            break;
        }
        case ReportExpr::Kind::System:
            // A bare [TotalPages#] is filled in afterwards; any other use needs
            // the count while laying out, so the report is laid out twice.
            if (n.system == ReportSystemValue::TotalPages && !(inText && &n == &root))
                m_doublePass = true;
            break;
        case ReportExpr::Kind::Aggregate:
            n.slot = addSlot(n, owner, line);
            break;
        default:
            break;
        }
    });
}

const ReportBand* ReportRun::defaultAggregateBand(const ReportBand& owner) const {
    // Header, footer and group bands aggregate over their parent data band, and a data band over
    // itself. Any other band aggregates over the first master, or over none if the template has no
    // master.
    switch (owner.type) {
    case ReportBandType::Header:
    case ReportBandType::Footer:
    case ReportBandType::GroupHeader:
    case ReportBandType::GroupFooter:
        return owner.parent;
    case ReportBandType::MasterData:
    case ReportBandType::DetailData:
        return &owner;
    default:
        return m_tpl.masters().empty() ? nullptr : m_tpl.masters().front();
    }
}

int ReportRun::addSlot(const ReportExpr& node, const ReportBand& owner, int line) {
    AggregateSlot slot;
    slot.kind = node.aggregate;
    slot.arg = node.args.empty() ? nullptr : node.args.front().get();
    if (!node.bandName.isEmpty()) {
        slot.target = m_tpl.findBand(node.bandName);
        if (!slot.target)
            fail(line, QStringLiteral("неизвестный бэнд %1").arg(node.bandName));
        if (!slot.target->isData())
            fail(line, QStringLiteral("бэнд %1 не является бэндом данных").arg(node.bandName));
    } else {
        slot.target = defaultAggregateBand(owner);
        if (!slot.target)
            fail(line, QStringLiteral("не указан бэнд данных для %1").arg(node.name));
    }
    // Aggregates in a data band's header or footer reset with that data band. A group footer's
    // slot takes its group header as scope band, so it restarts together with the header's group.
    switch (owner.type) {
    case ReportBandType::Header:
    case ReportBandType::Footer:
        slot.scope = AggregateSlot::Scope::Band;
        slot.scopeBand = owner.parent;
        break;
    case ReportBandType::MasterData:
    case ReportBandType::DetailData:
        slot.scope = AggregateSlot::Scope::Band;
        slot.scopeBand = &owner;
        break;
    case ReportBandType::GroupHeader:
        slot.scope = AggregateSlot::Scope::Group;
        slot.scopeBand = &owner;
        break;
    case ReportBandType::GroupFooter:
        slot.scope = AggregateSlot::Scope::Group;
        for (const auto& g : owner.parent->groups)
            if (g.footer == &owner)
                slot.scopeBand = g.header;
        break;
    case ReportBandType::PageHeader:
    case ReportBandType::PageFooter:
        slot.scope = AggregateSlot::Scope::Page;
        break;
    default:
        slot.scope = AggregateSlot::Scope::Report;
        break;
    }
    m_slots.push_back(slot);
    const int index = int(m_slots.size()) - 1;
    // The index returned is stored on the node as n.slot, which aggregateValue() reads.
    m_slotsByTarget[slot.target].append(index);
    return index;
}

QList<ReportDataSource*> ReportRun::usedSources() const {
    // Each source walked by a data band or read by an object's text or picture expression is
    // listed once, for the SourceGuard.
    QList<ReportDataSource*> out;
    auto note = [&](ReportDataSource* s) {
        if (s && !out.contains(s))
            out.append(s);
    };
    for (ReportDataSource* s : m_bandSource)
        note(s);
    for (ReportBand* band : m_tpl.allBands())
        for (ReportObject& o : band->objects) {
            for (ReportTextPart& part : o.parts)
                if (part.expr)
                    part.expr->forEach([&](ReportExpr& n) { note(n.source); });
            if (o.pictureField)
                note(o.pictureField->source);
        }
    return out;
}

ReportValue ReportRun::systemValue(ReportSystemValue which) {
    switch (which) {
    case ReportSystemValue::Date:
        // Date is midnight of the run's timestamp. One timestamp serves the whole run, and both
        // passes, so every page agrees.
        return ReportValue::ofDate(QDateTime(m_now.date(), QTime(0, 0)));
    case ReportSystemValue::Time:
        return ReportValue::ofText(FormatDateTime(QStringLiteral("hh:nn:ss"), m_now));
    case ReportSystemValue::Page:
        // Pages so far, counting the current page, plus the base. The second page of a run
        // appended after 3 pages is page 5.
        return ReportValue::ofNumber(m_pageBase + m_out.pageCount());
    case ReportSystemValue::TotalPages:
        // The second pass knows the count. A double-pass first run returns 0 as a placeholder.
        // Otherwise the marker text is emitted and replaced after layout.
        if (m_knownTotal >= 0)
            return ReportValue::ofNumber(m_knownTotal);
        if (m_doublePass)
            return ReportValue::ofNumber(0);
        return ReportValue::ofText(QString(PreparedReport::totalPagesMarker()));
    case ReportSystemValue::Line:
        // The innermost data band's row number, counted from 1 (incremented before placeRow);
        // outside any data band it is 0.
        return ReportValue::ofNumber(m_lines.empty() ? 0 : m_lines.back());
    }
    return ReportValue();
}

ReportValue ReportRun::aggregateValue(const ReportExpr& node) {
    // An unbound node gives null.
    if (node.slot < 0 || node.slot >= int(m_slots.size()))
        return ReportValue();
    return m_slots[node.slot].result();
}

void ReportRun::run() {
    // The guard is made first, so every exit from the run, including a throw, puts the sources
    // back.
    SourceGuard guard(usedSources());
    for (AggregateSlot& s : m_slots)
        s.reset();
    startPage();
    for (const ReportBand* master : m_tpl.masters())
        processDataBand(*master);
    if (m_tpl.reportSummary())
        placeBand(*m_tpl.reportSummary());
    // The last page's footer follows its own printOnLastPage rule.
    finishPage(true);
}

// ---- layout ---------------------------------------------------------------

QString ReportRun::displayText(const ReportObject& o, const ReportValue& v) const {
    // A zero is blanked before any format applies.
    if (o.hideZeros && v.isNumber() && v.number == 0)
        return QString();
    // The format applies only to numbers and dates; other values use their default text.
    if (!o.displayFormat.isEmpty()) {
        if (v.isNumber())
            return FormatFloat(o.displayFormat, v.number);
        if (v.type == ReportValue::Type::Date)
            return FormatDateTime(o.displayFormat, v.date);
    }
    return v.toText();
}

void ReportRun::renderText(const ReportObject& o, PreparedItem& item, double& needed) {
    // The number is kept only when the text is exactly one expression with no literal around it.
    const bool single = o.parts.size() == 1 && o.parts.front().expr;
    QString text;
    QString fieldText; // with markers where the page number and count go
    bool pageFields = false;
    for (const ReportTextPart& part : o.parts) {
        if (!part.expr) {
            text += part.literal;
            fieldText += part.literal;
            continue;
        }
        const ReportValue v = part.expr->evaluate(*this);
        text += displayText(o, v);
        const QChar marker = pageFieldMarker(o, *part.expr);
        pageFields = pageFields || !marker.isNull();
        // fieldText matches text, except that bare page fields become markers.
        fieldText += marker.isNull() ? displayText(o, v) : QString(marker);
        if (single && v.isNumber() && !(o.hideZeros && v.number == 0)) {
            item.hasNumber = true;
            item.number = v.number;
            item.numberFormat = o.displayFormat;
        }
    }
    if (pageFields)
        item.pageFieldText = fieldText;
    item.kind = PreparedItemKind::Text;
    item.font = o.font;
    item.alignment = o.alignment;
    item.textColor = o.textColor;
    item.wordWrap = o.wordWrap;
    // The wrap width excludes the horizontal padding on both sides.
    const QStringList lines =
        ReportTextMetrics::breakLines(o.font, text, o.rect.width() - 2 * kPadX, o.wordWrap);
    item.text = lines.join(QLatin1Char('\n'));
    // The unwrapped text is kept only when wrapping added lines. For example, a text with one '\n'
    // has 2 lines of its own; if breakLines returns 3, wrapping broke a line.
    if (lines.size() > text.count(QLatin1Char('\n')) + 1)
        item.unwrappedText = text;
    // Height needed is line count × line height + vertical padding, and 0 for empty text.
    needed = text.isEmpty() ? 0 : lines.size() * ReportTextMetrics::lineHeight(o.font) + 2 * kPadY;
}

QImage ReportRun::pictureFromBytes(const QByteArray& bytes) {
    // Empty bytes give a null image and are not cached.
    if (bytes.isEmpty())
        return QImage();
    auto it = m_imageCache.constFind(bytes);
    if (it == m_imageCache.constEnd())
        it = m_imageCache.insert(bytes, QImage::fromData(bytes));
    return *it;
}

QImage ReportRun::pictureFromFile(const QString& path) {
    auto it = m_fileImageCache.constFind(path);
    // A failed load is cached as a null image too, so a missing file is tried once per run.
    if (it == m_fileImageCache.constEnd())
        it = m_fileImageCache.insert(path, QImage(path));
    return *it;
}

// An unreadable or missing picture leaves its place empty.
bool ReportRun::renderPicture(const ReportObject& o, PreparedItem& item) {
    QImage image;
    if (o.pictureField && o.pictureField->source) {
        const QVariant raw = o.pictureField->source->value(o.pictureField->sourceField);
        // A field may hold an image itself or encoded bytes; null leaves the picture empty.
        if (raw.typeId() == QMetaType::QImage)
            image = raw.value<QImage>();
        else if (!raw.isNull())
            image = pictureFromBytes(raw.toByteArray());
    } else if (!o.pictureFile.isEmpty()) {
        image = pictureFromFile(o.pictureFile);
    }
    if (image.isNull())
        return false;
    item.kind = PreparedItemKind::Image;
    item.image = image;
    item.keepAspect = o.keepAspect;
    return true;
}

RenderedBand ReportRun::render(const ReportBand& band) {
    RenderedBand rb;
    rb.band = &band;
    const double designed = designedHeight(band);
    const double left = m_tpl.page().left;
    double height = designed;
    struct Stretching {
        int item;
        const ReportObject* object;
        double needed;
    };
    std::vector<Stretching> stretching;
    for (const ReportObject& o : band.objects) {
        PreparedItem item;
        // Object x is relative to the left margin, so it is shifted by the margin here. Y stays
        // relative to the band's top until emitBand.
        item.rect = o.rect.translated(left, 0);
        item.frameSides = o.frameSides;
        item.frameWidth = o.frameWidth;
        item.frameColor = o.frameColor;
        item.fillColor = o.fillColor;
        double needed = 0;
        switch (o.kind) {
        case ReportObject::Kind::Text:
            renderText(o, item, needed);
            // A stretching text grows the band to its top plus the height it needs. A text at 2
            // needing 9.5 in a 6 mm band makes the band 11.5.
            if (o.stretch)
                height = qMax(height, o.rect.top() + needed);
            break;
        case ReportObject::Kind::Line:
            item.kind = PreparedItemKind::Line;
            item.line = QLineF(o.from, o.to).translated(left, 0);
            break;
        case ReportObject::Kind::Rect:
            item.kind = PreparedItemKind::Rect;
            break;
        case ReportObject::Kind::Picture:
            // An image that cannot be loaded drops the whole item, including its frame and fill.
            if (!renderPicture(o, item))
                continue;
            break;
        }
        if (o.stretch)
            stretching.push_back({int(rb.items.size()), &o, needed});
        rb.items.append(std::move(item));
    }
    // Stretching objects keep their distance to the bottom of a grown band,
    // so the cells of a table row stay equally high.
    const double grow = height - designed;
    if (grow > kEps) {
        for (const Stretching& s : stretching) {
            PreparedItem& item = rb.items[s.item];
            if (item.kind == PreparedItemKind::Line) {
                // The lower end follows the band's bottom.
                QLineF l = item.line;
                const double bottom = qMax(l.y1(), l.y2());
                // Only the endpoints at the lowest y move. A horizontal line moves down whole; a
                // vertical line lengthens at its lower end.
                if (l.y1() == bottom)
                    l.setP1(QPointF(l.x1(), l.y1() + grow));
                if (l.y2() == bottom)
                    l.setP2(QPointF(l.x2(), l.y2() + grow));
                item.line = l;
            } else {
                // A box grows by the band's growth but never below its own needed height. For
                // example, a 6 mm box with growth of 5.5 becomes 11.5.
                item.rect.setHeight(qMax(s.needed, s.object->rect.height() + grow));
            }
        }
    }
    rb.height = height;
    return rb;
}

void ReportRun::emitBand(const RenderedBand& rb) {
    PreparedPage& page = m_out.pages.last();
    const int pageIndex = m_out.pageCount() - 1;
    const int bandIndex = int(page.bands.size());
    page.bands.append({rb.band->type, rb.band->name, m_y, rb.height});
    for (PreparedItem item : rb.items) {
        item.band = bandIndex;
        item.rect.translate(0, m_y);
        item.line.translate(0, m_y);
        // Texts still holding the marker are noted by page, item index and text, so
        // resolveTotalPages() can rewrite them later.
        if (item.kind == PreparedItemKind::Text && item.text.contains(PreparedReport::totalPagesMarker()))
            m_out.noteTotalPagesText(pageIndex, int(page.items.size()), item.text);
        page.items.append(std::move(item));
    }
    m_y += rb.height;
}

void ReportRun::startPage() {
    const ReportPageSetup& setup = m_tpl.page();
    PreparedPage page;
    page.size = setup.size();
    page.margins = QMarginsF(setup.left, setup.top, setup.right, setup.bottom);
    const bool first = m_out.isEmpty();
    m_out.pages.append(page);
    // The page's title, header and reprinted headers go in this order from the top margin;
    // m_freshY is taken after them.
    m_y = setup.top;
    // Room for the page footer is reserved by its designed height, measured before any data is
    // bound to it.
    m_bodyBottom = page.size.height() - setup.bottom;
    if (const ReportBand* footer = m_tpl.pageFooter())
        m_bodyBottom -= designedHeight(*footer);
    // Page totals restart before the page's fixed bands are rendered.
    resetSlots(AggregateSlot::Scope::Page, nullptr);
    if (first && m_tpl.reportTitle())
        emitBand(render(*m_tpl.reportTitle()));
    const ReportBand* header = m_tpl.pageHeader();
    if (header && (!first || header->printOnFirstPage))
        emitBand(render(*header));
    for (const ReportBand* band : m_reprints)
        emitBand(render(*band));
    m_freshY = m_y;
}

void ReportRun::finishPage(bool last) {
    const ReportBand* footer = m_tpl.pageFooter();
    const bool firstPage = m_out.pageCount() == 1;
    // The footer is left off the last page unless printOnLastPage is set, and off the first page
    // unless printOnFirstPage is set; a one-page report needs both.
    if (!footer || (last && !footer->printOnLastPage) || (firstPage && !footer->printOnFirstPage))
        return;
    const RenderedBand rb = render(*footer);
    // The footer is pinned above the bottom margin, wherever m_y is. On a 297 mm page with a 10 mm
    // margin, an 8 mm footer is placed at y 279.
    m_y = m_out.pages.last().size.height() - m_tpl.page().bottom - rb.height;
    emitBand(rb);
}

void ReportRun::newPage() {
    finishPage(false);
    startPage();
}

void ReportRun::placeBand(const ReportBand& band, double keepWithNext) {
    if (m_measuring) {
        m_measured += render(band).height;
        return;
    }
    RenderedBand rb = render(band);
    // A band that does not fit goes to a new page; on a page that holds
    // nothing else yet it is placed anyway, however tall, so nothing loops.
    if (m_y + rb.height + keepWithNext > m_bodyBottom + kEps && !pageIsFresh()) {
        newPage();
        // The band is rendered again because Page# and page totals differ on the new page.
        rb = render(band);
    }
    emitBand(rb);
}

// Opens a new page when `need` does not fit here but would on a new page.
void ReportRun::keepTogether(double need) {
    // A page break happens only if the need fits on an empty page. With 40 mm free and a 250 mm
    // body, a need of 60 breaks, while a need of 300 does not, since it would not fit anyway.
    if (need > freeSpace() + kEps && need <= m_bodyBottom - m_freshY + kEps && !pageIsFresh())
        newPage();
}

void ReportRun::pushReprint(const ReportBand* band) {
    if (!m_measuring && band && band->reprint)
        m_reprints.push_back(band);
}

void ReportRun::popReprint(const ReportBand* band) {
    // Only the innermost reprint is popped, and only when it is this band.
    if (!m_measuring && band && band->reprint && !m_reprints.empty() && m_reprints.back() == band)
        m_reprints.pop_back();
}

// ---- data -----------------------------------------------------------------

void ReportRun::resetSlots(AggregateSlot::Scope scope, const ReportBand* scopeBand) {
    // Measuring must not disturb running totals.
    if (m_measuring)
        return;
    for (AggregateSlot& s : m_slots)
        if (s.scope == scope && (scopeBand == nullptr || s.scopeBand == scopeBand))
            s.reset();
}

// Rows count toward page totals on the page where they land, so those are
// added after the row is placed; the others before, so a row sees itself.
void ReportRun::contribute(const ReportBand& d, bool pagePhase) {
    if (m_measuring)
        return;
    const auto it = m_slotsByTarget.constFind(&d);
    if (it == m_slotsByTarget.constEnd())
        return;
    for (int index : *it) {
        AggregateSlot& s = m_slots[index];
        if ((s.scope == AggregateSlot::Scope::Page) == pagePhase)
            s.add(s.arg ? s.arg->evaluate(*this) : ReportValue());
    }
}

std::vector<ReportValue> ReportRun::groupKeys(const ReportBand& d) {
    std::vector<ReportValue> keys;
    keys.reserve(d.groups.size());
    for (const auto& g : d.groups)
        keys.push_back(g.header->condition->evaluate(*this));
    return keys;
}

int ReportRun::firstChangedGroup(const std::vector<ReportValue>& before,
                                 const std::vector<ReportValue>& now) {
    for (size_t i = 0; i < now.size(); ++i) {
        // Null and non-null keys always differ. The result is the outermost changed group, or the
        // size when none changed: keys (A,1) then (A,2) give 1.
        const bool same =
            before[i].isNull() == now[i].isNull() && compareReportValues(before[i], now[i]) == 0;
        if (!same)
            return int(i);
    }
    return int(now.size());
}

double ReportRun::firstRowNeed(const ReportBand& d, int fromGroup) {
    // The height of the row plus the headers of groups fromGroup onward, rendered at the current
    // row. Passed as keepWithNext, it keeps a header from being left alone at the bottom of a
    // page.
    double need = render(d).height;
    for (int g = fromGroup; g < int(d.groups.size()); ++g)
        need += render(*d.groups[g].header).height;
    return need;
}

void ReportRun::openGroups(const ReportBand& d, int from) {
    for (int g = from; g < int(d.groups.size()); ++g) {
        const ReportBand* header = d.groups[g].header;
        resetSlots(AggregateSlot::Scope::Group, header);
        // Page breaks and keep-together happen only in real layout, never while measuring.
        if (!m_measuring) {
            if (header->startNewPage && !pageIsFresh())
                newPage();
            if (header->keepTogether)
                keepTogether(measureGroup(d, g));
        }
        placeBand(*header, m_measuring ? 0 : firstRowNeed(d, g + 1));
        // The header is pushed after it is placed, so it is repeated only on the pages that
        // follow.
        pushReprint(header);
    }
}

// Group footers show the group's last row, not the row that ended the group.
void ReportRun::closeGroups(const ReportBand& d, int from, const QVariant& lastRowMark) {
    // The source moves back to the group's last row for the footers, then returns to the row that
    // ended the group.
    ReportDataSource* source = m_bandSource.value(&d);
    const QVariant here = source->bookmark();
    source->gotoBookmark(lastRowMark);
    // Footers close innermost first.
    for (int g = int(d.groups.size()) - 1; g >= from; --g) {
        if (d.groups[g].footer)
            placeBand(*d.groups[g].footer);
        popReprint(d.groups[g].header);
    }
    source->gotoBookmark(here);
}

void ReportRun::placeRow(const ReportBand& d) {
    contribute(d, false);
    if (!m_measuring) {
        // A band with startNewPage breaks before each row except its first.
        if (d.startNewPage && m_lines.back() > 1 && !pageIsFresh())
            newPage();
        if (d.keepTogether && !d.details.empty())
            keepTogether(measureRow(d));
    }
    placeBand(d);
    // Page totals are counted after placing, on the page where the row landed.
    contribute(d, true);
    for (const ReportBand* detail : d.details)
        processDataBand(*detail);
}

void ReportRun::processDataBand(const ReportBand& d) {
    ReportDataSource* source = m_bandSource.value(&d);
    source->first();
    // An empty source skips the band, header and footer included, unless printIfEmpty is set; then
    // the header and footer print with no rows.
    if (source->eof() && !d.printIfEmpty)
        return;
    resetSlots(AggregateSlot::Scope::Band, &d);
    m_lines.push_back(0);
    if (d.header) {
        placeBand(*d.header, m_measuring || source->eof() ? 0 : firstRowNeed(d, 0));
        pushReprint(d.header);
    }
    std::vector<ReportValue> keys;
    QVariant lastRow;
    bool firstRow = true;
    while (!source->eof()) {
        std::vector<ReportValue> now = groupKeys(d);
        // On the first row, every group opens from level 0.
        const int changed = firstRow ? 0 : firstChangedGroup(keys, now);
        if (!firstRow && changed < int(now.size()))
            closeGroups(d, changed, lastRow);
        if (firstRow || changed < int(now.size()))
            openGroups(d, changed);
        keys = std::move(now);
        ++m_lines.back();
        placeRow(d);
        // The mark is taken after the row and its details and before next(), so closeGroups() can
        // return to the finished group's last row.
        lastRow = source->bookmark();
        source->next();
        firstRow = false;
    }
    if (!firstRow)
        closeGroups(d, 0, lastRow);
    if (d.footer)
        placeBand(*d.footer);
    popReprint(d.header);
    m_lines.pop_back();
}

double ReportRun::measureRow(const ReportBand& d) {
    ++m_measuring;
    // The outer total is saved so nested measuring sums on its own. This moves detail sources, but
    // real processing calls first() on each again.
    const double saved = m_measured;
    m_measured = 0;
    placeBand(d);
    for (const ReportBand* detail : d.details)
        processDataBand(*detail);
    const double result = m_measured;
    m_measured = saved;
    --m_measuring;
    return result;
}

// Height of the group that starts at the current row, header to footer.
double ReportRun::measureGroup(const ReportBand& d, int level) {
    ReportDataSource* source = m_bandSource.value(&d);
    // This walks rows ahead from the current row; the source is put back at the end.
    const QVariant start = source->bookmark();
    ++m_measuring;
    const double saved = m_measured;
    m_measured = 0;
    const int groups = int(d.groups.size());
    placeBand(*d.groups[level].header);
    std::vector<ReportValue> keys;
    bool firstRow = true;
    while (!source->eof()) {
        std::vector<ReportValue> now = groupKeys(d);
        // A change at this level or above ends the group. The first row acts as unchanged, so only
        // the inner headers are added in the loop; this level's header is added before it.
        const int changed = firstRow ? level + 1 : firstChangedGroup(keys, now);
        if (changed <= level)
            break;
        if (!firstRow)
            for (int g = groups - 1; g >= changed; --g)
                if (d.groups[g].footer)
                    placeBand(*d.groups[g].footer);
        for (int g = changed; g < groups; ++g)
            placeBand(*d.groups[g].header);
        keys = std::move(now);
        placeBand(d);
        for (const ReportBand* detail : d.details)
            processDataBand(*detail);
        source->next();
        firstRow = false;
    }
    for (int g = groups - 1; g >= level; --g)
        if (d.groups[g].footer)
            placeBand(*d.groups[g].footer);
    const double result = m_measured;
    m_measured = saved;
    --m_measuring;
    source->gotoBookmark(start);
    return result;
}

} // namespace

void ReportEngine::addDataSource(ReportDataSource* source) {
    // A null source is ignored. A later source whose name matches without regard to case replaces
    // the earlier one.
    if (source)
        m_sources.insert(source->name().toUpper(), source);
}

void ReportEngine::removeDataSource(const QString& name) {
    m_sources.remove(name.toUpper());
}

void ReportEngine::clearDataSources() {
    m_sources.clear();
}

ReportDataSource* ReportEngine::dataSource(const QString& name) const {
    return m_sources.value(name.toUpper());
}

void ReportEngine::prepare(ReportTemplate& tpl, bool append) {
    // A fixed m_now, when valid, stands in for the clock; both passes share one timestamp.
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    const int base = append ? m_prepared.pageCount() : 0;
    ReportRun first(m_sources, tpl, base, now, -1);
    first.bind();
    first.run();
    PreparedReport pages = first.pages();
    if (first.needsTotalPagesFirst()) {
        // The second pass is told the count of the whole result, earlier pages included: 3 pages
        // already prepared plus a 4-page first pass gives 7.
        ReportRun second(m_sources, tpl, base, now, base + first.pages().pageCount());
        second.bind();
        second.run();
        pages = second.pages();
    }
    if (!append)
        m_prepared.clear();
    m_prepared.append(pages);
    // Resolving after appending gives the marker texts the whole count. Earlier texts are
    // rewritten again from their raw text.
    m_prepared.resolveTotalPages();
}

} // namespace kalvero
