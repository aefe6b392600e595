/*
 * Reads, writes and builds index files that hold a single tree in 512-byte pages. A tag turns a
 * page into a node of key items and back. Defining a tag fixes the key type and entry size from a
 * probe key, then builds the tree bottom-up from sorted keys and writes the header last, once the
 * root page is known. Tag and file share NextFree, the next page to hand out, and HeaderChanged,
 * without which a header write does nothing. Emptying and rebuilding go through the file object,
 * which resets NextFree along with the file's length.
 */
#include "writers/dbf/gs6_ndx.h"

#include "writers/dbf/DiskFile.h"
#include "writers/dbf/expr/ExpHandler.h"
#include "writers/dbf/gs6_dbsy.h"
#include "writers/dbf/gs6_sort.h"

#include <cstring>
#include <functional>

namespace Dbf {

namespace {

constexpr int NdxPageBytes = 512;
constexpr double EmptyDateKey = 1e100;
// Stands in memory for the key of an interior node's last entry. It lies above EmptyDateKey, so
// even empty dates sort before it.
constexpr double NumberSentinel = 1.7e308;

} // namespace

// Brings a key to a double whatever its type. Texts are trimmed first; for a number key a text
// that does not parse gives 0, and a value of a type without a case here counts as 0 too.
void NormalizeNumberKey(GSobjIndexKeyData &key, char type)
{
    double value = 0;
    switch (key.Type()) {
    case TgsVariant::gsvText:
        if (type == 'D')
            value = TgsDBFDate::Instance().TextToJulian(key.Data().trimmed());
        else
            value = key.Data().trimmed().toDouble();
        break;
    case TgsVariant::gsvDate: value = key.AsDate(); break;
    case TgsVariant::gsvNumber: value = key.AsNumber(); break;
    default: break;
    }
    // Day numbers are whole, so 0.1 tells 0 from 1 without testing doubles for equality. For a
    // number key a 0 stays 0.
    if (type == 'D' && value < 0.1)
        value = EmptyDateKey;
    key.SetNumber(value);
}

GSobjNDXTag::GSobjNDXTag(GSobjIndexFile *file, const QString &name, quint32 headerPage)
    : GSobjIndexTag(file, name, headerPage)
{
    KindLabel = QStringLiteral("NDX");
    TextWidth = 1;
}

// Number and date keys become doubles and ignore trim. Text keys can lose their trailing blanks,
// which matches ReadNode, where the padding of stored texts is removed as well.
void GSobjNDXTag::NormalizeKey(GSobjIndexKeyData &key, bool trim)
{
    if (KeyType != 'C') {
        NormalizeNumberKey(key, KeyType);
        return;
    }
    if (key.Type() != TgsVariant::gsvText)
        key.SetString(key.AsString());
    if (trim)
        key.TrimTrailingBlanks();
}

// Gives the key area of one entry, which is the entry less its two 4-byte addresses. EntryLength
// is rounded up, so this can be wider than KeyLength: a 10-byte text has 20-byte entries and is
// padded to 12 bytes.
QByteArray GSobjNDXTag::KeyBytes(const TgsVariant &key) const
{
    const int field = EntryLength - 8;
    if (KeyType == 'C')
        return key.Data().leftJustified(field, ' ', true);
    QByteArray bytes(field, '\0');
    const double v = key.AsNumber();
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

// Fetches only the root field and leaves the tag's other header values as they are.
quint32 GSobjNDXTag::ReadRootAddress()
{
    char header[4];
    if (!File()->ReadPage(HeaderAddress, header, 4))
        Corrupted();
    return GetLe32(header);
}

void GSobjNDXTag::ReadNode(quint32 address, GSobjIndexKey &node)
{
    char page[NdxPageBytes];
    if (address == HeaderAddress || !File()->ReadPage(address, page, NdxPageBytes))
        Corrupted();
    const int count = GetLe16(page);
    // A page has no type mark: a nonzero child address in its first entry makes it interior. The
    // stored count leaves out the extra last entry, so an interior page with count 24 holds 25
    // entries.
    const bool interior = count >= 0 && 4 + EntryLength <= NdxPageBytes && GetLe32(page + 4) != 0;
    const int entries = interior ? count + 1 : count;
    // Checked before the entries are read, since a damaged count would lead past the page buffer.
    if (4 + entries * EntryLength > NdxPageBytes)
        Corrupted();
    node.Kind = interior ? 2 : 3;
    node.IsRoot = address == RootAddress;
    node.Items.resize(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const char *e = page + 4 + i * EntryLength;
        GSobjIndexKeyData &key = node.Items[size_t(i)];
        // The key bytes of this entry are not used, whatever the page holds there. A key above the
        // real ones takes their place, so a search that passes every separator ends here.
        if (interior && i == entries - 1) {
            if (KeyType == 'C')
                key.SetString(QByteArray(1, '\xFF'));
            else
                key.SetNumber(NumberSentinel);
        } else if (KeyType == 'C') {
            key.SetString(QByteArray(e + 8, KeyLength));
            key.TrimTrailingBlanks();
        } else {
            key.SetNumber(GetDouble(e + 8));
        }
        // An interior entry leads through its first address to a child page, a leaf entry through
        // its second to a record. Page 0 is the header, so a child address of 0 cannot be right.
        key.Pointer = interior ? GetLe32(e) : GetLe32(e + 4);
        key.RecordNumber = 0;
        if (interior && key.Pointer == 0)
            Corrupted();
    }
}

// WriteInChunks decides on the split and calls back with a range of items and the page for it. An
// interior chunk stores one key fewer than it has entries, as ReadNode expects.
void GSobjNDXTag::WriteNode(GSobjIndexKey &node)
{
    const bool interior = !node.IsLeaf();
    WriteInChunks(node, MaxKeys, [&](int from, int to, quint32 address) {
        char page[NdxPageBytes] = {};
        SetLe16(page, quint32(to - from - (interior ? 1 : 0)));
        for (int i = from; i < to; ++i) {
            char *e = page + 4 + (i - from) * EntryLength;
            const GSobjIndexKeyData &key = node.Items[size_t(i)];
            SetLe32(e, interior ? key.Pointer : 0);
            SetLe32(e + 4, interior ? 0 : key.Pointer);
            // The last interior entry keeps zero key bytes; otherwise the sentinel from ReadNode
            // would land on disk as if it were a key.
            if (!interior || i < to - 1) {
                const QByteArray bytes = KeyBytes(key);
                std::memcpy(e + 8, bytes.constData(), size_t(bytes.size()));
            }
        }
        File()->WritePage(address, page, NdxPageBytes);
    });
}

bool GSobjNDXTag::ReadHeader()
{
    char page[NdxPageBytes];
    if (!File()->ReadPage(HeaderAddress, page, NdxPageBytes))
        return false;
    RootAddress = GetLe32(page);
    KeyLength = GetLe16(page + 12);
    MaxKeys = GetLe16(page + 14);
    const int numeric = GetLe16(page + 16);
    EntryLength = GetLe16(page + 18);
    Unique = (page[23] & 1) != 0;
    const qint64 pages = File()->Disk()->FileSize() / NdxPageBytes;
    // These limits keep MaxKeys entries inside the 512-byte page and the root inside the file and
    // off the header page.
    if (KeyLength < 1 || KeyLength > 240 || EntryLength < KeyLength + 8 || MaxKeys < 1
        || 4 + MaxKeys * EntryLength > NdxPageBytes || RootAddress < 1 || RootAddress >= pages
        || (numeric && EntryLength < 16))
        return false;
    // QByteArray adds a closing zero to its copy, so an expression that fills all 488 bytes still
    // ends.
    KeyExpression = QString::fromUtf8(QByteArray(page + 24, 488).constData());
    HasFor = false;
    CompileKeyExpression();
    // The header only tells numeric keys from texts, so the expression is evaluated once to tell
    // dates from numbers. If that gives neither, the numeric flag decides.
    GSobjIndexKeyData probe;
    EvaluateKey(probe);
    switch (probe.Type()) {
    case TgsVariant::gsvDate: KeyType = 'D'; break;
    case TgsVariant::gsvNumber: KeyType = 'N'; break;
    default: KeyType = numeric ? 'N' : 'C'; break;
    }
    if (numeric && KeyType == 'C')
        KeyType = 'N';
    HeaderChanged = false;
    return true;
}

// Does nothing unless HeaderChanged is set, so whoever alters a header value must set it first.
void GSobjNDXTag::WriteHeader()
{
    if (!HeaderChanged)
        return;
    char page[NdxPageBytes] = {};
    SetLe32(page, RootAddress);
    // A negative NextFree means that the next page has not been worked out yet; the file's length
    // gives it then.
    const qint64 next = File()->NextFree >= 0 ? File()->NextFree
                                              : File()->Disk()->FileSize() / NdxPageBytes;
    SetLe32(page + 4, quint32(next));
    SetLe16(page + 12, quint32(KeyType == 'C' ? KeyLength : 8));
    SetLe16(page + 14, quint32(MaxKeys));
    SetLe16(page + 16, KeyType == 'C' ? 0 : 1);
    SetLe16(page + 18, quint32(EntryLength));
    page[23] = Unique ? 1 : 0;
    // One byte short of the field, so at least one zero byte ends the text.
    const QByteArray expression = KeyExpression.toUtf8().left(487);
    std::memcpy(page + 24, expression.constData(), size_t(expression.size()));
    File()->WritePage(HeaderAddress, page, NdxPageBytes);
    HeaderChanged = false;
}

int GSobjNDXTag::DefineTag(const QString &, const QString &keyExpression, bool unique,
                           bool, const QString &)
{
    // One tag per file, named after it, always ascending and without FOR condition.
    const int result = GSobjIndexTag::DefineTag(Name, keyExpression, unique, true, QString());
    // The layout below rests on the probe key. If it cannot be evaluated, no layout is set and no
    // tree is built.
    GSobjIndexKeyData probe;
    if (!EvaluateKey(probe))
        return result;
    switch (probe.Type()) {
    case TgsVariant::gsvNumber: KeyType = 'N'; KeyLength = 12; break;
    case TgsVariant::gsvDate: KeyType = 'D'; KeyLength = 8; break;
    default: KeyType = 'C'; KeyLength = int(probe.AsString().size()); break;
    }
    // The sort gets keys one byte longer than KeyLength, so both the limit and the message count
    // that byte.
    if (KeyLength < 1 || KeyLength + 1 > TgsSort::MaxSortKeyLength)
        throw EHalcyonError(QStringLiteral("Sort key length must be 1-%1 bytes, is %2")
                                .arg(TgsSort::MaxSortKeyLength)
                                .arg(KeyLength + 1));
    // Two 4-byte addresses and the key, rounded up to a multiple of 4. A 10-byte text gives (10 +
    // 8 + 3) / 4 * 4 = 20 bytes and 504 / 20 = 25 entries a page; a date gives 16 and 31.
    EntryLength = (KeyLength + 8 + 3) / 4 * 4;
    MaxKeys = 504 / EntryLength;
    // A blank header holds page 0 while the nodes are written; Build puts in the real one at its
    // end.
    const char zero[NdxPageBytes] = {};
    File()->WritePage(HeaderAddress, zero, NdxPageBytes);
    // Must stay after EntryLength, which for numbers is worked out from 12 bytes. The stored value
    // itself is an 8-byte double.
    if (KeyType != 'C')
        KeyLength = 8;
    Build();
    return result;
}

// Drops the tree in memory and writes a new one from NextFree on. Old pages are not removed here,
// so Reindex shortens the file before the call.
void GSobjNDXTag::Build()
{
    Root.reset();
    GSO_dBHandler *owner = Owner();
    const int count = owner ? owner->HeaderRecordCount() : 0;
    if (count == 0) {
        RootAddress = quint32(File()->NewPage());
        // An all-zero page reads back as a leaf without keys.
        const char zero[NdxPageBytes] = {};
        File()->WritePage(RootAddress, zero, NdxPageBytes);
        HeaderChanged = true;
        WriteHeader();
        return;
    }
    TgsSort sort(KeyLength + 1, nullptr, true, Unique);
    FeedSort(sort);

    // Full nodes bottom-up: a full level is written first, and its last key goes one level
    // up with the page it went to.
    struct Level
    {
        char page[NdxPageBytes] = {};
        int count = 0;
        QByteArray lastKey;
    };
    std::vector<Level> levels;
    std::function<void(int, const QByteArray &, quint32)> add;
    auto flush = [&](int level) {
        Level &l = levels[size_t(level)];
        // Above the leaves the last entry is not counted. Its key goes up with the page number and
        // becomes the separator there.
        SetLe16(l.page, quint32(l.count - (level > 0 ? 1 : 0)));
        const quint32 page = quint32(File()->NewPage());
        File()->WritePage(page, l.page, NdxPageBytes);
        const QByteArray last = l.lastKey;
        std::memset(l.page, 0, NdxPageBytes);
        l.count = 0;
        return std::make_pair(page, last);
    };
    add = [&](int level, const QByteArray &bytes, quint32 pointer) {
        if (level >= MaxDepth)
            Corrupted();
        if (size_t(level) >= levels.size())
            levels.emplace_back();
        // A page is written only when one more entry arrives for it, so the last page of each
        // level is left to the closing loop. With 25 entries a page, 60 keys give leaves of 25, 25
        // and 10 and a root with three entries.
        if (levels[size_t(level)].count == MaxKeys) {
            const auto [page, last] = flush(level);
            add(level + 1, last, page);
        }
        // Fetched only now, since the recursive call may have grown the vector and moved its
        // elements.
        Level &l = levels[size_t(level)];
        char *e = l.page + 4 + l.count * EntryLength;
        SetLe32(e, level > 0 ? pointer : 0);
        SetLe32(e + 4, level > 0 ? 0 : pointer);
        std::memcpy(e + 8, bytes.constData(), size_t(bytes.size()));
        l.lastKey = bytes;
        ++l.count;
    };
    WriteSortedKeys(sort, [&](const TgsVariant &key, int record) {
        add(0, KeyBytes(key), quint32(record));
    });
    // The table has records, but the sort delivered no key.
    if (levels.empty()) {
        RootAddress = quint32(File()->NewPage());
        const char zero[NdxPageBytes] = {};
        File()->WritePage(RootAddress, zero, NdxPageBytes);
    }
    // Closes the levels from the leaves up. Adding a page to a full level can create a further
    // level, so the size is read anew on each pass; the topmost page becomes the root.
    for (size_t level = 0; level < levels.size(); ++level) {
        const auto [page, last] = flush(int(level));
        if (level + 1 == levels.size())
            RootAddress = page;
        else
            add(int(level) + 1, last, page);
    }
    HeaderChanged = true;
    WriteHeader();
}

// ---- GSobjNDXFile ----

GSobjNDXFile::GSobjNDXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared,
                           bool readWrite, const QString &name)
    : GSobjIndexFile(owner, overwrite, create, shared, readWrite, name, QStringLiteral(".ndx"))
{
    AddressUnit = NdxPageBytes;
    CreateDisk(overwrite, create, shared, readWrite);
    OpenSingleTag(create, [this] {
        return std::make_unique<GSobjNDXTag>(this, BaseFileName(m_fileName), 0);
    });
}

int GSobjNDXFile::AddTag(const QString &name, const QString &keyExpression, bool unique,
                         bool ascending, const QString &forExpression)
{
    // Replaces the tag the file had. With NextFree at 0, the NewPage call below gives page 0 to
    // the header.
    Tags.clear();
    NextFree = 0;
    auto tag = std::make_unique<GSobjNDXTag>(this, BaseFileName(m_fileName),
                                             quint32(NewPage()));
    GSobjNDXTag *added = tag.get();
    Tags.push_back(std::move(tag));
    return added->DefineTag(name, keyExpression, unique, ascending, forExpression);
}

qint64 GSobjNDXFile::NewPage()
{
    if (NextFree < 0)
        ResetFreePage();
    // The header tells readers where the pages end: it is rewritten with the tag's nodes.
    for (auto &tag : Tags)
        tag->HeaderChanged = true;
    return NextFree++;
}

void GSobjNDXFile::ResetFreePage()
{
    // A partial last page counts as used: 1,025 bytes give page 3.
    NextFree = m_disk ? (m_disk->FileSize() + NdxPageBytes - 1) / NdxPageBytes : 0;
}

void GSobjNDXFile::Zap()
{
    if (Tags.empty())
        return;
    auto *tag = static_cast<GSobjNDXTag *>(Tags.front().get());
    WithFileLocked([&] {
        // Nodes in memory go first, as the pages they came from are about to be cut off.
        tag->ReleaseNodes();
        m_disk->Truncate(1024);
        tag->RootAddress = 1;
        // Set before WriteHeader, which stores it as the next free page.
        NextFree = 2;
        tag->HeaderChanged = true;
        tag->WriteHeader();
        const char zero[NdxPageBytes] = {};
        WritePage(1, zero, NdxPageBytes);
    });
}

void GSobjNDXFile::Reindex()
{
    if (Tags.empty())
        return;
    auto *tag = static_cast<GSobjNDXTag *>(Tags.front().get());
    Zap();
    // Zap leaves an empty root in page 1. Cutting the file back to the header lets Build use that
    // page again.
    m_disk->Truncate(NdxPageBytes);
    NextFree = 1;
    tag->Build();
}

} // namespace Dbf
