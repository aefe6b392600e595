/*
 * Serves many database servers with one syntax by asking a server descriptor for everything that
 * differs: quotes, letter case, join and name support, and catalog queries. Each descriptor
 * answers from a table row, and a routine absent from the row means "not handled", which sends the
 * question to the base provider. The provider owns the descriptors and points at two of them, the
 * preferred one and the current one. Loading objects or listing databases first selects the
 * current descriptor, by probing the connection if detection is on; the other answers use the
 * current one as it stands.
 */
#include "querybuilder/dialects/universal/ztUniversalSynProvider.h"

#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "querybuilder/dialects/universal/UNIVERSALPars.h"
#include "querybuilder/dialects/universal/UNIVERSALScan.h"

#include <mutex>

namespace Qb {

namespace {

// ---- server descriptors -------------------------------------------------------------------

using TProbeFn = int (*)(TztBaseMetadataProvider *);
using TDefaultDatabaseFn = TSQLQualifiedName *(*)(TztBaseSQLContext *);
using TDefaultSchemasFn = bool (*)(TztBaseSQLContext *, TSQLIdentifiersCollection &);
using TDatabasesFn = bool (*)(TztBaseSQLContext *, TSQLQualifiedNamesList &);
using TLoadFn = bool (*)(TztBaseSQLContext *, TztMetadataContainer *, TztMetadataFilter *,
                         const TSQLQualifiedName *);

/// One server's row: its answers, and the catalog routines that give the metadata ones (nil:
/// not handled, without any query).
struct TServerRow
{
    // Has no default, so a row must name its server. As the first member it can also be set by
    // position, as the unknown server's row does. Designated initializers have to follow the order
    // of declaration, so moving a member here means reordering the rows below.
    TztUniversalSyntaxServerType Type;
    // From here on the defaults describe a plain server: double quotes, cross joins, databases and
    // schemas. A row needs to name only what departs from that.
    TztIdentCaseSensitivity Case = icsNonSensitive;
    bool NestedJoins = false;
    bool CrossJoin = true;
    bool LogicalSelectItems = false;
    // Tells whether names may carry a database part. It does not depend on DatabasesList: a server
    // can support databases and still leave listing them to the base provider.
    bool Databases = true;
    bool Schemas = true;
    // One character each, so a quote longer than a single Latin-1 character cannot be expressed in
    // a row.
    char Opening = '"';
    char Closing = '"';
    // Asks the connected server whether it is of this kind. Detection accepts only the answer 2.
    TProbeFn Probe = nullptr;
    // A null result, like a null routine, means the base provider must answer.
    TDefaultDatabaseFn DefaultDatabase = nullptr;
    // This routine and the ones below return true when they handled the request and false when the
    // base provider should.
    TDefaultSchemasFn DefaultSchemas = nullptr;
    TDatabasesFn DatabasesList = nullptr;
    TLoadFn Objects = nullptr;
    TLoadFn Relations = nullptr;
};

/// A descriptor that answers from its server's row.
class TztRowServerDescriptor : public TztServerDescriptor
{
public:
    // Copies the row, because the derived constructors pass a temporary that is gone once
    // construction ends.
    explicit TztRowServerDescriptor(const TServerRow &row) : m_row(row) {}

    TztIdentCaseSensitivity GetIdentCaseSens() const override { return m_row.Case; }
    bool IsNestedJoinsRequired() const override { return m_row.NestedJoins; }
    bool IsSupportCrossJoin() const override { return m_row.CrossJoin; }
    bool IsSupportLogicalSelectItems() const override { return m_row.LogicalSelectItems; }
    bool IsSupportDatabases() const override { return m_row.Databases; }
    bool IsSupportSchemas() const override { return m_row.Schemas; }
    QString GetOpeningQuote() const override { return QString(QLatin1Char(m_row.Opening)); }
    QString GetClosingQuote() const override { return QString(QLatin1Char(m_row.Closing)); }

    TztUniversalSyntaxServerType ServerType() const override { return m_row.Type; }
    int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const override
    {
        // Without a probe the answer is 3. Detection looks for 2, so such a descriptor is never
        // picked by probing.
        return m_row.Probe ? m_row.Probe(provider) : 3;
    }
    TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) const override
    {
        return m_row.DefaultDatabase ? m_row.DefaultDatabase(context) : nullptr;
    }
    bool GetDefaultSchemaNames(TztBaseSQLContext *context,
                               TSQLIdentifiersCollection &names) const override
    {
        // A null routine stops the expression before any call, so the result is false and no query
        // is sent. The three methods below work the same way.
        return m_row.DefaultSchemas && m_row.DefaultSchemas(context, names);
    }
    bool GetDatabasesList(TztBaseSQLContext *context,
                          TSQLQualifiedNamesList &list) const override
    {
        return m_row.DatabasesList && m_row.DatabasesList(context, list);
    }
    bool LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) const override
    {
        return m_row.Objects && m_row.Objects(context, container, filter, databaseName);
    }
    bool LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) const override
    {
        return m_row.Relations && m_row.Relations(context, container, filter, databaseName);
    }

private:
    TServerRow m_row;
};

// Stands for a server nobody recognized. It has only the defaults and no routines, so metadata
// questions fall through to the base provider.
class TztUnknownServerDescriptor : public TztRowServerDescriptor
{
public:
    TztUnknownServerDescriptor() : TztRowServerDescriptor(TServerRow{ustUnknown}) {}
};

// Fills in every routine, so the base provider is asked only when one of them declines. Names are
// quoted in square brackets, which is why the opening and closing quotes are separate members.
class TztMSSQLDescriptor : public TztRowServerDescriptor
{
public:
    TztMSSQLDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustMSSQL, .Opening = '[', .Closing = ']',
              .Probe = MSSQLIsSupportConnectedServer,
              .DefaultDatabase = MSSQLGetDefaultDatabaseName,
              .DefaultSchemas = MSSQLGetDefaultSchemaNames,
              .DatabasesList = MSSQLGetDatabasesList, .Objects = MSSQLLoadMetadataObjects,
              .Relations = MSSQLLoadMetadataRelations})
    {
    }
};

// The one row that requires nested joins, and one of those without cross joins. It can be detected
// by its probe but has no catalog routines, so objects, relations and defaults come from the base
// provider.
class TztMSAccessDescriptor : public TztRowServerDescriptor
{
public:
    TztMSAccessDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustMSAccess, .NestedJoins = true, .CrossJoin = false,
              .LogicalSelectItems = true, .Databases = false, .Schemas = false, .Opening = '[',
              .Closing = ']', .Probe = MSAccessIsSupportConnectedServer})
    {
    }
};

// Unquoted names are compared without regard to case here: the server's own rule depends on
// its settings and file system, and quoting an unquoted lower-case name in upper case would
// name another table where names are case-sensitive.
class TztMySQLDescriptor : public TztRowServerDescriptor
{
public:
    // Databases are supported but schemas are not, so no routine for default schemas is given.
    // Names are quoted with back quotes.
    TztMySQLDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustMySQL, .Case = icsNonSensitive, .LogicalSelectItems = true,
              .Schemas = false, .Opening = '`', .Closing = '`',
              .Probe = MySQLIsSupportConnectedServer,
              .DefaultDatabase = MySQLGetDefaultDatabaseName,
              .DatabasesList = MySQLGetDatabasesList, .Objects = MySQLLoadMetadataObjects,
              .Relations = MySQLLoadMetadataRelations})
    {
    }
};

// The mirror image of MySQL: schemas but no databases, hence a routine for default schemas and
// none for databases. Names are taken as case-sensitive with upper case as the standard form, and
// the double quotes come from the defaults.
class TztOracleDescriptor : public TztRowServerDescriptor
{
public:
    TztOracleDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustOracle, .Case = icsSensitiveUpperCase, .Databases = false,
              .Probe = OracleIsSupportConnectedServer,
              .DefaultSchemas = OracleGetDefaultSchemaNames,
              .Objects = OracleLoadMetadataObjects, .Relations = OracleLoadMetadataRelations})
    {
    }
};

// Here the standard form of a name is lower case, unlike the other case-sensitive rows, which use
// upper case. Databases are supported, yet there is no routine to list them, so the list comes
// from the base provider.
class TztPostgreSQLDescriptor : public TztRowServerDescriptor
{
public:
    TztPostgreSQLDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustPostgreSQL, .Case = icsSensitiveLowerCase,
              .LogicalSelectItems = true, .Probe = PostgreSQLIsSupportConnectedServer,
              .DefaultDatabase = PostgreSQLGetDefaultDatabaseName,
              .DefaultSchemas = PostgreSQLGetDefaultSchemaNames,
              .Objects = PostgreSQLLoadMetadataObjects,
              .Relations = PostgreSQLLoadMetadataRelations})
    {
    }
};

// Neither databases nor schemas, so only objects and relations have routines.
class TztInterbaseDescriptor : public TztRowServerDescriptor
{
public:
    TztInterbaseDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustInterbase, .Case = icsSensitiveUpperCase, .CrossJoin = false,
              .Databases = false, .Schemas = false, .Probe = InterbaseIsSupportConnectedServer,
              .Objects = InterbaseLoadMetadataObjects,
              .Relations = InterbaseLoadMetadataRelations})
    {
    }
};

// Gives the same syntax answers as the Interbase row and differs in its type, its probe and its
// catalog routines. A change to one row's syntax answers does not reach the other.
class TztFirebirdDescriptor : public TztRowServerDescriptor
{
public:
    TztFirebirdDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustFirebird, .Case = icsSensitiveUpperCase, .CrossJoin = false,
              .Databases = false, .Schemas = false, .Probe = FirebirdIsSupportConnectedServer,
              .Objects = FirebirdLoadMetadataObjects,
              .Relations = FirebirdLoadMetadataRelations})
    {
    }
};

// Supports both databases and schemas and finds the defaults for each; listing the databases is
// left to the base provider.
class TztDB2Descriptor : public TztRowServerDescriptor
{
public:
    TztDB2Descriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustDB2, .Case = icsSensitiveUpperCase,
              .Probe = DB2IsSupportConnectedServer,
              .DefaultDatabase = DB2GetDefaultDatabaseName,
              .DefaultSchemas = DB2GetDefaultSchemaNames, .Objects = DB2LoadMetadataObjects,
              .Relations = DB2LoadMetadataRelations})
    {
    }
};

// Same syntax answers as the MSSQL row, square brackets included, but with its own probe and
// catalog routines.
class TztSybaseDescriptor : public TztRowServerDescriptor
{
public:
    TztSybaseDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustSybase, .Case = icsNonSensitive, .Opening = '[', .Closing = ']',
              .Probe = SybaseIsSupportConnectedServer,
              .DefaultDatabase = SybaseGetDefaultDatabaseName,
              .DefaultSchemas = SybaseGetDefaultSchemaNames,
              .DatabasesList = SybaseGetDatabasesList, .Objects = SybaseLoadMetadataObjects,
              .Relations = SybaseLoadMetadataRelations})
    {
    }
};

// Databases and schemas stay supported by default, but the row has no routines for their defaults,
// so the base provider supplies those.
class TztInformixDescriptor : public TztRowServerDescriptor
{
public:
    TztInformixDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustInformix, .Case = icsSensitiveUpperCase,
              .Probe = InformixIsSupportConnectedServer,
              .Objects = InformixLoadMetadataObjects,
              .Relations = InformixLoadMetadataRelations})
    {
    }
};

// Loads objects by its own routine and has none for relations, which therefore come from the base
// provider.
class TztSQLiteDescriptor : public TztRowServerDescriptor
{
public:
    TztSQLiteDescriptor()
        : TztRowServerDescriptor(TServerRow{
              .Type = ustSQLite, .Case = icsSensitiveUpperCase, .Databases = false,
              .Schemas = false, .Probe = SQLiteIsSupportConnectedServer,
              .Objects = SQLiteLoadMetadataObjects})
    {
    }
};

// The starting value of each provider's list of built-in names. SetBuiltinFunctionNames replaces a
// provider's own copy and leaves this one unchanged.
const QStringList &StandardBuiltinNames()
{
    static const QStringList names{
        QStringLiteral("Position"),     QStringLiteral("Char_Length"),
        QStringLiteral("Character_Length"), QStringLiteral("Octet_Length"),
        QStringLiteral("Bit_Length"),   QStringLiteral("Extract"),
        QStringLiteral("SubString"),    QStringLiteral("Upper"),
        QStringLiteral("Lower"),        QStringLiteral("Convert"),
        QStringLiteral("Translate"),    QStringLiteral("Trim"),
        QStringLiteral("Current_Time"), QStringLiteral("Current_Timestamp"),
        QStringLiteral("NullIf"),       QStringLiteral("Coalesce")};
    return names;
}

} // namespace

// ---- the provider -------------------------------------------------------------------------

const TztSyntaxProviderClass TztUniversalSyntaxProvider::Class{
    "TztUniversalSyntaxProvider", [](TztObject *owner) -> TztBaseSyntaxProvider * {
        return new TztUniversalSyntaxProvider(owner);
    }};

// The order of the list matters twice: the first descriptor becomes the preferred one, and
// detection probes the rest in this order, so the earlier one wins if two probes both answer 2.
TztUniversalSyntaxProvider::TztUniversalSyntaxProvider(TztObject *owner)
    : TztBaseSyntaxProvider(owner), m_builtinFunctionNames(StandardBuiltinNames())
{
    m_descriptors.push_back(std::make_unique<TztMSSQLDescriptor>());
    m_descriptors.push_back(std::make_unique<TztMSAccessDescriptor>());
    m_descriptors.push_back(std::make_unique<TztMySQLDescriptor>());
    m_descriptors.push_back(std::make_unique<TztOracleDescriptor>());
    m_descriptors.push_back(std::make_unique<TztPostgreSQLDescriptor>());
    m_descriptors.push_back(std::make_unique<TztFirebirdDescriptor>());
    m_descriptors.push_back(std::make_unique<TztInterbaseDescriptor>());
    m_descriptors.push_back(std::make_unique<TztDB2Descriptor>());
    m_descriptors.push_back(std::make_unique<TztSybaseDescriptor>());
    m_descriptors.push_back(std::make_unique<TztInformixDescriptor>());
    m_descriptors.push_back(std::make_unique<TztSQLiteDescriptor>());
    // Kept outside the list, so the search through the list never meets it; it is used when
    // nothing matches or when it is asked for by type.
    m_unknown = std::make_unique<TztUnknownServerDescriptor>();
    // Plain pointers to descriptors the provider owns. They stay valid because the descriptors are
    // never removed or replaced while the provider lives.
    m_preferred = m_descriptors.front().get();
    m_current = m_preferred;
}

TztUniversalSyntaxProvider::~TztUniversalSyntaxProvider() = default;

void TztUniversalSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    // A copy keeps the user's choices too: the server preferred, whether it is detected and
    // the built-in names.
    if (auto *other = dynamic_cast<const TztUniversalSyntaxProvider *>(source)) {
        SetBuiltinFunctionNames(other->m_builtinFunctionNames);
        // The server is passed on by type and not by pointer, since the source's pointer leads to
        // a descriptor that the source owns. The current descriptor is not copied; it changes at
        // the next selection.
        SetPreferredServer(other->PreferredServer());
        SetAutoDetectServer(other->m_autoDetectServer);
    }
}

const TztScannerClass *TztUniversalSyntaxProvider::GetScannerClass() const
{
    static const TztScannerClass scannerClass{"UNIVERSALScanner",
                                              &NewScannerOf<UNIVERSALScanner>};
    return &scannerClass;
}

const TztParserClass *TztUniversalSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"UNIVERSALParser", &NewParserOf<UNIVERSALParser>};
    return &parserClass;
}

// This and the other syntax answers below read the current descriptor without probing, so they can
// change after a selection has picked another server.
TztIdentCaseSensitivity TztUniversalSyntaxProvider::GetIdentCaseSens() const
{
    return m_current->GetIdentCaseSens();
}

QString TztUniversalSyntaxProvider::GetOpeningQuote() const
{
    return m_current->GetOpeningQuote();
}

QString TztUniversalSyntaxProvider::GetClosingQuote() const
{
    return m_current->GetClosingQuote();
}

void TztUniversalSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    // The base names come first, then the list the user can replace. Replacing it therefore does
    // not remove the base functions.
    TztBaseSyntaxProvider::GetBuiltinFunctionNames(list);
    for (const QString &name : m_builtinFunctionNames)
        list.AddBuiltinName(name);
}

void TztUniversalSyntaxProvider::GetUnionOperators(QStringList &list) const
{
    TztBaseSyntaxProvider::GetUnionOperators(list);
    list << QStringLiteral("Except") << QStringLiteral("Intersect");
}

bool TztUniversalSyntaxProvider::UsesNestedJoins() const
{
    return m_current->IsNestedJoinsRequired();
}

bool TztUniversalSyntaxProvider::SupportsCrossJoin() const
{
    return m_current->IsSupportCrossJoin();
}

bool TztUniversalSyntaxProvider::AllowsLogicalSelectItems() const
{
    return m_current->IsSupportLogicalSelectItems();
}

bool TztUniversalSyntaxProvider::SupportsMultipleDatabases() const
{
    return m_current->IsSupportDatabases();
}

bool TztUniversalSyntaxProvider::SupportsSchemas() const
{
    return m_current->IsSupportSchemas();
}

QString TztUniversalSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("Universal Syntax");
}

bool TztUniversalSyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    // Shares the SQL-92 answer, so the result does not depend on the current server.
    return SQL92IsTypeWithoutLength(typeName);
}

// Decides which descriptor answers from now on. With detection off, this is also the step that
// makes a newly preferred server current, since SetPreferredServer changes only the preference.
void TztUniversalSyntaxProvider::SelectDescriptor(TztBaseSQLContext *context)
{
    if (m_autoDetectServer)
        UpdateCurrentDescriptor(context);
    else
        m_current = m_preferred;
}

void TztUniversalSyntaxProvider::GetDatabasesList(TztBaseSQLContext *context,
                                                  TSQLQualifiedNamesList &list)
{
    // Selection must come before the question, or the routine of the server chosen earlier would
    // be asked. The base provider fills the list only if that descriptor declines.
    SelectDescriptor(context);
    if (!m_current->GetDatabasesList(context, list))
        TztBaseSyntaxProvider::GetDatabasesList(context, list);
}

void TztUniversalSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                     TztMetadataContainer *container,
                                                     TztMetadataFilter *filter,
                                                     const TSQLQualifiedName *databaseName)
{
    // Selects again on each load, so a context connected to another server gets that server's
    // catalog routine. With detection on, this may send probes to the server before the load
    // itself.
    SelectDescriptor(context);
    if (!m_current->LoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztUniversalSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                       TztMetadataContainer *container,
                                                       TztMetadataFilter *filter,
                                                       const TSQLQualifiedName *databaseName)
{
    // Uses the descriptor that the last selection left current and does not probe again; until a
    // selection has run, this is the first one in the list.
    if (!m_current->LoadMetadataRelations(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

TSQLQualifiedName *TztUniversalSyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    // Also relies on the descriptor already chosen. Null covers both a server without a routine
    // and a routine that found no name.
    if (TSQLQualifiedName *name = m_current->GetDefaultDatabaseName(context))
        return name;
    return TztBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TztUniversalSyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                       TSQLIdentifiersCollection &names)
{
    if (!m_current->GetDefaultSchemaNames(context, names))
        TztBaseSyntaxProvider::GetDefaultSchemaNames(context, names);
}

void TztUniversalSyntaxProvider::SetBuiltinFunctionNames(const QStringList &names)
{
    // The address test settles the case where the provider's own list is passed in, without
    // comparing it. An equal list from elsewhere is ignored too, so listeners hear only of real
    // changes.
    if (&names == &m_builtinFunctionNames || names == m_builtinFunctionNames)
        return;
    m_builtinFunctionNames = names;
    NotifyChanged();
}

TztUniversalSyntaxServerType TztUniversalSyntaxProvider::PreferredServer() const
{
    return m_preferred->ServerType();
}

// Changes the preference but not the current descriptor. If the type has no descriptor, the lookup
// throws before anything is assigned, so the old preference stays and nobody is notified.
void TztUniversalSyntaxProvider::SetPreferredServer(TztUniversalSyntaxServerType value)
{
    if (value == PreferredServer())
        return;
    m_preferred = FindServerDescriptorByServerType(value);
    NotifyChanged();
}

// Takes effect at the next selection; no probe is sent from here.
void TztUniversalSyntaxProvider::SetAutoDetectServer(bool value)
{
    if (value == m_autoDetectServer)
        return;
    m_autoDetectServer = value;
    NotifyChanged();
}

// Returns a pointer the provider still owns, never null: a type that is neither unknown nor in the
// list raises an exception instead.
TztServerDescriptor *
TztUniversalSyntaxProvider::FindServerDescriptorByServerType(TztUniversalSyntaxServerType type) const
{
    if (type == ustUnknown)
        return m_unknown.get();
    for (const auto &descriptor : m_descriptors)
        if (descriptor->ServerType() == type)
            return descriptor.get();
    throw Exception(QStringLiteral(
        "TztUniversalSyntaxProvider.FindServerDescriptorByServerType: unknown server type"));
}

// Tries the likeliest servers first, to keep the number of probes small: the preferred one, then
// the current one, then the rest in list order. With MSSQL preferred, MySQL current and a
// PostgreSQL connection, the probes run MSSQL, MySQL, MSAccess, Oracle, PostgreSQL, and the last
// one matches.
TztServerDescriptor *
TztUniversalSyntaxProvider::DetectServerDescriptor(TztBaseSQLContext *context) const
{
    // Without a context, a provider or the ability to run SQL there is nothing to probe, so the
    // user's preference stands.
    TztBaseMetadataProvider *provider = context ? context->MetadataProvider() : nullptr;
    if (!provider || !provider->CanExecSQL())
        return m_preferred;
    if (m_preferred->IsSupportConnectedServer(provider) == 2)
        return m_preferred;
    // The inequality keeps the preferred descriptor from being probed twice. If the unknown
    // descriptor is current, it answers 3 without a query and the search goes on.
    if (m_current != m_preferred && m_current->IsSupportConnectedServer(provider) == 2)
        return m_current;
    for (const auto &descriptor : m_descriptors)
        if (descriptor.get() != m_preferred && descriptor.get() != m_current
            && descriptor->IsSupportConnectedServer(provider) == 2)
            return descriptor.get();
    // A connection that matched nothing gets the neutral defaults instead of the preference,
    // because the preferred server's probe has just failed to confirm it.
    return m_unknown.get();
}

// The result replaces the current descriptor even when nothing matched, so a server found earlier
// does not linger after the connection changes.
void TztUniversalSyntaxProvider::UpdateCurrentDescriptor(TztBaseSQLContext *context)
{
    m_current = DetectServerDescriptor(context);
}

// Adds the class to the global list once, however often or from however many threads it is called.
void RegisterUniversalDialect()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztUniversalSyntaxProvider::Class);
    });
}

} // namespace Qb
