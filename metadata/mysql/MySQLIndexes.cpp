/*
 * Turns rows of SHOW INDEX into index objects, and edited index objects back into KEY clauses and
 * ALTER TABLE statements. A load delivers one row for each key part; ReadIndexRow appends that
 * part and uses LastLoadedIndex on the collection to see where a new index begins, so the rows of
 * one index must arrive together. Part setters record edits in bits of their own, which
 * GetModified combines with the base class's state. GetAlterSQL reads the modify list and those
 * bits to choose its statements, and ApplyChanges runs the resulting script before the base
 * class's own step.
 */
#include "metadata/mysql/MySQLIndexes.h"

#include "core/meta/DataSet.h"
#include "metadata/mysql/MySQLFields.h"
#include "metadata/mysql/MySQLTables.h"

namespace Meta {

namespace {

// An absent column, a NULL and unparsable text all give 0, which for Sub_part reads as a key on
// the whole column.
int IntOrZero(TDataSet &row, const QString &column)
{
    TField *f = row.FindField(column);
    if (!f || f->IsNull())
        return 0;
    bool ok = false;
    const int v = f->AsString().trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A range test, so it relies on the BLOB and TEXT types standing together in TMyFieldType between
// these two values.
bool IsLob(TMyFieldType t)
{
    return t >= myftTinyBlob && t <= myftLongText;
}

} // namespace

// ---- TMyIndexPart ----

void TMyIndexPart::Changed(int bit)
{
    // Values set while the index is loading come from the server and are no edits, so they leave
    // no mark. The guard on bit keeps the shift inside the 8 bits of m_changed.
    if (m_index && !m_index->IsLoading() && bit < 8)
        m_changed = quint8(m_changed | (1u << bit));
}

void TMyIndexPart::SetFieldName(const QString &value)
{
    // Storing the same value again is no edit; without this check it would make the index count as
    // modified.
    if (value == m_fieldName)
        return;
    m_fieldName = value;
    Changed(0);
}

void TMyIndexPart::SetCardinality(qint64 value)
{
    if (value == m_cardinality)
        return;
    m_cardinality = value;
    Changed(1);
}

void TMyIndexPart::SetSubPart(int value)
{
    if (value == m_subPart)
        return;
    m_subPart = value;
    Changed(2);
}

bool TMyIndexPart::GetNotNull() const
{
    // Each link may be missing. The answer is then false, as for an unknown column, so
    // AllPartsNotNull treats a part it cannot look up as nullable.
    const TMyDatabase *db = m_index ? m_index->GetMyDatabase() : nullptr;
    const TMetaObject *table = m_index ? m_index->GetParentObject() : nullptr;
    if (!db || !table)
        return false;
    const auto *field = dynamic_cast<const TMyField *>(db->FindField(table->GetName(),
                                                                     m_fieldName, false));
    return field && field->GetFlags().Has(myffNotNull);
}

// m_index is left alone: the part stays bound to the index that holds it, even when the source
// belongs to another one.
void TMyIndexPart::Assign(const TMyIndexPart &source)
{
    m_fieldName = source.m_fieldName;
    m_cardinality = source.m_cardinality;
    m_subPart = source.m_subPart;
}

TMyIndexPart *TMyIndexParts::Add()
{
    m_items.push_back(std::make_unique<TMyIndexPart>(m_index));
    return m_items.back().get();
}

// Sees edits made through the setters of parts still in the list; replacing the whole list is
// recorded by SetParts through Modify instead.
bool TMyIndexParts::IsChanged() const
{
    for (const auto &p : m_items)
        if (p->IsChanged())
            return true;
    return false;
}

void TMyIndexParts::Assign(const TMyIndexParts &source)
{
    // Clear would empty the source as well if it were the same list, and nothing would be left to
    // copy.
    if (&source == this)
        return;
    Clear();
    for (const auto &p : source.m_items)
        Add()->Assign(*p);
}

// ---- TMyIndex ----

TMyIndex::TMyIndex(TMetaNamedItemCollection *collection)
    : TMetaIndex(collection), m_parts(this)
{
}

TMyIndex::~TMyIndex() = default;

bool TMyIndex::IsPrimaryName(const QString &name)
{
    // Case and surrounding blanks are ignored, so "primary" is the primary key too.
    return name.trimmed().compare(u"PRIMARY", Qt::CaseInsensitive) == 0;
}

void TMyIndex::SetParts(const TMyIndexParts &value)
{
    m_parts.Assign(value);
    Modify(mkPropertyChanged);
}

void TMyIndex::SetFullText(bool value)
{
    if (value == m_fullText)
        return;
    m_fullText = value;
    Modify(mkPropertyChanged);
}

void TMyIndex::Assign(const TMetaNamedItem &source)
{
    // The members are written directly, not through SetParts and SetFullText, so copying them adds
    // no modify entry. A source of another class supplies only what the base class copies.
    if (const auto *i = dynamic_cast<const TMyIndex *>(&source)) {
        m_parts.Assign(i->m_parts);
        m_fullText = i->m_fullText;
        Collation = i->Collation;
    }
    TMetaIndex::Assign(source);
}

bool TMyIndex::GetModified() const
{
    return TMetaIndex::GetModified() || m_parts.IsChanged();
}

void TMyIndex::ClearChanges(bool keep)
{
    TMetaIndex::ClearChanges(keep);
    // With keep set the part bits stay, and an index with an edited part goes on counting as
    // modified.
    if (!keep)
        for (int i = 0; i < m_parts.Count(); ++i)
            m_parts.GetItem(i)->ClearChanged();
}

QString TMyIndex::GetColumnsText() const
{
    auto *table = dynamic_cast<TMyTable *>(GetParentObject());
    if (!table)
        return QString();
    const TMyDatabase *db = GetMyDatabase();
    auto &fields = static_cast<TMyFields &>(table->Fields());
    bool reloaded = false;
    QStringList out;
    for (int i = 0; i < m_parts.Count(); ++i) {
        const TMyIndexPart *part = m_parts.GetItem(i);
        TMyField *field = fields.FindField(part->GetFieldName());
        // The loaded fields may lack a column that the server has, so they are read again and the
        // lookup repeated. The flag limits this to one reload per call, however many parts stay
        // unknown.
        if (!field && !reloaded && db && db->GetConnected()) {
            fields.Refresh();
            reloaded = true;
            field = fields.FindField(part->GetFieldName());
        }
        if (!field)
            continue;
        QString text = QuoteMyName(field->GetName(), db);
        const TMyFieldType t = field->GetFieldType();
        // Lengths are written for character, BLOB and TEXT columns only: SubPart 10 adds (10) to a
        // character column and nothing to an integer one. MySQL refuses a BLOB or TEXT key part
        // without a length, hence (1) when none is set, except in a FULLTEXT index, which covers
        // whole columns.
        if (IsCharType(t) || IsLob(t)) {
            if (part->GetSubPart() > 0)
                text += QStringLiteral("(%1)").arg(part->GetSubPart());
            else if (IsLob(t) && !m_fullText)
                text += QStringLiteral("(1)");
        }
        out << text;
    }
    return out.join(QStringLiteral(", "));
}

QString TMyIndex::GetDefinition(bool inLine) const
{
    const TMyDatabase *db = GetMyDatabase();
    if (!inLine) {
        const TMetaObject *table = GetParentObject();
        return QStringLiteral("CREATE INDEX %1 ON %2 (%3);")
            .arg(QuoteMyName(GetName(), db),
                 QuoteMyName(table ? table->GetName() : QString(), db), GetColumnsText());
    }
    QString s;
    // Primary wins over unique, and unique over full text, so at most one of these words is
    // written. A unique index u on column a gives UNIQUE KEY u (a), with the names quoted.
    if (IsPrimary())
        s = QStringLiteral("PRIMARY ");
    else if (Unique)
        s = QStringLiteral("UNIQUE ");
    else if (m_fullText)
        s = QStringLiteral("FULLTEXT ");
    s += QStringLiteral("KEY");
    // MySQL gives the primary key its fixed name itself, so none is written.
    if (!IsPrimary())
        s += u' ' + QuoteMyName(GetName(), db);
    return s + QStringLiteral(" (") + GetColumnsText() + u')';
}

QString TMyIndex::AddClause() const
{
    const TMyDatabase *db = GetMyDatabase();
    if (IsPrimary())
        return QStringLiteral("ADD PRIMARY KEY (%1)").arg(GetColumnsText());
    // The same precedence as in GetDefinition, with INDEX for the plain kind.
    const QString kind = Unique ? QStringLiteral("UNIQUE")
                         : m_fullText ? QStringLiteral("FULLTEXT") : QStringLiteral("INDEX");
    return QStringLiteral("ADD %1 %2 (%3)").arg(kind, QuoteMyName(GetName(), db),
                                                GetColumnsText());
}

QString TMyIndex::DropClause(const QString &name) const
{
    if (IsPrimary() || IsPrimaryName(name))
        return QStringLiteral("DROP PRIMARY KEY");
    return QStringLiteral("DROP INDEX ") + QuoteMyName(name, GetMyDatabase());
}

QString TMyIndex::GetAlterSQL() const
{
    const TMetaObject *table = GetParentObject();
    const TMyDatabase *db = GetMyDatabase();
    if (!table || !db)
        return QString();
    const QString t = QuoteMyName(table->GetName(), db);
    auto statement = [&](const QString &clause) {
        return QStringLiteral("ALTER TABLE %1 %2;").arg(t, clause);
    };
    QStringList out;
    // Without modify entries the part bits decide. An edited part means the old index has to go
    // before the new one can take its name; with no part marked the index is simply added.
    if (ModifyList.Count() == 0) {
        if (m_parts.IsChanged())
            out << statement(DropClause(GetName()));
        out << statement(AddClause());
        return out.join(QStringLiteral("\r\n"));
    }
    bool changed = false;
    for (int i = 0; i < ModifyList.Count(); ++i) {
        const TModifyItem &m = ModifyList.Item(i);
        switch (m.Kind) {
        case mkCreated:
            out << statement(AddClause());
            break;
        case mkDropped:
            out << statement(DropClause(m.Text));
            break;
        case mkRenamed: case mkPropertyChanged:
            // AddClause writes the index as it is now, so one drop and one add cover all renames
            // and property changes together. The drop takes its name from the first such entry; a
            // rename followed by a full-text change still gives one pair.
            if (!changed) {
                changed = true;
                out << statement(DropClause(m.Text)) << statement(AddClause());
            }
            break;
        case mkChildDropped:
            out << m.Text;
            break;
        default:
            break;
        }
    }
    return out.join(QStringLiteral("\r\n"));
}

bool TMyIndex::AllPartsNotNull()
{
    // The parts look their columns up in the loaded fields, which may be out of date, so these are
    // read again first. An index without parts passes the check.
    if (auto *table = dynamic_cast<TMyTable *>(GetParentObject()))
        table->Fields().Refresh();
    for (int i = 0; i < m_parts.Count(); ++i)
        if (!m_parts.GetItem(i)->GetNotNull())
            return false;
    return true;
}

void TMyIndex::ApplyChanges()
{
    // Checked before any SQL runs: drop and add are separate statements, so a failure at the add
    // would leave the table without its old key.
    if (IsPrimary() && !AllPartsNotNull())
        throw EMyMetaError(QStringLiteral("All parts of a PRIMARY KEY must be NOT NULL; If you "
                                          "need NULL in any key, use UNIQUE instead"));
    if (TMyDatabase *db = GetMyDatabase())
        db->ExecScript(GetAlterSQL());
    // Runs last, so an exception thrown above skips the base class's step.
    TMetaIndex::ApplyChanges();
}

void TMyIndex::DoRefresh()
{
    TMetaIndex::DoRefresh();
    TMyDatabase *db = GetMyDatabase();
    const TMetaObject *table = GetParentObject();
    if (!db || !dynamic_cast<const TMyTable *>(table))
        return;
    // Forgetting the last name makes the first matching row clear the old parts; if this index
    // were still remembered, its rows would be appended to them.
    if (auto *indices = dynamic_cast<TMyIndices *>(GetCollection()))
        indices->LastLoadedIndex.clear();
    ForEachRow(db, QStringLiteral("SHOW INDEX FROM %1;").arg(QuoteMyName(table->GetName(), db)),
               [&](TDataSet &row) {
                   // SHOW INDEX covers the whole table, so the rows of its other indexes are
                   // skipped here.
                   if (row.FieldByName(QStringLiteral("Key_name"))->AsString().trimmed()
                       == GetName())
                       ReadIndexRow(row);
               });
}

void TMyIndex::ReadIndexRow(TDataSet &row)
{
    const TMyDatabase *db = GetMyDatabase();
    Unique = row.FieldByName(QStringLiteral("Non_unique"))->AsString() == u"0";
    // Full text can show up in Comment or, where the server supports it, in Index_type. Both are
    // fetched with FindField so that a result lacking the column still loads.
    TField *comment = row.FindField(QStringLiteral("Comment"));
    m_fullText = comment && comment->AsString().toLower().contains(u"fulltext");
    if (!m_fullText && db && db->SupportsIndexType()) {
        if (TField *type = row.FindField(QStringLiteral("Index_type")))
            m_fullText = type->AsString().toLower().contains(u"fulltext");
    }
    Collation = row.FieldByName(QStringLiteral("Collation"))->AsString().trimmed() == u"A"
                    ? icAscending
                    : icNotSorted;
    auto *indices = dynamic_cast<TMyIndices *>(GetCollection());
    // An index k on (a, b) arrives as two rows: the first finds another name stored, clears the
    // parts and stores k; the second finds k and adds b after a.
    if (indices && GetName() != indices->LastLoadedIndex) {
        m_parts.Clear();
        indices->LastLoadedIndex = GetName();
    }
    TMyIndexPart *part = m_parts.Add();
    part->SetFieldName(row.FieldByName(QStringLiteral("Column_name"))->AsString());
    part->SetSubPart(IntOrZero(row, QStringLiteral("Sub_part")));
    if (TField *c = row.FindField(QStringLiteral("Cardinality"))) {
        bool ok = false;
        // A NULL leaves ok false just as unparsable text does, so both end as 0.
        const qint64 v = c->IsNull() ? 0 : c->AsString().trimmed().toLongLong(&ok);
        part->SetCardinality(ok ? v : 0);
    }
}

// ---- TMyIndices ----

void TMyIndices::DoRefresh()
{
    TMetaIndices::DoRefresh();
    Load(false);
}

void TMyIndices::DoRefreshList()
{
    TMetaIndices::DoRefreshList();
    Load(true);
}

void TMyIndices::Load(bool listOnly)
{
    auto *db = dynamic_cast<TMyDatabase *>(GetDatabase());
    auto *table = dynamic_cast<TMyTable *>(GetOwner());
    if (!db || !table)
        return;
    // A name left over from an earlier load could match the first index read, which would then
    // keep its old parts beside the new ones.
    LastLoadedIndex.clear();
    LoadMyCollection(db, this,
                     QStringLiteral("SHOW INDEX FROM %1;").arg(QuoteMyName(table->GetName(), db)),
                     listOnly, 2, nullptr, [](TMetaItem *item, TDataSet &row) {
                         // The cast holds because NewItem of this collection creates TMyIndex
                         // objects.
                         static_cast<TMyIndex *>(item)->ReadIndexRow(row);
                     });
}

} // namespace Meta
