// The model against the parser and the servers: every statement of the table below is loaded
// into the model as the query dialog loads it when the design view opens (offline, the
// dialect's provider, SetSQL, then GetSQL) in every dialect that parses it. The written text
// must load again into the same text, and on the tests' SQLite, PostgreSQL and MariaDB it must
// return the column names and rows of the statement as typed. A crash on a statement names it.

#include "QbControlSupport.h"
#include "QbDialogRoads.h"
#include "tests/support/qb/QbCrashNamer.h"
#include "tests/support/qb/QbDialects.h"

#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

using namespace Qb;
using namespace qbtest;

namespace {

// The servers a statement runs on, for its row comparison.
enum : unsigned { S = 1, P = 2, M = 4, SPM = S | P | M };

struct DiffCase
{
    const char *Kind;
    const char *Sql;
    unsigned Servers;       ///< where the rows of the original and the written text are compared
    bool Ordered = false;   ///< the rows' order is part of the meaning
    bool NoColumns = false;   ///< rows of no columns (PostgreSQL): compared as JSON objects
};

// Over q1(a, b, c), q2(a, b, c, d) and q3(a, b) (DiffTables): small enough to read, with nulls
// and unmatched keys on both sides so that a moved condition or a rebound name changes the rows.
const DiffCase kCases[] = {
    // A sub-query in ORDER BY or GROUP BY, over names the metadata does not know.
    {"sub-query in ORDER BY", "SELECT a FROM q1 ORDER BY (SELECT c FROM q2 WHERE b > 2)", SPM},
    {"sub-query in ORDER BY", "select a, b from q1 order by (select count(*) from q2 "
                              "where q2.a <= q1.a) desc, a", SPM, true},
    {"sub-query in ORDER BY", "SELECT a FROM q1 ORDER BY IFNULL((SELECT b FROM q2 WHERE b > 2), 0)",
     S | M},
    {"sub-query in ORDER BY", "select a from q1 order by coalesce((select b from q2 where b > 9), "
                              "a) desc", SPM, true},
    {"sub-query in GROUP BY", "select max(a) from q1 GROUP BY (select d from q2 where b=c)", SPM},
    {"sub-query in GROUP BY", "select exists(select 1 from q1 group by c in (select c from q1))",
     SPM},
    {"sub-query in GROUP BY", "select count(*) from q1 group by c, (select max(d) from q2 "
                              "where q2.c = q1.c) order by 1", SPM, true},
    // Sub-queries in the other clauses.
    {"sub-query in the select list", "select a, (select max(d) from q2 where q2.a = q1.a) as m "
                                     "from q1 order by a", SPM, true},
    {"sub-query in WHERE", "select a from q1 where b in (select b from q2 where d > 5) and "
                           "not exists (select 1 from q3 where q3.a = q1.a) order by a", SPM, true},
    {"sub-query in HAVING", "select c, count(*) from q1 group by c having count(*) >= "
                            "(select count(*) from q3 where b = 2) order by c", SPM, true},
    {"sub-query in FROM", "select s.a, s.n from (select a, count(*) as n from q2 group by a) s "
                          "where s.a is not null order by s.a", SPM, true},
    {"sub-query in ON", "select q1.a, q3.b from q1 inner join q3 on q3.a = q1.a and q3.b in "
                        "(select c from q2) order by 1, 2", SPM, true},
    {"nested EXISTS", "select a from q1 where exists (select 1 from q2 where q2.c = q1.c and "
                      "exists (select 1 from q3 where q3.b = q2.c)) order by a", SPM, true},
    // A WHERE condition across an outer join stays in WHERE.
    {"WHERE across an outer join", "select q1.a, q2.d from q1 left join q2 on q1.a = q2.a "
                                   "where q2.b <= q1.a order by 1", SPM, true},
    {"WHERE across an outer join", "select q1.a, q2.d from q1 left outer join q2 on q1.a = q2.a "
                                   "where q2.d is null or q2.c = q1.c order by 1", SPM, true},
    {"WHERE across an outer join", "select q1.a, q2.a from q1 right join q2 on q1.a = q2.a "
                                   "where q1.b = q2.c order by 2", SPM, true},
    {"WHERE across an outer join", "select q1.a, s.c from q1 left join (select a, c from q2) s "
                                   "on 1 = 1 where q1.a = s.c order by 1, 2", SPM, true},
    {"WHERE across nested joins", "select q1.a, q2.d, q3.b from q1 left join (q2 inner join q3 "
                                  "on q2.a = q3.a) on q1.a = q2.a where q3.b < q1.b order by 1",
     SPM, true},
    {"WHERE across an inner join", "select q1.a, q2.d from q1 inner join q2 on q1.a = q2.a "
                                   "where q2.c = q1.c order by 1", SPM, true},
    {"WHERE joins", "select q1.a, q3.b from q1, q3 where q1.a = q3.a and q1.c = q3.b order by 1",
     SPM, true},
    // A table and an alias of the same table.
    {"table and its alias", "select q1.*, q2.*, q3.a from q1 left join q2 on q1.a = q2.a "
                            "left join q1 as q3 on q2.a = q3.a", SPM},
    {"self-join", "select x.a, y.a from q1 x inner join q1 y on x.b = y.a order by 1, 2", SPM,
     true},
    {"self-join", "select q1.a, u.a from q1, q1 u where q1.b = u.c order by 1, 2", SPM, true},
    {"self-join", "select x.a, y.b from q1 x left join q1 y on y.a = x.c left join q2 on "
                  "q2.a = y.a order by 1, 2", SPM, true},
    // Outer and nested joins with conditions across them.
    {"nested joins", "select q1.a, q2.b, q3.b from (q1 left join q2 on q1.a = q2.a) inner join "
                     "q3 on q3.a = q1.a order by 1, 2, 3", SPM, true},
    {"nested joins", "select q1.a, q2.d, q3.b from q1 left join q2 on q1.a = q2.a inner join q3 "
                     "on q3.a = q2.a and q3.b = q1.c order by 1", SPM, true},
    {"nested joins", "select q1.a, q2.d, q3.b from q1 left join q2 left join q3 on q3.a = q2.c "
                     "on q2.a = q1.a order by 1", P | M, true},
    {"WITH and derived tables", "with w as (select a, b from q1) select w.a, s.d from w inner "
                                "join (select a, d from q2) s on s.a = w.a order by 1", S | P, true},
    // An empty select list, where the dialect reads one.
    {"empty select list", "select from q1 where a > 2", P, false, true},
    {"empty select list", "select union all select", P, false, true},
    {"empty select list", "select from generate_series(1,5)", P, false, true},
    {"empty select list", "select from q1 x inner join q3 on q3.a = x.a", P, false, true},
    // A name in HAVING or ORDER BY that the server takes for an output alias.
    {"output alias", "SELECT a, 2 as a FROM (SELECT '1' as a) b HAVING a=2", M},
    {"output alias", "select b as a, a as b from q1 order by a, b", SPM, true},
    {"output alias", "select c as k, count(*) as n from q1 group by c having k > 1", S | M},
    {"output alias", "select a + 1 as s from q1 order by s desc", SPM, true},
    {"output alias", "select q1.c as a from q1 inner join q3 on q3.a = q1.a order by a, 1",
     SPM, true},
    // GROUP BY keeps its order.
    {"GROUP BY order", "select c, b, count(*) from q1 group by c, b limit 2", M, true},
    {"GROUP BY order", "select d, a from q2 group by d, a order by 2, 1", SPM, true},
    // Each dialect's own clauses.
    {"own clauses", "select a from q1 order by a limit 2 offset 1", SPM, true},
    {"own clauses", "select a from q1 order by b nulls first, a", P, true},
    {"own clauses", "select a from q1 order by a fetch first 2 rows only", P, true},
    {"own clauses", "select top 2 a from q1 order by a", 0},
    {"own clauses", "select first 2 skip 1 a from q1 order by a", 0},
    {"own clauses", "select * from q1 plan (q1 natural)", 0},
    {"own clauses", "select a from q1 start with a = 1 connect by prior a = b", 0},
    {"own clauses", "select q1.a, q2.d from q1, q2 where q1.a = q2.a (+)", 0},
    {"own clauses", "select distinct a from q1 union all select a from q3 order by 1", SPM, true},
};

/// The fixture tables of the table above, made anew on \a db.
void DiffTables(TODBCDatabase &db)
{
    const char *statements[] = {
        "drop table if exists q1",
        "drop table if exists q2",
        "drop table if exists q3",
        "create table q1 (a integer, b integer, c integer)",
        "create table q2 (a integer, b integer, c integer, d integer)",
        "create table q3 (a integer, b integer)",
        "insert into q1 values (1, 1, 1)",
        "insert into q1 values (2, 2, 1)",
        "insert into q1 values (3, null, 2)",
        "insert into q1 values (4, 3, 2)",
        "insert into q2 values (1, 0, 1, 5)",
        "insert into q2 values (2, 5, 2, 6)",
        "insert into q2 values (5, 1, 3, 7)",
        "insert into q2 values (null, 2, 1, 8)",
        "insert into q3 values (1, 1)",
        "insert into q3 values (2, 1)",
        "insert into q3 values (4, 2)",
    };
    for (const char *sql : statements)
        db.ExecuteQuery(QString::fromUtf8(sql), qfNoResultSet);
}

/// The dialects whose written texts a server runs (DB2's for WITH and FETCH FIRST, which
/// PostgreSQL shares with it); a statement's rows are compared for each of them that reads it.
std::vector<std::string> DialectsOf(TBackend kind)
{
    switch (kind) {
    case TBackend::SQLite:
        return {"TztSQL92SyntaxProvider", "TztPGSQLSyntaxProvider", "TztDB2SyntaxProvider"};
    case TBackend::PostgreSQL:
        return {"TztPGSQLSyntaxProvider", "TztSQL92SyntaxProvider", "TztDB2SyntaxProvider"};
    case TBackend::MariaDB:
        return {"TztMYSQLSyntaxProvider"};
    }
    return {};
}

unsigned DiffServerBit(TBackend kind)
{
    return kind == TBackend::SQLite ? S : kind == TBackend::PostgreSQL ? P : M;
}

/// SetSQL, then GetSQL, in a model of \a provider as the query dialog makes it.
QString DiffModelText(TztBaseSyntaxProvider *provider, const QString &sql)
{
    TCrashNamer namer(provider->GetDisplayName() + QLatin1String(": ") + sql);
    TztQueryBuilder qb;
    qb.SetWorkOffline(true);
    qb.SetSyntaxProvider(provider);
    qb.SetSQL(sql);
    return qb.GetSQL();
}

QStringList DiffRows(TODBCDatabase &db, const QString &sql, const DiffCase &c)
{
    // A driver hands over no row of no columns: each row as a JSON object stands for it ("{}"
    // for a row of none, the columns by name for a "*").
    return NamedRowsOrError(
        db, c.NoColumns ? QStringLiteral("select row_to_json(q)::text from (%1) q").arg(sql) : sql,
        c.Ordered);
}

} // namespace

TEST(QbModelDifferential, EveryStatementKeepsItsTextAndItsRowsInEveryDialect)
{
    // The written texts of the servers' dialects, by case.
    std::map<std::pair<int, std::string>, QString> written;
    int loads = 0;
    for (const QString &dialect : KnownDialects()) {
        if (dialect == QLatin1String("TTestSyntaxProvider"))
            continue;   // the tests' own dialect, not one the product offers
        std::unique_ptr<TztBaseSyntaxProvider> provider = NewSyntaxProvider(dialect);
        ASSERT_TRUE(provider) << dialect.toStdString();
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            const DiffCase &c = kCases[i];
            const QString sql = QString::fromUtf8(c.Sql);
            if (!ParsesInDialect(provider.get(), sql))
                continue;
            const std::string where = dialect.toStdString() + ", " + c.Kind + ": " + c.Sql;
            QString text;
            try {
                text = DiffModelText(provider.get(), sql);
            } catch (const std::exception &e) {
                ADD_FAILURE() << where << "\n" << e.what();
                continue;
            }
            ++loads;
            QString again;
            try {
                again = DiffModelText(provider.get(), text);
            } catch (const std::exception &e) {
                ADD_FAILURE() << where << "\nthe written text does not load: "
                              << text.toStdString() << "\n" << e.what();
                continue;
            }
            EXPECT_EQ(again, text) << where;
            written[{i, dialect.toStdString()}] = text;
        }
    }
    // Every statement of the table is read by some dialect, its servers' dialects among them.
    for (int i = 0; i < int(std::size(kCases)); ++i) {
        bool read = false;
        for (const auto &[key, text] : written)
            read = read || key.first == i;
        EXPECT_TRUE(read) << "no dialect reads: " << kCases[i].Sql;
    }

    int compared = 0;
    for (const MetaBackend *backend :
         UsableMetaBackends({TBackend::SQLite, TBackend::PostgreSQL, TBackend::MariaDB})) {
        std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
        ASSERT_TRUE(db->Connect()) << backend->Label.toStdString();
        DiffTables(*db);
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            const DiffCase &c = kCases[i];
            if (!(c.Servers & DiffServerBit(backend->Kind)))
                continue;
            const std::string where = backend->Label.toStdString() + ", " + c.Kind + ": " + c.Sql;
            const QStringList expected = DiffRows(*db, QString::fromUtf8(c.Sql), c);
            EXPECT_FALSE(expected.value(0).startsWith(QLatin1String("ERROR")))
                << where << "\n" << expected.value(0).toStdString();
            int dialects = 0;
            for (const std::string &dialect : DialectsOf(backend->Kind)) {
                const auto text = written.find({i, dialect});
                if (text == written.end())
                    continue;
                ++dialects;
                EXPECT_EQ(DiffRows(*db, text->second, c), expected)
                    << where << "\n" << dialect << " wrote: " << text->second.toStdString();
                ++compared;
            }
            EXPECT_GT(dialects, 0) << where << "\nnone of the server's dialects reads it";
        }
        for (const char *table : {"q1", "q2", "q3"})
            db->ExecuteQuery(QStringLiteral("drop table %1").arg(QLatin1String(table)),
                             qfNoResultSet);
        db->Disconnect();
    }
    std::cout << "[ DIFF     ] " << loads << " statements loaded and written; " << compared
              << " written texts compared by their rows" << std::endl;
}

namespace {

// Names read in quotes and sort keys given twice. mc holds a mixed-case pair where the server
// keeps both ("Name" and name on PostgreSQL); SQLite and MariaDB fold names and hold only Name.
const TRoadCase kKeptSpelling[] = {
    {"select a, b from q1 order by b desc, a, b", kOnAll, true},
    {"select c, a from q1 order by c, a desc, c desc, a", kOnAll, true},
    {"select \"Name\" from mc", kOnAll},
    {"select \"Total\" from (select 'x' as \"Total\") u3 cross join (select 'y' as total) u4",
     kOnPostgreSQL | kOnMariaDB},
    {"select x.name as \"Total\" from mc x", kOnAll},
    {"select \"Name\" as \"N\", count(*) as \"Count\" from mc group by \"Name\" "
     "order by \"N\" desc", kOnAll, true},
};

/// q1..q3 and mc on every server, for the table above.
void KeptSpellingTables(TODBCDatabase &db, TBackend kind)
{
    DiffTables(db);
    db.ExecuteQuery(QStringLiteral("drop table if exists mc"), qfNoResultSet);
    if (kind == TBackend::PostgreSQL) {
        db.ExecuteQuery(QStringLiteral("create table mc (\"Name\" varchar(8), name varchar(8))"),
                        qfNoResultSet);
        db.ExecuteQuery(QStringLiteral("insert into mc values ('upper', 'lower'), "
                                       "('upper', 'other')"),
                        qfNoResultSet);
    } else {
        db.ExecuteQuery(QStringLiteral("create table mc (Name varchar(8), id integer)"),
                        qfNoResultSet);
        db.ExecuteQuery(QStringLiteral("insert into mc values ('upper', 1), ('upper', 2), "
                                       "('other', 3)"),
                        qfNoResultSet);
    }
}

} // namespace

TEST(QbModelDifferential, NamesReadInQuotesAndRepeatedSortKeysKeepTheirMeaning)
{
    const std::vector<TRoadTable> tables = {
        {"q1", {"a", "b", "c"}},
        {"q2", {"a", "b", "c", "d"}},
        {"q3", {"a", "b"}},
        {"mc", {"Name", "name"}},
    };
    std::vector<std::unique_ptr<TODBCDatabase>> connections;
    std::vector<TRoadServer> servers;
    for (const MetaBackend *backend :
         UsableMetaBackends({TBackend::SQLite, TBackend::PostgreSQL, TBackend::MariaDB})) {
        connections.push_back(backend->NewDatabase());
        ASSERT_TRUE(connections.back()->Connect()) << backend->Label.toStdString();
        KeptSpellingTables(*connections.back(), backend->Kind);
        servers.push_back({backend->Kind, backend->Label, connections.back().get()});
    }
    const int checked = CheckDialogRoads("kept spelling", kKeptSpelling, std::size(kKeptSpelling),
                                         tables, servers);
    for (const std::unique_ptr<TODBCDatabase> &db : connections) {
        for (const char *table : {"q1", "q2", "q3", "mc"})
            db->ExecuteQuery(QStringLiteral("drop table %1").arg(QLatin1String(table)),
                             qfNoResultSet);
        db->Disconnect();
    }
    std::cout << "[ DIFF     ] kept spelling: " << checked
              << " written texts returned the original names and rows" << std::endl;
}
