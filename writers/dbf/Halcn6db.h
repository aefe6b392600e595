#pragma once

// A DBF table as a data set of the system (THalcyonDataSet) and the creator of new tables
// from field lines (TCreateHalcyonDataSet).
//
// The data set moves both ways over the records in view (physical order or the order of the
// selected index tag, within its range, without deleted records unless UseDeleted, and only
// the records the filter text and OnFilterRecord pass while Filtered); RecNo is the record
// number in the file, a bookmark holds it too. Editing locks the record (the table's lock
// protocol) until Post or CancelEdit; new records are appended; Delete and Recall set and
// clear the deletion flag. Memo fields are read and written whole through blob streams.
// Index files (NDX, NTX, MDX, CDX) are opened from IndexFiles; IndexName selects a tag.
// A data set with MasterSource and MasterFields shows the records whose selected tag's key
// starts with the master's values, following the master's moves.
//
// Field types, one per table field:
//   B, G -> ftBlob; C -> ftString (size = length); D -> ftDate; F, N with decimals ->
//   ftFloat; F, N without: below 5 digits ftSmallint, 5-9 ftInteger, 10 or more by
//   LargeIntegerAs; I -> ftInteger; L -> ftBoolean; M -> ftMemo; T -> ftDateTime;
//   Y -> ftCurrency. Blank values read as NULL (numbers too: the writer leaves NULL blank).
//
// Folders: DatabaseName "Default Directory" is the program's folder; another name is looked
// up in the alias file "halcyon.cfg" (section [Alias], name=folder) of the user's config
// folder, else taken as a folder. Texts are decoded as UTF-8, or from the OEM code page
// (CP850) while TranslateASCII is set, and stored back the same way: a text with a character
// that code page cannot hold is refused, naming the field (the assignment, and Post while
// the field keeps it), and Locate and Lookup find no record for it.
// Failures: EDatabaseError for the data set's own errors; engine errors (EHalcyonError) pass.

#include "core/meta/DataSet.h"
#include "writers/dbf/SupportTypes.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Dbf {

class DBFObject;
class THCBlobStream;

/// One tag of the open index files as the data set lists it.
struct TIndexDef
{
    QString Name;
    QString Fields;          ///< the key's fields joined by ";", or the key expression
    bool IsExpression = false;
};

class THalcyonDataSet : public TDataSet
{
public:
    enum TgsIntFields { asInteger, asLargeInt, asFloat };
    using TgsStatusReport = std::function<void(int stat1, int stat2, int stat3)>;

    THalcyonDataSet();
    ~THalcyonDataSet() override;

    static QString About() { return QStringLiteral("Halcyon Version 6.98 (15 September 2009)"); }

    bool AutoFlush = false;
    QString DatabaseName;
    QByteArray EncryptionKey;
    bool ExactCount = false;
    bool Exclusive = false;
    TgsIntFields LargeIntegerAs = asInteger;
    TgsLokProtocol LockProtocol = TgsLokProtocol::Default;
    /// Set while open, it stays true when the table was opened without write access.
    bool ReadOnly = false;
    const QString &TableName() const { return m_tableName; }
    /// The table file name (".DBF" added when it has none); only while closed. A new name
    /// clears IndexFiles.
    void SetTableName(const QString &name);
    bool TranslateASCII = true;
    bool UseDeleted = false;
    int UserID = 0;
    TgsStatusReport OnStatus;

    /// The folder of DatabaseName, with a trailing "/" when not empty.
    QString Folder() const;
    /// The table file: Folder() + TableName with ".DBF" added when it has no extension.
    QString TableFileName() const;
    /// Records in the header (live and deleted), or counted in order when ExactCount.
    int RecordCount();
    /// The open table, or none.
    DBFObject *Table() const { return m_table.get(); }

    bool IsBidirectional() const override { return true; }
    qint64 RecNo() const override;
    /// Goes to the record of that number (browse state).
    void SetRecNo(int recordNumber);
    bool CanModify() const override;
    /// Clears the deletion flag of the current record.
    void Recall();

    int CompareBookmarks(const TBookmark &a, const TBookmark &b) override;
    bool BookmarkValid(const TBookmark &bookmark) override;
    bool Locate(const QString &keyFields, const QVariantList &keyValues, int options) override;
    QVariantList Lookup(const QString &keyFields, const QVariantList &keyValues,
                        const QString &resultFields) override;

    void SetFilterText(const QString &text) override;
    void SetFiltered(bool value) override;
    void SetFilterOptions(int options) override;

    // ---- Index files and tags ----
    const QStringList &IndexFiles() const { return m_indexFiles; }
    /// Names without extension get ".ndx" (".NDX" while open), names without folder the
    /// data set's folder. While open the index files are reopened at once.
    void SetIndexFiles(const QStringList &files);
    const QString &IndexName() const { return m_indexName; }
    /// Selects the tag (empty: physical order), keeping the current record when it stays in
    /// view.
    void SetIndexName(const QString &name);
    void SelectIndex(const QString &tagName, bool keepPosition);
    const std::vector<TIndexDef> &IndexDefs() const { return m_indexDefs; }
    int TagCount() const;
    /// The key expression and the name of tag \a n (1-based, over all open index files);
    /// empty when there is none.
    QString TagKeyExpression(int n) const;
    QString TagNameByNumber(int n) const;
    /// Whether the field is one the selected tag's key is made of.
    bool IsIndexField(const TField *field) const;

    // ---- Ranges ----
    /// The records whose key lies between \a low and \a high (both included) in the
    /// selected tag; goes to the first of them.
    void SetRange(const QString &low, const QString &high);
    void SetRangeFull(const QString &low, const QString &high, bool prefix, bool lowInclusive,
                      bool highInclusive);

    // ---- Master-detail ----
    /// The master data set (not owned); none ends the link.
    void SetMasterSource(THalcyonDataSet *master);
    THalcyonDataSet *MasterSource() const { return m_master; }
    /// The master's fields (";"-separated) whose values lead this data set's selected tag.
    void SetMasterFields(const QString &fields);
    const QString &MasterFields() const { return m_masterFields; }

    // ---- Memos ----
    enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
    /// A stream over the memo of \a field in the current record; written changes are
    /// stored when the stream is freed (edit or insert state).
    std::unique_ptr<THCBlobStream> CreateBlobStream(TField *field, TBlobStreamMode mode);

    /// Texts between the program's encoding (UTF-8) and the OEM code page, or unchanged
    /// without TranslateASCII. A character the code page has no place for becomes "?".
    QByteArray Translate(const QByteArray &text, bool toOem) const;
    /// Translate to the table's bytes into \a out; false when the code page cannot hold a
    /// character of \a text.
    bool TranslateWhole(const QByteArray &text, QByteArray &out) const;

    bool ValueIsNull(int col) override;
    QString ValueAsString(int col) override;
    qint64 ValueAsLargeInt(int col) override;
    double ValueAsFloat(int col) override;
    bool ValueAsBoolean(int col) override;
    QDateTime ValueAsDateTime(int col) override;
    QByteArray ValueAsBytes(int col) override;
    void SetFieldValue(int col, const QVariant &value) override;

    /// Adds or replaces an alias of the process (the alias file is read on first use).
    static void SetAlias(const QString &name, const QString &folder);
    /// The folder of an alias, or empty.
    static QString AliasFolder(const QString &name);
    /// Forgets the aliases so that the alias file is read again (tests).
    static void ReloadAliases();

protected:
    void DoOpen() override;
    void DoClose() override;
    bool DoFetch() override;
    void InternalFirst() override;
    void InternalLast() override;
    TGetResult GetRecord(TGetMode mode) override;
    TBookmark GetBookmarkData() override;
    void InternalGotoBookmark(const TBookmark &bookmark) override;
    void InternalEdit() override;
    void InternalInitRecord() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void CursorChanged() override { MasterChanged(); }

private:
    friend class THCBlobStream;
    struct TColumn;
    QByteArray Raw(int col) const;
    QByteArray Text(int col);
    const TColumn &Column(int col) const;
    void OpenIndexList(bool whileOpen);
    void UpdateIndexDefs();
    void SetToActiveRecord();
    bool InView();
    void LockActiveRecord();
    void ChangeDeletion(bool deleted);
    QByteArray MasterKey();
    void ApplyMasterRange();
    void MasterChanged();
    void ApplyFilterToTable();
    /// Values for the engine's search record: texts in the table's code page, dates as
    /// "yyyymmdd", logicals as "T" and "F"; \a storable false when the code page cannot hold
    /// a text among them.
    QVariantList SearchValues(const QVariantList &values, bool &storable) const;
    /// The text for column \a col in the table's bytes; one the code page cannot hold is
    /// refused (EDatabaseError naming the field) and keeps Post refusing the record until
    /// the column gets a text that fits.
    QByteArray StoredText(int col, const QString &text);
    /// Keeps column \a col refused, with the message that names it and the character.
    void RefuseText(int col, const QString &text);
    /// Tells the table how texts change case under the current translation.
    void PrepareSearch();

    std::unique_ptr<DBFObject> m_table;
    QString m_tableName;
    std::vector<TColumn> m_columns;
    QStringList m_indexFiles;
    QString m_indexName;
    std::vector<TIndexDef> m_indexDefs;
    THalcyonDataSet *m_master = nullptr;
    QString m_masterFields;
    std::vector<THalcyonDataSet *> m_details;
    int m_activeRecord = 0;
    bool m_firstRequested = false;
    bool m_lastRequested = false;
    bool m_recordLocked = false;
    /// Columns of the record in hand whose text was refused, with the message Post gives.
    std::map<int, QString> m_refused;
};

/// The memo of one field of the current record as a stream of bytes (in the program's
/// encoding for memo fields that translate).
class THCBlobStream
{
public:
    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    THCBlobStream(THalcyonDataSet *dataSet, int col, THalcyonDataSet::TBlobStreamMode mode);
    ~THCBlobStream();
    THCBlobStream(const THCBlobStream &) = delete;
    THCBlobStream &operator=(const THCBlobStream &) = delete;

    /// Copies at most \a count bytes from the position; answers the count copied.
    qint64 Read(char *buffer, qint64 count);
    /// Puts the bytes at the position; their end becomes the end of the stream.
    qint64 Write(const char *buffer, qint64 count);
    qint64 Seek(qint64 offset, TSeekOrigin origin);
    qint64 Size() const { return m_data.size(); }
    qint64 Position() const { return m_position; }
    const QByteArray &Data() const { return m_data; }
    bool Modified() const { return m_modified; }

private:
    THalcyonDataSet *m_dataSet;
    int m_col;
    QByteArray m_data;
    qint64 m_position = 0;
    bool m_modified = false;
};

/// Creates a new table from field lines "NAME;T;length;decimals" and opens it in DBFTable.
class TCreateHalcyonDataSet
{
public:
    enum TgsDBFTypes { Clipper, DBaseIII, DBaseIV, FoxPro2 };

    bool AutoOverwrite = false;
    QStringList CreateFields;
    THalcyonDataSet *DBFTable = nullptr;   ///< not owned
    TgsDBFTypes DBFType = Clipper;

    /// Creates the table (and memo file) and opens DBFTable. An existing file without
    /// AutoOverwrite is an error, never a question; the answer is true.
    bool Execute();
};

} // namespace Dbf
