// DB2 text without a DB2 server: the catalog queries the provider sends and a fixture of
// report statements parse, are written (the fixture as its expected file says, in each
// margin and keyword case), and the written text parses back to the same tree.

#include "DB2GrammarEnv.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/support/qb/QbOutsideReader.h"
#include "tests/support/qb/QbRecordingProvider.h"
#include "tests/support/qb/QbStableText.h"
#include "tests/support/qb/QbTreeDump.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Qb;
using namespace qbtest;

namespace {

using DB2Env = TQbEnv<TztDB2SyntaxProvider>;

/// The tree dump without the brackets the writer adds around an AND or OR group that is an
/// operand of AND or OR (the builder's default bracket options), and with the set operators in
/// lower case (they keep the letters as typed, and the writer types them in its keyword case):
/// neither changes the reading.
QString WithoutAddedBrackets(const QString &dump)
{
    static const QRegularExpression setOperator(QStringLiteral("UnionOperator=\\S+"));
    struct Open
    {
        int Indent;
        QString Class;
        int Shift;   // how far the lines below it move left
    };
    auto logical = [](const QString &cls) {
        return cls == QLatin1String("TSQLExpressionAnd") || cls == QLatin1String("TSQLExpressionOr");
    };
    auto indentOf = [](const QString &line) {
        int n = 0;
        while (n < line.size() && line[n] == u' ')
            ++n;
        return n;
    };
    auto classOf = [](const QString &body) {
        return body.mid(body.indexOf(QLatin1String(": ")) + 2).section(u' ', 0, 0);
    };
    const QStringList lines = dump.split(u'\n');
    QStringList out;
    std::vector<Open> open;
    QString label;   // the label a removed node hands to its operand
    for (int i = 0; i < lines.size(); ++i) {
        const int indent = indentOf(lines[i]);
        while (!open.empty() && open.back().Indent >= indent)
            open.pop_back();
        const int shift = open.empty() ? 0 : open.back().Shift;
        QString body = lines[i].mid(indent);
        const QString cls = classOf(body);
        if (cls == QLatin1String("TSQLExpressionBrackets") && !open.empty()
            && logical(open.back().Class) && i + 1 < lines.size()
            && indentOf(lines[i + 1]) == indent + 2
            && logical(classOf(lines[i + 1].mid(indent + 2)))) {
            label = body.left(body.indexOf(QLatin1String(": ")));
            open.push_back({indent, open.back().Class, shift + 2});
            continue;
        }
        if (!label.isEmpty()) {
            body = label + body.mid(body.indexOf(QLatin1String(": ")));
            label.clear();
        }
        const QRegularExpressionMatch m = setOperator.match(body);
        if (m.hasMatch())
            body.replace(m.capturedStart(), m.capturedLength(), m.captured().toLower());
        out << QString(indent - shift, u' ') + body;
        open.push_back({indent, cls, shift});
    }
    return out.join(u'\n');
}

/// Parses \a sql, writes it with \a builder and parses the written text: a test failure
/// names the first line of the tree dumps that differs. Returns the written text, or
/// "ERROR: " and the message when a parse fails.
QString WrittenToTheSameTree(DB2Env &env, const QString &sql, TSQLBuilder *builder)
{
    try {
        TastPtr<TSQLSelectStatement> tree = env.Parse(sql);
        // Dumped before writing: the writers may attach empty extenders.
        const QString before = WithoutAddedBrackets(DumpTree(tree.get()));
        const QString written = WriteText(tree.get(), builder);
        TastPtr<TSQLSelectStatement> again;
        try {
            again = env.Parse(written);
        } catch (const EztSQLError &e) {
            ADD_FAILURE() << "written as\n" << written.toStdString() << "\nwhich fails: "
                          << e.what();
            return written;
        }
        const QString after = WithoutAddedBrackets(DumpTree(again.get()));
        if (after != before) {
            const QStringList a = before.split(u'\n'), b = after.split(u'\n');
            int line = 0;
            while (line < a.size() && line < b.size() && a[line] == b[line])
                ++line;
            ADD_FAILURE() << "written as\n" << written.toStdString()
                          << "\nwhich parses to another tree from dump line " << line << ":\n  "
                          << a.value(line).toStdString() << "\nbecame\n  "
                          << b.value(line).toStdString();
        }
        return written;
    } catch (const EztSQLError &e) {
        return QStringLiteral("ERROR: ") + QString::fromUtf8(e.what());
    }
}

/// Every query the DB2 provider sends to the catalog (each catalog read, for the default
/// database and another one, without and with a filter; the field list of a table whose name
/// holds a quote), as a recording metadata provider receives them.
QStringList CatalogQueries()
{
    DB2Env env;
    TRecordingMetadataProvider recorder;
    recorder.Answer(QStringLiteral("select 1 as dummy_value from "), {"dummy_value"}, {{1}})
        .Answer(QStringLiteral("CURRENT_SERVER"), {"CATALOG_NAME"}, {{QStringLiteral("SAMPLE")}})
        .Answer(QStringLiteral("CURRENT SCHEMA"), {"DEF_SCHEMA"}, {{QStringLiteral("APP")}})
        .Answer(QStringLiteral("USER_NAME"), {"USER_NAME"}, {{QStringLiteral("APP")}})
        .Answer(QStringLiteral("SYSCAT.SCHEMATA"), {"NAME"}, {{QStringLiteral("APP")}})
        .Answer(QStringLiteral("sysibm.systables"),
                {"TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "REF_TABLE_SCHEMA",
                 "REF_TABLE_NAME"})
        .Answer(QStringLiteral("sysibm.sysroutines"), {"ROUTINESCHEMA", "ROUTINENAME"})
        .Answer(QStringLiteral("sysibm.sqlforeignkeys"),
                {"PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_SCHEM",
                 "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ"})
        .Answer(QStringLiteral("SYSIBM.SYSCOLUMNS"),
                {"COLNO", "NAME", "COLTYPE", "LENGTH", "SCALE", "DEFAULT", "NULLS", "KEYSEQ",
                 "IDENTITY", "GENERATED", "REMARKS"});
    TztMetadataContainer container(nullptr, &env.Context);
    env.Context.SetMetadataProvider(&recorder);
    env.Context.SetMetadataContainer(&container);
    TztDB2SyntaxProvider &p = env.Provider;
    EXPECT_EQ(p.IsSupportConnectedServer(&recorder), 2);
    TSQLIdentifiersCollection names(&env.Context);
    p.GetSchemasList(&env.Context, nullptr, names);
    p.GetDefaultSchemaNames(&env.Context, names);
    TastPtr<TSQLQualifiedName> def(p.GetDefaultDatabaseName(&env.Context));
    EXPECT_NE(def.get(), nullptr);
    TztMetadataFilter filter;
    TztMetadataFilterItem *include = filter.Add();
    include->SchemaMask = QStringLiteral("SHOP*");
    include->ObjectMask = QStringLiteral("O'*");
    TztMetadataFilterItem *exclude = filter.Add();
    exclude->ObjectMask = QStringLiteral("TMP_?");
    exclude->Exclude = true;
    TastPtr<TSQLQualifiedName> other(env.Context.ParseQualifiedName(QStringLiteral("OTHERDB")));
    for (TztMetadataFilter *f : {static_cast<TztMetadataFilter *>(nullptr), &filter})
        for (const TSQLQualifiedName *database : {def.get(), other.get()}) {
            p.LoadMetadataObjects(&env.Context, &container, f, database);
            p.LoadMetadataRelations(&env.Context, &container, f, database);
        }
    auto *table = new TztMetadataTable(&container, &env.Context);
    TastPtr<TastTokenIdentifier> s(new TastTokenIdentifier(&env.Context, true, "HR"));
    table->SetSchemaName(s.get());
    TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&env.Context, true, "O'Brien"));
    table->SetObjectName(n.get());
    container.AddObject(table);
    p.LoadObjectFields(&env.Context, table);
    QStringList queries = recorder.Sent;
    queries.removeDuplicates();
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
    return queries;
}

QString FixturePath(const QString &name)
{
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/db2/fixtures/") + name;
}

struct TLayout
{
    const char *File;   // the expected file's name
    int Margin;
    TztKeywordFormat Keywords;
};

/// The builder's default formats at the right margins 0 and 20, in each keyword case.
const TLayout kLayouts[] = {
    {"db2.margin0.first-upper.expected", 0, akfFirstUpper},
    {"db2.margin0.upper.expected", 0, akfUpperCase},
    {"db2.margin0.lower.expected", 0, akfLowerCase},
    {"db2.margin20.first-upper.expected", 20, akfFirstUpper},
    {"db2.margin20.upper.expected", 20, akfUpperCase},
    {"db2.margin20.lower.expected", 20, akfLowerCase},
};

/// The texts of an expected file: one per statement, a blank line between two.
QStringList ExpectedTexts(const QString &name)
{
    QFile file(FixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString all = QString::fromUtf8(file.readAll());
    if (all.endsWith(u'\n'))
        all.chop(1);
    return all.split(QStringLiteral("\n\n"));
}

} // namespace

TEST(DB2Statements, AnyWithTwoPairsOfBracketsIsACallOfAny)
{
    // Doubled brackets hold a scalar sub-query: the call of a function named ANY (or SOME,
    // ALL) is read before the quantified comparison; one pair leaves only the quantifier.
    const std::string call = "OperatorBinary(Column(ObjectColumn(Identifier'x')) Operator{Text==} "
                             "Function(QualifiedName(Identifier'";
    const std::string query = "ExpressionsList(Select(SubSelectStatement(SubQuerySelectExpressio"
                              "n(SelectItems(SelectItemExpression(Column(ObjectColumn(Identifier"
                              "'y')))) FromClause(FromObject(DatabaseObject(Identifier't'))))))))";
    const std::string called[] = {call + "ANY') " + query + ")", call + "SOME') " + query + ")",
                                  call + "ALL') " + query + ")"};
    CheckDB2Rows({
        {enCondition, "x = ANY ((SELECT y FROM t))", called[0].c_str()},
        {enCondition, "x = SOME ((SELECT y FROM t))", called[1].c_str()},
        {enCondition, "x = ALL ((SELECT y FROM t))", called[2].c_str()},
        {enCondition, "x = ANY (SELECT y FROM t)",
         "CompWithSubQuery{Quantifier=2}(Column(ObjectColumn(Identifier'x')) Operator{Text==} "
         "SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column("
         "ObjectColumn(Identifier'y')))) FromClause(FromObject(DatabaseObject(Identifier't'))))"
         "))"},
    });
    DB2Env env;
    for (const char *sql : {"SELECT x FROM t WHERE x = ANY ((SELECT y FROM t))",
                            "SELECT x FROM t WHERE x < ANY (SELECT y FROM t)"}) {
        const QString written = WrittenToTheSameTree(env, QString::fromUtf8(sql), &env.Fast);
        EXPECT_FALSE(written.startsWith(QLatin1String("ERROR"))) << written.toStdString();
    }
}

TEST(DB2Statements, CatalogQueriesParseAndTheirWrittenTextParsesToTheSameTree)
{
    const QStringList queries = CatalogQueries();
    // The probes, the schema, server and default schema reads, the objects and routines
    // with and without filter and database prefix, the relations, the field list.
    const char *const sent[] = {"SYSIBM.SYSDUMMY1", "SYSCAT.SCHEMATA", "CURRENT SCHEMA",
                                "OTHERDB.sysibm.systables", "sysibm.sysroutines",
                                "OTHERDB.sysibm.sqlforeignkeys", "SYSIBM.SYSCOLUMNS",
                                "'O''Brien'", "LIKE"};
    for (const char *key : sent)
        EXPECT_FALSE(queries.filter(QString::fromUtf8(key), Qt::CaseInsensitive).isEmpty())
            << key << "\n" << queries.join(u'\n').toStdString();
    DB2Env env;
    // One line, and the layouts of the fixture.
    std::vector<std::unique_ptr<TSQLBuilderPiped>> piped;
    for (const TLayout &layout : kLayouts) {
        piped.push_back(std::make_unique<TSQLBuilderPiped>());
        piped.back()->SetRightMargin(layout.Margin);
        piped.back()->SetKeywordFormat(layout.Keywords);
    }
    int parsed = 0;
    for (const QString &sql : queries) {
        SCOPED_TRACE(sql.toStdString());
        QString written = WrittenToTheSameTree(env, sql, &env.Fast);
        EXPECT_FALSE(written.startsWith(QLatin1String("ERROR: "))) << written.toStdString();
        for (const auto &builder : piped)
            WrittenToTheSameTree(env, sql, builder.get());
        ++parsed;
    }
    std::printf("[ DB2      ] %d catalog queries parsed, written and read back\n", parsed);
}

TEST(DB2Statements, FixtureWrittenAsExpectedInEachLayoutAndReadBackToTheSameTree)
{
    const QStringList statements = FixtureStatements(FixturePath(QStringLiteral("db2.sql")));
    ASSERT_GE(statements.size(), 30);
    DB2Env env;
    for (const TLayout &layout : kLayouts) {
        SCOPED_TRACE(layout.File);
        TSQLBuilderPiped builder;
        builder.SetRightMargin(layout.Margin);
        builder.SetKeywordFormat(layout.Keywords);
        QStringList written;
        for (const QString &sql : statements) {
            const QString text = WrittenToTheSameTree(env, sql, &builder);
            EXPECT_FALSE(text.startsWith(QLatin1String("ERROR: ")))
                << sql.toStdString() << "\n" << text.toStdString();
            // A blank line would end the text early in the expected file.
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\n\\s*\n"))))
                << text.toStdString();
            written << text;
        }
        if (qEnvironmentVariableIsSet("QB_WRITE_EXPECTED")) {
            // Regenerates the expected file from what is written now (read it before landing).
            QFile out(FixturePath(QString::fromLatin1(layout.File)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write((written.join(QStringLiteral("\n\n")) + u'\n').toUtf8());
        }
        const QStringList expected = ExpectedTexts(QString::fromLatin1(layout.File));
        ASSERT_EQ(expected.size(), written.size());
        for (int i = 0; i < written.size(); ++i)
            EXPECT_EQ(written[i].toStdString(), expected[i].toStdString())
                << statements[i].toStdString();
    }
}

TEST(DB2Statements, TheTreeComparisonIgnoresOnlyBracketsThatChangeNoReading)
{
    DB2Env env;
    auto dump = [&env](const char *sql) {
        TastPtr<TSQLSelectStatement> tree = env.Parse(QString::fromUtf8(sql));
        return WithoutAddedBrackets(DumpTree(tree.get()));
    };
    EXPECT_EQ(dump("SELECT a FROM t WHERE a = 1 OR b = 2 AND c = 3"),
              dump("SELECT a FROM t WHERE a = 1 OR (b = 2 AND c = 3)"));
    EXPECT_EQ(dump("SELECT a FROM t UNION SELECT b FROM u"),
              dump("SELECT a FROM t union SELECT b FROM u"));
    EXPECT_NE(dump("SELECT a FROM t WHERE a = 1 OR b = 2 AND c = 3"),
              dump("SELECT a FROM t WHERE (a = 1 OR b = 2) AND c = 3"));
    EXPECT_NE(dump("SELECT a FROM t WHERE (a = 1)"), dump("SELECT a FROM t WHERE a = 1"));
    EXPECT_NE(dump("SELECT (a + 1) * 2 FROM t"), dump("SELECT a + 1 * 2 FROM t"));
    EXPECT_NE(dump("SELECT a FROM t UNION SELECT b FROM u"),
              dump("SELECT a FROM t EXCEPT SELECT b FROM u"));
}
