/*
 * Lets an export component that reads the data set itself stand behind the engine's data-writer
 * calls. BeginExport must come first: it makes a fresh component, hands it the data set and the
 * value formats, and hooks its events. ExportSelfDriven then runs the component, once per output
 * file, and each written record comes back through RecordCallback, which counts it and passes on a
 * stop. EndExport frees the component and forgets the engine's callback.
 */
#include "writers/office/QBaseExport.h"

#include "core/meta/DataSet.h"
#include "writers/office/Tabrix4.h"

TTabrixWriterProperties::TTabrixWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_file(new TFileWritableImplClass(this)),
      m_caption(new TCaptionWritableImplClass(this))
{
    Delegate<ICaptionWritable>(m_caption);
    Delegate<IFileWritable>(m_file);
}

TTabrixWriterProperties::~TTabrixWriterProperties() = default;

namespace Office {

TTabrixDataWriter::TTabrixDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

TTabrixDataWriter::~TTabrixDataWriter() = default;

bool TTabrixDataWriter::IsSelfDriven() const { return true; }

TDataWriterProperties *TTabrixDataWriter::CreateProperties()
{
    return new TTabrixWriterProperties();
}

// The component produces the whole output while it executes, so these per-file and per-record
// hooks have nothing to do.
void TTabrixDataWriter::OpenFile(const QString &, TDataSet *) {}
void TTabrixDataWriter::CloseFile() {}
void TTabrixDataWriter::WriteRecord(TDataSet *) {}

void TTabrixDataWriter::BeginExport(TDataSet *dataSet)
{
    TCoreDataWriter::BeginExport(dataSet);
    m_exported = 0;
    m_exportedInFile = 0;
    m_dataSet = dataSet;
    m_component = CreateComponent();
    TTabrix4 *c = m_component.get();
    c->ExportSource = esDataSet;
    c->DataSet = dataSet;

    const TDataWriterFormats *df = Properties()->DataFormats();
    TTabrixFormats *f = c->Formats();
    f->DecimalSeparator = df->DecimalSeparator;
    f->ThousandSeparator = df->DecimalThousandSeparator;
    // The integer and float patterns keep their default shape, spelled with the project's
    // separators (the defaults hold the process's, which a pattern would otherwise misread).
    const QString t = f->ThousandSeparator.isNull() ? QString() : QString(f->ThousandSeparator);
    // With "," as thousand separator and "." as decimal separator this gives "#,###,##0", and the
    // float pattern below "#,###,##0.00"; without a thousand separator they are "0" and "0.00".
    f->SetIntegerFormat(t.isEmpty() ? QStringLiteral("0") : QStringLiteral("#%1###%1##0").arg(t));
    f->SetFloatFormat((t.isEmpty() ? QStringLiteral("0") : QStringLiteral("#%1###%1##0").arg(t))
                      + f->DecimalSeparator + QStringLiteral("00"));
    f->SetDateFormat(df->DateFormat);
    f->SetTimeFormat(df->TimeFormat);
    f->SetDateTimeFormat(df->DateTimeFormat);
    f->SetBooleanTrue(df->BooleanTrue);
    f->SetBooleanFalse(df->BooleanFalse);
    f->SetNULLString(df->NullValue);
    // The currency symbol goes in front of the float pattern, quoted so that none of its
    // letters reads as a pattern character.
    QString symbol = df->CurrencyString;
    // A quote inside the symbol would end the quoted part of the pattern early.
    symbol.remove(QLatin1Char('"'));
    f->SetCurrencyFormat(symbol.isEmpty() ? f->FloatFormat()
                                          : QLatin1Char('"') + symbol + QLatin1Char('"')
                                                + f->FloatFormat());
    c->OnExportedRecord = [this](TTabrix4 *, int) { RecordCallback(); };
    c->OnWarning = [this](TTabrix4 *, const QString &text) { Warn(text); };
}

void TTabrixDataWriter::ExportSelfDriven(TSelfDrivenStep step, TPersistent *exporter)
{
    m_step = step;
    m_exporter = exporter;
    const int perFile = SplitSize();
    for (;;) {
        m_component->ExportRecCount = perFile;
        m_component->Execute();
        // A split size of 0 means one file. The Eof test keeps a used-up data set from opening one
        // more file without records.
        if (perFile == 0 || m_component->Aborted() || !m_dataSet || m_dataSet->Eof())
            return;
        // The next file, with a component of its own that goes on from the current record.
        CloseOutputFile();
        OpenNextFile(m_dataSet);
        // BeginExport sets both counters to 0, but the total must run on over the files, so it is
        // saved and put back; the per-file count stays at 0.
        const int exported = m_exported;
        BeginExport(m_dataSet);
        m_exported = exported;
        // Otherwise the new component would move back to the first record and write the same
        // records again.
        m_component->GoToFirstRecord = false;
    }
}

void TTabrixDataWriter::RecordCallback()
{
    ++m_exported;
    ++m_exportedInFile;
    bool stop = false;
    if (m_step)
        m_step(m_exporter, stop);
    if (stop)
        m_component->Abort();
}

void TTabrixDataWriter::DeleteEmptyFile()
{
    if (m_exportedInFile == 0)
        TCoreDataWriter::DeleteEmptyFile();
}

void TTabrixDataWriter::EndExport()
{
    TCoreDataWriter::EndExport();
    m_component.reset();
    m_step = nullptr;
    m_exporter = nullptr;
}

} // namespace Office
