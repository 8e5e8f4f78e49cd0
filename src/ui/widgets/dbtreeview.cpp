/*
 * Shows a dataset whose records point at their parent through an id/parent-id pair of integer
 * fields as a tree, and keeps the tree and the dataset's current record in step. DBTreeModel keeps
 * all nodes in one flat vector addressed by internalId, with child lists and cached row numbers. A
 * removed node keeps its slot but is marked parent -2. TDBTreeView builds that model in one pass
 * (RebuildTree, buildNodes), moves the dataset to the record of the selected node (selectionStep),
 * and turns insert, delete, edit and inline caption changes into dataset writes, patching the
 * model rather than rebuilding it where it can. While the view itself moves or writes the dataset,
 * ChangingScope sets m_changing, and dataset notifications and current-item changes are ignored.
 * Each built node has a TFieldDataItem holding the texts of the stored fields, found through an id
 * index that is built lazily.
 */
#include "ui/widgets/dbtreeview.h"

#include "core/data/dataset.h"
#include "core/data/formatfloat.h"
#include "core/data/util.h"
#include "ui/widgets/dataguard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <optional>

namespace kalvero {

namespace {

const QString kNewItemCaption = QStringLiteral("New item");
const QString kSyncError =
    QStringLiteral("Impossible to synchronize data tree: possibly dataset have been changed!");

} // namespace

// The id comes first, then the stored texts. For example, id 7 with stored {"A","B"} gives
// {"7","A","B"}.
QStringList TFieldDataItem::Values() const {
    QStringList values;
    values.reserve(stored.size() + 1);
    values << QString::number(id);
    values << stored;
    return values;
}

// ---------------------------------------------------------------------------
// DBTreeModel

DBTreeModel::DBTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void DBTreeModel::resetNodes(QVector<Node> nodes, QVector<int> top) {
    beginResetModel();
    m_nodes = std::move(nodes);
    m_top = std::move(top);
    // After a reset every node in the vector is live.
    m_alive = int(m_nodes.size());
    endResetModel();
}

void DBTreeModel::clear() {
    resetNodes({}, {});
}

const QVector<int>& DBTreeModel::childList(int parentNode) const {
    // -1 stands for the invisible root, whose children are the top-level list.
    return parentNode < 0 ? m_top : m_nodes[parentNode].children;
}

QVector<int>& DBTreeModel::childList(int parentNode) {
    return parentNode < 0 ? m_top : m_nodes[parentNode].children;
}

bool DBTreeModel::validNode(const QModelIndex& index) const {
    // This is only a range check. A removed node keeps its slot in the vector and still passes.
    return index.isValid() && index.model() == this && index.internalId() < quintptr(m_nodes.size());
}

QModelIndex DBTreeModel::indexOfNode(int node) const {
    // The row comes from the node's cached row, which renumber keeps equal to its position in the
    // parent's list.
    return node < 0 ? QModelIndex() : createIndex(m_nodes[node].row, 0, quintptr(node));
}

void DBTreeModel::renumber(const QVector<int>& list) {
    // Once an entry leaves a child list, the later siblings' cached rows must shift down, or
    // indexOfNode and parent would report stale rows.
    for (int i = 0; i < list.size(); ++i)
        m_nodes[list[i]].row = i;
}

QModelIndex DBTreeModel::appendNode(const QModelIndex& parent, qint64 id, const QString& caption) {
    // An invalid or foreign parent index adds the node at top level.
    const int parentNode = validNode(parent) ? int(parent.internalId()) : -1;
    const int row = int(childList(parentNode).size());
    beginInsertRows(parentNode < 0 ? QModelIndex() : parent, row, row);
    Node node;
    node.id = id;
    node.caption = caption;
    node.parent = parentNode;
    node.row = row;
    // The new node's slot number becomes its internalId. The vector only grows, so the ids of
    // existing nodes stay valid.
    const int n = int(m_nodes.size());
    m_nodes.append(std::move(node)); // may move the child lists: take the reference afterwards
    childList(parentNode).append(n);
    ++m_alive;
    endInsertRows();
    return indexOfNode(n);
}

void DBTreeModel::removeNode(const QModelIndex& index) {
    if (!validNode(index))
        return;
    const int n = int(index.internalId());
    const int parentNode = m_nodes[n].parent;
    const int row = m_nodes[n].row;
    // The parent index is taken before the sibling list changes, as the row removal must be
    // announced against the old structure.
    beginRemoveRows(parent(index), row, row);
    QVector<int>& siblings = childList(parentNode);
    siblings.remove(row);
    renumber(siblings);
    QVector<int> pending{n};
    // The whole subtree is detached iteratively. Each node loses its children, is marked -2, and
    // counts once against m_alive.
    while (!pending.isEmpty()) {
        const int gone = pending.takeLast();
        pending += m_nodes[gone].children;
        m_nodes[gone].children.clear();
        m_nodes[gone].parent = -2; // unreachable from now on
        --m_alive;
    }
    endRemoveRows();
}

qint64 DBTreeModel::nodeId(const QModelIndex& node) const {
    // An invalid index reads as id 0.
    return validNode(node) ? m_nodes[int(node.internalId())].id : 0;
}

QString DBTreeModel::caption(const QModelIndex& node) const {
    return validNode(node) ? m_nodes[int(node.internalId())].caption : QString();
}

void DBTreeModel::setCaption(const QModelIndex& node, const QString& caption) {
    if (!validNode(node))
        return;
    m_nodes[int(node.internalId())].caption = caption;
    emit dataChanged(node, node, {Qt::DisplayRole, Qt::EditRole});
}

qint64 DBTreeModel::maxId(qint64 none) const {
    bool any = false;
    qint64 best = none;
    for (const Node& node : m_nodes) {
        if (node.parent == -2)
            continue;
        // Removed nodes are skipped. For example, live ids 3, 9 and 4 give 9, and no live node
        // gives `none`.
        if (!any || node.id > best)
            best = node.id;
        any = true;
    }
    return best;
}

QModelIndex DBTreeModel::findNode(qint64 id) const {
    // This is a depth-first search from the top level. Children are pushed in reverse so they are
    // visited in row order, and the first node with the id wins when ids repeat. Detached nodes
    // cannot be reached, so they are never found.
    QVector<int> pending(m_top.rbegin(), m_top.rend());
    while (!pending.isEmpty()) {
        const int n = pending.takeLast();
        if (m_nodes[n].id == id)
            return indexOfNode(n);
        const QVector<int>& children = m_nodes[n].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.append(*it);
    }
    return {};
}

QModelIndex DBTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // There is only column 0.
    if (column != 0 || row < 0)
        return {};
    if (parent.isValid() && !validNode(parent))
        return {};
    const QVector<int>& list = childList(parent.isValid() ? int(parent.internalId()) : -1);
    if (row >= list.size())
        return {};
    return createIndex(row, 0, quintptr(list[row]));
}

QModelIndex DBTreeModel::parent(const QModelIndex& child) const {
    if (!validNode(child))
        return {};
    return indexOfNode(m_nodes[int(child.internalId())].parent);
}

int DBTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_top.size());
    // A cell in any column other than 0 has no children.
    if (!validNode(parent) || parent.column() != 0)
        return 0;
    return int(m_nodes[int(parent.internalId())].children.size());
}

int DBTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool DBTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant DBTreeModel::data(const QModelIndex& index, int role) const {
    if (!validNode(index))
        return {};
    const Node& node = m_nodes[int(index.internalId())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node.caption;
    case Qt::UserRole:
        // UserRole gives the record id that the node stands for.
        return node.id;
    default:
        return {};
    }
}

bool DBTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!validNode(index))
        return false;
    // DisplayRole changes only the node's caption and never writes the dataset.
    if (role == Qt::DisplayRole) { // a new text for the node only (language files)
        setCaption(index, value.toString());
        return true;
    }
    if (role != Qt::EditRole || !m_editable)
        return false;
    // EditRole is passed on to the view through captionEdited. The callback writes the dataset and
    // then sets the caption itself. The result is true even when no callback is set.
    if (captionEdited)
        captionEdited(index, value.toString());
    return true;
}

Qt::ItemFlags DBTreeModel::flags(const QModelIndex& index) const {
    if (!validNode(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable)
        f |= Qt::ItemIsEditable;
    if (m_nodes[int(index.internalId())].children.isEmpty())
        f |= Qt::ItemNeverHasChildren;
    return f;
}

// ---------------------------------------------------------------------------
// TDBTreeView

struct TDBTreeView::ChangingScope {
    // Leaving the scope sets the flag to false rather than restoring its earlier value, so a
    // nested scope ends the outer one's protection too. EditNode sets it again after RebuildTree
    // for this reason.
    explicit ChangingScope(TDBTreeView* view) : m_view(view) { m_view->m_changing = true; }
    ~ChangingScope() { m_view->m_changing = false; }
    TDBTreeView* m_view;
};

namespace {

// Keeps the dataset's controls disabled for a scope, also when it is left by an exception.
class ControlsDisabled {
public:
    // The dataset's controls are enabled again when the scope ends.
    explicit ControlsDisabled(Dataset* dataset) : m_dataset(dataset) { m_dataset->disableControls(); }
    ~ControlsDisabled() { m_dataset->enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    Dataset* m_dataset;
};

} // namespace

TDBTreeView::TDBTreeView(QWidget* parent) : QTreeView(parent), m_model(new DBTreeModel(this)) {
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_model->captionEdited = [this](const QModelIndex& node, const QString& text) {
        // Inline edits reach the dataset through onCaptionEdited, run inside runDataAction like
        // the other commands.
        runDataAction([&] { onCaptionEdited(node, text); });
    };
    // This turns on model editing and the click and key edit triggers.
    setReadOnly(false);
}

TDBTreeView::~TDBTreeView() {
    // The dataset can outlive the view, so its signals are cut from this view here.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
}

bool TDBTreeView::isIntegerField(const Field& field) {
    switch (field.type) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString TDBTreeView::fieldText(const QVariant& value) {
    // A null value shows as empty text.
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    case QMetaType::QDate:
        return DateToStr(value.toDate());
    case QMetaType::QDateTime:
        // A date-time shows its date the same way as a plain date, followed by the time as
        // hh:mm:ss.
        return DateToStr(value.toDate()) + u' ' +
               value.toDateTime().time().toString(QStringLiteral("hh:mm:ss"));
    default:
        return value.toString();
    }
}

bool TDBTreeView::datasetOpen() const {
    return m_dataset && m_dataset->isActive();
}

bool TDBTreeView::editingAllowed() const {
    return !m_readOnly && datasetOpen();
}

void TDBTreeView::warn(const QString& text) const {
    // Every message passed here starts with ": ", so it reads after the view's object name.
    MsgWarning(objectName() + text);
}

// --- properties -------------------------------------------------------------

void TDBTreeView::setDataSource(Dataset* dataset) {
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    // Everything from the previous dataset is dropped before the new one is connected.
    m_datasetWasActive = false;
    m_activationPending = m_skipNextReset = false;
    m_dataItems.clear();
    m_firstItemOf.clear();
    m_model->clear();
    if (!m_dataset)
        return;
    connectDataset();
    if (m_dataset->isActive()) {
        m_datasetWasActive = true;
        // An already open dataset is built at once, without trying to keep a current id.
        runDataAction([this] { RebuildTree(false); });
    }
}

void TDBTreeView::connectDataset() {
    // fieldChanged always comes with rowChanged: one notification is enough.
    connect(m_dataset, &Dataset::dataReset, this, &TDBTreeView::onDataReset);
    connect(m_dataset, &Dataset::rowChanged, this, &TDBTreeView::onDatasetChanged);
    connect(m_dataset, &Dataset::rowInserted, this, &TDBTreeView::onDatasetChanged);
    connect(m_dataset, &Dataset::rowRemoved, this, &TDBTreeView::onDatasetChanged);
    connect(m_dataset, &Dataset::stateChanged, this, &TDBTreeView::onStateChanged);
    // When the dataset is destroyed, only the built data is dropped. The QPointer already reads
    // null afterwards.
    connect(m_dataset, &QObject::destroyed, this, [this] {
        m_dataItems.clear();
        m_firstItemOf.clear();
        m_model->clear();
    });
}

bool TDBTreeView::acceptIdFieldName(const QString& name, const QString& otherName) {
    // The type is checked only when the dataset is open and not loading. An unknown name passes
    // here and is caught by CheckFields at build time.
    if (datasetOpen() && !m_loading && !name.isEmpty()) {
        const Field* field = m_dataset->field(name);
        if (field && !isIntegerField(*field)) {
            warn(QStringLiteral(": Incorrect field type"));
            return false;
        }
    }
    // The comparison is case-sensitive here, and two empty names count as the same.
    if (name == otherName) {
        warn(QStringLiteral(": IDField and ParendIDField cann't refer to the same field!"));
        return false;
    }
    return true;
}

void TDBTreeView::setIDField(const QString& name) {
    if (!acceptIdFieldName(name, m_parentIdField))
        return;
    m_idField = name;
    // A new identity field changes the meaning of every id, so the current id is not kept.
    if (datasetOpen())
        RebuildTree(false);
}

void TDBTreeView::setParentIDField(const QString& name) {
    if (!acceptIdFieldName(name, m_idField))
        return;
    m_parentIdField = name;
    if (datasetOpen())
        RebuildTree(false);
}

void TDBTreeView::setDisplayField(const QString& name) {
    m_displayField = name;
    if (datasetOpen())
        RebuildTree(true);
}

void TDBTreeView::setStoredFieldsList(const QStringList& names) {
    m_storedFields = names;
    if (datasetOpen())
        RebuildTree(true);
}

void TDBTreeView::setBuildMethod(TBuildMethod method) {
    m_buildMethod = method;
    if (datasetOpen())
        RebuildTree(true);
}

void TDBTreeView::setRootID(qint64 id) {
    m_rootId = id;
    // This is called even when the dataset is closed. CheckFields then returns false without a
    // warning, so nothing happens.
    RebuildTree(false);
}

void TDBTreeView::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_model->setEditable(!readOnly);
    // When editable, a click on the selected node or the edit key opens the inline editor.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

// --- notifications ------------------------------------------------------------

void TDBTreeView::onStateChanged(DatasetState state) {
    const bool active = state != DatasetState::Inactive;
    // Only a change between inactive and active matters. Changes between active states are handled
    // by the row and reset notifications.
    if (active == m_datasetWasActive)
        return;
    m_datasetWasActive = active;
    if (active) {
        // With the controls disabled the opening is announced by the reset
        // that enabling them sends; otherwise that reset follows at once and
        // has nothing new to show.
        m_activationPending = m_dataset->controlsDisabled();
        m_skipNextReset = !m_activationPending;
        if (!m_activationPending)
            runDataAction([this] { RebuildTree(false); });
    } else {
        // On close, the tree, stored items and id index are dropped together so that none of them
        // outlives the records.
        m_dataItems.clear();
        m_firstItemOf.clear();
        m_model->clear();
    }
}

void TDBTreeView::onDataReset() {
    // Resets caused by the view's own writes are ignored.
    if (m_changing)
        return;
    if (m_skipNextReset) {
        m_skipNextReset = false;
        return;
    }
    if (m_activationPending) {
        m_activationPending = false;
        if (datasetOpen())
            runDataAction([this] { RebuildTree(false); });
        return;
    }
    // Any other reset is treated like a row change: a full rebuild that keeps the current id.
    onDatasetChanged();
}

void TDBTreeView::onDatasetChanged() {
    if (m_changing || !datasetOpen())
        return;
    // Any row change, insert or removal rebuilds the whole tree. Changes made inside a
    // ChangingScope are patched into the model by the command itself instead.
    runDataAction([this] { RebuildTree(true); });
}

// --- building -------------------------------------------------------------------

bool TDBTreeView::CheckFields() {
    // A closed dataset fails without a warning. The other checks warn about the first problem
    // found, in this order.
    if (!datasetOpen())
        return false;
    const Field* id = m_dataset->field(m_idField);
    if (m_idField.isEmpty() || !id || !isIntegerField(*id)) {
        warn(QStringLiteral(": IDField not defined or of incorrect type"));
        return false;
    }
    const Field* parent = m_dataset->field(m_parentIdField);
    if (m_parentIdField.isEmpty() || !parent || !isIntegerField(*parent)) {
        warn(QStringLiteral(": ParentIDField not defined or of incorrect type"));
        return false;
    }
    if (m_displayField.isEmpty() || !m_dataset->field(m_displayField)) {
        warn(QStringLiteral(": DisplayField not defined"));
        return false;
    }
    // Unlike acceptIdFieldName, this check ignores case.
    if (m_idField.toUpper() == m_parentIdField.toUpper()) {
        warn(QStringLiteral(": IDField and ParendIDField cann't refer to the same field!"));
        return false;
    }
    return true;
}

qint64 TDBTreeView::currentRecordId() const {
    // A null id reads as 0.
    return m_dataset->value(m_idField).toLongLong();
}

void TDBTreeView::RebuildTree(bool keepCurrentId) {
    if (!CheckFields())
        return;
    {
        ChangingScope changing(this);
        ControlsDisabled disabled(m_dataset);

        std::optional<qint64> keptId;
        if (keepCurrentId) {
            // With no nodes yet, the root id is the one kept. Without a current record, or with a
            // null id, nothing is kept and the first top-level node is selected.
            if (m_model->nodeCount() == 0)
                keptId = m_rootId;
            else if (m_dataset->recNo() >= 0 && !m_dataset->value(m_idField).isNull())
                keptId = currentRecordId();
        }

        buildNodes();
        if (m_model->rowCount() > 0)
            expand(m_model->index(0, 0));

        QModelIndex select = m_model->index(0, 0);
        if (keptId) {
            // The kept record is normally the current one already: the dataset
            // is only moved when it is not (and never while it is being edited).
            bool found = m_dataset->recNo() >= 0 && !m_dataset->value(m_idField).isNull() &&
                         currentRecordId() == *keptId;
            if (!found && !m_dataset->isEditing())
                found = m_dataset->locate(m_idField, *keptId);
            // If the record is not in the tree (for example, it does not reach the root), findNode
            // gives an invalid index and nothing is selected.
            if (found)
                select = m_model->findNode(currentRecordId());
        }
        if (select.isValid())
            setCurrentIndex(select);
    }
    // The callback runs after the scope, with the dataset's controls enabled again and m_changing
    // cleared.
    if (OnRebuildTree)
        OnRebuildTree(this);
}

// Every level in one pass: the rows are grouped by parent identifier once
// (keeping record order), then the nodes are made level by level from those
// groups. Each record becomes at most one node, so records that never reach
// the root, and cycles, are left out without hanging the build.
void TDBTreeView::buildNodes() {
    const Dataset& ds = *m_dataset;
    const int idIndex = ds.fieldIndex(m_idField);
    const int parentIndex = ds.fieldIndex(m_parentIdField);
    const int displayIndex = ds.fieldIndex(m_displayField);
    QVector<int> storedIndexes;
    for (const QString& name : m_storedFields)
        storedIndexes << ds.fieldIndex(name);
    // Filtering compares "PARENT = n", which an empty parent never passes;
    // reading raw takes an empty parent as 0.
    const bool emptyParentIsZero = m_buildMethod == bmRaw;
    // The record being inserted has no saved values yet, so it is left out of the tree.
    const int unsavedRecNo = ds.state() == DatasetState::Insert ? ds.recNo() : -1;

    struct Record {
        qint64 id;
        int row;
        int next; // next record with the same parent, -1 at the end
    };
    struct Chain {
        int first, last;
    };
    const int count = ds.recordCount();
    QVector<Record> records;
    records.reserve(count);
    QHash<qint64, Chain> byParent;
    for (int recNo = 0; recNo < count; ++recNo) {
        const int row = ds.rowOfRecNo(recNo);
        // Records without a row are skipped.
        if (row < 0 || recNo == unsavedRecNo)
            continue;
        const QVariant parentValue = ds.rowValue(row, parentIndex);
        if (parentValue.isNull() && !emptyParentIsZero)
            continue;
        const qint64 parent = parentValue.toLongLong();
        const int k = int(records.size());
        records.append({ds.rowValue(row, idIndex).toLongLong(), row, -1});
        // Records are chained per parent id in record order, so each node's children keep the
        // dataset's order.
        auto chain = byParent.find(parent);
        if (chain == byParent.end()) {
            byParent.insert(parent, {k, k});
        } else {
            records[chain->last].next = k;
            chain->last = k;
        }
    }

    QVector<DBTreeModel::Node> nodes;
    nodes.reserve(records.size());
    QVector<TFieldDataItem> items;
    items.reserve(records.size());
    // used marks records already placed. A record whose id repeats is placed under the first node
    // that reaches its parent id.
    QVector<bool> used(records.size(), false);
    auto appendChildren = [&](qint64 parentId, int parentNode, QVector<int>& list) {
        const auto chain = byParent.constFind(parentId);
        if (chain == byParent.constEnd())
            return;
        for (int k = chain->first; k >= 0; k = records[k].next) {
            if (used[k])
                continue;
            used[k] = true;
            const Record& record = records[k];
            DBTreeModel::Node node;
            node.id = record.id;
            node.caption = fieldText(ds.rowValue(record.row, displayIndex));
            node.parent = parentNode;
            node.row = int(list.size());
            list.append(int(nodes.size()));
            nodes.append(std::move(node));
            TFieldDataItem item;
            item.id = record.id;
            for (int fi : storedIndexes)
                item.stored << (fi < 0 ? QString() : fieldText(ds.rowValue(record.row, fi)));
            items.append(std::move(item));
        }
    };
    QVector<int> top;
    appendChildren(m_rootId, -1, top);
    // nodes grows while this loop runs, so the build goes breadth-first until no level adds nodes.
    // For example, with root 0 and records (1,0), (2,1), (3,1): node 0 has id 1 with children
    // nodes 1 and 2.
    for (int n = 0; n < nodes.size(); ++n) {
        QVector<int> children;
        appendChildren(nodes[n].id, n, children);
        nodes[n].children = std::move(children);
    }

    // Items are appended in step with the nodes, so item n belongs to node n. The id index is
    // cleared so it is rebuilt lazily.
    m_dataItems = std::move(items);
    m_firstItemOf.clear();
    m_model->resetNodes(std::move(nodes), std::move(top));
}

// --- selection -------------------------------------------------------------------

QModelIndex TDBTreeView::Selected() const {
    const QModelIndex current = currentIndex();
    // The current index counts only while it is also selected.
    return current.isValid() && selectionModel()->isSelected(current) ? current : QModelIndex();
}

void TDBTreeView::setSelected(const QModelIndex& node) {
    if (node.isValid())
        setCurrentIndex(node);
}

void TDBTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // The base class runs first. Moves made by the view itself, and the loss of the current index,
    // do not move the dataset.
    if (m_changing || !current.isValid())
        return;
    runDataAction([&] { selectionStep(current); });
}

bool TDBTreeView::locateId(qint64 id) {
    // The dataset is left in place if it is already on that id, so a record being edited is not
    // moved.
    if (m_dataset->recNo() >= 0 && !m_dataset->value(m_idField).isNull() && currentRecordId() == id)
        return true;
    return m_dataset->locate(m_idField, id);
}

void TDBTreeView::selectionStep(const QModelIndex& node) {
    // changed is emitted even when the dataset is closed.
    emit changed(node);
    ChangingScope changing(this);
    // The dataset's move happens inside the scope, so its notifications do not trigger a rebuild.
    if (!datasetOpen())
        return;
    // If the node's record is not found, the dataset goes to its first record.
    if (!locateId(m_model->nodeId(node)))
        m_dataset->first();
}

void TDBTreeView::SelectCurrentNode() {
    if (!datasetOpen() || m_dataset->recNo() < 0 || m_dataset->value(m_idField).isNull())
        return;
    const QModelIndex node = m_model->findNode(currentRecordId());
    if (node.isValid())
        setCurrentIndex(node);
}

// --- stored fields -----------------------------------------------------------------

QString TDBTreeView::GetStoredField(const QModelIndex& node, const QString& field) const {
    int position = -1;
    // The position of the stored field is found by a case-insensitive match. An unknown name or an
    // invalid node gives empty text.
    for (int i = 0; i < m_storedFields.size() && position < 0; ++i)
        if (m_storedFields[i].compare(field, Qt::CaseInsensitive) == 0)
            position = i;
    if (position < 0 || !node.isValid())
        return QString();
    // The id index is built on first use, scanning backwards so that the lowest item of each id is
    // the one kept. It is a cache, which is why the const method writes it.
    if (m_firstItemOf.isEmpty() && !m_dataItems.isEmpty()) {
        auto& index = const_cast<QHash<qint64, int>&>(m_firstItemOf);
        for (int i = int(m_dataItems.size()) - 1; i >= 0; --i)
            index.insert(m_dataItems[i].id, i);
    }
    const int entry = m_firstItemOf.value(m_model->nodeId(node), -1);
    // value returns empty text when the item has fewer texts than the position.
    return entry < 0 ? QString() : m_dataItems[entry].stored.value(position);
}

TFieldDataItem TDBTreeView::readDataItem(qint64 id) const {
    TFieldDataItem item;
    item.id = id;
    // These are the stored fields of the dataset's current record, so the dataset must already be
    // on the record for this id.
    for (const QString& name : m_storedFields)
        item.stored << fieldText(m_dataset->value(name));
    return item;
}

QModelIndex TDBTreeView::appendNodeWithItem(const QModelIndex& parentNode, qint64 id,
                                            const QString& caption) {
    m_dataItems.append(readDataItem(id));
    // The index is updated only once it has been built, and an existing entry for the id is kept.
    // An unbuilt index picks up the new item later.
    if (!m_firstItemOf.isEmpty() && !m_firstItemOf.contains(id))
        m_firstItemOf.insert(id, int(m_dataItems.size()) - 1);
    return m_model->appendNode(parentNode, id, caption);
}

// --- editing commands ------------------------------------------------------------------

void TDBTreeView::InsertNode(const QModelIndex& parentNode) {
    if (m_readOnly || !datasetOpen())
        return;
    QString caption = kNewItemCaption;
    bool allow = true;
    if (OnInsertingNode)
        OnInsertingNode(this, caption, allow);
    if (!allow)
        return;

    // The parent is held as a persistent index so it stays correct across the dataset and model
    // changes below.
    const QPersistentModelIndex parent(parentNode);
    const qint64 parentId = parent.isValid() ? m_model->nodeId(parent) : m_rootId;
    QModelIndex node;
    {
        ChangingScope changing(this);
        m_dataset->insert();
        m_dataset->setValue(m_displayField, caption);
        m_dataset->setValue(m_parentIdField, parentId);
        // The id is one above the largest live id in the tree, not in the dataset. For example,
        // ids 1, 4 and 9 give 10, and an empty tree gives 1.
        const qint64 newId = m_model->nodeCount() == 0 ? 1 : m_model->maxId(0) + 1;
        m_dataset->setValue(m_idField, newId);
        m_dataset->post();
        // The caption is read back from the dataset after posting, so the node shows the text as
        // stored.
        node = appendNodeWithItem(parent, currentRecordId(), fieldText(m_dataset->value(m_displayField)));
    }
    // This runs outside the scope, so selectionStep runs. It finds the dataset already on the new
    // record, and then the inline editor opens.
    setCurrentIndex(node);
    edit(node);
}

void TDBTreeView::DeleteNode(const QModelIndex& node) {
    if (m_readOnly || !datasetOpen() || !node.isValid())
        return;
    bool allow = true;
    if (OnDeletingNode)
        OnDeletingNode(this, allow);
    if (!allow)
        return;
    {
        ChangingScope changing(this);
        // collectSubtree sets the mark when any node has to stay.
        m_rebuildMark = false;
        QList<QPersistentModelIndex> going;
        QList<qint64> keys;
        collectSubtree(QPersistentModelIndex(node), going, keys);
        // The records of the subtree go in one transaction, deepest first: all
        // of them, or none and the tree stays as it was.
        m_dataset->removeRows(keys);
        for (const QPersistentModelIndex& gone : going)
            if (gone.isValid())
                m_model->removeNode(gone);
        SelectCurrentNode();
    }
    if (m_rebuildMark)
        RebuildTree(true);
}

// Collects the records of `node`'s subtree, deepest first. A node whose record
// cannot be found, or whose descendants cannot all go, is kept (its record too,
// so that nothing is left without its parent) and marks the tree for a
// rebuild. True when the node goes.
bool TDBTreeView::collectSubtree(const QModelIndex& node, QList<QPersistentModelIndex>& going,
                                 QList<qint64>& keys) {
    bool allGo = true;
    // The children are handled first, so deeper records come before their parents in both lists.
    for (int row = 0; row < m_model->rowCount(node); ++row)
        if (!collectSubtree(m_model->index(row, 0, node), going, keys))
            allGo = false;
    if (!allGo || !locateId(m_model->nodeId(node))) {
        m_rebuildMark = true;
        return false;
    }
    // locateId has just put the dataset on this node's record, so the key read is that record's
    // key.
    keys << m_dataset->value(m_dataset->keyField()).toLongLong();
    going << QPersistentModelIndex(node);
    return true;
}

void TDBTreeView::EditNode(const QModelIndex& nodeIndex) {
    // Without an OnEditNode handler there is nothing to run, so the command does nothing.
    if (m_readOnly || !OnEditNode || !datasetOpen() || !nodeIndex.isValid())
        return;
    const qint64 id = m_model->nodeId(nodeIndex);
    QPersistentModelIndex node(nodeIndex);
    {
        ChangingScope changing(this);
        // The position is saved so the dataset can be put back after the handler has used the
        // node's record.
        const Dataset::Bookmark position = m_dataset->bookmark();
        if (!locateId(id)) {
            // The flag is cleared before the message box opens. The scope's end clears it again.
            m_changing = false;
            MsgError(kSyncError);
            return;
        }
        bool allow = true;
        if (OnEditingNode)
            OnEditingNode(this, allow);
        if (allow) {
            OnEditNode(this);
            int entry = -1;
            // The search runs backwards, so the last item with this id is the one refreshed.
            for (int i = int(m_dataItems.size()) - 1; i >= 0 && entry < 0; --i)
                if (m_dataItems[i].id == id)
                    entry = i;
            if (entry >= 0) {
                m_dataItems[entry] = readDataItem(currentRecordId());
                // After the refresh, the id index is cleared and rebuilt on its next use.
                m_firstItemOf.clear();
            } else {
                RebuildTree(true);
                // RebuildTree's own scope cleared the flag on leaving, so it is set again for the
                // rest of this scope. The old node index is no longer valid, so the node is found
                // again by id.
                m_changing = true;
                node = m_model->findNode(id);
            }
            if (node.isValid())
                m_model->setCaption(node, fieldText(m_dataset->value(m_displayField)));
        }
        m_dataset->gotoBookmark(position);
    }
    // Outside the scope, this moves the dataset back to the node's record and emits changed.
    if (node.isValid())
        selectionStep(node);
}

void TDBTreeView::onCaptionEdited(const QModelIndex& nodeIndex, const QString& text) {
    // Text equal to the current caption writes nothing.
    if (m_readOnly || !datasetOpen() || text == m_model->caption(nodeIndex))
        return;
    const QPersistentModelIndex node(nodeIndex);
    ChangingScope changing(this);
    // The text belongs to the node's record: make sure that is the one written.
    if (m_dataset->state() == DatasetState::Browse && !locateId(m_model->nodeId(node))) {
        MsgError(kSyncError);
        return;
    }
    if (!m_dataset->isEditing())
        m_dataset->edit();
    m_dataset->setValue(m_displayField, text);
    m_dataset->post();
    // The caption comes from the stored value after posting, not from the typed text.
    m_model->setCaption(node, fieldText(m_dataset->value(m_displayField)));
}

// --- keyboard and mouse -----------------------------------------------------------------

void TDBTreeView::keyPressEvent(QKeyEvent* event) {
    // The keys are taken over only while editing is allowed and no inline editor is open. Other
    // keys, and all keys otherwise, go to QTreeView.
    if (editingAllowed() && state() != QAbstractItemView::EditingState) {
        const QModelIndex node = Selected();
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (node.isValid())
                setExpanded(node, !isExpanded(node));
            event->accept();
            return;
        case Qt::Key_Space:
            runDataAction([&] { EditNode(node); });
            event->accept();
            return;
        case Qt::Key_Insert:
            // With nothing selected, the new node goes under the root id.
            runDataAction([&] { InsertNode(node); });
            event->accept();
            return;
        case Qt::Key_Delete:
            runDataAction([&] { DeleteNode(node); });
            event->accept();
            return;
        default:
            break;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TDBTreeView::mousePressEvent(QMouseEvent* event) {
    // The selection is read before QTreeView handles the click, because the click may change it.
    const QModelIndex before = Selected();
    QTreeView::mousePressEvent(event);
    // A click on the node already selected brings the dataset back to its record.
    if (event->button() == Qt::LeftButton && editingAllowed() && !m_changing && before.isValid() &&
        currentIndex() == before)
        runDataAction([&] { selectionStep(before); });
}

} // namespace kalvero
