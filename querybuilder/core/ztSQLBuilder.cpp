/*
 * Turns a stream of SQL pieces into laid-out text and holds the settings that steer the layout. A
 * caller brackets its Add calls with BeginBuild and EndBuild; blanks between pieces are only
 * requested, and the next piece added writes the pending one. TSQLBuilder sends each piece
 * straight to m_text, TSQLBuilderPiped queues pieces and wraps them at the right margin when a
 * line ends, and TSQLBuilderFast puts everything on one line. The subclasses change only the
 * low-level write and indent steps, so the separator and line-start state works alike in all
 * three. The format classes carry settings alone and are copied through Assign.
 */
#include "querybuilder/core/ztSQLBuilder.h"

#include <cmath>

namespace Qb {

namespace {

/// Runs \a body inside one update bracket of \a target (the bracket closes on errors too).
template <class F>
void InUpdate(TztUpdatablePersistent *target, F body)
{
    target->BeginUpdate();
    try {
        body();
    } catch (...) {
        // Nothing is rolled back: whatever body had set before it threw stays set, and the caller
        // still gets the exception.
        target->EndUpdate();
        throw;
    }
    target->EndUpdate();
}

} // namespace

// ---- formats ------------------------------------------------------------------------------

TSQLBuilderItemsListFormat::TSQLBuilderItemsListFormat(TztUpdatablePersistent *owner)
    : TztUpdatablePersistent(owner)
{
}

void TSQLBuilderItemsListFormat::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TSQLBuilderItemsListFormat *>(source);
    // The cast also yields nil for a nil source, so both nil and a foreign type go to the base
    // Assign.
    if (!other)
        return TztUpdatablePersistent::Assign(source);
    InUpdate(this, [&] { SetNewLineAfterItem(other->m_newLineAfterItem); });
}

TSQLBuilderConditionFormat::TSQLBuilderConditionFormat(TztUpdatablePersistent *owner)
    : TztUpdatablePersistent(owner)
{
}

void TSQLBuilderConditionFormat::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TSQLBuilderConditionFormat *>(source);
    if (!other)
        return TztUpdatablePersistent::Assign(source);
    InUpdate(this, [&] {
        SetNewLineAfter(other->m_newLineAfter);
        SetIndentNestedConditions(other->m_indentNestedConditions);
    });
}

TSQLBuilderFromClauseFormat::TSQLBuilderFromClauseFormat(TztUpdatablePersistent *owner)
    : TztUpdatablePersistent(owner),
      m_joinConditionFormat(std::make_unique<TSQLBuilderConditionFormat>(this))
{
}

TSQLBuilderFromClauseFormat::~TSQLBuilderFromClauseFormat() = default;

void TSQLBuilderFromClauseFormat::SetJoinConditionFormat(const TSQLBuilderConditionFormat *value)
{
    // Copies the values into the owned format. The object passed in is not kept, so the caller may
    // free it afterwards.
    m_joinConditionFormat->Assign(value);
}

void TSQLBuilderFromClauseFormat::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TSQLBuilderFromClauseFormat *>(source);
    if (!other)
        return TztUpdatablePersistent::Assign(source);
    InUpdate(this, [&] {
        SetNewLineAfterDatasource(other->m_newLineAfterDatasource);
        SetNewLineAfterJoin(other->m_newLineAfterJoin);
    });
}

TSQLBuilderSelectFormat::TSQLBuilderSelectFormat(TztUpdatablePersistent *owner)
    : TztUpdatablePersistent(owner),
      m_selectListFormat(std::make_unique<TSQLBuilderItemsListFormat>(this)),
      m_fromClauseFormat(std::make_unique<TSQLBuilderFromClauseFormat>(this)),
      m_whereFormat(std::make_unique<TSQLBuilderConditionFormat>(this)),
      m_groupByFormat(std::make_unique<TSQLBuilderItemsListFormat>(this)),
      m_havingFormat(std::make_unique<TSQLBuilderConditionFormat>(this)),
      m_orderByFormat(std::make_unique<TSQLBuilderItemsListFormat>(this))
{
}

TSQLBuilderSelectFormat::~TSQLBuilderSelectFormat() = default;

void TSQLBuilderSelectFormat::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TSQLBuilderSelectFormat *>(source);
    if (!other)
        return TztUpdatablePersistent::Assign(source);
    InUpdate(this, [&] {
        SetIndentGlobal(other->m_indentGlobal);
        SetMainPartsFromNewLine(other->m_mainPartsFromNewLine);
        SetIndentInPart(other->m_indentInPart);
        SetNewLineAfterPartKeywords(other->m_newLineAfterPartKeywords);
        // The nested formats are copied by value, never swapped, so each stays owned by this
        // object. Each of these calls opens its own update bracket inside the outer one.
        m_selectListFormat->Assign(other->m_selectListFormat.get());
        m_fromClauseFormat->Assign(other->m_fromClauseFormat.get());
        m_whereFormat->Assign(other->m_whereFormat.get());
        m_groupByFormat->Assign(other->m_groupByFormat.get());
        m_havingFormat->Assign(other->m_havingFormat.get());
        m_orderByFormat->Assign(other->m_orderByFormat.get());
    });
}

// ---- TSQLBuilder --------------------------------------------------------------------------

TSQLBuilder::TSQLBuilder(TztUpdatablePersistent *owner)
    : TztUpdatablePersistent(owner),
      m_expressionsSubQueryFormat(std::make_unique<TSQLBuilderSelectFormat>(this)),
      m_mainQueryFormat(std::make_unique<TSQLBuilderSelectFormat>(this)),
      m_fromSubQueryFormat(std::make_unique<TSQLBuilderSelectFormat>(this))
{
    // A sub-query inside an expression stays on its line unless it is long.
    TSQLBuilderSelectFormat *sub = m_expressionsSubQueryFormat.get();
    sub->SetMainPartsFromNewLine(false);
    sub->FromClauseFormat()->SetNewLineAfterDatasource(false);
    sub->FromClauseFormat()->SetNewLineAfterJoin(false);
}

TSQLBuilder::~TSQLBuilder() = default;

void TSQLBuilder::SetRightMargin(int value)
{
    if (m_rightMargin == value)
        return;
    m_rightMargin = value;
    // A margin of zero or less means no limit: the effective margin becomes so large that Flush
    // finds no line too long. m_rightMargin keeps the value as given, so Assign passes on the
    // original setting.
    m_effectiveMargin = value > 0 ? double(value) : 2147483647.0;
    Changed();
}

void TSQLBuilder::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TSQLBuilder *>(source);
    if (!other)
        return TztUpdatablePersistent::Assign(source);
    InUpdate(this, [&] {
        SetRightMargin(other->m_rightMargin);
        SetKeywordFormat(other->m_keywordFormat);
        SetQuoteIdentifiers(other->m_quoteIdentifiers);
        SetMainQueryFormat(other->m_mainQueryFormat.get());
        SetExpressionsSubQueryFormat(other->m_expressionsSubQueryFormat.get());
        SetFromSubQueryFormat(other->m_fromSubQueryFormat.get());
        SetObjectPrefixSkipping(other->m_objectPrefixSkipping);
        SetUseAltNames(other->m_useAltNames);
        SetExpandVirtualFields(other->m_expandVirtualFields);
        SetExpandVirtualObjects(other->m_expandVirtualObjects);
        SetParenthesizeANDGroups(other->m_parenthesizeANDGroups);
        SetParenthesizeSingleCriterion(other->m_parenthesizeSingleCriterion);
    });
}

// Resets the output and the layout state but no settings, so one builder can serve many builds.
void TSQLBuilder::BeginBuild()
{
    ClearText();
    // Drops indents left open by an earlier build. It must come before WriteIndent, which then
    // sees a width of 0 and writes nothing.
    m_indentTop = -1;
    WriteIndent();
    // The text counts as being at a line start, so a NewLine before the first piece adds no empty
    // line.
    m_atLineStart = true;
    m_separatorPending = false;
    m_pendingKind = 2147483647;
}

// A separator still pending here is never written, so the text gets no trailing blank from it. In
// TSQLBuilderPiped this call is also what moves the last queued line into the text.
void TSQLBuilder::EndBuild()
{
    FinishText();
}

void TSQLBuilder::AddKeyword(const QString &text)
{
    FlushSeparator();
    switch (m_keywordFormat) {
    case akfUpperCase:
        WriteKeywordText(text.toUpper());
        break;
    case akfLowerCase:
        WriteKeywordText(text.toLower());
        break;
    case akfFirstUpper:
        // The text goes out as passed in, so the caller must supply the capitals: "Group" gives
        // "GROUP", "group" or "Group" under the three formats.
        WriteKeywordText(text);
        break;
    }
    m_atLineStart = false;
}

void TSQLBuilder::AddBuiltin(const QString &text)
{
    FlushSeparator();
    WriteBuiltinText(text);
    m_atLineStart = false;
}

// Adds no quotes; the text must arrive in the form it is to have in the SQL.
void TSQLBuilder::AddIdentifier(const QString &text)
{
    FlushSeparator();
    WriteIdentifierText(text);
    m_atLineStart = false;
}

void TSQLBuilder::AddSymbol(const QString &text)
{
    FlushSeparator();
    WriteSymbolText(text);
    m_atLineStart = false;
}

void TSQLBuilder::AddNumber(const QString &text)
{
    FlushSeparator();
    WriteNumberText(text);
    m_atLineStart = false;
}

void TSQLBuilder::AddString(const QString &text)
{
    FlushSeparator();
    WriteStringText(text);
    m_atLineStart = false;
}

// Writes nothing yet. Requests made before the next piece merge into one blank, and the lowest
// kind wins: 3 followed by 1 leaves 1. A request of -1 therefore beats the positive kinds and
// forbids a wrap at that blank in TSQLBuilderPiped.
void TSQLBuilder::RequestSeparator(int kind)
{
    if (!m_separatorPending) {
        m_separatorPending = true;
        m_pendingKind = kind;
    } else if (kind < m_pendingKind) {
        m_pendingKind = kind;
    }
}

void TSQLBuilder::FlushSeparator()
{
    if (!m_separatorPending)
        return;
    // Cleared before the write because TSQLBuilder::WriteSeparator calls AddSymbol, which comes
    // back here; with the flag still set the two would call each other without end.
    m_separatorPending = false;
    WriteSeparator(m_pendingKind);
}

// Repeated calls give a single break, since the second finds m_atLineStart already set.
void TSQLBuilder::NewLine()
{
    if (!m_atLineStart) {
        WriteLineBreak();
        WriteIndent();
    }
    // Set after the break, because WriteLineBreak may go through AddSymbol, which clears the flag.
    m_atLineStart = true;
    // A separator left pending would put a blank in front of the first piece of the new line.
    m_separatorPending = false;
}

// Chooses between a forced break and a blank, which a wrapping builder may still turn into a
// break.
void TSQLBuilder::NewLineOrSeparator(bool newLine, int kind)
{
    if (newLine)
        NewLine();
    else
        RequestSeparator(kind);
}

void TSQLBuilder::AddKeywordWithSeparator(const QString &text, int kind)
{
    AddKeyword(text);
    RequestSeparator(kind);
}

void TSQLBuilder::WriteIndent()
{
    const double width = GetIndentWidth();
    if (width <= 0)
        return;
    // The blank is measured rather than taken as 1, so the count stays right if GetTextWidth uses
    // another unit. Rounding up keeps text from starting left of the indent: width 2.5 with blanks
    // of width 1 gives 3 blanks.
    const double blank = GetTextWidth(QStringLiteral(" "));
    const int n = int(std::ceil(width / blank));
    AppendText(QString(n, QLatin1Char(' ')));
}

double TSQLBuilder::GetIndentWidth() const
{
    return m_indentTop >= 0 ? m_indentStack[size_t(m_indentTop)] : 0.0;
}

void TSQLBuilder::AppendText(const QString &text)
{
    m_text += text;
}

// Counts QString's 16-bit units, so margin and indents are in characters here. Indent deltas, the
// margin and this result must share one unit.
double TSQLBuilder::GetTextWidth(const QString &text) const
{
    return double(text.size());
}

void TSQLBuilder::PushIndent(double delta)
{
    ++m_indentTop;
    if (size_t(m_indentTop) >= m_indentStack.size())
        m_indentStack.resize(size_t(m_indentTop) + 10);
    // Stores the total width, not the delta: pushing 2 and then 4 stores 2 and 6. PopIndent can
    // then simply step back one entry.
    m_indentStack[size_t(m_indentTop)] =
        m_indentTop == 0 ? delta : m_indentStack[size_t(m_indentTop) - 1] + delta;
}

// Needs an earlier matching PushIndent. The entry stays in the vector and is overwritten by the
// next push.
void TSQLBuilder::PopIndent()
{
    --m_indentTop;
}

void TSQLBuilder::ClearText()
{
    m_text.clear();
}

void TSQLBuilder::FinishText() {}

// The kind has no effect here, as this builder does not wrap.
void TSQLBuilder::WriteSeparator(int)
{
    AddSymbol(QStringLiteral(" "));
}

void TSQLBuilder::WriteLineBreak()
{
    AddSymbol(m_lineBreak);
}

// Text already written cannot be wrapped later, so the hint is dropped.
void TSQLBuilder::AddBreakHint(int) {}

void TSQLBuilder::WriteKeywordText(const QString &text)
{
    AppendText(text);
}

void TSQLBuilder::WriteBuiltinText(const QString &text)
{
    AppendText(text);
}

void TSQLBuilder::WriteIdentifierText(const QString &text)
{
    AppendText(text);
}

void TSQLBuilder::WriteSymbolText(const QString &text)
{
    AppendText(text);
}

void TSQLBuilder::WriteNumberText(const QString &text)
{
    AppendText(text);
}

void TSQLBuilder::WriteStringText(const QString &text)
{
    AppendText(text);
}

// Takes effect from the next line on; the blanks of the current line are already written.
void TSQLBuilder::Indent(double delta)
{
    PushIndent(delta);
}

void TSQLBuilder::Unindent()
{
    PopIndent();
}

// ---- TSQLBuilderPiped ---------------------------------------------------------------------

TSQLBuilderPiped::TSQLBuilderPiped(TztUpdatablePersistent *owner) : TSQLBuilder(owner) {}

TSQLBuilderPiped::~TSQLBuilderPiped() = default;

void TSQLBuilderPiped::ClearText()
{
    TSQLBuilder::ClearText();
    // Otherwise pieces queued by a build that never reached EndBuild would show up in the next
    // one.
    m_queue.clear();
}

void TSQLBuilderPiped::FinishText()
{
    Flush();
}

// The first field of an Element is its kind: 0 text, 1 separator, 2 break hint, 3 indent, 4
// unindent. The width is measured once, here. A text element is never split, so a long name or
// string stays whole.
void TSQLBuilderPiped::QueueText(const QString &text)
{
    m_queue.push_back(Element{0, 0, 0, GetTextWidth(text), text});
}

// Queues the blank with its kind instead of calling AddSymbol, because Flush needs the kind to
// rate it as a place to wrap.
void TSQLBuilderPiped::WriteSeparator(int kind)
{
    const QString blank = QStringLiteral(" ");
    m_queue.push_back(Element{1, kind, 0, GetTextWidth(blank), blank});
}

void TSQLBuilderPiped::WriteLineBreak()
{
    // Must come first: it writes the text that belongs before the break and applies the queued
    // indents, which NewLine's WriteIndent then relies on.
    Flush();
    AppendText(m_lineBreak);
}

// Marks a place where a line may be wrapped although no blank stands there. It has no width and
// leaves no trace unless Flush picks it.
void TSQLBuilderPiped::AddBreakHint(int weight)
{
    m_queue.push_back(Element{2, weight, 0, 0, QString()});
}

void TSQLBuilderPiped::WriteKeywordText(const QString &text)
{
    QueueText(text);
}

void TSQLBuilderPiped::WriteBuiltinText(const QString &text)
{
    QueueText(text);
}

void TSQLBuilderPiped::WriteIdentifierText(const QString &text)
{
    QueueText(text);
}

void TSQLBuilderPiped::WriteSymbolText(const QString &text)
{
    QueueText(text);
}

void TSQLBuilderPiped::WriteNumberText(const QString &text)
{
    QueueText(text);
}

void TSQLBuilderPiped::WriteStringText(const QString &text)
{
    QueueText(text);
}

// Queued rather than applied at once, because a wrap earlier in the queue must still use the
// indent that held at that place.
void TSQLBuilderPiped::Indent(double delta)
{
    m_queue.push_back(Element{3, 0, delta, 0, QString()});
}

void TSQLBuilderPiped::Unindent()
{
    m_queue.push_back(Element{4, 0, 0, 0, QString()});
}

// Rates a wrap at this position; higher is better. Kind 0 scores 100 anywhere, while a positive
// kind loses more the more room is left on the line. With margin 80, kind 1 scores 50 at position
// 30 and 90 at position 70, and kind 2 at position 30 scores 0.
double TSQLBuilderPiped::BreakScore(int value, double position) const
{
    double d = EffectiveMargin() - position;
    // Within the last 10 units the distance is squeezed into 10 to 11, so places close to the
    // margin rate almost the same and the kind decides between them.
    if (d < 10)
        d = d / 10 + 10;
    return 100 - value * d;
}

// Writes the queue line by line, wrapping each at its best-rated place. With margin 10, "aaaa",
// "bbbb" and "cccc" joined by kind 1 blanks score 89.4 and 89.9, so the lines are "aaaa bbbb" and
// "cccc". If the first blank had kind 0 it would score 100, giving "aaaa" and "bbbb cccc".
void TSQLBuilderPiped::Flush()
{
    size_t start = 0;   // queue elements before start are written
    while (start < m_queue.size()) {
        // The queue begins at a line start, so the indent is the only width already used.
        double position = GetIndentWidth();
        size_t best = size_t(-1);
        double bestScore = 0;
        bool stopped = false;
        for (size_t i = start; i < m_queue.size(); ++i) {
            const Element &e = m_queue[i];
            // Rated before the width check, so a blank that no longer fits can itself become the
            // break. Separators of kind -1 are never candidates.
            if ((e.Kind == 1 && e.Value != -1) || e.Kind == 2) {
                const double score = BreakScore(e.Value, position);
                // On equal scores the later place wins, which fills the line further.
                if (best == size_t(-1) || !(bestScore > score)) {
                    best = i;
                    bestScore = score;
                }
            }
            if (position + e.Width > EffectiveMargin()) {
                stopped = true;
                break;
            }
            position += e.Width;
        }
        // The whole rest fits, so the candidates seen on the way are not needed.
        if (!stopped)
            best = size_t(-1);
        const size_t end = best == size_t(-1) ? m_queue.size() : best;
        for (size_t i = start; i < end; ++i) {
            const Element &e = m_queue[i];
            switch (e.Kind) {
            case 0:
            case 1:
                AppendText(e.Text);
                break;
            case 3:
                // The indent stack moves only as elements are written, so the WriteIndent after a
                // wrap uses the level at that place.
                PushIndent(e.IndentWidth);
                break;
            case 4:
                PopIndent();
                break;
            default:
                break;
            }
        }
        if (best == size_t(-1)) {
            start = m_queue.size();
            break;
        }
        // Skipping the chosen element keeps its blank off the line end and makes every pass
        // advance, even when it was the first in the queue.
        start = best + 1;   // the chosen place is dropped, not written
        AppendText(m_lineBreak);
        WriteIndent();
    }
    m_queue.clear();
}

// ---- TSQLBuilderFast ----------------------------------------------------------------------

TSQLBuilderFast::TSQLBuilderFast(TztUpdatablePersistent *owner) : TSQLBuilder(owner)
{
    // NewLine still writes its break, so a blank is needed to keep the words on either side apart.
    m_lineBreak = QStringLiteral(" ");
}

// The stack stays empty, so GetIndentWidth returns 0 and WriteIndent adds nothing. PopIndent must
// stay empty too, or m_indentTop would sink below -1.
void TSQLBuilderFast::PushIndent(double) {}

void TSQLBuilderFast::PopIndent() {}

} // namespace Qb
