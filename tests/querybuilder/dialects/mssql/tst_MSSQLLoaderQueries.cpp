// The catalog SELECTs the SQL Server metadata loader sends are SQL Server's own language at
// its generation: each must parse with the dialect, and its written text must parse to the
// same tree (a user opening such a query in the builder loses nothing).

#include "MSSQLTestSupport.h"

#include "metadata/mssql/MSSQLAggregates.h"
#include "metadata/mssql/MSSQLAssemblies.h"
#include "metadata/mssql/MSSQLDDLTriggers.h"
#include "metadata/mssql/MSSQLDefaults.h"
#include "metadata/mssql/MSSQLDomains.h"
#include "metadata/mssql/MSSQLFiles.h"
#include "metadata/mssql/MSSQLLists.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLPartitions.h"
#include "metadata/mssql/MSSQLProcedures.h"
#include "metadata/mssql/MSSQLSynonyms.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLUDFs.h"
#include "metadata/mssql/MSSQLUsers.h"
#include "metadata/mssql/MSSQLViews.h"
#include "metadata/mssql/MSSQLXMLSchemas.h"
#include "querybuilder/core/ztParser.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/qb/QbTreeDump.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qb;
using namespace qbtest;

namespace {

struct TLoaderQuery
{
    QString Origin;   ///< where it was recorded
    QString Sql;
    TztQBServerVersionMSSQL Level;
};

bool IsSelect(const QString &sql)
{
    static const QRegularExpression head(QStringLiteral("^\\s*(SELECT|WITH)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return head.match(sql).hasMatch();
}

/// The queries the metadata tests record per server generation ("-- name" and the query).
std::vector<TLoaderQuery> RecordedQueries()
{
    std::vector<TLoaderQuery> queries;
    const struct { int Version; TztQBServerVersionMSSQL Level; } files[] = {
        {8, svMSSQL2000}, {9, svMSSQL2005}, {16, svMSSQL2008}};
    for (const auto &file : files) {
        QFile f(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/metadata/mssql/expected/queries-%1.sql")
                    .arg(file.Version));
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << f.fileName().toStdString();
            continue;
        }
        QString name;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("-- ")))
                name = line.mid(3);
            else if (IsSelect(line))
                queries.push_back({QStringLiteral("%1 (%2)").arg(name).arg(file.Version), line,
                                   file.Level});
        }
    }
    return queries;
}

template <class TCollection>
void RefreshIgnoringMissingAnswers(TCollection &collection)
{
    try {
        collection.Refresh();
    } catch (const std::exception &) {
        // A fixture without an answer for a query fails it; the query is logged all the same.
    }
}

/// Every SELECT the loader sends while connecting and refreshing each kind of object, over
/// the fixture catalogs of SQL Server 2000 and 2005.
std::vector<TLoaderQuery> SentQueries()
{
    std::vector<TLoaderQuery> queries;
    const struct { const char *Generation; QStringList Files; TztQBServerVersionMSSQL Level; }
        generations[] = {
            {"2000",
             {"catalog2000.json", "binds2000.json", "constraints2000.json", "grants2000.json",
              "routines2000.json", "usage2000.json", "users2000.json", "files.json"},
             svMSSQL2000},
            {"2005",
             {"catalog2005.json", "assemblies2005.json", "binds2005.json",
              "constraints2005.json", "ddltriggers2005.json", "deps2005.json", "grants2005.json",
              "lists2005.json", "objectgrants2005.json", "partitions2005.json",
              "routines2005.json", "synonyms2005.json", "usage2005.json", "users2005.json",
              "xml2005.json", "files.json"},
             svMSSQL2005},
        };
    for (const auto &g : generations) {
        testsupport::TMSFixtureScope scope(g.Files);
        Meta::TMSDatabase db;
        if (!testsupport::ConnectFixtureDatabase(db)) {
            ADD_FAILURE() << "the " << g.Generation << " fixtures do not connect";
            continue;
        }
        RefreshIgnoringMissingAnswers(db.Tables());
        RefreshIgnoringMissingAnswers(db.Views());
        RefreshIgnoringMissingAnswers(db.Procedures());
        RefreshIgnoringMissingAnswers(db.UDFs());
        RefreshIgnoringMissingAnswers(db.Aggregates());
        RefreshIgnoringMissingAnswers(db.Domains());
        RefreshIgnoringMissingAnswers(db.Defaults());
        RefreshIgnoringMissingAnswers(db.Rules());
        RefreshIgnoringMissingAnswers(db.Users());
        RefreshIgnoringMissingAnswers(db.Schemas());
        RefreshIgnoringMissingAnswers(db.FileGroups());
        RefreshIgnoringMissingAnswers(db.Files());
        RefreshIgnoringMissingAnswers(db.TriggerList());
        RefreshIgnoringMissingAnswers(db.IndexList());
        if (g.Level >= svMSSQL2005) {
            RefreshIgnoringMissingAnswers(db.Assemblies());
            RefreshIgnoringMissingAnswers(db.Synonyms());
            RefreshIgnoringMissingAnswers(db.DDLTriggers());
            RefreshIgnoringMissingAnswers(db.PartitionFuncs());
            RefreshIgnoringMissingAnswers(db.PartitionSchemes());
            RefreshIgnoringMissingAnswers(db.XMLSchemaColls());
        }
        QStringList seen;
        for (const QString &sql : scope.Fixtures().Log())
            if (IsSelect(sql) && !seen.contains(sql)) {
                seen << sql;
                queries.push_back({QStringLiteral("sent to %1").arg(g.Generation), sql, g.Level});
            }
    }
    return queries;
}

/// The tree's dump as SQL Server compares names: the writer's default (names quoted only where
/// needed, function names in its keyword case) may drop brackets and change the case of a name,
/// which leaves the server's reading of it as it was.
QString ServerDump(const TastNodeBase *tree)
{
    QStringList lines = DumpTree(tree).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.contains(QLatin1String("TastTokenIdentifier '")))
            line = line.remove(QLatin1String(" CaseSensitive")).toLower();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(MSSQLLoaderQueries, EverySelectOfTheLoaderParsesAndItsWrittenTextParsesToTheSameTree)
{
    std::vector<TLoaderQuery> queries = RecordedQueries();
    const size_t recorded = queries.size();
    for (TLoaderQuery &q : SentQueries())
        queries.push_back(std::move(q));
    // Three generations of recorded queries, and a loader that reads many kinds of objects.
    ASSERT_GE(recorded, size_t(60));
    ASSERT_GE(queries.size() - recorded, size_t(40));

    int parsed = 0, refused = 0;
    for (const TLoaderQuery &q : queries) {
        SCOPED_TRACE(q.Origin.toStdString() + ": " + q.Sql.toStdString());
        MSSQLEnv env;
        env.Provider.SetServerVersion(q.Level);
        try {
            TastPtr<TSQLSelectStatement> tree = env.Parse(q.Sql);
            ASSERT_NE(tree.get(), nullptr);
            // Dumped before writing: the writer may add empty extenders it asks for.
            const QString before = ServerDump(tree.get());
            const QString written = WriteText(tree.get(), &env.Fast);
            TastPtr<TSQLSelectStatement> again = env.Parse(written);
            ASSERT_NE(again.get(), nullptr) << written.toStdString();
            const QString after = ServerDump(again.get());
            if (after != before) {
                // The first line that differs shows the fault; the whole dumps do not.
                const QStringList a = before.split(QLatin1Char('\n'));
                const QStringList b = after.split(QLatin1Char('\n'));
                int line = 0;
                while (line < a.size() && line < b.size() && a[line] == b[line])
                    ++line;
                ADD_FAILURE() << "written as\n  " << written.toStdString()
                              << "\nwhich parses to another tree from dump line " << line
                              << ":\n  " << a.value(line).toStdString() << "\nbecame\n  "
                              << b.value(line).toStdString();
                continue;
            }
            ++parsed;
        } catch (const EztSQLError &e) {
            // The old "::" call of a system table function is not in the dialect's FROM
            // grammar (its built-in sources are "@@" and OPENQUERY): refused at the first ":".
            if (q.Sql.contains(QLatin1String("FROM ::"))) {
                EXPECT_NE(std::string(e.what()).find("Unexpected token \":\""),
                          std::string::npos) << e.what();
                ++refused;
            } else {
                ADD_FAILURE() << e.what();
            }
        }
    }
    std::printf("[ loader   ] %d of %d SELECTs (%d recorded, %d sent) parse and round-trip, "
                "%d refused (\"FROM ::f()\")\n",
                parsed, int(queries.size()), int(recorded), int(queries.size() - recorded),
                refused);
    EXPECT_EQ(parsed + refused, int(queries.size()));
}
