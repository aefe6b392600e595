/*
 * Merges rows of the report table and files of the report folder into one ordered collection, and
 * turns recorded changes of stored reports into SQL. Loading walks each source with a running
 * position; PlaceReport puts the matching report there, moved or new, so what ends up behind the
 * last position is stale. Stored content comes with the row, while a file report reads itself
 * through Refresh. When changes are applied, GetAlterSQL builds the script from the modify list
 * and the database runs it before the base class does its part.
 */
#include "metadata/mssql/MSSQLReports.h"

#include "core/meta/DataSet.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSSQLTables.h"

#include <QDir>

namespace Meta {

namespace {

constexpr char StoredKind = 31;

const QString ReportsTable = QStringLiteral("[dbo].[qyvreports]");

// Decides whether a column counts as content; one of another type, such as text, leaves the report
// empty instead of being converted.
bool IsBytesField(const TField *field)
{
    switch (field->DataType) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary:
        return true;
    default:
        return false;
    }
}

/// The stream of a report from the fourth column of a report-table row.
void ReadStoredContent(TMetaReport &report, TDataSet &row)
{
    // Cleared first, so a short row, a NULL or a column without bytes leaves an empty stream and
    // not the previous content.
    report.Stream.clear();
    if (row.FieldCount() < 4)
        return;
    // Field counts from 0, so 3 is the fourth column.
    const TField *f = row.Field(3);
    if (!f->IsNull() && IsBytesField(f))
        report.Stream = f->AsBytes();
}

} // namespace

ESqlServerMetaRefreshFail::ESqlServerMetaRefreshFail(const QString &objectName,
                                                     const QString &databaseName)
    : Exception(GetLocalizedMetaText(QStringLiteral("idsMetaRefreshFailFmt"),
                                     QStringLiteral("\u0421an't find object %1 in the %2 "
                                                    "database."))
                    .arg(objectName, databaseName))
{
}

// ---- TMSReport ----

TMSDatabase *TMSReport::ConnectedMSDatabase() const
{
    // The cast gives null for a missing database as well as for one of another type; both count as
    // not connected.
    auto *db = dynamic_cast<TMSDatabase *>(GetDatabase());
    return db && db->GetConnected() ? db : nullptr;
}

void TMSReport::ReadContentRow(TDataSet &row)
{
    ReadStoredContent(*this, row);
}

QString TMSReport::ContentLiteral() const
{
    // Two bytes 01 and AB become 0x01AB, unquoted, as T-SQL writes binary constants.
    if (Stream.isEmpty())
        return QStringLiteral("NULL");
    return QStringLiteral("0x") + QString::fromLatin1(Stream.toHex().toUpper());
}

void TMSReport::DoRefresh()
{
    // Without a connection the query is skipped and the stream keeps what it had.
    if (ReportKind == StoredKind) {
        if (TMSDatabase *db = ConnectedMSDatabase()) {
            const int rows = db->ExecQuery(
                QStringLiteral("SELECT *  FROM %1 WHERE repname = %2")
                    .arg(ReportsTable, NLiteral(GetName())),
                0, [this](TDataSet &row, int &) { ReadContentRow(row); });
            // No row means the callback never ran, so the stream is untouched; the throw also
            // keeps the base refresh from running.
            if (rows == 0)
                throw ESqlServerMetaRefreshFail(GetName(), db->GetName());
        }
    }
    TMetaReport::DoRefresh();
}

// The checks go from strongest to weakest: a drop needs only the DELETE and a new report only the
// INSERT, which already carries the current name and content. Only an existing report gets
// separate UPDATE statements.
QString TMSReport::GetAlterSQL() const
{
    if (ReportKind != StoredKind)
        return QString();
    if (ModifyList.HasKind(mkDropped))
        return QStringLiteral("DELETE FROM %1 WHERE repname = %2\r\nGO")
            .arg(ReportsTable, NLiteral(GetName()));
    if (ModifyList.HasKind(mkCreated)) {
        const TMetaDatabase *db = GetDatabase();
        return QStringLiteral("INSERT INTO %1 (repalias, repname, source)\r\nVALUES (%2, %3, %4)"
                              "\r\nGO")
            .arg(ReportsTable, NLiteral(db ? db->Alias : QString()), NLiteral(GetName()),
                 ContentLiteral());
    }
    QString sql;
    // The rename goes first because the content update looks for the new name. Renaming A to B
    // with new content sets repname to B where it is A, then source where repname is B.
    if (ModifyList.HasKind(mkRenamed))
        sql = QStringLiteral("UPDATE %1 SET repname=%2 where repname=%3;")
                  .arg(ReportsTable, NLiteral(GetName()), NLiteral(GetOldName()));
    if (ModifyList.HasKind(mkPropertyChanged)) {
        if (!sql.isEmpty())
            sql += MSCRLF;
        sql += QStringLiteral("UPDATE %1 SET source=%2 where repname=%3;")
                   .arg(ReportsTable, ContentLiteral(), NLiteral(GetName()));
    }
    return sql;
}

void TMSReport::ApplyChanges()
{
    if (ReportKind == StoredKind)
        if (auto *db = dynamic_cast<TMSDatabase *>(GetDatabase())) {
            // Run before the base step: if the script throws, the base class does not get to treat
            // the changes as applied.
            const QString sql = GetAlterSQL();
            if (!sql.isEmpty())
                db->ExecScript(sql);
        }
    TMetaReport::ApplyChanges();
}

// ---- TMSReports ----

std::unique_ptr<TMetaReport> TMSReports::NewItem()
{
    // GetItem and PlaceReport cast statically to TMSReport, so the collection must create nothing
    // else.
    return std::make_unique<TMSReport>(this);
}

TMSDatabase *TMSReports::ConnectedMSDatabase() const
{
    auto *db = dynamic_cast<TMSDatabase *>(GetDatabase());
    return db && db->GetConnected() ? db : nullptr;
}

void TMSReports::DoRefresh()
{
    TMetaReports::DoRefresh();
    LoadReports(false);
}

void TMSReports::DoRefreshList()
{
    TMetaReports::DoRefreshList();
    LoadReports(true);
}

bool TMSReports::ReportsTableExists()
{
    TMSDatabase *db = ConnectedMSDatabase();
    if (!db)
        return false;
    try {
        // The cheap test comes first: a table missing from the list is never queried.
        db->Tables().RefreshListIfNeeded();
        if (db->Tables().IndexOfFullName(QStringLiteral("qyvreports")) < 0)
            return false;
        // Read, not only listed: a table the login may not read counts as missing.
        db->ExecQuery(QStringLiteral("SELECT TOP 0 * FROM %1").arg(ReportsTable), 0, nullptr);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// The kind is part of the key, so a stored report and a file of the same name stay two entries.
int TMSReports::IndexOfReport(const QString &name, char kind) const
{
    const Qt::CaseSensitivity cs = GetCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const TMetaReport *r = GetItem(i);
        if (r->ReportKind == kind && QString::compare(r->GetName(), name, cs) == 0)
            return i;
    }
    return -1;
}

TMSReport *TMSReports::PlaceReport(int position, const QString &name, char kind)
{
    const int found = IndexOfReport(name, kind);
    if (found == position)
        return GetItem(position);
    // A move is an insert, a copy and a delete, so the moved report is a new object and pointers
    // to the old one must not be kept.
    TMSReport *report = static_cast<TMSReport *>(InsertReport(position));
    if (found < 0) {
        report->SetName(name);
        report->ReportKind = kind;
    } else {
        // The insert shifted what lay behind it: a report found at 5 and wanted at 2 now sits at
        // 6, while one found before the position kept its index.
        const int old = found > position ? found + 1 : found;
        report->Assign(*GetItem(old));
        DeleteItem(old, false);
    }
    return report;
}

bool TMSReports::ShouldRead(bool listOnly, const TMetaReport &report) const
{
    const TMetaDatabase *db = GetDatabase();
    return !listOnly || (db && db->Cached && !report.GetRefreshed());
}

void TMSReports::LoadReports(bool listOnly)
{
    TMSDatabase *db = ConnectedMSDatabase();
    if (!db)
        return;
    if (ReportsTableExists()) {
        int position = 0;
        db->ExecQuery(QStringLiteral("SELECT *  FROM %1 ORDER BY repname").arg(ReportsTable), 0,
                      [&](TDataSet &row, int &) {
                          // A row too short to hold a name is skipped without advancing, so
                          // positions stay gapless.
                          if (row.FieldCount() < 3)
                              return;
                          const TField *f = row.Field(2);
                          const QString name = RowText(row, f->FieldName);
                          // With A and C loaded and rows A, B, C, A stays at 0, B is inserted at
                          // 1, and C, pushed to 2, is already in place.
                          TMSReport *report = PlaceReport(position, name, StoredKind);
                          if (ShouldRead(listOnly, *report))
                              ReadStoredContent(*report, row);
                          ++position;
                      });
        // Stored reports no longer in the table go; the files stay.
        for (int i = Count() - 1; i >= position; --i)
            if (GetItem(i)->ReportKind == StoredKind)
                DeleteItem(i, false);
    }

    // Files start behind the leading stored reports. If the table could not be read, those loaded
    // earlier are still there and are stepped over.
    int i = 0;
    while (i < Count() && GetItem(i)->ReportKind == StoredKind)
        ++i;
    const QDir folder(db->ReportDir.isEmpty() ? QStringLiteral(".") : db->ReportDir);
    // The pattern is wider than the two extensions wanted; the exact test follows in the loop.
    const QStringList files =
        folder.entryList({QStringLiteral("*.fr*")},
                         QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &file : files) {
        // A report is read from and saved to name.frf or name.frp: on a file system that
        // tells case apart, another spelling of the extension is a file the report could
        // not be read from, so it is not listed.
        const qsizetype dot = file.lastIndexOf(u'.');
        // Taken from the last dot, which the pattern guarantees: "a.b.frf" gives the name "a.b",
        // and "a.frf.bak" gives ".bak" and is skipped.
        const QString extension = file.mid(dot);
        char kind;
        if (extension == u".frp")
            kind = '!';
        else if (extension == u".frf")
            kind = ' ';
        else
            continue;
        TMSReport *report = PlaceReport(i, file.left(dot), kind);
        if (ShouldRead(listOnly, *report))
            report->Refresh();
        ++i;
    }
    // Behind the listed files: stored reports out of place, and file reports whose file is
    // gone, unless they hold changes not applied yet (a new report has no file before that).
    while (i < Count()) {
        const TMetaReport *r = GetItem(i);
        if (r->ReportKind == StoredKind || !r->GetModified())
            DeleteItem(i, false);
        else
            ++i;
    }
}

} // namespace Meta
