#pragma once

// The file groups and the data and log files of a SQL Server database, with their ALTER
// DATABASE scripts and the file clauses of the database's CREATE DATABASE script. Sizes are
// counted in 8-KB pages, as the catalog keeps them. ALTER DATABASE refuses to run inside a
// transaction, so their scripts run statement by statement.
//
// Changed-property bits: file group 1 default, 2 read-only; file 1 size, 2 maximum size,
// 3 growth.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

/// A page count as the size text of a file clause: "0", "<n/128> MB" for whole megabytes,
/// else "<n*8> KB".
QString MSFileSizeText(qint64 pages);

class TMSFileGroup : public TMSItemWOTran
{
public:
    using TMSItemWOTran::TMSItemWOTran;

    bool IsDefault = false;
    bool IsReadOnly = false;

    void SetIsDefault(bool value);
    void SetIsReadOnly(bool value);

    void Assign(const TMetaNamedItem &source) override;
    void ReadDetails(TDataSet &row) override;
    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
};

class TMSFileGroups : public TMetaTypedCollection<TMSFileGroup, TMSBaseCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSFileGroups &source) { TMetaTypedCollection::Assign(source); }
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// The data-file part of CREATE DATABASE ("PRIMARY" and "FILEGROUP [g]" with their files)
    /// and the statements that add the groups without files after the database exists.
    void GetDataFileClauses(QString &dataClause, QString &afterStatements) const;
    /// The log-file part of CREATE DATABASE.
    QString GetLogFileClause() const;
};

class TMSFile : public TMSItemWOTran
{
public:
    using TMSItemWOTran::TMSItemWOTran;

    int Size = 0;         ///< pages
    int MaxSize = 0;      ///< pages; -1 unlimited
    int FileGrowth = 0;   ///< pages, or a percentage when IsInPercent
    bool IsInPercent = false;
    int Status = 0;       ///< the catalog's status bits
    QString FileName;     ///< the physical file
    QString GroupName;    ///< empty for a log file
    bool IsLog = false;

    void SetSize(int value);
    void SetMaxSize(int value);
    void SetFileGrowth(int value);
    void SetIsInPercent(bool value);

    void Assign(const TMetaNamedItem &source) override;
    void ReadDetails(TDataSet &row) override;
    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;

    /// NAME, FILENAME, SIZE, MAXSIZE and FILEGROWTH of the file, one per line.
    QString GetFileDefinition() const;
    /// The FILEGROWTH value: "10 %" or a size text.
    QString GrowthText() const;
};

class TMSFiles : public TMetaTypedCollection<TMSFile, TMSBaseCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSFiles &source) { TMetaTypedCollection::Assign(source); }
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// "  ( <definition> )" of each file of the group (any case), joined by "," and line
    /// breaks; an empty \a groupName selects the log files.
    QString GetFileClauses(const QString &groupName) const;
};

} // namespace Meta
