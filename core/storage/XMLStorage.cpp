/*
 * Saves and loads a settings tree as XML by turning the key and value calls of the base storage
 * into calls on a TXMLWriter or TXMLReader. Either object exists only while its stream method
 * runs, so the key and value methods work only from within Save, Load or AfterParse and raise
 * EStorageError elsewhere. A load parses the whole input before Load asks for the first value,
 * while a save passes values to the writer as Save produces them. The file methods wrap the stream
 * methods.
 */
#include "core/storage/XMLStorage.h"

#include "core/storage/XMLReaderWriter.h"
#include "core/system/SystemFunx.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

/// Clears a unique_ptr member when the scope ends, however it ends.
template <class T>
struct TResetOnExit
{
    std::unique_ptr<T> &Ptr;
    ~TResetOnExit() { Ptr.reset(); }
};

} // namespace

TXMLStorage::TXMLStorage(QObject *parent) : TBaseStorage(parent) {}

TXMLStorage::~TXMLStorage() = default;

TXMLReader *TXMLStorage::Reader() const
{
    if (!m_reader)
        throw EStorageError(QStringLiteral("Internal error: the storage is not loading."));
    return m_reader.get();
}

TXMLWriter *TXMLStorage::Writer() const
{
    if (!m_writer)
        throw EStorageError(QStringLiteral("Internal error: the storage is not saving."));
    return m_writer.get();
}

// Only a failed read is turned into EStorageError here; parse errors from LoadFromStream reach the
// caller with their own type.
void TXMLStorage::LoadFromFile(const QString &fileName)
{
    QByteArray bytes;
    try {
        bytes = ReadBoundedFile(fileName, MaxReadFileSize, AbortCheck);
    } catch (const EOSError &e) {
        throw EStorageError(e.Message());
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Clears the name even when the load throws, so a later LoadFromStream on another stream does
    // not report this file in its messages.
    struct TNameOnExit
    {
        QString &Name;
        ~TNameOnExit() { Name.clear(); }
    } clearName{m_sourceName};
    m_sourceName = fileName;
    LoadFromStream(&buffer);
}

void TXMLStorage::SaveToFile(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw EStorageError(QStringLiteral("Cannot create the folder \"%1\" for the file \"%2\".")
                                .arg(folder, fileName));
    // QSaveFile collects the output apart from the target and replaces it only in commit(), so a
    // save that fails midway leaves the previous file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EStorageError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(fileName, file.errorString()));
    try {
        SaveToStream(&file);
    } catch (const Exception &e) {
        file.cancelWriting();
        throw EStorageError(QStringLiteral("Cannot save the file \"%1\". %2")
                                .arg(fileName, e.Message()));
    }
    if (!file.commit())
        throw EStorageError(QStringLiteral("Cannot save the file \"%1\". %2")
                                .arg(fileName, file.errorString()));
}

void TXMLStorage::LoadFromStream(QIODevice *stream)
{
    m_reader = std::make_unique<TXMLReader>(stream);
    if (!m_sourceName.isEmpty())
        m_reader->SourceName = m_sourceName;
    // Declared before Parse so that a parse error, an abort or an exception in Load also drops the
    // reader, which holds a pointer to the caller's stream.
    TResetOnExit<TXMLReader> reset{m_reader};
    m_reader->Parse();
    if (AbortCheck && AbortCheck())
        throw EAbort();
    AfterParse(m_reader.get());
    Load();
}

void TXMLStorage::SaveToStream(QIODevice *stream)
{
    m_writer = std::make_unique<TXMLWriter>(stream);
    TResetOnExit<TXMLWriter> reset{m_writer};
    m_writer->Indent = Indent;
    m_writer->Start();
    Save();
    m_writer->Finish();
}

void TXMLStorage::AfterParse(TXMLReader *) {}

void TXMLStorage::BeginWriteKey(const QString &name) { Writer()->BeginKey(name); }

void TXMLStorage::EndWriteKey(const QString &) { Writer()->EndKey(); }

bool TXMLStorage::BeginReadKey(const QString &name) { return Reader()->EnterKey(name); }

void TXMLStorage::EndReadKey() { Reader()->LeaveKey(); }

void TXMLStorage::WriteInteger(const QString &name, qint64 value)
{
    Writer()->WriteValue(name, QString::number(value));
}

void TXMLStorage::WriteFloat(const QString &name, double value)
{
    Writer()->WriteValue(name, FloatToStorageText(value));
}

void TXMLStorage::WriteString(const QString &name, const QString &value)
{
    Writer()->WriteValue(name, value);
}

// An element without text counts as 0 and as found. Text such as " 42 " gives 42, while "4.5" or a
// number beyond 64 bits returns false and leaves the caller's value untouched, so a default set
// beforehand survives.
bool TXMLStorage::ReadInteger(const QString &name, qint64 &value)
{
    QString text;
    bool noText = false;
    if (!Reader()->ReadValue(name, text, noText))
        return false;
    if (noText) {
        value = 0;
        return true;
    }
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok)
        value = v;
    return ok;
}

bool TXMLStorage::ReadFloat(const QString &name, double &value)
{
    QString text;
    bool noText = false;
    if (!Reader()->ReadValue(name, text, noText))
        return false;
    if (noText) {
        value = 0.0;
        return true;
    }
    return StorageTextToFloat(text, value);
}

// An element without text still returns true, which tells a stored empty string from a missing
// one.
bool TXMLStorage::ReadString(const QString &name, QString &value)
{
    bool noText = false;
    return Reader()->ReadValue(name, value, noText);
}
