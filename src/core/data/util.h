#pragma once
// Shared message boxes and the other blocking prompts of the program.
// Every call goes through one replaceable handler: the user interface installs
// real dialogs, tests install a scripted one that records texts and answers.

#include <QString>
#include <QStringList>
#include <functional>

namespace kalvero {

enum class MsgKind { Error, Plain, Warning, Info, Confirm };

// Window title of each kind of message box.
QString msgTitle(MsgKind kind);

void MsgError(const QString& text);
void MsgPlain(const QString& text);
void MsgWarning(const QString& text);
void MsgInfo(const QString& text);
// Yes/No question; true for "Yes".
bool MsgConfirm(const QString& text);

// Masked input dialog; `value` is replaced only when the dialog closes with OK.
bool InputPassword(const QString& caption, const QString& prompt, QString& value, QChar mask);

// Plain input box (caption, prompt, value in/out); true when closed with OK.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

// File dialogs: an empty result means the user cancelled.
QString AskOpenFileName(const QString& caption, const QString& initialFile, const QString& filter);
QString AskSaveFileName(const QString& caption, const QString& initialFile, const QString& filter);

// Ends the process at once, without saving anything (wrong password).
[[noreturn]] void EndProcessNow(int code);

struct PromptHandlers {
    std::function<bool(MsgKind, const QString&)> message;
    std::function<bool(const QString& caption, const QString& prompt, QString& value, QChar mask)> password;
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> input;
    std::function<QString(bool save, const QString& caption, const QString& initialFile,
                          const QString& filter)>
        fileName;
    // Must not return; a test handler throws instead.
    std::function<void(int code)> endProcess;
};

// Replaces the handlers; returns the previous ones.
PromptHandlers setPromptHandlers(PromptHandlers handlers);
const PromptHandlers& promptHandlers();

} // namespace kalvero
