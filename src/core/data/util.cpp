/*
 * Routes every message box and prompt through one process-wide PromptHandlers, held in a
 * function-local static and filled first with console defaults. setPromptHandlers swaps in another
 * set and fills any empty member with its default. This lets each Msg, Input and Ask function call
 * its handler without checking it.
 */
#include "core/data/util.h"

#include <QTextStream>
#include <cstdlib>

namespace kalvero {

namespace {

PromptHandlers defaultHandlers() {
    PromptHandlers h;
    // Writes the title and text to stderr and answers false, so MsgConfirm means No when there is
    // no user interface.
    h.message = [](MsgKind kind, const QString& text) {
        QTextStream(stderr) << msgTitle(kind) << ": " << text << Qt::endl;
        return false;
    };
    // The password, input and file prompts all answer as cancelled: false with the value
    // untouched, or an empty file name.
    h.password = [](const QString&, const QString&, QString&, QChar) { return false; };
    h.input = [](const QString&, const QString&, QString&) { return false; };
    h.fileName = [](bool, const QString&, const QString&, const QString&) { return QString(); };
    // Ends the process at once, skipping destructors and exit handlers.
    h.endProcess = [](int code) { std::_Exit(code); };
    return h;
}

PromptHandlers& handlers() {
    // Created on first use, so the defaults are in place before anything installs handlers.
    static PromptHandlers h = defaultHandlers();
    return h;
}

} // namespace

QString msgTitle(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QStringLiteral("Ошибка");
    case MsgKind::Plain:
        return QString();
    case MsgKind::Warning:
        return QStringLiteral("Внимание");
    case MsgKind::Info:
        return QStringLiteral("Информация");
    case MsgKind::Confirm:
        return QStringLiteral("Подтверждение");
    }
    // Reached only for a value outside the enum.
    return QString();
}

void MsgError(const QString& text) {
    handlers().message(MsgKind::Error, text);
}
void MsgPlain(const QString& text) {
    handlers().message(MsgKind::Plain, text);
}
void MsgWarning(const QString& text) {
    handlers().message(MsgKind::Warning, text);
}
void MsgInfo(const QString& text) {
    handlers().message(MsgKind::Info, text);
}
bool MsgConfirm(const QString& text) {
    return handlers().message(MsgKind::Confirm, text);
}

bool InputPassword(const QString& caption, const QString& prompt, QString& value, QChar mask) {
    return handlers().password(caption, prompt, value, mask);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
    return handlers().input(caption, prompt, value);
}

QString AskOpenFileName(const QString& caption, const QString& initialFile, const QString& filter) {
    return handlers().fileName(false, caption, initialFile, filter);
}

QString AskSaveFileName(const QString& caption, const QString& initialFile, const QString& filter) {
    return handlers().fileName(true, caption, initialFile, filter);
}

void EndProcessNow(int code) {
    handlers().endProcess(code);
    // Runs if the installed handler returns, so the process still ends; a handler that throws
    // leaves before this line.
    std::_Exit(code);
}

PromptHandlers setPromptHandlers(PromptHandlers h) {
    PromptHandlers old = handlers();
    PromptHandlers defaults = defaultHandlers();
    // Calling an empty std::function throws, so each missing handler takes its default.
    if (!h.message)
        h.message = defaults.message;
    if (!h.password)
        h.password = defaults.password;
    if (!h.input)
        h.input = defaults.input;
    if (!h.fileName)
        h.fileName = defaults.fileName;
    if (!h.endProcess)
        h.endProcess = defaults.endProcess;
    handlers() = std::move(h);
    return old;
}

const PromptHandlers& promptHandlers() {
    return handlers();
}

} // namespace kalvero
