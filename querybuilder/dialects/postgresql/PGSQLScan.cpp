/*
 * Splits PostgreSQL text into tokens for the parser. Init ties first characters to start rules,
 * and ReadRule reads on from there and sets the kind of the token. The readers move with NextChar
 * or TakeUpTo, while RawAt looks ahead in the buffer without moving, so a dollar quote or an
 * operator run is measured before it is taken. A string constant continued over several lines is
 * gathered in m_joinedText, which NextToken then puts in place of the token's text.
 */
#include "querybuilder/dialects/postgresql/PGSQLScan.h"

namespace Qb {

namespace {

// Start rules: the first character of a token chooses one.
enum TPGSQLRule {
    prIdentifier = 1,
    prOperator,
    prQuotedIdent,
    prString,
    prDollar,
    prSymbol,
    prDot,
    prColon,
    prNumber,
    prBackquote,
    // The letters b, e, u, x and n have rules of their own because a quote right after them, or
    // "&" and a quote after u, makes a constant. Otherwise ReadRule goes on reading a name.
    prLetterB,
    prLetterE,
    prLetterU,
    prLetterX,
    prLetterN,   // N'..' national strings
    prInvalid
};

// The value is a function-local static, so it is built on the first call, even when several
// threads create scanners at once, and later calls return the same object.
const TztDialectKinds &Kinds()
{
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = pgIdent;
        k.IntNumber = pgIntNumber;
        k.RealNumber = pgRealNumber;
        k.Dot = pgDot;
        k.DotStar = pgDotStar;
        k.NoSymbol = pgInvalid;
        return k;
    }();
    return kinds;
}

// Maps a spelling to its token kind, with the words in lower case. The one-character entries at
// the end serve ReadOperatorRun: "=" becomes pgEq there, while ">=" has no entry and stays
// pgOperatorRun.
const TztDialectKeyword kKeywords[] = {
    {"notnull", pgNotnull},
    {"isnull", pgIsnull},
    {"is", pgIs},
    {"avg", pgAvg},
    {"min", pgMin},
    {"max", pgMax},
    {"sum", pgSum},
    {"count", pgCount},
    {"like", pgLike},
    {"between", pgBetween},
    {"in", pgIn},
    {"limit", pgLimit},
    {"offset", pgOffset},
    {"order", pgOrder},
    {"by", pgBy},
    {"asc", pgAsc},
    {"desc", pgDesc},
    {"nulls", pgNulls},
    {"first", pgFirst},
    {"last", pgLast},
    {"union", pgUnion},
    {"except", pgExcept},
    {"intersect", pgIntersect},
    {"all", pgAll},
    {"where", pgWhere},
    {"having", pgHaving},
    {"into", pgInto},
    {"temporary", pgTemporary},
    {"temp", pgTemp},
    {"table", pgTable},
    {"select", pgSelect},
    {"distinct", pgDistinct},
    {"group", pgGroup},
    {"as", pgAs},
    {"from", pgFrom},
    {"cross", pgCross},
    {"join", pgJoin},
    {"inner", pgInner},
    {"left", pgLeft},
    {"right", pgRight},
    {"full", pgFull},
    {"outer", pgOuter},
    {"on", pgOn},
    {"or", pgOr},
    {"and", pgAnd},
    {"not", pgNot},
    {"ilike", pgIlike},
    {"similar", pgSimilar},
    {"to", pgTo},
    {"escape", pgEscape},
    {"overlaps", pgOverlaps},
    {"true", pgTrue},
    {"false", pgFalse},
    {"null", pgNull},
    {"unknown", pgUnknown},
    {"some", pgSome},
    {"any", pgAny},
    {"exists", pgExists},
    {"char_length", pgCharLength},
    {"character_length", pgCharacterLength},
    {"octet_length", pgOctetLength},
    {"bit_length", pgBitLength},
    {"extract", pgExtract},
    {"timezone_hour", pgTimezoneHour},
    {"timezone_minute", pgTimezoneMinute},
    {"second", pgSecond},
    {"year", pgYear},
    {"month", pgMonth},
    {"day", pgDay},
    {"hour", pgHour},
    {"minute", pgMinute},
    {"bigint", pgBigint},
    {"int8", pgInt8},
    {"bigserial", pgBigserial},
    {"serial8", pgSerial8},
    {"int", pgInt},
    {"int4", pgInt4},
    {"integer", pgInteger},
    {"bool", pgBool},
    {"boolean", pgBoolean},
    {"box", pgBox},
    {"bytea", pgBytea},
    {"cidr", pgCidr},
    {"circle", pgCircle},
    {"date", pgDate},
    {"double", pgDouble},
    {"precision", pgPrecision},
    {"float8", pgFloat8},
    {"inet", pgInet},
    {"line", pgLine},
    {"lseg", pgLseg},
    {"macaddr", pgMacaddr},
    {"money", pgMoney},
    {"path", pgPath},
    {"point", pgPoint},
    {"polygon", pgPolygon},
    {"real", pgReal},
    {"float4", pgFloat4},
    {"smallint", pgSmallint},
    {"int2", pgInt2},
    {"serial", pgSerial},
    {"serial4", pgSerial4},
    {"text", pgText},
    {"time", pgTime},
    {"timetz", pgTimetz},
    {"timestamp", pgTimestamp},
    {"timestamptz", pgTimestamptz},
    {"bit", pgBit},
    {"varying", pgVarying},
    {"varbit", pgVarbit},
    {"char", pgChar},
    {"character", pgCharacter},
    {"interval", pgInterval},
    {"float", pgFloat},
    {"nchar", pgNchar},
    {"nvarchar", pgNvarchar},
    {"varchar", pgVarchar},
    {"binary", pgBinary},
    {"varbinary", pgVarbinary},
    {"decimal", pgDecimal},
    {"numeric", pgNumeric},
    {"without", pgWithout},
    {"with", pgWith},
    {"zone", pgZone},
    {"operator", pgOperator},
    {"case", pgCase},
    {"when", pgWhen},
    {"then", pgThen},
    {"else", pgElse},
    {"end", pgEnd},
    {"cast", pgCast},
    {"ada", pgAda},
    {"c", pgC},
    {"catalog_name", pgCatalogName},
    {"character_set_catalog", pgCharacterSetCatalog},
    {"character_set_name", pgCharacterSetName},
    {"character_set_schema", pgCharacterSetSchema},
    {"class_origin", pgClassOrigin},
    {"cobol", pgCobol},
    {"collation_catalog", pgCollationCatalog},
    {"collation_name", pgCollationName},
    {"collation_schema", pgCollationSchema},
    {"column_name", pgColumnName},
    {"command_function", pgCommandFunction},
    {"committed", pgCommitted},
    {"condition_number", pgConditionNumber},
    {"connection_name", pgConnectionName},
    {"constraint_catalog", pgConstraintCatalog},
    {"constraint_name", pgConstraintName},
    {"constraint_schema", pgConstraintSchema},
    {"cursor_name", pgCursorName},
    {"data", pgData},
    {"datetime_interval_code", pgDatetimeIntervalCode},
    {"datetime_interval_precision", pgDatetimeIntervalPrecision},
    {"dynamic_function", pgDynamicFunction},
    {"fortran", pgFortran},
    {"length", pgLength},
    {"message_length", pgMessageLength},
    {"message_octet_length", pgMessageOctetLength},
    {"message_text", pgMessageText},
    {"more", pgMore},
    {"mumps", pgMumps},
    {"name", pgName},
    {"nullable", pgNullable},
    {"number", pgNumber},
    {"pascal", pgPascal},
    {"pli", pgPli},
    {"repeatable", pgRepeatable},
    {"returned_length", pgReturnedLength},
    {"returned_octet_length", pgReturnedOctetLength},
    {"returned_sqlstate", pgReturnedSqlstate},
    {"row_count", pgRowCount},
    {"scale", pgScale},
    {"schema_name", pgSchemaName},
    {"serializable", pgSerializable},
    {"server_name", pgServerName},
    {"subclass_origin", pgSubclassOrigin},
    {"table_name", pgTableName},
    {"type", pgType},
    {"uncommitted", pgUncommitted},
    {"unnamed", pgUnnamed},    {"=", pgEq},
    {">", pgGt},
    {"<", pgLt},
    {"*", pgStar},
    {"+", pgPlus},
    {"-", pgMinus},
    {"/", pgSlash},
    {"%", pgPercent},
    {"^", pgCaret},
    {"$", pgDollar},
    {"?", pgQuestion},
};

// Init gives these characters the prOperator rule and IsOperatorChar tests against the same list.
// The two must agree, or ReadOperatorRun could start on a character it refuses and take nothing.
const char kOperatorChars[] = "!#%&*+-/<=>?@^|~";

bool IsOperatorChar(int c)
{
    // RawAt gives -1 past the end of the text, and that must end a run. The list itself is plain
    // ASCII.
    if (c <= 0 || c >= 128)
        return false;
    for (const char *p = kOperatorChars; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

/// A dollar-quote tag starts with a letter, "_" or a character from U+0080 up, and goes on
/// with digits too ("$1" is no tag).
bool IsTagStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsTagChar(int c)
{
    return IsTagStart(c) || (c >= '0' && c <= '9');
}

} // namespace

PGSQLScanner::PGSQLScanner() : TztDialectScanner(Kinds())
{
    BlockCommentsNest = true;
}

void PGSQLScanner::Init()
{
    IgnoreControlsAndBlanks(prInvalid);
    // A character without an entry of its own, such as a plain letter or "_", begins a word and
    // reaches ReadRule's default branch.
    m_startTable.DefaultState = prIdentifier;
    for (const char *p = kOperatorChars; *p; ++p)
        m_startTable.SetState(char16_t(*p), prOperator);
    m_startTable.SetState(u'"', prQuotedIdent);
    m_startTable.SetState(u'\'', prString);
    m_startTable.SetState(u'$', prDollar);
    // Outside a string these begin no token of the grammar, so each one becomes a pgInvalid token
    // of one character.
    for (char16_t c : {u'\\', u'{', u'}'})
        m_startTable.SetState(c, prInvalid);
    AddSymbol(u'(', pgLParen, prSymbol);
    AddSymbol(u')', pgRParen, prSymbol);
    AddSymbol(u',', pgComma, prSymbol);
    AddSymbol(u';', pgSemicolon, prSymbol);
    AddSymbol(u'[', pgLBracket, prSymbol);
    AddSymbol(u']', pgRBracket, prSymbol);
    m_startTable.SetState(u'.', prDot);
    m_startTable.SetState(u':', prColon);
    SetStartStates(u"0123456789", prNumber);
    m_startTable.SetState(u'`', prBackquote);
    m_startTable.SetState(u'b', prLetterB);
    m_startTable.SetState(u'e', prLetterE);
    m_startTable.SetState(u'u', prLetterU);
    m_startTable.SetState(u'x', prLetterX);
    m_startTable.SetState(u'n', prLetterN);

    for (int c = 'a'; c <= 'z'; ++c)
        m_identifierChars.SetMember(c, true);
    for (int c = 'A'; c <= 'Z'; ++c)
        m_identifierChars.SetMember(c, true);
    for (int c = '0'; c <= '9'; ++c)
        m_identifierChars.SetMember(c, true);
    m_identifierChars.SetMember('_', true);
    // "$" may stand inside a name, so "a$b" is one token, and the dollar signs in "a$$" do not
    // open a dollar quote.
    m_identifierChars.SetMember('$', true);
    // Covers the UTF-16 units from U+007F to U+FFFF, surrogate halves included, so a character
    // outside the basic plane does not split a name.
    for (int c = 0x7F; c < 0x10000; ++c)
        m_identifierChars.SetMember(c, true);

    AddKeywords(kKeywords);
}

TztToken PGSQLScanner::NextToken()
{
    // ReadStringConstant sets the flag while the base call below runs. A flag left over from the
    // previous token would give this one the wrong text.
    m_joined = false;
    TztToken token = TztDialectScanner::NextToken();
    if (m_joined) {
        // The stretch of the buffer behind a joined constant still holds the inner quotes and line
        // breaks, so the token gets the joined text instead.
        token.Text = m_joinedText;
        // ReadStringConstant only appends, so anything left here would stand in front of the next
        // joined constant.
        m_joinedText.clear();
    }
    return token;
}

// Reads one UTF-16 unit by its index in the buffer and leaves the scanner where it is. The -1
// outside the text fails the character tests of the look-ahead loops, which is what stops them at
// the end.
int PGSQLScanner::RawAt(int index) const
{
    const QString &text = m_buffer->Text();
    return index >= 0 && index < text.size() ? int(text.at(index).unicode()) : -1;
}

// Takes everything before index end, which itself stays untaken. It goes through NextChar step by
// step so that m_currentChar and m_charStart keep matching each other.
void PGSQLScanner::TakeUpTo(int end)
{
    while (m_currentChar != -1 && m_charStart < end)
        NextChar();
}

// Must start on the opening quote, with any prefix already taken. Returns true once the closing
// quote is taken and false if the text ends first. With backslash set, a backslash also protects
// the character after it. For 'ab', a line break and 'cd', the joined text becomes 'abcd'.
bool PGSQLScanner::ReadStringConstant(bool backslash)
{
    const QString &text = m_buffer->Text();
    // m_tokenStart lies before a prefix such as E or U&, so the first piece carries the prefix
    // into the joined text.
    int piece = m_tokenStart;   // where the text of the current piece starts
    for (;;) {
        NextChar();   // the opening quote
        for (;;) {
            // The rest of the text has been taken by now, so the caller's invalid token reaches to
            // the end of the input.
            if (m_currentChar == -1) {
                if (m_joined)
                    m_joinedText += text.mid(piece);
                return false;
            }
            // The backslash takes the next character with it, so the quote in E'a\'b' does not
            // close the constant. A backslash at the very end has nothing left to take.
            if (backslash && m_currentChar == '\\') {
                NextChar();
                if (m_currentChar != -1)
                    NextChar();
                continue;
            }
            if (m_currentChar != '\'') {
                NextChar();
                continue;
            }
            const int quoteAt = m_charStart;
            NextChar();
            if (m_currentChar == '\'') {
                NextChar();   // a doubled quote stands inside
                continue;
            }
            // Only white space that holds a line break continues the constant.
            int next = m_charStart;
            bool lineBreak = false;
            // Codes 1 to 32 count as white space. Only the look-ahead index moves, so blanks that
            // turn out not to join anything are still there for the next token.
            for (int c = RawAt(next); c >= 1 && c <= 32; c = RawAt(++next))
                lineBreak = lineBreak || c == '\n' || c == '\r';
            // Two constants on one line, as in 'a' 'b', stay two tokens, and so does a constant
            // followed by a line break and something other than a quote.
            if (!lineBreak || RawAt(next) != '\'') {
                if (m_joined)
                    m_joinedText += text.mid(piece, m_charStart - piece);
                return true;
            }
            // Leaves out the closing quote of this piece. The next piece starts behind its opening
            // quote, so only the outermost quotes remain in the joined text.
            m_joinedText += text.mid(piece, quoteAt - piece);
            m_joined = true;
            // Stops on the next opening quote, which the first NextChar of the outer loop then
            // takes.
            TakeUpTo(next);
            piece = next + 1;
            break;
        }
    }
}

// Tries to read a whole dollar-quoted string from the current "$". Nothing is taken unless the
// closing delimiter is found, so after a false result ReadRule can still read the "$" as a name or
// a symbol.
bool PGSQLScanner::ReadDollarQuoted()
{
    const int start = m_charStart;
    int end = start + 1;
    if (IsTagStart(RawAt(end)))
        while (IsTagChar(RawAt(end)))
            ++end;
    if (RawAt(end) != '$')
        return false;
    const QString &text = m_buffer->Text();
    // The delimiter includes both dollar signs. With $fn$ at index 10, end is 13 and the length is
    // 4; with $$ the length is 2.
    const QStringView delimiter = QStringView(text).mid(start, end - start + 1);
    // The search begins behind the opening delimiter, so that one cannot match itself. It respects
    // case and the full tag: neither $Fn$ nor $$ closes a string opened by $fn$.
    const qsizetype close = text.indexOf(delimiter, end + 1);
    if (close < 0)
        return false;
    TakeUpTo(int(close + delimiter.size()));
    return true;
}

// Measures the run first and takes it in one go at the end, because both the comment test and the
// sign rule can shorten it.
void PGSQLScanner::ReadOperatorRun(TztToken &token)
{
    const int start = m_charStart;
    int end = start;
    for (int c = RawAt(end); IsOperatorChar(c); c = RawAt(++end)) {
        const int next = RawAt(end + 1);
        // The first character is exempt, so a run never becomes empty. In "+--x" the run is "+",
        // and the comment is left for the next token.
        if (end > start && ((c == '-' && next == '-') || (c == '/' && next == '*')))
            break;   // a comment begins: the run ends before it
    }
    // A longer run gives up a trailing "+" or "-" unless it holds a character that only
    // operators outside the standard ones use ("a=-1" is a = -1).
    if (end - start > 1 && (RawAt(end - 1) == '+' || RawAt(end - 1) == '-')) {
        // "@-" contains "@" and stays whole, while "=-" has no such character and shrinks to "=".
        bool keep = false;
        for (int i = start; i < end && !keep; ++i)
            keep = QStringView(u"~!@#^&|`?%").contains(QChar(char16_t(RawAt(i))));
        // Several signs can go, but one character has to remain: "*+-" becomes "*" and "+-"
        // becomes "+".
        if (!keep)
            while (end - start > 1 && (RawAt(end - 1) == '+' || RawAt(end - 1) == '-'))
                --end;
    }
    TakeUpTo(end);
    token.Kind = pgOperatorRun;
    const auto it = KeywordTable().constFind(m_buffer->GetText(start, end));
    if (it != KeywordTable().constEnd())
        token.Kind = it.value();
}

// Serves b'..' and x'..', which share the kind pgBitString. A wrong digit does not stop the
// reading: b'102' is taken up to its closing quote as one invalid token, so that quote cannot open
// a new string. An empty constant is valid.
void PGSQLScanner::ReadBitString(TztToken &token, bool hex)
{
    NextChar();   // the opening quote
    bool valid = true;
    while (m_currentChar != -1 && m_currentChar != '\'') {
        valid = valid && (hex ? IsHexDigit(m_currentChar)
                              : m_currentChar == '0' || m_currentChar == '1');
        NextChar();
    }
    if (m_currentChar == -1) {
        token.Kind = pgInvalid;
        return;
    }
    NextChar();
    token.Kind = valid ? pgBitString : pgInvalid;
}

void PGSQLScanner::ReadRule(TztToken &token, int rule)
{
    // Has to be set before any reader runs, since ReadStringConstant cuts its first piece from
    // here.
    m_tokenStart = m_charStart;
    switch (rule) {
    case prOperator:
        ReadOperatorRun(token);
        return;
    case prQuotedIdent:
        ReadQuoted(token, '"', pgQuotedIdent);
        return;
    case prString:
        token.Kind = ReadStringConstant(false) ? pgString : pgInvalid;
        return;
    case prDollar:
        if (ReadDollarQuoted()) {
            token.Kind = pgString;
            return;
        }
        NextChar();
        // "$1" is "$" and a number; "$abc" a name; "$" alone a symbol.
        if (!IsDigit(m_currentChar) && IsIdentifierChar(m_currentChar)) {
            TakeIdentifierChars();
            token.Kind = pgIdent;
        } else {
            token.Kind = pgDollar;
        }
        return;
    case prSymbol:
        ReadSymbol(token);
        return;
    case prDot:
        ReadPoint(token);
        return;
    case prColon:
        NextChar();
        token.Kind = pgColon;
        // The longer symbol wins, so "a::int" yields one pgDoubleColon and not two colons.
        if (m_currentChar == ':') {
            NextChar();
            token.Kind = pgDoubleColon;
        }
        return;
    case prNumber: {
        // Remembered before the digit is taken, because "x" only has a meaning right after a
        // leading 0, as in 0x'1F'.
        const bool zero = m_currentChar == '0';
        NextChar();
        if (zero && m_currentChar == 'x') {
            NextChar();
            // The kind stays invalid until the closing quote has been taken, so each early return
            // below leaves a pgInvalid token.
            token.Kind = pgInvalid;
            if (m_currentChar != '\'')
                return;
            NextChar();
            while (IsHexDigit(m_currentChar))
                NextChar();
            if (m_currentChar != '\'')
                return;
            NextChar();
            token.Kind = pgHexString;
            return;
        }
        while (IsDigit(m_currentChar))
            NextChar();
        token.Kind = pgIntNumber;
        // Digits after the point are optional: "1." is a real number just as "1.5" is.
        if (m_currentChar == '.') {
            NextChar();
            token.Kind = pgRealNumber;
            while (IsDigit(m_currentChar))
                NextChar();
        }
        if (m_currentChar == 'e') {
            NextChar();
            if (m_currentChar == '+' || m_currentChar == '-')
                NextChar();
            // An exponent needs at least one digit. "1e+" is taken whole as an invalid token,
            // while "1e5" is a real number even without a point.
            token.Kind = pgInvalid;
            if (!IsDigit(m_currentChar))
                return;
            while (IsDigit(m_currentChar))
                NextChar();
            token.Kind = pgRealNumber;
        }
        return;
    }
    case prBackquote:
        token.Kind = pgInvalid;
        NextChar();
        for (int i = 0; i < 2; ++i) {
            if (m_currentChar != '`')
                return;
            NextChar();
        }
        token.Kind = pgString;
        return;
    case prLetterB:
    case prLetterX:
    case prLetterE:
    case prLetterU:
    case prLetterN:
        // Once the letter is taken, the next character decides: b'01' goes on as a bit string,
        // while "border" goes on as a name.
        NextChar();
        if (m_currentChar == '\'') {
            if (rule == prLetterN)
                token.Kind = ReadStringConstant(false) ? pgString : pgInvalid;
            else if (rule == prLetterE)
                token.Kind = ReadStringConstant(true) ? pgEscapeString : pgInvalid;
            else if (rule == prLetterU)
                break;   // "u'" is the name u and a string
            else
                ReadBitString(token, rule == prLetterX);
            if (rule != prLetterU)
                return;
        }
        if (rule == prLetterU && m_currentChar == '&') {
            NextChar();
            if (m_currentChar != '\'') {
                token.Kind = pgInvalid;
                return;
            }
            // ReadStringConstant must start on the quote, so the "&" is taken first. A backslash
            // in this form does not protect a quote, hence false.
            token.Kind = ReadStringConstant(false) ? pgUnicodeString : pgInvalid;
            return;
        }
        TakeIdentifierChars();
        token.Kind = pgIdent;
        return;
    case prInvalid:
        NextChar();
        token.Kind = pgInvalid;
        return;
    // prIdentifier has no case of its own and arrives here.
    default:
        ReadWord(token);
        return;
    }
    // Reached only by the break above, for a u directly before a quote. A quote is no identifier
    // character, so the name is just u and the quote begins the next token.
    TakeIdentifierChars();
    token.Kind = pgIdent;
}

} // namespace Qb
