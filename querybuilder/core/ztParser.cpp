#include "querybuilder/core/ztParser.h"

#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztScanner.h"

#include <algorithm>
#include <bit>

namespace Qb {

// ---- EztSQLError --------------------------------------------------------------------------

namespace {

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
    if (--m_refCount <= 0)
        TztQBWayPointsCache::Instance().ReleaseWayPoint(this);
}

TztQBWayPointsCache &TztQBWayPointsCache::Instance()
{
    static TztQBWayPointsCache *cache = new TztQBWayPointsCache();
    return *cache;
}

TztQBWayPointsCache::~TztQBWayPointsCache()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (TztWayPoint *p : m_free)
        delete p;
    m_free.clear();
}

TztWayPoint *TztQBWayPointsCache::AcquireWayPoint(TztWayPoint *parent, int alternative)
{
    TztWayPoint *point = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_acquired;
        if (!m_free.empty()) {
            point = m_free.back();
            m_free.pop_back();
        }
    }
    if (!point)
        point = new TztWayPoint();
    point->m_pooled = false;
    point->m_refCount = 0;
    point->m_parent = parent;
    if (parent) {
        parent->AddRef();
        point->m_tokenIndex = parent->m_tokenIndex;
    } else {
        point->m_tokenIndex = -1;
    }
    point->m_alternative = alternative;
    return point;
}

void TztQBWayPointsCache::ReleaseWayPoint(TztWayPoint *point)
{
    // A long path frees a long chain: walk it with a loop, and pool the chain under one lock.
    std::vector<TztWayPoint *> freed;
    while (point) {
        TztWayPoint *parent = point->m_parent;
        point->m_parent = nullptr;
        if (!point->m_pooled) {
            point->m_pooled = true;
            freed.push_back(point);
        }
        point = nullptr;
        if (parent && --parent->m_refCount <= 0)
            point = parent;
    }
    if (freed.empty())
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_free.insert(m_free.end(), freed.begin(), freed.end());
}

std::int64_t TztQBWayPointsCache::AcquiredInAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_acquired;
}

int TztQBWayPointsCache::PooledCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_free.size());
}

bool TztQBWayPointsCache::Contains(const TztWayPoint *point)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_free.begin(), m_free.end(), point) != m_free.end();
}

TztQBWayPointListsCache &TztQBWayPointListsCache::Instance()
{
    static TztQBWayPointListsCache *cache = new TztQBWayPointListsCache();
    return *cache;
}

TztQBWayPointListsCache::~TztQBWayPointListsCache()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (TztWayPointsList *l : m_free)
        delete l;
    m_free.clear();
}

TztWayPointsList *TztQBWayPointListsCache::AcquireList()
{
    TztWayPointsList *list = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_free.empty()) {
            list = m_free.back();
            m_free.pop_back();
        }
    }
    if (!list)
        list = new TztWayPointsList();
    list->m_pooled = false;
    return list;
}

void TztQBWayPointListsCache::ReleaseList(TztWayPointsList *list)
{
    if (!list)
        return;
    list->Clear();
    if (list->m_items.capacity() > 4096)
        list->m_items.shrink_to_fit();   // a pooled list does not keep a huge buffer
    std::lock_guard<std::mutex> guard(m_lock);
    if (list->m_pooled)
        return;
    list->m_pooled = true;
    m_free.push_back(list);
}

int TztQBWayPointListsCache::PooledCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_free.size());
}

bool TztQBWayPointListsCache::Contains(const TztWayPointsList *list)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_free.begin(), m_free.end(), list) != m_free.end();
}

// ---- TztWayPointsList ---------------------------------------------------------------------

TztWayPointsList::~TztWayPointsList()
{
    Clear();
}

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

TztKindSet::TztKindSet(const int *kinds, int highIndex)
{
    for (int i = 0; i <= highIndex; ++i)
        Add(kinds[i]);
}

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

std::vector<int> TztKindSet::Kinds() const
{
    std::vector<int> kinds;
    for (size_t i = 0; i < m_bits.size() * 64; ++i)
        if (Contains(int(i)))
            kinds.push_back(int(i));
    return kinds;
}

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
    : m_context(context),
      m_scanner(scanner),
      m_buildPath(TztQBWayPointListsCache::Instance().AcquireList())
{
}

TztBaseParser::~TztBaseParser()
{
    TztQBWayPointListsCache::Instance().ReleaseList(m_buildPath);
}

void TztBaseParser::ReorderFinishedPaths(TztWayPointsList *) {}

namespace {

/// Removes every path for which \a drop holds; the survivors keep their order. One pass
/// that compacts the list (a filter over a long list must not be quadratic).
template <class F>
bool FilterPaths(std::vector<TztWayPoint *> &items, F drop)
{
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

void TztBaseParser::Expect(TztWayPointsList *list, int kind)
{
    FilterPaths(list->m_items, [&](TztWayPoint *p) {
        const int t = p->AdvanceTokenIndex();
        if (m_scanner->KindAt(t) != kind)
            return true;
        if (t > FurthestToken)
            FurthestToken = t;
        return false;
    });
}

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

void TztBaseParser::Branch(TztWayPointsList *list, int alternative)
{
    TztQBWayPointsCache &pool = TztQBWayPointsCache::Instance();
    const int n = list->Count();
    for (int i = 0; i < n; ++i) {
        TztWayPoint *parent = list->GetItem(i);
        TztWayPoint *child = pool.AcquireWayPoint(parent, alternative);
        child->AddRef();
        list->PutItem(i, child);
        parent->Release();   // the list's reference moves to the child
    }
    CountWayPoints(n);
}

void TztBaseParser::AddBranches(TztWayPointsList *target, const TztWayPointsList *source,
                                int alternative)
{
    TztQBWayPointsCache &pool = TztQBWayPointsCache::Instance();
    const int n = source->Count();
    for (int i = 0; i < n; ++i)
        target->Add(pool.AcquireWayPoint(source->GetItem(i), alternative));
    CountWayPoints(n);
}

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

void TztBaseParser::StartBuild(TztWayPoint *point)
{
    m_buildPath->Clear();
    std::vector<TztWayPoint *> chain;
    for (TztWayPoint *p = point; p; p = p->GetParent())
        chain.push_back(p);
    // Root first; each entry holds a reference (InsertItem at 0 for every ancestor).
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        m_buildPath->Add(*it);
    BuildWayPointIndex = -1;
    CurrentToken = nullptr;
    BuildTokenIndex = -1;
    FurthestToken = -1;
}

TztWayPoint *TztBaseParser::NextWayPoint()
{
    ++BuildWayPointIndex;
    if (BuildWayPointIndex >= m_buildPath->Count())
        return nullptr;
    return m_buildPath->GetItem(BuildWayPointIndex);
}

void TztBaseParser::NextToken()
{
    ++BuildTokenIndex;
    CurrentToken = &m_scanner->GetToken(BuildTokenIndex);
}

} // namespace Qb
