/*
 * Edits MySQL DDL text token by token and derives from it which objects depend on which. The
 * editing helpers walk a TMyTokens over the text, find a keyword or name, and cut or insert at
 * that token's position in the original string, so everything outside the edited spot keeps its
 * spelling and spacing. ExtractRoutineParameters cuts a parameter list out of a CREATE text, and
 * ParseMyParameterList turns such a list into parameter objects. ListMyDependencies checks the
 * references parsed from one object's CREATE text against the database's object lists;
 * FindDependents runs it over a collection and reverses the result.
 */
#include "metadata/mysql/MySQLTextHelpers.h"

#include "core/sql/uTokenizer.h"
#include "core/system/CoreExceptions.h"
#include "drivers/mariadb/MariaDBApi.h"
#include "metadata/mysql/MySQLRoutines.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLViews.h"
#include "metadata/mysql/parser/MySQLParser.h"

namespace Meta {

namespace {

// Keywords count as names too, so an unquoted object name that the tokenizer classes as a keyword
// is still found by the renaming helpers.
bool IsNameToken(const TToken *t)
{
    return t->HasKind(tokWord) || t->HasKind(tokIdentifier) || t->HasKind(tokKeyword);
}

bool IsQuotedName(const TToken *t)
{
    return t->HasKind(tokQuoted) && t->HasKind(tokIdentifier);
}

/// An unquoted word equal to \a word, ignoring case.
bool IsWord(const TToken *t, QStringView word)
{
    // Quoted tokens are ruled out first: a column written `view` must not pass for the keyword
    // VIEW.
    return !t->HasKind(tokQuoted) && IsNameToken(t)
           && t->Text().compare(word, Qt::CaseInsensitive) == 0;
}

/// A tokenizer over \a text with blanks and comments skipped.
struct TMyTokens
{
    TMyTokens(const QString &text, bool backslashEscapes) : Tokenizer(true, false)
    {
        // The escape mode is set before the text, because the first token is already current once
        // the constructor is done; loops here start from Token() without calling Next().
        Tokenizer.SetBackslashEscapes(backslashEscapes);
        Tokenizer.SetText(text);
    }
    const TToken *Token() const { return Tokenizer.Token(); }
    bool AtEnd() const { return Tokenizer.IsEndOfText(); }
    const TToken *Next() { return Tokenizer.NextToken(); }
    /// Moves to the first token that is the word \a word; false at the end.
    bool SkipTo(QStringView word)
    {
        // The current token is tested before moving, so a call made while already on the word
        // stays there. On success the word itself is current and callers step past it with Next().
        while (!AtEnd() && !IsWord(Token(), word))
            Next();
        return !AtEnd();
    }
    TMySQLTokenizer Tokenizer;
};

QString Replaced(const QString &text, const TToken *t, int length, const QString &with)
{
    QString out = text;
    // Token positions count from 1 and QString indexes from 0, hence the - 1.
    out.replace(t->Position() - 1, length, with);
    return out;
}

} // namespace

// ---- Text helpers ------------------------------------------------------------------------

QString UnquoteMyName(const QString &name)
{
    // The size check returns a lone back-quote as it stands. A missing closing quote is tolerated:
    // `abc without its end gives abc, while `a``b` gives a`b.
    if (name.size() >= 2 && name.at(0) == u'`') {
        QString inner = name.mid(1, name.size() - (name.back() == u'`' ? 2 : 1));
        return inner.replace(QStringLiteral("``"), QStringLiteral("`"));
    }
    return name;
}

QString RestoreTexts(const TModifyList &mods)
{
    QString out;
    for (int i = 0; i < mods.Count(); ++i) {
        const TModifyItem &m = mods.Item(i);
        // Entries with an empty text are passed over, so they add no blank line to the script.
        if (m.Kind == mkDefinitionRead && !m.Text.isEmpty())
            out += m.Text + kMyCrLf;
    }
    return out;
}

void ForgetRestoreTexts(TModifyList &mods)
{
    // The index is looked up again after each deletion, since removing an entry shifts those
    // behind it.
    while (mods.HasKind(mkDefinitionRead))
        mods.Delete(mods.IndexOfKind(mkDefinitionRead));
}

QString TrimTrailingSemicolons(const QString &text)
{
    qsizetype end = text.size();
    // Blanks, line breaks and semicolons may alternate in any order: "END ;" followed by CR LF and
    // another ";" becomes "END". A text of nothing else becomes empty.
    while (end > 0 && (text.at(end - 1).unicode() <= 32 || text.at(end - 1) == u';'))
        --end;
    return text.left(end);
}

QString ReplaceObjectName(const QString &text, const QString &oldName, const QString &newName,
                          const QString &keyword, bool backslashEscapes)
{
    TMyTokens tokens(text, backslashEscapes);
    // Without the keyword the text comes back unchanged, as it does when no name matches. Starting
    // behind the keyword keeps an equal name in front of it, such as one in a DEFINER clause, from
    // being replaced.
    if (!tokens.SkipTo(keyword))
        return text;
    const QString old = UnquoteMyName(oldName);
    for (const TToken *t = tokens.Next(); !tokens.AtEnd(); t = tokens.Next()) {
        // The token's text includes its back-quotes, so the replacement covers them as well.
        // newName goes in exactly as given; a caller that needs quotes must pass them.
        if (IsNameToken(t) && UnquoteMyName(t->Text()).compare(old, Qt::CaseInsensitive) == 0)
            return Replaced(text, t, int(t->Text().size()), newName);
    }
    return text;
}

QString ReplaceViewName(const QString &text, const QString &oldName, const QString &newName,
                        bool backslashEscapes)
{
    return ReplaceObjectName(text, oldName, newName, QStringLiteral("VIEW"), backslashEscapes);
}

QString ReplaceProcedureName(const QString &text, const QString &oldName,
                             const QString &newName, bool backslashEscapes)
{
    return ReplaceObjectName(text, oldName, newName, QStringLiteral("PROCEDURE"),
                             backslashEscapes);
}

QString ReplaceFunctionName(const QString &text, const QString &oldName,
                            const QString &newName, bool backslashEscapes)
{
    return ReplaceObjectName(text, oldName, newName, QStringLiteral("FUNCTION"),
                             backslashEscapes);
}

QString ReplaceViewQualifier(const QString &text, const QString &databaseName,
                             bool backslashEscapes)
{
    TMyTokens tokens(text, backslashEscapes);
    if (!tokens.SkipTo(u"VIEW"))
        return text;
    const QString db = UnquoteMyName(databaseName);
    for (const TToken *t = tokens.Next(); !tokens.AtEnd(); t = tokens.Next()) {
        if (!IsNameToken(t) || UnquoteMyName(t->Text()).compare(db, Qt::CaseInsensitive) != 0)
            continue;
        // Peeking leaves the current token in place. A name equal to the database's but with no
        // dot behind it is not a qualifier, and the search goes on.
        const TToken *dot = tokens.Tokenizer.PeekToken();
        // The length runs from the name through the dot, with any blanks between them. In "VIEW
        // db.v" the name is at 6 and the dot at 8, so 8 - 6 + 1 = 3 characters go and "VIEW v"
        // remains.
        if (dot->HasKind(tokSymbol) && dot->Text() == u".")
            return Replaced(text, t, dot->Position() - t->Position() + 1, QString());
    }
    return text;
}

QString UnquoteIdentifiers(const QString &text, bool backslashEscapes)
{
    TMyTokens tokens(text, backslashEscapes);
    QString out = text;
    // Characters removed so far. Positions refer to the original text while out gets shorter: in
    // `a`.`b` the first name loses 2, so the second, at position 5, is replaced at index 5 - 1 - 2
    // = 2.
    int shrunk = 0;
    for (const TToken *t = tokens.Token(); !tokens.AtEnd(); t = tokens.Next()) {
        if (!IsQuotedName(t) || !t->Text().startsWith(u'`'))
            continue;
        const QString plain = UnquoteMyName(t->Text());
        out.replace(t->Position() - 1 - shrunk, t->Text().size(), plain);
        shrunk += int(t->Text().size() - plain.size());
    }
    return out;
}

// Copies the text through and only inserts line breaks in front of chosen tokens, so existing
// blanks stay. "select a, b from x" gets a break and two blanks before select and from, and a
// break and four blanks before a, b and x.
QString FormatViewSelect(const QString &text, bool backslashEscapes)
{
    static const QString clauses = QStringLiteral("SELECT,FROM,WHERE,ORDER,ORDERBY,HAVING,GROUP,"
                                                  "GROUPBY,");
    const auto isClause = [](const TToken *t, const QString &word) {
        return !t->HasKind(tokQuoted) && IsNameToken(t) && clauses.contains(word + u',');
    };
    TMyTokens tokens(text, backslashEscapes);
    QString out;
    int copied = 0;   // characters of text already in out
    const auto insertBefore = [&](const TToken *t, const QString &what) {
        out += text.mid(copied, t->Position() - 1 - copied) + what;
        copied = t->Position() - 1;
    };
    bool inSelectList = false;
    bool indentNext = false;
    int depth = 0;
    while (!tokens.AtEnd()) {
        const TToken *t = tokens.Token();
        // The break is delayed until the next token is known, so it lands after the blank that
        // follows a clause word or comma.
        if (indentNext) {
            insertBefore(t, QStringLiteral("\r\n    "));
            indentNext = false;
        }
        const QString word = t->Text().toUpper();
        if (isClause(t, word)) {
            insertBefore(t, QStringLiteral("\r\n  "));
            const TToken *next = tokens.Tokenizer.PeekToken();
            // Joins a two-word clause: ORDER followed by BY gives ORDERBY, which is in the list,
            // so BY is consumed here and stays on ORDER's line.
            if (isClause(next, word + next->Text().toUpper()))
                tokens.Next();
            if (word == u"SELECT") {
                inSelectList = true;
                depth = 0;
            } else if (word == u"FROM") {
                inSelectList = false;
            }
            indentNext = true;
        } else if (inSelectList && t->HasKind(tokSymbol)) {
            if (t->Text() == u"(")
                ++depth;
            else if (t->Text() == u")")
                depth = std::max(0, depth - 1);
            else if (t->Text() == u"," && depth == 0)
                indentNext = true;
        }
        tokens.Next();
    }
    return out + text.mid(copied);
}

QString ExtractRoutineParameters(const QString &createText, bool backslashEscapes)
{
    TMyTokens tokens(createText, backslashEscapes);
    if (!tokens.SkipTo(u"CREATE"))
        return QString();
    // Passes over whatever stands between CREATE and the routine keyword, such as a DEFINER
    // clause.
    while (!tokens.AtEnd() && !IsWord(tokens.Token(), u"PROCEDURE")
           && !IsWord(tokens.Token(), u"FUNCTION"))
        tokens.Next();
    if (tokens.AtEnd())
        return QString();
    tokens.Next();   // the name
    const TToken *t = tokens.Next();
    // A dot here means the token just passed was the database qualifier; the real name follows,
    // and t must end up on the token behind it.
    if (t->HasKind(tokSymbol) && t->Text() == u".") {
        tokens.Next();
        t = tokens.Next();
    }
    if (!t->HasKind(tokSymbol) || t->Text() != u"(")
        return QString();
    QString out;
    // The opening parenthesis is already consumed. Nested ones, as in VARCHAR(10), are copied to
    // the result; the one that brings depth to 0 ends the list, so a RETURNS clause is left out.
    int depth = 1;
    for (t = tokens.Next(); !tokens.AtEnd(); t = tokens.Next()) {
        if (t->HasKind(tokSymbol) && t->Text() == u"(")
            ++depth;
        else if (t->HasKind(tokSymbol) && t->Text() == u")" && --depth == 0)
            return out;
        out += u' ' + t->Text();
    }
    // The list was never closed. The result is the same empty string that a routine with "()"
    // gives.
    return QString();
}

// Each pass of the outer loop reads one parameter and ends behind its comma. An empty text gives
// an empty list and true. On false, the parameters added up to that point remain in the
// collection.
bool ParseMyParameterList(const QString &text, TMyParameters &parameters,
                          const TMyDatabase *database)
{
    parameters.Clear();
    TMyTokens tokens(text, MyBackslashEscapes(database));
    const auto isSymbol = [](const TToken *t, QStringView s) {
        return t->HasKind(tokSymbol) && t->Text() == s;
    };
    while (!tokens.AtEnd()) {
        TMyParameter *p = parameters.Add();
        const TToken *t = tokens.Token();
        // The direction is optional; without it ParamType keeps its initial value. A back-quoted
        // name such as `in` is not mistaken for a direction, because IsWord rejects quoted tokens.
        if (IsWord(t, u"IN") || IsWord(t, u"OUT") || IsWord(t, u"INOUT")) {
            p->ParamType = IsWord(t, u"IN") ? myptIn : IsWord(t, u"OUT") ? myptOut : myptInOut;
            t = tokens.Next();
        }
        p->Name = UnquoteMyName(t->Text());
        t = tokens.Next();
        p->DataType = MyFieldTypeFromName(t->Text());
        t = tokens.Next();
        if (isSymbol(t, u"(")) {
            t = tokens.Next();
            // For types with a value list the tokens are joined without blanks, so ENUM('a', 'b')
            // stores 'a','b' without the outer parentheses.
            if (HasValueList(p->DataType)) {
                int depth = 1;
                for (; !tokens.AtEnd(); t = tokens.Next()) {
                    if (isSymbol(t, u"("))
                        ++depth;
                    else if (isSymbol(t, u")") && --depth == 0)
                        break;
                    p->DataEnum += t->Text();
                }
            } else if (!isSymbol(t, u")")) {
                // DECIMAL(10,2) gives DataSize 10 and DataPrec 2; DATETIME(6) gives only DataSize
                // 6. Text that is not a number reads as 0.
                p->DataSize = t->Text().toInt();
                t = tokens.Next();
                if (isSymbol(t, u",")) {
                    p->DataPrec = tokens.Next()->Text().toInt();
                    t = tokens.Next();
                }
            }
            if (!isSymbol(tokens.Token(), u")"))
                return false;
            tokens.Next();
        }
        // CHARSET, COLLATE, UNSIGNED, ZEROFILL, BINARY ...: up to the next parameter
        int depth = 0;
        // Only a comma outside parentheses ends the parameter; it is then consumed so that the
        // next pass starts on a direction or name.
        for (t = tokens.Token(); !tokens.AtEnd(); t = tokens.Next()) {
            if (isSymbol(t, u"("))
                ++depth;
            else if (isSymbol(t, u")"))
                --depth;
            else if (isSymbol(t, u",") && depth <= 0)
                break;
        }
        if (!tokens.AtEnd())
            tokens.Next();
    }
    parameters.SetModified(false);
    return true;
}

bool MyBackslashEscapes(const TMyDatabase *database)
{
    // The order of the tests matters: the connection is asked only when there is a database and it
    // is connected.
    return !database || !database->GetConnected()
           || !database->Connection().NoBackslashEscapes();
}

// ---- Dependency lists ---------------------------------------------------------------------

void AddDependency(TMyDepList &list, const TMyDepInfo &entry)
{
    // Equality covers all four fields, so the same name with another kind or in another database
    // is a separate entry.
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

void ListMyDependencies(TMyDepList &list, const TMyMetaItem *object, TMyDatabase *db,
                        int excludedKind)
{
    if (!object || !db)
        return;
    // When not connected, the lookups work with whatever the lists already hold.
    if (db->GetConnected()) {
        // The lookups below need the lists of the database's objects.
        db->Tables().RefreshListIfNeeded();
        db->Views().RefreshListIfNeeded();
        db->Procedures().RefreshListIfNeeded();
        db->Functions().RefreshListIfNeeded();
    }
    const bool windows = db->IsWindowsServer();
    const TSqlParserCtx ctx = ParseMySQLReferences(object->GetCreateSQL(), windows);
    const QString own = db->GetName();
    const auto findLower = [](const TMetaNamedItemCollection &c, const QString &name) {
        return c.FindItemLowerCase(name.toLower()) != nullptr;
    };
    for (const TSqlReference &r : ctx.References) {
        TMyDepInfo e;
        // Table names are lowered when the server folds them, so that they match the names in the
        // lists. Routine names keep their case here and are compared in lower case by findLower.
        e.Name = r.Kind == srkTable && db->LowerCaseTableNames ? r.Name.toLower() : r.Name;
        e.DatabaseName = r.DbName.isEmpty() ? own : r.DbName;
        // Marks a reference that leaves this database. Such objects are kept even when the lists
        // below do not know them.
        const bool other = windows ? e.DatabaseName.compare(own, Qt::CaseInsensitive) != 0
                                   : e.DatabaseName != own;
        bool keep = false;
        switch (r.Kind) {
        case srkProcedure:
            e.Kind = mdkProcedure;
            keep = other || findLower(db->Procedures(), e.Name);
            break;
        case srkFunction:
            e.Kind = mdkFunction;
            keep = other || findLower(db->Functions(), e.Name);
            break;
        case srkRoutine:
            // The parser could not tell which kind of routine is meant, so the lists decide,
            // functions first. A name found in neither is kept only if it lies in another
            // database, and its kind then stays mdkOther.
            if (findLower(db->Functions(), e.Name)) {
                e.Kind = mdkFunction;
                keep = true;
            } else if (findLower(db->Procedures(), e.Name)) {
                e.Kind = mdkProcedure;
                keep = true;
            }
            keep = keep || other;
            break;
        case srkTable: {
            const bool view = windows ? findLower(db->Views(), e.Name)
                                      : db->Views().FindView(e.Name) != nullptr;
            const bool table = windows ? findLower(db->Tables(), e.Name)
                                       : db->Tables().FindTable(e.Name) != nullptr;
            // A name present in both lists counts as a view. One found in neither but qualified
            // with another database keeps the kind mdkOther.
            if (view)
                e.Kind = mdkView;
            else if (table)
                e.Kind = mdkTable;
            keep = view || table || other;
            break;
        }
        default:
            continue;
        }
        // The object itself (its own name in its CREATE text) is no dependency; a namesake
        // in another database is.
        const bool self = !other && e.Name == object->GetName();
        if (keep && (excludedKind == mdkAll || e.Kind != excludedKind) && !self)
            AddDependency(list, e);
    }
}

// Each item is scanned forward and its entries are compared with the target, so the cost grows
// with the collection, plus a re-read for each routine or view. excludedKind must differ from
// targetKind, or the scan drops the very entries looked for.
void FindDependents(TMyDepList &list, TMyMetaItemsCollection &collection, TMyDatabase *db,
                    int dependentKind, int excludedKind, const QString &name, int targetKind)
{
    if (!db)
        return;
    for (int i = 0; i < collection.Count(); ++i) {
        auto *item = dynamic_cast<TMyMetaItem *>(collection.GetItem(i));
        if (!item)
            continue;
        // The scan reads the item's CREATE text, so a stale definition would give stale
        // dependents.
        if (dependentKind == mdkProcedure || dependentKind == mdkFunction
            || dependentKind == mdkView)
            item->Refresh();
        TMyDepList scan;
        ListMyDependencies(scan, item, db, excludedKind);
        for (const TMyDepInfo &e : scan) {
            // The database is compared as well, so a reference to a namesake elsewhere does not
            // count. Its case matters except on a Windows server, while the object's name is
            // matched without regard to case.
            if (e.Kind == targetKind && e.Name.compare(name, Qt::CaseInsensitive) == 0
                && e.DatabaseName.compare(db->GetName(), db->IsWindowsServer()
                                                             ? Qt::CaseInsensitive
                                                             : Qt::CaseSensitive) == 0)
                AddDependency(list, {dependentKind, item->GetName(), db->GetName(), {}});
        }
    }
}

} // namespace Meta
