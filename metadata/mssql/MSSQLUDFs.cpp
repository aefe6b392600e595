/*
 * Loads SQL Server functions from the system catalog and writes the T-SQL that creates, alters,
 * drops and documents them. A refresh reads one catalog row per function, then sends the rows of
 * further queries for parameters, returned columns and constraints to the function they belong to;
 * a single function runs those queries itself, while in a bulk refresh the collection runs them
 * once for the whole list. The order matters: before 2005 the stored text must be complete before
 * parameters are read, because defaults are parsed out of it, and constraints must exist before
 * their columns arrive. The CLR definition is composed last, from everything read before. Script
 * methods prefer the stored definition and compose one from the parts when it is empty.
 */
#include "metadata/mssql/MSSQLUDFs.h"

#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLProcedures.h"

namespace Meta {

// The result goes straight into an IN (...) list, so the quotes and commas are part of it. From
// 2005 on it reads 'FN', 'IF', 'TF', 'FS', 'FT'; before that the two CLR codes are left out.
QString FunctionTypeCodes(int version)
{
    QString s = QStringLiteral("'FN', 'IF', 'TF'");
    if (IsSQL2005OrLater(version))
        s += QStringLiteral(", '%1', 'FT'").arg(MSClrScalarFunctionType);
    return s;
}

// ---- TMSUDFArgument ----

QString TMSUDFArgument::GetDeclaration() const
{
    // A parameter with type text "int" and default "5" gives "int = 5"; without a default the type
    // text stands alone.
    return DefaultValue().isEmpty() ? GetTypeText()
                                    : GetTypeText() + QStringLiteral(" = ") + DefaultValue();
}

QString TMSUDFArgument::GetCommentSQL(const QString &functionName, bool asNew) const
{
    return RoutineArgumentCommentSQL(*this, QStringLiteral("function"), functionName, asNew);
}

QString TMSUDFArgument::GetCommentAlterSQL() const
{
    // The owner can be null, since GetFunction casts dynamically; the statement is then built with
    // an empty function name.
    const TMSUDF *f = GetFunction();
    return GetCommentSQL(f ? f->GetName() : QString(), false);
}

// Returns an empty string when there is no comment, which GetCreateSQL takes as a sign to add
// neither a statement nor a gap.
QString TMSUDFArgument::GetCommentAddSQL() const
{
    const TMSUDF *f = GetFunction();
    return Comment().isEmpty() ? QString()
                               : GetCommentSQL(f ? f->GetName() : QString(), true);
}

TMSUDF *TMSUDFArgument::GetFunction() const
{
    return dynamic_cast<TMSUDF *>(GetOwnerItem());
}

// ---- TMSUDF ----

TMSUDF::TMSUDF(TMetaNamedItemCollection *collection)
    : TMSItemWDef(collection),
      m_arguments(this, [](TMSArguments *c) -> std::unique_ptr<TMSArgument> {
          // Makes each argument of this collection a TMSUDFArgument. The static casts in
          // ReadParameterRow and GetPropertyAlterSQL depend on it.
          return std::make_unique<TMSUDFArgument>(c);
      }),
      m_retFields(std::make_unique<TMSFields>(this)),
      m_grants(std::make_unique<TMSItemWithGrants>(this, &ObjectId))
{
}

// Defined here because the header only forward-declares TMSFields, and destroying the unique_ptr
// to it needs the complete type.
TMSUDF::~TMSUDF() = default;

// Blank outer lines are trimmed before the comparison, so a value that differs from Body only in
// those does not mark the function as changed.
void TMSUDF::SetBody(const QString &value) { Change(Body, TrimBlankLines(value), 1); }
void TMSUDF::SetIsEncryption(bool value) { Change(IsEncryption, value, 1); }
void TMSUDF::SetIsSchemaBinding(bool value) { Change(IsSchemaBinding, value, 1); }
void TMSUDF::SetRetType(TMSFieldType value) { Change(RetType, value, 1); }
void TMSUDF::SetRetUserType(const QString &value) { Change(RetUserType, value, 1); }
void TMSUDF::SetRetSize(int value) { Change(RetSize, value, 1); }
void TMSUDF::SetRetPrecision(quint16 value) { Change(RetPrecision, value, 1); }
void TMSUDF::SetRetTableName(const QString &value) { Change(RetTableName, value, 1); }
// Uses its own bit, 3, apart from the bit 1 of the parts, so that GetPropertyAlterSQL can tell an
// edited text from an edited part.
void TMSUDF::SetDef(const QString &value) { Change(Def, value, 3); }

// Stores the text as given and derives Kind from a normalized copy. The index must be valid: at()
// throws for one out of range, and a negative index becomes a huge size_t and throws as well.
void TMSUDF::SetConstraintDef(int index, const QString &value)
{
    TMSUDFConstraint &c = RetConstraints.at(size_t(index));
    if (c.Def == value)
        return;
    c.Def = value;
    // Line breaks and tabs become blanks, the first parenthesis gets a blank in front, and runs of
    // blanks shrink to one, so that the prefix tests below need one spelling each. For example
    // "primary  key(id)" becomes "PRIMARY KEY (ID)" and gives kind 1.
    QString copy = value;
    copy.replace(MSCRLF, QStringLiteral(" "));
    const qsizetype paren = copy.indexOf(u'(');
    if (paren >= 0)
        copy.replace(paren, 1, QStringLiteral(" ("));
    copy.replace(u'\t', u' ');
    copy = copy.trimmed().toUpper();
    while (copy.contains(QStringLiteral("  ")))
        copy.replace(QStringLiteral("  "), QStringLiteral(" "));
    // The trailing blank in each prefix demands a whole word. A text that starts with something
    // else, such as "CONSTRAINT c CHECK (a > 0)", gets kind 0.
    c.Kind = copy.startsWith(QStringLiteral("PRIMARY KEY "))  ? 1
             : copy.startsWith(QStringLiteral("UNIQUE ")) ? 2
             : copy.startsWith(QStringLiteral("CHECK "))  ? 3
                                                          : 0;
    MarkChanged(1);
}

// Copies straight into the fields, past the setters, so these lines mark no change bits. A source
// of another type contributes only what the base class takes from it. The header cache and
// HasMoreChunks are load state and are not copied here.
void TMSUDF::Assign(const TMetaNamedItem &source)
{
    TMSItemWDef::Assign(source);
    const auto *s = dynamic_cast<const TMSUDF *>(&source);
    if (!s)
        return;
    m_arguments.Assign(s->m_arguments);
    m_retFields->Assign(*s->m_retFields);
    RetConstraints = s->RetConstraints;
    Body = s->Body;
    IsEncryption = s->IsEncryption;
    IsSchemaBinding = s->IsSchemaBinding;
    RetType = s->RetType;
    RetUserType = s->RetUserType;
    RetSize = s->RetSize;
    RetPrecision = s->RetPrecision;
    RetTableName = s->RetTableName;
    ObjectId = s->ObjectId;
    Kind = s->Kind;
    IsCLR = s->IsCLR;
    ReturnsNullOnNullInput = s->ReturnsNullOnNullInput;
    ExecAs = s->ExecAs;
    ExecAsUser = s->ExecAsUser;
    AssemblyName = s->AssemblyName;
    AssemblyClass = s->AssemblyClass;
    AssemblyMethod = s->AssemblyMethod;
}

// Reads the main catalog row, resets everything an earlier load left behind, and then, outside a
// bulk refresh, runs the follow-up queries for this one function. The order of those queries must
// be kept.
void TMSUDF::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    OwnerName = RowText(row, QStringLiteral("owner"));
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    if (RowHas(row, QStringLiteral("cmt")))
        SetComment(RowText(row, QStringLiteral("cmt")));
    IsCLR = false;
    ReturnsNullOnNullInput = false;
    ExecAs = msecCaller;
    ExecAsUser.clear();
    AssemblyName.clear();
    AssemblyClass.clear();
    AssemblyMethod.clear();
    Def.clear();
    const QString type = RowText(row, QStringLiteral("type"));
    // IF is inline, TF and FT return a table, and every other code, FN and FS among them, counts
    // as scalar.
    Kind = type == u"IF" ? msukInline
           : type == u"TF" || type == u"FT" ? msukTable
                                            : msukScalar;
    HasMoreChunks = false;
    if (IsSQL2005OrLater(version)) {
        IsCLR = type == MSClrScalarFunctionType || type == u"FT";
        ReturnsNullOnNullInput = RowBool(row, QStringLiteral("null_on_null_input"));
        if (IsCLR) {
            // A CLR function has no stored T-SQL text. Def stays empty here, and
            // BuildCLRDefinition fills it once the parameters are known.
            ReadCLRModuleColumns(row, ExecAs, ExecAsUser, AssemblyName, AssemblyClass,
                                 AssemblyMethod);
        } else {
            Def = WithoutLeadingCRLF(RowRawText(row, QStringLiteral("text")));
        }
        // For a T-SQL function a NULL definition is taken as encrypted; for a CLR function NULL is
        // the normal case, hence the IsCLR test.
        IsEncryption = !IsCLR && RowIsNull(row, QStringLiteral("text"));
    } else {
        // Pieces are joined as stored: a piece may end in blanks that belong to the text.
        Def = WithoutLeadingCRLF(RowRawText(row, QStringLiteral("text")))
              + RowRawText(row, QStringLiteral("text2"));
        IsEncryption = RowBool(row, QStringLiteral("encrypted"));
        // A second piece means there may be a third. A text of 9000 characters is stored as 4000,
        // 4000 and 1000, and the last piece needs the chunk query; for one of 5000 that query
        // simply finds no rows.
        HasMoreChunks = !RowIsNull(row, QStringLiteral("text2"));
    }
    // The cached header was cut from the previous Def, so FindParameterDefault must build it again
    // from the new text.
    m_header.clear();
    m_headerBuilt = false;
    // The status column is selected only by the query for servers before 2005, so its presence is
    // tested before the bit is read.
    IsSchemaBinding = RowHas(row, QStringLiteral("status"))
                      && (RowInt(row, QStringLiteral("status")) & (1 << 26)) != 0;
    // ReadParameterRow and ReadConstraintRow append, so without clearing, a second refresh would
    // list parameters and constraints twice.
    m_arguments.Clear();
    m_retFields->Clear();
    RetConstraints.clear();
    // The placeholder stands in for a body that cannot be read. For other functions Body stays
    // empty after a load, as the text is kept whole in Def.
    Body = IsEncryption ? QStringLiteral("/* encrypted */") : QString();
    // The remaining pieces of an encrypted text would be of no use, so they are not fetched.
    if (IsEncryption)
        HasMoreChunks = false;
    if (IsInBulkRefresh())
        return;   // the collection reads the rest of every function at once
    TMSDatabase *db = MSDatabase();
    auto *functions = dynamic_cast<TMSUDFs *>(GetCollection());
    if (!db || !functions)
        return;
    // Must run before the parameters are read: FindParameterDefault cuts its header from Def on
    // first use and keeps it, so pieces added later would go unseen.
    if (HasMoreChunks)
        db->ExecQuery(functions->GetDefinitionChunksSQL(GetName(), OwnerName), 0,
                      [this](TDataSet &r, int &) {
                          Def += RowRawText(r, QStringLiteral("text"));
                      });
    HasMoreChunks = false;
    auto params = [this](TDataSet &r, int &) { ReadParameterRow(r); };
    // From 2005 on parameters have their own catalog view. Before that they are stored as columns
    // of the function, so the column query delivers parameters, return value and returned columns
    // together.
    if (IsSQL2005OrLater(version))
        db->ExecQuery(functions->GetParametersSQL(GetName(), OwnerName), 0, params);
    else
        db->ExecQuery(m_retFields->GetRefreshSQL(QString(), QString()), 0, params);
    if (Kind == msukTable) {
        // Only needed from 2005 on, because the older branch above has already read the returned
        // columns with the same query.
        if (IsSQL2005OrLater(version))
            db->ExecQuery(m_retFields->GetRefreshSQL(QString(), QString()), 0, params);
        // Constraints come first, since ReadConstraintColumnRow looks them up by name and drops a
        // column whose constraint is not there yet.
        db->ExecQuery(functions->GetReturnConstraintsSQL(GetName(), OwnerName), 0,
                      [this](TDataSet &r, int &) { ReadConstraintRow(r); });
        db->ExecQuery(functions->GetReturnConstraintColumnsSQL(GetName(), OwnerName), 0,
                      [this](TDataSet &r, int &) { ReadConstraintColumnRow(r); });
    }
    // Comes last because the text is composed from the parameters and the return type or columns
    // read above.
    BuildCLRDefinition();
}

// Takes rows of several queries and sorts them by function kind and name: "@..." is a parameter,
// an empty name the return value of a scalar function, and another name a returned column of a
// table function. Rows that fit none of these are dropped.
void TMSUDF::ReadParameterRow(TDataSet &row)
{
    const int version = ServerVersion();
    const QString name = RowText(row, QStringLiteral("name"));
    if (Kind == msukTable && !name.startsWith(u'@')) {
        if (name.isEmpty())
            return;
        auto *f = static_cast<TMSField *>(
            m_retFields->SyncItem(m_retFields->Count(), name, OwnerName));
        f->ReadDetails(row);
        return;
    }
    if (Kind == msukScalar && name.isEmpty()) {
        // Assigned directly instead of through the setters, so that loading does not mark the
        // definition as changed.
        RetUserType = RowText(row, QStringLiteral("typename"));
        RetType = TypeNameToFieldType(RetUserType);
        RetSize = int(RowInt(row, QStringLiteral("prec")));
        RetPrecision = quint16(RowInt(row, QStringLiteral("scale")));
        // The precision column of sys.parameters is 0 for types that are not numeric, so their
        // size has to come from max_length, selected as length.
        if (IsSQL2005OrLater(version))
            RetSize = SizeFromLength(RetType, RetSize, RowInt(row, QStringLiteral("length")));
        return;
    }
    // Drops, for example, a returned column of an inline function, whose RETURNS clause is just
    // TABLE.
    if (!name.startsWith(u'@'))
        return;
    auto *a = static_cast<TMSUDFArgument *>(m_arguments.Add());
    a->SetName(name);
    a->Position = int(RowInt(row, QStringLiteral("colid")));
    if (RowHas(row, QStringLiteral("cmt")))
        a->LoadComment(RowText(row, QStringLiteral("cmt")));
    a->SetUserType(RowText(row, QStringLiteral("typename")));
    a->SetArgType(TypeNameToFieldType(a->UserType()));
    a->SetSize(int(RowInt(row, QStringLiteral("prec"))));
    a->SetPrecision(quint16(RowInt(row, QStringLiteral("scale"))));
    if (IsSQL2005OrLater(version)) {
        a->SetSize(
            SizeFromLength(a->ArgType(), a->Size(), RowInt(row, QStringLiteral("length"))));
        // SQL Server records default values in this view for CLR modules only. Defaults of T-SQL
        // functions remain inside Def, which the scripts use whole.
        if (RowHas(row, QStringLiteral("has_default_value"))
            && RowBool(row, QStringLiteral("has_default_value"))) {
            a->SetDefaultValue(CatalogDefaultValue(row));
        }
    } else {
        // The older catalog query offers no default value, so it is parsed out of the definition,
        // which must be complete by now.
        a->SetDefaultValue(FindParameterDefault(name));
    }
    // The setters above serve edits too; resetting the flag keeps a freshly loaded parameter from
    // counting as modified.
    a->Modified = false;
}

// Adds one constraint. Primary key and unique constraints start with an empty column list that
// ReadConstraintColumnRow fills, while a CHECK takes its text from the row. Any other type keeps
// kind 0 and an empty Def.
void TMSUDF::ReadConstraintRow(TDataSet &row)
{
    const QString xtype = RowText(row, QStringLiteral("xtype"));
    if (xtype == u"D")
        return;   // column defaults belong to the columns
    TMSUDFConstraint c;
    c.ObjectId = int(RowInt(row, QStringLiteral("id")));
    c.Name = RowText(row, QStringLiteral("name"));
    if (xtype == u"PK") {
        c.Kind = 1;
        c.Def = QStringLiteral("PRIMARY KEY ()");
    } else if (xtype == u"UQ") {
        c.Kind = 2;
        c.Def = QStringLiteral("UNIQUE ()");
    } else if (xtype == u"C") {
        c.Kind = 3;
        c.Def = RowText(row, QStringLiteral("text"));
    }
    RetConstraints.push_back(c);
}

// Adds one column to the list of a key constraint. Rows must come in key order, which the query
// ensures by sorting on keyno.
void TMSUDF::ReadConstraintColumnRow(TDataSet &row)
{
    const int at = IndexOfConstraint(RowText(row, QStringLiteral("name")));
    const QString column = RowText(row, QStringLiteral("colname"));
    // The outer joins of the query yield a row without a column for a constraint that has no
    // index, such as a CHECK; its text must stay untouched.
    if (at < 0 || column.isEmpty())
        return;
    QString &def = RetConstraints[size_t(at)].Def;
    if (def.isEmpty())
        return;
    // The closing parenthesis is cut off and put back after the new column: "PRIMARY KEY ()"
    // becomes "PRIMARY KEY (a)" and then "PRIMARY KEY (a, b)". An empty pair of parentheses marks
    // the first column, which takes no comma.
    const QString item = def.contains(QStringLiteral("()")) ? column
                                                            : QStringLiteral(", ") + column;
    def = def.left(def.size() - 1) + item + u')';
}

// Compares names exactly, case included, and returns -1 when there is no match.
int TMSUDF::IndexOfConstraint(const QString &name) const
{
    for (size_t i = 0; i < RetConstraints.size(); ++i)
        if (RetConstraints[i].Name == name)
            return int(i);
    return -1;
}

// Finds the text after "=" in a parameter's declaration, or an empty string when there is none. It
// is not const because it caches the header for the function's other parameters.
QString TMSUDF::FindParameterDefault(const QString &parameterName)
{
    if (!m_headerBuilt) {
        // The header ends just before the closing parenthesis of the parameter list, or is the
        // whole text if none is found. Comments are stripped so that a name or "=" inside one does
        // not match.
        const int close = FindClosingParen(Def);
        m_header = StripComments(close > 0 ? Def.left(close - 1) : Def);
        m_headerBuilt = true;
    }
    // The search ignores case, but the value is cut from m_header itself, so a literal keeps its
    // upper and lower case.
    const QString lower = m_header.toLower();
    const QString name = parameterName.toLower();
    if (name.isEmpty())
        return QString();
    auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    // Starting at 1 guarantees a character before each match. That one must be a blank, "(" or
    // ",", and the one after a blank, so looking for "@a" skips "@ab int" and moves on to the next
    // match.
    for (qsizetype at = lower.indexOf(name, 1); at > 0; at = lower.indexOf(name, at + 1)) {
        const QChar prev = lower.at(at - 1);
        const qsizetype end = at + name.size();
        if (!(isBlank(prev) || prev == u'(' || prev == u',') || end >= lower.size()
            || !isBlank(lower.at(end)))
            continue;
        const QString rest = m_header.mid(end);
        // Positions count from 1, and 0 or less means not found. For "@a int = 5, @b int" the rest
        // is " int = 5, @b int", with eq = 6 and comma = 9; mid(6, 2) gives " 5", which TrimCRLF
        // then receives.
        const int eq = FindKeyword(rest, QStringLiteral("="), false, false);
        int comma = FindKeyword(rest, QStringLiteral(","), false, false);
        // The last parameter has no comma after it; a position one past the end makes the cut
        // below run to the end of the header.
        if (comma <= 0)
            comma = int(rest.size()) + 1;
        // An "=" behind the comma belongs to a later parameter, so this one has no default.
        if (eq > 0 && eq < comma)
            return TrimCRLF(rest.mid(eq, comma - eq - 1));
        return QString();
    }
    return QString();
}

QString TMSUDF::GetArgumentsText() const
{
    return m_arguments.GetArgumentsText();
}

// Gives the column lines and constraint lines of the returned table as separate texts, without a
// trailing comma. Both are empty for a function that does not return a table variable.
void TMSUDF::GetReturnTableParts(QString &columns, QString &constraints) const
{
    columns.clear();
    constraints.clear();
    if (Kind != msukTable)
        return;
    for (int i = 0; i < m_retFields->Count(); ++i)
        columns += QStringLiteral("  ")
                   + m_retFields->GetItem(i)->GetColumnDefinition(true, true, false) + u','
                   + MSCRLF;
    for (const TMSUDFConstraint &c : RetConstraints)
        constraints += QStringLiteral("  ") + c.Def + u',' + MSCRLF;
    // Removes the last comma and line break, three characters. On an empty text chop does nothing.
    columns.chop(3);
    constraints.chop(3);
}

// A scalar function gives its type, an inline one the word TABLE, and a table function the
// variable name with columns followed by constraints.
QString TMSUDF::ReturnsText() const
{
    if (Kind == msukScalar)
        return TypeText(RetType, RetUserType, RetSize, RetPrecision, false,
                        IsSQL2005OrLater(ServerVersion()));
    if (Kind == msukInline)
        return QStringLiteral("TABLE");
    QString columns, constraints;
    GetReturnTableParts(columns, constraints);
    // The comma that GetReturnTableParts cut off is needed again here, but only when constraints
    // follow the columns.
    if (!constraints.isEmpty())
        columns += u',' + MSCRLF + constraints;
    return QStringLiteral("%1 TABLE (\r\n%2\r\n)").arg(RetTableName, columns);
}

// Builds the statement from the fields without looking at Def, so what it yields depends on Body
// and the return fields having been filled.
QString TMSUDF::ComposeDefinition() const
{
    QStringList options;
    if (IsEncryption)
        options << QStringLiteral("ENCRYPTION");
    if (IsSchemaBinding)
        options << QStringLiteral("SCHEMABINDING");
    // Ends with its own line break or is empty, so AS starts a new line in both cases.
    const QString with =
        options.isEmpty() ? QString() : QStringLiteral("WITH ") + options.join(", ") + MSCRLF;
    QString params = GetArgumentsText();
    // Indents the following parameters by four blanks, the width of "  ( ", to line them up under
    // the first.
    params.replace(u',' + MSCRLF, u',' + MSCRLF + QStringLiteral("    "));
    // One arg call with all the values replaces the markers in a single pass, so a "%1" inside the
    // body or a default value stays as it is. Chained calls would replace it.
    return QStringLiteral("CREATE FUNCTION %1%2\r\n  ( %3 )\r\nRETURNS %4\r\n%5AS\r\n%6\r\nGO")
        .arg(OwnerPrefix(OwnerName), QuoteName(GetName()), params, ReturnsText(), with, Body);
}

// Gives a CLR function a definition text for scripts to use. It does nothing once Def is filled,
// so a repeated call changes nothing until ReadDetails clears Def again.
void TMSUDF::BuildCLRDefinition()
{
    if (!IsSQL2005OrLater(ServerVersion()) || !IsCLR || !Def.isEmpty())
        return;
    const QString with =
        QStringLiteral("  WITH EXECUTE AS ") + ExecuteAsText(ExecAs, ExecAsUser)
        + (ReturnsNullOnNullInput ? QStringLiteral(", RETURNS NULL ON NULL INPUT")
                                  : QStringLiteral(", CALLED ON NULL INPUT"))
        + MSCRLF;
    QString params = GetArgumentsText();
    params.replace(MSCRLF, MSCRLF + QStringLiteral("  "));
    QString s =
        QStringLiteral("CREATE FUNCTION %1%2\r\n  ( %3 )\r\nRETURNS %4\r\n%5AS\r\n%6\r\nGO")
            .arg(OwnerPrefix(OwnerName), QuoteName(GetName()), params, ReturnsText(), with,
                 QStringLiteral("EXTERNAL NAME ")
                     + QuoteThreePart(AssemblyName, AssemblyClass, AssemblyMethod));
    while (!s.isEmpty() && s.back().unicode() <= 32)
        s.chop(1);
    // Cuts the four characters of the line break and GO, so that Def holds a bare statement as the
    // catalog text does; GetCreateSQL adds its own GO.
    if (s.endsWith(QStringLiteral("\r\nGO"), Qt::CaseInsensitive))
        s.chop(4);
    // Written past SetDef, because a composed text is part of loading and not an edit.
    Def = s;
}

// Uses the stored text when there is one and composes it otherwise, then adds a statement for the
// function's comment and one for each parameter that has a comment.
QString TMSUDF::GetCreateSQL() const
{
    QString s = Def.isEmpty() ? ComposeDefinition() : TrimCRLF(Def) + QStringLiteral("\r\nGO");
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    for (int i = 0; i < m_arguments.Count(); ++i) {
        const QString c = m_arguments.GetItem(i)->GetCommentAddSQL();
        if (!c.isEmpty())
            s += MSGap + c;
    }
    return s;
}

// The name comes from the caller, while the owner is always the item's current one.
QString TMSUDF::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP FUNCTION %1.%2\r\nGO").arg(QuoteName(OwnerName), QuoteName(name));
}

// Names the function for the extended-property procedures as two levels, the owner and then the
// function. Without a database the first level is called schema.
QString TMSUDF::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    return QStringLiteral("'%1', %2, 'function', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

// Turns the change bits into statements. The masks 1, 2, 4 and 8 stand for bits 0 to 3 listed in
// the header.
QString TMSUDF::GetPropertyAlterSQL(const QString &name) const
{
    QString s;
    // A changed part takes precedence over a changed definition text, so at most one ALTER is
    // written.
    if (ChangedBits & 2)
        s = GetAlterDefinition(Def.isEmpty() ? ComposeDefinition() : GetCreateSQL());
    else if (ChangedBits & 8)
        s = GetAlterDefinition(Def);
    // Comments are stored as extended properties, which exist from SQL Server 2000 on, so nothing
    // more is added for older servers.
    if (!IsSQL2000OrLater(ServerVersion()))
        return s;
    auto append = [&s](const QString &part) {
        if (!part.isEmpty())
            s += (s.isEmpty() ? QString() : MSGap) + part;
    };
    if (ChangedBits & 1)
        append(GetCommentSQL(name, false));
    // The bit does not tell which parameter changed, so the comment statement is written for all
    // of them.
    if (ChangedBits & 4)
        for (int i = 0; i < m_arguments.Count(); ++i)
            append(static_cast<const TMSUDFArgument *>(m_arguments.GetItem(i))
                       ->GetCommentSQL(name, false));
    return s;
}

// ---- TMSUDFs ----

QString TMSUDFs::GetRefreshSQL(const QString &name, const QString &owner) const
{
    const int version = ServerVersion();
    QString s;
    // The modules and assembly tables are outer-joined because a function has a row in one or the
    // other: T-SQL functions bring a definition, CLR functions an assembly, class and method.
    if (IsSQL2005OrLater(version)) {
        s = QStringLiteral(
            "SELECT o.object_id AS id, o.name, o.type, c.definition AS text, u.name AS owner, "
            "CAST(p.[value] AS nvarchar(4000)) AS cmt, pr.name AS principal, a.name AS "
            "assembly, am.assembly_class, am.assembly_method, am.null_on_null_input, "
            "am.execute_as_principal_id, ep.name AS execas FROM sys.objects o INNER JOIN "
            "sys.schemas u ON u.schema_id = o.schema_id LEFT OUTER JOIN sys.sql_modules c ON "
            "c.object_id = o.object_id LEFT OUTER JOIN sys.assembly_modules am ON am.object_id "
            "= o.object_id LEFT OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
            "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
            "LEFT OUTER JOIN sys.database_principals ep ON ep.principal_id = "
            "am.execute_as_principal_id LEFT OUTER JOIN sys.extended_properties p ON "
            "p.major_id = o.object_id AND p.minor_id = 0 AND p.name = 'MS_Description'");
    } else {
        s = QStringLiteral("SELECT o.id, o.name, c.encrypted, CAST(c.text AS text) AS text, "
                           "CAST(c2.text AS text) AS text2, u.name AS owner, o.status, o.type");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
        // Joins the first stored piece as a must and the second as optional, so text2 is NULL for
        // a short function. ReadDetails decides from that whether more pieces may exist.
        s += QStringLiteral(" FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id AND "
                            "c.colid = 1 LEFT OUTER JOIN syscomments c2 ON c2.id = o.id AND "
                            "c2.colid = 2 AND c.number = c2.number INNER JOIN sysusers u ON "
                            "u.uid = o.uid");
        if (IsSQL2000OrLater(version))
            s += CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 0);
    }
    // With a name, one function is read; an empty name selects all functions by type code, sorted
    // by name and owner like the other bulk queries, which keeps DoRefresh's lookups close to the
    // last hit.
    if (!name.isEmpty())
        s += QStringLiteral(" WHERE o.name = %1 AND u.name = %2")
                 .arg(NLiteral(name), NLiteral(owner));
    else
        s += QStringLiteral(" WHERE o.type IN (%1) ORDER BY o.name, u.name")
                 .arg(FunctionTypeCodes(version));
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString TMSUDFs::GetParametersSQL(const QString &name, const QString &owner) const
{
    QString s = QStringLiteral(
        "SELECT pr.name, pr.parameter_id AS colid, pr.object_id AS id, t.name AS typename, "
        "st.name AS systpname, pr.max_length AS length, pr.precision AS prec, pr.scale, "
        "pr.is_xml_document, pr.is_output, pr.is_cursor_ref, tu.name AS typeschema, "
        "CAST(p.[value] AS nvarchar(4000)) AS cmt, xc.name AS xmlcolname, xu.name AS "
        "xmlcolsch, pr.default_value, pr.has_default_value");
    // In a bulk load the rows must say which function they belong to; DoRefresh matches them
    // through these two columns.
    if (name.isEmpty())
        s += QStringLiteral(", o.name as tblname, u.name AS uname");
    // The types are joined twice: t gives the declared type, which may be user-defined, and st the
    // system type beneath it. Class 2 limits the comments to those of parameters, as other classes
    // use the same id columns.
    s += QStringLiteral(
        " FROM sys.parameters pr "
        "INNER JOIN sys.types t ON pr.user_type_id = t.user_type_id "
        "INNER JOIN sys.schemas tu ON tu.schema_id = t.schema_id "
        "INNER JOIN sys.types st ON pr.system_type_id = st.user_type_id "
        "INNER JOIN sys.objects o ON o.object_id = pr.object_id "
        "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
        "LEFT OUTER JOIN sys.xml_schema_collections xc ON xc.xml_collection_id = "
        "pr.xml_collection_id "
        "LEFT OUTER JOIN sys.schemas xu ON xu.schema_id = xc.schema_id "
        "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = pr.object_id AND "
        "p.minor_id = pr.parameter_id AND p.class = 2 AND p.name = 'MS_Description' ");
    // Parameter id 0 is the return value of a scalar function. It has an empty name, by which
    // ReadParameterRow recognizes it.
    if (!name.isEmpty())
        return s + QStringLiteral("WHERE o.name = %1 AND u.name = %2 ORDER BY pr.parameter_id")
                       .arg(NLiteral(name), NLiteral(owner));
    // CLR functions too: their definitions are composed from the parameters.
    return s + QStringLiteral("WHERE o.type in (%1) ORDER BY o.name, u.name, pr.parameter_id")
                   .arg(FunctionTypeCodes(ServerVersion()));
}

// The constraints are objects whose parent is the function, so f is found through parent_obj. The
// bulk form covers only functions of type TF.
QString TMSUDFs::GetReturnConstraintsSQL(const QString &name, const QString &owner) const
{
    const int version = ServerVersion();
    QString s = QStringLiteral("SELECT o.id, o.name, o.xtype, cm.text");
    if (IsSQL2000OrLater(version))
        s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
    if (name.isEmpty())
        s += QStringLiteral(", f.name AS fnname, u.name AS uname");
    s += QStringLiteral(" FROM sysobjects o INNER")
         + ObjectJoin(version, QStringLiteral("f"), QStringLiteral("o.parent_obj"))
         + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("f"))
         + QStringLiteral(" LEFT OUTER JOIN syscomments cm ON o.id = cm.id");
    if (IsSQL2000OrLater(version))
        s += CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 0);
    if (name.isEmpty())
        s += QStringLiteral(" WHERE f.type = 'TF' ORDER BY f.name, u.name, o.name");
    else
        s += QStringLiteral(" WHERE f.name = %1 AND u.name = %2 ORDER BY o.name")
                 .arg(NLiteral(name), NLiteral(owner));
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString TMSUDFs::GetReturnConstraintColumnsSQL(const QString &name, const QString &owner) const
{
    const int version = ServerVersion();
    QString s = QStringLiteral("SELECT o.name, c.name AS colname");
    if (name.isEmpty())
        s += QStringLiteral(", f.name AS fnname, u.name AS uname");
    // The columns are found through the index that carries the constraint's name. syscolumns lists
    // a function's parameters beside its returned columns, so names starting with "@" are shut out
    // to keep a parameter with the same number from matching.
    s += QStringLiteral(" FROM sysobjects o INNER")
         + ObjectJoin(version, QStringLiteral("f"), QStringLiteral("o.parent_obj"))
         + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("f"))
         + QStringLiteral(" LEFT OUTER JOIN sysindexes i ON o.name = i.name"
                          " LEFT OUTER JOIN sysindexkeys k ON i.id = k.id AND i.indid = k.indid"
                          " LEFT OUTER JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid"
                          " AND LEFT(c.name, 1) <> '@'");
    if (name.isEmpty())
        s += QStringLiteral(" WHERE f.type = 'TF' ORDER BY f.name, u.name, o.name, k.keyno");
    else
        s += QStringLiteral(" WHERE f.name = %1 AND u.name = %2 ORDER BY o.name, k.keyno")
                 .arg(NLiteral(name), NLiteral(owner));
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString TMSUDFs::GetDefinitionChunksSQL(const QString &name, const QString &owner) const
{
    // From 2005 on the definition comes whole in the main row. The callers ask for pieces only
    // after an older server's row has set HasMoreChunks.
    if (IsSQL2005OrLater(ServerVersion()))
        return QString();
    QString s = QStringLiteral("SELECT c.text");
    if (name.isEmpty())
        s += QStringLiteral(", o.name, u.name AS owner");
    // Pieces 1 and 2 came with the main row; reading them again would double that text in Def.
    s += QStringLiteral(" FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id INNER JOIN "
                        "sysusers u ON u.uid = o.uid WHERE c.colid > 2");
    if (!name.isEmpty())
        s += QStringLiteral(" AND o.name = %1 AND u.name = %2")
                 .arg(NLiteral(name), NLiteral(owner));
    else
        s += QStringLiteral(" AND o.type in ('FN', 'IF', 'TF')");
    // In a bulk load the pieces of different functions are mixed, but those of any one function
    // still come in ascending order, which is all that appending needs.
    return s + QStringLiteral(" ORDER BY c.colid OPTION (ROBUST PLAN)");
}

// Completes a bulk load: the base class fills the list, and then each further query runs once for
// all functions, its rows being handed to their function by name and owner. The steps follow the
// same order as in ReadDetails.
void TMSUDFs::DoRefresh()
{
    TMSBaseObjCollection::DoRefresh();
    TMSDatabase *db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    const int version = ServerVersion();
    // Finds the function of a row, starting near the last hit kept in at. A row without a matching
    // function resets the position to 0 and returns null, and the callers skip it.
    auto near = [this](TDataSet &row, const QString &nameColumn, const QString &ownerColumn,
                       int &at) -> TMSUDF * {
        at = FindItemNearIndex(*this, RowText(row, nameColumn), RowText(row, ownerColumn), at);
        if (at < 0) {
            at = 0;
            return nullptr;
        }
        return GetItem(at);
    };
    const QString tblname = QStringLiteral("tblname"), uname = QStringLiteral("uname");
    auto params = [&](TDataSet &row, int &at) {
        if (TMSUDF *f = near(row, tblname, uname, at))
            f->ReadParameterRow(row);
    };
    if (IsSQL2005OrLater(version)) {
        db->ExecQuery(GetParametersSQL(QString(), QString()), 0, params);
    } else {
        // The chunk query covers every function on the server's list, so it runs only if at least
        // one of them may have a third piece. It must precede the parameter rows, whose defaults
        // are parsed from Def.
        bool more = false;
        for (int i = 0; i < Count(); ++i)
            more = more || GetItem(i)->HasMoreChunks;
        if (more)
            db->ExecQuery(GetDefinitionChunksSQL(QString(), QString()), 0,
                          [&](TDataSet &row, int &at) {
                              TMSUDF *f = near(row, QStringLiteral("name"),
                                               QStringLiteral("owner"), at);
                              // The query also returns pieces of encrypted functions, which are
                              // left out here.
                              if (f && !f->IsEncryption)
                                  f->Def += RowRawText(row, QStringLiteral("text"));
                          });
    }
    // Only the query text is taken from the first function; the rows are matched by their own name
    // columns. The early return for an empty list keeps GetItem(0) valid.
    db->ExecQuery(GetItem(0)->RetFields().GetRefreshSQL(QString(), QString()), 0, params);
    bool table = false;
    for (int i = 0; i < Count() && !table; ++i)
        table = GetItem(i)->Kind == msukTable;
    // One table function is enough to need the two constraint queries; without any, both are
    // spared.
    if (table) {
        const QString fnname = QStringLiteral("fnname");
        db->ExecQuery(GetReturnConstraintsSQL(QString(), QString()), 0,
                      [&](TDataSet &row, int &at) {
                          if (TMSUDF *f = near(row, fnname, uname, at))
                              f->ReadConstraintRow(row);
                      });
        db->ExecQuery(GetReturnConstraintColumnsSQL(QString(), QString()), 0,
                      [&](TDataSet &row, int &at) {
                          if (TMSUDF *f = near(row, fnname, uname, at))
                              f->ReadConstraintColumnRow(row);
                      });
    }
    // Runs after all queries, as composing a CLR definition needs the parameters and the return
    // type or columns.
    for (int i = 0; i < Count(); ++i) {
        GetItem(i)->HasMoreChunks = false;
        GetItem(i)->BuildCLRDefinition();
    }
}

QString TMSUDF::GetGrantsSQL()
{
    return m_grants->GetGrantsSQL();
}

} // namespace Meta
