#pragma once

// The SQL builder component: attached to a query builder, it writes the query the user built
// as formatted SQL text with its own text builder's options and tells the host whenever the
// query or an option changed (OnSQLUpdated). TztSQLBuilderPlainText is the one kind: plain
// text wrapped at RightMargin (0 or less: never wrapped).
//
// Ownership: the component owns its text builder; it does not own the query builder and lets
// go of it when the query builder is destroyed. Threads: the GUI thread.

#include "querybuilder/core/ztSQLBuilder.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace Qb {

class TztQueryBuilder;

class TztBaseSQLBuilder : public QObject
{
    Q_OBJECT
public:
    explicit TztBaseSQLBuilder(QObject *parent = nullptr);
    ~TztBaseSQLBuilder() override;

    std::function<void(TztBaseSQLBuilder *)> OnSQLUpdated;

    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    void SetQueryBuilder(TztQueryBuilder *queryBuilder);
    /// The query as text: empty without a query builder or for an empty query, the kept text
    /// while the query builder sleeps.
    QString GetSQL();

    TSQLBuilder *Builder() const { return m_builder.get(); }
    int RightMargin() const;
    void SetRightMargin(int value);
    TztKeywordFormat KeywordFormat() const;
    void SetKeywordFormat(TztKeywordFormat value);
    bool QuoteAllIdentifiers() const;
    void SetQuoteAllIdentifiers(bool value);
    TztObjectPrefixSkipping ObjectPrefixSkipping() const;
    void SetObjectPrefixSkipping(TztObjectPrefixSkipping value);
    TSQLBuilderSelectFormat *MainQueryFormat() const;
    void SetMainQueryFormat(const TSQLBuilderSelectFormat *value);
    TSQLBuilderSelectFormat *ExpressionsSubQueryFormat() const;
    void SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat *value);
    TSQLBuilderSelectFormat *FromSubQueryFormat() const;
    void SetFromSubQueryFormat(const TSQLBuilderSelectFormat *value);
    bool UseAltNames() const;
    void SetUseAltNames(bool value);
    bool ExpandVirtualFields() const;
    void SetExpandVirtualFields(bool value);
    bool ExpandVirtualObjects() const;
    void SetExpandVirtualObjects(bool value);
    TztSkipKeywordMode OuterKeywordInLinks() const;
    void SetOuterKeywordInLinks(TztSkipKeywordMode value);
    TztSkipKeywordMode InnerKeywordInLinks() const;
    void SetInnerKeywordInLinks(TztSkipKeywordMode value);
    TztSkipKeywordMode AsKeywordInExpressionAlias() const;
    void SetAsKeywordInExpressionAlias(TztSkipKeywordMode value);
    TztSkipKeywordMode AsKeywordInObjectAlias() const;
    void SetAsKeywordInObjectAlias(TztSkipKeywordMode value);
    bool ParenthesizeANDGroups() const;
    void SetParenthesizeANDGroups(bool value);
    bool ParenthesizeSingleCriterion() const;
    void SetParenthesizeSingleCriterion(bool value);

    /// Copies the text builder's settings of another component.
    void Assign(const TztBaseSQLBuilder *source);
    /// Settings read from a stored form: no notification until Loaded, which sends one.
    void BeginLoading() { m_loading = true; }
    void Loaded();

    /// Called by the query builder after its own OnSQLUpdated.
    void QueryBuilderSQLUpdated();

protected:
    /// Makes the component's text builder (called once, by Init).
    virtual std::unique_ptr<TSQLBuilder> CreateSQLBuilder() = 0;
    /// Derived constructors call it.
    void Init();

private:
    static void BuilderChanged(void *data, TztObject *sender);
    void DoSQLUpdated();
    void QueryBuilderDestroyed();

    std::unique_ptr<TSQLBuilder> m_builder;
    QPointer<TztQueryBuilder> m_queryBuilder;
    QMetaObject::Connection m_destroyedConnection;
    bool m_loading = false;
};

class TztSQLBuilderPlainText : public TztBaseSQLBuilder
{
    Q_OBJECT
public:
    explicit TztSQLBuilderPlainText(QObject *parent = nullptr);

protected:
    std::unique_ptr<TSQLBuilder> CreateSQLBuilder() override;
};

} // namespace Qb
