// Loading the metadata container from live servers (SQLite over ODBC, PostgreSQL, MariaDB)
// through the concrete provider over a source database and the per-server catalog queries.

#include "QbServers.h"

#include "tests/connections/MetaFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztServerMetadata.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// Loads metadata containers from live back ends and compares them with the tables the shared
// fixture is expected to hold. A typical test walks the list of back ends, passes over those that
// Usable rejects, and builds a Live, which joins a database, its syntax, a provider, a context and
// a container. LoadMetadata then fills the container through the provider, which connects on first
// use. Expectations branch where the servers differ, mainly for SQLite, which loads no relations.
TQbServer ServerOf(TBackend kind)
{
    switch (kind) {
    case TBackend::SQLite: return TQbServer::SQLite;
    case TBackend::PostgreSQL: return TQbServer::PostgreSQL;
    case TBackend::MariaDB: return TQbServer::MariaDB;
    }
    // Reached only by a value outside the three cases above, since the function must return
    // something.
    return TQbServer::SQLite;
}

/// A connected back end with a context of its server's syntax provider.
struct Live
{
    explicit Live(const MetaBackend &backend)
        : Database(backend.NewDatabase()), Syntax(ServerOf(backend.Kind)),
          Provider(nullptr, Database.get()), Container(nullptr, &Context)
    {
        // The context stores pointers to sibling members, so a Live has to stay in place for as
        // long as it is used. The destructor takes the pointers out again.
        Context.SetSyntaxProvider(&Syntax);
        Context.SetMetadataProvider(&Provider);
        Context.SetMetadataContainer(&Container);
    }
    ~Live()
    {
        // The objects go first, while the context and its providers are still connected; then the
        // context lets go of the members that are about to be destroyed.
        Container.Clear();
        Context.SetMetadataContainer(nullptr);
        Context.SetMetadataProvider(nullptr);
        Context.SetSyntaxProvider(nullptr);
    }
    TztMetadataObject *Find(const QString &name)
    {
        // A name that does not parse gives null here and counts as not found, so no lookup is made
        // with it.
        TastPtr<TSQLQualifiedName> n(Context.ParseQualifiedNameQuoted(name));
        return n ? Container.FindObject(n.get()) : nullptr;
    }
    /// "kind:schema.name" of every object not in a system schema, sorted.
    QStringList UserObjects(TztMetadataContainer &c)
    {
        QStringList out;
        for (int i = 0; i < c.GetObjectCount(); ++i) {
            TztMetadataObject *o = c.GetObject(i);
            if (!o->System)
                out << o->GetKindName() + QLatin1Char(':') + o->GetSchemaNameStr()
                           + QLatin1Char('.') + o->GetObjectNameStr();
        }
        // Sorted so that lists can be compared whatever order the server returned.
        out.sort();
        return out;
    }

    // Members are constructed in this order, whatever the initialiser list says: the provider
    // needs the database, and the container needs the address of the context. Destruction runs the
    // other way, so the database goes last.
    std::unique_ptr<TODBCDatabase> Database;
    TServerSyntaxProvider Syntax;
    TztBaseSQLContext Context;
    TztCoreDatabaseMetadataProvider Provider;
    TztMetadataContainer Container;
};

/// A back end the test can use; under CI a missing one is a failure.
bool Usable(const MetaBackend &b)
{
    if (b.SkipReason.isEmpty())
        return true;
    // The failure is recorded without ending the test, and the false result makes the caller move
    // on to the next back end.
    if (::testsupport::UnderCI())
        ADD_FAILURE() << b.Label.toStdString() << " missing under CI: "
                      << b.SkipReason.toStdString();
    return false;
}

} // namespace

TEST(QbMetadataLoading, ProbesAnswerOnTheirOwnServer)
{
    for (const MetaBackend &b : MetaBackends()) {
        if (!Usable(b))
            continue;
        SCOPED_TRACE(b.Label.toStdString());
        Live live(b);
        // Counts connections for the whole round, to show that the seven probes below share one.
        int connects = 0;
        live.Provider.OnAfterConnect = [&](TztObject *) { ++connects; };
        const int sqlite = SQLiteIsSupportConnectedServer(&live.Provider);
        EXPECT_EQ(connects, 1);   // connected once, on first use
        const int pg = PostgreSQLIsSupportConnectedServer(&live.Provider);
        const int my = MySQLIsSupportConnectedServer(&live.Provider);
        // Both sides are truth values: the probe must answer 2 on its own server and anything else
        // on the others.
        EXPECT_EQ(sqlite == 2, b.Kind == TBackend::SQLite);
        EXPECT_EQ(pg == 2, b.Kind == TBackend::PostgreSQL);
        EXPECT_EQ(my == 2, b.Kind == TBackend::MariaDB);
        // These four servers have no back end in the list, so a 2 from any of them would be a
        // false match.
        for (int other : {InterbaseIsSupportConnectedServer(&live.Provider),
                          DB2IsSupportConnectedServer(&live.Provider),
                          OracleIsSupportConnectedServer(&live.Provider),
                          MSSQLIsSupportConnectedServer(&live.Provider)})
            EXPECT_LE(other, 1);
        EXPECT_EQ(connects, 1);
        // With no database behind the provider the probe answers 3 and does not throw.
        TztCoreDatabaseMetadataProvider none;
        EXPECT_EQ(SQLiteIsSupportConnectedServer(&none), 3);
    }
}

TEST(QbMetadataLoading, ObjectsFieldsAndRelations)
{
    for (const MetaBackend &b : MetaBackends()) {
        if (!Usable(b))
            continue;
        SCOPED_TRACE(b.Label.toStdString());
        Live live(b);
        // No filter and no database: the load takes in everything the catalog query returns,
        // system objects included.
        live.Container.LoadMetadata(nullptr, nullptr);
        const QString s = b.Schema;   // "public" or empty
        const QStringList user = live.UserObjects(live.Container);
        // With the schema public the first entry reads "table:public.parent"; with an empty schema
        // it is "table:.parent". The tables a_b and axb differ only in the character that an
        // underscore wildcard would match.
        for (const QString &expected :
             {"table:" + s + ".parent", "table:" + s + ".child", "table:" + s + ".a_b",
              "table:" + s + ".axb", "table:" + s + "." + OddTableName(),
              "table:" + s + ".alltypes", "view:" + s + ".v_parent"})
            EXPECT_TRUE(user.contains(expected)) << expected.toStdString() << " in "
                                                 << user.join(", ").toStdString();
        if (b.Kind == TBackend::PostgreSQL) {
            // System objects are loaded too, but flagged, which is why the user list above leaves
            // them out.
            TztMetadataObject *pgClass = live.Find(QStringLiteral("pg_catalog.pg_class"));
            ASSERT_NE(pgClass, nullptr);
            EXPECT_TRUE(pgClass->System);
            EXPECT_TRUE(
                live.Container.DefaultSchemaNames()->ContainsText(QStringLiteral("public")));
        }
        if (b.Kind == TBackend::MariaDB) {
            // The test sets no default database itself; the name comes from the connected server.
            EXPECT_EQ(live.Container.DefaultDatabaseName()->GetUnquotedSQL(),
                      QStringLiteral("tw"));
        }

        // Fields on demand: from the field fetcher on the servers, from the column probe on
        // SQLite, and from the probe directly for every back end.
        TztMetadataObject *parent = live.Find(QStringLiteral("parent"));
        ASSERT_NE(parent, nullptr);
        parent->EnsureMetadataLoaded();
        TztMetadataFieldsList *fields = parent->GetFields();
        ASSERT_TRUE(fields->Loaded);
        ASSERT_EQ(fields->GetCount(), 3);
        EXPECT_EQ(fields->GetField(0)->NameStrNotQuoted(), QStringLiteral("a"));
        EXPECT_EQ(fields->GetField(2)->NameStrNotQuoted(), QStringLiteral("title"));
        // Nullability, size and type name are checked only where the field fetcher supplies them;
        // SQLite's fields come from the column probe. The key column a refuses nulls, and title
        // holds 40 characters.
        if (b.Kind != TBackend::SQLite) {
            EXPECT_FALSE(fields->GetField(0)->Nullable);
            EXPECT_TRUE(fields->GetField(2)->Nullable);
            EXPECT_EQ(fields->GetField(2)->Size, 40);
            EXPECT_TRUE(fields->GetField(2)->FieldTypeName.contains(QLatin1String("char"),
                                                                    Qt::CaseInsensitive));
        }
        TztMetadataObject *odd = live.Find(OddTableName());
        ASSERT_NE(odd, nullptr);
        // Goes straight to the probe on every back end. The table's odd name has to survive
        // quoting in the probe's SQL, and the odd column name has to come back unchanged.
        live.Provider.LoadObjectFields(&live.Context, odd);
        ASSERT_EQ(odd->GetFields()->GetCount(), 2);
        EXPECT_EQ(odd->GetFields()->GetField(1)->NameStrNotQuoted(), OddColumnName());
        EXPECT_EQ(odd->GetFields()->GetField(0)->FieldType, int(ftInteger));

        // The composite foreign key, pairs in order: on the table it references (the key
        // object), naming the table that holds it; SQLite loads no relations.
        TztMetadataObject *child = live.Find(QStringLiteral("child"));
        ASSERT_NE(child, nullptr);
        // The key is declared on child, yet child itself lists no relation.
        EXPECT_EQ(child->GetRelations()->GetCount(), 0);
        if (b.Kind == TBackend::SQLite) {
            EXPECT_EQ(parent->GetRelations()->GetCount(), 0);
        } else {
            ASSERT_EQ(parent->GetRelations()->GetCount(), 1);
            TztMetadataRelation *r = parent->GetRelations()->GetRelation(0);
            EXPECT_EQ(r->ChildObjectName()->Text(), QStringLiteral("child"));
            ASSERT_EQ(r->KeyFields()->GetCount(), 2);
            // The columns must keep the key's order, because position is what pairs them: a with
            // pa, b with pb.
            EXPECT_EQ(r->KeyFields()->GetItem(0)->GetUnquotedSQL(), QStringLiteral("a"));
            EXPECT_EQ(r->KeyFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("b"));
            EXPECT_EQ(r->ChildFields()->GetItem(0)->GetUnquotedSQL(), QStringLiteral("pa"));
            EXPECT_EQ(r->ChildFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("pb"));
        }

        // Loading again keeps the counts (and the fields loaded meanwhile).
        const int objects = live.Container.GetObjectCount();
        live.Container.LoadMetadata(nullptr, nullptr);
        EXPECT_EQ(live.Container.GetObjectCount(), objects);
        // The same pointer comes back, so a second load updates the existing object and pointers
        // held by callers stay valid.
        EXPECT_EQ(live.Find(QStringLiteral("parent")), parent);
        EXPECT_TRUE(parent->GetFields()->Loaded);
        // The relation is recognised on the second load and not added twice.
        EXPECT_EQ(parent->GetRelations()->GetCount(), b.Kind == TBackend::SQLite ? 0 : 1);

        // The XML of the loaded container: written, read, written again gives the same text.
        live.Container.SetWorkOffline(true);
        const QString xml = live.Container.GetXML();
        // A model with no connection, so everything in its XML must have come from the text it
        // read.
        QbModel back;
        back.Container.SetWorkOffline(true);
        back.Container.SetXML(xml);
        EXPECT_EQ(back.Container.GetXML(), xml);
        // The dash makes xmllint read standard input, and --noout keeps it from echoing the
        // document. An exit code of 0 means the XML is well formed.
        const testsupport::ProcessResult lint = testsupport::Run(
            QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")}, 30000,
            xml.toUtf8());
        EXPECT_EQ(lint.ExitCode, 0) << lint.Err.toStdString();
    }
}

TEST(QbMetadataLoading, FilterOnTheServerMatchesTheClient)
{
    for (const MetaBackend &b : MetaBackends()) {
        if (!Usable(b))
            continue;
        SCOPED_TRACE(b.Label.toStdString());
        // Include a[_]b (not axb), odd names by a case-insensitive mask with a literal run,
        // views by a case-insensitive mask; exclude a schema.
        TztMetadataFilter filter;
        TztMetadataFilterItem *item = filter.Add();
        // In brackets the underscore stands for itself. Without them it would match any one
        // character and let axb through as well.
        item->ObjectMask = QStringLiteral("a[_]b");
        item->ApplyFor = mfTables;
        item = filter.Add();
        item->ObjectMask = QStringLiteral("[ODD \"Q\"]%");
        item->ObjectMaskCaseSensitive = false;
        item->ApplyFor = mfTables;
        item = filter.Add();
        // Here the underscore is a wildcard, and v_parent fits because letter case is ignored.
        item->ObjectMask = QStringLiteral("V_%");
        item->ObjectMaskCaseSensitive = false;
        item->ApplyFor = mfViews;
        item = filter.Add();
        // Only PostgreSQL has this schema; on the other back ends the item excludes nothing.
        item->SchemaMask = QStringLiteral("pg_catalog");
        item->Exclude = true;

        // Two separate loads of the same back end: this one applies the filter while loading, the
        // other loads everything and lets AcceptsObject choose afterwards. Both must end with the
        // same objects.
        Live filtered(b);
        filtered.Container.LoadMetadata(&filter, nullptr);
        Live all(b);
        all.Container.LoadMetadata(nullptr, nullptr);
        QStringList client;
        for (int i = 0; i < all.Container.GetObjectCount(); ++i) {
            TztMetadataObject *o = all.Container.GetObject(i);
            if (filter.AcceptsObject(o))
                client << o->GetKindName() + QLatin1Char(':') + o->GetSchemaNameStr()
                              + QLatin1Char('.') + o->GetObjectNameStr();
        }
        client.sort();
        QStringList server;
        for (int i = 0; i < filtered.Container.GetObjectCount(); ++i) {
            TztMetadataObject *o = filtered.Container.GetObject(i);
            server << o->GetKindName() + QLatin1Char(':') + o->GetSchemaNameStr()
                          + QLatin1Char('.') + o->GetObjectNameStr();
        }
        server.sort();
        EXPECT_EQ(server, client);
        EXPECT_TRUE(server.contains("table:" + b.Schema + ".a_b"))
            << server.join(", ").toStdString();
        EXPECT_FALSE(server.contains("table:" + b.Schema + ".axb"));
        EXPECT_TRUE(server.contains("table:" + b.Schema + "." + OddTableName()));
        EXPECT_TRUE(server.contains("view:" + b.Schema + ".v_parent"));
        // The table parent fits none of the include masks, and that alone keeps it out.
        EXPECT_FALSE(server.contains("table:" + b.Schema + ".parent"));
        EXPECT_EQ(server.filter(QStringLiteral("pg_catalog")).size(), 0);
    }
}

TEST(QbMetadataLoading, MasksHoldingQuotesAndBackslashesLoadOnlyWhatTheyName)
{
    for (const MetaBackend &b : MetaBackends()) {
        if (!Usable(b))
            continue;
        SCOPED_TRACE(b.Label.toStdString());
        // Each mask names no object: the condition built from it must run and match nothing
        // (PostgreSQL sends it to the server; the others test it on the client).
        for (const char *mask :
             {"a'b%", "a\\b%", "a\"b\"c", "x[%_'\\]%", "%'; drop table parent; --"}) {
            // A new filter and a new Live for every mask, so no object from an earlier mask can
            // hide a wrong match.
            TztMetadataFilter filter;
            TztMetadataFilterItem *item = filter.Add();
            item->ObjectMask = QString::fromUtf8(mask);
            item->ObjectMaskCaseSensitive = false;
            Live live(b);
            // If a quote or backslash in the mask broke the condition, the query would fail here
            // instead of returning nothing.
            live.Container.LoadMetadata(&filter, nullptr);
            EXPECT_EQ(live.UserObjects(live.Container), QStringList()) << mask;
        }
        // Loaded without a filter, to see whether the mask that spells out a drop statement was
        // taken as text.
        Live check(b);
        check.Container.LoadMetadata(nullptr, nullptr);
        EXPECT_NE(check.Find(QStringLiteral("parent")), nullptr);   // still there
    }
}

TEST(QbMetadataLoading, MariaDbDatabaseNamesAreNotPatterns)
{
    const testsupport::TestServer &server = testsupport::MariaDbServer();
    TW_REQUIRE_SERVER(server);
    const MetaBackend *maria = nullptr;
    for (const MetaBackend &b : MetaBackends())
        if (b.Kind == TBackend::MariaDB)
            maria = &b;
    ASSERT_NE(maria, nullptr);
    Live live(*maria);
    // Databases whose names hold a wildcard, a quote, a backslash and a double quote, each
    // with one table of its own.
    const QStringList names{QStringLiteral("q_b"), QStringLiteral("qxb"),
                            QStringLiteral("q'b"), QStringLiteral("q\\b"),
                            QStringLiteral("q\"b")};
    // Connected explicitly, because the statements below go to the database directly and not
    // through the provider.
    live.Database->Connect();
    for (int i = 0; i < names.size(); ++i) {
        const QString db = live.Database->QuoteName(names[i]);
        // Dropping first lets the test run again on a server that still has the databases of an
        // earlier run.
        live.Database->ExecuteQuery("DROP DATABASE IF EXISTS " + db, qfNoResultSet);
        live.Database->ExecuteQuery("CREATE DATABASE " + db, qfNoResultSet);
        // The tables are called t0 to t4, so the name of the one loaded tells which database it
        // came from.
        live.Database->ExecuteQuery("CREATE TABLE " + db + ".t" + QString::number(i)
                                        + " (id INTEGER)",
                                    qfNoResultSet);
    }
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // Starts each round from an empty container, so the count below covers this database
        // alone.
        live.Container.Clear();
        TastPtr<TSQLQualifiedName> db(new TSQLQualifiedName(&live.Context));
        // The name is built from the raw text and not parsed, so its quotes and backslash need no
        // escaping here.
        db->AppendIdentifier(names[i], true);
        live.Container.LoadMetadata(nullptr, db.get());
        // Taken as a LIKE pattern, q_b would match all five names and load five tables. Exactly
        // one shows that the name is compared as it stands.
        ASSERT_EQ(live.Container.GetObjectCount(), 1);
        EXPECT_EQ(live.Container.GetObject(0)->GetObjectNameStr(), "t" + QString::number(i));
        EXPECT_EQ(live.Container.GetObject(0)->DatabaseName()->GetUnquotedSQL(), names[i]);
    }
}

TEST(QbMetadataLoading, FailingQueryNamesSqlAndServerMessage)
{
    const MetaBackend &sqlite = MetaBackends().front();
    Live live(sqlite);
    const QString sql = QStringLiteral("select * from no_such_table");
    try {
        live.Provider.OpenQuery(sql);
        FAIL() << "no error";
    } catch (const EztQueryBuilderError &e) {
        // A lone carriage return separates the parts of the message: heading, SQL, label and the
        // server's own text.
        const QStringList lines = e.Message().split(u'\r');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("Error executing query:"));
        EXPECT_EQ(lines[1], sql);
        EXPECT_EQ(lines[2], QStringLiteral("Message:"));
        EXPECT_TRUE(lines[3].contains(QLatin1String("no_such_table"))) << lines[3].toStdString();
    }
    // A probe that fails leaves the fields as they were; LoadFieldsFromSQL reads a result's
    // columns.
    TztMetadataFieldsList list(nullptr, &live.Context);
    live.Provider.LoadFieldsFromSQL(&live.Context, QStringLiteral("select a, title from parent"),
                                    &list);
    // The two selected columns become the two fields, in the order of the select list.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Loaded);
    EXPECT_EQ(list.GetField(1)->NameStrNotQuoted(), QStringLiteral("title"));
    TztMetadataFieldsList empty(nullptr, &live.Context);
    // With no SQL there is nothing to run: the call returns without an error and the list stays
    // unloaded.
    live.Provider.LoadFieldsFromSQL(&live.Context, QString(), &empty);
    EXPECT_FALSE(empty.Loaded);
}
