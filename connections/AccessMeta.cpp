/*
 * Reads the structure of an Access file with libmdb into a TAccessCatalog and hands it to the
 * generic metadata collections through refresh providers. Rows come by two paths: a plain select
 * of a table's columns is read by TAccessTableDataSet with libmdb, and the other statements the
 * small parser accepts go through TODBCDatabase to the mdbtools ODBC driver. TAccessDatabase joins
 * the two: it reads the catalog on first need, keeps it until the connection ends and checks
 * statements against it before running them. A path the driver cannot take is opened on connecting
 * and passed as a descriptor, which must stay open as long as the connection.
 */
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
    // The match is exact, case included. Tables and saved queries are looked up apart, so the flag
    // decides between two entries of one name. The pointer leads into Tables and is void once the
    // vector changes or the catalog is replaced.
    for (const Table &t : Tables)
        if (t.Query == query && t.Name == name)
            return &t;
    return nullptr;
}

namespace {

QString MdbText(const char *text)
{
    // A null pointer, as for a property that is not set, becomes a null string, so callers need no
    // check of their own.
    return text ? QString::fromUtf8(text) : QString();
}

/// A boolean property as libmdb shows it.
bool PropertyIsTrue(const char *text)
{
    // A property that is not set arrives as a null pointer, becomes an empty text and so counts as
    // false. Case and outer spaces do not matter.
    const QString t = MdbText(text).trimmed().toLower();
    return t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1")
           || t == QLatin1String("-1");
}

/// Closes what libmdb opened when the reading ends, also by an exception.
struct TMdbGuard
{
    // Owns the handle and every definition put into Tables. The definitions refer to catalog
    // entries of the handle, so the destructor frees them before it closes the handle.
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

// Gives null when the definition or its columns cannot be read. The guard keeps the ownership in
// either case, so callers must not free the result.
MdbTableDef *ReadTable(TMdbGuard &guard, MdbCatalogEntry *entry)
{
    MdbTableDef *t = mdb_read_table(entry);
    if (!t)
        return nullptr;
    // Handed to the guard before the columns are read, so that a failure in the next step still
    // frees it.
    guard.Tables.push_back(t);
    if (!mdb_read_columns(t))
        return nullptr;
    return t;
}

// Index keys name their columns by a number counted from 1: number 1 is element 0 of the array. A
// number outside the table gives a null string instead of a read past the array.
QString MdbColumnName(MdbTableDef *t, int number)
{
    if (number < 1 || number > int(t->columns->len))
        return QString();
    return MdbText(static_cast<MdbColumn *>(g_ptr_array_index(t->columns, number - 1))->name);
}

// Copies the columns, then the indexes, out of libmdb's structures, so the result stays valid
// after the definition is freed. A text column stored with 100 bytes gets the size 50, in
// characters; other types keep their byte size.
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
    // A table whose indexes cannot be read keeps its columns and just shows no indexes.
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
        // A primary index counts as unique even when its flags do not say so.
        index.Unique = index.Primary || (idx->flags & MDB_IDX_UNIQUE) != 0;
        // The second bound keeps a damaged key count from running past libmdb's fixed arrays. Both
        // lists grow in the same step, so position k in one belongs to position k in the other.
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
    // A file without this system table, or with one that cannot be read, simply has no
    // relationships; it is no error for the catalog. The cast is needed because libmdb takes the
    // name as non-const.
    MdbCatalogEntry *entry =
        mdb_get_catalogentry_by_name(mdb, const_cast<gchar *>("MSysRelationships"));
    if (!entry)
        return;
    MdbTableDef *t = ReadTable(guard, entry);
    if (!t)
        return;
    // The position of a name here is the index passed to text() below, so a change of the order
    // must be made in both places.
    static const char *const names[] = {"szRelationship", "szObject",  "szColumn",
                                        "szReferencedObject", "szReferencedColumn", "grbit",
                                        "icolumn"};
    constexpr int count = int(std::size(names));
    // libmdb keeps the raw pointers and writes into them on each fetch, so the vector must not
    // grow, nor an array be reassigned, until the last row is read. The copies share one block at
    // first; data() detaches them, which gives each column a buffer of its own.
    std::vector<QByteArray> buffers(count, QByteArray(int(mdb->bind_size) + 1, '\0'));
    int lengths[count] = {};
    // If one of the columns is missing, the relationships are left out as a whole.
    for (int i = 0; i < count; ++i)
        if (mdb_bind_column_by_name(t, const_cast<gchar *>(names[i]), buffers[size_t(i)].data(),
                                    &lengths[i]) < 0)
            return;
    mdb_rewind_table(t);
    struct Pair { int Order; QString Column, Referenced; };
    // Kept in the order in which the names first appear, each relationship with its column pairs
    // still unsorted.
    std::vector<std::pair<TAccessCatalog::Relationship, std::vector<Pair>>> found;
    while (mdb_fetch_row(t)) {
        // The length counts, not a terminator: the buffers are not cleared between rows, so a
        // shorter value may leave bytes of the row before behind it.
        auto text = [&](int i) {
            return QString::fromUtf8(buffers[size_t(i)].constData(), lengths[i]);
        };
        const QString name = text(0);
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const auto &r) { return r.first.Name == name; });
        // The tables and the flags come from the first row of a relationship; its further rows add
        // only a column pair.
        if (it == found.end()) {
            TAccessCatalog::Relationship r;
            r.Name = name;
            r.Table = text(1);
            r.ReferencedTable = text(3);
            // The flags are stored as a decimal number: 4352 is 0x1100, which sets both cascades,
            // while 4096 is 0x1000 and sets only the cascading delete. A text that is no number
            // reads as 0, which means no cascade.
            const qint64 flags = text(5).toLongLong();
            r.CascadeUpdates = (flags & 0x100) != 0;
            r.CascadeDeletes = (flags & 0x1000) != 0;
            found.push_back({r, {}});
            // The insertion may have moved the vector's storage, so the iterator is taken anew.
            it = found.end() - 1;
        }
        it->second.push_back(Pair{text(6).toInt(), text(2), text(4)});
    }
    for (auto &[relationship, pairs] : found) {
        // The rows of a relationship may come in any order; icolumn gives the place in the key.
        // Rows with the orders 1 and 0 are swapped, and equal orders stay as they were read.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair &a, const Pair &b) { return a.Order < b.Order; });
        // Both lists are filled from the same pair, so column k of the referencing table always
        // faces column k of the referenced one.
        for (const Pair &p : pairs) {
            relationship.Columns << p.Column;
            relationship.ReferencedColumns << p.Referenced;
        }
        catalog.Relationships.push_back(relationship);
    }
}

} // namespace

// Raises EDatabaseError when the file, its catalog or the definition of a user table cannot be
// read: one broken table ends the whole reading. The guard releases the handle on every way out,
// and the catalog returned holds only copies.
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
            // A saved query is kept by its name alone; no columns are read for it.
            table.Query = true;
        } else if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry)) {
            MdbTableDef *t = ReadTable(guard, entry);
            if (!t)
                throw EDatabaseError(QStringLiteral("The definition of the table '%1' in '%2' "
                                                    "cannot be read")
                                         .arg(table.Name, file));
            ReadTableDetails(t, table);
        } else {
            // System tables and the other kinds of objects are left out.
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
    // A type that is not listed gives 0, which MapADOFieldType turns into sqlftUnknown.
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

// Takes more ADO types than Access columns lead to. Signed and unsigned integers of one width
// share a result: 2 and 18 are both sqlftSmallint, 20 and 21 both sqlftBigint.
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

// Goes through the ADO number, so that one table decides the field type: actText becomes 202 and
// then sqlftWVarchar.
TSQLFieldType MapAccessColumnType(int accessType)
{
    return MapADOFieldType(AccessColumnADOType(accessType));
}

namespace {

/// The type name Access shows for a column type.
QString AccessTypeName(int accessType)
{
    // An empty name for an unlisted type tells the fields provider to register no data type.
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
    // Quoted is a name in double quotes, brackets or backticks; a text in single quotes is a
    // String and is never taken for a name.
    enum Kind { Word, Quoted, String, Number, Symbol } Type = Symbol;
    QString Text;        ///< as written
    // Words carry their text here too, and string literals their content, so a name can be read
    // from Value whether it was quoted or not. Numbers and symbols leave it empty.
    QString Value;       ///< a quoted name without its quotes
    qsizetype Start = 0;
    qsizetype End = 0;   ///< one past the last character
};

/// Splits a statement into tokens; false for text that does not split (an open quote).
bool AccessTokenize(const QString &sql, std::vector<TAccessToken> &tokens)
{
    // Every pass moves i on by at least one character. Start and End count in the text passed in,
    // so a caller can cut a token out of that same text.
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
            // Digits and points form one token, so 1.5 is a single number. A sign is a symbol of
            // its own, which is why TOP -5 is refused by the parser.
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.'))
                ++i;
            t.Type = TAccessToken::Number;
        } else if (c == u'"' || c == u'[' || c == u'`' || c == u'\'') {
            // An opening bracket is closed by its counterpart, the other quotes by themselves.
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (sql.at(i) == close) {
                    // A doubled quote inside the quotes stands for one: "a""b" has the value a"b.
                    // Brackets know no such doubling, so the first closing bracket ends the name.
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
            // Joins <=, >=, != and <> into one token. The index is already past the first
            // character here, hence the bound check before the second is looked at.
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

// Only bare words match, in any case: a quoted "select" is a name, not the keyword.
bool IsAccessWord(const TAccessToken &t, const char *word)
{
    return t.Type == TAccessToken::Word && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The words that end a name list or are refused inside a condition. COUNT is not among them, so a
// column named Count can still be selected; it is told from the function by what follows it.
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

// A keyword serves as a name only when quoted: [Order] is accepted, a bare Order is not.
bool IsAccessName(const TAccessToken &t)
{
    return t.Type == TAccessToken::Quoted || (t.Type == TAccessToken::Word && !IsAccessKeyword(t));
}

/// What a reader statement asks, as AccessReadStatement finds it.
struct TAccessReadRequest
{
    QString Text;          ///< the statement for the driver (a COUNT(*) alias dropped)
    QString Table;
    QStringList Columns;   ///< empty with All or Count
    bool All = false;
    bool Count = false;
    bool Where = false;
    qint64 Limit = -1;     ///< TOP or LIMIT; -1 for none
};

/// Parses \a sql as a reader statement; raises EDataSetError for anything else, and for a
/// saved query of \a catalog.
TAccessReadRequest AccessReadStatement(const QString &sql, const TAccessCatalog *catalog)
{
    // The form accepted is SELECT, an optional TOP n, then *, COUNT(*) with an optional alias or a
    // list of names, then FROM one table, an optional WHERE and an optional LIMIT n. The index i
    // moves over the tokens from left to right, and whatever is left at the end refuses the
    // statement.
    TAccessReadRequest request;
    QString text = sql.trimmed();
    // Semicolons at the end go one by one, with the spaces between them. The token positions used
    // later count in this shortened text.
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    // Throws in every case; the return type only lets the callers leave with a return statement.
    // The message shows the statement as it was passed in.
    auto refuse = [&]() -> TAccessReadRequest {
        throw EDataSetError(
            QStringLiteral("The Access reader runs only SELECT … FROM one table …: %1").arg(sql));
    };
    std::vector<TAccessToken> tokens;
    if (!AccessTokenize(text, tokens))
        return refuse();
    size_t i = 0;
    // Gives null past the last token, so looking ahead needs no size check of its own.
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
        request.Limit = at(i + 1)->Text.toLongLong();
        i += 2;
    }
    bool all = false;
    QStringList columns;
    // Both stay -1 unless an alias is found.
    qsizetype cutFrom = -1, cutTo = -1;   // an alias of COUNT(*)
    if (symbol(i, "*")) {
        all = true;
        ++i;
    } else if (at(i) && IsAccessWord(*at(i), "COUNT") && symbol(i + 1, "(") && symbol(i + 2, "*")
               && symbol(i + 3, ")")) {
        // Only the form with the star gets here. COUNT(a) falls to the name list below, where
        // Count is read as a column and the parenthesis after it leads to a refusal.
        request.Count = true;
        i += 4;
        if (at(i) && IsAccessWord(*at(i), "AS")) {
            if (!at(i + 1) || !IsAccessName(*at(i + 1)))
                return refuse();
            // The cut runs from the end of the closing parenthesis to the end of the alias. In
            // SELECT COUNT(*) AS n FROM T these are 15 and 20, and taking the five characters out
            // leaves SELECT COUNT(*) FROM T.
            cutFrom = tokens[i - 1].End;
            cutTo = tokens[i + 1].End;
            i += 2;
        }
    } else {
        // Plain names only: an alias, an expression or a name with its table in front stops the
        // list at a token that is not FROM, and the statement is refused below.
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
        request.Where = true;
        ++i;
        const size_t first = i;
        // The condition is not parsed, only scanned up to LIMIT; the driver judges its meaning.
        // Refusing keywords keeps out subqueries, UNION, grouping and sorting.
        for (; at(i) && !IsAccessWord(*at(i), "LIMIT"); ++i) {
            // Only symbol tokens are compared, so a question mark inside a quoted text stays
            // allowed.
            const TAccessToken &t = *at(i);
            // Parameters: the driver binds none.
            if (IsAccessKeyword(t) || (t.Type == TAccessToken::Symbol && (t.Text == u"?" || t.Text == u":")))
                return refuse();
        }
        // WHERE with nothing after it is refused here rather than left to the driver.
        if (i == first)
            return refuse();
    }
    if (at(i) && IsAccessWord(*at(i), "LIMIT")) {
        if (!at(i + 1) || at(i + 1)->Type != TAccessToken::Number)
            return refuse();
        const qint64 limit = at(i + 1)->Text.toLongLong();
        // With both TOP and LIMIT the smaller one counts: TOP 10 with LIMIT 3 reads three rows. A
        // negative value means that no TOP was given.
        request.Limit = request.Limit < 0 ? limit : qMin(request.Limit, limit);
        i += 2;
    }
    // Catches a second table after a comma, a join, ORDER BY and anything else behind the accepted
    // form.
    if (at(i))
        return refuse();

    // A table wins over a saved query of the same name. A name found as neither passes, and so
    // does every name when no catalog is given.
    if (catalog && !catalog->Find(table, false) && catalog->Find(table, true))
        throw EDataSetError(QStringLiteral("Saved queries of an Access file cannot be run on "
                                           "this platform: '%1'")
                                .arg(table));
    // The positions were measured in this text, so nothing may change it before the cut.
    if (cutFrom >= 0)
        text.remove(cutFrom, cutTo - cutFrom);
    request.Text = text;
    request.Table = table;
    request.Columns = columns;
    request.All = all;
    return request;
}

/// Whether \a request is read by the table reader: all rows (or the first n) of columns of a
/// table of \a catalog, without a condition.
bool ReadByTableReader(const TAccessReadRequest &request, const TAccessCatalog &catalog)
{
    // Names are compared with their case, so one written differently goes to the driver. A limit
    // is no obstacle, since the reader counts rows itself, and with * the column list is empty and
    // passes the loop.
    const TAccessCatalog::Table *t = catalog.Find(request.Table, false);
    if (!t || request.Count || request.Where)
        return false;
    for (const QString &name : request.Columns)
        if (std::none_of(t->Columns.begin(), t->Columns.end(),
                         [&](const TAccessCatalog::Column &c) { return c.Name == name; }))
            return false;   // the driver names what is missing
    return true;
}

} // namespace

// Prepares a statement for the driver; whole-table reads normally do not get here, because
// TableReader takes them first. An OLE column therefore raises an error when it is asked for with
// a condition, by name or through *. COUNT(*) passes, as it asks for no column.
QString AccessReaderStatement(const QString &sql, const TAccessCatalog *catalog)
{
    const TAccessReadRequest request = AccessReadStatement(sql, catalog);
    if (const TAccessCatalog::Table *t = catalog ? catalog->Find(request.Table, false) : nullptr) {
        for (const TAccessCatalog::Column &c : t->Columns)
            if (c.Type == actOle && (request.All || request.Columns.contains(c.Name)))
                throw EDataSetError(
                    QStringLiteral("OLE columns of an Access file are read only with the whole "
                                   "table, without a condition: '%1.%2' (leave the column out)")
                        .arg(request.Table, c.Name));
    }
    return request.Text;
}

namespace {

/// Jet 4 text (UTF-16LE, or compressed: FF FE, then runs of one-byte characters and of
/// UTF-16LE units, each 0x00 byte switching between them) as a string.
QString JetText(const char *data, qsizetype size)
{
    // The bytes FF FE 41 42 00 2F 04 give A and B from single bytes, then the zero switches over
    // and 2F 04 is read as U+042F. Without the FF FE head the whole value is plain UTF-16LE, and
    // an odd last byte is dropped.
    const auto *b = reinterpret_cast<const unsigned char *>(data);
    if (size < 2 || b[0] != 0xFF || b[1] != 0xFE)
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(data), size / 2);
    QString text;
    text.reserve(size);
    bool compressed = true;
    for (qsizetype i = 2; i < size;) {
        // Looked for only where a character begins, so the zero high byte of a unit such as 41 00
        // is not taken for a switch.
        if (b[i] == 0x00) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            text += QChar(char16_t(b[i++]));
        } else if (i + 1 < size) {
            text += QChar(char16_t(b[i] | (b[i + 1] << 8)));
            i += 2;
        } else {
            // A single byte left over in a two-byte run cannot form a character and ends the text.
            break;
        }
    }
    return text;
}

/// The rows of one table read with libmdb, on a handle of its own: memo and OLE values whole,
/// whatever their length; the other values as libmdb reads them for the driver, in the types
/// the driver gives their columns.
class TAccessTableDataSet : public TDataSet
{
public:
    // The columns keep the order asked for, and an empty list means all columns in table order. A
    // name the table lacks is skipped without an error, so the caller checks the names first, as
    // ReadByTableReader does. The definitions are copied, so the reader does not depend on the
    // catalog's lifetime.
    TAccessTableDataSet(QString file, const TAccessCatalog::Table &table, QStringList columns,
                        qint64 limit)
        : m_file(std::move(file)), m_table(table.Name), m_limit(limit)
    {
        for (const QString &name : columns)
            for (const TAccessCatalog::Column &c : table.Columns)
                if (c.Name == name)
                    m_columns.push_back({c, nullptr, {}, 0, false, {}});
        if (columns.isEmpty())
            for (const TAccessCatalog::Column &c : table.Columns)
                m_columns.push_back({c, nullptr, {}, 0, false, {}});
    }
    // Closed here because the base destructor can no longer reach DoClose of this class.
    ~TAccessTableDataSet() override { Close(); }

    bool ValueIsNull(int col) override { return Column(col).Null; }
    QString ValueAsString(int col) override
    {
        const TColumnValue &c = Column(col);
        if (c.Null)
            return QString();
        // Memos are kept as the file's bytes and need decoding. Binary values become one character
        // per byte, so no byte is lost. The rest is libmdb's text, cut at the length of the
        // current row.
        switch (c.Def.Type) {
        case actMemo:
            return JetText(c.Long.constData(), c.Long.size());
        case actOle: case actBinary:
            return QString::fromLatin1(c.Long);
        default:
            return QString::fromUtf8(c.Text.constData(), c.Length);
        }
    }
    qint64 ValueAsLargeInt(int col) override
    {
        const TColumnValue &c = Column(col);
        if (c.Null)
            return 0;
        // Floating values take the way through ValueAsFloat, since a text such as 2.7 does not
        // parse as an integer and would give 0; the conversion cuts 2.7 to 2.
        if (c.Def.Type == actSingle || c.Def.Type == actDouble)
            return qint64(ValueAsFloat(col));
        return QByteArray(c.Text.constData(), c.Length).trimmed().toLongLong();
    }
    double ValueAsFloat(int col) override
    {
        const TColumnValue &c = Column(col);
        if (c.Null)
            return 0;
        // The stored bits: libmdb's text of a double is rounded.
        if (c.Def.Type == actDouble && c.Long.size() == 8) {
            // Copied rather than cast, as the byte array promises no alignment for a double.
            double d;
            std::memcpy(&d, c.Long.constData(), 8);
            return d;
        }
        if (c.Def.Type == actSingle && c.Long.size() == 4) {
            float f;
            std::memcpy(&f, c.Long.constData(), 4);
            return double(f);
        }
        return QByteArray(c.Text.constData(), c.Length).trimmed().toDouble();
    }
    bool ValueAsBoolean(int col) override
    {
        const TColumnValue &c = Column(col);
        // Relies on DoOpen having set libmdb to write Yes/No values as numbers; with words
        // instead, both values would read as true.
        return !c.Null && QByteArray(c.Text.constData(), c.Length).trimmed() != "0";
    }
    QDateTime ValueAsDateTime(int col) override
    {
        const TColumnValue &c = Column(col);
        if (c.Null)
            return QDateTime();
        // The pattern must match the date format set in DoOpen. A text that does not fit gives an
        // invalid date-time.
        QDateTime dt = QDateTime::fromString(QString::fromLatin1(c.Text.constData(), c.Length),
                                             QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Changes only the time zone label and keeps the clock time, so the stored value is not
        // shifted to another hour.
        dt.setTimeSpec(Qt::UTC);
        return dt;
    }
    QByteArray ValueAsBytes(int col) override
    {
        const TColumnValue &c = Column(col);
        if (c.Null)
            return QByteArray();
        // A memo is returned as UTF-8, not as the bytes of the file, which may be compressed.
        if (c.Def.Type == actMemo)
            return ValueAsString(col).toUtf8();
        if (c.Def.Type == actOle || c.Def.Type == actBinary)
            return c.Long;
        return QByteArray(c.Text.constData(), c.Length);
    }

protected:
    void DoOpen() override
    {
        // The handle and the definition go into the members as soon as they are obtained, so
        // DoClose can release them when a later step fails.
        m_mdb = mdb_open(QFile::encodeName(m_file).constData(), MDB_NOFLAGS);
        if (!m_mdb || !mdb_read_catalog(m_mdb, MDB_TABLE))
            Fail(QStringLiteral("the file cannot be read as an Access database"));
        // The texts the driver gets from libmdb.
        mdb_set_date_fmt(m_mdb, "%Y-%m-%d %H:%M:%S");
        // Both formats must be set before the first row is fetched: ValueAsDateTime and
        // ValueAsBoolean parse the texts they produce.
        mdb_set_boolean_fmt_numbers(m_mdb);
        MdbCatalogEntry *entry = nullptr;
        for (guint i = 0; i < m_mdb->num_catalog && !entry; ++i) {
            auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
            if (e->object_type == MDB_TABLE && MdbText(e->object_name) == m_table)
                entry = e;
        }
        if (!entry)
            Fail(QStringLiteral("the table is not in the file"));
        m_def = mdb_read_table(entry);
        if (!m_def || !mdb_read_columns(m_def))
            Fail(QStringLiteral("its definition cannot be read"));
        const int bindSize = int(m_mdb->bind_size);
        for (TColumnValue &c : m_columns) {
            // The libmdb column is found by name, since the order asked for can differ from the
            // table's. The pointer belongs to m_def and ends with it.
            for (guint i = 0; i < m_def->columns->len && !c.Mdb; ++i) {
                auto *mc = static_cast<MdbColumn *>(g_ptr_array_index(m_def->columns, i));
                if (MdbText(mc->name) == c.Def.Name)
                    c.Mdb = mc;
            }
            if (!c.Mdb)
                Fail(QStringLiteral("its column '%1' cannot be found").arg(c.Def.Name));
            // Long and binary values come from the row itself; the others as libmdb's text
            // (floating values also as their stored bits).
            if (!IsLong(c.Def.Type)) {
                // From here on libmdb holds the addresses of this buffer and of Length, which lies
                // inside the element. Neither m_columns may grow nor Text be reassigned while the
                // table is open.
                c.Text = QByteArray(bindSize + 1, '\0');
                // Binding counts columns from 1, col_num from 0.
                if (mdb_bind_column(m_def, c.Mdb->col_num + 1, c.Text.data(), &c.Length) < 0)
                    Fail(QStringLiteral("its column '%1' cannot be read").arg(c.Def.Name));
            }
            // One field per entry in the same order, so a field's index is also its index in
            // m_columns, which the value methods rely on.
            AddField(c.Def.Name, FieldTypeOf(c.Def), FieldSizeOf(c.Def), c.Def.Precision,
                     c.Def.Scale);
        }
        mdb_rewind_table(m_def);
        // Reset so that a second opening counts the limit from the start again.
        m_read = 0;
    }
    void DoClose() override
    {
        if (m_def) {
            // Takes libmdb's pointers to our buffers away before the definition is freed.
            for (TColumnValue &c : m_columns)
                if (c.Mdb)
                    c.Mdb->bind_ptr = nullptr;
            mdb_free_tabledef(m_def);
            m_def = nullptr;
        }
        if (m_mdb) {
            mdb_close(m_mdb);
            m_mdb = nullptr;
        }
        // DoOpen searches only while this pointer is null; a stale one would be used as it stands
        // after the next opening.
        for (TColumnValue &c : m_columns)
            c.Mdb = nullptr;
    }
    bool DoFetch() override
    {
        // Tested before fetching, so a limit of 0 gives no row at all and -1 never stops the
        // reading.
        if (m_limit >= 0 && m_read >= m_limit)
            return false;
        if (!mdb_fetch_row(m_def))
            return false;
        ++m_read;
        // The row's fields, found again in the page just read: which are NULL, and the raw
        // bytes of long values (their first twelve bytes point to the rest).
        int start = 0;
        // mdb_fetch_row has already moved cur_row past the row it delivered, hence the minus one.
        size_t length = 0;
        if (mdb_find_row(m_mdb, int(m_def->cur_row) - 1, &start, &length) != 0)
            Fail(QStringLiteral("row %1 cannot be found in its page").arg(m_read));
        // libmdb fills one field per column the row holds, deleted ones included.
        std::vector<MdbField> fields(qMax<size_t>(m_def->num_cols, MDB_MAX_COLS) + 1);
        const int count = mdb_crack_row(m_def, start, length, fields.data());
        for (TColumnValue &c : m_columns) {
            const MdbField *f = nullptr;
            // Matched by column number rather than position, because deleted columns take up
            // fields too.
            for (int i = 0; i < count && !f; ++i)
                if (fields[size_t(i)].colnum == c.Mdb->col_num)
                    f = &fields[size_t(i)];
            if (!f)
                Fail(QStringLiteral("the column '%1' is missing in row %2")
                         .arg(c.Def.Name).arg(m_read));
            // Access keeps the value of a Yes/No column in the bit that marks NULL for other
            // types, so such a column has no NULL.
            c.Null = c.Def.Type == actBoolean ? false : f->is_null != 0;
            c.Long.clear();
            if (!c.Null && IsRaw(c.Def.Type))
                c.Long = QByteArray(static_cast<const char *>(f->value), f->siz);
        }
        // A loop of its own after all raw bytes are copied: the fields point into the page buffer
        // of the handle, and following a long value makes libmdb read other pages on that handle.
        for (TColumnValue &c : m_columns)
            if (!c.Null && (c.Def.Type == actMemo || c.Def.Type == actOle))
                c.Long = ReadLongValue(c);
        return true;
    }

private:
    // One result column: its definition, the buffers libmdb writes into and the value of the
    // current row. The next fetch overwrites all but the definition and the column pointer.
    struct TColumnValue
    {
        TAccessCatalog::Column Def;
        MdbColumn *Mdb = nullptr;
        QByteArray Text;    ///< libmdb's text of the value (bound)
        // Written by libmdb on each fetch; only this many bytes of Text belong to the current row.
        int Length = 0;
        bool Null = false;
        QByteArray Long;    ///< raw bytes: a long value whole, a binary or floating value
    };

    /// Read from the row only (never bound).
    static bool IsLong(int type)
    {
        return type == actMemo || type == actOle || type == actBinary;
    }
    /// Kept as the row's bytes.
    static bool IsRaw(int type)
    {
        // Unlike the long types, single and double are both bound as text and kept as bytes: the
        // text serves the string, the bits the exact number.
        return type == actMemo || type == actOle || type == actBinary || type == actSingle
               || type == actDouble;
    }

    static TFieldType FieldTypeOf(const TAccessCatalog::Column &c)
    {
        switch (c.Type) {
        case actBoolean: return ftBoolean;
        case actByte: case actInteger: return ftSmallint;
        case actLongInteger: return ftInteger;
        case actCurrency: return ftBCD;
        case actSingle: case actDouble: return ftFloat;
        case actDateTime: return ftDateTime;
        case actBinary: return ftVarBytes;
        case actOle: return ftBlob;
        case actMemo: return ftMemo;
        case actReplicationId: return ftGuid;
        // Up to 18 digits with at most 4 decimals fit ftBCD. Decimal(18,4) stays there, while
        // Decimal(19,4) and Decimal(10,5) become ftFMTBcd.
        case actNumeric: return c.Precision <= 18 && c.Scale <= 4 ? ftBCD : ftFMTBcd;
        default: return ftString;
        }
    }
    static int FieldSizeOf(const TAccessCatalog::Column &c)
    {
        switch (c.Type) {
        case actText: case actBinary: return c.Size;
        // The 36 characters of a GUID and its two braces.
        case actReplicationId: return 38;
        default: return 0;
        }
    }

    /// A memo's or OLE value's bytes: inline after its twelve-byte head, or on long value
    /// pages that libmdb follows.
    QByteArray ReadLongValue(TColumnValue &c)
    {
        // The value starts as the bytes found in the row, and the caller replaces them with the
        // result.
        const QByteArray head = c.Long;
        if (head.size() < 12)
            Fail(QStringLiteral("the value of '%1' in row %2 is damaged").arg(c.Def.Name)
                     .arg(m_read));
        // The first four bytes, lowest first, hold the length in their low 30 bits and the inline
        // mark in the top bit. The bytes 05 00 00 80 give 0x80000005: five bytes, found in the row
        // right after the head.
        const quint32 word = quint32(quint8(head[0])) | (quint32(quint8(head[1])) << 8)
                             | (quint32(quint8(head[2])) << 16)
                             | (quint32(quint8(head[3])) << 24);
        const qint64 size = qint64(word & 0x3FFFFFFF);
        if (word & 0x80000000u) {
            // An inline value that claims more bytes than the row holds is refused rather than cut
            // short.
            if (12 + size > head.size())
                Fail(QStringLiteral("the value of '%1' in row %2 is damaged").arg(c.Def.Name)
                         .arg(m_read));
            return head.mid(12, size);
        }
        // libmdb reads the head from the column's bound buffer and passes each page's part
        // of the value through it: room for a page at least.
        QByteArray pointer = head.left(12);
        pointer.resize(qMax<qsizetype>(qsizetype(m_mdb->bind_size), 2 * MDB_PGSIZE) + 16);
        // Lent to the column for this one call; long columns have no bound buffer otherwise. It is
        // taken back right after, as the local array ends with this method.
        c.Mdb->bind_ptr = pointer.data();
        size_t read = 0;
        void *data = mdb_ole_read_full(m_mdb, c.Mdb, &read);
        c.Mdb->bind_ptr = nullptr;
        // No data is an error only when the head promised some; a length of 0 is an empty value.
        if (!data && size > 0)
            Fail(QStringLiteral("the value of '%1' in row %2 cannot be read").arg(c.Def.Name)
                     .arg(m_read));
        QByteArray bytes(static_cast<const char *>(data), qsizetype(read));
        // libmdb allocated the block with malloc, and the bytes have been copied out of it.
        free(data);
        // A chain of pages that ends early or runs on shows as a length different from the one in
        // the head, and is reported instead of passed on as a shortened value.
        if (bytes.size() != size)
            Fail(QStringLiteral("the value of '%1' in row %2 holds %3 of its %4 bytes")
                     .arg(c.Def.Name).arg(m_read).arg(bytes.size()).arg(size));
        return bytes;
    }

    // Raises std::out_of_range for an index outside the columns.
    const TColumnValue &Column(int col) const { return m_columns.at(size_t(col)); }

    // Marked as never returning, so the code after a failed check may rely on the pointer that was
    // checked.
    [[noreturn]] void Fail(const QString &why) const
    {
        throw EDataSetError(QStringLiteral("The table '%1' of '%2' cannot be read: %3")
                                .arg(m_table, m_file, why));
    }

    QString m_file;
    QString m_table;
    // Rows to deliver at most; negative for no limit.
    qint64 m_limit;
    std::vector<TColumnValue> m_columns;
    MdbHandle *m_mdb = nullptr;
    MdbTableDef *m_def = nullptr;
    // Rows delivered since the opening; it is compared with the limit and also names the row in
    // error messages.
    qint64 m_read = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Providers

namespace {

// Makes the collection create TAccessTable items, whose GetRefreshProvider leads on to the
// providers for fields, indexes and foreign keys.
class TAccessTables : public TCoreTables
{
public:
    using TCoreTables::TCoreTables;

protected:
    std::unique_ptr<TCoreTable> NewItem() override { return std::make_unique<TAccessTable>(); }
};

// The same for views: the items are TAccessView, which offers only a provider for its fields.
class TAccessViews : public TCoreViews
{
public:
    using TCoreViews::TCoreViews;

protected:
    std::unique_ptr<TCoreView> NewItem() override { return std::make_unique<TAccessView>(); }
};

// Serves both lists: m_views picks the collection it accepts and also the kind of catalog entry it
// adds.
class TAccessObjectsProvider : public TRefreshCollectionProvider
{
public:
    explicit TAccessObjectsProvider(bool views) : m_views(views) {}
    void Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        auto *db = dynamic_cast<TAccessDatabase *>(database);
        // A collection that is not the matching one of this very database is left as it is. The
        // cast gives both branches of the choice a common type.
        if (!db || collection != (m_views ? static_cast<TCoreNamedItemCollection *>(&db->Views())
                                          : &db->Tables()))
            return;
        // The first use reads the file, so a refresh can raise the errors of ReadAccessCatalog.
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
            // A list load needs the names alone and skips the type detection.
            if (listOnly)
                continue;
            field->FieldType = MapAccessColumnType(c.Type);
            // For decimals Size carries the digits and Precision the decimals: Decimal(10,2) gives
            // 10 and 2. Other types pass their size and no precision.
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
                // A column without a stored direction counts as ascending.
                part->Desc = k < i.Descending.size() && i.Descending.at(k);
                // Positions in an index count from 1.
                part->Index = k + 1;
            }
        }
        // Run only after the loop, when all indexes with their parts are there to be compared.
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
            // Only relationships in which this table is the referencing side become its foreign
            // keys; the referenced table does not list them.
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

// The providers hold no state of a database, which comes in as an argument of Refresh. One
// constant instance of each therefore serves every connection, and the pointers given out stay
// valid while the program runs.
const TAccessObjectsProvider g_accessTablesProvider(false);
const TAccessObjectsProvider g_accessViewsProvider(true);
const TAccessTableFieldsProvider g_accessTableFieldsProvider;
const TAccessViewFieldsProvider g_accessViewFieldsProvider;
const TAccessIndexesProvider g_accessIndexesProvider;
const TAccessForeignKeysProvider g_accessForeignKeysProvider;

/// The name of the registered mdbtools driver.
QString MDBToolsDriver()
{
    // The driver may be registered under any name, so its description is tried as well. The
    // registered name of the first match is returned, since the connection string needs that one.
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
    // Told apart by address: the collection must be a member of this very table. Null means that
    // there is no Access provider for it.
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
    // A descriptor below zero means that none is open.
    if (m_fileHandle >= 0)
        ::close(m_fileHandle);
}

QString TAccessDatabase::GetCatalogName() const
{
    // Only the last extension is dropped: /data/my.shop.mdb gives my.shop.
    return QFileInfo(GetName()).completeBaseName();
}

std::unique_ptr<TCoreDatabase> TAccessDatabase::NewInstance() const
{
    // A bare instance: the file name and the other settings are not copied here.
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
    // The cast serves only to compare the addresses of the two collections; nothing is changed.
    auto *self = const_cast<TAccessDatabase *>(this);
    if (collection == &self->Tables())
        return &g_accessTablesProvider;
    if (collection == &self->Views())
        return &g_accessViewsProvider;
    return nullptr;
}

const TAccessCatalog &TAccessDatabase::Catalog() const
{
    // Read on the first call and kept. If the reading throws, nothing is stored and the next call
    // tries again. The reference is valid until SetCatalog or a disconnect.
    if (!m_catalog)
        m_catalog = std::make_unique<TAccessCatalog>(ReadAccessCatalog(GetName()));
    return *m_catalog;
}

void TAccessDatabase::SetCatalog(TAccessCatalog catalog)
{
    // Spares this instance the reading of the file. DoConnect drops the catalog through
    // DoDisconnect, so it has to be set after connecting to last.
    m_catalog = std::make_unique<TAccessCatalog>(std::move(catalog));
}

TODBCConnectionString TAccessDatabase::ConnectionAttributes() const
{
    // With descriptor 7 the driver is given /proc/self/fd/7. That path works only within this
    // process and while the descriptor is open. Raises EODBCError when no mdbtools driver is
    // registered.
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
    // Starts from a clean state: a descriptor and a catalog of an earlier connection go before the
    // name is looked at.
    DoDisconnect();
    const QString file = GetName();
    if (file.trimmed().isEmpty())
        throw EODBCError(QStringLiteral("No Access database file is named for the connection"));
    if (!QFileInfo(file).isFile())
        throw EODBCError(QStringLiteral("The Access database file '%1' does not exist").arg(file));
    // A path with an equals sign, with outer spaces or with characters that would need braces
    // could not be read back by the driver, so the file is opened here and goes by its descriptor.
    // Other paths are passed as they are.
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
        // Cleared before the disconnect, which would otherwise leave the descriptor open.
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
    // Ends the reader that ExecuteQuery handed out; pointers to it are void from here on.
    m_tableQuery.reset();
    TODBCDatabase::DoDisconnect();
    // The next use reads the file anew, so changes made to it in between are seen after
    // reconnecting.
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
    // Raised before an export starts to read the object. A table of the same name takes
    // precedence, as in AccessReadStatement.
    if (!catalog.Find(objectName, false) && catalog.Find(objectName, true))
        throw EDatabaseError(QStringLiteral("Saved queries of an Access file cannot be run on "
                                            "this platform: '%1'")
                                 .arg(objectName));
    return TODBCDatabase::GetExportTableAlias(objectName);
}

TDataSet *TAccessDatabase::ExecuteQuery(const QString &sql, TQueryFlags flags)
{
    // The result of the previous table read is closed and then replaced, so a pointer from an
    // earlier call must not be used after this one.
    if (m_tableQuery)
        m_tableQuery->Close();
    m_tableQuery = TableReader(sql);
    // No reader means that the driver runs the statement, after the check for OLE columns.
    if (!m_tableQuery)
        return TODBCDatabase::ExecuteQuery(AccessReaderStatement(sql, &Catalog()), flags);
    m_tableQuery->Open();
    // The database keeps the ownership; the caller must not delete the data set.
    return m_tableQuery.get();
}

std::unique_ptr<TDataSet> TAccessDatabase::CreateQuery(const QString &sql, TQueryFlags flags)
{
    // Unlike in ExecuteQuery, the reader is handed over unopened and belongs to the caller.
    if (std::unique_ptr<TDataSet> reader = TableReader(sql))
        return reader;
    return TODBCDatabase::CreateQuery(AccessReaderStatement(sql, &Catalog()), flags);
}

std::unique_ptr<TDataSet> TAccessDatabase::TableReader(const QString &sql) const
{
    // Null tells the callers to use the driver, and without a connection its path also deals with
    // that state.
    if (!GetConnected())
        return nullptr;
    const TAccessCatalog &catalog = Catalog();
    // Raises an error for a statement outside the accepted form, so such a one never gets to the
    // driver.
    const TAccessReadRequest request = AccessReadStatement(sql, &catalog);
    if (!ReadByTableReader(request, catalog))
        return nullptr;
    // Find cannot give null here: ReadByTableReader has just found the table in the same catalog.
    auto reader = std::make_unique<TAccessTableDataSet>(GetName(), *catalog.Find(request.Table,
                                                                                 false),
                                                        request.Columns, request.Limit);
    reader->Name = QStringLiteral("AccessTable");
    // Kept for those who ask the data set for its statement; the reader itself works from the
    // parsed columns and limit.
    reader->SetSQL(sql);
    return reader;
}

// ---- Registration ----

namespace {

std::unique_ptr<TCoreDatabase> CreateAccessDatabase(const TDatabaseConnectionInfo &info)
{
    auto database = std::make_unique<TAccessDatabase>();
    // The name is the path of the file, which both the catalog reading and the connection take
    // from GetName.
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
    // Ties ckAccess to the factory above, so it has to run before a database of this kind is
    // created through the registry.
    RegisterSourceDatabaseKind({.Kind = ckAccess,
                                .Name = QStringLiteral("Access"),
                                .Caption = QStringLiteral("MS Access"),
                                .Factory = CreateAccessDatabase,
                                .DBNameIsFile = true});
}
