/*
 * Puts the core's source-database interface on top of the metadata library's MySQL database.
 * Connection settings, including those for an SSH tunnel, are kept in the core object and pushed
 * into the library database before it connects, lists databases or creates one. Tables, views and
 * columns travel through shared providers, chosen by the address of the collection being
 * refreshed, from the library's collections into the core's. One data set, made with the object,
 * is reused by each ExecuteQuery call, while CreateQuery makes separate ones on the same
 * connection.
 */
#include "connections/mymeta.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/ConnectionKinds.h"
#include "core/project/ProjectClasses.h"
#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "metadata/mysql/MySQLFields.h"
#include "metadata/mysql/MySQLHost.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLViews.h"

using namespace Meta;

// Looks at the base type alone; signedness and the exact type text are copied separately by
// CopyFields. A type without a case becomes sqlftUnknown, with no error.
TSQLFieldType MapMyFieldType(int myFieldType)
{
    switch (myFieldType) {
    case myftTinyInt: return sqlftTinyint;
    case myftSmallInt: return sqlftSmallint;
    // MEDIUMINT goes up to 8388607, far past the 32767 of a smallint, so it takes the next wider
    // core type. YEAR is a plain number such as 2024 and is read as one.
    case myftMediumInt: case myftInteger: case myftYear: return sqlftInteger;
    case myftBigInt: return sqlftBigint;
    case myftFloat: return sqlftFloat;
    case myftDouble: return sqlftDouble;
    case myftDecimal: return sqlftDecimal;
    case myftDate: return sqlftDate;
    case myftDateTime: return sqlftDatetime;
    case myftTimestamp: return sqlftTimestamp;
    case myftTime: return sqlftTime;
    // ENUM and SET values are read as their text, so they count as character columns.
    case myftChar: case myftEnum: case myftSet: case myftGeometry: return sqlftChar;
    case myftVarChar: return sqlftVarchar;
    case myftTinyBlob: case myftBlob: case myftMediumBlob: case myftLongBlob:
        return sqlftLongvarbinary;
    case myftTinyText: case myftText: case myftMediumText: case myftLongText:
        return sqlftLongvarchar;
    case myftBinary: return sqlftBinary;
    case myftVarBinary: return sqlftVarbinary;
    case myftBit: return sqlftBit;
    case myftBoolean: return sqlftBoolean;
    default: return sqlftUnknown;
    }
}

namespace {

// ---- Refresh providers ----

TMySqlDatabase *MySqlOf(TCoreDatabase *database)
{
    // The result is nullptr when the database is of another kind; the providers then return
    // without touching the collection.
    return qobject_cast<TMySqlDatabase *>(database);
}

// Reads the columns anew from the server side of the library and appends them to the core fields
// without clearing what is there. In a list refresh the loop stops at the name, because the
// details were not asked for and are not to be relied on.
void CopyFields(TMyFields &columns, bool listOnly, TCoreNamedItemCollection *collection)
{
    if (listOnly)
        columns.RefreshList();
    else
        columns.Refresh();
    // A collection of another type ends the copy quietly, though the library's own columns have
    // been refreshed by then.
    auto *fields = dynamic_cast<TCoreFields *>(collection);
    if (!fields)
        return;
    for (int i = 0; i < columns.Count(); ++i) {
        const TMyField *c = columns.GetItem(i);
        TCoreField *f = fields->Add();
        f->Name = c->GetName();
        if (listOnly)
            continue;
        f->FieldType = MapMyFieldType(c->GetFieldType());
        f->Size = c->Size;
        f->Precision = c->Precision;
        // The library's NULL-default marker means "no default" to the core model.
        f->DefaultValue = c->GetDefaultValue() == MyNullDefault() ? QString()
                                                                  : c->GetDefaultValue();
        f->NotNull = c->GetFlags().Has(myffNotNull);
        f->AutoIncrement = c->GetFlags().Has(myffAutoIncrement);
        // The mapped type does not show this: a BIGINT UNSIGNED maps to sqlftBigint like a signed
        // one, yet its values reach 18446744073709551615, twice the signed range.
        f->Unsigned = c->GetFlags().Has(myffUnsigned);
        f->TypeName = c->GetTypeText();
        f->Domain.clear();
        f->Collation = c->GetCollation();
        f->Comment = c->GetComment();
    }
}

/// Lists the names of the library's tables or views anew (a list refresh whatever is asked)
/// into the core collection.
template <class Core, class List>
class TNamesProvider : public TRefreshCollectionProvider
{
public:
    using TGetter = List &(*)(TMyDatabase &);
    // Captureless lambdas convert to this pointer type, which lets the providers be constants
    // shared by the databases of this kind.
    explicit TNamesProvider(TGetter get) : m_get(get) {}

    void Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        TMySqlDatabase *db = MySqlOf(database);
        auto *target = dynamic_cast<Core *>(collection);
        if (!db || !target)
            return;
        List &list = m_get(db->Database());
        // Reading the list each time lets new and dropped tables show up. Items get a name and no
        // NameSpace, as the column finders below search by name alone.
        list.RefreshList();
        for (int i = 0; i < list.Count(); ++i)
            target->Add()->Name = list.GetItem(i)->GetName();
    }

private:
    TGetter m_get;
};

/// Copies the columns of the library's table or view of the owner's name (none found: no
/// fields, no error).
class TFieldsProvider : public TRefreshCollectionProvider
{
public:
    using TFinder = TMyFields *(*)(TMyDatabase &, const QString &);
    explicit TFieldsProvider(TFinder find) : m_find(find) {}

    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override
    {
        TMySqlDatabase *db = MySqlOf(database);
        if (!db || !owner)
            return;
        // The returned pointer refers to a collection inside the library database and is used at
        // once, not stored, since a later list refresh could replace the table behind it.
        if (TMyFields *columns = m_find(db->Database(), owner->Name))
            CopyFields(*columns, listOnly, collection);
    }

private:
    TFinder m_find;
};

/// Indexes and foreign keys of MySQL tables are not loaded into the core model.
class TNothingProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *) const override
    {
    }
};

const TNamesProvider<TCoreTables, TMyTables> g_tables(
    [](TMyDatabase &d) -> TMyTables & { return d.Tables(); });
const TNamesProvider<TCoreViews, TMyViews> g_views(
    [](TMyDatabase &d) -> TMyViews & { return d.Views(); });
// The finder does not refresh the table list itself. A name FindTable does not know gives nullptr,
// and the core field collection then stays without new fields.
const TFieldsProvider g_tableFields([](TMyDatabase &d, const QString &name) -> TMyFields * {
    TMyTable *table = d.Tables().FindTable(name);
    return table ? &table->Fields() : nullptr;
});
const TFieldsProvider g_viewFields([](TMyDatabase &d, const QString &name) -> TMyFields * {
    TMyView *view = d.Views().FindView(name);
    return view ? &view->Fields() : nullptr;
});
const TNothingProvider g_nothing;

// Both query paths call this before the data set is opened, so the flags are in place when the
// statement runs.
void ApplyFlags(TMariaDBDataSet &ds, TQueryFlags flags)
{
    ds.SetQueryFlags(int(flags));
}

} // namespace

const TRefreshCollectionProvider *
TMySqlTable::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // The accessors are reached through a non-const pointer, but nothing is changed: their
    // addresses tell which collection is being asked about. Indexes and foreign keys get the
    // provider that does nothing, and an unknown collection gets nullptr.
    auto *self = const_cast<TMySqlTable *>(this);
    if (collection == &self->Fields())
        return &g_tableFields;
    if (collection == &self->Indexes() || collection == &self->ForeignKeys())
        return &g_nothing;
    return nullptr;
}

const TRefreshCollectionProvider *
TMySqlView::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    auto *self = const_cast<TMySqlView *>(this);
    return collection == &self->Fields() ? &g_viewFields : nullptr;
}

// ---- TMySqlDatabase ----

TMySqlDatabase::TMySqlDatabase(QObject *parent)
    : TCoreDatabase(parent), m_database(std::make_unique<TMyDatabase>())
{
    SetServerKind(ServerKind::MySQL);
    m_database->LoginPrompt = false;
    m_database->RefreshOnConnect = false;
    // The data set is bound to the library's connection and lives as long as this object.
    // DoConnect, DoDisconnect and ExecuteQuery rely on that and use it without a null test.
    m_query = std::make_unique<TMariaDBDataSet>(m_database->Connection());
}

TMySqlDatabase::~TMySqlDatabase()
{
    // Query first, connection second: the data set must be gone before the connection it reads
    // from is closed. Errors from either step stay inside the destructor, where they would
    // otherwise end the program.
    try {
        if (m_query && m_query->Active())
            m_query->Close();
        m_query.reset();
        if (m_database->GetConnected())
            m_database->Disconnect();
    } catch (...) {
        // The library database closes its connection and tunnel in its own destructor.
    }
}

void TMySqlDatabase::ApplyConnectionSettings()
{
    TMyDatabase &d = *m_database;
    d.SetHost(Host);
    // A port that is empty or just blanks becomes 3306; any other text, such as 3307, is passed on
    // unchanged.
    d.SetPort(Port.trimmed().isEmpty() ? QStringLiteral("3306") : Port);
    d.SetName(m_name);
    d.SetLogin(Login);
    d.SetPassword(Password);
    d.Compress = Compress;
    d.ConnectTimeout = ConnectionTimeout;
    d.DBConnectionType = UseSSH ? dbctSSH : dbctDirect;
    d.SSHHost = SSHHost;
    // A blank SSH port is not written, so the library's present value stays in force.
    if (!SSHPort.trimmed().isEmpty())
        d.SSHPort = SSHPortNumber(SSHPort);
    d.SSHLogin = SSHLogin;
    d.SSHPassword = SSHPassword;
    d.SSHUseKeyFile = SSHUseKey;
    d.SSHKeyFile = SSHKeyFile;
}

bool TMySqlDatabase::DoConnect()
{
    // An open result still belongs to the old session, so it is closed before the settings change
    // and the library connects.
    if (m_query->Active())
        m_query->Close();
    ApplyConnectionSettings();
    return m_database->Connect();
}

bool TMySqlDatabase::DoDisconnect()
{
    if (m_query->Active())
        m_query->Close();
    return m_database->Disconnect();
}

bool TMySqlDatabase::GetConnected() const
{
    return m_database->GetConnected();
}

int TMySqlDatabase::GetServerVersion() const
{
    return m_database->ServerVersion;
}

void TMySqlDatabase::CopyConnectionTo(TCoreDatabase *target) const
{
    // The base part is copied for a target of any kind; host, port and compression follow just
    // when the target is a MySQL database too.
    TCoreDatabase::CopyConnectionTo(target);
    if (auto *my = qobject_cast<TMySqlDatabase *>(target)) {
        my->Host = Host;
        my->Port = Port;
        my->Compress = Compress;
    }
}

std::unique_ptr<TCoreDatabase> TMySqlDatabase::NewInstance() const
{
    // Starts blank and unconnected, ready for CopyConnectionTo and CopyObjectsTo.
    return std::make_unique<TMySqlDatabase>();
}

std::unique_ptr<TCoreTables> TMySqlDatabase::CreateTables()
{
    // These tables create TMySqlTable items, whose GetRefreshProvider leads to the column provider
    // above.
    return std::make_unique<TMySqlTables>(this);
}

std::unique_ptr<TCoreViews> TMySqlDatabase::CreateViews()
{
    return std::make_unique<TMySqlViews>(this);
}

void TMySqlDatabase::StartTransaction()
{
    // The transaction covers statements of both ExecuteQuery and CreateQuery, since their data
    // sets share this connection.
    m_database->Connection().StartTransaction();
}

void TMySqlDatabase::Commit()
{
    m_database->Connection().Commit();
}

void TMySqlDatabase::Rollback()
{
    m_database->Connection().Rollback();
}

bool TMySqlDatabase::InTransaction() const
{
    return m_database->Connection().InTransaction();
}

TDataSet *TMySqlDatabase::ExecuteQuery(const QString &sql, TQueryFlags flags)
{
    // Flags and SQL text are replaced on the same data set, so the previous result has to be
    // closed first. Callers get the same pointer each time, and rows of an earlier call are no
    // longer readable through it.
    if (m_query->Active())
        m_query->Close();
    ApplyFlags(*m_query, flags);
    m_query->Name = QStringLiteral("query");
    m_query->SetSQL(sql);
    m_query->Open();
    return m_query.get();
}

std::unique_ptr<TDataSet> TMySqlDatabase::CreateQuery(const QString &sql, TQueryFlags flags)
{
    // A separate, unopened data set that the caller owns. It refers to this object's connection
    // and so must be released before this object is destroyed.
    auto ds = std::make_unique<TMariaDBDataSet>(m_database->Connection());
    ApplyFlags(*ds, flags);
    ds->SetSQL(sql);
    return ds;
}

void TMySqlDatabase::CopyObjectsTo(TCoreDatabase *target)
{
    TCoreDatabase::CopyObjectsTo(target);
    if (auto *my = qobject_cast<TMySqlDatabase *>(target)) {
        // Column look-ups search the library's collections, not the core's, so the copy needs both
        // to find the tables it was given.
        my->m_database->Tables().Assign(m_database->Tables());
        my->m_database->Views().Assign(m_database->Views());
    }
}

QStringList TMySqlDatabase::GetDatabaseNames()
{
    QStringList list = TCoreDatabase::GetDatabaseNames();
    // The helper below receives just the library database, so the current settings must be in it
    // first. The server's names go into the list that already holds the base class's.
    ApplyConnectionSettings();
    RunOnTemporaryHost(*m_database, [&](TMyHost &host) { host.GetDatabaseNames(list); });
    return list;
}

void TMySqlDatabase::CreateDatabase()
{
    // CreateOnServer takes no arguments: the new database's name and the login come from the
    // settings written here.
    ApplyConnectionSettings();
    m_database->CreateOnServer();
}

const TRefreshCollectionProvider *
TMySqlDatabase::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // Recognises this object's own table and view collections by address and answers nullptr for
    // anything else.
    auto *self = const_cast<TMySqlDatabase *>(this);
    if (collection == &self->Tables())
        return &g_tables;
    if (collection == &self->Views())
        return &g_views;
    return nullptr;
}

// ---- Registration ----

namespace {

std::unique_ptr<TCoreDatabase> CreateMySqlDatabase(const TDatabaseConnectionInfo &info)
{
    auto database = std::make_unique<TMySqlDatabase>();
    database->Host = info.Host;
    // A blank port leaves the object's initial value alone; should that be blank as well,
    // ApplyConnectionSettings supplies 3306.
    if (!info.Port.trimmed().isEmpty())
        database->Port = info.Port;
    database->SetName(info.DBName);
    database->Login = info.Login;
    database->Password = info.PlainPassword();
    database->ConnectionTimeout = info.ConnectTimeout;
    database->CommandTimeout = info.CommandTimeout;
    database->SetSSHEnable(info.SSHEnable);
    database->SetSSHHost(info.SSHHost);
    database->SetSSHPort(info.SSHPort);
    database->SetSSHLogin(info.SSHLogin);
    database->SetSSHPassword(info.PlainSSHPassword());
    // The key file is taken as the info states it. A relative path has to be resolved before this
    // point, as CreateSourceDatabaseIn does on its copy of the info.
    database->SetSSHPrivateKey(info.SSHPrivateKey);
    database->SetSSHKeyAuth(info.SSHKeyAuth);
    return database;
}

} // namespace

void RegisterMySQLSourceDatabases()
{
    // Projects store Name, so it has to stay the same for saved ones to open. With no Available
    // function the kind counts as runnable once its factory is set, and DBName is treated as a
    // database name, not a file.
    RegisterSourceDatabaseKind({.Kind = ckMySQL,
                                .Name = QStringLiteral("MySQL"),
                                .Caption = QStringLiteral("MySQL"),
                                .Factory = CreateMySqlDatabase});
}
