/*
 * Implements the expression language of report templates. A recursive-descent parser turns
 * expression text into a ReportExpr tree, ReportValue holds the loosely typed values those trees
 * compute, and template text is split into literal runs and bracketed expressions. parseReportText
 * finds each [..] and passes its inside to parseReportExpr, which runs Parser once. evaluate later
 * walks the finished tree, reading field nodes from their source and asking the ReportExprContext
 * for system values and aggregates. In arithmetic, dates act as day serials counted from
 * 1899-12-30, with the fraction being the time of day; syntax faults throw ReportExprError, which
 * parseReportText rethrows as ReportTextError with a line.
 */
#include "core/reports/reportexpr.h"

#include "core/data/formatfloat.h"
#include "core/reports/reportdatasource.h"

#include <QHash>

#include <cmath>

namespace kalvero {

namespace {

const QDate kDelphiEpoch(1899, 12, 30);

// The serial is the whole days since the epoch plus the clock time as a fraction of a day, so
// 1900-01-01 12:00 gives 2 + 0.5 = 2.5. Only the date and the clock time count, not any offset.
double toDelphiDate(const QDateTime& dt) {
    const double days = double(kDelphiEpoch.daysTo(dt.date()));
    return days + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Reverses toDelphiDate. Taking the floor keeps the fraction non-negative, so -0.25 becomes
// 1899-12-29 plus 0.75 of a day, which is 18:00. Rounding to whole milliseconds absorbs floating
// error in the fraction.
QDateTime fromDelphiDate(double serial) {
    const double whole = std::floor(serial);
    const qint64 msecs = qRound64((serial - whole) * 86400000.0);
    return QDateTime(kDelphiEpoch.addDays(qint64(whole)), QTime(0, 0)).addMSecs(msecs);
}

// A number is read as a serial. Text is not parsed and, like Null, gives an invalid QDateTime.
QDateTime asDate(const ReportValue& v) {
    if (v.type == ReportValue::Type::Date)
        return v.date;
    if (v.type == ReportValue::Type::Number)
        return fromDelphiDate(v.number);
    return QDateTime();
}

bool isIdentStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
// '#' may continue a name but cannot start one, so PAGE# and LINE# each read as a single
// identifier.
bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

// Inclusive range of argument counts, which functionCall checks after the closing parenthesis.
struct FunctionInfo {
    int minArgs;
    int maxArgs;
};

// Keys are upper case, and the parser upper-cases a name before looking it up, so names match
// without regard to case. Every name here needs a matching branch in callFunction.
const QHash<QString, FunctionInfo>& functions() {
    static const QHash<QString, FunctionInfo> table = {
        {QStringLiteral("IIF"), {3, 3}},
        {QStringLiteral("FORMATFLOAT"), {2, 2}},
        {QStringLiteral("FORMATDATETIME"), {2, 2}},
        {QStringLiteral("TRIM"), {1, 1}},
        {QStringLiteral("UPPERCASE"), {1, 1}},
        {QStringLiteral("LOWERCASE"), {1, 1}},
        {QStringLiteral("COPY"), {3, 3}},
        {QStringLiteral("LENGTH"), {1, 1}},
        {QStringLiteral("ROUND"), {1, 2}},
        {QStringLiteral("ABS"), {1, 1}},
        {QStringLiteral("INT"), {1, 1}},
        {QStringLiteral("FRAC"), {1, 1}},
        {QStringLiteral("INTTOSTR"), {1, 1}},
        {QStringLiteral("FLOATTOSTR"), {1, 1}},
        {QStringLiteral("DATETOSTR"), {1, 1}},
        {QStringLiteral("TIMETOSTR"), {1, 1}},
    };
    return table;
}

const QHash<QString, ReportAggregate>& aggregates() {
    static const QHash<QString, ReportAggregate> table = {
        {QStringLiteral("SUM"), ReportAggregate::Sum}, {QStringLiteral("COUNT"), ReportAggregate::Count},
        {QStringLiteral("MIN"), ReportAggregate::Min}, {QStringLiteral("MAX"), ReportAggregate::Max},
        {QStringLiteral("AVG"), ReportAggregate::Avg},
    };
    return table;
}

// These names become System nodes when written without parentheses; the context supplies their
// values at evaluation time.
const QHash<QString, ReportSystemValue>& systemValues() {
    static const QHash<QString, ReportSystemValue> table = {
        {QStringLiteral("DATE"), ReportSystemValue::Date},
        {QStringLiteral("TIME"), ReportSystemValue::Time},
        {QStringLiteral("PAGE#"), ReportSystemValue::Page},
        {QStringLiteral("TOTALPAGES#"), ReportSystemValue::TotalPages},
        {QStringLiteral("LINE#"), ReportSystemValue::Line},
    };
    return table;
}

std::unique_ptr<ReportExpr> makeNode(ReportExpr::Kind kind) {
    auto node = std::make_unique<ReportExpr>();
    node->kind = kind;
    return node;
}

// A binary node keeps the left operand in args[0] and the right in args[1], and evaluate relies on
// that order.
std::unique_ptr<ReportExpr> makeBinary(const QString& op, std::unique_ptr<ReportExpr> left,
                                       std::unique_ptr<ReportExpr> right) {
    auto node = makeNode(ReportExpr::Kind::Binary);
    node->op = op;
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

// Each precedence level has its own method, from loosest to tightest: OR, AND, NOT, a single
// comparison, + and -, * and /, unary sign, then primary. The loops are left-associative, so 8-3-2
// becomes (8-3)-2 = 3. m_pos only moves forward, and any fault throws at once, so no partial tree
// is ever returned.
class Parser {
public:
    explicit Parser(const QString& text) : m_s(text) {}

    // The whole text must be consumed: an input such as "1 2" fails, and the message quotes the
    // leftover text.
    std::unique_ptr<ReportExpr> parseAll() {
        skipSpace();
        if (atEnd())
            fail(QStringLiteral("пустое выражение"));
        auto e = parseOr();
        skipSpace();
        if (!atEnd())
            fail(QStringLiteral("лишний текст «%1»").arg(m_s.mid(m_pos)));
        return e;
    }

private:
    [[noreturn]] void fail(const QString& message) const { throw ReportExprError(message); }

    bool atEnd() const { return m_pos >= m_s.size(); }
    // Returns a null QChar past the end, which matches none of the character tests, so lookahead
    // needs no bounds checks.
    QChar peek(int ahead = 0) const { return m_pos + ahead < m_s.size() ? m_s[m_pos + ahead] : QChar(); }
    void skipSpace() {
        while (!atEnd() && m_s[m_pos].isSpace())
            ++m_pos;
    }

    // Matches a symbol exactly and with case after skipping whitespace. On a mismatch, the
    // position moves only past the skipped spaces.
    bool accept(QLatin1StringView token) {
        skipSpace();
        if (m_s.mid(m_pos, token.size()) != token)
            return false;
        m_pos += int(token.size());
        return true;
    }

    void expect(QChar c) {
        skipSpace();
        if (peek() != c)
            fail(atEnd() ? QStringLiteral("ожидается «%1»").arg(c)
                         : QStringLiteral("ожидается «%1» вместо «%2»").arg(c).arg(m_s.mid(m_pos)));
        ++m_pos;
    }

    // Matches without regard to case but refuses a match followed by a name character, so ORDER or
    // ANDY stay single identifiers instead of splitting into OR or AND plus the rest.
    bool acceptKeyword(QLatin1StringView word) {
        skipSpace();
        const int n = int(word.size());
        if (m_s.mid(m_pos, n).compare(word, Qt::CaseInsensitive) != 0 || isIdentChar(peek(n)))
            return false;
        m_pos += n;
        return true;
    }

    // Returns empty without moving when the next character cannot start a name; each caller turns
    // that into its own error.
    QString identifier() {
        skipSpace();
        if (!isIdentStart(peek()))
            return QString();
        const int start = m_pos;
        while (!atEnd() && isIdentChar(m_s[m_pos]))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }

    std::unique_ptr<ReportExpr> parseOr() {
        auto e = parseAnd();
        while (acceptKeyword(QLatin1StringView("OR")))
            e = makeBinary(QStringLiteral("OR"), std::move(e), parseAnd());
        return e;
    }

    std::unique_ptr<ReportExpr> parseAnd() {
        auto e = parseNot();
        while (acceptKeyword(QLatin1StringView("AND")))
            e = makeBinary(QStringLiteral("AND"), std::move(e), parseNot());
        return e;
    }

    // NOT binds looser than comparison, so NOT a = b means NOT (a = b). NOT NOT x nests through
    // the recursion.
    std::unique_ptr<ReportExpr> parseNot() {
        if (!acceptKeyword(QLatin1StringView("NOT")))
            return parseComparison();
        auto node = makeNode(ReportExpr::Kind::Unary);
        node->op = QStringLiteral("NOT");
        node->args.push_back(parseNot());
        return node;
    }

    // Only one comparison is allowed per level: a < b < c parses a < b and leaves "< c" to fail as
    // extra text unless the first part is parenthesised. Two-character operators are tried first
    // so that "<=" is not read as "<" followed by a value starting with "=".
    std::unique_ptr<ReportExpr> parseComparison() {
        auto left = parseAdditive();
        static const QLatin1StringView ops[] = {QLatin1StringView("<>"), QLatin1StringView("<="),
                                                QLatin1StringView(">="), QLatin1StringView("="),
                                                QLatin1StringView("<"),  QLatin1StringView(">")};
        for (const auto& op : ops)
            if (accept(op))
                return makeBinary(QString(op), std::move(left), parseAdditive());
        return left;
    }

    std::unique_ptr<ReportExpr> parseAdditive() {
        auto e = parseMultiplicative();
        for (;;) {
            if (accept(QLatin1StringView("+")))
                e = makeBinary(QStringLiteral("+"), std::move(e), parseMultiplicative());
            else if (accept(QLatin1StringView("-")))
                e = makeBinary(QStringLiteral("-"), std::move(e), parseMultiplicative());
            else
                return e;
        }
    }

    std::unique_ptr<ReportExpr> parseMultiplicative() {
        auto e = parseUnary();
        for (;;) {
            if (accept(QLatin1StringView("*")))
                e = makeBinary(QStringLiteral("*"), std::move(e), parseUnary());
            else if (accept(QLatin1StringView("/")))
                e = makeBinary(QStringLiteral("/"), std::move(e), parseUnary());
            else
                return e;
        }
    }

    // Unary minus nests, so --2 is 2, while unary plus is dropped without creating a node. Both
    // bind tighter than *, so -a*b is (-a)*b.
    std::unique_ptr<ReportExpr> parseUnary() {
        if (accept(QLatin1StringView("-"))) {
            auto node = makeNode(ReportExpr::Kind::Unary);
            node->op = QStringLiteral("-");
            node->args.push_back(parseUnary());
            return node;
        }
        if (accept(QLatin1StringView("+")))
            return parseUnary();
        return parsePrimary();
    }

    // A leading '.' counts as a number only when a digit follows, so .5 is 0.5. '[' groups like
    // '(' but must close with ']'. A '<' in operand position starts a <Dataset.Field> reference;
    // after an operand, parseComparison has already taken it as less-than.
    std::unique_ptr<ReportExpr> parsePrimary() {
        skipSpace();
        if (atEnd())
            fail(QStringLiteral("ожидается значение"));
        const QChar c = peek();
        if (c.isDigit() || (c == QLatin1Char('.') && peek(1).isDigit()))
            return number();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            auto node = makeNode(ReportExpr::Kind::Constant);
            node->constant = ReportValue::ofText(quoted());
            return node;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            ++m_pos;
            auto e = parseOr();
            expect(c == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']'));
            return e;
        }
        if (c == QLatin1Char('<')) {
            ++m_pos;
            const QString dataset = identifier();
            if (dataset.isEmpty())
                fail(QStringLiteral("ожидается имя набора данных после «<»"));
            auto node = fieldAfterDataset(dataset);
            expect(QLatin1Char('>'));
            return node;
        }
        const QString ident = identifier();
        if (ident.isEmpty())
            fail(QStringLiteral("неожиданный символ «%1»").arg(c));
        return afterIdentifier(ident);
    }

    std::unique_ptr<ReportExpr> number() {
        const int start = m_pos;
        while (!atEnd() && (peek().isDigit() || peek() == QLatin1Char('.')))
            ++m_pos;
        if ((peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) &&
            (peek(1).isDigit() ||
             ((peek(1) == QLatin1Char('+') || peek(1) == QLatin1Char('-')) && peek(2).isDigit()))) {
            // Skips the e together with the digit or sign already checked; the loop then reads the
            // rest of the exponent.
            m_pos += 2;
            while (!atEnd() && peek().isDigit())
                ++m_pos;
        }
        bool ok = false;
        const double value = m_s.mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("неверное число «%1»").arg(m_s.mid(start, m_pos - start)));
        auto node = makeNode(ReportExpr::Kind::Constant);
        node->constant = ReportValue::ofNumber(value);
        return node;
    }

    // A string in ' or " quotes; a doubled quote stands for itself.
    QString quoted() {
        // Either quote kind may open a string, but only the same kind closes it, so a
        // single-quoted string can hold double quotes as plain characters.
        const QChar quote = m_s[m_pos++];
        QString out;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("не закрыта кавычка %1").arg(quote));
            const QChar c = m_s[m_pos++];
            if (c != quote) {
                out += c;
            } else if (peek() == quote) {
                out += c;
                ++m_pos;
            } else {
                return out;
            }
        }
    }

    // The field name may be quoted so it can hold characters an identifier cannot, such as spaces,
    // as in Orders."Unit price". The dataset name is kept as written and is not checked here.
    std::unique_ptr<ReportExpr> fieldAfterDataset(const QString& dataset) {
        expect(QLatin1Char('.'));
        skipSpace();
        QString field;
        if (peek() == QLatin1Char('"') || peek() == QLatin1Char('\''))
            field = quoted();
        else
            field = identifier();
        if (field.isEmpty())
            fail(QStringLiteral("ожидается имя поля после %1.").arg(dataset));
        auto node = makeNode(ReportExpr::Kind::Field);
        node->name = dataset;
        node->field = field;
        return node;
    }

    // An identifier is a dataset when '.' follows it and a call when '(' follows it; otherwise it
    // must be TRUE, FALSE or a system value, so a field without a dataset is refused. A function
    // or aggregate name written without '(' gets a message asking for '(' instead of the
    // unknown-name message.
    std::unique_ptr<ReportExpr> afterIdentifier(const QString& ident) {
        skipSpace();
        if (peek() == QLatin1Char('.'))
            return fieldAfterDataset(ident);
        const QString upper = ident.toUpper();
        if (peek() == QLatin1Char('(')) {
            ++m_pos;
            if (aggregates().contains(upper))
                return aggregateCall(upper);
            return functionCall(ident, upper);
        }
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            auto node = makeNode(ReportExpr::Kind::Constant);
            node->constant = ReportValue::ofBool(upper == QLatin1String("TRUE"));
            return node;
        }
        if (systemValues().contains(upper)) {
            auto node = makeNode(ReportExpr::Kind::System);
            node->system = systemValues().value(upper);
            return node;
        }
        if (aggregates().contains(upper) || functions().contains(upper))
            fail(QStringLiteral("ожидается «(» после %1").arg(ident));
        fail(QStringLiteral("неизвестное имя %1").arg(ident));
    }

    // The node keeps the upper-cased name, which is what callFunction matches against. An empty
    // list () passes the syntax but is refused by the count check, since every function in the
    // table needs at least one argument.
    std::unique_ptr<ReportExpr> functionCall(const QString& ident, const QString& upper) {
        const auto it = functions().constFind(upper);
        if (it == functions().constEnd())
            fail(QStringLiteral("неизвестная функция %1").arg(ident));
        auto node = makeNode(ReportExpr::Kind::Function);
        node->name = upper;
        skipSpace();
        if (peek() != QLatin1Char(')')) {
            do
                node->args.push_back(parseOr());
            while (accept(QLatin1StringView(",")));
        }
        expect(QLatin1Char(')'));
        const int n = int(node->args.size());
        if (n < it->minArgs || n > it->maxArgs)
            fail(QStringLiteral("неверное число параметров функции %1").arg(ident));
        return node;
    }

    // SUM(expr[, band]), COUNT([band]): the band is a name, not a value.
    std::unique_ptr<ReportExpr> aggregateCall(const QString& upper) {
        auto node = makeNode(ReportExpr::Kind::Aggregate);
        node->name = upper;
        node->aggregate = aggregates().value(upper);
        skipSpace();
        // COUNT takes no expression, so its optional argument is read directly as the band. The
        // other aggregates take a band only after a comma, as in SUM(x, Detail). COUNT() leaves
        // bandName empty.
        bool wantBand = node->aggregate == ReportAggregate::Count;
        if (!wantBand) {
            node->args.push_back(parseOr());
            wantBand = accept(QLatin1StringView(","));
        }
        skipSpace();
        if (wantBand && peek() != QLatin1Char(')')) {
            node->bandName =
                (peek() == QLatin1Char('\'') || peek() == QLatin1Char('"')) ? quoted() : identifier();
            if (node->bandName.isEmpty())
                fail(QStringLiteral("ожидается имя бэнда в %1").arg(upper));
        }
        expect(QLatin1Char(')'));
        return node;
    }

    // Refers to the text given to the constructor, which must outlive the parser; parseReportExpr
    // keeps it alive for its single call.
    const QString& m_s;
    int m_pos = 0;
};

} // namespace

// Only the sign of the result matters, because text comparisons return QString::compare's value
// unchanged. Two Nulls are equal; a Null meets a number as 0 and meets text as the empty string.
// Text that reads as a number meets a number numerically, so '10' against 9 is positive, while
// '10' against '9' compares as text and is negative. A date against a number compares by its
// serial, and text comparison is case-sensitive by code unit.
int compareReportValues(const ReportValue& a, const ReportValue& b) {
    using T = ReportValue::Type;
    auto sign = [](double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); };
    if (a.isNull() && b.isNull())
        return 0;
    const bool textA = a.type == T::Text, textB = b.type == T::Text;
    if (textA || textB) {
        // A text against a number compares as numbers when it reads as one.
        const ReportValue& text = textA ? a : b;
        const ReportValue& other = textA ? b : a;
        bool ok = false;
        const double parsed = text.text.trimmed().toDouble(&ok);
        if (!(textA && textB) && other.type == T::Number && ok)
            return textA ? sign(parsed - other.number) : sign(other.number - parsed);
        return a.toText().compare(b.toText());
    }
    if (a.type == T::Date && b.type == T::Date)
        return a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
    return sign(a.toNumber() - b.toNumber());
}

namespace {

// With '+', concatenation wins when either side is text, so 'No ' + 5 joins the number's toText
// form. A date plus a number moves the date by that many days, with fractions as time, so adding
// 0.5 gives twelve hours later. Two dates add as plain serials.
ReportValue arithmetic(const QString& op, const ReportValue& a, const ReportValue& b) {
    using T = ReportValue::Type;
    if (op == QLatin1String("+")) {
        if (a.type == T::Text || b.type == T::Text)
            return ReportValue::ofText(a.toText() + b.toText());
        if (a.type == T::Date && b.type != T::Date)
            return ReportValue::ofDate(fromDelphiDate(toDelphiDate(a.date) + b.toNumber()));
        if (b.type == T::Date && a.type != T::Date)
            return ReportValue::ofDate(fromDelphiDate(toDelphiDate(b.date) + a.toNumber()));
        return ReportValue::ofNumber(a.toNumber() + b.toNumber());
    }
    // A date minus a number gives an earlier date. A date minus a date gives the days between them
    // as a number, for example 1.5 for one day and twelve hours.
    if (op == QLatin1String("-")) {
        if (a.type == T::Date && b.type != T::Date && b.type != T::Null)
            return ReportValue::ofDate(fromDelphiDate(toDelphiDate(a.date) - b.toNumber()));
        return ReportValue::ofNumber(a.toNumber() - b.toNumber());
    }
    if (op == QLatin1String("*"))
        return ReportValue::ofNumber(a.toNumber() * b.toNumber());
    // Division by zero prints nothing rather than stopping the whole report.
    const double divisor = b.toNumber();
    // Text that does not read as a number also counts as zero here.
    if (divisor == 0)
        return ReportValue();
    return ReportValue::ofNumber(a.toNumber() / divisor);
}

// Any operator other than the five tested falls through to >=; the parser only ever produces the
// six comparison operators here.
ReportValue compare(const QString& op, const ReportValue& a, const ReportValue& b) {
    const int c = compareReportValues(a, b);
    if (op == QLatin1String("="))
        return ReportValue::ofBool(c == 0);
    if (op == QLatin1String("<>"))
        return ReportValue::ofBool(c != 0);
    if (op == QLatin1String("<"))
        return ReportValue::ofBool(c < 0);
    if (op == QLatin1String(">"))
        return ReportValue::ofBool(c > 0);
    if (op == QLatin1String("<="))
        return ReportValue::ofBool(c <= 0);
    return ReportValue::ofBool(c >= 0);
}

// Delphi's Round: halves go to the even neighbour.
double bankersRound(double v) {
    // Depends on the default floating-point rounding mode, under which 2.5 gives 2 and 3.5 gives
    // 4.
    return std::nearbyint(v);
}

// Arguments are evaluated only when a branch asks for them. IIF evaluates its condition once and
// then only one of its two branches, so the other branch's aggregates or divisions are not
// evaluated.
ReportValue callFunction(const ReportExpr& node, ReportExprContext& context) {
    const QString& f = node.name;
    auto arg = [&](int i) { return node.args[i]->evaluate(context); };
    if (f == QLatin1String("IIF"))
        return arg(0).toBool() ? arg(1) : arg(2);
    // The picture comes first and the value second, as in FORMATFLOAT('0.00', x).
    if (f == QLatin1String("FORMATFLOAT"))
        return ReportValue::ofText(FormatFloat(arg(0).toText(), arg(1).toNumber()));
    if (f == QLatin1String("FORMATDATETIME"))
        return ReportValue::ofText(FormatDateTime(arg(0).toText(), asDate(arg(1))));
    if (f == QLatin1String("TRIM"))
        return ReportValue::ofText(arg(0).toText().trimmed());
    if (f == QLatin1String("UPPERCASE"))
        return ReportValue::ofText(arg(0).toText().toUpper());
    if (f == QLatin1String("LOWERCASE"))
        return ReportValue::ofText(arg(0).toText().toLower());
    // Positions are one-based and clamped: COPY('abcdef', 2, 3) gives 'bcd'. A start below 1
    // becomes 1, a negative count or a start past the end gives '', and numbers are truncated, so
    // 2.9 counts as 2.
    if (f == QLatin1String("COPY")) {
        const QString s = arg(0).toText();
        const int from = qMax(1, int(arg(1).toNumber()));
        const int count = qMax(0, int(arg(2).toNumber()));
        return ReportValue::ofText(s.mid(from - 1, count));
    }
    // Counts the characters of the value's text form, so a number is measured as FloatToStr writes
    // it.
    if (f == QLatin1String("LENGTH"))
        return ReportValue::ofNumber(arg(0).toText().size());
    if (f == QLatin1String("ROUND")) {
        const double v = arg(0).toNumber();
        // With a second argument, the value is rounded to that many decimals through roundDecimal;
        // with one argument, it is rounded half-to-even to an integer.
        if (node.args.size() == 2)
            return ReportValue::ofNumber(roundDecimal(v, int(arg(1).toNumber())));
        return ReportValue::ofNumber(bankersRound(v));
    }
    if (f == QLatin1String("ABS"))
        return ReportValue::ofNumber(std::fabs(arg(0).toNumber()));
    // INT truncates toward zero, so INT(-2.7) is -2 and FRAC(-2.7) is about -0.7.
    if (f == QLatin1String("INT"))
        return ReportValue::ofNumber(std::trunc(arg(0).toNumber()));
    if (f == QLatin1String("FRAC")) {
        const double v = arg(0).toNumber();
        return ReportValue::ofNumber(v - std::trunc(v));
    }
    // Formats through FormatFloat with the picture '0', so it shares the rounding of
    // FORMATFLOAT('0', x).
    if (f == QLatin1String("INTTOSTR"))
        return ReportValue::ofText(FormatFloat(QStringLiteral("0"), arg(0).toNumber()));
    if (f == QLatin1String("FLOATTOSTR"))
        return ReportValue::ofText(FloatToStr(arg(0).toNumber()));
    if (f == QLatin1String("DATETOSTR"))
        return ReportValue::ofText(DateToStr(asDate(arg(0)).date()));
    // Uses the same time picture that toText uses for dates that carry a time.
    if (f == QLatin1String("TIMETOSTR"))
        return ReportValue::ofText(FormatDateTime(QStringLiteral("hh:nn:ss"), asDate(arg(0))));
    // Reached only by a name in the function table that has no branch above.
    return ReportValue();
}

} // namespace

ReportValue ReportValue::ofNumber(double value) {
    ReportValue v;
    v.type = Type::Number;
    v.number = value;
    return v;
}

ReportValue ReportValue::ofText(QString value) {
    ReportValue v;
    v.type = Type::Text;
    v.text = std::move(value);
    return v;
}

ReportValue ReportValue::ofBool(bool value) {
    ReportValue v;
    v.type = Type::Bool;
    v.flag = value;
    return v;
}

// An invalid moment becomes Null, so a failed conversion or date arithmetic never produces an
// invalid Date value.
ReportValue ReportValue::ofDate(QDateTime value) {
    if (!value.isValid())
        return ReportValue();
    ReportValue v;
    v.type = Type::Date;
    v.date = std::move(value);
    return v;
}

// Every integer and floating type becomes a Number, so 64-bit integers above 2^53 lose precision.
// A QDate becomes midnight of that day, and a QTime is placed on the epoch day, so its serial is
// just the day fraction: 06:00 gives 0.25. Byte arrays are decoded as UTF-8, and any other type
// goes through QVariant::toString.
ReportValue ReportValue::fromVariant(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return ReportValue();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return ofNumber(value.toDouble());
    case QMetaType::Bool:
        return ofBool(value.toBool());
    case QMetaType::QDate:
        return ofDate(QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime:
        return ofDate(value.toDateTime());
    case QMetaType::QTime:
        return ofDate(QDateTime(kDelphiEpoch, value.toTime()));
    case QMetaType::QByteArray:
        return ofText(QString::fromUtf8(value.toByteArray()));
    default:
        return ofText(value.toString());
    }
}

// Text is trimmed and then read with the C locale. Text that does not read as a number, such as
// '1,5' or 'abc', gives 0, as does Null.
double ReportValue::toNumber() const {
    switch (type) {
    case Type::Number:
        return number;
    case Type::Bool:
        return flag ? 1 : 0;
    case Type::Date:
        return toDelphiDate(date);
    case Type::Text:
        return text.trimmed().toDouble();
    case Type::Null:
        break;
    }
    return 0;
}

QString ReportValue::toText() const {
    switch (type) {
    case Type::Number:
        return FloatToStr(number);
    case Type::Text:
        return text;
    case Type::Bool:
        return flag ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Date:
        // A date at exactly midnight shows only the date; any other time adds the clock time using
        // a fixed pattern.
        return date.time() == QTime(0, 0) ? DateToStr(date.date())
                                          : FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), date);
    case Type::Null:
        break;
    }
    return QString();
}

bool ReportValue::toBool() const {
    switch (type) {
    case Type::Bool:
        return flag;
    case Type::Number:
        return number != 0;
    case Type::Text:
        // Text is true when it is 'true' in any case or reads as a non-zero number, so '2' is true
        // and 'yes' is false. Any date is true, and Null is false.
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toDouble() != 0;
    case Type::Date:
        return true;
    case Type::Null:
        break;
    }
    return false;
}

// Each call evaluates afresh and nothing is cached in the node, so repeated calls reflect the
// current state of the source and the context.
ReportValue ReportExpr::evaluate(ReportExprContext& context) const {
    switch (kind) {
    case Kind::Constant:
        return constant;
    case Kind::Field:
        // A field node whose source was never set yields Null instead of failing.
        return source ? ReportValue::fromVariant(source->value(sourceField)) : ReportValue();
    case Kind::System:
        return context.systemValue(system);
    case Kind::Aggregate:
        return context.aggregateValue(*this);
    case Kind::Function:
        return callFunction(*this, context);
    case Kind::Unary: {
        const ReportValue v = args[0]->evaluate(context);
        if (op == QLatin1String("NOT"))
            return ReportValue::ofBool(!v.toBool());
        return ReportValue::ofNumber(-v.toNumber());
    }
    case Kind::Binary: {
        const ReportValue a = args[0]->evaluate(context);
        // AND and OR skip the right operand when the left operand already decides the result.
        if (op == QLatin1String("AND"))
            return ReportValue::ofBool(a.toBool() && args[1]->evaluate(context).toBool());
        if (op == QLatin1String("OR"))
            return ReportValue::ofBool(a.toBool() || args[1]->evaluate(context).toBool());
        const ReportValue b = args[1]->evaluate(context);
        // The single-character operators + - * / are arithmetic; every other binary operator here
        // is a comparison.
        if (op.size() == 1 && QStringLiteral("+-*/").contains(op))
            return arithmetic(op, a, b);
        return compare(op, a, b);
    }
    }
    return ReportValue();
}

// Visits in pre-order: fn sees a node before its arguments and receives it mutably, so it can fill
// in members such as source before evaluation.
void ReportExpr::forEach(const std::function<void(ReportExpr&)>& fn) {
    fn(*this);
    for (auto& a : args)
        a->forEach(fn);
}

QString ReportExpr::fieldText() const {
    // Rebuilds a field reference with the field name in double quotes, for example Orders."Unit
    // price".
    return name + QStringLiteral(".\"") + field + QLatin1Char('"');
}

std::unique_ptr<ReportExpr> parseReportExpr(const QString& text) {
    // Throws ReportExprError for any syntax fault; any tree it returns is complete.
    return Parser(text).parseAll();
}

namespace {

// Index of the "]" closing the "[" at `open`, or -1. Brackets nest; quoted
// strings inside are skipped.
int matchingBracket(const QString& text, int open) {
    // depth starts at 0, and the '[' at open makes it 1. Quotes are tracked only so their contents
    // can be skipped: a doubled quote closes and then reopens, leaving the state as before, so
    // 'it''s' is skipped whole. In [IIF(x, ']', 'y')], the quoted ] does not close the bracket.
    int depth = 0;
    QChar quote;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

// Splits text into literal parts and bracketed expression parts, in order: 'Page [PAGE#] of
// [TOTALPAGES#]' gives the literal 'Page ', PAGE#, the literal ' of ', and TOTALPAGES#. firstLine
// is the line of the text's first character, and each expression part records the line where its
// bracket opens. Adjacent literal characters merge into one part, empty literals are never
// emitted, empty text gives no parts, and there is no escape for a literal '['.
std::vector<ReportTextPart> parseReportText(const QString& text, int firstLine) {
    std::vector<ReportTextPart> parts;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        ReportTextPart part;
        part.literal = literal;
        parts.push_back(std::move(part));
        literal.clear();
    };
    int line = firstLine;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            if (c == QLatin1Char('\n'))
                ++line;
            literal += c;
            continue;
        }
        const int close = matchingBracket(text, i);
        if (close < 0)
            throw ReportTextError(QStringLiteral("не закрыта скобка в «%1»").arg(text.mid(i)), line);
        const QString source = text.mid(i, close - i + 1);
        ReportTextPart part;
        part.source = source;
        part.line = line;
        try {
            // The text passed excludes the brackets. Syntax errors carry no position within the
            // expression, so they are reported at the bracket's line.
            part.expr = parseReportExpr(text.mid(i + 1, close - i - 1));
        } catch (const ReportExprError& e) {
            throw ReportTextError(QStringLiteral("ошибка в выражении %1: %2").arg(source, e.message()), line);
        }
        // The pending literal is flushed first so that the parts keep the order they have in the
        // text.
        flushLiteral();
        parts.push_back(std::move(part));
        // Newlines inside the bracket must still advance the line counter, because the loop jumps
        // past them.
        line += int(source.count(QLatin1Char('\n')));
        i = close;
    }
    flushLiteral();
    return parts;
}

// Rounds by formatting with a picture holding that many decimal zeros and reading the text back,
// so 2 decimals use '0.00'. Zero or negative decimals use '0', which rounds to an integer.
double roundDecimal(double value, int decimals) {
    const QString picture =
        decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
    return FormatFloat(picture, value).toDouble();
}

} // namespace kalvero
