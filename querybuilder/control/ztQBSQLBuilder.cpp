/*
 * Links a text builder that holds the formatting options with a query builder that holds the
 * statement. GetSQL fetches the statement and writes it through m_builder; the option methods only
 * forward to m_builder and keep no copy. News reaches OnSQLUpdated by two ways: the text builder's
 * OnUpdate for options, and QueryBuilderSQLUpdated for the query. Init has to run before anything
 * else uses m_builder.
 */
#include "querybuilder/control/ztQBSQLBuilder.h"

#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztStatements.h"

namespace Qb {

TztBaseSQLBuilder::TztBaseSQLBuilder(QObject *parent) : QObject(parent) {}

TztBaseSQLBuilder::~TztBaseSQLBuilder()
{
    // Takes this object off the query builder's list, so that no pointer to it stays behind there.
    SetQueryBuilder(nullptr);
}

void TztBaseSQLBuilder::Init()
{
    // CreateSQLBuilder is pure virtual and the base constructor cannot reach an override, so each
    // derived constructor calls Init itself. Until then m_builder is null, and the option methods
    // would dereference it.
    m_builder = CreateSQLBuilder();
    m_builder->OnUpdate = TztMethod{&TztBaseSQLBuilder::BuilderChanged, this};
}

void TztBaseSQLBuilder::BuilderChanged(void *data, TztObject *)
{
    static_cast<TztBaseSQLBuilder *>(data)->DoSQLUpdated();
}

void TztBaseSQLBuilder::DoSQLUpdated()
{
    // While settings are loaded each option change would notify the host; Loaded clears the flag
    // and sends one notification instead.
    if (OnSQLUpdated && !m_loading)
        OnSQLUpdated(this);
}

void TztBaseSQLBuilder::Loaded()
{
    m_loading = false;
    DoSQLUpdated();
}

void TztBaseSQLBuilder::QueryBuilderSQLUpdated()
{
    if (OnSQLUpdated)
        OnSQLUpdated(this);
}

void TztBaseSQLBuilder::QueryBuilderDestroyed()
{
    // Only forgets the pointer. QObject emits destroyed when the TztQueryBuilder part is already
    // gone, so RemoveSQLBuilder must not be called from here.
    m_queryBuilder = nullptr;
    m_destroyedConnection = {};
}

void TztBaseSQLBuilder::SetQueryBuilder(TztQueryBuilder *queryBuilder)
{
    if (queryBuilder == m_queryBuilder)
        return;
    if (m_queryBuilder) {
        // Without this, the later end of the old query builder would clear the link to the new
        // one.
        QObject::disconnect(m_destroyedConnection);
        m_queryBuilder->RemoveSQLBuilder(this);
    }
    // Set before the notification below, so that a handler calling GetSQL already reads from the
    // new query builder. Detaching with null sends no notification.
    m_queryBuilder = queryBuilder;
    if (queryBuilder) {
        m_destroyedConnection = connect(queryBuilder, &QObject::destroyed, this,
                                        [this] { QueryBuilderDestroyed(); });
        queryBuilder->AddSQLBuilder(this);
        QueryBuilderSQLUpdated();
    }
}

QString TztBaseSQLBuilder::GetSQL()
{
    TztQueryBuilder *qb = m_queryBuilder;
    if (!qb || qb->IsDestroying())
        return QString();
    if (qb->Sleeping())
        return qb->GetSQL();
    // The statement is rebuilt only when none is cached, and fetched after that, so the pointer is
    // the current one.
    if (!qb->HasCachedStatement())
        qb->RebuildStatement();
    TSQLSelectStatement *statement = qb->GetSelectStatement();
    if (IsEmptySelect(statement))
        return QString();
    // BeginBuild and EndBuild must stay paired: the catch closes the build before passing the
    // exception on, so the next GetSQL starts from a finished one.
    m_builder->BeginBuild();
    try {
        statement->WriteSQL(m_builder.get(), m_builder->MainQueryFormat());
    } catch (...) {
        m_builder->EndBuild();
        throw;
    }
    m_builder->EndBuild();
    return m_builder->Text();
}

void TztBaseSQLBuilder::Assign(const TztBaseSQLBuilder *source)
{
    if (source)
        m_builder->Assign(source->m_builder.get());
}

// ---- the formatting options: the text builder's own ----------------------------------------

int TztBaseSQLBuilder::RightMargin() const { return m_builder->RightMargin(); }
void TztBaseSQLBuilder::SetRightMargin(int value) { m_builder->SetRightMargin(value); }
TztKeywordFormat TztBaseSQLBuilder::KeywordFormat() const { return m_builder->KeywordFormat(); }
void TztBaseSQLBuilder::SetKeywordFormat(TztKeywordFormat value)
{
    m_builder->SetKeywordFormat(value);
}
bool TztBaseSQLBuilder::QuoteAllIdentifiers() const
{
    // The option is reduced to two states: each value other than icAll reads as false, and setting
    // false writes icIfNeed.
    return m_builder->QuoteIdentifiers() == icAll;
}
void TztBaseSQLBuilder::SetQuoteAllIdentifiers(bool value)
{
    m_builder->SetQuoteIdentifiers(value ? icAll : icIfNeed);
}
TztObjectPrefixSkipping TztBaseSQLBuilder::ObjectPrefixSkipping() const
{
    return m_builder->ObjectPrefixSkipping();
}
void TztBaseSQLBuilder::SetObjectPrefixSkipping(TztObjectPrefixSkipping value)
{
    m_builder->SetObjectPrefixSkipping(value);
}
TSQLBuilderSelectFormat *TztBaseSQLBuilder::MainQueryFormat() const
{
    return m_builder->MainQueryFormat();
}
void TztBaseSQLBuilder::SetMainQueryFormat(const TSQLBuilderSelectFormat *value)
{
    m_builder->SetMainQueryFormat(value);
}
TSQLBuilderSelectFormat *TztBaseSQLBuilder::ExpressionsSubQueryFormat() const
{
    return m_builder->ExpressionsSubQueryFormat();
}
void TztBaseSQLBuilder::SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat *value)
{
    m_builder->SetExpressionsSubQueryFormat(value);
}
TSQLBuilderSelectFormat *TztBaseSQLBuilder::FromSubQueryFormat() const
{
    return m_builder->FromSubQueryFormat();
}
void TztBaseSQLBuilder::SetFromSubQueryFormat(const TSQLBuilderSelectFormat *value)
{
    m_builder->SetFromSubQueryFormat(value);
}
bool TztBaseSQLBuilder::UseAltNames() const { return m_builder->UseAltNames(); }
void TztBaseSQLBuilder::SetUseAltNames(bool value) { m_builder->SetUseAltNames(value); }
bool TztBaseSQLBuilder::ExpandVirtualFields() const { return m_builder->ExpandVirtualFields(); }
void TztBaseSQLBuilder::SetExpandVirtualFields(bool value)
{
    m_builder->SetExpandVirtualFields(value);
}
bool TztBaseSQLBuilder::ExpandVirtualObjects() const { return m_builder->ExpandVirtualObjects(); }
void TztBaseSQLBuilder::SetExpandVirtualObjects(bool value)
{
    m_builder->SetExpandVirtualObjects(value);
}
TztSkipKeywordMode TztBaseSQLBuilder::OuterKeywordInLinks() const
{
    return m_builder->OuterKeywordInLinks();
}
void TztBaseSQLBuilder::SetOuterKeywordInLinks(TztSkipKeywordMode value)
{
    m_builder->SetOuterKeywordInLinks(value);
}
TztSkipKeywordMode TztBaseSQLBuilder::InnerKeywordInLinks() const
{
    return m_builder->InnerKeywordInLinks();
}
void TztBaseSQLBuilder::SetInnerKeywordInLinks(TztSkipKeywordMode value)
{
    m_builder->SetInnerKeywordInLinks(value);
}
TztSkipKeywordMode TztBaseSQLBuilder::AsKeywordInExpressionAlias() const
{
    return m_builder->AsKeywordInExpressionAlias();
}
void TztBaseSQLBuilder::SetAsKeywordInExpressionAlias(TztSkipKeywordMode value)
{
    m_builder->SetAsKeywordInExpressionAlias(value);
}
TztSkipKeywordMode TztBaseSQLBuilder::AsKeywordInObjectAlias() const
{
    return m_builder->AsKeywordInObjectAlias();
}
void TztBaseSQLBuilder::SetAsKeywordInObjectAlias(TztSkipKeywordMode value)
{
    m_builder->SetAsKeywordInObjectAlias(value);
}
bool TztBaseSQLBuilder::ParenthesizeANDGroups() const
{
    return m_builder->ParenthesizeANDGroups();
}
void TztBaseSQLBuilder::SetParenthesizeANDGroups(bool value)
{
    m_builder->SetParenthesizeANDGroups(value);
}
bool TztBaseSQLBuilder::ParenthesizeSingleCriterion() const
{
    return m_builder->ParenthesizeSingleCriterion();
}
void TztBaseSQLBuilder::SetParenthesizeSingleCriterion(bool value)
{
    m_builder->SetParenthesizeSingleCriterion(value);
}

TztSQLBuilderPlainText::TztSQLBuilderPlainText(QObject *parent) : TztBaseSQLBuilder(parent)
{
    // The call belongs here because the override of CreateSQLBuilder is in reach once this class's
    // constructor body runs.
    Init();
}

std::unique_ptr<TSQLBuilder> TztSQLBuilderPlainText::CreateSQLBuilder()
{
    return std::make_unique<TSQLBuilderPiped>();
}

} // namespace Qb
