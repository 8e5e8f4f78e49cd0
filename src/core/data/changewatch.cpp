/*
 * Watches the database's change events and turns other programs' commits into change notes on this
 * connection. The constructor asks the server for this attachment's number and waits, for each
 * listed table, on the general event and on the event suffixed with that number. Callbacks from
 * the client library are queued onto the object's own thread. Each delivery waits again and
 * compares the two counts of every table. It announces the tables that someone else posted to, and
 * holds the announcement back while this program keeps a transaction open.
 */
#include "core/data/changewatch.h"

#include <QMetaObject>
#include <QTimer>

namespace kalvero {

namespace {

// An event name is this prefix followed by the upper-cased table name: "smeta" gives
// CHANGED_SMETA.
const QString kEventPrefix = QStringLiteral("CHANGED_");

// While an action of this program holds a transaction open, the news waits
// for it: a re-read in the middle of the action would read through it.
constexpr int kRetryWhileBusyMs = 50;

} // namespace

// Built once, on the first call. Its order is the order in which delivered() checks the tables,
// and so the order of the names that tablesChanged carries.
const QStringList& ChangeWatch::tables() {
    static const QStringList names = {
        QStringLiteral("SMETA"),        QStringLiteral("S_WORKS"),   QStringLiteral("S_MATERIALS"),
        QStringLiteral("S_KOEF"),       QStringLiteral("S_PAYMENT"), QStringLiteral("OBJ_PARAM"),
        QStringLiteral("S_TOOLS"),      QStringLiteral("TREE"),      QStringLiteral("CUSTOMERS"),
        QStringLiteral("CONTRACTORS"),  QStringLiteral("OBJECTS"),   QStringLiteral("WORKS"),
        QStringLiteral("MATERIALS"),    QStringLiteral("KOEF"),      QStringLiteral("TOOLS"),
        QStringLiteral("STORES"),       QStringLiteral("TYPE_CUST"), QStringLiteral("TYPE_CONT"),
        QStringLiteral("TYPE_OBJ"),     QStringLiteral("TYPE_WORK"), QStringLiteral("TYPE_MATER"),
        QStringLiteral("TYPE_KOEF"),    QStringLiteral("TYPE_TOOL"), QStringLiteral("TYPE_STORE"),
        QStringLiteral("ST_MATERIALS"), QStringLiteral("ST_OPERS"),  QStringLiteral("CFG"),
        QStringLiteral("CURR")};
    return names;
}

QString ChangeWatch::eventName(const QString& table) {
    return kEventPrefix + table.toUpper();
}

ChangeWatch::ChangeWatch(FbConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection) {
    // CURRENT_CONNECTION is this attachment's number, so the suffix reads "_BY_" plus that number.
    // It matches the second event a trigger posts when this attachment commits.
    m_ownSuffix = QStringLiteral("_BY_%1").arg(
        m_connection.execute(QStringLiteral("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE"))
            .value(QStringLiteral("ID"))
            .toLongLong());
    QStringList events;
    // Two events per table, so the watch waits on twice as many names as tables() lists.
    for (const QString& table : tables())
        events << eventName(table) << eventName(table) + m_ownSuffix;
    // Told on a thread of the client library: only handed over from there.
    m_watch = std::make_unique<FbEventWatch>(m_connection, events, [this] {
        // The queued call runs delivered() later on the thread that owns this object, never on the
        // library's thread.
        QMetaObject::invokeMethod(this, &ChangeWatch::delivered, Qt::QueuedConnection);
    });
}

ChangeWatch::~ChangeWatch() {
    m_watch.reset(); // no delivery reaches this object from now on
}

void ChangeWatch::delivered() {
    // A queued call that arrives after the destructor or after the connection closed does nothing.
    if (!m_watch || !m_connection.isOpen())
        return;
    QMap<QString, quint32> posted;
    try {
        // requeue waits again and gives the number of postings of each event since the last
        // delivery. A failure ends the watching and is passed on through failed.
        posted = m_watch->requeue();
    } catch (const FbError& error) {
        emit failed(error.message());
        return;
    }
    TableChanges changes;
    QStringList changed;
    for (const QString& table : tables()) {
        // An event that was not posted counts 0. With all 3 and own 3 only this program committed
        // and the table is skipped. With all 3 and own 2, another program committed once and the
        // table is announced.
        const quint32 all = posted.value(eventName(table));
        const quint32 own = posted.value(eventName(table) + m_ownSuffix);
        if (all > own) {
            // The whole table is marked, not single rows, because the events carry no keys.
            changes.table(table);
            changed.append(table);
        }
    }
    if (!changes.isEmpty())
        announce(changes, changed);
}

void ChangeWatch::announce(const TableChanges& changes, const QStringList& tables) {
    if (!m_connection.isOpen())
        return;
    if (m_connection.scopeTransaction()) {
        // Retries every 50 ms with copies of the changes until the transaction scope has ended.
        // The open-connection check stops the retries once the connection is closed.
        QTimer::singleShot(kRetryWhileBusyMs, this, [this, changes, tables] { announce(changes, tables); });
        return;
    }
    m_connection.noteChanged(changes); // outside a transaction: told at once
    emit tablesChanged(tables);
}

} // namespace kalvero
