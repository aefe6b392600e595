/*
 * Loads tables with their columns, indexes, checks, triggers and foreign keys, and scripts their
 * creation and changes. A single table refreshes its own sub-collections from ReadDetails; a
 * refresh of the whole list instead runs shared queries and hands the rows out to the tables, then
 * finishes what needs several kinds loaded. In an alter script the table's own changes take
 * precedence: sub-object changes are written only when the table has none, and ChangesApplied
 * follows the same rule when it settles them.
 */
#include "metadata/mssql/MSSQLTables.h"

#include "metadata/mssql/MSSQLArguments.h"
#include "metadata/mssql/MSSQLConstraints.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLIndexes.h"
#include "metadata/mssql/MSSQLTriggers.h"

namespace Meta {

namespace {


/// The script of every modified item of a collection, each followed by a blank line.
template <class Collection> QString ModifiedItemsSQL(const Collection &c)
{
    QString s;
    for (int i = 0; i < c.Count(); ++i) {
        const auto *item = c.GetItem(i);
        if (!item->GetModified())
            continue;
        // An item can be modified and still have nothing to run; a blank script adds no gap.
        const QString part = item->GetAlterSQL();
        if (!part.trimmed().isEmpty())
            s += part + MSGap;
    }
    return s;
}

} // namespace

// ---- TMSTable ----

TMSTable::TMSTable(TMetaNamedItemCollection *collection)
    : TMSBaseItem(collection),
      m_fields(std::make_unique<TMSFields>(this)),
      m_indices(std::make_unique<TMSIndices>(this)),
      m_checks(std::make_unique<TMSChecks>(this)),
      m_foreignKeys(std::make_unique<TMSForeignKeys>(this)),
      m_triggers(std::make_unique<TMSTriggers>(this)),
      m_grants(std::make_unique<TMSTableWithGrants>(this, &ObjectId, m_fields.get()))
{
}

// The fixed order lets Assign pair two tables' collections by index, and ReadDetails refreshes in
// this order. The pointers are borrowed; the table keeps ownership.
std::array<TRefreshableMetaCollection *, 5> TMSTable::SubCollections() const
{
    return {m_fields.get(), m_indices.get(), m_checks.get(), m_triggers.get(),
            m_foreignKeys.get()};
}

TMSTable::~TMSTable() = default;

void TMSTable::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    const auto *s = dynamic_cast<const TMSTable *>(&source);
    // A source of another type passes on only what the base class copies.
    if (!s)
        return;
    FileGroup = s->FileGroup;
    TextFileGroup = s->TextFileGroup;
    PartitionColumn = s->PartitionColumn;
    ObjectId = s->ObjectId;
    m_fields->Assign(*s->m_fields);
    m_indices->Assign(*s->m_indices);
    m_checks->Assign(*s->m_checks);
    m_foreignKeys->Assign(*s->m_foreignKeys);
    m_triggers->Assign(*s->m_triggers);
    const auto mine = SubCollections();
    const auto theirs = s->SubCollections();
    // The copy takes over the load times too, so its collections count as just as old as those of
    // the source.
    for (size_t i = 0; i < mine.size(); ++i) {
        mine[i]->RefreshTime = theirs[i]->RefreshTime;
        mine[i]->ListTime = theirs[i]->ListTime;
    }
}

// A changed column or index alone makes the table modified, even though the table has no change of
// its own.
bool TMSTable::GetModified() const
{
    if (TMSBaseItem::GetModified())
        return true;
    for (TRefreshableMetaCollection *c : SubCollections())
        if (c->GetModified())
            return true;
    return false;
}

void TMSTable::ChangesApplied()
{
    // The script carries the sub-objects' changes only when the table has none of its own.
    const bool subObjectsRan = TMSBaseItem::GetAlterSQL().isEmpty();
    // The test above has to come before this call, which settles the very changes the test looks
    // at.
    TMSBaseItem::ChangesApplied();
    // For a renamed table with a changed column, only the rename was in the script. The column
    // stays modified, and the next alter script carries it.
    if (!subObjectsRan)
        return;
    for (TRefreshableMetaCollection *c : SubCollections()) {
        for (int i = 0; i < c->Count(); ++i)
            if (auto *o = dynamic_cast<TMSBaseObject *>(c->GetItem(i)); o && o->GetModified())
                o->ChangesApplied();
        // The present number of items becomes the saved one, as after a full refresh.
        c->SavedCount = c->Count();
    }
}

// The flag is passed on to the sub-collections, so they end up in the same state as the table.
void TMSTable::ClearChanges(bool keep)
{
    TMSBaseItem::ClearChanges(keep);
    for (TRefreshableMetaCollection *c : SubCollections())
        c->SetModified(keep);
}

// Checks and triggers have no case here and give null, so callers must be ready for that.
TMetaItemsCollection *TMSTable::GetCollectionOf(TMetaChildKind kind) const
{
    switch (kind) {
    case TMetaChildKind::Fields: return m_fields.get();
    case TMetaChildKind::Indices: return m_indices.get();
    case TMetaChildKind::ForeignKeys: return m_foreignKeys.get();
    default: return nullptr;
    }
}

void TMSTable::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    OwnerName = RowText(row, QStringLiteral("owner"));
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    // The query for older servers has no cmt column, so it is not asked for.
    if (IsSQL2000OrLater(version))
        SetComment(RowText(row, QStringLiteral("cmt")));
    FileGroup = RowText(row, QStringLiteral("groupname"));
    // Only the query for 2005 and later returns partcol; otherwise the field is emptied, so no old
    // value survives a refresh.
    PartitionColumn = IsSQL2005OrLater(version) ? RowText(row, QStringLiteral("partcol"))
                                                : QString();
    TextFileGroup = RowText(row, QStringLiteral("textgroup"));
    // Reset before either way of loading, so that rows are matched from the start of each
    // collection. The cast relies on the five collections deriving from TMSBaseCollection.
    for (TRefreshableMetaCollection *c : SubCollections())
        static_cast<TMSBaseCollection *>(c)->SyncPosition = 0;
    auto *tables = dynamic_cast<TRefreshableMetaCollection *>(GetCollection());
    if (tables && tables->Refreshing)
        return;   // the collection loads every table's sub-objects at once
    for (TRefreshableMetaCollection *c : SubCollections())
        c->Refresh();
    // One tick value for the five collections, so none looks older than another.
    const quint32 now = GetTickCount();
    for (TRefreshableMetaCollection *c : SubCollections())
        c->RefreshTime = c->ListTime = now;
}

QString TMSTable::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP TABLE %1.%2\r\nGO").arg(QuoteName(OwnerName), QuoteName(name));
}

// Level types and names in pairs, as the extended property procedures take them: 'schema', the
// owner, 'table', the table name.
QString TMSTable::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    return QStringLiteral("'%1', %2, 'table', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

QString TMSTable::GetPropertyAlterSQL(const QString &name) const
{
    // Of the table's own properties only the comment (mask 1, bit 0) leads to a script; extended
    // properties came with SQL Server 2000.
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1))
        return GetCommentSQL(name, false);
    return QString();
}

QString TMSTable::GetAlterSQL() const
{
    QString s = TMSBaseItem::GetAlterSQL();
    // Columns go first, so a check, key, index or trigger written after them can refer to a column
    // just added.
    if (s.isEmpty())
        s = ModifiedItemsSQL(*m_fields) + ModifiedItemsSQL(*m_checks)
            + ModifiedItemsSQL(*m_foreignKeys) + ModifiedItemsSQL(*m_indices)
            + ModifiedItemsSQL(*m_triggers);
    // Takes off one line end at a time, so "GO" followed by two of them ends as plain "GO". The
    // size test keeps the loop from emptying the text.
    while (s.size() >= 3 && s.endsWith(MSCRLF))
        s.chop(2);
    return s;
}

// Builds the script in the order the server needs: the table with its constraints, then what
// refers to the finished table. Each column and constraint line ends in a comma and a line break,
// and the last of these is cut off before the parts are joined.
QString TMSTable::GetCreateSQL() const
{
    const int version = ServerVersion();
    const bool v2000 = IsSQL2000OrLater(version);
    const TMSIndex *primary = nullptr;
    for (int i = 0; i < m_indices->Count() && !primary; ++i)
        if (m_indices->GetItem(i)->Primary)
            primary = m_indices->GetItem(i);
    // 1. columns
    QString lines;
    bool hasLob = false;
    for (int i = 0; i < m_fields->Count(); ++i) {
        TMSField *f = m_fields->GetItem(i);
        hasLob = hasLob || IsLobMSType(f->FieldType);
        // Tells whether the column's key or unique constraint has an index object of its own; if
        // so, the column definition leaves it out, otherwise it would be declared twice.
        bool separate = false;
        if (f->IsPrimaryKey || f->IsUnique) {
            for (int k = 0; k < m_indices->Count() && !separate; ++k) {
                const TMSIndex *x = m_indices->GetItem(k);
                // Only an index over exactly this one column can stand for the column's own
                // constraint; a key over two columns does not match.
                if (x->Parts().Count() != 1 || x->Parts().GetItem(0)->FieldName() != f->GetName())
                    continue;
                // A unique column must not be matched with the primary key, which is unique as
                // well.
                separate = f->IsPrimaryKey ? x->Primary : (x->Unique && !x->Primary);
            }
        }
        // The flag is set on the field object itself, so it remains set after the script is built.
        if (primary && !f->IsNotNull && primary->Parts().IndexOfField(f->GetName()) >= 0)
            f->SetIsNotNull(true);   // a key column cannot hold NULL
        lines += QStringLiteral("  ") + f->GetColumnDefinition(true, true, !separate)
                 + QStringLiteral(",") + MSCRLF;
    }
    // 2. constraints
    for (int i = 0; i < m_indices->Count(); ++i)
        if (m_indices->GetItem(i)->IsConstraint)
            lines += QStringLiteral("  ") + m_indices->GetItem(i)->GetConstraintClause()
                     + QStringLiteral(",") + MSCRLF;
    for (int i = 0; i < m_checks->Count(); ++i)
        lines += QStringLiteral("  ") + m_checks->GetItem(i)->GetInlineSQL()
                 + QStringLiteral(",") + MSCRLF;
    for (int i = 0; i < m_foreignKeys->Count(); ++i)
        lines += QStringLiteral("  ") + m_foreignKeys->GetItem(i)->GetInlineSQL()
                 + QStringLiteral(",") + MSCRLF;
    // Removes the last comma and line break, three characters: "a int,\r\n" becomes "a int".
    lines.chop(3);
    // 3. storage
    QString storage;
    // A plain file group gives ON [name]; for a partitioned table the name is that of the
    // partition scheme, and the partitioning column follows in parentheses.
    if (!FileGroup.isEmpty()) {
        storage = MSCRLF + QStringLiteral("ON ") + QuoteName(FileGroup);
        if (!PartitionColumn.isEmpty())
            storage += u'(' + QuoteName(PartitionColumn) + u')';
    }
    // The server refuses TEXTIMAGE_ON for a table without large object columns, hence the check on
    // the column types.
    if (!TextFileGroup.isEmpty() && hasLob)
        storage += MSCRLF + QStringLiteral("TEXTIMAGE_ON ") + QuoteName(TextFileGroup);
    // 4.
    QString s = QStringLiteral("CREATE TABLE %1%2 (\r\n%3\r\n)%4\r\nGO")
                    .arg(OwnerPrefix(OwnerName), QuoteName(GetName()), lines, storage);
    // Later parts go through here, so an empty one leaves no stray gap in the script.
    auto add = [&s](const QString &part) {
        if (!part.isEmpty())
            s += MSGap + part;
    };
    // 5. bind statements and comments
    for (int i = 0; i < m_fields->Count(); ++i)
        add(m_fields->GetItem(i)->GetPostCreateSQL());
    for (int i = 0; i < m_checks->Count(); ++i)
        add(m_checks->GetItem(i)->GetPostCreateSQL());
    for (int i = 0; i < m_foreignKeys->Count(); ++i)
        add(m_foreignKeys->GetItem(i)->GetPostCreateSQL());
    // Written as a new comment, since a table just created has none to update.
    auto addComment = [&](const TMSBaseItem *item) {
        if (!item->Comment.isEmpty())
            add(item->GetCommentSQL(item->GetName(), true));
    };
    // Comments can only be attached to objects that exist, so they follow the CREATE TABLE batch.
    if (v2000) {
        addComment(this);
        for (int i = 0; i < m_fields->Count(); ++i)
            addComment(m_fields->GetItem(i));
        for (int i = 0; i < m_checks->Count(); ++i)
            addComment(m_checks->GetItem(i));
    }
    // 6. indexes; XML indexes after the others, primary ones first
    QStringList primaryXml, secondaryXml;
    for (int i = 0; i < m_indices->Count(); ++i) {
        const TMSIndex *x = m_indices->GetItem(i);
        // Names with this prefix belong to statistics the server creates by itself, not to
        // indexes.
        if (x->GetName().startsWith(u"_WA_Sys_"))
            continue;
        // The index of a constraint was created inside CREATE TABLE; just its comment is left to
        // write.
        if (x->IsConstraint) {
            if (v2000 && !x->Comment.isEmpty())
                add(x->GetCommentSQL(x->GetName(), true));
        } else if (IsSQL2005OrLater(version) && x->IsXML) {
            (x->PrimaryXMLIndex.isEmpty() ? primaryXml : secondaryXml) << x->GetCreateSQL();
        } else {
            add(x->GetCreateSQL());
        }
    }
    // A secondary XML index is built on a primary one, so the order of the two lists matters
    // whatever order the indexes were loaded in.
    for (const QString &part : primaryXml + secondaryXml)
        add(part);
    // 7. foreign key comments and triggers
    if (v2000)
        for (int i = 0; i < m_foreignKeys->Count(); ++i)
            addComment(m_foreignKeys->GetItem(i));
    // Triggers come last, when the table and its indexes are in place.
    for (int i = 0; i < m_triggers->Count(); ++i)
        add(m_triggers->GetItem(i)->GetCreateSQL());
    return s;
}

// Looks among the loaded columns first and asks the server only when the id is not there, so it
// also works on a table whose columns were not loaded.
QString TMSTable::GetColumnNameById(int columnId)
{
    for (int i = 0; i < m_fields->Count(); ++i)
        if (m_fields->GetItem(i)->ColumnId == columnId)
            return m_fields->GetItem(i)->GetName();
    TMSDatabase *db = MSDatabase();
    if (!db)
        return QString();
    const int version = db->GetServerVersion();
    const QString sql =
        QStringLiteral("SELECT c.name FROM syscolumns c INNER")
        + ObjectJoin(version, QStringLiteral("t"), QStringLiteral("c.id"))
        + QStringLiteral(" INNER")
        + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("t"))
        + QStringLiteral(" WHERE t.name = %1 AND u.name = %2 AND c.colid = %3")
              .arg(NLiteral(GetName()), NLiteral(OwnerName))
              .arg(columnId);
    QStringList values;
    QList<bool> nulls;
    // Anything but exactly one row gives an empty name.
    return db->ExecQueryRow(sql, values, nulls) == 1 && !values.isEmpty() ? values.first()
                                                                           : QString();
}

// ---- TMSTables ----

QString TMSTables::GetRefreshSQL(const QString &name, const QString &owner) const
{
    const int version = ServerVersion();
    QString s;
    if (IsSQL2005OrLater(version)) {
        // Index ids 0 and 1 are the heap and the clustered index. A table has one or the other, so
        // the join keeps one row per table and its data space tells where the rows are stored.
        // minor_id 0 picks the comment of the table and not those of its columns.
        s = QStringLiteral(
            "SELECT o.object_id AS id, o.name, g.name AS groupname, tg.name AS textgroup, "
            "u.name AS owner, o.type, CAST(p.[value] AS nvarchar(4000)) AS cmt, "
            "pr.name AS principal, COL_NAME(o.object_id, ic.column_id) AS partcol "
            "FROM sys.tables o INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
            "LEFT OUTER JOIN sys.indexes i ON i.object_id = o.object_id AND i.index_id <= 1 "
            "LEFT OUTER JOIN sys.data_spaces g ON g.data_space_id = i.data_space_id "
            "LEFT OUTER JOIN sys.data_spaces tg ON tg.data_space_id = o.lob_data_space_id "
            "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
            "LEFT OUTER JOIN sys.index_columns ic ON ic.object_id = o.object_id AND "
            "ic.index_id <= 1 AND ic.partition_ordinal > 0 "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND "
            "p.minor_id = 0 AND p.name = 'MS_Description'");
    } else {
        // The same idea on the old catalog: indid below 2 is the heap or clustered index, and 255
        // is the entry for text and image data, which gives the second file group.
        s = QStringLiteral("SELECT o.id, o.name, g.groupname, tg.groupname AS textgroup, "
                           "u.name AS owner, o.type");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
        s += QStringLiteral(" FROM sysobjects o LEFT OUTER JOIN sysindexes i ON o.id = i.id AND "
                            "i.indid < 2"
                            " LEFT OUTER JOIN sysfilegroups g ON g.groupid = i.groupid"
                            " LEFT OUTER JOIN sysindexes ti ON o.id = ti.id AND ti.indid = 255"
                            " LEFT OUTER JOIN sysfilegroups tg ON tg.groupid = ti.groupid"
                            " INNER JOIN sysusers u ON u.uid = o.uid")
             + CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 0);
    }
    // Asking by name applies no type filter, and an empty owner means dbo; the full list takes
    // user and system tables.
    if (!name.isEmpty())
        s += QStringLiteral(" WHERE o.name = %1 AND u.name = %2")
                 .arg(NLiteral(name), NLiteral(owner.isEmpty() ? QStringLiteral("dbo") : owner));
    else
        s += QStringLiteral(" WHERE o.type in ('U', 'S') ORDER BY o.name, u.name");
    // The option has to end the statement, so it is added after WHERE or ORDER BY.
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

void TMSTables::ReadItem(TDataSet &row, int &rowData)
{
    TMSBaseObjCollection::ReadItem(row, rowData);
    // dtproperties holds database diagrams on older servers. It is listed as a user table, so only
    // its name gives it away.
    if (auto *table = dynamic_cast<TMSTable *>(CurrentItem))
        table->SystemFlag = RowText(row, QStringLiteral("type")) == u"S"
                            || table->GetName() == u"dtproperties";
}

TMSTable *TMSTables::FindTable(const QString &name, const QString &owner) const
{
    return static_cast<TMSTable *>(FindItem(name, owner, false));
}

TMSTable *TMSTables::FindByQualifiedName(const QString &qualifiedName) const
{
    return static_cast<TMSTable *>(Meta::FindByQualifiedName(*this, qualifiedName));
}

// Works in passes whose order matters: tables, columns, indexes, index columns, checks, triggers,
// foreign keys, and then the steps that look across tables. Load marks are cleared at the end.
void TMSTables::DoRefresh()
{
    TMSBaseObjCollection::DoRefresh();
    // The queries below are taken from the first table, so there must be one.
    if (Count() == 0)
        return;
    TMSDatabase *db = MSDatabase();
    // Emptied up front, because the rows that follow are added to whatever a collection holds.
    for (int i = 0; i < Count(); ++i)
        for (TRefreshableMetaCollection *c : GetItem(i)->SubCollections())
            c->Clear();
    // Rows come ordered by table name and owner: each row's table is near the last one's.
    auto tableOf = [this](TDataSet &row, int &at) -> TMSTable * {
        at = FindItemNearIndex(*this, RowText(row, QStringLiteral("tblname")),
                               RowText(row, QStringLiteral("uname")), at);
        // The position also serves as the search hint for the next row, so it must go back to a
        // valid index. The row itself belongs to a table that is not loaded and is skipped.
        if (at < 0) {
            at = 0;
            return nullptr;
        }
        return GetItem(at);
    };
    // One query for a kind of every table; the row goes to its table's collection.
    auto readAll = [&](const QString &sql, auto collectionOf) {
        db->ExecQuery(sql, 0, [&](TDataSet &row, int &at) {
            if (TMSTable *t = tableOf(row, at)) {
                // The row counter of the query already holds the table's index, so the
                // sub-collection gets a counter of its own.
                int full = 0;
                collectionOf(t)->ReadItem(row, full);
            }
        });
    };
    TMSTable *first = GetItem(0);
    // Empty names ask for the rows of every table, so the first table's collection can supply the
    // text for the whole list.
    readAll(first->Fields().GetRefreshSQL(QString(), QString()),
            [](TMSTable *t) -> TMSBaseCollection * { return &t->Fields(); });
    readAll(first->Indices().GetRefreshSQL(QString(), QString()),
            [](TMSTable *t) -> TMSBaseCollection * { return &t->Indices(); });
    // Needs the indexes loaded, as each row finds its index by name; a row without a match is
    // dropped.
    db->ExecQuery(first->Indices().GetIndexColumnsSQL(QString(), true), 0,
                  [&](TDataSet &row, int &at) {
                      if (TMSTable *t = tableOf(row, at))
                          if (TMSIndex *x = t->Indices().FindIndex(
                                  RowText(row, QStringLiteral("indname"))))
                              x->ReadPart(row);
                  });
    // Waits until the index columns of the whole list are read.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Indices().MarkAllKeyColumns();
    readAll(first->Checks().GetRefreshSQL(QString(), QString()),
            [](TMSTable *t) -> TMSBaseCollection * { return &t->Checks(); });
    readAll(first->Triggers().GetRefreshSQL(QString(), QString()),
            [](TMSTable *t) -> TMSBaseCollection * { return &t->Triggers(); });
    QList<TMSTriggers *> triggers;
    for (int i = 0; i < Count(); ++i)
        triggers << &GetItem(i)->Triggers();
    // The lookup turns a table name and owner into that table's triggers, or null when the table
    // is not in the list.
    CompleteBulkTriggers(*db, triggers, [this](const QString &table, const QString &owner) {
        TMSTable *t = FindTable(table, owner);
        return t ? &t->Triggers() : nullptr;
    });
    readAll(first->ForeignKeys().GetRefreshSQL(QString(), QString()),
            [](TMSTable *t) -> TMSBaseCollection * { return &t->ForeignKeys(); });

    const quint32 now = GetTickCount();
    for (int i = 0; i < Count(); ++i) {
        TMSTable *t = GetItem(i);
        for (TRefreshableMetaCollection *c : t->SubCollections()) {
            c->RefreshTime = c->ListTime = now;
            c->SavedCount = c->Count();
        }
        // Reading the parts added them one by one; cleared here, so a freshly loaded index does
        // not look changed.
        for (int k = 0; k < t->Indices().Count(); ++k)
            t->Indices().GetItem(k)->Parts().ClearModified(false);
    }
    // A key may refer to a table further down the list, so names are resolved only after the
    // columns of the whole list are loaded.
    for (int i = 0; i < Count(); ++i)
        for (int k = 0; k < GetItem(i)->ForeignKeys().Count(); ++k)
            GetItem(i)->ForeignKeys().GetItem(k)->ResolveForeignColumnNames();
    // Runs after names are resolved, so each item sees the complete set of tables.
    for (int i = 0; i < Count(); ++i)
        for (TRefreshableMetaCollection *c : GetItem(i)->SubCollections())
            for (int k = 0; k < c->Count(); ++k)
                static_cast<TMSBaseCollection *>(c)->MSItem(k)->AfterRefresh();
    // Comes last, so marks left by the steps above do not survive the refresh.
    SetModified(false);
}

QString TMSTable::GetGrantsSQL()
{
    // The helper was given the address of ObjectId and not its value, so it works with the id read
    // by the latest refresh.
    return m_grants->GetGrantsSQL();
}

} // namespace Meta
