// The FROM-tree rebuild: after links change, every FROM item follows the items it is joined
// to, takes the join kind its links ask for, unlinked items are separated by commas, and
// dialects that want parenthesised joins get nested groups.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qb;
using namespace qbtest;

namespace {

TztLink *Link(QbBuilder &qb, const char *from, const char *fromField, const char *to,
              const char *toField)
{
    TastPtr<TSQLQualifiedName> a(qb->SQLContext()->ParseQualifiedName(QString::fromUtf8(fromField)));
    TastPtr<TSQLQualifiedName> b(qb->SQLContext()->ParseQualifiedName(QString::fromUtf8(toField)));
    return qb.Member()->AddLink(qb.Source(QString::fromUtf8(from)), a.get(),
                                qb.Source(QString::fromUtf8(to)), b.get());
}

/// Every join-condition link's join owner comes after the other items it ties, in every
/// group of the tree; text of the first fault, empty when there is none.
QString CheckOrder(TztDatasourceGroup *group)
{
    for (TztLink *link : group->Links()) {
        if (link->Placement != 0)
            continue;
        const int owner = group->IndexOfItem(link->JoinOwner());
        if (owner < 0)
            return QStringLiteral("a link's join owner is not an item of its group");
        for (TztDatasourceBase *end : link->Ends())
            if (end != link->JoinOwner() && group->IndexOfItem(end) > owner)
                return QStringLiteral("an item comes before a partner: ")
                       + link->JoinOwner()->GetNameText();
        if (!link->JoinOwner()->GetJoinKind())
            return QStringLiteral("a joined item has no join kind");
    }
    for (int i = 0; i < group->ItemCount(); ++i)
        if (auto *nested = dynamic_cast<TztDatasourceGroup *>(group->GetItem(i))) {
            const QString fault = CheckOrder(nested);
            if (!fault.isEmpty())
                return fault;
        }
    return QString();
}

} // namespace

TEST(QbFromTree, ItemsFollowTheirPartners)
{
    QbBuilder qb;
    qb.Load("select * from t1, t2, t3");
    // Two items without a link stay apart.
    EXPECT_EQ(qb.Sql(), "Select * From t1, t2, t3");
    Link(qb, "t1", "id", "t2", "ref");
    EXPECT_EQ(qb.Sql(), "Select * From t1 Inner Join t2 On t1.id = t2.ref, t3");
    // A new link between C and A keeps A, B, C, with C joined on it.
    Link(qb, "t3", "ref", "t1", "id");
    EXPECT_EQ(qb.Sql(), "Select * From t1 Inner Join t2 On t1.id = t2.ref Inner Join t3 "
                        "On t3.ref = t1.id");
    EXPECT_EQ(CheckOrder(qb.Member()->RootGroup()), "");
    // A link from the first item to a later one turns round so that it joins the later one.
    qb.Load("select * from t4, t5");
    Link(qb, "t5", "id", "t4", "ref");
    EXPECT_EQ(qb.Sql(), "Select * From t4 Inner Join t5 On t5.id = t4.ref");
    // Removing the link separates them again.
    qb.Member()->RootGroup()->GetLink(0)->Free();
    EXPECT_EQ(qb.Sql(), "Select * From t4, t5");
}

TEST(QbFromTree, DialectsWithNestedJoins)
{
    QbBuilder qb;
    qb.Provider.NestedJoins = true;
    qb.Load("select * from t1, t2, t3, t4");
    Link(qb, "t1", "id", "t2", "ref");
    Link(qb, "t2", "id", "t3", "ref");
    Link(qb, "t3", "id", "t4", "ref");
    EXPECT_EQ(qb.Sql(), "Select * From ((t1 Inner Join t2 On t1.id = t2.ref) Inner Join t3 "
                        "On t2.id = t3.ref) Inner Join t4 On t3.id = t4.ref");
    EXPECT_EQ(CheckOrder(qb.Member()->RootGroup()), "");
    // The written text loads again into the same tree.
    const QString text = qb.Sql();
    qb.Load("select 1");
    EXPECT_EQ(qb.Load(text), text);
}

TEST(QbFromTree, AnItemWithoutLinksLeavesANestedGroup)
{
    QbBuilder qb;
    qb.Load("select * from (t1 join t2 on t2.ref = t1.id) join t3 on t3.ref = t2.id");
    // Removing the link inside the group leaves t2 alone there: it moves up after the group.
    TztDatasourceGroup *nested = nullptr;
    for (int i = 0; i < qb.Member()->RootGroup()->ItemCount(); ++i)
        if (auto *g = dynamic_cast<TztDatasourceGroup *>(qb.Member()->RootGroup()->GetItem(i)))
            nested = g;
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->LinkCount(), 1);
    nested->GetLink(0)->Free();
    EXPECT_EQ(qb.Sql(), "Select * From t1, t2 Inner Join t3 On t3.ref = t2.id");
    EXPECT_EQ(CheckOrder(qb.Member()->RootGroup()), "");
}

TEST(QbFromTree, WithoutReorderingTheOrderStays)
{
    QbBuilder qb;
    qb->SetCanReorderDatasources(false);
    qb.Load("select * from t3, t1, t2");
    Link(qb, "t1", "id", "t3", "ref");
    // Never reordered; the joined item still gets a join kind, so the text stays SQL.
    EXPECT_EQ(qb.Sql(), "Select * From t3 Inner Join t1 On t1.id = t3.ref, t2");
    Link(qb, "t2", "id", "t1", "ref");
    EXPECT_EQ(qb.Sql(), "Select * From t3 Inner Join t1 On t1.id = t3.ref Inner Join t2 "
                        "On t2.id = t1.ref");
}

TEST(QbFromTree, NewWhereLinksTakeTheOuterMarksOfTheirPartners)
{
    QbBuilder qb;
    qb.Provider.AnsiJoins = false;
    qb.Provider.PlusJoins = true;
    qb.Load("select * from t1, t2 where t1.id = t2.ref(+)");
    Link(qb, "t1", "v", "t2", "v");
    EXPECT_EQ(qb.Sql(), "Select * From t1, t2 Where t1.id = t2.ref(+) And t1.v = t2.v(+)");
    // The other way round, the new link's first end keeps its rows too.
    qb.Load("select * from t1, t2 where t1.id = t2.ref(+)");
    Link(qb, "t2", "v", "t1", "v");
    EXPECT_EQ(qb.Sql(), "Select * From t1, t2 Where t1.id = t2.ref(+) And t2.v(+) = t1.v");
}

TEST(QbFromTree, RandomLinkEditsKeepRunnableSql)
{
    TODBCDatabase *db = SqliteDatabase();
    if (db) {
        static bool made = false;
        for (int i = 1; !made && i <= 6; ++i) {
            const QString t = QStringLiteral("t%1").arg(i);
            db->ExecuteQuery("CREATE TABLE " + t + " (id INTEGER, ref INTEGER, v VARCHAR(10))",
                             qfNoResultSet);
            db->ExecuteQuery("INSERT INTO " + t + " VALUES (1, 2, 'a'), (2, 1, 'b'), (3, 3, 'a')",
                             qfNoResultSet);
        }
        made = true;
    }
    const char *fields[] = {"id", "ref", "v"};
    const TastNodeClass kinds[] = {&TSQLJoinKindInner::StaticClass,
                                   &TSQLJoinKindLeft::StaticClass,
                                   &TSQLJoinKindRight::StaticClass};
    for (const bool nested : {false, true}) {
        QbBuilder qb;
        qb.Provider.NestedJoins = nested;
        qb.Load("select t1.id from t1, t2, t3, t4, t5, t6");
        std::mt19937 random(nested ? 4711 : 815);
        for (int step = 0; step < 120; ++step) {
            TztDatasourceGroup *root = qb.Member()->RootGroup();
            std::vector<TztLink *> links;
            std::function<void(TztDatasourceGroup *)> gather = [&](TztDatasourceGroup *g) {
                links.insert(links.end(), g->Links().begin(), g->Links().end());
                for (int i = 0; i < g->ItemCount(); ++i)
                    if (auto *n = dynamic_cast<TztDatasourceGroup *>(g->GetItem(i)))
                        gather(n);
            };
            gather(root);
            const int action = int(random() % 4);
            QString what;
            if (action <= 1 || links.empty()) {
                const int a = 1 + int(random() % 6);
                int b = 1 + int(random() % 6);
                if (b == a)
                    b = a % 6 + 1;
                const char *fa = fields[random() % 3];
                const char *fb = fields[random() % 3];
                const std::string ta = "t" + std::to_string(a), tb = "t" + std::to_string(b);
                what = QStringLiteral("link %1.%2 = %3.%4")
                           .arg(ta.c_str(), fa, tb.c_str(), fb);
                Link(qb, ta.c_str(), fa, tb.c_str(), fb);
            } else if (action == 2) {
                TztLink *link = links[random() % links.size()];
                what = QStringLiteral("remove a link");
                link->Free();
            } else {
                TztLink *link = links[random() % links.size()];
                what = QStringLiteral("join kind");
                link->ApplyJoinKind(kinds[random() % 3]);
            }
            const std::string where =
                "step " + std::to_string(step) + " (" + what.toStdString() + "), nested "
                + (nested ? "on" : "off") + ":\n" + qb.Sql().toStdString();
            ASSERT_EQ(CheckOrder(qb.Member()->RootGroup()), "") << where;
            ASSERT_EQ(HeldLocks(qb.Builder.get()), "") << where;
            if (db) {
                const QStringList rows = RowsOrError(*db, qb.Sql());
                ASSERT_FALSE(rows.value(0).startsWith(QLatin1String("ERROR"))) << where << "\n"
                                                                                << rows.value(0).toStdString();
            }
            // The text loads again into a model that writes it the same way.
            QbBuilder again;
            again.Provider.NestedJoins = nested;
            ASSERT_EQ(again.Load(qb.Sql()), qb.Sql()) << where;
        }
    }
}
