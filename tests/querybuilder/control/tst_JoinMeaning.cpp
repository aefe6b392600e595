// Joins the model used to change the meaning of: WHERE conditions across outer joins, a table
// beside an alias of itself, names bound to functions, ON conditions across nested joins. Each
// statement is loaded as the wizard's query dialog loads it (offline, the dialect's provider;
// without metadata and with the tables' fields) in every dialect that parses it. The written
// text must read back to itself, and on the tests' PostgreSQL, MariaDB and SQLite it must
// return the column names and rows of the original.

#include "QbControlSupport.h"
#include "QbDialogRoads.h"
#include "QbNameMeaning.h"

#include "core/meta/DataSet.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbDialects.h"

#include "core/meta/DataSet.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace Qb;
using namespace qbtest;

namespace {

struct TMeaningCase
{
    const char *Sql;
    unsigned Servers = kOnAll;     ///< the servers that run the original
    const char *Kept = nullptr;  ///< the written text still holds this (any case, spacing, quotes)
};

// j1, j2, j3 (a, b, c): rows with and without partners in the other tables, and nulls.
const char *const kTables[] = {"j1", "j2", "j3"};
const char *const kRows[] = {
    "insert into j1 values (1, 1, 1), (2, 2, null), (3, 1, 2), (4, null, 3), (null, 2, 1), "
    "(6, 6, 6)",
    "insert into j2 values (1, 0, 1), (1, 5, 2), (2, 3, null), (3, 3, 3), (5, 1, 1), "
    "(6, 7, 6)",
    "insert into j3 values (1, 1, 1), (2, 1, 2), (3, 3, null), (6, 2, 1), (7, 7, 6)",
};

const TMeaningCase kOuterWhere[] = {
    // A WHERE condition across an outer join removes the rows the join filled with nulls; in
    // the ON clause it would keep them.
    {"select * from j1 left join j2 on j1.a = j2.a where j2.b <= j1.a", kOnAll,
     "where j2.b <= j1.a"},
    {"select * from j2 right join j1 on j1.a = j2.a where j2.b <= j1.a", kOnAll,
     "where j2.b <= j1.a"},
    {"select * from j1 full join j2 on j1.a = j2.a where j1.b = j2.c", kOnSQLite | kOnPostgreSQL,
     "where j1.b = j2.c"},
    {"select * from j1 left join j2 on j1.a = j2.a left join j3 on j3.a = j2.a "
     "where j3.b = j1.b", kOnAll, "where j3.b = j1.b"},
    // The join it would land in is inner, but one end is null-filled by an earlier join.
    {"select * from j1 left join j2 on j1.a = j2.a inner join j3 on j3.a = j1.a "
     "where j2.b = j3.c", kOnAll, "where j2.b = j3.c"},
    // ... or by a later RIGHT join.
    {"select * from j1 inner join j2 on j1.a = j2.a right join j3 on j3.a = j2.a "
     "where j1.c = j2.c", kOnAll, "where j1.c = j2.c"},
    // Nested joins: the group is null-filled as a whole.
    {"select * from j1 left join (j2 inner join j3 on j2.a = j3.a) on j1.a = j2.a "
     "where j2.b = j3.b", kOnAll, "where j2.b = j3.b"},
    {"select * from j1 left join (j2 left join j3 on j2.a = j3.a) on j1.b = j2.b "
     "where j1.a = j3.c", kOnAll, "where j1.a = j3.c"},
    // Through derived tables and WITH items.
    {"select * from j1 left join (select a as c from j2) s on 1 = 1 where j1.a = s.c", kOnAll,
     "where j1.a = s.c"},
    {"select * from j1 left join (select b, c from j3) s on j1.b = s.b where j1.a = s.c", kOnAll,
     "where j1.a = s.c"},
    {"with w as (select a, b from j2) select * from j1 left join w on w.a = j1.a "
     "where w.b = j1.b", kOnAll, "where w.b = j1.b"},
    // Comma items beside an outer join.
    {"select * from j3, j1 left join j2 on j1.a = j2.a where j3.a = j2.b", kOnAll,
     "where j3.a = j2.b"},
    {"select * from j3 a left join (j2 b cross join j1 c) on c.c = b.a where c.b <= a.b", kOnAll,
     "where c.b <= a.b"},
    // In sub-queries.
    {"select * from j1 where exists (select 1 from j2 left join j3 on j3.a = j2.a "
     "where j3.b = j2.b and j2.a = j1.a)", kOnAll, "where j3.b = j2.b"},
    {"select j1.a, (select max(j3.c) from j3 left join j2 on j2.a = j3.a where j2.b = j3.b) "
     "from j1", kOnAll, "where j2.b = j3.b"},
    {"select * from j1 left join j2 on j1.a = j2.a union all select * from j1 inner join j2 "
     "on j1.b = j2.b where j1.c = j2.c"},
    {"with w (x, y) as (select a, b from j1 where a > 1), v as (select a, c from j2) "
     "select w.x, v.c from w inner join v on v.a = w.x left join j3 on j3.a = w.y "
     "where j3.b = v.c", kOnAll, "where j3.b = v.c"},
    // Where no table can be null-filled the condition may join: the rows stay the same.
    {"select * from j1, j2 where j1.a = j2.a"},
    {"select * from j1, j2, j3 where j1.a = j2.a and j2.b = j3.b and j1.c > 0"},
    {"select * from j1 inner join j2 on j1.a = j2.a left join j3 on j3.a = j1.a "
     "where j1.b = j2.c"},
    {"select * from j1 cross join j2 where j1.a = j2.a"},
    {"select * from (j1 inner join j2 on j1.a = j2.a) left join j3 on j3.a = j2.a "
     "where j1.b = j2.b"},
    // Comma items between the two ends are joined too, whatever the order of the conditions.
    {"select * from j1, j2, j3 where j3.a = j1.a and j2.b = j3.b"},
    {"select a.c, c.a from j2 a inner join j1 b on b.a <= b.c, j3 c inner join j3 d "
     "on d.c > 1 where b.a <> d.b and c.c <> b.b"},
    {"select s.a, t.b from (select a, b from j1) s, (select b, c from j2 where c > 0) t "
     "where s.b = t.b and s.a > 1"},
};

const TMeaningCase kSelfJoins[] = {
    // A table and an alias of it: each reference stays with the FROM item it names.
    {"select j1.*, j2.*, t3.a from j1 left join j2 on j1.a = j2.a left join j1 as t3 "
     "on j2.a = t3.a", kOnAll, "select j1.*, j2.*, t3.a"},
    {"select t3.*, j1.a from j1 as t3 left join j1 on j1.a = t3.b", kOnAll, "select t3.*, j1.a"},
    {"select j1.a, x.b from j1 x, j1 where x.a = j1.b and j1.c > 0"},
    {"select j1.*, x.* from j1 inner join j1 x on x.a = j1.b", kOnAll, "select j1.*, x.*"},
    {"select j1.a from j1 where exists (select 1 from j1 as y where y.a = j1.b)"},
    {"select j1.* from j2 inner join j1 on j1.a = j2.a where exists "
     "(select j1.b from j3 as j1 where j1.b = j2.b)", kOnAll, "select j1.*"},
};

const TMeaningCase kStableJoins[] = {
    // An ON condition with parts the model keeps as links of their own and a rest.
    {"select * from j1 inner join j2 on j1.c > 1 where j1.b = j2.b"},
    {"select * from j1 inner join j2 on 1 = 1 where j1.a = j2.a"},
    {"select * from j1 left join j2 on j1.c > 1 and j1.a = j2.a and j2.b < 4"},
    {"select * from j1 left join j2 on j1.a = j2.a left join j3 on j1.b = j2.b + j3.c "
     "and j3.a = j1.a"},
    // Chains of outer and inner joins, nested groups, ON conditions naming tables of several
    // levels.
    {"select * from j1 left join (j2 inner join j3 on j2.a = j3.a) on j1.a = j2.b "
     "left join j1 t4 on t4.a = j3.b and t4.b = j1.b"},
    {"select * from j1 inner join (j2 left join j3 on j2.a = j3.a) on j1.a = j3.b "
     "and j1.b = j2.b"},
    {"select * from (j1 inner join j2 on j1.a = j2.a) left join (j3 inner join j1 t4 "
     "on j3.a = t4.a) on j3.b = j2.b and t4.c = j1.c left join j2 t5 on t5.a = t4.a"},
    {"select * from j1 left join j2 on j1.a = j2.a left join j3 on j2.b = j3.b "
     "and j1.c = j3.c inner join j1 t4 on t4.a = j1.a and t4.b = j3.a"},
    {"select * from j1 a left join (j2 b left join (j3 c inner join j1 d on c.a = d.a) "
     "on b.a = c.b and b.b = d.b) on a.a = b.c"},
    {"select * from j1 a left join j2 b on a.a = b.a right join j3 c on c.a = b.b", kOnAll},
    {"select * from j1 a full join j2 b on a.a = b.a left join j3 c on c.a = a.b "
     "and c.b = b.b", kOnSQLite | kOnPostgreSQL},
    {"select * from j1 a inner join j2 b on a.a = b.a inner join (j3 c inner join j1 d "
     "on c.a = d.a) on c.b = b.b and d.b = a.b"},
    {"select * from j1 a left join j2 b on a.a = b.a inner join j3 c on c.b = b.b "
     "left join j1 d on d.a = c.a and d.b = a.b"},
    {"select * from j1 inner join j2 left join j3 on j2.a = j3.a on j1.a = j2.a",
     kOnPostgreSQL | kOnMariaDB},
    // Reordered items would change the columns of "*".
    {"select * from j3 a inner join (j3 b cross join (j1 c inner join j2 d on d.c <= c.c)) "
     "on b.a <> c.b where d.b <> a.c"},
    {"select * from j1 a cross join (j2 b inner join j3 c on c.c = b.c) where c.a = a.a"},
    // Names bound to a function without an alias.
    {"select * from get_dates(1, 2) plan (get_dates natural)", kOnNone,
     "plan (get_dates natural)"},
    {"select generate_series.* from generate_series(1, 3)", kOnPostgreSQL,
     "select generate_series.*"},
    {"select generate_series.generate_series from generate_series(1, 3) "
     "where generate_series > 1", kOnPostgreSQL},
    // WITH items and derived tables joined at several levels.
    {"with w as (select a, b from j2 where b > 0), v as (select a, c from j3) "
     "select * from w inner join j1 on j1.a = w.a left join v on v.a = w.b and v.c = j1.c"},
    {"select * from (select a, b from j1) x left join (select a, c from j2) y on x.a = y.a "
     "inner join (select b, c from j3) z on z.b = x.b where y.c = z.c"},
};

/// A connected back end with j1..j3 made once per program.
struct TRowServer
{
    const MetaBackend *Backend;
    std::unique_ptr<TODBCDatabase> Db;
};

std::vector<TRowServer> &RowServers()
{
    static std::vector<TRowServer> servers;
    static bool made = false;
    if (made)
        return servers;
    made = true;
    for (const MetaBackend *backend :
         UsableMetaBackends({TBackend::SQLite, TBackend::PostgreSQL, TBackend::MariaDB})) {
        TRowServer server{backend, backend->NewDatabase()};
        if (!server.Db->Connect()) {
            ADD_FAILURE() << backend->Label.toStdString() << ": no connection";
            continue;
        }
        for (const char *table : kTables) {
            server.Db->ExecuteQuery(QStringLiteral("drop table if exists ") + table,
                                    qfNoResultSet);
            server.Db->ExecuteQuery(
                QStringLiteral("create table %1 (a integer, b integer, c integer)").arg(table),
                qfNoResultSet);
        }
        for (const char *rows : kRows)
            server.Db->ExecuteQuery(QString::fromUtf8(rows), qfNoResultSet);
        servers.push_back(std::move(server));
    }
    return servers;
}

/// The column names and the rows in a fixed order (none of the statements orders them).
QStringList SortedRows(TODBCDatabase &db, const QString &sql)
{
    return NamedRowsOrError(db, sql, false);
}

/// The model's text of \a sql in a builder of \a provider, offline as the wizard's dialog
/// reads it; with \a fields the metadata knows j1..j3 and their columns.
QString ModelText(TztBaseSyntaxProvider *provider, bool fields, const QString &sql)
{
    TztQueryBuilder qb;
    qb.SetWorkOffline(true);
    qb.SetSyntaxProvider(provider);
    if (fields)
        for (const char *name : kTables) {
            auto *table = new TztMetadataTable(qb.MetadataContainer(), qb.SQLContext());
            TastPtr<TastTokenIdentifier> id(
                qb.SQLContext()->ParseIdentifierQuoted(QString::fromUtf8(name)));
            table->SetObjectName(id.get());
            for (const char *field : {"a", "b", "c"})
                table->GetFields()->AddFieldByNameStr(QString::fromUtf8(field))->FieldType =
                    ftInteger;
            table->GetFields()->Loaded = true;
            qb.MetadataContainer()->AddObject(table);
        }
    qb.SetSQL(sql);
    return qb.GetSQL();
}

/// The text in lower case, on one line and without the quotes a dialect puts around names.
QString Simplified(const QString &text)
{
    QString plain = text.simplified().toLower();
    plain.remove(QRegularExpression(QStringLiteral("[\\[\\]\"`]")));
    return plain;
}

/// Runs \a cases through every dialect; answers how many written texts returned the rows.
int CheckMeaning(const char *table, const TMeaningCase *cases, size_t count)
{
    std::vector<TRowServer> &servers = RowServers();
    int checked = 0;
    for (size_t i = 0; i < count; ++i) {
        const TMeaningCase &c = cases[i];
        const QString sql = QString::fromUtf8(c.Sql);
        std::map<const TRowServer *, QStringList> original;
        for (TRowServer &server : servers) {
            if (!(c.Servers & ServerBitOf(server.Backend->Kind)))
                continue;
            original[&server] = SortedRows(*server.Db, sql);
            EXPECT_FALSE(original[&server].value(0).startsWith(QLatin1String("ERROR")))
                << table << ", " << server.Backend->Label.toStdString() << " refuses the "
                << "original: " << c.Sql << "\n" << original[&server].value(0).toStdString();
        }
        const auto reading = ProductDialectsReading(sql);
        for (const auto &[dialect, provider] : reading) {
            for (const bool fields : {false, true}) {
                const std::string where = std::string(table) + ", " + dialect.toStdString()
                                          + (fields ? " with fields: " : ": ") + c.Sql;
                QString text;
                QString again;
                try {
                    text = ModelText(provider.get(), fields, sql);
                    again = ModelText(provider.get(), fields, text);
                } catch (const std::exception &e) {
                    ADD_FAILURE() << where << "\n" << text.toStdString() << "\n" << e.what();
                    continue;
                }
                EXPECT_EQ(again, text) << where;
                if (c.Kept) {
                    EXPECT_TRUE(Simplified(text).contains(Simplified(QString::fromUtf8(c.Kept))))
                        << where << "\n" << text.toStdString();
                }
                for (TRowServer &server : servers) {
                    auto expected = original.find(&server);
                    if (expected == original.end()
                        || !DialectsRunOn(server.Backend->Kind).contains(dialect))
                        continue;
                    EXPECT_EQ(SortedRows(*server.Db, text), expected->second)
                        << where << "\n" << server.Backend->Label.toStdString() << ": "
                        << text.toStdString();
                    ++checked;
                }
            }
        }
        EXPECT_FALSE(reading.empty()) << table << ": no dialect parses " << c.Sql;
    }
    return checked;
}

void Report(const char *table, int checked)
{
    std::cout << "[ MEANING  ] " << table << ": " << checked
              << " written texts returned the original rows" << std::endl;
}

} // namespace

TEST(QbJoinMeaning, WhereConditionsAcrossOuterJoinsStayInWhere)
{
    const int checked = CheckMeaning("outer joins", kOuterWhere, std::size(kOuterWhere));
    Report("outer joins", checked);
}

TEST(QbJoinMeaning, EveryReferenceKeepsTheItemItNamed)
{
    const int checked = CheckMeaning("self-joins", kSelfJoins, std::size(kSelfJoins));
    Report("self-joins", checked);
}

TEST(QbJoinMeaning, JoinTreesReadBackToThemselves)
{
    const int checked = CheckMeaning("join trees", kStableJoins, std::size(kStableJoins));
    Report("join trees", checked);
}

namespace {

// Conditions the first load simplified or split otherwise than the second: a double negation
// and brackets around a WHERE join, a negated group beside the links of an ON clause.
const TRoadCase kReadBack[] = {
    {"select j1.a, j3.b from j1, j3 where not (not (j1.a = j3.a))"},
    {"select j1.a, j3.b from j1 cross join j3 where ((j3.b = 1) and (j1.a = j3.c))"},
    {"select * from j1 inner join j2 on not (j1.b = 3 or j2.b >= j1.a) and j1.c = j2.c"},
    {"select * from j1 inner join j2 on not (j1.b = 3 or j2.b >= j1.a) where j1.c = j2.c"},
    {"select * from j1 inner join j2 on j1.a = j2.a where not (not (j1.b = j2.b)) and j1.c > 0"},
};

} // namespace

TEST(QbJoinMeaning, EveryRoadReadsItsOwnTextBack)
{
    std::vector<TRoadServer> servers;
    for (TRowServer &server : RowServers())
        servers.push_back({server.Backend->Kind, server.Backend->Label, server.Db.get()});
    std::vector<TRoadTable> tables;
    for (const char *name : kTables)
        tables.push_back({name, {"a", "b", "c"}});
    const int checked =
        CheckDialogRoads("read back", kReadBack, std::size(kReadBack), tables, servers);
    Report("read back", checked);
}

// ---- names bound where the server binds them ------------------------------------------------

namespace {

struct TBindingCase
{
    const char *Sql;
    unsigned Servers = kOnAll;   ///< the servers that run the original
    bool Ordered = false;        ///< the rows' order is part of the meaning
};

// Over n1(a, b, c), n2(a, b, d), n3(a, c, e) (QbNameMeaning.h): columns shared by two tables.
const TBindingCase kBindingCases[] = {
    // A qualified column beside an output alias of its name stays qualified.
    {"select n1.c, max(n2.b) as b from n1 inner join n2 on n1.a = n2.a group by n1.c "
     "having max(n2.b) > 1"},
    {"select x.a as c from n3 x order by x.c, x.a", kOnAll, true},
    {"select n1.c as c, n3.c as c from n1, n3 where n1.a = n3.a group by n1.c, n3.c "
     "having n1.c < 3"},
    {"select n2.b as a, n2.a from n2 order by n2.a, n2.b", kOnAll, true},
    // Offline: a bare name in a sub-query or a nested join's ON is the inner table's, whose
    // columns the model does not know, not the outer derived table's.
    {"select (select max(a) from n3) as m from (select b as a from n1) x"},
    {"select * from (select b as a from n1) x where exists (select 1 from n3 where a = 6)"},
    {"with w as (select b as a from n1) select (select max(a) from n3) as m from w"},
    {"select x.e, n3.a, n2.d from (select b as e from n1) x inner join (n3 inner join n2 "
     "on e = n2.b) on x.e = n3.c"},
    {"select x.d, n3.a from (select c as d from n1) x, n3 inner join n2 on d = n3.a",
     kOnPostgreSQL | kOnMariaDB},
    // Offline: comma items joined by a WHERE condition would widen a later ON's scope.
    {"select * from n1, n3 inner join n2 on b = 1 where n1.a = n3.a", kOnPostgreSQL | kOnMariaDB},
    {"select * from n1, n2, n3 inner join n2 y on d = 1 where n1.a = n3.a",
     kOnPostgreSQL | kOnMariaDB},
    // With fields: a bare name of an output column of "*", "t.*" or a plain column is that
    // column, in ORDER BY and GROUP BY too.
    {"select n1.* from n1 inner join n3 on n1.a = n3.a order by c, 1, 2", kOnAll, true},
    {"select x.*, y.e from n1 x inner join n3 y on x.a = y.a order by c, 1, 2", kOnAll, true},
    {"select n1.c from n1 inner join n3 on n1.a = n3.a order by c, 1", kOnPostgreSQL | kOnMariaDB,
     true},
    {"select x.c as c, count(*) as n from n1 x cross join n3 y group by c", kOnMariaDB},
    // A bare name of an outer source that a nearer source hides by its name stays bare.
    {"select *, (select min(a) from n2 where c < 6) as t from n3 as n2"},
    // A derived table's column is named by its own name, whatever qualified it: "n2" is not
    // n2 where quoted names keep their case.
    {"select w.b, n2.d from n2 inner join (select \"n2\".a, n2.b from \"n2\") w on n2.b = w.b",
     kOnPostgreSQL},
    // The ORDER BY after a union's last SELECT sorts the union by its output columns.
    {"select n1.b, n1.a from n1 union select n2.d, n2.a from n2 order by b, 2", kOnAll, true},
};

} // namespace

TEST(QbJoinMeaning, NamesAreBoundWhereTheServerBindsThem)
{
    TNameTally all;
    for (const TBindingCase &c : kBindingCases) {
        const QString sql = QString::fromUtf8(c.Sql);
        TNameTally tally;
        EXPECT_GT(CheckStableEverywhere(sql, tally), 0) << "no dialect reads: " << c.Sql;
        for (TNameServer &server : NameServers()) {
            if (!(c.Servers & server.Bit))
                continue;
            const int refused = tally.ServerRefused;
            CheckOnServer(server, sql, c.Ordered, tally);
            EXPECT_EQ(tally.ServerRefused, refused)
                << server.Label().toStdString() << " refuses the original: " << c.Sql << "\n"
                << AskServer(*server.Db, sql, c.Ordered).Error.toStdString();
        }
        if (!tally.Faults.isEmpty())
            ADD_FAILURE() << c.Sql << "\n" << tally.Summary().toStdString() << "\n"
                          << tally.Faults.mid(0, 3).join("\n").toStdString();
        all.Add(tally);
    }
    std::cout << "[ MEANING  ] bound names: " << all.Summary().toStdString() << std::endl;
}
