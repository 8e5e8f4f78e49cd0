/*
 * Binds Qt editor widgets to one field of a Dataset through a FieldLink that each editor owns. The
 * link listens to the dataset's reset, field, record, state and row signals and calls back the
 * editor's showField. showField reads value() and canWrite() to fill the widget and set its
 * read-only or enabled state. Input flows the other way: each editor turns its text, number, date
 * or chosen item into a QVariant and hands it to FieldLink::write, which runs Dataset::setValue
 * inside runDataAction. fieldEditText and fieldValueFromText convert between stored values and
 * typed text.
 */
#include "ui/widgets/dbedits.h"

#include "core/data/datasetmodel.h"
#include "core/data/formatfloat.h"
#include "core/data/util.h"
#include "ui/widgets/dataguard.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace kalvero {

// ---------------------------------------------------------------------------
// FieldLink

FieldLink::FieldLink(QWidget* editor, std::function<void()> show)
    : QObject(editor), m_editor(editor), m_show(std::move(show)) {
    // The filter lets eventFilter turn Enter into a focus move; the link is the editor's QObject
    // child, so it is deleted with the editor.
    editor->installEventFilter(this);
}

void FieldLink::setDataset(Dataset* dataset) {
    // Rebinding to the same dataset returns early, so connections are never doubled and
    // linkChanged is not emitted.
    if (m_dataset == dataset)
        return;
    // Drops every connection from the old dataset to this link before rebinding.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (m_dataset) {
        connect(m_dataset, &Dataset::dataReset, this, &FieldLink::refresh);
        connect(m_dataset, &Dataset::fieldsChanged, this, &FieldLink::refresh);
        connect(m_dataset, &Dataset::currentChanged, this, &FieldLink::refresh);
        connect(m_dataset, &Dataset::stateChanged, this, &FieldLink::refresh);
        connect(m_dataset, &Dataset::fieldChanged, this, &FieldLink::onFieldChanged);
        // A row change matters only when it is the current record: a change to row 5 while the
        // cursor is on row 2 does not redraw.
        connect(m_dataset, &Dataset::rowChanged, this, [this](int recNo) {
            if (m_dataset && recNo == m_dataset->recNo())
                refresh();
        });
        // Queued so refresh runs once destruction has finished, when the QPointer m_dataset is
        // null and value() gives an empty variant.
        connect(m_dataset, &QObject::destroyed, this, &FieldLink::refresh, Qt::QueuedConnection);
    }
    // linkChanged comes before refresh so an owner such as DBLookupCombo can re-read the field
    // definition before the editor redraws.
    emit linkChanged();
    refresh();
}

void FieldLink::setFieldName(const QString& name) {
    // No early return: setting the same name again still emits linkChanged and redraws.
    m_fieldName = name;
    emit linkChanged();
    refresh();
}

Field* FieldLink::field() const {
    // The field is looked up by name on every call, so no Field pointer is held across changes to
    // the field list.
    return m_dataset ? m_dataset->field(m_fieldName) : nullptr;
}

Field* FieldLink::targetField() const {
    Field* f = field();
    // A lookup field's written value is the dataset's own key field named by keyField; a lookup
    // without keyField is returned itself.
    if (f && f->kind == Field::Kind::Lookup && !f->keyField.isEmpty())
        return m_dataset->field(f->keyField);
    return f;
}

QVariant FieldLink::value() const {
    Field* f = field();
    // Empty without a field, with an inactive dataset, or with no current record (recNo below
    // zero) unless the dataset is editing.
    if (!f || !m_dataset->isActive() || (m_dataset->recNo() < 0 && !m_dataset->isEditing()))
        return {};
    return m_dataset->value(f->index);
}

bool FieldLink::canWrite() const {
    Field* target = targetField();
    // Only Data fields are writable, and the check is on the target, so a lookup field is writable
    // exactly when its key field is.
    return target && m_dataset->isActive() && !m_dataset->isReadOnly() && !target->readOnly &&
           target->kind == Field::Kind::Data;
}

bool FieldLink::write(const QVariant& value) {
    if (!canWrite()) {
        // Redraws so the editor drops the rejected input and shows the stored value again.
        refresh();
        return false;
    }
    // The name is captured rather than the Field pointer, and setValue finds the field by it.
    const QString target = targetField()->name;
    // m_writing makes refresh do nothing while setValue's own signals fire, so the text being
    // typed is not replaced under the cursor.
    m_writing = true;
    const bool done = runDataAction([&] { m_dataset->setValue(target, value); });
    m_writing = false;
    // Only a failure redraws; on success the editor already shows what was typed.
    if (!done)
        refresh();
    return done;
}

void FieldLink::refresh() {
    // Skipped during this link's own write; m_show may be empty.
    if (!m_writing && m_show)
        m_show();
}

void FieldLink::onFieldChanged(const QString& name) {
    const Field* f = field();
    const Field* target = targetField();
    // Names compare case-insensitively, and a change to a lookup's key field redraws too, since
    // the combos select their item by that key.
    if ((f && f->name.compare(name, Qt::CaseInsensitive) == 0) ||
        (target && target->name.compare(name, Qt::CaseInsensitive) == 0))
        refresh();
}

bool FieldLink::eventFilter(QObject* watched, QEvent* event) {
    // Only active after setEnterMovesFocus(true).
    if (watched == m_editor && event->type() == QEvent::KeyPress && m_enterMovesFocus) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Walks the focus chain at most once round, stopping on return to the editor; the
            // first widget in the same window that is visible, enabled, accepts Tab focus and has
            // no focus proxy gets the focus.
            for (QWidget* w = m_editor->nextInFocusChain(); w && w != m_editor; w = w->nextInFocusChain()) {
                if (w->window() == m_editor->window() && w->isVisible() && w->isEnabled() &&
                    (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
                    w->setFocus(Qt::TabFocusReason);
                    return true;
                }
            }
            // Enter is consumed even when no other widget qualifies, so it never reaches the
            // editor.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Texts and values

namespace {

// Signed and unsigned widths alike; their values are parsed and written as qlonglong.
bool isIntegerType(QMetaType::Type type) {
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short ||
           type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::UShort;
}

// No field gives an empty text; otherwise the text DatasetModel::displayText gives for the field.
QString displayTextOf(const Field* field, const QVariant& value) {
    return field ? DatasetModel::displayText(*field, value) : QString();
}

} // namespace

QString fieldEditText(const Field* field, const QVariant& value) {
    // A null value or missing field gives an empty text. Example: a QDateTime at midnight shows
    // only its date, one at 14:05:00 shows the date, a space and 14:05:00.
    if (!field || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Plain digits without the display format, so the text parses back to the same number.
        return DecimalEdit::plainText(value.toDouble());
    case QMetaType::QDate:
        return DateToStr(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return DateToStr(dt.date());
        return DateToStr(dt.date()) + u' ' + dt.time().toString(QStringLiteral("hh:mm:ss"));
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    // Blobs have no typed form.
    case QMetaType::QByteArray:
        return QString();
    default:
        return value.toString();
    }
}

bool fieldValueFromText(const Field* field, const QString& text, QVariant* value) {
    if (!field)
        return false;
    const QString t = text.trimmed();
    // Text fields take the untrimmed text, so typed spaces at either end are kept and an empty
    // text stays an empty string, not null.
    if (field->type == QMetaType::QString || field->type == QMetaType::UnknownType) {
        *value = text;
        return true;
    }
    // For every other type a blank or all-space text means null.
    if (t.isEmpty()) {
        *value = QVariant();
        return true;
    }
    if (isIntegerType(field->type)) {
        // The pattern rejects a plus sign, inner spaces and decimals before toLongLong: "12.0"
        // fails, "-12" gives -12. A number beyond the qlonglong range fails through ok.
        static const QRegularExpression integer(QStringLiteral("^-?\\d+$"));
        if (!integer.match(t).hasMatch())
            return false;
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (ok)
            *value = n;
        return ok;
    }
    switch (field->type) {
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        // A comma counts as the point: "3,5" becomes 3.5. A text with both, such as "1.234,5",
        // becomes "1.234.5" and fails.
        const double d = QString(t).replace(u',', u'.').toDouble(&ok);
        if (ok)
            *value = d;
        return ok;
    }
    case QMetaType::QDate: {
        const QDate d = DateEdit::parse(t, true);
        if (d.isValid())
            *value = d;
        return d.isValid();
    }
    case QMetaType::QDateTime: {
        // Formats run from two-digit to one-digit forms, with and without seconds; the first that
        // parses wins. A text with no time falls through to a date at the start of its day.
        for (const char* format :
             {"dd.MM.yyyy hh:mm:ss", "d.M.yyyy h:mm:ss", "dd.MM.yyyy hh:mm", "d.M.yyyy h:mm"}) {
            const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
            if (dt.isValid()) {
                *value = dt;
                return true;
            }
        }
        const QDate d = DateEdit::parse(t, true);
        if (d.isValid())
            *value = d.startOfDay();
        return d.isValid();
    }
    case QMetaType::QTime: {
        // Seconds are optional; h accepts one or two digits.
        for (const char* format : {"h:mm:ss", "h:mm"}) {
            const QTime time = QTime::fromString(t, QLatin1String(format));
            if (time.isValid()) {
                *value = time;
                return true;
            }
        }
        return false;
    }
    case QMetaType::Bool: {
        const QString lower = t.toLower();
        // Only these exact words, compared in lower case, are accepted; anything else leaves value
        // untouched and returns false.
        if (lower == u"1" || lower == u"true" || lower == u"да")
            *value = true;
        else if (lower == u"0" || lower == u"false" || lower == u"нет")
            *value = false;
        else
            return false;
        return true;
    }
    default:
        *value = text;
        return true;
    }
}

// ---------------------------------------------------------------------------
// DBEdit

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    // The link is the edit's child and calls showField whenever the dataset may have changed.
    m_link = new FieldLink(this, [this] { showField(); });
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
    showField();
}

void DBEdit::showField() {
    const Field* f = m_link->field();
    setReadOnly(!m_link->canWrite());
    // Set only when it changes: setting it puts the cursor at the end.
    const int maxLength = f && f->type == QMetaType::QString && f->size > 0 ? f->size : 32767;
    // 32767 is QLineEdit's own default maximum, used when the field is not a sized string.
    if (this->maxLength() != maxLength)
        setMaxLength(maxLength);
    const QVariant v = m_link->value();
    // The typed form while focused and the display form otherwise, so entering or leaving the edit
    // switches between the two.
    const QString text = hasFocus() ? fieldEditText(f, v) : displayTextOf(f, v);
    if (text == this->text())
        return; // a selection made for typing stays
    setText(text);
    // Shown, not typed: a long text reads from its first character.
    if (!hasFocus())
        setCursorPosition(0);
}

// textEdited fires only on user edits, not on setText, so showing a value never writes it back.
void DBEdit::onTextEdited(const QString& text) {
    QVariant value;
    // A number or date still being typed is written once it reads as one.
    if (fieldValueFromText(m_link->field(), text, &value))
        m_link->write(value);
}

void DBEdit::focusInEvent(QFocusEvent* event) {
    // Measured before the base handler runs, since that handler may change the selection.
    const bool wholeSelected = !text().isEmpty() && selectedText() == text();
    QLineEdit::focusInEvent(event);
    const QString shown = text();
    // Now that hasFocus is true, this switches the display text to the text for typing.
    showField();
    // The value for typing replaces the one shown: a selection of the whole stays whole.
    if ((wholeSelected || selectedText() == shown) && !text().isEmpty() && text() != shown)
        selectAll();
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup such as the context menu takes the focus only for a moment; redrawing then would
    // swap to the display text and lose the selection.
    if (event->reason() != Qt::PopupFocusReason)
        showField();
}

// ---------------------------------------------------------------------------
// DBMemo

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    m_link = new FieldLink(this, [this] { showField(); });
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::onTextChanged);
    showField();
}

void DBMemo::showField() {
    // m_showing marks text changes made here, so onTextChanged does not write them back.
    m_showing = true;
    setReadOnly(!m_link->canWrite());
    const QString text = m_link->value().toString();
    if (text != toPlainText())
        setPlainText(text);
    m_showing = false;
}

void DBMemo::onTextChanged() {
    if (m_showing)
        return;
    const Field* f = m_link->field();
    QString text = toPlainText();
    // Only a string field with a positive size limits the length; excess is how many characters
    // too many there are.
    const int excess = f && f->type == QMetaType::QString && f->size > 0 ? characterCount(text) - f->size : 0;
    if (excess > 0) {
        // What was typed or pasted beyond the column's length is not taken:
        // the characters just before the cursor go, as with a one-line edit
        // (the end of a text put in whole).
        int cursor = textCursor().position();
        // Example: size 10, a text of 12 characters with the cursor at 7: the characters at 5 and
        // 6 go and the cursor ends at 5.
        if (cursor == 0)
            cursor = int(text.size());
        int cut = 0;
        for (int counted = 0; counted < excess && cursor - cut > 0; ++counted) {
            ++cut;
            // A low surrogate at the cut point is the second half of one character, so its high
            // surrogate goes with it.
            if (cursor - cut > 0 && text.at(cursor - cut).isLowSurrogate())
                ++cut;
        }
        text.remove(cursor - cut, cut);
        cursor -= cut;
        // Guarded so the shortened text is not taken as a new edit.
        m_showing = true;
        setPlainText(text);
        QTextCursor at = textCursor();
        at.setPosition(cursor);
        setTextCursor(at);
        m_showing = false;
    }
    // The whole text is written on each change, untrimmed.
    m_link->write(text);
}

// ---------------------------------------------------------------------------
// DBDecimalEdit

DBDecimalEdit::DBDecimalEdit(QWidget* parent) : DecimalEdit(parent) {
    m_link = new FieldLink(this, [this] { showField(); });
    connect(this, &DecimalEdit::valueEdited, this, &DBDecimalEdit::onValueEdited);
    showField();
}

void DBDecimalEdit::setFieldDisplayFormat(const QString& format) {
    m_format = format;
    showField();
}

void DBDecimalEdit::showField() {
    const Field* f = m_link->field();
    setReadOnly(!m_link->canWrite());
    setIntegersOnly(f && isIntegerType(f->type));
    setValueName(f ? f->label() : QString());
    // A format set with setFieldDisplayFormat wins; when it is empty the field's displayFormat is
    // used, and with no field the empty format stays.
    const QString format = !m_format.isEmpty() || !f ? m_format : f->displayFormat;
    if (format != displayFormat())
        setDisplayFormat(format);
    setValue(m_link->value());
}

void DBDecimalEdit::onValueEdited() {
    const Field* f = m_link->field();
    QVariant v = value();
    // The qlonglong cast drops any fraction: 12.9 becomes 12.
    if (f && isIntegerType(f->type) && !v.isNull())
        v = qlonglong(v.toDouble());
    m_link->write(v);
}

// ---------------------------------------------------------------------------
// DBDateEdit

DBDateEdit::DBDateEdit(QWidget* parent) : DateEdit(parent) {
    m_link = new FieldLink(this, [this] { showField(); });
    connect(this, &DateEdit::dateEdited, this, &DBDateEdit::onDateEdited);
    showField();
}

void DBDateEdit::showField() {
    setReadOnly(!m_link->canWrite());
    const QDate shown = m_link->value().toDate();
    // Also set when the date matches but the text differs from its formatted form, so leftover
    // typed text is replaced.
    if (shown != date() || text() != DateEdit::format(shown))
        setDate(shown);
}

void DBDateEdit::onDateEdited() {
    const Field* f = m_link->field();
    // An empty or invalid date clears the field to null.
    if (!date().isValid()) {
        m_link->write(QVariant());
    } else if (f && f->type == QMetaType::QDateTime) {
        // A new day keeps the time of day the field had.
        const QVariant old = m_link->value();
        m_link->write(QDateTime(date(), old.isNull() ? QTime(0, 0) : old.toDateTime().time()));
    } else {
        m_link->write(date());
    }
}

// ---------------------------------------------------------------------------
// DBLookupCombo

DBLookupCombo::DBLookupCombo(QWidget* parent) : QComboBox(parent) {
    // Its items are data: language files neither list nor rename them.
    setProperty("langItems", false);
    m_link = new FieldLink(this, [this] { showField(); });
    // On each rebinding, a lookup field with a list dataset supplies the list, key and list field.
    // Leaving such a field drops the list only if it came from a field, so a list set by setLookup
    // survives.
    connect(m_link, &FieldLink::linkChanged, this, [this] {
        const Field* f = m_link->field();
        if (f && f->kind == Field::Kind::Lookup && f->lookupDataset) {
            m_fromField = true;
            m_list = f->lookupDataset;
            m_keyField = f->lookupKeyField;
            m_listField = f->lookupResultField;
            connectList();
            reloadItems();
        } else if (m_fromField) {
            m_fromField = false;
            m_list = nullptr;
            connectList();
            reloadItems();
        }
    });
    connect(this, &QComboBox::activated, this, &DBLookupCombo::onActivated);
}

void DBLookupCombo::setLookup(Dataset* listDataset, const QString& keyField, const QString& listField) {
    // An explicit setup replaces any list taken from a lookup field.
    m_fromField = false;
    m_list = listDataset;
    m_keyField = keyField;
    m_listField = listField;
    connectList();
    reloadItems();
    showField();
}

Dataset* DBLookupCombo::listDataset() const {
    return m_list;
}
QString DBLookupCombo::keyField() const {
    return m_keyField;
}
QString DBLookupCombo::listField() const {
    return m_listField;
}

void DBLookupCombo::connectList() {
    // Skips when already connected to this list, so signals are never doubled.
    if (m_connectedList == m_list)
        return;
    if (m_connectedList)
        disconnect(m_connectedList, nullptr, this, nullptr);
    m_connectedList = m_list;
    if (!m_list)
        return;
    // Any change to the list's rows rebuilds the items and reselects the current key.
    auto reload = [this] {
        reloadItems();
        showField();
    };
    connect(m_list, &Dataset::dataReset, this, reload);
    connect(m_list, &Dataset::rowChanged, this, reload);
    connect(m_list, &Dataset::rowInserted, this, reload);
    connect(m_list, &Dataset::rowRemoved, this, reload);
}

void DBLookupCombo::reloadItems() {
    // Blocks signals so clear and addItem emit no index changes.
    const QSignalBlocker blocker(this);
    clear();
    if (!m_list || !m_list->isActive())
        return;
    const int keyIndex = m_list->fieldIndex(m_keyField);
    const int listIndex = m_list->fieldIndex(m_listField);
    if (keyIndex < 0 || listIndex < 0)
        return;
    const Field* listField = m_list->fields().at(listIndex);
    // One item per list record, in record order: the text is the list field's display text, the
    // item data the key value.
    for (int recNo = 0; recNo < m_list->recordCount(); ++recNo)
        addItem(displayTextOf(listField, m_list->valueAt(recNo, listIndex)),
                m_list->valueAt(recNo, keyIndex));
}

void DBLookupCombo::showField() {
    setEnabled(m_link->canWrite());
    const Field* target = m_link->targetField();
    const QVariant key =
        target && m_link->dataset()->isActive() ? m_link->dataset()->value(target->index) : QVariant();
    int found = -1;
    // The first item with an equal key is selected; a null key or no match leaves index -1, an
    // empty selection.
    for (int i = 0; i < count() && found < 0 && !key.isNull(); ++i) {
        const QVariant item = itemData(i);
        if (!item.isNull() && compareValues(item, key) == 0)
            found = i;
    }
    const QSignalBlocker blocker(this);
    // Blocked so listeners of currentIndexChanged do not see this selection made in code.
    setCurrentIndex(found);
}

void DBLookupCombo::onActivated(int index) {
    // activated comes only from the user, so a showField selection never writes.
    if (index >= 0)
        m_link->write(itemData(index));
}

// ---------------------------------------------------------------------------
// DBComboBox

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent) {
    m_link = new FieldLink(this, [this] { showField(); });
    connect(this, &QComboBox::activated, this, &DBComboBox::onActivated);
}

void DBComboBox::setItems(const QStringList& texts, const QVariantList& codes) {
    const QSignalBlocker blocker(this);
    clear();
    addItems(texts);
    m_codes = codes;
    // Without codes each text is its own code, so choosing "A" stores "A".
    if (m_codes.isEmpty())
        for (const QString& text : texts)
            m_codes << text;
    showField();
}

void DBComboBox::showField() {
    setEnabled(m_link->canWrite());
    const QVariant v = m_link->value();
    int found = -1;
    // Only indexes present in both m_codes and the list are matched; a value with no code shows
    // index -1.
    for (int i = 0; i < m_codes.size() && i < count() && found < 0 && !v.isNull(); ++i)
        if (compareValues(m_codes[i], v) == 0)
            found = i;
    const QSignalBlocker blocker(this);
    setCurrentIndex(found);
}

void DBComboBox::onActivated(int index) {
    if (index >= 0 && index < m_codes.size())
        m_link->write(m_codes[index]);
}

// ---------------------------------------------------------------------------
// DBText

DBText::DBText(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFrame(false);
    // Click focus lets the text be selected and copied, while Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    QPalette p = palette();
    // A transparent base with no frame makes the edit look like a label.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    m_link = new FieldLink(this, [this] { showField(); });
}

void DBText::showField() {
    setText(displayTextOf(m_link->field(), m_link->value()));
    // A long text reads from its first character, not from its end.
    setCursorPosition(0);
}

// ---------------------------------------------------------------------------
// DBImage

DBImage::DBImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    m_link = new FieldLink(this, [this] { showField(); });
}

void DBImage::showField() {
    const QByteArray bytes = m_link->value().toByteArray();
    QPixmap picture;
    // An empty blob and bytes Qt cannot decode both give a null pixmap, which clears the label.
    if (bytes.isEmpty() || !picture.loadFromData(bytes))
        picture = QPixmap();
    m_picture = picture;
    if (m_picture.isNull())
        clear();
    else
        setPixmap(m_picture);
}

bool DBImage::setPictureBytes(const QByteArray& bytes) {
    QPixmap test;
    // The bytes are test-decoded first, so only a readable picture is written.
    if (bytes.isEmpty() || !test.loadFromData(bytes))
        return false;
    return m_link->write(bytes);
}

} // namespace kalvero
