/*
 * Reads stored procedures and their parameters from the SQL Server catalog and turns them back
 * into create, alter, drop and comment scripts. The collection builds the queries, for one
 * procedure or the whole list, and the rows fill the procedure in a fixed order: source text,
 * further text pieces, parameters, then a generated definition for CLR procedures. The order
 * matters because parameter defaults may be parsed from the source text and the CLR definition is
 * built from the parameters. Setters record edits as change bits, from which the alter script is
 * assembled. Name, owner and group number together identify a procedure.
 */
#include "metadata/mssql/MSSQLProcedures.h"

#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSConnection.h"

namespace Meta {

namespace {

/// CR LF pairs and CRs to blanks, blanks and line breaks trimmed from both ends.
QString OneLine(QString text)
{
    text = TrimCRLF(text);
    // Pairs go first: replacing single CRs first would split each pair and leave its LF in the
    // text.
    text.replace(MSCRLF, QStringLiteral(" "));
    text.replace(u'\r', u' ');
    return text;
}

} // namespace

// Derives a declared size from a byte length for types whose catalog precision is 0. A non-zero
// size wins, and a length of 0 or a type not listed here returns the size unchanged. For example,
// nvarchar with size 0 and length 100 gives 50, while varchar with length 100 gives 100.
int SizeFromLength(TMSFieldType type, int size, qint64 length)
{
    if (size != 0 || length == 0)
        return size;
    if (type == msftChar || type == msftVarChar || type == msftBinary || type == msftVarBinary)
        return int(length);
    // The sign test is needed because -1 / 2 is 0 in C++, which would lose the max marker.
    if (type == msftNChar || type == msftNVarChar)
        return int(length > 0 ? length / 2 : length);   // bytes to characters; -1 is max
    return size;
}

// Fills the CLR part of a row. An execute-as id of -2 means owner, 0 means caller and other values
// mean a named user; the user name is emptied unless that last case applies, so no name from an
// earlier read stays behind.
void ReadCLRModuleColumns(TDataSet &row, TMSExecContext &execAs, QString &execAsUser,
                          QString &assembly, QString &assemblyClass, QString &assemblyMethod)
{
    const qint64 exec = RowInt(row, QStringLiteral("execute_as_principal_id"));
    execAs = exec == -2 ? msecOwner : exec != 0 ? msecUser : msecCaller;
    execAsUser = execAs == msecUser ? RowText(row, QStringLiteral("execas")) : QString();
    assembly = RowText(row, QStringLiteral("assembly"));
    assemblyClass = RowText(row, QStringLiteral("assembly_class"));
    assemblyMethod = RowText(row, QStringLiteral("assembly_method"));
}

// Turns a catalog default into T-SQL text: a null column becomes the word NULL and the value 5
// becomes '5' in quotes. A null says nothing about whether a default exists, so ReadParameter
// tests has_default_value before calling this.
QString CatalogDefaultValue(TDataSet &row)
{
    if (RowIsNull(row, QStringLiteral("default_value")))
        return QStringLiteral("NULL");
    const QString v = RowText(row, QStringLiteral("default_value"));
    return v.isEmpty() ? QString() : u'\'' + v + u'\'';
}

// Chooses the extended property call by comparing the current comment with ReadComment. An empty
// ReadComment and a new text gives add, "a" changed to "b" gives update, and "a" changed to empty
// gives drop. An empty result means there is nothing to run.
QString RoutineArgumentCommentSQL(const TMSArgument &argument, const QString &kindWord,
                                  const QString &routineName, bool asNew)
{
    const TMSBaseItem *routine = argument.GetOwnerItem();
    const int version = routine ? routine->ServerVersion() : 0;
    if (!IsSQL2000OrLater(version) || argument.Comment() == argument.ReadComment)
        return QString();
    const TMSDatabase *db = routine ? routine->MSDatabase() : nullptr;
    // The values go into one arg call, which substitutes in a single pass, so a name that itself
    // contains "%1" is not expanded again.
    const QString args = QStringLiteral("'%1', %2, '%3', %4, 'parameter', %5")
                             .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"),
                                  NLiteral(routine ? routine->OwnerName : QString()), kindWord,
                                  NLiteral(routineName), NLiteral(argument.Name()));
    // With asNew the object is being created and has no property yet, so add is used even when a
    // comment had been read earlier.
    if (argument.ReadComment.isEmpty() || asNew) {
        if (argument.Comment().isEmpty())
            return QString();
        return QStringLiteral("EXEC sp_addextendedproperty 'MS_Description', %1, %2\r\nGO")
            .arg(NLiteral(argument.Comment()), args);
    }
    if (!argument.Comment().isEmpty())
        return QStringLiteral("EXEC sp_updateextendedproperty 'MS_Description', %1, %2\r\nGO")
            .arg(NLiteral(argument.Comment()), args);
    return QStringLiteral("EXEC sp_dropextendedproperty 'MS_Description', %1\r\nGO").arg(args);
}

// ---- TMSSPArgument ----

void TMSSPArgument::SetIsOutput(bool value)
{
    if (value != m_isOutput) {
        m_isOutput = value;
        Modified = true;
    }
}

void TMSSPArgument::SetIsVarying(bool value)
{
    if (value != m_isVarying) {
        m_isVarying = value;
        Modified = true;
    }
}

// Parameter comments are kept only for procedure number 1. For other group members, or an argument
// without an owning procedure, the value is dropped silently. ReadParameter goes through
// LoadComment instead of this setter.
void TMSSPArgument::SetComment(const QString &value)
{
    const TMSProcedure *p = GetProcedure();
    if (p && p->Number == 1)
        TMSArgument::SetComment(value);
}

void TMSSPArgument::Assign(const TMSArgument &source)
{
    TMSArgument::Assign(source);
    // A source of another argument type has no output or varying flag, so those two keep their
    // present values. The fields are written directly, not through the setters that raise
    // Modified.
    if (const auto *s = dynamic_cast<const TMSSPArgument *>(&source)) {
        m_isOutput = s->m_isOutput;
        m_isVarying = s->m_isVarying;
    }
}

// Builds everything after the parameter name in the order T-SQL demands: type, VARYING, default,
// OUTPUT. For example, an int with default 5 and the output flag gives "int = 5 OUTPUT".
QString TMSSPArgument::GetDeclaration() const
{
    QString s = GetTypeText();
    if (m_isVarying)
        s += QStringLiteral(" VARYING");
    if (!DefaultValue().isEmpty())
        s += QStringLiteral(" = ") + DefaultValue();
    if (m_isOutput)
        s += QStringLiteral(" OUTPUT");
    return s;
}

// The procedure name is passed in rather than taken from the owner, so that a caller can address
// the procedure by another name than its current one.
QString TMSSPArgument::GetCommentSQL(const QString &procedureName, bool asNew) const
{
    return RoutineArgumentCommentSQL(*this, QStringLiteral("procedure"), procedureName, asNew);
}

QString TMSSPArgument::GetCommentAlterSQL() const
{
    const TMSProcedure *p = GetProcedure();
    return GetCommentSQL(p ? p->GetName() : QString(), false);
}

QString TMSSPArgument::GetCommentAddSQL() const
{
    // Works for an argument without an owning procedure too; the name is then empty.
    const TMSProcedure *p = GetProcedure();
    if (Comment().isEmpty())
        return QString();
    return RoutineArgumentCommentSQL(*this, QStringLiteral("procedure"),
                                     p ? p->GetName() : QString(), true);
}

// Null when the owner item is not a procedure, so callers must test the result.
TMSProcedure *TMSSPArgument::GetProcedure() const
{
    return dynamic_cast<TMSProcedure *>(GetOwnerItem());
}

// ---- TMSProcedure ----

TMSProcedure::TMSProcedure(TMetaNamedItemCollection *collection)
    : TMSItemWDef(collection),
      m_arguments(this, [](TMSArguments *c) -> std::unique_ptr<TMSArgument> {
          // Every argument the collection creates through this factory is a TMSSPArgument. The
          // static_casts in ReadParameter, SameArgumentTypes and GetPropertyAlterSQL depend on
          // that.
          return std::make_unique<TMSSPArgument>(c);
      }),
      m_grants(std::make_unique<TMSItemWithGrants>(this, &ObjectId))
{
}

// Compares two lists position by position on what shapes the declared type, default and flags. The
// user type name counts only when the type is user defined; for built-in types ArgType already
// decides.
static bool SameArgumentTypes(const TMSArguments &a, const TMSArguments &b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const auto *x = static_cast<const TMSSPArgument *>(a.GetItem(i));
        const auto *y = static_cast<const TMSSPArgument *>(b.GetItem(i));
        if (x->ArgType() != y->ArgType()
            || (x->ArgType() == msftUserDefined && x->UserType() != y->UserType())
            || x->Size() != y->Size() || x->Precision() != y->Precision()
            || x->DefaultValue() != y->DefaultValue() || x->IsOutput() != y->IsOutput()
            || x->IsVarying() != y->IsVarying())
            return false;
    }
    return true;
}

void TMSProcedure::SetArguments(const TMSArguments &value)
{
    if (&value == &m_arguments)
        return;
    // The comparison has to come before Assign, which overwrites the old list. Afterwards the two
    // would look the same and the change would go unmarked.
    const bool same = SameArgumentTypes(m_arguments, value);
    m_arguments.Assign(value);
    if (!same)
        MarkChanged(1);
}

// These setters share change index 1 and SetDef uses 3. GetPropertyAlterSQL tests ChangedBits for
// 2 and 8, which are 1 << 1 and 1 << 3, so an index must stay in step with its mask.
void TMSProcedure::SetBody(const QString &value) { Change(Body, TrimBlankLines(value), 1); }
void TMSProcedure::SetIsEncryption(bool value) { Change(IsEncryption, value, 1); }
void TMSProcedure::SetIsForReplication(bool value) { Change(IsForReplication, value, 1); }
void TMSProcedure::SetIsRecompile(bool value) { Change(IsRecompile, value, 1); }
void TMSProcedure::SetNumber(quint16 value) { Change(Number, value, 1); }

void TMSProcedure::SetDef(const QString &value)
{
    // Body and Def are two sources for the same script. Setting the full text empties the separate
    // body so that no outdated copy remains.
    Body.clear();
    Change(Def, value, 3);
}

// Copies the state without going through the setters above. A source that is not a procedure
// contributes just what the base class takes. HasMoreChunks and the cached header belong to
// reading and are not copied here.
void TMSProcedure::Assign(const TMetaNamedItem &source)
{
    TMSItemWDef::Assign(source);
    const auto *s = dynamic_cast<const TMSProcedure *>(&source);
    if (!s)
        return;
    m_arguments.Assign(s->m_arguments);
    IsEncryption = s->IsEncryption;
    IsForReplication = s->IsForReplication;
    IsRecompile = s->IsRecompile;
    Number = s->Number;
    Body = s->Body;
    ObjectId = s->ObjectId;
    IsCLR = s->IsCLR;
    ExecAs = s->ExecAs;
    ExecAsUser = s->ExecAsUser;
    AssemblyName = s->AssemblyName;
    AssemblyClass = s->AssemblyClass;
    AssemblyMethod = s->AssemblyMethod;
}

// Loads one catalog row. For a single refresh it goes on to query the remaining text and the
// parameters; in a bulk refresh it stops before that, and TMSProcedures::DoRefresh completes all
// items together.
void TMSProcedure::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    OwnerName = RowText(row, QStringLiteral("owner"));
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    if (IsSQL2000OrLater(version) && RowHas(row, QStringLiteral("cmt")))
        TMSItemWDef::SetComment(RowText(row, QStringLiteral("cmt")));
    // The CLR fields are reset first because they are filled again only for CLR rows. Without this
    // a procedure that stopped being CLR would keep its old assembly.
    ExecAs = msecCaller;
    ExecAsUser.clear();
    AssemblyName.clear();
    AssemblyClass.clear();
    AssemblyMethod.clear();
    const QString text = RowRawText(row, QStringLiteral("text"));
    // Line breaks are stripped from the start of the first piece only; later pieces continue the
    // text and must be appended unchanged.
    Def = WithoutLeadingCRLF(text);
    HasMoreChunks = false;
    if (IsSQL2005OrLater(version)) {
        IsCLR = RowText(row, QStringLiteral("type")) == u"PC";
        if (IsCLR) {
            ReadCLRModuleColumns(row, ExecAs, ExecAsUser, AssemblyName, AssemblyClass,
                                 AssemblyMethod);
        }
    } else {
        IsCLR = false;
        // Pieces are joined as stored: a piece may end in blanks that belong to the text.
        HasMoreChunks = !RowIsNull(row, QStringLiteral("text2"));
        Def += RowRawText(row, QStringLiteral("text2"));
    }
    // The query for SQL Server 2005 and later has no "encrypted" column, and there a null text
    // marks an encrypted procedure. IsCLR must be set before this line, since a CLR procedure has
    // no T-SQL text and must not be taken for encrypted.
    IsEncryption = RowHas(row, QStringLiteral("encrypted"))
                       ? RowBool(row, QStringLiteral("encrypted"))
                       : RowIsNull(row, QStringLiteral("text")) && !IsCLR;
    if (IsEncryption) {
        Body = QStringLiteral("/* encrypted */");
        Def.clear();
        // Encrypted pieces are of no use as source, so the query for further ones is suppressed as
        // well.
        HasMoreChunks = false;
    } else {
        Body.clear();
    }
    // The cached header was cut from the previous text, and FindParameterDefault rebuilds it only
    // when it is empty. The arguments are cleared because ReadParameter appends.
    m_header.clear();
    m_lowerHeader.clear();
    m_arguments.Clear();
    if (IsInBulkRefresh())
        return;   // the collection reads the pieces and the parameters of all at once
    TMSDatabase *db = MSDatabase();
    auto *procedures = dynamic_cast<TMSProcedures *>(GetCollection());
    if (!db || !procedures)
        return;
    // The remaining pieces must arrive before the parameters: ReadParameter may search the text
    // for defaults and caches the header on first use, so a header that is still incomplete would
    // be kept.
    if (HasMoreChunks)
        db->ExecQuery(procedures->GetProcedureChunksSQL(GetName(), OwnerName, Number), 0,
                      [this](TDataSet &r, int &) {
                          Def += RowRawText(r, QStringLiteral("text"));
                      });
    HasMoreChunks = false;
    db->ExecQuery(procedures->GetParametersSQL(QString(), GetName(), OwnerName, Number), 0,
                  [this](TDataSet &r, int &) { ReadParameter(r); });
    // Comes last because the generated definition lists the parameters just read.
    BuildCLRDefinition();
}

// Appends one parameter from a catalog row. The type is set before size and flags, because both
// the size conversion and the varying flag depend on it.
void TMSProcedure::ReadParameter(TDataSet &row)
{
    const int version = ServerVersion();
    auto *a = static_cast<TMSSPArgument *>(m_arguments.Add());
    a->SetName(RowText(row, QStringLiteral("name")));
    a->Position = int(RowInt(row, QStringLiteral("colid")));
    if (IsSQL2000OrLater(version) && RowHas(row, QStringLiteral("cmt")))
        a->LoadComment(RowText(row, QStringLiteral("cmt")));
    a->SetUserType(RowText(row, QStringLiteral("typename")));
    a->SetArgType(TypeNameToFieldType(a->UserType()));
    a->SetSize(int(RowInt(row, QStringLiteral("prec"))));
    a->SetPrecision(quint16(RowInt(row, QStringLiteral("scale"))));
    // VARYING is derived from the type: cursor parameters get it and others do not.
    a->SetIsVarying(a->ArgType() == msftCursor);
    // Older servers give the output flag as a bit of status and no default at all, so the default
    // is parsed from the procedure text.
    if (!IsSQL2005OrLater(version)) {
        a->SetIsOutput((RowInt(row, QStringLiteral("status")) & 64) != 0);
        a->SetDefaultValue(FindParameterDefault(a->Name()));
    } else {
        // Character types report precision 0 here, so their size comes from the byte length:
        // nvarchar(50) arrives as prec 0, length 100 and becomes 50. A decimal keeps its precision
        // as size.
        a->SetSize(
            SizeFromLength(a->ArgType(), a->Size(), RowInt(row, QStringLiteral("length"))));
        a->SetIsOutput(RowBool(row, QStringLiteral("is_output")));
        // The query for numbered procedures returns a constant 0 for has_default_value, so their
        // defaults have to be found in the text as on older servers.
        if (Number >= 2) {
            a->SetDefaultValue(FindParameterDefault(a->Name()));
        } else if (RowHas(row, QStringLiteral("has_default_value"))
                   && RowBool(row, QStringLiteral("has_default_value"))) {
            a->SetDefaultValue(CatalogDefaultValue(row));
        }
    }
    // The setters above raised Modified, but values just read from the server are not edits.
    a->Modified = false;
}

// Cuts the text down to the part that holds the parameter list and caches it with a lower-case
// copy. "CREATE PROC p @a int = 1 WITH RECOMPILE AS ..." leaves "CREATE PROC p @a int = 1 ".
// FindKeyword positions are used as 1-based with 0 for not found, hence the - 1 in each cut.
void TMSProcedure::BuildHeader()
{
    const QString lower = Def.toLower();
    const int as = FindKeyword(lower, QStringLiteral("as"), true, false);
    // Without an "as" the whole text serves as header. Comments are stripped so that a parameter
    // name or comma inside one is not mistaken for code.
    m_header = StripComments(as > 0 ? Def.left(as - 1) : Def);
    m_lowerHeader = m_header.toLower();
    int cut = FindKeyword(m_lowerHeader, QStringLiteral("with"), true, false);
    if (cut <= 0)
        cut = FindKeyword(m_lowerHeader, QStringLiteral("for"), true, false);
    // Both copies are cut at the same place, because positions found in the lower-case copy are
    // used to take text from the original.
    if (cut > 0) {
        m_header.truncate(cut - 1);
        m_lowerHeader.truncate(cut - 1);
    }
}

// Finds the default of one parameter in the header text, or returns an empty string. For "@a" in
// "create proc p @a int = 5, @b int" the rest after the name is cut at the comma to " int = 5",
// the part after "=" is " 5", and the result is "5".
QString TMSProcedure::FindParameterDefault(const QString &parameterName)
{
    if (m_header.isEmpty())
        BuildHeader();
    const QString name = parameterName.toLower();
    if (name.isEmpty())
        return QString();
    // "(" too: the parameter list may stand in parentheses.
    auto before = [](QChar c) {
        return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u',' || c == u'(';
    };
    auto after = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; };
    // The search starts at 1 so that the character before a match can be read. A match counts only
    // as a whole word, so "@a" is not found inside "@ab"; the loop then moves on to the next
    // occurrence.
    qsizetype at = m_lowerHeader.indexOf(name, 1);
    while (at > 0) {
        const qsizetype end = at + name.size();
        if (before(m_lowerHeader.at(at - 1)) && end < m_lowerHeader.size()
            && after(m_lowerHeader.at(end)))
            break;
        at = m_lowerHeader.indexOf(name, at + 1);
    }
    if (at <= 0)
        return QString();
    // Taken from the original header, not the lower-case copy, so that string defaults keep their
    // case.
    QString rest = m_header.mid(at + name.size());
    const int comma = FindKeyword(rest, QStringLiteral(","), false, false);
    // No further comma means this is the last parameter, the one that a closing parenthesis of the
    // list may follow.
    const bool last = comma <= 0;
    if (!last)
        rest.truncate(comma - 1);
    const int eq = FindKeyword(rest, QStringLiteral("="), false, false);
    if (eq <= 0 || eq >= rest.size())
        return QString();
    // The 1-based position of "=" is also the 0-based index of the character after it, so no + 1
    // is needed.
    QString value = rest.mid(eq);
    const int output = int(value.toLower().indexOf(QStringLiteral("output"))) + 1;
    if (output > 1) {
        value.truncate(output - 1);
    } else if (last) {
        // Drops the parenthesis that closes the parameter list while keeping those of the value
        // itself. In "(1))" the depth goes 1, 0, -1, and the cut at -1 leaves "(1)".
        int depth = 0;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value.at(i) == u'(') {
                ++depth;
            } else if (value.at(i) == u')' && --depth < 0) {
                value.truncate(i);
                break;
            }
        }
    }
    return OneLine(value);
}

// Generates the source text of a CLR procedure, for which the server stores none. It needs the
// parameters and the assembly fields to be read already, and it leaves an existing Def alone.
void TMSProcedure::BuildCLRDefinition()
{
    if (!IsSQL2005OrLater(ServerVersion()) || !IsCLR || !Def.isEmpty())
        return;
    QString options;
    const QString args = GetArgumentsText();
    if (!args.isEmpty()) {
        QString indented = args;
        // The first line gets its indent below; this one covers the lines after it.
        indented.replace(MSCRLF, MSCRLF + QStringLiteral("  "));
        options = QStringLiteral("  ") + indented + MSCRLF;
    }
    options += QStringLiteral("  WITH EXECUTE AS ") + ExecuteAsText(ExecAs, ExecAsUser);
    // Without the closing GO: the scripts add their own.
    Def = QStringLiteral("CREATE PROCEDURE %1%2\r\n%3\r\nAS\r\nEXTERNAL NAME %4")
              .arg(OwnerPrefix(OwnerName), QuoteName(GetName()), options,
                   QuoteThreePart(AssemblyName, AssemblyClass, AssemblyMethod));
}

QString TMSProcedure::GetArgumentsText() const
{
    return m_arguments.GetArgumentsText();
}

// Gives the full CREATE text with its closing GO. A stored Def takes precedence and is returned as
// it is apart from trimmed line breaks; the separate flags, parameters and body are used only when
// Def is empty.
QString TMSProcedure::GetDefinitionText() const
{
    if (!Def.isEmpty())
        return TrimCRLF(Def) + QStringLiteral("\r\nGO");
    QString options;
    // Options collect into one clause: recompile plus encryption gives "WITH RECOMPILE,
    // ENCRYPTION". FOR REPLICATION is not part of the WITH list and goes on a line of its own.
    if (IsRecompile)
        options = QStringLiteral("RECOMPILE");
    if (IsEncryption)
        options += (options.isEmpty() ? QString() : QStringLiteral(", "))
                   + QStringLiteral("ENCRYPTION");
    if (!options.isEmpty())
        options.prepend(QStringLiteral("WITH "));
    if (IsForReplication)
        options += (options.isEmpty() ? QString() : MSCRLF) + QStringLiteral("FOR REPLICATION");
    QString params = options;
    const QString args = GetArgumentsText();
    if (!args.trimmed().isEmpty()) {
        QString indented = args;
        // Only breaks that follow a comma are indented, that is, those between parameters.
        indented.replace(u',' + MSCRLF, u',' + MSCRLF + QStringLiteral("    "));
        params = QStringLiteral("    ") + indented + MSCRLF + options;
    }
    // The suffix is written from number 2 up, as in "Foo ;2"; a plain procedure and the first of a
    // group have the same form.
    const QString group = Number >= 2 ? QStringLiteral(" ;") + QString::number(Number)
                                      : QString();
    // One arg call for all values matters here: a body containing text such as LIKE '%1' would be
    // altered if the values were substituted one after another.
    return QStringLiteral("CREATE PROCEDURE %1%2%3\r\n%4\r\nAS\r\n%5\r\nGO")
        .arg(OwnerPrefix(OwnerName), QuoteName(GetName()), group, params, Body);
}

// Puts the definition first, since the comment calls refer to an object that must exist by then.
// Parameter comments are left out for group members from 2 up, in line with
// TMSSPArgument::SetComment.
QString TMSProcedure::GetCreateSQL() const
{
    QString s = GetDefinitionText();
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    if (Number < 2)
        for (int i = 0; i < m_arguments.Count(); ++i) {
            const QString c = m_arguments.GetItem(i)->GetCommentAddSQL();
            if (!c.isEmpty())
                s += MSGap + c;
        }
    return s;
}

// DROP PROCEDURE takes no group number, so for a numbered procedure the script removes the whole
// group.
QString TMSProcedure::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP PROCEDURE %1.%2\r\nGO").arg(QuoteName(OwnerName),
                                                          QuoteName(name));
}

// Names the procedure itself for the extended property calls. RoutineArgumentCommentSQL uses the
// same form with a parameter level added.
QString TMSProcedure::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    return QStringLiteral("'%1', %2, 'procedure', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

// Joins the scripts for the parts marked in ChangedBits: 2 for the separate definition parts, 8
// for the full text, 1 for the procedure comment and 4 for parameter comments. One ALTER is enough
// when both 2 and 8 are set, because GetDefinitionText itself prefers Def.
QString TMSProcedure::GetPropertyAlterSQL(const QString &name) const
{
    QString s;
    if (ChangedBits & 2)
        s = GetAlterDefinition(GetDefinitionText());
    else if (ChangedBits & 8)
        s = GetAlterDefinition(Def);
    // Descriptions are stored as extended properties, which exist from SQL Server 2000 on.
    if (!IsSQL2000OrLater(ServerVersion()))
        return s;
    // Unchanged comments yield empty parts; skipping them avoids gaps with nothing between.
    auto append = [&s](const QString &part) {
        if (!part.isEmpty())
            s += (s.isEmpty() ? QString() : MSGap) + part;
    };
    if (ChangedBits & 1)
        append(GetCommentSQL(name, false));
    if ((ChangedBits & 4) && Number == 1)
        for (int i = 0; i < m_arguments.Count(); ++i)
            append(static_cast<const TMSSPArgument *>(m_arguments.GetItem(i))
                       ->GetCommentSQL(name, false));
    return s;
}

// Reloads this one procedure by name, owner and number. Without a collection or database it
// returns quietly, but when the query finds no row it throws ENoItem and AfterRefresh is not
// reached.
void TMSProcedure::DoRefresh()
{
    TMetaItem::DoRefresh();
    auto *procedures = dynamic_cast<TMSProcedures *>(GetCollection());
    TMSDatabase *db = MSDatabase();
    if (!procedures || !db)
        return;
    const int rows = db->ExecQuery(procedures->GetProcedureSQL(GetName(), OwnerName, Number), 0,
                                   [this](TDataSet &row, int &) { ReadDetails(row); });
    if (rows == 0)
        throw ENoItem(QStringLiteral("Item '%1' is not found in collection.").arg(GetName()));
    AfterRefresh();
}

// ---- TMSProcedures ----

QString TMSProcedures::GetProcedureSQL(const QString &name, const QString &owner,
                                       int number) const
{
    const int version = ServerVersion();
    if (IsSQL2005OrLater(version)) {
        const QString s1 = QStringLiteral(
            "SELECT o.object_id AS id, o.name, o.type, 1 AS number, c.definition AS text, "
            "u.name AS owner, CAST(p.[value] AS nvarchar(4000)) AS cmt, pr.name AS principal, "
            "'' AS assembly, '' AS assembly_class, '' AS assembly_method, NULL AS "
            "execute_as_principal_id, '' AS execas FROM sys.objects o INNER JOIN sys.schemas u "
            "ON u.schema_id = o.schema_id INNER JOIN sys.sql_modules c ON c.object_id = "
            "o.object_id LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = "
            "o.principal_id LEFT OUTER JOIN sys.extended_properties p ON p.major_id = "
            "o.object_id AND p.minor_id = 0 AND p.name = 'MS_Description' WHERE o.type IN "
            "('P', 'RF') ");
        const QString s2 = QStringLiteral(
            "SELECT o.object_id AS id, o.name, o.type, n.procedure_number AS number, "
            "n.definition AS text, u.name AS owner, '' AS cmt, pr.name AS principal, '' AS "
            "assembly, '' AS assembly_class, '' AS assembly_method, NULL AS "
            "execute_as_principal_id, '' AS execas FROM sys.objects o INNER JOIN "
            "sys.numbered_procedures n ON n.object_id = o.object_id INNER JOIN sys.schemas u ON "
            "u.schema_id = o.schema_id LEFT OUTER JOIN sys.database_principals pr ON "
            "pr.principal_id = o.principal_id WHERE o.type IN ('P', 'RF') ");
        const QString s3 = QStringLiteral(
            "SELECT o.object_id AS id, o.name, o.type, 1 AS number, '' AS text, u.name AS "
            "owner, CAST(p.[value] AS nvarchar(4000)) AS cmt, pr.name AS principal, a.name AS "
            "assembly, am.assembly_class, am.assembly_method, am.execute_as_principal_id, "
            "ep.name AS execas FROM sys.objects o INNER JOIN sys.schemas u ON u.schema_id = "
            "o.schema_id INNER JOIN sys.assembly_modules am ON am.object_id = o.object_id INNER "
            "JOIN sys.assemblies a ON a.assembly_id = am.assembly_id LEFT OUTER JOIN "
            "sys.database_principals pr ON pr.principal_id = o.principal_id LEFT OUTER JOIN "
            "sys.database_principals ep ON ep.principal_id = am.execute_as_principal_id LEFT "
            "OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.minor_id = "
            "0 AND p.name = 'MS_Description' WHERE o.type = 'PC' ");
        if (name.isEmpty())
            return s1 + QStringLiteral("UNION ALL ") + s2 + QStringLiteral("UNION ALL ") + s3
                   + QStringLiteral("ORDER BY o.name, u.name");
        const QString f = QStringLiteral("AND o.name = %1 AND u.name = %2")
                              .arg(NLiteral(name), NLiteral(owner));
        // For number 0 or 1 it is not known beforehand whether the procedure is T-SQL or CLR, so
        // both sources are asked. Their type filters exclude each other.
        if (number < 2)
            return s1 + f + QStringLiteral(" UNION ALL ") + s3 + f;
        return s2 + f + QStringLiteral(" AND n.procedure_number = ") + QString::number(number);
    }
    const bool v2000 = IsSQL2000OrLater(version);
    // Joining the text table twice puts pieces 1 and 2 into one row, so most short procedures need
    // no second query. The second join is an outer one, as a short text has no piece 2.
    QString s = QStringLiteral("SELECT o.id, o.name, o.status, c.number, c.encrypted, c.text, "
                               "c2.text AS text2, u.name AS owner");
    if (v2000)
        s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
    s += QStringLiteral(" FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id AND "
                        "c.colid = 1 LEFT OUTER JOIN syscomments c2 ON c2.id = o.id AND "
                        "c2.colid = 2 AND c.number = c2.number INNER JOIN sysusers u ON "
                        "u.uid = o.uid");
    if (v2000)
        s += CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 0)
             + QStringLiteral(" AND c.number = 1");
    if (!name.isEmpty())
        s += QStringLiteral(" WHERE o.name = %1 AND u.name = %2 AND c.number = %3")
                 .arg(NLiteral(name), NLiteral(owner), QString::number(number));
    else
        s += QStringLiteral(" WHERE o.type = 'P' ORDER BY o.name, u.name");
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

// Fetches the pieces after the two that GetProcedureSQL already delivers. The result is empty from
// SQL Server 2005 on, where the full definition comes in one column and ReadDetails leaves
// HasMoreChunks false.
QString TMSProcedures::GetProcedureChunksSQL(const QString &name, const QString &owner,
                                             int number) const
{
    if (IsSQL2005OrLater(ServerVersion()))
        return QString();
    QString s = QStringLiteral("SELECT c.text");
    // A query over many procedures needs these columns to match a piece to its item.
    if (Refreshing)
        s += QStringLiteral(", o.name, c.number, u.name AS owner");
    s += QStringLiteral(" FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id INNER JOIN "
                        "sysusers u ON u.uid = o.uid WHERE c.colid > 2");
    if (!name.isEmpty())
        s += QStringLiteral(" AND o.name = %1 AND u.name = %2 AND c.number = %3")
                 .arg(NLiteral(name), NLiteral(owner), QString::number(number));
    else
        s += QStringLiteral(" AND o.type = 'P'");
    // Pieces are appended as they arrive, so this order keeps the text correct. Pieces of
    // different procedures may alternate, which does no harm as each row is matched to its own
    // item.
    return s + QStringLiteral(" ORDER BY c.colid OPTION (ROBUST PLAN)");
}

// Builds the parameter query for all procedures when the name is empty, otherwise for one,
// optionally narrowed to a single parameter. The column aliases are the ones ReadParameter reads,
// on old and new servers alike.
QString TMSProcedures::GetParametersSQL(const QString &parameterName, const QString &name,
                                        const QString &owner, int number) const
{
    const int version = ServerVersion();
    const bool all = name.isEmpty();
    if (IsSQL2005OrLater(version)) {
        const QString first = QStringLiteral(
            "SELECT c.name, c.parameter_id AS colid, 1 AS number, t.name AS typename, "
            "c.max_length AS length, c.precision AS prec, c.scale, c.is_output, "
            "c.has_default_value, c.is_cursor_ref, c.default_value, CAST(p.[value] AS "
            "nvarchar(4000)) AS cmt");
        const QString firstFrom = QStringLiteral(
            " FROM sys.parameters c INNER JOIN sys.types t ON c.user_type_id = t.user_type_id "
            "INNER JOIN sys.procedures sp ON c.object_id = sp.object_id INNER JOIN sys.schemas "
            "u ON sp.schema_id = u.schema_id LEFT OUTER JOIN sys.extended_properties p ON "
            "p.major_id = c.object_id AND p.minor_id = c.parameter_id AND p.class = 2 AND "
            "p.name = 'MS_Description'");
        const QString numbered = QStringLiteral(
            "SELECT c.name, c.parameter_id AS colid, c.procedure_number AS number, t.name AS "
            "typename, c.max_length AS length, c.precision AS prec, c.scale, c.is_output, 0 AS "
            "has_default_value, c.is_cursor_ref, NULL AS default_value, '' AS cmt");
        const QString numberedFrom = QStringLiteral(
            " FROM sys.numbered_procedure_parameters c INNER JOIN sys.types t ON "
            "c.user_type_id = t.user_type_id INNER JOIN sys.procedures sp ON c.object_id = "
            "sp.object_id INNER JOIN sys.schemas u ON sp.schema_id = u.schema_id");
        if (all) {
            // Added to both halves of the union, since TMSProcedures::DoRefresh finds the owning
            // item by these two columns and the number.
            const QString names = QStringLiteral(", sp.name AS spname, u.name AS owner");
            // The 3 in ORDER BY is the position of the number column, which is a constant in the
            // first half and has no common source column.
            return first + names + firstFrom + QStringLiteral(" UNION ALL ") + numbered + names
                   + numberedFrom + QStringLiteral(" ORDER BY sp.name, 3, u.name, "
                                                   "c.parameter_id");
        }
        QString f = QStringLiteral(" WHERE sp.name = %1 AND u.name = %2 ")
                        .arg(NLiteral(name), NLiteral(owner));
        if (!parameterName.isEmpty())
            f += QStringLiteral("AND c.name = %1 ").arg(NLiteral(parameterName));
        if (number < 2)
            return first + firstFrom + f + QStringLiteral("ORDER BY c.parameter_id");
        return numbered + numberedFrom + f + QStringLiteral("AND c.procedure_number = ")
               + QString::number(number) + QStringLiteral(" ORDER BY c.parameter_id");
    }
    const bool v2000 = IsSQL2000OrLater(version);
    QString s = QStringLiteral(
        "SELECT c.name, c.colid, t.name AS typename, c.length, c.prec, c.scale, c.status, "
        "c.number");
    if (v2000)
        s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
    if (all)
        s += QStringLiteral(", sp.name AS spname, u.name AS owner");
    s += QStringLiteral(" FROM syscolumns c INNER JOIN systypes t ON c.xusertype = t.xusertype "
                        "INNER JOIN sysobjects sp ON c.id = sp.id INNER JOIN sysusers u ON "
                        "sp.uid = u.uid");
    if (v2000)
        s += CommentJoin(version, QStringLiteral("c.id"), QStringLiteral("c.colid"), 4)
             + QStringLiteral(" AND c.number = 1");
    if (all) {
        s += QStringLiteral(" WHERE sp.type = 'P' ORDER BY sp.name, c.number, u.name, c.colid");
    } else {
        s += QStringLiteral(" WHERE sp.name = %1 AND u.name = %2 AND c.number = %3")
                 .arg(NLiteral(name), NLiteral(owner), QString::number(number));
        s += parameterName.isEmpty() ? QStringLiteral(" ORDER BY c.colid")
                                     : QStringLiteral(" AND c.name = ") + NLiteral(parameterName);
    }
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

// Handles one row of the list query. SyncPosition is the index where the next row belongs and
// moves on by one for each row, so items end up in query order.
void TMSProcedures::ReadItem(TDataSet &row, int &rowData)
{
    const QString owner = RowText(row, QStringLiteral("owner"));
    const int number = int(RowInt(row, QStringLiteral("number")));
    TMSProcedure *p = PlaceProcedure(SyncPosition, RowText(row, QStringLiteral("Name")), number,
                                     owner);
    CurrentItem = p;
    ++SyncPosition;
    if (RowHas(row, QStringLiteral("cmt")))
        p->SetComment(RowText(row, QStringLiteral("cmt")));
    // The sign bit of the 32-bit status marks a system object. The cast matters because a value
    // such as 2147483648 is positive in 64 bits and turns negative only as qint32.
    p->SystemFlag = RowHas(row, QStringLiteral("status"))
                    && qint32(RowInt(row, QStringLiteral("status"))) < 0;
    p->Principal = RowHas(row, QStringLiteral("principal"))
                       ? RowText(row, QStringLiteral("principal"))
                       : QString();
    if (rowData != MSListOnly)
        p->ReadDetails(row);
}

// Returns the item for a row at the given position. In a list refresh an existing item is reused
// and the ones skipped before it are deleted: with A, B, C, position 1 and a row for C, B goes and
// C moves to index 1. Otherwise a new item is inserted or appended.
TMSProcedure *TMSProcedures::PlaceProcedure(int position, const QString &name, int number,
                                            const QString &owner)
{
    if (ListRefreshing) {
        for (int i = position; i < Count(); ++i) {
            TMSProcedure *p = GetItem(i);
            if (p->GetName() == name && p->OwnerName == owner && p->Number == number) {
                // Deleting from the back keeps the lower indexes valid while the loop runs.
                for (int k = i - 1; k >= position; --k)
                    DeleteItem(k, false);
                return p;
            }
        }
    }
    TMSProcedure *p = position >= Count() ? Add() : InsertItem(position);
    p->TMSItemWDef::SetName(name);
    p->SetOwnerName(owner);
    // Written directly, since SetNumber would mark the procedure as changed.
    p->Number = quint16(number);
    return p;
}

// Speeds up matching when rows come in roughly the order of the items. It tries the hint, then
// walks one way by name, owner and number: from Foo number 1 to Foo number 2 it goes forward. The
// server may sort differently from QString, so a miss falls back to a full search.
int TMSProcedures::FindProcedureNear(const QString &name, const QString &owner, int hint,
                                     int number) const
{
    if (hint >= 0 && hint < Count()) {
        const TMSProcedure *h = GetItem(hint);
        if (h->GetName() == name && h->OwnerName == owner && h->Number == number)
            return hint;
        const bool forward =
            name > h->GetName() || (name == h->GetName() && owner > h->OwnerName)
            || (name == h->GetName() && owner == h->OwnerName && h->Number < number);
        for (int i = hint; i >= 0 && i < Count(); i += forward ? 1 : -1) {
            const TMSProcedure *p = GetItem(i);
            if (p->GetName() == name && p->OwnerName == owner && p->Number == number)
                return i;
        }
    }
    return FindProcedure(name, owner, number);
}

// Returns an index or -1. An empty owner and number 0 match anything, and names match regardless
// of case. A loose match is remembered while the search goes on for an exact one, where an empty
// owner prefers dbo; without an exact match the last loose one wins.
int TMSProcedures::FindProcedure(const QString &name, const QString &owner, int number) const
{
    int result = -1;
    for (int i = 0; i < Count(); ++i) {
        const TMSProcedure *p = GetItem(i);
        if (p->GetName().compare(name, Qt::CaseInsensitive) != 0
            || (!owner.isEmpty() && p->OwnerName != owner)
            || (number != 0 && p->Number != number))
            continue;
        result = i;
        if (p->GetName() == name
            && p->OwnerName == (owner.isEmpty() ? QStringLiteral("dbo") : owner))
            break;
    }
    return result;
}

// Accepts a group number in the name: "Foo;2" looks for Foo with number 2, and a name without one
// means number 1. If the part after the semicolon is not a number, or nothing matches, the base
// class search decides.
TMetaNamedItem *TMSProcedures::FindItem(const QString &name, const QString &ownerName,
                                        bool ignoreCase) const
{
    QString plain = name;
    int number = 1;
    const qsizetype semi = name.indexOf(u';');
    if (semi >= 0 && semi < name.size() - 1) {
        bool ok = false;
        number = name.mid(semi + 1).trimmed().toInt(&ok);
        if (!ok)
            return TMSBaseObjCollection::FindItem(name, ownerName, ignoreCase);
        plain = name.left(semi).trimmed();
    }
    const QString owner = ownerName.isEmpty() ? QStringLiteral("dbo") : ownerName;
    const Qt::CaseSensitivity cs =
        GetCaseSensitive() && !ignoreCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        TMSProcedure *p = GetItem(i);
        if (p->GetName().compare(plain, cs) == 0 && p->OwnerName.compare(owner, cs) == 0
            && p->Number == number)
            return p;
    }
    return TMSBaseObjCollection::FindItem(name, ownerName, ignoreCase);
}

// Reads all procedures with a few queries instead of several for each. The base call fills the
// list, then come the remaining text pieces, the parameters and the CLR definitions, in the same
// order as in ReadDetails and for the same reasons.
void TMSProcedures::DoRefresh()
{
    TMSBaseObjCollection::DoRefresh();
    TMSDatabase *db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    {
        // The row data variable serves as the hint, so each search starts where the previous row
        // matched. After a miss it is reset to 0, because -1 is no usable hint, and the row is
        // skipped.
        auto find = [this](TDataSet &row, const QString &nameColumn, int &at) -> TMSProcedure * {
            at = FindProcedureNear(RowText(row, nameColumn), RowText(row, QStringLiteral("owner")),
                                   at, int(RowInt(row, QStringLiteral("number"))));
            if (at < 0) {
                at = 0;
                return nullptr;
            }
            return GetItem(at);
        };
        bool more = false;
        for (int i = 0; i < Count(); ++i)
            more = more || GetItem(i)->HasMoreChunks;
        if (more)
            db->ExecQuery(GetProcedureChunksSQL(QString(), QString(), 0), 0,
                          [&](TDataSet &row, int &at) {
                              TMSProcedure *p = find(row, QStringLiteral("name"), at);
                              // The query returns pieces of encrypted procedures too, and their
                              // Def has to stay empty.
                              if (p && !p->IsEncryption)
                                  p->Def += RowRawText(row, QStringLiteral("text"));
                          });
        db->ExecQuery(GetParametersSQL(QString(), QString(), QString(), 0), 0,
                      [&](TDataSet &row, int &at) {
                          if (TMSProcedure *p = find(row, QStringLiteral("spname"), at))
                              p->ReadParameter(row);
                      });
    }
    // Runs after the parameter query has finished, as the CLR definition needs the complete list.
    for (int i = 0; i < Count(); ++i) {
        GetItem(i)->HasMoreChunks = false;
        GetItem(i)->BuildCLRDefinition();
    }
    // Filling the collection from the server is not an edit.
    SetModified(false);
}

QString TMSProcedure::GetGrantsSQL()
{
    // The members of a numbered group share the group's permissions, granted on its name.
    const QString name = GetName();
    const qsizetype semicolon = name.lastIndexOf(u';');
    // "Foo;2" with number 2 gives the target "Foo". In other cases the target is emptied, so a
    // value from an earlier call does not linger.
    m_grants->TargetName = Number > 1 && semicolon > 0 ? name.left(semicolon).trimmed()
                                                       : QString();
    return m_grants->GetGrantsSQL();
}

} // namespace Meta
