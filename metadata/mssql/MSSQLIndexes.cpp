/*
 * Models the indexes, key constraints and statistics of a table or view: reads them from the
 * catalog, keeps their columns as an ordered part list and writes the SQL that creates, alters,
 * renames and drops them. The collection builds two queries, one row per index and one row per
 * index column. ReadDetails takes the first kind and ReadPart appends one part for each row of the
 * second, so the row order becomes the column order. Outside a bulk load the collection reads its
 * indexes first and their columns after that. Once the parts are complete, single-column keys are
 * marked on the table's fields. The SQL builders choose their dialect by the server version and
 * tell the loaded state from the edited one.
 */
#include "metadata/mssql/MSSQLIndexes.h"

#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLViews.h"

namespace Meta {

// ---- TMSIndexPart / TMSIndexParts ----

void TMSIndexPart::Assign(const TMSIndexPart &source)
{
    m_fieldName = source.m_fieldName;
    m_order = source.m_order;
    m_included = source.m_included;
    Modified = source.Modified;
}

// The list owns the part; the returned pointer stays valid while further parts are added and dies
// when the list is cleared.
TMSIndexPart *TMSIndexParts::Add()
{
    m_items.push_back(std::make_unique<TMSIndexPart>());
    return m_items.back().get();
}

void TMSIndexParts::Assign(const TMSIndexParts &source)
{
    // Without this test the clear below would empty the source as well.
    if (&source == this)
        return;
    m_items.clear();
    // Copies each part into a new one, so the two lists share no parts. The Modified flags come
    // along with the copy.
    for (const auto &p : source.m_items)
        Add()->Assign(*p);
}

// Looks only at the flags of parts now in the list, so a removed part leaves no trace here. That
// is why SetParts marks the index itself as changed.
bool TMSIndexParts::IsModified() const
{
    for (const auto &p : m_items)
        if (p->Modified)
            return true;
    return false;
}

// Exact, case-sensitive comparison; gives the first match, or -1 when no part has this field.
int TMSIndexParts::IndexOfField(const QString &name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->FieldName() == name)
            return int(i);
    return -1;
}

void TMSIndexParts::ClearModified(bool keep)
{
    if (keep)
        return;
    for (const auto &p : m_items)
        p->Modified = false;
}

// ---- TMSIndex ----

TMSIndex::TMSIndex(TMetaNamedItemCollection *collection)
    : TMSBaseSubItem(collection), m_parts(std::make_unique<TMSIndexParts>(this))
{
}

TMSIndex::~TMSIndex() = default;

// False for a view and also when there is no parent.
bool TMSIndex::ParentIsTable() const
{
    return dynamic_cast<const TMSTable *>(GetParentObject()) != nullptr;
}

void TMSIndex::SetParts(const TMSIndexParts &parts)
{
    m_parts->Assign(parts);
    MarkChanged(1);
}

void TMSIndex::SetPrimary(bool value)
{
    if (Primary == value)
        return;
    Primary = value;
    // A primary key becomes clustered unless the caller has already chosen. SetClustered(false)
    // followed by SetPrimary(true) gives a nonclustered key; SetPrimary(true) alone gives a
    // clustered one.
    if (value && !ClusteredSet)
        Clustered = true;
    MarkChanged(1);
}

void TMSIndex::SetClustered(bool value)
{
    // Recorded even when the value does not change, because an explicit "false" must still keep
    // SetPrimary from switching it on.
    ClusteredSet = true;
    Change(Clustered, value);
}

void TMSIndex::Assign(const TMetaNamedItem &source)
{
    TMSBaseSubItem::Assign(source);
    // A source of another item kind gives only the base properties; the rest keeps its values.
    const auto *s = dynamic_cast<const TMSIndex *>(&source);
    if (!s)
        return;
    m_parts->Assign(*s->m_parts);
    Primary = s->Primary;
    Unique = s->Unique;
    Clustered = s->Clustered;
    IsConstraint = s->IsConstraint;
    FileGroup = s->FileGroup;
    FillFactor = s->FillFactor;
    Options = s->Options;
    MaxDOP = s->MaxDOP;
    IsXML = s->IsXML;
    PrimaryXMLIndex = s->PrimaryXMLIndex;
    SecondaryXMLType = s->SecondaryXMLType;
    PartitionColumn = s->PartitionColumn;
    IndexId = s->IndexId;
    Hypothetical = s->Hypothetical;
    Statistics = s->Statistics;
    AutoStatistics = s->AutoStatistics;
    // Copied so that a drop written from the copy still addresses the object in the form it had
    // when loaded.
    WasConstraint = s->WasConstraint;
}

// An edit made directly on a part sets only that part's flag, so the parts have to be asked too.
bool TMSIndex::GetModified() const
{
    return TMSBaseSubItem::GetModified() || m_parts->IsModified();
}

void TMSIndex::ChangesApplied()
{
    TMSBaseSubItem::ChangesApplied();
    // The explicit choice ends with the applied change; from here on SetPrimary may pick clustered
    // again.
    ClusteredSet = false;
}

void TMSIndex::ClearChanges(bool keep)
{
    TMSBaseSubItem::ClearChanges(keep);
    m_parts->ClearModified(keep);
}

// Fills the index from one row of GetRefreshSQL, whose column aliases must match the names read
// here. Outside a bulk refresh it also queries the columns of this one index; in a bulk refresh
// the part list is left empty for a later fill.
void TMSIndex::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    const TMetaObject *parent = GetParentObject();
    OwnerName = parent ? parent->OwnerName : QString();
    if (IsSQL2000OrLater(version)) {
        // The comment may hang on the index (cmt) or on the key constraint of the same name
        // (cmt2); the one on the index wins. Before SQL Server 2000 the query has neither column,
        // hence the version test.
        Comment = RowText(row, QStringLiteral("cmt"));
        if (Comment.isEmpty())
            Comment = RowText(row, QStringLiteral("cmt2"));
    }
    FileGroup = RowText(row, QStringLiteral("groupname"));
    FillFactor = quint16(RowInt(row, QStringLiteral("OrigFillFactor")));
    IndexId = int(RowInt(row, QStringLiteral("indid")));
    // Emptied here because ReadPart only sets it, when it meets a partitioning column.
    PartitionColumn.clear();
    // The server gives the clustered index of a table the id 1.
    Clustered = IndexId == 1;
    Options = 0;
    auto option = [this](bool on, TMSIndexOption o) {
        if (on)
            Options |= o;
    };
    if (IsSQL2005OrLater(version)) {
        const bool pk = RowBool(row, QStringLiteral("is_primary_key"));
        const bool uq = RowBool(row, QStringLiteral("is_unique_constraint"));
        Primary = pk;
        // A unique constraint and a plain unique index both set Unique; IsConstraint tells them
        // apart.
        Unique = uq || RowBool(row, QStringLiteral("is_unique"));
        IsConstraint = pk || uq;
        IsXML = RowInt(row, QStringLiteral("type")) == 3;
        option(RowBool(row, QStringLiteral("ignore_dup_key")), msiopIgnoreDupKey);
        option(RowBool(row, QStringLiteral("is_padded")), msiopPadIndex);
        option(RowBool(row, QStringLiteral("no_recompute")), msiopStatisticsNoRecompute);
        option(RowBool(row, QStringLiteral("allow_row_locks")), msiopRowLock);
        option(RowBool(row, QStringLiteral("allow_page_locks")), msiopPageLock);
        Hypothetical = RowBool(row, QStringLiteral("is_hypothetical"));
        Statistics = RowBool(row, QStringLiteral("user_created"));
        AutoStatistics = RowBool(row, QStringLiteral("auto_created"));
        PrimaryXMLIndex = RowText(row, QStringLiteral("prixml"));
        const QString secondary = RowText(row, QStringLiteral("secondary_type"));
        // Anything but "P" and "R" gives sxtValue, also the empty text of an index that is not a
        // secondary XML index. The value therefore means something only when PrimaryXMLIndex is
        // filled.
        SecondaryXMLType = secondary == u"P"   ? sxtPath
                           : secondary == u"R" ? sxtProperty
                                               : sxtValue;
    } else {
        // The old system table packs the flags into one number. A status of 2050 (2048 + 2) gives
        // a constraint that is primary and unique; 4096 gives a unique constraint that is not
        // primary. The row and page lock options have no bit here and stay off.
        const qint64 s = RowInt(row, QStringLiteral("status"));
        IsConstraint = s & (2048 | 4096);
        Primary = s & 2048;
        Unique = s & (4096 | 2);
        IsXML = false;
        option(s & 1, msiopIgnoreDupKey);
        option(s & 256, msiopPadIndex);
        option(s & 16777216, msiopStatisticsNoRecompute);
        Hypothetical = s & 32;
        Statistics = s & 64;
        AutoStatistics = s & 8388608;
        PrimaryXMLIndex.clear();
        SecondaryXMLType = sxtValue;
    }
    // Keeps the loaded kind, since IsConstraint may be edited later while drop and rename must
    // still address the existing object.
    WasConstraint = IsConstraint;
    m_parts->Clear();
    TMSDatabase *db = MSDatabase();
    auto *indices = dynamic_cast<TMSIndices *>(GetCollection());
    if (db && indices && !IsInBulkRefresh()) {
        db->ExecQuery(indices->GetIndexColumnsSQL(GetName(), false), 0,
                      [this](TDataSet &r, int &) { ReadPart(r); });
        // Needs the complete part list, so it comes after the query.
        MarkKeyColumns();
    }
    // Filling the parts from the server is not an edit; without this GetModified could report a
    // freshly loaded index as changed.
    m_parts->ClearModified(false);
    ClusteredSet = false;
}

// Appends one part and never clears, so the caller must empty the list first and deliver the rows
// in key order.
void TMSIndex::ReadPart(TDataSet &row)
{
    const int version = ServerVersion();
    TMSIndexPart *part = m_parts->Add();
    part->SetFieldName(RowText(row, QStringLiteral("name")));
    part->SetOrder(msioAscending);
    if (IsSQL2005OrLater(version)) {
        if (RowBool(row, QStringLiteral("is_descending_key")))
            part->SetOrder(msioDescending);
        part->SetIsIncluded(RowBool(row, QStringLiteral("is_included_column")));
        if (RowInt(row, QStringLiteral("partition_ordinal")) > 0)
            PartitionColumn = part->FieldName();
    } else if (IsSQL2000OrLater(version) && RowInt(row, QStringLiteral("dsc")) == 1) {
        part->SetOrder(msioDescending);
    }
}

// Marks the field of a single-column key. With a key on (a, b) only the pair is unique, so neither
// field is marked. It only sets flags; MarkAllKeyColumns does the clearing.
void TMSIndex::MarkKeyColumns()
{
    auto *table = dynamic_cast<TMSTable *>(GetParentObject());
    if (!table || m_parts->Count() != 1 || !(Primary || Unique))
        return;
    if (TMSField *f = table->Fields().FindField(m_parts->GetItem(0)->FieldName())) {
        if (Primary)
            f->IsPrimaryKey = true;
        if (Unique)
            f->IsUnique = true;
    }
}

// The key columns in part order. With a ascending, b descending and c included, a plain index on
// 2005 or later gives "[a], [b] DESC" here and "[c]" from GetIncludedList. Constraints and XML
// indexes have no INCLUDE part, so nothing is skipped for them.
QString TMSIndex::GetColumnList(bool quoted) const
{
    const bool v2005 = IsSQL2005OrLater(ServerVersion());
    QStringList items;
    for (int i = 0; i < m_parts->Count(); ++i) {
        const TMSIndexPart *p = m_parts->GetItem(i);
        if (v2005 && p->IsIncluded() && !IsXML && !IsConstraint)
            continue;
        QString item = quoted ? QuoteName(p->FieldName()) : p->FieldName();
        if (p->Order() == msioDescending && !IsXML)
            item += QStringLiteral(" DESC");
        items << item;
    }
    return items.join(QStringLiteral(", "));
}

QString TMSIndex::GetIncludedList(bool quoted) const
{
    // The same conditions as in GetColumnList, so that a column lands in exactly one of the two
    // lists; change them together.
    if (!IsSQL2005OrLater(ServerVersion()) || IsXML || IsConstraint)
        return QString();
    QStringList items;
    for (int i = 0; i < m_parts->Count(); ++i) {
        const TMSIndexPart *p = m_parts->GetItem(i);
        if (p->IsIncluded())
            items << (quoted ? QuoteName(p->FieldName()) : p->FieldName());
    }
    return items.join(QStringLiteral(", "));
}

// True for a name such as "PK__Orders__3B75D760" on the table Orders. The prefix alone, with
// nothing after it, does not count, and case matters.
bool TMSIndex::IsSystemConstraintName() const
{
    const QString name = GetName();
    for (const char *kind : {"PK__", "UQ__"}) {
        const QString prefix = QLatin1String(kind) + ParentName() + QStringLiteral("__");
        if (name.startsWith(prefix) && name.size() > prefix.size())
            return true;
    }
    return false;
}

// Takes the name as a parameter so that GetCreateSQL can pass an empty one for a key the server is
// to name.
QString TMSIndex::GetCreateIndexSQL(const QString &name) const
{
    // Statistics share this class but need a statement of their own. The one call of arg with all
    // texts fills the places in a single pass, so a name that contains "%1" is not replaced again.
    if (Statistics)
        return QStringLiteral("CREATE STATISTICS %1 ON %2.%3\r\n  (%4)%5\r\nGO")
            .arg(QuoteName(name), QuoteName(OwnerName), QuoteName(ParentName()),
                 GetColumnList(true),
                 (Options & msiopStatisticsNoRecompute) ? QStringLiteral(" NORECOMPUTE")
                                                        : QString());
    // The column lists go in already quoted, as they stand in the statement; the names go in as
    // stored.
    TMSIndexSQLArgs a;
    a.IndexName = name;
    a.TableOwner = OwnerName;
    a.TableName = ParentName();
    a.Columns = GetColumnList(true);
    a.IncludedColumns = GetIncludedList(true);
    a.FileGroup = FileGroup;
    a.PartitionColumn = PartitionColumn;
    a.PrimaryXMLIndex = PrimaryXMLIndex;
    a.Options = Options;
    a.FillFactor = FillFactor;
    a.MaxDop = MaxDOP;
    a.IsConstraint = IsConstraint;
    a.Clustered = Clustered;
    a.Primary = Primary;
    a.Unique = Unique;
    a.IsXML = IsXML;
    a.SecondaryXMLType = SecondaryXMLType;
    return BuildIndexSQL(ServerVersion(), a);
}

QString TMSIndex::GetCreateSQL() const
{
    // The comment statement finds the index by its name, so here the name is written out even if
    // the server once generated it.
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        return GetCreateIndexSQL(GetName()) + QStringLiteral("\r\n\r\n")
               + GetCommentSQL(GetName(), true);
    // A name the server made is made again by the server.
    return GetCreateIndexSQL(IsSystemConstraintName() ? QString() : GetName());
}

// The key as a clause without ALTER TABLE or GO, for example "CONSTRAINT [PK_Orders] PRIMARY KEY
// CLUSTERED ([Id])".
QString TMSIndex::GetConstraintClause() const
{
    // The server makes a primary key clustered by default, so a nonclustered one has to say so.
    // UNIQUE is nonclustered by default and needs no word.
    QString clause =
        (Primary ? QStringLiteral("PRIMARY KEY%1 (%2)") : QStringLiteral("UNIQUE%1 (%2)"))
            .arg(Clustered ? QStringLiteral(" CLUSTERED")
                 : Primary ? QStringLiteral(" NONCLUSTERED")
                           : QString(),
                 GetColumnList(true));
    if (!GetName().isEmpty() && !IsSystemConstraintName())
        clause = QStringLiteral("CONSTRAINT %1 ").arg(QuoteName(GetName())) + clause;
    return clause;
}

// The name is the one the server knows now, which after a rename in the editor differs from
// GetName().
QString TMSIndex::GetDropSQL(const QString &name) const
{
    const QString table = QuoteName(OwnerName) + u'.' + QuoteName(ParentName());
    // Tested first and on the loaded state: an index that backs a constraint cannot be removed
    // with DROP INDEX.
    if (WasConstraint)
        return QStringLiteral("ALTER TABLE %1\r\nDROP CONSTRAINT %2\r\nGO")
            .arg(table, QuoteName(name));
    if (Statistics)
        return QStringLiteral("DROP STATISTICS %1.%2\r\nGO").arg(table, QuoteName(name));
    // From 2005 on the table follows ON; older servers take the index as the last part of a dotted
    // name.
    if (IsSQL2005OrLater(ServerVersion()))
        return QStringLiteral("DROP INDEX %1 ON %2\r\nGO").arg(QuoteName(name), table);
    return QStringLiteral("DROP INDEX %1.%2\r\nGO").arg(table, QuoteName(name));
}

// Three pairs of kind and name, from the outside in: owner, table or view, constraint or index.
// The kinds get their quotes from the format, while NLiteral brings its own. It uses IsConstraint,
// not WasConstraint, because the comment belongs to the index as it is now defined.
QString TMSIndex::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    return QStringLiteral("'%1', %2, '%3', %4, '%5', %6")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             ParentIsTable() ? QStringLiteral("table") : QStringLiteral("view"),
             NLiteral(ParentName()),
             IsConstraint ? QStringLiteral("constraint") : QStringLiteral("index"),
             NLiteral(name));
}

QString TMSIndex::GetPropertyAlterSQL(const QString &name) const
{
    // A changed definition means building the index again. This comes before the comment test
    // because GetCreateSQL writes the comment as well.
    if (ChangedBits & 2) {
        // With the drop-existing option the CREATE replaces the index itself, but only under the
        // same name. Going from IX_a to IX_b still needs the drop of IX_a first.
        if (name == GetName() && (Options & msiopDropExisting))
            return GetCreateSQL();
        return GetDropSQL(name) + QStringLiteral("\r\n\r\n") + GetCreateSQL();
    }
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1))
        return GetCommentSQL(name, false);
    return QString();
}

QString TMSIndex::GetRenameSQL(const QString &oldName) const
{
    if (WasConstraint)
        return TMSBaseSubItem::GetRenameSQL(oldName);
    // The old name is one literal with quoted parts, such as N'[dbo].[Orders].[IX_a]'. The new
    // name goes without brackets, since sp_rename would make them part of the name.
    return QStringLiteral("EXEC sp_rename %1, %2, 'INDEX'\r\nGO")
        .arg(NLiteral(QuoteThreePart(OwnerName, ParentName(), oldName)), NLiteral(GetName()));
}

// ---- TMSIndices ----

bool TMSIndices::AllObjectsMode() const
{
    return InBulkLoad();
}

TMSIndex *TMSIndices::FindIndex(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->GetName() == name)
            return GetItem(i);
    return nullptr;
}

// One row per index: of every table in a bulk load, otherwise of the owner object, narrowed to one
// index when a name is given. Both dialects use the same aliases for what they share, so
// ReadDetails can read those columns without asking the version.
QString TMSIndices::GetRefreshSQL(const QString &name, const QString &) const
{
    const int version = ServerVersion();
    const bool all = AllObjectsMode();
    QString s;
    if (IsSQL2005OrLater(version)) {
        // Statistics, XML details and comments come through outer joins; an inner join would lose
        // each index that lacks one of them.
        s = QStringLiteral(
            "SELECT i.name, i.fill_factor AS OrigFillFactor, g.name AS groupname, "
            "i.index_id AS indid, CAST(p.[value] AS nvarchar(4000)) AS cmt, "
            "CAST(p2.[value] AS nvarchar(4000)) AS cmt2, i.type, i.is_unique, i.ignore_dup_key, "
            "i.is_primary_key, i.is_unique_constraint, i.is_padded, i.is_disabled, "
            "i.is_hypothetical, i.allow_row_locks, i.allow_page_locks, s.no_recompute, "
            "s.auto_created, s.user_created, x.secondary_type, px.name AS prixml");
        if (all)
            s += QStringLiteral(", t.name AS tblname, u.name AS uname");
        // The constraint comment is the one of the key of this very table: two schemas may
        // hold keys of one name.
        s += QStringLiteral(
            " FROM sys.indexes i INNER JOIN sys.data_spaces g ON i.data_space_id = "
            "g.data_space_id "
            "INNER JOIN sys.objects t ON t.object_id = i.object_id "
            "INNER JOIN sys.schemas u ON t.schema_id = u.schema_id "
            "LEFT OUTER JOIN sys.stats s ON s.object_id = i.object_id AND "
            "s.stats_id = i.index_id "
            "LEFT OUTER JOIN sysobjects c ON i.name = c.name AND c.type = 'K' AND "
            "c.parent_obj = i.object_id "
            "LEFT OUTER JOIN sys.xml_indexes x ON x.object_id = i.object_id AND "
            "x.index_id = i.index_id "
            "LEFT OUTER JOIN sys.indexes px ON px.object_id = x.object_id AND "
            "px.index_id = x.using_xml_index_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = i.object_id AND "
            "p.minor_id = i.index_id AND p.class = 7 AND p.name = 'MS_Description' "
            "LEFT OUTER JOIN sys.extended_properties p2 ON c.id = p2.major_id AND "
            "p2.name = 'MS_Description' "
            "WHERE i.index_id > 0 ");
    } else {
        s = QStringLiteral("SELECT i.name, i.status, i.OrigFillFactor, g.groupname, i.indid");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt, "
                                "CAST(p2.[value] AS nvarchar(4000)) AS cmt2");
        // Index names are unique only within a table, so rows of many tables must carry the table
        // and its owner.
        if (all)
            s += QStringLiteral(", t.name AS tblname, u.name AS uname");
        s += QStringLiteral(" FROM sysindexes i"
                            " INNER JOIN sysfilegroups g ON i.groupid = g.groupid"
                            " LEFT OUTER JOIN sysobjects c ON i.name = c.name AND c.type = 'K'"
                            " AND c.parent_obj = i.id"
                            " INNER JOIN sysobjects t ON t.id = i.id"
                            " INNER JOIN sysusers u ON t.uid = u.uid");
        if (IsSQL2000OrLater(version))
            s += CommentJoin(version, QStringLiteral("i.id"), QStringLiteral("i.indid"), 5)
                 + QStringLiteral(" LEFT OUTER JOIN sysproperties p2 ON c.id = p2.id AND "
                                  "p2.name = 'MS_Description'");
        // Id 0 stands for a table without a clustered index and 255 for its text and image data,
        // neither of them an index. Names starting with "_WA_Sys_" are statistics the server
        // created by itself.
        s += QStringLiteral(" WHERE i.indid < 255 AND i.indid > 0 AND "
                            "LEFT(i.name, 8) <> '_WA_Sys_'");
    }
    if (all) {
        s += QStringLiteral(" ORDER BY t.name, u.name, i.name");
    } else {
        const TMetaObject *parent = GetOwner();
        const QString owner = parent && !parent->OwnerName.isEmpty() ? parent->OwnerName
                                                                     : QStringLiteral("dbo");
        // Continues the WHERE with which both branches above end.
        s += QStringLiteral(" AND t.name = %1 AND u.name = %2")
                 .arg(NLiteral(parent ? parent->GetName() : QString()), NLiteral(owner));
        if (!name.isEmpty())
            s += QStringLiteral(" AND i.name = ") + NLiteral(name);
        s += QStringLiteral(" ORDER BY i.name");
    }
    // The query hint has to be the last clause, after ORDER BY.
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

// The columns of one index when a name is given, else of the indexes of all tables or of the owner
// object. Without a name the row also carries the index name, which LoadAllParts needs to find the
// index.
QString TMSIndices::GetIndexColumnsSQL(const QString &indexName, bool allTables) const
{
    const int version = ServerVersion();
    QString s;
    if (!indexName.isEmpty())
        s = QStringLiteral("SELECT c.name");
    else if (allTables)
        s = QStringLiteral("SELECT c.name, i.name AS indname, t.name AS tblname, u.name AS uname");
    else
        s = QStringLiteral("SELECT c.name, i.name AS indname");
    QString order;
    if (IsSQL2005OrLater(version)) {
        s += QStringLiteral(
            ", k.is_descending_key, k.is_included_column, k.partition_ordinal "
            "FROM sys.index_columns k "
            "INNER JOIN sys.indexes i ON k.object_id = i.object_id and k.index_id = i.index_id "
            "INNER JOIN syscolumns c ON k.object_id = c.id AND k.column_id = c.colid "
            "INNER JOIN sys.objects t ON k.object_id = t.object_id");
        // ReadPart appends in row order, so this sort decides the key order. Included columns have
        // the key ordinal 0 and come before the keys; the two list methods separate them again by
        // their flag.
        order = QStringLiteral("k.key_ordinal, k.index_column_id");
    } else {
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", indexkey_property(k.id, k.indid, k.keyno, 'isdescending') "
                                "AS dsc");
        s += QStringLiteral(" FROM sysindexkeys k INNER JOIN sysindexes i ON k.id = i.id and "
                            "k.indid = i.indid"
                            " INNER JOIN syscolumns c ON k.id = c.id AND k.colid = c.colid"
                            " INNER JOIN sysobjects t ON k.id = t.id");
        order = QStringLiteral("k.keyno");
    }
    // OwnerJoin starts with a blank and ends in its ON condition. There is no WHERE, so the
    // filters appended below with AND extend that condition, which for an inner join selects the
    // same rows.
    s += QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("t"));
    if (allTables) {
        s += QStringLiteral(" ORDER BY t.name, u.name, i.name, ") + order;
    } else {
        const TMetaObject *parent = GetOwner();
        const QString owner = parent && !parent->OwnerName.isEmpty() ? parent->OwnerName
                                                                     : QStringLiteral("dbo");
        s += QStringLiteral(" AND t.name = %1 AND u.name = %2")
                 .arg(NLiteral(parent ? parent->GetName() : QString()), NLiteral(owner));
        if (!indexName.isEmpty())
            s += QStringLiteral(" AND i.name = %1 ORDER BY ").arg(NLiteral(indexName)) + order;
        else
            s += QStringLiteral(" ORDER BY i.name, ") + order;
    }
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

void TMSIndices::DoRefresh()
{
    TMSBaseSubObjCollection::DoRefresh();
    // In a bulk load no column query is sent for the single table; otherwise one query serves all
    // its indexes.
    if (!AllObjectsMode())
        LoadAllParts();
}

void TMSIndices::LoadAllParts()
{
    TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    // ReadPart appends, so parts left from an earlier load would appear twice.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Parts().Clear();
    // Rows of one index follow each other, so the search starts at the last hit. A row whose index
    // is not in the collection is skipped, and the position goes back to 0 so that -1 is not used
    // as the next start.
    db->ExecQuery(GetIndexColumnsSQL(QString(), false), 0, [this](TDataSet &row, int &at) {
        at = FindItemNearIndex(*this, RowText(row, QStringLiteral("indname")), QString(), at);
        if (at >= 0)
            GetItem(at)->ReadPart(row);
        else
            at = 0;
    });
    // Only after the last row: while a two-column key is loading it has one part for a moment and
    // would be taken for a single-column key.
    MarkAllKeyColumns();
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Parts().ClearModified(false);
}

// Recomputes the key flags of the table's fields, which must be loaded already; a view is left
// alone.
void TMSIndices::MarkAllKeyColumns()
{
    auto *table = dynamic_cast<TMSTable *>(GetOwner());
    if (!table)
        return;
    // Cleared first because MarkKeyColumns only sets: the field of a dropped key would otherwise
    // stay marked.
    for (int i = 0; i < table->Fields().Count(); ++i) {
        table->Fields().GetItem(i)->IsPrimaryKey = false;
        table->Fields().GetItem(i)->IsUnique = false;
    }
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->MarkKeyColumns();
}

} // namespace Meta
