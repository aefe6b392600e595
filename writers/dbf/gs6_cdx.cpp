/*
 * Stores compressed compound indexes: a directory tree at the start of the file maps tag names to
 * tag headers, and each tag is a B-tree of 512-byte pages. Key values pass through NormalizeKey
 * into a byte form that compares in key order, and FullKey pads them to the fixed length the page
 * writers need. Build writes a whole tree bottom-up from sorted keys, while WriteNode stores a
 * changed node and splits it when it overflows. The file object hands out page addresses, keeps
 * the directory in step with the open tags, and raises a change counter that tells other processes
 * their view is stale.
 */
#include "writers/dbf/gs6_cdx.h"

#include "writers/dbf/DiskFile.h"
#include "writers/dbf/gs6_dbsy.h"
#include "writers/dbf/gs6_sort.h"

#include <QFileInfo>

#include <bit>
#include <cstring>
#include <functional>

namespace Dbf {

namespace {

// A leaf page has 24 bytes of header, which leaves 512 - 24 = 488 for the entries and key bytes.
// An interior page has only 12, hence the 500 used wherever MaxKeys is computed. A tag header
// takes two pages.
constexpr int CdxPageBytes = 512;
constexpr int CdxHeaderBytes = 1024;
constexpr int CdxKeyArea = 488;
constexpr quint32 CdxNone = GSobjIndexKey::NoNeighbour;

/// How many leading bytes \a a and \a b share, not counting the trailing filler of either
/// (readers rebuild a key from the stored bytes of the one before it).
int CdxShared(const QByteArray &a, const QByteArray &b, int aFiller, int bFiller)
{
    // Leaving out the filler of both keys keeps the shared count plus the trailing count within
    // the key length, so the number of stored bytes cannot become negative. For "ABC" followed by
    // "ABD", both padded, the result is 2.
    const int n = int(std::min(a.size() - aFiller, b.size() - bFiller));
    int i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

QByteArray EncodeCdxNumber(double value)
{
    if (value == 0)
        value = 0;   // -0 is 0
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = char(quint8(bits >> (8 * (7 - i))));
    // Trailing zero bytes are filler. (Negative values keep their trailing 0xFF bytes: they
    // are part of the value, and readers fill with zero bytes.)
    while (!bytes.isEmpty() && bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

// Reverses EncodeCdxNumber. Bytes missing from a shortened key count as zero, so BF F0 is read as
// BFF0 followed by zeros, and clearing the top bit gives 1.0. A clear top bit marks a negative
// value, which is complemented back.
double DecodeCdxNumber(const QByteArray &raw)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | quint8(i < raw.size() ? raw[i] : 0);
    bits = (bits >> 63) ? bits & ~(quint64(1) << 63) : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- "GENERAL" collation ----

namespace {

// Weights by character code, 16 to a row.
constexpr quint8 kGeneralPrimary[256] = {
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x11, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
    0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
    0x27, 0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72,
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x28, 0x29, 0x2A, 0x2B, 0x2C,
    0x2D, 0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72,
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2E, 0x2F, 0x30, 0x31, 0x10,
    0x10, 0x10, 0x18, 0x32, 0x13, 0x33, 0x34, 0x35, 0x36, 0x37, 0x76, 0x18, 0x00, 0x10, 0x10, 0x10,
    0x10, 0x18, 0x18, 0x13, 0x13, 0x38, 0x1E, 0x1E, 0x39, 0x3A, 0x76, 0x18, 0x00, 0x10, 0x10, 0x7D,
    0x20, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x13, 0x45, 0x1E, 0x46, 0x47,
    0x48, 0x49, 0x58, 0x59, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x57, 0x4F, 0x13, 0x50, 0x51, 0x52, 0x53,
    0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x06, 0x62, 0x66, 0x66, 0x66, 0x66, 0x6A, 0x6A, 0x6A, 0x6A,
    0x65, 0x70, 0x72, 0x72, 0x72, 0x72, 0x72, 0x54, 0x81, 0x78, 0x78, 0x78, 0x78, 0x7D, 0x12, 0x0C,
    0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x06, 0x62, 0x66, 0x66, 0x66, 0x66, 0x6A, 0x6A, 0x6A, 0x6A,
    0x65, 0x70, 0x72, 0x72, 0x72, 0x72, 0x72, 0x55, 0x81, 0x78, 0x78, 0x78, 0x78, 0x7D, 0x12, 0x7D};

// Secondary codes, indexed like the primary weights. 0 adds nothing to the key, and 0x80 means the
// codes come from the expansion entry of the character's weight.
constexpr quint8 kGeneralSecondary[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20,
    0x00, 0x00, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20,
    0x00, 0x00, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x80, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x80, 0x00, 0x00, 0x24,
    0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x22, 0x21, 0x23, 0x25, 0x24, 0x26, 0x80, 0x27, 0x22, 0x21, 0x23, 0x24, 0x22, 0x21, 0x23, 0x24,
    0x00, 0x25, 0x22, 0x21, 0x23, 0x25, 0x24, 0x00, 0x00, 0x22, 0x21, 0x23, 0x24, 0x21, 0x80, 0x80,
    0x22, 0x21, 0x23, 0x25, 0x24, 0x26, 0x80, 0x27, 0x22, 0x21, 0x23, 0x24, 0x22, 0x21, 0x23, 0x24,
    0x00, 0x25, 0x22, 0x21, 0x23, 0x25, 0x24, 0x00, 0x00, 0x22, 0x21, 0x23, 0x24, 0x21, 0x80, 0x24};

/// A weight that stands for two letters: their primary weights and secondary codes.
struct TGeneralExpansion
{
    // A secondary code of 0 is skipped when the key is made, so an entry may add two primary
    // weights and no secondary byte.
    quint8 Weight, Primary1, Secondary1, Primary2, Secondary2;
};

constexpr TGeneralExpansion kGeneralExpansions[] = {
    {0x00, 0x72, 0x20, 0x66, 0x20},   // OE
    {0x06, 0x60, 0x20, 0x66, 0x20},   // AE
    {0x0C, 0x76, 0x20, 0x76, 0x20},   // ss
    {0x12, 0x77, 0x00, 0x69, 0x00},   // th
};

// Null is the usual answer and means that the weight goes into the key as it is. The weights
// listed in the table are markers and are replaced by their two primaries.
const TGeneralExpansion *GeneralExpansion(quint8 weight)
{
    for (const TGeneralExpansion &e : kGeneralExpansions)
        if (e.Weight == weight)
            return &e;
    return nullptr;
}

} // namespace

// Puts the primary weights of the whole text before the secondary codes, so a secondary difference
// decides only between texts whose primaries are equal. Codes are marked by setting the high
// nibble: 0x21 is stored as 0xF1 and 0x20 as 0xF0. Primary weights that reach a key lie between
// 0x10 and 0x81, so a byte from 0xF0 up is always a code. FullKey and ReadNode depend on that
// separation.
QByteArray CdxGeneralKey(const QByteArray &text)
{
    QByteArray primary, secondary;
    for (const char ch : text) {
        const quint8 c = quint8(ch);
        const quint8 weight = kGeneralPrimary[c];
        const TGeneralExpansion *expansion = GeneralExpansion(weight);
        if (expansion) {
            primary += char(expansion->Primary1);
            primary += char(expansion->Primary2);
        } else {
            primary += char(weight);
        }
        const quint8 code = kGeneralSecondary[c];
        if (code == 0x80) {
            if (expansion) {
                for (const quint8 s : {expansion->Secondary1, expansion->Secondary2})
                    if (s != 0)
                        secondary += char(0xF0 | s);
            }
        } else if (code != 0) {
            secondary += char(0xF0 | code);
        }
    }
    QByteArray key = primary + secondary;
    // Trailing 0xF0 bytes carry no distinction and are dropped, but one that stands before a
    // higher code stays, because it keeps that code in its place in the sequence.
    while (key.endsWith(char(0xF0)))
        key.chop(1);
    return key;
}

// ---- GSobjCDXTag ----

GSobjCDXTag::GSobjCDXTag(GSobjIndexFile *file, const QString &name, quint32 headerAddress,
                         bool directory)
    : GSobjIndexTag(file, name.toUpper(), headerAddress), IsDirectory(directory)
{
    KindLabel = QStringLiteral("CDX");
    TextWidth = 10;
    if (directory)
        Options = 0xE0;
}

// Chooses the smallest entry size whose record field can hold the highest pointer. A key length of
// 10 needs 4 bits for each of the two counts, so 2 bytes leave 8 bits (up to 255) and 3 bytes
// leave 16 (up to 65535); with 1000 records the answer is 3. The search stops at 6 bytes, where
// even two 8-bit counts leave a full 32 bits.
TgsLeafParams GSobjCDXTag::LeafLayout(int keyLength, int bytes, quint32 highest)
{
    TgsLeafParams p;
    const int t = std::bit_width(unsigned(std::max(1, keyLength)));
    p.DuplicateBits = p.TrailBits = quint8(t);
    p.DuplicateMask = p.TrailMask = quint8((1u << t) - 1);
    for (;; ++bytes) {
        const int recordBits = 8 * bytes - 2 * t;
        const quint64 mask = recordBits <= 0 ? 0 : (quint64(1) << std::min(recordBits, 32)) - 1;
        if ((recordBits > 0 && mask >= highest) || bytes >= 6) {
            p.BytesPerEntry = quint8(bytes);
            p.RecordBits = quint8(std::min(recordBits, 32));
            p.RecordMask = quint32(mask);
            return p;
        }
    }
}

// Leaf pointers of the directory are header addresses, so their bound is the file size and not a
// record count. The result sizes the record field, and WriteLeaf masks pointers to that width, so
// a bound that is too low would cut them.
quint32 GSobjCDXTag::HighestRecord() const
{
    if (IsDirectory)
        return quint32(std::max<qint64>(File()->Disk()->FileSize(), CdxHeaderBytes * 2));
    GSO_dBHandler *owner = Owner();
    return quint32(std::max(1, owner ? owner->HeaderRecordCount() : 1));
}

// Brings a key into the form the tree compares and stores. Raw data is taken as converted already,
// which makes a second call harmless for collated, numeric and date keys. Plain character keys
// stay text, and their trailing blanks go only when the caller asks for it.
void GSobjCDXTag::NormalizeKey(GSobjIndexKeyData &key, bool trim)
{
    if (KeyType == 'C') {
        if (General()) {
            if (key.Type() == TgsVariant::gsvRaw)
                return;   // in key form already
            QByteArray text = key.AsString();
            while (text.endsWith(' '))
                text.chop(1);
            // Keys are as long as the tag holds, and never end in the filler: so a key
            // stored and read back is the key it was.
            QByteArray weights = CdxGeneralKey(text).left(KeyLength);
            while (weights.endsWith(Filler()))
                weights.chop(1);
            key.SetRaw(weights);
            return;
        }
        if (key.Type() != TgsVariant::gsvText)
            key.SetString(key.AsString());
        if (trim)
            key.TrimTrailingBlanks();
        return;
    }
    if (key.Type() == TgsVariant::gsvRaw)
        return;   // in key form already
    double value = 0;
    // Texts are parsed according to the key type, so a date key may be given as date text. Types
    // not listed here are encoded as 0.
    switch (key.Type()) {
    case TgsVariant::gsvText:
        value = KeyType == 'D' ? TgsDBFDate::Instance().TextToJulian(key.Data().trimmed())
                               : key.Data().trimmed().toDouble();
        break;
    case TgsVariant::gsvDate: value = key.AsDate(); break;
    case TgsVariant::gsvNumber: value = key.AsNumber(); break;
    default: break;
    }
    key.SetRaw(EncodeCdxNumber(value));
}

// Returns the key at exactly KeyLength bytes and reports in trailing how many of them are filler.
// With a length of 10, "AB" gives 10 bytes and trailing 8. While WriteNode is running, the run of
// secondary codes at the end of a collated key is written as low nibbles, so 0xF1 becomes 0x01;
// ReadNode turns it back.
QByteArray GSobjCDXTag::FullKey(const TgsVariant &key, int &trailing) const
{
    QByteArray bytes = key.Data().left(KeyLength);
    if (m_changeForm && General())
        for (qsizetype i = bytes.size() - 1; i >= 0 && quint8(bytes[i]) >= 0xF0; --i)
            bytes[i] = char(quint8(bytes[i]) & 0x0F);
    const char filler = Filler();
    while (!bytes.isEmpty() && bytes.endsWith(filler))
        bytes.chop(1);
    trailing = KeyLength - int(bytes.size());
    return bytes + QByteArray(trailing, filler);
}

// Reads the address from the file and not from the RootAddress member, so a root moved by another
// process is found.
quint32 GSobjCDXTag::ReadRootAddress()
{
    char header[4];
    if (!File()->ReadPage(HeaderAddress, header, 4))
        Corrupted();
    return GetLe32(header);
}

void GSobjCDXTag::ReadNode(quint32 address, GSobjIndexKey &node)
{
    // The first 1024 bytes are the directory's header, so no node can lie below that address, and
    // nodes start on page boundaries.
    char page[CdxPageBytes];
    if (address % CdxPageBytes != 0 || address < CdxHeaderBytes
        || !File()->ReadPage(address, page, CdxPageBytes))
        Corrupted();
    // Bit 0 marks the root and bit 1 a leaf, so the valid values are 0 to 3. Kind 3 stands for a
    // leaf and 2 for an interior node, as in Build.
    const int attributes = GetLe16(page);
    const int count = GetLe16(page + 2);
    if (attributes > 3)
        Corrupted();
    node.IsRoot = (attributes & 1) != 0;
    node.Kind = (attributes & 2) ? 3 : 2;
    node.Left = GetLe32(page + 4);
    node.Right = GetLe32(page + 8);
    const char filler = Filler();
    // Both node kinds hand over keys padded to the full length. Stripping the filler gives back
    // the form NormalizeKey produces, so stored and searched keys can be compared directly.
    auto keyOf = [&](const QByteArray &full, GSobjIndexKeyData &key) {
        QByteArray bytes = full;
        while (!bytes.isEmpty() && bytes.endsWith(filler))
            bytes.chop(1);
        if (General()) {
            // Trailing codes of a node written after a change were stored as low nibbles.
            for (qsizetype i = bytes.size() - 1; i >= 0 && quint8(bytes[i]) <= 0x0F; --i)
                bytes[i] = char(quint8(bytes[i]) | 0xF0);
            key.SetRaw(bytes);
        } else if (KeyType == 'C') {
            key.SetString(bytes);
        } else {
            key.SetRaw(bytes);
        }
    };
    node.Items.resize(size_t(count));
    if (!node.IsLeaf()) {
        // MaxKeys comes from the header's key length and limits the entries to the 500 bytes after
        // the page header, which keeps the reads below inside the page.
        if (count > MaxKeys)
            Corrupted();
        for (int i = 0; i < count; ++i) {
            const char *e = page + 12 + i * EntryLength;
            GSobjIndexKeyData &key = node.Items[size_t(i)];
            keyOf(QByteArray(e, KeyLength), key);
            // An interior entry is the last key of a child, followed by that key's record number
            // and the child's page address. Both are big-endian, unlike the other numbers of the
            // page.
            key.RecordNumber = int(GetBe32(e + KeyLength));
            key.Pointer = GetBe32(e + KeyLength + 4);
        }
        return;
    }
    TgsLeafParams &p = node.Leaf;
    p.RecordMask = GetLe32(page + 14);
    p.DuplicateMask = quint8(page[18]);
    p.TrailMask = quint8(page[19]);
    p.RecordBits = quint8(page[20]);
    p.DuplicateBits = quint8(page[21]);
    p.TrailBits = quint8(page[22]);
    p.BytesPerEntry = quint8(page[23]);
    const int bytes = p.BytesPerEntry;
    // The three bit fields must fit into one entry and the entry table into the key area;
    // otherwise the shifts and offsets of the loop below would be meaningless.
    if (bytes < 1 || bytes > 8 || p.RecordBits > 32
        || p.RecordBits + p.DuplicateBits + p.TrailBits > 8 * bytes || count * bytes > CdxKeyArea)
        Corrupted();
    // Key bytes are stored from the end of the page backwards while the entries grow forwards from
    // byte 24. Each key is rebuilt from its predecessor, so a leaf can only be decoded from its
    // first entry on.
    QByteArray previous(KeyLength, filler);
    int keyEnd = CdxPageBytes;
    for (int i = 0; i < count; ++i) {
        quint64 v = 0;
        for (int b = bytes - 1; b >= 0; --b)
            v = v << 8 | quint8(page[24 + i * bytes + b]);
        // The record number has the lowest bits, then the shared count, and the trailing count has
        // the highest. With 3 bytes, 16 record bits and 4 bits for each count, the bytes 05 00 72
        // make 0x720005: record 5, 2 bytes shared, 7 of filler. For a key length of 10 that leaves
        // one stored byte.
        const quint32 record = quint32(v & p.RecordMask);
        const int duplicates = int((v >> p.RecordBits) & p.DuplicateMask);
        const int trailing = int((v >> (8 * bytes - p.TrailBits)) & p.TrailMask);
        const int stored = KeyLength - duplicates - trailing;
        keyEnd -= stored;
        if (stored < 0 || keyEnd < 24 + count * bytes)
            Corrupted();
        previous = previous.left(duplicates) + QByteArray(page + keyEnd, stored)
                   + QByteArray(trailing, filler);
        GSobjIndexKeyData &key = node.Items[size_t(i)];
        keyOf(previous, key);
        key.Pointer = record;
        key.RecordNumber = int(record);
    }
}

// Computes what WriteLeaf would use for the same range, without the page header. The first entry
// shares nothing, since its predecessor is on another page, so the size of a range cannot be found
// by subtracting two others. The two methods must count alike or a split would produce nodes that
// do not fit.
int GSobjCDXTag::PackedSize(const GSobjIndexKey &node, int from, int to,
                            const TgsLeafParams &params) const
{
    int size = 0;
    QByteArray previous;
    int previousTrailing = 0;
    for (int i = from; i < to; ++i) {
        int trailing = 0;
        const QByteArray full = FullKey(node.Items[size_t(i)], trailing);
        const int duplicates = i == from ? 0 : CdxShared(previous, full, previousTrailing,
                                                         trailing);
        size += params.BytesPerEntry + KeyLength - duplicates - trailing;
        previous = full;
        previousTrailing = trailing;
    }
    return size;
}

void GSobjCDXTag::WriteLeaf(const GSobjIndexKey &node, int from, int to, quint32 address,
                            quint32 left, quint32 right, bool root, int startBytes)
{
    // The entry size starts at startBytes, and callers must have measured the node with the same
    // start value: WriteNode uses 2 and Build uses 3.
    const TgsLeafParams p = LeafLayout(KeyLength, startBytes, HighestRecord());
    char page[CdxPageBytes] = {};
    SetLe16(page, root ? 3 : 2);
    SetLe16(page + 2, quint32(to - from));
    SetLe32(page + 4, left);
    SetLe32(page + 8, right);
    int keyEnd = CdxPageBytes;
    QByteArray previous;
    int previousTrailing = 0;
    const int bytes = p.BytesPerEntry;
    for (int i = from; i < to; ++i) {
        const GSobjIndexKeyData &key = node.Items[size_t(i)];
        int trailing = 0;
        const QByteArray full = FullKey(key, trailing);
        const int duplicates = i == from ? 0 : CdxShared(previous, full, previousTrailing,
                                                         trailing);
        const int stored = KeyLength - duplicates - trailing;
        // The trailing count is aligned to the top of the entry, not placed directly after the
        // shared count, so any unused bits lie between them. ReadNode shifts by the same amounts.
        const quint64 v = (quint64(key.Pointer) & p.RecordMask)
                          | quint64(duplicates) << p.RecordBits
                          | quint64(trailing) << (8 * bytes - p.TrailBits);
        char *entry = page + 24 + (i - from) * bytes;
        for (int b = 0; b < bytes; ++b)
            entry[b] = char(quint8(v >> (8 * b)));
        keyEnd -= stored;
        if (keyEnd < 24 + (i - from + 1) * bytes)
            Corrupted();   // the split keeps every node inside its key area
        std::memcpy(page + keyEnd, full.constData() + duplicates, size_t(stored));
        previous = full;
        previousTrailing = trailing;
    }
    // The free space is what lies between the end of the entry table and the lowest key byte. An
    // empty leaf records 488.
    SetLe16(page + 12, quint32(keyEnd - 24 - (to - from) * bytes));
    SetLe32(page + 14, p.RecordMask);
    page[18] = char(p.DuplicateMask);
    page[19] = char(p.TrailMask);
    page[20] = char(p.RecordBits);
    page[21] = char(p.DuplicateBits);
    page[22] = char(p.TrailBits);
    page[23] = char(p.BytesPerEntry);
    File()->WritePage(address, page, CdxPageBytes);
}

// Entries are stored at full length without compression. Callers pass at most MaxKeys of them, and
// this is what keeps the copies inside the page: a key length of 10 gives 18-byte entries, 500 /
// 18 = 27 of them, ending at byte 12 + 486 = 498.
void GSobjCDXTag::WriteInterior(const GSobjIndexKey &node, int from, int to, quint32 address,
                                quint32 left, quint32 right, bool root)
{
    char page[CdxPageBytes];
    std::memset(page, KeyType == 'C' ? ' ' : 0, CdxPageBytes);
    SetLe16(page, root ? 1 : 0);
    SetLe16(page + 2, quint32(to - from));
    SetLe32(page + 4, left);
    SetLe32(page + 8, right);
    for (int i = from; i < to; ++i) {
        const GSobjIndexKeyData &key = node.Items[size_t(i)];
        char *e = page + 12 + (i - from) * EntryLength;
        int trailing = 0;
        const QByteArray full = FullKey(key, trailing);
        std::memcpy(e, full.constData(), size_t(KeyLength));
        SetBe32(e + KeyLength, quint32(key.RecordNumber));
        SetBe32(e + KeyLength + 4, key.Pointer);
    }
    File()->WritePage(address, page, CdxPageBytes);
}

// A leaf is measured by its packed bytes, because compression makes the number of keys that fit
// vary, while an interior node is simply counted. The leaf limit of 487 is the one WriteNode and
// Build use, so the three agree on when a node is full.
bool GSobjCDXTag::Overflows(const GSobjIndexKey &node) const
{
    if (!node.IsLeaf())
        return node.Count() > MaxKeys;
    return PackedSize(node, 0, node.Count(), LeafLayout(KeyLength, 2, HighestRecord()))
           > CdxKeyArea - 1;
}

// Patches one link in a stored page and leaves its other bytes alone. Offset 4 is the left
// neighbour and 8 the right one, in leaves and interior nodes alike.
void GSobjCDXTag::SetNeighbour(quint32 address, int offset, quint32 value)
{
    char page[CdxPageBytes];
    if (!File()->ReadPage(address, page, CdxPageBytes))
        Corrupted();
    SetLe32(page + offset, value);
    File()->WritePage(address, page, CdxPageBytes);
}

void GSobjCDXTag::WriteNode(GSobjIndexKey &node)
{
    // FullKey looks at this flag, so it has to be set before anything is measured or written. The
    // guard object clears it on each way out, including an exception; left set, it would make a
    // later Build write its keys in the changed form.
    m_changeForm = true;
    struct ChangeForm
    {
        bool &flag;
        ~ChangeForm() { flag = false; }
    } changeForm{m_changeForm};
    const bool root = node.Parent == nullptr;
    const int count = node.Count();
    int from = 0;
    // Chunks split off to the left go to new nodes linked between the old left neighbour and
    // this node; their last keys go into the parent.
    auto splitOff = [&](int to) {
        // The right part keeps the node's own address, so the link from its right neighbour stays
        // valid. The new page is written before the left neighbour is pointed at it, and node.Left
        // is moved on so that a further chunk is linked after this one.
        const quint32 address = quint32(File()->NewPage());
        if (node.IsLeaf())
            WriteLeaf(node, from, to, address, node.Left, node.Address, false, 2);
        else
            WriteInterior(node, from, to, address, node.Left, node.Address, false);
        if (node.Left != CdxNone)
            SetNeighbour(node.Left, 8, address);
        node.Left = address;
        InsertSeparator(node, node.Items[size_t(to - 1)], address);
        from = to;
    };
    if (node.IsLeaf()) {
        const TgsLeafParams p = LeafLayout(KeyLength, 2, HighestRecord());
        while (PackedSize(node, from, count, p) > CdxKeyArea - 1) {
            // A chunk takes at least one entry and grows while it stays below 250 bytes, about
            // half a page, which leaves room for later inserts. The last entry is never taken, so
            // this node does not end up empty.
            int to = from + 1;
            while (to < count - 1 && PackedSize(node, from, to + 1, p) < 250)
                ++to;
            splitOff(to);
        }
        WriteLeaf(node, from, count, node.Address, node.Left, node.Right, root, 2);
    } else {
        if (count > MaxKeys) {
            // With MaxKeys 27 and 28 entries, 14 go to the new node and 14 stay.
            splitOff(count - count / 2);
            while (count - from > MaxKeys)
                splitOff(from + MaxKeys);
        }
        WriteInterior(node, from, count, node.Address, node.Left, node.Right, root);
    }
    // The moved entries are erased only now, because the chunk bounds above are indexes into the
    // complete list. Position is shifted by the same amount and set to 0 if its entry went to a
    // new node.
    node.Items.erase(node.Items.begin(), node.Items.begin() + from);
    node.Position = std::max(0, node.Position - from);
}

// Takes the node out of the chain of its level by joining its two neighbours. A missing neighbour
// is passed on as CdxNone, so dropping an end node makes its neighbour the new end.
void GSobjCDXTag::NodeDropped(GSobjIndexKey &node)
{
    if (node.Left != CdxNone)
        SetNeighbour(node.Left, 8, node.Right);
    if (node.Right != CdxNone)
        SetNeighbour(node.Right, 4, node.Left);
}

bool GSobjCDXTag::ReadHeader()
{
    char h[CdxHeaderBytes];
    if (!File()->ReadPage(HeaderAddress, h, CdxHeaderBytes))
        return false;
    RootAddress = GetLe32(h);
    KeyLength = GetLe16(h + 12);
    const quint8 options = quint8(h[14]);
    const qint64 size = File()->Disk()->FileSize();
    // The limits are checked before MaxKeys is derived, so that division works with a plausible
    // key length. False tells the file object to mark itself corrupt.
    if (RootAddress == 0 || RootAddress % CdxPageBytes != 0 || RootAddress >= size
        || KeyLength < 1 || KeyLength > 240)
        return false;
    MaxKeys = 500 / (KeyLength + 8);
    EntryLength = KeyLength + 8;
    ChangeCounter = qint32(GetBe32(h + 8));
    Unique = (options & 0x01) != 0;
    HasFor = (options & 0x08) != 0;
    Ascending = GetLe16(h + 502) == 0;
    Reversed = !Ascending;
    const QByteArray collation = QByteArray(h + 494, 8).left(int(qstrnlen(h + 494, 8)));
    CollationMode = collation == "GENERAL" ? 2 : collation == "MACHINE" ? 1 : 0;
    // The key expression and the FOR condition share one 512-byte area, each ended by a zero byte.
    // In NAME, zero, AGE>5, zero the key ends at 4 and the condition starts at 5.
    const QByteArray expressions(h + 512, 512);
    const int keyEnd = int(qstrnlen(expressions.constData(), 512));
    KeyExpression = QString::fromUtf8(expressions.left(keyEnd));
    ForExpression = HasFor && keyEnd + 1 < 512
                        ? QString::fromUtf8(expressions.mid(keyEnd + 1).constData())
                        : QString();
    if (!(options & 0x80) && KeyExpression.isEmpty())
        return false;
    Options = IsDirectory ? 0xE0 : 0x60;
    if (IsDirectory) {
        KeyType = 'C';
    } else {
        // The header does not hold the key type, so it is found by evaluating the compiled
        // expression once. Compiling therefore has to come first, and the directory, which has no
        // expression, is always of type 'C'.
        CompileKeyExpression();
        CompileForExpression();
        GSobjIndexKeyData probe;
        EvaluateKey(probe);
        KeyType = probe.Type() == TgsVariant::gsvNumber ? 'N'
                  : probe.Type() == TgsVariant::gsvDate  ? 'D' : 'C';
    }
    HeaderChanged = false;
    return true;
}

void GSobjCDXTag::WriteHeader()
{
    // Callers must set HeaderChanged after altering a field, or the change stays in memory only.
    if (!HeaderChanged)
        return;
    char h[CdxHeaderBytes] = {};
    SetLe32(h, RootAddress);
    SetBe32(h + 8, quint32(ChangeCounter));
    SetLe16(h + 12, quint32(KeyLength));
    h[14] = char(Options | (Unique ? 0x01 : 0) | (HasFor ? 0x08 : 0));
    h[15] = 1;
    if (CollationMode == 2 && !IsDirectory) {
        std::memcpy(h + 494, "GENERAL", 7);
        h[15] = 2;
    }
    SetLe16(h + 502, Ascending ? 0 : 1);
    // The two cuts leave room for both zero bytes: at most 510 bytes of text plus 2 fill the
    // 512-byte area. For NAME and AGE>5, the words at 504 and 510 are 5 and the one at 506 is 6;
    // each length includes its zero byte.
    const QByteArray key = KeyExpression.toUtf8().left(500);
    const QByteArray condition = HasFor ? ForExpression.toUtf8().left(510 - int(key.size()))
                                        : QByteArray();
    SetLe16(h + 504, quint32(key.isEmpty() ? 0 : key.size() + 1));
    SetLe16(h + 510, quint32(key.size() + 1));
    SetLe16(h + 506, quint32(condition.size() + 1));
    std::memcpy(h + 512, key.constData(), size_t(key.size()));
    if (HasFor)
        std::memcpy(h + 512 + key.size() + 1, condition.constData(), size_t(condition.size()));
    File()->WritePage(HeaderAddress, h, CdxHeaderBytes);
    HeaderChanged = false;
}

int GSobjCDXTag::DefineTag(const QString &name, const QString &keyExpression, bool unique,
                           bool ascending, const QString &forExpression)
{
    int result = 1;
    if (IsDirectory) {
        Name = name;
        KeyExpression.clear();
        Unique = false;
        Ascending = true;
        HasFor = false;
    } else {
        result = GSobjIndexTag::DefineTag(name.toUpper(), keyExpression, unique, ascending,
                                          forExpression);
    }
    Reversed = !Ascending;
    if (IsDirectory || KeyExpression.trimmed().isEmpty()) {
        KeyType = 'C';
        KeyLength = 10;
    } else {
        // The key length is taken from an actual key value. If none can be evaluated, the method
        // returns before anything is written to the file.
        GSobjIndexKeyData probe;
        if (!EvaluateKey(probe))
            return result;
        switch (probe.Type()) {
        case TgsVariant::gsvNumber: KeyType = 'N'; KeyLength = 8; break;
        case TgsVariant::gsvDate: KeyType = 'D'; KeyLength = 8; break;
        default:
            KeyType = 'C';
            // A collated key gets twice the bytes of its text, since a character can add secondary
            // codes or a second weight. A 20-byte text gives a length of 40, and NormalizeKey cuts
            // what goes beyond it.
            KeyLength = int(probe.AsString().size()) * (CollationMode == 2 ? 2 : 1);
            break;
        }
    }
    if (KeyLength < 1 || KeyLength > TgsSort::MaxSortKeyLength)
        throw EHalcyonError(QStringLiteral("Sort key length must be 1-%1 bytes, is %2")
                                .arg(TgsSort::MaxSortKeyLength)
                                .arg(KeyLength));
    MaxKeys = 500 / (KeyLength + 8);
    EntryLength = KeyLength + 8;
    // The header's space is filled with zeros first, and the real header follows after Build,
    // because RootAddress is known only then.
    const char zero[CdxHeaderBytes] = {};
    File()->WritePage(HeaderAddress, zero, CdxHeaderBytes);
    Build();
    HeaderChanged = true;
    WriteHeader();
    return 1;
}

// A tree without keys is still a root leaf with no entries and no neighbours, so readers find a
// valid page at RootAddress.
void GSobjCDXTag::WriteEmptyRoot()
{
    GSobjIndexKey root(this, nullptr, quint32(File()->NewPage()));
    WriteLeaf(root, 0, 0, root.Address, CdxNone, CdxNone, true, 3);
    RootAddress = root.Address;
}

void GSobjCDXTag::Build()
{
    Root.reset();
    GSO_dBHandler *owner = Owner();
    if (IsDirectory || !owner || owner->HeaderRecordCount() == 0) {
        WriteEmptyRoot();
        return;
    }
    TgsSort sort(KeyLength, nullptr, true, Unique);
    FeedSort(sort);

    // Levels written bottom-up: a level's node is written when the next entry no longer
    // fits, linked to a newly reserved neighbour, and its last key goes one level up.
    struct Level
    {
        std::unique_ptr<GSobjIndexKey> node;
        quint32 left = CdxNone;
        int size = 0;   ///< packed bytes of a leaf
        QByteArray previous;
        int previousTrailing = 0;
    };
    // Index 0 is the leaf level, and the vector grows as nodes fill. One open node per level is
    // held in memory.
    std::vector<Level> levels;
    // This layout must be the one WriteLeaf arrives at, which is why both start from 3 bytes; the
    // sizes added up below would otherwise not match the written page.
    const TgsLeafParams leaf = LeafLayout(KeyLength, 3, HighestRecord());
    std::function<void(size_t, const GSobjIndexKeyData &)> add;
    auto start = [&](size_t level, quint32 address, quint32 left) {
        levels[level].node = std::make_unique<GSobjIndexKey>(this, nullptr, address);
        levels[level].node->Kind = level == 0 ? 3 : 2;
        levels[level].left = left;
        levels[level].size = 0;
        levels[level].previous.clear();
    };
    auto write = [&](size_t level, quint32 right, bool root) {
        GSobjIndexKey &node = *levels[level].node;
        if (level == 0)
            WriteLeaf(node, 0, node.Count(), node.Address, levels[level].left, right, root, 3);
        else
            WriteInterior(node, 0, node.Count(), node.Address, levels[level].left, right, root);
    };
    add = [&](size_t level, const GSobjIndexKeyData &key) {
        if (level >= size_t(MaxDepth))
            Corrupted();
        if (level >= levels.size()) {
            levels.emplace_back();
            start(level, quint32(File()->NewPage()), CdxNone);
        }
        Level &l = levels[level];
        int trailing = 0;
        const QByteArray full = FullKey(key, trailing);
        const int cost = level == 0 ? leaf.BytesPerEntry + KeyLength - trailing
                                          - (l.node->Count() == 0
                                                 ? 0 : CdxShared(l.previous, full,
                                                                 l.previousTrailing, trailing))
                                    : 0;
        // A leaf takes its first key without a size check, so the recursion that starts a new node
        // always places the pending key.
        const bool full_ = level == 0 ? l.node->Count() > 0 && l.size + cost > CdxKeyArea - 1
                                      : l.node->Count() >= MaxKeys;
        // The order matters: the next page is reserved so the full node can be written with its
        // right link, and its last key is copied before start replaces the node. The nested add
        // may enlarge the vector and invalidate l, so l is not used after it and the pending key
        // is added through a fresh call.
        if (full_) {
            const quint32 next = quint32(File()->NewPage());
            write(level, next, false);
            GSobjIndexKeyData up = l.node->Items.back();
            up.Pointer = l.node->Address;
            const quint32 old = l.node->Address;
            start(level, next, old);
            add(level + 1, up);
            return add(level, key);
        }
        l.node->Items.push_back(key);
        l.size += cost;
        l.previous = full;
        l.previousTrailing = trailing;
    };
    WriteSortedKeys(sort, [&](const TgsVariant &value, int record) {
        GSobjIndexKeyData key;
        key.Assign(&value);
        NormalizeKey(key, true);
        key.Pointer = quint32(record);
        key.RecordNumber = record;
        add(0, key);
    });
    if (levels.empty()) {
        WriteEmptyRoot();
        return;
    }
    // Closes the open node of each level from the leaves up. Passing a key upwards can create a
    // level, so the size is read again on each round, and the node that finds no level above it
    // becomes the root. With three leaves, two are already written here; the third is closed, its
    // last key goes to level 1, and that level is written as root.
    for (size_t level = 0; level < levels.size(); ++level) {
        GSobjIndexKey &node = *levels[level].node;
        if (node.Count() == 0)
            continue;
        const bool top = level + 1 == levels.size();
        write(level, CdxNone, top);
        if (top) {
            RootAddress = node.Address;
        } else {
            GSobjIndexKeyData up = node.Items.back();
            up.Pointer = node.Address;
            add(level + 1, up);
        }
    }
}

// ---- GSobjCDXFile ----

GSobjCDXFile::GSobjCDXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared,
                           bool readWrite, const QString &name)
    : GSobjIndexFile(owner, overwrite, create, shared, readWrite, name, QStringLiteral(".cdx"))
{
    // Valid is set at the very end, so each early return leaves an object that this constructor
    // has not declared usable.
    EqualKeysByRecord = true;
    InteriorRecordNumbers = true;
    CreateDisk(overwrite, create, shared, readWrite);
    if (!m_disk)
        return;
    if (!create && m_disk->FileSize() < 3 * CdxPageBytes) {
        // Every file holds at least its directory's header and root: a shorter one was cut
        // (or emptied), and opening it as a new file would show an index without tags.
        Corrupt = true;
        return;
    }
    if (m_disk->FileSize() > CdxPageBytes) {
        m_directory = std::make_unique<GSobjCDXTag>(this, BaseFileName(m_fileName), 0, true);
        if (!m_directory->ReadHeader()) {
            Corrupt = true;
            return;
        }
        m_counter = m_directory->ChangeCounter;
        ResetFreePage();
        // A directory entry holds the tag name as its key and the address of the tag's header as
        // its pointer. One unreadable tag header marks the entire file as corrupt.
        for (const GSobjIndexKeyData &entry : m_directory->AllKeys()) {
            auto tag = std::make_unique<GSobjCDXTag>(this, QString::fromUtf8(entry.Data()),
                                                     entry.Pointer);
            if (entry.Pointer % CdxPageBytes != 0 || !tag->ReadHeader()) {
                Corrupt = true;
                return;
            }
            Tags.push_back(std::move(tag));
        }
    } else {
        NewDirectory();
    }
    DefaultCollation = 1;
    MarkProductionWhenNamedLikeTable();
    Valid = true;
}

GSobjCDXFile::~GSobjCDXFile()
{
    try {
        if (m_directory)
            m_directory->ReleaseNodes();
    } catch (...) {
        // Closing never throws.
    }
}

// Pages 0 and 512 are reserved for the directory's header before DefineTag asks for its root,
// which thus lands at 1024. An empty index is therefore 1536 bytes long, the smallest size the
// constructor accepts for an existing file.
void GSobjCDXFile::NewDirectory()
{
    NextFree = 0;
    m_directory = std::make_unique<GSobjCDXTag>(this, BaseFileName(m_fileName), 0, true);
    NewPage();
    NewPage();
    m_directory->DefineTag(m_directory->Name, QString(), false, true, QString());
    m_counter = m_directory->ChangeCounter;
}

// Only reserves an address; the file grows when the caller writes there. After a reset the next
// address is the file size rounded up to a page, so 1500 gives 1536. Consecutive calls give
// adjacent pages, which the two-page headers need.
qint64 GSobjCDXFile::NewPage()
{
    if (NextFree < 0)
        NextFree = (m_disk->FileSize() + CdxPageBytes - 1) / CdxPageBytes * CdxPageBytes;
    const qint64 address = NextFree;
    NextFree += CdxPageBytes;
    return address;
}

// The next NewPage starts again from the file size. A page that is reserved but not yet written
// would be handed out a second time, so this belongs before a reservation and not between it and
// the write.
void GSobjCDXFile::ResetFreePage() { NextFree = -1; }

std::atomic<int> GSobjCDXFile::DefaultCollation{1};

int GSobjCDXFile::AddTag(const QString &name, const QString &keyExpression, bool unique,
                         bool ascending, const QString &forExpression)
{
    return AddTagIn(name, keyExpression, unique, ascending, forExpression, DefaultCollation);
}

int GSobjCDXFile::AddTagIn(const QString &name, const QString &keyExpression, bool unique,
                           bool ascending, const QString &forExpression, int collation)
{
    // Names are compared and stored in upper case and cut to 10 characters, the key length
    // DefineTag gives the directory. A tag of the same name is replaced; its old pages stay in the
    // file until Reindex truncates it.
    const QString upper = name.trimmed().toUpper().left(10);
    if (GSobjIndexTag *old = TagByName(upper)) {
        GSobjIndexKeyData entry;
        entry.SetString(upper.toUtf8());
        entry.Pointer = old->HeaderAddress;
        m_directory->DeleteKey(entry);
        for (auto it = Tags.begin(); it != Tags.end(); ++it)
            if (it->get() == old) {
                Tags.erase(it);
                break;
            }
    }
    const quint32 header = quint32(NewPage());
    NewPage();
    auto tag = std::make_unique<GSobjCDXTag>(this, upper, header);
    // Must be set before DefineTag, which uses the collation to work out the key length and to
    // build the keys.
    tag->CollationMode = quint8(collation);
    Tags.push_back(std::move(tag));
    int result = 0;
    try {
        result = Tags.back()->DefineTag(upper, keyExpression, unique, ascending, forExpression);
    } catch (...) {
        Tags.pop_back();
        throw;
    }
    // The directory entry is added only after the tag has been defined and built, so a failed
    // definition leaves no entry pointing at it.
    GSobjIndexKeyData entry;
    entry.SetString(upper.toUtf8());
    entry.Pointer = header;
    m_directory->AddKey(entry);
    m_directory->ReleaseNodes();
    return result;
}

bool GSobjCDXFile::DeleteTag(const QString &name)
{
    GSobjIndexTag *tag = TagByName(name);
    if (!tag)
        return false;
    // The entry is filled while the tag still exists, because erasing it from Tags destroys the
    // object. Name and header address together identify the entry.
    GSobjIndexKeyData entry;
    entry.SetString(tag->Name.toUtf8());
    entry.Pointer = tag->HeaderAddress;
    m_directory->DeleteKey(entry);
    for (auto it = Tags.begin(); it != Tags.end(); ++it)
        if (it->get() == tag) {
            Tags.erase(it);
            break;
        }
    // Without tags nothing in the file is worth keeping, so Reindex cuts it back to an empty
    // directory.
    if (Tags.empty())
        Reindex();
    return true;
}

void GSobjCDXFile::Reindex()
{
    // Every tag is made again as it was, in its own collation.
    struct Definition { QString name, key, condition; bool unique, ascending; int collation; };
    // The definitions are copies, since the tags are destroyed before the file is truncated: their
    // nodes and addresses refer to pages that no longer exist afterwards. The collation is passed
    // on explicitly so that the current default does not affect it.
    std::vector<Definition> definitions;
    for (auto &tag : Tags) {
        tag->ReleaseNodes();
        definitions.push_back({tag->Name, tag->KeyExpression,
                               tag->HasFor ? tag->ForExpression : QString(), tag->Unique,
                               tag->Ascending,
                               static_cast<GSobjCDXTag *>(tag.get())->CollationMode});
    }
    Tags.clear();
    m_directory.reset();
    m_disk->Truncate(0);
    NewDirectory();
    for (const Definition &d : definitions)
        AddTagIn(d.name, d.key, d.unique, d.ascending, d.condition, d.collation);
}

bool GSobjCDXFile::UpdateKeys(int recordNumber, bool append)
{
    const bool changed = GSobjIndexFile::UpdateKeys(recordNumber, append);
    if (changed && m_directory) {
        // Other processes see by the counter that the trees changed.
        m_directory->ChangeCounter = m_counter + 1;
        m_counter = m_directory->ChangeCounter;
        m_directory->HeaderChanged = true;
        m_directory->WriteHeader();
    }
    return changed;
}

// Compares the counter at byte 8 of the directory's header with the last one seen. A file that is
// not shared, or on which this object holds a lock, is reported as unchanged without reading. The
// new value is remembered at once, so a change is reported a single time and the caller has to
// discard its cached nodes on that answer.
bool GSobjCDXFile::ChangedByOthers()
{
    if (!m_disk || !m_disk->Shared() || m_locks > 0)
        return false;
    char header[16];
    if (!ReadPage(0, header, 16))
        return false;
    const qint32 counter = qint32(GetBe32(header + 8));
    const bool changed = counter != m_counter;
    m_counter = counter;
    if (m_directory)
        m_directory->ChangeCounter = counter;
    return changed;
}

} // namespace Dbf
