#pragma once
// TDBTreeView: the records of a dataset shown as a hierarchy. Each record has
// an integer identifier and the identifier of its parent; records whose parent
// is RootID form the top level. The tree follows the dataset (rebuilt when it
// changes), moves the dataset when a node is selected and, unless read-only,
// inserts, renames, edits and deletes records from the keyboard.

#include "core/data/dataset.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <QVector>
#include <functional>

namespace kalvero {

enum TBuildMethod { bmFilter, bmRaw };

// Texts read with a node when it was built: element 0 is the identifier,
// elements 1..n the fields of StoredFieldsList in that order.
struct TFieldDataItem {
    qint64 id = 0;
    QStringList stored;
    QStringList Values() const;
};

// The nodes of a TDBTreeView: a flat array, each node knowing its parent, its
// position among its siblings and its children. Column 0 only.
class DBTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Node {
        qint64 id = 0;
        QString caption;
        int parent = -1; // node index, -1 at the top level
        int row = 0;     // position among the siblings
        QVector<int> children;
    };

    explicit DBTreeModel(QObject* parent = nullptr);

    // Replaces every node. `top` lists the top-level node indexes in order.
    void resetNodes(QVector<Node> nodes, QVector<int> top);
    void clear();
    QModelIndex appendNode(const QModelIndex& parent, qint64 id, const QString& caption);
    void removeNode(const QModelIndex& node); // with its descendants

    qint64 nodeId(const QModelIndex& node) const;
    QString caption(const QModelIndex& node) const;
    void setCaption(const QModelIndex& node, const QString& caption);
    int nodeCount() const { return m_alive; }
    // Largest identifier carried by any node; `none` when there is no node.
    qint64 maxId(qint64 none) const;
    // First node with that identifier in depth-first pre-order.
    QModelIndex findNode(qint64 id) const;

    void setEditable(bool editable) { m_editable = editable; }
    // Called when the in-place editor commits a text; the model changes
    // nothing itself (the tree writes the record and sets the caption).
    std::function<void(const QModelIndex&, const QString&)> captionEdited;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const QVector<int>& childList(int parentNode) const;
    QVector<int>& childList(int parentNode);
    QModelIndex indexOfNode(int node) const;
    bool validNode(const QModelIndex& index) const;
    void renumber(const QVector<int>& list);

    QVector<Node> m_nodes; // removed nodes stay as unreachable entries
    QVector<int> m_top;
    int m_alive = 0;
    bool m_editable = false;
};

class TDBTreeView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(qint64 RootID READ RootID WRITE setRootID)
    Q_PROPERTY(QString IDField READ IDField WRITE setIDField)
    Q_PROPERTY(QString ParentIDField READ ParentIDField WRITE setParentIDField)
    Q_PROPERTY(QString DisplayField READ DisplayField WRITE setDisplayField)
    Q_PROPERTY(QStringList StoredFieldsList READ StoredFieldsList WRITE setStoredFieldsList)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
public:
    explicit TDBTreeView(QWidget* parent = nullptr);
    ~TDBTreeView() override;

    // --- properties -----------------------------------------------------------
    Dataset* DataSource() const { return m_dataset; }
    void setDataSource(Dataset* dataset);
    qint64 RootID() const { return m_rootId; }
    void setRootID(qint64 id);
    QString IDField() const { return m_idField; }
    void setIDField(const QString& name);
    QString ParentIDField() const { return m_parentIdField; }
    void setParentIDField(const QString& name);
    QString DisplayField() const { return m_displayField; }
    void setDisplayField(const QString& name);
    QStringList StoredFieldsList() const { return m_storedFields; }
    void setStoredFieldsList(const QStringList& names);
    TBuildMethod BuildMethod() const { return m_buildMethod; }
    void setBuildMethod(TBuildMethod method);
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // While true the tree ignores the dataset's notifications and selecting a
    // node does not move the dataset.
    bool Changing() const { return m_changing; }
    void setChanging(bool changing) { m_changing = changing; }
    // True while the owner sets the properties up: no type check of IDField/ParentIDField.
    void setLoading(bool loading) { m_loading = loading; }

    // --- nodes ------------------------------------------------------------------
    DBTreeModel* Items() const { return m_model; }
    QModelIndex Selected() const;
    void setSelected(const QModelIndex& node);
    qint64 nodeId(const QModelIndex& node) const { return m_model->nodeId(node); }
    QString nodeCaption(const QModelIndex& node) const { return m_model->caption(node); }
    QModelIndex FindNodeByID(qint64 id) const { return m_model->findNode(id); }
    const QVector<TFieldDataItem>& FieldDataItems() const { return m_dataItems; }
    // A node's caption is being edited in place.
    bool isEditingCaption() const { return state() == QAbstractItemView::EditingState; }

    // --- operations ---------------------------------------------------------------
    void RebuildTree(bool keepCurrentId);
    QString GetStoredField(const QModelIndex& node, const QString& field) const;
    bool CheckFields();
    void SelectCurrentNode();
    // Each throws what the dataset throws; Changing is cleared all the same.
    void InsertNode(const QModelIndex& parentNode);
    void DeleteNode(const QModelIndex& node);
    void EditNode(const QModelIndex& node);

    // --- events -----------------------------------------------------------------------
    std::function<void(TDBTreeView*, bool& allow)> OnEditingNode;
    std::function<void(TDBTreeView*, QString& newCaption, bool& allow)> OnInsertingNode;
    std::function<void(TDBTreeView*, bool& allow)> OnDeletingNode;
    std::function<void(TDBTreeView*)> OnEditNode;
    std::function<void(TDBTreeView*)> OnRebuildTree;

    static bool isIntegerField(const Field& field);
    // A field value as the tree keeps it in captions and stored texts.
    static QString fieldText(const QVariant& value);

signals:
    // The selected node changed while not Changing (before the dataset moves).
    void changed(const QModelIndex& node);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct ChangingScope; // sets Changing, clears it when left (also by an exception)

    bool datasetOpen() const;
    bool editingAllowed() const;
    void warn(const QString& text) const;
    bool acceptIdFieldName(const QString& name, const QString& otherName);
    void connectDataset();
    void onDataReset();
    void onDatasetChanged();
    void onStateChanged(DatasetState state);
    void buildNodes();
    void selectionStep(const QModelIndex& node);
    bool locateId(qint64 id);
    qint64 currentRecordId() const;
    TFieldDataItem readDataItem(qint64 id) const;
    QModelIndex appendNodeWithItem(const QModelIndex& parentNode, qint64 id, const QString& caption);
    bool collectSubtree(const QModelIndex& node, QList<QPersistentModelIndex>& going, QList<qint64>& keys);
    void onCaptionEdited(const QModelIndex& node, const QString& text);
    void runGuarded(const std::function<void()>& action);

    DBTreeModel* m_model;
    QPointer<Dataset> m_dataset;
    bool m_datasetWasActive = false;
    bool m_activationPending = false; // opened while its controls were disabled
    bool m_skipNextReset = false;     // the reset that follows an opening
    qint64 m_rootId = 0;
    QString m_idField, m_parentIdField, m_displayField;
    QStringList m_storedFields;
    TBuildMethod m_buildMethod = bmFilter;
    bool m_readOnly = false;
    bool m_changing = false;
    bool m_loading = false;
    bool m_rebuildMark = false;

    QVector<TFieldDataItem> m_dataItems;
    QHash<qint64, int> m_firstItemOf; // identifier -> first entry carrying it
};

} // namespace kalvero
