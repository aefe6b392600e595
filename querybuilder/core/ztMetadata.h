/*
 * Models database objects as a tree of owners: a metadata object owns its field and relation
 * lists, a procedure also owns a parameter list, and the lists own their items. Copying and XML
 * storage run down this tree, with the run-time class records letting code that knows only a base
 * class create the right derived one. Names are kept as parsed SQL nodes, in separate parts plus a
 * combined full name that has to be rebuilt when a part changes. Changes go through setters, and
 * InUpdateBracket groups several of them between one BeginUpdate and EndUpdate.
 */
#pragma once

// Entries of the metadata container: one object per table, view, procedure or synonym with
// its fields, foreign-key relations and (procedures) parameters, and the list classes that
// hold them. Fields may be virtual calculated fields (an SQL expression), objects virtual
// objects (an SQL FROM expression). Every class notifies its owner chain when it changes.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztUpdatable.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QDomDocument;
class QDomElement;
class TField;

namespace Qb {

class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TastToken;
class TastTokenIdentifier;
class TSQLAliasExpression;
class TSQLFromSource;
class TSQLBuilder;
class TztStatsObjects;
class TztStatsColumns;
class TztMetadataContainer;
class TztMetadataObjectHashBucket;
class TztMetadataBase;

/// The class reference of a metadata class: name, parent and virtual constructor.
struct TztMetaClassInfo
{
    const char *Name;
    // The macro stores the address of the base's record here, so following Parent leads from a
    // class up to TztMetadataBase.
    const TztMetaClassInfo *Parent;
    // Returns a plain new object with the given owner and context and nothing else filled in. A
    // copy takes two steps: Create in the destination, then Assign from the source, as the
    // container's Assign does.
    TztMetadataBase *(*Create)(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    // The container's finders filter with this: they pass the table class to get tables and the
    // TztMetadataObject class to accept every kind, so a class has to count as inheriting from
    // itself.
    bool InheritsFrom(const TztMetaClassInfo *ancestor) const;
};
using TztMetaClass = const TztMetaClassInfo *;

// Goes into a class that is to be cloned as itself. Without it MetaClass answers with the parent's
// record, so a copy made through Create would be an object of the parent class. The macro leaves
// the access level at public.
#define QB_META_CLASS                                                                      \
public:                                                                                    \
    static const ::Qb::TztMetaClassInfo StaticClass;                                       \
    ::Qb::TztMetaClass MetaClass() const override { return &StaticClass; }

// Use once per class, in a single source file, since it defines the static record. The class needs
// an accessible constructor taking owner and context and must not be abstract. Only the address of
// the base's record is taken, so the order in which source files are initialised does not matter.
#define QB_META_IMPL(Cls, Base)                                                            \
    const ::Qb::TztMetaClassInfo Cls::StaticClass{                                         \
        #Cls, &Base::StaticClass,                                                          \
        [](::Qb::TztUpdatablePersistent *owner, ::Qb::TztBaseSQLContext *context)           \
            -> ::Qb::TztMetadataBase * { return new Cls(owner, context); }};

class TztMetadataBase : public TztUpdatablePersistent
{
public:
    // Written out instead of using QB_META_CLASS, whose MetaClass is marked override; this class
    // is where the virtual method starts.
    static const TztMetaClassInfo StaticClass;
    virtual TztMetaClass MetaClass() const { return &StaticClass; }

    TztMetadataBase(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    TztBaseSQLContext *Context() const { return m_context; }
    /// A source that is not metadata raises the cannot-assign error.
    void Assign(const TztObject *source) override;
    /// A new element \a tagName holding this object (the base: an empty element).
    virtual QDomElement SaveToXML(QDomDocument &document, const QString &tagName);

private:
    // Has no setter, so an object keeps one context for life. To bring metadata into another
    // context, create a new object there and assign to it.
    TztBaseSQLContext *m_context;
};

class TztMetadataCollectionBase;

class TztMetadataCollectionItemBase : public TztMetadataBase
{
public:
    TztMetadataCollectionItemBase(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    // Null until a collection has taken the item.
    TztMetadataCollectionBase *OwningList() const { return m_list; }
    virtual void LoadFromXML(const QDomElement &element);

private:
    friend class TztMetadataCollectionBase;
    // Private with the collection as friend, so outside code cannot make an item claim a list that
    // does not hold it.
    TztMetadataCollectionBase *m_list = nullptr;
};

// An owning list that works on item base pointers; the typed lists below add casts and item tags.
// Since Clear, Assign and LoadItemsFromXML free the present items, a pointer obtained from GetItem
// must not be kept across those calls.
class TztMetadataCollectionBase : public TztMetadataBase
{
public:
    TztMetadataCollectionBase(TztUpdatablePersistent *owner, TztBaseSQLContext *context,
                              TztMetaClass itemClass);
    ~TztMetadataCollectionBase() override;

    // Writing and reading both go by this tag. Changing what an override returns makes items in
    // XML saved earlier go unrecognised.
    virtual QString GetItemTagName() const { return QStringLiteral("item"); }
    TztMetadataCollectionItemBase *AddNew();
    void Clear();
    void Delete(int index);
    void Remove(TztMetadataCollectionItemBase *item);
    void Move(int from, int to);
    // The predicate receives base pointers, so a caller ordering fields or relations has to cast
    // them down before comparing.
    void Sort(const std::function<bool(const TztMetadataCollectionItemBase *,
                                       const TztMetadataCollectionItemBase *)> &less);
    int GetCount() const { return int(m_items.size()); }
    // There is no range check. An index of -1 turns into the largest size_t, so a not-found result
    // must be tested before it is passed on.
    TztMetadataCollectionItemBase *GetItem(int index) const { return m_items[size_t(index)]; }
    int IndexOf(const TztMetadataCollectionItemBase *item) const;
    // Reserves memory only: the count stays the same and the list never shrinks. A negative
    // capacity becomes a huge size_t, which the vector refuses with std::length_error.
    void SetCapacity(int capacity) { m_items.reserve(size_t(capacity)); }
    /// Frees every item, then clones the source's items into this list.
    void Assign(const TztObject *source) override;
    /// One element per item, named GetItemTagName.
    QDomElement SaveToXML(QDomDocument &document, const QString &tagName) override;
    /// Clears the list, then adds and reads one item per child element of the item tag;
    /// returns the number read.
    int LoadItemsFromXML(const QDomElement &element);

protected:
    // Lets the untyped base make items of the right derived class through the record's Create.
    TztMetaClass m_itemClass;
    std::vector<TztMetadataCollectionItemBase *> m_items;
};

// ptUnknown is zero and is the value a new parameter starts with.
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// One column of an object. Whether it is a real column or a calculated one is decided by the
// parsed expression: a field with a tree is calculated, a field without one is real.
class TztMetadataField : public TztMetadataCollectionItemBase
{
    QB_META_CLASS
public:
    TztMetadataField(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    // Defined out of line because the header only forward-declares the name and statistics
    // classes; the smart pointers need the complete types where they destroy them.
    ~TztMetadataField() override;

    // The name stays owned by the field, so callers must not delete it. To keep it longer than the
    // field lives, clone it.
    TSQLQualifiedName *Name() const { return m_name.get(); }
    void SetName(const TSQLQualifiedName *name);
    /// The name as SQL text through the context's default builder.
    QString NameStr() const;
    /// Parses the text (as is, then between the dialect's quotes); a text that does not
    /// parse raises "Invalid object name" and leaves the name as it was.
    void SetNameStr(const QString &text);
    QString NameStrNotQuoted() const;
    /// Empties the name, then takes the alias token of \a alias as its one part.
    void SetNameFromAlias(const TSQLAliasExpression *alias);

    const QString &Expression() const { return m_expression; }
    /// Parses the expression (a bad text raises "Bad expression" and changes nothing).
    void SetExpression(const QString &text);
    TastNode *ExpressionAST() const { return m_expressionAST.get(); }
    // Tests the tree and not the text. SetExpression parses before it stores anything, so text
    // that failed to parse cannot turn a real column into a calculated one.
    bool IsVirtualCalculatedField() const { return m_expressionAST != nullptr; }

    TztStatsObjects *ObjectStats() const { return m_objectStats.get(); }
    TztStatsColumns *ColumnStats() const { return m_columnStats.get(); }

    // The members from here to ReadOnly are plain data: assigning one runs no setter and therefore
    // sends no change notice by itself.
    QString AltName;
    QString ShortDescription;
    QString LongDescription;
    QString FieldTypeName;
    int FieldType = 0;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    bool PrimaryKey = false;
    // Starts as true, so a column counts as nullable until something states otherwise.
    bool Nullable = true;
    bool ReadOnly = false;

    void Assign(const TztObject *source) override;
    /// From a data set's column definition: the name (case-sensitive where the dialect folds
    /// unquoted names), type, size, precision and the NOT NULL flag.
    void AssignFieldDef(const TField *definition);
    QDomElement SaveToXML(QDomDocument &document, const QString &tagName) override;
    void LoadFromXML(const QDomElement &element) override;

private:
    TastPtr<TSQLQualifiedName> m_name;
    QString m_expression;
    // Belongs to m_expression and has to change together with it: the text is what was entered,
    // the tree is what the rest of the code asks about.
    TastPtr<TastNode> m_expressionAST;
    std::unique_ptr<TztStatsObjects> m_objectStats;
    std::unique_ptr<TztStatsColumns> m_columnStats;
};

// Holds an object's columns together with how complete that knowledge is. A name that is not found
// proves that the column does not exist only when Known() is true; otherwise the list may be
// unread or may lack some columns.
class TztMetadataFieldsList : public TztMetadataCollectionBase
{
    QB_META_CLASS
public:
    TztMetadataFieldsList(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    QString GetItemTagName() const override { return QStringLiteral("field"); }

    // The container's LoadAllObjectsMetadata passes over objects whose list has this set. An empty
    // list with Loaded true means that no columns were found, which is different from never having
    // looked.
    bool Loaded = false;
    /// Some of the source's columns are not known (a "*" over a source whose columns are
    /// unknown): a name missing from the list may still be one of them.
    bool Partial = false;
    /// The list holds every column of its source by name: loaded and not partial.
    bool Known() const { return Loaded && !Partial; }
    TztMetadataField *AddField();
    TztMetadataField *AddFieldWithAttributes(const TSQLQualifiedName *name, int fieldType,
                                             int size, bool nullable, bool readOnly,
                                             const QString &shortDescription,
                                             const QString &longDescription,
                                             const QString &altName);
    TztMetadataField *AddFieldByNameStr(const QString &text);
    TztMetadataField *AddFieldFromToken(const TastToken *token);
    TztMetadataField *AddFieldFromFieldDef(const TField *definition);
    // The result is a position in the list and goes stale as soon as items are added before it,
    // moved, sorted or deleted.
    int IndexOfName(const TSQLQualifiedName *name) const;
    int IndexOfNameStr(const QString &text) const;
    TztMetadataField *GetField(int index) const;
    void Assign(const TztObject *source) override;
};

// Gives an AST list of qualified names a place in the owner chain and an XML form. Relations use
// it for their key and child fields, and the container for its custom aggregates. It is not a
// metadata collection: the entries are names, not metadata items.
class TztMetadataQualifiedNamesList : public TztMetadataBase
{
    QB_META_CLASS
public:
    TztMetadataQualifiedNamesList(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    ~TztMetadataQualifiedNamesList() override;
    void AddName(const TSQLQualifiedName *name);
    void AddIdentifier(const TastTokenIdentifier *identifier);
    int IndexOfName(const TSQLQualifiedName *name) const;
    int GetCount() const;
    TSQLQualifiedName *GetItem(int index) const;
    void Clear();
    TSQLQualifiedNamesList *Names() const { return m_names.get(); }
    void Assign(const TztObject *source) override;
    /// An element holding one qualified-name element \a nameTag per name.
    QDomElement SaveNamesToXML(QDomDocument &document, const QString &tagName,
                               const QString &nameTag) const;
    // The tag must be the one given to SaveNamesToXML, because the caller chooses it and the list
    // does not remember it.
    void LoadNamesFromXML(const QDomElement &element, const QString &nameTag);

private:
    std::unique_ptr<TSQLQualifiedNamesList> m_names;
};

// A link from the object that owns the relation list to a child object. The parent is not stored,
// because it is the owner of the list. The child is stored by name and not by pointer, so a
// relation can exist while the child is absent from the container, and the child has to be looked
// up when it is needed.
class TztMetadataRelation : public TztMetadataCollectionItemBase
{
    QB_META_CLASS
public:
    TztMetadataRelation(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    ~TztMetadataRelation() override;

    bool ForeignKey = false;
    TztMetadataQualifiedNamesList *KeyFields() const { return m_keyFields.get(); }
    TztMetadataQualifiedNamesList *ChildFields() const { return m_childFields.get(); }
    int KeyCardinality() const { return m_keyCardinality; }
    // Goes through SetAndNotify and not a plain assignment, so the relation itself is named as the
    // source of the change.
    void SetKeyCardinality(int value) { SetAndNotify(this, m_keyCardinality, value); }
    int ChildCardinality() const { return m_childCardinality; }
    void SetChildCardinality(int value) { SetAndNotify(this, m_childCardinality, value); }
    TSQLQualifiedName *ChildDatabaseName() const { return m_childDatabaseName.get(); }
    TastTokenIdentifier *ChildSchemaName() const { return m_childSchemaName.get(); }
    TastTokenIdentifier *ChildObjectName() const { return m_childObjectName.get(); }
    TSQLQualifiedName *ChildFullName() const { return m_childFullName.get(); }
    void SetChildName(const TastTokenIdentifier *name);
    void SetChildSchema(const TastTokenIdentifier *schema);
    void SetChildDatabase(const TSQLQualifiedName *database);
    void Assign(const TztObject *source) override;
    QDomElement SaveToXML(QDomDocument &document, const QString &tagName) override;
    void LoadFromXML(const QDomElement &element) override;

private:
    // Must run after a change to the child's database, schema or object name, because
    // m_childFullName is a separate copy and does not follow the parts.
    void RebuildChildFullName();
    std::unique_ptr<TztMetadataQualifiedNamesList> m_keyFields;
    int m_keyCardinality = 1;
    TastPtr<TSQLQualifiedName> m_childDatabaseName;
    TastPtr<TastTokenIdentifier> m_childSchemaName;
    TastPtr<TastTokenIdentifier> m_childObjectName;
    // Derived from the three parts above. Edit the parts through their setters and not this name,
    // since the next rebuild discards what was written here.
    TastPtr<TSQLQualifiedName> m_childFullName;
    std::unique_ptr<TztMetadataQualifiedNamesList> m_childFields;
    int m_childCardinality = 2;
};

class TztMetadataRelationsList : public TztMetadataCollectionBase
{
    QB_META_CLASS
public:
    TztMetadataRelationsList(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    QString GetItemTagName() const override { return QStringLiteral("relation"); }
    TztMetadataRelation *AddRelation();
    TztMetadataRelation *GetRelation(int index) const;
    // A relation has no identifier of its own, so it is recognised by its content: the key fields
    // on the parent side and the child's database, schema, name and fields. The parent's name is
    // not asked for, because the relations in this list share one parent.
    int IndexOfRelation(const TztMetadataQualifiedNamesList *keyFields,
                        const TastTokenIdentifier *childSchemaName,
                        const TSQLQualifiedName *childDatabaseName,
                        const TztMetadataQualifiedNamesList *childFields,
                        const TastTokenIdentifier *childObjectName) const;
};

// One parameter of a procedure. Its name is a single identifier, whereas a field's name is a
// qualified name that can have several dotted parts.
class TztMetadataParameter : public TztMetadataCollectionItemBase
{
    QB_META_CLASS
public:
    TztMetadataParameter(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    ~TztMetadataParameter() override;
    TastTokenIdentifier *Name() const { return m_name.get(); }
    void SetName(const TastTokenIdentifier *name);
    QString AltName;
    int FieldType = 0;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    TParamType ParamType = ptUnknown;
    QString ShortDescription;
    QString LongDescription;
    void Assign(const TztObject *source) override;
    QDomElement SaveToXML(QDomDocument &document, const QString &tagName) override;
    void LoadFromXML(const QDomElement &element) override;

private:
    TastPtr<TastTokenIdentifier> m_name;
};

class TztMetadataParametersList : public TztMetadataCollectionBase
{
    QB_META_CLASS
public:
    TztMetadataParametersList(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    // The tag is plural although one such element stands for one parameter; stored XML depends on
    // this exact text.
    QString GetItemTagName() const override { return QStringLiteral("parameters"); }
    // Separate from the flag of the same name on the field list. LoadAllObjectsMetadata looks only
    // at the fields' flag when it decides whether to load an object.
    bool Loaded = false;
    TztMetadataParameter *GetParameter(int index) const;
    void Assign(const TztObject *source) override;
};

// Common part of tables, views, procedures and synonyms. The container files an object in hash
// buckets by its object name and, if it has one, by its alternative name, and the object remembers
// those buckets. That is why names may not be changed behind the container's back: the object
// would stay filed under the old text.
class TztMetadataObject : public TztMetadataBase
{
    QB_META_CLASS
public:
    TztMetadataObject(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    ~TztMetadataObject() override;

    /// The container that owns the object; nil for a free object.
    TztMetadataContainer *Container() const;

    TastTokenIdentifier *DbLink() const { return m_dbLink.get(); }
    TSQLQualifiedName *DatabaseName() const { return m_databaseName.get(); }
    TastTokenIdentifier *SchemaName() const { return m_schemaName.get(); }
    TastTokenIdentifier *ObjectName() const { return m_objectName.get(); }
    // The name that the container's FindObject family compares with. It has to agree with the
    // separate parts, or the object is not found although it sits in the right bucket.
    TSQLQualifiedName *FullName() const { return m_fullName.get(); }
    // The container chooses the bucket from this text, so a renamed object has to be entered again
    // with EnterObjectName. Until then a search under the new name looks in a different bucket,
    // unless both names happen to hash alike.
    void SetObjectName(const TastTokenIdentifier *name);
    void SetSchemaName(const TastTokenIdentifier *name);
    void SetDatabaseName(const TSQLQualifiedName *name);
    void SetDbLink(const TastTokenIdentifier *link);
    QString GetObjectNameStr() const;
    QString GetSchemaNameStr() const;
    QString GetNameStr() const;

    const QString &AltName() const { return m_altName; }
    // The container files alternative names too, without regard to case, and gives an empty one no
    // entry. A changed value takes effect in FindObjectByAltName through EnterObjectAltName.
    void SetAltName(const QString &value);
    const QString &Expression() const { return m_expression; }
    /// Parses a FROM expression; a bad text raises "Invalid FROM object expression" and
    /// changes nothing.
    void SetExpression(const QString &text);
    TSQLFromSource *ExpressionAST() const { return m_expressionAST.get(); }

    bool System = false;
    bool Visible = true;
    QString LongDescription;
    QString ShortDescription;

    // Virtual because a synonym answers in its own way. Code that works with objects in general
    // should use this getter or Fields() and not assume that m_fields is the list in use.
    virtual TztMetadataFieldsList *GetFields() const { return m_fields.get(); }
    virtual void SetFields(const TztMetadataFieldsList *fields);
    virtual TztMetadataRelationsList *GetRelations() const { return m_relations.get(); }
    virtual void SetRelations(const TztMetadataRelationsList *relations);
    // A shorthand that calls the virtual getter, so it also respects the synonym's override.
    TztMetadataFieldsList *Fields() const { return GetFields(); }
    TztMetadataRelationsList *Relations() const { return GetRelations(); }
    virtual QString GetKindName() const { return QStringLiteral("object"); }
    virtual void LoadMetadataFromProvider();
    // LoadAllObjectsMetadata calls this for objects whose field list is not marked as loaded.
    virtual void EnsureMetadataLoaded();
    virtual QString GetColumnsProbeSQL(const QString *fieldName) const;

    /// A new name (owned by the caller) for SQL text: the database and schema are left out
    /// where the prefix skipping allows.
    TSQLQualifiedName *BuildQualifiedName(bool withDatabase, bool withSchema,
                                          int prefixSkipping, bool withName) const;
    QString GetSQLName(bool withDatabase, bool withSchema, TSQLBuilder *builder,
                       bool withName) const;
    // Needed after the database, schema or object name has changed, because the full name is
    // stored and not worked out when asked for.
    void RebuildNames();

    void Assign(const TztObject *source) override;
    /// Loads the fields first unless they are loaded or the container works offline.
    QDomElement SaveToXML(QDomDocument &document, const QString &tagName) override;
    // Declared anew here: objects descend from TztMetadataBase and not from the collection item
    // class, whose method of the same name is unrelated to this one.
    virtual void LoadFromXML(const QDomElement &element);

protected:
    QString ProbeObjectText() const;

private:
    // The container and its hash maintain the two bucket pointers below; other code has no reason
    // to write them.
    friend class TztMetadataContainer;
    friend class TztMetadataObjectHash;
    // Null while the object is not filed. It lets the container take the object out of its old
    // bucket after the name has changed, when the old text can no longer be hashed. The hash keeps
    // a bucket once it is made, so the pointer stays valid while the container lives.
    TztMetadataObjectHashBucket *m_nameBucket = nullptr;
    TztMetadataObjectHashBucket *m_altBucket = nullptr;
    TastPtr<TastTokenIdentifier> m_dbLink;
    TastPtr<TSQLQualifiedName> m_databaseName;
    TastPtr<TastTokenIdentifier> m_schemaName;
    TastPtr<TastTokenIdentifier> m_objectName;
    TastPtr<TSQLQualifiedName> m_fullName;
    QString m_expression;
    TastPtr<TSQLFromSource> m_expressionAST;
    QString m_altName;
    // The object's own lists. In a synonym the overridden getters decide what callers see.
    std::unique_ptr<TztMetadataFieldsList> m_fields;
    std::unique_ptr<TztMetadataRelationsList> m_relations;
};

// Inherits the base constructors, which gives QB_META_IMPL the owner and context constructor it
// needs. Tables, views, procedures and synonyms are siblings, so a search for tables never returns
// a view.
class TztMetadataTable : public TztMetadataObject
{
    QB_META_CLASS
public:
    using TztMetadataObject::TztMetadataObject;
    QString GetKindName() const override { return QStringLiteral("table"); }
    void LoadMetadataFromProvider() override;
    QString GetColumnsProbeSQL(const QString *fieldName) const override;
};

class TztMetadataView : public TztMetadataObject
{
    QB_META_CLASS
public:
    using TztMetadataObject::TztMetadataObject;
    QString GetKindName() const override { return QStringLiteral("view"); }
    void LoadMetadataFromProvider() override;
    QString GetColumnsProbeSQL(const QString *fieldName) const override;
};

// Adds a parameter list beside the fields and relations. That member has to be created, so the
// constructor is written out here and not inherited as in tables and views.
class TztMetadataProcedure : public TztMetadataObject
{
    QB_META_CLASS
public:
    TztMetadataProcedure(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    ~TztMetadataProcedure() override;
    TztMetadataParametersList *Parameters() const { return m_parameters.get(); }
    QString GetKindName() const override { return QStringLiteral("procedure"); }
    void LoadMetadataFromProvider() override;
    QString GetColumnsProbeSQL(const QString *fieldName) const override;
    void Assign(const TztObject *source) override;

private:
    std::unique_ptr<TztMetadataParametersList> m_parameters;
};

// Another name for an object. The target is recorded only as database, schema and object name, so
// the synonym can be stored and loaded before its target is known. The names from the base class
// are the synonym's own; those starting with Ref are the target's.
class TztMetadataSynonym : public TztMetadataObject
{
    QB_META_CLASS
public:
    TztMetadataSynonym(TztUpdatablePersistent *owner, TztBaseSQLContext *context);
    ~TztMetadataSynonym() override;

    TSQLQualifiedName *RefDatabaseName() const { return m_refDatabaseName.get(); }
    TastTokenIdentifier *RefSchemaName() const { return m_refSchemaName.get(); }
    TastTokenIdentifier *RefObjectName() const { return m_refObjectName.get(); }
    void SetRefDatabaseName(const TSQLQualifiedName *name);
    void SetRefSchemaName(const TastTokenIdentifier *name);
    void SetRefObjectName(const TastTokenIdentifier *name);
    /// The referenced object's schema and name; its database, schema and name.
    TSQLQualifiedName *RefSchemaObjectName() const { return m_refSchemaObject.get(); }
    TSQLQualifiedName *RefFullName() const { return m_refFull.get(); }
    // No pointer to the target is kept in a member, so the answer has to be found from the names.
    // The result still belongs to its container, not to the synonym.
    TztMetadataObject *GetReferencedObject() const;

    QString GetKindName() const override { return QStringLiteral("synonym"); }
    TztMetadataFieldsList *GetFields() const override;
    void SetFields(const TztMetadataFieldsList *fields) override;
    TztMetadataRelationsList *GetRelations() const override;
    void SetRelations(const TztMetadataRelationsList *relations) override;
    void LoadMetadataFromProvider() override;
    QString GetColumnsProbeSQL(const QString *fieldName) const override;
    void Assign(const TztObject *source) override;
    QDomElement SaveToXML(QDomDocument &document, const QString &tagName) override;
    void LoadFromXML(const QDomElement &element) override;

private:
    // Refreshes both combined target names. It has to follow a change to one of the three Ref
    // parts, since the combined names are copies.
    void RebuildRefNames();
    TastPtr<TSQLQualifiedName> m_refDatabaseName;
    TastPtr<TastTokenIdentifier> m_refSchemaName;
    TastPtr<TastTokenIdentifier> m_refObjectName;
    TastPtr<TSQLQualifiedName> m_refSchemaObject;
    TastPtr<TSQLQualifiedName> m_refFull;
};

/// Runs \a body inside one update bracket of \a target (the bracket closes on errors too).
template <class F>
void InUpdateBracket(TztUpdatablePersistent *target, F body)
{
    // Stands outside the try block: if opening the bracket fails, there is nothing to close.
    target->BeginUpdate();
    try {
        body();
    } catch (...) {
        // Closes the bracket before passing on the same exception. Without this the target would
        // stay in its updating state after an error.
        target->EndUpdate();
        throw;
    }
    // Placed after the try block on purpose of control flow: if this call throws, the handler
    // above does not run and close the bracket a second time.
    target->EndUpdate();
}

} // namespace Qb
