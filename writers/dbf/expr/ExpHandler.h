#pragma once

// The dBase expression language of the DBF engine: index keys, FOR conditions and record
// filters are compiled once into a tree of nodes and evaluated for the current record.
//
//     TgsExpHandler exp(table->Link(), "UPPER(NAME) + DTOS(BORN)", "CUSTOMER");
//     TgsVariant key;
//     exp.EvaluateTo(key);
//
// Values travel as QVariant: texts as QByteArray (the bytes a table holds, UTF-8; functions
// that count characters decode them), numbers and dates as double (a date is its Julian day
// number, 1e100 the empty date), logicals as bool. Operators bind by priority (^, then * /,
// then + -, then comparisons and $, then NOT, AND, OR), operators of one priority from the
// left; NOT binds only its operand. Every failure is an EHalcyonExpression; a failed compile
// leaves no tree. A handler belongs to one thread; the built-in functions it finds are shared
// and stateless.

#include "writers/dbf/ExpUserLink.h"

#include <memory>
#include <vector>

namespace Dbf {

class TgsExpHandler;
class TgsVariant;

/// The empty date of expression values.
constexpr double EmptyExpDate = 1e100;

/// "Unknown", "Empty", "Text", ... as errors name a required type.
QString ExpResultTypeName(int type);

/// A node of a compiled expression.
class TgsExpBaseObject
{
public:
    virtual ~TgsExpBaseObject();

    virtual QString NodeText() const;
    virtual int NodeKind() const;   ///< -1; a field variable answers its kind
    /// The node as text (children included), without blanks.
    virtual QString ExpressionText() const;
    /// The ";"-terminated names of the nodes of \a kind, in the order of the text.
    virtual QString CollectNames(int kind) const;
    virtual void Evaluate(QVariant &value, TgsExpResultType &type);
    /// The operator code of an operator node (129 "=" to 136 "==", 144 AND, 145 OR,
    /// 146 NOT, ...), 0 for other nodes.
    virtual int OperatorCode() const { return 0; }
    /// A grouping "( ... )" (its content is Right).
    virtual bool IsGroup() const { return false; }
    /// The value depends on no record: literals, and groups and operators over them.
    virtual bool IsConstant() const { return false; }

    TgsExpResultType ResultType = etUnknown;
    int Width = 0;
    int Decimals = 0;
    std::unique_ptr<TgsExpBaseObject> Left;
    std::unique_ptr<TgsExpBaseObject> Right;
};

/// A call of a function: the function's Execute asks for its arguments through the handler.
class TgsExpFunction : public TgsExpBaseObject
{
public:
    TgsExpFunction(TgsExpHandler *handler, TgsUserDefFunction *function);
    ~TgsExpFunction() override;

    QString NodeText() const override;
    QString ExpressionText() const override;
    QString CollectNames(int kind) const override;
    void Evaluate(QVariant &value, TgsExpResultType &type) override;

    TgsExpHandler *Handler() const { return m_handler; }
    int ArgumentCount() const { return int(Arguments.size()); }

    std::vector<std::unique_ptr<TgsExpBaseObject>> Arguments;

private:
    TgsExpHandler *m_handler;
    TgsUserDefFunction *m_function;
};

class TgsExpHandler
{
public:
    /// Compiles \a text for \a link (may be null); every \a alias (upper case) standing as a
    /// name before "." or "->" is removed first. With \a sqlWildcards the patterns of text
    /// comparisons use "%" and "_" instead of "*" and "?".
    TgsExpHandler(TgsExpUserLink *link, const QString &text, const QString &alias = QString(),
                  bool sqlWildcards = false);
    virtual ~TgsExpHandler();
    TgsExpHandler(const TgsExpHandler &) = delete;
    TgsExpHandler &operator=(const TgsExpHandler &) = delete;

    /// Frees the tree and compiles \a text (the alias is not removed here).
    void SetExpression(const QString &text);

    virtual QString ExpressionText() const;
    /// The value for the current record; the result type is kept (0 without a tree).
    virtual void Evaluate(QVariant &value);
    /// Evaluates into \a out by type (text, number, date, logical); other types leave type 0.
    virtual void EvaluateTo(TgsVariant &out);
    TgsExpResultType ResultType() const { return m_resultType; }
    QString CollectNames(int kind) const;
    bool HasTree() const { return m_root != nullptr; }
    /// The compiled tree (none without one).
    const TgsExpBaseObject *Root() const { return m_root.get(); }

    int MaxWidth() const { return m_maxWidth; }
    int MaxDecimals() const { return m_maxDecimals; }
    int OperandCount() const { return m_operandCount; }

    // For function implementations.
    /// Evaluates argument \a index (0-based) of \a node into \a value and answers its type;
    /// an absent argument gives type 1 and leaves \a value. \a required 2 accepts any type,
    /// otherwise the type must match (the numeric types 4 to 7 match each other), else
    /// "%s needed for Argument %d of %s".
    TgsExpResultType Argument(TgsExpFunction *node, int index, QVariant &value,
                              TgsExpResultType required);
    /// The width of argument \a index in the tree (10 when absent).
    int ArgumentWidth(TgsExpFunction *node, int index) const;
    TgsExpUserLink *ArgumentLink(TgsExpFunction *) const { return m_link; }

    /// Copied into each operator node when a tree is built.
    bool CaseInsensitive = false;
    bool Wildcards = true;

private:
    friend class TgsExpBuilder;
    TgsExpUserLink *m_link;
    TgsExpResultType m_resultType = etUnknown;
    int m_maxWidth = 0;
    int m_maxDecimals = 0;
    int m_operandCount = 0;
    QChar m_manyWild;
    QChar m_oneWild;
    std::unique_ptr<TgsExpBaseObject> m_root;
};

/// The three-way order of two text values as the comparison operators see them: empty
/// sides first, trailing blanks ignored, optionally without case, patterns when \a wildcards
/// and the right side starts or ends with \a many; otherwise the locale's order.
int CompareExpText(const QByteArray &left, const QByteArray &right, bool caseInsensitive,
                   bool wildcards, char many = '*', char one = '?');

} // namespace Dbf
