/*
 * Holds what is known of a database's objects as a tree of owned nodes: an object owns its fields
 * and relations, a procedure also its parameters, and collections make their items through
 * metaclass records. Names are stored part by part as tokens, and the setters of objects,
 * relations and synonyms rebuild the joined full name before they report a change. An object also
 * keeps its container's name lookup in step whenever a part changes. Columns are read late:
 * EnsureMetadataLoaded fills the field list from the object's FROM expression or from the
 * provider. A synonym keeps lists of its own but shows those at the end of its reference chain
 * when there is one.
 */
#include "querybuilder/core/ztMetadata.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatistics.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <algorithm>
#include <set>

namespace Qb {

// The null parent makes this the root: the walk in InheritsFrom ends here.
const TztMetaClassInfo TztMetadataBase::StaticClass{"TztMetadataBase", nullptr, nullptr};
QB_META_IMPL(TztMetadataField, TztMetadataBase)
QB_META_IMPL(TztMetadataFieldsList, TztMetadataBase)
QB_META_IMPL(TztMetadataQualifiedNamesList, TztMetadataBase)
QB_META_IMPL(TztMetadataRelation, TztMetadataBase)
QB_META_IMPL(TztMetadataRelationsList, TztMetadataBase)
QB_META_IMPL(TztMetadataParameter, TztMetadataBase)
QB_META_IMPL(TztMetadataParametersList, TztMetadataBase)
QB_META_IMPL(TztMetadataObject, TztMetadataBase)
QB_META_IMPL(TztMetadataTable, TztMetadataObject)
QB_META_IMPL(TztMetadataView, TztMetadataObject)
QB_META_IMPL(TztMetadataProcedure, TztMetadataObject)
QB_META_IMPL(TztMetadataSynonym, TztMetadataObject)

bool TztMetaClassInfo::InheritsFrom(const TztMetaClassInfo *ancestor) const
{
    // The walk starts at the class itself, so a class counts as inheriting from itself. A null
    // ancestor gives false, because the loop stops before it could compare a null.
    for (const TztMetaClassInfo *c = this; c; c = c->Parent)
        if (c == ancestor)
            return true;
    return false;
}

namespace {

// Marked noreturn, so callers can use the parsed name right after their null check without a
// return of their own.
[[noreturn]] void BadObjectName()
{
    throw Exception(
        QBText(QStringLiteral("ztQBBadObjectName"), QStringLiteral("Invalid object name")));
}

// A name in the metadata is the server's spelling: even one given as quoted text (the column
// probe quotes every column) was not read in quotes from a statement, so none keeps the quotes
// such a name is written in again (TastTokenIdentifier::ReadQuote).

void CopyIdentifier(TastTokenIdentifier *target, const TastTokenIdentifier *source)
{
    // A missing source empties the target instead of leaving the old text, so a setter called with
    // null removes that part of the name.
    if (source)
        target->Assign(source);
    else
        target->Clear();
    // Comes after the assignment, so that a quote mark copied from the source is dropped as well.
    target->SetReadQuote(0);
}

// Parts that are not identifier tokens are passed over, since they carry no quote mark to reset.
void ForgetReadQuotes(TSQLQualifiedName *name)
{
    for (int i = 0; i < name->PartCount(); ++i)
        if (auto *id = dynamic_cast<TastTokenIdentifier *>(name->GetItem(i)))
            id->SetReadQuote(0);
}

// Makes target an independent copy of source, with new tokens in the target's own context. A null
// source leaves the target without parts.
void CopyName(TSQLQualifiedName *target, const TSQLQualifiedName *source)
{
    // Without this test the Clear below would empty the source before its parts were read.
    if (source == target)
        return;
    target->Clear();
    if (!source)
        return;
    target->AppendParts(source);
    ForgetReadQuotes(target);
    // The database link is held beside the parts, so it needs a copy of its own. Callers that want
    // a name without a link reset it afterwards, as RebuildNames does.
    if (source->DatabaseLink)
        target->DatabaseLink = CloneToken(source->DatabaseLink, target->Context());
}

// A missing token and a token without text both mean that this part of the name is absent. The
// rebuild methods and the comparisons rely on the two being treated alike.
bool IdentifierEmpty(const TastTokenIdentifier *id)
{
    return !id || id->Text().isEmpty();
}

} // namespace

// ---- bases --------------------------------------------------------------------------------

TztMetadataBase::TztMetadataBase(TztUpdatablePersistent *owner, TztBaseSQLContext *context)
    : TztUpdatablePersistent(owner), m_context(context)
{
}

// End of the chain of Assign overrides: each override passes a source of a type it does not know
// up to its base, and here that ends as an assign error.
void TztMetadataBase::Assign(const TztObject *source)
{
    RaiseAssignError(source, this);
}

TztMetadataCollectionItemBase::TztMetadataCollectionItemBase(TztUpdatablePersistent *owner,
                                                             TztBaseSQLContext *context)
    : TztMetadataBase(owner, context)
{
}

// The item class decides what AddNew creates. A list's typed getters cast without a check, so a
// derived list must pass the class it casts to.
TztMetadataCollectionBase::TztMetadataCollectionBase(TztUpdatablePersistent *owner,
                                                     TztBaseSQLContext *context,
                                                     TztMetaClass itemClass)
    : TztMetadataBase(owner, context), m_itemClass(itemClass)
{
}

// Items belong to the collection. They are deleted without a Changed call, as the collection
// itself is going away.
TztMetadataCollectionBase::~TztMetadataCollectionBase()
{
    for (TztMetadataCollectionItemBase *item : m_items)
        delete item;
}

// The new item is owned by the collection, and the returned pointer is good until the item is
// deleted, removed or cleared. The item is already in the list when Changed runs, but still has
// its default values.
TztMetadataCollectionItemBase *TztMetadataCollectionBase::AddNew()
{
    auto *item =
        static_cast<TztMetadataCollectionItemBase *>(m_itemClass->Create(this, Context()));
    item->m_list = this;
    m_items.push_back(item);
    Changed();
    return item;
}

void TztMetadataCollectionBase::Clear()
{
    std::vector<TztMetadataCollectionItemBase *> items;
    // The list is emptied before any item is deleted, so code run by an item's destructor finds no
    // half-destroyed neighbours in it.
    items.swap(m_items);
    for (TztMetadataCollectionItemBase *item : items)
        delete item;
    Changed();
}

void TztMetadataCollectionBase::Delete(int index)
{
    // at() throws for an index out of range, negative ones included since they turn into huge
    // unsigned values, before anything has been changed.
    TztMetadataCollectionItemBase *item = m_items.at(size_t(index));
    // Taken out of the list first, so the list never holds a pointer to a deleted item.
    m_items.erase(m_items.begin() + index);
    delete item;
    Changed();
}

// Deletes the item as well as taking it out, so the caller's pointer is dead afterwards. An item
// that is not in this list is left alone.
void TztMetadataCollectionBase::Remove(TztMetadataCollectionItemBase *item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
}

// The index to is the place the item has after the move, counted with the item already taken out.
// With A B C D, Move(0, 2) first leaves B C D and then inserts at 2, giving B C A D. The last
// valid value is therefore the count minus one.
void TztMetadataCollectionBase::Move(int from, int to)
{
    if (from == to)
        return;
    TztMetadataCollectionItemBase *item = m_items.at(size_t(from));
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, item);
    Changed();
}

void TztMetadataCollectionBase::Sort(
    const std::function<bool(const TztMetadataCollectionItemBase *,
                             const TztMetadataCollectionItemBase *)> &less)
{
    InUpdateBracket(this, [&] {
        // A stable sort keeps items that compare equal in their earlier order. The less function
        // must be a strict ordering: it has to return false for two equal items.
        std::stable_sort(m_items.begin(), m_items.end(), less);
        Changed();
    });
}

// Compares pointers, not contents: an equal copy of an item is not found and gives -1.
int TztMetadataCollectionBase::IndexOf(const TztMetadataCollectionItemBase *item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == item)
            return int(i);
    return -1;
}

// Replaces the items by deep copies of the source's. The old ones are deleted, so pointers to them
// must not be kept across this call.
void TztMetadataCollectionBase::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztMetadataCollectionBase *>(source);
    if (!other)
        return TztMetadataBase::Assign(source);
    // Assigning a list to itself would otherwise swap its items away and then copy from the
    // emptied list, losing everything.
    if (other == this)
        return;
    InUpdateBracket(this, [&] {
        std::vector<TztMetadataCollectionItemBase *> items;
        items.swap(m_items);
        for (TztMetadataCollectionItemBase *item : items)
            delete item;
        m_items.reserve(other->m_items.size());
        for (TztMetadataCollectionItemBase *theirs : other->m_items) {
            // The copy is made by the source item's own metaclass, so it has the same class as the
            // original, but it gets this collection as owner and this collection's context.
            auto *mine = static_cast<TztMetadataCollectionItemBase *>(
                theirs->MetaClass()->Create(this, Context()));
            mine->m_list = this;
            // Entered in the list before it is filled, so that if Assign throws, the item still
            // has an owner that deletes it.
            m_items.push_back(mine);
            mine->Assign(theirs);
        }
        Changed();
    });
}

// ---- fields -------------------------------------------------------------------------------

TztMetadataField::TztMetadataField(TztUpdatablePersistent *owner, TztBaseSQLContext *context)
    : TztMetadataCollectionItemBase(owner, context),
      m_name(new TSQLQualifiedName(context)),
      m_objectStats(std::make_unique<TztStatsObjects>(context)),
      m_columnStats(std::make_unique<TztStatsColumns>(context))
{
}

TztMetadataField::~TztMetadataField() = default;

// Copies the name, so the caller keeps its own. Null empties the field's name, and passing the
// field's own name object does nothing.
void TztMetadataField::SetName(const TSQLQualifiedName *name)
{
    if (name == m_name.get())
        return;
    CopyName(m_name.get(), name);
    Changed();
}

QString TztMetadataField::NameStr() const
{
    return GetNodeSQL(m_name.get(), Context()->SQLBuilderDefault());
}

// Reads the text as a qualified name, so dots and quotes in it have their SQL meaning. Text equal
// to the current NameStr changes nothing and sends no notification, and empty text clears the
// name.
void TztMetadataField::SetNameStr(const QString &text)
{
    if (text == NameStr())
        return;
    if (text.isEmpty()) {
        m_name->Clear();
        Changed();
        return;
    }
    // Parsed into a temporary first: if the text is rejected, the exception leaves the field with
    // its old name.
    TastPtr<TSQLQualifiedName> parsed(Context()->ParseQualifiedNameQuoted(text));
    if (!parsed)
        BadObjectName();
    CopyName(m_name.get(), parsed.get());
    Changed();
}

QString TztMetadataField::NameStrNotQuoted() const
{
    return GetNodeSQL(m_name.get(), Context()->SQLBuilderQuoteNone());
}

// Takes the field's name from a select item's alias. A missing alias, or one without a name token,
// leaves the field unnamed.
void TztMetadataField::SetNameFromAlias(const TSQLAliasExpression *alias)
{
    m_name->Clear();
    TastToken *token = alias ? alias->AliasName.Get() : nullptr;
    if (!token) {
        Changed();
        return;
    }
    // An identifier is cloned as a token and becomes a single part, whatever characters it
    // contains. Another kind of token, such as a string, has just its text to offer, which goes
    // through the name parser below.
    if (auto *id = dynamic_cast<TastTokenIdentifier *>(token)) {
        m_name->AppendPart(CloneIdentifier(id, Context()));
        ForgetReadQuotes(m_name.get());
        Changed();
        return;
    }
    SetNameStr(token->Text());
}

// Keeps the text and its parsed tree as a pair: both are replaced together, or both emptied for
// empty text.
void TztMetadataField::SetExpression(const QString &text)
{
    if (text == m_expression)
        return;
    if (text.isEmpty()) {
        m_expression.clear();
        m_expressionAST.reset();
        return;
    }
    // Parsing comes before either member is touched, so an expression that fails to parse with an
    // exception leaves the old pair in place.
    TastPtr<TastNode> parsed(Context()->ParseExpression(text));
    m_expression = text;
    m_expressionAST = std::move(parsed);
}

// Copies every part into this field's own nodes, so nothing is shared with the source afterwards.
void TztMetadataField::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztMetadataField *>(source);
    if (!other)
        return TztMetadataCollectionItemBase::Assign(source);
    if (other == this)
        return;
    InUpdateBracket(this, [&] {
        m_objectStats->Assign(other->m_objectStats.get());
        m_columnStats->Assign(other->m_columnStats.get());
        CopyName(m_name.get(), other->m_name.get());
        FieldTypeName = other->FieldTypeName;
        FieldType = other->FieldType;
        Size = other->Size;
        Precision = other->Precision;
        Scale = other->Scale;
        PrimaryKey = other->PrimaryKey;
        Nullable = other->Nullable;
        ReadOnly = other->ReadOnly;
        ShortDescription = other->ShortDescription;
        LongDescription = other->LongDescription;
        AltName = other->AltName;
        m_expression = other->m_expression;
        // The tree is cloned into this field's context rather than parsed again from the text, so
        // the copy cannot fail on syntax.
        m_expressionAST.reset(other->m_expressionAST ? static_cast<TastNode *>(
                                  other->m_expressionAST->Clone(Context()))
                                                     : nullptr);
        Changed();
    });
}

// Takes name, type, size, precision and nullability from a data set's column. The remaining
// members, such as Scale, PrimaryKey and the descriptions, keep the values they had.
void TztMetadataField::AssignFieldDef(const TField *definition)
{
    InUpdateBracket(this, [&] {
        TztBaseSyntaxProvider *sp = Context() ? Context()->SyntaxProvider() : nullptr;
        m_name->Clear();
        // The column name goes in as one identifier and is not parsed, unlike in SetNameStr. The
        // provider, where there is one, says whether its case handling is case-sensitive; without
        // a context or provider the flag is false.
        m_name->AppendIdentifier(definition->FieldName, sp && sp->IsFoldingCaseSens());
        FieldType = int(definition->DataType);
        Size = definition->Size;
        Precision = definition->Precision;
        // The two flags have opposite meanings: a required column is one that is not nullable.
        Nullable = !definition->Required;
        ReadOnly = false;
        Changed();
    });
}

TztMetadataFieldsList::TztMetadataFieldsList(TztUpdatablePersistent *owner,
                                             TztBaseSQLContext *context)
    : TztMetadataCollectionBase(owner, context, &TztMetadataField::StaticClass)
{
}

TztMetadataField *TztMetadataFieldsList::AddField()
{
    // A list that gets a field this way counts as loaded, so EnsureMetadataLoaded will not ask the
    // provider for an object whose fields were added by hand. It is set before AddNew, whose
    // Changed call already sees it.
    Loaded = true;
    return static_cast<TztMetadataField *>(AddNew());
}

TztMetadataField *TztMetadataFieldsList::AddFieldFromFieldDef(const TField *definition)
{
    TztMetadataField *field = nullptr;
    InUpdateBracket(this, [&] {
        field = AddField();
        field->AssignFieldDef(definition);
    });
    return field;
}

// Adds a field with the given values and returns it, still owned by the list. The name is copied,
// so callers may pass a temporary one.
TztMetadataField *TztMetadataFieldsList::AddFieldWithAttributes(
    const TSQLQualifiedName *name, int fieldType, int size, bool nullable, bool readOnly,
    const QString &shortDescription, const QString &longDescription, const QString &altName)
{
    TztMetadataField *field = nullptr;
    InUpdateBracket(this, [&] {
        field = AddField();
        InUpdateBracket(field, [&] {
            field->SetName(name);
            field->FieldType = fieldType;
            field->Size = size;
            field->Nullable = nullable;
            field->ReadOnly = readOnly;
            field->ShortDescription = shortDescription;
            field->LongDescription = longDescription;
            field->AltName = altName;
            // The plain members above are written directly and report nothing themselves, so the
            // field's change is reported once they all hold their values.
            field->Changed();
        });
    });
    return field;
}

// Type and size are 0 here because just the name is known; the field starts as nullable and
// writable. The name is parsed before the field is added, so a bad name adds nothing.
TztMetadataField *TztMetadataFieldsList::AddFieldByNameStr(const QString &text)
{
    TastPtr<TSQLQualifiedName> parsed(Context()->ParseQualifiedNameQuoted(text));
    if (!parsed)
        BadObjectName();
    return AddFieldWithAttributes(parsed.get(), 0, 0, true, false, QString(), QString(),
                                  QString());
}

// An identifier becomes a one-part name without going through the parser, so a dot inside it does
// not split it. The text of another token is parsed, and a null token is treated as empty text.
TztMetadataField *TztMetadataFieldsList::AddFieldFromToken(const TastToken *token)
{
    if (auto *id = dynamic_cast<const TastTokenIdentifier *>(token)) {
        TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(Context()));
        name->AppendPart(CloneIdentifier(id, Context()));
        return AddFieldWithAttributes(name.get(), 0, 0, true, false, QString(), QString(),
                                      QString());
    }
    return AddFieldByNameStr(token ? token->Text() : QString());
}

// Gives the first match under the context's rules for comparing names, or -1.
int TztMetadataFieldsList::IndexOfName(const TSQLQualifiedName *name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (Context()->SameQualifiedNames(GetField(i)->Name(), name))
            return i;
    return -1;
}

int TztMetadataFieldsList::IndexOfNameStr(const QString &text) const
{
    // With a syntax provider the text can be parsed and compared as a name, part by part, under
    // the context's rules. It is parsed once, before the loop.
    if (Context()->SyntaxProvider()) {
        TastPtr<TSQLQualifiedName> parsed(Context()->ParseQualifiedNameQuoted(text));
        for (int i = 0; i < GetCount(); ++i)
            if (Context()->SameQualifiedNames(GetField(i)->Name(), parsed.get()))
                return i;
        return -1;
    }
    // Without a provider there are no naming rules to parse by, so the raw text is compared with
    // case ignored: "id" finds a field named ID. Fields whose name has several parts are skipped,
    // as one piece of text cannot be matched to them reliably.
    const QString upper = text.toUpper();
    for (int i = 0; i < GetCount(); ++i) {
        TSQLQualifiedName *name = GetField(i)->Name();
        if (name->PartCount() != 1)
            continue;
        auto *token = dynamic_cast<TastToken *>(name->LastPart());
        if (token && token->Text().toUpper() == upper)
            return i;
    }
    return -1;
}

TztMetadataField *TztMetadataFieldsList::GetField(int index) const
{
    return static_cast<TztMetadataField *>(GetItem(index));
}

// The base copies items through their metaclass and not through AddField, so it does not touch
// Loaded. Copying the flags here keeps a loaded list without fields marked as loaded, and a source
// that is some other collection leaves them as they are.
void TztMetadataFieldsList::Assign(const TztObject *source)
{
    TztMetadataCollectionBase::Assign(source);
    if (auto *other = dynamic_cast<const TztMetadataFieldsList *>(source)) {
        Loaded = other->Loaded;
        Partial = other->Partial;
    }
}

// ---- names lists, relations, parameters ---------------------------------------------------

TztMetadataQualifiedNamesList::TztMetadataQualifiedNamesList(TztUpdatablePersistent *owner,
                                                             TztBaseSQLContext *context)
    : TztMetadataBase(owner, context), m_names(std::make_unique<TSQLQualifiedNamesList>(context))
{
}

TztMetadataQualifiedNamesList::~TztMetadataQualifiedNamesList() = default;

// Stores a copy, so the caller keeps its name. Duplicates are not looked for; a caller that wants
// none checks IndexOfName first.
void TztMetadataQualifiedNamesList::AddName(const TSQLQualifiedName *name)
{
    auto *copy = new TSQLQualifiedName(Context());
    CopyName(copy, name);
    m_names->AddItem(copy);
    Changed();
}

// Wraps a clone of the identifier in a name of one part, since the list holds qualified names.
void TztMetadataQualifiedNamesList::AddIdentifier(const TastTokenIdentifier *identifier)
{
    auto *name = new TSQLQualifiedName(Context());
    name->AppendPart(CloneIdentifier(identifier, Context()));
    m_names->AddItem(name);
    Changed();
}

int TztMetadataQualifiedNamesList::IndexOfName(const TSQLQualifiedName *name) const
{
    return m_names->IndexOfName(name);
}

int TztMetadataQualifiedNamesList::GetCount() const
{
    return m_names->Count();
}

TSQLQualifiedName *TztMetadataQualifiedNamesList::GetItem(int index) const
{
    return m_names->GetItem(index);
}

void TztMetadataQualifiedNamesList::Clear()
{
    m_names->Clear();
    Changed();
}

void TztMetadataQualifiedNamesList::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztMetadataQualifiedNamesList *>(source);
    if (!other)
        return TztMetadataBase::Assign(source);
    if (other == this)
        return;
    m_names->AssignNames(*other->m_names);
    Changed();
}

TztMetadataRelation::TztMetadataRelation(TztUpdatablePersistent *owner, TztBaseSQLContext *context)
    : TztMetadataCollectionItemBase(owner, context),
      m_keyFields(std::make_unique<TztMetadataQualifiedNamesList>(this, context)),
      m_childDatabaseName(new TSQLQualifiedName(context)),
      m_childSchemaName(new TastTokenIdentifier(context)),
      m_childObjectName(new TastTokenIdentifier(context)),
      m_childFullName(new TSQLQualifiedName(context)),
      m_childFields(std::make_unique<TztMetadataQualifiedNamesList>(this, context))
{
}

TztMetadataRelation::~TztMetadataRelation() = default;

// Joins database, schema and object into the child's full name and must run after a change to any
// of the three. An empty schema is left out, while the object part is appended even when empty, so
// the last part stands for the object. Database d, no schema and object t give the two parts d and
// t.
void TztMetadataRelation::RebuildChildFullName()
{
    CopyName(m_childFullName.get(), m_childDatabaseName.get());
    // A link that came along with the database name is dropped: the child's full name consists of
    // its parts alone.
    m_childFullName->DatabaseLink.Set(nullptr);
    if (!IdentifierEmpty(m_childSchemaName.get()))
        m_childFullName->AppendPart(CloneIdentifier(m_childSchemaName.get(), Context()));
    m_childFullName->AppendPart(CloneIdentifier(m_childObjectName.get(), Context()));
}

void TztMetadataRelation::SetChildName(const TastTokenIdentifier *name)
{
    CopyIdentifier(m_childObjectName.get(), name);
    RebuildChildFullName();
    Changed();
}

void TztMetadataRelation::SetChildSchema(const TastTokenIdentifier *schema)
{
    CopyIdentifier(m_childSchemaName.get(), schema);
    RebuildChildFullName();
    Changed();
}

void TztMetadataRelation::SetChildDatabase(const TSQLQualifiedName *database)
{
    CopyName(m_childDatabaseName.get(), database);
    RebuildChildFullName();
    Changed();
}

// Writes the child's name parts directly instead of through the setters, so the full name is
// rebuilt once and not after each part.
void TztMetadataRelation::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztMetadataRelation *>(source);
    if (!other)
        return TztMetadataCollectionItemBase::Assign(source);
    if (other == this)
        return;
    InUpdateBracket(this, [&] {
        ForeignKey = other->ForeignKey;
        m_keyFields->Assign(other->m_keyFields.get());
        m_keyCardinality = other->m_keyCardinality;
        CopyIdentifier(m_childSchemaName.get(), other->m_childSchemaName.get());
        CopyIdentifier(m_childObjectName.get(), other->m_childObjectName.get());
        CopyName(m_childDatabaseName.get(), other->m_childDatabaseName.get());
        // Has to follow the three copies above, as it reads all of them.
        RebuildChildFullName();
        m_childFields->Assign(other->m_childFields.get());
        m_childCardinality = other->m_childCardinality;
        Changed();
    });
}

TztMetadataRelationsList::TztMetadataRelationsList(TztUpdatablePersistent *owner,
                                                   TztBaseSQLContext *context)
    : TztMetadataCollectionBase(owner, context, &TztMetadataRelation::StaticClass)
{
}

TztMetadataRelation *TztMetadataRelationsList::AddRelation()
{
    return static_cast<TztMetadataRelation *>(AddNew());
}

TztMetadataRelation *TztMetadataRelationsList::GetRelation(int index) const
{
    return static_cast<TztMetadataRelation *>(GetItem(index));
}

namespace {

// A null token equals an empty one, and a missing part matches no part that has text. The context
// compares just the identifiers that both have text.
bool SameIdentifierOrBothEmpty(TztBaseSQLContext *context, const TastTokenIdentifier *a,
                               const TastTokenIdentifier *b)
{
    if (a == b)
        return true;
    if (IdentifierEmpty(a) || IdentifierEmpty(b))
        return IdentifierEmpty(a) && IdentifierEmpty(b);
    return context->CompareIdentifiers(a, b) == 0;
}

// The order counts: the lists (a, b) and (b, a) differ, as each name is compared with the one at
// the same place.
bool SameNames(TztBaseSQLContext *context, const TztMetadataQualifiedNamesList *a,
               const TztMetadataQualifiedNamesList *b)
{
    if (a->GetCount() != b->GetCount())
        return false;
    for (int i = 0; i < a->GetCount(); ++i)
        if (!context->SameQualifiedNames(a->GetItem(i), b->GetItem(i)))
            return false;
    return true;
}

} // namespace

// Looks for a relation with the same key fields, child fields and child name, so a caller can tell
// whether it is already listed. ForeignKey and the cardinalities take no part, so two relations
// that differ only there count as the same one. Gives -1 when there is none.
int TztMetadataRelationsList::IndexOfRelation(const TztMetadataQualifiedNamesList *keyFields,
                                              const TastTokenIdentifier *childSchemaName,
                                              const TSQLQualifiedName *childDatabaseName,
                                              const TztMetadataQualifiedNamesList *childFields,
                                              const TastTokenIdentifier *childObjectName) const
{
    for (int i = 0; i < GetCount(); ++i) {
        TztMetadataRelation *r = GetRelation(i);
        if (SameNames(Context(), r->KeyFields(), keyFields)
            && SameNames(Context(), r->ChildFields(), childFields)
            && SameIdentifierOrBothEmpty(Context(), r->ChildObjectName(), childObjectName)
            && SameIdentifierOrBothEmpty(Context(), r->ChildSchemaName(), childSchemaName)
            && Context()->SameQualifiedNames(r->ChildDatabaseName(), childDatabaseName))
            return i;
    }
    return -1;
}

TztMetadataParameter::TztMetadataParameter(TztUpdatablePersistent *owner,
                                           TztBaseSQLContext *context)
    : TztMetadataCollectionItemBase(owner, context), m_name(new TastTokenIdentifier(context))
{
}

TztMetadataParameter::~TztMetadataParameter() = default;

void TztMetadataParameter::SetName(const TastTokenIdentifier *name)
{
    CopyIdentifier(m_name.get(), name);
    Changed();
}

void TztMetadataParameter::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztMetadataParameter *>(source);
    if (!other)
        return TztMetadataCollectionItemBase::Assign(source);
    if (other == this)
        return;
    InUpdateBracket(this, [&] {
        CopyIdentifier(m_name.get(), other->m_name.get());
        AltName = other->AltName;
        FieldType = other->FieldType;
        Size = other->Size;
        Precision = other->Precision;
        Scale = other->Scale;
        ParamType = other->ParamType;
        ShortDescription = other->ShortDescription;
        LongDescription = other->LongDescription;
        Changed();
    });
}

TztMetadataParametersList::TztMetadataParametersList(TztUpdatablePersistent *owner,
                                                     TztBaseSQLContext *context)
    : TztMetadataCollectionBase(owner, context, &TztMetadataParameter::StaticClass)
{
}

TztMetadataParameter *TztMetadataParametersList::GetParameter(int index) const
{
    return static_cast<TztMetadataParameter *>(GetItem(index));
}

// Carries the Loaded flag over along with the items, so a procedure known to have no parameters is
// not mistaken for one whose parameters were never read. GetColumnsProbeSQL of the procedure
// depends on that difference.
void TztMetadataParametersList::Assign(const TztObject *source)
{
    TztMetadataCollectionBase::Assign(source);
    if (auto *other = dynamic_cast<const TztMetadataParametersList *>(source))
        Loaded = other->Loaded;
}

// ---- objects ------------------------------------------------------------------------------

TztMetadataObject::TztMetadataObject(TztUpdatablePersistent *owner, TztBaseSQLContext *context)
    : TztMetadataBase(owner, context),
      m_dbLink(new TastTokenIdentifier(context)),
      m_databaseName(new TSQLQualifiedName(context)),
      m_schemaName(new TastTokenIdentifier(context)),
      m_objectName(new TastTokenIdentifier(context)),
      m_fullName(new TSQLQualifiedName(context)),
      m_fields(std::make_unique<TztMetadataFieldsList>(this, context)),
      m_relations(std::make_unique<TztMetadataRelationsList>(this, context))
{
}

// Takes the object out of the container's lookup, which would otherwise keep a pointer to a
// deleted object. In the destructor's body the name members still exist, so the container can
// still read them.
TztMetadataObject::~TztMetadataObject()
{
    if (TztMetadataContainer *container = Container())
        container->LeaveObjectBuckets(this);
}

// Null when the object is owned by something other than a container, or by nothing. Such an object
// works, but has no lookup to keep up to date and no default names to shorten by.
TztMetadataContainer *TztMetadataObject::Container() const
{
    return dynamic_cast<TztMetadataContainer *>(Owner());
}

// Like the three setters after it, copies the part, rebuilds the full name with the container's
// entry, and reports last, so a listener finds the new name already in place. Null empties the
// part.
void TztMetadataObject::SetObjectName(const TastTokenIdentifier *name)
{
    CopyIdentifier(m_objectName.get(), name);
    RebuildNames();
    Changed();
}

void TztMetadataObject::SetSchemaName(const TastTokenIdentifier *name)
{
    CopyIdentifier(m_schemaName.get(), name);
    RebuildNames();
    Changed();
}

void TztMetadataObject::SetDatabaseName(const TSQLQualifiedName *name)
{
    CopyName(m_databaseName.get(), name);
    RebuildNames();
    Changed();
}

void TztMetadataObject::SetDbLink(const TastTokenIdentifier *link)
{
    CopyIdentifier(m_dbLink.get(), link);
    RebuildNames();
    Changed();
}

QString TztMetadataObject::GetObjectNameStr() const
{
    return m_objectName->Text();
}

QString TztMetadataObject::GetSchemaNameStr() const
{
    return m_schemaName->Text();
}

QString TztMetadataObject::GetNameStr() const
{
    return GetNodeSQL(m_fullName.get(), Context()->SQLBuilderDefault());
}

void TztMetadataObject::SetAltName(const QString &value)
{
    // An unchanged value stops here, which spares the container a new entry and leaves
    // ObjectsChanged as it was.
    if (value == m_altName)
        return;
    m_altName = value;
    if (TztMetadataContainer *container = Container()) {
        container->EnterObjectAltName(this);
        container->ObjectsChanged = true;
    }
    Changed();
}

// An object with an expression is a virtual one: EnsureMetadataLoaded takes its columns from the
// parsed FROM source instead of the provider. Empty text turns it back into an ordinary object.
void TztMetadataObject::SetExpression(const QString &text)
{
    if (text == m_expression)
        return;
    if (text.isEmpty()) {
        m_expression.clear();
        m_expressionAST.reset();
        return;
    }
    // The parse runs before anything is stored, so an exception from it keeps the old text and
    // tree together.
    TastPtr<TSQLFromSource> parsed(Context()->ParseFromObject(text));
    m_expression = text;
    m_expressionAST = std::move(parsed);
}

void TztMetadataObject::SetFields(const TztMetadataFieldsList *fields)
{
    // Null means nothing to copy and does not clear the list. The object's own list is let through
    // unchanged.
    if (fields && fields != m_fields.get())
        m_fields->Assign(fields);
}

void TztMetadataObject::SetRelations(const TztMetadataRelationsList *relations)
{
    if (relations && relations != m_relations.get())
        m_relations->Assign(relations);
}

// Rebuilds the full name from its parts and renews the object's entry in the container. For
// database d, schema s, object t and link l the name gets the parts d, s, t, with l held beside
// them as its link. Each change of a part must end here, or lookups by name would go on using the
// old one.
void TztMetadataObject::RebuildNames()
{
    CopyName(m_fullName.get(), m_databaseName.get());
    // The link of the full name comes from m_dbLink alone, so one brought along by the database
    // name is removed first.
    m_fullName->DatabaseLink.Set(nullptr);
    if (!IdentifierEmpty(m_schemaName.get()))
        m_fullName->AppendPart(CloneIdentifier(m_schemaName.get(), Context()));
    m_fullName->AppendPart(CloneIdentifier(m_objectName.get(), Context()));
    if (!IdentifierEmpty(m_dbLink.get()))
        m_fullName->DatabaseLink = CloneIdentifier(m_dbLink.get(), Context());
    if (TztMetadataContainer *container = Container()) {
        // Done when the full name is complete, since the container enters the object under its
        // current names.
        container->EnterObjectName(this);
        container->ObjectsChanged = true;
    }
}

// Builds a new name that the caller owns, leaving out prefixes that the container's defaults
// already imply. Say the default database is d and s is a default schema. Then d.s.t becomes t
// with opsSkipAll and s.t with opsSkipDatabase, while e.s.t stays whole. Objects behind a link,
// and objects without a container, keep every prefix asked for.
TSQLQualifiedName *TztMetadataObject::BuildQualifiedName(bool withDatabase, bool withSchema,
                                                         int prefixSkipping, bool withName) const
{
    auto *name = new TSQLQualifiedName(Context());
    TztMetadataContainer *container = Container();
    const bool local = IdentifierEmpty(m_dbLink.get());
    // Starts as true because having no database to write, or not being asked for one, leaves the
    // schema as free to be dropped as a skipped default database does.
    bool databaseSkipped = true;
    if (withDatabase && m_databaseName->PartCount() > 0) {
        databaseSkipped = false;
        if (local && (prefixSkipping == opsSkipAll || prefixSkipping == opsSkipDatabase))
            databaseSkipped = container
                              && Context()->SameQualifiedNames(m_databaseName.get(),
                                                               container->DefaultDatabaseName());
        if (!databaseSkipped)
            name->AppendParts(m_databaseName.get());
    }
    if (withSchema && !IdentifierEmpty(m_schemaName.get())) {
        // The schema may go only when no database is written. Otherwise e.s.t would become e.t, in
        // which the first part could be read as a schema.
        const bool skip =
            local && prefixSkipping == opsSkipAll && databaseSkipped && container
            && container->DefaultSchemaNames()->ContainsIdentifier(m_schemaName.get());
        if (!skip)
            name->AppendPart(CloneIdentifier(m_schemaName.get(), Context()));
    }
    if (withName)
        name->AppendPart(CloneIdentifier(m_objectName.get(), Context()));
    // The link follows the database flag, so a name asked for without its database does not show
    // that the object is remote.
    if (withDatabase && !local)
        name->DatabaseLink = CloneIdentifier(m_dbLink.get(), Context());
    return name;
}

// The builder decides twice: its prefix setting says which parts are dropped, and then it writes
// the remaining ones. It must not be null. The temporary name is freed on return.
QString TztMetadataObject::GetSQLName(bool withDatabase, bool withSchema, TSQLBuilder *builder,
                                      bool withName) const
{
    TastPtr<TSQLQualifiedName> name(
        BuildQualifiedName(withDatabase, withSchema, builder->ObjectPrefixSkipping(), withName));
    return GetNodeSQL(name.get(), builder);
}

// Fallback for a class that brings no loader of its own; tables, views, procedures and synonyms
// each override it.
void TztMetadataObject::LoadMetadataFromProvider()
{
    throw Exception(QStringLiteral("%1 cannot load its own metadata").arg(ClassName()));
}

// Reads the columns on first use and returns at once when the list is marked as loaded. The mark
// is not set here: AddField sets it while a list is filled, and SetFields copies it along with the
// fields.
void TztMetadataObject::EnsureMetadataLoaded()
{
    if (GetFields()->Loaded)
        return;
    TztMetadataContainer *container = Container();
    InUpdateBracket(this, [&] {
        // Called before the expression is looked at, so a handler that gives the object an
        // expression here makes this same load use it.
        if (container && container->OnObjectMetadataLoading)
            container->OnObjectMetadataLoading(container, this);
        if (m_expressionAST) {
            // A virtual object: its defining FROM expression, bound to the metadata, gives
            // the columns (its calculated fields do not stand for columns of their own).
            m_expressionAST->PrepareAndFixup({}, {});
            // The fields are copied into the object's list, so the deletions below do not touch
            // the list of the expression.
            SetFields(m_expressionAST->Fields());
            TztMetadataFieldsList *fields = GetFields();
            // Runs from the end because Delete moves later fields down. Deleting field 1 of three
            // puts field 2 in its place, which a loop counting upwards would then skip.
            for (int i = fields->GetCount() - 1; i >= 0; --i)
                if (fields->GetField(i)->IsVirtualCalculatedField())
                    fields->Delete(i);
        } else {
            // The results of these two calls are not used: they check that a syntax provider and a
            // metadata provider are there before the load begins.
            Context()->CheckedSyntaxProvider();
            CheckedMetadataProvider(Context());
            LoadMetadataFromProvider();
        }
        if (container && container->OnObjectMetadataLoaded)
            container->OnObjectMetadataLoaded(container, this);
    });
}

// Uses the expanded builder and not the default one, so the probe's text does not depend on how
// names are shown elsewhere.
QString TztMetadataObject::ProbeObjectText() const
{
    return GetNodeSQL(m_fullName.get(), Context()->SQLBuilderExpanded());
}

// A null field name is passed on as an empty string. The dialect's provider writes the query; the
// subclasses differ in which of its methods they ask.
QString TztMetadataObject::GetColumnsProbeSQL(const QString *fieldName) const
{
    return Context()->CheckedSyntaxProvider()->GetColumnsProbeSQL(
        fieldName ? *fieldName : QString(), ProbeObjectText());
}

// Makes this object an independent copy of the source but leaves its owner alone, so it stays in
// its own container.
void TztMetadataObject::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztMetadataObject *>(source);
    if (!other)
        return TztMetadataBase::Assign(source);
    if (other == this)
        return;
    InUpdateBracket(this, [&] {
        CopyIdentifier(m_dbLink.get(), other->m_dbLink.get());
        CopyName(m_databaseName.get(), other->m_databaseName.get());
        CopyIdentifier(m_schemaName.get(), other->m_schemaName.get());
        CopyIdentifier(m_objectName.get(), other->m_objectName.get());
        // The four parts were copied without their setters, so the full name and the container's
        // entry are renewed once, when all of them are in place.
        RebuildNames();
        m_expression = other->m_expression;
        m_expressionAST.reset(other->m_expressionAST
                                  ? CloneFromSource(other->m_expressionAST.get(), Context())
                                  : nullptr);
        System = other->System;
        Visible = other->Visible;
        // Goes through the setter and not straight to the member, because the container also keeps
        // an entry for the alternative name.
        SetAltName(other->m_altName);
        LongDescription = other->LongDescription;
        ShortDescription = other->ShortDescription;
        // SetFields and GetFields are called here, not the members, so a synonym as the source
        // hands over the fields it shows, which may be those of its target.
        SetFields(other->GetFields());
        SetRelations(other->GetRelations());
        Changed();
    });
}

void TztMetadataTable::LoadMetadataFromProvider()
{
    Context()->LoadTableMetadata(this);
}

QString TztMetadataTable::GetColumnsProbeSQL(const QString *fieldName) const
{
    return Context()->CheckedSyntaxProvider()->GetTableColumnsProbeSQL(
        fieldName ? *fieldName : QString(), ProbeObjectText());
}

void TztMetadataView::LoadMetadataFromProvider()
{
    Context()->LoadViewMetadata(this);
}

QString TztMetadataView::GetColumnsProbeSQL(const QString *fieldName) const
{
    return Context()->CheckedSyntaxProvider()->GetViewColumnsProbeSQL(
        fieldName ? *fieldName : QString(), ProbeObjectText());
}

TztMetadataProcedure::TztMetadataProcedure(TztUpdatablePersistent *owner,
                                           TztBaseSQLContext *context)
    : TztMetadataObject(owner, context),
      m_parameters(std::make_unique<TztMetadataParametersList>(this, context))
{
}

TztMetadataProcedure::~TztMetadataProcedure() = default;

void TztMetadataProcedure::LoadMetadataFromProvider()
{
    Context()->LoadProcedureMetadata(this);
}

// A procedure has to be called with the right number of arguments to show its columns, so the
// probe passes one null for each parameter: three parameters give "null,null,null", none gives an
// empty list.
QString TztMetadataProcedure::GetColumnsProbeSQL(const QString *fieldName) const
{
    // Until the parameters are loaded their number is unknown, so there is no probe yet. Callers
    // must be ready for an empty string.
    if (!m_parameters->Loaded)
        return QString();
    QStringList nulls;
    for (int i = 0; i < m_parameters->GetCount(); ++i)
        nulls << QStringLiteral("null");
    return Context()->CheckedSyntaxProvider()->GetProcedureColumnsProbeSQL(
        fieldName ? *fieldName : QString(), ProbeObjectText(), nulls.join(QLatin1Char(',')));
}

// The source may be another kind of metadata object. Its common parts are then copied, and the
// parameters stay as they were.
void TztMetadataProcedure::Assign(const TztObject *source)
{
    InUpdateBracket(this, [&] {
        TztMetadataObject::Assign(source);
        if (auto *other = dynamic_cast<const TztMetadataProcedure *>(source))
            m_parameters->Assign(other->m_parameters.get());
    });
}

TztMetadataSynonym::TztMetadataSynonym(TztUpdatablePersistent *owner, TztBaseSQLContext *context)
    : TztMetadataObject(owner, context),
      m_refDatabaseName(new TSQLQualifiedName(context)),
      m_refSchemaName(new TastTokenIdentifier(context)),
      m_refObjectName(new TastTokenIdentifier(context)),
      m_refSchemaObject(new TSQLQualifiedName(context)),
      m_refFull(new TSQLQualifiedName(context))
{
}

TztMetadataSynonym::~TztMetadataSynonym() = default;

// Rebuilds both joined forms of the reference: schema and object, then the database in front of
// them. With d, s and t they are s.t and d.s.t, and an empty schema gives t and d.t. The second is
// built from the first, so the order matters.
void TztMetadataSynonym::RebuildRefNames()
{
    m_refSchemaObject->Clear();
    if (!IdentifierEmpty(m_refSchemaName.get()))
        m_refSchemaObject->AppendPart(CloneIdentifier(m_refSchemaName.get(), Context()));
    m_refSchemaObject->AppendPart(CloneIdentifier(m_refObjectName.get(), Context()));
    CopyName(m_refFull.get(), m_refDatabaseName.get());
    m_refFull->AppendParts(m_refSchemaObject.get());
}

void TztMetadataSynonym::SetRefDatabaseName(const TSQLQualifiedName *name)
{
    CopyName(m_refDatabaseName.get(), name);
    RebuildRefNames();
    Changed();
}

void TztMetadataSynonym::SetRefSchemaName(const TastTokenIdentifier *name)
{
    CopyIdentifier(m_refSchemaName.get(), name);
    RebuildRefNames();
    Changed();
}

void TztMetadataSynonym::SetRefObjectName(const TastTokenIdentifier *name)
{
    CopyIdentifier(m_refObjectName.get(), name);
    RebuildRefNames();
    Changed();
}

// Follows one step of the reference, and the object found may be a synonym again. Null when the
// synonym names no object, has no container to search, or finds itself.
TztMetadataObject *TztMetadataSynonym::GetReferencedObject() const
{
    TztMetadataContainer *container = Container();
    if (IdentifierEmpty(m_refObjectName.get()) || !container)
        return nullptr;
    TztMetadataObject *found = container->FindObjectByParts(
        m_refObjectName.get(), m_refSchemaName.get(), m_refDatabaseName.get(), nullptr);
    return found == this ? nullptr : found;
}

namespace {

/// The object whose lists a synonym shows: the end of its chain of synonyms; nil when the
/// chain ends nowhere or runs in a circle (then the synonym shows its own lists).
TztMetadataObject *SynonymTarget(const TztMetadataSynonym *synonym)
{
    // The starting synonym counts as seen, so a chain that leads back to it is recognised too.
    std::set<const TztMetadataObject *> seen{synonym};
    TztMetadataObject *target = synonym->GetReferencedObject();
    while (auto *next = dynamic_cast<TztMetadataSynonym *>(target)) {
        // Meeting a synonym twice means a circle. For A to B to C and back to B, B and C are
        // entered first, and the second B fails to insert and ends the walk with null.
        if (!seen.insert(next).second)
            return nullptr;
        TztMetadataObject *further = next->GetReferencedObject();
        if (!further)
            return next;   // a synonym without target shows its own lists
        target = further;
    }
    // Reached with an object that is not a synonym, or with null when the first step already found
    // nothing.
    return target;
}

} // namespace

// The returned list may belong to another object: whoever edits it changes that object's fields
// for everyone who reads them.
TztMetadataFieldsList *TztMetadataSynonym::GetFields() const
{
    TztMetadataObject *target = SynonymTarget(this);
    // A synonym at the end of the chain has no target, so its own stored list is taken through the
    // base version, without walking the chain again.
    if (auto *s = dynamic_cast<TztMetadataSynonym *>(target))
        return s->TztMetadataObject::GetFields();
    return target ? target->GetFields() : TztMetadataObject::GetFields();
}

// Writes into the list the synonym shows, so with a target it is the target's fields that are
// replaced. Handing back that same list does nothing.
void TztMetadataSynonym::SetFields(const TztMetadataFieldsList *fields)
{
    TztMetadataFieldsList *mine = GetFields();
    if (fields && fields != mine)
        mine->Assign(fields);
}

TztMetadataRelationsList *TztMetadataSynonym::GetRelations() const
{
    TztMetadataObject *target = SynonymTarget(this);
    if (auto *s = dynamic_cast<TztMetadataSynonym *>(target))
        return s->TztMetadataObject::GetRelations();
    return target ? target->GetRelations() : TztMetadataObject::GetRelations();
}

// Replaces the relations of the end of the chain, in the same way as SetFields does for the
// fields.
void TztMetadataSynonym::SetRelations(const TztMetadataRelationsList *relations)
{
    TztMetadataRelationsList *mine = GetRelations();
    if (relations && relations != mine)
        mine->Assign(relations);
}

void TztMetadataSynonym::LoadMetadataFromProvider()
{
    // With a target, the target loads itself and fills its own list, which GetFields of this
    // synonym then returns. A target that is already loaded costs nothing. Otherwise the provider
    // is asked about the synonym itself.
    if (TztMetadataObject *target = GetReferencedObject())
        target->EnsureMetadataLoaded();
    else
        Context()->LoadSynonymMetadata(this);
}

// Probes by the synonym's own name, not the name it refers to, so it works even when the
// referenced object is not in the container.
QString TztMetadataSynonym::GetColumnsProbeSQL(const QString *fieldName) const
{
    return Context()->CheckedSyntaxProvider()->GetSynonymColumnsProbeSQL(
        fieldName ? *fieldName : QString(), ProbeObjectText());
}

// The base copies the common parts; the reference is copied when the source is a synonym too, and
// otherwise stays as it was. The reference parts are written directly, so their joined names are
// rebuilt once at the end.
void TztMetadataSynonym::Assign(const TztObject *source)
{
    InUpdateBracket(this, [&] {
        TztMetadataObject::Assign(source);
        if (auto *other = dynamic_cast<const TztMetadataSynonym *>(source)) {
            CopyName(m_refDatabaseName.get(), other->m_refDatabaseName.get());
            CopyIdentifier(m_refObjectName.get(), other->m_refObjectName.get());
            CopyIdentifier(m_refSchemaName.get(), other->m_refSchemaName.get());
            RebuildRefNames();
        }
    });
}

} // namespace Qb
