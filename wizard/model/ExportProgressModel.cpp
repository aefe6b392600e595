/*
 * Turns the events of an export run into the rows of a table. Prepare must come first, since it
 * makes the rows that later events address by index. ApplyProgress then updates one row per event
 * and signals the change, while UpdateTimes refreshes the clocks of rows still running. Views read
 * the result through data(), which takes its cell texts from Text.
 */
#include "wizard/model/ExportProgressModel.h"

#include "core/engine/ExportClasses.h"
#include "core/system/NamedTexts.h"


namespace {

QString SpeedNA() { return GetNamedText(QStringLiteral("sSpeedNA"), QStringLiteral("n/a")); }

// The states after which UpdateTimes leaves a row's time alone and ApplyProgress reports the
// object as ended.
bool EndState(int state)
{
    return state == epsFailed || state == epsCompleted || state == epsAborted;
}

} // namespace

TExportProgressModel::TExportProgressModel(QObject *parent) : QAbstractTableModel(parent) {}

QString TExportProgressModel::StatusText(int state)
{
    switch (state) {
    case epsPreparing:
        return GetNamedText(QStringLiteral("sPreparing"), QStringLiteral("Preparing..."));
    case epsOpening:
        return GetNamedText(QStringLiteral("sOpening"), QStringLiteral("Opening..."));
    case epsExporting:
        return GetNamedText(QStringLiteral("sExporting"), QStringLiteral("Exporting..."));
    case epsFailed: return GetNamedText(QStringLiteral("sFailed"), QStringLiteral("Failed"));
    case epsCompleted:
        return GetNamedText(QStringLiteral("sCompleted"), QStringLiteral("Completed"));
    case epsAborted: return GetNamedText(QStringLiteral("sAborted"), QStringLiteral("Aborted"));
    default: return GetNamedText(QStringLiteral("sNotRun"), QStringLiteral("Not run"));
    }
}

QString TExportProgressModel::FormatElapsed(qint64 seconds)
{
    // The wall clock can be set back during a run, which would give a negative span; it shows as
    // zero.
    if (seconds < 0)
        seconds = 0;
    // The minutes wrap at 60 and the hours don't: 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2
    // and 3725 % 60 = 5, so "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TExportProgressModel::Prepare(const QStringList &objectNames, const QStringList &fileNames)
{
    beginResetModel();
    m_rows.clear();
    m_resultFiles.clear();
    for (int i = 0; i < objectNames.size(); ++i) {
        TRow row;
        row.Name = objectNames[i];
        // value() gives an empty string past the end, so the list of file names may be shorter
        // than that of the objects.
        row.FileName = fileNames.value(i);
        m_rows.push_back(row);
    }
    endResetModel();
}

void TExportProgressModel::UpdateTime(TRow &row, const QDateTime &now)
{
    // A row without a start time keeps its time cell empty, for example when an object fails
    // before any preparing event.
    if (row.Data.StartTime.isValid())
        row.Time = FormatElapsed(row.Data.StartTime.secsTo(now));
}

// Signals the whole row, since one event can change several cells. ApplyProgress can't call
// index() plainly because its parameter of that name hides the method.
void TExportProgressModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

bool TExportProgressModel::ApplyProgress(int index, int state, qint64 value, const QString &text,
                                         qint64 tick, const QDateTime &now)
{
    if (index < 0 || index >= int(m_rows.size()))
        return false;
    TRow &row = m_rows[size_t(index)];
    switch (state) {
    case epsPreparing:
        row.Data.StartTime = now;
        // Drops the name set by Prepare, so that the cell then collects just the files reported by
        // epsNewFile.
        row.FileName.clear();
        break;
    case epsRowCount:
        // The number is kept beside its text: Text checks it for -1, an unknown total, and data()
        // divides by it.
        row.Total = value;
        row.TotalRecs = QString::number(value);
        row.Exported = 0;
        row.ExportedRecs = QStringLiteral("0");
        row.Speed = SpeedNA();
        break;
    case epsExporting:
        // Starts the speed measurement at zero records and the current tick; the first progress
        // report is compared with this point.
        row.Data.LastCount = 0;
        row.Data.LastTick = tick;
        break;
    case epsProgress: {
        row.Exported = value;
        row.ExportedRecs = QString::number(value);
        if (tick == row.Data.LastTick || value == row.Data.LastCount)
            break;   // no time or no records in between: the speed stays
        // Records per second since the last measurement, multiplied first to keep precision in
        // whole numbers. Starting at tick 1000 with 0 records, a report of 500 at tick 3000 gives
        // 500 * 1000 / 2000 = 250.
        const qint64 speed =
            (value - row.Data.LastCount) * 1000 / qAbs(tick - row.Data.LastTick);
        if (speed != 0) {
            row.Speed = QString::number(speed);
            row.Data.LastCount = value;
            row.Data.LastTick = tick;
        } else {
            // The measuring point stays where it was, so slow progress adds up over a longer span.
            // From 500 records at tick 3000, 501 at 5000 gives 0 and shows n/a, but 505 at 6000
            // gives 5 * 1000 / 3000 = 1.
            row.Speed = SpeedNA();
        }
        break;
    }
    case epsFailed:
        row.Message = FormatNamedText(QStringLiteral("sError"), QStringLiteral("Error: %s"),
                                      {text});
        break;
    case epsCompleted:
        // The last progress report may lag behind: a completed object shows all its records.
        row.Exported = value;
        row.ExportedRecs = QString::number(value);
        // Only an empty result gets a message here: the engine's text if there is one, else the
        // standard wording.
        if (value == 0)
            row.Message = !text.isEmpty() ? text
                                          : GetNamedText(QStringLiteral("sEmptyTable"),
                                                         QStringLiteral("Recordset is empty"));
        break;
    case epsAborted:
        // An abort without a text keeps the message the row already has.
        if (!text.isEmpty())
            row.Message = text;
        break;
    case epsNewFile:
        // Paths compare exactly: two files that differ in case are two files here.
        if (!text.isEmpty() && !m_resultFiles.contains(text))
            m_resultFiles << text;
        // The cell lists each report on a line of its own, while m_resultFiles holds a path once
        // for the whole run. A file reported by two objects therefore shows in both rows but
        // counts once.
        row.FileName = row.FileName.isEmpty() ? text : row.FileName + QLatin1Char('\n') + text;
        break;
    default:
        break;
    }
    // Row counts, progress reports and new files are events within a phase and must not replace
    // the status code. If they did, the status would no longer read "Exporting..." and UpdateTimes
    // would skip the row.
    const bool phase = state == epsPreparing || state == epsOpening || state == epsExporting
                       || EndState(state);
    if (phase) {
        row.StatusCode = state;
        // For an ending state this sets the final time, as UpdateTimes no longer touches the row
        // afterwards.
        UpdateTime(row, now);
    }
    RowChanged(index);
    return EndState(state);
}

void TExportProgressModel::UpdateTimes(const QDateTime &now)
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        TRow &row = m_rows[size_t(i)];
        const int code = row.StatusCode;
        if (row.Data.StartTime.isValid()
            && (code == epsPreparing || code == epsOpening || code == epsExporting)) {
            UpdateTime(row, now);
            emit dataChanged(index(i, colTime), index(i, colTime));
        }
    }
}

int TExportProgressModel::StatusCode(int row) const
{
    // A row that has not started also answers 0, the same as a row out of range.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].StatusCode : 0;
}

QString TExportProgressModel::Text(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return QString();
    const TRow &r = m_rows[size_t(row)];
    switch (column) {
    case colNumber: return QString::number(row + 1);
    case colObject: return r.Name;
    // The cell stays empty while the code is 0; the tooltip in data() calls StatusText directly
    // and so has a text even then.
    case colStatus: return r.StatusCode ? StatusText(r.StatusCode) : QString();
    case colTotalRecs: return r.Total == -1 ? QStringLiteral("n\\a ") : r.TotalRecs;
    case colExportedRecs: return r.ExportedRecs;
    case colSpeed: return r.Speed;
    case colMessage: return r.Message;
    case colTime: return r.Time;
    case colFileName: return r.FileName;
    case colStatusCode: return QString::number(r.StatusCode);
    default: return QString();
    }
}

int TExportProgressModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0, as the Qt model contract asks of flat
    // models.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TExportProgressModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TExportProgressModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return QVariant();
    const TRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // Cells take the alignment of their column's header, which keeps the two in line from one
        // switch.
        return headerData(index.column(), Qt::Horizontal, role);
    case Qt::ToolTipRole: {
        // Every cell shows its whole text there, whatever its column's width cuts.
        const QString text = index.column() == colStatus ? StatusText(row.StatusCode)
                                                         : Text(index.row(), index.column());
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::UserRole:   // the progress of an exporting object, 0..1, for its bar
        // 50 of 200 records give 0.25. Without a positive total, or before the first record, there
        // is no value, which also rules out a division by zero.
        if (index.column() == colStatus && row.StatusCode == epsExporting && row.Total > 0
            && row.Exported != 0)
            return double(row.Exported) / double(row.Total);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TExportProgressModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        switch (section) {
        case colNumber:
        case colTotalRecs:
        case colExportedRecs:
        case colSpeed:
        case colTime:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:   // the status is drawn centred by its delegate
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    // Asks itself again with the display role, so the second call goes on to the captions below.
    if (role == Qt::ToolTipRole)   // a narrowed column's caption shows whole
        return headerData(section, orientation, Qt::DisplayRole);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case colNumber: return QStringLiteral("#");
    case colObject: return GetNamedText(QStringLiteral("sColObject"), QStringLiteral("Object"));
    case colStatus: return GetNamedText(QStringLiteral("sColStatus"), QStringLiteral("Status"));
    case colTotalRecs:
        return GetNamedText(QStringLiteral("sColTotalRecs"), QStringLiteral("Total recs."));
    case colExportedRecs:
        return GetNamedText(QStringLiteral("sColExportedRecs"), QStringLiteral("Exp. recs."));
    case colSpeed: return QStringLiteral("rec/s");
    case colMessage:
        return GetNamedText(QStringLiteral("sColMessage"), QStringLiteral("Message"));
    case colTime: return GetNamedText(QStringLiteral("sColTime"), QStringLiteral("Time"));
    case colFileName:
        return GetNamedText(QStringLiteral("sColFileName"), QStringLiteral("File name"));
    // The status code column ends up here and has an empty caption.
    default: return QString();
    }
}
