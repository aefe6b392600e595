#pragma once

// Qualified names: the dotted name of a database object or column with an optional database
// link. Parts are held last part first (item 0 is the object's or column's own name). The
// two bound forms, an object name in FROM and a column reference, write themselves through
// the FROM source they are bound to.

#include "querybuilder/core/ztASTTokens.h"

#include <QString>

#include <memory>
#include <vector>

class QDomDocument;
class QDomElement;

namespace Qb {

class TztMetadataField;

class TSQLQualifiedName : public TastTokenList
{
    QB_NODE_CLASS
public:
    explicit TSQLQualifiedName(TztBaseSQLContext *context);

    TastChild<TastToken> DatabaseLink;

    /// Number of parts and the part at a dotted position (0 is the first written part).
    int PartCount() const { return GetCount(); }
    TastNode *DottedPart(int index) const { return GetItem(GetCount() - 1 - index); }
    /// The object's (or column's) own name: the last dotted part.
    TastNode *LastPart() const { return GetCount() ? GetItem(0) : nullptr; }

    void AppendIdentifier(const QString &text, bool caseSensitive);
    void AppendPart(TastNode *part);
    void AddQualifier(TastNode *part);
    void AppendIdentifierSQL(const QString &sqlText);
    void AddQualifierSQL(const QString &sqlText);
    void AppendParts(const TSQLQualifiedName *name);
    TastNode *ExtractLastPart();
    void RemoveFirstQualifier();
    void Clear();
    bool StartsWith(const TSQLQualifiedName *name) const;
    /// The database link (when set), then every part in dotted order.
    void GetParts(std::vector<TastNode *> &list) const;

    QString GetSQL() const;
    QString GetExpandedSQL() const;
    QString GetUnquotedSQL() const;
    /// The parts separated by "." through the default builder, without the database link.
    QString GetPartsSQL() const;

    void SaveToXML(QDomDocument &document, const QString &tagName, QDomElement &element,
                   const QString &itemTagName) const;
    void LoadFromXML(const QDomElement &element, const QString &itemTagName);

    virtual void WritePartsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    virtual void WriteDatabaseLinkSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    virtual void WriteNameSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    virtual void GetReferenceParts(std::vector<TastNode *> &list) const;

    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

protected:
    /// The parts in dotted order with "." between them.
    void WriteDottedParts(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
};

class TSQLDatabaseObject : public TSQLQualifiedName
{
    QB_NODE_CLASS
public:
    explicit TSQLDatabaseObject(TztBaseSQLContext *context);

    /// The FROM source this name is bound to (not owned).
    TSQLFromSource *Source = nullptr;

    /// The unbound name, with the database and schema left out where they are the
    /// container's defaults (the builder's ObjectPrefixSkipping decides how far).
    void WriteObjectName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    /// True when the name is its own source's name (the SourceName of that FROM object, the
    /// FunctionName of that FROM function).
    bool IsOwnSourceName() const;

    void WritePartsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void GetReferenceParts(std::vector<TastNode *> &list) const override;
    void DetachFromSource() override;
    void SourceRemoved(TSQLFromSource *source) override;
    void CollectSourceReference(TztSourceList &list) override;
    int GatherStatistics() override;
    void Assign(const TastNodeBase *source) override;
};

class TSQLObjectColumn : public TSQLQualifiedName
{
    QB_NODE_CLASS
public:
    explicit TSQLObjectColumn(TztBaseSQLContext *context);
    ~TSQLObjectColumn() override;

    TSQLFromSource *Source = nullptr;
    bool OuterJoinMark = false;
    /// A bare name in HAVING or ORDER BY that is also an output alias of its SELECT: servers
    /// differ in which of the two they take (MariaDB the alias), so it is never bound to a
    /// source and is written as read, for the server to resolve as it did.
    bool KeptAsWritten = false;
    /// The name was read with a qualifier. Bound, it has lost the qualifier (it is written
    /// through its source), yet it never stands for an output alias: a name typed qualified is
    /// written qualified.
    bool ReadQualified = false;

    TztMetadataField *MetadataField() const { return m_metadataField.get(); }
    /// Keeps a copy of \a field (nil drops it). Copies of the column share the copy: it is
    /// never changed in place, only replaced.
    void SetMetadataField(const TztMetadataField *field);

    void WritePartsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void GetReferenceParts(std::vector<TastNode *> &list) const override;
    void DetachFromSource() override;
    void SourceRemoved(TSQLFromSource *source) override;
    void CollectSourceReference(TztSourceList &list) override;
    void CollectColumnReference(TztColumnList &list) override;
    int GatherStatistics() override;
    void Assign(const TastNodeBase *source) override;

private:
    std::shared_ptr<TztMetadataField> m_metadataField;
};

/// A list of qualified names (owning or not).
class TSQLQualifiedNamesList
{
public:
    TSQLQualifiedNamesList(TztBaseSQLContext *context, bool ownsObjects = true);
    virtual ~TSQLQualifiedNamesList();
    TSQLQualifiedNamesList(const TSQLQualifiedNamesList &) = delete;
    TSQLQualifiedNamesList &operator=(const TSQLQualifiedNamesList &) = delete;

    TztBaseSQLContext *Context() const { return m_context; }
    int AddItem(TSQLQualifiedName *name);
    TSQLQualifiedName *GetItem(int index) const { return m_items[size_t(index)]; }
    int Count() const { return int(m_items.size()); }
    void Clear();
    void Delete(int index);
    int AddBuiltinName(const QString &text);
    int AddIdentifierName(const QString &text, bool caseSensitive = false);
    void AssignNames(const TSQLQualifiedNamesList &other);
    int IndexOfName(const TSQLQualifiedName *name) const;
    void Sort();
    void SaveToXML(QDomDocument &document, const QString &tagName, QDomElement &element,
                   const QString &nameTagName) const;
    void LoadFromXML(const QDomElement &element, const QString &nameTagName);

private:
    TztBaseSQLContext *m_context;
    bool m_ownsObjects;
    std::vector<TSQLQualifiedName *> m_items;
};

class TSQLDatabaseObjectsList : public TSQLQualifiedNamesList
{
public:
    using TSQLQualifiedNamesList::TSQLQualifiedNamesList;
    TSQLQualifiedName *AddNew();
};

/// A names list reserved for field-name lists.
class TztFieldsList : public TSQLQualifiedNamesList
{
public:
    using TSQLQualifiedNamesList::TSQLQualifiedNamesList;
};

class TSQLIdentifiersCollection : public TastNodeWithCollection
{
    QB_NODE_CLASS
public:
    explicit TSQLIdentifiersCollection(TztBaseSQLContext *context);
    TastTokenIdentifier *GetItem(int index) const;
    void SaveToXML(QDomDocument &document, const QString &tagName, QDomElement &element,
                   const QString &itemTagName) const;
    void LoadFromXML(const QDomElement &element, const QString &itemTagName);
};

/// The name itself, then its forms completed with the default database and the given or
/// default schemas; the caller owns the list.
std::unique_ptr<TSQLQualifiedNamesList> GetCandidateNames(const TSQLQualifiedName *name);
TSQLQualifiedName *CloneQualifiedName(const TSQLQualifiedName *name, TztBaseSQLContext *context);
/// True when \a name is nil, or has no parts and no (or an empty) database link.
bool IsQualifiedNameEmpty(const TSQLQualifiedName *name);

} // namespace Qb
