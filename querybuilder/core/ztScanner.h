#pragma once

// Base of the dialect scanners: character reading with line-end folding and position
// bookkeeping, the up-front tokenising of a whole text and token access by index. A dialect
// scanner fills in Init (ignore set, start table), NextToken (its DFA and comment readers) and
// CheckLiteral (its keyword list). Positions, columns and lengths count UTF-16 code units.

#include "querybuilder/core/ztUpdatable.h"

#include <QString>

#include <array>
#include <vector>

namespace Qb {

/// One token. Kind 0 is the end of the text, whose text is "EOF".
struct TztToken
{
    int Kind = 0;
    int Position = 0;   ///< 0-based index of the first character
    int Column = 1;     ///< 1-based: Position - line start + 1
    int Line = 1;       ///< 1-based
    QString Text;       ///< as written
};

/// The text being scanned.
class TztBuffer
{
public:
    void SetText(const QString &text);
    /// The character at the read position (then the position advances), or -1 at the end.
    int ReadChar();
    int PeekChar() const;
    void SetPosition(int position);
    int Position() const { return m_position; }
    int Length() const { return m_length; }
    /// Characters from \a from up to, not including, \a to.
    QString GetText(int from, int to) const;
    /// The whole text, as set.
    const QString &Text() const { return m_chars; }

private:
    QString m_chars;
    int m_length = 0;
    int m_position = 0;
};

/// Start states of the characters that begin tokens; every other character (and the end of
/// the text) gets the default state.
class TztStartTable
{
public:
    int AddPair(char16_t character, int state);
    int IndexOfChar(char16_t character) const;
    int GetState(int character) const;
    void SetState(char16_t character, int state);
    int DefaultState = 0;

private:
    std::vector<char16_t> m_chars;
    std::vector<int> m_states;
};

/// A set of 16-bit characters, one byte per character.
class TztCharSet
{
public:
    TztCharSet() { m_members.fill(0); }
    bool Contains(int character) const
    {
        return character >= 0 && character < 65536 && m_members[size_t(character)] != 0;
    }
    void SetMember(int character, bool value)
    {
        if (character >= 0 && character < 65536)
            m_members[size_t(character)] = value ? 1 : 0;
    }

private:
    std::array<unsigned char, 65536> m_members;
};

class TztBaseScanner : public TztObject
{
public:
    TztBaseScanner();
    ~TztBaseScanner() override;

    /// Runs Init; the scanner classes' factory calls it right after construction.
    void Initialize();

    /// Tokenises the whole text; the token list then ends with the end token (kind 0).
    void Scan(const QString &text);
    int GetTokenCount() const { return int(m_tokens.size()); }
    /// The token at \a index; any index outside the list gives the end token.
    const TztToken &GetToken(int index) const
    {
        return index >= 0 && size_t(index) < m_tokens.size() ? m_tokens[size_t(index)]
                                                             : m_tokens.back();
    }
    int KindAt(int index) const { return GetToken(index).Kind; }

    bool SkipComments = true;
    bool SkipBlanks = true;

protected:
    virtual void CheckLiteral(TztToken &token) = 0;
    virtual TztToken NextToken() = 0;
    virtual void Init() = 0;

    /// Moves to the next character: CR LF, a lone CR and a lone LF each arrive as one CR and
    /// count one line; pending line breaks (from a skipped comment) arrive first.
    void NextChar();
    /// A new token at the current position (kind 0, empty text).
    TztToken StartToken() const;
    /// The source text from \a from up to the current character, exactly as written (line
    /// breaks inside a quoted token keep their form).
    QString SourceText(int from) const;

    TztBuffer *m_buffer = nullptr;   // exists while Scan runs
    TztStartTable m_startTable;
    TztCharSet m_ignoreSet;
    int m_currentChar = -1;          // lower-cased, -1 at the end
    char16_t m_sourceChar = 0xFFFF;  // as written
    int m_position = -1;
    int m_line = 1;
    int m_lineStart = 0;
    int m_pendingLineBreaks = 0;
    int m_charStart = 0;             // index where the current character begins in the text

private:
    std::vector<TztToken> m_tokens;
};

/// The class reference of a scanner class: name and virtual constructor (which initialises).
struct TztScannerClass
{
    const char *Name;
    TztBaseScanner *(*Create)();
};

template <class T>
TztBaseScanner *NewScannerOf()
{
    auto *scanner = new T();
    scanner->Initialize();
    return scanner;
}

} // namespace Qb
