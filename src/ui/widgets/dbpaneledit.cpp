/*
 * Builds an editing form at run time for whatever dataset it is given: one right-aligned label and
 * one bound editor per field, one field per line, inside a scroll area. TDBPanelEditControls owns
 * the label/editor pairs in line order. Each pair makes its label in SetFieldName and then asks
 * the panel's CreateFieldEditor for an editor sized from the field. RefreshControls is the one
 * rebuild path: it clears the pairs, adds one per shown field, places them (placePairs) and sizes
 * the scrolled content (fitContent). Dataset opening, closing or destruction reaches
 * RefreshControls through linkActiveChanged. resizeEvent re-places the lines so that editors are
 * narrowed to the visible width, or widened back to the width stored on them when they were made.
 */
#include "ui/widgets/dbpaneledit.h"

#include "ui/widgets/dbedits.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace kalvero {

namespace {

// Dynamic property of an editor: the width it was made with.
constexpr char kNaturalWidth[] = "naturalWidth";

} // namespace

// ---------------------------------------------------------------------------
// TDBPanelEditControl

TDBPanelEditControl::TDBPanelEditControl(TDBPanelEditControls* owner) : FOwner(owner) {}

// QPointer reads null once Qt has already destroyed the widget with its parent, so these deletes
// do nothing in that case.
TDBPanelEditControl::~TDBPanelEditControl() {
    delete FDBControl.data();
    delete FLabel.data();
    // Taking the pair out of its owner's list is what lets TDBPanelEditControls::Clear loop until
    // the list is empty.
    if (FOwner)
        FOwner->FList.removeOne(this);
}

void TDBPanelEditControl::SetFieldName(const QString& fieldName) {
    // Calling this again replaces the old editor. The label is made only once and then reused.
    delete FDBControl.data();
    TDBPanelEdit* panel = FOwner->panel();
    if (!FLabel) {
        FLabel = new QLabel(panel->ScrollContent());
        FLabel->show();
    }
    Dataset* dataset = panel->DataSource();
    Field* field = dataset ? dataset->field(fieldName) : nullptr;
    // With no dataset, or no field of that name, the pair keeps an empty label and no editor.
    // placePairs and linesHeight handle a pair without an editor.
    if (!field)
        return;
    FLabel->setText(field->label());
    FLabel->setFont(panel->LabelFont());
    FLabel->adjustSize();
    // The label keeps its current y. placePairs sets both coordinates later anyway.
    FLabel->move(10, FLabel->y());
    // CreateFieldEditor hands the new editor back through pair->setDBControl, and the pair's
    // destructor frees it.
    panel->CreateFieldEditor(field, this);
}

// ---------------------------------------------------------------------------
// TDBPanelEditControls

TDBPanelEditControls::TDBPanelEditControls(TDBPanelEdit* panel) : FDBPanelEdit(panel) {}

TDBPanelEditControls::~TDBPanelEditControls() {
    Clear();
}

TDBPanelEditControl* TDBPanelEditControls::Add(const QString& fieldName) {
    auto* pair = new TDBPanelEditControl(this);
    // The pair is listed before its field is looked up, so a name with no field still takes up a
    // line (a label with no editor).
    FList.append(pair);
    pair->SetFieldName(fieldName);
    return pair;
}

TDBPanelEditControl* TDBPanelEditControls::GetDBPanelEditControl(quint16 index) const {
    // Items casts an int to quint16, so Items(-1) asks for index 65535 and gets null, as long as
    // there are fewer pairs than that.
    return index < FList.size() ? FList.at(index) : nullptr;
}

void TDBPanelEditControls::Clear() {
    while (!FList.isEmpty())
        delete FList.last(); // each pair takes itself out of the list
}

// ---------------------------------------------------------------------------
// TDBPanelEdit

TDBPanelEdit::TDBPanelEdit(QWidget* parent)
    : QFrame(parent), m_scrollBox(new QScrollArea(this)), m_content(new QWidget),
      m_controls(new TDBPanelEditControls(this)) {
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // the box scrolls: any width will do
    layout->addWidget(m_scrollBox);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    // The scroll area does not stretch the content to fit. The content keeps the size fitContent
    // gives it, and scroll bars appear when it is larger than the box.
    m_scrollBox->setWidgetResizable(false);
    m_scrollBox->setWidget(m_content);
    // Both fonts start as the panel's own font until setControlFont or setLabelFont is called.
    AFont = font();
    AFontLabel = font();
}

TDBPanelEdit::~TDBPanelEdit() {
    // The pairs are freed here, before QFrame's destructor deletes the child widgets, so each pair
    // deletes its label and editor while they still exist.
    delete m_controls;
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
}

void TDBPanelEdit::setDataSource(Dataset* dataset) {
    if (m_dataSource == dataset)
        return;
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = dataset;
    if (m_dataSource) {
        // The editors are rebuilt only when the active/inactive state flips. For example, Browse
        // to Edit does not rebuild because neither state is Inactive.
        connect(m_dataSource, &Dataset::stateChanged, this, [this](DatasetState state) {
            if ((state != DatasetState::Inactive) != m_linkActive)
                linkActiveChanged();
        });
        // This is queued, so when it runs the QPointer already reads null: m_linkActive becomes
        // false and the rebuild leaves the panel empty.
        connect(m_dataSource, &QObject::destroyed, this, &TDBPanelEdit::linkActiveChanged,
                Qt::QueuedConnection);
    }
    // Another dataset always counts as a change of the link.
    linkActiveChanged();
}

void TDBPanelEdit::linkActiveChanged() {
    // The flag is taken from isActive, not from the state passed with the signal.
    m_linkActive = m_dataSource && m_dataSource->isActive();
    RefreshControls();
}

void TDBPanelEdit::setControlFont(const QFont& font) {
    AFont = font;
    RefreshControls();
}

void TDBPanelEdit::setLabelFont(const QFont& font) {
    AFontLabel = font;
    RefreshControls();
}

void TDBPanelEdit::setRefreshed(bool refreshed) {
    if (refreshed) {
        RefreshControls();
        FRefreshed = false;
    } else {
        FRefreshed = false;
    }
}

void TDBPanelEdit::setHeigthSteps(int value) {
    if (HeigthS != value)
        HeigthS = value;
    // The editors are rebuilt even when the value is unchanged, so writing the same value also
    // rebuilds them. The same holds for the three setters below.
    RefreshControls();
}

void TDBPanelEdit::setWidthSteps(int value) {
    if (WidthS != value)
        WidthS = value;
    RefreshControls();
}

void TDBPanelEdit::setTopStart(int value) {
    if (Tops != value)
        Tops = value;
    RefreshControls();
}

void TDBPanelEdit::setLeftStart(int value) {
    if (LeftS != value)
        LeftS = value;
    RefreshControls();
}

void TDBPanelEdit::setBorderWidth(int width) {
    // A negative width counts as 0. Lines placed from the border move only at the next rebuild or
    // panel resize.
    m_borderWidth = std::max(0, width);
    layout()->setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
}

int TDBPanelEdit::displayWidthOf(const Field& field) {
    // An explicit display width wins. Otherwise the width comes from the type: an Int field gives
    // 11 characters, and a string field with size 0 gives 10.
    if (field.displayWidth > 0)
        return field.displayWidth;
    switch (field.type) {
    case QMetaType::QString:
        return field.size > 0 ? field.size : 10;
    case QMetaType::Short:
    case QMetaType::UShort:
        return 6;
    case QMetaType::Int:
    case QMetaType::UInt:
        return 11;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return 15;
    case QMetaType::QDate:
        return 10;
    case QMetaType::QDateTime:
        return 18;
    case QMetaType::QTime:
        return 10;
    case QMetaType::Bool:
        return 5;
    default:
        return 10;
    }
}

int TDBPanelEdit::FieldTextWidth(const Field* field, const QFont& font) const {
    if (!field)
        return 100;
    // Qt's metrics have no overhang: the advance of "0" is the whole width.
    const QFontMetrics metrics(font);
    // For example, with "0" 7 pixels wide, an Int field is 7 × 11 + 10 = 87 pixels wide.
    return metrics.horizontalAdvance(QLatin1Char('0')) * displayWidthOf(*field) + 10;
}

TDBPanelEditControlType TDBPanelEdit::GetFieldControlType(Field* field) {
    // A text blob has no size: it is a memo.
    if (field->kind == Field::Kind::Data && field->type == QMetaType::QString && field->size == 0)
        return pectMemo;
    // The order of the tests matters. A sizeless data string is a memo before anything else. A
    // byte array is an image whatever its kind. Only then is a lookup a lookup. This method never
    // returns pectDate, pectTime or pectDateTime.
    if (field->type == QMetaType::QByteArray)
        return pectImage;
    if (field->kind == Field::Kind::Lookup)
        return pectLookUp;
    return pectEdit;
}

void TDBPanelEdit::CreateFieldEditor(Field* field, TDBPanelEditControl* pair) {
    QWidget* editor = nullptr;
    switch (GetFieldControlType(field)) {
    case pectEdit: {
        auto* edit = new DBEdit(m_content);
        edit->setDataset(m_dataSource);
        edit->setFieldName(field->name);
        edit->setFont(AFont);
        // The width comes from the field's character count in the control font. The height is the
        // editor's own preferred height.
        edit->resize(FieldTextWidth(field, AFont), edit->sizeHint().height());
        editor = edit;
        break;
    }
    case pectMemo: {
        auto* memo = new DBMemo(m_content);
        memo->setDataset(m_dataSource);
        memo->setFieldName(field->name);
        memo->setFont(AFont);
        memo->resize(300, 100);
        editor = memo;
        break;
    }
    case pectImage: {
        auto* image = new DBImage(m_content);
        image->setDataset(m_dataSource);
        image->setFieldName(field->name);
        image->setFont(AFont);
        // Without a picture it keeps a visible place for one.
        image->resize(image->hasPicture() ? image->pictureSize() : QSize(100, 100));
        editor = image;
        break;
    }
    case pectLookUp: {
        auto* combo = new DBLookupCombo(m_content);
        combo->setDataset(m_dataSource);
        combo->setFieldName(field->name);
        combo->setFont(AFont);
        const Dataset* list = field->lookupDataset;
        // The combo is as wide as the lookup dataset's result field. If that field is not found,
        // FieldTextWidth gives 100.
        const int width = list ? FieldTextWidth(list->field(field->lookupResultField), AFont) : 100;
        combo->resize(width, combo->sizeHint().height());
        editor = combo;
        break;
    }
    // A type with no case here (the date and time kinds) gets no editor, and its pair shows only
    // the label.
    default:
        break;
    }
    if (!editor)
        return;
    editor->setObjectName(QStringLiteral("E_") + field->name);
    // Kept so that the editor can be narrowed to the panel and widened again.
    editor->setProperty(kNaturalWidth, editor->width());
    editor->show();
    pair->setDBControl(editor);
}

void TDBPanelEdit::RefreshControls() {
    // The box stays hidden while the pairs are deleted and made again, and is shown once the
    // content has its final size.
    m_scrollBox->hide();
    m_controls->Clear();
    if (m_linkActive && m_dataSource) {
        for (const Field* field : m_dataSource->fields()) {
            if (!field->visible)
                continue;
            const bool listed =
                FldList.isEmpty() || std::any_of(FldList.begin(), FldList.end(), [&](const QString& name) {
                    return name.compare(field->name, Qt::CaseInsensitive) == 0;
                });
            if (listed)
                m_controls->Add(field->name);
        }
        placePairs();
    }
    // This runs even when the link is inactive, so with no pairs left the content shrinks to its
    // empty extent.
    fitContent();
    m_scrollBox->show();
}

QWidget* TDBPanelEdit::firstEditor() const {
    for (int i = 0; i < m_controls->Count(); ++i) {
        QWidget* editor = m_controls->Items(i)->DBControl();
        // Lines are tried in order. Disabled editors, editors that Tab skips, and read-only line
        // or plain-text edits are passed over.
        if (!editor || !editor->isEnabled() || !(editor->focusPolicy() & Qt::TabFocus))
            continue;
        if (const auto* edit = qobject_cast<const QLineEdit*>(editor); edit && edit->isReadOnly())
            continue;
        if (const auto* memo = qobject_cast<const QPlainTextEdit*>(editor); memo && memo->isReadOnly())
            continue;
        return editor;
    }
    return nullptr;
}

// The lines' extent and a border's width right of them: the editors end a
// border inside the box, so the box needs no horizontal scroll bar.
void TDBPanelEdit::fitContent() {
    const QRect used = m_content->childrenRect();
    // The top offset of the first line is added again below the last one. For example, children
    // spanning y 10 to 209 give a height of 220.
    m_content->resize(used.right() + 1 + m_borderWidth, used.bottom() + 1 + std::max(used.top(), 0));
}

int TDBPanelEdit::widestLabel() const {
    // This is the width of the widest label. The labels of all lines are right-aligned against it.
    int M = 0;
    for (int i = 0; i < m_controls->Count(); ++i)
        M = std::max(M, m_controls->Items(i)->LControl()->width());
    return M;
}

int TDBPanelEdit::editorLeft() const {
    // For example, with border 5, bevel 1, widest label 60 and no steps, editors start at x = 71.
    // Labels end at 5 + 1 + 60 = 66, so the gap is one border plus WidthS.
    return 2 * m_borderWidth + m_bevelWidth + widestLabel() + LeftS + WidthS;
}

int TDBPanelEdit::linesHeight() const {
    int bottom = 0;
    for (int i = 0; i < m_controls->Count(); ++i) {
        const TDBPanelEditControl* pair = m_controls->Items(i);
        // A line without an editor is measured by its label.
        const QWidget* lowest = pair->DBControl() ? pair->DBControl() : pair->LControl();
        bottom = std::max(bottom, lowest->geometry().bottom() + 1);
    }
    return bottom;
}

// The lines as they are, with the panel's border: an editor that was narrowed
// to the panel counts at its own width.
QSize TDBPanelEdit::sizeHint() const {
    int right = 0;
    for (int i = 0; i < m_controls->Count(); ++i) {
        const QWidget* editor = m_controls->Items(i)->DBControl();
        if (editor)
            right = std::max(right, editor->x() + editor->property(kNaturalWidth).toInt());
    }
    const int border = 2 * m_borderWidth + 2 * m_bevelWidth;
    return QSize(std::max(right, 100) + border, std::max(linesHeight(), 20) + border);
}

// Room for the labels and editors of at least 100 pixels.
QSize TDBPanelEdit::minimumSizeHint() const {
    const int border = 2 * m_borderWidth + 2 * m_bevelWidth;
    // The width is where the editors start plus 100 pixels for them, plus both borders and bevels
    // on each side.
    return QSize(editorLeft() + 100 + border, 20 + border);
}

void TDBPanelEdit::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Editors are narrowed to the new width (or widened again): no line runs past the edge.
    if (m_controls->Count() > 0) {
        placePairs();
        fitContent();
    }
}

void TDBPanelEdit::placePairs() {
    const int B = m_borderWidth;
    const int V = m_bevelWidth;
    const int M = widestLabel();
    const int labelEdge = B + V + M + LeftS;
    const int editorLeft = this->editorLeft();

    // Editors end inside the visible part of the box (beside its vertical bar
    // when the lines are taller than the box), never past its edge.
    int visible = width() - 2 * B;
    // This estimates the total height of the lines with the same step the loop below uses. If it
    // is taller than the box, the vertical scroll bar's width is taken off the room for editors.
    int tallest = B + V + Tops;
    for (int i = 0; i < m_controls->Count(); ++i) {
        const TDBPanelEditControl* pair = m_controls->Items(i);
        const QWidget* editor = pair->DBControl();
        tallest += (editor ? editor->height() : pair->LControl()->height()) + B + V + HeigthS + 4;
    }
    if (tallest > height() - 2 * B)
        visible -= m_scrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollBox);
    int limit = visible - editorLeft - B;
    // Editors are never cut below 100 pixels: a panel narrower than that scrolls sideways instead.
    // An editor whose natural width is smaller keeps its natural width.
    if (limit < 100)
        limit = 100;
    QRect previous; // the previous line's editor (or its label when it has none)
    for (int i = 0; i < m_controls->Count(); ++i) {
        TDBPanelEditControl* pair = m_controls->Items(i);
        QLabel* label = pair->LControl();
        const int labelTop =
            i == 0 ? B + V + Tops + HeigthS + 4 : previous.top() + previous.height() + B + V + HeigthS + 4;
        label->move(labelEdge - label->width(), labelTop);
        QWidget* editor = pair->DBControl();
        if (!editor) {
            // A line without an editor records a box starting 4 pixels above its label, so the
            // next line is spaced as if an editor were there.
            previous = QRect(label->x(), labelTop - 4, label->width(), label->height());
            continue;
        }
        const int natural = editor->property(kNaturalWidth).toInt();
        // An editor without the stored property (0) keeps its current width as its upper bound.
        editor->resize(std::min(natural > 0 ? natural : editor->width(), limit), editor->height());
        editor->move(editorLeft, labelTop - 4);
        previous = editor->geometry();
    }
}

} // namespace kalvero
