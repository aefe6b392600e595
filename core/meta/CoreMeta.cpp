/*
 * Holds an in-memory model of a source database's schema and turns it into SQL text. A database
 * owns its tables and views, a table owns its fields, indexes and foreign keys, and an item
 * reaches the database back through its collection, which is how it learns the server's quoting,
 * case and schema rules. Collections are filled by refresh providers, either as a bare list or
 * with details, and two flags remember which was done. The server kind drives name handling, type
 * detection and the clean-up of what the driver reported.
 */
#include "core/meta/CoreMeta.h"

#include "core/meta/CoreSSH.h"
#include "core/meta/DataSet.h"

#include <QFileInfo>
#include <atomic>

namespace {

// One process-wide id counter: ids identify an object across the engine's database and the
// workers' copies (Assign keeps them), so they must never repeat within the process.
std::atomic<qint64> g_lastItemId{0};

// The increment is atomic and returns the new value, so several threads may ask at the same time;
// the first id given is 1.
qint64 NextItemId()
{
    return ++g_lastItemId;
}

// Indexed by the TSQLFieldType value, so the entries must stand in the order of that enum: adding
// or moving a type there needs the same change here. An empty string marks a type without a name,
// for which GetSQLTypeText adds no size either.
const char *const SQLTypeNames[SQLFieldTypeCount] = {
    "CHAR", "VARCHAR", "LONGVARCHAR", "NCHAR", "NVARCHAR", "LONGNVARCHAR", "DECIMAL", "NUMERIC",
    "SMALLINT", "INTEGER", "REAL", "FLOAT", "DOUBLE", "BIT", "TINYINT", "BIGINT", "BINARY",
    "VARBINARY", "LONGVARBINARY", "DATE", "TIME", "DATETIME", "TIMESTAMP", "GUID",
    "", "", "", "", "", "", "", "", "", "", "", "", "",   // the thirteen interval types
    "MONEY", "BOOL", "BSTR", "UDT", "ERROR", "FILETIME", "HCHAPTER", "VARNUMERIC",
    "PROPVARIANT", "VARIANT", "EMPTY", "NULL", "IDISPATCH", "IUNKNOWN", "XML",
    "",   // Unknown
    "cursor", "table", "sysname", "NCHAR", "VARCHAR2", "NVARCHAR2", "NUMBER", "LONG", "RAW",
    "LONG RAW", "ROWID", "BLOB", "CLOB", "NCLOB", "BFILE", "UROWID", "BINARY_FLOAT",
    "BINARY_DOUBLE", "TIMESTAMP WITH TIME ZONE", "TIMESTAMP WITH LOCAL TIME ZONE", "CHARACTER",
    "CHARACTER VARYING", "CHAR VARYING", "NATIONAL CHARACTER", "NATIONAL CHAR",
    "NATIONAL CHARACTER VARYING", "NATIONAL CHAR VARYING", "NCHAR VARYING", "INT",
    "",   // AnsiFloat
    "DOUBLE PRECISION", "VARCHAR(MAX)", "NVARCHAR(MAX)", "VARBINARY(MAX)", "GRAPHIC",
    "VARGRAPHIC", "LONGVARGRAPHIC", "DBCLOB",
};

bool InRange(TSQLFieldType type, TSQLFieldType first, TSQLFieldType last)
{
    return type >= first && type <= last;
}

// "(precision, scale)" or "(size)" as GetSQLTypeText appends them; empty when none applies.
QString SQLTypeSizePart(TSQLFieldType type, qint64 precision, qint64 scale, qint64 size)
{
    if (GetSQLTypeName(type).isEmpty())
        return QString();
    // Precision and scale are tried first, because DECIMAL and NUMERIC are also sized types:
    // precision 10 and scale 2 give "(10, 2)", while precision 0 and size 10 fall through to
    // "(10)".
    if (IsPrecisionScaleFieldType(type) && precision > 0 && scale >= 0)
        return QStringLiteral("(%1, %2)").arg(precision).arg(scale);
    if (IsSizedFieldType(type) && size > 0)
        return QStringLiteral("(%1)").arg(size);
    return QString();
}

// Position of the separator between schema and name, or -1 when the text has none by the
// rule of ExtractItemName.
qsizetype SchemaSeparator(const QString &text, const QString &separator)
{
    // The first separator counts. With "." the text dbo.Orders gives 3, and a.b.c gives 1, which
    // makes b.c the name part.
    const qsizetype dot = separator.isEmpty() ? -1 : text.indexOf(separator);
    // A separator at the very end has no name behind it, so "Orders." is treated as a plain name.
    if (dot < 0 || dot + separator.size() >= text.size())
        return -1;
    // A separator behind an opening parenthesis belongs to an argument: in f(a.b) the parenthesis
    // is at 1 and the separator at 3, so the text is not split.
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren >= 0 && paren < dot)
        return -1;
    return dot;
}

bool SameText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Types

QString GetSQLTypeName(TSQLFieldType type)
{
    if (type < 0 || type >= SQLFieldTypeCount)
        return QString();
    return QString::fromLatin1(SQLTypeNames[type]);
}

QString GetSQLTypeText(TSQLFieldType type, qint64 precision, qint64 scale, qint64 size)
{
    const QString name = GetSQLTypeName(type);
    return name + SQLTypeSizePart(type, precision, scale, size);
}

// Tells whether a size in parentheses may follow the type. SQLTypeSizePart uses it to write the
// size and DetectFieldType to decide whether a reported size is kept, so a type added here changes
// both.
bool IsSizedFieldType(TSQLFieldType type)
{
    switch (type) {
    case sqlftChar: case sqlftVarchar: case sqlftWChar: case sqlftWVarchar: case sqlftDecimal:
    case sqlftNumeric: case sqlftFloat: case sqlftBit: case sqlftBinary: case sqlftVarbinary:
    case sqlftTime: case sqlftDatetime: case sqlftTimestamp: case sqlftNChar: case sqlftVarchar2:
    case sqlftNVarchar2: case sqlftRaw: case sqlftURowID: case sqlftTimestampTZ:
    case sqlftTimestampLTZ: case sqlftDb2Graphic: case sqlftDb2VarGraphic:
        return true;
    default:
        return IsIntervalFieldType(type) || InRange(type, sqlftAnsiCharacter, sqlftAnsiNCharVar);
    }
}

bool IsPrecisionScaleFieldType(TSQLFieldType type)
{
    switch (type) {
    case sqlftDecimal: case sqlftNumeric: case sqlftIntervalSecond:
    case sqlftIntervalDayToSecond: case sqlftIntervalHourToSecond:
    case sqlftIntervalMinuteToSecond: case sqlftNumber:
        return true;
    default:
        return false;
    }
}

bool IsIntegerFieldType(TSQLFieldType type)
{
    switch (type) {
    case sqlftSmallint: case sqlftInteger: case sqlftTinyint: case sqlftBigint: case sqlftAnsiInt:
        return true;
    default:
        return false;
    }
}

bool IsLobFieldType(TSQLFieldType type)
{
    switch (type) {
    case sqlftLongvarchar: case sqlftWLongvarchar: case sqlftLongvarbinary: case sqlftXml:
    case sqlftLong: case sqlftRaw: case sqlftLongRaw: case sqlftRowID: case sqlftBlob:
    case sqlftClob: case sqlftNClob: case sqlftDBClob:
        return true;
    default:
        return false;
    }
}

// Relies on the interval types standing next to each other in the enum; a new one must go between
// these two ends.
bool IsIntervalFieldType(TSQLFieldType type)
{
    return InRange(type, sqlftIntervalMonth, sqlftIntervalMinuteToSecond);
}

QString GetForeignKeyActionName(TForeignKeyAction action)
{
    switch (action) {
    case fkaRestrict: return QStringLiteral("RESTRICT");
    case fkaCascade: return QStringLiteral("CASCADE");
    case fkaSetNull: return QStringLiteral("SET NULL");
    case fkaSetDefault: return QStringLiteral("SET DEFAULT");
    case fkaNoAction: break;
    }
    return QStringLiteral("NO ACTION");
}

QString IsolationLevelName(TTransactionIsolationLevel level)
{
    switch (level) {
    case tilUncommited: return QStringLiteral("Uncommited");
    case tilReadCommitted: return QStringLiteral("Read Committed");
    case tilRepeatableRead: return QStringLiteral("Repeatable Read");
    case tilSerializable: return QStringLiteral("Serializable");
    case tilDefault: break;
    }
    return QStringLiteral("Default");
}

// ---------------------------------------------------------------------------------------------
// Server kinds

TServerKind ServerKindFromProvider(const QString &provider)
{
    // Matching is done on the upper-cased text, so the parts below must be written in capitals.
    // The first hit decides: a text with SQLNCLI11 gives SqlServer.
    const QString text = provider.toUpper();
    auto has = [&text](const char *part) { return text.contains(QLatin1String(part)); };
    if (has("MICROSOFT.JET"))
        return ServerKind::Access;
    if (has("SQLOLEDB") || has("SQLNCLI"))
        return ServerKind::SqlServer;
    if (has("FIL=PARADOX"))
        return ServerKind::Paradox;
    if (has("MSDAORA") || has("ORAOLEDB"))
        return ServerKind::Oracle;
    if (has("IBOLE"))
        return ServerKind::InterBase;
    return ServerKind::Generic;
}

TServerKind ServerKindFromDBMSName(const QString &dbmsName)
{
    // Parts are searched anywhere in the upper-cased name and the first entry found wins, so a
    // more specific part must stand before a more general one. "DB2/NT" gives DB2, and MariaDB is
    // handled as MySQL.
    static const struct { const char *part; TServerKind kind; } table[] = {
        {"MICROSOFT SQL SERVER", ServerKind::SqlServer},
        {"INTERBASE", ServerKind::InterBase},
        {"FIREBIRD", ServerKind::Firebird},
        {"ORACLE", ServerKind::Oracle},
        {"MYSQL", ServerKind::MySQL},
        {"MARIADB", ServerKind::MySQL},
        {"POSTGRESQL", ServerKind::PostgreSQL},
        {"ACCESS", ServerKind::Access},
        {"PARADOX", ServerKind::Paradox},
        {"GENESIS", ServerKind::Genesis},
        {"INFORMIX", ServerKind::Informix},
        {"DB2", ServerKind::DB2},
    };
    const QString text = dbmsName.toUpper();
    for (const auto &entry : table) {
        if (text.contains(QLatin1String(entry.part)))
            return entry.kind;
    }
    return ServerKind::Generic;
}

// ---------------------------------------------------------------------------------------------
// Named items

TCoreNamedItem::TCoreNamedItem() = default;
TCoreNamedItem::~TCoreNamedItem() = default;

// Copies the properties but not m_collection, so the item stays in the collection that holds it.
// The id is copied too, and FindById then finds the copy under the source's id.
void TCoreNamedItem::Assign(const TCoreNamedItem &source)
{
    Name = source.Name;
    NameSpace = source.NameSpace;
    System = source.System;
    Comment = source.Comment;
    Catalog = source.Catalog;
    Id = source.Id;
    Flag = source.Flag;
}

QString TCoreNamedItem::GetDDL() const
{
    return QString();
}

// The database is not stored in the item but asked from its collection, so an item that stands
// alone has none and callers must expect null.
TCoreDatabase *TCoreNamedItem::GetDatabase() const
{
    return m_collection ? m_collection->GetDatabase() : nullptr;
}

const TRefreshCollectionProvider *
TCoreNamedItem::GetRefreshProvider(const TCoreNamedItemCollection *) const
{
    return nullptr;
}

QString TCoreNamedItem::GetQualifiedName(bool quote) const
{
    if (const TCoreDatabase *db = GetDatabase())
        return db->GetQualifiedName(Name, NameSpace, quote);
    return Name;
}

TCoreNamedItem *TCoreSubItem::GetOwnerItem() const
{
    return Collection() ? Collection()->OwnerItem() : nullptr;
}

// A field, index or key gets its database by way of the table or view that owns its collection. A
// missing link on that way gives null.
TCoreDatabase *TCoreSubItem::GetDatabase() const
{
    const TCoreNamedItem *owner = GetOwnerItem();
    return owner ? owner->GetDatabase() : nullptr;
}

namespace {

QString QuoteFor(const TCoreNamedItem &item, const QString &name)
{
    const TCoreDatabase *db = item.GetDatabase();
    return db ? db->QuoteName(name) : name;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Fields, indexes, foreign keys

void TCoreField::Assign(const TCoreNamedItem &source)
{
    // A source of another class fails the cast; then just the common properties are taken by the
    // base Assign, and the field's own values stay as they were. The other items' Assign methods
    // below follow the same pattern.
    if (const auto *src = dynamic_cast<const TCoreField *>(&source)) {
        Size = src->Size;
        Precision = src->Precision;
        NotNull = src->NotNull;
        DefaultValue = src->DefaultValue;
        TypeName = src->TypeName;
        AutoIncrement = src->AutoIncrement;
        Unsigned = src->Unsigned;
        FieldType = src->FieldType;
        Charset = src->Charset;
        Collation = src->Collation;
        Domain = src->Domain;
        CharOctetLength = src->CharOctetLength;
        Increment = src->Increment;
        IsArray = src->IsArray;
        IsByteRef = src->IsByteRef;
        IsVector = src->IsVector;
        IsLongBlob = src->IsLongBlob;
        Seed = src->Seed;
    }
    TCoreSubItem::Assign(source);
}

// A filled TypeName wins over the standard name of FieldType, and a text that already has a
// parenthesis is left as it is. Without a TypeName, NUMERIC with Size 10 and Precision 2 gives
// NUMERIC(10, 2); the TypeName varchar(20) stays unchanged.
QString TCoreField::GetTypeText() const
{
    QString text = TypeName.isEmpty() ? GetSQLTypeName(FieldType) : TypeName;
    // Size holds the precision of exact numerics and Precision their scale.
    if (!text.contains(QLatin1Char('(')))
        text += SQLTypeSizePart(FieldType, Size, Precision, Size);
    return text;
}

// Builds one column line for TCoreTable::GetDDL. On MySQL, a VARCHAR field named code with Size 20
// and NotNull gives `code` VARCHAR(20) NOT NULL. The default is appended as stored, so
// DefaultValue must already be SQL text, with its own quotes around a string.
QString TCoreField::GetDDL() const
{
    QString ddl = QuoteFor(*this, Name) + QLatin1Char(' ') + GetTypeText();
    if (NotNull)
        ddl += QStringLiteral(" NOT NULL");
    if (!Charset.isEmpty())
        ddl += QStringLiteral(" CHARACTER SET ") + Charset;
    if (!Collation.isEmpty())
        ddl += QStringLiteral(" COLLATE ") + Collation;
    if (!DefaultValue.isEmpty())
        ddl += QStringLiteral(" DEFAULT ") + DefaultValue;
    return ddl;
}

TCoreIndexPart *TCoreIndexParts::Add()
{
    return Insert(Count());
}

// The index must lie in 0 to Count(), where Count() appends. Each part is allocated on its own, so
// pointers handed out earlier stay valid when the list grows.
TCoreIndexPart *TCoreIndexParts::Insert(int index)
{
    auto it = m_items.insert(m_items.begin() + index, std::make_unique<TCoreIndexPart>());
    return it->get();
}

// Keeps the parts sorted by Index even if columns arrive out of order. With parts at 1 and 3,
// position 2 goes before the 3; an equal position goes behind the parts that have it. A position
// of 0 or less is simply appended.
TCoreIndexPart *TCoreIndexParts::AddOrdered(int position)
{
    int at = Count();
    if (position > 0) {
        for (int i = 0; i < Count(); ++i) {
            if (m_items[size_t(i)]->Index > position) {
                at = i;
                break;
            }
        }
    }
    TCoreIndexPart *part = Insert(at);
    part->Index = position;
    return part;
}

void TCoreIndexParts::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
}

void TCoreIndexParts::Assign(const TCoreIndexParts &source)
{
    // Without this check, clearing the list would destroy the very parts to be copied.
    if (&source == this)
        return;
    m_items.clear();
    m_items.reserve(source.m_items.size());
    for (const auto &part : source.m_items)
        m_items.push_back(std::make_unique<TCoreIndexPart>(*part));
}

void TCoreIndex::Assign(const TCoreNamedItem &source)
{
    if (const auto *src = dynamic_cast<const TCoreIndex *>(&source)) {
        Unique = src->Unique;
        Primary = src->Primary;
        IndexType = src->IndexType;
        FilterCondition = src->FilterCondition;
        Parts.Assign(src->Parts);
    }
    TCoreSubItem::Assign(source);
}

// An index without parts but with a FilterCondition uses that text as its column list. All five
// values go into one arg call, which fills them in a single pass, so a %1 inside a name is not
// taken for a placeholder.
QString TCoreIndex::GetDDL() const
{
    const TCoreNamedItem *owner = GetOwnerItem();
    const QString table = owner ? owner->GetQualifiedName(true) : QString();
    const QString columns = (!FilterCondition.isEmpty() && Parts.Count() == 0)
                                ? FilterCondition
                                : GetIndexColumnsText(*this);
    return QStringLiteral("CREATE %1%2INDEX %3 ON %4\r\n    (%5);")
        .arg(Unique ? QStringLiteral("UNIQUE ") : QString(),
             IndexType == sqlitClustered ? QStringLiteral("CLUSTERED ") : QString(),
             QuoteFor(*this, Name), table, columns);
}

void TCoreForeignKey::Assign(const TCoreNamedItem &source)
{
    if (const auto *src = dynamic_cast<const TCoreForeignKey *>(&source)) {
        KeyColumns = src->KeyColumns;
        ForeignTableCatalog = src->ForeignTableCatalog;
        ForeignTableName = src->ForeignTableName;
        ForeignTableSchema = src->ForeignTableSchema;
        ForeignKeyColumns = src->ForeignKeyColumns;
        DeleteAction = src->DeleteAction;
        UpdateAction = src->UpdateAction;
        Deferrability = src->Deferrability;
        ForeignPKName = src->ForeignPKName;
    }
    TCoreSubItem::Assign(source);
}

// Returns the clause without ALTER TABLE or a constraint name; TCoreTable::GetDDL puts those
// around it.
QString TCoreForeignKey::GetDDL() const
{
    const TCoreDatabase *db = GetDatabase();
    auto quoteList = [this](const QStringList &names) {
        QStringList quoted;
        quoted.reserve(names.size());
        for (const QString &name : names)
            quoted << QuoteFor(*this, name);
        return quoted.join(QStringLiteral(", "));
    };
    QString target;
    // The catalog is written when the key points to a database of another name, compared exactly,
    // or when this database is not known.
    if (!ForeignTableCatalog.isEmpty() && (!db || ForeignTableCatalog != db->GetName()))
        target += QuoteFor(*this, ForeignTableCatalog) + QLatin1Char('.');
    if (!ForeignTableSchema.isEmpty())
        target += QuoteFor(*this, ForeignTableSchema) + QLatin1Char('.');
    target += QuoteFor(*this, ForeignTableName);
    QString refColumns;
    // With no referenced columns the parentheses are left out too, since an empty pair is not
    // valid SQL; standard SQL then refers to the primary key of the target table.
    if (!ForeignKeyColumns.isEmpty())
        refColumns = QLatin1Char('(') + quoteList(ForeignKeyColumns) + QLatin1Char(')');
    return QStringLiteral("FOREIGN KEY (%1) REFERENCES %2%3\r\n    ON UPDATE %4 ON DELETE %5")
        .arg(quoteList(KeyColumns), target, refColumns, GetForeignKeyActionName(UpdateAction),
             GetForeignKeyActionName(DeleteAction));
}

// ---------------------------------------------------------------------------------------------
// Tables and views

TCoreTable::TCoreTable() = default;
TCoreTable::~TCoreTable() = default;

// The collections are made on first use: the factories are virtual, and a constructor cannot
// reach a subclass's override.
TCoreFields &TCoreTable::Fields()
{
    if (!m_fields)
        m_fields = CreateFields();
    return *m_fields;
}

TCoreIndexes &TCoreTable::Indexes()
{
    if (!m_indexes)
        m_indexes = CreateIndexes();
    return *m_indexes;
}

TCoreForeignKeys &TCoreTable::ForeignKeys()
{
    if (!m_foreignKeys)
        m_foreignKeys = CreateForeignKeys();
    return *m_foreignKeys;
}

const TCoreFields &TCoreTable::Fields() const
{
    // Goes through the non-const version, so that reading a const table also creates the
    // collection on first use. Such a read can therefore change the object.
    return const_cast<TCoreTable *>(this)->Fields();
}

const TCoreIndexes &TCoreTable::Indexes() const
{
    return const_cast<TCoreTable *>(this)->Indexes();
}

const TCoreForeignKeys &TCoreTable::ForeignKeys() const
{
    return const_cast<TCoreTable *>(this)->ForeignKeys();
}

std::unique_ptr<TCoreFields> TCoreTable::CreateFields()
{
    return std::make_unique<TCoreFields>(this);
}

std::unique_ptr<TCoreIndexes> TCoreTable::CreateIndexes()
{
    return std::make_unique<TCoreIndexes>(this);
}

std::unique_ptr<TCoreForeignKeys> TCoreTable::CreateForeignKeys()
{
    return std::make_unique<TCoreForeignKeys>(this);
}

void TCoreTable::Assign(const TCoreNamedItem &source)
{
    if (const auto *src = dynamic_cast<const TCoreTable *>(&source)) {
        // The copies are created by this table's own collections, so they get the classes this
        // table uses, whatever classes the source has.
        Fields().Assign(src->Fields());
        Indexes().Assign(src->Indexes());
        ForeignKeys().Assign(src->ForeignKeys());
    }
    TCoreNamedItem::Assign(source);
}

// Writes CREATE TABLE first, then the primary key, the other indexes and the foreign keys as
// statements of their own, because these need the table to exist. It writes what the collections
// hold and starts no load, so the caller has to load the table before.
QString TCoreTable::GetDDL() const
{
    const QString tableName = GetQualifiedName(true);
    const TCoreDatabase *db = GetDatabase();
    // An unnamed constraint is added without the CONSTRAINT clause, which leaves the choice of a
    // name to the server.
    auto alterTable = [&](const QString &name, const QString &body) {
        if (name.isEmpty())
            return QStringLiteral("ALTER TABLE %1\r\n    ADD %2;").arg(tableName, body);
        const QString quoted = db ? db->QuoteName(name) : name;
        return QStringLiteral("ALTER TABLE %1\r\n    ADD CONSTRAINT %2\r\n    %3;")
            .arg(tableName, quoted, body);
    };

    QStringList fieldLines;
    for (int i = 0; i < Fields().Count(); ++i)
        fieldLines << QStringLiteral("    ") + Fields().GetItem(i)->GetDDL();
    QStringList parts;
    parts << QStringLiteral("CREATE TABLE %1(\r\n%2\r\n);")
                 .arg(tableName, fieldLines.join(QStringLiteral(",\r\n")));

    const TCoreIndex *primary = nullptr;
    QStringList indexTexts;
    for (int i = 0; i < Indexes().Count(); ++i) {
        const TCoreIndex *index = Indexes().GetItem(i);
        // The primary index becomes a PRIMARY KEY constraint below. Writing CREATE INDEX for it as
        // well would put a second index on the same columns.
        if (index->Primary)
            primary = index;
        else
            indexTexts << index->GetDDL();
    }
    if (primary) {
        parts << alterTable(primary->Name,
                            QStringLiteral("PRIMARY KEY (%1)").arg(GetIndexColumnsText(*primary)));
    }
    parts << indexTexts.join(QStringLiteral("\r\n"));

    QStringList keyTexts;
    for (int i = 0; i < ForeignKeys().Count(); ++i) {
        const TCoreForeignKey *key = ForeignKeys().GetItem(i);
        keyTexts << alterTable(key->Name, key->GetDDL());
    }
    parts << keyTexts.join(QStringLiteral("\r\n\r\n"));

    // Joining an empty list gives an empty text; such entries are removed so that a table without
    // indexes or keys leaves no blank gap between the statements.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\r\n\r\n"));
}

TCoreView::TCoreView() = default;
TCoreView::~TCoreView() = default;

TCoreFields &TCoreView::Fields()
{
    if (!m_fields)
        m_fields = CreateFields();
    return *m_fields;
}

const TCoreFields &TCoreView::Fields() const
{
    return const_cast<TCoreView *>(this)->Fields();
}

std::unique_ptr<TCoreFields> TCoreView::CreateFields()
{
    return std::make_unique<TCoreFields>(this);
}

void TCoreView::Assign(const TCoreNamedItem &source)
{
    if (const auto *src = dynamic_cast<const TCoreView *>(&source))
        Fields().Assign(src->Fields());
    TCoreNamedItem::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Collections

TCoreNamedItemCollection::TCoreNamedItemCollection(TCoreDatabase *database,
                                                   TCoreNamedItem *ownerItem)
    : m_database(database), m_ownerItem(ownerItem)
{
}

TCoreNamedItemCollection::~TCoreNamedItemCollection() = default;

TCoreNamedItem *TCoreNamedItemCollection::Add()
{
    return Insert(Count());
}

// Takes an index from 0 to Count(). CreateItem chooses the item's class; the item then learns its
// collection and gets a fresh id before the caller sees it. The returned pointer stays valid until
// the item is deleted or the collection is cleared or assigned to.
TCoreNamedItem *TCoreNamedItemCollection::Insert(int index)
{
    std::unique_ptr<TCoreNamedItem> item = CreateItem();
    item->m_collection = this;
    item->Id = NextItemId();
    auto it = m_items.insert(m_items.begin() + index, std::move(item));
    return it->get();
}

void TCoreNamedItemCollection::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
}

// Both flags are reset with the items, so that the next EnsureLoaded or EnsureListLoaded asks the
// provider again instead of taking the empty list for the real one.
void TCoreNamedItemCollection::Clear()
{
    m_items.clear();
    Loaded = false;
    ListLoaded = false;
}

// Without a database the comparison is exact. By the server kind, Orders and ORDERS are two names
// on SQL Server and one on MySQL.
bool TCoreNamedItemCollection::NamesEqual(const QString &a, const QString &b) const
{
    const TCoreDatabase *db = GetDatabase();
    const bool caseSensitive = !db || db->CaseSensitiveNames();
    return QString::compare(a, b, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

int TCoreNamedItemCollection::IndexOf(const QString &name, const QString &schema) const
{
    const TCoreNamedItem *item = Find(name, schema);
    return item ? IndexOfItem(item) : -1;
}

int TCoreNamedItemCollection::IndexOfItem(const TCoreNamedItem *item) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[size_t(i)].get() == item)
            return i;
    }
    return -1;
}

// The schema counts just on servers that use schemas. There an empty schema matches only items
// without one, so looking for Orders with no schema does not find the one in dbo.
TCoreNamedItem *TCoreNamedItemCollection::Find(const QString &name, const QString &schema) const
{
    const TCoreDatabase *db = GetDatabase();
    const bool bySchema = db && db->UsesSchemas();
    for (const auto &item : m_items) {
        if (NamesEqual(item->Name, name) && (!bySchema || NamesEqual(item->NameSpace, schema)))
            return item.get();
    }
    return nullptr;
}

TCoreNamedItem *TCoreNamedItemCollection::FindById(qint64 id) const
{
    for (const auto &item : m_items) {
        if (item->Id == id)
            return item.get();
    }
    return nullptr;
}

// Splits the text into schema and name where the server has schemas; elsewhere the whole text is
// the name, separators included.
TCoreNamedItem *TCoreNamedItemCollection::FindByQualifiedName(const QString &text) const
{
    const TCoreDatabase *db = GetDatabase();
    if (db && db->UsesSchemas())
        return Find(ExtractItemName(text), ExtractItemSchema(text));
    return Find(text, QString());
}

TCoreDatabase *TCoreNamedItemCollection::GetDatabase() const
{
    return m_database;
}

// Top-level collections are loaded by their database. Sub-collections carry no database pointer of
// their own, so they are cleared here and filled by the provider their owner names.
void TCoreNamedItemCollection::DoRefresh(bool listOnly)
{
    if (m_database) {
        m_database->RefreshCollection(this, listOnly);
    } else {
        Clear();
        if (m_ownerItem) {
            // An owner that names no provider does not load this collection: it stays empty.
            if (const TRefreshCollectionProvider *provider = m_ownerItem->GetRefreshProvider(this))
                provider->Refresh(m_ownerItem->GetDatabase(), m_ownerItem, listOnly, this);
        }
    }
    // Set after the load, because the load starts with Clear, which resets both flags. If a
    // provider throws, these lines are skipped and a later EnsureLoaded can try again.
    ListLoaded = true;
    if (!listOnly)
        Loaded = true;
}

void TCoreNamedItemCollection::Refresh()
{
    DoRefresh(false);
}

// Since the load begins with Clear, details loaded before are dropped as well, and the collection
// no longer counts as fully loaded.
void TCoreNamedItemCollection::RefreshList()
{
    DoRefresh(true);
}

void TCoreNamedItemCollection::EnsureLoaded()
{
    // A list load alone is not enough here: the list is thrown away and read again with its
    // details, so item pointers taken before this call become invalid.
    if (!Loaded)
        Refresh();
}

void TCoreNamedItemCollection::EnsureListLoaded()
{
    if (!Loaded && !ListLoaded)
        RefreshList();
}

// Replaces the items with copies: CreateItem makes objects of this collection's class, and the
// item's Assign brings the source's id, so no new ids are drawn. The loaded flags are copied as
// well, which keeps EnsureLoaded from fetching a complete copy again.
void TCoreNamedItemCollection::Assign(const TCoreNamedItemCollection &source)
{
    if (&source == this)
        return;
    m_items.clear();
    m_items.reserve(source.m_items.size());
    for (const auto &srcItem : source.m_items) {
        std::unique_ptr<TCoreNamedItem> item = CreateItem();
        item->m_collection = this;
        item->Assign(*srcItem);
        m_items.push_back(std::move(item));
    }
    Loaded = source.Loaded;
    ListLoaded = source.ListLoaded;
}

// Passing no database to the base makes DoRefresh go through the owner's provider, while
// GetDatabase below asks the owner.
TCoreSubItemCollection::TCoreSubItemCollection(TCoreNamedItem *ownerItem)
    : TCoreNamedItemCollection(nullptr, ownerItem)
{
}

// Sub-items are looked up within one table or view, so the schema is ignored. Upper and lower case
// still follow the server's rule through NamesEqual.
TCoreNamedItem *TCoreSubItemCollection::Find(const QString &name, const QString &) const
{
    for (const auto &item : *this) {
        if (NamesEqual(item->Name, name))
            return item.get();
    }
    return nullptr;
}

TCoreNamedItem *TCoreSubItemCollection::FindByQualifiedName(const QString &text) const
{
    return Find(text, QString());
}

TCoreDatabase *TCoreSubItemCollection::GetDatabase() const
{
    return OwnerItem() ? OwnerItem()->GetDatabase() : nullptr;
}

QString TCoreFields::GetFieldList() const
{
    QStringList names;
    names.reserve(Count());
    for (const auto &item : *this)
        names << item->Name;
    return names.join(QStringLiteral(", "));
}

// Names are unique without regard to case, and the first known type stays. Adding INT as
// sqlftUnknown and later int as sqlftInteger leaves one entry, INT, now with sqlftInteger; adding
// int once more changes nothing.
void TDataTypeInfoCollection::AddDataType(const QString &name, TSQLFieldType type)
{
    for (TDataTypeInfo &info : m_items) {
        if (SameText(info.TypeName, name)) {
            if (info.SQLFieldType == sqlftUnknown)
                info.SQLFieldType = type;
            return;
        }
    }
    m_items.push_back(TDataTypeInfo{name, type});
}

const TDataTypeInfo *TDataTypeInfoCollection::FindDataType(const QString &name) const
{
    for (const TDataTypeInfo &info : m_items) {
        if (SameText(info.TypeName, name))
            return &info;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Free helpers

QString ExtractItemName(const QString &text, const QString &separator)
{
    const qsizetype dot = SchemaSeparator(text, separator);
    return dot < 0 ? text : text.mid(dot + separator.size());
}

QString ExtractItemSchema(const QString &text, const QString &separator)
{
    const qsizetype dot = SchemaSeparator(text, separator);
    return dot < 0 ? QString() : text.left(dot);
}

QString QuoteIdentifier(const QString &name, QChar open, QChar close)
{
    // A null quote character means that there is no quoting, and an empty name stays empty instead
    // of becoming a bare pair of quotes.
    if (open.isNull() || close.isNull() || name.isEmpty())
        return name;
    // Doubling the closing quote keeps any text one identifier: a name cannot end the quoted
    // part early and append SQL of its own.
    QString quoted;
    quoted.reserve(name.size() + 4);
    quoted += open;
    // With [ and ] the name a]b becomes [a]]b]. An opening quote inside the name is not doubled
    // when it differs from the closing one; ExtractQuotedName reads the text back by the same
    // rule.
    for (const QChar c : name) {
        quoted += c;
        if (c == close)
            quoted += c;
    }
    quoted += close;
    return quoted;
}

QString GetIndexColumnsText(const TCoreIndex &index)
{
    QStringList columns;
    for (int i = 0; i < index.Parts.Count(); ++i) {
        const TCoreIndexPart *part = index.Parts.GetItem(i);
        QString column = QuoteFor(index, part->FieldName);
        if (part->Desc)
            column += QStringLiteral(" DESC");
        columns << column;
    }
    return columns.join(QStringLiteral(", "));
}

// The order of the columns counts, since indexes on (a, b) and (b, a) serve different searches.
// Column names are compared exactly, and compareDirections decides whether a and a DESC are still
// the same.
bool SameIndexParts(const TCoreIndexParts &a, const TCoreIndexParts &b, bool compareDirections)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TCoreIndexPart *pa = a.GetItem(i);
        const TCoreIndexPart *pb = b.GetItem(i);
        if (pa->FieldName != pb->FieldName)
            return false;
        if (compareDirections && pa->Desc != pb->Desc)
            return false;
    }
    return true;
}

// Compares the indexes pair by pair by their columns, without directions, and keeps one of each
// equal pair. With ix(a), the primary pk(a) and uq(a), pk beats ix and moves to position 0, then
// uq is dropped in its favour. Pointers to dropped indexes are invalid afterwards.
void RemoveDuplicateIndexes(TCoreTable &table)
{
    TCoreIndexes &indexes = table.Indexes();
    for (int i = 0; i < indexes.Count(); ++i) {
        // The loop header does not advance j, because a deletion at j already brings the next
        // index to that place.
        for (int j = i + 1; j < indexes.Count();) {
            TCoreIndex *first = indexes.GetItem(i);
            TCoreIndex *second = indexes.GetItem(j);
            if (!SameIndexParts(first->Parts, second->Parts, false)) {
                ++j;
                continue;
            }
            // The primary index wins, else the unique one, else the first of the pair.
            const bool secondWins = (second->Primary && !first->Primary)
                                    || (!first->Primary && second->Unique && !first->Unique);
            TCoreIndex *keep = secondWins ? second : first;
            const TCoreIndex *drop = secondWins ? first : second;
            // An unnamed survivor takes over the name of the other index. This has to happen
            // before the deletion below, which destroys that other index.
            if (keep->Name.isEmpty())
                keep->Name = drop->Name;
            if (secondWins) {
                indexes.Delete(i);
                j = i + 1;   // the kept index now sits at i; compare it with the rest again
            } else {
                indexes.Delete(j);
            }
        }
    }
}

// Joins a primary key with the index that the server lists for it, so that the key appears once.
// Callers must go on with the returned pointer, as primaryKey itself may have been deleted. A key
// that is not in indexes comes back unchanged.
TCoreIndex *MergePrimaryKeyIndex(TCoreIndexes &indexes, TCoreIndex *primaryKey)
{
    const int pkPos = indexes.IndexOfItem(primaryKey);
    if (pkPos < 0)
        return primaryKey;
    primaryKey->Primary = true;
    primaryKey->Unique = true;
    if (!primaryKey->Name.isEmpty()) {
        const int samePos = indexes.IndexOf(primaryKey->Name, primaryKey->NameSpace);
        if (samePos >= 0 && samePos != pkPos) {
            // The driver listed the key as an index of the same name too: keep one.
            indexes.Delete(samePos);
            return primaryKey;
        }
    }
    for (int i = 0; i < indexes.Count(); ++i) {
        TCoreIndex *other = indexes.GetItem(i);
        // Directions count here, unlike in RemoveDuplicateIndexes: an index on a DESC is not taken
        // for a key on a.
        if (other == primaryKey || !SameIndexParts(other->Parts, primaryKey->Parts, true))
            continue;
        // The index found here stays and takes the key's name and flags; if the key is unnamed,
        // the index keeps its own name. The name must be read before the key is deleted below.
        if (!primaryKey->Name.isEmpty())
            other->Name = primaryKey->Name;
        other->Primary = true;
        other->Unique = true;
        indexes.Delete(indexes.IndexOfItem(primaryKey));
        return other;
    }
    return primaryKey;
}

// The characters form a set, not a prefix: with "ab" the text abbac gives c. A text made only of
// such characters gives an empty string.
QString TrimLeftChars(const QString &text, const QString &chars)
{
    qsizetype start = 0;
    while (start < text.size() && chars.contains(text.at(start)))
        ++start;
    return text.mid(start);
}

QString TrimRightChars(const QString &text, const QString &chars)
{
    qsizetype end = text.size();
    while (end > 0 && chars.contains(text.at(end - 1)))
        --end;
    return text.left(end);
}

// Undoes QuoteIdentifier. A text that does not begin with the opening quote, or is too short to be
// quoted, comes back unchanged.
QString ExtractQuotedName(const QString &text, QChar open, QChar close)
{
    if (text.size() <= 1 || text.at(0) != open)
        return text;
    QString result;
    result.reserve(text.size());
    if (open != close) {
        // With two different quotes the closing one must be the last character. [a]]b] loses its
        // ends, which leaves a]]b, and undoubling gives a]b.
        if (text.back() != close)
            return text;
        const QString inner = text.mid(1, text.size() - 2);
        const QString doubled(2, close);
        return QString(inner).replace(doubled, QString(close));
    }
    // Same character on both ends: read up to the first single quote, undoubling pairs.
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == close) {
            // In "a""b" the pair in the middle yields one quote, so the result is a"b. A single
            // quote ends the name, and whatever follows it is dropped.
            if (i + 1 < text.size() && text.at(i + 1) == close) {
                result += c;
                ++i;
                continue;
            }
            break;
        }
        result += c;
    }
    return result;
}

bool StartsText(const QString &prefix, const QString &text, bool caseSensitive)
{
    return text.startsWith(prefix, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// The source database

TCoreDatabase::TCoreDatabase(QObject *parent) : TPersistent(parent) {}

TCoreDatabase::~TCoreDatabase() = default;

// Made on first use, so that the virtual CreateTables can reach a derived class and supply its own
// collection.
TCoreTables &TCoreDatabase::Tables()
{
    if (!m_tables)
        m_tables = CreateTables();
    return *m_tables;
}

TCoreViews &TCoreDatabase::Views()
{
    if (!m_views)
        m_views = CreateViews();
    return *m_views;
}

std::unique_ptr<TCoreTables> TCoreDatabase::CreateTables()
{
    return std::make_unique<TCoreTables>(this);
}

std::unique_ptr<TCoreViews> TCoreDatabase::CreateViews()
{
    return std::make_unique<TCoreViews>(this);
}

bool TCoreDatabase::Connect()
{
    return DoConnect();
}

// Ends the connection first and then forgets what was read over it. The table and view objects are
// destroyed, so pointers to them must not be kept across a disconnect; the connection settings are
// not touched here.
void TCoreDatabase::Disconnect()
{
    DoDisconnect();
    Tables().Clear();
    Views().Clear();
    m_usedSchemaNames.clear();
    m_dataTypes.Clear();
    m_warnings.clear();
}

// A class that does not override this cannot connect: Connect then reports false.
bool TCoreDatabase::DoConnect()
{
    return false;
}

bool TCoreDatabase::DoDisconnect()
{
    return true;
}

// The copy gets the connection settings but no tables, views or warnings; CopyObjectsTo brings the
// objects. NewInstance must return an object, since the settings are written into it at once.
std::unique_ptr<TCoreDatabase> TCoreDatabase::Clone() const
{
    std::unique_ptr<TCoreDatabase> copy = NewInstance();
    CopyConnectionTo(copy.get());
    return copy;
}

QString TCoreDatabase::GetCatalogName() const
{
    return QString();
}

// Prefers the catalog name to the database's own name. A name with a slash is taken for a file
// path and loses its folder and last extension, so /data/shop.v1.db gives shop.v1. A name without
// a slash keeps its dots.
QString TCoreDatabase::GetPlainName() const
{
    QString name = GetCatalogName();
    if (name.isEmpty())
        name = GetName();
    if (name.contains(u'/'))
        name = QFileInfo(name).completeBaseName();
    return name;
}

void TCoreDatabase::CopyConnectionTo(TCoreDatabase *target) const
{
    target->SetName(GetName());
    target->Login = Login;
    target->Password = Password;
    target->ShowSystemObjects = ShowSystemObjects;
    target->ConnectionTimeout = ConnectionTimeout;
    target->CommandTimeout = CommandTimeout;
    target->IsolationLevel = IsolationLevel;
    target->UseTransaction = UseTransaction;
    target->FileFolder = FileFolder;
    // The target's quoting, schema and case rules depend on this value; without it the same names
    // would be handled differently there.
    target->m_serverKind = m_serverKind;
    // The SSH settings belong to a separate interface, so they are copied when both databases
    // implement it and skipped otherwise.
    const auto *sshSource = dynamic_cast<const ISSHCore *>(this);
    auto *sshTarget = dynamic_cast<ISSHCore *>(target);
    if (sshSource && sshTarget)
        CopySSHSettings(*sshSource, *sshTarget);
}

void TCoreDatabase::AssignTo(TPersistent *dest) const
{
    if (auto *target = qobject_cast<TCoreDatabase *>(dest)) {
        CopyConnectionTo(target);
        return;
    }
    TPersistent::AssignTo(dest);
}

// Takes the caller's pointer by reference and leaves it null, so a second call does nothing.
void TCoreDatabase::ReleaseDataSet(std::unique_ptr<TDataSet> &dataSet)
{
    if (dataSet && dataSet->Active())
        dataSet->Close();
    dataSet.reset();
}

bool TCoreDatabase::CaseSensitiveNames() const
{
    switch (m_serverKind) {
    case ServerKind::SqlServer: case ServerKind::Oracle: case ServerKind::InterBase:
    case ServerKind::PostgreSQL: case ServerKind::DB2: case ServerKind::Firebird:
        return true;
    default:
        return false;
    }
}

// This one answer steers several places: Find compares schemas, FindByQualifiedName and
// GetQuotedName split their text, and GetQualifiedName writes the schema. A kind added here
// changes all of them together.
bool TCoreDatabase::UsesSchemas() const
{
    switch (m_serverKind) {
    case ServerKind::SqlServer: case ServerKind::Oracle: case ServerKind::PostgreSQL:
    case ServerKind::DB2:
        return true;
    default:
        return false;
    }
}

// Must stay paired with GetCloseQuote: a kind listed in just one of the two gets no quoting, since
// QuoteIdentifier needs both characters.
QChar TCoreDatabase::GetOpenQuote() const
{
    switch (m_serverKind) {
    case ServerKind::SqlServer: case ServerKind::Access: return QLatin1Char('[');
    case ServerKind::MySQL: return QLatin1Char('`');
    case ServerKind::Oracle: return QLatin1Char('"');
    default: return QChar();
    }
}

QChar TCoreDatabase::GetCloseQuote() const
{
    switch (m_serverKind) {
    case ServerKind::SqlServer: case ServerKind::Access: return QLatin1Char(']');
    case ServerKind::MySQL: return QLatin1Char('`');
    case ServerKind::Oracle: return QLatin1Char('"');
    default: return QChar();
    }
}

QString TCoreDatabase::QuoteName(const QString &name) const
{
    return QuoteIdentifier(name, GetOpenQuote(), GetCloseQuote());
}

// Looks at the two ends only. The length test keeps a lone backtick on MySQL from passing as its
// own pair of quotes.
QString TCoreDatabase::QuoteNameUnlessQuoted(const QString &text) const
{
    const QChar open = GetOpenQuote();
    const QChar close = GetCloseQuote();
    if (!open.isNull() && !close.isNull() && text.size() >= 2 && text.front() == open
        && text.back() == close)
        return text;
    return QuoteName(text);
}

QString TCoreDatabase::UnquoteName(const QString &text) const
{
    const QChar open = GetOpenQuote();
    const QChar close = GetCloseQuote();
    if (open.isNull() || close.isNull())
        return text;
    return ExtractQuotedName(text, open, close);
}

// Schema and name are quoted one by one, so the dot stays outside the quotes: Orders in dbo on SQL
// Server gives [dbo].[Orders]. An empty schema, or a server without schemas, gives the name alone.
QString TCoreDatabase::GetQualifiedName(const QString &name, const QString &schema,
                                        bool quote) const
{
    const QString namePart = quote ? QuoteName(name) : name;
    if (UsesSchemas() && !schema.isEmpty())
        return (quote ? QuoteName(schema) : schema) + QLatin1Char('.') + namePart;
    return namePart;
}

// Splits before quoting, because quoting the whole text would make one identifier out of schema
// and name.
QString TCoreDatabase::GetQuotedName(const QString &text) const
{
    if (UsesSchemas())
        return GetQualifiedName(ExtractItemName(text), ExtractItemSchema(text), true);
    return QuoteName(text);
}

bool TCoreDatabase::IsSystemSchema(const QString &schema) const
{
    return m_serverKind == ServerKind::SqlServer
           && (schema == QLatin1String("INFORMATION_SCHEMA") || schema == QLatin1String("sys"));
}

bool TCoreDatabase::SupportsViews() const
{
    return m_serverKind != 7 && m_serverKind != ServerKind::Paradox;
}

bool TCoreDatabase::KindCapability() const
{
    return m_serverKind != ServerKind::Access && m_serverKind != 7
           && m_serverKind != ServerKind::Paradox;
}

bool TCoreDatabase::KindCapability2() const
{
    return m_serverKind != ServerKind::Genesis;
}

bool TCoreDatabase::SupportsForwardOnlyCursor() const
{
    switch (m_serverKind) {
    case ServerKind::SqlServer: case ServerKind::Oracle: case ServerKind::InterBase:
    case ServerKind::DB2: case ServerKind::Firebird:
        return true;
    default:
        return false;
    }
}

// There is no general answer, so the base class throws; a database class that gets asked must
// override this.
bool TCoreDatabase::SupportsFieldType(TSQLFieldType) const
{
    throw ECoreMetaError(QStringLiteral("The source database %1 (%2) cannot tell which field "
                                        "types its server supports")
                             .arg(GetName(), ClassName()));
}

QString TCoreDatabase::GetExportTableAlias(const QString &) const
{
    return QString();
}

QString TCoreDatabase::GetExportColumnExpr(const TCoreField &field, const QString &) const
{
    return QuoteName(field.Name);
}

bool TCoreDatabase::IsPrimaryKeyIndexName(const QString &name) const
{
    if (m_serverKind == ServerKind::MySQL)
        return SameText(name, QStringLiteral("primarykey"));
    if (m_serverKind == ServerKind::Access)
        return SameText(name, QStringLiteral("primary"))
               || SameText(name, QStringLiteral("primarykey"));
    return false;
}

namespace {

// The type-name rules of DetectFieldType; the first match wins. Returns false when no rule
// matches (the type stays as the driver mapped it).
bool FieldTypeFromTypeName(const QString &typeName, TServerKind kind, TCoreField *field)
{
    // Lower-cased once for all tests, so the patterns below must be written in small letters.
    const QString t = typeName.toLower();
    auto starts = [&t](const char *p) { return t.startsWith(QLatin1String(p)); };
    auto is = [&t](const char *p) { return t == QLatin1String(p); };
    auto has = [&t](const char *p) { return t.contains(QLatin1String(p)); };
    TSQLFieldType &type = field->FieldType;

    if (starts("nchar"))
        type = sqlftWChar;
    else if (starts("char") || starts("bpchar"))
        type = sqlftChar;
    else if (starts("varchar"))
        type = sqlftVarchar;
    else if (starts("nvarchar"))
        type = sqlftWVarchar;
    else if (starts("timestamp"))
        type = sqlftTimestamp;
    else if (starts("text"))
        type = sqlftLongvarchar;
    else if (starts("ntext"))
        type = sqlftWLongvarchar;
    else if (starts("sysname"))
        type = sqlftVarchar;
    else if (starts("uniqueidentifier"))
        type = sqlftGUID;
    else if (starts("sql_variant") && kind == ServerKind::SqlServer) {
        type = sqlftBinary;
        field->Size = 8000;
    } else if (is("blob") || starts("blob ") || starts("bytea"))
        type = sqlftLongvarbinary;
    else if (is("xmltype") || is("sys.xmltype") || is("xml"))
        type = sqlftXml;
    else if (starts("datetime") || starts("smalldatetime"))
        type = sqlftDatetime;
    else if (is("date"))
        type = sqlftDate;
    else if (is("time"))
        type = sqlftTime;
    else if (is("bigint"))
        type = sqlftBigint;
    else if (starts("interval month"))
        type = sqlftIntervalMonth;
    else if (starts("interval year"))
        type = has("month") ? sqlftIntervalYearToMonth : sqlftIntervalYear;
    else if (starts("interval day")) {
        // The end of the range is looked for behind the leading unit: "interval day to second"
        // holds neither hour nor minute and gives sqlftIntervalDayToSecond, while a plain
        // "interval day" gives sqlftIntervalDay.
        type = has("hour")     ? sqlftIntervalDayToHour
               : has("minute") ? sqlftIntervalDayToMinute
               : has("second") ? sqlftIntervalDayToSecond
                               : sqlftIntervalDay;
    } else if (starts("interval hour")) {
        type = has("minute")   ? sqlftIntervalHourToMinute
               : has("second") ? sqlftIntervalHourToSecond
                               : sqlftIntervalHour;
    } else if (starts("interval minute"))
        type = has("second") ? sqlftIntervalMinuteToSecond : sqlftIntervalMinute;
    else if (starts("interval second"))
        type = sqlftIntervalSecond;
    else if (starts("nvarchar(max)"))
        type = sqlftNVarcharMax;
    else if (starts("varchar(max)"))
        type = sqlftVarcharMax;
    else if (starts("varbinary(max)"))
        type = sqlftVarbinaryMax;
    else
        return false;
    return true;
}

QString SqlServerDefault(const QString &value)
{
    QString text = TrimRightChars(TrimLeftChars(value, QStringLiteral("\r\n ")),
                                  QStringLiteral("\r\n "));
    // SQL Server reports defaults in parentheses. One pair is removed: ('x') becomes 'x', and
    // ((0)) becomes (0), which is still valid SQL.
    if (text.size() >= 2 && text.front() == QLatin1Char('(') && text.back() == QLatin1Char(')'))
        text = text.mid(1, text.size() - 2);
    const QString lower = text.toLower();
    const qsizetype as = lower.indexOf(QLatin1String(" as "));
    // A default may arrive as its whole creation statement: of "create default zero as 0" the part
    // behind " as " is kept, which is 0. The search runs on lower-cased text but the cut is made
    // in the original, so the value keeps its case.
    if (lower.contains(QLatin1String("create default ")) && as >= 0)
        text = text.mid(as + 4);
    return text;
}

} // namespace

// Corrects what the driver reported in a fixed order: the type from its name, then the server's
// own rules, then the removal of sizes and precisions that do not fit the type. That last step
// needs the final type, so it must stay behind the others. ownerItem may be null; it just names
// the owner in the warning.
void TCoreDatabase::DetectFieldType(TCoreNamedItem *ownerItem, TCoreField *field)
{
    // The result is not needed: when no name rule matches, the type set before stays and the steps
    // below work with it.
    FieldTypeFromTypeName(field->TypeName, m_serverKind, field);
    TSQLFieldType &type = field->FieldType;

    if (m_serverKind == ServerKind::SqlServer) {
        if (field->TypeName.toLower().contains(QLatin1String(" identity")))
            field->AutoIncrement = true;
        if (type == sqlftTimestamp && field->Size == 0)
            type = sqlftDatetime;
        if (!field->DefaultValue.isEmpty())
            field->DefaultValue = SqlServerDefault(field->DefaultValue);
        // Columns declared (max) report size 0.
        if (field->Size == 0) {
            if (type == sqlftWVarchar)
                type = sqlftNVarcharMax;
            else if (type == sqlftVarchar)
                type = sqlftVarcharMax;
            else if (type == sqlftVarbinary)
                type = sqlftVarbinaryMax;
        }
    } else if (m_serverKind == ServerKind::PostgreSQL) {
        // PostgreSQL serial columns draw their values from a sequence through a default such as
        // nextval('t_id_seq'::regclass), which is how they are recognised.
        if (StartsText(QStringLiteral("nextval"), field->DefaultValue, false))
            field->AutoIncrement = true;
    }

    // A default of NULL contradicts NOT NULL, so it is dropped here and does not reach the
    // column's DDL.
    if (field->NotNull && SameText(field->DefaultValue, QStringLiteral("NULL")))
        field->DefaultValue.clear();

    if (type != sqlftUnknown) {
        // A DATE reported with size 10 ends with size 0, while an INTEGER keeps its 10, which
        // GetTypeText then leaves out. An unknown type skips this step, as nothing tells whether
        // the values apply.
        if (field->Size != 0 && !IsSizedFieldType(type) && !IsIntegerFieldType(type)
            && type != sqlftGUID)
            field->Size = 0;
        if (field->Precision != 0 && !IsPrecisionScaleFieldType(type))
            field->Precision = 0;
    } else {
        AddWarning(CoreWarningUnknownFieldType, ownerItem ? ownerItem->NameSpace : QString(), 2,
                   field->Name, 1, ownerItem ? ownerItem->Name : QString());
    }
}

void TCoreDatabase::RemoveDuplicateIndexes()
{
    TCoreTables &tables = Tables();
    // The leading :: is needed, because inside the class the method's own name hides the free
    // function that takes a table.
    for (int i = 0; i < tables.Count(); ++i)
        ::RemoveDuplicateIndexes(*tables.GetItem(i));
}

// Searches views, tables and then the parts of each table. It covers the objects present in memory
// and starts no load, so null can also mean that the object has not been read yet.
TCoreNamedItem *TCoreDatabase::FindObjectById(qint64 id)
{
    if (TCoreNamedItem *view = Views().FindById(id))
        return view;
    TCoreTables &tables = Tables();
    if (TCoreNamedItem *table = tables.FindById(id))
        return table;
    for (int i = 0; i < tables.Count(); ++i) {
        TCoreTable *table = tables.GetItem(i);
        if (TCoreNamedItem *item = table->Fields().FindById(id))
            return item;
        if (TCoreNamedItem *item = table->Indexes().FindById(id))
            return item;
        if (TCoreNamedItem *item = table->ForeignKeys().FindById(id))
            return item;
    }
    return nullptr;
}

// Replaces the target's tables and views with copies that keep their ids, so an object found here
// can be found there through FindObjectById.
void TCoreDatabase::CopyObjectsTo(TCoreDatabase *target)
{
    target->Tables().Assign(Tables());
    target->Views().Assign(Views());
}

QStringList TCoreDatabase::GetDatabaseNames()
{
    return QStringList();
}

void TCoreDatabase::CreateDatabase()
{
    throw ECoreMetaError(QStringLiteral("The source database %1 (%2) cannot create a database "
                                        "on its server")
                             .arg(GetName(), ClassName()));
}

// Warnings gather without a test for duplicates until Disconnect clears them, so loading a
// collection twice can record the same warning twice.
void TCoreDatabase::AddWarning(int code, const QString &schema, quint8 kind,
                               const QString &detail, quint8 flag, const QString &objectName)
{
    m_warnings.push_back(TCoreWarningMessage{code, objectName, schema, detail, kind, flag});
}

void TCoreDatabase::RefreshCollection(TCoreNamedItemCollection *collection, bool listOnly)
{
    collection->Clear();
    // A kind that names no provider for a collection does not load it: it stays empty.
    if (const TRefreshCollectionProvider *provider = GetRefreshProvider(collection))
        provider->Refresh(this, nullptr, listOnly, collection);

    // Schema names are gathered across collections, each once and in order of first appearance.
    // They stay until Disconnect, even if a later refresh no longer finds the schema.
    for (const auto &item : *collection) {
        if (!item->NameSpace.isEmpty() && !m_usedSchemaNames.contains(item->NameSpace))
            m_usedSchemaNames << item->NameSpace;
    }
    if (listOnly)
        return;
    // A full load brings the details too; a table or view that shows no fields after it is
    // worth a warning (no rights on it, or a driver that cannot describe it).
    for (const auto &item : *collection) {
        TCoreFields *fields = item->GetFields();
        if (!fields)
            continue;
        // Loads the fields where the provider has not done so yet; otherwise a collection that was
        // merely unread would count as empty and raise the warning.
        fields->EnsureLoaded();
        if (fields->Count() == 0)
            AddWarning(CoreWarningNoFields, item->NameSpace, 0, QString(), 1, item->Name);
    }
}
