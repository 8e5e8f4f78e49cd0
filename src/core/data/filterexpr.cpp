/*
 * Parses a filter condition text into a tree of `Node` objects and tests rows against it. `Parser`
 * tokenizes the whole text in its constructor, then descends recursively with precedence OR < AND
 * < NOT < comparison < operand. Field names are resolved to indices through the `Resolver` while
 * parsing, so evaluation only asks `RowValue` for indices. `Node::test` yields booleans and
 * `Node::eval` yields values, and each hands the other the kinds it does not handle. Faults throw
 * `FilterError` with a 1-based position, and a blank text gives an expression without a root that
 * matches every row.
 */
#include "core/data/filterexpr.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <vector>

namespace kalvero {

namespace {

// `Bool` counts as numeric, so TRUE and FALSE compare as 1 and 0 against numbers. Types not listed
// here are compared as dates or as text.
bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant& v) {
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

// A `QDate` becomes the start of its day, so a date and a date-time can be ordered against each
// other. Text is tried against the formats in turn and the first valid parse wins; `ok` reports
// whether any conversion succeeded.
QDateTime asDateTime(const QVariant& v, bool* ok) {
    *ok = true;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString().trimmed();
    for (const char* fmt : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yyyy hh:mm:ss"}) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
        if (dt.isValid())
            return dt;
    }
    *ok = false;
    // On failure the caller sees `ok` false and falls back to comparing text.
    return {};
}

} // namespace

// Tries the kinds in a fixed order: null, then numbers, then dates, then text. A number on either
// side makes the other side parse as a number, so 10 against "9" gives 1, while plain text would
// order "10" first. Int 5 against "abc" fails the number parse, is not a date, and ends in the
// text comparison.
int compareValues(const QVariant& a, const QVariant& b) {
    // Two nulls are equal and a null is below any value.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isNumeric(a) || isNumeric(b)) {
        bool okA = true, okB = true;
        double x = isNumeric(a) ? a.toDouble() : a.toString().trimmed().toDouble(&okA);
        double y = isNumeric(b) ? b.toDouble() : b.toString().trimmed().toDouble(&okB);
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isDate(a) || isDate(b)) {
        bool okA, okB;
        QDateTime x = asDateTime(a, &okA), y = asDateTime(b, &okB);
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    // The result is any negative, zero or positive int rather than -1/0/1, and the comparison is
    // case-sensitive; callers only look at the sign.
    return a.toString().compare(b.toString());
}

// Which members a node uses depends on `kind`: `Const` uses `value`, `Field` uses `field`, `Cmp`
// uses `op` and both children, `IsNull` and `Like` use `negate`, and `Not` and `Neg` use only
// `left`.
struct FilterExpr::Node {
    enum Kind { Const, Field, Not, And, Or, Cmp, IsNull, Like, Neg };
    Kind kind = Const;
    // For `Const`, an invalid `QVariant` is the literal NULL.
    QVariant value;
    int field = -1;
    // One of "=", "<>", "<", "<=", ">", ">="; "!=" has already become "<>" in the tokenizer.
    QString op;
    bool negate = false;
    std::unique_ptr<Node> left, right;

    QVariant eval(const RowValue& row) const;
    bool test(const RowValue& row) const;
};

namespace {

// Gives the truth of a value-producing node used where a condition is expected, such as a bare
// field. Null is false, numbers are true when nonzero, and text is true when nonempty, so the text
// "0" is true.
bool truthy(const QVariant& v) {
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumeric(v))
        return v.toDouble() != 0;
    return !v.toString().isEmpty();
}

// Translates a LIKE pattern: `%` matches any run and `_` matches one character, and every other
// character is escaped. The pattern is anchored, so it must match the whole value,
// case-insensitively; 'ab%' matches "ABC" but not "xab".
QRegularExpression likePattern(const QString& pattern) {
    QString re;
    for (QChar c : pattern) {
        if (c == '%')
            re += QLatin1String(".*");
        else if (c == '_')
            re += '.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

// Boolean kinds fall to `test` and come back as a bool `QVariant`, so a condition can be compared,
// for example with TRUE.
QVariant FilterExpr::Node::eval(const RowValue& row) const {
    switch (kind) {
    case Const:
        return value;
    case Field:
        return row(field);
    case Neg: {
        QVariant v = left->eval(row);
        return v.isNull() ? QVariant() : QVariant(-v.toDouble());
    }
    default:
        return test(row);
    }
}

bool FilterExpr::Node::test(const RowValue& row) const {
    switch (kind) {
    case Not:
        return !left->test(row);
    case And:
        return left->test(row) && right->test(row);
    case Or:
        return left->test(row) || right->test(row);
    case IsNull:
        // `negate` turns IS NULL into IS NOT NULL.
        return left->eval(row).isNull() != negate;
    case Like: {
        QVariant v = left->eval(row);
        // A null value fails both LIKE and NOT LIKE, because this return comes before `negate` is
        // applied.
        if (v.isNull())
            return false;
        // The pattern is the right side's value as text, so it may also come from a field or a
        // number.
        return likePattern(right->eval(row).toString()).match(v.toString()).hasMatch() != negate;
    }
    case Cmp: {
        QVariant a = left->eval(row), b = right->eval(row);
        // "FIELD = NULL" reads as a test for an empty field.
        if (right->kind == Const && right->value.isNull() && (op == "=" || op == "<>"))
            return a.isNull() == (op == "=");
        // Apart from the NULL case above, any null operand makes every operator false, "<>"
        // included.
        if (a.isNull() || b.isNull())
            return false;
        // 'abc*' compares the beginning of the text only.
        if ((op == "=" || op == "<>") && right->kind == Const && b.typeId() == QMetaType::QString &&
            b.toString().endsWith('*')) {
            // The prefix test is case-sensitive and compares text even for numeric fields: 'ab*'
            // with "abc" gives true for "=" and false for "<>".
            bool prefix = a.toString().startsWith(b.toString().chopped(1));
            return prefix == (op == "=");
        }
        int c = compareValues(a, b);
        if (op == "=")
            return c == 0;
        if (op == "<>")
            return c != 0;
        if (op == "<")
            return c < 0;
        if (op == "<=")
            return c <= 0;
        if (op == ">")
            return c > 0;
        // The parser only produces the six operators, so what reaches here is ">=".
        return c >= 0;
    }
    default:
        // Reached for `Const`, `Field` and `Neg` used as a condition; `eval` handles these kinds
        // without calling back into `test`.
        return truthy(eval(row));
    }
}

namespace {

// `pos` is the 0-based offset of the token's first character. `value` holds the double of a number
// and the unescaped text of a string; for a name it is valid only when the name was bracketed or
// quoted.
struct Token {
    enum Type { End, Number, String, Name, Op, LParen, RParen };
    Type type = End;
    QString text;
    QVariant value;
    int pos = 0;
};

// Lexical faults are thrown from the constructor before any parsing starts. `m_index` walks
// `m_tokens`, whose final `End` token lets `peek` look past the last real token.
class Parser {
public:
    Parser(const QString& text, const FilterExpr::Resolver& resolve) : m_text(text), m_resolve(resolve) {
        tokenize();
    }

    // Every token must be used: in "A = 1 B" the name B is left over and reported at its position.
    std::unique_ptr<FilterExpr::Node> parseAll() {
        auto node = parseOr();
        if (peek().type != Token::End)
            fail(QStringLiteral("лишний текст «%1»").arg(peek().text), peek().pos);
        return node;
    }

private:
    using NodePtr = std::unique_ptr<FilterExpr::Node>;

    // Converts the 0-based offset to the 1-based position used in both the message and
    // `FilterError::position`.
    [[noreturn]] void fail(const QString& what, int pos) {
        throw FilterError(QStringLiteral("Ошибка в условии фильтра, позиция %1: %2").arg(pos + 1).arg(what),
                          pos + 1);
    }

    void tokenize() {
        const int n = int(m_text.size());
        int i = 0;
        while (i < n) {
            QChar c = m_text[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            // Two quotes in a row inside a literal stand for one quote, so 'it''s' reads as it's.
            // An unclosed literal is reported at its opening quote.
            if (c == '\'') {
                QString s;
                int j = i + 1;
                for (;;) {
                    if (j >= n)
                        fail(QStringLiteral("не закрыта кавычка"), i);
                    if (m_text[j] == '\'') {
                        if (j + 1 < n && m_text[j + 1] == '\'') {
                            s += '\'';
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    s += m_text[j++];
                }
                t.type = Token::String;
                t.value = s;
                // `text` keeps the quotes so that messages show the literal as written.
                t.text = m_text.mid(i, j - i + 1);
                i = j + 1;
            } else if (c.isDigit() || (c == '.' && i + 1 < n && m_text[i + 1].isDigit())) {
                int j = i;
                while (j < n && (m_text[j].isDigit() || m_text[j] == '.'))
                    ++j;
                t.type = Token::Number;
                t.text = m_text.mid(i, j - i);
                bool ok = false;
                double d = t.text.toDouble(&ok);
                if (!ok)
                    fail(QStringLiteral("неверное число «%1»").arg(t.text), i);
                t.value = d;
                i = j;
            } else if (c.isLetter() || c == '_') {
                int j = i;
                while (j < n && (m_text[j].isLetterOrNumber() || m_text[j] == '_' || m_text[j] == '$'))
                    ++j;
                t.type = Token::Name;
                t.text = m_text.mid(i, j - i);
                i = j;
            } else if (c == '[' || c == '"') {
                QChar close = c == '[' ? ']' : '"';
                int j = int(m_text.indexOf(close, i + 1));
                if (j < 0)
                    fail(QStringLiteral("не закрыто имя поля"), i);
                t.type = Token::Name;
                t.text = m_text.mid(i + 1, j - i - 1);
                t.value = true; // quoted: never a keyword
                i = j + 1;
            } else if (c == '(' || c == ')') {
                t.type = c == '(' ? Token::LParen : Token::RParen;
                t.text = c;
                ++i;
            } else {
                // Two-character operators come before one-character ones, so "<=" is not split
                // into "<" and "=".
                static const QStringList ops = {"<>", "!=", "<=", ">=", "=", "<", ">", "-"};
                bool found = false;
                for (const QString& op : ops) {
                    if (m_text.mid(i, op.size()) == op) {
                        t.type = Token::Op;
                        t.text = op == "!=" ? QStringLiteral("<>") : op;
                        i += int(op.size());
                        found = true;
                        break;
                    }
                }
                if (!found)
                    fail(QStringLiteral("недопустимый символ «%1»").arg(c), i);
            }
            m_tokens.push_back(t);
        }
        // The `End` sentinel sits at offset n, so a condition that stops early is reported one
        // past its last character.
        Token end;
        end.pos = n;
        m_tokens.push_back(end);
    }

    const Token& peek() const { return m_tokens[m_index]; }
    Token take() { return m_tokens[m_index++]; }
    // Matches are case-insensitive, and quoted names never match, so [OR] is a field.
    bool keyword(const char* word) const {
        const Token& t = peek();
        return t.type == Token::Name && !t.value.isValid() &&
               t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    NodePtr binary(FilterExpr::Node::Kind kind, NodePtr l, NodePtr r) {
        auto node = std::make_unique<FilterExpr::Node>();
        node->kind = kind;
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }

    // Chains are built left to right: "A OR B OR C" becomes ((A OR B) OR C). The same holds for
    // AND below.
    NodePtr parseOr() {
        auto node = parseAnd();
        while (keyword("OR")) {
            take();
            node = binary(FilterExpr::Node::Or, std::move(node), parseAnd());
        }
        return node;
    }

    NodePtr parseAnd() {
        auto node = parseNot();
        while (keyword("AND")) {
            take();
            node = binary(FilterExpr::Node::And, std::move(node), parseNot());
        }
        return node;
    }

    // Recursion allows "NOT NOT A". NOT binds looser than a comparison, so "NOT A = 1" means NOT
    // (A = 1).
    NodePtr parseNot() {
        if (keyword("NOT")) {
            take();
            return binary(FilterExpr::Node::Not, parseNot(), nullptr);
        }
        return parseComparison();
    }

    // Takes at most one comparison. In "A = 1 = 2" the second "=" is left over and `parseAll`
    // rejects it.
    NodePtr parseComparison() {
        auto left = parsePrimary();
        if (keyword("IS")) {
            take();
            bool negate = false;
            if (keyword("NOT")) {
                take();
                negate = true;
            }
            if (!keyword("NULL"))
                fail(QStringLiteral("ожидается NULL"), peek().pos);
            take();
            auto node = binary(FilterExpr::Node::IsNull, std::move(left), nullptr);
            node->negate = negate;
            return node;
        }
        bool negate = false;
        // After an operand, NOT can only start NOT LIKE.
        if (keyword("NOT")) {
            take();
            negate = true;
            if (!keyword("LIKE"))
                fail(QStringLiteral("ожидается LIKE"), peek().pos);
        }
        if (keyword("LIKE")) {
            take();
            auto node = binary(FilterExpr::Node::Like, std::move(left), parsePrimary());
            node->negate = negate;
            return node;
        }
        // "-" is only unary negation, so in "A - 1" the comparison ends at A and the rest is
        // rejected as extra text.
        if (peek().type == Token::Op && peek().text != "-") {
            Token op = take();
            auto node = binary(FilterExpr::Node::Cmp, std::move(left), parsePrimary());
            node->op = op.text;
            return node;
        }
        // A bare operand is tested later through `truthy`.
        return left;
    }

    NodePtr parsePrimary() {
        Token t = take();
        auto node = std::make_unique<FilterExpr::Node>();
        switch (t.type) {
        case Token::Number:
        case Token::String:
            node->value = t.value;
            return node;
        // Parentheses only group and return the inner node without a node of their own.
        case Token::LParen: {
            auto inner = parseOr();
            if (peek().type != Token::RParen)
                fail(QStringLiteral("ожидается «)»"), peek().pos);
            take();
            return inner;
        }
        case Token::Op:
            if (t.text == "-") {
                node->kind = FilterExpr::Node::Neg;
                node->left = parsePrimary();
                return node;
            }
            break;
        case Token::Name: {
            // Only unquoted NULL, TRUE and FALSE are literals. The NULL node keeps an invalid
            // value, and that is what the "= NULL" case in `test` looks for.
            if (!t.value.isValid()) {
                if (t.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                    return node;
                if (t.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
                    node->value = true;
                    return node;
                }
                if (t.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                    node->value = false;
                    return node;
                }
            }
            // An unknown name fails at parse time, so evaluation never gets an index below 0.
            int index = m_resolve(t.text);
            if (index < 0)
                fail(QStringLiteral("неизвестное поле «%1»").arg(t.text), t.pos);
            node->kind = FilterExpr::Node::Field;
            node->field = index;
            return node;
        }
        default:
            break;
        }
        // Reached for ")", for a comparison operator or for the end of text where an operand was
        // expected.
        fail(t.type == Token::End ? QStringLiteral("условие не закончено")
                                  : QStringLiteral("неожиданное «%1»").arg(t.text),
             t.pos);
    }

    QString m_text;
    FilterExpr::Resolver m_resolve;
    std::vector<Token> m_tokens;
    size_t m_index = 0;
};

} // namespace

// These members are defaulted here, where `Node` is complete, because destroying a
// `std::unique_ptr<Node>` needs the full type.
FilterExpr::FilterExpr() = default;
FilterExpr::~FilterExpr() = default;
FilterExpr::FilterExpr(FilterExpr&&) noexcept = default;
FilterExpr& FilterExpr::operator=(FilterExpr&&) noexcept = default;

FilterExpr FilterExpr::parse(const QString& text, const Resolver& resolve) {
    FilterExpr expr;
    // A blank text gives an expression for which `isEmpty` is true.
    if (text.trimmed().isEmpty())
        return expr;
    expr.m_root = Parser(text, resolve).parseAll();
    return expr;
}

// Without a root, every row matches.
bool FilterExpr::matches(const RowValue& value) const {
    return !m_root || m_root->test(value);
}

} // namespace kalvero
