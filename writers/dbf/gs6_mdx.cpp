/*
 * Reads, builds and updates multi-tag index files for a table, each tag being a B-tree with its
 * own header block and chain of nodes. The file object keeps the header area and tag table and
 * hands out pages through one shared counter. A tag translates between node blocks on disk and the
 * base class's keys in memory. Adding a tag runs in a fixed order: reserve its header page, settle
 * key type and entry size, build the nodes from sorted keys, write the tag header, then rewrite
 * the tag table.
 */
#include "writers/dbf/gs6_mdx.h"

#include "writers/dbf/DiskFile.h"
#include "writers/dbf/expr/ExpHandler.h"
#include "writers/dbf/gs6_dbsy.h"
#include "writers/dbf/gs6_sort.h"

#include <QDate>

#include <cmath>
#include <cstring>

namespace Dbf {

namespace {

// Unit of all page addresses. A node block may span several such pages, so address 20 means byte
// 10240 whatever the block length.
constexpr int MdxPageBytes = 512;
// One 32-byte slot lies between the first page and this offset; WriteTagTable keeps the number of
// the first tag in it.
constexpr int TagTableStart = 544;
constexpr int TagEntryBytes = 32;
// The expression starts at byte 24, so this room ends just before the condition flag at byte 245.
constexpr int ExpressionBytes = 221;
constexpr int ForOffset = 762;
constexpr int BcdBytes = 12;
constexpr int BcdExponentBias = 52;
constexpr int BcdMaxDigits = 15;

void PutDate(char *p)
{
    const QDate today = QDate::currentDate();
    p[0] = char(today.year() % 100);
    p[1] = char(today.month());
    p[2] = char(today.day());
}

} // namespace

// Packs a number into an exponent byte, a sign-and-length byte and ten bytes of two digits each.
// For 123.45 the exponent is 3, so the bytes are 55, 25 (six digits), then 12 34 50 in hex; a
// negative value also sets the top bit of the second byte. Zero, infinities and NaN all give the
// zero form.
QByteArray EncodeBCDNumber(double value)
{
    QByteArray bytes(BcdBytes, '\0');
    bytes[0] = char(BcdExponentBias);
    bytes[1] = 1;
    if (!std::isfinite(value) || value == 0)
        return bytes;
    // 0.d1d2...d15 x 10^exponent
    const QByteArray text = QByteArray::number(std::fabs(value), 'e', BcdMaxDigits - 1);
    // Skips the decimal point: "1.2345...e+02" becomes the digits 12345..., and the exponent grows
    // by one because the form puts the point before the first digit.
    QByteArray digits = text.left(1) + text.mid(2, BcdMaxDigits - 1);
    int exponent = text.mid(text.indexOf('e') + 1).toInt() + 1;
    // Larger values saturate, with their sign kept: 1e15 would need exponent 16, so it is stored
    // as 999999999999999.
    if (exponent > BcdMaxDigits) {
        exponent = BcdMaxDigits;
        digits = QByteArray(BcdMaxDigits, '9');
    }
    if (exponent + BcdExponentBias < 0)
        return bytes;   // too small for the form: zero
    digits = digits.leftJustified(20, '0');
    int used = 0;
    for (int i = 0; i < 10; ++i) {
        const int pair = (digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0');
        bytes[2 + i] = char(pair);
        // Counts up to the last non-zero pair, so trailing zeros drop out but inner ones stay:
        // 100.01 gives the pairs 10 00 10 and a count of 3.
        if (pair != 0)
            used = i + 1;
    }
    bytes[0] = char(exponent + BcdExponentBias);
    bytes[1] = char((2 * used) << 2 | 1 | (value < 0 ? 0x80 : 0));
    return bytes;
}

// Reverse of EncodeBCDNumber. The length is taken in whole pairs, and a half-byte above 9 reads as
// 9, so a damaged key still yields a number. No digits means zero.
double DecodeBCDNumber(const char *bytes)
{
    const int exponent = quint8(bytes[0]) - BcdExponentBias;
    const int used = (quint8(bytes[1]) >> 3) & 15;
    QByteArray digits;
    for (int i = 0; i < used && i < 10; ++i) {
        const quint8 pair = quint8(bytes[2 + i]);
        digits += char('0' + std::min(9, pair >> 4));
        digits += char('0' + std::min(9, pair & 15));
    }
    if (digits.isEmpty())
        return 0;
    // Parsing decimal text gives the nearest double in one rounding, where summing up digit by
    // digit would add several.
    const double value = ("0." + digits + 'e' + QByteArray::number(exponent)).toDouble();
    return (quint8(bytes[1]) & 0x80) ? -value : value;
}

// ---- GSobjMDXTag ----

GSobjMDXTag::GSobjMDXTag(GSobjIndexFile *file, const QString &name, quint32 headerPage,
                         int blockLength)
    : GSobjIndexTag(file, name.toUpper(), headerPage), BlockLength(blockLength)
{
    KindLabel = QStringLiteral("MDX");
    TextWidth = 10;
}

// Brings a key to the form it would have after being stored and read back, so that comparisons
// with keys from ReadNode can match.
void GSobjMDXTag::NormalizeKey(GSobjIndexKeyData &key, bool trim)
{
    if (KeyType == 'D') {
        NormalizeNumberKey(key, 'D');
        return;
    }
    if (KeyType == 'N') {
        NormalizeNumberKey(key, 'N');
        // The stored form holds 15 digits. Without this round trip a search for 1/3 would miss the
        // stored 0.333333333333333.
        const QByteArray form = EncodeBCDNumber(key.AsNumber());
        key.SetNumber(DecodeBCDNumber(form.constData()));
        return;
    }
    if (key.Type() != TgsVariant::gsvText)
        key.SetString(key.AsString());
    if (trim)
        key.TrimTrailingBlanks();
}

// Gives the key as it lies in a node entry: 12 bytes for numbers, a raw double for dates, and text
// padded with blanks or cut to exactly KeyLength. The result must fit behind the 4-byte pointer,
// as callers copy it whole.
QByteArray GSobjMDXTag::KeyBytes(const TgsVariant &key) const
{
    switch (KeyType) {
    case 'N': return EncodeBCDNumber(key.AsNumber());
    case 'D': {
        QByteArray bytes(KeyLength, '\0');
        const double v = key.AsNumber();
        std::memcpy(bytes.data(), &v, sizeof v);
        return bytes;
    }
    default: return key.Data().leftJustified(KeyLength, ' ', true);
    }
}

// Makes the page the end of the tag's chain and returns the former end, which the caller stores in
// the new node. The chain therefore runs backwards: nodes at pages 40, 44 and 48 hold 0, 40 and
// 44. The header must be written afterwards, since it stores both ends.
quint32 GSobjMDXTag::ChainNewNode(quint32 page)
{
    const quint32 before = LastNode;
    LastNode = page;
    if (FirstNode == 0)
        FirstNode = page;
    HeaderChanged = true;
    return before;
}

quint32 GSobjMDXTag::ReadRootAddress()
{
    char header[4];
    if (!File()->ReadPage(HeaderAddress, header, 4))
        Corrupted();
    return GetLe32(header);
}

// Turns a block into a node: key count, chain word, then entries of a 4-byte pointer and a key. A
// leaf pointer is a record number, an interior one a child page.
void GSobjMDXTag::ReadNode(quint32 address, GSobjIndexKey &node)
{
    QByteArray block(BlockLength, '\0');
    const auto *file = static_cast<const GSobjMDXFile *>(File());
    // An address inside the file's header area or on the tag's own header block cannot be a node,
    // so such a pointer means damage.
    if (qint64(address) * MdxPageBytes < file->HeaderAreaLength || address == HeaderAddress
        || !File()->ReadPage(address, block.data(), BlockLength))
        Corrupted();
    const char *b = block.constData();
    // The count must be checked before it is used as an offset; ReadHeader has made sure that
    // MaxKeys + 1 entries fit the block.
    const quint32 count = GetLe32(b);
    if (count > quint32(MaxKeys))
        Corrupted();
    // Nothing in the block names the node's kind. An interior node has one more child than keys,
    // so a non-zero pointer just behind the counted entries marks it. With 3 keys of 16 bytes that
    // pointer is at byte 56; in a leaf it must be zero.
    const bool interior = GetLe32(b + 8 + int(count) * EntryLength) != 0;
    const int entries = int(count) + (interior ? 1 : 0);
    node.Kind = interior ? 2 : 3;
    node.IsRoot = address == RootAddress;
    // The chain word, and where the node was read (a node written elsewhere is new there).
    node.Left = GetLe32(b + 4);
    node.Right = address;
    node.Items.clear();
    node.Items.resize(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const char *e = b + 8 + i * EntryLength;
        GSobjIndexKeyData &key = node.Items[size_t(i)];
        // The last child has no key on disk, so it gets an artificial end key chosen by the tag's
        // direction.
        if (interior && i == entries - 1) {
            if (KeyType == 'C')
                key.SetString(StoredDescending ? QByteArray() : QByteArray(1, '\xFF'));
            else
                key.SetNumber(StoredDescending ? 1.7e-308 : 1.7e308);
        } else if (KeyType == 'C') {
            key.SetString(QByteArray(e + 4, KeyLength));
            key.TrimTrailingBlanks();
        } else if (KeyType == 'N') {
            key.SetNumber(DecodeBCDNumber(e + 4));
        } else {
            key.SetNumber(GetDouble(e + 4));
        }
        key.Pointer = GetLe32(e);
        key.RecordNumber = 0;
        if (interior && key.Pointer == 0)
            Corrupted();
    }
}

// Writes a node, split over several blocks if it has more than MaxKeys entries. Right holds the
// page the node was read from, so a difference from Address shows that this page is new to the
// chain.
void GSobjMDXTag::WriteNode(GSobjIndexKey &node)
{
    const bool interior = !node.IsLeaf();
    if (node.Right != node.Address) {
        // A root that grew moved to a new page: the new root at its old page takes over its
        // place in the chain, and the moved node is chained as new.
        GSobjIndexKey *parent = node.Parent;
        if (parent && parent->Right == GSobjIndexKey::NoNeighbour
            && parent->Address == node.Right) {
            // With Right equal to its own address, the new root is not chained a second time when
            // it is written.
            parent->Left = node.Left;
            parent->Right = node.Right;
        }
        node.Left = ChainNewNode(node.Address);
        node.Right = node.Address;
    }
    const int entries = node.Count();
    WriteInChunks(node, MaxKeys, [&](int from, int to, quint32 address) {
        QByteArray block(BlockLength, '\0');
        char *b = block.data();
        // The stored count leaves out the keyless last child: five children are written as four
        // keys.
        SetLe32(b, quint32(to - from - (interior ? 1 : 0)));
        // The chunk that ends the node keeps the node's chain word; the earlier ones are linked in
        // as new nodes.
        SetLe32(b + 4, to == entries ? node.Left : ChainNewNode(address));
        for (int i = from; i < to; ++i) {
            char *e = b + 8 + (i - from) * EntryLength;
            const GSobjIndexKeyData &key = node.Items[size_t(i)];
            SetLe32(e, key.Pointer);
            if (!interior || i < to - 1) {
                const QByteArray bytes = KeyBytes(key);
                std::memcpy(e + 4, bytes.constData(), size_t(bytes.size()));
            }
        }
        File()->WritePage(address, b, BlockLength);
    });
}

// Loads the tag's layout and both expressions. It returns false when the sizes contradict each
// other, and ReadTags then rejects the whole file.
bool GSobjMDXTag::ReadHeader()
{
    QByteArray block(BlockLength, '\0');
    if (!File()->ReadPage(HeaderAddress, block.data(), BlockLength))
        return false;
    const char *b = block.constData();
    RootAddress = GetLe32(b);
    KeyType = b[9];
    KeyLength = GetLe16(b + 12);
    MaxKeys = GetLe16(b + 14);
    EntryLength = GetLe16(b + 18);
    Unique = b[23] != 0;
    StoredDescending = (quint8(b[8]) & 0x08) != 0;
    Ascending = !StoredDescending;
    FirstNode = GetLe32(b + 248);
    LastNode = GetLe32(b + 252);
    const qint64 pages = File()->Disk()->FileSize() / MdxPageBytes;
    const bool typeFits = (KeyType == 'C' && KeyLength >= 1 && KeyLength <= 240)
                          || (KeyType == 'N' && KeyLength == BcdBytes)
                          || (KeyType == 'D' && KeyLength == 8);
    // Room is needed for MaxKeys + 1 entries because of the extra child; ReadNode relies on this
    // when it looks behind the last key.
    if (!typeFits || EntryLength < KeyLength + 4 || MaxKeys < 1
        || 8 + (MaxKeys + 1) * EntryLength > BlockLength || RootAddress < 1
        || RootAddress >= pages)
        return false;
    // Going through constData() ends the text at its first zero byte, and the array's own
    // terminator bounds a field that is completely full.
    KeyExpression = QString::fromUtf8(QByteArray(b + 24, ExpressionBytes).constData());
    ForExpression = b[245] ? QString::fromUtf8(
                                 QByteArray(b + ForOffset, BlockLength - ForOffset).constData())
                           : QString();
    HasFor = !ForExpression.trimmed().isEmpty();
    CompileKeyExpression();
    CompileForExpression();
    HeaderChanged = false;
    return true;
}

// Takes the chain ends from disk again, so that new nodes are linked to the current last one. With
// unsaved changes in memory it does nothing, as reading would lose them.
void GSobjMDXTag::RefreshHeader()
{
    char header[256];
    if (HeaderChanged || !File()->ReadPage(HeaderAddress, header, 256))
        return;
    FirstNode = GetLe32(header + 248);
    LastNode = GetLe32(header + 252);
}

// Writes only when HeaderChanged is set, and starts from an empty block, so bytes not filled in
// here become zero.
void GSobjMDXTag::WriteHeader()
{
    if (!HeaderChanged)
        return;
    QByteArray block(BlockLength, '\0');
    char *b = block.data();
    SetLe32(b, RootAddress);
    b[8] = char(0x10 | (Unique ? 0x40 : 0) | (StoredDescending ? 0x08 : 0));
    b[9] = KeyType;
    SetLe16(b + 12, quint32(KeyLength));
    SetLe16(b + 14, quint32(MaxKeys));
    SetLe16(b + 18, quint32(EntryLength));
    b[23] = Unique ? 0x40 : 0;
    // One byte is held back so that a zero always ends the text before the flag at byte 245.
    const QByteArray expression = KeyExpression.toUtf8().left(ExpressionBytes - 1);
    std::memcpy(b + 24, expression.constData(), size_t(expression.size()));
    b[245] = HasFor ? 1 : 0;
    b[246] = 1;
    SetLe32(b + 248, FirstNode);
    SetLe32(b + 252, LastNode);
    if (HasFor) {
        const QByteArray condition = ForExpression.toUtf8().left(BlockLength - ForOffset - 1);
        std::memcpy(b + ForOffset, condition.constData(), size_t(condition.size()));
    }
    File()->WritePage(HeaderAddress, b, BlockLength);
    HeaderChanged = false;
}

// Evaluates one key to learn its type and length, sizes the entries from that and builds the tree.
// If no key can be evaluated, it returns before anything is written.
int GSobjMDXTag::DefineTag(const QString &name, const QString &keyExpression, bool unique,
                           bool ascending, const QString &forExpression)
{
    const int result = GSobjIndexTag::DefineTag(name.toUpper(), keyExpression, unique,
                                                ascending, forExpression);
    StoredDescending = !ascending;
    GSobjIndexKeyData probe;
    if (!EvaluateKey(probe))
        return result;
    switch (probe.Type()) {
    case TgsVariant::gsvNumber: KeyType = 'N'; KeyLength = BcdBytes; break;
    case TgsVariant::gsvDate: KeyType = 'D'; KeyLength = 8; break;
    default: KeyType = 'C'; KeyLength = int(probe.AsString().size()); break;
    }
    // The extra byte counts because Build asks the sorter for keys one byte longer than the stored
    // ones.
    if (KeyLength < 1 || KeyLength + 1 > TgsSort::MaxSortKeyLength)
        throw EHalcyonError(QStringLiteral("Sort key length must be 1-%1 bytes, is %2")
                                .arg(TgsSort::MaxSortKeyLength)
                                .arg(KeyLength + 1));
    // Pointer plus key, rounded up to a multiple of four: a 10-byte key gives (10 + 4 + 3) / 4 * 4
    // = 16.
    EntryLength = (KeyLength + 4 + 3) / 4 * 4;
    // One slot is set aside for the extra child of an interior node. A 1024-byte block with
    // 16-byte entries has 63 slots, so MaxKeys is 62.
    MaxKeys = (BlockLength - 8) / EntryLength - 1;
    FirstNode = LastNode = 0;
    // Zeros hold the header's place on disk until Build writes the real header as its last step.
    const QByteArray zero(BlockLength, '\0');
    File()->WritePage(HeaderAddress, zero.constData(), BlockLength);
    Build();
    return result;
}

// Builds the tree in one pass over the sorted keys, with one open node per level. With MaxKeys 62,
// 63 keys give a leaf of 62, a leaf of 1 and a root with two children, stored with a count of 1.
void GSobjMDXTag::Build()
{
    Root.reset();
    GSO_dBHandler *owner = Owner();
    TgsSort sort((KeyType == 'C' ? KeyLength : 8) + 1, nullptr, !StoredDescending, Unique);
    if (owner && owner->HeaderRecordCount() > 0)
        FeedSort(sort);

    // Full nodes bottom-up: a full level is written first (an interior one keeps only the
    // child of its last entry), and its last key goes one level up with the page it went to.
    struct Level
    {
        QByteArray block;
        int count = 0;
        QByteArray lastKey;
    };
    std::vector<Level> levels;
    auto flush = [&](size_t level) {
        Level &l = levels[level];
        char *b = l.block.data();
        SetLe32(b, quint32(l.count - (level > 0 ? 1 : 0)));
        // Clears the key of the last child but leaves its pointer, the form ReadNode expects of an
        // interior node.
        if (level > 0)
            std::memset(b + 8 + (l.count - 1) * EntryLength + 4, 0, size_t(EntryLength - 4));
        const quint32 page = quint32(File()->NewPage());
        SetLe32(b + 4, ChainNewNode(page));
        File()->WritePage(page, b, BlockLength);
        const QByteArray last = l.lastKey;
        l.block.fill('\0');
        l.count = 0;
        return std::make_pair(page, last);
    };
    std::function<void(size_t, const QByteArray &, quint32)> add;
    add = [&](size_t level, const QByteArray &bytes, quint32 pointer) {
        if (level >= size_t(MaxDepth))
            Corrupted();
        if (level >= levels.size())
            levels.push_back({QByteArray(BlockLength, '\0'), 0, {}});
        // A full node is written only when another entry arrives, so an open level is never left
        // empty for the closing loop.
        if (levels[level].count == MaxKeys) {
            const auto [page, last] = flush(level);
            add(level + 1, last, page);
        }
        // This reference must be taken after the recursive call, which can append a level and move
        // the vector's contents.
        Level &l = levels[level];
        char *e = l.block.data() + 8 + l.count * EntryLength;
        SetLe32(e, pointer);
        std::memcpy(e + 4, bytes.constData(), size_t(bytes.size()));
        l.lastKey = bytes;
        ++l.count;
    };
    WriteSortedKeys(sort, [&](const TgsVariant &key, int record) {
        add(size_t(0), KeyBytes(key), quint32(record));
    });
    // Without keys an empty leaf becomes the root, because ReadHeader rejects a root address of
    // zero.
    if (levels.empty()) {
        RootAddress = quint32(File()->NewPage());
        QByteArray block(BlockLength, '\0');
        SetLe32(block.data() + 4, ChainNewNode(RootAddress));
        File()->WritePage(RootAddress, block.constData(), BlockLength);
    }
    // Closes the open nodes from the leaves up. The size is tested anew each time because add can
    // open a further level; the page of the topmost one becomes the root.
    for (size_t level = 0; level < levels.size(); ++level) {
        const auto [page, last] = flush(level);
        if (level + 1 == levels.size())
            RootAddress = page;
        else
            add(level + 1, last, page);
    }
    HeaderChanged = true;
    WriteHeader();
}

// ---- GSobjMDXFile ----

GSobjMDXFile::GSobjMDXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared,
                           bool readWrite, const QString &name)
    : GSobjIndexFile(owner, overwrite, create, shared, readWrite, name, QStringLiteral(".mdx"))
{
    AddressUnit = MdxPageBytes;
    CreateDisk(overwrite, create, shared, readWrite);
    if (!m_disk)
        return;
    if (!create && m_disk->FileSize() <= MdxPageBytes) {
        // No file holds less than its first page: a shorter one was cut (or emptied), and
        // opening it as a new file would show an index without tags.
        Corrupt = true;
        return;
    }
    // The length decides here, not the create flag: a file longer than one page is read even when
    // create is set.
    if (m_disk->FileSize() > MdxPageBytes) {
        if (!ReadTags()) {
            Corrupt = true;
            return;
        }
    } else {
        NewHeaderArea();
    }
    MarkProductionWhenNamedLikeTable();
    Valid = true;
}

GSobjMDXFile::~GSobjMDXFile()
{
    try {
        // Nodes are released before Changed is tested, since any page written on the way sets it.
        for (auto &tag : Tags)
            tag->ReleaseNodes();
        if (Changed && m_disk)
            WriteClosingHeader();
    } catch (...) {
        // Closing never throws; a failed write was reported when it happened.
    }
}

// Checks the sizes in the first page before using them, then loads each listed tag. One bad entry
// or tag header makes the whole file fail.
bool GSobjMDXFile::ReadTags()
{
    char page[MdxPageBytes];
    if (!ReadPage(0, page, MdxPageBytes))
        return false;
    BlockLength = quint16(GetLe16(page + 22));
    Capacity = qint16(quint8(page[25]));
    PagesPerBlock = quint16(GetLe16(page + 20));
    const int tags = GetLe16(page + 28);
    const int area = PagesPerBlock * BlockLength;
    // The header area must hold every listed entry and lie within the file: 2048 bytes leave room
    // for (2048 - 544) / 32 = 47 tags.
    if (BlockLength < MdxPageBytes || BlockLength % MdxPageBytes != 0 || BlockLength > 32768
        || PagesPerBlock < 1 || area > 65535 || TagTableStart + tags * TagEntryBytes > area
        || area > m_disk->FileSize())
        return false;
    HeaderAreaLength = quint16(area);
    QByteArray header(area, '\0');
    if (!ReadPage(0, header.data(), area))
        return false;
    ResetFreePage();
    const qint64 pages = m_disk->FileSize() / MdxPageBytes;
    for (int i = 0; i < tags; ++i) {
        const char *entry = header.constData() + TagTableStart + i * TagEntryBytes;
        const quint32 at = GetLe32(entry);
        const QString name = QString::fromLatin1(QByteArray(entry + 4, 11).constData());
        if (qint64(at) * MdxPageBytes < area || at >= pages)
            return false;
        auto tag = std::make_unique<GSobjMDXTag>(this, name, at, BlockLength);
        if (!tag->ReadHeader())
            return false;
        Tags.push_back(std::move(tag));
    }
    return true;
}

// Starts an empty index: drops whatever the file held, writes the header area and puts the first
// free page right behind it.
void GSobjMDXFile::NewHeaderArea()
{
    QByteArray area(HeaderAreaLength, '\0');
    char *h = area.data();
    h[0] = 2;
    PutDate(h + 1);
    PutDate(h + 44);
    if (m_owner) {
        const QByteArray table = BaseFileName(m_owner->FileName()).toLatin1().left(8);
        std::memcpy(h + 4, table.constData(), size_t(table.size()));
    }
    SetLe16(h + 20, PagesPerBlock);
    SetLe16(h + 22, BlockLength);
    h[24] = 1;
    h[25] = char(Capacity);
    SetLe16(h + 26, TagEntryBytes);
    SetLe32(h + 32, quint32(HeaderAreaLength / MdxPageBytes));
    m_disk->Truncate(0);
    WritePage(0, h, HeaderAreaLength);
    NextFree = HeaderAreaLength / MdxPageBytes;
}

// Reserves one block by moving the counter; the file grows only when the block is written. With 2
// pages per block and a 2048-byte area, calls give 4, 6, 8. A negative counter means the end must
// be measured first.
qint64 GSobjMDXFile::NewPage()
{
    if (NextFree < 0)
        ResetFreePage();
    const qint64 page = NextFree;
    NextFree += PagesPerBlock;
    return page;
}

void GSobjMDXFile::ResetFreePage()
{
    // Rounds up, so a partly filled last page is not handed out again: 2049 bytes give page 5.
    NextFree = m_disk ? (m_disk->FileSize() + MdxPageBytes - 1) / MdxPageBytes : 0;
}

void GSobjMDXFile::WritePage(qint64 address, const void *buffer, int count)
{
    GSobjIndexFile::WritePage(address, buffer, count);
    Changed = true;
}

// Rewrites the entries in list order on top of the area read from disk, which preserves the other
// header fields. It must follow any change to the tags or their header addresses.
void GSobjMDXFile::WriteTagTable()
{
    QByteArray area(HeaderAreaLength, '\0');
    if (!ReadPage(0, area.data(), HeaderAreaLength))
        IndexCorrupted(m_fileName);
    char *h = area.data();
    h[TagTableStart - TagEntryBytes + 17] = 0;   // no first tag until one is listed
    for (int i = 0; i < TagCount(); ++i) {
        const auto *tag = static_cast<const GSobjMDXTag *>(TagAt(i));
        char *entry = h + TagTableStart + i * TagEntryBytes;
        std::memset(entry, 0, TagEntryBytes);
        // The index is negative on purpose and reaches into the slot before. Three tags leave 1,
        // 2, 3 and 0 in successive slots, the zero ending the list.
        entry[17 - TagEntryBytes] = char(i + 1);   // the entry before names this one
        SetLe32(entry, tag->HeaderAddress);
        const QByteArray name = tag->Name.toLatin1().left(10);
        std::memcpy(entry + 4, name.constData(), size_t(name.size()));
        entry[19] = 2;
        entry[20] = tag->KeyType;
    }
    SetLe16(h + 28, quint32(TagCount()));
    if (NextFree >= 0)
        SetLe32(h + 32, quint32(NextFree));
    WritePage(0, h, HeaderAreaLength);
}

// Stamps the date, tag count and end of file on closing. The end is measured again because the
// counter may be unset or ahead of what was written.
void GSobjMDXFile::WriteClosingHeader()
{
    char page[MdxPageBytes];
    if (!ReadPage(0, page, MdxPageBytes))
        return;
    PutDate(page + 44);
    SetLe16(page + 28, quint32(TagCount()));
    ResetFreePage();
    SetLe32(page + 32, quint32(NextFree));
    GSobjIndexFile::WritePage(0, page, MdxPageBytes);
    Changed = false;
}

// Adds a tag or replaces one of the same name. The pages of a replaced tag stay in the file until
// Reindex.
int GSobjMDXFile::AddTag(const QString &name, const QString &keyExpression, bool unique,
                         bool ascending, const QString &forExpression)
{
    const QString upper = name.trimmed().toUpper().left(10);
    if (GSobjIndexTag *old = TagByName(upper)) {
        for (auto it = Tags.begin(); it != Tags.end(); ++it)
            if (it->get() == old) {
                Tags.erase(it);
                break;
            }
    }
    // The entry of a 48th tag would overwrite the header of the first.
    if (TagCount() >= MaxTags)
        throw EHalcyonError(QStringLiteral("Index file %1 holds at most %2 tags; %3 is not added")
                                .arg(m_fileName)
                                .arg(MaxTags)
                                .arg(upper));
    auto tag = std::make_unique<GSobjMDXTag>(this, upper, quint32(NewPage()), BlockLength);
    GSobjMDXTag *added = tag.get();
    // Keeps the list sorted by name, ignoring case; WriteTagTable stores the tags in this order.
    auto at = Tags.begin();
    while (at != Tags.end() && (*at)->Name.compare(upper, Qt::CaseInsensitive) <= 0)
        ++at;
    at = Tags.insert(at, std::move(tag));
    int result = 0;
    try {
        result = added->DefineTag(upper, keyExpression, unique, ascending, forExpression);
    } catch (...) {
        // Takes the half-made tag out and rewrites the table before passing the error on, so the
        // file lists only the remaining tags.
        Tags.erase(at);
        WriteTagTable();
        throw;
    }
    WriteTagTable();
    return result;
}

bool GSobjMDXFile::DeleteTag(const QString &name)
{
    GSobjIndexTag *tag = TagByName(name);
    if (!tag)
        return false;
    for (auto it = Tags.begin(); it != Tags.end(); ++it)
        if (it->get() == tag) {
            Tags.erase(it);
            break;
        }
    WriteTagTable();
    // With no tags left, Reindex just cuts the file back to its header area; otherwise the deleted
    // tag's pages remain.
    if (Tags.empty())
        Reindex();
    return true;
}

// Rebuilds every tag from the table and drops unused pages. Nodes in memory go first, because
// their addresses mean nothing once the file is cut.
void GSobjMDXFile::Reindex()
{
    for (auto &tag : Tags)
        tag->ReleaseNodes();
    m_disk->Truncate(HeaderAreaLength);
    NextFree = HeaderAreaLength / MdxPageBytes;
    for (auto &tag : Tags) {
        auto *mdx = static_cast<GSobjMDXTag *>(tag.get());
        mdx->HeaderAddress = quint32(NewPage());
        // A chain end left over from the old file would link the first new node to a page that is
        // gone.
        mdx->FirstNode = mdx->LastNode = 0;
        const QByteArray zero(BlockLength, '\0');
        WritePage(mdx->HeaderAddress, zero.constData(), BlockLength);
        mdx->Build();
    }
    WriteTagTable();
}

// Also stores the new table name in the header, cut to eight characters. If that page cannot be
// read, the rename still counts as done.
bool GSobjMDXFile::Rename(const QString &newTableName)
{
    if (!GSobjIndexFile::Rename(newTableName))
        return false;
    char page[MdxPageBytes];
    if (ReadPage(0, page, MdxPageBytes)) {
        std::memset(page + 4, 0, 16);
        const QByteArray table = BaseFileName(newTableName).toUpper().toLatin1().left(8);
        std::memcpy(page + 4, table.constData(), size_t(table.size()));
        WritePage(0, page, MdxPageBytes);
    }
    return true;
}

} // namespace Dbf
