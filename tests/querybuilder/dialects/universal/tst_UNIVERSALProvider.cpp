// The universal syntax provider and its server descriptors: the answers of a new provider,
// each descriptor's answers as the provider passes them on, the preferred server without
// detection, the detection order over recorded probes (the unknown server, a server that two
// probes claim, no SQL), and live: each of the tests' servers answers yes to its own probe
// only, and loading its objects makes its descriptor current.

#include "UNIVERSALTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbDialects.h"
#include "tests/support/qb/QbRecordingProvider.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// The answers that follow the current descriptor, on one line.
std::string Answers(const TztBaseSyntaxProvider &p)
{
    static const char *const cases[] = {"non", "upper", "lower"};
    return QStringLiteral("%1 %2%3 nested=%4 cross=%5 logical=%6 databases=%7 schemas=%8")
        .arg(QString::fromLatin1(cases[p.GetIdentCaseSens()]), p.GetOpeningQuote(),
             p.GetClosingQuote())
        .arg(p.UsesNestedJoins())
        .arg(p.SupportsCrossJoin())
        .arg(p.AllowsLogicalSelectItems())
        .arg(p.SupportsMultipleDatabases())
        .arg(p.SupportsSchemas())
        .toStdString();
}

/// A universal context over a recording metadata provider that fails every query unless told.
struct Recorded
{
    Recorded() : Container(nullptr, &Env.Context)
    {
        Env.Context.SetMetadataProvider(&Provider);
        Env.Context.SetMetadataContainer(&Container);
    }
    ~Recorded()
    {
        Container.Clear();
        Env.Context.SetMetadataContainer(nullptr);
        Env.Context.SetMetadataProvider(nullptr);
    }
    /// Loads the objects (the selection step) and answers the current server type.
    TztUniversalSyntaxServerType Load()
    {
        Provider.Sent.clear();
        try {
            Env.Provider.LoadMetadataObjects(&Env.Context, &Container, nullptr, nullptr);
        } catch (const Exception &) {
            // the metadata provider's own fallback may fail on the canned answers
        }
        return Env.Provider.CurrentDescriptor()->ServerType();
    }
    UniversalEnv Env;
    TRecordingMetadataProvider Provider;
    TztMetadataContainer Container;
};

const char *const kProbes[] = {
    "exec sp_server_info 1",
    "select #01/01/01# as AccessDate",
    "select DATABASE(), VERSION(), SCHEMA()",
    "select * from sys.V_$VERSION at where RowNum<2",
    // one row from the sub-query: a catalog of many rows would make the probe fail
    "select cast(version() as char(10)), (select 1 from pg_catalog.pg_class limit 1) as t",
    "select * from rdb$relations",   // Firebird
    "select * from rdb$relations",   // InterBase
    "select USER as USER_NAME from SYSIBM.SYSDUMMY1",
    "select xp_msver('CompanyName')",
    "select @@version",
    "select * from systables",
    "select NAME from sqlite_master",
};

} // namespace

TEST(UNIVERSALProvider, NewProviderAnswersForTheSQLServerDescriptor)
{
    std::unique_ptr<TztBaseSyntaxProvider> made = NewSyntaxProvider(QStringLiteral("universal"));
    ASSERT_TRUE(made);
    auto *p = dynamic_cast<TztUniversalSyntaxProvider *>(made.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetDisplayName().toStdString(), "Universal Syntax");
    EXPECT_EQ(Answers(*p), "non [] nested=0 cross=1 logical=0 databases=1 schemas=1");
    EXPECT_EQ(p->PreferredServer(), ustMSSQL);
    EXPECT_TRUE(p->AutoDetectServer());
    QStringList unions;
    p->GetUnionOperators(unions);
    EXPECT_EQ(unions.join(QLatin1Char(',')).toStdString(), "Union,Union All,Except,Intersect");
    TSQLQualifiedNamesList builtins(nullptr);
    p->GetBuiltinFunctionNames(builtins);
    EXPECT_EQ(builtins.Count(), 16);
    EXPECT_TRUE(p->RequiresOuterKeyword());
    EXPECT_TRUE(p->RequiresAsForColumnAlias());
    EXPECT_FALSE(p->RequiresAsForObjectAlias());
    EXPECT_FALSE(p->SupportsStarEqualJoins());
    EXPECT_FALSE(p->IsTypeWithoutLength(QStringLiteral("National Character Varying")));
    EXPECT_TRUE(p->IsTypeWithoutLength(QStringLiteral("numeric")));
    // Writing the case rule is stored but never read.
    p->SetIdentCaseSens(icsSensitiveLowerCase);
    EXPECT_EQ(p->GetIdentCaseSens(), icsNonSensitive);
    EXPECT_THROW(p->FindServerDescriptorByServerType(TztUniversalSyntaxServerType(42)),
                 Exception);
}

TEST(UNIVERSALProvider, EachDescriptorsAnswersPassThrough)
{
    // Without detection, a load makes the preferred descriptor current.
    const std::pair<TztUniversalSyntaxServerType, const char *> rows[] = {
        {ustMSSQL, "non [] nested=0 cross=1 logical=0 databases=1 schemas=1"},
        {ustMSAccess, "non [] nested=1 cross=0 logical=1 databases=0 schemas=0"},
        {ustMySQL, "non `` nested=0 cross=1 logical=1 databases=1 schemas=0"},
        {ustOracle, "upper \"\" nested=0 cross=1 logical=0 databases=0 schemas=1"},
        {ustPostgreSQL, "lower \"\" nested=0 cross=1 logical=1 databases=1 schemas=1"},
        {ustFirebird, "upper \"\" nested=0 cross=0 logical=0 databases=0 schemas=0"},
        {ustInterbase, "upper \"\" nested=0 cross=0 logical=0 databases=0 schemas=0"},
        {ustDB2, "upper \"\" nested=0 cross=1 logical=0 databases=1 schemas=1"},
        {ustSybase, "non [] nested=0 cross=1 logical=0 databases=1 schemas=1"},
        {ustInformix, "upper \"\" nested=0 cross=1 logical=0 databases=1 schemas=1"},
        {ustSQLite, "upper \"\" nested=0 cross=1 logical=0 databases=0 schemas=0"},
        {ustUnknown, "non \"\" nested=0 cross=1 logical=0 databases=1 schemas=1"},
    };
    for (const auto &[type, expected] : rows) {
        Recorded r;
        r.Env.Provider.SetAutoDetectServer(false);
        r.Env.Provider.SetPreferredServer(type);
        EXPECT_EQ(r.Env.Provider.PreferredServer(), type);
        EXPECT_EQ(r.Load(), type);
        EXPECT_EQ(Answers(r.Env.Provider), expected) << int(type);
        EXPECT_EQ(r.Env.Provider.FindServerDescriptorByServerType(type)->ServerType(), type);
    }
}

TEST(UNIVERSALProvider, PreferredServerTakesOverAtTheNextLoadOnly)
{
    Recorded r;
    r.Env.Provider.SetAutoDetectServer(false);
    r.Env.Provider.SetPreferredServer(ustOracle);
    EXPECT_EQ(r.Env.Provider.GetOpeningQuote().toStdString(), "[");   // not loaded yet
    TSQLQualifiedNamesList databases(&r.Env.Context);
    try {
        r.Env.Provider.GetDatabasesList(&r.Env.Context, databases);
    } catch (const Exception &) {
    }
    EXPECT_EQ(Answers(r.Env.Provider),
              "upper \"\" nested=0 cross=1 logical=0 databases=0 schemas=1");
    // Reading the preference answers the preferred descriptor while another is current.
    r.Env.Provider.SetPreferredServer(ustSQLite);
    EXPECT_EQ(r.Env.Provider.PreferredServer(), ustSQLite);
    EXPECT_EQ(r.Env.Provider.CurrentDescriptor()->ServerType(), ustOracle);
    // A copy keeps the choices.
    TztUniversalSyntaxProvider copy;
    copy.Assign(&r.Env.Provider);
    EXPECT_EQ(copy.PreferredServer(), ustSQLite);
    EXPECT_FALSE(copy.AutoDetectServer());
}

TEST(UNIVERSALProvider, DetectionOrderOverRecordedProbes)
{
    {
        // No probe answers: every probe runs once, preferred first, then in list order, and
        // the unknown descriptor becomes current (double quotes).
        Recorded r;
        EXPECT_EQ(r.Load(), ustUnknown);
        QStringList probes;
        for (const char *probe : kProbes)
            probes << QString::fromLatin1(probe);
        EXPECT_EQ(r.Provider.Sent.mid(0, probes.size()), probes);
        EXPECT_EQ(r.Env.Provider.GetOpeningQuote().toStdString(), "\"");
    }
    {
        // A server with rdb$relations is taken for InterBase: Firebird's probe answers 1.
        Recorded r;
        r.Provider.Answer(QStringLiteral("rdb$relations"), {QStringLiteral("x")}, {{1}});
        EXPECT_EQ(r.Load(), ustInterbase);
        EXPECT_EQ(r.Env.Provider.FindServerDescriptorByServerType(ustFirebird)
                      ->IsSupportConnectedServer(&r.Provider),
                  1);
    }
    {
        // An Access probe with an empty result answers 1, not 0, and is no detection.
        Recorded r;
        r.Provider.Answer(QStringLiteral("AccessDate"), {QStringLiteral("AccessDate")}, {});
        EXPECT_EQ(r.Env.Provider.FindServerDescriptorByServerType(ustMSAccess)
                      ->IsSupportConnectedServer(&r.Provider),
                  1);
        EXPECT_EQ(r.Load(), ustUnknown);
    }
    {
        // Once detected, the current descriptor is asked right after the preferred one.
        Recorded r;
        r.Provider.Answer(QStringLiteral("sqlite_master"), {QStringLiteral("NAME")}, {{"t"}});
        EXPECT_EQ(r.Load(), ustSQLite);
        r.Load();
        EXPECT_EQ(r.Provider.Sent.mid(0, 2),
                  QStringList({QString::fromLatin1(kProbes[0]), QString::fromLatin1(kProbes[11])}));
        EXPECT_EQ(r.Env.Provider.CurrentDescriptor()->ServerType(), ustSQLite);
    }
    {
        // No SQL can be run: the preferred descriptor, without a query.
        Recorded r;
        r.Provider.ExecSQLAllowed = false;
        r.Env.Provider.SetPreferredServer(ustPostgreSQL);
        EXPECT_EQ(r.Load(), ustPostgreSQL);
        EXPECT_TRUE(r.Provider.Sent.isEmpty()) << r.Provider.Sent.join('\n').toStdString();
        // The unknown descriptor cannot tell and handles no metadata question.
        TztServerDescriptor *unknown = r.Env.Provider.FindServerDescriptorByServerType(ustUnknown);
        EXPECT_EQ(unknown->IsSupportConnectedServer(&r.Provider), 3);
        EXPECT_EQ(unknown->GetDefaultDatabaseName(&r.Env.Context), nullptr);
        TSQLQualifiedNamesList list(&r.Env.Context);
        EXPECT_FALSE(unknown->GetDatabasesList(&r.Env.Context, list));
        EXPECT_FALSE(unknown->LoadMetadataObjects(&r.Env.Context, &r.Container, nullptr,
                                                  nullptr));
    }
}

TEST(UNIVERSALProvider, LiveServersAreDetectedByTheirOwnProbe)
{
    int checked = 0;
    for (const MetaBackend &backend : MetaBackends()) {
        if (!backend.SkipReason.isEmpty()) {
            if (::testsupport::UnderCI())
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            continue;
        }
        const TztUniversalSyntaxServerType own =
            backend.Kind == TBackend::SQLite       ? ustSQLite
            : backend.Kind == TBackend::PostgreSQL ? ustPostgreSQL
                                                   : ustMySQL;
        std::unique_ptr<TODBCDatabase> db = backend.NewDatabase();
        ASSERT_TRUE(db->Connect()) << backend.Label.toStdString();
        UniversalEnv env;
        TztCoreDatabaseMetadataProvider metadata(nullptr, db.get());
        TztMetadataContainer container(nullptr, &env.Context);
        env.Context.SetMetadataProvider(&metadata);
        env.Context.SetMetadataContainer(&container);
        // Each probe: 2 only from the server's own.
        for (int type = ustMSSQL; type < ustUnknown; ++type) {
            const int answer = env.Provider
                                   .FindServerDescriptorByServerType(
                                       TztUniversalSyntaxServerType(type))
                                   ->IsSupportConnectedServer(&metadata);
            if (type == own)
                EXPECT_EQ(answer, 2) << backend.Label.toStdString() << " " << type;
            else
                EXPECT_NE(answer, 2) << backend.Label.toStdString() << " " << type;
        }
        // Loading the objects detects the server and loads them through its descriptor.
        env.Provider.LoadMetadataObjects(&env.Context, &container, nullptr, nullptr);
        EXPECT_EQ(env.Provider.CurrentDescriptor()->ServerType(), own)
            << backend.Label.toStdString();
        QStringList names;
        for (int i = 0; i < container.GetObjectCount(); ++i)
            names << container.GetObject(i)->GetObjectNameStr();
        EXPECT_TRUE(names.contains(QStringLiteral("child")) && names.contains("parent"))
            << backend.Label.toStdString() << ": " << names.join(',').toStdString();
        if (own == ustMySQL) {   // the rule: names compare without regard to case
            EXPECT_EQ(env.Provider.GetIdentCaseSens(), icsNonSensitive);
            EXPECT_EQ(env.Provider.GetOpeningQuote().toStdString(), "`");
        }
        ++checked;
        container.Clear();
        env.Context.SetMetadataContainer(nullptr);
        env.Context.SetMetadataProvider(nullptr);
        db->Disconnect();
    }
    EXPECT_GT(checked, 0);
}
