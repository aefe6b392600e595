// Qualified names, the SQL context's name rules, the syntax provider's contract and the
// context's life with its providers.

#include "QbTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/connections/MetaFixture.h"

#include <QDomDocument>
#include <QDomElement>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// Hands back the parsed name as a raw pointer, which the tests put straight into a TastPtr. The
// text is taken as UTF-8, which the names with non-ASCII letters depend on.
TSQLQualifiedName *Name(QbEnv &env, const char *text)
{
    return env.Context.ParseQualifiedName(QString::fromUtf8(text));
}

// Joins the SQL of the single parts with "|", so the result shows where one part ends, which the
// dots of a written name would not.
QString Parts(QbEnv &env, const std::vector<TastNode *> &parts)
{
    QStringList texts;
    for (TastNode *p : parts)
        texts << env.Write(p);
    return texts.join(QLatin1Char('|'));
}

} // namespace

TEST(QbNames, PartsLinksAndXml)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(c));
    for (const char *part : {"a", "b", "c"})
        name->AppendIdentifier(QString::fromLatin1(part), false);
    EXPECT_EQ(env.Write(name.get()).toStdString(), "a.b.c");
    // The last part is taken out of the name and handed over, not just read: a.b.c gives c and
    // leaves a.b behind.
    TastPtr<TastNode> last(name->ExtractLastPart());
    EXPECT_EQ(env.Write(last.get()).toStdString(), "c");
    EXPECT_EQ(env.Write(name.get()).toStdString(), "a.b");
    TastPtr<TSQLQualifiedName> three(Name(env, "a.b.c"));
    three->RemoveFirstQualifier();
    EXPECT_EQ(env.Write(three.get()).toStdString(), "b.c");

    TastPtr<TSQLQualifiedName> linked(Name(env, "s.t"));
    // The link is held beside the parts, not among them. Full SQL puts it last, after "@",
    // GetPartsSQL leaves it out, and GetParts lists it first as the outermost qualifier.
    linked->DatabaseLink = new TastTokenIdentifier(c, false, QStringLiteral("remote"));
    EXPECT_EQ(env.Write(linked.get()).toStdString(), "s.t@remote");
    EXPECT_EQ(linked->GetPartsSQL().toStdString(), "s.t");
    std::vector<TastNode *> parts;
    linked->GetParts(parts);
    EXPECT_EQ(Parts(env, parts).toStdString(), "remote|s|t");

    TastPtr<TSQLQualifiedName> abc(Name(env, "a.b.c"));
    TastPtr<TSQLQualifiedName> ab(Name(env, "a.b"));
    TastPtr<TSQLQualifiedName> bc(Name(env, "b.c"));
    // The comparison runs from the leftmost part, so a.b is a start of a.b.c, while b.c, although
    // it is the tail of the same name, is not.
    EXPECT_TRUE(abc->StartsWith(ab.get()));
    EXPECT_FALSE(abc->StartsWith(bc.get()));

    // XML: the parts in stored order (the object's own name first), read back whole.
    TastPtr<TSQLQualifiedName> full(Name(env, "db.dbo.\"T x\""));
    QDomDocument doc;
    QDomElement element;
    // SaveToXML fills in the element passed to it, which is still null here. The item tag is the
    // caller's choice, so LoadFromXML has to be given the same one to find the parts again.
    full->SaveToXML(doc, QStringLiteral("name"), element, QStringLiteral("item"));
    QStringList order;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.attribute(QStringLiteral("name"));
    EXPECT_EQ(order.join(QLatin1Char(',')).toStdString(), "T x,dbo,db");
    TastPtr<TSQLQualifiedName> loaded(new TSQLQualifiedName(c));
    loaded->LoadFromXML(element, QStringLiteral("item"));
    EXPECT_EQ(env.Write(loaded.get()).toStdString(), "db.dbo.\"T x\"");
}

TEST(QbNames, ComparisonsFollowTheCaseRule)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    struct Case
    {
        TztIdentCaseSensitivity Rule;
        const char *A;
        const char *B;
        bool Same;
    };
    // Under a sensitive rule an unquoted name is folded and a quoted one is kept: with
    // upper-casing, abc becomes ABC and equals "ABC" but not "abc". The non-sensitive rule ignores
    // the quotes. The literal with the sharp s is split because the hex escape would otherwise
    // take the following e as another digit.
    const Case cases[] = {
        {icsSensitiveUpperCase, "abc", "ABC", true},
        {icsSensitiveUpperCase, "abc", "\"ABC\"", true},
        {icsSensitiveUpperCase, "abc", "\"abc\"", false},
        {icsSensitiveLowerCase, "ABC", "\"abc\"", true},
        {icsSensitiveLowerCase, "ABC", "\"ABC\"", false},
        {icsNonSensitive, "\"abc\"", "ABC", true},
        {icsNonSensitive, "\"Stra\xC3\x9F" "e\"", "\"STRASSE\"", true},   // Unicode upper-casing
        {icsSensitiveUpperCase, "a.b", "b", false},
    };
    for (const Case &cs : cases) {
        env.Provider.SetIdentCaseSens(cs.Rule);
        TastPtr<TSQLQualifiedName> a(Name(env, cs.A));
        TastPtr<TSQLQualifiedName> b(Name(env, cs.B));
        EXPECT_EQ(c->SameQualifiedNames(a.get(), b.get()), cs.Same) << cs.A << " " << cs.B;
    }
    // Order: the sign follows the folded texts, under every rule (the quick path for plain
    // ASCII names must agree with folding the whole text).
    const char *names[] = {"abc", "ABD", "\"abc\"", "\"ABC\"", "ab", "\"Ab_1\"", "ab_1",
                           "\"Stra\xC3\x9F" "e\"", "\"STRASSF\"", "\"z\xC3\xA9\"", "Z"};
    for (const TztIdentCaseSensitivity rule :
         {icsSensitiveUpperCase, icsSensitiveLowerCase, icsNonSensitive}) {
        env.Provider.SetIdentCaseSens(rule);
        // Eleven names against each other give 121 ordered pairs for each rule. Both directions
        // and each name against itself are included, so a comparison that is not symmetric, or
        // that finds a name unequal to itself, fails here.
        for (const char *x : names)
            for (const char *y : names) {
                TastPtr<TSQLQualifiedName> a(Name(env, x));
                TastPtr<TSQLQualifiedName> b(Name(env, y));
                // Each of these names has one part, so its last part is the whole name and the
                // cast to an identifier holds. It also means that comparing the normalized texts
                // is enough to predict the result.
                const auto *ia = static_cast<TastTokenIdentifier *>(a->LastPart());
                const auto *ib = static_cast<TastTokenIdentifier *>(b->LastPart());
                const int expected = c->NormalizedIdentifierText(ia).compare(
                    c->NormalizedIdentifierText(ib));
                const int got = c->CompareQualifiedNames(a.get(), b.get());
                // Just the sign is part of the contract, so both results are reduced to -1, 0 or 1
                // before they are compared.
                EXPECT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0))
                    << int(rule) << " " << x << " " << y;
            }
    }
    env.Provider.SetIdentCaseSens(icsSensitiveUpperCase);
    // Fewer parts sort first, whatever the texts.
    TastPtr<TSQLQualifiedName> ab(Name(env, "a.b"));
    TastPtr<TSQLQualifiedName> b(Name(env, "b"));
    // Compared by text from the left, a.b would come before b. The positive result shows that the
    // number of parts is looked at first.
    EXPECT_GT(c->CompareQualifiedNames(ab.get(), b.get()), 0);
    EXPECT_LT(c->CompareQualifiedNames(b.get(), ab.get()), 0);
    TastPtr<TSQLQualifiedName> empty(new TSQLQualifiedName(c));
    // A null name counts as a name without parts: it equals an empty one and differs from b, and
    // callers need no null check of their own.
    EXPECT_TRUE(c->SameQualifiedNames(nullptr, empty.get()));
    EXPECT_FALSE(c->SameQualifiedNames(nullptr, b.get()));

    TastPtr<TSQLQualifiedName> full(Name(env, "db.s.t"));
    // The name is split from the right: t is the object, s the schema, and what remains is the
    // database, returned as a qualified name. A level that the name lacks gives null, as the
    // one-part name below shows.
    TastPtr<TastNode> object(c->ExtractObjectName(full.get()));
    TastPtr<TastNode> schema(c->ExtractSchemaName(full.get()));
    TastPtr<TSQLQualifiedName> database(c->ExtractDatabaseName(full.get()));
    EXPECT_EQ(env.Write(object.get()).toStdString(), "t");
    EXPECT_EQ(env.Write(schema.get()).toStdString(), "s");
    EXPECT_EQ(env.Write(database.get()).toStdString(), "db");
    TastPtr<TSQLQualifiedName> one(Name(env, "t"));
    // The result goes into a temporary TastPtr, so that an unexpected object would still be
    // released when the check fails.
    EXPECT_FALSE(TastPtr<TSQLQualifiedName>(c->ExtractDatabaseName(one.get())));
    EXPECT_FALSE(TastPtr<TastNode>(c->ExtractSchemaName(one.get())));

    EXPECT_TRUE(
        c->IsPlainIdentifier(QStringLiteral("count")));   // a keyword the rules take as a name
    // The text must be exactly one unquoted identifier. A leading space, a reserved word, quotes
    // and an empty text each rule it out.
    EXPECT_FALSE(c->IsPlainIdentifier(QStringLiteral(" a")));
    EXPECT_FALSE(c->IsPlainIdentifier(QStringLiteral("select")));
    EXPECT_FALSE(c->IsPlainIdentifier(QStringLiteral("\"a\"")));
    EXPECT_FALSE(c->IsPlainIdentifier(QString()));
}

namespace {

/// A container with a default database and schemas, filled in code.
struct Catalog
{
    // The container keeps a pointer to the context of env, so a Catalog has to be declared after
    // its QbEnv and go away before it. The schemas are added as dbo, then pub, and candidate names
    // come out in that order.
    explicit Catalog(QbEnv &env) : Container(nullptr, &env.Context)
    {
        env.Context.SetMetadataContainer(&Container);
        TastPtr<TSQLQualifiedName> db(env.Context.ParseQualifiedName(QStringLiteral("db")));
        Container.SetDefaultDatabaseName(db.get());
        Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("dbo"));
        Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("pub"));
    }
    TztMetadataContainer Container;
};

} // namespace

TEST(QbNames, PrefixSkippingAndCandidates)
{
    QbEnv env;
    Catalog catalog(env);
    struct Case
    {
        const char *Name;
        TztObjectPrefixSkipping Skipping;
        const char *Written;
    };
    // Prefixes are dropped from the left, and the schema goes only after the database has gone. So
    // elsewhere.dbo.t keeps dbo although that is a default schema, and db.other.t loses just db.
    const Case cases[] = {
        {"db.dbo.t", opsSkipAll, "t"},
        {"db.dbo.t", opsSkipDatabase, "dbo.t"},
        {"db.dbo.t", opsSkipNone, "db.dbo.t"},
        {"db.other.t", opsSkipAll, "other.t"},
        {"elsewhere.dbo.t", opsSkipAll, "elsewhere.dbo.t"},
        {"dbo.t", opsSkipAll, "dbo.t"},   // not fully qualified: unchanged
    };
    for (const Case &c : cases) {
        TastPtr<TSQLDatabaseObject> name(new TSQLDatabaseObject(&env.Context));
        TastPtr<TSQLQualifiedName> parsed(Name(env, c.Name));
        name->Assign(parsed.get());
        // Skipping is a setting of the builder and takes effect while writing; the name itself
        // keeps its parts.
        env.Fast.SetObjectPrefixSkipping(c.Skipping);
        EXPECT_EQ(env.Write(name.get()).toStdString(), c.Written) << c.Name;
    }
    env.Fast.SetObjectPrefixSkipping(opsSkipAll);

    TastPtr<TSQLQualifiedName> t(Name(env, "t"));
    // The name as given comes first, then one completed name for each default schema: t gives t,
    // db.dbo.t and db.pub.t.
    std::unique_ptr<TSQLQualifiedNamesList> candidates = GetCandidateNames(t.get());
    QStringList texts;
    for (int i = 0; i < candidates->Count(); ++i)
        texts << candidates->GetItem(i)->GetUnquotedSQL();
    EXPECT_EQ(texts.join(QLatin1Char(',')).toStdString(), "t,db.dbo.t,db.pub.t");
    TastPtr<TSQLQualifiedName> st(Name(env, "s.t"));
    // A name that already has a schema gets just the default database added, so there are two
    // candidates however many default schemas there are.
    candidates = GetCandidateNames(st.get());
    EXPECT_EQ(candidates->Count(), 2);
    EXPECT_EQ(candidates->GetItem(1)->GetUnquotedSQL().toStdString(), "db.s.t");

    // MatchObjectQualifier: how many leading parts of a column name name the object.
    TastPtr<TSQLQualifiedName> object(Name(env, "dbo.t"));
    TastPtr<TSQLQualifiedName> bare(Name(env, "t.c"));
    TastPtr<TSQLQualifiedName> qualified(Name(env, "dbo.t.c"));
    TastPtr<TSQLQualifiedName> other(Name(env, "u.c"));
    TztBaseSyntaxProvider &p = env.Provider;
    // For dbo.t.c the first two parts name the object and c is left as the column, hence 2. A
    // qualifier that names something else gives -1, which keeps it apart from a count.
    EXPECT_EQ(p.MatchObjectQualifier(qualified.get(), object.get(), &env.Context), 2);
    EXPECT_EQ(p.MatchObjectQualifier(other.get(), object.get(), &env.Context), -1);
    // With the default database cleared, t.c must still match dbo.t. The one part t is enough to
    // name the object, so the result is 1.
    catalog.Container.SetDefaultDatabaseName(nullptr);
    EXPECT_EQ(p.MatchObjectQualifier(bare.get(), object.get(), &env.Context), 1);
}

TEST(QbNames, BoundNamesWriteAndDetachThroughTheirSource)
{
    QbEnv env;
    Catalog catalog(env);
    TastPtr<TSQLFromSource> aliased(env.Context.ParseFromObject(QStringLiteral("t o")));
    TastPtr<TSQLObjectColumn> column(new TSQLObjectColumn(&env.Context));
    column->AppendIdentifier(QStringLiteral("col"), false);
    // The column stores just col. Once it has a source, the qualifier is taken from that source
    // when the column is written, here the alias o.
    column->Source = aliased.get();
    EXPECT_EQ(env.Write(column.get()).toStdString(), "o.col");
    // Detaching copies the qualifier into the column's own parts before the link is dropped. The
    // SQL stays o.col, but the column now holds two parts and no longer depends on the source.
    column->DetachFromSource();
    EXPECT_FALSE(column->Source);
    EXPECT_EQ(env.Write(column.get()).toStdString(), "o.col");
    EXPECT_EQ(column->PartCount(), 2);

    TastPtr<TSQLFromSource> full(env.Context.ParseFromObject(QStringLiteral("db.dbo.t")));
    TastPtr<TSQLObjectColumn> other(new TSQLObjectColumn(&env.Context));
    other->AppendIdentifier(QStringLiteral("col"), false);
    other->Source = full.get();
    EXPECT_EQ(env.Write(other.get()).toStdString(), "t.col");   // prefixes skipped
    std::vector<TastNode *> reference;
    // Reference parts give the full name of the source whatever the builder skips: the column is
    // written as t.col but reports db, dbo, t and col. Detaching stores those four parts, so the
    // column still names the same table if the defaults change.
    other->GetReferenceParts(reference);
    EXPECT_EQ(Parts(env, reference).toStdString(), "db|dbo|t|col");
    other->DetachFromSource();
    EXPECT_EQ(other->PartCount(), 4);
    EXPECT_EQ(other->GetUnquotedSQL().toStdString(), "db.dbo.t.col");

    TastPtr<TSQLSelectStatement> s = env.Parse(QStringLiteral("select a from t"));
    TztSourceList sources;
    // The statement has a source t, but parsing alone has not bound the column a to it, so no
    // source counts as referenced.
    CollectReferencedSources(s.get(), sources);
    EXPECT_TRUE(sources.empty());
}

TEST(QbNames, AggregateAndFunctionNames)
{
    QbEnv env;
    Catalog catalog(env);
    TztBaseSQLContext *c = &env.Context;
    TastPtr<TSQLQualifiedName> count(Name(env, "COUNT"));
    EXPECT_TRUE(c->IsAggregateName(count.get()));
    EXPECT_TRUE(c->IsStarAggregateName(count.get()));
    // The name is changed in place to the spelling in the list of aggregates, so COUNT is written
    // as Count from then on.
    c->NormalizeAggregateName(count.get());
    EXPECT_EQ(env.Write(count.get()).toStdString(), "Count");   // the listed spelling
    TastPtr<TSQLQualifiedName> median(Name(env, "stats.median"));
    EXPECT_FALSE(c->IsAggregateName(median.get()));
    EXPECT_FALSE(c->IsUserAggregateName(median.get()));
    TastPtr<TSQLQualifiedName> listed(Name(env, "db.stats.median"));
    catalog.Container.CustomAggregateFunctions()->AddName(listed.get());
    // The same name object was refused before db.stats.median was listed, so the answer follows
    // the list as it stands now. The missing database is filled in from the default, db, and
    // normalizing then takes over the full listed name.
    EXPECT_TRUE(c->IsUserAggregateName(median.get()));
    c->NormalizeAggregateName(median.get());
    EXPECT_EQ(env.Write(median.get()).toStdString(), "db.stats.median");

    TastPtr<TSQLQualifiedName> lower(Name(env, "LOWER"));
    EXPECT_TRUE(c->IsBuiltinFunctionName(lower.get()));
    c->NormalizeFunctionName(lower.get());
    env.Fast.SetQuoteIdentifiers(icAll);
    EXPECT_EQ(env.Write(lower.get()).toStdString(), "lower");   // a built-in word, never quoted
    // A user aggregate keeps its qualifiers except a default database.
    TastPtr<TastNode> call(env.Context.ParseExpression(QStringLiteral("sum(x)")));
    // Even with quoting set to icAll the function word stays bare. The column x is folded to X
    // before it is quoted, because "x" in quotes would be a different name under an upper-casing
    // rule.
    EXPECT_EQ(env.Write(call.get()).toStdString(), "sum(\"X\")");
}

TEST(QbNames, ProviderContract)
{
    TTestSyntaxProvider p;
    int changes = 0;
    // Counts calls through a pointer to the local variable, so the test can read the number
    // directly after each setter.
    struct Counter
    {
        int *Count;
        void Handle(TztObject *) { ++*Count; }
    } counter{&changes};
    p.ChangeNotification().AddHandler(MakeMethod<Counter, &Counter::Handle>(&counter));
    p.SetIdentCaseSens(icsSensitiveUpperCase);   // unchanged: nothing sent
    EXPECT_EQ(changes, 0);
    p.SetIdentCaseSens(icsNonSensitive);
    EXPECT_EQ(changes, 1);

    // An empty column list becomes "*". The condition 0<>0 is never true, so the server describes
    // the columns but returns no rows.
    EXPECT_EQ(p.GetColumnsProbeSQL(QString(), QStringLiteral("s.t")).toStdString(),
              "select * from s.t a where 0<>0");
    EXPECT_EQ(p.GetProcedureColumnsProbeSQL(QStringLiteral("x"), QStringLiteral("p"),
                                            QStringLiteral("null,null"))
                  .toStdString(),
              "select x from p(null,null) a where 0<>0");
    EXPECT_TRUE(p.IsNumericTypeWithPrecision(QStringLiteral("DECIMAL")));
    EXPECT_FALSE(p.IsNumericTypeWithPrecision(QStringLiteral("float")));

    const QImage *unionAll =
        TztBaseSyntaxProvider::GetSetOperatorBitmap(QStringLiteral("union all"));
    ASSERT_TRUE(unionAll);
    EXPECT_FALSE(unionAll->isNull());
    EXPECT_EQ(unionAll->size(), QSize(16, 16));
    // These compare addresses, not pixels: Except and MINUS must yield the very same image, found
    // without regard to case. An operator without a picture gives null.
    EXPECT_EQ(TztBaseSyntaxProvider::GetSetOperatorBitmap(QStringLiteral("Except")),
              TztBaseSyntaxProvider::GetSetOperatorBitmap(QStringLiteral("MINUS")));
    EXPECT_NE(TztBaseSyntaxProvider::GetSetOperatorBitmap(QStringLiteral("Except")), unionAll);
    EXPECT_FALSE(TztBaseSyntaxProvider::GetSetOperatorBitmap(QStringLiteral("Union Distinct")));

    // FindFieldIndex: by name, else a one-part name by alternate name without case.
    QbEnv env;
    TztMetadataFieldsList fields(nullptr, &env.Context);
    // The alternate name differs from the field name, so a hit on index 0 through ident can come
    // just from AltName. In x.ident the qualifier rules that second search out, and the result is
    // -1.
    fields.AddFieldByNameStr(QStringLiteral("id"))->AltName = QStringLiteral("Ident");
    fields.AddFieldByNameStr(QStringLiteral("title"));
    TastPtr<TSQLQualifiedName> title(Name(env, "TITLE"));
    TastPtr<TSQLQualifiedName> alt(Name(env, "ident"));
    TastPtr<TSQLQualifiedName> none(Name(env, "x.ident"));
    EXPECT_EQ(env.Provider.FindFieldIndex(title.get(), &fields, &env.Context), 1);
    EXPECT_EQ(env.Provider.FindFieldIndex(alt.get(), &fields, &env.Context), 0);
    EXPECT_EQ(env.Provider.FindFieldIndex(none.get(), &fields, &env.Context), -1);
}

TEST(QbNames, ContextFollowsItsProviders)
{
    QbEnv env;
    TztBaseSQLContext &c = env.Context;
    int notified = 0;
    struct Counter
    {
        int *Count;
        void Handle(TztObject *) { ++*Count; }
    } counter{&notified};
    c.ProviderChangedEvent().AddHandler(MakeMethod<Counter, &Counter::Handle>(&counter));
    // The scanner's address is kept to show that setting the same provider again does not rebuild
    // it.
    TztBaseScanner *cached = c.GetScanner();
    c.SetSyntaxProvider(&env.Provider);   // the same provider: nothing dropped
    EXPECT_EQ(c.GetScanner(), cached);
    EXPECT_EQ(notified, 0);
    env.Provider.SetLevel(1);   // a dialect setting changed: the cache goes, once
    EXPECT_EQ(notified, 1);
    {
        TTestSyntaxProvider doomed;
        // The inner block makes the provider die while the context still points to it. The switch
        // itself is the second notification.
        c.SetSyntaxProvider(&doomed);
        EXPECT_EQ(notified, 2);
    }
    // Destroying the provider left the context without one.
    EXPECT_EQ(c.SyntaxProvider(), nullptr);
    // Without a provider the context cannot parse at all, and it must say so with an exception
    // rather than follow a pointer to the destroyed one.
    EXPECT_THROW(c.ParseSelectStatement(QStringLiteral("select 1")), Exception);

    // Assign copies the providers and the builders, not the container.
    TztBaseSQLContext copy;
    TztMetadataContainer container(nullptr, &c);
    // The context lost its provider above, so it gets one again; otherwise the copy would show
    // null and prove nothing about Assign.
    c.SetSyntaxProvider(&env.Provider);
    c.SetMetadataContainer(&container);
    TSQLBuilder quoted;
    quoted.SetQuoteIdentifiers(icAll);
    c.SetSQLBuilderDefault(&quoted);
    EXPECT_EQ(c.SQLBuilderDefault()->QuoteIdentifiers(), icAll);
    copy.Assign(&c);
    EXPECT_EQ(copy.SyntaxProvider(), &env.Provider);
    EXPECT_EQ(copy.MetadataContainer(), nullptr);
    EXPECT_EQ(copy.SQLBuilderDefault()->QuoteIdentifiers(), icAll);
    // The context belongs to env and outlives the local container, so the pointer is cleared
    // before the container goes.
    c.SetMetadataContainer(nullptr);
}

namespace {

/// A metadata provider that runs SQL on one of the ODBC tests' databases.
class TOdbcMetadataProvider : public TztBaseMetadataProvider
{
public:
    // A null database is allowed and makes a provider that cannot run SQL, which CanExecSQL
    // reports. ExecSQL uses the pointer without a check, so it may be called only when CanExecSQL
    // is true.
    explicit TOdbcMetadataProvider(TODBCDatabase *db) : m_db(db) {}
    bool CanExecSQL() const override { return m_db != nullptr; }
    // The query is opened and closed without reading a row: it matters just whether the server
    // accepts the statement. Nothing is returned, so a refusal can reach the caller only as an
    // exception.
    void ExecSQL(const QString &sql) override
    {
        std::unique_ptr<TDataSet> q = m_db->CreateQuery(sql, qfForwardOnly);
        q->Open();
        q->Close();
    }

private:
    // Not owned: the database has to stay alive for as long as the provider is used.
    TODBCDatabase *m_db;
};

} // namespace

TEST(QbNames, ObjectExistsProbesTheServer)
{
    const MetaBackend &sqlite = MetaBackends().front();
    // The test relies on SQLite being the first backend in the list and stops here if that order
    // changes.
    ASSERT_EQ(sqlite.Kind, TBackend::SQLite);
    std::unique_ptr<TODBCDatabase> db = sqlite.NewDatabase();
    ASSERT_TRUE(db->Connect());
    QbEnv env;
    EXPECT_FALSE(env.Context.ObjectExists(QStringLiteral("parent")));   // no metadata provider
    TOdbcMetadataProvider provider(db.get());
    env.Context.SetMetadataProvider(&provider);
    EXPECT_TRUE(env.Context.ObjectExists(QStringLiteral("parent")));
    EXPECT_FALSE(env.Context.ObjectExists(QStringLiteral("no_such_table")));
    // This provider is set but cannot run SQL, so the answer is false even for parent, which was
    // found a moment ago. False therefore also means that the server could not be asked.
    TOdbcMetadataProvider offline(nullptr);
    env.Context.SetMetadataProvider(&offline);
    EXPECT_FALSE(env.Context.ObjectExists(QStringLiteral("parent")));
    // The providers are locals that go before env does, so the context lets go of them first, and
    // then the connection is closed.
    env.Context.SetMetadataProvider(nullptr);
    db->Disconnect();
}
