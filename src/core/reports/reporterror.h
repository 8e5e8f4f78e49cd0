#pragma once
// The one error type of the report engine: a template that cannot be read or
// prepared. The message is the text shown to the user, in Russian.

#include "core/data/error.h"

#include <QString>

#include <exception>

namespace kalvero {

class ReportError : public Error {
public:
    using Error::Error;

    // "Ошибка в шаблоне <file>, строка <line>: <detail>"; line 0 leaves it out.
    static ReportError inTemplate(const QString& fileName, int line, const QString& detail);
};

} // namespace kalvero
