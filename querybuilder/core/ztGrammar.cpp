/*
 * Turns a grammar written as rule expressions into flat tables, then uses those tables to
 * recognize token sequences and to build syntax nodes from them. Rule, Scope and Entry collect the
 * grammar; Finalize must follow, because it flattens the rules, computes FIRST sets and rejects
 * left recursion, and a parser refuses a grammar without it. Recognize moves a list of live paths
 * through the tables and records a numbered decision at each branch. Build walks the same tables
 * along one path, reads those decisions back in the same order, and passes the resulting match
 * records to the production builders.
 */
#include "querybuilder/core/ztGrammar.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztStatements.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace Qb {

// ---- rules --------------------------------------------------------------------------------

struct TztRule::Node
{
    Op Operation = opEmpty;
    // Holds a token kind for opTerm and a production number for opCall; the other operations leave
    // it 0.
    int Value = 0;
    // Child rules are shared handles, so copying a node copies the handles and not the subtrees
    // below them.
    std::vector<TztRule> Items;
    std::vector<TztFilter> KeepFilters;
    std::vector<TztFilter> DropFilters;
    // Tests for the path that goes round the group: the absent case of an optional group, or zero
    // iterations of a repetition.
    std::vector<TztFilter> AbsentFilters;
    // Asked once for the whole path list, not per path; when it returns false the group's body or
    // the alternative is not tried at all.
    TztGate GateFn = nullptr;
    bool (*MarkFn)(const TztBaseParser &parser, int nextTokenIndex) = nullptr;
    bool DeepensFlag = false;
    // Keeps Finalize from adding its automatic test of the next token against the body's FIRST
    // set.
    bool NoFilterFlag = false;
};

namespace {

TztRule MakeRule(TztRule::Op op, int value = 0, std::initializer_list<TztRule> items = {})
{
    TztRule rule;
    rule.Data = std::make_shared<TztRule::Node>();
    rule.Data->Operation = op;
    rule.Data->Value = value;
    rule.Data->Items.assign(items.begin(), items.end());
    return rule;
}

// Copies the top node only. The modifiers below change this copy, so a rule expression that is
// used in several places keeps its own filters while its children stay shared.
TztRule CopyRule(const TztRule &rule)
{
    TztRule copy;
    copy.Data = std::make_shared<TztRule::Node>(*rule.Data);
    return copy;
}

} // namespace

// Returns a changed copy and leaves this rule as it was, like the other modifiers. A Keep filter
// also replaces the automatic FIRST-set filter that Finalize would add, so it has to admit each
// token the body may start with.
TztRule TztRule::Keep(const TztFilter &filter) const
{
    TztRule r = CopyRule(*this);
    r.Data->KeepFilters.push_back(filter);
    return r;
}

// Drop filters run before the Keep filters, and unlike those they leave the automatic FIRST-set
// filter in force.
TztRule TztRule::Drop(const TztFilter &filter) const
{
    TztRule r = CopyRule(*this);
    r.Data->DropFilters.push_back(filter);
    return r;
}

// Valid on optional groups and repetitions; Flatten throws for an alternative, which has no way
// round it. On a repetition the filter limits only the stop before the first iteration, not the
// later stops.
TztRule TztRule::Absent(const TztFilter &filter) const
{
    TztRule r = CopyRule(*this);
    r.Data->AbsentFilters.push_back(filter);
    return r;
}

TztRule TztRule::Gate(TztGate gate) const
{
    TztRule r = CopyRule(*this);
    r.Data->GateFn = gate;
    return r;
}

// Flatten accepts a mark only on an alternative. An optional group or repetition used as an
// alternative must be wrapped in Alt before Mark is applied, because the automatic wrapping leaves
// the mark on the group and Flatten then throws.
TztRule TztRule::Mark(bool (*when)(const TztBaseParser &parser, int nextTokenIndex)) const
{
    TztRule r = CopyRule(*this);
    r.Data->MarkFn = when;
    return r;
}

// For repetitions only: each iteration then counts as one more nesting level until the repetition
// ends, so a long chain can reach MaxDepth just as nested calls do.
TztRule TztRule::Deepens() const
{
    TztRule r = CopyRule(*this);
    r.Data->DeepensFlag = true;
    return r;
}

TztRule TztRule::NoFilter() const
{
    TztRule r = CopyRule(*this);
    r.Data->NoFilterFlag = true;
    return r;
}

namespace G {

TztRule T(int kind)
{
    return MakeRule(TztRule::opTerm, kind);
}

TztRule P(int production)
{
    return MakeRule(TztRule::opCall, production);
}

TztRule Seq(std::initializer_list<TztRule> items)
{
    return MakeRule(TztRule::opSeq, 0, items);
}

TztRule Opt(const TztRule &body)
{
    return MakeRule(TztRule::opOpt, 0, {body});
}

TztRule Rep(const TztRule &body)
{
    return MakeRule(TztRule::opRep, 0, {body});
}

TztRule Choice(std::initializer_list<TztRule> alternatives)
{
    return MakeRule(TztRule::opChoice, 0, alternatives);
}

// Serves alternatives gathered at run time. The position in the vector becomes the decision number
// that recognition records and TztMatch::Alt returns, so reordering alternatives changes what
// builders see.
TztRule Choice(const std::vector<TztRule> &alternatives)
{
    TztRule rule = MakeRule(TztRule::opChoice);
    rule.Data->Items = alternatives;
    return rule;
}

// Alternatives are numbered in the order of the kinds: for kinds {7, 9}, a token of kind 9 gives
// Alt() == 1.
TztRule Tokens(std::initializer_list<int> kinds)
{
    std::vector<TztRule> alternatives;
    for (int kind : kinds)
        alternatives.push_back(T(kind));
    return Choice(alternatives);
}

// Makes the alternative explicit, which lets filters sit on it apart from those of a group inside
// it. It is valid only as a direct item of a Choice; Flatten throws elsewhere.
TztRule Alt(const TztRule &body)
{
    return MakeRule(TztRule::opAlt, 0, {body});
}

TztRule Empty()
{
    return MakeRule(TztRule::opEmpty);
}

namespace {
bool QuotedNameHasText(const TztBaseParser &parser, int next)
{
    return parser.Scanner()->GetToken(next).Text.size() > 2;   // more than the two quotes
}
} // namespace

// The predicate is put among the Drop filters although it keeps paths: HasKeep then stays false,
// and Finalize still adds the test that the next token is of this kind. A token of two characters,
// only its quotes, is refused, while one of three, such as a quoted single letter, passes.
TztRule QuotedName(int kind)
{
    return Alt(T(kind)).Drop(KeepIf(QuotedNameHasText));
}

TztFilter KeepIfNext(int kind)
{
    TztFilter f;
    f.Operation = TztFilter::KeepNext;
    f.Kind = kind;
    return f;
}

TztFilter KeepIfNextIn(const TztKindSet &kinds)
{
    TztFilter f;
    f.Operation = TztFilter::KeepNextIn;
    f.Set = kinds;
    return f;
}

// Kind holds a production number here, not a token kind. The FIRST set is unknown while the
// grammar is being written, so Finalize later fills Set and turns the filter into KeepNextIn.
TztFilter KeepIfFirstOf(int production)
{
    TztFilter f;
    f.Operation = TztFilter::KeepFirstOf;
    f.Kind = production;
    return f;
}

TztFilter DropIfNext(int kind)
{
    TztFilter f;
    f.Operation = TztFilter::DropNext;
    f.Kind = kind;
    return f;
}

TztFilter DropIfNextIn(const TztKindSet &kinds)
{
    TztFilter f;
    f.Operation = TztFilter::DropNextIn;
    f.Set = kinds;
    return f;
}

TztFilter DropIfSecondNextIn(const TztKindSet &kinds)
{
    TztFilter f;
    f.Operation = TztFilter::DropSecondNextIn;
    f.Set = kinds;
    return f;
}

// Takes a function instead of a list, so the texts are looked up in the parser at recognition
// time; a null result means nothing is dropped.
TztFilter DropIfNextTextIn(const QStringList *(*texts)(const TztBaseParser &parser))
{
    TztFilter f;
    f.Operation = TztFilter::DropNextTextIn;
    f.Texts = texts;
    return f;
}

// The predicate gets the index of the token after the path's last consumed one and is called
// separately for each live path.
TztFilter KeepIf(bool (*predicate)(const TztBaseParser &parser, int nextTokenIndex))
{
    TztFilter f;
    f.Operation = TztFilter::KeepIf;
    f.Predicate = predicate;
    return f;
}

} // namespace G

// ---- the flattened grammar ----------------------------------------------------------------

struct TztGrammar::Impl
{
    struct Elem
    {
        int Op = TztRule::opEmpty;
        int Value = 0;          // terminal kind; called production
        // The children of one element are the Count consecutive entries of Children from First on;
        // each entry is an index into Elems.
        int First = 0;          // first child in Children
        int Count = 0;
        // Index into FilterLists, or -1 for no list. Flatten gives each element its own list, even
        // an empty one, so that Finalize can append to it without touching another element.
        int Filters = -1;       // present path / iteration / alternative
        int AbsentFilters = -1; // absent path / first stop
        TztGate Gate = nullptr;
        bool (*Mark)(const TztBaseParser &parser, int nextTokenIndex) = nullptr;
        bool Deepens = false;
        bool NoFilter = false;
        // Recorded by Flatten because the Keep and Drop filters are joined into one list there and
        // can no longer be told apart.
        bool HasKeep = false;
        bool Nullable = false;
    };
    struct Prod
    {
        QString Name;
        bool Defined = false;
        TztRule Rule;
        int Body = -1;
        // Index of an opCall element made for this production by Finalize. It is the starting
        // point of Recognize and Build and the place where the production's FIRST set and
        // nullability are looked up; -1 until Finalize has run.
        int CallElem = -1;
        TztBuildFn Build = nullptr;
        TztScopeEnter Enter = nullptr;
        TztScopeLeave Leave = nullptr;
    };

    std::vector<Elem> Elems;
    std::vector<int> Children;
    std::vector<std::vector<TztFilter>> FilterLists;
    // Runs parallel to Elems: whoever appends an element must append a set here too.
    std::vector<TztKindSet> First;   // per element
    std::vector<Prod> Prods;
    bool Finalized = false;

    int Child(const Elem &e, int i) const { return Children[size_t(e.First + i)]; }
    int Flatten(const TztRule &rule, bool asAlternative);
    int AddFilters(const std::vector<TztFilter> &filters);
};

int TztGrammar::Impl::AddFilters(const std::vector<TztFilter> &filters)
{
    FilterLists.push_back(filters);
    return int(FilterLists.size()) - 1;
}

// Appends the rule's elements children first and returns the index of its own. With asAlternative
// set, the rule is a direct item of a Choice and always ends up as an opAlt element; without it,
// an opAlt is an error. Misplaced attributes are reported here by exceptions, since recognition
// would silently ignore them.
int TztGrammar::Impl::Flatten(const TztRule &rule, bool asAlternative)
{
    const TztRule::Node &n = *rule.Data;
    const bool isGroup = n.Operation == TztRule::opOpt || n.Operation == TztRule::opRep;
    const bool hasAttributes = !n.KeepFilters.empty() || !n.DropFilters.empty()
                               || !n.AbsentFilters.empty() || n.GateFn || n.NoFilterFlag
                               || n.MarkFn;

    if (asAlternative && n.Operation != TztRule::opAlt) {
        // An alternative carries its own filters and gate; a group keeps its own instead.
        if (isGroup)
            return Flatten(G::Alt(rule), true);
        // Filters, gate and mark move from the rule to the new Alt around it. For example
        // T(5).Keep(f) in a choice becomes Alt(T(5)) with f on the Alt. They must be cleared on
        // the inner copy, or the attribute check below would throw when it is flattened.
        TztRule plain = CopyRule(rule);
        plain.Data->KeepFilters.clear();
        plain.Data->DropFilters.clear();
        plain.Data->AbsentFilters.clear();
        plain.Data->GateFn = nullptr;
        plain.Data->MarkFn = nullptr;
        plain.Data->NoFilterFlag = false;
        TztRule alt = G::Alt(plain);
        alt.Data->KeepFilters = n.KeepFilters;
        alt.Data->DropFilters = n.DropFilters;
        alt.Data->AbsentFilters = n.AbsentFilters;
        alt.Data->GateFn = n.GateFn;
        alt.Data->MarkFn = n.MarkFn;
        alt.Data->NoFilterFlag = n.NoFilterFlag;
        return Flatten(alt, true);
    }
    if (n.Operation == TztRule::opAlt && !asAlternative)
        throw std::logic_error("grammar: Alt outside a choice");
    // Recognition consults filters and gates only at optional groups, repetitions and
    // alternatives, so on a sequence, terminal or call they would have no effect.
    if (hasAttributes && !isGroup && n.Operation != TztRule::opAlt)
        throw std::logic_error("grammar: filters or gates on a rule that is neither a group nor "
                               "an alternative");
    if (n.MarkFn && !asAlternative)
        throw std::logic_error("grammar: Mark on a rule that is not an alternative");
    if (n.DeepensFlag && n.Operation != TztRule::opRep)
        throw std::logic_error("grammar: Deepens on a rule that is not a repetition");
    if (!n.AbsentFilters.empty() && n.Operation == TztRule::opAlt)
        throw std::logic_error("grammar: an alternative has no absent path (use Keep on an "
                               "empty alternative)");

    Elem e;
    e.Op = n.Operation;
    e.Value = n.Value;
    e.Gate = n.GateFn;
    e.Mark = n.MarkFn;
    e.Deepens = n.DeepensFlag;
    e.NoFilter = n.NoFilterFlag;
    e.HasKeep = !n.KeepFilters.empty();
    // Drop filters come first and Keep filters after them; ApplyFilters runs the list in this
    // order and stops once no path is left.
    std::vector<TztFilter> present = n.DropFilters;
    present.insert(present.end(), n.KeepFilters.begin(), n.KeepFilters.end());
    e.Filters = AddFilters(present);
    e.AbsentFilters = n.AbsentFilters.empty() ? -1 : AddFilters(n.AbsentFilters);

    // The children are flattened before this element's range is opened. Each recursive call
    // appends its own ranges to Children, so writing indices directly would break the range into
    // pieces.
    std::vector<int> kids;
    for (const TztRule &item : n.Items)
        kids.push_back(Flatten(item, n.Operation == TztRule::opChoice));
    e.First = int(Children.size());
    e.Count = int(kids.size());
    Children.insert(Children.end(), kids.begin(), kids.end());
    if ((n.Operation == TztRule::opOpt || n.Operation == TztRule::opRep
         || n.Operation == TztRule::opAlt)
        && e.Count != 1)
        throw std::logic_error("grammar: a group needs exactly one body");
    // Appended last because the recursion above can reallocate Elems. The index returned is thus
    // greater than those of the element's descendants.
    Elems.push_back(e);
    First.emplace_back();
    return int(Elems.size()) - 1;
}

TztGrammar::TztGrammar() : m_impl(std::make_unique<Impl>())
{
    std::fill(std::begin(m_entries), std::end(m_entries), -1);
}

TztGrammar::~TztGrammar() = default;

// Stores the rule without looking inside it, so productions may call one another before they are
// defined. Numbers may be left out: the gaps stay undefined and are an error only if something
// refers to them.
void TztGrammar::Rule(int production, const char *name, const TztRule &body, TztBuildFn build)
{
    if (m_impl->Finalized)
        throw std::logic_error("grammar: a rule added after Finalize");
    if (production < 0)
        throw std::logic_error("grammar: negative production number");
    if (size_t(production) >= m_impl->Prods.size())
        m_impl->Prods.resize(size_t(production) + 1);
    Impl::Prod &p = m_impl->Prods[size_t(production)];
    if (p.Defined)
        throw std::logic_error(std::string("grammar: production defined twice: ") + name);
    p.Defined = true;
    p.Name = QString::fromLatin1(name);
    p.Rule = body;
    p.Build = build;
}

// May come before or after Rule for the same production, as either one grows the table. Enter runs
// before the body is recognized, and the value it returns is handed to Leave afterwards, also when
// recognition ends in an exception.
void TztGrammar::Scope(int production, TztScopeEnter enter, TztScopeLeave leave)
{
    if (size_t(production) >= m_impl->Prods.size())
        m_impl->Prods.resize(size_t(production) + 1);
    m_impl->Prods[size_t(production)].Enter = enter;
    m_impl->Prods[size_t(production)].Leave = leave;
}

// The number is checked in Finalize, so an entry can be set before its production exists. Entries
// left at -1 are allowed.
void TztGrammar::Entry(TztEntry entry, int production)
{
    m_entries[entry] = production;
}

int TztGrammar::ProductionCount() const
{
    return int(m_impl->Prods.size());
}

QString TztGrammar::ProductionName(int production) const
{
    return m_impl->Prods.at(size_t(production)).Name;
}

// Usable only after Finalize: before it CallElem is -1, and the conversion to size_t makes at()
// throw. The set ignores filters and gates, so it may hold kinds that recognition would turn down.
const TztKindSet &TztGrammar::FirstSet(int production) const
{
    return m_impl->First.at(size_t(m_impl->Prods.at(size_t(production)).CallElem));
}

bool TztGrammar::IsNullable(int production) const
{
    return m_impl->Elems.at(size_t(m_impl->Prods.at(size_t(production)).CallElem)).Nullable;
}

// The steps depend on each other: flattening, then the check that called productions exist, then
// nullability and FIRST sets, then the recursion check, then the filters. Calling it again after
// success does nothing.
void TztGrammar::Finalize()
{
    Impl &g = *m_impl;
    if (g.Finalized)
        return;
    for (size_t i = 0; i < g.Prods.size(); ++i) {
        Impl::Prod &p = g.Prods[i];
        if (!p.Defined)
            continue;
        // A production body is flattened as a non-alternative, so it cannot be an Alt itself and
        // may carry filters only if it is an optional group or a repetition.
        p.Body = g.Flatten(p.Rule, false);
        Impl::Elem call;
        call.Op = TztRule::opCall;
        call.Value = int(i);
        g.Elems.push_back(call);
        g.First.emplace_back();
        p.CallElem = int(g.Elems.size()) - 1;
    }
    // Every called production must exist.
    for (const Impl::Elem &e : g.Elems) {
        // Must precede the fixed point, which indexes Prods and Elems by the called number without
        // any check.
        if (e.Op != TztRule::opCall)
            continue;
        if (e.Value < 0 || size_t(e.Value) >= g.Prods.size() || !g.Prods[size_t(e.Value)].Defined)
            throw std::logic_error("grammar: a rule calls an undefined production "
                                   + std::to_string(e.Value));
    }
    for (int entry : m_entries)
        if (entry >= 0 && (size_t(entry) >= g.Prods.size() || !g.Prods[size_t(entry)].Defined))
            throw std::logic_error("grammar: an entry names an undefined production");

    // Nullability and FIRST sets, to a fixed point.
    auto bodyOf = [&](const Impl::Elem &e) {
        return g.Prods[size_t(e.Value)].Body;
    };
    // Passes repeat until one changes nothing, since a call may refer to a production whose sets
    // are not ready yet. Sets only grow and nullability only turns from false to true, so the loop
    // ends.
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t i = 0; i < g.Elems.size(); ++i) {
            Impl::Elem &e = g.Elems[i];
            bool nullable = false;
            TztKindSet first = g.First[i];
            switch (e.Op) {
            case TztRule::opTerm:
                first.Add(e.Value);
                break;
            case TztRule::opEmpty:
                nullable = true;
                break;
            case TztRule::opCall: {
                const int b = bodyOf(e);
                nullable = g.Elems[size_t(b)].Nullable;
                first.AddSet(g.First[size_t(b)]);
                break;
            }
            case TztRule::opSeq: {
                // A sequence starts with the tokens of its leading nullable items and of the first
                // item that is not nullable. For Seq({Opt(T(1)), T(2), T(3)}) this gives FIRST {1,
                // 2} and not nullable; an empty sequence stays nullable.
                nullable = true;
                for (int c = 0; c < e.Count && nullable; ++c) {
                    const int k = g.Child(e, c);
                    first.AddSet(g.First[size_t(k)]);
                    nullable = g.Elems[size_t(k)].Nullable;
                }
                break;
            }
            case TztRule::opOpt:
            case TztRule::opRep:
                nullable = true;
                first.AddSet(g.First[size_t(g.Child(e, 0))]);
                break;
            case TztRule::opAlt:
                nullable = g.Elems[size_t(g.Child(e, 0))].Nullable;
                first.AddSet(g.First[size_t(g.Child(e, 0))]);
                break;
            case TztRule::opChoice:
                // One nullable alternative makes the choice nullable, and the FIRST sets of all
                // alternatives are joined.
                for (int c = 0; c < e.Count; ++c) {
                    const int k = g.Child(e, c);
                    nullable = nullable || g.Elems[size_t(k)].Nullable;
                    first.AddSet(g.First[size_t(k)]);
                }
                break;
            }
            if (nullable != e.Nullable || !(first == g.First[i])) {
                e.Nullable = nullable;
                g.First[i] = first;
                changed = true;
            }
        }
    }

    // Left recursion would make recognition call a production forever without consuming.
    std::vector<std::vector<int>> startCalls(g.Prods.size());
    std::vector<int> stack;
    for (size_t p = 0; p < g.Prods.size(); ++p) {
        if (!g.Prods[p].Defined)
            continue;
        // Collects the productions that can be called before any token is consumed. The element
        // tree of one body is finite and calls are noted, not followed, so this walk needs no
        // visited marks.
        stack.assign(1, g.Prods[p].Body);
        while (!stack.empty()) {
            const int ei = stack.back();
            stack.pop_back();
            const Impl::Elem &e = g.Elems[size_t(ei)];
            switch (e.Op) {
            case TztRule::opCall:
                startCalls[p].push_back(e.Value);
                break;
            case TztRule::opSeq:
                for (int c = 0; c < e.Count; ++c) {
                    const int k = g.Child(e, c);
                    stack.push_back(k);
                    // The walk stops behind the first item that must consume a token. In
                    // Seq({Opt(P(4)), P(5), P(6)}) with production 5 not nullable, 4 and 5 are
                    // start calls and 6 is not.
                    if (!g.Elems[size_t(k)].Nullable)
                        break;
                }
                break;
            case TztRule::opOpt:
            case TztRule::opRep:
            case TztRule::opAlt:
            case TztRule::opChoice:
                for (int c = 0; c < e.Count; ++c)
                    stack.push_back(g.Child(e, c));
                break;
            default:
                break;
            }
        }
    }
    std::vector<int> state(g.Prods.size(), 0);   // 0 new, 1 on the path, 2 done
    for (size_t root = 0; root < g.Prods.size(); ++root) {
        if (!g.Prods[root].Defined || state[root] != 0)
            continue;
        // Depth-first search with its own stack: each pair holds a production and the position of
        // the next start call to follow.
        std::vector<std::pair<int, size_t>> dfs{{int(root), 0}};
        state[root] = 1;
        while (!dfs.empty()) {
            auto &[node, next] = dfs.back();
            if (next < startCalls[size_t(node)].size()) {
                // The position is advanced before anything is pushed, because emplace_back below
                // may move the stack and leave node and next dangling.
                const int callee = startCalls[size_t(node)][next++];
                // A callee that is still on the current path closes a cycle in which no token has
                // to be consumed, so the grammar is refused.
                if (state[size_t(callee)] == 1)
                    throw std::logic_error("grammar: left recursion through production "
                                           + g.Prods[size_t(callee)].Name.toStdString());
                if (state[size_t(callee)] == 0) {
                    state[size_t(callee)] = 1;
                    dfs.emplace_back(callee, 0);
                }
                continue;
            }
            state[size_t(node)] = 2;
            dfs.pop_back();
        }
    }

    // Resolve KeepFirstOf filters and add the automatic FIRST-set filters.
    for (std::vector<TztFilter> &list : g.FilterLists) {
        // Needs the finished FIRST sets. It covers present and absent lists alike, and afterwards
        // no filter holds a production number in Kind any more.
        for (TztFilter &f : list) {
            if (f.Operation != TztFilter::KeepFirstOf)
                continue;
            if (f.Kind < 0 || size_t(f.Kind) >= g.Prods.size() || !g.Prods[size_t(f.Kind)].Defined)
                throw std::logic_error("grammar: KeepIfFirstOf names an undefined production");
            f.Set = g.First[size_t(g.Prods[size_t(f.Kind)].CallElem)];
            f.Operation = TztFilter::KeepNextIn;
        }
    }
    for (Impl::Elem &e : g.Elems) {
        if (e.Op != TztRule::opOpt && e.Op != TztRule::opRep && e.Op != TztRule::opAlt)
            continue;
        const int body = g.Child(e, 0);
        // A nullable body may match nothing, in which case the next token belongs to whatever
        // follows, and a FIRST test would wrongly drop that path. A rule with its own Keep filters
        // or NoFilter has chosen its test itself.
        if (e.HasKeep || e.NoFilter || g.Elems[size_t(body)].Nullable)
            continue;
        const TztKindSet &first = g.First[size_t(body)];
        const std::vector<int> kinds = first.Kinds();
        // Appended behind the rule's own filters, so those run first. A set of one kind uses the
        // plain comparison instead of a set lookup.
        g.FilterLists[size_t(e.Filters)].push_back(
            kinds.size() == 1 ? G::KeepIfNext(kinds.front()) : G::KeepIfNextIn(first));
    }
    g.Finalized = true;
}

// ---- the match tree -----------------------------------------------------------------------

class TztMatchArena
{
public:
    struct Rec
    {
        int Elem;
        int Token = -1;
        // Depends on the element: 1 or 0 for an optional group taken or not, the alternative's
        // number for a choice, the iteration count for a repetition, the production number for a
        // call.
        int Value = 0;
        // Range of this record's children in the arena's Children, which holds indices into Recs.
        int FirstChild = 0;
        int ChildCount = 0;
        // First and last token covered, both inclusive. A record that consumed nothing has TokLast
        // one below TokFirst, for example 4 and 3.
        int TokFirst = 0;
        int TokLast = -1;
        // Kept for calls only. Node refuses a call whose value is not 0, and the check at the end
        // of Build reports the ones still at 0.
        int Used = 0;   // 0 unread, 1 built or read inside, 2 read as a whole (text, skip)
    };

    TztMatchArena(const TztGrammar::Impl &grammar, const TztBaseScanner &scanner)
        : G(grammar), Scanner(scanner)
    {
    }

    const TztGrammar::Impl::Elem &ElemOf(int rec) const
    {
        return G.Elems[size_t(Recs[size_t(rec)].Elem)];
    }
    // For a record without tokens this names the token that comes next, since TokFirst then points
    // behind the last consumed one.
    QString Where(int rec) const
    {
        const Rec &r = Recs[size_t(rec)];
        const int token = r.TokFirst;
        return QStringLiteral(" (at token %1 \"%2\")")
            .arg(token)
            .arg(Scanner.GetToken(token).Text);
    }
    [[noreturn]] void Misuse(int rec, const char *what) const
    {
        throw Exception(QStringLiteral("Parser build: %1%2").arg(QLatin1String(what), Where(rec)));
    }

    const TztGrammar::Impl &G;
    const TztBaseScanner &Scanner;
    std::vector<Rec> Recs;
    std::vector<int> Children;
};

bool TztMatch::IsToken() const
{
    return m_arena->ElemOf(m_index).Op == TztRule::opTerm;
}

bool TztMatch::IsCall() const
{
    return m_arena->ElemOf(m_index).Op == TztRule::opCall;
}

// For a sequence this equals its item count, for a repetition the number of iterations, and for an
// optional group 0 or 1.
int TztMatch::Count() const
{
    return m_arena->Recs[size_t(m_index)].ChildCount;
}

// Skipped optional items keep their place: an absent group in a sequence still has a record, so
// the indices match the item positions in the rule. An index outside the range throws instead of
// reading a neighbour's children.
TztMatch TztMatch::operator[](int index) const
{
    const TztMatchArena::Rec &r = m_arena->Recs[size_t(m_index)];
    if (index < 0 || index >= r.ChildCount)
        m_arena->Misuse(m_index, "a builder reads a part its rule does not have");
    return TztMatch(m_arena, m_arena->Children[size_t(r.FirstChild + index)]);
}

bool TztMatch::Present() const
{
    if (m_arena->ElemOf(m_index).Op != TztRule::opOpt)
        m_arena->Misuse(m_index, "Present() on a part that is not an optional group");
    return m_arena->Recs[size_t(m_index)].Value == 1;
}

// Meant for a choice. No check is made: on a repetition the same field is the iteration count, on
// a call the production number.
int TztMatch::Alt() const
{
    return m_arena->Recs[size_t(m_index)].Value;
}

// Steps into a call, a taken optional group or a choice. Opening a call this way marks it as read,
// so its parts must be handled by the caller and Node can no longer build it. The calls inside
// keep their own marks and still have to be built or skipped.
TztMatch TztMatch::Body() const
{
    const int op = m_arena->ElemOf(m_index).Op;
    TztMatchArena::Rec &r = m_arena->Recs[size_t(m_index)];
    if (op == TztRule::opCall)
        r.Used = std::max(r.Used, 1);
    else if (op != TztRule::opOpt && op != TztRule::opChoice)
        m_arena->Misuse(m_index, "Body() on a part that has no body");
    if (r.ChildCount != 1)
        m_arena->Misuse(m_index, "Body() of an absent optional group");
    return TztMatch(m_arena, m_arena->Children[size_t(r.FirstChild)]);
}

int TztMatch::Production() const
{
    if (!IsCall())
        m_arena->Misuse(m_index, "Production() on a part that is not a production");
    return m_arena->Recs[size_t(m_index)].Value;
}

// Gives the single token a part covers, whatever rules lie around it; a part with none or with
// several throws. Asking a call for its token reads it as a whole, so nothing below it needs
// building. A wrapper that is not a call leaves the marks of calls inside it unchanged.
const TztToken &TztMatch::Token() const
{
    TztMatchArena::Rec &r = m_arena->Recs[size_t(m_index)];
    if (m_arena->ElemOf(m_index).Op == TztRule::opTerm)
        return m_arena->Scanner.GetToken(r.Token);
    if (r.TokFirst != r.TokLast)
        m_arena->Misuse(m_index, "Token() on a part that is not exactly one token");
    if (m_arena->ElemOf(m_index).Op == TztRule::opCall)
        r.Used = 2;
    return m_arena->Scanner.GetToken(r.TokFirst);
}

QString TztMatch::Text() const
{
    return Token().Text;
}

int TztMatch::FirstToken() const
{
    return m_arena->Recs[size_t(m_index)].TokFirst;
}

int TztMatch::LastToken() const
{
    return m_arena->Recs[size_t(m_index)].TokLast;
}

// ---- TztBuild -----------------------------------------------------------------------------

TztBuild::TztBuild(TztGrammarParser &parser, TztMatchArena &arena)
    : m_parser(parser), m_arena(arena)
{
}

TztBaseSQLContext *TztBuild::Context() const
{
    return m_parser.Context();
}

// Runs the builder of the called production on the match of its body. Each call can be built once:
// a second Node, or one after Body, Token or Skip on the same call, throws, because two nodes
// would then stand for the same text. The target is passed through to the builder untouched.
TastNode *TztBuild::Node(TztMatch call, TastNode *target)
{
    if (!call.IsValid())
        throw Exception(QStringLiteral("Parser build: no part to build"));
    if (!call.IsCall())
        m_arena.Misuse(call.m_index, "Node() on a part that is not a production");
    TztMatchArena::Rec &r = m_arena.Recs[size_t(call.m_index)];
    if (r.Used)
        m_arena.Misuse(call.m_index, "a production is built twice");
    // Set before the builder runs, so a builder that comes back to its own call is caught as well.
    r.Used = 1;
    const TztGrammar::Impl::Prod &p = m_arena.G.Prods[size_t(r.Value)];
    if (!p.Build)
        throw Exception(QStringLiteral("Parser build: production %1 has no builder%2")
                            .arg(p.Name, m_arena.Where(call.m_index)));
    // A call record always has exactly one child, the match of the production's body.
    const TztMatch body(&m_arena, m_arena.Children[size_t(r.FirstChild)]);
    return p.Build(*this, body, target);
}

// Tells the final check that the call is left out on purpose; everything beneath it is exempt too.
void TztBuild::Skip(TztMatch call)
{
    if (!call.IsCall())
        m_arena.Misuse(call.m_index, "Skip() on a part that is not a production");
    m_arena.Recs[size_t(call.m_index)].Used = 2;
}

void TztBuild::WrongNode(TztMatch call) const
{
    const TztMatchArena::Rec &r = m_arena.Recs[size_t(call.m_index)];
    throw Exception(QStringLiteral("Parser build: production %1 built a node of another class%2")
                        .arg(m_arena.G.Prods[size_t(r.Value)].Name, m_arena.Where(call.m_index)));
}

// ---- TztGrammarParser: recognition --------------------------------------------------------

// The readings of productions already made in this parse: per production, token and parser
// state, the paths' ends (way points of a segment that starts at a segment base) or a failure,
// with the nesting depth the reading needed. (The furthest token a reading matched needs no
// record: it was reached in this recognition already, and that index only grows.)
struct TztGrammarParser::Readings
{
    struct Entry
    {
        // Nesting levels the reading needed beyond the depth of the call, so that it can be added
        // to another caller's depth.
        int Depth = 0;
        // Start of this reading's slice in Results; Count is its length.
        int First = 0;
        int Count = 0;   // 0: the production fails here
    };
    // Maps a packed key to a position in Entries, not to a pointer, since Entries can reallocate
    // as it grows.
    std::unordered_map<std::uint64_t, int> Index;
    std::vector<Entry> Entries;
    std::vector<TztWayPoint *> Results;   // each holds a reference
    std::unordered_map<std::uint64_t, int> ScopeStates;

    // Both numbers must fit into 16 bits of the key. A call that does not fit is simply recognized
    // afresh.
    static bool Keyable(int production, int scopeState)
    {
        return production < 0xFFFF && scopeState < 0xFFFF;
    }
    static std::uint64_t Key(int production, int token, int scopeState)
    {
        // Production in the top 16 bits, scope state in the next 16, token plus one in the low 32.
        // The plus one maps a path that has consumed nothing, at token -1, to 0. Production 5 in
        // state 2 at token 9 gives (5 << 48) | (2 << 32) | 10.
        return (std::uint64_t(production) << 48) | (std::uint64_t(scopeState) << 32)
               | std::uint32_t(token + 1);
    }
    const Entry *Find(int production, int token, int scopeState) const
    {
        if (!Keyable(production, scopeState))
            return nullptr;
        const auto it = Index.find(Key(production, token, scopeState));
        return it == Index.end() ? nullptr : &Entries[size_t(it->second)];
    }
    // Gives back the references held in Results. ScopeStates stays as it is and is cleared
    // separately when a recognition starts; the struct has no destructor that would release the
    // way points.
    void Clear()
    {
        for (TztWayPoint *p : Results)
            p->Release();
        Results.clear();
        Entries.clear();
        Index.clear();
    }
};

TztGrammarParser::TztGrammarParser(const TztGrammar &grammar, TztBaseScanner *scanner,
                                   TztBaseSQLContext *context)
    : TztBaseParser(scanner, context), m_grammar(grammar), m_readings(std::make_unique<Readings>())
{
    if (!grammar.Data().Finalized)
        throw std::logic_error("grammar: parser made from a grammar that is not finalized");
}

TztGrammarParser::~TztGrammarParser() = default;

// Numbers the pair of the current state and the production whose scope opens. From state 0, the
// first scope gets 1; another scope opened inside it gets 2; opening the first production again
// from state 0 yields 1 once more, so its readings can be found again.
int TztGrammarParser::ScopeStateAfter(int production)
{
    // Scopes change parser fields that gates read; the fields after a scope depend only on
    // the fields before it, so the chain of open scopes names the parser state.
    const std::uint64_t key = (std::uint64_t(std::uint32_t(m_scopeState)) << 32)
                              | std::uint32_t(production);
    auto [it, added] =
        m_readings->ScopeStates.emplace(key, int(m_readings->ScopeStates.size()) + 1);
    return it->second;
}

// Puts the ends of a finished reading in place of the caller in the list. With several ends, or
// one that carries decisions, each becomes a splice that joins the caller's history to the shared
// reading, so the reading itself is never copied.
void TztGrammarParser::SpliceReadings(TztWayPointsList *list, TztWayPoint *caller,
                                      TztWayPoint *const *results, int count)
{
    // A reading that made no decision is only a step over tokens: the caller (the list's own
    // leaf) moves on in place.
    if (count == 1 && results[0]->GetKind() == TztWayPoint::wkSegmentBase) {
        caller->SetTokenIndex(results[0]->GetTokenIndex());
        return;
    }
    // Clearing the list gives up its hold on the caller, which the splices still need as their
    // starting point.
    caller->AddRef();
    list->Clear();
    for (int i = 0; i < count; ++i)
        list->Add(WayPoints().AcquireSplice(caller, results[i]));
    caller->Release();
    CountWayPoints(count);
}

// Returns true when the call is settled: no path is left, or the only path has taken a stored
// reading. False means the production has to be recognized for the paths still in the list.
bool TztGrammarParser::TakeKnownReadings(TztWayPointsList *list, int production)
{
    const Readings &r = *m_readings;
    if (r.Entries.empty())
        return false;
    // Paths for which the production is known to fail drop out.
    for (int i = list->Count() - 1; i >= 0; --i) {
        const Readings::Entry *e = r.Find(production, list->GetItem(i)->GetTokenIndex(),
                                          m_scopeState);
        if (e && e->Count == 0)
            list->Delete(i);
    }
    if (list->IsEmpty())
        return true;
    // Stored readings are applied to a single path only. Several live paths go through the
    // production together, and just the known failures among them have been removed.
    if (list->Count() != 1)
        return false;
    TztWayPoint *caller = list->GetItem(0);
    const Readings::Entry *e = r.Find(production, caller->GetTokenIndex(), m_scopeState);
    if (!e)
        return false;
    // A reused reading counts with the depth it needed, so the nesting limit does not depend on
    // whether a reading was stored. A reading of depth 4 taken at depth 10 is checked as 14.
    if (m_depth + e->Depth > MaxDepth)
        TooComplex();
    m_maxDepthReached = std::max(m_maxDepthReached, m_depth + e->Depth);
    SpliceReadings(list, caller, &r.Results[size_t(e->First)], e->Count);
    return true;
}

// Runs the list's filters in order on the live paths. Filters only remove paths, so it can stop as
// soon as the list is empty.
void TztGrammarParser::ApplyFilters(TztWayPointsList *list, int filterList)
{
    if (filterList < 0)
        return;
    for (const TztFilter &f : m_grammar.Data().FilterLists[size_t(filterList)]) {
        if (list->IsEmpty())
            return;
        switch (f.Operation) {
        case TztFilter::KeepNext:
            KeepIfNext(list, f.Kind);
            break;
        case TztFilter::KeepNextIn:
        case TztFilter::KeepFirstOf:
            KeepIfNextIn(list, f.Set);
            break;
        case TztFilter::DropNext:
            DropIfNext(list, f.Kind);
            break;
        case TztFilter::DropNextIn:
            DropIfNextIn(list, f.Set);
            break;
        case TztFilter::DropSecondNextIn:
            DropIfSecondNextIn(list, f.Set);
            break;
        case TztFilter::DropNextTextIn:
            if (const QStringList *texts = f.Texts(*this))
                DropIfNextTextIn(list, *texts);
            break;
        case TztFilter::KeepIf:
            // Backwards, because Delete shifts the later items down.
            for (int i = list->Count() - 1; i >= 0; --i)
                if (!f.Predicate(*this, list->GetItem(i)->GetTokenIndex() + 1))
                    list->Delete(i);
            break;
        }
    }
}

void TztGrammarParser::CheckLive(const TztWayPointsList *list)
{
    NoteLivePaths(list->Count());
    if (list->Count() > MaxLivePaths)
        TooComplex();
}

void TztGrammarParser::DropEmptyIterations(TztWayPointsList *list,
                                           std::vector<TztWayPoint *> &starts)
{
    // A path that went through an iteration without consuming a token would iterate forever:
    // it stops instead (its stop was already recorded one iteration earlier).
    std::sort(starts.begin(), starts.end());
    for (int i = list->Count() - 1; i >= 0; --i) {
        TztWayPoint *p = list->GetItem(i);
        TztWayPoint *start = p;
        while (start && !std::binary_search(starts.begin(), starts.end(), start))
            start = start->GetParent();
        // The start's parent holds the token at which the iteration began. The start's own token
        // is no use here, since a path may move on in place while it consumes tokens.
        if (start && start->GetParent()
            && p->GetTokenIndex() == start->GetParent()->GetTokenIndex())
            list->Delete(i);
    }
}

namespace {

struct RFrame
{
    explicit RFrame(int elem) : Elem(elem) {}
    int Elem;
    // Step of the frame's own small state machine. 0 is the first visit; the meaning of the others
    // depends on the element.
    int State = 0;
    // Next item of a sequence, or the alternative a choice is working on.
    int Index = 0;
    // Depth levels a Deepens repetition has added so far; they are taken back when it ends or an
    // exception unwinds it.
    int Deep = 0;
    // What the production's Enter returned, kept for Leave.
    int Saved = 0;
    // Paths set aside: those that skip an optional group, those that entered a choice, or those
    // that stopped a repetition.
    TztWayPointsList *A = nullptr;
    // Used by a choice alone, to collect the paths that came through its alternatives.
    TztWayPointsList *B = nullptr;
    // The paths as they were at the start of the current iteration; filled only when the body can
    // match nothing.
    std::vector<TztWayPoint *> Starts;
    // A production read for reuse: the one path that called it (a held reference), where it
    // started, and the depth the reading set aside.
    TztWayPoint *Caller = nullptr;
    int Start = 0;
    int SavedMaxDepth = 0;
    int DepthAtEntry = 0;
    int SavedScope = 0;
};

} // namespace

// Leaves in the list the paths that match the production; an empty list afterwards means no match.
// The grammar is walked with an explicit stack of frames, so nested input uses heap memory rather
// than the call stack. A frame pushes its child and is resumed in its next state once the child is
// popped. An empty list returns before the counters are reset.
void TztGrammarParser::Recognize(TztWayPointsList *list, int production)
{
    const TztGrammar::Impl &g = m_grammar.Data();
    TztQBWayPointListsCache &lists = Lists();
    if (list->IsEmpty())
        return;
    m_depth = 0;
    m_wayPointsMade = 0;
    m_mostLivePaths = list->Count();
    m_scopeState = 0;
    m_readings->Clear();
    // State numbers are handed out anew for each recognition; they stay valid throughout this one,
    // even on the exception path.
    m_readings->ScopeStates.clear();
    const bool reuse = ReuseReadings && !UsesPathKeys();

    std::vector<RFrame> stack;
    stack.reserve(64);
    stack.push_back(RFrame(g.Prods.at(size_t(production)).CallElem));

    auto release = [&](TztWayPointsList *&l) {
        if (l) {
            lists.ReleaseList(l);
            l = nullptr;
        }
    };

    try {
        while (!stack.empty()) {
            // Pushing can reallocate the stack and invalidate f, so every case sets its state and
            // index first and does not use f after the push.
            RFrame &f = stack.back();
            const TztGrammar::Impl::Elem &e = g.Elems[size_t(f.Elem)];
            switch (e.Op) {
            case TztRule::opTerm:
                Expect(list, e.Value);
                stack.pop_back();
                break;
            case TztRule::opEmpty:
                stack.pop_back();
                break;
            case TztRule::opSeq:
                // When all paths have died, the remaining items are passed over.
                if (list->IsEmpty() || f.Index == e.Count) {
                    stack.pop_back();
                } else {
                    const int child = g.Child(e, f.Index++);
                    stack.push_back(RFrame(child));
                }
                break;
            case TztRule::opAlt:   // reached only through a choice, which runs the body itself
                stack.pop_back();
                break;
            case TztRule::opCall: {
                const TztGrammar::Impl::Prod &p = g.Prods[size_t(e.Value)];
                if (f.State == 0) {
                    if (list->IsEmpty() || (reuse && TakeKnownReadings(list, e.Value))) {
                        stack.pop_back();
                        break;
                    }
                    if (reuse && list->Count() == 1
                        && Readings::Keyable(e.Value, m_scopeState)) {
                        // Read the production once from a segment base at the path's token;
                        // the path takes the reading through splices when it returns.
                        f.Caller = list->GetItem(0);
                        // The frame's own reference keeps the caller alive while the list is
                        // cleared and used for the separate reading.
                        f.Caller->AddRef();
                        f.Start = f.Caller->GetTokenIndex();
                        f.SavedMaxDepth = m_maxDepthReached;
                        f.DepthAtEntry = m_depth;
                        // Starts a separate measurement of this reading's depth. If it begins at
                        // depth 3 and reaches 7, the entry stores 4; the overall maximum is
                        // restored when the production returns.
                        m_maxDepthReached = m_depth;
                        list->Clear();
                        list->Add(WayPoints().AcquireSegmentBase(f.Start));
                        CountWayPoints(1);
                    }
                    if (++m_depth > MaxDepth) {
                        // The frame is still in state 0, so the unwinding below will not take this
                        // level back; it has to be undone here.
                        --m_depth;
                        TooComplex();
                    }
                    m_maxDepthReached = std::max(m_maxDepthReached, m_depth);
                    // State 1 says the depth was raised but the scope is not open yet. If Enter
                    // throws, the unwinding restores the depth without calling Leave.
                    f.State = 1;
                    f.SavedScope = m_scopeState;
                    if (p.Enter) {
                        f.Saved = p.Enter(*this);
                        // Set after Enter, so readings made inside the body are stored under the
                        // changed parser state and never mixed with those from outside the scope.
                        m_scopeState = ScopeStateAfter(e.Value);
                    }
                    f.State = 2;
                    stack.push_back(RFrame(p.Body));
                } else {
                    if (p.Leave)
                        p.Leave(*this, f.Saved);
                    // Restored before the key is built below: a reading is stored under the state
                    // at the call, the same one TakeKnownReadings uses to look it up.
                    m_scopeState = f.SavedScope;
                    --m_depth;
                    MergeEqualPaths(list);
                    if (f.Caller) {
                        Readings &r = *m_readings;
                        Readings::Entry entry;
                        entry.Depth = m_maxDepthReached - f.DepthAtEntry;
                        entry.First = int(r.Results.size());
                        // A count of 0 is stored as well, so a later path at the same token and
                        // state fails without another attempt.
                        entry.Count = list->Count();
                        for (int i = 0; i < list->Count(); ++i) {
                            // The readings need references of their own, since the list is cleared
                            // before the results are spliced in.
                            list->GetItem(i)->AddRef();
                            r.Results.push_back(list->GetItem(i));
                        }
                        r.Index.emplace(Readings::Key(e.Value, f.Start, m_scopeState),
                                        int(r.Entries.size()));
                        r.Entries.push_back(entry);
                        m_maxDepthReached = std::max(f.SavedMaxDepth, m_maxDepthReached);
                        TztWayPoint *caller = f.Caller;
                        f.Caller = nullptr;
                        list->Clear();
                        if (entry.Count > 0) {
                            list->Add(caller);   // SpliceReadings moves or replaces it
                            SpliceReadings(list, caller, &r.Results[size_t(entry.First)],
                                           entry.Count);
                        }
                        caller->Release();
                    }
                    stack.pop_back();
                }
                break;
            }
            case TztRule::opOpt:
                if (f.State == 0) {
                    if (list->IsEmpty()) {
                        stack.pop_back();
                        break;
                    }
                    f.A = lists.AcquireList();
                    f.A->CopyFrom(*list);
                    // Works on a copy: the group's absent path and present path are filtered
                    // separately, and both may survive. The decision is then left to the tokens
                    // that follow.
                    ApplyFilters(f.A, e.AbsentFilters);
                    if (!f.A->IsEmpty())
                        Branch(f.A, 0);
                    f.State = 1;
                    // The gate closes only the present path; the absent one in A goes on.
                    if (e.Gate && !e.Gate(*this))
                        list->Clear();
                    else
                        ApplyFilters(list, e.Filters);
                    if (!list->IsEmpty()) {
                        Branch(list, 1);
                        stack.push_back(RFrame(g.Child(e, 0)));
                    }
                } else {
                    // Reached also when the body was never tried or failed, in which case just the
                    // absent paths remain.
                    list->AddList(*f.A);
                    release(f.A);
                    MergeEqualPaths(list);
                    CheckLive(list);
                    stack.pop_back();
                }
                break;
            case TztRule::opChoice:
                if (f.State == 0) {
                    if (list->IsEmpty()) {
                        stack.pop_back();
                        break;
                    }
                    f.A = lists.AcquireList();
                    // The incoming paths are kept in A, because each alternative has to start
                    // again from all of them; the first match does not end the choice.
                    f.A->MoveFrom(*list);
                    f.B = lists.AcquireList();
                    f.State = 1;
                } else if (f.State == 2) {
                    // State 2 follows an alternative's body: its surviving paths are collected,
                    // and the frame returns to state 1 for the next alternative.
                    f.B->AddList(*list);
                    CheckLive(f.B);
                    ++f.Index;
                    f.State = 1;
                } else {
                    if (f.Index == e.Count) {
                        list->MoveFrom(*f.B);
                        release(f.A);
                        release(f.B);
                        MergeEqualPaths(list);
                        stack.pop_back();
                        break;
                    }
                    const TztGrammar::Impl::Elem &alt = g.Elems[size_t(g.Child(e, f.Index))];
                    if (alt.Gate && !alt.Gate(*this)) {
                        ++f.Index;
                        break;
                    }
                    list->CopyFrom(*f.A);
                    ApplyFilters(list, alt.Filters);
                    if (list->IsEmpty()) {
                        ++f.Index;
                        break;
                    }
                    // Records the alternative's position, not the number of alternatives tried. If
                    // 0 and 1 are ruled out and 2 is taken, the decision is 2, which is what Build
                    // uses to find the child.
                    Branch(list, f.Index);
                    if (alt.Mark)
                        for (int i = 0; i < list->Count(); ++i) {
                            TztWayPoint *p = list->GetItem(i);
                            if (alt.Mark(*this, p->GetTokenIndex() + 1))
                                p->AddMark();
                        }
                    f.State = 2;
                    // Pushes the alternative's body and not the Alt itself, whose filters, gate
                    // and mark have just been dealt with here.
                    stack.push_back(RFrame(g.Child(alt, 0)));
                }
                break;
            case TztRule::opRep:
                if (f.State == 0) {
                    if (list->IsEmpty()) {
                        stack.pop_back();
                        break;
                    }
                    f.A = lists.AcquireList();
                    f.A->CopyFrom(*list);
                    ApplyFilters(f.A, e.AbsentFilters);
                    // The stop with zero iterations. The absent filters apply to this one only.
                    Branch(f.A, 0);
                    f.State = 1;
                    break;
                }
                if (f.State == 2) {
                    const int body = g.Child(e, 0);
                    // A body that always consumes a token cannot loop in place, so the check is
                    // needed only for nullable ones.
                    if (g.Elems[size_t(body)].Nullable)
                        DropEmptyIterations(list, f.Starts);
                    MergeEqualPaths(list);
                    // Each path that finished an iteration is kept twice: once in A as a stop, and
                    // once in the list to try another round. Over three matching items, A gathers
                    // the stops after 0, 1, 2 and 3 iterations, with decisions such as 1, 1, 0 for
                    // two.
                    AddBranches(f.A, list, 0);
                    CheckLive(f.A);
                    CheckLive(list);
                    f.State = 1;
                }
                // State 1: the loop head.
                if (!list->IsEmpty()) {
                    if (e.Gate && !e.Gate(*this))
                        list->Clear();
                    else
                        ApplyFilters(list, e.Filters);
                }
                // No path can go on, so the repetition ends with all the stops gathered in A.
                if (list->IsEmpty()) {
                    m_depth -= f.Deep;
                    f.Deep = 0;
                    list->MoveFrom(*f.A);
                    release(f.A);
                    MergeEqualPaths(list);
                    stack.pop_back();
                    break;
                }
                Branch(list, 1);
                if (e.Deepens) {
                    // Counted before the limit is checked, so that the unwinding subtracts this
                    // level too if TooComplex throws.
                    ++f.Deep;
                    if (++m_depth > MaxDepth)
                        TooComplex();
                    m_maxDepthReached = std::max(m_maxDepthReached, m_depth);
                }
                {
                    const int body = g.Child(e, 0);
                    if (g.Elems[size_t(body)].Nullable) {
                        f.Starts.clear();
                        for (int i = 0; i < list->Count(); ++i)
                            f.Starts.push_back(list->GetItem(i));
                    }
                    f.State = 2;
                    stack.push_back(RFrame(body));
                }
                break;
            }
        }
    } catch (...) {
        // Give every temporary list back, restore the production scopes and the depth.
        while (!stack.empty()) {
            RFrame &f = stack.back();
            const TztGrammar::Impl::Elem &e = g.Elems[size_t(f.Elem)];
            if (e.Op == TztRule::opCall && f.State >= 1) {
                const TztGrammar::Impl::Prod &p = g.Prods[size_t(e.Value)];
                // State 2 means that Enter, if there is one, has completed.
                if (f.State == 2 && p.Leave)
                    p.Leave(*this, f.Saved);
                m_scopeState = f.SavedScope;
                --m_depth;
            }
            if (f.Caller) {
                f.Caller->Release();
                f.Caller = nullptr;
            }
            m_depth -= f.Deep;
            release(f.A);
            release(f.B);
            stack.pop_back();
        }
        m_readings->Clear();
        throw;
    }
    // The paths left hold what they need of the readings; the rest goes back to the pool.
    m_readings->Clear();
}

// ---- TztGrammarParser: decoding and building ----------------------------------------------

namespace {

struct DFrame
{
    int Elem;
    int State = 0;
    int Index = 0;
    // Children finished above this mark belong to this frame; finish cuts the stack back to it.
    int Pending = 0;   // size of the pending-children stack at the frame's start
    int TokFirst = 0;
    int Value = 0;
};

} // namespace

// Decodes the chosen path into match records, then runs the production's builder on them. It
// repeats the walk of Recognize, but at each branch it reads the recorded decision instead of
// trying alternatives. The caller owns the node returned, which may be null if the builder gave
// none. Any disagreement with recognition throws.
TastNode *TztGrammarParser::Build(int production)
{
    const TztGrammar::Impl &g = m_grammar.Data();
    TztMatchArena arena(g, *Scanner());
    std::vector<int> pending;
    std::vector<DFrame> stack;
    int rootRec = -1;

    auto desync = [&](const QString &why) {
        throw Exception(QStringLiteral("Parser build out of step with recognition: %1 (token %2)")
                            .arg(why)
                            .arg(BuildTokenIndex + 1));
    };
    auto decision = [&]() {
        TztWayPoint *w = NextWayPoint();
        if (!w)
            desync(QStringLiteral("the path has no more decisions"));
        // A branch way point may have moved on over tokens since it was made, but its parent still
        // has the token where the decision fell. Comparing that with the current token catches a
        // walk that has drifted from recognition.
        if (!w->GetParent() || w->GetParent()->GetTokenIndex() != BuildTokenIndex)
            desync(QStringLiteral("a decision read at another token than it was made"));
        return w->GetAlternative();
    };
    // Closes the frame: its pending children move to a consecutive range of the arena, and its own
    // record becomes a pending child of the frame below. Records therefore lie children first and
    // the root comes last.
    auto finish = [&](DFrame &f, int value, int token) {
        TztMatchArena::Rec rec;
        rec.Elem = f.Elem;
        rec.Value = value;
        rec.Token = token;
        rec.TokFirst = f.TokFirst;
        rec.TokLast = BuildTokenIndex;
        rec.FirstChild = int(arena.Children.size());
        rec.ChildCount = int(pending.size()) - f.Pending;
        arena.Children.insert(arena.Children.end(), pending.begin() + f.Pending, pending.end());
        pending.resize(size_t(f.Pending));
        arena.Recs.push_back(rec);
        const int index = int(arena.Recs.size()) - 1;
        // The frame referred to by f is gone after this, so its values are copied into the record
        // beforehand.
        stack.pop_back();
        if (stack.empty())
            rootRec = index;
        else
            pending.push_back(index);
    };
    auto push = [&](int elem) {
        // The next token to read becomes TokFirst; if the element consumes nothing, TokLast will
        // end up one below it.
        stack.push_back(DFrame{elem, 0, 0, int(pending.size()), BuildTokenIndex + 1, 0});
    };

    push(g.Prods.at(size_t(production)).CallElem);
    while (!stack.empty()) {
        DFrame &f = stack.back();
        const TztGrammar::Impl::Elem &e = g.Elems[size_t(f.Elem)];
        switch (e.Op) {
        case TztRule::opTerm:
            NextToken();
            if (CurrentToken->Kind != e.Value)
                desync(QStringLiteral("a terminal of another kind"));
            finish(f, 0, BuildTokenIndex);
            break;
        case TztRule::opEmpty:
        case TztRule::opAlt:   // a choice decodes its alternative's body directly
            finish(f, 0, -1);
            break;
        case TztRule::opCall:
            if (f.State == 0) {
                f.State = 1;
                push(g.Prods[size_t(e.Value)].Body);
            } else {
                finish(f, e.Value, -1);
            }
            break;
        case TztRule::opSeq:
            if (f.Index < e.Count)
                push(g.Child(e, f.Index++));
            else
                finish(f, 0, -1);
            break;
        case TztRule::opOpt:
            if (f.State == 0) {
                const int alt = decision();
                if (alt != 0 && alt != 1)
                    desync(QStringLiteral("an optional group read another decision"));
                f.Value = alt;
                f.State = 1;
                if (alt == 1)
                    push(g.Child(e, 0));
            } else {
                finish(f, f.Value, -1);
            }
            break;
        case TztRule::opChoice:
            if (f.State == 0) {
                const int alt = decision();
                if (alt < 0 || alt >= e.Count)
                    desync(QStringLiteral("a choice read an alternative it does not have"));
                f.Value = alt;
                f.State = 1;
                // Goes through the Alt to its body, as recognition does, so a choice's only child
                // is the match of that body.
                push(g.Child(g.Elems[size_t(g.Child(e, alt))], 0));
            } else {
                finish(f, f.Value, -1);
            }
            break;
        case TztRule::opRep: {
            // The frame keeps no state: each visit reads one more decision, 1 for another
            // iteration and 0 for the end. For 1, 1, 0 the record gets Value 2 and two children.
            const int alt = decision();
            if (alt == 1) {
                ++f.Value;
                push(g.Child(e, 0));
            } else if (alt == 0) {
                finish(f, f.Value, -1);
            } else {
                desync(QStringLiteral("a repetition read another decision"));
            }
            break;
        }
        }
    }
    const TztWayPointsList *path = BuildPath();
    // The index stands on the last decision read, so a smaller one means that recognition branched
    // where this walk did not.
    if (BuildWayPointIndex != path->Count() - 1)
        desync(QStringLiteral("decisions of the path left unread"));
    // BuildEndTokenIndex lies one past the path's last token.
    if (BuildTokenIndex != BuildEndTokenIndex - 1)
        desync(QStringLiteral("tokens of the path left unread"));

    TztBuild build(*this, arena);
    // Held by the owning pointer, so the node is destroyed if the check below throws.
    TastPtr<TastNode> result(build.Node(TztMatch(&arena, rootRec)));
    // Every production must have been built (or read as a whole): a builder that forgets a
    // part would silently lose SQL. Parts read as a whole are not looked into.
    std::vector<int> walk{rootRec};
    while (!walk.empty()) {
        const int index = walk.back();
        walk.pop_back();
        const TztMatchArena::Rec &r = arena.Recs[size_t(index)];
        if (g.Elems[size_t(r.Elem)].Op == TztRule::opCall) {
            if (r.Used == 0)
                throw Exception(QStringLiteral("Parser build: production %1 was not built%2")
                                    .arg(g.Prods[size_t(r.Value)].Name, arena.Where(index)));
            // Read as a whole by Token or Skip, so calls below it need no builder.
            if (r.Used == 2)
                continue;
        }
        for (int i = 0; i < r.ChildCount; ++i)
            walk.push_back(arena.Children[size_t(r.FirstChild + i)]);
    }
    return result.release();
}

namespace {

// Narrows the node to the entry's class. A null node is passed on as null; a node of another class
// is destroyed before the exception, since the caller never gets it.
template <class T>
T *EntryResult(TastNode *node, const char *entry)
{
    if (!node)
        return nullptr;
    if (T *typed = dynamic_cast<T *>(node))
        return typed;
    DestroyNode(node);
    throw Exception(QStringLiteral("Parser build: the %1 entry built a node of another class")
                        .arg(QLatin1String(entry)));
}

} // namespace

void TztGrammarParser::RecognizeSelectStatement(TztWayPointsList *list)
{
    Recognize(list, m_grammar.EntryProduction(etSelectStatement));
}

TSQLSelectStatement *TztGrammarParser::BuildSelectStatement()
{
    return EntryResult<TSQLSelectStatement>(Build(m_grammar.EntryProduction(etSelectStatement)),
                                            "query");
}

void TztGrammarParser::RecognizeObjectName(TztWayPointsList *list)
{
    Recognize(list, m_grammar.EntryProduction(etObjectName));
}

TSQLQualifiedName *TztGrammarParser::BuildObjectName()
{
    return EntryResult<TSQLQualifiedName>(Build(m_grammar.EntryProduction(etObjectName)),
                                          "object name");
}

void TztGrammarParser::RecognizeExpression(TztWayPointsList *list)
{
    Recognize(list, m_grammar.EntryProduction(etExpression));
}

// Returns the node as built, of whatever class the expression's builder chose, so no type check is
// made; the select item and search condition entries do the same.
TastNode *TztGrammarParser::BuildExpression()
{
    return Build(m_grammar.EntryProduction(etExpression));
}

void TztGrammarParser::RecognizeSelectItem(TztWayPointsList *list)
{
    Recognize(list, m_grammar.EntryProduction(etSelectItem));
}

TastNode *TztGrammarParser::BuildSelectItem()
{
    return Build(m_grammar.EntryProduction(etSelectItem));
}

void TztGrammarParser::RecognizeSearchCondition(TztWayPointsList *list)
{
    Recognize(list, m_grammar.EntryProduction(etSearchCondition));
}

TastNode *TztGrammarParser::BuildSearchCondition()
{
    return Build(m_grammar.EntryProduction(etSearchCondition));
}

void TztGrammarParser::RecognizeFromObject(TztWayPointsList *list)
{
    Recognize(list, m_grammar.EntryProduction(etFromObject));
}

TSQLFromSource *TztGrammarParser::BuildFromObject()
{
    return EntryResult<TSQLFromSource>(Build(m_grammar.EntryProduction(etFromObject)),
                                       "FROM object");
}

void TztGrammarParser::RecognizeIdentifier(TztWayPointsList *list)
{
    Recognize(list, m_grammar.EntryProduction(etIdentifier));
}

TastTokenIdentifier *TztGrammarParser::BuildIdentifier()
{
    return EntryResult<TastTokenIdentifier>(Build(m_grammar.EntryProduction(etIdentifier)),
                                            "identifier");
}

} // namespace Qb
