#pragma once

// The formula compiler: turns the formula text of a cell ("=SUM(A1:B2;3)") into the BIFF8
// token bytes of a FORMULA record. TRPNParser splits the text into tokens and orders them in
// reverse-Polish order; TXLSFormulaParser classifies the tokens, supplies the operators and
// the worksheet functions (also used by the text builder) and encodes the tokens.
//
// The notation: ";" between function arguments, the decimal separator of the process's
// format settings, A1 references with "$" marks, 'Sheet name'!A1 for other sheets, strings in
// double quotes with "" for a quote. Operators: + - * / < <= = >= > <>, all binary;
// operators of equal precedence group from the left (1-2-3 is -4). There is no unary minus.
//
// Failures: EXLSError 8 for a word no rule knows, an unknown sheet, or a text that is not a
// whole formula (unbalanced parentheses, an operator without its operands, an empty argument,
// a separator outside a function); 10 for a string constant over 255 characters. A failed
// compile gives no bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Xls {

/// One worksheet function: its name, its number in the file format and its argument count
/// (-1: variable).
struct TXLSFunctionRec
{
    const char *Name;
    quint16 Number;
    int ArgCount;
};

/// The 69 worksheet functions, in table order.
const std::vector<TXLSFunctionRec> &XLSFunctions();
/// The function of number \a number, or nullptr.
const TXLSFunctionRec *FindXLSFunction(quint16 number);

/// One token of a formula text.
struct TToken
{
    enum TKind : quint8 { tkOperator = 0, tkFunction = 1, tkOperand = 2, tkSeparator = 3 };
    enum TOperandKind {
        okNone = 0, okNumber = 1, okCellRef = 2, okAreaRef = 3, okString = 4, okCellRef3D = 5,
        okAreaRef3D = 6, okBoolean = 7
    };

    TKind Kind = tkOperand;
    TOperandKind OperandKind = okNone;
    QString Text;
    int Precedence = 0;
    int SeparatorCount = 0;   ///< functions: their arguments less one
    int ParenDepth = 0;       ///< functions: parentheses open since the name
    int ArgumentCount = 0;    ///< functions: set when the function is closed
};

/// Splits a formula text into tokens and orders them in reverse-Polish order, checking that
/// the result is a whole expression.
class TRPNParser
{
public:
    /// Classifies a new token (sets its kind, precedence and operand kind); raises for a
    /// token it does not know.
    std::function<void(TToken &)> OnToken;

    /// Fills the output with the tokens of \a text in reverse-Polish order. \a operators are
    /// the operator texts (one or two characters); \a quote opens and closes strings.
    void Parse(const QString &text, const QStringList &operators, QChar quote,
               QChar decimalSeparator);
    int TokenCount() const { return int(m_output.size()); }
    const TToken &Tokens(int index) const { return m_output.at(size_t(index)); }
    void Clear();

private:
    void Tokenize(const QString &text, const QStringList &operators, QChar quote,
                  QChar decimalSeparator);
    void Emit(QString &current);
    void Convert();

    std::vector<TToken> m_infix;
    std::vector<TToken> m_output;
};

/// The formula compiler of one workbook: the names of its sheets in order give the reference
/// index of references to another sheet.
class TXLSFormulaParser
{
public:
    explicit TXLSFormulaParser(const QStringList &sheetNames,
                               QChar decimalSeparator = QLatin1Char('.'));
    ~TXLSFormulaParser();

    /// The token bytes of \a formula (a leading "=" is dropped); empty for an empty text.
    QByteArray Compile(const QString &formula);

private:
    void Classify(TToken &token) const;
    void Encode(const TToken &token, QByteArray &out) const;
    int SheetIndex(const QString &name) const;

    QStringList m_sheetNames;
    QChar m_decimalSeparator;
    TRPNParser m_parser;
};

} // namespace Xls
