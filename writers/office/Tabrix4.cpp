#include "writers/office/Tabrix4.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4CustomSource.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace Office {

QString TabrixVersionText() { return QStringLiteral("4.0"); }

// ---- TTabrix4: creation and settings ----

TTabrix4::TTabrix4(QObject *owner)
    : TPersistent(owner), m_formats(new TTabrixFormats(this))
{
    m_columns = new TTabrixColumns(this,
                                   [this](const QString &text) { return ConvertText(text); });
    m_row = std::make_unique<TTabrixRow>(m_columns, m_formats);
}

TTabrix4::~TTabrix4() = default;   // lists, formats and columns go with the object

TTabrixSourceRefs TTabrix4::SourceRefs() const
{
    TTabrixSourceRefs refs;
    refs.Kind = ExportSource;
    refs.DataSet = DataSet;
    refs.CustomSource = m_customSource.data();
    return refs;
}

void TTabrix4::SetFormats(const TTabrixFormats *value)
{
    if (value && value != m_formats)
        m_formats->Assign(value);
}

void TTabrix4::SetTextEncoding(int value) { m_textEncoding = value; }

QString TTabrix4::Version() const { return TabrixVersionText(); }

// ---- Running ----

void TTabrix4::CheckSource()
{
    const TTabrixSourceRefs refs = SourceRefs();
    CheckSourceAvailable(refs);
    const QString kind = SourceKindName(ExportSource);
    if (!IsSourceAssigned(refs))
        throw ETabrixError(FormatText(sSourceNotAssigned, kind));
    if (!IsSourceActive(refs))
        throw ETabrixError(FormatText(sSourceClosed, kind));
    if (!ExportEmpty && IsSourceEmpty(refs))
        throw ETabrixError(FormatText(sSourceEmpty, kind));
}

void TTabrix4::RunExport()
{
    RecNo = 0;
    m_runFailed = false;
    CheckSource();
    const TTabrixSourceRefs refs = SourceRefs();
    DisableSourceControls(refs);
    try {
        BeginExport();
        if (!m_aborted && AutoCalcColWidth)
            m_columns->CalcWidths(AllowCaptions);
        if (!m_aborted) {
            // From here on EndExport runs on every path.
            try {
                bool stopped = false;
                if (AllowCaptions) {
                    WriteCaptionRow();
                    stopped = m_aborted;
                }
                if (!stopped) {
                    if (GoToFirstRecord)
                        GotoFirst();
                    BeforeExportRows();
                    stopped = m_aborted;
                }
                if (!stopped) {
                    SkipRecords();
                    stopped = m_aborted;
                }
                if (!stopped) {
                    RecNo = 0;
                    while (!EndOfSource()) {
                        if (ExportRecCount != 0 && RecNo >= ExportRecCount)
                            break;
                        if (m_aborted && !AskContinue())
                            break;
                        bool accept = true;
                        FillRow();
                        if (OnBeforeExportRow)
                            OnBeforeExportRow(this, m_row.get(), accept);
                        if (accept) {
                            WriteDataRow();
                            if (OnExportedRecord)
                                OnExportedRecord(this, RecNo);
                        }
                        if (CurrentRecordOnly)
                            break;
                        NextRecord();
                        QThread::yieldCurrentThread();
                    }
                    AfterExportRows();
                }
            } catch (...) {
                m_runFailed = true;
                EndExport();
                throw;
            }
            EndExport();
        }
    } catch (...) {
        EnableSourceControls(refs);
        throw;
    }
    EnableSourceControls(refs);
}

void TTabrix4::GotoFirst()
{
    RecNo = 0;
    SourceFirst(SourceRefs());
}

void TTabrix4::NextRecord()
{
    ++RecNo;
    SourceNext(SourceRefs());
}

void TTabrix4::SkipRecords()
{
    for (int i = 0; i < SkipRecCount; ++i) {
        NextRecord();
        if (OnSkippedRecord)
            OnSkippedRecord(this, RecNo);
    }
}

bool TTabrix4::AskContinue()
{
    bool canContinue = !m_aborted;
    if (OnStopExport)
        OnStopExport(this, canContinue);
    m_aborted = !canContinue;
    return canContinue;
}

void TTabrix4::ExportToStream(TQuickFileStream *stream)
{
    m_writer = CreateWriter(stream);
    try {
        RunExport();
    } catch (...) {
        m_writer.reset();
        throw;
    }
    m_writer.reset();
}

std::unique_ptr<TTabrixWriter> TTabrix4::CreateWriter(TQuickFileStream *stream)
{
    return std::make_unique<TTabrixWriter>(this, stream);
}

void TTabrix4::Execute() {}

void TTabrix4::Abort() { m_aborted = true; }

// ---- The loop's steps ----

void TTabrix4::BeginExport()
{
    m_columns->Build(true);
    m_row->Clear();
    for (int i = 0; i < m_columns->Count(); ++i)
        m_row->Add(m_columns->Items(i)->Name, i);
    m_row->SortIndex();
    m_cellFormats.clear();
    for (int i = 0; i < m_columns->Count(); ++i)
        m_cellFormats.push_back(PrepareCellFormat(m_columns->Items(i), m_formats));
    m_aborted = false;
    if (OnBeginExport)
        OnBeginExport(this);
}

void TTabrix4::BeforeExportRows() {}
void TTabrix4::AfterExportRows() {}

void TTabrix4::EndExport()
{
    if (OnEndExport)
        OnEndExport(this);
}

bool TTabrix4::EndOfSource() { return SourceAtEnd(SourceRefs(), RecNo); }

QString TTabrix4::GetCaptionRowText()
{
    QString text;
    for (int i = 0; i < m_columns->Count(); ++i)
        text += GetColumnCaption(i);
    return text;
}

void TTabrix4::WriteCaptionRow() {}

void TTabrix4::FillRow()
{
    const TTabrixSourceRefs refs = SourceRefs();
    // By position, not by name: two columns of one name (a query may give them) each keep
    // their own value.
    for (int i = 0; i < m_columns->Count(); ++i) {
        const TTabrixColumn *column = m_columns->Items(i);
        TTabrixCol *item = m_row->Items(i);
        ReadCellValue(refs, column, m_formats, m_cellFormats[size_t(i)], item->Text,
                      item->Value);
        if (ExportSource == esDataSet && OnCustomFormat && DataSet)
            OnCustomFormat(this, DataSet->Field(column->Index), item->Text);
        if (OnGetExportText)
            OnGetExportText(this, i, item->Text);
    }
}

QString TTabrix4::GetRowText()
{
    QString text;
    for (int i = 0; i < m_row->Count(); ++i)
        text += GetRowItemText(m_row->Items(i));
    return text;
}

void TTabrix4::WriteDataRow() {}

QString TTabrix4::GetColumnCaption(int index)
{
    return ConvertText(m_columns->Items(index)->Caption);
}

QString TTabrix4::FormatCellText(const QString &text, const TTabrixColumn *)
{
    return text;
}

QString TTabrix4::ConvertText(const QString &text) { return text; }

QString TTabrix4::GetRowItemText(const TTabrixCol *item)
{
    const TTabrixColumn *column = item->Index >= 0 && item->Index < m_columns->Count()
                                      ? m_columns->Items(item->Index)
                                      : nullptr;
    return FormatCellText(ConvertText(item->Text), column);
}

// ---- TTabrixWriter ----

TTabrixWriter::TTabrixWriter(TTabrix4 *owner, TQuickFileStream *stream)
    : m_owner(owner), m_stream(stream)
{
}

TTabrixWriter::~TTabrixWriter() = default;

void TTabrixWriter::Write(const QString &text)
{
    if (!m_owner || !m_stream || text.isEmpty())
        return;
    switch (m_owner->TextEncoding()) {
    case 0: case 1: case 2:
        m_stream->Write(WideToCodePage(text, TTabrixCodePage(m_owner->TextEncoding())));
        break;
    case 4:
        // UTF-16 code units, little-endian.
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const char bytes[2] = {char(u & 0xFF), char(u >> 8)};
            m_stream->Write(bytes, 2);
        }
        break;
    case 5:
        for (char32_t u : text.toUcs4()) {
            const char bytes[4] = {char(u & 0xFF), char((u >> 8) & 0xFF),
                                   char((u >> 16) & 0xFF), char(u >> 24)};
            m_stream->Write(bytes, 4);
        }
        break;
    default:
        m_stream->WriteText(text);
        break;
    }
}

QString TTabrixWriter::AlignmentName(int align) const
{
    switch (align) {
    case 0: return QStringLiteral("Left alignment");
    case 1: return QStringLiteral("Center alignment");
    case 2: return QStringLiteral("Right alignment");
    default: return QStringLiteral("Unknown alignment");
    }
}

// ---- TTabrix4Text ----

TTabrix4Text::TTabrix4Text(QObject *owner) : TTabrix4(owner) {}
TTabrix4Text::~TTabrix4Text() = default;

QString TTabrix4Text::ResolvedFileName(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

void TTabrix4Text::ForceFileFolder(const QString &fileName)
{
    const QString folder = QFileInfo(ResolvedFileName(fileName)).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw ETabrixError(FormatText(sDirectoryNotCreated, QDir::toNativeSeparators(folder)));
}

void TTabrix4Text::AfterExecute()
{
    if (m_aborted)
        return;
    if (ShowFile) {
        // The desktop's opener gets the path as one argument; no shell reads it.
        QProcess::startDetached(QStringLiteral("xdg-open"),
                                {ResolvedFileName(GetShowFileName())});
    }
    if (PrintFile)
        throw ETabrixError(QStringLiteral("Printing the exported file is not available on "
                                          "this system; the file was written: %1")
                               .arg(ResolvedFileName(GetPrintFileName())));
}

TTabrix4AdvancedText::TTabrix4AdvancedText(QObject *owner) : TTabrix4Text(owner) {}
TTabrix4AdvancedText::~TTabrix4AdvancedText() = default;

TTabrix4FormatText::TTabrix4FormatText(QObject *owner) : TTabrix4AdvancedText(owner) {}
TTabrix4FormatText::~TTabrix4FormatText() = default;

} // namespace Office
