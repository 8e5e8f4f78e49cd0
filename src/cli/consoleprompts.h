#pragma once
// The program's prompts on a console: messages go to the error stream,
// questions are answered "no", the access password comes from the
// environment or is read from the terminal without echo.

#include "core/data/util.h"

#include <QString>
#include <QTextStream>
#include <optional>

namespace kalvero {

inline const char* const kPasswordVariable = "KALVERO_PASSWORD";

// The console's text: line breaks of message boxes ("\r") as new lines.
QString consoleText(QString text);

// Installs the console handlers for as long as the object lives.
class ConsolePrompts {
public:
    explicit ConsolePrompts(QTextStream& err);
    ~ConsolePrompts();
    ConsolePrompts(const ConsolePrompts&) = delete;
    ConsolePrompts& operator=(const ConsolePrompts&) = delete;

private:
    PromptHandlers m_previous;
};

// The access password: KALVERO_PASSWORD when set, otherwise a line read from
// standard input (without echo on a terminal, after the prompt "Пароль: " on
// `err`). Nothing when there is neither.
std::optional<QString> accessPasswordFromConsole(QTextStream& err);

} // namespace kalvero
