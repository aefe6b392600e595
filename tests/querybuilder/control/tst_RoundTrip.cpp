// Texts over the ODBC tests' fixture loaded into the model and written back: the text parses
// again into an equal model (no change reported), and returns the original's rows on SQLite
// and on the PostgreSQL server the tests start.

#include "QbControlSupport.h"

#include "querybuilder/core/ztSyntaxProvider.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

// Loads each statement into a query builder, takes the text the model writes, and feeds that text
// back to see whether the model stays equal. The rows of both texts are then compared on the
// server, so a rewrite may change the spelling but not the result. One connection per backend and
// one builder per pass are shared by all the cases run in that pass. The update count has to be
// read between the first load and the second parse, because only the second parse must report
// nothing.
struct RoundTripCase
{
    const char *Sql;
    bool Runs = true;            ///< no server runs it (the filter builder's text)
    // Such a case is skipped before loading on other backends, so its parsing is not tested there
    // either. As the initialisers are positional, a case that sets this must also spell out Runs,
    // as in "true, true".
    bool PostgreSQLOnly = false;
};

// Rows are compared as ordered lists, so each text that runs has an ORDER BY; without one the
// server could return equal rows in a different order and fail the test.
const RoundTripCase kCases[] = {
    // every join kind, nested groups, comma joins, WHERE joins
    {"select p.title, c.score from parent p inner join child c on c.pa = p.a and c.pb = p.b "
     "order by c.id"},
    {"select p.a, c.id from parent p left outer join child c on c.pa = p.a and c.score > 5 "
     "order by p.a, c.id"},
    {"select p.a, c.id from child c right join parent p on p.a = c.pa order by p.a, c.id"},
    {"select c.id, p.title from child c full join parent p on p.a = c.pa and p.b = c.pb "
     "order by c.id nulls first, p.title"},
    {"select p.a, x.x1 from parent p cross join a_b x order by 1, 2"},
    {"select p.a, c.id, x.y1 from (parent p inner join child c on c.pa = p.a) "
     "left join axb x on x.y1 = c.score order by 1, 2"},
    {"select p.title, c.note from parent p, child c where p.a = c.pa and c.score > 6 "
     "order by 1, 2"},
    {"select p.a, x.x1 from parent p, a_b x order by 1, 2"},
    {"select p.a, c.id from parent p join child c on c.pa = p.a join v_parent v on v.a = p.a "
     "and v.b = p.b order by 1, 2"},
    // GROUP BY, HAVING, aggregates
    {"select pa, count(*) as n, sum(score), max(note) from child group by pa "
     "having count(*) > 0 order by pa"},
    {"select p.a, count(distinct c.pb) from parent p left join child c on c.pa = p.a "
     "group by p.a having sum(c.score) > 4 or count(*) = 1 order by p.a desc"},
    // ORDER BY on blocks and unions, set operators with brackets
    {"select a, b from parent order by b desc, a"},
    {"select a from parent union select pa from child except select 3 order by 1"},
    {"(select a from parent intersect select pa from child) union all select 7 order by 1",
     true, true},
    {"(select a from parent order by b desc) union select 5 order by 1", true, true},
    {"select x1 from a_b union all (select y1 from axb union select 9) order by 1", true, true},
    // WITH, derived tables, sub-selects in the select list, WHERE and HAVING
    {"with w as (select pa, score from child where score >= 7) select pa, score from w "
     "order by pa"},
    {"select q.pa, q.m from (select pa, max(score) as m from child group by pa) q "
     "order by q.pa"},
    {"select a, (select max(score) from child where child.pa = parent.a) as top from parent "
     "order by a, b"},
    {"select a from parent where exists (select 1 from child where child.pa = parent.a) "
     "order by a"},
    {"select title from parent where a in (1, 2) and b not in (select pb from child where "
     "score < 6) order by title"},
    {"select pa from child group by pa having max(score) > (select min(score) from child) "
     "order by pa"},
    // conditions in "or" columns
    {"select id from child where (score > 6 and note = 'y') or (score < 6 and pa = 1) "
     "order by id"},
    {"select id from child where not (score = 7) and note like '%' order by id"},
    // the filter builder's text
    {"select * from where a = 1 and (b > 2 or c is null)", false},
};

} // namespace

TEST(QbModelRoundTrip, FixtureTextsReturnTheOriginalRows)
{
    // Counts comparisons, not cases: a text that runs on two backends adds four, one for each
    // backend with WHERE joins on and off.
    int checked = 0;
    for (const MetaBackend *backend : RowBackends()) {
        const bool postgres = backend->Kind == TBackend::PostgreSQL;
        std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
        // A fatal assertion: a backend that can't connect ends the whole test, and the backends
        // after it are not tried.
        ASSERT_TRUE(db->Connect()) << backend->Label.toStdString();
        for (const bool whereJoins : {true, false}) {
            QbBuilder qb;
            // PostgreSQL folds unquoted names to lower case while SQLite ignores their case, so
            // the model must compare names as the server at hand does.
            qb.Provider.SetIdentCaseSens(postgres ? icsSensitiveLowerCase : icsNonSensitive);
            qb->LoadJoinsFromWhereClause = whereJoins;
            for (const RoundTripCase &c : kCases) {
                if (c.PostgreSQLOnly && !postgres)
                    continue;
                const QString sql = QString::fromUtf8(c.Sql);
                const std::string where = backend->Label.toStdString() + " (WHERE joins "
                                          + (whereJoins ? "on" : "off") + "): " + c.Sql;
                QString text;
                try {
                    text = qb.Load(sql);
                } catch (const std::exception &e) {
                    ADD_FAILURE() << where << "\n" << e.what();
                    continue;
                }
                // The text parses again into the same model: nothing is reported.
                const int updates = qb.Updates;
                try {
                    qb->SetSQL(text);
                } catch (const std::exception &e) {
                    ADD_FAILURE() << where << "\nwritten text does not parse: "
                                  << text.toStdString() << "\n" << e.what();
                    // The model no longer stands for the written text, so the comparisons below
                    // would say nothing.
                    continue;
                }
                EXPECT_EQ(qb.Updates, updates) << where << "\n" << text.toStdString();
                // The text must be a fixed point: writing the reparsed model gives the same
                // characters again.
                EXPECT_EQ(qb.Sql(), text) << where;
                if (!c.Runs)
                    continue;
                const QStringList expected = RowsOrError(*db, sql);
                // If both texts failed with the same message, the lists would be equal and the
                // next check would pass. For a result without rows, value(0) gives an empty
                // string, which is no error.
                EXPECT_FALSE(expected.value(0).startsWith(QLatin1String("ERROR"))) << where;
                EXPECT_EQ(RowsOrError(*db, text), expected) << where << "\n" << text.toStdString();
                ++checked;
            }
        }
        db->Disconnect();
    }
    std::cout << "[ ROUND    ] " << checked << " model texts returned the original rows"
              << std::endl;
}
