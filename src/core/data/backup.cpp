/*
 * Drives the Firebird services manager for backup, restore and online validation, and wraps those
 * runs in file handling for the main window and the command line. runService attaches with the
 * block attachSpb builds, then starts the action block that runBackup, runRestore or runValidation
 * fills. It streams the output lines to a LineHandler and always detaches. backupSafely and
 * restoreIntoNewFile write under a .tmp name and rename only after success, and backupKeepingDated
 * adds pruning of dated copies. The remaining functions serve menu commands: messages, the stored
 * clear script, the information and changes texts and the help document.
 */
#include "core/data/backup.h"

#include "core/data/config.h"
#include "core/data/dataset.h"
#include "core/data/textcodec.h"
#include "core/data/util.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <firebird/Interface.h>
#include <ibase.h>

namespace kalvero {

using namespace Firebird;

namespace {

// One IStatus for the length of a call; FbException carries it out.
class Status {
public:
    explicit Status(IMaster* master) : m_status(master->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    // Overloading unary & lets call sites write &st to pass the throwing wrapper, while the
    // underlying IStatus is disposed when the Status leaves scope.
    ThrowStatusWrapper* operator&() { return &m_wrapper; }

private:
    IStatus* m_status;
    ThrowStatusWrapper m_wrapper;
};

FbError toFbError(IMaster* master, const FbException& e) {
    char buffer[2048];
    // One byte is held back from formatStatus's limit, and the returned length bounds the text
    // that is converted and trimmed.
    const unsigned length =
        master->getUtilInterface()->formatStatus(buffer, sizeof(buffer) - 1, e.getStatus());
    const intptr_t* errors = e.getStatus()->getErrors();
    // The numeric code is taken only when the error vector starts with a GDS argument; otherwise
    // it is 0.
    const long code = errors && errors[0] == isc_arg_gds ? long(errors[1]) : 0;
    return FbError(QString::fromUtf8(buffer, int(length)).trimmed(), code);
}

using Bytes = std::vector<unsigned char>;

Bytes takeBuffer(IXpbBuilder* builder, ThrowStatusWrapper* st) {
    const unsigned char* data = builder->getBuffer(st);
    // The bytes are copied out before dispose, because the buffer belongs to the builder that
    // dispose destroys.
    Bytes bytes(data, data + builder->getBufferLength(st));
    builder->dispose();
    return bytes;
}

Bytes attachSpb(IMaster* master, const BackupParams& params) {
    Status st(master);
    IXpbBuilder* spb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
    spb->insertString(&st, isc_spb_user_name, params.user.toUtf8().constData());
    spb->insertString(&st, isc_spb_password, params.password.toUtf8().constData());
    // Without a server the engine of this process does the work, as for the
    // database itself: never a silent network attach.
    if (params.server.trimmed().isEmpty())
        spb->insertString(&st, isc_spb_config, "Providers=Engine12");
    return takeBuffer(spb, &st);
}

using SpbFiller = std::function<void(IXpbBuilder* spb, ThrowStatusWrapper* st)>;

Bytes startSpb(IMaster* master, const SpbFiller& fill) {
    Status st(master);
    IXpbBuilder* spb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
    fill(spb, &st);
    return takeBuffer(spb, &st);
}

QByteArray fileName(const QString& path) {
    return QFile::encodeName(path);
}

// The next output line, or nothing when the service has no more output.
std::optional<QByteArray> nextLine(IMaster* master, IService* service) {
    static const unsigned char items[] = {isc_info_svc_line};
    unsigned char buffer[16384];
    Status st(master);
    service->query(&st, 0, nullptr, sizeof(items), items, sizeof(buffer), buffer);
    // The reply is laid out as the item tag, a two-byte little-endian length and the text; a first
    // byte other than the line tag means no line came back.
    if (buffer[0] != isc_info_svc_line)
        return std::nullopt;
    const unsigned length = unsigned(buffer[1]) | (unsigned(buffer[2]) << 8);
    // A zero length means the output is finished; a length beyond what the buffer holds after its
    // three header bytes is treated the same way instead of being read.
    if (length == 0 || length > sizeof(buffer) - 3)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(buffer + 3), int(length));
}

void detach(IMaster* master, IService* service) {
    try {
        Status st(master);
        service->detach(&st);
    } catch (const FbException&) {
        service->release(); // the handle goes whatever the server says
    }
}

// Lines of a text as a string list holds them: a final line break starts no line.
QStringList textLines(const QString& text) {
    if (text.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // Example: "a\r\nb\n" splits into "a", "b", "" and loses the empty last item, giving two
    // lines; a lone "\n" gives one empty line.
    QStringList lines = text.split(breaks);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString BackupParams::serviceManager() const {
    if (server.trimmed().isEmpty())
        return QStringLiteral("service_mgr");
    // Example: server " host " with port 3050 gives "host/3050:service_mgr"; the name is trimmed
    // both for the test and in the result.
    return QStringLiteral("%1/%2:service_mgr").arg(server.trimmed()).arg(port);
}

QString backupFilePath(const QString& programFolder, const QString& databasePath) {
    // The database path may be one of another machine or system: both separators count.
    QString name = databasePath;
    // Cut after the last slash or backslash, then before the last dot: "D:\data\KAL.FDB" becomes
    // "KAL", and the result is programFolder + "KAL.fbk", so programFolder must already end with a
    // separator.
    name = name.mid(int(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'))) + 1);
    const int dot = int(name.lastIndexOf(u'.'));
    if (dot >= 0)
        name.truncate(dot);
    return programFolder + name + QStringLiteral(".fbk");
}

// Only the backup file is derived; every other field is copied from the connection, so the
// services manager is reached with the same server, port, client library and credentials.
BackupParams backupParamsFor(const FbConnectParams& connection, const QString& programFolder) {
    BackupParams params;
    params.server = connection.server;
    params.database = connection.database;
    params.backupFile = backupFilePath(programFolder, connection.database);
    params.clientLibrary = connection.clientLibrary;
    params.user = connection.user;
    params.password = connection.password;
    params.port = connection.port;
    return params;
}

namespace {

// Starts one service action and hands each non-empty output line, trimmed,
// to `onLine` until the service has no more output. The services manager is
// detached in every case.
void runService(const BackupParams& params, const SpbFiller& action, const LineHandler& onLine) {
    IMaster* master = FbClient::load(params.clientLibrary).master();
    IService* service = nullptr;
    try {
        const Bytes attach = attachSpb(master, params);
        const QByteArray name = params.serviceManager().toUtf8();
        {
            Status st(master);
            IProvider* provider = master->getDispatcher();
            try {
                // The dispatcher is released on both the failing and the succeeding path; only the
                // service handle outlives this block.
                service = provider->attachServiceManager(&st, name.constData(), unsigned(attach.size()),
                                                         attach.data());
            } catch (...) {
                provider->release();
                throw;
            }
            provider->release();
        }
        const Bytes start = startSpb(master, action);
        {
            Status st(master);
            service->start(&st, unsigned(start.size()), start.data());
        }
        // Lines are decoded with the local 8-bit codec; lines blank after trimming never reach
        // onLine, and a null onLine just drains the output.
        while (const std::optional<QByteArray> line = nextLine(master, service)) {
            const QString text = QString::fromLocal8Bit(*line).trimmed();
            if (!text.isEmpty() && onLine)
                onLine(text);
        }
    } catch (const FbException& e) {
        // The message is formatted from the exception's status before detach makes another call.
        const FbError error = toFbError(master, e);
        if (service)
            detach(master, service);
        throw error;
    } catch (...) {
        if (service)
            detach(master, service);
        throw;
    }
    // Reached only on success; the failure paths detach in their own handlers, so the handle is
    // detached once.
    detach(master, service);
}

} // namespace

void runBackup(const BackupParams& params, const LineHandler& onLine) {
    runService(
        params,
        [&](IXpbBuilder* spb, ThrowStatusWrapper* st) {
            // Source database, target file, verbose output so lines stream to onLine, and the
            // limbo-ignore and non-transportable options combined as bits of one integer.
            spb->insertTag(st, isc_action_svc_backup);
            spb->insertString(st, isc_spb_dbname, fileName(params.database).constData());
            spb->insertString(st, isc_spb_bkp_file, fileName(params.backupFile).constData());
            spb->insertTag(st, isc_spb_verbose);
            spb->insertInt(st, isc_spb_options, isc_spb_bkp_ignore_limbo | isc_spb_bkp_non_transportable);
        },
        onLine);
}

void runRestore(const BackupParams& params, const LineHandler& onLine) {
    runService(
        params,
        [&](IXpbBuilder* spb, ThrowStatusWrapper* st) {
            // Restore names the backup file to read and the database to create; verbose turns on
            // the streamed lines.
            spb->insertTag(st, isc_action_svc_restore);
            spb->insertString(st, isc_spb_bkp_file, fileName(params.backupFile).constData());
            spb->insertString(st, isc_spb_dbname, fileName(params.database).constData());
            spb->insertTag(st, isc_spb_verbose);
            // "Create" only: the server itself refuses a file that exists.
            spb->insertInt(st, isc_spb_options, isc_spb_res_create);
        },
        onLine);
}

void runValidation(const BackupParams& params, const LineHandler& onLine) {
    // Online validation: the database stays in use by everyone else meanwhile.
    runService(
        params,
        [&](IXpbBuilder* spb, ThrowStatusWrapper* st) {
            spb->insertTag(st, isc_action_svc_validate);
            spb->insertString(st, isc_spb_dbname, fileName(params.database).constData());
        },
        onLine);
}

QString temporaryBackupName(const QString& backupFile) {
    return backupFile + QStringLiteral(".tmp");
}

QString previousBackupName(const QString& backupFile) {
    return backupFile + QStringLiteral(".bak");
}

QString datedBackupName(const QString& backupFile, const QDateTime& when) {
    QString base = backupFile;
    // The extension matches regardless of case: "KAL.FBK" becomes "KAL-<yyyyMMdd>-<hhmmss>.fbk",
    // while "KAL.x" keeps its extension before the stamp, as "KAL.x-<yyyyMMdd>-<hhmmss>.fbk".
    if (base.endsWith(QStringLiteral(".fbk"), Qt::CaseInsensitive))
        base.chop(4);
    return base + when.toString(QStringLiteral("-yyyyMMdd-hhmmss")) + QStringLiteral(".fbk");
}

QString backupFailedText(const QString& error, const QString& backupFile) {
    // The note about the untouched previous copy is added only when a file exists under the backup
    // name.
    if (!QFileInfo::exists(backupFile))
        return error;
    return error +
           QStringLiteral("\rПредыдущая копия %1 не изменена.").arg(QDir::toNativeSeparators(backupFile));
}

QString backupSafely(const BackupParams& params, const LineHandler& onLine, const QDateTime& now) {
    const QString target = params.backupFile;
    // The folder is this machine's when the database is opened here or the server runs here.
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        BackupParams dated = params;
        dated.backupFile = datedBackupName(target, now);
        runBackup(dated, onLine);
        return dated.backupFile;
    }
    BackupParams temporary = params;
    temporary.backupFile = temporaryBackupName(target);
    QFile::remove(temporary.backupFile); // left by a run that was killed
    try {
        // Any exception removes the partial temporary file before passing on, so the file under
        // the real name is left as it was.
        runBackup(temporary, onLine);
    } catch (...) {
        QFile::remove(temporary.backupFile);
        throw;
    }
    // Written where this machine does not see it (a server elsewhere with a
    // folder of the same name here): nothing of here is touched.
    if (!QFileInfo::exists(temporary.backupFile))
        return temporary.backupFile;
    const QString previous = previousBackupName(target);
    if (QFileInfo::exists(target)) {
        // Any older .bak is removed first because QFile::rename fails on an existing name; a
        // failed rename throws before the new file is moved in.
        QFile::remove(previous);
        if (!QFile::rename(target, previous))
            throw FileError(QStringLiteral("Не удается переименовать файл %1 в %2")
                                .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(previous)));
    }
    if (!QFile::rename(temporary.backupFile, target)) {
        QFile::rename(previous, target); // the old one back under its name
        throw FileError(
            QStringLiteral("Не удается переименовать файл %1 в %2")
                .arg(QDir::toNativeSeparators(temporary.backupFile), QDir::toNativeSeparators(target)));
    }
    return target;
}

QString backupKeepingDated(const BackupParams& params, int keep, const LineHandler& onLine,
                           QStringList* removed, const QDateTime& now) {
    BackupParams dated = params;
    dated.backupFile = datedBackupName(params.backupFile, now);
    if (!QFileInfo(QFileInfo(dated.backupFile).absolutePath()).isDir()) {
        runBackup(dated, onLine); // the server's folder: nothing of it is seen from here
        return dated.backupFile;
    }
    // backupSafely receives the dated name as its target, so its temporary file is that name plus
    // .tmp, and no .bak is made when no file of that name exists yet.
    const QString written = backupSafely(dated, onLine, now);
    QStringList copies = datedBackups(params.backupFile);
    // A keep below 1 counts as 1; with keep 3 and five copies, the first two in name order are
    // deleted and appended to removed.
    while (copies.size() > std::max(keep, 1)) {
        const QString oldest = copies.takeFirst();
        // A copy that cannot be deleted stops the pruning with an error naming the new copy and
        // the stuck one; deletions already done stand.
        if (!QFile::remove(oldest))
            throw FileError(QStringLiteral("Копия записана в %1, но не удается удалить старую копию %2")
                                .arg(QDir::toNativeSeparators(written), QDir::toNativeSeparators(oldest)));
        if (removed)
            removed->append(oldest);
    }
    return written;
}

QStringList datedBackups(const QString& backupFile) {
    const QFileInfo info(backupFile);
    QString base = info.fileName();
    if (base.endsWith(QStringLiteral(".fbk"), Qt::CaseInsensitive))
        base.chop(4);
    const QRegularExpression dated(
        QStringLiteral("^%1-\\d{8}-\\d{6}\\.fbk$").arg(QRegularExpression::escape(base)),
        QRegularExpression::CaseInsensitiveOption);
    QStringList copies;
    const QDir folder = info.absoluteDir();
    // The name carries the date and time, so the order of names is their age.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        if (dated.match(name).hasMatch())
            copies << folder.filePath(name);
    }
    return copies;
}

QString restoreTargetExistsText(const QString& database) {
    return QStringLiteral("Файл %1 уже существует.\rБаза восстанавливается только в новый файл.")
        .arg(QDir::toNativeSeparators(database));
}

QString backupMissingText(const QString& backupFile) {
    return QStringLiteral("Не найден файл копии %1").arg(QDir::toNativeSeparators(backupFile));
}

void restoreIntoNewFile(const BackupParams& params, const LineHandler& onLine) {
    const QString target = params.database;
    // A dangling symbolic link fails QFileInfo::exists yet still occupies the name, hence the
    // second test.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw Refusal(restoreTargetExistsText(target));
    // The backup file is checked only without a server; with one, its path belongs to the server's
    // machine and cannot be checked here.
    if (params.server.trimmed().isEmpty() && !QFileInfo(params.backupFile).isFile())
        throw Refusal(backupMissingText(params.backupFile));
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        runRestore(params, onLine); // a folder of the server's: it refuses an existing file itself
        return;
    }
    BackupParams temporary = params;
    temporary.database = target + QStringLiteral(".tmp");
    QFile::remove(temporary.database); // left by a run that was killed
    try {
        runRestore(temporary, onLine);
    } catch (...) {
        QFile::remove(temporary.database);
        throw;
    }
    // The rename never replaces a file that appeared meanwhile.
    if (!QFile::rename(temporary.database, target))
        throw FileError(
            QStringLiteral("База восстановлена в файл %1, но не удается переименовать его в %2")
                .arg(QDir::toNativeSeparators(temporary.database), QDir::toNativeSeparators(target)));
}

bool validationLineReportsFault(const QString& line) {
    static const QRegularExpression fault(QStringLiteral("\\berror|\\bcorrupt|\\bwarning"),
                                          QRegularExpression::CaseInsensitiveOption);
    // \b anchors only the start of each word: "errors" and "Warning:" match, "noerror" does not.
    return fault.match(line).hasMatch();
}

bool backupDatabase(const BackupParams& params, const LineHandler& onLine) {
    // Each line is painted as it arrives; the user cannot start anything meanwhile.
    const auto showLine = [&onLine](const QString& line) {
        if (onLine)
            onLine(line);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QString written;
    try {
        written = backupSafely(params, showLine);
    } catch (const Error& error) {
        MsgError(backupFailedText(error.message(), params.backupFile));
        return false;
    }
    // A full event pass, user input included, runs only after the backup is over and before the
    // result message.
    QCoreApplication::processEvents();
    // A written name other than params.backupFile means the copy ended up under another name, so
    // the message also says where it is.
    MsgInfo(written == params.backupFile
                ? kBackupDoneText
                : kBackupDoneText + QStringLiteral("\rКопия: ") + QDir::toNativeSeparators(written));
    return true;
}

std::optional<QString> findStoredScript(Dataset& scripts, const QString& name) {
    const int nameField = scripts.fieldIndex(QStringLiteral("SCR_NAME"));
    const int sqlField = scripts.fieldIndex(QStringLiteral("SCR_SQL"));
    // A dataset lacking either field yields no script rather than an error.
    if (nameField < 0 || sqlField < 0)
        return std::nullopt;
    for (int recNo = 0; recNo < scripts.recordCount(); ++recNo) {
        // Exactly: a name in other letters or with trailing blanks is another script.
        if (scripts.valueAt(recNo, nameField).toString() == name)
            return scripts.valueAt(recNo, sqlField).toString();
    }
    return std::nullopt;
}

bool clearDatabase(Dataset& scripts, ScriptRunner& runner, const std::function<void()>& reconnect) {
    if (!MsgConfirm(kClearQuestion))
        return false;
    std::optional<QString> sql;
    try {
        // Closing and reopening reads the stored scripts again, so the script as currently stored
        // is the one that runs.
        scripts.close();
        scripts.open();
        sql = findStoredScript(scripts, kClearScriptName);
    } catch (const std::exception& error) {
        MsgError(errorText(error));
        return false;
    }
    if (!sql) {
        MsgError(kScriptNotFoundText + kClearScriptName);
        return false;
    }
    bool ran = true;
    try {
        // Only FbError is caught here; any other exception from the runner leaves this function.
        runner.execute(*sql);
    } catch (const FbError& error) {
        // The run stopped as a whole; what did run is committed, so the
        // datasets are read again all the same.
        MsgError(error.message());
        ran = false;
    }
    QCoreApplication::processEvents();
    // The reconnect runs whether or not the script succeeded, and a reconnect failure returns
    // false even after a successful run.
    try {
        if (reconnect)
            reconnect();
    } catch (const std::exception& error) {
        MsgError(QStringLiteral("Ошибка подключения.\r") + errorText(error));
        return false;
    }
    if (ran)
        MsgPlain(kClearDoneText);
    return ran;
}

QString informationText(const QString& databasePath, const QString& server) {
    // Only a blank server shows as local; a non-blank one is shown untrimmed.
    const QString shownServer = server.trimmed().isEmpty() ? QStringLiteral("local") : server;
    return QStringLiteral("Версия: ") + kVersionText + QStringLiteral("\rБаза: ") + databasePath +
           QStringLiteral("\rСервер: ") + shownServer;
}

std::optional<QString> changesText(const QString& programFolder) {
    QFile file(QDir(programFolder).filePath(kChangesFileName));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text;
    // Every line ends in \r\n, the last one included: "a\nb\n" gives "a\r\nb\r\n" before the
    // trailing caption.
    for (const QString& line : textLines(decodeText(file.readAll())))
        text += line + QStringLiteral("\r\n");
    return text + QStringLiteral("\rИзменения ") + kVersionText;
}

bool openHelpDocument(const QString& programFolder) {
    const QString path = QDir(programFolder).filePath(kHelpDocumentName);
    // The file check comes first, so false means either a missing file or that the desktop could
    // not open it.
    if (!QFileInfo(path).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace kalvero
