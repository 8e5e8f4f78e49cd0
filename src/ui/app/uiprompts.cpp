/*
 * Backs the shared prompt functions with Qt dialogs, each parented to the active window.
 * installUiPrompts registers message boxes, the password dialog (used without a mask character for
 * plain input) and the open and save file dialogs. Two helpers convert the program's texts:
 * carriage returns become line breaks, and pipe-separated filters become Qt filter strings.
 */
#include "ui/app/uiprompts.h"

#include "core/data/util.h"
#include "ui/app/passdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace kalvero {

namespace {

QMessageBox::Icon iconOf(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Plain:
        return QMessageBox::NoIcon;
    case MsgKind::Warning:
        return QMessageBox::Warning;
    case MsgKind::Info:
        return QMessageBox::Information;
    case MsgKind::Confirm:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enumeration.
    return QMessageBox::NoIcon;
}

bool showMessage(MsgKind kind, const QString& text) {
    const bool confirm = kind == MsgKind::Confirm;
    QMessageBox box(iconOf(kind), msgTitle(kind), messageBoxText(text),
                    confirm ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MsgBox"));
    box.setDefaultButton(confirm ? QMessageBox::Yes : QMessageBox::Ok);
    // Only a confirmation box has a Yes button, so every other kind returns false however it is
    // closed.
    return box.exec() == QMessageBox::Yes;
}

QString askFileName(bool save, const QString& caption, const QString& initialFile, const QString& filter) {
    QWidget* parent = QApplication::activeWindow();
    const QString qtFilter = qtFileFilter(filter);
    return save ? QFileDialog::getSaveFileName(parent, caption, initialFile, qtFilter)
                : QFileDialog::getOpenFileName(parent, caption, initialFile, qtFilter);
}

} // namespace

QString messageBoxText(const QString& text) {
    QString result = text;
    // "\r\n" is replaced first, so the pair becomes one line break rather than two.
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString qtFileFilter(const QString& filter) {
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts go in pairs, description then patterns: "Text files (*.txt)|*.txt;*.log|All|*" becomes
    // "Text files (*.txt *.log);;All (*)".
    for (int i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patternText = i + 1 < parts.size() ? parts[i + 1] : parts[i]; // a lone description
        QStringList patterns;
        for (const QString& p : patternText.split(QLatin1Char(';'))) {
            if (!p.trimmed().isEmpty())
                patterns << p.trimmed();
        }
        // A pair whose patterns are all blank adds no entry.
        if (patterns.isEmpty())
            continue;
        // "Text files (*.txt)" would otherwise show its patterns twice.
        description.remove(trailingPatterns);
        // A description that was only its pattern list, such as "(*.txt)", is replaced by the
        // patterns, giving "*.txt (*.txt)".
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    // An empty filter gives an empty string, because its only part has no patterns.
    return entries.join(QLatin1String(";;"));
}

void installUiPrompts() {
    PromptHandlers handlers;
    handlers.message = showMessage;
    handlers.password = [](const QString& caption, const QString& prompt, QString& value, QChar mask) {
        return TPassDlg::ask(caption, prompt, value, mask);
    };
    handlers.input = [](const QString& caption, const QString& prompt, QString& value) {
        return TPassDlg::ask(caption, prompt, value, QChar());
    };
    handlers.fileName = askFileName;
    setPromptHandlers(handlers);
}

} // namespace kalvero
