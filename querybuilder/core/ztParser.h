#pragma once

// The parser runtime. A parse runs in two passes over the scanner's token list: recognition
// follows every live parse path at once (a path is a chain of way points recording the
// alternative each decision took); building lays out the first path that reached the end of
// the text and replays it into syntax-tree nodes.
//
// Memory and threads: way points and way-point lists come from pools that belong to one parser
// (one parse); nothing is shared between parses, so parses on several threads never wait for
// each other, and a parse's memory goes back when its parser is freed.

#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztUpdatable.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Qb {

class TztBaseScanner;
struct TztToken;
class TztBaseSQLContext;
class TastNode;
class TSQLSelectStatement;
class TSQLQualifiedName;
class TSQLFromSource;
class TastTokenIdentifier;

/// The position of an error in the SQL text.
struct TztPos
{
    int Position = -1;
    int Column = -1;
    int Line = 0;
};

/// A parse failure: the message ends with the unexpected-token line when a token is known.
class EztSQLError : public Exception
{
public:
    /// With a token: message + CR LF + the localized " Unexpected token "%s" at line %d, pos
    /// %d"; without one: the message alone, position and column -1, line 0.
    EztSQLError(const QString &message, const TztToken *token);
    /// message + CR LF + the localized " Unexpected token "%s"".
    static EztSQLError CreateForTokenText(const QString &message, const QString &tokenText);

    const TztPos &ErrorPos() const { return m_pos; }
    const QString &TokenText() const { return m_tokenText; }

private:
    EztSQLError(const QString &fullMessage, const TztPos &pos, const QString &tokenText);
    TztPos m_pos;
    QString m_tokenText;
};

/// A failed metadata query.
TW_DECLARE_EXCEPTION(EztQueryBuilderError, Exception)

class TztQBWayPointsCache;

/// One step of a parse path. Shared by the paths that split after it; reference counted.
///
/// Besides decisions, a path may hold two kinds of helper steps that record no decision of
/// their own: a segment base starts the decisions of a production read once and reused, and a
/// splice stands in a path for such a segment (its link is the segment's last step). The build
/// lays a splice out as the segment's decisions; neither helper appears in a laid-out path.
class TztWayPoint
{
public:
    enum Kind : unsigned char { wkDecision, wkSegmentBase, wkSplice };

    void AddRef() { ++m_refCount; }
    void Release();
    int GetAlternative() const { return m_alternative; }
    void SetAlternative(int alternative) { m_alternative = alternative; }
    TztWayPoint *GetParent() const { return m_parent; }
    int GetTokenIndex() const { return m_tokenIndex; }
    void SetTokenIndex(int index) { m_tokenIndex = index; }
    int AdvanceTokenIndex() { return ++m_tokenIndex; }
    int RefCount() const { return m_refCount; }
    Kind GetKind() const { return m_kind; }
    /// A splice: the last step of the segment it stands for.
    TztWayPoint *GetLink() const { return m_link; }
    /// The marks on the path up to this step (a grammar marks the step of a reading it ranks
    /// below its twins; see TztRule::Mark).
    int GetMarks() const { return m_marks; }
    void AddMark() { ++m_marks; }

private:
    friend class TztQBWayPointsCache;
    int m_refCount = 0;
    int m_tokenIndex = -1;
    TztWayPoint *m_parent = nullptr;
    TztWayPoint *m_link = nullptr;
    TztQBWayPointsCache *m_cache = nullptr;
    int m_alternative = 0;
    int m_marks = 0;
    Kind m_kind = wkDecision;
    bool m_pooled = false;
};

/// The set of live paths: an ordered list of way points, each entry holding one reference.
class TztWayPointsList
{
public:
    ~TztWayPointsList();
    void Add(TztWayPoint *point);
    void InsertItem(int index, TztWayPoint *point);
    void PutItem(int index, TztWayPoint *point) { m_items[size_t(index)] = point; }
    void AddList(const TztWayPointsList &other);
    void CopyFrom(const TztWayPointsList &other);
    void MoveFrom(TztWayPointsList &other);
    void Delete(int index);
    void Clear();
    void ClearWithoutRelease() { m_items.clear(); }
    TztWayPoint *GetItem(int index) const { return m_items[size_t(index)]; }
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

private:
    friend class TztBaseParser;
    friend class TztQBWayPointListsCache;
    std::vector<TztWayPoint *> m_items;
    bool m_pooled = false;
};

/// The way points of one parse: allocated in blocks, pooled when their last reference goes
/// and handed out again; all freed with the pool. Not thread-safe: a pool serves the one parse
/// (one thread) that owns it.
class TztQBWayPointsCache
{
public:
    TztQBWayPointsCache() = default;
    ~TztQBWayPointsCache();
    TztQBWayPointsCache(const TztQBWayPointsCache &) = delete;
    TztQBWayPointsCache &operator=(const TztQBWayPointsCache &) = delete;

    TztWayPoint *AcquireWayPoint(TztWayPoint *parent, int alternative);
    /// A segment base at \a tokenIndex (no parent).
    TztWayPoint *AcquireSegmentBase(int tokenIndex);
    /// A splice after \a parent standing for the segment that ends in \a link.
    TztWayPoint *AcquireSplice(TztWayPoint *parent, TztWayPoint *link);
    /// Puts the point into the pool and releases its parent and link (and so on up the
    /// chains, without recursion).
    void ReleaseWayPoint(TztWayPoint *point);
    int PooledCount() const { return m_pooledCount; }
    bool Contains(const TztWayPoint *point) const;
    /// Way points handed out by this pool (for measurements).
    std::int64_t Acquired() const { return m_acquired; }

private:
    TztWayPoint *Take();

    std::vector<TztWayPoint *> m_blocks;
    int m_blockUsed = 0;
    TztWayPoint *m_free = nullptr;   // chained through m_parent
    int m_pooledCount = 0;
    std::int64_t m_acquired = 0;
    std::vector<TztWayPoint *> m_releasing;
};

/// The way-point lists of one parse, pooled for reuse; all freed with the pool.
class TztQBWayPointListsCache
{
public:
    TztQBWayPointListsCache() = default;
    ~TztQBWayPointListsCache();
    TztQBWayPointListsCache(const TztQBWayPointListsCache &) = delete;
    TztQBWayPointListsCache &operator=(const TztQBWayPointListsCache &) = delete;

    TztWayPointsList *AcquireList();
    /// Clears the list (releasing its way points), then pools it.
    void ReleaseList(TztWayPointsList *list);
    int PooledCount() const { return int(m_free.size()); }
    bool Contains(const TztWayPointsList *list) const;

private:
    std::vector<TztWayPointsList *> m_all;
    std::vector<TztWayPointsList *> m_free;
};

/// A temporary list from a pool, given back when it goes out of scope.
class TztPooledList
{
public:
    explicit TztPooledList(TztQBWayPointListsCache &cache)
        : m_cache(cache), m_list(cache.AcquireList())
    {
    }
    ~TztPooledList() { m_cache.ReleaseList(m_list); }
    TztPooledList(const TztPooledList &) = delete;
    TztPooledList &operator=(const TztPooledList &) = delete;
    TztWayPointsList *operator->() const { return m_list; }
    TztWayPointsList &operator*() const { return *m_list; }
    TztWayPointsList *Get() const { return m_list; }

private:
    TztQBWayPointListsCache &m_cache;
    TztWayPointsList *m_list;
};

/// A set of token kinds (a bit set sized to the largest kind).
class TztKindSet
{
public:
    TztKindSet() = default;
    TztKindSet(std::initializer_list<int> kinds);
    TztKindSet(const int *kinds, int highIndex);
    void Add(int kind);
    void AddSet(const TztKindSet &other);
    bool Contains(int kind) const
    {
        return kind >= 0 && size_t(kind) < m_bits.size() * 64
               && (m_bits[size_t(kind) >> 6] >> (unsigned(kind) & 63U)) & 1U;
    }
    int Count() const;
    bool IsEmpty() const { return Count() == 0; }
    std::vector<int> Kinds() const;
    bool operator==(const TztKindSet &other) const;

private:
    std::vector<std::uint64_t> m_bits;
};

/// Raised by recognition when a bound (live paths, nesting depth, work) is passed; the entry
/// reports "The statement is too complex to parse." at the token reached.
struct TztParseTooComplex
{
    int TokenIndex;
};

/// The work of one recognition (for measurements and tests, never shown to the user).
struct TztParseWork
{
    /// Way points made (decisions, segment bases and splices).
    std::int64_t WayPoints = 0;
    /// The most paths alive in one list at once.
    int MostLivePaths = 0;
};

class TztBaseParser : public TztObject
{
public:
    TztBaseParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
    ~TztBaseParser() override;

    // ---- the seven entry pairs (recognizer, builder) ----
    virtual void RecognizeSelectStatement(TztWayPointsList *list) = 0;
    virtual TSQLSelectStatement *BuildSelectStatement() = 0;
    virtual void RecognizeObjectName(TztWayPointsList *list) = 0;
    virtual TSQLQualifiedName *BuildObjectName() = 0;
    virtual void RecognizeExpression(TztWayPointsList *list) = 0;
    virtual TastNode *BuildExpression() = 0;
    virtual void RecognizeSelectItem(TztWayPointsList *list) = 0;
    virtual TastNode *BuildSelectItem() = 0;
    virtual void RecognizeSearchCondition(TztWayPointsList *list) = 0;
    virtual TastNode *BuildSearchCondition() = 0;
    virtual void RecognizeFromObject(TztWayPointsList *list) = 0;
    virtual TSQLFromSource *BuildFromObject() = 0;
    virtual void RecognizeIdentifier(TztWayPointsList *list) = 0;
    virtual TastTokenIdentifier *BuildIdentifier() = 0;

    /// Called between the end-of-text check and the build with the finished paths; a dialect
    /// may reorder them (the first is built). The base leaves them as they are.
    virtual void ReorderFinishedPaths(TztWayPointsList *list);

    /// Paths that stand at the same point of the grammar with the same parser state on the same
    /// token have the same future, so only the first of them is kept (it is the one the build
    /// would choose anyway). A dialect whose ReorderFinishedPaths ranks paths by something they
    /// carry returns true from UsesPathKeys and that rank from PathKey, so that paths of
    /// different keys are never merged (and no production's reading is reused, since a key
    /// may depend on the whole path).
    virtual bool UsesPathKeys() const { return false; }
    virtual std::int64_t PathKey(const TztWayPoint *point) const;
    /// A dialect whose PathKey is a rank that adds up along a path (as marks do: a reused
    /// reading adds its segment's) and whose ReorderFinishedPaths puts lower ranks first
    /// returns true instead of UsesPathKeys: of the paths that share a token only the first
    /// of the lowest key stays (twins have the same future, so a higher rank can never
    /// finish ahead of its twin), and readings are reused, so the work stays linear.
    virtual bool RanksByPathKey() const { return false; }
    /// Keeps the first of the paths of \a list that share a token (and key).
    void MergeEqualPaths(TztWayPointsList *list);

    // ---- filters: each visits the list from the last path to the first ----
    void Expect(TztWayPointsList *list, int kind);
    bool KeepIfNext(TztWayPointsList *list, int kind);
    bool KeepIfNextIn(TztWayPointsList *list, const TztKindSet &kinds);
    bool KeepIfNextIn(TztWayPointsList *list, const int *kinds, int highIndex);
    bool DropIfNext(TztWayPointsList *list, int kind);
    bool DropIfNextIn(TztWayPointsList *list, const TztKindSet &kinds);
    bool DropIfNextIn(TztWayPointsList *list, const int *kinds, int highIndex);
    bool DropIfSecondNextIn(TztWayPointsList *list, const TztKindSet &kinds);
    bool DropIfSecondNextIn(TztWayPointsList *list, const int *kinds, int highIndex);
    /// Drops the paths whose next token's text is in \a strings (compared without case).
    bool DropIfNextTextIn(TztWayPointsList *list, const QStringList &strings);
    static bool ContainsKind(const int *kinds, int highIndex, int kind);

    void Branch(TztWayPointsList *list, int alternative);
    void AddBranches(TztWayPointsList *target, const TztWayPointsList *source, int alternative);

    // ---- build pass ----
    void StartBuild(TztWayPoint *point);
    TztWayPoint *NextWayPoint();
    void NextToken();
    int GetFurthestTokenIndex() const { return FurthestToken + 1; }
    const TztWayPointsList *BuildPath() const { return m_buildPath; }

    TztBaseSQLContext *Context() const { return m_context; }
    TztBaseScanner *Scanner() const { return m_scanner; }
    /// This parse's pools.
    TztQBWayPointsCache &WayPoints() { return m_wayPoints; }
    TztQBWayPointListsCache &Lists() { return m_lists; }
    /// The work of the last recognition.
    TztParseWork Work() const { return TztParseWork{m_wayPointsMade, m_mostLivePaths}; }

    int FurthestToken = -1;
    bool RequireLeftOperand = true;
    bool LeftOperandLogical = false;
    int ParserLevel = 0;
    int BuildTokenIndex = -1;
    const TztToken *CurrentToken = nullptr;
    int BuildWayPointIndex = -1;
    /// The token index of the path StartBuild laid out: its last step's, which a splice
    /// carries past the last decision of the segment it stands for.
    int BuildEndTokenIndex = -1;

    /// Bounds that keep every input finite: live paths in one list, nesting depth of
    /// productions (and deepening repetitions), way points made by one parse.
    int MaxLivePaths = 20000;
    int MaxDepth = 12000;
    std::int64_t MaxWayPoints = 60000000;

protected:
    /// Counts way points made; past MaxWayPoints recognition stops as too complex.
    void CountWayPoints(int made);
    void NoteLivePaths(int count)
    {
        if (count > m_mostLivePaths)
            m_mostLivePaths = count;
    }
    [[noreturn]] void TooComplex() const;

    std::int64_t m_wayPointsMade = 0;
    int m_mostLivePaths = 0;

private:
    TztBaseSQLContext *m_context;
    TztBaseScanner *m_scanner;
    // The pools come before the build path, which holds way points: they outlive it.
    TztQBWayPointsCache m_wayPoints;
    TztQBWayPointListsCache m_lists;
    TztWayPointsList *m_buildPath;
    std::vector<unsigned> m_mergeStamps;   // per token: the merge that last kept a path there
    unsigned m_mergeGeneration = 0;
    std::vector<std::int64_t> m_mergeLowest;   // per token: the lowest key (RanksByPathKey)
};

} // namespace Qb
