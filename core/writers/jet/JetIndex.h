#pragma once

// Index pages of a Jet 4 database, as far as this writer keeps the catalog's indexes right in
// files made by other programs. An index is a tree of pages: leaf pages (type 0x04) hold
// entries in key order, each the key bytes followed by the row's address (page number in
// three bytes, most significant first, then the row number). The page's header names the table
// definition page and the neighbour leaves; a bitmap at 0x1B marks where each entry ends, the
// entries themselves start at 0x1E0. A page may store a prefix shared by all its entries only
// once (its length at 0x14); such a page is read here and written back without the sharing.
//
// Keys are built per column and appended: a 32-bit integer as the byte 0x7F and the value with
// its sign bit flipped, most significant byte first; a text under the sort order "General" as
// 0x7F, one byte per character, then 0x01 0x00. The bytes of a character are known here from
// two sources (TGeneralSortKeys): 21 letters as Access-made catalogs show them, and k, v, w, x,
// z, the digits and the blank from the table of mdbtools' libmdb, which gives the 21 letters
// exactly so (a test compares both tables). The second ones are taken in a file only where
// every key of its catalog agrees with them. What a file's keys show of further characters
// (such as the underscore, where libmdb's table and Access-made keys differ) serves to check
// the file's own rows, never to key a new name: a new name with any other character has no
// key this writer can make with certainty, and is refused.
//
// Failures: EJetError.

#include "core/writers/jet/JetFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace Jet {

constexpr quint8 ptIndexNode = 0x03;
constexpr quint8 ptIndexLeaf = 0x04;

struct TIndexEntry
{
    QByteArray Key;
    quint32 Page = 0;
    int Row = 0;

    /// The key followed by the row address, as stored: entries sort by these bytes.
    QByteArray Stored() const;
    bool operator<(const TIndexEntry &other) const { return Stored() < other.Stored(); }
};

/// The leaf pages of one index.
class TIndexLeaf
{
public:
    static constexpr int EntriesStart = 0x1E0;
    static constexpr int BitmapStart = 0x1B;

    /// Reads a leaf page. Raises EJetError (naming \a what) when it is no leaf page or its
    /// entry bitmap does not add up.
    static std::vector<TIndexEntry> Read(const char *page, const QString &what);
    /// True when the page stores a prefix shared by its entries only once.
    static bool SharesPrefix(const char *page);
    /// Bytes the entries take on a page of their own (stored without a shared prefix).
    static int Size(const std::vector<TIndexEntry> &entries);
    static bool Fits(const std::vector<TIndexEntry> &entries)
    {
        return EntriesStart + Size(entries) <= PageSize;
    }
    /// Rewrites \a page (a leaf read before) to hold \a entries, which must fit: the header's
    /// owner and neighbours stay, the shared prefix is dropped.
    static void Write(char *page, const std::vector<TIndexEntry> &entries);
};

/// Key bytes of a 32-bit integer column (ascending).
QByteArray LongKey(qint32 value);

/// Key bytes of text under the sort order "General" (ascending), for the characters whose
/// bytes are known.
class TGeneralSortKeys
{
public:
    TGeneralSortKeys();

    /// The key of \a text, as made for a new name; false when a character's bytes are not
    /// known with certainty (\a unknown gets it).
    bool Encode(const QString &text, QByteArray &key, QChar *unknown = nullptr) const;
    /// The key of a text the file holds already, for checking its stored key: the characters
    /// of Encode and those Learn took from the file.
    bool EncodeStored(const QString &text, QByteArray &key, QChar *unknown = nullptr) const;

    /// A stored text and the key a file's index holds for it.
    struct TStoredKey
    {
        QString Text;
        QByteArray Key;
    };
    /// Gives up the characters taken from libmdb's table that a file's keys do not confirm: a
    /// stored text holding one of them must have exactly the key Encode makes, else every such
    /// character of the text is dropped (and with it what only that text confirmed). The 21
    /// letters Access-made files show are kept: a key that differs over them alone is damage,
    /// which the caller reports.
    void DropDisputed(const std::vector<TStoredKey> &stored);
    /// The characters dropped by DropDisputed, in lower case.
    QString Disputed() const { return m_disputed; }
    /// Learns from the stored key of a text whose characters are known but one: that
    /// character's bytes are what is left between the known ones, for EncodeStored only (a
    /// file's one example is no certainty for new names). Nothing is learned when the key is
    /// not of the expected shape, more than one character is unknown, or the bytes are those
    /// of a known character.
    void Learn(const QString &text, const QByteArray &key);

private:
    bool EncodeWith(const QString &text, bool learned, QByteArray &key, QChar *unknown) const;
    const QByteArray *Bytes(QChar c, bool learned) const;

    QHash<QChar, QByteArray> m_bytes;     ///< by lower-case character
    QHash<QChar, QByteArray> m_learned;   ///< by lower-case character
    QString m_disputed;
};

} // namespace Jet
