/*
 * Implements the Access syntax provider, which tells the SQL core how to read and write Access
 * SQL: scanner and parser classes, quoting, operators, aggregate names and the column probe query.
 * The constructor ties the SELECT block extender to its node class. The stored engine generation
 * is the state that matters to parsing: PrepareParser turns it into the parser level and
 * SupportsDerivedTables answers from it. RegisterAccessDialect puts the class into the shared
 * providers list.
 */
#include "querybuilder/dialects/access/ztACCESSSynProvider.h"

#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/access/ACCESSPars.h"
#include "querybuilder/dialects/access/ACCESSScan.h"

#include <mutex>

namespace Qb {

// ---- the block extender ---------------------------------------------------------------------

QB_NODE_IMPL(TAccessSubQuerySelectExpressionExtender, TSQLTopIntoSelectExtender)

// ---- the provider ---------------------------------------------------------------------------

const TztSyntaxProviderClass TztMSAccessSyntaxProvider::Class{
    "TztMSAccessSyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * {
        return new TztMSAccessSyntaxProvider(owner);
    }};

TztMSAccessSyntaxProvider::TztMSAccessSyntaxProvider(TztObject *owner)
    : TztBaseSyntaxProvider(owner)
{
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TAccessSubQuerySelectExpressionExtender::StaticClass);
    SetIdentCaseSens(icsNonSensitive);
}

void TztMSAccessSyntaxProvider::SetServerVersion(TztQBServerVersionMSAccess value)
{
    m_serverVersion = value;
    NotifyChanged();
}

void TztMSAccessSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    // A source of another dialect gives null here, so only the base settings are taken over and
    // the Access ones stay as they are.
    if (auto *other = dynamic_cast<const TztMSAccessSyntaxProvider *>(source)) {
        SetServerVersion(other->m_serverVersion);
        LoadQueriesWithParameters = other->LoadQueriesWithParameters;
        LoadLinkedTables = other->LoadLinkedTables;
    }
}

const TztScannerClass *TztMSAccessSyntaxProvider::GetScannerClass() const
{
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // for callers.
    static const TztScannerClass scannerClass{"ACCESSScanner", &NewScannerOf<ACCESSScanner>};
    return &scannerClass;
}

const TztParserClass *TztMSAccessSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"ACCESSParser", &NewParserOf<ACCESSParser>};
    return &parserClass;
}

void TztMSAccessSyntaxProvider::PrepareParser(TztBaseParser *parser) const
{
    TztBaseSyntaxProvider::PrepareParser(parser);
    // Set after the base call so that the base cannot overwrite it. svMSJET3 gives 3 and any other
    // value gives 4; a parser prepared earlier keeps its old level.
    parser->ParserLevel = m_serverVersion == svMSJET3 ? 3 : 4;
}

const TztQBPropertiesFormClass *TztMSAccessSyntaxProvider::GetPropertiesFormClass(
    TztObject *object) const
{
    // The match is on the exact class name; a null object goes on to the base class.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsAccessForm");
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

QString TztMSAccessSyntaxProvider::GetOpeningQuote() const
{
    return QStringLiteral("[");
}

QString TztMSAccessSyntaxProvider::GetClosingQuote() const
{
    return QStringLiteral("]");
}

void TztMSAccessSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    list.AddIdentifierName(QStringLiteral("Count"));
}

void TztMSAccessSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"Count", "Avg", "Max", "Min", "Sum"})
        list.AddIdentifierName(QString::fromLatin1(name));
}

void TztMSAccessSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    // Left empty: the names come from the two methods above.
    list.Clear();
}

void TztMSAccessSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"),
            QStringLiteral(">="), QStringLiteral("<"), QStringLiteral("<=")};
}

bool TztMSAccessSyntaxProvider::IsValidUnquotedName(const QString &text) const
{
    // Orders passes, My_Table fails, and [My_Table] passes because its bracket comes first. Other
    // characters, such as spaces, are not tested here.
    return text.startsWith(u'[') || !text.contains(u'_');
}

bool TztMSAccessSyntaxProvider::SupportsDerivedTables() const
{
    return m_serverVersion == svMSJET4;
}

QString TztMSAccessSyntaxProvider::GetUpperFunctionName() const
{
    return QStringLiteral("UCase");
}

QString TztMSAccessSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("MS Access");
}

int TztMSAccessSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    return MSAccessIsSupportConnectedServer(provider);
}

QString TztMSAccessSyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                      const QString &object) const
{
    // Empty columns mean "*". For "a, b" and "t" the text is "select top 1 a, b from t a where
    // 0<>0"; the condition is false, so columns are described but no row returns.
    return QStringLiteral("select top 1 ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object + QStringLiteral(" a where 0<>0");
}

void RegisterAccessDialect()
{
    // A repeated call, even from another thread, registers nothing more.
    static std::once_flag once;
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztMSAccessSyntaxProvider::Class);
    });
}

} // namespace Qb
