/*
 * Sets up a query builder over a small catalogue filled in code and gives tests short ways to feed
 * it SQL, find parts of its model and see which objects are still locked. QbBuilder sets the
 * syntax provider first and adds the tables after it, so Load and the finders need no server.
 * Other helpers reach real databases: RowBackends picks the usable ones, SqliteDatabase keeps one
 * connection for the whole program, and RowsOrError turns a refusal into text that can be
 * compared. TEventHost answers a metadata provider's callbacks from the object lists of a
 * connected database.
 */
#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"

#include "core/meta/DataSet.h"

using namespace Qb;

namespace qbtest {

// The base dialect's operators come first and the two star operators are appended after them. The
// same flag answers SupportsStarEqualJoins, so the operator list and the reported capability
// agree.
void TFlagsSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    TTestSyntaxProvider::GetComparisonOperators(list);
    if (StarJoins)
        list << QStringLiteral("*=") << QStringLiteral("=*");
}

QbBuilder::QbBuilder() : Builder(std::make_unique<TztQueryBuilder>())
{
    Builder->SetWorkOffline(true);
    Builder->SetSyntaxProvider(&Provider);
    // The handler keeps a pointer to this object, which is why QbBuilder can't be copied: a copy's
    // builder would count into the wrong object.
    Builder->OnSQLUpdated = [this](TztQueryBuilder *) { ++Updates; };
    AddTable("parent", {"a", "b", "title"});
    AddTable("child", {"id", "pa", "pb", "score", "note"});
    AddTable("a_b", {"x1"});
    AddTable("axb", {"y1", "y2"});
    for (const char *name : {"t1", "t2", "t3", "t4", "t5", "t6"})
        AddTable(name, {"id", "ref", "v"});
    auto *view = new TztMetadataView(Builder->MetadataContainer(), Builder->SQLContext());
    TastPtr<TastTokenIdentifier> n(Builder->SQLContext()->ParseIdentifierQuoted("v_parent"));
    view->SetObjectName(n.get());
    for (const char *field : {"a", "b", "title"})
        view->GetFields()->AddFieldByNameStr(QString::fromUtf8(field));
    // The fields were added by hand, so the list is marked as loaded to stand as the complete set.
    view->GetFields()->Loaded = true;
    Builder->MetadataContainer()->AddObject(view);
    // Clears whatever the setup above may have counted, so a test sees only the updates it causes
    // itself.
    Updates = 0;
}

QbBuilder::~QbBuilder()
{
    // Updates is declared after Builder and would end before it in the default order. Releasing
    // the builder here keeps the counter and the provider alive for anything it still calls while
    // it is destroyed.
    Builder.reset();
}

TztMetadataTable *QbBuilder::AddTable(const char *name, std::initializer_list<const char *> fields)
{
    auto *table = new TztMetadataTable(Builder->MetadataContainer(), Builder->SQLContext());
    TastPtr<TastTokenIdentifier> n(
        Builder->SQLContext()->ParseIdentifierQuoted(QString::fromUtf8(name)));
    table->SetObjectName(n.get());
    for (const char *field : fields) {
        TztMetadataField *f = table->GetFields()->AddFieldByNameStr(QString::fromUtf8(field));
        const QString text = QString::fromUtf8(field);
        // The type follows from the field's name alone: in parent(a, b, title), a and b become
        // integers and title a string. A new text field under another name needs its name added
        // here.
        f->FieldType = text == QLatin1String("title") || text == QLatin1String("note")
                               || text == QLatin1String("v")
                           ? ftString
                           : ftInteger;
    }
    table->GetFields()->Loaded = true;
    Builder->MetadataContainer()->AddObject(table);
    return table;
}

QString QbBuilder::Load(const QString &sql)
{
    Builder->SetSQL(sql);
    return Builder->GetSQL();
}

TztUnionSubQuery *QbBuilder::Member(int index) const
{
    TztSubQuery *query = Builder->Query();
    // An index past the last union member gives null, but a negative one isn't caught. Source and
    // Row use the result without a check, so they need the index of an existing member.
    return index < query->UnionSubQueryCount() ? query->GetUnionSubQuery(index) : nullptr;
}

TztDatasource *QbBuilder::Source(const QString &name, int member) const
{
    std::vector<TztDatasource *> sources;
    Member(member)->RootGroup()->CollectDatasources(sources);
    for (TztDatasource *ds : sources) {
        const QString alias = ds->GetAlias();
        // An alias hides the object's name: with "parent p" the source is found as "p" and not as
        // "parent". The comparison is case-sensitive, and the first match in collection order
        // wins.
        if (alias == name)
            return ds;
        if (alias.isEmpty() && ds->GetMetadataObject()
            && ds->GetMetadataObject()->ObjectName()->Text() == name)
            return ds;
    }
    return nullptr;
}

TztSelectItem *QbBuilder::Row(const QString &text, int member) const
{
    TztSelectList *list = Member(member)->SelectList();
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->GetItem(i)->GetExpressionText() == text)
            return list->GetItem(i);
    return nullptr;
}

} // namespace qbtest

#include "tests/connections/MetaFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qbtest {

QStringList RowsOrError(TODBCDatabase &db, const QString &sql)
{
    try {
        return QueryRows(db, sql);
    } catch (const Exception &e) {
        // The failure becomes a one-element list, so a test can compare it like ordinary rows and
        // its message shows up in the mismatch.
        return {QStringLiteral("ERROR: ") + QString::fromUtf8(e.what())};
    }
}

std::vector<const MetaBackend *> RowBackends()
{
    std::vector<const MetaBackend *> result;
    for (const MetaBackend &backend : MetaBackends()) {
        // Left out before the skip reason is looked at, so a missing MariaDB is neither a failure
        // nor a skip message here.
        if (backend.Kind == TBackend::MariaDB)
            continue;
        if (!backend.SkipReason.isEmpty()) {
            if (::testsupport::UnderCI())
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            else
                std::cout << "[ SKIPPED  ] " << backend.Label.toStdString() << ": "
                          << backend.SkipReason.toStdString() << std::endl;
            continue;
        }
        // The result holds pointers to the elements of MetaBackends() and owns none of them.
        result.push_back(&backend);
    }
    return result;
}

} // namespace qbtest

namespace qbtest {

TODBCDatabase *SqliteDatabase()
{
    static std::unique_ptr<TODBCDatabase> db;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed connection isn't tried again: later calls return
        // null at once, without a second report. The first call goes through RowBackends and so
        // reports other missing back ends too.
        tried = true;
        for (const MetaBackend *backend : RowBackends())
            if (backend->Kind == TBackend::SQLite) {
                db = backend->NewDatabase();
                if (!db->Connect())
                    db.reset();
            }
    }
    return db.get();
}

} // namespace qbtest

#include "querybuilder/control/ztQBUnions.h"

namespace qbtest {

QString HeldLocks(TztQueryBuilder *queryBuilder)
{
    QStringList held;
    // An explicit stack walks the whole tree from the main query down. The last child pushed is
    // visited first, so the order of the text isn't the order of the children.
    std::vector<TztQueryBuilderControlOwner *> stack{queryBuilder->Query()};
    while (!stack.empty()) {
        TztQueryBuilderControlOwner *object = stack.back();
        stack.pop_back();
        // An object that is only updating is listed too, with zeros, as in "Name(0/0)". One lock
        // with a change waiting reads "Name(1/0 pending)".
        if (object->LockDepth() || object->PendingLocks() || object->ModifiedPending()
            || object->IsUpdating())
            held << QStringLiteral("%1(%2/%3%4)")
                        .arg(object->ClassName())
                        .arg(object->LockDepth())
                        .arg(object->PendingLocks())
                        .arg(object->ModifiedPending() ? QStringLiteral(" pending") : QString());
        for (int i = 0; i < object->ChildCount(); ++i)
            stack.push_back(object->GetChild(i));
    }
    return held.join(QLatin1Char(' '));
}

} // namespace qbtest

#include "core/meta/CoreMeta.h"
#include "querybuilder/control/ztQBEventMetaProvider.h"
#include "querybuilder/core/ztFromClause.h"

namespace qbtest {

void TEventHost::AddName(TSQLDatabaseObjectsList &list, const TCoreNamedItem *item)
{
    // The parts go in from the outside inwards: a table t in namespace s becomes s.t, and without
    // a namespace the name is just t.
    TSQLQualifiedName *name = list.AddNew();
    if (!item->NameSpace.isEmpty())
        name->AppendIdentifier(item->NameSpace, false);
    name->AppendIdentifier(item->Name, false);
}

void TEventHost::Feed(TztEventMetadataProvider &provider)
{
    // The handlers capture this object and read Db when they are called, so the host and its
    // database have to stay alive for as long as the provider may ask.
    provider.OnGetTables = [this](TztBaseMetadataProvider *, TSQLDatabaseObjectsList &list) {
        Db->Tables().EnsureListLoaded();
        for (int i = 0; i < Db->Tables().Count(); ++i)
            if (!Db->Tables().GetItem(i)->System)
                AddName(list, Db->Tables().GetItem(i));
    };
    provider.OnGetViews = [this](TztBaseMetadataProvider *, TSQLDatabaseObjectsList &list) {
        Db->Views().EnsureListLoaded();
        for (int i = 0; i < Db->Views().Count(); ++i)
            AddName(list, Db->Views().GetItem(i));
    };
    provider.OnLoadObjectMetadata = [this](TztBaseMetadataProvider *, TztBaseSQLContext *,
                                           TztMetadataObject *object) {
        // Counted before the lookup, so a request for an object that isn't found adds to the
        // number as well.
        ++FieldLoads;
        const QString schema = object->SchemaName() ? object->SchemaName()->Text() : QString();
        // Tables are searched before views, so a table wins when both would match. An object
        // without a schema is looked up with an empty one.
        TCoreNamedItem *item = Db->Tables().Find(object->ObjectName()->Text(), schema);
        if (!item)
            item = Db->Views().Find(object->ObjectName()->Text(), schema);
        if (!item || !item->GetFields())
            return;
        item->GetFields()->EnsureLoaded();
        for (int i = 0; i < item->GetFields()->Count(); ++i)
            object->GetFields()->AddField()->SetNameStr(
                item->GetFields()->GetItem(i)->Name);
    };
    provider.OnGetTableRelations = [this](TztBaseMetadataProvider *,
                                          const TSQLQualifiedName *tableName,
                                          std::vector<std::unique_ptr<TSQLMetadataRelation>> &rel) {
        // Foreign keys are held by the child: the key table asks for the children.
        const QString key = static_cast<TastToken *>(tableName->LastPart())->Text();
        for (int i = 0; i < Db->Tables().Count(); ++i) {
            TCoreTable *child = Db->Tables().GetItem(i);
            if (child->System)
                continue;
            child->ForeignKeys().EnsureLoaded();
            for (int k = 0; k < child->ForeignKeys().Count(); ++k) {
                TCoreForeignKey *fk = child->ForeignKeys().GetItem(k);
                // Only the last part of the asked name is compared, ignoring case, so "PARENT"
                // finds keys that refer to "parent".
                if (fk->ForeignTableName.compare(key, Qt::CaseInsensitive) != 0)
                    continue;
                auto relation = std::make_unique<TSQLMetadataRelation>(tableName->Context());
                relation->KeyObjectName.reset(CloneQualifiedName(tableName, tableName->Context()));
                relation->ChildObjectName.reset(new TSQLQualifiedName(tableName->Context()));
                if (!child->NameSpace.isEmpty())
                    relation->ChildObjectName->AppendIdentifier(child->NameSpace, false);
                relation->ChildObjectName->AppendIdentifier(child->Name, false);
                // The foreign key is seen from the child, the relation from the key table. For a
                // child whose pa and pb refer to a and b of parent, KeyFields gets a, b and
                // ChildFields gets pa, pb, in matching order.
                for (const QString &c : fk->ForeignKeyColumns)
                    relation->KeyFields->AddIdentifierName(c);
                for (const QString &c : fk->KeyColumns)
                    relation->ChildFields->AddIdentifierName(c);
                rel.push_back(std::move(relation));
            }
        }
    };
}

} // namespace qbtest
