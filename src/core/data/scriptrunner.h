#pragma once
// Runs SQL scripts statement by statement, each in its own committed
// transaction. Understands line and block comments, string literals, quoted
// names and SET TERM for procedure and trigger bodies.

#include "core/data/fb.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kalvero {

class ScriptRunner {
public:
    enum class ErrorAction { Fail, Abort, Continue };
    // Receives the error and the failing statement; sets the action.
    using ErrorHook =
        std::function<void(const FbError& error, const QString& statement, ErrorAction& action)>;

    explicit ScriptRunner(FbConnection& connection) : m_connection(connection) {}

    // Statements of a script, without terminators; client-side commands that
    // have no meaning here (COMMIT, SET NAMES ...) are left out.
    static QStringList split(const QString& script);

    // Runs every statement. An error goes to the hook (when set); "Continue"
    // skips the statement, anything else ends the run by rethrowing the error.
    void execute(const QString& script);

    ErrorHook onError;

private:
    FbConnection& m_connection;
};

} // namespace kalvero
