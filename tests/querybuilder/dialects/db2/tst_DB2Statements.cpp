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

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qb;
using namespace qbtest;

namespace {

using DB2Env = TQbEnv<TztDB2SyntaxProvider>;

/// The tree dump without the brackets the writer adds around an AND or OR group that is an
/// operand of AND or OR (the builder's default bracket options): they change no reading.
QString WithoutAddedBrackets(const QString &dump)
{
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
    TSQLBuilderPiped piped;
    piped.SetRightMargin(20);
    int parsed = 0;
    for (const QString &sql : queries) {
        SCOPED_TRACE(sql.toStdString());
        for (TSQLBuilder *builder : {static_cast<TSQLBuilder *>(&env.Fast),
                                     static_cast<TSQLBuilder *>(&piped)}) {
            const QString written = WrittenToTheSameTree(env, sql, builder);
            EXPECT_FALSE(written.startsWith(QLatin1String("ERROR: "))) << written.toStdString();
        }
        ++parsed;
    }
    std::printf("[ DB2      ] %d catalog queries parsed, written and read back\n", parsed);
}
