/*
 * Loads views and writes their CREATE, CREATE OR REPLACE and DROP statements. An unmodified view
 * shows the server's text tidied up, while a modified one uses Definition, which SetDefinition and
 * SetName keep current. GetAlterSQL picks the statement from the recorded kinds of change. The
 * collection gets tables and views in one listing, filters by type, and on a full load refreshes
 * each view it accepts.
 */
#include "metadata/mysql/MySQLViews.h"

#include "core/meta/DataSet.h"
#include "core/sql/uTokenizer.h"
#include "core/system/CoreExceptions.h"
#include "metadata/mysql/MySQLRoutines.h"

namespace Meta {

TMyView::TMyView(TMetaNamedItemCollection *collection)
    : TMyMetaItem(collection), m_fields(std::make_unique<TMyFields>(this))
{
}

TMyView::~TMyView() = default;

void TMyView::Assign(const TMetaNamedItem &source)
{
    if (const auto *v = dynamic_cast<const TMyView *>(&source)) {
        Definition = v->Definition;
        m_fields->Assign(*v->m_fields);
    }
    TMyMetaItem::Assign(source);
}

void TMyView::SetDefinition(const QString &value)
{
    if (value == Definition)
        return;
    Definition = value;
    Modify(mkDefinitionChanged);
}

QString TMyView::GetCreateSQL() const
{
    const TMyDatabase *db = GetMyDatabase();
    const bool escapes = MyBackslashEscapes(db);
    QString text;
    // SetName rewrites only Definition, so for a modified view CreateDefinition could still carry
    // the old name.
    if (CreateDefinition.isEmpty() || GetModified()) {
        text = Definition;
    } else {
        text = CreateDefinition;
        // Existing kMyCrLf breaks become plain line feeds first; otherwise the second replace
        // would double their carriage return.
        text.replace(kMyCrLf, QStringLiteral("\n")).replace(u'\n', kMyCrLf);
        if (db && !db->UseQuotes)
            text = UnquoteIdentifiers(text, escapes);
        // A text with line breaks is taken as already laid out. The normalizing above makes a lone
        // line feed count as a break too.
        if (!text.contains(kMyCrLf))
            text = FormatViewSelect(text, escapes);
        if (db)
            text = ReplaceViewQualifier(text, db->GetName(), escapes);
    }
    return TrimTrailingSemicolons(text) + u';';
}

QString TMyView::GetAlterSQL() const
{
    const TModifyList &mods = ModifyList;
    if (mods.HasKind(mkDropped))
        return GetDropSQL(GetOldName());
    if (mods.HasKind(mkCreated))
        return GetCreateSQL();
    if (mods.HasKind(mkDefinitionChanged) || mods.HasKind(mkPropertyChanged)) {
        RecordRestore();
        // CREATE becomes CREATE OR REPLACE unless it is already.
        TMySQLTokenizer tokens(true, true);
        tokens.SetBackslashEscapes(MyBackslashEscapes(GetMyDatabase()));
        QString text = Definition;
        int insertAt = -1;
        try {
            tokens.SetText(Definition);
            // Skips whatever precedes CREATE, such as a comment. If the word never comes, the
            // tokenizer ends with EAbort, insertAt stays -1 and nothing is inserted.
            while (tokens.Token()->Text().compare(u"CREATE", Qt::CaseInsensitive) != 0)
                tokens.NextToken();
            // Position counts from 1 and CREATE has 6 letters, so a CREATE at position 1 gives
            // insertAt 6, right behind the word. It is set before the next tokens are read, so it
            // survives when the text ends there.
            insertAt = tokens.Token()->Position() - 1 + 6;
            const bool orReplace =
                tokens.NextToken()->Text().compare(u"OR", Qt::CaseInsensitive) == 0
                && tokens.NextToken()->Text().compare(u"REPLACE", Qt::CaseInsensitive) == 0;
            if (orReplace)
                insertAt = -1;
        } catch (const EAbort &) {
            // the text ended early: insert after CREATE when it was read
        }
        if (insertAt >= 0)
            text.insert(insertAt, QStringLiteral(" OR REPLACE "));
        return TrimTrailingSemicolons(text) + u';';
    }
    if (mods.HasKind(mkRenamed)) {
        RecordRestore();
        // The view is created under its new name before the old one is dropped; SetName has
        // already put the new name into Definition.
        return GetCreateSQL() + kMyCrLf + GetDropSQL(GetOldName());
    }
    return QString();
}

void TMyView::SetName(const QString &value)
{
    // Saved before the base call, since ReplaceViewName needs both the old and the new name.
    const QString old = GetName();
    if (value == old)
        return;
    TMyMetaItem::SetName(value);
    if (!IsLoading()) {
        const TMyDatabase *db = GetMyDatabase();
        Definition = ReplaceViewName(Definition, QuoteMyName(old, db),
                                     QuoteMyName(GetName(), db), MyBackslashEscapes(db));
    }
}

// The first call collects what the view uses; the others search views, functions, procedures and
// triggers for those that use it.
void TMyView::GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool)
{
    TMyDatabase *db = GetMyDatabase();
    if (!db)
        return;
    ListMyDependencies(uses, this, db, mdkAll);
    FindDependents(usedBy, db->Views(), db, mdkView, mdkTable, GetName(), mdkView);
    FindDependents(usedBy, db->Functions(), db, mdkFunction, mdkFunction, GetName(), mdkView);
    FindDependents(usedBy, db->Procedures(), db, mdkProcedure, mdkProcedure, GetName(),
                   mdkView);
    FindTriggerDependents(usedBy, mdkView);
}

QString TMyView::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP VIEW %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

QString TMyView::GetDropIfExistsSQL(const QString &name) const
{
    return QStringLiteral("DROP VIEW IF EXISTS %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

void TMyView::DoRefresh()
{
    TMyMetaItem::DoRefresh();
    LoadDefinition();
    m_fields->Refresh();
}

void TMyView::RefreshDefinition()
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion <= 50000)
        return;
    const QString sql = QStringLiteral("SHOW CREATE VIEW %1.%2;")
                            .arg(QuoteMyName(db->GetName(), db), QuoteMyName(GetName(), db));
    bool found = false;
    ForEachRow(db, sql, [&](TDataSet &row) {
        found = true;
        // SHOW CREATE VIEW returns the view's name in column 0 and the statement in column 1.
        Definition = row.Field(1)->AsString();
        SetCreateDefinition(Definition);
    });
    // A connected server that returns no row is reported as an error, so the earlier text is not
    // mistaken for a fresh one.
    if (!found)
        throw EMySQLMetaRefreshFail(GetName(), db->GetName());
}

void TMyViews::DoRefresh()
{
    TMetaTypedCollection::DoRefresh();
    Load(false);
}

void TMyViews::DoRefreshList()
{
    TMetaTypedCollection::DoRefreshList();
    Load(true);
}

void TMyViews::Load(bool listOnly)
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion <= 50000)
        return;
    const QString sql = db->ServerVersion > 50001 ? QStringLiteral("SHOW FULL TABLES;")
                                                  : QStringLiteral("SHOW TABLES;");
    // SHOW FULL TABLES puts the type in the second column: BASE TABLE rows are skipped, VIEW rows
    // kept. A row with a single column has no type to test and is rejected.
    auto accept = [](TMyDatabase *, TDataSet &row) {
        return row.FieldCount() > 1
               && row.Field(1)->AsString().compare(u"VIEW", Qt::CaseInsensitive) == 0;
    };
    // Views have no details in their list rows: a full load refreshes each view itself.
    LoadMyCollection(db, this, sql, listOnly, 0, accept,
                     listOnly ? TMyRowReader() : [](TMetaItem *item, TDataSet &) {
                         item->Refresh();
                     });
}

} // namespace Meta
