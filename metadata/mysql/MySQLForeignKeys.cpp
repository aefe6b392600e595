/*
 * Reads MySQL foreign keys from server text, tracks edits to them and writes them back as SQL. A
 * key starts as text, either a CREATE TABLE statement or a table comment, which a parser turns
 * into TMyForeignKeyDef records; Load then fills one key object from each record. Later edits go
 * through the setters, which store the old clause in ModifyList before they change anything.
 * GetAlterSQL turns that list into drop and add statements and stores the text that would undo
 * them, so its result depends on the setters having recorded first.
 */
#include "metadata/mysql/MySQLForeignKeys.h"

#include "core/meta/DataSet.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLTables.h"

namespace Meta {

namespace {

/// The token reader of the CREATE TABLE parser: quoted names lose their quotes.
class TKeyTokens
{
public:
    // Keeps a reference to the text and no copy, so the string must outlive the reader.
    explicit TKeyTokens(const QString &text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    /// The next token ("" at the end); Quoted tells whether it was a quoted name or string.
    QString Next()
    {
        // Each of these characters ends a bare word and forms a token of its own, so "a,b" reads
        // as a, comma, b.
        static const QString punctuation = QStringLiteral(".,/\\;:(){}[]*+-<=>!~");
        Quoted = false;
        while (m_pos < m_text.size() && m_text.at(m_pos).unicode() <= 32)
            ++m_pos;
        if (m_pos >= m_text.size())
            return QString();
        const QChar c = m_text.at(m_pos);
        if (c == u'\'' || c == u'"' || c == u'`') {
            Quoted = true;
            QString token;
            ++m_pos;
            while (m_pos < m_text.size()) {
                const QChar d = m_text.at(m_pos++);
                if (d == c) {
                    if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
                        token += c;   // a doubled quote inside the name
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                // Line breaks and tabs inside a quoted name come out as plain spaces.
                token += d.isSpace() ? QChar(u' ') : d;
            }
            // An empty quoted string gives one space, because callers take an empty token as the
            // end of the text.
            return token.isEmpty() ? QStringLiteral(" ") : token;
        }
        if (punctuation.contains(c)) {
            ++m_pos;
            return QString(c);
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size()) {
            const QChar d = m_text.at(m_pos);
            if (d.unicode() <= 32 || punctuation.contains(d) || d == u'\'' || d == u'"'
                || d == u'`')
                break;
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }
    // Describes the last token read and is overwritten by the next call to Next(), so test it
    // before reading on.
    bool Quoted = false;

private:
    const QString &m_text;
    qsizetype m_pos = 0;
};

// A quoted token never matches, so a column named `foreign` is not mistaken for the keyword. Since
// Quoted belongs to the latest token, the token passed in must be that one.
bool Is(const TKeyTokens &t, const QString &token, const char *word)
{
    return !t.Quoted && token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

/// Names separated by "," up to ")" (the "(" read); false when the list is malformed.
bool ReadNameList(TKeyTokens &t, QStringList &names)
{
    // Names and separators alternate, so anything but "," or ")" after a name fails the list: a
    // prefix length as in "a(10)" gives false. An empty list "()" is false too.
    for (;;) {
        const QString name = t.Next();
        if (name.isEmpty() || (!t.Quoted && name == u")"))
            return !names.isEmpty();
        names << name;
        const QString sep = t.Next();
        if (!t.Quoted && sep == u")")
            return true;
        if (t.Quoted || sep != u",")
            return false;
    }
}

// Returns the action's number: 1 NO ACTION, 2 CASCADE, 3 SET NULL, 4 SET DEFAULT. RESTRICT and
// unknown words give 0, the value that also stands for a missing clause.
int ReadAction(TKeyTokens &t)
{
    const QString a = t.Next();
    if (Is(t, a, "NO"))
        return Is(t, t.Next(), "ACTION") ? 1 : 0;
    if (Is(t, a, "CASCADE"))
        return 2;
    if (Is(t, a, "SET")) {
        const QString b = t.Next();
        return Is(t, b, "NULL") ? 3 : Is(t, b, "DEFAULT") ? 4 : 0;
    }
    return 0;
}

/// One key definition after "," (the first token read into \a token); false when the text
/// there is no complete foreign key.
bool ReadKey(TKeyTokens &t, QString token, TMyForeignKeyDef &key, QString &following)
{
    // The name is optional: in "CONSTRAINT FOREIGN KEY" the unquoted FOREIGN is the keyword, and
    // the key stays unnamed.
    if (Is(t, token, "CONSTRAINT")) {
        token = t.Next();
        if (!Is(t, token, "FOREIGN")) {
            key.Name = token;
            token = t.Next();
        }
    }
    if (!Is(t, token, "FOREIGN") || !Is(t, t.Next(), "KEY"))
        return false;
    token = t.Next();
    if (t.Quoted || token != u"(")   // an index name after FOREIGN KEY
        token = t.Next();
    if (t.Quoted || token != u"(" || !ReadNameList(t, key.Columns))
        return false;
    if (!Is(t, t.Next(), "REFERENCES"))
        return false;
    // The referenced table can come as db.table in separate tokens or as one quoted name holding a
    // dot. A bare word stops at ".", so only a quoted name reaches the second branch: `shop.items`
    // gives database shop and table items.
    QString table = t.Next();
    token = t.Next();
    if (!t.Quoted && token == u".") {
        key.ReferencedDatabase = table;
        table = t.Next();
        token = t.Next();
    } else if (!t.Quoted && table.contains(u'.')) {
        key.ReferencedDatabase = table.section(u'.', 0, 0);
        table = table.section(u'.', 1);
    }
    key.ReferencedTable = table;
    if (t.Quoted || token != u"(" || !ReadNameList(t, key.ReferencedColumns))
        return false;
    // The clauses may come in either order, and each is optional. The loop ends on the first token
    // that is not ON, which has then already been read.
    for (token = t.Next(); Is(t, token, "ON"); token = t.Next()) {
        const QString which = t.Next();
        if (Is(t, which, "DELETE"))
            key.OnDelete = ReadAction(t);
        else if (Is(t, which, "UPDATE"))
            key.OnUpdate = ReadAction(t);
        else
            break;
    }
    // Hands back the token read past the key. It is often the "," that introduces the next
    // definition, and dropping it would lose that key.
    following = token;
    return true;
}

QStringList TrimmedList(const QString &text)
{
    QStringList out;
    for (const QString &s : text.split(u','))
        out << s.trimmed();
    return out;
}

} // namespace

std::vector<TMyForeignKeyDef> ParseMyCreateTableForeignKeys(const QString &createText)
{
    std::vector<TMyForeignKeyDef> keys;
    TKeyTokens t(createText);
    QString token = t.Next();
    while (!token.isEmpty()) {
        // Only an unquoted comma can start a definition, so commas in comments or default strings
        // are passed over. Commas inside lists such as "(a,b)" are tried as well, and ReadKey
        // turns them down at the first token. A key is therefore found only after a comma, not as
        // the first definition.
        if (t.Quoted || token != u",") {
            token = t.Next();
            continue;
        }
        TMyForeignKeyDef key;
        QString following;
        if (ReadKey(t, t.Next(), key, following)) {
            keys.push_back(key);
            token = following;
        } else {
            token = t.Next();
        }
    }
    return keys;
}

// Works on entries such as "(a, b) REFER shop/items(x, y) ON DELETE CASCADE;". The search finds ")
// REFER ", goes back to the nearest "(" for columns a and b, then splits the rest into database
// shop, table items and columns x and y. An incomplete entry ends the parsing, and the keys found
// so far are returned.
std::vector<TMyForeignKeyDef> ParseInnoDBCommentForeignKeys(const QString &comment)
{
    std::vector<TMyForeignKeyDef> keys;
    static const QString refer = QStringLiteral(") REFER ");
    QString rest = comment;
    for (;;) {
        const qsizetype at = rest.indexOf(refer, 0, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype open = rest.lastIndexOf(u'(', at);
        if (open < 0)
            break;
        TMyForeignKeyDef key;
        key.Columns = TrimmedList(rest.mid(open + 1, at - open - 1));
        rest = rest.mid(at + refer.size()).trimmed();
        const qsizetype paren = rest.indexOf(u'(');
        const qsizetype slash = rest.indexOf(u'/');
        // A slash separates database and table only when it stands before the column list; a later
        // one belongs to other text.
        if (slash >= 0 && (paren < 0 || slash < paren)) {
            key.ReferencedDatabase = rest.left(slash);
            rest = rest.mid(slash + 1);
        }
        const qsizetype open2 = rest.indexOf(u'(');
        const qsizetype close2 = rest.indexOf(u')', open2 + 1);
        if (open2 < 0 || close2 < 0)
            break;
        key.ReferencedTable = rest.left(open2).trimmed();
        key.ReferencedColumns = TrimmedList(rest.mid(open2 + 1, close2 - open2 - 1));
        rest = rest.mid(close2 + 1);
        // The actions are looked for only up to ";", or the next key's ON DELETE would be taken
        // for this one's.
        const qsizetype end = rest.indexOf(u';');
        const QString clause = end < 0 ? rest : rest.left(end);
        // Takes the text between one clause and the other, or to the end when the other does not
        // follow. In "ON DELETE CASCADE ON UPDATE SET NULL" the delete action is "CASCADE". A
        // missing clause gives 0.
        const auto action = [&clause](const QString &start, const QString &other) {
            const qsizetype from = clause.indexOf(start, 0, Qt::CaseInsensitive);
            if (from < 0)
                return 0;
            const qsizetype to = clause.indexOf(other, from + start.size(), Qt::CaseInsensitive);
            return ParseReferentialAction(
                clause.mid(from + start.size(), to < 0 ? -1 : to - from - start.size())
                    .trimmed());
        };
        key.OnDelete = action(QStringLiteral("ON DELETE "), QStringLiteral("ON UPDATE "));
        key.OnUpdate = action(QStringLiteral("ON UPDATE "), QStringLiteral("ON DELETE "));
        keys.push_back(key);
    }
    return keys;
}

// ---- TMyForeignKey ------------------------------------------------------------------------

TMyTable *TMyForeignKey::GetTable() const
{
    return dynamic_cast<TMyTable *>(GetParentObject());
}

void TMyForeignKey::Assign(const TMetaNamedItem &source)
{
    TMetaForeignKey::Assign(source);
    // These fields are copied directly and not through the setters, so copying them records no
    // change here. A source of another class supplies only the base part.
    if (const auto *k = dynamic_cast<const TMyForeignKey *>(&source)) {
        m_referencedDatabase = k->m_referencedDatabase;
        m_onDelete = k->m_onDelete;
        m_onUpdate = k->m_onUpdate;
    }
}

// Must run before the field is assigned: it stores the clause as it is now, and GetAlterSQL uses
// that text to restore the old key. Nothing is recorded while loading.
void TMyForeignKey::BeforeChange()
{
    if (IsLoading())
        return;
    LastModifyKind = mkDefinitionChanged;
    ModifyList.Add(mkDefinitionChanged, GetCreateSQL());
}

void TMyForeignKey::SetName(const QString &value)
{
    if (value == GetName())
        return;
    BeforeChange();
    TMetaForeignKey::SetName(value);
}

void TMyForeignKey::SetColumns(const QStringList &value)
{
    if (value.join(u',') == Columns.join(u','))
        return;
    BeforeChange();
    TMetaForeignKey::SetColumns(value);
}

void TMyForeignKey::SetReferencedColumns(const QStringList &value)
{
    if (value.join(u',') == ReferencedColumns.join(u','))
        return;
    BeforeChange();
    TMetaForeignKey::SetReferencedColumns(value);
}

void TMyForeignKey::SetReferencedTable(const QString &value)
{
    if (value == ReferencedTable)
        return;
    BeforeChange();
    TMetaForeignKey::SetReferencedTable(value);
}

void TMyForeignKey::SetReferencedDatabase(const QString &value)
{
    if (value == m_referencedDatabase)
        return;
    BeforeChange();
    m_referencedDatabase = value;
}

void TMyForeignKey::SetOnDelete(int value)
{
    // The allowed actions are a bit mask in which bit n stands for action n. With mask 1101
    // (binary), value 1 picks a 0 bit and is refused, while 2 is accepted. The range test comes
    // first because a negative shift is undefined. Refused values are ignored silently and record
    // no change, so SET DEFAULT (4) is never stored.
    if (value < 0 || value > 3 || !(AllowedReferentialActions(0, GetMyDatabase()) >> value & 1)
        || value == m_onDelete)
        return;
    BeforeChange();
    m_onDelete = value;
}

void TMyForeignKey::SetOnUpdate(int value)
{
    if (value < 0 || value > 3 || !(AllowedReferentialActions(1, GetMyDatabase()) >> value & 1)
        || value == m_onUpdate)
        return;
    BeforeChange();
    m_onUpdate = value;
}

// Builds only the clause, without ALTER TABLE or a semicolon, because it is also stored in
// ModifyList and later passed to AddStatement. Empty without a database.
QString TMyForeignKey::GetCreateSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    if (!db)
        return QString();
    const auto quoted = [db](const QStringList &names) {
        QStringList out;
        for (const QString &n : names)
            out << QuoteMyFKName(n, db);
        return out.join(QStringLiteral(", "));
    };
    QStringList actions;
    // Action 0 is left out, as are clauses the server version is too old for.
    if (db->ServerVersion > 32349 && m_onDelete != 0)
        actions << QStringLiteral("ON DELETE ") + ReferentialActionText(m_onDelete);
    if (db->ServerVersion > 40007 && m_onUpdate != 0)
        actions << QStringLiteral("ON UPDATE ") + ReferentialActionText(m_onUpdate);
    QString table = QuoteMyFKName(ReferencedTable, db);
    // The database is written only when it differs from the key's own.
    if (!m_referencedDatabase.isEmpty() && m_referencedDatabase != db->GetName())
        table = QuoteMyFKName(m_referencedDatabase, db) + u'.' + table;
    // The three-argument form of arg() fills all places in one pass, so a "%2" inside a column
    // name stays as it is.
    QString clause = QStringLiteral("FOREIGN KEY (%1) REFERENCES %2(%3)")
                         .arg(quoted(Columns), table, quoted(ReferencedColumns));
    if (!actions.isEmpty())
        clause += u' ' + actions.join(u' ');
    if (!GetName().isEmpty())
        clause = QStringLiteral("CONSTRAINT %1 ").arg(QuoteMyFKName(GetName(), db)) + clause;
    return clause;
}

// An empty name means the current one. After a rename the server still knows the old name, so
// GetAlterSQL passes that.
QString TMyForeignKey::GetDropSQL(const QString &name) const
{
    const TMyDatabase *db = GetMyDatabase();
    const TMyTable *table = GetTable();
    return QStringLiteral("ALTER TABLE %1 DROP FOREIGN KEY %2;")
        .arg(QuoteMyName(table ? table->GetName() : QString(), db),
             QuoteMyFKName(name.isEmpty() ? GetName() : name, db));
}

QString TMyForeignKey::AddStatement(const QString &clause) const
{
    const TMyTable *table = GetTable();
    return QStringLiteral("ALTER TABLE %1 ADD %2;")
        .arg(QuoteMyName(table ? table->GetName() : QString(), GetMyDatabase()), clause);
}

QString TMyForeignKey::GetAlterSQL() const
{
    if (!GetTable() || !GetMyDatabase())
        return QString();
    // The method is const but must write its undo text into ModifyList, hence the cast.
    auto &mods = const_cast<TModifyList &>(ModifyList);
    ForgetRestoreTexts(mods);
    // The order decides: a dropped key needs only the drop, and a created one is added in its
    // current state, whatever edits followed.
    if (mods.HasKind(mkDropped))
        return GetDropSQL(GetOldName());
    if (mods.HasKind(mkCreated))
        return AddStatement(GetCreateSQL());
    const int changed = mods.IndexOfKind(mkDefinitionChanged);
    if (changed < 0)
        return QString();
    // Restoring the key as last read: drop the redefined one, add the old clause.
    mods.Add(mkDefinitionRead,
             GetDropSQL(QString()) + kMyCrLf + AddStatement(mods.Item(changed).Text));
    // The key is redefined by dropping and adding it. Renaming fk1 to fk2 drops fk1 and adds fk2,
    // while the undo text above drops fk2 and adds the old clause.
    return GetDropSQL(GetOldName()) + kMyCrLf + AddStatement(GetCreateSQL());
}

void TMyForeignKey::ApplyChanges()
{
    // The script runs first, so if it throws, the base class step is not reached.
    if (TMyDatabase *db = GetMyDatabase())
        db->ExecScript(GetAlterSQL());
    TMetaForeignKey::ApplyChanges();
}

QString TMyForeignKey::GetRefreshedDDL() const
{
    return RestoreTexts(ModifyList);
}

// ---- TMyForeignKeys ------------------------------------------------------------------------

QString TMyForeignKeys::ResolveTableName(const QString &name) const
{
    const auto *db = dynamic_cast<const TMyDatabase *>(GetDatabase());
    if (!db)
        return name;
    const TMyTables &tables = db->Tables();
    // An exact match is sought through the whole list before case is ignored, so with both Items
    // and items present each name finds its own table.
    for (int i = 0; i < tables.Count(); ++i)
        if (tables.GetItem(i)->GetName() == name)
            return name;
    for (int i = 0; i < tables.Count(); ++i)
        if (tables.GetItem(i)->GetName().compare(name, Qt::CaseInsensitive) == 0)
            return tables.GetItem(i)->GetName();
    return name;
}

// Replaces all keys with those the server reports. Versions above 32349 are read from the CREATE
// TABLE text, 32344 to 32349 from the table comment, and older ones leave the collection empty.
void TMyForeignKeys::Load()
{
    Clear();
    auto *db = dynamic_cast<TMyDatabase *>(GetDatabase());
    auto *table = dynamic_cast<TMyTable *>(GetOwner());
    if (!db || !table || db->ServerVersion <= 32343)
        return;
    std::vector<TMyForeignKeyDef> keys;
    if (db->ServerVersion > 32349) {
        QString text;
        // While the table itself is loading, its text is already at hand and saves a query. With
        // neither text nor connection there are no keys.
        if (table->IsLoading() && !table->CreateText.isEmpty()) {
            text = table->CreateText;
        } else if (db->GetConnected()) {
            TMyQueryHandle h;
            try {
                if (OpenMyQuery(db, QStringLiteral("SHOW CREATE TABLE %1;")
                                        .arg(QuoteMyName(table->GetName(), db)), h))
                    text = h.DataSet->Field(1)->AsString().trimmed();
            } catch (...) {
                // The query is closed on the error path too, before the exception goes on to the
                // caller.
                CloseMyQuery(db, h);
                throw;
            }
            CloseMyQuery(db, h);
        }
        keys = ParseMyCreateTableForeignKeys(text);
    } else {
        QString comment = table->Comment;
        if (!table->IsLoading() && db->GetConnected()) {
            ForEachRow(db, QStringLiteral("SHOW TABLE STATUS LIKE %1;")
                               .arg(QuoteMyString(table->GetName())),
                       [&](TDataSet &row) {
                           comment = row.FieldByName(QStringLiteral("Comment"))
                                         ->AsString().trimmed();
                       });
        }
        keys = ParseInnoDBCommentForeignKeys(comment);
    }
    // Keys read from the server are no changes: the collection counts as refreshing here.
    const bool refreshing = Refreshing;
    Refreshing = true;
    for (const TMyForeignKeyDef &def : keys) {
        TMyForeignKey *key = Add();
        // Plain fields are set directly, bypassing the setters and their change records.
        key->Name = def.Name;
        key->Columns = def.Columns;
        key->ReferencedColumns = def.ReferencedColumns;
        // Text without a database name means the table's own database.
        const QString refDb = def.ReferencedDatabase.isEmpty() ? db->GetName()
                                                               : def.ReferencedDatabase;
        key->SetReferencedDatabase(refDb);
        // ResolveTableName searches only this database's tables, so a name from another database
        // is kept as read.
        key->ReferencedTable = refDb != db->GetName() ? def.ReferencedTable
                                                      : ResolveTableName(def.ReferencedTable);
        key->SetOnDelete(def.OnDelete);
        key->SetOnUpdate(def.OnUpdate);
    }
    // Puts back the earlier value and not simply false, so a refresh already under way around this
    // call stays marked.
    Refreshing = refreshing;
}

} // namespace Meta
