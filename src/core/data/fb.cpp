/*
 * Wraps the Firebird OO client API. It loads a client library once per name, opens or creates
 * attachments, and manages transactions and event waits. It runs statements whose :NAME parameters
 * are rewritten into positional ones. Every API call runs inside guarded(), which turns the
 * library's FbException into FbError carrying a summary for the user, the engine's text and the
 * status codes. A statement runs in the connection's TransactionScope transaction when one is
 * open, or else in a short transaction of its own that it commits. The connection keeps its live
 * statements and event watches so close() can free their handles before detaching.
 */
#include "core/data/fb.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QMutex>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include <firebird/Interface.h>
#include <ibase.h>

namespace kalvero {

using namespace Firebird;

namespace {

// Owns one IStatus for the length of a call and turns Firebird exceptions
// into FbError with the formatted message.
class Status {
public:
    // The status object is taken from the master and given back in the destructor. Passing &st
    // hands the API the throwing wrapper, which raises FbException on any error.
    explicit Status(IMaster* master) : m_master(master), m_status(master->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    // Overloading & lets calls be written as f(&st, ...).
    ThrowStatusWrapper* operator&() { return &m_wrapper; }

private:
    IMaster* m_master;
    IStatus* m_status;
    ThrowStatusWrapper m_wrapper;
};

// Error codes of the status vector the program puts into its own words.
namespace code {
// Only these codes are looked at; any other code falls through to the generic summary.
constexpr long arithExcept = 335544321;
constexpr long deadlock = 335544336;
constexpr long lockConflict = 335544345;
constexpr long notValid = 335544347;
constexpr long noDup = 335544349;
constexpr long updateConflict = 335544451;
constexpr long foreignKey = 335544466;
constexpr long lockTimeout = 335544510;
constexpr long userException = 335544517;
constexpr long checkConstraint = 335544558;
constexpr long connectionLost = 335544648;
constexpr long uniqueKey = 335544665;
constexpr long networkError = 335544721;
constexpr long networkRead = 335544726;
constexpr long networkWrite = 335544727;
constexpr long userException2 = 335544848;
constexpr long stringTruncation = 335544914;
constexpr long numericOutOfRange = 335544916;
constexpr long alreadyOpened = 335545107;
} // namespace code

// Every gds code of a status vector, in order.
QVector<long> statusCodes(const intptr_t* errors) {
    // Walks the vector entry by entry, reading the kind and then its argument, and keeps the
    // argument of each isc_arg_gds entry.
    QVector<long> codes;
    for (const intptr_t* p = errors; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_gds)
            codes << long(*p);
        ++p; // the argument of every kind but the cstring with its length
        // A cstring takes a length slot and then a pointer slot, so it advances one more.
        if (kind == isc_arg_cstring)
            ++p;
    }
    return codes;
}

// The message a trigger's exception carries: the line after the exception's
// name ("exception 1 / -E_NAME / -the message / -At trigger ...").
QString exceptionMessage(const QString& engineText) {
    // Takes the third line and strips a leading '-'; for the sample in the comment this gives "the
    // message". When that line is already the "At trigger ..." location, the exception had no text
    // and empty is returned, so the caller falls back.
    const QStringList lines = engineText.split(QLatin1Char('\n'));
    QString message = lines.value(2).trimmed();
    if (message.startsWith(QLatin1Char('-')))
        message.remove(0, 1);
    return message.startsWith(QLatin1String("At ")) ? QString() : message;
}

// What the user reads first about a database error.
QString summaryOf(const QVector<long>& codes, const QString& engineText) {
    // Checks run in a fixed priority. Lock conflicts win over every other code present, then a
    // user exception's own text, then the constraint kinds, and connection problems come last.
    auto has = [&](std::initializer_list<long> wanted) {
        for (long c : wanted)
            if (codes.contains(c))
                return true;
        return false;
    };
    if (has({code::lockConflict, code::updateConflict, code::deadlock, code::lockTimeout}))
        return kRowBusyText;
    // A user exception counts here only when it has a nonempty text; otherwise the later checks,
    // and finally the generic text, apply.
    if (has({code::userException, code::userException2})) {
        const QString message = exceptionMessage(engineText);
        if (!message.isEmpty())
            return message;
    }
    if (has({code::foreignKey}))
        return QStringLiteral("Есть связанные элементы");
    if (has({code::uniqueKey, code::noDup}))
        return QStringLiteral("Такая запись уже есть");
    if (has({code::notValid}))
        return QStringLiteral("Не заполнено обязательное поле");
    if (has({code::stringTruncation}))
        return QStringLiteral("Текст длиннее, чем позволяет поле");
    if (has({code::numericOutOfRange, code::arithExcept}))
        return QStringLiteral("Число вне допустимого диапазона");
    if (has({code::checkConstraint}))
        return QStringLiteral("Значение не прошло проверку базы данных");
    if (has({code::alreadyOpened}))
        return kDatabaseInUseText;
    if (has({code::connectionLost, code::networkError, code::networkRead, code::networkWrite}))
        return QStringLiteral("Нет связи с сервером базы данных");
    return QStringLiteral("Ошибка базы данных");
}

[[noreturn]] void rethrow(IMaster* master, const FbException& e) {
    char buffer[2048];
    IUtil* util = master->getUtilInterface();
    // One byte less than the buffer is offered, so the terminator written at buffer[length] stays
    // inside it.
    unsigned length = util->formatStatus(buffer, sizeof(buffer) - 1, e.getStatus());
    buffer[length] = 0;
    const QString engineText = QString::fromUtf8(buffer, int(length)).trimmed();
    const QVector<long> codes = statusCodes(e.getStatus()->getErrors());
    const QString summary = summaryOf(codes, engineText);
    // Someone else's lock says all there is in the program's words: the
    // engine's text of it (deadlock, update conflicts ...) only alarms.
    throw FbError(summary, engineText, codes, summary == kRowBusyText);
}

// Returns whatever f returns. Only FbException is converted; every other exception passes through
// unchanged.
template <class F> auto guarded(IMaster* master, F&& f) {
    try {
        return f();
    } catch (const FbException& e) {
        rethrow(master, e);
    }
}

// Turns a text column's byte length into characters: 40 bytes in UTF8 give 10 characters. Any
// other charset counts one byte per character.
unsigned bytesPerChar(unsigned charSet) {
    switch (charSet) {
    case 3:
        return 3; // UNICODE_FSS
    case 4:
        return 4; // UTF8
    default:
        return 1;
    }
}

constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kCharsetOctets = 1;
constexpr qsizetype kMaxVarcharBytes = 32765;

// Integer types with a negative scale are fixed-point decimals and map to Double; with scale 0
// they stay Int or LongLong. Text blobs (subtype 1) become QString and other blobs QByteArray.
// Unknown types fall back to QString.
QMetaType::Type metaTypeOf(unsigned type, int scale, int subType) {
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
        return scale < 0 ? QMetaType::Double : QMetaType::Int;
    case SQL_INT64:
        return scale < 0 ? QMetaType::Double : QMetaType::LongLong;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QMetaType::Double;
    case SQL_TEXT:
    case SQL_VARYING:
        return QMetaType::QString;
    case SQL_TYPE_DATE:
        return QMetaType::QDate;
    case SQL_TYPE_TIME:
        return QMetaType::QTime;
    case SQL_TIMESTAMP:
        return QMetaType::QDateTime;
    case SQL_BOOLEAN:
        return QMetaType::Bool;
    case SQL_BLOB:
        return subType == 1 ? QMetaType::QString : QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

// A negative scale counts decimal places: 12345 with scale -2 is divided by 10^2 and gives 123.45.
double scaled(qint64 value, int scale) {
    return double(value) / std::pow(10.0, -scale);
}

// Reads chunks of up to 32768 bytes. RESULT_SEGMENT means the chunk held only part of a longer
// segment, so reading goes on. Any other result ends the loop as the end of the blob.
QByteArray readBlob(IMaster* master, IAttachment* attachment, ITransaction* transaction, ISC_QUAD* id) {
    Status st(master);
    IBlob* blob = attachment->openBlob(&st, transaction, id, 0, nullptr);
    QByteArray data;
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        int rc = blob->getSegment(&st, sizeof(chunk), chunk, &got);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            data.append(chunk, int(got));
            continue;
        }
        break;
    }
    blob->close(&st);
    return data;
}

// Writes the data as consecutive segments of at most 32768 bytes in the given transaction and
// returns the new blob's id. Empty data gives a blob with no segments.
ISC_QUAD writeBlob(IMaster* master, IAttachment* attachment, ITransaction* transaction,
                   const QByteArray& data) {
    Status st(master);
    ISC_QUAD id;
    IBlob* blob = attachment->createBlob(&st, transaction, &id, 0, nullptr);
    for (qsizetype pos = 0; pos < data.size(); pos += 32768) {
        qsizetype n = std::min<qsizetype>(32768, data.size() - pos);
        blob->putSegment(&st, unsigned(n), data.constData() + pos);
    }
    blob->close(&st);
    return id;
}

} // namespace

// ---------------------------------------------------------------------------

QString FbClient::platformDefaultLibrary() {
#ifdef Q_OS_WIN
    return QStringLiteral("gds32.dll");
#else
    return QStringLiteral("libfbclient.so.2");
#endif
}

// Keeps one FbClient per library name for the whole process, under a mutex so that concurrent
// first loads create it once. The name is trimmed, and an empty one means the platform default.
// The map key stays the requested name even when the .dll fallback loads another file, so later
// calls with that name get the same client.
FbClient& FbClient::load(const QString& libraryName) {
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<FbClient>> loaded;
    QMutexLocker lock(&mutex);

    QString name = libraryName.trimmed().isEmpty() ? platformDefaultLibrary() : libraryName.trimmed();
    auto it = loaded.find(name);
    if (it != loaded.end())
        return *it->second;

    auto* library = new QLibrary(name); // kept loaded for the whole run
    bool ok = library->load();
#ifndef Q_OS_WIN
    // A configuration written for Windows names a DLL: use this platform's client instead.
    if (!ok && name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        library->setFileName(platformDefaultLibrary());
        ok = library->load();
    }
#endif
    if (!ok) {
        QString reason = library->errorString();
        delete library;
        throw FbError(QStringLiteral("Не удается загрузить клиентскую библиотеку %1: %2").arg(name, reason));
    }
    using GetMaster = IMaster* (*)();
    // Without the master-interface entry point the library is refused.
    auto getMaster = reinterpret_cast<GetMaster>(library->resolve("fb_get_master_interface"));
    if (!getMaster) {
        throw FbError(QStringLiteral("Библиотека %1 не является клиентской библиотекой Firebird").arg(name));
    }
    // The client records the file name that was actually loaded.
    auto client = std::unique_ptr<FbClient>(new FbClient(getMaster(), library->fileName()));
    FbClient& result = *client;
    loaded.emplace(name, std::move(client));
    return result;
}

// With no server the database path is used as is; otherwise it becomes server/port:path, so "srv",
// 3050 and "d.fdb" give "srv/3050:d.fdb".
QString FbConnectParams::connectionString() const {
    if (server.trimmed().isEmpty())
        return database;
    return QStringLiteral("%1/%2:%3").arg(server.trimmed()).arg(port).arg(database);
}

// ---------------------------------------------------------------------------

FbConnection::FbConnection() = default;

FbConnection::~FbConnection() {
    close();
}

void FbConnection::open(const FbConnectParams& params) {
    attach(params, false);
}

void FbConnection::create(const FbConnectParams& params) {
    attach(params, true);
}

// Builds the parameter block as raw bytes, so the builder can be disposed before the attach call.
// User, password and the UTF8 connection charset are always set. Dialect, database charset, page
// size and forced writes are added only when creating.
std::vector<unsigned char> FbConnection::buildDpb(const FbConnectParams& params, bool createNew,
                                                  bool embedded) {
    return guarded(m_master, [&] {
        Status st(m_master);
        IXpbBuilder* dpb = m_master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, params.user.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_password, params.password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        // A local path is always opened by the embedded engine: never a silent network attach.
        if (embedded)
            dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
        if (createNew) {
            dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
            dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
            dpb->insertInt(&st, isc_dpb_page_size, 8192);
            dpb->insertInt(&st, isc_dpb_force_write, params.forcedWrites ? 1 : 0);
        }
        const unsigned char* buffer = dpb->getBuffer(&st);
        std::vector<unsigned char> bytes(buffer, buffer + dpb->getBufferLength(&st));
        dpb->dispose();
        return bytes;
    });
}

// Any previous attachment is closed first. An empty server makes the attach embedded. The client's
// master is kept for every later call on this connection.
void FbConnection::attach(const FbConnectParams& params, bool createNew) {
    close();
    FbClient& client = FbClient::load(params.clientLibrary);
    m_master = client.master();
    m_params = params;
    const bool embedded = params.server.trimmed().isEmpty();
    std::vector<unsigned char> dpb = buildDpb(params, createNew, embedded);
    QByteArray target = params.connectionString().toUtf8();
    m_attachment = guarded(m_master, [&] {
        Status st(m_master);
        IProvider* provider = m_master->getDispatcher();
        IAttachment* attachment =
            createNew ? provider->createDatabase(&st, target.constData(), unsigned(dpb.size()), dpb.data())
                      : provider->attachDatabase(&st, target.constData(), unsigned(dpb.size()), dpb.data());
        // The dispatcher is released right after use; the attachment it returned stays owned by
        // the connection.
        provider->release();
        return attachment;
    });
}

// These are the same four codes that summaryOf turns into the busy text.
bool FbError::isLockConflict() const {
    for (long c : {code::lockConflict, code::updateConflict, code::deadlock, code::lockTimeout})
        if (hasCode(c))
            return true;
    return false;
}

// A lock timeout counts as a lock conflict but not as a concurrent update, so repeatOnConflict
// does not retry once a wait has already run out.
bool FbError::isConcurrentUpdate() const {
    if (hasCode(code::lockTimeout))
        return false;
    return hasCode(code::updateConflict) || hasCode(code::deadlock);
}

// Listeners are called over a snapshot of ids and looked up again each time, so one removed during
// the loop is not called.
void FbConnection::noteRowConflict(const QString& table, qint64 key, const QVariantMap& stored) {
    const QList<int> ids = m_conflictListeners.keys();
    for (int id : ids) {
        auto it = m_conflictListeners.constFind(id);
        if (it != m_conflictListeners.constEnd())
            (*it)(table, key, stored);
    }
}

// Conflict and change listeners draw ids from one counter, so an id is unique across both lists.
int FbConnection::addConflictListener(ConflictListener listener) {
    const int id = m_nextListener++;
    m_conflictListeners.insert(id, std::move(listener));
    return id;
}

void FbConnection::removeConflictListener(int id) {
    m_conflictListeners.remove(id);
}

// Inside a scope the attempt runs exactly once, in the shared transaction. Outside a scope, an
// update conflict or deadlock is retried until the lock timeout, in seconds, has elapsed. Example:
// with timeout 5, a first try failing after 3200 ms leaves 1800 ms, so later transactions wait 2
// s. The original timeout is restored on every exit.
void FbConnection::repeatOnConflict(const std::function<void()>& attempt) {
    if (m_scope) {
        attempt();
        return;
    }
    const int timeout = m_lockTimeout;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            attempt();
            m_lockTimeout = timeout;
            return;
        } catch (const FbError& error) {
            const qint64 left = qint64(timeout) * 1000 - clock.elapsed();
            // A timeout of zero or less disables retrying; other errors, and an exhausted time,
            // are rethrown.
            if (timeout <= 0 || !error.isConcurrentUpdate() || left <= 0) {
                m_lockTimeout = timeout;
                throw;
            }
            // The next try waits only for what is left of the first one's time.
            m_lockTimeout = int((left + 999) / 1000);
        } catch (...) {
            m_lockTimeout = timeout;
            throw;
        }
    }
}

// Inside a scope, changes wait in m_pending until the outermost scope commits. A rollback clears
// them, so listeners hear only of committed changes.
void FbConnection::noteChanged(const TableChanges& changes) {
    if (m_scope)
        m_pending.merge(changes);
    else
        announce(changes);
}

int FbConnection::addChangeListener(std::function<void(const TableChanges&)> listener) {
    const int id = m_nextListener++;
    m_listeners.insert(id, std::move(listener));
    return id;
}

void FbConnection::removeChangeListener(int id) {
    m_listeners.remove(id);
}

void FbConnection::announce(const TableChanges& changes) {
    if (changes.isEmpty())
        return;
    // A listener may come or go while others are told.
    const QList<int> ids = m_listeners.keys();
    for (int id : ids) {
        auto it = m_listeners.constFind(id);
        if (it != m_listeners.constEnd())
            (*it)(changes);
    }
}

// Watches and statements give up their handles first, while the attachment still exists. The scope
// state is reset too. onClosed runs only when an attachment was actually open.
void FbConnection::close() {
    if (!m_attachment)
        return;
    for (FbEventWatch* watch : m_eventWatches)
        watch->cancel();
    for (FbStatement* statement : m_statements)
        statement->release();
    m_scope = nullptr;
    m_scopeDepth = 0;
    m_rollbackOnly = false;
    m_pending.clear();
    try {
        Status st(m_master);
        m_attachment->detach(&st);
    } catch (const FbException&) {
        m_attachment->release(); // the handle is dropped whatever the server says
    }
    m_attachment = nullptr;
    if (onClosed)
        onClosed();
}

// Runs in the scope transaction or in its own. Only the first row comes back, keyed by column
// name; it is empty for statements without rows.
QVariantMap FbConnection::execute(const QString& sql, const QVariantMap& params) {
    FbStatement statement(*this, sql);
    statement.setParams(params);
    statement.execute();
    return statement.firstRowMap();
}

// All rows are fetched first. A duplicate column name keeps the later column's value in each map.
QVector<QVariantMap> FbConnection::select(const QString& sql, const QVariantMap& params) {
    FbStatement statement(*this, sql);
    statement.setParams(params);
    statement.execute();
    QVector<QVariantMap> result;
    const QVector<FbColumn>& columns = statement.columns();
    for (const QVector<QVariant>& row : statement.rows()) {
        QVariantMap map;
        for (int i = 0; i < columns.size(); ++i)
            map.insert(columns[i].name, row[i]);
        result.append(map);
    }
    return result;
}

// The name is pasted into the SQL text rather than bound, so it is upper-cased and limited to
// letters, digits, _ and $. A step of 0 reads the current value.
qint64 FbConnection::genId(const QString& generator, int step) {
    QString name = generator.trimmed().toUpper();
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == '_' || c == '$'))
            throw FbError(QStringLiteral("Недопустимое имя генератора: %1").arg(generator));
    }
    FbStatement statement(*this,
                          QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(name).arg(step));
    statement.execute();
    return statement.rows().value(0).value(0).toLongLong();
}

// ---------------------------------------------------------------------------

// Called by the client library on a thread of its own: the counts of this
// delivery become the next waiting's, and the owner is told.
struct FbEventWatch::Callback : public IEventCallbackImpl<FbEventWatch::Callback, ThrowStatusWrapper> {
    // The watch holds the first reference; the library adds its own while a waiting is queued, so
    // the object can outlive the watch.
    std::atomic<int> references{1};
    std::mutex mutex;
    std::vector<unsigned char> block; // name lengths, names and counts, as the database reads them
    std::function<void()> posted;
    bool closed = false;

    void addRef() override { ++references; }
    int release() override {
        if (--references == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    // Runs on the library's thread. The block is replaced under the mutex so requeue reads a whole
    // block, and posted is called with the lock held.
    void eventCallbackFunction(unsigned length, const unsigned char* events) override {
        std::lock_guard<std::mutex> lock(mutex);
        // A cancelled waiting may be told with nothing.
        if (closed || length == 0 || !events)
            return;
        block.assign(events, events + length);
        if (posted)
            posted();
    }
};

namespace {

constexpr unsigned char kEventBlockVersion = 1;

// The event parameter block: the version, then each name with its length and a count of 0.
std::vector<unsigned char> eventBlock(const QStringList& names) {
    // Each name is cut to 255 bytes so its length fits one byte. For names A and BC the block is
    // 1, 1, 'A', 0,0,0,0, 2, 'B', 'C', 0,0,0,0.
    std::vector<unsigned char> block{kEventBlockVersion};
    for (const QString& name : names) {
        const QByteArray bytes = name.toUtf8().left(255);
        block.push_back(static_cast<unsigned char>(bytes.size()));
        block.insert(block.end(), bytes.begin(), bytes.end());
        block.insert(block.end(), 4, 0);
    }
    return block;
}

// The count of each event in a block made by eventBlock(), in the order of the names.
std::vector<quint32> eventCounts(const std::vector<unsigned char>& block) {
    // Starts after the version byte. Each entry is a length byte, the name, then a four-byte
    // little-endian count. A truncated tail ends the walk, so fewer counts than names may come
    // back.
    std::vector<quint32> counts;
    size_t at = 1;
    while (at < block.size()) {
        const size_t length = block[at];
        at += 1 + length;
        if (at + 4 > block.size())
            break;
        counts.push_back(quint32(block[at]) | quint32(block[at + 1]) << 8 | quint32(block[at + 2]) << 16 |
                         quint32(block[at + 3]) << 24);
        at += 4;
    }
    return counts;
}

} // namespace

// The watch registers with the connection and queues its first waiting at once, so construction
// throws if the connection is closed.
FbEventWatch::FbEventWatch(FbConnection& connection, const QStringList& names, std::function<void()> posted)
    : m_connection(connection), m_names(names), m_callback(new Callback) {
    m_callback->block = eventBlock(names);
    m_callback->posted = std::move(posted);
    m_connection.m_eventWatches.append(this);
    queue();
}

// After cancel, closed is set and posted is cleared under the callback's mutex. A delivery still
// running on the library's thread therefore cannot reach the owner after this returns. The
// callback itself goes when its last reference is released.
FbEventWatch::~FbEventWatch() {
    cancel();
    {
        std::lock_guard<std::mutex> lock(m_callback->mutex);
        m_callback->closed = true;
        m_callback->posted = nullptr;
    }
    m_callback->release();
    m_connection.m_eventWatches.removeOne(this);
}

// The block sent is a copy of the latest delivered one, so the server reports only counts that
// differ from it. m_queued keeps that copy for requeue to compare against.
void FbEventWatch::queue() {
    if (!m_connection.isOpen())
        throw FbError(QStringLiteral("Нет подключения к базе данных"));
    std::vector<unsigned char> block;
    {
        std::lock_guard<std::mutex> lock(m_callback->mutex);
        block = m_callback->block;
    }
    m_queued = block;
    IMaster* master = m_connection.master();
    m_events = guarded(master, [&] {
        Status st(master);
        return m_connection.attachment()->queEvents(&st, m_callback, unsigned(block.size()), block.data());
    });
}

// Returns each name whose count changed, with the difference: a queued count of 3 and a delivered
// 5 give 2. It then queues a new waiting based on the delivered counts, which throws if the
// connection is closed.
QMap<QString, quint32> FbEventWatch::requeue() {
    // A delivered waiting is over: its handle goes, a new one waits.
    if (m_events) {
        m_events->release();
        m_events = nullptr;
    }
    std::vector<quint32> now;
    {
        std::lock_guard<std::mutex> lock(m_callback->mutex);
        now = eventCounts(m_callback->block);
    }
    const std::vector<quint32> before = eventCounts(m_queued);
    QMap<QString, quint32> posted;
    // Names beyond the delivered counts are skipped; a missing queued count is taken as 0.
    for (qsizetype i = 0; i < m_names.size() && size_t(i) < now.size(); ++i) {
        const quint32 was = size_t(i) < before.size() ? before[size_t(i)] : 0;
        if (now[size_t(i)] != was)
            posted.insert(m_names.at(i), now[size_t(i)] - was);
    }
    queue();
    return posted;
}

void FbEventWatch::cancel() {
    if (!m_events)
        return;
    // The handle is cleared first, so a second cancel does nothing.
    IEvents* events = std::exchange(m_events, nullptr);
    try {
        Status st(m_connection.master());
        events->cancel(&st); // gives the handle up as well
    } catch (const FbException&) {
        events->release();
    }
}

// ---------------------------------------------------------------------------

FbTransaction::FbTransaction(FbConnection& connection, Kind kind) : m_connection(connection) {
    // Every transaction is read committed with record versions, read-only or read-write by kind.
    // With a positive lock timeout it waits that many seconds for a locked row; otherwise it fails
    // at once.
    if (!connection.isOpen())
        throw FbError(QStringLiteral("Нет подключения к базе данных"));
    IMaster* master = connection.master();
    m_handle = guarded(master, [&] {
        Status st(master);
        IXpbBuilder* tpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(&st, kind == Kind::ReadOnly ? isc_tpb_read : isc_tpb_write);
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        // A lock held by another connection is waited for a few seconds at most.
        if (connection.lockTimeout() > 0) {
            tpb->insertTag(&st, isc_tpb_wait);
            tpb->insertInt(&st, isc_tpb_lock_timeout, connection.lockTimeout());
        } else {
            tpb->insertTag(&st, isc_tpb_nowait);
        }
        ITransaction* handle =
            connection.attachment()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
        tpb->dispose();
        return handle;
    });
}

// A transaction neither committed nor rolled back is rolled back here, and an error from that is
// swallowed so the destructor does not throw.
FbTransaction::~FbTransaction() {
    if (!m_handle)
        return;
    try {
        rollback();
    } catch (const FbError&) {
    }
}

// If commit throws, the handle is kept, so the destructor still rolls back.
void FbTransaction::commit() {
    if (!m_handle)
        return;
    IMaster* master = m_connection.master();
    guarded(master, [&] {
        Status st(master);
        m_handle->commit(&st);
    });
    m_handle = nullptr;
}

void FbTransaction::rollback() {
    if (!m_handle)
        return;
    // The handle is cleared before the call, so no second rollback is tried even when this one
    // throws. On failure the handle is released before rethrowing.
    ITransaction* handle = m_handle;
    m_handle = nullptr;
    IMaster* master = m_connection.master();
    try {
        Status st(master);
        handle->rollback(&st);
    } catch (const FbException& e) {
        handle->release();
        rethrow(master, e);
    }
}

// ---------------------------------------------------------------------------

TransactionScope::TransactionScope(FbConnection& connection) : m_connection(connection) {
    // Only the outermost scope (depth 0 before the increment) starts a transaction and publishes
    // it as the connection's scope; inner scopes only count. If starting fails, the depth goes
    // back to 0 so the next scope tries again.
    if (connection.m_scopeDepth++ == 0) {
        try {
            m_own = std::make_unique<FbTransaction>(connection);
        } catch (...) {
            connection.m_scopeDepth = 0;
            throw;
        }
        connection.m_scope = m_own.get();
    }
}

// An inner scope leaving without commit marks the whole as rollback-only. The outermost one
// leaving without commit clears the shared state and rolls back by destroying its transaction.
TransactionScope::~TransactionScope() {
    if (!m_own) {
        if (m_connection.m_scopeDepth > 0)
            --m_connection.m_scopeDepth;
        // A part that failed spoils the whole: the outer scope will not commit.
        if (!m_done)
            m_connection.m_rollbackOnly = true;
        return;
    }
    if (!m_done) {
        releaseConnection();
        m_own.reset(); // leaving without commit (an exception on the way) undoes everything
    }
}

void TransactionScope::releaseConnection() {
    m_connection.m_scope = nullptr;
    m_connection.m_scopeDepth = 0;
    m_connection.m_rollbackOnly = false;
    m_connection.m_pending.clear();
}

// An inner commit only marks itself done. The outermost takes the pending changes and clears the
// scope state before committing, so later statements run in their own transactions. If any inner
// scope failed, everything rolls back and kPartFailedText is thrown. Changes are announced only
// after a successful commit.
void TransactionScope::commit() {
    if (m_done)
        return;
    m_done = true;
    if (!m_own)
        return;
    const bool spoiled = m_connection.m_rollbackOnly;
    TableChanges changes;
    std::swap(changes, m_connection.m_pending);
    releaseConnection();
    if (spoiled) {
        m_own.reset();
        throw FbError(kPartFailedText);
    }
    m_own->commit(); // a failed commit rolls back when m_own goes
    m_connection.announce(changes);
}

// ---------------------------------------------------------------------------

namespace {

// Procedure and trigger bodies and EXECUTE BLOCK use ":NAME" for their own
// variables: such statements keep their text as written.
bool carriesPsql(const QString& sql) {
    // Leading whitespace and comments may come before the keyword; case is ignored.
    static const QRegularExpression re(
        QStringLiteral(
            "^\\s*(?:(?:--[^\\n]*\\n|/\\*.*?\\*/)\\s*)*(?:EXECUTE\\s+BLOCK|(?:CREATE|ALTER|RECREATE|"
            "CREATE\\s+OR\\s+ALTER)\\s+(?:PROCEDURE|TRIGGER|FUNCTION|PACKAGE))\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(sql).hasMatch();
}

} // namespace

FbStatement::FbStatement(FbConnection& connection, const QString& sql)
    : m_connection(connection), m_sql(sql) {
    // Occurrences list each :NAME upper-cased, one per '?', in order; m_paramNames keeps each name
    // once. A PSQL statement keeps its text and gets no occurrences.
    m_positional = carriesPsql(sql) ? sql : positionalSql(sql, &m_occurrences);
    for (const QString& name : m_occurrences)
        if (!m_paramNames.contains(name))
            m_paramNames << name;
    // Registered so that close() can free the handle before detaching.
    m_connection.m_statements.append(this);
}

FbStatement::~FbStatement() {
    release();
    m_connection.m_statements.removeOne(this);
}

// The metadata and the prepared handle are dropped, and the handle is released even if free fails.
// m_described stays set, so the column list survives and is not described again at the next
// prepare.
void FbStatement::release() {
    if (m_inMeta)
        m_inMeta->release();
    if (m_outMeta)
        m_outMeta->release();
    m_inMeta = m_outMeta = nullptr;
    if (m_statement) {
        try {
            Status st(m_connection.master());
            m_statement->free(&st);
        } catch (const FbException&) {
            m_statement->release();
        }
        m_statement = nullptr;
    }
}

// Replaces each :NAME outside quotes and comments with '?' and records NAME upper-cased. "WHERE ID
// = :id AND X = ':y'" gives "WHERE ID = ? AND X = ':y'" with occurrences [ID]. A name used twice
// gives two '?' and two occurrences.
QString FbStatement::positionalSql(const QString& sql, QStringList* occurrences) {
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        QChar c = sql[i];
        // A doubled quote is an escape and does not end the literal; an unterminated literal is
        // copied to the end.
        if (c == '\'' || c == '"') { // literal or quoted identifier: copy to its end
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            int j = sql.indexOf('\n', i);
            if (j < 0)
                j = n - 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n - 1 : j + 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == ':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_' || sql[j] == '$'))
                ++j;
            if (occurrences)
                *occurrences << sql.mid(i + 1, j - i - 1).toUpper();
            out += '?';
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// Names are upper-cased to match the occurrences, so :Id meets setParam("ID"); setting a name
// twice keeps the last value.
void FbStatement::setParam(const QString& name, const QVariant& value) {
    m_values.insert(name.toUpper(), value);
}

void FbStatement::setParams(const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it)
        setParam(it.key(), it.value());
}

// Prepares only when no handle exists, with metadata fetched in the same call.
void FbStatement::prepare(ITransaction* transaction) {
    if (m_statement)
        return;
    if (!m_connection.isOpen())
        throw FbError(QStringLiteral("Нет подключения к базе данных"));
    IMaster* master = m_connection.master();
    QByteArray text = m_positional.toUtf8();
    guarded(master, [&] {
        Status st(master);
        m_statement = m_connection.attachment()->prepare(
            &st, transaction, 0, text.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        m_type = m_statement->getType(&st);
        m_inMeta = m_statement->getInputMetadata(&st);
        m_outMeta = m_statement->getOutputMetadata(&st);
    });
    if (!m_described)
        describeColumns();
}

void FbStatement::describeColumns() {
    IMaster* master = m_connection.master();
    m_columns.clear();
    guarded(master, [&] {
        Status st(master);
        unsigned count = m_outMeta->getCount(&st);
        for (unsigned i = 0; i < count; ++i) {
            FbColumn col;
            col.name = QString::fromUtf8(m_outMeta->getAlias(&st, i));
            col.field = QString::fromUtf8(m_outMeta->getField(&st, i));
            col.relation = QString::fromUtf8(m_outMeta->getRelation(&st, i));
            if (col.name.isEmpty())
                col.name = col.field;
            // The low bit only marks the column nullable, so it is masked off.
            col.sqlType = m_outMeta->getType(&st, i) & ~1u;
            col.subType = m_outMeta->getSubType(&st, i);
            col.scale = m_outMeta->getScale(&st, i);
            col.length = m_outMeta->getLength(&st, i);
            col.nullable = m_outMeta->isNullable(&st, i);
            // charLength is set only for text columns.
            if (col.sqlType == SQL_TEXT || col.sqlType == SQL_VARYING)
                col.charLength = col.length / bytesPerChar(m_outMeta->getCharSet(&st, i));
            col.metaType = metaTypeOf(col.sqlType, col.scale, col.subType);
            m_columns.append(col);
        }
    });
    m_described = true;
}

// When nothing is prepared yet, a short read-only transaction exists just to prepare and describe
// the statement.
bool FbStatement::isSelect() {
    if (!m_statement) {
        FbTransaction tr(m_connection, FbTransaction::Kind::ReadOnly);
        prepare(tr.handle());
        tr.commit();
    }
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

const QVector<FbColumn>& FbStatement::columns() {
    if (!m_described)
        isSelect();
    return m_columns;
}

int FbStatement::columnIndex(const QString& name) {
    const QVector<FbColumn>& cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Reads the first fetched row; gives an empty QVariant when nothing was fetched or the column is
// unknown.
QVariant FbStatement::value(const QString& column) {
    int index = columnIndex(column);
    if (index < 0 || m_rows.isEmpty())
        return QVariant();
    return m_rows.first().value(index);
}

QVariantMap FbStatement::firstRowMap() {
    QVariantMap map;
    if (m_rows.isEmpty())
        return map;
    for (int i = 0; i < m_columns.size(); ++i)
        map.insert(m_columns[i].name, m_rows.first().value(i));
    return map;
}

void FbStatement::execute() {
    execute(nullptr);
}

// With a callback, rows go to it one by one; otherwise they collect in m_rows. Outside a scope the
// own transaction commits right after the run, and if run throws, its destructor rolls back.
void FbStatement::execute(const RowCallback& rowCallback) {
    const auto* callback = rowCallback ? &rowCallback : nullptr;
    if (FbTransaction* scope = m_connection.scopeTransaction()) {
        run(scope->handle(), callback);
        return;
    }
    FbTransaction transaction(m_connection);
    run(transaction.handle(), callback);
    transaction.commit();
}

void FbStatement::run(ITransaction* transaction, const RowCallback* callback) {
    prepare(transaction);
    IMaster* master = m_connection.master();
    IUtil* util = master->getUtilInterface();
    IAttachment* attachment = m_connection.attachment();
    m_rows.clear();

    guarded(master, [&] {
        Status st(master);
        // Input message: typed from the values we hold, so the server converts as needed.
        const unsigned paramCount = m_inMeta->getCount(&st);
        // The :NAME occurrences must match the prepared inputs one for one; a name never set is
        // bound as NULL.
        if (paramCount != unsigned(m_occurrences.size()))
            throw FbError(QStringLiteral("Число параметров не совпадает с текстом запроса"));
        IMetadataBuilder* builder = master->getMetadataBuilder(&st, paramCount);
        QVector<QByteArray> texts;
        texts.resize(qsizetype(paramCount));
        for (unsigned i = 0; i < paramCount; ++i) {
            const QVariant v = m_values.value(m_occurrences[int(i)]);
            const unsigned preparedType = m_inMeta->getType(&st, i) & ~1u;
            unsigned type = preparedType;
            // NULLs and blob parameters keep the prepared description, with the nullable bit set.
            // Other values are described by their own Qt type, and the server converts them to the
            // column's type.
            if (v.isNull() || preparedType == SQL_BLOB) {
                builder->setType(&st, i, preparedType | 1);
                builder->setSubType(&st, i, m_inMeta->getSubType(&st, i));
                builder->setLength(&st, i, m_inMeta->getLength(&st, i));
                builder->setScale(&st, i, m_inMeta->getScale(&st, i));
                builder->setCharSet(&st, i, m_inMeta->getCharSet(&st, i));
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Bool:
                // A bool goes as BOOLEAN only where the server expects one; elsewhere it is sent
                // as a 64-bit integer.
                type = preparedType == SQL_BOOLEAN ? SQL_BOOLEAN : SQL_INT64;
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
                type = SQL_INT64;
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                type = SQL_DOUBLE;
                break;
            case QMetaType::QDate:
                type = SQL_TYPE_DATE;
                break;
            case QMetaType::QDateTime:
                type = SQL_TIMESTAMP;
                break;
            case QMetaType::QTime:
                type = SQL_TYPE_TIME;
                break;
            default:
                type = SQL_VARYING;
                break;
            }
            // QByteArray values go as OCTETS text; anything else becomes a string sent as UTF-8.
            const bool binary = v.typeId() == QMetaType::QByteArray;
            if (type == SQL_VARYING)
                texts[int(i)] = binary ? v.toByteArray() : v.toString().toUtf8();
            // Longer than any VARCHAR: hand it over as a blob, so the server
            // converts it and reports the column's own limit.
            if (type == SQL_VARYING && texts[int(i)].size() > kMaxVarcharBytes)
                type = SQL_BLOB;
            builder->setType(&st, i, type | 1);
            builder->setScale(&st, i, 0);
            if (type == SQL_VARYING) {
                builder->setCharSet(&st, i, binary ? kCharsetOctets : kCharsetUtf8);
                // The length is at least 1, even for an empty string.
                builder->setLength(&st, i, unsigned(std::max<qsizetype>(1, texts[int(i)].size())));
            } else if (type == SQL_BLOB) {
                // Oversized text becomes a text blob (subtype 1, UTF8), and oversized bytes a
                // binary blob.
                builder->setSubType(&st, i, binary ? 0 : 1);
                builder->setCharSet(&st, i, binary ? 0 : kCharsetUtf8);
            }
        }
        // Offsets and null offsets below come from this built layout, not from the prepared
        // metadata.
        IMessageMetadata* inMeta = builder->getMetadata(&st);
        builder->release();
        std::vector<unsigned char> in(inMeta->getMessageLength(&st));
        for (unsigned i = 0; i < paramCount; ++i) {
            unsigned char* field = in.data() + inMeta->getOffset(&st, i);
            auto* nullFlag = reinterpret_cast<short*>(in.data() + inMeta->getNullOffset(&st, i));
            const QVariant v = m_values.value(m_occurrences[int(i)]);
            *nullFlag = v.isNull() ? -1 : 0;
            if (v.isNull())
                continue;
            switch (inMeta->getType(&st, i) & ~1u) {
            case SQL_BOOLEAN:
                *field = v.toBool() ? 1 : 0;
                break;
            case SQL_INT64: {
                qint64 x = v.toLongLong();
                std::memcpy(field, &x, sizeof x);
                break;
            }
            case SQL_DOUBLE: {
                double x = v.toDouble();
                std::memcpy(field, &x, sizeof x);
                break;
            }
            case SQL_TYPE_DATE: {
                QDate d = v.toDate();
                ISC_DATE x = util->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
                std::memcpy(field, &x, sizeof x);
                break;
            }
            case SQL_TYPE_TIME: {
                QTime t = v.toTime();
                ISC_TIME x = util->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                              unsigned(t.msec()) * 10);
                std::memcpy(field, &x, sizeof x);
                break;
            }
            case SQL_TIMESTAMP: {
                QDateTime dt = v.toDateTime();
                ISC_TIMESTAMP x;
                x.timestamp_date = util->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()),
                                                    unsigned(dt.date().day()));
                x.timestamp_time =
                    util->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                     unsigned(dt.time().second()), unsigned(dt.time().msec()) * 10);
                std::memcpy(field, &x, sizeof x);
                break;
            }
            case SQL_BLOB: {
                QByteArray bytes =
                    v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                // The blob is written in the same transaction before the statement runs, and its
                // id fills the slot.
                ISC_QUAD id = writeBlob(master, attachment, transaction, bytes);
                std::memcpy(field, &id, sizeof id);
                break;
            }
            case SQL_VARYING: {
                const QByteArray& bytes = texts[int(i)];
                // The length prefix is 16-bit; texts over the VARCHAR limit were already turned
                // into blobs.
                auto length = static_cast<unsigned short>(bytes.size());
                std::memcpy(field, &length, sizeof length);
                std::memcpy(field + sizeof length, bytes.constData(), size_t(bytes.size()));
                break;
            }
            default:
                break;
            }
        }

        const unsigned outCount = m_outMeta->getCount(&st);
        std::vector<unsigned char> out(m_outMeta->getMessageLength(&st));
        // Decodes the current contents of out into one row using m_columns; NULL columns stay
        // invalid QVariants.
        auto readRow = [&]() {
            QVector<QVariant> row;
            row.resize(qsizetype(outCount));
            for (unsigned i = 0; i < outCount; ++i) {
                if (*reinterpret_cast<short*>(out.data() + m_outMeta->getNullOffset(&st, i)))
                    continue;
                const FbColumn& col = m_columns[int(i)];
                const unsigned char* p = out.data() + m_outMeta->getOffset(&st, i);
                QVariant& v = row[int(i)];
                switch (col.sqlType) {
                case SQL_SHORT: {
                    short x;
                    std::memcpy(&x, p, sizeof x);
                    v = col.scale < 0 ? QVariant(scaled(x, col.scale)) : QVariant(int(x));
                    break;
                }
                case SQL_LONG: {
                    ISC_LONG x;
                    std::memcpy(&x, p, sizeof x);
                    v = col.scale < 0 ? QVariant(scaled(x, col.scale)) : QVariant(int(x));
                    break;
                }
                case SQL_INT64: {
                    qint64 x;
                    std::memcpy(&x, p, sizeof x);
                    v = col.scale < 0 ? QVariant(scaled(x, col.scale)) : QVariant(x);
                    break;
                }
                case SQL_FLOAT: {
                    float x;
                    std::memcpy(&x, p, sizeof x);
                    v = double(x);
                    break;
                }
                case SQL_DOUBLE:
                case SQL_D_FLOAT: {
                    double x;
                    std::memcpy(&x, p, sizeof x);
                    v = x;
                    break;
                }
                case SQL_TEXT: {
                    QByteArray raw(reinterpret_cast<const char*>(p), int(col.length));
                    if (m_outMeta->getCharSet(&st, i) == kCharsetOctets) {
                        v = raw;
                    } else {
                        QString s = QString::fromUtf8(raw);
                        qsizetype end = s.size();
                        // Applies only to non-OCTETS text; OCTETS columns keep their raw bytes.
                        while (end > 0 && s[end - 1] == ' ')
                            --end; // fixed-width columns come padded
                        v = s.left(end);
                    }
                    break;
                }
                case SQL_VARYING: {
                    unsigned short length;
                    std::memcpy(&length, p, sizeof length);
                    QByteArray raw(reinterpret_cast<const char*>(p + sizeof length), length);
                    if (m_outMeta->getCharSet(&st, i) == kCharsetOctets)
                        v = raw;
                    else
                        v = QString::fromUtf8(raw);
                    break;
                }
                case SQL_TYPE_DATE: {
                    ISC_DATE x;
                    std::memcpy(&x, p, sizeof x);
                    unsigned y, m, d;
                    util->decodeDate(x, &y, &m, &d);
                    v = QDate(int(y), int(m), int(d));
                    break;
                }
                case SQL_TYPE_TIME: {
                    ISC_TIME x;
                    std::memcpy(&x, p, sizeof x);
                    unsigned h, mi, s, f;
                    util->decodeTime(x, &h, &mi, &s, &f);
                    v = QTime(int(h), int(mi), int(s), int(f / 10));
                    break;
                }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP x;
                    std::memcpy(&x, p, sizeof x);
                    unsigned y, m, d, h, mi, s, f;
                    util->decodeDate(x.timestamp_date, &y, &m, &d);
                    util->decodeTime(x.timestamp_time, &h, &mi, &s, &f);
                    v = QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(f / 10)));
                    break;
                }
                case SQL_BOOLEAN:
                    v = bool(*p);
                    break;
                case SQL_BLOB: {
                    ISC_QUAD id;
                    std::memcpy(&id, p, sizeof id);
                    // Blobs are read in the statement's transaction while each row is decoded.
                    QByteArray data = readBlob(master, attachment, transaction, &id);
                    if (col.subType == 1)
                        v = QString::fromUtf8(data);
                    else
                        v = data;
                    break;
                }
                default:
                    break;
                }
            }
            return row;
        };

        // Selects go through a cursor. Other statements execute once and, if they return values,
        // give a single row.
        if (m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd) {
            IResultSet* cursor = m_statement->openCursor(&st, transaction, inMeta, in.data(), m_outMeta, 0);
            try {
                while (cursor->fetchNext(&st, out.data()) == IStatus::RESULT_OK) {
                    if (callback) {
                        QVector<QVariant> row = readRow();
                        (*callback)(row);
                    } else {
                        m_rows.append(readRow());
                    }
                }
                cursor->close(&st);
            } catch (...) {
                cursor->release();
                inMeta->release();
                throw;
            }
        } else {
            try {
                m_statement->execute(&st, transaction, inMeta, in.data(), outCount ? m_outMeta : nullptr,
                                     outCount ? out.data() : nullptr);
            } catch (...) {
                inMeta->release();
                throw;
            }
            if (outCount)
                m_rows.append(readRow());
        }
        inMeta->release();
    });
}

} // namespace kalvero
