/*
 * Supplies the default behaviour of an SQL dialect: it creates scanners and parsers, resolves
 * column names against fields and objects, lists functions and operators, builds probe queries and
 * steers metadata loading. Loading goes through the context's metadata provider. If that can run
 * SQL, the dialect's own loader is tried first and the provider's second, with the Loaded flag of
 * the target list deciding whether the second is needed; otherwise the provider does the whole
 * job. Property form classes sit in one map shared by all instances.
 */
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QByteArray>

#include <map>

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"

#include <QByteArray>

#include <map>

namespace Qb {

// A null context is treated like a context without a provider: both throw. Callers can therefore
// use the result without a null check.
TztBaseMetadataProvider *CheckedMetadataProvider(TztBaseSQLContext *context)
{
    TztBaseMetadataProvider *provider = context ? context->MetadataProvider() : nullptr;
    if (!provider)
        throw Exception(QBText(QStringLiteral("ztQBNoMetadataProvider"),
                               QStringLiteral("Metadata provider is not specified")));
    return provider;
}

TztBaseSyntaxProvider::TztBaseSyntaxProvider(TztObject *owner) : m_owner(owner) {}

// Any derived part is already destroyed when this runs, so listeners that call virtual methods on
// the pointer reach the base versions.
TztBaseSyntaxProvider::~TztBaseSyntaxProvider()
{
    m_destroyed.Notify(this);
}

// Hook called by CreateScanner on each new scanner; the default leaves it as created.
void TztBaseSyntaxProvider::PrepareScanner(TztBaseScanner *) const {}

void TztBaseSyntaxProvider::PrepareParser(TztBaseParser *) const {}

// The new scanner is a raw pointer until it is returned, so a throwing PrepareScanner would leak
// it without the catch block. The bare throw passes the original exception on unchanged.
TztBaseScanner *TztBaseSyntaxProvider::CreateScanner() const
{
    TztBaseScanner *scanner = GetScannerClass()->Create();
    try {
        PrepareScanner(scanner);
    } catch (...) {
        delete scanner;
        throw;
    }
    return scanner;
}

// Works like CreateScanner, with PrepareParser as the hook. The scanner has to exist beforehand,
// and the failure path deletes the parser by name but not the scanner.
TztBaseParser *TztBaseSyntaxProvider::CreateParser(TztBaseScanner *scanner,
                                                   TztBaseSQLContext *context) const
{
    TztBaseParser *parser = GetParserClass()->Create(scanner, context);
    try {
        PrepareParser(parser);
    } catch (...) {
        delete parser;
        throw;
    }
    return parser;
}

// Setting the current value again sends no notification. The field is written before listeners are
// called, so they read the new value.
void TztBaseSyntaxProvider::SetIdentCaseSens(TztIdentCaseSensitivity value)
{
    if (value == m_identCaseSens)
        return;
    m_identCaseSens = value;
    NotifyChanged();
}

// True for the upper-case and lower-case sensitive modes alone; IsUpperCaseSens then tells the two
// apart.
bool TztBaseSyntaxProvider::IsFoldingCaseSens() const
{
    const TztIdentCaseSensitivity cs = GetIdentCaseSens();
    return cs == icsSensitiveUpperCase || cs == icsSensitiveLowerCase;
}

bool TztBaseSyntaxProvider::IsUpperCaseSens() const
{
    return GetIdentCaseSens() == icsSensitiveUpperCase;
}

// Opening and closing quotes are separate calls, which leaves room for an unequal pair such as [
// and ]. The default is the double quote on both sides.
QString TztBaseSyntaxProvider::GetOpeningQuote() const
{
    return QStringLiteral("\"");
}

QString TztBaseSyntaxProvider::GetClosingQuote() const
{
    return QStringLiteral("\"");
}

// The duplicate test asks for the exact class only, so an extender registered for an ancestor does
// not block one for a derived class. Each node class has at most one entry.
void TztBaseSyntaxProvider::RegisterExtender(TastNodeClass nodeClass, TastNodeClass extenderClass)
{
    if (FindExtenderClass(nodeClass, false))
        throw Exception(QStringLiteral("Extender for \"%1\" already registered!")
                            .arg(QLatin1String(nodeClass->Name)));
    m_extenders.push_back(ExtenderEntry{nodeClass, extenderClass});
}

// An exact match wins at once. With ancestors allowed, the entry with the smallest non-negative
// DistanceTo is taken: candidates at distances 2 and 1 give the second. Equal distances keep the
// one registered first, and no match gives null.
TastNodeClass TztBaseSyntaxProvider::FindExtenderClass(TastNodeClass nodeClass,
                                                       bool ancestorsAllowed) const
{
    TastNodeClass found = nullptr;
    int bestDistance = -1;
    for (const ExtenderEntry &e : m_extenders) {
        // This test also applies after an ancestor has been noted, so an exact entry later in the
        // list still overrides it.
        if (e.NodeClass == nodeClass)
            return e.ExtenderClass;
        if (!ancestorsAllowed)
            continue;
        const int distance = nodeClass->DistanceTo(e.NodeClass);
        if (distance < 0)
            continue;
        if (!found || distance < bestDistance) {
            found = e.ExtenderClass;
            bestDistance = distance;
        }
    }
    return found;
}

// Names the aggregates that can take a star, as in Count(*). The list is cleared first, so the
// result replaces whatever the caller had in it.
void TztBaseSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    list.AddIdentifierName(QStringLiteral("Count"));
}

void TztBaseSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
}

// Count is listed here as well as among the star aggregates, so the two lists overlap.
void TztBaseSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"Avg", "Count", "Max", "Min", "Sum"})
        list.AddIdentifierName(QString::fromLatin1(name));
}

void TztBaseSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
}

void TztBaseSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list = QStringList{QStringLiteral("="), QStringLiteral(">"), QStringLiteral(">="),
                       QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("<>")};
}

void TztBaseSyntaxProvider::GetUnionOperators(QStringList &list) const
{
    list = QStringList{QStringLiteral("Union"), QStringLiteral("Union All")};
}

// Searches in two passes: real names of all fields first, alternative names second. A real name
// thus beats an alternative one even at a higher index: if field 0 has only the AltName Id and
// field 1 is named Id, looking for Id gives 1. Returns -1 when nothing matches or an input is
// null.
int TztBaseSyntaxProvider::FindFieldIndex(const TSQLQualifiedName *columnName,
                                          const TztMetadataFieldsList *fields,
                                          TztBaseSQLContext *context) const
{
    if (!fields || !columnName)
        return -1;
    for (int i = 0; i < fields->GetCount(); ++i)
        if (context->SameQualifiedNames(fields->GetField(i)->Name(), columnName))
            return i;
    // AltName is a single string, so only a one-part column name can be compared with it.
    if (columnName->PartCount() != 1)
        return -1;
    auto *token = dynamic_cast<TastToken *>(columnName->LastPart());
    if (!token)
        return -1;
    const QString text = token->Text();
    for (int i = 0; i < fields->GetCount(); ++i) {
        const QString &alt = fields->GetField(i)->AltName;
        // This comparison ignores case whatever the context's case rules are. Fields with an empty
        // AltName are skipped so that they cannot match an empty text.
        if (!alt.isEmpty() && alt.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

/// Whether \a list has more entries than \a object and begins with them.
bool Qualifies(const std::vector<TastNode *> &list, const std::vector<TastNode *> &object,
               TztBaseSQLContext *context)
{
    // The list must be strictly longer, because at least one part has to remain for the column
    // after the object's parts.
    if (list.size() <= object.size())
        return false;
    for (size_t i = 0; i < object.size(); ++i)
        if (context->CompareNameParts(list[i], object[i]) != 0)
            return false;
    return true;
}

} // namespace

// Returns how many leading parts of the column name refer to the object, or -1 if they do not. The
// name is tried as written, then with the default database in front, then with the default
// database and each default schema in front. Parts added for a try are subtracted from the result,
// so it counts only what the column name really contains.
int TztBaseSyntaxProvider::MatchObjectQualifier(const TSQLQualifiedName *columnName,
                                                const TSQLQualifiedName *objectName,
                                                TztBaseSQLContext *context) const
{
    // A single part can only be the column itself, so there is no qualifier to match.
    if (!columnName || !objectName || columnName->PartCount() < 2)
        return -1;
    std::vector<TastNode *> o;
    objectName->GetReferenceParts(o);
    std::vector<TastNode *> c;
    columnName->GetParts(c);
    if (Qualifies(c, o, context))
        return int(o.size());
    TztMetadataContainer *container = context->MetadataContainer();
    // Stays empty without a container or a default database. The second try then equals the first
    // and fails the same way, and the schema tries start with the schema.
    std::vector<TastNode *> d;
    if (container && container->DefaultDatabaseName())
        container->DefaultDatabaseName()->GetParts(d);
    std::vector<TastNode *> dc = d;
    dc.insert(dc.end(), c.begin(), c.end());
    // With d = [Db], c = [dbo, Orders, Id] and o = [Db, dbo, Orders], the joined list has four
    // parts against three, and the result is 3 - 1 = 2: dbo and Orders.
    if (Qualifies(dc, o, context))
        return int(o.size()) - int(d.size());
    if (container) {
        TSQLIdentifiersCollection *schemas = container->DefaultSchemaNames();
        // Schemas are tried in collection order and the first match ends the search. With an empty
        // d, schema dbo, c = [Orders, Id] and o = [dbo, Orders], the result is 2 - 0 - 1 = 1, the
        // extra 1 standing for the added schema.
        for (int i = 0; i < schemas->GetCount(); ++i) {
            std::vector<TastNode *> dsc = d;
            dsc.push_back(schemas->GetItem(i));
            dsc.insert(dsc.end(), c.begin(), c.end());
            if (Qualifies(dsc, o, context))
                return int(o.size()) - int(d.size()) - 1;
        }
    }
    return -1;
}

bool TztBaseSyntaxProvider::IsValidUnquotedName(const QString &) const
{
    return true;
}

QString TztBaseSyntaxProvider::GetUpperFunctionName() const
{
    return QStringLiteral("upper");
}

// Falls back to the class name, so a dialect without a title of its own still shows something.
QString TztBaseSyntaxProvider::GetDisplayName() const
{
    return ClassName();
}

int TztBaseSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *) const
{
    return 3;
}

// Builds a query that returns column descriptions but no rows, since 0<>0 is never true. An empty
// column list becomes a star: the object Orders gives "select * from Orders a where 0<>0". Both
// texts are inserted verbatim, so names must arrive quoted where they need it, and column texts
// can refer to the object as a.
QString TztBaseSyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                  const QString &object) const
{
    return QStringLiteral("select ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object + QStringLiteral(" a where 0<>0");
}

QString TztBaseSyntaxProvider::GetTableColumnsProbeSQL(const QString &columns,
                                                       const QString &object) const
{
    return GetColumnsProbeSQL(columns, object);
}

QString TztBaseSyntaxProvider::GetViewColumnsProbeSQL(const QString &columns,
                                                      const QString &object) const
{
    return GetColumnsProbeSQL(columns, object);
}

// The parentheses are written even without arguments: procedure p gives "p()", and with "1, 2" it
// gives "p(1, 2)". The call then takes the object's place in the common probe query.
QString TztBaseSyntaxProvider::GetProcedureColumnsProbeSQL(const QString &columns,
                                                           const QString &procedure,
                                                           const QString &arguments) const
{
    return GetColumnsProbeSQL(columns, procedure + QLatin1Char('(') + arguments
                                           + QLatin1Char(')'));
}

QString TztBaseSyntaxProvider::GetSynonymColumnsProbeSQL(const QString &columns,
                                                         const QString &object) const
{
    return GetColumnsProbeSQL(columns, object);
}

// Pure forwarding, as in the next three methods; a missing provider raises an exception instead of
// leaving the list empty.
void TztBaseSyntaxProvider::GetDatabasesList(TztBaseSQLContext *context,
                                             TSQLQualifiedNamesList &list)
{
    CheckedMetadataProvider(context)->GetDatabases(context, list);
}

void TztBaseSyntaxProvider::GetSchemasList(TztBaseSQLContext *context,
                                           const TSQLQualifiedName *database,
                                           TSQLIdentifiersCollection &list)
{
    CheckedMetadataProvider(context)->GetSchemas(context, list, database);
}

void TztBaseSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                TztMetadataContainer *container,
                                                TztMetadataFilter *filter,
                                                const TSQLQualifiedName *databaseName)
{
    CheckedMetadataProvider(context)->LoadMetadataObjects(context, container, filter,
                                                          databaseName);
}

void TztBaseSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                  TztMetadataContainer *container,
                                                  TztMetadataFilter *filter,
                                                  const TSQLQualifiedName *databaseName)
{
    CheckedMetadataProvider(context)->LoadMetadataRelations(context, container, filter,
                                                            databaseName);
}

// Adds nothing to the container by default.
void TztBaseSyntaxProvider::LoadUserAggregateNames(TztBaseSQLContext *, TztMetadataContainer *,
                                                   const QString &)
{
}

namespace {

/// Runs a loader, swallowing its errors: one failing catalog query leaves a partial list.
template <class F>
void Tolerant(F load)
{
    // The caller learns nothing of a failure here, so success has to be read from the Loaded flag
    // of the list being filled.
    try {
        load();
    } catch (...) {
    }
}

/// The table/view/synonym loading scheme: through SQL when the provider can run it (the
/// dialect's loader, then the provider's), else the provider does the work.
template <class Obj, class DialectLoad, class ProviderLoad, class ProviderWhole>
void LoadObjectMetadata(TztBaseSQLContext *context, Obj *object, DialectLoad dialectLoad,
                        ProviderLoad providerLoad, ProviderWhole providerWhole)
{
    // Fetched outside Tolerant, so a missing provider still reaches the caller as an exception.
    TztBaseMetadataProvider *provider = CheckedMetadataProvider(context);
    // On this path the provider gets the object as it is: fields are neither checked for Loaded
    // nor cleared here, and its exceptions are not swallowed.
    if (!provider->CanExecSQL()) {
        providerWhole(provider);
        return;
    }
    InUpdateBracket(object, [&] {
        TztMetadataFieldsList *fields = object->GetFields();
        // Fields loaded earlier are kept. The return leaves only the lambda, not
        // LoadObjectMetadata.
        if (fields->Loaded)
            return;
        // Drops remains of an earlier incomplete load, so that fields are not listed twice after
        // this one.
        InUpdateBracket(fields, [&] { fields->Clear(); });
        Tolerant(dialectLoad);
        // Only the flag stops the fallback: a dialect loader that adds fields without setting
        // Loaded is followed by the provider's loader, just like one that throws.
        if (!object->GetFields()->Loaded)
            Tolerant([&] { providerLoad(provider); });
    });
}

} // namespace

// The two field loaders share a name but not an object: the first lambda calls this class's
// LoadTableFields, the second the provider's. Views and synonyms follow the same pattern.
void TztBaseSyntaxProvider::LoadTableMetadata(TztBaseSQLContext *context, TztMetadataTable *table)
{
    LoadObjectMetadata(
        context, table, [&] { LoadTableFields(context, table); },
        [&](TztBaseMetadataProvider *p) { p->LoadTableFields(context, table); },
        [&](TztBaseMetadataProvider *p) { p->LoadTableMetadata(context, table); });
}

void TztBaseSyntaxProvider::LoadViewMetadata(TztBaseSQLContext *context, TztMetadataView *view)
{
    LoadObjectMetadata(
        context, view, [&] { LoadViewFields(context, view); },
        [&](TztBaseMetadataProvider *p) { p->LoadViewFields(context, view); },
        [&](TztBaseMetadataProvider *p) { p->LoadViewMetadata(context, view); });
}

void TztBaseSyntaxProvider::LoadSynonymMetadata(TztBaseSQLContext *context,
                                                TztMetadataSynonym *synonym)
{
    LoadObjectMetadata(
        context, synonym, [&] { LoadSynonymFields(context, synonym); },
        [&](TztBaseMetadataProvider *p) { p->LoadSynonymFields(context, synonym); },
        [&](TztBaseMetadataProvider *p) { p->LoadSynonymMetadata(context, synonym); });
}

// Applies the table scheme to two lists, each with its own Loaded flag, so one can be reloaded
// while the other is kept. An error while loading parameters does not stop the fields from being
// loaded.
void TztBaseSyntaxProvider::LoadProcedureMetadata(TztBaseSQLContext *context,
                                                  TztMetadataProcedure *procedure)
{
    TztBaseMetadataProvider *provider = CheckedMetadataProvider(context);
    if (!provider->CanExecSQL()) {
        provider->LoadProcedureMetadata(context, procedure);
        return;
    }
    InUpdateBracket(procedure, [&] {
        TztMetadataParametersList *parameters = procedure->Parameters();
        if (!parameters->Loaded) {
            InUpdateBracket(parameters, [&] { parameters->Clear(); });
            // Parameters come before fields, so they are already in place when a field loader
            // needs them, for instance for a call's argument list.
            Tolerant([&] { LoadProcedureParameters(context, procedure); });
            if (!parameters->Loaded)
                Tolerant([&] { provider->LoadProcedureParameters(context, procedure); });
        }
        TztMetadataFieldsList *fields = procedure->GetFields();
        if (!fields->Loaded) {
            InUpdateBracket(fields, [&] { fields->Clear(); });
            Tolerant([&] { LoadProcedureFields(context, procedure); });
            if (!fields->Loaded)
                Tolerant([&] { provider->LoadProcedureFields(context, procedure); });
        }
    });
}

// Errors from the provider pass through here. They are swallowed only when the call comes from a
// loader that runs under Tolerant.
void TztBaseSyntaxProvider::LoadFieldsFromSQL(TztBaseSQLContext *context, const QString &sql,
                                              TztMetadataFieldsList *fields)
{
    CheckedMetadataProvider(context)->LoadFieldsFromSQL(context, sql, fields);
}

// Common end of the default table, view, procedure and synonym field loaders. As it does nothing,
// Loaded stays false and the Load...Metadata methods move on to the provider's loader.
void TztBaseSyntaxProvider::LoadObjectFields(TztBaseSQLContext *, TztMetadataObject *) {}

void TztBaseSyntaxProvider::LoadTableFields(TztBaseSQLContext *context, TztMetadataTable *table)
{
    LoadObjectFields(context, table);
}

void TztBaseSyntaxProvider::LoadViewFields(TztBaseSQLContext *context, TztMetadataView *view)
{
    LoadObjectFields(context, view);
}

// Leaves the parameter list unloaded, which makes LoadProcedureMetadata turn to the provider.
void TztBaseSyntaxProvider::LoadProcedureParameters(TztBaseSQLContext *, TztMetadataProcedure *)
{
}

void TztBaseSyntaxProvider::LoadProcedureFields(TztBaseSQLContext *context,
                                                TztMetadataProcedure *procedure)
{
    LoadObjectFields(context, procedure);
}

void TztBaseSyntaxProvider::LoadSynonymFields(TztBaseSQLContext *context,
                                              TztMetadataSynonym *synonym)
{
    LoadObjectFields(context, synonym);
}

// The capability is tested before the provider is looked up, so a server without multiple
// databases gives this error even when no provider is set. Callers should ask
// SupportsMultipleDatabases first.
TSQLQualifiedName *TztBaseSyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    if (!SupportsMultipleDatabases())
        throw Exception(QStringLiteral(
            "The server doesn't support queries with objects from different databases."));
    return CheckedMetadataProvider(context)->GetDefaultDatabaseName(context);
}

// Guarded like GetDefaultDatabaseName, here by SupportsSchemas; names is untouched when the check
// fails.
void TztBaseSyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                  TSQLIdentifiersCollection &names)
{
    if (!SupportsSchemas())
        throw Exception(QStringLiteral("The server doesn't support schemas."));
    CheckedMetadataProvider(context)->GetDefaultSchemaNames(context, names);
}

// Null means that no single default schema is known. The provider is not asked, unlike in
// GetDefaultSchemaNames.
TastTokenIdentifier *TztBaseSyntaxProvider::GetDefaultSchema(TztBaseSQLContext *)
{
    return nullptr;
}

QString TztBaseSyntaxProvider::FormatFromFunctionText(const QString &text) const
{
    return text;
}

const TztQBPropertiesFormClass *TztBaseSyntaxProvider::GetPropertiesFormClass(TztObject *) const
{
    return nullptr;
}

namespace {

// The map is created on first use, so registrations made by static initialisers in other source
// files find it ready whatever their order.
std::map<QByteArray, const TztQBPropertiesFormClass *> &PropertiesFormClasses()
{
    static std::map<QByteArray, const TztQBPropertiesFormClass *> classes;
    return classes;
}

} // namespace

// A second registration under the same name replaces the first, and a null class removes the
// entry. The name is copied into the key, but the class is kept as a pointer and must stay alive
// while registered.
void RegisterPropertiesFormClass(const char *name, const TztQBPropertiesFormClass *formClass)
{
    if (formClass)
        PropertiesFormClasses()[QByteArray(name)] = formClass;
    else
        PropertiesFormClasses().erase(QByteArray(name));
}

// An entry whose Execute is empty is reported as null, like an unknown name, so Execute can be
// called on any non-null result.
const TztQBPropertiesFormClass *FindPropertiesFormClass(const char *name)
{
    const auto it = PropertiesFormClasses().find(QByteArray(name));
    return it == PropertiesFormClasses().end() || !it->second->Execute ? nullptr : it->second;
}

// Compares the whole name without regard to case: DECIMAL matches, decimal(10,2) does not.
bool TztBaseSyntaxProvider::IsNumericTypeWithPrecision(const QString &typeName) const
{
    return typeName.compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0
           || typeName.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;
}

bool TztBaseSyntaxProvider::IsTypeWithoutLength(const QString &) const
{
    return true;
}

void TztBaseSyntaxProvider::NotifyChanged()
{
    m_changed.Notify(this);
}

// Copies just these two settings; owner, extenders and listeners stay as they are. The setter is
// used for case sensitivity so that listeners hear of a changed value.
void TztBaseSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    // RaiseAssignError has to leave by an exception, since source is dereferenced right after.
    if (!source)
        RaiseAssignError(source, this);
    SetIdentCaseSens(source->GetIdentCaseSens());
    SetDenyIntoClause(source->DenyIntoClause());
}

const QImage *TztBaseSyntaxProvider::GetSetOperatorBitmap(const QString &text)
{
    return GetSetOperatorGlyph(text);
}

} // namespace Qb
