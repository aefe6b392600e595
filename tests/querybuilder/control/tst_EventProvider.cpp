// The event metadata provider fed as a host with its own model of the database feeds it:
// names of tables and views (schema plus name), the fields of one object when the query
// builder asks, relations from the foreign keys; from a connected source database.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBEventMetaProvider.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

} // namespace

// For each backend it uses, the test counts the tables and views through the application's own
// metadata lists, then expects the container filled by the event provider to hold the same number.
// An ASSERT inside the loop leaves the whole test, so the backends after a failing one are not
// reached.
TEST(QbEventProvider, FedFromAConnectedSourceDatabase)
{
    int checked = 0;
    for (const MetaBackend &backend : MetaBackends()) {
        // PostgreSQL is passed over before its skip reason is read, so an unavailable PostgreSQL
        // is no failure here even under CI.
        if (backend.Kind == TBackend::PostgreSQL)
            continue;
        // A backend that cannot be used is a failure under CI and a silent skip elsewhere; either
        // way the loop goes on to the next one.
        if (!backend.SkipReason.isEmpty()) {
            if (::testsupport::UnderCI())
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            continue;
        }
        const std::string label = backend.Label.toStdString();
        std::unique_ptr<TODBCDatabase> db = backend.NewDatabase();
        ASSERT_TRUE(db->Connect()) << label;
        // Both lists must be loaded before they are counted, because the expected total comes from
        // them. System tables are left out of it, while views are counted without such a test: 6
        // tables of which 1 is a system table, plus 2 views, would give 7.
        db->Tables().EnsureListLoaded();
        db->Views().EnsureListLoaded();
        int tables = 0;
        for (int i = 0; i < db->Tables().Count(); ++i)
            tables += db->Tables().GetItem(i)->System ? 0 : 1;
        const int objects = tables + db->Views().Count();

        QbBuilder qb;
        qb.Provider.SetIdentCaseSens(icsNonSensitive);
        qb->SetWorkOffline(false);
        // The object counts below are exact, so the container starts empty and holds nothing but
        // what the provider feeds it.
        qb->MetadataContainer()->Clear();
        TztEventMetadataProvider provider;
        // The host borrows the connection through a plain pointer. The connection is declared
        // before it and therefore outlives it.
        TEventHost host{db.get()};
        host.Feed(provider);
        qb->SetMetadataProvider(&provider);
        // The aggregate is added before the first refresh, so the count of 1 at the end shows that
        // two refreshes left it in place.
        qb->MetadataContainer()->CustomAggregateFunctions()->AddIdentifier(
            TastPtr<TastTokenIdentifier>(new TastTokenIdentifier(qb->SQLContext(), false,
                                                                 "median")).get());
        qb->RefreshMetadata();
        TztMetadataContainer *container = qb->MetadataContainer();
        EXPECT_EQ(container->GetObjectCount(), objects) << label;
        // Objects carry their schema; fields come only when the query builder needs them.
        const QString schema = backend.Kind == TBackend::MariaDB ? db->Tables().GetItem(0)->NameSpace
                                                                 : QString();
        TztMetadataObject *child = nullptr;
        for (int i = 0; i < container->GetObjectCount(); ++i)
            if (container->GetObject(i)->ObjectName()->Text() == "child")
                child = container->GetObject(i);
        ASSERT_TRUE(child) << label;
        EXPECT_EQ(child->SchemaName() ? child->SchemaName()->Text() : QString(), schema) << label;
        EXPECT_FALSE(child->GetFields()->Loaded) << label;
        // The refresh has read names and relations by now, yet the host has not been asked for the
        // fields of a single object.
        EXPECT_EQ(host.FieldLoads, 0);
        const QString from = schema.isEmpty() ? QStringLiteral("child c")
                                              : schema + QStringLiteral(".child c");
        // Both the star and c.score need the columns of child, and the one load expected next
        // serves them both. With a schema the source is written as schema.child c, which must
        // resolve to the object that carries that schema.
        qb.Load("select * from " + from + " where c.score > 1");
        EXPECT_EQ(host.FieldLoads, 1) << label;
        EXPECT_EQ(child->GetFields()->GetCount(), 5) << label;
        TztDatasource *ds = qb.Source("c");
        ASSERT_TRUE(ds) << label;
        // The comparison is of pointers: the source has to refer to the container's own object,
        // not to an equal copy of it.
        EXPECT_EQ(ds->GetMetadataObject(), child) << label;
        // The relation of the fixture's foreign key, once.
        TztMetadataObject *parent = container->FindObjectByParts(
            TastPtr<TastTokenIdentifier>(new TastTokenIdentifier(qb->SQLContext(), false, "parent")).get(),
            child->SchemaName(), nullptr);
        ASSERT_TRUE(parent) << label;
        EXPECT_EQ(parent->Relations()->GetCount(), 1) << label;
        // A second refresh adds nothing twice and keeps the host's aggregates.
        qb->RefreshMetadata();
        // The counts are compared with those from before the second refresh, so an object or
        // relation appended again would show as a larger number.
        EXPECT_EQ(container->GetObjectCount(), objects) << label;
        EXPECT_EQ(parent->Relations()->GetCount(), 1) << label;
        EXPECT_EQ(container->CustomAggregateFunctions()->GetCount(), 1) << label;

        // The filter keeps objects out.
        QbBuilder filtered;
        filtered.Provider.SetIdentCaseSens(icsNonSensitive);
        filtered->MetadataContainer()->Clear();
        // The filter has to be in place before the refresh that applies it. Three of the fixture's
        // objects have names that match a%, hence objects - 3 below.
        TztMetadataFilterItem *exclude = filtered->MetadataFilter()->Add();
        exclude->ObjectMask = "a%";
        exclude->Exclude = true;
        filtered->SetMetadataProvider(&provider);
        filtered->RefreshMetadata();
        EXPECT_EQ(filtered->MetadataContainer()->GetObjectCount(), objects - 3) << label;
        // Both builders were given the address of the same local provider. It is declared after qb
        // and so destroyed before it, which is why the builders let go of it while it still
        // exists.
        filtered->SetMetadataProvider(nullptr);
        qb->SetMetadataProvider(nullptr);
        db->Disconnect();
        ++checked;
    }
    // Without this check a run in which every backend was skipped would pass without having tested
    // anything.
    EXPECT_GT(checked, 0);
}

// The provider starts with the table event alone, and further events are set as the test proceeds,
// so the order of the steps matters: the field check has to come before the SQL event is assigned.
TEST(QbEventProvider, NamesFieldsAndFailures)
{
    QbBuilder qb;
    qb->SetWorkOffline(false);
    qb->MetadataContainer()->Clear();
    TztEventMetadataProvider provider;
    provider.OnGetTables = [](TztBaseMetadataProvider *, TSQLDatabaseObjectsList &list) {
        TSQLQualifiedName *three = list.AddNew();
        three->AppendIdentifier("db", false);
        three->AppendIdentifier("s", false);
        three->AppendIdentifier("orders", false);
        list.AddNew()->AppendIdentifier("lonely", false);
    };
    qb->SetMetadataProvider(&provider);
    qb->RefreshMetadata();
    TztMetadataContainer *container = qb->MetadataContainer();
    ASSERT_EQ(container->GetObjectCount(), 2);
    EXPECT_EQ(container->GetObject(0)->SchemaName()->Text(), "s");
    // The event gave three parts, db.s.orders. The schema and the name arrive in the container,
    // and the database part is dropped.
    EXPECT_TRUE(IsQualifiedNameEmpty(container->GetObject(0)->DatabaseName()));
    // An object fed without a schema may have either no schema name at all or one with empty text;
    // both count as none.
    EXPECT_TRUE(!container->GetObject(1)->SchemaName()
                || container->GetObject(1)->SchemaName()->Text().isEmpty());
    // Without SQL and field events an object ends with an empty, loaded field list.
    qb.Load("select * from lonely");
    // Loaded is true although there are no fields, which tells an object that was asked and had
    // none from one not yet asked.
    EXPECT_TRUE(container->GetObject(1)->GetFields()->Loaded);
    EXPECT_EQ(container->GetObject(1)->GetFields()->GetCount(), 0);
    // A database name is refused: the events describe the current database only.
    TastPtr<TSQLQualifiedName> other(qb->SQLContext()->ParseQualifiedName("elsewhere"));
    EXPECT_THROW(qb->RefreshMetadata(other.get()), Exception);
    // A failing SQL event becomes the query builder's error, naming the SQL.
    provider.OnExecSQLEvent = [](TztBaseMetadataProvider *, const QString &,
                                 std::unique_ptr<TDataSet> &) {
        throw Exception(QStringLiteral("no connection"));
    };
    try {
        // The handler's plain Exception must come out as EztQueryBuilderError with both the
        // statement and the original message in its text. The line after the call is reached only
        // if nothing was thrown.
        provider.CreateDataSet("select 1");
        ADD_FAILURE() << "no error";
    } catch (const EztQueryBuilderError &e) {
        EXPECT_TRUE(e.Message().contains("select 1")) << e.what();
        EXPECT_TRUE(e.Message().contains("no connection")) << e.what();
    }
    // The answer depends on an event being assigned, not on its success: the handler set above
    // throws on every call.
    EXPECT_TRUE(provider.CanExecSQL());
    qb->SetMetadataProvider(nullptr);
}

// Three local handlers record what the provider asks for, so the test can tell which road the
// fields took: the statements list must fill while objectLoads stays at 0.
TEST(QbEventProvider, SqlThroughTheHostAndForeignRelations)
{
    // A host that lets the provider run SQL: the column probes go through the SQL event on a
    // real SQLite connection, and the per-object event is never asked.
    const MetaBackend *sqlite = nullptr;
    for (const MetaBackend &backend : MetaBackends())
        if (backend.Kind == TBackend::SQLite)
            sqlite = &backend;
    ASSERT_TRUE(sqlite);
    // Unlike the first test, this one needs SQLite and fails wherever it is unavailable, not just
    // under CI.
    ASSERT_TRUE(sqlite->SkipReason.isEmpty()) << sqlite->SkipReason.toStdString();
    std::unique_ptr<TODBCDatabase> db = sqlite->NewDatabase();
    ASSERT_TRUE(db->Connect());

    QbBuilder qb;
    qb.Provider.SetIdentCaseSens(icsNonSensitive);
    qb->SetWorkOffline(false);
    qb->MetadataContainer()->Clear();
    TztEventMetadataProvider provider;
    provider.OnGetTables = [](TztBaseMetadataProvider *, TSQLDatabaseObjectsList &list) {
        list.AddNew()->AppendIdentifier("parent", false);
        list.AddNew()->AppendIdentifier("child", false);
    };
    int objectLoads = 0;
    // The handler counts its calls and fills in nothing, so the five fields found later cannot
    // have come from it.
    provider.OnLoadObjectMetadata = [&](TztBaseMetadataProvider *, TztBaseSQLContext *,
                                        TztMetadataObject *) { ++objectLoads; };
    QStringList statements;
    provider.OnExecSQLEvent = [&](TztBaseMetadataProvider *, const QString &sql,
                                  std::unique_ptr<TDataSet> &dataset) {
        statements << sql;
        // The new dataset is handed to the provider through the reference parameter, which takes
        // over its ownership.
        dataset = db->CreateQuery(sql, qfForwardOnly);
    };
    // Every table is told of the one relation keyed on parent: only parent takes it.
    provider.OnGetTableRelations = [](TztBaseMetadataProvider *,
                                      const TSQLQualifiedName *tableName,
                                      std::vector<std::unique_ptr<TSQLMetadataRelation>> &rel) {
        // The relation and its names are built in the context of the table name passed in, so they
        // belong to the same context as the objects they are matched with.
        TztBaseSQLContext *context = tableName->Context();
        auto relation = std::make_unique<TSQLMetadataRelation>(context);
        relation->KeyObjectName.reset(new TSQLQualifiedName(context));
        relation->KeyObjectName->AppendIdentifier("parent", false);
        relation->ChildObjectName.reset(new TSQLQualifiedName(context));
        relation->ChildObjectName->AppendIdentifier("child", false);
        // The pair reads as child.pa referring to parent.a. Key and child fields go into separate
        // lists, one entry in each here.
        relation->KeyFields->AddIdentifierName("a");
        relation->ChildFields->AddIdentifierName("pa");
        rel.push_back(std::move(relation));
    };
    qb->SetMetadataProvider(&provider);
    qb->RefreshMetadata();
    TztMetadataContainer *container = qb->MetadataContainer();
    ASSERT_EQ(container->GetObjectCount(), 2);
    TztMetadataObject *parent = container->GetObject(0);
    TztMetadataObject *child = container->GetObject(1);
    EXPECT_EQ(parent->Relations()->GetCount(), 1);
    // The handler returns the same relation for child as well, and it is not kept there because
    // its key object is parent. Taking it on both sides would give the one foreign key twice.
    EXPECT_EQ(child->Relations()->GetCount(), 0);

    qb.Load("select * from child c");
    EXPECT_TRUE(child->GetFields()->Loaded);
    EXPECT_EQ(child->GetFields()->GetCount(), 5);
    EXPECT_EQ(objectLoads, 0);
    EXPECT_FALSE(statements.isEmpty());
    // The exact wording of the probe is left open; some statement has to name child, in whatever
    // case the provider writes it.
    EXPECT_TRUE(statements.join(' ').contains("child", Qt::CaseInsensitive))
        << statements.join('\n').toStdString();
    // The written statement runs on the connection the host lent.
    std::unique_ptr<TDataSet> rows = provider.OpenQuery(qb.Sql());
    ASSERT_TRUE(rows);
    // The handlers capture locals of this test by reference, so the provider is detached before
    // the connection closes and those locals go away.
    qb->SetMetadataProvider(nullptr);
    db->Disconnect();
}
