/*
 * Turns a text into a list of tokens that ends with an EOF token. Scan loads the text into a
 * buffer, reads one character ahead and calls NextToken until it returns kind 0. NextChar steps
 * through the buffer, folding case and line breaks and keeping the position and line that
 * StartToken stamps on a token. The buffer exists only while a scan runs, so outside one
 * SourceText returns an empty string.
 */
#include "querybuilder/core/ztScanner.h"

#include <algorithm>
#include <memory>

namespace Qb {

// ---- TztBuffer ----------------------------------------------------------------------------

void TztBuffer::SetText(const QString &text)
{
    m_chars = text;
    m_length = int(text.size());
    m_position = 0;
}

int TztBuffer::ReadChar()
{
    if (m_position >= m_length)
        return -1;
    return m_chars.at(m_position++).unicode();
}

int TztBuffer::PeekChar() const
{
    return m_position < m_length ? m_chars.at(m_position).unicode() : -1;
}

void TztBuffer::SetPosition(int position)
{
    if (position == m_position)
        return;
    m_position = position < 0 ? 0 : std::min(position, m_length);
}

QString TztBuffer::GetText(int from, int to) const
{
    // Clamping from first gives the second clamp a valid lower bound; a reversed range yields an
    // empty string.
    from = std::clamp(from, 0, m_length);
    to = std::clamp(to, from, m_length);
    return m_chars.mid(from, to - from);
}

// ---- TztStartTable ------------------------------------------------------------------------

int TztStartTable::AddPair(char16_t character, int state)
{
    if (m_chars.size() == m_chars.capacity()) {
        m_chars.reserve(m_chars.size() + 32);
        m_states.reserve(m_states.size() + 32);
    }
    // The two vectors run parallel, so both must grow together. Duplicates are not checked here:
    // lookup takes the first match, which would hide a later pair.
    m_chars.push_back(character);
    m_states.push_back(state);
    return int(m_chars.size()) - 1;
}

int TztStartTable::IndexOfChar(char16_t character) const
{
    for (size_t i = 0; i < m_chars.size(); ++i)
        if (m_chars[i] == character)
            return int(i);
    return -1;
}

int TztStartTable::GetState(int character) const
{
    if (character < 0 || character > 0xFFFF)
        return DefaultState;
    const int index = IndexOfChar(char16_t(character));
    return index < 0 ? DefaultState : m_states[size_t(index)];
}

void TztStartTable::SetState(char16_t character, int state)
{
    const int index = IndexOfChar(character);
    if (index < 0)
        AddPair(character, state);
    else
        m_states[size_t(index)] = state;
}

// ---- TztBaseScanner -----------------------------------------------------------------------

TztBaseScanner::TztBaseScanner()
{
    m_ignoreSet.SetMember(32, true);
    m_tokens.push_back(TztToken{0, 0, 1, 1, QStringLiteral("EOF")});
}

TztBaseScanner::~TztBaseScanner()
{
    delete m_buffer;
}

void TztBaseScanner::Initialize()
{
    Init();
}

void TztBaseScanner::NextChar()
{
    // A pending break leaves position and line count unchanged.
    if (m_pendingLineBreaks > 0) {
        m_currentChar = '\r';
        m_sourceChar = u'\r';
        m_charStart = m_buffer->Position();   // a pending break takes no room in the text
        --m_pendingLineBreaks;
        return;
    }
    m_charStart = m_buffer->Position();
    int c = m_buffer->ReadChar();
    ++m_position;
    // Only a real CR takes the LF after it along: two lone LFs are two line breaks.
    const bool realCR = c == '\r';
    // An LF directly before a CR stays an LF and the CR counts the line, so LF CR is one break,
    // not two.
    if (c == '\n' && m_buffer->PeekChar() != '\r')
        c = '\r';
    if (c == '\r') {
        if (realCR && m_buffer->PeekChar() == '\n') {
            m_buffer->ReadChar();
            ++m_position;
        }
        ++m_line;
        m_lineStart = m_position + 1;
    }
    m_sourceChar = char16_t(c & 0xFFFF);
    if (c != -1)
        m_currentChar = QChar(char16_t(c)).toLower().unicode();
    else
        m_currentChar = -1;
}

TztToken TztBaseScanner::StartToken() const
{
    TztToken token;
    token.Position = m_position;
    token.Column = m_position - m_lineStart + 1;
    token.Line = m_line;
    return token;
}

QString TztBaseScanner::SourceText(int from) const
{
    // The range stops before the current character, which is read ahead and not yet part of the
    // token.
    return m_buffer ? m_buffer->GetText(from, m_charStart) : QString();
}

void TztBaseScanner::Scan(const QString &text)
{
    delete m_buffer;
    m_buffer = new TztBuffer();
    m_buffer->SetText(text);
    // Starts at -1 because NextChar increments before use, giving the first character position 0.
    m_position = -1;
    m_line = 1;
    m_lineStart = 0;
    m_pendingLineBreaks = 0;
    NextChar();
    m_tokens.clear();
    try {
        for (;;) {
            TztToken token = NextToken();
            const bool end = token.Kind == 0;
            m_tokens.push_back(std::move(token));
            if (end)
                break;
        }
    } catch (...) {
        // A failed scan leaves a lone EOF token, as after construction, so the list is not empty
        // when the exception reaches the caller.
        m_tokens.clear();
        m_tokens.push_back(TztToken{0, 0, 1, 1, QStringLiteral("EOF")});
        delete m_buffer;
        m_buffer = nullptr;
        throw;
    }
    m_tokens.back().Text = QStringLiteral("EOF");
    delete m_buffer;
    m_buffer = nullptr;
}

} // namespace Qb
