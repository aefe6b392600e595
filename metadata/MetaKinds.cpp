/*
 * Implements change-tracked metadata items and the plain user, grant and to-do items. Setters of
 * tracked items record a property change through Modify, while Assign writes fields directly. A
 * table combines its own state with that of its lazily created fields and indices. A report turns
 * its recorded changes into file work, but only under a connected manager database. Users and
 * grants have simple modified flags instead, held back while a Loading flag further up the chain
 * is set.
 */
#include "metadata/MetaKinds.h"

#include "metadata/MetaDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace Meta {

// ---- Columns, indexes, foreign keys ----

void TMetaField::Assign(const TMetaNamedItem &source)
{
    TMetaItem::Assign(source);
    // Any named item is accepted as the source. One that is not a TMetaField gives only its base
    // part, and the three values here stay as they are.
    if (const auto *f = dynamic_cast<const TMetaField *>(&source)) {
        Size = f->Size;
        Precision = f->Precision;
        UseDimension = f->UseDimension;
    }
}

void TMetaField::SetPrecision(int value)
{
    // Setting the same value records nothing, so a repeated call does not make an unchanged field
    // look modified.
    if (value == Precision)
        return;
    Precision = value;
    Modify(mkPropertyChanged);
}

void TMetaField::SetSize(int value)
{
    if (value == Size)
        return;
    Size = value;
    Modify(mkPropertyChanged);
}

void TMetaIndex::Assign(const TMetaNamedItem &source)
{
    TMetaItem::Assign(source);
    if (const auto *i = dynamic_cast<const TMetaIndex *>(&source))
        Unique = i->Unique;
}

void TMetaIndex::SetUnique(bool value)
{
    if (value == Unique)
        return;
    Unique = value;
    Modify(mkPropertyChanged);
}

void TMetaForeignKey::Assign(const TMetaNamedItem &source)
{
    TMetaItem::Assign(source);
    if (const auto *k = dynamic_cast<const TMetaForeignKey *>(&source)) {
        Columns = k->Columns;
        ReferencedTable = k->ReferencedTable;
        ReferencedColumns = k->ReferencedColumns;
    }
}

void TMetaForeignKey::SetColumns(const QStringList &value)
{
    // A caller may edit Columns in place and then pass that same list, which skips the copy but
    // still records the change. For this reason Modify runs even when the contents are equal,
    // unlike in SetReferencedTable.
    if (&value != &Columns)
        Columns = value;
    Modify(mkPropertyChanged);
}

void TMetaForeignKey::SetReferencedColumns(const QStringList &value)
{
    if (&value != &ReferencedColumns)
        ReferencedColumns = value;
    Modify(mkPropertyChanged);
}

void TMetaForeignKey::SetReferencedTable(const QString &value)
{
    if (value == ReferencedTable)
        return;
    ReferencedTable = value;
    Modify(mkPropertyChanged);
}

// ---- Tables ----

TMetaTable::TMetaTable(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

// Releases the children before the base part of the table they point back to is destroyed.
TMetaTable::~TMetaTable()
{
    m_indices.reset();
    m_fields.reset();
}

TMetaFields &TMetaTable::Fields() const
{
    // Waiting for the first use lets a derived table's CreateFields take effect, which a call from
    // this constructor could not do.
    if (!m_fields)
        m_fields = CreateFields();
    return *m_fields;
}

TMetaIndices &TMetaTable::Indices() const
{
    if (!m_indices)
        m_indices = CreateIndices();
    return *m_indices;
}

std::unique_ptr<TMetaFields> TMetaTable::CreateFields() const
{
    // The collection needs a non-const owner, but the factory is const so that the const accessor
    // Fields can call it.
    return std::make_unique<TMetaFields>(const_cast<TMetaTable *>(this));
}

std::unique_ptr<TMetaIndices> TMetaTable::CreateIndices() const
{
    return std::make_unique<TMetaIndices>(const_cast<TMetaTable *>(this));
}

void TMetaTable::Assign(const TMetaNamedItem &source)
{
    TMetaItem::Assign(source);
    if (const auto *t = dynamic_cast<const TMetaTable *>(&source)) {
        Fields().Assign(t->Fields());
        Indices().Assign(t->Indices());
    }
}

bool TMetaTable::GetModified() const
{
    // A change in a single field or index makes the whole table count as modified.
    return TMetaItem::GetModified() || Fields().GetModified() || Indices().GetModified();
}

void TMetaTable::DoRefresh()
{
    TMetaItem::DoRefresh();
    // Both collections are refreshed whether modified or not, whereas TMetaDatabase::DoRefresh
    // reloads only modified ones.
    Fields().Refresh();
    Indices().Refresh();
}

void TMetaTable::ClearChanges(bool keep)
{
    TMetaItem::ClearChanges(keep);
    // With keep set, the fields and indices retain their own change records; only the base handles
    // the flag.
    if (keep)
        return;
    for (int i = 0; i < Fields().Count(); ++i)
        if (Fields().GetItem(i)->GetModified())
            Fields().GetItem(i)->ClearChanges(false);
    for (int i = 0; i < Indices().Count(); ++i)
        if (Indices().GetItem(i)->GetModified())
            Indices().GetItem(i)->ClearChanges(false);
}

// Names are joined as they stand, without quoting: fields id and name give "id, name". A table
// without fields gives an empty string.
QString TMetaTable::GetColumnList() const
{
    QStringList names;
    for (int i = 0; i < Fields().Count(); ++i)
        names << Fields().GetItem(i)->GetName();
    return names.join(QStringLiteral(", "));
}

void TMetaTable::CopyDataFrom(TMetaTable *) {}

TMetaItemsCollection *TMetaTable::GetCollectionOf(TMetaChildKind kind) const
{
    switch (kind) {
    case TMetaChildKind::Fields: return &Fields();
    case TMetaChildKind::Indices: return &Indices();
    default: return nullptr;
    }
}

// ---- User-defined functions ----

void TMetaUDF::Assign(const TMetaNamedItem &source)
{
    TMetaItem::Assign(source);
    if (const auto *u = dynamic_cast<const TMetaUDF *>(&source))
        LibName = u->LibName;
}

void TMetaUDF::SetLibName(const QString &value)
{
    if (value == LibName)
        return;
    LibName = value;
    Modify(mkPropertyChanged);
}

// ---- Reports ----

QString GetReportFileName(const QString &reportDir, const QString &name, char kind)
{
    // The name comes from the database's report list: it must stay a file in the folder.
    if (name.contains(u'/') || name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
        throw EFileReport(QStringLiteral("The report name \"%1\" is not a valid file name.")
                              .arg(name));
    // Folder "rep" and name "sales" give "rep/sales.frf" for kind ' ' and "rep/sales.frp" for '!'.
    // A folder that already ends in a slash gets no second one. An empty folder gives the relative
    // path "sales.frf", and any other kind adds no extension.
    QString path = reportDir;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    path += name;
    if (kind == ' ')
        path += QStringLiteral(".frf");
    else if (kind == '!')
        path += QStringLiteral(".frp");
    return path;
}

TManagerDatabase *TMetaReport::ConnectedManager() const
{
    // Null covers two cases: the report belongs to no manager database, or that database is not
    // connected. Callers then skip the file work without an error.
    auto *db = dynamic_cast<TManagerDatabase *>(GetDatabase());
    return db && db->GetConnected() ? db : nullptr;
}

void TMetaReport::Assign(const TMetaNamedItem &source)
{
    if (const auto *r = dynamic_cast<const TMetaReport *>(&source)) {
        ReportKind = r->ReportKind;
        Stream = r->Stream;
    }
    TMetaItem::Assign(source);
}

void TMetaReport::DoRefresh()
{
    if (HasFile()) {
        // Emptied before anything can fail, so a missing or unreadable file leaves no old contents
        // behind. Without a connected manager the method ends here with an empty Stream.
        Stream.clear();
        TManagerDatabase *db = ConnectedManager();
        if (!db)
            return;
        const QString path = GetReportFileName(db->ReportDir, GetName(), ReportKind);
        QFile f(path);
        if (!f.exists())
            throw EFileReport(QStringLiteral("Report file \"%1\" doesn't exist.").arg(path));
        if (!f.open(QIODevice::ReadOnly))
            throw EFileReport(QStringLiteral("Can't read report file \"%1\": %2")
                                  .arg(path, f.errorString()));
        Stream = f.readAll();
    }
    TMetaItem::DoRefresh();
}

void TMetaReport::EnsureReportDir(const QString &dir) const
{
    // An empty folder is accepted because the report path is then relative to the working folder.
    if (dir.isEmpty() || QFileInfo(dir).isDir())
        return;
    if (!QDir().mkpath(dir))
        throw EFileReport(QStringLiteral("Can't create report directory: \"%1\".").arg(dir));
}

void TMetaReport::DeleteFile() const
{
    TManagerDatabase *db = ConnectedManager();
    if (!db)
        return;
    const QString path = GetReportFileName(db->ReportDir, GetName(), ReportKind);
    // A file that is already gone counts as deleted, so dropping a report that was never saved
    // raises no error.
    if (!QFileInfo::exists(path))
        return;
    // To the trash, so that a dropped report can still be restored. Qt falls back to the
    // working folder when the user's data folder does not exist yet: make sure it does.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile f(path);
    if (!f.moveToTrash())
        throw EFileReport(QStringLiteral("Can't delete report \"%1\".").arg(GetName()));
}

void TMetaReport::ApplyChanges()
{
    TManagerDatabase *db = ConnectedManager();
    if (GetModified() && HasFile() && db) {
        const QString dir = db->ReportDir;
        // Both paths use the same kind and differ only by name. They are equal when a report was
        // renamed and then given its old name back, and the rename is skipped.
        const QString target = GetReportFileName(dir, GetName(), ReportKind);
        const QString old = GetReportFileName(dir, GetOldName(), ReportKind);
        if (ModifyList.HasKind(mkDropped)) {
            DeleteFile();
        } else if (ModifyList.HasKind(mkRenamed) && old != target) {
            EnsureReportDir(dir);
            // The rename comes before the save because QFile::rename refuses to overwrite an
            // existing file. For a report changed and renamed from a to b, a.frf becomes b.frf and
            // is then replaced with the new bytes.
            if (!QFile::rename(old, target))
                throw EFileReport(QStringLiteral("Can't rename report \"%1\".").arg(GetOldName()));
        }
        if (ModifyList.HasKind(mkPropertyChanged) || ModifyList.HasKind(mkCreated)) {
            EnsureReportDir(dir);
            // QSaveFile writes to a temporary file and replaces the target only in commit, so a
            // failed save keeps the previous report. A short write counts as a failure as well.
            QSaveFile f(target);
            if (!f.open(QIODevice::WriteOnly) || f.write(Stream) != Stream.size()
                || !f.commit())
                throw EFileReport(QStringLiteral("Can't save report \"%1\".\r\n%2")
                                      .arg(GetName(), f.errorString()));
        }
    }
    // File errors throw before this call, so the base does not apply changes whose file work
    // failed.
    TMetaItem::ApplyChanges();
}

void TMetaReport::ClearChanges(bool keep)
{
    TMetaItem::ClearChanges(keep);
    // Records a property change again after the base has cleared the list, so that the next
    // ApplyChanges writes Stream to the file.
    if (keep)
        Modify(mkPropertyChanged);
}

void TMetaReport::BeforeDestruction()
{
    // Read before the base call, so the decision does not depend on what the base does to the
    // flag.
    const bool drop = DropOnDestroy;
    TMetaItem::BeforeDestruction();
    if (drop && HasFile())
        DeleteFile();
}

TMetaReport *TMetaReports::FindReport(const QString &name, char kind)
{
    RefreshIfNeeded();
    const Qt::CaseSensitivity cs = GetCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        TMetaReport *r = GetItem(i);
        // The kind is part of the match: "sales" of kind ' ' and "sales" of kind '!' are two
        // different reports.
        if (QString::compare(r->GetName(), name, cs) == 0 && r->ReportKind == kind)
            return r;
    }
    return nullptr;
}

// ---- Users and grants ----

bool TMetaGrant::IsLoading() const
{
    // A grant outside a collection is never loading, so a changed name marks it modified.
    if (!m_collection)
        return false;
    return m_collection->Loading
           || (m_collection->GetUser() && m_collection->GetUser()->IsLoading());
}

void TMetaGrant::SetName(const QString &value)
{
    if (value == m_name)
        return;
    m_name = value;
    // Assigned, not just set: a new name arriving during a load also clears an earlier modified
    // mark. TMetaUser::SetName, in contrast, only ever sets its flag.
    m_modified = !IsLoading();
}

void TMetaGrant::Assign(const TMetaGrant &source)
{
    m_name = source.m_name;
    // The modified state is copied along with the name, bypassing SetName, which would work it out
    // anew. The grant stays in its own collection.
    m_modified = source.GetModified();
}

void TMetaGrants::ApplyChanges()
{
    Applying = true;
    try {
        DoApplyChanges();
    } catch (...) {
        Applying = false;
        throw;
    }
    Applying = false;
}

void TMetaGrants::Refresh()
{
    // Grants renamed inside DoRefresh see this flag through IsLoading and stay unmodified. It must
    // be cleared on an exception too, or later edits would be taken for loaded data.
    Loading = true;
    try {
        DoRefresh();
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
}

QString TMetaGrants::GetText() const
{
    QString out;
    for (int i = 0; i < Count(); ++i) {
        const QString t = GetItem(i)->GetText();
        if (t.isEmpty())
            continue;
        // The separator goes in front of each non-empty text after the first, so the texts "A", ""
        // and "B" give "A", CR LF, "B" with no blank line.
        if (!out.isEmpty())
            out += QStringLiteral("\r\n");
        out += t;
    }
    return out;
}

void TMetaGrants::Assign(const TMetaGrants &source)
{
    // Without this check, assigning a collection to itself would clear the source before it is
    // copied.
    if (&source == this)
        return;
    Clear();
    // Add uses the target's own NewItem, so the copies have the target's grant class, whatever
    // class the source holds.
    for (int i = 0; i < source.Count(); ++i)
        Add()->Assign(*source.GetItem(i));
}

TMetaUser::TMetaUser(TMetaUsers *collection) : m_collection(collection) {}
TMetaUser::~TMetaUser() = default;

bool TMetaUser::IsLoading() const
{
    // Tests bit 1 by its value 2: Flags of 2 or 3 give true, while 1 depends on the collection
    // alone. A user without a collection is allowed.
    return (Flags & 2) || (m_collection && m_collection->Loading);
}

void TMetaUser::SetName(const QString &value)
{
    if (value == m_name)
        return;
    m_name = value;
    if (!IsLoading())
        Modified = true;
}

TMetaGrants &TMetaUser::Grants() const
{
    // A user's grants are created on first access through the virtual factory, so a loader can
    // supply its own class.
    if (!m_grants)
        m_grants = const_cast<TMetaUser *>(this)->CreateGrants();
    return *m_grants;
}

std::unique_ptr<TMetaGrants> TMetaUser::CreateGrants()
{
    return std::make_unique<TMetaGrants>(this);
}

void TMetaUser::Assign(const TMetaUser &source)
{
    // The name is written directly, so Modified is not touched, and the source's Modified is not
    // copied. The user also keeps its own collection.
    m_name = source.m_name;
    Host = source.Host;
    Grants().Assign(source.Grants());
    Flags = source.Flags;
}

void TVariable::Assign(const TVariable &source)
{
    Value = source.Value;
    Name = source.Name;
}

void TToDoItem::Assign(const TToDoItem &source)
{
    Priority = source.Priority;
    ObjectName = source.ObjectName;
    Category = source.Category;
    UserName = source.UserName;
}

void TToDoItems::Assign(const TToDoItems &source)
{
    // Clear would otherwise destroy the items about to be copied when source and target are the
    // same list.
    if (&source == this)
        return;
    Clear();
    // The new items start with an empty Action, and TToDoItem::Assign leaves it that way.
    for (int i = 0; i < source.Count(); ++i)
        Add()->Assign(*source.GetItem(i));
}

} // namespace Meta
