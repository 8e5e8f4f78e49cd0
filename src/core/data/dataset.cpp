/*
 * Keeps an in-memory table over a query. fetch reads the rows into m_rows; m_view holds the
 * indexes of the rows that pass the filter, in sorted order, and m_current is a position in that
 * view. Editing copies the current row into m_buffer, with m_oldValues as read and m_changed per
 * field. post writes through an injected writer, through writeRow with conflict repeats, or
 * through a generated INSERT, and finishPost copies the buffer back into the row. Change notes
 * from the connection re-read whole datasets or single rows by key, deferred while a row is being
 * edited. Views follow through signals, held back into a single reset while controls are disabled.
 */
#include "core/data/dataset.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace kalvero {

// Counts code points: a surrogate pair counts once, so "ab" followed by one emoji gives 3 although
// size() is 4.
int characterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++count;
    return count;
}

// The refusal checkPending gives when a text is longer than its column allows.
QString tooLongText(const QString& label, int size) {
    return QStringLiteral("Текст поля «%1» длиннее %2 символов").arg(label).arg(size);
}

// Only these five types count as numeric; every other type, text included, does not.
bool Field::isNumeric() const {
    switch (type) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

namespace {

// Keyword positions of a query at parenthesis depth 0, outside literals.
struct Clauses {
    int where = -1; // start of "WHERE"
    int tail = -1;  // start of the first clause after the WHERE condition (ORDER BY ...)
};

// A single pass over the query. Quoted text is skipped to its closing quote, and an unclosed quote
// ends the scan. depth counts parentheses, so a subquery's WHERE or ORDER BY is ignored. Only the
// first WHERE and the first tail keyword at depth 0 are kept.
Clauses findClauses(const QString& sql) {
    Clauses c;
    int depth = 0;
    const int n = int(sql.size());
    // A case-insensitive match that must not touch a letter, digit or underscore on either side,
    // so "NOWHERE" and "WHERE_X" do not count as WHERE.
    auto wordAt = [&](int i, const char* word) {
        const int len = int(qstrlen(word));
        if (i + len > n || sql.mid(i, len).compare(QLatin1String(word), Qt::CaseInsensitive) != 0)
            return false;
        bool startOk = i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == '_');
        bool endOk = i + len == n || !(sql[i + len].isLetterOrNumber() || sql[i + len] == '_');
        return startOk && endOk;
    };
    for (int i = 0; i < n; ++i) {
        QChar ch = sql[i];
        if (ch == '\'' || ch == '"') {
            int j = int(sql.indexOf(ch, i + 1));
            // i lands on the closing quote and the loop's increment steps past it; with no closing
            // quote i becomes n and the scan stops.
            i = j < 0 ? n : j;
            continue;
        }
        if (ch == '(')
            ++depth;
        else if (ch == ')')
            --depth;
        // The opening parenthesis itself is already counted at depth 1 and skipped; a closing one
        // that returns to 0 is checked but matches no keyword.
        if (depth != 0)
            continue;
        if (c.where < 0 && wordAt(i, "WHERE")) {
            c.where = i;
        } else if (c.tail < 0 &&
                   (wordAt(i, "GROUP") || wordAt(i, "HAVING") || wordAt(i, "ORDER") || wordAt(i, "PLAN") ||
                    wordAt(i, "ROWS") || wordAt(i, "UNION") || (wordAt(i, "FOR") && i > c.where))) {
            c.tail = i;
        }
    }
    return c;
}

// Null values, an unknown field type and values already of that type come back unchanged. Blank
// text becomes null for a non-text field. Text for a double accepts a decimal comma: " 3,5 " gives
// 3.5. A conversion that fails returns the original value.
QVariant coerce(const QVariant& v, QMetaType::Type type) {
    if (v.isNull() || type == QMetaType::UnknownType || v.typeId() == type)
        return v;
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty() && type != QMetaType::QString)
        return QVariant();
    QVariant converted = v;
    if (type == QMetaType::Double && v.typeId() == QMetaType::QString) {
        bool ok = false;
        double d = v.toString().trimmed().replace(',', '.').toDouble(&ok);
        return ok ? QVariant(d) : v;
    }
    if (converted.convert(QMetaType(type)))
        return converted;
    return v;
}

// Tables a query reads: the names after FROM and JOIN, with `also` (the table
// written) when it is not among them.
QStringList queryTables(const QString& sql, const QString& also) {
    // Compiled once. It takes only the first identifier after FROM or JOIN, so quoted names and
    // later tables of a comma list are not seen. "SELECT * FROM works w JOIN tree t ON ..." gives
    // WORKS and TREE, upper-cased, each named once, in order.
    static const QRegularExpression names(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z0-9_$]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    for (auto it = names.globalMatch(sql); it.hasNext();) {
        const QString table = it.next().captured(1).toUpper();
        if (!tables.contains(table))
            tables << table;
    }
    if (!also.isEmpty() && !tables.contains(also))
        tables << also;
    return tables;
}

// The query's own WHERE condition joined with `condition` by AND.
QString withCondition(const QString& sql, const QString& condition) {
    // An empty condition leaves the query exactly as written.
    if (condition.isEmpty())
        return sql;
    Clauses c = findClauses(sql);
    // 5 is the length of "WHERE". "SELECT * FROM T WHERE A=1 ORDER BY B" with "C=2" becomes
    // "SELECT * FROM T", then "WHERE (A=1) AND C=2", then "ORDER BY B", each on its own line.
    const int tail = c.tail < 0 ? int(sql.size()) : c.tail;
    QString head, own;
    if (c.where >= 0) {
        head = sql.left(c.where);
        own = sql.mid(c.where + 5, tail - c.where - 5).trimmed();
    } else {
        head = sql.left(tail);
    }
    QString rest = sql.mid(tail);
    // The query's own condition is parenthesised so an OR inside it stays bound. The added
    // condition is appended as it is given.
    QString where = own.isEmpty() ? condition : QStringLiteral("(%1) AND %2").arg(own, condition);
    QString result = head.trimmed() + QStringLiteral("\nWHERE ") + where;
    if (!rest.isEmpty())
        result += '\n' + rest.trimmed();
    return result;
}

} // namespace

Dataset::Dataset(FbConnection& connection, const QString& name, QObject* parent)
    : QObject(parent), m_connection(connection), m_name(name) {
    setObjectName(name);
}

// The listeners registered by listen are removed so the connection stops calling into this object.
// Fields are owned here and deleted.
Dataset::~Dataset() {
    if (m_listener)
        m_connection.removeChangeListener(m_listener);
    if (m_conflictListener)
        m_connection.removeConflictListener(m_conflictListener);
    qDeleteAll(m_fields);
}

// ---------------------------------------------------------------------------
// Query and statements

void Dataset::setSql(const QStringList& lines) {
    // Clearing the flag makes the next fetch define the fields again from the new query's columns.
    m_sqlLines = lines;
    m_fieldsFromQuery = false;
    // The watched tables follow the query unless setWatchedTables has fixed them.
    if (!m_watchedSet)
        m_watched = queryTables(lines.join('\n'), m_updateTable);
}

void Dataset::setWatchedTables(const QStringList& tables) {
    m_watched.clear();
    for (const QString& t : tables)
        m_watched << t.toUpper();
    // From now on setSql and setUpdateTable leave the list alone.
    m_watchedSet = true;
}

void Dataset::setParam(const QString& name, const QVariant& value) {
    // Stored under the upper-cased name; fetch gives every statement parameter the value under its
    // name, null when none was set.
    m_params.insert(name.toUpper(), value);
}

void Dataset::setUpdateTable(const QString& table, const QString& keyField, const QString& generator) {
    m_updateTable = table.toUpper();
    m_keyField = keyField.toUpper();
    m_generator = generator.toUpper();
    // Derived again because the update table is added to the watched list.
    if (!m_watchedSet)
        m_watched = queryTables(m_sqlLines.join('\n'), m_updateTable);
    // The cached statements were built for the old table and are built again on next use.
    m_insertStmt.reset();
    m_deleteStmt.reset();
}

void Dataset::setAdditionalWhere(const QString& condition) {
    m_additionalWhere = condition.trimmed();
    // When open, a row being edited is posted or cancelled first; then the data is read again with
    // the new condition and the first row becomes current.
    if (isActive()) {
        checkBrowseMode();
        fetch();
        rebuildView(0);
        notifyReset();
    }
}

QString Dataset::effectiveSql() const {
    return withCondition(m_sqlLines.join('\n'), m_additionalWhere);
}

// The columns that are written: data fields of the update table, or with no origin, in field order
// (query order after defineFields). Columns of joined tables are left out.
QStringList Dataset::tableColumns() const {
    QStringList columns;
    for (const Field* f : m_fields) {
        if (f->kind != Field::Kind::Data)
            continue;
        if (!f->origin.isEmpty() && f->origin.compare(m_updateTable, Qt::CaseInsensitive) != 0)
            continue;
        columns << f->name;
    }
    return columns;
}

QString Dataset::insertSql() const {
    if (m_updateTable.isEmpty())
        return {};
    QStringList cols = tableColumns(), params;
    for (const QString& c : cols)
        params << ':' + c;
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(m_updateTable, cols.join(", "), params.join(", "));
    // With m_returning set, post reads the key back from this statement after executing it.
    if (m_returning && !m_keyField.isEmpty())
        sql += QStringLiteral(" RETURNING ") + m_keyField;
    return sql;
}

QString Dataset::updateSql() const {
    const std::optional<RowDraft> draft = pendingRow();
    // Built from the current draft, so it is empty while inserting, while not editing, and when no
    // typed value differs from what was read.
    return draft && !draft->isNew ? updateStatement(*draft).sql : QString();
}

QString Dataset::deleteSql() const {
    if (m_updateTable.isEmpty())
        return {};
    // The key parameter is filled from writeParams or remove as "OLD_" plus the key field.
    return QStringLiteral("DELETE FROM %1 WHERE %2 = :Old_%2").arg(m_updateTable, m_keyField);
}

QString Dataset::refreshSql() const {
    if (m_updateTable.isEmpty())
        return {};
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :%3")
        .arg(tableColumns().join(", "), m_updateTable, m_keyField);
}

QString Dataset::lockSql() const {
    if (m_updateTable.isEmpty())
        return {};
    return QStringLiteral("SELECT NULL FROM %1 WHERE %2 = :Old_%2 FOR UPDATE WITH LOCK")
        .arg(m_updateTable, m_keyField);
}

// ---------------------------------------------------------------------------
// Fields

Field& Dataset::addCalculatedField(const QString& name, QMetaType::Type type) {
    // fieldDef reuses a field of that name, so this turns a query column of the same name into a
    // calculated field until the next defineFields makes it a data field again.
    Field& f = fieldDef(name);
    f.kind = Field::Kind::Calculated;
    f.type = type;
    return f;
}

Field& Dataset::addLookupField(const QString& name, Dataset* lookup, const QString& keyField,
                               const QString& lookupKeyField, const QString& lookupResultField) {
    Field& f = fieldDef(name);
    f.kind = Field::Kind::Lookup;
    f.type = QMetaType::QString;
    f.lookupDataset = lookup;
    f.keyField = keyField.toUpper();
    f.lookupKeyField = lookupKeyField.toUpper();
    f.lookupResultField = lookupResultField.toUpper();
    return f;
}

// Names are upper-cased. index is the position at creation; defineFields numbers the fields again.
Field& Dataset::fieldDef(const QString& name) {
    const QString key = name.toUpper();
    if (Field* f = m_byName.value(key))
        return *f;
    auto* f = new Field;
    f->name = key;
    f->index = int(m_fields.size());
    m_fields.append(f);
    m_byName.insert(key, f);
    return *f;
}

Field* Dataset::field(const QString& name) const {
    // Code names fields in upper case already: skip the conversion then.
    if (Field* f = m_byName.value(name))
        return f;
    return m_byName.value(name.toUpper());
}

int Dataset::fieldIndex(const QString& name) const {
    Field* f = field(name);
    return f ? f->index : -1;
}

// Fields declared before the first fetch keep their Field objects, and with them settings such as
// required and defaultValue, when a column of that name arrives.
void Dataset::defineFields(const QVector<FbColumn>& columns) {
    // Data fields in query order first, then calculated and lookup fields as declared.
    QVector<Field*> ordered;
    for (const FbColumn& col : columns) {
        Field& f = fieldDef(col.name);
        f.kind = Field::Kind::Data;
        f.type = col.metaType;
        f.size = int(col.charLength);
        f.origin = col.relation;
        ordered.append(&f);
    }
    for (Field* f : m_fields)
        if (!ordered.contains(f)) {
            if (f->kind == Field::Kind::Data && f->type == QMetaType::UnknownType) {
                // a definition made for a column this query does not have
                f->kind = Field::Kind::Calculated;
                f->type = QMetaType::QString;
            }
            ordered.append(f);
        }
    m_fields = ordered;
    for (int i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->index = i;
        // Positions have changed, so the cached lookup indexes are reset and computed again on
        // first use.
        m_fields[i]->keyIndex = m_fields[i]->resultIndex = -1;
    }
    m_fieldsFromQuery = true;
    // The column list may differ, so the cached statements are rebuilt on next use.
    m_insertStmt.reset();
    m_deleteStmt.reset();
    emit fieldsChanged();
}

// ---------------------------------------------------------------------------
// Opening

void Dataset::open() {
    if (isActive())
        return;
    // The master's current key becomes the parameter before reading, so a detail opened after its
    // master shows that master row's details.
    if (m_master && m_master->isActive())
        setParam(m_masterParam, m_master->value(m_masterField));
    fetch();
    listen();
    m_state = DatasetState::Browse;
    rebuildView(0);
    emit stateChanged(m_state);
    notifyReset();
}

void Dataset::close() {
    if (!isActive())
        return;
    // Closing drops the rows, the view and any edit without posting; the field definitions stay.
    m_state = DatasetState::Inactive;
    m_buffer.clear();
    m_modified = false;
    m_insertedRecNo = -1;
    m_rows.clear();
    m_keyRowsValid = false;
    m_view.clear();
    m_current = -1;
    m_bof = m_eof = true;
    invalidateLookups();
    emit stateChanged(m_state);
    notifyReset();
}

void Dataset::fetch() {
    FbStatement statement(m_connection, effectiveSql());
    for (const QString& p : statement.paramNames())
        statement.setParam(p, m_params.value(p));
    const QVector<FbColumn>& columns = statement.columns();
    // Fields are defined again when the query has changed, or when the number of columns differs
    // from the number of data fields.
    if (!m_fieldsFromQuery || columns.size() != std::count_if(m_fields.begin(), m_fields.end(), [](Field* f) {
                                  return f->kind == Field::Kind::Data;
                              }))
        defineFields(columns);
    QVector<Row> rows;
    // Each fetched row gets a new mark and its lookup values; calculated values are filled as it
    // arrives.
    statement.execute([&](QVector<QVariant>& values) { rows.append(makeRow(std::move(values))); });
    m_rows = std::move(rows);
    m_keyRowsValid = false;
    invalidateLookups();
    // A full read covers whatever refresh was waiting.
    m_refreshPending = false;
    m_pendingRows.clear();
}

// Registered at the first opening: the connection may not be built yet when
// the dataset is (the data module hands its member over early).
void Dataset::listen() {
    if (!m_listener)
        m_listener =
            m_connection.addChangeListener([this](const TableChanges& changes) { tablesChanged(changes); });
    if (!m_conflictListener)
        m_conflictListener = m_connection.addConflictListener(
            [this](const QString& table, qint64 key, const QVariantMap& stored) {
                rowConflict(table, key, stored);
            });
}

void Dataset::tablesChanged(const TableChanges& changes) {
    // m_writing is set while this dataset writes, so the note of its own change does not make it
    // read itself again.
    if (m_writing || !isActive())
        return;
    bool whole = false;
    QSet<qint64> rows;
    // Only the update table can be refreshed row by row; any other watched table, or a whole-table
    // note, forces a full read. With update table WORKS and watched WORKS and TREE, rows 5 and 7
    // of WORKS give refreshRows {5, 7}, while any TREE change gives refresh().
    for (const QString& table : m_watched) {
        if (!changes.touches(table))
            continue;
        if (table == m_updateTable && !changes.isWhole(table))
            rows.unite(changes.rowsOf(table));
        else
            whole = true;
    }
    if (!whole && rows.isEmpty())
        return;
    if (isEditing()) {
        // The row being typed is not thrown away: it takes the new values of
        // the fields not typed into at once, the other rows wait for it.
        if (m_state == DatasetState::Edit) {
            const QVariant key = m_oldValues.value(fieldIndex(m_keyField));
            if (!key.isNull() && (whole || rows.contains(key.toLongLong()))) {
                // mergeEditedRow reads the edited row itself, so its key leaves the set that
                // waits.
                rows.remove(key.toLongLong());
                mergeEditedRow();
            }
        }
        // What waits is applied by applyPendingRefresh, which finishPost and cancel call when the
        // edit ends.
        m_refreshPending = m_refreshPending || whole;
        m_pendingRows.unite(rows);
        return;
    }
    if (whole)
        refresh();
    else
        refreshRows(rows);
}

// Does nothing while a row is still being edited or when the dataset is closed.
void Dataset::applyPendingRefresh() {
    if (isEditing() || !isActive())
        return;
    if (m_refreshPending) {
        refresh(); // clears the pending rows with it
    } else if (!m_pendingRows.isEmpty()) {
        // The waiting set is emptied before the rows are read again.
        const QSet<qint64> rows = std::exchange(m_pendingRows, {});
        refreshRows(rows);
    }
}

Dataset::Row Dataset::makeRow(QVector<QVariant>&& dbValues) {
    Row row;
    // Marks grow with every row made here and are not reused, so a bookmark names one row for as
    // long as the dataset lives.
    row.mark = m_nextMark++;
    row.values = std::move(dbValues);
    // Padded to the number of fields: the slots of calculated and lookup fields follow the data
    // values.
    row.values.resize(m_fields.size());
    calculate(row.values);
    return row;
}

// Lookup fields are filled from their datasets and calculated ones are cleared. OnCalcFields then
// runs once with m_calcRow pointing at this row, so value() and setValue() read and write it. The
// previous pointer is restored, also when the handler throws, so nested calculations unwind
// correctly.
void Dataset::calculate(QVector<QVariant>& values) const {
    bool any = false;
    for (const Field* f : m_fields) {
        if (f->kind == Field::Kind::Lookup) {
            values[f->index] = lookupValue(*f, values);
        } else if (f->kind == Field::Kind::Calculated) {
            values[f->index] = QVariant();
            any = true;
        }
    }
    if (any && OnCalcFields) {
        const QVector<QVariant>* saved = m_calcRow;
        m_calcRow = &values;
        try {
            const_cast<Dataset*>(this)->OnCalcFields(*const_cast<Dataset*>(this));
        } catch (...) {
            m_calcRow = saved;
            throw;
        }
        m_calcRow = saved;
    }
}

QVariant Dataset::lookupValue(const Field& field, const QVector<QVariant>& values) const {
    Dataset* lookup = field.lookupDataset;
    if (!lookup || !lookup->isActive())
        return {};
    // Indexes are cached on the Field and reset by defineFields. A missing field leaves -1 and is
    // looked up again on the next call.
    if (field.keyIndex < 0)
        field.keyIndex = fieldIndex(field.keyField);
    if (field.resultIndex < 0)
        field.resultIndex = lookup->fieldIndex(field.lookupResultField);
    if (field.keyIndex < 0 || field.resultIndex < 0)
        return {};
    const QVariant& key = values.at(field.keyIndex);
    if (key.isNull())
        return {};
    if (key.typeId() == QMetaType::QString) { // text keys (currency codes): few rows, plain search
        const int fi = lookup->fieldIndex(field.lookupKeyField);
        // Exact text comparison, first match wins.
        for (const Row& row : lookup->m_rows)
            if (row.values.at(fi).toString() == key.toString())
                return row.values.value(field.resultIndex);
        return {};
    }
    // Integer keys use the lookup dataset's cached hash, built on first use.
    const int row = lookup->lookupIndex(field.lookupKeyField).value(key.toLongLong(), -1);
    return row < 0 ? QVariant() : lookup->m_rows[row].values.value(field.resultIndex);
}

const QHash<qint64, int>& Dataset::lookupIndex(const QString& keyField) const {
    // One index per key field, cleared by invalidateLookups whenever the rows change.
    auto it = m_lookupIndexes.find(keyField);
    if (it != m_lookupIndexes.end())
        return *it;
    QHash<qint64, int> index;
    const int fi = fieldIndex(keyField);
    if (fi >= 0) {
        // Walking backwards lets the first row win: with key 4 on rows 2 and 9, key 4 maps to row
        // 2.
        for (int r = int(m_rows.size()) - 1; r >= 0; --r) { // first row wins
            const QVariant& v = m_rows[r].values[fi];
            if (!v.isNull())
                index.insert(v.toLongLong(), r);
        }
    }
    return *m_lookupIndexes.insert(keyField, index);
}

void Dataset::invalidateLookups() {
    m_lookupIndexes.clear();
}

void Dataset::refresh() {
    // Refreshing a closed dataset opens it.
    if (!isActive()) {
        open();
        return;
    }
    // A row being edited is posted, or cancelled when untouched, before reading.
    checkBrowseMode();
    QVariant key = m_keyField.isEmpty() ? QVariant() : value(m_keyField);
    int oldRecNo = m_current;
    fetch();
    rebuildView(0);
    // The current row is found again by its key value. Failing that, the old position is kept
    // within the view: position 12 of 8 rows becomes 7.
    if (!key.isNull() && locateSilently(key)) {
    } else if (!m_view.isEmpty()) {
        setCurrent(std::clamp(oldRecNo, 0, int(m_view.size()) - 1), false);
    }
    // notifyReset also emits currentChanged, so the silent moves above are made known here.
    notifyReset();
}

void Dataset::refreshRecord() {
    if (!isActive() || m_current < 0 || m_updateTable.isEmpty())
        return;
    checkBrowseMode();
    const QVariant key = value(m_keyField);
    if (!key.isNull())
        refreshRows({key.toLongLong()});
}

void Dataset::refreshRows(const QSet<qint64>& keys) {
    if (!isActive() || m_updateTable.isEmpty() || keys.isEmpty())
        return;
    // While a row is being edited the keys wait and are read after the edit ends.
    if (isEditing()) {
        m_pendingRows.unite(keys);
        return;
    }
    // Each row by its key alone: a row stays where it is shown until the whole
    // dataset is read again, also when it no longer meets the query's condition.
    const QHash<qint64, int> rowsOfKeys = loadedRows(keys);
    if (rowsOfKeys.isEmpty())
        return; // none of them is shown here
    // One statement, re-executed for each key that is loaded here.
    FbStatement statement(m_connection, refreshSql());
    bool viewChanged = false;
    QList<int> gone;
    for (qint64 key : keys) {
        const int row = rowsOfKeys.value(key, -1);
        if (row < 0)
            continue;
        statement.setParam(m_keyField, key);
        statement.execute();
        // The key no longer exists in the database, so the row is taken out after the loop.
        if (statement.rows().isEmpty()) {
            gone << row;
            continue;
        }
        const QVector<FbColumn>& cols = statement.columns();
        QVector<QVariant>& values = m_rows[row].values;
        for (int i = 0; i < cols.size(); ++i) {
            const int fi = fieldIndex(cols[i].name);
            if (fi >= 0 && m_fields[fi]->kind == Field::Kind::Data)
                values[fi] = statement.rows().first().value(i);
        }
        calculate(values);
        invalidateLookups();
        // A filtered or sorted view is rebuilt once at the end, since the row's place may change.
        // Otherwise each row is announced at its own position.
        if (m_filtered || !m_sortFields.isEmpty()) {
            viewChanged = true;
        } else if (const int recNo = viewPosition(row); recNo >= 0 && notifying()) {
            emit rowChanged(recNo);
        }
    }
    // The rows gone from the database go last, the highest first: the others keep their places meanwhile.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    for (int row : gone)
        removeLoadedRow(row);
    if (viewChanged) {
        // The rebuild keeps the current row through its bookmark.
        rebuildView(bookmark());
        notifyReset();
    }
}

QHash<qint64, int> Dataset::loadedRows(const QSet<qint64>& keys) const {
    // The journal may hold 100 000 rows: their keys are looked up, not searched for.
    if (!m_keyRowsValid) {
        m_keyRows.clear();
        const int keyIndex = fieldIndex(m_keyField);
        if (keyIndex >= 0) {
            m_keyRows.reserve(m_rows.size());
            for (int r = int(m_rows.size()) - 1; r >= 0; --r) { // the first row of a key wins
                const QVariant& v = m_rows[r].values[keyIndex];
                if (!v.isNull())
                    m_keyRows.insert(v.toLongLong(), r);
            }
        }
        // Valid until m_rows changes: fetch, insert, removal, and the key arriving for a new row
        // all clear the flag.
        m_keyRowsValid = true;
    }
    QHash<qint64, int> found;
    for (qint64 key : keys)
        if (const auto it = m_keyRows.constFind(key); it != m_keyRows.constEnd())
            found.insert(key, *it);
    return found;
}

int Dataset::viewPosition(int row) const {
    // Unfiltered and unsorted, the view is the rows in their order.
    if (row < m_view.size() && m_view[row] == row)
        return row;
    // Otherwise a linear search; -1 when the row is filtered out of the view.
    return int(m_view.indexOf(row));
}

// The row being edited, read again: what was not typed into takes the values
// stored now, what was typed stays (with the value it had when first read).
void Dataset::mergeEditedRow() {
    // Only an edit, not an insert, has a stored row to read.
    if (m_state != DatasetState::Edit || m_updateTable.isEmpty() || m_current < 0)
        return;
    FbStatement statement(m_connection, refreshSql());
    // The key as it was read, so a key typed over still finds the stored row.
    statement.setParam(m_keyField, m_oldValues.value(fieldIndex(m_keyField)));
    statement.execute();
    if (statement.rows().isEmpty())
        return; // gone: saving it will say so
    const QVector<FbColumn>& cols = statement.columns();
    QVector<QVariant>& stored = m_rows[m_view[m_current]].values;
    for (int i = 0; i < cols.size(); ++i) {
        const int fi = fieldIndex(cols[i].name);
        if (fi < 0 || m_fields[fi]->kind != Field::Kind::Data)
            continue;
        const QVariant fresh = statement.rows().first().value(i);
        stored[fi] = fresh;
        // Fields not typed into take the stored value in both the buffer and the old values, so
        // the later write compares against what is stored now. Typed fields keep what they had
        // when first read.
        if (!m_changed.value(fi)) {
            m_buffer[fi] = fresh;
            m_oldValues[fi] = fresh;
        }
    }
    calculate(stored);
    // Both the loaded row and the buffer get fresh calculated and lookup values.
    calculate(m_buffer);
    invalidateLookups();
    if (notifying())
        emit rowChanged(m_current);
}

// A row written from here was changed by someone else since it was read
// (`stored` is what it holds now): the other change is shown. In the row being
// edited, a field typed into that someone else changed meanwhile takes the
// stored value and counts as not typed (the refusal says so); what was typed
// into the other fields stays, and they are compared with the new values when
// the row is saved again.
void Dataset::rowConflict(const QString& table, qint64 key, const QVariantMap& stored) {
    if (!isActive() || table.compare(m_updateTable, Qt::CaseInsensitive) != 0)
        return;
    const int keyIndex = fieldIndex(m_keyField);
    const bool editingIt = m_state == DatasetState::Edit && keyIndex >= 0 &&
                           !m_oldValues.value(keyIndex).isNull() &&
                           m_oldValues.value(keyIndex).toLongLong() == key;
    // The row being edited is found by the current position, other rows by their key. A key not
    // loaded here is ignored.
    const int row = editingIt ? m_view[m_current] : loadedRows({key}).value(key, -1);
    if (row < 0)
        return;
    QVector<QVariant>& values = m_rows[row].values;
    // Only the update table's columns that `stored` names are taken over.
    for (const QString& column : tableColumns()) {
        const auto it = stored.constFind(column);
        if (it == stored.constEnd())
            continue;
        const int fi = fieldIndex(column);
        values[fi] = *it;
        if (!editingIt)
            continue;
        const QVariant& read = m_oldValues[fi];
        // Read 10, typed 12, stored now 11: changed meanwhile, so the buffer takes 11 and the
        // field counts as untyped. Had 10 still been stored, the typed 12 would stay.
        const bool changedMeanwhile =
            it->isNull() != read.isNull() || (!read.isNull() && compareValues(*it, read) != 0);
        if (!m_changed.value(fi) || changedMeanwhile) {
            m_buffer[fi] = *it;
            m_oldValues[fi] = *it;
            if (fi < m_changed.size())
                m_changed[fi] = false;
        }
    }
    calculate(values);
    if (editingIt) {
        // Still modified only if some field keeps a typed value.
        m_modified = m_changed.contains(true);
        calculate(m_buffer);
    }
    invalidateLookups();
    if (const int recNo = viewPosition(row); recNo >= 0 && notifying())
        emit rowChanged(recNo);
}

// Takes a loaded row out (it is gone from the database or from the query).
void Dataset::removeLoadedRow(int row) {
    // The row's position in the view, -1 when it is filtered out.
    const int at = viewPosition(row);
    // Views may move the current row while told: keep the position first.
    const int current = m_current;
    if (at >= 0 && notifying())
        emit rowAboutToBeRemoved(at);
    m_rows.remove(row);
    m_keyRowsValid = false;
    // View entries after the removed row step down one so they still name the same rows.
    for (int& r : m_view)
        if (r > row)
            --r;
    if (at >= 0)
        m_view.remove(at);
    invalidateLookups();
    if (at < 0)
        return;
    if (notifying())
        emit rowRemoved(at);
    if (at < current) {
        m_current = current - 1; // the same row, one place up
    } else if (at == current) {
        // -2 makes setCurrent see a move and notify even when the position number stays the same.
        // Removing row 3 of 5 keeps position 3, now the next row; removing the last of 5 moves to
        // 3.
        m_current = -2;
        setCurrent(std::min(at, int(m_view.size()) - 1));
    }
}

// ---------------------------------------------------------------------------
// View: filter and sort

bool Dataset::rowPasses(int row) const {
    if (!m_filtered)
        return true;
    const QVector<QVariant>& values = m_rows[row].values;
    // The expression reads values by field index; an index beyond the row gives null. Both the
    // expression and the function must pass.
    if (!m_filterExpr.isEmpty() && !m_filterExpr.matches([&](int i) { return values.value(i); }))
        return false;
    if (m_filterFunction && !m_filterFunction(*this, row))
        return false;
    return true;
}

void Dataset::rebuildView(Bookmark keep) {
    m_view.clear();
    // Rows enter the view in load order, and the sort below keeps that order among equal keys.
    m_view.reserve(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r)
        if (rowPasses(r))
            m_view.append(r);

    if (!m_sortFields.isEmpty()) {
        QVector<QPair<int, bool>> keys;
        // "NAME DESC, CODE" sorts by NAME descending, then CODE ascending. Unknown names are
        // skipped, and any second word other than DESC means ascending.
        for (const QString& part : m_sortFields.split(',', Qt::SkipEmptyParts)) {
            QStringList words = part.simplified().split(' ');
            int fi = fieldIndex(words.value(0));
            if (fi >= 0)
                keys.append({fi, words.value(1).compare("DESC", Qt::CaseInsensitive) == 0});
        }
        std::stable_sort(m_view.begin(), m_view.end(), [&](int a, int b) {
            for (const auto& [fi, desc] : keys) {
                int c = compareValues(m_rows[a].values[fi], m_rows[b].values[fi]);
                if (c != 0)
                    return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    // Without a bookmark, or when the marked row is no longer in the view, the first row becomes
    // current; an empty view gives -1.
    int recNo = m_view.isEmpty() ? -1 : 0;
    if (keep) {
        for (int i = 0; i < m_view.size(); ++i)
            if (m_rows[m_view[i]].mark == keep)
                recNo = i;
    }
    m_current = -2; // force the scroll notification
    setCurrent(recNo, false);
}

void Dataset::setFilter(const QString& text) {
    // Parsed before anything is stored, so the text and the expression are replaced together.
    FilterExpr expr = FilterExpr::parse(text, [this](const QString& name) { return fieldIndex(name); });
    m_filterText = text;
    m_filterExpr = std::move(expr);
    // With filtering off only the stored filter changes; setFiltered(true) applies it later.
    if (m_filtered && isActive()) {
        checkBrowseMode();
        rebuildView(bookmark());
        notifyReset();
    }
}

void Dataset::setFiltered(bool on) {
    // Setting the same state again does nothing, not even a rebuild.
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (isActive()) {
        checkBrowseMode();
        rebuildView(bookmark());
        notifyReset();
    }
}

void Dataset::setFilterFunction(std::function<bool(const Dataset&, int)> test) {
    m_filterFunction = std::move(test);
    if (m_filtered && isActive()) {
        checkBrowseMode();
        rebuildView(bookmark());
        notifyReset();
    }
}

void Dataset::setSortFields(const QString& fields) {
    m_sortFields = fields.trimmed();
    if (isActive()) {
        checkBrowseMode();
        rebuildView(bookmark());
        notifyReset();
    }
}

// ---------------------------------------------------------------------------
// Navigation

void Dataset::setCurrent(int recNo, bool notify) {
    if (m_view.isEmpty())
        recNo = -1;
    const bool moved = recNo != m_current;
    m_current = recNo;
    // BOF holds on the first row or with no row; EOF holds on the last row or with no row, so a
    // single row has both.
    m_bof = m_current <= 0;
    m_eof = m_current < 0 || m_current >= int(m_view.size()) - 1;
    if (moved) {
        if (notify && notifying())
            emit currentChanged(m_current);
        // AfterScroll runs on every move, including the silent ones.
        scrolled();
    }
}

void Dataset::scrolled() {
    if (AfterScroll && isActive())
        AfterScroll(*this);
}

void Dataset::first() {
    checkBrowseMode();
    setCurrent(m_view.isEmpty() ? -1 : 0);
    // BOF is set even when the first row was already current.
    m_bof = true;
}

void Dataset::last() {
    checkBrowseMode();
    setCurrent(int(m_view.size()) - 1);
    m_eof = true;
}

void Dataset::next() {
    checkBrowseMode();
    // At the last row EOF is set without moving, so a loop that calls next() until EOF ends there.
    if (m_current + 1 < m_view.size())
        setCurrent(m_current + 1);
    else
        m_eof = true;
}

void Dataset::prior() {
    checkBrowseMode();
    if (m_current > 0)
        setCurrent(m_current - 1);
    else
        m_bof = true;
}

void Dataset::moveTo(int recNo) {
    // A position out of range, or the current one, is ignored and leaves any edit open.
    if (recNo < 0 || recNo >= m_view.size() || recNo == m_current)
        return;
    checkBrowseMode();
    setCurrent(recNo);
}

bool Dataset::locate(const QString& fieldName, const QVariant& value) {
    int fi = fieldIndex(fieldName);
    if (fi < 0)
        return false;
    for (int i = 0; i < m_view.size(); ++i) {
        const QVariant& v = m_rows[m_view[i]].values[fi];
        // Null matches only null; two nulls never reach compareValues.
        if (v.isNull() != value.isNull())
            continue;
        if (value.isNull() || compareValues(v, value) == 0) {
            // An edit is posted or cancelled only once a match is found; no match leaves it as it
            // was.
            checkBrowseMode();
            setCurrent(i);
            return true;
        }
    }
    return false;
}

// Moves without edit checks and without currentChanged; AfterScroll still runs through setCurrent.
bool Dataset::locateSilently(const QVariant& key) {
    int fi = fieldIndex(m_keyField);
    if (fi < 0)
        return false;
    for (int i = 0; i < m_view.size(); ++i) {
        if (compareValues(m_rows[m_view[i]].values[fi], key) == 0) {
            setCurrent(i, false);
            return true;
        }
    }
    return false;
}

Dataset::Bookmark Dataset::bookmark() const {
    // 0 when there is no current row.
    return m_current >= 0 && m_current < m_view.size() ? m_rows[m_view[m_current]].mark : 0;
}

// Only rows in the current view count, so a row that is filtered out gives false.
bool Dataset::bookmarkValid(Bookmark mark) const {
    for (int r : m_view)
        if (m_rows[r].mark == mark)
            return true;
    return false;
}

bool Dataset::gotoBookmark(Bookmark mark) {
    for (int i = 0; i < m_view.size(); ++i) {
        if (m_rows[m_view[i]].mark == mark) {
            checkBrowseMode();
            setCurrent(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Values

const QVector<QVariant>* Dataset::currentValuesPtr() const {
    // Order of precedence: the row being calculated, then the edit buffer, then the current row of
    // the view.
    if (m_calcRow)
        return m_calcRow;
    if (isEditing())
        return &m_buffer;
    if (m_current < 0 || m_current >= m_view.size())
        return nullptr;
    return &m_rows[m_view[m_current]].values;
}

QVariant Dataset::value(int fieldIndex) const {
    const QVector<QVariant>* values = currentValuesPtr();
    return values ? values->value(fieldIndex) : QVariant();
}

QVariant Dataset::value(const QString& fieldName) const {
    const int fi = fieldIndex(fieldName);
    // Before the first opening only the declared fields are known.
    if (fi < 0 && m_fieldsFromQuery)
        throw ProgramError(QStringLiteral("Поле %1 не найдено в %2").arg(fieldName, m_name));
    return value(fi);
}

QVariant Dataset::valueAt(int recNo, int fieldIndex) const {
    // The row being edited shows its buffer rather than the stored values.
    if (recNo == m_current && isEditing())
        return m_buffer.value(fieldIndex);
    if (recNo < 0 || recNo >= m_view.size())
        return {};
    return m_rows[m_view[recNo]].values.value(fieldIndex);
}

QVariant Dataset::rowValue(int row, int fieldIndex) const {
    // By load index, ignoring the view; an index out of range gives null.
    return m_rows.value(row).values.value(fieldIndex);
}

QVariant Dataset::oldValue(const QString& fieldName) const {
    int fi = fieldIndex(fieldName);
    if (isEditing())
        return m_oldValues.value(fi);
    return value(fi);
}

void Dataset::setValue(const QString& fieldName, const QVariant& v) {
    int fi = fieldIndex(fieldName);
    if (fi < 0)
        throw ProgramError(QStringLiteral("Поле %1 не найдено в %2").arg(fieldName, m_name));
    setValue(fi, v);
}

void Dataset::setValue(int fi, const QVariant& v) {
    if (fi < 0 || fi >= m_fields.size())
        return;
    const Field& f = *m_fields[fi];
    if (m_calcRow) { // inside OnCalcFields: fill the row being calculated
        const_cast<QVector<QVariant>*>(m_calcRow)->operator[](fi) = coerce(v, f.type);
        return;
    }
    if (!isActive())
        throw DatasetError(QStringLiteral("Набор данных %1 закрыт").arg(m_name));
    // Setting a value starts an edit, and on an empty view that edit appends a new row.
    if (!isEditing())
        edit();
    m_buffer[fi] = coerce(v, f.type);
    m_modified = true;
    if (fi < m_changed.size())
        m_changed[fi] = true;
    // Calculated and lookup fields follow the value just set.
    calculate(m_buffer);
    if (notifying()) {
        emit fieldChanged(f.name);
        emit rowChanged(m_current);
    }
}

// ---------------------------------------------------------------------------
// Editing

void Dataset::edit() {
    if (!isActive())
        throw DatasetError(QStringLiteral("Набор данных %1 закрыт").arg(m_name));
    if (isEditing())
        return;
    // With no row to edit, edit becomes append.
    if (m_view.isEmpty()) {
        append();
        return;
    }
    m_buffer = m_rows[m_view[m_current]].values;
    m_oldValues = m_buffer;
    m_modified = false;
    m_changed = QVector<bool>(m_fields.size(), false);
    m_state = DatasetState::Edit;
    emit stateChanged(m_state);
}

void Dataset::insert() {
    if (!isActive())
        throw DatasetError(QStringLiteral("Набор данных %1 закрыт").arg(m_name));
    checkBrowseMode();
    // Inserts before the current row, or at 0 when there is none.
    insertAt(m_current < 0 ? 0 : m_current);
}

// The new row is appended to m_rows but placed at `at` in the view; cancel relies on it being the
// last loaded row.
void Dataset::insertAt(int at) {
    const int before = m_current;
    Row row;
    row.mark = m_nextMark++;
    row.values.resize(m_fields.size());
    for (const Field* f : m_fields)
        if (f->defaultValue.isValid())
            row.values[f->index] = f->defaultValue;
    if (m_master && !m_linkField.isEmpty()) {
        int fi = fieldIndex(m_linkField);
        if (fi >= 0)
            row.values[fi] = m_master->value(m_masterField);
    }
    m_rows.append(row);
    m_keyRowsValid = false;
    if (notifying())
        emit rowAboutToBeInserted(at);
    m_view.insert(at, int(m_rows.size()) - 1);
    m_insertedRecNo = at;
    m_recNoBeforeInsert = before;
    m_buffer = row.values;
    // All old values are null for a new row.
    m_oldValues = QVector<QVariant>(m_fields.size());
    m_modified = false;
    m_changed = QVector<bool>(m_fields.size(), false);
    m_state = DatasetState::Insert;
    m_current = at;
    m_bof = m_eof = false;
    calculate(m_buffer);
    if (notifying()) {
        emit rowInserted(at);
        emit currentChanged(at);
    }
    emit stateChanged(m_state);
    if (AfterInsert)
        AfterInsert(*this);
}

void Dataset::append() {
    if (!isActive())
        throw DatasetError(QStringLiteral("Набор данных %1 закрыт").arg(m_name));
    checkBrowseMode();
    insertAt(int(m_view.size())); // after the last row
}

void Dataset::checkBrowseMode() {
    if (!isEditing())
        return;
    // An untouched edit is cancelled, which also takes an untouched new row out again; a modified
    // one is posted and may throw.
    if (m_modified)
        post();
    else
        cancel();
}

// The values of the written columns, plus OLD_ and the key field holding the key as read, which is
// null for a new row.
QVariantMap Dataset::writeParams(const QVector<QVariant>& values, const QVector<QVariant>& old) const {
    QVariantMap params;
    for (const QString& c : tableColumns())
        params.insert(c, values.value(fieldIndex(c)));
    if (!m_keyField.isEmpty())
        params.insert(QStringLiteral("OLD_") + m_keyField, old.value(fieldIndex(m_keyField)));
    return params;
}

void Dataset::checkPending() const {
    if (!isEditing())
        return;
    if (isReadOnly())
        throw DatasetError(QStringLiteral("Набор данных %1 только для чтения").arg(m_name));
    for (const Field* f : m_fields) {
        if (f->kind != Field::Kind::Data || !f->required)
            continue;
        if (f->name == m_keyField && (!m_generator.isEmpty() || m_writer))
            continue; // drawn when written
        // Only null is refused; empty text passes.
        if (m_buffer[f->index].isNull())
            throw DatasetError(QStringLiteral("Поле «%1» должно иметь значение").arg(f->label()));
    }
    // A text longer than its column is named here, before the database cuts it off with its own words.
    for (const Field* f : m_fields) {
        if (f->kind != Field::Kind::Data || f->type != QMetaType::QString || f->size <= 0)
            continue;
        const QVariant& value = m_buffer[f->index];
        // A column of size 10 refuses an 11-character text, counting a surrogate pair as one
        // character.
        if (!value.isNull() && characterCount(value.toString()) > f->size)
            throw DatasetError(tooLongText(f->label(), f->size));
    }
}

void Dataset::post() {
    if (!isEditing())
        return;
    // BeforePost runs before the checks, so it can still fill required fields.
    if (BeforePost)
        BeforePost(*this);
    checkPending();
    const bool inserting = m_state == DatasetState::Insert;
    const int keyIndex = fieldIndex(m_keyField);
    if (m_writer) {
        // An edited row with nothing changed gives no draft: the writer is skipped but the post
        // still finishes.
        if (const std::optional<RowDraft> draft = pendingRow()) {
            // m_writing makes tablesChanged ignore the change notes the writer causes.
            m_writing = true;
            QVariant key;
            try {
                key = m_writer(*draft);
            } catch (...) {
                m_writing = false;
                throw;
            }
            m_writing = false;
            if (inserting && keyIndex >= 0 && !key.isNull())
                m_buffer[keyIndex] = key;
        }
        const QVariant key = keyIndex >= 0 ? m_buffer[keyIndex] : QVariant();
        finishPost();
        // The operation may have set values of its own in a new row (the estimate's number).
        if (inserting && !key.isNull())
            refreshRows({key.toLongLong()});
        return;
    }
    // Edits are written through postEditedRow.
    if (!inserting) {
        postEditedRow();
        finishPost();
        return;
    }
    // A new key is drawn from the generator only when none was given.
    if (keyIndex >= 0 && m_buffer[keyIndex].isNull() && !m_generator.isEmpty())
        m_buffer[keyIndex] = int(m_connection.genId(m_generator));

    // Cached across posts and reset when the fields or the update table change.
    if (!m_insertStmt)
        m_insertStmt = std::make_unique<FbStatement>(m_connection, insertSql());
    m_insertStmt->clearParams();
    m_insertStmt->setParams(writeParams(m_buffer, m_oldValues));
    m_insertStmt->execute();
    if (m_returning && keyIndex >= 0) {
        QVariant key = m_insertStmt->value(m_keyField);
        if (!key.isNull())
            m_buffer[keyIndex] = key;
    }
    // A new row notes the whole table, since rows come.
    noteOwnChange(true, keyIndex >= 0 ? m_buffer[keyIndex] : QVariant());
    finishPost();
}

// The changed columns of the row being edited, written by its key while they
// still hold what was read (a conflict leaves through RowChangedError).
void Dataset::postEditedRow() {
    const std::optional<RowDraft> draft = pendingRow();
    if (!draft)
        return;
    // exchange keeps an outer m_writing intact when writes nest.
    const bool writing = std::exchange(m_writing, true);
    try {
        m_connection.repeatOnConflict([&] { writeRow(m_connection, *draft, m_generator); });
    } catch (...) {
        m_writing = writing;
        throw;
    }
    m_writing = writing;
}

// The row being edited is the row now: after its own statements or an operation wrote it.
void Dataset::finishPost() {
    if (m_state == DatasetState::Insert)
        m_keyRowsValid = false; // the new row has its key now
    // The row stays at its view position even if a filter or sort would now place it elsewhere.
    const int row = m_view[m_current];
    m_rows[row].values = m_buffer;
    calculate(m_rows[row].values);
    m_buffer.clear();
    m_modified = false;
    m_insertedRecNo = -1;
    m_state = DatasetState::Browse;
    invalidateLookups();
    emit stateChanged(m_state);
    if (notifying())
        emit rowChanged(m_current);
    if (AfterPost)
        AfterPost(*this);
    // Deferred refreshes run once the row has been stored.
    applyPendingRefresh();
}

std::optional<RowDraft> Dataset::pendingRow() const {
    if (!isEditing() || m_updateTable.isEmpty())
        return std::nullopt;
    RowDraft draft;
    draft.table = m_updateTable;
    draft.keyField = m_keyField;
    draft.isNew = m_state == DatasetState::Insert;
    const int keyIndex = fieldIndex(m_keyField);
    // The key of a new row comes from the buffer, that of an edited row as it was read.
    draft.key = (draft.isNew ? m_buffer : m_oldValues).value(keyIndex);
    for (const QString& column : tableColumns()) {
        const int fi = fieldIndex(column);
        const QVariant& now = m_buffer.value(fi);
        // A new row writes every non-null column. An edited row writes only typed columns that
        // differ from what was read, so typing the old value back writes nothing.
        if (draft.isNew) {
            if (!now.isNull())
                draft.values.insert(column, now);
            continue;
        }
        const QVariant& read = m_oldValues.value(fi);
        const bool same = now.isNull() == read.isNull() && (now.isNull() || compareValues(now, read) == 0);
        if (m_changed.value(fi) && !same) {
            draft.values.insert(column, now);
            draft.read.insert(column, read);
        }
    }
    if (!draft.isNew && draft.values.isEmpty())
        return std::nullopt;
    return draft;
}

void Dataset::acceptWritten(const QVariant& key) {
    if (!isEditing())
        return;
    const int keyIndex = fieldIndex(m_keyField);
    if (m_state == DatasetState::Insert && keyIndex >= 0 && !key.isNull())
        m_buffer[keyIndex] = key;
    const bool inserting = m_state == DatasetState::Insert;
    const QVariant written = keyIndex >= 0 ? m_buffer[keyIndex] : QVariant();
    // AfterPost is held back during finishPost and restored afterwards, also on error.
    const AfterEvent after = std::exchange(AfterPost, nullptr); // the operation did what follows a post
    try {
        finishPost();
    } catch (...) {
        AfterPost = after;
        throw;
    }
    AfterPost = after;
    // The operation may have set values of its own in a new row (the estimate's number).
    if (inserting && !written.isNull())
        refreshRows({written.toLongLong()});
}

void Dataset::noteOwnChange(bool rowsComeOrGo, const QVariant& key) {
    if (m_updateTable.isEmpty())
        return;
    TableChanges changes;
    // The whole table when rows come or go or no key is known; otherwise just that row.
    if (rowsComeOrGo || key.isNull())
        changes.table(m_updateTable);
    else
        changes.row(m_updateTable, key.toLongLong());
    const bool writing = std::exchange(m_writing, true);
    m_connection.noteChanged(changes); // told at once when no transaction is open
    m_writing = writing;
}

void Dataset::cancel() {
    if (!isEditing())
        return;
    // An untouched new row is removed and the cursor returns to where it was: current on 2, append
    // at 5, cancel, back on 2.
    const bool inserting = m_state == DatasetState::Insert;
    m_buffer.clear();
    m_modified = false;
    m_state = DatasetState::Browse;
    if (inserting) {
        // The new row was never saved: take it out again (it is the last loaded row).
        const int at = m_insertedRecNo;
        if (notifying())
            emit rowAboutToBeRemoved(at);
        m_rows.removeLast();
        m_keyRowsValid = false;
        m_view.remove(at);
        m_insertedRecNo = -1;
        if (notifying())
            emit rowRemoved(at);
        // Back to the row that was current before: an appended row leaves
        // the user where they were, not on the last row.
        const int back = m_recNoBeforeInsert >= 0 ? m_recNoBeforeInsert : at;
        // -2 forces the move notification.
        m_current = -2;
        setCurrent(std::min(back, int(m_view.size()) - 1));
    } else if (notifying()) {
        emit rowChanged(m_current);
    }
    emit stateChanged(m_state);
    applyPendingRefresh();
}

void Dataset::remove() {
    if (!isActive())
        throw DatasetError(QStringLiteral("Набор данных %1 закрыт").arg(m_name));
    // A new row is cancelled rather than deleted.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    // An edit is dropped and the stored row is deleted.
    if (m_state == DatasetState::Edit)
        cancel();
    if (m_current < 0)
        return;
    if (isReadOnly())
        throw DatasetError(QStringLiteral("Набор данных %1 только для чтения").arg(m_name));
    const int row = m_view[m_current];
    // The key is taken from the stored row, not from an edit buffer.
    const QVariant key = m_rows[row].values.value(fieldIndex(m_keyField));
    if (m_remover) {
        const bool writing = std::exchange(m_writing, true);
        try {
            m_remover(key);
        } catch (...) {
            m_writing = writing;
            throw;
        }
        m_writing = writing;
    } else {
        // Cached and reset with the update table.
        if (!m_deleteStmt)
            m_deleteStmt = std::make_unique<FbStatement>(m_connection, deleteSql());
        m_deleteStmt->clearParams();
        m_deleteStmt->setParam(QStringLiteral("OLD_") + m_keyField, key);
        m_deleteStmt->execute();
        noteOwnChange(false, key);
    }

    // Views may move the current row while told: keep the position first.
    const int at = m_current;
    if (notifying())
        emit rowAboutToBeRemoved(at);
    m_rows.remove(row);
    m_keyRowsValid = false;
    for (int& r : m_view)
        if (r > row)
            --r;
    m_view.remove(at);
    invalidateLookups();
    if (notifying())
        emit rowRemoved(at);
    m_current = -2;
    // Stays at the same position, now the next row, or moves to the last row when the removed one
    // was last.
    setCurrent(std::min(at, int(m_view.size()) - 1));
}

void Dataset::removeRows(const QList<qint64>& keys) {
    if (!isActive())
        throw DatasetError(QStringLiteral("Набор данных %1 закрыт").arg(m_name));
    if (isReadOnly())
        throw DatasetError(QStringLiteral("Набор данных %1 только для чтения").arg(m_name));
    if (keys.isEmpty())
        return;
    // A row being edited is dropped before deleting.
    if (isEditing())
        cancel();
    {
        // All deletions share one transaction; with m_writing set around the commit, this dataset
        // ignores notes of its own deletions and takes the rows out below instead.
        TransactionScope scope(m_connection);
        FbStatement statement(m_connection, deleteSql());
        TableChanges changes;
        for (qint64 key : keys) {
            if (m_remover) {
                // Keys handed to the remover are not added to the change note made here.
                m_remover(key);
                continue;
            }
            statement.setParam(QStringLiteral("OLD_") + m_keyField, key);
            statement.execute();
            changes.row(m_updateTable, key);
        }
        m_connection.noteChanged(changes);
        const bool writing = std::exchange(m_writing, true); // its own rows go below
        try {
            scope.commit();
        } catch (...) {
            m_writing = writing;
            throw;
        }
        m_writing = writing;
    }
    const int keyIndex = fieldIndex(m_keyField);
    // For each key the first loaded row holding it is removed; keys not loaded here are skipped.
    for (qint64 key : keys) {
        for (int r = 0; r < m_rows.size(); ++r) {
            const QVariant& v = m_rows[r].values[keyIndex];
            if (!v.isNull() && v.toLongLong() == key) {
                removeLoadedRow(r);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Master / detail

void Dataset::setMaster(Dataset* master, const QString& masterField, const QString& param,
                        const QString& linkField) {
    // Signals of the previous master no longer reach this dataset.
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterField = masterField.toUpper();
    m_masterParam = param.toUpper();
    m_linkField = linkField.toUpper();
    if (!master)
        return;
    // Any move, reset or state change of the master makes the detail check the master's key.
    connect(master, &Dataset::currentChanged, this, [this] { masterChanged(false); });
    connect(master, &Dataset::dataReset, this, [this] { masterChanged(true); });
    connect(master, &Dataset::stateChanged, this, [this] { masterChanged(false); });
}

void Dataset::masterChanged(bool force) {
    if (!isActive() || !m_master)
        return;
    // A closed master gives a null key.
    const QVariant key = m_master->isActive() ? m_master->value(m_masterField) : QVariant();
    const QVariant current = m_params.value(m_masterParam);
    const bool sameRow =
        key.isNull() == current.isNull() && (key.isNull() || compareValues(key, current) == 0);
    if (sameRow) {
        if (!force)
            return;
        // The master was read again and stands on the same row: the detail is
        // read again too, keeping its current row, and a row being typed waits.
        if (isEditing())
            m_refreshPending = true;
        else
            refresh();
        return;
    }
    // A different master row drops an edit unposted.
    if (isEditing())
        cancel();
    setParam(m_masterParam, key);
    // Read again for the new key; the first row becomes current.
    fetch();
    rebuildView(0);
    notifyReset();
}

// ---------------------------------------------------------------------------
// Observers

void Dataset::notifyReset() {
    // While controls are disabled, a single reset follows enableControls.
    if (controlsDisabled()) {
        m_pendingReset = true;
        return;
    }
    emit dataReset();
    emit currentChanged(m_current);
}

bool Dataset::notifying() {
    if (m_disableCount == 0)
        return true;
    // One missed signal is enough to mark the reset as pending.
    m_pendingReset = true; // the views missed something: tell them when enabled again
    return false;
}

void Dataset::disableControls() {
    ++m_disableCount;
}

void Dataset::enableControls() {
    // An enable without a matching disable is ignored. The last enable emits one reset if anything
    // was missed.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_pendingReset) {
        m_pendingReset = false;
        emit dataReset();
        emit currentChanged(m_current);
    }
}

// ---------------------------------------------------------------------------
// Pending rows of several datasets

PendingRows::PendingRows(const QList<Dataset*>& datasets) {
    // Datasets not editing are skipped. checkPending throws at the first invalid row, so
    // construction fails before anything is written.
    for (Dataset* ds : datasets) {
        if (!ds || !ds->isEditing())
            continue;
        ds->checkPending();
        if (std::optional<RowDraft> row = ds->pendingRow()) {
            m_sources << ds;
            m_rows << *row;
        }
    }
}

void PendingRows::written(const QList<QVariant>& keys) {
    // Keys are matched to datasets by position; a missing key is passed as null.
    for (int i = 0; i < m_sources.size(); ++i)
        m_sources[i]->acceptWritten(keys.value(i));
}

} // namespace kalvero
