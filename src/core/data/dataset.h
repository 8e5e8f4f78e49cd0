#pragma once
// The record set that every window works on: the rows of a parameterised
// query held in memory, a current row, browse / edit / insert states, and
// writing through insert / update / delete statements built from the table's
// columns, each post and delete committed at once (or inside the connection's
// TransactionScope when one is active).

#include "core/data/fb.h"
#include "core/data/filterexpr.h"
#include "core/data/rowdraft.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace kalvero {

class Dataset;

enum class DatasetState { Inactive, Browse, Edit, Insert };

class Field {
public:
    enum class Kind { Data, Calculated, Lookup };

    QString name;
    Kind kind = Kind::Data;
    QMetaType::Type type = QMetaType::UnknownType;
    int size = 0;          // characters for text fields
    QString displayLabel;  // grid title and editor label; the name when empty
    QString displayFormat; // FormatFloat / FormatDateTime pattern
    QString editFormat;
    bool visible = true;
    bool required = false;
    bool readOnly = false;
    QVariant defaultValue; // given to a new record before AfterInsert
    int displayWidth = 0;  // characters; 0 = from the size
    QString origin;        // table the column comes from ("" for calculated)

    // Lookup fields: value of `lookupResultField` in the `lookupDataset` row
    // whose `lookupKeyField` equals this record's `keyField`.
    Dataset* lookupDataset = nullptr;
    QString keyField;
    QString lookupKeyField;
    QString lookupResultField;

    int index = -1;            // position in the dataset's field list
    mutable int keyIndex = -1; // lookup: resolved positions, kept with the field list
    mutable int resultIndex = -1;
    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
    bool isNumeric() const;
};

// A post the dataset refuses before writing (a required field left empty), or
// a use of a closed or read-only dataset.
class DatasetError : public Error {
public:
    using Error::Error;
};

// Characters of a text as a column counts them (a surrogate pair is one).
int characterCount(const QString& text);
// "Текст поля «<label>» длиннее <size> символов".
QString tooLongText(const QString& label, int size);

class Dataset : public QObject {
    Q_OBJECT
public:
    using Bookmark = qint64; // stable identity of a row for this opening

    Dataset(FbConnection& connection, const QString& name, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return m_name; }
    FbConnection& connection() const { return m_connection; }

    // --- query and write statements -------------------------------------
    void setSql(const QStringList& lines); // lines joined with a line break
    QStringList sqlLines() const { return m_sqlLines; }
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const { return m_params.value(name.toUpper()); }
    // Table written by posts (empty: read-only), its key and key generator.
    void setUpdateTable(const QString& table, const QString& keyField, const QString& generator = QString());
    const QString& updateTable() const { return m_updateTable; }
    const QString& keyField() const { return m_keyField; }
    void setReturning(bool on) { m_returning = on; } // INSERT ... RETURNING key (default on)
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly || m_updateTable.isEmpty(); }
    // Extra condition joined to the query's own WHERE with AND; re-runs an open query.
    void setAdditionalWhere(const QString& condition);
    const QString& additionalWhere() const { return m_additionalWhere; }
    QString effectiveSql() const; // the query text actually run
    QString insertSql() const;
    // The statement the row being edited is written with (writeRow): its
    // changed columns only, while they still hold what was read from them;
    // empty when nothing was changed.
    QString updateSql() const;
    QString deleteSql() const;
    QString refreshSql() const;
    QString lockSql() const;

    // --- fields -------------------------------------------------------------
    // Calculated and lookup fields are declared before opening; the query's
    // columns become data fields at the first opening.
    Field& addCalculatedField(const QString& name, QMetaType::Type type);
    Field& addLookupField(const QString& name, Dataset* lookup, const QString& keyField,
                          const QString& lookupKeyField, const QString& lookupResultField);
    // Settings for a field known only after opening (label, format ...), kept across reopenings.
    Field& fieldDef(const QString& name);
    Field* field(const QString& name) const;
    const QVector<Field*>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;

    // --- opening ------------------------------------------------------------
    void open();
    void close();
    bool isActive() const { return m_state != DatasetState::Inactive; }
    void refresh();       // re-runs the query, keeps the current row by key when it can
    void refreshRecord(); // reads the current row again by its key

    // --- navigation (over the filtered, sorted view) --------------------------
    int recordCount() const { return int(m_view.size()); }
    int recNo() const { return m_current; } // 0-based, -1 when empty
    bool isEmpty() const { return m_view.isEmpty(); }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int recNo);
    bool locate(const QString& field, const QVariant& value);
    Bookmark bookmark() const;
    bool gotoBookmark(Bookmark mark);
    bool bookmarkValid(Bookmark mark) const;

    // --- values -------------------------------------------------------------
    // The current row, or the row being calculated inside OnCalcFields.
    QVariant value(const QString& field) const;
    QVariant value(int fieldIndex) const;
    // Changes the current row; starts editing when browsing.
    void setValue(const QString& field, const QVariant& value);
    void setValue(int fieldIndex, const QVariant& value);
    // Any row of the view, for grids.
    QVariant valueAt(int recNo, int fieldIndex) const;
    // The value the current row had when it was read (for the old key).
    QVariant oldValue(const QString& field) const;

    // --- editing --------------------------------------------------------------
    DatasetState state() const { return m_state; }
    bool isEditing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }
    bool isModified() const { return m_modified; }
    void edit();   // on an empty dataset starts a new row instead
    void insert(); // new row before the current one
    void append(); // new row at the end
    void post();   // throws DatasetError / FbError; the record stays in its editing state
    void cancel();
    void remove(); // deletes the current row in the database and here
    // Deletes the rows with these keys in one transaction: all of them go, or
    // none and the error leaves (the rows stay here too).
    void removeRows(const QList<qint64>& keys);
    void checkBrowseMode(); // posts pending changes

    // --- rows written by operations ---------------------------------------------
    // The row being edited or inserted as an operation takes it; nothing when
    // browsing or when an edited row has no change.
    std::optional<RowDraft> pendingRow() const;
    // The checks a post makes before writing (a required field left empty):
    // throws DatasetError.
    void checkPending() const;
    // The pending row was written by an operation (under `key` for a new row):
    // the dataset takes it as saved and leaves its editing state.
    void acceptWritten(const QVariant& key = QVariant());
    // Writes a posted row instead of the dataset's own statements and returns
    // its key: the operations that keep the rules of the table.
    using Writer = std::function<QVariant(const RowDraft& row)>;
    void setWriter(Writer writer) { m_writer = std::move(writer); }
    // Deletes a row (remove, removeRows) instead of the dataset's own
    // statement: the operation that keeps what still refers to it.
    using Remover = std::function<void(const QVariant& key)>;
    void setRemover(Remover remover) { m_remover = std::move(remover); }

    // --- re-reading after changes ------------------------------------------------
    // Tables whose changes this dataset shows: those its query reads (FROM and
    // JOIN), unless set otherwise. A change announced on the connection for
    // one of them re-reads the dataset (only the rows named, when the change
    // names rows of the dataset's own table); while a row is being edited the
    // re-reading waits until it is saved or cancelled.
    const QStringList& watchedTables() const { return m_watched; }
    void setWatchedTables(const QStringList& tables);
    // Re-reads the rows with these keys (a row gone from the database goes here too).
    void refreshRows(const QSet<qint64>& keys);

    // --- local filter and sort ------------------------------------------------
    // Throws FilterError; the previous filter then stays.
    void setFilter(const QString& text);
    const QString& filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    // Extra row test in code; applied together with the text filter.
    void setFilterFunction(std::function<bool(const Dataset&, int row)> test);
    // Comma-separated fields, each optionally followed by DESC; empty: query order.
    void setSortFields(const QString& fields);
    const QString& sortFields() const { return m_sortFields; }

    // --- master / detail ----------------------------------------------------
    // The detail is read again with the master's `masterField` as parameter
    // `param` whenever the master's current row changes; a new detail row
    // takes that value in `linkField`.
    void setMaster(Dataset* master, const QString& masterField, const QString& param,
                   const QString& linkField);
    Dataset* master() const { return m_master; }

    // --- events ---------------------------------------------------------------
    using AfterEvent = std::function<void(Dataset&)>;
    std::function<void(Dataset&)> AfterInsert;
    std::function<void(Dataset&)> AfterPost;
    std::function<void(Dataset&)> AfterScroll;
    std::function<void(Dataset&)> BeforePost;
    std::function<void(Dataset&)> OnCalcFields;

    // --- observers ------------------------------------------------------------
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Raw access for fast readers: row index of each view position.
    int rowOfRecNo(int recNo) const { return m_view.value(recNo, -1); }
    int rowCount() const { return int(m_rows.size()); } // every loaded row, unfiltered
    QVariant rowValue(int row, int fieldIndex) const;

signals:
    // The set of rows changed (opened, refreshed, filtered, sorted, closed).
    void dataReset();
    // One row changed its values (by view position).
    void rowChanged(int recNo);
    // A row is about to enter / leave the view, and did.
    void rowAboutToBeInserted(int recNo);
    void rowInserted(int recNo);
    void rowAboutToBeRemoved(int recNo);
    void rowRemoved(int recNo);
    // The current row moved.
    void currentChanged(int recNo);
    void stateChanged(DatasetState state);
    // A field of the current row was set.
    void fieldChanged(const QString& field);
    // Fields were (re)defined.
    void fieldsChanged();

private:
    struct Row {
        QVector<QVariant> values;
        Bookmark mark = 0;
    };

    void defineFields(const QVector<FbColumn>& columns);
    void tablesChanged(const TableChanges& changes);
    void applyPendingRefresh();
    void listen();
    void finishPost();
    void removeLoadedRow(int row);
    QHash<qint64, int> loadedRows(const QSet<qint64>& keys) const; // key -> loaded row
    int viewPosition(int row) const;                               // -1 when filtered out
    void mergeEditedRow();
    // Someone else's change of a row this dataset wrote was found when writing it.
    void rowConflict(const QString& table, qint64 key, const QVariantMap& stored);
    void postEditedRow();
    void noteOwnChange(bool rowsComeOrGo, const QVariant& key);
    Row makeRow(QVector<QVariant>&& dbValues);
    void calculate(QVector<QVariant>& values) const;
    void rebuildView(Bookmark keep);
    bool rowPasses(int row) const;
    void setCurrent(int recNo, bool notify = true);
    void scrolled();
    void fetch();
    void masterChanged(bool force);
    bool locateSilently(const QVariant& key);
    QVariantMap writeParams(const QVector<QVariant>& values, const QVector<QVariant>& old) const;
    QStringList tableColumns() const;
    void notifyReset();
    bool notifying();         // false while controls are disabled, noting the miss
    void insertAt(int recNo); // a new row at this view position, being edited
    QVariant lookupValue(const Field& field, const QVector<QVariant>& values) const;
    const QHash<qint64, int>& lookupIndex(const QString& keyField) const;
    void invalidateLookups();
    const QVector<QVariant>* currentValuesPtr() const;

    FbConnection& m_connection;
    QString m_name;
    QStringList m_sqlLines;
    QHash<QString, QVariant> m_params;
    QString m_updateTable, m_keyField, m_generator;
    bool m_returning = true;
    bool m_readOnly = false;
    QString m_additionalWhere;

    QVector<Field*> m_fields;        // owned
    QHash<QString, Field*> m_byName; // upper-case name
    bool m_fieldsFromQuery = false;

    QVector<Row> m_rows;
    QVector<int> m_view; // row indices of the filtered, sorted view
    int m_current = -1;
    bool m_bof = true, m_eof = true;
    Bookmark m_nextMark = 1;

    DatasetState m_state = DatasetState::Inactive;
    QVector<QVariant> m_buffer;    // values being edited
    QVector<QVariant> m_oldValues; // values as read, for the old key
    bool m_modified = false;
    int m_insertedRecNo = -1;     // view position of an unsaved new row
    int m_recNoBeforeInsert = -1; // the row a cancelled new row gives the place back to

    QString m_filterText;
    FilterExpr m_filterExpr;
    bool m_filtered = false;
    std::function<bool(const Dataset&, int)> m_filterFunction;
    QString m_sortFields;

    Dataset* m_master = nullptr;
    QString m_masterField, m_masterParam, m_linkField;

    int m_disableCount = 0;
    bool m_pendingReset = false;
    mutable const QVector<QVariant>* m_calcRow = nullptr;       // row seen by value() inside OnCalcFields
    mutable QHash<QString, QHash<qint64, int>> m_lookupIndexes; // by key field: key value -> row

    std::unique_ptr<FbStatement> m_insertStmt, m_deleteStmt;

    QVector<bool> m_changed; // fields set since editing began
    Writer m_writer;
    Remover m_remover;
    QStringList m_watched;
    bool m_watchedSet = false; // set by hand: the query does not decide
    int m_listener = 0;        // change listener on the connection, once opened
    int m_conflictListener = 0;
    bool m_writing = false; // its own announcements are not news to it
    bool m_refreshPending = false;
    mutable QHash<qint64, int> m_keyRows; // key -> loaded row, made when first needed
    mutable bool m_keyRowsValid = false;
    QSet<qint64> m_pendingRows;
};

// The rows typed into some datasets and not saved yet, taken for one
// operation. Nothing changes in the datasets until written() is called after
// the operation succeeded: a refused or failed operation leaves them as they
// were, with everything typed.
class PendingRows {
public:
    // Takes the pending row of each dataset that has one, in the order given.
    // Throws DatasetError when one of them misses a required value.
    explicit PendingRows(const QList<Dataset*>& datasets);
    const QList<RowDraft>& rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The operation wrote the rows, under these keys in the order of rows()
    // (a new row takes its key): the datasets leave their editing state.
    void written(const QList<QVariant>& keys = {});

private:
    QList<Dataset*> m_sources;
    QList<RowDraft> m_rows;
};

} // namespace kalvero
