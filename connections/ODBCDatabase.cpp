/*
 * Connects to a database through ODBC, either by data source name or by a .dsn file, and fills the
 * program's lists of tables, views, columns, indexes and foreign keys from the driver's catalog
 * functions. Connecting builds the attributes, opens the connection, then reads the driver's
 * properties and type list into one description that the later catalog loads, quoting and
 * isolation checks rely on. A collection is loaded when its owner hands out a refresh provider,
 * whose call ends in one of the Load functions. Those loads share a single catalog statement, so
 * one result must be finished before the next begins. Statements have to be released before the
 * connection they run on.
 */
#include "connections/ODBCDatabase.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/project/ProjectClasses.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"

#include <sql.h>
#include <sqlext.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

// ---------------------------------------------------------------------------------------------
// Type list and description

void TODBCTypeDef::Assign(const TCoreNamedItem &source)
{
    // The ODBC members are copied when the source is itself an ODBC type; from another kind of
    // named item the base part is taken and these members keep their present values.
    TCoreNamedItem::Assign(source);
    if (const auto *s = dynamic_cast<const TODBCTypeDef *>(&source)) {
        AutoUnique = s->AutoUnique;
        ColumnSize = s->ColumnSize;
        LiteralPrefix = s->LiteralPrefix;
        LiteralSuffix = s->LiteralSuffix;
        DataType = s->DataType;
        Unsigned = s->Unsigned;
        SQLDataType = s->SQLDataType;
        DateTimeSub = s->DateTimeSub;
    }
}

// Walks the list in the order the driver returned its types and ignores case. When two entries
// share a name the first one wins, and an unknown name gives nullptr, which LoadFields treats as
// "no extra information".
TODBCTypeDef *TODBCTypeDefs::FindByName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        TODBCTypeDef *def = GetItem(i);
        if (def->Name.compare(name, Qt::CaseInsensitive) == 0)
            return def;
    }
    return nullptr;
}

// DoConnect calls this before it reads a new connection. ReadDescription writes just the values
// the driver answers and ReadTypeList appends, so without the reset the properties and types of
// the previous server would remain.
void TODBSDatasourceDef::Clear()
{
    DBMSName.clear();
    CatalogName.clear();
    OpenQuote = QChar();
    CloseQuote = QChar();
    SearchPatternEscape = QChar();
    IsolationOptions = 0;
    ForwardOnlyCursor = false;
    SchemaUsage = 0;
    TypeDefs.Clear();
}

// A driver may set the auto-unique flag on a plain integer type merely because it can
// auto-increment, so the flag alone is not enough. The type counts when a sibling with the same
// data type lacks the flag: with "int" (flag off) and "int identity" (flag on) the second gives
// true, while a lone flagged "INTEGER" gives false.
bool TODBSDatasourceDef::IsAutoIncrementType(const TODBCTypeDef &def) const
{
    if (!def.AutoUnique)
        return false;
    for (int i = 0; i < TypeDefs.Count(); ++i) {
        const TODBCTypeDef *other = TypeDefs.GetItem(i);
        if (other->DataType == def.DataType && !other->AutoUnique)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Mappings

TSQLFieldType MapODBCFieldType(int dataType, int sqlDataType, int dateTimeSub,
                               TServerKind serverKind)
{
    // Codes that belong to one server's driver are tried first, by server kind. A code not matched
    // here leaves the switch and goes on to the standard ODBC codes below.
    switch (serverKind) {
    case ServerKind::SqlServer:
        if (dataType == -152)
            return sqlftXml;
        break;
    case ServerKind::Oracle:
        if (dataType == 802)
            return sqlftXml;
        break;
    case ServerKind::DB2:
        switch (dataType) {
        case -370: return sqlftXml;
        case -350: return sqlftDBClob;
        case -99: return sqlftClob;
        case -98: return sqlftBlob;
        case -97: return sqlftDb2LongVarGraphic;
        case -96: return sqlftDb2VarGraphic;
        case -95: return sqlftDb2Graphic;
        default: break;
        }
        break;
    case ServerKind::Informix:
        if (dataType == -114)
            return sqlftBigint;
        break;
    default:
        break;
    }
    // The order follows ODBC's interval subcodes, 1 for year to 13 for minute to second, because
    // both lookups below index the table by subcode minus one. Reordering it would silently change
    // the types.
    static const TSQLFieldType intervals[] = {
        sqlftIntervalYear, sqlftIntervalMonth, sqlftIntervalDay, sqlftIntervalHour,
        sqlftIntervalMinute, sqlftIntervalSecond, sqlftIntervalYearToMonth,
        sqlftIntervalDayToHour, sqlftIntervalDayToMinute, sqlftIntervalDayToSecond,
        sqlftIntervalHourToMinute, sqlftIntervalHourToSecond, sqlftIntervalMinuteToSecond};
    switch (dataType) {
    case 0: return sqlftUnknown;
    case SQL_CHAR: return sqlftChar;
    case SQL_NUMERIC: return sqlftNumeric;
    case SQL_DECIMAL: return sqlftDecimal;
    case SQL_INTEGER: return sqlftInteger;
    case SQL_SMALLINT: return sqlftSmallint;
    case SQL_FLOAT: return sqlftFloat;
    case SQL_REAL: return sqlftReal;
    case SQL_DOUBLE: return sqlftDouble;
    case SQL_VARCHAR: return sqlftVarchar;
    case SQL_TYPE_DATE: return sqlftDate;
    case SQL_TYPE_TIME: return sqlftTime;
    case SQL_TYPE_TIMESTAMP: return sqlftTimestamp;
    case SQL_LONGVARCHAR: return sqlftLongvarchar;
    case SQL_BINARY: return sqlftBinary;
    case SQL_VARBINARY: return sqlftVarbinary;
    case SQL_LONGVARBINARY: return sqlftLongvarbinary;
    case SQL_BIGINT: return sqlftBigint;
    case SQL_TINYINT: return sqlftTinyint;
    case SQL_BIT: return sqlftBit;
    case SQL_WCHAR: return sqlftWChar;
    case SQL_WVARCHAR: return sqlftWVarchar;
    case SQL_WLONGVARCHAR: return sqlftWLongvarchar;
    case SQL_GUID: return sqlftGUID;
    // SQL Server has returned for this code already, so this case serves connections of the other
    // server kinds.
    case -152: return sqlftXml;
    default: break;
    }
    // The concise interval codes are 100 plus the subcode: 103 takes intervals[2], an interval in
    // days.
    if (dataType >= 101 && dataType <= 113)
        return intervals[dataType - 101];
    // Reached when the concise code is unknown, as with the ODBC 2 date codes. A data type of 11
    // matches no case above, but with SQL_DATETIME and subcode 3 it still becomes a timestamp.
    if (sqlDataType == SQL_DATETIME) {
        switch (dateTimeSub) {
        case 1: return sqlftDate;
        case 2: return sqlftTime;
        case 3: return sqlftTimestamp;
        default: return sqlftUnknown;
        }
    }
    // The range check keeps the index inside the 13 entries; subcode 4 takes intervals[3], an
    // interval in hours.
    if (sqlDataType == SQL_INTERVAL && dateTimeSub >= 1 && dateTimeSub <= 13)
        return intervals[dateTimeSub - 1];
    return sqlftUnknown;
}

// Statistics rows about the table itself would also end in the default, but LoadIndexes drops them
// earlier because they carry no index name.
TSQLIndexType MapODBCIndexType(int type)
{
    switch (type) {
    case SQL_INDEX_CLUSTERED: return sqlitClustered;
    case SQL_INDEX_HASHED: return sqlitHashed;
    case 4: return sqlitBTree;
    case 5: return sqlitContent;
    default: return sqlitOther;
    }
}

// An unknown rule becomes "no action", the same result LoadForeignKeys gets for a NULL rule, since
// it passes SQL_NO_ACTION as the fallback.
TForeignKeyAction MapODBCRuleAction(int rule)
{
    switch (rule) {
    case SQL_CASCADE: return fkaCascade;
    case SQL_RESTRICT: return fkaRestrict;
    case SQL_SET_NULL: return fkaSetNull;
    case SQL_SET_DEFAULT: return fkaSetDefault;
    default: return fkaNoAction;
    }
}

// A NULL in the deferrability column arrives as 0, which is none of the three ODBC values, and so
// maps to unknown.
TForeignKeyDeferrability MapODBCDeferrability(int deferrability)
{
    switch (deferrability) {
    case SQL_INITIALLY_DEFERRED: return frdDeferred;
    case SQL_INITIALLY_IMMEDIATE: return frdImmediate;
    case SQL_NOT_DEFERRABLE: return fkaNotDeferrable;
    default: return fkaUnknown;
    }
}

// Takes at most one backquote from each end, and the two ends are independent of each other.
// Backquotes inside the name stay as they are, and a text that is a single backquote becomes
// empty.
QString StripBackquotes(const QString &text)
{
    QString result = text;
    if (result.startsWith(QLatin1Char('`')))
        result.remove(0, 1);
    if (result.endsWith(QLatin1Char('`')))
        result.chop(1);
    return result;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Catalog calls

/// One catalog call on the database's catalog statement: reads the result row by row and
/// closes the statement when it ends, also when a read raises. Values are read whole, in
/// ascending column order (what drivers without SQL_GD_ANY_ORDER require); a column the
/// driver's result does not have reads as absent.
class TCatalogResult
{
public:
    // Create the object before running the catalog function, as the loaders here do: the
    // destructor then frees the statement even when the call itself raises. The statement is
    // borrowed and must outlive this object.
    explicit TCatalogResult(TODBCStatement &statement) : m_stmt(statement) {}
    // A fresh handle for every call: the mdbtools driver keeps the previous result's columns
    // on a statement closed and used again, and then fails every read.
    ~TCatalogResult() { m_stmt.Free(); }
    // A copy would free the same statement a second time, under the reader still using it.
    TCatalogResult(const TCatalogResult &) = delete;
    TCatalogResult &operator=(const TCatalogResult &) = delete;

    /// Call after the catalog function ran.
    void Start() { m_columns = m_stmt.ColumnCount(); }
    bool Next() { return m_stmt.Fetch(); }
    // Columns count from 1. Until Start has run the count is 0, so every column reads as absent
    // and the fallbacks are returned.
    bool Has(int column) const { return column <= m_columns; }
    /// The text of a column; empty for NULL or a missing column.
    QString Text(int column)
    {
        QString value;
        if (Has(column))
            m_stmt.GetText(column, value);
        return value;
    }
    /// The integer of a column; \a fallback for NULL or a missing column.
    qint64 Int(int column, qint64 fallback = 0)
    {
        qint64 value = 0;
        if (Has(column) && m_stmt.GetInt(column, value))
            return value;
        return fallback;
    }

private:
    TODBCStatement &m_stmt;
    int m_columns = 0;
};

/// A null text (no restriction) for an empty schema, else the text.
QString OptionalName(const QString &name)
{
    // The difference matters to ODBC: an empty schema text asks for objects that have no schema,
    // whereas a null one sets no restriction.
    return name.isEmpty() ? QString() : name;
}

/// A quote character the driver reported, unless absent or blank.
QChar UsableQuote(QChar quote)
{
    // ODBC drivers report a blank as the quote character when they do not support quoted
    // identifiers; used as it is, it would put spaces around names.
    return quote.isNull() || quote.isSpace() ? QChar() : quote;
}

// One instance of each provider serves all databases. GetRefreshProvider returns their addresses,
// so they need static lifetime, and the database and owner to work on come in as arguments of
// Refresh.
const TODBCRefreshTablesProvider g_tablesProvider;
const TODBCRefreshViewsProvider g_viewsProvider;
const TODBCRefreshTableFieldsProvider g_tableFieldsProvider;
const TODBCRefreshViewFieldsProvider g_viewFieldsProvider;
const TODBCRefreshTableIndexesProvider g_tableIndexesProvider;
const TODBCRefreshTableFKProvider g_tableFKProvider;

// Serves both the table and the view provider, which differ in the type names asked for. Items are
// appended to what the collection already holds; nothing is cleared here.
void LoadObjects(TODBCDatabase *db, TCoreNamedItemCollection *collection, bool views)
{
    // System objects go to the list of their own kind: system views are views.
    const QString type = views ? QStringLiteral("VIEW") : QStringLiteral("TABLE");
    const QString systemType = views ? QStringLiteral("SYSTEM VIEW")
                                     : QStringLiteral("SYSTEM TABLE");
    // MySQL drivers list the tables of every database on the server for no catalog; the
    // connection's own database is the source.
    QString catalog;
    if (db->ServerKind() == ServerKind::MySQL)
        catalog = OptionalName(db->GetCatalogName());
    // Without a schema psqlODBC lists only the schemas on the search path (a table in any
    // other schema was never found); the pattern "%" asks every driver with schemas for all.
    const QString schema = db->Description().SchemaUsage != 0 ? QStringLiteral("%") : QString();
    TCatalogResult result(db->CatalogStatement());
    db->CatalogStatement().Tables(catalog, schema, QStringLiteral("%"),
                                  db->ShowSystemObjects ? type + u';' + systemType : type);
    result.Start();
    while (result.Next()) {
        // The columns are copied to locals from left to right before any row is skipped, which
        // keeps to the ascending read order TCatalogResult requires.
        const QString tableCatalog = result.Text(1);
        const QString tableSchema = result.Text(2);
        const QString name = result.Text(3);
        const QString tableType = result.Text(4);
        const QString remarks = result.Text(5);
        // The type filter in the call is not sufficient, since a driver may report objects of a
        // system schema as ordinary tables or views. Those are dropped here by schema, before an
        // item is made for them.
        if (!db->ShowSystemObjects && db->IsSystemSchema(tableSchema))
            continue;
        TCoreNamedItem *item = collection->Add();
        item->Catalog = tableCatalog;
        item->NameSpace = tableSchema;
        item->Name = name;
        item->System = tableType.compare(systemType, Qt::CaseInsensitive) == 0;
        item->Comment = remarks;
    }
}

// Loads the columns of a table or a view. With listOnly the fields get their names and nothing
// more; otherwise the type is worked out from the codes of the row, then from the driver's type
// list, and last by DetectFieldType.
void LoadFields(TODBCDatabase *db, TCoreNamedItem *owner, bool listOnly, TCoreFields *fields)
{
    // For this server the columns from 13 on are not read, so its fields get no default value and
    // their type rests on the data type code and the type list.
    const bool genesis = db->ServerKind() == ServerKind::Genesis;
    TCatalogResult result(db->CatalogStatement());
    // The names are patterns to the driver: escape '_' and '%' so that a table "a_b" does
    // not bring the columns of "axb"; rows of other tables are dropped below all the same.
    db->CatalogStatement().Columns(QString(), OptionalName(db->CatalogPattern(owner->NameSpace)),
                                   db->CatalogPattern(owner->Name));
    result.Start();
    while (result.Next()) {
        const QString schema = result.Text(2);
        const QString table = result.Text(3);
        const QString column = result.Text(4);
        // An empty schema or table name in the row is accepted, as not every driver fills them in.
        // Names that are given must match the owner exactly, including case.
        if ((!schema.isEmpty() && schema != owner->NameSpace)
            || (!table.isEmpty() && table != owner->Name))
            continue;
        TCoreField *field = fields->Add();
        field->Name = column;
        if (listOnly)
            continue;
        const int dataType = int(result.Int(5));
        field->TypeName = result.Text(6);
        field->Size = result.Int(7);
        field->Precision = result.Int(9);
        // NULL in this column counts as "unknown", so a field is marked NOT NULL just when the
        // driver says so outright.
        field->NotNull = result.Int(11, SQL_NULLABLE_UNKNOWN) == SQL_NO_NULLS;
        field->Comment = result.Text(12);
        // With 0 here neither the datetime nor the interval branch of MapODBCFieldType can apply,
        // so the subcode next to it has no effect until both are read from the row.
        int sqlDataType = 0;
        int dateTimeSub = 1;
        if (!genesis) {
            field->DefaultValue = result.Text(13);
            sqlDataType = int(result.Int(14));
            dateTimeSub = int(result.Int(15));
        }
        field->FieldType = MapODBCFieldType(dataType, sqlDataType, dateTimeSub, db->ServerKind());
        if (!field->TypeName.isEmpty()) {
            // The type list adds what the column row does not tell: signedness and auto-increment.
            // Its type codes are a second choice, used when the row's own codes gave no known
            // type.
            if (const TODBCTypeDef *def = db->Description().TypeDefs.FindByName(field->TypeName)) {
                if (field->FieldType == sqlftUnknown)
                    field->FieldType = MapODBCFieldType(def->DataType, def->SQLDataType,
                                                        def->DateTimeSub, db->ServerKind());
                field->Unsigned = def->Unsigned;
                field->AutoIncrement = db->Description().IsAutoIncrementType(*def);
            }
        }
        // Runs after the mapping so that it can start from the mapped type, and before AddDataType
        // so that the database's type list records the type the field ends up with.
        db->DetectFieldType(owner, field);
        if (!field->TypeName.isEmpty())
            db->DataTypes().AddDataType(field->TypeName, field->FieldType);
    }
}

/// Adds an index part so that the parts stay ordered by the server's position.
void AddIndexPart(TCoreIndex *index, const QString &column, int position, bool desc)
{
    TCoreIndexPart *part = index->Parts.AddOrdered(position);
    part->FieldName = column;
    part->Desc = desc;
    part->Index = position;
}

// Reads the key in a catalog call of its own and adds it as a separate index, then merges it with
// the indexes already loaded. LoadIndexes therefore calls this last.
void LoadPrimaryKey(TODBCDatabase *db, TCoreNamedItem *owner, TCoreIndexes *indexes)
{
    // Created at the first row, so a table without a primary key adds no empty index and skips the
    // merge.
    TCoreIndex *primaryKey = nullptr;
    {
        // The enclosing block ends the result, and frees the shared catalog statement, before the
        // merge below.
        TCatalogResult result(db->CatalogStatement());
        db->CatalogStatement().PrimaryKeys(QString(), OptionalName(owner->NameSpace),
                                           owner->Name);
        result.Start();
        while (result.Next()) {
            const QString column = result.Text(4);
            const int keySeq = int(result.Int(5));
            const QString pkName = result.Text(6);
            if (!primaryKey) {
                primaryKey = indexes->Add();
                primaryKey->Primary = true;
                primaryKey->Unique = true;
            }
            // The name comes again with each key column; an empty one does not wipe a name found
            // in an earlier row.
            if (!pkName.isEmpty())
                primaryKey->Name = pkName;
            if (!column.isEmpty())
                AddIndexPart(primaryKey, column, keySeq, false);
        }
    }
    if (primaryKey)
        MergePrimaryKeyIndex(*indexes, primaryKey);
}

void LoadIndexes(TODBCDatabase *db, TCoreNamedItem *owner, TCoreIndexes *indexes)
{
    // Parts are loaded also for a list: they come in the same rows, and the primary key is
    // matched to its index by them.
    {
        // The block around this result matters: LoadPrimaryKey below uses the same catalog
        // statement, which has to be free by then.
        TCatalogResult result(db->CatalogStatement());
        db->CatalogStatement().Statistics(QString(), OptionalName(owner->NameSpace),
                                          owner->Name, false, true);
        result.Start();
        // Rows of one index are joined by comparing with the previous name, which works because
        // SQLStatistics sorts its rows so that the columns of an index follow each other. Rows
        // (ix_a, 1), (ix_a, 2), (ix_b, 1) give two indexes, the first with two parts.
        TCoreIndex *current = nullptr;
        while (result.Next()) {
            const qint64 nonUnique = result.Int(4);
            const QString name = result.Text(6);
            const int type = int(result.Int(7));
            const int position = int(result.Int(8));
            const QString column = result.Text(9);
            const QString ascOrDesc = result.Text(10);
            const QString filter = result.Text(13);
            // SQLStatistics can mix in a row of statistics on the table itself, which has no index
            // name and describes no index.
            if (name.isEmpty())
                continue;
            if (!current || current->Name != name) {
                current = indexes->Add();
                current->Name = name;
                current->FilterCondition = filter;
                current->IndexType = MapODBCIndexType(type);
                current->Unique = nonUnique == 0;
            }
            // A part without a column name, as for some expression indexes, is left out while the
            // index itself stays. Anything but "D", NULL included, counts as ascending.
            if (!column.isEmpty())
                AddIndexPart(current, column, position, ascOrDesc == QLatin1String("D"));
        }
    }
    LoadPrimaryKey(db, owner, indexes);
}

// The owner goes into the last two arguments, the referencing side, and the referenced side is
// left open. The result is thus the keys this table has, not the keys of other tables that point
// to it.
void LoadForeignKeys(TODBCDatabase *db, TCoreNamedItem *owner, TCoreForeignKeys *keys)
{
    TCatalogResult result(db->CatalogStatement());
    db->CatalogStatement().ForeignKeys(QString(), QString(), QString(), QString(),
                                       OptionalName(owner->NameSpace), owner->Name);
    result.Start();
    // Asked once for the whole result: some drivers return fewer columns, and then the keys keep
    // their initial deferrability instead of being set to a value nobody reported.
    const bool readDeferrability = result.Has(14);
    const bool mysql = db->ServerKind() == ServerKind::MySQL;
    // For MySQL the catalog, schema and table of the referenced side lose their backquotes; other
    // servers' names pass unchanged.
    auto side = [&](const QString &text) { return mysql ? StripBackquotes(text) : text; };
    TCoreForeignKey *current = nullptr;
    QString currentPkCatalog;   // to group unnamed keys
    while (result.Next()) {
        const QString pkCatalog = side(result.Text(1));
        const QString pkSchema = side(result.Text(2));
        const QString pkTable = side(result.Text(3));
        const QString pkColumn = result.Text(4);
        const QString fkColumn = db->UnquoteName(result.Text(8));
        const int keySeq = int(result.Int(9));
        const int updateRule = int(result.Int(10, SQL_NO_ACTION));
        const int deleteRule = int(result.Int(11, SQL_NO_ACTION));
        QString name = db->UnquoteName(result.Text(12));
        const QString pkName = db->UnquoteName(result.Text(13));
        const int deferrability = readDeferrability ? int(result.Int(14)) : 0;
        // A key without a name (drivers of servers that do not name keys give none, or the
        // text "NULL") is told apart by its referenced table and its first column.
        if (name == QLatin1String("NULL"))
            name.clear();
        // Named keys change when the name changes. Unnamed ones start anew at key sequence 1 or at
        // another referenced table, so unnamed rows with sequences 1, 2, 1 that all refer to the
        // same table give two keys, the first with two columns.
        const bool startsNew =
            !current || current->Name != name
            || (name.isEmpty()
                && (keySeq == 1 || current->ForeignTableName != pkTable
                    || current->ForeignTableSchema != pkSchema
                    || currentPkCatalog != pkCatalog));
        if (startsNew) {
            current = keys->Add();
            current->Name = name;
            currentPkCatalog = pkCatalog;
            // The catalog is recorded just when it differs from the connection's own, ignoring
            // case, so a reference within the same database carries no catalog name.
            if (pkCatalog.compare(db->GetCatalogName(), Qt::CaseInsensitive) != 0)
                current->ForeignTableCatalog = pkCatalog;
            current->ForeignTableSchema = pkSchema;
            current->ForeignTableName = pkTable;
        }
        if (!fkColumn.isEmpty() && !current->KeyColumns.contains(fkColumn))
            current->KeyColumns << fkColumn;
        if (!pkColumn.isEmpty() && !current->ForeignKeyColumns.contains(pkColumn))
            current->ForeignKeyColumns << pkColumn;
        current->ForeignPKName = pkName;
        current->DeleteAction = MapODBCRuleAction(deleteRule);
        current->UpdateAction = MapODBCRuleAction(updateRule);
        if (readDeferrability)
            current->Deferrability = MapODBCDeferrability(deferrability);
    }
}

/// Reads the [ODBC] section of a file DSN (keys upper-cased).
QList<QPair<QString, QString>> ReadFileDSN(const QString &path)
{
    // A file that cannot be opened gives an empty list, not an error; ConnectionAttributes then
    // reports that the data source names no driver.
    QList<QPair<QString, QString>> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        // Trimming also removes the carriage return that a file with Windows line ends leaves
        // after the split at line feeds.
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Each section header switches reading on or off, so keys of other sections, and those
            // before the first header, are ignored.
            inSection = line.compare(QLatin1String("[ODBC]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first '=' divides key and value, so a value may hold further ones: "Option=a=b"
        // gives OPTION with "a=b". Lines with no '=' or with nothing before it are skipped, as are
        // comments.
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq <= 0 || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        keys.append({line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed()});
    }
    return keys;
}

/// The value as the file holds it: a braced value loses its braces and doubled '}'.
QString UnbraceValue(const QString &value)
{
    if (value.size() < 2 || !value.startsWith(u'{') || !value.endsWith(u'}'))
        return value;
    // Braces are the connection string's way to quote a value, with '}' doubled inside. "{a}}b}"
    // loses its outer pair, leaving "a}}b", and becomes "a}b".
    QString inner = value.mid(1, value.size() - 2);
    return inner.replace(QStringLiteral("}}"), QStringLiteral("}"));
}

/// The attributes of a file DSN. The driver manager's own reading of a file DSN joins the
/// values into the connection string as they are, so a value holding ';' would be cut and
/// the rest read as further attributes; read here, every value is braced where it needs.
void AddFileDSNAttributes(TODBCConnectionString &attributes, const QString &path)
{
    for (const auto &key : ReadFileDSN(path))
        attributes.Set(key.first, UnbraceValue(key.second));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tables, views and their providers

const TRefreshCollectionProvider *
TODBCTable::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // The collection is recognised by its address, not by its type: it has to be the very member
    // of this table. Any other collection gets nullptr.
    if (collection == &Fields())
        return &g_tableFieldsProvider;
    if (collection == &Indexes())
        return &g_tableIndexesProvider;
    if (collection == &ForeignKeys())
        return &g_tableFKProvider;
    return nullptr;
}

const TRefreshCollectionProvider *
TODBCView::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    return collection == &Fields() ? &g_viewFieldsProvider : nullptr;
}

// Like the providers below, this does nothing when the database is of another kind or the
// collection is not the one it is meant for, so a mismatched call leaves the collection untouched.
void TODBCRefreshTablesProvider::Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                                         TCoreNamedItemCollection *collection) const
{
    auto *db = dynamic_cast<TODBCDatabase *>(database);
    if (db && collection == &db->Tables())
        LoadObjects(db, collection, false);
}

void TODBCRefreshViewsProvider::Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                                        TCoreNamedItemCollection *collection) const
{
    auto *db = dynamic_cast<TODBCDatabase *>(database);
    if (db && collection == &db->Views())
        LoadObjects(db, collection, true);
}

void TODBCRefreshTableFieldsProvider::Refresh(TCoreDatabase *database, TCoreNamedItem *owner,
                                              bool listOnly,
                                              TCoreNamedItemCollection *collection) const
{
    auto *db = dynamic_cast<TODBCDatabase *>(database);
    auto *table = dynamic_cast<TODBCTable *>(owner);
    if (db && table && collection == &table->Fields())
        LoadFields(db, table, listOnly, &table->Fields());
}

void TODBCRefreshViewFieldsProvider::Refresh(TCoreDatabase *database, TCoreNamedItem *owner,
                                             bool listOnly,
                                             TCoreNamedItemCollection *collection) const
{
    auto *db = dynamic_cast<TODBCDatabase *>(database);
    auto *view = dynamic_cast<TODBCView *>(owner);
    if (db && view && collection == &view->Fields())
        LoadFields(db, view, listOnly, &view->Fields());
}

// Ignores the list-only flag, since LoadIndexes needs the index parts in either case.
void TODBCRefreshTableIndexesProvider::Refresh(TCoreDatabase *database, TCoreNamedItem *owner,
                                               bool, TCoreNamedItemCollection *collection) const
{
    auto *db = dynamic_cast<TODBCDatabase *>(database);
    auto *table = dynamic_cast<TODBCTable *>(owner);
    if (db && table && collection == &table->Indexes())
        LoadIndexes(db, table, &table->Indexes());
}

void TODBCRefreshTableFKProvider::Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool,
                                          TCoreNamedItemCollection *collection) const
{
    auto *db = dynamic_cast<TODBCDatabase *>(database);
    auto *table = dynamic_cast<TODBCTable *>(owner);
    if (db && table && collection == &table->ForeignKeys())
        LoadForeignKeys(db, table, &table->ForeignKeys());
}

// ---------------------------------------------------------------------------------------------
// TODBCDatabase

TODBCDatabase::TODBCDatabase(QObject *parent)
    : TCoreDatabase(parent),
      m_connection(std::make_unique<TODBCConnection>()),
      m_catalog(std::make_unique<TODBCStatement>(*m_connection)),
      m_query(std::make_unique<TODBCDataSet>(*m_connection))
{
    // The random suffix, 0 to 9999, makes equal names for the query objects of several databases
    // unlikely, though not impossible. DoDisconnect carries the name over when it replaces the
    // object.
    m_query->Name = QStringLiteral("OdbcDatabaseQuery")
                    + QString::number(QRandomGenerator::global()->bounded(10000));
}

TODBCDatabase::~TODBCDatabase()
{
    // The statements go before the connection they belong to.
    m_query.reset();
    m_catalog.reset();
    m_connection.reset();
}

bool TODBCDatabase::GetConnected() const
{
    return m_connection->Connected();
}

// Holds what the driver reported at the last connect; it survives a disconnect and is cleared when
// the next connect starts. Empty when the driver gave no answer.
QString TODBCDatabase::GetCatalogName() const
{
    return m_description.CatalogName;
}

void TODBCDatabase::CopyConnectionTo(TCoreDatabase *target) const
{
    TCoreDatabase::CopyConnectionTo(target);
    // FileDSN decides whether the copied name is read as a path or as a data source name, so an
    // ODBC target needs it too; a target of another kind gets just the base settings.
    if (auto *odbc = qobject_cast<TODBCDatabase *>(target))
        odbc->FileDSN = FileDSN;
}

std::unique_ptr<TCoreDatabase> TODBCDatabase::NewInstance() const
{
    return std::make_unique<TODBCDatabase>();
}

std::unique_ptr<TCoreTables> TODBCDatabase::CreateTables()
{
    return std::make_unique<TODBCTables>(this);
}

std::unique_ptr<TCoreViews> TODBCDatabase::CreateViews()
{
    return std::make_unique<TODBCViews>(this);
}

// Turns the settings into connection attributes without touching the connection. The name is a
// file path when FileDSN is set and otherwise goes in as the DSN; problems that can be seen
// beforehand are raised as EODBCError.
TODBCConnectionString TODBCDatabase::ConnectionAttributes() const
{
    if (m_name.trimmed().isEmpty())
        throw EODBCError(QStringLiteral("No ODBC data source is named for the connection"));
    TODBCConnectionString attributes;
    if (FileDSN) {
        if (!QFileInfo(m_name).isFile())
            throw EODBCError(
                QStringLiteral("The ODBC file data source '%1' does not exist").arg(m_name));
        AddFileDSNAttributes(attributes, m_name);
        // Checked here because an unreadable file and one without an [ODBC] section both end up
        // with no attributes, and the driver manager's own message would not mention the file.
        if (!attributes.Has(QStringLiteral("DRIVER")) && !attributes.Has(QStringLiteral("DSN")))
            throw EODBCError(QStringLiteral("The ODBC file data source '%1' names no driver")
                                 .arg(m_name));
        // A database file named relative to the file data source's own folder (wherever the
        // project naming the data source lies, and whatever the process's current folder);
        // only the attributes that are files for their driver.
        const TODBCDriverKind kind = ODBCConnectionDriverKind(attributes);
        // For other drivers the key stays empty and the attributes are left alone, because there a
        // database attribute may well be a name on a server and not a path.
        const QString fileKey = kind == TODBCDriverKind::SQLite      ? QStringLiteral("Database")
                                : kind == TODBCDriverKind::MDBTools ? QStringLiteral("DBQ")
                                                                    : QString();
        const QString file = fileKey.isEmpty() ? QString() : attributes.Value(fileKey);
        if (!file.isEmpty() && QFileInfo(file).isRelative()) {
            const QString dsn = QFileInfo(m_name).isRelative() && !FileFolder.isEmpty()
                                    ? QDir(FileFolder).filePath(m_name)
                                    : m_name;
            // With the data source at /data/dsn/src.dsn, a database file "../x.db" becomes
            // /data/x.db. An absolute file name does not get here and stays as written.
            attributes.Set(fileKey,
                           QDir::cleanPath(QDir(QFileInfo(dsn).absolutePath()).filePath(file)));
        }
    } else {
        attributes.Set(QStringLiteral("DSN"), m_name);
    }
    // An empty login keeps what a file DSN says.
    if (!Login.isEmpty())
        attributes.Set(QStringLiteral("UID"), Login);
    // Login and password are set after the file's attributes, so that values given for the
    // connection take precedence over those in the file.
    if (!Password.isEmpty())
        attributes.Set(QStringLiteral("PWD"), Password);
    return attributes;
}

bool TODBCDatabase::DoConnect()
{
    // Built before the disconnect: a missing name or file raises here, while an existing
    // connection and its description are still intact.
    const TODBCConnectionString attributes = ConnectionAttributes();
    DoDisconnect();
    m_description.Clear();

    // The login timeout has to be known to the connection before Connect, as it governs the
    // connect itself.
    m_connection->LoginTimeout = ConnectionTimeout;
    try {
        m_connection->Connect(attributes);
    } catch (const EODBCError &e) {
        if (!FileDSN)
            throw;
        // The layer names the target by DSN or driver; say which file it was.
        const QString &text = e.Message();
        // Replaces the first line of the message, which names the target, and keeps the rest from
        // the line break on, where the details follow. The SQL state and native error pass on
        // unchanged for callers that look at them.
        const qsizetype lineEnd = text.indexOf(u'\n');
        throw EODBCError(QStringLiteral("Cannot connect to the ODBC file data source '%1'")
                                 .arg(m_name)
                             + (lineEnd < 0 ? QString() : text.mid(lineEnd)),
                         e.SqlState(), e.NativeError());
    }
    // The connection is open from here on. If one of these steps raises, it is closed again, so
    // the object does not stay connected with a half-read description.
    try {
        ApplyIsolationLevel();
        ReadDescription();
        ReadTypeList();
    } catch (...) {
        DoDisconnect();
        throw;
    }
    // The kind is derived from the DBMS name, so it can be set only after ReadDescription.
    // Quoting, type mapping and the catalog calls depend on it.
    SetServerKind(ServerKindFromDBMSName(m_description.DBMSName));
    return true;
}

// Also runs at the start of DoConnect and after a failed one, so it has to work when nothing is
// connected.
bool TODBCDatabase::DoDisconnect()
{
    // Statement handles go before the connection: the driver manager frees them with it,
    // and a handle freed twice brings the process down. A data set keeps its handle after
    // ExecSQL or a failed open, so the shared one is made anew.
    const QString queryName = m_query->Name;
    // This destroys the data set that ExecuteQuery returned earlier, so a caller must not keep
    // that pointer across a disconnect or reconnect.
    m_query = std::make_unique<TODBCDataSet>(*m_connection);
    m_query->Name = queryName;
    m_catalog->Free();
    m_connection->Disconnect();
    return true;
}

// Runs before ReadDescription, so the levels the driver supports are not yet known here and the
// request is not checked against them.
void TODBCDatabase::ApplyIsolationLevel()
{
    quint32 wanted = 0;
    switch (IsolationLevel) {
    case tilReadCommitted: wanted = SQL_TXN_READ_COMMITTED; break;
    case tilRepeatableRead: wanted = SQL_TXN_REPEATABLE_READ; break;
    case tilSerializable: wanted = SQL_TXN_SERIALIZABLE; break;
    // Covers the default level and also tilUncommited, for which no request is made.
    default: return;   // the connection's own level
    }
    quint32 current = 0;
    // When the current level cannot be read, the wanted one is set anyway.
    if (m_connection->TryGetIsolation(current) && current == wanted)
        return;
    m_connection->SetIsolation(wanted);
}

// Each property is optional: one the driver does not answer keeps the value from Clear, and the
// code that uses it has its own fallback for that.
void TODBCDatabase::ReadDescription()
{
    TODBCConnection &c = *m_connection;
    QString text;
    if (c.TryGetInfoText(SQL_DBMS_NAME, text))
        m_description.DBMSName = text;
    if (c.TryGetInfoText(SQL_DATABASE_NAME, text))
        m_description.CatalogName = text;
    if (c.TryGetInfoText(SQL_IDENTIFIER_QUOTE_CHAR, text)) {
        m_description.OpenQuote = text.at(0);
        // A driver may report a pair: "[]" gives '[' to open and ']' to close. With a single
        // character the closing quote stays null and GetCloseQuote falls back to the opening one.
        if (text.size() > 1)
            m_description.CloseQuote = text.at(1);
    }
    if (c.TryGetInfoText(SQL_SEARCH_PATTERN_ESCAPE, text))
        m_description.SearchPatternEscape = text.at(0);
    quint32 bits = 0;
    if (c.TryGetInfoUInt(SQL_TXN_ISOLATION_OPTION, bits))
        m_description.IsolationOptions = bits;
    if (c.TryGetInfoUInt(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, bits))
        m_description.ForwardOnlyCursor = (bits & SQL_CA1_NEXT) != 0;
    // A value of 0 means that no statement can use schemas; LoadObjects then passes no schema
    // pattern.
    if (c.TryGetInfoUInt(SQL_SCHEMA_USAGE, bits))
        m_description.SchemaUsage = bits;
}

// Appends to the type list, relying on DoConnect to have emptied it. The entries serve LoadFields,
// which looks them up by type name.
void TODBCDatabase::ReadTypeList()
{
    TCatalogResult result(*m_catalog);
    m_catalog->GetTypeInfo(SQL_ALL_TYPES);
    result.Start();
    while (result.Next()) {
        TODBCTypeDef *def = m_description.TypeDefs.Add();
        def->Name = result.Text(1);
        def->DataType = qint16(result.Int(2));
        def->ColumnSize = result.Int(3);
        const qint64 isUnsigned = result.Int(10);
        const qint64 autoUnique = result.Int(12);
        def->SQLDataType = qint16(result.Int(16));
        def->DateTimeSub = qint16(result.Int(17));
        // The two flags are taken for the integer types alone, the other types keeping their
        // initial values. A NULL flag reads as 0 and so counts as not set.
        switch (def->DataType) {
        case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT: case SQL_BIGINT:
            def->AutoUnique = autoUnique == 1;
            def->Unsigned = isUnsigned == 1;
            break;
        default:
            break;
        }
    }
}

// Makes a name match literally where the driver expects a pattern. With '\' as the escape
// character "a_b" becomes "a\_b", and a '\' in the name is doubled.
QString TODBCDatabase::CatalogPattern(const QString &name) const
{
    const QChar escape = m_description.SearchPatternEscape;
    // Without a usable escape character the name goes out as it is and may match other tables too;
    // LoadFields drops their rows.
    if (escape.isNull() || escape.isSpace())
        return name;
    QString pattern;
    pattern.reserve(name.size() + 4);
    for (const QChar c : name) {
        if (c == u'_' || c == u'%' || c == escape)
            pattern += escape;
        pattern += c;
    }
    return pattern;
}

// ODBC has no call to begin a transaction: with autocommit off, the next statement starts one. A
// second call while one is open changes nothing, so transactions do not nest.
void TODBCDatabase::StartTransaction()
{
    if (!InTransaction())
        m_connection->SetAutoCommit(false);
}

void TODBCDatabase::Commit()
{
    m_connection->EndTransaction(true);
    // Back to autocommit, so that InTransaction tells the truth after the end.
    if (InTransaction())
        m_connection->SetAutoCommit(true);
}

// If EndTransaction raises, autocommit stays off and InTransaction still reports an open
// transaction; the same holds for Commit.
void TODBCDatabase::Rollback()
{
    m_connection->EndTransaction(false);
    if (InTransaction())
        m_connection->SetAutoCommit(true);
}

// There is no separate flag: being connected with autocommit off is what counts as a transaction,
// so code that switches autocommit itself changes this answer.
bool TODBCDatabase::InTransaction() const
{
    return m_connection->Connected() && !m_connection->AutoCommit();
}

// Answers from the bits read at connect time. Before the first connect they hold no levels, and
// the default level alone is reported as supported.
bool TODBCDatabase::SupportsIsolationLevel(TTransactionIsolationLevel level) const
{
    const quint32 bits = m_description.IsolationOptions;
    switch (level) {
    case tilDefault: return true;
    case tilUncommited: return (bits & SQL_TXN_READ_UNCOMMITTED) != 0;
    case tilReadCommitted: return (bits & SQL_TXN_READ_COMMITTED) != 0;
    case tilRepeatableRead: return (bits & SQL_TXN_REPEATABLE_READ) != 0;
    case tilSerializable: return (bits & SQL_TXN_SERIALIZABLE) != 0;
    }
    return false;
}

bool TODBCDatabase::SupportsForwardOnlyCursor() const
{
    return m_description.ForwardOnlyCursor || TCoreDatabase::SupportsForwardOnlyCursor();
}

// Runs on the one data set this object keeps and owns. The result is valid until the next call or
// a disconnect, and the caller must not delete it; CreateQuery is the way to have several results
// open.
TDataSet *TODBCDatabase::ExecuteQuery(const QString &sql, TQueryFlags flags)
{
    // The previous result is closed before the flags and the text change, since the same data set
    // is used again.
    if (m_query->Active())
        m_query->Close();
    m_query->SetQueryFlags(int(flags));
    m_query->SetSQL(sql);
    if (flags & qfNoResultSet)
        m_query->ExecSQL();
    else
        m_query->Open();
    return m_query.get();
}

// The caller owns the data set and has to open it. It runs on this object's connection, so it must
// be gone before the database disconnects or is destroyed.
std::unique_ptr<TDataSet> TODBCDatabase::CreateQuery(const QString &sql, TQueryFlags flags)
{
    auto query = std::make_unique<TODBCDataSet>(*m_connection);
    query->SetQueryFlags(int(flags));
    query->Name = QStringLiteral("ODBCDataSet");
    query->SetSQL(sql);
    return query;
}

// The base class's quote for the server kind comes first and the driver's report second; for
// Informix the driver's report alone decides. A null result means that names cannot be quoted.
QChar TODBCDatabase::GetOpenQuote() const
{
    if (ServerKind() != ServerKind::Informix) {
        const QChar inherited = TCoreDatabase::GetOpenQuote();
        if (!inherited.isNull())
            return inherited;
    }
    return UsableQuote(m_description.OpenQuote);
}

QChar TODBCDatabase::GetCloseQuote() const
{
    if (ServerKind() == ServerKind::Informix)
        return GetOpenQuote();
    const QChar inherited = TCoreDatabase::GetCloseQuote();
    if (!inherited.isNull())
        return inherited;
    const QChar close = UsableQuote(m_description.CloseQuote);
    // Most drivers report one character for both ends, so a missing closing quote means the same
    // as the opening one.
    return close.isNull() ? UsableQuote(m_description.OpenQuote) : close;
}

const TRefreshCollectionProvider *
TODBCDatabase::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // The cast is needed to reach the accessors from a const method; the collections are merely
    // compared by address.
    auto *self = const_cast<TODBCDatabase *>(this);
    if (collection == &self->Tables())
        return &g_tablesProvider;
    if (collection == &self->Views())
        return &g_viewsProvider;
    return nullptr;
}

// ---- Export SQL ----

QString TODBCDatabase::GetExportTableAlias(const QString &objectName) const
{
    // Oracle needs a table alias to call a method on an XML column. The alias must differ from the
    // table's own name, so a table "t" gets "t1".
    if (ServerKind() != ServerKind::Oracle)
        return QString();
    return objectName == QLatin1String("t") ? QStringLiteral("t1") : QStringLiteral("t");
}

QString TODBCDatabase::GetExportColumnExpr(const TCoreField &field, const QString &alias) const
{
    QString expr = TCoreDatabase::GetExportColumnExpr(field, alias);
    // With the alias t, an XML column DOC is selected as t.DOC.getclobval() and an interval column
    // SPAN as to_char(t.SPAN), with the names quoted as the base class returns them.
    if (ServerKind() == ServerKind::Oracle) {
        // The driver fetches neither XMLType nor interval values: their text is selected.
        expr = alias + QLatin1Char('.') + expr;
        if (field.FieldType == sqlftXml)
            expr += QStringLiteral(".getclobval()");
        else if (field.FieldType >= sqlftIntervalMonth
                 && field.FieldType <= sqlftIntervalMinuteToSecond)
            expr = QStringLiteral("to_char(%1)").arg(expr);
    } else if (ServerKind() == ServerKind::SqlServer && field.FieldType == sqlftXml) {
        expr = QStringLiteral("cast(%1 as nvarchar(max))").arg(expr);
    }
    return expr;
}

// ---- Registration ----

namespace {

// Factory for both registered kinds. The connection kind sets FileDSN, which tells
// ConnectionAttributes how to read the name; nothing is opened here.
std::unique_ptr<TCoreDatabase> CreateODBCDatabase(const TDatabaseConnectionInfo &info)
{
    auto database = std::make_unique<TODBCDatabase>();
    database->FileDSN = info.FindConnectionKind() == ckODBCFileDSN;
    database->SetName(info.DBName);
    database->Login = info.Login;
    database->Password = info.PlainPassword();
    database->ConnectionTimeout = info.ConnectTimeout;
    database->CommandTimeout = info.CommandTimeout;
    return database;
}

} // namespace

// Both kinds share the factory and even the caption, so Kind or Name must be used to tell them
// apart. DBNameIsFile marks the kind whose database name is a path to a .dsn file.
void RegisterODBCSourceDatabases()
{
    RegisterSourceDatabaseKind({.Kind = ckODBC,
                                .Name = QStringLiteral("ODBC"),
                                .Caption = QStringLiteral("ODBC Driver"),
                                .Factory = CreateODBCDatabase});
    RegisterSourceDatabaseKind({.Kind = ckODBCFileDSN,
                                .Name = QStringLiteral("ODBCFileDSN"),
                                .Caption = QStringLiteral("ODBC Driver"),
                                .Factory = CreateODBCDatabase,
                                .DBNameIsFile = true});
}
