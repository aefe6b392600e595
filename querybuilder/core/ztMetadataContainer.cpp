/*
 * Keeps the metadata objects of one SQL context and finds them by name. The object vector gives
 * order and ownership, the member set answers whether an object belongs here, and the hash narrows
 * a search to a few candidates that are then compared in full. AddObject has to update the vector
 * and set before it files names in the hash, and Clear takes the names out before it frees the
 * objects. Loading is handed to the context, inside one update bracket. The comparison functions
 * order object lists for display.
 */
#include "querybuilder/core/ztMetadataContainer.h"

#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include "core/system/CoreExceptions.h"

#include <algorithm>

namespace Qb {

QB_META_IMPL(TztMetadataContainer, TztMetadataBase)

// ---- hash ---------------------------------------------------------------------------------

TztMetadataObjectHash::TztMetadataObjectHash(int bucketCount) : m_buckets(size_t(bucketCount)) {}

TztMetadataObjectHash::~TztMetadataObjectHash() = default;

// Hashes the upper-case text, so names differing only in case share a bucket and the dialect's own
// comparison can decide later whether they are equal. Each step rotates the 32-bit value left by
// two and mixes in a character: for "ab" the A gives 65, then 65 shifted is 260, and 260 xor 66
// for B gives 326.
unsigned TztMetadataObjectHash::HashOf(const QString &text)
{
    const QString upper = text.toUpper();
    unsigned h = 0;
    for (QChar c : upper)
        h = ((h << 2) | (h >> 30)) ^ unsigned(c.unicode());
    return h;
}

// An empty key goes to the last slot, index 1023 in the container's table of 1024. Other texts can
// land there too, so sharing a bucket proves nothing about the name. The table must have at least
// one slot, or the remainder below would divide by zero.
int TztMetadataObjectHash::BucketIndexOf(const QString &key) const
{
    if (key.isEmpty())
        return int(m_buckets.size()) - 1;
    return int(HashOf(key) % unsigned(m_buckets.size()));
}

// Used for filing, so it creates the bucket on first need. The hash value stored in it is that of
// the first key to arrive; later keys may differ and merely share the index.
TztMetadataObjectHashBucket *TztMetadataObjectHash::Bucket(const QString &key)
{
    const int index = BucketIndexOf(key);
    auto &slot = m_buckets[size_t(index)];
    if (!slot)
        slot = std::make_unique<TztMetadataObjectHashBucket>(key.isEmpty() ? 0 : HashOf(key));
    return slot.get();
}

// Used for searching: returns null for a slot that was never filled, so looking for unknown names
// does not allocate buckets.
TztMetadataObjectHashBucket *TztMetadataObjectHash::ExistingBucket(const QString &key) const
{
    return m_buckets[size_t(BucketIndexOf(key))].get();
}

// Counts slots that have a bucket, including buckets whose objects have since left.
int TztMetadataObjectHash::UsedBuckets() const
{
    return int(std::count_if(m_buckets.begin(), m_buckets.end(),
                             [](const auto &b) { return b != nullptr; }));
}

// Clears the contents but keeps the buckets, because objects hold plain pointers to them. Those
// pointers are still set afterwards, which is why RebuildHash resets them.
void TztMetadataObjectHash::EmptyBuckets()
{
    for (auto &b : m_buckets)
        if (b)
            b->Objects.clear();
}

// Calls the single Method first and then the subscribers in their order, passing over unset
// handlers.
void TztMetadataObjectNotificationEvent::Notify(TztMetadataContainer *container,
                                                TztMetadataObject *object) const
{
    if (Method)
        Method(container, object);
    // Walks the live list, so a handler must not add or remove subscribers while it is being
    // called.
    for (const Handler &h : Subscribers)
        if (h)
            h(container, object);
}

// ---- container ----------------------------------------------------------------------------

TztMetadataContainer::TztMetadataContainer(TztUpdatablePersistent *owner,
                                           TztBaseSQLContext *context)
    : TztMetadataBase(owner, context),
      m_hash(std::make_unique<TztMetadataObjectHash>(1024)),
      m_defaultDatabaseName(new TSQLQualifiedName(context)),
      m_defaultSchemaNames(new TSQLIdentifiersCollection(context)),
      m_customAggregates(std::make_unique<TztMetadataQualifiedNamesList>(this, context))
{
}

TztMetadataContainer::~TztMetadataContainer()
{
    // Runs while the members still exist, so removal handlers see a working container. Handlers
    // must not throw here: an exception leaving a destructor ends the program.
    InUpdateBracket(this, [&] { Clear(); });
}

namespace {

// Accepts a null bucket and an object that is not in it, so callers need no test of their own. The
// remaining objects keep their order, which matters because the finders return the first match.
void RemoveFrom(TztMetadataObjectHashBucket *bucket, TztMetadataObject *object)
{
    if (!bucket)
        return;
    auto &objects = bucket->Objects;
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

} // namespace

// Has to happen before an object is deleted, since the buckets hold plain pointers and a later
// search would read freed memory.
void TztMetadataContainer::LeaveObjectBuckets(TztMetadataObject *object)
{
    RemoveFrom(object->m_nameBucket, object);
    RemoveFrom(object->m_altBucket, object);
    object->m_nameBucket = nullptr;
    object->m_altBucket = nullptr;
}

// Files the object under its present name; also the way to refile it after a rename. The old entry
// is found through the remembered bucket, because the old text is already gone.
void TztMetadataContainer::EnterObjectName(TztMetadataObject *object)
{
    RemoveFrom(object->m_nameBucket, object);
    object->m_nameBucket = nullptr;
    // An object that is owned by the container but not yet added stays out of the hash. This
    // happens in Assign, where a copy is filled before AddObject is called.
    if (!ContainsObject(object))
        return;
    TztMetadataObjectHashBucket *bucket = m_hash->Bucket(object->ObjectName()->Text());
    bucket->Objects.push_back(object);
    object->m_nameBucket = bucket;
    ObjectsChanged = true;
}

// Works as EnterObjectName does, with the difference that an object without an alternative name
// gets no entry.
void TztMetadataContainer::EnterObjectAltName(TztMetadataObject *object)
{
    RemoveFrom(object->m_altBucket, object);
    object->m_altBucket = nullptr;
    if (object->AltName().isEmpty() || !ContainsObject(object))
        return;
    TztMetadataObjectHashBucket *bucket = m_hash->Bucket(object->AltName().toUpper());
    bucket->Objects.push_back(object);
    object->m_altBucket = bucket;
    ObjectsChanged = true;
}

// Takes ownership: Clear will delete the object, so it must come from new and must not be in the
// container already. Returns its index.
int TztMetadataContainer::AddObject(TztMetadataObject *object)
{
    m_objects.push_back(object);
    // Membership has to be recorded before the two Enter calls below, which ignore objects that
    // are not members.
    m_members.insert(object);
    if (object->Owner() != this)
        object->SetOwner(this);
    EnterObjectName(object);
    EnterObjectAltName(object);
    HasMetadata = true;
    ObjectsChanged = true;
    // By now the object is owned, listed and filed, so a handler can already find it by name.
    ObjectAdded.Notify(this, object);
    Changed();
    return int(m_objects.size()) - 1;
}

// Works in two passes: first the objects leave the hash and handlers hear of it, then the objects
// are freed. The default database and schema names are emptied as well, so a caller that wants to
// keep them must set them again.
void TztMetadataContainer::Clear()
{
    HasMetadata = false;
    m_defaultDatabaseName->Clear();
    m_defaultSchemaNames->Clear();
    // Goes from the last object to the first. In the handler the object is still alive and still
    // in the vector, but is no longer filed in the hash. Handlers must not add objects, because
    // that could invalidate the iterator.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        LeaveObjectBuckets(*it);
        ObjectRemoved.Notify(this, *it);
        ObjectsChanged = true;
    }
    // Moves the pointers to a local vector, so the container is already empty when the destructors
    // run and cannot hand out an object that is being destroyed.
    std::vector<TztMetadataObject *> objects;
    objects.swap(m_objects);
    m_members.clear();
    for (TztMetadataObject *object : objects) {
        object->SetOwner(nullptr);   // it has left its buckets already
        delete object;
    }
    Changed();
}

// A linear search. The unsigned counter is tested before it is decreased, so an empty list ends
// the loop at once and does not wrap round.
int TztMetadataContainer::IndexOfObject(const TztMetadataObject *object) const
{
    // Objects are found from the end: a lookup right after AddObject is the common case.
    for (size_t i = m_objects.size(); i-- > 0;)
        if (m_objects[i] == object)
            return int(i);
    return -1;
}

// Worked out from the present name, not from the bucket the object remembers.
int TztMetadataContainer::BucketIndexOfObject(const TztMetadataObject *object) const
{
    return m_hash->BucketIndexOf(object->ObjectName()->Text());
}

// Files the objects again in list order, so the first-match order within a bucket follows the
// order in the container.
void TztMetadataContainer::RebuildHash()
{
    m_hash->EmptyBuckets();
    for (TztMetadataObject *object : m_objects) {
        // With both pointers null, the Enter calls below skip their removal step; there is nothing
        // to take out of a bucket just emptied.
        object->m_nameBucket = nullptr;
        object->m_altBucket = nullptr;
        EnterObjectName(object);
        EnterObjectAltName(object);
    }
}

TztMetadataObject *TztMetadataContainer::FindObject(const TSQLQualifiedName *name) const
{
    return FindObjectOfClass(name, &TztMetadataObject::StaticClass);
}

TztMetadataTable *TztMetadataContainer::FindTable(const TSQLQualifiedName *name) const
{
    // The static cast is valid because the search returns only objects whose class record descends
    // from the table's.
    return static_cast<TztMetadataTable *>(
        FindObjectOfClass(name, &TztMetadataTable::StaticClass));
}

TztMetadataView *TztMetadataContainer::FindView(const TSQLQualifiedName *name) const
{
    return static_cast<TztMetadataView *>(FindObjectOfClass(name, &TztMetadataView::StaticClass));
}

TztMetadataProcedure *TztMetadataContainer::FindProcedure(const TSQLQualifiedName *name) const
{
    return static_cast<TztMetadataProcedure *>(
        FindObjectOfClass(name, &TztMetadataProcedure::StaticClass));
}

// Tries the name as written first, then completes it with the default database and schemas. With
// schemas supported, sales.orders splits into object orders and schema sales with nothing left
// over; if several databases are supported and the default is main, the second attempt is
// main.sales.orders. Returns null when no attempt matches.
TztMetadataObject *TztMetadataContainer::FindObjectOfClass(const TSQLQualifiedName *name,
                                                           TztMetaClass cls) const
{
    if (!name || name->PartCount() == 0)
        return nullptr;
    // A name ending in something other than an identifier cannot name an object.
    auto *objectName = dynamic_cast<TastTokenIdentifier *>(name->LastPart());
    if (!objectName)
        return nullptr;
    TztBaseSQLContext *context = Context();
    TztBaseSyntaxProvider *provider = context->SyntaxProvider();
    // Without a syntax provider both flags are false, so neither a schema is split off nor a
    // default database added.
    const bool schemas = provider && provider->SupportsSchemas();
    const bool databases = provider && provider->SupportsMultipleDatabases();

    // A working copy, because the steps below take parts off the end and the caller's name must
    // stay whole. The database link is not one of the parts and has to be copied separately.
    TastPtr<TSQLQualifiedName> rest(new TSQLQualifiedName(context));
    rest->AppendParts(name);
    if (name->DatabaseLink)
        rest->DatabaseLink = CloneToken(name->DatabaseLink, context);
    // The extracted node now belongs to this pointer, and what remains in the copy is the schema
    // and database, if given.
    TastPtr<TastNode> object(rest->ExtractLastPart());
    TastPtr<TastNode> schema;
    if (schemas && rest->PartCount() > 0 && dynamic_cast<TastTokenIdentifier *>(rest->LastPart()))
        schema.reset(rest->ExtractLastPart());
    // A single empty token counts as no database. For the parts "", dbo and orders, the empty one
    // is left here and is cleared, so that the default can take its place.
    if (rest->PartCount() == 1) {
        auto *only = dynamic_cast<TastToken *>(rest->LastPart());
        if (only && only->Text().isEmpty())
            rest->Clear();
    }
    if (rest->PartCount() == 0 && databases
        && !IsQualifiedNameEmpty(m_defaultDatabaseName.get())) {
        // The link given by the caller is set aside and put back around the append, so the
        // completed name keeps the link that was asked for.
        TastPtr<TastToken> link(rest->DatabaseLink.Take());
        rest->AppendParts(m_defaultDatabaseName.get());
        rest->DatabaseLink = link.release();
    }

    // Clones the parts each time, because the same object and database are combined with several
    // default schemas in turn and a name owns its parts.
    auto makeCandidate = [&](const TastNode *schemaPart) {
        TastPtr<TSQLQualifiedName> candidate(new TSQLQualifiedName(context));
        candidate->AppendParts(rest.get());
        if (rest->DatabaseLink)
            candidate->DatabaseLink = CloneToken(rest->DatabaseLink, context);
        if (schemaPart)
            candidate->AppendPart(static_cast<TastNode *>(schemaPart->Clone(context)));
        candidate->AppendPart(static_cast<TastNode *>(object->Clone(context)));
        return candidate;
    };
    // The last part picks the bucket and the full names decide. The bucket can also hold objects
    // with other names or filed by alternative name, so the comparison cannot be left out.
    auto lookUp = [&](const TSQLQualifiedName *candidate) -> TztMetadataObject * {
        auto *last = dynamic_cast<TastToken *>(candidate->LastPart());
        TztMetadataObjectHashBucket *bucket =
            m_hash->ExistingBucket(last ? last->Text() : QString());
        if (!bucket)
            return nullptr;
        for (TztMetadataObject *o : bucket->Objects)
            if (o->MetaClass()->InheritsFrom(cls)
                && context->SameQualifiedNames(o->FullName(), candidate))
                return o;
        return nullptr;
    };

    // Comes before the defaults, so an object stored without a schema or database is found by its
    // bare name even when defaults are set.
    if (TztMetadataObject *found = lookUp(name))
        return found;
    auto *givenSchema = dynamic_cast<TastToken *>(schema.get());
    if (!schemas) {
        return lookUp(makeCandidate(nullptr).get());
    }
    // Applies to a schema that is missing or empty. The order of the default schemas sets the
    // priority: with dbo and sales, the name orders tries dbo.orders first and sales.orders only
    // if that fails.
    if (!givenSchema || givenSchema->Text().isEmpty()) {
        for (int i = 0; i < m_defaultSchemaNames->GetCount(); ++i)
            if (TztMetadataObject *found =
                    lookUp(makeCandidate(m_defaultSchemaNames->GetItem(i)).get()))
                return found;
        return nullptr;
    }
    return lookUp(makeCandidate(schema.get()).get());
}

// A strict search: no defaults are filled in, and a part left out matches only an object that
// lacks that part. The database link is not compared. A null class accepts objects of every kind.
TztMetadataObject *TztMetadataContainer::FindObjectByParts(const TastTokenIdentifier *objectName,
                                                           const TastTokenIdentifier *schemaName,
                                                           const TSQLQualifiedName *databaseName,
                                                           TztMetaClass cls) const
{
    if (!cls)
        cls = &TztMetadataObject::StaticClass;
    TztMetadataObjectHashBucket *bucket =
        m_hash->ExistingBucket(objectName ? objectName->Text() : QString());
    if (!bucket)
        return nullptr;
    TztBaseSQLContext *context = Context();
    // Treats null and empty as the same, and compares through the context only when both texts are
    // present, so the dialect's rules on case apply.
    auto sameId = [&](const TastTokenIdentifier *a, const TastTokenIdentifier *b) {
        const bool emptyA = !a || a->Text().isEmpty();
        const bool emptyB = !b || b->Text().isEmpty();
        if (emptyA || emptyB)
            return emptyA && emptyB;
        return context->CompareIdentifiers(a, b) == 0;
    };
    for (TztMetadataObject *o : bucket->Objects)
        if (o->MetaClass()->InheritsFrom(cls) && sameId(o->ObjectName(), objectName)
            && sameId(o->SchemaName(), schemaName)
            && context->SameQualifiedNames(o->DatabaseName(), databaseName))
            return o;
    return nullptr;
}

// Ignores case, whatever the dialect's rules for identifiers. An empty text always gives null,
// since objects without an alternative name are passed over.
TztMetadataObject *TztMetadataContainer::FindObjectByAltName(const QString &text,
                                                             TztMetaClass cls) const
{
    if (!cls)
        cls = &TztMetadataObject::StaticClass;
    const QString upper = text.toUpper();
    TztMetadataObjectHashBucket *bucket = m_hash->ExistingBucket(upper);
    if (!bucket)
        return nullptr;
    // Compares the text again, because the bucket may also hold objects that were filed by their
    // object name or whose hash merely has the same remainder.
    for (TztMetadataObject *o : bucket->Objects)
        if (o->MetaClass()->InheritsFrom(cls) && !o->AltName().isEmpty()
            && o->AltName().toUpper() == upper)
            return o;
    return nullptr;
}

// Visible unless the handler says otherwise. The object's own Visible flag is not consulted here.
bool TztMetadataContainer::IsObjectVisible(TztMetadataObject *object)
{
    bool visible = true;
    if (GetMetadataObjectVisible)
        GetMetadataObjectVisible(this, object, visible);
    return visible;
}

void TztMetadataContainer::SetDefaultDatabaseName(const TSQLQualifiedName *name)
{
    // Emptied first, so null means no default database. The argument must therefore not be the
    // container's own default name.
    m_defaultDatabaseName->Clear();
    if (!name)
        return;
    m_defaultDatabaseName->AppendParts(name);
    if (name->DatabaseLink)
        m_defaultDatabaseName->DatabaseLink = CloneToken(name->DatabaseLink, Context());
}

void TztMetadataContainer::NotifyUpdate()
{
    // Listeners are told before the flag is reset, so they can read ObjectsChanged to tell a
    // changed set of objects from other changes.
    TztMetadataBase::NotifyUpdate();
    ObjectsChanged = false;
}

void TztMetadataContainer::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztMetadataContainer *>(source);
    if (!other)
        return TztMetadataBase::Assign(source);
    // Without this test the Clear below would destroy the very objects that are to be copied.
    if (other == this)
        return;
    InUpdateBracket(this, [&] {
        Clear();
        SetCapacity(other->GetObjectCount());
        for (TztMetadataObject *theirs : other->m_objects) {
            // Creating through the source's class record keeps a table a table and a synonym a
            // synonym, in this container's context.
            auto *mine =
                static_cast<TztMetadataObject *>(theirs->MetaClass()->Create(this, Context()));
            // Filled before it is added, so AddObject files it under its final names and handlers
            // see a complete object.
            mine->Assign(theirs);
            AddObject(mine);
        }
        RebuildHash();
        // Set last because Clear made it false and AddObject made it true. A source that was
        // loaded but turned out empty thus keeps its state.
        HasMetadata = other->HasMetadata;
        SetDefaultDatabaseName(other->m_defaultDatabaseName.get());
        m_defaultSchemaNames->Assign(other->m_defaultSchemaNames.get());
        ObjectsChanged = true;
        Changed();
    });
}

// ---- sort orders --------------------------------------------------------------------------

int CompareIdentifierTexts(const TastTokenIdentifier *a, const TastTokenIdentifier *b)
{
    // Null is taken as empty text, so a missing identifier sorts before a present one and equals
    // an empty one.
    const QString ta = a ? a->Text() : QString();
    const QString tb = b ? b->Text() : QString();
    return ta.compare(tb, Qt::CaseInsensitive);
}

// Orders by database link first, then by number of parts, and only then by text from left to
// right. A name b therefore comes before a.a, because one part is fewer than two.
int CompareQualifiedNameParts(const TSQLQualifiedName *a, const TSQLQualifiedName *b)
{
    const bool linkA = a && a->DatabaseLink;
    const bool linkB = b && b->DatabaseLink;
    if (linkA != linkB)
        return linkA ? 1 : -1;
    // Both names have a link at this point, since the differing case has returned.
    if (linkA) {
        const int c =
            a->DatabaseLink->Text().compare(b->DatabaseLink->Text(), Qt::CaseInsensitive);
        if (c != 0)
            return c;
    }
    const int na = a ? a->PartCount() : 0;
    const int nb = b ? b->PartCount() : 0;
    if (na != nb)
        return na < nb ? -1 : 1;
    // The counts are equal here. A null name counts as zero parts, so the loop never reaches
    // through a null pointer.
    for (int i = 0; i < na; ++i) {
        auto *pa = dynamic_cast<TastToken *>(a->DottedPart(i));
        auto *pb = dynamic_cast<TastToken *>(b->DottedPart(i));
        const int c = (pa ? pa->Text() : QString()).compare(pb ? pb->Text() : QString(),
                                                            Qt::CaseInsensitive);
        if (c != 0)
            return c;
    }
    return 0;
}

namespace {

// Gives the display order of the kinds. Being based on dynamic_cast, it puts a class derived from
// a table among the tables, while other classes come last.
int KindRank(const TztMetadataObject *o)
{
    if (dynamic_cast<const TztMetadataTable *>(o))
        return 0;
    if (dynamic_cast<const TztMetadataView *>(o))
        return 1;
    if (dynamic_cast<const TztMetadataProcedure *>(o))
        return 2;
    if (dynamic_cast<const TztMetadataSynonym *>(o))
        return 3;
    return 4;
}

int CompareKinds(const TztMetadataObject *a, const TztMetadataObject *b)
{
    if (a->MetaClass() == b->MetaClass())
        return 0;
    const int ra = KindRank(a), rb = KindRank(b);
    return ra == rb ? 0 : (ra < rb ? -1 : 1);
}

// Follows the display builder's setting, so switching alternative names on or off can change the
// sort order and a sorted list has to be sorted again.
QString DisplayName(const TztMetadataObject *o)
{
    TSQLBuilder *display = o->Context()->SQLBuilderDisplay();
    if (display->UseAltNames() && !o->AltName().isEmpty())
        return o->AltName();
    return o->ObjectName()->Text();
}

// Compares where an object lives: link, then database, then schema. The object's own name is left
// out, so the callers decide what comes between location and name.
int CompareLocation(const TztMetadataObject *a, const TztMetadataObject *b)
{
    int c = CompareIdentifierTexts(a->DbLink(), b->DbLink());
    if (c != 0)
        return c;
    c = CompareQualifiedNameParts(a->DatabaseName(), b->DatabaseName());
    if (c != 0)
        return c;
    return CompareIdentifierTexts(a->SchemaName(), b->SchemaName());
}

int CompareDisplayNames(const TztMetadataObject *a, const TztMetadataObject *b)
{
    return DisplayName(a).compare(DisplayName(b), Qt::CaseInsensitive);
}

} // namespace

int CompareObjectsByName(const TztMetadataObject *a, const TztMetadataObject *b)
{
    const int c = CompareLocation(a, b);
    return c != 0 ? c : CompareDisplayNames(a, b);
}

// Kind outweighs location: a table in schema sales comes before a view in schema dbo.
// CompareObjectsBySchemaTypeName puts the same two the other way round.
int CompareObjectsByTypeName(const TztMetadataObject *a, const TztMetadataObject *b)
{
    const int c = CompareKinds(a, b);
    return c != 0 ? c : CompareObjectsByName(a, b);
}

int CompareObjectsBySchemaTypeName(const TztMetadataObject *a, const TztMetadataObject *b)
{
    int c = CompareLocation(a, b);
    if (c != 0)
        return c;
    c = CompareKinds(a, b);
    return c != 0 ? c : CompareDisplayNames(a, b);
}

void SortMetadataObjects(std::vector<TztMetadataObject *> &objects, TztQBObjectsSortingType type)
{
    // A new sorting type needs its own case below; without one this stays null and the sort would
    // call a null function.
    int (*compare)(const TztMetadataObject *, const TztMetadataObject *) = nullptr;
    switch (type) {
    case ostNone:
        return;
    case ostName:
        compare = CompareObjectsByName;
        break;
    case ostTypeName:
        compare = CompareObjectsByTypeName;
        break;
    case ostSchemaTypeName:
        compare = CompareObjectsBySchemaTypeName;
        break;
    }
    // A stable sort, so objects that compare equal keep their previous order.
    std::stable_sort(objects.begin(), objects.end(),
                     [compare](const TztMetadataObject *a, const TztMetadataObject *b) {
                         // Turns the three-way result into the strict less-than the algorithm
                         // requires: equal objects must give false.
                         return compare(a, b) < 0;
                     });
}

// ---- loading ------------------------------------------------------------------------------

void TztMetadataContainer::CheckSyntaxProvider() const
{
    // A container without a context raises the same error as a context without a provider.
    if (!Context() || !Context()->SyntaxProvider())
        throw Exception(QBText(QStringLiteral("ztQBNoSyntaxProvider"),
                               QStringLiteral("Syntax provider is not specified")));
}

void TztMetadataContainer::CheckMetadataProvider() const
{
    if (!Context() || !Context()->MetadataProvider())
        throw Exception(QBText(QStringLiteral("ztQBNoMetadataProvider"),
                               QStringLiteral("Metadata provider is not specified")));
}

// Adds to what the container already holds; nothing is cleared here, so call Clear first for a
// fresh load.
void TztMetadataContainer::LoadMetadata(TztMetadataFilter *filter,
                                        const TSQLQualifiedName *databaseName)
{
    AbortLoading = false;
    HasMetadata = true;
    // Both checks come before the bracket, so a missing provider raises its error without a change
    // notice for a load that never began.
    CheckSyntaxProvider();
    CheckMetadataProvider();
    try {
        InUpdateBracket(this, [&] {
            // Objects are loaded before relations, since a relation lives in the list of an object
            // and names another.
            Context()->LoadMetadataObjects(this, filter, databaseName);
            Context()->LoadMetadataRelations(this, filter, databaseName);
            // With no database name given, the aggregates are asked for with an empty text.
            Context()->LoadUserAggregateNames(
                this, databaseName ? databaseName->GetSQL() : QString());
        });
    } catch (...) {
        // Reset on failure as well as on success, so a request to abort this load does not carry
        // over to the next one.
        AbortLoading = false;
        throw;
    }
    AbortLoading = false;
}

// Loads only the objects whose fields are still unread, so repeated calls skip finished work. The
// field list is asked for through the virtual getter, which a synonym overrides. If one object
// fails, the bracket is closed, the error reaches the caller and the objects after it stay
// unloaded.
void TztMetadataContainer::LoadAllObjectsMetadata()
{
    InUpdateBracket(this, [&] {
        // Index-based: loading a synonym's target never adds objects, but stay safe.
        for (size_t i = 0; i < m_objects.size(); ++i)
            if (!m_objects[i]->GetFields()->Loaded)
                m_objects[i]->EnsureMetadataLoaded();
    });
}

} // namespace Qb
