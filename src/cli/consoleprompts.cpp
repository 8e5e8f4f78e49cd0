/*
 * Connects the core's prompt handlers to the console and reads the access password. ConsolePrompts
 * installs console handlers for its lifetime and restores the previous set when destroyed.
 * accessPasswordFromConsole is called both directly by CommandLine and through the installed
 * password handler. It tries the environment variable first, then a line piped into standard
 * input, then a line typed at a terminal with echo off.
 */
#include "cli/consoleprompts.h"

#include "core/data/error.h"
#include "core/data/util.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace kalvero {

namespace {

// True when standard input is a console or terminal rather than a pipe or file.
bool standardInputIsTerminal() {
#ifdef Q_OS_WIN
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Echo of typed characters off while it lives, on a terminal.
class NoEcho {
public:
    NoEcho() {
#ifdef Q_OS_WIN
        m_handle = GetStdHandle(STD_INPUT_HANDLE);
        m_active = GetConsoleMode(m_handle, &m_mode) != 0;
        if (m_active)
            SetConsoleMode(m_handle, m_mode & ~DWORD(ENABLE_ECHO_INPUT));
#else
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH also discards input typed before echo was switched off.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
#endif
    }
    // Restores the saved mode only when it was read successfully in the constructor.
    ~NoEcho() {
#ifdef Q_OS_WIN
        if (m_active)
            SetConsoleMode(m_handle, m_mode);
#else
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
#endif
    }
    // Copying is deleted so that the saved mode is restored exactly once.
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    bool m_active = false;
#ifdef Q_OS_WIN
    HANDLE m_handle = nullptr;
    DWORD m_mode = 0;
#else
    termios m_saved{};
#endif
};

std::optional<QString> readLineFromInput() {
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    // Strips a trailing carriage return, so a line piped from a file with Windows line ends,
    // "abc\r\n", yields "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

} // namespace

QString consoleText(QString text) {
    // "\r\n" is replaced first so it becomes one new line and not two, e.g. "a\r\nb" gives "a\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::optional<QString> accessPasswordFromConsole(QTextStream& err) {
    // A variable that is set but empty still counts: the empty string is returned and input is not
    // read.
    if (qEnvironmentVariableIsSet(kPasswordVariable))
        return qEnvironmentVariable(kPasswordVariable);
    // Piped input is read without a prompt and with no echo handling.
    if (!standardInputIsTerminal())
        return readLineFromInput(); // piped in by a script
    err << QStringLiteral("Пароль: ") << Qt::flush;
    std::optional<QString> typed;
    {
        NoEcho quiet;
        typed = readLineFromInput();
    }
    // Echo was off, so the Enter the user typed left no line break on screen.
    err << Qt::endl;
    return typed;
}

ConsolePrompts::ConsolePrompts(QTextStream& err) {
    PromptHandlers handlers;
    handlers.message = [&err](MsgKind kind, const QString& text) {
        err << consoleText(text) << Qt::endl;
        // Every message is printed; a confirmation is answered false.
        return kind != MsgKind::Confirm; // nobody to say yes: a question is answered no
    };
    handlers.password = [&err](const QString&, const QString&, QString& value, QChar) {
        const std::optional<QString> entered = accessPasswordFromConsole(err);
        if (entered)
            value = *entered;
        return entered.has_value();
    };
    // Inputs are always declined and file dialogs return an empty name, since nobody is there to
    // answer.
    handlers.input = [](const QString&, const QString&, QString&) { return false; };
    handlers.fileName = [](bool, const QString&, const QString&, const QString&) { return QString(); };
    // A request to end the process becomes a Refusal, which run() reports with exit code 1.
    handlers.endProcess = [](int) { throw Refusal(QStringLiteral("Работа прервана.")); };
    // The handlers in place before are kept so the destructor can put them back.
    m_previous = setPromptHandlers(handlers);
}

ConsolePrompts::~ConsolePrompts() {
    setPromptHandlers(m_previous);
}

} // namespace kalvero
