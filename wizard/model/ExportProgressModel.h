#pragma once

// The progress of an export run as a table: one row per exported object with its number,
// name, status, record counts, speed, message, elapsed time and result files. The run feeds
// it the engine's progress events (ApplyProgress) and a tick every second (UpdateTimes); the
// wizard's progress page shows it. Clock values come in from the caller, so tests can drive
// the time.
//
// Threads: the GUI thread only.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QStringList>

#include <vector>

/// Per-row bookkeeping of an object's run.
struct TExpTableProgressData
{
    QDateTime StartTime;   ///< null until the object starts
    qint64 LastCount = 0;  ///< the record count of the last speed measurement
    qint64 LastTick = 0;   ///< its tick (milliseconds)
};

class TExportProgressModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn {
        colNumber, colObject, colStatus, colTotalRecs, colExportedRecs, colSpeed, colMessage,
        colTime, colFileName, colStatusCode, ColumnCount
    };

    explicit TExportProgressModel(QObject *parent = nullptr);

    /// One row per object: its name and the file name it starts with.
    void Prepare(const QStringList &objectNames, const QStringList &fileNames);
    /// Applies one progress event of object \a index; \a tick is the millisecond clock, \a now
    /// the wall clock. True when the object ended (failed, completed or aborted).
    bool ApplyProgress(int index, int state, qint64 value, const QString &text, qint64 tick,
                       const QDateTime &now);
    /// The time cells of the running objects.
    void UpdateTimes(const QDateTime &now);

    /// Result files reported in this run, each once, in the order of their first report.
    const QStringList &ResultFiles() const { return m_resultFiles; }
    int StatusCode(int row) const;
    /// The cell text of \a row and \a column ("" for an empty cell).
    QString Text(int row, int column) const;
    const TExpTableProgressData &Data(int row) const { return m_rows[size_t(row)].Data; }

    /// The status word of a state: "Preparing...", "Opening...", "Exporting...", "Failed",
    /// "Completed", "Aborted"; "Not run" for any other.
    static QString StatusText(int state);
    /// Elapsed whole seconds as hh:mm:ss; hours are not wrapped (25 hours: "25:00:00").
    static QString FormatElapsed(qint64 seconds);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct TRow
    {
        QString Name;
        int StatusCode = 0;
        QString TotalRecs;
        QString ExportedRecs;
        QString Speed;
        QString Message;
        QString Time;
        QString FileName;
        qint64 Total = 0;
        qint64 Exported = 0;
        TExpTableProgressData Data;
    };
    void UpdateTime(TRow &row, const QDateTime &now);
    void RowChanged(int row);

    std::vector<TRow> m_rows;
    QStringList m_resultFiles;
};
