/*
 * Reads the CHECK and foreign key constraints of tables from the catalog, tracks edits and writes
 * their scripts. The refresh queries alias the columns that ReadDetails() looks up by name, so the
 * two must change together. A constraint takes its table and owner from its parent and is written
 * either inside CREATE TABLE or as its own ALTER TABLE. Setters mark bit 1 for a changed
 * definition, which means drop and create, and bit 2 for enabling or disabling, which is done in
 * place. Foreign keys keep column ids beside the names, so the referenced names can be looked up
 * again.
 */
#include "metadata/mssql/MSSQLConstraints.h"

#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLTables.h"

namespace Meta {

namespace {

QString ColumnsText(const TMSKeyColumns &columns, bool bracketed)
{
    QStringList names;
    for (const TMSKeyColumn &c : columns)
        names << (bracketed ? QuoteName(c.Name) : c.Name);
    return names.join(QStringLiteral(", "));
}

QStringList NamesOf(const TMSKeyColumns &columns)
{
    QStringList names;
    for (const TMSKeyColumn &c : columns)
        names << c.Name;
    return names;
}

/// The comment columns of a constraint row: on 2000 and later the object's description.
QString ConstraintCommentJoin(int version, const QString &idExpr)
{
    return CommentJoin(version, idExpr, QStringLiteral("0"), 1);
}

} // namespace

// ---- TMSConstraintItem ----

void TMSConstraintItem::SetDisabled(bool value)
{
    if (Disabled == value)
        return;
    Disabled = value;
    MarkChanged(2);
}

void TMSConstraintItem::SetNotForRepl(bool value)
{
    if (NotForRepl == value)
        return;
    NotForRepl = value;
    // NOT FOR REPLICATION is part of the definition, so the change has the constraint dropped and
    // made again.
    MarkChanged(1);
}

void TMSConstraintItem::Assign(const TMetaNamedItem &source)
{
    TMSBaseSubItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSConstraintItem *>(&source)) {
        Disabled = s->Disabled;
        NotForRepl = s->NotForRepl;
        WithCheck = s->WithCheck;
        ObjectId = s->ObjectId;
    }
}

// False as well for a constraint whose collection is missing or of another kind. While it is true,
// the foreign key code starts no column refresh of its own.
bool TMSConstraintItem::InTablesBulkLoad() const
{
    const auto *c = dynamic_cast<const TMSBaseSubObjCollection *>(GetCollection());
    return c && c->InBulkLoad();
}

QString TMSConstraintItem::AlterTableSQL(const QString &clause) const
{
    return QStringLiteral("ALTER TABLE %1.%2\r\n%3\r\nGO")
        .arg(QuoteName(ParentOwner()), QuoteName(ParentName()), clause);
}

// Recognizes the pattern of prefix, table name, two underscores and at least one more character.
// If SystemPrefix() gives CK__ and the table is Orders, CK__Orders__Qty__1A2B3C4D matches, while
// CK__Orders__ alone does not. The comparison is case-sensitive.
bool TMSConstraintItem::IsSystemNamed() const
{
    const QString prefix = QLatin1String(SystemPrefix()) + ParentName() + QStringLiteral("__");
    return GetName().startsWith(prefix) && GetName().size() > prefix.size();
}

// An empty result makes the script leave out the name, and the server picks a new one. Before 2000
// a comment does not hold the name, since none is scripted for those versions.
QString TMSConstraintItem::NameForCreate() const
{
    const bool commentCounts = IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty();
    return IsSystemNamed() && !Disabled && !commentCounts ? QString() : GetName();
}

QString TMSConstraintItem::GetDropSQL(const QString &name) const
{
    return AlterTableSQL(QStringLiteral("DROP CONSTRAINT ") + QuoteName(name));
}

// A constraint is enabled when it is created, so the disabled state needs this extra statement
// afterwards. The result is empty for an enabled one.
QString TMSConstraintItem::GetPostCreateSQL() const
{
    return Disabled ? AlterTableSQL(QStringLiteral("NOCHECK CONSTRAINT ") + QuoteName(GetName()))
                    : QString();
}

QString TMSConstraintItem::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    // The path of an extended property: owner or schema, then table, then constraint. All four
    // values go into one arg() call, so a %1 inside a name is not replaced by a later value.
    return QStringLiteral("'%1', %2, 'table', %3, 'constraint', %4")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(ParentOwner()),
             NLiteral(ParentName()), NLiteral(name));
}

QString TMSConstraintItem::GetPropertyAlterSQL(const QString &name) const
{
    // The return passes over the other bits because GetCreateSQL() already carries the disabled
    // state and the comment. The drop uses the name passed in, while the create uses the object's
    // own state, so a server-made name may be replaced by a new one.
    if (ChangedBits & 2)   // the definition: the constraint is made again
        return GetDropSQL(name) + MSGap + GetCreateSQL();
    QString s;
    if (ChangedBits & 4)
        s = AlterTableSQL((Disabled ? QStringLiteral("NOCHECK CONSTRAINT ")
                                    : QStringLiteral("CHECK CONSTRAINT "))
                          + QuoteName(name));
    return WithCommentChangeSQL(s, name);
}

// ---- TMSCheck ----

void TMSCheck::SetCondition(const QString &value)
{
    if (Condition == value)
        return;
    Condition = value;
    MarkChanged(1);
}

void TMSCheck::Assign(const TMetaNamedItem &source)
{
    TMSConstraintItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSCheck *>(&source))
        Condition = s->Condition;
}

void TMSCheck::ReadDetails(TDataSet &row)
{
    // A constraint belongs to the schema of its table, so the owner comes from the parent and not
    // from the row.
    if (const TMetaObject *parent = GetParentObject())
        OwnerName = parent->OwnerName;
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    QString text = RowText(row, QStringLiteral("text"));
    // The catalog stores the condition in parentheses and GetInlineSQL() writes a pair of its own,
    // so one pair is taken off to avoid doubling. ([Qty]>(0)) becomes [Qty]>(0). The length test
    // leaves a bare () as it is.
    if (text.size() >= 3 && text.startsWith(u'(') && text.endsWith(u')'))
        text = text.mid(1, text.size() - 2);
    Condition = text;
    Disabled = RowInt(row, QStringLiteral("dsbl")) == 1;
    NotForRepl = RowInt(row, QStringLiteral("nrepl")) == 1;
}

QString TMSCheck::GetInlineSQL() const
{
    // A server-made name is kept where the comment or the NOCHECK statement that follows
    // CREATE TABLE must name the constraint.
    QString s;
    if (const QString name = NameForCreate(); !name.isEmpty())
        s = QStringLiteral("CONSTRAINT %1 ").arg(QuoteName(name));
    return s + QStringLiteral("CHECK%1 (%2)")
                   .arg(NotForRepl ? QStringLiteral(" NOT FOR REPLICATION") : QString(),
                        Condition);
}

QString TMSCheck::GetCreateSQL() const
{
    // AddCheckSQL() is given the disabled state, so GetPostCreateSQL() is not appended here as it
    // is for a foreign key.
    QString s = AddCheckSQL(NameForCreate(), ParentOwner(), ParentName(), Condition, NotForRepl,
                            WithCheck, Disabled);
    // The comment statement refers to GetName(). This is the same test as in NameForCreate(),
    // which therefore has kept the name; the two tests must stay alike.
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

// ---- TMSForeignKey ----

void TMSForeignKey::SetDeleteAction(TMSFKAction value)
{
    // SQL Server cannot alter the actions, target or columns of a foreign key in place, so the
    // setters for them mark bit 1 and lead to a rebuild.
    if (DeleteAction != value) {
        DeleteAction = value;
        MarkChanged(1);
    }
}

void TMSForeignKey::SetUpdateAction(TMSFKAction value)
{
    if (UpdateAction != value) {
        UpdateAction = value;
        MarkChanged(1);
    }
}

void TMSForeignKey::SetForeignTable(const QString &value)
{
    if (ForeignTable != value) {
        ForeignTable = value;
        MarkChanged(1);
    }
}

void TMSForeignKey::SetForeignTableOwner(const QString &value)
{
    if (ForeignTableOwner != value) {
        ForeignTableOwner = value;
        MarkChanged(1);
    }
}

void TMSForeignKey::SetTableFields(const TMSKeyColumns &value)
{
    // Names that differ only in case count as the same columns and cause no rebuild. The new list
    // is stored in either case, with its ids and spelling.
    const bool same = SameStringsIgnoreCase(NamesOf(TableFields), NamesOf(value));
    TableFields = value;
    if (!same)
        MarkChanged(1);
}

void TMSForeignKey::SetForeignTableFields(const TMSKeyColumns &value)
{
    const bool same = SameStringsIgnoreCase(NamesOf(ForeignTableFields), NamesOf(value));
    ForeignTableFields = value;
    if (!same)
        MarkChanged(1);
}

void TMSForeignKey::Assign(const TMetaNamedItem &source)
{
    TMSConstraintItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSForeignKey *>(&source)) {
        DeleteAction = s->DeleteAction;
        UpdateAction = s->UpdateAction;
        ForeignTable = s->ForeignTable;
        ForeignTableOwner = s->ForeignTableOwner;
        TableFields = s->TableFields;
        ForeignTableFields = s->ForeignTableFields;
    }
}

TMSTable *TMSForeignKey::GetTable() const
{
    return dynamic_cast<TMSTable *>(GetParentObject());
}

// Searches by name and owner on each call and keeps no pointer, so a changed target is followed at
// once. Callers must be ready for null.
TMSTable *TMSForeignKey::GetForeignTableObject() const
{
    TMSDatabase *db = MSDatabase();
    return db ? db->Tables().FindTable(ForeignTable, ForeignTableOwner) : nullptr;
}

QString TMSForeignKey::GetColumnsText(bool bracketed) const
{
    return ColumnsText(TableFields, bracketed);
}

QString TMSForeignKey::GetForeignColumnsText(bool bracketed) const
{
    return ColumnsText(ForeignTableFields, bracketed);
}

void TMSForeignKey::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    if (const TMetaObject *parent = GetParentObject())
        OwnerName = parent->OwnerName;
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    Disabled = RowInt(row, QStringLiteral("dsbl")) == 1;
    NotForRepl = RowInt(row, QStringLiteral("nrepl")) == 1;
    // Both actions start as msfkaNo, which stays for servers before 2000 and for catalog values
    // outside the enum's range.
    DeleteAction = UpdateAction = msfkaNo;
    if (IsSQL2005OrLater(version)) {
        // The catalog numbers are cast straight to TMSFKAction, so the enum from msfkaNo to
        // msfkaSetDefault must keep the catalog's numbering.
        const qint64 onDelete = RowInt(row, QStringLiteral("delete_referential_action"));
        const qint64 onUpdate = RowInt(row, QStringLiteral("update_referential_action"));
        if (onDelete >= msfkaNo && onDelete <= msfkaSetDefault)
            DeleteAction = TMSFKAction(onDelete);
        if (onUpdate >= msfkaNo && onUpdate <= msfkaSetDefault)
            UpdateAction = TMSFKAction(onUpdate);
    } else if (IsSQL2000OrLater(version)) {
        // SQL Server 2000 knows only NO ACTION and CASCADE, so one flag for each action is enough.
        if (RowInt(row, QStringLiteral("dcsc")) == 1)
            DeleteAction = msfkaCascade;
        if (RowInt(row, QStringLiteral("ucsc")) == 1)
            UpdateAction = msfkaCascade;
    }
    ForeignTable = RowText(row, QStringLiteral("ftname"));
    ForeignTableOwner = RowText(row, QStringLiteral("rtown"));

    const bool bulk = InTablesBulkLoad();
    // The search uses ForeignTable and ForeignTableOwner, so both must be set before this line.
    // Outside a bulk load the referenced table's columns are read now if they have not been,
    // because the names below come from them.
    TMSTable *foreign = GetForeignTableObject();
    if (foreign && !bulk && !foreign->Fields().IsRefreshed())
        foreign->Fields().Refresh();
    TableFields.clear();
    ForeignTableFields.clear();
    TMSTable *table = GetTable();
    const int count = int(RowInt(row, QStringLiteral("keycnt")));
    // fkey1 belongs with rkey1 and so on, so both lists grow in step and equal positions form a
    // pair. With keycnt 2, the loop reads fkey1, rkey1, fkey2 and rkey2. If a table is not found
    // the name is empty, but the id is kept.
    for (int k = 1; k <= count; ++k) {
        const int fkey = int(RowInt(row, QStringLiteral("fkey%1").arg(k)));
        const int rkey = int(RowInt(row, QStringLiteral("rkey%1").arg(k)));
        TableFields.append({table ? table->GetColumnNameById(fkey) : QString(), fkey});
        ForeignTableFields.append({foreign ? foreign->GetColumnNameById(rkey) : QString(), rkey});
    }
}

// Looks the referenced names up again by the ids ReadDetails() kept. This serves keys that were
// read before the referenced table or its columns were there, as can happen in a bulk load. If the
// table is still not found, the names stay as they were.
void TMSForeignKey::ResolveForeignColumnNames()
{
    if (ForeignTableFields.isEmpty())
        return;
    TMSTable *foreign = GetForeignTableObject();
    if (!foreign)
        return;
    // During a bulk load the columns are taken as they stand; otherwise expired ones are read
    // again first, so that a renamed column shows its new name.
    if (!InTablesBulkLoad())
        foreign->Fields().RefreshIfExpired();
    for (TMSKeyColumn &c : ForeignTableFields)
        c.Name = foreign->GetColumnNameById(c.ColumnId);
}

QString TMSForeignKey::ForeignKeyClauseText(const QString &name) const
{
    return ForeignKeyClause(name, GetColumnsText(), ForeignTable, ForeignTableOwner,
                            GetForeignColumnsText(), IsSQL2000OrLater(ServerVersion()),
                            NotForRepl, DeleteAction, UpdateAction);
}

QString TMSForeignKey::GetInlineSQL() const
{
    return ForeignKeyClauseText(NameForCreate());
}

QString TMSForeignKey::GetCreateSQL() const
{
    // WITH NOCHECK has the server accept existing rows without testing them; when it is left out,
    // a new constraint is tested against them. Disabled is a separate matter: it stops the
    // checking of later changes and needs the statement added below.
    QString s = QStringLiteral("ALTER TABLE %1.%2\r\n    %3ADD %4\r\nGO")
                    .arg(QuoteName(ParentOwner()), QuoteName(ParentName()),
                         WithCheck ? QString() : QStringLiteral("WITH NOCHECK "),
                         ForeignKeyClauseText(NameForCreate()));
    if (Disabled)
        s += MSGap + GetPostCreateSQL();
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        s += MSCRLF + GetCommentSQL(GetName(), true);
    return s;
}

// ---- TMSChecks ----

QString TMSChecks::GetRefreshSQL(const QString &name, const QString &) const
{
    const int version = ServerVersion();
    const bool bulk = InBulkLoad();
    QString s = QStringLiteral("SELECT o.id, o.name, c.text, "
                               "ObjectProperty(o.id, 'CnstIsDisabled') AS dsbl, "
                               "ObjectProperty(o.id, 'CnstIsNotRepl') AS nrepl");
    if (IsSQL2000OrLater(version))
        s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
    // In a bulk load one result covers many tables, so each row has to say which table and owner
    // it belongs to.
    if (bulk)
        s += QStringLiteral(", t.name AS tblname, u.name AS uname");
    // The literals stop at INNER because the join helpers supply the text from JOIN on. Here t is
    // the constraint's table and u the owner of that table.
    s += QStringLiteral(" FROM sysobjects o INNER JOIN syscomments c ON o.id = c.id INNER")
         + ObjectJoin(version, QStringLiteral("t"), QStringLiteral("o.parent_obj"))
         + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("t"))
         + ConstraintCommentJoin(version, QStringLiteral("o.id"));
    // There are three cases: all CHECK constraints of the database, one named constraint of the
    // parent table, or all those of that table. The bulk case comes first and ignores the name.
    if (bulk)
        s += QStringLiteral(" WHERE o.xtype = 'C' ORDER BY t.name, u.name, o.name");
    else if (!name.isEmpty())
        s += ParentWhere() + QStringLiteral(" AND o.name = ") + NLiteral(name);
    else
        s += ParentWhere() + QStringLiteral(" AND o.xtype = 'C'");
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

// ---- TMSForeignKeys ----

QString TMSForeignKeys::GetRefreshSQL(const QString &name, const QString &) const
{
    const int version = ServerVersion();
    const bool bulk = InBulkLoad();
    const bool v2005 = IsSQL2005OrLater(version);
    const QString id = v2005 ? QStringLiteral("o.object_id") : QStringLiteral("o.id");
    QString keys;
    // sysreferences holds the column ids of a key side by side in one row, so the list runs from
    // r.fkey1 to r.fkey16 and then from r.rkey1 to r.rkey16. ReadDetails() uses as many pairs as
    // keycnt says.
    for (const char *side : {"fkey", "rkey"})
        for (int k = 1; k <= 16; ++k)
            keys += QStringLiteral(", r.%1%2").arg(QLatin1String(side)).arg(k);
    QString s;
    // From 2005 on the actions come as numbers from sys.foreign_keys; 2000 has the flags dcsc and
    // ucsc, and older servers have neither. ReadDetails() branches on the same version tests and
    // must find the matching columns.
    if (v2005) {
        s = QStringLiteral("SELECT o.object_id AS id, o.name, rt.name as ftname, "
                           "o.delete_referential_action, o.update_referential_action, "
                           "ru.name AS rtown, r.keycnt")
            + keys
            + QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt, "
                             "ObjectProperty(o.object_id, 'CnstIsDisabled') AS dsbl, "
                             "ObjectProperty(o.object_id, 'CnstIsNotRepl') AS nrepl");
    } else {
        s = QStringLiteral("SELECT o.id, o.name, rt.name as ftname, ru.name AS rtown, r.keycnt")
            + keys
            + QStringLiteral(", ObjectProperty(o.id, 'CnstIsDisabled') AS dsbl, "
                             "ObjectProperty(o.id, 'CnstIsNotRepl') AS nrepl");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt, "
                                "ObjectProperty(o.id, 'CnstIsDeleteCascade') AS dcsc, "
                                "ObjectProperty(o.id, 'CnstIsUpdateCascade') AS ucsc");
    }
    if (bulk)
        s += QStringLiteral(", t.name AS tblname, u.name AS uname");
    // Both forms use t and u for the key's own table and its owner, and rt and ru for the
    // referenced one, so the select list and sort order fit either. Since 2005 schemas are
    // separate from users, hence sys.schemas in place of sysusers. sysreferences is joined there
    // too, for the key columns.
    if (v2005)
        s += QStringLiteral(" FROM sys.foreign_keys o"
                            " INNER JOIN sysreferences r ON o.object_id = r.constid"
                            " INNER JOIN sys.objects rt ON rt.object_id = r.rkeyid"
                            " INNER JOIN sys.schemas ru ON rt.schema_id = ru.schema_id"
                            " INNER JOIN sys.objects t ON t.object_id = o.parent_object_id"
                            " INNER JOIN sys.schemas u ON t.schema_id = u.schema_id");
    else
        s += QStringLiteral(" FROM sysobjects o"
                            " INNER JOIN sysreferences r ON o.id = r.constid"
                            " INNER JOIN sysobjects rt ON rt.id = r.rkeyid"
                            " INNER JOIN sysusers ru ON rt.uid = ru.uid"
                            " INNER JOIN sysobjects t ON t.id = o.parent_obj"
                            " INNER JOIN sysusers u ON t.uid = u.uid");
    // This join supplies the alias p that the cmt column reads, so it must be present for each
    // version whose select list has cmt.
    s += ConstraintCommentJoin(version, id);
    // The type column is called xtype in sysobjects but type in sys.foreign_keys.
    const QString typeColumn = v2005 ? QStringLiteral("o.type") : QStringLiteral("o.xtype");
    if (bulk)
        s += QStringLiteral(" WHERE %1 = 'F' ORDER BY t.name, u.name, o.name").arg(typeColumn);
    else if (!name.isEmpty())
        s += ParentWhere() + QStringLiteral(" AND o.name = ") + NLiteral(name);
    else
        s += ParentWhere() + QStringLiteral(" AND %1 = 'F'").arg(typeColumn);
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

} // namespace Meta
