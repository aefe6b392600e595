/*
 * Converts index leaf pages into lists of entries and back, and builds the key bytes that entries
 * sort by. Read yields entries with full keys; a changed list can be tested with Fits and handed
 * to Write, which neither sorts it nor checks its size. Text keys draw on two character maps: a
 * fixed one that DropDisputed may shrink, and a learned one that Learn fills. Encode consults only
 * the first, EncodeStored both.
 */
#include "core/writers/jet/JetIndex.h"

#include <cstring>

namespace Jet {

namespace {

constexpr int kPrefixLengthAt = 0x14;
constexpr char kKeyFlag = char(0x7F);

} // namespace

// With the most significant page byte first, entries of equal key sort by page, then by row. Only
// the low 24 bits of Page and the low 8 of Row are stored: page 0x012345, row 6 gives 01 23 45 06.
QByteArray TIndexEntry::Stored() const
{
    QByteArray bytes = Key;
    bytes.append(char((Page >> 16) & 0xFF));
    bytes.append(char((Page >> 8) & 0xFF));
    bytes.append(char(Page & 0xFF));
    bytes.append(char(Row));
    return bytes;
}

std::vector<TIndexEntry> TIndexLeaf::Read(const char *page, const QString &what)
{
    const auto damaged = [&what]() {
        return EJetError(QStringLiteral("The index page of %1 is damaged.").arg(what));
    };
    if (quint8(page[0]) != ptIndexLeaf)
        throw damaged();
    const int prefixLength = Get16(page + kPrefixLengthAt);
    const int freeSpace = Get16(page + 2);
    // One past the last entry byte. For an empty leaf this equals EntriesStart, so the loop is
    // skipped and no entries are returned.
    const int end = PageSize - freeSpace;
    if (end < EntriesStart || end > PageSize)
        throw damaged();
    std::vector<TIndexEntry> entries;
    QByteArray prefix;
    int start = EntriesStart;
    // Bit n set means that an entry ends n bytes after EntriesStart, so the scan begins at 1 and
    // includes end itself. A first entry of 9 bytes sets bit 9: byte 1 of the bitmap, mask 0x02.
    for (int at = EntriesStart + 1; at <= end; ++at) {
        const int bit = at - EntriesStart;
        if (!(quint8(page[BitmapStart + bit / 8]) & (1 << (bit % 8))))
            continue;
        QByteArray stored(page + start, at - start);
        // The first entry is stored whole and supplies the prefix. With a prefix length of 3, a
        // later entry that takes 6 bytes on the page becomes 9 here.
        if (entries.empty())
            prefix = stored.left(prefixLength);
        else
            stored.prepend(prefix);
        if (stored.size() < 5 || prefix.size() != prefixLength)
            throw damaged();
        TIndexEntry e;
        const char *p = stored.constData() + stored.size() - 4;
        e.Page = (quint32(quint8(p[0])) << 16) | (quint32(quint8(p[1])) << 8) | quint8(p[2]);
        e.Row = quint8(p[3]);
        e.Key = stored.left(stored.size() - 4);
        entries.push_back(e);
        start = at;
    }
    if (start != end)
        throw damaged();
    return entries;
}

bool TIndexLeaf::SharesPrefix(const char *page)
{
    return Get16(page + kPrefixLengthAt) != 0;
}

int TIndexLeaf::Size(const std::vector<TIndexEntry> &entries)
{
    int size = 0;
    for (const TIndexEntry &e : entries)
        size += int(e.Key.size()) + 4;
    return size;
}

void TIndexLeaf::Write(char *page, const std::vector<TIndexEntry> &entries)
{
    // Clears old end marks and entry bytes but keeps the header before the bitmap. The prefix
    // length must become 0 because entries are now written whole; otherwise Read would prepend
    // bytes to all but the first.
    std::memset(page + BitmapStart, 0, size_t(PageSize - BitmapStart));
    Put16(page + kPrefixLengthAt, 0);
    int at = EntriesStart;
    for (const TIndexEntry &e : entries) {
        const QByteArray stored = e.Stored();
        std::memcpy(page + at, stored.constData(), size_t(stored.size()));
        at += int(stored.size());
        const int bit = at - EntriesStart;
        page[BitmapStart + bit / 8] = char(quint8(page[BitmapStart + bit / 8]) | (1 << (bit % 8)));
    }
    Put16(page + 2, quint32(PageSize - at));
}

QByteArray LongKey(qint32 value)
{
    // The flipped sign bit makes unsigned byte order follow signed order: -1 gives 7F 7F FF FF FF,
    // 0 gives 7F 80 00 00 00.
    const quint32 v = quint32(value) ^ 0x80000000u;
    QByteArray key(5, '\0');
    key[0] = kKeyFlag;
    key[1] = char(v >> 24);
    key[2] = char((v >> 16) & 0xFF);
    key[3] = char((v >> 8) & 0xFF);
    key[4] = char(v & 0xFF);
    return key;
}

/// The characters taken from libmdb's table (mdb_index_hash_text of a Jet 4 file); the test
/// of this table calls libmdb for every character here and for the 21 letters.
const char *const kOutsideTableCharacters = "kvwxz0123456789 ";

TGeneralSortKeys::TGeneralSortKeys()
{
    // The letters whose bytes Access-made catalogs show; upper and lower case weigh alike.
    // Then what libmdb gives for k, v, w, x, z, the digits and the blank.
    static const struct
    {
        char Letter;
        quint8 Byte;
    } letters[] = {
        {'a', 0x4A}, {'b', 0x4C}, {'c', 0x4D}, {'d', 0x4F}, {'e', 0x51}, {'f', 0x53},
        {'g', 0x55}, {'h', 0x57}, {'i', 0x59}, {'j', 0x5B}, {'l', 0x5E}, {'m', 0x60},
        {'n', 0x62}, {'o', 0x64}, {'p', 0x66}, {'q', 0x68}, {'r', 0x69}, {'s', 0x6B},
        {'t', 0x6D}, {'u', 0x6F}, {'y', 0x76},
        {'k', 0x5C}, {'v', 0x71}, {'w', 0x73}, {'x', 0x75}, {'z', 0x78},
        {'0', 0x36}, {'1', 0x38}, {'2', 0x3A}, {'3', 0x3C}, {'4', 0x3E}, {'5', 0x40},
        {'6', 0x42}, {'7', 0x44}, {'8', 0x46}, {'9', 0x48}, {' ', 0x07},
    };
    for (const auto &l : letters)
        m_bytes.insert(QChar(QLatin1Char(l.Letter)), QByteArray(1, char(l.Byte)));
}

const QByteArray *TGeneralSortKeys::Bytes(QChar c, bool learned) const
{
    const QChar lower = c.toLower();
    auto it = m_bytes.constFind(lower);
    if (it != m_bytes.constEnd())
        return &*it;
    if (learned && (it = m_learned.constFind(lower)) != m_learned.constEnd())
        return &*it;
    return nullptr;
}

// On false, key holds just the bytes made before the unknown character, so use it only after true.
// The text "ab" gives 7F 4A 4C 01 00, an empty text 7F 01 00.
bool TGeneralSortKeys::EncodeWith(const QString &text, bool learned, QByteArray &key,
                                  QChar *unknown) const
{
    key.clear();
    key.append(kKeyFlag);
    for (QChar c : text) {
        const QByteArray *bytes = Bytes(c, learned);
        if (!bytes) {
            if (unknown)
                *unknown = c;
            return false;
        }
        key.append(*bytes);
    }
    key.append("\x01\x00", 2);
    return true;
}

bool TGeneralSortKeys::Encode(const QString &text, QByteArray &key, QChar *unknown) const
{
    return EncodeWith(text, false, key, unknown);
}

bool TGeneralSortKeys::EncodeStored(const QString &text, QByteArray &key, QChar *unknown) const
{
    return EncodeWith(text, true, key, unknown);
}

void TGeneralSortKeys::Learn(const QString &text, const QByteArray &key)
{
    if (key.size() < 3 || key[0] != kKeyFlag || !key.endsWith(QByteArray("\x01\x00", 2)))
        return;
    int unknownAt = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (Bytes(text[i], true))
            continue;
        if (unknownAt >= 0 || text[i].isSurrogate())
            return;
        unknownAt = i;
    }
    if (unknownAt < 0)
        return;
    const QByteArray body = key.mid(1, key.size() - 3);
    QByteArray before, after;
    for (int i = 0; i < unknownAt; ++i)
        before.append(*Bytes(text[i], true));
    for (int i = unknownAt + 1; i < text.size(); ++i)
        after.append(*Bytes(text[i], true));
    // The size test also catches known parts that overlap: with one "a" on each side of the
    // unknown character, a body of the single byte 4A starts and ends as expected but leaves
    // nothing to learn.
    if (!body.startsWith(before) || !body.endsWith(after)
        || body.size() <= before.size() + after.size())
        return;
    const QByteArray bytes = body.mid(before.size(), body.size() - before.size() - after.size());
    // Two characters never weigh alike here: such bytes come from a damaged row or key.
    for (const auto *map : {&m_bytes, &m_learned})
        for (auto it = map->constBegin(); it != map->constEnd(); ++it)
            if (*it == bytes)
                return;
    // Kept under the lower case: the two cases of a letter weigh alike.
    m_learned.insert(text[unknownAt].toLower(), bytes);
}

void TGeneralSortKeys::DropDisputed(const std::vector<TStoredKey> &stored)
{
    const auto outside = [](QChar c) {
        return c.unicode() < 128
               && std::strchr(kOutsideTableCharacters, char(c.toLower().unicode())) != nullptr;
    };
    // Until nothing changes: a character dropped for one text leaves the others that hold it
    // unconfirmed too.
    for (bool changed = true; changed;) {
        changed = false;
        for (const TStoredKey &s : stored) {
            QString mine;
            for (QChar c : s.Text)
                if (outside(c) && m_bytes.contains(c.toLower()) && !mine.contains(c.toLower()))
                    mine.append(c.toLower());
            if (mine.isEmpty())
                continue;
            QByteArray key;
            // Encode fails once a character of the text is dropped, so the next pass finds that
            // text unconfirmed. If "k1" disagrees, k and 1 go; "1v" then has no key, and v goes
            // too. A pass that asks for another has removed at least one character, so the loop
            // ends.
            if (Encode(s.Text, key) && key == s.Key)
                continue;
            for (QChar c : mine) {
                m_bytes.remove(c);
                m_disputed.append(c);
            }
            changed = true;
        }
    }
}

} // namespace Jet
