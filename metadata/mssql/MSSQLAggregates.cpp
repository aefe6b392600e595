/*
 * Loads the CLR aggregates of a SQL Server database and writes the SQL that creates, drops and
 * changes them. The collection's GetRefreshSQL supplies the catalog query, and ReadDetails takes
 * one of its rows into an item, so the column aliases of the query and the names read there must
 * change together. The script methods then work from the item's fields alone, without asking the
 * server. GetDependencies does run a query of its own, to find the user-defined types in the
 * signature.
 */
#include "metadata/mssql/MSSQLAggregates.h"

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLProcedures.h"

namespace Meta {

namespace {

/// One side (input parameter or result) of an aggregate's catalog row: the columns
/// \a prefix + "prec", "scale", "length", and the type's name and schema.
void ReadAggregateType(TDataSet &row, const QString &prefix, const QString &typeColumn,
                       const QString &schemaColumn, TMSFieldType &type, QString &userType,
                       int &size, quint16 &scale)
{
    // With prefix "p" this reads "pprec", and below "pscale" and "plength". The size holds the
    // precision only for now: SizeFromLength replaces it once the type is known.
    size = int(RowInt(row, prefix + QStringLiteral("prec")));
    scale = quint16(RowInt(row, prefix + QStringLiteral("scale")));
    userType = QualifyName(RowText(row, typeColumn), RowText(row, schemaColumn),
                           QStringLiteral("."));
    // Must come before SizeFromLength, which needs the type to settle the size from precision and
    // length.
    type = TypeNameToFieldType(userType);
    size = SizeFromLength(type, size, RowInt(row, prefix + QStringLiteral("length")));
}

} // namespace

// ---- TMSAggregate ----

void TMSAggregate::Assign(const TMetaNamedItem &source)
{
    // The common part is copied for any source; one that is not an aggregate ends there without an
    // error. The fields below are set directly, not through their setters, so copying them marks
    // no property as changed.
    TMSBaseItem::Assign(source);
    const auto *s = dynamic_cast<const TMSAggregate *>(&source);
    if (!s)
        return;
    ParamType = s->ParamType;
    ParamName = s->ParamName;
    ParamPrecision = s->ParamPrecision;
    ParamSize = s->ParamSize;
    ParamUserType = s->ParamUserType;
    ReturnType = s->ReturnType;
    ReturnPrecision = s->ReturnPrecision;
    ReturnSize = s->ReturnSize;
    ReturnUserType = s->ReturnUserType;
    AssemblyName = s->AssemblyName;
    AssemblyClass = s->AssemblyClass;
    ObjectId = s->ObjectId;
}

void TMSAggregate::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    TMSBaseItem::SetComment(RowText(row, QStringLiteral("cmt")));
    SystemFlag = false;
    AssemblyName = RowText(row, QStringLiteral("assembly"));
    AssemblyClass = RowText(row, QStringLiteral("assembly_class"));
    ParamName = RowText(row, QStringLiteral("param"));
    // The scale lands in ParamPrecision and the precision or length in ParamSize: a decimal(18,4)
    // parameter has 4 in ParamPrecision.
    ReadAggregateType(row, QStringLiteral("p"), QStringLiteral("ptype"),
                      QStringLiteral("ptypesch"), ParamType, ParamUserType, ParamSize,
                      ParamPrecision);
    ReadAggregateType(row, QStringLiteral("r"), QStringLiteral("rtype"),
                      QStringLiteral("rtypesch"), ReturnType, ReturnUserType, ReturnSize,
                      ReturnPrecision);
}

QString TMSAggregate::GetCreateSQL() const
{
    QString cls = AssemblyClass;
    // A class stored as "[Ns.Cls]" loses its brackets, since QuoteName below quotes it again and
    // would otherwise take them as part of the name.
    if (cls.size() >= 2 && cls.startsWith(u'[') && cls.endsWith(u']'))
        cls = cls.mid(1, cls.size() - 2);
    QString s =
        QStringLiteral("CREATE AGGREGATE %1%2 (%3 %4)\r\nRETURNS %5\r\nEXTERNAL NAME %6.%7\r\nGO")
            .arg(OwnerPrefix(OwnerName), QuoteName(GetName()), ParamName,
                 TypeText(ParamType, ParamUserType, ParamSize, ParamPrecision, true, true),
                 TypeText(ReturnType, ReturnUserType, ReturnSize, ReturnPrecision, true, true),
                 QuoteName(AssemblyName), QuoteName(cls));
    // The comment is not part of CREATE AGGREGATE, so it follows as a statement of its own, and
    // only when it is more than blanks.
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

QString TMSAggregate::GetDropSQL(const QString &name) const
{
    // Drops the name passed in, not GetName(), so a caller can drop the aggregate under the name
    // the server still has.
    return QStringLiteral("DROP AGGREGATE %1.%2\r\nGO").arg(QuoteName(OwnerName),
                                                           QuoteName(name));
}

QString TMSAggregate::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    // Names the aggregate by owner and object, in the order kind, name, kind, name. An item
    // without a database falls back to "schema" as the owner's kind.
    return QStringLiteral("'%1', %2, 'aggregate', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

QString TMSAggregate::GetPropertyAlterSQL(const QString &name) const
{
    // Bit 1, the value 2, is what the setters in the header mark. It is tested first because the
    // create script already brings the comment: with bits 0 and 1 both set (3), one drop and
    // create covers both. With neither set the result is empty.
    if (ChangedBits & 2)
        return GetDropSQL(name) + MSGap + GetCreateSQL();
    return (ChangedBits & 1) ? GetCommentSQL(name, false) : QString();
}

void TMSAggregate::GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references)
{
    TMSBaseItem::GetDependencies(dependents, references);
    if (!HasDependencies())
        return;
    // Type ids that differ mark a user-defined type, so built-in types stay out. sys.parameters
    // also has a row for the result, so its type is found as well. The constant columns fill
    // places for which a type has no value.
    ExecUsageQuery(
        QStringLiteral(
            "SELECT pt.name, CAST('T' AS char(2)) AS type, pts.name AS usrname, '' AS "
            "depcolname, CAST(0 AS bit) AS onobj, '' AS parname, '' AS colname FROM sys.types "
            "pt INNER JOIN sys.schemas pts ON pt.schema_id = pts.schema_id INNER JOIN "
            "sys.parameters p ON p.user_type_id = pt.user_type_id INNER JOIN sys.objects o ON "
            "p.object_id = o.object_id INNER JOIN sys.schemas u ON o.schema_id = u.schema_id "
            "WHERE o.type = 'AF' AND p.system_type_id <> p.user_type_id AND u.name = %1 AND "
            "o.name = %2")
            .arg(NLiteral(OwnerName), NLiteral(GetName())),
        dependents, references);
}

// ---- TMSAggregates ----

QString TMSAggregates::GetRefreshSQL(const QString &name, const QString &owner) const
{
    // The sys catalog views and CLR aggregates came with SQL Server 2005; an older server gets an
    // empty query.
    if (!IsSQL2005OrLater(ServerVersion()))
        return QString();
    // sys.parameters is joined twice, as p for the input and r for the result, so one input and
    // one result give a single row. The comment is an outer join, so that aggregates without one
    // are still listed; minor_id = 0 keeps out comments on parameters.
    const QString s = QStringLiteral(
        "SELECT o.object_id AS id, o.name, u.name AS owner, c.[value] AS cmt, a.name AS "
        "assembly, am.assembly_class, p.name AS param, pt.name AS ptype, ps.name AS ptypesch, "
        "p.max_length AS plength, p.precision AS pprec, p.scale AS pscale, rt.name AS rtype, "
        "rs.name AS rtypesch, r.max_length AS rlength, r.precision AS rprec, r.scale AS "
        "rscale FROM sys.objects o INNER JOIN sys.schemas u ON u.schema_id = o.schema_id INNER "
        "JOIN sys.parameters p ON p.object_id = o.object_id AND p.is_output = 0 INNER JOIN "
        "sys.types pt ON p.user_type_id = pt.user_type_id INNER JOIN sys.schemas ps ON "
        "ps.schema_id = pt.schema_id INNER JOIN sys.parameters r ON r.object_id = o.object_id "
        "AND r.is_output = 1 INNER JOIN sys.types rt ON r.user_type_id = rt.user_type_id "
        "INNER JOIN sys.schemas rs ON rs.schema_id = rt.schema_id INNER JOIN "
        "sys.assembly_modules am ON am.object_id = o.object_id INNER JOIN sys.assemblies a ON "
        "a.assembly_id = am.assembly_id LEFT OUTER JOIN sys.extended_properties c ON "
        "c.major_id = o.object_id AND c.class = 1 AND c.minor_id = 0 AND c.name = "
        "'MS_Description' WHERE o.type = 'AF' ");
    // An empty name lists all aggregates and ignores the owner. Otherwise both must match, since
    // two schemas may hold the same name.
    if (name.isEmpty())
        return s + QStringLiteral("ORDER BY o.name, u.name");
    return s + QStringLiteral("AND o.name = %1 AND u.name = %2").arg(NLiteral(name),
                                                                    NLiteral(owner));
}

} // namespace Meta
