#pragma once
// Edits bound to one field of a dataset. Each shows the field of the current
// record and follows the dataset (another record, a refresh, a cancelled
// edit); typing into it writes the field, which puts the dataset into edit
// state. Database and dataset errors are shown with MsgError.

#include "core/data/dataset.h"
#include "ui/widgets/dateedit.h"
#include "ui/widgets/decimaledit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

namespace kalvero {

// The link of one editor to one field: watches the dataset and asks the
// editor to show the value again whenever the value may have changed.
class FieldLink : public QObject {
    Q_OBJECT
public:
    FieldLink(QWidget* editor, std::function<void()> show);

    Dataset* dataset() const { return m_dataset; }
    void setDataset(Dataset* dataset);
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    Field* field() const;
    // The field that a choice writes: the key field for a lookup field.
    Field* targetField() const;

    // The value of the current record; null without one.
    QVariant value() const;
    // Whether typing may write: an open, writable dataset and a data field
    // that is not read-only (a lookup field writes its key field).
    bool canWrite() const;
    // Writes the value; false (the message shown, the value shown again) on an error.
    bool write(const QVariant& value);
    bool isWriting() const { return m_writing; }

    // Enter / Return moves the focus to the next control instead.
    void setEnterMovesFocus(bool on) { m_enterMovesFocus = on; }
    bool enterMovesFocus() const { return m_enterMovesFocus; }

    // Shows the field again (also when the dataset changed behind the editor's back).
    void refresh();

signals:
    void linkChanged(); // dataset or field replaced

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFieldChanged(const QString& name);

    QWidget* m_editor;
    std::function<void()> m_show;
    QPointer<Dataset> m_dataset;
    QString m_fieldName;
    bool m_writing = false;
    bool m_enterMovesFocus = false;
};

// What every bound edit offers: its link and the setters that go through it.
class FieldBound {
public:
    FieldLink* link() const { return m_link; }
    Dataset* dataset() const { return m_link->dataset(); }
    void setDataset(Dataset* dataset) { m_link->setDataset(dataset); }
    QString fieldName() const { return m_link->fieldName(); }
    void setFieldName(const QString& name) { m_link->setFieldName(name); }
    void setEnterMovesFocus(bool on) { m_link->setEnterMovesFocus(on); }

protected:
    FieldLink* m_link = nullptr; // owned by the edit
};

// The text of a value as an editor shows it for typing: plain numbers, dates
// as dd.mm.yyyy.
QString fieldEditText(const Field* field, const QVariant& value);
// A typed text as a value of the field; false when it is not one (yet).
bool fieldValueFromText(const Field* field, const QString& text, QVariant* value);

// Single-line edit. While it has the focus it shows the value for typing,
// otherwise through the field's display format.
class DBEdit : public QLineEdit, public FieldBound {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void onTextEdited(const QString& text);
};

// Several lines of text.
class DBMemo : public QPlainTextEdit, public FieldBound {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

private:
    void showField();
    void onTextChanged();
    bool m_showing = false;
};

// Number with a display format (",0.00;(,0.00)"); a typed comma is the point.
// Without a format of its own it uses the field's display format.
class DBDecimalEdit : public DecimalEdit, public FieldBound {
    Q_OBJECT
public:
    explicit DBDecimalEdit(QWidget* parent = nullptr);
    void setFieldDisplayFormat(const QString& format); // overrides the field's
    QString fieldDisplayFormat() const { return m_format; }

private:
    void showField();
    void onValueEdited();
    QString m_format;
};

// Date with a drop-down calendar and a "Сегодня" button.
class DBDateEdit : public DateEdit, public FieldBound {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget* parent = nullptr);

private:
    void showField();
    void onDateEdited();
};

// Drop-down list of the records of a list dataset: shows `listField`, stores
// the record's `keyField` into the bound field. Bound to a lookup field it
// takes all of that from the field's definition.
class DBLookupCombo : public QComboBox, public FieldBound {
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget* parent = nullptr);
    void setLookup(Dataset* listDataset, const QString& keyField, const QString& listField);
    Dataset* listDataset() const;
    QString keyField() const;
    QString listField() const;

private:
    void reloadItems();
    void showField();
    void onActivated(int index);
    void connectList();

    QPointer<Dataset> m_list;
    QPointer<Dataset> m_connectedList;
    QString m_keyField, m_listField;
    bool m_fromField = false; // list taken from a lookup field
};

// Drop-down list of fixed texts, each storing a code ("Новая", "Рабочая",
// "Завершена" storing 0, 10, 20). A value without an item shows nothing.
class DBComboBox : public QComboBox, public FieldBound {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);
    // `codes` in step with `texts`; without codes the texts themselves are stored.
    void setItems(const QStringList& texts, const QVariantList& codes = {});
    QVariantList codes() const { return m_codes; }

private:
    void showField();
    void onActivated(int index);
    QVariantList m_codes;
};

// Read-only text of the field, as a grid shows it.
class DBText : public QLineEdit, public FieldBound {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

private:
    void showField();
};

// Picture held in a blob field. An unreadable picture shows nothing.
class DBImage : public QLabel, public FieldBound {
    Q_OBJECT
public:
    explicit DBImage(QWidget* parent = nullptr);
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize pictureSize() const { return m_picture.size(); }
    // Stores a picture's bytes into the field; a text that is no picture is refused.
    bool setPictureBytes(const QByteArray& bytes);

private:
    void showField();
    QPixmap m_picture;
};

} // namespace kalvero
