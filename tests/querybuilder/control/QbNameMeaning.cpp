/*
 * Measures whether statements keep their column names and rows after a trip through the query
 * builder, and tallies the outcome instead of failing at each difference. NameServers connects the
 * back ends once and fills them with the small tables of kNameTables; the same tables serve as
 * metadata in LoadInModel. CheckOnServer asks a server for the typed statement, lets LoadStable
 * produce the rewritten texts in each dialect of that server, and compares the answers.
 * CheckStableEverywhere does only the load and reload part, without a server. Counts and a limited
 * list of fault texts gather in a TNameTally that the caller passes in.
 */
#include "QbNameMeaning.h"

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

#include <gtest/gtest.h>

using namespace Qb;

namespace qbtest {

// Column a is in all three tables, b in n1 and n2, c in n1 and n3, so an unqualified name can be
// ambiguous. The keys make join kinds differ: n1 and n2 joined on a give 5 rows as an inner join
// (1 matches twice), 7 as a left join (4 and null have no partner) and 6 as a right join (5 has
// none).
const TNameTable kNameTables[3] = {
    {"n1", {"a", "b", "c"},
     "(1, 1, 1), (2, 2, null), (3, 1, 2), (4, null, 3), (null, 2, 1), (6, 6, 6)"},
    {"n2", {"a", "b", "d"}, "(1, 0, 1), (1, 5, 2), (2, 3, null), (3, 3, 3), (5, 1, 1), (6, 7, 6)"},
    {"n3", {"a", "c", "e"}, "(1, 1, 1), (2, 1, 2), (3, 3, null), (6, 2, 1), (7, 7, 6)"},
};

unsigned ServerBitOf(TBackend kind)
{
    // Whatever is neither SQLite nor PostgreSQL gets the MariaDB bit, so a new kind of back end
    // needs its own branch.
    return kind == TBackend::SQLite ? kOnSQLite : kind == TBackend::PostgreSQL ? kOnPostgreSQL
                                                                               : kOnMariaDB;
}

QStringList DialectsRunOn(TBackend kind)
{
    // These names are passed to DialectProvider, so they must be spelled as NewSyntaxProvider
    // knows them. A kind outside the cases gets an empty list, and CheckOnServer then compares
    // nothing for it.
    switch (kind) {
    case TBackend::SQLite:
        return {"TztSQL92SyntaxProvider", "TztUniversalSyntaxProvider"};
    case TBackend::PostgreSQL:
        return {"TztPGSQLSyntaxProvider", "TztSQL92SyntaxProvider", "TztUniversalSyntaxProvider",
                "TztDB2SyntaxProvider"};
    case TBackend::MariaDB:
        return {"TztMYSQLSyntaxProvider", "TztUniversalSyntaxProvider"};
    }
    return {};
}

namespace {

QString Shown(const QStringList &list)
{
    const int shown = 12;
    QStringList head = list.mid(0, shown);
    // A list of 12 is shown whole; one of 15 shows its first 12 entries and then "... (15 in
    // all)".
    if (list.size() > shown)
        head << QStringLiteral("... (%1 in all)").arg(list.size());
    return head.join(QStringLiteral("; "));
}

} // namespace

QString TNameServer::Label() const
{
    // Without a back end the label is empty, and Where then leaves out the place together with its
    // comma.
    return Backend ? Backend->Label : QString();
}

namespace {

std::vector<TNameServer> MakeNameServers()
{
    std::vector<TNameServer> servers;
    for (const MetaBackend *backend :
         UsableMetaBackends({TBackend::SQLite, TBackend::PostgreSQL, TBackend::MariaDB})) {
        TNameServer server;
        server.Backend = backend;
        server.Db = backend->NewDatabase();
        server.Bit = ServerBitOf(backend->Kind);
        // MariaDB by default reads double quotes as a string, so names are quoted with backticks
        // there.
        server.Quote = backend->Kind == TBackend::MariaDB ? QLatin1Char('`') : QLatin1Char('"');
        server.Dialects = DialectsRunOn(backend->Kind);
        // A server that can't be reached is reported as a failure and left out, so the entries
        // that are returned have been connected and filled.
        if (!server.Db->Connect()) {
            ADD_FAILURE() << backend->Label.toStdString() << ": no connection";
            continue;
        }
        // Compiling the plans of joins across sub-queries takes PostgreSQL longer than
        // running them on these few rows.
        if (backend->Kind == TBackend::PostgreSQL)
            server.Db->ExecuteQuery(QStringLiteral("set jit = off"), qfNoResultSet);
        for (const TNameTable &table : kNameTables) {
            // Tables left by an earlier run would make the create statement fail, so they are
            // dropped first and the rows start out the same each time.
            server.Db->ExecuteQuery(QStringLiteral("drop table if exists %1").arg(table.Name),
                                    qfNoResultSet);
            QStringList columns;
            for (const char *column : table.Columns)
                columns << QStringLiteral("%1 integer").arg(QLatin1String(column));
            server.Db->ExecuteQuery(QStringLiteral("create table %1 (%2)")
                                        .arg(QLatin1String(table.Name), columns.join(", ")),
                                    qfNoResultSet);
            server.Db->ExecuteQuery(QStringLiteral("insert into %1 values %2")
                                        .arg(QLatin1String(table.Name), QLatin1String(table.Rows)),
                                    qfNoResultSet);
        }
        servers.push_back(std::move(server));
    }
    return servers;
}

} // namespace

std::vector<TNameServer> &NameServers()
{
    // Built on the first call and kept until the program ends. Callers share the connections and
    // the tables, so a statement that changes data would alter the results of later checks.
    static std::vector<TNameServer> servers = MakeNameServers();
    return servers;
}

TServerAnswer AskServer(TODBCDatabase &db, const QString &sql, bool ordered)
{
    TServerAnswer answer;
    try {
        std::unique_ptr<TDataSet> q = db.CreateQuery(sql, qfForwardOnly);
        q->Open();
        // Names are kept exactly as the server gives them, without the placeholder
        // NamedRowsOrError uses, so a changed name of an expression column counts as a difference.
        for (int i = 0; i < q->FieldCount(); ++i)
            answer.Names << q->Field(i)->FieldName;
        while (!q->Eof()) {
            QStringList values;
            for (int i = 0; i < q->FieldCount(); ++i)
                values << (q->Field(i)->IsNull() ? QStringLiteral("<null>")
                                                 : q->Field(i)->AsString());
            answer.Rows << values.join(QLatin1Char('|'));
            q->Next();
        }
        q->Close();
    } catch (const std::exception &e) {
        answer.Error = QString::fromUtf8(e.what());
        // An empty Error is the sign of success, so an exception without a message still needs
        // some text.
        if (answer.Error.isEmpty())
            answer.Error = QStringLiteral("refused");
        // Names and rows read before the failure stay in the answer, so a caller has to look at
        // Error before comparing them.
        return answer;
    }
    // Without a required order the server may return rows in any sequence; sorting both sides the
    // same way makes them comparable.
    if (!ordered)
        answer.Rows.sort();
    return answer;
}

TModelTexts LoadInModel(TztBaseSyntaxProvider *provider, bool fields, const QString &sql)
{
    TCrashNamer namer(provider->GetDisplayName() + (fields ? QLatin1String(" with fields: ")
                                                           : QLatin1String(": "))
                      + sql);
    TztQueryBuilder qb;
    qb.SetWorkOffline(true);
    qb.SetSyntaxProvider(provider);
    // The query dialog's plain-text builder, set up as the dialog sets it.
    TztSQLBuilderPlainText plain;
    plain.ExpressionsSubQueryFormat()->SetMainPartsFromNewLine(false);
    plain.ExpressionsSubQueryFormat()->FromClauseFormat()->SetNewLineAfterJoin(false);
    // The plain-text builder is declared after the query builder it points to, so it is destroyed
    // first.
    plain.SetQueryBuilder(&qb);
    if (fields)
        for (const TNameTable &t : kNameTables) {
            auto *table = new TztMetadataTable(qb.MetadataContainer(), qb.SQLContext());
            TastPtr<TastTokenIdentifier> id(
                qb.SQLContext()->ParseIdentifierQuoted(QString::fromUtf8(t.Name)));
            table->SetObjectName(id.get());
            for (const char *field : t.Columns)
                table->GetFields()->AddFieldByNameStr(QString::fromUtf8(field))->FieldType =
                    ftInteger;
            table->GetFields()->Loaded = true;
            qb.MetadataContainer()->AddObject(table);
        }
    qb.SetSQL(sql);
    TModelTexts texts;
    texts.Written = qb.GetSQL();
    // Line ends are reduced to a single line feed, so the first and second texts are compared in
    // one form.
    texts.Plain = plain.GetSQL().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return texts;
}

TztBaseSyntaxProvider *DialectProvider(const QString &dialect)
{
    static std::map<QString, std::unique_ptr<TztBaseSyntaxProvider>> providers;
    // Refers to the slot in the map, so a provider made below is stored there and shared by later
    // calls. If none could be made the slot stays null, the callers skip the dialect, and the next
    // call tries again.
    std::unique_ptr<TztBaseSyntaxProvider> &provider = providers[dialect];
    if (!provider)
        provider = NewSyntaxProvider(dialect);
    return provider.get();
}

void TNameTally::Fault(const QString &text)
{
    // Only the first 40 texts are kept to hold the report readable; the counters go on beyond
    // that.
    if (Faults.size() < 40)
        Faults << text;
}

void TNameTally::Add(const TNameTally &other)
{
    Statements += other.Statements;
    ServerRefused += other.ServerRefused;
    Loads += other.Loads;
    Compared += other.Compared;
    Differ += other.Differ;
    Refused += other.Refused;
    Unstable += other.Unstable;
    Failed += other.Failed;
    // Goes through Fault so that the limit also holds for merged tallies: 30 texts here and 20 in
    // the other leave 40.
    for (const QString &fault : other.Faults)
        Fault(fault);
}

QString TNameTally::Summary() const
{
    // The first number doesn't include the refused ones: 7 statements tried with 2 refused read "5
    // statements (2 refused ...". Statements checked by CheckStableEverywhere appear only in the
    // loads and what follows from them.
    return QStringLiteral("%1 statements (%2 refused by the server as typed), %3 loads, %4 "
                          "written texts compared: %5 differ, %6 refused by the server, %7 "
                          "unstable, %8 failed to load")
        .arg(Statements)
        .arg(ServerRefused)
        .arg(Loads)
        .arg(Compared)
        .arg(Differ)
        .arg(Refused)
        .arg(Unstable)
        .arg(Failed);
}

namespace {

QString Where(const QString &context, const QString &place, const QString &dialect, bool fields)
{
    QString text = context.isEmpty() ? QString() : context + QLatin1String(": ");
    if (!place.isEmpty())
        text += place + QLatin1String(", ");
    // Gives for example "joins: SQLite, TztSQL92SyntaxProvider with fields". The word "offline"
    // stands for a load without fields, though both kinds work offline.
    return text + dialect + (fields ? QLatin1String(" with fields") : QLatin1String(" offline"));
}

/// Both written texts of \a sql read back to themselves; false when a load failed.
bool LoadStable(TztBaseSyntaxProvider *provider, bool fields, const QString &sql,
                const QString &where, TNameTally &tally, TModelTexts &texts)
{
    // Counts loads of the typed statement only; the two reloads below aren't added.
    ++tally.Loads;
    try {
        texts = LoadInModel(provider, fields, sql);
    } catch (const std::exception &e) {
        ++tally.Failed;
        // The texts go in with one arg call. In chained calls a "%2" inside the SQL, as in like
        // '%2', would be taken for a marker and replaced.
        tally.Fault(QStringLiteral("%1: does not load\n  typed:   %2\n  %3")
                        .arg(where, sql, QString::fromUtf8(e.what())));
        return false;
    }
    // Pairs each writer with the field that holds its text, so a reload is compared with the
    // output of the same writer and not with the other's.
    const std::pair<const char *, QString TModelTexts::*> writers[] = {
        {"GetSQL", &TModelTexts::Written}, {"plain text", &TModelTexts::Plain}};
    for (const auto &[writer, member] : writers) {
        const QString &text = texts.*member;
        QString again;
        try {
            again = LoadInModel(provider, fields, text).*member;
        } catch (const std::exception &e) {
            // A reload that throws becomes a text that differs from the first one, so it is
            // counted as unstable and not as failed.
            again = QStringLiteral("(does not load: %1)").arg(QString::fromUtf8(e.what()));
        }
        if (again != text) {
            ++tally.Unstable;
            tally.Fault(QStringLiteral("%1 (%2): the second load writes another text\n"
                                       "  typed:   %3\n  first:   %4\n  second:  %5")
                            .arg(where, QLatin1String(writer), sql, text, again));
        }
    }
    // An unstable text still gives true, so CheckOnServer goes on to run it and can report a wrong
    // result as well.
    return true;
}

} // namespace

void CheckOnServer(TNameServer &server, const QString &sql, bool ordered, TNameTally &tally,
                   const QString &context)
{
    const TServerAnswer original = AskServer(*server.Db, sql, ordered);
    if (!original.Error.isEmpty()) {
        // There is nothing to compare with when the server refuses the typed statement, so it is
        // counted and no dialect is tried.
        ++tally.ServerRefused;
        return;
    }
    ++tally.Statements;
    // Remembers answers by text, as dialects often write the same one. If three dialects all write
    // a single text, 3 x 2 x 2 = 12 comparisons need one query. The server and the ordering are
    // the same throughout, so the text is enough as a key.
    std::map<QString, TServerAnswer> asked;
    for (const QString &dialect : server.Dialects) {
        TztBaseSyntaxProvider *provider = DialectProvider(dialect);
        // A dialect that can't parse the statement is passed over without a fault.
        if (!provider || !ParsesInDialect(provider, sql))
            continue;
        for (const bool fields : {false, true}) {
            const QString where = Where(context, server.Label(), dialect, fields);
            TModelTexts texts;
            if (!LoadStable(provider, fields, sql, where, tally, texts))
                continue;
            const std::pair<const char *, QString> written[] = {{"GetSQL", texts.Written},
                                                                {"plain text", texts.Plain}};
            for (const auto &[writer, text] : written) {
                auto found = asked.find(text);
                if (found == asked.end())
                    found = asked.emplace(text, AskServer(*server.Db, text, ordered)).first;
                const TServerAnswer &answer = found->second;
                ++tally.Compared;
                const QString head = QStringLiteral("%1 (%2)").arg(where, QLatin1String(writer));
                // The error is checked first, because a failed answer may hold only part of its
                // names and rows.
                if (!answer.Error.isEmpty()) {
                    ++tally.Refused;
                    tally.Fault(QStringLiteral("%1: the server refuses the written text\n"
                                               "  typed:   %2\n  written: %3\n  %4")
                                    .arg(head, sql, text, answer.Error));
                } else if (answer.Names != original.Names || answer.Rows != original.Rows) {
                    ++tally.Differ;
                    tally.Fault(QStringLiteral("%1: other rows or column names\n"
                                               "  typed:   %2\n  written: %3\n"
                                               "  typed gives   [%4] %5\n"
                                               "  written gives [%6] %7")
                                    .arg(head, sql, text, original.Names.join(","),
                                         Shown(original.Rows), answer.Names.join(","),
                                         Shown(answer.Rows)));
                }
            }
        }
    }
}

int CheckStableEverywhere(const QString &sql, TNameTally &tally)
{
    int dialects = 0;
    for (const QString &dialect : KnownDialects()) {
        if (dialect == QLatin1String("TTestSyntaxProvider"))
            continue;   // the tests' own dialect, not one the product offers
        TztBaseSyntaxProvider *provider = DialectProvider(dialect);
        if (!provider || !ParsesInDialect(provider, sql))
            continue;
        ++dialects;
        for (const bool fields : {false, true}) {
            TModelTexts texts;
            // The result isn't needed, since faults are already in the tally. A statement read by
            // three dialects adds 6 loads.
            LoadStable(provider, fields, sql, Where(QString(), QString(), dialect, fields),
                       tally, texts);
        }
    }
    // Zero means that no dialect read the statement and nothing was checked; the tally doesn't
    // show this, so the caller has to look at the number.
    return dialects;
}

} // namespace qbtest
