/*
 * Adapts the metadata library's SQL Server database to the core model. Settings live in the core
 * object and are written into the library database before it connects. To load a collection, the
 * core asks GetRefreshProvider, which recognises the collection by its address and returns a
 * shared provider; the provider refreshes the library's matching collection and appends copies to
 * the core one. Queries and transactions run on the library's connection, so the object's own
 * query is closed before a new one starts and before any reconnect or disconnect.
 */
#include "connections/msmeta.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/ConnectionKinds.h"
#include "core/meta/DataSet.h"
#include "core/project/ProjectClasses.h"
#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLViews.h"

using namespace Meta;

TSQLFieldType MapMSFieldType(int msFieldType)
{
    // The remainder makes codes that differ by a multiple of 128 map alike: 133 and 5 are both
    // looked up as 5. A code without a case becomes sqlftUnknown and raises no error.
    switch (msFieldType % 128) {
    case msftBigInt: return sqlftBigint;
    case msftInt: return sqlftInteger;
    case msftSmallInt: return sqlftSmallint;
    case msftTinyInt: return sqlftTinyint;
    case msftBit: return sqlftBit;
    case msftDecimal: return sqlftDecimal;
    case msftNumeric: return sqlftNumeric;
    case msftMoney: case msftSmallMoney: return sqlftCurrency;
    case msftFloat: return sqlftFloat;
    case msftReal: return sqlftReal;
    case msftDatetime: case msftSmallDatetime: return sqlftDatetime;
    case msftDate: return sqlftDate;
    case msftChar: return sqlftChar;
    case msftVarChar: return sqlftVarchar;
    case msftText: return sqlftLongvarchar;
    case msftNChar: return sqlftWChar;
    case msftNVarChar: return sqlftWVarchar;
    case msftNText: return sqlftWLongvarchar;
    case msftBinary: case msftImage: return sqlftBinary;
    case msftVarBinary: return sqlftVarbinary;
    case msftCursor: return sqlftCursor;
    case msftSql_variant: return sqlftVariant;
    case msftTable: return sqlftTable;
    case msftTimestamp: return sqlftTimestamp;
    case msUniqueIdentifier: return sqlftGUID;
    case msftSysName: return sqlftSysName;
    case msftXML: return sqlftXml;
    case msftUserDefined: return sqlftUDT;
    default: return sqlftUnknown;
    }
}

namespace {

// ---- Refresh providers ----

TMsSqlDatabase *MsSqlOf(TCoreDatabase *database)
{
    // Gives nullptr for a database of another kind, which the providers test for and answer by
    // loading nothing.
    return qobject_cast<TMsSqlDatabase *>(database);
}

// Refreshes the library's columns, then appends a core field for each. It clears nothing in the
// target, so fields already there stay. With listOnly just the names are filled, and type, size
// and the other attributes keep the defaults of a new field.
void CopyMsFields(TMSFields &columns, bool listOnly, TCoreNamedItemCollection *collection)
{
    if (listOnly)
        columns.RefreshList();
    else
        columns.Refresh();
    auto *fields = dynamic_cast<TCoreFields *>(collection);
    if (!fields)
        return;
    for (int i = 0; i < columns.Count(); ++i) {
        const TMSField *c = columns.GetItem(i);
        TCoreField *f = fields->Add();
        f->Name = c->GetName();
        if (listOnly)
            continue;
        f->FieldType = MapMSFieldType(c->FieldType);
        f->Size = c->Size;
        f->Precision = c->Precision;
        // The library's text counts only when HasDefault() agrees; otherwise the core field gets a
        // null string, its sign for "no default".
        f->DefaultValue = c->HasDefault() ? c->DefaultValue : QString();
        f->NotNull = c->IsNotNull;
        f->TypeName = c->UserType;
        f->AutoIncrement = c->IsIdentity;
        f->Collation = c->Collation;
        f->Comment = c->Comment;
    }
}

/// Lists the names and owners of the library's tables or views anew (a list refresh
/// whatever is asked) into the core collection.
template <class Core, class List>
class TMsNamesProvider : public TRefreshCollectionProvider
{
public:
    using TGetter = List &(*)(TMSDatabase &);
    // The getter is a plain function pointer, so one provider object holds no state of any
    // database and can serve them all; the database comes in with each Refresh.
    explicit TMsNamesProvider(TGetter get) : m_get(get) {}

    void Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        TMsSqlDatabase *db = MsSqlOf(database);
        auto *target = dynamic_cast<Core *>(collection);
        if (!db || !target)
            return;
        List &list = m_get(db->Database());
        list.RefreshList();
        for (int i = 0; i < list.Count(); ++i) {
            auto *item = target->Add();
            item->Name = list.GetItem(i)->GetName();
            // The owner is kept because the column finders need it: with dbo.Orders and
            // sales.Orders both listed, the name alone would not tell which table's columns to
            // load.
            item->NameSpace = list.GetItem(i)->OwnerName;
        }
    }

private:
    TGetter m_get;
};

/// Copies the columns of the library's table or view of the owner's name and schema (none
/// found: no fields, no error).
class TMsFieldsProvider : public TRefreshCollectionProvider
{
public:
    using TFinder = TMSFields *(*)(TMSDatabase &, const QString &, const QString &);
    explicit TMsFieldsProvider(TFinder find) : m_find(find) {}

    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override
    {
        TMsSqlDatabase *db = MsSqlOf(database);
        if (!db || !owner)
            return;
        // Name and NameSpace are the pair that the names provider stored in the item, so an item
        // whose schema was changed or left empty may find no table here.
        if (TMSFields *columns = m_find(db->Database(), owner->Name, owner->NameSpace))
            CopyMsFields(*columns, listOnly, collection);
    }

private:
    TFinder m_find;
};

/// Indexes and foreign keys of SQL Server tables are not loaded into the core model.
class TMsNothingProvider : public TRefreshCollectionProvider
{
public:
    // Adds nothing and raises nothing, so a refresh of these collections succeeds and leaves them
    // as they were.
    void Refresh(TCoreDatabase *, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *) const override
    {
    }
};

const TMsNamesProvider<TCoreTables, TMSTables> g_msTables(
    [](TMSDatabase &d) -> TMSTables & { return d.Tables(); });
const TMsNamesProvider<TCoreViews, TMSViews> g_msViews(
    [](TMSDatabase &d) -> TMSViews & { return d.Views(); });
const TMsFieldsProvider g_msTableFields(
    [](TMSDatabase &d, const QString &name, const QString &schema) -> TMSFields * {
        // Columns may be asked for before the tables were listed, so an empty list is read first.
        // A list with entries is used as it stands: a table created on the server since then is
        // not found until the tables are refreshed. In a database without tables each call lists
        // again.
        if (d.Tables().Count() == 0)
            d.Tables().RefreshList();
        TMSTable *table = d.Tables().FindTable(name, schema);
        return table ? &table->Fields() : nullptr;
    });
const TMsFieldsProvider g_msViewFields(
    [](TMSDatabase &d, const QString &name, const QString &schema) -> TMSFields * {
        // The same on-demand listing as for tables; views have a list of their own, so having the
        // tables loaded does not help here.
        if (d.Views().Count() == 0)
            d.Views().RefreshList();
        TMSView *view = d.Views().FindView(name, schema);
        return view ? &view->Fields() : nullptr;
    });
const TMsNothingProvider g_msNothing;

} // namespace

const TRefreshCollectionProvider *
TMsSqlTable::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // The cast allows the collection accessors to be called from a const method; what they return
    // is just compared by address. A copy of a collection would therefore not be recognised.
    auto *self = const_cast<TMsSqlTable *>(this);
    if (collection == &self->Fields())
        return &g_msTableFields;
    if (collection == &self->Indexes() || collection == &self->ForeignKeys())
        return &g_msNothing;
    return nullptr;
}

const TRefreshCollectionProvider *
TMsSqlView::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    auto *self = const_cast<TMsSqlView *>(this);
    return collection == &self->Fields() ? &g_msViewFields : nullptr;
}

// ---- TMsSqlDatabase ----

TMsSqlDatabase::TMsSqlDatabase(QObject *parent)
    : TCoreDatabase(parent), m_database(std::make_unique<TMSDatabase>())
{
    // With RefreshOnConnect off, connecting does not load the catalog; the providers read the
    // parts that are asked for.
    SetServerKind(ServerKind::SqlServer);
    m_database->LoginPrompt = false;
    m_database->RefreshOnConnect = false;
}

TMsSqlDatabase::~TMsSqlDatabase()
{
    // The query works on the library's connection, so it is closed and destroyed before the
    // disconnect. An exception leaving a destructor would end the program, hence the catch for
    // everything.
    try {
        CloseQuery();
        m_query.reset();
        if (m_database->GetConnected())
            m_database->Disconnect();
    } catch (...) {
        // The library database closes its connection in its own destructor.
    }
}

void TMsSqlDatabase::CloseQuery()
{
    // There is no query object until the first ExecuteQuery, hence the null test. Closing keeps
    // the object, so the pointer ExecuteQuery returned stays valid until the next ExecuteQuery
    // replaces it.
    if (m_query && m_query->Active())
        m_query->Close();
}

// One-way copy: changes to this object's fields reach the library at the next call of this method.
// CommandTimeout 0 becomes 30 for the catalog reads, while 120 stays 120.
void TMsSqlDatabase::ApplyConnectionSettings()
{
    TMSDatabase &d = *m_database;
    d.SetHost(Host);
    d.Name = m_name;
    d.SetPort(Port);
    d.SetLogin(Login);
    d.SetPassword(Password);
    d.WinAuth = WinAuth;
    d.ShowSysObjects = ShowSystemObjects;
    d.LoginTimeout = ConnectionTimeout;
    // Catalog reads keep their own bound unless the project asks for one.
    d.CommandTimeout = CommandTimeout > 0 ? CommandTimeout : 30;
}

bool TMsSqlDatabase::DoConnect()
{
    // The old query and connection go first, so that the new settings are written to a closed
    // database and the connect really uses them.
    CloseQuery();
    if (m_database->GetConnected())
        m_database->Disconnect();
    ApplyConnectionSettings();
    return m_database->Connect();
}

bool TMsSqlDatabase::DoDisconnect()
{
    CloseQuery();
    return m_database->Disconnect();
}

bool TMsSqlDatabase::GetConnected() const
{
    return m_database->GetConnected();
}

int TMsSqlDatabase::GetServerVersion() const
{
    return m_database->GetServerVersion();
}

void TMsSqlDatabase::CopyConnectionTo(TCoreDatabase *target) const
{
    // The base class copies the shared settings for any target; a target of another kind gets no
    // more than those.
    TCoreDatabase::CopyConnectionTo(target);
    if (auto *ms = qobject_cast<TMsSqlDatabase *>(target)) {
        ms->Host = Host;
        ms->Port = Port;
        ms->WinAuth = WinAuth;
        ms->ConnectionTimeout = ConnectionTimeout;
        ms->CommandTimeout = CommandTimeout;
    }
}

std::unique_ptr<TCoreDatabase> TMsSqlDatabase::NewInstance() const
{
    // The new object has no settings and no connection; CopyConnectionTo and CopyObjectsTo fill
    // it.
    return std::make_unique<TMsSqlDatabase>();
}

std::unique_ptr<TCoreTables> TMsSqlDatabase::CreateTables()
{
    // The SQL Server collection makes TMsSqlTable items, and through these the tables' fields find
    // the providers above. A plain TCoreTables would lose that link.
    return std::make_unique<TMsSqlTables>(this);
}

std::unique_ptr<TCoreViews> TMsSqlDatabase::CreateViews()
{
    return std::make_unique<TMsSqlViews>(this);
}

void TMsSqlDatabase::StartTransaction()
{
    // This is the same connection the data sets of ExecuteQuery and CreateQuery run on, so their
    // statements belong to the transaction.
    m_database->Connection().StartTransaction();
}

void TMsSqlDatabase::Commit()
{
    m_database->Connection().Commit();
}

void TMsSqlDatabase::Rollback()
{
    m_database->Connection().Rollback();
}

bool TMsSqlDatabase::InTransaction() const
{
    return m_database->Connection().InTransaction();
}

TDataSet *TMsSqlDatabase::ExecuteQuery(const QString &sql, TQueryFlags flags)
{
    // A streaming query keeps the connection busy, so the previous one has to be closed before the
    // next is created.
    CloseQuery();
    // The time-out is passed as set, without the fallback of the catalog reads: with
    // CommandTimeout 0 those get 30 and this query gets 0.
    m_query = m_database->Connection().CreateDataSet(sql, CommandTimeout, flags);
    m_query->Name = QStringLiteral("query");
    m_query->Open();
    return m_query.get();
}

std::unique_ptr<TDataSet> TMsSqlDatabase::CreateQuery(const QString &sql, TQueryFlags flags)
{
    // The data set is returned unopened and belongs to the caller. It uses this object's
    // connection, so it must not be used after this object is gone, and ExecuteQuery does not
    // close it.
    return m_database->Connection().CreateDataSet(sql, CommandTimeout, flags);
}

void TMsSqlDatabase::CopyObjectsTo(TCoreDatabase *target)
{
    TCoreDatabase::CopyObjectsTo(target);
    if (auto *ms = qobject_cast<TMsSqlDatabase *>(target)) {
        // The library's lists are copied too, because the column finders search there. The copy
        // can then find its tables without listing them on the server again.
        ms->m_database->Tables().Assign(m_database->Tables());
        ms->m_database->Views().Assign(m_database->Views());
    }
}

QStringList TMsSqlDatabase::GetDatabaseNames()
{
    QStringList list = TCoreDatabase::GetDatabaseNames();
    // An open connection is used and left open. Otherwise one is made for the listing and dropped
    // afterwards, so the caller finds the state it had.
    const bool wasConnected = m_database->GetConnected();
    if (!wasConnected) {
        ApplyConnectionSettings();
        // Just the library's name is cleared, so that the login does not depend on a database that
        // may not exist; m_name stays and is written back by the next ApplyConnectionSettings.
        m_database->Name.clear();   // the login's default database
    }
    QStringList names;
    m_database->GetDatabaseList(names);
    if (!wasConnected)
        m_database->Disconnect();
    return list + names;
}

void TMsSqlDatabase::CreateDatabase()
{
    if (!m_database->GetConnected()) {
        ApplyConnectionSettings();
        m_database->Name.clear();   // the server's default database
        m_database->Connect();
    }
    // The name comes from m_name, since the library's own may have just been cleared. Quoting
    // keeps a name such as My Data one identifier: CREATE DATABASE [My Data].
    m_database->ExecSQL(QStringLiteral("CREATE DATABASE ") + QuoteName(m_name));
}

const TRefreshCollectionProvider *
TMsSqlDatabase::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    auto *self = const_cast<TMsSqlDatabase *>(this);
    if (collection == &self->Tables())
        return &g_msTables;
    if (collection == &self->Views())
        return &g_msViews;
    return nullptr;
}

// ---- Registration ----

namespace {

// Copies the settings and does not connect. The password is decoded here, so the database object
// holds it in plain form; DBName is taken as a server-side name.
std::unique_ptr<TCoreDatabase> CreateMsSqlDatabase(const TDatabaseConnectionInfo &info)
{
    auto database = std::make_unique<TMsSqlDatabase>();
    database->Host = info.Host;
    database->Port = info.Port;
    database->WinAuth = info.UseSpecAuth;
    database->SetName(info.DBName);
    database->Login = info.Login;
    database->Password = info.PlainPassword();
    database->ConnectionTimeout = info.ConnectTimeout;
    database->CommandTimeout = info.CommandTimeout;
    return database;
}

} // namespace

void RegisterMsSqlSourceDatabases()
{
    // Name is what saved projects hold, so changing it would make them fail as an unknown
    // connection type. Available stays nullptr because the factory is enough, and DBNameIsFile
    // stays false, so DBName is never resolved against the project's folder.
    RegisterSourceDatabaseKind({.Kind = ckSQLServer,
                                .Name = QStringLiteral("SQLServer"),
                                .Caption = QStringLiteral("SQL Server"),
                                .Factory = CreateMsSqlDatabase});
}
