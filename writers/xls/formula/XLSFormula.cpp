/*
 * Compiles the text of a worksheet formula into the token bytes of a cell formula, operands before
 * their operators. Compile hands the text to TRPNParser, which cuts it into tokens, has each one
 * classified through the OnToken callback as it is cut, and then reorders them into postfix order
 * while checking that every operator and function finds its operands. Encode turns each reordered
 * token into bytes, parsing its text a second time because a token keeps its kind and text but not
 * the parsed value. A formula that cannot be compiled ends in an EXLSError, so the caller gets
 * either the whole byte string or none.
 */
#include "writers/xls/formula/XLSFormula.h"

#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/formula/XLSReferences.h"
#include "writers/xls/support/XLSSupport.h"

#include <QtEndian>

#include <cstring>
#include <unordered_map>

namespace Xls {

// ---- Worksheet functions ----

const std::vector<TXLSFunctionRec> &XLSFunctions()
{
    // ROUND, ROUNDUP, ROUNDDOWN, FLOOR and CEILING take their second argument (the digits or
    // the multiple): with one, a read ROUND(A1;2) would come back as ROUND(A1).
    static const std::vector<TXLSFunctionRec> table = {
        {"IF", 1, 3}, {"ISERROR", 3, 1}, {"AND", 36, -1}, {"OR", 37, -1}, {"NOT", 38, 1},
        {"COUNT", 0, 1}, {"SUM", 4, -1}, {"AVERAGE", 5, -1}, {"MIN", 6, -1}, {"MAX", 7, -1},
        {"ROW", 8, -1}, {"COLUMN", 9, -1}, {"NPV", 11, -1}, {"STDEV", 12, -1},
        {"SUMPRODUCT", 228, -1}, {"SUMSQ", 321, -1}, {"SUMX2MY2", 304, -1},
        {"SUMX2PY2", 305, -1}, {"SUMXMY2", 303, -1}, {"SUMIF", 345, -1}, {"SIN", 15, 1},
        {"COS", 16, 1}, {"TAN", 17, 1}, {"ATAN", 18, 1}, {"SQRT", 20, 1}, {"EXP", 21, 1},
        {"LN", 22, 1}, {"LOG10", 23, 1}, {"ABS", 24, 1}, {"INT", 25, 1}, {"SIGN", 26, 1},
        {"ROUND", 27, 2}, {"REPT", 30, 2}, {"MID", 31, 3}, {"LEN", 32, 1}, {"VALUE", 33, 1},
        {"MOD", 39, 2}, {"DSUM", 41, 3}, {"VAR", 46, -1}, {"DATE", 65, 3}, {"TIME", 66, 3},
        {"DAY", 67, 1}, {"MONTH", 68, 1}, {"YEAR", 69, 1}, {"WEEKDAY", 70, 1},
        {"HOUR", 71, 1}, {"MINUTE", 72, 1}, {"SECOND", 73, 1}, {"NOW", 74, 0},
        {"HLOOKUP", 101, 4}, {"VLOOKUP", 102, 4}, {"LOWER", 112, 1}, {"UPPER", 113, 1},
        {"PROPER", 114, 1}, {"LEFT", 115, 2}, {"RIGHT", 116, 2}, {"TRIM", 118, 1},
        {"REPLACE", 119, 4}, {"SUBSTITUTE", 120, 4}, {"COUNTA", 169, -1}, {"TRUNC", 197, 1},
        {"ROUNDUP", 212, 2}, {"ROUNDDOWN", 213, 2}, {"TODAY", 221, 0}, {"FLOOR", 285, 2},
        {"CEILING", 288, 2}, {"CONCATENATE", 336, -1}, {"SUBTOTAL", 344, 2},
        {"COUNTBLANK", 347, 1},
    };
    return table;
}

// Scans the table in order and answers a pointer into it, valid until the program ends because the
// table is static. A number the table lacks gives nullptr, which the caller has to check.
const TXLSFunctionRec *FindXLSFunction(quint16 number)
{
    for (const TXLSFunctionRec &f : XLSFunctions())
        if (f.Number == number)
            return &f;
    return nullptr;
}

namespace {

// The comparison is exact, so the name must already be in upper case. Classify uses it to
// recognise a function and Encode to get its number.
const TXLSFunctionRec *FindFunctionByName(const QString &upperName)
{
    for (const TXLSFunctionRec &f : XLSFunctions())
        if (upperName == QLatin1String(f.Name))
            return &f;
    return nullptr;
}

// The tokenizer cuts the text at these. ":" and "!" are not among them, so A1:B2 stays in one
// piece, and "." and "," are ordinary characters too. A two-character operator is found only if
// its first character is also listed alone.
const QStringList &OperatorList()
{
    static const QStringList list = {
        QStringLiteral("("),  QStringLiteral(")"), QStringLiteral("+"),  QStringLiteral("-"),
        QStringLiteral("*"),  QStringLiteral("/"), QStringLiteral("<"),  QStringLiteral("<="),
        QStringLiteral("="),  QStringLiteral(">="), QStringLiteral(">"), QStringLiteral("<>"),
        QStringLiteral(";")};
    return list;
}

// A higher number binds tighter, so 1+2*3 comes out as 1 2 3 * +. The comparisons share one level
// below + and -. The values for the parentheses are never compared in Convert, which handles both
// before it looks at precedence.
int PrecedenceOf(const QString &op)
{
    if (op == u"(")
        return 20;
    if (op == u")")
        return 30;
    if (op.startsWith(u'<') || op.startsWith(u'=') || op.startsWith(u'>'))
        return 35;
    if (op == u"+" || op == u"-")
        return 40;
    return 50;
}

[[noreturn]] void Invalid(const QString &why)
{
    throw EXLSError(8, why);
}

} // namespace

// ---- TRPNParser ----

void TRPNParser::Clear()
{
    m_infix.clear();
    m_output.clear();
}

void TRPNParser::Parse(const QString &text, const QStringList &operators, QChar quote,
                       QChar decimalSeparator)
{
    // Also drops what an earlier parse left behind when it ended in an exception.
    Clear();
    Tokenize(text, operators, quote, decimalSeparator);
    Convert();
}

// Ends the token collected so far and empties current for the next one. Blank text makes no token,
// so spaces around operators vanish, while spaces inside a string survive because its quotes are
// the outermost characters. The callback runs before the token is stored, since the stored copy
// must already carry the kind that Convert switches on.
void TRPNParser::Emit(QString &current)
{
    const QString text = current.trimmed();
    current.clear();
    if (text.isEmpty())
        return;
    TToken token;
    token.Text = text;
    if (OnToken)
        OnToken(token);
    m_infix.push_back(token);
}

void TRPNParser::Tokenize(const QString &text, const QStringList &operators, QChar quote,
                          QChar decimalSeparator)
{
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == quote) {
            // A string, kept with its quotes; "" inside is one quote and stays doubled here.
            Emit(current);
            current += c;
            // The loop has no end condition of its own: it leaves at the closing quote or throws
            // at the end of the text. On leaving, i stands on the closing quote and the outer loop
            // steps past it.
            for (++i;; ++i) {
                if (i >= n)
                    Invalid(QStringLiteral("(a string without its closing quote)"));
                current += text[i];
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        current += text[++i];
                        continue;
                    }
                    break;
                }
            }
            Emit(current);
            continue;
        }
        if (c == u'\'' && current.trimmed().isEmpty()) {
            // A quoted sheet name: operators and "!" inside are plain, '' is a quote.
            current += c;
            for (++i;; ++i) {
                if (i >= n)
                    Invalid(QStringLiteral("(a sheet name without its closing quote)"));
                current += text[i];
                if (text[i] == u'\'') {
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        current += text[++i];
                        continue;
                    }
                    break;
                }
            }
            // Nothing is emitted here, so what follows joins the name: 'My Sheet'!A1 becomes one
            // token. An apostrophe after other text does not get here and is an ordinary
            // character.
            continue;
        }
        if (!operators.contains(QString(c))) {
            current += c;
            continue;
        }
        // The sign of an exponent belongs to its number: 1E-05 is one token.
        if ((c == u'-' || c == u'+') && current.size() >= 2
            && (current.endsWith(u'E') || current.endsWith(u'e'))) {
            // The text before the E must itself be a number that starts with a digit or the
            // decimal separator. In 1E-05 the mantissa is "1" and the sign is kept; in TRUE-1 it
            // is "TRU", so the minus is an operator.
            double unused = 0;
            const QString mantissa = current.trimmed().chopped(1);
            if (!mantissa.isEmpty() && (mantissa[0].isDigit() || mantissa[0] == decimalSeparator)
                && TryTextToFloat(mantissa, unused, decimalSeparator)) {
                current += c;
                continue;
            }
        }
        Emit(current);
        QString op(c);
        // Takes the longer operator when both characters together are listed, so A1<=B1 gives "<="
        // and not "<" followed by "=".
        if (i + 1 < n && operators.contains(op + text[i + 1]))
            op += text[++i];
        Emit(op);
    }
    Emit(current);
}

// For SUM(A1;B2)*2 the depth goes to 1 at A1 and 2 at B2, back to 1 when SUM takes its two
// arguments, to 2 at the number and to 1 after the multiplication. The output is then A1 B2 SUM 2
// *.
void TRPNParser::Convert()
{
    // Shunting-yard with a check of the result: the depth of the evaluation stack is followed
    // as tokens reach the output, so an operator without its operands, an empty argument or a
    // stray separator is found here.
    struct TOpenFunction
    {
        TToken Token;
        int ArgumentStart = 0;   ///< the depth when its current argument began
    };
    std::vector<TToken> operators;
    // The innermost open function is at the back. Its entry stays here until its own closing
    // parenthesis, because only then is the number of arguments known.
    std::vector<TOpenFunction> functions;
    int depth = 0;
    auto output = [&](const TToken &t, int pops, int pushes) {
        // Checked before the depth changes, so it never goes below zero and the error can name the
        // token that lacks its operands.
        if (depth < pops)
            Invalid(t.Kind == TToken::tkOperator
                        ? QStringLiteral("(\"%1\" without its operands)").arg(t.Text)
                        : QStringLiteral("(%1 without its arguments)").arg(t.Text));
        depth += pushes - pops;
        m_output.push_back(t);
    };
    // Every operator takes two values and leaves one. A "(" that reaches this point was never
    // matched by a ")".
    auto outputOperator = [&](const TToken &t) {
        if (t.Text == u"(")
            Invalid(QStringLiteral("(a parenthesis is not closed)"));
        output(t, 2, 1);
    };
    // Moves operators to the output down to the nearest "(" (kept); false when there is none.
    auto popToParenthesis = [&]() {
        while (!operators.empty() && operators.back().Text != u"(") {
            outputOperator(operators.back());
            operators.pop_back();
        }
        return !operators.empty();
    };

    for (TToken &token : m_infix) {
        switch (token.Kind) {
        case TToken::tkOperand:
            output(token, 0, 1);
            break;
        case TToken::tkFunction:
            functions.push_back(TOpenFunction{token, depth});
            break;
        case TToken::tkSeparator:
            // ParenDepth is still 0 when the function's name was not followed by its "(".
            if (functions.empty() || functions.back().Token.ParenDepth == 0)
                Invalid(QStringLiteral("(\";\" outside a function)"));
            if (!popToParenthesis())
                Invalid(QStringLiteral("(\";\" outside a function)"));
            // The argument just ended must have left exactly one value. In SUM(;A1) the depth has
            // not moved since the argument began, which is refused here.
            if (depth != functions.back().ArgumentStart + 1)
                Invalid(QStringLiteral("(an empty argument of %1)")
                            .arg(functions.back().Token.Text));
            ++functions.back().Token.SeparatorCount;
            // The finished argument stays on the evaluation stack, so the next one is measured
            // from this depth.
            functions.back().ArgumentStart = depth;
            break;
        case TToken::tkOperator:
            if (token.Text == u"(") {
                // Parentheses inside an argument are counted too, so that they do not end the
                // function: in SUM((A1+1)*2) the count runs 1, 2, 1, 0.
                if (!functions.empty())
                    ++functions.back().Token.ParenDepth;
                operators.push_back(token);
            } else if (token.Text == u")") {
                if (!popToParenthesis())
                    Invalid(QStringLiteral("(\")\" without \"(\")"));
                operators.pop_back();
                // The count goes down at each ")" while a function is open, and only reaching zero
                // closes the function. Other parentheses become tokens of their own in the output.
                if (!functions.empty() && --functions.back().Token.ParenDepth == 0) {
                    TOpenFunction f = std::move(functions.back());
                    functions.pop_back();
                    int args = f.Token.SeparatorCount + 1;
                    // No value since the argument began means empty parentheses, as in TODAY(),
                    // which are allowed only when no separator came before.
                    if (depth == f.ArgumentStart) {
                        if (f.Token.SeparatorCount > 0)
                            Invalid(QStringLiteral("(an empty argument of %1)")
                                        .arg(f.Token.Text));
                        args = 0;
                    } else if (depth != f.ArgumentStart + 1) {
                        Invalid(QStringLiteral("(an argument of %1 is not one expression)")
                                    .arg(f.Token.Text));
                    }
                    f.Token.ArgumentCount = args;
                    // The call replaces its arguments with one value, which then counts as a
                    // single operand of whatever encloses it.
                    output(f.Token, args, 1);
                } else {
                    output(token, 1, 1);   // a parenthesis token
                }
            } else {
                // Equal precedence also pops, which makes operators group from the left: 8-3-2
                // becomes 8 3 - 2 -. With ">" alone it would be worked out as 8-(3-2).
                while (!operators.empty() && operators.back().Text != u"("
                       && operators.back().Precedence >= token.Precedence) {
                    outputOperator(operators.back());
                    operators.pop_back();
                }
                operators.push_back(token);
            }
            break;
        }
    }
    while (!operators.empty()) {
        outputOperator(operators.back());
        operators.pop_back();
    }
    // A function is left over when its name had no parentheses after it, as in a formula that is
    // just SUM.
    if (!functions.empty())
        Invalid(QStringLiteral("(%1 without its arguments)").arg(functions.back().Token.Text));
    // Two strings side by side, "a" "b", leave a depth of 2 and are refused here. An empty output
    // is accepted with a depth of 0.
    if (depth != (m_output.empty() ? 0 : 1))
        Invalid(QStringLiteral("(operands without an operator between them)"));
    m_infix.clear();
}

// ---- TXLSFormulaParser ----

TXLSFormulaParser::TXLSFormulaParser(const QStringList &sheetNames, QChar decimalSeparator)
    : m_sheetNames(sheetNames), m_decimalSeparator(decimalSeparator)
{
    // The callback holds the address of this object, so the object must stay where it is for as
    // long as its parser is used.
    m_parser.OnToken = [this](TToken &token) { Classify(token); };
}

TXLSFormulaParser::~TXLSFormulaParser() = default;

// Removes one leading "=" after trimming, so " =A1" and "A1" compile alike. Blank text, or a lone
// "=", gives an empty array and no error.
QByteArray TXLSFormulaParser::Compile(const QString &formula)
{
    QString text = formula.trimmed();
    if (text.startsWith(u'='))
        text.remove(0, 1);
    m_parser.Clear();
    if (text.trimmed().isEmpty())
        return QByteArray();
    m_parser.Parse(text, OperatorList(), QLatin1Char('"'), m_decimalSeparator);
    QByteArray bytes;
    for (int i = 0; i < m_parser.TokenCount(); ++i)
        Encode(m_parser.Tokens(i), bytes);
    m_parser.Clear();
    return bytes;
}

// The first test that fits decides, so the order of the tests matters. Text that fits none, such
// as an unknown function name, is refused with the text in the message.
void TXLSFormulaParser::Classify(TToken &token) const
{
    const QString upper = token.Text.toUpper();
    double number = 0;
    TAreaRef area;
    TCellRef cell;
    TCellCoord3D cell3D;
    TRangeRect3D area3D;
    // Must come before the operator test, because ";" is in the operator list as well and would
    // otherwise be treated as a binary operator.
    if (token.Text == u";") {
        token.Kind = TToken::tkSeparator;
    } else if (OperatorList().contains(upper)) {
        token.Kind = TToken::tkOperator;
        token.Precedence = PrecedenceOf(upper);
    } else if (TryTextToFloat(token.Text, number, m_decimalSeparator)) {
        token.OperandKind = TToken::okNumber;
    } else if (token.Text.size() >= 2 && token.Text.startsWith(u'"')
               && token.Text.endsWith(u'"')) {
        token.OperandKind = TToken::okString;
    } else if (upper == u"TRUE" || upper == u"FALSE") {
        token.OperandKind = TToken::okBoolean;
    } else if (ParseCellRef(token.Text, cell)) {
        token.OperandKind = TToken::okCellRef;
    } else if (ParseAreaRef(token.Text, area)) {
        token.OperandKind = TToken::okAreaRef;
    } else if (ParseCellRef3D(token.Text, cell3D)) {
        token.OperandKind = TToken::okCellRef3D;
    } else if (ParseAreaRef3D(token.Text, area3D)) {
        token.OperandKind = TToken::okAreaRef3D;
    } else if (FindFunctionByName(upper)) {
        token.Kind = TToken::tkFunction;
        // Stored in upper case because Encode looks the name up again with an exact comparison.
        token.Text = upper;
    } else {
        throw EXLSError(8, QStringLiteral("(\"%1\")").arg(token.Text));
    }
}

namespace {

// Low byte first, whatever the machine's own byte order: 0x1234 is written as 34 12.
void PutWord(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

// Column word: the column, 0x4000 when the column is relative, 0x8000 when the row is.
quint16 ColumnWord(quint8 column, bool columnAbsolute, bool rowAbsolute)
{
    // A column value of 2 gives 0xC002 when both parts are relative, 0x8002 when only the column
    // is absolute and 0x0002 when both are. The column takes only the low byte, so the flags
    // cannot collide with it.
    return quint16(column | (columnAbsolute ? 0 : 0x4000) | (rowAbsolute ? 0 : 0x8000));
}

void PutCell(QByteArray &out, const TCellRef &c)
{
    PutWord(out, c.Row);
    PutWord(out, ColumnWord(c.Column, c.AbsoluteMarks & amColumn, c.AbsoluteMarks & amRow));
}

// Writes eight bytes, both rows before both columns. Each corner's column word carries the marks
// of that corner, so $A$1:B2 keeps its mixed form.
void PutArea(QByteArray &out, const TAreaRef &a)
{
    PutWord(out, a.FirstRow);
    PutWord(out, a.LastRow);
    PutWord(out, ColumnWord(a.FirstColumn, a.AbsoluteMarks & amColumn, a.AbsoluteMarks & amRow));
    PutWord(out, ColumnWord(a.LastColumn, a.AbsoluteMarks & amLastColumn,
                            a.AbsoluteMarks & amLastRow));
}

} // namespace

// Compares without case and answers the place in the list given to the constructor. That place is
// written into the formula, so the list must be in the order the written indexes are meant to
// follow.
int TXLSFormulaParser::SheetIndex(const QString &name) const
{
    for (int i = 0; i < m_sheetNames.size(); ++i)
        if (m_sheetNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw EXLSError(8, QStringLiteral("(no sheet named \"%1\")").arg(name));
}

void TXLSFormulaParser::Encode(const TToken &token, QByteArray &out) const
{
    if (token.Kind == TToken::tkFunction) {
        // Not checked for null: a token becomes a function only after Classify has found the same
        // upper-case name in the table.
        const TXLSFunctionRec *f = FindFunctionByName(token.Text);
        // The count written is the number of arguments found in the text, not the one in the
        // table.
        out.append(char(0x42)).append(char(token.ArgumentCount));
        PutWord(out, f->Number);
        return;
    }
    if (token.Kind == TToken::tkOperator) {
        static const std::unordered_map<std::u16string, char> codes = {
            {u"+", 0x03}, {u"-", 0x04}, {u"*", 0x05}, {u"/", 0x06}, {u"<", 0x09},
            {u"<=", 0x0A}, {u"=", 0x0B}, {u">=", 0x0C}, {u">", 0x0D}, {u"<>", 0x0E},
            {u"(", 0x15}, {u")", 0x15}};
        // at() would throw for an operator without a code. Separators do not get this far, because
        // Convert uses them up, and an open "(" is refused there; a parenthesis pair arrives as
        // its ")" token.
        out.append(codes.at(token.Text.toStdU16String()));
        return;
    }
    switch (token.OperandKind) {
    case TToken::okNumber: {
        double value = 0;
        // Uses the same separator as Classify, so text accepted there as a number is read the same
        // way here.
        TryTextToFloat(token.Text, value, m_decimalSeparator);
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        char le[8];
        qToLittleEndian(bits, le);
        out.append(char(0x1F)).append(le, 8);
        return;
    }
    case TToken::okBoolean:
        out.append(char(0x1D)).append(char(token.Text.toUpper() == u"TRUE" ? 1 : 0));
        return;
    case TToken::okString: {
        // The outer quotes go first, then each doubled quote becomes one. "say ""hi""" turns into
        // say "hi", 8 characters, and only that final length is held to 255, the most its single
        // length byte can carry.
        QString text = token.Text.mid(1, token.Text.size() - 2);
        text.replace(QLatin1String("\"\""), QLatin1String("\""));
        if (text.size() > 255)
            throw EXLSError(10);
        out.append(char(0x17)).append(char(text.size())).append(char(0x01));
        out.append(WideToBytes(text));
        return;
    }
    case TToken::okCellRef: {
        TCellRef c;
        ParseCellRef(token.Text, c);
        out.append(char(0x44));
        PutCell(out, c);
        return;
    }
    case TToken::okAreaRef: {
        TAreaRef a;
        ParseAreaRef(token.Text, a);
        if (a.FirstRow == a.LastRow && a.FirstColumn == a.LastColumn) {
            // A1:A1 is the cell A1, with the marks of the first corner.
            out.append(char(0x44));
            PutCell(out, TCellRef{a.FirstRow, a.FirstColumn, quint8(a.AbsoluteMarks & 3)});
            return;
        }
        out.append(char(0x25));
        PutArea(out, a);
        return;
    }
    case TToken::okCellRef3D: {
        TCellCoord3D c;
        ParseCellRef3D(token.Text, c);
        out.append(char(0x5A));
        // The sheet's index comes before the cell. An unknown sheet throws here, and the bytes
        // gathered so far are dropped with Compile's local array.
        PutWord(out, quint16(SheetIndex(c.SheetName)));
        PutCell(out, c.Cell);
        return;
    }
    case TToken::okAreaRef3D: {
        TRangeRect3D a;
        ParseAreaRef3D(token.Text, a);
        out.append(char(0x3B));
        PutWord(out, quint16(SheetIndex(a.SheetName)));
        PutArea(out, a.Area);
        return;
    }
    case TToken::okNone:
        break;
    }
}

} // namespace Xls
