/*
 * Rebuilds formula text by running the token bytes through a stack of text fragments, each holding
 * the precedence of its outermost operator so that parentheses go in only where they are needed.
 * GetFormulaText stores the cell's position, swaps in the shared token list when the option bit
 * asks for it, and hands the bytes to Build. Build calls CellText and SheetPrefix for references
 * and sets the result only after the whole list has been read. Shared formulas must therefore be
 * added before the cells that use them are built.
 */
#include "writers/xls/formula/XLSPtgParser.h"

#include "writers/xls/formula/XLSFormula.h"
#include "writers/xls/formula/XLSReferences.h"
#include "writers/xls/support/XLSSupport.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace Xls {

// ---- TXLSSharedFormulas ----

bool TXLSSharedFormulas::Add(int sheetIndex, const QByteArray &body)
{
    // First row, last row, first column, last column, a reserved byte, the use count and the
    // token length, then the tokens.
    if (body.size() < 10)
        return false;
    // The length check above covers these fixed offsets: rows are 16-bit at 0 and 2, columns
    // single bytes at 4 and 5. Everything from offset 10 on is kept as tokens.
    const char *d = body.constData();
    m_items.push_back(TXLSSharedFormula{quint16(sheetIndex), qFromLittleEndian<quint16>(d),
                                        qFromLittleEndian<quint16>(d + 2), quint8(d[4]),
                                        quint8(d[5]), body.mid(10)});
    return true;
}

QByteArray TXLSSharedFormulas::Find(int sheetIndex, int row, int column) const
{
    // Area bounds are inclusive at both ends. Where areas overlap, the one added first wins.
    for (const TXLSSharedFormula &f : m_items)
        if (f.SheetIndex == sheetIndex && row >= f.FirstRow && row <= f.LastRow
            && column >= f.FirstColumn && column <= f.LastColumn)
            return f.Tokens;
    return QByteArray();
}

// ---- TPtgParser ----

TPtgParser::TPtgParser(const QStringList &sheetNames, const std::vector<int> &referenceSheets,
                       QChar decimalSeparator)
    : m_sheetNames(sheetNames), m_referenceSheets(referenceSheets),
      m_decimalSeparator(decimalSeparator)
{
}

int TPtgParser::GetFormulaText(int sheetIndex, int row, const QByteArray &tokens,
                               quint16 options, int column)
{
    // Clearing first means a failed call leaves ResultText empty instead of showing the previous
    // cell's formula.
    m_result.clear();
    m_baseRow = row;
    m_baseColumn = column;
    QByteArray bytes = tokens;
    // With this bit set the caller's tokens are ignored. An empty answer means failure here,
    // whether no area holds the cell or the matching entry has no tokens.
    if (options & 0x0008) {
        bytes = m_shared.Find(sheetIndex, row, column);
        if (bytes.isEmpty())
            return -1;   // a cell of a shared formula that is not there
    }
    return Build(bytes) ? 0 : -1;
}

QString TPtgParser::CellText(quint16 row, quint16 columnWord, bool relativeToBase) const
{
    // A set bit means relative, so it suppresses the "$". The low byte of the same word is the
    // column.
    const bool columnRelative = columnWord & 0x4000;
    const bool rowRelative = columnWord & 0x8000;
    int column = columnWord & 0xFF;
    int r = row;
    if (relativeToBase) {
        // Offsets from the cell: 0xFFFF is the row above, 0xFF the column to the left.
        if (rowRelative)
            r = (m_baseRow + row) % 65536;
        // The modulo makes large offsets act as negative ones: base column 2 with 0xFF gives 257 %
        // 256 = 1, one column to the left. Absolute parts skip this and keep their stored value.
        if (columnRelative)
            column = (m_baseColumn + column) % 256;
    }
    return (columnRelative ? QString() : QStringLiteral("$")) + ColumnLetters(column)
           + (rowRelative ? QString() : QStringLiteral("$")) + QString::number(r + 1);
}

bool TPtgParser::SheetPrefix(quint16 referenceIndex, QString &prefix) const
{
    // Two lookups, each with its own bounds check: reference index to sheet number, then sheet
    // number to name. A sheet of -1 fails here, and the prefix is left untouched on failure.
    if (referenceIndex >= m_referenceSheets.size())
        return false;
    const int sheet = m_referenceSheets[referenceIndex];
    if (sheet < 0 || sheet >= m_sheetNames.size())
        return false;
    // Always quoted, each quote inside doubled, as the compiler reads sheet names.
    prefix = WideQuotedStr(m_sheetNames[sheet], u'\'') + QLatin1Char('!');
    return true;
}

bool TPtgParser::Build(const QByteArray &tokens)
{
    // An evaluation stack of texts with the precedence of their outermost operator.
    constexpr int kAtom = 100;
    // kAtom is above every operator precedence, so an entry carrying it is never put in
    // parentheses by an operator.
    struct TEntry
    {
        QString Text;
        int Precedence;
    };
    std::vector<TEntry> stack;
    const auto *d = reinterpret_cast<const uchar *>(tokens.constData());
    const qsizetype n = tokens.size();
    qsizetype pos = 0;
    // Tests that the payload still to be read lies within the tokens. It must come before any read
    // through word or d[pos], since neither checks bounds.
    auto has = [&](qsizetype count) { return pos + count <= n; };
    auto word = [&](qsizetype at) { return qFromLittleEndian<quint16>(d + at); };
    // Replaces the top args entries by one call, walking from the deepest so the arguments keep
    // their order: with A1, B1, 3 on the stack and two arguments, A1 stays below NAME(B1;3). Zero
    // arguments give NAME(); a negative count fails.
    auto function = [&](const QString &name, int args) {
        if (args < 0 || qsizetype(stack.size()) < args)
            return false;
        QStringList list;
        for (auto it = stack.end() - args; it != stack.end(); ++it)
            list << it->Text;
        stack.resize(stack.size() - size_t(args));
        stack.push_back(TEntry{name + QLatin1Char('(') + list.join(QLatin1Char(';'))
                                   + QLatin1Char(')'),
                               kAtom});
        return true;
    };

    while (pos < n) {
        const uchar ptg = d[pos++];
        switch (ptg) {
        case 0x03: case 0x04: case 0x05: case 0x06:
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: {
            // Indexed by the token value itself; the nullptr slots belong to values that have no
            // case label here.
            static const char *const signs[] = {nullptr, nullptr, nullptr, "+", "-", "*", "/",
                                                nullptr, nullptr, "<", "<=", "=", ">=", ">",
                                                "<>"};
            const int precedence = ptg <= 0x04 ? 40 : ptg <= 0x06 ? 50 : 35;
            if (stack.size() < 2)
                return false;
            // The right operand was pushed last, so it comes off first; swapping the two pops
            // would reverse subtraction, division and comparisons.
            TEntry right = stack.back();
            stack.pop_back();
            TEntry left = stack.back();
            stack.pop_back();
            // Operators group from the left: a right operand of equal precedence needs
            // parentheses, a left one only when it binds weaker.
            if (left.Precedence < precedence)
                left.Text = QLatin1Char('(') + left.Text + QLatin1Char(')');
            // For A1 B1 C1 - - the right text B1-C1 has precedence 40, equal to the operator's,
            // and gives A1-(B1-C1). For A1 B1 - C1 - the equal left side stays bare: A1-B1-C1.
            if (right.Precedence <= precedence)
                right.Text = QLatin1Char('(') + right.Text + QLatin1Char(')');
            stack.push_back(TEntry{left.Text + QLatin1String(signs[ptg]) + right.Text,
                                   precedence});
            break;
        }
        // An explicit parenthesis turns its operand into an atom, so a following operator adds no
        // second pair: A1 B1 + ( ) C1 * gives (A1+B1)*C1.
        case 0x15:
            if (stack.empty())
                return false;
            stack.back() = TEntry{QLatin1Char('(') + stack.back().Text + QLatin1Char(')'),
                                  kAtom};
            break;
        case 0x17: {
            if (!has(2))
                return false;
            const int count = d[pos];
            const bool wide = d[pos + 1] & 0x01;
            pos += 2;
            const qsizetype bytes = wide ? 2 * count : count;
            if (!has(bytes))
                return false;
            // The view starts one byte back so that it includes the flag byte, which tells the
            // decoder the character width. Three wide characters make a view of 7 bytes.
            const QByteArrayView flagged = QByteArrayView(tokens).sliced(pos - 1, 1 + bytes);
            pos += bytes;
            stack.push_back(TEntry{WideQuotedStr(FlaggedBytesToWide(flagged), u'"'), kAtom});
            break;
        }
        case 0x19: {
            if (!has(3))
                return false;
            const uchar options = d[pos];
            const quint16 data = word(pos + 1);
            pos += 3;
            if (options & 0x04) {   // choose: a jump table of data + 1 offsets follows
                // With data = 2 the table has 3 two-byte offsets, so 6 bytes are skipped. They add
                // nothing to the text, but left unread they would be taken for tokens.
                if (!has(2 * (qsizetype(data) + 1)))
                    return false;
                pos += 2 * (qsizetype(data) + 1);
            }
            if (options & 0x10) {   // a SUM of one argument
                if (!function(QStringLiteral("SUM"), 1))
                    return false;
            } else if (options & ~0x6F) {
                return false;
            }
            break;
        }
        case 0x1D:
            if (!has(1))
                return false;
            stack.push_back(TEntry{d[pos++] == 1 ? QStringLiteral("TRUE")
                                                 : QStringLiteral("FALSE"),
                                   kAtom});
            break;
        case 0x1E:
            if (!has(2))
                return false;
            stack.push_back(TEntry{QString::number(word(pos)), kAtom});
            pos += 2;
            break;
        case 0x1F: {
            if (!has(8))
                return false;
            double value;
            const quint64 bits = qFromLittleEndian<quint64>(d + pos);
            std::memcpy(&value, &bits, 8);
            pos += 8;
            // Infinities and NaN have no formula text, so they fail the build.
            if (!std::isfinite(value))
                return false;
            QString text = QString::number(value, 'g', 15).toUpper();
            text.replace(QLatin1Char('.'), m_decimalSeparator);
            // Precedence 0 is below every operator's, so a negative constant is bracketed beside
            // any of them: A1 and -5 under minus give A1-(-5).
            stack.push_back(TEntry{text, value < 0 ? 0 : kAtom});
            break;
        }
        case 0x21: case 0x41: case 0x61: {
            if (!has(2))
                return false;
            // This token carries no argument count, so the table supplies it. A function listed as
            // variable (-1) is refused by the helper.
            const TXLSFunctionRec *f = FindXLSFunction(word(pos));
            pos += 2;
            if (!f || !function(QLatin1String(f->Name), f->ArgCount))
                return false;
            break;
        }
        case 0x22: case 0x42: case 0x62: {
            if (!has(3))
                return false;
            // Here the count comes from the token, in the low seven bits. A function number with
            // its top bit set is rejected without a lookup.
            const int args = d[pos] & 0x7F;
            const quint16 number = word(pos + 1);
            pos += 3;
            const TXLSFunctionRec *f = (number & 0x8000) ? nullptr : FindXLSFunction(number);
            if (!f || !function(QLatin1String(f->Name), args))
                return false;
            break;
        }
        case 0x24: case 0x44: case 0x64:
        case 0x2C: case 0x4C: case 0x6C:
            if (!has(4))
                return false;
            // The three values of each row differ only in their high nibble and give the same
            // text. Low nibble 0x0C marks offsets from the base cell, 0x04 a stored position.
            stack.push_back(TEntry{CellText(word(pos), word(pos + 2), (ptg & 0x0F) == 0x0C),
                                   kAtom});
            pos += 4;
            break;
        case 0x25: case 0x45: case 0x65:
        case 0x2D: case 0x4D: case 0x6D: {
            if (!has(8))
                return false;
            const bool relative = (ptg & 0x0F) == 0x0D;
            // The payload holds both rows first, then both column words, so each corner pairs
            // words four bytes apart.
            stack.push_back(TEntry{CellText(word(pos), word(pos + 4), relative)
                                       + QLatin1Char(':')
                                       + CellText(word(pos + 2), word(pos + 6), relative),
                                   kAtom});
            pos += 8;
            break;
        }
        case 0x3A: case 0x5A: case 0x7A: {
            QString prefix;
            // The size test must stay first: the short circuit keeps word from reading past the
            // end.
            if (!has(6) || !SheetPrefix(word(pos), prefix))
                return false;
            stack.push_back(TEntry{prefix + CellText(word(pos + 2), word(pos + 4), false),
                                   kAtom});
            pos += 6;
            break;
        }
        case 0x3B: case 0x5B: case 0x7B: {
            QString prefix;
            if (!has(10) || !SheetPrefix(word(pos), prefix))
                return false;
            stack.push_back(TEntry{prefix + CellText(word(pos + 2), word(pos + 6), false)
                                       + QLatin1Char(':')
                                       + CellText(word(pos + 4), word(pos + 8), false),
                                   kAtom});
            pos += 10;
            break;
        }
        default:
            // The payload length of an unhandled token is not known here, so it cannot be skipped
            // to reach the next one.
            return false;
        }
    }
    // Leftover entries mean the tokens were not one expression. An empty token list is accepted
    // and yields an empty text.
    if (stack.size() > 1)
        return false;
    m_result = stack.empty() ? QString() : stack.front().Text;
    return true;
}

} // namespace Xls
