#pragma once
// Changes made by other programs on the same database, as the database
// announces them: a trigger on each table posts the event CHANGED_<table>
// and CHANGED_<table>_BY_<attachment> when the changing transaction commits
// (upd_events.sql). The watch waits for both for every table, its own
// attachment's, and tells the connection's change listeners on the thread
// that owns it of the tables someone else changed (more postings of the first
// than of its own), so the open datasets read them again as after a change of
// this program's own (a dataset being edited keeps what is typed). Its own
// changes were told already when they were made.

#include "core/data/fb.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace kalvero {

class ChangeWatch : public QObject {
    Q_OBJECT
public:
    // Starts waiting at once. Throws FbError when the events cannot be queued.
    explicit ChangeWatch(FbConnection& connection, QObject* parent = nullptr);
    ~ChangeWatch() override;

    // The tables whose changes are announced, and the event of each.
    static const QStringList& tables();
    static QString eventName(const QString& table);

signals:
    // Another program (or this one) committed changes of these tables; the
    // connection's listeners have been told already.
    void tablesChanged(const QStringList& tables);
    // Waiting could not go on; the text says why.
    void failed(const QString& text);

private:
    void delivered();
    void announce(const TableChanges& changes, const QStringList& tables);

    FbConnection& m_connection;
    QString m_ownSuffix; // "_BY_<attachment>" of this connection
    std::unique_ptr<FbEventWatch> m_watch;
};

} // namespace kalvero
