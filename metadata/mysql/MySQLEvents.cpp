/*
 * Reads scheduled events from information_schema.events and writes them back as CREATE, ALTER and
 * DROP EVENT statements. EventQuery builds the query for a whole load, a list load and a single
 * refresh, and ReadEventRow takes the columns of the full form by position, so the two must change
 * together. Setters record each change in ModifyList, from which GetAlterSQL chooses the
 * statement. CREATE and ALTER share one clause builder, GetScheduleText.
 */
#include "metadata/mysql/MySQLEvents.h"

#include "core/meta/DataSet.h"
#include "metadata/mysql/MySQLLiterals.h"

#include <QDateTime>

namespace Meta {

namespace {

/// A catalog date-time as the schedule writes it (yyyy-mm-dd hh:mm:ss); empty for NULL.
QString TimeText(TDataSet &row, int column)
{
    TField *f = row.Field(column);
    if (f->IsNull())
        return QString();
    const QDateTime t = f->AsDateTime();
    // A value that gives no valid date-time is passed on as the text the field holds.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : f->AsString();
}

// Counts days from 1899-12-30, with the time of day as the fraction: 1899-12-31 12:00 is 129600000
// ms after the epoch and gives 1.5. An invalid time gives 0, the value that also stands for never
// run.
double ToDays(const QDateTime &t)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return t.isValid() ? double(epoch.msecsTo(t)) / 86400000.0 : 0.0;
}

/// An interval value as written: a plain number as it stands, anything else ("1:30" of a
/// compound unit) as a string literal.
QString IntervalValueText(const QString &value)
{
    // An empty value starts as false and so comes out as a quoted empty literal. "10" passes
    // unquoted, while the colon in "1:30" turns the flag off and gets the value quoted.
    bool digits = !value.isEmpty();
    for (QChar c : value)
        digits = digits && (c.isDigit() || c == u'.' || c == u'-');
    return digits ? value : QuoteMyString(value);
}

} // namespace

QString MyEventTimeLiteral(const QString &text)
{
    // The test for empty text comes first because at(0) needs at least one character. "2024-05-01
    // 10:00:00" passes all the tests and is quoted; "2024-05-01 + INTERVAL 1 DAY" has a plus sign
    // and stays an expression.
    if (text.isEmpty() || text.contains(QStringLiteral("CURRENT_TIMESTAMP"), Qt::CaseInsensitive)
        || text.contains(u'+') || text.contains(u'(') || !text.at(0).isDigit())
        return text;
    return QuoteMyString(text);
}

template <class T>
void TMyEvent::Store(T &field, const T &value)
{
    // Setting the value a field already has records nothing, so it causes no ALTER statement
    // later.
    if (field == value)
        return;
    field = value;
    Modify(mkPropertyChanged);
}

void TMyEvent::SetBody(const QString &value) { Store(m_body, value); }
void TMyEvent::SetEventType(int value) { Store(m_eventType, value); }
void TMyEvent::SetExecuteAt(const QString &value) { Store(m_executeAt, value); }
void TMyEvent::SetIntervalValue(const QString &value) { Store(m_intervalValue, value); }
void TMyEvent::SetIntervalField(int value) { Store(m_intervalField, value); }
void TMyEvent::SetStarts(const QString &value) { Store(m_starts, value); }
void TMyEvent::SetEnds(const QString &value) { Store(m_ends, value); }
void TMyEvent::SetEnabled(bool value) { Store(m_enabled, value); }
void TMyEvent::SetOnCompletionPreserve(bool value) { Store(m_preserve, value); }
void TMyEvent::SetLastExecuted(double value) { Store(m_lastExecuted, value); }

void TMyEvent::SetComment(const QString &value)
{
    if (value == Comment)
        return;
    // A comment has its own kind of change, apart from the mkPropertyChanged that Store records.
    Modify(mkCommentChanged);
    TMyMetaItem::SetComment(value);
}

void TMyEvent::Assign(const TMetaNamedItem &source)
{
    // A source of another type hands over only what the base class copies. The fields are set
    // directly, not through the setters, so copying them here records no change.
    if (const auto *e = dynamic_cast<const TMyEvent *>(&source)) {
        m_body = e->m_body;
        m_eventType = e->m_eventType;
        m_executeAt = e->m_executeAt;
        m_intervalValue = e->m_intervalValue;
        m_intervalField = e->m_intervalField;
        m_starts = e->m_starts;
        m_ends = e->m_ends;
        m_enabled = e->m_enabled;
        m_preserve = e->m_preserve;
        m_lastExecuted = e->m_lastExecuted;
    }
    TMyMetaItem::Assign(source);
}

QString TMyEvent::GetScheduleText(const QString &newName, bool renameOnly) const
{
    const TMyDatabase *db = GetMyDatabase();
    QString rename;
    if (!newName.isEmpty()) {
        rename = QStringLiteral("  RENAME TO ") + QuoteMyName(newName, db);
        // A rename without other changes needs no schedule, status or body, so the RENAME TO line
        // is the whole text.
        if (renameOnly)
            return rename;
    }
    // Field 0 means there is no unit, and the interval then stays empty whatever the value holds.
    const QString interval = m_intervalField != 0
                                 ? IntervalValueText(m_intervalValue) + u' '
                                       + IntervalUnitText(m_intervalField)
                                 : QString();
    QString s = QStringLiteral("  ON SCHEDULE");
    // A one-time event with value 2 and unit HOUR gets "AT time + INTERVAL 2 HOUR", and just "AT
    // time" without a unit. A recurring one gets "EVERY 2 HOUR", followed by STARTS and ENDS only
    // where those times are set.
    if (m_eventType == 1) {
        s += QStringLiteral(" AT ") + MyEventTimeLiteral(m_executeAt);
        if (!interval.isEmpty())
            s += QStringLiteral(" + INTERVAL ") + interval;
    } else if (m_eventType == 2) {
        s += QStringLiteral(" EVERY ") + interval;
        if (!m_starts.isEmpty())
            s += QStringLiteral(" STARTS ") + MyEventTimeLiteral(m_starts);
        if (!m_ends.isEmpty())
            s += QStringLiteral(" ENDS ") + MyEventTimeLiteral(m_ends);
    }
    // The server's grammar fixes the order of the clauses: schedule, completion, rename, status,
    // comment, then DO with the body last.
    s += kMyCrLf + (m_preserve ? QStringLiteral("  ON COMPLETION PRESERVE")
                             : QStringLiteral("  ON COMPLETION NOT PRESERVE"));
    if (!rename.isEmpty())
        s += kMyCrLf + rename;
    s += kMyCrLf + (m_enabled ? QStringLiteral("  ENABLE") : QStringLiteral("  DISABLE"));
    s += kMyCrLf + QStringLiteral("  COMMENT ") + MyValueLiteral(Comment, ftString, true)
         + QStringLiteral("  DO") + kMyCrLf + m_body;
    return s;
}

QString TMyEvent::GetCreateSQL() const
{
    return QStringLiteral("CREATE EVENT ") + QuoteMyName(GetName(), GetMyDatabase()) + kMyCrLf
           + GetScheduleText(QString(), false) + u';';
}

QString TMyEvent::GetAlterSQL() const
{
    const TModifyList &mods = ModifyList;
    if (mods.HasKind(mkDropped))
        return GetDropSQL(GetOldName());
    // An event the server does not have yet is written whole, which already includes its other
    // changes.
    if (mods.HasKind(mkCreated))
        return GetCreateSQL();
    const bool property = mods.HasKind(mkPropertyChanged);
    // A recorded rename that ends at the old name again is no rename.
    const bool renamed = mods.HasKind(mkRenamed) && GetOldName() != GetName();
    if (!property && !renamed)
        return QString();
    RecordRestore();
    // The server still knows the event by its old name, so that name follows ALTER EVENT and the
    // new one goes into RENAME TO. Renaming a to b with nothing else changed gives "ALTER EVENT
    // a", then "RENAME TO b".
    return QStringLiteral("ALTER EVENT ")
           + QuoteMyName(renamed ? GetOldName() : GetName(), GetMyDatabase()) + kMyCrLf
           + GetScheduleText(renamed ? GetName() : QString(), !property) + u';';
}

// An empty name stands for the current one. GetAlterSQL passes the old name, since a rename may
// not have reached the server yet.
QString TMyEvent::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP EVENT %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

QString TMyEvent::GetDropIfExistsSQL(const QString &name) const
{
    return QStringLiteral("DROP EVENT IF EXISTS %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

void TMyEvent::ReadEventRow(TDataSet &row)
{
    // The numbers are positions in the full column list of EventQuery. Values go straight into the
    // fields, because the setters would mark a freshly read event as changed.
    SetDefinerLoaded(row.Field(3)->AsString());
    m_body = row.Field(4)->AsString();
    const QString type = row.Field(5)->AsString();
    // Any other type text gives 0, unspecified.
    m_eventType = type.compare(u"ONE TIME", Qt::CaseInsensitive) == 0    ? 1
                  : type.compare(u"RECURRING", Qt::CaseInsensitive) == 0 ? 2
                                                                          : 0;
    m_executeAt = TimeText(row, 6);
    // The catalog writes a compound value as a string literal ('1:30'); the field holds it
    // without its quotes, as for a plain number.
    m_intervalValue = row.Field(7)->AsString();
    if (m_intervalValue.size() >= 2 && m_intervalValue.startsWith(u'\'')
        && m_intervalValue.endsWith(u'\''))
        m_intervalValue = m_intervalValue.mid(1, m_intervalValue.size() - 2)
                              .replace(QStringLiteral("''"), QStringLiteral("'"));
    // The unit is accepted with or without a prefix of nine characters: INTERVAL_DAY and DAY both
    // reach ParseIntervalUnit as DAY.
    QString unit = row.Field(8)->AsString().toUpper();
    if (unit.startsWith(u"INTERVAL_"))
        unit = unit.mid(9);
    m_intervalField = unit.isEmpty() ? 0 : ParseIntervalUnit(unit);
    m_starts = TimeText(row, 10);
    m_ends = TimeText(row, 11);
    m_enabled = row.Field(12)->AsString().compare(u"ENABLED", Qt::CaseInsensitive) == 0;
    m_preserve = row.Field(13)->AsString().compare(u"PRESERVE", Qt::CaseInsensitive) == 0;
    m_lastExecuted = row.Field(16)->IsNull() ? 0 : ToDays(row.Field(16)->AsDateTime());
    Comment = row.Field(17)->AsString();
    // The server's own CREATE text restores the event as last read.
    TMyDatabase *db = GetMyDatabase();
    // Cleared first, so that a query without rows does not leave the text of an earlier read.
    // Column 3 of SHOW CREATE EVENT holds the statement.
    CreateDefinition.clear();
    ForEachRow(db, QStringLiteral("SHOW CREATE EVENT %1.%2;")
                       .arg(QuoteMyName(db->GetName(), db), QuoteMyName(GetName(), db)),
               [&](TDataSet &r) { CreateDefinition = r.Field(3)->AsString(); });
}

namespace {

// The name is column 1 in the short list and column 2 in the full one, and Load passes the
// matching index. An empty name selects all events of the database.
QString EventQuery(const TMyDatabase *db, bool listOnly, const QString &name)
{
    const QString columns =
        listOnly ? QStringLiteral("e.event_schema, e.event_name")
                 : QStringLiteral("e.event_catalog, e.event_schema, e.event_name, e.definer, "
                                  "e.event_definition, e.event_type, e.execute_at, e.interval_value, "
                                  "e.interval_field, e.sql_mode, e.starts, e.ends, e.status, "
                                  "e.on_completion, e.created, e.last_altered, "
                                  "e.last_executed, e.event_comment");
    // The catalog is searched by the database's name on the server; the item's own name serves
    // when that is not set.
    const QString dbName = db->ServerDatabaseName.isEmpty() ? db->GetName()
                                                            : db->ServerDatabaseName;
    QString sql = QStringLiteral("SELECT %1 FROM information_schema.events e WHERE "
                                 "e.event_schema = %2")
                      .arg(columns, db->QuoteLiteral(dbName));
    if (!name.isEmpty())
        sql += QStringLiteral(" AND e.event_name = %1").arg(db->QuoteLiteral(name));
    return sql + QStringLiteral(" ORDER BY e.event_name;");
}

} // namespace

void TMyEvent::DoRefresh()
{
    TMyMetaItem::DoRefresh();
    TMyDatabase *db = GetMyDatabase();
    // Servers up to 5.1.5 are not asked for events, and the refresh then ends without an error.
    if (!db || !db->GetConnected() || db->ServerVersion <= 50105)
        return;
    bool found = false;
    ForEachRow(db, EventQuery(db, false, GetName()), [&](TDataSet &row) {
        found = true;
        ReadEventRow(row);
    });
    if (!found)
        throw EMySQLMetaRefreshFail(GetName(), db->ServerDatabaseName);
}

void TMyEvents::Load(bool listOnly)
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion <= 50105)
        return;
    // The 1 or 2 is the position of event_name in the column list chosen by listOnly.
    LoadMyCollection(db, this, EventQuery(db, listOnly, QString()), listOnly,
                     listOnly ? 1 : 2, {}, [](TMetaItem *item, TDataSet &row) {
                         // a list load (with Cached) has the two name columns only
                         if (row.FieldCount() >= 18)
                             static_cast<TMyEvent *>(item)->ReadEventRow(row);
                     });
}

} // namespace Meta
