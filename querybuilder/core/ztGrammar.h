#pragma once

// Grammar tables for the dialect parsers. A production is written once, as a rule of
// terminals, production calls, sequences, optional groups, choices and repetitions with their
// look-ahead filters and gates; the runtime interprets the rule in both passes:
//
// - Recognition runs the rule over the list of live paths exactly as the parser runtime
//   prescribes (an optional group puts the paths that took it first, a choice orders its
//   alternatives, a repetition puts fewer iterations first). It keeps its own stack, so deep
//   nesting never exhausts the thread's stack; nesting depth, live paths and work are bounded
//   (TztParseTooComplex).
// - Building decodes the chosen path against the same rule into a match tree, checking at
//   every decision that the way point belongs where the rule reads it and, at the end, that
//   exactly the path's way points and tokens were read. Each production's builder function
//   then reads its match: the tokens, which alternative was taken, the iterations, and the
//   child productions, which it builds on demand (into a node it made, when it wants). Every
//   child production must be built (or its text read) exactly once.
//
// Look-ahead sets are computed from the grammar: a group without an explicit keep filter keeps
// the paths whose next token is in the FIRST set of its body (no filter when the body can be
// empty). FirstSet() exposes the sets so dialects can check them against their documentation.

#include "querybuilder/core/ztParser.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Qb {

class TastNode;
class TztGrammar;
class TztGrammarParser;
class TztBuild;
class TztMatchArena;

/// A gate: a test of parser or provider state before an alternative (or group body); a
/// closed gate removes that alternative from the parse.
using TztGate = bool (*)(const TztBaseParser &parser);
/// A production scope: Enter runs when recognition enters the production and returns the
/// state to restore, Leave restores it (for example a flag set for the production's span).
using TztScopeEnter = int (*)(TztBaseParser &parser);
using TztScopeLeave = void (*)(TztBaseParser &parser, int saved);

/// The seven entry productions of a dialect parser.
enum TztEntry {
    etSelectStatement,
    etObjectName,
    etExpression,
    etSelectItem,
    etSearchCondition,
    etFromObject,
    etIdentifier,
    etEntryCount
};

/// A look-ahead filter on the paths (never moves them).
struct TztFilter
{
    enum Op {
        KeepNext,
        KeepNextIn,
        KeepFirstOf,   // KeepNextIn with the FIRST set of a production
        DropNext,
        DropNextIn,
        DropSecondNextIn,
        DropNextTextIn,
        KeepIf,        // a dialect predicate on the next token's index
    };
    Op Operation = KeepNext;
    int Kind = 0;
    TztKindSet Set;
    /// DropNextTextIn: the strings (per-parser data, e.g. the dialect's operators).
    const QStringList *(*Texts)(const TztBaseParser &parser) = nullptr;
    bool (*Predicate)(const TztBaseParser &parser, int nextTokenIndex) = nullptr;
};

/// A grammar rule under construction (value type; copies share the expression).
class TztRule
{
public:
    enum Op { opTerm, opCall, opSeq, opOpt, opChoice, opRep, opEmpty, opAlt };

    /// Keep filter of the body (optional group, iteration, alternative); replaces the
    /// automatic FIRST-set filter.
    TztRule Keep(const TztFilter &filter) const;
    /// An extra filter applied before the keep filter.
    TztRule Drop(const TztFilter &filter) const;
    /// Filter of the absent path of an optional group, or of a repetition's first stop.
    TztRule Absent(const TztFilter &filter) const;
    TztRule Gate(TztGate gate) const;
    /// On an alternative: marks the way point of every path that takes it and whose next token
    /// (by its index) passes \a when, ranking that reading below its twins (a dialect's
    /// ReorderFinishedPaths reads TztWayPoint::GetMarks; its PathKey keeps twins apart).
    TztRule Mark(bool (*when)(const TztBaseParser &parser, int nextTokenIndex)) const;
    /// Each iteration of this repetition counts as one level of nesting (a left-folding list
    /// builds one tree level per iteration).
    TztRule Deepens() const;
    /// No automatic FIRST-set filter.
    TztRule NoFilter() const;

    struct Node;
    std::shared_ptr<Node> Data;
};

namespace G {
TztRule T(int kind);
TztRule P(int production);
TztRule Seq(std::initializer_list<TztRule> items);
TztRule Opt(const TztRule &body);
TztRule Rep(const TztRule &body);
TztRule Choice(std::initializer_list<TztRule> alternatives);
TztRule Choice(const std::vector<TztRule> &alternatives);
/// A choice of single tokens, one alternative per kind in the order given (keyword lists).
TztRule Tokens(std::initializer_list<int> kinds);
/// An alternative of a choice with attributes of its own (needed when the alternative is
/// itself an optional group or repetition).
TztRule Alt(const TztRule &body);
TztRule Empty();
/// A quoted name token ("a", [a], `a`) as an alternative that is not taken when nothing
/// stands between the quotes: an empty name is a syntax error, never a name written back as
/// nothing.
TztRule QuotedName(int kind);

TztFilter KeepIfNext(int kind);
TztFilter KeepIfNextIn(const TztKindSet &kinds);
TztFilter KeepIfFirstOf(int production);
TztFilter DropIfNext(int kind);
TztFilter DropIfNextIn(const TztKindSet &kinds);
TztFilter DropIfSecondNextIn(const TztKindSet &kinds);
TztFilter DropIfNextTextIn(const QStringList *(*texts)(const TztBaseParser &parser));
TztFilter KeepIf(bool (*predicate)(const TztBaseParser &parser, int nextTokenIndex));
} // namespace G

/// A node of the match tree of the chosen path, as a builder reads it.
class TztMatch
{
public:
    TztMatch() = default;
    TztMatch(TztMatchArena *arena, int index) : m_arena(arena), m_index(index) {}

    bool IsValid() const { return m_arena != nullptr; }
    bool IsToken() const;
    bool IsCall() const;
    /// Children: the items of a sequence, the iterations of a repetition, the body of a present
    /// optional group or of the chosen alternative, the body of a production call.
    int Count() const;
    TztMatch operator[](int index) const;
    /// Optional group: present.
    bool Present() const;
    /// Choice: the alternative taken (from 0). Optional group: 1 present, 0 absent.
    /// Repetition: the number of iterations.
    int Alt() const;
    /// The chosen body (optional group, choice); for a production call its body, which marks
    /// the call as read.
    TztMatch Body() const;
    int Production() const;

    /// The token of a terminal, or the single token of any match that spans exactly one;
    /// a production call is marked as read.
    const TztToken &Token() const;
    QString Text() const;
    int FirstToken() const;
    int LastToken() const;
    int TokenCount() const { return LastToken() - FirstToken() + 1; }

    class Iterator
    {
    public:
        Iterator(const TztMatch *owner, int i) : m_owner(owner), m_i(i) {}
        TztMatch operator*() const { return (*m_owner)[m_i]; }
        Iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_i != other.m_i; }

    private:
        const TztMatch *m_owner;
        int m_i;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Count()); }

private:
    friend class TztBuild;
    TztMatchArena *m_arena = nullptr;
    int m_index = -1;
};

/// Builder of one production: reads its body's match and returns the node it made (or
/// \a target, the node its caller made and handed over to be filled).
using TztBuildFn = TastNode *(*)(TztBuild &build, TztMatch body, TastNode *target);

/// What a builder function works with: the parser (context, tokens) and the child builds.
class TztBuild
{
public:
    TztBuild(TztGrammarParser &parser, TztMatchArena &arena);
    TztGrammarParser &Parser() const { return m_parser; }
    TztBaseSQLContext *Context() const;

    /// Builds a production call with its builder; every call is built once.
    TastNode *Node(TztMatch call, TastNode *target = nullptr);
    template <class T>
    T *NodeAs(TztMatch call, TastNode *target = nullptr)
    {
        return CheckedCast<T>(Node(call, target), call);
    }
    /// Marks a production call as read without building it (its tokens carry no meaning).
    void Skip(TztMatch call);

private:
    template <class T>
    T *CheckedCast(TastNode *node, TztMatch call)
    {
        if (!node)
            return nullptr;
        T *typed = dynamic_cast<T *>(node);
        if (!typed)
            WrongNode(call);
        return typed;
    }
    [[noreturn]] void WrongNode(TztMatch call) const;

    TztGrammarParser &m_parser;
    TztMatchArena &m_arena;
};

/// A grammar: built once (usually into a function-local static), then shared read-only by
/// every parser of the dialect on any thread.
class TztGrammar
{
public:
    TztGrammar();
    ~TztGrammar();
    TztGrammar(const TztGrammar &) = delete;
    TztGrammar &operator=(const TztGrammar &) = delete;

    void Rule(int production, const char *name, const TztRule &body, TztBuildFn build = nullptr);
    void Scope(int production, TztScopeEnter enter, TztScopeLeave leave);
    void Entry(TztEntry entry, int production);
    /// Flattens the rules, computes nullability and FIRST sets, sets the automatic filters and
    /// checks the grammar (every production defined, no left recursion); a faulty grammar
    /// raises std::logic_error naming the production.
    void Finalize();

    int ProductionCount() const;
    QString ProductionName(int production) const;
    const TztKindSet &FirstSet(int production) const;
    bool IsNullable(int production) const;
    int EntryProduction(TztEntry entry) const { return m_entries[entry]; }

    struct Impl;
    const Impl &Data() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
    int m_entries[etEntryCount];
};

/// A parser driven by a grammar table: the fourteen entry operations run the entry
/// productions. Dialect parsers derive from it and hand it their grammar.
class TztGrammarParser : public TztBaseParser
{
public:
    TztGrammarParser(const TztGrammar &grammar, TztBaseScanner *scanner,
                     TztBaseSQLContext *context);
    ~TztGrammarParser() override;

    void RecognizeSelectStatement(TztWayPointsList *list) override;
    TSQLSelectStatement *BuildSelectStatement() override;
    void RecognizeObjectName(TztWayPointsList *list) override;
    TSQLQualifiedName *BuildObjectName() override;
    void RecognizeExpression(TztWayPointsList *list) override;
    TastNode *BuildExpression() override;
    void RecognizeSelectItem(TztWayPointsList *list) override;
    TastNode *BuildSelectItem() override;
    void RecognizeSearchCondition(TztWayPointsList *list) override;
    TastNode *BuildSearchCondition() override;
    void RecognizeFromObject(TztWayPointsList *list) override;
    TSQLFromSource *BuildFromObject() override;
    void RecognizeIdentifier(TztWayPointsList *list) override;
    TastTokenIdentifier *BuildIdentifier() override;

    /// Runs a production's recognition on \a list.
    void Recognize(TztWayPointsList *list, int production);
    /// Decodes the laid-out build path (after StartBuild and the root's NextWayPoint) against
    /// \a production and runs its builder.
    TastNode *Build(int production);

    const TztGrammar &Grammar() const { return m_grammar; }
    /// Nesting depth reached by recognition (deepest production call).
    int MaxDepthReached() const { return m_maxDepthReached; }
    std::int64_t WayPointsMade() const { return m_wayPointsMade; }

    /// Each production is read at most once per token and parser state: a path that calls it
    /// where it was read before takes the earlier reading (its way points, spliced into the
    /// path) or, where it failed, drops out at once. This keeps the work linear where two
    /// readings of a construct reach the same production again (nested brackets that open a
    /// sub-query or an expression). Off for dialects with path keys (UsesPathKeys).
    bool ReuseReadings = true;

private:
    struct Readings;
    void ApplyFilters(TztWayPointsList *list, int filterList);
    void CheckLive(const TztWayPointsList *list);
    void DropEmptyIterations(TztWayPointsList *list, std::vector<TztWayPoint *> &starts);
    /// Applies what is known of \a production at the paths' tokens; true when that settled
    /// the call (no path left, or the one path took a known reading).
    bool TakeKnownReadings(TztWayPointsList *list, int production);
    /// Splices \a count readings after \a caller into \a list.
    void SpliceReadings(TztWayPointsList *list, TztWayPoint *caller, TztWayPoint *const *results,
                        int count);
    int ScopeStateAfter(int production);

    const TztGrammar &m_grammar;
    int m_depth = 0;
    int m_maxDepthReached = 0;
    int m_scopeState = 0;
    std::unique_ptr<Readings> m_readings;
};

} // namespace Qb
