// The Access syntax provider: its answers at JET 3 and JET 4, the settings Assign copies, the
// notification of every version write, the server probe against recorded rows and the column
// probe texts (no Access engine runs the probe here: the recorded rows stand in).

#include "ACCESSTestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztStatements.h"
#include "tests/support/qb/QbDialects.h"
#include "tests/support/qb/QbRecordingProvider.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// Counts the change notifications of a provider.
struct ChangeCounter
{
    // Holds a reference and registers a handler bound to this object, so the provider must outlive
    // the counter. The tests declare the provider first, and reverse destruction order then
    // removes the handler while the provider still exists.
    explicit ChangeCounter(TztBaseSyntaxProvider &p) : Provider(p)
    {
        Hint = Provider.ChangeNotification().AddHandler(Method());
    }
    ~ChangeCounter() { Provider.ChangeNotification().RemoveHandler(Hint, Method()); }
    TztMethod Method() { return MakeMethod<ChangeCounter, &ChangeCounter::Changed>(this); }
    void Changed(TztObject *) { ++Count; }
    TztBaseSyntaxProvider &Provider;
    // Value returned by AddHandler, kept because RemoveHandler takes it together with the method.
    int Hint = 0;
    int Count = 0;
};

// Joins the SQL of the items in list order, so a comparison checks order as well as content; an
// empty list gives an empty string.
QString Names(const TSQLQualifiedNamesList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.GetItem(i)->GetSQL();
    return names.join(QLatin1Char(','));
}

} // namespace

TEST(ACCESSProvider, AnswersAtJet3AndJet4)
{
    TztMSAccessSyntaxProvider p;
    EXPECT_EQ(p.ServerVersion(), svMSJET4);
    EXPECT_FALSE(p.LoadQueriesWithParameters);
    EXPECT_TRUE(p.LoadLinkedTables);
    EXPECT_FALSE(p.DenyIntoClause());
    // Follows from the version alone: the same object answers false after the switch to JET 3
    // below, with no other setting touched.
    EXPECT_TRUE(p.SupportsDerivedTables());
    p.SetServerVersion(svMSJET3);
    EXPECT_FALSE(p.SupportsDerivedTables());

    EXPECT_EQ(p.GetOpeningQuote(), QStringLiteral("["));
    EXPECT_EQ(p.GetClosingQuote(), QStringLiteral("]"));
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_EQ(p.GetUpperFunctionName(), QStringLiteral("UCase"));
    EXPECT_EQ(p.GetDisplayName(), QStringLiteral("MS Access"));
    EXPECT_TRUE(p.UsesNestedJoins());
    // Describes the provider's answer, not the parser's limits: the grammar still reads "FROM a, b
    // CROSS JOIN c".
    EXPECT_FALSE(p.SupportsCrossJoin());
    EXPECT_TRUE(p.AllowsLogicalSelectItems());
    EXPECT_FALSE(p.SupportsMultipleDatabases());
    EXPECT_FALSE(p.SupportsSchemas());
    EXPECT_TRUE(p.RequiresAsForColumnAlias());
    QStringList operators;
    p.GetComparisonOperators(operators);
    EXPECT_EQ(operators.join(QLatin1Char(' ')), QStringLiteral("= <> > >= < <="));

    AccessEnv env;
    TSQLQualifiedNamesList list(&env.Context);
    env.Provider.GetStarAggregateNames(list);
    EXPECT_EQ(Names(list), QStringLiteral("Count"));
    env.Provider.GetOtherAggregateNames(list);
    EXPECT_EQ(Names(list), QStringLiteral("Count,Avg,Max,Min,Sum"));
    // The list still holds the five names from the call before, so a count of 0 shows that this
    // call empties it.
    env.Provider.GetAggregateNames(list);
    EXPECT_EQ(list.Count(), 0);

    // Names with an underscore are quoted; one that starts with "[" is quoted already.
    EXPECT_FALSE(p.IsValidUnquotedName(QStringLiteral("order_items")));
    EXPECT_TRUE(p.IsValidUnquotedName(QStringLiteral("[order_items]")));
    EXPECT_TRUE(p.IsValidUnquotedName(QStringLiteral("Orders")));
}

TEST(ACCESSProvider, VersionWritesNotifyAndAssignCopiesTheSettings)
{
    TztMSAccessSyntaxProvider a;
    ChangeCounter changes(a);
    a.SetServerVersion(svMSJET4);   // an equal value notifies as well
    a.SetServerVersion(svMSJET3);
    EXPECT_EQ(changes.Count, 2);

    TztMSAccessSyntaxProvider b;
    b.SetServerVersion(svMSJET3);
    b.LoadQueriesWithParameters = true;
    b.LoadLinkedTables = false;
    b.SetDenyIntoClause(true);
    // Starts from the defaults, and b differs from them in each of the four settings, so a setting
    // that Assign missed would fail below.
    TztMSAccessSyntaxProvider c;
    ChangeCounter cChanges(c);
    c.Assign(&b);
    EXPECT_EQ(c.ServerVersion(), svMSJET3);
    EXPECT_TRUE(c.LoadQueriesWithParameters);
    EXPECT_FALSE(c.LoadLinkedTables);
    EXPECT_TRUE(c.DenyIntoClause());
    // A lower bound, because how often Assign notifies is left open.
    EXPECT_GE(cChanges.Count, 1);
}

// The expected results are 2 for a value, 1 for no row or a NULL, 0 for a failed query or a
// missing column, and 3 when SQL may not be run. Rows is a case selector rather than a row count:
// 2 records a single row holding NULL.
TEST(ACCESSProvider, ServerProbeFromRecordedRows)
{
    struct Row
    {
        const char *Case;
        int Rows;   ///< -1: the probe fails; -2: no column AccessDate; -3: no SQL allowed
        int Expected;
    };
    const QString probe = QStringLiteral("select #01/01/01# as AccessDate");
    for (const Row &row : {Row{"a value", 1, 2}, Row{"no row", 0, 1}, Row{"NULL", 2, 1},
                           Row{"failing", -1, 0}, Row{"no such column", -2, 0},
                           Row{"no SQL", -3, 3}}) {
        // A fresh environment and recorder per case keep earlier answers and sent texts out of the
        // next one.
        AccessEnv env;
        TRecordingMetadataProvider recorded;
        if (row.Rows == 1)
            recorded.Answer(probe, {"AccessDate"}, {{QStringLiteral("2001-01-01")}});
        else if (row.Rows == 0)
            recorded.Answer(probe, {"AccessDate"});
        else if (row.Rows == 2)
            recorded.Answer(probe, {"AccessDate"}, {{QVariant()}});
        else if (row.Rows == -1)
            recorded.Fail(probe);
        else if (row.Rows == -2)
            recorded.Answer(probe, {"Other"}, {{1}});
        recorded.ExecSQLAllowed = row.Rows != -3;
        EXPECT_EQ(env.Provider.IsSupportConnectedServer(&recorded), row.Expected) << row.Case;
        if (row.Rows != -3) {
            // value(0) gives an empty string when nothing was sent, so that shows as a mismatch
            // instead of an index out of range.
            EXPECT_EQ(recorded.Sent.value(0), probe) << row.Case;
        }
    }
}

TEST(ACCESSProvider, ColumnProbeTexts)
{
    TztMSAccessSyntaxProvider p;
    // An empty column list becomes *, and the source gets the alias a, which lets a caller pass
    // columns such as a.x. The condition 0<>0 is false for any row, so the query returns columns
    // without data.
    EXPECT_EQ(p.GetColumnsProbeSQL(QString(), QStringLiteral("[Order Details]")),
              QStringLiteral("select top 1 * from [Order Details] a where 0<>0"));
    EXPECT_EQ(p.GetTableColumnsProbeSQL(QStringLiteral("a.x, a.y"), QStringLiteral("t")),
              QStringLiteral("select top 1 a.x, a.y from t a where 0<>0"));
    EXPECT_EQ(p.GetViewColumnsProbeSQL(QString(), QStringLiteral("v")),
              QStringLiteral("select top 1 * from v a where 0<>0"));
    // The probe texts are Access SQL the dialect reads back.
    AccessEnv env;
    EXPECT_EQ(env.OneLine(p.GetColumnsProbeSQL(QString(), QStringLiteral("[Order Details]"))),
              QStringLiteral("Select Top 1 * From [Order Details] a Where 0 <> 0"));
}

TEST(ACCESSProvider, RegisteredUnderItsName)
{
    // Must run before the lookup by name on the next line.
    RegisterDialectsForTests();
    std::unique_ptr<TztBaseSyntaxProvider> p = NewSyntaxProvider(QStringLiteral("access"));
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ClassName(), QStringLiteral("TztMSAccessSyntaxProvider"));
    EXPECT_EQ(p->GetScannerClass()->Name, QStringLiteral("ACCESSScanner"));
    EXPECT_EQ(p->GetParserClass()->Name, QStringLiteral("ACCESSParser"));
}
