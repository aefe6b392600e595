/*
 * Turns catalog rows into column items and scripts how a column is added, changed, renamed and
 * dropped. TMSFields builds the query, places the rows in ReadItem and then marks single-column
 * keys with a second query. ReadDetails keeps the constraint name and bindings the server holds in
 * the Old fields, while edits raise bits in FieldChanged; GetPropertyAlterSQL works from both.
 * Scripts are batches ending in GO, and their order matters, since the server refuses to retype or
 * drop a column while constraints or indexes hold on to it.
 */
#include "metadata/mssql/MSSQLFields.h"

#include "metadata/mssql/MSSQLIndexes.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLUDFs.h"
#include "metadata/mssql/MSSQLViews.h"

namespace Meta {

namespace {


// Puts the gap between parts and not after them, so the result needs no trimming. An empty part
// changes nothing, which lets callers pass on whatever a builder returned.
void AppendPart(QString &text, const QString &part)
{
    if (part.isEmpty())
        return;
    if (!text.isEmpty())
        text += MSGap;
    text += part;
}

} // namespace

// ---- TMSField ----

QString TMSField::ParentName() const
{
    const TMetaObject *parent = GetParentObject();
    return parent ? parent->GetName() : QString();
}

bool TMSField::ParentIsTable() const
{
    return dynamic_cast<const TMSTable *>(GetParentObject()) != nullptr;
}

bool TMSField::HasDefault() const
{
    // A value of one NUL character also counts as no default, so the scripts ask this method and
    // do not test DefaultValue for being empty.
    return !DefaultValue.isEmpty() && DefaultValue != QString(QChar(0));
}

void TMSField::Assign(const TMetaNamedItem &source)
{
    TMSBaseSubItem::Assign(source);
    const auto *s = dynamic_cast<const TMSField *>(&source);
    if (!s)
        return;
    FieldType = s->FieldType;
    UserType = s->UserType;
    Size = s->Size;
    Precision = s->Precision;
    Collation = s->Collation;
    IsNotNull = s->IsNotNull;
    IsIdentity = s->IsIdentity;
    IdentitySeed = s->IdentitySeed;
    IdentityInc = s->IdentityInc;
    NotForRepl = s->NotForRepl;
    IsRowGuidCol = s->IsRowGuidCol;
    Formula = s->Formula;
    Persisted = s->Persisted;
    DefaultValue = s->DefaultValue;
    DefaultConstrName = s->DefaultConstrName;
    DefaultWithValues = s->DefaultWithValues;
    DefaultObject = s->DefaultObject;
    RuleObject = s->RuleObject;
    IsPrimaryKey = s->IsPrimaryKey;
    IsUnique = s->IsUnique;
    XMLSchemaColl = s->XMLSchemaColl;
    IsXMLDocument = s->IsXMLDocument;
    ColumnId = s->ColumnId;
    BaseTypeName = s->BaseTypeName;
    BaseType = s->BaseType;
    Computed = s->Computed;
    AnsiPadded = s->AnsiPadded;
    Offset = s->Offset;
    ByteLength = s->ByteLength;
    // The pending bits and the Old values go along, so the copy can script the same changes as its
    // source.
    FieldChanged = s->FieldChanged;
    OldDefaultConstrName = s->OldDefaultConstrName;
    OldDefaultBound = s->OldDefaultBound;
    OldRuleBound = s->OldRuleBound;
}

void TMSField::ChangesApplied()
{
    TMSBaseSubItem::ChangesApplied();
    FieldChanged = 0;
}

void TMSField::SetComment(const QString &value)
{
    // Blank text is stored as empty, so going from no comment to a few spaces is no change and
    // raises no bit.
    const QString v = value.trimmed().isEmpty() ? QString() : value;
    if (v == Comment)
        return;
    Comment = v;
    FieldChanged |= 1u << 4;
    MarkChanged(1);
}

// Places a piece of a computed column's text by its number, counted from 1, at 4000 characters a
// piece, so a piece may arrive late or twice. If piece 2 with 500 characters comes first, the text
// is padded to 4000 blanks and ends at 4500; piece 1 then overwrites the blanks.
void TMSField::AppendFormulaChunk(const QString &chunk, int number)
{
    if (number < 1 || chunk.isEmpty())
        return;
    const qsizetype offset = qsizetype(number - 1) * 4000;
    // Text past the offset is taken for a leftover and cut off. It stays when this piece is full
    // and the text reaches beyond its slot, because then later pieces are already in place: for
    // piece 1, when there are more than 4000 characters.
    if (Formula.size() < offset)
        Formula = Formula.leftJustified(offset, u' ');
    else if (Formula.size() > offset
             && !(chunk.size() >= 4000 && Formula.size() > offset + 4000))
        Formula.truncate(offset);
    if (Formula.size() == offset)
        Formula += chunk;
    else
        Formula.replace(offset, chunk.size(), chunk);
}

void TMSField::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    const bool v2005 = IsSQL2005OrLater(version);
    const bool v2000 = IsSQL2000OrLater(version);
    const TMetaObject *parent = GetParentObject();
    const bool parentIsView = dynamic_cast<const TMSView *>(parent) != nullptr;
    // 1-2
    ColumnId = int(RowInt(row, QStringLiteral("colid")));
    OwnerName = parent ? parent->OwnerName : QString();
    if (v2005)
        Formula = RowText(row, QStringLiteral("formula"));
    else {
        // Clearing first keeps the text of an earlier read from surviving. Further pieces of a
        // long text come in rows of their own, which ReadItem adds to the same item.
        Formula.clear();
        AppendFormulaChunk(RowText(row, QStringLiteral("formula")),
                           int(RowInt(row, QStringLiteral("frorder"))));
    }
    // 3-4
    Persisted = v2005 && RowBool(row, QStringLiteral("is_persisted"));
    if (v2000) {
        SetComment(RowText(row, QStringLiteral("cmt")));
        Collation = RowText(row, QStringLiteral("collation"));
    }
    // 5-6
    ByteLength = int(RowInt(row, QStringLiteral("length")));
    if (RowHas(row, QStringLiteral("offset")))
        Offset = int(RowInt(row, QStringLiteral("offset")));
    Size = int(RowInt(row, QStringLiteral("prec")));
    Precision = quint16(RowInt(row, QStringLiteral("scale")));
    UserType = RowText(row, QStringLiteral("typename"));
    if (v2005)
        UserType = QualifyName(UserType, RowText(row, QStringLiteral("typeschema")),
                               QStringLiteral("."));
    FieldType = TypeNameToFieldType(UserType);
    BaseTypeName = RowText(row, QStringLiteral("systpname"));
    BaseType = TypeNameToFieldType(BaseTypeName);
    // 7: sizes of the 2005 catalog are byte lengths (-1 for max)
    if (v2005 && Size == 0 && ByteLength != 0 && IsSizedMSType(FieldType)) {
        Size = ByteLength;
        // An nvarchar(50) comes with a byte length of 100 and gets Size 50. For nvarchar(max) the
        // length is -1, fails the test for > 0 and stays -1. An int has a precision of 10, so the
        // outer test already passes it by.
        if ((FieldType == msftNChar || FieldType == msftNVarChar) && ByteLength > 0)
            Size = ByteLength / 2;
    }
    // 8: defaults
    DefaultObject.clear();
    DefaultValue.clear();
    DefaultConstrName = RowText(row, QStringLiteral("defname"));
    if (!DefaultConstrName.isEmpty()) {
        // A default constraint belongs to its table and so has a parent object; a default bound by
        // sp_bindefault stands alone and has 0 here. The first fills DefaultValue, the second
        // DefaultObject.
        if (RowInt(row, QStringLiteral("parent_obj")) != 0) {
            DefaultValue = RowText(row, QStringLiteral("defdef"));
            // One outer pair of parentheses is taken off: (getdate()) becomes getdate(), and ((0))
            // becomes (0).
            if (DefaultValue.startsWith(u'(') && DefaultValue.endsWith(u')'))
                DefaultValue = DefaultValue.mid(1, DefaultValue.size() - 2);
        } else {
            DefaultObject = QualifyName(DefaultConstrName,
                                        RowText(row, QStringLiteral("defowner")),
                                        QStringLiteral("."));
            DefaultConstrName.clear();
        }
    }
    // Records what the server has, after the name of a bound default was cleared above; otherwise
    // that name would later be dropped as a constraint. After an edit of the name, DROP CONSTRAINT
    // still finds the old one here.
    OldDefaultConstrName = DefaultConstrName;
    OldDefaultBound = !DefaultObject.isEmpty();
    DefaultWithValues = false;
    // 9-10
    RuleObject = QualifyName(RowText(row, QStringLiteral("rulename")),
                             RowText(row, QStringLiteral("ruleowner")), QStringLiteral("."));
    OldRuleBound = !RuleObject.isEmpty();
    XMLSchemaColl.clear();
    IsXMLDocument = false;
    // 11
    if (v2005) {
        IsRowGuidCol = RowBool(row, QStringLiteral("is_rowguidcol"));
        AnsiPadded = RowBool(row, QStringLiteral("is_ansi_padded"));
        Computed = RowBool(row, QStringLiteral("is_computed"));
        IsNotNull = !RowBool(row, QStringLiteral("is_nullable"));
        IsIdentity = RowBool(row, QStringLiteral("is_identity"));
        if (FieldType == msftXML) {
            XMLSchemaColl = QualifyName(RowText(row, QStringLiteral("xmlcolname")),
                                        RowText(row, QStringLiteral("xmlcolsch")),
                                        QStringLiteral("."));
            IsXMLDocument = RowBool(row, QStringLiteral("is_xml_document"));
        }
    } else {
        // Before 2005 these properties are bits of status: 8 nullable, 16 ANSI padded, 128
        // identity. A status of 144 (128 + 16) is a padded identity column that is NOT NULL, as
        // bit 8 is clear.
        const qint64 s = RowInt(row, QStringLiteral("status"));
        IsRowGuidCol = RowInt(row, QStringLiteral("rowguid")) == 1;
        AnsiPadded = s & 16;
        Computed = RowInt(row, QStringLiteral("iscomputed")) == 1;
        IsNotNull = !(s & 8);
        IsIdentity = s & 128;
    }
    // 12: identity
    if (!IsIdentity || parentIsView) {
        // The query for a view does not select iseed, iincr and nforrep, so they must not be read
        // for a view's column even when it is flagged as identity.
        IdentitySeed = 0;
        IdentityInc = 0;
        NotForRepl = false;
    } else {
        IdentitySeed = RowInt(row, QStringLiteral("iseed"));
        IdentityInc = int(RowInt(row, QStringLiteral("iincr")));
        NotForRepl = RowInt(row, QStringLiteral("nforrep")) == 1;
    }
    // 13: key flags of this column alone
    TMSDatabase *db = MSDatabase();
    auto *fields = dynamic_cast<TMSFields *>(GetCollection());
    // In a bulk refresh this would cost one query per column; TMSFields::DoRefresh gets the flags
    // of a whole table with one.
    if (db && fields && !IsInBulkRefresh()) {
        db->ExecQuery(fields->GetKeyStatusSQL(ColumnId), 0, [this](TDataSet &r, int &) {
            const qint64 status = RowInt(r, QStringLiteral("status"));
            // 2048 marks a primary key, 4096 a unique constraint, 2 a unique index. The index of a
            // primary key is unique too: a status of 2066 (2048 + 16 + 2) sets both flags, which
            // is why the scripts test IsPrimaryKey first.
            IsPrimaryKey = status & 2048;
            IsUnique = status & (4096 | 2);
        });
    }
    // SetComment above may have raised bit 4 although nothing was edited. The bits are cleared
    // last, or a freshly read column would script its own comment.
    FieldChanged = 0;
}

QString TMSField::GetTypeDeclaration(bool bracketed) const
{
    QString text = TypeText(FieldType, UserType, Size, Precision, bracketed,
                            IsSQL2005OrLater(ServerVersion()));
    // A typed xml column names its schema collection in parentheses, with DOCUMENT in front when a
    // single root element is demanded. DOCUMENT cannot stand without a collection, so the flag
    // alone writes nothing.
    if (FieldType == msftXML && !XMLSchemaColl.trimmed().isEmpty())
        text += (IsXMLDocument ? QStringLiteral(" (DOCUMENT ") : QStringLiteral(" ("))
                + QuoteQualifiedName(XMLSchemaColl, false) + u')';
    return text;
}

bool TMSField::IsSystemDefaultName() const
{
    // Names made up by the server look like DF__Orders__Qty__1A2B3C4D. For the table Orders that
    // one passes, while DF__Orders__ alone fails the length test. GetColumnDefinition leaves such
    // a name out and lets the server make a new one.
    const QString prefix = QStringLiteral("DF__") + ParentName() + QStringLiteral("__");
    return DefaultConstrName.startsWith(prefix) && DefaultConstrName.size() > prefix.size();
}

// With allowNotNull false the column is written as NULL even when IsNotNull is set; the caller
// then has to add NOT NULL in a later statement, as GetCreateSQL does. noWithValues suppresses
// WITH VALUES, which the server accepts just when a column is added to an existing table.
QString TMSField::GetColumnDefinition(bool noWithValues, bool allowNotNull,
                                      bool inlineKey) const
{
    QString s = QuoteName(GetName()) + u' ';
    // The server derives the type of a computed column from its expression, so the definition ends
    // here; a default, identity or key flag has no effect on it.
    if (!Formula.isEmpty()) {
        s += QStringLiteral("AS ") + Formula;
        if (Persisted && IsSQL2005OrLater(ServerVersion()))
            s += QStringLiteral(" PERSISTED");
        return s;
    }
    s += GetTypeDeclaration(FieldType == msftUserDefined);
    // A user-defined type brings its own collation, and the server rejects COLLATE after it.
    if (!Collation.isEmpty() && FieldType != msftUserDefined)
        s += QStringLiteral(" COLLATE ") + Collation;
    // The server allows no DEFAULT on an identity column, so identity wins when both are set.
    if (!IsIdentity && HasDefault()) {
        if (!DefaultConstrName.isEmpty() && !IsSystemDefaultName())
            s += QStringLiteral(" CONSTRAINT ") + QuoteName(DefaultConstrName);
        s += QStringLiteral(" DEFAULT ") + DefaultValue;
        if (!noWithValues && DefaultWithValues)
            s += QStringLiteral(" WITH VALUES");
    }
    if (IsIdentity) {
        s += QStringLiteral(" IDENTITY");
        if (IdentityInc > 0)
            s += QStringLiteral("(%1, %2)").arg(IdentitySeed).arg(IdentityInc);
        if (NotForRepl)
            s += QStringLiteral(" NOT FOR REPLICATION");
    }
    if (IsRowGuidCol)
        s += QStringLiteral(" ROWGUIDCOL");
    s += IsNotNull && allowNotNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
    if (inlineKey) {
        if (IsPrimaryKey)
            s += QStringLiteral(" PRIMARY KEY");
        else if (IsUnique)
            s += QStringLiteral(" UNIQUE");
    }
    return s;
}

QString TMSField::TableStatement(const QString &clause) const
{
    // The three texts go in with one arg() call, so a %1 inside a default or a name is left alone;
    // chained calls would replace it again.
    return QStringLiteral("ALTER TABLE %1.%2\r\n%3\r\nGO")
        .arg(QuoteName(OwnerName), QuoteName(ParentName()), clause);
}

QString TMSField::GetAddKeySQL(const QString &name, bool primary) const
{
    return TableStatement(QStringLiteral("ADD ")
                          + (primary ? QStringLiteral("PRIMARY KEY (%1)")
                                     : QStringLiteral("UNIQUE (%1)"))
                                .arg(QuoteName(name)));
}

QString TMSField::GetAlterColumnSQL(const QString &name) const
{
    QString type = GetTypeDeclaration(FieldType == msftUserDefined);
    switch (FieldType) {
    case msftChar: case msftVarChar: case msftText: case msftNChar: case msftNVarChar:
    case msftNText:
        if (!Collation.isEmpty())
            type += QStringLiteral(" COLLATE ") + Collation;
        break;
    default:
        break;
    }
    if (IsNotNull)
        type += QStringLiteral(" NOT NULL");
    return TableStatement(QStringLiteral("ALTER COLUMN %1 %2").arg(QuoteName(name), type));
}

QString TMSField::GetCreateSQL() const
{
    // HasDefault() decides whether NOT NULL may stand in the ADD: with a default the existing rows
    // get a value at once. Keys are kept out of the definition and follow as statements of their
    // own.
    QString s = TableStatement(QStringLiteral("ADD ")
                               + GetColumnDefinition(false, HasDefault(), false));
    // A NOT NULL column without a default cannot be added to rows already there: it is
    // added NULL and made NOT NULL after.
    if (IsNotNull && !HasDefault())
        AppendPart(s, GetAlterColumnSQL(GetName()));
    // A primary key needs a NOT NULL column, so this has to follow the ALTER COLUMN step. A
    // required key column without a default thus gives three batches: ADD, ALTER COLUMN, ADD
    // PRIMARY KEY.
    if (IsPrimaryKey)
        AppendPart(s, GetAddKeySQL(GetName(), true));
    else if (IsUnique)
        AppendPart(s, GetAddKeySQL(GetName(), false));
    AppendPart(s, GetPostCreateSQL());
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.isEmpty())
        AppendPart(s, GetCommentSQL(GetName(), true));
    return s;
}

// Bindings have no place in a column definition: the procedures work on a column that exists, so
// this text has to run after the statement that creates it.
QString TMSField::GetPostCreateSQL() const
{
    auto bind = [this](const char *procedure, const QString &object) {
        const QString target = OwnerName.isEmpty()
                                   ? QuoteName(ParentName()) + u'.' + QuoteName(GetName())
                                   : QuoteThreePart(OwnerName, ParentName(), GetName());
        return QStringLiteral("EXEC %1 %2, %3\r\nGO")
            .arg(QLatin1String(procedure), NLiteral(QuoteQualifiedName(object, false)),
                 NLiteral(target));
    };
    QString s;
    if (!DefaultObject.isEmpty())
        s = bind("sp_bindefault", DefaultObject);
    if (!RuleObject.isEmpty())
        AppendPart(s, bind("sp_bindrule", RuleObject));
    return s;
}

// The server refuses DROP COLUMN while a default constraint, a bound default or a rule is
// attached, so those go first. The constraint is dropped under OldDefaultConstrName, the name the
// server still knows after an edit.
QString TMSField::GetDropSQL(const QString &name) const
{
    const QString target = NLiteral(QuoteThreePart(OwnerName, ParentName(), name));
    QString s;
    if (!OldDefaultConstrName.isEmpty())
        AppendPart(s, TableStatement(QStringLiteral("DROP CONSTRAINT ")
                                     + QuoteName(OldDefaultConstrName)));
    if (!DefaultObject.isEmpty())
        AppendPart(s, QStringLiteral("EXEC sp_unbindefault %1\r\nGO").arg(target));
    if (!RuleObject.isEmpty())
        AppendPart(s, QStringLiteral("EXEC sp_unbindrule %1\r\nGO").arg(target));
    AppendPart(s, TableStatement(QStringLiteral("DROP COLUMN ") + QuoteName(name)));
    return s;
}

QString TMSField::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    return QStringLiteral("'%1', %2, '%3', %4, 'column', %5")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             ParentIsTable() ? QStringLiteral("table") : QStringLiteral("view"),
             NLiteral(ParentName()), NLiteral(name));
}

QString TMSField::GetRenameSQL(const QString &oldName) const
{
    // The new name goes bare, since sp_rename would make a written table or owner part of the
    // column's name.
    return QStringLiteral("EXEC sp_rename %1, %2, 'COLUMN'\r\nGO")
        .arg(NLiteral(QuoteThreePart(OwnerName, ParentName(), oldName)), NLiteral(GetName()));
}

// The two switches split the indexes that contain the column into three groups: single-column
// primary, single-column unique but not primary, and, with both switches off, the rest. An index
// falls into one group only; a primary key on (A, B) belongs to the last. Text is appended to
// creates and drops, so a caller who wants the creates of one group alone has to clear that string
// first.
bool TMSField::CollectKeyIndexScripts(const QString &name, bool primaryOnly, bool uniqueOnly,
                                      QString &creates, QString &drops) const
{
    const auto *table = dynamic_cast<const TMSTable *>(GetParentObject());
    if (!table)
        return false;
    bool found = false;
    TMSIndices &indices = table->Indices();
    for (int i = 0; i < indices.Count(); ++i) {
        const TMSIndex *index = indices.GetItem(i);
        const int parts = index->Parts().Count();
        if ((primaryOnly || uniqueOnly) && parts > 1)
            continue;
        if (primaryOnly && !index->Primary)
            continue;
        if (uniqueOnly && (!index->Unique || index->Primary))
            continue;
        if (!primaryOnly && !uniqueOnly && (index->Unique || index->Primary) && parts == 1)
            continue;
        if (index->Parts().IndexOfField(name) < 0)
            continue;
        AppendPart(drops, index->GetDropSQL(index->GetName()));
        AppendPart(creates, index->GetCreateSQL());
        found = true;
    }
    return found;
}

QString TMSField::GetPropertyAlterSQL(const QString &name) const
{
    const int version = ServerVersion();
    // As the steps below use them: 0 the column's type, which needs ALTER COLUMN; 1 ROWGUIDCOL; 2
    // primary key; 3 unique; 4 comment; 5 default value; 6 bound default; 9 bound rule; 10
    // PERSISTED. Bit 0 also sets off steps of other kinds, because constraints and indexes on the
    // column stand in the way of ALTER COLUMN.
    auto bit = [this](int b) { return (FieldChanged & (1u << b)) != 0; };
    QString s;
    auto add = [&s](const QString &part) {
        if (!part.isEmpty())
            s += part + MSGap;
    };
    if (FieldChanged == 0)
        return QString();
    // The steps inside are for tables; for the column of a view just the comment step after them
    // is left.
    if (ParentIsTable()) {
        const QString target = NLiteral(QuoteThreePart(OwnerName, ParentName(), name));
        // Has to come before ALTER COLUMN and before the new default is added, as a column can
        // hold one default at a time.
        if (!OldDefaultConstrName.isEmpty() && (bit(5) || bit(0)))
            add(TableStatement(QStringLiteral("DROP CONSTRAINT ")
                               + QuoteName(OldDefaultConstrName)));
        // drops gathers text over the calls below, while creates is cleared before each call and
        // is copied to keptCreates for an index that is to come back. The drops thus run before
        // ALTER COLUMN and the kept indexes after it.
        QString drops, keptCreates, creates;
        if (bit(0) || (bit(2) && !IsPrimaryKey)) {
            creates.clear();
            CollectKeyIndexScripts(name, true, false, creates, drops);
            // A key that had to make way for ALTER COLUMN comes back as it was. When the flag was
            // taken away, the drop alone remains.
            if (IsPrimaryKey)
                keptCreates += creates.isEmpty() ? QString() : creates + MSGap;
        }
        if (bit(0) || (bit(3) && !IsUnique)) {
            creates.clear();
            CollectKeyIndexScripts(name, false, true, creates, drops);
        }
        if (bit(0)) {
            creates.clear();
            CollectKeyIndexScripts(name, false, false, creates, drops);
            keptCreates += creates.isEmpty() ? QString() : creates + MSGap;
        }
        add(drops);
        if ((bit(6) || bit(0)) && OldDefaultBound)
            add(QStringLiteral("EXEC sp_unbindefault %1\r\nGO").arg(target));
        if ((bit(9) || bit(0)) && OldRuleBound)
            add(QStringLiteral("EXEC sp_unbindrule %1\r\nGO").arg(target));
        if (bit(0) && !Computed)
            add(GetAlterColumnSQL(name));
        // Adds the new default, or puts back the one dropped above: on bit 0 alone the value is
        // unchanged, but its constraint had to go. Without a constraint name the server picks one.
        if ((bit(5) || bit(0)) && HasDefault())
            add(TableStatement(
                QStringLiteral("ADD %1DEFAULT %2 FOR %3%4")
                    .arg(DefaultConstrName.isEmpty()
                             ? QString()
                             : QStringLiteral("CONSTRAINT ") + QuoteName(DefaultConstrName) + u' ',
                         DefaultValue, QuoteName(name),
                         DefaultWithValues ? QStringLiteral(" WITH VALUES") : QString())));
        // Serves a key flag that was changed; a primary key that just had to make way for ALTER
        // COLUMN is in keptCreates.
        if (bit(2) && IsPrimaryKey)
            add(GetAddKeySQL(name, true));
        else if (bit(3) && IsUnique && !IsPrimaryKey)
            add(GetAddKeySQL(name, false));
        // The pieces in keptCreates end in a gap and add puts another after the text, so the last
        // one is taken off first.
        if (keptCreates.endsWith(MSGap))
            keptCreates.chop(4);
        add(keptCreates);
        if ((bit(6) || bit(0)) && !DefaultObject.isEmpty())
            add(QStringLiteral("EXEC sp_bindefault %1, %2\r\nGO")
                    .arg(NLiteral(QuoteQualifiedName(DefaultObject, false)), target));
        if ((bit(9) || bit(0)) && !RuleObject.isEmpty())
            add(QStringLiteral("EXEC sp_bindrule %1, %2\r\nGO")
                    .arg(NLiteral(QuoteQualifiedName(RuleObject, false)), target));
        if (bit(1))
            add(TableStatement(QStringLiteral("ALTER COLUMN %1 %2")
                                   .arg(QuoteName(name),
                                        IsRowGuidCol ? QStringLiteral("ADD ROWGUIDCOL")
                                                     : QStringLiteral("DROP ROWGUIDCOL"))));
        if (IsSQL2005OrLater(version) && bit(10) && Computed)
            add(TableStatement(QStringLiteral("ALTER COLUMN %1 %2")
                                   .arg(QuoteName(name),
                                        Persisted ? QStringLiteral("ADD PERSISTED")
                                                  : QStringLiteral("DROP PERSISTED"))));
    }
    if (IsSQL2000OrLater(version) && bit(4))
        add(GetCommentSQL(name, false));
    if (s.endsWith(MSGap))
        s.chop(4);
    return s;
}

// ---- TMSFields ----

bool TMSFields::AllObjectsMode() const
{
    // True while the collection that holds the parent is itself refreshing: one query then brings
    // the columns of many objects, instead of one query for each. Views with OneByOne set are the
    // exception and are asked singly.
    const TMetaObject *parent = GetOwner();
    auto *parentCollection =
        parent ? dynamic_cast<TRefreshableMetaCollection *>(parent->GetCollection()) : nullptr;
    if (!parentCollection || !parentCollection->Refreshing)
        return false;
    if (const auto *views = dynamic_cast<const TMSViews *>(parentCollection))
        return !views->OneByOne;
    return true;
}

QString TMSFields::GetRefreshSQL(const QString &name, const QString &) const
{
    const int version = ServerVersion();
    const TMetaObject *parent = GetOwner();
    const bool isView = dynamic_cast<const TMSView *>(parent) != nullptr;
    const bool all = AllObjectsMode();
    // The seed of a table outside dbo is only found by its schema-qualified name; it may
    // pass 2^31.
    const QString seedOf = QStringLiteral("QUOTENAME(u.name) + '.' + QUOTENAME(tb.name)");
    QString s;
    QString key;
    if (IsSQL2005OrLater(version)) {
        key = QStringLiteral("column_id");
        s = QStringLiteral(
            "SELECT c.name, c.column_id AS colid, c.object_id AS id, t.name AS typename, "
            "st.name AS systpname, c.max_length AS length, c.precision AS prec, c.scale, "
            "d.name AS defname, du.name AS defowner, cm.definition AS defdef, fr.is_persisted, "
            "c.is_ansi_padded, c.is_nullable, c.is_identity, c.is_xml_document, c.is_computed, ");
        if (!isView)
            s += QStringLiteral("CAST(IDENT_SEED(%1) AS bigint) AS iseed, "
                                "CAST(IDENT_INCR(%1) AS bigint) AS iincr, "
                                "ColumnProperty(c.object_id, c.name, 'IsIDNotForRepl') "
                                "AS nforrep, ")
                     .arg(seedOf);
        s += QStringLiteral(
            "fr.definition AS formula, r.name AS rulename, ru.name AS ruleowner, "
            "c.is_rowguidcol, d.parent_object_id AS parent_obj, tu.name AS typeschema, "
            "CAST(p.[value] AS nvarchar(4000)) AS cmt, c.collation_name AS collation, "
            "xc.name AS xmlcolname, xu.name AS xmlcolsch");
        if (all)
            s += QStringLiteral(", tb.name AS tblname, u.name AS uname");
        // Inner joins reach what a column is sure to have: its types, its object and their
        // schemas. Default, formula, rule, XML collection and comment are optional, and an inner
        // join there would lose the columns without them.
        s += QStringLiteral(
            " FROM sys.columns c "
            "INNER JOIN sys.types t ON c.user_type_id = t.user_type_id "
            "INNER JOIN sys.schemas tu ON tu.schema_id = t.schema_id "
            "INNER JOIN sys.types st ON c.system_type_id = st.user_type_id "
            "INNER JOIN sys.objects tb ON tb.object_id = c.object_id "
            "INNER JOIN sys.schemas u ON u.schema_id = tb.schema_id "
            "LEFT OUTER JOIN sys.objects d ON d.object_id = c.default_object_id "
            "LEFT OUTER JOIN sys.schemas du ON du.schema_id = d.schema_id "
            "LEFT OUTER JOIN sys.default_constraints cm ON cm.object_id = d.object_id "
            "LEFT OUTER JOIN sys.computed_columns fr ON fr.object_id = c.object_id AND "
            "fr.column_id = c.column_id "
            "LEFT OUTER JOIN sys.objects r ON r.object_id = c.rule_object_id "
            "LEFT OUTER JOIN sys.schemas ru ON ru.schema_id = r.schema_id "
            "LEFT OUTER JOIN sys.xml_schema_collections xc ON xc.xml_collection_id = "
            "c.xml_collection_id "
            "LEFT OUTER JOIN sys.schemas xu ON xu.schema_id = xc.schema_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = c.object_id AND "
            "p.minor_id = c.column_id AND p.class = 1 AND p.name = 'MS_Description' ");
    } else {
        key = QStringLiteral("colid");
        s = QStringLiteral(
            "SELECT c.name, c.colid, c.id, t.name AS typename, st.name AS systpname, c.length, "
            "c.prec, c.scale, d.name AS defname, du.name AS defowner, cm.text AS defdef, "
            "c.offset, c.status, c.iscomputed");
        if (!isView)
            s += QStringLiteral(", CAST(IDENT_SEED(%1) AS bigint) AS iseed, "
                                "CAST(IDENT_INCR(%1) AS bigint) AS iincr"
                                ", ColumnProperty(c.id, c.name, 'IsIDNotForRepl') AS nforrep")
                     .arg(seedOf);
        // syscomments splits a long text into several rows, so the join on fr repeats the column
        // once per piece. frorder is the piece number that ReadItem and AppendFormulaChunk rely
        // on.
        s += QStringLiteral(", fr.text AS formula, r.name AS rulename, "
                            "ColumnProperty(c.id, c.name, 'IsRowGuidCol') AS rowguid, "
                            "ru.name AS ruleowner, fr.colid AS frorder, d.parent_obj");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt, c.collation");
        if (all)
            s += QStringLiteral(", tb.name AS tblname, u.name AS uname");
        // ObjectJoin and OwnerJoin give a join without its kind, so INNER or LEFT OUTER is written
        // before them.
        s += QStringLiteral(" FROM syscolumns c"
                            " INNER JOIN systypes t ON c.xusertype = t.xusertype"
                            " INNER JOIN systypes st ON c.xtype = st.xusertype")
             + QStringLiteral(" LEFT OUTER") + ObjectJoin(version, QStringLiteral("d"),
                                                          QStringLiteral("c.cdefault"))
             + QStringLiteral(" LEFT OUTER")
             + OwnerJoin(version, QStringLiteral("du"), QStringLiteral("d"))
             + QStringLiteral(" LEFT OUTER JOIN syscomments cm ON c.cdefault = cm.id"
                              " LEFT OUTER JOIN syscomments fr ON fr.id = c.id AND "
                              "fr.number = c.colid")
             + QStringLiteral(" LEFT OUTER")
             + ObjectJoin(version, QStringLiteral("r"), QStringLiteral("c.domain"))
             + QStringLiteral(" LEFT OUTER")
             + OwnerJoin(version, QStringLiteral("ru"), QStringLiteral("r"))
             + QStringLiteral(" INNER")
             + ObjectJoin(version, QStringLiteral("tb"), QStringLiteral("c.id"))
             + QStringLiteral(" INNER")
             + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("tb"))
             + CommentJoin(version, QStringLiteral("c.id"), QStringLiteral("c.colid"), 2);
    }
    // A function's columns need their own type codes; without the first test they would be looked
    // for among the tables.
    if (all) {
        if (dynamic_cast<const TMSUDF *>(parent))
            s += QStringLiteral(" WHERE tb.type IN (%1)").arg(FunctionTypeCodes(version));
        else
            s += isView ? QStringLiteral(" WHERE tb.type = 'V'")
                        : QStringLiteral(" WHERE tb.type IN ('S', 'U')");
        // Sorting by object and owner first keeps the rows of one parent together; the column id
        // then gives the order of the columns within it.
        s += QStringLiteral(" ORDER BY tb.name, u.name, c.") + key;
    } else {
        const QString owner = parent && !parent->OwnerName.isEmpty() ? parent->OwnerName
                                                                     : QStringLiteral("dbo");
        s += QStringLiteral(" WHERE tb.name = %1 AND u.name = %2")
                 .arg(NLiteral(parent ? parent->GetName() : QString()), NLiteral(owner));
        if (!name.isEmpty())
            s += QStringLiteral(" AND c.name = ") + NLiteral(name);
        else
            s += QStringLiteral(" ORDER BY c.") + key;
    }
    if (!IsSQL2005OrLater(version))
        s += QStringLiteral(" OPTION (ROBUST PLAN)");
    return s;
}

void TMSFields::ReadItem(TDataSet &row, int &rowData)
{
    const QString name = RowText(row, QStringLiteral("Name"));
    // The column a further piece belongs to is the last one placed, at SyncPosition - 1. The
    // bounds tests keep GetItem inside the list when nothing has been placed yet, and the name
    // test keeps the piece from going to another column.
    if (!IsSQL2005OrLater(ServerVersion()) && RowHas(row, QStringLiteral("frorder"))
        && RowInt(row, QStringLiteral("frorder")) > 1 && SyncPosition > 0
        && SyncPosition <= Count() && GetItem(SyncPosition - 1)->GetName() == name) {
        // A long computed text comes in several rows, one per 4000-character piece.
        GetItem(SyncPosition - 1)
            ->AppendFormulaChunk(RowText(row, QStringLiteral("formula")),
                                 int(RowInt(row, QStringLiteral("frorder"))));
        // SyncPosition stays as it is, since no new column was placed; moving it would put the
        // following columns one place off.
        return;
    }
    auto *item = static_cast<TMSField *>(SyncItem(SyncPosition, name, ParentOwnerName()));
    CurrentItem = item;
    ++SyncPosition;
    if (RowHas(row, QStringLiteral("cmt")))
        item->SetComment(RowText(row, QStringLiteral("cmt")));
    if (rowData != MSListOnly)
        item->ReadDetails(row);
}

void TMSFields::DoRefresh()
{
    TMSBaseSubObjCollection::DoRefresh();
    TMetaObject *parent = GetOwner();
    TMSDatabase *db = MSDatabase();
    if (!parent || !db || parent->IsLoading())
        return;
    // While a whole collection loads, a key query for each parent would undo the gain of reading
    // the columns in one go.
    if (auto *pc = dynamic_cast<TRefreshableMetaCollection *>(parent->GetCollection());
        pc && pc->Refreshing)
        return;
    // -1 asks for the columns of the parent together, with colid in the row to match them by
    // ColumnId. The items must be there already, so the base refresh runs first.
    db->ExecQuery(GetKeyStatusSQL(-1), 0, [this](TDataSet &row, int &) {
        const int colid = int(RowInt(row, QStringLiteral("colid")));
        const qint64 status = RowInt(row, QStringLiteral("status"));
        for (int i = 0; i < Count(); ++i) {
            TMSField *f = GetItem(i);
            if (f->ColumnId != colid)
                continue;
            // A column can have several rows, one per index status, so the flags are just raised:
            // a later row must not take back what an earlier one set.
            if (status & 2048)
                f->IsPrimaryKey = true;
            if (status & (4096 | 2))
                f->IsUnique = true;
            break;
        }
    });
}

TMSField *TMSFields::FindField(const QString &name) const
{
    return static_cast<TMSField *>(FindItem(name, QString(), true));
}

QString TMSFields::GetKeyStatusSQL(int columnId) const
{
    const int version = ServerVersion();
    const TMetaObject *parent = GetOwner();
    const QString owner = parent && !parent->OwnerName.isEmpty() ? parent->OwnerName
                                                                 : QStringLiteral("dbo");
    QString s = QStringLiteral("SELECT i.status");
    if (columnId < 0)
        s += QStringLiteral(", k.colid");
    // k is the key column reported, and k2 runs over the key columns of the same index, so
    // COUNT(*) tells how many there are. An index on (A, B) counts 2 for A and 2 for B and falls
    // out at HAVING COUNT(*) = 1; a lone index on (A) counts 1 and stays. A column that is just
    // part of a wider key is thus not flagged.
    s += QStringLiteral(" FROM sysindexes i"
                        " INNER JOIN sysindexkeys k on k.id = i.id AND k.indid = i.indid"
                        " INNER JOIN sysindexkeys k2 on k2.id = i.id AND k2.indid = i.indid"
                        " INNER")
         + ObjectJoin(version, QStringLiteral("t"), QStringLiteral("i.id"))
         + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("t"))
         + QStringLiteral(" WHERE t.name = %1 AND u.name = %2")
               .arg(NLiteral(parent ? parent->GetName() : QString()), NLiteral(owner));
    if (columnId >= 0)
        s += QStringLiteral(" AND k.colid = %1").arg(columnId);
    s += QStringLiteral(" GROUP BY i.status");
    // colid must be grouped whenever it is selected, so this test has to stay the same as the one
    // at the SELECT list.
    if (columnId < 0)
        s += QStringLiteral(", k.colid");
    return s + QStringLiteral(" HAVING COUNT(*) = 1 OPTION (ROBUST PLAN)");
}

} // namespace Meta
