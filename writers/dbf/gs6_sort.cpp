/*
 * Turns keys into byte strings whose byte order is the key order, sorts them in a trie and merges
 * the sorted runs that come out of it. AddSortKey encodes a key with its record number and threads
 * it into the trie; FlushTrie walks the trie into a new run when the next key might not fit the
 * arena. The first NextSortKey call flushes what is left, drops the arena and closes the sort to
 * further keys, so all adding must come before reading. From then on a heap of run indexes yields
 * the next key, decoded by the type tag stored with it.
 */
#include "writers/dbf/gs6_sort.h"

#include <algorithm>
#include <cstring>

namespace Dbf {

namespace {

constexpr int NodesPerPage = TgsSort::ArenaPageBytes / TgsSort::NodeBytes;

// Type tags of the sort keys (high nibble of a node's flags).
constexpr quint8 TagRaw = 16;
constexpr quint8 TagText = 32;
constexpr quint8 TagNumber = 48;
constexpr quint8 TagDate = 64;

[[noreturn]] void KeyLengthError(int length)
{
    throw EHalcyonError(QStringLiteral("Sort key length must be 1-%1 bytes, is %2")
                            .arg(TgsSort::MaxSortKeyLength)
                            .arg(length));
}

// Most significant byte first makes a byte comparison agree with the unsigned numeric one: 258 in
// 4 bytes becomes 00 00 01 02 and sorts above 255, 00 00 00 FF.
void PutBigEndian(std::string &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char(quint8(value >> (8 * i))));
}

quint64 GetBigEndian(const char *p, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | quint8(p[i]);
    return v;
}

} // namespace

/// One sorted run: entries of (type tag, total length, suffix length, suffix) in pages of
/// 16,384 bytes; each suffix replaces the end of the key before it. A zero tag ends a page.
class TgsPageCollection
{
public:
    static constexpr int PageBytes = 16384;

    void Append(quint8 tag, const std::string &key)
    {
        // Only what differs from the key before is stored: "ABCD" after "ABXY" shares 2 bytes, so
        // the entry holds total 4, suffix 2 and "CD".
        size_t common = 0;
        while (common < key.size() && common < m_key.size() && key[common] == m_key[common])
            ++common;
        const int suffix = int(key.size() - common);
        // The >= keeps at least one byte of the zero-filled page free, and Advance relies on that
        // zero tag to move on to the next page.
        if (m_pages.empty() || m_position + 3 + suffix >= PageBytes) {
            m_pages.emplace_back(new char[PageBytes]());
            m_position = 0;
            common = 0;   // a page starts with a whole key, so each page reads on its own
        }
        char *p = m_pages.back().get() + m_position;
        p[0] = char(tag);
        p[1] = char(quint8(key.size()));
        p[2] = char(quint8(key.size() - common));
        std::memcpy(p + 3, key.data() + common, key.size() - common);
        m_position += 3 + int(key.size() - common);
        m_key = key;
    }

    void Rewind()
    {
        m_page = 0;
        m_position = 0;
        m_key.clear();
        Advance();
    }

    /// Reads the next entry into Key; false at the end of the run.
    bool Advance()
    {
        while (m_page < m_pages.size()) {
            const char *page = m_pages[m_page].get();
            if (m_position + 3 <= PageBytes && page[m_position] != 0) {
                const char *p = page + m_position;
                Tag = quint8(p[0]);
                const int total = quint8(p[1]);
                const int suffix = quint8(p[2]);
                // Cutting to total - suffix keeps the start shared with the previous key, so
                // entries can only be read in sequence. At a new page the two lengths are equal
                // and nothing of the old key remains.
                m_key.resize(size_t(total - suffix));
                m_key.append(p + 3, size_t(suffix));
                m_position += 3 + suffix;
                HasEntry = true;
                return true;
            }
            ++m_page;
            m_position = 0;
        }
        HasEntry = false;
        return false;
    }

    const std::string &Key() const { return m_key; }

    quint8 Tag = 0;
    bool HasEntry = false;

private:
    std::vector<std::unique_ptr<char[]>> m_pages;
    size_t m_page = 0;
    int m_position = 0;
    std::string m_key;
};

TgsSort::TgsSort(int maxKeyLength, const quint8 *, bool ascending, bool unique)
    : m_unique(unique), m_ascending(ascending), m_maxKeyLength(maxKeyLength)
{
    // With the 4 record number bytes a sort key has at most 244 bytes, which still fits the
    // one-byte lengths of a run entry.
    if (maxKeyLength < 1 || maxKeyLength > MaxSortKeyLength)
        KeyLengthError(maxKeyLength);
}

// Defaulted here because the run class is only declared in the header, and destroying the
// unique_ptr members needs its full definition.
TgsSort::~TgsSort() = default;

void TgsSort::SetArenaPages(int pages)
{
    // Even one page is enough for any key: its 4,096 nodes far exceed the 246 that the longest key
    // and the reserved node 0 can need.
    m_arenaPages = std::clamp(pages, 1, MaxArenaPages);
}

TgsSort::Node &TgsSort::At(quint32 index)
{
    return m_arena[index / NodesPerPage][index % NodesPerPage];
}

quint32 TgsSort::NewNode()
{
    const quint32 index = m_nodesUsed++;
    if (index / NodesPerPage >= m_arena.size())
        m_arena.emplace_back(new Node[NodesPerPage]);
    // Pages are used again after a flush, so a node may still hold the links of an earlier trie
    // and has to be cleared.
    At(index) = Node();
    return index;
}

void TgsSort::Unpack(quint32 index)
{
    // The first packed byte becomes a real child that takes the rest of the packed bytes, the
    // children and the key end.
    Node &node = At(index);
    // The lowest byte of Next is the first packed one. With "BC" packed, the new child gets Char
    // 'B' and keeps 'C' as its single packed byte; the owner's Next becomes free for siblings.
    const int packed = node.Flags & 7;
    const quint32 bytes = node.Next;
    const quint32 childIndex = NewNode();
    Node &owner = At(index);
    Node &child = At(childIndex);
    child.Char = quint8(bytes);
    child.Next = bytes >> 8;
    child.Flags = quint8((packed - 1) | (owner.Flags & 0xF0));
    child.Child = owner.Child;
    owner.Child = childIndex;
    owner.Next = 0;
    owner.Flags = 0;
}

void TgsSort::AddSortKey(const TgsVariant &key, int recordNumber)
{
    if (!m_accepting)
        throw EHalcyonError(QStringLiteral("Cannot add sort keys after beginning retrieval"));
    if (key.Length() > m_maxKeyLength)
        KeyLengthError(key.Length());
    std::string bytes;
    quint8 tag = 0;
    switch (key.Type()) {
    case TgsVariant::gsvText:
        tag = TagText;
        bytes.assign(key.Data().constData(), size_t(key.Length()));
        while (!bytes.empty() && bytes.back() == ' ')
            bytes.pop_back();
        bytes.resize(size_t(m_maxKeyLength), ' ');
        break;
    case TgsVariant::gsvRaw:
        tag = TagRaw;
        bytes.assign(key.Data().constData(), size_t(key.Length()));
        bytes.resize(size_t(m_maxKeyLength), '\0');
        break;
    case TgsVariant::gsvNumber: {
        tag = TagNumber;
        double value = key.AsNumber();
        if (value == 0)
            value = 0;   // -0 sorts with 0
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        // Setting the sign bit of positive values and inverting every bit of negative ones makes
        // the IEEE bits sort as unsigned: -2 starts with 3F FF, -1 with 40 0F and 1 with BF F0.
        bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
        PutBigEndian(bytes, bits, 8);
        break;
    }
    case TgsVariant::gsvDate:
        tag = TagDate;
        PutBigEndian(bytes, quint32(key.AsDate()), 4);
        break;
    default:
        throw EHalcyonError(QStringLiteral("Variant type cannot be sorted"));
    }
    // Descending sorts walk the bytes from the greatest; the record number is inverted so
    // that equal keys still come out from the lowest record.
    PutBigEndian(bytes, m_ascending ? quint32(recordNumber) : ~quint32(recordNumber), 4);

    if (m_nodesUsed == 0)
        NewNode();   // index 0 stands for "none"
    // A key needs at most one node per byte, plus one: where it leaves the existing path, a single
    // byte can cost both an unpacked node and a new one. Checking beforehand means a flush never
    // meets a half-inserted key.
    if (m_nodesUsed + bytes.size() + 1 > quint32(m_arenaPages) * NodesPerPage) {
        FlushTrie();
        NewNode();
    }

    Node *parent = &m_root;
    size_t i = 0;
    while (i < bytes.size()) {
        const quint8 b = quint8(bytes[i]);
        if (parent->Child && (At(parent->Child).Flags & 7))
            Unpack(parent->Child);   // nodes never move: arena pages stay where they are
        quint32 previous = 0;
        quint32 current = parent->Child;
        // Siblings stay linked in output order, rising or falling by Before, which lets FlushTrie
        // write a sorted run without comparing keys.
        while (current && Before(At(current).Char, b)) {
            previous = current;
            current = At(current).Next;
        }
        if (current && At(current).Char == b) {
            parent = &At(current);
            ++i;
            continue;
        }
        // Only a node without siblings can use Next for key bytes. A 12-byte number key in an
        // empty trie thus takes 3 nodes, holding 5, 5 and 2 bytes.
        const bool onlyChild = !parent->Child;
        const quint32 added = NewNode();
        Node &node = At(added);
        node.Char = b;
        node.Next = current;
        if (previous)
            At(previous).Next = added;
        else
            parent->Child = added;
        ++i;
        if (onlyChild) {
            const int pack = int(std::min<size_t>(4, bytes.size() - i));
            quint32 packed = 0;
            for (int k = 0; k < pack; ++k)
                packed |= quint32(quint8(bytes[i + size_t(k)])) << (8 * k);
            node.Next = packed;
            node.Flags = quint8(pack);
            i += size_t(pack);
        }
        parent = &node;
    }
    // The tag marks the key end after the node's packed bytes, so their count in the low bits must
    // survive. Adding the same key and record again ends at this same node and yields one entry,
    // though KeysAdded counts both.
    parent->Flags = quint8((parent->Flags & 7) | tag);
    ++m_keysAdded;
}

void TgsSort::FlushTrie()
{
    if (!m_root.Child)
        return;
    auto run = std::make_unique<TgsPageCollection>();
    std::string key;
    struct Step { quint32 node; size_t depth; };
    std::vector<Step> stack{{m_root.Child, 0}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const Node &node = At(step.node);
        key.resize(step.depth);
        key.push_back(char(node.Char));
        for (int k = 0; k < (node.Flags & 7); ++k)
            key.push_back(char(quint8(node.Next >> (8 * k))));
        if (node.Flags & 0xF0)
            run->Append(node.Flags & 0xF0, key);
        // The sibling is pushed before the child, so the child's whole subtree is popped first and
        // keys come out in order. A packed node has no sibling; its Next is key text.
        if (!(node.Flags & 7) && node.Next)
            stack.push_back({node.Next, step.depth});
        if (node.Child)
            stack.push_back({node.Child, key.size()});
    }
    // Loads the run's first entry, which BeginRetrieval needs to place the run in the heap.
    run->Rewind();
    m_runs.push_back(std::move(run));
    m_root = Node();
    m_nodesUsed = 0;
}

int TgsSort::CompareKeys(const std::string &a, const std::string &b) const
{
    const int c = a.compare(b);
    return m_ascending ? c : -c;
}

void TgsSort::BeginRetrieval()
{
    FlushTrie();
    m_accepting = false;
    m_arena.clear();
    m_arena.shrink_to_fit();
    for (int i = 0; i < RunCount(); ++i)
        if (m_runs[size_t(i)]->HasEntry)
            m_heap.push_back(i);
    // The standard heap keeps the greatest element on top, so a reversed comparison brings up the
    // run whose key comes next. NextSortKey must order the heap by the same rule.
    auto greater = [this](int a, int b) {
        const int c = CompareKeys(m_runs[size_t(a)]->Key(), m_runs[size_t(b)]->Key());
        return c != 0 ? c > 0 : a > b;   // on ties the earlier run first
    };
    std::make_heap(m_heap.begin(), m_heap.end(), greater);
}

bool TgsSort::NextSortKey(TgsVariant &key, int &recordNumber)
{
    if (m_accepting)
        BeginRetrieval();
    if (m_heap.empty())
        return false;
    auto greater = [this](int a, int b) {
        const int c = CompareKeys(m_runs[size_t(a)]->Key(), m_runs[size_t(b)]->Key());
        return c != 0 ? c > 0 : a > b;
    };
    // The run leaves the heap order before it advances, since changing the key of a run still
    // inside would break the heap.
    std::pop_heap(m_heap.begin(), m_heap.end(), greater);
    TgsPageCollection &run = *m_runs[size_t(m_heap.back())];
    const std::string &bytes = run.Key();
    const size_t keyLength = bytes.size() >= 4 ? bytes.size() - 4 : 0;
    const quint32 stored = quint32(GetBigEndian(bytes.data() + keyLength, 4));
    recordNumber = int(m_ascending ? stored : ~stored);
    switch (run.Tag) {
    case TagText: {
        size_t n = keyLength;
        while (n > 0 && bytes[n - 1] == ' ')
            --n;
        key.SetString(QByteArray(bytes.data(), qsizetype(n)));
        break;
    }
    case TagNumber: {
        quint64 bits = GetBigEndian(bytes.data(), int(std::min<size_t>(keyLength, 8)))
                       << (8 * (8 - std::min<size_t>(keyLength, 8)));
        // Undoes the encoding of AddSortKey: a set top bit means the value was positive, so only
        // that bit is cleared; otherwise all bits are inverted back.
        bits = (bits >> 63) ? bits & ~(quint64(1) << 63) : ~bits;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        key.SetNumber(value);
        break;
    }
    case TagDate:
        key.SetDate(int(GetBigEndian(bytes.data(), int(std::min<size_t>(keyLength, 4)))));
        break;
    default: {
        size_t n = keyLength;
        while (n > 0 && bytes[n - 1] == '\0')
            --n;
        key.SetRaw(QByteArray(bytes.data(), qsizetype(n)));
        break;
    }
    }
    // Advance overwrites the buffer that bytes refers to, so the key and record number must be
    // decoded by now. A run with another entry rejoins the heap; an exhausted one is dropped.
    if (run.Advance())
        std::push_heap(m_heap.begin(), m_heap.end(), greater);
    else
        m_heap.pop_back();
    return true;
}

bool TgsSort::NextUniqueSortKey(TgsVariant &key, int &recordNumber)
{
    while (NextSortKey(key, recordNumber)) {
        if (!m_unique)
            return true;
        const std::string bytes(key.Data().constData(), size_t(key.Length()));
        // Equal keys come out next to each other, so one remembered key is enough: A/3, A/7, B/1
        // gives A/3 and B/1. The flag keeps an empty first key from matching the initially empty
        // m_previous.
        if (m_hasPrevious && bytes == m_previous)
            continue;
        m_previous = bytes;
        m_hasPrevious = true;
        return true;
    }
    return false;
}

} // namespace Dbf
