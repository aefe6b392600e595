/*
 * Holds the low-level pieces for writing Excel binary workbooks: a hash table over positions,
 * three lists that use it, a growing little-endian byte buffer, and the conversion of text to one
 * or two bytes per character. The table stores no keys, only hashes and positions, and asks the
 * owning list for a key through a callback. So a list must store an item before it adds the
 * position to the table, and must clear both together. Positions start at 0 and have no gaps.
 */
#include "writers/xls/XLSSupport.h"

#include "core/system/CoreExceptions.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace Xls {

// ---- CRC-32 ----

namespace {

const std::array<quint32, 256> &CrcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            // Eight shift steps are worked out ahead for each byte value, so that Crc32Update
            // needs one lookup per byte.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

// Takes and returns the running value without inverting it at either end, so data can be passed in
// several calls. A count of 0 returns crc as it came.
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
    // The slot count is a power of two, at least 16, so that a probe can wrap with a mask: 100
    // buckets give 7 bits and 128 slots.
    m_bits = 4;
    while ((size_t(1) << m_bits) < size_t(bucketCount))
        ++m_bits;
    m_slots.assign(size_t(1) << m_bits, TSlot{});
}

quint32 THashTable::Hash(QByteArrayView key) const
{
    // Keys are hashed over their length modulo 65536, as the format's tables always did.
    const qsizetype n = key.size() % 65536;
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

void THashTable::Grow()
{
    // Positions are put back in their order, so the first of equal keys stays the first met.
    std::vector<quint32> hashOf(static_cast<size_t>(m_count));
    // The saved hashes are reused, so the owner is not asked for keys here. This needs the
    // positions to be exactly 0 to m_count - 1.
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

void THashTable::AddItem(qsizetype position)
{
    // At most half of the slots are filled: with 16 slots, the ninth item makes 18 > 16 and
    // doubles the table. The free slots are what ends the probe loops here and in Find.
    if (size_t(m_count + 1) * 2 > m_slots.size())
        Grow();
    char buffer[16];
    const quint32 hash = Hash(m_keyOf(m_owner, position, buffer));
    const size_t mask = m_slots.size() - 1;
    size_t i = SlotOf(hash);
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
    for (size_t i = SlotOf(hash); m_slots[i].Position >= 0; i = (i + 1) & mask) {
        const TSlot &s = m_slots[i];
        // The key is fetched only when the full hash agrees. Equal keys lie on the same probe path
        // in the order they were added, so the first one added is returned.
        if (s.Hash == hash && m_keyOf(m_owner, s.Position, buffer) == key)
            return s.Position;
    }
    return -1;
}

void THashTable::Clear()
{
    // The slots are emptied, but the size the table has grown to is kept.
    m_slots.assign(m_slots.size(), TSlot{});
    m_count = 0;
}

// ---- THashedList ----

THashedList::THashedList(int bucketCount, THashKind kind, TItemKey itemKey)
    : m_itemKey(itemKey), m_table(bucketCount, kind, &THashedList::KeyOf, this)
{
}

QByteArrayView THashedList::KeyOf(const void *owner, qsizetype position, char *buffer)
{
    const auto *self = static_cast<const THashedList *>(owner);
    return self->m_itemKey(self->m_items[size_t(position)], buffer);
}

// Equal keys are not refused: each call takes a new position, and Find goes on returning the
// earliest item.
qsizetype THashedList::Add(void *item)
{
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
    // Only the pointers are dropped; the items themselves are not deleted.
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
    // m_ends holds the end offset of each string in m_bytes. After "ab", "" and "cde" it is 2, 2,
    // 5, so position 1 is empty and position 2 is the 3 bytes from offset 2.
    const qint64 start = position > 0 ? m_ends[size_t(position - 1)] : 0;
    return QByteArrayView(m_bytes.constData() + start, m_ends[size_t(position)] - start);
}

// Returns the position of an equal string if there is one, so a new string is the only case in
// which the result equals the old count.
quint32 TByteStringSet::Add(QByteArrayView text)
{
    const qsizetype found = m_table.Find(text);
    if (found >= 0)
        return quint32(found);
    // The bytes and their end must be in place before AddItem, which reads the key back through
    // Get.
    m_bytes.append(text);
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
    // Writing inside the data overwrites it, and the buffer grows only by the part that passes its
    // end.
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
    std::memcpy(&bits, &value, 8);
    const quint64 le = qToLittleEndian(bits);
    Write(&le, 8);
}

// Overwrites bytes that were already written and leaves the write position alone; position + 2
// must not pass the end of the data.
void TEasyStream::PatchWord(qint64 position, quint16 value)
{
    qToLittleEndian(value, m_data.data() + position);
}

void TEasyStream::PatchDWord(qint64 position, quint32 value)
{
    qToLittleEndian(value, m_data.data() + position);
}

// ---- Strings ----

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

// Uses one byte per character if all fit, and otherwise two for every character, with option
// telling which. "Aé" takes 2 bytes, and "A€" takes 4 because the euro sign is above 0xFF. An
// empty text counts as one-byte.
QByteArray BiffCharacters(QStringView text, quint8 &option)
{
    if (!IsCompressible(text)) {
        option = 0x01;
        return WideToBytes(text);
    }
    option = 0x00;
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = char(text[i].unicode());
    return bytes;
}

} // namespace Xls
