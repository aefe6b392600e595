/*
 * Holds the database object, which owns the connection and the collections, and the base classes
 * of the objects and collections read from the catalog. Connecting reads the server version first,
 * because later statements, the refreshed collections and the numbering of object kinds depend on
 * it. Catalog queries pass through OpenCatalogQuery, and each row reaches an item through ReadItem
 * and ReadDetails. In the other direction setters record entries in ModifyList, GetAlterSQL turns
 * them into one script, and ApplyChanges runs it and then resets the change marks.
 */
#include "metadata/mssql/MSSQLMeta.h"

#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLAggregates.h"
#include "metadata/mssql/MSSQLAssemblies.h"
#include "metadata/mssql/MSSQLDDLTriggers.h"
#include "metadata/mssql/MSSQLDBOptions.h"
#include "metadata/mssql/MSSQLDefaults.h"
#include "metadata/mssql/MSSQLDomains.h"
#include "metadata/mssql/MSSQLFiles.h"
#include "metadata/mssql/MSSQLLists.h"
#include "metadata/mssql/MSSQLPartitions.h"
#include "metadata/mssql/MSSQLProcedures.h"
#include "metadata/mssql/MSSQLSynonyms.h"
#include "metadata/mssql/MSSQLReports.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLUDFs.h"
#include "metadata/mssql/MSSQLUsers.h"
#include "metadata/mssql/MSSQLViews.h"
#include "metadata/mssql/MSSQLXMLSchemas.h"

#include <QElapsedTimer>

#include <algorithm>

namespace Meta {

namespace {


bool IsTextField(const TField *f)
{
    // ReadServerInformation uses this to pick a value column when none has the expected name.
    switch (f->DataType) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftMemo:
    case ftWideMemo: case ftFmtMemo:
        return true;
    default:
        return false;
    }
}

QString FirstValue(TMSDatabase &db, const QString &sql)
{
    // No row, a null and an empty text all come back as an empty string, so callers can't tell
    // them apart.
    QStringList values;
    QList<bool> nulls;
    db.ExecQueryRow(sql, values, nulls);
    return values.isEmpty() ? QString() : values.first();
}

} // namespace

// ---- row helpers ----

QString RowText(TDataSet &row, const QString &column)
{
    // The field is used unchecked, so a column that only some server versions select needs a
    // RowHas or version test first.
    const TField *f = row.FieldByName(column);
    if (f->IsNull())
        return QString();
    QString s = f->AsString();
    qsizetype end = s.size();
    // Cuts blanks and control characters at the end only: "U " becomes "U" and "a\r\n" becomes
    // "a". Comparisons with type codes rely on this, since fixed-length catalog columns arrive
    // padded.
    while (end > 0 && s.at(end - 1).unicode() <= 32)
        --end;
    s.truncate(end);
    return s;
}

qint64 RowInt(TDataSet &row, const QString &column)
{
    const TField *f = row.FieldByName(column);
    // Null reads as 0, so a caller that must tell the two apart asks RowIsNull.
    return f->IsNull() ? 0 : f->AsLargeInt();
}

bool RowBool(TDataSet &row, const QString &column)
{
    const TField *f = row.FieldByName(column);
    return !f->IsNull() && f->AsBoolean();
}

bool RowHas(TDataSet &row, const QString &column)
{
    return row.FindField(column) != nullptr;
}

QString RowRawText(TDataSet &row, const QString &column)
{
    // Unlike RowText this keeps blanks and line breaks at the end, for text where they count.
    return RowIsNull(row, column) ? QString() : row.FieldByName(column)->AsString();
}

bool RowIsNull(TDataSet &row, const QString &column)
{
    return row.FieldByName(column)->IsNull();
}

// ---- TMSDatabase ----

TMSDatabase::TMSDatabase()
    : m_connection(CreateMSConnection()),
      m_msTables(std::make_unique<TMSTables>(this)),
      m_views(std::make_unique<TMSViews>(this)),
      m_procedures(std::make_unique<TMSProcedures>(this)),
      m_udfs(std::make_unique<TMSUDFs>(this)),
      m_assemblies(std::make_unique<TMSAssemblies>(this)),
      m_synonyms(std::make_unique<TMSSynonyms>(this)),
      m_ddlTriggers(std::make_unique<TMSDDLTriggers>(this)),
      m_aggregates(std::make_unique<TMSAggregates>(this)),
      m_options(std::make_unique<TMSDBOptions>(this)),
      m_domains(std::make_unique<TMSDomains>(this)),
      m_defaults(std::make_unique<TMSDefaults>(this)),
      m_rules(std::make_unique<TMSRules>(this)),
      m_triggerList(std::make_unique<TMSTriggerList>(this)),
      m_indexList(std::make_unique<TMSIndexList>(this)),
      m_users(std::make_unique<TMSUsers>(this)),
      m_schemas(std::make_unique<TMSSchemas>(this)),
      m_fileGroups(std::make_unique<TMSFileGroups>(this)),
      m_files(std::make_unique<TMSFiles>(this)),
      m_partitionFuncs(std::make_unique<TMSPartitionFuncs>(this)),
      m_partitionSchemes(std::make_unique<TMSPartitionSchemes>(this)),
      m_xmlSchemaColls(std::make_unique<TMSXMLSchemaColls>(this))
{
}

TMSDatabase::~TMSDatabase()
{
    // An exception leaving a destructor would end the program, so a failing close is swallowed.
    try {
        if (m_connection->Connected())
            m_connection->Close();
    } catch (...) {
        // The connection frees its handles in its own destructor.
    }
}

TMSConnectionSettings TMSDatabase::ConnectionSettings() const
{
    // Collected anew at each opening, so a changed host, login or timeout takes effect with the
    // next OpenConnection.
    TMSConnectionSettings s;
    s.Host = GetHost();
    s.Port = m_port;
    s.Database = GetName();
    s.Login = GetLogin();
    s.Password = GetPassword();
    s.WinAuth = WinAuth;
    s.LoginTimeout = LoginTimeout;
    return s;
}

void TMSDatabase::OpenConnection()
{
    // Closing first also clears away a connection that has broken but still holds its handles, the
    // case in which OpenCatalogQuery comes here.
    m_connection->Close();
    m_connection->Open(ConnectionSettings());
}

void TMSDatabase::Assign(const TMetaNamedItem &source)
{
    TManagerDatabase::Assign(source);
    const auto *s = dynamic_cast<const TMSDatabase *>(&source);
    if (!s)
        return;
    // The contents of the collections are copied, but the connection and the two flat lists are
    // not: the copy keeps its own. A collection added to the class needs a line here and, as far
    // as they apply, in GetModified, DoRefresh, ClearChanges and DoDisconnect.
    m_msTables->Assign(*s->m_msTables);
    m_views->Assign(*s->m_views);
    m_procedures->Assign(*s->m_procedures);
    m_udfs->Assign(*s->m_udfs);
    m_assemblies->Assign(*s->m_assemblies);
    m_synonyms->Assign(*s->m_synonyms);
    m_ddlTriggers->Assign(*s->m_ddlTriggers);
    m_aggregates->Assign(*s->m_aggregates);
    m_options->Assign(*s->m_options);
    m_domains->Assign(*s->m_domains);
    m_defaults->Assign(*s->m_defaults);
    m_rules->Assign(*s->m_rules);
    m_users->Assign(*s->m_users);
    m_schemas->Assign(*s->m_schemas);
    m_fileGroups->Assign(*s->m_fileGroups);
    m_files->Assign(*s->m_files);
    m_partitionFuncs->Assign(*s->m_partitionFuncs);
    m_partitionSchemes->Assign(*s->m_partitionSchemes);
    m_xmlSchemaColls->Assign(*s->m_xmlSchemaColls);
    WinAuth = s->WinAuth;
    ShowSysObjects = s->ShowSysObjects;
    AutoCommit = s->AutoCommit;
    ScriptDir = s->ScriptDir;
    VisualDDDir = s->VisualDDDir;
    TransactIsolationLevel = s->TransactIsolationLevel;
    LoginTimeout = s->LoginTimeout;
    CommandTimeout = s->CommandTimeout;
    NoTransaction = s->NoTransaction;
    m_port = s->m_port;
    m_serverVersion = s->m_serverVersion;
    ServerInformation = s->ServerInformation;
    Status = s->Status;
    Status2 = s->Status2;
    Category = s->Category;
    CompatibilityLevel = s->CompatibilityLevel;
    CreationDate = s->CreationDate;
    PrimaryFileName = s->PrimaryFileName;
    Collation = s->Collation;
    DBStatusText = s->DBStatusText;
    OptionBits = s->OptionBits;
}

bool TMSDatabase::GetModified() const
{
    // Schemas count only from 2005 on, the same limit under which DoRefresh loads them.
    return TManagerDatabase::GetModified() || m_msTables->GetModified()
           || m_views->GetModified() || m_procedures->GetModified()
           || m_udfs->GetModified() || m_assemblies->GetModified() || m_domains->GetModified()
           || m_defaults->GetModified() || m_rules->GetModified() || m_users->GetModified()
           || (IsSQL2005OrLater(m_serverVersion) && m_schemas->GetModified())
           || m_fileGroups->GetModified() || m_files->GetModified()
           || m_partitionFuncs->GetModified() || m_partitionSchemes->GetModified()
           || m_synonyms->GetModified() || m_ddlTriggers->GetModified()
           || m_aggregates->GetModified() || m_xmlSchemaColls->GetModified();
}

void TMSDatabase::DoRefresh()
{
    TManagerDatabase::DoRefresh();
    m_defaults->Refresh();
    m_domains->Refresh();
    m_rules->Refresh();
    m_msTables->Refresh();
    m_views->Refresh();
    m_procedures->Refresh();
    // User-defined functions came with SQL Server 2000; schemas, assemblies, partitioning,
    // synonyms, DDL triggers, the aggregates and XML schema collections came with 2005. Their
    // collections are left alone on older servers, whose catalogs have nothing to read them from.
    if (IsSQL2000OrLater(m_serverVersion))
        m_udfs->Refresh();
    m_users->Refresh();
    if (IsSQL2005OrLater(m_serverVersion))
        m_schemas->Refresh();
    m_files->Refresh();
    m_fileGroups->Refresh();
    if (IsSQL2005OrLater(m_serverVersion)) {
        m_assemblies->Refresh();
        m_partitionFuncs->Refresh();
        m_partitionSchemes->Refresh();
        m_synonyms->Refresh();
        m_ddlTriggers->Refresh();
        m_aggregates->Refresh();
        m_xmlSchemaColls->Refresh();
    }
    Reports().Refresh();
    ReadDatabaseProperties();
}

void TMSDatabase::ClearChanges(bool keep)
{
    // A database still to be created keeps all its marks, because its pending creation must not be
    // forgotten. Otherwise keep leaves the marks of the collections as they are.
    if (ModifyList.HasKind(mkCreated))
        return;
    TManagerDatabase::ClearChanges(keep);
    if (!keep) {
        m_msTables->SetModified(false);
        m_views->SetModified(false);
        m_procedures->SetModified(false);
        m_udfs->SetModified(false);
        m_assemblies->SetModified(false);
        m_synonyms->SetModified(false);
        m_ddlTriggers->SetModified(false);
        m_aggregates->SetModified(false);
        m_domains->SetModified(false);
        m_defaults->SetModified(false);
        m_rules->SetModified(false);
        m_users->SetModified(false);
        m_schemas->SetModified(false);
        m_fileGroups->SetModified(false);
        m_files->SetModified(false);
        m_partitionFuncs->SetModified(false);
        m_partitionSchemes->SetModified(false);
        m_xmlSchemaColls->SetModified(false);
    }
}

void TMSDatabase::SetName(const QString &value)
{
    if (value != GetName())
        TManagerDatabase::SetName(value);
}

int TMSDatabase::GetRefreshInterval() const
{
    // DoConnect sets the interval from measured response times; whatever it holds, callers get at
    // least 900.
    return qMax(m_refreshInterval, 900);
}

bool TMSDatabase::GetConnected() const
{
    return m_connection && m_connection->Connected();
}

void TMSDatabase::ExecSQL(const QString &sql)
{
    // The text goes as it stands: line breaks belong to literals and end "--" comments.
    if (!m_connection->Connected())
        OpenConnection();
    m_connection->Execute(sql, CommandTimeout);
}

void TMSDatabase::RunChangeScript(const QString &script, bool inTransaction,
                                  const QStringList &secrets)
{
    if (!m_connection->Connected())
        OpenConnection();
    // Runs on the connection opened above, with OnConfirm passed along for questions that come up
    // during the script.
    ExecuteChangeScript(*m_connection, CommandTimeout, script, QString(), inTransaction,
                        OnConfirm, secrets);
}

void TMSDatabase::ExecScript(const QString &script)
{
    RunChangeScript(script, true);
}

bool TMSDatabase::IsSystemDatabase() const
{
    for (const char *n : {"master", "model", "msdb", "tempdb"})
        if (GetName().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TMSDatabase::UsesOwners(const TMetaNamedItemCollection *collection) const
{
    // Only collections that belong directly to the database qualify. The triggers or indexes of a
    // table have the table as owner and give false, as does null.
    const auto *c = dynamic_cast<const TMetaCollection *>(collection);
    // Principals, files and file groups have names without an owner part.
    return c && c->GetOwner() == this && c != m_users.get() && c != m_fileGroups.get()
           && c != m_files.get();
}

int TMSDatabase::GetObjectKindCount() const
{
    // Must agree with GetObjectKindCollection, whose indexes run from 0 to one less than this
    // count: 0 to 17, 0 to 9 or 0 to 8.
    if (IsSQL2005OrLater(m_serverVersion))
        return 18;
    return IsSQL2000OrLater(m_serverVersion) ? 10 : 9;
}

TMetaItemsCollection *TMSDatabase::GetObjectKindCollection(int index) const
{
    // The other kinds of the table join as their collections are built.
    switch (index) {
    // The meaning of an index depends on the server version: 9 is the defaults from 2005 on, the
    // functions on 2000 and null before that. Indexes 3 and 4 lie within the count but give null,
    // so callers have to expect null.
    case 0: return m_msTables.get();
    case 1: return m_views.get();
    case 2: return m_procedures.get();
    case 5: return m_domains.get();
    case 6:
        if (IsSQL2005OrLater(m_serverVersion))
            return m_udfs.get();
        return m_users.get();
    case 7:
        if (IsSQL2005OrLater(m_serverVersion))
            return m_schemas.get();
        return m_defaults.get();
    case 8:
        if (IsSQL2005OrLater(m_serverVersion))
            return m_users.get();
        return m_rules.get();
    case 9:
        if (IsSQL2005OrLater(m_serverVersion))
            return m_defaults.get();
        return IsSQL2000OrLater(m_serverVersion) ? m_udfs.get() : nullptr;
    case 10:
        return IsSQL2005OrLater(m_serverVersion) ? m_rules.get() : nullptr;
    case 11:
        return IsSQL2005OrLater(m_serverVersion) ? m_assemblies.get() : nullptr;
    case 12:
        return IsSQL2005OrLater(m_serverVersion) ? m_partitionFuncs.get() : nullptr;
    case 13:
        return IsSQL2005OrLater(m_serverVersion) ? m_partitionSchemes.get() : nullptr;
    case 14:
        return IsSQL2005OrLater(m_serverVersion) ? m_synonyms.get() : nullptr;
    case 15:
        return IsSQL2005OrLater(m_serverVersion) ? m_ddlTriggers.get() : nullptr;
    case 16:
        return IsSQL2005OrLater(m_serverVersion) ? m_aggregates.get() : nullptr;
    case 17:
        return IsSQL2005OrLater(m_serverVersion) ? m_xmlSchemaColls.get() : nullptr;
    default: return nullptr;
    }
}

void TMSDatabase::AssignSettings(const TMetaDatabase &source)
{
    const auto *s = dynamic_cast<const TMSDatabase *>(&source);
    // Compared before the base call overwrites the host and login. Login and password matter only
    // without Windows authentication, which ignores them; a switch between the two modes counts as
    // another server by itself.
    const bool otherServer =
        s
        && (s->GetHost() != GetHost() || s->WinAuth != WinAuth
            || (!WinAuth && (s->GetLogin() != GetLogin() || s->GetPassword() != GetPassword())));
    const bool reconnect = otherServer && GetConnected();
    // The old session ends before the settings change, and only a database that was connected is
    // connected again.
    if (reconnect)
        Disconnect();
    TManagerDatabase::AssignSettings(source);
    if (s) {
        m_port = s->m_port;
        WinAuth = s->WinAuth;
        ShowSysObjects = s->ShowSysObjects;
        LoginTimeout = s->LoginTimeout;
        CommandTimeout = s->CommandTimeout;
    }
    if (reconnect)
        Connect();
}

// ---- connecting ----

bool TMSDatabase::DoConnect()
{
    if (!TManagerDatabase::DoConnect())
        return false;
    OpenConnection();
    // The version comes before everything else, as the next two reads build their statements by
    // it. With false any version is accepted here, even one outside the supported range.
    ReadServerVersion(false);
    QElapsedTimer timer;
    timer.start();
    ReadConnectionFacts();
    // restart returns the milliseconds spent on the connection facts and starts the count for the
    // properties.
    const qint64 t1 = timer.restart();
    ReadDatabaseProperties();
    const qint64 t2 = timer.elapsed();
    // A slow server is given a longer interval. On 2005, 300 ms and 2000 ms give 1800, while 300
    // ms and 5000 ms give 4500, since both times must stay below their limits. Older servers have
    // tighter limits and shorter intervals.
    if (IsSQL2005OrLater(m_serverVersion))
        m_refreshInterval = t1 < 1900 && t2 < 4500 ? 1800 : 4500;
    else
        m_refreshInterval = t1 < 1000 && t2 < 1500 ? 900 : 1800;
    // The function that lists collations exists from SQL Server 2000 on.
    if (IsSQL2000OrLater(m_serverVersion))
        ReadCollations();
    return true;
}

std::unique_ptr<TMetaReports> TMSDatabase::CreateReports()
{
    return std::make_unique<TMSReports>(this);
}

bool TMSDatabase::DoDisconnect()
{
    m_connection->Close();
    m_refreshInterval = 900;
    // Without this setting the loaded objects and the server version outlive the connection, so
    // version-dependent answers still fit the contents. With it both go together, and the version
    // is 0 until the next connect.
    if (ClearOnDisconnect) {
        const std::initializer_list<TRefreshableMetaCollection *> collections{
            m_msTables.get(), m_views.get(), m_procedures.get(), m_udfs.get(),
            m_domains.get(), m_defaults.get(), m_rules.get(),
            m_triggerList.get(), m_indexList.get(), m_assemblies.get(), m_users.get(),
            m_schemas.get(), m_fileGroups.get(), m_files.get(),
            m_partitionFuncs.get(), m_partitionSchemes.get(),
            m_synonyms.get(), m_ddlTriggers.get(), m_aggregates.get(), m_xmlSchemaColls.get()};
        for (TRefreshableMetaCollection *c : collections) {
            c->Clear();
            c->Invalidate(false);
        }
        ServerInformation.clear();
        m_serverVersion = 0;
    }
    return TManagerDatabase::DoDisconnect();
}

std::unique_ptr<TMSRowsDataSet> TMSDatabase::OpenCatalogQuery(const QString &sql)
{
    // All rows are copied to memory and the server's data set is released on return. A row
    // callback can therefore run another query on the same connection while it walks through the
    // rows.
    auto run = [&] {
        std::unique_ptr<TDataSet> ds = m_connection->CreateDataSet(sql, CommandTimeout);
        auto rows = std::make_unique<TMSRowsDataSet>();
        rows->CopyFrom(*ds);
        return rows;
    };
    // A connection opened just now gets no second try; its error goes straight to the caller.
    if (!m_connection->Connected()) {
        OpenConnection();
        return run();
    }
    // A session may have been dropped while idle, so a lost connection is opened again and the
    // statement sent once more. Only reading statements belong here, because the text may be sent
    // twice. Other errors, such as a wrong column name, pass on unchanged.
    try {
        return run();
    } catch (const Exception &first) {
        if (!IsConnectionLost(first))
            throw;
        try {
            OpenConnection();
            return run();
        } catch (const Exception &second) {
            // The caller sees both messages, the loss and the failed second try. State and error
            // number come from the second, or are empty and 0 when it is not a database error.
            const auto *db = dynamic_cast<const EDatabaseError *>(&second);
            throw EDatabaseError(first.Message() + MSCRLF + second.Message(),
                                 db ? db->SqlState() : QString(), db ? db->NativeError() : 0);
        }
    }
}

int TMSDatabase::ExecQuery(const QString &sql, int rowData, const TMSRowCallback &callback)
{
    // An empty statement touches no connection and counts as no rows, so a collection can return
    // empty text for a version that lacks its objects.
    if (sql.isEmpty())
        return 0;
    std::unique_ptr<TMSRowsDataSet> rows = OpenCatalogQuery(sql);
    rows->Open();
    int count = 0;
    for (; !rows->Eof(); rows->Next()) {
        ++count;
        // rowData goes by reference to this method's own copy, so a value the callback stores
        // there is still present for the next row.
        if (callback)
            callback(*rows, rowData);
    }
    rows->Close();
    return count;
}

int TMSDatabase::ExecQueryRow(const QString &sql, QStringList &values, QList<bool> &nulls)
{
    values.clear();
    nulls.clear();
    if (sql.isEmpty())
        return 0;
    std::unique_ptr<TMSRowsDataSet> rows = OpenCatalogQuery(sql);
    rows->Open();
    // Only the first row is stored, but the returned count covers all rows. The two lists run in
    // parallel, and a null becomes an empty string with its flag set.
    if (!rows->Eof()) {
        for (int i = 0; i < rows->FieldCount(); ++i) {
            const TField *f = rows->Field(i);
            nulls << f->IsNull();
            values << (f->IsNull() ? QString() : RowText(*rows, f->FieldName));
        }
    }
    return rows->RowCount();
}

void TMSDatabase::ReadServerInformation()
{
    ServerInformation.clear();
    bool failed = false;
    try {
        std::unique_ptr<TMSRowsDataSet> rows = OpenCatalogQuery(QStringLiteral(
            "EXEC master..xp_msver"));
        rows->Open();
        int nameCol = -1, valueCol = -1;
        // The heading can be in another language, hence the second spelling. If neither is found,
        // the column is recognised by a cell that holds "ProductName".
        if (const TField *f = rows->FindField(QStringLiteral("Name")))
            nameCol = f->Index();
        else if (const TField *f = rows->FindField(QStringLiteral("Nom")))
            nameCol = f->Index();
        if (nameCol < 0) {
            for (const auto &row : rows->Rows) {
                for (size_t c = 0; c < row.size() && nameCol < 0; ++c)
                    if (row[c].toString().trimmed().compare(u"ProductName",
                                                            Qt::CaseInsensitive) == 0)
                        nameCol = int(c);
                if (nameCol >= 0)
                    break;
            }
        }
        // Last resort is the second column, because xp_msver puts a running number first.
        if (nameCol < 0 && rows->FieldCount() >= 2)
            nameCol = 1;
        if (const TField *f = rows->FindField(QStringLiteral("Character_value")))
            valueCol = f->Index();
        // Without the expected heading the rightmost text column holds the values; the loop ends
        // as soon as one is found.
        for (int i = rows->FieldCount() - 1; valueCol < 0 && i >= 0; --i)
            if (IsTextField(rows->Field(i)))
                valueCol = i;
        if (nameCol >= 0 && valueCol >= 0) {
            for (; !rows->Eof(); rows->Next())
                ServerInformation << RowText(*rows, rows->Field(nameCol)->FieldName) + u'='
                                         + RowText(*rows, rows->Field(valueCol)->FieldName);
        }
    } catch (const Exception &) {
        failed = true;   // the version comes from the fallbacks below
    }
    // The "=" belongs to the comparison, so a key never matches a longer key that merely starts
    // with it.
    auto value = [this](const QString &key) {
        for (const QString &line : ServerInformation)
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        return QString();
    };
    auto setValue = [this](const QString &key, const QString &v) {
        for (QString &line : ServerInformation)
            if (line.startsWith(key + u'=')) {
                line = key + u'=' + v;
                return;
            }
        ServerInformation << key + u'=' + v;
    };
    // The fallbacks run when the procedure failed, for instance for lack of permission, and also
    // when it worked but gave no product version.
    if (!failed && !value(QStringLiteral("ProductVersion")).isEmpty())
        return;
    const QString full = FirstValue(*this, QStringLiteral("SELECT @@VERSION"));
    setValue(QStringLiteral("FullVersionInfo"), full);
    QString version;
    // SERVERPROPERTY is unknown to SQL Server 7.0, where the query throws. The empty result then
    // leads to the text of @@VERSION and, if that yields nothing, to "7.00.000", so ProductVersion
    // is not left empty.
    try {
        version = FirstValue(*this, QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"));
    } catch (const Exception &) {
        version.clear();
    }
    if (version.isEmpty())
        version = VersionFromFullText(full);
    setValue(QStringLiteral("ProductVersion"),
             version.isEmpty() ? QStringLiteral("7.00.000") : version);
}

void TMSDatabase::ReadServerVersion(bool check)
{
    ReadServerInformation();
    QString version;
    for (const QString &line : ServerInformation)
        if (line.startsWith(u"ProductVersion="))
            version = line.mid(15);
    // Only the part before the first dot counts: "7.00.000" gives 7. Text that is no number gives
    // 0, which the check refuses like any value outside 7 to 10.
    m_serverVersion = version.isEmpty() ? 0 : version.section(u'.', 0, 0).trimmed().toInt();
    if (check && (m_serverVersion < 7 || m_serverVersion > 10))
        throw EVersionNotSupported(
            QStringLiteral("Sorry, but version %1 is not supported.").arg(version));
}

void TMSDatabase::ReadConnectionFacts()
{
    QStringList values;
    QList<bool> nulls;
    // Needs m_serverVersion, so ReadServerVersion has to run before this.
    std::unique_ptr<TMSRowsDataSet> rows = OpenCatalogQuery(ConnectionFactsSQL(m_serverVersion));
    rows->Open();
    if (!rows->Eof()) {
        LoginName = RowText(*rows, QStringLiteral("lgn"));
        UserName = RowText(*rows, QStringLiteral("usr"));
        MachineName = RowText(*rows, QStringLiteral("host"));
        InstanceName = IsSQL2000OrLater(m_serverVersion)
                           ? RowText(*rows, QStringLiteral("instance"))
                           : QString();
    }
    // HOST_NAME() names the client, not the server.
    if (!IsSQL2000OrLater(m_serverVersion)
        && GetHost().compare(u"localhost", Qt::CaseInsensitive) != 0
        && GetHost().compare(u"(local)", Qt::CaseInsensitive) != 0)
        MachineName = GetHost();
    // Built last, after the machine name may have been replaced by the host. Machine SRV with
    // instance DEV gives SRV\DEV; a default instance has no instance name and gives SRV alone.
    ServerName = InstanceName.isEmpty() ? MachineName : MachineName + u'\\' + InstanceName;
}

void TMSDatabase::ReadDatabaseProperties()
{
    // Everything is reset first, so a query that fails or finds no row leaves no values of an
    // earlier read behind.
    Status = Status2 = OptionBits = Category = CompatibilityLevel = 0;
    CreationDate = QDateTime();
    PrimaryFileName.clear();
    Collation.clear();
    DBStatusText.clear();
    const QString name = NLiteral(GetName());
    const bool v2000 = IsSQL2000OrLater(m_serverVersion);
    const bool v2005 = IsSQL2005OrLater(m_serverVersion);
    QStringList columns;
    // The order of the names fixes the bits: the first property ends up in the highest of six, so
    // reordering or inserting one changes what OptionBits means.
    for (const char *p : {"IsAutoCreateStatistics", "IsAutoUpdateStatistics", "IsAutoShrink"})
        columns << QStringLiteral("DATABASEPROPERTY(%1, '%2')").arg(name, QLatin1String(p));
    if (v2000)
        for (const char *p : {"IsAnsiPaddingEnabled", "IsArithmeticAbortEnabled",
                              "IsNumericRoundAbortEnabled"})
            columns << QStringLiteral("DATABASEPROPERTYEX(%1, '%2')").arg(name, QLatin1String(p));
    QStringList values;
    QList<bool> nulls;
    if (ExecQueryRow(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")), values,
                     nulls) > 0) {
        int bits = 0;
        // Each value pushes the earlier ones one bit up, and null counts as off. Six values
        // 1,0,1,0,0,0 give 40. SQL Server 7.0 has only three, and 1,0,1 gives 5, which the final
        // shift by 3 also turns into 40, so a bit has one meaning on all versions.
        for (int i = 0; i < values.size(); ++i)
            bits = (bits << 1) | (!nulls.at(i) && values.at(i).trimmed() == u"1" ? 1 : 0);
        OptionBits = bits << (6 - values.size());
    }
    // Takes the table as a parameter because the same statement may be tried twice. The columns
    // added by version must match those read below.
    auto statement = [&](const QString &from) {
        QString s = QStringLiteral("SELECT d.status, d.status2, d.category, d.crdate, "
                                   "d.cmptlevel, d.filename");
        if (v2000)
            s += QStringLiteral(", DATABASEPROPERTYEX(%1, 'Collation') as cln").arg(name);
        if (v2005)
            s += QStringLiteral(", DATABASEPROPERTYEX(%1, 'Status') as dbstatus, "
                                "d2.is_trustworthy_on, d2.is_db_chaining_on, "
                                "d2.is_auto_update_stats_async_on, d2.page_verify_option, "
                                "d2.snapshot_isolation_state, d2.is_read_committed_snapshot_on, "
                                "d2.is_supplemental_logging_enabled, d2.is_broker_enabled, "
                                "d2.is_date_correlation_on, d2.is_parameterization_forced")
                     .arg(name);
        s += QStringLiteral(" FROM ") + from;
        if (v2005)
            s += QStringLiteral(" INNER JOIN sys.databases d2 ON d.dbid = d2.database_id");
        return s + QStringLiteral(" WHERE d.name = ") + name;
    };
    std::unique_ptr<TMSRowsDataSet> rows;
    // Outside master the short name may not resolve; the second try names master outright, and an
    // error there reaches the caller.
    try {
        rows = OpenCatalogQuery(statement(QStringLiteral("dbo.sysdatabases d")));
    } catch (const Exception &) {
        rows = OpenCatalogQuery(statement(QStringLiteral("master.dbo.sysdatabases d")));
    }
    rows->Open();
    if (!rows->Eof()) {
        TDataSet &r = *rows;
        Status = int(RowInt(r, QStringLiteral("status")));
        Status2 = int(RowInt(r, QStringLiteral("status2")));
        Category = int(RowInt(r, QStringLiteral("category")));
        if (!RowIsNull(r, QStringLiteral("crdate")))
            CreationDate = r.FieldByName(QStringLiteral("crdate"))->AsDateTime();
        CompatibilityLevel = int(RowInt(r, QStringLiteral("cmptlevel")));
        PrimaryFileName = RowText(r, QStringLiteral("filename"));
        if (v2000)
            Collation = RowText(r, QStringLiteral("cln"));
        if (v2005) {
            DBStatusText = RowText(r, QStringLiteral("dbstatus"));
            // The bits from 64 up lie above the six filled earlier, so both groups can share
            // OptionBits.
            auto bit = [&](const char *column, int value) {
                if (RowBool(r, QLatin1String(column)))
                    OptionBits |= value;
            };
            bit("is_db_chaining_on", 64);
            bit("is_trustworthy_on", 128);
            bit("is_auto_update_stats_async_on", 256);
            const int pageVerify = int(RowInt(r, QStringLiteral("page_verify_option")));
            // The page verify setting takes one of two bits: 1 (torn page detection) sets 512 and
            // 2 (checksum) sets 1024. With 0 neither is set.
            if (pageVerify == 1 || pageVerify == 2)
                OptionBits |= 512 * pageVerify;
            const int snapshot = int(RowInt(r, QStringLiteral("snapshot_isolation_state")));
            // State 1 is on and 3 is changing to on; 2, changing to off, counts as off.
            if (snapshot == 1 || snapshot == 3)
                OptionBits |= 2048;
            bit("is_read_committed_snapshot_on", 4096);
            bit("is_supplemental_logging_enabled", 8192);
            bit("is_broker_enabled", 16384);
            bit("is_date_correlation_on", 32768);
            bit("is_parameterization_forced", 65536);
        }
    }
    // Runs even when no row was found; the options are then loaded from the zeros set at the
    // start.
    m_options->LoadOptions(Status, Status2, DBStatusText, Category, OptionBits);
}

void TMSDatabase::ReadCollations()
{
    Collations.clear();
    ExecQuery(QStringLiteral("SELECT * FROM ::fn_helpcollations()"), 0,
              [this](TDataSet &row, int &) {
                  Collations << RowText(row, QStringLiteral("name"));
              });
}

int TMSDatabase::CountCatalogObjects()
{
    // -1 means the count could not be read, which keeps it apart from a real 0.
    try {
        const QString n = FirstValue(*this, QStringLiteral("SELECT COUNT(*) FROM sysobjects"));
        bool ok = false;
        const int count = n.toInt(&ok);
        return ok ? count : -1;
    } catch (const Exception &) {
        return -1;
    }
}

QString TMSDatabase::GetOwnerKindWord() const
{
    return IsSQL2005OrLater(m_serverVersion) ? QStringLiteral("schema") : QStringLiteral("user");
}

QString TMSDatabase::GetDefaultSchema()
{
    // Before 2005 a schema was no object apart from its user, so there is no default schema to ask
    // for.
    if (!IsSQL2005OrLater(m_serverVersion))
        return QString();
    return FirstValue(*this, QStringLiteral("SELECT SCHEMA_NAME()"));
}

QString TMSDatabase::GetServerVersionText() const
{
    QString product, version;
    for (const QString &line : ServerInformation) {
        if (line.startsWith(u"ProductName="))
            product = line.mid(12);
        else if (line.startsWith(u"ProductVersion="))
            version = line.mid(15);
    }
    // Trimming removes the two separating blanks when either part is missing.
    return (product + QStringLiteral("  ") + version).trimmed();
}

void TMSDatabase::GetDatabaseList(QStringList &names, QList<int> *levels)
{
    names.clear();
    if (levels)
        levels->clear();
    ExecQuery(QStringLiteral("SELECT * FROM master..sysdatabases"), 0,
              [&](TDataSet &row, int &) {
                  names << RowText(row, QStringLiteral("name"));
                  // Both lists grow by one per row, so a level has the same index as its database
                  // name.
                  if (levels)
                      *levels << int(RowInt(row, QStringLiteral("cmptlevel")));
              });
}

int TMSDatabase::GetCompatibilityLevelIndex() const
{
    // The index counts from the newest level down: 90 is 0 and 60 is 4. A level not in the list,
    // such as 0 when the properties found no row, falls back to the index of 80 or, before SQL
    // Server 2000, of 70.
    switch (CompatibilityLevel) {
    case 60: return 4;
    case 65: return 3;
    case 70: return 2;
    case 80: return 1;
    case 90: return 0;
    default: return IsSQL2000OrLater(m_serverVersion) ? 1 : 2;
    }
}

// ---- TMSBaseObject ----

void TMSBaseObject::Assign(const TMetaNamedItem &source)
{
    TMetaItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSBaseObject *>(&source))
        Principal = s->Principal;
}

TMSDatabase *TMSBaseObject::MSDatabase() const
{
    // Null for an object outside any database; ServerVersion then reports 0.
    return dynamic_cast<TMSDatabase *>(GetDatabase());
}

int TMSBaseObject::ServerVersion() const
{
    const TMSDatabase *db = MSDatabase();
    return db ? db->GetServerVersion() : 0;
}

TMSBaseCollection *TMSBaseObject::MSCollection() const
{
    return dynamic_cast<TMSBaseCollection *>(GetCollection());
}

void TMSBaseObject::DoRefresh()
{
    TMetaItem::DoRefresh();
    // Uses the statement that fills the whole collection, narrowed to this name and owner, so
    // ReadDetails sees the same columns either way.
    if (TMSBaseCollection *collection = MSCollection())
        RefreshFromQuery(collection->GetRefreshSQL(GetName(), OwnerName));
}

void TMSBaseObject::RefreshFromQuery(const QString &sql)
{
    TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    // ReadDetails runs once per row. No row at all means the object no longer exists on the server
    // under this name, which is reported as an exception; AfterRefresh is then not reached.
    const int rows = db->ExecQuery(sql, 0, [this](TDataSet &row, int &) { ReadDetails(row); });
    if (rows == 0)
        throw ENoItem(QStringLiteral("Item '%1' is not found in collection.").arg(GetName()));
    AfterRefresh();
}

void TMSBaseObject::ApplyChanges()
{
    TMSDatabase *db = MSDatabase();
    if (!db)
        throw EMSMetaError(QStringLiteral("The object '%1' belongs to no database.").arg(Name));
    // The script runs before the base class marks the object as applied. If it throws, the changes
    // stay pending and can be applied again.
    db->RunChangeScript(GetAlterSQL(), UsesTransaction(), ScriptSecrets());
    TMetaItem::ApplyChanges();
}

// ---- TMSBaseItem ----

void TMSBaseItem::Assign(const TMetaNamedItem &source)
{
    TMSBaseDpndObject::Assign(source);
    if (const auto *s = dynamic_cast<const TMSBaseItem *>(&source)) {
        // The presence flag and change bits travel with the comment, so the copy produces the same
        // comment statement as its source.
        Comment = s->Comment;
        CommentPresent = s->CommentPresent;
        ChangedBits = s->ChangedBits;
        SystemFlag = s->SystemFlag;
    }
}

QString TMSBaseItem::GetAlterSQL() const
{
    QString script;
    // The pieces follow the order in which the changes were recorded. The text of an entry depends
    // on its kind: the old name for a drop or rename, the argument of GetPropertyAlterSQL for a
    // property change, and a finished statement for a dropped child.
    for (int i = 0; i < ModifyList.Count(); ++i) {
        const TModifyItem &m = ModifyList.Item(i);
        QString piece;
        switch (m.Kind) {
        case mkCreated: piece = GetCreateSQL(); break;
        case mkDropped: piece = GetDropSQL(m.Text); break;
        case mkRenamed: piece = GetRenameSQL(m.Text); break;
        case mkPropertyChanged: piece = GetPropertyAlterSQL(m.Text); break;
        case mkChildDropped: piece = m.Text; break;
        default: break;
        }
        // Entries whose script is empty (a rename another entry already carries out) leave
        // no blank lines behind.
        if (!piece.isEmpty() && !script.isEmpty())
            script += MSGap;
        script += piece;
    }
    return script;
}

void TMSBaseItem::ApplyChanges()
{
    TMSBaseDpndObject::ApplyChanges();
    // The bits steer script building, so they are cleared only after the script has run.
    // CommentPresent then describes the server again, and the next comment change picks the right
    // procedure.
    ChangedBits = 0;
    CommentPresent = !Comment.isEmpty();
}

void TMSBaseItem::SetComment(const QString &value)
{
    // A comment of blanks alone counts as none. Setting one on an item without a comment therefore
    // changes nothing, while on a commented item it leads to the removal of the comment.
    const QString v = value.trimmed().isEmpty() ? QString() : value;
    if (v == Comment)
        return;
    Comment = v;
    MarkChanged(0);
}

void TMSBaseItem::AfterRefresh()
{
    // Reading rows goes through SetComment, which sets bit 0 like an edit by the user. Clearing
    // the bits here keeps loaded values from looking like changes.
    ChangedBits = 0;
    CommentPresent = !Comment.isEmpty();
}

QString TMSBaseItem::GetExtPropertyArgs(const QString &) const
{
    return QString();
}

QString TMSBaseItem::GetRenameSQL(const QString &oldName) const
{
    // The old name is quoted twice, first in brackets and then as a string literal:
    // N'[dbo].[Orders]'. The new name gets no brackets, because sp_rename would make them part of
    // the name. Passing both to one arg call keeps a "%2" inside a name from being replaced.
    return QStringLiteral("EXEC sp_rename N'%1', N'%2', 'OBJECT'\r\nGO")
        .arg(QuoteStringLiteral(QuoteName(OwnerName) + u'.' + QuoteName(oldName)),
             QuoteStringLiteral(GetName()));
}

QString TMSBaseItem::GetCommentSQL(const QString &name, bool asNew) const
{
    const int version = ServerVersion();
    // Extended properties, which hold the comments, exist from SQL Server 2000 on.
    if (!IsSQL2000OrLater(version))
        return QString();
    TMSDatabase *db = MSDatabase();
    auto defaultOwner = [&]() -> QString {
        if (!db)
            return QString();
        return IsSQL2005OrLater(version) ? db->GetDefaultSchema() : db->UserName;
    };
    // A new object without an owner gets the one the server will give it.
    if (OwnerName.isEmpty() && ModifyList.HasKind(mkCreated))
        const_cast<TMSBaseItem *>(this)->OwnerName = defaultOwner();
    // The parent of a table's item; the database itself has no owner.
    if (TMetaObject *parent = GetParentObject();
        parent && parent != db && parent->OwnerName.isEmpty()
        && parent->ModifyList.HasKind(mkCreated))
        parent->OwnerName = defaultOwner();
    // Comes after the owners are filled in, because the arguments may name them. Building the
    // statement can thus change OwnerName of this item and of its parent, in spite of const.
    const QString args = GetExtPropertyArgs(name);
    // CommentPresent tells whether the server already holds the property, since adding an existing
    // one or updating a missing one fails there. New text gives add, changed text update, emptied
    // text drop, and empty text that was never stored gives nothing. asNew forces the first case,
    // for an object that is created again and has lost its property.
    if (!CommentPresent || asNew) {
        if (Comment.isEmpty())
            return QString();
        return QStringLiteral("EXEC sp_addextendedproperty 'MS_Description', %1, %2\r\nGO")
            .arg(NLiteral(Comment), args);
    }
    if (!Comment.isEmpty())
        return QStringLiteral("EXEC sp_updateextendedproperty 'MS_Description', %1, %2\r\nGO")
            .arg(NLiteral(Comment), args);
    return QStringLiteral("EXEC sp_dropextendedproperty 'MS_Description', %1\r\nGO").arg(args);
}

QString TMSBaseItem::WithCommentChangeSQL(const QString &script, const QString &name) const
{
    // Bit 0 is the one SetComment sets; without it the script comes back as it was.
    if (!IsSQL2000OrLater(ServerVersion()) || !(ChangedBits & 1))
        return script;
    const QString comment = GetCommentSQL(name, false);
    // The gap is inserted only between two non-empty parts, so the result never starts or ends
    // with it.
    if (script.isEmpty() || comment.isEmpty())
        return script + comment;
    return script + MSGap + comment;
}

void TMSBaseItem::MarkChanged(int bit)
{
    // The change is recorded in any case. A number outside 0 to 7 has no room in the eight bits
    // and leaves just the entry.
    Modify(mkPropertyChanged);
    if (bit >= 0 && bit < 8)
        ChangedBits |= quint8(1u << bit);
}

bool TMSBaseItem::IsInBulkRefresh() const
{
    // Three situations count: the item's own collection is refreshing, its parent is being loaded,
    // or the parent is itself one item of a collection being refreshed, as when all tables are
    // read at once.
    if (auto *c = dynamic_cast<TRefreshableMetaCollection *>(GetCollection()); c && c->Refreshing)
        return true;
    if (TMetaObject *parent = GetParentObject()) {
        if (parent->IsLoading())
            return true;
        if (auto *pc = dynamic_cast<TRefreshableMetaCollection *>(parent->GetCollection());
            pc && pc->Refreshing)
            return true;
    }
    return false;
}

// ---- TMSItemWDef ----

void TMSItemWDef::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSItemWDef *>(&source))
        Def = s->Def;
}

void TMSItemWDef::SetName(const QString &value)
{
    // Kept before the base call replaces it, since the definition still contains the old name.
    // During loading the text already carries the right name and must not be rewritten.
    const QString oldName = GetName();
    if (value == oldName)
        return;
    TMSBaseItem::SetName(value);
    if (oldName.isEmpty() || IsLoading())
        return;
    // The first occurrence takes the new name in its own form: a bracketed name stays
    // bracketed ("]" doubled), a bare one is bracketed only where the new name needs it.
    const QString quotedOld = QuoteName(oldName);
    const qsizetype quotedAt = Def.indexOf(quotedOld, 0, Qt::CaseInsensitive);
    const int at = FindIdentifier(Def, oldName);
    // at counts from 1, with 0 or less for not found, while quotedAt counts from 0. In "CREATE
    // VIEW [v1]" the bracket is at 12 and the bare text begins at 14 counted from 1; 12 < 13, so
    // the brackets are replaced along with the name. A bare occurrence further to the left wins
    // instead.
    if (quotedAt >= 0 && (at <= 0 || quotedAt < at - 1)) {
        SetDef(Def.left(quotedAt) + QuoteName(GetName()) + Def.mid(quotedAt + quotedOld.size()));
        return;
    }
    if (at <= 0)
        return;
    const QString name = GetName();
    // "Sales_2" can stand bare, whereas "2Sales" and "Sales Old" need brackets because of the
    // leading digit and the blank.
    const bool regular =
        !name.isEmpty() && !name.at(0).isDigit()
        && std::all_of(name.begin(), name.end(), [](QChar c) {
               return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
           });
    SetDef(Def.left(at - 1) + (regular ? name : QuoteName(name))
           + Def.mid(at - 1 + oldName.size()));
}

QString TMSItemWDef::GetAlterDefinition(const QString &definition) const
{
    return CreateToAlter(definition);
}

// ---- TMSBaseSubItem ----

QString TMSBaseSubItem::ParentName() const
{
    const TMetaObject *parent = GetParentObject();
    return parent ? parent->GetName() : QString();
}

QString TMSBaseSubItem::ParentOwner() const
{
    // The item's own owner comes first, then the parent's, then dbo, so the result is never empty.
    if (!OwnerName.isEmpty())
        return OwnerName;
    const TMetaObject *parent = GetParentObject();
    return parent && !parent->OwnerName.isEmpty() ? parent->OwnerName : QStringLiteral("dbo");
}

bool TMSBaseSubItem::GetItemFlag() const
{
    // A trigger or index is a system item when its table or view is one; its own flag counts only
    // without such a parent.
    if (const auto *parent = dynamic_cast<const TMetaItem *>(GetParentObject()))
        return parent->GetItemFlag();
    return SystemFlag;
}

// ---- TMSBaseCollection ----

TMSDatabase *TMSBaseCollection::MSDatabase() const
{
    return dynamic_cast<TMSDatabase *>(GetDatabase());
}

int TMSBaseCollection::ServerVersion() const
{
    const TMSDatabase *db = MSDatabase();
    return db ? db->GetServerVersion() : 0;
}

void TMSBaseCollection::DoRefresh()
{
    TMetaItemsCollection::DoRefresh();
    // ReadItem counts its rows with SyncPosition, so both fields must be reset before the query
    // starts.
    SyncPosition = 0;
    CurrentItem = nullptr;
    TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    BeginUpdate();
    try {
        // All items are dropped and built anew, so pointers to them don't survive a full refresh.
        Clear();
        db->ExecQuery(GetRefreshSQL(QString(), QString()), 0,
                      [this](TDataSet &row, int &rowData) { ReadItem(row, rowData); });
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // Waits until all rows are read, and clears the marks that the setters left on each item while
    // reading.
    for (int i = 0; i < Count(); ++i)
        MSItem(i)->AfterRefresh();
}

void TMSBaseCollection::DoRefreshList()
{
    TMetaItemsCollection::DoRefreshList();
    SyncPosition = 0;
    CurrentItem = nullptr;
    TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    BeginUpdate();
    try {
        // MSListOnly reaches ReadItem as rowData and makes it skip the details. Nothing is cleared
        // beforehand: the rows are matched to the present items one position after another.
        const int rows = db->ExecQuery(GetRefreshSQL(QString(), QString()), MSListOnly,
                                       [this](TDataSet &row, int &rowData) {
                                           ReadItem(row, rowData);
                                       });
        // Items beyond the last row are gone on the server. With five items and three rows, those
        // at 4 and 3 are removed, from the end so that the other positions stay valid.
        while (Count() > rows)
            DeleteItem(Count() - 1, false);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TMetaNamedItem *TMSBaseCollection::FindItem(const QString &name, const QString &ownerName,
                                            bool ignoreCase) const
{
    const Qt::CaseSensitivity cs =
        GetCaseSensitive() && !ignoreCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    TMetaNamedItem *candidate = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMetaNamedItem *item = TMetaNamedItemCollection::GetItem(i);
        if (item->Name.compare(name, cs) != 0)
            continue;
        if (!ownerName.isEmpty() && item->OwnerName.compare(ownerName, cs) != 0)
            continue;
        // A later match replaces an earlier one until an exactly spelled name ends the search,
        // either with the requested owner or, if none was given, with dbo. Owners sales, dbo, hr
        // give the dbo item; sales and hr alone give hr, the last one.
        candidate = item;
        if (item->Name != name)
            continue;
        if (!ownerName.isEmpty() || item->OwnerName == u"dbo")
            break;
    }
    return candidate;
}

QString TMSBaseCollection::RowOwner(TDataSet &row) const
{
    return RowHas(row, QStringLiteral("owner")) ? RowText(row, QStringLiteral("owner"))
                                                : QString();
}

void TMSBaseCollection::ReadItem(TDataSet &row, int &rowData)
{
    const QString owner = RowOwner(row);
    const QString name = RowText(row, QStringLiteral("Name"));
    // Fetches the item for this position, name and owner. The cast is unchecked, so a collection
    // that uses this reader must hold descendants of TMSBaseObject.
    auto *item = static_cast<TMSBaseObject *>(SyncItem(SyncPosition, name, owner));
    // Derived readers call this method first and then go on with CurrentItem.
    CurrentItem = item;
    ++SyncPosition;
    if (RowHas(row, QStringLiteral("cmt")))
        item->SetComment(RowText(row, QStringLiteral("cmt")));
    if (rowData != MSListOnly)
        item->ReadDetails(row);
    // Emptied when the column is missing, so an item that is kept from an earlier read does not
    // show an outdated principal.
    item->Principal = RowHas(row, QStringLiteral("principal"))
                          ? RowText(row, QStringLiteral("principal"))
                          : QString();
}

// ---- TMSBaseObjCollection ----

void TMSBaseObjCollection::ReadItem(TDataSet &row, int &rowData)
{
    // Must come first, as it sets CurrentItem for the row. A negative status marks a system
    // object, the same rule the flat lists use for views.
    TMSBaseOwnedCollection::ReadItem(row, rowData);
    if (RowHas(row, QStringLiteral("status")))
        if (auto *item = dynamic_cast<TMSBaseItem *>(CurrentItem))
            item->SystemFlag = qint32(RowInt(row, QStringLiteral("status"))) < 0;
}

// ---- TMSBaseSubObjCollection ----

QString TMSBaseSubObjCollection::ParentOwnerName() const
{
    // Returns the owner as it stands, possibly empty; ParentWhere, in contrast, puts dbo in its
    // place.
    return GetOwner() ? GetOwner()->OwnerName : QString();
}

bool TMSBaseSubObjCollection::InBulkLoad() const
{
    const TMetaObject *parent = GetOwner();
    auto *pc = parent ? dynamic_cast<TRefreshableMetaCollection *>(parent->GetCollection())
                      : nullptr;
    // True while the collection that holds the parent is being refreshed, not when the parent
    // alone is.
    return pc && pc->Refreshing;
}

QString TMSBaseSubObjCollection::ParentWhere() const
{
    const TMetaObject *parent = GetOwner();
    const QString owner = parent && !parent->OwnerName.isEmpty() ? parent->OwnerName
                                                                 : QStringLiteral("dbo");
    // Relies on the statement in front using alias t for the table or view and u for its owner.
    // Without a parent the name compared is empty.
    return QStringLiteral(" WHERE t.name = %1 AND u.name = %2")
        .arg(NLiteral(parent ? parent->GetName() : QString()), NLiteral(owner));
}

TMetaNamedItem *TMSBaseSubObjCollection::FindItem(const QString &name, const QString &,
                                                  bool ignoreCase) const
{
    TMetaNamedItem *last = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMetaNamedItem *item = TMetaNamedItemCollection::GetItem(i);
        // The owner is ignored, since the collection belongs to a single table or view. An exact
        // spelling wins at once even when case is ignored: among ix_a and IX_A a search for "IX_A"
        // finds the second. Otherwise the last match that differs only in case is returned.
        if (item->Name == name)
            return item;
        if (ignoreCase && item->Name.compare(name, Qt::CaseInsensitive) == 0)
            last = item;
    }
    return last;
}

void TMSBaseSubObjCollection::ReadItem(TDataSet &row, int &rowData)
{
    TMSBaseOwnedCollection::ReadItem(row, rowData);
    // A list row may come without an owner, and the item then takes its parent's. An owner read
    // from the row is left alone.
    if (ListRefreshing && CurrentItem && CurrentItem->OwnerName.isEmpty())
        CurrentItem->OwnerName = ParentOwnerName();
}

} // namespace Meta
