/*
 * Installs scripted prompt handlers on construction and restores the earlier set on destruction,
 * so instances must end in reverse order of creation. Each handler logs what was asked and answers
 * from its queue, refusing when that queue is empty.
 */
#include "scriptedprompts.h"

using namespace kalvero;

ScriptedPrompts::ScriptedPrompts() {
    PromptHandlers h;
    // Only Confirm messages take an answer from the queue; every other kind returns false and
    // leaves confirmAnswers untouched.
    h.message = [this](MsgKind kind, const QString& text) {
        shown.append({kind, text});
        return kind == MsgKind::Confirm && !confirmAnswers.isEmpty() ? confirmAnswers.dequeue() : false;
    };
    h.password = [this](const QString& caption, const QString& prompt, QString& value, QChar) {
        passwordCaptions << caption + "|" + prompt;
        // The caption is logged even when no answer is queued, and an empty queue counts as
        // cancelling.
        if (passwordAnswers.isEmpty())
            return false;
        auto [ok, text] = passwordAnswers.dequeue();
        if (ok)
            value = text;
        return ok;
    };
    h.input = [this](const QString& caption, const QString& prompt, QString& value) {
        inputCaptions << caption + "|" + prompt;
        if (inputAnswers.isEmpty())
            return false;
        auto [ok, text] = inputAnswers.dequeue();
        if (ok)
            value = text;
        return ok;
    };
    h.fileName = [this](bool, const QString&, const QString&, const QString&) {
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    };
    h.endProcess = [this](int code) {
        endProcessCode = code;
        // Throwing unwinds the caller, so no code after the end request runs.
        throw ProcessEnded{code};
    };
    m_previous = setPromptHandlers(h);
}

ScriptedPrompts::~ScriptedPrompts() {
    setPromptHandlers(m_previous);
}

QStringList ScriptedPrompts::texts() const {
    QStringList result;
    for (const Shown& s : shown)
        result << s.text;
    return result;
}

QString ScriptedPrompts::lastText() const {
    return shown.isEmpty() ? QString() : shown.last().text;
}

// The answer queues and endProcessCode are kept.
void ScriptedPrompts::clear() {
    shown.clear();
    passwordCaptions.clear();
    inputCaptions.clear();
}
