#pragma once

// The parser runtime. A parse runs in two passes over the scanner's token list: recognition
// follows every live parse path at once (a path is a chain of way points recording the
// alternative each decision took); building lays out the first path that reached the end of
// the text and replays it into syntax-tree nodes. Way points and way-point lists are pooled
// process-wide (the only state shared between parses on several threads).

#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztUpdatable.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <mutex>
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

/// One step of a parse path. Shared by the paths that split after it; reference counted.
class TztWayPoint
{
public:
    void AddRef() { ++m_refCount; }
    void Release();
    int GetAlternative() const { return m_alternative; }
    void SetAlternative(int alternative) { m_alternative = alternative; }
    TztWayPoint *GetParent() const { return m_parent; }
    int GetTokenIndex() const { return m_tokenIndex; }
    int AdvanceTokenIndex() { return ++m_tokenIndex; }
    int RefCount() const { return m_refCount; }

private:
    friend class TztQBWayPointsCache;
    int m_refCount = 0;
    TztWayPoint *m_parent = nullptr;
    int m_tokenIndex = -1;
    int m_alternative = 0;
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

/// The process-wide pool of free way points.
class TztQBWayPointsCache
{
public:
    static TztQBWayPointsCache &Instance();
    ~TztQBWayPointsCache();
    TztWayPoint *AcquireWayPoint(TztWayPoint *parent, int alternative);
    /// Puts the point into the pool and releases its parent (and so on up the chain, without
    /// recursion).
    void ReleaseWayPoint(TztWayPoint *point);
    int PooledCount();
    bool Contains(const TztWayPoint *point);
    /// Way points handed out since the process started (for measurements).
    std::int64_t AcquiredInAll();

private:
    std::mutex m_lock;
    std::vector<TztWayPoint *> m_free;
    std::int64_t m_acquired = 0;
};

/// The process-wide pool of free way-point lists.
class TztQBWayPointListsCache
{
public:
    static TztQBWayPointListsCache &Instance();
    ~TztQBWayPointListsCache();
    TztWayPointsList *AcquireList();
    /// Clears the list (releasing its way points), then pools it.
    void ReleaseList(TztWayPointsList *list);
    int PooledCount();
    bool Contains(const TztWayPointsList *list);

private:
    std::mutex m_lock;
    std::vector<TztWayPointsList *> m_free;
};

/// A temporary list from the pool, given back when it goes out of scope.
class TztPooledList
{
public:
    TztPooledList() : m_list(TztQBWayPointListsCache::Instance().AcquireList()) {}
    ~TztPooledList() { TztQBWayPointListsCache::Instance().ReleaseList(m_list); }
    TztPooledList(const TztPooledList &) = delete;
    TztPooledList &operator=(const TztPooledList &) = delete;
    TztWayPointsList *operator->() const { return m_list; }
    TztWayPointsList &operator*() const { return *m_list; }
    TztWayPointsList *Get() const { return m_list; }

private:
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

    int FurthestToken = -1;
    bool RequireLeftOperand = true;
    bool LeftOperandLogical = false;
    int ParserLevel = 0;
    int BuildTokenIndex = -1;
    const TztToken *CurrentToken = nullptr;
    int BuildWayPointIndex = -1;

    /// Bounds that keep every input finite: live paths in one list, nesting depth of
    /// productions (and deepening repetitions), way points made by one parse.
    int MaxLivePaths = 20000;
    int MaxDepth = 3000;
    std::int64_t MaxWayPoints = 60000000;

protected:
    /// Counts way points made; past MaxWayPoints recognition stops as too complex.
    void CountWayPoints(int made);
    [[noreturn]] void TooComplex() const;

    std::int64_t m_wayPointsMade = 0;

private:
    TztBaseSQLContext *m_context;
    TztBaseScanner *m_scanner;
    TztWayPointsList *m_buildPath;
};

} // namespace Qb
