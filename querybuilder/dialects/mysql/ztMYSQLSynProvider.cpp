/*
 * Describes the MySQL dialect to the query builder and writes the SQL that is particular to it.
 * Nodes and extenders hold the parts a standard select lacks, such as INTO OUTFILE, LIMIT, select
 * options, row locks and WITH ROLLUP, and write them around the standard text. The provider's
 * constructor ties the extenders to their node classes. The provider also chooses scanner and
 * parser, passes its version and escape settings to the scanner, and lists functions and
 * operators. For databases, objects and relations it asks the MySQL helper functions first and
 * falls back on the base provider.
 */
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/dialects/mysql/MYSQLANSIScan.h"
#include "querybuilder/dialects/mysql/MYSQLPars.h"
#include "querybuilder/dialects/mysql/MYSQLScan.h"

#include <mutex>

namespace Qb {

// ---- clause nodes -----------------------------------------------------------------------

QB_NODE_IMPL(TMYSQLSubQuerySelectModeDistinctRow, TSQLSubQuerySelectModeDistinctRow)
QB_NODE_IMPL(TMYSQLSelectIntoFile, TastNode)
QB_NODE_IMPL(TMYSQLSelectIntoOutfile, TMYSQLSelectIntoFile)
QB_NODE_IMPL(TMYSQLSelectIntoDumpFile, TMYSQLSelectIntoFile)
QB_NODE_IMPL(TMYSQLSubQuerySelectExpressionExtender, TastExtender)
QB_NODE_IMPL(TMYSQLGroupByListExtender, TastExtender)
QB_NODE_IMPL(TMYSQLastTokenStringExtender, TastExtender)

namespace {

// Writes a word that follows something else, with the separator in front. The first word of a
// clause is added with AddKeyword directly, because the blank or break before the clause has
// already been placed.
void Keyword(TSQLBuilder *builder, const char *word)
{
    builder->RequestSeparator(3);
    builder->AddKeyword(QString::fromLatin1(word));
}

/// Separator, the words, separator, the string.
void WordsAndString(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                    std::initializer_list<const char *> words, TastTokenString *string)
{
    // The string is used without a test, so callers check that it is there first.
    for (const char *word : words)
        Keyword(builder, word);
    builder->RequestSeparator(3);
    string->WriteSQL(builder, format);
}

} // namespace

TMYSQLSelectIntoFile::TMYSQLSelectIntoFile(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(FileName, &StaticClass);
}

TMYSQLSelectIntoOutfile::TMYSQLSelectIntoOutfile(TztBaseSQLContext *context)
    : TMYSQLSelectIntoFile(context)
{
    // The five strings are optional and may be null; BuildSQL leaves out the words that belong to
    // a missing one.
    AddField(FieldsTerminatedBy, &StaticClass);
    AddField(FieldsEnclosedBy, &StaticClass);
    AddField(FieldsEscapedBy, &StaticClass);
    AddField(LinesStartingBy, &StaticClass);
    AddField(LinesTerminatedBy, &StaticClass);
}

void TMYSQLSelectIntoOutfile::Assign(const TastNodeBase *source)
{
    TMYSQLSelectIntoFile::Assign(source);
    // The flag is a plain value and not one of the fields registered with AddField, so it needs
    // its own copy. For a source of another type the cast gives null and the flag keeps its value.
    if (auto *other = dynamic_cast<const TMYSQLSelectIntoOutfile *>(source))
        FieldsOptionallyEnclosed = other->FieldsOptionallyEnclosed;
}

void TMYSQLSelectIntoOutfile::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // The block's writer puts the blank or line break before INTO.
    builder->AddKeyword(QStringLiteral("Into"));
    Keyword(builder, "Outfile");
    builder->RequestSeparator(3);
    builder->Indent(format->IndentInPart());
    if (FileName)
        FileName->WriteSQL(builder, format);
    // "Fields" is written once if at least one of its three parts exists. With a terminator, an
    // enclosing string and the flag set, the text runs: Fields Terminated By ',' Optionally
    // Enclosed By '"'.
    if (FieldsTerminatedBy || FieldsEnclosedBy || FieldsEscapedBy) {
        Keyword(builder, "Fields");
        if (FieldsTerminatedBy)
            WordsAndString(builder, format, {"Terminated", "By"}, FieldsTerminatedBy);
        if (FieldsEnclosedBy) {
            // The flag only shows together with an enclosing string; without one it writes
            // nothing.
            if (FieldsOptionallyEnclosed)
                Keyword(builder, "Optionally");
            WordsAndString(builder, format, {"Enclosed", "By"}, FieldsEnclosedBy);
        }
        if (FieldsEscapedBy)
            WordsAndString(builder, format, {"Escaped", "By"}, FieldsEscapedBy);
    }
    // Works like the Fields group: one "Lines" for both parts, and none if both are missing.
    if (LinesStartingBy || LinesTerminatedBy) {
        Keyword(builder, "Lines");
        if (LinesStartingBy)
            WordsAndString(builder, format, {"Starting", "By"}, LinesStartingBy);
        if (LinesTerminatedBy)
            WordsAndString(builder, format, {"Terminated", "By"}, LinesTerminatedBy);
    }
    builder->Unindent();
}

// Has no Fields or Lines parts, because MySQL writes a dump file as one row without any
// separators.
void TMYSQLSelectIntoDumpFile::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Into"));
    Keyword(builder, "Dumpfile");
    builder->RequestSeparator(3);
    // The indent starts before the file name and must be closed by the Unindent at the end, or the
    // text after this clause would stay indented.
    builder->Indent(format->IndentInPart());
    if (FileName)
        FileName->WriteSQL(builder, format);
    builder->Unindent();
}

// ---- extenders --------------------------------------------------------------------------

TMYSQLSubQuerySelectExpressionExtender::TMYSQLSubQuerySelectExpressionExtender(
    TztBaseSQLContext *context)
    : TastExtender(context)
{
    // Each of the three nodes may be null and is then skipped in writing. SelectOptions and
    // LockMode are plain values, which Assign copies by hand.
    AddField(IntoClause, &StaticClass);
    AddField(Limit, &StaticClass);
    AddField(Procedure, &StaticClass);
}

// Each option is one bit of SelectOptions, at the place given by its enum value. With 1 stored,
// switching on option 2 gives 1 | 4 = 5, and switching it off again gives 5 & ~4 = 1. The cast is
// needed because the arithmetic is done in a wider type.
void TMYSQLSubQuerySelectExpressionExtender::SetOption(TMYSQLSelectOption option, bool on)
{
    if (on)
        SelectOptions = static_cast<unsigned char>(SelectOptions | (1U << option));
    else
        SelectOptions = static_cast<unsigned char>(SelectOptions & ~(1U << option));
}

void TMYSQLSubQuerySelectExpressionExtender::Assign(const TastNodeBase *source)
{
    TastExtender::Assign(source);
    if (auto *other = dynamic_cast<const TMYSQLSubQuerySelectExpressionExtender *>(source)) {
        SelectOptions = other->SelectOptions;
        LockMode = other->LockMode;
    }
}

// Writes the select block piece by piece, because the MySQL parts stand between the standard ones:
// options after the select mode, INTO between the select list and the clauses, and LIMIT,
// PROCEDURE and the lock at the end. The server's grammar depends on this order.
void TMYSQLSubQuerySelectExpressionExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                          TSQLBuilderSelectFormat *format)
{
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node);
    // For a node that is not a select block, or without a format to lay it out by, the base does
    // the writing.
    if (!block || !format) {
        TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    // Indexed by the value of TMYSQLSelectOption, so the names must stay in the order of that
    // enum, and a new option needs a name in the matching place.
    static const char *const options[] = {"High_Priority",     "Straight_Join", "SQL_Small_Result",
                                          "SQL_Big_Result",    "SQL_Buffer_Result",
                                          "SQL_Cache",         "SQL_No_Cache",
                                          "SQL_Calc_Found_Rows"};
    builder->AddKeyword(QStringLiteral("Select"));
    builder->Indent(format->IndentInPart());
    block->BuildSelectModeSQL(builder, format);
    for (int option = msoHighPriority; option <= msoCalcFoundRows; ++option)
        if (HasOption(TMYSQLSelectOption(option)))
            Keyword(builder, options[option]);
    if (format->NewLineAfterPartKeywords())
        builder->NewLine();
    block->BuildSelectListSQL(builder, format);
    builder->Unindent();
    // The INTO nodes start directly with their keyword, so the break or blank before it has to be
    // placed here.
    if (IntoClause) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        IntoClause->WriteSQL(builder, format);
    }
    block->BuildClausesSQL(builder, format);
    if (Limit) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        Limit->WriteSQL(builder, format);
    }
    if (Procedure) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        builder->AddKeyword(QStringLiteral("Procedure"));
        builder->RequestSeparator(3);
        builder->Indent(format->IndentInPart());
        Procedure->WriteSQL(builder, format);
        builder->Unindent();
    }
    if (LockMode != mlmNone) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        builder->Indent(format->IndentInPart());
        // Only mlmForUpdate is tested; any other mode that is not mlmNone is written as Lock In
        // Share Mode, so a further mode would need its own branch.
        if (LockMode == mlmForUpdate) {
            builder->AddKeyword(QStringLiteral("For"));
            Keyword(builder, "Update");
        } else {
            builder->AddKeyword(QStringLiteral("Lock"));
            Keyword(builder, "In");
            Keyword(builder, "Share");
            Keyword(builder, "Mode");
        }
        builder->Unindent();
    }
}

void TMYSQLGroupByListExtender::Assign(const TastNodeBase *source)
{
    TastExtender::Assign(source);
    // WithRollup is a plain flag and has to be copied by hand; a source of another type leaves it
    // as it is.
    if (auto *other = dynamic_cast<const TMYSQLGroupByListExtender *>(source))
        WithRollup = other->WithRollup;
}

void TMYSQLGroupByListExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    // The list writes its own text first, and the flag adds its words at the end, as in "a, b With
    // Rollup".
    node->BuildSQL(builder, format);
    if (WithRollup) {
        Keyword(builder, "With");
        Keyword(builder, "Rollup");
    }
}

TMYSQLastTokenStringExtender::TMYSQLastTokenStringExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(Introducer, &StaticClass);
    AddField(Collation, &StaticClass);
}

void TMYSQLastTokenStringExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                TSQLBuilderSelectFormat *format)
{
    // The introducer touches the string and is never quoted: one element of the text.
    auto *string = dynamic_cast<TastToken *>(node);
    // With the introducer _utf8 and the string 'abc' the result is _utf8'abc', with nothing
    // between them. If the node is not a token, it builds its own text and the introducer is left
    // out.
    if (Introducer && string)
        builder->AddString(Introducer->Text() + string->Text());
    else
        node->BuildSQL(builder, format);
    // Does not depend on the introducer: a string may have either, both or neither, for example
    // 'abc' Collate utf8_bin.
    if (Collation) {
        Keyword(builder, "Collate");
        builder->RequestSeparator(3);
        Collation->WriteSQL(builder, format);
    }
}

// ---- the provider -----------------------------------------------------------------------

const TztSyntaxProviderClass TztMYSQLSyntaxProvider::Class{
    "TztMYSQLSyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * { return new TztMYSQLSyntaxProvider(owner); }};

// Makes identifiers compare without regard to case and pairs three node classes with their
// extenders: the select block, the group-by list and the string token.
TztMYSQLSyntaxProvider::TztMYSQLSyntaxProvider(TztObject *owner) : TztBaseSyntaxProvider(owner)
{
    SetIdentCaseSens(icsNonSensitive);
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TMYSQLSubQuerySelectExpressionExtender::StaticClass);
    RegisterExtender(&TSQLGroupByList::StaticClass, &TMYSQLGroupByListExtender::StaticClass);
    RegisterExtender(&TastTokenString::StaticClass, &TMYSQLastTokenStringExtender::StaticClass);
}

void TztMYSQLSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    if (auto *other = dynamic_cast<const TztMYSQLSyntaxProvider *>(source)) {
        // Passes the version as text through the setter, so NotifyChanged is called if the number
        // differs. The three flags are copied directly.
        SetServerVersion(other->GetServerVersion());
        m_autoCalcServerVersion = other->m_autoCalcServerVersion;
        m_ansiQuotes = other->m_ansiQuotes;
        m_noBackslashEscapes = other->m_noBackslashEscapes;
    }
}

const TztQBPropertiesFormClass *TztMYSQLSyntaxProvider::GetPropertiesFormClass(TztObject *object) const
{
    // Links and data sources get the query builder's own dialogs; a union member ours.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsMYForm");
    // Also the path for a null object, which the test above lets through to here.
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

const TztScannerClass *TztMYSQLSyntaxProvider::GetScannerClass() const
{
    // Both descriptions are static, so the returned pointer stays valid after the call. The choice
    // is made anew each time from m_ansiQuotes.
    static const TztScannerClass plain{"MYSQLScanner", &NewScannerOf<MYSQLScanner>};
    static const TztScannerClass ansi{"MYSQLANSIScanner", &NewScannerOf<MYSQLANSIScanner>};
    return m_ansiQuotes ? &ansi : &plain;
}

const TztParserClass *TztMYSQLSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"MYSQLParser", &NewParserOf<MYSQLParser>};
    return &parserClass;
}

void TztMYSQLSyntaxProvider::PrepareScanner(TztBaseScanner *scanner) const
{
    TztBaseSyntaxProvider::PrepareScanner(scanner);
    // A scanner of another type gets only the settings of the base class.
    if (auto *mysql = dynamic_cast<MYSQLScanner *>(scanner)) {
        mysql->NoBackslashEscapes = m_noBackslashEscapes;
        // The server's own version form: major * 10000 + minor * 100 + release.
        const int major = m_serverVersion / 10000;
        // Minor and release are taken from the text because the stored number can hold minor
        // version 1 as 10. 51073 reads "5.1.73", which gives 5 * 10000 + 1 * 100 + 73 = 50173. A
        // part the text does not have counts as 0.
        const QStringList parts = GetServerVersion().split(QLatin1Char('.'));
        const int minor = parts.size() > 1 ? parts.at(1).toInt() : 0;
        const int release = parts.size() > 2 ? parts.at(2).toInt() : 0;
        mysql->CommentVersion = major * 10000 + minor * 100 + release;
    }
}

// MySQL accepts the backtick around names with or without ANSI_QUOTES, so this does not look at
// m_ansiQuotes.
QString TztMYSQLSyntaxProvider::GetOpeningQuote() const
{
    return QStringLiteral("`");
}

QString TztMYSQLSyntaxProvider::GetClosingQuote() const
{
    return QStringLiteral("`");
}

void TztMYSQLSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    // Count is the one aggregate that takes a star, as in Count(*). The list is cleared first, so
    // names left by an earlier call do not remain.
    list.Clear();
    list.AddIdentifierName(QStringLiteral("Count"));
}

void TztMYSQLSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    // These names and those in GetAggregateNames do not overlap.
    for (const char *name : {"Bit_And", "Bit_Or", "Bit_XOr", "Std", "StdDev", "StdDev_Pop",
                             "StdDev_Samp", "Var_Pop", "Var_Samp", "Variance"})
        list.AddIdentifierName(QString::fromLatin1(name));
}

void TztMYSQLSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"Avg", "Count", "Max", "Min", "Sum"})
        list.AddIdentifierName(QString::fromLatin1(name));
}

void TztMYSQLSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    // The base adds its names first and they are kept: unlike the aggregate methods, this one does
    // not clear the list itself.
    TztBaseSyntaxProvider::GetBuiltinFunctionNames(list);
    static const char *const names[] = {
        "If", "IfNull", "NullIf", "ASCII", "Bin", "Bit_Length", "Char_Length", "Char",
        "Character_Length", "Concat_Ws", "Concat", "Conv", "ELT", "Export_Set", "Field",
        "Find_In_Set", "Format", "Hex", "Insert", "Instr", "LCase", "Left", "Length",
        "Load_File", "Locate", "Lower", "LPad", "LTrim", "Make_Set", "Mid", "Oct",
        "Octet_Length", "Ord", "Position", "Quote", "Repeat", "Replace", "Reverse", "Right",
        "RPad", "RTrim", "SoundEx", "Space", "StrCmp", "SubString_Index", "SubString", "SubStr",
        "Trim", "UCase", "UnHex", "Upper", "AddDate", "AddTime", "Convert_TZ", "CurDate",
        "Current_Date", "Current_Time", "Current_TimeStamp", "CurTime", "Date_Add",
        "Date_Format", "Date_Sub", "Date", "DateDiff", "Day", "DayName", "DayOfMonth",
        "DayOfWeek", "DayOfYear", "Extract", "From_Days", "From_UnixTime", "Get_Format", "Hour",
        "Last_Day", "LocalTime", "LocalTimestamp", "MakeDate", "MakeTime", "Microsecond",
        "Minute", "Month", "MonthName", "Now", "Period_Add", "Period_Diff", "Quarter",
        "Sec_To_Time", "Second", "Str_To_Date", "SubDate", "SubTime", "SysDate", "Time_Format",
        "Time_To_Sec", "Time", "TimeDiff", "Timestamp", "TimestampAdd", "TimestampDiff",
        "To_Days", "Unix_Timestamp", "UTC_Date", "UTC_Time", "UTC_Timestamp", "Week", "WeekDay",
        "WeekOfYear", "Year", "YearWeek", "Cast", "ExtractValue", "UpdateXML", "AES_Decrypt",
        "AES_Encrypt", "Benchmark", "Bit_Count", "Charset", "Coercibility", "Collation",
        "Compress", "Connection_Id", "Current_User", "Database", "Decode", "Default",
        "DES_Decrypt", "DES_Encrypt", "Encode", "Encrypt", "Found_Rows", "Get_Lock",
        "INet_AToN", "INet_NToA", "Is_Free_Lock", "Is_Used_Lock", "Last_Insert_Id",
        "Master_Pos_Wait", "MD5", "Name_Const", "Old_Password", "Password", "Release_Lock",
        "Row_Count", "Schema", "Session_User", "SHA1", "SHA", "Sleep", "System_User",
        "Uncompress", "Uncompressed_Length", "User", "UUID", "Values", "Version",
        // Written unquoted like the others: the server reads a quoted one as a stored function.
        "Group_Concat"};
    for (const char *name : names)
        list.AddBuiltinName(QString::fromLatin1(name));
}

void TztMYSQLSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list.clear();
    // "<=>" is equality that also works on nulls: NULL <=> NULL is 1, where NULL = NULL is null.
    list << QStringLiteral("=") << QStringLiteral("<=>") << QStringLiteral("<")
         << QStringLiteral("<=") << QStringLiteral(">") << QStringLiteral(">=")
         << QStringLiteral("<>") << QStringLiteral("!=");
}

QString TztMYSQLSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("MySQL");
}

int TztMYSQLSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    const int answer = MySQLIsSupportConnectedServer(provider);
    // The answer 3 hands the decision to the base class; any other value is returned as it came.
    return answer == 3 ? TztBaseSyntaxProvider::IsSupportConnectedServer(provider) : answer;
}

QString TztMYSQLSyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                   const QString &object) const
{
    // The condition is false for each row and the limit is 0, so the server returns the columns
    // but no data. With no columns given and the object t, the text is "select * from t a where
    // 0<>0 limit 0". Both arguments go in as they are and must already be valid SQL.
    return QStringLiteral("select ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object + QStringLiteral(" a where 0<>0 limit 0");
}

void TztMYSQLSyntaxProvider::GetDatabasesList(TztBaseSQLContext *context,
                                              TSQLQualifiedNamesList &list)
{
    // The helper reports with false that it did not supply the list; the base then does so in its
    // own way.
    if (!MySQLGetDatabasesList(context, list))
        TztBaseSyntaxProvider::GetDatabasesList(context, list);
}

void TztMYSQLSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                 TztMetadataContainer *container,
                                                 TztMetadataFilter *filter,
                                                 const TSQLQualifiedName *databaseName)
{
    // With automatic detection on, each load replaces the version and the escape setting,
    // including values set by hand. It happens before the objects are loaded.
    if (m_autoCalcServerVersion) {
        // A plain store: reading the server changes no tree.
        TztBaseMetadataProvider *metadata = context->MetadataProvider();
        m_serverVersion = MySQLGetServerVersion(metadata);
        // Without a metadata provider the flag becomes false, so backslashes count as escapes,
        // which is also MySQL's default.
        m_noBackslashEscapes = metadata && !MySQLBackslashEscapes(metadata);
    }
    if (!MySQLLoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztMYSQLSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                   TztMetadataContainer *container,
                                                   TztMetadataFilter *filter,
                                                   const TSQLQualifiedName *databaseName)
{
    // The base is tried only if the helper did not do the work and m_tryToSelectLinksViaDriver
    // allows it. Otherwise the container gets no relations from here, and that is not reported to
    // the caller.
    if (!MySQLLoadMetadataRelations(context, container, filter, databaseName)
        && m_tryToSelectLinksViaDriver)
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

void TztMYSQLSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context,
                                              TztMetadataObject *object)
{
    TSQLBuilder *builder = context->SQLBuilderExpanded();
    // Names are written by the SQL builder, and the database is put in front only if it has at
    // least one part, giving for example shop.orders.
    QString target = GetNodeSQL(object->ObjectName(), builder);
    if (object->DatabaseName() && object->DatabaseName()->PartCount() > 0)
        target = GetNodeSQL(object->DatabaseName(), builder) + QLatin1Char('.') + target;
    TztMetadataFieldsFetcherFromQuery fetcher(context);
    fetcher.SQL = QStringLiteral("show columns from ") + target;
    // These are the column names in the result of SHOW COLUMNS. "NO" under Null marks a field that
    // takes no nulls, and "PRI" under Key marks a primary key; other keys such as "UNI" or "MUL"
    // do not match.
    fetcher.NameFieldName = QStringLiteral("Field");
    fetcher.FieldTypeFieldName = QStringLiteral("Type");
    fetcher.DefaultValueFieldName = QStringLiteral("Default");
    fetcher.NullableFieldName = QStringLiteral("Null");
    fetcher.NullableFalseValue = QStringLiteral("NO");
    fetcher.PrimaryKeyFieldName = QStringLiteral("Key");
    fetcher.PrimaryKeyTrueValue = QStringLiteral("PRI");
    // Comes last, because the query and the column names must be set before the fetcher runs. The
    // fields go into the object's own list.
    fetcher.Fetch(object->GetFields());
}

TSQLQualifiedName *TztMYSQLSyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    // A null from the helper means it has no name to give, and the base is asked instead.
    if (TSQLQualifiedName *name = MySQLGetDefaultDatabaseName(context))
        return name;
    return TztBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

bool TztMYSQLSyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    // The whole name is compared, ignoring case. "VARCHAR" gives false, but "varchar(20)" matches
    // nothing and gives true, so the bare type name has to be passed.
    for (const char *t : {"char", "varchar", "binary", "varbinary"})
        if (typeName.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString TztMYSQLSyntaxProvider::GetServerVersion() const
{
    return FormatMySQLVersionNumber(m_serverVersion);
}

void TztMYSQLSyntaxProvider::SetServerVersion(const QString &text)
{
    SetServerVersionNumber(MySQLParseServerVersion(text));
}

void TztMYSQLSyntaxProvider::SetServerVersionNumber(int number)
{
    // Setting the same number again does nothing, so NotifyChanged is called only for a real
    // change. LoadMetadataObjects writes the field directly and skips this call.
    if (number == m_serverVersion)
        return;
    m_serverVersion = number;
    NotifyChanged();
}

// Splits the number into two digits each for minor and release, with the major version in front.
// 50051 gives "5.0.51" and 0 gives "0.0"; a release of 0 is left out.
QString FormatMySQLVersionNumber(int number)
{
    // Puts a zero before 1 to 9, so that a minor part of 1 (50100, "5.01") stays distinct from one
    // of 10 (51000, "5.1").
    auto part = [](int n) {
        return n > 0 && n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
    };
    QString text = QString::number(number / 10000);
    const int minor = (number % 10000) / 100;
    // Tens from 10 up lose their final zero. For 51000 minor is 10, so the else branch writes 1000
    // / 1000 = 1 and the text is "5.1".
    if (minor <= 9 || minor % 10 != 0)
        text += QLatin1Char('.') + part(minor);
    else
        text += QLatin1Char('.') + QString::number((number % 10000) / 1000);
    const int release = number % 100;
    if (release != 0) {
        // The release follows the same rule as the minor part: 5 is written "05", 51 stays "51",
        // and 10 becomes "1".
        if (release < 10 || release % 10 != 0)
            text += QLatin1Char('.') + part(release);
        else
            text += QLatin1Char('.') + QString::number(release / 10);
    }
    return text;
}

void RegisterMySQLDialect()
{
    // Lets this be called repeatedly and from several threads while the provider class is
    // registered only once.
    static std::once_flag once;
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztMYSQLSyntaxProvider::Class);
    });
}

} // namespace Qb
