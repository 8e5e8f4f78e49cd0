/*
 * Reads and writes the single settings row of CFG through an FbConnection. The free functions run
 * in the caller's transaction: they find the row with SELECT FIRST 1, create it when it is
 * missing, and report changed rows through noteChanged. SettingsOps wraps them. ensureRow and
 * saveWith run in runInTransaction, and save retries saveInScope through repeatOnConflict.
 * storeLogo checks its picture and setPassword digests its password before both hand the value to
 * saveWith.
 */
#include "core/settings/settingsops.h"

#include "core/data/passdigest.h"

#include <QFile>
#include <QImage>

namespace kalvero {

namespace {

const QString kTable = QStringLiteral("CFG");
const QString kKey = QStringLiteral("CFG_ID");
const QString kGenerator = QStringLiteral("GEN_CFG_ID");

} // namespace

QString SettingsText::notAPicture(const QString& path) {
    // The two sentences are separated by a carriage return.
    return QStringLiteral("Файл ") + path + QStringLiteral(" не является изображением.\rЛоготип не изменен.");
}

std::optional<int> settingsRowId(FbConnection& connection) {
    // The first row as the settings dataset reads it.
    const QVector<QVariantMap> rows = connection.select(QStringLiteral("SELECT FIRST 1 CFG_ID FROM CFG"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(kKey).toInt();
}

int ensureSettingsRow(FbConnection& connection) {
    if (const std::optional<int> id = settingsRowId(connection))
        return *id;
    const QVariantMap values{{QStringLiteral("PASS"), PasswordDigestText(QString())},
                             {QStringLiteral("NUMBERS"), 0}};
    // The added row's key is returned by writeRow and converted to int.
    return writeRow(connection, RowDraft::added(kTable, kKey, values), kGenerator).toInt();
}

void storeEstimateCounter(FbConnection& connection, const QVariant& number) {
    const int id = ensureSettingsRow(connection);
    // IS DISTINCT FROM leaves the row untouched when the counter already equals number, both nulls
    // included. RETURNING then gives no CFG_ID and no change is noted: counter 5 and number 5
    // write nothing.
    const QVariantMap written = connection.execute(
        QStringLiteral("UPDATE CFG SET NUMBERS = :N WHERE CFG_ID = :ID AND NUMBERS IS DISTINCT FROM :N "
                       "RETURNING CFG_ID"),
        {{QStringLiteral("N"), number}, {QStringLiteral("ID"), id}});
    if (!written.value(kKey).isNull())
        connection.noteChanged(TableChanges().row(kTable, id));
}

int takeNextEstimateNumber(FbConnection& connection) {
    const int id = ensureSettingsRow(connection);
    // Written before it is read: the row is locked from the first moment.
    const QVariantMap taken = connection.execute(
        QStringLiteral(
            "UPDATE CFG SET NUMBERS = COALESCE(NUMBERS, 0) + 1 WHERE CFG_ID = :ID RETURNING NUMBERS"),
        {{QStringLiteral("ID"), id}});
    connection.noteChanged(TableChanges().row(kTable, id));
    return taken.value(QStringLiteral("NUMBERS")).toInt();
}

QVariant estimateCounter(FbConnection& connection) {
    const QVector<QVariantMap> rows = connection.select(QStringLiteral("SELECT FIRST 1 NUMBERS FROM CFG"));
    // Unlike the writers, this never creates the row; an empty CFG gives a null QVariant.
    return rows.isEmpty() ? QVariant() : rows.first().value(QStringLiteral("NUMBERS"));
}

QString storedPasswordDigest(FbConnection& connection) {
    const QVector<QVariantMap> rows = connection.select(QStringLiteral("SELECT FIRST 1 PASS FROM CFG"));
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("PASS")).toString();
}

QString mainCurrencyCode(FbConnection& connection) {
    const QVector<QVariantMap> rows = connection.select(QStringLiteral("SELECT FIRST 1 CURRMAIN FROM CFG"));
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("CURRMAIN")).toString();
}

int SettingsOps::ensureRow() {
    return runInTransaction(m_connection, [&] { return ensureSettingsRow(m_connection); });
}

QVariant SettingsOps::save(const RowDraft& row) {
    return repeatOnConflict(m_connection, [&] { return saveInScope(row); });
}

QVariant SettingsOps::saveInScope(const RowDraft& row) {
    TransactionScope scope(m_connection);
    QVariant key;
    // The extra PASS applies only when the table is still empty; a new draft while a row exists is
    // written unchanged.
    if (row.isNew && !settingsRowId(m_connection)) {
        // A row typed into an empty table: it keeps nobody out either.
        RowDraft made = row;
        // A PASS typed by the user is kept as it is.
        if (!made.has(QStringLiteral("PASS")))
            made.values.insert(QStringLiteral("PASS"), PasswordDigestText(QString()));
        key = writeRow(m_connection, made, kGenerator);
    } else {
        key = writeRow(m_connection, row, kGenerator);
    }
    scope.commit();
    return key;
}

int SettingsOps::saveWith(const std::optional<RowDraft>& pending, const QString& column,
                          const QVariant& value) {
    return runInTransaction(m_connection, [&] {
        const int id = ensureSettingsRow(m_connection);
        // What was typed goes onto the settings row, also when it was typed into
        // a new one; what was read with it guards it against someone else's change.
        RowDraft row = RowDraft::changed(kTable, kKey, id, pending ? pending->values : QVariantMap());
        // Read values guard the write only when the draft was loaded from this very row; otherwise
        // the pending values are written without that guard.
        if (pending && !pending->isNew && pending->key.toInt() == id)
            row.read = pending->read;
        // The key travels in the draft's key, not as a value to write.
        row.values.remove(kKey);
        row.values.insert(column, value);
        // The column's new value replaces what was typed, and its read value is dropped, so this
        // column is not checked against what was read.
        row.read.remove(column);
        writeRow(m_connection, row, kGenerator);
        return id;
    });
}

int SettingsOps::storeLogo(const QString& path, const std::optional<RowDraft>& pending) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(SettingsText::CannotOpen + path);
    const QByteArray bytes = file.readAll();
    // Only a picture is stored: the window and the reports could show nothing else.
    if (QImage::fromData(bytes).isNull())
        throw Refusal(SettingsText::notAPicture(path));
    return saveWith(pending, QStringLiteral("LOGO"), bytes);
}

int SettingsOps::setPassword(const QString& password, const std::optional<RowDraft>& pending) {
    // Only the digest is stored, never the password itself.
    return saveWith(pending, QStringLiteral("PASS"), PasswordDigestText(password));
}

} // namespace kalvero
