/*
 * Compiles the text of an expression into a tree of nodes and evaluates that tree on demand.
 * TgsExpHandler owns the tree; SetExpression hands the text to a TgsExpBuilder, which first cuts
 * it into tokens and then parses them by operator priority, using a further builder for the inside
 * of parentheses and for function arguments. Evaluation starts at the root and runs down through
 * the nodes, and functions fetch their arguments back through TgsExpHandler::Argument. Values
 * travel as a QVariant with a separate result type, texts as UTF-8 bytes and dates as numbers.
 * Errors in compiling and evaluating are raised as EHalcyonExpression.
 */
#include "writers/dbf/expr/ExpHandler.h"

#include "writers/dbf/expr/ExpFunctions.h"

#include <QCollator>
#include <QLocale>

#include <cmath>
#include <optional>

namespace Dbf {

namespace {

// Being noreturn, it lets callers end a branch or a non-void function with it and give no return
// value.
[[noreturn]] void ExpFail(const QString &message) { throw EHalcyonExpression(message); }

QString Text(const char *message) { return QString::fromLatin1(message); }

// A range test, so it depends on the order of the enumerators: types placed between etNumber and
// etDateTime count as numbers and may be mixed with one another in operations and arguments.
bool IsNumeric(int type) { return type >= etNumber && type <= etDateTime; }
bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// ---- Operators ----

enum TOp : quint8 {
    // IsComparison tests the range from opEqual to opExact, so the comparison codes have to stay
    // adjacent, with no other operator placed among them.
    opEqual = 129, opNotEqual = 130, opGreater = 131, opLess = 132, opGreaterEqual = 133,
    opLessEqual = 134, opIn = 135, opExact = 136, opPlus = 137, opMinus = 138, opTimes = 139,
    opDivide = 140, opPower = 141, opAnd = 144, opOr = 145, opNot = 146
};

// A lower priority number binds tighter: in 2+3*4 the "*" has 3 and the "+" has 4, so the product
// is formed first and the result is 14. Priority 6 is absent from the tables because it belongs to
// the prefix NOT, which TakeNot recognises.
struct TOpInfo
{
    const char *spelling;
    TOp code;
    int priority;
};

// Spellings read as operators; word operators may stand with or without periods.
const TOpInfo SymbolOps[] = {
    {"**", opPower, 2}, {"^", opPower, 2}, {"*", opTimes, 3}, {"/", opDivide, 3},
    {"+", opPlus, 4}, {"-", opMinus, 4}, {"=", opEqual, 5}, {"==", opEqual, 5},
    {"<>", opNotEqual, 5}, {"!=", opNotEqual, 5}, {"#", opNotEqual, 5}, {">", opGreater, 5},
    {"<", opLess, 5}, {">=", opGreaterEqual, 5}, {"=>", opGreaterEqual, 5},
    {"<=", opLessEqual, 5}, {"=<", opLessEqual, 5}, {"$", opIn, 5},
};
// Spellings are upper case without periods, because TakeOperator strips the periods and converts
// the word before it looks here.
const TOpInfo WordOps[] = {
    {"AND", opAnd, 7}, {"OR", opOr, 8}, {"EQ", opEqual, 5}, {"NE", opNotEqual, 5},
    {"GE", opGreaterEqual, 5}, {"LE", opLessEqual, 5}, {"LT", opLess, 5},
    {"GT", opGreater, 5},
};

// Gives one spelling per operator for messages and for ExpressionText, so alternatives are not
// kept: "<>" and "!=" both come back as "#". The words for opIn and opExact are meant for reading
// and are not spellings that the tokenizer accepts.
QString OpWord(TOp op)
{
    switch (op) {
    case opPower: return QStringLiteral("^");
    case opTimes: return QStringLiteral("*");
    case opDivide: return QStringLiteral("/");
    case opPlus: return QStringLiteral("+");
    case opMinus: return QStringLiteral("-");
    case opEqual: return QStringLiteral("=");
    case opNotEqual: return QStringLiteral("#");
    case opGreater: return QStringLiteral(">");
    case opLess: return QStringLiteral("<");
    case opGreaterEqual: return QStringLiteral(">=");
    case opLessEqual: return QStringLiteral("<=");
    case opIn: return QStringLiteral("in string");
    case opExact: return QStringLiteral("exactly equal");
    case opNot: return QStringLiteral(".NOT.");
    case opAnd: return QStringLiteral(".AND.");
    case opOr: return QStringLiteral(".OR.");
    }
    return QString();
}

// The range includes opIn, which has no meaning for an ordering result; code that goes on to
// Compare has to deal with opIn first.
bool IsComparison(TOp op) { return op >= opEqual && op <= opExact; }

// ---- Leaf nodes ----

class TgsExpContainer : public TgsExpBaseObject
{
public:
    bool IsGroup() const override { return true; }
    bool IsConstant() const override { return Right && Right->IsConstant(); }
    QString ExpressionText() const override
    {
        // The parentheses have to be written again, since the tree holds the grouping only as this
        // node; without them (1+2)*3 would read as 1+2*3.
        return QLatin1Char('(') + (Right ? Right->ExpressionText() : QString())
               + QLatin1Char(')');
    }
    QString CollectNames(int kind) const override
    {
        return Right ? Right->CollectNames(kind) : QString();
    }
    void Evaluate(QVariant &value, TgsExpResultType &type) override
    {
        // "()" compiles to a group without content, which evaluates to the empty type and leaves
        // the value as it was.
        if (!Right) {
            type = etEmpty;
            return;
        }
        Right->Evaluate(value, type);
        ResultType = type;
    }
};

// A leaf that asks its variable for the current value at each evaluation. The variable belongs to
// a registry or to the link and is not deleted here, so it must outlive the tree.
class TgsExpFieldvar : public TgsExpBaseObject
{
public:
    explicit TgsExpFieldvar(TgsUserDefFieldVar *variable) : m_variable(variable)
    {
        Width = variable->Width();
    }
    QString NodeText() const override { return m_variable->Name(); }
    int NodeKind() const override { return m_variable->VarKind(); }
    void Evaluate(QVariant &value, TgsExpResultType &type) override
    {
        m_variable->GetValue(value, type);
        // The type is known only after the value has been read, so it is stored in the node here.
        // Evaluating therefore writes to the tree, and two threads must not evaluate the same tree
        // at once.
        ResultType = type;
    }

private:
    TgsUserDefFieldVar *m_variable;
};

/// A literal: its value and type are fixed when it is compiled.
class TgsExpLiteral : public TgsExpBaseObject
{
public:
    bool IsConstant() const override { return true; }
    void Evaluate(QVariant &value, TgsExpResultType &type) override
    {
        value = m_value;
        type = ResultType;
    }

protected:
    QVariant m_value;
};

// Holds the text as UTF-8 bytes, the form in which operators handle texts, but takes its width in
// characters of the QString: "é" has width 1 and two bytes. The text form uses double quotes
// whichever delimiters the source had.
class TgsExpTextLit : public TgsExpLiteral
{
public:
    explicit TgsExpTextLit(const QString &text)
    {
        m_value = text.toUtf8();
        ResultType = etText;
        Width = int(text.size());
    }
    QString NodeText() const override
    {
        return QLatin1Char('"') + QString::fromUtf8(m_value.toByteArray()) + QLatin1Char('"');
    }
};

class TgsExpNumLit : public TgsExpLiteral
{
public:
    explicit TgsExpNumLit(const QString &literal)
    {
        bool ok = false;
        const double value = QLocale::c().toDouble(literal, &ok);
        m_value = ok ? value : 0.0;   // a bad number reads as 0
        ResultType = etNumber;
        Width = int(literal.size());
        // For "12.50" the point is at 2, so Decimals is 5 - 2 - 1 = 2 and Width is 5. NodeText
        // prints with these decimals and so gives "12.50" again, not "12.5".
        const qsizetype point = literal.indexOf(u'.');
        Decimals = point < 0 ? 0 : int(literal.size() - point - 1);
    }
    QString NodeText() const override
    {
        return QString::number(m_value.toDouble(), 'f', Decimals);
    }
};

class TgsExpDateLit : public TgsExpLiteral
{
public:
    explicit TgsExpDateLit(const QString &text)
    {
        const QByteArray bytes = text.trimmed().toUtf8();
        // EmptyExpDate stands for a missing date, so "{}" and "{  }" are valid literals; values
        // from it upwards are printed as an empty pair of braces.
        m_value = EmptyExpDate;
        if (!bytes.isEmpty()) {
            try {
                m_value = double(TgsDBFDate::Instance().TextToJulian(bytes));
            } catch (const EHalcyonError &e) {
                // Passes a failed date conversion on as an expression error with the same message,
                // so a bad literal is reported like the other faults of compiling.
                ExpFail(e.Message());
            }
        }
        ResultType = etDate;
        Width = 8;
    }
    QString NodeText() const override
    {
        const double d = m_value.toDouble();
        const QString text =
            d >= EmptyExpDate ? QString() : TgsDBFDate::Instance().JulianToText(int(d));
        return QLatin1Char('{') + text + QLatin1Char('}');
    }
};

class TgsExpBlnLit : public TgsExpLiteral
{
public:
    explicit TgsExpBlnLit(bool value)
    {
        m_value = value;
        ResultType = etBoolean;
        Width = 1;
    }
    QString NodeText() const override
    {
        return m_value.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    }
};

// ---- Operator nodes ----

class TgsExpOperator : public TgsExpBaseObject
{
public:
    // The case and wildcard settings are copied into the node. Changing them on the handler later
    // has no effect on a tree already built.
    TgsExpOperator(TOp op, int priority, bool caseInsensitive, bool wildcards, char many,
                   char one)
        : m_op(op), m_priority(priority), m_caseInsensitive(caseInsensitive),
          m_wildcards(wildcards), m_many(many), m_one(one)
    {
    }
    QString NodeText() const override { return OpWord(m_op); }
    int OperatorCode() const override { return int(m_op); }
    bool IsConstant() const override
    {
        // NOT has no left side, so a missing Left does not stop the node from being constant.
        return Right && Right->IsConstant() && (!Left || Left->IsConstant());
    }
    TOp Op() const { return m_op; }
    int Priority() const { return m_priority; }
    void Evaluate(QVariant &value, TgsExpResultType &type) override;

private:
    [[noreturn]] void Invalid(const char *what) const
    {
        ExpFail(QStringLiteral("A %1 value is required but invalid").arg(QLatin1String(what)));
    }
    bool Compare(int order) const;

    TOp m_op;
    int m_priority;
    bool m_caseInsensitive;
    bool m_wildcards;
    char m_many;
    char m_one;
};

// Turns an ordering result (negative, zero, positive) into the answer of the comparison operator;
// other operators give false.
bool TgsExpOperator::Compare(int order) const
{
    switch (m_op) {
    case opEqual: case opExact: return order == 0;
    case opNotEqual: return order != 0;
    case opGreater: return order > 0;
    case opLess: return order < 0;
    case opGreaterEqual: return order >= 0;
    case opLessEqual: return order <= 0;
    default: return false;
    }
}

// Evaluates the right side, then the left, checks that their types fit and applies the operator by
// type. Both sides are evaluated before the operator is looked at, so AND and OR do not stop
// early: N # 0 .AND. 10/N > 2 with N = 0 ends in "Division by zero".
void TgsExpOperator::Evaluate(QVariant &value, TgsExpResultType &type)
{
    if (!Right || (m_op != opNot && !Left))
        ExpFail(QStringLiteral("Target value missing for %1 operation").arg(OpWord(m_op)));
    QVariant right;
    TgsExpResultType rightType = etUnknown;
    Right->Evaluate(right, rightType);
    QVariant left;
    // Starts as the right type so that NOT, which has no left side, passes the type check below.
    TgsExpResultType leftType = rightType;
    if (Left)
        Left->Evaluate(left, leftType);
    // Arithmetic and joined texts keep this type, that of the right side; comparisons and logical
    // operations replace it with etBoolean.
    type = rightType;
    // Different types are accepted only if both are numeric; a text against a number fails here
    // and is not converted.
    if (leftType != rightType && !(IsNumeric(leftType) && IsNumeric(rightType)))
        ExpFail(Text("The two sides of an operation do not match"));

    if (rightType == etBoolean) {
        const bool r = right.toBool(), l = left.toBool();
        switch (m_op) {
        case opEqual: case opExact: value = l == r; break;
        case opNotEqual: value = l != r; break;
        case opAnd: value = l && r; break;
        case opOr: value = l || r; break;
        case opNot: value = !r; break;
        case opPlus: case opMinus: case opTimes: case opDivide: case opPower:
            Invalid("number");
        default:
            Invalid("assigned");
        }
    } else if (IsNumeric(rightType)) {
        const double r = right.toDouble(), l = left.toDouble();
        // Comparisons leave early with a boolean result, while arithmetic falls through to the
        // switch and keeps the numeric type. opIn is kept out of this branch and ends in the error
        // of the default case.
        if (IsComparison(m_op) && m_op != opIn) {
            const double d = l - r;
            value = Compare(d < 0 ? -1 : d > 0 ? 1 : 0);
            type = etBoolean;
            return;
        }
        switch (m_op) {
        case opPlus: value = l + r; break;
        case opMinus: value = l - r; break;
        case opTimes: value = l * r; break;
        case opDivide:
            // Tested before dividing, because a division of doubles by zero would raise no error
            // and give an infinity or NaN as the value.
            if (r == 0)
                ExpFail(Text("Division by zero"));
            value = l / r;
            break;
        case opPower: value = std::pow(l, r); break;
        default:
            Invalid("assigned");
        }
        return;
    } else if (rightType == etText) {
        const QByteArray r = right.toByteArray(), l = left.toByteArray();
        switch (m_op) {
        case opIn:
            // Asks whether the left text occurs in the right one, so "b" $ "abc" is true. The
            // bytes are compared as they are, without the case and wildcard settings.
            value = r.contains(l);
            break;
        case opPlus:
            value = l + r;
            // Returns before the end of the method, where the type would be set to etBoolean; a
            // joined text has to stay etText.
            return;
        // Moves the trailing blanks of the left text to the end, so the total length is kept: "AB
        // " - "C" strips to "AB", joins to "ABC" and is padded to 4 + 1 = 5 bytes, "ABC  ".
        case opMinus: {
            QByteArray joined = l;
            while (joined.endsWith(' '))
                joined.chop(1);
            joined += r;
            value = joined.leftJustified(l.size() + r.size(), ' ');
            return;
        }
        default:
            if (!IsComparison(m_op))
                Invalid("assigned");
            value = Compare(CompareExpText(l, r, m_caseInsensitive, m_wildcards, m_many, m_one));
            break;
        }
    } else {
        // Reached when both sides have the same type and it is neither boolean, numeric nor text,
        // for instance two empty values; the right value is the result.
        value = right;   // other types are left as they are
        return;
    }
    type = etBoolean;
}

/// Texts between the top-level commas of an argument list; quotes and brackets protect.
QStringList SplitArguments(const QString &text)
{
    // Quotes stay in the pieces, because each piece is compiled again as an expression.
    // A,SUBSTR(B,1,2),"x,y" gives three pieces: the commas inside the call stand at depth 1 and
    // the last one is hidden by its quotes. An empty list gives one empty piece. The quoting rules
    // must agree with those of MatchParenthesis under protect, which has already found the end of
    // the call.
    QStringList out;
    QString current;
    QChar quote;
    int depth = 0;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            quote = u']';
        } else if (c == u'{') {
            quote = u'}';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            out << current;
            current.clear();
            continue;
        }
        current += c;
    }
    out << current;
    return out;
}

/// The position after the ")" that closes the "(" at \a open; -1 when none does. With
/// \a protect, quotes and brackets hide what they enclose.
qsizetype MatchParenthesis(const QString &text, qsizetype open, bool protect)
{
    // The scan starts on the opening parenthesis itself, which raises the depth to 1. For
    // "(a(b))c" the ")" at 4 brings the depth back to 1, the one at 5 brings it to 0, and the
    // result is 6.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (protect && (c == u'"' || c == u'\'')) {
            quote = c;
        } else if (protect && c == u'[') {
            quote = u']';
        } else if (protect && c == u'{') {
            quote = u'}';
        } else if (c == u'(') {
            // Depth falls in the next condition, and only for a ")", since the decrement is the
            // second operand of the &&.
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

/// The text with every \a alias standing as a name before "." or "->" removed; string
/// literals and longer names are left alone.
QString RemoveAlias(const QString &text, const QString &alias)
{
    // An empty alias means there is nothing to remove.
    if (alias.isEmpty())
        return text;
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
            ++i;
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
            out += c;
            ++i;
            continue;
        }
        if (IsNameStart(c)) {
            // Reads the whole name before comparing, so with the alias CUST the text CUST->NAME
            // becomes NAME while MYCUST.NAME stays as it is. An alias not followed by "." or "->"
            // is copied like another name.
            qsizetype end = i;
            while (end < text.size() && IsNameChar(text[end]))
                ++end;
            const QString name = text.mid(i, end - i);
            if (name.compare(alias, Qt::CaseInsensitive) == 0) {
                if (text.mid(end, 1) == QLatin1String(".")) {
                    i = end + 1;
                    continue;
                }
                if (text.mid(end, 2) == QLatin1String("->")) {
                    i = end + 2;
                    continue;
                }
            }
            out += name;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

// ---- Names of result types ----

QString ExpResultTypeName(int type)
{
    // Entries are indexed by the numeric value of the type, so their order must follow the
    // enumeration; a new type needs an entry here and a higher bound in the test below.
    static const char *const names[] = {"Unknown", "Empty",  "Date",     "Text",
                                        "Number",  "Integer", "Date",    "DateTime",
                                        "Boolean", "Memo",   "Pointer"};
    return type >= 0 && type <= 10 ? QString::fromLatin1(names[type])
                                   : QStringLiteral("Invalid Value");
}

// ---- Text comparison ----

namespace {

// Removes blanks at the end only; leading blanks and other white space count in a comparison.
QByteArray TrimBlanks(QByteArray text)
{
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

// Compares the pattern with the bytes that start at the given offset, where the single wildcard
// stands for one byte. What follows in the text after the pattern is not looked at.
bool MatchesFrom(const QByteArray &text, qsizetype at, const QByteArray &pattern, char one)
{
    if (at + pattern.size() > text.size())
        return false;
    for (qsizetype k = 0; k < pattern.size(); ++k)
        if (pattern[k] != one && pattern[k] != text[at + k])
            return false;
    return true;
}

// Expects a pattern that begins or ends with the many wildcard. That character is cut off at both
// ends, and what remains is tried at offset 0 or, if it stood in front, at one offset after
// another. "ab*" becomes "ab" and matches "abc" at 0; "*b*" becomes "b" and matches "abc" at 1.
bool MatchesPattern(const QByteArray &text, QByteArray pattern, char many, char one)
{
    if (pattern == QByteArray(1, many))
        return true;
    const bool leading = pattern.startsWith(many);
    if (leading)
        pattern.remove(0, 1);
    if (pattern.endsWith(many))
        pattern.chop(1);
    if (pattern.size() > text.size())
        return false;
    if (!leading)
        return MatchesFrom(text, 0, pattern, one);
    for (qsizetype at = 0; at + pattern.size() <= text.size(); ++at)
        if (MatchesFrom(text, at, pattern, one))
            return true;
    return false;
}

// Orders two texts by the rules of the current locale and returns exactly -1, 0 or 1. Zero is kept
// for identical bytes, so texts that differ are never reported as equal.
int LocaleCompare(const QByteArray &left, const QByteArray &right)
{
    if (left == right)
        return 0;
    // One collator per thread, made again when the process locale changed.
    thread_local std::optional<QCollator> collator;
    if (!collator || collator->locale() != QLocale()) {
        collator.emplace(QLocale());
        collator->setCaseSensitivity(Qt::CaseSensitive);
    }
    const int order = collator->compare(QString::fromUtf8(left), QString::fromUtf8(right));
    if (order != 0)
        return order < 0 ? -1 : 1;
    return left < right ? -1 : 1;   // texts the collator holds equal still differ
}

} // namespace

int CompareExpText(const QByteArray &left, const QByteArray &right, bool caseInsensitive,
                   bool wildcards, char many, char one)
{
    // Empty texts are settled before blanks are trimmed: an empty text is less than a non-empty
    // one, even one made of blanks, and two empty texts are equal.
    if (left.isEmpty() || right.isEmpty())
        return left.isEmpty() ? (right.isEmpty() ? 0 : -1) : 1;
    // Trailing blanks do not count, so "AB  " equals "AB"; this lets padded field contents be
    // compared with short literals.
    QByteArray l = TrimBlanks(left), r = TrimBlanks(right);
    if (caseInsensitive) {
        // Goes through QString because the bytes are UTF-8, and upper-casing single bytes would
        // miss letters outside ASCII. The pattern is converted as well, so it still fits the text.
        l = QString::fromUtf8(l).toUpper().toUtf8();
        r = QString::fromUtf8(r).toUpper().toUtf8();
    }
    // Only the right side can be a pattern, and only if it begins or ends with the many wildcard.
    // A miss is reported as -1, which makes "=" false and "#" true but says nothing about the
    // order of the two texts.
    if (wildcards && (r.startsWith(many) || r.endsWith(many)))
        return MatchesPattern(l, r, many, one) ? 0 : -1;
    return LocaleCompare(l, r);
}

// ---- Nodes ----

TgsExpBaseObject::~TgsExpBaseObject() = default;
QString TgsExpBaseObject::NodeText() const { return QString(); }
int TgsExpBaseObject::NodeKind() const { return -1; }

// Writes left side, own text and right side in order, without blanks between them; grouping
// survives because containers add their parentheses.
QString TgsExpBaseObject::ExpressionText() const
{
    return (Left ? Left->ExpressionText() : QString()) + NodeText()
           + (Right ? Right->ExpressionText() : QString());
}

// Lists the nodes of the wanted kind from left to right, with a semicolon after each name and
// repetitions kept: A+B*A gives "A;B;A;" if both variables are of that kind.
QString TgsExpBaseObject::CollectNames(int kind) const
{
    QString names = Left ? Left->CollectNames(kind) : QString();
    if (NodeKind() == kind)
        names += NodeText() + QLatin1Char(';');
    if (Right)
        names += Right->CollectNames(kind);
    return names;
}

void TgsExpBaseObject::Evaluate(QVariant &, TgsExpResultType &type) { type = etUnknown; }

// Neither pointer is owned; the handler and the function have to outlive the node.
TgsExpFunction::TgsExpFunction(TgsExpHandler *handler, TgsUserDefFunction *function)
    : m_handler(handler), m_function(function)
{
}

TgsExpFunction::~TgsExpFunction() = default;

QString TgsExpFunction::NodeText() const { return m_function->FunctionName(); }

QString TgsExpFunction::ExpressionText() const
{
    QStringList args;
    for (const auto &a : Arguments)
        args << a->ExpressionText();
    return NodeText() + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Collects from the arguments alone; the function's own name is not part of the list.
QString TgsExpFunction::CollectNames(int kind) const
{
    QString names;
    for (const auto &a : Arguments)
        names += a->CollectNames(kind);
    return names;
}

void TgsExpFunction::Evaluate(QVariant &value, TgsExpResultType &type)
{
    // Both are reset first, so a function that sets nothing gives an empty result and not what the
    // caller had in the variables. Arguments are not evaluated here: the function requests them
    // through TgsExpHandler::Argument, and one requested twice is evaluated twice.
    value = QVariant();
    type = etEmpty;
    m_function->Execute(this, value, type);
    ResultType = type;
}

// ---- Compiling ----

/// Cuts an expression text into tokens and builds its tree for one handler.
class TgsExpBuilder
{
public:
    // Good for one Compile, since the token list and read position are not reset afterwards;
    // nested texts get a builder of their own. All of them write to the same handler, so the
    // operand count and widest sizes cover nested parts too.
    explicit TgsExpBuilder(TgsExpHandler &handler) : m_handler(handler) {}

    std::unique_ptr<TgsExpBaseObject> Compile(const QString &text);

private:
    enum TCode : quint8 { tkOperator = 1, tkFunction = 152, tkFieldVar = 153, tkGroup = 154,
                          tkText = 155, tkDate = 156, tkNumber = 157, tkLogical = 158 };
    // Payload is the text of the token without its delimiters, though a function keeps its name
    // and parentheses. Op and Priority have a meaning for operators, and Variable for field
    // variables.
    struct TToken
    {
        TCode Code;
        QString Payload;
        TOp Op = opEqual;
        int Priority = 0;
        TgsUserDefFieldVar *Variable = nullptr;
    };

    void Tokenize(const QString &text);
    bool TakeNot(const QString &text, qsizetype &i);
    void TakeOperand(const QString &text, qsizetype &i);
    void TakeOperator(const QString &text, qsizetype &i);
    TgsUserDefFieldVar *FindFieldVar(const QString &name) const;
    [[noreturn]] void SyntaxError() const
    {
        // Quotes the text given to this builder, so a fault inside parentheses or an argument
        // shows that part and not the whole expression.
        ExpFail(QStringLiteral("Syntax Error in expression \"%1\"").arg(m_text));
    }

    std::unique_ptr<TgsExpBaseObject> Parse(int priority);
    std::unique_ptr<TgsExpBaseObject> Operand();
    std::unique_ptr<TgsExpBaseObject> MakeOperator(const TToken &t);
    std::unique_ptr<TgsExpBaseObject> MakeFunction(const QString &call);
    /// Operands count; numbers and field variables set the widest width and decimals.
    void Count(const TgsExpBaseObject &node, bool sized)
    {
        // A group counts as one operand in addition to those inside it, so (1)+2 gives 3.
        // Operators are not counted.
        ++m_handler.m_operandCount;
        if (!sized)
            return;
        m_handler.m_maxWidth = std::max(m_handler.m_maxWidth, node.Width);
        m_handler.m_maxDecimals = std::max(m_handler.m_maxDecimals, node.Decimals);
    }

    TgsExpHandler &m_handler;
    QString m_text;
    std::vector<TToken> m_tokens;
    size_t m_next = 0;
};

TgsUserDefFieldVar *TgsExpBuilder::FindFieldVar(const QString &name) const
{
    // The constants are searched before the link, so a field of the same name is hidden by them.
    if (TgsUserDefFieldVar *v = GlobalFieldVarReg().Find(name))
        return v;
    return m_handler.m_link ? m_handler.m_link->FindFieldVar(name) : nullptr;
}

// Takes one NOT in any of its spellings and moves the position behind it, or leaves both alone and
// returns false. "!=" is left out because it is a comparison. Since this runs before names are
// read, NOT(A) becomes the operator and a group, not a call of a function.
bool TgsExpBuilder::TakeNot(const QString &text, qsizetype &i)
{
    qsizetype after = -1;
    if (text[i] == u'!' && text.mid(i, 2) != QLatin1String("!=")) {
        after = i + 1;
    } else if (text.mid(i, 5).compare(QLatin1String(".NOT."), Qt::CaseInsensitive) == 0) {
        after = i + 5;
    } else if (text.mid(i, 3).compare(QLatin1String("NOT"), Qt::CaseInsensitive) == 0
               && (i + 3 >= text.size() || !IsNameChar(text[i + 3]))) {
        after = i + 3;   // a name such as NOTE is no operator
    }
    if (after < 0)
        return false;
    if (after >= text.size())
        SyntaxError();   // NOT must have an operand
    m_tokens.push_back({tkOperator, QString(), opNot, 6, nullptr});
    i = after;
    return true;
}

void TgsExpBuilder::TakeOperand(const QString &text, qsizetype &i)
{
    auto skipBlanks = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    skipBlanks();
    // Several NOTs may follow one another. They are taken as part of the operand, so Tokenize can
    // keep alternating strictly between operands and operators.
    while (i < text.size() && TakeNot(text, i))
        skipBlanks();
    if (i >= text.size())
        SyntaxError();
    const QChar c = text[i];
    if (c == u'(') {
        const qsizetype end = MatchParenthesis(text, i, false);
        if (end < 0)
            ExpFail(Text("Missing closing parentheses"));
        // The end is one past the ")", so "(a+b)" with i = 0 and end = 5 gives three characters,
        // "a+b". They are compiled later by another builder.
        m_tokens.push_back({tkGroup, text.mid(i + 1, end - i - 2)});
        i = end;
    } else if (c == u'.') {
        const qsizetype close = text.indexOf(u'.', i + 1);
        if (close < 0)
            ExpFail(Text("Missing closing period"));
        const QString word = text.mid(i, close - i + 1).toUpper();
        if (word != QLatin1String(".T.") && word != QLatin1String(".F."))
            ExpFail(Text("Expecting \".T.\" or \".F.\""));
        m_tokens.push_back({tkLogical, word});
        i = close + 1;
    } else if (IsNameStart(c)) {
        qsizetype end = i;
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        QString name = text.mid(i, end - i);
        qsizetype look = end;
        while (look < text.size() && text[look] == u' ')
            ++look;
        if (look < text.size() && text[look] == u'(') {
            const qsizetype close = MatchParenthesis(text, look, true);
            if (close < 0)
                ExpFail(Text("Missing closing parentheses"));
            // Blanks between the name and its "(" are dropped; name and parentheses stay together
            // for MakeFunction to take apart.
            m_tokens.push_back({tkFunction, name + text.mid(look, close - look)});
            i = close;
            return;
        }
        // Extends the name part by part until it is known. With CUST unknown, CUST->NAME is looked
        // up next as CUST.NAME, as "->" is turned into a period. A known name whose variable is
        // not Qualified stops at a period, and so A.AND.B leaves ".AND." to be read as the
        // operator. Each extension moves the end forward, so the loop terminates.
        for (;;) {
            TgsUserDefFieldVar *v = FindFieldVar(name);
            if (!v && text.mid(end, 2) == QLatin1String("->")) {
                name += QLatin1Char('.');
                end += 2;
            } else if ((!v || v->Qualified()) && text.mid(end, 1) == QLatin1String(".")
                       && end + 1 < text.size() && IsNameStart(text[end + 1])) {
                name += QLatin1Char('.');
                end += 1;
            } else if (!v) {
                ExpFail(QStringLiteral("There is no function for %1").arg(name));
            } else {
                m_tokens.push_back({tkFieldVar, name, opEqual, 0, v});
                i = end;
                return;
            }
            qsizetype part = end;
            while (part < text.size() && IsNameChar(text[part]))
                ++part;
            name += text.mid(end, part - end);
            end = part;
        }
    } else if (c == u'"' || c == u'\'' || c == u'[' || c == u'{') {
        const QChar close = c == u'[' ? QChar(u']') : c == u'{' ? QChar(u'}') : c;
        // The literal ends at the first closing character, with no escape for it; a text that
        // contains one kind of quote has to be written in another.
        const qsizetype end = text.indexOf(close, i + 1);
        if (end < 0)
            ExpFail(QStringLiteral("Missing closing \"%1\" on literal").arg(c));
        m_tokens.push_back({c == u'{' ? tkDate : tkText, text.mid(i + 1, end - i - 1)});
        i = end + 1;
    } else if (c == u'+' || c == u'-' || c.isDigit()) {
        // A sign in operand position belongs to the number, so -2^2 is the literal -2 squared, 4.
        // In 3-5 the sign is met where an operator is due and is read as a subtraction; 3--5 has
        // one of each and gives 8.
        qsizetype end = i + 1;
        while (end < text.size() && (text[end].isDigit() || text[end] == u'.'))
            ++end;
        if (end > i + 1 && text[end - 1] == u'.')
            --end;   // a final period belongs to what follows (".AND.")
        m_tokens.push_back({tkNumber, text.mid(i, end - i)});
        i = end;
    } else {
        SyntaxError();
    }
}

void TgsExpBuilder::TakeOperator(const QString &text, qsizetype &i)
{
    while (i < text.size() && text[i].isSpace())
        ++i;
    static const QString firsts = QStringLiteral("!#$*+-/<=>^");
    static const QString follows = QStringLiteral("*<=>");
    // Reads as many symbol characters as possible and then requires the whole run to be a known
    // spelling, so "<=" is not cut into "<" and "=". Signs are not among the following characters,
    // which lets "5*-3" split into "*" and the number -3.
    if (firsts.contains(text[i])) {
        qsizetype end = i + 1;
        while (end < text.size() && follows.contains(text[end]))
            ++end;
        const QString symbol = text.mid(i, end - i);
        for (const TOpInfo &op : SymbolOps)
            if (symbol == QLatin1String(op.spelling)) {
                m_tokens.push_back({tkOperator, symbol, op.code, op.priority});
                i = end;
                return;
            }
        SyntaxError();
    }
    qsizetype start = i, end = i;
    if (text[end] == u'.')
        ++start, ++end;
    while (end < text.size() && text[end].isLetter())
        ++end;
    const QString word = text.mid(start, end - start).toUpper();
    for (const TOpInfo &op : WordOps)
        if (word == QLatin1String(op.spelling)) {
            // Takes the closing period even if there was no opening one. In 5.AND..T. the first
            // period after AND is used up here, and the second one begins the literal .T.
            if (end < text.size() && text[end] == u'.')
                ++end;
            m_tokens.push_back({tkOperator, word, op.code, op.priority});
            i = end;
            return;
        }
    SyntaxError();
}

void TgsExpBuilder::Tokenize(const QString &text)
{
    m_text = text;
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (t.isEmpty())
        return;
    // Operands and operators must alternate, beginning and ending with an operand, so two operands
    // in a row fail in TakeOperator and a missing one fails in TakeOperand.
    for (bool operand = true;; operand = !operand) {
        if (operand)
            TakeOperand(t, i);
        else
            TakeOperator(t, i);
        while (i < t.size() && t[i].isSpace())
            ++i;
        if (i >= t.size()) {
            if (!operand)
                SyntaxError();   // the text ends in an operator
            return;
        }
    }
}

std::unique_ptr<TgsExpBaseObject> TgsExpBuilder::MakeOperator(const TToken &t)
{
    const char many = m_handler.m_manyWild.toLatin1(), one = m_handler.m_oneWild.toLatin1();
    return std::make_unique<TgsExpOperator>(t.Op, t.Priority, m_handler.CaseInsensitive,
                                            m_handler.Wildcards, many, one);
}

std::unique_ptr<TgsExpBaseObject> TgsExpBuilder::MakeFunction(const QString &call)
{
    const qsizetype open = call.indexOf(u'(');
    const QString name = call.left(open).trimmed().toUpper();
    TgsUserDefFunction *function = GlobalFunctionReg().Find(name);
    TgsExpUserLink *link = m_handler.m_link;
    // The link is asked only for names that are not built in.
    if (!function && link)
        function = link->FindFunction(name);
    if (!function) {
        // Gives the link a chance to report the unknown name in its own way; if it returns, the
        // general error follows.
        if (link)
            link->NoFunction(name);
        ExpFail(QStringLiteral("There is no function for %1").arg(name));
    }
    auto node = std::make_unique<TgsExpFunction>(&m_handler, function);
    // The call is cut to what stands between its parentheses: in "ABS(-1)" the "(" is at 3 and the
    // size is 7, so two characters from position 4 remain. "F()" gives one blank piece, which is
    // skipped, and so the node has no arguments.
    for (const QString &arg : SplitArguments(call.mid(open + 1, call.size() - open - 2))) {
        if (arg.trimmed().isEmpty())
            continue;
        TgsExpBuilder inner(m_handler);
        auto sub = inner.Compile(arg);
        if (sub)
            node->Arguments.push_back(std::move(sub));
    }
    // The same width that ArgumentWidth gives for a missing argument; the real width of a result
    // is not known at this point.
    node->Width = 10;
    return node;
}

std::unique_ptr<TgsExpBaseObject> TgsExpBuilder::Operand()
{
    if (m_next >= m_tokens.size())
        ExpFail(Text("Expression cannot be evaluated"));
    // The reference stays valid through the recursive calls below because the token list is
    // complete before parsing begins.
    const TToken &t = m_tokens[m_next++];
    std::unique_ptr<TgsExpBaseObject> node;
    switch (t.Code) {
    case tkOperator:
        if (t.Op != opNot)
            ExpFail(Text("Expression cannot be evaluated"));
        node = MakeOperator(t);
        // NOT A = B is read as NOT (A = B), since the operand is parsed down from the comparisons,
        // while AND and OR stay outside it. This return also skips the operand count.
        node->Right = Parse(6);   // NOT binds its operand only
        return node;
    case tkFunction:
        node = MakeFunction(t.Payload);
        break;
    case tkFieldVar:
        if (!m_handler.m_link)
            ExpFail(QStringLiteral("Field/variable %1 is unknown").arg(t.Payload));
        // Uses the variable found while cutting the tokens, so the name is not searched again.
        node = std::make_unique<TgsExpFieldvar>(t.Variable);
        break;
    case tkGroup: {
        auto group = std::make_unique<TgsExpContainer>();
        TgsExpBuilder inner(m_handler);
        group->Right = inner.Compile(t.Payload);
        node = std::move(group);
        break;
    }
    case tkText: node = std::make_unique<TgsExpTextLit>(t.Payload); break;
    case tkDate: node = std::make_unique<TgsExpDateLit>(t.Payload); break;
    case tkNumber: node = std::make_unique<TgsExpNumLit>(t.Payload); break;
    case tkLogical:
        node = std::make_unique<TgsExpBlnLit>(t.Payload == QLatin1String(".T."));
        break;
    }
    Count(*node, t.Code == tkNumber || t.Code == tkFieldVar);
    return node;
}

// Parses operators of this priority and of those that bind tighter; Compile starts with 8, the
// loosest. Each level takes its operands from the level below, down to 1, which is a single
// operand.
std::unique_ptr<TgsExpBaseObject> TgsExpBuilder::Parse(int priority)
{
    if (priority <= 1)
        return Operand();
    if (priority == 6) {
        // NOT is a prefix: its operand is a comparison or what binds tighter.
        if (m_next < m_tokens.size() && m_tokens[m_next].Code == tkOperator
            && m_tokens[m_next].Op == opNot)
            return Operand();
        return Parse(5);
    }
    auto left = Parse(priority - 1);
    while (m_next < m_tokens.size() && m_tokens[m_next].Code == tkOperator
           && m_tokens[m_next].Priority == priority) {
        // Takes the tree so far as the left side, so equal priorities group from the left: 10-4-3
        // is (10-4)-3 = 3, and 2^3^2 is (2^3)^2 = 64. The right side is parsed one level down so
        // that it cannot take the next operator of this priority.
        auto op = MakeOperator(m_tokens[m_next++]);
        op->Left = std::move(left);
        op->Right = Parse(priority - 1);
        left = std::move(op);
    }
    return left;
}

std::unique_ptr<TgsExpBaseObject> TgsExpBuilder::Compile(const QString &text)
{
    Tokenize(text);
    // A blank text is no error and gives no tree; callers have to expect a null result.
    if (m_tokens.empty())
        return nullptr;
    auto root = Parse(8);
    if (m_next != m_tokens.size())
        ExpFail(Text("Expression cannot be evaluated"));
    return root;
}

// ---- Handler ----

TgsExpHandler::TgsExpHandler(TgsExpUserLink *link, const QString &text, const QString &alias,
                             bool sqlWildcards)
    : m_link(link), m_manyWild(sqlWildcards ? u'%' : u'*'), m_oneWild(sqlWildcards ? u'_' : u'?')
{
    // Compiles at once, so an invalid text makes the constructor throw. Case and wildcard settings
    // changed after construction take effect only with another SetExpression. The alias is removed
    // here and not in SetExpression.
    SetExpression(RemoveAlias(text, alias));
}

TgsExpHandler::~TgsExpHandler() = default;

void TgsExpHandler::SetExpression(const QString &text)
{
    // The old tree and sizes go first, because the builder adds to the counters. If compiling
    // throws, the handler is left without a tree and behaves as it does for an empty expression.
    m_root.reset();
    m_maxWidth = m_maxDecimals = m_operandCount = 0;
    m_resultType = etUnknown;
    TgsExpBuilder builder(*this);
    m_root = builder.Compile(text);
}

QString TgsExpHandler::ExpressionText() const
{
    return m_root ? m_root->ExpressionText() : QString();
}

QString TgsExpHandler::CollectNames(int kind) const
{
    return m_root ? m_root->CollectNames(kind) : QString();
}

void TgsExpHandler::Evaluate(QVariant &value)
{
    // Without a tree the caller gets an invalid value and etUnknown, not an error.
    value = QVariant();
    m_resultType = etUnknown;
    if (m_root)
        m_root->Evaluate(value, m_resultType);
}

void TgsExpHandler::EvaluateTo(TgsVariant &out)
{
    QVariant value;
    Evaluate(value);
    out.Clear();
    // An empty expression yields an empty text, whereas an expression without a value, handled
    // just below, leaves the output cleared.
    if (!m_root) {
        out.SetString(QByteArray());
        m_resultType = etUnknown;
        return;
    }
    if (!value.isValid())
        return;
    switch (m_resultType) {
    case etText: out.SetString(value.toByteArray()); break;
    case etNumber: case etInteger: case etDateTime: out.SetNumber(value.toDouble()); break;
    case etDate: {
        const double d = value.toDouble();
        // Values from EmptyExpDate upwards and negative ones are stored as day 0; others lose
        // their fraction.
        out.SetDate(d >= EmptyExpDate || d < 0 ? 0 : int(d));
        break;
    }
    case etBoolean: out.SetBoolean(value.toBool()); break;
    // A type that has no counterpart in TgsVariant leaves the output cleared and is reported as
    // etUnknown.
    default: m_resultType = etUnknown; break;
    }
}

// Evaluates one argument, counted from 0, at the request of a function and checks its type. The
// type returned is the actual one: a request for a number may come back as another numeric type.
TgsExpResultType TgsExpHandler::Argument(TgsExpFunction *node, int index, QVariant &value,
                                         TgsExpResultType required)
{
    if (index < 0 || index >= node->ArgumentCount()) {
        // A missing argument is an error only if a particular type is required. With etAny the
        // function gets etEmpty and an untouched value, which is how it can tell that an optional
        // argument was left out. Messages count from 1.
        if (required != etAny)
            ExpFail(QStringLiteral("%1 needed for Argument %2 of %3")
                     .arg(ExpResultTypeName(required)).arg(index + 1).arg(node->NodeText()));
        return etEmpty;
    }
    TgsExpResultType type = etUnknown;
    node->Arguments[size_t(index)]->Evaluate(value, type);
    // An adaptive value takes on the type that is asked for, so it passes the check below.
    if (type == etAdaptive)
        type = required;
    if (required == etAny || type == required || (IsNumeric(type) && IsNumeric(required)))
        return type;
    ExpFail(QStringLiteral("%1 needed for Argument %2 of %3")
             .arg(ExpResultTypeName(required)).arg(index + 1).arg(node->NodeText()));
}

// Reads the width set when the argument was compiled, without evaluating it; a missing argument
// counts as 10.
int TgsExpHandler::ArgumentWidth(TgsExpFunction *node, int index) const
{
    if (index < 0 || index >= node->ArgumentCount())
        return 10;
    return node->Arguments[size_t(index)]->Width;
}

} // namespace Dbf
