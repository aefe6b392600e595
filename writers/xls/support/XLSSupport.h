#pragma once

// Small building blocks of the workbook library: the CRC-32 the hash tables hash with, hash
// tables keyed by byte strings (a list with a position index, a list of strings), a memory
// stream with typed little-endian helpers, the record reader of a "Workbook" stream, the byte
// forms of workbook strings, a key/value attribute string and the quoting of texts.
//
// The hash tables grow: the bucket count given at creation is only where they start, so a
// table of a million keys stays as fast as one of a hundred. Equal keys keep the first-found
// rule: a lookup answers the earliest of them.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

namespace Xls {

class TCFileStream;

/// CRC-32 of ISO 3309 (the reflected form), continued from \a crc over \a count bytes; no
/// inversion before or after.
quint32 Crc32Update(quint32 crc, const void *data, qsizetype count);

/// How a hash table hashes its keys: 0 and 2 CRC-32, 1 the sum of the bytes.
enum THashKind : quint8 { hkCrc = 0, hkAdditive = 1, hkCrc2 = 2 };

/// An index of positions (0, 1, 2, ...) by key. The owner answers the key of a position
/// through the key callback; the table keeps only positions and their hashes.
class THashTable
{
public:
    /// Key of \a position; \a buffer (at least 16 bytes) may hold the key's bytes.
    using TKeyOf = QByteArrayView (*)(const void *owner, qsizetype position, char *buffer);

    /// \a bucketCount is the starting size; 0 raises "Bad hash table size !".
    THashTable(int bucketCount, THashKind kind, TKeyOf keyOf, const void *owner);

    /// Indexes \a position under its key.
    void AddItem(qsizetype position);
    /// The first position indexed under \a key, or -1.
    qsizetype Find(QByteArrayView key) const;
    void Clear();

    quint32 Hash(QByteArrayView key) const;

private:
    struct TSlot
    {
        quint32 Hash = 0;
        qint32 Position = -1;   ///< -1: empty
    };
    void Grow();
    size_t SlotOf(quint32 hash) const;

    std::vector<TSlot> m_slots;
    unsigned m_bits = 0;
    qsizetype m_count = 0;
    THashKind m_kind;
    TKeyOf m_keyOf;
    const void *m_owner;
};

/// A list of items with an index by key; the items are the caller's (not owned).
class THashedList
{
public:
    /// Key of \a item; \a buffer (16 bytes) may hold the key's bytes.
    using TItemKey = QByteArrayView (*)(const void *item, char *buffer);

    THashedList(int bucketCount, THashKind kind, TItemKey itemKey);

    /// Appends \a item and indexes it; answers its position.
    qsizetype Add(void *item);
    void *Find(QByteArrayView key) const;
    qsizetype IndexOf(QByteArrayView key) const;
    qsizetype Count() const { return qsizetype(m_items.size()); }
    void *Items(qsizetype position) const { return m_items[size_t(position)]; }
    void Clear();

private:
    static QByteArrayView KeyOf(const void *owner, qsizetype position, char *buffer);

    std::vector<void *> m_items;
    TItemKey m_itemKey;
    THashTable m_table;
};

/// An unsorted list of byte strings (duplicates allowed) with an index by content.
class THashedStringList
{
public:
    explicit THashedStringList(int bucketCount, THashKind kind = hkCrc);

    qsizetype Add(const QByteArray &text);
    /// Position of the first string equal to \a text, or -1.
    qsizetype IndexOf(QByteArrayView text) const;
    qsizetype Count() const { return m_strings.size(); }
    const QByteArray &Get(qsizetype position) const { return m_strings.at(position); }
    void Clear();

private:
    static QByteArrayView KeyOf(const void *owner, qsizetype position, char *buffer);

    QList<QByteArray> m_strings;
    THashTable m_table;
};

/// A set of byte strings numbered in the order they were first added, kept in one block of
/// memory (no allocation per string): the shared texts of a workbook, which may number
/// hundreds of thousands.
class TByteStringSet
{
public:
    TByteStringSet();

    /// The number of \a text, added as the next one when new.
    quint32 Add(QByteArrayView text);
    /// The number of \a text, or -1.
    qsizetype IndexOf(QByteArrayView text) const;
    qsizetype Count() const { return qsizetype(m_ends.size()); }
    QByteArrayView Get(qsizetype position) const;

private:
    static QByteArrayView KeyOf(const void *owner, qsizetype position, char *buffer);

    QByteArray m_bytes;
    std::vector<qint64> m_ends;   ///< where each string ends in m_bytes
    THashTable m_table;
};

/// A growing memory stream: record bodies and drawing data are built in it.
class TEasyStream
{
public:
    qint64 Position() const { return m_position; }
    qint64 Size() const { return m_data.size(); }
    void SetPosition(qint64 position) { m_position = position; }
    const QByteArray &Data() const { return m_data; }
    void Clear();

    void Write(const void *data, qint64 count);
    void WriteBytes(QByteArrayView bytes) { Write(bytes.data(), bytes.size()); }
    void WriteByteValue(quint8 value) { Write(&value, 1); }
    void WriteWordValue(quint16 value);
    void WriteDWordValue(quint32 value);
    void WriteDoubleValue(double value);
    /// Makes the stream \a size bytes long (bytes beyond the old end are undefined) and keeps
    /// the position; Memory() then gives the bytes to fill.
    void SetSize(qint64 size);
    char *Memory() { return m_data.data(); }
    /// Writes \a value over the 16 (32) bits at \a position, keeping the position.
    void PatchWord(qint64 position, quint16 value);
    void PatchDWord(qint64 position, quint32 value);

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

/// One record of a "Workbook" stream: its type and its body, positioned at 0.
struct TBIFFRecord
{
    quint16 Type = 0;
    TEasyStream Body;
};

/// Reads the records of a "Workbook" stream one after another: a 16-bit type, a 16-bit length
/// and that many bytes of body, little-endian. The body's memory is reused from record to
/// record, so a record that must outlive the next read is copied (Data() shares cheaply).
class TBIFFStream
{
public:
    explicit TBIFFStream(TCFileStream &source);

    /// Reads the next record into Record(); true when the whole record was read. At the end,
    /// or when the stream ends inside the record, false: the type is kept when it was read.
    bool ReadRecord();
    /// The type of the record after the current one, without reading it; -1 at the end.
    int NextType();
    const TBIFFRecord &Record() const { return m_record; }

    qint64 Position() const;
    qint64 Size() const;
    /// Back to the stream's first record.
    void Rewind();

private:
    TCFileStream &m_source;
    TBIFFRecord m_record;
};

// ---- Texts ----
// A workbook string keeps its characters in one of two forms, told by bit 0 of an option
// byte before them: clear, one byte a character (the low byte of a UTF-16 unit below 256);
// set, UTF-16LE. The "ANSI" texts below are 8-bit texts in the locale's code set, which Qt
// takes as UTF-8 on Linux.

/// True when every UTF-16 unit of \a text is below 256: it can be stored one byte a unit.
bool IsCompressible(QStringView text);
/// The UTF-16LE bytes of \a text.
QByteArray WideToBytes(QStringView text);
/// The text of UTF-16LE \a bytes: half as many units (an odd last byte is left out).
QString BytesToWide(QByteArrayView bytes);
/// Each byte of \a bytes followed by a zero byte: 8-bit characters as UTF-16LE.
QByteArray WidenBytes(QByteArrayView bytes);
/// \a text as a workbook string without its count: the option byte, then one byte a
/// character when compressible (0x00), else UTF-16LE (0x01).
QByteArray ToBiffStringBytes(QStringView text);
/// ToBiffStringBytes appended to \a out.
void AppendBiffStringBytes(QByteArray &out, QStringView text);
/// The text of a workbook string's option byte and characters (ToBiffStringBytes's form):
/// bit 0 set, the rest as UTF-16LE; clear, the rest one byte a character. Empty input gives
/// an empty text.
QString FlaggedBytesToWide(QByteArrayView bytes);
/// ANSI \a text as UTF-16LE bytes, without a terminator; bytes that are no character of the
/// code set become U+FFFD.
QByteArray AnsiToUTF16Bytes(QByteArrayView text);
/// UTF-16LE \a bytes as ANSI text (an odd last byte is left out); a lone surrogate becomes
/// U+FFFD.
QByteArray UTF16BytesToAnsi(QByteArrayView bytes);

/// \a text between two \a quote characters, each \a quote inside doubled: a'b -> 'a''b'.
QString WideQuotedStr(const QString &text, QChar quote);

// ---- Attribute strings ----
// A sequence of entries, each the byte 0xFF, the key, 0xFF, the value and 0xFF. Keys and
// values hold no byte 0xFF. Entries are read one after another from the start (so a value
// that reads like a key is never taken for one); bytes that begin no entry end them.

/// \a attributes with the entry of \a key set to \a value (removed when \a value is empty):
/// an entry of \a key is replaced where it stands, else the new entry is appended. A string
/// whose entry of \a key lacks its closing 0xFF gives an empty result.
QByteArray SetAttribute(QByteArrayView attributes, QByteArrayView key, QByteArrayView value);
/// The value of the first entry of \a key; empty when there is none or it is not closed.
QByteArray GetAttribute(QByteArrayView attributes, QByteArrayView key);

} // namespace Xls
