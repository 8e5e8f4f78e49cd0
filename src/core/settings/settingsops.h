#pragma once
// The settings row (the first row of CFG): the company's requisites, the main
// currency, the logo, the access password and the estimate counter. Each
// operation runs in one transaction and announces what it changed.

#include "core/data/fb.h"
#include "core/data/rowdraft.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kalvero {

namespace SettingsText {
inline const QString CannotOpen = QStringLiteral("Не удается открыть файл ");
// "Файл <path> не является изображением.\rЛоготип не изменен."
QString notAPicture(const QString& path);
} // namespace SettingsText

// The key of the settings row; nothing when CFG is empty.
std::optional<int> settingsRowId(FbConnection& connection);
// The settings row, made when CFG has none: it carries the digest of the
// empty password, so that nobody is locked out, and the counter 0.
int ensureSettingsRow(FbConnection& connection);
// Estimate numbering: the settings row holds the number of the estimate
// saved last (made when missing). The row is written only when the number
// differs, so saving estimates that keep the counter where it is never waits
// for another desktop.
void storeEstimateCounter(FbConnection& connection, const QVariant& number);
QVariant estimateCounter(FbConnection& connection);
// PASS of the settings row (the access password's digest); empty without one.
QString storedPasswordDigest(FbConnection& connection);
// Advances the counter by one and returns the new number, in the caller's
// transaction: the settings row stays locked until it ends, so two desktops
// making estimates at once never take the same number.
int takeNextEstimateNumber(FbConnection& connection);
// CURRMAIN of the settings row; empty without one.
QString mainCurrencyCode(FbConnection& connection);

class SettingsOps {
public:
    explicit SettingsOps(FbConnection& connection) : m_connection(connection) {}

    // Makes the settings row when there is none; returns its key.
    int ensureRow();
    // Saves the settings row as typed (a new row is made when CFG has none).
    // Returns its key.
    QVariant save(const RowDraft& row);
    // Stores the picture of `path` as the logo, with the row's other pending
    // changes. Refusals: the file cannot be read ("Не удается открыть файл
    // <path>"), it is no picture (SettingsText::notAPicture). Nothing is
    // written then. Returns the settings row's key.
    int storeLogo(const QString& path, const std::optional<RowDraft>& pending = std::nullopt);
    // Stores the digest of `password`, with the row's other pending changes.
    // Returns the settings row's key.
    int setPassword(const QString& password, const std::optional<RowDraft>& pending = std::nullopt);

private:
    QVariant saveInScope(const RowDraft& row);
    // The pending changes and one more column, on the settings row.
    int saveWith(const std::optional<RowDraft>& pending, const QString& column, const QVariant& value);

    FbConnection& m_connection;
};

} // namespace kalvero
