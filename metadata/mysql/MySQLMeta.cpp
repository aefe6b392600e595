/*
 * Connects one MySQL or MariaDB database, learns facts about its server and turns recorded changes
 * into DDL that runs there. DoConnect sets the server version right after opening, because the
 * Supports tests that decide on transactions, collations and the session reads depend on it.
 * Catalog reads go through ForEachRow, the OpenMyQuery and CloseMyQuery pair or LoadMyCollection;
 * they share the connection and its transaction state, and a transaction that was open before a
 * read is left open. Edits collect in change lists until ApplyChanges sends them through
 * ExecScript or, for a new database, through a temporary host.
 */
#include "metadata/mysql/MySQLMeta.h"

#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mysql/MySQLCollations.h"
#include "metadata/mysql/MySQLEvents.h"
#include "metadata/mysql/MySQLHost.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLRoutines.h"
#include "metadata/mysql/MySQLTableOptions.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLTriggers.h"
#include "metadata/mysql/MySQLUDFs.h"
#include "metadata/mysql/MySQLViews.h"

namespace Meta {

namespace {

QString Crlf()
{
    return QStringLiteral("\r\n");
}

// Guards the catalog helpers: a null or closed database raises EMyMetaError before any statement
// is sent. The message falls back to an empty name, so a null pointer is not dereferenced while
// the error is built.
TMyDatabase *CheckOpen(TMyDatabase *database)
{
    if (!database || !database->GetConnected())
        throw EMyMetaError(QStringLiteral("Database '%1' is not assigned or not opened.")
                               .arg(database ? database->GetName() : QString()));
    return database;
}

/// Starts a transaction for a catalog read when the database uses them and none is open;
/// true when it started one.
bool StartIfNeeded(TMyDatabase *db)
{
    if (db->InTransaction() || !db->UseTransactions || !db->SupportsTransactions())
        return false;
    db->SetTransactionActive(true);
    return true;
}

// Commits only what the matching StartIfNeeded began, so a transaction the caller already had
// stays open. The connection is asked again because it may have been lost during the read.
void EndIfStarted(TMyDatabase *db, bool started)
{
    if (started && db->GetConnected() && db->InTransaction())
        db->SetTransactionActive(false);
}

// Prepares the data set on the database's own connection but does not open it; the callers open it
// inside their transaction and own the result.
std::unique_ptr<TMariaDBDataSet> CatalogQuery(TMyDatabase *db, const QString &statement)
{
    auto ds = std::make_unique<TMariaDBDataSet>(db->Connection());
    ds->Streamed = false;   // rows read whole: a row reader may run statements of its own
    ds->Name = QStringLiteral("catalog");
    ds->SetSQL(statement);
    return ds;
}

} // namespace

// The localized text must keep both placeholders. The two-argument form of arg fills them in one
// pass, so a %2 inside an object name is not taken for a placeholder.
EMySQLMetaRefreshFail::EMySQLMetaRefreshFail(const QString &objectName,
                                             const QString &databaseName)
    : Exception(GetLocalizedMetaText(QStringLiteral("idsMetaRefreshFailFmt"),
                                     QStringLiteral("Can't find object %1 in the %2 database."))
                    .arg(objectName, databaseName))
{
}

// Skips to the next run of digits up to three times and ignores whatever stands between or after
// them. "10.4.12-MariaDB" gives (10 * 100 + 4) * 100 + 12 = 100412. A text that ends early leaves
// the remaining parts at zero, and each part needs to stay below 100 for versions to compare in
// order.
int ParseMyVersion(const QString &text)
{
    int parts[3] = {0, 0, 0};
    qsizetype i = 0;
    for (int k = 0; k < 3; ++k) {
        while (i < text.size() && !text.at(i).isDigit())
            ++i;
        if (i >= text.size())
            break;
        int v = 0;
        while (i < text.size() && text.at(i).isDigit()) {
            v = v * 10 + text.at(i).digitValue();
            ++i;
        }
        parts[k] = v;
    }
    return (parts[0] * 100 + parts[1]) * 100 + parts[2];
}

QString QuoteMyName(const QString &name, const TMetaDatabase *database)
{
    // The cast yields null for a null database and for one of another kind; both get the name back
    // unquoted.
    const auto *db = dynamic_cast<const TMyDatabase *>(database);
    if (!db || !db->UseQuotes)
        return name;
    return QuoteMySQLName(name, db->ServerVersion);
}

// Foreign-key names need a newer server than other names do: at version 32345 QuoteMyName quotes,
// while this returns the name as it is. The same happens while ServerVersion is 0, since
// SupportsFKQuotes is then false.
QString QuoteMyFKName(const QString &name, const TMetaDatabase *database)
{
    const auto *db = dynamic_cast<const TMyDatabase *>(database);
    if (!db || !db->UseQuotes || !db->SupportsFKQuotes())
        return name;
    return QuoteMySQLName(name, db->ServerVersion);
}

// ---- TMyDatabase: construction and settings ----

TMyDatabase::TMyDatabase()
    : m_connection(std::make_unique<TMariaDBConnection>()),
      m_views(std::make_unique<TMyViews>(this)),
      m_procedures(std::make_unique<TMyProcedures>(this)),
      m_functions(std::make_unique<TMyFunctions>(this)),
      m_events(std::make_unique<TMyEvents>(this)),
      m_triggerList(std::make_unique<TMyTriggerList>(this)),
      m_collations(std::make_unique<TMyCollations>(this)),
      m_performanceOptions(std::make_unique<TMyPerformanceOptions>())
{
    StoreLogin(QStringLiteral("localhost"), QStringLiteral("root"), QString());
    m_udfs = CreateUDFs();
}

std::unique_ptr<TMyUDFs> TMyDatabase::CreateUDFs()
{
    return std::make_unique<TMyUDFs>(this);
}

TMyTriggers *TMyDatabase::GetTableTriggers(const QString &tableName, bool refresh)
{
    TMyTable *table = Tables().FindTable(tableName);
    if (!table)
        return nullptr;
    if (refresh)
        table->Triggers().Refresh();
    return &table->Triggers();
}

TMyDatabase::~TMyDatabase()
{
    // A commit that throws skips the Close inside this block, which is why Close is called once
    // more after it. No exception may leave a destructor, or the program would terminate.
    try {
        if (GetConnected()) {
            if (InTransaction() && UseTransactions)
                m_connection->Commit();
            m_connection->Close();
        }
    } catch (...) {
        // Nothing to report from a destructor; the connection is closed below.
    }
    m_connection->Close();
    ReleaseTunnelHeld();
    // The collections were built with a pointer to this database, so they are destroyed here,
    // while the object and its connection member still exist.
    m_views.reset();
    m_procedures.reset();
    m_functions.reset();
    m_events.reset();
    m_udfs.reset();
    m_triggerList.reset();
    m_collations.reset();
}

TMyTables &TMyDatabase::Tables() const
{
    // The unchecked cast relies on CreateTables, which makes a TMyTables; an override in a derived
    // class has to return that type or one derived from it.
    return static_cast<TMyTables &>(TMetaDatabase::Tables());
}

std::unique_ptr<TMetaTables> TMyDatabase::CreateTables()
{
    return std::make_unique<TMyTables>(this);
}

void TMyDatabase::SetPerformanceOptions(const TMyPerformanceOptions &value)
{
    m_performanceOptions->Assign(value);
}

// ---- TMyTunnelSettings ----

int MyPortNumber(const QString &port)
{
    bool ok = false;
    const int value = port.trimmed().toInt(&ok);
    if (!ok || value <= 0 || value > 65535)
        throw EMyMetaError(QStringLiteral("'%1' is not a valid port number of the MySQL server")
                               .arg(port));
    return value;
}

// SSH and HTTP are two views of the single field DBConnectionType, so turning one on turns the
// other off. Turning off the one that is not in use changes nothing: SetUseHttp(false) leaves an
// SSH connection as it is.
void TMyTunnelSettings::SetUseSSH(bool value)
{
    if (value)
        DBConnectionType = dbctSSH;
    else if (DBConnectionType == dbctSSH)
        DBConnectionType = dbctDirect;
}

void TMyTunnelSettings::SetUseHttp(bool value)
{
    if (value)
        DBConnectionType = dbctHTTP;
    else if (DBConnectionType == dbctHTTP)
        DBConnectionType = dbctDirect;
}

void TMyTunnelSettings::CopyTunnelSettings(const TMyTunnelSettings &s)
{
    DBConnectionType = s.DBConnectionType;
    HttpProxy = s.HttpProxy;
    SSHHost = s.SSHHost;
    SSHLogin = s.SSHLogin;
    SSHPassword = s.SSHPassword;
    SSHKeyFile = s.SSHKeyFile;
    SSHKeyPassphrase = s.SSHKeyPassphrase;
    SSHPort = s.SSHPort;
    SSHUseKeyFile = s.SSHUseKeyFile;
    ConnectTimeout = s.ConnectTimeout;
}

bool TMyTunnelSettings::SameSSH(const TMyTunnelSettings &o) const
{
    return SSHHost == o.SSHHost && SSHPort == o.SSHPort && SSHLogin == o.SSHLogin
           && SSHPassword == o.SSHPassword && SSHKeyFile == o.SSHKeyFile
           && SSHUseKeyFile == o.SSHUseKeyFile;
}

void TMyTunnelSettings::ReleaseTunnelHeld()
{
    // The port doubles as the mark that a tunnel reference is held. Setting it to 0 makes a
    // repeated call do nothing, which matters because both DoDisconnect and the destructor come
    // through here.
    if (TunnelLocalPort != 0) {
        ReleaseTunnel(TunnelLocalPort);
        TunnelLocalPort = 0;
    }
}

// ---- TMyDatabase: settings ----

void TMyDatabase::SetName(const QString &value)
{
    TManagerDatabase::SetName(value);
}

bool TMyDatabase::GetConnected() const
{
    return m_connection->Connected();
}

QString TMyDatabase::GetQuoteFormat() const
{
    // Before a connection the version is not known, so back-quotes are assumed. They are dropped
    // only when quoting is switched off or a connected server is older than 3.23.6.
    if (!UseQuotes || (GetConnected() && ServerVersion < 32306))
        return QStringLiteral("%s");
    return QStringLiteral("`%s`");
}

bool TMyDatabase::SupportsTransactions() const
{
    // ServerVersion is 0 until the first connection, so this is false until then, and code that
    // asks it earlier runs without a transaction.
    return DBConnectionType != dbctHTTP && AtLeast(32315);
}

bool TMyDatabase::InTransaction() const
{
    return GetConnected() && m_connection->InTransaction();
}

// Does nothing when the wanted state is already there. Switching off commits; this method has no
// way to roll back.
void TMyDatabase::SetTransactionActive(bool value)
{
    if (value) {
        if (!InTransaction())
            m_connection->StartTransaction();
    } else if (InTransaction()) {
        m_connection->Commit();
    }
}

void TMyDatabase::PingServer()
{
    m_connection->Ping();
}

void TMyDatabase::TryPing()
{
    // A failed ping is ignored here because the statement that follows reports a lost connection
    // itself.
    try {
        // A connection that streams rows is busy, not lost.
        if (!m_connection->StreamOwner())
            PingServer();
    } catch (...) {
    }
}

// Has to run before the client connection opens. Under SSH it needs TunnelLocalPort, so the tunnel
// must have been acquired first.
void TMyDatabase::ApplyClientSettings()
{
    TMariaDBSettings &s = m_connection->Settings;
    s.Charset = ClientCharset;
    s.User = GetLogin();
    s.Password = GetPassword();
    s.Database = GetName();
    s.Compress = Compress;
    s.ConnectTimeout = ConnectTimeout;
    if (DBConnectionType == dbctSSH) {
        // The tunnel listens on 127.0.0.1 only ("localhost" could mean another address).
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = TunnelLocalPort;
        return;
    }
    // Only this direct path checks the port text, so a bad port raises EMyMetaError here, while
    // under SSH the number of the local tunnel end is used.
    s.Host = GetHost();
    s.Port = MyPortNumber(m_port);
}

QString TMyDatabase::QuoteLiteral(const QString &text) const
{
    if (GetConnected())
        return m_connection->QuoteString(text);
    return u'\'' + EscapeMyString(text) + u'\'';
}

// Escapes in two layers: first for LIKE, then for the string literal. The text a_b becomes the
// pattern a\_b, and where backslash is an escape character in literals the result is 'a\\_b',
// which matches a_b but not axb.
QString TMyDatabase::LikeLiteral(const QString &text) const
{
    QString pattern;
    pattern.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'_' || c == u'%' || c == u'\\')
            pattern += u'\\';
        pattern += c;
    }
    return QuoteLiteral(pattern);
}

// ---- Connecting ----

bool TMyDatabase::DoConnect()
{
    if (!TManagerDatabase::DoConnect())
        return false;
    try {
        // An earlier tunnel reference is given back before a new one is taken, so that repeated
        // connects do not pile up references. This must come before ApplyClientSettings, which
        // reads the tunnel's local port.
        if (DBConnectionType == dbctSSH) {
            ReleaseTunnelHeld();
            AcquireTunnel(*this, GetHost(), m_port);
        }
        UseInformationSchemaRoutines = false;
        m_connection->Close();
        ApplyClientSettings();
        m_connection->Open();
        ServerVersionText = m_connection->ServerVersionText();
        // The tests below compare against this number, so it has to be set before quoting,
        // transactions or collations are decided.
        ServerVersion = ParseMyVersion(ServerVersionText);
        UseQuotes = UseQuotes && SupportsQuotes();
        // Opened before the catalog reads, so those run inside this transaction instead of
        // starting their own. It stays open after connecting, and later statements join it.
        if (UseTransactions && SupportsTransactions())
            m_connection->StartTransaction();
        if (SupportsCollations())
            m_collations->Refresh();
        ReadSessionFacts();
    } catch (...) {
        // An error while closing is swallowed so that the rethrow below passes on the failure that
        // stopped the connect.
        try {
            m_connection->Close();
        } catch (...) {
        }
        if (DBConnectionType == dbctSSH)
            ReleaseTunnelHeld();
        throw;
    }
    return true;
}

// Gathers what the rest of the class needs to know about the session. The variable facts are reset
// first, so that a variable the server does not report cannot keep its value from an earlier
// connection.
void TMyDatabase::ReadSessionFacts()
{
    ServerDatabaseName = GetName();
    DatabaseCharset.clear();
    DatabaseCollation.clear();
    LowerCaseTableNames = false;
    bool foldingSeen = false;
    QString compileOs;
    bool compileOsSeen = false;
    // One pass over the variables for every fact of the session.
    ForEachRow(this, QStringLiteral("SHOW VARIABLES;"), [&](TDataSet &row) {
        const QString name = row.Field(0)->AsString();
        const QString value = row.Field(1)->AsString();
        if (!foldingSeen && name.trimmed().toLower() == u"lower_case_table_names") {
            foldingSeen = true;
            // Only "1" or "ON" counts as folding; a value of "2" leaves the flag false. The first
            // row with this name decides.
            LowerCaseTableNames = value == u"1" || value.toUpper() == u"ON";
        } else if (name == u"version_compile_os") {
            compileOsSeen = true;
            compileOs = value.toLower();
        } else if (name.compare(u"character_set_database", Qt::CaseInsensitive) == 0) {
            DatabaseCharset = value;
        } else if (name.compare(u"collation_database", Qt::CaseInsensitive) == 0) {
            DatabaseCollation = value;
        }
    });
    Tables().FoldNames = LowerCaseTableNames;
    ServerOS = 0;
    // The compile variable is preferred; without it the version text is searched. "Linux" from the
    // variable gives 1, and a version text such as "4.0.20-nt-log" gives 2. With no match the
    // system stays unknown, 0.
    const QString probe = compileOsSeen ? compileOs : ServerVersionText.toLower();
    if (probe.contains(compileOsSeen ? QStringLiteral("win32") : QStringLiteral("-nt-")))
        ServerOS = 2;
    else if (probe.contains(u"linux"))
        ServerOS = 1;
    Engines.clear();
    if (SupportsShowEngines()) {
        ForEachRow(this, QStringLiteral("SHOW ENGINES;"), [&](TDataSet &row) {
            const QString state = row.Field(1)->AsString();
            // The default engine is marked DEFAULT instead of YES, so both words count as
            // available, and the DEFAULT row also sets DefaultEngine. Engines in another state are
            // left out of the list.
            if (state.compare(u"YES", Qt::CaseInsensitive) == 0
                || state.compare(u"DEFAULT", Qt::CaseInsensitive) == 0)
                Engines << row.Field(0)->AsString();
            if (state.compare(u"DEFAULT", Qt::CaseInsensitive) == 0)
                DefaultEngine = MyTableTypeFromEngine(row.Field(0)->AsString());
        });
    }
    if (SupportsProcedures() || SupportsFunctions()) {
        TMyQueryHandle h;
        // The server's own spelling of the database name replaces the configured one when it is
        // not empty. The handle is closed on the error path too, because closing is what ends a
        // transaction opened for the query.
        try {
            if (OpenMyQuery(this, QStringLiteral("select database();"), h)
                && !h.DataSet->Field(0)->AsString().isEmpty())
                ServerDatabaseName = h.DataSet->Field(0)->AsString();
        } catch (...) {
            CloseMyQuery(this, h);
            throw;
        }
        CloseMyQuery(this, h);
    }
}

// The commit comes first, while the connection is open and ServerVersion still holds its value;
// SupportsTransactions would be false once it is reset below.
bool TMyDatabase::DoDisconnect()
{
    try {
        if (InTransaction() && UseTransactions && SupportsTransactions())
            m_connection->Commit();
    } catch (...) {
        // A commit that fails on a lost connection must not keep the database open.
    }
    m_connection->Close();
    if (DBConnectionType == dbctSSH)
        ReleaseTunnelHeld();
    if (ClearOnDisconnect) {
        // The trigger list and the collations are not part of MyCollections, so they are cleared
        // separately. With ServerVersion back at 0 the version tests answer false until the next
        // connect.
        for (TRefreshableMetaCollection *c : MyCollections()) {
            c->Clear();
            c->Invalidate(false);
        }
        m_triggerList->Clear();
        m_triggerList->Invalidate(false);
        m_collations->Clear();
        Engines.clear();
        DefaultEngine = TMyTableType{};
        ServerVersion = 0;
        UseInformationSchemaRoutines = false;
    }
    return TManagerDatabase::DoDisconnect();
}

// ---- Statements ----

void TMyDatabase::ExecSQL(const QString &sql)
{
    if (KeepAlive)
        TryPing();
    // Inside a transaction that is already open the statement just joins it, and neither commit
    // nor rollback happens here. Otherwise the statement gets a transaction of its own.
    const bool started = !InTransaction() && UseTransactions && SupportsTransactions();
    if (started)
        m_connection->StartTransaction();
    try {
        m_connection->ExecSQL(sql);
    } catch (...) {
        // Its own transaction is rolled back: a failed statement leaves nothing behind.
        if (started && InTransaction()) {
            try {
                m_connection->Rollback();
            } catch (...) {
            }
        }
        throw;
    }
    // InTransaction is asked again because the statement may have ended the transaction itself, as
    // DDL does in MySQL by committing implicitly.
    if (started && InTransaction())
        m_connection->Commit();
}

// Also works on a closed database: it opens the client connection for this script alone and closes
// it on success, on a script error and on a failed commit. A connection that was open before is
// left open.
void TMyDatabase::ExecScript(const QString &script)
{
    bool opened = false;
    if (!m_connection->Connected()) {
        ApplyClientSettings();
        m_connection->Open();
        opened = true;
    }
    auto closeOpened = [&] {
        if (opened)
            m_connection->Close();
    };
    // Declared outside the try block because the handler must know whether there is a transaction
    // of its own to roll back.
    bool started = false;
    try {
        started = !InTransaction() && UseTransactions && SupportsTransactions();
        if (started)
            m_connection->StartTransaction();
        if (KeepAlive)
            TryPing();
        m_connection->ExecScript(script);
    } catch (...) {
        if (started && InTransaction()) {
            try {
                m_connection->Rollback();
            } catch (...) {
            }
        }
        closeOpened();
        throw;
    }
    try {
        if (started && InTransaction())
            m_connection->Commit();
    } catch (...) {
        closeOpened();
        throw;
    }
    closeOpened();
}

// ---- DDL of the database ----

QString TMyDatabase::GetCharsetClause() const
{
    if (DatabaseCharset.isEmpty())
        return QString();
    QString s = QStringLiteral("    CHARACTER SET %1").arg(QuoteLiteral(DatabaseCharset));
    if (!DatabaseCollation.isEmpty())
        s += Crlf() + QStringLiteral("    COLLATE %1").arg(QuoteLiteral(DatabaseCollation));
    return s;
}

QString TMyDatabase::DatabaseStatement(const QString &verb, int quoteVersion) const
{
    QString s = verb + u' ' + QuoteMySQLName(GetName(), quoteVersion);
    const QString charset = GetCharsetClause();
    if (!charset.isEmpty())
        s += Crlf() + charset;
    return s + u';';
}

QString TMyDatabase::GetCreateSQL() const
{
    QString s = QStringLiteral("CREATE DATABASE ") + QuoteMyName(GetName(), this);
    const QString charset = GetCharsetClause();
    if (!charset.isEmpty())
        s += Crlf() + charset;
    return s + u';';
}

// Builds the script from the change list in the order the changes were recorded, then adds the
// scripts of modified tables. The database's own statements come first so that a CREATE DATABASE
// precedes its tables. Empty pieces are removed so that no blank lines appear in the script.
QString TMyDatabase::GetAlterSQL() const
{
    QStringList pieces;
    for (int i = 0; i < ModifyList.Count(); ++i) {
        const TModifyItem &m = ModifyList.Item(i);
        switch (m.Kind) {
        case mkCreated:
            // Without a connection ServerVersion may be 0, so the name is quoted as for version
            // 40001, which is 4.0.1 in the numbering of ParseMyVersion.
            pieces << DatabaseStatement(QStringLiteral("CREATE DATABASE"),
                                        GetConnected() ? ServerVersion : 40001);
            break;
        case mkDropped:
            pieces << QStringLiteral("DROP DATABASE %1;").arg(QuoteMyName(GetName(), this));
            break;
        case mkPropertyChanged:
            if (SupportsAlterDatabase())
                pieces << DatabaseStatement(QStringLiteral("ALTER DATABASE"), ServerVersion);
            break;
        case mkChildDropped:
            pieces << m.Text;
            break;
        default:
            break;
        }
    }
    pieces.removeAll(QString());
    QString own = pieces.join(Crlf());
    QStringList children;
    for (int i = 0; i < Tables().Count(); ++i)
        if (Tables().GetItem(i)->GetModified())
            children << Tables().GetItem(i)->GetAlterSQL();
    children.removeAll(QString());
    if (!children.isEmpty()) {
        if (!own.isEmpty())
            own += Crlf();
        own += children.join(Crlf());
    }
    return own;
}

void TMyDatabase::ApplyChanges()
{
    // A database that does not exist yet cannot be named when connecting, so creation goes through
    // a temporary host. The record is deleted only after that succeeded; if the server refuses,
    // the change is still in the list.
    const int created = ModifyList.IndexOfKind(mkCreated);
    if (created >= 0) {
        CreateOnServer();
        ModifyList.Delete(created);
    } else {
        ExecScript(GetAlterSQL());
    }
    TManagerDatabase::ApplyChanges();
}

void TMyDatabase::CreateOnServer()
{
    RunOnTemporaryHost(*this, [&](TMyHost &host) {
        host.CreateDatabase(GetName(), DatabaseCharset, DatabaseCollation);
    });
}

// ---- Collections ----

bool TMyDatabase::GetModified() const
{
    if (TManagerDatabase::GetModified())
        return true;
    for (TRefreshableMetaCollection *c : MyCollections())
        if (c->GetModified())
            return true;
    return false;
}

// Returns plain pointers that the database keeps owning. Tables, triggers and collations are not
// in the list, so code that must reach those has to name them itself, as DoRefresh does.
std::vector<TRefreshableMetaCollection *> TMyDatabase::MyCollections() const
{
    return {m_udfs.get(), m_functions.get(), m_procedures.get(), m_views.get(), m_events.get()};
}

void TMyDatabase::DoRefresh()
{
    TManagerDatabase::DoRefresh();
    for (TRefreshableMetaCollection *c : MyCollections())
        c->Refresh();
    m_triggerList->Refresh();
    m_collations->Refresh();
}

void TMyDatabase::ClearChanges(bool keep)
{
    TManagerDatabase::ClearChanges(keep);
    for (TRefreshableMetaCollection *c : MyCollections())
        c->SetModified(keep);
}

// Drops local edits by reading from the server again, choosing between one full reload and single
// refreshes. With 50 items of which 4 are modified, 50 / 4 = 12 and the four are refreshed singly;
// with 6 modified, 50 / 6 = 8 and the whole collection is reloaded. A changed item count needs the
// full reload, since refreshing items cannot bring back or remove any.
void TMyDatabase::CancelCollectionChanges(TRefreshableMetaCollection &collection)
{
    int modified = 0;
    for (int i = 0; i < collection.Count(); ++i)
        if (auto *o = dynamic_cast<TMetaObject *>(collection.GetItem(i)); o && o->GetModified())
            ++modified;
    // Handling zero first also protects the division in the next condition.
    if (modified == 0) {
        collection.RefreshList();
    } else if (collection.CountChanged() || collection.Count() / modified < 10) {
        collection.Refresh();
    } else {
        for (int i = 0; i < collection.Count(); ++i)
            if (auto *o = dynamic_cast<TMetaObject *>(collection.GetItem(i));
                o && o->GetModified())
                o->Refresh();
    }
}

void TMyDatabase::CancelChanges()
{
    if (Tables().GetModified())
        CancelCollectionChanges(Tables());
    for (TRefreshableMetaCollection *c : MyCollections())
        if (c->GetModified())
            CancelCollectionChanges(*c);
    if (Reports().GetModified())
        CancelCollectionChanges(Reports());
    Modify(mkCancelled);
}

// ---- Copying ----

void TMyDatabase::CopyMySettings(const TMyDatabase &s)
{
    CopyTunnelSettings(s);
    m_port = s.m_port;
    ClientCharset = s.ClientCharset;
    DatabaseCharset = s.DatabaseCharset;
    DatabaseCollation = s.DatabaseCollation;
    Compress = s.Compress;
    Interactive = s.Interactive;
    AutoCommit = s.AutoCommit;
    UseQuotes = s.UseQuotes;
    KeepAlive = s.KeepAlive;
    MetaLogSuccessOnly = s.MetaLogSuccessOnly;
    m_performanceOptions->Assign(s.PerformanceOptions());
}

void TMyDatabase::Assign(const TMetaNamedItem &source)
{
    const auto *s = dynamic_cast<const TMyDatabase *>(&source);
    // Must be worked out before the base class copies anything, because afterwards the old
    // settings are gone and the two would compare as equal.
    const bool reconnect = s && GetConnected() && !SameMyConnection(this, s);
    if (reconnect)
        Disconnect();
    TManagerDatabase::Assign(source);
    if (!s)
        return;
    m_views->Assign(s->Views());
    m_procedures->Assign(s->Procedures());
    m_functions->Assign(s->Functions());
    m_events->Assign(s->Events());
    m_udfs->Assign(s->UDFs());
    m_collations->Assign(s->Collations());
    CopyMySettings(*s);
    if (reconnect) {
        ApplyClientSettings();
        m_connection->Open();
    }
}

void TMyDatabase::AssignSettings(const TMetaDatabase &source)
{
    const auto *s = dynamic_cast<const TMyDatabase *>(&source);
    if (!s) {
        TManagerDatabase::AssignSettings(source);
        return;
    }
    const bool reconnect = GetConnected() && !SameMyConnection(this, s);
    if (reconnect)
        Disconnect();
    try {
        TManagerDatabase::AssignSettings(source);
        SetAlias(s->Alias);
        CopyMySettings(*s);
    } catch (...) {
        // A copy that fails halfway still brings the connection back before the error goes on, so
        // a database that was connected is not left closed by the failed copy.
        if (reconnect)
            Connect();
        throw;
    }
    if (reconnect)
        Connect();
}

void TMyDatabase::AssignToHost(THost *host) const
{
    TManagerDatabase::AssignToHost(host);
    auto *h = dynamic_cast<TMyHost *>(host);
    if (!h)
        return;
    h->SetPort(m_port);
    h->CopyTunnelSettings(*this);
    // The host takes a tunnel reference of its own (the same tunnel, counted once more); it
    // must never release the database's.
    h->TunnelLocalPort = 0;
    h->ClientCharset = ClientCharset;
    h->UseTransactions = UseTransactions && SupportsTransactions();
}

// Compares settings as stored, not by what they mean: the ports "3306" and " 3306" differ,
// although both parse to the same number. A null on either side counts as different.
bool SameMyConnection(const TMyDatabase *a, const TMyDatabase *b)
{
    if (!a || !b)
        return false;
    if (a->GetHost() != b->GetHost() || a->GetPort() != b->GetPort()
        || a->GetName() != b->GetName() || a->GetLogin() != b->GetLogin()
        || a->GetPassword() != b->GetPassword() || a->GetSSL() != b->GetSSL()
        || a->Interactive != b->Interactive || a->Compress != b->Compress
        || a->UseTransactions != b->UseTransactions
        || a->DBConnectionType != b->DBConnectionType || a->ClientCharset != b->ClientCharset)
        return false;
    switch (a->DBConnectionType) {
    case dbctDirect:
        return true;
    case dbctSSH:
        return a->SameSSH(*b)
               && (a->TunnelLocalPort == 0 || b->TunnelLocalPort == 0
                   || a->TunnelLocalPort == b->TunnelLocalPort);
    case dbctHTTP:
        return a->HttpProxy == b->HttpProxy;
    }
    return false;
}

// ---- Catalog helpers ----

TMyQueryHandle::TMyQueryHandle() = default;
// Defined here and not in the header because the header only forward-declares TDataSet, and
// unique_ptr needs the complete type to destroy it. Declaring the move constructor also rules out
// copies, so one handle owns the query.
TMyQueryHandle::~TMyQueryHandle() = default;
TMyQueryHandle::TMyQueryHandle(TMyQueryHandle &&) noexcept = default;

// The data set lives inside the try block, so it is freed before the transaction ends, on the
// error path as well. An exception from the callback stops the loop and reaches the caller. An
// empty callback just counts the rows.
int ForEachRow(TMyDatabase *database, const QString &statement,
               const std::function<void(TDataSet &row)> &onRow)
{
    TMyDatabase *db = CheckOpen(database);
    if (db->KeepAlive)
        db->TryPing();
    const bool started = StartIfNeeded(db);
    int count = 0;
    try {
        std::unique_ptr<TMariaDBDataSet> ds = CatalogQuery(db, statement);
        ds->Open();
        for (; !ds->Eof(); ds->Next()) {
            if (onRow)
                onRow(*ds);
            ++count;
        }
        ds->Close();
    } catch (...) {
        EndIfStarted(db, started);
        throw;
    }
    EndIfStarted(db, started);
    return count;
}

// Remembers whether a transaction was open before starting one, which is how CloseMyQuery knows
// what to end. An opened handle has to go to CloseMyQuery with the same database, since destroying
// it frees the data set but ends no transaction.
bool OpenMyQuery(TMyDatabase *database, const QString &statement, TMyQueryHandle &handle)
{
    handle.DataSet.reset();
    TMyDatabase *db = CheckOpen(database);
    if (db->KeepAlive)
        db->TryPing();
    handle.WasInTransaction = db->InTransaction();
    StartIfNeeded(db);
    std::unique_ptr<TMariaDBDataSet> ds = CatalogQuery(db, statement);
    ds->Open();
    const bool hasRow = !ds->Eof();
    handle.DataSet = std::move(ds);
    return hasRow;
}

void CloseMyQuery(TMyDatabase *database, TMyQueryHandle &handle)
{
    TMyDatabase *db = CheckOpen(database);
    // Taking the data set out of the handle first makes a second close return early, so it cannot
    // end a transaction begun in the meantime.
    std::unique_ptr<TDataSet> ds = std::move(handle.DataSet);
    if (!ds)
        return;
    try {
        ds->Close();
    } catch (...) {
        EndIfStarted(db, !handle.WasInTransaction && db->UseTransactions
                             && db->SupportsTransactions());
        throw;
    }
    EndIfStarted(db, !handle.WasInTransaction && db->UseTransactions
                         && db->SupportsTransactions());
}

// Merges rows into the existing items; p is the number of places filled so far. With items A, B, C
// and rows B, C, D: B moves to 0, C moves to 1, D is inserted at 2, which gives B, C, D, A with p
// = 3, and A is then deleted from the end. The items must derive from TMetaObject, because they
// are cast without a check. If a row raises an error, the collection stays partly merged.
void LoadMyCollection(TMyDatabase *database, TMetaItemsCollection *collection,
                      const QString &statement, bool listOnly, int nameColumn,
                      const TMyRowFilter &filter, const TMyRowReader &reader)
{
    TMyDatabase *db = CheckOpen(database);
    if (db->KeepAlive)
        db->TryPing();
    const bool started = StartIfNeeded(db);
    try {
        std::unique_ptr<TMariaDBDataSet> ds = CatalogQuery(db, statement);
        ds->Open();
        if (collection->OnRefreshStart)
            collection->OnRefreshStart(collection, -1);
        int p = 0;
        int row = 0;
        QString previous;
        bool first = true;
        for (; !ds->Eof(); ds->Next()) {
            ++row;
            // A rejected row still raises the row number given to OnRefreshItem but fills no
            // place, so an existing item whose rows are all rejected is deleted at the end.
            if (filter && !filter(db, *ds))
                continue;
            const QString name = ds->Field(nameColumn)->AsString();
            const int found = collection->IndexOfFullName(name);
            TMetaItem *item;
            if (found == p) {
                item = collection->GetItem(p);
            } else if (found >= 0 && found > p) {
                // Moved, never copied: the object (and pointers held to it) stays.
                collection->Move(found, p);
                item = collection->GetItem(p);
            } else if (found >= 0) {
                // Already placed by an earlier row of another name: a second item of the
                // same name would be found again; keep merging into it.
                item = collection->GetItem(found);
            } else {
                item = static_cast<TMetaItem *>(collection->Insert(p));
                item->Name = name;
            }
            auto *object = static_cast<TMetaObject *>(item);
            if (!listOnly || (db->Cached && object->RefreshTime == 0)) {
                if (reader)
                    reader(item, *ds);
            }
            bool stop = false;
            if (collection->OnRefreshItem)
                collection->OnRefreshItem(item, row, stop);
            // Advances only when the row filled a new place. A second row for the same name finds
            // its item below p, so p stays put and the rows after it are not shifted.
            if (first || name != previous) {
                if (found < 0 || found >= p)
                    ++p;
            }
            first = false;
            previous = name;
            if (stop) {
                collection->Aborted = true;
                break;
            }
        }
        ds->Close();
        if (collection->OnRefreshEnd)
            collection->OnRefreshEnd(collection);
        // Everything from p on was matched by no row. Deleting from the end keeps the positions of
        // the placed items unchanged.
        while (collection->Count() > p)
            collection->DeleteItem(collection->Count() - 1, false);
    } catch (...) {
        EndIfStarted(db, started);
        throw;
    }
    EndIfStarted(db, started);
}

// Looks for three forms, ignoring case: a denied SELECT that names the table and an account, the
// plain words "access denied", and the quoted login. For the login root the last one searches for
// 'ROOT'@', which works whatever the wording around it; it is skipped without a database.
bool IsAccessDeniedError(const TMyDatabase *database, const QString &errorText,
                         const QString &tableName)
{
    const QString e = errorText.toUpper();
    if (e.contains(u"SELECT") && e.contains(tableName.toUpper()) && e.contains(u'@'))
        return true;
    if (e.contains(u"ACCESS DENIED"))
        return true;
    return database
           && e.contains(QStringLiteral("'%1'@'").arg(database->GetLogin().toUpper()));
}

// ---- TMyMetaItem ----

void TMyMetaItem::SetDefiner(const QString &value)
{
    if (value == m_definer)
        return;
    m_definer = value;
    Modify(mkPropertyChanged);
}

void TMyMetaItem::Assign(const TMetaNamedItem &source)
{
    // The definer is copied straight into the field, not through SetDefiner, so copying does not
    // record it as a change.
    if (const auto *m = dynamic_cast<const TMyMetaItem *>(&source)) {
        CreateDefinition = m->CreateDefinition;
        m_definer = m->m_definer;
    }
    TMetaItem::Assign(source);
}

void TMyMetaItem::ApplyChanges()
{
    // If the script fails, the exception skips the base call below. Without a MySQL database
    // nothing is sent and only the base part runs.
    if (TMyDatabase *db = GetMyDatabase())
        db->ExecScript(GetAlterSQL());
    TMetaItem::ApplyChanges();
}

QString TMyMetaItem::GetRefreshedDDL() const
{
    return RestoreTexts(ModifyList);
}

void TMyMetaItem::SetComment(const QString &value)
{
    if (value == Comment)
        return;
    TMetaItem::SetComment(value);
    Modify(mkPropertyChanged);
}

QString TMyMetaItem::GetDropIfExistsSQL(const QString &) const
{
    return QString();
}

void TMyMetaItem::GetDependencies(TMyDepList &, TMyDepList &, bool) {}

void TMyMetaItem::ModifyText(quint8 kind, const QString &text)
{
    // Values set while an object is being loaded come from the server and must not turn up later
    // as changes to apply.
    if (IsLoading())
        return;
    LastModifyKind = kind;
    ModifyList.Add(kind, text);
}

// Earlier restore texts are dropped first, so the list holds at most the latest one. With an empty
// CreateDefinition they are forgotten and nothing replaces them. Trailing semicolons are trimmed
// before one is added, so the statement ends with exactly one.
void TMyMetaItem::RecordRestore() const
{
    ForgetRestoreTexts(Mods());
    if (CreateDefinition.isEmpty())
        return;
    Mods().Add(mkDefinitionRead, GetDropIfExistsSQL(QString()) + Crlf()
                                     + TrimTrailingSemicolons(CreateDefinition) + u';');
}

// Scans the text of every trigger of every table, so its cost grows with the whole database. Lists
// are refreshed only when connected; offline the search covers what is already loaded. Object
// names match without regard to case, while the database name must match exactly.
void TMyMetaItem::FindTriggerDependents(TMyDepList &usedBy, int targetKind) const
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->SupportsTriggers())
        return;
    TMyTables &tables = db->Tables();
    if (db->GetConnected())
        tables.RefreshListIfNeeded();
    for (int i = 0; i < tables.Count(); ++i) {
        TMyTable *table = tables.GetItem(i);
        TMyTriggers &triggers = table->Triggers();
        if (db->GetConnected())
            triggers.RefreshIfNeeded();
        for (int j = 0; j < triggers.Count(); ++j) {
            TMyTrigger *trigger = triggers.GetItem(j);
            TMyDepList scan;
            ListMyDependencies(scan, trigger, db, mdkTrigger);
            for (const TMyDepInfo &e : scan) {
                if (e.Kind == targetKind && e.Name.compare(GetName(), Qt::CaseInsensitive) == 0
                    && e.DatabaseName == db->GetName())
                    AddDependency(usedBy, {mdkTrigger, trigger->GetName(), db->GetName(),
                                           table->GetName()});
            }
        }
    }
}

// Null when the item belongs to no MySQL database, so callers have to test the result before using
// it.
TMyDatabase *TMyMetaItem::GetMyDatabase() const
{
    return dynamic_cast<TMyDatabase *>(GetDatabase());
}

TMyMetaItem *TMyMetaItemsCollection::FindByName(const QString &name) const
{
    // Gives null both for an unknown name and for an item that is not a TMyMetaItem.
    return dynamic_cast<TMyMetaItem *>(FindByFullName(name));
}

TMyDatabase *TMyMetaItemsCollection::GetMyDatabase() const
{
    return dynamic_cast<TMyDatabase *>(GetDatabase());
}

} // namespace Meta
