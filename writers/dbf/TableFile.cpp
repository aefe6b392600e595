/*
 * Creates DBF tables and reads, appends and rewrites their records. A builder collects field
 * descriptors through AddField, and Complete then checks the limits and writes an empty table with
 * its memo file. An open table checks its header and descriptors in the constructor and afterwards
 * works on one record buffer: GotoRecord fills it, Append and WriteRecord send it to disk. The
 * record count and update stamp in the header tell other users of a shared table about changes, so
 * Append rereads them under the header lock. While the table is locked, header writes are held
 * back until UnlockTable releases the last level. The memo object is opened on first use and
 * follows the table's keys, lock protocol and write mode.
 */
#include "writers/dbf/TableFile.h"

#include "writers/dbf/MemoFile.h"


#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace Dbf {

namespace {

// The numbers of the header are stored low byte first; composing them byte by byte works on any
// machine and at any alignment.
quint16 Le16(const quint8 *p) { return quint16(p[0] | p[1] << 8); }
void PutLe32(quint8 *p, quint32 v) { for (int i = 0; i < 4; ++i) p[i] = quint8(v >> (8 * i)); }
void PutLe16(quint8 *p, quint16 v) { p[0] = quint8(v); p[1] = quint8(v >> 8); }

/// The local time now. localtime_r reads the zone once per process, where a QDateTime
/// reads it at every call (a stat per appended record).
struct tm LocalNow(int *msec = nullptr)
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (msec)
        *msec = int(now.tv_nsec / 1000000);
    // The header takes the time at every record: the local time of a second is worked out
    // once (the time zone rules cost more than the record).
    thread_local time_t second = -1;
    thread_local struct tm local = {};
    // The kept time belongs to its thread, so no lock is needed; only the milliseconds are new at
    // each call within the same second.
    if (now.tv_sec != second) {
        localtime_r(&now.tv_sec, &local);
        second = now.tv_sec;
    }
    return local;
}

/// Today's date into header bytes 1-3 (year - 1900, month, day).
void PutDate(quint8 *header, const struct tm &today)
{
    // The year is one byte counted from 1900: 2024 is stored as 124, and years after 2155 stay at
    // 255.
    header[1] = quint8(std::clamp(today.tm_year, 0, 255));
    header[2] = quint8(today.tm_mon + 1);
    header[3] = quint8(today.tm_mday);
}

/// The update stamp of a local time: hour, minute, second and millisecond packed.
quint32 Stamp(const struct tm &t, int msec)
{
    // Minutes and seconds take six bits each and milliseconds ten: 01:02:03.004 gives ((1 * 64 +
    // 2) * 64 + 3) * 1024 + 4 = 4,328,452. A leap second counts as 59.
    return quint32(((t.tm_hour * 64 + t.tm_min) * 64 + std::min(t.tm_sec, 59)) * 1024 + msec);
}

/// At most \a n bytes of UTF-8 \a text, never cutting a character.
QByteArray Utf8Left(const QByteArray &text, int n)
{
    if (text.size() <= n)
        return text;
    // text[end] is the first byte to be dropped. If it continues a character, the cut moves back
    // to that character's first byte: with a two-byte letter at bytes 9 and 10, a limit of 10
    // keeps 9 bytes.
    int end = n;
    while (end > 0 && (quint8(text[end]) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

} // namespace

// ---- Builders ----

GSO_DBFBuild::GSO_DBFBuild(const QString &fileName)
    : m_fileName(ForceExtension(fileName.trimmed(), QStringLiteral(".DBF"))),
      m_baseName(BaseFileName(m_fileName))
{
}

GSO_DBFBuild::~GSO_DBFBuild() = default;

GSO_DB4Build::GSO_DB4Build(const QString &fileName) : GSO_DBFBuild(fileName)
{
    // The first header byte of a table with memo fields, which also selects the kind of memo file.
    // WriteHeader writes 3 instead when no memo field was added.
    m_versionWithMemo = 0x8B;
}

GSO_DBFoxBuild::GSO_DBFoxBuild(const QString &fileName) : GSO_DBFBuild(fileName)
{
    m_versionWithMemo = 0xF5;
}

// Builds one 32-byte descriptor: name from byte 0, type at 11, length at 16, decimals at 17. A
// length out of range raises before the builder changes, so the fields added earlier remain
// usable. An empty name adds nothing.
void GSO_DBFBuild::AddField(const QByteArray &name, char type, int length, int decimals)
{
    if (name.isEmpty())
        return;
    QByteArray d(32, '\0');
    // Ten bytes at most, so the eleventh byte of the name area stays 0 and ends the name.
    const QByteArray upper = Utf8Left(UpperText(name), 10);
    std::memcpy(d.data(), upper.constData(), size_t(upper.size()));
    type = char(QChar::fromLatin1(type).toUpper().toLatin1());
    d[11] = type;
    int full = 0;
    switch (type) {
    case 'B': case 'G': case 'M':
        length = 10;
        decimals = 0;
        m_hasMemo = true;
        break;
    case 'C':
        if (length < 0 || length > 65535)
            throw EHalcyonError(QStringLiteral("Field %1: length %2 is out of range")
                                    .arg(QString::fromUtf8(upper)).arg(length));
        // Character fields may be longer than one byte can tell, so the decimals byte holds the
        // multiples of 256. Length 300 is stored as 44 and 1, and full restores the 256 for the
        // record length. ReadDescriptors puts the two together again.
        decimals = length / 256;
        length %= 256;
        full = decimals * 256;
        break;
    case 'D': length = 8; decimals = 0; break;
    case 'L': length = 1; decimals = 0; break;
    default:
        if (length < 0 || length > 255 || decimals < 0 || decimals > 255)
            throw EHalcyonError(QStringLiteral("Field %1: length %2 is out of range")
                                    .arg(QString::fromUtf8(upper)).arg(length));
        break;
    }
    d[16] = char(quint8(length));
    d[17] = char(quint8(decimals));
    m_recordLength += length + full;
    m_descriptors.push_back(d);
}

void GSO_DBFBuild::Complete()
{
    // Both limits are checked before the file is created, so a table that is too large leaves
    // nothing on disk.
    if (m_recordLength > MaxRecordLength)
        throw EHalcyonError(QStringLiteral("The fields of %1 need %2 bytes per record; a record "
                                           "holds at most %3")
                                .arg(m_fileName).arg(m_recordLength).arg(MaxRecordLength));
    if (FieldCount() > MaxFields)
        throw EHalcyonError(QStringLiteral("%1 has %2 fields; a table holds at most %3")
                                .arg(m_fileName).arg(FieldCount()).arg(MaxFields));
    m_file = std::make_unique<GSO_DiskFile>(m_fileName, true, false);
    m_file->Create();
    WriteHeader();
    m_file->Close();
    m_file.reset();
    // The table file is already closed here; the memo file is made only when a field needs it.
    if (m_hasMemo)
        CreateMemo();
}

void GSO_DBFBuild::WriteHeader()
{
    const int n = FieldCount();
    QByteArray out(32 + 32 * n + 2, '\0');
    auto *h = reinterpret_cast<quint8 *>(out.data());
    h[0] = m_hasMemo ? m_versionWithMemo : 3;
    PutDate(h, LocalNow());
    PutLe32(h + 4, 0);
    // The header length includes the 0x0D end mark but not the 0x1A, which lies where the first
    // record will go. Three fields give a length of 129 in a file of 130 bytes.
    PutLe16(h + 8, quint16(32 * n + 33));
    PutLe16(h + 10, quint16(m_recordLength));
    for (int i = 0; i < n; ++i)
        std::memcpy(out.data() + 32 + 32 * i, m_descriptors[size_t(i)].constData(), 32);
    out[32 + 32 * n] = '\x0D';
    out[32 + 32 * n + 1] = '\x1A';
    m_file->WriteAt(out.constData(), out.size(), 0);
}

void GSO_DBFBuild::CreateMemo()
{
    GSobjMemo::CreateMemoFile(GSobjMemo::MemoFileName(m_fileName, m_versionWithMemo),
                              m_versionWithMemo, m_baseName);
}

// ---- Opening ----

GSO_dBaseDBF::GSO_dBaseDBF(const QString &fileName, const QByteArray &key, bool readWrite,
                           bool shared)
    : GSO_DiskFile(ForceExtension(fileName, QStringLiteral(".DBF")), readWrite, shared)
{
    // Checked before Open, so that a missing file gets its own message.
    if (!Exists())
        throw EHalcyonError(QStringLiteral("File %1 could not be found").arg(FileName()));
    m_readKey = key;
    m_writeKey = key;
    m_alias = BaseFileName(FileName()).toUpper();
    SetLockProtocol(TgsLokProtocol::Default);
    Open();

    ReadExact(m_header, 32, 0);
    m_version = m_header[0];
    switch (m_version) {
    case 3: case 4: case 0x30: case 0x83: case 0x8B: case 0xF5: break;
    default: InvalidHeader();
    }
    // The count is unsigned on disk but an int here; the cap keeps a huge value from turning
    // negative before the size check below.
    m_recordCount = int(std::min<quint32>(Le32(m_header + 4), 0x7FFFFFFF));
    m_headerLength = Le16(m_header + 8);
    m_recordLength = Le16(m_header + 10);
    m_tableFlags = m_header[28] & 0x07;
    m_stamp = Le32(m_header + 16);
    m_encrypted = m_header[15] != 0;
    // The key and the header's encryption byte must agree. Both mismatches raise before any
    // descriptor is read.
    if (!key.isEmpty() && !m_encrypted)
        throw EHalcyonEncryption(
            QStringLiteral("A Password is included for unencrypted file %1").arg(FileName()));
    if (key.isEmpty() && m_encrypted)
        throw EHalcyonEncryption(
            QStringLiteral("No Password for encrypted file %1").arg(FileName()));
    m_hasMemo = m_version == 0x30 ? (m_tableFlags & 0x02) != 0
                                  : (m_version == 0x83 || m_version == 0x8B || m_version == 0xF5);

    // The position after the last record may lie at most one byte past the end of the file and
    // must fit a signed 32-bit offset. A count or record length that promises more data than the
    // file has is refused here.
    const qint64 fileSize = FileSize();
    if (m_recordLength < 1 || m_headerLength > fileSize
        || RecordPosition(m_recordCount + 1ll) > fileSize + 1
        || RecordPosition(m_recordCount + 1ll) > 0x7FFFFFFF)
        InvalidHeader();
    ReadDescriptors(fileSize);
    // Some writers of Visual FoxPro tables leave the memo flag clear beside their memo
    // fields: the fields tell, else their values could not be read.
    if (m_version == 0x30 && !m_hasMemo)
        for (const TDBFFieldDesc &f : m_fields)
            m_hasMemo = m_hasMemo || f.Type == 'M' || f.Type == 'G';

    m_recNumber = 0;
    m_eof = false;
    m_bof = true;
    m_primary = QByteArray(m_recordLength + 1, ' ');
    m_primary[m_recordLength] = '\x1A';
    // m_record points into the bytes of m_primary, so m_primary must not be resized or replaced
    // while the table is open. The extra byte behind the record holds the end mark.
    m_record = m_primary.data();
    m_lastRead = m_primary;
    m_scratch = QByteArray(m_recordLength + 1, '\0');
    m_fieldChanged.assign(size_t(FieldCount()) + 1, 0);
    RefreshHeader();
    Notify(gsnOpened, 0);
}

void GSO_dBaseDBF::ReadDescriptors(qint64 fileSize)
{
    // Leaves out the 32 fixed bytes and the end mark, and 263 bytes more for version 0x30. A
    // header length of 129 leaves 96 bytes, which are three descriptors.
    const int area = m_headerLength - (m_version == 0x30 ? 296 : 33);
    if (area < 0 || 32 + qint64(area) > fileSize)
        InvalidHeader();
    QByteArray bytes(area, '\0');
    ReadExact(bytes.data(), area, 32);
    // The fixed 32 bytes are read as they are; only the descriptor area is scrambled. It must be
    // restored before the loop looks for the end mark and the names.
    if (m_encrypted)
        ScrambleBytes(m_readKey, bytes.constData(), bytes.data(), area, false);
    // Fields start at offset 1 because byte 0 of a record is its deletion flag.
    int offset = 1;
    for (int i = 0; i + 32 <= area; i += 32) {
        const auto *d = reinterpret_cast<const quint8 *>(bytes.constData() + i);
        if (d[0] == 0x0D)
            break;   // the end mark: what follows is padding some writers leave
        TDBFFieldDesc f;
        f.Name = QByteArray(reinterpret_cast<const char *>(d), 11);
        // The name ends at its first zero byte; one that fills all eleven bytes has none.
        f.Name.truncate(f.Name.indexOf('\0') < 0 ? 11 : f.Name.indexOf('\0'));
        while (f.Name.endsWith(' '))
            f.Name.chop(1);
        f.Type = char(QChar::fromLatin1(char(d[11])).toUpper().toLatin1());
        f.LengthByte = d[16];
        f.DecimalsByte = d[17];
        f.Length = f.Type == 'C' ? f.LengthByte + 256 * f.DecimalsByte : f.LengthByte;
        f.Decimals = f.Type == 'C' ? 0 : f.DecimalsByte;
        f.Offset = offset;
        f.Number = int(m_fields.size()) + 1;
        offset += f.Length;
        m_fields.push_back(f);
    }
    // A wrong key yields senseless field lengths, so for encrypted tables the sum must match the
    // record length exactly. This comes before the general check, so that the caller hears of the
    // password and not of a damaged header.
    if (m_encrypted && offset != m_recordLength)
        throw EHalcyonEncryption(
            QStringLiteral("Wrong password for encrypted file %1").arg(FileName()));
    // Every field must lie inside the record.
    if (offset > m_recordLength)
        InvalidHeader();
}

GSO_dBaseDBF::~GSO_dBaseDBF()
{
    // A destructor must not let an exception out, so a failed last header write is dropped. Shared
    // tables write nothing here.
    try {
        if (!Shared() && !IsClosed())
            WriteHeader(false);
    } catch (...) {
    }
    m_memo.reset();
}

void GSO_dBaseDBF::InvalidHeader() const
{
    throw EHalcyonError(QStringLiteral("Table Header for %1 is invalid").arg(FileName()));
}

// ---- Header ----

void GSO_dBaseDBF::RefreshHeader()
{
    // Nobody else changes an exclusive table, and its count in memory may be ahead of the file
    // while appends are held back; reading it again would lose them.
    if (!Shared()) {
        m_tableChanged = false;
        return;
    }
    quint8 h[32];
    ReadExact(h, 32, 0);
    const int count = int(std::min<quint32>(Le32(h + 4), 0x7FFFFFFF));
    const quint32 stamp = Le32(h + 16);
    // Either difference tells of a change: appends move the count, and rewritten records move only
    // the stamp.
    m_tableChanged = count != m_recordCount || stamp != m_stamp;
    // Raises before the new count is taken over, so m_recordCount keeps its last accepted value.
    if (count != m_recordCount && RecordPosition(count + 1ll) > FileSize() + 1)
        InvalidHeader();
    m_recordCount = count;
    m_stamp = stamp;
}

void GSO_dBaseDBF::WriteHeader(bool force)
{
    // While the table is locked, only a forced call writes; UnlockTable makes that call for all
    // changes made under the lock.
    if (!ReadWrite() || !m_headerDirty || (!force && m_fileLocked) || IsClosed())
        return;
    int msec = 0;
    const struct tm now = LocalNow(&msec);
    m_stamp = Stamp(now, msec);
    PutDate(m_header, now);
    PutLe32(m_header + 4, quint32(m_recordCount));
    m_header[28] = quint8((m_header[28] & ~0x07) | m_tableFlags);
    PutLe32(m_header + 16, m_stamp);
    m_header[15] = m_encrypted ? 1 : 0;
    PutLe32(m_header + 20, m_userValue);
    WriteAt(m_header, 32, 0);
    // Cleared only after the write, so a write that raises leaves the header marked for the next
    // attempt.
    m_headerDirty = false;
}

void GSO_dBaseDBF::WriteHeaderStamp()
{
    if (!ReadWrite() || !m_headerDirty || m_fileLocked || IsClosed())
        return;
    int msec = 0;
    const struct tm now = LocalNow(&msec);
    m_stamp = Stamp(now, msec);
    PutLe32(m_header + 16, m_stamp);
    PutLe32(m_header + 20, m_userValue);
    // Writes just the stamp and the user value, bytes 16 to 23. The record count stays untouched,
    // since a rewritten record does not alter it and another user may have raised it in the
    // meantime.
    WriteAt(m_header + 16, 8, 16);
    quint8 date[4];
    std::memcpy(date, m_header, 4);
    PutDate(date, now);
    // The date changes once a day at most, so this second write is usually spared. Byte 0, the
    // version, is carried along unchanged.
    if (std::memcmp(date, m_header, 4) != 0) {
        std::memcpy(m_header, date, 4);
        WriteAt(m_header, 4, 0);
    }
    m_headerDirty = false;
}

// ---- Records ----

void GSO_dBaseDBF::Notify(int, int) {}

void GSO_dBaseDBF::ReadRecord(int n)
{
    ++m_recordReads;
    if (ReadAt(m_record, m_recordLength, RecordPosition(n)) != m_recordLength)
        throw EHalcyonError(QStringLiteral("Error on Read of file %1").arg(FileName()));
    // Must come before the check of the deletion flag, which is scrambled with the rest of the
    // record.
    if (m_encrypted)
        ScrambleBytes(m_readKey, m_record, m_record, m_recordLength, false);
    // A record starts with its deletion flag, a blank or "*": any other byte means the
    // bytes are not a record (a damaged file, a wrong header length or key).
    if (m_record[0] != ' ' && m_record[0] != '*')
        throw EHalcyonError(QStringLiteral("Record %1 of table %2 is damaged: its deletion flag "
                                           "is neither a blank nor \"*\"")
                                .arg(n)
                                .arg(FileName()));
}

void GSO_dBaseDBF::GotoRecord(int n)
{
    // Another user may have appended to an empty table, so the header is read again before both
    // ends are reported.
    if (m_recordCount == 0) {
        RefreshHeader();
        if (m_recordCount == 0) {
            m_eof = m_bof = true;
            return;
        }
    }
    if (n == 0)
        return;
    m_eof = m_bof = false;
    int target;
    switch (n) {
    case gsmCurrent: target = m_recNumber; break;
    case gsmLast: target = m_recordCount; break;
    case gsmFirst: target = 1; break;
    case gsmPrevious:
        // Stepping back from the first record sets only the flag; the buffer and the record number
        // stay where they are.
        if (m_recNumber <= 1) {
            m_bof = true;
            return;
        }
        target = m_recNumber - 1;
        break;
    case gsmNext: target = m_recNumber + 1; break;
    default:
        if (n < 1)
            throw EHalcyonError(QStringLiteral("Record number %1 is not in table %2")
                                    .arg(n).arg(FileName()));
        target = n;
        break;
    }
    // Right after opening, m_recNumber is 0, so gsmCurrent lands on the first record.
    if (target < 1)
        target = 1;
    if (target > m_recordCount) {
        RefreshHeader();
        if (target > m_recordCount) {
            // With 10 records, gsmNext from record 10 asks for 11 and sets m_eof without touching
            // the buffer; asking for 12 raises.
            if (target == m_recordCount + 1) {
                m_eof = true;
                return;
            }
            throw EHalcyonError(QStringLiteral("Record number %1 is not in table %2")
                                    .arg(target).arg(FileName()));
        }
    }
    Notify(gsnBeforeRead, target);
    ReadRecord(target);
    // Set only after a successful read, so a failed one does not move the record number.
    m_recNumber = target;
    Notify(gsnAfterRead, target);
    std::memcpy(m_lastRead.data(), m_record, size_t(m_recordLength));
    m_lastReadNumber = target;
}

void GSO_dBaseDBF::WriteRecordBytes(int n, bool withEndMark)
{
    const char *bytes = m_record;
    if (m_encrypted) {
        // Scrambled into a separate buffer, because the caller goes on using m_record in its
        // readable form.
        ScrambleBytes(m_writeKey, m_record, m_scratch.data(), m_recordLength, true);
        bytes = m_scratch.constData();
    }
    if (!withEndMark) {
        WriteAt(bytes, m_recordLength, RecordPosition(n));
        return;
    }
    // The record and the end mark in one write, through a buffer kept for it.
    m_appendBuffer.resize(m_recordLength + 1);
    std::memcpy(m_appendBuffer.data(), bytes, size_t(m_recordLength));
    // The end mark is added after the scrambling and so stays a plain 0x1A on disk. The new record
    // itself overwrites the former mark.
    m_appendBuffer[m_recordLength] = '\x1A';
    WriteAt(m_appendBuffer.constData(), m_appendBuffer.size(), RecordPosition(n));
}

void GSO_dBaseDBF::Append()
{
    if (!LockHeader())
        throw EHalcyonError(QStringLiteral("Can not Lock file %1").arg(FileName()));
    int counted = -1;   // the record count before this append, once the record is written
    try {
        Notify(gsnBeforeWrite, 0);
        m_recordModified = true;
        m_headerDirty = true;
        // Read under the header lock: otherwise two users could take the same count and write
        // their records to the same place.
        RefreshHeader();
        const int n = m_recordCount + 1;
        // Record positions are 32-bit signed in this format.
        if (RecordPosition(n + 1ll) + 1 > 0x7FFFFFFF)
            throw EHalcyonError(QStringLiteral("Table %1 cannot grow beyond 2 GiB")
                                    .arg(FileName()));
        // A new record always starts as not deleted, whatever flag the buffer had from the record
        // read before.
        m_record[0] = ' ';
        WriteRecordBytes(n, true);
        // From here until the header step is done, a failure takes the count back, so memory does
        // not claim a record that the header does not count.
        counted = m_recordCount;
        m_recordCount = n;
        m_recNumber = n;
        // A table nobody else reads while its writes are held back gets its count when they
        // are written out (Flush); others read the header at any moment.
        if (Shared() || !WriteBehind())
            WriteHeader(false);
        // The append now stands: an error in the notification or in Flush still reaches the
        // caller, but the count keeps the new record.
        counted = -1;
        Notify(gsnAfterWrite, 0);
        if (AutoFlush)
            Flush();
    } catch (...) {
        // The count on disk only grows with the header write after the record.
        if (counted >= 0)
            m_recordCount = counted;
        UnlockHeader();
        throw;
    }
    UnlockHeader();
    m_eof = m_bof = false;
    std::memcpy(m_lastRead.data(), m_record, size_t(m_recordLength));
    m_lastReadNumber = m_recNumber;
}

void GSO_dBaseDBF::WriteRecord(int n)
{
    if (n < 1 || n > m_recordCount)
        throw EHalcyonError(QStringLiteral("Record number %1 is not in table %2")
                                .arg(n).arg(FileName()));
    Notify(gsnBeforeWrite, n);
    // m_lastRead must hold the former contents of this very record, so it is fetched when another
    // record was read last.
    if (m_lastReadNumber != n) {
        if (ReadAt(m_lastRead.data(), m_recordLength, RecordPosition(n)) != m_recordLength)
            throw EHalcyonError(QStringLiteral("Error on Read of file %1").arg(FileName()));
        if (m_encrypted)
            ScrambleBytes(m_readKey, m_lastRead.constData(), m_lastRead.data(),
                          m_recordLength, false);
        m_lastReadNumber = n;
    }
    m_headerDirty = true;
    WriteRecordBytes(n, false);
    m_recNumber = n;
    WriteHeaderStamp();
    Notify(gsnAfterWrite, n);
    if (AutoFlush)
        Flush();
    // Updated only at the end: during the notification after the write, m_lastRead still has the
    // old contents beside the new ones in m_record.
    std::memcpy(m_lastRead.data(), m_record, size_t(m_recordLength));
}

void GSO_dBaseDBF::Flush()
{
    if (!Shared())
        WriteHeader(false);   // the count of the appends since the last flush
    // Comes after the header write, so that the header reaches the disk together with the records
    // it counts.
    GSO_DiskFile::Flush();
    if (m_memo)
        m_memo->Flush();
    Notify(gsnAfterFlush, m_recNumber);
}

bool GSO_dBaseDBF::Rename(const QString &newName)
{
    // The memo file opens under the old name first: opened after the rename, it would be
    // looked for under the new one.
    GSobjMemo *memo = m_hasMemo ? MemoObject() : nullptr;
    GSO_DiskFile::Rename(newName);
    // FileName() already gives the new name here, from which the memo file takes its own.
    if (memo)
        memo->RenameWithTable(FileName());
    m_alias = BaseFileName(FileName()).toUpper();
    return true;
}

// LockRecord depends on this answer for the place of its lock under the default protocol.
bool GSO_dBaseDBF::HasIndexFiles() { return false; }

void GSO_dBaseDBF::SetWriteBehind(bool on)
{
    if (!on && !Shared())
        WriteHeader(false);   // held back with the appends
    GSO_DiskFile::SetWriteBehind(on);
    // A memo file opened later gets the mode from MemoObject.
    if (m_memo)
        m_memo->SetWriteBehind(on);
}

GSobjMemo *GSO_dBaseDBF::MemoObject()
{
    // Opened once and kept; the table owns it, so callers must not delete it. Tables without memo
    // fields give null.
    if (m_memo)
        return m_memo.get();
    const QByteArray noKey;
    switch (m_version) {
    case 0x83:
        m_memo = std::make_unique<GSobjMemo>(m_version, Shared(), ReadWrite(), noKey, FileName());
        break;
    case 0x8B:
        m_memo = std::make_unique<GSobjMemo4>(m_version, Shared(), ReadWrite(), noKey,
                                              FileName());
        break;
    case 0xF5:
        m_memo = std::make_unique<GSobjFXMemo20>(m_version, Shared(), ReadWrite(), noKey,
                                                 FileName());
        break;
    case 0x30:
        if (m_hasMemo)
            m_memo = std::make_unique<GSobjFXMemo20>(m_version, Shared(), ReadWrite(), noKey,
                                                     FileName());
        break;
    default:
        break;
    }
    if (m_memo) {
        // SetLockProtocol and SetWriteBehind reach only a memo object that exists, so one opened
        // now has to catch up on the present settings.
        m_memo->SetLockProtocol(m_protocol);
        m_memo->SetKeys(m_encrypted, m_readKey, m_writeKey);
        m_memo->SetWriteBehind(WriteBehind());
    }
    return m_memo.get();
}

// ---- Locks ----

void GSO_dBaseDBF::SetLockProtocol(TgsLokProtocol protocol)
{
    m_protocol = protocol;
    switch (protocol) {
    case TgsLokProtocol::DB4Lock:
        m_headerLock = 0xEFFFFFFFll;
        // The table region runs up to and includes the header byte: 0x40000000 + 0xB0000000 ends
        // just after 0xEFFFFFFF. A table lock thus also keeps others from appending. The other two
        // cases are laid out to the same effect.
        m_tableLockOffset = 0x40000000;
        m_tableLockLength = 0xB0000000ll;
        break;
    case TgsLokProtocol::ClipLock:
        m_headerLock = 1000000000;
        m_tableLockOffset = 1000000000;
        m_tableLockLength = 1000000000;
        AutoIndexLock = true;
        break;
    default:
        m_headerLock = 0x7FFFFFFE;
        m_tableLockOffset = 0x40000000;
        m_tableLockLength = 0x3FFFFFFF;
        break;
    }
    if (m_memo)
        m_memo->SetLockProtocol(protocol);
}

bool GSO_dBaseDBF::LockRetried(qint64 offset, qint64 length)
{
    // Waits about LockWait milliseconds in all, blocking the calling thread, with a pause after
    // each failed try.
    for (int i = 0; i < LockWait / WaitStep; ++i) {
        if (LockRegion(offset, length))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(WaitStep));
    }
    return false;
}

bool GSO_dBaseDBF::LockHeader()
{
    if (!Shared())
        return true;
    // A table lock already covers the header byte, so only a level is added for the matching
    // UnlockHeader to take away.
    if (m_fileLocked) {
        AddLockLevel();
        return true;
    }
    if (!LockRetried(m_headerLock, 1))
        throw EHalcyonError(QStringLiteral("Can not Lock file %1").arg(FileName()));
    return true;
}

bool GSO_dBaseDBF::UnlockHeader()
{
    if (!Shared())
        return true;
    return Unlock();
}

bool GSO_dBaseDBF::LockTable()
{
    if (m_fileLocked) {
        AddLockLevel();
        return true;
    }
    // One try only, without waiting; the caller decides what to do when it gets false.
    if (!LockRegion(m_tableLockOffset, m_tableLockLength))
        return false;
    m_fileLocked = true;
    // Read once the lock is held, so the count stays valid until the unlock.
    RefreshHeader();
    return true;
}

bool GSO_dBaseDBF::LockWholeFile()
{
    if (m_fileLocked) {
        AddLockLevel();
        return true;
    }
    // Starts at byte 0 and so covers the data itself, unlike the region of LockTable.
    if (!LockRegion(0, 0x7FFFFFFF))
        return false;
    m_fileLocked = true;
    RefreshHeader();
    return true;
}

bool GSO_dBaseDBF::LockRecord()
{
    if (m_fileLocked) {
        AddLockLevel();
        return true;
    }
    const int n = m_recNumber;
    qint64 at;
    switch (m_protocol) {
    // Each record has a lock byte of its own: record 1 gets 0xEFFFFFFD here, and record 5 gets
    // 1,000,000,005 under ClipLock.
    case TgsLokProtocol::DB4Lock: at = 0xEFFFFFFFll - n - 1; break;
    case TgsLokProtocol::ClipLock: at = 1000000000ll + n; break;
    default:
        at = HasIndexFiles() ? 0x7FFFFFFEll - n : RecordPosition(n) + 0x40000000ll;
        break;
    }
    return LockRegion(at, 1);
}

bool GSO_dBaseDBF::UnlockTable()
{
    // The last level is about to go: the held-back header must be on disk before the lock is
    // released, or others would read an old count.
    if (m_fileLocked && LockCount() == 1)
        WriteHeader(true);
    Unlock();
    // Nested locks leave the flag on until the last level is gone.
    m_fileLocked = m_fileLocked && LockCount() > 0;
    return true;
}

} // namespace Dbf
