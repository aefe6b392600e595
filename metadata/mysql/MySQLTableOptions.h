#pragma once

// Table options of one MySQL table (checksum, delayed key writes, packed keys, row counts,
// merge union, row format, collation) with the bits of the options changed since the table
// was read, their clauses in CREATE and ALTER TABLE, and the loading preferences a database
// keeps for a front end.

#include <QString>

namespace Meta {

class TMyTable;
class TMyDatabase;

enum TMyRowFormat { myrfDefault, myrfFixed, myrfDynamic, myrfCompressed, myrfRedundant,
                    myrfCompact };

/// Option indexes (and change bits).
enum TMyTableOption {
    mtoChecksum = 0, mtoDelayKeyWrite = 1, mtoPackKeys = 2, mtoAutoIncrement = 3,
    mtoAvgRowLength = 4, mtoMinRows = 5, mtoMaxRows = 6, mtoUnion = 7, mtoPassword = 8,
    mtoRowFormat = 9, mtoRaidType = 10, mtoCollation = 11
};

QString MyRowFormatName(TMyRowFormat format);
TMyRowFormat ParseMyRowFormat(const QString &text);

class TMyTableOptions
{
public:
    explicit TMyTableOptions(TMyTable *table = nullptr) : m_table(table) {}

    qint64 GetAutoIncrement() const { return m_autoIncrement; }
    void SetAutoIncrement(qint64 value);
    qint64 GetAvgRowLength() const { return m_avgRowLength; }
    void SetAvgRowLength(qint64 value);
    bool GetCheckSum() const { return m_checkSum; }
    void SetCheckSum(bool value);
    bool GetDelayKeyWrite() const { return m_delayKeyWrite; }
    void SetDelayKeyWrite(bool value);
    qint64 GetMaxRows() const { return m_maxRows; }
    void SetMaxRows(qint64 value);
    qint64 GetMinRows() const { return m_minRows; }
    void SetMinRows(qint64 value);
    bool GetPackKeys() const { return m_packKeys; }
    void SetPackKeys(bool value);
    QString GetPassword() const { return m_password; }
    void SetPassword(const QString &value);
    TMyRowFormat GetRowFormat() const { return m_rowFormat; }
    void SetRowFormat(TMyRowFormat value);
    QString GetCollation() const { return m_collation; }
    void SetCollation(const QString &value);
    /// Tables of a merge table, comma-separated, without parentheses.
    QString GetUnion() const { return m_union; }
    void SetUnion(const QString &value);
    TMyTable *GetTable() const { return m_table; }

    /// Copies the eleven values and the change bits (not the table).
    void Assign(const TMyTableOptions &source);
    bool IsModified() const { return m_changed != 0; }
    bool IsChanged(TMyTableOption option) const { return (m_changed >> int(option)) & 1u; }
    void ClearChanges(bool keep);
    TMyDatabase *GetDatabase() const;
    /// Every clause that applies, in option order, separated by blanks.
    QString GetOptionsText() const;
    /// The clause of every changed option, in option order, separated by CR LF.
    QString GetChangedOptionsText() const;

private:
    void Changed(TMyTableOption option);

    TMyTable *m_table;
    qint64 m_autoIncrement = 0;
    qint64 m_avgRowLength = 0;
    bool m_checkSum = false;
    bool m_delayKeyWrite = false;
    qint64 m_maxRows = 0;
    qint64 m_minRows = 0;
    bool m_packKeys = false;
    QString m_password;
    TMyRowFormat m_rowFormat = myrfDefault;
    QString m_collation;
    QString m_union;
    quint16 m_changed = 0;
};

/// The clause of one option ("CHECKSUM=1", "MAX_ROWS=100"); empty for the options that are
/// never written (auto-increment start, average row length, password, RAID type).
QString MyTableOptionClause(const TMyTableOptions &options, int option,
                            const TMyDatabase *database);
/// That clause when the server supports the option and the table needs it; else empty.
QString MyTableOptionIfSupported(const TMyTableOptions &options, int option,
                                 const TMyDatabase *database);
/// The value of one option inside a Create_options or CREATE TABLE text.
QString ExtractCreateOption(const QString &text, int option);

class TMyPerformanceOptions
{
public:
    bool SelectAll = false;
    int LimitRecords = 1000;
    bool LoadAllRowsMode = true;
    bool SharedConnection = false;
    bool SQLSort = false;
    bool SQLFilter = false;

    void Assign(const TMyPerformanceOptions &source) { *this = source; }
};

} // namespace Meta
