/*
 * Models the triggers of one table and a light, database-wide index of trigger names, both read
 * from information_schema.triggers. The setters record the CREATE text before they change a field,
 * and GetAlterSQL later turns that record into a DROP and CREATE pair plus a text that undoes it.
 * The loaders write the private fields directly, so reading records no change. An index entry
 * holds a trigger's name and table, and finds its object through that table's own collection.
 */
#include "metadata/mysql/MySQLTriggers.h"

#include "core/meta/DataSet.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLTables.h"

namespace Meta {

namespace {

// Strips only CR and LF; leading spaces stay. For "\r\n\nBEGIN" n stops at 3 and "BEGIN" is
// returned, and a text of nothing but breaks gives an empty string. GetCreateSQL puts its own line
// break before the body, so breaks kept here would show as blank lines.
QString WithoutLeadingBreaks(QString text)
{
    qsizetype n = 0;
    while (n < text.size() && (text.at(n) == u'\r' || text.at(n) == u'\n'))
        ++n;
    return text.mid(n);
}

} // namespace

// ---- TMyTrigger --------------------------------------------------------------------------

TMyTable *TMyTrigger::GetTable() const
{
    return dynamic_cast<TMyTable *>(GetParentObject());
}

// Must run before the field is assigned: GetCreateSQL builds the text from the current fields, and
// GetAlterSQL needs the old state to restore the trigger.
void TMyTrigger::BeforeChange()
{
    ModifyText(mkDefinitionChanged, GetCreateSQL());
}

void TMyTrigger::SetStatement(const QString &value)
{
    if (value == m_statement)
        return;
    BeforeChange();
    m_statement = value;
}

void TMyTrigger::SetEvent(int value)
{
    if (value == m_event)
        return;
    BeforeChange();
    m_event = value;
}

void TMyTrigger::SetTiming(int value)
{
    if (value == m_timing)
        return;
    BeforeChange();
    m_timing = value;
}

void TMyTrigger::SetName(const QString &value)
{
    if (value == GetName())
        return;
    // The recorded text has to carry the old name, so this comes before the base class stores the
    // new one.
    BeforeChange();
    TMySubItem::SetName(value);
}

void TMyTrigger::Assign(const TMetaNamedItem &source)
{
    if (const auto *t = dynamic_cast<const TMyTrigger *>(&source)) {
        // Direct assignment bypasses the setters, so these three copies do not call BeforeChange.
        m_statement = t->m_statement;
        m_event = t->m_event;
        m_timing = t->m_timing;
    }
    TMySubItem::Assign(source);
}

QString TMyTrigger::GetCreateSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    const TMyTable *table = GetTable();
    // All four values go into one arg call, so a name that contains something like %2 is not taken
    // for a placeholder. The body is appended afterwards and is not scanned either.
    return QStringLiteral("CREATE TRIGGER %1 %2 %3 ON %4")
               .arg(GetFullName(true), TriggerTimingText(m_timing), TriggerEventText(m_event),
                    QuoteMyName(table ? table->GetName() : QString(), db))
           + kMyCrLf + QStringLiteral("  FOR EACH ROW") + kMyCrLf + m_statement + u';';
}

QString TMyTrigger::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP TRIGGER %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

QString TMyTrigger::GetAlterSQL() const
{
    TModifyList &mods = Mods();
    ForgetRestoreTexts(mods);
    // The server still knows the trigger by its old name, so both drops in this method use
    // GetOldName.
    if (mods.HasKind(mkDropped))
        return GetDropSQL(GetOldName());
    if (mods.HasKind(mkCreated))
        return GetCreateSQL();
    // Example: renaming a to b records the CREATE text of a. The returned statements drop a and
    // create b, while the restore text drops b if it exists and creates a.
    const int changed = mods.IndexOfKind(mkDefinitionChanged);
    if (changed < 0)
        return QString();
    // The CREATE text before the first change restores the trigger as last read.
    mods.Add(mkDefinitionRead,
             GetDropIfExistsSQL(QString()) + kMyCrLf + mods.Item(changed).Text);
    return GetDropSQL(GetOldName()) + kMyCrLf + GetCreateSQL();
}

QString TMyTrigger::GetDropIfExistsSQL(const QString &name) const
{
    return QStringLiteral("DROP TRIGGER IF EXISTS %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

void TMyTrigger::DoRefresh()
{
    TMySubItem::DoRefresh();
    TMyDatabase *db = GetMyDatabase();
    const TMyTable *table = GetTable();
    if (!db || !table || !db->GetConnected())
        return;
    const QString dbName = db->QuoteLiteral(db->GetName());
    ForEachRow(db,
               QStringLiteral("SELECT t.event_manipulation, t.action_order, t.action_condition,"
                              " t.action_statement, t.action_orientation, t.action_timing FROM "
                              "information_schema.triggers t WHERE t.event_object_schema = %1 "
                              "AND t.trigger_schema = %1 AND t.event_object_table = %2 AND "
                              "t.trigger_name = %3;")
                   .arg(dbName, db->QuoteLiteral(table->GetName()),
                        db->QuoteLiteral(GetName())),
               [&](TDataSet &row) {
                   // The indexes follow the SELECT list above: 0 event, 3 statement, 5 timing. The
                   // full list in TMyTriggers::Load has two more columns in front, so the same
                   // values are at 2, 5 and 7 there.
                   m_event = ParseTriggerEvent(row.Field(0)->AsString());
                   m_timing = ParseTriggerTiming(row.Field(5)->AsString());
                   m_statement = WithoutLeadingBreaks(row.Field(3)->AsString());
               });
}

// Fills only the list of objects the trigger uses; the first list is left as it was passed.
void TMyTrigger::GetDependencies(TMyDepList &, TMyDepList &uses, bool)
{
    if (TMyDatabase *db = GetMyDatabase())
        ListMyDependencies(uses, this, db, mdkTrigger);
}

// ---- TMyTriggers -----------------------------------------------------------------------

void TMyTriggers::Load(bool listOnly)
{
    TMyDatabase *db = GetMyDatabase();
    auto *table = dynamic_cast<TMyTable *>(GetOwner());
    // 50009 stands for 5.0.9, so servers up to that version get no query for triggers.
    if (!db || !table || !db->GetConnected() || db->ServerVersion <= 50009)
        return;
    const QString columns = listOnly ? QStringLiteral("t.trigger_schema, t.trigger_name")
                                     : QStringLiteral(
                                           "t.trigger_schema, t.trigger_name, "
                                           "t.event_manipulation, t.action_order, "
                                           "t.action_condition, t.action_statement, "
                                           "t.action_orientation, t.action_timing");
    const QString sql = QStringLiteral("SELECT %1 FROM information_schema.triggers t WHERE "
                                       "t.event_object_schema = %2 AND t.event_object_table = "
                                       "%3 ORDER BY t.trigger_name;")
                            .arg(columns, db->QuoteLiteral(db->GetName()),
                                 db->QuoteLiteral(table->GetName()));
    LoadMyCollection(db, this, sql, listOnly, 1, {}, [](TMetaItem *item, TDataSet &row) {
        // A list load (with Cached) has only the name columns: nothing more to read.
        if (row.FieldCount() < 8)
            return;
        auto *t = static_cast<TMyTrigger *>(item);
        t->m_event = ParseTriggerEvent(row.Field(2)->AsString());
        t->m_timing = ParseTriggerTiming(row.Field(7)->AsString());
        t->m_statement = WithoutLeadingBreaks(row.Field(5)->AsString());
    });
}

// ---- The trigger list -----------------------------------------------------------------

TMyDatabase *TMyListItem::GetDatabaseOfList() const
{
    const auto *list = dynamic_cast<const TMyList *>(GetCollection());
    return list ? list->GetDatabase() : nullptr;
}

void TMyListItem::Assign(const TMetaNamedItem &source)
{
    TMetaNamedItem::Assign(source);
    if (const auto *i = dynamic_cast<const TMyListItem *>(&source)) {
        TableName = i->TableName;
        System = i->System;
        Comment = i->Comment;
    }
}

// Clears first, so without a statement or a connection the list ends up empty. EndUpdate has to
// match BeginUpdate on failure too, hence the call before the rethrow.
void TMyList::DoRefresh()
{
    BeginUpdate();
    try {
        Clear();
        const QString sql = GetListSQL();
        if (!sql.isEmpty() && m_database && m_database->GetConnected())
            ForEachRow(m_database, sql, [this](TDataSet &row) { AddRow(row); });
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The search ends at the first match, even when that entry's GetObject returns null. An empty
// table name matches entries of every table, and caseSensitive governs both comparisons.
TMetaObject *TMyList::FindItem(const QString &name, const QString &tableName,
                               bool caseSensitive)
{
    RefreshIfNeeded();
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        auto *item = static_cast<TMyListItem *>(GetItem(i));
        if (item->Name.compare(name, cs) == 0
            && (tableName.isEmpty() || item->TableName.compare(tableName, cs) == 0))
            return item->GetObject();
    }
    return nullptr;
}

// Looks in the table's own collection, which may be older than this list. When the name is missing
// there, the collection gets one chance to refresh, if expired, before the second lookup decides.
TMetaObject *TMyTriggerItem::GetObject() const
{
    TMyDatabase *db = GetDatabaseOfList();
    TMyTriggers *triggers = db ? db->GetTableTriggers(TableName, false) : nullptr;
    if (!triggers)
        return nullptr;
    TMyTrigger *t = static_cast<TMyTrigger *>(triggers->FindByName(Name));
    if (!t) {
        triggers->RefreshIfExpired();
        t = static_cast<TMyTrigger *>(triggers->FindByName(Name));
    }
    return t;
}

QString TMyTriggerList::GetListSQL() const
{
    const TMyDatabase *db = GetDatabase();
    if (!db || db->ServerVersion <= 50009)
        return QString();
    return QStringLiteral("SELECT tr.TRIGGER_SCHEMA AS trigschema, tr.TRIGGER_NAME AS trigname, "
                          "tr.EVENT_OBJECT_TABLE AS objname FROM information_schema.triggers tr "
                          "WHERE tr.EVENT_OBJECT_SCHEMA = %1;")
        .arg(db->QuoteLiteral(db->GetName()));
}

// Reads by the aliases given in GetListSQL, so the two must change together.
void TMyTriggerList::AddRow(TDataSet &row)
{
    auto *item = static_cast<TMyTriggerItem *>(Add());
    item->Name = row.FieldByName(QStringLiteral("trigname"))->AsString();
    item->TableName = row.FieldByName(QStringLiteral("objname"))->AsString();
}

} // namespace Meta
