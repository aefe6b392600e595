/*
 * Walks one record source and turns it into one document, leaving the actual writing to virtual
 * steps. RunExport checks the source, has BeginExport build columns, row and cell formats, then
 * fills the row and calls WriteDataRow record by record; m_aborted and RecNo steer that loop. The
 * file-based classes wrap it: Execute opens a temporary file, ExportToStream puts a TTabrixWriter
 * on it for the length of the run, and the finished file is renamed to its target. Separately, the
 * classes save and load their settings in layers, each calling its base first.
 */
#include "writers/office/Tabrix4.h"

#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4CustomSource.h"
#include "writers/office/TabrixIniFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Office {

QString TabrixVersionText() { return QStringLiteral("4.0"); }

// ---- TTabrix4: creation and settings ----

TTabrix4::TTabrix4(QObject *owner)
    : TPersistent(owner), m_formats(new TTabrixFormats(this))
{
    // The call is virtual, so once the object is constructed the columns' texts go through a
    // subclass's ConvertText.
    m_columns = new TTabrixColumns(this,
                                   [this](const QString &text) { return ConvertText(text); });
    m_row = std::make_unique<TTabrixRow>(m_columns, m_formats);
}

TTabrix4::~TTabrix4() = default;   // lists, formats and columns go with the object

// Gathers the present settings anew at each call. The guarded pointers give null for a source
// object that has been destroyed in the meantime.
TTabrixSourceRefs TTabrix4::SourceRefs() const
{
    TTabrixSourceRefs refs;
    refs.Kind = ExportSource;
    refs.DataSet = DataSet;
    refs.CustomSource = m_customSource.data();
    refs.ListView = ListView.data();
    refs.DBGrid = DBGrid.data();
    refs.StringGrid = StringGrid.data();
    refs.SkipRecCount = SkipRecCount;
    refs.ExportRecCount = ExportRecCount;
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

void TTabrix4::CheckSheetRoom(int rows, const QString &file)
{
    // Takes the rows already in the sheet: 1,048,575 still leaves room for one more, 1,048,576
    // raises the error. So it has to be called before the row is added.
    if (rows < MaxSheetRows)
        return;
    throw ETabrixError(QStringLiteral("The sheet of '%1' would pass 1,048,576 rows, the most a "
                                      "sheet holds: split the object into files "
                                      "(UseMultipleFiles, RecordsPerFile)")
                           .arg(file));
}

void TTabrix4::CountDroppedCharacters(int column, qint64 count)
{
    if (count <= 0 || column < 0)
        return;
    // Grows on demand, with new entries at 0: a first count for column 5 gives six entries, five
    // of them 0.
    if (size_t(column) >= m_droppedByColumn.size())
        m_droppedByColumn.resize(size_t(column) + 1);
    m_droppedByColumn[size_t(column)] += count;
}

void TTabrix4::WarnDroppedCharacters(const QString &file, qint64 count)
{
    std::vector<qint64> byColumn;
    // Swapped out before the count is tested, so a call with 0 also clears the per-column counts
    // and nothing carries over into the next document.
    byColumn.swap(m_droppedByColumn);
    if (count <= 0)
        return;
    auto warn = [&](const QString &text) {
        if (OnWarning)
            OnWarning(this, text);
        else
            qWarning().noquote() << text;
    };
    for (size_t i = 0; i < byColumn.size(); ++i) {
        if (byColumn[i] <= 0)
            continue;
        // What remains of the total after the columns are taken off belongs to no column. With a
        // total of 7, 3 from the first column and 2 from the third, two field warnings appear and
        // then a general one for 2.
        count -= byColumn[i];
        const TTabrixColumn *column = int(i) < m_columns->Count() ? m_columns->Items(int(i))
                                                                  : nullptr;
        warn(QStringLiteral("%1: field '%2': %3 characters that XML cannot carry were left out")
                 .arg(file, column ? column->Name : QString::number(i + 1))
                 .arg(byColumn[i]));
    }
    if (count > 0)
        warn(QStringLiteral("%1: %2 characters that XML cannot carry were left out")
                 .arg(file)
                 .arg(count));
}

// The tests go from missing to closed to empty, so the message names the first cause that applies.
// An empty source counts as an error only when ExportEmpty is off.
void TTabrix4::CheckSource()
{
    const TTabrixSourceRefs refs = SourceRefs();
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
    // One snapshot serves both the disabling and the enabling of the controls, so the pair works
    // on the same source even if an event handler assigns another one during the run.
    const TTabrixSourceRefs refs = SourceRefs();
    DisableSourceControls(refs);
    // The outer try turns the source's controls back on after any failure, including one in
    // BeginExport. The inner one begins after BeginExport and the width calculation, so a failure
    // in those does not lead to EndExport.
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
                    // When this is off, the export goes on from wherever the source stands; that
                    // is how a following component can take over in the middle of a data set.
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
                    // Skipping has advanced RecNo, so it starts again at 0 and the limit below
                    // counts from the first record after the skipped ones: with SkipRecCount 10
                    // and ExportRecCount 5, a long enough source gives its records 11 to 15.
                    RecNo = 0;
                    while (!EndOfSource()) {
                        // 0 means no limit. RecNo also advances for rows a handler has rejected,
                        // so the limit is on records passed, not on rows written: with a limit of
                        // 5 and two rejected rows, three are written.
                        if (ExportRecCount != 0 && RecNo >= ExportRecCount)
                            break;
                        // Looked at only between records, so the record in hand is finished first.
                        // OnStopExport may answer that the run can go on, which clears the abort;
                        // without a handler the loop ends here.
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
                    }
                    // Also reached when the loop was left through an abort; a stop before the loop
                    // or an exception passes it by.
                    AfterExportRows();
                }
            } catch (...) {
                // Must be set before EndExport, which reads it through RunFailed to tell a failed
                // run from a finished one.
                m_runFailed = true;
                EndExport();
                throw;
            }
            // Stands outside the inner try, so an exception raised by EndExport itself does not
            // call it a second time.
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
        // RecNo has already been advanced, so the first skipped record is reported as 1, whereas
        // OnExportedRecord gets the number before the advance and starts at 0.
        if (OnSkippedRecord)
            OnSkippedRecord(this, RecNo);
    }
}

bool TTabrix4::AskContinue()
{
    // The handler finds the present state in canContinue and may change it; the answer is written
    // back to m_aborted, so the flag and the returned value agree.
    bool canContinue = !m_aborted;
    if (OnStopExport)
        OnStopExport(this, canContinue);
    m_aborted = !canContinue;
    return canContinue;
}

void TTabrix4::ExportToStream(TQuickFileStream *stream)
{
    // The writer holds a bare pointer to the caller's stream. It is dropped on success and on
    // failure alike, so that Writer() never leads to a stream the caller has since closed.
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

// ---- Settings file ----

namespace {

const QString General = QStringLiteral("GENERAL");

/// Writes \a lines as key + index (from 0) into \a section, erased first.
void WriteLines(TTabrixIniFile &ini, const QString &section, const QString &key,
                const QStringList &lines, bool wide)
{
    // Without this, a list that became shorter would keep old lines: going from five entries to
    // three would leave those numbered 3 and 4 in the section.
    ini.EraseSection(section);
    for (int i = 0; i < lines.size(); ++i) {
        const QString name = QStringLiteral("%1%2").arg(key).arg(i);
        if (wide)
            ini.WriteWideString(section, name, lines.at(i));
        else
            ini.WriteString(section, name, lines.at(i));
    }
}

/// The values of a section's lines: each line without its key and first "=".
QStringList ValuesOf(const QStringList &lines)
{
    QStringList values;
    // Cuts at the first "=" only, so "line0=a=b" gives "a=b". A line without "=" stays whole,
    // since indexOf returns -1 and the cut then starts at 0.
    for (const QString &line : lines)
        values << line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return values;
}

} // namespace

// Meant for lines fresh from the settings file, and to be run on them once: "line0=NAME=a=b"
// becomes "NAME=a=b", and a second pass would cut that down to "a=b".
void NormalizeUserFormats(QStringList &list)
{
    for (QString &line : list) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.indexOf(QLatin1Char('='), eq + 1) >= 0)
            line = line.mid(eq + 1);
    }
}

void TTabrix4::SaveToIni(TTabrixIniFile &ini)
{
    ini.WriteBool(General, QStringLiteral("GoToFirstRecord"), GoToFirstRecord);
    ini.WriteBool(General, QStringLiteral("ExportEmpty"), ExportEmpty);
    ini.WriteBool(General, QStringLiteral("CurrentRecordOnly"), CurrentRecordOnly);
    ini.WriteInteger(General, QStringLiteral("ExportRecCount"), ExportRecCount);
    ini.WriteInteger(General, QStringLiteral("SkipRecCount"), SkipRecCount);
    ini.WriteBool(General, QStringLiteral("OnlyVisibleFields"), OnlyVisibleFields);
    // The key is spelled with a small "c", unlike the property. LoadFromIni uses the same
    // spelling, and the two have to stay alike.
    ini.WriteBool(General, QStringLiteral("AutocalcStrType"), AutoCalcStrType);
    ini.WriteInteger(General, QStringLiteral("CaptionRow"), CaptionRow);
    WriteLines(ini, QStringLiteral("FIELDS"), QStringLiteral("field"), m_exportedFields, false);
}

void TTabrix4::LoadFromIni(const TTabrixIniFile &ini)
{
    GoToFirstRecord = ini.ReadBool(General, QStringLiteral("GoToFirstRecord"), GoToFirstRecord);
    ExportEmpty = ini.ReadBool(General, QStringLiteral("ExportEmpty"), ExportEmpty);
    CurrentRecordOnly =
        ini.ReadBool(General, QStringLiteral("CurrentRecordOnly"), CurrentRecordOnly);
    ExportRecCount = ini.ReadInteger(General, QStringLiteral("ExportRecCount"), ExportRecCount);
    SkipRecCount = ini.ReadInteger(General, QStringLiteral("SkipRecCount"), SkipRecCount);
    OnlyVisibleFields =
        ini.ReadBool(General, QStringLiteral("OnlyVisibleFields"), OnlyVisibleFields);
    AutoCalcStrType = ini.ReadBool(General, QStringLiteral("AutocalcStrType"), AutoCalcStrType);
    CaptionRow = ini.ReadInteger(General, QStringLiteral("CaptionRow"), CaptionRow);
    // Unlike the single values above, the list has no fallback to its present content: it is
    // replaced as a whole by what the section gives.
    m_exportedFields = ValuesOf(ini.ReadSectionValues(QStringLiteral("FIELDS")));
}

void TTabrix4::Abort() { m_aborted = true; }

// ---- The loop's steps ----

void TTabrix4::BeginExport()
{
    // Row items and cell formats are added in column order, so one index means the same column in
    // m_columns, m_row and m_cellFormats. FillRow and CellText rely on that, so the three must be
    // rebuilt together.
    m_columns->Build(true);
    m_row->Clear();
    for (int i = 0; i < m_columns->Count(); ++i)
        m_row->Add(m_columns->Items(i)->Name, i);
    m_row->SortIndex();
    m_cellFormats.clear();
    for (int i = 0; i < m_columns->Count(); ++i)
        m_cellFormats.push_back(PrepareCellFormat(m_columns->Items(i), m_formats));
    m_droppedByColumn.clear();
    // Cleared before the event, so an abort left from an earlier run is forgotten while one raised
    // in OnBeginExport counts.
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

// Joins the captions without any separator; a format that needs one has to add it in
// GetColumnCaption.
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
    // A handler that sees the row would otherwise find cells whose text has not been made, so any
    // of these three hooks asks for the texts of the whole row.
    const bool texts = CellTextsNeeded() || OnCustomFormat || OnGetExportText
                       || OnBeforeExportRow;
    // By position, not by name: two columns of one name (a query may give them) each keep
    // their own value.
    for (int i = 0; i < m_columns->Count(); ++i) {
        const TTabrixColumn *column = m_columns->Items(i);
        TTabrixCol *item = m_row->Items(i);
        // The result says whether the text was left out; CellText uses that mark to make it later.
        item->TextPending = ReadCellValue(refs, column, m_formats, m_cellFormats[size_t(i)],
                                          item->Text, item->Value, texts);
        // Where the source gives no field for the column, this hook is passed over.
        // OnGetExportText runs after it, so it receives the text as already changed here and has
        // the last word.
        if (OnCustomFormat)
            if (TField *field = SourceField(refs, column->Index))
                OnCustomFormat(this, field, item->Text);
        if (OnGetExportText)
            OnGetExportText(this, i, item->Text);
    }
}

// A pending text is read from the source at its current position, so this must be called before
// the loop moves to the next record, as WriteDataRow can. The separately read value is thrown away
// and item->Value stays. The returned reference is to the row's own text, which the next FillRow
// may overwrite.
const QString &TTabrix4::CellText(int index)
{
    TTabrixCol *item = m_row->Items(index);
    if (item->TextPending) {
        QVariant value;
        ReadCellValue(SourceRefs(), m_columns->Items(index), m_formats,
                      m_cellFormats[size_t(index)], item->Text, value);
        item->TextPending = false;
    }
    return item->Text;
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

// Conversion comes before cell formatting, so what FormatCellText adds is not converted again. An
// item whose index is outside the columns passes a null column, which overrides must accept. The
// text is taken as it stands: a component that turns CellTextsNeeded off has to call CellText
// first.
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
        // The setting is cast straight to the enumeration, so the values of TTabrixCodePage have
        // to keep matching the numbers 0 to 2.
        m_stream->Write(WideToCodePage(text, TTabrixCodePage(m_owner->TextEncoding())));
        break;
    case 4:
        // UTF-16 code units, little-endian.
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // The bytes are put in order by hand, so the result does not depend on the machine:
            // "A" (U+0041) becomes 41 00. A character beyond U+FFFF is two units and takes four
            // bytes.
            const char bytes[2] = {char(u & 0xFF), char(u >> 8)};
            m_stream->Write(bytes, 2);
        }
        break;
    case 5:
        // toUcs4 joins surrogate pairs first, so each character takes four bytes, lowest first:
        // U+1F600 becomes 00 F6 01 00.
        for (char32_t u : text.toUcs4()) {
            const char bytes[4] = {char(u & 0xFF), char((u >> 8) & 0xFF),
                                   char((u >> 16) & 0xFF), char(u >> 24)};
            m_stream->Write(bytes, 4);
        }
        break;
    // Takes 3 and also any number without a case of its own, so an unknown setting raises no
    // error.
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

void TTabrix4Text::Execute()
{
    // Resolved once at the start, so the temporary file and the rename use the same folder even if
    // the current directory changes during the run.
    const QString target = ResolvedFileName(FileName);
    ForceFileFolder(target);
    // Built beside the target and renamed over it when complete: a failed run leaves no
    // partial file, and an existing file stays until the new one is whole.
    QString partName;
    for (int attempt = 0; partName.isEmpty() && attempt < 100; ++attempt) {
        // Eight hexadecimal digits padded with zeros, for example "/out/a.txt.0004f3b2.part".
        // Lying in the target's own folder, the file can be renamed without copying its content.
        const QString name = QStringLiteral("%1.%2.part").arg(target).arg(
            QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            partName = name;
    }
    if (partName.isEmpty())
        throw ETabrixError(QStringLiteral("Cannot create a temporary file beside '%1'")
                               .arg(target));
    try {
        TQuickFileStream stream(partName, 1 << 16);
        ExportToStream(&stream);
        // Closed before the rename, so that the target's name is given to a finished file.
        stream.Close();
        // The C function replaces an existing file, where QFile::rename would refuse to.
        if (::rename(QFile::encodeName(partName).constData(),
                     QFile::encodeName(target).constData())
            != 0)
            throw ETabrixError(QStringLiteral("Cannot write the file '%1': %2")
                                   .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        QFile::remove(partName);
        throw;
    }
    // Outside the try, so an error raised here, such as the one for printing, leaves the written
    // file in place. An aborted run gets this far too: it raises nothing, and its file is renamed
    // like a complete one.
    AfterExecute();
}

void TTabrix4Text::SaveToIni(TTabrixIniFile &ini)
{
    TTabrix4::SaveToIni(ini);
    ini.WriteString(General, QStringLiteral("FileName"), FileName);
    ini.WriteBool(General, QStringLiteral("ShowFile"), ShowFile);
    ini.WriteBool(General, QStringLiteral("PrintFile"), PrintFile);
}

void TTabrix4Text::LoadFromIni(const TTabrixIniFile &ini)
{
    TTabrix4::LoadFromIni(ini);
    FileName = ini.ReadString(General, QStringLiteral("FileName"), FileName);
    ShowFile = ini.ReadBool(General, QStringLiteral("ShowFile"), ShowFile);
    PrintFile = ini.ReadBool(General, QStringLiteral("PrintFile"), PrintFile);
}

// Showing comes before printing, so with both switched on the opener is started before the error
// about printing is raised.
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

void TTabrix4AdvancedText::SaveToIni(TTabrixIniFile &ini)
{
    TTabrix4Text::SaveToIni(ini);
    // Header and footer go through the wide-text calls, and LoadFromIni has to read them back with
    // the matching wide call.
    WriteLines(ini, QStringLiteral("HEADER"), QStringLiteral("line"), Header, true);
    WriteLines(ini, QStringLiteral("FOOTER"), QStringLiteral("line"), Footer, true);
}

void TTabrix4AdvancedText::LoadFromIni(const TTabrixIniFile &ini)
{
    TTabrix4Text::LoadFromIni(ini);
    Header = ValuesOf(ini.ReadWideSectionValues(QStringLiteral("HEADER")));
    Footer = ValuesOf(ini.ReadWideSectionValues(QStringLiteral("FOOTER")));
}

TTabrix4FormatText::TTabrix4FormatText(QObject *owner) : TTabrix4AdvancedText(owner) {}
TTabrix4FormatText::~TTabrix4FormatText() = default;

namespace {

const QString FormatsSection = QStringLiteral("FORMATS");

// Only the first character of the stored text counts. A missing or empty entry keeps the present
// separator, so the file cannot be used to clear one.
QChar ReadSeparator(const TTabrixIniFile &ini, const QString &key, QChar present)
{
    const QString value = ini.ReadString(FormatsSection, key, QString());
    return value.isEmpty() ? present : value.at(0);
}

} // namespace

void TTabrix4FormatText::SaveToIni(TTabrixIniFile &ini)
{
    TTabrix4AdvancedText::SaveToIni(ini);
    ini.WriteBool(General, QStringLiteral("AllowCaptions"), AllowCaptions);
    WriteLines(ini, QStringLiteral("CAPTIONS"), QStringLiteral("line"), Captions, false);
    const TTabrixFormats *f = Formats();
    // These keys are repeated by hand in LoadFromIni; one renamed in a single place would silently
    // load as the present value.
    const struct
    {
        const char *key;
        QString value;
    } texts[] = {{"Integer", f->IntegerFormat()},       {"Float", f->FloatFormat()},
                 {"Date", f->DateFormat()},             {"Time", f->TimeFormat()},
                 {"DateTime", f->DateTimeFormat()},     {"Currency", f->CurrencyFormat()},
                 {"BooleanTrue", f->BooleanTrue()},     {"BooleanFalse", f->BooleanFalse()},
                 {"NullString", f->NULLString()},
                 {"DecimalSeparator", QString(f->DecimalSeparator)},
                 {"ThousandSeparator", QString(f->ThousandSeparator)},
                 {"DateSeparator", QString(f->DateSeparator)},
                 {"TimeSeparator", QString(f->TimeSeparator)}};
    for (const auto &t : texts)
        ini.WriteString(FormatsSection, QLatin1String(t.key), t.value);
    ini.WriteBool(FormatsSection, QStringLiteral("KeepOriginalFormat"), f->KeepOriginalFormat);
    WriteLines(ini, QStringLiteral("USER_FORMATS"), QStringLiteral("line"), UserFormats, false);
}

void TTabrix4FormatText::LoadFromIni(const TTabrixIniFile &ini)
{
    TTabrix4AdvancedText::LoadFromIni(ini);
    AllowCaptions = ini.ReadBool(General, QStringLiteral("AllowCaptions"), AllowCaptions);
    Captions = ini.ReadSectionValues(QStringLiteral("CAPTIONS"));
    NormalizeUserFormats(Captions);
    TTabrixFormats *f = Formats();
    // The present value serves as the default, so a key missing from the file changes nothing.
    auto read = [&](const char *key, const QString &present) {
        return ini.ReadString(FormatsSection, QLatin1String(key), present);
    };
    // The setters take an empty text as their default.
    f->SetIntegerFormat(read("Integer", f->IntegerFormat()));
    f->SetFloatFormat(read("Float", f->FloatFormat()));
    f->SetDateFormat(read("Date", f->DateFormat()));
    f->SetTimeFormat(read("Time", f->TimeFormat()));
    f->SetDateTimeFormat(read("DateTime", f->DateTimeFormat()));
    f->SetCurrencyFormat(read("Currency", f->CurrencyFormat()));
    f->SetBooleanTrue(read("BooleanTrue", f->BooleanTrue()));
    f->SetBooleanFalse(read("BooleanFalse", f->BooleanFalse()));
    f->SetNULLString(read("NullString", f->NULLString()));
    f->DecimalSeparator =
        ReadSeparator(ini, QStringLiteral("DecimalSeparator"), f->DecimalSeparator);
    f->ThousandSeparator =
        ReadSeparator(ini, QStringLiteral("ThousandSeparator"), f->ThousandSeparator);
    f->DateSeparator = ReadSeparator(ini, QStringLiteral("DateSeparator"), f->DateSeparator);
    f->TimeSeparator = ReadSeparator(ini, QStringLiteral("TimeSeparator"), f->TimeSeparator);
    f->KeepOriginalFormat =
        ini.ReadBool(FormatsSection, QStringLiteral("KeepOriginalFormat"), f->KeepOriginalFormat);
    UserFormats = ini.ReadSectionValues(QStringLiteral("USER_FORMATS"));
    NormalizeUserFormats(UserFormats);
}

} // namespace Office
