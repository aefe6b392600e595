/*
 * Collects SQL queries from scripts installed on the machine, as input for parser tests.
 * CorpusQueries walks the files CorpusFiles finds and hands each text to CutQueries, which uses
 * the tokenizer of the file's ServerKind to find statement ends and then copies the query out of
 * the original text. SuiteSelects treats the regression suite's scripts differently: it works line
 * by line without a tokenizer, because they mix SQL with the suite's own commands. Files or
 * folders that are not there simply add nothing, so the lists may be empty.
 */
#include "QbCorpus.h"

#include "core/sql/TokenizerUtils.h"
#include "core/sql/uTokenizer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace qbtest {

std::vector<CorpusFile> CorpusFiles()
{
    std::vector<CorpusFile> files;
    const QDir postgres(QStringLiteral("/usr/share/postgresql"));
    // A missing folder gives an empty list, and each version folder adds up to two files, so the
    // same view may come back once per version.
    for (const QString &version : postgres.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const char *name : {"information_schema.sql", "system_views.sql"}) {
            const QString path =
                postgres.filePath(version + QLatin1Char('/') + QLatin1String(name));
            if (QFile::exists(path))
                files.push_back(CorpusFile{path, 6});
        }
    }
    const QString sys = QStringLiteral("/usr/share/mysql/mysql_sys_schema.sql");
    if (QFile::exists(sys)) {
        // The generic tokenizer: the MySQL one takes the backslash of '\\' for an escape of
        // the closing quote, which runs the rest of that script together.
        files.push_back(CorpusFile{sys, 0});
    }
    return files;
}

namespace {

bool WordIs(const TToken *token, const char *word)
{
    return token->Text().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

/// The SELECT statements and view bodies of a script, as text.
QStringList CutQueries(const QString &script, int serverKind)
{
    std::unique_ptr<TTokenizer> tokenizer = TokenizerHelper::CreateTokenizer(serverKind);
    tokenizer->SetText(script);
    struct Token
    {
        QString Text;
        qsizetype Start;
        bool LineBefore;
        bool Comment;
    };
    QStringList queries;
    QString delimiter = QStringLiteral(";");
    std::vector<Token> statement;
    auto finish = [&] {
        // Words of the statement; leading symbols are left out (a bare "--" line is no comment
        // to the MySQL tokenizer, which wants a blank after the dashes).
        std::vector<Token> words;
        // Comments are dropped everywhere, but symbols only until the first token that begins with
        // a letter, so words[0] is the statement's first word.
        for (const Token &t : statement)
            if (!t.Comment && (!words.empty() || (!t.Text.isEmpty() && t.Text.at(0).isLetter())))
                words.push_back(t);
        statement.clear();
        if (words.empty())
            return;
        qsizetype bodyStart = -1;
        if (words[0].Text.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0
            || words[0].Text.compare(QLatin1String("with"), Qt::CaseInsensitive) == 0) {
            bodyStart = words[0].Start;
        } else if (words[0].Text.compare(QLatin1String("create"), Qt::CaseInsensitive) == 0) {
            // Without a "view" word, as in CREATE TABLE, i stops at words.size(), the next loop
            // does not run and bodyStart stays -1, so the statement is dropped.
            size_t i = 0;
            while (i < words.size()
                   && words[i].Text.compare(QLatin1String("view"), Qt::CaseInsensitive) != 0)
                ++i;
            // Only an AS outside parentheses opens the body. For "create view v (a) as select 1"
            // the scan passes the column list at depth 1, stops at "as", and the body starts at
            // "select".
            int depth = 0;
            for (++i; i < words.size(); ++i) {
                if (words[i].Text == QLatin1String("("))
                    ++depth;
                else if (words[i].Text == QLatin1String(")"))
                    --depth;
                else if (depth == 0
                         && words[i].Text.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0)
                    break;
            }
            if (i + 1 < words.size())
                bodyStart = words[i + 1].Start;
        }
        if (bodyStart < 0)
            return;
        const Token &last = words.back();
        // Cuts from the script rather than joining tokens, so blanks and comments inside the query
        // survive. A body at 30 whose last word starts at 50 with 4 characters gives 50 + 4 - 30 =
        // 24 characters.
        queries << script.mid(bodyStart, last.Start + last.Text.size() - bodyStart);
    };
    for (;;) {
        const TToken *token = tokenizer->NextToken();
        // Position counts from 1, while script.mid wants an index from 0.
        const qsizetype start = token->Position() - 1;
        if (token->HasKind(tokEnd))
            break;
        const bool lineBefore = token->Blanks().contains(QLatin1Char('\n'));
        // "DELIMITER x" lines of the MySQL scripts change the statement end.
        const bool atStart = std::all_of(statement.begin(), statement.end(),
                                         [](const Token &t) { return t.Comment; });
        if (atStart && WordIs(token, "DELIMITER")) {
            statement.clear();
            QString text;
            // Peeking leaves the first token of the next line for the main loop. The tokens of
            // this line are joined, so a "$" followed by a "$" would give "$$".
            for (;;) {
                const TToken *next = tokenizer->PeekToken();
                if (next->HasKind(tokEnd) || next->Blanks().contains(QLatin1Char('\n')))
                    break;
                next = tokenizer->NextToken();
                text += next->Text();
            }
            delimiter = text.isEmpty() ? QStringLiteral(";") : text;
            continue;
        }
        statement.push_back(Token{token->Text(), start, lineBefore, token->HasKind(tokComment)});
        // The statement ends at the delimiter, which may be cut into several tokens or end a
        // word ("END$$").
        QString tail;
        // Walks back until tail is at least as long as the delimiter. With "$$", two tokens "$"
        // and "$" are both taken, while a single "END$$" is enough; n then marks the first token
        // to remove, so that END goes as well.
        size_t n = statement.size();
        while (n > 0 && tail.size() < delimiter.size()) {
            --n;
            if (statement[n].Comment)
                break;
            tail.prepend(statement[n].Text);
        }
        if (tail.endsWith(delimiter) && !statement.back().Comment) {
            statement.resize(n);
            finish();
        }
    }
    // The last statement may end at the end of the script without a delimiter.
    finish();
    return queries;
}


QStringList CorpusQueries()
{
    QStringList all;
    for (const CorpusFile &file : CorpusFiles()) {
        QFile f(file.Path);
        if (f.open(QIODevice::ReadOnly))
            all << CutQueries(QString::fromUtf8(f.readAll()), file.ServerKind);
    }
    return all;
}

QStringList MariaDBSuiteScripts()
{
    const QDir dir(QStringLiteral("/usr/share/mysql/mysql-test/main"));
    QStringList paths;
    for (const QString &name : dir.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

/// The suite's own command words: a line that begins with one of them (outside a statement)
/// is no SQL.
namespace {

bool IsSuiteCommand(const QString &word)
{
    static const QStringList words{
        "let",        "if",         "while",      "{",          "}",           "eval",
        "echo",       "source",     "connect",    "connection", "disconnect",  "send",
        "reap",       "sleep",      "exec",       "inc",        "dec",         "die",
        "exit",       "end",        "error",      "replace_result", "replace_column",
        "replace_regex", "sorted_result", "disable_warnings", "enable_warnings",
        "disable_query_log", "enable_query_log", "disable_result_log",
        "enable_result_log", "vertical_results", "horizontal_results", "query_vertical",
        "real_sleep", "system",    "write_file", "append_file", "cat_file",   "remove_file",
        "file_exists", "copy_file", "move_file",  "mkdir",      "rmdir",       "list_files",
        "send_eval",  "skip",       "require",    "shutdown_server", "change_user",
        "character_set", "start_timer", "end_timer", "query_get_value", "lowercase_result",
        "disable_abort_on_error", "enable_abort_on_error", "disable_ps_protocol",
        "enable_ps_protocol", "disable_view_protocol", "enable_view_protocol",
        "disable_metadata", "enable_metadata", "disable_info", "enable_info", "result_format",
        "wait_for_slave_to_stop", "sync_slave_with_master", "save_master_pos",
        "sync_with_master"};
    return words.contains(word.toLower());
}

} // namespace

QStringList SuiteSelects(const QString &script)
{
    QStringList selects;
    // Empty means the scan stands between statements; only then are commands, "#" comments and
    // "--" lines recognised. Inside a statement every line is taken as SQL text.
    QString statement;
    // Holds from an error command until the next statement is complete, so commands and blank
    // lines in between do not cancel it.
    bool expectError = false;
    bool inBlock = false;   // perl ... EOF, write_file ... EOF
    QString delimiter = QStringLiteral(";");
    static const QRegularExpression firstWord(QStringLiteral("^\\s*([A-Za-z_{}]+)"));
    for (const QString &raw : script.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (inBlock) {
            if (line == QLatin1String("EOF"))
                inBlock = false;
            continue;
        }
        if (statement.isEmpty()) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1String("--"))) {
                if (line.startsWith(QLatin1String("--error")))
                    expectError = true;
                continue;
            }
            const QString word = firstWord.match(line).captured(1);
            if (word.compare(QLatin1String("delimiter"), Qt::CaseInsensitive) == 0) {
                delimiter = line.mid(9).trimmed();
                // The command is itself closed by ";": "delimiter |;" leaves "|;" and then "|",
                // while a lone ";" is kept.
                if (delimiter.endsWith(QLatin1Char(';')) && delimiter.size() > 1)
                    delimiter.chop(1);
                continue;
            }
            if (word.compare(QLatin1String("perl"), Qt::CaseInsensitive) == 0
                || word.compare(QLatin1String("write_file"), Qt::CaseInsensitive) == 0
                || word.compare(QLatin1String("append_file"), Qt::CaseInsensitive) == 0) {
                inBlock = true;
                continue;
            }
            if (word.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0) {
                expectError = true;
                continue;
            }
            // A command line (its continuation lines, if any, begin no SELECT and are
            // dropped with the statement they end up in).
            if (IsSuiteCommand(word))
                continue;
        }
        statement += (statement.isEmpty() ? QString() : QStringLiteral("\n")) + raw;
        // The delimiter counts only at the end of a line; one in the middle, such as in a string,
        // does not cut the statement.
        if (!line.endsWith(delimiter))
            continue;
        QString text = statement.trimmed();
        text.chop(delimiter.size());
        statement.clear();
        // Statements read under a delimiter other than ";" are dropped whole, and expectError is
        // reset for dropped and kept ones alike.
        const bool skip = expectError || delimiter != QLatin1String(";");
        expectError = false;
        if (skip)
            continue;
        // Eight characters are enough for the longer prefix, "(select" with seven. Queries that
        // begin with WITH are not taken here, unlike in CutQueries.
        const QString start = text.trimmed().left(8).toLower();
        if (start.startsWith(QLatin1String("select"))
            || start.startsWith(QLatin1String("(select")))
            selects << text.trimmed();
    }
    return selects;
}

} // namespace qbtest
