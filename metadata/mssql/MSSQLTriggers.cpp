/*
 * Loads SQL Server triggers of tables and views from the system catalogs and turns them back into
 * CREATE, ALTER and DROP scripts. A row goes through ReadDetails, which fills the fields and the
 * raw Definition; ParseDefinition then cuts that text into Prefix and SQL, which BuildSQL uses for
 * the scripts. Servers before 2005 store a long definition in pieces, so HasMoreChunks marks
 * triggers whose text may go on. The remaining pieces must be appended before parsing, which
 * ReadDetails does for a trigger read alone, DoRefresh for one parent and CompleteBulkTriggers for
 * a load of the whole database.
 */
#include "metadata/mssql/MSSQLTriggers.h"

#include "metadata/mssql/MSSQLTables.h"

#include "metadata/mssql/MSConnection.h"

namespace Meta {

// ---- TMSTrigger ----

TMSTrigger::TMSTrigger(TMetaNamedItemCollection *collection) : TMSBaseSubItem(collection)
{
    // A trigger belongs to the schema of its table or view, so the owner is taken from the parent.
    if (const TMetaObject *parent = GetParentObject())
        OwnerName = parent->OwnerName;
}

// The last argument is the number of a change bit, while GetPropertyAlterSQL tests masks: number 2
// is mask 4 and number 1 is mask 2. Disabled has its own number because it can be switched without
// restating the trigger.
void TMSTrigger::SetDisabled(bool value) { Change(Disabled, value, 2); }
void TMSTrigger::SetEvents(unsigned value) { Change(Events, value, 1); }
void TMSTrigger::SetNotForRepl(bool value) { Change(NotForRepl, value, 1); }
void TMSTrigger::SetSQL(const QString &value) { Change(SQL, value, 1); }
void TMSTrigger::SetTrigType(TMSTriggerType value) { Change(TrigType, value, 1); }
void TMSTrigger::SetWithEncryption(bool value) { Change(WithEncryption, value, 1); }
void TMSTrigger::SetIsCLR(bool value) { Change(IsCLR, value, 1); }
void TMSTrigger::SetExecAs(TMSExecContext value) { Change(ExecAs, value, 1); }
void TMSTrigger::SetExecAsUser(const QString &value) { Change(ExecAsUser, value, 1); }

// Writes the fields directly instead of through the setters. A source of another kind gives its
// base part and nothing more.
void TMSTrigger::Assign(const TMetaNamedItem &source)
{
    TMSBaseSubItem::Assign(source);
    const auto *s = dynamic_cast<const TMSTrigger *>(&source);
    if (!s)
        return;
    Disabled = s->Disabled;
    Events = s->Events;
    NotForRepl = s->NotForRepl;
    SQL = s->SQL;
    TrigType = s->TrigType;
    WithAppend = s->WithAppend;
    WithEncryption = s->WithEncryption;
    IsCLR = s->IsCLR;
    ExecAs = s->ExecAs;
    ExecAsUser = s->ExecAsUser;
    ObjectId = s->ObjectId;
    Definition = s->Definition;
    Prefix = s->Prefix;
    AssemblyName = s->AssemblyName;
    AssemblyClass = s->AssemblyClass;
    AssemblyMethod = s->AssemblyMethod;
}

// Wraps a clause in an ALTER TABLE on the parent; the clause must arrive with its names already
// quoted.
QString TMSTrigger::AlterParentSQL(const QString &clause) const
{
    return QStringLiteral("ALTER TABLE %1.%2\r\n%3\r\nGO")
        .arg(QuoteName(ParentOwner()), QuoteName(ParentName()), clause);
}

void TMSTrigger::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    if (const TMetaObject *parent = GetParentObject())
        OwnerName = parent->OwnerName;
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    // The branches below fill these only in some cases, so they are emptied first. Otherwise a
    // second read could keep, say, the ExecAsUser of an earlier execution context.
    Events = 0;
    IsCLR = false;
    ExecAsUser.clear();
    AssemblyName.clear();
    AssemblyClass.clear();
    AssemblyMethod.clear();
    SQL.clear();
    Prefix.clear();
    HasMoreChunks = false;
    if (IsSQL2005OrLater(version)) {
        Disabled = RowBool(row, QStringLiteral("is_disabled"));
        // The three event columns come from outer joins, so it is the presence of a value that
        // counts, not the value: an is_first of 0 still means the trigger fires on that event, and
        // NULL means it does not.
        if (!RowIsNull(row, QStringLiteral("ins")))
            Events |= msteInsert;
        if (!RowIsNull(row, QStringLiteral("upd")))
            Events |= msteUpdate;
        if (!RowIsNull(row, QStringLiteral("dlt")))
            Events |= msteDelete;
        NotForRepl = RowBool(row, QStringLiteral("is_not_for_replication"));
        // The definition arrives whole in one value here, so HasMoreChunks stays false in this
        // branch.
        Definition = WithoutLeadingCRLF(RowText(row, QStringLiteral("definition")));
        TrigType = RowBool(row, QStringLiteral("is_instead_of_trigger")) ? msttInsteadOf
                                                                        : msttAfter;
        qint64 execId = 0;
        QString execName;
        if (RowText(row, QStringLiteral("type")) == u"TA") {
            IsCLR = true;
            WithEncryption = false;
            AssemblyName = RowText(row, QStringLiteral("assembly"));
            AssemblyClass = RowText(row, QStringLiteral("assembly_class"));
            AssemblyMethod = RowText(row, QStringLiteral("assembly_method"));
            // For a CLR trigger SQL holds the quoted external name instead of a body: assembly A,
            // class C and method M give A.C.M, each part quoted. Without a class the method is
            // left out too, since it would stand in the class position. BuildSQL puts EXTERNAL
            // NAME in front.
            SQL = QuoteName(AssemblyName);
            if (!AssemblyClass.isEmpty()) {
                SQL += u'.' + QuoteName(AssemblyClass);
                if (!AssemblyMethod.isEmpty())
                    SQL += u'.' + QuoteName(AssemblyMethod);
            }
            execId = RowInt(row, QStringLiteral("aexecasid"));
            execName = RowText(row, QStringLiteral("aexecas"));
        } else {
            // The catalog returns NULL in place of the text of an encrypted module.
            WithEncryption = RowIsNull(row, QStringLiteral("definition"));
            execId = RowInt(row, QStringLiteral("execute_as_principal_id"));
            execName = RowText(row, QStringLiteral("execas"));
        }
        // An id of -2 means OWNER, another nonzero id is a principal whose name the query has
        // joined, and 0 falls to CALLER. For example, id 5 with the name app gives msecUser and
        // ExecAsUser app.
        if (execId == -2) {
            ExecAs = msecOwner;
        } else if (execId != 0) {
            ExecAs = msecUser;
            ExecAsUser = execName;
        } else {
            ExecAs = msecCaller;
        }
    } else {
        Disabled = RowInt(row, QStringLiteral("dsbl")) == 1;
        // Here the value itself is tested, unlike above: ObjectProperty answers 0 for an event the
        // trigger does not handle, and that is not NULL.
        if (RowInt(row, QStringLiteral("ins")) == 1)
            Events |= msteInsert;
        if (RowInt(row, QStringLiteral("upd")) == 1)
            Events |= msteUpdate;
        if (RowInt(row, QStringLiteral("dlt")) == 1)
            Events |= msteDelete;
        NotForRepl = RowInt(row, QStringLiteral("nrpl")) == 1;
        WithEncryption = RowInt(row, QStringLiteral("encrypted")) != 0;
        // The stored pieces are joined as they are: a piece may end in blanks that belong to
        // the text.
        const bool second = !RowIsNull(row, QStringLiteral("sql2"));
        Definition = RowIsNull(row, QStringLiteral("sql"))
                         ? QString()
                         : WithoutLeadingCRLF(row.FieldByName(QStringLiteral("sql"))->AsString());
        if (second && !WithEncryption)
            Definition += row.FieldByName(QStringLiteral("sql2"))->AsString();
        // The version is tested first because the query selects the instead column only from SQL
        // Server 2000 on.
        TrigType = IsSQL2000OrLater(version) && RowInt(row, QStringLiteral("instead")) == 1
                       ? msttInsteadOf
                       : msttAfter;
        ExecAs = msecCaller;
        // The row carries the first two pieces at most, so a second piece means there may be a
        // third. With exactly two, the later query simply adds nothing.
        HasMoreChunks = second && !WithEncryption;
    }
    WithAppend = false;
    // This placeholder stays in SQL, because ParseDefinition leaves encrypted triggers alone.
    if (WithEncryption)
        SQL = QStringLiteral("/* encrypted */");

    if (IsInBulkRefresh() || WithEncryption)
        return;   // the collection reads the pieces and parses every trigger at once
    TMSDatabase *db = MSDatabase();
    auto *triggers = dynamic_cast<TMSTriggers *>(GetCollection());
    if (HasMoreChunks && db && triggers) {
        db->ExecQuery(triggers->GetDefinitionChunksSQL(GetName()), 0,
                      [this](TDataSet &r, int &) {
                          Definition += r.FieldByName(QStringLiteral("text"))->AsString();
                      });
        // A flag left set would make DoRefresh run its query and append the same pieces once more.
        HasMoreChunks = false;
    }
    ParseDefinition();
}

void SplitTriggerDefinition(const QString &definition, bool skipExecuteAs, QString &prefix,
                            QString &body)
{
    body.clear();
    const int create = FindKeyword(definition, QStringLiteral("CREATE"), true, true);
    prefix = create > 0 ? TrimBlankLines(definition.left(create - 1), false) : QString();
    // AS is looked for after CREATE: what stands before it is not the trigger's.
    const qsizetype from = create > 0 ? create - 1 : 0;
    const QString text = definition.mid(from);
    const int as = FindKeyword(text, QStringLiteral("AS"), true, true);
    if (as <= 0)
        return;
    // FindKeyword counts from 1 while mid and left count from 0. In "X AS Y" the keyword is at 3,
    // so mid(4) starts right after AS and left(2) ends right before it.
    const QString after = text.mid(as + 1);
    if (skipExecuteAs) {
        QString before = text.left(as - 1);
        // Blanks and line breaks between EXECUTE and AS are dropped, so that the word test below
        // sees EXECUTE at the very end.
        while (!before.isEmpty() && before.back().unicode() <= 32)
            before.chop(1);
        if (before.endsWith(QStringLiteral("EXECUTE"), Qt::CaseInsensitive)) {
            // The AS of EXECUTE AS: the body follows the next one.
            const int next = FindKeyword(after, QStringLiteral("AS"), true, true);
            if (next > 0)
                body = TrimBlankLines(after.mid(next + 1), true);
        }
    }
    // Reached with an empty body when the first AS was not part of EXECUTE AS, or when no other AS
    // followed it.
    if (body.isEmpty())
        body = TrimBlankLines(after, true);
}

// Derives Prefix and SQL from the complete Definition, which it leaves untouched. CLR and
// encrypted triggers must return early: the split clears its output, which would wipe the external
// name or placeholder that ReadDetails put in SQL.
void TMSTrigger::ParseDefinition()
{
    if (IsCLR || WithEncryption)
        return;
    SplitTriggerDefinition(Definition, IsSQL2005OrLater(ServerVersion()), Prefix, SQL);
}

// Builds the CREATE TRIGGER batch that both GetCreateSQL and GetAlterText start from. GetAlterText
// cuts a fixed number of characters off the front, so without the prefix the text must begin with
// "CREATE ".
QString TMSTrigger::BuildSQL(bool withPrefix, bool withAppend) const
{
    const int version = ServerVersion();
    QString options;
    if (WithEncryption)
        options = QStringLiteral("WITH ENCRYPTION");
    // From 2005 on the execution context is written out even for CALLER. An encrypted trigger gets
    // "WITH ENCRYPTION, EXECUTE AS ...", a plain one "WITH EXECUTE AS ...".
    if (IsSQL2005OrLater(version))
        options += (options.isEmpty() ? QStringLiteral("WITH ") : QStringLiteral(", "))
                   + QStringLiteral("EXECUTE AS ") + ExecuteAsText(ExecAs, ExecAsUser);
    if (!options.isEmpty())
        options += MSCRLF;
    QString clauses = options
                      + (TrigType == msttInsteadOf && IsSQL2000OrLater(version)
                             ? QStringLiteral("INSTEAD OF")
                             : QStringLiteral("FOR"))
                      + u' ' + GetEventsText();
    // The grammar fixes the order: events, then WITH APPEND, then NOT FOR REPLICATION.
    if (withAppend && WithAppend)
        clauses += MSCRLF + QStringLiteral("WITH APPEND");
    if (NotForRepl)
        clauses += MSCRLF + QStringLiteral("NOT FOR REPLICATION");
    const QString body =
        IsCLR && IsSQL2005OrLater(version) ? QStringLiteral("EXTERNAL NAME ") + SQL : SQL;
    // All values go into one arg call, which replaces the markers in a single pass. With chained
    // calls a "%1" inside the trigger body would be taken for a marker. The prefix is joined
    // outside arg for the same reason.
    QString s = (withPrefix ? Prefix : QString())
                + QStringLiteral("CREATE TRIGGER %1.%2 ON %3.%4\r\n%5\r\nAS\r\n%6\r\nGO")
                      .arg(QuoteName(ParentOwner()), QuoteName(GetName()),
                           QuoteName(ParentOwner()), QuoteName(ParentName()), clauses, body);
    // CREATE TRIGGER leaves the trigger enabled, so the disabled state needs a statement of its
    // own after the GO.
    if (Disabled)
        s += MSGap + GetPostCreateSQL();
    return s;
}

QString TMSTrigger::GetCreateSQL() const
{
    QString s = BuildSQL(true, true);
    // Descriptions are extended properties, which servers before 2000 do not have.
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

// Dropping the 7 characters of "CREATE " leaves "TRIGGER ...", to which ALTER is added. The prefix
// goes in front of ALTER, so BuildSQL is asked to omit it, and WITH APPEND is omitted because
// ALTER TRIGGER has no such clause.
QString TMSTrigger::GetAlterText() const
{
    return Prefix + QStringLiteral("ALTER ") + BuildSQL(false, false).mid(7);
}

QString TMSTrigger::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP TRIGGER %1.%2\r\nGO").arg(QuoteName(ParentOwner()),
                                                        QuoteName(name));
}

QString TMSTrigger::GetPostCreateSQL() const
{
    return Disabled ? AlterParentSQL(QStringLiteral("DISABLE TRIGGER ") + QuoteName(GetName()))
                    : QString();
}

// Names the trigger by three levels, as the extended property procedures expect: owner, then table
// or view, then trigger. A parent that is not a TMSTable is taken for a view.
QString TMSTrigger::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    const bool onTable = dynamic_cast<const TMSTable *>(GetParentObject()) != nullptr;
    return QStringLiteral("'%1', %2, '%3', %4, 'trigger', %5")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(ParentOwner()),
             onTable ? QStringLiteral("table") : QStringLiteral("view"), NLiteral(ParentName()),
             NLiteral(name));
}

QString TMSTrigger::GetPropertyAlterSQL(const QString &name) const
{
    QString s;
    // Mask 2 stands for a change to the definition and restates the whole trigger; a change of
    // Disabled alone needs just an ALTER TABLE on the parent. With neither, the result holds at
    // most the comment change.
    if (ChangedBits & 2)
        s = GetAlterText();
    else if (ChangedBits & 4)
        s = AlterParentSQL((Disabled ? QStringLiteral("DISABLE TRIGGER ")
                                     : QStringLiteral("ENABLE TRIGGER "))
                           + QuoteName(name));
    return WithCommentChangeSQL(s, name);
}

// ---- TMSTriggers ----

QString TMSTriggers::GetRefreshSQL(const QString &name, const QString &) const
{
    const int version = ServerVersion();
    // A bulk load reads the triggers of the whole database in one query, so each row must also
    // name its parent and the parent's owner.
    const bool bulk = InBulkLoad();
    const bool v2005 = IsSQL2005OrLater(version);
    QString s;
    if (v2005) {
        s = QStringLiteral(
            "SELECT o.object_id AS id, o.name, o.type, o.is_disabled, o.is_not_for_replication, "
            "o.is_instead_of_trigger, c.definition, c.execute_as_principal_id, ue.name AS "
            "execas, ei.is_first AS ins, eu.is_first AS upd, ed.is_first AS dlt, "
            "CAST(p.[value] AS nvarchar(4000)) AS cmt, a.name AS assembly, am.assembly_class, "
            "am.assembly_method, am.execute_as_principal_id AS aexecasid, ue2.name AS aexecas");
        if (bulk)
            s += QStringLiteral(", t.name AS tblname, u.name AS uname");
        // The inner join to the parent object leaves out database-level triggers, which have no
        // parent. The module and assembly joins test the trigger type, so a row has either a
        // definition or assembly columns filled.
        s += QStringLiteral(
            " FROM sys.triggers o "
            "INNER JOIN sys.objects t ON t.object_id = o.parent_id "
            "INNER JOIN sys.schemas u ON t.schema_id = u.schema_id "
            "LEFT OUTER JOIN sys.trigger_events ei ON ei.object_id = o.object_id AND "
            "ei.type = 1 "
            "LEFT OUTER JOIN sys.trigger_events eu ON eu.object_id = o.object_id AND "
            "eu.type = 2 "
            "LEFT OUTER JOIN sys.trigger_events ed ON ed.object_id = o.object_id AND "
            "ed.type = 3 "
            "LEFT OUTER JOIN sys.sql_modules c ON o.type = 'TR' AND o.object_id = c.object_id "
            "LEFT OUTER JOIN sys.database_principals ue ON ue.principal_id = "
            "c.execute_as_principal_id "
            "LEFT OUTER JOIN sys.assembly_modules am ON o.type = 'TA' AND "
            "o.object_id = am.object_id "
            "LEFT OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
            "LEFT OUTER JOIN sys.database_principals ue2 ON ue2.principal_id = "
            "am.execute_as_principal_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND "
            "p.name = 'MS_Description'");
    } else {
        s = QStringLiteral(
            "SELECT o.id, o.name, ObjectProperty(o.id, 'ExecIsUpdateTrigger') AS upd, "
            "ObjectProperty(o.id, 'ExecIsDeleteTrigger') AS dlt, "
            "ObjectProperty(o.id, 'ExecIsInsertTrigger') AS ins, "
            "ObjectProperty(o.id, 'ExecIsAfterTrigger') AS after, "
            "ObjectProperty(o.id, 'ExecIsTriggerDisabled') AS dsbl, c.encrypted, "
            "CASE WHEN (o.status & 4096) <> 0 THEN 1 ELSE 0 END AS nrpl, "
            "CASE WHEN c.encrypted = '1' THEN '' ELSE c.text END AS sql, "
            "CASE WHEN c.encrypted = '1' THEN '' ELSE c2.text END AS sql2");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt, "
                                "ObjectProperty(o.id, 'ExecIsInsteadOfTrigger') AS instead");
        if (bulk)
            s += QStringLiteral(", t.name AS tblname, u.name AS uname");
        // Joining syscomments twice puts pieces 1 and 2 in the same row, so definitions of up to
        // two pieces need no second query.
        s += QStringLiteral(" FROM sysobjects o LEFT OUTER JOIN syscomments c ON o.id = c.id AND "
                            "c.colid = 1"
                            " LEFT OUTER JOIN syscomments c2 ON o.id = c2.id AND c2.colid = 2 AND"
                            " c.number = c2.number"
                            " INNER JOIN sysobjects t ON t.id = o.parent_obj"
                            " INNER JOIN sysusers u ON t.uid = u.uid")
             + CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 1);
    }
    if (bulk) {
        // sysobjects lists objects of every kind and needs the type test, whereas sys.triggers
        // holds nothing but triggers.
        if (!v2005)
            s += QStringLiteral(" WHERE o.xtype = 'TR'");
        s += QStringLiteral(" ORDER BY t.name, u.name, o.name");
    } else {
        // ParentWhere has to open the WHERE clause, as the conditions after it are added with AND.
        s += ParentWhere();
        if (!name.isEmpty())
            s += QStringLiteral(" AND o.name = ") + NLiteral(name);
        else if (!v2005)
            s += QStringLiteral(" AND o.xtype = 'TR'");
    }
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

// Selects the pieces after the second, which the refresh query has not read. The extra columns
// depend on who reads the rows: a bulk load needs trigger, table and owner to place a piece, a
// refresh of one parent needs the trigger name, and a single trigger needs the text alone.
QString TMSTriggers::GetDefinitionChunksSQL(const QString &name) const
{
    if (IsSQL2005OrLater(ServerVersion()))
        return QString();
    const bool bulk = InBulkLoad();
    QString s = QStringLiteral("SELECT c.text");
    if (bulk)
        s += QStringLiteral(", o.name, po.name AS tbl, u.name AS owner");
    else if (Refreshing)
        s += QStringLiteral(", o.name");
    s += QStringLiteral(" FROM syscomments c"
                        " INNER JOIN sysobjects o ON o.id = c.id"
                        " INNER JOIN sysobjects po ON po.id = o.parent_obj"
                        " INNER JOIN sysusers u ON u.uid = po.uid"
                        " WHERE c.colid > 2");
    if (!bulk) {
        const TMetaObject *parent = GetOwner();
        const QString owner = parent && !parent->OwnerName.isEmpty() ? parent->OwnerName
                                                                     : QStringLiteral("dbo");
        s += QStringLiteral(" AND po.name = %1 AND u.name = %2")
                 .arg(NLiteral(parent ? parent->GetName() : QString()), NLiteral(owner));
    }
    if (!name.isEmpty())
        s += QStringLiteral(" AND o.name = ") + NLiteral(name);
    else
        s += QStringLiteral(" AND o.type = 'TR'");
    // Readers append pieces as they come, so the order by colid keeps each text in sequence.
    // Triggers may interleave, such as piece 3 of two triggers before piece 4 of the first, hence
    // the lookup by name for each row.
    return s + QStringLiteral(" ORDER BY c.colid OPTION (ROBUST PLAN)");
}

void TMSTriggers::DoRefresh()
{
    TMSBaseSubObjCollection::DoRefresh();
    if (Count() == 0)
        return;
    bool more = false;
    // One marked trigger is enough, since a single query brings the pieces for all triggers of the
    // parent.
    for (int i = 0; i < Count(); ++i)
        more = more || GetItem(i)->HasMoreChunks;
    TMSDatabase *db = MSDatabase();
    if (more && db) {
        db->ExecQuery(GetDefinitionChunksSQL(QString()), 0, [this](TDataSet &row, int &at) {
            // The index found last serves as the hint for the next search. A piece with no
            // matching trigger is skipped and the hint goes back to 0, as a negative index could
            // not be used.
            at = FindItemNearIndex(*this, RowText(row, QStringLiteral("name")), QString(), at);
            if (at < 0) {
                at = 0;
                return;
            }
            GetItem(at)->Definition += row.FieldByName(QStringLiteral("text"))->AsString();
        });
    }
    // Parsing waits until every piece is in place, because a body cut from a partial Definition
    // would be incomplete.
    for (int i = 0; i < Count(); ++i) {
        GetItem(i)->HasMoreChunks = false;
        GetItem(i)->ParseDefinition();
    }
}

// Finishes a bulk load across all parents: one query for the missing pieces, then parsing of every
// trigger. It must run while the collections still report InBulkLoad; otherwise the query would be
// limited to the first parent and lack the tbl and owner columns read here.
void CompleteBulkTriggers(TMSDatabase &db, const QList<TMSTriggers *> &all,
                          const std::function<TMSTriggers *(const QString &parent,
                                                            const QString &owner)> &find)
{
    bool more = false;
    for (const TMSTriggers *triggers : all)
        for (int k = 0; k < triggers->Count() && !more; ++k)
            more = triggers->GetItem(k)->HasMoreChunks;
    if (more && !all.isEmpty())
        db.ExecQuery(all.first()->GetDefinitionChunksSQL(QString()), 0,
                     [&find](TDataSet &row, int &) {
                         TMSTriggers *triggers = find(RowText(row, QStringLiteral("tbl")),
                                                      RowText(row, QStringLiteral("owner")));
                         // A piece whose parent or trigger was not loaded is skipped.
                         if (TMSTrigger *t = triggers ? triggers->FindTrigger(RowText(
                                                            row, QStringLiteral("name")))
                                                      : nullptr)
                             t->Definition += row.FieldByName(QStringLiteral("text"))->AsString();
                     });
    for (TMSTriggers *triggers : all)
        for (int k = 0; k < triggers->Count(); ++k) {
            triggers->GetItem(k)->HasMoreChunks = false;
            triggers->GetItem(k)->ParseDefinition();
        }
}

// Looks within one parent, so no owner is given. A null from FindItem passes through the cast, and
// CompleteBulkTriggers checks for it.
TMSTrigger *TMSTriggers::FindTrigger(const QString &name) const
{
    return static_cast<TMSTrigger *>(FindItem(name, QString(), false));
}

} // namespace Meta
