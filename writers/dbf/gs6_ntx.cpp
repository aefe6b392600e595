/*
 * Reads, writes and builds index files that hold one tree in 1,024-byte pages, where a key in an
 * interior page is an index entry of its own and not a copy of one in a leaf. Keys are stored as
 * text, with numbers and dates encoded so that byte order is value order. ReadNode adds a closing
 * entry taken from the page above and WriteNode leaves it out again, so the two must change
 * together. Build fills the pages from sorted keys and writes the header last. A change counter in
 * the header, raised before each key update, lets other processes notice the change.
 */
#include "writers/dbf/gs6_ntx.h"

#include "writers/dbf/DiskFile.h"
#include "writers/dbf/expr/ExpHandler.h"
#include "writers/dbf/gs6_dbsy.h"
#include "writers/dbf/gs6_sort.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace Dbf {

namespace {

constexpr int NtxPageBytes = 1024;
constexpr int NtxExpressionBytes = 256;
constexpr int NtxForBytes = 742;

/// Digits of negative numbers are mirrored around this code ('0' becomes ',', '9' '#').
constexpr int MirrorSum = 92;

// Covers the codes 35 to 44, which takes in neither the minus sign (45) nor the decimal point
// (46).
bool MirroredDigit(char c) { return c >= MirrorSum - '9' && c <= MirrorSum - '0'; }

} // namespace

// Gives fixed-width digits whose byte order is numeric order. Zero padding lines the digits up; in
// a negative number each digit c becomes 92 - c, so a larger magnitude gets smaller codes, and all
// of them lie below '0'. With width 6 and one decimal, 12.5 becomes 0012.5 and -12.5 becomes
// ,,+*.' instead.
QByteArray EncodeNtxNumber(double value, int width, int decimals)
{
    // Infinity and NaN have no digits to store and are indexed as 0.
    if (!std::isfinite(value))
        value = 0;
    QByteArray text = QByteArray::number(std::fabs(value), 'f', decimals);
    if (text.size() > width) {
        // Too wide for the key: the largest value the key can hold, so it still sorts last.
        text = QByteArray(width, '9');
        // Width 5 with 2 decimals gives 99.99. A negative number still gets its digits mirrored
        // below, so one that is too wide sorts first.
        if (decimals > 0 && decimals < width - 1)
            text[width - decimals - 1] = '.';
    }
    text = text.rightJustified(width, '0');
    if (value < 0)
        for (char &c : text)
            if (c >= '0' && c <= '9')
                c = char(MirrorSum - c);
    return text;
}

// The encoding has no minus sign, so a single mirrored digit marks the number as negative. The
// padding zeros of a negative number are mirrored too and turn back into zeros here.
double DecodeNtxNumber(const QByteArray &key)
{
    QByteArray text = key.trimmed();
    bool negative = false;
    for (char &c : text)
        if (MirroredDigit(c)) {
            c = char(MirrorSum - c);
            negative = true;
        }
    const double value = text.toDouble();
    return negative ? -value : value;
}

// ---- GSobjNTXTag ----

GSobjNTXTag::GSobjNTXTag(GSobjIndexFile *file, const QString &name)
    : GSobjIndexTag(file, name.left(16), 0)
{
    KindLabel = QStringLiteral("NTX");
    TextWidth = -1;
}

// Turns a key into the text form the pages hold. The result depends on KeyType, and for numbers on
// KeyLength and Decimals, so these must be set before. Only text keys heed trim.
void GSobjNTXTag::NormalizeKey(GSobjIndexKeyData &key, bool trim)
{
    switch (KeyType) {
    case 'N': {
        // Stays 0 for an empty value; a text that does not parse as a number gives 0 as well.
        double value = 0;
        if (key.Type() == TgsVariant::gsvText)
            value = key.Data().trimmed().toDouble();
        else if (key.Type() == TgsVariant::gsvNumber || key.Type() == TgsVariant::gsvDate)
            value = key.AsNumber();
        key.SetString(EncodeNtxNumber(value, KeyLength, Decimals));
        return;
    }
    case 'D': {
        if (key.Type() == TgsVariant::gsvText) {
            // A text is taken as key text already ("yyyymmdd", or a leading part of it).
            const QByteArray text = key.Data().trimmed();
            key.SetString(text.isEmpty() ? QByteArray("00000000") : text);
            return;
        }
        // An empty date becomes eight zeros and so sorts before the real dates.
        const int julian = key.Type() == TgsVariant::gsvEmpty ? 0 : int(key.AsNumber());
        key.SetString(julian > 0 ? TgsDBFDate::Instance().JulianToDTOS(julian)
                                 : QByteArray("00000000"));
        return;
    }
    default:
        if (key.Type() != TgsVariant::gsvText)
            key.SetString(key.AsString());
        if (trim)
            key.TrimTrailingBlanks();
        return;
    }
}

// Finds an entry through the page's offset table, not by multiplying, since the slots of a page
// read from disk may point to entries in another order. The offsets must have been checked before,
// as ReadNode does.
char *GSobjNTXTag::SlotEntry(char *page, int slot) const
{
    return page + GetLe16(page + 2 + 2 * slot);
}

// Lays out MaxKeys + 1 slots, one more than there can be keys, because an interior page needs it
// for its last child. With 10-byte keys MaxKeys is 50 and an entry 18 bytes: the first starts at
// 104, the one of slot 50 at 1,004, and it ends at 1,022.
void GSobjNTXTag::NewPageImage(char *page, int count) const
{
    std::memset(page, 0, NtxPageBytes);
    SetLe16(page, quint32(count));
    for (int slot = 0; slot <= MaxKeys; ++slot)
        SetLe16(page + 2 + 2 * slot, quint32(slot * EntryLength + MaxKeys * 2 + 4));
}

quint32 GSobjNTXTag::ReadRootAddress()
{
    char header[8];
    if (!File()->ReadPage(HeaderAddress, header, 8))
        Corrupted();
    return GetLe32(header + 4);
}

// The closing entry is taken from the parent's current item, so the parent must already stand on
// the entry that leads to this page.
void GSobjNTXTag::ReadNode(quint32 address, GSobjIndexKey &node)
{
    char page[NtxPageBytes];
    // Addresses are byte offsets, and the first 1,024 bytes belong to the header.
    if (address < NtxPageBytes || !File()->ReadPage(address, page, NtxPageBytes))
        Corrupted();
    const int count = GetLe16(page);
    if (count > MaxKeys)
        Corrupted();
    const int firstEntry = 2 * (MaxKeys + 1) + 2;
    // Each offset must lie behind the offset table and leave room for a whole entry, or SlotEntry
    // would lead outside the buffer. The slot after the keys is checked too, as it holds the last
    // child.
    for (int slot = 0; slot <= count; ++slot) {
        const int at = GetLe16(page + 2 + 2 * slot);
        if (at < firstEntry || at + EntryLength > NtxPageBytes)
            Corrupted();
    }
    // An interior page has a child in slot 0 even when it holds no key, since the last child then
    // sits there. Leaves have zero.
    const bool interior = GetLe32(SlotEntry(page, 0)) != 0;
    node.Kind = interior ? 2 : 3;
    node.IsRoot = address == RootAddress;
    node.Items.clear();
    node.Items.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const char *e = SlotEntry(page, i);
        GSobjIndexKeyData &key = node.Items[size_t(i)];
        key.SetString(QByteArray(e + 8, KeyLength));
        key.TrimTrailingBlanks();
        key.RecordNumber = int(GetLe32(e + 4));
        // An interior item leads to the child left of its key, a leaf item to the record itself.
        // Both keep the record number, because an interior key stands for a record too.
        key.Pointer = interior ? GetLe32(e) : quint32(key.RecordNumber);
        if (interior && key.Pointer == 0)
            Corrupted();
    }
    // The entry that closes the page for the framework: the key that follows the page in key
    // order, which lives in a page above (none after the last leaf of the tree).
    const quint32 lastChild = interior ? GetLe32(SlotEntry(page, count)) : 0;
    if (interior && lastChild == 0)
        Corrupted();
    GSobjIndexKeyData extra;
    // A root that is a leaf needs no closing entry. Above an interior root there is no key to
    // copy, so a 0xFF byte stands for one.
    if (!node.Parent) {
        if (!interior)
            return;
        extra.SetString(QByteArray(1, '\xFF'));
        extra.Pointer = lastChild;
    } else if (interior || !node.LastAlongPath()) {
        const GSobjIndexKeyData &next = node.Parent->Current();
        extra.Assign(&next);
        extra.RecordNumber = next.RecordNumber;
        // The key comes from the page above, but in an interior page the pointer is this page's
        // own last child.
        extra.Pointer = interior ? lastChild : quint32(next.RecordNumber);
    } else {
        return;
    }
    node.Items.push_back(extra);
}

void GSobjNTXTag::WriteNode(GSobjIndexKey &node)
{
    const bool interior = !node.IsLeaf();
    // Tells whether the last item is a closing entry, by the same conditions under which ReadNode
    // adds one. If the two differed, a real key would be dropped or a copied one stored.
    const bool closedAbove = interior || (node.Parent && !node.LastAlongPath());
    const int entries = node.Count();
    WriteInChunks(node, MaxKeys, [&](int from, int to, quint32 address) {
        // Every chunk but the last hands its last key up; the last one leaves out the entry
        // that stands for the key above it.
        const bool last = to == entries;
        // An interior chunk of 11 items stores 10 keys, and the eleventh gives only its child. The
        // lower bound keeps an empty node at 0 instead of -1.
        const int count = std::max(0, to - from - (!last || closedAbove ? 1 : 0));
        char page[NtxPageBytes];
        NewPageImage(page, count);
        for (int i = from; i < to; ++i) {
            char *e = SlotEntry(page, i - from);
            const GSobjIndexKeyData &key = node.Items[size_t(i)];
            SetLe32(e, interior ? key.Pointer : 0);
            if (i - from >= count)
                continue;   // the slot after the keys carries only the last child
            // The two node kinds keep the record number in different members: a leaf item has it
            // in Pointer, where an interior item has its child.
            SetLe32(e + 4, interior ? quint32(key.RecordNumber) : key.Pointer);
            const QByteArray bytes = key.Data().leftJustified(KeyLength, ' ', true);
            std::memcpy(e + 8, bytes.constData(), size_t(KeyLength));
        }
        File()->WritePage(address, page, NtxPageBytes);
    });
}

bool GSobjNTXTag::DropsEmptyNode(const GSobjIndexKey &node) const
{
    // Along the right edge of the tree the parents' last entries stand for no real key:
    // dropping an emptied node there would turn the real key before it into a bare child
    // pointer and lose it. Such a node stays, empty.
    return !node.LastAlongPath();
}

bool GSobjNTXTag::ReadHeader()
{
    char page[NtxPageBytes];
    if (!File()->ReadPage(HeaderAddress, page, NtxPageBytes))
        return false;
    // 7 marks an index with a FOR condition, 6 one without. Other values are refused.
    const int signature = GetLe16(page);
    if (signature != 6 && signature != 7)
        return false;
    // The counter is kept in the file object, where ChangedByOthers compares it with the one on
    // disk.
    static_cast<GSobjNTXFile *>(File())->ChangeCounter = qint16(GetLe16(page + 2));
    RootAddress = GetLe32(page + 4);
    EntryLength = GetLe16(page + 12);
    KeyLength = GetLe16(page + 14);
    Decimals = GetLe16(page + 16);
    MaxKeys = GetLe16(page + 18);
    HalfNodes = GetLe16(page + 20);
    Unique = (page[278] & 1) != 0;
    StoredDescending = (page[279] & 1) != 0;
    Ascending = !StoredDescending;
    const qint64 size = File()->Disk()->FileSize();
    // The page must have room for its 2-byte count and MaxKeys + 1 slots of an entry and an offset
    // each: 51 * 20 + 2 = 1,022 for 10-byte keys. The root must be a whole page behind the header.
    if (KeyLength < 1 || KeyLength > 240 || EntryLength != KeyLength + 8 || MaxKeys < 1
        || (MaxKeys + 1) * (EntryLength + 2) + 2 > NtxPageBytes || Decimals >= KeyLength
        || RootAddress < NtxPageBytes || RootAddress + NtxPageBytes > size)
        return false;
    KeyExpression = QString::fromUtf8(QByteArray(page + 22, NtxExpressionBytes).constData());
    ForExpression = (signature & 1)
                        ? QString::fromUtf8(QByteArray(page + 282, NtxForBytes).constData())
                        : QString();
    HasFor = !ForExpression.trimmed().isEmpty();
    CompileKeyExpression();
    CompileForExpression();
    // The header fields read here give no key type, so the expression is evaluated once to find
    // it. Anything but a number or a date is treated as text.
    GSobjIndexKeyData probe;
    EvaluateKey(probe);
    switch (probe.Type()) {
    case TgsVariant::gsvNumber: KeyType = 'N'; break;
    case TgsVariant::gsvDate: KeyType = 'D'; break;
    default: KeyType = 'C'; break;
    }
    HeaderChanged = false;
    return true;
}

// Builds the whole page from the tag's fields, so header bytes that no field stands for are
// written as zero. Without HeaderChanged it does nothing.
void GSobjNTXTag::WriteHeader()
{
    if (!HeaderChanged)
        return;
    char page[NtxPageBytes] = {};
    SetLe16(page, HasFor ? 7 : 6);
    SetLe16(page + 2, quint32(quint16(static_cast<GSobjNTXFile *>(File())->ChangeCounter)));
    SetLe32(page + 4, RootAddress);
    SetLe16(page + 12, quint32(EntryLength));
    SetLe16(page + 14, quint32(KeyLength));
    SetLe16(page + 16, quint32(Decimals));
    SetLe16(page + 18, quint32(MaxKeys));
    SetLe16(page + 20, quint32(HalfNodes));
    // Both expressions are cut one byte short of their fields, so a zero byte ends them for
    // ReadHeader.
    const QByteArray expression = KeyExpression.toUtf8().left(NtxExpressionBytes - 1);
    std::memcpy(page + 22, expression.constData(), size_t(expression.size()));
    page[278] = Unique ? 1 : 0;
    page[279] = StoredDescending ? 1 : 0;
    if (HasFor) {
        const QByteArray condition = ForExpression.toUtf8().left(NtxForBytes - 1);
        std::memcpy(page + 282, condition.constData(), size_t(condition.size()));
    }
    File()->WritePage(HeaderAddress, page, NtxPageBytes);
    HeaderChanged = false;
}

int GSobjNTXTag::DefineTag(const QString &, const QString &keyExpression, bool unique,
                           bool ascending, const QString &forExpression)
{
    // One tag per file, named after it.
    const int result = GSobjIndexTag::DefineTag(Name, keyExpression, unique, ascending,
                                                forExpression);
    // Build sorts by this flag, so it must be set before the tree is written.
    StoredDescending = !ascending;
    GSobjIndexKeyData probe;
    if (!EvaluateKey(probe))
        return result;
    Decimals = 0;
    switch (probe.Type()) {
    case TgsVariant::gsvNumber: {
        KeyType = 'N';
        // These values hold for a numeric key whose expression does not lead to a field.
        KeyLength = 18;
        Decimals = 4;
        // A key that is a field takes the field's width and decimals.
        const QByteArray field = KeyExpression.trimmed().section(u' ', 0, 0).toLatin1();
        GSO_dBHandler *owner = Owner();
        int n = 0;
        // An unknown field name is no failure here: when the lookup throws, the width 18 with 4
        // decimals stays.
        try {
            n = owner ? owner->FieldNo(field) : 0;
        } catch (const EHalcyonError &) {
            n = 0;
        }
        if (n > 0) {
            KeyLength = owner->FieldLength(n);
            Decimals = owner->FieldDecimals(n);
        }
        break;
    }
    case TgsVariant::gsvDate: KeyType = 'D'; KeyLength = 8; break;
    default: KeyType = 'C'; KeyLength = int(probe.AsString().size()); break;
    }
    if (KeyLength < 1 || KeyLength + 1 > TgsSort::MaxSortKeyLength)
        throw EHalcyonError(QStringLiteral("Sort key length must be 1-%1 bytes, is %2")
                                .arg(TgsSort::MaxSortKeyLength)
                                .arg(KeyLength + 1));
    EntryLength = KeyLength + 8;
    // Each key takes its own length, 8 bytes of addresses and a 2-byte offset; one place is given
    // up for the extra slot, and the number is then made even. 8-byte keys give 1,020 / 18 - 1 =
    // 55, so 54.
    MaxKeys = (NtxPageBytes - 4) / (KeyLength + 10) - 1;
    MaxKeys -= MaxKeys % 2;
    HalfNodes = 1;
    // A blank header holds the first page while the nodes are written. Build replaces it at its
    // end, when the root is known.
    const char zero[NtxPageBytes] = {};
    File()->WritePage(HeaderAddress, zero, NtxPageBytes);
    Build();
    return result;
}

// Marks the header as changed but does not write it, so WriteHeader must follow for the new root
// to reach the disk.
void GSobjNTXTag::WriteEmptyRoot()
{
    RootAddress = quint32(File()->NewPage());
    char page[NtxPageBytes];
    NewPageImage(page, 0);
    File()->WritePage(RootAddress, page, NtxPageBytes);
    HeaderChanged = true;
}

// Makes one pass over the sorted keys and holds one open page for each level of the tree. Whatever
// tree was in memory is dropped first.
void GSobjNTXTag::Build()
{
    Root.reset();
    GSO_dBHandler *owner = Owner();
    if (!owner || owner->HeaderRecordCount() == 0) {
        WriteEmptyRoot();
        WriteHeader();
        return;
    }
    // The direction is settled by the sort. The steps after it are the same for both directions,
    // and a descending tag's pages simply hold its keys in reverse.
    TgsSort sort(KeyLength + 1, nullptr, !StoredDescending, Unique);
    const int added = FeedSort(sort);

    // Pages are filled evenly: with k keys and at most m a page, ceil(k / p) keys a page for
    // p = k / m + 1 pages. A full leaf sends the next key up as a key of its own with the leaf
    // as its left child; a full interior page sends its last key up and keeps only that key's
    // child in its last slot.
    const int perPage = std::max(1, (added + added / MaxKeys) / (added / MaxKeys + 1));
    struct Level
    {
        char page[NtxPageBytes];
        int count = 0;
    };
    std::vector<Level> levels;
    auto fresh = [&](Level &l) {
        NewPageImage(l.page, 0);
        l.count = 0;
    };
    auto writeLevel = [&](Level &l) {
        // The count is kept in the Level while the page fills and enters the page image only here.
        SetLe16(l.page, quint32(l.count));
        const quint32 at = quint32(File()->NewPage());
        File()->WritePage(at, l.page, NtxPageBytes);
        return at;
    };
    std::function<void(size_t, const QByteArray &, quint32, quint32)> add;
    // Puts an entry into the open page of a level, closing that page first if it is full. With
    // 10-byte keys and 120 of them, perPage is (120 + 2) / 3 = 40: the 41st and the 82nd key go
    // up, the leaves hold 40, 40 and 38, and the root has two keys and three children.
    add = [&](size_t level, const QByteArray &bytes, quint32 record, quint32 child) {
        if (level >= size_t(MaxDepth))
            Corrupted();
        if (level >= levels.size()) {
            // The page bytes of a new level are unset until fresh lays out its slots.
            levels.emplace_back();
            fresh(levels.back());
        }
        if (levels[level].count == perPage) {
            // The key that finds the leaf full is not stored in a leaf at all; it goes up with its
            // own record number.
            if (level == 0) {
                const quint32 at = writeLevel(levels[0]);
                fresh(levels[0]);
                add(1, bytes, record, at);
                return;
            }
            Level &l = levels[level];
            // Lowering the count turns the last key's slot into the one after the keys. Its child
            // address stays there as the page's last child, so only the bytes behind it are
            // cleared, after key and record number have been copied.
            --l.count;
            char *e = SlotEntry(l.page, l.count);
            const QByteArray upKey(e + 8, KeyLength);
            const quint32 upRecord = GetLe32(e + 4);
            std::memset(e + 4, 0, size_t(EntryLength - 4));
            const quint32 at = writeLevel(l);
            fresh(levels[level]);
            add(level + 1, upKey, upRecord, at);
        }
        // Fetched again after the recursion, which may have moved the vector's elements.
        Level &l = levels[level];
        char *e = SlotEntry(l.page, l.count);
        SetLe32(e, child);
        SetLe32(e + 4, record);
        std::memcpy(e + 8, bytes.constData(), size_t(KeyLength));
        ++l.count;
    };
    WriteSortedKeys(sort, [&](const TgsVariant &key, int record) {
        add(0, key.Data().leftJustified(KeyLength, ' ', true), quint32(record), 0);
    });
    // Records exist, but the sort delivered no key.
    if (levels.empty()) {
        WriteEmptyRoot();
    } else {
        // Close the levels bottom-up: each page written becomes the last child of the level
        // above, and the top page is the root.
        quint32 below = writeLevel(levels[0]);
        for (size_t level = 1; level < levels.size(); ++level) {
            Level &l = levels[level];
            SetLe32(SlotEntry(l.page, l.count), below);
            below = writeLevel(l);
        }
        RootAddress = below;
    }
    HeaderChanged = true;
    WriteHeader();
}

// ---- GSobjNTXFile ----

GSobjNTXFile::GSobjNTXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared,
                           bool readWrite, const QString &name)
    : GSobjIndexFile(owner, overwrite, create, shared, readWrite, name, QStringLiteral(".ntx"))
{
    // Interior keys here stand for records of their own, see WriteNode.
    InteriorRecordNumbers = true;
    CreateDisk(overwrite, create, shared, readWrite);
    OpenSingleTag(create, [this] {
        return std::make_unique<GSobjNTXTag>(this, BaseFileName(m_fileName));
    });
}

int GSobjNTXFile::AddTag(const QString &name, const QString &keyExpression, bool unique,
                         bool ascending, const QString &forExpression)
{
    // Replaces the tag the file had. Allocation starts again at offset 0, so the header takes the
    // first page and the nodes follow from 1,024.
    Tags.clear();
    NextFree = 0;
    auto tag = std::make_unique<GSobjNTXTag>(this, BaseFileName(m_fileName));
    tag->HeaderAddress = quint32(NewPage());
    GSobjNTXTag *added = tag.get();
    Tags.push_back(std::move(tag));
    return added->DefineTag(name, keyExpression, unique, ascending, forExpression);
}

// Hands out byte offsets, one page apart. The header written here has no field for the next free
// page, so it need not be marked as changed.
qint64 GSobjNTXFile::NewPage()
{
    if (NextFree < 0)
        ResetFreePage();
    const qint64 at = NextFree;
    NextFree += NtxPageBytes;
    return at;
}

void GSobjNTXFile::ResetFreePage()
{
    // Rounds up to a whole page: 1,500 bytes give 2,048.
    NextFree = m_disk ? (m_disk->FileSize() + NtxPageBytes - 1) / NtxPageBytes * NtxPageBytes
                      : 0;
}

// Raises the counter and writes the header before the keys are changed.
bool GSobjNTXFile::UpdateKeys(int recordNumber, bool append)
{
    if (!Tags.empty()) {
        // Counted from the file's own counter, so other processes always see a change.
        char header[4];
        if (m_disk && m_disk->Shared() && ReadPage(0, header, 4))
            ChangeCounter = qint16(GetLe16(header + 2));
        // Runs from 1 to 32,767 and then starts at 1 again, so it stays positive in its 16 bits. A
        // value below 1 read from a file also leads to 1.
        ChangeCounter = ChangeCounter >= 32767 || ChangeCounter < 1 ? 1 : ChangeCounter + 1;
        Tags.front()->HeaderChanged = true;
        Tags.front()->WriteHeader();
    }
    return GSobjIndexFile::UpdateKeys(recordNumber, append);
}

// Reports a change once: the counter just read is kept, so the next call gives false until it
// moves again. A file that is not shared, is locked by this object or cannot be read counts as
// unchanged.
bool GSobjNTXFile::ChangedByOthers()
{
    if (!m_disk || !m_disk->Shared() || m_locks > 0)
        return false;
    char header[4];
    if (!ReadPage(0, header, 4))
        return false;
    const qint16 counter = qint16(GetLe16(header + 2));
    const bool changed = counter != ChangeCounter;
    ChangeCounter = counter;
    return changed;
}

void GSobjNTXFile::Zap()
{
    if (Tags.empty())
        return;
    auto *tag = static_cast<GSobjNTXTag *>(Tags.front().get());
    WithFileLocked([&] {
        // Nodes in memory are released first, as the pages they came from are about to be cut off
        // or overwritten.
        tag->ReleaseNodes();
        m_disk->Truncate(2 * NtxPageBytes);
        // Makes WriteEmptyRoot place the root directly behind the header.
        NextFree = NtxPageBytes;
        ChangeCounter = 1;
        tag->WriteEmptyRoot();
        tag->WriteHeader();
    });
}

void GSobjNTXFile::Reindex()
{
    if (Tags.empty())
        return;
    GSobjIndexTag *tag = Tags.front().get();
    Zap();
    // Passes the tag its own settings, so key width, decimals and page layout are worked out anew.
    // A key field whose width has changed gets a matching index this way.
    tag->DefineTag(tag->Name, tag->KeyExpression, tag->Unique, tag->Ascending,
                   tag->ForExpression);
}

} // namespace Dbf
