/*
 * Runs the shared machinery of a two-pass parser. Recognition keeps a list of live paths, each the
 * last step of a chain of reference-counted way points; the filters drop paths by looking at
 * tokens, branching adds a step to a path, and merging removes paths that share a token.
 * StartBuild then lays out one chosen path from root to end, and NextWayPoint and NextToken replay
 * it, so it must run before them. Way points and lists are recycled through pools owned by the
 * parser, which makes balanced AddRef and Release calls the rule that holds everything together.
 * Error construction and the token kind bit set are here too.
 */
#include "querybuilder/core/ztParser.h"

#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztScanner.h"

#include <algorithm>
#include <bit>

namespace Qb {

// ---- EztSQLError --------------------------------------------------------------------------

namespace {

// Without a token the message is returned unchanged. With one, the localized sentence goes on a
// second line, filled in the order text, line, column.
QString TokenMessage(const QString &message, const TztToken *token)
{
    if (!token)
        return message;
    const QString templ =
        QBText(QStringLiteral("ztQBUnexpectedTokenAt"),
               QStringLiteral(" Unexpected token \"%s\" at line %d, pos %d"));
    return message + QStringLiteral("\r\n")
           + QBFormat(templ, {token->Text, QString::number(token->Line),
                              QString::number(token->Column)});
}

TztPos TokenPos(const TztToken *token)
{
    if (!token)
        return TztPos{-1, -1, 0};
    return TztPos{token->Position, token->Column, token->Line};
}

} // namespace

// Text and position are copied out of the token, so the error does not need the token to live on
// while it is being handled.
EztSQLError::EztSQLError(const QString &message, const TztToken *token)
    : Exception(TokenMessage(message, token)),
      m_pos(TokenPos(token)),
      m_tokenText(token ? token->Text : QString())
{
}

EztSQLError::EztSQLError(const QString &fullMessage, const TztPos &pos, const QString &tokenText)
    : Exception(fullMessage), m_pos(pos), m_tokenText(tokenText)
{
}

// For callers that know only the text of the token: the position stays at -1, -1, 0 while
// TokenText still returns the text.
EztSQLError EztSQLError::CreateForTokenText(const QString &message, const QString &tokenText)
{
    const QString templ = QBText(QStringLiteral("ztQBUnexpectedToken"),
                                 QStringLiteral(" Unexpected token \"%s\""));
    return EztSQLError(message + QStringLiteral("\r\n") + QBFormat(templ, {tokenText}),
                       TztPos{-1, -1, 0}, tokenText);
}

// ---- way points and pools ---------------------------------------------------------------

void TztWayPoint::Release()
{
    // The test is <= 0 because a new point starts at count 0: releasing one that nobody has
    // referenced brings it to -1 and still returns it to the pool.
    if (--m_refCount <= 0)
        m_cache->ReleaseWayPoint(this);
}

namespace {

constexpr int kBlockSize = 512;

} // namespace

// Frees whole blocks whatever the reference counts say, so no way point may be used after its pool
// is gone.
TztQBWayPointsCache::~TztQBWayPointsCache()
{
    for (TztWayPoint *block : m_blocks)
        delete[] block;
}

// Returns a point with count 0, so the caller has to add a reference. Parent, token index,
// alternative and marks still hold old values here; the Acquire methods must set them.
TztWayPoint *TztQBWayPointsCache::Take()
{
    ++m_acquired;
    TztWayPoint *point = m_free;
    if (point) {
        // In a pooled point m_parent is the link to the next free point, not a step of a path.
        m_free = point->m_parent;
        --m_pooledCount;
    } else {
        // Only the newest block can have unused points, so one counter is enough. The empty test
        // comes first because m_blockUsed is 0 before the first block exists.
        if (m_blocks.empty() || m_blockUsed == kBlockSize) {
            // Small blocks come from the thread's own heap; large ones would be mapped and
            // unmapped by every parse, and threads parsing at once would queue for the
            // process's memory map.
            m_blocks.push_back(new TztWayPoint[kBlockSize]);
            m_blockUsed = 0;
        }
        point = &m_blocks.back()[m_blockUsed++];
        // Needed only for a point's first use: points never move to another pool, so recycled ones
        // already carry it.
        point->m_cache = this;
    }
    point->m_pooled = false;
    point->m_refCount = 0;
    point->m_link = nullptr;
    point->m_kind = TztWayPoint::wkDecision;
    return point;
}

// The new step holds a reference on its parent, which keeps the whole chain behind it alive. It
// starts at the parent's token and with the parent's marks; a root starts at -1, before the first
// token, so that the first advance reaches token 0.
TztWayPoint *TztQBWayPointsCache::AcquireWayPoint(TztWayPoint *parent, int alternative)
{
    TztWayPoint *point = Take();
    point->m_parent = parent;
    if (parent) {
        parent->AddRef();
        point->m_tokenIndex = parent->m_tokenIndex;
        point->m_marks = parent->m_marks;
    } else {
        point->m_tokenIndex = -1;
        point->m_marks = 0;
    }
    point->m_alternative = alternative;
    return point;
}

// Marks start at 0 and there is no parent, so what follows the base records only the segment
// itself and can be spliced in after different paths.
TztWayPoint *TztQBWayPointsCache::AcquireSegmentBase(int tokenIndex)
{
    TztWayPoint *point = Take();
    point->m_parent = nullptr;
    point->m_tokenIndex = tokenIndex;
    point->m_alternative = 0;
    point->m_marks = 0;
    point->m_kind = TztWayPoint::wkSegmentBase;
    return point;
}

TztWayPoint *TztQBWayPointsCache::AcquireSplice(TztWayPoint *parent, TztWayPoint *link)
{
    TztWayPoint *point = AcquireWayPoint(parent, 0);
    point->m_kind = TztWayPoint::wkSplice;
    point->m_link = link;
    link->AddRef();
    // The path goes on from where the segment ended, not from where the parent stood.
    point->m_tokenIndex = link->m_tokenIndex;
    // With 1 mark on the parent and 2 on the segment, the splice carries 3.
    point->m_marks += link->m_marks;   // the segment's own, counted from its base
    return point;
}

void TztQBWayPointsCache::ReleaseWayPoint(TztWayPoint *point)
{
    // A long path frees a long chain, and a splice a second one: walk them with a work list.
    const size_t base = m_releasing.size();
    m_releasing.push_back(point);
    while (m_releasing.size() > base) {
        TztWayPoint *p = m_releasing.back();
        m_releasing.pop_back();
        while (p && !p->m_pooled) {   // a pooled point is given back once only
            // Parent and link have to be read first, because m_parent is about to be overwritten
            // with the free chain.
            TztWayPoint *parent = p->m_parent;
            TztWayPoint *link = p->m_link;
            p->m_link = nullptr;
            p->m_pooled = true;
            p->m_parent = m_free;
            m_free = p;
            ++m_pooledCount;
            // Counts are lowered directly instead of through Release, which would call back into
            // this method and recurse along the chain. A link that reaches 0 waits on the work
            // list while the inner loop carries on up the parents.
            if (link && --link->m_refCount <= 0)
                m_releasing.push_back(link);
            p = (parent && --parent->m_refCount <= 0) ? parent : nullptr;
        }
    }
}

// Walks the whole free chain, so the cost grows with the number of pooled points.
bool TztQBWayPointsCache::Contains(const TztWayPoint *point) const
{
    for (const TztWayPoint *p = m_free; p; p = p->m_parent)
        if (p == point)
            return true;
    return false;
}

TztQBWayPointListsCache::~TztQBWayPointListsCache()
{
    for (TztWayPointsList *l : m_all) {
        l->ClearWithoutRelease();   // their way points die with the way-point pool
        delete l;
    }
}

// A reused list is already empty, since ReleaseList clears it before pooling.
TztWayPointsList *TztQBWayPointListsCache::AcquireList()
{
    TztWayPointsList *list = nullptr;
    if (!m_free.empty()) {
        list = m_free.back();
        m_free.pop_back();
    } else {
        list = new TztWayPointsList();
        m_all.push_back(list);
    }
    list->m_pooled = false;
    return list;
}

void TztQBWayPointListsCache::ReleaseList(TztWayPointsList *list)
{
    if (!list)
        return;
    // Clearing comes before the pooled test, so the way points are given back in either case,
    // while a list returned twice still enters m_free only once.
    list->Clear();
    if (list->m_pooled)
        return;
    list->m_pooled = true;
    m_free.push_back(list);
}

bool TztQBWayPointListsCache::Contains(const TztWayPointsList *list) const
{
    return std::find(m_free.begin(), m_free.end(), list) != m_free.end();
}

// ---- TztWayPointsList ---------------------------------------------------------------------

TztWayPointsList::~TztWayPointsList()
{
    Clear();
}

// Takes a reference of its own, unlike PutItem, which stores the pointer without touching any
// count.
void TztWayPointsList::Add(TztWayPoint *point)
{
    point->AddRef();
    m_items.push_back(point);
}

void TztWayPointsList::InsertItem(int index, TztWayPoint *point)
{
    point->AddRef();
    m_items.insert(m_items.begin() + index, point);
}

void TztWayPointsList::AddList(const TztWayPointsList &other)
{
    m_items.reserve(m_items.size() + other.m_items.size());
    for (TztWayPoint *p : other.m_items) {
        if (p) {
            p->AddRef();
            m_items.push_back(p);
        }
    }
}

void TztWayPointsList::CopyFrom(const TztWayPointsList &other)
{
    if (&other == this)
        return;
    Clear();
    AddList(other);
}

// The references travel with the pointers, so no counts change. As this list is cleared before the
// swap, the other one ends up empty.
void TztWayPointsList::MoveFrom(TztWayPointsList &other)
{
    if (&other == this)
        return;
    Clear();
    m_items.swap(other.m_items);
}

void TztWayPointsList::Delete(int index)
{
    TztWayPoint *p = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    if (p)
        p->Release();
}

void TztWayPointsList::Clear()
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        TztWayPoint *p = *it;
        *it = nullptr;
        if (p)
            p->Release();
    }
    m_items.clear();
}

// ---- TztKindSet ---------------------------------------------------------------------------

TztKindSet::TztKindSet(std::initializer_list<int> kinds)
{
    for (int k : kinds)
        Add(k);
}

// highIndex is the last valid index, not the length: 2 reads three kinds, and -1 gives an empty
// set.
TztKindSet::TztKindSet(const int *kinds, int highIndex)
{
    for (int i = 0; i <= highIndex; ++i)
        Add(kinds[i]);
}

// Kind 70 goes to word 1 (70 / 64), bit 6 (70 % 64), growing the vector to two words. Negative
// kinds are ignored, which agrees with Contains returning false for them.
void TztKindSet::Add(int kind)
{
    if (kind < 0)
        return;
    const size_t word = size_t(kind) >> 6;
    if (word >= m_bits.size())
        m_bits.resize(word + 1, 0);
    m_bits[word] |= std::uint64_t(1) << (unsigned(kind) & 63U);
}

void TztKindSet::AddSet(const TztKindSet &other)
{
    if (other.m_bits.size() > m_bits.size())
        m_bits.resize(other.m_bits.size(), 0);
    for (size_t i = 0; i < other.m_bits.size(); ++i)
        m_bits[i] |= other.m_bits[i];
}

int TztKindSet::Count() const
{
    int n = 0;
    for (std::uint64_t w : m_bits)
        n += std::popcount(w);
    return n;
}

// The kinds come out in ascending order, whatever order they were added in.
std::vector<int> TztKindSet::Kinds() const
{
    std::vector<int> kinds;
    for (size_t i = 0; i < m_bits.size() * 64; ++i)
        if (Contains(int(i)))
            kinds.push_back(int(i));
    return kinds;
}

// Words beyond the shorter set count as 0. {1} and {1, 70} agree on word 0 and differ on word 1,
// where one side has no bit and the other has bit 6.
bool TztKindSet::operator==(const TztKindSet &other) const
{
    const size_t n = std::max(m_bits.size(), other.m_bits.size());
    for (size_t i = 0; i < n; ++i) {
        const std::uint64_t a = i < m_bits.size() ? m_bits[i] : 0;
        const std::uint64_t b = i < other.m_bits.size() ? other.m_bits[i] : 0;
        if (a != b)
            return false;
    }
    return true;
}

// ---- TztBaseParser ------------------------------------------------------------------------

TztBaseParser::TztBaseParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : m_context(context), m_scanner(scanner), m_buildPath(m_lists.AcquireList())
{
}

// Members are destroyed after this body, so both pools still exist when the build path hands back
// its way points.
TztBaseParser::~TztBaseParser()
{
    m_lists.ReleaseList(m_buildPath);
}

void TztBaseParser::ReorderFinishedPaths(TztWayPointsList *) {}

// A constant key makes paths equal in rank, so a dialect that turns on keys or ranking has to
// override this.
std::int64_t TztBaseParser::PathKey(const TztWayPoint *) const
{
    return 0;
}

// Survivors keep their order, which matters because the first finished path is the one built. A
// dropped path loses only the list's reference; steps shared with other paths stay.
void TztBaseParser::MergeEqualPaths(TztWayPointsList *list)
{
    std::vector<TztWayPoint *> &items = list->m_items;
    NoteLivePaths(int(items.size()));
    if (items.size() < 2)
        return;
    size_t kept = 0;
    // The key is the pair of token and PathKey, looked up by a linear search, so this branch slows
    // down as the number of distinct pairs grows.
    if (UsesPathKeys()) {
        std::vector<std::pair<int, std::int64_t>> seen;
        for (TztWayPoint *p : items) {
            const std::pair<int, std::int64_t> key(p->GetTokenIndex(), PathKey(p));
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                p->Release();
                continue;
            }
            seen.push_back(key);
            items[kept++] = p;
        }
        items.resize(kept);
        return;
    }
    // A stamp per token (index + 1, for the root's -1) marks where this merge kept a path.
    const size_t tokens = size_t(m_scanner->GetTokenCount()) + 2;
    // The array only grows and is not cleared between merges; a slot counts as set only if it
    // holds the current generation.
    if (m_mergeStamps.size() < tokens)
        m_mergeStamps.resize(tokens, 0);
    const auto nextGeneration = [this] {
        // When the unsigned counter wraps to 0, it would match slots never stamped, and old stamps
        // could match again later. Wiping the array and restarting at 1 prevents both.
        if (++m_mergeGeneration == 0) {
            std::fill(m_mergeStamps.begin(), m_mergeStamps.end(), 0);
            m_mergeGeneration = 1;
        }
    };
    // With 5 tokens there are 7 slots: index -1 uses slot 0, tokens 0 to 4 use slots 1 to 5, and
    // index 5, just past the end, uses slot 6. Higher indexes are held to that last slot.
    const auto slotOf = [tokens](const TztWayPoint *p) {
        return size_t(std::min<int>(p->GetTokenIndex() + 1, int(tokens) - 1));
    };
    nextGeneration();
    const bool ranked = RanksByPathKey();
    if (ranked) {
        // First the lowest key on each token, then the first path of that key is kept.
        if (m_mergeLowest.size() < tokens)
            m_mergeLowest.resize(tokens, 0);
        for (const TztWayPoint *p : items) {
            const size_t slot = slotOf(p);
            const std::int64_t key = PathKey(p);
            // The stamp is tested first because m_mergeLowest may still hold a key from an earlier
            // merge.
            if (m_mergeStamps[slot] != m_mergeGeneration || key < m_mergeLowest[slot]) {
                m_mergeStamps[slot] = m_mergeGeneration;
                m_mergeLowest[slot] = key;
            }
        }
        // A new generation makes the stamps of the first pass stale while the lowest keys stay
        // readable, so the stamps can now mean "a path was kept here".
        nextGeneration();
    }
    for (TztWayPoint *p : items) {
        const size_t slot = slotOf(p);
        // For keys 2, 1, 1 on one token the lowest is 1: the first path goes for its key, the
        // second is kept and stamps the slot, and the third goes because of the stamp.
        if (m_mergeStamps[slot] == m_mergeGeneration
            || (ranked && PathKey(p) != m_mergeLowest[slot])) {
            p->Release();
            continue;
        }
        m_mergeStamps[slot] = m_mergeGeneration;
        items[kept++] = p;
    }
    items.resize(kept);
}

namespace {

/// Removes every path for which \a drop holds; the survivors keep their order. One pass
/// that compacts the list (a filter over a long list must not be quadratic).
template <class F>
bool FilterPaths(std::vector<TztWayPoint *> &items, F drop)
{
    // kept never runs ahead of i, so a write lands only on an entry that has already been read.
    // The result is true while at least one path is left.
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        TztWayPoint *p = items[i];
        if (drop(p)) {
            p->Release();
            continue;
        }
        items[kept++] = p;
    }
    items.resize(kept);
    return kept > 0;
}

} // namespace

// Consumes one token on each path. The index moves in the way point itself, not in a copy, so a
// step held by two lists would advance for both.
void TztBaseParser::Expect(TztWayPointsList *list, int kind)
{
    FilterPaths(list->m_items, [&](TztWayPoint *p) {
        const int t = p->AdvanceTokenIndex();
        if (m_scanner->KindAt(t) != kind)
            return true;
        // Only matched tokens count here. Error reporting takes the index after this one, the
        // first token that no path got past through Expect.
        if (t > FurthestToken)
            FurthestToken = t;
        return false;
    });
}

// The tests from here on only look ahead: they read the token after the path's current one and
// leave the index alone, so a later Expect can still consume it.
bool TztBaseParser::KeepIfNext(TztWayPointsList *list, int kind)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return m_scanner->KindAt(p->GetTokenIndex() + 1) != kind;
    });
}

bool TztBaseParser::KeepIfNextIn(TztWayPointsList *list, const TztKindSet &kinds)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return !kinds.Contains(m_scanner->KindAt(p->GetTokenIndex() + 1));
    });
}

bool TztBaseParser::KeepIfNextIn(TztWayPointsList *list, const int *kinds, int highIndex)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return !ContainsKind(kinds, highIndex, m_scanner->KindAt(p->GetTokenIndex() + 1));
    });
}

bool TztBaseParser::DropIfNext(TztWayPointsList *list, int kind)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return m_scanner->KindAt(p->GetTokenIndex() + 1) == kind;
    });
}

bool TztBaseParser::DropIfNextIn(TztWayPointsList *list, const TztKindSet &kinds)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return kinds.Contains(m_scanner->KindAt(p->GetTokenIndex() + 1));
    });
}

bool TztBaseParser::DropIfNextIn(TztWayPointsList *list, const int *kinds, int highIndex)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return ContainsKind(kinds, highIndex, m_scanner->KindAt(p->GetTokenIndex() + 1));
    });
}

// Looks two tokens ahead: a path standing on token 3 is judged by token 5, whatever token 4 is.
bool TztBaseParser::DropIfSecondNextIn(TztWayPointsList *list, const TztKindSet &kinds)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return kinds.Contains(m_scanner->KindAt(p->GetTokenIndex() + 2));
    });
}

bool TztBaseParser::DropIfSecondNextIn(TztWayPointsList *list, const int *kinds, int highIndex)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return ContainsKind(kinds, highIndex, m_scanner->KindAt(p->GetTokenIndex() + 2));
    });
}

// Compares the token's whole text, not a part of it, and so can tell apart words that share one
// kind.
bool TztBaseParser::DropIfNextTextIn(TztWayPointsList *list, const QStringList &strings)
{
    return FilterPaths(list->m_items, [&](TztWayPoint *p) {
        return strings.contains(m_scanner->GetToken(p->GetTokenIndex() + 1).Text,
                                Qt::CaseInsensitive);
    });
}

bool TztBaseParser::ContainsKind(const int *kinds, int highIndex, int kind)
{
    for (int i = 0; i <= highIndex; ++i)
        if (kinds[i] == kind)
            return true;
    return false;
}

// Replaces each path by a child step in place, keeping the order. Paths that shared a step before
// the split get separate last steps, which can then advance independently.
void TztBaseParser::Branch(TztWayPointsList *list, int alternative)
{
    TztQBWayPointsCache &pool = m_wayPoints;
    const int n = list->Count();
    NoteLivePaths(n);
    for (int i = 0; i < n; ++i) {
        TztWayPoint *parent = list->GetItem(i);
        TztWayPoint *child = pool.AcquireWayPoint(parent, alternative);
        child->AddRef();
        // PutItem overwrites the slot without releasing the old entry, so the counts are handled
        // by hand. A parent held only by this list goes from 1 to 2 when the child is made and
        // back to 1 with the release below.
        list->PutItem(i, child);
        parent->Release();   // the list's reference moves to the child
    }
    CountWayPoints(n);
}

// Leaves the source and its references as they are, so several alternatives can be tried from the
// same starting paths. New paths are appended in source order, which makes the order of calls the
// order of preference.
void TztBaseParser::AddBranches(TztWayPointsList *target, const TztWayPointsList *source,
                                int alternative)
{
    TztQBWayPointsCache &pool = m_wayPoints;
    const int n = source->Count();
    for (int i = 0; i < n; ++i)
        target->Add(pool.AcquireWayPoint(source->GetItem(i), alternative));
    NoteLivePaths(target->Count());
    CountWayPoints(n);
}

// Checked after the points are made, so the total can pass the limit by one batch before
// recognition stops.
void TztBaseParser::CountWayPoints(int made)
{
    m_wayPointsMade += made;
    if (m_wayPointsMade > MaxWayPoints)
        TooComplex();
}

void TztBaseParser::TooComplex() const
{
    throw TztParseTooComplex{FurthestToken + 1};
}

// A null point gives an empty build path and an end index of -1.
void TztBaseParser::StartBuild(TztWayPoint *point)
{
    m_buildPath->Clear();
    BuildEndTokenIndex = point ? point->GetTokenIndex() : -1;
    // The decisions from the last to the first. A splice stands for the decisions of a
    // segment (from its link back to the segment's base), which come after the splice's
    // parent: the segment is walked first, then the splice's parent. Bases are left out.
    std::vector<TztWayPoint *> chain;
    // A stack of places to resume. For root R, a splice with segment steps s1 and s2, then D, the
    // chain is collected as D, s2, s1, R and reversed to R, s1, s2, D.
    std::vector<TztWayPoint *> walks{point};
    while (!walks.empty()) {
        TztWayPoint *p = walks.back();
        if (!p || p->GetKind() == TztWayPoint::wkSegmentBase) {
            walks.pop_back();
            continue;
        }
        // The resume place is set to the parent before the link is pushed, so the walk returns
        // there once the segment reaches its base. Splices inside a segment nest the same way.
        walks.back() = p->GetParent();
        if (p->GetKind() == TztWayPoint::wkSplice)
            walks.push_back(p->GetLink());
        else
            chain.push_back(p);
    }
    // Root first; each entry holds a reference.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        m_buildPath->Add(*it);
    // Both indexes start at -1 because NextWayPoint and NextToken step forward before they read.
    BuildWayPointIndex = -1;
    CurrentToken = nullptr;
    BuildTokenIndex = -1;
    // Clears what recognition recorded, so GetFurthestTokenIndex has to be read before this call
    // if an error position is wanted.
    FurthestToken = -1;
}

// Returns null once the path is used up. The step belongs to the build path, and no reference is
// added for the caller.
TztWayPoint *TztBaseParser::NextWayPoint()
{
    ++BuildWayPointIndex;
    if (BuildWayPointIndex >= m_buildPath->Count())
        return nullptr;
    return m_buildPath->GetItem(BuildWayPointIndex);
}

// CurrentToken points at the scanner's own token, so the scanner must outlive the build. It is
// null until the first call.
void TztBaseParser::NextToken()
{
    ++BuildTokenIndex;
    CurrentToken = &m_scanner->GetToken(BuildTokenIndex);
}

} // namespace Qb
