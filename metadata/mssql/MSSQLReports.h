#pragma once

// Reports of a SQL Server database: reports stored in the table [dbo].[qyvreports] of the
// database itself (kind 31: the content lives in the table) and report files in the
// database's report folder (the generic file kinds). One collection holds both, the stored
// reports first in name order, then the files in folder order.
//
// The report table is not created here. It is read with SELECT * and its column order is
// relied on: repalias, repname, source (the content) as the second to fourth columns; its
// first column is free.

#include "metadata/MetaKinds.h"
#include "metadata/mssql/MSSQLMeta.h"

class TDataSet;

namespace Meta {

/// A stored report has vanished from the report table.
class ESqlServerMetaRefreshFail : public Exception
{
public:
    ESqlServerMetaRefreshFail(const QString &objectName, const QString &databaseName);
};

class TMSReport : public TMetaReport
{
public:
    using TMetaReport::TMetaReport;

    /// Kind 31: re-reads the content from the report table.
    void DoRefresh() override;
    /// Kind 31: the INSERT, UPDATE or DELETE that stores the recorded changes.
    QString GetAlterSQL() const override;
    void ApplyChanges() override;

    /// The content of the row's fourth column (when it holds bytes) into the stream.
    void ReadContentRow(TDataSet &row);
    /// The content as a binary literal (0x...), NULL when empty.
    QString ContentLiteral() const;

private:
    TMSDatabase *ConnectedMSDatabase() const;
};

class TMSReports : public TMetaReports
{
public:
    using TMetaReports::TMetaReports;

    void DoRefresh() override;
    void DoRefreshList() override;
    /// Merges the stored reports (when the table is there) and the report files into the
    /// collection; with \a listOnly the content is read only for a cached database's reports
    /// that were never read.
    void LoadReports(bool listOnly);
    /// Whether the database has a readable report table; any error answers false.
    bool ReportsTableExists();

    TMSReport *GetItem(int index) const
    {
        return static_cast<TMSReport *>(TMetaReports::GetItem(index));
    }

protected:
    std::unique_ptr<TMetaReport> NewItem() override;

private:
    TMSDatabase *ConnectedMSDatabase() const;
    /// The index of the loaded report of that name and kind; -1 when there is none.
    int IndexOfReport(const QString &name, char kind) const;
    /// Places the report of that name and kind at \a position (moved there, or new) and
    /// returns it.
    TMSReport *PlaceReport(int position, const QString &name, char kind);
    /// Whether a report's content is read now.
    bool ShouldRead(bool listOnly, const TMetaReport &report) const;
};

} // namespace Meta
