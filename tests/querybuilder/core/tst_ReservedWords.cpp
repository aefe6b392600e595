// Names spelled like a word the server reserves, read in quotes, are written in quotes by
// every dialect and read back to the same tree; prefixed literals (X'..', N'..', B'..') are
// one constant where the dialect's server has them and a syntax error where it has not.

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "tests/support/qb/QbDialects.h"
#include "tests/support/qb/QbStableText.h"
#include "tests/support/qb/QbTreeDump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qb;
using namespace qbtest;

namespace {

/// A context on the named dialect's provider.
struct DialectEnv
{
    explicit DialectEnv(const char *dialect)
        : Provider(NewSyntaxProvider(QString::fromLatin1(dialect)))
    {
        if (Provider)
            Context.SetSyntaxProvider(Provider.get());
    }
    ~DialectEnv() { Context.SetSyntaxProvider(nullptr); }

    /// \a word between the dialect's quotes, in the letter case the dialect folds bare names to.
    QString Quoted(const QString &word) const
    {
        const QString text = Provider->GetIdentCaseSens() == icsSensitiveUpperCase
                                 ? word.toUpper()
                                 : word.toLower();
        return Provider->GetOpeningQuote() + text + Provider->GetClosingQuote();
    }

    std::unique_ptr<TztBaseSyntaxProvider> Provider;
    TztBaseSQLContext Context;
    TSQLBuilderFast Fast;
};

struct DialectWords
{
    const char *Dialect;
    TztReservedWordsFamily Family;
    /// Words that broke written bare on the dialect's servers (the list must hold them).
    std::vector<const char *> MustHold;
};

const DialectWords kDialects[] = {
    {"TztSQL92SyntaxProvider", rwSQL92, {"user", "value", "current_user", "zone"}},
    {"TztUniversalSyntaxProvider",
     rwAllFamilies,
     {"user", "pivot", "rowid", "true", "key", "current_role", "sysdate"}},
    {"TztMSSQLSyntaxProvider",
     rwMSSQL,
     {"pivot", "unpivot", "user", "current_user", "session_user", "tablesample", "absolute",
      "fortran", "sqlca"}},
    {"TztMYSQLSyntaxProvider",
     rwMySQL,
     {"true", "false", "current_role", "key", "rows", "over", "except", "intersect",
      "recursive", "row_number", "div", "mod", "replace", "range", "partition", "window",
      "lateral", "returning", "offset"}},
    {"TztOracleSyntaxProvider",
     rwOracle,
     {"rowid", "rownum", "level", "sysdate", "systimestamp", "user", "uid", "current_date",
      "current_timestamp", "localtimestamp", "ora_rowscn", "minus", "prior"}},
    {"TztPGSQLSyntaxProvider",
     rwPostgreSQL,
     {"user", "current_user", "session_user", "current_role", "current_catalog",
      "current_schema", "current_date", "current_time", "current_timestamp", "localtime",
      "localtimestamp", "both", "only", "window", "fetch", "lateral", "leading", "array",
      "collate", "do", "using", "variadic", "tablesample"}},
    {"TztMSAccessSyntaxProvider",
     rwAccess,
     {"user", "value", "level", "top", "pivot", "transform", "distinctrow", "xor", "eqv",
      "imp", "mod", "text", "memo"}},
    {"TztDB2SyntaxProvider",
     rwDB2,
     {"user", "current_date", "current_schema", "current_timestamp", "nextval", "prevval",
      "row_number", "rownumber", "localtime"}},
    {"TztIBSyntaxProvider",
     rwInterBase,
     {"user", "current_date", "db_key", "rdb$db_key", "gen_id", "boolean", "true", "rows"}},
    {"TztFirebirdSyntaxProvider",
     rwFirebird,
     {"user", "current_user", "current_role", "current_connection", "current_transaction",
      "rdb$db_key", "row_count", "true", "unknown", "offset", "window", "over"}},
};

} // namespace

TEST(ReservedWords, EachDialectQuotesWhatItsServersReserve)
{
    for (const DialectWords &row : kDialects) {
        SCOPED_TRACE(row.Dialect);
        DialectEnv env(row.Dialect);
        ASSERT_TRUE(env.Provider);
        for (const char *word : row.MustHold)
            EXPECT_TRUE(env.Provider->IsReservedWord(QString::fromLatin1(word))) << word;
        // Plain names stay plain: the set is of words, not of every name.
        for (const char *name : {"a", "kw", "qty", "title", "amount"})
            EXPECT_FALSE(env.Provider->IsReservedWord(QString::fromLatin1(name))) << name;

        const QStringList words = ReservedWordsOf(row.Family);
        EXPECT_GT(words.size(), 90);
        int checked = 0;
        for (const QString &word : words) {
            const QString q = env.Quoted(word);
            const QString sql = QStringLiteral("SELECT %1 FROM kw WHERE %1 = 'a'").arg(q);
            TastPtr<TSQLSelectStatement> read;
            try {
                read.reset(env.Context.ParseSelectStatement(sql));
            } catch (const EztSQLError &e) {
                ADD_FAILURE() << "does not read: " << sql.toStdString() << "\n" << e.what();
                continue;
            }
            const QString written = WriteText(read.get(), &env.Fast);
            EXPECT_EQ(written.count(q), 2) << sql.toStdString() << " -> " << written.toStdString();
            TastPtr<TSQLSelectStatement> again;
            try {
                again.reset(env.Context.ParseSelectStatement(written));
            } catch (const EztSQLError &e) {
                ADD_FAILURE() << "written text does not read: " << written.toStdString() << "\n"
                              << e.what();
                continue;
            }
            // Writing attaches the dialect's extenders; both trees are shaped after it.
            EXPECT_EQ(WriteText(again.get(), &env.Fast), written);
            EXPECT_EQ(TreeShape(again.get()), TreeShape(read.get())) << written.toStdString();
            ++checked;
        }
        EXPECT_EQ(checked, words.size());
    }
}

TEST(ReservedWords, QuotedNamesOutsideTheSetKeepTodaysSpelling)
{
    // A quoted plain name stays bare where the dialect's servers fold unquoted names as it
    // does; in the dialects for any server (SQL-92, universal) it keeps the quotes it was read
    // with. A bare reserved word the grammar reads as a name stays bare (quoting it would
    // change what it means).
    struct Case
    {
        const char *Dialect, *Sql, *Written;
    };
    const Case cases[] = {
        {"TztPGSQLSyntaxProvider", "select \"a\" from \"kw\"", "Select a From kw"},
        {"TztPGSQLSyntaxProvider", "select \"user\", \"User\" from kw",
         "Select \"user\", \"User\" From kw"},
        {"TztOracleSyntaxProvider", "select \"ROWID\", \"A\", \"rowid\" from t",
         "Select \"ROWID\", A, \"rowid\" From t"},
        {"TztMSSQLSyntaxProvider", "select [pivot], [a], [Current_User] from t",
         "Select [pivot], a, [Current_User] From t"},
        {"TztUniversalSyntaxProvider", "select [user], [a], \"Name\", `b` from t",
         "Select [user], [a], \"Name\", `b` From t"},
        {"TztSQL92SyntaxProvider", "select \"a\", \"Name\", \"NAME\", name from t",
         "Select \"a\", \"Name\", \"NAME\", name From t"},
        {"TztMYSQLSyntaxProvider", "select `true`, `false`, `a` from kw",
         "Select `true`, `false`, a From kw"},
    };
    for (const Case &c : cases) {
        DialectEnv env(c.Dialect);
        ASSERT_TRUE(env.Provider);
        EXPECT_EQ(OneLineText(env.Context, QString::fromUtf8(c.Sql), &env.Fast),
                  QString::fromUtf8(c.Written))
            << c.Dialect << ": " << c.Sql;
    }
}

TEST(ReservedWords, PrefixedLiteralsAreOneConstantOrRefused)
{
    // What each dialect makes of "SELECT <literal> FROM t": the text written back, or nil
    // where the dialect's server has no such literal and the statement is refused.
    struct Row
    {
        const char *Dialect;
        const char *Hex;        // X'4D'
        const char *National;   // N'abc'
        const char *Bits;       // B'01'
    };
    const char *const columnAndAlias = "B '01'";   // a server without bit strings reads this
    const Row rows[] = {
        {"TztSQL92SyntaxProvider", "X'4D'", "N'abc'", "B'01'"},
        {"TztUniversalSyntaxProvider", "X'4D'", "N'abc'", "B'01'"},
        {"TztMSSQLSyntaxProvider", nullptr, "N'abc'", columnAndAlias},
        {"TztMYSQLSyntaxProvider", "X'4D'", "N'abc'", "B'01'"},
        {"TztOracleSyntaxProvider", nullptr, "N'abc'", columnAndAlias},
        {"TztPGSQLSyntaxProvider", "X'4D'", "N'abc'", "B'01'"},
        {"TztMSAccessSyntaxProvider", nullptr, nullptr, nullptr},
        {"TztDB2SyntaxProvider", "X'4D'", "N'abc'", nullptr},
        {"TztIBSyntaxProvider", nullptr, "N'abc'", columnAndAlias},
        {"TztFirebirdSyntaxProvider", "X'4D'", "N'abc'", columnAndAlias},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Dialect);
        DialectEnv env(row.Dialect);
        ASSERT_TRUE(env.Provider);
        const std::pair<const char *, const char *> cases[] = {
            {"X'4D'", row.Hex}, {"x'4d'", row.Hex ? "x'4d'" : nullptr},
            {"N'abc'", row.National}, {"n'abc'", row.National ? "n'abc'" : nullptr},
            {"B'01'", row.Bits}};
        for (const auto &[literal, written] : cases) {
            const QString sql = QStringLiteral("SELECT %1 FROM t").arg(QLatin1String(literal));
            const QString text = OneLineText(env.Context, sql, &env.Fast);
            if (written)
                EXPECT_EQ(text, QStringLiteral("Select %1 From t").arg(QLatin1String(written)));
            else
                EXPECT_TRUE(text.startsWith(QLatin1String("ERROR: "))) << text.toStdString();
        }
        // The prefix letters still begin names.
        EXPECT_EQ(OneLineText(env.Context, QStringLiteral("SELECT nx, xn, bx, x, n FROM t"),
                              &env.Fast),
                  QStringLiteral("Select nx, xn, bx, x, n From t"));
    }
}
