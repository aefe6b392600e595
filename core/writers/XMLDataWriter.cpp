/*
 * Writes data sets as XML: a dataroot element with one element per object, one row element per
 * record and, on request, an XSD beside the document. Per object, OpenFile, WriteRecord and
 * CloseFile make a whole document. In single-file mode BeginSingleFile opens a shared document in
 * a working folder, the same calls add objects to it, and EndSingleFile commits or drops it. Rows
 * take one of two paths that must agree in their text: UTF-8 output is gathered as bytes, other
 * encodings as a QString that goes through the encoder.
 */
#include "core/writers/XMLDataWriter.h"

#include "core/writers/WorkingFolder.h"

#include "core/meta/DataSet.h"
#include "core/system/SystemFunx.h"
#include "core/storage/XMLReaderWriter.h"
#include "core/writers/QuickFileStream.h"
#include "core/writers/Utf8Line.h"
#include "core/writers/TextEncoder.h"
#include "core/writers/XsdFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <charconv>
#include <cmath>

// ---- Properties ----

TXMLWriterProperties::TXMLWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_file(new TXMLFileWritableImplClass(this)),
      m_multipleFile(new TMultipleFileWritableImplClass(this))
{
    Delegate<IMultipleFileWritable>(m_multipleFile);
    Delegate<IFileWritable>(m_file);
}

TXMLWriterProperties::~TXMLWriterProperties() = default;

void TXMLWriterProperties::Assign(const TPersistent *source)
{
    // A source of another class only skips the table name; the base class still takes over what it
    // can.
    if (const auto *other = qobject_cast<const TXMLWriterProperties *>(source)) {
        TableName = other->TableName;
    }
    TDataWriterProperties::Assign(source);
}

void TXMLWriterProperties::SetObjectValues(const TWriterObjectValues &values)
{
    TableName = values.TableName;
}

void GetXmlEncodingList(QStringList &list)
{
    list = QStringList{
        QStringLiteral("iso-8859-1"),   QStringLiteral("utf-8"),
        QStringLiteral("iso-8859-2"),   QStringLiteral("shift_jis"),
        QStringLiteral("utf-16"),       QStringLiteral("windows-1251"),
        QStringLiteral("windows-1250"), QStringLiteral("iso-8859-9"),
        QStringLiteral("windows-1252"), QStringLiteral("euc-jp"),
        QStringLiteral("iso-8859-15"),  QStringLiteral("us-ascii"),
        QStringLiteral("big5"),         QStringLiteral("gb2312"),
        QStringLiteral("windows-1257"), QStringLiteral("windows-1255"),
        QStringLiteral("iso-2022-jp"),  QStringLiteral("iso-8859-7"),
        QStringLiteral("windows-1256"), QStringLiteral("iso-8859-13"),
        QStringLiteral("tis-620"),      QStringLiteral("shift-jis"),
        QStringLiteral("koi8-r"),       QStringLiteral("euc-kr"),
        QStringLiteral("windows-1254"), QStringLiteral("iso8859-1"),
        QStringLiteral("latin1"),       QStringLiteral("cp1251"),
    };
}

QString XmlElementName(const QString &text)
{
    // Without a substitute an empty name would give the tag "<>", which no XML reader accepts.
    if (text.isEmpty())
        return QStringLiteral("_");
    // A ":" would make the name a namespace prefix the document does not declare.
    QString name = EncodeXmlName(text);
    name.replace(QLatin1Char(':'), QLatin1String("_x3A_"));
    return name;
}

// ---- Value texts ----

namespace {

// The closing tag is built from this constant, but the opening tag of a document with a schema
// spells the name out in its literal, so the two have to change together.
const QString kDataroot = QStringLiteral("dataroot");
const QString kCrLf = QStringLiteral("\r\n");

/// Appends \a text escaped for element content: & < > as entities, CR as a character
/// reference (a raw CR would be read back as LF). Returns false when characters XML 1.0 cannot
/// hold (controls other than TAB, LF, CR; U+FFFE, U+FFFF; unpaired surrogates) were left out.
bool AppendContent(QString &out, QStringView text)
{
    bool plain = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // A coarse test that lets ordinary text be appended in one piece. It also stops at
        // harmless characters such as TAB, LF and proper surrogate pairs; the loop below sorts
        // those out and keeps them.
        if (u < 0x20 || u == '&' || u == '<' || u == '>' || (u >= 0xD800 && u <= 0xDFFF)
            || u >= 0xFFFE) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += text;
        return true;
    }
    bool whole = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        switch (u) {
        case '&': out += QLatin1String("&amp;"); continue;
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        case '\r': out += QLatin1String("&#13;"); continue;
        case '\t': case '\n': out += QChar(u); continue;
        default: break;
        }
        // A low surrogate that arrives here is unpaired, because the branch below steps over the
        // second half of each proper pair.
        if (u < 0x20 || u == 0xFFFE || u == 0xFFFF || QChar::isLowSurrogate(u)) {
            whole = false;
            continue;
        }
        if (QChar::isHighSurrogate(u)) {
            // Both halves are copied together: U+1F600 is D83D DE00, and the extra step of i keeps
            // DE00 from being taken for an unpaired half. A high surrogate at the end of the text
            // is left out.
            if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                out += text.mid(i, 2);
                ++i;
            } else {
                whole = false;
            }
            continue;
        }
        out += QChar(u);
    }
    return whole;
}

// Pads but never cuts: 7 in two digits gives "07", while 12345 in four digits stays "12345".
void AppendXmlDigits(QString &out, int value, int digits)
{
    out += QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

/// XML Schema lexical forms.
void AppendDate(QString &out, const QDate &date)
{
    AppendXmlDigits(out, date.year(), 4);
    out += u'-';
    AppendXmlDigits(out, date.month(), 2);
    out += u'-';
    AppendXmlDigits(out, date.day(), 2);
}

void AppendTime(QString &out, const QTime &time)
{
    AppendXmlDigits(out, time.hour(), 2);
    out += u':';
    AppendXmlDigits(out, time.minute(), 2);
    out += u':';
    AppendXmlDigits(out, time.second(), 2);
    // The fraction appears only when there is one, and with three digits, since 50 ms must read
    // ".050" and not ".50".
    if (time.msec() != 0) {
        out += u'.';
        AppendXmlDigits(out, time.msec(), 3);
    }
}

void AppendDouble(QString &out, double value)
{
    if (std::isnan(value)) {
        out += QLatin1String("NaN");
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? QLatin1String("-INF") : QLatin1String("INF");
        return;
    }
    // The shortest text that reads back as the same double.
    char buf[64];
    // Independent of the locale, so the decimal separator is a point. No terminating zero is
    // written, hence the length taken from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out += QLatin1String(buf, r.ptr - buf);
}

/// AppendContent for UTF-8 \a text, appended to \a line.
bool AppendContentUtf8(TUtf8Line &line, QByteArrayView text)
{
    // Static, so the escape table is built once and not for each value. The callback leads back to
    // AppendContent, which keeps the rules on forbidden characters in one place.
    static const TUtf8Line::TEscapes escapes = TUtf8Line::MarkupEscapes(nullptr, "&#13;", nullptr);
    return line.PutMarkup(text, escapes, [](QString &out, const QString &value) {
        return AppendContent(out, value);
    });
}

/// \a value in \a digits digits with leading zeros (0 <= value < 10^digits).
void PutDigits(TUtf8Line &line, int value, int digits)
{
    // Filled from the last digit to the first: 7 in two digits sets '7', then '0'. A value beyond
    // the range would silently lose its leading digits, 123 in two digits becoming "23", so
    // callers check the range first.
    char *p = line.Room(digits);
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        p[i] = char('0' + value % 10);
    line.Advance(digits);
}

/// The schema file that goes with the XML file \a document: its name with ".xsd" for the
/// last suffix, beside it.
QString XsdFileOf(const QString &document)
{
    // Only the last suffix is exchanged: "out/a.b.xml" gives "out/a.b.xsd".
    const QFileInfo info(document);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".xsd");
}

} // namespace

// What OpenFile works out once per field so that WriteRecord need not repeat it for each record.
// Kind selects the conversion in AppendValue and AppendValueUtf8; the tags are held both as
// QString and as UTF-8, one form for each path. Field is borrowed from the data set, which must
// outlive the object's export.
struct TXMLDataWriter::TColumn
{
    enum TKind { ckText, ckBinary, ckFormatted, ckInteger, ckBoolean, ckFloat, ckDecimal,
                 ckDate, ckTime, ckDateTime };
    TField *Field = nullptr;
    TKind Kind = ckText;
    QString StartTag;   ///< "<name>"
    QString EndLine;    ///< "</name>" CR LF
    QByteArray StartUtf8;
    QByteArray EndUtf8;
    // Limits the warning to one per field and object; OpenFile builds the columns anew and so
    // resets it.
    bool Warned = false;
};

// ---- Writer: main file ----

TXMLDataWriter::TXMLDataWriter(QObject *parent)
    : TCoreDataWriter(parent), m_encoder(std::make_unique<TTextEncoder>()),
      m_line(std::make_unique<TUtf8Line>())
{
    BinaryText = btBase64;
    Delegate<ISingleFileWriter>(static_cast<ISingleFileWriter *>(this));
}

TXMLDataWriter::~TXMLDataWriter() = default;

TXMLWriterProperties *TXMLDataWriter::XMLProperties()
{
    // The cast is unchecked: the properties object has to be of the class that CreateProperties
    // makes.
    return static_cast<TXMLWriterProperties *>(Properties());
}

TDataWriterProperties *TXMLDataWriter::CreateProperties()
{
    return new TXMLWriterProperties();
}

void TXMLDataWriter::WriteText(QStringView text)
{
    if (m_encoder->IsUtf8()) {
        m_stream->WriteText(text);
        return;
    }
    m_bytes.resize(0);
    m_encoder->Encode(text, m_bytes);
    m_stream->Write(m_bytes);
}

QStringList TXMLDataWriter::CompanionFiles(const QString &target)
{
    // The schema of a single file is not announced here; it lies beside the document in the
    // working folder that EndSingleFile commits.
    if (m_singleFile || !XMLProperties()->CenerateXsd)
        return {};
    return {XsdFileOf(target)};
}

void TXMLDataWriter::OpenMainFile(const QString &fileName)
{
    TXMLWriterProperties *props = XMLProperties();
    // An encoding of blanks alone counts as not declared: the XML declaration then carries no
    // encoding attribute.
    const bool declared = props->EnableEncodingAttr && !props->EncodingAttr.trimmed().isEmpty();
    // An unknown encoding fails before anything is created.
    m_encoder->Open(declared ? props->EncodingAttr : QString());
    QString xsdName;
    if (props->CenerateXsd) {
        xsdName = XsdFileOf(fileName);
        // The schema belongs to the document: replaced with it in single-file mode and when
        // existing files are dropped (when the document is committed), refused like the
        // document otherwise.
        const QString targetXsd =
            XsdFileOf(m_singleFile ? m_singleWork->Target() : CurrentFileName());
        // The test looks at the final place, as fileName may lie in a working folder.
        // QFileInfo::exists() follows links and is false for a dangling one, so isSymLink() is
        // asked as well.
        if ((QFileInfo::exists(targetXsd) || QFileInfo(targetXsd).isSymLink()) && !m_singleFile
            && !props->FileProp()->GetDropFileIsExist())
            throw EDataWriterError(QStringLiteral("File '%1' already exists!").arg(targetXsd));
    }
    m_stream = std::make_unique<TQuickFileStream>(fileName, BufferSize,
                                                  TQuickFileStream::fmCreate);
    m_stream->WriteBehind();
    // Element names need to be distinct only within one document, so each new document starts with
    // an empty set.
    m_tableNames.clear();
    QString head = declared ? QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" "
                                             "standalone =\"yes\"?>\r\n")
                                  .arg(props->EncodingAttr.trimmed().toHtmlEscaped())
                            : QStringLiteral("<?xml version=\"1.0\" standalone =\"yes\"?>\r\n");
    if (xsdName.isEmpty()) {
        head += QLatin1Char('<') + kDataroot + QLatin1Char('>') + kCrLf;
    } else {
        // The location is a URI inside an attribute and needs both encodings: "my file.xsd"
        // becomes "my%20file.xsd", while an "&", which the exclusion list keeps, is turned into
        // "&amp;" afterwards by toHtmlEscaped().
        const QString location = QString::fromLatin1(
            QUrl::toPercentEncoding(QFileInfo(xsdName).fileName(), "!$&'()*+,;=:@"));
        head += QStringLiteral("<dataroot xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                               " xsi:noNamespaceSchemaLocation=\"%1\">")
                    .arg(location.toHtmlEscaped())
              + kCrLf;
        // Only created here. OpenFile adds one table per object, and FinishMainFile saves the
        // whole schema.
        m_xsd = std::make_unique<TXsdFile>(xsdName);
    }
    WriteText(head);
}

void TXMLDataWriter::FinishMainFile()
{
    if (!m_stream)
        return;
    // Taken out first, so that a failure leaves no half-open main file behind.
    std::unique_ptr<TQuickFileStream> stream = std::move(m_stream);
    std::unique_ptr<TXsdFile> xsd = std::move(m_xsd);
    QString tail = QStringLiteral("</") + kDataroot + QLatin1Char('>') + kCrLf;
    if (m_encoder->IsUtf8()) {
        stream->WriteText(tail);
    } else {
        m_bytes.resize(0);
        m_encoder->Encode(tail, m_bytes);
        // Appended behind the tail in the same buffer, so whatever the encoder still has to put
        // out ends the document. No text may be encoded after it.
        m_encoder->Finish(m_bytes);
        stream->Write(m_bytes);
    }
    // Closed before the schema is saved: if closing fails, the exception leaves before a schema is
    // written for a broken document.
    stream->Close();
    if (xsd)
        xsd->Save();
}

void TXMLDataWriter::BeginSingleFile()
{
    TXMLWriterProperties *props = XMLProperties();
    // Set before OpenMainFile, which reads it to find the schema's target in m_singleWork and to
    // skip the test for an existing schema.
    m_singleFile = true;
    props->FileProp()->SingleFile = true;
    // One document holds every object whole: no numbered parts.
    props->MultipleFileProp()->SetUseMultipleFiles(false);
    try {
        m_singleWork = std::make_unique<TWorkingFolder>();
        m_singleWork->Open(props->FileProp()->GetFileName());
        OpenMainFile(m_singleWork->FilePath());
    } catch (Exception &e) {
        // The order matters: the stream and the schema go before the folder their files lie in,
        // and the message is passed through TargetText while the folder object still exists. The
        // flags then return to one file per object, as if single-file mode had not begun.
        m_stream.reset();
        m_xsd.reset();
        if (m_singleWork)
            e.SetMessage(m_singleWork->TargetText(e.Message()));
        m_singleWork.reset();
        m_singleFile = false;
        props->FileProp()->SingleFile = false;
        throw;
    }
}

void TXMLDataWriter::EndSingleFile(bool complete)
{
    m_singleFile = false;
    XMLProperties()->FileProp()->SingleFile = false;
    // The working folder goes on every path: committed only when every object is whole.
    const std::unique_ptr<TWorkingFolder> work = std::move(m_singleWork);
    // Neither the closing tag nor the commit happens. The stream is released first; work is a
    // local and goes only on return, after the file in its folder is no longer held open.
    if (!complete) {
        m_stream.reset();
        m_xsd.reset();
        return;
    }
    // The document must be closed and its schema saved before Commit, which would otherwise take
    // over unfinished files.
    try {
        FinishMainFile();
        if (work)
            work->Commit();
    } catch (Exception &e) {
        if (work)
            e.SetMessage(work->TargetText(e.Message()));
        throw;
    }
}

// ---- Writer: one object ----

void TXMLDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    TXMLWriterProperties *props = XMLProperties();
    const bool schema = props->CenerateXsd;
    // Has to come before any name is built, because elementName asks the encoder, which
    // OpenMainFile sets to the document's encoding.
    if (!m_singleFile)
        OpenMainFile(fileName);

    // Names in the file's encoding: a character it cannot hold becomes _xHHHH_.
    auto elementName = [this](const QString &text) {
        const QString name = XmlElementName(text);
        QString out;
        // Goes by code points, so a surrogate pair is tested as one character. With us-ascii,
        // U+00F6 gives "_x00f6_"; toUpper() makes that "_X00F6_", and the replacement restores the
        // small x: "_x00F6_".
        for (char32_t c : name.toUcs4()) {
            if (m_encoder->CanEncode(c))
                out += QString::fromUcs4(&c, 1);
            else
                out += QStringLiteral("_x%1_").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper()
                           .replace(QLatin1String("_X"), QLatin1String("_x"));
        }
        return out;
    };
    // Numbers start at 2: with "A" taken the result is "A_2", and with that taken too, "A_3". The
    // caller must insert the result into the set itself.
    auto unique = [](const QString &name, const QSet<QString> &taken) {
        QString candidate = name;
        for (int n = 2; taken.contains(candidate); ++n)
            candidate = name + QLatin1Char('_') + QString::number(n);
        return candidate;
    };

    // Two objects of one name in one document get distinct elements (and schema types).
    const QString table = unique(elementName(props->TableName), m_tableNames);
    m_tableNames.insert(table);
    const QString row = table + QStringLiteral("_Row");
    m_tableStart = QLatin1Char('<') + table + QLatin1Char('>') + kCrLf;
    m_tableEnd = QStringLiteral("</") + table + QLatin1Char('>') + kCrLf;
    m_rowStart = QLatin1Char('<') + row + QLatin1Char('>') + kCrLf;
    m_rowEnd = QStringLiteral("</") + row + QLatin1Char('>') + kCrLf;
    m_rowStartUtf8 = m_rowStart.toUtf8();
    m_rowEndUtf8 = m_rowEnd.toUtf8();

    m_columns.clear();
    QSet<QString> fieldNames;
    // names and fields run in parallel, one entry per column, because the schema is given both
    // lists and pairs them by position.
    QStringList names;
    std::vector<TField *> fields;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TColumn c;
        c.Field = dataSet->Field(i);
        const QString name = unique(elementName(c.Field->FieldName), fieldNames);
        fieldNames.insert(name);
        names << name;
        fields.push_back(c.Field);
        c.StartTag = QLatin1Char('<') + name + QLatin1Char('>');
        c.EndLine = QStringLiteral("</") + name + QLatin1Char('>') + kCrLf;
        c.StartUtf8 = c.StartTag.toUtf8();
        c.EndUtf8 = c.EndLine.toUtf8();
        // Binary fields are base64 with or without a schema. Without one, other values follow the
        // export's own formats, except quoted fields, which stay plain text. With a schema, the
        // type decides, since each value must have the lexical form that its XSD type demands.
        if (IsBinaryField(c.Field)) {
            c.Kind = TColumn::ckBinary;
        } else if (!schema) {
            c.Kind = FieldTextIsQuoted(c.Field) ? TColumn::ckText : TColumn::ckFormatted;
        } else {
            switch (c.Field->DataType) {
            case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint:
            case ftByte: case ftLongWord: case ftLargeint:
                c.Kind = TColumn::ckInteger; break;
            case ftBoolean: c.Kind = TColumn::ckBoolean; break;
            case ftFloat: case ftExtended: case ftCurrency: c.Kind = TColumn::ckFloat; break;
            case ftBCD: case ftFMTBcd: c.Kind = TColumn::ckDecimal; break;
            case ftDate: c.Kind = TColumn::ckDate; break;
            case ftTime: c.Kind = TColumn::ckTime; break;
            case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
                c.Kind = TColumn::ckDateTime; break;
            default: c.Kind = TColumn::ckText; break;
            }
        }
        m_columns.push_back(std::move(c));
    }
    // In single-file mode the same schema object collects the tables of all objects in the
    // document.
    if (m_xsd)
        m_xsd->AddTable(table, row, names, fields);
    WriteText(m_tableStart);
    // Set only after the start tag went out, so CloseFile never writes an end tag for a table that
    // was not opened.
    m_tableOpen = true;
}

void TXMLDataWriter::AppendValue(TColumn &c)
{
    TField *f = c.Field;
    switch (c.Kind) {
    case TColumn::ckBinary:
        // With BLOB content switched off nothing is added, yet WriteRecord still writes the tags:
        // a binary value that is not NULL then shows as an empty element.
        if (Properties()->ExportBlobContent)
            m_row += QLatin1String(f->AsBytes().toBase64());
        return;
    case TColumn::ckInteger: m_row += QString::number(f->AsLargeInt()); return;
    case TColumn::ckBoolean:
        m_row += f->AsBoolean() ? QLatin1String("true") : QLatin1String("false");
        return;
    case TColumn::ckFloat: AppendDouble(m_row, f->AsFloat()); return;
    // The point is fixed because the schema's decimal form allows no other separator.
    case TColumn::ckDecimal: m_row += BcdToText(f->AsBCD(), QLatin1Char('.')); return;
    case TColumn::ckDate: AppendDate(m_row, f->AsDateTime().date()); return;
    case TColumn::ckTime: AppendTime(m_row, f->AsDateTime().time()); return;
    case TColumn::ckDateTime: {
        const QDateTime dt = f->AsDateTime();
        AppendDate(m_row, dt.date());
        m_row += u'T';
        AppendTime(m_row, dt.time());
        return;
    }
    case TColumn::ckFormatted:
        GetFieldText(f, m_text);
        break;
    case TColumn::ckText:
        m_text = f->AsString();
        break;
    }
    // Only the two text kinds get this far. The others returned above, as digits, base64 and the
    // fixed words contain nothing to escape.
    if (!AppendContent(m_row, m_text))
        WarnLeftOut(c);
}

// The fast path, straight from field to bytes. A case that finishes its value returns; one that
// breaks, and each kind without a case (binary, decimal, time), falls through to AppendValue at
// the end. A case may therefore break only before it has put anything on the line, or the value
// would appear twice.
void TXMLDataWriter::AppendValueUtf8(TColumn &c, TUtf8Line &line)
{
    TField *f = c.Field;
    switch (c.Kind) {
    case TColumn::ckInteger: {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so 24 always
        // suffice.
        char *at = line.Room(24);
        line.Advance(std::to_chars(at, at + 24, f->AsLargeInt()).ptr - at);
        return;
    }
    case TColumn::ckBoolean:
        line.Put(f->AsBoolean() ? QByteArrayView("true") : QByteArrayView("false"));
        return;
    case TColumn::ckFloat: {
        const double value = f->AsFloat();
        // std::to_chars would write "nan" and "inf", while XML Schema wants "NaN" and "INF";
        // AppendDouble on the long way supplies those.
        if (!std::isfinite(value))
            break;
        char *at = line.Room(64);
        line.Advance(std::to_chars(at, at + 64, value).ptr - at);
        return;
    }
    case TColumn::ckDate: case TColumn::ckDateTime: {
        // The schema's forms from the parts as they are; a value no QDateTime would hold
        // as it stands takes the long way.
        const TTimeStamp t = f->AsTimeStamp();
        // Also guards PutDigits, which needs a year of at most four digits. Year 0 or 30 February,
        // for example, goes the long way.
        if (t.Year < 1 || t.Year > 9999 || !QDate::isValid(t.Year, t.Month, t.Day)
            || !QTime::isValid(t.Hour, t.Minute, t.Second))
            break;
        PutDigits(line, t.Year, 4);
        line.Put('-');
        PutDigits(line, t.Month, 2);
        line.Put('-');
        PutDigits(line, t.Day, 2);
        if (c.Kind == TColumn::ckDate)
            return;
        line.Put('T');
        PutDigits(line, t.Hour, 2);
        line.Put(':');
        PutDigits(line, t.Minute, 2);
        line.Put(':');
        PutDigits(line, t.Second, 2);
        // Cut to milliseconds like AppendTime: 50999 microseconds give ".050", and anything below
        // 1000 gives no fraction.
        if (t.Microsecond / 1000 != 0) {
            line.Put('.');
            PutDigits(line, t.Microsecond / 1000, 3);
        }
        return;
    }
    case TColumn::ckFormatted: case TColumn::ckText: {
        // bytes is only a view, into this buffer, the field or m_bytes, so it has to be used up
        // before any of them changes.
        char room[FieldUtf8Room];
        QByteArrayView bytes;
        if (c.Kind == TColumn::ckFormatted) {
            bytes = FieldUtf8(f, room);
        } else if (!f->AsUtf8View(bytes)) {
            // Converted into a member and not a temporary, which would be gone before the view is
            // read.
            m_bytes = f->AsString().toUtf8();
            bytes = m_bytes;
        }
        if (!AppendContentUtf8(line, bytes))
            WarnLeftOut(c);
        return;
    }
    default:
        break;
    }
    // The rest as the text writer makes it.
    m_row.resize(0);
    // m_row is free as scratch space here, because on the UTF-8 path WriteRecord gathers the row
    // in m_line. The text comes back already escaped and must not be escaped again.
    AppendValue(c);
    line.PutText(m_row);
}

void TXMLDataWriter::WarnLeftOut(TColumn &c)
{
    if (c.Warned)
        return;
    c.Warned = true;
    // The record at hand is not counted yet: after 4 written records the message names record 5.
    Warn(QStringLiteral("Field '%1': characters that XML cannot hold were left out of its "
                        "value in record %2.")
             .arg(c.Field->FieldName)
             .arg(RecordCount() + 1));
}

void TXMLDataWriter::WriteRecord(TDataSet *)
{
    if (m_encoder->IsUtf8()) {
        // Gathered as UTF-8 and written at once, only when whole.
        TUtf8Line &line = *m_line;
        line.Clear();
        line.Put(m_rowStartUtf8);
        for (TColumn &c : m_columns) {
            // A NULL gets no element at all, whereas an empty string gets a start and an end tag,
            // so a reader can tell the two apart.
            if (c.Field->IsNull())
                continue;
            line.Put(c.StartUtf8);
            AppendValueUtf8(c, line);
            line.Put(c.EndUtf8);
        }
        line.Put(m_rowEndUtf8);
        m_stream->Write(line.Data(), line.Size());
        return;
    }
    // The row is written only when whole: a value that fails leaves no half row behind.
    m_row = m_rowStart;
    for (TColumn &c : m_columns) {
        // The same rule as on the UTF-8 path: NULL means no element.
        if (c.Field->IsNull())
            continue;
        m_row += c.StartTag;
        AppendValue(c);
        m_row += c.EndLine;
    }
    m_row += m_rowEnd;
    WriteText(m_row);
}

void TXMLDataWriter::CloseFile()
{
    // Without an open document there is nothing to end, so a call after a failed or finished one
    // does nothing.
    if (!m_stream)
        return;
    try {
        if (m_tableOpen) {
            // Cleared before writing, so a further call after a failure does not try the end tag
            // again.
            m_tableOpen = false;
            WriteText(m_tableEnd);
        }
    } catch (...) {
        // A document of its own is given up at once. The shared one stays open, because
        // EndSingleFile decides what becomes of it.
        if (!m_singleFile) {
            m_stream.reset();
            m_xsd.reset();
        }
        throw;
    }
    // In single-file mode the document goes on with the next object, and only EndSingleFile writes
    // its closing tag.
    if (!m_singleFile)
        FinishMainFile();
}

void TXMLDataWriter::DeleteEmptyFile()
{
    // The shared file of single-file mode stays whatever one object held; otherwise the
    // schema goes with its document (one working folder).
    if (!m_singleFile)
        TCoreDataWriter::DeleteEmptyFile();
}
