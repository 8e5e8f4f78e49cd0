#pragma once
// Expressions of report templates: a small recursive-descent parser and an
// evaluator over values of five kinds. Fields, system values and band
// aggregates are answered by the engine through ReportExprContext.

#include "core/data/error.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace kalvero {

class ReportDataSource;

struct ReportValue {
    enum class Type { Null, Number, Text, Bool, Date };

    Type type = Type::Null;
    double number = 0;
    QString text;
    QDateTime date;
    bool flag = false;

    static ReportValue ofNumber(double value);
    static ReportValue ofText(QString value);
    static ReportValue ofBool(bool value);
    static ReportValue ofDate(QDateTime value);
    static ReportValue fromVariant(const QVariant& value);

    bool isNull() const { return type == Type::Null; }
    bool isNumber() const { return type == Type::Number; }
    // Null counts as 0 (and as "" in text); a date as days since 30.12.1899.
    double toNumber() const;
    QString toText() const;
    bool toBool() const;
};

enum class ReportSystemValue { Date, Time, Page, TotalPages, Line };
enum class ReportAggregate { Sum, Count, Min, Max, Avg };

struct ReportExpr;

// What an expression asks of the engine while it is evaluated.
class ReportExprContext {
public:
    virtual ~ReportExprContext() = default;
    virtual ReportValue systemValue(ReportSystemValue which) = 0;
    virtual ReportValue aggregateValue(const ReportExpr& node) = 0;
};

struct ReportExpr {
    enum class Kind { Constant, Field, System, Unary, Binary, Function, Aggregate };

    Kind kind = Kind::Constant;
    ReportValue constant; // Constant
    QString name;         // Function: upper-case name; Field: dataset as written
    QString field;        // Field: field as written
    QString op;           // Unary/Binary: "-", "NOT", "+", "<=", "AND" ...
    ReportSystemValue system = ReportSystemValue::Date;
    ReportAggregate aggregate = ReportAggregate::Sum;
    QString bandName; // Aggregate: band named in the call, empty for the default
    std::vector<std::unique_ptr<ReportExpr>> args;

    // Filled by the engine before evaluation.
    ReportDataSource* source = nullptr; // Field
    QString sourceField;                // Field: the name as the source spells it
    int slot = -1;                      // Aggregate

    ReportValue evaluate(ReportExprContext& context) const;
    // Calls `fn` for this node and every node below it.
    void forEach(const std::function<void(ReportExpr&)>& fn);
    // `DS."FIELD"` as written in templates.
    QString fieldText() const;
};

// A fault in an expression, in Russian, without the template's file and line.
class ReportExprError : public Error {
public:
    using Error::Error;
};

// Parses one expression (the text between brackets); throws ReportExprError.
std::unique_ptr<ReportExpr> parseReportExpr(const QString& text);

// Text of a text object: literal runs and bracketed expressions.
struct ReportTextPart {
    QString literal; // when expr is empty
    std::unique_ptr<ReportExpr> expr;
    QString source; // the expression as written, for messages
    int line = 0;   // line of the template where it starts
};

// A fault in a text object's brackets: the message names the bracket.
class ReportTextError : public Error {
public:
    ReportTextError(const QString& message, int line) : Error(message), m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};

// Splits "Смета № [DS."NUMBERS"] от [Date]" into parts; `firstLine` is the
// template line where the text starts. Throws ReportTextError.
std::vector<ReportTextPart> parseReportText(const QString& text, int firstLine);

// Orders two values as the comparison operators do (-1, 0, 1).
int compareReportValues(const ReportValue& a, const ReportValue& b);

// Round half away from zero to `decimals` places, on the shortest decimal form.
double roundDecimal(double value, int decimals);

} // namespace kalvero
