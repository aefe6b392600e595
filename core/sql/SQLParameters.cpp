/*
 * Rewrites SQL with named parameters for positional binding in one pass from left to right. Each
 * turn of the loop looks at the character at i, copies a whole quoted text, comment or cast, or
 * swaps a parameter for a question mark, and moves i past it, so a colon inside copied text is
 * never tested.
 */
#include "core/sql/SQLParameters.h"

QString ParseSQLParameters(const QString &sql, QStringList &names, bool backslashEscapes)
{
    names.clear();
    QString out;
    // The result is never longer than the input, as each "?" replaces at least two characters.
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    auto isNameStart = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        QChar close;
        if (c == u'\'' || c == u'"' || c == u'`')
            close = c;
        else if (c == u'[')
            close = u']';
        if (!close.isNull()) {
            qsizetype j = i + 1;
            while (j < n) {
                // MySQL-family servers read a backslash in a string as an escape: "\'" does not
                // end the string, and a ":name" after it is still text.
                if (backslashEscapes && close != u']' && close != u'`' && sql.at(j) == u'\\') {
                    j += 2;
                    continue;
                }
                if (sql.at(j) == close) {
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;   // doubled quote inside
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote; the limit covers a text that ends inside the quotes,
            // where j may already be n or n + 1.
            j = qMin(j + 1, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && sql.at(i + 1) == u':') {
            // A cast ("x::int"): copy the colons and the type name as they are.
            qsizetype j = i + 2;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            // A repeated name is listed again, one entry per "?": "a=:x OR b=:x" gives "a=? OR
            // b=?" and the names x, x.
            names << sql.mid(i + 1, j - i - 1);
            out += u'?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
