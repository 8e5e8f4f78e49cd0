#pragma once
// Local filter conditions of a dataset, given as text such as
// "(NAME <> '') AND (ID_PARENT = 0)": comparisons, AND / OR / NOT,
// parentheses, numbers, quoted strings, field names, IS [NOT] NULL and LIKE.

#include "core/data/error.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kalvero {

class FilterError : public Error {
public:
    FilterError(const QString& message, int position) : Error(message), m_position(position) {}
    int position() const { return m_position; } // 1-based character position

private:
    int m_position;
};

class FilterExpr {
public:
    // Maps a field name to its index, -1 when unknown.
    using Resolver = std::function<int(const QString& name)>;
    // Gives the value of field `index` in the row being tested.
    using RowValue = std::function<QVariant(int index)>;

    // Throws FilterError naming the position of the fault.
    static FilterExpr parse(const QString& text, const Resolver& resolve);

    FilterExpr();
    ~FilterExpr();
    FilterExpr(FilterExpr&&) noexcept;
    FilterExpr& operator=(FilterExpr&&) noexcept;

    bool isEmpty() const { return !m_root; }
    bool matches(const RowValue& value) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

// Three-way comparison of two field values as the filter and the local sort
// see them: numbers as numbers, dates as dates, texts as texts; null sorts first.
int compareValues(const QVariant& a, const QVariant& b);

} // namespace kalvero
