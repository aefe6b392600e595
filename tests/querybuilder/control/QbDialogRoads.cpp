/*
 * Checks that statements keep their meaning when the query builder rewrites them. CheckDialogRoads
 * first asks each server for the result of the typed statement, then has DialogTexts load it in
 * every dialect that reads it, once without and once with table fields. The two written texts are
 * loaded again to see that they stay the same, and then run through NamedRowsOrError on the
 * servers that SpeaksDialect allows. Column names and rows travel as one list of strings, so a
 * single comparison covers both.
 */
#include "QbDialogRoads.h"

#include "QbControlSupport.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbCrashNamer.h"
#include "tests/support/qb/QbDialects.h"

#include "core/meta/DataSet.h"
#include "querybuilder/control/ztQBSQLBuilder.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace Qb;

namespace qbtest {

TDialogTexts DialogTexts(TztBaseSyntaxProvider *provider, const std::vector<TRoadTable> *tables,
                         const QString &sql)
{
    TCrashNamer namer(provider->GetDisplayName() + QLatin1String(": ") + sql);
    TztQueryBuilder qb;
    qb.SetWorkOffline(true);
    qb.SetSyntaxProvider(provider);
    // The dialog's text builder: one line per clause part, joins on the line of their items.
    TztSQLBuilderPlainText plain;
    plain.ExpressionsSubQueryFormat()->SetMainPartsFromNewLine(false);
    plain.ExpressionsSubQueryFormat()->FromClauseFormat()->SetNewLineAfterJoin(false);
    plain.SetQueryBuilder(&qb);
    // With no tables given the container stays empty, and the statement is loaded without any
    // metadata.
    if (tables)
        for (const TRoadTable &t : *tables) {
            auto *table = new TztMetadataTable(qb.MetadataContainer(), qb.SQLContext());
            TastPtr<TastTokenIdentifier> id(
                qb.SQLContext()->ParseIdentifierQuoted(QString::fromUtf8(t.Name)));
            table->SetObjectName(id.get());
            for (const char *field : t.Fields) {
                TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(qb.SQLContext()));
                // The dialect's own folding setting goes along with each field name here, while
                // the table's name above is parsed as an identifier.
                name->AppendIdentifier(QString::fromUtf8(field), provider->IsFoldingCaseSens());
                table->GetFields()
                    ->AddFieldWithAttributes(name.get(), 0, 0, true, false, QString(), QString(),
                                             QString())
                    ->FieldType = ftInteger;
            }
            table->GetFields()->Loaded = true;
            qb.MetadataContainer()->AddObject(table);
        }
    qb.SetSQL(sql);
    TDialogTexts texts{qb.GetSQL(), plain.GetSQL()};
    // Both texts are taken before the plain-text builder lets go of the query builder, which is a
    // local object and ends with this call.
    plain.SetQueryBuilder(nullptr);
    return texts;
}

QStringList NamedRowsOrError(TODBCDatabase &db, const QString &sql, bool ordered)
{
    // Accepts a letter or underscore followed by letters, digits, underscores or dollar signs.
    // "total_1" is kept, while "?column?" and "a + b" become the placeholder, so differing
    // spellings of an expression don't count as a difference.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    QStringList names;
    QStringList rows;
    try {
        std::unique_ptr<TDataSet> q = db.CreateQuery(sql, qfForwardOnly);
        q->Open();
        for (int i = 0; i < q->FieldCount(); ++i) {
            const QString name = q->Field(i)->FieldName;
            names << (plainName.match(name).hasMatch() ? name : QStringLiteral("<text>"));
        }
        while (!q->Eof()) {
            QStringList values;
            // A null gets a mark of its own to keep it apart from an empty string: the values 1,
            // null and '' give "1|<null>|".
            for (int i = 0; i < q->FieldCount(); ++i)
                values << (q->Field(i)->IsNull() ? QStringLiteral("<null>")
                                                 : q->Field(i)->AsString());
            rows << values.join(QLatin1Char('|'));
            q->Next();
        }
        q->Close();
    } catch (const Exception &e) {
        // Rows read before the failure are dropped, so the list holds nothing but the error text.
        return {QStringLiteral("ERROR: ") + QString::fromUtf8(e.what())};
    }
    // The rows are sorted as text, so "10|1" comes before "2|1"; that is enough to compare two
    // results. The names line is added afterwards and therefore stays first.
    if (!ordered)
        rows.sort();
    rows.prepend(QStringLiteral("names: ") + names.join(QLatin1Char('|')));
    return rows;
}

namespace {

/// Whether \a kind runs what \a dialect makes of \a sql: the dialects for any server run on
/// all three, but MariaDB reads a text in double quotes as a string where the universal
/// dialect reads a name.
bool SpeaksDialect(TBackend kind, const QString &dialect, const QString &sql)
{
    static const std::map<TBackend, QStringList> map = {
        {TBackend::SQLite, {"TztSQL92SyntaxProvider", "TztUniversalSyntaxProvider"}},
        {TBackend::PostgreSQL,
         {"TztPGSQLSyntaxProvider", "TztSQL92SyntaxProvider", "TztUniversalSyntaxProvider"}},
        {TBackend::MariaDB, {"TztMYSQLSyntaxProvider", "TztUniversalSyntaxProvider"}},
    };
    // The typed statement decides here and not the written text, so one statement is treated alike
    // for both of its texts.
    if (kind == TBackend::MariaDB && dialect == QLatin1String("TztUniversalSyntaxProvider")
        && sql.contains(QLatin1Char('"')))
        return false;
    return map.at(kind).contains(dialect);
}

} // namespace

int CheckDialogRoads(const char *table, const TRoadCase *cases, size_t count,
                     const std::vector<TRoadTable> &tables,
                     const std::vector<TRoadServer> &servers)
{
    int checked = 0;
    for (size_t i = 0; i < count; ++i) {
        const TRoadCase &c = cases[i];
        const QString sql = QString::fromUtf8(c.Sql);
        // The key is the server's address inside the caller's vector, which doesn't change during
        // the call. A server the case leaves out gets no entry and is passed over later.
        std::map<const TRoadServer *, QStringList> original;
        for (const TRoadServer &server : servers) {
            if (!(c.Servers & ServerBitOf(server.Kind)))
                continue;
            // A refused original is reported, but the case goes on with the error text as the
            // expected value.
            original[&server] = NamedRowsOrError(*server.Db, sql, c.Ordered);
            EXPECT_FALSE(original[&server].value(0).startsWith(QLatin1String("ERROR")))
                << table << ", " << server.Label.toStdString() << " refuses the original: "
                << c.Sql << "\n" << original[&server].value(0).toStdString();
        }
        const auto reading = ProductDialectsReading(sql);
        EXPECT_FALSE(reading.empty()) << table << ": no dialect reads " << c.Sql;
        for (const auto &[dialect, provider] : reading) {
            for (const bool fields : {false, true}) {
                const std::string where = std::string(table) + ", " + dialect.toStdString()
                                          + (fields ? " with fields: " : ": ") + c.Sql;
                const std::vector<TRoadTable> *known = fields ? &tables : nullptr;
                // Declared outside the try block so that the failure message can show what was
                // written before the exception. Both texts are empty if the first load was the one
                // that failed.
                TDialogTexts texts;
                try {
                    texts = DialogTexts(provider.get(), known, sql);
                    // Each road reads its own text back to the same text.
                    EXPECT_EQ(DialogTexts(provider.get(), known, texts.Model).Model, texts.Model)
                        << where;
                    EXPECT_EQ(DialogTexts(provider.get(), known, texts.Plain).Plain, texts.Plain)
                        << where;
                } catch (const std::exception &e) {
                    ADD_FAILURE() << where << "\n" << texts.Model.toStdString() << "\n"
                                  << e.what();
                    // The texts may be missing or unstable after an exception, so no server is
                    // asked about them.
                    continue;
                }
                for (const TRoadServer &server : servers) {
                    const auto expected = original.find(&server);
                    if (expected == original.end() || !SpeaksDialect(server.Kind, dialect, sql))
                        continue;
                    for (const QString &text : {texts.Model, texts.Plain}) {
                        EXPECT_EQ(NamedRowsOrError(*server.Db, text, c.Ordered),
                                  expected->second)
                            << where << "\n" << server.Label.toStdString() << ": "
                            << text.toStdString();
                        // Goes up for each comparison, matching or not, because EXPECT_EQ doesn't
                        // leave the function. A statement read by two dialects that one server
                        // speaks adds 2 dialects x 2 field settings x 2 texts = 8.
                        ++checked;
                    }
                }
            }
        }
    }
    return checked;
}

} // namespace qbtest
