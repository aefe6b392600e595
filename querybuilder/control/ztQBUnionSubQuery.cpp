/*
 * Models one SELECT block of a union: loading takes a parsed block apart into a tree of data
 * sources with links and a select list, and CreateAST builds the block again from both. Loading
 * moves the clauses out of the node, and writing puts new ones into a clone of what is left. Join
 * conditions may pass between WHERE and FROM on the way, steered by UseJoinSyntax, which follows
 * the dialect and the text read. Sources added later go through AddDatasource, which binds and
 * names them. Moving, copying and bracketing work through the parent union group.
 */
#include "querybuilder/control/ztQBUnionSubQuery.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRect>

#include <algorithm>

namespace Qb {

namespace {

QString OwnName(TztMetadataObject *object)
{
    return object && object->ObjectName() ? object->ObjectName()->Text() : QString();
}

TztBaseSyntaxProvider *CheckedProvider(TztBaseSQLContext *context)
{
    TztBaseSyntaxProvider *provider = context ? context->SyntaxProvider() : nullptr;
    if (!provider)
        throw Exception(QBText(QStringLiteral("ztQBNoSyntaxProvider"),
                               QStringLiteral("Syntax provider is not specified")));
    return provider;
}

} // namespace

TztUnionSubQuery::TztUnionSubQuery(TztSubQuery *subQuery, TztQueryBuilder *queryBuilder)
    : TztQueryBase(subQuery, queryBuilder)
{
    // The dialect can change during the life of this object, so UseJoinSyntax is set here and
    // again by the handler. Without a provider JOIN syntax is assumed.
    if (SQLContext())
        m_providerHandler = SQLContext()->ProviderChangedEvent().AddHandler(
            MakeMethod<TztUnionSubQuery, &TztUnionSubQuery::SyntaxProviderChanged>(this));
    TztBaseSyntaxProvider *provider = SQLContext() ? SQLContext()->SyntaxProvider() : nullptr;
    UseJoinSyntax = provider ? provider->SupportsAnsiJoins() : true;
    m_rootGroup = new TztDatasourceGroup(this, queryBuilder);
    m_selectList = new TztSelectList(this, queryBuilder);
    if (subQuery) {
        if (!subQuery->ActiveUnionSubQuery())
            subQuery->SetActiveUnionSubQuery(this);
        subQuery->AddUnionSubQueryToList(this);
    }
}

void TztUnionSubQuery::Destroy()
{
    // The event belongs to the context, which may outlive this object; a handler left behind would
    // be called on a destroyed object.
    if (SQLContext())
        SQLContext()->ProviderChangedEvent().RemoveHandler(
            m_providerHandler,
            MakeMethod<TztUnionSubQuery, &TztUnionSubQuery::SyntaxProviderChanged>(this));
    TztSubQuery *sub = OwnerSubQuery();
    if (sub && !sub->IsDestroying()) {
        const int count = sub->UnionSubQueryCount();
        int index = -1;
        // The right neighbour becomes active, or the left one when this is the last: of three
        // members, index 1 hands over to 2 and index 2 to 1. This happens before the removal,
        // while the indexes still count this member. A sub-query that is itself being destroyed is
        // left alone.
        for (int i = 0; i < count; ++i)
            if (sub->GetUnionSubQuery(i) == this)
                index = i;
        if (count == 1 && index == 0)
            sub->SetActiveUnionSubQuery(nullptr);
        else if (index >= 0)
            sub->SetActiveUnionSubQuery(
                sub->GetUnionSubQuery(index + 1 < count ? index + 1 : index - 1));
        sub->RemoveUnionSubQueryFromList(this);
    }
    TztQueryBase::Destroy();
}

void TztUnionSubQuery::SyntaxProviderChanged(TztObject *)
{
    TztBaseSyntaxProvider *provider = SQLContext()->SyntaxProvider();
    UseJoinSyntax = provider ? provider->SupportsAnsiJoins() : true;
}

TSQLSubQuerySelectExpression *TztUnionSubQuery::SelectNode() const
{
    return static_cast<TSQLSubQuerySelectExpression *>(Node());
}

// ---- loading and writing ---------------------------------------------------------------------

void TztUnionSubQuery::LoadFromAST(TSQLSubQuerySelectExpression *node)
{
    // The node is kept, but the clauses are moved out of it below. What stays behind is what
    // CreateAST clones and completes again, so the parts of the block not loaded here survive the
    // round trip.
    SetNode(node);
    TztUpdateLock lock(this);
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    TztQueryBuilder *qb = QueryBuilder();
    bool found = false;
    // Moves join conditions out of WHERE into links and leaves the rest for the select list. From
    // a.id = b.id and a.x > 1 the first part can become a link, while a.x > 1 stays a condition.
    // With the option off, or without WHERE, nothing is touched and found is false.
    auto extract = [&] {
        found = false;
        if (!qb || !qb->LoadJoinsFromWhereClause || !node->WhereCondition)
            return;
        // The condition is split as the select list will hold it (double negations and
        // brackets gone): a part written alone after this load reads as a join next time.
        TastNode *where = node->WhereCondition.Take();
        if (TSQLExpressionItem *expression = AsExpression(where))
            where = NormalizeCondition(expression);
        node->WhereCondition = m_rootGroup->ExtractWhereLinks(where, found);
    };
    {
        // Has to be read before Take below empties FromClause. A FROM clause that was read without
        // a source is remembered, so CreateAST can write it back.
        auto *from = dynamic_cast<TSQLFromClause *>(node->FromClause.Get());
        m_emptyFromRead = from && from->GetCount() == 0 && from->ReadWithoutSource;
    }
    if (node->FromClause) {
        const bool joinsFound = m_rootGroup->LoadFromAST(node->FromClause.Take());
        m_selectList->LoadSelectItems(node->SelectItems.Take());
        m_selectList->ResetConditionTypes();
        // Chooses the syntax to write joins in. Without a provider WHERE stays whole. Joins read
        // in FROM keep JOIN syntax, and links found in WHERE besides them are turned into joins.
        if (!p) {
            UseJoinSyntax = true;
        } else if (p->SupportsAnsiJoins() && joinsFound) {
            m_rootGroup->CreateLinksFromJoinCondition();
            UseJoinSyntax = true;
            extract();
        } else {
            // No JOIN was read, or the dialect has none. A dialect with outer join operators for
            // WHERE keeps joins there if some were found: found true gives UseJoinSyntax false.
            // With ANSI joins and no such operators it is true, and the links found are rewritten
            // as JOINs.
            extract();
            if (p->SupportsAnsiJoins())
                UseJoinSyntax =
                    (p->SupportsPlusOuterJoins() || p->SupportsStarEqualJoins()) ? !found : true;
            else
                UseJoinSyntax = false;
        }
        // Joins found in WHERE are written as JOINs where the dialect cannot write outer
        // joins in WHERE anyway. The FROM tree stays as read: the rebuild would reorder its
        // items, which changes the columns of "*" and, across outer joins, the rows.
        if (UseJoinSyntax && found)
            m_rootGroup->MakeWhereLinksJoinLinks();
        m_rootGroup->KeepTreeAsRead();
    } else {
        m_selectList->LoadSelectItems(node->SelectItems.Take());
        m_selectList->ResetConditionTypes();
    }
    m_selectList->LoadGroupBy(node->GroupBy.Take());
    // By now WHERE holds what was not taken as a link. Loading it before the extraction would make
    // the join conditions criteria of the select list instead of links.
    if (node->WhereCondition)
        m_selectList->LoadConditions(node->WhereCondition.Take(), ctWhere);
    if (node->HavingCondition)
        m_selectList->LoadConditions(node->HavingCondition.Take(), ctHaving);
    m_selectList->NormalizeItems();
    Changed();
}

TastNode *TztUnionSubQuery::CreateAST()
{
    // Cloning keeps the loaded node as it is, so the block can be built again after each change.
    // The clauses taken out on load are filled in below.
    auto *node = static_cast<TSQLSubQuerySelectExpression *>(CloneNode(SelectNode(), SQLContext()));
    node->SelectItems = static_cast<TSQLSelectItems *>(m_selectList->GetASTCopy());
    node->FromClause = static_cast<TSQLFromGroup *>(m_rootGroup->GetASTCopy());
    if (!node->FromClause && m_emptyFromRead) {
        auto *from = new TSQLFromClause(SQLContext());
        from->ReadWithoutSource = true;
        node->FromClause = from;
    }
    // The select list gives the criteria and the root group adds the links that belong in WHERE;
    // together they undo the split made by LoadFromAST.
    node->WhereCondition = m_rootGroup->AppendWhereLinks(m_selectList->BuildConditions(CtBit(ctWhere)));
    node->GroupBy = m_selectList->BuildGroupBy();
    node->HavingCondition = m_selectList->BuildConditions(CtBit(ctHaving));
    return node;
}

TSQLSubQuerySelectExpression *TztUnionSubQuery::GetSelectBlockCopy()
{
    return static_cast<TSQLSubQuerySelectExpression *>(GetASTCopy());
}

// Collects what a name at this place can refer to, going outwards. Own sources go in front: with a
// and b here and c from an inner level the list becomes a, b, null, c. The outer levels are then
// added with their sources, whatever includeOwnSources says here.
void TztUnionSubQuery::CollectFixupScope(TztWithItems &withItems, TztSourceList &sources,
                                         bool includeOwnSources)
{
    if (includeOwnSources) {
        std::vector<TztDatasource *> list;
        m_rootGroup->CollectDatasources(list);
        TztSourceList own;
        for (TztDatasource *ds : list)
            if (ds->FromSource())
                own.push_back(ds->FromSource());
        // The sources of the sub-queries inside this one are a level of their own (a nil
        // entry between), nearer to their names than these.
        if (!sources.empty())
            own.push_back(nullptr);
        sources.insert(sources.begin(), own.begin(), own.end());
    }
    TztQueryBase::CollectFixupScope(withItems, sources, true);
}

// Binds a node as if it stood in this member. Callers pass false for a new FROM source and for a
// copied block, whose names must not be bound to the sources already here.
void TztUnionSubQuery::PrepareOwnNode(TastNodeBase *node, bool includeOwnSources)
{
    TztWithItems withItems;
    TztSourceList sources;
    CollectFixupScope(withItems, sources, includeOwnSources);
    node->PrepareAndFixup(withItems, sources);
}

// ---- data sources --------------------------------------------------------------------------

QString TztUnionSubQuery::MakeUniqueAlias(const QString &name)
{
    std::vector<TztDatasource *> sources;
    m_rootGroup->CollectDatasources(sources);
    // A source answers to its alias, or to its object name when it has none, so an object name
    // hidden behind an alias is free. Upper and lower case count as equal: orders clashes with
    // Orders.
    auto taken = [&](const QString &candidate) {
        for (TztDatasource *ds : sources) {
            const QString alias = ds->GetAlias();
            if (!alias.isEmpty()) {
                if (alias.compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
            } else if (TztMetadataObject *object = ds->GetMetadataObject()) {
                if (OwnName(object).compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        return false;
    };
    if (!taken(name))
        return name;
    // Appends the lowest free number: with Orders and Orders1 taken the result is Orders2. The
    // number of sources is finite, so the loop ends.
    for (int i = 1;; ++i)
        if (!taken(name + QString::number(i)))
            return name + QString::number(i);
}

TztDatasource *TztUnionSubQuery::AddDatasource(TSQLFromSource *fromNode, QPoint position,
                                               const TztDatasourceClassInfo &datasourceClass)
{
    // Takes ownership at once, so the node is freed when the provider check throws or the handler
    // refuses; release() passes it on to the data source later.
    TastPtr<TSQLFromSource> node(fromNode);
    CheckedProvider(SQLContext());
    auto bind = [&] {
        node->DetachFromSources(true);
        PrepareOwnNode(node.get(), false);
    };
    bind();
    QString base = node->AliasIdentifier() ? node->AliasIdentifier()->Text() : QString();
    TztMetadataObject *object = node->GetMetadataObject();
    if (base.isEmpty())
        base = OwnName(object);
    // The alias is left out when it equals the object's own name. The first Orders is added
    // without alias; for the second the unique name is Orders1, and that one is written.
    QString alias = MakeUniqueAlias(base);
    if (object && alias.compare(OwnName(object), Qt::CaseInsensitive) == 0)
        alias.clear();
    node->Alias = nullptr;
    if (!alias.isEmpty()) {
        auto *aliasNode = new TSQLAliasObjectAlias(SQLContext());
        aliasNode->AliasName = new TastTokenIdentifier(SQLContext(), false, alias);
        node->Alias = aliasNode;
    }
    bool allow = true;
    TztQueryBuilder *qb = QueryBuilder();
    // The handler can edit the node, which is why it is bound again afterwards, or refuse it. A
    // refusal returns null, so the methods that add sources through here may return null too.
    if (qb && qb->OnBeforeAddDatasource) {
        qb->OnBeforeAddDatasource(qb, this, node.get(), allow, position);
        if (allow)
            bind();
    }
    if (!allow)
        return nullptr;
    TztDatasource *datasource = nullptr;
    {
        // The lock ends with this block, so the group's update is finished, position included,
        // before controls are made and OnAfterAddDatasource is called.
        TztUpdateLock lock(m_rootGroup);
        datasource = datasourceClass.Create(m_rootGroup, qb, m_rootGroup);
        datasource->LoadFromAST(node.release());
        datasource->SetLeft(position.x());
        datasource->SetTop(position.y());
    }
    if (ControlsCreated() && datasource->ShouldCreateControls())
        datasource->CreateControls();
    if (qb && qb->OnAfterAddDatasource)
        qb->OnAfterAddDatasource(qb, this, datasource);
    return datasource;
}

TztDatasource *TztUnionSubQuery::AddDatasourceFromNode(TSQLFromSource *fromNode, QPoint position,
                                                       const TastTokenIdentifier *alias)
{
    TastPtr<TSQLFromSource> node(fromNode);
    if (!QueryBuilder() || !SQLContext()->SyntaxProvider())
        return nullptr;
    if (alias) {
        if (!node->Alias)
            node->Alias = new TSQLAliasObjectAlias(SQLContext());
        node->Alias->AliasName = CloneIdentifier(alias, SQLContext());
    }
    const TztDatasourceClassInfo *cls = &TztDatasource::Class;
    if (dynamic_cast<TSQLFromObject *>(node.get()))
        cls = &TztDataSourceObject::Class;
    else if (dynamic_cast<TSQLFromQuery *>(node.get()))
        cls = &TztDataSourceQuery::Class;
    return AddDatasource(node.release(), position, *cls);
}

TztDataSourceObject *TztUnionSubQuery::AddObject(const TSQLQualifiedName *name,
                                                 const TastTokenIdentifier *alias)
{
    return AddObjectAt(name, QPoint(), alias);
}

TztDataSourceObject *TztUnionSubQuery::AddObjectAt(const TSQLQualifiedName *name, QPoint position,
                                                   const TastTokenIdentifier *alias)
{
    CheckedProvider(SQLContext());
    return static_cast<TztDataSourceObject *>(AddDatasource(
        SQLContext()->CreateFromObject(name, alias), position, TztDataSourceObject::Class));
}

TztDataSourceObject *TztUnionSubQuery::AddObjectFromMetadata(TztMetadataObject *object,
                                                             QPoint position,
                                                             const TastTokenIdentifier *alias)
{
    CheckedProvider(SQLContext());
    return static_cast<TztDataSourceObject *>(AddDatasource(
        SQLContext()->CreateFromMetadataObject(object, alias), position,
        TztDataSourceObject::Class));
}

TztDatasource *TztUnionSubQuery::AddObjectFromText(const QString &text, const QString &aliasText)
{
    return AddObjectFromTextAt(text, QPoint(), aliasText);
}

TztDatasource *TztUnionSubQuery::AddObjectFromTextAt(const QString &text, QPoint position,
                                                     const QString &aliasText)
{
    CheckedProvider(SQLContext());
    TastPtr<TSQLFromSource> node(SQLContext()->ParseFromObject(text));
    if (!node)
        throw Exception(QBText(QStringLiteral("ztQBBadFromObjectExpression"),
                               QStringLiteral("Invalid FROM object expression")));
    TastPtr<TastTokenIdentifier> alias;
    if (!aliasText.isEmpty())
        alias.reset(SQLContext()->ParseIdentifierQuoted(aliasText));
    return AddDatasourceFromNode(node.release(), position, alias.get());
}

TztDatasource *TztUnionSubQuery::AddProcedureByName(const QString &nameText,
                                                    const QString &aliasText, QPoint position)
{
    CheckedProvider(SQLContext());
    TastPtr<TSQLQualifiedName> name(SQLContext()->ParseQualifiedNameQuoted(nameText));
    if (!name)
        throw Exception(QBText(QStringLiteral("ztQBBadObjectName"),
                               QStringLiteral("Invalid object name")));
    TastPtr<TastTokenIdentifier> alias;
    if (!aliasText.isEmpty())
        alias.reset(SQLContext()->ParseIdentifierQuoted(aliasText));
    return AddProcedure(name.get(), position, alias.get());
}

TztDatasource *TztUnionSubQuery::AddProcedure(const TSQLQualifiedName *name, QPoint position,
                                              const TastTokenIdentifier *alias)
{
    TztBaseSyntaxProvider *provider = CheckedProvider(SQLContext());
    // Parameters come from a dialog: without a factory, or when the dialog returns false, nothing
    // is added. The text made from them is parsed like any other FROM text, so the procedure
    // becomes an ordinary source.
    IztDialogFactory *dialogs = QueryBuilder() ? QueryBuilder()->DialogFactory() : nullptr;
    QString parameters;
    if (!dialogs || !dialogs->EditProcedureParameters(this, name->GetSQL(), parameters))
        return nullptr;
    const QString text = provider->FormatFromFunctionText(parameters);
    const QString aliasText = alias ? GetNodeSQL(const_cast<TastTokenIdentifier *>(alias),
                                                 SQLContext()->SQLBuilderDefault())
                                    : QString();
    return AddObjectFromTextAt(text, position, aliasText);
}

TztDatasource *TztUnionSubQuery::AddDerivedTable()
{
    TztBaseSQLContext *c = SQLContext();
    CheckedProvider(c);
    TztUpdateLock lock(m_rootGroup);
    auto *query = new TSQLFromQuery(c);
    auto *alias = new TSQLAliasObjectAlias(c);
    // A first proposal: AddDatasource makes it unique, so a second derived table is called Query1.
    alias->AliasName = new TastTokenIdentifier(c, false, QStringLiteral("Query"));
    query->Alias = alias;
    auto *statement = new TSQLSubSelectStatement(c);
    auto *block = new TSQLSubQuerySelectExpression(c);
    block->SelectItems = new TSQLSelectItems(c);
    block->FromClause = new TSQLFromClause(c);
    statement->Add(block);
    query->Statement = statement;
    return AddDatasource(query, QPoint(), TztDataSourceQuery::Class);
}

void TztUnionSubQuery::ShowAddObjectDialog()
{
    if (QueryBuilder())
        QueryBuilder()->ShowAddObjectForm(this);
}

QPoint TztUnionSubQuery::FindFreePlace(TztDatasource *datasource)
{
    TztQueryBuilder *qb = QueryBuilder();
    int width = 0;
    // Width comes from the page if there is one, else from the query builder, else it is 800.
    // Anything below 300 is too narrow to plan with and is raised to 500.
    if (auto *page = dynamic_cast<IztUnionSubQueryControl *>(GetTabSheet()))
        width = page->GetWorkAreaRect().width();
    if (width <= 0)
        width = qb ? qb->Width : 800;
    if (width < 300)
        width = 500;
    std::vector<TztDatasource *> all;
    m_rootGroup->CollectDatasources(all);
    const int step = (qb ? qb->DefaultTableWidth() : 160) + 60;
    const bool snap = qb && qb->SnapToGrid && qb->GridSize() != 0;
    QPoint best(10, 10);
    int bestY = -1;
    // Tries columns from left to right. With width 800, step 220 and a source 160 wide, x is 10,
    // 230 and 450; 670 would end at 830. A source wider than the area gets no column and keeps 10,
    // 10.
    for (int x = 10; x + datasource->Width() < width; x += step) {
        int y = 10;
        bool moved = true;
        // Moves down past a source whose corner is exactly at this place and starts over, as the
        // list is in no order of position. A source of height 100 at y 10 leads to 130, and a grid
        // of 8 pulls that to 128.
        while (moved) {
            moved = false;
            for (TztDatasource *ds : all) {
                if (ds == datasource || ds->Left() != x || ds->Top() != y)
                    continue;
                y += ds->Height() + 20;
                if (snap)
                    y -= y % qb->GridSize();
                moved = true;
                break;
            }
        }
        if (bestY < 0 || y < bestY) {
            bestY = y;
            best = QPoint(x, y);
        }
    }
    return best;
}

// ---- links -------------------------------------------------------------------------------

TztLink *TztUnionSubQuery::AddLink(TztDatasource *datasource1, const TSQLQualifiedName *fieldName1,
                                   TztDatasource *datasource2, const TSQLQualifiedName *fieldName2)
{
    TztBaseSQLContext *c = SQLContext();
    // Builds field1 = field2 from columns bound to their sources, so each field name has to belong
    // to the source passed with it.
    auto *condition = new TSQLExpressionOperatorBinary(
        c, NewBoundColumn(datasource1, fieldName1), new TSQLOperator(c, QStringLiteral("=")),
        NewBoundColumn(datasource2, fieldName2));
    TztLink *link = m_rootGroup->CreateLink(nullptr, condition, true, UseJoinSyntax ? 0 : 1);
    if (ControlsCreated() && link->ShouldCreateControls())
        link->CreateControls();
    link->UpdateControlPosition();
    return link;
}

TztLink *TztUnionSubQuery::FindFieldLink(TztDatasource *firstDatasource,
                                         const TSQLQualifiedName *firstField,
                                         const TSQLQualifiedName *secondField,
                                         TztDatasource *secondDatasource)
{
    return m_rootGroup->FindFieldLink(firstDatasource, firstField, secondField, secondDatasource);
}

// ---- member operations -----------------------------------------------------------------------

bool TztUnionSubQuery::UnionsAllowed() const
{
    // Dialects may allow unions in the main query and not in sub-queries, so the owner decides
    // which support is asked for. Without a dialect or an owner the answer is no.
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    if (!p || !OwnerSubQuery())
        return false;
    return OwnerSubQuery()->IsSubQuery() ? p->SupportsSubQueryUnions() : p->SupportsUnions();
}

void TztUnionSubQuery::NewUnionSubQuery()
{
    TztUnionGroup *group = ParentGroup();
    if (!group)
        return;
    TztUpdateLock lock(group);
    TztUnionSubQuery *member = group->AddNewUnionSubQuery();
    if (member && OwnerSubQuery())
        OwnerSubQuery()->SetActiveUnionSubQuery(member);
}

void TztUnionSubQuery::CopyToNewUnionSubQuery()
{
    TztUnionGroup *group = ParentGroup();
    if (!group)
        return;
    TztUpdateLock lock(group);
    TztUnionSubQuery *copy = group->AddNewUnionSubQuery();
    if (!copy)
        return;
    // The copy brings its own FROM, so it is bound without the sources of this member. It has to
    // be detached first, or its names would go on pointing to the sources of the original.
    TastPtr<TSQLSubQuerySelectExpression> node(GetSelectBlockCopy());
    node->DetachFromSources(true);
    PrepareOwnNode(node.get(), false);
    copy->LoadFromAST(node.release());

    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("root"));
    document.appendChild(root);
    // Positions are not part of the SQL, so they travel as a layout document. Both directions use
    // the same builder, so names written by SaveLayout are found again by LoadLayout. It is a copy
    // of the context's builder, because the expand flags are changed for this use alone.
    TSQLBuilderFast builder;
    builder.Assign(SQLContext()->SQLBuilderExpanded());
    builder.SetExpandVirtualFields(false);
    builder.SetExpandVirtualObjects(false);
    SaveLayout(document, root, &builder);
    copy->LoadLayout(root.firstChildElement(), &builder);
    if (OwnerSubQuery())
        OwnerSubQuery()->SetActiveUnionSubQuery(copy);
}

void TztUnionSubQuery::EncloseInBrackets()
{
    TztUnionGroup *parent = ParentGroup();
    if (!parent)
        return;
    TztUpdateLock lock(this);
    // With A, B, C and B enclosed, the new group is moved to B's index and then takes B in: A,
    // (B), C.
    TztUnionGroup *group = parent->AddNewUnionGroup();
    if (!group)
        return;
    // The group takes the member's place, with the set operator written before it.
    group->Node()->UnionOperator = Node()->UnionOperator;
    group->Node()->UnionAll = Node()->UnionAll;
    parent->MoveMember(parent->IndexOfMember(group), parent->IndexOfMember(this));
    // Comes last: the move above needs this member to be still in the parent to find its index.
    SetParentGroup(group);
}

void TztUnionSubQuery::MoveRight()
{
    TztUnionGroup *parent = ParentGroup();
    if (!parent)
        return;
    const int a = parent->IndexOfMember(this);
    // A plain neighbour changes places with this member, a bracketed group takes it in, and at the
    // end of a nested group the member steps out. Moving A in A, B, (C, D) gives B, A, (C, D) and
    // then B, (A, C, D). At the end of the outermost group nothing happens.
    if (a < parent->MemberCount() - 1) {
        if (auto *next = dynamic_cast<TztUnionGroup *>(parent->GetMember(a + 1))) {
            next->LeftBracketMoveLeft(this);
        } else {
            {
                TztUpdateLock lock(parent);
                parent->MoveMember(a, a + 1);
            }
            if (OwnerSubQuery())
                OwnerSubQuery()->ResyncUnionSubQueries();
        }
    } else if (parent->ParentGroup()) {
        parent->RightBracketMoveLeft(this);
    } else {
        return;
    }
    if (OwnerSubQuery())
        OwnerSubQuery()->RealignUnionBar();
}

void TztUnionSubQuery::MoveLeft()
{
    TztUnionGroup *parent = ParentGroup();
    if (!parent)
        return;
    const int a = parent->IndexOfMember(this);
    // Mirror image of MoveRight: moving C in (A, B), C gives (A, B, C), and moving A in that group
    // gives A, (B, C).
    if (a > 0) {
        if (auto *previous = dynamic_cast<TztUnionGroup *>(parent->GetMember(a - 1))) {
            previous->RightBracketMoveRight(this);
        } else {
            {
                TztUpdateLock lock(parent);
                parent->MoveMember(a, a - 1);
            }
            if (OwnerSubQuery())
                OwnerSubQuery()->ResyncUnionSubQueries();
        }
    } else if (parent->ParentGroup()) {
        parent->LeftBracketMoveRight(this);
    } else {
        return;
    }
    if (OwnerSubQuery())
        OwnerSubQuery()->RealignUnionBar();
}

// ---- menus -------------------------------------------------------------------------------------

void TztUnionSubQuery::AddUnionMenuItems(TztMenuItem *parentItem)
{
    TztPopupMenu *menu = QueryBuilder()->PopupMenu();
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    const bool sub = OwnerSubQuery() && OwnerSubQuery()->IsSubQuery();
    const bool unions = UnionsAllowed();
    const bool brackets =
        p && (sub ? p->SupportsSubQueryUnionBrackets() : p->SupportsUnionBrackets());
    menu->AddMenuItem(parentItem, QStringLiteral("ztQBNewUnionSubQuery"),
                      QStringLiteral("New Union Sub-Query"), this, unions, false, false,
                      [this] { NewUnionSubQuery(); });
    menu->AddMenuItem(parentItem, QStringLiteral("ztQBCopyToNewUnionSubQuery"),
                      QStringLiteral("Copy Union Sub-Query"), this, unions, false, false,
                      [this] { CopyToNewUnionSubQuery(); });
    menu->AddMenuItem(parentItem, QStringLiteral("ztQBEncloseInBrackets"),
                      QStringLiteral("Enclose In Brackets"), this, brackets, false, false,
                      [this] { EncloseInBrackets(); });
    // The last member has to stay, as a sub-query needs at least one block.
    menu->AddMenuItem(parentItem, QStringLiteral("ztQBRemove"), QStringLiteral("Remove"), this,
                      OwnerSubQuery() && OwnerSubQuery()->UnionSubQueryCount() > 1, false, false,
                      [this] { Free(); });
}

TztPopupMenu *TztUnionSubQuery::GetPopupMenu(QObject *control)
{
    // The index stays -1 without a parent, which disables both moves. In a nested group both are
    // enabled even at the ends, because the member can leave the group there; this matches the
    // cases in MoveLeft and MoveRight.
    TztUnionGroup *parent = ParentGroup();
    const int index = parent ? parent->IndexOfMember(this) : -1;
    const bool nested = parent && parent->ParentGroup();
    TztPopupMenu *menu = BeginMenu();
    menu->AddMenuItem(nullptr, QStringLiteral("ztMoveLeft"), QStringLiteral("Move Left"), this,
                      nested || index > 0, false, false, [this] { MoveLeft(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztMoveRight"), QStringLiteral("Move Right"), this,
                      nested || (parent && index < parent->MemberCount() - 1), false, false,
                      [this] { MoveRight(); });
    menu->AddSeparator();
    AddUnionMenuItems(nullptr);
    return EndMenu(control);
}

TztPopupMenu *TztUnionSubQuery::GetWorkAreaPopupMenu(QObject *workArea)
{
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    const bool sub = OwnerSubQuery() && OwnerSubQuery()->IsSubQuery();
    TztPopupMenu *menu = BeginMenu();
    TztQueryBuilder *qb = QueryBuilder();
    if (qb->AddObjectFormOptions()->Enabled())
        menu->AddMenuItem(nullptr, QStringLiteral("ztAddObject"), QStringLiteral("Add Object"),
                          this, true, false, false, [this] { ShowAddObjectDialog(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztAddSubQuery"),
                      QStringLiteral("Add Derived Table"), this,
                      p && (sub ? p->SupportsSubQueryDerivedTables() : p->SupportsDerivedTables()),
                      false, false, [this] { AddDerivedTable(); });
    TztMenuItem *unionMenu = menu->AddMenuItem(nullptr, QStringLiteral("ztUnionSubMenu"),
                                               QStringLiteral("Union"), this, true, false, false,
                                               nullptr);
    AddUnionMenuItems(unionMenu);
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBEdit"), QStringLiteral("Properties..."), this,
                      p && p->GetPropertiesFormClass(this), false, true,
                      [this] { ShowProperties(); });
    return EndMenu(workArea);
}

// ---- layout --------------------------------------------------------------------------------

void TztUnionSubQuery::SaveLayout(QDomDocument &document, QDomElement &parent,
                                  TSQLBuilder *builder)
{
    // One element for this member, filled by the source tree. LoadLayout expects this element
    // itself, not its parent.
    QDomElement element = document.createElement(QStringLiteral("UnionSubQuery"));
    parent.appendChild(element);
    if (m_rootGroup)
        m_rootGroup->SaveLayout(document, element, builder);
}

void TztUnionSubQuery::LoadLayout(const QDomElement &element, TSQLBuilder *builder)
{
    if (m_rootGroup)
        m_rootGroup->LoadLayout(element, builder);
}

// ---- controls ------------------------------------------------------------------------------

QObject *TztUnionSubQuery::CreateControl(int index)
{
    // The indexes 0 to 2 have to match ControlCount and IsControlVisible: the page, its button and
    // the operator.
    switch (index) {
    case 0:
        return NewControl(ckUnionSubQueryTabSheet);
    case 1: {
        QObject *button = NewControl(ckUnionButton);
        if (auto *b = dynamic_cast<IztUnionButtonControl *>(button))
            b->SetDown(OwnerSubQuery() && OwnerSubQuery()->ActiveUnionSubQuery() == this);
        return button;
    }
    case 2:
        return NewControl(ckUnionOperator);
    default:
        return nullptr;
    }
}

bool TztUnionSubQuery::IsControlVisible(int index)
{
    return index != 0;
}

int TztUnionSubQuery::ControlCount() const
{
    return 3;
}

} // namespace Qb
