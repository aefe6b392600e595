#pragma once

// The .dbf table file: a 32-byte header, one 32-byte descriptor per field, 0x0D, the records
// (a deletion flag byte, then the field bytes without separators) and a final 0x1A.
//   GSO_DBFBuild (GSO_DB4Build, GSO_DBFoxBuild)  creates a new, empty table (and memo file)
//   GSO_dBaseDBF                                the open table: header, descriptors, record
//                                                positioning, appending, rewriting, locks
// Header byte 1 holds the year - 1900 (a plain year modulo 100 reads as 19xx elsewhere).
//
// Files read are untrusted: the header, the descriptors and every field's offset and length
// are checked against the record length and the file before use ("Table Header for %s is
// invalid", "Error on Read of file %s"); records all lie below 2 GiB (positions are 32-bit
// signed in this format), and an append that would pass that fails before it is written.
// Memory: the header, the descriptors and two record buffers.
// Threads: one object per thread; other processes are kept in step by the region locks.

#include "writers/dbf/DiskFile.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace Dbf {

class GSobjMemo;

/// One field as the descriptor gives it, with what opening adds.
struct TDBFFieldDesc
{
    QByteArray Name;        ///< upper case as stored, without padding
    char Type = 'C';
    quint8 LengthByte = 0;
    quint8 DecimalsByte = 0;
    int Offset = 0;         ///< in the record; the first field is at 1
    int Number = 0;         ///< 1-based
    int Length = 0;         ///< effective length (C: length + 256 x decimals byte)
    int Decimals = 0;       ///< effective decimals (0 for C)
};

/// Creates a new table: one AddField per field, then Complete.
class GSO_DBFBuild
{
public:
    /// \a fileName: ".DBF" is added when it has no extension.
    explicit GSO_DBFBuild(const QString &fileName);
    virtual ~GSO_DBFBuild();

    static constexpr int MaxRecordLength = 65535;
    static constexpr int MaxFields = 2046;   ///< the header length is 16-bit too

    const QString &FileName() const { return m_fileName; }
    bool HasMemo() const { return m_hasMemo; }
    int RecordLength() const { return m_recordLength; }
    int FieldCount() const { return int(m_descriptors.size()); }

    /// An empty name adds nothing. B, G and M take 10, D 8, L 1; a C length above 255 is
    /// split over the length and decimals bytes. Raises EHalcyonError for lengths the
    /// descriptor cannot hold.
    virtual void AddField(const QByteArray &name, char type, int length, int decimals);
    /// Creates the table file (replacing one there) and the memo file when a memo field
    /// exists. A record above 65,535 bytes or more than 2,046 fields raise before any file
    /// is written.
    virtual void Complete();
    virtual void WriteHeader();
    virtual void CreateMemo();

protected:
    quint8 m_versionWithMemo = 0x83;

private:
    QString m_fileName;
    QString m_baseName;
    bool m_hasMemo = false;
    int m_recordLength = 1;
    std::vector<QByteArray> m_descriptors;
    std::unique_ptr<GSO_DiskFile> m_file;
};

class GSO_DB4Build : public GSO_DBFBuild
{
public:
    explicit GSO_DB4Build(const QString &fileName);
};

class GSO_DBFoxBuild : public GSO_DBFBuild
{
public:
    explicit GSO_DBFoxBuild(const QString &fileName);
};

/// Notification codes passed to Notify.
enum TgsNotify { gsnBlanked = 0, gsnOpened = 2, gsnBeforeRead = 4, gsnBeforeWrite = 5,
                 gsnAfterRead = 6, gsnAfterWrite = 7, gsnAfterFlush = 8 };

/// Record moves of GotoRecord (a positive number is a record number).
enum TgsMove { gsmNext = -1, gsmPrevious = -2, gsmFirst = -3, gsmLast = -4, gsmCurrent = -5 };

class GSO_dBaseDBF : public GSO_DiskFile
{
public:
    /// Opens an existing table; ".DBF" is added when the name has no extension.
    GSO_dBaseDBF(const QString &fileName, const QByteArray &key, bool readWrite, bool shared);
    ~GSO_dBaseDBF() override;

    // Operations added to the disk file.
    virtual void Append();
    virtual void Notify(int code, int recordNumber);
    virtual void GotoRecord(int n);
    virtual bool LockHeader();
    virtual bool UnlockHeader();
    virtual bool LockTable();
    virtual bool LockWholeFile();
    virtual bool UnlockTable();
    virtual bool LockRecord();
    virtual void WriteRecord(int n);
    virtual void SetLockProtocol(TgsLokProtocol protocol);
    virtual bool HasIndexFiles();

    void Flush() override;
    bool Rename(const QString &newName) override;

    bool IsDeleted() const { return m_record[0] != ' '; }
    void SetUserValue(quint32 value) { m_userValue = value; }
    void RefreshHeader();
    void WriteHeader(bool force);
    void WriteHeaderStamp();
    /// The memo file object of the table's version, opened on first use; none for tables
    /// without memo.
    GSobjMemo *MemoObject();
    /// The table's and its memo file's (GSO_DiskFile::SetWriteBehind).
    void SetWriteBehind(bool on) override;

    quint8 Version() const { return m_version; }
    bool IsVisualFoxPro() const { return m_version == 0x30; }
    int RecordCount() const { return m_recordCount; }
    int HeaderLength() const { return m_headerLength; }
    int RecordLength() const { return m_recordLength; }
    int FieldCount() const { return int(m_fields.size()); }
    const TDBFFieldDesc &Descriptor(int number) const { return m_fields[size_t(number - 1)]; }
    int RecNumber() const { return m_recNumber; }
    /// Records read from the file since opening (a count for checks and measurements).
    qint64 RecordReads() const { return m_recordReads; }
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool HasMemo() const { return m_hasMemo; }
    bool Encrypted() const { return m_encrypted; }
    bool TableChanged() const { return m_tableChanged; }
    bool FileLocked() const { return m_fileLocked; }
    const QString &Alias() const { return m_alias; }
    TgsLokProtocol LockProtocol() const { return m_protocol; }
    quint8 TableFlags() const { return m_tableFlags; }

    /// The current record: record length bytes (deletion flag first).
    char *RecordBuffer() { return m_record; }
    const char *RecordBuffer() const { return m_record; }

    bool ShowDeleted = true;
    bool ExactMatch = false;
    bool AutoFlush = false;
    bool AutoIndexLock = false;

protected:
    /// Byte position of record \a n.
    qint64 RecordPosition(qint64 n) const
    {
        return qint64(m_headerLength) + qint64(m_recordLength) * (n - 1);
    }
    [[noreturn]] void InvalidHeader() const;
    /// Reads record \a n into the current buffer (unscrambled).
    void ReadRecord(int n);
    void WriteRecordBytes(int n, bool withEndMark);
    bool LockRetried(qint64 offset, qint64 length);

    bool m_headerDirty = false;
    bool m_recordModified = false;
    std::vector<quint8> m_fieldChanged;   ///< [0] deletion flag, [n] field n
    QByteArray m_lastRead;
    int m_lastReadNumber = 0;
    int m_state = 1;   ///< 1 browse, 5 re-encrypting
    QByteArray m_readKey;
    QByteArray m_writeKey;

private:
    void ReadDescriptors(qint64 fileSize);

    quint8 m_header[32] = {};
    quint8 m_version = 3;
    int m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    std::vector<TDBFFieldDesc> m_fields;
    int m_recNumber = 0;
    QByteArray m_primary;
    char *m_record = nullptr;
    QByteArray m_scratch;
    bool m_eof = false;
    bool m_bof = true;
    bool m_fileLocked = false;
    bool m_tableChanged = false;
    bool m_encrypted = false;
    bool m_hasMemo = false;
    std::unique_ptr<GSobjMemo> m_memo;
    QByteArray m_appendBuffer;   ///< a record and the end mark, as Append writes them
    quint32 m_userValue = 0;
    qint64 m_recordReads = 0;
    quint8 m_tableFlags = 0;
    quint32 m_stamp = 0;
    QString m_alias;
    TgsLokProtocol m_protocol = TgsLokProtocol::Default;
    qint64 m_headerLock = 0;
    qint64 m_tableLockOffset = 0;
    qint64 m_tableLockLength = 0;

    friend class GSO_dBaseFld;
    friend class GSO_dBHandler;
    friend class TgsDBFTable;
};

} // namespace Dbf
