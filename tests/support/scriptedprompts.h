#pragma once
// Replaces the program's message boxes and prompts for the length of a test:
// records every message shown and answers from scripted queues.

#include "core/data/util.h"

#include <QList>
#include <QPair>
#include <QQueue>
#include <QStringList>

using namespace kalvero;

class ScriptedPrompts {
public:
    ScriptedPrompts();
    ~ScriptedPrompts();
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    struct Shown {
        MsgKind kind;
        QString text;
    };
    QList<Shown> shown;                           // every message box, in order
    QQueue<bool> confirmAnswers;                  // answers for MsgConfirm; "No" when empty
    QQueue<QPair<bool, QString>> passwordAnswers; // (OK?, text) for InputPassword
    QQueue<QPair<bool, QString>> inputAnswers;    // (OK?, text) for InputQuery
    QQueue<QString> fileNames;                    // answers of file dialogs; "" = cancelled
    QStringList passwordCaptions;                 // "caption|prompt" of each password dialog
    QStringList inputCaptions;                    // "caption|prompt" of each input box
    int endProcessCode = -1;                      // set when the program asked to end the process

    QStringList texts() const; // the texts of `shown`
    QString lastText() const;
    void clear();

    // Thrown instead of ending the process.
    struct ProcessEnded {
        int code;
    };

private:
    PromptHandlers m_previous;
};
