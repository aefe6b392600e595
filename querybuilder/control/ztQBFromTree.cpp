// The FROM-tree rebuild: after links change, the items of a data-source group are reordered so
// that JOIN syntax can express the links. Every item follows the items it is joined to, takes
// the join kind its links ask for, unlinked items are separated, and dialects that want
// parenthesised joins get nested groups. It runs from the group's DoUpdate, once per outermost
// update lock.

#include "querybuilder/control/ztQBDatasources.h"

#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <algorithm>
#include <memory>

namespace Qb {

namespace {

template <class T>
bool Has(const std::vector<T *> &list, const T *item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Removes each occurrence of the item and does nothing when it is absent. The pointed-to object is
// not freed.
template <class T>
void Drop(std::vector<T *> &list, const T *item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

/// One linked set of FROM items of a group.
struct TDatasourcesSet
{
    std::vector<TztDatasourceBase *> Datasources;
    // TakeJoinKind removes links from here as it uses them, so the list shrinks while the join
    // order is built.
    std::vector<TztLink *> Links;

    bool ContainsDatasource(const TztDatasourceBase *ds) const
    {
        // The recursive test also finds a data source deep inside a nested group, so a group
        // stands for everything it contains.
        for (TztDatasourceBase *item : Datasources)
            if (item->Contains(ds, true))
                return true;
        return false;
    }

    // Moves the item, and whatever its links lead to, out of the remaining lists into this set.
    // With items A, B, C and links A-B and B-C, collecting A takes A-B, which recurses into B,
    // which takes B-C and so brings in C.
    void Collect(TztDatasourceBase *item, std::vector<TztDatasourceBase *> &remainingItems,
                 std::vector<TztLink *> &remainingLinks)
    {
        Drop(remainingItems, item);
        if (!Has(Datasources, item))
            Datasources.push_back(item);
        int position = int(remainingLinks.size()) - 1;
        while (position >= 0) {
            // The recursive call below removes links from the same list, so the position may now
            // lie past its end. With position 3 and two links left, the scan resumes at 1; with
            // none left it becomes -1 and the loop ends.
            if (position >= int(remainingLinks.size())) {
                position = int(remainingLinks.size()) - 1;
                continue;
            }
            TztLink *link = remainingLinks[size_t(position)];
            // A link is taken when it ends at this item or starts at a data source already in the
            // set. Once a single item remains outside, all remaining links are taken whatever they
            // touch, and that item follows if it is one of their ends.
            const bool take = (remainingItems.size() == 1 && !remainingLinks.empty())
                              || Has(link->Ends(), item)
                              || (link->FirstDatasource()
                                  && ContainsDatasource(link->FirstDatasource()));
            if (take) {
                remainingLinks.erase(remainingLinks.begin() + position);
                Links.push_back(link);
                for (TztDatasourceBase *end : std::vector<TztDatasourceBase *>(link->Ends()))
                    if (!Has(Datasources, end) && Has(remainingItems, end))
                        Collect(end, remainingItems, remainingLinks);
            }
            --position;
        }
    }

    // Collect adds items in the order the links reach them. Sorting by position in the given list
    // restores the group's own order, so the rebuild moves items no more than the links require.
    void OrderLike(const std::vector<TztDatasourceBase *> &list)
    {
        if (Datasources.size() < 2)
            return;
        std::stable_sort(Datasources.begin(), Datasources.end(),
                         [&](TztDatasourceBase *a, TztDatasourceBase *b) {
                             return std::find(list.begin(), list.end(), a)
                                    < std::find(list.begin(), list.end(), b);
                         });
    }
};

} // namespace

// Works on one level of the tree. RebuildJoins splits the group into linked sets and
// BuildSetJoinOrder arranges each of them, while GiveJoinKinds and AlignWhereLinks handle the
// cases where nothing is reordered. Provider may be null, which counts as a dialect without cross
// or nested joins.
struct TztFromTreeRebuild
{
    TztDatasourceGroup *Group;
    TztBaseSyntaxProvider *Provider;

    bool LinkTouches(TztLink *link, TztDatasourceBase *candidate) const
    {
        // A field link counts through either of its data sources, even one inside a nested group.
        // Other links count only for the item that owns the join condition.
        if (link->IsFieldLink)
            return (link->FirstDatasource() && candidate->Contains(link->FirstDatasource(), true))
                   || (link->SecondDatasource()
                       && candidate->Contains(link->SecondDatasource(), true));
        return link->JoinOwner() == candidate;
    }

    // True when the candidate is the one end of the link still missing from the placed items. With
    // A placed, link A-B joins B; with nothing placed it joins neither, because the other end is
    // missing as well.
    bool LinkJoins(TztLink *link, TztDatasourceBase *candidate,
                   const std::vector<TztDatasourceBase *> &placed) const
    {
        if (!LinkTouches(link, candidate))
            return false;
        int left = 0;
        for (TztDatasourceBase *end : link->Ends()) {
            if (Has(placed, end))
                continue;
            if (end != candidate)
                return false;
            ++left;
        }
        // Zero means that all ends are placed already, so the link cannot be what brings the
        // candidate in.
        return left == 1;
    }

    /// (all rows of the placed side, all rows of the candidate side) a link asks for.
    static std::pair<bool, bool> Sides(TztLink *link, TztDatasourceBase *candidate)
    {
        // The flags are stored by first and second end, so they are exchanged when the candidate
        // is on the first side. With FirstAllRows set and the candidate holding the first data
        // source, the result is (false, true), which TakeJoinKind turns into a right join.
        const bool straight =
            link->JoinOwner() == candidate
            || (link->SecondDatasource() && candidate->Contains(link->SecondDatasource(), true));
        return straight ? std::make_pair(link->FirstAllRows, link->SecondAllRows)
                        : std::make_pair(link->SecondAllRows, link->FirstAllRows);
    }

    // Tells whether the candidate can come next without contradicting its links. A later item
    // needs at least one link to the placed items, and the established links must agree on which
    // side keeps all rows.
    bool CanJoinNext(const TDatasourcesSet &set, TztDatasourceBase *candidate,
                     const std::vector<TztDatasourceBase *> &placed) const
    {
        bool joined = false;
        bool fixed = false;
        std::pair<bool, bool> pair;
        for (TztLink *link : set.Links) {
            if (!LinkJoins(link, candidate, placed))
                continue;
            joined = true;
            // A newly created link is enough to join the candidate, but it has no say in whether
            // the sides agree.
            if (placed.empty() || link->NewlyCreated)
                continue;
            const auto sides = Sides(link, candidate);
            if (!fixed) {
                pair = sides;
                fixed = true;
            } else if (sides != pair) {
                // One link asking for a left join (true, false) and another for an inner join
                // (false, false) cannot share a join keyword, so the candidate has to wait.
                return false;
            }
        }
        // The first item has no join keyword to carry a condition, so an item with a condition
        // that needs no other item is refused there.
        return placed.empty() ? !joined : joined;
    }

    // Removes the links that join the candidate from the set and derives the join kind from them.
    // It has to run before the candidate is added to the placed items, or LinkJoins would no
    // longer see it as the missing end.
    TastNodeClass TakeJoinKind(TDatasourcesSet &set, TztDatasourceBase *candidate,
                               const std::vector<TztDatasourceBase *> &placed)
    {
        TztLink *decisive = nullptr;
        std::pair<bool, bool> sides{false, false};
        // Going backwards keeps the erase from skipping links. It also means that the sides of the
        // joining link nearest the front of the list are the ones that remain.
        for (int i = int(set.Links.size()) - 1; i >= 0; --i) {
            TztLink *link = set.Links[size_t(i)];
            if (!LinkJoins(link, candidate, placed))
                continue;
            set.Links.erase(set.Links.begin() + i);
            sides = Sides(link, candidate);
            decisive = link;
            // A field link owned by another item is turned round, because the candidate is now the
            // one being joined. Its sides have been read above, before the ends change.
            if (link->IsFieldLink && link->JoinOwner() != candidate)
                link->SwapEnds();
        }
        // Nothing links the candidate, so it is cross joined where the dialect can do that and
        // otherwise gets no join kind.
        if (!decisive)
            return Provider && Provider->SupportsCrossJoin() ? &TSQLJoinKindCross::StaticClass
                                                             : nullptr;
        if (sides.first && sides.second)
            return &TSQLJoinKindFull::StaticClass;
        // The placed items stand to the left of the join keyword, so keeping all of their rows is
        // a left join and keeping all of the candidate's is a right join.
        if (sides.first)
            return &TSQLJoinKindLeft::StaticClass;
        if (sides.second)
            return &TSQLJoinKindRight::StaticClass;
        return &TSQLJoinKindInner::StaticClass;
    }

    void ApplyKind(TztDatasourceBase *item, TastNodeClass kindClass)
    {
        TSQLJoinKind *old = item->GetJoinKind();
        if (!kindClass) {
            if (old)
                item->SetJoinKindNode(nullptr);
            return;
        }
        if (old && old->ClassType() == kindClass) {
            // Setting the same node again is not idle: SetJoinKindNode also copies the outer
            // answers of the kind into the links this item owns.
            item->SetJoinKindNode(old);
            return;
        }
        auto *node = static_cast<TSQLJoinKind *>(kindClass->Create(item->SQLContext()));
        // The qualified call runs the base Assign directly, as the two nodes differ in class. It
        // must come before SetJoinKindNode, which frees the old node.
        if (old)
            node->TastNode::Assign(old);
        item->SetJoinKindNode(node);
    }

    // Lifts the contents of a nested group that is alone in its set into this group, since there
    // is nothing in the set to join it to. The caller must have checked that the single item is a
    // group, because the cast is unchecked.
    void DissolveLoneGroup(TDatasourcesSet &set)
    {
        auto *nested = static_cast<TztDatasourceGroup *>(set.Datasources.front());
        set.Datasources.clear();
        // Walks a copy, as moving an item changes the list it comes from; the links below are
        // handled the same way.
        for (TztDatasourceBase *item : std::vector<TztDatasourceBase *>(nested->m_items)) {
            item->SetGroup(Group);
            set.Datasources.push_back(item);
        }
        for (TztLink *link : std::vector<TztLink *>(nested->m_links)) {
            link->SetGroup(Group);
            set.Links.push_back(link);
        }
        // The nested group is taken out of the item list before it is freed, so the list does not
        // keep a pointer to it.
        Group->TakeItem(nested);
        nested->Free();
    }

    /// \a after is the item the set goes behind in the parent (the group, or the items of a
    /// set moved before), so that sets moved up keep their order.
    void MoveSetToParent(TDatasourcesSet &set, TztDatasourceBase *&after)
    {
        // The group must not be the root, which has no parent to move anything to.
        TztDatasourceGroup *parent = Group->Group();
        const int position = parent->IndexOfItem(after) + 1;
        // Inserting back to front at a fixed position keeps the order: for X, Y at position 2, Y
        // goes in first and X then pushes it to 3.
        for (auto it = set.Datasources.rbegin(); it != set.Datasources.rend(); ++it) {
            TztDatasourceBase *item = *it;
            parent->InsertItem(position, item);
            // Links of the parent that end at this group may really reach the item that has just
            // left it, so their ends are worked out again. A join condition owned by the group
            // passes to the moved item.
            for (TztLink *link : parent->Links()) {
                if (!Has(link->Ends(), static_cast<TztDatasourceBase *>(Group)))
                    continue;
                if (link->JoinOwner() == Group)
                    link->SetJoinOwner(item);
                link->RecomputeEnds(link->JoinOwner());
            }
        }
        parent->InvalidateFromTree();
    }

    // Puts two neighbouring items into a new parenthesised group and returns it; the caller places
    // it where the two stood.
    TztDatasourceGroup *Wrap(TztDatasourceBase *a, TztDatasourceBase *b)
    {
        auto *nested = new TztDatasourceGroup(Group->ChildOwner(), Group->QueryBuilder(), Group);
        // Creating the group with a parent enters it in the parent's items. It is taken out again
        // because BuildSetJoinOrder appends the placed items itself.
        Group->TakeItem(nested);
        nested->SetFromSourceNode(new TSQLFromGroup(Group->SQLContext()));
        a->SetGroup(nested);
        b->SetGroup(nested);
        for (TztLink *link : std::vector<TztLink *>(Group->Links())) {
            const auto &ends = link->Ends();
            // A link between the two items, or one that ends at the second item alone, belongs
            // inside the parentheses. The others stay at this level and see the new group as their
            // end: after wrapping A and B, link B-C runs from the group to C.
            const bool inside =
                (ends.size() == 1 && ends.front() == b)
                || (link->IsFieldLink && ends.size() == 2 && Has(ends, a) && Has(ends, b));
            if (inside) {
                link->SetGroup(nested);
            } else {
                link->ReplaceEnd(a, nested);
                link->ReplaceEnd(b, nested);
            }
        }
        return nested;
    }

    void BuildSetJoinOrder(TDatasourcesSet &set)
    {
        std::vector<TztDatasourceBase *> placed;
        // Each round takes the first pending item that can join, which stays close to the existing
        // order. For A, B, C with links A-C and C-B, A comes first, B has to wait for C, and the
        // result is A, C, B.
        std::vector<TztDatasourceBase *> pending = set.Datasources;
        while (!pending.empty()) {
            TztDatasourceBase *chosen = nullptr;
            for (TztDatasourceBase *candidate : pending)
                if (CanJoinNext(set, candidate, placed)) {
                    chosen = candidate;
                    break;
                }
            TastNodeClass kind = nullptr;
            if (!chosen && !placed.empty()) {
                // Links that ask for different outer joins of one item cannot all be kept; the
                // item is still joined on its links (a cross join could not carry them).
                for (TztDatasourceBase *candidate : pending)
                    for (TztLink *link : set.Links)
                        if (!chosen && LinkJoins(link, candidate, placed))
                            chosen = candidate;
            }
            if (chosen) {
                kind = TakeJoinKind(set, chosen, placed);
            } else {
                // No link leads to any pending item, so the first one is taken to keep the loop
                // moving.
                chosen = pending.front();
                kind = Provider && Provider->SupportsCrossJoin() ? &TSQLJoinKindCross::StaticClass
                                                                 : nullptr;
            }
            Drop(pending, chosen);
            // The first item of a set follows no join keyword, so its kind is cleared whatever was
            // computed.
            ApplyKind(chosen, placed.empty() ? nullptr : kind);
            placed.push_back(chosen);
        }
        // Wraps from the left until two items remain: A, B, C, D becomes (A B), C, D and then ((A
        // B) C), D.
        if (placed.size() > 2 && Provider && Provider->UsesNestedJoins())
            while (placed.size() > 2) {
                TztDatasourceGroup *nested = Wrap(placed[0], placed[1]);
                placed.erase(placed.begin(), placed.begin() + 2);
                placed.insert(placed.begin(), nested);
            }
        for (TztDatasourceBase *item : placed) {
            // Position and join kind may have changed, so the cached tree of the item no longer
            // fits.
            item->FreeCachedAST();
            if (item->Group() != Group)
                item->SetGroup(Group);
            else
                Group->TakeItem(item);
            Group->m_items.push_back(item);
        }
    }

    // Splits the group into sets of linked items, tidies nested groups that have lost their
    // purpose, and then writes the sets back one after another in join order.
    void RebuildJoins()
    {
        std::vector<TztLink *> links;
        // Links placed elsewhere than in a join condition do not influence the order of the items.
        for (TztLink *link : Group->Links())
            if (link->Placement == 0)
                links.push_back(link);
        // Collect empties this copy, while the second one keeps the original order for OrderLike.
        // Each pass removes at least the front item, so the loop ends.
        std::vector<TztDatasourceBase *> items = Group->m_items;
        const std::vector<TztDatasourceBase *> order = Group->m_items;
        std::vector<std::unique_ptr<TDatasourcesSet>> sets;
        while (!items.empty()) {
            auto set = std::make_unique<TDatasourcesSet>();
            set->Collect(items.front(), items, links);
            set->OrderLike(order);
            sets.push_back(std::move(set));
        }
        for (auto &set : sets)
            if (set->Datasources.size() == 1
                && dynamic_cast<TztDatasourceGroup *>(set->Datasources.front()))
                DissolveLoneGroup(*set);
        // A set without links inside a nested group does not need the parentheses and moves up to
        // the parent.
        if (!Group->IsRoot()) {
            TztDatasourceBase *after = Group;
            for (auto &set : sets)
                if (set->Links.empty() && !set->Datasources.empty()) {
                    // Read before the set is emptied; the next set moved up goes behind this item.
                    TztDatasourceBase *last = set->Datasources.back();
                    MoveSetToParent(*set, after);
                    after = last;
                    set->Datasources.clear();
                }
        }
        for (auto &set : sets)
            if (set->Datasources.size() == 1)
                if (auto *nested = dynamic_cast<TztDatasourceGroup *>(set->Datasources.front());
                    nested && nested->ItemCount() == 0) {
                    // A nested group that has become empty would leave an empty pair of
                    // parentheses, so it is removed.
                    Group->TakeItem(nested);
                    nested->Free();
                    set->Datasources.clear();
                }
        // Items that left the group (moved up) are no longer placed here.
        std::vector<TztDatasourceBase *> keep;
        // Remembers the items before the list is emptied, so that none is lost if the sets do not
        // cover it.
        for (TztDatasourceBase *item : Group->m_items)
            keep.push_back(item);
        Group->m_items.clear();
        for (auto &set : sets) {
            if (set->Datasources.empty())
                continue;
            BuildSetJoinOrder(*set);
        }
        // Anything not in a set (cannot happen, kept safe) goes at the end.
        for (TztDatasourceBase *item : keep)
            if (item->Group() == Group && !Has(Group->m_items, item))
                Group->m_items.push_back(item);
    }

    /// Without reordering, an item that owns join conditions still needs a join kind: the
    /// condition is written after the join keyword only.
    void GiveJoinKinds()
    {
        for (TztLink *link : Group->Links()) {
            TztDatasourceBase *owner = link->JoinOwner();
            // An index of 0 is the first item, which has no join keyword, and -1 is an owner that
            // is not a direct item of this group.
            if (link->Placement != 0 || !owner || Group->IndexOfItem(owner) <= 0)
                continue;
            TSQLJoinKind *kind = owner->GetJoinKind();
            // Inner and outer kinds can carry a condition and stay; a missing kind or a cross join
            // cannot, and becomes inner.
            if (!kind || kind->ClassType() == &TSQLJoinKindCross::StaticClass) {
                ApplyKind(owner, &TSQLJoinKindInner::StaticClass);
                owner->FreeCachedAST();
            }
        }
    }

    // Gives a new WHERE link between two data sources the outer side of an older link between the
    // same two, so that both conditions ask for the same join.
    void AlignWhereLinks()
    {
        for (TztLink *link : Group->Links()) {
            if (!link->NewlyCreated || !link->IsFieldLink || link->Placement != 1)
                continue;
            for (TztLink *older : Group->Links()) {
                if (older == link || older->NewlyCreated || !older->IsFieldLink
                    || older->Placement != 1)
                    continue;
                const bool same = older->FirstDatasource() == link->FirstDatasource()
                                  && older->SecondDatasource() == link->SecondDatasource();
                const bool swapped = older->FirstDatasource() == link->SecondDatasource()
                                     && older->SecondDatasource() == link->FirstDatasource();
                if (!same && !swapped)
                    continue;
                // The data source whose rows are all kept. It stays null when the older link keeps
                // all rows of both sides or of neither, and the new link then becomes inner.
                TztDatasource *keeper = nullptr;
                if (older->FirstAllRows != older->SecondAllRows)
                    keeper = older->FirstAllRows ? older->FirstDatasource()
                                                 : older->SecondDatasource();
                // The side is matched by data source, not by position: if the older link A-B keeps
                // all rows of A and the new link runs B-A, A is its second end and the new link
                // becomes a right join.
                if (!keeper)
                    link->ApplyJoinKind(&TSQLJoinKindInner::StaticClass);
                else if (keeper == link->FirstDatasource())
                    link->ApplyJoinKind(&TSQLJoinKindLeft::StaticClass);
                else
                    link->ApplyJoinKind(&TSQLJoinKindRight::StaticClass);
                // The first older link that matches decides; further ones are not consulted.
                break;
            }
        }
    }
};

void TztDatasourceGroup::RebuildFromTree()
{
    TztQueryBuilder *qb = QueryBuilder();
    m_rebuilding = true;
    // Clears the flag on every way out, including an exception from the rebuild.
    struct Done
    {
        bool &Flag;
        ~Done() { Flag = false; }
    } done{m_rebuilding};
    // Where the items may not be reordered, join conditions still get a usable join keyword;
    // without JOIN syntax nothing needs to change in this case.
    if (qb && !qb->CanReorderDatasources() && UnionSubQuery() && UnionSubQuery()->UseJoinSyntax) {
        TztFromTreeRebuild rebuild{this, SQLContext()->SyntaxProvider()};
        rebuild.GiveJoinKinds();
    } else if (qb && qb->CanReorderDatasources() && UnionSubQuery()) {
        // The moves below mark other groups; they are flushed when this lock goes, after the
        // structure of this level is settled.
        TztUpdateLock lock(RootGroup());
        TztFromTreeRebuild rebuild{this, SQLContext()->SyntaxProvider()};
        if (UnionSubQuery()->UseJoinSyntax)
            rebuild.RebuildJoins();
        else
            rebuild.AlignWhereLinks();
    }
    // Cleared last, because CanJoinNext and AlignWhereLinks read the mark. From the next rebuild
    // on, these links count as established.
    for (TztLink *link : m_links)
        link->NewlyCreated = false;
}

void TztDatasourceGroup::KeepTreeAsRead()
{
    // Drops a rebuild that is already due, which would otherwise reorder the tree just read.
    NeedsRebuild = false;
    if (UnionSubQuery() && UnionSubQuery()->UseJoinSyntax) {
        TztFromTreeRebuild rebuild{this, SQLContext()->SyntaxProvider()};
        rebuild.GiveJoinKinds();
    }
    // Links that were read express the user's own joins, so later rebuilds must respect their
    // sides like those of any established link.
    for (TztLink *link : m_links)
        link->NewlyCreated = false;
    for (TztDatasourceBase *item : m_items)
        if (auto *nested = dynamic_cast<TztDatasourceGroup *>(item))
            nested->KeepTreeAsRead();
}

} // namespace Qb
