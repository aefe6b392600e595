/*
 * Turns the rows of the server's grant tables into privilege masks and keywords, and turns those
 * back into GRANT and REVOKE text. DoRefresh selects one account's rows and hands each to a Load
 * method, which finds or adds the grant for its object and fills it through ReadFlags (one Y/N
 * column per privilege) or ReadSet (a comma-separated set of words). GetGrantSQL writes what is
 * held, while DoApplyChanges sends just the pending masks. The tables below share one bit
 * numbering, which the masks given to PrivilegesText follow too, so a bit has to change everywhere
 * at once.
 */
#include "metadata/mysql/MySQLGrants.h"

#include "core/meta/DataSet.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mysql/MySQLHost.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLUsers.h"

namespace Meta {

namespace {

// Same bit as Grant_priv and the set word Grant. It is tested apart from the other bits because
// SQL writes it as WITH GRANT OPTION or REVOKE GRANT OPTION.
constexpr quint32 kGrantOption = 1u << 10;

// Flag columns of mysql.user and mysql.db by bit, with the version they exist above
// (-1: always); the db table has no column for bits 6-9, 14, 15, 19, 20 and 25.
struct TFlagColumn
{
    int Bit;
    const char *Column;
    // The bound is exclusive: with 50000 for Show_view_priv, version 50000 skips the column and
    // 50001 reads it.
    int UserAbove;
    int DbAbove;   // -2: not in the db table
};

const TFlagColumn kFlagColumns[] = {
    {0, "Select_priv", -1, -1}, {1, "Insert_priv", -1, -1}, {2, "Update_priv", -1, -1},
    {3, "Delete_priv", -1, -1}, {4, "Create_priv", -1, -1}, {5, "Drop_priv", -1, -1},
    {6, "Reload_priv", -1, -2}, {7, "Shutdown_priv", -1, -2}, {8, "Process_priv", -1, -2},
    {9, "File_priv", -1, -2}, {10, "Grant_priv", -1, -1}, {11, "References_priv", -1, -1},
    {12, "Index_priv", -1, -1}, {13, "Alter_priv", -1, -1},
    {14, "Show_db_priv", 40007, -2}, {15, "Super_priv", 40007, -2},
    {16, "Create_tmp_table_priv", 40007, 40007}, {17, "Lock_tables_priv", 40007, 40007},
    {18, "Execute_priv", 40007, 50002}, {19, "Repl_slave_priv", 40007, -2},
    {20, "Repl_client_priv", 40007, -2}, {21, "Show_view_priv", 50000, 50000},
    {22, "Create_view_priv", 50000, 50000}, {23, "Create_routine_priv", 50002, 50002},
    {24, "Alter_routine_priv", 50002, 50002}, {25, "Create_user_priv", 50002, -2},
    {26, "Event_priv", 50105, 50105},
};

// Privileges of newer servers that have no bit, by column and by set word.
struct TExtraPrivilege
{
    // Compared ignoring case with the row's column names in ReadFlags.
    const char *Column;
    // Null when no set column carries the privilege; ReadSet tests for that before comparing.
    const char *Word;
    // The SQL spelling, stored in TMyGrant::Extra and written into the statement as it stands.
    const char *Keyword;
};

const TExtraPrivilege kExtras[] = {
    {"Trigger_priv", "Trigger", "TRIGGER"},
    {"Create_tablespace_priv", nullptr, "CREATE TABLESPACE"},
    {"Delete_history_priv", "Delete versioning rows", "DELETE HISTORY"},
};

// Words of the set columns of tables_priv, columns_priv and procs_priv.
struct TSetWord
{
    // Compared with case, so the spelling must match the server's set values exactly, as in "Show
    // view" beside "Create View".
    const char *Word;
    int Bit;
};

// Serves both Table_priv and Column_priv.
const TSetWord kTableWords[] = {
    {"Select", 0}, {"Insert", 1}, {"Update", 2}, {"Delete", 3}, {"Create", 4}, {"Drop", 5},
    {"Grant", 10}, {"References", 11}, {"Index", 12}, {"Alter", 13}, {"Show view", 21},
    {"Create View", 22},
};

const TSetWord kRoutineWords[] = {{"Alter Routine", 24}, {"Execute", 18}, {"Grant", 10}};

// A missing column, a NULL and text that is not a number all give 0, which GetGrantSQL treats as
// no limit.
int IntOf(TDataSet &row, const char *column)
{
    TField *f = row.FindField(QLatin1String(column));
    return f && !f->IsNull() ? f->AsString().trimmed().toInt() : 0;
}

QString TextOf(TDataSet &row, const char *column)
{
    TField *f = row.FindField(QLatin1String(column));
    return f ? f->AsString() : QString();
}

// Adds bits and never clears any, so several rows for one object add up. "Select,Grant" sets bits
// 0 and 10, a mask of 1025; words found in neither table are ignored.
void ReadSet(const QString &set, const TSetWord *words, size_t count, TMyGrant *grant)
{
    for (const QString &item : set.split(u',', Qt::SkipEmptyParts)) {
        const QString word = item.trimmed();
        for (size_t i = 0; i < count; ++i) {
            if (word == QLatin1String(words[i].Word))
                grant->Privileges |= 1u << words[i].Bit;
        }
        for (const TExtraPrivilege &e : kExtras) {
            if (e.Word && word == QLatin1String(e.Word)
                && !grant->Extra.contains(QLatin1String(e.Keyword)))
                grant->Extra << QLatin1String(e.Keyword);
        }
    }
}

} // namespace

QString MyAccountLiteral(const QString &text)
{
    return u'\'' + EscapeMyString(text) + u'\'';
}

// ---- TMyGrant ----------------------------------------------------------------------------

void TMyGrant::Assign(const TMetaGrant &source)
{
    // The base part is copied for any source, the MySQL fields only from another TMyGrant. The
    // pending masks and LimitsModified are not copied here.
    TMetaGrant::Assign(source);
    if (const auto *g = dynamic_cast<const TMyGrant *>(&source)) {
        Privileges = g->Privileges;
        ObjectKind = g->ObjectKind;
        Parts = g->Parts;
        Extra = g->Extra;
        HoldsAll = g->HoldsAll;
    }
}

// Parts takes precedence because splitting cannot tell a separator from a dot inside a name:
// "a.b.*" for a database called a.b would split into three parts and be taken for a column.
QStringList TMyGrant::NameParts() const
{
    return Parts.isEmpty() ? GetName().split(u'.') : Parts;
}

// Builds the statement from the held privileges, not the pending ones. Parts {shop, orders, id}
// give the object shop.orders, each part quoted, with id as the column that follows the privileges
// in parentheses.
QString TMyGrant::GetGrantSQL() const
{
    const auto *grants = dynamic_cast<const TMyGrants *>(GetCollection());
    const int version = grants ? grants->ServerVersion() : 0;
    QStringList parts = NameParts();
    QString column;
    // Three parts mean a column. takeLast also shortens the list, so that the object below is left
    // with database and table.
    if (parts.size() == 3)
        column = QuoteMySQLName(parts.takeLast(), version);
    QStringList quoted;
    // The wildcard stays unquoted, since in quotes it would name an object called *.
    for (const QString &p : parts)
        quoted << (p == u"*" ? p : QuoteMySQLName(p, version));
    QString object = quoted.join(u'.');
    if (ObjectKind == mgkProcedure && SupportsRoutineKindInGrants(version))
        object = QStringLiteral("PROCEDURE ") + object;
    else if (ObjectKind == mgkFunction && SupportsRoutineKindInGrants(version))
        object = QStringLiteral("FUNCTION ") + object;
    // The bit set of a database row lacks the server-wide privileges, so whether the row
    // holds everything is read from the row itself.
    QString privileges = HoldsAll ? QStringLiteral("ALL PRIVILEGES")
                                  : PrivilegesText(Privileges, version, column, false);
    // ALL PRIVILEGES already covers the keywords, so none is added to it. USAGE means no privilege
    // and gives way to the first keyword: USAGE with TRIGGER becomes "TRIGGER", while SELECT
    // becomes "SELECT, TRIGGER".
    for (const QString &e : Extra) {
        if (privileges == u"ALL PRIVILEGES")
            break;
        privileges = privileges == u"USAGE" ? e : privileges + QStringLiteral(", ") + e;
        // In a column grant each privilege needs its own column list, so it is repeated after
        // every keyword.
        if (!column.isEmpty())
            privileges += QStringLiteral(" (%1)").arg(column);
    }
    // The limits belong to the account as a whole, so they are written only with the server-wide
    // grant, and only where above zero.
    QStringList limits;
    if (grants && ObjectKind == mgkServer) {
        if (grants->MaxQuestionsPerHour > 0)
            limits << QStringLiteral("MAX_QUERIES_PER_HOUR %1").arg(grants->MaxQuestionsPerHour);
        if (grants->MaxUpdatesPerHour > 0)
            limits << QStringLiteral("MAX_UPDATES_PER_HOUR %1").arg(grants->MaxUpdatesPerHour);
        if (grants->MaxConnectionsPerHour > 0)
            limits << QStringLiteral("MAX_CONNECTIONS_PER_HOUR %1")
                          .arg(grants->MaxConnectionsPerHour);
    }
    QString with;
    if (Privileges & kGrantOption)
        with = QStringLiteral(" WITH GRANT OPTION");
    // WITH may appear once: a limit of 100 gives " WITH MAX_QUERIES_PER_HOUR 100" alone, but "
    // WITH GRANT OPTION MAX_QUERIES_PER_HOUR 100" after the grant option.
    if (!limits.isEmpty())
        with += (with.isEmpty() ? QStringLiteral(" WITH ") : QStringLiteral(" "))
                + limits.join(u' ');
    // The multi-argument arg() replaces all markers in one pass, so a name containing "%1" is not
    // taken for a marker.
    return QStringLiteral("GRANT %1 ON %2 TO %3%4;")
        .arg(privileges, object, grants ? grants->AccountText() : QString(), with);
}

// ---- TMyGrants: reading ------------------------------------------------------------------

int TMyGrants::IndexOfObject(const QString &objectName, quint8 kind) const
{
    // The kind is compared as well because a procedure and a function may have the same name in
    // one database.
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->GetName() == objectName && GetItem(i)->ObjectKind == kind)
            return i;
    }
    return -1;
}

// Lets repeated rows for one object end up in a single grant instead of adding a duplicate.
TMyGrant *TMyGrants::FindOrAddObject(const QString &objectName, quint8 kind)
{
    const int i = IndexOfObject(objectName, kind);
    if (i >= 0)
        return GetItem(i);
    TMyGrant *g = Add();
    g->SetName(objectName);
    g->ObjectKind = kind;
    return g;
}

TMyUser *TMyGrants::GetMyUser() const
{
    return dynamic_cast<TMyUser *>(GetUser());
}

TMyHost *TMyGrants::ConnectedHost() const
{
    TMyUser *user = GetMyUser();
    TMyHost *host = user ? user->GetMyHost() : nullptr;
    return host && host->GetConnected() ? host : nullptr;
}

// Gives 0 when there is no user or no MySQL host, so text can still be built without a server.
int TMyGrants::ServerVersion() const
{
    TMyUser *user = GetMyUser();
    TMyHost *host = user ? user->GetMyHost() : nullptr;
    return host ? host->GetServerVersion() : 0;
}

// Name and host are quoted separately, with the @ outside the quotes; empty when the collection
// has no user.
QString TMyGrants::AccountText() const
{
    const TMetaUser *user = GetUser();
    return user ? MyAccountLiteral(user->GetName()) + u'@' + MyAccountLiteral(user->Host)
                : QString();
}

// Works in two passes: the known flag columns set bits, then the row's remaining _priv columns are
// checked for keywords. Both passes decide whether the row amounts to ALL PRIVILEGES.
void TMyGrants::ReadFlags(TDataSet &row, TMyGrant *grant, bool userTable, int version)
{
    bool all = true;
    for (const TFlagColumn &c : kFlagColumns) {
        const int above = userTable ? c.UserAbove : c.DbAbove;
        // Columns the table or the server version lacks are left out and do not count against ALL
        // PRIVILEGES. In the db table Execute_priv is read from 50003 on, in the user table from
        // 40008 on.
        if (above == -2 || (above >= 0 && version <= above))
            continue;
        TField *f = row.FindField(QLatin1String(c.Column));
        if (!f)
            continue;
        // Grant_priv (bit 10) does not spoil the result when it is off, because ALL PRIVILEGES
        // does not include the grant option.
        if (f->AsString().compare(u"Y", Qt::CaseInsensitive) == 0)
            grant->Privileges |= 1u << c.Bit;
        else if (c.Bit != 10)
            all = false;
    }
    // Every other privilege column of the row: held ones with a keyword are kept; ALL
    // PRIVILEGES needs every one of them.
    for (int i = 0; i < row.FieldCount(); ++i) {
        const QString name = row.Field(i)->FieldName;
        if (!name.endsWith(QStringLiteral("_priv"), Qt::CaseInsensitive))
            continue;
        bool known = false;
        // Compares with the whole table, including entries the first pass skipped for their
        // version.
        for (const TFlagColumn &c : kFlagColumns)
            known = known || name.compare(QLatin1String(c.Column), Qt::CaseInsensitive) == 0;
        if (known)
            continue;
        const bool held = row.Field(i)->AsString().compare(u"Y", Qt::CaseInsensitive) == 0;
        all = all && held;
        for (const TExtraPrivilege &e : kExtras) {
            if (held && name.compare(QLatin1String(e.Column), Qt::CaseInsensitive) == 0
                && !grant->Extra.contains(QLatin1String(e.Keyword)))
                grant->Extra << QLatin1String(e.Keyword);
        }
    }
    grant->HoldsAll = all;
}

// The hourly limits go to the collection, not to the grant. Up to version 40007 they keep their
// earlier values.
void TMyGrants::LoadGlobal(TDataSet &row, int version)
{
    TMyGrant *g = FindOrAddObject(QStringLiteral("*.*"), mgkServer);
    g->Parts = QStringList{QStringLiteral("*"), QStringLiteral("*")};
    ReadFlags(row, g, true, version);
    if (version > 40007) {
        MaxQuestionsPerHour = IntOf(row, "max_questions");
        MaxUpdatesPerHour = IntOf(row, "max_updates");
        MaxConnectionsPerHour = IntOf(row, "max_connections");
    }
}

void TMyGrants::LoadDatabase(TDataSet &row, int version)
{
    const QString db = TextOf(row, "Db");
    TMyGrant *g = FindOrAddObject(db + QStringLiteral(".*"), mgkDatabase);
    g->Parts = QStringList{db, QStringLiteral("*")};
    ReadFlags(row, g, false, version);
}

// The unnamed version parameter keeps the signature equal to the other readers, which DoRefresh
// calls through one member pointer type. A row with an empty Table_priv still adds a grant, with
// no bits set.
void TMyGrants::LoadTable(TDataSet &row, int)
{
    const QStringList parts{TextOf(row, "Db"), TextOf(row, "Table_name")};
    TMyGrant *g = FindOrAddObject(parts.join(u'.'), mgkTable);
    g->Parts = parts;
    ReadSet(TextOf(row, "Table_priv"), kTableWords, std::size(kTableWords), g);
}

void TMyGrants::LoadColumn(TDataSet &row, int)
{
    const QStringList parts{TextOf(row, "Db"), TextOf(row, "Table_name"),
                            TextOf(row, "Column_name")};
    // The three parts stored here are what later makes both statement builders write the column
    // form.
    TMyGrant *g = FindOrAddObject(parts.join(u'.'), mgkColumn);
    g->Parts = parts;
    ReadSet(TextOf(row, "Column_priv"), kTableWords, std::size(kTableWords), g);
}

void TMyGrants::LoadRoutine(TDataSet &row, int version)
{
    // Where the server's grants do not tell routine kinds apart, every routine is kept as a
    // procedure.
    const quint8 kind = SupportsRoutineKindInGrants(version)
                                && TextOf(row, "Routine_type") == u"FUNCTION"
                            ? mgkFunction
                            : mgkProcedure;
    const QStringList parts{TextOf(row, "Db"), TextOf(row, "Routine_name")};
    TMyGrant *g = FindOrAddObject(parts.join(u'.'), kind);
    g->Parts = parts;
    ReadSet(TextOf(row, "Proc_priv"), kRoutineWords, std::size(kRoutineWords), g);
}

// Without a connected host or a user it returns before Clear, so the loaded grants stay. Otherwise
// everything is rebuilt, and pending changes on the old items are lost.
void TMyGrants::DoRefresh()
{
    TMyHost *host = ConnectedHost();
    TMetaUser *user = GetUser();
    if (!host || !user)
        return;
    Clear();
    const int version = host->GetServerVersion();
    const QString who = QStringLiteral("User = %1 AND Host = %2")
                            .arg(MyAccountLiteral(user->GetName()), MyAccountLiteral(user->Host));
    // Runs one query and passes each row to the given reader; the order, where given, keeps the
    // objects in the same sequence from one refresh to the next.
    const auto read = [&](const QString &table, const QString &order,
                          void (TMyGrants::*reader)(TDataSet &, int)) {
        host->ForEachHostRow(QStringLiteral("SELECT * FROM %1 WHERE %2%3;")
                                 .arg(table, who, order.isEmpty() ? QString()
                                                                  : QStringLiteral(" ORDER BY ")
                                                                        + order),
                             [&](TDataSet &row) { (this->*reader)(row, version); });
    };
    read(QStringLiteral("mysql.user"), QString(), &TMyGrants::LoadGlobal);
    read(QStringLiteral("mysql.db"), QStringLiteral("Db"), &TMyGrants::LoadDatabase);
    read(QStringLiteral("mysql.tables_priv"), QStringLiteral("Db, Table_name"),
         &TMyGrants::LoadTable);
    read(QStringLiteral("mysql.columns_priv"), QStringLiteral("Db, Table_name, Column_name"),
         &TMyGrants::LoadColumn);
    // The table is not queried on older servers, where a failing SELECT would abort the refresh.
    if (version > 50002)
        read(QStringLiteral("mysql.procs_priv"), QStringLiteral("Db, Routine_name"),
             &TMyGrants::LoadRoutine);
}

// ---- TMyGrants: applying ----------------------------------------------------------------

QString TMyGrants::GetScript() const
{
    const QString text = GetText();
    return text.isEmpty() ? QStringLiteral("GRANT USAGE ON *.* TO %1;").arg(AccountText())
                          : text;
}

// For each object the revokes go out before the grants, and a mask is cleared only after its
// statements have run, so an exception leaves the unsent changes pending.
void TMyGrants::DoApplyChanges()
{
    TMyHost *host = ConnectedHost();
    TMyUser *user = GetMyUser();
    if (!host || !user)
        return;
    const int version = host->GetServerVersion();
    const QString account = AccountText();
    // Added to every GRANT sent below; with an empty password the clause is left out altogether.
    const QString identified = user->Password.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" IDENTIFIED BY ")
                                         + MyAccountLiteral(user->Password);
    // With no grants the loop sends nothing, so USAGE is granted to have the account and its
    // password reach the server.
    if (Count() == 0) {
        host->ExecSQL(QStringLiteral("GRANT USAGE ON *.* TO %1%2;").arg(account, identified));
    }
    for (int i = 0; i < Count(); ++i) {
        TMyGrant *g = GetItem(i);
        QString object;
        QString column;
        if (g->GetName() == u"*.*" || g->GetName() == u"*") {
            object = g->GetName();
            // A new password normally travels with a GRANT; when this object has nothing to grant,
            // a USAGE statement carries it.
            if (user->PasswordChanged && g->PendingGrant == 0)
                host->ExecSQL(QStringLiteral("GRANT USAGE ON *.* TO %1 IDENTIFIED BY %2;")
                                  .arg(account, MyAccountLiteral(user->Password)));
        } else {
            QStringList parts = g->NameParts();
            if (parts.size() == 3)
                column = QuoteMySQLName(parts.takeLast(), version);
            QStringList quoted;
            for (const QString &p : parts)
                quoted << (p == u"*" ? p : QuoteMySQLName(p, version));
            object = quoted.join(u'.');
            if (SupportsRoutineKindInGrants(version) && g->ObjectKind == mgkProcedure)
                object = QStringLiteral("PROCEDURE ") + object;
            else if (SupportsRoutineKindInGrants(version) && g->ObjectKind == mgkFunction)
                object = QStringLiteral("FUNCTION ") + object;
        }
        if (g->PendingRevoke != 0) {
            // The grant option is revoked by its own statement: a PendingRevoke of 1025 sends one
            // REVOKE for bit 0 and another for bit 10.
            if (g->PendingRevoke & ~kGrantOption)
                host->ExecSQL(QStringLiteral("REVOKE %1 ON %2 FROM %3;")
                                  .arg(PrivilegesText(g->PendingRevoke & ~kGrantOption,
                                                      version, column, false),
                                       object, account));
            if (g->PendingRevoke & kGrantOption)
                host->ExecSQL(QStringLiteral("REVOKE GRANT OPTION%1 ON %2 FROM %3;")
                                  .arg(column.isEmpty() ? QString()
                                                        : QStringLiteral(" (%1) ").arg(column),
                                       object, account));
            g->PendingRevoke = 0;
        }
        if (g->PendingGrant == 0 && !LimitsChanged)
            continue;
        QString limits;
        // Unlike in GetGrantSQL, zeros are written too, because 0 is how a limit is lifted on the
        // server.
        if (LimitsChanged)
            limits = QStringLiteral("MAX_QUERIES_PER_HOUR %1 MAX_UPDATES_PER_HOUR %2 "
                                    "MAX_CONNECTIONS_PER_HOUR %3")
                         .arg(MaxQuestionsPerHour)
                         .arg(MaxUpdatesPerHour)
                         .arg(MaxConnectionsPerHour);
        QString with;
        if (g->PendingGrant & kGrantOption)
            with = QStringLiteral("WITH GRANT OPTION") + (limits.isEmpty() ? QString()
                                                                           : u' ' + limits);
        else if (!limits.isEmpty())
            with = QStringLiteral("WITH ") + limits;
        host->ExecSQL(QStringLiteral("GRANT %1 ON %2 TO %3%4%5;")
                          .arg(PrivilegesText(g->PendingGrant, version, column, false), object,
                               account, identified,
                               with.isEmpty() ? QString() : u' ' + with));
        g->PendingGrant = 0;
        // The limits apply to the account, so the first GRANT that carries them is enough.
        LimitsChanged = false;
    }
    // Sent even when nothing was pending; it makes the server reload its grant tables.
    host->ExecSQL(QStringLiteral("FLUSH PRIVILEGES;"));
}

} // namespace Meta
