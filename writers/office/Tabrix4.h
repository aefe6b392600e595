#pragma once

// The office export components. TTabrix4 exports the records of one record source into one
// output document: it owns the column model, the current row and the value formats, and runs
// the record loop with its skip, limit, filter, abort and event rules (RunExport). Writing is
// left to the concrete components through the virtual operations of the loop:
//
//   BeginExport        columns and row built, OnBeginExport fired; open the document here
//   WriteCaptionRow    the caption row (only when AllowCaptions)
//   BeforeExportRows   after the caption row and the move to the first record
//   WriteDataRow       one record; Row holds its texts and values (FillRow)
//   AfterExportRows    after the last record (not after a stop or a failure)
//   EndExport          always, once BeginExport has succeeded: finish or drop the document
//
// How to add a component: derive from TTabrix4FormatText (formats and captions published) or
// TTabrix4AdvancedText (header and footer lines), override the operations above and Execute,
// and publish the settings the column model should see (Formats, Captions, UserFormats,
// ColumnsWidth, AutoCalcColWidth) as Q_PROPERTY: the columns read them by name.
//
// Ownership: a component owns its lists, formats, columns and row; it never owns its source.
// Threads: a component belongs to the thread that runs it and takes no locks.
// Failures: the source tests raise ETabrixError before anything is written; whatever the
// writing operations or the event handlers raise passes to the caller of RunExport after
// EndExport ran.

#include "writers/office/Tabrix4Common.h"
#include "writers/office/Tabrix4CustomSource.h"
#include "writers/office/Tabrix4GridSources.h"
#include "writers/office/Tabrix4Types.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class TQuickFileStream;
class TDataSet;
class TField;

namespace Office {

class TTabrixIniFile;
class TTabrixWriter;

/// The family's version text.
QString TabrixVersionText();

class TTabrix4 : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QStringList ExportedFields READ ExportedFields WRITE SetExportedFields)
    Q_PROPERTY(bool CurrentRecordOnly MEMBER CurrentRecordOnly)
    Q_PROPERTY(bool GoToFirstRecord MEMBER GoToFirstRecord)
    Q_PROPERTY(int ExportRecCount MEMBER ExportRecCount)
    Q_PROPERTY(int SkipRecCount MEMBER SkipRecCount)
    Q_PROPERTY(bool OnlyVisibleFields MEMBER OnlyVisibleFields)
    Q_PROPERTY(bool AutoCalcStrType MEMBER AutoCalcStrType)
    Q_PROPERTY(int CaptionRow MEMBER CaptionRow)
    Q_PROPERTY(bool ExportEmpty MEMBER ExportEmpty)
    Q_PROPERTY(QString _Version READ Version)
public:
    using TNotifyEvent = std::function<void(TTabrix4 *sender)>;
    using TExportedRecordEvent = std::function<void(TTabrix4 *sender, int recNo)>;
    using TTabrixStopEvent = std::function<void(TTabrix4 *sender, bool &canContinue)>;
    using TGetExportTextEvent = std::function<void(TTabrix4 *sender, int colNo, QString &text)>;
    using TBeforeExportRowEvent = std::function<void(TTabrix4 *sender, TTabrixRow *row,
                                                     bool &accept)>;
    using TWarningEvent = std::function<void(TTabrix4 *sender, const QString &text)>;
    using TOnCustomFormat = std::function<void(TTabrix4 *sender, TField *field,
                                               QString &value)>;

    explicit TTabrix4(QObject *owner = nullptr);
    ~TTabrix4() override;

    // ---- Source ----
    TTabrixSource ExportSource = esDataSet;
    TDataSet *DataSet = nullptr;   ///< not owned
    TtbCustomSource4 *CustomSource() const { return m_customSource; }
    void SetCustomSource(TtbCustomSource4 *value) { m_customSource = value; }
    /// The sources of the other kinds; none is owned, and one that is destroyed reads as
    /// unassigned.
    QPointer<TTabrixListView> ListView;
    QPointer<TTabrixDBGrid> DBGrid;
    QPointer<TTabrixStringGrid> StringGrid;
    TTabrixSourceRefs SourceRefs() const;

    // ---- Settings ----
    const QStringList &ExportedFields() const { return m_exportedFields; }
    void SetExportedFields(const QStringList &value) { m_exportedFields = value; }
    QStringList Header;
    QStringList Captions;
    bool AllowCaptions = true;
    QStringList Footer;
    TTabrixFormats *Formats() const { return m_formats; }
    /// Copies the given formats into the owned ones.
    void SetFormats(const TTabrixFormats *value);
    QStringList UserFormats;
    QStringList ColumnsWidth;
    /// Published by no component here; read by the column model by name when one does.
    QStringList ColumnsAlign;
    QStringList ColumnsLength;
    bool CurrentRecordOnly = false;
    bool GoToFirstRecord = true;
    int ExportRecCount = 0;
    int SkipRecCount = 0;
    bool OnlyVisibleFields = false;
    bool AutoCalcStrType = false;
    bool AutoCalcColWidth = false;
    int CaptionRow = -1;
    bool ExportEmpty = true;
    /// The encoding TTabrixWriter writes in: 0 ANSI, 1 OEM, 2 Macintosh code page, 3 UTF-8,
    /// 4 UTF-16 little-endian, 5 UCS-4.
    int TextEncoding() const { return m_textEncoding; }
    virtual void SetTextEncoding(int value);
    QString Version() const;

    // ---- State ----
    /// Records the loop has passed (0 for the first).
    int RecNo = 0;
    bool Aborted() const { return m_aborted; }
    TTabrixColumns *Columns() const { return m_columns; }
    TTabrixRow *Row() const { return m_row.get(); }
    /// The low-level writer while ExportToStream runs, else nullptr.
    TTabrixWriter *Writer() const { return m_writer.get(); }

    // ---- Events ----
    TNotifyEvent OnBeginExport;
    TNotifyEvent OnEndExport;
    TExportedRecordEvent OnSkippedRecord;
    TExportedRecordEvent OnExportedRecord;
    TTabrixStopEvent OnStopExport;
    TGetExportTextEvent OnGetExportText;
    TBeforeExportRowEvent OnBeforeExportRow;
    TOnCustomFormat OnCustomFormat;
    /// Something the run left out or changed without failing; without a handler it goes to
    /// the process's warning output.
    TWarningEvent OnWarning;

    /// Reports, as warnings, that \a count characters XML cannot carry were left out of
    /// \a file: one warning per field whose values lost some (CountDroppedCharacters), one
    /// for the rest (captions, header and footer lines); nothing for 0.
    void WarnDroppedCharacters(const QString &file, qint64 count);
    /// Counts \a count characters left out of a value of data column \a column.
    void CountDroppedCharacters(int column, qint64 count);

    /// Rows a sheet of a spreadsheet holds (XLSX and ODS alike).
    static constexpr int MaxSheetRows = 1048576;
    /// Raises ETabrixError when a sheet of \a file that has \a rows rows cannot take one
    /// more: the message names the limit and the settings that split an object over files.
    static void CheckSheetRoom(int rows, const QString &file);

    // ---- Running ----
    /// The record loop.
    void RunExport();
    /// Runs the export through a TTabrixWriter on \a stream (not owned).
    void ExportToStream(TQuickFileStream *stream);
    /// The component's whole run; nothing in the base.
    virtual void Execute();
    /// Writes the settings of each layer into the settings file (section GENERAL and the
    /// numbered lines of FIELDS, HEADER, FOOTER, CAPTIONS, USER_FORMATS; each list section
    /// is erased first). UpdateFile of \a ini writes the file.
    virtual void SaveToIni(TTabrixIniFile &ini);
    /// Reads the settings of each layer; a missing key keeps the present value.
    virtual void LoadFromIni(const TTabrixIniFile &ini);
    /// Asks the loop to stop before the next record; may be called from any event handler.
    virtual void Abort();

    virtual QString GetCaptionRowText();
    virtual QString GetRowText();
    virtual QString GetColumnCaption(int index);
    virtual QString FormatCellText(const QString &text, const TTabrixColumn *column);
    virtual QString ConvertText(const QString &text);
    virtual QString GetRowItemText(const TTabrixCol *item);

protected:
    /// Creates the low-level writer of ExportToStream.
    virtual std::unique_ptr<TTabrixWriter> CreateWriter(TQuickFileStream *stream);
    virtual void BeginExport();
    virtual void BeforeExportRows();
    virtual void AfterExportRows();
    virtual void EndExport();
    virtual bool EndOfSource();
    virtual void WriteCaptionRow();
    virtual void FillRow();
    /// Whether FillRow makes the text of every cell; a component that writes numbers and
    /// dates by their values says no, and asks CellText for the few texts it needs. Hooks
    /// that see the row always get every text.
    virtual bool CellTextsNeeded() const { return true; }
    /// The text of the current row's cell \a index, made now when FillRow left it out.
    const QString &CellText(int index);
    virtual void WriteDataRow();

    /// Sets CanContinue to !Aborted, asks OnStopExport, and returns the answer.
    bool AskContinue();
    /// True while EndExport runs because the run is failing (an exception is on its way):
    /// a component then drops its document instead of finishing it.
    bool RunFailed() const { return m_runFailed; }

    bool m_aborted = false;

private:
    void GotoFirst();
    void NextRecord();
    void SkipRecords();
    void CheckSource();

    QStringList m_exportedFields;
    QPointer<TtbCustomSource4> m_customSource;
    TTabrixFormats *m_formats;
    TTabrixColumns *m_columns;
    std::unique_ptr<TTabrixRow> m_row;
    std::vector<TTabrixCellFormat> m_cellFormats;   ///< per column, made by BeginExport
    std::vector<qint64> m_droppedByColumn;          ///< see CountDroppedCharacters
    std::unique_ptr<TTabrixWriter> m_writer;
    int m_textEncoding = 3;
    bool m_runFailed = false;
};

/// Writes texts to a stream in the owner's TextEncoding, without byte-order mark or
/// terminator.
class TTabrixWriter
{
public:
    TTabrixWriter(TTabrix4 *owner, TQuickFileStream *stream);
    virtual ~TTabrixWriter();

    virtual void Write(const QString &text);
    /// "Left alignment", "Center alignment", "Right alignment" for 0, 1, 2.
    virtual QString AlignmentName(int align) const;

    TTabrix4 *Owner() const { return m_owner; }
    TQuickFileStream *Stream() const { return m_stream; }

private:
    TTabrix4 *m_owner;
    TQuickFileStream *m_stream;
};

/// Adds the target file and what happens to it after the export.
class TTabrix4Text : public TTabrix4
{
    Q_OBJECT
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(bool ShowFile MEMBER ShowFile)
    Q_PROPERTY(bool PrintFile MEMBER PrintFile)
public:
    explicit TTabrix4Text(QObject *owner = nullptr);
    ~TTabrix4Text() override;

    QString FileName;
    /// Open the written file with the desktop's opener after the export.
    bool ShowFile = false;
    /// Print the written file after the export (not available on this system: an error).
    bool PrintFile = false;

    /// Writes FileName through ExportToStream (the folder made when missing; the file is
    /// built beside the target and renamed over it when complete, removed on failure), then
    /// AfterExecute.
    void Execute() override;
    /// Unless aborted: opens the file when ShowFile; PrintFile raises ETabrixError.
    virtual void AfterExecute();
    virtual QString GetShowFileName() const { return FileName; }
    virtual QString GetPrintFileName() const { return FileName; }

    /// \a fileName as an absolute path; a name without a folder is taken from the current
    /// directory.
    static QString ResolvedFileName(const QString &fileName);
    /// Creates the folder of \a fileName with its parents; ETabrixError (text 34025) when it
    /// cannot be made.
    static void ForceFileFolder(const QString &fileName);

    void SaveToIni(TTabrixIniFile &ini) override;
    void LoadFromIni(const TTabrixIniFile &ini) override;
};

/// Publishes the header and footer lines.
class TTabrix4AdvancedText : public TTabrix4Text
{
    Q_OBJECT
    Q_PROPERTY(QStringList Header MEMBER Header)
    Q_PROPERTY(QStringList Footer MEMBER Footer)
public:
    explicit TTabrix4AdvancedText(QObject *owner = nullptr);
    ~TTabrix4AdvancedText() override;

    void SaveToIni(TTabrixIniFile &ini) override;
    void LoadFromIni(const TTabrixIniFile &ini) override;
};

/// Publishes the caption and format settings.
class TTabrix4FormatText : public TTabrix4AdvancedText
{
    Q_OBJECT
    Q_PROPERTY(bool AllowCaptions MEMBER AllowCaptions)
    Q_PROPERTY(QStringList Captions MEMBER Captions)
    Q_PROPERTY(Office::TTabrixFormats *Formats READ Formats)
    Q_PROPERTY(QStringList UserFormats MEMBER UserFormats)
public:
    explicit TTabrix4FormatText(QObject *owner = nullptr);
    ~TTabrix4FormatText() override;

    void SaveToIni(TTabrixIniFile &ini) override;
    void LoadFromIni(const TTabrixIniFile &ini) override;
};

/// Numbered lines of a settings section ("line0=...") back to their list: a line whose part
/// after its first "=" holds another "=" becomes that part (line0=NAME=caption gives
/// NAME=caption); other lines stay.
void NormalizeUserFormats(QStringList &list);

} // namespace Office
