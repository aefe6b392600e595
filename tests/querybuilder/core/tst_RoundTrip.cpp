// Real queries over the ODBC tests' fixture, parsed and written back in every layout the
// builders offer: the text parses again to itself and returns the same rows as the original,
// on SQLite (through its ODBC driver) and on the PostgreSQL server the tests start.

#include "QbTestSupport.h"

#include "core/meta/DataSet.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

/// Queries both servers answer alike; the PostgreSQL-only ones are marked.
struct FixtureQuery
{
    // Read as UTF-8, so letters outside ASCII are written as byte escapes: \xC3\x9F is one letter,
    // ß.
    const char *Sql;
    bool PostgreSQLOnly = false;
};

// Rows are compared in order, so a query that returns several rows needs an order by that settles
// their sequence. The one that only counts and takes extremes returns a single row and does
// without.
const FixtureQuery kQueries[] = {
    {"select a, b, title from parent order by a, b"},
    {"select p.title, c.score from parent p join child c on c.pa = p.a and c.pb = p.b "
     "order by c.id"},
    {"select p.a, count(*) as n, sum(c.score) total from parent p left outer join child c "
     "on c.pa = p.a and c.pb = p.b group by p.a having count(*) > 0 order by p.a desc"},
    {"select distinct pa from child where score between 5 and 8 or note like 'z%' order by pa"},
    {"select id, case when score > 6 then 'high' when score is null then 'none' else 'low' end "
     "as lvl from child order by id"},
    {"select q.pa, q.m from (select pa, max(score) as m from child group by pa) q order by pa"},
    {"select a from parent where exists (select 1 from child where child.pa = parent.a) "
     "order by a"},
    {"select a from parent union select pa from child except select 3 order by 1"},
    {"(select a from parent intersect select pa from child) union all select 7 order by 1",
     true},
    {"with w as (select pa, score from child where score >= 7) select pa, score from w "
     "order by pa"},
    {"with recursive r(n) as (select 1 union all select n + 1 from r where n < 5) "
     "select n from r order by n desc"},
    {"select \"id\", \"Wert \xC3\x9F \"\"x\"\" `y`\" from \"Odd \"\"q\"\" `b` \xC3\x84rger\" "
     "order by 1"},
    {"select title from parent where a in (1, 2) and b not in (select pb from child where "
     "score < 6) order by title"},
    {"select cast(score as varchar(10)) || note, lower(note), coalesce(note, 'none') from child "
     "order by id"},
    {"select c.id, p.title from child c full join parent p on p.a = c.pa and p.b = c.pb "
     "order by c.id nulls first, p.title"},
    {"select id from child order by id limit 2 offset 1"},
    {"select -score, score * 2 + 1, score % 4, (score + 1) / 2 from child order by id"},
    {"select a, b from parent p where not (a = 1 and b = 2) or title is null order by a, b"},
    {"select count(distinct pa), min(score), max(note), count(*) from child"},
    {"select p.*, c.note from parent p cross join child c where c.id = 10 order by p.a, p.b"},
    {"select x1 from a_b union all select y1 from axb order by 1"},
    {"select a, title from v_parent where title like '%o%' escape '!' order by a"},
    {"select id::text, score from child where id = any (select id from child where score > 5) "
     "order by id",
     true},
    {"select a, b from parent where a <> all (select 9) order by 1, 2", true},
    {"select n from generate_series(1, 3) as n order by n", true},
};

// One set of builder settings; the name serves only to tell the layouts apart in failure messages.
struct Layout
{
    const char *Name;
    int Margin;
    TztKeywordFormat Keywords;
    TztIdentQuotation Quoting;
};

// Every query is written once per entry, so a new entry adds a run of all the queries on each
// server.
const Layout kLayouts[] = {
    {"margin 20", 20, akfFirstUpper, icIfNeed},
    {"margin 0", 0, akfFirstUpper, icIfNeed},
    {"upper case", 20, akfUpperCase, icIfNeed},
    {"lower case", 0, akfLowerCase, icIfNeed},
    {"all quoted", 20, akfFirstUpper, icAll},
    {"all quoted, upper case", 0, akfUpperCase, icAll},
};

} // namespace

// The original query's rows, fetched from the same server, are the expected result, so no row is
// written down here. A PostgreSQL backend runs all 25 queries in 6 layouts, 150 texts; another
// runs the 21 unmarked ones, 126 texts.
TEST(QbRoundTrip, FixtureQueriesReturnTheSameRows)
{
    int checked = 0;
    for (const MetaBackend &backend : MetaBackends()) {
        // The queries rely on || joining strings, on double quotes around names and on full join,
        // which MariaDB by default reads differently or does not have.
        if (backend.Kind == TBackend::MariaDB)
            continue;
        if (!backend.SkipReason.isEmpty()) {
            // A missing server is tolerated on a developer's machine but fails under CI, where it
            // would otherwise go unnoticed that nothing was checked.
            if (::testsupport::UnderCI())
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            else
                std::cout << "[ SKIPPED  ] " << backend.Label.toStdString() << ": "
                          << backend.SkipReason.toStdString() << std::endl;
            continue;
        }
        const bool postgres = backend.Kind == TBackend::PostgreSQL;
        std::unique_ptr<TODBCDatabase> db = backend.NewDatabase();
        // A failed connection ends the whole test, so the backends after this one are not tried.
        ASSERT_TRUE(db->Connect()) << backend.Label.toStdString();
        // A new environment for each backend, because the case rule set next depends on the
        // server. It matters most when all names are quoted: PostgreSQL folds a bare name to lower
        // case but takes a quoted one as it stands.
        QbEnv env;
        // The provider follows the server's rule for unquoted names.
        env.Provider.SetIdentCaseSens(postgres ? icsSensitiveLowerCase : icsNonSensitive);
        for (const FixtureQuery &query : kQueries) {
            if (query.PostgreSQLOnly && !postgres)
                continue;
            const QString sql = QString::fromUtf8(query.Sql);
            // Fetched once, before the layouts, and outside the try below: if the server refuses
            // the original query, the exception ends the test, as there is nothing to compare
            // with.
            const QStringList expected = QueryRows(*db, sql);
            for (const Layout &layout : kLayouts) {
                // A fresh builder for each layout keeps settings from carrying over to the next.
                TSQLBuilderPiped builder;
                builder.SetRightMargin(layout.Margin);
                builder.SetKeywordFormat(layout.Keywords);
                builder.SetQuoteIdentifiers(layout.Quoting);
                const QString text = StableText(env, sql, &builder);
                QStringList rows;
                // A text the server refuses is reported with its layout, and the loop goes on, so
                // one run shows each layout that breaks.
                try {
                    rows = QueryRows(*db, text);
                } catch (const Exception &e) {
                    ADD_FAILURE() << backend.Label.toStdString() << " " << layout.Name << ": "
                                  << e.what() << "\n" << text.toStdString();
                    continue;
                }
                EXPECT_EQ(rows, expected) << backend.Label.toStdString() << " " << layout.Name
                                          << "\n" << text.toStdString();
                ++checked;
            }
        }
        db->Disconnect();
    }
    std::cout << "[ ROUND    ] " << checked << " texts returned the original rows" << std::endl;
}
