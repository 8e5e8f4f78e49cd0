#pragma once
// Thin layer over the Firebird OO API. The client library is loaded at run time
// by name; every statement runs in its own committed transaction unless a
// TransactionScope is active on the connection.

#include "core/data/error.h"
#include "core/data/tablechanges.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace Firebird {
class IMaster;
class IAttachment;
class ITransaction;
class IStatement;
class IMessageMetadata;
class IProvider;
class IEvents;
} // namespace Firebird

namespace kalvero {

// A database error. One the database raised reads in the program's own words
// first (a lock held by someone else, a text too long, a row still referred
// to, the message of a trigger's exception ...), with the database's own text
// below it for support; engineText() is that text alone. Errors raised by
// this layer itself carry their message and the code 0.
class FbError : public Error {
public:
    explicit FbError(const QString& message, long code = 0) : Error(message), m_codes{code} {}
    FbError(const QString& summary, const QString& engineText, const QVector<long>& codes,
            bool summaryOnly = false)
        : Error(engineText.isEmpty() || summaryOnly ? summary
                                                    : summary + QStringLiteral("\r\r") + engineText),
          m_engineText(engineText), m_codes(codes.isEmpty() ? QVector<long>{0} : codes) {}
    // The first error code of the status vector.
    long code() const { return m_codes.first(); }
    bool hasCode(long code) const { return m_codes.contains(code); }
    const QString& engineText() const { return m_engineText; }
    // Another connection holds the row (a lock conflict, a deadlock, a lock wait that timed out).
    bool isLockConflict() const;
    // The row waited for was changed and committed by another connection
    // meanwhile, or the server broke a deadlock: the whole action may run again
    // and read the new values. A lock wait that timed out is not such a case.
    bool isConcurrentUpdate() const;

private:
    QString m_engineText;
    QVector<long> m_codes;
};

// A database file on this machine that another program opened without a
// server (the program itself, say, while a scheduled job wants it).
inline const QString kDatabaseInUseText = QStringLiteral(
    "База данных открыта другой программой на этом компьютере. Закройте ее или работайте с базой "
    "через сервер Firebird.");
// The program's own words for a lock held by another user.
inline const QString kRowBusyText =
    QStringLiteral("Запись изменяется другим пользователем. Повторите позже.");

// How long a transaction waits for a row that another connection holds before
// it gives up with kRowBusyText: long enough for another desktop's action to
// end, short enough that nobody takes the program for hung.
inline constexpr int kLockTimeoutSeconds = 3;

// A loaded client library. Loading the same name twice returns the same object.
class FbClient {
public:
    // Loads `libraryName`; a Windows DLL name that cannot be loaded elsewhere
    // falls back to the platform's client library. Throws FbError.
    static FbClient& load(const QString& libraryName);
    static QString platformDefaultLibrary();
    Firebird::IMaster* master() const { return m_master; }
    const QString& fileName() const { return m_fileName; }

private:
    FbClient(Firebird::IMaster* master, QString fileName)
        : m_master(master), m_fileName(std::move(fileName)) {}
    Firebird::IMaster* m_master;
    QString m_fileName;
};

struct FbConnectParams {
    QString database;      // file path as the server (or this machine) sees it
    QString server;        // empty: embedded engine on this machine
    QString clientLibrary; // CLIENTLIB setting
    QString user = QStringLiteral("SYSDBA");
    QString password = QStringLiteral("quartzpen");
    int port = 3050;
    bool forcedWrites = true; // for a new database: write through to disk at every commit

    // "server/3050:path" or the plain path for a local file.
    QString connectionString() const;
};

// Column description of a result (or of the RETURNING part).
struct FbColumn {
    QString name;     // alias as the statement names it
    QString field;    // column name in its table
    QString relation; // table name, empty for expressions
    unsigned sqlType = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;     // in bytes as the server describes it
    unsigned charLength = 0; // characters for text columns
    bool nullable = true;
    QMetaType::Type metaType = QMetaType::UnknownType;
};

class FbTransaction;
class FbStatement;
class FbEventWatch;

class FbConnection {
public:
    FbConnection();
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    void open(const FbConnectParams& params);   // throws FbError
    void create(const FbConnectParams& params); // creates a new UTF8 database and stays attached
    void close();
    bool isOpen() const { return m_attachment != nullptr; }
    const FbConnectParams& params() const { return m_params; }

    // Runs one statement (auto-commit unless a scope is active); returns the
    // first output row for RETURNING / singleton selects, empty otherwise.
    QVariantMap execute(const QString& sql, const QVariantMap& params = {});
    // Reads all rows of a select.
    QVector<QVariantMap> select(const QString& sql, const QVariantMap& params = {});
    // Next value of a generator (sequence), advanced by `step`.
    qint64 genId(const QString& generator, int step = 1);

    // The transaction a TransactionScope holds open, or null.
    FbTransaction* scopeTransaction() const { return m_scope; }

    // What a write changed. Inside a TransactionScope it is announced when the
    // outermost scope commits and forgotten when it rolls back; outside one
    // (the statement has committed already) at once.
    void noteChanged(const TableChanges& changes);
    // Listeners of the announcements (datasets re-reading themselves); the
    // number removes the listener again.
    int addChangeListener(std::function<void(const TableChanges&)> listener);
    void removeChangeListener(int id);

    Firebird::IAttachment* attachment() const { return m_attachment; }
    Firebird::IMaster* master() const { return m_master; }

    // Called after the attachment is gone (close, failed open, destruction).
    std::function<void()> onClosed;

    // Seconds a transaction started from now on waits for a locked row; 0 does
    // not wait at all: kLockTimeoutSeconds, less what a repeated action has waited already.
    int lockTimeout() const { return m_lockTimeout; }

    // A row written on this connection was found changed by someone else since
    // it was read (`stored` holds its columns as they are now): told at once
    // to the listeners, whatever becomes of the transaction, so that a dataset
    // editing the row can show what is stored now.
    void noteRowConflict(const QString& table, qint64 key, const QVariantMap& stored);
    using ConflictListener = std::function<void(const QString& table, qint64 key, const QVariantMap& stored)>;
    int addConflictListener(ConflictListener listener);
    void removeConflictListener(int id);

    // Runs `attempt`, a user action that opens its own TransactionScope; when
    // it fails because a row it waited for was changed meanwhile
    // (FbError::isConcurrentUpdate), it runs again from the start while the
    // lock timeout has not passed since the first try, each new try waiting
    // no longer than what is left of it. Inside an open scope it runs once:
    // the outermost action repeats the whole.
    void repeatOnConflict(const std::function<void()>& attempt);

private:
    friend class TransactionScope;
    friend class FbStatement;
    void attach(const FbConnectParams& params, bool createNew);
    std::vector<unsigned char> buildDpb(const FbConnectParams& params, bool createNew, bool embedded);

    Firebird::IMaster* m_master = nullptr;
    Firebird::IAttachment* m_attachment = nullptr;
    FbConnectParams m_params;
    void announce(const TableChanges& changes);

    FbTransaction* m_scope = nullptr;
    int m_scopeDepth = 0;
    bool m_rollbackOnly = false; // a nested scope was left without commit
    TableChanges m_pending;      // noted inside the scope, announced at its commit
    QMap<int, std::function<void(const TableChanges&)>> m_listeners;
    QMap<int, ConflictListener> m_conflictListeners;
    int m_nextListener = 1;
    int m_lockTimeout = kLockTimeoutSeconds;
    QVector<FbStatement*> m_statements; // prepared statements to release before detaching
    friend class FbEventWatch;
    QVector<FbEventWatch*> m_eventWatches; // cancelled before detaching
};

class FbTransaction {
public:
    enum class Kind { ReadWrite, ReadOnly };
    FbTransaction(FbConnection& connection, Kind kind = Kind::ReadWrite);
    ~FbTransaction(); // rolls back when still active
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_handle != nullptr; }
    Firebird::ITransaction* handle() const { return m_handle; }

private:
    FbConnection& m_connection;
    Firebird::ITransaction* m_handle = nullptr;
};

// Groups the statements run on a connection into one transaction: committed
// when the outermost scope's commit() is called, rolled back when it is left
// without it (for instance by an exception). Nested scopes join the outer one;
// a nested scope left without commit makes the whole transaction roll back,
// even when its exception was caught on the way: the outer commit() then rolls
// back and throws FbError with kPartFailedText.
class TransactionScope {
public:
    static inline const QString kPartFailedText =
        QStringLiteral("Изменения не записаны: часть операции завершилась ошибкой");

    explicit TransactionScope(FbConnection& connection);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    void commit();

private:
    void releaseConnection();

    FbConnection& m_connection;
    std::unique_ptr<FbTransaction> m_own; // only the outermost scope owns the transaction
    bool m_done = false;
};

// FbConnection::repeatOnConflict for an action that returns a value.
template <class F> auto repeatOnConflict(FbConnection& connection, F&& action) -> decltype(action()) {
    using Result = decltype(action());
    if constexpr (std::is_void_v<Result>) {
        connection.repeatOnConflict([&] { action(); });
    } else {
        std::optional<Result> result;
        connection.repeatOnConflict([&] { result.emplace(action()); });
        return std::move(*result);
    }
}

// A user action: `action` runs in one transaction, committed once it returns,
// and from the start again when it met a row another desktop changed meanwhile.
template <class F> auto runInTransaction(FbConnection& connection, F&& action) -> decltype(action()) {
    return repeatOnConflict(connection, [&] {
        TransactionScope scope(connection);
        if constexpr (std::is_void_v<decltype(action())>) {
            action();
            scope.commit();
        } else {
            auto result = action();
            scope.commit();
            return result;
        }
    });
}

// Waits for events that the database posts (POST_EVENT in a trigger, told
// when the posting transaction commits). `posted` is called on a thread of the
// client library, once per delivery, after one or more of the named events
// were posted; it must only hand the news over to the thread that owns the
// connection, which then calls requeue() to wait for the next ones (events
// posted in between are delivered at once then). A delivery may also come
// right after the events are first queued. Cancelled when the watch goes or
// the connection closes.
class FbEventWatch {
public:
    FbEventWatch(FbConnection& connection, const QStringList& names, std::function<void()> posted);
    ~FbEventWatch();
    FbEventWatch(const FbEventWatch&) = delete;
    FbEventWatch& operator=(const FbEventWatch&) = delete;

    // Waits for the next posting, with the counts of the last delivery, and
    // returns how many times each name was posted since the previous waiting
    // began (after the first queueing: since the server started); names not
    // posted are left out. Throws FbError.
    QMap<QString, quint32> requeue();
    // Stops waiting; requeue() starts again.
    void cancel();

    struct Callback; // the client library's side, shared with its thread

private:
    void queue();

    FbConnection& m_connection;
    QStringList m_names;
    std::vector<unsigned char> m_queued; // the block the current waiting began with
    Callback* m_callback = nullptr;
    Firebird::IEvents* m_events = nullptr;
};

// A statement with named parameters (":NAME"), prepared once and executed as
// often as needed. Output rows are read whole into memory.
class FbStatement {
public:
    FbStatement(FbConnection& connection, const QString& sql);
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    const QString& sql() const { return m_sql; }
    // Distinct parameter names in order of first appearance, upper case.
    const QStringList& paramNames() const { return m_paramNames; }
    void setParam(const QString& name, const QVariant& value);
    void setParams(const QVariantMap& values);
    QVariant param(const QString& name) const { return m_values.value(name.toUpper()); }
    void clearParams() { m_values.clear(); }

    // Runs the statement. Selects fetch every row; other statements fill the
    // single output row when they have one (RETURNING). `rowCallback`, when set,
    // receives each fetched row (it may take the values) instead of the row store.
    using RowCallback = std::function<void(QVector<QVariant>& row)>;
    void execute();
    void execute(const RowCallback& rowCallback);

    bool isSelect();
    const QVector<FbColumn>& columns();
    int columnIndex(const QString& name);
    const QVector<QVector<QVariant>>& rows() const { return m_rows; }
    QVector<QVector<QVariant>> takeRows() { return std::move(m_rows); }
    // Value of the first row (the RETURNING values of an insert).
    QVariant value(const QString& column);
    QVariantMap firstRowMap();
    void release();

    // Turns ":NAME" markers into "?" outside strings, comments and quoted names.
    static QString positionalSql(const QString& sql, QStringList* occurrences);

private:
    friend class FbConnection;
    void prepare(Firebird::ITransaction* transaction);
    void run(Firebird::ITransaction* transaction, const RowCallback* callback);
    void describeColumns();

    FbConnection& m_connection;
    QString m_sql;
    QString m_positional;
    QStringList m_occurrences; // parameter name of each "?" in order
    QStringList m_paramNames;
    QHash<QString, QVariant> m_values;
    Firebird::IStatement* m_statement = nullptr;
    Firebird::IMessageMetadata* m_inMeta = nullptr;
    Firebird::IMessageMetadata* m_outMeta = nullptr;
    unsigned m_type = 0;
    bool m_described = false;
    QVector<FbColumn> m_columns;
    QVector<QVector<QVariant>> m_rows;
};

} // namespace kalvero
