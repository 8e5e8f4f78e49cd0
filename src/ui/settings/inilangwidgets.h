#pragma once
// Applies language files to windows and writes the language template, walking
// a window's components by objectName. Section = the window's objectName; keys
// W.Caption, W.C.Caption, W.C.Hint, W.C.Lines[i], W.C.Items[i], W.C.columns[i].
//
// What counts as a component's caption: QAction text (not for separators),
// QMenu/QGroupBox title, QLabel/QAbstractButton text, a tab page's tab text,
// a QString Q_PROPERTY named "caption", the window title of a named child window.
// Hint: toolTip (a tab page's tab tool tip); a hint that repeats its caption
// (which the template leaves out) follows a caption the file changes.
// Lines: QPlainTextEdit/QTextEdit.
// Items: QComboBox items, QTreeView nodes (column 0, whole tree in display order).
// Columns: QTableView horizontal header titles.
//
// A descendant that is a program window of its own (class "T" + its objectName)
// is not part of its parent window. Objects named "qt_..." are Qt's own parts.

#include "core/settings/inilang.h"

#include <QList>
#include <QObject>

class QWidget;

namespace kalvero {

// A text a window shows only at times (the caption it gives a dialog before
// showing it, the label it gives a field), kept as a named component of the
// window so that language files translate it like any other caption.
class LangText : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
public:
    LangText(const QString& name, const QString& text, QObject* owner);
    QString caption() const { return m_caption; }
    void setCaption(const QString& text);

signals:
    void captionChanged(const QString& text);

private:
    QString m_caption;
};

// Set this dynamic property to false on a combo box, memo, tree or grid whose
// entries are fixed choices or data: language files then neither rename nor list them.
inline constexpr char kLangItemsProperty[] = "langItems";
// Set this dynamic property to false on a label whose text is data (a path, a
// date, a count): language files then neither set nor list its caption.
inline constexpr char kLangCaptionProperty[] = "langCaption";
// Set this dynamic property to false on a control whose tool tip is shared by
// many controls and set through a named text elsewhere (the grids' filter and
// search rows): language files then neither set nor list its hint.
inline constexpr char kLangHintProperty[] = "langHint";

// A window of the program proper: class "T" + its objectName ("TFSmeta" named "FSmeta").
bool isProgramWindow(const QObject* object);

void applyLanguage(QWidget* window, const LangFile& file);
void applyLanguage(const QList<QWidget*>& windows, const LangFile& file);

// Writes the current texts of the given windows and non-visual modules into
// "Custom.lng" in the program folder, keeping every other key of that file.
// A file that cannot be written is reported with MsgError; returns false then.
bool writeLanguageTemplate(const QString& programFolder, const QList<QObject*>& windowsAndModules);
// The same into an open writer (nothing saved yet).
void writeLanguageSections(LangTemplateWriter& writer, const QList<QObject*>& windowsAndModules);

} // namespace kalvero
