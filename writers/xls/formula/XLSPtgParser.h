#pragma once

// The formula text builder: turns the BIFF8 token bytes of a formula back into the text the
// compiler (XLSFormula) reads, so that formulas of a workbook that was read can be written
// again. Shared formulas (one token list for an area of cells) are kept per sheet and resolved
// against the position of each cell that uses them.
//
// Where the tokens carry no parenthesis the text gets the ones the operators' precedence
// needs (tokens A1 B1 C1 + - become A1-(B1+C1)). Tokens outside the compiler's language
// (unary minus, "&", "^", "%", names, error constants, missing arguments, array and external
// references, functions outside its table) make the text fail: the caller decides.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Xls {

/// One shared formula: the area of cells it serves and its token bytes.
struct TXLSSharedFormula
{
    quint16 SheetIndex = 0;
    quint16 FirstRow = 0;
    quint16 LastRow = 0;
    quint8 FirstColumn = 0;
    quint8 LastColumn = 0;
    QByteArray Tokens;
};

class TXLSSharedFormulas
{
public:
    /// Keeps the shared formula of a SHRFMLA record body; false for a body too short.
    bool Add(int sheetIndex, const QByteArray &body);
    /// The tokens of the first shared formula of \a sheetIndex whose area holds the cell, or
    /// empty.
    QByteArray Find(int sheetIndex, int row, int column) const;
    int Count() const { return int(m_items.size()); }

private:
    std::vector<TXLSSharedFormula> m_items;
};

class TPtgParser
{
public:
    /// \a sheetNames: the workbook's sheets in order; \a referenceSheets: per reference index
    /// of the workbook (its EXTERNSHEET entries) the sheet it names, or -1 for a reference
    /// the text cannot name (another workbook, several sheets, a deleted sheet).
    TPtgParser(const QStringList &sheetNames, const std::vector<int> &referenceSheets,
               QChar decimalSeparator = QLatin1Char('.'));

    /// Builds the text of \a tokens for the cell (\a row, \a column) of sheet \a sheetIndex;
    /// \a options are the FORMULA record's option flags (bit 3: the cell uses a shared
    /// formula). Answers 0 with the text in ResultText (no leading "="), or -1.
    int GetFormulaText(int sheetIndex, int row, const QByteArray &tokens, quint16 options,
                       int column);
    const QString &ResultText() const { return m_result; }
    TXLSSharedFormulas &SharedFormulas() { return m_shared; }

private:
    bool Build(const QByteArray &tokens);
    QString CellText(quint16 row, quint16 columnWord, bool relativeToBase) const;
    bool SheetPrefix(quint16 referenceIndex, QString &prefix) const;

    QStringList m_sheetNames;
    std::vector<int> m_referenceSheets;
    QChar m_decimalSeparator;
    int m_baseRow = 0;
    int m_baseColumn = 0;
    QString m_result;
    TXLSSharedFormulas m_shared;
};

} // namespace Xls
