/*
 * Reads MySQL tables from the server and writes their CREATE and ALTER scripts. TMyTables::Load()
 * picks the listing statement the server supports, filters out views and passes rows to
 * TMyTable::ReadTableRow(), which fills status values and options, fetches the CREATE text and
 * refreshes columns, indexes, foreign keys and triggers. The collection's ListOnly flag tells
 * ReadTableRow() which shape of row it gets, so it must match the statement that was run. Edits
 * collect in ModifyList and in the change marks of options and children; GetAlterSQL() turns them
 * into statements, and ApplyChanges() runs these and then clears the marks.
 */
#include "metadata/mysql/MySQLTables.h"

#include "core/meta/DataSet.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mysql/MySQLLiterals.h"

namespace Meta {

namespace {

const QString kCrlf = QStringLiteral("\r\n");

struct TEngineName
{
    TMyTableType Type;
    const char *Keyword;
};

// Searched by Type, so the order is free. A type without an entry makes MyEngineName() return an
// empty string.
const TEngineName kEngines[] = {
    {myttMyISAM, "MyISAM"}, {myttISAM, "ISAM"}, {myttHeap, "HEAP"},
    {myttMerge, "MRG_MyISAM"}, {myttInnoDB, "InnoDB"}, {myttBDB, "BerkeleyDB"},
    {myttGemini, "Gemini"}, {myttExample, "EXAMPLE"}, {myttFederated, "FEDERATED"},
    {myttArchive, "ARCHIVE"}, {myttCSV, "CSV"}, {myttNDBCluster, "NDBCluster"},
    {myttBlackHole, "BLACKHOLE"}};

// A missing column, NULL and text that is no whole number all give 0, so callers cannot tell these
// from a real zero.
qint64 Int64Of(TDataSet &row, const QString &column)
{
    TField *f = row.FindField(column);
    if (!f || f->IsNull())
        return 0;
    bool ok = false;
    const qint64 v = f->AsString().trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QDateTime DateTimeOf(TDataSet &row, const QString &column)
{
    // A missing or NULL column gives an invalid QDateTime, which stands for "not known".
    TField *f = row.FindField(column);
    return f && !f->IsNull() ? f->AsDateTime() : QDateTime();
}

QString TextOf(TDataSet &row, const QString &column)
{
    TField *f = row.FindField(column);
    return f && !f->IsNull() ? f->AsString() : QString();
}

/// Removes the first occurrence of \a part from \a text.
void RemoveFirst(QString &text, const QString &part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
}

} // namespace

QString MyEngineName(TMyTableType type)
{
    for (const TEngineName &e : kEngines)
        if (e.Type == type)
            return QString::fromLatin1(e.Keyword);
    return QString();
}

// Several spellings lead to one type, so a name may not survive a round trip: MEMORY is read as
// myttHeap, which MyEngineName() writes as HEAP.
TMyTableType MyTableTypeFromEngine(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n == u"ISAM")
        return myttISAM;
    if (n == u"HEAP" || n == u"MEMORY")
        return myttHeap;
    if (n == u"MRG_MYISAM")
        return myttMerge;
    if (n == u"INNODB" || n == u"INNOBASE")
        return myttInnoDB;
    if (n == u"BDB" || n == u"BERKELEYDB")
        return myttBDB;
    if (n == u"GEMINI")
        return myttGemini;
    if (n == u"EXAMPLE")
        return myttExample;
    if (n == u"FEDERATED")
        return myttFederated;
    if (n == u"ARCHIVE")
        return myttArchive;
    if (n == u"CSV")
        return myttCSV;
    if (n == u"NDBCLUSTER")
        return myttNDBCluster;
    if (n == u"BLACKHOLE")
        return myttBlackHole;
    // MyISAM is also the answer for an empty or unknown engine name.
    return myttMyISAM;
}

// Backquotes inside string literals are data and stay: `a` INT COMMENT 'see `b`' becomes a INT
// COMMENT 'see `b`'.
QString RemoveBackquotes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Holds the quote character of the literal being passed through; null means outside any
    // literal. Only the same character ends it, so an apostrophe within double quotes changes
    // nothing.
    QChar open;
    for (const QChar c : text) {
        if (open.isNull()) {
            if (c == u'`')
                continue;
            if (c == u'"' || c == u'\'')
                open = c;
        } else if (c == open) {
            open = QChar();
        }
        out += c;
    }
    return out;
}

// ---- TMyTable ----

TMyTable::TMyTable(TMetaNamedItemCollection *collection)
    : TMetaTable(collection), m_options(this),
      m_foreignKeys(std::make_unique<TMyForeignKeys>(this)),
      m_triggers(std::make_unique<TMyTriggers>(this))
{
}

// Foreign keys live in this class, so their kind is answered here and all others by the base
// class.
TMetaItemsCollection *TMyTable::GetCollectionOf(TMetaChildKind kind) const
{
    return kind == TMetaChildKind::ForeignKeys ? m_foreignKeys.get()
                                               : TMetaTable::GetCollectionOf(kind);
}

void TMyTable::SetForeignKeys(const TMyForeignKeys &value)
{
    m_foreignKeys->Assign(value);
    // The entry in ModifyList makes GetAlterSQL() visit the children, where only those that report
    // themselves modified add a statement.
    Modify(mkPropertyChanged);
}

void TMyTable::SetTriggers(const TMyTriggers &value)
{
    m_triggers->Assign(value);
    Modify(mkPropertyChanged);
}

TMyTable::~TMyTable() = default;

std::unique_ptr<TMetaFields> TMyTable::CreateFields() const
{
    // The method is const, but the collection needs a table it may change as its owner.
    return std::make_unique<TMyFields>(const_cast<TMyTable *>(this));
}

std::unique_ptr<TMetaIndices> TMyTable::CreateIndices() const
{
    return std::make_unique<TMyIndices>(const_cast<TMyTable *>(this));
}

void TMyTable::SetOptions(const TMyTableOptions &value)
{
    // The change bits come along with the values, so the later ALTER TABLE names just the options
    // changed in the source.
    m_options.Assign(value);
    Modify(mkPropertyChanged);
}

void TMyTable::SetTableType(TMyTableType value)
{
    if (value == m_tableType)
        return;
    m_tableType = value;
    Modify(mkPropertyChanged);
}

void TMyTable::SetName(const QString &value)
{
    const TMyDatabase *db = GetMyDatabase();
    const auto *tables = dynamic_cast<const TMyTables *>(GetCollection());
    // Lower-casing happens when the server folds table names or when the collection asks for it.
    // TMyTables::GetCaseSensitive() uses the same two conditions, so stored names and look-ups
    // agree.
    const bool fold = (db && db->LowerCaseTableNames) || (tables && tables->FoldNames);
    TMetaTable::SetName(fold ? value.toLower() : value);
}

void TMyTable::SetComment(const QString &value)
{
    // An unchanged comment must not add an entry to ModifyList, since each mkPropertyChanged entry
    // yields an ALTER TABLE statement.
    if (value == Comment)
        return;
    TMetaTable::SetComment(value);
    Modify(mkPropertyChanged);
}

void TMyTable::Assign(const TMetaNamedItem &source)
{
    TMetaTable::Assign(source);
    // A source of another class gives only what the base class can copy; the MySQL values here
    // keep their state.
    const auto *t = dynamic_cast<const TMyTable *>(&source);
    if (!t)
        return;
    m_options.Assign(t->m_options);
    RowCount = t->RowCount;
    DataLength = t->DataLength;
    MaxDataLength = t->MaxDataLength;
    IndexLength = t->IndexLength;
    DataFree = t->DataFree;
    CreateTime = t->CreateTime;
    UpdateTime = t->UpdateTime;
    CheckTime = t->CheckTime;
    ChecksumValue = t->ChecksumValue;
    AutoIncrementValue = t->AutoIncrementValue;
    RowFormatVersion = t->RowFormatVersion;
    m_tableType = t->m_tableType;
    Temporary = t->Temporary;
    m_foreignKeys->Assign(*t->m_foreignKeys);
    m_triggers->Assign(*t->m_triggers);
}

bool TMyTable::GetModified() const
{
    // Options, foreign keys and triggers keep their own marks, which the base class does not
    // consult here, so each is asked.
    return TMetaTable::GetModified() || m_options.IsModified() || m_foreignKeys->GetModified()
           || m_triggers->GetModified();
}

void TMyTable::ClearChanges(bool keep)
{
    TMetaTable::ClearChanges(keep);
    m_options.ClearChanges(keep);
    m_foreignKeys->SetModified(keep);
    m_triggers->SetModified(keep);
}

QString TMyTable::GetColumnList() const
{
    const TMyDatabase *db = GetMyDatabase();
    QStringList names;
    // Names are quoted one by one, giving for example `id`, `name`.
    for (int i = 0; i < Fields().Count(); ++i)
        names << QuoteMyName(Fields().GetItem(i)->GetName(), db);
    return names.join(QStringLiteral(", "));
}

void TMyTable::CopyDataFrom(TMetaTable *source)
{
    auto *other = dynamic_cast<TMyTable *>(source);
    if (!other)
        return;
    const TMyDatabase *db = GetMyDatabase();
    const QString columns = GetColumnList();
    // The kind is mkChildDropped because GetAlterSQL() writes the text of such an entry unchanged,
    // which queues the INSERT in order with the other changes. This table's column list serves
    // both sides, so values are matched by name whatever the column order, and the source must
    // have all these columns.
    ModifyList.Add(mkChildDropped,
                   QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3;")
                       .arg(QuoteMyName(GetName(), db), columns,
                            QuoteMyName(other->GetName(), db)));
}

// ---- Reading ----

void TMyTable::LoadCreateText()
{
    // Cleared first, so that a failed or unsupported query leaves no outdated text and
    // GetCreateSQL() builds the statement from the parts instead.
    CreateText.clear();
    TMyDatabase *db = GetMyDatabase();
    if (!db)
        return;
    if (!db->SupportsShowCreateTable()) {
        Fields().Refresh();
        Indices().Refresh();
        m_foreignKeys->Refresh();
        return;
    }
    TMyQueryHandle h;
    try {
        if (OpenMyQuery(db, QStringLiteral("SHOW CREATE TABLE %1;")
                                .arg(QuoteMyName(GetName(), db)), h)) {
            // SHOW CREATE TABLE returns the table name in the first column and the statement in
            // the second.
            CreateText = h.DataSet->Field(1)->AsString();
            // Replaces the union that ReadTableRow() took from Create_options shortly before.
            m_options.SetUnion(ExtractCreateOption(CreateText, mtoUnion));
        }
    } catch (...) {
        // The query must be closed on this path as well before the exception goes on to the
        // caller.
        CloseMyQuery(db, h);
        throw;
    }
    CloseMyQuery(db, h);
}

void TMyTable::ReadTableRow(TDataSet &row)
{
    TMyDatabase *db = GetMyDatabase();
    const auto *tables = dynamic_cast<const TMyTables *>(GetCollection());
    // Status columns can be expected only if the server has SHOW TABLE STATUS and the current load
    // did not ask for names alone. In a list-only row they are absent and the fields keep their
    // values.
    const bool statusRow = db && db->SupportsTableStatus() && !(tables && tables->ListOnly);
    if (statusRow) {
        RowCount = Int64Of(row, QStringLiteral("Rows"));
        // Assigned directly and not with SetTableType(), so reading adds no entry to ModifyList;
        // the comment below is handled the same way.
        m_tableType = MyTableTypeFromEngine(
            TextOf(row, db->UsesEngineKeyword() ? QStringLiteral("Engine")
                                                : QStringLiteral("Type")));
        DataLength = Int64Of(row, QStringLiteral("Data_length"));
        MaxDataLength = Int64Of(row, QStringLiteral("Max_data_length"));
        IndexLength = Int64Of(row, QStringLiteral("Index_length"));
        DataFree = Int64Of(row, QStringLiteral("Data_free"));
        RowFormatVersion = row.FieldByName(QStringLiteral("Version"))->AsString();
        AutoIncrementValue = Int64Of(row, QStringLiteral("Auto_increment"));
        row.FieldByName(QStringLiteral("Auto_increment"));
        ChecksumValue = row.FieldByName(QStringLiteral("Checksum"))->AsString();
        Comment = row.FieldByName(QStringLiteral("Comment"))->AsString();
        CreateTime = DateTimeOf(row, QStringLiteral("Create_time"));
        UpdateTime = DateTimeOf(row, QStringLiteral("Update_time"));
        CheckTime = DateTimeOf(row, QStringLiteral("Check_time"));
        TMyTableOptions &o = m_options;
        o.SetRowFormat(ParseMyRowFormat(
            row.FieldByName(QStringLiteral("Row_format"))->AsString()));
        o.SetAutoIncrement(AutoIncrementValue);
        o.SetAvgRowLength(Int64Of(row, QStringLiteral("Avg_row_length")));
        row.FieldByName(QStringLiteral("Avg_row_length"));
        o.SetCollation(TextOf(row, QStringLiteral("Collation")));
        const QString options = TextOf(row, QStringLiteral("Create_options"));
        // An absent option is extracted as an empty string, which makes the flags false and the
        // row counts 0.
        o.SetCheckSum(ExtractCreateOption(options, mtoChecksum) == u"1");
        o.SetMaxRows(ExtractCreateOption(options, mtoMaxRows).toLongLong());
        o.SetMinRows(ExtractCreateOption(options, mtoMinRows).toLongLong());
        o.SetPackKeys(ExtractCreateOption(options, mtoPackKeys) == u"1");
        o.SetDelayKeyWrite(ExtractCreateOption(options, mtoDelayKeyWrite) == u"1");
        o.SetUnion(ExtractCreateOption(options, mtoUnion));
        // Row_format reports the format in use, while Create_options names one only if it was
        // requested. The request decides, so a table created without ROW_FORMAT ends up with
        // myrfDefault.
        const QString format = ExtractCreateOption(options, mtoRowFormat);
        o.SetRowFormat(format.isEmpty() ? myrfDefault : ParseMyRowFormat(format));
    } else if (db && !db->SupportsTableStatus()) {
        // Servers without table status do not report an engine, so ISAM is assumed.
        m_tableType = myttISAM;
    }
    LoadCreateText();
    Fields().Refresh();
    Indices().Refresh();
    m_foreignKeys->Refresh();
    m_triggers->Refresh();
}

void TMyTable::DoRefresh()
{
    TMetaItem::DoRefresh();
    TMyDatabase *db = GetMyDatabase();
    if (!db)
        return;
    // Both statements return the table name in the first column, which the row test below depends
    // on.
    const QString sql = (db->SupportsTableStatus() ? QStringLiteral("SHOW TABLE STATUS LIKE %1;")
                                                   : QStringLiteral("SHOW TABLES LIKE %1;"))
                            .arg(db->LikeLiteral(GetName()));
    // Only the row of exactly this table: a pattern may also match others (a_b and axb).
    auto *tables = dynamic_cast<TMyTables *>(GetCollection());
    const bool listOnly = tables && tables->ListOnly;
    // ReadTableRow() looks at this flag to learn the shape of the row. The collection may have
    // been loaded as a bare list before, so the flag is set to fit this query and put back
    // afterwards, also when reading fails.
    if (tables)
        tables->ListOnly = !db->SupportsTableStatus();
    try {
        bool done = false;
        ForEachRow(db, sql, [&](TDataSet &row) {
            // Without a TMyTables collection no row is accepted, and after the first exact match
            // the remaining rows are ignored.
            if (!done && tables && row.Field(0)->AsString() == GetName()) {
                done = true;
                ReadTableRow(row);
            }
        });
    } catch (...) {
        if (tables)
            tables->ListOnly = listOnly;
        throw;
    }
    if (tables)
        tables->ListOnly = listOnly;
}

// ---- DDL ----

QString TMyTable::EngineClause() const
{
    const TMyDatabase *db = GetMyDatabase();
    // Older servers know only the TYPE keyword; without a database that spelling is used too.
    return (db && db->UsesEngineKeyword() ? QStringLiteral("ENGINE=") : QStringLiteral("TYPE="))
           + GetEngineName();
}

QString TMyTable::GetCreateSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    QString text;
    // The server's own text is preferred, as it already contains the indexes, foreign keys and
    // options. The other branch builds the statement from the loaded columns, indexes and options.
    if (db && db->SupportsShowCreateTable() && !CreateText.isEmpty()) {
        text = CreateText;
        // Existing CR LF pairs are reduced to LF first; replacing LF directly would turn them into
        // CR CR LF.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(u'\n', kCrlf);
        qsizetype end = text.size();
        // Trailing blanks, line ends and semicolons go, so that exactly one semicolon ends the
        // statement.
        while (end > 0 && (text.at(end - 1) == u'\r' || text.at(end - 1) == u'\n'
                           || text.at(end - 1) == u' ' || text.at(end - 1) == u';'))
            --end;
        text.truncate(end);
        text += u';';
    } else {
        QStringList lines;
        for (int i = 0; i < Fields().Count(); ++i) {
            const TMyField *f = Fields().GetItem(i);
            QString def = f->GetCreateSQL();
            // The key is written as a separate line from Indices() below, so the column must not
            // declare it a second time.
            if (f->GetFlags().Has(myffPriKey))
                RemoveFirst(def, QStringLiteral(" PRIMARY KEY"));
            if (f->GetFlags().Has(myffUnique))
                RemoveFirst(def, QStringLiteral(" UNIQUE"));
            lines << QStringLiteral("  ") + def;
        }
        for (int i = 0; i < Indices().Count(); ++i)
            lines << QStringLiteral("  ") + Indices().GetItem(i)->GetCreateSQL();
        QString options = EngineClause();
        // A table that already exists writes its comment even when empty; a new one only when
        // there is text.
        if (db && db->SupportsTableComment()
            && (!ModifyList.HasKind(mkCreated) || !Comment.isEmpty()))
            options += QStringLiteral(" COMMENT=") + db->QuoteLiteral(Comment);
        const QString rest = m_options.GetOptionsText();
        if (!rest.isEmpty())
            options += u' ' + rest;
        // All three values go into one arg() call, which substitutes in a single pass, so a %1
        // inside a comment or default value is left alone.
        text = QStringLiteral("CREATE TABLE %1(%2)%3;")
                   .arg(QuoteMyName(GetName(), db), kCrlf + lines.join(u',' + kCrlf) + kCrlf,
                        options);
    }
    // SHOW CREATE TABLE does not include triggers, so they follow as statements of their own in
    // both cases.
    for (int i = 0; i < m_triggers->Count(); ++i)
        text += kCrlf + kCrlf + m_triggers->GetItem(i)->GetCreateSQL();
    if (db && !db->UseQuotes)
        text = RemoveBackquotes(text);
    return text;
}

QString TMyTable::CreatedStatement() const
{
    const TMyDatabase *db = GetMyDatabase();
    QStringList lines;
    for (int i = 0; i < Fields().Count(); ++i) {
        const TMyField *f = Fields().GetItem(i);
        QString def = f->GetCreateSQL();
        // PRIMARY KEY stays on the column unless an index named PRIMARY will write it. With both,
        // the server would reject the table for having two primary keys.
        if (f->GetFlags().Has(myffPriKey)) {
            for (int k = 0; k < Indices().Count(); ++k)
                if (Indices().GetItem(k)->GetName() == u"PRIMARY")
                    RemoveFirst(def, QStringLiteral(" PRIMARY KEY"));
        }
        if (f->GetFlags().Has(myffUnique)) {
            for (int k = 0; k < Indices().Count(); ++k) {
                const TMyIndex *ix = Indices().GetItem(k);
                // Only a unique index on exactly this one column replaces the column's own UNIQUE.
                // An index on (a, b) does not make a unique by itself, so there the keyword stays.
                if (ix->Unique && ix->Parts().Count() == 1
                    && ix->Parts().GetItem(0)->GetFieldName() == f->GetName()) {
                    RemoveFirst(def, QStringLiteral(" UNIQUE"));
                    break;
                }
            }
        }
        lines << QStringLiteral("  ") + def;
    }
    for (int i = 0; i < Indices().Count(); ++i)
        lines << QStringLiteral("  ") + Indices().GetItem(i)->GetCreateSQL();
    if (db && db->SupportsForeignKeys()) {
        for (int i = 0; i < m_foreignKeys->Count(); ++i)
            lines << QStringLiteral("  ") + m_foreignKeys->GetItem(i)->GetCreateSQL();
    }
    QString options = EngineClause();
    // A new table writes every option that is not at its default (a copy of a loaded table
    // has no changed options, yet must come out the same).
    QString rest = m_options.GetOptionsText();
    // The collation clause holds a line break between CHARACTER SET and COLLATE; here all options
    // belong on one line.
    rest.replace(kCrlf, QStringLiteral(" "));
    if (!rest.isEmpty())
        options += u' ' + rest;
    if (!Comment.isEmpty())
        options += QStringLiteral(" COMMENT=")
                   + (db ? db->QuoteLiteral(Comment) : QuoteMyString(Comment));
    // The full name is used here, whereas the ALTER, RENAME and DROP statements below use the
    // plain table name.
    const QString name = GetFullName(true);
    const QString body = kCrlf + lines.join(u',' + kCrlf);
    QString text = Temporary
                       ? QStringLiteral("CREATE TEMPORARY TABLE %1 (%2)%3;").arg(name, body, options)
                       : QStringLiteral("CREATE TABLE %1(%2)%3;").arg(name, body, options);
    if (db && db->SupportsTriggers()) {
        for (int i = 0; i < m_triggers->Count(); ++i)
            text += kCrlf + kCrlf + m_triggers->GetItem(i)->GetCreateSQL();
    }
    return text;
}

// Writes the statements of modified columns, indexes, foreign keys and triggers first, then one
// ALTER TABLE for the table itself. That last statement is written even if no option changed,
// since it always names the engine. With cleanAnyComment the free-space note is removed whatever
// the engine is now, which covers a table just switched away from InnoDB.
QString TMyTable::OptionsAlterStatement(bool cleanAnyComment)
{
    const TMyDatabase *db = GetMyDatabase();
    QStringList changes;
    for (int i = 0; i < Fields().Count(); ++i)
        if (Fields().GetItem(i)->GetModified())
            changes << Fields().GetItem(i)->GetAlterSQL();
    for (int i = 0; i < Indices().Count(); ++i)
        if (Indices().GetItem(i)->GetModified())
            changes << Indices().GetItem(i)->GetAlterSQL();
    for (int i = 0; i < m_foreignKeys->Count(); ++i)
        if (m_foreignKeys->GetItem(i)->GetModified())
            changes << m_foreignKeys->GetItem(i)->GetAlterSQL();
    for (int i = 0; i < m_triggers->Count(); ++i)
        if (m_triggers->GetItem(i)->GetModified())
            changes << m_triggers->GetItem(i)->GetAlterSQL();
    QString options = EngineClause();
    if (db && db->SupportsTableComment()) {
        // The engine's free-space note that old servers append to InnoDB comments is no part
        // of the comment.
        QString comment = Comment;
        // With the comment "orders; InnoDB free: 4096 kB" the note starts at 6 and "orders"
        // remains.
        const qsizetype note = comment.indexOf(QStringLiteral("; InnoDB free: "));
        if (note >= 0 && (cleanAnyComment || m_tableType == myttInnoDB))
            comment.truncate(note);
        else if (cleanAnyComment && m_tableType != myttInnoDB
                 && comment.trimmed().startsWith(QStringLiteral("InnoDB free: ")))
            comment.clear();
        options += QStringLiteral(", COMMENT=") + db->QuoteLiteral(comment);
    }
    QString changed = m_options.GetChangedOptionsText();
    // The changed options come separated by CR LF and are joined with commas here, so a new
    // collation reads CHARACTER SET 'utf8', COLLATE 'utf8_general_ci'.
    if (!changed.isEmpty())
        options += QStringLiteral(", ") + changed.replace(kCrlf, QStringLiteral(", "));
    QString out = changes.join(kCrlf);
    if (!out.isEmpty())
        out += kCrlf;
    return out + QStringLiteral("ALTER TABLE %1 %2;").arg(QuoteMyName(GetName(), db), options);
}

QString TMyTable::GetAlterSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    if (!db)
        return QString();
    auto *self = const_cast<TMyTable *>(this);
    // Nothing is recorded for the table itself, but its columns, indexes or options may still
    // carry changes, so the statement for these is built.
    if (ModifyList.Count() == 0)
        return self->OptionsAlterStatement(false);
    QStringList out;
    // Entries are written in the order they were recorded, so that a step can build on those
    // before it, such as copying rows into a table just created.
    for (int i = 0; i < ModifyList.Count(); ++i) {
        const TModifyItem &m = ModifyList.Item(i);
        switch (m.Kind) {
        case mkCreated:
            out << CreatedStatement();
            break;
        case mkDropped:
            out << QStringLiteral("DROP TABLE %1;").arg(QuoteMyName(GetName(), db));
            break;
        case mkRenamed:
            // The entry holds the old name; the table already carries the new one.
            out << QStringLiteral("ALTER TABLE %1 RENAME AS %2;")
                       .arg(QuoteMyName(m.Text, db), QuoteMyName(GetName(), db));
            break;
        case mkPropertyChanged:
            out << self->OptionsAlterStatement(true);
            break;
        case mkChildDropped:
            out << m.Text;
            break;
        default:
            out << QString();
            break;
        }
    }
    return out.join(kCrlf);
}

void TMyTable::ApplyChanges()
{
    // The script has to be built before the marks are cleared, because it is derived from them. If
    // running it throws, ClearChanges() is not reached and the changes stay pending.
    if (TMyDatabase *db = GetMyDatabase())
        db->ExecScript(GetAlterSQL());
    // Applied: the columns, indexes and options hold no pending change any more.
    ClearChanges(false);
    TMetaTable::ApplyChanges();
}

// ---- TMyTables ----

bool TMyTables::GetCaseSensitive() const
{
    const auto *db = dynamic_cast<const TMyDatabase *>(GetDatabase());
    return !((db && db->LowerCaseTableNames) || FoldNames);
}

TMyTable *TMyTables::FindTable(const QString &name) const
{
    // The cast relies on this collection holding TMyTable items only.
    return static_cast<TMyTable *>(FindItem(name, QString(), false));
}

void TMyTables::Assign(const TMyTables &source)
{
    TMetaTables::Assign(source);
    // Copied after the base class has copied the items, so while these are added the target's
    // previous setting applies.
    FoldNames = source.FoldNames;
}

void TMyTables::DoRefresh()
{
    TMetaTables::DoRefresh();
    Load(false);
}

void TMyTables::DoRefreshList()
{
    TMetaTables::DoRefreshList();
    Load(true);
}

void TMyTables::Load(bool listOnly)
{
    auto *db = dynamic_cast<TMyDatabase *>(GetDatabase());
    if (!db || !db->GetConnected())
        return;
    // A full load also falls back to a bare list when the server has no table status;
    // ReadTableRow() then finds no status columns to read.
    ListOnly = listOnly || !db->SupportsTableStatus();
    const QString sql = !ListOnly ? QStringLiteral("SHOW TABLE STATUS;")
                        : db->SupportsFullTables() ? QStringLiteral("SHOW FULL TABLES;")
                                                   : QStringLiteral("SHOW TABLES;");
    const bool listed = ListOnly;
    // Decides whether a row is a table. Servers without views need no test, and a plain SHOW
    // TABLES row has no column that could tell the two apart.
    auto accept = [listed](TMyDatabase *d, TDataSet &row) {
        if (!d->SupportsViews())
            return true;
        if (listed) {
            if (!d->SupportsFullTables())
                return true;
            TField *type = row.FindField(QStringLiteral("Table_type"));
            return !(type && type->AsString().compare(u"VIEW", Qt::CaseInsensitive) == 0);
        }
        // For a view the status row has VIEW as its comment and NULL as its engine. Both are
        // required, because a real table may have a comment such as "View counts" but also reports
        // an engine.
        const QString comment = TextOf(row, QStringLiteral("Comment")).toUpper();
        const QString engine = TextOf(row, d->UsesEngineKeyword() ? QStringLiteral("Engine")
                                                                  : QStringLiteral("Type"));
        return !(comment.startsWith(u"VIEW") && engine.isEmpty());
    };
    // The caller's own listOnly is passed on, not the ListOnly member, so a full load on a server
    // without table status is still requested as a full one.
    LoadMyCollection(db, this, sql, listOnly, 0, accept, [](TMetaItem *item, TDataSet &row) {
        static_cast<TMyTable *>(item)->ReadTableRow(row);
    });
}

} // namespace Meta
