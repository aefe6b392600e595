#pragma once

// CLR assemblies registered in a SQL Server database (2005 and later): their files, their
// permission set and their visibility. A full refresh reads every assembly with one query and
// every file of every assembly with a second one. The server cannot rename an assembly; a
// change of its files becomes ALTER ASSEMBLY ... DROP FILE / ADD FILE FROM.
//
// Changed-property bits: 0 comment, 1 files, 2 permission set, 3 visibility.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

/// One file of an assembly: its name and the catalog's file id.
struct TMSAssemblyFile
{
    QString Name;
    int Id = 0;
    bool operator==(const TMSAssemblyFile &other) const = default;
};
using TMSAssemblyFiles = QList<TMSAssemblyFile>;

class TMSAssembly : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    TMSAssemblyPermission Permission = msapSafe;
    bool Visible = true;
    /// ALTER ASSEMBLY writes UNCHECKED DATA (only with another change).
    bool UnCheckData = false;
    QDateTime CreateDate;
    QString ClrName;
    int ObjectId = 0;

    const TMSAssemblyFiles &Files() const { return m_files; }
    /// The files as last read from (or applied to) the server.
    const TMSAssemblyFiles &ReadFiles() const { return m_readFiles; }
    /// Marks bit 1 when the file names differ.
    void SetFiles(const TMSAssemblyFiles &value);
    /// Appends one file as the catalog lists it (no change recorded).
    void LoadFile(const QString &name, int id) { m_files.append({name, id}); }
    /// What was loaded becomes what the server holds.
    void KeepFilesAsRead() { m_readFiles = m_files; }
    void SetPermission(TMSAssemblyPermission value);
    void SetVisible(bool value);

    void Assign(const TMetaNamedItem &source) override;
    void ChangesApplied() override;
    QString GetCreateSQL() const override { return GetCreateSQLWithContent(false); }
    /// With \a withContent the FROM part carries the stored files as binary literals (read
    /// from the server) instead of their names.
    QString GetCreateSQLWithContent(bool withContent) const;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    /// The inherited query, then the objects the assembly implements, as dependents.
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    /// Empty: the assembly keeps its server name, which is put back.
    QString GetRenameSQL(const QString &oldName) const override;

private:
    TMSAssemblyFiles m_files, m_readFiles;
};

class TMSAssemblies : public TMetaTypedCollection<TMSAssembly, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSAssemblies &source) { TMetaTypedCollection::Assign(source); }
    void DoRefresh() override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// The files of one assembly, or (empty name) of every assembly.
    QString GetFilesSQL(const QString &name) const;
};

} // namespace Meta
