/*
 * Walks a window's named descendants and, for each, picks the texts a language file carries
 * (caption, hint, memo lines, combo items, tree nodes, grid column titles) through getter and
 * setter pairs chosen by the component's Qt type. applyToComponent reads keys built as
 * section.name.Caption, .Hint or name plus an indexed list from a LangFile and sets only values it
 * finds non-empty. writeComponent reads the same texts back and hands them to a
 * LangTemplateWriter. Both sides go through captionOf, hintOf, memoTextOf, treeNodesOf and
 * indexedKey, and both skip components whose dynamic "lang..." property is false.
 */
#include "ui/settings/inilangwidgets.h"

#include "core/data/util.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <vector>

namespace kalvero {

namespace {

// Default handed to file.read for memo lines: getting it back means the key is absent and the line
// stays, while a key present with an empty value empties that line.
const QString kMemoSentinel = QStringLiteral("fsdef");

// A text of a component that language files read and set.
struct TextAccess {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
    // An access counts as present when it has a getter; every non-empty access built in this file
    // sets both getter and setter.
    explicit operator bool() const { return bool(get); }
};

// Named descendants in findChildren order, without the parts of nested program windows.
void collectComponents(const QObject* parent, QList<QObject*>& components) {
    // Pre-order and depth-first: a named child is appended before its own descendants, and unnamed
    // objects are still descended into.
    for (QObject* child : parent->children()) {
        // A nested program window is skipped with its whole subtree, since its texts belong under
        // its own section.
        if (isProgramWindow(child))
            continue;
        const QString name = child->objectName();
        // An unnamed object has no key to be read under, and "qt_" names are Qt's internal parts.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            components.append(child);
        collectComponents(child, components);
    }
}

QList<QObject*> componentsOf(const QObject* window) {
    QList<QObject*> components;
    collectComponents(window, components);
    return components;
}

// The tab widget showing `object` as a page, and its index there.
std::pair<QTabWidget*, int> tabPageOf(QObject* object) {
    // A QTabWidget keeps its pages in an internal QStackedWidget, so a page's parent is that stack
    // and the stack's parent the tab widget. An index of -1 yields a null tab widget, which
    // callers test.
    auto* page = qobject_cast<QWidget*>(object);
    auto* stack = page ? qobject_cast<QStackedWidget*>(page->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    const int index = tabs ? tabs->indexOf(page) : -1;
    return {index >= 0 ? tabs : nullptr, index};
}

// The tool tip Qt makes up from an action's text when none was set.
QString automaticToolTip(const QString& actionText) {
    // A throwaway action with this text and no tool tip of its own reports the tool tip Qt derives
    // from its text.
    const QAction probe(actionText);
    return probe.toolTip();
}

bool propertyOff(const QObject* c, const char* property) {
    const QVariant flag = c->property(property);
    // Only an explicit false switches a text off; an unset property gives an invalid QVariant and
    // leaves it on.
    return flag.isValid() && !flag.toBool();
}

// The checks run from concrete types to general ones, so a QLabel with a "caption" property still
// uses its text, and a window title is used only when nothing earlier matched. Separators return
// an empty access, so they are neither set nor written.
TextAccess captionOf(QObject* c) {
    if (propertyOff(c, kLangCaptionProperty))
        return {};
    if (auto* action = qobject_cast<QAction*>(c)) {
        if (action->isSeparator())
            return {};
        return {[action] { return action->text(); }, [action](const QString& t) { action->setText(t); }};
    }
    if (auto* menu = qobject_cast<QMenu*>(c))
        return {[menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); }};
    if (auto* box = qobject_cast<QGroupBox*>(c))
        return {[box] { return box->title(); }, [box](const QString& t) { box->setTitle(t); }};
    if (auto* label = qobject_cast<QLabel*>(c))
        return {[label] { return label->text(); }, [label](const QString& t) { label->setText(t); }};
    if (auto* button = qobject_cast<QAbstractButton*>(c))
        return {[button] { return button->text(); }, [button](const QString& t) { button->setText(t); }};
    if (auto [tabs, index] = tabPageOf(c); tabs)
        return {[tabs, index] { return tabs->tabText(index); },
                [tabs, index](const QString& t) { tabs->setTabText(index, t); }};
    // Our own widgets with a caption (the pop-up panel form) publish it as "caption".
    const QMetaObject* meta = c->metaObject();
    const int captionIndex = meta->indexOfProperty("caption");
    // Only a QString-typed property qualifies; LangText's "caption" Q_PROPERTY matches here, which
    // is how those named texts get translated.
    if (captionIndex >= 0 && meta->property(captionIndex).metaType().id() == QMetaType::QString) {
        return {[c] { return c->property("caption").toString(); },
                [c](const QString& t) { c->setProperty("caption", t); }};
    }
    if (auto* widget = qobject_cast<QWidget*>(c); widget && widget->isWindow())
        return {[widget] { return widget->windowTitle(); },
                [widget](const QString& t) { widget->setWindowTitle(t); }};
    return {};
}

// Order: action, tab page, tool button with a default action, then any widget. Objects that are
// none of these, such as a plain QObject, have no hint.
TextAccess hintOf(QObject* c) {
    if (propertyOff(c, kLangHintProperty))
        return {};
    if (auto* action = qobject_cast<QAction*>(c)) {
        // Only a tool tip that was set counts; Qt otherwise repeats the text.
        return {[action] {
                    const QString tip = action->toolTip();
                    return tip == automaticToolTip(action->text()) ? QString() : tip;
                },
                [action](const QString& t) { action->setToolTip(t); }};
    }
    if (auto [tabs, index] = tabPageOf(c); tabs)
        return {[tabs, index] { return tabs->tabToolTip(index); },
                [tabs, index](const QString& t) { tabs->setTabToolTip(index, t); }};
    if (auto* button = qobject_cast<QToolButton*>(c); button && button->defaultAction()) {
        // A tool button copies its action's tool tip, made up or not.
        return {[button] {
                    const QString tip = button->toolTip();
                    return tip == automaticToolTip(button->defaultAction()->text()) ? QString() : tip;
                },
                [button](const QString& t) { button->setToolTip(t); }};
    }
    if (auto* widget = qobject_cast<QWidget*>(c))
        return {[widget] { return widget->toolTip(); },
                [widget](const QString& t) { widget->setToolTip(t); }};
    return {};
}

bool itemsExcluded(const QObject* c) {
    return propertyOff(c, kLangItemsProperty);
}

// The tool tip as shown, whether set or made up by Qt.
QString shownHint(QObject* c) {
    // Unlike hintOf, this keeps a tool tip Qt made up, because followingHint compares it with
    // automaticToolTip of the old caption.
    if (auto* action = qobject_cast<QAction*>(c))
        return action->toolTip();
    if (auto [tabs, index] = tabPageOf(c); tabs)
        return tabs->tabToolTip(index);
    if (auto* widget = qobject_cast<QWidget*>(c))
        return widget->toolTip();
    return {};
}

// The hint a caption change brings with it: a hint that repeated the old
// caption (as it is or as Qt makes a tool tip of it) repeats the new one.
// Empty when the hint is a text of its own.
QString followingHint(const QString& hint, const QString& oldCaption, const QString& newCaption) {
    // Example: a button captioned "Print" with hint "Print" gets caption "Drucken" and no hint
    // key, so the hint becomes "Drucken". An empty or unchanged caption, or an empty hint, returns
    // empty and nothing is set.
    if (hint.isEmpty() || oldCaption.isEmpty() || oldCaption == newCaption)
        return {};
    if (hint == oldCaption)
        return newCaption;
    if (hint == automaticToolTip(oldCaption))
        return automaticToolTip(newCaption);
    return {};
}

// Both kinds are read and set as plain text, so formatting in a QTextEdit is not kept when the
// memo is rewritten.
TextAccess memoTextOf(QObject* c) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(c))
        return {[plain] { return plain->toPlainText(); },
                [plain](const QString& t) { plain->setPlainText(t); }};
    if (auto* rich = qobject_cast<QTextEdit*>(c))
        return {[rich] { return rich->toPlainText(); }, [rich](const QString& t) { rich->setPlainText(t); }};
    return {};
}

// Memo lines counted as a list of strings: an empty memo has none, and a
// final line break does not start another line.
struct MemoLines {
    QStringList lines;
    bool finalBreak = false;

    // Example: "a\nb\n" gives lines [a, b] with finalBreak true, and text() rebuilds "a\nb\n"; ""
    // gives no lines, so the memo has no keys.
    static MemoLines fromText(const QString& text) {
        MemoLines memo;
        if (text.isEmpty())
            return memo;
        memo.finalBreak = text.endsWith(u'\n');
        memo.lines = (memo.finalBreak ? text.chopped(1) : text).split(u'\n');
        return memo;
    }
    QString text() const { return lines.join(u'\n') + (finalBreak ? QStringLiteral("\n") : QString()); }
};

// Tree nodes of column 0 in display order (each node followed by its children).
// Persistent indexes keep pointing at their node if setting a text re-sorts the tree.
QList<QPersistentModelIndex> treeNodesOf(const QTreeView* tree) {
    // Stack-based walk: children are pushed in reverse row order so row 0 is popped first, giving
    // pre-order display order; the root itself is not listed. Example: A with child A1, then B,
    // gives A, A1, B.
    QList<QPersistentModelIndex> nodes;
    QAbstractItemModel* model = tree->model();
    if (!model)
        return nodes;
    std::vector<QModelIndex> pending{tree->rootIndex()};
    bool atRoot = true;
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        if (!atRoot)
            nodes.append(parent);
        atRoot = false;
        for (int row = model->rowCount(parent) - 1; row >= 0; --row) {
            const QModelIndex child = model->index(row, 0, parent);
            if (child.isValid())
                pending.push_back(child);
        }
    }
    return nodes;
}

bool setNodeText(const QPersistentModelIndex& node, const QString& text) {
    if (!node.isValid())
        return false;
    auto* model = const_cast<QAbstractItemModel*>(node.model());
    // DisplayRole is tried first, then EditRole, as models differ in the role setData accepts;
    // false when neither takes it or the node is gone.
    return model->setData(node, text, Qt::DisplayRole) || model->setData(node, text, Qt::EditRole);
}

void setColumnTitle(QAbstractItemModel* model, int column, const QString& text) {
    // Same fallback as setNodeText: EditRole is tried only when the model refuses DisplayRole for
    // the header.
    if (!model->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole))
        model->setHeaderData(column, Qt::Horizontal, text, Qt::EditRole);
}

QString indexedKey(const QString& prefix, const char* list, int index) {
    // Example: prefix "FStore.Grd_Tool", list ".columns[", index 2 gives
    // "FStore.Grd_Tool.columns[2]".
    return prefix + QLatin1String(list) + QString::number(index) + u']';
}

// Applying ------------------------------------------------------------------

void applyToComponent(QObject* c, const QString& section, const LangFile& file) {
    // Example prefix: section "FStore" and component "B_Post" give "FStore.B_Post".
    const QString prefix = section + u'.' + c->objectName();
    const auto read = [&](const QString& key) { return file.read(section, key); };

    TextAccess hint = hintOf(c);
    QString hintValue = read(prefix + QLatin1String(".Hint"));
    // The old caption and shown hint are taken before caption.set, because an action's made-up
    // tool tip changes with its text.
    if (TextAccess caption = captionOf(c)) {
        const QString value = read(prefix + QLatin1String(".Caption"));
        if (!value.isEmpty()) {
            const QString oldCaption = caption.get();
            const QString oldHint = shownHint(c);
            caption.set(value);
            // The template has no key for a hint that repeats its caption.
            if (hintValue.isEmpty())
                hintValue = followingHint(oldHint, oldCaption, value);
        }
    }
    // Without a hint key or a following hint the current hint is left as it is.
    if (hint && !hintValue.isEmpty())
        hint.set(hintValue);
    // Excluded items stop here, after caption and hint were already applied.
    if (itemsExcluded(c))
        return;

    if (TextAccess memo = memoTextOf(c)) {
        MemoLines memoLines = MemoLines::fromText(memo.get());
        bool changed = false;
        // Only lines the memo already has are looked up: a file can change lines but never adds
        // any.
        for (int i = 0; i < memoLines.lines.size(); ++i) {
            // The sentinel tells a missing key from one that empties the line.
            const QString value = file.read(section, indexedKey(prefix, ".lines[", i), kMemoSentinel);
            if (value == kMemoSentinel)
                continue;
            memoLines.lines[i] = value;
            changed = true;
        }
        if (changed)
            memo.set(memoLines.text());
    } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
        // Items are looked up only up to the current count; an empty value leaves the item's text.
        for (int i = 0; i < combo->count(); ++i) {
            const QString value = read(indexedKey(prefix, ".items[", i));
            if (!value.isEmpty())
                combo->setItemText(i, value);
        }
    } else if (auto* tree = qobject_cast<QTreeView*>(c)) {
        // Node i is matched by its position in display order, so the key refers to a different
        // node if the tree's shape differs from when the template was written.
        const QList<QPersistentModelIndex> nodes = treeNodesOf(tree);
        for (int i = 0; i < nodes.size(); ++i) {
            const QString value = read(indexedKey(prefix, ".items[", i));
            if (!value.isEmpty())
                setNodeText(nodes.at(i), value);
        }
    } else if (auto* grid = qobject_cast<QTableView*>(c); grid && grid->model()) {
        QAbstractItemModel* model = grid->model();
        for (int i = 0; i < model->columnCount(); ++i) {
            const QString value = read(indexedKey(prefix, ".columns[", i));
            if (!value.isEmpty())
                setColumnTitle(model, i, value);
        }
    }
}

// Writing -------------------------------------------------------------------

bool captionWorthWriting(const QString& caption, const QString& name) {
    // Skips empty captions, captions still equal to the object's name, and a lone "-".
    return !caption.isEmpty() && caption != name && caption != QLatin1String("-");
}

// Caption and hint are written independently, and a hint only when non-empty, which for actions
// and tool buttons means a tool tip that was set rather than made up.
void writeComponent(LangTemplateWriter& writer, QObject* c, const QString& section) {
    const QString name = c->objectName();
    const QString prefix = section + u'.' + name;

    if (TextAccess caption = captionOf(c)) {
        const QString text = caption.get();
        if (captionWorthWriting(text, name))
            writer.write(section, prefix + QLatin1String(".Caption"), text);
    }
    if (TextAccess hint = hintOf(c)) {
        const QString text = hint.get();
        if (!text.isEmpty())
            writer.write(section, prefix + QLatin1String(".Hint"), text);
    }
    if (itemsExcluded(c))
        return;

    if (TextAccess memo = memoTextOf(c)) {
        // Writing stops at the first line equal to the component's name; later lines get no key.
        const QStringList lines = MemoLines::fromText(memo.get()).lines;
        // A memo still showing its own name holds no text worth translating.
        for (int i = 0; i < lines.size() && lines.at(i) != name; ++i)
            writer.write(section, indexedKey(prefix, ".Lines[", i), lines.at(i));
    } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
        // Every item is written, even one with empty text.
        for (int i = 0; i < combo->count(); ++i)
            writer.write(section, indexedKey(prefix, ".Items[", i), combo->itemText(i));
    } else if (auto* tree = qobject_cast<QTreeView*>(c)) {
        const QList<QPersistentModelIndex> nodes = treeNodesOf(tree);
        for (int i = 0; i < nodes.size(); ++i)
            writer.write(section, indexedKey(prefix, ".Items[", i),
                         nodes.at(i).data(Qt::DisplayRole).toString());
    } else if (auto* grid = qobject_cast<QTableView*>(c); grid && grid->model()) {
        const QAbstractItemModel* model = grid->model();
        for (int i = 0; i < model->columnCount(); ++i)
            writer.write(section, indexedKey(prefix, ".columns[", i),
                         model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
    }
}

} // namespace

// Parented to the owner and named, so componentsOf on the owner finds it and captionOf reaches it
// through its "caption" property.
LangText::LangText(const QString& name, const QString& text, QObject* owner)
    : QObject(owner), m_caption(text) {
    setObjectName(name);
}

void LangText::setCaption(const QString& text) {
    // No signal when the text is unchanged.
    if (text == m_caption)
        return;
    m_caption = text;
    emit captionChanged(text);
}

// True only for a widget whose name starts with "F" and whose class, namespace removed, is "T"
// followed by that name.
bool isProgramWindow(const QObject* object) {
    const QString name = object->objectName();
    // The class name without its namespace: "kalvero::TFSmeta" is "TFSmeta".
    const QString className =
        QString::fromLatin1(object->metaObject()->className()).section(QStringLiteral("::"), -1);
    // For a class without a namespace, section with index -1 returns the whole class name.
    return object->isWidgetType() && name.startsWith(u'F') && className == u'T' + name;
}

void applyLanguage(QWidget* window, const LangFile& file) {
    // An unnamed window has no section, so nothing is applied.
    if (!window || window->objectName().isEmpty())
        return;
    const QString section = window->objectName();
    // The window's own title key is section plus ".Caption", e.g. "FStore.Caption"; the window
    // itself is not among its components.
    const QString caption = file.read(section, section + QLatin1String(".Caption"));
    if (!caption.isEmpty())
        window->setWindowTitle(caption);
    for (QObject* component : componentsOf(window))
        applyToComponent(component, section, file);
}

// Windows are handled in list order, each under its own section; null entries are passed on and
// skipped by the overload above.
void applyLanguage(const QList<QWidget*>& windows, const LangFile& file) {
    for (QWidget* window : windows)
        applyLanguage(window, file);
}

// Null and unnamed owners are skipped; a non-widget module gets no title key, only its components'
// keys.
void writeLanguageSections(LangTemplateWriter& writer, const QList<QObject*>& windowsAndModules) {
    for (QObject* owner : windowsAndModules) {
        if (!owner || owner->objectName().isEmpty())
            continue;
        const QString section = owner->objectName();
        if (auto* window = qobject_cast<QWidget*>(owner);
            window && captionWorthWriting(window->windowTitle(), section))
            writer.write(section, section + QLatin1String(".Caption"), window->windowTitle());
        for (QObject* component : componentsOf(owner)) {
            // Output fields show data, not interface text.
            if (component->objectName().startsWith(QLatin1String("out")))
                continue;
            writeComponent(writer, component, section);
        }
    }
}

// The writer is built on the template's path in the program folder and saved once after all
// sections are written; on failure the path is shown with native separators together with the
// writer's error string.
bool writeLanguageTemplate(const QString& programFolder, const QList<QObject*>& windowsAndModules) {
    LangTemplateWriter writer(langFilePath(programFolder, kLangFileTemplate));
    writeLanguageSections(writer, windowsAndModules);
    if (writer.save())
        return true;
    MsgError(QStringLiteral("Не удалось записать файл %1\n%2")
                 .arg(QDir::toNativeSeparators(writer.filePath()), writer.errorString()));
    return false;
}

} // namespace kalvero
