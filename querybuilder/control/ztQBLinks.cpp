/*
 * Turns parts of ON and WHERE conditions into links between datasources, keeps their ends and
 * outer-join flags in step with the query, and writes the links back. SplitConjuncts cuts a
 * condition at its ANDs, and each accepted part goes to LoadExpression, which derives the state of
 * the link from it. Placement 0 puts a link in the ON clause of its join owner, whose join kind
 * holds the outer side; placement 1 puts it in WHERE, where column marks or a starred operator
 * hold it. A link owns its expression and field names but only watches its two datasources.
 */
#include "querybuilder/control/ztQBLinks.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <algorithm>

namespace Qb {

namespace {

// Skips null and items already in the list, so callers get each item once, in first-seen order.
template <class T>
void AddOnce(std::vector<T *> &list, T *item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

TztDatasource *ModelOf(TSQLFromSource *source)
{
    return source ? dynamic_cast<TztDatasource *>(source->Datasource) : nullptr;
}

/// The column references of \a node; two or more with one SQL text (any case) count once.
TztColumnList CollectDistinctColumns(TastNode *node)
{
    TztColumnList all;
    CollectColumnReferences(node, all);
    if (all.size() < 2)
        return all;
    TztColumnList distinct;
    QStringList texts;
    // Texts are compared in upper case, so a.Id = b.x OR A.ID = b.y yields three columns: a.Id,
    // b.x and b.y. The first spelling is the one kept.
    for (TSQLObjectColumn *column : all) {
        const QString text =
            GetNodeSQL(column, column->Context()->SQLBuilderExpanded()).toUpper();
        if (texts.contains(text))
            continue;
        texts << text;
        distinct.push_back(column);
    }
    return distinct;
}

/// The FROM nodes \a node refers to.
TztSourceList SourcesOf(TastNode *node)
{
    TztSourceList list;
    if (node)
        CollectReferencedSources(node, list);
    return list;
}

TSQLExpressionItem *InsideBrackets(TastNode *node)
{
    return SkipExpressionBrackets(AsExpression(node));
}

/// A link condition (or what remains of one) split off a condition tree: \a take says which
/// parts become links; what is left is returned (nil when nothing is).
TastNode *SplitConjuncts(TastNode *condition, const std::function<bool(TastNode *)> &take)
{
    TSQLExpressionItem *expression = AsExpression(condition);
    if (!expression)
        return condition;
    TSQLExpressionItem *inner = DetachFromExpressionBrackets(expression);
    if (inner != expression)
        DestroyNode(expression);
    auto *conjunction = dynamic_cast<TSQLExpressionAnd *>(inner);
    // A lone condition is offered to take as a whole. An OR at this level is not offered and comes
    // back as the rest, since neither of its halves has to hold by itself.
    if (!conjunction) {
        if (!dynamic_cast<TSQLExpressionOr *>(inner) && take(inner))
            return nullptr;
        return inner;
    }
    // i moves on only past items that stay, because an extraction shifts the next item into place
    // i. With a.id = b.id AND (a.n = b.n AND b.x > 5) the first item is taken at 0; the nested AND
    // is extracted at 0, comes back holding only b.x > 5 and is inserted at 0 again; i becomes 1
    // and the loop ends.
    for (int i = 0; i < conjunction->GetCount();) {
        TastNode *item = conjunction->GetItem(i);
        if (dynamic_cast<TSQLExpressionAnd *>(InsideBrackets(item))) {
            TastNode *rest = SplitConjuncts(conjunction->ExtractItem(i), take);
            if (rest)
                conjunction->InsertItem(i++, rest);
            continue;
        }
        if (take(item)) {
            conjunction->ExtractItem(i);
            continue;
        }
        ++i;
    }
    if (conjunction->GetCount() == 0) {
        DestroyNode(conjunction);
        return nullptr;
    }
    return conjunction;
}

} // namespace

// Sources without a model datasource are dropped, so the result can be shorter than the list of
// sources; a null node gives an empty list.
std::vector<TztDatasource *> ReferencedModelDatasources(TastNodeBase *node)
{
    std::vector<TztDatasource *> result;
    TztSourceList sources;
    if (node)
        CollectReferencedSources(node, sources);
    for (TSQLFromSource *source : sources)
        AddOnce(result, ModelOf(source));
    return result;
}

// ---- TztLink ---------------------------------------------------------------------------------

TztLink::TztLink(TztDatasourceGroup *group, TztQueryBuilder *queryBuilder)
    : TztQueryBuilderControlOwner(group->RootGroup(), queryBuilder, group), m_group(group)
{
    // CreateLinksFromJoinCondition relies on the new link standing last in the list when it
    // fetches it with back().
    group->LinksRef().push_back(this);
}

// The watches and the place in the group's list go first, so nothing calls back or points here
// while the owned trees are destroyed. When both ends are one datasource it has a single watch,
// which is removed once. A group that is being destroyed itself is not invalidated.
void TztLink::Destroy()
{
    WatchEnd(m_firstDatasource, false);
    if (m_secondDatasource != m_firstDatasource)
        WatchEnd(m_secondDatasource, false);
    m_firstDatasource = m_secondDatasource = nullptr;
    if (m_group) {
        auto &links = m_group->LinksRef();
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
        if (!m_group->IsDestroying())
            m_group->InvalidateFromTree();
        m_group = nullptr;
    }
    DestroyNode(m_expression);
    m_expression = nullptr;
    DestroyNode(m_firstField);
    m_firstField = nullptr;
    DestroyNode(m_secondField);
    m_secondField = nullptr;
    TztQueryBuilderControlOwner::Destroy();
}

void TztLink::CollectOwnedNodes(std::vector<TastNodeBase *> &nodes)
{
    for (TastNodeBase *node : {static_cast<TastNodeBase *>(m_expression),
                               static_cast<TastNodeBase *>(m_firstField),
                               static_cast<TastNodeBase *>(m_secondField)})
        if (node)
            nodes.push_back(node);
}

// Forgets the group without leaving its list. A later Destroy then skips its group part, so the
// caller has to deal with the list.
void TztLink::DetachFromGroup()
{
    m_group = nullptr;
    SetUpdateParent(nullptr);
}

// Builds the same handler for adding and removing, so a watch can be taken back without storing
// it. A null end is ignored.
void TztLink::WatchEnd(TztDatasource *datasource, bool watch)
{
    if (!datasource)
        return;
    const TztMethod handler = MakeMethod<TztLink, &TztLink::EndFreed>(this);
    if (watch)
        datasource->FreeNotification().AddHandler(handler);
    else
        datasource->FreeNotification().RemoveHandler(-1, handler);
}

// Pointers to the dying datasource are cleared first, so that GuessEnds and the setters it calls
// do not try to unwatch it.
void TztLink::EndFreed(TztObject *sender)
{
    if (sender == m_firstDatasource)
        m_firstDatasource = nullptr;
    if (sender == m_secondDatasource)
        m_secondDatasource = nullptr;
    m_referenced.erase(std::remove(m_referenced.begin(), m_referenced.end(), sender),
                       m_referenced.end());
    m_ends.erase(std::remove(m_ends.begin(), m_ends.end(), sender), m_ends.end());
    if (IsDestroying())
        return;
    RepaintControl();
    GuessEnds();
    UpdateControlPosition();
}

// Both ends may be the same datasource, which is then watched once. With both ends on A, moving
// the first to B leaves the watch on A for the second end and adds one on B; moving the second to
// B as well drops the watch on A and adds none.
void TztLink::SetFirstDatasource(TztDatasource *datasource)
{
    if (datasource == m_firstDatasource)
        return;
    if (m_firstDatasource != m_secondDatasource)
        WatchEnd(m_firstDatasource, false);
    m_firstDatasource = datasource;
    if (datasource != m_secondDatasource)
        WatchEnd(datasource, true);
}

void TztLink::SetSecondDatasource(TztDatasource *datasource)
{
    if (datasource == m_secondDatasource)
        return;
    if (m_secondDatasource != m_firstDatasource)
        WatchEnd(m_secondDatasource, false);
    m_secondDatasource = datasource;
    if (datasource != m_firstDatasource)
        WatchEnd(datasource, true);
}

TastNode *TztLink::ExpressionClone() const
{
    return m_expression ? static_cast<TastNode *>(CloneNode(m_expression, SQLContext())) : nullptr;
}

// Takes over the expression and destroys the one held before; passing the tree already held
// reloads it in place. The referenced datasources have to be found before RecomputeEnds, and the
// ends set before the outer flags, because each step reads the result of the one before.
void TztLink::LoadExpression(TztDatasourceBase *joinOwner, TastNode *expression,
                             bool newlyCreated, int placement)
{
    NewlyCreated = newlyCreated;
    Placement = placement;
    if (expression != m_expression) {
        DestroyNode(m_expression);
        m_expression = expression;
    }
    IsFieldLink = false;
    m_joinOwner = joinOwner;
    m_referenced = ReferencedModelDatasources(expression);
    RecomputeEnds(joinOwner);
    // A field link needs two distinct columns from two different datasources and at most two ends.
    // A condition such as a.x > 5 has one column, so it stays a plain condition and its ends are
    // guessed further down.
    if (!m_ends.empty() && m_ends.size() <= 2) {
        const TztColumnList columns = CollectDistinctColumns(expression);
        TztDatasource *a = columns.size() == 2 ? ModelOf(columns[0]->Source) : nullptr;
        TztDatasource *b = columns.size() == 2 ? ModelOf(columns[1]->Source) : nullptr;
        if (a && b && a != b) {
            TSQLObjectColumn *columnA = columns[0];
            TSQLObjectColumn *columnB = columns[1];
            bool field = true;
            if (joinOwner && m_group) {
                // The first end must come before the join owner and the second must lie inside it.
                // For a JOIN b ON b.x = a.y the columns arrive as b.x and a.y and are swapped, so
                // the first end is a and the second b. If neither order fits, this is no field
                // link.
                if (m_group->ContainsBefore(b, joinOwner) && joinOwner->Contains(a, true)) {
                    std::swap(a, b);
                    std::swap(columnA, columnB);
                }
                if (!m_group->ContainsBefore(a, joinOwner) || !joinOwner->Contains(b, true))
                    field = false;
            }
            if (field) {
                IsFieldLink = true;
                SetFirstDatasource(a);
                SetSecondDatasource(b);
                // Plain names: a bound column would answer with its source's qualifier.
                DestroyNode(m_firstField);
                m_firstField = new TSQLQualifiedName(SQLContext());
                m_firstField->AppendParts(columnA);
                DestroyNode(m_secondField);
                m_secondField = new TSQLQualifiedName(SQLContext());
                m_secondField->AppendParts(columnB);
            }
        } else if (columns.size() != 2) {
            SetFirstDatasource(nullptr);
            SetSecondDatasource(nullptr);
        }
        if (!IsFieldLink) {
            DestroyNode(m_firstField);
            m_firstField = nullptr;
            DestroyNode(m_secondField);
            m_secondField = nullptr;
        }
    }
    UpdateFirstAllRows();
    UpdateSecondAllRows();
    LoadSubQueries(m_expression);
    if (IsFieldLink) {
        UpdateRelationMarks();
    } else {
        FirstMark = SecondMark = 0;
        GuessEnds();
    }
}

// Takes ownership of the new tree and keeps the join owner and placement. The lock ends before the
// control is moved and repainted.
void TztLink::SetExpression(TastNode *expression)
{
    if (expression == m_expression)
        return;
    {
        TztUpdateLock lock(this);
        LoadExpression(m_joinOwner, expression, false, Placement);
        Changed();
    }
    UpdateControlPosition();
    RepaintControl();
}

// Collects the items of the group that the condition touches, the join owner first. In a group [a,
// (b, c), d] with owner d and a condition on a and c, the ends are d, a and the nested group,
// which is one too many for a field link. Without an expression the earlier ends stay.
void TztLink::RecomputeEnds(TztDatasourceBase *joinOwner)
{
    if (!m_expression)
        return;
    m_ends.clear();
    AddOnce(m_ends, joinOwner);
    if (!m_group)
        return;
    for (TztDatasource *ds : m_referenced)
        if (m_group->IndexOfItem(ds) >= 0)
            AddOnce<TztDatasourceBase>(m_ends, ds);
    for (TztDatasource *ds : m_referenced)
        for (int i = 0; i < m_group->ItemCount(); ++i)
            if (auto *nested = dynamic_cast<TztDatasourceGroup *>(m_group->GetItem(i)))
                if (nested->Contains(ds, true))
                    AddOnce<TztDatasourceBase>(m_ends, nested);
}

// Picks ends for a link that is not tied to two fields. The second is the join owner and the first
// is the touched item that stands last in the group; a nested group is represented by its first
// leaf.
void TztLink::GuessEnds()
{
    if (!m_group)
        return;
    auto leaf = [](TztDatasourceBase *item) -> TztDatasource * {
        if (auto *ds = dynamic_cast<TztDatasource *>(item))
            return ds;
        return item ? static_cast<TztDatasourceGroup *>(item)->FirstLeaf() : nullptr;
    };
    TztDatasourceBase *best = nullptr;
    int bestIndex = -1;
    for (TztDatasourceBase *end : m_ends) {
        if (end == m_joinOwner)
            continue;
        const int index = m_group->IndexOfItem(end);
        if (index > bestIndex) {
            bestIndex = index;
            best = end;
        }
    }
    // When the condition touches nothing past position 0 besides the owner, the item just before
    // the owner is used. In [a, b, c] with owner c, a condition on c alone leaves bestIndex at -1
    // and gives b; one on a and c leaves it at 0 and also gives b.
    if (bestIndex <= 0 && m_joinOwner) {
        const int ownerIndex = m_group->IndexOfItem(m_joinOwner);
        best = ownerIndex > 0 ? m_group->GetItem(ownerIndex - 1) : best;
    }
    SetFirstDatasource(leaf(best));
    SetSecondDatasource(leaf(m_joinOwner));
}

// Works out whether the first end keeps its unmatched rows. A join link asks the join kind of its
// owner; other links look for column marks and then for a starred operator.
void TztLink::UpdateFirstAllRows()
{
    FirstAllRows = false;
    if (Placement == 0) {
        TSQLJoinKind *kind = m_joinOwner ? m_joinOwner->GetJoinKind() : nullptr;
        FirstAllRows = kind && kind->IsLeftOuter();
        return;
    }
    TztColumnList columns;
    if (m_expression)
        CollectColumnReferences(m_expression, columns);
    // A mark stands on the side that may be filled with nulls. In a.id = b.id(+) with owner b, the
    // mark lies inside the owner, so the first end a keeps all its rows.
    for (TSQLObjectColumn *column : columns)
        if (column->OuterJoinMark && m_joinOwner && ModelOf(column->Source)
            && m_joinOwner->Contains(ModelOf(column->Source), true)) {
            FirstAllRows = true;
            return;
        }
    auto *binary = GetBinaryOperatorExpression(AsExpression(m_expression));
    if (!binary || !m_firstDatasource)
        return;
    const QString op = binary->OperatorText();
    const TztSourceList left = SourcesOf(binary->Operand);
    const TztSourceList right = SourcesOf(binary->RightOperand);
    TSQLFromSource *first = m_firstDatasource->FromSource();
    // The star stands on the side that keeps all rows: a.id *= b.id sets the flag when a is the
    // first end, a.id =* b.id when b is. An operand with several sources does not count.
    FirstAllRows = (op == QLatin1String("*=") && left.size() == 1 && left[0] == first)
                   || (op == QLatin1String("=*") && right.size() == 1 && right[0] == first);
}

// The mirror of UpdateFirstAllRows: here a right outer join kind, a mark on a column outside the
// join owner, or a star on the side of the second end sets the flag.
void TztLink::UpdateSecondAllRows()
{
    SecondAllRows = false;
    if (Placement == 0) {
        TSQLJoinKind *kind = m_joinOwner ? m_joinOwner->GetJoinKind() : nullptr;
        SecondAllRows = kind && kind->IsRightOuter();
        return;
    }
    TztColumnList columns;
    if (m_expression)
        CollectColumnReferences(m_expression, columns);
    for (TSQLObjectColumn *column : columns)
        if (column->OuterJoinMark && ModelOf(column->Source)
            && !(m_joinOwner && m_joinOwner->Contains(ModelOf(column->Source), true))) {
            SecondAllRows = true;
            return;
        }
    auto *binary = GetBinaryOperatorExpression(AsExpression(m_expression));
    if (!binary || !m_secondDatasource)
        return;
    const QString op = binary->OperatorText();
    const TztSourceList left = SourcesOf(binary->Operand);
    const TztSourceList right = SourcesOf(binary->RightOperand);
    TSQLFromSource *second = m_secondDatasource->FromSource();
    SecondAllRows = (op == QLatin1String("*=") && left.size() == 1 && left[0] == second)
                    || (op == QLatin1String("=*") && right.size() == 1 && right[0] == second);
}

// ANSI joins and column marks leave the operator alone, so any condition will do for them. Star
// joins change the operator itself, which is accepted only for = and its two starred forms; a.x >
// b.y is refused there.
bool TztLink::CanBeOuter() const
{
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    if (!p)
        return false;
    if (p->SupportsAnsiJoins() || p->SupportsPlusOuterJoins())
        return true;
    if (!p->SupportsStarEqualJoins())
        return false;
    auto *binary = GetBinaryOperatorExpression(AsExpression(m_expression));
    if (!binary)
        return false;
    const QString op = binary->OperatorText();
    return op == QLatin1String("=") || op == QLatin1String("*=") || op == QLatin1String("=*");
}

namespace {

// The first flag alone gives Left, the second alone Right, both together Full and neither Inner.
TastNodeClass KindFor(bool first, bool second)
{
    if (first && second)
        return &TSQLJoinKindFull::StaticClass;
    if (first)
        return &TSQLJoinKindLeft::StaticClass;
    if (second)
        return &TSQLJoinKindRight::StaticClass;
    return &TSQLJoinKindInner::StaticClass;
}

} // namespace

// Passes the new flag and that of the other end on as one join class. With the second flag set,
// turning on the first asks for Full on a join link but for Left on a WHERE link.
void TztLink::SetFirstAllRows(bool flag)
{
    // A WHERE link keeps the rows of one end only.
    const bool other = Placement == 1 ? false : SecondAllRows;
    ApplyJoinKind(KindFor(flag, other));
}

void TztLink::SetSecondAllRows(bool flag)
{
    const bool other = Placement == 1 ? false : FirstAllRows;
    ApplyJoinKind(KindFor(other, flag));
}

// All columns of the datasource in the condition get the same mark, so they cannot disagree about
// the outer side.
void TztLink::SetColumnOuterMarks(TztDatasource *datasource, bool mark)
{
    if (!datasource || !m_expression)
        return;
    TztColumnList columns;
    CollectColumnReferences(m_expression, columns);
    for (TSQLObjectColumn *column : columns)
        if (column->Source == datasource->FromSource())
            column->OuterJoinMark = mark;
}

// Edits the operator text in place, as op refers into the tree. The star goes in front when the
// source is in the left operand and behind when it is in the right one, so = becomes *= or =*. The
// checks for an existing star keep repeated calls from adding another.
void TztLink::SetStarOperator(bool flag, TztDatasource *datasource)
{
    auto *binary = GetBinaryOperatorExpression(AsExpression(m_expression));
    if (!binary || !binary->Operator || !datasource)
        return;
    TSQLFromSource *source = datasource->FromSource();
    QString &op = binary->Operator->Text;
    const TztSourceList left = SourcesOf(binary->Operand);
    const TztSourceList right = SourcesOf(binary->RightOperand);
    if (std::find(left.begin(), left.end(), source) != left.end()) {
        if (flag && !op.isEmpty() && !op.startsWith(QLatin1Char('*')))
            op.prepend(QLatin1Char('*'));
        else if (!flag && op.startsWith(QLatin1Char('*')))
            op.remove(0, 1);
    }
    if (std::find(right.begin(), right.end(), source) != right.end()) {
        if (flag && !op.isEmpty() && !op.endsWith(QLatin1Char('*')))
            op.append(QLatin1Char('*'));
        else if (!flag && op.endsWith(QLatin1Char('*')))
            op.chop(1);
    }
}

// A join link passes the kind to its owner, so it applies to all links of that owner. A WHERE link
// has to carry it in its own condition, which is done for field links only.
void TztLink::ApplyJoinKind(TastNodeClass joinKindClass)
{
    if (Placement == 0) {
        if (m_joinOwner)
            m_joinOwner->SetJoinKindClass(joinKindClass);
        return;
    }
    if (!IsFieldLink)
        return;
    bool l = false;
    bool r = false;
    // A short-lived instance tells which sides the class keeps; Full sets both l and r. CanBeOuter
    // clears them where the dialect or the operator has no outer form, and a null class leaves
    // both false.
    if (joinKindClass && joinKindClass->Create) {
        TastPtr<TSQLJoinKind> probe(
            static_cast<TSQLJoinKind *>(joinKindClass->Create(SQLContext())));
        l = probe->IsLeftOuter() && CanBeOuter();
        r = probe->IsRightOuter() && CanBeOuter();
    }
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    TztUpdateLock lock(this);
    if (p && p->SupportsPlusOuterJoins()) {
        FirstAllRows = l;
        SecondAllRows = r;
        // The mark goes to the opposite end: keeping the rows of the first end (l) marks the
        // columns of the second, as in a.id = b.id(+).
        SetColumnOuterMarks(m_firstDatasource, r);
        SetColumnOuterMarks(m_secondDatasource, l);
    } else if (p && p->SupportsStarEqualJoins()) {
        FirstAllRows = l;
        // Unlike a mark, the star goes on the side of the end that is kept, so l stars the first
        // end.
        SetStarOperator(l, m_firstDatasource);
        SecondAllRows = r;
        SetStarOperator(r, m_secondDatasource);
    } else {
        FirstAllRows = SecondAllRows = false;
        for (TztDatasource *end : {m_firstDatasource, m_secondDatasource}) {
            SetStarOperator(false, end);
            SetColumnOuterMarks(end, false);
        }
    }
    Changed();
}

// Keeps the lists of both groups and the update parent of the link in step. A null group takes the
// link out of its old group and leaves it without one.
void TztLink::SetGroup(TztDatasourceGroup *group)
{
    if (group == m_group)
        return;
    TztDatasourceGroup *old = m_group;
    TztUpdateLock oldLock(old);
    TztUpdateLock newLock(group);
    if (old) {
        auto &links = old->LinksRef();
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
        if (!old->IsDestroying())
            old->InvalidateFromTree();
    }
    m_group = group;
    if (group) {
        group->LinksRef().push_back(this);
        if (!group->IsDestroying())
            group->InvalidateFromTree();
    }
    SetUpdateParent(group);
}

// Puts a group in the place of an item, both among the ends and as join owner. If the group is
// already an end the item is erased instead, so no end is listed twice.
void TztLink::ReplaceEnd(TztDatasourceBase *item, TztDatasourceGroup *group)
{
    auto it = std::find(m_ends.begin(), m_ends.end(), item);
    if (it != m_ends.end()) {
        if (std::find(m_ends.begin(), m_ends.end(), group) != m_ends.end())
            m_ends.erase(it);
        else
            *it = group;
    }
    if (m_joinOwner == item)
        m_joinOwner = group;
}

// The pointers are swapped directly, not through the setters, because the same datasources stay
// watched. If the second end owned the join, the first does now; in any other case the second
// becomes the owner. The expression stays as written.
void TztLink::SwapEnds()
{
    TztDatasource *first = m_firstDatasource;
    TztDatasource *second = m_secondDatasource;
    std::swap(FirstAllRows, SecondAllRows);
    std::swap(m_firstField, m_secondField);
    std::swap(FirstMark, SecondMark);
    m_firstDatasource = second;
    m_secondDatasource = first;
    m_joinOwner = m_joinOwner == second ? static_cast<TztDatasourceBase *>(first)
                                        : static_cast<TztDatasourceBase *>(second);
}

// Reads the marks from a metadata relation that fits the two fields of the link. Both stay 0 when
// an end has no object name, a table is not in the container or no relation fits.
void TztLink::UpdateRelationMarks()
{
    FirstMark = SecondMark = 0;
    auto *a = dynamic_cast<TztDataSourceObject *>(m_firstDatasource);
    auto *b = dynamic_cast<TztDataSourceObject *>(m_secondDatasource);
    TztMetadataContainer *container = SQLContext()->MetadataContainer();
    if (!a || !b || !a->GetObjectName() || !b->GetObjectName() || !m_firstField || !m_secondField
        || !container)
        return;
    TztMetadataTable *tableA = container->FindTable(a->GetObjectName());
    TztMetadataTable *tableB = container->FindTable(b->GetObjectName());
    if (!tableA || !tableB)
        return;
    TztBaseSQLContext *c = SQLContext();
    // Names of several parts do not fit. The field is looked up by the name the relation uses; the
    // link may then call it by that name or by its AltName in any letter case.
    auto matches = [&](TztMetadataObject *object, const TSQLQualifiedName *relationField,
                       const TSQLQualifiedName *linkField) {
        if (!relationField || relationField->PartCount() != 1 || !linkField
            || linkField->PartCount() != 1)
            return false;
        const int index = object->Fields()->IndexOfName(relationField);
        if (index < 0)
            return false;
        TztMetadataField *field = object->Fields()->GetField(index);
        if (c->SameQualifiedNames(field->Name(), linkField))
            return true;
        auto *token = dynamic_cast<TastToken *>(linkField->LastPart());
        return token && !field->AltName.isEmpty()
               && field->AltName.toUpper() == token->Text().toUpper();
    };
    // Relations over several fields are passed over, since a link holds one pair of fields; the
    // first relation that fits wins.
    auto find = [&](TztMetadataObject *key, TztMetadataObject *child, TSQLQualifiedName *keyField,
                    TSQLQualifiedName *childField) -> TztMetadataRelation * {
        TztMetadataRelationsList *relations = key->Relations();
        for (int i = 0; relations && i < relations->GetCount(); ++i) {
            TztMetadataRelation *relation = relations->GetRelation(i);
                    if (container->FindTable(relation->ChildFullName()) != child)
                continue;
            if (relation->KeyFields()->GetCount() != 1 || relation->ChildFields()->GetCount() != 1)
                continue;
            if (matches(key, relation->KeyFields()->GetItem(0), keyField)
                && matches(child, relation->ChildFields()->GetItem(0), childField))
                return relation;
        }
        return nullptr;
    };
    if (TztMetadataRelation *r = find(tableA, tableB, m_firstField, m_secondField)) {
        FirstMark = r->KeyCardinality();
        SecondMark = r->ChildCardinality();
        if (r->ForeignKey)
            std::swap(FirstMark, SecondMark);
    } else if (TztMetadataRelation *r2 = find(tableB, tableA, m_secondField, m_firstField)) {
        // This relation is listed at the table of the second end, so the key side belongs to the
        // second mark. It is looked for only when the first table has no fitting relation.
        FirstMark = r2->ChildCardinality();
        SecondMark = r2->KeyCardinality();
        if (r2->ForeignKey)
            std::swap(FirstMark, SecondMark);
    }
}

void TztLink::UpdateControlPosition()
{
    if (auto *control = dynamic_cast<IztLinkControl *>(GetControl(0)))
        control->UpdatePosition();
}

void TztLink::RepaintControl()
{
    if (auto *control = dynamic_cast<IztLinkControl *>(GetControl(0)))
        control->Repaint();
}

// Index 0 is the only valid one and has to agree with ControlCount.
QObject *TztLink::CreateControl(int index)
{
    return index == 0 ? NewControl(ckLinkControl) : nullptr;
}

int TztLink::ControlCount() const
{
    return 1;
}

// True when the condition names the datasource, or when it is one of just two items in the group,
// since the one left would have nothing to be linked to.
bool TztLink::DatasourceRemoved(TztDatasource *datasource)
{
    if (std::find(m_referenced.begin(), m_referenced.end(), datasource) != m_referenced.end())
        return true;
    return m_group && m_group->ItemCount() == 2 && m_group->IndexOfItem(datasource) >= 0;
}

// Accepts two distinct columns, one from an item before the datasource in its group and one from
// inside it. For a JOIN b, both a.x = b.y and b.y = a.x pass, while b.y = 5 and b.x = b.y do not.
bool TztLink::IsJoinCondition(TztDatasourceBase *datasource, TastNode *part)
{
    const TztColumnList columns = CollectDistinctColumns(part);
    if (columns.size() != 2)
        return false;
    TztDatasource *a = ModelOf(columns[0]->Source);
    TztDatasource *b = ModelOf(columns[1]->Source);
    TztDatasourceGroup *group = datasource->Group();
    if (!a || !b || a == b || !group)
        return false;
    return (group->ContainsBefore(a, datasource) && datasource->Contains(b, true))
           || (group->ContainsBefore(b, datasource) && datasource->Contains(a, true));
}

// Both datasources must belong to the union sub-query of the group, so a condition that reaches
// into another query is not made a link. Their positions are not checked here, as CreateLink works
// out the owner.
bool TztLink::IsWhereJoin(TztDatasourceGroup *group, TastNode *part)
{
    if (!GetBinaryOperatorExpression(AsExpression(part)))
        return false;
    const TztColumnList columns = CollectDistinctColumns(part);
    if (columns.size() != 2 || !columns[0]->Source || !columns[1]->Source
        || columns[0]->Source == columns[1]->Source)
        return false;
    TztDatasource *a = ModelOf(columns[0]->Source);
    TztDatasource *b = ModelOf(columns[1]->Source);
    return a && b && a->UnionSubQuery() == group->UnionSubQuery()
           && b->UnionSubQuery() == group->UnionSubQuery();
}

// ---- group-level operations ------------------------------------------------------------------

TastNode *TztDatasourceBase::TakePendingJoinCondition()
{
    // Ownership passes to the caller, and the cleared field makes a second call return null.
    TastNode *node = m_pendingJoinCondition;
    m_pendingJoinCondition = nullptr;
    return node;
}

// For ON a.id = b.id AND a.n = b.n AND b.x > 5 the first two parts become links of their own. What
// remains, b.x > 5, goes into one more link flagged ConditionRest, so no part of the condition is
// lost.
void TztDatasourceBase::CreateLinksFromJoinCondition()
{
    TztDatasourceGroup *group = Group();
    if (!PendingJoinCondition() || !group)
        return;
    TztUpdateLock lock(group);
    auto makeLink = [&](TastNode *part) {
        auto *link = new TztLink(group, QueryBuilder());
        link->LoadExpression(this, part, false, 0);
        if (ControlsCreated() && link->ShouldCreateControls())
            link->CreateControls();
    };
    TastNode *rest = SplitConjuncts(TakePendingJoinCondition(), [&](TastNode *part) {
        if (!TztLink::IsJoinCondition(this, part))
            return false;
        makeLink(part);
        return true;
    });
    if (rest) {
        makeLink(rest);
        group->Links().back()->ConditionRest = true;
    }
}

// Without a given owner, one is worked out from where the datasources of the expression stand. The
// link goes into the group of its owner, which need not be this one; if no owner is found it goes
// here.
TztLink *TztDatasourceGroup::CreateLink(TztDatasourceBase *joinOwner, TastNode *expression,
                                        bool newlyCreated, int placement)
{
    if (!joinOwner) {
        std::vector<std::vector<TztDatasourceBase *>> chains;
        for (TztDatasource *ds : ReferencedModelDatasources(expression)) {
            std::vector<TztDatasourceBase *> chain{ds};
            for (TztDatasourceGroup *g = ds->Group(); g; g = g->Group())
                chain.insert(chain.begin(), g);
            chains.push_back(std::move(chain));
        }
        size_t depth = 0;
        auto sameAt = [&](size_t d) {
            for (const auto &chain : chains)
                if (d >= chain.size() || chain[d] != chains.front()[d])
                    return false;
            return true;
        };
        // Each chain runs from the root group down to a datasource, and this walks to the level
        // where they part. For a root [a, (b, c)] and a condition on a and c, the chains share
        // only the root, so depth becomes 1. The bound keeps a single chain from running past its
        // datasource.
        while (!chains.empty() && depth + 1 < chains.front().size() && sameAt(depth))
            ++depth;
        TztDatasourceGroup *owningGroup = nullptr;
        int bestIndex = -1;
        for (const auto &chain : chains) {
            if (depth >= chain.size())
                continue;
            TztDatasourceBase *item = chain[depth];
            TztDatasourceGroup *g = item->Group();
            const int index = g ? g->IndexOfItem(item) : -1;
            // The item standing last at that level becomes the owner, because an ON clause sees
            // its own item and those before it. In the example a has index 0 and (b, c) has index
            // 1, so the nested group owns the join.
            if (index > bestIndex) {
                bestIndex = index;
                joinOwner = item;
                owningGroup = g;
            }
        }
        (void)owningGroup;
    }
    TztDatasourceGroup *group = joinOwner && joinOwner->Group() ? joinOwner->Group() : this;
    TztUpdateLock lock(group);
    auto *link = new TztLink(group, QueryBuilder());
    link->LoadExpression(joinOwner, expression, newlyCreated, placement);
    group->InvalidateFromTree();
    return link;
}

// Takes over the WHERE tree and returns what did not become a link, or null if nothing is left.
// found is set when a link is made but not cleared otherwise, so the caller has to start it at
// false.
TastNode *TztDatasourceGroup::ExtractWhereLinks(TastNode *where, bool &found)
{
    if (!where)
        return nullptr;
    TztUpdateLock lock(this);
    TastNode *rest = SplitConjuncts(where, [&](TastNode *part) {
        if (!TztLink::IsWhereJoin(this, part))
            return false;
        TztLink *link = CreateLink(nullptr, part, false, 1);
        if (ControlsCreated() && link->ShouldCreateControls())
            link->CreateControls();
        found = true;
        return true;
    });
    // SplitConjuncts may leave an AND with one item; that item is taken out before its shell is
    // destroyed.
    if (auto *conjunction = dynamic_cast<TSQLExpressionAnd *>(rest);
        conjunction && conjunction->GetCount() == 1) {
        TastNode *single = conjunction->ExtractItem(0);
        DestroyNode(conjunction);
        return single;
    }
    return rest;
}

// Puts the WHERE links of this group and its nested groups in front of the remaining condition:
// links a.id = b.id and b.k = c.k with the rest a.x > 5 give a.id = b.id AND b.k = c.k AND a.x >
// 5. The links are cloned, so they keep their own trees.
TastNode *TztDatasourceGroup::AppendWhereLinks(TastNode *where)
{
    std::vector<TastNode *> parts;
    std::function<void(TztDatasourceGroup *)> gather = [&](TztDatasourceGroup *group) {
        for (TztDatasourceBase *item : group->m_items)
            if (auto *nested = dynamic_cast<TztDatasourceGroup *>(item))
                gather(nested);
        for (TztLink *link : group->m_links)
            if (link->Placement == 1 && link->Expression())
                parts.push_back(link->ExpressionClone());
    };
    gather(this);
    if (parts.empty())
        return where;
    if (!where && parts.size() == 1)
        return parts.front();
    if (auto *conjunction = dynamic_cast<TSQLExpressionAnd *>(where)) {
        for (size_t i = 0; i < parts.size(); ++i)
            conjunction->InsertItem(int(i), parts[i]);
        return conjunction;
    }
    auto *conjunction = new TSQLExpressionAnd(SQLContext());
    for (TastNode *part : parts)
        conjunction->AddItem(part);
    if (where)
        conjunction->AddItem(where);
    return conjunction;
}

// The ends are compared in order, so a link from b to a is not found when asked for one from a to
// b. Own links are tried before those of nested groups, and a null field name matches nothing.
TztLink *TztDatasourceGroup::FindFieldLink(TztDatasource *firstDatasource,
                                           const TSQLQualifiedName *firstField,
                                           const TSQLQualifiedName *secondField,
                                           TztDatasource *secondDatasource)
{
    TztBaseSQLContext *c = SQLContext();
    for (TztLink *link : m_links)
        if (link->IsFieldLink && link->FirstDatasource() == firstDatasource
            && link->SecondDatasource() == secondDatasource && link->FirstField()
            && link->SecondField() && firstField && secondField
            && c->CompareQualifiedNames(link->FirstField(), firstField) == 0
            && c->CompareQualifiedNames(link->SecondField(), secondField) == 0)
            return link;
    for (TztDatasourceBase *item : m_items)
        if (auto *nested = dynamic_cast<TztDatasourceGroup *>(item))
            if (TztLink *link =
                    nested->FindFieldLink(firstDatasource, firstField, secondField,
                                          secondDatasource))
                return link;
    return nullptr;
}

namespace {

/// True when an outer join may give \a item rows of nulls: it is the right side of a LEFT or
/// FULL join, or the left side of a later RIGHT or FULL join, at its level or at any level of
/// the groups that hold it.
bool OnNullFilledSide(const TztDatasourceBase *item)
{
    for (const TztDatasourceBase *level = item; level && level->Group(); level = level->Group()) {
        const TztDatasourceGroup *group = level->Group();
        if (TSQLJoinKind *kind = level->GetJoinKind(); kind && kind->IsLeftOuter())
            return true;
        // A RIGHT or FULL join fills the items before it with nulls, so only later items are
        // checked: in a RIGHT JOIN b it is a that may get them.
        for (int i = group->IndexOfItem(level) + 1; i < group->ItemCount(); ++i)
            if (TSQLJoinKind *kind = group->GetItem(i)->GetJoinKind(); kind && kind->IsRightOuter())
                return true;
    }
    return false;
}

/// A name in \a node that the server might find in another source once the scope around it
/// changes: a bare name the model could not bind, or any name of a sub-query in it.
bool MayReachOtherSources(TastNodeBase *node)
{
    if (!node)
        return false;
    TztColumnList columns;
    CollectColumnReferences(node, columns);
    return HoldsSubSelect(node)
           || std::any_of(columns.begin(), columns.end(), [](const TSQLObjectColumn *column) {
                  return !column->Source && column->PartCount() == 1;
              });
}

/// A WHERE condition removes rows; in the ON clause of an outer join it would only fill the
/// other side with nulls. So a WHERE link moves into a join condition only when no data
/// source it names can be null-filled and the join it lands in is an inner or cross join. The
/// FROM tree stays as read: the items between the link's first end and its join owner that
/// are comma items become cross joins (the same rows, as no outer join follows the first
/// end), so that the ON clause sees the first end. Where the dialect has no CROSS JOIN or
/// wants nested joins the link moves only when no comma item needs that. Answers the comma
/// items to join, or false when the link stays in WHERE.
bool CanJoinOnWhereLink(const TztLink *link, std::vector<TztDatasourceBase *> &bridged)
{
    bridged.clear();
    TztDatasourceBase *owner = link->JoinOwner();
    TztDatasourceGroup *group = owner ? owner->Group() : nullptr;
    const int ownerIndex = group ? group->IndexOfItem(owner) : -1;
    // An owner at position 0 has nothing before it to join with, and a condition on a single
    // datasource is a filter.
    if (ownerIndex <= 0 || link->ReferencedDatasources().size() < 2)
        return false;
    if (TSQLJoinKind *kind = owner->GetJoinKind();
        kind && (kind->IsLeftOuter() || kind->IsRightOuter()))
        return false;
    int first = ownerIndex;
    for (const TztDatasource *ds : link->ReferencedDatasources()) {
        if (OnNullFilledSide(ds))
            return false;
        for (int i = 0; i < ownerIndex; ++i)
            if (group->GetItem(i)->Contains(ds, true))
                first = std::min(first, i);
    }
    if (first == ownerIndex)
        return false;
    // For FROM a, b, c WHERE a.x = c.y the owner c is at 2 and first is 0, so b is bridged, which
    // gives a CROSS JOIN b INNER JOIN c ON a.x = c.y. The list has meaning only when the function
    // returns true.
    for (int i = first + 1; i < ownerIndex; ++i)
        if (!group->GetItem(i)->GetJoinKind())
            bridged.push_back(group->GetItem(i));
    // In an ON clause the condition sees only its join chain, and joining comma items makes
    // the chain reach further back for the ON clauses after them: neither may change what a
    // name finds.
    if (MayReachOtherSources(link->Expression()))
        return false;
    // The chain grows only if a comma item gets joined. The ON conditions of other links are then
    // checked from the item after first up to the next comma item behind the owner, where a
    // separate chain begins.
    if (!owner->GetJoinKind() || !bridged.empty()) {
        for (int i = first + 1; i < group->ItemCount(); ++i) {
            TztDatasourceBase *item = group->GetItem(i);
            if (i > ownerIndex && !item->GetJoinKind())
                break;
            for (TztLink *other : group->Links())
                if (other != link && other->Placement == 0 && other->JoinOwner() == item
                    && MayReachOtherSources(other->Expression()))
                    return false;
        }
    }
    TztBaseSyntaxProvider *p = link->SQLContext()->SyntaxProvider();
    const bool nested = p && p->UsesNestedJoins();
    if (!bridged.empty() && (!p || !p->SupportsCrossJoin() || nested))
        return false;
    // A chain of more than two joined items needs brackets there.
    if (nested && group->ItemCount() > 2)
        return false;
    return true;
}

} // namespace

// Take FROM a, b, c WHERE a.x = c.y AND a.x = b.y in a dialect without CROSS JOIN. The first round
// refuses the link to c because b is a comma item, but it joins b; the second round can then move
// the link to c. The rounds come to an end because every move turns a placement from 1 to 0.
void TztDatasourceGroup::MakeWhereLinksJoinLinks()
{
    TztUpdateLock lock(this);
    // A link that joins a comma item lets later links reach past it, whatever their order in
    // WHERE: the links are tried until none moves, so the written text reads back the same.
    for (bool moved = true; moved;)
        moved = MoveWhereLinksToJoins();
    InvalidateFromTree();
}

bool TztDatasourceGroup::MoveWhereLinksToJoins()
{
    bool moved = false;
    std::vector<TztDatasourceBase *> bridged;
    for (TztLink *link : m_links) {
        if (link->Placement != 1 || !CanJoinOnWhereLink(link, bridged))
            continue;
        for (TztDatasourceBase *item : bridged) {
            item->SetJoinKindClass(&TSQLJoinKindCross::StaticClass);
            item->FreeCachedAST();
        }
        TztDatasourceBase *owner = link->JoinOwner();
        // A comma item or a cross join takes no ON condition, so the owner becomes an inner join;
        // an owner that is inner already stays as it is.
        if (TSQLJoinKind *kind = owner->GetJoinKind();
            !kind || kind->ClassType() == &TSQLJoinKindCross::StaticClass) {
            owner->SetJoinKindClass(&TSQLJoinKindInner::StaticClass);
            owner->FreeCachedAST();
        }
        // From here on the flags follow the join kind of the owner and no longer the condition, so
        // both are read again.
        link->Placement = 0;
        link->UpdateFirstAllRows();
        link->UpdateSecondAllRows();
        moved = true;
    }
    // The call stands before the || so that nested groups are visited even when a link has already
    // moved.
    for (TztDatasourceBase *item : m_items)
        if (auto *nested = dynamic_cast<TztDatasourceGroup *>(item))
            moved = nested->MoveWhereLinksToJoins() || moved;
    return moved;
}

// Replaces the join links of this group with WHERE links and then clears the join kinds of its
// items. The locked union sub-query must exist, so without one nothing is done.
void TztDatasourceGroup::ConvertJoinLinksToWhere()
{
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    if (!p || m_links.empty() || !UnionSubQuery())
        return;
    TztUpdateLock lock(UnionSubQuery());
    const bool whereOuter = p->SupportsPlusOuterJoins() || p->SupportsStarEqualJoins();
    std::vector<TztLink *> old;
    // The loop runs over a copy because CreateLink can append to m_links.
    for (TztLink *link : std::vector<TztLink *>(m_links)) {
        if (link->Placement != 0)
            continue;
        old.push_back(link);
        TastNode *clone = link->ExpressionClone();
        TztDatasourceBase *owner = link->JoinOwner();
        if (link->IsFieldLink) {
            TastNodeClass kind = &TSQLJoinKindInner::StaticClass;
            // The join kind of the owner is carried over only if the dialect can write an outer
            // join in WHERE and at most one end keeps all its rows; otherwise the new condition is
            // an inner one.
            if (whereOuter && !(link->FirstAllRows && link->SecondAllRows) && owner)
                kind = owner->GetJoinKindClass() ? owner->GetJoinKindClass() : kind;
            TztLink *created = CreateLink(owner, clone, false, 1);
            created->ApplyJoinKind(kind);
            if (ControlsCreated() && created->ShouldCreateControls())
                created->CreateControls();
        } else {
            bool found = false;
            // A condition that is no field link may still contain joins between two columns. These
            // become links of their own, and the remainder goes into one link with the old owner.
            TastNode *rest = ExtractWhereLinks(clone, found);
            if (rest) {
                TztLink *created = CreateLink(owner, rest, false, 1);
                if (ControlsCreated() && created->ShouldCreateControls())
                    created->CreateControls();
            }
        }
    }
    for (TztLink *link : old)
        link->Free();
    // The join kinds are cleared last, since the loop above still asks the owners for them.
    for (TztDatasourceBase *item : m_items) {
        if (item->FromSource())
            item->FromSource()->JoinKind = nullptr;
        item->FreeCachedAST();
    }
}

} // namespace Qb
