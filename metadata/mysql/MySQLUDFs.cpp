/*
 * Reads user-defined functions from mysql.func and writes the statements that create, drop or
 * redefine them. ReadFuncRow fills a function and stores its CREATE text; the setters then record
 * changes, and GetAlterSQL uses the stored text as the way back. ApplyChanges sends the resulting
 * script to the server. Both refresh paths first check that the table can be seen.
 */
#include "metadata/mysql/MySQLUDFs.h"

#include "core/meta/DataSet.h"
#include "metadata/mysql/MySQLLiterals.h"

namespace Meta {

// Runs after the new value is stored, so the recorded text is the new statement. The old one is
// kept in RefreshedDDL, not in this entry.
void TMyUDF::Changed()
{
    ModifyText(mkDefinitionChanged, GetCreateSQL());
}

void TMyUDF::SetAggregate(bool value)
{
    if (value == m_aggregate)
        return;
    m_aggregate = value;
    Changed();
}

void TMyUDF::SetReturns(TMyUDFResType value)
{
    if (value == m_returns)
        return;
    m_returns = value;
    Changed();
}

void TMyUDF::SetLibName(const QString &value)
{
    if (value == LibName)
        return;
    LibName = value;
    Changed();
}

void TMyUDF::SetName(const QString &value)
{
    if (value == GetName())
        return;
    TMetaUDF::SetName(value);
    Changed();
}

void TMyUDF::ModifyText(quint8 kind, const QString &text)
{
    if (IsLoading())
        return;
    LastModifyKind = kind;
    ModifyList.Add(kind, text);
}

QString TMyUDF::GetReturnsKeyword() const
{
    switch (m_returns) {
    case myrtReal:
        return QStringLiteral("REAL");
    case myrtInteger:
        return QStringLiteral("INTEGER");
    default:
        return QStringLiteral("STRING");
    }
}

void TMyUDF::Assign(const TMetaNamedItem &source)
{
    if (const auto *u = dynamic_cast<const TMyUDF *>(&source)) {
        m_aggregate = u->m_aggregate;
        m_returns = u->m_returns;
        RefreshedDDL = u->RefreshedDDL;
    }
    TMetaUDF::Assign(source);
}

QString TMyUDF::GetCreateSQL() const
{
    // The library is a string literal: in double quotes it would be a name under ANSI_QUOTES.
    const TMyDatabase *db = GetMyDatabase();
    return QStringLiteral("CREATE %1FUNCTION %2 RETURNS %3 SONAME %4;")
        .arg(m_aggregate ? QStringLiteral("AGGREGATE ") : QString(),
             QuoteMyName(GetName(), db), GetReturnsKeyword(),
             db ? db->QuoteLiteral(LibName) : QuoteMyString(LibName));
}

QString TMyUDF::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP FUNCTION %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

// GetAlterSQL is what adds the restore text to the list, so it has to run before this can return
// that text.
QString TMyUDF::GetRefreshedDDL() const
{
    return RestoreTexts(ModifyList);
}

QString TMyUDF::GetAlterSQL() const
{
    auto &mods = const_cast<TModifyList &>(ModifyList);
    ForgetRestoreTexts(mods);
    if (mods.HasKind(mkDropped))
        return GetDropSQL(GetOldName());
    if (mods.HasKind(mkCreated))
        return GetCreateSQL();
    // Example: renaming f to g returns a DROP of f and a CREATE of g, while the restore text drops
    // g and runs the stored CREATE of f. A function that was never read has no stored text and
    // gets no restore entry.
    if (mods.HasKind(mkDefinitionChanged) || mods.HasKind(mkPropertyChanged)
        || mods.HasKind(mkRenamed)) {
        // Restoring the function as last read: drop the changed one, create the old one.
        if (!RefreshedDDL.isEmpty())
            mods.Add(mkDefinitionRead, GetDropSQL(QString()) + kMyCrLf + RefreshedDDL);
        return GetDropSQL(GetOldName()) + kMyCrLf + GetCreateSQL();
    }
    return QString();
}

void TMyUDF::ApplyChanges()
{
    // The script is built from the recorded changes, so it runs before the base class finishes the
    // apply. If it throws, the base step is not reached.
    if (TMyDatabase *db = GetMyDatabase())
        db->ExecScript(GetAlterSQL());
    TMetaUDF::ApplyChanges();
}

void TMyUDF::ReadFuncRow(TDataSet &row)
{
    LibName = row.FieldByName(QStringLiteral("dl"))->AsString();
    m_aggregate = row.FieldByName(QStringLiteral("type"))->AsString().compare(
                      u"aggregate", Qt::CaseInsensitive) == 0;
    bool ok = false;
    const int ret = row.FieldByName(QStringLiteral("ret"))->AsString().toInt(&ok);
    // The accepted range matches the enum: 0 string, 1 real, 2 integer. Another number, or text
    // that is not a number, leaves the previous type in place.
    if (ok && ret >= 0 && ret <= 2)
        m_returns = TMyUDFResType(ret);
    // Has to come last, since the text is built from the fields set above. The name is not read
    // from the row here and must already be set.
    RefreshedDDL = GetCreateSQL();
}

// SHOW TABLES lists only tables the account has some privilege on, so callers ask this before
// their SELECT and return quietly when the table is out of reach.
bool MyFuncTableVisible(TMyDatabase *db)
{
    TMyQueryHandle h;
    bool visible = false;
    try {
        visible = OpenMyQuery(db, QStringLiteral("SHOW TABLES FROM `mysql` LIKE 'func';"), h);
    } catch (...) {
        // The handle is closed on failure as well, before the exception goes on to the caller.
        CloseMyQuery(db, h);
        throw;
    }
    CloseMyQuery(db, h);
    return visible;
}

void TMyUDF::DoRefresh()
{
    TMetaUDF::DoRefresh();
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || !MyFuncTableVisible(db))
        return;
    ForEachRow(db, QStringLiteral("SELECT * FROM mysql.func WHERE name = %1;")
                       .arg(db->QuoteLiteral(GetName())),
               [&](TDataSet &row) { ReadFuncRow(row); });
}

void TMyUDFs::Load(bool listOnly)
{
    auto *db = dynamic_cast<TMyDatabase *>(GetDatabase());
    if (!db || !db->GetConnected() || !MyFuncTableVisible(db))
        return;
    LoadMyCollection(db, this, QStringLiteral("SELECT * FROM mysql.func ORDER BY name;"),
                     listOnly, 0, {}, [](TMetaItem *item, TDataSet &row) {
                         static_cast<TMyUDF *>(item)->ReadFuncRow(row);
                     });
}

} // namespace Meta
