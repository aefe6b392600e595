/*
 * Gives the export an Oracle source on top of the ODBC database: it spells and parses Oracle type
 * names, reads tables, views and columns from the dictionary, and builds the connection settings.
 * A connection-info record becomes a database through the registered factory, and connecting
 * passes through ConnectionAttributes and DoConnect. When a collection is to be loaded,
 * GetRefreshProvider picks one of three shared stateless providers, which runs a dictionary query
 * and appends an item per row. For columns, LoadOraFields turns dictionary lengths, precisions and
 * scales into the Size and Precision that ToString later prints, so those two must stay in step.
 */
#include "connections/orameta.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/project/ProjectClasses.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"

#include <sql.h>
#include <sqlext.h>

#include <QRegularExpression>

// ---------------------------------------------------------------------------------------------
// Vocabulary

quint8 TConnectAsUserHelper::FromString(const QString &text)
{
    // Tries the spellings that ToString returns, so both directions share one list. Case is
    // ignored, as in "sysdba" giving 1; text that matches none of the three, empty text included,
    // gives 0, the normal logon.
    for (quint8 mode = 0; mode < 3; ++mode)
        if (text.compare(ToString(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return 0;
}

QString TConnectAsUserHelper::ToString(quint8 mode)
{
    switch (mode) {
    case 1: return QStringLiteral("SYSDBA");
    case 2: return QStringLiteral("SYSOPER");
    default: return QStringLiteral("Normal");
    }
}

namespace {

/// The Oracle name of a type; empty for a type Oracle does not name.
QString OraTypeName(TSQLFieldType type)
{
    // Timestamp and interval types are absent because ToString writes them itself before it asks
    // here. An empty result makes ToString fall back to the general type text.
    switch (type) {
    case sqlftChar: return QStringLiteral("CHAR");
    case sqlftFloat: return QStringLiteral("FLOAT");
    case sqlftDate: return QStringLiteral("DATE");
    case sqlftNChar: return QStringLiteral("NCHAR");
    case sqlftVarchar2: return QStringLiteral("VARCHAR2");
    case sqlftNVarchar2: return QStringLiteral("NVARCHAR2");
    case sqlftNumber: return QStringLiteral("NUMBER");
    case sqlftLong: return QStringLiteral("LONG");
    case sqlftRaw: return QStringLiteral("RAW");
    case sqlftLongRaw: return QStringLiteral("LONG RAW");
    case sqlftRowID: return QStringLiteral("ROWID");
    case sqlftBlob: return QStringLiteral("BLOB");
    case sqlftClob: return QStringLiteral("CLOB");
    case sqlftNClob: return QStringLiteral("NCLOB");
    case sqlftBFile: return QStringLiteral("BFILE");
    case sqlftURowID: return QStringLiteral("UROWID");
    case sqlftBinaryFloat: return QStringLiteral("BINARY_FLOAT");
    case sqlftBinaryDouble: return QStringLiteral("BINARY_DOUBLE");
    case sqlftAnsiCharacter: return QStringLiteral("CHARACTER");
    case sqlftAnsiCharacterVar: return QStringLiteral("CHARACTER VARYING");
    case sqlftAnsiCharVar: return QStringLiteral("CHAR VARYING");
    case sqlftAnsiNationalCharacter: return QStringLiteral("NATIONAL CHARACTER");
    case sqlftAnsiNationalChar: return QStringLiteral("NATIONAL CHAR");
    case sqlftAnsiNationalCharacterVar: return QStringLiteral("NATIONAL CHARACTER VARYING");
    case sqlftAnsiNationalCharVar: return QStringLiteral("NATIONAL CHAR VARYING");
    case sqlftAnsiNCharVar: return QStringLiteral("NCHAR VARYING");
    case sqlftAnsiInt: return QStringLiteral("INT");
    case sqlftAnsiFloat: return QStringLiteral("FLOAT");
    case sqlftAnsiDouble: return QStringLiteral("DOUBLE PRECISION");
    default: return QString();
    }
}

// Both ends are included. The result depends on the order in which TSQLFieldType declares its
// values, so inserting or moving values there changes what the callers accept.
bool InTypeRange(TSQLFieldType type, TSQLFieldType first, TSQLFieldType last)
{
    return type >= first && type <= last;
}

/// Types measured by their length in the dictionary.
bool IsLengthType(TSQLFieldType type)
{
    switch (type) {
    case sqlftChar: case sqlftNChar: case sqlftVarchar2: case sqlftNVarchar2: case sqlftRaw:
    case sqlftURowID:
        return true;
    default:
        return InTypeRange(type, sqlftAnsiCharacter, sqlftAnsiNCharVar);
    }
}

} // namespace

// Decides whether ToString may print a size after the name. For a type left out, such as DATE or
// BLOB, a size that is set is ignored rather than written into the type text.
bool TOraFieldTypeHelper::TakesSize(TSQLFieldType type)
{
    switch (type) {
    case sqlftChar: case sqlftTimestamp: case sqlftIntervalYearToMonth:
    case sqlftIntervalDayToSecond: case sqlftNChar: case sqlftVarchar2: case sqlftNVarchar2:
    case sqlftNumber: case sqlftRaw: case sqlftURowID: case sqlftTimestampTZ:
    case sqlftTimestampLTZ:
        return true;
    default:
        return InTypeRange(type, sqlftAnsiCharacter, sqlftAnsiNCharVar);
    }
}

bool TOraFieldTypeHelper::TakesScale(TSQLFieldType type)
{
    return type == sqlftIntervalDayToSecond || type == sqlftNumber;
}

// The range from sqlftNChar to sqlftAnsiDouble relies on the enum order. sqlftUnknown is accepted
// as well, so a column whose type was not recognised still counts as supported.
bool TOraFieldTypeHelper::IsServerFieldType(TSQLFieldType type)
{
    switch (type) {
    case sqlftChar: case sqlftFloat: case sqlftDate: case sqlftTimestamp:
    case sqlftIntervalYearToMonth: case sqlftIntervalDayToSecond: case sqlftUnknown:
        return true;
    default:
        return InTypeRange(type, sqlftNChar, sqlftAnsiDouble);
    }
}

// Builds the declaration text from a type, with zero or negative sizes meaning "not given".
// FromString depends on that: it passes -1 for both numbers to get the bare names it compares
// with.
QString TOraFieldTypeHelper::ToString(TSQLFieldType type, qint64 size, qint64 scale)
{
    const bool sized = size > 0;
    // The types whose size stands inside their name.
    switch (type) {
    case sqlftTimestamp:
        return sized ? QStringLiteral("TIMESTAMP(%1)").arg(size) : QStringLiteral("TIMESTAMP");
    case sqlftIntervalYearToMonth:
        return sized ? QStringLiteral("INTERVAL YEAR(%1) TO MONTH").arg(size)
                     : QStringLiteral("INTERVAL YEAR TO MONTH");
    case sqlftIntervalDayToSecond:
        // The seconds part is printed only together with a day size: 2 and 6 give "INTERVAL DAY(2)
        // TO SECOND(6)", while a scale without a size falls through to the plain name.
        if (sized && scale > 0)
            return QStringLiteral("INTERVAL DAY(%1) TO SECOND(%2)").arg(size).arg(scale);
        return sized ? QStringLiteral("INTERVAL DAY(%1) TO SECOND").arg(size)
                     : QStringLiteral("INTERVAL DAY TO SECOND");
    case sqlftTimestampTZ:
        return sized ? QStringLiteral("TIMESTAMP(%1) WITH TIME ZONE").arg(size)
                     : QStringLiteral("TIMESTAMP WITH TIME ZONE");
    case sqlftTimestampLTZ:
        return sized ? QStringLiteral("TIMESTAMP(%1) WITH LOCAL TIME ZONE").arg(size)
                     : QStringLiteral("TIMESTAMP WITH LOCAL TIME ZONE");
    default:
        break;
    }
    const QString name = OraTypeName(type);
    // Types without an Oracle spelling get the general SQL text, so a field from another kind of
    // source still prints something.
    if (name.isEmpty())
        return GetSQLTypeText(type, size, scale, size);
    if (!TakesSize(type) || !sized)
        return name;
    // A scale of zero is left out: size 10 with scale 2 gives "NUMBER(10,2)", and size 10 with
    // scale 0 gives "NUMBER(10)".
    if (TakesScale(type) && scale > 0)
        return name + QStringLiteral("(%1,%2)").arg(size).arg(scale);
    return name + QStringLiteral("(%1)").arg(size);
}

TSQLFieldType TOraFieldTypeHelper::FromString(const QString &text)
{
    if (text.isEmpty())
        return sqlftUnknown;   // the types without a name of their own match no text
    // Searches by producing the name of each type in turn, so the lowest enum value wins when two
    // share a name, as sqlftFloat and sqlftAnsiFloat do with "FLOAT". The text must carry no
    // sizes: "NUMBER(10)" matches nothing, which is why LoadOraFields strips the parentheses
    // first.
    for (int i = 0; i <= qMin(90, SQLFieldTypeCount - 1); ++i) {
        const auto type = TSQLFieldType(i);
        if (ToString(type, -1, -1).compare(text, Qt::CaseInsensitive) == 0)
            return type;
    }
    return sqlftUnknown;
}

QString TOraField::GetTypeText() const
{
    // Domain holds the owner of a user-defined type, so such a column prints as owner, dot and
    // type name, with no size. For built-in types the field's Precision is handed over as the
    // scale, matching how LoadOraFields fills it.
    if (!Domain.isEmpty())
        return Domain + QLatin1Char('.') + TypeName;
    return TOraFieldTypeHelper::ToString(FieldType, Size, Precision);
}

// ---------------------------------------------------------------------------------------------
// Dictionary

namespace {

QString Literal(const QString &text)
{
    // Doubles each single quote before adding the outer ones, so O'Neil becomes 'O''Neil'. Without
    // this a quote inside an owner or table name would end the SQL literal early.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Both list queries must return the owner first and the name second, because the provider reads
// the columns by position.
const char *const kTablesSQL =
    "select A.OWNER, A.TABLE_NAME from ALL_ALL_TABLES A order by A.OWNER, A.TABLE_NAME";
const char *const kViewsSQL =
    "select v.owner, v.view_name from all_views v order by v.owner, v.view_name";

/// The type name of the dictionary without its parenthesised parts ("TIMESTAMP(6) WITH TIME
/// ZONE" is "TIMESTAMP WITH TIME ZONE").
QString BareTypeName(const QString &typeName)
{
    QString bare;
    int depth = 0;
    for (const QChar c : typeName) {
        // Text is kept only at depth 0, and a space is dropped if the result already ends in one.
        // "INTERVAL DAY(2) TO SECOND(6)" thus becomes "INTERVAL DAY TO SECOND". A stray closing
        // parenthesis leaves the depth at 0, so the text after it is kept.
        if (c == u'(')
            ++depth;
        else if (c == u')')
            depth = qMax(0, depth - 1);
        else if (depth == 0 && !(c == u' ' && bare.endsWith(u' ')))
            bare += c;
    }
    return bare.trimmed();
}

// Makes the items TOraField objects, so that their type text comes from the Oracle helper. Tables
// and views both use this collection through CreateFields.
class TOraFields : public TCoreFields
{
public:
    using TCoreFields::TCoreFields;

protected:
    std::unique_ptr<TCoreField> NewItem() override { return std::make_unique<TOraField>(); }
};

// Supplies Oracle tables as items; it is the item class that creates the Oracle field collection
// and names the column provider. The view collection below follows the same pattern.
class TOraSqlTables : public TCoreTables
{
public:
    using TCoreTables::TCoreTables;

protected:
    std::unique_ptr<TCoreTable> NewItem() override { return std::make_unique<TOraSqlTable>(); }
};

class TOraSqlViews : public TCoreViews
{
public:
    using TCoreViews::TCoreViews;

protected:
    std::unique_ptr<TCoreView> NewItem() override { return std::make_unique<TOraSqlView>(); }
};

// Lists either tables or views, fixed at construction, so one class serves both collections.
class TOraObjectsProvider : public TRefreshCollectionProvider
{
public:
    explicit TOraObjectsProvider(bool views) : m_views(views) {}
    void Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        // Does nothing unless the database is an Oracle one and the collection is its own table or
        // view list, whichever this provider was built for. The cast to the common base gives both
        // branches of the conditional one pointer type.
        auto *db = dynamic_cast<TOraSqlDatabase *>(database);
        if (!db || collection != (m_views ? static_cast<TCoreNamedItemCollection *>(&db->Views())
                                          : &db->Tables()))
            return;
        TDataSet *rows =
            db->ExecuteQuery(QString::fromLatin1(m_views ? kViewsSQL : kTablesSQL), 0);
        for (; !rows->Eof(); rows->Next()) {
            TCoreNamedItem *item = collection->Add();
            item->NameSpace = rows->Field(0)->AsString();
            item->Name = rows->Field(1)->AsString();
        }
        rows->Close();
    }

private:
    bool m_views;
};

// Loads the columns of one table or view; the owner item supplies the schema and object name for
// the query.
class TOraFieldsProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        auto *db = dynamic_cast<TOraSqlDatabase *>(database);
        // The collection must be the owner's own field list. A missing owner, an owner without
        // fields or any other collection makes the refresh return without running a query.
        TCoreFields *fields = owner ? owner->GetFields() : nullptr;
        if (!db || !fields || collection != fields)
            return;
        TDataSet *rows = db->ExecuteQuery(OraColumnsSQL(owner->NameSpace, owner->Name), 0);
        LoadOraFields(db, owner, *rows, *fields);
        rows->Close();
    }
};

// These hold no per-connection state, so all Oracle databases share them. GetRefreshProvider hands
// out their addresses, and callers must not delete them.
const TOraObjectsProvider g_oraTablesProvider(false);
const TOraObjectsProvider g_oraViewsProvider(true);
const TOraFieldsProvider g_oraFieldsProvider;

} // namespace

QString OraColumnsSQL(const QString &owner, const QString &name)
{
    // The outer join, marked (+), keeps columns that have no comment row. Both names are compared
    // exactly as given, so their case must match the dictionary. The two literals go into a single
    // arg call on purpose: chained calls would also replace a "%2" that happened to stand inside
    // the owner name.
    return QStringLiteral(
               "SELECT CL.COLUMN_ID, CL.COLUMN_NAME, CL.OWNER, CL.DATA_TYPE, CL.DATA_TYPE_OWNER, "
               "CL.DATA_LENGTH, CL.DATA_SCALE, CL.DATA_PRECISION, CL.DATA_DEFAULT, CL.NULLABLE, "
               "CL.CHAR_COL_DECL_LENGTH, CM.COMMENTS FROM SYS.ALL_TAB_COLUMNS CL, "
               "SYS.ALL_COL_COMMENTS CM WHERE (CL.OWNER = %1) AND (CL.TABLE_NAME = %2) AND "
               "(CL.OWNER = CM.OWNER(+)) AND (CL.TABLE_NAME = CM.TABLE_NAME(+)) AND "
               "(CL.COLUMN_NAME = CM.COLUMN_NAME(+)) ORDER BY COLUMN_ID")
        .arg(Literal(owner), Literal(name));
}

// Appends one field for each remaining row and leaves closing the data set to the caller. The
// database may be null, in which case no warnings or data types are recorded; the owner serves
// only to name the object in a warning.
void LoadOraFields(TCoreDatabase *database, TCoreNamedItem *owner, TDataSet &rows,
                   TCoreFields &fields)
{
    auto text = [&rows](const char *name) {
        const TField *f = rows.FieldByName(QLatin1String(name));
        return f->IsNull() ? QString() : f->AsString();
    };
    // A null number becomes 0, which ToString reads as "no size". A NUMBER column declared without
    // precision is therefore printed as plain "NUMBER".
    auto number = [&rows](const char *name) {
        const TField *f = rows.FieldByName(QLatin1String(name));
        return f->IsNull() ? qint64(0) : f->AsLargeInt();
    };
    for (; !rows.Eof(); rows.Next()) {
        TCoreField *field = fields.Add();
        field->Name = text("COLUMN_NAME");
        field->TypeName = text("DATA_TYPE");
        field->Domain = text("DATA_TYPE_OWNER");
        field->DefaultValue = text("DATA_DEFAULT");
        field->NotNull = text("NULLABLE") == QLatin1String("N");
        field->Comment = text("COMMENTS");
        // A type with an owner is user-defined, so its name is not looked up: it could match a
        // built-in name by chance. It stays unknown and is shown through its owner and name
        // instead.
        const TSQLFieldType type = field->Domain.isEmpty()
                                       ? TOraFieldTypeHelper::FromString(
                                             BareTypeName(field->TypeName))
                                       : sqlftUnknown;
        field->FieldType = type;
        const qint64 length = number("DATA_LENGTH");
        const qint64 scale = number("DATA_SCALE");
        const qint64 precision = number("DATA_PRECISION");
        // The dictionary keeps the declared size in a different column for each family. RAW(16)
        // takes it from DATA_LENGTH, NUMBER(10,2) has precision 10 and scale 2, and TIMESTAMP(6)
        // keeps its 6 in DATA_SCALE, which is why a scale ends up in Size there. Other types, such
        // as FLOAT, get no size here.
        if (IsLengthType(type)) {
            field->Size = length;
        } else if (type == sqlftIntervalYearToMonth || type == sqlftIntervalDayToSecond
                   || type == sqlftNumber) {
            field->Size = precision;
            if (TOraFieldTypeHelper::TakesScale(type))
                field->Precision = scale;
        } else if (type == sqlftTimestamp || type == sqlftTimestampTZ
                   || type == sqlftTimestampLTZ) {
            field->Size = scale;
        }
        // Text columns declared in characters: their length in characters, not bytes.
        if (type == sqlftChar || type == sqlftNChar || type == sqlftVarchar2
            || type == sqlftNVarchar2)
            field->Size = number("CHAR_COL_DECL_LENGTH");
        // Only a built-in type that no name matched is worth a warning; user-defined types are
        // unknown by design and pass silently.
        if (database && type == sqlftUnknown && field->Domain.isEmpty())
            database->AddWarning(CoreWarningUnknownFieldType, owner ? owner->NameSpace : QString(),
                                 2, field->Name, 1, owner ? owner->Name : QString());
        // Registers the full dictionary name rather than the stripped one, so "TIMESTAMP(3)" and
        // "TIMESTAMP(6)" are handed over as separate names with the same field type.
        if (database && !field->TypeName.isEmpty())
            database->DataTypes().AddDataType(field->TypeName, field->FieldType);
    }
}

// Packs up to three leading number groups into one comparable integer: "19.03.0000" gives 19 *
// 10000 + 3 * 100 + 0 = 190300. Missing groups count as 0, so "12" gives 120000, and text that
// does not start with a number gives 0. Any further groups are ignored.
int OraServerVersionFromText(const QString &text)
{
    static const QRegularExpression version(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = version.match(text);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).toInt() * 10000 + m.captured(2).toInt() * 100 + m.captured(3).toInt();
}

QString OracleODBCDriver()
{
    // The environment variable takes precedence and is used as written apart from trimming,
    // without checking that such a driver is registered. Otherwise the first listed driver whose
    // name begins with "Oracle" is taken, so with several installed the list order decides.
    const QString chosen = qEnvironmentVariable("TARNWICK_ORACLE_ODBC_DRIVER");
    if (!chosen.trimmed().isEmpty())
        return chosen.trimmed();
    for (const TODBCListEntry &e : ODBCDrivers())
        if (e.Name.startsWith(QLatin1String("Oracle"), Qt::CaseInsensitive))
            return e.Name;
    throw EODBCError(QStringLiteral("No Oracle ODBC driver is installed: register one in "
                                    "odbcinst.ini or set TARNWICK_ORACLE_ODBC_DRIVER."));
}

// ---------------------------------------------------------------------------------------------
// Tables and views

const TRefreshCollectionProvider *
TOraSqlTable::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // Indexes and foreign keys of Oracle tables are not loaded.
    return collection == &Fields() ? &g_oraFieldsProvider : nullptr;
}

std::unique_ptr<TCoreFields> TOraSqlTable::CreateFields()
{
    return std::make_unique<TOraFields>(this);
}

const TRefreshCollectionProvider *
TOraSqlView::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    return collection == &Fields() ? &g_oraFieldsProvider : nullptr;
}

std::unique_ptr<TCoreFields> TOraSqlView::CreateFields()
{
    return std::make_unique<TOraFields>(this);
}

// ---------------------------------------------------------------------------------------------
// TOraSqlDatabase

TOraSqlDatabase::TOraSqlDatabase(QObject *parent) : TODBCDatabase(parent)
{
    // Set at construction so that the kind is already right before any connection exists.
    SetServerKind(ServerKind::Oracle);
}

void TOraSqlDatabase::CopyConnectionTo(TCoreDatabase *target) const
{
    TODBCDatabase::CopyConnectionTo(target);
    // For a target of another kind only the settings of the base class are copied.
    if (auto *oracle = qobject_cast<TOraSqlDatabase *>(target)) {
        oracle->OSAuthentication = OSAuthentication;
        oracle->m_connectAs = m_connectAs;
    }
}

std::unique_ptr<TCoreDatabase> TOraSqlDatabase::NewInstance() const
{
    return std::make_unique<TOraSqlDatabase>();
}

std::unique_ptr<TCoreTables> TOraSqlDatabase::CreateTables()
{
    return std::make_unique<TOraSqlTables>(this);
}

std::unique_ptr<TCoreViews> TOraSqlDatabase::CreateViews()
{
    return std::make_unique<TOraSqlViews>(this);
}

const TRefreshCollectionProvider *
TOraSqlDatabase::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // The cast is needed only to reach the collections for comparing addresses; nothing is
    // changed. Column lists are not handled here, since each table or view names the provider for
    // its own fields.
    auto *self = const_cast<TOraSqlDatabase *>(this);
    if (collection == &self->Tables())
        return &g_oraTablesProvider;
    if (collection == &self->Views())
        return &g_oraViewsProvider;
    return nullptr;
}

TODBCConnectionString TOraSqlDatabase::ConnectionAttributes() const
{
    // The driver knows no connect mode: a privileged logon made as a normal one would run
    // the export as another user than asked.
    if (m_connectAs == 1 || m_connectAs == 2)
        throw EODBCError(QStringLiteral("Connecting as %1 is not possible through the Oracle "
                                        "ODBC driver: connect as Normal")
                             .arg(TConnectAsUserHelper::ToString(m_connectAs)));
    // Checked before the driver lookup, so a missing name is reported as such even on a machine
    // without an Oracle driver.
    if (GetName().trimmed().isEmpty())
        throw EODBCError(QStringLiteral("No Oracle database is named for the connection"));
    TODBCConnectionString attributes;
    attributes.Set(QStringLiteral("Driver"), OracleODBCDriver());
    attributes.Set(QStringLiteral("DBQ"), GetName());
    // With operating system authentication neither user nor password is sent, even if Login and
    // Password are filled in.
    if (!OSAuthentication) {
        attributes.Set(QStringLiteral("UID"), Login);
        attributes.Set(QStringLiteral("PWD"), Password);
    }
    return attributes;
}

bool TOraSqlDatabase::DoConnect()
{
    // Cleared first so that a failed reconnect does not leave the version of the previous server
    // behind. The version can be asked for only after the base class has connected; if the driver
    // does not report it, it stays 0 and the connect still succeeds.
    m_serverVersion = 0;
    TODBCDatabase::DoConnect();
    SetServerKind(ServerKind::Oracle);
    QString version;
    if (Connection().TryGetInfoText(SQL_DBMS_VER, version))
        m_serverVersion = OraServerVersionFromText(version);
    return true;
}

void TOraSqlDatabase::StartTransaction()
{
    // The base class opens the transaction first, and the isolation statement must follow at once,
    // because Oracle accepts SET TRANSACTION only as the first statement of a transaction. Every
    // level other than serializable is run as read committed.
    TODBCDatabase::StartTransaction();
    ExecuteQuery(IsolationLevel == tilSerializable
                     ? QStringLiteral("set transaction isolation level serializable")
                     : QStringLiteral("set transaction isolation level read committed"),
                 qfNoResultSet);
}

bool TOraSqlDatabase::SupportsIsolationLevel(TTransactionIsolationLevel level) const
{
    // Oracle has no repeatable read level, so a caller has to choose another one.
    return level != tilRepeatableRead;
}

bool TOraSqlDatabase::SupportsFieldType(TSQLFieldType type) const
{
    return TOraFieldTypeHelper::IsServerFieldType(type);
}

// ---- Registration ----

namespace {

// Builds an unconnected database from the stored settings. Nothing is validated here: an empty
// name or a privileged connect mode is reported only when ConnectionAttributes runs.
std::unique_ptr<TCoreDatabase> CreateOracleDatabase(const TDatabaseConnectionInfo &info)
{
    auto database = std::make_unique<TOraSqlDatabase>();
    database->SetName(info.DBName);
    database->Login = info.Login;
    database->Password = info.PlainPassword();
    database->ConnectionTimeout = info.ConnectTimeout;
    database->CommandTimeout = info.CommandTimeout;
    database->OSAuthentication = info.UseSpecAuth;
    // An empty setting leaves the object's default connect mode in place.
    if (!info.ConnectAs.isEmpty())
        database->SetConnectAs(TConnectAsUserHelper::FromString(info.ConnectAs));
    return database;
}

} // namespace

void RegisterOracleSourceDatabases()
{
    // The registry receives the factory function rather than an instance, so each call of it
    // yields a separate database owned by its caller.
    RegisterSourceDatabaseKind({.Kind = ckOracle,
                                .Name = QStringLiteral("Oracle"),
                                .Caption = QStringLiteral("Oracle"),
                                .Factory = CreateOracleDatabase});
}
