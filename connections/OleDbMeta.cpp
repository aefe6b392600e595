/*
 * Turns an OLE DB connection string into a database object that can be opened on this platform.
 * The string is split into pairs, the provider's name picks the kind, and a small builder moves
 * the pairs into that object's own fields. The ODBC kind differs: it keeps the whole string as its
 * name and parses it again at connect time, when ConnectionAttributes translates it into driver
 * attributes. Login, password and timeout are filled in afterwards in one place, and the
 * registered factory adds the project's timeouts.
 */
#include "connections/OleDbMeta.h"

#include "connections/AccessMeta.h"
#include "connections/msmeta.h"
#include "connections/orameta.h"
#include "connections/SourceDatabaseRegistry.h"
#include "core/project/ProjectClasses.h"
#include "drivers/odbc/ODBCApi.h"

// ---------------------------------------------------------------------------------------------
// Connection strings

TODBCConnectionString ParseOleDbConnectionString(const QString &text)
{
    TODBCConnectionString pairs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // The key, up to a single '='.
        QString key;
        while (i < n) {
            const QChar c = text.at(i);
            if (c == u'=') {
                // "==" has to be tested before the single '=', or the key would end too early:
                // "a==b=1" gives the key "a=b" and the value "1".
                if (i + 1 < n && text.at(i + 1) == u'=') {
                    key += c;
                    i += 2;
                    continue;
                }
                break;
            }
            if (c == u';')
                break;
            key += c;
            ++i;
        }
        key = key.trimmed();
        if (i >= n || text.at(i) == u';') {
            // A part without '=' (blank or stray text) holds no pair.
            ++i;
            continue;
        }
        ++i;   // '='
        while (i < n && text.at(i).isSpace())
            ++i;
        QString value;
        // A quoted value may hold ';', which is how a whole ODBC string fits into one pair:
        // Extended Properties="DSN=a;UID=b" yields DSN=a;UID=b. A quote opens a quoted value only
        // as its first character; further on in an unquoted value it is ordinary text.
        if (i < n && (text.at(i) == u'"' || text.at(i) == u'\'')) {
            const QChar quote = text.at(i++);
            bool closed = false;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            while (i < n && text.at(i).isSpace())
                ++i;
            if (!closed || (i < n && text.at(i) != u';'))
                throw EDatabaseError(QStringLiteral("The OLE DB connection string cannot be read: "
                                                    "the quoted value of '%1' does not end "
                                                    "where it should")
                                         .arg(key));
        } else {
            while (i < n && text.at(i) != u';')
                value += text.at(i++);
            value = value.trimmed();
        }
        ++i;   // ';'
        // A part such as "=x" has a value but no key; it is read to its end and dropped.
        if (!key.isEmpty())
            pairs.Set(key, value);
    }
    return pairs;
}

int OleDbProviderKind(const QString &provider)
{
    // Upper case, because the prefixes below are written that way. Matching by prefix lets
    // versioned names through: "SQLNCLI11.1" and "Microsoft.ACE.OLEDB.12.0" both find their kind.
    const QString p = provider.trimmed().toUpper();
    auto starts = [&p](const char *prefix) { return p.startsWith(QLatin1String(prefix)); };
    if (p.isEmpty() || starts("MSDASQL"))
        return ckODBC;
    if (starts("SQLOLEDB") || starts("SQLNCLI") || starts("MSOLEDBSQL"))
        return ckSQLServer;
    if (starts("MSDAORA") || starts("ORAOLEDB"))
        return ckOracle;
    if (starts("MICROSOFT.JET.OLEDB") || starts("MICROSOFT.ACE.OLEDB"))
        return ckAccess;
    return -1;
}

namespace {

// The order of the keys given is the precedence, whatever their order in the string. With none of
// them present the result is an empty string, which the callers take as not given.
QString FirstOf(const TODBCConnectionString &pairs, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (pairs.Has(QLatin1String(key)))
            return pairs.Value(QLatin1String(key));
    return QString();
}

bool IsYes(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("sspi") || v == QLatin1String("true") || v == QLatin1String("yes")
           || v == QLatin1String("1");
}

QString PairLogin(const TODBCConnectionString &pairs)
{
    return FirstOf(pairs, {"User ID", "UID", "User"});
}

QString PairPassword(const TODBCConnectionString &pairs)
{
    return FirstOf(pairs, {"Password", "PWD"});
}

/// The SQL Server kind from "Data Source=host[\instance][,port]".
std::unique_ptr<TCoreDatabase> SqlServerFrom(const TODBCConnectionString &pairs)
{
    auto db = std::make_unique<TMsSqlDatabase>();
    // For example, "tcp:db1\sales, 1433" loses "tcp:" and is split at the last comma into Host
    // "db1\sales" and Port "1433". An instance name stays part of Host, and without a comma Port
    // keeps its default.
    QString source = FirstOf(pairs, {"Data Source", "Server", "Address", "Addr"}).trimmed();
    if (source.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        source = source.mid(4);
    const qsizetype comma = source.lastIndexOf(u',');
    if (comma >= 0) {
        db->Port = source.mid(comma + 1).trimmed();
        source = source.left(comma).trimmed();
    }
    db->Host = source;
    db->SetName(FirstOf(pairs, {"Initial Catalog", "Database"}));
    db->WinAuth = IsYes(FirstOf(pairs, {"Integrated Security", "Trusted_Connection"}));
    return db;
}

std::unique_ptr<TCoreDatabase> OracleFrom(const TODBCConnectionString &pairs)
{
    auto db = std::make_unique<TOraSqlDatabase>();
    db->SetName(FirstOf(pairs, {"Data Source"}));
    // A login of "/" is Oracle's notation for operating-system authentication, so it counts like a
    // yes in OSAuthent.
    db->OSAuthentication = IsYes(FirstOf(pairs, {"OSAuthent"})) || PairLogin(pairs) == u"/";
    return db;
}

std::unique_ptr<TCoreDatabase> AccessFrom(const TODBCConnectionString &pairs)
{
    auto db = std::make_unique<TAccessDatabase>();
    db->SetName(FirstOf(pairs, {"Data Source"}));
    return db;
}

} // namespace

std::unique_ptr<TCoreDatabase> CreateOleDbDatabase(const QString &connectionString,
                                                   const QString &login, const QString &password)
{
    const TODBCConnectionString pairs = ParseOleDbConnectionString(connectionString);
    const QString provider = pairs.Value(QStringLiteral("Provider")).trimmed();
    std::unique_ptr<TCoreDatabase> db;
    switch (OleDbProviderKind(provider)) {
    case ckODBC:
        db = std::make_unique<TOleDbDatabase>();
        db->SetName(connectionString);
        break;
    case ckSQLServer: db = SqlServerFrom(pairs); break;
    case ckOracle: db = OracleFrom(pairs); break;
    case ckAccess: db = AccessFrom(pairs); break;
    default:
        throw EDatabaseError(
            QStringLiteral("The OLE DB provider '%1' has no driver on this platform.")
                .arg(provider));
    }
    // Empty means not given, so an empty project password does not blank one in the string. Login
    // and password are decided separately and may come from different places.
    db->Login = login.isEmpty() ? PairLogin(pairs) : login;
    db->Password = password.isEmpty() ? PairPassword(pairs) : password;
    const QString timeout = FirstOf(pairs, {"Connect Timeout", "Connection Timeout"});
    // toInt gives 0 for text that is not a number; CreateOleDbSourceDatabase reads 0 as unset and
    // puts the project's timeout there.
    if (!timeout.isEmpty())
        db->ConnectionTimeout = timeout.toInt();
    return db;
}

// ---------------------------------------------------------------------------------------------
// The ODBC provider

std::unique_ptr<TCoreDatabase> TOleDbDatabase::NewInstance() const
{
    // Needed so that a copy is again of this class: a plain ODBC database would take the
    // connection string in its name for a data source name.
    return std::make_unique<TOleDbDatabase>();
}

TODBCConnectionString TOleDbDatabase::ConnectionAttributes() const
{
    const TODBCConnectionString pairs = ParseOleDbConnectionString(GetName());
    // The ODBC string of the provider stands in "Extended Properties"; DSN, Driver and the
    // others may also stand beside the provider's own keys.
    TODBCConnectionString attributes =
        TODBCConnectionString::Parse(pairs.Value(QStringLiteral("Extended Properties")));
    static const char *const oleDbKeys[] = {
        "Provider", "Extended Properties", "Data Source", "Initial Catalog", "User ID",
        "Password", "Persist Security Info", "Connect Timeout", "Prompt", "Mode",
        "Location", "Integrated Security"};
    // These pairs are set after those of Extended Properties and so replace them where the keys
    // are equal. The provider's own keys are held back from the ODBC driver; the data source,
    // catalog, login and password among them are translated below.
    for (const auto &[key, value] : pairs.Items()) {
        bool own = false;
        for (const char *k : oleDbKeys)
            own = own || key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
        if (!own)
            attributes.Set(key, value);
    }
    const QString source = pairs.Value(QStringLiteral("Data Source"));
    // Data Source is a fallback, ignored once DSN, Driver or FILEDSN is present.
    // "Provider=MSDASQL;Data Source=Sales;Initial Catalog=Main" ends as DSN=Sales and
    // DATABASE=Main.
    if (!attributes.Has(QStringLiteral("DSN")) && !attributes.Has(QStringLiteral("Driver"))
        && !attributes.Has(QStringLiteral("FILEDSN"))) {
        if (source.trimmed().isEmpty())
            throw EODBCError(QStringLiteral("The OLE DB connection string names no ODBC data "
                                            "source or driver"));
        attributes.Set(QStringLiteral("DSN"), source);
    }
    const QString catalog = pairs.Value(QStringLiteral("Initial Catalog"));
    if (!catalog.isEmpty() && !attributes.Has(QStringLiteral("DATABASE")))
        attributes.Set(QStringLiteral("DATABASE"), catalog);
    // The project's login, else the string's own.
    const QString login = Login.isEmpty() ? PairLogin(pairs) : Login;
    const QString password = Password.isEmpty() ? PairPassword(pairs) : Password;
    // Set last, so that login and password replace a UID or PWD copied above. An empty one is not
    // set at all, which leaves a value inside Extended Properties standing.
    if (!login.isEmpty())
        attributes.Set(QStringLiteral("UID"), login);
    if (!password.isEmpty())
        attributes.Set(QStringLiteral("PWD"), password);
    return attributes;
}

// ---- Registration ----

namespace {

std::unique_ptr<TCoreDatabase> CreateOleDbSourceDatabase(const TDatabaseConnectionInfo &info)
{
    std::unique_ptr<TCoreDatabase> db;
    // DBName carries the whole connection string for this kind. Errors in the string or an
    // unsupported provider are rethrown as ESourceDatabaseError, the type the registry itself
    // raises, with the message unchanged.
    try {
        db = CreateOleDbDatabase(info.DBName, info.Login, info.PlainPassword());
    } catch (const EDatabaseError &e) {
        throw ESourceDatabaseError(e.Message());
    }
    if (db->ConnectionTimeout == 0)
        db->ConnectionTimeout = info.ConnectTimeout;
    db->CommandTimeout = info.CommandTimeout;
    return db;
}

} // namespace

void RegisterOleDbSourceDatabases()
{
    // Until this has run, CreateSourceDatabase refuses projects of this kind. Running it again
    // replaces the same entry.
    RegisterSourceDatabaseKind({.Kind = ckOleDb,
                                .Name = QStringLiteral("OLEDB"),
                                .Caption = QStringLiteral("OLE DB Provider"),
                                .Factory = CreateOleDbSourceDatabase});
}
