// MariaDB's regression suite (mariadb-test-data, mysql-test/main/*.test) as a corpus: the
// SELECT statements the suite expects to succeed (not under an "--error" line), cut out of the
// test scripts past their own commands; what parses must round-trip to a stable text. The
// counts and the first tokens the grammar refuses are printed. The normal run reads every
// fifth script; QB_CORPUS_FULL=1 reads them all.

#include "MYSQLTestSupport.h"

#include "querybuilder/core/ztParser.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

/// The suite's own command words: a line that begins with one of them (outside a statement)
/// is no SQL.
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

/// The SELECT statements of one test script that the suite expects to succeed.
QStringList SuiteSelects(const QString &script)
{
    QStringList selects;
    QString statement;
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
        if (!line.endsWith(delimiter))
            continue;
        QString text = statement.trimmed();
        text.chop(delimiter.size());
        statement.clear();
        const bool skip = expectError || delimiter != QLatin1String(";");
        expectError = false;
        if (skip)
            continue;
        const QString start = text.trimmed().left(8).toLower();
        if (start.startsWith(QLatin1String("select"))
            || start.startsWith(QLatin1String("(select")))
            selects << text.trimmed();
    }
    return selects;
}

} // namespace

TEST(MYSQLTestSuiteCorpus, SuiteSelectsThatParseRoundTrip)
{
    const QDir dir(QStringLiteral("/usr/share/mysql/mysql-test/main"));
    QStringList files = dir.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        if (qgetenv("CI") == "true")
            FAIL() << "mariadb-test-data is not installed";
        GTEST_SKIP() << "mariadb-test-data is not installed";
    }
    const bool full = qgetenv("QB_CORPUS_FULL") == "1";
    int total = 0, built = 0, unstable = 0, read = 0;
    QHash<QString, int> refused;
    MySQLEnv env;
    for (int i = 0; i < files.size(); ++i) {
        if (!full && i % 5 != 0)
            continue;
        QFile f(dir.filePath(files[i]));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++read;
        for (const QString &query : SuiteSelects(QString::fromUtf8(f.readAll()))) {
            ++total;
            QString first;
            try {
                first = env.OneLine(query);
            } catch (const EztSQLError &e) {
                ++refused[e.TokenText().toLower()];
                continue;
            }
            if (first.startsWith(QLatin1String("ERROR: "))) {
                TastPtr<TSQLSelectStatement> tree;
                try {
                    tree = env.Parse(query);
                } catch (const EztSQLError &e) {
                    ++refused[e.TokenText().toLower()];
                }
                continue;
            }
            ++built;
            const QString second = env.OneLine(first);
            if (second != first) {
                ++unstable;
                ADD_FAILURE() << files[i].toStdString() << ":\n  " << query.toStdString()
                              << "\n  " << first.toStdString() << "\n  " << second.toStdString();
            }
        }
    }
    std::vector<std::pair<int, QString>> ranked;
    for (auto it = refused.begin(); it != refused.end(); ++it)
        ranked.emplace_back(it.value(), it.key());
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList top;
    for (size_t i = 0; i < ranked.size() && i < 15; ++i)
        top << QStringLiteral("%1 (%2)").arg(ranked[i].second).arg(ranked[i].first);
    std::cout << "[ CORPUS   ] mysql-test/main: " << read << " scripts, " << total
              << " SELECTs, " << built << " parsed and written, " << unstable
              << " unstable; first refused tokens: "
              << top.join(QStringLiteral(", ")).toStdString() << std::endl;
    EXPECT_GT(built, total / 4);
}
