// The shared routines of the SQL Server loader: quoting, type texts, the scanners over SQL
// text, "GO" lines, DDL clauses of both catalog versions and connection strings.

#include "drivers/odbc/ODBCApi.h"
#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLHelpers.h"
#include "metadata/mssql/MSSQLViews.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;

TEST(MSSQLHelpers, NamesAreBracketedWithClosingBracketsDoubled)
{
    // An empty name stays empty and does not become []. Brackets in the input count as part of the
    // name: in [x] the opening one is kept and the closing one doubled, giving [[x]]].
    const struct { const char *Name; const char *Quoted; } names[] = {
        {"", ""}, {"Orders", "[Orders]"}, {"a]b", "[a]]b]"}, {"O'Brien", "[O'Brien]"},
        {"[x]", "[[x]]]"}, {"Zoë Åström", "[Zoë Åström]"},
    };
    for (const auto &n : names)
        EXPECT_EQ(QuoteName(S(n.Name)), S(n.Quoted)) << n.Name;

    // A dot separates owner and name, except inside parentheses, so f(a.b) stays one name. The
    // owner dbo is dropped in any case of letters, but only on request.
    const struct { const char *Text; bool DropDbo; const char *Quoted; } qualified[] = {
        {"dbo.t", true, "[t]"}, {"DBO.t", true, "[t]"}, {"dbo.t", false, "[dbo].[t]"},
        {"s.a]b", true, "[s].[a]]b]"}, {"t", true, "[t]"}, {"f(a.b)", true, "[f(a.b)]"},
        {"Orders (sales)", true, "[Orders (sales)]"},
    };
    for (const auto &q : qualified)
        EXPECT_EQ(QuoteQualifiedName(S(q.Text), q.DropDbo), S(q.Quoted)) << q.Text;

    EXPECT_EQ(QualifiedObjectName(S("t"), S("dbo"), true), S("[t]"));
    // The name comes first and the owner second; an owner other than dbo is written even when dbo
    // is to be dropped.
    EXPECT_EQ(QualifiedObjectName(S("t"), S("s]"), true), S("[s]]].[t]"));
    // With the middle part empty the third is left out too, and only the first remains.
    EXPECT_EQ(QuoteThreePart(S("a"), S(""), S("c")), S("[a]"));
    // No owner gives no prefix at all, so no lone dot ends up before the name.
    EXPECT_EQ(OwnerPrefix(S("")), S(""));
    EXPECT_EQ(NLiteral(S("O'Brien Ü")), S("N'O''Brien Ü'"));
    // Only what the loader quoted itself passes unchanged.
    EXPECT_EQ(QuoteNameUnlessQuoted(QuoteName(S("a]b"))), S("[a]]b]"));
    EXPECT_EQ(QuoteNameUnlessQuoted(S("a]b")), S("[a]]b]"));
}

TEST(MSSQLHelpers, TypeNamesAndTexts)
{
    // The sys prefix and the case of letters do not matter. An empty or unknown name falls back to
    // msftUserDefined and is no error.
    EXPECT_EQ(TypeNameToFieldType(S("sys.int")), msftInt);
    EXPECT_EQ(TypeNameToFieldType(S("INT")), msftInt);
    EXPECT_EQ(TypeNameToFieldType(S("xml")), msftXML);
    EXPECT_EQ(TypeNameToFieldType(S("")), msftUserDefined);
    EXPECT_EQ(TypeNameToFieldType(S("dbo.Phone")), msftUserDefined);

    // Size -1 becomes max for varchar but is written as it stands for char. Numeric writes size
    // and scale even when both are 0, and int ignores them. A user type may come as "Phone
    // (sales)" or "sales.Phone"; both forms give the owner first, and dbo is dropped.
    const struct
    {
        TMSFieldType Type; const char *User; int Size, Scale; bool Bracketed, Schema;
        const char *Text;
    } cases[] = {
        {msftVarChar, "", -1, 0, false, true, "varchar(max)"},
        {msftNVarChar, "", 20, 0, false, true, "nvarchar(20)"},
        {msftChar, "", -1, 0, false, true, "char(-1)"},
        {msftNumeric, "", 0, 0, false, true, "numeric(0, 0)"},
        {msftInt, "", 4, 2, false, true, "int"},
        {msftInt, "", 0, 0, true, true, "[int]"},
        {msftUserDefined, "Phone (sales)", 0, 0, true, true, "[sales].[Phone]"},
        {msftUserDefined, "Phone (sales)", 0, 0, false, true, "sales.Phone"},
        {msftUserDefined, "dbo.Phone", 0, 0, true, true, "[Phone]"},
        {msftUserDefined, "s.Ph]one", 0, 0, true, false, "[s].[Ph]]one]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TypeText(c.Type, S(c.User), c.Size, c.Scale, c.Bracketed, c.Schema), S(c.Text))
            << c.Text;
}

TEST(MSSQLHelpers, ScannersSkipLiteralsQuotedNamesAndComments)
{
    // At counts from 1, and 0 means not found. In the first row the literal fills positions 8 to
    // 13, so the keyword outside it is at 15. Doubled quotes and brackets do not end their token,
    // and an empty word is never found.
    const struct { const char *Text; const char *Word; bool Whole; bool NoCase; int At; } k[] = {
        {"select 'from' from t", "from", true, false, 15},
        {"select \"from\", [from] from t", "from", true, false, 23},
        {"/* from */ x from", "from", true, false, 14},
        {"-- from\r\nfrom", "from", true, false, 10},
        {"-- from\nfrom", "from", true, false, 9},   // a line comment ends at a bare LF too
        {"CREATED CREATE", "CREATE", true, false, 9},
        {"(CREATE", "CREATE", true, false, 2},
        {"create", "CREATE", true, true, 1},
        {"create", "CREATE", true, false, 0},
        {"x", "", true, false, 0},
        {"'it''s from' from", "from", true, false, 14},
        {"[a]]from] from", "from", true, false, 11},
    };
    for (const auto &c : k)
        EXPECT_EQ(FindKeyword(S(c.Text), S(c.Word), c.Whole, c.NoCase), c.At) << c.Text;

    // The result is the position of the parenthesis that closes the first one opened, here the 4th
    // character and not the last. One inside a literal does not count, and 0 means it is never
    // closed.
    EXPECT_EQ(FindClosingParen(S("a(b)c)")), 4);
    EXPECT_EQ(FindClosingParen(S("(')' )")), 6);
    EXPECT_EQ(FindClosingParen(S("(x")), 0);
    // Unlike the keyword search, this one looks inside brackets and gives the position of the name
    // itself: the bracket is at 28, the name at 29. Orders2 is no match because the whole
    // identifier must agree.
    EXPECT_EQ(FindIdentifier(S("select * from dbo.Orders2, [Orders]"), S("Orders")), 29);
    EXPECT_EQ(FindIdentifier(S("'Orders' -- Orders\nOrders"), S("Orders")), 20);

    // A comment after code leaves the line break in place, while one that fills its line takes the
    // line with it. An unclosed block comment runs to the end of the text, and dashes inside a
    // literal are kept.
    const struct { const char *Text; const char *Stripped; } strip[] = {
        {"a /* x */b", "a b"},
        {"a -- x\r\nb", "a \r\nb"},
        {"a\r\n-- whole line\r\nb", "a\r\nb"},
        {"a\n-- whole line\nb", "a\nb"},
        {"a -- x", "a "},
        {"'--not' /* open", "'--not' "},
    };
    for (const auto &c : strip)
        EXPECT_EQ(StripComments(S(c.Text)), S(c.Stripped)) << c.Text;

    QString blanks = S("\r\n  a\t\tb  \r\nc ");
    // Works in place: runs of blanks, tabs and line breaks become one space, and both ends are
    // trimmed.
    NormalizeBlanks(blanks);
    EXPECT_EQ(blanks, S("a b c"));
}

TEST(MSSQLHelpers, GoCountsOnlyAsTheSoleWordOfItsLine)
{
    // A GO line in any case of letters is enough, and blanks and breaks after it are cut. "select
    // 1 GO" still gets its own line, since that GO shares a line with other words.
    const struct { const char *Text; const char *Ensured; } cases[] = {
        {"select 1", "select 1\r\nGO"},
        {"select 1\r\ngo  \r\n", "select 1\r\ngo"},
        {"select 1\ngo", "select 1\ngo"},
        {"select * from dbo.Cargo", "select * from dbo.Cargo\r\nGO"},
        {"select 1 GO", "select 1 GO\r\nGO"},
        {"", "\r\nGO"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EnsureTrailingGO(S(c.Text)), S(c.Ensured)) << c.Text;

    // Only the first CREATE outside comments is replaced, and the blanks after it are kept. A text
    // without one is left as it is, apart from the closing GO line.
    const struct { const char *Text; const char *Altered; } alter[] = {
        {"  CREATE   VIEW v AS SELECT 1  ", "ALTER   VIEW v AS SELECT 1\r\nGO"},
        {"/* CREATE */ create view v as select 'CREATE' from dbo.Cargo",
         "/* CREATE */ ALTER view v as select 'CREATE' from dbo.Cargo\r\nGO"},
        {"select 1", "select 1\r\nGO"},
    };
    for (const auto &c : alter)
        EXPECT_EQ(CreateToAlter(S(c.Text)), S(c.Altered)) << c.Text;

    // The clause is looked for directly before a closing GO line, so a definition without that
    // line gives false even when the clause is there. Callers need to pass text that has been
    // through EnsureTrailingGO or the like. NOWITH must not pass for WITH.
    const struct { const char *Def; bool Checked; } views[] = {
        {"CREATE VIEW v AS SELECT 1 FROM t WITH CHECK OPTION\r\nGO", true},
        {"CREATE VIEW v AS SELECT 1 FROM t\r\n  with   check\toption\r\ngo\r\n", true},
        {"CREATE VIEW v AS SELECT 1 FROM t WITH CHECK OPTION", false},
        {"CREATE VIEW v AS SELECT 1 FROM t WITH CHECK OPTION GO", false},
        {"CREATE VIEW v AS SELECT 1 FROM t NOWITH CHECK OPTION\r\nGO", false},
    };
    for (const auto &v : views)
        EXPECT_EQ(TMSView::EndsWithCheckOption(S(v.Def)), v.Checked) << v.Def;
}

TEST(MSSQLHelpers, CatalogFragmentsOfBothCatalogs)
{
    // Version 7 has no extended properties to join, so the fragment is empty and the query runs
    // without comments.
    EXPECT_EQ(CommentJoin(7, S("o.id"), S("0"), 1), S(""));
    // With a second id, the column's own number is part of the condition. The fragment begins with
    // a space so that it can be appended straight to a query.
    EXPECT_EQ(CommentJoin(8, S("c.id"), S("c.colid"), 2),
              S(" LEFT OUTER JOIN sysproperties p ON p.id = c.id AND p.smallid = c.colid"
                " AND p.type = 4 AND p.name = 'MS_Description'"));
    // An empty second id leaves out that condition instead of comparing with nothing.
    EXPECT_EQ(CommentJoin(9, S("o.id"), S(""), 0),
              S(" LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.id"
                " AND p.name = 'MS_Description'"));
    EXPECT_EQ(OwnerJoin(8, S("u"), S("t")), S(" JOIN sysusers u ON u.uid = t.uid"));
    // Versions above 9 use the same catalog views, joined by schema_id where version 8 joins
    // sysusers by uid. A table hint goes between the alias and ON.
    EXPECT_EQ(OwnerJoin(16, S("u"), S("t"), S("WITH (NOLOCK)")),
              S(" JOIN sys.schemas u WITH (NOLOCK) ON u.schema_id = t.schema_id"));
    // Version 0 gets the catalog view form, not that of the old system tables.
    EXPECT_EQ(ObjectJoin(0, S("d"), S("c.cdefault")),
              S(" JOIN sys.objects d ON d.object_id = c.cdefault"));
}

TEST(MSSQLHelpers, IndexStatementsOf2000And2005)
{
    // Row and page locks are allowed by default, so the script states them only when their flags
    // are missing: no flags at all write both as OFF. Version 8 has no such clauses and writes
    // nothing.
    EXPECT_EQ(IndexOptionsText(9, 0, 0, -1, false, false, false),
              S("\r\nWITH (\r\n    ALLOW_ROW_LOCKS = OFF,\r\n    ALLOW_PAGE_LOCKS = OFF)"));
    EXPECT_EQ(IndexOptionsText(8, 0, 0, -1, false, false, false), S(""));
    // Version 8 takes bare words without parentheses or ON, and a fill factor is written because
    // it is not 0.
    EXPECT_EQ(IndexOptionsText(8, msiopPadIndex | msiopSortInTempDB, 80, -1, true, false, false),
              S("\r\nWITH\r\n    PAD_INDEX,\r\n    FILLFACTOR = 80,\r\n    SORT_IN_TEMPDB"));

    TMSIndexSQLArgs a;
    a.IndexName = S("IX a]b");
    a.TableOwner = S("sales");
    a.TableName = S("Orders");
    // Column lists arrive already quoted and with their sort direction, whereas index, table,
    // owner and file group names are raw and get quoted by BuildIndexSQL.
    a.Columns = S("[customer_id], [created] DESC");
    a.IncludedColumns = S("[total]");
    a.Options = msiopRowLock;   // only what is not allowed is written
    a.FileGroup = S("FG1");
    EXPECT_EQ(BuildIndexSQL(9, a),
              S("CREATE NONCLUSTERED INDEX [IX a]]b] ON [sales].[Orders]\r\n"
                "    ([customer_id], [created] DESC)\r\n    INCLUDE ([total])\r\n"
                "WITH (\r\n    ALLOW_PAGE_LOCKS = OFF)\r\n"
                "    ON [FG1]\r\nGO"));
    // The same arguments on version 8 lose INCLUDE and the lock option without an error, as that
    // version knows neither.
    EXPECT_EQ(BuildIndexSQL(8, a),
              S("CREATE NONCLUSTERED INDEX [IX a]]b] ON [sales].[Orders]\r\n"
                "    ([customer_id], [created] DESC)\r\n    ON [FG1]\r\nGO"));
    // A unique index without a name becomes a constraint the server names.
    a.IndexName.clear();
    a.Unique = true;
    a.FileGroup.clear();
    a.FillFactor = 90;
    // The table statement puts the fill factor on one line. Included columns and the lock flag are
    // still set from above and must still not appear.
    EXPECT_EQ(BuildIndexSQL(8, a),
              S("ALTER TABLE [sales].[Orders]\r\n    ADD UNIQUE NONCLUSTERED "
                "([customer_id], [created] DESC)\r\n    WITH FILLFACTOR = 90\r\nGO"));
}

TEST(MSSQLHelpers, CodeTables)
{
    // Starts at a value that is no index, so the 8 below has to come from the call.
    int index = -1;
    EXPECT_TRUE(StatementPermissionFromAction(235, index));
    EXPECT_EQ(index, 8);
    EXPECT_FALSE(ObjectPermissionFromAction(1, index));
    EXPECT_TRUE(ObjectPermissionFromType(S("vw"), index));
    // Index 9 is the place of VIEW DEFINITION in the shared permission order.
    EXPECT_EQ(index, 9);
    // State 3 is a grant with grant option, the form that the grant scripts write as WITH GRANT
    // OPTION.
    EXPECT_EQ(ProtectStateFromType(204), 3);
    EXPECT_EQ(UserKindFromChar(S("")), msutSSUser);
    EXPECT_EQ(SecurableKindWord(SecurableKindFromClass(1)), S("OBJECT"));
    EXPECT_EQ(SecurableKindWord(128 + 15), S("SCHEMA"));
    // Bit n stands for permission index n, so bits 0 and 4 are SELECT and UPDATE.
    EXPECT_EQ(PermissionListText((1u << 0) | (1u << 4)), S("SELECT, UPDATE"));
}

TEST(MSSQLHelpers, ConnectionStrings)
{
    const QString driver = S("FreeTDS");
    const struct
    {
        const char *Host, *Port, *Login, *Password; bool WinAuth;
        // Server and Uid are the values expected back after parsing. A row with an Error expects
        // the build to fail, and its other two are not looked at.
        const char *Server, *Uid, *Error;
    } cases[] = {
        {"db1", "", "sa", "pw", false, "db1", "sa", ""},
        {"db1\\SQLEXPRESS", "", "sa", "pw", false, "db1\\SQLEXPRESS", "sa", ""},
        // A port names the instance's listener: the instance part would contradict it.
        {"db1\\SQLEXPRESS", "1433", "sa", "pw", false, "db1", "sa", ""},
        {"db1", "", "CORP\\anna", "a;b}c", true, "db1", "CORP\\anna", ""},
        {"db1", "", "anna", "pw", true, "", "",
         "Windows authentication needs a login of the form DOMAIN\\user on this platform"},
        {"db1", "", "", "", true, "", "",
         "Windows authentication needs a login of the form DOMAIN\\user on this platform"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Host);
        TMSConnectionSettings s;
        s.Host = S(c.Host);
        s.Port = S(c.Port);
        // The semicolon would end the pair early if the value were not quoted when the string is
        // written.
        s.Database = S("shop;x");
        s.Login = S(c.Login);
        s.Password = S(c.Password);
        s.WinAuth = c.WinAuth;
        const QString error = testsupport::MessageOf([&] { BuildMSConnectionString(s, driver); });
        // A non-empty message ends the row here, since there is no string to parse. The other rows
        // build the string again below.
        if (*c.Error) {
            EXPECT_EQ(error, S(c.Error));
            continue;
        }
        const QString text = BuildMSConnectionString(s, driver).ToString();
        // Parsed back pair by pair, every value comes back whole.
        const TODBCConnectionString back = TODBCConnectionString::Parse(text);
        EXPECT_EQ(back.Value(S("Server")), S(c.Server));
        EXPECT_EQ(back.Value(S("Port")), S(c.Port));
        EXPECT_EQ(back.Value(S("Database")), S("shop;x"));
        EXPECT_EQ(back.Value(S("UID")), S(c.Uid));
        EXPECT_EQ(back.Value(S("PWD")), S(c.Password));
        EXPECT_EQ(back.Value(S("ClientCharset")), S("UTF-8"));
    }

    QString text = S("Server=db1;PWD={a;b}}c};Database=shop");
    // Keys are found in any case of letters, and the doubled brace inside the quoted value comes
    // back as one.
    EXPECT_EQ(GetConnectionStringValue(text, S("pwd")), S("a;b}c"));
    EXPECT_EQ(GetConnectionStringValue(text, S("Data")), S(""));   // no substring search
    // The new value contains a closing brace and so needs quoting; the password read afterwards
    // shows that the other pairs survive the rewrite.
    SetConnectionStringValue(text, S("Database"), S("x}y"));
    EXPECT_EQ(GetConnectionStringValue(text, S("Database")), S("x}y"));
    EXPECT_EQ(GetConnectionStringValue(text, S("PWD")), S("a;b}c"));
    // An empty value removes the pair with its key instead of leaving "Server=" behind.
    SetConnectionStringValue(text, S("Server"), S(""));
    EXPECT_FALSE(text.contains(S("Server")));

    // The product year 2000 comes first in the text but must be passed over for the dotted build
    // number. A text without one gives an empty result.
    EXPECT_EQ(VersionFromFullText(S("Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)")),
              S("8.00.2039"));
    EXPECT_EQ(VersionFromFullText(S("SQL Server 7.00.623 Intel")), S("7.00.623"));
    EXPECT_EQ(VersionFromFullText(S("no version here")), S(""));
}
