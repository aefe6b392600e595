/*
 * Reads the DDL triggers of a database and of its server into one collection and writes the
 * statements that create, alter, rename and drop them. The collection loads all triggers with one
 * query, adds their events with a second and then has each trigger split its definition text; a
 * single trigger refreshes itself through the same queries, narrowed to its name. A database
 * trigger and a server trigger may share a name, so lookups go by name and scope. IsOnServer is
 * the scope as edited and ScopeAsRead the one on the server, which refreshes and change scripts
 * need to reach the existing trigger.
 */
#include "metadata/mssql/MSSQLDDLTriggers.h"

#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLTriggers.h"

namespace Meta {

namespace {

// Shared by both trigger queries because UNION ALL needs the same columns in the same order. %1
// takes the replication and onserver columns, %2 the comment expression. The single space after
// each "COLLATE database_default" matters: ForCompatibility removes the phrase together with that
// space.
const QString DDLTriggerColumns = QStringLiteral(
    "o.type, o.is_disabled, %1, c.definition COLLATE database_default AS definition, "
    "c.execute_as_principal_id, ue.name COLLATE database_default AS execas, %2 AS cmt, "
    "a.name COLLATE database_default AS assembly, am.assembly_class COLLATE "
    "database_default AS assembly_class, am.assembly_method COLLATE database_default AS "
    "assembly_method, am.execute_as_principal_id AS aexecasid, ue2.name COLLATE "
    "database_default AS aexecas ");

/// The database's DDL triggers; a WHERE clause follows.
QString DatabaseTriggersSQL()
{
    // The text already ends in a WHERE condition, so a caller narrows it with AND. SQL modules are
    // joined for type TR and assembly modules for type TA; the outer joins keep the trigger's row
    // whichever side is empty.
    return QStringLiteral("SELECT o.object_id AS id, o.name COLLATE database_default AS name, ")
           + DDLTriggerColumns.arg(QStringLiteral("o.is_not_for_replication, CAST(0 AS bit) "
                                                  "AS onserver"),
                                   QStringLiteral("p.[value]"))
           + QStringLiteral(
               "FROM sys.triggers o LEFT OUTER JOIN sys.sql_modules c ON o.type = 'TR' AND "
               "o.object_id = c.object_id LEFT OUTER JOIN sys.database_principals ue ON "
               "ue.principal_id = c.execute_as_principal_id LEFT OUTER JOIN "
               "sys.assembly_modules am ON o.type = 'TA' AND o.object_id = am.object_id LEFT "
               "OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id LEFT OUTER JOIN "
               "sys.database_principals ue2 ON ue2.principal_id = am.execute_as_principal_id "
               "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND "
               "p.name = 'MS_Description' WHERE o.parent_class = 0");
}

/// The server's DDL triggers; a WHERE or ORDER BY clause follows.
QString ServerTriggersSQL()
{
    // Unlike the database query this one has no WHERE and ends in a space, so callers append WHERE
    // or ORDER BY directly. The comment is a constant empty string, as descriptions are handled
    // for database triggers only.
    return QStringLiteral("SELECT o.object_id AS id, o.name COLLATE database_default AS name, ")
           + DDLTriggerColumns.arg(QStringLiteral("CAST(0 AS bit) AS is_not_for_replication, "
                                                  "CAST(1 AS bit) AS onserver"),
                                   QStringLiteral("''"))
           + QStringLiteral(
               "FROM sys.server_triggers o LEFT OUTER JOIN sys.server_sql_modules c ON o.type "
               "= 'TR' AND o.object_id = c.object_id LEFT OUTER JOIN sys.server_principals ue "
               "ON ue.principal_id = c.execute_as_principal_id LEFT OUTER JOIN "
               "sys.server_assembly_modules am ON o.type = 'TA' AND o.object_id = "
               "am.object_id LEFT OUTER JOIN master.sys.assemblies a ON a.assembly_id = "
               "am.assembly_id LEFT OUTER JOIN sys.server_principals ue2 ON ue2.principal_id "
               "= am.execute_as_principal_id ");
}

QString DatabaseEventsSQL()
{
    // Ends in a WHERE condition, so a name filter is added with AND. The onserver constant lets
    // the collection tell namesakes apart after the union.
    return QStringLiteral("SELECT e.type, e.type_desc, t.name COLLATE database_default AS "
                          "name, CAST(0 AS bit) AS onserver FROM sys.events e INNER JOIN "
                          "sys.triggers t ON t.object_id = e.object_id WHERE t.parent_class = 0");
}

QString ServerEventsSQL()
{
    // Has neither a WHERE nor a trailing space; whatever is appended must begin with one.
    return QStringLiteral("SELECT e.type, e.type_desc, t.name COLLATE database_default AS "
                          "name, CAST(1 AS bit) AS onserver FROM sys.server_events e INNER JOIN "
                          "sys.server_triggers t ON t.object_id = e.object_id");
}

} // namespace

// ---- TMSDDLTrigger ----

void TMSDDLTrigger::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    // A source of another class hands over only the base part.
    const auto *s = dynamic_cast<const TMSDDLTrigger *>(&source);
    if (!s)
        return;
    Disabled = s->Disabled;
    NotForRepl = s->NotForRepl;
    SQL = s->SQL;
    WithEncryption = s->WithEncryption;
    IsCLR = s->IsCLR;
    ExecAs = s->ExecAs;
    ExecAsUser = s->ExecAsUser;
    IsOnServer = s->IsOnServer;
    ObjectId = s->ObjectId;
    Events = s->Events;
    // What the server holds goes with the copy: its change scripts start from there.
    ScopeAsRead = s->ScopeAsRead;
    DisabledAsRead = s->DisabledAsRead;
    Definition = s->Definition;
    Header = s->Header;
    AssemblyName = s->AssemblyName;
    AssemblyClass = s->AssemblyClass;
    AssemblyMethod = s->AssemblyMethod;
}

void TMSDDLTrigger::DoRefresh()
{
    TMetaItem::DoRefresh();
    // Asks for the scope as read, because an edited IsOnServer that has not been applied would
    // look for the trigger where it does not exist yet.
    if (auto *triggers = dynamic_cast<TMSDDLTriggers *>(GetCollection()))
        RefreshFromQuery(triggers->GetTriggerSQL(GetName(), ScopeAsRead));
}

// After the change script has run, the edited scope and enabled state are what the server holds,
// so they become the new baseline.
void TMSDDLTrigger::ChangesApplied()
{
    TMSBaseItem::ChangesApplied();
    ScopeAsRead = IsOnServer;
    DisabledAsRead = Disabled;
}

// Fills the trigger from one row of the trigger query. Columns that don't apply to the row's type
// are not used, and the matching fields are cleared, so a refresh leaves nothing behind from an
// earlier state.
void TMSDDLTrigger::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    TMSBaseItem::SetComment(RowText(row, QStringLiteral("cmt")));
    SystemFlag = false;
    Disabled = DisabledAsRead = RowBool(row, QStringLiteral("is_disabled"));
    NotForRepl = RowBool(row, QStringLiteral("is_not_for_replication"));
    Definition = StripLeadingCRLF(RowText(row, QStringLiteral("definition")));
    IsOnServer = ScopeAsRead = RowBool(row, QStringLiteral("onserver"));
    Header.clear();
    qint64 principal = 0;
    if (RowText(row, QStringLiteral("type")) != u"TA") {
        IsCLR = false;
        AssemblyName.clear();
        AssemblyClass.clear();
        AssemblyMethod.clear();
        principal = RowInt(row, QStringLiteral("execute_as_principal_id"));
        // A null definition is taken to mean an encrypted trigger; SQL then holds a placeholder
        // comment instead of the body.
        WithEncryption = RowIsNull(row, QStringLiteral("definition"));
        SQL = WithEncryption ? QStringLiteral("/* encrypted */") : QString();
    } else {
        IsCLR = true;
        AssemblyName = RowText(row, QStringLiteral("assembly"));
        AssemblyClass = RowText(row, QStringLiteral("assembly_class"));
        AssemblyMethod = RowText(row, QStringLiteral("assembly_method"));
        principal = RowInt(row, QStringLiteral("aexecasid"));
        WithEncryption = false;
        // For a CLR trigger SQL holds the quoted assembly, class and method, which StatementText
        // puts after EXTERNAL NAME.
        SQL = QuoteThreePart(AssemblyName, AssemblyClass, AssemblyMethod);
    }
    // Principal -2 gives msecOwner, 0 gives msecCaller, and any other id, say 5, gives msecUser
    // with the name taken from the joined principal column.
    ExecAs = principal == -2 ? msecOwner : principal != 0 ? msecUser : msecCaller;
    ExecAsUser = ExecAs == msecUser
                     ? RowText(row, IsCLR ? QStringLiteral("aexecas") : QStringLiteral("execas"))
                     : QString();
    // Both ways of reading events append to the list, so it has to be empty first or a refresh
    // would double the entries.
    Events.clear();
    if (IsInBulkRefresh())
        return;   // the collection reads the events of all triggers at once
    auto *triggers = dynamic_cast<TMSDDLTriggers *>(GetCollection());
    TMSDatabase *db = MSDatabase();
    if (!triggers || !db)
        return;
    // Reached only when one trigger is refreshed. IsOnServer was set from the row just above, so
    // it matches the scope on the server.
    db->ExecQuery(triggers->GetEventsSQL(GetName(), IsOnServer), 0, [this](TDataSet &r, int &) {
        Events << RowText(r, QStringLiteral("type_desc"));
    });
    ParseDefinition();
}

// Splits Definition into Header and SQL. CLR triggers keep the external name that ReadDetails
// built. In a bulk load the collection calls this after the events are in, because ReadDetails has
// returned early.
void TMSDDLTrigger::ParseDefinition()
{
    if (IsCLR)
        return;
    if (WithEncryption)
        SQL = QStringLiteral("/* encrypted */");
    else
        SplitTriggerDefinition(Definition, true, Header, SQL);
}

QString TMSDDLTrigger::ScopeWord(bool onServer) const
{
    return onServer ? QStringLiteral("ALL SERVER") : QStringLiteral("DATABASE");
}

// Common text of CREATE and ALTER. A database trigger t comes out as Header, then CREATE TRIGGER
// [t] ON DATABASE, the WITH line, the FOR line with the events, AS, the body and GO.
QString TMSDDLTrigger::StatementText(const QString &name, bool alter) const
{
    const QString clauses =
        ScopeWord(IsOnServer) + MSCRLF
        + (WithEncryption ? QStringLiteral("WITH ENCRYPTION, ") : QStringLiteral("WITH "))
        + QStringLiteral("EXECUTE AS ") + ExecuteAsText(ExecAs, ExecAsUser) + MSCRLF
        + QStringLiteral("FOR ") + GetEventsText();
    const QString body = IsCLR ? QStringLiteral("EXTERNAL NAME ") + SQL : SQL;
    // All four values go into one arg call, which replaces the markers in a single pass; chained
    // calls would also replace a "%1" that occurs in the trigger's own body.
    QString s = Header
                + QStringLiteral("%1 TRIGGER %2 ON %3\r\nAS\r\n%4\r\nGO")
                      .arg(alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE"),
                           QuoteName(name), clauses, body);
    // A newly created trigger is enabled, so a disabled one needs this extra statement. ALTER
    // leaves the state as it is, and GetPropertyAlterSQL handles a change of it.
    if (!alter && Disabled)
        s += MSGap
             + QStringLiteral("DISABLE TRIGGER %1 ON %2\r\nGO")
                   .arg(QuoteName(name), ScopeWord(IsOnServer));
    return s;
}

QString TMSDDLTrigger::GetCreateSQL() const
{
    QString s = StatementText(GetName(), false);
    // A description is written only for a database trigger and only when it isn't blank.
    if (!IsOnServer && !Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

QString TMSDDLTrigger::GetAlterText(const QString &name) const
{
    return StatementText(name, true);
}

// Takes the scope as a parameter because a trigger that moves has to be dropped where it was, not
// where IsOnServer now says.
QString TMSDDLTrigger::DropSQLIn(const QString &name, bool onServer) const
{
    return QStringLiteral("DROP TRIGGER %1 ON %2\r\nGO").arg(QuoteName(name), ScopeWord(onServer));
}

QString TMSDDLTrigger::GetDropSQL(const QString &name) const
{
    return DropSQLIn(name, IsOnServer);
}

QString TMSDDLTrigger::GetExtPropertyArgs(const QString &name) const
{
    // A DDL trigger belongs to no schema, so the arguments start with the trigger itself.
    return QStringLiteral("'trigger', ") + NLiteral(name);
}

// Returns the statements for changed properties, or an empty string when there are none. The order
// of checks matters: a rename and a scope change both recreate the trigger, which covers its other
// changes too.
QString TMSDDLTrigger::GetPropertyAlterSQL(const QString &name) const
{
    if (ModifyList.HasKind(mkRenamed))
        return QString();   // the rename drops and creates the trigger
    // ALTER can't move a trigger between scopes, so it is dropped in the old one and created in
    // the new one. The create script brings the disabled state and comment along, hence the early
    // return.
    if (IsOnServer != ScopeAsRead)
        return DropSQLIn(name, ScopeAsRead) + MSGap + GetCreateSQL();
    QString s;
    auto append = [&s](const QString &part) {
        if (!part.isEmpty())
            s += (s.isEmpty() ? QString() : MSGap) + part;
    };
    // The ALTER text carries no enabled state. If Disabled is now true but was read as false, the
    // ALTER is followed by DISABLE TRIGGER; if both agree, the ALTER stands alone.
    if (ChangedBits & 2) {
        append(GetAlterText(name));
        if (Disabled != DisabledAsRead)
            append(QStringLiteral("%1 TRIGGER %2 ON %3\r\nGO")
                       .arg(Disabled ? QStringLiteral("DISABLE") : QStringLiteral("ENABLE"),
                            QuoteName(name), ScopeWord(IsOnServer)));
    }
    // Descriptions are kept for database triggers only.
    if ((ChangedBits & 1) && !IsOnServer)
        append(GetCommentSQL(name, false));
    return s;
}

QString TMSDDLTrigger::GetRenameSQL(const QString &oldName) const
{
    // Drops under the old name in the scope as read and creates from the current fields, so a
    // rename combined with a scope change works in one go.
    return DropSQLIn(oldName, ScopeAsRead) + MSGap + GetCreateSQL();
}

void TMSDDLTrigger::GetDependencies(TMSDependencyList &dependents,
                                    TMSDependencyList &references)
{
    // Both lists are emptied before the check, so a trigger without dependencies returns empty
    // lists and not the caller's old content.
    dependents.clear();
    references.clear();
    if (!HasDependencies())
        return;
    // Each dependency class finds its name through a different join, and CASE picks the one that
    // applies: classes 0 and 1 take name, schema and type from sys.objects, while class 2 takes
    // name and schema from sys.types and reports the fixed type 'T'. Classes 3 and 4 report an
    // empty schema. Only database triggers are searched.
    ExecUsageQuery(
        QStringLiteral(
            "SELECT o.name, '' AS usrname, o.type, CASE d.class WHEN 0 THEN ro.name WHEN 1 "
            "THEN ro.name WHEN 2 THEN t.name WHEN 3 THEN x.name WHEN 4 THEN f.name END AS "
            "depname, CASE d.class WHEN 0 THEN ros.name WHEN 1 THEN ros.name WHEN 2 THEN "
            "ts.name WHEN 3 THEN '' WHEN 4 THEN '' END AS depusrname, CASE d.class WHEN 0 THEN "
            "ro.type WHEN 1 THEN ro.type WHEN 2 THEN 'T' WHEN 3 THEN 'XC' WHEN 4 THEN 'PF' END "
            "AS deptype, NULL AS parname, NULL AS partype, pod.name AS depparname, pod.type AS "
            "deppartype, NULL AS colname, NULL AS depcolname, d.is_selected AS readobj, "
            "is_updated AS resultobj, is_select_all AS selall FROM sys.sql_dependencies d "
            "INNER JOIN sys.triggers o ON o.object_id = d.object_id LEFT OUTER JOIN "
            "sys.objects ro ON ro.object_id = d.referenced_major_id AND d.class IN (0, 1) LEFT "
            "OUTER JOIN sys.schemas ros ON ros.schema_id = ro.schema_id LEFT OUTER JOIN "
            "sys.types t ON t.user_type_id = d.referenced_major_id AND d.class = 2 LEFT OUTER "
            "JOIN sys.schemas ts ON ts.schema_id = t.schema_id LEFT OUTER JOIN "
            "sys.xml_schema_collections x ON x.schema_id = d.referenced_major_id AND d.class = "
            "3 LEFT OUTER JOIN sys.partition_functions f ON f.function_id = "
            "d.referenced_major_id AND d.class = 4 LEFT OUTER JOIN sys.objects pod ON "
            "pod.object_id = ro.parent_object_id WHERE o.parent_class = 0 AND o.name = ")
            + NLiteral(GetName()),
        dependents, references, true);
}

// ---- TMSDDLTriggers ----

QString TMSDDLTriggers::ForCompatibility(QString sql) const
{
    const TMSDatabase *db = MSDatabase();
    // Works on the finished query text, so each query built in this class has to pass through here
    // before it is run.
    if (db && db->GetCompatibilityLevelIndex() > 1)
        sql.remove(QStringLiteral("COLLATE database_default "), Qt::CaseInsensitive);
    return sql;
}

QString TMSDDLTriggers::GetRefreshSQL(const QString &name, const QString &) const
{
    // With a name given, only the database scope is searched; a server trigger is fetched through
    // GetTriggerSQL with its scope.
    if (!name.isEmpty())
        return GetTriggerSQL(name, false);
    // After a UNION the sort goes by position: column 2 is the trigger name, in both halves.
    return ForCompatibility(DatabaseTriggersSQL() + QStringLiteral(" UNION ALL ")
                            + ServerTriggersSQL() + QStringLiteral("ORDER BY 2"));
}

QString TMSDDLTriggers::GetTriggerSQL(const QString &name, bool onServer) const
{
    return ForCompatibility(onServer ? ServerTriggersSQL() + QStringLiteral("WHERE o.name = ")
                                           + NLiteral(name)
                                     : DatabaseTriggersSQL() + QStringLiteral(" AND o.name = ")
                                           + NLiteral(name));
}

QString TMSDDLTriggers::GetEventsSQL(const QString &name, bool onServer) const
{
    // An empty name selects the events of both scopes and makes onServer irrelevant. Column 3 is
    // the trigger name, so the events of one trigger arrive together.
    if (name.isEmpty())
        return ForCompatibility(DatabaseEventsSQL() + QStringLiteral(" UNION ALL ")
                                + ServerEventsSQL() + QStringLiteral(" ORDER BY 3"));
    return ForCompatibility(onServer ? ServerEventsSQL() + QStringLiteral(" WHERE t.name = ")
                                           + NLiteral(name)
                                     : DatabaseEventsSQL() + QStringLiteral(" AND t.name = ")
                                           + NLiteral(name));
}

// Compares with ScopeAsRead, as the events come from the server and belong to the scope the
// trigger has there. Returns null when nothing matches.
TMSDDLTrigger *TMSDDLTriggers::FindTrigger(const QString &name, bool onServer) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->GetName() == name && GetItem(i)->ScopeAsRead == onServer)
            return GetItem(i);
    return nullptr;
}

void TMSDDLTriggers::DoRefresh()
{
    TMSBaseObjCollection::DoRefresh();
    TMSDatabase *db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    db->ExecQuery(GetEventsSQL(QString(), false), 0, [this](TDataSet &row, int &at) {
        const QString name = RowText(row, QStringLiteral("name"));
        const bool onServer = RowBool(row, QStringLiteral("onserver"));
        // The rows are sorted by name like the triggers, so searching from the last position
        // usually finds the item at once.
        at = FindItemNearIndex(*this, name, QString(), at);
        TMSDDLTrigger *t = at >= 0 ? GetItem(at) : nullptr;
        // The search by name can stop at the trigger of the other scope. With a database trigger
        // and a server trigger both named t, an onserver row that lands on the database one is
        // redirected here.
        if (t && t->ScopeAsRead != onServer)
            t = FindTrigger(name, onServer);   // the namesake of the other scope
        if (!t) {
            // An event whose trigger is not in the collection is skipped, and the search restarts
            // from the beginning.
            at = 0;
            return;
        }
        // Moves the position to the trigger actually used, so its next event row starts there.
        at = IndexOf(t);
        t->Events << RowText(row, QStringLiteral("type_desc"));
    });
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->ParseDefinition();
    // Filling in events and definitions is loading, not editing, so the collection ends up
    // unmodified.
    SetModified(false);
}

} // namespace Meta
