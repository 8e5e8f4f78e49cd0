/*
 * Splits an SQL script into statements and runs them in order on the runner's connection. split()
 * copies comments and quoted literals whole, so a terminator inside them does not end a statement.
 * It cuts at the current terminator, which SET TERM changes, and drops empty pieces and
 * client-only commands such as COMMIT, ROLLBACK and SET options. execute() passes each FbError to
 * onError, which may choose to go on; otherwise the error is rethrown and the remaining statements
 * are not run.
 */
#include "core/data/scriptrunner.h"

#include <QRegularExpression>

namespace kalvero {

namespace {

// Skips a comment or literal starting at i and returns the index after it,
// or i when nothing of that kind starts there.
int skipCommentOrLiteral(const QString& s, int i) {
    const int n = int(s.size());
    QChar c = s[i];
    // A line comment runs through its newline; without one it runs to the end of the text.
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        int end = int(s.indexOf('\n', i));
        return end < 0 ? n : end + 1;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        int end = int(s.indexOf(QLatin1String("*/"), i + 2));
        return end < 0 ? n : end + 2;
    }
    if (c == '\'' || c == '"') {
        int j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                // A doubled quote stands for the quote itself, so 'it''s' ends only after its
                // final quote.
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    return i;
}

// The statement with comments removed, for recognising client commands.
QString withoutComments(const QString& statement) {
    QString out;
    for (int i = 0; i < statement.size();) {
        int next = skipCommentOrLiteral(statement, i);
        if (next != i) {
            QChar c = statement[i];
            if (c == '\'' || c == '"')
                out += statement.mid(i, next - i);
            else
                out += ' ';
            i = next;
        } else {
            out += statement[i++];
        }
    }
    return out.simplified();
}

bool isClientCommand(const QString& bare) {
    // The pattern covers the whole statement; \b stops a longer word such as "SET NAMESX" from
    // counting as an option.
    static const QRegularExpression re(
        QStringLiteral(
            "^(COMMIT( WORK)?( RETAIN)?|ROLLBACK( WORK)?|SET (SQL DIALECT|NAMES|AUTODDL|ECHO|BAIL|LIST|"
            "WARNINGS|WNG|STATS|COUNT|HEADING|BLOB|BLOBDISPLAY|PLAN|PLANONLY|TIME|ROWCOUNT|WIDTH|"
            "CLIENTLIB|EXACT|KEEP_TRAN_PARAMS)\\b.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(bare).hasMatch();
}

} // namespace

QStringList ScriptRunner::split(const QString& script) {
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const int n = int(script.size());

    auto finish = [&]() {
        QString bare = withoutComments(current);
        QString text = current.trimmed();
        current.clear();
        if (bare.isEmpty())
            return;
        if (auto m = setTerm.match(bare); m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        if (isClientCommand(bare))
            return;
        statements << text;
    };

    for (int i = 0; i < n;) {
        int next = skipCommentOrLiteral(script, i);
        if (next != i) {
            current += script.mid(i, next - i);
            i = next;
            continue;
        }
        // The terminator may be several characters ("^" after SET TERM ^) and is compared without
        // regard to case.
        if (script.mid(i, terminator.size()).compare(terminator, Qt::CaseInsensitive) == 0) {
            i += int(terminator.size()); // before finish(): SET TERM changes it
            finish();
            continue;
        }
        current += script[i++];
    }
    // Text after the last terminator still counts as a statement.
    finish();
    return statements;
}

void ScriptRunner::execute(const QString& script) {
    for (const QString& statement : split(script)) {
        try {
            FbStatement st(m_connection, statement);
            st.execute();
        } catch (const FbError& error) {
            // Fail unless the handler sets another action.
            ErrorAction action = ErrorAction::Fail;
            if (onError)
                onError(error, statement, action);
            if (action != ErrorAction::Continue)
                throw;
        }
    }
}

} // namespace kalvero
