#pragma once

// The metadata container: the in-memory catalog the query builder looks names up in. Objects
// are found by qualified name through a hash of 1024 buckets (keyed by the upper-cased object
// name), compared by the syntax provider's case rules, with the default database and schemas
// filled in where a name leaves them out.

#include "querybuilder/core/ztMetadata.h"

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Qb {

class TSQLIdentifiersCollection;
class TztMetadataQualifiedNamesList;
class TztMetadataFilter;

class TztMetadataObjectHashBucket
{
public:
    explicit TztMetadataObjectHashBucket(unsigned hash) : Hash(hash) {}
    unsigned Hash;
    std::vector<TztMetadataObject *> Objects;   // not owned
};

class TztMetadataObjectHash
{
public:
    explicit TztMetadataObjectHash(int bucketCount);
    ~TztMetadataObjectHash();
    static unsigned HashOf(const QString &text);
    int BucketIndexOf(const QString &key) const;
    /// The bucket of \a key, created on first use (and kept).
    TztMetadataObjectHashBucket *Bucket(const QString &key);
    TztMetadataObjectHashBucket *ExistingBucket(const QString &key) const;
    int BucketCount() const { return int(m_buckets.size()); }
    int UsedBuckets() const;
    void EmptyBuckets();

private:
    std::vector<std::unique_ptr<TztMetadataObjectHashBucket>> m_buckets;
};

/// (container, object) notifications: the method handler, then every subscriber.
class TztMetadataObjectNotificationEvent
{
public:
    using Handler = std::function<void(TztMetadataContainer *, TztMetadataObject *)>;
    Handler Method;
    std::vector<Handler> Subscribers;
    void Notify(TztMetadataContainer *container, TztMetadataObject *object) const;
};

class TztMetadataContainer : public TztMetadataBase
{
    QB_META_CLASS
public:
    TztMetadataContainer(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    ~TztMetadataContainer() override;

    int AddObject(TztMetadataObject *object);
    void Clear();
    int GetObjectCount() const { return int(m_objects.size()); }
    TztMetadataObject *GetObject(int index) const { return m_objects[size_t(index)]; }
    int IndexOfObject(const TztMetadataObject *object) const;
    /// Whether the container holds the object (constant time).
    bool ContainsObject(const TztMetadataObject *object) const
    {
        return m_members.count(object) != 0;
    }
    void SetCapacity(int capacity) { m_objects.reserve(size_t(capacity)); }

    TztMetadataObject *FindObject(const TSQLQualifiedName *name) const;
    TztMetadataTable *FindTable(const TSQLQualifiedName *name) const;
    TztMetadataView *FindView(const TSQLQualifiedName *name) const;
    TztMetadataProcedure *FindProcedure(const TSQLQualifiedName *name) const;
    TztMetadataObject *FindObjectOfClass(const TSQLQualifiedName *name, TztMetaClass cls) const;
    TztMetadataObject *FindObjectByParts(const TastTokenIdentifier *objectName,
                                         const TastTokenIdentifier *schemaName,
                                         const TSQLQualifiedName *databaseName,
                                         TztMetaClass cls = nullptr) const;
    TztMetadataObject *FindObjectByAltName(const QString &text, TztMetaClass cls = nullptr) const;
    bool IsObjectVisible(TztMetadataObject *object);

    TSQLQualifiedName *DefaultDatabaseName() const { return m_defaultDatabaseName.get(); }
    /// Copies the name; nil clears it (no notification).
    void SetDefaultDatabaseName(const TSQLQualifiedName *name);
    TSQLIdentifiersCollection *DefaultSchemaNames() const { return m_defaultSchemaNames.get(); }
    TztMetadataQualifiedNamesList *CustomAggregateFunctions() const
    {
        return m_customAggregates.get();
    }

    bool WorkOffline() const { return m_workOffline; }
    void SetWorkOffline(bool value) { m_workOffline = value; }
    bool HasMetadata = false;
    bool ObjectsChanged = false;
    bool AbortLoading = false;

    int CalcUsedBuckets() const { return m_hash->UsedBuckets(); }
    int BucketIndexOfObject(const TztMetadataObject *object) const;
    void RebuildHash();

    /// Moves the object to the bucket of its current name (and of its alternate name).
    void EnterObjectName(TztMetadataObject *object);
    void EnterObjectAltName(TztMetadataObject *object);
    void LeaveObjectBuckets(TztMetadataObject *object);

    std::function<void(TztMetadataContainer *, TztMetadataObject *, bool &)>
        GetMetadataObjectVisible;
    std::function<void(TztMetadataContainer *, TztMetadataObject *)> OnObjectMetadataLoading;
    std::function<void(TztMetadataContainer *, TztMetadataObject *)> OnObjectMetadataLoaded;
    TztMetadataObjectNotificationEvent ObjectAdded;
    TztMetadataObjectNotificationEvent ObjectRemoved;

    /// Clears, then clones the source's objects; copies the defaults (not the custom
    /// aggregate names).
    void Assign(const TztObject *source) override;

    // ---- loading ----
    /// Loads objects, relations and user aggregate names through the syntax provider (which
    /// asks the metadata provider or runs the dialect's catalog queries). Does not clear the
    /// container first; an object already held (same kind and full name) is kept. Raises
    /// "Syntax provider is not specified" / "Metadata provider is not specified" first.
    void LoadMetadata(TztMetadataFilter *filter, const TSQLQualifiedName *databaseName);
    /// Loads the fields of every object whose fields are not loaded, in one update.
    void LoadAllObjectsMetadata();
    void CheckSyntaxProvider() const;
    void CheckMetadataProvider() const;

    // ---- XML ----
    /// The container as metadata XML (fields loaded first unless working offline).
    QString GetXML();
    /// Replaces the content by the XML text. The text is read completely before anything
    /// changes: a text that does not parse or does not load leaves the container as it was.
    void SetXML(const QString &text);
    /// Reads the text into the container without clearing it first.
    void LoadXMLText(const QString &text);
    QDomElement SaveToXML(QDomDocument &document, const QString &tagName) override;
    /// Raises "Bad XML file: tag "metadata" not found." for another document element.
    void LoadFromXML(const QDomElement &element);

protected:
    void NotifyUpdate() override;

private:
    std::vector<TztMetadataObject *> m_objects;
    std::unordered_set<const TztMetadataObject *> m_members;
    std::unique_ptr<TztMetadataObjectHash> m_hash;
    bool m_workOffline = false;
    TastPtr<TSQLQualifiedName> m_defaultDatabaseName;
    TastPtr<TSQLIdentifiersCollection> m_defaultSchemaNames;
    std::unique_ptr<TztMetadataQualifiedNamesList> m_customAggregates;
};

// ---- sort orders of object lists ----

enum TztQBObjectsSortingType { ostNone, ostName, ostTypeName, ostSchemaTypeName };

int CompareIdentifierTexts(const TastTokenIdentifier *a, const TastTokenIdentifier *b);
int CompareQualifiedNameParts(const TSQLQualifiedName *a, const TSQLQualifiedName *b);
int CompareObjectsByName(const TztMetadataObject *a, const TztMetadataObject *b);
int CompareObjectsByTypeName(const TztMetadataObject *a, const TztMetadataObject *b);
int CompareObjectsBySchemaTypeName(const TztMetadataObject *a, const TztMetadataObject *b);
/// Sorts \a objects by a sort type (ostNone leaves the order).
void SortMetadataObjects(std::vector<TztMetadataObject *> &objects, TztQBObjectsSortingType type);

} // namespace Qb
