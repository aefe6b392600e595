/*
 * Exercises the catalog model against the in-memory database: name quoting, type detection, lazy
 * loading, index merging, DDL and copies. Most tests run a table of cases and make a new database
 * for each row, so that warnings and loaded items can't carry over. The loading tests put
 * SampleCatalog into Catalog before the first refresh and then check items, flags, warnings and
 * the provider counts in Calls. Expected positions follow the order of the sample catalog.
 */
#include "MemoryDatabase.h"

#include "core/meta/CoreMeta.h"
#include "core/meta/CoreSSH.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include <gtest/gtest.h>

namespace {

// Turns the text into UTF-8, so that it compares with the char literals and a failed check prints
// it readably.
std::string S(const QString &text)
{
    return text.toStdString();
}

// The kind is set before anything is loaded, because quoting, name lookup and type detection
// depend on it. Catalog is still empty.
std::unique_ptr<TMemoryDatabase> MakeDb(TServerKind kind)
{
    auto db = std::make_unique<TMemoryDatabase>();
    db->SetServerKind(kind);
    return db;
}

// A small schema: a composite key with an equal unique index, a descending index, a foreign
// key with ON DELETE CASCADE, look-alike names a_b and axb, a table without columns, and a
// view.
MemCatalog SampleCatalog()
{
    // Positions matter to the tests: orders is 0, items 1, a_b 2, axb 3 and empty 4.
    MemCatalog c;
    MemObject orders{"public", "orders", {}, {}, {}, {}, {}};
    // The column note has a type that detection doesn't know, which gives the one type warning of
    // a full load; seq has a nextval default, which marks it as auto-increment on PostgreSQL.
    orders.Columns = {
        {"id", "int4", sqlftInteger, 10, 0, true, ""},
        {"line", "int4", sqlftInteger, 10, 0, true, ""},
        {"amount", "numeric", sqlftNumeric, 10, 2, false, ""},
        {"note", "weirdtype", sqlftUnknown, 0, 0, false, ""},
        {"seq", "int8", sqlftBigint, 19, 0, true, "nextval('orders_seq')"},
    };
    // The first index has the same fields, order and directions as the key below, so loading
    // merges the two. The second differs and stays.
    orders.Indexes = {
        {"orders_uk", true, {{"id", false}, {"line", false}}},
        {"orders_amount_desc", false, {{"amount", true}}},
    };
    orders.PrimaryKeyName = "orders_pk";
    orders.PrimaryKey = {"id", "line"};
    MemObject items{"sales", "items", {}, {}, {}, {}, {}};
    items.Columns = {{"order_id", "int4", sqlftInteger, 10, 0, true, ""}};
    items.ForeignKeys = {
        {"items_fk", {"order_id"}, "public", "orders", {"id"}, fkaCascade},
    };
    // In a LIKE pattern the underscore stands for any one character, so a_b would match axb too.
    // Having both shows up a lookup that treats the name as a pattern.
    MemObject ab{"public", "a_b", {{"x", "int4", sqlftInteger, 10, 0, false, ""}}, {}, {}, {}, {}};
    MemObject axb{"public", "axb", {{"y", "int4", sqlftInteger, 10, 0, false, ""}}, {}, {}, {},
                  {}};
    // A full load answers a table without columns with a warning of code 101.
    MemObject empty{"sales", "empty", {}, {}, {}, {}, {}};
    c.Tables = {orders, items, ab, axb, empty};
    c.Views = {{"public", "v_orders", {{"id", "int4", sqlftInteger, 10, 0, false, ""}}, {}, {},
                {}, {}}};
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

TEST(CoreMetaNames, QuoteNameEnclosesAndDoublesClosingQuotes)
{
    struct Case { TServerKind kind; const char *in; const char *quoted; };
    // Only the closing quote is doubled. For x] the bracket becomes ]] and the outer pair is
    // added, giving [x]]]. For [orders] the opening bracket stays single, so the result is
    // [[orders]]]. Where opening and closing quote are the same character, as on Oracle and MySQL,
    // each one inside the name is doubled.
    const Case cases[] = {
        {ServerKind::SqlServer, "orders", "[orders]"},
        // Text that only looks quoted is still one name: it gets its own quotes.
        {ServerKind::SqlServer, "[orders]", "[[orders]]]"},
        {ServerKind::SqlServer, "a]; DROP TABLE t; --", "[a]]; DROP TABLE t; --]"},
        {ServerKind::Access, "x]", "[x]]]"},
        {ServerKind::Oracle, "a\"b", "\"a\"\"b\""},
        {ServerKind::MySQL, "we`ird name", "`we``ird name`"},
        {ServerKind::MySQL, "Ünïcödé", "`Ünïcödé`"},
        {ServerKind::PostgreSQL, "a\"b", "a\"b"},   // no built-in quote for this kind
        {ServerKind::Generic, "orders", "orders"},
        {ServerKind::SqlServer, "", ""},
    };
    for (const Case &c : cases) {
        auto db = MakeDb(c.kind);
        const QString in = QString::fromUtf8(c.in);
        const QString quoted = db->QuoteName(in);
        EXPECT_EQ(S(quoted), c.quoted) << int(c.kind) << " " << c.in;
        // Unquoting must restore the input exactly, including on kinds where quoting changed
        // nothing.
        EXPECT_EQ(S(db->UnquoteName(quoted)), c.in) << int(c.kind) << " " << c.in;
    }
}

TEST(CoreMetaNames, UnquoteNameAndPreQuotedText)
{
    struct Case { TServerKind kind; const char *in; const char *out; };
    // In [a]]b] the doubled bracket reads as one and the last one ends the name, leaving a]b. A
    // lone [ has no closing quote and comes back unchanged. In the Oracle row the single quote
    // after ab ends the name, so cd is dropped.
    const Case cases[] = {
        {ServerKind::SqlServer, "[a]]b]", "a]b"},
        {ServerKind::SqlServer, "[abc", "[abc"},       // no closing quote: not a quoted name
        {ServerKind::SqlServer, "abc", "abc"},
        {ServerKind::SqlServer, "[", "["},
        {ServerKind::Oracle, "\"a\"\"b\"", "a\"b"},
        {ServerKind::Oracle, "\"ab\"cd", "ab"},         // stops at the first single quote
        {ServerKind::MySQL, "`x``y`", "x`y"},
        {ServerKind::Generic, "[a]", "[a]"},
    };
    for (const Case &c : cases) {
        auto db = MakeDb(c.kind);
        EXPECT_EQ(S(db->UnquoteName(QString::fromUtf8(c.in))), c.out) << c.in;
    }
    auto ms = MakeDb(ServerKind::SqlServer);
    // Text made of two quoted parts passes unchanged. In the next check the text ends with a
    // bracket but doesn't start with one, so it is quoted as a plain name and its bracket doubled.
    EXPECT_EQ(S(ms->QuoteNameUnlessQuoted("[dbo].[orders]")), "[dbo].[orders]");
    EXPECT_EQ(S(ms->QuoteNameUnlessQuoted("orders]")), "[orders]]]");
}

TEST(CoreMetaNames, QualifiedAndQuotedNames)
{
    struct Case { TServerKind kind; const char *text; const char *quoted; };
    // The text is split into schema and name only where the kind uses schemas, and each part is
    // then quoted on its own. MySQL has none here, so dbo.orders stays one name with a dot in it.
    // A dot inside parentheses doesn't split either.
    const Case cases[] = {
        {ServerKind::SqlServer, "dbo.orders", "[dbo].[orders]"},
        {ServerKind::SqlServer, "orders", "[orders]"},
        {ServerKind::MySQL, "dbo.orders", "`dbo.orders`"},
        {ServerKind::Oracle, "sch.na\"me", "\"sch\".\"na\"\"me\""},
        {ServerKind::SqlServer, "sum(a.b)", "[sum(a.b)]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S(MakeDb(c.kind)->GetQuotedName(c.text)), c.quoted) << c.text;

    auto pg = MakeDb(ServerKind::PostgreSQL);
    // The last argument asks for quoting. With it off, schema and name are joined as they are, and
    // without a schema no dot is written.
    EXPECT_EQ(S(pg->GetQualifiedName("t", "s", false)), "s.t");
    EXPECT_EQ(S(pg->GetQualifiedName("t", "", false)), "t");
    auto my = MakeDb(ServerKind::MySQL);   // no schemas: the schema is dropped
    EXPECT_EQ(S(my->GetQualifiedName("t", "s", true)), "`t`");
}

TEST(CoreMetaNames, ExtractItemSchemaAndName)
{
    struct Case { const char *text; const char *schema; const char *name; };
    // The split is at the first dot, so a.b.c gives a and b.c. A dot after an opening parenthesis
    // belongs to an expression and doesn't count, while the one in x.f(y) comes before it and
    // does. A dot at the very end leaves no name, so dbo. stays whole.
    const Case cases[] = {
        {"dbo.orders", "dbo", "orders"},
        {"sum(a.b)", "", "sum(a.b)"},
        {"dbo.", "", "dbo."},
        {"a.b.c", "a", "b.c"},
        {"plain", "", "plain"},
        {"x.f(y)", "x", "f(y)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(S(ExtractItemSchema(c.text)), c.schema) << c.text;
        EXPECT_EQ(S(ExtractItemName(c.text)), c.name) << c.text;
    }
}

TEST(CoreMetaNames, ServerKindFromProviderAndDbmsName)
{
    struct Case { const char *text; int kind; };
    // The marker may stand anywhere in the provider text. In the last row SQLOLEDB comes first in
    // the text, yet the result is 2, the same as for Jet alone: the order of the lookup table
    // decides, not the position in the text.
    const Case providers[] = {
        {"Microsoft.Jet.OLEDB.4.0", 2}, {"SQLOLEDB.1", 1}, {"sqlncli10", 1},
        {"Driver=x;Fil=Paradox 5.X", 8}, {"OraOLEDB.Oracle", 3}, {"MSDAORA", 3},
        {"LCPI.IBOLE.3", 4}, {"MSDASQL", 0},
        // First match wins, in the table's order.
        {"Provider=SQLOLEDB;Extended=Microsoft.Jet", 2},
    };
    for (const Case &c : providers)
        EXPECT_EQ(ServerKindFromProvider(c.text), c.kind) << c.text;
    // Product names are matched inside longer text too, so a version or platform suffix does no
    // harm. Oracle with MySQL inside gives 3, as the Oracle providers do.
    const Case dbms[] = {
        {"Microsoft SQL Server", 1}, {"MariaDB", 5}, {"MySQL", 5}, {"PostgreSQL", 6},
        {"SQLite", 0}, {"Oracle with MySQL inside", 3}, {"Firebird 3.0", 10},
        {"Informix Dynamic Server", 12}, {"Genesis", 11}, {"DB2/LINUXX8664", 9}, {"", 0},
    };
    for (const Case &c : dbms)
        EXPECT_EQ(ServerKindFromDBMSName(c.text), c.kind) << c.text;
}

// ---------------------------------------------------------------------------------------------
// Types

TEST(CoreMetaTypes, DetectFieldTypeRules)
{
    // The members up to def are what the driver reports; those from out onwards are what detection
    // must leave in the field.
    struct Case {
        TServerKind kind;
        const char *typeName;
        TSQLFieldType in;
        qint64 size, precision;
        bool notNull;
        const char *def;
        TSQLFieldType out;
        qint64 outSize, outPrecision;
        const char *outDef;
        bool autoInc;
    };
    const TServerKind MS = ServerKind::SqlServer, PG = ServerKind::PostgreSQL,
                      GEN = ServerKind::Generic;
    // The same driver values can end differently by kind: nvarchar of size 0 becomes the max type
    // on SQL Server and stays as it is on Generic. A SQL Server default loses one outer pair of
    // parentheses, so ((0)) becomes (0), and a create default statement is cut down to the value
    // after AS. A NULL default is dropped on a NOT NULL column but kept on a nullable one. Sizes
    // without meaning for the type are cleared, as the 10 of date and the 15 of float8.
    const Case cases[] = {
        {MS, "nvarchar", sqlftWVarchar, 0, 0, false, "", sqlftNVarcharMax, 0, 0, "", false},
        {GEN, "nvarchar", sqlftWVarchar, 0, 0, false, "", sqlftWVarchar, 0, 0, "", false},
        {MS, "varbinary", sqlftVarbinary, 0, 0, false, "", sqlftVarbinaryMax, 0, 0, "", false},
        {GEN, "varbinary(max)", sqlftVarbinary, 0, 0, false, "", sqlftVarbinaryMax, 0, 0, "",
         false},
        {MS, "int", sqlftInteger, 10, 0, false, "((0))", sqlftInteger, 10, 0, "(0)", false},
        {MS, "int", sqlftInteger, 10, 0, false, "\r\n (create default d1 AS 5) ", sqlftInteger,
         10, 0, "5", false},
        {MS, "int identity", sqlftInteger, 10, 0, false, "", sqlftInteger, 10, 0, "", true},
        {MS, "timestamp", sqlftBinary, 0, 0, false, "", sqlftDatetime, 0, 0, "", false},
        {PG, "timestamp", sqlftTimestamp, 26, 6, false, "", sqlftTimestamp, 26, 0, "", false},
        {MS, "sql_variant", sqlftUnknown, 0, 0, false, "", sqlftBinary, 8000, 0, "", false},
        {PG, "int8", sqlftBigint, 19, 0, true, "nextval('s'::regclass)", sqlftBigint, 19, 0,
         "nextval('s'::regclass)", true},
        {GEN, "int4", sqlftInteger, 10, 0, true, "NULL", sqlftInteger, 10, 0, "", false},
        {GEN, "int4", sqlftInteger, 10, 0, false, "null", sqlftInteger, 10, 0, "null", false},
        {GEN, "bpchar", sqlftUnknown, 5, 0, false, "", sqlftChar, 5, 0, "", false},
        {GEN, "bytea", sqlftUnknown, 255, 0, false, "", sqlftLongvarbinary, 0, 0, "", false},
        {GEN, "BLOB", sqlftBinary, 255, 0, false, "", sqlftLongvarbinary, 0, 0, "", false},
        {GEN, "xml", sqlftUnknown, 0, 0, false, "", sqlftXml, 0, 0, "", false},
        {GEN, "date", sqlftUnknown, 10, 0, false, "", sqlftDate, 0, 0, "", false},
        {GEN, "datetime2", sqlftUnknown, 27, 7, false, "", sqlftDatetime, 27, 0, "", false},
        {GEN, "interval day to second", sqlftUnknown, 0, 6, false, "",
         sqlftIntervalDayToSecond, 0, 6, "", false},
        {GEN, "interval year to month", sqlftUnknown, 0, 0, false, "",
         sqlftIntervalYearToMonth, 0, 0, "", false},
        {GEN, "interval hour", sqlftUnknown, 0, 0, false, "", sqlftIntervalHour, 0, 0, "",
         false},
        {GEN, "interval minute to second", sqlftUnknown, 0, 0, false, "",
         sqlftIntervalMinuteToSecond, 0, 0, "", false},
        {GEN, "numeric", sqlftNumeric, 10, 2, false, "", sqlftNumeric, 10, 2, "", false},
        {GEN, "float8", sqlftDouble, 15, 2, false, "", sqlftDouble, 0, 0, "", false},
        {GEN, "uuid", sqlftGUID, 16, 0, false, "", sqlftGUID, 16, 0, "", false},
    };
    for (const Case &c : cases) {
        auto db = MakeDb(c.kind);
        TCoreField field;
        field.Name = "f";
        field.TypeName = c.typeName;
        field.FieldType = c.in;
        field.Size = c.size;
        field.Precision = c.precision;
        field.NotNull = c.notNull;
        field.DefaultValue = QString::fromUtf8(c.def);
        // No owner is passed; detection must work without one for types it recognises.
        db->DetectFieldType(nullptr, &field);
        const std::string what = std::to_string(c.kind) + " " + c.typeName;
        EXPECT_EQ(field.FieldType, c.out) << what;
        EXPECT_EQ(field.Size, c.outSize) << what;
        EXPECT_EQ(field.Precision, c.outPrecision) << what;
        EXPECT_EQ(S(field.DefaultValue), c.outDef) << what;
        EXPECT_EQ(field.AutoIncrement, c.autoInc) << what;
        // Each row ends with a known type, so a warning here means that a type name was not
        // recognised.
        EXPECT_TRUE(db->Warnings().empty()) << what;
    }
}

TEST(CoreMetaTypes, UnknownTypeWarnsWithOwnerAndField)
{
    auto db = MakeDb(ServerKind::Generic);
    // This table belongs to no database, so the schema and name in the warning can only come from
    // the owner passed in.
    TCoreTable owner;
    owner.NameSpace = "s";
    owner.Name = "t";
    TCoreField field;
    field.Name = "geom";
    field.TypeName = "geometry";
    field.Size = 12;
    db->DetectFieldType(&owner, &field);
    EXPECT_EQ(field.Size, 12);   // an unknown type keeps what the driver said
    // Stops the test here if there is no warning, since the next line reads the first one.
    ASSERT_EQ(db->Warnings().size(), 1u);
    const TCoreWarningMessage &w = db->Warnings()[0];
    EXPECT_EQ(w.Code, 100);
    EXPECT_EQ(S(w.Schema), "s");
    EXPECT_EQ(S(w.ObjectName), "t");
    EXPECT_EQ(S(w.Detail), "geom");
    // The warning about a table without columns has Kind 0 instead, as the full-load test shows.
    EXPECT_EQ(w.Kind, 2);
    EXPECT_EQ(w.Flag, 1);
}

TEST(CoreMetaTypes, SqlTypeTextAndDataTypes)
{
    // DECIMAL takes its numbers from the second and third arguments, VARCHAR its length from the
    // fourth, and INTEGER ignores the 4 it is given.
    EXPECT_EQ(S(GetSQLTypeText(sqlftDecimal, 10, 2, 0)), "DECIMAL(10, 2)");
    EXPECT_EQ(S(GetSQLTypeText(sqlftVarchar, 0, 0, 50)), "VARCHAR(50)");
    EXPECT_EQ(S(GetSQLTypeText(sqlftInteger, 0, 0, 4)), "INTEGER");
    EXPECT_EQ(S(GetSQLTypeText(sqlftIntervalDay, 0, 0, 4)), "");
    EXPECT_EQ(S(GetSQLTypeName(sqlftDBClob)), "DBCLOB");
    EXPECT_EQ(S(GetSQLTypeName(sqlftAnsiDouble)), "DOUBLE PRECISION");
    EXPECT_EQ(S(GetSQLTypeName(sqlftTimestampLTZ)), "TIMESTAMP WITH LOCAL TIME ZONE");

    TDataTypeInfoCollection types;
    types.AddDataType("geometry", sqlftUnknown);
    types.AddDataType("GEOMETRY", sqlftBlob);     // fills in the unknown type
    types.AddDataType("Geometry", sqlftVarchar);  // a known type stays
    types.AddDataType("int4", sqlftInteger);
    // Type names match without regard to case, so the three spellings of geometry share one entry
    // and int4 is the second.
    ASSERT_EQ(types.Count(), 2);
    EXPECT_EQ(types.FindDataType("geometry")->SQLFieldType, sqlftBlob);
    EXPECT_EQ(types.FindDataType("INT4")->SQLFieldType, sqlftInteger);
    EXPECT_EQ(types.FindDataType("text"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Collections and loading

TEST(CoreMetaModel, FindByQualifiedNameFollowsSchemasAndCase)
{
    auto pg = MakeDb(ServerKind::PostgreSQL);
    pg->Catalog = SampleCatalog();
    // Loads names and schemas only, which is all that the lookups need.
    pg->Tables().RefreshList();
    EXPECT_EQ(pg->Tables().FindByQualifiedName("sales.items"), pg->Tables().GetItem(1));
    // There is an items table, but in sales: on a kind with schemas both parts must match.
    EXPECT_EQ(pg->Tables().FindByQualifiedName("public.items"), nullptr);
    EXPECT_EQ(pg->Tables().FindByQualifiedName("Sales.items"), nullptr);   // case-sensitive
    EXPECT_EQ(pg->Tables().FindByQualifiedName("public.a_b")->Name, "a_b");
    // IndexOf takes the name first and the schema second, the reverse of the qualified text.
    // Position 2 would mean that a_b was taken for axb.
    EXPECT_EQ(pg->Tables().IndexOf("axb", "public"), 3);

    auto gen = MakeDb(ServerKind::Generic);   // no schemas, names without case
    gen->Catalog = SampleCatalog();
    gen->Tables().RefreshList();
    EXPECT_EQ(gen->Tables().FindByQualifiedName("ORDERS")->Name, "orders");
    // Without schemas the text isn't split, so the whole of public.orders is looked up as a name,
    // and no table has it.
    EXPECT_EQ(gen->Tables().FindByQualifiedName("public.orders"), nullptr);
    EXPECT_EQ(gen->Tables().Find("A_B")->Name, "a_b");

    TCoreTable *orders = pg->Tables().GetItem(0);
    orders->Fields().RefreshList();
    EXPECT_EQ(orders->Fields().FindByQualifiedName("line")->Name, "line");   // plain name
    // Fields have no schema, so the one given here doesn't keep the name from being found.
    EXPECT_EQ(orders->Fields().Find("line", "elsewhere")->Name, "line");
    EXPECT_EQ(S(orders->Fields().GetFieldList()), "id, line, amount, note, seq");
}

TEST(CoreMetaModel, ListFirstDetailsOnDemand)
{
    auto db = MakeDb(ServerKind::PostgreSQL);
    db->Catalog = SampleCatalog();
    db->Tables().EnsureListLoaded();
    // The second call must find the list loaded and leave the provider alone, so the count below
    // stays at 1.
    db->Tables().EnsureListLoaded();
    EXPECT_EQ(db->Calls["tables"], 1);
    // Reading a missing key of the map adds it with 0, so a provider that never ran compares equal
    // to 0.
    EXPECT_EQ(db->Calls["fields"], 0);
    ASSERT_EQ(db->Tables().Count(), 5);
    EXPECT_TRUE(db->Tables().ListLoaded);
    // A loaded list is not a full load; Loaded turns true only with Refresh, as the next test
    // shows.
    EXPECT_FALSE(db->Tables().Loaded);
    // Five tables share two schemas, and each schema is listed once.
    EXPECT_EQ(db->UsedSchemaNames(), QStringList({"public", "sales"}));
    EXPECT_TRUE(db->Warnings().empty());

    // The table of this connection kind's own class, so it names its own providers.
    TCoreTable *orders = db->Tables().GetItem(0);
    ASSERT_NE(dynamic_cast<TMemTable *>(orders), nullptr);
    orders->Fields().EnsureLoaded();
    EXPECT_EQ(orders->Fields().Count(), 5);
    // The flag isn't in the catalog: detection derives it from the nextval default.
    EXPECT_EQ(orders->Fields().Find("seq")->AutoIncrement, true);
    EXPECT_EQ(orders->Fields().Find("amount")->Precision, 2);
    // Count() reports what is there and doesn't start a load.
    EXPECT_EQ(db->Tables().Find("a_b", "public")->Fields().Count(), 0);   // not loaded yet
    db->Tables().Find("a_b", "public")->Fields().Refresh();
    EXPECT_EQ(S(db->Tables().Find("a_b", "public")->Fields().GetFieldList()), "x");
}

TEST(CoreMetaModel, FullLoadWarnsAndDisconnectForgetsEverything)
{
    auto db = MakeDb(ServerKind::PostgreSQL);
    db->Catalog = SampleCatalog();
    ASSERT_TRUE(db->Connect());
    // Unlike RefreshList, this also loads the fields of each table, which the loop below checks.
    db->Tables().Refresh();
    db->Views().Refresh();
    EXPECT_TRUE(db->Tables().Loaded);
    for (const auto &item : db->Tables())
        EXPECT_TRUE(item->GetFields()->Loaded) << S(item->Name);

    // 100 for the column of an unknown type, 101 for the table without columns.
    ASSERT_EQ(db->Warnings().size(), 2u);
    EXPECT_EQ(db->Warnings()[0].Code, 100);
    EXPECT_EQ(S(db->Warnings()[0].Detail), "note");
    EXPECT_EQ(db->Warnings()[1].Code, 101);
    EXPECT_EQ(S(db->Warnings()[1].ObjectName), "empty");
    EXPECT_EQ(S(db->Warnings()[1].Schema), "sales");
    EXPECT_EQ(db->Warnings()[1].Kind, 0);
    EXPECT_GT(db->DataTypes().Count(), 0);

    // Disconnecting clears the loaded items, both load flags, the schema names, the data types and
    // the warnings. Catalog and Calls belong to the test class and stay.
    db->Disconnect();
    EXPECT_FALSE(db->GetConnected());
    EXPECT_EQ(db->Tables().Count(), 0);
    EXPECT_EQ(db->Views().Count(), 0);
    EXPECT_FALSE(db->Tables().Loaded || db->Tables().ListLoaded);
    EXPECT_TRUE(db->UsedSchemaNames().isEmpty());
    EXPECT_EQ(db->DataTypes().Count(), 0);
    EXPECT_TRUE(db->Warnings().empty());

    db->Tables().EnsureListLoaded();   // loads from the "server" again
    // One call from the Refresh above and one from this reload; the reload needs no new Connect,
    // as the provider doesn't ask for a connection.
    EXPECT_EQ(db->Calls["tables"], 2);
    EXPECT_EQ(db->Tables().Count(), 5);
}

TEST(CoreMetaModel, PrimaryKeyMergesWithEqualIndex)
{
    auto db = MakeDb(ServerKind::PostgreSQL);
    db->Catalog = SampleCatalog();
    db->Tables().RefreshList();
    TCoreIndexes &indexes = db->Tables().GetItem(0)->Indexes();
    indexes.Refresh();
    // Two catalog indexes and the key make three, and the merge brings them down to two.
    ASSERT_EQ(indexes.Count(), 2);
    // The merged index stands where orders_uk stood but has the key's name, so orders_amount_desc
    // is still at position 1.
    const TCoreIndex *pk = indexes.GetItem(0);
    EXPECT_EQ(S(pk->Name), "orders_pk");
    EXPECT_TRUE(pk->Primary);
    EXPECT_TRUE(pk->Unique);
    EXPECT_FALSE(indexes.GetItem(1)->Primary);
    EXPECT_TRUE(indexes.GetItem(1)->Parts.GetItem(0)->Desc);
}

TEST(CoreMetaModel, MergePrimaryKeyCases)
{
    struct Case {
        const char *what;
        std::vector<MemIndex> indexes;
        const char *pkName;
        std::vector<MemIndexPart> pkParts;
        std::vector<const char *> namesAfter;   // "*" marks the primary one
    };
    // An index counts as equal when it is unique and has the same fields in the same order and
    // direction. The pair then becomes one index with the key's name or, if the key has none, the
    // index's. An index that merely shares the key's name gives way, which leaves ix and pk. With
    // b, a against a, b both stay.
    const Case cases[] = {
        {"same-name index dropped", {{"pk", true, {{"a", false}}}, {"ix", false, {{"b", false}}}},
         "pk", {{"a", false}}, {"ix", "pk*"}},
        {"equal unique index takes the key's name",
         {{"uk", true, {{"a", false}, {"b", false}}}}, "pk", {{"a", false}, {"b", false}},
         {"pk*"}},
        {"unnamed key keeps the index name", {{"uk", true, {{"a", false}}}}, "",
         {{"a", false}}, {"uk*"}},
        {"other direction stays apart", {{"uk", true, {{"a", true}}}}, "pk", {{"a", false}},
         {"uk", "pk*"}},
        {"other order stays apart", {{"uk", true, {{"b", false}, {"a", false}}}}, "pk",
         {{"a", false}, {"b", false}}, {"uk", "pk*"}},
    };
    for (const Case &c : cases) {
        TCoreTable table;
        for (const MemIndex &source : c.indexes)
            AddMemIndex(table.Indexes(), source);
        // Added last and neither unique nor primary, just as IndexesProvider adds it; marking it
        // is the job of the merge.
        TCoreIndex *pk = AddMemIndex(table.Indexes(), {c.pkName, false, c.pkParts});
        const TCoreIndex *result = MergePrimaryKeyIndex(table.Indexes(), pk);
        EXPECT_TRUE(result->Primary) << c.what;
        std::vector<std::string> names;
        for (int i = 0; i < table.Indexes().Count(); ++i) {
            const TCoreIndex *index = table.Indexes().GetItem(i);
            // The star puts the Primary flag into the name, so one comparison checks names, order,
            // count and which index is primary.
            names.push_back(S(index->Name) + (index->Primary ? "*" : ""));
        }
        EXPECT_EQ(names, std::vector<std::string>(c.namesAfter.begin(), c.namesAfter.end()))
            << c.what;
    }
}

TEST(CoreMetaModel, RemoveDuplicateIndexesKeepsTheStrongerOne)
{
    struct Case {
        const char *what;
        std::vector<std::tuple<const char *, bool, bool, const char *>> indexes;   // name,
                                                                  // primary, unique, fields
        std::vector<const char *> after;
    };
    // Primary beats unique and unique beats plain; between equals the first stays. With three on
    // field a, the plain i1 loses to u and u loses to p, while o on field c is untouched, leaving
    // p and o. A winner without a name takes over the name of the index it replaces.
    const Case cases[] = {
        {"primary wins, takes nothing", {{"ix", false, false, "a"}, {"pk", true, true, "a"}},
         {"pk"}},
        {"unique wins", {{"ix", false, false, "a,b"}, {"uk", false, true, "a,b"}}, {"uk"}},
        {"unnamed winner takes the name", {{"ix", false, false, "a"}, {"", false, true, "a"}},
         {"ix"}},
        {"two plain keep the first", {{"i1", false, false, "a"}, {"i2", false, false, "a"}},
         {"i1"}},
        {"order matters", {{"i1", false, false, "a,b"}, {"i2", false, false, "b,a"}},
         {"i1", "i2"}},
        {"three of a kind", {{"i1", false, false, "a"}, {"u", false, true, "a"},
                             {"p", true, true, "a"}, {"o", false, false, "c"}},
         {"p", "o"}},
    };
    for (const Case &c : cases) {
        TCoreTable table;
        for (const auto &[name, primary, unique, fields] : c.indexes) {
            TCoreIndex *index = table.Indexes().Add();
            index->Name = name;
            index->Primary = primary;
            index->Unique = unique;
            // Builds one part per name, so the text a,b gives two parts; the direction keeps its
            // default.
            for (const QString &f : QString::fromLatin1(fields).split(QLatin1Char(',')))
                index->Parts.Add()->FieldName = f;
        }
        RemoveDuplicateIndexes(table);
        std::vector<std::string> names;
        for (int i = 0; i < table.Indexes().Count(); ++i)
            names.push_back(S(table.Indexes().GetItem(i)->Name));
        EXPECT_EQ(names, std::vector<std::string>(c.after.begin(), c.after.end())) << c.what;
    }
}

TEST(CoreMetaModel, IdsAreProcessWideAndFindObjectById)
{
    auto db = MakeDb(ServerKind::PostgreSQL);
    db->Catalog = SampleCatalog();
    db->Tables().Refresh();
    db->Views().Refresh();
    TCoreTable *items = db->Tables().Find("items", "sales");
    items->ForeignKeys().Refresh();
    TCoreTable *orders = db->Tables().Find("orders", "public");
    orders->Indexes().Refresh();

    // A table outside any database still draws from the same id counter.
    TCoreTable other;
    const qint64 before = other.Fields().Add()->Id;
    // No other item may be created between these two lines, or the ids would no longer be
    // neighbours.
    const qint64 next = db->Views().GetItem(0)->Fields().Add()->Id;
    EXPECT_EQ(next, before + 1);

    // One target of each kind: view, table, field, index and foreign key. The search has to go
    // down into the collections of a table to find the last three.
    const TCoreNamedItem *targets[] = {
        db->Views().GetItem(0), items, orders->Fields().Find("amount"),
        orders->Indexes().GetItem(1), items->ForeignKeys().GetItem(0)};
    for (const TCoreNamedItem *target : targets)
        EXPECT_EQ(db->FindObjectById(target->Id), target) << S(target->Name);
    // The id is in use, but by a field of a table that this database doesn't hold, so the search
    // must come back with nothing.
    EXPECT_EQ(db->FindObjectById(before), nullptr);
}

// ---------------------------------------------------------------------------------------------
// DDL

TEST(CoreMetaDDL, TableWithKeyIndexAndForeignKey)
{
    auto db = MakeDb(ServerKind::SqlServer);
    db->Catalog = SampleCatalog();
    // The catalog is edited before the first load, because loading copies the values into the
    // model items.
    db->Catalog.Tables[0].Schema = "dbo";
    // Keeps id, line and amount, so the unknown type and the nextval default stay out of the
    // expected text.
    db->Catalog.Tables[0].Columns.resize(3);
    db->Catalog.Tables[0].Columns[2].Name = "am]ount";
    // The index refers to the column by name, so it must follow the renaming; the bracket shows
    // the doubling in both statements.
    db->Catalog.Tables[0].Indexes[1].Parts[0].Field = "am]ount";
    // The key points back at its own table.
    db->Catalog.Tables[0].ForeignKeys = {
        {"fk_self", {"line"}, "dbo", "orders", {"id"}, fkaCascade}};
    db->Tables().RefreshList();
    TCoreTable *orders = db->Tables().GetItem(0);
    orders->Fields().Refresh();
    orders->Indexes().Refresh();
    orders->ForeignKeys().Refresh();
    // The order is table, primary key, other indexes, foreign keys, with CRLF line ends. There is
    // no statement for orders_uk, since it was merged into the key. The size is written for
    // numeric(10, 2) but not for int4, although that column has size 10 as well.
    const char *expected =
        "CREATE TABLE [dbo].[orders](\r\n"
        "    [id] int4 NOT NULL,\r\n"
        "    [line] int4 NOT NULL,\r\n"
        "    [am]]ount] numeric(10, 2)\r\n"
        ");\r\n\r\n"
        "ALTER TABLE [dbo].[orders]\r\n"
        "    ADD CONSTRAINT [orders_pk]\r\n"
        "    PRIMARY KEY ([id], [line]);\r\n\r\n"
        "CREATE INDEX [orders_amount_desc] ON [dbo].[orders]\r\n"
        "    ([am]]ount] DESC);\r\n\r\n"
        "ALTER TABLE [dbo].[orders]\r\n"
        "    ADD CONSTRAINT [fk_self]\r\n"
        "    FOREIGN KEY ([line]) REFERENCES [dbo].[orders]([id])\r\n"
        "    ON UPDATE NO ACTION ON DELETE CASCADE;";
    EXPECT_EQ(S(orders->GetDDL()), expected);
}

// ---------------------------------------------------------------------------------------------
// Copies, settings, SSH

TEST(CoreMetaDatabase, CloneCopiesSettingsAndModelCopiesKeepClassAndIds)
{
    TMemoryDatabase db;
    db.SetServerKind(ServerKind::PostgreSQL);
    db.SetName("dsn");
    db.Login = "u";
    // Contains characters that separate or enclose values in connection strings; the copy must
    // hold the text unchanged.
    db.Password = "a;b}c";
    db.ShowSystemObjects = true;
    db.ConnectionTimeout = 7;
    db.CommandTimeout = 9;
    db.IsolationLevel = tilSerializable;
    db.UseTransaction = true;
    db.SetSSHEnable(true);
    db.SetSSHHost("127.0.0.1");
    db.SetSSHKeyAuth(true);
    db.SetSSHLogin("tunnel");
    db.SetSSHPassword("pw");
    db.SetSSHPort("2222");
    db.SetSSHPrivateKey("/home/u/.ssh/id_ed25519");
    db.Catalog = SampleCatalog();
    db.Connect();
    // The source is connected and loaded before cloning, so that the checks below can show that
    // the clone takes over neither state.
    db.Tables().Refresh();

    std::unique_ptr<TCoreDatabase> copy = db.Clone();
    // Clone returns the base type, and the SSH getters are reached through the derived class.
    auto *mem = dynamic_cast<TMemoryDatabase *>(copy.get());
    ASSERT_NE(mem, nullptr);
    EXPECT_FALSE(copy->GetConnected());
    EXPECT_EQ(S(copy->GetName()), "dsn");
    EXPECT_EQ(S(copy->Password), "a;b}c");
    EXPECT_EQ(copy->ServerKind(), ServerKind::PostgreSQL);
    EXPECT_EQ(copy->IsolationLevel, tilSerializable);
    EXPECT_TRUE(copy->ShowSystemObjects && copy->UseTransaction);
    EXPECT_EQ(S(copy->Login), "u");
    EXPECT_EQ(copy->ConnectionTimeout, 7);
    EXPECT_EQ(copy->CommandTimeout, 9);
    EXPECT_EQ(S(mem->GetSSHHost()), "127.0.0.1");
    EXPECT_EQ(S(mem->GetSSHPrivateKey()), "/home/u/.ssh/id_ed25519");
    EXPECT_EQ(S(mem->GetSSHPort()), "2222");
    EXPECT_TRUE(mem->GetSSHEnable() && mem->GetSSHKeyAuth());
    EXPECT_EQ(copy->Tables().Count(), 0);

    // Copies the model items that Clone left out. They come from the loaded model, as the base
    // class knows nothing of Catalog.
    db.CopyObjectsTo(copy.get());
    ASSERT_EQ(copy->Tables().Count(), 5);
    TCoreTable *orders = copy->Tables().GetItem(0);
    EXPECT_NE(dynamic_cast<TMemTable *>(orders), nullptr);
    // Copies keep their ids, so an id taken from the source finds the matching object in the copy.
    EXPECT_EQ(orders->Id, db.Tables().GetItem(0)->Id);
    // Must be the copy, not the source: a pointer back to the source would dangle once that
    // database is gone.
    EXPECT_EQ(orders->GetDatabase(), copy.get());
    // The load flags travel with the items, so the copy counts as loaded and doesn't ask its own
    // provider.
    EXPECT_TRUE(copy->Tables().Loaded && orders->Fields().Loaded);
    EXPECT_EQ(orders->Fields().GetItem(0)->GetDatabase(), copy.get());
    EXPECT_EQ(S(orders->Fields().GetFieldList()), "id, line, amount, note, seq");
    EXPECT_EQ(copy->FindObjectById(orders->Fields().GetItem(2)->Id), orders->Fields().GetItem(2));

    // Assign through the persistent base copies the connection settings too.
    TMemoryDatabase third;
    third.Assign(&db);
    EXPECT_EQ(S(third.Login), "u");
}

TEST(CoreMetaDatabase, PublishedSettingsAndBaseAnswers)
{
    TMemoryDatabase db;
    // In Qt, setProperty returns true only for a declared property that took the value, so this
    // also proves that Name is published.
    ASSERT_TRUE(db.setProperty("Name", QStringLiteral("src")));
    // Qt turns the key text into the enum value, which works only if the enum is known to the
    // meta-object system.
    ASSERT_TRUE(db.setProperty("IsolationLevel", QStringLiteral("tilRepeatableRead")));
    EXPECT_EQ(S(db.GetName()), "src");
    EXPECT_EQ(db.IsolationLevel, tilRepeatableRead);
    const QMetaObject *meta = db.metaObject();
    const QMetaProperty level = meta->property(meta->indexOfProperty("IsolationLevel"));
    ASSERT_TRUE(level.isEnumType());
    EXPECT_STREQ(level.enumerator().valueToKey(tilSerializable), "tilSerializable");
    // The version is an answer from the server and not a setting, so it is marked as not stored.
    EXPECT_FALSE(meta->property(meta->indexOfProperty("ServerVersion")).isStored());
    EXPECT_EQ(S(IsolationLevelName(tilUncommited)), "Uncommited");

    // TMemoryDatabase overrides neither of these two calls, so the answer is that of the base
    // class: an exception.
    EXPECT_THROW(db.CreateDatabase(), ECoreMetaError);
    EXPECT_THROW(db.SupportsFieldType(sqlftInteger), ECoreMetaError);

    struct Case { TServerKind kind; bool schemas, caseSensitive, forwardOnly, views, cap2; };
    const Case cases[] = {
        {ServerKind::SqlServer, true, true, true, true, true},
        {ServerKind::MySQL, false, false, false, true, true},
        {ServerKind::PostgreSQL, true, true, false, true, true},
        {ServerKind::Paradox, false, false, false, false, true},
        {ServerKind::Genesis, false, false, false, true, false},
    };
    // One database changes its kind from row to row, so the answers must follow the current kind
    // and not one remembered from before.
    for (const Case &c : cases) {
        db.SetServerKind(c.kind);
        EXPECT_EQ(db.UsesSchemas(), c.schemas) << int(c.kind);
        EXPECT_EQ(db.CaseSensitiveNames(), c.caseSensitive) << int(c.kind);
        EXPECT_EQ(db.SupportsForwardOnlyCursor(), c.forwardOnly) << int(c.kind);
        EXPECT_EQ(db.SupportsViews(), c.views) << int(c.kind);
        EXPECT_EQ(db.KindCapability2(), c.cap2) << int(c.kind);
    }
    db.SetServerKind(ServerKind::SqlServer);
    // System schema names are compared with their case, so sys matches and SYS doesn't.
    EXPECT_TRUE(db.IsSystemSchema("sys"));
    EXPECT_FALSE(db.IsSystemSchema("SYS"));
    db.SetServerKind(ServerKind::Access);
    EXPECT_TRUE(db.IsPrimaryKeyIndexName("PrimaryKey"));
    EXPECT_FALSE(db.KindCapability());
}

TEST(CoreMetaDatabase, SshPortNumber)
{
    EXPECT_EQ(SSHPortNumber(""), 22);
    // Blanks around the number are ignored.
    EXPECT_EQ(SSHPortNumber(" 2222 "), 2222);
    // Ports run from 1 to 65535, so 0 and 65536 lie just outside at either end. With 22x the
    // leading digits don't count: the whole text must be a number.
    for (const char *bad : {"0", "65536", "22x", "-1", "ssh"})
        EXPECT_THROW(SSHPortNumber(bad), ESSHSettingsError) << bad;
}
