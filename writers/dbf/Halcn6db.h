#pragma once

// A DBF table as a data set of the system (THalcyonDataSet: a forward-only cursor over the
// table's live records, one field per table field by the type table below) and the creator of
// new tables from field lines (TCreateHalcyonDataSet).
//
//   B, G -> ftBlob; C -> ftString (size = length); D -> ftDate; F, N with decimals ->
//   ftFloat; F, N without: below 5 digits ftSmallint, 5-9 ftInteger, 10 or more by
//   LargeIntegerAs; I -> ftInteger; L -> ftBoolean; M -> ftMemo; T -> ftDateTime;
//   Y -> ftCurrency. Blank values read as NULL (numbers too: the writer leaves NULL blank).
//
// Folders: DatabaseName "Default Directory" is the program's folder; another name is looked
// up in the alias file "halcyon.cfg" (section [Alias], name=folder) of the user's config
// folder, else taken as a folder. Texts are decoded as UTF-8, or from the OEM code page
// (CP850) while TranslateASCII is set.
// Not built (no user in this system): record buffers, bookmarks, editing states, index
// files, filters, ranges, locate, master-detail links and blob streams.
// Failures: EDatabaseError for the data set's own errors; engine errors (EHalcyonError) pass.

#include "core/meta/DataSet.h"
#include "writers/dbf/SupportTypes.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Dbf {

class DBFObject;

class THalcyonDataSet : public TDataSet
{
public:
    enum TgsIntFields { asInteger, asLargeInt, asFloat };

    THalcyonDataSet();
    ~THalcyonDataSet() override;

    static QString About() { return QStringLiteral("Halcyon Version 6.98 (15 September 2009)"); }

    bool AutoFlush = false;
    QString DatabaseName;
    QByteArray EncryptionKey;
    bool ExactCount = false;
    bool Exclusive = false;
    QStringList IndexFiles;   ///< index files are not available yet: must stay empty
    TgsIntFields LargeIntegerAs = asInteger;
    TgsLokProtocol LockProtocol = TgsLokProtocol::Default;
    bool ReadOnly = false;
    QString TableName;
    bool TranslateASCII = true;
    bool UseDeleted = false;
    int UserID = 0;

    /// The folder of DatabaseName, with a trailing "/" when not empty.
    QString Folder() const;
    /// The table file: Folder() + TableName with ".DBF" added when it has no extension.
    QString TableFileName() const;
    /// Records in the header (live and deleted), or counted in order when ExactCount.
    int RecordCount();
    /// The open table, or none.
    DBFObject *Table() const { return m_table.get(); }

    bool ValueIsNull(int col) override;
    QString ValueAsString(int col) override;
    qint64 ValueAsLargeInt(int col) override;
    double ValueAsFloat(int col) override;
    bool ValueAsBoolean(int col) override;
    QDateTime ValueAsDateTime(int col) override;
    QByteArray ValueAsBytes(int col) override;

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

private:
    struct TColumn;
    QByteArray Raw(int col) const;
    QByteArray Text(int col);

    std::unique_ptr<DBFObject> m_table;
    std::vector<TColumn> m_columns;
    bool m_first = true;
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
