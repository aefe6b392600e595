/*
 * Reads user-defined data types from the catalog and scripts them: alias types with a bound
 * default and rule, and CLR types from 2005 on. GetRefreshSQL builds the query and ReadDetails
 * takes its row apart by column alias, so the aliases of both version branches and the reads must
 * agree. ReadDetails also stores the default and rule as last read; GetPropertyAlterSQL compares
 * them with the current ones to choose between bind, unbind and nothing. Before 2005 reading
 * leaves the owner empty.
 */
#include "metadata/mssql/MSSQLDomains.h"

#include "metadata/mssql/MSConnection.h"

namespace Meta {

namespace {

/// The bind or unbind of a type's default or rule when it changed; empty otherwise.
QString BindChangeSQL(const char *bindProc, const char *unbindProc, const QString &object,
                      const QString &oldObject, bool futureOnly, const QString &target)
{
    // Goes by the value last read and not by a change bit, so a default that is changed and then
    // set back gives no script.
    if (object == oldObject)
        return QString();
    const QString future = futureOnly ? QStringLiteral(", 'futureonly'") : QString();
    if (object.isEmpty())
        return QStringLiteral("EXEC %1 %2%3\r\nGO")
            .arg(QLatin1String(unbindProc), NLiteral(target), future);
    // No unbind is needed first, as the bind procedures replace an older binding. Going from
    // "dbo.d1" to "dbo.d2" gives one EXEC; going to an empty name gives the unbind above.
    return QStringLiteral("EXEC %1 %2, %3%4\r\nGO")
        .arg(QLatin1String(bindProc), NLiteral(QuoteQualifiedName(object, false)),
             NLiteral(target), future);
}

} // namespace

// ---- TMSDomain ----

void TMSDomain::SetDefObject(const QString &value)
{
    // Shares bit 2 with the rule; which of the two changed is found later by comparing with
    // OldDefObject and OldRuleObject.
    ChangeProperty(DefObject, value, 2);
}

void TMSDomain::SetRuleObject(const QString &value)
{
    ChangeProperty(RuleObject, value, 2);
}

void TMSDomain::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    const auto *s = dynamic_cast<const TMSDomain *>(&source);
    if (!s)
        return;
    DefObject = s->DefObject;
    RuleObject = s->RuleObject;
    DefFutureOnly = s->DefFutureOnly;
    RuleFutureOnly = s->RuleFutureOnly;
    AssemblyName = s->AssemblyName;
    AssemblyClass = s->AssemblyClass;
    ObjectId = s->ObjectId;
    BaseType = s->BaseType;
    NotNull = s->NotNull;
    Size = s->Size;
    Scale = s->Scale;
    Length = s->Length;
    Collation = s->Collation;
    // The last-read names go along, so the copy scripts the same bind and unbind steps as its
    // source.
    OldDefObject = s->OldDefObject;
    OldRuleObject = s->OldRuleObject;
}

bool TMSDomain::GetItemFlag() const
{
    return GetName() == u"sysname";
}

bool TMSDomain::IsCLR() const
{
    // The version test matters for an item copied from a newer server: Assign brings the assembly
    // name along, but a server before 2005 cannot create such a type.
    return IsSQL2005OrLater(ServerVersion()) && !AssemblyName.isEmpty();
}

QString TMSDomain::BindTarget(const QString &name) const
{
    return IsSQL2005OrLater(ServerVersion()) ? QualifiedObjectName(name, OwnerName, false)
                                             : QuoteName(name);
}

void TMSDomain::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    ObjectId = int(RowInt(row, QStringLiteral("xusertype")));
    if (IsSQL2000OrLater(version)) {
        if (RowHas(row, QStringLiteral("cmt")))
            TMSBaseItem::SetComment(RowText(row, QStringLiteral("cmt")));
        Collation = RowText(row, QStringLiteral("collation"));
    }
    if (IsSQL2005OrLater(version)) {
        AssemblyName = RowText(row, QStringLiteral("assembly"));
        AssemblyClass = RowText(row, QStringLiteral("assembly_class"));
    } else {
        // Keeps the item in step with RowOwner, and makes GetCreateSQL leave out the owner
        // argument of sp_addtype.
        OwnerName.clear();
    }
    BaseType = TypeNameToFieldType(RowText(row, QStringLiteral("basename")));
    Size = int(RowInt(row, QStringLiteral("prec")));
    Scale = int(RowInt(row, QStringLiteral("scale")));
    Length = int(RowInt(row, QStringLiteral("length")));
    NotNull = !RowBool(row, QStringLiteral("allownulls"));
    // The catalog views keep the length of character and byte-string types in bytes.
    if (IsSQL2005OrLater(version) && Size == 0 && Length != 0 && IsSizedMSType(BaseType)) {
        Size = Length;
        // National characters take two bytes: an nvarchar(50) has a length of 100, so Size becomes
        // 50. For nvarchar(max) the length is -1, which fails Size > 0 and stays -1; halved, it
        // would turn into 0.
        if ((BaseType == msftNChar || BaseType == msftNVarChar) && Size > 0)
            Size /= 2;
    }
    DefObject = RowText(row, QStringLiteral("defname"));
    if (!DefObject.isEmpty())
        DefObject = QualifyName(DefObject, RowText(row, QStringLiteral("down")),
                                QStringLiteral("."));
    RuleObject = RowText(row, QStringLiteral("rulename"));
    if (!RuleObject.isEmpty())
        RuleObject = QualifyName(RuleObject, RowText(row, QStringLiteral("rown")),
                                 QStringLiteral("."));
    // From here on a difference between the two pairs is an edit. Without this step the next alter
    // script would bind again what the server already has.
    OldDefObject = DefObject;
    OldRuleObject = RuleObject;
    // These are options for the next bind or unbind. The query brings no column for them, so they
    // start as false.
    DefFutureOnly = false;
    RuleFutureOnly = false;
}

QString TMSDomain::GetCreateSQL() const
{
    const int version = ServerVersion();
    const QString name = OwnerPrefix(OwnerName) + QuoteName(GetName());
    QString s;
    if (IsCLR()) {
        QString external = QuoteName(AssemblyName);
        if (!AssemblyClass.isEmpty())
            external += u'.' + QuoteName(AssemblyClass);
        s = QStringLiteral("CREATE TYPE %1\r\nEXTERNAL NAME %2\r\nGO").arg(name, external);
    } else {
        const QString nullability =
            NotNull ? QStringLiteral("NOT NULL") : QStringLiteral("NULL");
        const QString type = TypeText(BaseType, QString(), Size, Scale, false, false);
        if (IsSQL2005OrLater(version)) {
            s = QStringLiteral("CREATE TYPE %1\r\nFROM %2 %3\r\nGO").arg(name, type, nullability);
        } else {
            // sp_addtype takes the type and the nullability as strings and the owner as an
            // optional fourth argument, which is left out when OwnerName is empty, as it is after
            // reading from such a server.
            s = QStringLiteral("EXEC sp_addtype %1, '%2', '%3'%4\r\nGO")
                    .arg(NLiteral(GetName()), type, nullability,
                         OwnerName.isEmpty() ? QString()
                                             : QStringLiteral(", ") + NLiteral(OwnerName));
        }
        // The bind procedures look the type up by name, so they have to run in batches after the
        // one that creates it.
        const QString target = NLiteral(BindTarget(GetName()));
        if (!DefObject.isEmpty())
            s += MSGap
                 + QStringLiteral("EXEC sp_bindefault %1, %2\r\nGO")
                       .arg(NLiteral(QuoteQualifiedName(DefObject, false)), target);
        if (!RuleObject.isEmpty())
            s += MSGap
                 + QStringLiteral("EXEC sp_bindrule %1, %2\r\nGO")
                       .arg(NLiteral(QuoteQualifiedName(RuleObject, false)), target);
    }
    // Comments are kept as extended properties, which servers before 2000 do not have. A comment
    // of blanks counts as none.
    if (IsSQL2000OrLater(version) && !Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

QString TMSDomain::GetDropSQL(const QString &name) const
{
    return QStringLiteral("EXEC sp_droptype %1\r\nGO").arg(NLiteral(name));
}

QString TMSDomain::GetRenameSQL(const QString &oldName) const
{
    // The old name is qualified to find the type, while the new one goes bare: sp_rename would
    // take a written owner as part of the new name.
    return QStringLiteral("EXEC sp_rename %1, %2, 'USERDATATYPE'\r\nGO")
        .arg(NLiteral(QualifiedObjectName(oldName, OwnerName, false)), NLiteral(GetName()));
}

QString TMSDomain::GetExtPropertyArgs(const QString &name) const
{
    // The extended property procedures take a type at the top level before 2005 and below its
    // schema from then on, so the argument list gains a level.
    if (!IsSQL2005OrLater(ServerVersion()))
        return QStringLiteral("'type', %1").arg(NLiteral(name));
    const TMSDatabase *db = MSDatabase();
    return QStringLiteral("'%1', %2, 'type', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

QString TMSDomain::GetPropertyAlterSQL(const QString &name) const
{
    QString s;
    auto add = [&s](const QString &part) {
        if (!part.isEmpty())
            s += part + MSGap;
    };
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1))
        add(GetCommentSQL(name, false));
    const QString target = BindTarget(name);
    // Bit 2 is not tested: BindChangeSQL returns an empty string for a binding equal to the one
    // last read. With a new default and the same rule, one EXEC comes out.
    add(BindChangeSQL("sp_bindefault", "sp_unbindefault", DefObject, OldDefObject,
                      DefFutureOnly, target));
    add(BindChangeSQL("sp_bindrule", "sp_unbindrule", RuleObject, OldRuleObject,
                      RuleFutureOnly, target));
    // Takes off the gap after the last part, so the 4 has to match the length of MSGap. On an
    // empty script it does nothing.
    s.chop(4);
    return s;
}

void TMSDomain::GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references)
{
    TMSBaseItem::GetDependencies(dependents, references);
    if (!HasDependencies() || !MSDatabase())
        return;
    const QString name = NLiteral(GetName());
    QString sql;
    if (IsSQL2005OrLater(ServerVersion())) {
        // Filters through the aliases t and s, so a SELECT it is appended to must use them for the
        // type and its schema. The parameter query has other aliases and brings its own WHERE.
        const QString where = QStringLiteral(" WHERE t.name = %1 AND s.name = %2")
                                  .arg(name, NLiteral(OwnerName));
        // %1 is the column with the id of the bound object; the inner join gives no row when
        // nothing is bound. onobj is 1 for the default, the rule and the routines, and 0 for
        // objects found through a column of the type.
        const QString boundObject = QStringLiteral(
            "SELECT do.name, do.type, du.name AS usrname, CAST(1 AS bit) AS onobj, "
            "CAST('' AS sysname) AS colname FROM sys.types t "
            "INNER JOIN sys.schemas s ON s.schema_id = t.schema_id "
            "INNER JOIN sys.objects do ON do.object_id = t.%1 "
            "INNER JOIN sys.schemas du ON du.schema_id = do.schema_id");
        // arg() runs on the template before the filter is appended, so a percent sign in a type
        // name is not taken for a place marker. The parts of the UNION must agree in number and
        // order of columns. UNION also folds duplicates: a procedure with two parameters of the
        // type comes once, while a table with two such columns comes twice, as colname differs.
        sql = boundObject.arg(QLatin1String("default_object_id")) + where
              + QStringLiteral(" UNION ")
              + boundObject.arg(QLatin1String("rule_object_id")) + where
              + QStringLiteral(
                  " UNION SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj, "
                  "c.name AS colname FROM sys.types t "
                  "INNER JOIN sys.schemas s ON s.schema_id = t.schema_id "
                  "INNER JOIN syscolumns c ON t.user_type_id = c.xusertype "
                  "INNER JOIN sys.objects do ON do.object_id = c.id "
                  "INNER JOIN sys.schemas du ON du.schema_id = do.schema_id")
              + where
              + QStringLiteral(
                  " UNION SELECT o.name, o.type, u.name AS usrname, CAST(1 AS bit) AS onobj, "
                  "'' AS colname FROM sys.types pt "
                  "INNER JOIN sys.schemas pts ON pt.schema_id = pts.schema_id "
                  "INNER JOIN sys.parameters p ON p.user_type_id = pt.user_type_id "
                  "INNER JOIN sys.objects o ON p.object_id = o.object_id "
                  "INNER JOIN sys.schemas u ON o.schema_id = u.schema_id "
                  "WHERE pt.name = %1 AND pts.name = %2")
                    .arg(name, NLiteral(OwnerName));
    } else {
        const QString where = QStringLiteral(" WHERE t.name = %1").arg(name);
        const QString boundObject = QStringLiteral(
            "SELECT do.name, do.type, du.name AS usrname, CAST(1 AS bit) AS onobj, "
            "CAST('' AS sysname) AS colname FROM systypes t "
            "INNER JOIN sysobjects do ON do.id = t.%1 "
            "INNER JOIN sysusers du ON du.uid = do.uid");
        sql = boundObject.arg(QLatin1String("tdefault")) + where + QStringLiteral(" UNION ")
              + boundObject.arg(QLatin1String("domain")) + where
              + QStringLiteral(
                  " UNION SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj, "
                  "c.name AS colname FROM systypes t "
                  "INNER JOIN syscolumns c ON t.xusertype = c.xusertype "
                  "INNER JOIN sysobjects do ON do.id = c.id "
                  "INNER JOIN sysusers du ON du.uid = do.uid")
              + where;
    }
    ExecUsageQuery(sql, dependents, references);
}

// ---- TMSDomains ----

QString TMSDomains::RowOwner(TDataSet &row) const
{
    return IsSQL2005OrLater(ServerVersion()) ? TMetaTypedCollection::RowOwner(row) : QString();
}

QString TMSDomains::GetRefreshSQL(const QString &name, const QString &owner) const
{
    const int version = ServerVersion();
    QString s;
    if (IsSQL2005OrLater(version)) {
        // Name and owner are enough for the short list. It returns before the common hint is
        // added, so it carries its own.
        if (name.isEmpty() && ListRefreshing)
            return QStringLiteral(
                "SELECT t.name, u.name AS owner FROM sys.types t INNER JOIN sys.schemas u ON "
                "u.schema_id = t.schema_id WHERE t.user_type_id <> t.system_type_id ORDER BY "
                "t.name, u.name OPTION (ROBUST PLAN)");
        // The base type is the row whose user_type_id equals the type's system id. The outer joins
        // keep types that have no default, rule, assembly or comment; inner joins would drop them
        // from the answer.
        s = QStringLiteral(
            "SELECT t.user_type_id AS xusertype, t.name, bt.name AS basename, t.max_length AS "
            "length, t.precision AS prec, t.scale, u.name AS owner, t.is_nullable AS "
            "allownulls, d.name AS defname, du.name AS down, r.name AS rulename, ru.name AS "
            "rown, CAST(p.[value] AS nvarchar(4000)) AS cmt, t.collation_name AS collation, "
            "a.name AS assembly, am.assembly_class, am.is_binary_ordered FROM sys.types t "
            "INNER JOIN sys.schemas u ON u.schema_id = t.schema_id "
            "LEFT OUTER JOIN sys.types bt ON t.system_type_id = bt.user_type_id "
            "LEFT OUTER JOIN sys.assembly_types am ON t.is_assembly_type = 1 AND "
            "t.user_type_id = am.user_type_id "
            "LEFT OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
            "LEFT OUTER JOIN sys.objects d ON d.object_id = t.default_object_id "
            "LEFT OUTER JOIN sys.schemas du ON du.schema_id = d.schema_id "
            "LEFT OUTER JOIN sys.objects r ON r.object_id = t.rule_object_id "
            "LEFT OUTER JOIN sys.schemas ru ON ru.schema_id = r.schema_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = t.user_type_id AND "
            "p.class = 6 AND p.name = 'MS_Description'");
        // Built-in types have two equal ids, so the list leaves them out. sysname passes, with
        // user id 256 on system id 231, and GetItemFlag picks it out by name. The query for one
        // type has no such filter.
        if (!name.isEmpty())
            s += QStringLiteral(" WHERE t.name = %1 AND u.name = %2")
                     .arg(NLiteral(name), NLiteral(owner));
        else
            s += QStringLiteral(" WHERE t.user_type_id <> t.system_type_id ORDER BY t.name, "
                                "u.name");
    } else {
        s = QStringLiteral("SELECT t.xusertype, t.name, bt.name AS basename, t.length, t.prec, "
                           "t.scale, u.name AS owner, t.allownulls, d.name AS defname, du.name "
                           "AS down, r.name AS rulename, ru.name AS rown");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt, t.collation");
        s += QStringLiteral(" FROM systypes t INNER JOIN systypes bt ON t.xtype = bt.xusertype"
                            " LEFT OUTER JOIN sysobjects d ON d.id = t.tdefault"
                            " LEFT OUTER JOIN sysusers du ON du.uid = d.uid"
                            " LEFT OUTER JOIN sysobjects r ON r.id = t.domain"
                            " LEFT OUTER JOIN sysusers ru ON ru.uid = r.uid"
                            " INNER JOIN sysusers u ON u.uid = t.uid");
        if (IsSQL2000OrLater(version))
            s += CommentJoin(version, QStringLiteral("0"), QStringLiteral("t.xusertype"), 6);
        if (!name.isEmpty())
            s += QStringLiteral(" WHERE t.name = %1").arg(NLiteral(name));
        else
            s += QStringLiteral(" WHERE t.xtype <> t.xusertype ORDER BY t.name");
    }
    // OPTION has to be the last clause, behind WHERE or ORDER BY, so the hint is added after both
    // branches are done.
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

} // namespace Meta
