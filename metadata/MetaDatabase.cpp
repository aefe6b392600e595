/*
 * Keeps the connection settings of a database or host, creates its child collections on first use
 * and runs the connect and disconnect steps. Connect and Disconnect set a state flag around the
 * virtual DoConnect and DoDisconnect, which loaders extend. Both levels ask for a login through
 * one process-wide handler, the only state here guarded by a mutex. Lookups go from a table name
 * to the table, then to its child collection, then to a field, and return null at the first miss.
 */
#include "metadata/MetaDatabase.h"

#include <mutex>

namespace Meta {

namespace {

std::mutex g_promptLock;
TLoginPromptHandler g_prompt;

/// The installed login prompt for \a name; true (nothing asked) without one.
bool AskLogin(const QString &name, QString &login, QString &password)
{
    TLoginPromptHandler handler;
    {
        // The handler is copied under the lock and called after it is released. A prompt may stay
        // open for long, and a handler that called SetLoginPromptHandler would otherwise deadlock
        // on this non-recursive mutex.
        std::lock_guard<std::mutex> guard(g_promptLock);
        handler = g_prompt;
    }
    if (!handler)
        return true;
    return handler(name, login, password);
}

} // namespace

void SetLoginPromptHandler(TLoginPromptHandler handler)
{
    std::lock_guard<std::mutex> guard(g_promptLock);
    g_prompt = std::move(handler);
}

// ---- TMetaDatabase ----

TMetaDatabase::TMetaDatabase() : TMetaObject(nullptr) {}

// Frees the collections while the TMetaDatabase part is still whole, since they were created with
// a pointer back to it. Derived parts are already gone here, so a virtual call from a child no
// longer reaches a loader's override.
TMetaDatabase::~TMetaDatabase()
{
    m_tables.reset();
    m_reports.reset();
}

// Created on first use, not in the constructor, because a virtual call there would not reach a
// derived CreateTables. The const_cast is needed as the factory is non-const. A loader's factory
// must not return null, since the result is dereferenced at once.
TMetaTables &TMetaDatabase::Tables() const
{
    if (!m_tables)
        m_tables = const_cast<TMetaDatabase *>(this)->CreateTables();
    return *m_tables;
}

TMetaReports &TMetaDatabase::Reports() const
{
    if (!m_reports)
        m_reports = const_cast<TMetaDatabase *>(this)->CreateReports();
    return *m_reports;
}

std::unique_ptr<TMetaTables> TMetaDatabase::CreateTables()
{
    return std::make_unique<TMetaTables>(this);
}

std::unique_ptr<TMetaReports> TMetaDatabase::CreateReports()
{
    return std::make_unique<TMetaReports>(this);
}

bool TMetaDatabase::GetModified() const
{
    // Stops at the first modified part. Asking may create the two collections as a side effect.
    return TMetaObject::GetModified() || Tables().GetModified() || Reports().GetModified();
}

void TMetaDatabase::DoRefresh()
{
    TMetaObject::DoRefresh();
    // Only a collection with pending changes is reloaded here; an unmodified one keeps its
    // contents.
    if (Tables().GetModified())
        Tables().Refresh();
    if (Reports().GetModified())
        Reports().Refresh();
}

void TMetaDatabase::ClearChanges(bool keep)
{
    TMetaObject::ClearChanges(keep);
    Tables().SetModified(false);
    Reports().SetModified(false);
}

void TMetaDatabase::StoreLogin(const QString &host, const QString &login,
                               const QString &password)
{
    // Plain writes, so copying settings adds no property change to the modification list, as
    // SetLogin and SetPassword would.
    m_host = host;
    m_login = login;
    m_password = password;
}

void TMetaDatabase::Assign(const TMetaNamedItem &source)
{
    TMetaObject::Assign(source);
    // A source of another kind contributes only what the base copies; the collections and settings
    // here stay unchanged.
    const auto *s = dynamic_cast<const TMetaDatabase *>(&source);
    if (!s)
        return;
    Tables().Assign(s->Tables());
    Reports().Assign(s->Reports());
    Alias = s->Alias;
    StoreLogin(s->GetHost(), s->GetLogin(), s->GetPassword());
    LoginPrompt = s->LoginPrompt;
    UseTransactions = s->UseTransactions;
    RefreshOnConnect = s->RefreshOnConnect;
}

// Unlike Assign, this leaves tables and reports alone and does not call the base Assign, so the
// name has to be copied here.
void TMetaDatabase::AssignSettings(const TMetaDatabase &source)
{
    Alias = source.Alias;
    Name = source.GetName();
    StoreLogin(source.GetHost(), source.GetLogin(), source.GetPassword());
    LoginPrompt = source.LoginPrompt;
    UseTransactions = source.UseTransactions;
    RefreshOnConnect = source.RefreshOnConnect;
}

void TMetaDatabase::AssignToHost(THost *host) const
{
    if (!host)
        return;
    host->SetHost(GetHost());
    host->SetLogin(GetLogin());
    host->SetPassword(GetPassword());
    host->UseTransactions = UseTransactions;
}

void TMetaDatabase::ApplyToHost(THost *host) const
{
    if (!host)
        return;
    // The state is read before disconnecting, because it decides about reconnecting on both paths
    // below. A host that was not connected only receives the new settings.
    const bool wasConnected = host->GetConnected();
    if (wasConnected)
        host->DoDisconnect();
    try {
        AssignToHost(host);
    } catch (...) {
        // Restores the connection before passing the error on. If this DoConnect throws as well,
        // its exception replaces the first one.
        if (wasConnected)
            host->DoConnect();
        throw;
    }
    if (wasConnected)
        host->DoConnect();
}

void TMetaDatabase::SetHost(const QString &value)
{
    // A changed host is stored without a modification record, unlike a changed login or password.
    if (value != m_host)
        m_host = value;
}

void TMetaDatabase::SetLogin(const QString &value)
{
    if (value == m_login)
        return;
    m_login = value;
    Modify(mkPropertyChanged);
}

void TMetaDatabase::SetPassword(const QString &value)
{
    if (value == m_password)
        return;
    m_password = value;
    Modify(mkPropertyChanged);
}

bool TMetaDatabase::UsesOwners(const TMetaNamedItemCollection *) const
{
    return false;
}

TMetaItemsCollection *TMetaDatabase::GetObjectKindCollection(int) const
{
    // The base reports zero object kinds, so every index is out of range. A loader that overrides
    // GetObjectKindCount must override this too.
    throw EMetaError(QStringLiteral("List index is out of bounds"));
}

bool TMetaDatabase::DoConnect()
{
    if (!LoginPrompt)
        return true;
    // The prompt edits local copies, so a cancelled prompt leaves the stored login and password as
    // they were.
    QString login = GetLogin();
    QString password;
    if (!AskLogin(GetName(), login, password))
        return false;
    // The setters record a property change for each value that differs from the stored one.
    SetLogin(login);
    SetPassword(password);
    return true;
}

bool TMetaDatabase::DoDisconnect()
{
    // Pending changes are discarded, not applied; a caller that wants them must apply them before
    // disconnecting.
    ModifyList.Clear();
    Tables().Clear();
    Reports().Clear();
    return true;
}

bool TMetaDatabase::Connect()
{
    Connecting = true;
    bool result = false;
    try {
        result = DoConnect();
    } catch (...) {
        Connecting = false;
        throw;
    }
    Connecting = false;
    // Reached only when DoConnect returned; after an exception the armed flag keeps its previous
    // value.
    RefreshOnConnectArmed = RefreshOnConnect;
    return result;
}

bool TMetaDatabase::Disconnect()
{
    Disconnecting = true;
    bool result = false;
    try {
        // The callback runs while Disconnecting is set and the collections are still filled. If it
        // throws, DoDisconnect is not called and the contents stay.
        if (OnBeforeDisconnect)
            OnBeforeDisconnect(this);
        result = DoDisconnect();
    } catch (...) {
        Disconnecting = false;
        throw;
    }
    Disconnecting = false;
    return result;
}

TMetaTable *TMetaDatabase::FindTable(const QString &name, bool refreshIfExpired) const
{
    TMetaTable *table = Tables().FindByFullName(name);
    if (table && refreshIfExpired)
        table->RefreshIfExpired();
    return table;
}

TMetaItemsCollection *TMetaDatabase::GetTableCollection(TMetaChildKind kind,
                                                        const QString &tableName,
                                                        bool refreshIfExpired) const
{
    // The table is looked up without refreshing it; refreshIfExpired applies only to the requested
    // child collection.
    TMetaTable *table = FindTable(tableName, false);
    if (!table)
        return nullptr;
    TMetaItemsCollection *c = table->GetCollectionOf(kind);
    if (c && refreshIfExpired)
        c->RefreshIfExpired();
    return c;
}

TMetaFields *TMetaDatabase::GetTableFields(const QString &tableName, bool refreshIfExpired) const
{
    // The unchecked cast relies on GetCollectionOf returning a TMetaFields for the Fields kind; an
    // override in a loader must keep to that. Null passes through unchanged.
    return static_cast<TMetaFields *>(
        GetTableCollection(TMetaChildKind::Fields, tableName, refreshIfExpired));
}

TMetaField *TMetaDatabase::FindField(const QString &tableName, const QString &fieldName,
                                     bool refreshIfExpired) const
{
    TMetaFields *fields = GetTableFields(tableName, refreshIfExpired);
    return fields ? fields->FindByFullName(fieldName) : nullptr;
}

// ---- TManagerDatabase ----

TManagerDatabase::TManagerDatabase() = default;
TManagerDatabase::~TManagerDatabase() = default;

void TManagerDatabase::SetAlias(const QString &value)
{
    if (value != Alias)
        Alias = value;
}

// Shared by Assign and AssignSettings, so a new manager setting has to be added here to be copied
// by either. The to-do items are left out because only Assign copies them.
void TManagerDatabase::CopyManagerSettings(const TManagerDatabase &s)
{
    SQLLog = s.SQLLog;
    AutoConnect = s.AutoConnect;
    MetaLog = s.MetaLog;
    DBFontCharset = s.DBFontCharset;
    ImportDir = s.ImportDir;
    ExportDir = s.ExportDir;
    MetaLogFile = s.MetaLogFile;
    MetaDir = s.MetaDir;
    SQLLogFile = s.SQLLogFile;
    ReportDir = s.ReportDir;
    HTMLDir = s.HTMLDir;
    BackupDir = s.BackupDir;
    ExportLastDir = s.ExportLastDir;
    ImportLastDir = s.ImportLastDir;
    TreeHiddenObjs = s.TreeHiddenObjs;
}

void TManagerDatabase::Assign(const TMetaNamedItem &source)
{
    TMetaDatabase::Assign(source);
    if (const auto *s = dynamic_cast<const TManagerDatabase *>(&source)) {
        CopyManagerSettings(*s);
        m_toDoItems.Assign(s->m_toDoItems);
    }
}

void TManagerDatabase::AssignSettings(const TMetaDatabase &source)
{
    if (const auto *s = dynamic_cast<const TManagerDatabase *>(&source))
        CopyManagerSettings(*s);
    TMetaDatabase::AssignSettings(source);
}

// ---- THost ----

THost::THost() = default;
THost::~THost() = default;

TMetaUsers &THost::Users() const
{
    if (!m_users)
        m_users = const_cast<THost *>(this)->CreateUsers();
    return *m_users;
}

std::unique_ptr<TMetaUsers> THost::CreateUsers()
{
    return std::make_unique<TMetaUsers>(this);
}

void THost::RefreshUsers()
{
    TMetaUsers &users = Users();
    // While Loading is set, TMetaUser::SetName does not mark users as modified, so names read from
    // the server don't look like edits. The flag is reset on the error path too, or later edits
    // would go unnoticed.
    users.Loading = true;
    try {
        users.DoRefresh();
    } catch (...) {
        users.Loading = false;
        throw;
    }
    users.Loading = false;
}

bool THost::DoConnect()
{
    if (!GetLoginPrompt())
        return true;
    QString login = GetLogin();
    QString password;
    if (!AskLogin(GetHost(), login, password))
        return false;
    // The host's setters only store the values; a host has no modification list.
    SetLogin(login);
    SetPassword(password);
    return true;
}

void THost::DoDisconnect()
{
    Users().Clear();
}

void THost::GetDatabaseNames(QStringList &) {}

} // namespace Meta
