/*
 * Provides the hash index, byte stream, record reader and string encodings on which workbook data
 * is built. The hash table stores only positions and hashes and calls back into its owning list
 * for key bytes, so a list stores an item before indexing it and clears both together. The record
 * reader fills one reused stream body from the source file stream. The text functions convert
 * between UTF-16 text and little-endian or one-byte forms, and the attribute functions share one
 * walker over marked entries.
 */
#include "writers/xls/support/XLSSupport.h"

#include "core/system/CoreExceptions.h"
#include "writers/xls/cfb/CFile.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace Xls {

// ---- CRC-32 ----

namespace {

const std::array<quint32, 256> &CrcTable()
{
    // Built once, on the first call. Each entry is the result of shifting one byte value through
    // eight steps: 0x80 shifts down to 1 in seven, and the eighth gives 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

// Without inversions, calls can be chained: feeding one block and then another from the returned
// value equals feeding both at once. A count of 0 returns crc unchanged.
quint32 Crc32Update(quint32 crc, const void *data, qsizetype count)
{
    const auto &table = CrcTable();
    const auto *p = static_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < count; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// ---- THashTable ----

THashTable::THashTable(int bucketCount, THashKind kind, TKeyOf keyOf, const void *owner)
    : m_kind(kind), m_keyOf(keyOf), m_owner(owner)
{
    if (bucketCount <= 0)
        throw Exception(QStringLiteral("Bad hash table size !"));
    // The size is a power of two, so a mask can wrap the probing, and at least 16 slots. A
    // bucketCount of 100 gives 7 bits, 128 slots.
    m_bits = 4;
    while ((size_t(1) << m_bits) < size_t(bucketCount))
        ++m_bits;
    m_slots.assign(size_t(1) << m_bits, TSlot{});
}

quint32 THashTable::Hash(QByteArrayView key) const
{
    // Keys are hashed over their length modulo 65536, as the format's tables always did.
    const qsizetype n = key.size() % 65536;
    // The additive hash ignores byte order, so "ab" and "ba" collide; lookups stay right because
    // Find compares the keys themselves. Both CRC kinds take the path below.
    if (m_kind == hkAdditive) {
        quint32 h = 0;
        for (qsizetype i = 0; i < n; ++i)
            h += quint8(key[i]);
        return h;
    }
    return Crc32Update(0x0FFFFFFFu, key.data(), n);
}

size_t THashTable::SlotOf(quint32 hash) const
{
    // Fibonacci spreading, so that the additive hash's small values use the whole table too.
    return size_t((hash * 0x9E3779B1u) >> (32 - m_bits));
}

// Doubles the table from the stored hashes, without asking the owner for keys again. Positions
// index hashOf directly, so they must be exactly 0 to m_count - 1.
void THashTable::Grow()
{
    // Positions are put back in their order, so the first of equal keys stays the first met.
    std::vector<quint32> hashOf(static_cast<size_t>(m_count));
    for (const TSlot &s : m_slots)
        if (s.Position >= 0)
            hashOf[size_t(s.Position)] = s.Hash;
    ++m_bits;
    m_slots.assign(size_t(1) << m_bits, TSlot{});
    const size_t mask = m_slots.size() - 1;
    for (qsizetype p = 0; p < m_count; ++p) {
        size_t i = SlotOf(hashOf[size_t(p)]);
        while (m_slots[i].Position >= 0)
            i = (i + 1) & mask;
        m_slots[i] = TSlot{hashOf[size_t(p)], qint32(p)};
    }
}

// The owner must already hold the item, because its key is fetched here. Positions must arrive as
// 0, 1, 2 and so on, since Grow relies on it.
void THashTable::AddItem(qsizetype position)
{
    // Keeps the table at most half full: with 16 slots the ninth item makes it grow to 32. The
    // free slots are what ends the probing loops. Growing must come before the slot is chosen, as
    // SlotOf depends on m_bits.
    if (size_t(m_count + 1) * 2 > m_slots.size())
        Grow();
    char buffer[16];
    const quint32 hash = Hash(m_keyOf(m_owner, position, buffer));
    const size_t mask = m_slots.size() - 1;
    size_t i = SlotOf(hash);
    // Keys are not compared, so a duplicate lands further along the probe path than the earlier
    // one, and Find meets the earlier one first.
    while (m_slots[i].Position >= 0)
        i = (i + 1) & mask;
    m_slots[i] = TSlot{hash, qint32(position)};
    ++m_count;
}

qsizetype THashTable::Find(QByteArrayView key) const
{
    const quint32 hash = Hash(key);
    const size_t mask = m_slots.size() - 1;
    char buffer[16];
    // An empty slot proves the key absent, because single entries are never removed and so leave
    // no gaps in a probe path.
    for (size_t i = SlotOf(hash); m_slots[i].Position >= 0; i = (i + 1) & mask) {
        const TSlot &s = m_slots[i];
        // Comparing hashes first saves most callbacks to the owner; the key comparison then
        // settles collisions.
        if (s.Hash == hash && m_keyOf(m_owner, s.Position, buffer) == key)
            return s.Position;
    }
    return -1;
}

void THashTable::Clear()
{
    // Keeps the grown size, so refilling the table does not have to grow it again.
    m_slots.assign(m_slots.size(), TSlot{});
    m_count = 0;
}

// ---- THashedList ----

THashedList::THashedList(int bucketCount, THashKind kind, TItemKey itemKey)
    : m_itemKey(itemKey), m_table(bucketCount, kind, &THashedList::KeyOf, this)
{
}

// Adapts the table's callback to the item callback. The table was given this list's address as
// owner, so it works only while the list stays at that address.
QByteArrayView THashedList::KeyOf(const void *owner, qsizetype position, char *buffer)
{
    const auto *self = static_cast<const THashedList *>(owner);
    return self->m_itemKey(self->m_items[size_t(position)], buffer);
}

qsizetype THashedList::Add(void *item)
{
    // The item goes in first because AddItem calls KeyOf, which reads m_items at this position.
    m_items.push_back(item);
    const qsizetype position = qsizetype(m_items.size()) - 1;
    m_table.AddItem(position);
    return position;
}

qsizetype THashedList::IndexOf(QByteArrayView key) const
{
    return m_table.Find(key);
}

void *THashedList::Find(QByteArrayView key) const
{
    const qsizetype p = m_table.Find(key);
    return p < 0 ? nullptr : m_items[size_t(p)];
}

void THashedList::Clear()
{
    // Drops the pointers without deleting the items. The table must be cleared too, or it would
    // answer positions that no longer exist.
    m_items.clear();
    m_table.Clear();
}

// ---- THashedStringList ----

THashedStringList::THashedStringList(int bucketCount, THashKind kind)
    : m_table(bucketCount, kind, &THashedStringList::KeyOf, this)
{
}

QByteArrayView THashedStringList::KeyOf(const void *owner, qsizetype position, char *)
{
    return static_cast<const THashedStringList *>(owner)->m_strings.at(position);
}

qsizetype THashedStringList::Add(const QByteArray &text)
{
    m_strings.append(text);
    m_table.AddItem(m_strings.size() - 1);
    return m_strings.size() - 1;
}

qsizetype THashedStringList::IndexOf(QByteArrayView text) const
{
    return m_table.Find(text);
}

void THashedStringList::Clear()
{
    m_strings.clear();
    m_table.Clear();
}

// ---- TByteStringSet ----

TByteStringSet::TByteStringSet() : m_table(4096, hkCrc, &TByteStringSet::KeyOf, this) {}

QByteArrayView TByteStringSet::KeyOf(const void *owner, qsizetype position, char *)
{
    return static_cast<const TByteStringSet *>(owner)->Get(position);
}

QByteArrayView TByteStringSet::Get(qsizetype position) const
{
    // A string starts where the previous one ends: after "ab" and "c", m_ends is 2, 3 and position
    // 1 is one byte at offset 2. The view points into m_bytes, so a later Add may invalidate it.
    const qint64 start = position > 0 ? m_ends[size_t(position - 1)] : 0;
    return QByteArrayView(m_bytes.constData() + start, m_ends[size_t(position)] - start);
}

quint32 TByteStringSet::Add(QByteArrayView text)
{
    // Looking up first keeps the strings unique, so a number once given stays with its text.
    const qsizetype found = m_table.Find(text);
    if (found >= 0)
        return quint32(found);
    m_bytes.append(text);
    // The end must be recorded before indexing: Count() comes from m_ends, and the key callback
    // reads the new string through it.
    m_ends.push_back(m_bytes.size());
    m_table.AddItem(Count() - 1);
    return quint32(Count() - 1);
}

qsizetype TByteStringSet::IndexOf(QByteArrayView text) const
{
    return m_table.Find(text);
}

// ---- TEasyStream ----

void TEasyStream::Clear()
{
    m_data.clear();
    m_position = 0;
}

void TEasyStream::Write(const void *data, qint64 count)
{
    if (count <= 0)
        return;
    // Writes over existing bytes and grows only for what passes the end: 4 bytes at position 8 of
    // a 10-byte stream make it 12 long.
    const qint64 end = m_position + count;
    if (end > m_data.size())
        m_data.resize(qsizetype(end));
    std::memcpy(m_data.data() + m_position, data, size_t(count));
    m_position = end;
}

void TEasyStream::WriteWordValue(quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    Write(&le, 2);
}

void TEasyStream::WriteDWordValue(quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    Write(&le, 4);
}

void TEasyStream::WriteDoubleValue(double value)
{
    quint64 bits;
    // The bits are copied into an integer so that the byte order can be changed without touching
    // the value as a double.
    std::memcpy(&bits, &value, 8);
    const quint64 le = qToLittleEndian(bits);
    Write(&le, 8);
}

void TEasyStream::SetSize(qint64 size)
{
    m_data.resize(qsizetype(size));
}

void TEasyStream::PatchWord(qint64 position, quint16 value)
{
    // Does not grow the stream: both bytes at position must already exist. PatchDWord needs four.
    qToLittleEndian(value, m_data.data() + position);
}

void TEasyStream::PatchDWord(qint64 position, quint32 value)
{
    qToLittleEndian(value, m_data.data() + position);
}

// ---- TBIFFStream ----

TBIFFStream::TBIFFStream(TCFileStream &source) : m_source(source) {}

bool TBIFFStream::ReadRecord()
{
    char header[4];
    const qint64 got = m_source.Read(header, 4);
    // A header cut after 2 or 3 bytes still yields its type, although the record is reported as
    // not read.
    if (got >= 2)
        m_record.Type = qFromLittleEndian<quint16>(header);
    if (got < 4)
        return false;
    const quint16 length = qFromLittleEndian<quint16>(header + 2);
    TEasyStream &body = m_record.Body;
    // Memory() is only filled, not extended, so the body gets its size first. The read bypasses
    // Write, so the position stays 0.
    body.SetSize(length);
    body.SetPosition(0);
    return length == 0 || m_source.Read(body.Memory(), length) == length;
}

// Peeks by reading and moving back, also when the read fails. The result is an int so that -1
// stays distinct from type 0xFFFF.
int TBIFFStream::NextType()
{
    const qint64 at = m_source.Position();
    quint16 type = 0;
    const bool read = m_source.ReadWord(&type);
    m_source.SetPosition(at);
    return read ? type : -1;
}

qint64 TBIFFStream::Position() const
{
    return m_source.Position();
}

qint64 TBIFFStream::Size() const
{
    return m_source.Size();
}

void TBIFFStream::Rewind()
{
    m_source.SetPosition(0);
}

// ---- Texts ----

bool IsCompressible(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

QByteArray WideToBytes(QStringView text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    return bytes;
}

QString BytesToWide(QByteArrayView bytes)
{
    // Halving the size drops an odd last byte, so the loop never reads past the input.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = qFromLittleEndian<quint16>(bytes.data() + 2 * i);
    return text;
}

QByteArray WidenBytes(QByteArrayView bytes)
{
    // The buffer starts as zeros, so only the even offsets, the low bytes, need writing.
    QByteArray wide(bytes.size() * 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        wide[2 * i] = bytes[i];
    return wide;
}

void AppendBiffStringBytes(QByteArray &out, QStringView text)
{
    // One character above 0xFF makes the whole text two-byte. U+00E9 alone is stored as 00 E9,
    // U+0141 as 01 41 01.
    const bool compressible = IsCompressible(text);
    const qsizetype start = out.size();
    out.resize(start + 1 + text.size() * (compressible ? 1 : 2));
    // Taken after the resize, which may move the buffer.
    char *p = out.data() + start;
    *p++ = compressible ? 0x00 : 0x01;
    if (compressible) {
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = char(text[i].unicode());
    } else {
        for (qsizetype i = 0; i < text.size(); ++i)
            qToLittleEndian<quint16>(text[i].unicode(), p + 2 * i);
    }
}

QByteArray ToBiffStringBytes(QStringView text)
{
    QByteArray bytes;
    AppendBiffStringBytes(bytes, text);
    return bytes;
}

QString FlaggedBytesToWide(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    const QByteArrayView characters = bytes.sliced(1);
    // Latin-1 maps each byte to the unit of the same value, the exact reverse of the one-byte
    // form.
    return (bytes[0] & 0x01) ? BytesToWide(characters)
                             : QString::fromLatin1(characters.data(), characters.size());
}

QByteArray AnsiToUTF16Bytes(QByteArrayView text)
{
    return WideToBytes(QString::fromLocal8Bit(text));
}

QByteArray UTF16BytesToAnsi(QByteArrayView bytes)
{
    return BytesToWide(bytes).toLocal8Bit();
}

QString WideQuotedStr(const QString &text, QChar quote)
{
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added; otherwise the enclosing pair would
    // be doubled too.
    quoted.replace(quote, QString(2, quote));
    return quote + quoted + quote;
}

// ---- Attribute strings ----

namespace {

constexpr char kMark = char(0xFF);

/// Where the entry of \a key starts in \a attributes and where it ends (after its closing
/// mark, or -1 when it is not closed); false when there is none. Entries are walked from the
/// start, so a value that reads like a key is never taken for one.
bool FindEntry(QByteArrayView attributes, QByteArrayView key, qsizetype &start, qsizetype &end)
{
    qsizetype at = 0;
    while (at < attributes.size() && attributes[at] == kMark) {
        const qsizetype keyEnd = attributes.indexOf(kMark, at + 1);
        if (keyEnd < 0)
            return false;   // a key without its value: no entry
        const qsizetype valueEnd = attributes.indexOf(kMark, keyEnd + 1);
        // The key is compared before the missing closing mark is acted on, so callers can tell an
        // unclosed entry (end is -1) from an absent one.
        if (attributes.sliced(at + 1, keyEnd - at - 1) == key) {
            start = at;
            end = valueEnd < 0 ? -1 : valueEnd + 1;
            return true;
        }
        if (valueEnd < 0)
            return false;
        at = valueEnd + 1;
    }
    return false;
}

} // namespace

QByteArray SetAttribute(QByteArrayView attributes, QByteArrayView key, QByteArrayView value)
{
    // An empty value leaves entry empty, so the same joins below remove an existing entry or
    // append nothing.
    QByteArray entry;
    if (!value.isEmpty())
        entry.append(kMark).append(key).append(kMark).append(value).append(kMark);
    qsizetype start = 0, end = 0;
    if (!FindEntry(attributes, key, start, end))
        return attributes.toByteArray() + entry;
    if (end < 0)
        return QByteArray();
    return attributes.first(start).toByteArray() + entry + attributes.sliced(end).toByteArray();
}

QByteArray GetAttribute(QByteArrayView attributes, QByteArrayView key)
{
    qsizetype start = 0, end = 0;
    if (!FindEntry(attributes, key, start, end) || end < 0)
        return QByteArray();
    // Skips the opening mark, the key and its mark. For key "ab" and value "xyz" at start 0, end
    // is 8, the value begins at 4 and is 8 - 1 - 4 = 3 bytes long.
    const qsizetype value = start + 1 + key.size() + 1;
    return attributes.sliced(value, end - 1 - value).toByteArray();
}

} // namespace Xls
