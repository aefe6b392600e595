/*
 * Reads MySQL text and collects the tables, views, procedures and functions it names, without
 * building a syntax tree. The constructor of the parser class turns the whole text into a token
 * vector; Run then walks it by recursive descent, from statements to queries, tables and
 * expressions. Names found on the way go into a private list, because some constructs are tried
 * one way, rolled back and read again. When the walk ends, at the end of the text or at the first
 * syntax error, the list goes to the result object, which unquotes the names, folds their case and
 * drops duplicates.
 */
#include "metadata/mysql/parser/MySQLParser.h"

#include "metadata/mysql/parser/MySQLLexer.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace Meta {

namespace {

// ---- Word sets ---------------------------------------------------------------------------

QSet<QByteArray> WordSet(const char *words)
{
    // The string literals of a call are joined before the split, so each piece but the last must
    // end in a space, or two words would fuse into one. simplified() turns runs of white space
    // into single spaces, so no empty entry gets in. That matters because a quoted name has an
    // empty Word and must not be found in these sets.
    QSet<QByteArray> set;
    for (const QByteArray &w : QByteArray(words).simplified().split(' '))
        set.insert(w);
    return set;
}

// Words that are never names without quotes (the server's reserved words that matter where
// a name may stand).
const QSet<QByteArray> &Reserved()
{
    // Entries must be upper case, as they are compared with TTok::Word. Adding a word here stops
    // it from being a column, alias, label or variable without quotes; removing a join word such
    // as LEFT would let Alias swallow it as the alias of the table before it.
    static const QSet<QByteArray> set = WordSet(
        "ADD ALL ALTER AND AS ASC BETWEEN BINARY BY CALL CASE CHECK COLLATE CONSTRAINT CREATE "
        "CROSS CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER DECLARE DEFAULT "
        "DELAYED DELETE DESC DISTINCT DISTINCTROW DIV DROP DUAL ELSE ELSEIF EXISTS EXCEPT "
        "FALSE FETCH FOR FORCE FOREIGN FROM GROUP HAVING HIGH_PRIORITY IF IGNORE IN INDEX "
        "INNER INSERT INTERSECT INTERVAL INTO IS ITERATE JOIN KEY LEAVE LEFT LIKE LIMIT "
        "LOCALTIME LOCALTIMESTAMP LOCK LOOP LOW_PRIORITY MOD NATURAL NOT NULL ON OPTION OR "
        "ORDER OUTER PARTITION PRIMARY PROCEDURE REFERENCES REGEXP RELEASE REPEAT REPLACE "
        "RETURN RIGHT RLIKE SELECT SET STRAIGHT_JOIN TABLE THEN TO TRIGGER TRUE UNION UNIQUE "
        "UNTIL UPDATE USE USING UTC_DATE UTC_TIME UTC_TIMESTAMP VALUES WHEN WHERE WHILE WITH "
        "XOR");
    return set;
}

// Words that end a select item or a table without an AS before an alias.
const QSet<QByteArray> &AliasStops()
{
    // These added words are still names elsewhere, but after a table or select item they begin the
    // next clause. Without WINDOW here, "FROM t WINDOW w AS (...)" would take WINDOW as the alias
    // of t and then fail at w.
    static const QSet<QByteArray> set = Reserved()
        + WordSet("END WINDOW RETURNING OFFSET MINUS DO STARTS ENDS COMMENT");
    return set;
}

// Built-in functions besides the lexer's function table and its keywords: those of newer
// servers, whose calls are no references to stored routines.
const QSet<QByteArray> &NewerBuiltins()
{
    static const QSet<QByteArray> set = WordSet(
        "ADD_MONTHS CHR COLUMN_ADD COLUMN_CHECK COLUMN_CREATE COLUMN_DELETE COLUMN_EXISTS "
        "COLUMN_GET COLUMN_JSON COLUMN_LIST CRC32C CUME_DIST DECODE_HISTOGRAM DENSE_RANK "
        "FIRST_VALUE FORMAT_BYTES FORMAT_PICO_TIME FROM_BASE64 INET6_ATON INET6_NTOA IS_IPV4 "
        "IS_IPV4_COMPAT IS_IPV4_MAPPED IS_IPV6 KDF LAG LASTVAL LAST_VALUE LEAD LENGTHB "
        "MEDIAN NATURAL_SORT_KEY NEXTVAL NTH_VALUE NTILE NVL NVL2 PERCENTILE_CONT "
        "PERCENTILE_DISC PERCENT_RANK RANDOM_BYTES RANK RELEASE_ALL_LOCKS ROW_NUMBER SETVAL "
        "SFORMAT SHA2 SYS_GUID TO_BASE64 TO_CHAR TO_SECONDS UUID_SHORT WEIGHT_STRING "
        "CURRENT_ROLE JSON_TABLE GROUP_CONCAT");
    return set;
}

bool IsBuiltinName(const QByteArray &upper)
{
    // The prefixes cover whole families, so ST_X or JSON_VALUE counts as built in without being
    // listed. The answer matters just for unquoted, unqualified calls: Primary records a quoted
    // name before "(" as a stored routine, and ColumnRef does the same for db.f(..), both without
    // asking here.
    return IsMyFunctionName(upper) || MyKeywordCode(upper) != 0
           || NewerBuiltins().contains(upper) || upper.startsWith("JSON_")
           || upper.startsWith("ST_") || upper.startsWith("REGEXP_")
           || upper.startsWith("MBR") || upper.startsWith("WSREP_");
}

// ---- Tokens --------------------------------------------------------------------------------

struct TTok
{
    int Code = 0;
    // Start and End are the lexer's 1-based byte positions in the UTF-8 text, not indexes into the
    // QString. With non-ASCII text before a token the two differ.
    int Start = 0;
    int End = 0;
    QByteArray Bytes;
    /// Upper-cased bytes of an unquoted word; empty for anything else.
    QByteArray Word;
};

// Carries no data, since Fail stores the offending token in m_errorTok before throwing. It serves
// both as the final error caught in Run and as the signal that a trial reading in TableFactor or
// TryQueryInParens did not fit.
struct TSyntaxError
{
};

// One object reads one text once: the constructor fills the tokens and Run consumes them. Most
// reading methods follow one convention: they start on the first token of their construct and
// leave the position on the first token after it. Those with Body in their name, and LooseArgs and
// SkipParens, start after the "(" and consume the matching ")".
class TRefParser
{
public:
    TRefParser(const QString &text, bool lowerCaseNames, TSqlParserCtx &ctx)
        : m_ctx(ctx), m_lowerCaseNames(lowerCaseNames)
    {
        TMyLexer lexer;
        lexer.SetText(text);
        for (;;) {
            TTok t;
            t.Code = lexer.NextToken();
            t.Start = lexer.TokStart;
            t.End = lexer.TokEnd;
            t.Bytes = lexer.TokenBytes();
            // Word is filled just for plain identifiers and for keywords or functions. A quoted
            // name keeps it empty, so a column quoted as "select" never matches W("SELECT") and is
            // never taken for a reserved word.
            if (t.Code == mtIdent || TMyLexer::ClassOf(t.Code) == 6)
                t.Word = t.Bytes.toUpper();
            // Both end codes are folded into mtEndOfInput and that token is stored too, so the
            // vector is never empty and closes with a marker. T, Next and AtEnd depend on this.
            const bool last = t.Code == mtEndOfInput || t.Code == mtEnd;
            if (last)
                t.Code = mtEndOfInput;
            m_toks.push_back(std::move(t));
            if (last)
                break;
        }
    }

    // Reads statements separated by ";". Empty statements are skipped and the last one needs no
    // ";". The first syntax error ends the whole reading, with no attempt to resume at the next
    // statement, but references gathered before it are still delivered.
    void Run()
    {
        try {
            while (!AtEnd()) {
                if (AcceptS(';'))
                    continue;
                SpStatement();
                if (!AtEnd())
                    ExpectS(';');
            }
        } catch (const TSyntaxError &) {
            m_ctx.ErrorText = QStringLiteral("Syntax error");
            // The position comes from the token saved by Fail, not from m_pos, which a Restore may
            // have moved back since. The length is held at zero or more in case the token's end
            // lies before its start.
            m_ctx.ErrorPos = m_errorTok.Start;
            m_ctx.ErrorLength = std::max(0, m_errorTok.End - m_errorTok.Start);
        }
        // References are handed over here and not while reading, because a rolled-back attempt
        // must be able to take its names out again and the result object has no way to remove one.
        for (const TSqlReference &r : m_refs)
            m_ctx.AddReference(r.Name, r.DbName, r.Kind, m_lowerCaseNames);
    }

private:
    // ---- Token access ----------------------------------------------------------------------

    const TTok &T(int ahead = 0) const
    {
        // Looking past the end gives the end marker instead of reading outside the vector: with 3
        // tokens, m_pos 2 and ahead 5, the index is min(7, 2) = 2. Callers can therefore test
        // several tokens ahead without checking what is left.
        return m_toks[std::min(m_pos + size_t(ahead), m_toks.size() - 1)];
    }
    void Next()
    {
        // The position never leaves the end marker, so calling Next at the end does nothing. A
        // loop that only calls Next must therefore test AtEnd itself, or it would not finish.
        if (m_pos + 1 < m_toks.size())
            ++m_pos;
    }
    bool AtEnd() const { return T().Code == mtEndOfInput; }
    bool W(const char *word, int ahead = 0) const { return T(ahead).Word == word; }
    bool Accept(const char *word)
    {
        if (!W(word))
            return false;
        Next();
        return true;
    }
    void Expect(const char *word)
    {
        if (!Accept(word))
            Fail();
    }
    bool S(int c, int ahead = 0) const { return T(ahead).Code == c; }
    bool AcceptS(int c)
    {
        if (!S(c))
            return false;
        Next();
        return true;
    }
    void ExpectS(int c)
    {
        if (!AcceptS(c))
            Fail();
    }
    [[noreturn]] void Fail()
    {
        // The token is copied before the throw, while the position still points at it. A later
        // failure overwrites it, so after a failed trial and a second reading the error reported
        // is that of the last failure.
        m_errorTok = T();
        throw TSyntaxError();
    }

    /// A token that can be a name: an identifier, a quoted name, or an unreserved word.
    bool IsName(int ahead = 0) const
    {
        const TTok &t = T(ahead);
        if (t.Code == mtIdent || t.Code == mtQuotedIdent)
            return true;
        // Keywords that are not in Reserved pass as names, so a column called STATUS or a table
        // called EVENT needs no quotes. The code alone would not do, because reserved and
        // unreserved keywords share class 6.
        return TMyLexer::ClassOf(t.Code) == 6 && !Reserved().contains(t.Word);
    }
    /// Any word, reserved or not (after a "." every word is a name).
    bool IsAnyName(int ahead = 0) const
    {
        const TTok &t = T(ahead);
        return t.Code == mtIdent || t.Code == mtQuotedIdent || TMyLexer::ClassOf(t.Code) == 6;
    }
    QString ExpectName()
    {
        if (!IsName())
            Fail();
        const QString name = QString::fromUtf8(T().Bytes);
        Next();
        return name;
    }
    QString ExpectAnyName()
    {
        if (!IsAnyName())
            Fail();
        const QString name = QString::fromUtf8(T().Bytes);
        Next();
        return name;
    }
    bool IsQuoted(int ahead = 0) const
    {
        const TTok &t = T(ahead);
        // The code mtQuotedIdent is also given to unquoted names with non-ASCII letters, so the
        // first byte has to decide whether quotes are really there.
        return t.Code == mtQuotedIdent && !t.Bytes.isEmpty()
               && (t.Bytes.at(0) == '`' || t.Bytes.at(0) == '"');
    }
    bool IsString(int ahead = 0) const
    {
        return S(mtString, ahead) || S(mtNationalString, ahead);
    }

    /// A possibly qualified name: db.name or name.
    void QualifiedName(QString &db, QString &name)
    {
        name = ExpectName();
        db.clear();
        // The dot is taken just when a name follows it. In the delete target "db.t.*" this reads
        // db and t and leaves ".*" for Delete. After the dot reserved words are allowed, so
        // "db.order" is a name here. Quotes are kept in both results.
        if (S('.') && IsAnyName(1)) {
            Next();
            db = name;
            name = ExpectAnyName();
        }
    }

    void AddRef(const QString &name, const QString &db, int kind)
    {
        // Stores the name as written, with quotes, in reading order and with repeats. Unquoting,
        // case folding and removal of duplicates happen in TSqlParserCtx::AddReference.
        m_refs.push_back({name, db, kind});
    }

    // Guards the call stack: each recursive method holds one of these, and nesting beyond
    // MaxParseDepth becomes an ordinary syntax error. A new method that can reach itself again
    // needs one too.
    struct TDepth
    {
        explicit TDepth(TRefParser &p) : P(p)
        {
            // When this fails, the destructor does not run, since the constructor never finished,
            // and the count stays one too high. Restore puts the saved depth back, so a trial
            // reading that ends this way does not use up depth for the next one.
            if (++P.m_depth > MaxParseDepth)
                P.Fail();
        }
        ~TDepth() { --P.m_depth; }
        TRefParser &P;
    };

    // A point to return to before a trial reading. The two lists only grow between Mark and
    // Restore or return to an earlier length at least as great as the saved one, so their sizes
    // are enough to undo what the trial added.
    struct TMark
    {
        size_t Pos;
        size_t Refs;
        size_t Ctes;
        int Depth;
    };
    TMark Mark() const { return {m_pos, m_refs.size(), m_ctes.size(), m_depth}; }
    void Restore(const TMark &m)
    {
        m_pos = m.Pos;
        // Cutting the list drops the names a failed trial took for tables or routines. Without it
        // they would be reported although the second reading gave the text another meaning.
        m_refs.resize(m.Refs);
        m_ctes.resize(m.Ctes);
        m_depth = m.Depth;
    }

    /// SELECT, WITH or VALUES at \a ahead, after any number of "(".
    bool QueryStart(int ahead = 0, bool throughParens = false) const
    {
        // With throughParens the test looks behind opening parentheses: "((SELECT 1) ..." is a
        // query start, "((t1 JOIN t2) ..." is not. It reads ahead without moving, and the loop
        // ends at the end marker at the latest.
        while (throughParens && S('(', ahead))
            ++ahead;
        return W("SELECT", ahead) || W("WITH", ahead) || W("VALUES", ahead);
    }

    // ---- Statements ----------------------------------------------------------------------

    void SpStatement()
    {
        TDepth depth(*this);
        // A label before a block or loop, as in "l1: LOOP". Both tokens are skipped and the
        // statement itself is read below.
        if (IsName() && S(':', 1)) {
            Next();
            Next();
        }
        if (W("BEGIN")) {
            // BEGIN alone or BEGIN WORK opens a transaction and is a whole statement; before
            // anything else it opens a block that must close with END. The ";" is left for the
            // caller in both cases.
            if (W("WORK", 1) || S(';', 1) || T(1).Code == mtEndOfInput) {
                Next();
                Accept("WORK");
                return;
            }
            Next();
            if (Accept("NOT"))
                Expect("ATOMIC");
            StatementList();
            Expect("END");
            OptionalLabel();
        } else if (W("IF")) {
            Next();
            Expr();
            Expect("THEN");
            StatementList();
            while (W("ELSEIF") || W("ELSIF")) {
                Next();
                Expr();
                Expect("THEN");
                StatementList();
            }
            if (Accept("ELSE"))
                StatementList();
            Expect("END");
            Expect("IF");
        } else if (W("CASE")) {
            Case(true);
        } else if (W("LOOP")) {
            Next();
            StatementList();
            Expect("END");
            Expect("LOOP");
            OptionalLabel();
        } else if (W("WHILE")) {
            Next();
            Expr();
            Expect("DO");
            StatementList();
            Expect("END");
            Expect("WHILE");
            OptionalLabel();
        } else if (W("REPEAT")) {
            Next();
            StatementList();
            Expect("UNTIL");
            Expr();
            Expect("END");
            Expect("REPEAT");
            OptionalLabel();
        } else if (W("FOR") && IsName(1) && W("IN", 2)) {
            ForLoop();
        } else if (W("LEAVE") || W("ITERATE")) {
            Next();
            ExpectName();
        } else if (W("RETURN")) {
            Next();
            Expr();
        } else if (W("OPEN") || W("CLOSE")) {
            Next();
            ExpectName();
            // Cursor arguments are expressions, so a stored function called in them is recorded as
            // well.
            if (AcceptS('('))
                LooseArgs();
        } else if (W("FETCH")) {
            Next();
            if (Accept("NEXT") || Accept("PRIOR") || Accept("FIRST") || Accept("LAST"))
                Expect("FROM");
            else
                Accept("FROM");
            ExpectName();
            Expect("INTO");
            VariableList();
        } else if (W("DECLARE")) {
            Declare();
        } else if (W("SIGNAL") || W("RESIGNAL")) {
            Next();
            if (Accept("SQLSTATE")) {
                Accept("VALUE");
                if (!IsString())
                    Fail();
                Next();
            } else if (IsName() && !W("SET")) {
                Next();
            }
            if (Accept("SET")) {
                do {
                    ExpectAnyName();
                    ExpectS(mtEq);
                    Expr();
                } while (AcceptS(','));
            }
        } else {
            // Everything that is not flow control comes here, so statements inside a routine body
            // and at the top level are read by the same code.
            DmlStatement();
        }
    }

    /// CASE [value] WHEN .. THEN .. [ELSE ..] END: of statements (END CASE) or expressions.
    void Case(bool statements)
    {
        Next();
        // Tells "CASE WHEN a THEN .." from "CASE x WHEN 1 THEN ..". The check that follows demands
        // at least one WHEN, which the loop below would not do by itself.
        if (!W("WHEN"))
            Expr();
        if (!W("WHEN"))
            Fail();
        const auto branch = [&] {
            if (statements)
                StatementList();
            else
                Expr();
        };
        // The branch ends without help from here: StatementList stops before WHEN, ELSE and END,
        // and Expr stops there because none of them is an operator.
        while (Accept("WHEN")) {
            Expr();
            Expect("THEN");
            branch();
        }
        if (Accept("ELSE"))
            branch();
        Expect("END");
        if (statements)
            Expect("CASE");
    }

    void OptionalLabel()
    {
        if (IsName() && !AliasStops().contains(T().Word) && !W("IF") && !W("CASE"))
            Next();
    }

    void StatementList()
    {
        // Stops before the word that closes or continues the enclosing construct and leaves it to
        // the caller, which knows which one it needs. An empty list is accepted. Unlike in Run,
        // the last statement needs its ";" too: in "THEN SET x = 1; ELSE" the SET is read, then
        // ";", and ELSE ends the list.
        while (!AtEnd() && !W("END") && !W("ELSE") && !W("ELSEIF") && !W("ELSIF")
               && !W("WHEN") && !W("UNTIL")) {
            SpStatement();
            ExpectS(';');
        }
    }

    void ForLoop()
    {
        Next();
        ExpectName();
        Expect("IN");
        Accept("REVERSE");
        // Three things may follow IN: a query in parentheses, a range such as 1 .. 10, or a single
        // expression such as a cursor name. For the range one "." token is required between the
        // bounds and a second is optional.
        if (S('(') && QueryStart(1, true)) {
            Next();
            QueryExpr();
            ExpectS(')');
        } else {
            Expr();
            if (AcceptS('.')) {
                AcceptS('.');
                Expr();
            }
        }
        Expect("DO");
        StatementList();
        Expect("END");
        Expect("FOR");
        OptionalLabel();
    }

    void Declare()
    {
        Next();
        // The special forms must be tested before plain variables. DataType accepts any word as a
        // type, so "DECLARE c CURSOR FOR .." would otherwise be read as a variable c of type
        // CURSOR and fail at FOR.
        if (IsName() && W("CONDITION", 1)) {
            Next();
            Next();
            Expect("FOR");
            ConditionValue();
        } else if (IsName() && W("CURSOR", 1)) {
            Next();
            Next();
            if (AcceptS('('))
                ParameterListBody();
            Expect("FOR");
            QueryExpr();
        } else if ((W("CONTINUE") || W("EXIT") || W("UNDO")) && W("HANDLER", 1)) {
            Next();
            Next();
            Expect("FOR");
            do {
                ConditionValue();
            } while (AcceptS(','));
            // The handler's action is a full statement, possibly a BEGIN block, so tables and
            // routines used in it are recorded.
            SpStatement();
        } else {
            // Several variables may share one type and default, as in "DECLARE a, b INT DEFAULT
            // 0". The names themselves are not kept.
            do {
                ExpectName();
            } while (AcceptS(','));
            DataType();
            if (Accept("DEFAULT"))
                Expr();
        }
    }

    void ConditionValue()
    {
        if (Accept("SQLSTATE")) {
            Accept("VALUE");
            if (!IsString())
                Fail();
            Next();
        } else if (W("NOT") && W("FOUND", 1)) {
            Next();
            Next();
        } else if (Accept("SQLWARNING") || Accept("SQLEXCEPTION")) {
        } else if (TMyLexer::ClassOf(T().Code) == 4) {
            Next();
        } else {
            ExpectName();
        }
    }

    void VariableList()
    {
        do {
            if (S(mtAt))
                AtVariable();
            else
                ExpectName();
        } while (AcceptS(','));
    }

    void DmlStatement()
    {
        // VALUES and an opening parenthesis start a query as well as SELECT and WITH.
        if (QueryStart() || S('(')) {
            QueryExpr();
        } else if (W("INSERT") || W("REPLACE")) {
            Insert();
        } else if (W("UPDATE")) {
            Update();
        } else if (W("DELETE")) {
            Delete();
        } else if (W("CALL")) {
            Next();
            QString db, name;
            QualifiedName(db, name);
            AddRef(name, db, srkProcedure);
            if (AcceptS('('))
                LooseArgs();
        } else if (W("SET")) {
            SetStatement();
        } else if (W("CREATE")) {
            Create();
        } else if (W("DO")) {
            Next();
            ExprList();
        } else if (W("TRUNCATE")) {
            Next();
            Accept("TABLE");
            TableName();
        } else if (W("DROP") && (W("TABLE", 1) || W("TEMPORARY", 1))) {
            // DROP TABLE is handled before the loose statements, whose list also holds DROP,
            // because its tables are to be recorded. Other kinds of DROP fall through to that list
            // and are skipped unread.
            Next();
            Accept("TEMPORARY");
            Expect("TABLE");
            if (Accept("IF"))
                Expect("EXISTS");
            do {
                TableName();
            } while (AcceptS(','));
            if (!Accept("RESTRICT"))
                Accept("CASCADE");
        } else if (IsLooseStatement()) {
            SkipStatement();
        } else {
            Fail();
        }
    }

    bool IsLooseStatement() const
    {
        static const QSet<QByteArray> words = WordSet(
            "ALTER ANALYZE CHECK CHECKSUM COMMIT DEALLOCATE DROP EXECUTE FLUSH GET GRANT "
            "HANDLER INSTALL KILL LOAD LOCK OPTIMIZE PREPARE PURGE RENAME REPAIR RESET REVOKE "
            "ROLLBACK SAVEPOINT SHOW START STOP UNINSTALL UNLOCK USE XA BACKUP BINLOG CACHE "
            "CHANGE DESCRIBE EXPLAIN HELP SHUTDOWN");
        return words.contains(T().Word) || W("RELEASE");
    }

    /// The rest of a statement the references never lie in: up to ";" outside parentheses.
    void SkipStatement()
    {
        int depth = 0;
        while (!AtEnd()) {
            // Strings are single tokens, so a ";" or parenthesis inside one does not count. The
            // decrement sits in the second condition: for ")" it runs once, and if the depth stays
            // at zero or more the token is simply passed over. The closing ";" is left for the
            // caller, and the end of the text is as good as a ";" when the parentheses balance.
            if (S('('))
                ++depth;
            else if (S(')') && --depth < 0)
                Fail();
            else if (S(';') && depth == 0)
                return;
            Next();
        }
        if (depth != 0)
            Fail();
    }

    void SetStatement()
    {
        Next();
        // These forms are not lists of assignments, so they are skipped as a whole. The rest must
        // have "=" or ":=" after each name.
        if (W("NAMES") || W("PASSWORD") || W("TRANSACTION") || W("CHARACTER")
            || W("CHARSET") || W("ROLE") || W("STATEMENT")
            || ((W("GLOBAL") || W("SESSION")) && W("TRANSACTION", 1))
            || (W("DEFAULT") && W("ROLE", 1))) {
            SkipStatement();
            return;
        }
        do {
            while (W("GLOBAL") || W("SESSION") || W("LOCAL") || W("PERSIST"))
                Next();
            if (S(mtAt)) {
                AtVariable();
            } else {
                ExpectName();
                // Covers names with several parts, such as NEW.col in a trigger; after the first
                // dot reserved words are allowed.
                while (AcceptS('.'))
                    ExpectAnyName();
            }
            if (!AcceptS(mtEq))
                ExpectS(mtAssign);
            // ON and ALL are reserved and BINARY is a prefix operator, so Expr would fail on them
            // when they stand alone as a value. OFF needs no mention, because it is not reserved
            // and passes as a name.
            if (W("ON") || W("ALL") || W("BINARY") || W("DEFAULT"))
                Next();
            else
                Expr();
        } while (AcceptS(','));
    }

    // ---- CREATE --------------------------------------------------------------------------

    void Create()
    {
        Next();
        if (Accept("OR"))
            Expect("REPLACE");
        for (;;) {
            if (Accept("ALGORITHM") || Accept("DEFINER")) {
                // Accept has already moved on, so the word it took is looked up one token back.
                // The index cannot fall below zero, since a word was just consumed.
                const bool definer = m_toks[m_pos - 1].Word == "DEFINER";
                ExpectS(mtEq);
                if (definer)
                    UserName();
                else
                    ExpectAnyName();
            } else if (W("SQL") && W("SECURITY", 1)) {
                Next();
                Next();
                ExpectAnyName();
            } else if (Accept("AGGREGATE") || Accept("TEMPORARY")) {
            } else {
                break;
            }
        }
        QString db, name;
        if (Accept("VIEW")) {
            IfNotExists();
            QualifiedName(db, name);
            // A view is recorded with the table kind, the same kind that a use of it in FROM gets.
            AddRef(name, db, srkTable);
            if (AcceptS('('))
                NameListBody();
            Expect("AS");
            QueryExpr();
            if (Accept("WITH")) {
                if (!Accept("CASCADED"))
                    Accept("LOCAL");
                Expect("CHECK");
                Expect("OPTION");
            }
        } else if (Accept("PROCEDURE")) {
            IfNotExists();
            QualifiedName(db, name);
            AddRef(name, db, srkProcedure);
            ExpectS('(');
            ParameterListBody();
            Characteristics();
            SpStatement();
        } else if (Accept("FUNCTION")) {
            IfNotExists();
            QualifiedName(db, name);
            // RETURNS directly after the name, with no parameter list, marks a function loaded
            // from a library. It returns before AddRef, so such a function is not recorded.
            if (Accept("RETURNS")) {
                // a function of a shared library
                ExpectAnyName();
                Expect("SONAME");
                if (!IsString())
                    Fail();
                Next();
                return;
            }
            AddRef(name, db, srkFunction);
            ExpectS('(');
            ParameterListBody();
            Expect("RETURNS");
            DataType();
            Characteristics();
            SpStatement();
        } else if (Accept("TRIGGER")) {
            IfNotExists();
            QualifiedName(db, name);
            if (!Accept("BEFORE"))
                Expect("AFTER");
            if (!Accept("INSERT") && !Accept("UPDATE"))
                Expect("DELETE");
            Expect("ON");
            // The trigger's table is recorded, the trigger's own name is not. Names used in the
            // body are added by the statement at the end.
            TableName();
            Expect("FOR");
            Expect("EACH");
            Expect("ROW");
            if (Accept("FOLLOWS") || Accept("PRECEDES"))
                ExpectName();
            SpStatement();
        } else if (Accept("EVENT")) {
            IfNotExists();
            QualifiedName(db, name);
            Expect("ON");
            Expect("SCHEDULE");
            if (Accept("AT")) {
                Expr();
            } else {
                Expect("EVERY");
                // For "EVERY 1 DAY" Expr reads the 1 and stops at DAY, which is no operator; the
                // unit is then checked against the fixed list.
                Expr();
                IntervalUnit();
                if (Accept("STARTS"))
                    Expr();
                if (Accept("ENDS"))
                    Expr();
            }
            if (W("ON") && W("COMPLETION", 1)) {
                Next();
                Next();
                Accept("NOT");
                Expect("PRESERVE");
            }
            if (Accept("ENABLE") || Accept("DISABLE")) {
                if (Accept("ON"))
                    Expect("SLAVE");
            }
            if (Accept("COMMENT")) {
                if (!IsString())
                    Fail();
                Next();
            }
            Expect("DO");
            SpStatement();
        } else if (Accept("TABLE")) {
            IfNotExists();
            TableName();
            // Just the table's own name is recorded. Column definitions and whatever follows them
            // are passed over up to the ";".
            SkipStatement();
        } else if (IsLooseCreate()) {
            SkipStatement();
        } else {
            Fail();
        }
    }

    bool IsLooseCreate() const
    {
        return W("INDEX") || W("UNIQUE") || W("FULLTEXT") || W("SPATIAL") || W("DATABASE")
               || W("USER") || W("ROLE") || W("SEQUENCE") || W("SERVER");
    }

    void IfNotExists()
    {
        // NOT is checked ahead so that nothing is consumed when the clause is absent.
        if (W("IF") && W("NOT", 1)) {
            Next();
            Next();
            Expect("EXISTS");
        }
    }

    /// user@host, CURRENT_USER or CURRENT_ROLE.
    void UserName()
    {
        // Tested before plain names because these two may carry "()". A plain name or string may
        // stand without a host, and the host may be a string, a word or the lexer's host-name
        // token.
        if (Accept("CURRENT_USER") || Accept("CURRENT_ROLE")) {
            if (AcceptS('('))
                ExpectS(')');
            return;
        }
        if (IsString() || IsAnyName())
            Next();
        else
            Fail();
        if (AcceptS(mtAt)) {
            if (IsString() || IsAnyName() || S(mtHostName))
                Next();
            else
                Fail();
        }
    }

    /// Parameters after "(" up to and including ")".
    void ParameterListBody()
    {
        if (AcceptS(')'))
            return;
        do {
            // Accepts IN, OUT, INOUT, IN OUT or no mode at all. Procedures, functions and cursors
            // share this list, so a mode is not refused where the server would not allow one.
            if (Accept("IN")) {
                Accept("OUT");
            } else if (!Accept("OUT")) {
                Accept("INOUT");
            }
            ExpectName();
            DataType();
        } while (AcceptS(','));
        ExpectS(')');
    }

    void Characteristics()
    {
        // The clauses may come in any order and may repeat. The first word that starts none of
        // them ends the loop, and for a routine that word begins the body.
        for (;;) {
            if (Accept("COMMENT")) {
                if (!IsString())
                    Fail();
                Next();
            } else if (Accept("LANGUAGE")) {
                Expect("SQL");
            } else if (W("NOT") && W("DETERMINISTIC", 1)) {
                Next();
                Next();
            } else if (Accept("DETERMINISTIC")) {
            } else if (Accept("CONTAINS")) {
                Expect("SQL");
            } else if (W("NO") && W("SQL", 1)) {
                Next();
                Next();
            } else if (Accept("READS") || Accept("MODIFIES")) {
                Expect("SQL");
                Expect("DATA");
            } else if (W("SQL") && W("SECURITY", 1)) {
                Next();
                Next();
                ExpectAnyName();
            } else {
                return;
            }
        }
    }

    void DataType()
    {
        TDepth depth(*this);
        // Takes the type of an existing column. QualifiedName reads at most two parts, so for
        // db.t.c the third is read here. The table is not recorded as a reference.
        if (W("TYPE") && W("OF", 1)) {   // TYPE OF t.c
            Next();
            Next();
            QString db, name;
            QualifiedName(db, name);
            if (AcceptS('.'))
                ExpectAnyName();
            return;
        }
        // Any word passes as a type name, so types unknown to this code do not stop the reading.
        if (!IsAnyName())
            Fail();
        Next();
        while (W("VARYING") || W("PRECISION") || W("VARCHAR") || W("VARBINARY")
               || W("CHAR") || W("CHARACTER"))
            Next();
        if (AcceptS('('))
            SkipParens();
        for (;;) {
            if (Accept("UNSIGNED") || Accept("SIGNED") || Accept("ZEROFILL")
                || Accept("BINARY") || Accept("ASCII") || Accept("UNICODE") || Accept("BYTE")) {
            } else if (Accept("CHARSET") || ((W("CHARACTER") || W("CHAR")) && W("SET", 1))) {
                // CHARSET was consumed by Accept, but CHARACTER SET was only looked at, so the
                // token just behind the position tells whether two words still have to be skipped.
                if (m_toks[m_pos - 1].Word != "CHARSET") {
                    Next();
                    Next();
                }
                if (IsString() || IsAnyName())
                    Next();
                else
                    Fail();
            } else if (Accept("COLLATE")) {
                if (IsString() || IsAnyName())
                    Next();
                else
                    Fail();
            } else {
                return;
            }
        }
    }

    /// Everything after "(" up to the matching ")", with no references in it.
    void SkipParens()
    {
        // Starts at 1 for the "(" the caller has consumed, and also takes the matching ")". A ";"
        // fails at once, so a missing ")" cannot swallow the statements that follow.
        int depth = 1;
        while (depth > 0) {
            if (AtEnd() || S(';'))
                Fail();
            if (S('('))
                ++depth;
            else if (S(')'))
                --depth;
            Next();
        }
    }

    void NameListBody()
    {
        do {
            ExpectName();
        } while (AcceptS(','));
        ExpectS(')');
    }

    // ---- Queries ---------------------------------------------------------------------------

    void QueryExpr()
    {
        TDepth depth(*this);
        // The names of WITH are in scope until the end of this query, so the list is cut back to
        // this length at the end. If a syntax error leaves the method early, the cut is made by
        // Restore, or is no longer needed because Run stops.
        const size_t ctes = m_ctes.size();
        if (Accept("WITH")) {
            Accept("RECURSIVE");
            do {
                const QString name = ExpectName();
                // Pushed before the body is read, so a recursive body can refer to itself: in
                // "WITH r AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT * FROM r" neither use
                // of r is reported as a table. Stored unquoted and in lower case, the form
                // TableName compares with.
                m_ctes.push_back(Unquoted(name).toLower());
                if (AcceptS('('))
                    NameListBody();
                Expect("AS");
                ExpectS('(');
                QueryExpr();
                ExpectS(')');
                if (Accept("CYCLE")) {
                    do {
                        ExpectName();
                    } while (AcceptS(','));
                    Expect("RESTRICT");
                }
            } while (AcceptS(','));
        }
        QueryTerm();
        // The set operators are read one after another without precedence, since grouping does not
        // change which names occur.
        while (W("UNION") || W("EXCEPT") || W("INTERSECT") || W("MINUS")) {
            Next();
            if (!Accept("ALL"))
                Accept("DISTINCT");
            QueryTerm();
        }
        // For "SELECT .. UNION SELECT .. ORDER BY 1" the last Select has already taken the tail
        // and nothing is left to read here. After a term in parentheses, as in "(SELECT ..) LIMIT
        // 5", the tail is still there. Each of the three calls accepts that its clause is missing.
        OrderLimitTail();
        IntoClause();
        LockTail();
        m_ctes.resize(ctes);
    }

    void QueryTerm()
    {
        TDepth depth(*this);
        if (AcceptS('(')) {
            QueryExpr();
            ExpectS(')');
        } else if (W("SELECT")) {
            Select();
        } else if (Accept("VALUES")) {
            RowList();
        } else {
            Fail();
        }
    }

    void Select()
    {
        Next();
        while (W("ALL") || W("DISTINCT") || W("DISTINCTROW") || W("HIGH_PRIORITY")
               || W("STRAIGHT_JOIN") || W("SQL_SMALL_RESULT") || W("SQL_BIG_RESULT")
               || W("SQL_BUFFER_RESULT") || W("SQL_CACHE") || W("SQL_NO_CACHE")
               || W("SQL_CALC_FOUND_ROWS"))
            Next();
        SelectList();
        // INTO may stand after the select list, after the tables or at the end, so it is tried at
        // each place. A second INTO is not refused.
        IntoClause();
        if (Accept("FROM")) {
            if (!Accept("DUAL"))
                TableRefs();
        }
        IntoClause();
        if (Accept("WHERE"))
            Expr();
        if (W("GROUP") && W("BY", 1)) {
            Next();
            Next();
            OrderList();
            // ROLLUP is checked ahead because WITH may instead begin the "WITH CHECK OPTION" of a
            // view, which Create reads after the query.
            if (W("WITH") && W("ROLLUP", 1)) {
                Next();
                Next();
            }
        }
        if (Accept("HAVING"))
            Expr();
        if (W("WINDOW") && IsName(1) && W("AS", 2)) {
            Next();
            do {
                ExpectName();
                Expect("AS");
                ExpectS('(');
                // Window definitions are read loosely: expressions in them are parsed, while words
                // such as PARTITION or ROWS are stepped over.
                LooseArgs();
            } while (AcceptS(','));
        }
        OrderLimitTail();
        IntoClause();
        LockTail();
    }

    void SelectList()
    {
        do {
            // In a do loop, continue jumps to the condition, so after "*" a comma still leads on
            // to the next item. A "t.*" does not come here but is read by ColumnRef.
            if (AcceptS('*'))
                continue;
            Expr();
            Alias(true);
        } while (AcceptS(','));
    }

    /// [AS] alias; \a strings: a string may be the alias (select items).
    void Alias(bool strings)
    {
        // After AS any word will do, even a reserved one. Without AS a word counts as alias only
        // if it is a name outside AliasStops, since it could just as well begin the next clause.
        // The alias is kept unquoted and in lower case for the check in Delete.
        if (Accept("AS")) {
            if (!IsAnyName() && !(strings && IsString()))
                Fail();
            m_aliases.insert(Unquoted(QString::fromUtf8(T().Bytes)).toLower());
            Next();
            return;
        }
        if ((IsName() && !AliasStops().contains(T().Word)) || (strings && IsString())) {
            m_aliases.insert(Unquoted(QString::fromUtf8(T().Bytes)).toLower());
            Next();
        }
    }

    void IntoClause()
    {
        if (!Accept("INTO"))
            return;
        if (Accept("OUTFILE") || Accept("DUMPFILE")) {
            if (!IsString())
                Fail();
            Next();
            // export options: FIELDS, LINES, CHARACTER SET ... with strings
            while (W("FIELDS") || W("COLUMNS") || W("LINES") || W("TERMINATED")
                   || W("ENCLOSED") || W("ESCAPED") || W("OPTIONALLY") || W("STARTING")
                   || W("BY") || W("CHARACTER") || W("SET") || IsString())
                Next();
            return;
        }
        VariableList();
    }

    void LockTail()
    {
        // The second word is checked ahead, so that a FOR or LOCK with another meaning is left
        // untouched.
        if (W("FOR") && W("UPDATE", 1)) {
            Next();
            Next();
        } else if (W("LOCK") && W("IN", 1)) {
            Next();
            Next();
            Expect("SHARE");
            Expect("MODE");
        } else {
            return;
        }
        if (Accept("WAIT"))
            Expr();
        else if (!Accept("NOWAIT") && W("SKIP") && W("LOCKED", 1)) {
            Next();
            Next();
        }
    }

    void OrderLimitTail()
    {
        if (W("ORDER") && W("BY", 1)) {
            Next();
            Next();
            OrderList();
        }
        if (Accept("LIMIT")) {
            if (W("ROWS") && W("EXAMINED", 1)) {
                Next();
                Next();
                Expr();
            } else {
                // "LIMIT 5, 10" and "LIMIT 10 OFFSET 5" both come to two expressions; which of
                // them is the offset does not matter here.
                Expr();
                if (AcceptS(',') || Accept("OFFSET"))
                    Expr();
                if (W("ROWS") && W("EXAMINED", 1)) {
                    Next();
                    Next();
                    Expr();
                }
            }
        }
        if (W("OFFSET") && !S(';', 1)) {
            Next();
            Expr();
            if (!Accept("ROW"))
                Accept("ROWS");
        }
        // The word after FETCH is checked because FETCH also begins a cursor statement. The row
        // count may be missing, as in "FETCH FIRST ROW ONLY".
        if (W("FETCH") && (W("FIRST", 1) || W("NEXT", 1))) {
            Next();
            Next();
            if (!W("ROW") && !W("ROWS"))
                Expr();
            if (!Accept("ROW"))
                Expect("ROWS");
            if (W("WITH") && W("TIES", 1)) {
                Next();
                Next();
            } else {
                Expect("ONLY");
            }
        }
    }

    void OrderList()
    {
        do {
            Expr();
            if (!Accept("ASC"))
                Accept("DESC");
        } while (AcceptS(','));
    }

    void RowList()
    {
        do {
            Accept("ROW");
            ExpectS('(');
            // An empty row is allowed, as in "INSERT INTO t VALUES ()".
            if (!AcceptS(')')) {
                ExprList();
                ExpectS(')');
            }
        } while (AcceptS(','));
    }

    // ---- Tables ----------------------------------------------------------------------------

    void TableRefs()
    {
        do {
            TableRef();
        } while (AcceptS(','));
    }

    void TableRef()
    {
        TDepth depth(*this);
        // Reads one table and then any joins after it. For "t1 JOIN t2 ON a JOIN t3 ON b" the
        // inner loop finds ON after t2 and does not run, and each join is a turn of the outer
        // loop. For "t1 JOIN t2 JOIN t3 ON a ON b" the inner loop reads t3 with the condition a,
        // and b is left for the outer JoinCondition.
        TableFactor();
        for (;;) {
            Accept("NATURAL");
            if (W("LEFT") || W("RIGHT")) {
                Next();
                Accept("OUTER");
                Expect("JOIN");
            } else if (Accept("INNER") || Accept("CROSS")) {
                Expect("JOIN");
            } else if (!Accept("JOIN") && !Accept("STRAIGHT_JOIN")) {
                return;
            }
            TableFactor();
            // t1 JOIN t2 JOIN t3 ON .. ON ..: the server nests the joins to the right
            while (W("JOIN") || W("INNER") || W("CROSS") || W("LEFT") || W("RIGHT")
                   || W("STRAIGHT_JOIN") || W("NATURAL")) {
                const TMark m = Mark();
                Accept("NATURAL");
                if (Accept("LEFT") || Accept("RIGHT"))
                    Accept("OUTER");
                else if (!Accept("INNER"))
                    Accept("CROSS");
                if (!Accept("JOIN") && !Accept("STRAIGHT_JOIN")) {
                    // The words looked like a join but no JOIN followed, so they are given back
                    // and the outer join is finished first.
                    Restore(m);
                    break;
                }
                TableFactor();
                JoinCondition();
            }
            JoinCondition();
        }
    }

    void JoinCondition()
    {
        // The condition is optional for all kinds of join, so a join without one is accepted even
        // where the server would demand it.
        if (Accept("ON")) {
            Expr();
        } else if (Accept("USING")) {
            ExpectS('(');
            NameListBody();
        }
    }

    void TableFactor()
    {
        TDepth depth(*this);
        if (S('(')) {
            // A query word directly after "(" leaves no doubt, so no trial reading is needed.
            if (QueryStart(1)) {
                Next();
                QueryExpr();
                ExpectS(')');
                DerivedAlias();
                return;
            }
            // "((t1 JOIN t2) JOIN t3)" or "((SELECT ..) UNION (SELECT ..)) AS d": try the
            // tables first, then a query.
            const TMark m = Mark();
            try {
                // Trace of "((SELECT 1) UNION (SELECT 2)) AS d": the first inner parentheses are
                // read as a derived table, then ")" is expected but UNION found. The failure is
                // caught, a SELECT is found behind the parentheses, the position is restored and
                // the whole is read as a query. If no query word is there, the error of the first
                // reading is passed on.
                Next();
                TableRefs();
                ExpectS(')');
                return;
            } catch (const TSyntaxError &) {
                if (!QueryStart(1, true))
                    throw;
                Restore(m);
            }
            Next();
            QueryExpr();
            ExpectS(')');
            DerivedAlias();
            return;
        }
        if (W("LATERAL") && S('(', 1)) {
            Next();
            Next();
            QueryExpr();
            ExpectS(')');
            DerivedAlias();
            return;
        }
        if (W("JSON_TABLE") && S('(', 1)) {
            Next();
            Next();
            LooseArgs();
            Alias(false);
            return;
        }
        if (AcceptS('{')) {   // {OJ t1 LEFT OUTER JOIN t2 ON ...}
            Expect("OJ");
            TableRef();
            ExpectS('}');
            return;
        }
        TableName();
        if (Accept("PARTITION")) {
            ExpectS('(');
            NameListBody();
        }
        // Tested before the alias, because the clause stands between the table name and the alias.
        if (W("FOR") && W("SYSTEM_TIME", 1)) {
            Next();
            Next();
            if (!Accept("ALL")) {
                Accept("AS");
                Accept("OF");
                Accept("BETWEEN");
                Accept("FROM");
                // Expr treats AND as an operator, so "BETWEEN a AND b" is read in this one call.
                // The second bound below is needed for "FROM a TO b", where TO ends the first
                // expression.
                Expr();
                if (Accept("AND") || Accept("TO"))
                    Expr();
            }
        }
        Alias(false);
        while ((W("USE") || W("IGNORE") || W("FORCE")) && (W("INDEX", 1) || W("KEY", 1))) {
            Next();
            Next();
            if (Accept("FOR")) {
                if (!Accept("JOIN")) {
                    if (!Accept("ORDER"))
                        Expect("GROUP");
                    Expect("BY");
                }
            }
            ExpectS('(');
            // The list may be empty, as in "USE INDEX ()".
            if (!AcceptS(')'))
                NameListBody();
        }
    }

    void DerivedAlias()
    {
        Accept("AS");
        if (IsName() && !AliasStops().contains(T().Word)) {
            m_aliases.insert(Unquoted(QString::fromUtf8(T().Bytes)).toLower());
            Next();
            if (AcceptS('('))
                NameListBody();
        }
    }

    /// A table in a table position: recorded unless it names a CTE in scope.
    void TableName()
    {
        QString db, name;
        QualifiedName(db, name);
        // A name with a database in front cannot mean a WITH name, so it is recorded in any case.
        // The comparison ignores case and quotes.
        if (db.isEmpty()
            && std::find(m_ctes.begin(), m_ctes.end(), Unquoted(name).toLower())
                   != m_ctes.end())
            return;
        AddRef(name, db, srkTable);
    }

    // ---- INSERT, UPDATE, DELETE ----------------------------------------------------------

    void Insert()
    {
        Next();
        while (W("LOW_PRIORITY") || W("DELAYED") || W("HIGH_PRIORITY") || W("IGNORE"))
            Next();
        Accept("INTO");
        TableName();
        if (Accept("PARTITION")) {
            ExpectS('(');
            NameListBody();
        }
        // After the table "(" may open a column list or a query: "(a, b) VALUES .." is a list,
        // "(SELECT ..)" a query. Looking behind the parentheses decides before anything is
        // consumed.
        if (S('(') && !QueryStart(1, true)) {
            Next();
            if (!AcceptS(')')) {
                do {
                    ExpectName();
                    while (AcceptS('.'))
                        ExpectAnyName();
                } while (AcceptS(','));
                ExpectS(')');
            }
        }
        if (Accept("VALUES") || Accept("VALUE")) {
            RowList();
        } else if (Accept("SET")) {
            // Assignments need no code of their own: "=" is a binary operator to Expr, so "a = 1,
            // b = 2" reads as two comparisons. The same holds for ON DUPLICATE KEY UPDATE and for
            // the SET of Update.
            ExprList();
        } else if (QueryStart() || S('(')) {
            QueryExpr();
        } else {
            Fail();
        }
        if (W("ON") && W("DUPLICATE", 1)) {
            Next();
            Next();
            Expect("KEY");
            Expect("UPDATE");
            ExprList();
        }
        if (Accept("RETURNING"))
            SelectList();
    }

    void Update()
    {
        Next();
        while (W("LOW_PRIORITY") || W("IGNORE"))
            Next();
        // All tables of a multi-table update are recorded alike, whether they are changed or just
        // read.
        TableRefs();
        Expect("SET");
        ExprList();
        if (Accept("WHERE"))
            Expr();
        OrderLimitTail();
    }

    void Delete()
    {
        Next();
        while (W("LOW_PRIORITY") || W("QUICK") || W("IGNORE"))
            Next();
        struct TTarget
        {
            QString Db, Name;
        };
        // Targets are collected first and recorded later, because in "DELETE x FROM t1 AS x JOIN
        // t2 .." it is not known that x is an alias until the tables have been read.
        std::vector<TTarget> targets;
        const auto readTargets = [&] {
            do {
                TTarget t;
                QualifiedName(t.Db, t.Name);
                if (S('.') && S('*', 1)) {
                    Next();
                    Next();
                }
                targets.push_back(t);
            } while (AcceptS(','));
        };
        bool multi = true;
        if (Accept("FROM")) {
            readTargets();
            if (Accept("USING")) {
                TableRefs();
            } else {
                // "DELETE FROM t" without USING: the name just read is the table itself, so
                // exactly one is allowed, and it is recorded without the alias check.
                multi = false;
                if (targets.size() != 1)
                    Fail();
                if (Accept("PARTITION")) {
                    ExpectS('(');
                    NameListBody();
                }
                Alias(false);
            }
        } else {
            readTargets();
            Expect("FROM");
            TableRefs();
        }
        // Targets of a multi-table delete that are aliases of its tables are no tables.
        for (const TTarget &t : targets) {
            // For "DELETE x FROM t1 AS x JOIN t2 .." TableRefs has recorded t1 and t2 and noted
            // the alias x, so x is left out here. A target with a database in front is recorded in
            // any case.
            if (multi && t.Db.isEmpty() && m_aliases.contains(Unquoted(t.Name).toLower()))
                continue;
            AddRef(t.Name, t.Db, srkTable);
        }
        if (Accept("WHERE"))
            Expr();
        OrderLimitTail();
        if (Accept("RETURNING"))
            SelectList();
    }

    // ---- Expressions -----------------------------------------------------------------------

    void ExprList()
    {
        do {
            Expr();
        } while (AcceptS(','));
    }

    static bool IsBinarySymbol(int code)
    {
        switch (code) {
        case mtEq: case mtNe: case mtLt: case mtLe: case mtGt: case mtGe: case mtNullSafeEq:
        case mtAndAnd: case mtOrOr: case mtConcat: case mtAssign: case mtShiftLeft:
        case mtShiftRight: case '+': case '-': case '*': case '/': case '%': case '&':
        case '|': case '^':
            return true;
        default:
            return false;
        }
    }

    // Reads a whole condition or value as a flat chain of operands and operators. Precedence is
    // ignored, because just the names matter: "a + b * c" is a, then + b, then * c. Since AND and
    // OR belong to the chain, one call covers a complete WHERE clause; it ends at the first token
    // that cannot continue it.
    void Expr()
    {
        TDepth depth(*this);
        Operand();
        for (;;) {
            if (IsBinarySymbol(T().Code)) {
                Next();
                if ((W("ANY") || W("ALL") || W("SOME")) && S('(', 1)) {
                    Next();
                    Next();
                    QueryExpr();
                    ExpectS(')');
                } else {
                    Operand();
                }
            } else if (W("AND") || W("OR") || W("XOR") || W("DIV") || W("MOD")
                       || W("REGEXP") || W("RLIKE") || W("LIKE") || W("ESCAPE")
                       || W("BETWEEN")) {
                Next();
                // Operators of several words fall out of the chain: in "x BETWEEN 1 AND 5" BETWEEN
                // takes the 1 and AND takes the 5 on the next turn. LIKE with ESCAPE works the
                // same way.
                Operand();
            } else if (W("SOUNDS") && W("LIKE", 1)) {
                Next();
                Next();
                Operand();
            } else if (W("IS")) {
                Next();
                Accept("NOT");
                if (!Accept("NULL") && !Accept("TRUE") && !Accept("FALSE"))
                    Expect("UNKNOWN");
            } else if (W("NOT") && (W("LIKE", 1) || W("BETWEEN", 1) || W("REGEXP", 1)
                                    || W("RLIKE", 1) || (W("IN", 1) && S('(', 2)))) {
                // Just NOT is skipped; the next turn finds LIKE, BETWEEN or IN and reads it as
                // usual. The look ahead keeps a NOT with another meaning out of the expression.
                Next();
            } else if (W("IN") && S('(', 1)) {
                Next();
                Next();
                // The empty branch means that the query and its ")" have been read. Otherwise
                // nothing was consumed and the text is read as a list of values.
                if (QueryStart(0, true) && TryQueryInParens()) {
                } else {
                    ExprList();
                    ExpectS(')');
                }
            } else if (W("MEMBER") && W("OF", 1)) {
                Next();
                Next();
                ExpectS('(');
                Expr();
                ExpectS(')');
            } else if (Accept("COLLATE")) {
                if (IsString() || IsAnyName())
                    Next();
                else
                    Fail();
            } else {
                return;
            }
        }
    }

    /// After "(": a query and its ")"; false (nothing read) when the text is no query.
    bool TryQueryInParens()
    {
        // Trace of "x IN ((SELECT 1), 2)", entered after the first "(": QueryExpr reads "(SELECT
        // 1)", then ")" is expected but "," found. The position is restored, and as it points at
        // "(" and not at SELECT, the answer is false and the caller reads a list.
        const TMark m = Mark();
        try {
            QueryExpr();
            ExpectS(')');
            return true;
        } catch (const TSyntaxError &) {
            Restore(m);
            if (QueryStart(0))
                throw;   // a query that does not parse is an error, not an expression
            return false;
        }
    }

    void Operand()
    {
        TDepth depth(*this);
        // Prefix operators are taken in a loop, so a long run of them adds no nesting depth.
        // BINARY before "(" is left to Primary, which reads it as a function call.
        while (S('-') || S('+') || S('~') || S('!') || W("NOT") || S(mtNot2)
               || (W("BINARY") && !S('(', 1)))
            Next();
        Primary();
    }

    void Primary()
    {
        TDepth depth(*this);
        // t goes on naming the first token of the operand after Next has moved on, because the
        // token vector no longer changes. S and W look at the current position instead, so the two
        // must not be mixed up once something has been consumed.
        const TTok &t = T();
        const int cls = TMyLexer::ClassOf(t.Code);
        if (cls == 4 || t.Code == mtHex || t.Code == mtNullEscape || S('?')) {
            Next();
            return;
        }
        if (IsString()) {
            // Adjacent strings form one literal, as in 'a' 'b', so all of them are taken.
            while (IsString())
                Next();
            return;
        }
        if (t.Code == mtIntroducer) {
            Next();
            if (!IsString() && !S(mtHex))
                Fail();
            Next();
            return;
        }
        if (S(mtAt)) {
            AtVariable();
            return;
        }
        if (S('(')) {
            Next();
            // SELECT directly after "(" must be a query. With more parentheses in between it may
            // also be a list such as "((SELECT 1) + 2, 3)", so there the query is just tried.
            if (QueryStart(0)) {
                QueryExpr();
                ExpectS(')');
                return;
            }
            if (QueryStart(0, true) && TryQueryInParens())
                return;
            ExprList();
            ExpectS(')');
            return;
        }
        if (S('{')) {   // ODBC escapes: {d '2001-01-01'}, {fn f(x)}
            Next();
            ExpectAnyName();
            Expr();
            ExpectS('}');
            return;
        }
        if (cls != 6 && t.Code != mtIdent && t.Code != mtQuotedIdent)
            Fail();
        if (W("NULL") || W("TRUE") || W("FALSE") || W("UNKNOWN")) {
            Next();
            return;
        }
        if (W("DEFAULT")) {
            Next();
            if (AcceptS('(')) {
                ColumnRef();
                ExpectS(')');
            }
            return;
        }
        if (W("EXISTS")) {
            Next();
            ExpectS('(');
            QueryExpr();
            ExpectS(')');
            return;
        }
        if (W("CASE")) {
            Case(false);
            return;
        }
        if (W("INTERVAL") && !S('(', 1)) {
            Next();
            Expr();
            IntervalUnit();
            return;
        }
        if ((W("DATE") || W("TIME") || W("TIMESTAMP")) && IsString(1)) {
            Next();
            Next();
            return;
        }
        if (W("MATCH") && S('(', 1)) {
            Next();
            Next();
            // LooseArgs is used for both lists because the second may hold words such as IN
            // BOOLEAN MODE after the expression.
            LooseArgs();
            Expect("AGAINST");
            ExpectS('(');
            LooseArgs();
            return;
        }
        if (S('(', 1) && !IsQuoted()) {
            // Built-in calls are read for their arguments alone and record nothing themselves.
            // Quoted names do not get here, so a quoted "count" before "(" means a stored
            // function.
            if (t.Word.isEmpty() || IsBuiltinName(t.Word)) {
                Next();
                Next();
                LooseArgs();
                FunctionTail();
                return;
            }
        }
        if (S('(', 1) && (t.Code == mtIdent || t.Code == mtQuotedIdent)) {
            // The kind is srkRoutine and the database is empty, since the call alone says neither
            // which sort of routine it is nor where it lives.
            AddRef(QString::fromUtf8(t.Bytes), QString(), srkRoutine);
            Next();
            Next();
            LooseArgs();
            FunctionTail();
            return;
        }
        if (IsNameOrBareFunction()) {
            ColumnRef();
            return;
        }
        Fail();
    }

    /// Reserved words that stand alone as values.
    bool IsNameOrBareFunction() const
    {
        static const QSet<QByteArray> bare = WordSet(
            "CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER LOCALTIME "
            "LOCALTIMESTAMP UTC_DATE UTC_TIME UTC_TIMESTAMP");
        return IsName() || bare.contains(T().Word);
    }

    /// name, t.name, db.t.name, t.*; db.f(..) is a call of a stored routine.
    void ColumnRef()
    {
        // Column names are not recorded. In "db.f(1)" the call of a routine shows itself only at
        // the "(" after the second part, so the first part is kept until then as its database.
        const QString first = QString::fromUtf8(T().Bytes);
        Next();
        if (!S('.'))
            return;
        Next();
        if (AcceptS('*'))
            return;
        const QString second = ExpectAnyName();
        if (S('(')) {
            AddRef(second, first, srkRoutine);
            Next();
            LooseArgs();
            FunctionTail();
            return;
        }
        if (AcceptS('.')) {
            if (!AcceptS('*'))
                ExpectAnyName();
        }
    }

    void FunctionTail()
    {
        // All three tokens are checked first, because WITHIN is not reserved and could be an
        // alias. OVER is treated likewise and takes either a window in parentheses or the name of
        // one.
        if (W("WITHIN") && W("GROUP", 1) && S('(', 2)) {
            Next();
            Next();
            Next();
            LooseArgs();
        }
        if (W("OVER") && (S('(', 1) || IsName(1))) {
            Next();
            if (AcceptS('('))
                LooseArgs();
            else
                ExpectName();
        }
    }

    /// Arguments after "(" up to the matching ")": expressions between words the call's own
    /// syntax puts there (AS type, FROM, USING, SEPARATOR, ORDER BY, IN BOOLEAN MODE, ...).
    void LooseArgs()
    {
        // Trace of "CAST(a AS CHAR(10))" after its "(": a is read by Expr, AS is stepped over,
        // CHAR followed by "(" is read by Expr as a built-in call, and ")" ends the list. Each
        // turn either consumes a token or fails, so the loop ends, and ";" fails so that a missing
        // ")" does not run into the next statement.
        TDepth depth(*this);
        for (;;) {
            if (AcceptS(')'))
                return;
            if (AtEnd() || S(';') || S(mtError))
                Fail();
            if (AcceptS(','))
                continue;
            if (StartsExpr()) {
                Expr();
                continue;
            }
            Next();
        }
    }

    bool StartsExpr() const
    {
        const TTok &t = T();
        const int cls = TMyLexer::ClassOf(t.Code);
        if (cls == 4 || cls == 5 || t.Code == mtNullEscape)
            return true;
        if (S('(') || S('-') || S('+') || S('~') || S('!') || S(mtAt) || S('?') || S('{'))
            return true;
        if (t.Code == mtIdent || t.Code == mtQuotedIdent)
            return true;
        if (cls != 6)
            return false;
        // Any keyword before "(" is read as a call, so that routines used in its arguments are
        // found.
        if (S('(', 1))
            return true;
        // Keywords that can begin a value although no "(" follows. Other keywords are stepped over
        // by LooseArgs; if one of them is really a column name, nothing is lost, because columns
        // are not recorded.
        static const QSet<QByteArray> starters = WordSet(
            "NULL TRUE FALSE DEFAULT EXISTS CASE INTERVAL NOT MATCH CURRENT_DATE CURRENT_TIME "
            "CURRENT_TIMESTAMP CURRENT_USER LOCALTIME LOCALTIMESTAMP UTC_DATE UTC_TIME "
            "UTC_TIMESTAMP NEW OLD");
        if (starters.contains(t.Word))
            return true;
        return (t.Word == "DATE" || t.Word == "TIME" || t.Word == "TIMESTAMP") && IsString(1);
    }

    void IntervalUnit()
    {
        static const QSet<QByteArray> units = WordSet(
            "MICROSECOND SECOND MINUTE HOUR DAY WEEK MONTH QUARTER YEAR SECOND_MICROSECOND "
            "MINUTE_MICROSECOND MINUTE_SECOND HOUR_MICROSECOND HOUR_SECOND HOUR_MINUTE "
            "DAY_MICROSECOND DAY_SECOND DAY_MINUTE DAY_HOUR YEAR_MONTH SQL_TSI_MICROSECOND "
            "SQL_TSI_SECOND SQL_TSI_MINUTE SQL_TSI_HOUR SQL_TSI_DAY SQL_TSI_WEEK SQL_TSI_MONTH "
            "SQL_TSI_QUARTER SQL_TSI_YEAR FRAC_SECOND");
        // The unit is required, and a word outside the list is a syntax error. The set holds the
        // combined units such as DAY_HOUR as single words.
        if (!units.contains(T().Word))
            Fail();
        Next();
    }

    /// @name, @'name', @@name, @@GLOBAL.name.
    void AtVariable()
    {
        ExpectS(mtAt);
        // A second "@" means a system variable, whose parts may be any words joined by dots. After
        // a single "@" the name must come as a host-name token, a string or a quoted name.
        if (AcceptS(mtAt)) {
            ExpectAnyName();
            while (AcceptS('.'))
                ExpectAnyName();
            return;
        }
        if (S(mtHostName) || IsString() || IsQuoted())
            Next();
        else
            Fail();
    }

    static QString Unquoted(const QString &name)
    {
        // Removes the quotes only if both ends match, and then halves doubled ones: "a""b" has 6
        // characters, the middle 4 are a""b, and the result is a"b. Names without quotes and
        // strings in single quotes come back unchanged.
        if (name.size() >= 2 && (name.at(0) == u'`' || name.at(0) == u'"')
            && name.back() == name.at(0)) {
            QString inner = name.mid(1, name.size() - 2);
            return inner.replace(QString(2, name.at(0)), QString(name.at(0)));
        }
        return name;
    }

    // Held by reference and written only in Run, so the object passed in must outlive the parser.
    TSqlParserCtx &m_ctx;
    bool m_lowerCaseNames;
    // Filled in the constructor and not changed afterwards; m_pos is a valid index into it from
    // then on.
    std::vector<TTok> m_toks;
    size_t m_pos = 0;
    int m_depth = 0;
    TTok m_errorTok;
    std::vector<TSqlReference> m_refs;
    // The WITH names in scope, used as a stack: an inner query adds its names at the end and
    // removes them when it is done, while names of outer queries stay visible.
    std::vector<QString> m_ctes;
    // Aliases of select items, tables and derived tables, unquoted and in lower case. They are
    // consulted when Delete decides which targets to record.
    QSet<QString> m_aliases;
};

} // namespace

void TSqlParserCtx::AddReference(const QString &name, const QString &database, int kind,
                                 bool lowerCaseNames)
{
    const auto normal = [](QString s, bool lower) {
        if (!s.isEmpty() && (s.at(0) == u'`' || s.at(0) == u'"')) {
            const QChar q = s.at(0);
            // A closing quote is optional here: with both quotes a name of 4 characters keeps the
            // middle 2, with just the opening one a name of 3 characters keeps the last 2. A lone
            // quote gives an empty name.
            s = s.mid(1, s.size() >= 2 && s.back() == q ? s.size() - 2 : s.size() - 1);
            s.replace(QString(2, q), QString(q));
        }
        return lower ? s.toLower() : s;
    };
    // Routine names are folded to lower case whatever the flag says; names of tables and databases
    // are folded only if lowerCaseNames is set. Two spellings of one routine therefore become one
    // entry, provided their databases agree.
    TSqlReference r{normal(name, kind != srkTable || lowerCaseNames),
                    normal(database, lowerCaseNames), kind};
    const auto key = [](const TSqlReference &x) {
        return std::tie(x.Name, x.DbName, x.Kind);
    };
    // References stays sorted by name, database and kind, which the binary search needs. Code that
    // adds entries by another way must keep this order, or duplicates will slip through.
    const auto at = std::lower_bound(References.begin(), References.end(), r,
                                     [&](const TSqlReference &a, const TSqlReference &b) {
                                         return key(a) < key(b);
                                     });
    // If the entry found at the insertion point is equal, the reference is already there and is
    // not added again. The same name with another kind or database is a separate entry.
    if (at != References.end() && key(*at) == key(r))
        return;
    References.insert(at, std::move(r));
}

TSqlParserCtx ParseMySQLReferences(const QString &text, bool lowerCaseNames)
{
    TSqlParserCtx ctx;
    // A syntax error does not reach the caller as an exception: Run turns it into the error fields
    // of the result, which can then hold both an error and the references found before it.
    TRefParser(text, lowerCaseNames, ctx).Run();
    return ctx;
}

} // namespace Meta
