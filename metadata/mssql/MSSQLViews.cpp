/*
 * Loads the views of a SQL Server database with their columns, indexes and triggers, and writes
 * the scripts that create, alter and drop them. A view refreshed alone reads its own row and then
 * refreshes its child collections, whereas a refresh of the whole list runs one query for each
 * kind of child and deals the rows out to the views by name and owner. Definitions arrive in
 * numbered chunks: the first two come with the view's row and the rest are appended in order
 * afterwards. Whatever depends on the complete text or on all children being present is therefore
 * done last.
 */
#include "metadata/mssql/MSSQLViews.h"

#include "core/meta/DataSet.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSSQLArguments.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLIndexes.h"
#include "metadata/mssql/MSSQLTriggers.h"

namespace Meta {

namespace {

// Caps the messages gathered when columns are loaded view by view; the failure that reaches this
// number ends the loop.
constexpr int kMaxReportedErrors = 15;

} // namespace

// ---- TMSView ----

TMSView::TMSView(TMetaNamedItemCollection *collection)
    : TMSItemWDef(collection),
      m_fields(std::make_unique<TMSFields>(this)),
      m_indices(std::make_unique<TMSIndices>(this)),
      m_triggers(std::make_unique<TMSTriggers>(this)),
      // A view's column permissions are named from its columns, as a table's.
      m_grants(std::make_unique<TMSTableWithGrants>(this, &ObjectId, m_fields.get()))
{
}

TMSView::~TMSView() = default;

bool TMSView::EndsWithCheckOption(const QString &definition)
{
    QString t = definition;
    // Drops blanks, line breaks and other control characters at the end, so the text stops at its
    // last visible character.
    while (!t.isEmpty() && t.back().unicode() <= 32)
        t.chop(1);
    // Text that does not close with a GO line gives false, whatever stands before it.
    if (!EndsWithGO(t))
        return false;
    // Cuts off the GO line. If there is no line break, lastIndexOf returns -1 and qMax turns it
    // into 0, which leaves an empty text and so a result of false.
    t.truncate(qMax<qsizetype>(0, t.lastIndexOf(u'\n')));
    NormalizeBlanks(t);
    t = t.toUpper();
    const QString tail = QStringLiteral("WITH CHECK OPTION");
    // The words must stand alone: the character before them has to be a blank, unless they are the
    // entire text. The size test comes first because at() would otherwise be asked for index -1.
    return t.endsWith(tail)
           && (t.size() == tail.size() || t.at(t.size() - tail.size() - 1) == u' ');
}

void TMSView::SetDef(const QString &value)
{
    if (value == Def)
        return;
    Def = value;
    // Bit 1 is tested as ChangedBits & 2 in GetPropertyAlterSQL and leads to an ALTER of the whole
    // definition.
    MarkChanged(1);
}

void TMSView::Assign(const TMetaNamedItem &source)
{
    TMSItemWDef::Assign(source);
    const auto *s = dynamic_cast<const TMSView *>(&source);
    // A source that is not a view has passed on only what the base class copies.
    if (!s)
        return;
    ObjectId = s->ObjectId;
    WithCheckOption = s->WithCheckOption;
    Encrypted = s->Encrypted;
    CatalogFlags = s->CatalogFlags;
    m_fields->Assign(*s->m_fields);
    m_indices->Assign(*s->m_indices);
    m_triggers->Assign(*s->m_triggers);
    // The load times go along with the contents, so the children of the copy count as just as
    // fresh as those of the source.
    for (auto [mine, theirs] : {std::pair<TRefreshableMetaCollection *,
                                          const TRefreshableMetaCollection *>{
                                    m_fields.get(), s->m_fields.get()},
                                {m_indices.get(), s->m_indices.get()},
                                {m_triggers.get(), s->m_triggers.get()}}) {
        mine->RefreshTime = theirs->RefreshTime;
        mine->ListTime = theirs->ListTime;
    }
}

bool TMSView::GetModified() const
{
    // An edit to a column, index or trigger makes the view itself count as modified.
    return TMSItemWDef::GetModified() || m_fields->GetModified() || m_indices->GetModified()
           || m_triggers->GetModified();
}

TMetaItemsCollection *TMSView::GetSubCollection(TMetaChildKind kind) const
{
    // Only columns and indexes are offered by kind; other kinds return null, so callers have to
    // check.
    switch (kind) {
    case TMetaChildKind::Fields: return m_fields.get();
    case TMetaChildKind::Indices: return m_indices.get();
    default: return nullptr;
    }
}

void TMSView::ReadDetails(TDataSet &row)
{
    const int version = ServerVersion();
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    if (IsSQL2000OrLater(version))
        SetComment(RowText(row, QStringLiteral("cmt")));
    Encrypted = RowBool(row, QStringLiteral("encrypted"));
    // A second chunk is the sign that more may follow; a null here means the definition is
    // complete with the first.
    const bool moreText = !RowIsNull(row, QStringLiteral("text2"));
    if (Encrypted) {
        // The text of an encrypted view cannot be read, so a placeholder stands in for it. The
        // later steps test Encrypted so that no chunk is appended to it.
        Def = QStringLiteral("/* encrypted */");
    } else {
        Def = WithoutLeadingCRLF(row.FieldByName(QStringLiteral("text"))->AsString())
              + (moreText ? row.FieldByName(QStringLiteral("text2"))->AsString() : QString());
    }
    // Collects three values in one number: 1 for encrypted, 2 for bit 26 of status and 4 for bit
    // 15. An encrypted view with bit 15 set gives 5.
    CatalogFlags = Encrypted ? 1 : 0;
    // Only the query for servers before 2005 selects status, so on newer ones just the encrypted
    // flag can be set.
    if (RowHas(row, QStringLiteral("status"))) {
        const qint64 status = RowInt(row, QStringLiteral("status"));
        if (status & (qint64(1) << 26))
            CatalogFlags |= 2;
        if (status & (qint64(1) << 15))
            CatalogFlags |= 4;
    }
    // Judged on at most two chunks here; a longer definition is tested again once the rest has
    // been appended.
    WithCheckOption = EndsWithCheckOption(Def);
    m_fields->SyncPosition = 0;
    m_indices->SyncPosition = 0;
    auto *views = dynamic_cast<TRefreshableMetaCollection *>(GetCollection());
    if (views && views->Refreshing)
        return;   // the collection loads the rest for every view at once
    TMSDatabase *db = MSDatabase();
    auto *collection = dynamic_cast<TMSViews *>(GetCollection());
    // Without a second chunk there cannot be a third, so the extra query is saved for short
    // definitions.
    if (db && collection && moreText && !Encrypted) {
        db->ExecQuery(collection->GetDefinitionChunksSQL(GetName(), OwnerName), 0,
                      [this](TDataSet &r, int &) {
                          Def += r.FieldByName(QStringLiteral("text"))->AsString();
                      });
        WithCheckOption = EndsWithCheckOption(Def);
    }
    m_fields->Refresh();
    // Indexes and triggers on views exist from 2000 on; for older servers the two collections are
    // not queried.
    if (IsSQL2000OrLater(version)) {
        m_indices->Refresh();
        m_triggers->Refresh();
    }
    // One tick value is used for all three, so the children of a view have the same age.
    const quint32 now = GetTickCount();
    for (TRefreshableMetaCollection *c : std::initializer_list<TRefreshableMetaCollection *>{
             m_fields.get(), m_indices.get(), m_triggers.get()})
        c->RefreshTime = c->ListTime = now;
}

QString TMSView::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP VIEW %1.%2\r\nGO").arg(QuoteName(OwnerName), QuoteName(name));
}

QString TMSView::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    // The arguments name the owner level first and the view second. Without a database the owner
    // level falls back to "schema".
    return QStringLiteral("'%1', %2, 'view', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

QString TMSView::GetCreateSQL() const
{
    // The definition comes first because the comments, triggers and indexes that follow all need
    // the view to exist.
    QString s = EnsureTrailingGO(Def);
    if (IsSQL2000OrLater(ServerVersion())) {
        if (!Comment.trimmed().isEmpty())
            s += MSGap + GetCommentSQL(GetName(), true);
        for (int i = 0; i < m_fields->Count(); ++i) {
            const TMSField *f = m_fields->GetItem(i);
            // A comment made only of blanks counts as none, here as for the view itself.
            if (!f->Comment.trimmed().isEmpty())
                s += MSGap + f->GetCommentSQL(f->GetName(), true);
        }
        for (int i = 0; i < m_triggers->Count(); ++i)
            s += MSGap + m_triggers->GetItem(i)->GetCreateSQL();
        for (int i = 0; i < m_indices->Count(); ++i)
            s += MSGap + m_indices->GetItem(i)->GetCreateSQL();
    }
    return s;
}

QString TMSView::GetPropertyAlterSQL(const QString &name) const
{
    QString s;
    if (ChangedBits & 2) {
        // The stored definition is a CREATE statement, so it is turned into its ALTER form after
        // the closing GO is ensured.
        s = GetAlterDefinition(EnsureTrailingGO(Def));
        // Altering a view drops its indexes.
        for (int i = 0; i < m_indices->Count(); ++i)
            s += MSGap + m_indices->GetItem(i)->GetCreateSQL();
    }
    // Follows the definition, so both changes can go out in one script; the gap is added only when
    // the first part was written.
    if (IsSQL2000OrLater(ServerVersion()) && (ChangedBits & 1)) {
        if (!s.isEmpty())
            s += MSGap;
        s += GetCommentSQL(name, false);
    }
    return s;
}

// ---- TMSViews ----

QString TMSViews::GetRefreshSQL(const QString &name, const QString &owner) const
{
    const int version = ServerVersion();
    QString s;
    if (IsSQL2005OrLater(version)) {
        // Joins the chunks with colid 1 and 2 into one row, so a definition of up to two chunks is
        // complete at once. The first is an inner join, which leaves out objects without any text;
        // the second is an outer join, as text2 may be missing.
        s = QStringLiteral(
            "SELECT o.object_id AS id, o.name, c.encrypted, c.text, c2.text AS text2, "
            "u.name AS owner, CAST(p.[value] AS nvarchar(4000)) AS cmt, pr.name AS principal "
            "FROM sys.objects o INNER JOIN syscomments c ON c.id = o.object_id AND c.colid = 1 "
            "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
            "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
            "LEFT OUTER JOIN syscomments c2 ON c2.id = o.object_id AND c2.colid = 2 AND "
            "c.number = c2.number "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND "
            "p.minor_id = 0 AND p.name = 'MS_Description'");
    } else {
        // The status column exists only in this form, which is why ReadDetails asks RowHas before
        // it uses it.
        s = QStringLiteral("SELECT o.id, o.name, o.status, c.encrypted, c.text, c2.text AS text2, "
                           "u.name AS owner");
        if (IsSQL2000OrLater(version))
            s += QStringLiteral(", CAST(p.[value] AS nvarchar(4000)) AS cmt");
        s += QStringLiteral(" FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id AND "
                            "c.colid = 1"
                            " LEFT OUTER JOIN syscomments c2 ON c2.id = o.id AND c2.colid = 2 AND"
                            " c.number = c2.number"
                            " INNER JOIN sysusers u ON u.uid = o.uid")
             + CommentJoin(version, QStringLiteral("o.id"), QStringLiteral("0"), 0);
    }
    // A missing owner means "dbo". The full list is sorted by name and then owner, the order that
    // suits the moving hint in DoRefresh.
    if (!name.isEmpty())
        s += QStringLiteral(" WHERE o.name = %1 AND u.name = %2")
                 .arg(NLiteral(name), NLiteral(owner.isEmpty() ? QStringLiteral("dbo") : owner));
    else
        s += QStringLiteral(" WHERE o.type = 'V' ORDER BY o.name, u.name");
    return s + QStringLiteral(" OPTION (ROBUST PLAN)");
}

QString TMSViews::GetDefinitionChunksSQL(const QString &name, const QString &owner) const
{
    const int version = ServerVersion();
    QString s = QStringLiteral("SELECT c.text");
    // Name and owner are needed only when the rows belong to many views and have to be matched; a
    // single view just appends the text.
    if (Refreshing)
        s += QStringLiteral(", o.name, u.name AS owner");
    // The first two chunks already came with the view's row, so reading starts at colid 3; taking
    // them again would double the text.
    s += QStringLiteral(" FROM syscomments c INNER")
         + ObjectJoin(version, QStringLiteral("o"), QStringLiteral("c.id"))
         + QStringLiteral(" INNER") + OwnerJoin(version, QStringLiteral("u"), QStringLiteral("o"))
         + QStringLiteral(" WHERE c.colid > 2");
    if (!name.isEmpty())
        s += QStringLiteral(" AND o.name = %1 AND u.name = %2")
                 .arg(NLiteral(name), NLiteral(owner.isEmpty() ? QStringLiteral("dbo") : owner));
    else
        s += QStringLiteral(" AND o.type = 'V'");
    // Sorting by colid alone mixes the views, for example A3, B3, A4, but keeps the chunks of each
    // view in order, which is all that appending needs.
    return s + QStringLiteral(" ORDER BY c.colid OPTION (ROBUST PLAN)");
}

TMSView *TMSViews::FindView(const QString &name, const QString &owner) const
{
    return static_cast<TMSView *>(FindItem(name, owner, false));
}

TMSView *TMSViews::FindByQualifiedName(const QString &qualifiedName) const
{
    // The namespace is written out because this method has the same name and would hide the free
    // function.
    return static_cast<TMSView *>(Meta::FindByQualifiedName(*this, qualifiedName));
}

void TMSViews::DoRefresh()
{
    TMSBaseObjCollection::DoRefresh();
    // Also protects the GetItem(0) below, which needs at least one view.
    if (Count() == 0)
        return;
    TMSDatabase *db = MSDatabase();
    const int version = ServerVersion();
    // The rows below are added to the child collections, so children from an earlier refresh have
    // to go first.
    for (int i = 0; i < Count(); ++i) {
        GetItem(i)->Fields().Clear();
        GetItem(i)->Indices().Clear();
        GetItem(i)->Triggers().Clear();
    }
    // Finds the view a row belongs to. The variable at is both the start of the search and its
    // result, so rows in list order are found quickly; after a miss it returns to 0, because a
    // negative index is no starting point.
    auto viewOf = [this](TDataSet &row, const QString &nameColumn, const QString &ownerColumn,
                         int &at) -> TMSView * {
        at = FindItemNearIndex(*this, RowText(row, nameColumn), RowText(row, ownerColumn), at);
        if (at < 0) {
            at = 0;
            return nullptr;
        }
        return GetItem(at);
    };
    const QString tbl = QStringLiteral("tblname"), uname = QStringLiteral("uname");
    // Any view could serve here: called with empty names, its child collections return the SQL
    // that covers all views.
    TMSView *first = GetItem(0);
    try {
        db->ExecQuery(first->Fields().GetRefreshSQL(QString(), QString()), 0,
                      [&](TDataSet &row, int &at) {
                          if (TMSView *v = viewOf(row, tbl, uname, at)) {
                              // Each row gets its own counter for ReadItem, kept apart from at,
                              // which has to hold the view's position for the next row.
                              int full = 0;
                              v->Fields().ReadItem(row, full);
                          }
                      });
    } catch (const EDatabaseError &) {
        // A query over every view's columns can time out on a large catalog: load them
        // view by view and report the views that fail.
        OneByOne = true;
        QString errors;
        int failures = 0;
        for (int i = 0; i < Count(); ++i) {
            TMSView *v = GetItem(i);
            try {
                v->Fields().Refresh();
            } catch (const Exception &e) {
                // A failure is noted and the loop goes on, so one broken view does not keep the
                // others from loading.
                errors += QStringLiteral("View '%1'. %2.").arg(v->GetFullName(false), e.Message())
                          + MSCRLF;
                // The 15th failure still gets its own message, then the notice is added and the
                // loop ends; views after it are not tried.
                if (++failures >= kMaxReportedErrors) {
                    errors += QStringLiteral(
                        "Refresh is interrupted because of large number of errors.");
                    break;
                }
            }
        }
        // Switched off before the report, so the mode is over by the time the handler runs.
        OneByOne = false;
        // All failures are shown together as one text, and only if a handler is set.
        if (!errors.isEmpty() && db->OnShowError)
            db->OnShowError(errors);
    }
    if (IsSQL2000OrLater(version)) {
        db->ExecQuery(first->Indices().GetRefreshSQL(QString(), QString()), 0,
                      [&](TDataSet &row, int &at) {
                          if (TMSView *v = viewOf(row, tbl, uname, at)) {
                              int full = 0;
                              v->Indices().ReadItem(row, full);
                          }
                      });
        // Must run after the index query, since each column row is attached to an index found by
        // name; a row whose index is not there is skipped.
        db->ExecQuery(first->Indices().GetIndexColumnsSQL(QString(), true), 0,
                      [&](TDataSet &row, int &at) {
                          if (TMSView *v = viewOf(row, tbl, uname, at))
                              if (TMSIndex *x = v->Indices().FindIndex(
                                      RowText(row, QStringLiteral("indname"))))
                                  x->ReadPart(row);
                      });
        db->ExecQuery(first->Triggers().GetRefreshSQL(QString(), QString()), 0,
                      [&](TDataSet &row, int &at) {
                          if (TMSView *v = viewOf(row, tbl, uname, at)) {
                              int full = 0;
                              v->Triggers().ReadItem(row, full);
                          }
                      });
        QList<TMSTriggers *> triggers;
        for (int i = 0; i < Count(); ++i)
            triggers << &GetItem(i)->Triggers();
        // The function passed in finds the trigger collection for a view name and owner, and
        // returns null for a view that is not in the list.
        CompleteBulkTriggers(*db, triggers, [this](const QString &view, const QString &owner) {
            TMSView *v = FindView(view, owner);
            return v ? &v->Triggers() : nullptr;
        });
    }
    // The name and owner columns read here are part of the query only while Refreshing is set.
    // Encrypted views are passed over so that their placeholder stays whole.
    db->ExecQuery(GetDefinitionChunksSQL(QString(), QString()), 0, [&](TDataSet &row, int &at) {
        if (TMSView *v = viewOf(row, QStringLiteral("name"), QStringLiteral("owner"), at);
            v && !v->Encrypted)
            v->Def += row.FieldByName(QStringLiteral("text"))->AsString();
    });
    const quint32 now = GetTickCount();
    for (int i = 0; i < Count(); ++i) {
        TMSView *v = GetItem(i);
        // The option stands at the very end of the text, so it can be judged only now that all
        // chunks have been appended.
        v->WithCheckOption = TMSView::EndsWithCheckOption(v->Def);
        for (TRefreshableMetaCollection *c : std::initializer_list<TRefreshableMetaCollection *>{
                 &v->Fields(), &v->Indices(), &v->Triggers()}) {
            c->RefreshTime = c->ListTime = now;
            // The present count becomes the saved one, so the children just loaded do not look
            // like additions.
            c->SavedCount = c->Count();
        }
        // The children were filled by direct ReadItem calls instead of their own Refresh, so their
        // closing step has to be run for them here.
        for (int k = 0; k < v->Fields().Count(); ++k)
            v->Fields().GetItem(k)->AfterRefresh();
        for (int k = 0; k < v->Indices().Count(); ++k) {
            // The index columns came in through ReadPart, and that load must not count as an edit
            // of the index.
            v->Indices().GetItem(k)->Parts().ClearModified(false);
            v->Indices().GetItem(k)->AfterRefresh();
        }
        for (int k = 0; k < v->Triggers().Count(); ++k)
            v->Triggers().GetItem(k)->AfterRefresh();
    }
    SavedCount = Count();
}

QString TMSView::GetGrantsSQL()
{
    return m_grants->GetGrantsSQL();
}

} // namespace Meta
