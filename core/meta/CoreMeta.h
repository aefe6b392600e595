#pragma once

// The core metadata model and the abstract source database.
//
// Every connection kind describes its server's objects with the classes below: tables and
// views with their fields, indexes and foreign keys, the native type list, and a common
// column type. A connection kind derives from TCoreDatabase, and usually from TCoreTable and
// TCoreView to choose the refresh providers that load their details. The export engine and
// the wizard use only this interface.
//
// Ownership: the database owns its collections, a collection owns its items, a table owns
// its fields, indexes and foreign keys. Pointers to items stay valid until the item is
// deleted or its collection is cleared (Refresh, Disconnect).
//
// Threads: a database object and everything it owns is used by one thread at a time. A
// worker that needs the source on another thread makes its own copy with Clone (and
// CopyObjectsTo for the loaded model) and connects the copy on its thread. Refresh providers
// are stateless objects shared by all threads.
//
// Errors: the model raises ECoreMetaError for misuse it can detect; connection kinds raise
// their own subclasses of EDatabaseError with the driver's diagnostics.

#include "core/system/Persistent.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TCoreDatabase;
class TCoreNamedItem;
class TCoreNamedItemCollection;
class TCoreFields;
class TCoreIndex;
class TCoreIndexes;
class TCoreForeignKeys;
class TDataSet;

TW_DECLARE_EXCEPTION(ECoreMetaError, EDatabaseError)

// ---------------------------------------------------------------------------------------------
// Types and their classes

enum TSQLFieldType {
    sqlftChar, sqlftVarchar, sqlftLongvarchar, sqlftWChar, sqlftWVarchar, sqlftWLongvarchar,
    sqlftDecimal, sqlftNumeric, sqlftSmallint, sqlftInteger, sqlftReal, sqlftFloat, sqlftDouble,
    sqlftBit, sqlftTinyint, sqlftBigint, sqlftBinary, sqlftVarbinary, sqlftLongvarbinary,
    sqlftDate, sqlftTime, sqlftDatetime, sqlftTimestamp, sqlftGUID, sqlftIntervalMonth,
    sqlftIntervalYear, sqlftIntervalYearToMonth, sqlftIntervalDay, sqlftIntervalHour,
    sqlftIntervalMinute, sqlftIntervalSecond, sqlftIntervalDayToHour, sqlftIntervalDayToMinute,
    sqlftIntervalDayToSecond, sqlftIntervalHourToMinute, sqlftIntervalHourToSecond,
    sqlftIntervalMinuteToSecond, sqlftCurrency, sqlftBoolean, sqlftBSTR, sqlftUDT, sqlftError,
    sqlftFileTime, sqlftHChapter, sqlftVarNumeric, sqlftPropVariant, sqlftVariant, sqlftEmpty,
    sqlftNull, sqlftIDispatch, sqlftIUnknown, sqlftXml, sqlftUnknown, sqlftCursor, sqlftTable,
    sqlftSysName, sqlftNChar, sqlftVarchar2, sqlftNVarchar2, sqlftNumber, sqlftLong, sqlftRaw,
    sqlftLongRaw, sqlftRowID, sqlftBlob, sqlftClob, sqlftNClob, sqlftBFile, sqlftURowID,
    sqlftBinaryFloat, sqlftBinaryDouble, sqlftTimestampTZ, sqlftTimestampLTZ,
    sqlftAnsiCharacter, sqlftAnsiCharacterVar, sqlftAnsiCharVar, sqlftAnsiNationalCharacter,
    sqlftAnsiNationalChar, sqlftAnsiNationalCharacterVar, sqlftAnsiNationalCharVar,
    sqlftAnsiNCharVar, sqlftAnsiInt, sqlftAnsiFloat, sqlftAnsiDouble, sqlftVarcharMax,
    sqlftNVarcharMax, sqlftVarbinaryMax, sqlftDb2Graphic, sqlftDb2VarGraphic,
    sqlftDb2LongVarGraphic, sqlftDBClob
};
constexpr int SQLFieldTypeCount = sqlftDBClob + 1;

enum TForeignKeyAction { fkaNoAction, fkaRestrict, fkaCascade, fkaSetNull, fkaSetDefault };
enum TForeignKeyDeferrability { fkaUnknown, fkaNotDeferrable, frdDeferred, frdImmediate };
enum TSQLIndexType { sqlitOther, sqlitBTree, sqlitClustered, sqlitContent, sqlitHashed };

/// Published as an enum so that the settings storage writes the level by name.
namespace CoreMetaEnums {
Q_NAMESPACE
enum TTransactionIsolationLevel {
    tilDefault, tilUncommited, tilReadCommitted, tilRepeatableRead, tilSerializable
};
Q_ENUM_NS(TTransactionIsolationLevel)
} // namespace CoreMetaEnums
using CoreMetaEnums::TTransactionIsolationLevel;
using enum CoreMetaEnums::TTransactionIsolationLevel;

/// SQL name of a type ("VARCHAR"); empty for the interval types, Unknown and AnsiFloat.
QString GetSQLTypeName(TSQLFieldType type);
/// Type name followed by "(precision, scale)" or "(size)" where the type takes them.
QString GetSQLTypeText(TSQLFieldType type, qint64 precision, qint64 scale, qint64 size);
bool IsSizedFieldType(TSQLFieldType type);          ///< a length applies
bool IsPrecisionScaleFieldType(TSQLFieldType type); ///< precision and scale apply
bool IsIntegerFieldType(TSQLFieldType type);
bool IsLobFieldType(TSQLFieldType type);
bool IsIntervalFieldType(TSQLFieldType type);
QString GetForeignKeyActionName(TForeignKeyAction action);   ///< "NO ACTION", "CASCADE", ...
QString IsolationLevelName(TTransactionIsolationLevel level); ///< "Read Committed", ...

// ---------------------------------------------------------------------------------------------
// Server kinds and query flags

/// The server kind: a byte each connection kind sets from what its driver reports. Values
/// not listed (0, 7, ...) mean a generic SQL server.
using TServerKind = quint8;
namespace ServerKind {
constexpr TServerKind Generic = 0;
constexpr TServerKind SqlServer = 1;
constexpr TServerKind Access = 2;
constexpr TServerKind Oracle = 3;
constexpr TServerKind InterBase = 4;
constexpr TServerKind MySQL = 5;
constexpr TServerKind PostgreSQL = 6;
constexpr TServerKind Paradox = 8;
constexpr TServerKind DB2 = 9;
constexpr TServerKind Firebird = 10;
constexpr TServerKind Genesis = 11;
constexpr TServerKind Informix = 12;
} // namespace ServerKind

/// Server kind from an OLE DB provider name or a connection text (first match wins, upper
/// case): Jet 2, SQL Server providers 1, Paradox 8, Oracle providers 3, InterBase 4, else 0.
TServerKind ServerKindFromProvider(const QString &provider);
/// Server kind from the DBMS name a driver reports (first contained text wins, upper case).
/// "MariaDB" counts as MySQL: the servers speak the same dialect.
TServerKind ServerKindFromDBMSName(const QString &dbmsName);

/// Flags of CreateQuery and ExecuteQuery (a bit set).
enum TQueryFlag : unsigned {
    qfForwardOnly = 1,     ///< forward-only cursor (server-side where the driver tells apart)
    qfFetchOnDemand = 2,   ///< fetch rows as read, not all at open
    qfParseParams = 4,     ///< parse parameters in the SQL text
    qfCalcFields = 8,      ///< calculated fields on
    qfNoResultSet = 16,    ///< the statement returns no rows (execute only)
    qfTrimStrings = 32,    ///< trim trailing blanks of string values
};
using TQueryFlags = unsigned;

// ---------------------------------------------------------------------------------------------
// Refresh providers

/// Loads one collection from the server. A connection kind has one provider per collection it
/// loads (tables, views, table fields, table indexes, table foreign keys, view fields); the
/// database and the table and view classes name them in GetRefreshProvider. Providers are
/// stateless singletons (a function-local static in the connection kind), shared by all
/// threads; the collection is empty when Refresh is called. A provider that gets a database,
/// owner or collection of a class it does not know leaves the collection empty.
class TRefreshCollectionProvider
{
public:
    virtual ~TRefreshCollectionProvider() = default;
    /// Fills \a collection; \a owner is null for the database's own collections. With
    /// \a listOnly only names (and what comes free with them) are loaded.
    virtual void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                         TCoreNamedItemCollection *collection) const = 0;
};

// ---------------------------------------------------------------------------------------------
// Items

/// A named object of the source: table, view, field, index, foreign key. Items are plain C++
/// objects (the model is never stored); their values are public members named as the system
/// names them.
class TCoreNamedItem
{
public:
    TCoreNamedItem();
    virtual ~TCoreNamedItem();
    TCoreNamedItem(const TCoreNamedItem &) = delete;
    TCoreNamedItem &operator=(const TCoreNamedItem &) = delete;

    QString Name;
    QString NameSpace;   ///< schema
    bool System = false;
    QString Comment;
    QString Catalog;
    qint64 Id = 0;       ///< process-wide item id, given when added to a collection
    bool Flag = false;   ///< unpublished marker, free for the connection kinds and the wizard

    TCoreNamedItemCollection *Collection() const { return m_collection; }

    /// Copies every value of \a source (the named-item values and those of the subclass).
    virtual void Assign(const TCoreNamedItem &source);
    /// DDL text of the object; empty in the base.
    virtual QString GetDDL() const;
    /// The database of the owning collection; null for an item outside any collection.
    virtual TCoreDatabase *GetDatabase() const;
    /// Provider for one of this item's own collections; null when the item does not load it.
    virtual const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const;
    /// The database's qualified name of Name in NameSpace (just Name without a database).
    virtual QString GetQualifiedName(bool quote) const;
    /// The item's fields for tables and views; null for other items.
    virtual TCoreFields *GetFields() { return nullptr; }

private:
    friend class TCoreNamedItemCollection;
    TCoreNamedItemCollection *m_collection = nullptr;
};

/// What a table and a view share for the pages that edit an exported object's fields, filter
/// and sort: the field list and the schema-qualified name (quoted on request).
class ICoreFieldsOwner
{
public:
    virtual ~ICoreFieldsOwner() = default;
    virtual TCoreFields *GetFields() = 0;
    virtual QString GetQualifiedName(bool quote) const = 0;
};

/// An item owned by a table or view (field, index, foreign key).
class TCoreSubItem : public TCoreNamedItem
{
public:
    /// The table or view that owns the collection; null when detached.
    TCoreNamedItem *GetOwnerItem() const;
    TCoreDatabase *GetDatabase() const override;
};

class TCoreField : public TCoreSubItem
{
public:
    qint64 Size = 0;
    qint64 Precision = 0;   ///< the scale, for types with precision and scale (Size is then
                            ///< the precision)
    bool NotNull = false;
    QString DefaultValue;
    QString TypeName;       ///< native type text as the server reports it
    bool AutoIncrement = false;
    bool Unsigned = false;
    TSQLFieldType FieldType = sqlftUnknown;
    QString Charset;
    QString Collation;
    QString Domain;
    qint64 CharOctetLength = 0;
    qint64 Increment = 0;
    bool IsArray = false;
    bool IsByteRef = false;
    bool IsVector = false;
    bool IsLongBlob = false;
    qint64 Seed = 0;

    void Assign(const TCoreNamedItem &source) override;
    QString GetDDL() const override;
    /// TypeName (or the SQL type name), with the size part appended when it has no "(".
    virtual QString GetTypeText() const;
};

struct TCoreIndexPart
{
    QString FieldName;
    qint64 Cardinality = 0;
    bool Desc = false;
    int Index = 0;   ///< position reported by the server (1-based), 0 when unknown
};

/// The parts of an index, in key order.
class TCoreIndexParts
{
public:
    int Count() const { return int(m_items.size()); }
    TCoreIndexPart *GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    TCoreIndexPart *Add();
    TCoreIndexPart *Insert(int index);
    /// Adds a part so that the parts stay ordered by position: before the first part whose
    /// Index is greater than \a position (searched only for a positive position), else last.
    TCoreIndexPart *AddOrdered(int position);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    void Assign(const TCoreIndexParts &source);

private:
    std::vector<std::unique_ptr<TCoreIndexPart>> m_items;
};

class TCoreIndex : public TCoreSubItem
{
public:
    bool Unique = false;
    bool Primary = false;
    TSQLIndexType IndexType = sqlitOther;
    QString FilterCondition;
    TCoreIndexParts Parts;

    void Assign(const TCoreNamedItem &source) override;
    QString GetDDL() const override;
};

class TCoreForeignKey : public TCoreSubItem
{
public:
    QStringList KeyColumns;
    QString ForeignTableCatalog;
    QString ForeignTableName;
    QString ForeignTableSchema;
    QStringList ForeignKeyColumns;
    TForeignKeyAction DeleteAction = fkaNoAction;
    TForeignKeyAction UpdateAction = fkaNoAction;
    TForeignKeyDeferrability Deferrability = fkaUnknown;
    QString ForeignPKName;

    void Assign(const TCoreNamedItem &source) override;
    /// "FOREIGN KEY (...) REFERENCES ...(...)" with the ON UPDATE / ON DELETE line.
    QString GetDDL() const override;
};

/// A table. Its collections are made on first use through the three factories, so that a
/// connection kind can give them its own classes.
class TCoreTable : public TCoreNamedItem, public ICoreFieldsOwner
{
public:
    TCoreTable();
    ~TCoreTable() override;

    TCoreFields &Fields();
    TCoreIndexes &Indexes();
    TCoreForeignKeys &ForeignKeys();
    const TCoreFields &Fields() const;
    const TCoreIndexes &Indexes() const;
    const TCoreForeignKeys &ForeignKeys() const;

    void Assign(const TCoreNamedItem &source) override;
    QString GetDDL() const override;
    TCoreFields *GetFields() override { return &Fields(); }
    QString GetQualifiedName(bool quote) const override
    {
        return TCoreNamedItem::GetQualifiedName(quote);
    }

protected:
    virtual std::unique_ptr<TCoreFields> CreateFields();
    virtual std::unique_ptr<TCoreIndexes> CreateIndexes();
    virtual std::unique_ptr<TCoreForeignKeys> CreateForeignKeys();

private:
    mutable std::unique_ptr<TCoreFields> m_fields;
    mutable std::unique_ptr<TCoreIndexes> m_indexes;
    mutable std::unique_ptr<TCoreForeignKeys> m_foreignKeys;
};

class TCoreView : public TCoreNamedItem, public ICoreFieldsOwner
{
public:
    TCoreView();
    ~TCoreView() override;

    TCoreFields &Fields();
    const TCoreFields &Fields() const;

    void Assign(const TCoreNamedItem &source) override;
    TCoreFields *GetFields() override { return &Fields(); }
    QString GetQualifiedName(bool quote) const override
    {
        return TCoreNamedItem::GetQualifiedName(quote);
    }

protected:
    virtual std::unique_ptr<TCoreFields> CreateFields();

private:
    mutable std::unique_ptr<TCoreFields> m_fields;
};

// ---------------------------------------------------------------------------------------------
// Collections

/// An owning, ordered list of named items with an owner (the database or an item) and two
/// load flags. Items are made by the virtual CreateItem, so that a connection kind's
/// collection makes its own item class. Every added or inserted item takes the next
/// process-wide id.
class TCoreNamedItemCollection
{
public:
    /// A collection owned by the database (\a database) or by an item (\a ownerItem).
    TCoreNamedItemCollection(TCoreDatabase *database, TCoreNamedItem *ownerItem);
    virtual ~TCoreNamedItemCollection();
    TCoreNamedItemCollection(const TCoreNamedItemCollection &) = delete;
    TCoreNamedItemCollection &operator=(const TCoreNamedItemCollection &) = delete;

    TCoreDatabase *OwnerDatabase() const { return m_database; }
    TCoreNamedItem *OwnerItem() const { return m_ownerItem; }

    bool Loaded = false;       ///< a full refresh was done
    bool ListLoaded = false;   ///< a list refresh (or a full one) was done

    int Count() const { return int(m_items.size()); }
    TCoreNamedItem *GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    TCoreNamedItem *Add();
    TCoreNamedItem *Insert(int index);
    void Delete(int index);
    /// Removes every item and resets both load flags.
    void Clear();

    /// Position of Find, or -1.
    int IndexOf(const QString &name, const QString &schema = QString()) const;
    /// The first item whose Name matches (and NameSpace too where the database uses schemas),
    /// with or without case as the database compares names.
    virtual TCoreNamedItem *Find(const QString &name, const QString &schema = QString()) const;
    TCoreNamedItem *FindById(qint64 id) const;
    /// Position of that very item, or -1.
    int IndexOfItem(const TCoreNamedItem *item) const;
    /// Splits "schema.name" where the database uses schemas, else takes the whole text.
    virtual TCoreNamedItem *FindByQualifiedName(const QString &text) const;
    /// The database that owns this collection, directly or through its owner item.
    virtual TCoreDatabase *GetDatabase() const;

    /// Reloads the collection with details (sets Loaded and ListLoaded).
    void Refresh();
    /// Reloads the names only (sets ListLoaded).
    void RefreshList();
    /// Refresh unless already Loaded.
    void EnsureLoaded();
    /// RefreshList unless already ListLoaded (or Loaded).
    void EnsureListLoaded();

    /// Replaces the items by copies of \a source's (made by this collection's CreateItem, so
    /// of this collection's item class) and takes its load flags.
    void Assign(const TCoreNamedItemCollection &source);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

protected:
    virtual std::unique_ptr<TCoreNamedItem> CreateItem() = 0;
    bool NamesEqual(const QString &a, const QString &b) const;

private:
    void DoRefresh(bool listOnly);
    TCoreDatabase *m_database;
    TCoreNamedItem *m_ownerItem;
    std::vector<std::unique_ptr<TCoreNamedItem>> m_items;
};

/// A collection of sub-items, owned by a table or view; finds by the plain name.
class TCoreSubItemCollection : public TCoreNamedItemCollection
{
public:
    explicit TCoreSubItemCollection(TCoreNamedItem *ownerItem);
    TCoreNamedItem *Find(const QString &name, const QString &schema = QString()) const override;
    TCoreNamedItem *FindByQualifiedName(const QString &text) const override;
    TCoreDatabase *GetDatabase() const override;
};

/// Typed access over a collection whose items are all of class \a Item. A subclass chooses
/// the concrete item class by overriding NewItem (which must return an \a Item subclass,
/// enforced by the return type).
template <class Item, class Base>
class TCoreTypedCollection : public Base
{
public:
    using Base::Base;
    Item *GetItem(int index) const { return static_cast<Item *>(Base::GetItem(index)); }
    Item *Add() { return static_cast<Item *>(Base::Add()); }
    Item *Insert(int index) { return static_cast<Item *>(Base::Insert(index)); }
    Item *Find(const QString &name, const QString &schema = QString()) const override
    {
        return static_cast<Item *>(Base::Find(name, schema));
    }
    Item *FindByQualifiedName(const QString &text) const override
    {
        return static_cast<Item *>(Base::FindByQualifiedName(text));
    }
    Item *FindById(qint64 id) const { return static_cast<Item *>(Base::FindById(id)); }

protected:
    virtual std::unique_ptr<Item> NewItem() { return std::make_unique<Item>(); }

private:
    std::unique_ptr<TCoreNamedItem> CreateItem() final { return NewItem(); }
};

class TCoreTables : public TCoreTypedCollection<TCoreTable, TCoreNamedItemCollection>
{
public:
    explicit TCoreTables(TCoreDatabase *database) : TCoreTypedCollection(database, nullptr) {}
};

class TCoreViews : public TCoreTypedCollection<TCoreView, TCoreNamedItemCollection>
{
public:
    explicit TCoreViews(TCoreDatabase *database) : TCoreTypedCollection(database, nullptr) {}
};

class TCoreFields : public TCoreTypedCollection<TCoreField, TCoreSubItemCollection>
{
public:
    explicit TCoreFields(TCoreNamedItem *ownerItem) : TCoreTypedCollection(ownerItem) {}
    /// Field names joined by ", ".
    QString GetFieldList() const;
};

class TCoreIndexes : public TCoreTypedCollection<TCoreIndex, TCoreSubItemCollection>
{
public:
    explicit TCoreIndexes(TCoreNamedItem *ownerItem) : TCoreTypedCollection(ownerItem) {}
};

class TCoreForeignKeys : public TCoreTypedCollection<TCoreForeignKey, TCoreSubItemCollection>
{
public:
    explicit TCoreForeignKeys(TCoreNamedItem *ownerItem) : TCoreTypedCollection(ownerItem) {}
};

/// A native type the server reported, with the common type it maps to.
struct TDataTypeInfo
{
    QString TypeName;
    TSQLFieldType SQLFieldType = sqlftUnknown;
};

class TDataTypeInfoCollection
{
public:
    int Count() const { return int(m_items.size()); }
    const TDataTypeInfo &GetItem(int index) const { return m_items.at(size_t(index)); }
    /// Adds the type; an existing entry (name without case) changes only while Unknown.
    void AddDataType(const QString &name, TSQLFieldType type);
    /// The entry of that name (without case), or null.
    const TDataTypeInfo *FindDataType(const QString &name) const;
    void Clear() { m_items.clear(); }
    void Assign(const TDataTypeInfoCollection &source) { m_items = source.m_items; }

private:
    std::vector<TDataTypeInfo> m_items;
};

/// A finding while loading the model, shown to the user after the lists load.
struct TCoreWarningMessage
{
    int Code = 0;          ///< 100 field of unknown type, 101 table or view without fields
    QString ObjectName;
    QString Schema;
    QString Detail;        ///< the field name for field warnings
    quint8 Kind = 0;       ///< 0 table or view, 2 field
    quint8 Flag = 0;
};

constexpr int CoreWarningUnknownFieldType = 100;
constexpr int CoreWarningNoFields = 101;

// ---------------------------------------------------------------------------------------------
// The source database

/// The abstract source database that every connection kind implements.
///
/// A connection kind overrides the pure virtual operations and usually DoConnect,
/// DoDisconnect, the collection factories and the quote characters. Lists load lazily: call
/// Tables().EnsureListLoaded() for names, Refresh/EnsureLoaded on an item's collection for
/// details. Connect/Disconnect and the query operations raise the kind's EDatabaseError
/// subclass with the driver's diagnostics; operations a kind does not offer raise
/// ECoreMetaError saying so.
///
/// The published properties are the connection settings (what a project stores); the model
/// (tables, views, types, warnings) is not published.
///
/// Implementing a kind: set the server kind at connect (ServerKindFromDBMSName), return the
/// driver's quote characters from GetOpenQuote/GetCloseQuote where the base has none, name
/// one stateless provider per collection in GetRefreshProvider (database: Tables, Views;
/// table and view classes: their Fields, Indexes, ForeignKeys), call DetectFieldType and
/// DataTypes().AddDataType for each loaded field, and MergePrimaryKeyIndex after adding the
/// primary key to a table's indexes. Generated SQL quotes every name with QuoteName or
/// GetQualifiedName(..., true).
class TCoreDatabase : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Login MEMBER Login)
    Q_PROPERTY(QString Password MEMBER Password)
    Q_PROPERTY(bool ShowSystemObjects MEMBER ShowSystemObjects)
    Q_PROPERTY(int ConnectionTimeout MEMBER ConnectionTimeout)
    Q_PROPERTY(int CommandTimeout MEMBER CommandTimeout)
    Q_PROPERTY(CoreMetaEnums::TTransactionIsolationLevel IsolationLevel MEMBER IsolationLevel)
    Q_PROPERTY(bool UseTransaction MEMBER UseTransaction)
    Q_PROPERTY(int ServerVersion READ GetServerVersion STORED false)
public:
    explicit TCoreDatabase(QObject *parent = nullptr);
    ~TCoreDatabase() override;

    QString Login;
    QString Password;
    bool ShowSystemObjects = false;
    int ConnectionTimeout = 0;   ///< seconds, 0 for the driver's default
    int CommandTimeout = 0;      ///< seconds, 0 for none
    TTransactionIsolationLevel IsolationLevel = tilDefault;
    bool UseTransaction = false;
    /// The folder that the connection's relative file names count from (a file data source's
    /// name; a database file named inside the data source counts from the data source's own
    /// folder); empty: the process's current folder.
    QString FileFolder;

    TServerKind ServerKind() const { return m_serverKind; }
    void SetServerKind(TServerKind kind) { m_serverKind = kind; }

    // The model. The collections are made on first use by CreateTables/CreateViews.
    TCoreTables &Tables();
    TCoreViews &Views();
    QStringList &UsedSchemaNames() { return m_usedSchemaNames; }
    TDataTypeInfoCollection &DataTypes() { return m_dataTypes; }
    const std::vector<TCoreWarningMessage> &Warnings() const { return m_warnings; }

    // --- Connection
    /// Opens the connection (DoConnect); true when open.
    bool Connect();
    /// Closes the connection and forgets every loaded object, type and warning.
    void Disconnect();
    /// A new, unconnected database of the same class with this one's connection settings.
    std::unique_ptr<TCoreDatabase> Clone() const;

    virtual QString GetName() const = 0;
    virtual void SetName(const QString &name) = 0;
    virtual bool GetConnected() const = 0;
    virtual int GetServerVersion() const = 0;
    /// The catalog the connection points at; empty in the base.
    virtual QString GetCatalogName() const;
    /// The database's name as the base of a file name: the catalog, else the name the
    /// connection was given (a path gives its file name without the extension). Empty for
    /// kinds whose name says nothing of the data (a file of another program, a provider).
    virtual QString GetPlainName() const;
    /// Copies the connection settings (and the SSH settings when both offer ISSHCore).
    virtual void CopyConnectionTo(TCoreDatabase *target) const;
    /// The virtual constructor: a new object of this class, not configured.
    virtual std::unique_ptr<TCoreDatabase> NewInstance() const = 0;

    // --- Transactions
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    virtual bool SupportsIsolationLevel(TTransactionIsolationLevel level) const = 0;

    // --- Queries
    /// Runs \a sql on the database's own reusable data set and returns it open; the database
    /// owns it and reuses it on the next call.
    virtual TDataSet *ExecuteQuery(const QString &sql, TQueryFlags flags) = 0;
    /// A new, closed data set bound to this connection with \a sql set and \a flags applied;
    /// the caller owns it and must free it on the database's thread before the database.
    virtual std::unique_ptr<TDataSet> CreateQuery(const QString &sql, TQueryFlags flags) = 0;
    /// Closes the data set when open and frees it.
    static void ReleaseDataSet(std::unique_ptr<TDataSet> &dataSet);

    // --- Names
    virtual bool CaseSensitiveNames() const;
    virtual bool UsesSchemas() const;
    /// Identifier quote characters; QChar() (code 0) when the server has none.
    virtual QChar GetOpenQuote() const;
    virtual QChar GetCloseQuote() const;
    /// Encloses \a name in the quote characters, doubling every closing quote inside it, so
    /// that any text is one identifier. Unchanged when empty or when the server has no quotes.
    virtual QString QuoteName(const QString &name) const;
    /// For text the caller built with QuoteName before: unchanged when it starts with the
    /// opening and ends with the closing quote, otherwise QuoteName. Never use it on names
    /// that come from outside.
    QString QuoteNameUnlessQuoted(const QString &text) const;
    /// Undoes QuoteName (doubled closing quotes made single); other text unchanged.
    virtual QString UnquoteName(const QString &text) const;
    /// schema.name (each quoted when asked) where the database uses schemas and a schema is
    /// given, else the name.
    QString GetQualifiedName(const QString &name, const QString &schema, bool quote) const;
    /// A "schema.name" text quoted part by part where the database uses schemas, else the
    /// whole text quoted as one name.
    QString GetQuotedName(const QString &text) const;

    // --- Capabilities
    bool IsSystemSchema(const QString &schema) const;
    bool SupportsViews() const;
    virtual bool KindCapability() const;
    virtual bool KindCapability2() const;
    virtual bool SupportsForwardOnlyCursor() const;
    /// Only the kinds with a native type system answer; the base raises ECoreMetaError.
    virtual bool SupportsFieldType(TSQLFieldType type) const;
    virtual bool IsPrimaryKeyIndexName(const QString &name) const;

    // --- Export SQL: how a worker selects an object's rows. The base writes plain SQL; a kind
    // whose server needs a column wrapped (large XML or interval values a driver cannot
    // fetch) or a table alias overrides these, so the engine holds no server's SQL.
    /// The alias the select gives object \a objectName ("schema.name"); empty (the base) for
    /// none.
    virtual QString GetExportTableAlias(const QString &objectName) const;
    /// The select-list expression of \a field; \a alias is GetExportTableAlias's answer. The
    /// base quotes the field's name.
    virtual QString GetExportColumnExpr(const TCoreField &field, const QString &alias) const;

    // --- Model helpers
    /// Normalises a field's FieldType from its TypeName and the server kind's rules; a type
    /// left unknown adds warning 100.
    virtual void DetectFieldType(TCoreNamedItem *ownerItem, TCoreField *field);
    /// RemoveDuplicateIndexes of every table.
    virtual void RemoveDuplicateIndexes();
    /// The view, table, field, index or foreign key with that id, or null.
    virtual TCoreNamedItem *FindObjectById(qint64 id);
    /// Assigns this database's Tables and Views to \a target's collections.
    virtual void CopyObjectsTo(TCoreDatabase *target);
    /// The server's database names; empty in the base.
    virtual QStringList GetDatabaseNames();
    /// Creates the catalog named by the database on the server; the base raises
    /// ECoreMetaError (only the kinds that manage servers offer it).
    virtual void CreateDatabase();

    void AddWarning(int code, const QString &schema, quint8 kind, const QString &detail,
                    quint8 flag, const QString &objectName);

    /// Provider for one of the database's own collections (Tables, Views); null when the kind
    /// does not load it.
    virtual const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const = 0;
    /// Loads a collection the database owns (called by the collection's Refresh).
    void RefreshCollection(TCoreNamedItemCollection *collection, bool listOnly);

protected:
    virtual bool DoConnect();
    virtual bool DoDisconnect();
    virtual std::unique_ptr<TCoreTables> CreateTables();
    virtual std::unique_ptr<TCoreViews> CreateViews();
    void AssignTo(TPersistent *dest) const override;

private:
    TServerKind m_serverKind = ServerKind::Generic;
    std::unique_ptr<TCoreTables> m_tables;
    std::unique_ptr<TCoreViews> m_views;
    QStringList m_usedSchemaNames;
    TDataTypeInfoCollection m_dataTypes;
    std::vector<TCoreWarningMessage> m_warnings;
};

// ---------------------------------------------------------------------------------------------
// Free helpers

/// The name part of "schema.name": the text after the first \a separator unless a "(" comes
/// first or nothing follows the separator; otherwise the whole text.
QString ExtractItemName(const QString &text, const QString &separator = QStringLiteral("."));
/// The schema part under the same rule; otherwise empty.
QString ExtractItemSchema(const QString &text, const QString &separator = QStringLiteral("."));
/// \a name enclosed in \a open and \a close, every closing quote inside doubled, so that any
/// text is one identifier; unchanged when empty or when a quote is QChar().
QString QuoteIdentifier(const QString &name, QChar open, QChar close);
/// Quoted part names, each followed by " DESC" when descending, joined by ", ".
QString GetIndexColumnsText(const TCoreIndex &index);
/// Same count and field names in order (and directions when \a compareDirections).
bool SameIndexParts(const TCoreIndexParts &a, const TCoreIndexParts &b, bool compareDirections);
/// Of two indexes with the same field names in the same order, the primary one, else the
/// unique one, stays and takes the other's name when it has none; two non-unique ones keep
/// the first.
void RemoveDuplicateIndexes(TCoreTable &table);
/// Merges a primary key index that was just loaded beside the table's other indexes: an
/// index of the same name at another position is dropped; otherwise the first index with the
/// same parts and directions becomes the primary key (taking its name when it has one) and
/// \a primaryKey is deleted. Returns the index that is the primary key now.
TCoreIndex *MergePrimaryKeyIndex(TCoreIndexes &indexes, TCoreIndex *primaryKey);
QString TrimLeftChars(const QString &text, const QString &chars);
QString TrimRightChars(const QString &text, const QString &chars);
/// Text inside quotes: \a open at the start and \a close at the end (distinct quotes), or
/// up to the first single quote (same quotes); doubled closing quotes made single. Text that
/// does not start with the opening quote (or lacks a distinct closing one) is unchanged.
QString ExtractQuotedName(const QString &text, QChar open, QChar close);
bool StartsText(const QString &prefix, const QString &text, bool caseSensitive);
