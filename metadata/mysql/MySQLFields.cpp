/*
 * Models the columns of MySQL tables and views: reads them from SHOW FULL COLUMNS, parses the type
 * text into type, size, precision, value list and flags, and writes column definitions and ALTER
 * TABLE statements from those parts. ReadColumnRow serves both the load of a collection and the
 * refresh of one field. In the other direction GetCreateSQL builds the definition that GetAlterSQL
 * puts into its ADD, CHANGE and MODIFY clauses. The type predicates at the top decide which
 * dimensions, flags and defaults a type may carry, so a new type has to be entered in the tables
 * and checked against each of them.
 */
#include "metadata/mysql/MySQLFields.h"

#include "core/meta/DataSet.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLViews.h"

namespace Meta {

namespace {

// Indexed by the value of TMyFieldType, so the order must follow the enumeration. MyFieldTypeName
// has the count of 30 written into its range check; a longer table needs that number raised too.
const char *const kKeywords[] = {
    "TINYINT", "SMALLINT", "MEDIUMINT", "INTEGER", "BIGINT", "FLOAT", "DOUBLE", "DECIMAL",
    "DATE", "DATETIME", "TIMESTAMP", "TIME", "YEAR", "CHAR", "VARCHAR", "TINYBLOB", "BLOB",
    "MEDIUMBLOB", "LONGBLOB", "TINYTEXT", "TEXT", "MEDIUMTEXT", "LONGTEXT", "ENUM", "SET",
    "GEOMETRY", "BINARY", "VARBINARY", "BIT", "BOOLEAN"};

struct TPrefix
{
    // Lower case, since MyFieldTypeFromName lowers the type text before it compares.
    const char *Prefix;
    TMyFieldType Type;
};

// Tested in this order, the first prefix the type text begins with winning ("tinyint" before
// "int", "datetime" before "date", "varchar" before "char", "varbinary" before "binary").
const TPrefix kPrefixes[] = {
    {"enum", myftEnum}, {"set", myftSet}, {"tinyint", myftTinyInt},
    {"smallint", myftSmallInt}, {"mediumint", myftMediumInt}, {"bigint", myftBigInt},
    {"int", myftInteger}, {"float", myftFloat}, {"double", myftDouble},
    {"decimal", myftDecimal}, {"numeric", myftDecimal}, {"datetime", myftDateTime},
    {"date", myftDate}, {"timestamp", myftTimestamp}, {"time", myftTime}, {"year", myftYear},
    {"varchar", myftVarChar}, {"char", myftChar}, {"tinyblob", myftTinyBlob},
    {"mediumblob", myftMediumBlob}, {"longblob", myftLongBlob}, {"blob", myftBlob},
    {"tinytext", myftTinyText}, {"mediumtext", myftMediumText}, {"longtext", myftLongText},
    {"text", myftText}, {"geometry", myftGeometry}, {"varbinary", myftVarBinary},
    {"binary", myftBinary}, {"bit", myftBit}, {"bool", myftBoolean}};

// Relies on the integer types standing side by side in the enumeration; a type inserted between
// them would count as an integer here.
bool IsIntegerType(TMyFieldType t)
{
    return t >= myftTinyInt && t <= myftBigInt;
}

// Covers the BLOB and TEXT types together, again as one unbroken range of the enumeration.
bool IsLobType(TMyFieldType t)
{
    return t >= myftTinyBlob && t <= myftLongText;
}

bool IsDateTimeType(TMyFieldType t)
{
    return t == myftDateTime || t == myftTimestamp;
}

/// A default that is an expression of the server, written without quotes.
bool IsDefaultExpression(const QString &value)
{
    // GetCreateSQL asks this for DATETIME and TIMESTAMP only. The contains test also catches forms
    // with more text, such as "CURRENT_TIMESTAMP(6)" or one with an ON UPDATE part.
    const QString v = value.trimmed().toLower();
    return v.contains(u"current_timestamp") || v.startsWith(u"now(") || v == u"null"
           || v == u"0" || v.startsWith(u"localtime");
}

QString ParentName(const TMyField &field)
{
    const TMetaObject *parent = field.GetParentObject();
    return parent ? parent->GetName() : QString();
}

} // namespace

// Marks a default of NULL with a string of one zero character. Its length is 1, so it differs from
// the empty string, which means that no default is set.
QString MyNullDefault()
{
    return QString(QChar(0));
}

// Only the low seven bits count: 0x83 is masked to 3 and gives INTEGER. Masking also makes a
// negative number positive, so -1 becomes 127 and gives UNKNOWN.
QString MyFieldTypeName(int type)
{
    const int t = type & 0x7F;
    return t >= 0 && t < 30 ? QString::fromLatin1(kKeywords[t]) : QStringLiteral("UNKNOWN");
}

// Looks at the beginning of the text only, so dimensions and attributes do not matter: "int(10)
// unsigned" gives myftInteger. A type without a matching prefix, such as "uuid", gives
// myftUnknown, and its native text is then used for the definition.
TMyFieldType MyFieldTypeFromName(const QString &typeText)
{
    const QString t = typeText.trimmed().toLower();
    for (const TPrefix &p : kPrefixes)
        if (t.startsWith(QLatin1String(p.Prefix)))
            return p.Type;
    return myftUnknown;
}

bool HasPrecision(TMyFieldType type)
{
    return type == myftFloat || type == myftDouble || type == myftDecimal;
}

bool HasValueList(TMyFieldType type)
{
    return type == myftEnum || type == myftSet;
}

bool IsCharType(TMyFieldType type)
{
    return type == myftChar || type == myftVarChar;
}

// The types that GetCreateSQL gives a COLLATE clause. The range begins behind the BLOB types,
// which have no character set.
bool IsCharacterType(TMyFieldType type)
{
    return IsCharType(type) || (type >= myftTinyText && type <= myftLongText);
}

bool HasLength(TMyFieldType type, const TMyDatabase *database)
{
    if (IsIntegerType(type))
        return true;
    switch (type) {
    case myftTimestamp: case myftYear: case myftChar: case myftVarChar: case myftBinary:
    case myftVarBinary: case myftTime: case myftDateTime:
        return true;
    case myftBit:
        // Without a database the server is taken to support a BIT length.
        return !database || database->SupportsBitLength();
    default:
        return false;
    }
}

// True for types whose dimension may be left out, where UseDimension decides whether it is
// written. For the others, such as VARCHAR, GetCreateSQL ignores UseDimension and writes a size
// whenever it is above 0.
bool HasOptionalDimension(TMyFieldType type, const TMyDatabase *database)
{
    if (IsIntegerType(type) || HasPrecision(type))
        return true;
    switch (type) {
    case myftTimestamp: case myftTime: case myftDateTime:
        return true;
    case myftBit:
        return !database || database->SupportsBitLength();
    default:
        return false;
    }
}

QString MyTypeDeclaration(const TMyDatabase *database, TMyFieldType type, int size,
                          const QString &values, int precision)
{
    const QString keyword = MyFieldTypeName(type);
    // The pair comes before the single length: DECIMAL with size 10 and precision 2 gives
    // DECIMAL(10,2). Size 0 means no dimension and leaves the bare keyword.
    if (HasPrecision(type) && size != 0)
        return QStringLiteral("%1(%2,%3)").arg(keyword).arg(size).arg(precision);
    if (HasLength(type, database) && size != 0)
        return QStringLiteral("%1(%2)").arg(keyword).arg(size);
    if (HasValueList(type) && !values.isEmpty())
        return QStringLiteral("%1(%2)").arg(keyword, values);
    return keyword;
}

QString ExtractValueList(const QString &typeText)
{
    // The lowered copy serves the test only; the list is cut from the original text, as the case
    // of the values matters. The brackets stay in the result: "enum('a','B')" gives "('a','B')".
    const QString lower = typeText.toLower();
    if (!lower.startsWith(u"enum") && !lower.startsWith(u"set"))
        return QString();
    const qsizetype open = typeText.indexOf(u'(');
    return open < 0 ? QString() : typeText.mid(open);
}

void ParseTypeDimensions(const QString &typeText, int &size, int &precision,
                         bool &hasParenthesis)
{
    size = precision = 0;
    const qsizetype open = typeText.indexOf(u'(');
    hasParenthesis = open >= 0;
    if (!hasParenthesis)
        return;
    // Digits go to the size until the first comma and to the precision after it. For
    // "decimal(10,2) unsigned" the size grows 1, 10, the precision becomes 2, and the closing
    // bracket ends the loop. For an ENUM the first quote ends it at once, leaving both at 0 with
    // hasParenthesis true.
    int *target = &size;
    for (qsizetype i = open + 1; i < typeText.size(); ++i) {
        const QChar c = typeText.at(i);
        if (c.isDigit())
            *target = *target * 10 + c.digitValue();
        else if (c == u',' && target == &size)
            target = &precision;
        else if (c != u' ')
            break;
    }
}

qint64 BitValueToInt64(const QByteArray &bytes)
{
    // The first byte is the highest: bytes 1 and 2 give 1 * 256 + 2 = 258. The cast to unsigned
    // char keeps a byte above 127 from being sign-extended over the bits already gathered. No
    // bytes give 0.
    quint64 v = 0;
    for (const char b : bytes)
        v = (v << 8) | static_cast<unsigned char>(b);
    return qint64(v);
}

// ---- TMyField ----

void TMyField::SetFlags(TMyFieldFlags value)
{
    if (value == m_flags)
        return;
    m_flags = value;
    // A column that becomes NOT NULL cannot keep NULL as its default, so the marker gives way to
    // no default.
    if (m_flags.Has(myffNotNull) && m_defaultValue == MyNullDefault())
        m_defaultValue.clear();
    Modify(mkPropertyChanged);
}

void TMyField::SetFieldType(TMyFieldType value)
{
    if (value == m_fieldType)
        return;
    m_fieldType = value;
    // Resets the choice to what suits the new type. Changing VARCHAR to DATETIME turns it off, so
    // the size left from the old type is not written as a DATETIME precision.
    UseDimension = IsIntegerType(value) || HasPrecision(value) || value == myftTimestamp
                   || IsCharType(value) || HasValueList(value);
    Modify(mkPropertyChanged);
}

void TMyField::SetDefaultValue(const QString &value)
{
    if (value == m_defaultValue)
        return;
    m_defaultValue = value;
    Modify(mkPropertyChanged);
}

void TMyField::SetValues(const QString &value)
{
    if (value == m_values)
        return;
    m_values = value;
    Modify(mkPropertyChanged);
}

void TMyField::SetCollation(const QString &value)
{
    if (value == m_collation)
        return;
    m_collation = value;
    Modify(mkPropertyChanged);
}

void TMyField::SetComment(const QString &value)
{
    if (value == Comment)
        return;
    TMetaField::SetComment(value);
    // The comment is part of the column definition, so it counts as a property change and reaches
    // the server through MODIFY COLUMN.
    Modify(mkPropertyChanged);
}

// Gives the values without brackets and quotes, joined by commas: "('a', 'it''s')" becomes
// "a,it's".
QString TMyField::GetPureValues() const
{
    QString v = m_values;
    const qsizetype close = v.indexOf(u')');
    if (v.startsWith(u'(') && close == v.size() - 1)
        v = v.mid(1, v.size() - 2);
    QStringList out;
    for (QString piece : v.split(u',')) {
        piece = piece.trimmed();
        if (piece.size() >= 2 && piece.startsWith(u'\'') && piece.endsWith(u'\''))
            piece = piece.mid(1, piece.size() - 2).replace(QStringLiteral("''"),
                                                           QStringLiteral("'"));
        out << piece.trimmed();
    }
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join(u',');
}

// GetCreateSQL asks this before it writes an attribute, so a flag left over from an earlier type,
// such as UNSIGNED on a column that is now a DATE, does not reach the statement.
bool TMyField::AllowsFlag(TMyFieldFlag flag) const
{
    if (int(flag) > 15)
        return false;
    const TMyDatabase *db = GetMyDatabase();
    // Where the server supports unsigned FLOAT, DOUBLE and DECIMAL, these take the same flags as
    // the integers; elsewhere they fall to the shorter list below.
    const bool numeric = IsIntegerType(m_fieldType)
                         || (HasPrecision(m_fieldType) && db && db->SupportsUnsignedFloat());
    if (numeric)
        return flag == myffAutoIncrement || flag == myffNotNull || flag == myffUnsigned
               || flag == myffZeroFill || flag == myffPriKey || flag == myffUnique;
    if (HasPrecision(m_fieldType))
        return flag == myffNotNull || flag == myffZeroFill || flag == myffPriKey
               || flag == myffUnique;
    switch (m_fieldType) {
    case myftDate: case myftDateTime: case myftTimestamp: case myftTime: case myftYear:
        return flag == myffNotNull || flag == myffPriKey || flag == myffUnique;
    case myftChar: case myftVarChar:
        return flag == myffBinary || flag == myffNotNull || flag == myffPriKey
               || flag == myffUnique;
    default:
        return flag == myffNotNull;
    }
}

QString TMyField::GetTypeText() const
{
    if (!NativeType.isEmpty())
        return NativeType;
    return MyTypeDeclaration(GetMyDatabase(), m_fieldType, Size, m_values, Precision);
}

void TMyField::Assign(const TMetaNamedItem &source)
{
    // The fields are copied directly, without the setters, so no change is recorded for them here.
    // A source of another type goes to the base class alone.
    if (const auto *f = dynamic_cast<const TMyField *>(&source)) {
        m_flags = f->m_flags;
        m_fieldType = f->m_fieldType;
        m_defaultValue = f->m_defaultValue;
        m_values = f->m_values;
        NativeType = f->NativeType;
        m_collation = f->m_collation;
    }
    TMetaField::Assign(source);
}

// Builds the definition from the name, type, attributes, default and comment. Wherever the text
// depends on the server version, a missing database means the clause is left out.
QString TMyField::GetCreateSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    QString s = QuoteMyName(GetName(), db) + u' ';
    if (m_fieldType == myftUnknown) {
        // A type this library does not know (uuid, inet6, point): its own text, whole.
        s += NativeType.isEmpty() ? GetTypeName() : NativeType;
    } else {
        s += GetTypeName();
        // A size of 0 is no dimension ("FLOAT(0,0)" would be refused by the server).
        if (!(HasOptionalDimension(m_fieldType, db) && !UseDimension)) {
            // An ENUM or SET has no length, so it reaches the last branch; its stored list already
            // has the brackets.
            if (HasPrecision(m_fieldType) && Size > 0)
                s += QStringLiteral("(%1,%2)").arg(Size).arg(Precision);
            else if (HasLength(m_fieldType, db) && Size > 0)
                s += QStringLiteral("(%1)").arg(Size);
            else if (HasValueList(m_fieldType))
                s += m_values;
        }
    }
    if (IsCharacterType(m_fieldType) && !m_collation.isEmpty() && db
        && db->SupportsColumnCollation())
        s += QStringLiteral(" COLLATE ") + m_collation;
    if (m_flags.Has(myffBinary) && AllowsFlag(myffBinary) && db && db->SupportsColumnBinary())
        s += QStringLiteral(" BINARY");
    // UNSIGNED and ZEROFILL belong to the data type in the server's grammar, so they must stand
    // before NOT NULL and DEFAULT.
    if (m_flags.Has(myffUnsigned) && AllowsFlag(myffUnsigned))
        s += QStringLiteral(" UNSIGNED");
    if (m_flags.Has(myffZeroFill) && AllowsFlag(myffZeroFill))
        s += QStringLiteral(" ZEROFILL");
    if (m_flags.Has(myffNotNull) && AllowsFlag(myffNotNull))
        s += QStringLiteral(" NOT NULL");
    // MySQL refuses a literal default on BLOB and TEXT columns, so these get no DEFAULT clause;
    // neither does an unknown type.
    if (!IsLobType(m_fieldType) && m_fieldType != myftUnknown) {
        const QString &v = m_defaultValue;
        if (v.isEmpty() || v == MyNullDefault()) {
            // A NOT NULL column gets no clause here, because the server rejects NOT NULL together
            // with DEFAULT NULL.
            if (!m_flags.Has(myffNotNull))
                s += QStringLiteral(" DEFAULT NULL");
        } else if (v == u"''" && IsCharType(m_fieldType)) {
            // Two quote characters stand for a default that is the empty string, since an empty
            // field already means no default. ReadColumnRow stores it in this form.
            s += QStringLiteral(" DEFAULT ''");
        } else if (m_fieldType == myftBit) {
            // The default of a BIT column is kept as a decimal number and must stay unquoted: the
            // server would take '5' as the character's byte, 53, not as the number 5.
            s += QStringLiteral(" DEFAULT ") + v;
        } else if (IsDateTimeType(m_fieldType) && IsDefaultExpression(v)) {
            // In quotes, CURRENT_TIMESTAMP would be read as a date text and refused.
            s += QStringLiteral(" DEFAULT ") + v;
        } else {
            s += QStringLiteral(" DEFAULT ")
                 + (db ? db->QuoteLiteral(v) : u'\'' + EscapeMyString(v) + u'\'');
        }
    }
    if (m_flags.Has(myffAutoIncrement) && AllowsFlag(myffAutoIncrement))
        s += QStringLiteral(" AUTO_INCREMENT");
    if (m_flags.Has(myffUnique) && AllowsFlag(myffUnique))
        s += QStringLiteral(" UNIQUE");
    if (m_flags.Has(myffPriKey) && AllowsFlag(myffPriKey))
        s += QStringLiteral(" PRIMARY KEY");
    if (db && db->SupportsColumnComment() && !Comment.isEmpty())
        s += QStringLiteral(" COMMENT ") + db->QuoteLiteral(Comment);
    return s;
}

// Turns the entries of ModifyList into ALTER TABLE statements, in the order in which they were
// recorded. Without a parent or a database the result is empty.
QString TMyField::GetAlterSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    const TMetaObject *parent = GetParentObject();
    if (!parent || !db)
        return QString();
    const QString table = QuoteMyName(parent->GetName(), db);
    auto statement = [&](const QString &clause) {
        // Both texts go in with one arg call, so a "%1" inside a default or a comment is not taken
        // for a placeholder.
        return QStringLiteral("ALTER TABLE %1 %2;").arg(table, clause);
    };
    // With no recorded change the column is written again as it stands.
    if (ModifyList.Count() == 0)
        return statement(QStringLiteral("MODIFY COLUMN ") + GetCreateSQL());
    QStringList out;
    bool renamed = false;
    for (int i = 0; i < ModifyList.Count(); ++i) {
        const TModifyItem &m = ModifyList.Item(i);
        QString piece;
        switch (m.Kind) {
        case mkCreated: {
            QString clause = QStringLiteral("ADD COLUMN ") + GetCreateSQL();
            const auto *fields = dynamic_cast<const TMyFields *>(GetCollection());
            const int index = Index();
            if (fields && fields->Count() > 1) {
                // ADD COLUMN appends by itself, so the last column needs no position. With columns
                // a, b, c, a new a gets FIRST, a new b gets AFTER a, and a new c gets nothing.
                if (index == 0)
                    clause += QStringLiteral(" FIRST");
                else if (index < fields->Count() - 1)
                    clause += QStringLiteral(" AFTER ")
                              + QuoteMyName(fields->GetItem(index - 1)->GetName(), db);
            }
            piece = statement(clause);
            break;
        }
        case mkDropped:
            piece = statement(QStringLiteral("DROP COLUMN ") + QuoteMyName(GetName(), db));
            break;
        case mkRenamed:
            renamed = true;
            // The entry's text is the name the server still knows; the new name comes at the head
            // of the definition.
            piece = statement(QStringLiteral("CHANGE COLUMN %1 %2")
                                  .arg(QuoteMyName(m.Text, db), GetCreateSQL()));
            break;
        case mkPropertyChanged:
            // A CHANGE COLUMN written earlier in this loop already carries the full definition, so
            // MODIFY would only repeat it.
            if (!renamed)
                piece = statement(QStringLiteral("MODIFY COLUMN ") + GetCreateSQL());
            break;
        case mkChildDropped:
            // The entry holds a finished statement, taken over unchanged.
            piece = m.Text;
            break;
        default:
            break;
        }
        out << piece;
    }
    // Statements separated by CR LF; kinds that add nothing leave their separator.
    return out.join(QStringLiteral("\r\n"));
}

// The script is built from ModifyList and run before the base class takes over. If ExecScript
// throws, the base step is not reached.
void TMyField::ApplyChanges()
{
    if (TMyDatabase *db = GetMyDatabase())
        db->ExecScript(GetAlterSQL());
    TMetaField::ApplyChanges();
}

void TMyField::DoRefresh()
{
    TMetaField::DoRefresh();
    TMyDatabase *db = GetMyDatabase();
    const TMetaObject *parent = GetParentObject();
    if (!db || !db->GetConnected() || !parent
        || !(dynamic_cast<const TMyTable *>(parent) || dynamic_cast<const TMyView *>(parent)))
        return;
    // LIKE matches patterns: the name is escaped, and only the column of exactly this name is
    // read (a column c_1 must not take the values of cx1).
    const QString sql = QStringLiteral("SHOW FULL COLUMNS FROM %1 LIKE %2;")
                            .arg(QuoteMyName(parent->GetName(), db), db->LikeLiteral(GetName()));
    bool found = false;
    ForEachRow(db, sql, [&](TDataSet &row) {
        // The comparison is case-sensitive, and once a row has been read, later ones are passed
        // over.
        if (!found && row.FieldByName(QStringLiteral("Field"))->AsString() == GetName()) {
            ReadColumnRow(row);
            found = true;
        }
    });
    if (!found)
        throw EMySQLMetaRefreshFail(ParentName(*this) + u'.' + GetName(), db->GetName());
}

// Sets every value from one row, directly and without the setters, so that reading marks no
// change. A row with Type "int(10) unsigned", Null "NO" and Key "PRI" gives myftInteger, size 10
// and the flags unsigned, not null and primary key.
void TMyField::ReadColumnRow(TDataSet &row)
{
    const TMyDatabase *db = GetMyDatabase();
    const QString type = row.FieldByName(QStringLiteral("Type"))->AsString().trimmed();
    m_fieldType = MyFieldTypeFromName(type);
    NativeType = type;
    m_values = ExtractValueList(type);
    bool parenthesis = false;
    ParseTypeDimensions(type, Size, Precision, parenthesis);
    // Remembers whether the server showed a dimension, so that a plain "int" is written back
    // without one.
    UseDimension = parenthesis;
    // Cleared first, as the lines below only add flags.
    m_flags = TMyFieldFlags();
    const QString lower = type.toLower();
    if (lower.contains(u" unsigned"))
        m_flags.Include(myffUnsigned);
    if (lower.contains(u" zerofill"))
        m_flags.Include(myffZeroFill);
    if (lower.contains(u" binary"))
        m_flags.Include(myffBinary);
    // Anything but YES counts as NOT NULL.
    if (row.FieldByName(QStringLiteral("Null"))->AsString().trimmed().compare(
            u"YES", Qt::CaseInsensitive) != 0)
        m_flags.Include(myffNotNull);
    // Only PRI and UNI set a flag; MUL, a column of a non-unique index, sets none.
    const QString key = row.FieldByName(QStringLiteral("Key"))->AsString().trimmed();
    if (key.compare(u"PRI", Qt::CaseInsensitive) == 0)
        m_flags.Include(myffPriKey);
    else if (key.compare(u"UNI", Qt::CaseInsensitive) == 0)
        m_flags.Include(myffUnique);
    if (row.FieldByName(QStringLiteral("Extra"))->AsString().toLower().contains(
            u"auto_increment"))
        m_flags.Include(myffAutoIncrement);
    TField *def = row.FieldByName(QStringLiteral("Default"));
    // A NULL here differs from an empty text, so it gets the marker.
    if (def->IsNull()) {
        m_defaultValue = MyNullDefault();
    } else if (m_fieldType == myftBit) {
        const QByteArray bytes = def->AsBytes();
        // MariaDB writes the default as b'101'; MySQL hands over the value's bytes.
        if (bytes.size() >= 3 && bytes.startsWith("b'") && bytes.endsWith('\'')) {
            // Reads the binary digits between "b'" and the closing quote: for b'101' the value
            // goes 1, 2, 5, and "5" is stored.
            quint64 v = 0;
            for (qsizetype i = 2; i < bytes.size() - 1; ++i)
                v = (v << 1) | (bytes.at(i) == '1' ? 1u : 0u);
            m_defaultValue = QString::number(v);
        } else {
            m_defaultValue = QString::number(BitValueToInt64(bytes));
        }
    } else {
        m_defaultValue = def->AsString();
        if (m_defaultValue.isEmpty() && IsCharType(m_fieldType))
            m_defaultValue = QStringLiteral("''");
    }
    // Collation and comment are read only where the server supports them for columns, and are
    // emptied elsewhere.
    m_collation = db && db->SupportsColumnCollation()
                      ? row.FieldByName(QStringLiteral("Collation"))->AsString().trimmed()
                      : QString();
    Comment = db && db->SupportsColumnComment()
                  ? row.FieldByName(QStringLiteral("Comment"))->AsString().trimmed()
                  : QString();
}

// ---- TMyFields ----

TMyField *TMyFields::FindField(const QString &name) const
{
    return static_cast<TMyField *>(TMetaFields::FindItem(name, QString(), false));
}

void TMyFields::DoRefresh()
{
    TMetaFields::DoRefresh();
    Load(false);
}

void TMyFields::DoRefreshList()
{
    TMetaFields::DoRefreshList();
    Load(true);
}

void TMyFields::Load(bool listOnly)
{
    auto *db = dynamic_cast<TMyDatabase *>(GetDatabase());
    TMetaObject *owner = GetOwner();
    // Only tables and views have columns that this query can list; for another owner the
    // collection stays as the base class left it.
    if (!db || !(dynamic_cast<TMyTable *>(owner) || dynamic_cast<TMyView *>(owner)))
        return;
    const QString sql = QStringLiteral("SHOW FULL COLUMNS FROM %1;")
                            .arg(QuoteMyName(owner->GetName(), db));
    // The 0 is the position of the column name, Field, which comes first in SHOW FULL COLUMNS. A
    // list load runs the same query and differs only in the flag passed on.
    LoadMyCollection(db, this, sql, listOnly, 0, nullptr, [](TMetaItem *item, TDataSet &row) {
        static_cast<TMyField *>(item)->ReadColumnRow(row);
    });
}

} // namespace Meta
