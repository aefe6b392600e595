/*
 * Builds the T-SQL that reads, creates, drops and re-creates stand-alone defaults and rules, with
 * separate catalog queries for servers before SQL Server 2005 and from it on. A TMSBindKindWords
 * table supplies the words in which the two kinds differ, so one set of functions serves both. The
 * collection templates hand out the queries of the free functions; ReadDetails stores a result row
 * and parses the value out of the CREATE text. A changed value sets a bit, on which
 * GetPropertyAlterSQL answers with a script that unbinds, drops, creates and binds again.
 */
#include "metadata/mssql/MSSQLDefaults.h"

#include "metadata/mssql/MSConnection.h"

namespace Meta {

// The entries match the fields of TMSBindKindWords by position. The column links carry the alias c
// or t, so a query that uses them must give syscolumns the alias c and the type catalog the alias
// t.
const TMSBindKindWords MSDefaultWords = {
    "CREATE DEFAULT %1 AS %2\r\nGO", "DEFAULT", "default", "sp_bindefault", "sp_unbindefault",
    "c.cdefault", "t.default_object_id", "t.tdefault", true, "D"};
const TMSBindKindWords MSRuleWords = {
    "CREATE RULE %1\r\nAS\r\n%2\r\nGO", "RULE", "rule", "sp_bindrule", "sp_unbindrule",
    "c.domain", "t.rule_object_id", "t.domain", false, "R"};

// ---- catalog queries ----

QString BindableRefreshSQL(const TMSBindKindWords &words, int version, const QString &name,
                           const QString &owner)
{
    QString s;
    QString parentColumn;
    // Both branches name their columns id, name, text and owner, so ReadDetails can read these
    // without asking for the version. The column cmt exists from SQL Server 2000 on.
    if (IsSQL2005OrLater(version)) {
        s = QStringLiteral(
            "SELECT o.object_id AS id, o.name, c.definition AS text, u.name AS owner, "
            "pr.name AS principal, CAST(p.[value] AS nvarchar(4000)) AS cmt FROM sys.objects o "
            "INNER JOIN sys.sql_modules c ON c.object_id = o.object_id "
            "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
            "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND "
            "p.name = 'MS_Description'");
        parentColumn = QStringLiteral("parent_object_id");
    } else {
        s = QStringLiteral("SELECT o.id, o.name, c.text, u.name AS owner");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
        s += QStringLiteral(" FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id"
                            " INNER JOIN sysusers u ON u.uid = o.uid");
        if (IsSQL2000OrLater(version))
            s += CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 0);
        parentColumn = QStringLiteral("parent_obj");
    }
    // With a name there is no test of the object type: object names are unique within a schema, so
    // name and owner pick the object.
    if (!name.isEmpty()) {
        s += QStringLiteral(" WHERE o.name = %1 AND u.name = %2")
                 .arg(NLiteral(name), NLiteral(owner));
    } else {
        s += QStringLiteral(" WHERE o.type = '%1'").arg(QLatin1String(words.TypeCode));
        // Column DEFAULT constraints are defaults with a parent table.
        if (words.StandAloneOnly)
            s += QStringLiteral(" AND o.%1 = 0").arg(parentColumn);
        s += QStringLiteral(" ORDER BY o.name, u.name");
    }
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString BoundObjectsSQL(const TMSBindKindWords &words, int version, const QString &name,
                        const QString &owner)
{
    const QString where =
        QStringLiteral(" WHERE u.name = %1 AND o.name = %2").arg(NLiteral(owner), NLiteral(name));
    const bool catalogViews = IsSQL2005OrLater(version);
    // Two SELECTs joined by UNION: the columns bound directly, then the types. Both give the bound
    // object the alias o and its owner the alias u, which is why the same WHERE text fits both.
    // The constant onobj = 1 makes ReadUsageRow file the rows as dependents.
    return QStringLiteral("SELECT do.name, do.type, du.name AS usrname, c.name AS colname, "
                          "CAST(1 AS bit) AS onobj FROM syscolumns c INNER")
           + ObjectJoin(version, QStringLiteral("o"), QLatin1String(words.ColumnLink))
           + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("o"))
           + QStringLiteral(" INNER")
           + ObjectJoin(version, QStringLiteral("do"), QStringLiteral("c.id"))
           + QStringLiteral(" INNER")
           + OwnerJoin(version, QStringLiteral("du"), QStringLiteral("do")) + where
           + QStringLiteral(" UNION SELECT t.name, CAST('T' AS char(2)) AS type, ")
           + (catalogViews ? QStringLiteral("tu.name") : QStringLiteral("CAST('dbo' AS sysname)"))
           + QStringLiteral(" AS usrname, CAST('' AS sysname) AS colname, CAST(1 AS bit) AS "
                            "onobj FROM ")
           + (catalogViews ? QStringLiteral("sys.types t INNER JOIN sys.schemas tu ON "
                                            "t.schema_id = tu.schema_id")
                           : QStringLiteral("systypes t"))
           + QStringLiteral(" INNER")
           + ObjectJoin(version, QStringLiteral("o"),
                        QLatin1String(catalogViews ? words.TypeLink2005 : words.TypeLinkOld))
           + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("o"))
           + where;
}

QString InheritedBindsSQL(const TMSBindKindWords &words, int version, const QString &name,
                          const QString &owner)
{
    // Finds table columns whose type has the binding while their own link is 0, that is, columns
    // that went without it. GetRebindScript unbinds them again after it has bound the type. The
    // query reads systypes on every version, hence TypeLinkOld without a version test.
    return QStringLiteral("SELECT tb.name, tbu.name AS usrname, c.name AS colname FROM "
                          "systypes t INNER")
           + ObjectJoin(version, QStringLiteral("o"), QLatin1String(words.TypeLinkOld))
           + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("o"))
           + QStringLiteral(" INNER JOIN syscolumns c ON t.xusertype = c.xusertype INNER")
           + ObjectJoin(version, QStringLiteral("tb"), QStringLiteral("c.id"))
           + QStringLiteral(" INNER")
           + OwnerJoin(version, QStringLiteral("tbu"), QStringLiteral("tb"))
           + QStringLiteral(" WHERE %1 = 0 AND tb.type = 'U' AND u.name = %2 AND o.name = %3"
                            " OPTION (ROBUST PLAN)")
                 .arg(QLatin1String(words.ColumnLink), NLiteral(owner), NLiteral(name));
}

// ---- TMSBindableItem ----

QString TMSBindableItem::ParseValue(const QString &definition)
{
    // The position counts from 1, and 0 or less means not found. In "CREATE DEFAULT d AS 0" the
    // word AS is at 18, so the text is taken from index 18 - 1 + 2 = 19, which gives " 0" and
    // after trimming "0".
    const int at = FindKeyword(definition.toUpper(), QStringLiteral("AS"), true, false);
    if (at <= 0)
        return QString();
    return TrimBlankLines(definition.mid(at - 1 + 2), true).trimmed();
}

void TMSBindableItem::SetValue(const QString &value)
{
    // Bit number 1 is the mask 2 that GetPropertyAlterSQL and GetRenameSQL test in ChangedBits.
    ChangeProperty(Value, value, 1);
}

void TMSBindableItem::Assign(const TMetaNamedItem &source)
{
    TMSItemWithBinds::Assign(source);
    // A source of another class passes on just what the base class copies; the fields below then
    // keep their values.
    if (const auto *s = dynamic_cast<const TMSBindableItem *>(&source)) {
        ObjectId = s->ObjectId;
        Definition = s->Definition;
        Value = s->Value;
    }
}

void TMSBindableItem::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    if (IsSQL2000OrLater(ServerVersion()) && RowHas(row, QStringLiteral("cmt")))
        TMSItemWithBinds::SetComment(RowText(row, QStringLiteral("cmt")));
    Definition = RowText(row, QStringLiteral("text"));
    // Parsed from the text stored on the line before, so the order matters. A text without AS
    // leaves Value empty, and GetCreateSQL then falls back to Definition.
    Value = ParseValue(Definition);
}

// Both arguments go into the format in a single arg call, so a value that itself contains %1 or %2
// is not expanded a second time.
QString TMSBindableItem::GetCreateSQL() const
{
    // Without a value the stored text is all there is; it is stored without a GO line.
    QString s = Value.isEmpty()
                    ? EnsureTrailingGO(Definition)
                    : QString::fromLatin1(Words().CreateFormat)
                          .arg(OwnerPrefix(OwnerName) + QuoteName(GetName()), Value);
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

QString TMSBindableItem::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP %1 %2\r\nGO")
        .arg(QLatin1String(Words().Keyword), QualifiedObjectName(name, OwnerName, false));
}

void TMSBindableItem::GetDependencies(TMSDependencyList &dependents,
                                      TMSDependencyList &references)
{
    // The base step has to come first: TMSBaseDpndObject::GetDependencies empties both lists,
    // while ExecUsageQuery below appends to them.
    TMSItemWithBinds::GetDependencies(dependents, references);
    const auto *collection = dynamic_cast<const TMSItemsWithBindsCollection *>(GetCollection());
    if (!HasDependencies() || !collection)
        return;
    ExecUsageQuery(collection->GetBoundObjectsSQL(GetName(), OwnerName), dependents,
                   references);
}

QString TMSBindableItem::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    // The first and third arguments are plain words and get their quotes from the format; NLiteral
    // already returns a complete literal, so %2 and %4 stand without quotes.
    return QStringLiteral("'%1', %2, '%3', %4")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             QLatin1String(Words().LevelType), NLiteral(name));
}

QString TMSBindableItem::GetPropertyAlterSQL(const QString &name) const
{
    // The value is tested before the comment because the rebind script contains GetCreateSQL,
    // which writes the comment too. The arg calls here fill just %1, the procedure name;
    // GetRebindScript fills the rest later, so "EXEC %1 %2, %3" arrives there as "EXEC
    // sp_bindefault %2, %3" for a default.
    if (ChangedBits & 2)
        return GetRebindScript(
            name, QStringLiteral("EXEC %1 %2, %3\r\nGO").arg(QLatin1String(Words().BindProc)),
            QStringLiteral("EXEC %1 %2\r\nGO").arg(QLatin1String(Words().UnbindProc)));
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1))
        return GetCommentSQL(name, false);
    return QString();
}

} // namespace Meta
