/*
 * Declares the layout options and the builders that turn a syntax tree into SQL text. Nodes use
 * the non-virtual Add, NewLine and RequestSeparator calls; the virtual members next to them are
 * the points where subclasses change how output is produced. A builder owns three select formats,
 * for main queries, subqueries in expressions and subqueries in FROM, and each of those owns one
 * format object per clause. Options therefore form a tree whose nodes are reached through plain
 * pointers but stay owned by their parent, and the finished text is read with Text().
 */
#pragma once

// SQL text builders: syntax-tree nodes never concatenate SQL themselves, they call a builder,
// which decides separators, line breaks, indentation and keyword case. TSQLBuilder writes
// straight into its text (every separator one blank), TSQLBuilderPiped lays each line out when
// it ends and breaks over-long lines at the best-scored separator, TSQLBuilderFast writes one
// line without indentation. Builders and their formats notify their owner when an option
// changes.

#include "querybuilder/core/ztUpdatable.h"

#include <QString>

#include <memory>
#include <vector>

namespace Qb {

enum TztKeywordFormat { akfFirstUpper, akfUpperCase, akfLowerCase };
enum TztIdentQuotation { icNone, icIfNeed, icAll };
enum TztObjectPrefixSkipping { opsSkipAll, opsSkipDatabase, opsSkipNone };
enum TztSkipKeywordMode { skDontCare, skSkipIfPossible, skPrintAlways };
// The setting lives in each TSQLBuilderConditionFormat, so WHERE, HAVING and join conditions can
// break differently within one query. A new condition format starts at nlTopmostOr.
enum TSQLBuilderConditionFormatNL { nlNone, nlTopmostOr, nlTopmostLogical, nlAllLogical };

// A select format holds three separate instances, for the select list, GROUP BY and ORDER BY, so
// switching line breaks on for one list leaves the other two unchanged.
class TSQLBuilderItemsListFormat : public TztUpdatablePersistent
{
public:
    explicit TSQLBuilderItemsListFormat(TztUpdatablePersistent *owner);
    void Assign(const TztObject *source) override;

    bool NewLineAfterItem() const { return m_newLineAfterItem; }
    void SetNewLineAfterItem(bool value) { SetAndNotify(this, m_newLineAfterItem, value); }

private:
    bool m_newLineAfterItem = false;
};

class TSQLBuilderConditionFormat : public TztUpdatablePersistent
{
public:
    explicit TSQLBuilderConditionFormat(TztUpdatablePersistent *owner);
    void Assign(const TztObject *source) override;

    TSQLBuilderConditionFormatNL NewLineAfter() const { return m_newLineAfter; }
    void SetNewLineAfter(TSQLBuilderConditionFormatNL value)
    {
        SetAndNotify(this, m_newLineAfter, value);
    }
    int IndentNestedConditions() const { return m_indentNestedConditions; }
    void SetIndentNestedConditions(int value)
    {
        SetAndNotify(this, m_indentNestedConditions, value);
    }

private:
    TSQLBuilderConditionFormatNL m_newLineAfter = nlTopmostOr;
    int m_indentNestedConditions = 2;
};

class TSQLBuilderFromClauseFormat : public TztUpdatablePersistent
{
public:
    explicit TSQLBuilderFromClauseFormat(TztUpdatablePersistent *owner);
    ~TSQLBuilderFromClauseFormat() override;
    /// Copies NewLineAfterDatasource and NewLineAfterJoin (not the join-condition format).
    void Assign(const TztObject *source) override;

    bool NewLineAfterDatasource() const { return m_newLineAfterDatasource; }
    void SetNewLineAfterDatasource(bool value)
    {
        SetAndNotify(this, m_newLineAfterDatasource, value);
    }
    bool NewLineAfterJoin() const { return m_newLineAfterJoin; }
    void SetNewLineAfterJoin(bool value) { SetAndNotify(this, m_newLineAfterJoin, value); }
    TSQLBuilderConditionFormat *JoinConditionFormat() const { return m_joinConditionFormat.get(); }
    // Assign leaves the join-condition format alone, so copying a FROM format completely takes
    // this call as well as Assign.
    void SetJoinConditionFormat(const TSQLBuilderConditionFormat *value);

private:
    bool m_newLineAfterDatasource = false;
    bool m_newLineAfterJoin = true;
    std::unique_ptr<TSQLBuilderConditionFormat> m_joinConditionFormat;
};

// Holds the layout of one kind of query: four plain values of its own plus six clause formats. A
// builder keeps three of these, so a subquery can be laid out more compactly than the main query
// around it.
class TSQLBuilderSelectFormat : public TztUpdatablePersistent
{
public:
    explicit TSQLBuilderSelectFormat(TztUpdatablePersistent *owner);
    ~TSQLBuilderSelectFormat() override;
    /// Copies all ten properties, the sub-formats by contents.
    void Assign(const TztObject *source) override;

    int IndentGlobal() const { return m_indentGlobal; }
    void SetIndentGlobal(int value) { SetAndNotify(this, m_indentGlobal, value); }
    bool MainPartsFromNewLine() const { return m_mainPartsFromNewLine; }
    void SetMainPartsFromNewLine(bool value) { SetAndNotify(this, m_mainPartsFromNewLine, value); }
    int IndentInPart() const { return m_indentInPart; }
    void SetIndentInPart(int value) { SetAndNotify(this, m_indentInPart, value); }
    bool NewLineAfterPartKeywords() const { return m_newLineAfterPartKeywords; }
    void SetNewLineAfterPartKeywords(bool value)
    {
        SetAndNotify(this, m_newLineAfterPartKeywords, value);
    }
    // The six sub-format accessors return pointers that this object keeps owning, so callers must
    // not delete them or use them after it is gone. There are no matching setters: change a
    // sub-format through the returned pointer, or copy the whole select format with Assign.
    TSQLBuilderItemsListFormat *SelectListFormat() const { return m_selectListFormat.get(); }
    TSQLBuilderFromClauseFormat *FromClauseFormat() const { return m_fromClauseFormat.get(); }
    TSQLBuilderConditionFormat *WhereFormat() const { return m_whereFormat.get(); }
    TSQLBuilderItemsListFormat *GroupByFormat() const { return m_groupByFormat.get(); }
    TSQLBuilderConditionFormat *HavingFormat() const { return m_havingFormat.get(); }
    TSQLBuilderItemsListFormat *OrderByFormat() const { return m_orderByFormat.get(); }

private:
    int m_indentGlobal = 0;
    bool m_mainPartsFromNewLine = true;
    int m_indentInPart = 2;
    bool m_newLineAfterPartKeywords = false;
    std::unique_ptr<TSQLBuilderItemsListFormat> m_selectListFormat;
    std::unique_ptr<TSQLBuilderFromClauseFormat> m_fromClauseFormat;
    std::unique_ptr<TSQLBuilderConditionFormat> m_whereFormat;
    std::unique_ptr<TSQLBuilderItemsListFormat> m_groupByFormat;
    std::unique_ptr<TSQLBuilderConditionFormat> m_havingFormat;
    std::unique_ptr<TSQLBuilderItemsListFormat> m_orderByFormat;
};

// The Add calls are not virtual, while the Write calls are. A new output style therefore overrides
// the Write family and leaves the interface used by nodes untouched.
class TSQLBuilder : public TztUpdatablePersistent
{
public:
    explicit TSQLBuilder(TztUpdatablePersistent *owner = nullptr);
    ~TSQLBuilder() override;

    /// Copies the published options except the four keyword modes and the line-break text.
    void Assign(const TztObject *source) override;

    // ---- the calls nodes make ----
    void BeginBuild();
    void EndBuild();
    // Returns a reference to the builder's own buffer, so a caller that needs the text after the
    // builder is used again or destroyed has to copy it. With TSQLBuilderPiped, elements still
    // waiting in the queue are not in this text yet.
    const QString &Text() const { return m_text; }

    void AddKeyword(const QString &text);
    void AddBuiltin(const QString &text);
    void AddIdentifier(const QString &text);
    void AddSymbol(const QString &text);
    void AddNumber(const QString &text);
    void AddString(const QString &text);
    /// Asks for a separator before the next element; of several requests the smallest kind
    /// wins. Kind: break priority (0 most welcome, larger less welcome, -1 never breaks).
    void RequestSeparator(int kind);
    void FlushSeparator();
    void NewLine();
    void NewLineOrSeparator(bool newLine, int kind);
    void AddKeywordWithSeparator(const QString &text, int kind);
    // Calls the virtual AddBreakHint, so the outcome depends on the builder's class:
    // TSQLBuilderPiped has its own override. The builder must not be null.
    static void AddBreakHintTo(TSQLBuilder *builder, int weight) { builder->AddBreakHint(weight); }
    void WriteIndent();
    double GetIndentWidth() const;
    /// Appends to the output text, bypassing any queue.
    void AppendText(const QString &text);

    // Widths, indents and the effective margin are all double, so an override may measure in
    // something other than whole characters. Indents and margin then have to be given in the same
    // unit, or line breaks land in the wrong place.
    virtual double GetTextWidth(const QString &text) const;
    virtual void PushIndent(double delta);
    virtual void PopIndent();
    virtual void ClearText();
    virtual void FinishText();
    virtual void WriteSeparator(int kind);
    virtual void WriteLineBreak();
    virtual void AddBreakHint(int weight);
    virtual void WriteKeywordText(const QString &text);
    virtual void WriteBuiltinText(const QString &text);
    virtual void WriteIdentifierText(const QString &text);
    virtual void WriteSymbolText(const QString &text);
    virtual void WriteNumberText(const QString &text);
    virtual void WriteStringText(const QString &text);
    // Indentation is overridden at two levels: TSQLBuilderPiped replaces Indent and Unindent,
    // TSQLBuilderFast replaces PushIndent and PopIndent. Keep the two pairs apart when changing
    // either, and balance each Indent with an Unindent.
    virtual void Indent(double delta);
    virtual void Unindent();

    // ---- published options ----
    int RightMargin() const { return m_rightMargin; }
    void SetRightMargin(int value);
    TztKeywordFormat KeywordFormat() const { return m_keywordFormat; }
    void SetKeywordFormat(TztKeywordFormat value) { SetAndNotify(this, m_keywordFormat, value); }
    TztIdentQuotation QuoteIdentifiers() const { return m_quoteIdentifiers; }
    void SetQuoteIdentifiers(TztIdentQuotation value)
    {
        SetAndNotify(this, m_quoteIdentifiers, value);
    }
    TSQLBuilderSelectFormat *MainQueryFormat() const { return m_mainQueryFormat.get(); }
    // Copies the contents into the existing format object. Pointers obtained earlier from
    // MainQueryFormat() stay valid, and the argument remains the caller's. The setters for the two
    // subquery formats work the same way.
    void SetMainQueryFormat(const TSQLBuilderSelectFormat *value)
    {
        m_mainQueryFormat->Assign(value);
    }
    TSQLBuilderSelectFormat *ExpressionsSubQueryFormat() const
    {
        return m_expressionsSubQueryFormat.get();
    }
    void SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat *value)
    {
        m_expressionsSubQueryFormat->Assign(value);
    }
    TSQLBuilderSelectFormat *FromSubQueryFormat() const { return m_fromSubQueryFormat.get(); }
    void SetFromSubQueryFormat(const TSQLBuilderSelectFormat *value)
    {
        m_fromSubQueryFormat->Assign(value);
    }
    TztObjectPrefixSkipping ObjectPrefixSkipping() const { return m_objectPrefixSkipping; }
    void SetObjectPrefixSkipping(TztObjectPrefixSkipping value)
    {
        SetAndNotify(this, m_objectPrefixSkipping, value);
    }
    bool UseAltNames() const { return m_useAltNames; }
    void SetUseAltNames(bool value) { SetAndNotify(this, m_useAltNames, value); }
    bool ExpandVirtualFields() const { return m_expandVirtualFields; }
    void SetExpandVirtualFields(bool value) { SetAndNotify(this, m_expandVirtualFields, value); }
    bool ExpandVirtualObjects() const { return m_expandVirtualObjects; }
    void SetExpandVirtualObjects(bool value) { SetAndNotify(this, m_expandVirtualObjects, value); }
    // The four keyword modes start as skDontCare and are left out of Assign, so a builder
    // configured by copying another one keeps its own modes and needs them set separately.
    TztSkipKeywordMode OuterKeywordInLinks() const { return m_outerKeywordInLinks; }
    void SetOuterKeywordInLinks(TztSkipKeywordMode v)
    {
        SetAndNotify(this, m_outerKeywordInLinks, v);
    }
    TztSkipKeywordMode InnerKeywordInLinks() const { return m_innerKeywordInLinks; }
    void SetInnerKeywordInLinks(TztSkipKeywordMode v)
    {
        SetAndNotify(this, m_innerKeywordInLinks, v);
    }
    TztSkipKeywordMode AsKeywordInExpressionAlias() const { return m_asKeywordInExpressionAlias; }
    void SetAsKeywordInExpressionAlias(TztSkipKeywordMode v)
    {
        SetAndNotify(this, m_asKeywordInExpressionAlias, v);
    }
    TztSkipKeywordMode AsKeywordInObjectAlias() const { return m_asKeywordInObjectAlias; }
    void SetAsKeywordInObjectAlias(TztSkipKeywordMode v)
    {
        SetAndNotify(this, m_asKeywordInObjectAlias, v);
    }
    bool ParenthesizeANDGroups() const { return m_parenthesizeANDGroups; }
    void SetParenthesizeANDGroups(bool value)
    {
        SetAndNotify(this, m_parenthesizeANDGroups, value);
    }
    bool ParenthesizeSingleCriterion() const { return m_parenthesizeSingleCriterion; }
    void SetParenthesizeSingleCriterion(bool value)
    {
        SetAndNotify(this, m_parenthesizeSingleCriterion, value);
    }

    const QString &LineBreakText() const { return m_lineBreak; }

protected:
    // Protected, with only a public reader, so a subclass can choose another line break but
    // outside code cannot. Assign does not carry it over, which keeps a one-line builder on one
    // line after it takes over options from a multi-line one.
    QString m_lineBreak = QStringLiteral("\r\n");
    double EffectiveMargin() const { return m_effectiveMargin; }

private:
    bool m_atLineStart = true;
    bool m_separatorPending = false;
    // Starts at the largest int so that the first request is smaller and gets stored. Requests of
    // 3 and then 0 leave 0; a further request of -1 leaves -1, and the separator can then no
    // longer become a line break.
    int m_pendingKind = 2147483647;
    int m_rightMargin = 80;
    std::unique_ptr<TSQLBuilderSelectFormat> m_expressionsSubQueryFormat;
    std::unique_ptr<TSQLBuilderSelectFormat> m_mainQueryFormat;
    std::vector<double> m_indentStack;
    // Index of the current level in m_indentStack; -1 lies one below the first index and means
    // that no level has been pushed.
    int m_indentTop = -1;
    TztKeywordFormat m_keywordFormat = akfFirstUpper;
    std::unique_ptr<TSQLBuilderSelectFormat> m_fromSubQueryFormat;
    TztIdentQuotation m_quoteIdentifiers = icIfNeed;
    TztObjectPrefixSkipping m_objectPrefixSkipping = opsSkipAll;
    bool m_useAltNames = true;
    bool m_expandVirtualFields = false;
    bool m_expandVirtualObjects = false;
    QString m_text;
    // Kept apart from m_rightMargin although both start at 80. Subclasses see only this value,
    // through EffectiveMargin(), so changing m_rightMargin alone would not affect their layout.
    double m_effectiveMargin = 80;
    TztSkipKeywordMode m_outerKeywordInLinks = skDontCare;
    TztSkipKeywordMode m_innerKeywordInLinks = skDontCare;
    TztSkipKeywordMode m_asKeywordInExpressionAlias = skDontCare;
    TztSkipKeywordMode m_asKeywordInObjectAlias = skDontCare;
    // On by default here, but TztBaseSQLContext switches it off for its own six builders.
    bool m_parenthesizeANDGroups = true;
    bool m_parenthesizeSingleCriterion = false;
};

/// Queues the elements of the current line and lays the line out when it ends: an over-long
/// line breaks at the best-scored separator or break hint before the margin.
class TSQLBuilderPiped : public TSQLBuilder
{
public:
    explicit TSQLBuilderPiped(TztUpdatablePersistent *owner = nullptr);
    ~TSQLBuilderPiped() override;

    void ClearText() override;
    void FinishText() override;
    void WriteSeparator(int kind) override;
    void WriteLineBreak() override;
    void AddBreakHint(int weight) override;
    void WriteKeywordText(const QString &text) override;
    void WriteBuiltinText(const QString &text) override;
    void WriteIdentifierText(const QString &text) override;
    void WriteSymbolText(const QString &text) override;
    void WriteNumberText(const QString &text) override;
    void WriteStringText(const QString &text) override;
    void Indent(double delta) override;
    void Unindent() override;

    // Not virtual and not part of TSQLBuilder, so only code that knows it holds a TSQLBuilderPiped
    // can call it.
    void Flush();

private:
    // One struct serves all five kinds of queue entry, so Kind has to be checked before the other
    // fields are read. Indent changes are entries too, because a line may be broken between two of
    // them.
    struct Element
    {
        int Kind;   // 0 text, 1 separator, 2 break hint, 3 indent push, 4 indent pop
        int Value;
        double IndentWidth;
        double Width;
        QString Text;
    };
    void QueueText(const QString &text);
    // The score depends on the entry's value and on its position in the line, so a less welcome
    // separator can still win over a more welcome one by standing in a better place. It is const
    // and leaves the queue as it was.
    double BreakScore(int value, double position) const;

    // Entries have to stay in the order they were written: texts, separators and indent changes
    // together determine which indentation applies where a long line is split.
    std::vector<Element> m_queue;
};

/// One line: a line break is a blank and there is no indentation.
class TSQLBuilderFast : public TSQLBuilder
{
public:
    // Inherits the direct writing of TSQLBuilder, so no queue or margin layout is involved.
    // TztBaseSQLContext creates its six builders from this class.
    explicit TSQLBuilderFast(TztUpdatablePersistent *owner = nullptr);
    void PushIndent(double delta) override;
    void PopIndent() override;
};

} // namespace Qb
