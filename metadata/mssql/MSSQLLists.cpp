/*
 * Fills the flat trigger and index lists with one catalog query each and leads an entry back to
 * its full object. A refresh empties the list, runs the statement that the derived list builds for
 * the connected server version, and turns every row into an entry through the virtual ReadRow. An
 * entry holds no pointer to the full object: GetObject finds the parent table or view by name and
 * owner and then searches that parent's own collection. The base reader serves both lists, so the
 * column aliases in the statements have to match the names it asks for.
 */
#include "metadata/mssql/MSSQLLists.h"

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLIndexes.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLTriggers.h"
#include "metadata/mssql/MSSQLViews.h"

namespace Meta {

namespace {

/// The table or view \a name of \a owner (listed first when the lists are not loaded).
template <class Sub> Sub *SubCollectionOf(TMSDatabase *db, const QString &name,
                                          const QString &owner,
                                          Sub &(TMSTable::*ofTable)() const,
                                          Sub &(TMSView::*ofView)() const)
{
    if (!db)
        return nullptr;
    if (!db->Tables().IsListed())
        db->Tables().RefreshList();
    // Tables and views share one name space within an owner, so a table hit settles the matter and
    // the view list is not loaded for it.
    if (TMSTable *t = db->Tables().FindTable(name, owner))
        return &(t->*ofTable)();
    if (!db->Views().IsListed())
        db->Views().RefreshList();
    if (TMSView *v = db->Views().FindView(name, owner))
        return &(v->*ofView)();
    return nullptr;
}

/// The item of that name, the collection refreshed once when it is missing and expired.
template <class Sub, class Find> TMSBaseSubItem *FindOrRefresh(Sub *collection, Find find)
{
    if (!collection)
        return nullptr;
    if (TMSBaseSubItem *item = find(*collection))
        return item;
    collection->RefreshIfExpired();
    return find(*collection);
}

} // namespace

// ---- TMSListItem ----

void TMSListItem::Assign(const TMetaNamedItem &source)
{
    TMetaNamedItem::Assign(source);
    // A source of another kind hands over only what the base class copies.
    if (const auto *s = dynamic_cast<const TMSListItem *>(&source)) {
        Oid = s->Oid;
        TableName = s->TableName;
        Comment = s->Comment;
        System = s->System;
    }
}

TMSList *TMSListItem::List() const
{
    // The cast is unchecked. It holds because the lists create their entries with themselves as
    // the collection, so an entry must not be put into any other kind of collection.
    return static_cast<TMSList *>(GetCollection());
}

TMSDatabase *TMSListItem::Database() const
{
    // Null for an entry outside a list; SubCollectionOf accepts that and GetObject then returns
    // null.
    return List() ? List()->Database() : nullptr;
}

TMSBaseSubItem *TMSTriggerItem::GetObject() const
{
    TMSTriggers *triggers = SubCollectionOf(Database(), TableName, OwnerName,
                                            &TMSTable::Triggers, &TMSView::Triggers);
    return FindOrRefresh(triggers, [this](const TMSTriggers &c) { return c.FindTrigger(Name); });
}

TMSBaseSubItem *TMSIndexItem::GetObject() const
{
    TMSIndices *indices = SubCollectionOf(Database(), TableName, OwnerName, &TMSTable::Indices,
                                          &TMSView::Indices);
    return FindOrRefresh(indices, [this](const TMSIndices &c) { return c.FindIndex(Name); });
}

// ---- TMSList ----

void TMSList::Assign(const TMSList &source)
{
    BeginUpdate();
    AssignItems(source);
    EndUpdate();
}

TMetaNamedItem *TMSList::FindItem(const QString &qualifiedName, const QString &ownerName,
                                  bool ignoreCase) const
{
    // A lookup is const for its callers but may have to load the list first, hence the cast.
    const_cast<TMSList *>(this)->RefreshIfNeeded();
    // Only the first dot separates: "Orders.IX.1" gives table "Orders" and name "IX.1". Without a
    // dot the table is not compared at all.
    const qsizetype dot = qualifiedName.indexOf(u'.');
    const QString table = dot >= 0 ? qualifiedName.left(dot) : QString();
    const QString name = dot >= 0 ? qualifiedName.mid(dot + 1) : qualifiedName;
    const Qt::CaseSensitivity cs =
        GetCaseSensitive() && !ignoreCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The first match wins. For a bare name used in several tables that is the first in list
    // order, which both statements sort by name, table and owner.
    for (int i = 0; i < Count(); ++i) {
        TMSListItem *item = GetItem(i);
        if (item->Name.compare(name, cs) == 0
            && (dot < 0 || item->TableName.compare(table, cs) == 0)
            && (ownerName.isEmpty() || item->OwnerName.compare(ownerName, cs) == 0))
            return item;
    }
    return nullptr;
}

void TMSList::DoRefresh()
{
    BeginUpdate();
    // EndUpdate must run on failure too, or the list would stay in its updating state. The old
    // entries are already gone when the query throws.
    try {
        Clear();
        if (m_database)
            m_database->ExecQuery(GetListSQL(), 0, [this](TDataSet &row, int &) { ReadRow(row); });
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TMSList::ReadRow(TDataSet &row)
{
    auto *item = static_cast<TMSListItem *>(Add());
    item->Name = RowText(row, QStringLiteral("name"));
    item->Oid = int(RowInt(row, QStringLiteral("id")));
    item->TableName = RowText(row, QStringLiteral("tblname"));
    item->OwnerName = RowText(row, QStringLiteral("owner"));
    const int version = m_database ? m_database->GetServerVersion() : 0;
    // The statements select cmt only from SQL Server 2000 on, so reading it has to sit behind the
    // same version test.
    if (IsSQL2000OrLater(version))
        item->Comment = RowText(row, QStringLiteral("cmt"));
    // The type is the parent's, not the trigger's or index's. A view counts as system when its
    // status is negative, for example -1; where the statement has no status column it ends in the
    // last branch and gets false. A user table counts only as dtproperties.
    const QString type = RowText(row, QStringLiteral("type"));
    if (type == u"S")
        item->System = true;
    else if (type != u"U" && RowHas(row, QStringLiteral("status")))
        item->System = RowInt(row, QStringLiteral("status")) < 0;
    else
        item->System = type == u"U" && item->TableName == u"dtproperties";
}

// ---- TMSTriggerList ----

std::unique_ptr<TMetaNamedItem> TMSTriggerList::CreateItem()
{
    return std::make_unique<TMSTriggerItem>(this);
}

QString TMSTriggerList::GetListSQL() const
{
    const int version = Database() ? Database()->GetServerVersion() : 0;
    // Alias o is the trigger and t its parent. The status is left out from 2005 on, which ReadRow
    // notices through RowHas.
    QString s = QStringLiteral("SELECT o.id, o.name, t.name AS tblname, u.name AS owner, t.type");
    if (!IsSQL2005OrLater(version))
        s += QStringLiteral(", t.status");
    if (IsSQL2000OrLater(version))
        s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
    s += QStringLiteral(" FROM sysobjects o INNER")
         + ObjectJoin(version, QStringLiteral("t"), QStringLiteral("o.parent_obj"))
         + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("t"))
         + CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 1)
         + QStringLiteral(" WHERE o.type IN ('TR', 'TA') AND t.type IN ('U', 'S', 'V')"
                          " ORDER BY o.name, t.name, u.name OPTION (ROBUST PLAN)");
    return s;
}

// ---- TMSIndexList ----

std::unique_ptr<TMetaNamedItem> TMSIndexList::CreateItem()
{
    return std::make_unique<TMSIndexItem>(this);
}

QString TMSIndexList::GetListSQL() const
{
    const int version = Database() ? Database()->GetServerVersion() : 0;
    QString s;
    // The constraint whose comment a key shows is the one of the index's own table: keys of
    // one name in two tables would list the index twice.
    if (IsSQL2005OrLater(version)) {
        // index_id 0 is the row of a heap, a table without a clustered index, so the condition
        // leaves it out.
        s = QStringLiteral(
            "SELECT i.name, i.index_id AS id, t.name AS tblname, u.name AS owner, t.type, "
            "CAST(p.[value] AS nvarchar(4000)) AS cmt, CAST(p2.[value] AS nvarchar(4000)) AS cmt2 "
            "FROM sys.indexes i INNER JOIN sys.objects t ON t.object_id = i.object_id "
            "INNER JOIN sys.schemas u ON t.schema_id = u.schema_id "
            "LEFT OUTER JOIN sys.objects c ON i.name = c.name AND "
            "c.parent_object_id = i.object_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = i.object_id AND "
            "p.minor_id = i.index_id AND p.class = 7 AND p.name = 'MS_Description' "
            "LEFT OUTER JOIN sys.extended_properties p2 ON c.object_id = p2.major_id AND "
            "p2.name = 'MS_Description' WHERE i.index_id > 0 ");
    } else {
        s = QStringLiteral("SELECT i.name, i.indid AS id, t.name AS tblname, u.name AS owner, "
                           "t.type, t.status");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt, "
                                "CAST(p2.[value] AS nvarchar(4000)) AS cmt2");
        s += QStringLiteral(" FROM sysindexes i INNER JOIN sysobjects t ON t.id = i.id"
                            " INNER JOIN sysusers u ON t.uid = u.uid"
                            " LEFT OUTER JOIN sysobjects c ON i.name = c.name AND "
                            "c.parent_obj = i.id");
        if (IsSQL2000OrLater(version))
            s += CommentJoin(version, QStringLiteral("i.id"), QStringLiteral("i.indid"), 5)
                 + QStringLiteral(" LEFT OUTER JOIN sysproperties p2 ON c.id = p2.id AND "
                                  "p2.name = 'MS_Description'");
        // In sysindexes, 0 stands for a heap and 255 for text and image data; neither is an index.
        s += QStringLiteral(" WHERE i.indid > 0 AND i.indid < 255 ");
    }
    // _WA_Sys_ starts the names of statistics the server creates by itself. LEFT compares the
    // eight characters literally, whereas LIKE would take each underscore as a wildcard.
    return s + QStringLiteral("AND t.type IN ('U', 'S', 'V') AND LEFT(i.name, 8) <> '_WA_Sys_' "
                              "ORDER BY i.name, t.name, u.name OPTION (ROBUST PLAN)");
}

void TMSIndexList::ReadRow(TDataSet &row)
{
    // The base call must come first: it appends the entry that is then fetched from the last
    // position.
    TMSList::ReadRow(row);
    const int version = Database() ? Database()->GetServerVersion() : 0;
    TMSListItem *item = GetItem(Count() - 1);
    if (IsSQL2000OrLater(version) && item->Comment.isEmpty())
        item->Comment = RowText(row, QStringLiteral("cmt2"));
}

} // namespace Meta
