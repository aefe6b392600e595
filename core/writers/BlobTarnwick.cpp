#include "core/writers/BlobTarnwick.h"

#include "core/writers/WorkingFolder.h"

#include "core/meta/DataSet.h"
#include "core/system/SystemFunx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TBlob2FileExportedField::TBlob2FileExportedField() = default;

TBlob2FileExportedFields::TBlob2FileExportedFields(QObject *parent)
    : TCollection(ItemClass<TBlob2FileExportedField>(), parent)
{
}

TBlob2FileExportedField *TBlob2FileExportedFields::Add()
{
    return static_cast<TBlob2FileExportedField *>(TCollection::Add());
}

TBlob2FileWriterProperties::TBlob2FileWriterProperties(QObject *parent)
    : TDataWriterProperties(parent), m_fields(new TBlob2FileExportedFields(this))
{
}

TBlob2FileWriterProperties::~TBlob2FileWriterProperties() = default;

void TBlob2FileWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TBlob2FileWriterProperties *>(source)) {
        FileNameTemplate = other->FileNameTemplate;
        OverwriteFiles = other->OverwriteFiles;
        ExportDir = other->ExportDir;
        TableName = other->TableName;
        m_fields->Assign(other->m_fields);
    }
    TDataWriterProperties::Assign(source);
}

void TBlob2FileWriterProperties::SetObjectValues(const TWriterObjectValues &values)
{
    ExportDir = values.ExportDir;
    TableName = values.TableName;
    // A project file stores no overwrite switch of its own: its "drop existing files"
    // settings stand for it, as they do for every other format.
    OverwriteFiles = values.OverwriteFiles;
    if (!values.FileTemplate.isEmpty())
        FileNameTemplate = values.FileTemplate;
}

// ---- Picture in an OLE object ----

namespace {

quint32 ReadLe32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8)
         | (quint32(quint8(b[at + 2])) << 16) | (quint32(quint8(b[at + 3])) << 24);
}

quint16 ReadLe16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

} // namespace

bool ExtractOlePicture(const QByteArray &value, QByteArray &picture)
{
    const qsizetype length = value.size();
    if (length <= 20 || ReadLe16(value, 0) != 0x1C15)
        return false;
    const qsizetype header = ReadLe16(value, 2);
    if (header < 1)
        return false;
    // The probe: up to 256 bytes from offset header + 1; probe position p (from 1) is at
    // offset header + p.
    const qsizetype probeStart = header + 1;
    const qsizetype probeLength = std::min<qsizetype>({256, length - 20, length - probeStart});
    if (probeLength <= 0)
        return false;
    const QByteArray probe = value.mid(probeStart, probeLength);
    auto at = [&](qsizetype position, const char *text) {   // 1-based position
        const qsizetype n = qsizetype(std::strlen(text));
        return position + n - 1 <= probe.size() && probe.mid(position - 1, n) == text;
    };
    if (probe.size() >= 19 && at(12, "PBrush")) {
        const qsizetype found = probe.indexOf("BM", 18);
        if (found < 0)
            return false;
        const qsizetype position = found + 1;
        if (probe.size() - found < 6)
            return false;
        const qsizetype start = header + position;
        if (start >= length)
            return false;
        const qint64 size = ReadLe32(probe, found + 2);
        picture = value.mid(start, qsizetype(qMin<qint64>(size, length - start)));
        return true;
    }
    if (probe.size() >= 20 && at(12, "Package")) {
        const qsizetype found = probe.indexOf("\xFF\xD8", 19);
        if (found < 0 || probe.size() - found < 4)
            return false;
        const qsizetype start = header + found + 1;
        if (start >= length)
            return false;
        const QByteArray rest = value.mid(start);
        const qsizetype end = rest.lastIndexOf("\xFF\xD9");
        if (end <= 1)
            return false;
        picture = rest.left(end + 2);
        return true;
    }
    return false;
}

QString CleanFileNamePart(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'/' || c == u'\\')
            out += u'_';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    }
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    return out;
}

// ---- TBlob2FileDataWriter ----

TBlob2FileDataWriter::TBlob2FileDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

TBlob2FileDataWriter::~TBlob2FileDataWriter() = default;

TBlob2FileWriterProperties *TBlob2FileDataWriter::BlobProperties()
{
    return static_cast<TBlob2FileWriterProperties *>(Properties());
}

TDataWriterProperties *TBlob2FileDataWriter::CreateProperties()
{
    return new TBlob2FileWriterProperties();
}

// The writer names its files itself: there is no output file of the object.
void TBlob2FileDataWriter::OpenFile(const QString &, TDataSet *) {}
void TBlob2FileDataWriter::CloseFile() {}

void TBlob2FileDataWriter::BeginExport(TDataSet *dataSet)
{
    TBlob2FileWriterProperties *props = BlobProperties();
    m_rowIndex = 0;
    m_fields.clear();
    const TBlob2FileExportedFields *listed = props->Fields();
    if (listed->Count() > 0) {
        for (int i = 0; i < listed->Count(); ++i) {
            const QString name = listed->GetItem(i)->FieldName;
            TField *found = nullptr;
            for (int f = 0; f < dataSet->FieldCount() && !found; ++f)
                if (dataSet->Field(f)->FieldName.compare(name, Qt::CaseInsensitive) == 0)
                    found = dataSet->Field(f);
            if (!found)
                throw EDataWriterError(QStringLiteral("Field '%1' not found").arg(name));
            m_fields.push_back(found);
        }
    } else {
        for (int f = 0; f < dataSet->FieldCount(); ++f)
            if (dataSet->Field(f)->IsBlob())
                m_fields.push_back(dataSet->Field(f));
    }
    const QString dir = props->ExportDir.isEmpty() ? QDir::currentPath() : props->ExportDir;
    if (!QDir().mkpath(dir))
        throw EDataWriterError(QStringLiteral("Unable to create the folder '%1'.").arg(dir));
    m_folder = QFileInfo(dir).canonicalFilePath();
    if (m_folder.isEmpty())
        throw EDataWriterError(QStringLiteral("Unable to create the folder '%1'.").arg(dir));
    m_fileCount = 0;
    if (!m_work)
        m_work = std::make_unique<TWorkingFolder>();
    QString table = CleanFileNamePart(props->TableName);
    m_work->Open(m_folder + QLatin1Char('/') + (table.isEmpty() ? QStringLiteral("blobs") : table)
                 + QStringLiteral(".blobs"));
}

void TBlob2FileDataWriter::Completed()
{
    // The files were moved in place one by one; their data reaches the disk once.
    if (m_work)
        m_work->SyncTargetFileSystem();
}

void TBlob2FileDataWriter::EndExport()
{
    if (m_work)
        m_work->Discard();
}

QString TBlob2FileDataWriter::BuildFileName(const TField *field)
{
    const TBlob2FileWriterProperties *props = BlobProperties();
    const QString fieldName = CleanFileNamePart(field->FieldName);
    QString name = props->FileNameTemplate;
    name.replace(QStringLiteral("{field_name}"), fieldName, Qt::CaseInsensitive);
    name.replace(QStringLiteral("{table_name}"), CleanFileNamePart(props->TableName),
                 Qt::CaseInsensitive);
    name.replace(QStringLiteral("{row_index}"), QString::number(m_rowIndex), Qt::CaseInsensitive);
    if (name.isEmpty())
        name = fieldName + QString::number(m_rowIndex);
    return name;
}

QString TBlob2FileDataWriter::CheckedPath(const QString &name) const
{
    // The name is relative to the folder; the result must lie inside it, also after links,
    // and that is checked before any missing folder on the way is made.
    const QString path = QDir::cleanPath(m_folder + QLatin1Char('/') + name);
    const QString inside = m_folder == QLatin1String("/") ? m_folder : m_folder + u'/';
    auto outside = [&] {
        return EDataWriterError(
            QStringLiteral("The file name '%1' leads outside the export folder '%2'.")
                .arg(name, m_folder));
    };
    if (!path.startsWith(inside) || QFileInfo(path).fileName().isEmpty())
        throw outside();
    auto isInside = [&](const QString &folder) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        return real == m_folder || real.startsWith(inside);
    };
    const QString parent = QFileInfo(path).path();
    QString existing = parent;
    while (!QFileInfo::exists(existing))
        existing = QFileInfo(existing).path();
    if (!isInside(existing))
        throw outside();
    if (!QDir().mkpath(parent))
        throw EDataWriterError(QStringLiteral("Unable to create the folder '%1'.").arg(parent));
    if (!isInside(parent))
        throw outside();
    return path;
}

void TBlob2FileDataWriter::WriteFile(const QString &path, const QString &name,
                                     const QByteArray &bytes) const
{
    // Created exclusively in the working folder; messages name the file's own name.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            throw EDataWriterError(QStringLiteral("File '%1' already exists!").arg(name));
        throw EDataWriterError(QStringLiteral("Unable to create the file '%1'. %2")
                                   .arg(name, SystemErrorText(errno)));
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());
            throw EDataWriterError(QStringLiteral("Unable to write the file '%1'. %2")
                                       .arg(name, SystemErrorText(error)));
        }
        done += n;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        throw EDataWriterError(QStringLiteral("Unable to write the file '%1'. %2")
                                   .arg(name, SystemErrorText(error)));
    }
}

void TBlob2FileDataWriter::WriteRecord(TDataSet *)
{
    const TBlob2FileWriterProperties *props = BlobProperties();
    for (TField *field : m_fields) {
        const QString name = CheckedPath(BuildFileName(field));
        if (props->SkipNullValues && field->IsNull()) {
            // The value is gone: a file of an earlier run under its name goes too.
            if (props->OverwriteFiles) {
                const QString error = TryDeleteFile(name);
                if (!error.isEmpty())
                    throw EDataWriterError(error);
            }
            continue;
        }
        QByteArray bytes;
        if (!field->IsNull()) {
            if (field->IsBlob() || IsBinaryField(field)) {
                bytes = field->AsBytes();
                QByteArray picture;
                if (props->ExtractPicturesFromOleObjects && IsBinaryField(field)
                    && ExtractOlePicture(bytes, picture))
                    bytes = picture;
            } else {
                bytes = field->AsString().toUtf8();
            }
        }
        // Written aside and moved to its name whole; an older file goes only then.
        const QString work = QString::number(m_fileCount++);
        WriteFile(m_work->FilePath(work), name, bytes);
        try {
            m_work->CommitFile(work, name, props->OverwriteFiles);
        } catch (...) {
            ::unlink(QFile::encodeName(m_work->FilePath(work)).constData());
            throw;
        }
    }
    ++m_rowIndex;
}
