// A run of random edits of every kind (sources, links, rows, union members, going back to an
// earlier text) with a fixed seed: after every step the model holds no lock and its text loads
// again into an equal model. Run under the sanitizers by scripts/qb-random-edits.sh, which
// tries other seeds (QB_RANDOM_SEED, QB_RANDOM_STEPS) and prints a failing one.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qb;
using namespace qbtest;

namespace {

// Makes one random edit at a time on the builder it is given. Step picks a sub-query, then a union
// member, then a kind of edit, and answers a short label for the failure message; an empty label
// means the draw led to no edit. Calls refused by the model may throw, and the class leaves those
// exceptions to its caller.
class RandomEditor
{
public:
    // All choices come from this one generator, so a seed repeats a run only while the draws keep
    // their number and order. Adding a case or an extra Pick gives old seeds a different run.
    RandomEditor(QbBuilder &qb, unsigned seed) : m_qb(qb), m_random(seed) {}

    QString Step()
    {
        TztSubQuery *query = PickSubQuery();
        // Without a member there is nothing to edit, and going back to an earlier text is the one
        // step that can still bring members back.
        if (!query || query->UnionSubQueryCount() == 0)
            return Undo();
        TztUnionSubQuery *member =
            query->GetUnionSubQuery(int(m_random() % unsigned(query->UnionSubQueryCount())));
        // The weights are in the labels: links and rows have two numbers each, and the default
        // takes 10 and 11, so 2 draws in 12 go back to an earlier text.
        switch (m_random() % 12) {
        case 0:
            return AddSource(member);
        case 1:
            return RemoveSource(member);
        case 2:
        case 3:
            return AddLink(member);
        case 4:
            return EditLink(member);
        case 5:
        case 6:
            return EditRow(member);
        case 7:
            return CheckField(member);
        case 8:
            return MemberOperation(member);
        case 9:
            return member->AddDerivedTable() ? QStringLiteral("derived table") : QString();
        default:
            return Undo();
        }
    }

    // Repeated texts are kept, so a text that survived several steps is drawn more often by Undo.
    void Remember(const QString &text)
    {
        if (!text.isEmpty())
            m_texts.push_back(text);
    }

private:
    // A count of 0 answers 0 without a draw, which avoids a division by zero. That 0 is no valid
    // index into an empty list, so callers with a list that may be empty test it first.
    unsigned Pick(size_t count) { return count ? unsigned(m_random() % count) : 0; }

    TztSubQuery *PickSubQuery()
    {
        TztQueryBuilder *qb = m_qb.Builder.get();
        return qb->SubQueryCount() ? qb->GetSubQuery(int(Pick(size_t(qb->SubQueryCount()))))
                                   : nullptr;
    }

    std::vector<TztDatasource *> Sources(TztUnionSubQuery *member)
    {
        std::vector<TztDatasource *> list;
        member->RootGroup()->CollectDatasources(list);
        return list;
    }

    // Collects the group's own links, then those of nested groups at any depth. The result is a
    // copy of the pointers, so freeing one of the links does not disturb a loop over the group's
    // own list.
    std::vector<TztLink *> Links(TztDatasourceGroup *group)
    {
        std::vector<TztLink *> links(group->Links().begin(), group->Links().end());
        for (int i = 0; i < group->ItemCount(); ++i)
            if (auto *nested = dynamic_cast<TztDatasourceGroup *>(group->GetItem(i))) {
                const auto inner = Links(nested);
                links.insert(links.end(), inner.begin(), inner.end());
            }
        return links;
    }

    QString AddSource(TztUnionSubQuery *member)
    {
        // The number given to Pick must match the length of this list. A table may be drawn again
        // while it is already a source, which puts the same table into the query twice.
        static const char *const tables[] = {"parent", "child", "a_b", "axb", "t1", "t2", "t3"};
        const char *table = tables[Pick(7)];
        member->AddObjectFromText(QString::fromUtf8(table));
        return QStringLiteral("add ") + table;
    }

    QString RemoveSource(TztUnionSubQuery *member)
    {
        const auto sources = Sources(member);
        // An empty member gets a source instead, so the run does not idle on it.
        if (sources.empty())
            return AddSource(member);
        sources[Pick(sources.size())]->Free();
        return QStringLiteral("remove a source");
    }

    QString AddLink(TztUnionSubQuery *member)
    {
        const auto sources = Sources(member);
        if (sources.size() < 2)
            return AddSource(member);
        TztDatasource *a = sources[Pick(sources.size())];
        TztDatasource *b = sources[Pick(sources.size())];
        // Both draws may hit the same source; with two sources that is half of the cases. Sources
        // without known fields offer no column to link, so they are left alone too.
        if (a == b || !a->GetFields() || !b->GetFields() || !a->GetFields()->GetCount()
            || !b->GetFields()->GetCount())
            return QString();
        TztMetadataField *fa = a->GetFields()->GetField(int(Pick(size_t(a->GetFields()->GetCount()))));
        TztMetadataField *fb = b->GetFields()->GetField(int(Pick(size_t(b->GetFields()->GetCount()))));
        member->AddLink(a, fa->Name(), b, fb->Name());
        return QStringLiteral("link");
    }

    QString EditLink(TztUnionSubQuery *member)
    {
        // Takes links from nested groups as well, so joins inside brackets are also edited.
        const auto links = Links(member->RootGroup());
        if (links.empty())
            return AddLink(member);
        TztLink *link = links[Pick(links.size())];
        static const TastNodeClass kinds[] = {&TSQLJoinKindInner::StaticClass,
                                              &TSQLJoinKindLeft::StaticClass,
                                              &TSQLJoinKindRight::StaticClass,
                                              &TSQLJoinKindFull::StaticClass};
        // One draw in three removes the link. Otherwise it gets one of the four join kinds, which
        // may be the kind it already has.
        if (Pick(3) == 0) {
            link->Free();
            return QStringLiteral("remove a link");
        }
        link->ApplyJoinKind(kinds[Pick(4)]);
        return QStringLiteral("join kind");
    }

    QString CheckField(TztUnionSubQuery *member)
    {
        const auto sources = Sources(member);
        if (sources.empty())
            return AddSource(member);
        TztDatasource *ds = sources[Pick(sources.size())];
        if (Pick(4) == 0) {
            ds->CheckAllFields();
            return QStringLiteral("check all");
        }
        if (!ds->GetFields() || !ds->GetFields()->GetCount())
            return QString();
        TztMetadataField *field = ds->GetFields()->GetField(int(Pick(size_t(ds->GetFields()->GetCount()))));
        TztSelectList *list = member->SelectList();
        // Works as a toggle: a field that already has a row loses it, any other field gets a new
        // row that is output.
        if (list->FindFieldItem(ds, field->Name())) {
            list->RemoveFieldItems(ds, field->Name());
            return QStringLiteral("uncheck");
        }
        list->AddFieldItem(ds, field->Name())->SetOutputByUser(true);
        return QStringLiteral("check");
    }

    QString EditRow(TztUnionSubQuery *member)
    {
        TztSelectList *list = member->SelectList();
        TztSelectItem *row = list->GetItem(int(Pick(size_t(list->ItemCount()))));
        // The texts mix plain values with awkward ones: empty, a lone quote, a sub-query, an alias
        // inside the expression. The model may refuse one by throwing, which the test accepts.
        static const char *const criteria[] = {"> 1", "abc", "Null", "5", "", "<> Null",
                                               "Like x%", "in (1, 2)"};
        static const char *const expressions[] = {"a", "score + 1", "count(*)", "", "it's",
                                                  "id as n", "(select 1)"};
        static const char *const groupings[] = {"Group By", "Where", "Having", "Sum", "Count",
                                                "Max"};
        switch (Pick(8)) {
        case 0:
            row->SetCriteriaText(int(Pick(3)), QString::fromUtf8(criteria[Pick(8)]));
            return QStringLiteral("criterion");
        case 1:
            row->SetExpressionText(QString::fromUtf8(expressions[Pick(7)]));
            return QStringLiteral("expression");
        case 2:
            row->SetSortType(int(Pick(3)));
            return QStringLiteral("sort");
        case 3:
            // Pick(5) - 1 gives -1 to 3, so the text also covers a negative position and zero.
            row->SetSortOrderText(QString::number(int(Pick(5)) - 1));
            return QStringLiteral("sort order");
        case 4:
            row->SetGroupingTypeText(QString::fromUtf8(groupings[Pick(6)]));
            return QStringLiteral("grouping");
        case 5:
            row->SetOutputByUser(!row->Output());
            return QStringLiteral("output");
        case 6:
            if (row->CanRemove()) {
                row->Free();
                return QStringLiteral("remove a row");
            }
            return QString();
        default:
            row->SetAlias(Pick(2) ? QStringLiteral("x") : QString());
            return QStringLiteral("alias");
        }
    }

    QString MemberOperation(TztUnionSubQuery *member)
    {
        switch (Pick(6)) {
        case 0:
            member->NewUnionSubQuery();
            return QStringLiteral("new member");
        case 1:
            member->CopyToNewUnionSubQuery();
            return QStringLiteral("copy member");
        case 2:
            member->EncloseInBrackets();
            return QStringLiteral("brackets");
        case 3:
            member->MoveLeft();
            return QStringLiteral("move left");
        case 4:
            member->MoveRight();
            return QStringLiteral("move right");
        default:
            // The last member of a sub-query is kept; with two members one can go, with one
            // nothing happens.
            if (member->OwnerSubQuery()->UnionSubQueryCount() > 1) {
                member->Free();
                return QStringLiteral("remove member");
            }
            return QString();
        }
    }

    QString Undo()
    {
        if (m_texts.empty())
            return QString();
        // Each stored text has already passed the test's reload checks. It stays in the list and
        // can be drawn again.
        m_qb->SetSQL(m_texts[Pick(m_texts.size())]);
        return QStringLiteral("back to an earlier text");
    }

    QbBuilder &m_qb;
    std::mt19937 m_random;
    std::vector<QString> m_texts;
};

} // namespace

// Each step is followed by the checks in a fixed order: locks, loading, stable text, rows. The
// first failure ends the test, since later steps would build on a broken model.
TEST(QbRandomEdits, EveryStepLeavesASoundModel)
{
    const unsigned seed = qEnvironmentVariableIsSet("QB_RANDOM_SEED")
                              ? qEnvironmentVariable("QB_RANDOM_SEED").toUInt()
                              : 20240611u;
    const int steps = qEnvironmentVariableIsSet("QB_RANDOM_STEPS")
                          ? qEnvironmentVariableIntValue("QB_RANDOM_STEPS")
                          : 300;
    QbBuilder qb;
    // The start has two sources, a link, output rows and a condition, so the edits have something
    // to work on from the first step.
    qb.Load("select p.a, c.id from parent p join child c on c.pa = p.a where c.score > 1");
    RandomEditor editor(qb, seed);
    for (int step = 0; step < steps; ++step) {
        QString what;
        try {
            // A refused edit still goes through all the checks below, so an exception must not
            // leave a lock or an unreadable text behind.
            what = editor.Step();
        } catch (const Exception &e) {
            // Refusals (not selectable, dialect limits) are answers, not faults.
            what = QStringLiteral("refused: ") + QString::fromUtf8(e.what());
        }
        const QString text = qb.Sql();
        const std::string where = "seed " + std::to_string(seed) + ", step "
                                  + std::to_string(step) + " (" + what.toStdString() + "):\n"
                                  + text.toStdString();
        ASSERT_EQ(HeldLocks(qb.Builder.get()), "") << where;
        // The text loads again. The model of the text may bind a name that was unknown when
        // it was typed, or order conditions by its rows: the text it writes is stable, and
        // returns the same rows where SQLite runs it.
        QbBuilder again;
        QString reloaded;
        try {
            reloaded = again.Load(text);
        } catch (const Exception &e) {
            FAIL() << where << "\ndoes not load again: " << e.what();
        }
        // One change on reloading is allowed, a second is not: if text A loads as B, then B must
        // load as B.
        if (reloaded != text) {
            QbBuilder third;
            ASSERT_EQ(third.Load(reloaded), reloaded) << where;
        }
        // Equal texts need no comparison of rows, so the database is asked only when reloading
        // changed the text.
        if (TODBCDatabase *db = SqliteDatabase(); db && reloaded != text) {
            QStringList before = RowsOrError(*db, text);
            // If SQLite cannot run the text itself, there is nothing to compare. Once it does run,
            // an error from the reloaded text counts as a difference and fails.
            if (!before.value(0).startsWith(QLatin1String("ERROR"))) {
                QStringList after = RowsOrError(*db, reloaded);
                // Both lists are sorted because rows may come in any order without an ORDER BY.
                // Missing, extra or repeated rows still show, while a change of order alone does
                // not.
                before.sort();
                after.sort();
                ASSERT_EQ(after, before) << where << "\nloaded again:\n"
                                         << reloaded.toStdString();
            }
        }
        // Reached only when all checks passed, so Undo never returns to a text that failed.
        editor.Remember(text);
    }
}
