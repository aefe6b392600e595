// MySQL on the tests' MariaDB server: MySQL queries over the fixture schema parse, are written
// in three layouts, parse again to the same text and return the rows of the original; again
// with ANSI quotes and without backslash escapes on a session in that mode.

#include "MYSQLTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztParser.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

// One way of writing a query. CheckSameRows sets a fresh builder from these values, and the name
// appears in failure messages to tell which layout broke.
struct Layout
{
    const char *Name;
    // Zero writes the whole statement on one line; a small margin such as 20 forces many line
    // breaks, which tests that a break never lands where it changes the meaning.
    int Margin;
    TztKeywordFormat Keywords;
    TztIdentQuotation Quoting;
};

// The layouts differ in margin, keyword case and quoting, so together they cover text that is
// broken, recased and fully quoted. The tests below expect three checked texts for each query; an
// added or removed layout changes that factor.
const Layout kLayouts[] = {
    {"one line", 0, akfFirstUpper, icIfNeed},
    {"margin 20, upper case", 20, akfUpperCase, icIfNeed},
    {"all quoted", 20, akfLowerCase, icAll},
};


/// Each query parsed, written in every layout and run: the rows of the original. Returns the
/// number of texts checked.
int CheckSameRows(TODBCDatabase &db, MySQLEnv &env, const QStringList &queries)
{
    // Counts the texts whose rows were compared, whether or not they agreed. A query or layout
    // that is skipped after an error lowers the count, which the callers compare with the number
    // expected.
    int checked = 0;
    for (const QString &sql : queries) {
        QStringList expected;
        try {
            // The original runs first, since its rows are the measure for the layouts. If the
            // server refuses it there is nothing to compare with, so the failure is recorded and
            // the next query is taken.
            expected = QueryRows(db, sql);
        } catch (const Exception &e) {
            ADD_FAILURE() << "the original fails: " << sql.toStdString() << "\n" << e.what();
            continue;
        }
        for (const Layout &layout : kLayouts) {
            TSQLBuilderPiped builder;
            builder.SetRightMargin(layout.Margin);
            builder.SetKeywordFormat(layout.Keywords);
            builder.SetQuoteIdentifiers(layout.Quoting);
            QString text;
            try {
                // Parses the query and writes it with this builder; a text that changes when it is
                // parsed again is caught here, before the server sees it.
                text = StableText(env, sql, &builder);
            } catch (const EztSQLError &e) {
                ADD_FAILURE() << "does not parse: " << sql.toStdString() << "\n" << e.what();
                // Leaves the remaining layouts of this query, because they would parse the same
                // SQL and report the same error again.
                break;
            }
            QStringList rows;
            try {
                rows = QueryRows(db, text);
            } catch (const Exception &e) {
                ADD_FAILURE() << layout.Name << ": " << e.what() << "\n" << text.toStdString();
                // A server error concerns the text of this layout alone, so the other layouts are
                // still tried.
                continue;
            }
            EXPECT_EQ(rows, expected) << layout.Name << "\n" << text.toStdString();
            ++checked;
        }
    }
    return checked;
}

// Turns the literals into QStrings as UTF-8. The byte escapes in the queries depend on it:
// \xC3\x9F has to become the single letter of the column name and not two characters.
QStringList Queries(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out << QString::fromUtf8(text);
    return out;
}

} // namespace

// Runs the queries against the server's default session mode, where double quotes mark strings and
// the backslash escapes. The env keeps its defaults to match.
TEST(MYSQLRoundTrip, FixtureQueriesReturnTheSameRows)
{
    const MetaBackend *backend = MariaDBBackend();
    if (!backend)
        return;
    std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
    ASSERT_TRUE(db->Connect());
    MySQLEnv env;
    const QStringList queries = Queries({
        "select a, b, title from parent order by a, b",
        "select p.title, c.score, d.note from parent p join (child c join child d on "
        "d.id = c.id) on c.pa = p.a and c.pb = p.b order by c.id",
        "select p.title, c.id from parent p join child c join child d on d.id = c.id "
        "on c.pa = p.a and c.pb = p.b order by c.id",
        "select p.a, count(*) as n, sum(c.score) total from parent p left outer join child c "
        "on c.pa = p.a and c.pb = p.b group by p.a having count(*) > 0 order by p.a desc",
        "select q.pa, q.m from (select pa, max(score) as m from child group by pa) q "
        "order by q.pa",
        "select a from parent union select pa from child order by 1 limit 3",
        "(select a from parent) union all (select pa from child)",
        "select x1 from a_b union all select y1 from axb order by 1",
        "select pa, count(*), sum(score) from child group by pa with rollup",
        "select id from child order by id limit 2, 3",
        "select id from child order by id limit 3 offset 2",
        "select distinct sql_no_cache pa from child order by pa limit 1",
        "select pa, group_concat(distinct score order by score desc separator ';') "
        "from child group by pa order by pa",
        "select group_concat(distinct pa) from child",
        "select id, note <=> null, score <=> 5 from child order by id",
        "select date_add('2001-01-31', interval 1 month), '2001-01-01' + interval 2 day, "
        "interval 1 + 1 hour + '2001-01-01 10:00:00'",
        "select convert(title using utf8mb4), convert(title, date) from parent order by a, b",
        "select convert(score, signed), cast(score as decimal(10, 2)) from child order by id",
        "select 'it\\'s', 'C:\\\\', concat(title, '\\n', \"q\\\"\") from parent order by a, b",
        "select 5--1, 5 - -1, 7 -- comment\n + 1, 2 # comment\n * 3",
        "select 1 /*! + 1 */, 2 /*!50001 + 2 */",
        "select `id`, `Wert \xC3\x9F \"x\" ``y``` from `Odd \"q\" ``b`` \xC3\x84rger` order by 1",
        "select count(distinct pa), min(score), max(note), count(*) from child",
        "select id, case when score > 6 then 'high' when score is null then 'none' else 'low' "
        "end as lvl, case pa when 1 then 'one' else 'other' end w from child order by id",
        "select a from parent where exists (select 1 from child where child.pa = parent.a) "
        "order by a",
        "select title from parent where a in (1, 2) and b not in (select pb from child where "
        "score < 6) order by title",
        "select id, score from child where id = any (select id from child where score > 5) "
        "order by id",
        "select a, b from parent p where not (a = 1 and b = 2) or title is null order by a, b",
        "select p.*, c.note from parent p cross join child c where c.id = 10 "
        "order by p.a, p.b",
        "select a, title from v_parent where title like '%o%' escape '!' order by a",
        "select c.id, p.title from child c left join parent p on p.a = c.pa and p.b = c.pb "
        "where c.score >= 5 order by c.id",
        "select id, score div 2, score mod 3, score % 4, -score, ~id from child order by id",
        "select _utf8mb4'x' collate utf8mb4_bin, left(title, 2), right(title, 1), "
        "if(a > 1, 'y', 'n') from parent order by a, b",
        "select current_date() = current_date, {d '2001-02-03'}, 0x41, 1.5e1",
    });
    const int checked = CheckSameRows(*db, env, queries);
    // Three layouts for each query; a lower count means that a query or layout was skipped after
    // one of the errors reported above.
    EXPECT_EQ(checked, queries.size() * 3);
    std::cout << "[ ROUND    ] " << checked << " texts returned the original rows" << std::endl;
    db->Disconnect();
}

// The same check in a session where double quotes mark names and the backslash is an ordinary
// character. Server and env must be switched together: if one of them kept the default, "a" would
// be a column to one side and a string to the other, and the comparison of rows would mean
// nothing.
TEST(MYSQLRoundTrip, AnsiQuotesWithoutBackslashEscapes)
{
    const MetaBackend *backend = MariaDBBackend();
    if (!backend)
        return;
    std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
    ASSERT_TRUE(db->Connect());
    // Set for this session alone, so other connections to the server keep their mode. It has to
    // run on the same connection that CheckSameRows uses.
    db->ExecuteQuery(QStringLiteral("set session sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'"),
                     qfNoResultSet);
    MySQLEnv env;
    // Tells the parser's side what the session was just told. Both settings must be in place
    // before the first query is parsed.
    env.Provider.SetAnsiQuotes(true);
    env.Provider.SetNoBackslashEscapes(true);
    // After C++ escaping the server sees 'C:\' with a single backslash, which is a complete string
    // only in this mode. A quote inside a string is doubled, as in 'it''s', and so is a double
    // quote inside a name, while the backticks around y are plain characters of the name here.
    const QStringList queries = Queries({
        "select \"a\", \"b\", title from \"parent\" order by \"a\", b",
        "select \"id\", \"Wert \xC3\x9F \"\"x\"\" `y`\" from \"Odd \"\"q\"\" `b` \xC3\x84rger\" "
        "order by 1",
        "select 'C:\\', 'it''s', concat(title, '\\n') from parent order by a, b",
        "select \"p\".\"title\", c.\"note\" from parent \"p\" join child c on c.pa = \"p\".a "
        "and c.pb = p.b order by c.id",
    });
    const int checked = CheckSameRows(*db, env, queries);
    EXPECT_EQ(checked, queries.size() * 3);
    db->Disconnect();
}
