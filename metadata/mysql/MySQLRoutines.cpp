/*
 * Turns stored procedures and functions into MySQL statements and fills them back in from the
 * server's catalog. Setters record a kind of change through Modify, and GetAlterSQL later picks
 * the cheapest script that those recorded kinds allow, building on GetCreateSQL and GetDropSQL.
 * Loading runs the other way: Load and DoRefresh send the text from MyRoutineQuery, and
 * ReadRoutineRow unpacks each row by column position. Both paths share the database's
 * UseInformationSchemaRoutines flag, which decides the catalog queried and where parameter text
 * comes from. Parameters exist twice, as raw text and as a parsed list.
 */
#include "metadata/mysql/MySQLRoutines.h"

#include "core/meta/DataSet.h"
#include "drivers/mariadb/MariaDBApi.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLViews.h"

#include <QRandomGenerator>

namespace Meta {

namespace {

// Without a database the text is quoted by QuoteMyString instead, so statements can still be built
// for an object that is not attached to one.
QString Literal(const TMyDatabase *db, const QString &text)
{
    return db ? db->QuoteLiteral(text) : QuoteMyString(text);
}

} // namespace

// ---- Parameters ----------------------------------------------------------------------------

void TMyParameter::Assign(const TMetaNamedItem &source)
{
    // A source of another class leaves these fields as they are, and only the base part is copied.
    if (const auto *p = dynamic_cast<const TMyParameter *>(&source)) {
        ParamType = p->ParamType;
        DataType = p->DataType;
        DataSize = p->DataSize;
        DataPrec = p->DataPrec;
        DataEnum = p->DataEnum;
    }
    TMetaObject::Assign(source);
}

QString TMyParameter::GetCreateSQL() const
{
    // Starts from the bare type name and adds at most one suffix. A decimal with size 10 and
    // precision 2 gets "(10,2)", while the same type with size 0 matches none of the branches and
    // stays bare. DataEnum goes between the parentheses unchanged, so its values must already be
    // quoted and separated by commas.
    QString s = MyFieldTypeName(DataType);
    if ((DataType == myftFloat || DataType == myftDouble || DataType == myftDecimal)
        && DataSize > 0)
        s += QStringLiteral("(%1,%2)").arg(DataSize).arg(DataPrec);
    else if (HasValueList(DataType) && !DataEnum.isEmpty())
        s += u'(' + DataEnum + u')';
    else if (HasLength(DataType, nullptr) && DataSize > 0)
        s += QStringLiteral("(%1)").arg(DataSize);
    return s;
}

QString TMyParameters::GetParametersText() const
{
    // An owner that is not a TMyMetaItem leaves db null, and names and types are then rendered
    // without database settings.
    const auto *routine = dynamic_cast<const TMyMetaItem *>(GetOwner());
    const TMyDatabase *db = routine ? routine->GetMyDatabase() : nullptr;
    QStringList parts;
    for (int i = 0; i < Count(); ++i) {
        const TMyParameter *p = GetItem(i);
        // Input parameters get no keyword. IN is MySQL's default for procedures, and a function's
        // parameter list accepts no direction keyword at all, so the same text serves both kinds
        // of routine.
        const QString direction = p->ParamType == myptOut     ? QStringLiteral("OUT ")
                                  : p->ParamType == myptInOut ? QStringLiteral("INOUT ")
                                                              : QString();
        parts << direction + QuoteMyName(p->Name, db) + u' '
                     + MyTypeDeclaration(db, p->DataType, p->DataSize, p->DataEnum,
                                         p->DataPrec);
    }
    return parts.join(QStringLiteral(", "));
}

// ---- Routines: fields ------------------------------------------------------------------

TMyStoredObject::TMyStoredObject(TMetaNamedItemCollection *collection)
    : TMyMetaItem(collection), m_parameters(std::make_unique<TMyParameters>(this))
{
}

TMyStoredObject::~TMyStoredObject() = default;

// Like the other setters with an equality test, this returns early on an unchanged value, so
// assigning the same value does not mark the routine for re-creation.
void TMyStoredObject::SetLanguage(TMyProcLanguage value)
{
    if (value == m_language)
        return;
    m_language = value;
    Modify(mkDefinitionChanged);
}

// Counts as a definition change because MySQL's ALTER PROCEDURE and ALTER FUNCTION cannot switch
// DETERMINISTIC; the routine has to be created again.
void TMyStoredObject::SetDeterministic(bool value)
{
    if (value == m_deterministic)
        return;
    m_deterministic = value;
    Modify(mkDefinitionChanged);
}

// Recorded as a property change, unlike the other setters here, because ALTER can set SQL SECURITY
// in place. GetAlterSQL then avoids dropping the routine when nothing else changed.
void TMyStoredObject::SetSQLSecurity(TMyProcSQLSecurity value)
{
    if (value == m_sqlSecurity)
        return;
    m_sqlSecurity = value;
    Modify(mkPropertyChanged);
}

void TMyStoredObject::SetParameters(const TMyParameters &value)
{
    // The list is copied into the existing collection, so the caller keeps ownership of value.
    // There is no comparison first: even an identical list marks both the collection and the
    // routine as changed.
    m_parameters->Assign(value);
    m_parameters->SetModified(true);
    Modify(mkDefinitionChanged);
}

void TMyStoredObject::SetParametersAsStr(const QString &value)
{
    if (value == m_parametersAsStr)
        return;
    m_parametersAsStr = value;
    Modify(mkDefinitionChanged);
}

void TMyStoredObject::SetBody(const QString &value)
{
    if (value == m_body)
        return;
    m_body = value;
    Modify(mkDefinitionChanged);
}

void TMyFunction::SetReturns(const QString &value)
{
    if (value == m_returns)
        return;
    m_returns = value;
    Modify(mkDefinitionChanged);
}

void TMyStoredObject::Assign(const TMetaNamedItem &source)
{
    // Fields are copied directly rather than through the setters, so these lines record no
    // definition or property changes. The parameter list is copied item by item into this object's
    // own collection, not shared.
    if (const auto *s = dynamic_cast<const TMyStoredObject *>(&source)) {
        m_language = s->m_language;
        m_deterministic = s->m_deterministic;
        m_sqlSecurity = s->m_sqlSecurity;
        m_parameters->Assign(*s->m_parameters);
        m_body = s->m_body;
        m_parametersAsStr = s->m_parametersAsStr;
    }
    TMyMetaItem::Assign(source);
}

void TMyFunction::Assign(const TMetaNamedItem &source)
{
    // The return type is taken only from another function; the shared routine fields are then
    // handled by the parent class.
    if (const auto *f = dynamic_cast<const TMyFunction *>(&source))
        m_returns = f->m_returns;
    TMyStoredObject::Assign(source);
}

bool TMyStoredObject::GetModified() const
{
    // The parameter collection carries its own modified flag, so an edit made directly in it
    // counts even when no setter of the routine was called. GetAlterSQL makes the same extra test.
    return TMyMetaItem::GetModified() || m_parameters->GetModified();
}

void TMyStoredObject::ClearChanges(bool keep)
{
    // With keep set, the parameter list's modified flag survives too, so a pending parameter
    // change still leads to a re-creation.
    TMyMetaItem::ClearChanges(keep);
    if (!keep)
        m_parameters->SetModified(false);
}

// ---- Routines: statements ---------------------------------------------------------------

QString TMyFunction::ReturnsClause() const
{
    // The line break belongs to the clause, so an empty return type leaves no blank line in the
    // CREATE statement.
    return m_returns.isEmpty() ? QString() : QStringLiteral("    RETURNS ") + m_returns + kMyCrLf;
}

QString TMyStoredObject::GetCreateSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    const QString characteristics =
        ReturnsClause()
        + (m_deterministic ? QStringLiteral("    DETERMINISTIC")
                           : QStringLiteral("    NOT DETERMINISTIC"))
        + kMyCrLf
        + (m_sqlSecurity == mypssInvoker ? QStringLiteral("    SQL SECURITY INVOKER")
                                         : QStringLiteral("    SQL SECURITY DEFINER"))
        + kMyCrLf + QStringLiteral("    COMMENT ") + Literal(db, Comment);
    // Raw parameter text takes precedence whenever it is not empty; the parsed list is rendered
    // only as a fallback.
    const QString params = m_parametersAsStr.isEmpty() ? m_parameters->GetParametersText()
                                                       : m_parametersAsStr;
    // The body is appended by concatenation instead of through arg(), so a sequence such as %1
    // inside a LIKE pattern is not taken for a placeholder.
    const QString text = QStringLiteral("CREATE %1 %2(%3)").arg(Keyword(),
                                                                QuoteMyName(GetName(), db),
                                                                params)
                         + kMyCrLf + characteristics + kMyCrLf + m_body;
    // A body may already end in semicolons, so they are trimmed before one is added and the
    // statement ends with a single terminator.
    return TrimTrailingSemicolons(text) + u';';
}

QString TMyStoredObject::GetDropSQL(const QString &name) const
{
    // An empty name means the current one. GetAlterSQL passes the old name, since that is what the
    // server still knows after a rename in memory.
    return QStringLiteral("DROP %1 %2;")
        .arg(Keyword(), QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

QString TMyStoredObject::GetDropIfExistsSQL(const QString &name) const
{
    return QStringLiteral("DROP %1 IF EXISTS %2;")
        .arg(Keyword(), QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

QString TMyStoredObject::ReplaceName(const QString &text, const QString &oldName,
                                     const QString &newName) const
{
    // Whether a backslash escapes a character in string literals affects where those literals end,
    // so the replacement has to follow the database's setting.
    const bool escapes = MyBackslashEscapes(GetMyDatabase());
    return Keyword() == u"PROCEDURE" ? ReplaceProcedureName(text, oldName, newName, escapes)
                                     : ReplaceFunctionName(text, oldName, newName, escapes);
}

QString TMyStoredObject::GetAlterSQL() const
{
    TModifyList &mods = Mods();
    // Although const, this method adds restore entries to the change list. Clearing earlier ones
    // first keeps repeated calls from piling them up.
    ForgetRestoreTexts(mods);
    const TMyDatabase *db = GetMyDatabase();
    const QString oldName = GetOldName();
    // Creation and removal are settled before any edits: a new routine's CREATE already contains
    // its current state, and a dropped one needs no further changes.
    if (mods.HasKind(mkDropped))
        return GetDropSQL(oldName);
    if (mods.HasKind(mkCreated))
        return GetCreateSQL();
    const bool oldServer = db && db->ServerVersion <= 50002;
    const QString keyword = Keyword();
    if (mods.HasKind(mkDefinitionChanged) || m_parameters->GetModified()) {
        // The suffix runs from 100 to 199, as the upper bound is exclusive, giving names such as
        // calc_compile137. It makes a clash with an existing routine unlikely, not impossible.
        const int r = int(QRandomGenerator::global()->bounded(100, 200));
        if (oldServer) {
            const QString backup = QuoteMyName(oldName + QStringLiteral("_bak_%1").arg(r), db);
            // The restore entry renames the backup to the old name. It is needed because, if the
            // CREATE in the script fails, the original routine exists only under its backup name.
            mods.Add(mkDefinitionRead, QStringLiteral("ALTER %1 %2 NAME %3;")
                                           .arg(keyword, backup, QuoteMyName(oldName, db)));
            return QStringLiteral("ALTER %1 %2 NAME %3;")
                       .arg(keyword, QuoteMyName(oldName, db), backup)
                   + kMyCrLf + GetCreateSQL() + kMyCrLf
                   + QStringLiteral("DROP %1 %2;").arg(keyword, backup);
        }
        // The new definition is first created under a trial name and dropped again, so a syntax
        // error stops the script while the original still exists. Only then is the old routine
        // dropped and the real one created. The drop must come before the final create, because
        // both names are the same unless the routine was also renamed.
        const QString trial = QuoteMyName(GetName() + QStringLiteral("_compile%1").arg(r), db);
        RecordRestore();
        return QStringList{ReplaceName(GetCreateSQL(), QuoteMyName(GetName(), db), trial),
                           QStringLiteral("DROP %1 %2;").arg(keyword, trial),
                           GetDropSQL(oldName), GetCreateSQL()}
            .join(kMyCrLf);
    }
    QStringList out;
    const bool renamed = mods.HasKind(mkRenamed) && oldName != GetName();
    if (renamed) {
        if (oldServer) {
            out << QStringLiteral("ALTER %1 %2").arg(keyword, QuoteMyName(oldName, db)) + kMyCrLf
                       + QStringLiteral("    NAME ") + QuoteMyName(GetName(), db) + u';';
        } else {
            RecordRestore();
            // The names differ here, so the new routine can be created before the old one is
            // dropped; a failing CREATE leaves the original in place.
            out << GetCreateSQL() << GetDropSQL(oldName);
        }
    }
    if (mods.HasKind(mkPropertyChanged)) {
        if (!renamed)
            RecordRestore();
        // Addresses the routine by its current name, so this statement has to follow the rename.
        // The comment is always written along with the security setting, whichever of them
        // changed.
        out << QStringLiteral("ALTER %1 %2").arg(keyword, QuoteMyName(GetName(), db)) + kMyCrLf
                   + (m_sqlSecurity == mypssDefiner ? QStringLiteral("    SQL SECURITY DEFINER")
                                                    : QStringLiteral("    SQL SECURITY INVOKER"))
                   + kMyCrLf + QStringLiteral("    COMMENT ") + Literal(db, Comment) + u';';
    }
    // With no relevant change recorded, the result is an empty string.
    return out.join(kMyCrLf);
}

// ---- Routines: loading ----------------------------------------------------------------

QString MyRoutineQuery(const TMyDatabase *db, const QString &kind, bool fromProcTable,
                       const QString &name)
{
    // Needs a non-null db. The server-side database name is preferred, with the object's own name
    // used when that is empty.
    const QString dbName = db->QuoteLiteral(db->ServerDatabaseName.isEmpty()
                                                ? db->GetName()
                                                : db->ServerDatabaseName);
    if (fromProcTable) {
        // ReadRoutineRow reads these by index, so the order is a contract: index 6 is
        // is_deterministic, 10 is body and 15 is comment. The information_schema query below
        // aliases its columns into the same order, and a change to one must be made in both.
        static const char *const columns[] = {
            "db", "name", "type", "specific_name", "language", "sql_data_access",
            "is_deterministic", "security_type", "param_list", "returns", "body", "definer",
            "created", "modified", "sql_mode", "comment"};
        QStringList list;
        for (const char *c : columns)
            list << QStringLiteral("p.`%1`").arg(QLatin1String(c));
        QString sql = QStringLiteral("SELECT %1 FROM `mysql`.`proc` p WHERE p.`type` = '%2' "
                                     "AND p.`db` = %3")
                          .arg(list.join(QStringLiteral(", ")), kind, dbName);
        // An empty name selects all routines of the kind in the database; DoRefresh passes a name
        // to fetch just one.
        if (!name.isEmpty())
            sql += QStringLiteral(" AND p.`name` = %1").arg(db->QuoteLiteral(name));
        return sql + u';';
    }
    // This source has no parameter text, so an empty param_list column holds position 8 and keeps
    // the later indexes aligned.
    QString sql = QStringLiteral(
                      "SELECT routine_schema AS db, routine_name AS name, routine_type AS type, "
                      "specific_name, routine_body AS language, sql_data_access, "
                      "is_deterministic, security_type, '' AS param_list, dtd_identifier AS "
                      "`returns`, routine_definition AS body, definer, created, last_altered AS "
                      "modified, sql_mode, routine_comment AS comment FROM "
                      "information_schema.routines WHERE routine_type = '%1' AND "
                      "routine_schema = %2")
                      .arg(kind, dbName);
    if (!name.isEmpty())
        sql += QStringLiteral(" AND routine_name = %1").arg(db->QuoteLiteral(name));
    return sql + QStringLiteral(" ORDER BY routine_name;");
}

void TMyStoredObject::ReadRoutineRow(TDataSet &row)
{
    m_language = myplSQL;
    m_deterministic = row.Field(6)->AsString() == u"YES";
    // Anything other than INVOKER, including an empty value, is read as DEFINER, which is also
    // MySQL's default.
    m_sqlSecurity = row.Field(7)->AsString() == u"INVOKER" ? mypssInvoker : mypssDefiner;
    if (auto *f = dynamic_cast<TMyFunction *>(this))
        f->SetReturnsLoaded(row.Field(9)->AsString());
    m_body = row.Field(10)->AsString();
    SetDefinerLoaded(row.Field(11)->AsString());
    Comment = row.Field(15)->AsString();
    // Has to run before the parameters are extracted, since that step reads CreateDefinition when
    // information_schema is the source.
    LoadDefinition();
    TMyDatabase *db = GetMyDatabase();
    m_parametersAsStr = db && db->UseInformationSchemaRoutines
                            ? ExtractRoutineParameters(CreateDefinition,
                                                       MyBackslashEscapes(db)).trimmed()
                            : row.Field(8)->AsString();
    // The list is rebuilt from the same text, so both forms of the parameters agree after a load.
    ParseMyParameterList(m_parametersAsStr, *m_parameters, db);
    m_parameters->RefreshTime = GetTickCount();
}

void TMyStoredObject::DoRefresh()
{
    TMyMetaItem::DoRefresh();
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion < 50000)
        return;
    bool found = false;
    const bool fromProc = !db->UseInformationSchemaRoutines;
    if (fromProc || db->ServerVersion > 50001) {
        // The callback does not run for an empty result, so found stays false and a routine
        // missing on the server ends in an exception rather than in stale data.
        ForEachRow(db, MyRoutineQuery(db, Keyword(), fromProc, GetName()), [&](TDataSet &row) {
            found = true;
            ReadRoutineRow(row);
        });
    }
    if (!found)
        throw EMySQLMetaRefreshFail(GetName(), db->ServerDatabaseName);
}

void TMyStoredObject::RefreshDefinition()
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion < 50000)
        return;
    bool found = false;
    ForEachRow(db, QStringLiteral("SHOW CREATE %1 %2.%3;")
                       .arg(Keyword(), QuoteMyName(db->GetName(), db),
                            QuoteMyName(GetName(), db)),
               [&](TDataSet &row) {
                   found = true;
                   // SHOW CREATE returns the routine name, the SQL mode and then the statement,
                   // hence index 2.
                   SetCreateDefinition(row.Field(2)->AsString());
               });
    if (!found)
        throw EMySQLMetaRefreshFail(GetName(), db->ServerDatabaseName);
}

void TMyStoredObjects::Load(bool listOnly)
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion < 50000)
        return;
    // The cast is unchecked, so the collection must contain only TMyStoredObject items.
    const auto reader = [](TMetaItem *item, TDataSet &row) {
        static_cast<TMyStoredObject *>(item)->ReadRoutineRow(row);
    };
    if (!db->UseInformationSchemaRoutines) {
        try {
            LoadMyCollection(db, this, MyRoutineQuery(db, Kind(), true), listOnly, 1, {},
                             reader);
            return;
        } catch (const EMariaDBError &e) {
            // Only a denied read of the proc table leads to the fallback; other errors go to the
            // caller.
            if (!IsAccessDeniedError(db, e.Message(), QStringLiteral("proc")))
                throw;
        }
    }
    // The flag stays set on the database, so later loads and refreshes go straight to
    // information_schema without repeating the denied query.
    db->UseInformationSchemaRoutines = true;
    if (db->ServerVersion > 50001)
        LoadMyCollection(db, this, MyRoutineQuery(db, Kind(), false), listOnly, 1, {}, reader);
}

// ---- Dependencies ----------------------------------------------------------------------

void TMyProcedure::GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool refresh)
{
    TMyDatabase *db = GetMyDatabase();
    if (!db)
        return;
    // Refreshing first means the dependency search works on the server's current body instead of
    // the one held in memory.
    if (refresh)
        Refresh();
    ListMyDependencies(uses, this, db, mdkProcedure);
    FindTriggerDependents(usedBy, mdkProcedure);
}

void TMyFunction::GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool refresh)
{
    TMyDatabase *db = GetMyDatabase();
    if (!db)
        return;
    if (refresh)
        Refresh();
    ListMyDependencies(uses, this, db, mdkAll);
    // A function can be called from expressions in many places, so procedures, other functions,
    // views and triggers are each searched for its name.
    FindDependents(usedBy, db->Procedures(), db, mdkProcedure, mdkProcedure, GetName(),
                   mdkFunction);
    FindDependents(usedBy, db->Functions(), db, mdkFunction, mdkAll, GetName(), mdkFunction);
    FindDependents(usedBy, db->Views(), db, mdkView, mdkAll, GetName(), mdkFunction);
    FindTriggerDependents(usedBy, mdkFunction);
}

} // namespace Meta
