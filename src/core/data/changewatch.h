#pragma once
// Changes made by other programs on the same database, as the database
// announces them: a trigger on each table posts the event CHANGED_<table>
// when the changing transaction commits (upd_events.sql). The watch waits for
// those events and tells the connection's change listeners on the thread that
// owns it, so the open datasets read the tables again as after a change of
// this program's own (a dataset being edited keeps what is typed).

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
    std::unique_ptr<FbEventWatch> m_watch;
};

} // namespace kalvero
