#include "connections/AccessMeta.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/project/ProjectClasses.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"

#include <mdbtools.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Catalog

const TAccessCatalog::Table *TAccessCatalog::Find(const QString &name, bool query) const
{
    for (const Table &t : Tables)
        if (t.Query == query && t.Name == name)
            return &t;
    return nullptr;
}

namespace {

QString MdbText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

/// A boolean property as libmdb shows it.
bool PropertyIsTrue(const char *text)
{
    const QString t = MdbText(text).trimmed().toLower();
    return t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1")
           || t == QLatin1String("-1");
}

/// Closes what libmdb opened when the reading ends, also by an exception.
struct TMdbGuard
{
    MdbHandle *Mdb = nullptr;
    std::vector<MdbTableDef *> Tables;
    ~TMdbGuard()
    {
        for (MdbTableDef *t : Tables)
            mdb_free_tabledef(t);
        if (Mdb)
            mdb_close(Mdb);
    }
};

MdbTableDef *ReadTable(TMdbGuard &guard, MdbCatalogEntry *entry)
{
    MdbTableDef *t = mdb_read_table(entry);
    if (!t)
        return nullptr;
    guard.Tables.push_back(t);
    if (!mdb_read_columns(t))
        return nullptr;
    return t;
}

QString MdbColumnName(MdbTableDef *t, int number)
{
    if (number < 1 || number > int(t->columns->len))
        return QString();
    return MdbText(static_cast<MdbColumn *>(g_ptr_array_index(t->columns, number - 1))->name);
}

void ReadTableDetails(MdbTableDef *t, TAccessCatalog::Table &table)
{
    for (guint i = 0; i < t->columns->len; ++i) {
        const auto *c = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
        TAccessCatalog::Column column;
        column.Name = MdbText(c->name);
        column.Type = c->col_type;
        // Text sizes are stored in bytes of UCS-2.
        column.Size = c->col_type == MDB_TEXT ? c->col_size / 2 : c->col_size;
        column.Precision = c->col_prec;
        column.Scale = c->col_scale;
        column.AutoNumber = c->is_long_auto != 0;
        column.Required = PropertyIsTrue(mdb_col_get_prop(c, "Required"));
        column.DefaultValue = MdbText(mdb_col_get_prop(c, "DefaultValue"));
        column.Description = MdbText(mdb_col_get_prop(c, "Description"));
        table.Columns.push_back(column);
    }
    if (!mdb_read_indices(t))
        return;
    for (guint i = 0; i < t->indices->len; ++i) {
        const auto *idx = static_cast<MdbIndex *>(g_ptr_array_index(t->indices, i));
        // Type 2 is the index a relationship keeps on its referencing side, no index of the
        // user's.
        if (idx->index_type == 2)
            continue;
        TAccessCatalog::Index index;
        index.Name = MdbText(idx->name);
        index.Primary = idx->index_type == 1;
        index.Unique = index.Primary || (idx->flags & MDB_IDX_UNIQUE) != 0;
        for (unsigned k = 0; k < idx->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
            index.Columns << MdbColumnName(t, idx->key_col_num[k]);
            index.Descending << (idx->key_col_order[k] == MDB_DESC);
        }
        table.Indexes.push_back(index);
    }
}

/// The rows of MSysRelationships: one per column pair, grouped by relationship.
void ReadRelationships(TMdbGuard &guard, MdbHandle *mdb, TAccessCatalog &catalog)
{
    MdbCatalogEntry *entry =
        mdb_get_catalogentry_by_name(mdb, const_cast<gchar *>("MSysRelationships"));
    if (!entry)
        return;
    MdbTableDef *t = ReadTable(guard, entry);
    if (!t)
        return;
    static const char *const names[] = {"szRelationship", "szObject",  "szColumn",
                                        "szReferencedObject", "szReferencedColumn", "grbit",
                                        "icolumn"};
    constexpr int count = int(std::size(names));
    std::vector<QByteArray> buffers(count, QByteArray(int(mdb->bind_size) + 1, '\0'));
    int lengths[count] = {};
    for (int i = 0; i < count; ++i)
        if (mdb_bind_column_by_name(t, const_cast<gchar *>(names[i]), buffers[size_t(i)].data(),
                                    &lengths[i]) < 0)
            return;
    mdb_rewind_table(t);
    struct Pair { int Order; QString Column, Referenced; };
    std::vector<std::pair<TAccessCatalog::Relationship, std::vector<Pair>>> found;
    while (mdb_fetch_row(t)) {
        auto text = [&](int i) {
            return QString::fromUtf8(buffers[size_t(i)].constData(), lengths[i]);
        };
        const QString name = text(0);
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const auto &r) { return r.first.Name == name; });
        if (it == found.end()) {
            TAccessCatalog::Relationship r;
            r.Name = name;
            r.Table = text(1);
            r.ReferencedTable = text(3);
            const qint64 flags = text(5).toLongLong();
            r.CascadeUpdates = (flags & 0x100) != 0;
            r.CascadeDeletes = (flags & 0x1000) != 0;
            found.push_back({r, {}});
            it = found.end() - 1;
        }
        it->second.push_back(Pair{text(6).toInt(), text(2), text(4)});
    }
    for (auto &[relationship, pairs] : found) {
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair &a, const Pair &b) { return a.Order < b.Order; });
        for (const Pair &p : pairs) {
            relationship.Columns << p.Column;
            relationship.ReferencedColumns << p.Referenced;
        }
        catalog.Relationships.push_back(relationship);
    }
}

} // namespace

TAccessCatalog ReadAccessCatalog(const QString &file)
{
    TMdbGuard guard;
    guard.Mdb = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
    if (!guard.Mdb || !mdb_read_catalog(guard.Mdb, MDB_ANY))
        throw EDatabaseError(
            QStringLiteral("The file '%1' cannot be read as an Access database").arg(file));
    TAccessCatalog catalog;
    MdbHandle *mdb = guard.Mdb;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        TAccessCatalog::Table table;
        table.Name = MdbText(entry->object_name);
        if (entry->object_type == MDB_QUERY) {
            table.Query = true;
        } else if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry)) {
            MdbTableDef *t = ReadTable(guard, entry);
            if (!t)
                throw EDatabaseError(QStringLiteral("The definition of the table '%1' in '%2' "
                                                    "cannot be read")
                                         .arg(table.Name, file));
            ReadTableDetails(t, table);
        } else {
            continue;
        }
        catalog.Tables.push_back(std::move(table));
    }
    ReadRelationships(guard, mdb, catalog);
    return catalog;
}

// ---------------------------------------------------------------------------------------------
// Types

int AccessColumnADOType(int accessType)
{
    switch (accessType) {
    case actBoolean: return 11;         // adBoolean
    case actByte: return 17;            // adUnsignedTinyInt
    case actInteger: return 2;          // adSmallInt
    case actLongInteger: return 3;      // adInteger
    case actCurrency: return 6;         // adCurrency
    case actSingle: return 4;           // adSingle
    case actDouble: return 5;           // adDouble
    case actDateTime: return 7;         // adDate
    case actBinary: return 128;         // adBinary
    case actText: return 202;           // adVarWChar
    case actOle: return 205;            // adLongVarBinary
    case actMemo: return 203;           // adLongVarWChar
    case actReplicationId: return 72;   // adGUID
    case actNumeric: return 131;        // adNumeric
    default: return 0;
    }
}

TSQLFieldType MapADOFieldType(int adoType)
{
    switch (adoType) {
    case 2: case 18: return sqlftSmallint;
    case 3: case 10: case 19: case 136: return sqlftInteger;
    case 4: return sqlftFloat;
    case 5: case 64: case 139: return sqlftDouble;
    case 6: return sqlftCurrency;
    case 7: case 133: return sqlftDate;
    case 8: return sqlftBSTR;
    case 11: return sqlftBoolean;
    case 14: return sqlftDecimal;
    case 16: case 17: return sqlftTinyint;
    case 20: case 21: return sqlftBigint;
    case 72: return sqlftGUID;
    case 128: return sqlftBinary;
    case 129: return sqlftChar;
    case 130: return sqlftWChar;
    case 131: return sqlftNumeric;
    case 134: return sqlftTime;
    case 135: return sqlftTimestamp;
    case 200: return sqlftVarchar;
    case 201: return sqlftLongvarchar;
    case 202: return sqlftWVarchar;
    case 203: return sqlftWLongvarchar;
    case 204: return sqlftVarbinary;
    case 205: return sqlftLongvarbinary;
    default: return sqlftUnknown;
    }
}

TSQLFieldType MapAccessColumnType(int accessType)
{
    return MapADOFieldType(AccessColumnADOType(accessType));
}

namespace {

/// The type name Access shows for a column type.
QString AccessTypeName(int accessType)
{
    switch (accessType) {
    case actBoolean: return QStringLiteral("Yes/No");
    case actByte: return QStringLiteral("Byte");
    case actInteger: return QStringLiteral("Integer");
    case actLongInteger: return QStringLiteral("Long Integer");
    case actCurrency: return QStringLiteral("Currency");
    case actSingle: return QStringLiteral("Single");
    case actDouble: return QStringLiteral("Double");
    case actDateTime: return QStringLiteral("Date/Time");
    case actBinary: return QStringLiteral("Binary");
    case actText: return QStringLiteral("Text");
    case actOle: return QStringLiteral("OLE Object");
    case actMemo: return QStringLiteral("Memo");
    case actReplicationId: return QStringLiteral("Replication ID");
    case actNumeric: return QStringLiteral("Decimal");
    default: return QString();
    }
}

// ---------------------------------------------------------------------------------------------
// The reader's statements

struct TAccessToken
{
    enum Kind { Word, Quoted, String, Number, Symbol } Type = Symbol;
    QString Text;        ///< as written
    QString Value;       ///< a quoted name without its quotes
    qsizetype Start = 0;
    qsizetype End = 0;   ///< one past the last character
};

/// Splits a statement into tokens; false for text that does not split (an open quote).
bool AccessTokenize(const QString &sql, std::vector<TAccessToken> &tokens)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TAccessToken t;
        t.Start = i;
        if (c.isLetter() || c == u'_') {
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_'))
                ++i;
            t.Type = TAccessToken::Word;
        } else if (c.isDigit()) {
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.'))
                ++i;
            t.Type = TAccessToken::Number;
        } else if (c == u'"' || c == u'[' || c == u'`' || c == u'\'') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (sql.at(i) == close) {
                    if (close != u']' && i + 1 < n && sql.at(i + 1) == close) {
                        t.Value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.Value += sql.at(i++);
            }
            t.Type = c == u'\'' ? TAccessToken::String : TAccessToken::Quoted;
        } else {
            ++i;
            if (i < n && (c == u'<' || c == u'>' || c == u'!')
                && (sql.at(i) == u'=' || (c == u'<' && sql.at(i) == u'>')))
                ++i;
            t.Type = TAccessToken::Symbol;
        }
        t.End = i;
        t.Text = sql.mid(t.Start, t.End - t.Start);
        if (t.Type == TAccessToken::Word)
            t.Value = t.Text;
        tokens.push_back(t);
    }
    return true;
}

bool IsAccessWord(const TAccessToken &t, const char *word)
{
    return t.Type == TAccessToken::Word && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsAccessKeyword(const TAccessToken &t)
{
    static const char *const words[] = {"SELECT", "FROM", "WHERE", "ORDER", "GROUP", "HAVING",
                                        "JOIN", "UNION", "INTO", "LIMIT", "TOP", "AS",
                                        "DISTINCT", "INSERT", "UPDATE", "DELETE"};
    for (const char *w : words)
        if (IsAccessWord(t, w))
            return true;
    return false;
}

bool IsAccessName(const TAccessToken &t)
{
    return t.Type == TAccessToken::Quoted || (t.Type == TAccessToken::Word && !IsAccessKeyword(t));
}

} // namespace

QString AccessReaderStatement(const QString &sql, const TAccessCatalog *catalog)
{
    QString text = sql.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    auto refuse = [&]() -> QString {
        throw EDataSetError(
            QStringLiteral("The Access reader runs only SELECT … FROM one table …: %1").arg(sql));
    };
    std::vector<TAccessToken> tokens;
    if (!AccessTokenize(text, tokens))
        return refuse();
    size_t i = 0;
    auto at = [&](size_t k) -> const TAccessToken * { return k < tokens.size() ? &tokens[k] : nullptr; };
    auto symbol = [&](size_t k, const char *s) {
        return at(k) && at(k)->Type == TAccessToken::Symbol && at(k)->Text == QLatin1String(s);
    };
    if (!at(i) || !IsAccessWord(*at(i), "SELECT"))
        return refuse();
    ++i;
    if (at(i) && IsAccessWord(*at(i), "TOP")) {
        if (!at(i + 1) || at(i + 1)->Type != TAccessToken::Number)
            return refuse();
        i += 2;
    }
    bool all = false;
    QStringList columns;
    qsizetype cutFrom = -1, cutTo = -1;   // an alias of COUNT(*)
    if (symbol(i, "*")) {
        all = true;
        ++i;
    } else if (at(i) && IsAccessWord(*at(i), "COUNT") && symbol(i + 1, "(") && symbol(i + 2, "*")
               && symbol(i + 3, ")")) {
        i += 4;
        if (at(i) && IsAccessWord(*at(i), "AS")) {
            if (!at(i + 1) || !IsAccessName(*at(i + 1)))
                return refuse();
            cutFrom = tokens[i - 1].End;
            cutTo = tokens[i + 1].End;
            i += 2;
        }
    } else {
        for (;;) {
            if (!at(i) || !IsAccessName(*at(i)))
                return refuse();
            columns << at(i)->Value;
            ++i;
            if (!symbol(i, ","))
                break;
            ++i;
        }
    }
    if (!at(i) || !IsAccessWord(*at(i), "FROM") || !at(i + 1) || !IsAccessName(*at(i + 1)))
        return refuse();
    const QString table = at(i + 1)->Value;
    i += 2;
    if (at(i) && IsAccessWord(*at(i), "WHERE")) {
        ++i;
        const size_t first = i;
        for (; at(i) && !IsAccessWord(*at(i), "LIMIT"); ++i) {
            const TAccessToken &t = *at(i);
            // Parameters: the driver binds none.
            if (IsAccessKeyword(t) || (t.Type == TAccessToken::Symbol && (t.Text == u"?" || t.Text == u":")))
                return refuse();
        }
        if (i == first)
            return refuse();
    }
    if (at(i) && IsAccessWord(*at(i), "LIMIT")) {
        if (!at(i + 1) || at(i + 1)->Type != TAccessToken::Number)
            return refuse();
        i += 2;
    }
    if (at(i))
        return refuse();

    if (catalog) {
        const TAccessCatalog::Table *t = catalog->Find(table, false);
        if (!t && catalog->Find(table, true))
            throw EDataSetError(QStringLiteral("Saved queries of an Access file cannot be run on "
                                               "this platform: '%1'")
                                    .arg(table));
        if (t) {
            for (const TAccessCatalog::Column &c : t->Columns)
                if (c.Type == actOle && (all || columns.contains(c.Name)))
                    throw EDataSetError(
                        QStringLiteral("OLE columns of an Access file cannot be read on this "
                                       "platform: '%1.%2' (leave the column out)")
                            .arg(table, c.Name));
        }
    }
    if (cutFrom >= 0)
        text.remove(cutFrom, cutTo - cutFrom);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Providers

namespace {

class TAccessTables : public TCoreTables
{
public:
    using TCoreTables::TCoreTables;

protected:
    std::unique_ptr<TCoreTable> NewItem() override { return std::make_unique<TAccessTable>(); }
};

class TAccessViews : public TCoreViews
{
public:
    using TCoreViews::TCoreViews;

protected:
    std::unique_ptr<TCoreView> NewItem() override { return std::make_unique<TAccessView>(); }
};

class TAccessObjectsProvider : public TRefreshCollectionProvider
{
public:
    explicit TAccessObjectsProvider(bool views) : m_views(views) {}
    void Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        auto *db = dynamic_cast<TAccessDatabase *>(database);
        if (!db || collection != (m_views ? static_cast<TCoreNamedItemCollection *>(&db->Views())
                                          : &db->Tables()))
            return;
        for (const TAccessCatalog::Table &t : db->Catalog().Tables)
            if (t.Query == m_views)
                collection->Add()->Name = t.Name;
    }

private:
    bool m_views;
};

class TAccessTableFieldsProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override
    {
        auto *db = dynamic_cast<TAccessDatabase *>(database);
        auto *table = dynamic_cast<TAccessTable *>(owner);
        if (!db || !table || collection != &table->Fields())
            return;
        const TAccessCatalog::Table *t = db->Catalog().Find(table->Name, false);
        if (!t)
            return;
        for (const TAccessCatalog::Column &c : t->Columns) {
            TCoreField *field = table->Fields().Add();
            field->Name = c.Name;
            if (listOnly)
                continue;
            field->FieldType = MapAccessColumnType(c.Type);
            field->Size = c.Type == actNumeric ? c.Precision : c.Size;
            field->Precision = c.Type == actNumeric ? c.Scale : 0;
            field->NotNull = c.Required;
            field->DefaultValue = c.DefaultValue;
            field->Comment = c.Description;
            field->AutoIncrement = c.AutoNumber;
            db->DetectFieldType(table, field);
            // Named after the detection, which would read "Text" as a long text type.
            field->TypeName = AccessTypeName(c.Type);
            if (!field->TypeName.isEmpty())
                db->DataTypes().AddDataType(field->TypeName, field->FieldType);
        }
    }
};

class TAccessViewFieldsProvider : public TRefreshCollectionProvider
{
public:
    // A saved query's columns are those of a statement only the query engine of Access runs:
    // it shows none (a full load warns of that), and its export names why.
    void Refresh(TCoreDatabase *, TCoreNamedItem *, bool, TCoreNamedItemCollection *) const override
    {
    }
};

class TAccessIndexesProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        auto *db = dynamic_cast<TAccessDatabase *>(database);
        auto *table = dynamic_cast<TAccessTable *>(owner);
        if (!db || !table || collection != &table->Indexes())
            return;
        const TAccessCatalog::Table *t = db->Catalog().Find(table->Name, false);
        if (!t)
            return;
        for (const TAccessCatalog::Index &i : t->Indexes) {
            TCoreIndex *index = table->Indexes().Add();
            index->Name = i.Name;
            index->Primary = i.Primary;
            index->Unique = i.Unique || i.Primary;
            for (int k = 0; k < i.Columns.size(); ++k) {
                TCoreIndexPart *part = index->Parts.Add();
                part->FieldName = i.Columns.at(k);
                part->Desc = k < i.Descending.size() && i.Descending.at(k);
                part->Index = k + 1;
            }
        }
        RemoveDuplicateIndexes(*table);
    }
};

class TAccessForeignKeysProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override
    {
        auto *db = dynamic_cast<TAccessDatabase *>(database);
        auto *table = dynamic_cast<TAccessTable *>(owner);
        if (!db || !table || collection != &table->ForeignKeys())
            return;
        for (const TAccessCatalog::Relationship &r : db->Catalog().Relationships) {
            if (r.Table != table->Name)
                continue;
            TCoreForeignKey *key = table->ForeignKeys().Add();
            key->Name = r.Name;
            if (listOnly)
                continue;
            key->ForeignTableName = r.ReferencedTable;
            key->KeyColumns = r.Columns;
            key->ForeignKeyColumns = r.ReferencedColumns;
            key->UpdateAction = r.CascadeUpdates ? fkaCascade : fkaNoAction;
            key->DeleteAction = r.CascadeDeletes ? fkaCascade : fkaNoAction;
        }
    }
};

const TAccessObjectsProvider g_accessTablesProvider(false);
const TAccessObjectsProvider g_accessViewsProvider(true);
const TAccessTableFieldsProvider g_accessTableFieldsProvider;
const TAccessViewFieldsProvider g_accessViewFieldsProvider;
const TAccessIndexesProvider g_accessIndexesProvider;
const TAccessForeignKeysProvider g_accessForeignKeysProvider;

/// The name of the registered mdbtools driver.
QString MDBToolsDriver()
{
    for (const TODBCListEntry &e : ODBCDrivers())
        if (ODBCDriverKindFromName(e.Name) == TODBCDriverKind::MDBTools
            || ODBCDriverKindFromName(e.Description) == TODBCDriverKind::MDBTools)
            return e.Name;
    throw EODBCError(QStringLiteral("The Access reader needs the mdbtools ODBC driver: install "
                                    "the package odbc-mdbtools (no driver of it is registered)"));
}

} // namespace

const TRefreshCollectionProvider *
TAccessTable::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    if (collection == &Fields())
        return &g_accessTableFieldsProvider;
    if (collection == &Indexes())
        return &g_accessIndexesProvider;
    if (collection == &ForeignKeys())
        return &g_accessForeignKeysProvider;
    return nullptr;
}

const TRefreshCollectionProvider *
TAccessView::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    return collection == &Fields() ? &g_accessViewFieldsProvider : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TAccessDatabase

TAccessDatabase::TAccessDatabase(QObject *parent) : TODBCDatabase(parent) {}

TAccessDatabase::~TAccessDatabase()
{
    if (m_fileHandle >= 0)
        ::close(m_fileHandle);
}

QString TAccessDatabase::GetCatalogName() const
{
    return QFileInfo(GetName()).completeBaseName();
}

std::unique_ptr<TCoreDatabase> TAccessDatabase::NewInstance() const
{
    return std::make_unique<TAccessDatabase>();
}

std::unique_ptr<TCoreTables> TAccessDatabase::CreateTables()
{
    return std::make_unique<TAccessTables>(this);
}

std::unique_ptr<TCoreViews> TAccessDatabase::CreateViews()
{
    return std::make_unique<TAccessViews>(this);
}

const TRefreshCollectionProvider *
TAccessDatabase::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    auto *self = const_cast<TAccessDatabase *>(this);
    if (collection == &self->Tables())
        return &g_accessTablesProvider;
    if (collection == &self->Views())
        return &g_accessViewsProvider;
    return nullptr;
}

const TAccessCatalog &TAccessDatabase::Catalog() const
{
    if (!m_catalog)
        m_catalog = std::make_unique<TAccessCatalog>(ReadAccessCatalog(GetName()));
    return *m_catalog;
}

void TAccessDatabase::SetCatalog(TAccessCatalog catalog)
{
    m_catalog = std::make_unique<TAccessCatalog>(std::move(catalog));
}

TODBCConnectionString TAccessDatabase::ConnectionAttributes() const
{
    TODBCConnectionString attributes;
    attributes.Set(QStringLiteral("Driver"), MDBToolsDriver());
    // The driver reads a value up to the next ';' and knows no braces: a path it cannot
    // read goes as the descriptor of the file opened here.
    attributes.Set(QStringLiteral("DBQ"),
                   m_fileHandle >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(m_fileHandle)
                                     : GetName());
    return attributes;
}

bool TAccessDatabase::DoConnect()
{
    DoDisconnect();
    const QString file = GetName();
    if (file.trimmed().isEmpty())
        throw EODBCError(QStringLiteral("No Access database file is named for the connection"));
    if (!QFileInfo(file).isFile())
        throw EODBCError(QStringLiteral("The Access database file '%1' does not exist").arg(file));
    if (ODBCValueNeedsBraces(file) || file.contains(u'=') || file != file.trimmed()) {
        m_fileHandle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fileHandle < 0)
            throw EODBCError(QStringLiteral("The Access database file '%1' cannot be opened: %2")
                                 .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The base disconnects first: the descriptor stays for the connection it makes.
    m_connecting = true;
    try {
        TODBCDatabase::DoConnect();
    } catch (...) {
        m_connecting = false;
        DoDisconnect();
        throw;
    }
    m_connecting = false;
    SetServerKind(ServerKind::Access);
    return true;
}

bool TAccessDatabase::DoDisconnect()
{
    TODBCDatabase::DoDisconnect();
    m_catalog.reset();
    m_inTransaction = false;
    if (m_fileHandle >= 0 && !m_connecting) {
        ::close(m_fileHandle);
        m_fileHandle = -1;
    }
    return true;
}

QString TAccessDatabase::GetExportTableAlias(const QString &objectName) const
{
    // A worker's copy may not have read the catalog yet.
    const TAccessCatalog &catalog = Catalog();
    if (!catalog.Find(objectName, false) && catalog.Find(objectName, true))
        throw EDatabaseError(QStringLiteral("Saved queries of an Access file cannot be run on "
                                            "this platform: '%1'")
                                 .arg(objectName));
    return TODBCDatabase::GetExportTableAlias(objectName);
}

TDataSet *TAccessDatabase::ExecuteQuery(const QString &sql, TQueryFlags flags)
{
    return TODBCDatabase::ExecuteQuery(AccessReaderStatement(sql, &Catalog()), flags);
}

std::unique_ptr<TDataSet> TAccessDatabase::CreateQuery(const QString &sql, TQueryFlags flags)
{
    return TODBCDatabase::CreateQuery(AccessReaderStatement(sql, &Catalog()), flags);
}

// ---- Registration ----

namespace {

std::unique_ptr<TCoreDatabase> CreateAccessDatabase(const TDatabaseConnectionInfo &info)
{
    auto database = std::make_unique<TAccessDatabase>();
    database->SetName(info.DBName);
    database->Login = info.Login;
    database->Password = info.PlainPassword();
    database->ConnectionTimeout = info.ConnectTimeout;
    database->CommandTimeout = info.CommandTimeout;
    return database;
}

} // namespace

void RegisterAccessSourceDatabases()
{
    RegisterSourceDatabaseKind({.Kind = ckAccess,
                                .Name = QStringLiteral("Access"),
                                .Caption = QStringLiteral("MS Access"),
                                .Factory = CreateAccessDatabase,
                                .DBNameIsFile = true});
}
