#pragma once
// The one error type of the report engine: a template that cannot be read or
// prepared. The message is the text shown to the user, in Russian.

#include <QString>

#include <exception>

namespace kalvero {

class ReportError : public std::exception {
public:
    explicit ReportError(QString message);

    // "Ошибка в шаблоне <file>, строка <line>: <detail>"; line 0 leaves it out.
    static ReportError inTemplate(const QString& fileName, int line, const QString& detail);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace kalvero
