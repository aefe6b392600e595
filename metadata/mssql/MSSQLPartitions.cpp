/*
 * Reads partition functions and schemes from the server's catalog views and writes the scripts
 * that create, drop, change and rename them. A single item loads its boundary values or file
 * groups with its own query, while a whole collection is read without them first and then filled
 * from one name-ordered query. Changes set bits and entries in the modify list; the property
 * script and the rename script both consult these, so that a drop and create done by one is not
 * repeated by the other. A function used by a scheme is altered in place instead, by comparing
 * Values with SavedValues.
 */
#include "metadata/mssql/MSSQLPartitions.h"

#include "core/meta/DataSet.h"

namespace Meta {

namespace {

// A NULL column gives an invalid QDateTime rather than a converted value.
QDateTime RowDate(TDataSet &row, const QString &column)
{
    const TField *f = row.FieldByName(column);
    return f->IsNull() ? QDateTime() : f->AsDateTime();
}

/// Whether a rename was recorded before the property change recorded under \a name.
bool RenamedBefore(const TModifyList &list, const QString &name)
{
    // Only the first rename and the first property change with this name count. With the rename at
    // 0 and the change at 1 the result is true; a rename with no matching change also gives true,
    // and no rename gives false.
    const int rename = list.IndexOfKind(mkRenamed);
    if (rename < 0)
        return false;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).Kind == mkPropertyChanged && list.Item(i).Text == name)
            return rename < i;
    return true;
}

/// Whether a property change was recorded before the rename from \a oldName.
bool ChangedBefore(const TModifyList &list, const QString &oldName)
{
    // The mirror of RenamedBefore: here the change may carry any name and the rename must start
    // from oldName. With the change at 0 and the rename at 1 this is true and RenamedBefore is
    // false, so just one of the two scripts does the drop and create.
    const int change = list.IndexOfKind(mkPropertyChanged);
    if (change < 0)
        return false;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).Kind == mkRenamed && list.Item(i).Text == oldName)
            return change < i;
    return true;
}

/// Hands each row of \a sql to the item its "name" column names (rows come in name order,
/// so the previous row's item is where the search starts); rows of no item are skipped.
template <class Collection, class Reader>
void ReadRowsByName(Collection &collection, const QString &sql, Reader read)
{
    TMSDatabase *db = collection.MSDatabase();
    if (collection.Count() == 0 || !db)
        return;
    // The hint moves only on a match, so a row for an unknown name does not disturb the search for
    // the next one. Several rows of one item come one after another and find it at the hint.
    int hint = 0;
    db->ExecQuery(sql, 0, [&](TDataSet &row, int &) {
        const int at = FindItemNearIndex(collection, RowText(row, QStringLiteral("name")),
                                         QString(), hint);
        if (at < 0)
            return;
        hint = at;
        read(*collection.GetItem(at), row);
    });
}

QString StripTrailingGap(QString text)
{
    // The alter script puts a gap after each statement block; this removes the last one when
    // nothing follows it.
    if (text.endsWith(MSGap))
        text.chop(MSGap.size());
    return text;
}

} // namespace

// ---- TMSPartitionFunc ----

void TMSPartitionFunc::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    // A source of another type gives only what the base class copies. SavedValues travels with
    // Values, so a copy can still work out which boundaries to split and merge.
    if (const auto *s = dynamic_cast<const TMSPartitionFunc *>(&source)) {
        ObjectId = s->ObjectId;
        RangeRight = s->RangeRight;
        ParamType = s->ParamType;
        ParamSize = s->ParamSize;
        ParamScale = s->ParamScale;
        Collation = s->Collation;
        CreateDate = s->CreateDate;
        ModifyDate = s->ModifyDate;
        Values = s->Values;
        SavedValues = s->SavedValues;
    }
}

void TMSPartitionFunc::SetValues(const QStringList &values)
{
    // The comparison is exact, order and letter case included, so a mere reordering marks a change
    // too. Bit 1 is the one GetPropertyAlterSQL and GetRenameSQL test as ChangedBits & 2.
    if (values == Values)
        return;
    Values = values;
    MarkChanged(1);
}

// Asks the server at each call, not the loaded collections. While a rename is pending the caller
// must pass the old name, the one the server still knows. Without a database the answer is false,
// which leads the script methods to a drop and create.
bool TMSPartitionFunc::HasSchemes(const QString &name) const
{
    TMSDatabase *db = MSDatabase();
    if (!db)
        return false;
    QStringList values;
    QList<bool> nulls;
    return db->ExecQueryRow(
               QStringLiteral("SELECT f.function_id FROM sys.partition_functions f WHERE "
                              "f.name = %1 AND EXISTS(SELECT s.data_space_id FROM "
                              "sys.partition_schemes s WHERE s.function_id = f.function_id)")
                   .arg(NLiteral(name.isEmpty() ? GetName() : name)),
               values, nulls)
           > 0;
}

// ParamType must be set before the first row arrives, since it decides the quoting. The stored
// text is a finished literal that goes unchanged into CREATE, SPLIT and MERGE: a number stays 10,
// a date gets plain quotes. Rows are appended, so the caller clears Values first.
void TMSPartitionFunc::ReadValue(TDataSet &row)
{
    const QString value = RowText(row, QStringLiteral("value"));
    switch (ParamType) {
    case msftNChar: case msftNVarChar: case msftNText: case msftSysName:
        // A Unicode boundary keeps letters outside the server's code page.
        Values.append(NLiteral(value));
        break;
    case msftDatetime: case msftDate: case msftSmallDatetime: case msftChar: case msftVarChar:
    case msftText: case msftSql_variant: case msftTimestamp: case msUniqueIdentifier:
    case msftXML: case msftUserDefined:
        Values.append(u'\'' + QuoteStringLiteral(value) + u'\'');
        break;
    default:
        Values.append(value);
    }
}

void TMSPartitionFunc::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    Comment = RowText(row, QStringLiteral("cmt"));
    SystemFlag = false;
    RangeRight = RowBool(row, QStringLiteral("boundary_value_on_right"));
    CreateDate = RowDate(row, QStringLiteral("create_date"));
    ModifyDate = RowDate(row, QStringLiteral("modify_date"));
    ParamSize = int(RowInt(row, QStringLiteral("precision")));
    ParamScale = int(RowInt(row, QStringLiteral("scale")));
    ParamType = TypeNameToFieldType(RowText(row, QStringLiteral("type")));
    // The catalog gives max_length in bytes and a precision of 0 for character types. For
    // nvarchar(50) it is 100, halved to 50 characters; for varchar(50) it stays 50. A max type has
    // -1, which the test for a positive length keeps from being halved.
    const int maxLength = int(RowInt(row, QStringLiteral("max_length")));
    if (ParamSize == 0 && maxLength != 0 && IsSizedMSType(ParamType)) {
        ParamSize = maxLength;
        if ((ParamType == msftNChar || ParamType == msftNVarChar) && maxLength > 0)
            ParamSize = maxLength / 2;
    }
    Collation = RowText(row, QStringLiteral("collation_name"));
    // Cleared even in a bulk refresh, because the collection's DoRefresh then appends the values
    // of all functions from one query and sets SavedValues itself. Outside a bulk refresh the
    // values are read here, after ParamType is known.
    Values.clear();
    if (IsInBulkRefresh())
        return;
    if (TMSDatabase *db = MSDatabase())
        db->ExecQuery(TMSPartitionFuncs::GetValuesSQL(GetName()), 0,
                      [this](TDataSet &r, int &) { ReadValue(r); });
    SavedValues = Values;
}

QString TMSPartitionFunc::ParameterText() const
{
    QString text = TypeText(ParamType, QString(), ParamSize, ParamScale, false, false);
    if (!Collation.isEmpty())
        text += QStringLiteral(" COLLATE ") + Collation;
    return text;
}

QString TMSPartitionFunc::GetCreateSQL() const
{
    // The name and values are the current ones, so after a rename or an edit this already
    // describes the final state. For an int function with boundaries 10 and 20 it ends in FOR
    // VALUES (10, 20), which makes three partitions.
    QString sql = QStringLiteral("CREATE PARTITION FUNCTION %1 (%2)\r\nAS RANGE %3\r\n"
                                 "FOR VALUES (%4)\r\nGO")
                      .arg(QuoteName(GetName()), ParameterText(),
                           RangeRight ? QStringLiteral("RIGHT") : QStringLiteral("LEFT"),
                           ValuesText());
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        sql += MSGap + GetCommentSQL(GetName(), true);
    return sql;
}

QString TMSPartitionFunc::GetDropSQL(const QString &name) const
{
    // The name is a parameter because the object may already carry its new name while the server
    // still holds the old one.
    return QStringLiteral("DROP PARTITION FUNCTION %1\r\nGO").arg(QuoteName(name));
}

QString TMSPartitionFunc::GetExtPropertyArgs(const QString &name) const
{
    // The level type and name pair that SQL Server's extended property procedures take, here for
    // the comment.
    return QStringLiteral("'partition function', %1").arg(NLiteral(name));
}

void TMSPartitionFunc::ChangesApplied()
{
    TMSBaseItem::ChangesApplied();
    // The server now holds the current values, so they become the base of the next comparison.
    // Without this the next script would split the same boundaries again.
    SavedValues = Values;
}

// With a scheme on the function and SavedValues 10, 20 against Values 10, 30, the script splits 30
// and then merges 20. Without a scheme the function is dropped and created, unless an earlier
// rename does that already. The name passed in is the one the server knows when the script runs.
QString TMSPartitionFunc::GetPropertyAlterSQL(const QString &name) const
{
    QString sql;
    if (ChangedBits & 2) {
        if (HasSchemes(name)) {
            const TMSDatabase *db = MSDatabase();
            for (const QString &value : Values) {
                // Values are compared by text without regard to case, so a boundary that differs
                // only in case is neither split nor merged. A reordered list yields no statement
                // either.
                if (SavedValues.contains(value, Qt::CaseInsensitive))
                    continue;
                if (db) {
                    const TMSPartitionSchemes &schemes = db->PartitionSchemes();
                    for (int i = 0; i < schemes.Count(); ++i) {
                        const TMSPartitionScheme *s = schemes.GetItem(i);
                        // Looked up by the exact literal text, quotes included. A scheme without
                        // an entry for this value gets no NEXT USED statement. The statement has
                        // to precede its own split, because a split uses up the file group marked
                        // as next.
                        const QString fileGroup = s->NextUsed.value(value);
                        if (s->FunctionName != name || fileGroup.isEmpty())
                            continue;
                        sql += QStringLiteral("ALTER PARTITION SCHEME %1\r\nNEXT USED %2\r\nGO")
                                   .arg(QuoteName(s->GetName()), QuoteName(fileGroup))
                               + MSGap;
                    }
                }
                sql += QStringLiteral("ALTER PARTITION FUNCTION %1 ()\r\nSPLIT RANGE (%2)\r\nGO")
                           .arg(QuoteName(name), value)
                       + MSGap;
            }
            for (const QString &value : SavedValues)
                if (!Values.contains(value, Qt::CaseInsensitive))
                    sql += QStringLiteral("ALTER PARTITION FUNCTION %1 ()\r\nMERGE RANGE (%2)"
                                          "\r\nGO")
                               .arg(QuoteName(name), value)
                           + MSGap;
        } else if (!RenamedBefore(ModifyList, name)) {
            // The drop takes the name passed in and the create takes the current one, so this also
            // completes a rename recorded after the change.
            sql += GetDropSQL(name) + MSGap + GetCreateSQL() + MSGap;
        }
    }
    // The gap left at the end of the blocks above separates them from the comment statement; only
    // without one is it stripped.
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1))
        return sql + GetCommentSQL(name, false);
    return StripTrailingGap(sql);
}

QString TMSPartitionFunc::GetRenameSQL(const QString &oldName) const
{
    if (HasSchemes(oldName)) {
        // The server cannot rename a function, and one in use cannot be dropped: it keeps
        // its name.
        const_cast<TMSPartitionFunc *>(this)->Name = oldName;
        // The old name has just been written back into the object, even though the method is
        // const, so scripts built afterwards use the old name as well.
        return QString();
    }
    // The property script has already dropped the old function and created it under the new name,
    // so a second drop of oldName would fail.
    if ((ChangedBits & 2) && ChangedBefore(ModifyList, oldName))
        return QString();
    return GetDropSQL(oldName) + MSGap + GetCreateSQL();
}

void TMSPartitionFunc::GetDependencies(TMSDependencyList &dependents,
                                       TMSDependencyList &references)
{
    dependents.clear();
    references.clear();
    if (!HasDependencies())
        return;
    ExecUsageQuery(
        QStringLiteral("SELECT s.name, '' AS usrname, 'PS' AS type, NULL AS depcolname, "
                       "CAST(1 AS bit) AS onobj, CAST('' AS sysname) AS parname, "
                       "CAST('' AS sysname) AS colname FROM sys.partition_functions f "
                       "INNER JOIN sys.partition_schemes s ON s.function_id = f.function_id "
                       "WHERE f.name = %1")
            .arg(NLiteral(GetName())),
        dependents, references);
}

// ---- TMSPartitionScheme ----

void TMSPartitionScheme::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSPartitionScheme *>(&source)) {
        ObjectId = s->ObjectId;
        IsDefault = s->IsDefault;
        FunctionName = s->FunctionName;
        FileGroups = s->FileGroups;
    }
}

void TMSPartitionScheme::SetFileGroups(const QStringList &fileGroups)
{
    // Order counts, since the position of a file group decides which partition it takes; swapping
    // two groups is a change.
    if (fileGroups == FileGroups)
        return;
    FileGroups = fileGroups;
    MarkChanged(1);
}

QString TMSPartitionScheme::FileGroupsText(bool bracketed) const
{
    // Only the bracketed form goes into the CREATE statement, where a name with a space or a
    // reserved word needs the brackets.
    if (!bracketed)
        return FileGroups.join(QStringLiteral(", "));
    QStringList quoted;
    for (const QString &g : FileGroups)
        quoted << QuoteName(g);
    return quoted.join(QStringLiteral(", "));
}

void TMSPartitionScheme::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    Comment = RowText(row, QStringLiteral("cmt"));
    SystemFlag = false;
    FunctionName = RowText(row, QStringLiteral("func"));
    IsDefault = RowBool(row, QStringLiteral("is_default"));
    // Emptied here because both ways of filling append: the query below for a single scheme, and
    // the collection's DoRefresh after a bulk read. A file group that serves several partitions
    // appears once for each.
    FileGroups.clear();
    if (IsInBulkRefresh())
        return;
    if (TMSDatabase *db = MSDatabase())
        db->ExecQuery(TMSPartitionSchemes::GetFileGroupsSQL(GetName()), 0,
                      [this](TDataSet &r, int &) {
                          FileGroups.append(RowText(r, QStringLiteral("filegroup")));
                      });
}

QString TMSPartitionScheme::GetCreateSQL() const
{
    QString sql = QStringLiteral("CREATE PARTITION SCHEME %1\r\nAS PARTITION %2\r\nTO (%3)\r\nGO")
                      .arg(QuoteName(GetName()), QuoteName(FunctionName), FileGroupsText(true));
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        sql += MSGap + GetCommentSQL(GetName(), true);
    return sql;
}

QString TMSPartitionScheme::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP PARTITION SCHEME %1\r\nGO").arg(QuoteName(name));
}

QString TMSPartitionScheme::GetExtPropertyArgs(const QString &name) const
{
    return QStringLiteral("'partition scheme', %1").arg(NLiteral(name));
}

QString TMSPartitionScheme::GetPropertyAlterSQL(const QString &name) const
{
    // A scheme whose file groups changed is replaced whole. The comment bit needs no statement of
    // its own then: the old comment goes with the dropped scheme and GetCreateSQL writes the
    // current one if it is not blank.
    if (ChangedBits & 2)
        return RenamedBefore(ModifyList, name)
                   ? QString()
                   : GetDropSQL(name) + MSGap + GetCreateSQL();
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1))
        return GetCommentSQL(name, false);
    return QString();
}

QString TMSPartitionScheme::GetRenameSQL(const QString &oldName) const
{
    // When the file group change came first, its script has already created the scheme under the
    // new name; otherwise the rename does it here, with the current file groups.
    if ((ChangedBits & 2) && ChangedBefore(ModifyList, oldName))
        return QString();
    return GetDropSQL(oldName) + MSGap + GetCreateSQL();
}

void TMSPartitionScheme::GetDependencies(TMSDependencyList &dependents,
                                         TMSDependencyList &references)
{
    dependents.clear();
    references.clear();
    TMSDatabase *db = MSDatabase();
    if (!HasDependencies() || !db)
        return;
    QStringList values;
    QList<bool> nulls;
    const QString name = NLiteral(GetName());
    // Tables and indexes refer to a scheme by its data space id, so the id is fetched first.
    // Unless exactly one row comes back, both lists stay empty.
    if (db->ExecQueryRow(
            QStringLiteral("SELECT d.data_space_id FROM sys.data_spaces d WHERE d.name = %1")
                .arg(name),
            values, nulls)
            != 1
        || values.isEmpty())
        return;
    // The id goes into the query only as a number.
    bool ok = false;
    const qint64 id = values.first().toLongLong(&ok);
    if (!ok)
        return;
    // Three kinds of rows: the function the scheme is built on, tables that keep LOB or FILESTREAM
    // data on it, and indexes stored on it. onobj is 0 for the function and 1 for the others,
    // which tells what the scheme uses from what uses the scheme. UNION ALL needs the same columns
    // in each part, hence the empty placeholders.
    ExecUsageQuery(
        QStringLiteral(
            "SELECT f.name, '' AS usrname, 'PF' AS type, NULL AS depcolname, "
            "CAST(0 AS bit) AS onobj, CAST('' AS sysname) AS parname, "
            "CAST('' AS CHAR(2)) AS partype, CAST('' AS sysname) AS colname "
            "FROM sys.partition_functions f INNER JOIN sys.partition_schemes s "
            "ON s.function_id = f.function_id WHERE s.name = %1 "
            "UNION ALL "
            "SELECT t.name, s.name AS usrname, t.type, NULL AS depcolname, "
            "CAST(1 AS bit) AS onobj, CAST('' AS sysname) AS parname, "
            "CAST('' AS CHAR(2)) AS partype, CAST('' AS sysname) AS colname "
            "FROM sys.tables t "
            "INNER JOIN sys.schemas s ON s.schema_id = t.schema_id "
            "WHERE t.lob_data_space_id = %2 OR t.filestream_data_space_id = %2 "
            "UNION ALL "
            "SELECT i.name, s.name AS usrname, 'IX' AS type, NULL AS depcolname, "
            "CAST(1 AS bit) AS onobj, o.name AS parname, o.type AS partype, "
            "CAST('' AS sysname) AS colname "
            "FROM sys.indexes i "
            "INNER JOIN sys.objects o ON o.object_id = i.object_id "
            "INNER JOIN sys.schemas s ON s.schema_id = o.schema_id "
            "WHERE i.data_space_id = %2 ")
            .arg(name, QString::number(id)),
        dependents, references);
}

// ---- collections ----

QString TMSPartitionFuncs::GetRefreshSQL(const QString &name, const QString &) const
{
    // Matching system_type_id to user_type_id picks the built-in type itself, so each parameter
    // gives one row and not one for every alias type. The left join keeps functions that have no
    // comment.
    const QString sql = QStringLiteral(
        "SELECT f.function_id AS id, f.name, f.fanout, f.boundary_value_on_right, "
        "f.create_date, f.modify_date, p.max_length, p.precision, p.scale, p.collation_name, "
        "t.name AS type, d.[value] AS cmt FROM sys.partition_functions f "
        "INNER JOIN sys.partition_parameters p ON f.function_id = p.function_id "
        "INNER JOIN sys.types t ON p.system_type_id = t.user_type_id "
        "LEFT OUTER JOIN sys.extended_properties d ON d.class = 21 AND "
        "d.major_id = f.function_id AND d.name = 'MS_Description'");
    return name.isEmpty() ? sql + QStringLiteral(" ORDER BY f.name")
                          : sql + QStringLiteral(" WHERE f.name = ") + NLiteral(name);
}

QString TMSPartitionFuncs::GetValuesSQL(const QString &name)
{
    // Ordering by boundary_id keeps the values in range order. For all functions the name comes
    // first, because ReadRowsByName expects the rows in the order of the items.
    const QString sql = QStringLiteral(
        "SELECT f.name, v.[value] FROM sys.partition_functions f "
        "INNER JOIN sys.partition_range_values v ON f.function_id = v.function_id ");
    return name.isEmpty()
               ? sql + QStringLiteral("ORDER BY f.name, v.boundary_id")
               : sql + QStringLiteral("WHERE f.name = %1 ORDER BY v.boundary_id")
                           .arg(NLiteral(name));
}

void TMSPartitionFuncs::DoRefresh()
{
    // The base refresh must come first: it supplies the functions, with the ParamType that
    // ReadValue needs to quote each boundary. SavedValues is copied only after all rows are in, so
    // that a freshly read function shows no difference.
    TMSBaseObjCollection::DoRefresh();
    ReadRowsByName(*this, GetValuesSQL(QString()),
                   [](TMSPartitionFunc &f, TDataSet &row) { f.ReadValue(row); });
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SavedValues = GetItem(i)->Values;
    SetModified(false);
}

QString TMSPartitionSchemes::GetRefreshSQL(const QString &name, const QString &) const
{
    // A scheme is itself a data space, so data_space_id serves as its id and as the key of its
    // comment. The inner join supplies the function by name, which is how scripts refer to it.
    const QString sql = QStringLiteral(
        "SELECT s.data_space_id AS id, s.name, s.is_default, f.name AS func, d.[value] AS cmt "
        "FROM sys.partition_schemes s INNER JOIN sys.partition_functions f ON "
        "f.function_id = s.function_id LEFT OUTER JOIN sys.extended_properties d ON "
        "d.class = 20 AND d.major_id = s.data_space_id AND d.name = 'MS_Description' ");
    return name.isEmpty() ? sql + QStringLiteral(" ORDER BY s.name")
                          : sql + QStringLiteral(" WHERE s.name = ") + NLiteral(name);
}

QString TMSPartitionSchemes::GetFileGroupsSQL(const QString &name)
{
    // destination_id gives the partition order, which FileGroups must keep for the CREATE
    // statement to put each partition back on its own file group.
    const QString sql = QStringLiteral(
        "SELECT s.name, g.name AS filegroup FROM sys.destination_data_spaces d "
        "INNER JOIN sys.partition_schemes s ON s.data_space_id = d.partition_scheme_id "
        "INNER JOIN sys.filegroups g ON g.data_space_id = d.data_space_id ");
    return name.isEmpty()
               ? sql + QStringLiteral("ORDER BY s.name, d.destination_id")
               : sql + QStringLiteral("WHERE s.name = %1 ORDER BY d.destination_id")
                           .arg(NLiteral(name));
}

void TMSPartitionSchemes::DoRefresh()
{
    // The schemes must exist before their file groups can be handed out by name. Clearing the
    // modified flag comes last, so that the collection counts as unchanged after loading.
    TMSBaseObjCollection::DoRefresh();
    ReadRowsByName(*this, GetFileGroupsSQL(QString()), [](TMSPartitionScheme &s, TDataSet &row) {
        s.FileGroups.append(RowText(row, QStringLiteral("filegroup")));
    });
    SetModified(false);
}

} // namespace Meta
