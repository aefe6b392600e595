// DB2 FROM sources through the query builder's model: every FROM form loaded offline and
// written by GetSQL and by the query dialog's plain-text builder reads back to the tree the
// typed text reads to, and ONLY ( ) and OUTER ( ) stay with their source while the user
// renames it, links it, moves it out of a bracketed group or drops its alias.

#include "DB2FromForms.h"
#include "DB2GrammarEnv.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBSQLBuilder.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztQualifiedNames.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// A query builder on the DB2 dialect, offline, with the query dialog's plain-text builder.
struct TDB2Model
{
    TDB2Model()
    {
        Qb.SetWorkOffline(true);
        Qb.SetSyntaxProvider(&Provider);
        Plain.ExpressionsSubQueryFormat()->SetMainPartsFromNewLine(false);
        Plain.ExpressionsSubQueryFormat()->FromClauseFormat()->SetNewLineAfterJoin(false);
        Plain.SetQueryBuilder(&Qb);
    }
    ~TDB2Model() { Plain.SetQueryBuilder(nullptr); }

    std::string Load(const char *sql)
    {
        Qb.SetSQL(QString::fromUtf8(sql));
        return Sql();
    }
    std::string Sql() { return Qb.GetSQL().toStdString(); }
    TztUnionSubQuery *Member() { return Qb.Query()->GetUnionSubQuery(0); }
    std::vector<TztDatasource *> Sources()
    {
        std::vector<TztDatasource *> sources;
        Member()->RootGroup()->CollectDatasources(sources);
        return sources;
    }
    /// The data source whose alias, or else unquoted name, is \a name.
    TztDatasource *Source(const char *name)
    {
        for (TztDatasource *ds : Sources())
            if (ds->GetAlias() == QLatin1String(name) || ds->GetNameText() == QLatin1String(name))
                return ds;
        ADD_FAILURE() << "no data source " << name;
        return nullptr;
    }
    std::vector<std::string> Captions()
    {
        std::vector<std::string> captions;
        for (TztDatasource *ds : Sources())
            captions.push_back(ds->Caption().toStdString());
        return captions;
    }
    TztLink *Link(const char *from, const char *fromField, const char *to, const char *toField)
    {
        TastPtr<TSQLQualifiedName> a(Qb.SQLContext()->ParseQualifiedName(fromField));
        TastPtr<TSQLQualifiedName> b(Qb.SQLContext()->ParseQualifiedName(toField));
        return Member()->AddLink(Source(from), a.get(), Source(to), b.get());
    }

    TztDB2SyntaxProvider Provider;
    TztQueryBuilder Qb;
    TztSQLBuilderPlainText Plain;
};

} // namespace

TEST(DB2Model, EveryFromFormIsWrittenBackToTheTreeItWasReadAs)
{
    TDB2Model model;
    TDB2GrammarEnv env;
    for (const TDB2FromForm &row : kDB2FromForms) {
        const std::string tree = ShapeOfEntry(env.Context, enStatement, QString::fromUtf8(row.Sql));
        EXPECT_EQ(model.Load(row.Sql), row.Written) << row.Sql;
        const QString plain = model.Plain.GetSQL();
        EXPECT_EQ(ShapeOfEntry(env.Context, enStatement, plain), tree)
            << row.Sql << "\nwritten as\n" << plain.toStdString();
        // What the model wrote loads again into the same text.
        EXPECT_EQ(model.Load(row.Written), row.Written) << row.Sql;
    }
}

TEST(DB2Model, OnlyAndOuterStayWithTheirSourceThroughEdits)
{
    TDB2Model model;
    model.Load("select x.a, y.b from only (s.t1) x, outer (s.t2) y, s.t3 z");
    // Their windows name them as any table: the alias and the name.
    EXPECT_EQ(model.Captions(), (std::vector<std::string>{"x (s.t1)", "y (s.t2)", "z (s.t3)"}));

    model.Source("x")->SetAlias(QStringLiteral("p"));
    EXPECT_EQ(model.Sql(), "Select p.a, y.b From Only (s.t1) p, Outer (s.t2) y, s.t3 z");
    EXPECT_EQ(model.Captions(), (std::vector<std::string>{"p (s.t1)", "y (s.t2)", "z (s.t3)"}));

    // A link from z to p moves z before y; both keep what they were.
    model.Link("z", "ref", "p", "a");
    EXPECT_EQ(model.Sql(), "Select p.a, y.b From Only (s.t1) p Inner Join s.t3 z On z.ref = p.a, "
                           "Outer (s.t2) y");
    // y joined to z, then made a left join.
    model.Link("y", "id", "z", "id");
    model.Source("y")->SetJoinKindClass(&TSQLJoinKindLeft::StaticClass);
    EXPECT_EQ(model.Sql(), "Select p.a, y.b From Only (s.t1) p Inner Join s.t3 z On z.ref = p.a "
                           "Left Join Outer (s.t2) y On y.id = z.id");

    // Without its alias the source is named by its table.
    model.Source("p")->SetAlias(QString());
    EXPECT_EQ(model.Sql(), "Select s.t1.a, y.b From Only (s.t1) Inner Join s.t3 z On z.ref = "
                           "s.t1.a Left Join Outer (s.t2) y On y.id = z.id");
    const std::string written = model.Sql();
    EXPECT_EQ(model.Load(written.c_str()), written);
}

TEST(DB2Model, OnlyAndOuterLeaveABracketedGroupWithTheirSource)
{
    TDB2Model model;
    model.Load("select * from (only (t1) x join outer (t2) y on y.ref = x.id) join t3 on "
               "t3.ref = y.id");
    auto *nested = dynamic_cast<TztDatasourceGroup *>(model.Member()->RootGroup()->GetItem(0));
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->LinkCount(), 1);
    // Without the link inside the group, y has no partner there and moves up after it.
    nested->GetLink(0)->Free();
    EXPECT_EQ(model.Sql(),
              "Select * From Only (t1) x, Outer (t2) y Inner Join t3 On t3.ref = y.id");
}
