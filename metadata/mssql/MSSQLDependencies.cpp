/*
 * Finds out what uses a database object and what it uses, and writes the script that re-creates a
 * bound default or rule. GetDependencies builds a catalog query, and ExecUsageQuery runs it and
 * sends each row to one of two readers, which append to the dependents or the references. Tables
 * and views then run a second query for usage that the dependency catalog leaves out. The lists
 * are cleared once at the start and the later queries append, so the base call has to come first.
 * TMSItemWithBinds uses the same path to load its bindings, which GetRebindScript turns into
 * unbind and bind statements.
 */
#include "metadata/mssql/MSSQLDependencies.h"

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLProcedures.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLViews.h"

namespace Meta {

// Selects the rows in which the object stands on either side, referencing or referenced. The
// fragments x1 and x2 are pasted inside the brackets right after the name test of the referencing
// and the referenced side, so they must begin with " OR" or " AND" or be empty. The column names
// are the contract with ReadDependencyRow: the prefix dep marks the referenced side, except in
// depnumber's partner number, which belongs to the referencing side.
QString DependencySQL(int version, const QString &name, const QString &owner, const QString &x1,
                      const QString &x2)
{
    // Before SQL Server 2005 the rows come from sysdepends. Its number and depnumber tell apart
    // the procedures of a group, which share one name; the newer query has no such columns.
    if (!IsSQL2005OrLater(version)) {
        const auto object = [version](const char *alias, const char *column) {
            return ObjectJoin(version, QLatin1String(alias), QLatin1String(column));
        };
        const auto user = [version](const char *alias, const char *objectAlias) {
            return OwnerJoin(version, QLatin1String(alias), QLatin1String(objectAlias));
        };
        return QStringLiteral(
                   "SELECT d.number, d.depnumber, d.selall, d.resultobj, d.readobj, o.name, "
                   "o.type, u.name AS usrname, po.name AS parname, po.type AS partype, "
                   "od.name AS depname, od.type AS deptype, ud.name AS depusrname, "
                   "pod.name AS depparname, pod.type AS deppartype, "
                   "COL_NAME(d.id, d.number) AS colname, "
                   "COL_NAME(d.depid, d.depnumber) AS depcolname FROM sysdepends d INNER")
               + object("o", "d.id") + QStringLiteral(" INNER") + user("u", "o")
               + QStringLiteral(" INNER") + object("od", "d.depid") + QStringLiteral(" INNER")
               + user("ud", "od") + QStringLiteral(" LEFT OUTER") + object("po", "o.parent_obj")
               + QStringLiteral(" LEFT OUTER") + object("pod", "od.parent_obj")
               + QStringLiteral(" WHERE (u.name = %1 AND (o.name = %2%3))"
                                " OR (ud.name = %1 AND (od.name = %2%4))")
                     .arg(NLiteral(owner), NLiteral(name), x1, x2);
    }
    // The referenced side's names and types by the class of the reference: objects and
    // columns, types, XML schema collections, partition functions.
    static const QString referenced = QStringLiteral(
        "CASE d.class WHEN 0 THEN ro.name WHEN 1 THEN ro.name WHEN 2 THEN t.name "
        "WHEN 3 THEN x.name WHEN 4 THEN f.name END AS depname, "
        "CASE d.class WHEN 0 THEN ros.name WHEN 1 THEN ros.name WHEN 2 THEN ts.name "
        "WHEN 3 THEN '' WHEN 4 THEN '' END AS depusrname, "
        "CASE d.class WHEN 0 THEN ro.type WHEN 1 THEN ro.type WHEN 2 THEN 'T' "
        "WHEN 3 THEN 'XC' WHEN 4 THEN 'PF' END AS deptype, ");
    // Each join repeats the class test because referenced_major_id holds ids of different kinds:
    // without it a type id could pick up an object with the same number. The joins are outer
    // joins, since a row matches the joins of its own class and must survive the others.
    static const QString referencedJoins = QStringLiteral(
        "LEFT OUTER JOIN sys.objects ro ON ro.object_id = d.referenced_major_id AND "
        "d.class IN (0, 1) "
        "LEFT OUTER JOIN sys.schemas ros ON ros.schema_id = ro.schema_id "
        "LEFT OUTER JOIN sys.types t ON t.user_type_id = d.referenced_major_id AND "
        "d.class = 2 "
        "LEFT OUTER JOIN sys.schemas ts ON ts.schema_id = t.schema_id "
        "LEFT OUTER JOIN sys.xml_schema_collections x ON x.schema_id = d.referenced_major_id "
        "AND d.class = 3 "
        "LEFT OUTER JOIN sys.partition_functions f ON f.function_id = d.referenced_major_id "
        "AND d.class = 4 ");
    // Two SELECTs joined by UNION ALL, which matches columns by position, so both lists must keep
    // the same order. The second is needed because database DDL triggers are not in sys.objects,
    // and the inner join of the first would lose them. Such a trigger has no schema, so its owner
    // is an empty string, and just the referenced side is tested there, with x2 as the third
    // argument.
    return QStringLiteral("SELECT o.name, os.name AS usrname, o.type, ") + referenced
           + QStringLiteral(
               "po.name AS parname, po.type AS partype, pod.name AS depparname, "
               "pod.type AS deppartype, COL_NAME(d.object_id, d.column_id) AS colname, "
               "CASE WHEN d.class IN (0, 1) AND d.referenced_minor_id > 0 THEN "
               "COL_NAME(d.referenced_major_id, d.referenced_minor_id) ELSE '' END AS "
               "depcolname, d.is_selected AS readobj, is_updated AS resultobj, "
               "is_select_all AS selall FROM sys.sql_dependencies d "
               "INNER JOIN sys.objects o ON o.object_id = d.object_id "
               "INNER JOIN sys.schemas os ON os.schema_id = o.schema_id ")
           + referencedJoins
           + QStringLiteral(
               "LEFT OUTER JOIN sys.objects po ON po.object_id = o.parent_object_id "
               "LEFT OUTER JOIN sys.objects pod ON pod.object_id = ro.parent_object_id "
               "WHERE (os.name = %1 AND (o.name = %2%3)) OR (ros.name = %1 AND "
               "(ro.name = %2%4)) UNION ALL ")
                 .arg(NLiteral(owner), NLiteral(name), x1, x2)
           // Database DDL triggers that use the object.
           + QStringLiteral("SELECT o.name, '' AS usrname, 'TD' AS type, ") + referenced
           + QStringLiteral(
               "NULL AS parname, NULL AS partype, pod.name AS depparname, "
               "pod.type AS deppartype, NULL AS colname, NULL AS depcolname, "
               "d.is_selected AS readobj, is_updated AS resultobj, is_select_all AS selall "
               "FROM sys.sql_dependencies d "
               "INNER JOIN sys.triggers o ON o.object_id = d.object_id ")
           + referencedJoins
           + QStringLiteral("LEFT OUTER JOIN sys.objects pod ON pod.object_id = "
                            "ro.parent_object_id "
                            "WHERE o.parent_class = 0 AND ros.name = %1 AND (ro.name = %2%3)")
                 .arg(NLiteral(owner), NLiteral(name), x2);
}

// ---- TMSBaseDpndObject ----

void TMSBaseDpndObject::DependencyConditions(QString &x1, QString &x2) const
{
    // Without an override the name alone decides; tables, views and procedures add their own
    // conditions.
    x1.clear();
    x2.clear();
}

void TMSBaseDpndObject::GetDependencies(TMSDependencyList &dependents,
                                        TMSDependencyList &references)
{
    // Cleared before the checks, so a caller gets empty lists and not those of an earlier call
    // when there is no database or the object has no dependencies.
    dependents.clear();
    references.clear();
    TMSDatabase *db = MSDatabase();
    if (!HasDependencies() || !db)
        return;
    QString x1, x2;
    DependencyConditions(x1, x2);
    ExecUsageQuery(DependencySQL(db->GetServerVersion(), GetName(), OwnerName, x1, x2),
                   dependents, references, true);
}

// Appends the rows of a query to the two lists without clearing them, so several queries can add
// up. The lists are reached through m_dependents and m_references while the query runs, so a
// nested call on the same object would redirect the rows of the outer one. Without a database the
// lists stay as they are.
void TMSBaseDpndObject::ExecUsageQuery(const QString &sql, TMSDependencyList &dependents,
                                       TMSDependencyList &references, bool dependencyRows)
{
    TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    m_dependents = &dependents;
    m_references = &references;
    try {
        db->ExecQuery(sql, 0, [this, dependencyRows](TDataSet &row, int &) {
            if (dependencyRows)
                ReadDependencyRow(row);
            else
                ReadUsageRow(row);
        });
    } catch (...) {
        // A failed query empties both lists, including what an earlier query put there, so a
        // caller that catches the exception never sees half an answer. The pointers are reset on
        // this path too, because they refer to lists of the caller, such as the local ones in
        // LoadBinds.
        dependents.clear();
        references.clear();
        m_dependents = m_references = nullptr;
        throw;
    }
    m_dependents = m_references = nullptr;
}

void TMSBaseDpndObject::ReadDependencyRow(TDataSet &row)
{
    if (!m_dependents || !m_references)
        return;
    const auto text = [&row](const char *column) {
        return RowText(row, QLatin1String(column));
    };
    // Each row names two objects, and the other one is to be recorded. If view V reads table T,
    // the row has name V and depname T: asked for T, it adds V to the dependents; asked for V, it
    // adds T to the references.
    const bool referencedIsThis = text("depusrname") == OwnerName && text("depname") == GetName();
    const bool referencingIsThis = text("usrname") == OwnerName && text("name") == GetName();
    // If neither side is this object, the row came in through a parent. When the parent of the
    // referenced side has this name, something uses a part of this object, which makes a
    // dependent. Otherwise a part of this object uses something: a trigger of T that reads X adds
    // X to the references of T. A row with this object on both sides goes to the dependents.
    const bool toDependents =
        referencedIsThis || (!referencingIsThis && text("depparname") == GetName());
    const bool old = !IsSQL2005OrLater(ServerVersion());
    TMSDependencyInfo info;
    // The two branches mirror each other: info describes the other object, and OwnColumnName is
    // the column on this object's side.
    if (toDependents) {
        info.ObjectName = text("name");
        info.ParentName = text("parname");
        info.ObjectType = text("type");
        info.ParentType = text("partype");
        info.OwnerName = text("usrname");
        info.ColumnName = text("colname");
        info.OwnColumnName = text("depcolname");
        if (old && info.ObjectType == u"P")
            info.GroupNumber = int(RowInt(row, QStringLiteral("number")));
    } else {
        info.ObjectName = text("depname");
        info.ParentName = text("depparname");
        info.ObjectType = text("deptype");
        info.ParentType = text("deppartype");
        info.OwnerName = text("depusrname");
        info.ColumnName = text("depcolname");
        info.OwnColumnName = text("colname");
        if (old && info.ObjectType == u"P")
            info.GroupNumber = int(RowInt(row, QStringLiteral("depnumber")));
    }
    // The three flags add up to a mask: 1 for all columns selected, 2 for updated, 4 for read. A
    // row with selall and readobj set gives 1 + 4 = 5.
    info.Usage = quint8((RowBool(row, QStringLiteral("selall")) ? 1 : 0)
                        | (RowBool(row, QStringLiteral("resultobj")) ? 2 : 0)
                        | (RowBool(row, QStringLiteral("readobj")) ? 4 : 0));
    (toDependents ? m_dependents : m_references)->append(info);
}

// Here the query itself states the direction: onobj 1 means a dependent, 0 a reference. The
// columns name, type, usrname and onobj have to be in the result; Usage is not set.
void TMSBaseDpndObject::ReadUsageRow(TDataSet &row)
{
    if (!m_dependents || !m_references)
        return;
    // The usage queries differ in their columns: BoundObjectsSQL has no parname, and ViewUsageSQL
    // has neither parname nor colname. A column that is not there gives an empty string.
    const auto optional = [&row](const char *column) {
        return RowHas(row, QLatin1String(column)) ? RowText(row, QLatin1String(column))
                                                  : QString();
    };
    TMSDependencyInfo info;
    info.ObjectName = RowText(row, QStringLiteral("name"));
    info.ParentName = optional("parname");
    info.ObjectType = RowText(row, QStringLiteral("type"));
    info.ParentType = optional("partype");
    info.OwnerName = RowText(row, QStringLiteral("usrname"));
    info.ColumnName = optional("colname");
    info.OwnColumnName = optional("depcolname");
    (RowBool(row, QStringLiteral("onobj")) ? m_dependents : m_references)->append(info);
}

// ---- TMSItemWithBinds ----

void TMSItemWithBinds::Assign(const TMetaNamedItem &source)
{
    // The time is copied along with the bindings, so a copy counts as fresh for as long as its
    // source does.
    TMSBaseItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSItemWithBinds *>(&source)) {
        Binds = s->Binds;
        BindsTime = s->BindsTime;
    }
}

// Only the first entry of the modify list is looked at; with an empty list or an entry without
// text the caller's fallback is returned.
QString TMSItemWithBinds::ServerName(const QString &fallback) const
{
    // A rename not applied yet: the server still knows the old name.
    if (ModifyList.Count() > 0 && !ModifyList.Item(0).Text.isEmpty())
        return ModifyList.Item(0).Text;
    return fallback;
}

// Loads the bindings in the order GetRebindScript needs: columns are prepended and types appended,
// so columns stand before types, and the inherited ones follow at the end. Rows that are neither a
// user table nor a type are passed over.
void TMSItemWithBinds::LoadBinds()
{
    Binds.clear();
    TMSDatabase *db = MSDatabase();
    const auto *collection = dynamic_cast<const TMSItemsWithBindsCollection *>(GetCollection());
    if (!db || !collection)
        return;
    // Both queries must ask for the name the server holds; under a new name that is not applied
    // yet they would find nothing.
    const QString name = ServerName(GetName());
    TMSDependencyList bound, unused;
    ExecUsageQuery(collection->GetBoundObjectsSQL(name, OwnerName), bound, unused);
    for (const TMSDependencyInfo &info : bound) {
        // A column is named by owner, table and column, a type by its name alone: the bind
        // procedures take a one-part name for a type.
        if (info.ObjectType == u"U")
            Binds.prepend({QuoteThreePart(info.OwnerName, info.ObjectName, info.ColumnName),
                           BindColumn});
        else if (info.ObjectType == u"T")
            Binds.append({QuoteName(info.ObjectName), BindType});
    }
    QList<TBind> inherited;
    db->ExecQuery(collection->GetInheritedBindsSQL(name, OwnerName), 0,
                  [&inherited](TDataSet &row, int &) {
                      inherited.append({QuoteThreePart(RowText(row, QStringLiteral("usrname")),
                                                       RowText(row, QStringLiteral("name")),
                                                       RowText(row, QStringLiteral("colname"))),
                                        BindInherited});
                  });
    Binds += inherited;
    // Set after both queries have succeeded, and in UTC like the clock in BindsAreFresh, so a
    // change to or from daylight saving time does not shift the age.
    BindsTime = QDateTime::currentDateTimeUtc();
}

bool TMSItemWithBinds::BindsAreFresh() const
{
    if (BindsTime.isNull())
        return false;
    // Whole seconds, truncated toward zero: 0 or 1.
    const qint64 seconds = BindsTime.msecsTo(QDateTime::currentDateTimeUtc()) / 1000;
    // An age of 1999 ms gives 1 and is fresh, 2000 ms gives 2 and is not. A clock set back by less
    // than a second still gives 0; set back by a full second or more, it gives a negative number
    // and the bindings are loaded again.
    return seconds == 0 || seconds == 1;
}

// Writes the whole replacement: unbind, drop, create, bind. The server refuses to drop a default
// or rule that is still bound, so the unbinding must come first. Each format has its procedure
// name filled in already and waits for the target, the bind format for the object and the target.
QString TMSItemWithBinds::GetRebindScript(const QString &name, const QString &bindFormat,
                                          const QString &unbindFormat) const
{
    // Although the method is const, it may query the server and replace Binds and BindsTime.
    // Bindings loaded within the last two seconds are used again, so asking for the script
    // repeatedly does not run the queries each time.
    if (!BindsAreFresh())
        const_cast<TMSItemWithBinds *>(this)->LoadBinds();
    // The drop uses the name the server holds, while the create and the bind statements use the
    // current one, so a pending rename is carried out by the same script.
    const QString oldName = ServerName(name);
    // The object is bound under its qualified name: a bare name is looked up in the
    // caller's default schema.
    const QString object = NLiteral(QualifiedObjectName(GetName(), OwnerName, false));
    QString unbinding, binding;
    for (const TBind &bind : Binds) {
        const QString target = NLiteral(bind.Text);
        // After the type is bound again its columns would inherit the binding.
        if (bind.Tag != BindInherited)
            unbinding += unbindFormat.arg(target) + MSGap;
        // A direct binding is removed before the drop and set again after the create. An inherited
        // one gets a single unbind at the end: if type Y is bound and column T.c of that type is
        // not, the script binds Y, which reaches T.c, and then unbinds T.c.
        binding += (bind.Tag == BindInherited ? unbindFormat.arg(target)
                                              : bindFormat.arg(object, target))
                   + MSGap;
    }
    QString script = unbinding + GetDropSQL(oldName) + MSGap + GetCreateSQL() + MSGap + binding;
    // The script ends with MSGap whether or not there are bindings. The 4 stands for the length of
    // that gap and has to change with it.
    script.chop(4);
    return script;
}

QString TMSItemWithBinds::GetRenameSQL(const QString &oldName) const
{
    // With a changed value the rebind script already drops the old name and creates the new one,
    // so a rename statement of its own would look for an object that is gone. A rename without a
    // changed value takes the ordinary way.
    if ((ChangedBits & 2) && ModifyList.HasKind(mkPropertyChanged))
        return QString();
    return TMSBaseItem::GetRenameSQL(oldName);
}

// ---- tables and views: what they own counts as theirs ----

void TMSTable::DependencyConditions(QString &x1, QString &x2) const
{
    // For a table T the test becomes "o.name = T or the parent of o is T", so what its triggers
    // and constraints use counts as used by T, and what uses those parts counts as using T.
    x1 = QStringLiteral(" OR po.name = ") + NLiteral(GetName());
    x2 = QStringLiteral(" OR pod.name = ") + NLiteral(GetName());
}

void TMSView::DependencyConditions(QString &x1, QString &x2) const
{
    // The same conditions as for a table, which bring in the triggers defined on the view.
    x1 = QStringLiteral(" OR po.name = ") + NLiteral(GetName());
    x2 = QStringLiteral(" OR pod.name = ") + NLiteral(GetName());
}

void TMSProcedure::DependencyConditions(QString &x1, QString &x2) const
{
    // Procedures of one group share their name before SQL Server 2005, so the name test is
    // narrowed by number: for Number 2 the fragments are " AND d.number = 2" and " AND d.depnumber
    // = 2". From 2005 on they stay empty, as the query has no such columns there.
    x1.clear();
    x2.clear();
    if (IsSQL2005OrLater(ServerVersion()))
        return;
    x1 = QStringLiteral(" AND d.number = ") + QString::number(Number);
    x2 = QStringLiteral(" AND d.depnumber = ") + QString::number(Number);
}

namespace {

/// The user-defined types of the columns of the object \a where picks, in the usage-row shape
/// (references: "onobj" 0); \a tail adds columns to the select list.
QString ColumnTypesSQL(int version, const QString &tail, const QString &where)
{
    // A built-in type such as int has the same value in both id columns, so the inequality in the
    // join keeps it out. The older systypes branch joins no owner and reports dbo. The text starts
    // with a space so that it can follow a UNION directly.
    const bool is2005 = IsSQL2005OrLater(version);
    return QStringLiteral(" SELECT t.name, CAST('T' AS char(2)) AS type, ")
           + (is2005 ? QStringLiteral("tu.name") : QStringLiteral("CAST('dbo' AS sysname)"))
           + QStringLiteral(" AS usrname, c.name AS depcolname, CAST(0 AS bit) AS onobj") + tail
           + QStringLiteral(" FROM syscolumns c INNER")
           + ObjectJoin(version, QStringLiteral("o"), QStringLiteral("c.id"))
           + QStringLiteral(" INNER")
           + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("o"))
           + (is2005 ? QStringLiteral(" INNER JOIN sys.types t ON c.xusertype = t.user_type_id"
                                      " AND t.system_type_id <> t.user_type_id"
                                      " INNER JOIN sys.schemas tu ON tu.schema_id = t.schema_id")
                     : QStringLiteral(" INNER JOIN systypes t ON c.xusertype = t.xusertype"
                                      " AND t.xtype <> t.xusertype"))
           + where;
}

QString ObjectWhere(const QString &owner, const QString &name)
{
    return QStringLiteral(" WHERE u.name = %1 AND o.name = %2")
        .arg(NLiteral(owner), NLiteral(name));
}

/// What the dependency catalog leaves out of a table's usage, in the usage-row shape.
QString TableUsageSQL(int version, const QString &owner, const QString &name)
{
    // The parts are joined by UNION, which matches by position, so each must list name, type,
    // usrname, depcolname, onobj, parname and colname in this order; empty casts fill the columns
    // a part has no use for. A foreign key from a table to itself appears twice, as a dependent
    // constraint and as a reference to the table.
    const QString where = ObjectWhere(owner, name);
    const QString parent = IsSQL2005OrLater(version) ? QStringLiteral("parent_object_id")
                                                     : QStringLiteral("parent_obj");
    const auto object = [version](const QString &alias, const QString &id) {
        return QStringLiteral(" INNER") + ObjectJoin(version, alias, id);
    };
    const auto owned = [version](const QString &alias, const QString &objectAlias) {
        return QStringLiteral(" INNER") + OwnerJoin(version, alias, objectAlias);
    };
    // The SQL alias is do, a reserved word in C++, hence the variable name dobj.
    const QString o = QStringLiteral("o"), u = QStringLiteral("u"), du = QStringLiteral("du"),
                  dobj = QStringLiteral("do");
    // Defaults and rules bound to the columns (objects of their own, no parent).
    const auto bound = [&](const char *column) {
        return QStringLiteral(" SELECT do.name, do.type, du.name AS usrname, "
                              "c.name AS depcolname, CAST(0 AS bit) AS onobj, "
                              "CAST('' AS sysname) AS parname, CAST('' AS sysname) AS colname"
                              " FROM syscolumns c")
               + object(o, QStringLiteral("c.id")) + owned(u, o)
               + object(dobj, QLatin1String(column) + QStringLiteral(" AND do.") + parent
                                  + QStringLiteral(" = 0"))
               + owned(du, dobj) + where;
    };
    // The first part loses its leading space, as it opens the statement. The links cdefault and
    // domain are 0 for a column without a binding, so the inner join leaves such columns out. A
    // column DEFAULT constraint also sits in cdefault but has a parent table, which the test for
    // parent 0 excludes.
    QString sql = bound("c.cdefault").mid(1) + QStringLiteral(" UNION") + bound("c.domain");
    // Foreign keys of other tables that reference this one.
    sql += QStringLiteral(" UNION SELECT do.name, do.type, du.name AS usrname, "
                          "c.name AS depcolname, CAST(1 AS bit) AS onobj, t.name AS parname, "
                          "CAST('' AS sysname) AS colname FROM syscolumns c")
           + object(o, QStringLiteral("c.id")) + owned(u, o)
           + QStringLiteral(" INNER JOIN sysforeignkeys k ON k.rkeyid = c.id AND k.rkey = c.colid")
           + object(dobj, QStringLiteral("k.constid")) + owned(du, dobj)
           + object(QStringLiteral("t"), QStringLiteral("do.") + parent) + where;
    // Tables this one's foreign keys reference.
    sql += QStringLiteral(" UNION SELECT do.name, do.type, du.name AS usrname, "
                          "CAST('' AS sysname) AS depcolname, CAST(0 AS bit) AS onobj, "
                          "CAST('' AS sysname) AS parname, c.name AS colname "
                          "FROM sysforeignkeys k")
           + object(o, QStringLiteral("k.fkeyid"))
           + QStringLiteral(" INNER JOIN syscolumns c ON k.rkeyid = c.id AND k.rkey = c.colid")
           + owned(u, o) + object(dobj, QStringLiteral("k.rkeyid")) + owned(du, dobj) + where;
    // The tail adds the two columns that ColumnTypesSQL does not select itself, so that this part
    // fits the UNION.
    sql += QStringLiteral(" UNION")
           + ColumnTypesSQL(version,
                            QStringLiteral(", CAST('' AS sysname) AS parname, "
                                           "CAST('' AS sysname) AS colname"),
                            where);
    // XML schema collections exist from SQL Server 2005 on, so older servers must not be asked for
    // these views.
    if (IsSQL2005OrLater(version)) {
        // The table's own schema is part of the filter: a table of the same name in another
        // schema must not lend its collections.
        sql += QStringLiteral(
                   " UNION SELECT xs.name, CAST('XC' as sysname) as type, du.name AS usrname, "
                   "c.name AS depcolname, CAST(0 AS bit) AS onobj, "
                   "CAST('' AS sysname) AS parname, CAST('' AS sysname) AS colname "
                   "FROM sys.columns c INNER JOIN sys.objects do ON do.object_id = c.object_id "
                   "INNER JOIN sys.schemas ds ON ds.schema_id = do.schema_id "
                   "INNER JOIN sys.xml_schema_collections xs "
                   "ON xs.xml_collection_id = c.xml_collection_id "
                   "INNER JOIN sys.schemas du ON du.schema_id = xs.schema_id "
                   "WHERE do.name = %1 AND ds.name = %2")
                   .arg(NLiteral(name), NLiteral(owner));
    }
    return sql;
}

QString ViewUsageSQL(int version, const QString &owner, const QString &name)
{
    // Used as a statement of its own, so the leading space is cut off and no tail is needed;
    // ReadUsageRow accepts the shorter column list.
    return ColumnTypesSQL(version, QString(), ObjectWhere(owner, name)).mid(1);
}

} // namespace

void TMSTable::GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references)
{
    // Fills the lists from the dependency catalog after clearing them, so it has to run before the
    // usage query that appends. If that second query fails, the rows found here are removed as
    // well.
    TMSBaseItem::GetDependencies(dependents, references);
    if (HasDependencies() && MSDatabase())
        ExecUsageQuery(TableUsageSQL(ServerVersion(), OwnerName, GetName()), dependents,
                       references);
}

void TMSView::GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references)
{
    // Runs first for the same reason as in TMSTable. The second query adds the user-defined types
    // of the view's columns to the references.
    TMSItemWDef::GetDependencies(dependents, references);
    if (HasDependencies() && MSDatabase())
        ExecUsageQuery(ViewUsageSQL(ServerVersion(), OwnerName, GetName()), dependents,
                       references);
}

} // namespace Meta
