#include "core/data/fdata.h"

#include "core/data/config.h"
#include "core/data/passdigest.h"
#include "core/data/textcodec.h"
#include "core/data/util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringConverter>

namespace kalvero {

namespace {

TFData*& instance() {
    static TFData* data = nullptr;
    return data;
}

QStringList splitLines(const QString& text) {
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line break ends no line
    return lines;
}

const QString kErrLogName = QStringLiteral("err.log");
const QString kAccessCaption = QStringLiteral("Доступ");
const QString kAccessPrompt = QStringLiteral("Пароль");
const QString kWrongPassword = QStringLiteral("Неверный пароль!\rПрограмма будет закрыта.");
const QString kConnectError = QStringLiteral("Ошибка подключения.\r");

} // namespace

QVariantMap ScratchQuery::execute(const QString& sql, const QVariantMap& params) {
    return m_connection.execute(sql, params);
}

QVector<QVariantMap> ScratchQuery::select(const QString& sql, const QVariantMap& params) {
    return m_connection.select(sql, params);
}

QString errLogEntry(const QDateTime& when, const QString& text) {
    return when.date().toString(kShortDateFormat) + ' ' + when.time().toString(kLongTimeFormat) + ' ' + text;
}

void appendErrLog(const QString& logPath, const QString& entry) {
    QStringList lines;
    QFile existing(logPath);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw FileError(
                QStringLiteral("Не удается прочитать файл %1: %2").arg(logPath, existing.errorString()));
        lines = splitLines(QString::fromLocal8Bit(existing.readAll()));
        existing.close();
    }
    lines += splitLines(entry);

    // Written to a new file and then swapped in, so a failed write leaves the old log whole.
    QSaveFile out(logPath);
    out.setDirectWriteFallback(true);
    const QByteArray bytes = (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toLocal8Bit();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw FileError(QStringLiteral("Не удается записать файл %1: %2").arg(logPath, out.errorString()));
}

// The datasets only keep a reference to Conn1 until they are opened.
TFData::TFData(QObject* parent) : QObject(parent), SharedDatasets(Conn1), Q_Upd(Conn1), Q_Tmp(Conn1) {
    setObjectName(QStringLiteral("FData"));
    if (!instance())
        instance() = this;
    Q_Upd.onError = [this](const FbError& error, const QString& statement,
                           ScriptRunner::ErrorAction& action) { Q_UpdError(error, statement, action); };
    Conn1.onClosed = [this] { Conn1AfterDisconnect(); };
}

TFData::~TFData() {
    Conn1.onClosed = nullptr; // the windows that showed the state may be gone already
    m_changeWatch.reset();
    Conn1.close();
    releaseDatasets(); // their statements belong to Conn1, which goes before the base class
    if (instance() == this)
        instance() = nullptr;
}

TFData* FData() {
    return instance();
}

void TFData::DataModuleCreate() {
    Conn1.close();
    const ConfigValues& config = configValues();
    m_params = connectParamsOf(config);
    Backup1.databaseName = config.database;
    Backup1.serverName = config.server;

    // Also with a server named: the file is looked for as this machine sees it.
    if (!QFileInfo(config.database).isFile())
        return;
    try {
        Conn1Connect();
    } catch (const Error& error) {
        MsgError(kConnectError + error.message());
        emit connectionFailed(config.database, config.clientLibrary, config.server);
    }
}

void TFData::Conn1Connect() {
    Conn1.open(m_params);
    try {
        Conn1AfterConnect();
    } catch (...) {
        // An open connection whose password was never asked must not stay usable.
        Conn1.close();
        throw;
    }
}

void TFData::Conn1AfterConnect() {
    UpdSQL();
    emit connectionPaneChanged(m_params.database.toLower());
    openSharedDatasets();
    checkAccessPassword();
    watchChanges();
}

void TFData::Conn1AfterDisconnect() {
    m_changeWatch.reset();
    emit connectionPaneChanged(QString());
}

// Only a server lets other programs work on the database meanwhile.
void TFData::watchChanges() {
    m_changeWatch.reset();
    if (m_params.server.trimmed().isEmpty())
        return;
    try {
        m_changeWatch = std::make_unique<ChangeWatch>(Conn1);
        connect(m_changeWatch.get(), &ChangeWatch::failed, this, [this](const QString& text) {
            logWatchFailure(text);
            // Deleted later: the failure is told from inside the watch.
            m_changeWatch.release()->deleteLater();
        });
    } catch (const FbError& error) {
        logWatchFailure(error.message());
    }
}

// Working on goes: other desktops' changes then show after "Обновить".
void TFData::logWatchFailure(const QString& text) {
    try {
        logError(text);
    } catch (const Error&) {
        // Nowhere to write it: the program works as before the watch.
    }
}

void TFData::openSharedDatasets() {
    openAll(); // in the fixed order of the shared datasets
}

std::optional<QVariantMap> TFData::firstSettingsRow() {
    // The row Q_Cfg stands on right after opening: its first one.
    if (!Q_Cfg->isActive() || Q_Cfg->isEmpty())
        return std::nullopt;
    Q_Cfg->first();
    QVariantMap row;
    for (const Field* f : Q_Cfg->fields())
        row.insert(f->name, Q_Cfg->value(f->index));
    return row;
}

void TFData::checkAccessPassword() {
    const std::optional<QVariantMap> settings = firstSettingsRow();
    if (!settings)
        return;
    const QString pass = settings->value(QStringLiteral("PASS")).toString();
    if (!accessPasswordSet(pass))
        return;

    QString entered;
    InputPassword(kAccessCaption, kAccessPrompt, entered, QLatin1Char('*'));
    if (accessPasswordAccepted(pass, entered))
        return;

    Conn1.close();
    MsgError(kWrongPassword);
    EndProcessNow(1);
}

QString TFData::errLogPath() const {
    return programFolder() + kErrLogName;
}

void TFData::logError(const QString& text) {
    appendErrLog(errLogPath(), errLogEntry(QDateTime::currentDateTime(), text));
}

void TFData::Q_UpdError(const FbError& error, const QString& statement, ScriptRunner::ErrorAction& action) {
    // The log keeps the database's own words, as the statement's author needs them.
    logError((error.engineText().isEmpty() ? error.message() : error.engineText()) + ' ' + statement);
    action = ScriptRunner::ErrorAction::Continue;
}

QString TFData::firstPendingScript() const {
    const QDir folder(programFolder());
    // Broken links are kept: a script that cannot be read must stop the sequence, not vanish.
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("upd*.sql")}, QDir::Files | QDir::System | QDir::Hidden,
                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() || entry.isSymLink())
            return entry.absoluteFilePath();
    }
    return QString();
}

QString TFData::readScript(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Не удается прочитать файл %1: %2").arg(path, file.errorString()));
    return decodeText(file.readAll());
}

bool TFData::retireScript(const QString& path) {
    const QFileInfo script(path);
    const QString retired = script.absoluteDir().filePath(script.completeBaseName() + QStringLiteral(".OLD"));
    QString problem;
    QFile old(retired);
    if (QFileInfo(retired).exists() || QFileInfo(retired).isSymLink()) {
        if (!old.remove())
            problem = old.errorString();
    }
    QFile file(path);
    if (problem.isEmpty() && !file.rename(retired))
        problem = file.errorString();
    if (problem.isEmpty())
        return true;
    logError(QStringLiteral("Не удается переименовать файл %1 в %2: %3")
                 .arg(QDir::toNativeSeparators(path), QFileInfo(retired).fileName(), problem));
    return false;
}

void TFData::UpdSQL() {
    QSet<QString> ran;
    for (QString script = firstPendingScript(); !script.isEmpty(); script = firstPendingScript()) {
        if (ran.contains(script))
            return; // never twice in one pass
        ran.insert(script);
        const QString text = readScript(script);
        std::exception_ptr runError;
        try {
            Q_Upd.execute(text);
        } catch (const Error&) {
            runError = std::current_exception();
        }
        const bool retired = retireScript(script);
        if (runError)
            std::rethrow_exception(runError);
        // A script that keeps its name would be found again: the pass ends here.
        if (!retired)
            return;
    }
}

} // namespace kalvero
