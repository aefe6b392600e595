// Trees as recorded: every statement of the servers' catalog scripts and of a table over the
// test grammar builds the tree dump and the text (or fails with the message) recorded in
// data/recorded-trees.txt, one line per statement: the SHA-1 of its text, the SHA-1 of its
// dump and written text, and what it gave ("tree", "error", or "bound" for a statement the
// complexity bound refused). A change of the parser runtime that changes which reading is
// built shows here; statements once refused by the bound must now build and round-trip.
// QB_RECORD_TREES=1 writes the file anew (after a deliberate grammar change).

#include "QbTestSupport.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbTreeDump.h"

#include "querybuilder/core/ztParser.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

// Pins what the parser yields for two sets of statements, the hand-written GrammarTable and the
// scripts from CorpusQueries. OutcomeOf turns each statement into one text, and Sha1 reduces both
// the statement and that text to the hashes the record holds. The first test either writes the
// record or reads it into a map keyed by statement hash and compares. Since hashes cannot show
// what a dump looks like, the second test spells one out in full.
QString RepeatJoined(const QString &piece, int count, const QString &separator)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << piece.arg(i);
    return parts.join(separator);
}

// An entry's exact text is its key in the record. Changing even one blank gives another hash, so
// the entry finds no recorded line and is skipped until the record is written anew.
QStringList GrammarTable()
{
    QStringList t{
        "select a, b, title from parent order by a, b",
        "select p.a, count(*) as n, sum(c.score) total from parent p left outer join child c "
        "on c.pa = p.a and c.pb = p.b group by p.a having count(*) > 0 order by p.a desc",
        "select sum(x) as s1, sum(y) s2, max(z), count(distinct w) from t having sum(x) > 1 "
        "and min(y) < 2 or avg(z) = 3",
        "select id, case when score > 6 then 'high' when score is null then 'none' else 'low' "
        "end as lvl, case x when 1 then 2 end from child",
        "select q.pa from (select pa, max(score) as m from child group by pa) q",
        "select a from parent where exists (select 1 from child where child.pa = parent.a)",
        "select a from parent union select pa from child except select 3 order by 1",
        "(select a from parent intersect select pa from child) union all select 7 order by 1",
        "((select 1)) union ((select 2) union (select 3))",
        "select ((((a + 1)))), (((select 1))), ((a)) = ((b)) from t where ((a = 1) or (b = 2))",
        "with recursive r(n) as (select 1 union all select n + 1 from r where n < 5) "
        "select n from r",
        "select \"id\", `x` from \"Odd \"\"q\"\"\" where a in (1, 2) and b not in (select pb "
        "from c)",
        "select cast(score as varchar(10)) || note, lower(note), coalesce(note, 'none'), "
        "sum(x)::text from child",
        "select c.id from child c full join parent p on p.a = c.pa cross join u order by c.id "
        "nulls first, p.title desc nulls last limit 2 offset 1",
        "select -score, score * 2 + 1, score % 4, (score + 1) / 2 from child",
        "select a from p where not (a = 1 and b = 2) or title is not null and x is distinct "
        "from y and z between 1 and 2 and w not like 'a!%' escape '!'",
        "select count(*), count, sum from t where id = any (select id from c) and a <> all "
        "(select 9) and b = some (values)",
        "select n from generate_series(1, 3) as n (m), (t join u on t.a = u.a)",
        "select ? , ?1, :p, x from t into y",
        "select",
        "select a from",
        "select a from t where",
        "select 'unclosed",
        "select a b c from t",
        "select sum(x from t",
    };
    // QString::arg puts the number in at both %1 marks, so the pieces run from "c0 = 0" to "c199 =
    // 199": one where clause of 200 conditions.
    t << QStringLiteral("select a from t where ")
             + RepeatJoined(QStringLiteral("c%1 = %1"), 200, QStringLiteral(" and "));
    t << QStringLiteral("select ") + RepeatJoined(QStringLiteral("sum(x%1) as s%1"), 30,
                                            QStringLiteral(", "));
    QString nested = QStringLiteral("select 1");
    // Each pass wraps the text so far: first "select * from (select 1) q0", and after 30 passes
    // q29 is outermost. The chained arg calls work because the nested text holds no % mark that
    // the second call could take for its own.
    for (int i = 0; i < 30; ++i)
        nested = QStringLiteral("select * from (%1) q%2").arg(nested).arg(i);
    t << nested;
    return t;
}

QString Sha1(const QString &text)
{
    // The hex digest has no blanks, which lets a record line be split at blanks into exactly three
    // parts.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

struct Outcome
{
    QString Text;   ///< the dump and written text of the tree, or the parse error
    QString Kind;   ///< "tree", "error" or "bound"
};

// Turns a statement into comparable text whether it parses or not. Only EztSQLError counts as an
// outcome; another exception leaves the function and fails the test.
Outcome OutcomeOf(QbEnv &env, const QString &sql)
{
    try {
        TastPtr<TSQLSelectStatement> tree = env.Parse(sql);
        return {DumpTree(tree.get()) + QStringLiteral("\n") + env.Write(tree.get()),
                QStringLiteral("tree")};
    } catch (const EztSQLError &e) {
        // The bound is recognised only by how its message begins. If that wording changes, such
        // refusals are classed as "error".
        const bool bound = e.Message().startsWith(QLatin1String("The statement is too complex"));
        // The position, line and column are part of the hashed text, so an error reported at
        // another place differs from the record even when its message is the same.
        return {QStringLiteral("ERROR %1 %2 %3: ")
                        .arg(e.ErrorPos().Position)
                        .arg(e.ErrorPos().Line)
                        .arg(e.ErrorPos().Column)
                    + e.Message(),
                bound ? QStringLiteral("bound") : QStringLiteral("error")};
    }
}

} // namespace

TEST(QbRecordedTrees, EveryStatementBuildsTheRecordedTree)
{
    const QString path =
        QStringLiteral(TARNWICK_SOURCE_DIR "/tests/querybuilder/core/data/recorded-trees.txt");
    QStringList statements = GrammarTable();
    const QStringList corpus = CorpusQueries();
    // Under CI a small corpus fails the test at once. Elsewhere the test goes on with whatever
    // scripts were found, down to the grammar table alone.
    if (corpus.size() < 200 && ::testsupport::UnderCI())
        FAIL() << "the postgresql and mariadb-server scripts are not installed";
    statements << corpus;

    QbEnv env;
    // Only the exact value "1" switches to recording; with another value, or none, the test
    // compares.
    if (qgetenv("QB_RECORD_TREES") == "1") {
        QFile out(path);
        // Truncating drops the old record, so lines for scripts that are not installed on the
        // recording machine are lost.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &sql : statements) {
            const Outcome outcome = OutcomeOf(env, sql);
            out.write((Sha1(sql) + QLatin1Char(' ') + Sha1(outcome.Text) + QLatin1Char(' ')
                       + outcome.Kind + QLatin1Char('\n'))
                          .toUtf8());
        }
        // Skipping returns from the test here, so a recording run does not go on to compare the
        // new file with itself.
        GTEST_SKIP() << "recorded " << statements.size() << " statements";
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    // Statement hash to the pair of outcome hash and kind. A statement that occurs twice simply
    // overwrites its entry.
    QMap<QString, QPair<QString, QString>> recorded;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // The newline at the end of the file leaves an empty last piece, which splits into one
        // part and is passed over here.
        if (parts.size() == 3)
            recorded.insert(QString::fromLatin1(parts[0]),
                            {QString::fromLatin1(parts[1]), QString::fromLatin1(parts[2])});
    }
    int compared = 0;
    int unbound = 0;
    for (const QString &sql : statements) {
        const auto it = recorded.constFind(Sha1(sql));
        if (it == recorded.constEnd())
            continue;   // a statement of another version of a catalog script
        ++compared;
        const Outcome outcome = OutcomeOf(env, sql);
        if (it->second == QLatin1String("bound")) {
            // Refused by the bound once; ordinary SQL must build now, and write itself again.
            ASSERT_EQ(outcome.Kind.toStdString(), "tree")
                << sql.left(300).toStdString() << "\n" << outcome.Text.left(300).toStdString();
            StableText(env, sql, nullptr);
            ++unbound;
            // The recorded hash is that of the refusal message, which a tree that now builds
            // cannot match, so the comparison below is left out.
            continue;
        }
        // The record keeps only a hash of the old outcome, so a failure can print just the new
        // one. EXPECT lets the loop go on and list every statement that changed.
        EXPECT_EQ(Sha1(outcome.Text), it->first) << sql.left(300).toStdString() << "\nnow:\n"
                                                 << outcome.Text.left(3000).toStdString();
    }
    // Statements without a record are skipped silently. Without this check an empty or badly
    // outdated record would pass with nothing compared.
    EXPECT_GE(compared, GrammarTable().size());
    std::cout << "[ TREES    ] " << compared << " statements compared, " << unbound
              << " of them refused by the bound before" << std::endl;
}

// The recorded hashes of trees cover this dump format, so changing the format alters them all even
// if the parser builds the same trees. The literal below shows such a change in readable form.
TEST(QbRecordedTrees, DumpNamesClassesFieldsTokensAndSettings)
{
    QbEnv env;
    TastPtr<TSQLSelectStatement> tree = env.Parse(QStringLiteral("select distinct -a as x from t"));
    // Two blanks of indent mark one level down. "[0]" numbers the items of a list, while "Class.0"
    // numbers a field under a class name that can differ from the node's own: the
    // TSQLExpressionOperatorPrefix node for -a has its operand under
    // TSQLExpressionExpressionItem.0 and its sign under TSQLExpressionOperator.0.
    EXPECT_EQ(DumpTree(tree.get()).toStdString(),
              "TSQLSelectStatement UnionOperator=Union\n"
              "  [0]: TSQLSubQuerySelectExpression UnionOperator=Union\n"
              "    TSQLSubQuerySelectExpression.0: TSQLSubQuerySelectModeDistinct\n"
              "    TSQLSubQuerySelectExpression.1: TSQLSelectItems\n"
              "      [0]: TSQLSelectItemExpression\n"
              "        TSQLSelectItemExpression.0: TSQLAliasExpressionAlias ExplicitAs\n"
              "          TSQLAliasExpression.0: TastTokenIdentifier 'x'\n"
              "        TSQLSelectItemExpression.1: TSQLExpressionOperatorPrefix\n"
              "          TSQLExpressionExpressionItem.0: TSQLExpressionColumn\n"
              "            TSQLExpressionColumn.0: TSQLObjectColumn\n"
              "              [0]: TastTokenIdentifier 'a'\n"
              "          TSQLExpressionOperator.0: TSQLOperator Text=-\n"
              "    TSQLSubQuerySelectExpression.2: TSQLFromClause\n"
              "      [0]: TSQLFromObject\n"
              "        TSQLFromObject.0: TSQLDatabaseObject\n"
              "          [0]: TastTokenIdentifier 't'\n");
    // A null tree is valid input and gives a line of its own.
    EXPECT_EQ(DumpTree(nullptr).toStdString(), "(nil)\n");
}
