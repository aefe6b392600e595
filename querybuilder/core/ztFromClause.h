#pragma once

// FROM clause nodes: the group of joined sources, each source (a named object, a table
// function, a derived table, a node list, a nested group), the join kinds and aliases. Each
// source carries its binding to the metadata container: the object it stands for and the list
// of its columns, which the prepare-and-fixup run fills.

#include "querybuilder/core/ztASTTokens.h"

#include <memory>
#include <vector>

namespace Qb {

class TSQLDatabaseObject;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLWithClauseItem;
class TSQLJoinKind;
class TSQLAliasObjectAlias;
class TztMetadataObject;
class TztMetadataFieldsList;

class TSQLFromSource : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLFromSource(TztBaseSQLContext *context);
    ~TSQLFromSource() override;

    TastChild<TSQLJoinKind> JoinKind;
    TastChild<TastNode> JoinCondition;
    TastChild<TSQLAliasObjectAlias> Alias;

    /// The metadata object, only while the context's container still holds it.
    TztMetadataObject *GetMetadataObject() const;
    void SetMetadataObject(TztMetadataObject *object) { m_metadataObject = object; }
    TztMetadataFieldsList *Fields() const { return m_fields.get(); }

    /// Writes the name by which columns refer to this source; true when it wrote something.
    virtual bool WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    virtual void WriteReferenceSuffix(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    virtual void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    virtual void WriteAliasSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    /// Fills Fields; the base probes the server with the source's text.
    virtual void LoadFields(const std::vector<TSQLWithClauseItem *> &cteList,
                            const TztSourceList &sourceList);
    void WriteJoinKind(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    QString GetSourceSQL(TSQLBuilder *builder);
    /// The alias identifier, nil when unaliased.
    TastTokenIdentifier *AliasIdentifier() const;

    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

protected:
    /// Base LoadFields: the column probe of the source's text through the provider.
    void ProbeFields();

private:
    TztMetadataObject *m_metadataObject = nullptr;
    std::unique_ptr<TztMetadataFieldsList> m_fields;
};

class TSQLFromObject : public TSQLFromSource
{
    QB_NODE_CLASS
public:
    explicit TSQLFromObject(TztBaseSQLContext *context);

    /// The common table expression the name refers to (not owned).
    TSQLWithClauseItem *WithItem = nullptr;
    TastChild<TSQLDatabaseObject> SourceName;

    bool WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void WriteReferenceSuffix(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void WriteAliasSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void LoadFields(const std::vector<TSQLWithClauseItem *> &cteList,
                    const TztSourceList &sourceList) override;
    void DetachFromSources(bool flag) override;
    void Assign(const TastNodeBase *source) override;
};

class TSQLFromFunction : public TSQLFromSource
{
    QB_NODE_CLASS
public:
    explicit TSQLFromFunction(TztBaseSQLContext *context);

    TastChild<TSQLDatabaseObject> FunctionName;
    TastChild<TastNodeWithList> Arguments;

    void WriteFunctionName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void WriteArguments(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    QString GetFunctionNameSQL(TSQLBuilder *builder);

    bool WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void LoadFields(const std::vector<TSQLWithClauseItem *> &cteList,
                    const TztSourceList &sourceList) override;
    void DetachFromSources(bool flag) override;
    void Assign(const TastNodeBase *source) override;
};

class TSQLFromBuiltInFunction : public TSQLFromFunction
{
    QB_NODE_CLASS
public:
    explicit TSQLFromBuiltInFunction(TztBaseSQLContext *context) : TSQLFromFunction(context) {}
};

class TSQLFromQuery : public TSQLFromSource
{
    QB_NODE_CLASS
public:
    explicit TSQLFromQuery(TztBaseSQLContext *context);

    TastChild<TSQLSubSelectStatement> Statement;
    TastChild<TastNodeWithList> ColumnList;

    bool WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void LoadFields(const std::vector<TSQLWithClauseItem *> &cteList,
                    const TztSourceList &sourceList) override;
};

class TSQLFromNodesList : public TSQLFromSource
{
    QB_NODE_CLASS
public:
    explicit TSQLFromNodesList(TztBaseSQLContext *context);

    TastChild<TastNode> ListNode;
    TastChild<TastNodeWithList> ColumnList;

    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLFromGroup : public TSQLFromSource
{
    QB_NODE_CLASS
public:
    explicit TSQLFromGroup(TztBaseSQLContext *context);
    ~TSQLFromGroup() override;

    int AddItem(TSQLFromSource *source);
    int GetCount() const { return int(m_sources.size()); }
    TSQLFromSource *GetItem(int index) const { return m_sources[size_t(index)]; }
    TSQLFromSource *ExtractItem(int index);
    TSQLFromSource *Extract(TSQLFromSource *source);
    void InsertItem(int index, TSQLFromSource *source);
    void ClearSources();

    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void LoadFields(const std::vector<TSQLWithClauseItem *> &cteList,
                    const TztSourceList &sourceList) override;
    void Assign(const TastNodeBase *source) override;
    void GetChildren(TastNodeList &list) const override;

private:
    std::vector<TSQLFromSource *> m_sources;
};

class TSQLFromClause : public TSQLFromGroup
{
    QB_NODE_CLASS
public:
    explicit TSQLFromClause(TztBaseSQLContext *context) : TSQLFromGroup(context) {}

    /// Read from a text whose FROM names no source ("select * from where ..."): such a clause
    /// is written back with its FROM, so the text keeps its meaning. An empty clause the model
    /// makes itself (a new query) is not.
    bool ReadWithoutSource = false;

    void Assign(const TastNodeBase *source) override;
};

class TSQLJoinKind : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLJoinKind(TztBaseSQLContext *context) : TastNode(context) {}
    virtual bool IsLeftOuter() const { return false; }
    virtual bool IsRightOuter() const { return false; }
};

class TSQLJoinKindCross : public TSQLJoinKind
{
    QB_NODE_CLASS
public:
    explicit TSQLJoinKindCross(TztBaseSQLContext *context) : TSQLJoinKind(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLJoinKindInner : public TSQLJoinKind
{
    QB_NODE_CLASS
public:
    explicit TSQLJoinKindInner(TztBaseSQLContext *context) : TSQLJoinKind(context) {}
    bool ExplicitInner = true;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLJoinKindOuter : public TSQLJoinKind
{
    QB_NODE_CLASS
public:
    explicit TSQLJoinKindOuter(TztBaseSQLContext *context) : TSQLJoinKind(context) {}
    bool ExplicitOuter = false;
    void WriteOuterKeyword(TSQLBuilder *builder);
    void Assign(const TastNodeBase *source) override;
};

class TSQLJoinKindLeft : public TSQLJoinKindOuter
{
    QB_NODE_CLASS
public:
    explicit TSQLJoinKindLeft(TztBaseSQLContext *context) : TSQLJoinKindOuter(context) {}
    bool IsLeftOuter() const override { return true; }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLJoinKindRight : public TSQLJoinKindOuter
{
    QB_NODE_CLASS
public:
    explicit TSQLJoinKindRight(TztBaseSQLContext *context) : TSQLJoinKindOuter(context) {}
    bool IsRightOuter() const override { return true; }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLJoinKindFull : public TSQLJoinKindOuter
{
    QB_NODE_CLASS
public:
    explicit TSQLJoinKindFull(TztBaseSQLContext *context) : TSQLJoinKindOuter(context) {}
    bool IsLeftOuter() const override { return true; }
    bool IsRightOuter() const override { return true; }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLAliasObjectAlias : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLAliasObjectAlias(TztBaseSQLContext *context);
    bool ExplicitAs = false;
    TastChild<TastTokenIdentifier> AliasName;
    void WriteNameSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// Alias of a select item; its name is an identifier or (in some dialects) a string literal.
class TSQLAliasExpression : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLAliasExpression(TztBaseSQLContext *context);
    TastChild<TastToken> AliasName;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLAliasExpressionAlias : public TSQLAliasExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLAliasExpressionAlias(TztBaseSQLContext *context) : TSQLAliasExpression(context) {}
    bool ExplicitAs = false;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLAliasEqualsExpression : public TSQLAliasExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLAliasEqualsExpression(TztBaseSQLContext *context) : TSQLAliasExpression(context)
    {
    }
};

/// A relation record handed over by an event-driven metadata provider; owns its members.
class TSQLMetadataRelation
{
public:
    explicit TSQLMetadataRelation(TztBaseSQLContext *context);
    ~TSQLMetadataRelation();
    TastPtr<TSQLQualifiedName> KeyObjectName;
    std::unique_ptr<TSQLQualifiedNamesList> KeyFields;
    TastPtr<TSQLQualifiedName> ChildObjectName;
    std::unique_ptr<TSQLQualifiedNamesList> ChildFields;
};

TSQLFromSource *CloneFromSource(const TSQLFromSource *source, TztBaseSQLContext *context);

/// While it lives, copies of FROM sources are made without their field lists: for copies
/// that are only written, or bound again (which fills the lists anew). Copying the columns of
/// every source at every copy of a large statement is most of the cost of copying it.
class TSQLFromSourceFieldsSkipScope
{
public:
    TSQLFromSourceFieldsSkipScope();
    ~TSQLFromSourceFieldsSkipScope();
    TSQLFromSourceFieldsSkipScope(const TSQLFromSourceFieldsSkipScope &) = delete;
    TSQLFromSourceFieldsSkipScope &operator=(const TSQLFromSourceFieldsSkipScope &) = delete;

private:
    bool m_saved;
};

/// Writes an alternate name: as it is when the builder quotes nothing or it is a plain
/// identifier (and not everything is quoted), else between the dialect's quotes with a
/// one-character closing quote doubled inside.
void WriteAltName(TSQLBuilder *builder, TztBaseSQLContext *context, const QString &altName);

} // namespace Qb
