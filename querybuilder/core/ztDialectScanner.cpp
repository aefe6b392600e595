/*
 * Splits SQL text into tokens using tables filled beforehand: keyword spellings, symbol kinds,
 * ignored characters, identifier characters and a start state per character. NextToken skips
 * blanks and comments, looks up the start state of the current character and lets ReadRule read
 * the token. The Read methods that take a token begin on its first character, stop on the first
 * one after it and set its kind. NextToken then cuts the text out of the source and looks
 * identifiers up among the keywords. Malformed input gives a token of kind NoSymbol.
 */
#include "querybuilder/core/ztDialectScanner.h"

namespace Qb {

// The spelling must be lower case, since CheckLiteral looks up the lower-cased token text. Adding
// a spelling again replaces its kind.
void TztDialectScanner::AddKeyword(const char *spelling, int kind)
{
    m_keywords.insert(QString::fromLatin1(spelling), kind);
}

void TztDialectScanner::SetStartStates(std::u16string_view characters, int rule)
{
    for (const char16_t c : characters)
        m_startTable.SetState(c, rule);
}

// Only characters below 128 have a place in the kind table; a higher one gets just its start rule,
// and ReadSymbol reports it as NoSymbol.
void TztDialectScanner::AddSymbol(char16_t character, int kind, int rule)
{
    if (character < 128)
        m_symbols[character] = kind;
    m_startTable.SetState(character, rule);
}

// The start rule matters when SkipBlanks is off: blanks then reach the start table instead of
// being skipped.
void TztDialectScanner::IgnoreControlsAndBlanks(int noTokenRule)
{
    for (int c = 1; c <= 0x20; ++c) {
        m_ignoreSet.SetMember(c, true);
        m_startTable.SetState(char16_t(c), noTokenRule);
    }
}

void TztDialectScanner::ReadSymbol(TztToken &token)
{
    const int c = m_currentChar;
    NextChar();
    // A table entry of 0 means no symbol, so 0 cannot serve as a symbol's kind.
    token.Kind = c >= 0 && c < 128 && m_symbols[c] ? m_symbols[c] : m_kinds.NoSymbol;
}

void TztDialectScanner::CheckLiteral(TztToken &token)
{
    // Keyword spellings are ASCII: the lower-cased text is compared as it is.
    const auto it = m_keywords.constFind(token.Text.toLower());
    if (it != m_keywords.constEnd())
        token.Kind = it.value();
}

// The loop repeats after each comment, so any mix of blanks and comments before a token is
// skipped. A "-" or "/" that opens no comment leaves the loop and is read as a token.
TztToken TztDialectScanner::NextToken()
{
    for (;;) {
        if (SkipBlanks)
            while (m_currentChar != -1 && m_ignoreSet.Contains(m_currentChar))
                NextChar();
        if (SkipComments && (m_currentChar == '-' || m_currentChar == '/') && SkipComment())
            continue;
        break;
    }
    TztToken token = StartToken();
    if (m_currentChar == -1)
        return token;   // kind 0; Scan names it "EOF"
    const int start = m_charStart;
    ReadRule(token, m_startTable.GetState(m_currentChar));
    // The text must be set before CheckLiteral, which reads it. Only tokens of kind Ident are
    // looked up, so a keyword spelling inside a string stays a string.
    token.Text = SourceText(start);
    if (token.Kind == m_kinds.Ident)
        CheckLiteral(token);
    return token;
}

void TztDialectScanner::TakeIdentifierChars()
{
    while (IsIdentifierChar(m_currentChar))
        NextChar();
}

void TztDialectScanner::ReadWord(TztToken &token)
{
    NextChar();
    TakeIdentifierChars();
    token.Kind = m_kinds.Ident;
}

void TztDialectScanner::ReadQuoted(TztToken &token, int close, int kind)
{
    token.Kind = ReadQuotedPart(close) ? kind : m_kinds.NoSymbol;
}

// For a letter that may prefix a string: N'abc' is one string token, while name is read on as a
// word.
void TztDialectScanner::ReadNationalStringOrWord(TztToken &token, int kind)
{
    NextChar();
    if (m_currentChar == '\'') {
        ReadQuoted(token, '\'', kind);
        return;
    }
    TakeIdentifierChars();
    token.Kind = m_kinds.Ident;
}

void TztDialectScanner::ReadNumberOrPoint(TztToken &token)
{
    if (m_currentChar == '.')
        ReadPoint(token);
    else
        ReadNumber(token);
}

// Reads a word whose first letter may begin "end-exec". "else" and "ending" fall back to plain
// words, and "end" alone stays an identifier that CheckLiteral can turn into a keyword. Once the
// "-" is read there is no way back to a word.
void TztDialectScanner::ReadWordOrEndExec(TztToken &token, int endExecKind)
{
    token.Kind = m_kinds.Ident;
    NextChar();
    for (const int expected : {'n', 'd'}) {
        if (m_currentChar != expected) {
            TakeIdentifierChars();
            return;
        }
        NextChar();
    }
    if (m_currentChar != '-') {
        TakeIdentifierChars();
        return;
    }
    NextChar();
    for (const int expected : {'e', 'x', 'e', 'c'}) {
        if (m_currentChar != expected) {
            token.Kind = m_kinds.NoSymbol;   // "end-" and anything else breaks off
            return;
        }
        NextChar();
    }
    token.Kind = endExecKind;
}

// Returns false when the text ends before the closing quote. In 'it''s' the second quote is
// followed by another, so both are passed over and reading goes on to the last one. Only the
// closing character can be doubled, as in [a]]b].
bool TztDialectScanner::ReadQuotedPart(int close)
{
    NextChar();   // the opening quote
    for (;;) {
        if (m_currentChar == -1)
            return false;
        if (int(m_sourceChar) == close) {
            NextChar();
            if (m_currentChar != -1 && int(m_sourceChar) == close) {
                NextChar();   // a doubled closing character stands for one
                continue;
            }
            return true;
        }
        NextChar();
    }
}

// 0x1F is a hex number, 12 an integer, and 12. as well as 1.5e-3 are real. 0x without a hex digit
// and 1e without an exponent digit give NoSymbol. Letters that do not continue the number are left
// for the next token.
void TztDialectScanner::ReadNumber(TztToken &token)
{
    const bool zero = m_currentChar == '0';
    NextChar();
    if (zero && m_currentChar == 'x') {
        NextChar();
        if (!IsHexDigit(m_currentChar)) {
            token.Kind = m_kinds.NoSymbol;
            return;
        }
        while (IsHexDigit(m_currentChar))
            NextChar();
        token.Kind = m_kinds.HexNumber;
        return;
    }
    while (IsDigit(m_currentChar))
        NextChar();
    token.Kind = m_kinds.IntNumber;
    if (m_currentChar == '.') {
        NextChar();
        token.Kind = m_kinds.RealNumber;
        while (IsDigit(m_currentChar))
            NextChar();
    }
    if (m_currentChar == 'e') {
        NextChar();
        if (m_currentChar == '+' || m_currentChar == '-')
            NextChar();
        if (!IsDigit(m_currentChar)) {
            token.Kind = m_kinds.NoSymbol;
            return;
        }
        while (IsDigit(m_currentChar))
            NextChar();
        token.Kind = m_kinds.RealNumber;
    }
}

// Tells .5 or .5e2 (real numbers) from a separating dot.
void TztDialectScanner::ReadPoint(TztToken &token)
{
    NextChar();
    if (IsDigit(m_currentChar)) {
        token.Kind = m_kinds.RealNumber;
        while (IsDigit(m_currentChar))
            NextChar();
        if (m_currentChar == 'e') {
            NextChar();
            if (m_currentChar == '+' || m_currentChar == '-')
                NextChar();
            if (!IsDigit(m_currentChar)) {
                token.Kind = m_kinds.NoSymbol;
                return;
            }
            while (IsDigit(m_currentChar))
                NextChar();
        }
        return;
    }
    // A negative DotStar kind turns the combined token off: the dot is then returned alone and "*"
    // is left for the next token.
    if (m_currentChar == '*' && m_kinds.DotStar >= 0) {
        NextChar();
        token.Kind = m_kinds.DotStar;
        return;
    }
    token.Kind = m_kinds.Dot;
}

// Accepts {d '...'}, {t '...'} and {ts '...'}, with an optional n before the string. At most one
// blank is allowed at each optional place, so two in a row break it off.
void TztDialectScanner::ReadOdbcEscape(TztToken &token)
{
    // Set first so that each early return below leaves the token marked as malformed.
    token.Kind = m_kinds.NoSymbol;
    NextChar();   // "{"
    auto optionalBlank = [&] {
        if (IsBlank(m_currentChar))
            NextChar();
    };
    optionalBlank();
    if (m_currentChar != 'd' && m_currentChar != 't')
        return;
    const bool time = m_currentChar == 't';
    NextChar();
    if (time && m_currentChar == 's')
        NextChar();
    optionalBlank();
    if (m_currentChar == 'n')
        NextChar();
    if (m_currentChar != '\'' || !ReadQuotedPart('\''))
        return;
    optionalBlank();
    if (m_currentChar != '}')
        return;
    NextChar();
    token.Kind = m_kinds.OdbcDateTime;
}

// To be called on "<", ">" or "!" only: the branches after the first two take the first character
// to be "!". The kinds keep <> (Ne) and != (Ne2) apart.
void TztDialectScanner::ReadComparison(TztToken &token)
{
    const int first = m_currentChar;
    NextChar();
    const int next = m_currentChar;
    auto two = [&](int kind) {
        NextChar();
        token.Kind = kind;
    };
    if (first == '<') {
        if (next == '>')
            two(m_kinds.Ne);
        else if (next == '=')
            two(m_kinds.Le);
        else
            token.Kind = m_kinds.Lt;
    } else if (first == '>') {
        if (next == '=')
            two(m_kinds.Ge);
        else
            token.Kind = m_kinds.Gt;
    } else if (next == '=') {
        two(m_kinds.Ne2);
    } else if (next == '>') {
        two(m_kinds.NotGt);
    } else if (next == '<') {
        two(m_kinds.NotLt);
    } else {
        token.Kind = m_kinds.NoSymbol;   // a lone "!"
    }
}

// A single "|" is no operator here and gives NoSymbol.
void TztDialectScanner::ReadDoubleBar(TztToken &token)
{
    NextChar();
    if (m_currentChar != '|') {
        token.Kind = m_kinds.NoSymbol;
        return;
    }
    NextChar();
    token.Kind = m_kinds.Concat;
}

// Only adds members, so characters from an earlier call stay in the set. The extra characters are
// read byte by byte and should be ASCII.
void TztDialectScanner::SetIdentifierChars(const char *extra)
{
    m_identifierChars.SetMember(0, true);
    m_identifierChars.SetMember('_', true);
    for (const char *c = extra; *c; ++c)
        m_identifierChars.SetMember(*c, true);
    for (int c = '0'; c <= '9'; ++c)
        m_identifierChars.SetMember(c, true);
    for (int c = 'a'; c <= 'z'; ++c)
        m_identifierChars.SetMember(c, true);
    for (int c = 'A'; c <= 'Z'; ++c)
        m_identifierChars.SetMember(c, true);
    // Everything from 0x7E up counts, so letters outside ASCII can stand in unquoted names.
    for (int c = 0x7E; c < 0x10000; ++c)
        m_identifierChars.SetMember(c, true);
}

bool TztDialectScanner::SkipComment()
{
    if (m_currentChar == '-')
        return SkipLineComment();
    if (m_currentChar == '/')
        return SkipBlockComment();
    return false;
}

bool TztDialectScanner::SkipLineComment()
{
    // Peeks without consuming, so a single "-" is still there for NextToken to read.
    if (m_buffer->PeekChar() != '-')
        return false;
    while (m_currentChar != -1 && m_currentChar != '\r')
        NextChar();
    return true;   // the line break is an ignored character; at the end the next token is eof
}

bool TztDialectScanner::SkipBlockComment()
{
    if (m_buffer->PeekChar() != '*')
        return false;
    NextChar();
    NextChar();
    int depth = 1;
    while (m_currentChar != -1) {
        if (m_currentChar == '*') {
            NextChar();
            if (m_currentChar == '/') {
                NextChar();
                if (--depth == 0)
                    return true;
            }
            continue;   // "**/" closes: the character after "*" is examined in turn
        }
        if (BlockCommentsNest && m_currentChar == '/') {
            NextChar();
            if (m_currentChar == '*') {
                NextChar();
                ++depth;
            }
            continue;
        }
        NextChar();
    }
    return true;   // open at the end: the rest of the text is swallowed
}

} // namespace Qb
