#pragma once

// The sort under every index build: keys arrive one per record with the record number, go into
// a character trie held in a bounded arena (32 pages of 40,960 bytes, 10 bytes a node), and
// whenever the arena is full the trie is written out in order, prefix-compressed, as a sorted
// run and emptied. Retrieval merges the runs.
//
//     TgsSort sort(11, nullptr, true, false);
//     sort.AddSortKey(key, recordNumber);      // per record
//     while (sort.NextUniqueSortKey(key, n))    // in order
//
// A sort key is the key's bytes followed by the record number (4 bytes, most significant
// first), so equal keys come out by record number and every sort key is distinct. Text keys
// are padded with blanks and raw keys with zero bytes to the maximum key length first, so every
// sort key of one sort has the same length and bytes below the blank order as the index tree
// compares them; both paddings are gone again when a key comes out. A descending sort returns
// the keys from the greatest, equal keys still by ascending record number.
// Memory: the arena, plus the runs (a few bytes per key). Threads: one object per thread.
// Failures: EHalcyonError; a failed add leaves the sort usable.

#include "writers/dbf/SupportTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Dbf {

class TgsPageCollection;

class TgsSort
{
public:
    static constexpr int MaxSortKeyLength = 240;
    static constexpr int ArenaPageBytes = 40960;
    static constexpr int MaxArenaPages = 32;
    static constexpr int NodeBytes = 10;

    /// Raises "Sort key length must be 1-240 bytes, is %d" above 240. \a collation is not
    /// used (keys compare as bytes).
    TgsSort(int maxKeyLength, const quint8 *collation, bool ascending, bool unique);
    virtual ~TgsSort();
    TgsSort(const TgsSort &) = delete;
    TgsSort &operator=(const TgsSort &) = delete;

    void AddSortKey(const TgsVariant &key, int recordNumber);
    /// The next key in order; false when all were returned.
    bool NextSortKey(TgsVariant &key, int &recordNumber);
    /// As NextSortKey; a unique sort skips keys equal to the one returned before.
    bool NextUniqueSortKey(TgsVariant &key, int &recordNumber);

    int KeysAdded() const { return m_keysAdded; }
    int RunCount() const { return int(m_runs.size()); }
    /// Fewer arena pages (at least 1) make the trie spill into runs sooner.
    void SetArenaPages(int pages);

    bool Unique() const { return m_unique; }
    bool Ascending() const { return m_ascending; }

private:
    struct Node
    {
        quint32 Child = 0;   ///< first child, 0 for none
        quint32 Next = 0;    ///< next sibling, or up to 4 packed key bytes
        quint8 Flags = 0;    ///< low 3 bits: packed bytes; high 4 bits: type tag of a key end
        quint8 Char = 0;
    };

    Node &At(quint32 index);
    quint32 NewNode();
    void Unpack(quint32 index);
    bool Before(quint8 a, quint8 b) const { return m_ascending ? a < b : a > b; }
    void FlushTrie();
    void BeginRetrieval();
    int CompareKeys(const std::string &a, const std::string &b) const;

    bool m_unique;
    bool m_ascending;
    int m_keysAdded = 0;
    int m_maxKeyLength;
    int m_arenaPages = MaxArenaPages;
    bool m_accepting = true;
    std::vector<std::unique_ptr<Node[]>> m_arena;
    quint32 m_nodesUsed = 0;   ///< node 0 is never handed out
    Node m_root;
    std::vector<std::unique_ptr<TgsPageCollection>> m_runs;
    std::vector<int> m_heap;   ///< runs with an entry left, smallest current key on top
    std::string m_previous;    ///< key bytes last returned by NextUniqueSortKey
    bool m_hasPrevious = false;
};

} // namespace Dbf
