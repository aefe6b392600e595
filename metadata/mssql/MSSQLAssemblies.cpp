/*
 * Loads CLR assemblies from the catalog and writes the scripts that create, alter and drop them.
 * An assembly holds two file lists, the current one and the one last read or applied, and the file
 * part of the ALTER script is the difference between them. A single refresh reads the files in
 * ReadDetails(), while a full refresh leaves them to the collection's DoRefresh(), which fetches
 * them in one query; both finish by copying the current list into the read one. Setters mark
 * numbered change bits, and GetPropertyAlterSQL() tests them as masks: bit 1 is mask 2, bit 2 is
 * mask 4.
 */
#include "metadata/mssql/MSSQLAssemblies.h"

#include "metadata/ado/ZADOBatchSql.h"
#include "metadata/mssql/MSConnection.h"

namespace Meta {

namespace {

// Files are matched by exact name, case included; the catalog id plays no part.
bool AssemblyHasFile(const TMSAssemblyFiles &files, const QString &name)
{
    for (const TMSAssemblyFile &f : files)
        if (f.Name == name)
            return true;
    return false;
}

QStringList AssemblyFileNames(const TMSAssemblyFiles &files)
{
    QStringList names;
    for (const TMSAssemblyFile &f : files)
        names << f.Name;
    return names;
}

/// The names of \a files missing from \a others, one per line, each as a string literal
/// followed by a comma but the last.
QString AssemblyFilesMissingFrom(const TMSAssemblyFiles &files, const TMSAssemblyFiles &others)
{
    QString list;
    for (const TMSAssemblyFile &f : files)
        if (!AssemblyHasFile(others, f.Name))
            list += QStringLiteral("    ") + NLiteral(f.Name) + u',' + MSCRLF;
    // Drops the comma and line break after the last name. An empty list stays empty, which the
    // caller uses to leave out the whole clause.
    list.chop(3);
    return list;
}

} // namespace

// ---- TMSAssembly ----

void TMSAssembly::SetFiles(const TMSAssemblyFiles &value)
{
    // Names are compared in order, so a mere reordering also marks bit 1, though the ALTER script
    // then finds no file to drop or add. New ids under the same names are stored without a mark.
    const bool same = AssemblyFileNames(value) == AssemblyFileNames(m_files);
    m_files = value;
    if (!same)
        MarkChanged(1);
}

void TMSAssembly::SetPermission(TMSAssemblyPermission value)
{
    ChangeProperty(Permission, value, 2);
}

void TMSAssembly::SetVisible(bool value)
{
    ChangeProperty(Visible, value, 3);
}

void TMSAssembly::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    const auto *s = dynamic_cast<const TMSAssembly *>(&source);
    if (!s)
        return;
    // Both lists are copied, so the copy yields the same file difference as the source.
    m_files = s->m_files;
    m_readFiles = s->m_readFiles;
    Visible = s->Visible;
    UnCheckData = s->UnCheckData;
    Permission = s->Permission;
    CreateDate = s->CreateDate;
    ClrName = s->ClrName;
    ObjectId = s->ObjectId;
}

void TMSAssembly::ChangesApplied()
{
    TMSBaseItem::ChangesApplied();
    // The next file change is compared with what was just applied; otherwise its script would
    // repeat clauses the server has already carried out.
    m_readFiles = m_files;
}

void TMSAssembly::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    TMSBaseItem::SetComment(RowText(row, QStringLiteral("cmt")));
    // The catalog value less one is the enum value: 1, 2 and 3 give 0, 1 and 2. Any other number
    // falls back to msapSafe.
    const qint64 set = RowInt(row, QStringLiteral("permission_set")) - 1;
    Permission = set >= 0 && set <= 2 ? TMSAssemblyPermission(set) : msapSafe;
    const TField *created = row.FieldByName(QStringLiteral("create_date"));
    CreateDate = created->IsNull() ? QDateTime() : created->AsDateTime();
    Visible = RowBool(row, QStringLiteral("is_visible"));
    ClrName = RowText(row, QStringLiteral("clr_name"));
    // LoadFile() only appends, so the list is emptied here, ahead of both ways of filling it.
    m_files.clear();
    if (IsInBulkRefresh())
        return;   // the collection reads the files of all assemblies at once
    auto *assemblies = dynamic_cast<TMSAssemblies *>(GetCollection());
    TMSDatabase *db = MSDatabase();
    if (!assemblies || !db)
        return;
    db->ExecQuery(assemblies->GetFilesSQL(GetName()), 0, [this](TDataSet &r, int &) {
        LoadFile(RowText(r, QStringLiteral("name")), int(RowInt(r, QStringLiteral("file_id"))));
    });
    m_readFiles = m_files;
}

QString TMSAssembly::GetCreateSQLWithContent(bool withContent) const
{
    QStringList contents;
    if (TMSDatabase *db = MSDatabase(); withContent && db)
        db->ExecQuery(QStringLiteral("SELECT af.content FROM sys.assembly_files af JOIN "
                                     "sys.assemblies a ON af.assembly_id = a.assembly_id "
                                     "WHERE a.Name = %1")
                          .arg(NLiteral(GetName())),
                      0, [&contents](TDataSet &r, int &) {
                          contents
                              << FieldToMSSQLLiteral(r.FieldByName(QStringLiteral("content")));
                      });
    const QString authorization =
        Principal.isEmpty() ? QString()
                            : QStringLiteral("\r\n  AUTHORIZATION ") + QuoteName(Principal);
    QString source;
    // If the contents were not asked for, or the query gave no rows, the script names the files
    // instead.
    if (!contents.isEmpty()) {
        source = contents.join(QStringLiteral(", ") + MSCRLF) + MSCRLF;
    } else {
        for (const TMSAssemblyFile &f : m_files)
            source += MSCRLF + QStringLiteral("  ") + NLiteral(f.Name) + u',';
        // Each name was written with a comma after it, and the last one must not stand before
        // WITH.
        source.chop(1);
    }
    source += MSCRLF + QStringLiteral("WITH PERMISSION_SET = ")
              + AssemblyPermissionWord(Permission);
    QString s = QStringLiteral("CREATE ASSEMBLY %1%2\r\nFROM %3\r\nGO")
                    .arg(QuoteName(GetName()), authorization, source);
    // CREATE ASSEMBLY has no visibility option and makes a visible assembly, so a hidden one needs
    // a second statement.
    if (!Visible)
        s += MSGap
             + QStringLiteral("ALTER ASSEMBLY %1\r\nWITH VISIBILITY = OFF\r\nGO")
                   .arg(QuoteName(GetName()));
    if (!Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

QString TMSAssembly::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP ASSEMBLY %1\r\nGO").arg(QuoteName(name));
}

QString TMSAssembly::GetExtPropertyArgs(const QString &name) const
{
    return QStringLiteral("'ASSEMBLY', ") + NLiteral(name);
}

QString TMSAssembly::GetPropertyAlterSQL(const QString &name) const
{
    QString files;
    if (ChangedBits & 2) {
        const QString removed = AssemblyFilesMissingFrom(m_readFiles, m_files);
        if (!removed.isEmpty()) {
            // Files are dropped by name as long as one of the read files stays. With a.dll and
            // b.dll read and b.dll and c.dll current, the script drops a.dll and adds c.dll. With
            // only c.dll current, none of the read files is left, so DROP FILE ALL is written
            // before c.dll is added.
            bool anyLeft = false;
            for (const TMSAssemblyFile &f : m_readFiles)
                anyLeft = anyLeft || AssemblyHasFile(m_files, f.Name);
            files = anyLeft ? QStringLiteral("  DROP FILE ") + MSCRLF + removed + MSCRLF
                            : QStringLiteral("  DROP FILE ALL") + MSCRLF;
        }
        const QString added = AssemblyFilesMissingFrom(m_files, m_readFiles);
        if (!added.isEmpty())
            files += QStringLiteral("  ADD FILE FROM ") + MSCRLF + added + MSCRLF;
        // Cuts the final line break, since the statement template puts its own before GO.
        files.chop(2);
    }
    QString options;
    if (ChangedBits & 4)
        options += QStringLiteral("    PERMISSION_SET = ") + AssemblyPermissionWord(Permission)
                   + u',' + MSCRLF;
    if (ChangedBits & 8)
        options += (Visible ? QStringLiteral("    VISIBILITY = ON")
                            : QStringLiteral("    VISIBILITY = OFF"))
                   + u',' + MSCRLF;
    if (UnCheckData && (!options.isEmpty() || !files.isEmpty()))
        options += QStringLiteral("    UNCHECKED DATA,") + MSCRLF;
    if (!options.isEmpty()) {
        // Removes the last comma and line break. If a line break remains, there are several
        // options and they go on lines of their own below WITH; a single one is trimmed and put on
        // the same line.
        options.chop(3);
        options = options.contains(MSCRLF) ? QStringLiteral("  WITH") + MSCRLF + options
                                           : QStringLiteral("  WITH ") + options.trimmed();
        if (!files.isEmpty())
            options += MSCRLF;
        // T-SQL wants the WITH options ahead of DROP FILE and ADD FILE. The file clauses are still
        // built first, because UNCHECKED DATA depends on whether there are any.
        files.prepend(options);
    }
    QString s;
    if (!files.isEmpty())
        s = QStringLiteral("ALTER ASSEMBLY %1\r\n%2\r\nGO").arg(QuoteName(name), files);
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1)) {
        const QString comment = GetCommentSQL(name, false);
        if (!comment.isEmpty())
            s += (s.isEmpty() ? QString() : MSGap) + comment;
    }
    return s;
}

// Puts the old name back into the object although the method is const, so code that reads Name
// after this call sees the server's name and not the requested one.
QString TMSAssembly::GetRenameSQL(const QString &oldName) const
{
    // An assembly is known on the server by the name it was created with.
    const_cast<TMSAssembly *>(this)->Name = oldName;
    return QString();
}

void TMSAssembly::GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references)
{
    TMSBaseItem::GetDependencies(dependents, references);
    if (!HasDependencies())
        return;
    // sys.assembly_modules links the assembly to the objects whose code it contains, such as CLR
    // procedures and functions.
    ExecUsageQuery(QStringLiteral("SELECT o.name, o.type, u.name AS usrname, '' AS colname, "
                                  "CAST(1 AS bit) AS onobj FROM sys.assemblies a INNER JOIN "
                                  "sys.assembly_modules am ON a.assembly_id = am.assembly_id "
                                  "INNER JOIN sys.objects o ON o.object_id = am.object_id "
                                  "INNER JOIN sys.schemas u ON o.schema_id = u.schema_id "
                                  "WHERE a.name = %1")
                       .arg(NLiteral(GetName())),
                   dependents, references);
}

// ---- TMSAssemblies ----

QString TMSAssemblies::GetRefreshSQL(const QString &name, const QString &) const
{
    // The outer joins keep assemblies that have no principal or description. The class test is
    // needed because major_id is an id within one class, so an item of another class may carry the
    // same number.
    const QString s = QStringLiteral(
        "SELECT a.assembly_id AS id, a.name, a.permission_set, a.is_visible, a.clr_name, "
        "a.create_date, pr.name AS principal, CAST(p.[value] AS nvarchar(4000)) AS cmt FROM "
        "sys.assemblies a LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = "
        "a.principal_id LEFT OUTER JOIN sys.extended_properties p ON p.major_id = "
        "a.assembly_id AND p.class = 5 AND p.name = 'MS_Description'");
    return name.isEmpty() ? s + QStringLiteral(" ORDER BY a.name")
                          : s + QStringLiteral(" WHERE a.name = ") + NLiteral(name);
}

QString TMSAssemblies::GetFilesSQL(const QString &name) const
{
    // For all assemblies the rows come grouped by assembly name, which suits the search from the
    // last position in DoRefresh().
    const QString s = QStringLiteral(
        "SELECT f.file_id, f.name, a.name AS assembly FROM sys.assembly_files f INNER JOIN "
        "sys.assemblies a ON a.assembly_id = f.assembly_id ");
    return name.isEmpty()
               ? s + QStringLiteral("ORDER BY a.name, f.file_id")
               : s + QStringLiteral("WHERE a.name = %1 ORDER BY f.file_id").arg(NLiteral(name));
}

void TMSAssemblies::DoRefresh()
{
    TMSBaseObjCollection::DoRefresh();
    TMSDatabase *db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    // The variable at carries the position of the last match to the next row, where the search
    // starts again. An assembly that is not in the collection, such as one created between the two
    // queries, gives a negative index: its file is skipped and the position goes back to 0.
    db->ExecQuery(GetFilesSQL(QString()), 0, [this](TDataSet &row, int &at) {
        at = FindItemNearIndex(*this, RowText(row, QStringLiteral("assembly")), QString(), at);
        if (at < 0) {
            at = 0;
            return;
        }
        GetItem(at)->LoadFile(RowText(row, QStringLiteral("name")),
                              int(RowInt(row, QStringLiteral("file_id"))));
    });
    // Without this step the read lists would not hold the files just loaded, and a later file
    // change would script them as added.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->KeepFilesAsRead();
    SetModified(false);
}

} // namespace Meta
