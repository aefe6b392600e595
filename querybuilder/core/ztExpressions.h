/*
 * Declares a tree of SQL expression nodes that turn themselves back into text. A parent calls into
 * its children through virtual methods: BuildSQL writes plain SQL, while WriteCondition takes a
 * nesting level and a condition format as well. Children sit either in TastChild members or, for
 * list-like nodes, in a vector of raw pointers. A second group of virtuals, ExtractCondition,
 * RemoveOperand and RestoreOperand, edits the tree around one operand and can replace or free
 * nodes, so pointers held across such a call need care. IsLogical tells conditions from plain
 * values.
 */
#pragma once

// Expression nodes: constants, column references, parameters, operators, functions and
// aggregates, CASE, casts, sub-query expressions, the predicates and the logical nodes AND,
// OR, NOT and brackets. TSQLExpressionItem adds the criterion operations the select-list
// model uses and WriteCondition, the layout of WHERE, HAVING and ON conditions.

#include "querybuilder/core/ztASTTokens.h"

namespace Qb {

// The classes below name these types only as pointers or as TastChild arguments, so declarations
// are enough here. TSQLExpressionsList and TSQLType are defined further down, after the nodes that
// hold them.
class TSQLQualifiedName;
class TSQLObjectColumn;
class TSQLBuilderConditionFormat;
class TztMetadataObject;
class TztMetadataField;
class TSQLExpressionsList;
class TSQLType;

// The defaults here describe a plain value: not logical, with no operand of its own. A subclass
// that holds operands overrides the operand methods to reach them.
class TSQLExpressionItem : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionItem(TztBaseSQLContext *context) : TastNode(context) {}

    // Takes the operand to act on by pointer, since a node may have several. The collection,
    // operation, brackets and NOT classes override it, each for its own way of holding children.
    virtual void RemoveOperand(TSQLExpressionItem *expression);
    virtual void RestoreOperand(TSQLExpressionItem *expression);
    // False unless a subclass says otherwise. Predicates, AND, OR, NOT and EXISTS return a fixed
    // true, while brackets and binary operators work it out per node.
    virtual bool IsLogical() const { return false; }
    /// The expression as a criterion; the operand it applies to is passed out. The result may
    /// be a new node or this one; a NOT may free itself, so the caller keeps only the result.
    virtual TSQLExpressionItem *ExtractCondition(TSQLExpressionItem *&operand);
    // Only AND, OR and brackets override this. Other expressions, NOT among them, run this base
    // version.
    virtual void WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format, int level,
                                TSQLBuilderConditionFormat *conditionFormat);
};

/// Writes a node as a condition: expressions through WriteCondition, others through WriteSQL.
void WriteCondition(TastNode *node, TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                    int level, TSQLBuilderConditionFormat *conditionFormat);
/// The node as an expression, nil for nil or another kind of node.
TSQLExpressionItem *AsExpression(TastNode *node);

// Base for nodes with any number of children. They are raw pointers, so the class needs its own
// destructor: a vector of pointers frees none of the nodes it points to.
class TSQLExpressionItemWithList : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionItemWithList(TztBaseSQLContext *context);
    ~TSQLExpressionItemWithList() override;

    int AddItem(TastNode *item);
    void InsertItem(int index, TastNode *item);
    // Hands the node back through the return value, whereas SetItem frees the node it displaces.
    // Use this one when the old item must live on elsewhere in the tree.
    TastNode *ExtractItem(int index);
    // The index must lie in 0 to GetCount() - 1, as operator[] checks nothing. An index of -1
    // would become the largest size_t value.
    TastNode *GetItem(int index) const { return m_items[size_t(index)]; }
    /// Replaces the item at \a index, freeing the old one.
    void SetItem(int index, TastNode *item);
    void ClearItems();
    int GetCount() const { return int(m_items.size()); }

    // Overridden because m_items is a plain field. The classes in this header follow one pattern:
    // a class that adds plain fields such as flags or strings overrides Assign, and one that adds
    // only TastChild members does not. Keep to it when adding a field, or copies will lack the new
    // value.
    void Assign(const TastNodeBase *source) override;
    // The children here are not TastChild members, so this class lists them itself.
    // ReplaceSubSelectChildren is overridden alongside it for the same vector.
    void GetChildren(TastNodeList &list) const override;
    void ReplaceSubSelectChildren(void *parameter, TztProxyFactory proxyFactory) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

protected:
    // Elements are TastNode rather than TSQLExpressionItem, so a subclass can keep tokens or CASE
    // branches here. Pass an element through AsExpression before using it as an expression.
    std::vector<TastNode *> m_items;
};

// A constant is a sequence of pieces rather than one string, so a literal made of several tokens,
// such as a keyword followed by a quoted string, fits in one node. The order of the Add calls
// matters for the text.
class TSQLExpressionConstant : public TSQLExpressionItemWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionConstant(TztBaseSQLContext *context)
        : TSQLExpressionItemWithList(context)
    {
    }
    void AddKeyword(const QString &text, bool withSpace = false, int kind = 3);
    void AddNumber(const QString &text, bool withSpace = false, int kind = 3);
    void AddString(const QString &text, bool withSpace = false, int kind = 3);
    void AddSymbol(const QString &text, bool withSpace = false, int kind = 3);
    void AddBuiltin(const QString &text, bool withSpace = false, int kind = 3);
    // Unlike the other Add methods it has no default for kind, so the caller must choose one.
    void AddSpace(int kind);
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// One WHEN and THEN pair. It is a TastNode and not an expression, so AsExpression returns nil for
// it.
class TSQLCaseFunctionItem : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLCaseFunctionItem(TztBaseSQLContext *context);
    TastChild<TastNode> WhenExpression;
    TastChild<TastNode> ThenExpression;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// The inherited list can hold the branches, as it accepts any TastNode, while the two parts that
// occur at most once have members of their own.
class TSQLExpressionCaseFunction : public TSQLExpressionItemWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionCaseFunction(TztBaseSQLContext *context);
    // SQL has two forms of CASE. In CASE x WHEN 1 THEN 'a' END the operand is x; CASE WHEN x = 1
    // THEN 'a' END has none.
    TastChild<TastNode> CaseOperand;
    // Optional in SQL: without an ELSE, a CASE in which no branch matches yields NULL.
    TastChild<TastNode> ElseResult;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionItemWithExpressionList : public TSQLExpressionItemWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionItemWithExpressionList(TztBaseSQLContext *context)
        : TSQLExpressionItemWithList(context)
    {
    }
};

// Holds its operands in a flat list, so a AND b AND c fits in one node with three items instead of
// two nested nodes. AND and OR share the editing of operands here and differ in how they write
// them.
class TSQLExpressionLogicalCollection : public TSQLExpressionItemWithExpressionList
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionLogicalCollection(TztBaseSQLContext *context)
        : TSQLExpressionItemWithExpressionList(context)
    {
    }
    bool IsLogical() const override { return true; }
    // The operand comes back through the reference parameter and the condition through the return
    // value, so the caller must read both.
    TSQLExpressionItem *ExtractCondition(TSQLExpressionItem *&operand) override;
    void RemoveOperand(TSQLExpressionItem *expression) override;
    void RestoreOperand(TSQLExpressionItem *expression) override;
    /// Takes every operand of \a other (first to last) into this node, each under a new NOT
    /// when \a negate; this node's extender takes the other's extender state.
    void MergeItems(TSQLExpressionLogicalCollection *other, bool negate);
    // Declared on the shared base, so TSQLExpressionOr can call it as well as TSQLExpressionAnd.
    // In SQL, AND binds tighter than OR: a OR b AND c means a OR (b AND c).
    void WriteOperandAnd(TastNode *operand, TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                         int level, TSQLBuilderConditionFormat *conditionFormat);
};

class TSQLExpressionAnd : public TSQLExpressionLogicalCollection
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionAnd(TztBaseSQLContext *context)
        : TSQLExpressionLogicalCollection(context)
    {
    }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    // Separate from BuildSQL because the condition layout needs the nesting level and the
    // condition format, which BuildSQL does not receive.
    void WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format, int level,
                        TSQLBuilderConditionFormat *conditionFormat) override;
};

class TSQLExpressionOr : public TSQLExpressionLogicalCollection
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionOr(TztBaseSQLContext *context)
        : TSQLExpressionLogicalCollection(context)
    {
    }
    // Declared on this class alone, unlike WriteOperandAnd, so an AND node cannot use it.
    void WriteOperandOr(TastNode *operand, TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                        int level, TSQLBuilderConditionFormat *conditionFormat);
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format, int level,
                        TSQLBuilderConditionFormat *conditionFormat) override;
};

// Besides its name, a parameter keeps the surroundings it was used in: a compare operator, a
// column and metadata pointers. These are plain fields, so Assign has to deal with them.
class TSQLExpressionParameter : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionParameter(TztBaseSQLContext *context);
    int DataType = 0;
    QString CompareOperator;
    QString ColumnName;
    QString ObjectText;
    // A raw pointer, null until set, as is MetadataField. Neither is a TastChild, so they are not
    // part of the syntax tree; test them before use.
    TztMetadataObject *MetadataObject = nullptr;
    TztMetadataField *MetadataField = nullptr;
    TastChild<TastToken> Prefix;
    TastChild<TastNode> ParamName;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Wraps a TSQLObjectColumn so that a column can stand wherever an expression is expected.
// GetColumnReference returns this wrapper, not the column inside it.
class TSQLExpressionColumn : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionColumn(TztBaseSQLContext *context);
    TastChild<TSQLObjectColumn> Column;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// A call with a possibly qualified name and a general argument list. Aggregates do not derive from
// this class, so a cast to it will not find them.
class TSQLExpressionFunction : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionFunction(TztBaseSQLContext *context);
    TastChild<TSQLQualifiedName> FunctionName;
    TastChild<TastNodeWithList> Arguments;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Adds no data: name and arguments stay in the inherited members, and only the way they are
// written differs.
class TSQLExpressionFunctionSubString : public TSQLExpressionFunction
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionFunctionSubString(TztBaseSQLContext *context)
        : TSQLExpressionFunction(context)
    {
    }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// A sub-query used as a value. IsLogical stays false here, in contrast to
// TSQLExpressionSubQueryOperation, which also holds a sub-query but is a condition.
class TSQLExpressionSelect : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionSelect(TztBaseSQLContext *context);
    TastChild<TSQLSubSelectStatement> Statement;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Nil and empty arguments mean different things. With the name COUNT, a nil Argument gives
// COUNT(*), an empty list gives COUNT(), and a list holding x with AggregateMode 1 gives
// COUNT(DISTINCT x).
class TSQLExpressionAggregate : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionAggregate(TztBaseSQLContext *context);
    TastChild<TSQLQualifiedName> FunctionName;
    int AggregateMode = 0;   ///< 1 DISTINCT, 2 UNIQUE, other values none
    /// The arguments: nil writes "*", an empty list "()".
    TastChild<TSQLExpressionsList> Argument;
    void BuildFunctionNameSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Base for nodes built around one main operand. Subclasses with more operands keep the first in
// Operand and add members for the rest.
class TSQLExpressionExpressionItem : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionExpressionItem(TztBaseSQLContext *context);
    TSQLExpressionExpressionItem(TztBaseSQLContext *context, TastNode *operand);
    // Typed as TastNode, so it may be nil or something other than an expression. AsExpression
    // covers both cases by returning nil.
    TastChild<TastNode> Operand;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// Makes a node of class \a T with \a operand (CreateWithOperand).
template <class T>
T *NewWithOperand(TztBaseSQLContext *context, TastNode *operand)
{
    // Uses the one-argument constructor and then sets Operand, so it also works for classes such
    // as TSQLExpressionBetween that declare no constructor taking an operand. Attaching the new
    // node to a parent is left to the caller.
    auto *node = new T(context);
    node->Operand = operand;
    return node;
}

// Adds the criterion operations to the single-operand node, so predicates, casts and operators
// share one version of them.
class TSQLExpressionOperation : public TSQLExpressionExpressionItem
{
    QB_NODE_CLASS
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;
    TSQLExpressionItem *ExtractCondition(TSQLExpressionItem *&operand) override;
    void RemoveOperand(TSQLExpressionItem *expression) override;
    void RestoreOperand(TSQLExpressionItem *expression) override;
};

// Separates predicates, which yield a truth value, from other operations such as casts, which
// yield an ordinary one.
class TSQLExpressionLogicalOperation : public TSQLExpressionOperation
{
    QB_NODE_CLASS
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    bool IsLogical() const override { return true; }
};

class TSQLExpressionIs : public TSQLExpressionLogicalOperation
{
    QB_NODE_CLASS
public:
    using TSQLExpressionLogicalOperation::TSQLExpressionLogicalOperation;
    // The negation belongs to the predicate itself, as in x IS NOT NULL. NOT (x IS NULL) is a
    // different tree, with a TSQLExpressionNot around the predicate.
    bool Negated = false;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Declares a predicate that differs from TSQLExpressionIs only in the text it writes; Negated and
// Assign are inherited. A test that needs extra fields has to be written out in full, as
// TSQLExpressionIsOfType is.
#define QB_DECLARE_IS(Name)                                                                \
    class Name : public TSQLExpressionIs                                                   \
    {                                                                                      \
        QB_NODE_CLASS                                                                      \
    public:                                                                                \
        using TSQLExpressionIs::TSQLExpressionIs;                                          \
        void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;     \
    };

// No semicolon follows these lines because the macro body already ends with one.
QB_DECLARE_IS(TSQLExpressionIsNull)
QB_DECLARE_IS(TSQLExpressionIsTrue)
QB_DECLARE_IS(TSQLExpressionIsFalse)
QB_DECLARE_IS(TSQLExpressionIsUnknown)
QB_DECLARE_IS(TSQLExpressionIsNaN)
QB_DECLARE_IS(TSQLExpressionIsEmpty)

class TSQLExpressionIsOfType : public TSQLExpressionIs
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionIsOfType(TztBaseSQLContext *context);
    bool TypeKeyword = false;
    TastChild<TastNodeWithList> Types;
    // Overridden again because TypeKeyword is a plain field that TSQLExpressionIs does not know.
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Holds what both forms of IN share: the tested value in Operand and the Negated flag. The
// right-hand side is left to the two subclasses, a set of values or a sub-query.
class TSQLExpressionIn : public TSQLExpressionLogicalOperation
{
    QB_NODE_CLASS
public:
    using TSQLExpressionLogicalOperation::TSQLExpressionLogicalOperation;
    bool Negated = false;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionInSet : public TSQLExpressionIn
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionInSet(TztBaseSQLContext *context);
    // A single node, so several values have to be wrapped in one list node first.
    TastChild<TastNode> Values;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionInSubQuery : public TSQLExpressionIn
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionInSubQuery(TztBaseSQLContext *context);
    TastChild<TSQLSubSelectStatement> Statement;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// In x BETWEEN 1 AND 5, Operand is x, LowValue is 1 and HighValue is 5. The AND here is part of
// the predicate and never becomes a TSQLExpressionAnd.
class TSQLExpressionBetween : public TSQLExpressionLogicalOperation
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionBetween(TztBaseSQLContext *context);
    bool Negated = false;
    TastChild<TastNode> LowValue;
    TastChild<TastNode> HighValue;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// In (a, b) OVERLAPS (c, d), Operand is a and the numbered members are b, c and d in that order.
class TSQLExpressionOverlaps : public TSQLExpressionLogicalOperation
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionOverlaps(TztBaseSQLContext *context);
    /// Operand is the first of the four expressions.
    TastChild<TastNode> Expression2;
    TastChild<TastNode> Expression3;
    TastChild<TastNode> Expression4;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionLikeTemplate : public TSQLExpressionLogicalOperation
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionLikeTemplate(TztBaseSQLContext *context);
    // The keyword is data rather than fixed by the class, so other pattern predicates with the
    // same shape can use this node by changing it.
    QString Predicate = QStringLiteral("Like");
    bool Negated = false;
    TastChild<TastNode> Pattern;
    // Optional in SQL: x LIKE 'a!%' ESCAPE '!' has one, x LIKE 'a%' does not.
    TastChild<TastNode> EscapeExpression;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Unlike <>, this predicate treats NULL as a comparable value: NULL IS DISTINCT FROM NULL is
// false, while NULL <> NULL is unknown. Replacing one by the other changes which rows a query
// returns.
class TSQLExpressionIsDistinctFrom : public TSQLExpressionLogicalOperation
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionIsDistinctFrom(TztBaseSQLContext *context);
    bool Negated = false;
    TastChild<TastNode> Value;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionOperationExpression : public TSQLExpressionOperation
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionOperationExpression(TztBaseSQLContext *context);
    TSQLExpressionOperationExpression(TztBaseSQLContext *context, TastNode *operand);
    TastChild<TastNode> SecondOperand;
};

// Keeps the value in Operand and the type in TargetType. The subclasses stand for different
// spellings of the same conversion.
class TSQLExpressionTypeCast : public TSQLExpressionOperation
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionTypeCast(TztBaseSQLContext *context);
    TastChild<TSQLType> TargetType;
};

class TSQLExpressionCast : public TSQLExpressionTypeCast
{
    QB_NODE_CLASS
public:
    using TSQLExpressionTypeCast::TSQLExpressionTypeCast;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionCastOperator : public TSQLExpressionTypeCast
{
    QB_NODE_CLASS
public:
    using TSQLExpressionTypeCast::TSQLExpressionTypeCast;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionConvert : public TSQLExpressionTypeCast
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionConvert(TztBaseSQLContext *context);
    TastChild<TastToken> Style;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// The operator is a node of its own rather than a string in the expression, so it can take part in
// the tree like other tokens. It is not an expression, and AsExpression returns nil for it.
class TSQLOperator : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLOperator(TztBaseSQLContext *context) : TastNode(context) {}
    TSQLOperator(TztBaseSQLContext *context, const QString &text) : TastNode(context), Text(text)
    {
    }
    QString Text;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionOperator : public TSQLExpressionOperation
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionOperator(TztBaseSQLContext *context);
    // Can be nil, as the three-operand constructor of TSQLExpressionOperatorBinary allows, so test
    // it before reading Text directly.
    TastChild<TSQLOperator> Operator;
    QString OperatorText() const;
};

/// CreateWithOperatorText: a node of class \a T with its own operator node of \a text.
template <class T>
T *NewOperator(TztBaseSQLContext *context, const QString &text, TastNode *operand = nullptr)
{
    // Makes a fresh TSQLOperator for each call, so no two expressions share an operator node. With
    // the prefix class, the text "-" and operand x, the result holds Operator "-" and Operand x.
    // For a binary operator it sets only the left side; the caller still has to fill RightOperand.
    auto *node = new T(context);
    node->Operator = new TSQLOperator(context, text);
    node->Operand = operand;
    return node;
}

class TSQLExpressionOperatorPrefix : public TSQLExpressionOperator
{
    QB_NODE_CLASS
public:
    using TSQLExpressionOperator::TSQLExpressionOperator;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionOperatorPostfix : public TSQLExpressionOperator
{
    QB_NODE_CLASS
public:
    using TSQLExpressionOperator::TSQLExpressionOperator;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// The left side is the inherited Operand and the right side is RightOperand. Swapping them changes
// the meaning of operators such as - and <.
class TSQLExpressionOperatorBinary : public TSQLExpressionOperator
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionOperatorBinary(TztBaseSQLContext *context);
    /// CreateWithOperands (left, operator node, right); any may be nil.
    TSQLExpressionOperatorBinary(TztBaseSQLContext *context, TastNode *left, TSQLOperator *op,
                                 TastNode *right);
    TastChild<TastNode> RightOperand;
    // Worked out per node instead of being a fixed true, because one class serves every binary
    // operator: a = b is a condition, a + b is a value.
    bool IsLogical() const override;
    // Overridden because this node has a second place for an operand, RightOperand, which the
    // version in TSQLExpressionOperation cannot see.
    void RestoreOperand(TSQLExpressionItem *expression) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Common part of a quantified comparison. For x > ANY (SELECT ...), Operand is x, Operator is >
// and Quantifier is 2; the subclass supplies what stands on the right. A new node starts with
// Quantifier 0, which is ALL.
class TSQLExpressionCompWithSet : public TSQLExpressionOperator
{
    QB_NODE_CLASS
public:
    using TSQLExpressionOperator::TSQLExpressionOperator;
    int Quantifier = 0;   ///< 0 ALL, 1 SOME, 2 ANY
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionCompWithSubQuery : public TSQLExpressionCompWithSet
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionCompWithSubQuery(TztBaseSQLContext *context);
    TastChild<TSQLSubSelectStatement> Statement;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionCompWithSetExpression : public TSQLExpressionCompWithSet
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionCompWithSetExpression(TztBaseSQLContext *context);
    TastChild<TastNode> SetExpression;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Takes a list of expressions as the set, where TSQLExpressionCompWithSetExpression takes one
// node.
class TSQLExpressionCompWithSetSetOfExpressions : public TSQLExpressionCompWithSet
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionCompWithSetSetOfExpressions(TztBaseSQLContext *context);
    TastChild<TastNodeWithList> SetExpression;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Distinct from TSQLExpressionIsNull: neither this class nor TSQLExpressionNotNull has a Negated
// flag, so code that flips that flag does not apply to them.
class TSQLExpressionIsNullOp : public TSQLExpressionOperation
{
    QB_NODE_CLASS
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionNotNull : public TSQLExpressionOperation
{
    QB_NODE_CLASS
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Keeps brackets as a node of their own, so the grouping survives when the tree is written again.
// Code looking for a particular kind of expression has to look through them, as GetColumnReference
// does.
class TSQLExpressionBrackets : public TSQLExpressionExpressionItem
{
    QB_NODE_CLASS
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;
    // Not a fixed value, since brackets can surround either kind: (a = b) is a condition, (a + b)
    // is not.
    bool IsLogical() const override;
    TSQLExpressionItem *ExtractCondition(TSQLExpressionItem *&operand) override;
    void RemoveOperand(TSQLExpressionItem *expression) override;
    void RestoreOperand(TSQLExpressionItem *expression) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format, int level,
                        TSQLBuilderConditionFormat *conditionFormat) override;
};

// Logical whatever its operand is. ExtractCondition may free this node, so after calling it do not
// touch the old pointer; go on with the returned one.
class TSQLExpressionNot : public TSQLExpressionExpressionItem
{
    QB_NODE_CLASS
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;
    bool IsLogical() const override { return true; }
    TSQLExpressionItem *ExtractCondition(TSQLExpressionItem *&operand) override;
    void RemoveOperand(TSQLExpressionItem *expression) override;
    void RestoreOperand(TSQLExpressionItem *expression) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionFieldSelection : public TSQLExpressionExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionFieldSelection(TztBaseSQLContext *context);
    TastChild<TastNode> FieldName;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Conditions whose only input is a sub-query. There is no Operand, so these nodes do not derive
// from TSQLExpressionOperation and keep the base versions of the operand methods.
class TSQLExpressionSubQueryOperation : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionSubQueryOperation(TztBaseSQLContext *context);
    TastChild<TSQLSubSelectStatement> Statement;
    bool IsLogical() const override { return true; }
    // Shared by the subclasses, which differ in the keyword they put before the sub-query.
    void WriteStatement(TSQLBuilder *builder, const QString &keyword);
};

class TSQLExpressionExists : public TSQLExpressionSubQueryOperation
{
    QB_NODE_CLASS
public:
    using TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLExpressionSingular : public TSQLExpressionSubQueryOperation
{
    QB_NODE_CLASS
public:
    using TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// An expression that contains a list, not to be confused with TSQLExpressionsList, which is the
// list itself and not an expression.
class TSQLExpressionExpressionsList : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionExpressionsList(TztBaseSQLContext *context);
    TastChild<TastNodeWithList> Items;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Unlike the class above, it holds one node of any kind, so the list and its layout belong to that
// child.
class TSQLExpressionNodesList : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionNodesList(TztBaseSQLContext *context);
    TastChild<TastNode> ListNode;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// A type is not an expression, so it can appear as the target of a cast but AsExpression rejects
// it.
class TSQLType : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLType(TztBaseSQLContext *context) : TastNode(context) {}
};

// Spells the type as a run of tokens, which leaves room for names of several words such as DOUBLE
// PRECISION. TSQLTypeUser holds a single name node instead.
class TSQLTypeStandard : public TSQLType
{
    QB_NODE_CLASS
public:
    explicit TSQLTypeStandard(TztBaseSQLContext *context);
    TastChild<TastNodeWithList> TypeTokens;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLTypeUser : public TSQLType
{
    QB_NODE_CLASS
public:
    explicit TSQLTypeUser(TztBaseSQLContext *context);
    TastChild<TastNode> TypeName;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// A list of expressions written with ", " between them.
class TSQLExpressionsList : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionsList(TztBaseSQLContext *context) : TastNodeWithList(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// Has the same contents as its base and overrides only the writing, so GROUP BY can be laid out
// differently from other expression lists.
class TSQLGroupByList : public TSQLExpressionsList
{
    QB_NODE_CLASS
public:
    explicit TSQLGroupByList(TztBaseSQLContext *context) : TSQLExpressionsList(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// The source is const and stays as it is. The context is passed separately, so a copy can be made
// for a context other than the one the source was created with.
TSQLExpressionItem *CloneExpression(const TSQLExpressionItem *expression,
                                    TztBaseSQLContext *context);
/// The column reference inside any brackets, nil when it is something else.
TSQLExpressionColumn *GetColumnReference(TastNode *expression);

} // namespace Qb
