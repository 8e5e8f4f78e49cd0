#pragma once
// The one error type of the program. Every error it raises on purpose derives
// from Error and carries its message as text (what() gives it in UTF-8), so
// that any catch site can show it without knowing where it came from.

#include <QByteArray>
#include <QString>
#include <exception>

namespace kalvero {

class Error : public std::exception {
public:
    explicit Error(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    // The text for the user, in Russian.
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A file that cannot be read or written.
class FileError : public Error {
public:
    using Error::Error;
};

// An operation refused before anything was written: the message says why.
class Refusal : public Error {
public:
    using Error::Error;
};

// A mistake of the program itself, such as a field name that does not exist.
class ProgramError : public Error {
public:
    using Error::Error;
};

// The message of any exception: an Error's own text, otherwise what() read as UTF-8.
inline QString errorText(const std::exception& error) {
    if (auto* known = dynamic_cast<const Error*>(&error))
        return known->message();
    return QString::fromUtf8(error.what());
}

} // namespace kalvero
