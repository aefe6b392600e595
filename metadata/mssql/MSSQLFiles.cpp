/*
 * Builds the T-SQL scripts that create, drop, rename and alter the file groups and files of a SQL
 * Server database, and supplies the file clauses for its CREATE DATABASE script. Catalog rows come
 * in through ReadDetails, which fills the fields directly; the setters instead record a change bit
 * that GetPropertyAlterSQL later turns into statements. The group collection asks the database's
 * file collection for the clauses of one group name at a time, and an empty answer decides that a
 * group must be added after the database exists. Both sides therefore have to be loaded before a
 * creation script is requested.
 */
#include "metadata/mssql/MSSQLFiles.h"

#include "core/meta/DataSet.h"

namespace Meta {

namespace {

/// "ALTER DATABASE [db]\r\n<clause>\r\nGO" for the database of \a item.
QString AlterDatabaseSQL(const TMSBaseObject &item, const QString &clause)
{
    // An item without a database still yields a statement, with an empty quoted name, so callers
    // need no null check.
    const TMSDatabase *db = item.MSDatabase();
    return QStringLiteral("ALTER DATABASE ") + QuoteName(db ? db->GetName() : QString())
           + MSCRLF + clause + QStringLiteral("\r\nGO");
}

const QString Indent = QStringLiteral("    ");

} // namespace

// One page is 8 KB, so 128 pages make a megabyte: 1280 gives "10 MB", 100 gives "800 KB". The
// callers handle "unlimited" themselves, because -1 would come out here as "-8 KB".
QString MSFileSizeText(qint64 pages)
{
    if (pages == 0)
        return QStringLiteral("0");
    if (pages % 128 == 0)
        return QString::number(pages / 128) + QStringLiteral(" MB");
    return QString::number(pages * 8) + QStringLiteral(" KB");
}

// ---- TMSFileGroup ----

void TMSFileGroup::SetIsDefault(bool value)
{
    if (value == IsDefault)
        return;
    // MarkChanged(n) corresponds to the mask 1 << n in GetPropertyAlterSQL: 1 is tested there as
    // 0x02, 2 as 0x04 and 3 as 0x08. Keep the numbers and masks in step.
    IsDefault = value;
    MarkChanged(1);
}

void TMSFileGroup::SetIsReadOnly(bool value)
{
    if (value == IsReadOnly)
        return;
    IsReadOnly = value;
    MarkChanged(2);
}

void TMSFileGroup::Assign(const TMetaNamedItem &source)
{
    TMSItemWOTran::Assign(source);
    // A source of another type passes on only what the base class copies. The fields are written
    // directly instead of through the setters, so no change bit is set here.
    if (const auto *s = dynamic_cast<const TMSFileGroup *>(&source)) {
        IsDefault = s->IsDefault;
        IsReadOnly = s->IsReadOnly;
    }
}

void TMSFileGroup::ReadDetails(TDataSet &row)
{
    Id = int(RowInt(row, QStringLiteral("id")));
    const qint64 status = RowInt(row, QStringLiteral("status"));
    // Default and read-only are separate bits of one status word: 24 sets both flags, 16 only the
    // default.
    IsDefault = status & 16;
    IsReadOnly = status & 8;
}

QString TMSFileGroup::GetCreateSQL() const
{
    const QString name = QuoteName(GetName());
    QString script = AlterDatabaseSQL(*this, QStringLiteral("ADD FILEGROUP ") + name);
    // ADD FILEGROUP carries neither property, so each one needs its own statement, placed after
    // the one that creates the group.
    if (IsDefault)
        script += MSGap + AlterDatabaseSQL(*this, QStringLiteral("MODIFY FILEGROUP %1 DEFAULT")
                                                      .arg(name));
    if (IsReadOnly)
        script += MSGap + AlterDatabaseSQL(*this, QStringLiteral("MODIFY FILEGROUP %1 READONLY")
                                                      .arg(name));
    return script;
}

QString TMSFileGroup::GetDropSQL(const QString &name) const
{
    return AlterDatabaseSQL(*this, QStringLiteral("REMOVE FILEGROUP ") + QuoteName(name));
}

// The item must already hold its new name; the old one comes only from the argument.
QString TMSFileGroup::GetRenameSQL(const QString &oldName) const
{
    return AlterDatabaseSQL(*this, QStringLiteral("MODIFY FILEGROUP %1 NAME = %2")
                                       .arg(QuoteName(oldName), QuoteName(GetName())));
}

QString TMSFileGroup::GetPropertyAlterSQL(const QString &name) const
{
    QString script;
    // A group stops being the default only when another one becomes it: that group's own
    // change writes the statement.
    if ((ChangedBits & 0x02) && IsDefault)
        script = AlterDatabaseSQL(*this, QStringLiteral("MODIFY FILEGROUP %1 DEFAULT")
                                             .arg(QuoteName(name)));
    // Unlike the default flag, read-only can be switched both ways, so the statement is written
    // for either value. The keyword for turning it off depends on the server version.
    if (ChangedBits & 0x04) {
        const QString word = IsReadOnly ? QStringLiteral("READONLY")
                             : IsSQL2005OrLater(ServerVersion()) ? QStringLiteral("READ_WRITE")
                                                                 : QStringLiteral("READWRITE");
        if (!script.isEmpty())
            script += MSGap;
        script += AlterDatabaseSQL(*this, QStringLiteral("MODIFY FILEGROUP %1 %2")
                                              .arg(QuoteName(name), word));
    }
    return script;
}

// ---- TMSFileGroups ----

QString TMSFileGroups::GetRefreshSQL(const QString &name, const QString &) const
{
    // The aliases id and status are the column names that ReadDetails looks up, so a change on one
    // side has to be made on the other. An empty name loads all groups, otherwise just the named
    // one.
    QString s = QStringLiteral("SELECT g.groupid AS id, g.groupname AS name, g.status "
                               "FROM sysfilegroups g");
    s += name.isEmpty() ? QStringLiteral(" ORDER BY g.groupid")
                        : QStringLiteral(" WHERE g.groupname = ") + NLiteral(name);
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

void TMSFileGroups::GetDataFileClauses(QString &dataClause, QString &afterStatements) const
{
    dataClause.clear();
    afterStatements.clear();
    const TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    // Each group lands in exactly one of the two outputs, depending on whether any file belongs to
    // it.
    for (int i = 0; i < Count(); ++i) {
        const TMSFileGroup *group = GetItem(i);
        const QString clauses = db->Files().GetFileClauses(group->GetName());
        if (clauses.isEmpty()) {
            // A group without files cannot be named in CREATE DATABASE.
            afterStatements += AlterDatabaseSQL(*group, QStringLiteral("ADD FILEGROUP ")
                                                            + QuoteName(group->GetName()))
                               + MSGap;
        } else if (group->GetName() == u"PRIMARY") {
            dataClause += QStringLiteral("PRIMARY") + MSCRLF + clauses + u',' + MSCRLF;
        } else {
            dataClause += QStringLiteral("FILEGROUP ") + QuoteName(group->GetName()) + MSCRLF
                          + clauses + u',' + MSCRLF;
        }
    }
    // Removes the comma and line break after the last group, then the gap after the last
    // statement. Chopping an empty string does nothing, so neither output needs a test.
    dataClause.chop(3);
    afterStatements.chop(4);
}

QString TMSFileGroups::GetLogFileClause() const
{
    const TMSDatabase *db = MSDatabase();
    // Log files belong to no file group, so the empty group name picks them out.
    return db ? db->Files().GetFileClauses(QString()) : QString();
}

// ---- TMSFile ----

void TMSFile::SetSize(int value)
{
    if (value == Size)
        return;
    Size = value;
    MarkChanged(1);
}

void TMSFile::SetMaxSize(int value)
{
    // -1 (unlimited) and 0 both mean "no limit to write".
    const bool change = value != MaxSize && (value > 0 || MaxSize > 0);
    // The value is stored even when no change is marked. Going from -1 to 0 changes the field but
    // writes no statement; going from 1280 to -1 marks bit 2, since a limit is being lifted.
    MaxSize = value;
    if (change)
        MarkChanged(2);
}

void TMSFile::SetFileGrowth(int value)
{
    // Follows the rule of SetMaxSize: a change between two values that are not positive is stored
    // without being marked.
    const bool change = value != FileGrowth && (value > 0 || FileGrowth > 0);
    FileGrowth = value;
    if (change)
        MarkChanged(3);
}

void TMSFile::SetIsInPercent(bool value)
{
    if (value == IsInPercent)
        return;
    IsInPercent = value;
    MarkChanged(3);   // the growth is written again in its new unit
}

void TMSFile::Assign(const TMetaNamedItem &source)
{
    TMSItemWOTran::Assign(source);
    if (const auto *s = dynamic_cast<const TMSFile *>(&source)) {
        Size = s->Size;
        MaxSize = s->MaxSize;
        FileGrowth = s->FileGrowth;
        IsInPercent = s->IsInPercent;
        Status = s->Status;
        FileName = s->FileName;
        GroupName = s->GroupName;
        IsLog = s->IsLog;
    }
}

void TMSFile::ReadDetails(TDataSet &row)
{
    Id = int(RowInt(row, QStringLiteral("id")));
    FileName = RowText(row, QStringLiteral("filename"));
    GroupName = RowText(row, QStringLiteral("groupname"));
    Size = int(RowInt(row, QStringLiteral("size")));
    MaxSize = int(RowInt(row, QStringLiteral("maxsize")));
    FileGrowth = int(RowInt(row, QStringLiteral("growth")));
    Status = int(RowInt(row, QStringLiteral("status")));
    // Both flags are taken from the status word stored just above, so Status has to be read first.
    IsInPercent = Status & 1048576;
    IsLog = Status & 64;
}

QString TMSFile::GrowthText() const
{
    // Zero growth is written as plain "0" whatever the unit. Otherwise 10 gives "10 %" in percent
    // mode and "80 KB" in page mode.
    if (IsInPercent && FileGrowth != 0)
        return QString::number(FileGrowth) + QStringLiteral(" %");
    return MSFileSizeText(FileGrowth);
}

QString TMSFile::GetFileDefinition() const
{
    // Separator put before each later property, so the text never ends in a comma and optional
    // properties can drop out without leaving one behind.
    const QString next = u',' + MSCRLF + Indent;
    QString text = Indent;
    if (!GetName().trimmed().isEmpty())
        text += QStringLiteral("NAME = ") + QuoteName(GetName()) + next;
    text += QStringLiteral("FILENAME = ") + NLiteral(FileName);
    if (Size > 0)
        text += next + QStringLiteral("SIZE = ") + MSFileSizeText(Size);
    // A file that cannot grow has no use for a maximum, so MAXSIZE is left out when the growth is
    // 0. FILEGROWTH is written regardless, which states the zero explicitly.
    if (FileGrowth != 0)
        text += next + QStringLiteral("MAXSIZE = ")
                + (MaxSize > 0 ? MSFileSizeText(MaxSize) : QStringLiteral("UNLIMITED"));
    return text + next + QStringLiteral("FILEGROWTH = ") + GrowthText();
}

QString TMSFile::GetCreateSQL() const
{
    QString clause = (IsLog ? QStringLiteral("ADD LOG FILE (\r\n")
                            : QStringLiteral("ADD FILE (\r\n"))
                     + GetFileDefinition() + QStringLiteral(" )");
    // Only data files can be placed in a file group. Without a group name the server chooses the
    // default group.
    if (!IsLog && !GroupName.isEmpty())
        clause += QStringLiteral("\r\n  TO FILEGROUP ") + QuoteName(GroupName);
    return AlterDatabaseSQL(*this, clause);
}

QString TMSFile::GetDropSQL(const QString &name) const
{
    return AlterDatabaseSQL(*this, QStringLiteral("REMOVE FILE ") + QuoteName(name));
}

QString TMSFile::GetRenameSQL(const QString &oldName) const
{
    return AlterDatabaseSQL(*this, QStringLiteral("MODIFY FILE (\r\nNAME = %1, NEWNAME = %2 )")
                                       .arg(QuoteName(oldName), QuoteName(GetName())));
}

// The name argument identifies the file in each statement, separately from GetName(). No relevant
// change bit gives an empty result.
QString TMSFile::GetPropertyAlterSQL(const QString &name) const
{
    // The server changes one property of a file per MODIFY FILE.
    QStringList items;
    if (ChangedBits & 0x02)
        items << QStringLiteral("SIZE = ") + MSFileSizeText(Size);
    if ((ChangedBits & 0x04) && FileGrowth != 0)
        items << QStringLiteral("MAXSIZE = ")
                     + (MaxSize > 0 ? MSFileSizeText(MaxSize) : QStringLiteral("UNLIMITED"));
    if (ChangedBits & 0x08)
        items << QStringLiteral("FILEGROWTH = ") + GrowthText();
    QStringList statements;
    for (const QString &item : items)
        statements << AlterDatabaseSQL(*this, QStringLiteral("MODIFY FILE (\r\n") + Indent
                                                  + QStringLiteral("NAME = ") + QuoteName(name)
                                                  + u',' + MSCRLF + Indent + item
                                                  + QStringLiteral(" )"));
    return statements.join(MSGap);
}

// ---- TMSFiles ----

QString TMSFiles::GetRefreshSQL(const QString &name, const QString &) const
{
    // The outer join keeps files that have no matching group, which is how log files arrive with
    // an empty group name.
    QString s = QStringLiteral("SELECT f.fileid AS id, f.name, f.size, f.maxsize, f.growth, "
                               "f.status, f.filename, g.groupname FROM sysfiles f "
                               "LEFT OUTER JOIN sysfilegroups g ON f.groupid = g.groupid");
    s += name.isEmpty() ? QStringLiteral(" ORDER BY f.name")
                        : QStringLiteral(" WHERE f.name = ") + NLiteral(name);
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString TMSFiles::GetFileClauses(const QString &groupName) const
{
    QString clauses;
    for (int i = 0; i < Count(); ++i) {
        const TMSFile *file = GetItem(i);
        if (file->GroupName.compare(groupName, Qt::CaseInsensitive) != 0)
            continue;
        // The definition starts with an indent meant for ALTER DATABASE; trimming it lets the
        // first property follow the parenthesis directly.
        clauses += QStringLiteral("  ( ") + file->GetFileDefinition().trimmed()
                   + QStringLiteral(" ),") + MSCRLF;
    }
    // Drops the comma and line break after the last file. With no matching file the result stays
    // empty, which GetDataFileClauses relies on.
    clauses.chop(3);
    return clauses;
}

} // namespace Meta
