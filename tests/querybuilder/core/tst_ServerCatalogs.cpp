// The catalog queries of the servers that do not run here (SQL Server, Sybase, Access,
// Oracle, DB2, Informix), checked against a provider that records the SQL it is sent and
// answers with canned rows; and the fetchers' row rules on canned rows.

#include "QbServers.h"

#include "querybuilder/core/ztMetadataFetchers.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztServerMetadata.h"

#include "core/meta/DataSet.h"
#include "core/system/CoreExceptions.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// A context of the test dialect over a recording provider, with a container.
struct Canned : QbModel
{
    // Catalog names and names written in the tests compare alike (no case folding).
    Canned()
    {
        // Env is inherited and its Provider is the dialect's syntax provider, not the recording
        // Provider declared at the end of this struct.
        Env.Provider.SetIdentCaseSens(icsNonSensitive);
        Env.Context.SetMetadataProvider(&Provider);
    }
    // Provider is a member here while Env sits in the base, so Provider is destroyed first.
    // Detaching it in the destructor body keeps the context from holding a pointer to a destroyed
    // provider.
    ~Canned() { Env.Context.SetMetadataProvider(nullptr); }
    TztBaseSQLContext *Ctx() { return &Env.Context; }
    // Renders the container as "kind:schema.name" in container order, with "!" added to system
    // objects, for example "table:SYS.DUAL!". Tests compare the whole list, so a changed load
    // order fails as well as a missing or extra object.
    QStringList Names()
    {
        QStringList out;
        for (int i = 0; i < Container.GetObjectCount(); ++i) {
            TztMetadataObject *o = Container.GetObject(i);
            out << o->GetKindName() + QLatin1Char(':') + o->GetSchemaNameStr() + QLatin1Char('.')
                       + o->GetObjectNameStr() + (o->System ? QStringLiteral("!") : QString());
        }
        return out;
    }
    // Records the statements it is sent in Sent and picks a canned reply by a piece of the
    // statement's text: an entry for "sp_databases" answers "EXEC sp_databases". Answer and Fail
    // return the provider, so entries can be chained.
    TRecordingMetadataProvider Provider;
};

// Start of the loaders' probe statements. Tests answer it with a dummy_value column and no rows
// and the loads still succeed, so a probe that runs is enough and needs no row.
const QString Exists = QStringLiteral("select 1 as dummy_value from ");

} // namespace

// The probes share one set of codes, seen across these tests: 0 when the query fails, 1 when the
// answer is not from the wanted server, 2 when it is, and 3 when the provider may not execute SQL.
TEST(QbServerCatalogs, WithoutSqlEveryProbeSaysSoAndNothingLoads)
{
    Canned c;
    // No canned answers are registered, so the results below come from this flag and not from a
    // failing query.
    c.Provider.ExecSQLAllowed = false;
    for (int code : {MSSQLIsSupportConnectedServer(&c.Provider),
                     SybaseIsSupportConnectedServer(&c.Provider),
                     MSAccessIsSupportConnectedServer(&c.Provider),
                     MySQLIsSupportConnectedServer(&c.Provider),
                     OracleIsSupportConnectedServer(&c.Provider),
                     PostgreSQLIsSupportConnectedServer(&c.Provider),
                     InterbaseIsSupportConnectedServer(&c.Provider),
                     DB2IsSupportConnectedServer(&c.Provider),
                     InformixIsSupportConnectedServer(&c.Provider),
                     SQLiteIsSupportConnectedServer(&c.Provider)})
        EXPECT_EQ(code, 3);
    // Without SQL, an object load and a relation load report false instead of throwing.
    EXPECT_FALSE(MSSQLLoadMetadataObjects(c.Ctx(), &c.Container, nullptr, nullptr));
    EXPECT_FALSE(OracleLoadMetadataRelations(c.Ctx(), &c.Container, nullptr, nullptr));
    EXPECT_EQ(SQL92GetDefaultDatabaseName(c.Ctx()), nullptr);
    // 9 is the assumed version when none can be read; the version test below gets the same number
    // when no answer is canned for the version query.
    EXPECT_EQ(MSSQLGetServerMajorVersion(&c.Provider), 9);
    // The flag has to be checked before a statement goes out. A call that tried the query first
    // and then handled the error would leave an entry in Sent.
    EXPECT_TRUE(c.Provider.Sent.isEmpty());
}

// Covers three steps that build on each other: recognising the server from sp_server_info, mapping
// its reported version, and choosing the database list query that suits the version.
TEST(QbServerCatalogs, SqlServerProbeVersionAndFallbacks)
{
    struct Probe
    {
        // When true, the sp_server_info call itself fails and text serves just as an empty label
        // in the failure message.
        bool fail;
        const char *text;
        int code;
    };
    // The server name is matched without regard to case, so both spellings of Microsoft SQL Server
    // give 2. Another server's name gives 1, and a refused call gives 0, which keeps "not this
    // server" apart from "could not ask".
    for (const Probe &p : {Probe{false, "Microsoft SQL Server", 2}, Probe{false, "microsoft sql "
                                                                                 "server", 2},
                           Probe{false, "Adaptive Server", 1}, Probe{true, "", 0}}) {
        // A new context per case, so a canned reply of one case can't answer the next.
        Canned c;
        if (p.fail)
            c.Provider.Fail(QStringLiteral("sp_server_info"));
        else
            c.Provider.Answer(QStringLiteral("sp_server_info"),
                              {"attribute_id", "attribute_value"},
                              {{1, QString::fromUtf8(p.text)}});
        EXPECT_EQ(MSSQLIsSupportConnectedServer(&c.Provider), p.code) << p.text;
    }
    // Reported versions are held to the range 7 to 10: 6 becomes 7 and 11 becomes 10, while 7, 8
    // and 10 pass unchanged. The -1 entry stands for a server that gives no version, which maps to
    // 9.
    for (auto [reported, mapped] :
         {std::pair{6, 7}, {7, 7}, {8, 8}, {10, 10}, {11, 10}, {-1, 9}}) {
        Canned c;
        // For -1 nothing is registered, so the version query gets no canned reply.
        if (reported >= 0)
            c.Provider.Answer(QStringLiteral("@@microsoftversion"), {"VersionMajor"},
                              {{reported}});
        EXPECT_EQ(MSSQLGetServerMajorVersion(&c.Provider), mapped) << reported;
    }

    // Version 9: master.sys.databases, then master.dbo.sysdatabases, then sp_databases.
    Canned c;
    // The first two sources are refused and the third answers. An error in one source must
    // therefore be swallowed and lead to the next, not end the load.
    c.Provider.Answer(QStringLiteral("@@microsoftversion"), {"VersionMajor"}, {{9}})
        .Fail(QStringLiteral("master.sys.databases"))
        .Fail(QStringLiteral("master.dbo.sysdatabases"))
        .Answer(QStringLiteral("sp_databases"), {"DATABASE_NAME", "DATABASE_SIZE"},
                {{"shop", 1}, {"hr", 2}});
    TSQLQualifiedNamesList list(c.Ctx());
    EXPECT_TRUE(MSSQLGetDatabasesList(c.Ctx(), list));
    // Both rows of sp_databases arrive, and its extra DATABASE_SIZE column does no harm.
    EXPECT_EQ(list.Count(), 2);
    const QStringList q = c.Provider.Queries();
    // One version query and three attempts. This is an ASSERT because the lines below index up to
    // q[3].
    ASSERT_EQ(q.size(), 4);
    EXPECT_TRUE(q[1].contains(QLatin1String("master.sys.databases")));
    EXPECT_TRUE(q[2].contains(QLatin1String("master.dbo.sysdatabases")));
    EXPECT_EQ(q[3], QStringLiteral("EXEC sp_databases"));
}

TEST(QbServerCatalogs, SqlServerObjectsTryBothProcedureFormsThenTheInformationSchema)
{
    // The rows below give their values in this column order: database, owner, name, type.
    const QStringList tableColumns{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE"};
    {
        // "exec" refused, the form without it answers: tables, views, system objects.
        Canned c;
        // The refused text contains the answered one, so both entries fit the "exec" form. The
        // refusal is listed first, and the shorter form then fits the answer alone.
        c.Provider.Fail(QStringLiteral("exec dbo.sp_tables"))
            .Answer(QStringLiteral("dbo.sp_tables"), tableColumns,
                    {{"shop", "dbo", "orders", "TABLE"},
                     {"shop", "dbo", "v_orders", "VIEW"},
                     {"shop", "sys", "objects", "SYSTEM VIEW"},
                     {"shop", "INFORMATION_SCHEMA", "TABLES", "VIEW"}})
            .Answer(QStringLiteral("@@microsoftversion"), {"VersionMajor"}, {{8}})
            .Answer(Exists, {"dummy_value"});
        EXPECT_TRUE(MSSQLLoadMetadataObjects(c.Ctx(), &c.Container, nullptr, nullptr));
        // System by type; the "[sys]" and "[INFORMATION_SCHEMA]" system schemas are bracket
        // identifiers, which only the SQL Server dialect reads.
        EXPECT_EQ(c.Names(), QStringList({"table:dbo.orders", "view:dbo.v_orders",
                                          "view:sys.objects!", "view:INFORMATION_SCHEMA.TABLES"}));
        // Version 8 reads table-valued functions from dbo.sysobjects; no synonyms.
        EXPECT_EQ(c.Provider.Queries().filter(QStringLiteral("dbo.sysobjects AS udf")).size(), 1);
        // Version 8 was canned above, so a synonym query here would mean that the version was
        // ignored.
        EXPECT_EQ(c.Provider.Queries().filter(QStringLiteral("sys.synonyms")).size(), 0);
    }
    {
        // Both forms fail: the information schema, and no procedures or synonyms.
        Canned c;
        // This text occurs in both procedure forms, so one entry refuses them both.
        c.Provider.Fail(QStringLiteral("sp_tables"))
            .Answer(QStringLiteral("from INFORMATION_SCHEMA.TABLES"),
                    {"TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
                    {{"dbo", "orders", "BASE TABLE"}})
            .Answer(Exists, {"dummy_value"});
        EXPECT_TRUE(MSSQLLoadMetadataObjects(c.Ctx(), &c.Container, nullptr, nullptr));
        // The information schema's "BASE TABLE" gives the same kind as "TABLE" from the procedure.
        EXPECT_EQ(c.Names(), QStringList({"table:dbo.orders"}));
        // The functions query names its source udf, so finding no such text shows that functions
        // were not asked for.
        EXPECT_EQ(c.Provider.Queries().filter(QStringLiteral("udf")).size(), 0);
    }
}

// The loader compares the requested database with the server's current catalog, canned as "shop".
// For the same name the information schema is read unprefixed and without a condition; for another
// one the name is added both as a prefix and as a TABLE_CATALOG condition.
TEST(QbServerCatalogs, Sql92PrefixAndCatalogCondition)
{
    Canned c;
    c.Provider.Answer(Exists, {"dummy_value"})
        .Answer(QStringLiteral("as CATALOG_NAME"), {"CATALOG_NAME"}, {{"shop"}})
        .Answer(QStringLiteral("information_schema.tables"), {"TABLE_SCHEMA", "TABLE_NAME",
                                                              "TABLE_TYPE"});
    // Names the current catalog, so the statement must end right after the view name, with no
    // where part.
    TastPtr<TSQLQualifiedName> same(new TSQLQualifiedName(c.Ctx()));
    same->AppendIdentifier(QStringLiteral("shop"), false);
    EXPECT_TRUE(SQL92LoadMetadataObjects(c.Ctx(), &c.Container, nullptr, same.get()));
    EXPECT_TRUE(
        c.Provider.Queries().last().endsWith(QLatin1String("from information_schema.views")));
    TastPtr<TSQLQualifiedName> other(new TSQLQualifiedName(c.Ctx()));
    // The apostrophe matters because the name enters the SQL twice under different quoting rules.
    // As an identifier it is put in double quotes and left as it is; as a string literal its
    // apostrophe is doubled, giving 'it''s'.
    other->AppendIdentifier(QStringLiteral("it's"), true);
    // Forgets the first load's statements, so the last query below can come from the second load
    // alone.
    c.Provider.Sent.clear();
    EXPECT_TRUE(SQL92LoadMetadataObjects(c.Ctx(), &c.Container, nullptr, other.get()));
    EXPECT_TRUE(c.Provider.Queries().last().endsWith(
        QLatin1String("from \"it's\".information_schema.views where TABLE_CATALOG='it''s'")))
        << c.Provider.Queries().last().toStdString();
}

TEST(QbServerCatalogs, SybaseAndAccess)
{
    Canned c;
    // Both identifying queries are answered here, xp_msver and @@version. The foreign key answer
    // has columns but no rows, and the relation load still returns true: finding no relations is
    // not a failure.
    c.Provider.Answer(QStringLiteral("xp_msver"), {"v"}, {{"Sybase, Inc."}})
        .Answer(QStringLiteral("@@version"), {"v"}, {{"Adaptive Server Enterprise/15"}})
        .Answer(QStringLiteral("DB_NAME(DB_ID())"), {"v"}, {{"shop"}})
        .Answer(QStringLiteral("SYSFOREIGNKEY"), {"PK_SCHEMA_NAME", "PK_TABLE_NAME",
                                                  "PK_FIELD_NAME", "FK_SCHEMA_NAME",
                                                  "FK_TABLE_NAME", "FK_FIELD_NAME",
                                                  "FOREIGN_KEY_ID"});
    EXPECT_EQ(SybaseIsSupportConnectedServer(&c.Provider), 2);
    // A server answering both tests is SQL Anywhere.
    EXPECT_TRUE(SybaseLoadMetadataRelations(c.Ctx(), &c.Container, nullptr, nullptr));
    // The choice of server shows in the catalog that is read: SYSFOREIGNKEY is queried once and
    // sysreferences not at all.
    EXPECT_EQ(c.Provider.Queries().filter(QStringLiteral("sysreferences")).size(), 0);
    EXPECT_EQ(c.Provider.Queries().filter(QStringLiteral("SYSFOREIGNKEY")).size(), 1);

    // For Access the row count decides. The AccessDate query succeeds both times, but an empty
    // result gives 1 and one row gives 2.
    for (auto [rows, code] : {std::pair{0, 1}, {1, 2}}) {
        Canned a;
        std::vector<std::vector<QVariant>> r;
        if (rows)
            r.push_back({QStringLiteral("2001-01-01")});
        a.Provider.Answer(QStringLiteral("AccessDate"), {"AccessDate"}, r);
        EXPECT_EQ(MSAccessIsSupportConnectedServer(&a.Provider), code);
    }
}

TEST(QbServerCatalogs, MySqlVersionTexts)
{
    // The values follow major * 10000 + minor * 100 + patch, where a one-digit minor or patch is
    // filled with a zero on its right. 5.5.8 is 50000 + 50 * 100 + 80 = 55080, and 10.11.6 is
    // 100000 + 1100 + 60 = 101160. Missing parts count as zero, and text after the numbers, such
    // as "-log", is ignored.
    const std::pair<const char *, int> cases[] = {
        {"5.0.45-log", 50045}, {"4.1.22", 41022},           {"5.1.30", 51030}, {"5.5.8", 55080},
        {"5", 50000},          {"10.11.6-MariaDB", 101160}, {"5.10", 51000}};
    for (auto [text, value] : cases)
        EXPECT_EQ(MySQLParseServerVersion(QString::fromUtf8(text)), value) << text;
    // A text with no leading number is an error for the parser, not version 0.
    EXPECT_THROW(MySQLParseServerVersion(QStringLiteral("none")), Exception);
    Canned c;
    c.Provider.Answer(QStringLiteral("version()"), {"v"}, {{"unknown"}});
    // The getter does not pass such an error on: an unreadable version text gives the fallback
    // 30000.
    EXPECT_EQ(MySQLGetServerVersion(&c.Provider), 30000);
}

// Constraints and their columns come from two separate queries and are joined by owner and
// constraint name in memory. FK_CHILD points to SHOP.PK_PARENT, and the columns are then paired by
// position: PA with A, PB with B.
TEST(QbServerCatalogs, OracleObjectsAndRelationsPairedInMemory)
{
    const QStringList constraintColumns{"owner", "constraint_name", "constraint_type", "r_owner",
                                        "r_constraint_name"};
    // Position orders the columns within a constraint, and table_name tells which table the
    // constraint belongs to.
    const QStringList columnColumns{"owner", "constraint_name", "table_name", "column_name",
                                    "position"};
    Canned c;
    // Foreign key columns are listed before those of the primary key, so pairing can't depend on
    // the key's columns being read first. CK_X has type C and takes no part in a relation, and
    // FK_GONE refers to a key that has no row.
    c.Provider.Answer(Exists, {"dummy_value"})
        .Answer(QStringLiteral("from all_tables"), {"OWNER", "TABLE_NAME", "COMMENTS"},
                {{"SHOP", "PARENT", "parents"},
                 {"SHOP", "CHILD", QVariant()},
                 {"SYS", "DUAL", QVariant()}})
        .Fail(QStringLiteral("from all_views"))
        .Answer(QStringLiteral("all_constraints"), constraintColumns,
                {{"SHOP", "PK_PARENT", "P", QVariant(), QVariant()},
                 {"SHOP", "FK_CHILD", "R", "SHOP", "PK_PARENT"},
                 {"SHOP", "FK_CHILD2", "R", "SHOP", "PK_PARENT"},
                 {"SHOP", "FK_GONE", "R", "OTHER", "PK_GONE"},
                 {"SHOP", "CK_X", "C", QVariant(), QVariant()}})
        .Answer(QStringLiteral("all_cons_columns"), columnColumns,
                {{"SHOP", "FK_CHILD", "CHILD", "PA", 1},
                 {"SHOP", "FK_CHILD", "CHILD", "PB", 2},
                 {"SHOP", "FK_CHILD2", "CHILD", "PA", 1},
                 {"SHOP", "FK_CHILD2", "CHILD", "PB", 2},
                 {"SHOP", "PK_PARENT", "PARENT", "A", 1},
                 {"SHOP", "PK_PARENT", "PARENT", "B", 2}});
    EXPECT_TRUE(OracleLoadMetadataObjects(c.Ctx(), &c.Container, nullptr, nullptr));
    // The views query fails: tables stay, synonyms are not read.
    EXPECT_EQ(c.Names(),
              QStringList({"table:SHOP.PARENT", "table:SHOP.CHILD", "table:SYS.DUAL!"}));
    // The failed views query ends the series of reads, yet the load as a whole returned true and
    // kept its tables.
    EXPECT_EQ(c.Provider.Queries().filter(QStringLiteral("all_synonyms")).size(), 0);
    // The COMMENTS column ends up in LongDescription; a null comment, as for CHILD, is accepted
    // too.
    EXPECT_EQ(c.Container.GetObject(0)->LongDescription, QStringLiteral("parents"));
    // With no filter the condition is written as the true (0=0), so "where" has something after
    // it.
    EXPECT_TRUE(c.Provider.Queries()[0].endsWith(QLatin1String("tables where ((0=0))")));

    // Runs on the container filled above. Relations are attached to objects already in it, so the
    // objects have to be loaded first.
    EXPECT_TRUE(OracleLoadMetadataRelations(c.Ctx(), &c.Container, nullptr, nullptr));
    TztMetadataObject *parent = c.Container.GetObject(0);
    // Two identical foreign keys give one relation; one to a missing table adds nothing.
    ASSERT_EQ(parent->GetRelations()->GetCount(), 1);
    TztMetadataRelation *r = parent->GetRelations()->GetRelation(0);
    EXPECT_EQ(r->ChildObjectName()->Text(), QStringLiteral("CHILD"));
    // Item 1 is the second column pair: key field B goes with child field PB below. Fields paired
    // in the wrong order would fail here.
    EXPECT_EQ(r->KeyFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("B"));
    EXPECT_EQ(r->ChildFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("PB"));
    // The relation is stored with the key side, so CHILD itself has none.
    EXPECT_EQ(c.Container.GetObject(1)->GetRelations()->GetCount(), 0);
}

TEST(QbServerCatalogs, Db2KindsAndInformixTypes)
{
    Canned c;
    // Types T, S and N become tables, V a view and A a synonym, while X1 and SYSCAT.TABLES do not
    // come through. "T1 " carries a trailing space that the loader has to remove, or the synonym's
    // reference to "T1" would not meet it.
    c.Provider.Answer(Exists, {"dummy_value"})
        .Answer(QStringLiteral("CURRENT_SERVER"), {"CATALOG_NAME"}, {{"SAMPLE"}})
        .Answer(QStringLiteral("sysibm.systables"),
                {"TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "REF_TABLE_SCHEMA", "REF_TABLE_NAME"},
                {{"APP", "T1 ", "T", QVariant(), QVariant()},
                 {"APP", "S1", "S", QVariant(), QVariant()},
                 {"APP", "N1", "N", QVariant(), QVariant()},
                 {"APP", "V1", "V", QVariant(), QVariant()},
                 {"APP", "A1", "A", "APP", "T1"},
                 {"SYSCAT", "TABLES", "V", QVariant(), QVariant()},
                 {"APP", "X1", "X", QVariant(), QVariant()}})
        .Answer(QStringLiteral("sysibm.sysroutines"), {"ROUTINESCHEMA", "ROUTINENAME"},
                {{"APP", "F1"}});
    TztMetadataFilter filter;
    // The mask is spelled like a QString::arg placeholder. Finding it whole in the SQL below shows
    // that no later arg call replaced it.
    filter.Add()->ObjectMask = QStringLiteral("%1");
    EXPECT_TRUE(DB2LoadMetadataObjects(c.Ctx(), &c.Container, &filter, nullptr));
    EXPECT_EQ(c.Names(), QStringList({"table:APP.T1", "table:APP.S1", "table:APP.N1",
                                      "view:APP.V1", "synonym:APP.A1", "procedure:APP.F1"}));
    // The cast relies on the order checked just above, where index 4 is the synonym.
    auto *a1 = static_cast<TztMetadataSynonym *>(c.Container.GetObject(4));
    EXPECT_EQ(a1->RefObjectName()->Text(), QStringLiteral("T1"));
    // Compares pointers: the reference resolves to the T1 object in this container, not to a copy.
    EXPECT_EQ(a1->GetReferencedObject(), c.Container.GetObject(0));
    const QString objects =
        c.Provider.Queries().filter(QStringLiteral("sysibm.systables")).first();
    // The mask is sent to the server as a LIKE, joined by "and" to the type condition, with
    // brackets around both.
    EXPECT_TRUE(
        objects.contains(QLatin1String("('H','L','P','T','U'))and((TABLE_NAME like '%1'))")))
        << objects.toStdString();

    // Informix: T a table, V and S views, other types skipped; no load for a named database.
    Canned i;
    // The rows hold one object per type, plus one owned by informix, which is the one marked as
    // system.
    i.Provider.Answer(Exists, {"dummy_value"})
        .Answer(QStringLiteral("from systables"), {"TABLE_NAME", "TABLE_OWNER", "TABLE_TYPE"},
                {{"orders", "app", "T"}, {"v_orders", "app", "V"}, {"s", "app", "S"},
                 {"p", "app", "P"}, {"systables", "informix", "T"}});
    EXPECT_TRUE(InformixLoadMetadataObjects(i.Ctx(), &i.Container, nullptr, nullptr));
    EXPECT_EQ(i.Names(), QStringList({"table:app.orders", "view:app.v_orders", "view:app.s",
                                      "table:informix.systables!"}));
    TastPtr<TSQLQualifiedName> db(new TSQLQualifiedName(i.Ctx()));
    db->AppendIdentifier(QStringLiteral("other"), false);
    // Emptied so that the last check covers the two refused loads alone.
    i.Provider.Sent.clear();
    EXPECT_FALSE(InformixLoadMetadataObjects(i.Ctx(), &i.Container, nullptr, db.get()));
    // The Interbase relation loader refuses a named database in the same way: it returns false
    // before sending anything.
    EXPECT_FALSE(InterbaseLoadMetadataRelations(i.Ctx(), &i.Container, nullptr, db.get()));
    EXPECT_TRUE(i.Provider.Sent.isEmpty());
}

// Feeds the fetcher one row per rule: a usable row, a missing name, an unknown kind, two user and
// system flag combinations, and another schema.
TEST(QbServerCatalogs, ObjectFetcherRowRules)
{
    Canned c;
    c.Provider.Answer(QStringLiteral("objects"), {"S", "N", "TYPE", "SYS", "USR"},
                      {{"app", "t", "T", 0, "me"},
                       {"app", "", "T", 0, "me"},          // no name: skipped
                       {"app", "q", "Q", 0, "me"},         // no kind, no default class
                       {"app", "u", "T", 1, "other"},      // user column wins: system
                       {"app", "w", "T", 1, "me"},
                       {"dflt", "d", "T", 0, "me"}});
    // The fetcher is set up by naming the result columns and the values to expect in them. The
    // names are given in lower case while the result has upper-case ones, so columns are found
    // without regard to case.
    TztMetadataObjectFetcherFromQuery f(c.Ctx());
    // The part in braces marks where the filter condition goes. With no filter it is replaced by
    // (0=0), which the check after RunQuery looks for.
    f.SQL = QStringLiteral("objects {D2A96EA6-30C3-45CB-9C88-C71927284386}");
    f.SchemaFieldName = QStringLiteral("s");
    f.NameFieldName = QStringLiteral("n");
    f.TypeFieldName = QStringLiteral("type");
    f.SystemFieldName = QStringLiteral("sys");
    f.UserFieldName = QStringLiteral("usr");
    f.TableTypeValue = QStringLiteral("T");
    // With a user column set, a row is system when its user differs from this value. Rows "u" and
    // "w" both have SYS = 1, but "w" belongs to "me" and so is not system.
    f.UserValue = QStringLiteral("me");
    f.SystemValue = QString();   // an empty kind value never matches
    // Run separately so that the SQL can be checked before rows are read. The other tests call
    // Fetch directly, which runs the query itself.
    f.RunQuery();
    EXPECT_TRUE(c.Provider.Sent.last().endsWith(QLatin1String("(0=0)")));
    f.Fetch(&c.Container, nullptr, nullptr);
    EXPECT_EQ(c.Names(), QStringList({"table:app.t", "table:app.u!", "table:app.w",
                                      "table:dflt.d"}));
    // Again: kept, not duplicated.
    TztMetadataObjectFetcherFromQuery again(c.Ctx());
    again.SQL = f.SQL;
    again.SchemaFieldName = f.SchemaFieldName;
    again.NameFieldName = f.NameFieldName;
    // No type column is named for this fetcher, so the kind of a new object comes from this
    // default class.
    again.DefaultObjectClass = &TztMetadataTable::StaticClass;
    again.Fetch(&c.Container, nullptr, nullptr);
    // The four objects already present are found by name and kept. "q", skipped the first time for
    // want of a kind, is now added, and the row without a name is still left out.
    EXPECT_EQ(c.Container.GetObjectCount(), 5);   // + "q" as a table
}

TEST(QbServerCatalogs, RelationFetcherGroupsRows)
{
    Canned c;
    // "k" is added first and is therefore object 0, the key side whose relations are read below.
    c.Add(nullptr, nullptr, "k");
    c.Add(nullptr, nullptr, "c");
    // Column pairs arrive one per row. The fourth row names a key table that is not in the
    // container and yields no relation.
    c.Provider.Answer(QStringLiteral("rels"), {"KT", "KC", "CT", "CC", "ORD"},
                      {{"k", "a", "c", "x", 1}, {"k", "b", "c", "y", 2}, {"k", "a", "c", "z", 1},
                       {"missing", "a", "c", "x", 1}, {"k", "a", "c", "x", 1},
                       {"k", "b", "c", "y", 2}});
    TztMetadataRelationsFetcherFromQuery f(c.Ctx());
    f.SQL = QStringLiteral("rels");
    f.KeyTableFieldName = QStringLiteral("KT");
    f.KeyColumnFieldName = QStringLiteral("KC");
    f.ChildTableFieldName = QStringLiteral("CT");
    f.ChildColumnFieldName = QStringLiteral("CC");
    // The ordinal splits rows into relations: a value that does not rise starts a new one. The
    // first two rows form a pair of columns, and the third, back at 1, opens another relation.
    f.OrdinalFieldName = QStringLiteral("ORD");
    f.Fetch(&c.Container, nullptr, nullptr);
    // Ordinals 1,2 | 1 | (missing key) | 1,2: the last equals the first, which is dropped.
    TztMetadataRelationsList *r = c.Container.GetObject(0)->GetRelations();
    ASSERT_EQ(r->GetCount(), 2);
    // "z" in front shows which twin was dropped: the two-column relation now stands after it, so
    // the later copy was kept.
    EXPECT_EQ(r->GetRelation(0)->ChildFields()->GetItem(0)->GetUnquotedSQL(), QStringLiteral("z"));
    EXPECT_EQ(r->GetRelation(1)->KeyFields()->GetCount(), 2);

    // One row per key with ';'-separated lists.
    Canned s;
    s.Add(nullptr, nullptr, "k");
    s.Add(nullptr, nullptr, "c");
    // The child table "nope" is not in the container, yet its row still counts as a relation. A
    // missing key table is different, since relations are stored on the key object.
    s.Provider.Answer(QStringLiteral("rels"), {"KT", "KC", "CT", "CC"},
                      {{"k", "a; b", "c", "x;y"}, {"k", "a", "nope", "x"}});
    TztMetadataRelationsFetcherFromQuery g(s.Ctx());
    g.SQL = QStringLiteral("rels");
    g.KeyTableFieldName = QStringLiteral("KT");
    g.KeyColumnFieldName = QStringLiteral("KC");
    g.ChildTableFieldName = QStringLiteral("CT");
    g.ChildColumnFieldName = QStringLiteral("CC");
    // With a separator and no ordinal column, one row describes a complete relation and its lists
    // are paired by index.
    g.FieldListSeparator = QStringLiteral(";");
    g.Fetch(&s.Container, nullptr, nullptr);
    r = s.Container.GetObject(0)->GetRelations();
    ASSERT_EQ(r->GetCount(), 2);
    // "a; b" gives "b" without the space, so list parts are trimmed. It pairs with "y", the second
    // part of "x;y".
    EXPECT_EQ(r->GetRelation(0)->KeyFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("b"));
    EXPECT_EQ(r->GetRelation(0)->ChildFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("y"));
}

// Fetching into a list that already has fields updates them by name. Descriptions that are set
// stay, while type, size and nullability are taken from the row.
TEST(QbServerCatalogs, FieldFetcherMerges)
{
    Canned c;
    TztMetadataObject *t = c.Add(nullptr, nullptr, "t", {"a"});
    t->GetFields()->GetField(0)->ShortDescription = QStringLiteral("kept");
    // A size that the fetch has to overwrite, unlike the description above.
    t->GetFields()->GetField(0)->Size = 99;
    // The type text has outer spaces and a length part, and just "numeric" is to remain. The row
    // without a name is skipped, and "b" comes twice to show merging within one fetch.
    c.Provider.Answer(QStringLiteral("cols"), {"NAME", "TYPE", "SIZE", "NULLABLE", "DESCR"},
                      {{"a", " numeric(10,2) ", QVariant(), "N", "new"},
                       {"", "int", 4, "Y", ""},
                       {"b", "int", 4, "maybe", "first"},
                       {"b", "bigint", 8, "N", "second"}});
    TztMetadataFieldsFetcherFromQuery f(c.Ctx());
    f.SQL = QStringLiteral("cols");
    f.NameFieldName = QStringLiteral("NAME");
    f.FieldTypeFieldName = QStringLiteral("TYPE");
    f.SizeFieldName = QStringLiteral("SIZE");
    f.NullableFieldName = QStringLiteral("NULLABLE");
    f.ShortDescriptionFieldName = QStringLiteral("DESCR");
    f.NullableFalseValue = QStringLiteral("N");   // every other text means nullable
    f.Fetch(t->GetFields());
    TztMetadataFieldsList *fields = t->GetFields();
    // "a" was there before and the two "b" rows share one field, which makes two.
    ASSERT_EQ(fields->GetCount(), 2);
    EXPECT_EQ(fields->GetField(0)->ShortDescription, QStringLiteral("kept"));
    EXPECT_EQ(fields->GetField(0)->FieldTypeName, QStringLiteral("numeric"));
    EXPECT_EQ(fields->GetField(0)->Size, 0);   // a null size gives 0
    EXPECT_FALSE(fields->GetField(0)->Nullable);
    // The second "b" row replaces the type of the first, but not the description, which was
    // already filled.
    EXPECT_EQ(fields->GetField(1)->FieldTypeName, QStringLiteral("bigint"));
    EXPECT_EQ(fields->GetField(1)->ShortDescription, QStringLiteral("first"));
    // "maybe" made the field nullable at first; the later "N" turned that off.
    EXPECT_FALSE(fields->GetField(1)->Nullable);

    // A true value makes every other text "not nullable"; 1/0 without values convert.
    Canned d;
    TztMetadataObject *u = d.Add(nullptr, nullptr, "u");
    d.Provider.Answer(QStringLiteral("cols"), {"NAME", "NULLABLE", "PK"},
                      {{"a", "maybe", 1}, {"b", "YES", 0}});
    TztMetadataFieldsFetcherFromQuery g(d.Ctx());
    g.SQL = QStringLiteral("cols");
    g.NameFieldName = QStringLiteral("NAME");
    g.NullableFieldName = QStringLiteral("NULLABLE");
    g.PrimaryKeyFieldName = QStringLiteral("PK");
    // Just the true value is set here, so "maybe" counts as not nullable. In the first half, with
    // just a false value, the same text meant nullable.
    g.NullableTrueValue = QStringLiteral("YES");
    g.Fetch(u->GetFields());
    EXPECT_FALSE(u->GetFields()->GetField(0)->Nullable);
    EXPECT_TRUE(u->GetFields()->GetField(1)->Nullable);
    // No texts are set for the primary key column, so its numbers are converted directly: 1 is
    // true and 0 is false.
    EXPECT_TRUE(u->GetFields()->GetField(0)->PrimaryKey);
    EXPECT_FALSE(u->GetFields()->GetField(1)->PrimaryKey);
}
