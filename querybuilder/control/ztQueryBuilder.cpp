/*
 * Holds the query model together with the SQL context, metadata container and option objects
 * around it, and turns SQL text into that model and back. Text enters through SetSQL, which parses
 * it, compares it with the model's present text and hands the new statement to the main query;
 * GetSQL writes from the model's own tree, while GetSelectStatement serves a separately bound
 * copy, cached until the next change. Edits are bracketed by BeginUpdate and EndUpdate, and
 * QueryChanged then drops that copy and tells the view, the host's handlers and the attached SQL
 * builders. Text that is not a SELECT can be kept as a plain string beside an emptied model, the
 * sleeping state.
 */
#include "querybuilder/control/ztQueryBuilder.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinkPainters.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSQLBuilder.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBStatistics.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QMetaObject>

#include <algorithm>

namespace Qb {

namespace {

// Returned and not thrown here, so the throw stands in the caller, where a reader and the compiler
// both see that the flow ends.
Exception NoSyntaxProvider()
{
    return Exception(QBText(QStringLiteral("ztQBNoSyntaxProvider"),
                            QStringLiteral("Syntax provider is not specified")));
}

/// Runs \a change inside one update of the context (one change notification).
void InContextUpdate(TztBaseSQLContext *context, const std::function<void()> &change)
{
    context->BeginUpdate();
    try {
        change();
    } catch (...) {
        // The update must be closed on the failure path too, or the context would stay inside it
        // and hold back later notifications.
        context->EndUpdate();
        throw;
    }
    context->EndUpdate();
}

} // namespace

// Makes a short caption from SQL text. The keywords are shortened before the length is measured:
// "SELECT a FROM t" becomes "SEL a FRM t", 11 characters, and is not cut. A result of 40
// characters keeps its first 25 and gets " ..." added, 29 in total. The match is case-sensitive
// and needs the surrounding blanks, so lower-case keywords stay as they are.
QString ShortenSQLCaption(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("SELECT "), QStringLiteral("SEL "));
    result.replace(QStringLiteral(" FROM "), QStringLiteral(" FRM "));
    if (result.size() > 25)
        result = result.left(25) + QStringLiteral(" ...");
    return result;
}

// Tells whether a statement holds nothing worth writing. A null statement counts as empty, and so
// does a single block without clauses whose select list has no items or just "*". "SELECT 1" is
// not empty, because its one item is not the all-columns item.
bool IsEmptySelect(TSQLSelectStatement *statement)
{
    if (!statement)
        return true;
    if (statement->GetCount() != 1)
        return false;
    // A lone bracketed group fails this cast and so counts as a real query.
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(statement->GetItem(0));
    // A condition without a FROM clause is a query too (the filter builder's): its text must
    // not be lost.
    if (!block || !block->SelectItems || block->FromClause || block->WhereCondition
        || (block->GroupBy && block->GroupBy->GetCount() > 0) || block->HavingCondition)
        return false;
    const int count = block->SelectItems->GetCount();
    // "select" alone, read where the dialect has it, is a query of one row.
    return (count == 0 && !block->SelectItems->ReadEmpty)
           || (count == 1
               && dynamic_cast<TSQLSelectItemAllColumns *>(block->SelectItems->GetItem(0)));
}

// ---- creation and destruction ---------------------------------------------------------------

TztQueryBuilder::TztQueryBuilder(QObject *parent) : QObject(parent)
{
    // The context comes first because the container, the statistics and the statement nodes are
    // given a pointer to it. A context notification arriving before m_query is set is ignored by
    // QueryChanged.
    m_context = std::make_unique<TztBaseSQLContext>();
    m_contextHandler = m_context->AddUpdateHandler(
        MakeMethod<TztQueryBuilder, &TztQueryBuilder::ContextChanged>(this));
    m_container = std::make_unique<TztMetadataContainer>(nullptr, m_context.get());
    m_container->GetMetadataObjectVisible = [this](TztMetadataContainer *container,
                                                   TztMetadataObject *object, bool &visible) {
        FilterMetadataObject(container, object, visible);
    };
    m_context->SetMetadataContainer(m_container.get());
    m_metadataFilter = std::make_unique<TztMetadataFilter>();
    m_addObjectFormOptions = std::make_unique<TztAddObjectFormOptions>(this);
    m_parameters = std::make_unique<TztParametersList>(this);
    m_statistics = std::make_unique<TztQueryStatistics>(this, m_context.get());

    // The query must exist before BeginUpdate, which passes the call on to it; otherwise the
    // EndUpdate below would reach a query whose update was not opened here.
    m_query = new TztQuery(this);
    BeginUpdate();
    try {
        m_query->LoadFromStatement(new TSQLSelectStatement(m_context.get()));
        m_activeSubQuery = m_query;
        // A new builder starts with one empty SELECT block, the same state ResetQuery returns to,
        // and makes it the active member.
        m_query->SetActiveUnionSubQuery(m_query->AddNewUnionSubQuery());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // Attached after the statistics exist, since MetadataChanged uses them without a null test.
    m_containerHandler = m_container->AddUpdateHandler(
        MakeMethod<TztQueryBuilder, &TztQueryBuilder::MetadataChanged>(this));

    m_linkPainter.reset(GetLinkPainters()->CreatePainter(
        TztQueryBuilderLinkPainters::DefaultClassName(), this));
    m_treeOptions = std::make_unique<TztTreeOptions>(this);
    m_treeOptionsMetadata = std::make_unique<TztMetadataTreeOptions>(this);
    m_selectListOptions = std::make_unique<TztSelectListOptions>(this);
    m_fieldsListOptions = std::make_unique<TztFieldsListOptions>();
    m_linkOptions = std::make_unique<TztLinkOptions>();
}

// Takes the parts down in order of dependence. The handlers go first so that the teardown is not
// reported back, and m_destroying then silences QueryChanged, keeps ResetQuery from adding a new
// block and stops queued frees from being posted.
TztQueryBuilder::~TztQueryBuilder()
{
    m_context->RemoveUpdateHandler(
        MakeMethod<TztQueryBuilder, &TztQueryBuilder::ContextChanged>(this));
    m_container->RemoveUpdateHandler(
        MakeMethod<TztQueryBuilder, &TztQueryBuilder::MetadataChanged>(this));
    m_destroying = true;
    ResetQuery();
    m_context->BeginUpdate();
    DestroyControls();
    // Run directly, because Qt drops a queued call whose receiver has been destroyed.
    FreeDeferredControls();
    m_linkPainter.reset();
    // Works on a copy of the list, since a builder that is being detached may take itself out
    // through RemoveSQLBuilder.
    for (TztBaseSQLBuilder *builder : std::vector<TztBaseSQLBuilder *>(m_sqlBuilders))
        builder->SetQueryBuilder(nullptr);
    SetMetadataProvider(nullptr);
    m_context->SetSyntaxProvider(nullptr);
    // The main query is not watched, so a handler exists just for another active sub-query. It has
    // to go before the queries are freed, or freeing them would call back into this object.
    if (m_activeSubQuery && m_activeSubQuery != m_query)
        m_activeSubQuery->FreeNotification().RemoveHandler(
            m_activeSubQueryHandler,
            MakeMethod<TztQueryBuilder, &TztQueryBuilder::ActiveSubQueryFreed>(this));
    m_activeSubQuery = nullptr;
    // The member is cleared before Free, so BeginUpdate, EndUpdate and QueryChanged calls made
    // during the freeing skip the half-destroyed query.
    TztQuery *query = m_query;
    m_query = nullptr;
    query->Free();
    m_cachedStatement.reset();
    m_statistics.reset();
    m_parameters.reset();
    // The context has to let go of the container before the container is deleted, as it holds a
    // plain pointer to it.
    m_context->SetMetadataContainer(nullptr);
    m_container.reset();
    m_context->EndUpdate();
}

// ---- providers and metadata ---------------------------------------------------------------

TztBaseSyntaxProvider *TztQueryBuilder::SyntaxProvider() const
{
    return m_context->SyntaxProvider();
}

void TztQueryBuilder::SetSyntaxProvider(TztBaseSyntaxProvider *provider)
{
    m_context->SetSyntaxProvider(provider);
}

TztBaseMetadataProvider *TztQueryBuilder::MetadataProvider() const
{
    return m_context ? m_context->MetadataProvider() : nullptr;
}

void TztQueryBuilder::SetMetadataProvider(TztBaseMetadataProvider *provider)
{
    m_context->SetMetadataProvider(provider);
}

bool TztQueryBuilder::WorkOffline() const
{
    return m_container->WorkOffline();
}

void TztQueryBuilder::SetWorkOffline(bool value)
{
    m_container->SetWorkOffline(value);
}

// Copies the settings into the builder's own filter, so the caller keeps its object. Null and the
// builder's own filter change nothing. Nothing is loaded here; RefreshMetadata uses the filter on
// its next call.
void TztQueryBuilder::SetMetadataFilter(const TztMetadataFilter *filter)
{
    if (filter && filter != m_metadataFilter.get())
        m_metadataFilter->Assign(*filter);
}

// Loads through the builder's filter first and then has the data sources already in the query
// refresh their fields, so the order matters: the sources look at the newly loaded metadata.
void TztQueryBuilder::RefreshMetadata(const TSQLQualifiedName *databaseName)
{
    m_container->LoadMetadata(m_metadataFilter.get(), databaseName);
    RefreshDataSources(m_query);
}

// Covers the union members of this sub-query and then recurses into its child sub-queries. The
// nested BeginUpdate calls only raise the count, so the whole walk ends as one update of the
// outermost call.
void TztQueryBuilder::RefreshDataSources(TztSubQuery *subQuery)
{
    BeginUpdate();
    try {
        for (int i = 0; i < subQuery->UnionSubQueryCount(); ++i) {
            // The sources are gathered before the first refresh, so the loop does not walk the
            // group tree while RefreshFields is at work.
            std::vector<TztDatasource *> sources;
            subQuery->GetUnionSubQuery(i)->RootGroup()->CollectDatasources(sources);
            for (TztDatasource *ds : sources)
                ds->RefreshFields();
        }
        for (int i = 0; i < subQuery->ChildSubQueryCount(); ++i)
            RefreshDataSources(subQuery->GetChildSubQuery(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Picks the host's filter handler by the object's kind. Objects stay visible when their kind has
// no handler assigned or is not one of the four tested; a handler hides an object by setting the
// flag to false. An object without a full name is passed with an empty string.
void TztQueryBuilder::FilterMetadataObject(TztMetadataContainer *, TztMetadataObject *object,
                                           bool &visible)
{
    visible = true;
    std::function<void(TztQueryBuilder *, const QString &, bool &)> *handler = nullptr;
    if (dynamic_cast<TztMetadataTable *>(object))
        handler = &OnFilterTable;
    else if (dynamic_cast<TztMetadataView *>(object))
        handler = &OnFilterView;
    else if (dynamic_cast<TztMetadataProcedure *>(object))
        handler = &OnFilterProcedure;
    else if (dynamic_cast<TztMetadataSynonym *>(object))
        handler = &OnFilterSynonym;
    if (handler && *handler)
        (*handler)(this, object->FullName() ? object->FullName()->GetSQL() : QString(), visible);
}

// Marks just the statistics as out of date; the cached statement and the parameters are kept.
void TztQueryBuilder::MetadataChanged(TztObject *)
{
    m_statistics->Invalidate();
}

void TztQueryBuilder::SetOnObjectMetadataLoading(
    std::function<void(TztMetadataContainer *, TztMetadataObject *)> handler)
{
    m_container->OnObjectMetadataLoading = std::move(handler);
}

void TztQueryBuilder::SetOnObjectMetadataLoaded(
    std::function<void(TztMetadataContainer *, TztMetadataObject *)> handler)
{
    m_container->OnObjectMetadataLoaded = std::move(handler);
}

bool TztQueryBuilder::IsTable(const TSQLQualifiedName *name) const
{
    return name && m_container->FindTable(name);
}

bool TztQueryBuilder::IsView(const TSQLQualifiedName *name) const
{
    return name && m_container->FindView(name);
}

bool TztQueryBuilder::IsProcedure(const TSQLQualifiedName *name) const
{
    return name && m_container->FindProcedure(name);
}

// ---- SQL in and out -------------------------------------------------------------------------

bool TztQueryBuilder::IsQueryText(const QString &text)
{
    // The text is judged by tokens of the current dialect, so without a provider there is no
    // scanner to ask and the call raises.
    TztBaseSyntaxProvider *provider = SyntaxProvider();
    if (!provider)
        throw NoSyntaxProvider();
    std::unique_ptr<TztBaseScanner> scanner(provider->CreateScanner());
    scanner->Scan(text);
    const int count = scanner->GetTokenCount();
    // Opening brackets are passed over, so "((SELECT 1))" is judged by its SELECT. Blank text, or
    // text made up of opening brackets alone, runs to the end and is no query.
    int i = 0;
    while (i < count && scanner->GetToken(i).Text == QLatin1String("("))
        ++i;
    if (i >= count)
        return false;
    const QString first = scanner->GetToken(i).Text.toUpper();
    if (first == QLatin1String("SELECT"))
        return true;
    if (first != QLatin1String("WITH"))
        return false;
    // WITH can also introduce a data-changing statement, so its first word does not settle the
    // matter: "WITH x AS (SELECT 1) INSERT ..." is turned down by the INSERT found further on.
    for (int k = 0; k < count; ++k) {
        const QString word = scanner->GetToken(k).Text.toUpper();
        if (word == QLatin1String("INSERT") || word == QLatin1String("UPDATE"))
            return false;
    }
    return true;
}

// Counts SELECT blocks at whatever depth they stand, so union members and nested sub-queries add
// to the same total. A statement exactly at the limit passes: with a limit of 100, 100 blocks are
// accepted and 101 raise. The error type is the one ParseSQL catches, so the host is told in the
// same way as for a syntax error.
void TztQueryBuilder::CheckViewBlockLimit(TSQLSelectStatement *statement) const
{
    TastNodeList nodes;
    CollectDescendants(statement, nodes);
    const auto blocks = std::count_if(nodes.begin(), nodes.end(), [](TastNodeBase *node) {
        return dynamic_cast<TSQLSubQuerySelectExpression *>(node) != nullptr;
    });
    if (blocks <= ViewBlockLimit)
        return;
    throw EztSQLError(
        QBFormat(QBText(QStringLiteral("ztQBTooManyBlocksToDraw"),
                        QStringLiteral("The query has %d SELECT blocks, more than the %d the "
                                       "design view draws. The text is kept as typed: see or "
                                       "change it as SQL text.")),
                 {QString::number(blocks), QString::number(ViewBlockLimit)}),
        nullptr);
}

// Parses text into a statement that is already bound and that the caller owns. Null comes back
// just when an SQL error was handed to OnSQLError; without that handler the error is thrown on. A
// missing syntax provider raises outside the try block and so does not reach the handler.
TSQLSelectStatement *TztQueryBuilder::ParseSQL(const QString &text)
{
    if (!SyntaxProvider())
        throw NoSyntaxProvider();
    // Declared outside the try block so that the catch can free the statement before the host's
    // handler runs.
    TastPtr<TSQLSelectStatement> result;
    try {
        if (!text.trimmed().isEmpty())
            result.reset(m_context->ParseSelectStatement(text));
        // Checked straight after parsing, which spares an oversized statement the binding work.
        // Without a view nothing is drawn, and a limit of zero or less turns the check off.
        if (result && m_view && ViewBlockLimit > 0)
            CheckViewBlockLimit(result.get());
        // Blank text still has to give a loadable statement, so one block with an empty select
        // list and an empty FROM clause is built by hand.
        if (!result) {
            TztBaseSQLContext *c = m_context.get();
            result.reset(new TSQLSelectStatement(c));
            auto *block = new TSQLSubQuerySelectExpression(c);
            block->SelectItems = new TSQLSelectItems(c);
            block->FromClause = new TSQLFromClause(c);
            result->Add(block);
        }
        ProcessNodeTree(result.get());
        // Both scopes are empty because a top-level statement has no outer WITH items or sources
        // to refer to. The unknown-object check below reads the bindings and therefore has to come
        // after this call.
        result->PrepareAndFixup({}, {});
        if (ParsingErrorOnUnknownObjects) {
            TastNodeList nodes;
            CollectDescendants(result.get(), nodes);
            for (TastNodeBase *node : nodes) {
                auto *object = dynamic_cast<TSQLFromObject *>(node);
                // A source passes when it has no name to look up, when metadata was found for it,
                // or when its name refers to a WITH item. The first one left over raises, and the
                // catch below treats it like a parsing error.
                if (!object || !object->SourceName || object->GetMetadataObject()
                    || object->WithItem)
                    continue;
                const QString name = GetNodeSQL(object->SourceName, m_context->SQLBuilderDefault());
                throw EztSQLError::CreateForTokenText(
                    QBFormat(QBText(QStringLiteral("ztQBUnknownObjectName"),
                                    QStringLiteral("Unknown object name: \"%s\"")),
                             {name}),
                    name);
            }
        }
    } catch (const EztSQLError &error) {
        result.reset();
        if (!OnSQLError)
            throw;
        TztPos position = error.ErrorPos();
        OnSQLError(this, text, QString::fromUtf8(error.what()), error.TokenText(), position);
        return nullptr;
    }
    return result.release();
}

// Loads new text into the model. It may end early in four ways: the text is put to sleep, it is
// blank and the model is empty, the parse error went to the host, or the text says what the model
// already says.
void TztQueryBuilder::SetSQL(const QString &text)
{
    // Text that is not a SELECT is not parsed in sleep mode, just stored. The state is switched
    // before the text is set, so the reset inside SetSleepText already runs as a sleeping one.
    if (AllowSleepMode && !text.trimmed().isEmpty() && !IsQueryText(text)) {
        SetSleeping(true);
        SetSleepText(text);
        return;
    }
    SetSleeping(false);
    if (text.trimmed().isEmpty() && IsEmptySelect(GetSelectStatement()))
        return;   // blank text on an empty model: nothing changes
    // Parsed before the model is touched, so text with an error leaves the current query in place.
    TastPtr<TSQLSelectStatement> statement(ParseSQL(text));
    if (!statement)
        return;
    // Both sides are written by the same builder and compared as SQL, not as typed. Text that
    // comes out the same leaves the model and its controls alone instead of building them anew.
    TSQLBuilder *expanded = m_context->SQLBuilderExpanded();
    const QString current = m_query->GetSQLText(expanded);
    const QString fresh = GetNodeSQL(statement.get(), expanded);
    if (fresh == current)
        return;
    BeginUpdate();
    try {
        ClearQuery();
        // The query takes the statement over, hence the release. Clearing and loading share one
        // update, so listeners do not meet the empty state in between.
        m_query->LoadFromStatement(statement.release());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // Clearing may have queued fewer controls than FreeControlLater needs before it posts by
    // itself, so the rest are sent off here.
    PostFreeDeferred();
}

QString TztQueryBuilder::GetSQL()
{
    // While asleep the model is empty and the kept text is the answer, returned just as it was
    // set.
    if (m_sleeping)
        return m_sleepText;
    // The emptiness test reads the model's own (cached) statement: rebuilding, binding and
    // summarising a copy is the work of GetSelectStatement, which only a reader of the
    // statement, its statistics or its parameters needs.
    auto *statement = static_cast<TSQLSelectStatement *>(m_query->GetAST());
    if (IsEmptySelect(statement))
        return QString();
    // The same builder that SetSQL compares with; an empty model was answered above with an empty
    // string instead of a bare SELECT.
    return m_query->GetSQLText(m_context->SQLBuilderExpanded());
}

// Builds the bound copy on first use. The builder keeps ownership, and the pointer is good only
// until the next reported change, when DropCachedStatement frees it.
TSQLSelectStatement *TztQueryBuilder::GetSelectStatement()
{
    if (!m_cachedStatement)
        RebuildStatement();
    return m_cachedStatement.get();
}

// Makes a copy of the model's tree, binds it on its own and fills the statistics and parameters
// from it, so the model's nodes are not disturbed by that work.
void TztQueryBuilder::RebuildStatement()
{
    // The old copy goes first, so a failure while copying leaves an empty cache and not a stale
    // one.
    m_cachedStatement.reset();
    m_cachedStatement.reset(static_cast<TSQLSelectStatement *>(m_query->GetASTCopy()));
    if (!m_cachedStatement)
        return;
    m_cachedStatement->DetachFromSources(true);
    m_cachedStatement->PrepareAndFixup({}, {});
    ResetNodeStatistics(m_cachedStatement.get());
    // Passes are repeated until one returns 0. The reset before the loop is needed so that they
    // start from clean nodes, and the two refreshes after it read the finished result.
    while (m_cachedStatement->GatherStatisticsRecursive() != 0) {
    }
    m_statistics->Refresh(m_cachedStatement.get());
    m_parameters->Refresh(m_cachedStatement.get());
}

// The statistics and parameters were filled from the statement being freed, so they are
// invalidated along with it and filled again by the next RebuildStatement.
void TztQueryBuilder::DropCachedStatement()
{
    m_cachedStatement.reset();
    m_statistics->Invalidate();
    m_parameters->Invalidate();
}

// ---- changes ------------------------------------------------------------------------------

void TztQueryBuilder::BeginUpdate()
{
    // Calls may nest, and the query's own count moves with this one. Each call needs its
    // EndUpdate, which is why the callers here pair them in their catch blocks as well.
    ++m_updateCount;
    if (m_query)
        m_query->BeginUpdate();
}

void TztQueryBuilder::EndUpdate()
{
    // Lowered before the query's EndUpdate, so that code run from there already sees the smaller
    // count.
    --m_updateCount;
    if (m_query)
        m_query->EndUpdate();
}

// The central report of a change. It first settles whether a sleeping builder may wake, then drops
// what was derived from the old query, and only after that calls out, so the view and the handlers
// read the new state.
void TztQueryBuilder::QueryChanged()
{
    if (m_destroying || !m_query || !m_statistics)
        return;
    bool allow = true;
    // The host is asked only when something other than the builder's own reset has changed a
    // sleeping model.
    if (m_sleeping && !m_internalReset && OnWakeQuery)
        OnWakeQuery(this, allow);
    if (!allow) {
        // On refusal the change is already in the model, which must be emptied again. This is
        // queued because the present update is still unwinding, and the state is tested again as
        // the handler may have altered it.
        if (m_sleeping)
            QMetaObject::invokeMethod(
                this, [this] { ResetWhileSleeping(); }, Qt::QueuedConnection);
        return;
    }
    // An accepted change ends the sleep, while an internal reset leaves the state and its text
    // alone.
    if (!m_internalReset)
        SetSleeping(false);
    // SetSleepText compares this counter to learn whether its reset has been reported.
    ++m_queryChangedReports;
    DropCachedStatement();
    if (m_controlsCreated && m_view)
        m_view->RebuildStructureTree();
    if (OnSQLUpdated)
        OnSQLUpdated(this);
    // A copy is walked, since a builder may detach itself during its call.
    for (TztBaseSQLBuilder *builder : std::vector<TztBaseSQLBuilder *>(m_sqlBuilders))
        builder->QueryBuilderSQLUpdated();
    // Sends the event that ActiveSubQueryChanged held back during an update. With the main query
    // active it is sent on each report that gets this far, even without a switch.
    if (m_activeSubQueryChangePending || m_activeSubQuery == m_query)
        ActiveSubQueryChanged();
}

// A new syntax provider or a changed writing option alters the SQL of an unchanged model, so a
// context change is reported as a query change.
void TztQueryBuilder::ContextChanged(TztObject *)
{
    if (!m_destroying)
        QueryChanged();
}

// Empties the model after a refused wake-up. With the flag raised, the report at EndUpdate neither
// asks OnWakeQuery again nor ends the sleep, so the kept text survives.
void TztQueryBuilder::ResetWhileSleeping()
{
    m_internalReset = true;
    try {
        BeginUpdate();
        ResetQuery();
        EndUpdate();
    } catch (...) {
        m_internalReset = false;
        throw;
    }
    m_internalReset = false;
}

// Switches the state only; the model is left to the callers. The flag is set before the callbacks
// run, so they see the new state.
void TztQueryBuilder::SetSleeping(bool value)
{
    if (value == m_sleeping)
        return;
    m_sleeping = value;
    if (m_view)
        m_view->SleepingChanged();
    if (value) {
        if (OnSleep)
            OnSleep(this);
    } else {
        // Cleared before OnWake, so a handler reading the builder then finds no leftover text.
        m_sleepText.clear();
        if (OnWake)
            OnWake(this);
    }
}

void TztQueryBuilder::SetSleepText(const QString &text)
{
    if (text == m_sleepText)
        return;
    m_internalReset = true;
    // Lowers the flag on leaving the function, whether by return or by exception; left raised, it
    // would keep later edits from waking the builder.
    struct Reset
    {
        bool &Flag;
        ~Reset() { Flag = false; }
    } reset{m_internalReset};
    // The reset reports the change when the model held anything; an empty model is
    // reported here, so every new text is reported once.
    const int reports = m_queryChangedReports;
    BeginUpdate();
    try {
        ResetQuery();
        // Stored inside the update, so the report raised by EndUpdate already reads the new text.
        m_sleepText = text;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // The flag is still raised here, so this report does not wake the builder either.
    if (reports == m_queryChangedReports)
        QueryChanged();
}

void TztQueryBuilder::ClearQuery()
{
    m_query->Clear();
}

// Leaves the model with one empty SELECT block, so there is a member to edit. During destruction
// the block is left out, as it would be built only to be freed. Both steps share one update.
void TztQueryBuilder::ResetQuery()
{
    BeginUpdate();
    try {
        ClearQuery();
        if (!m_destroying)
            m_query->AddNewUnionSubQuery();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Tells the nodes of the whole model that a source is going away, so they can drop their
// references to it. The owners are walked from the main query down with an explicit stack.
void TztQueryBuilder::SourceRemoved(TSQLFromSource *source)
{
    std::vector<TztQueryBuilderControlOwner *> stack{m_query};
    while (!stack.empty()) {
        TztQueryBuilderControlOwner *object = stack.back();
        stack.pop_back();
        std::vector<TastNodeBase *> nodes;
        object->CollectOwnedNodes(nodes);
        for (TastNodeBase *node : nodes) {
            // The node itself is told separately, because the walk that follows covers just its
            // descendants.
            node->SourceRemoved(source);
            ForEachDescendant(
                node,
                [](void *data, TastNodeBase *n) {
                    n->SourceRemoved(static_cast<TSQLFromSource *>(data));
                },
                source);
        }
        // A cached tree could still refer to the source, so it is dropped and written anew on
        // demand.
        object->FreeCachedAST();
        for (int i = 0; i < object->ChildCount(); ++i)
            stack.push_back(object->GetChild(i));
    }
}

// ---- sub-queries ------------------------------------------------------------------------------

void TztQueryBuilder::AddSubQuery(TztSubQuery *subQuery)
{
    m_subQueries.push_back(subQuery);
}

void TztQueryBuilder::RemoveSubQuery(TztSubQuery *subQuery)
{
    m_subQueries.erase(std::remove(m_subQueries.begin(), m_subQueries.end(), subQuery),
                       m_subQueries.end());
}

// Switches the active sub-query and watches the new one, so that its freeing does not leave a
// dangling pointer. The main query is left unwatched since the builder owns it until its own end.
// Null is accepted and simply activates nothing.
void TztQueryBuilder::SetActiveSubQuery(TztSubQuery *subQuery)
{
    if (subQuery == m_activeSubQuery)
        return;
    const TztMethod watch = MakeMethod<TztQueryBuilder, &TztQueryBuilder::ActiveSubQueryFreed>(this);
    // Must happen before the pointer is overwritten, since the handler is registered with the old
    // sub-query.
    if (m_activeSubQuery && m_activeSubQuery != m_query)
        m_activeSubQuery->FreeNotification().RemoveHandler(m_activeSubQueryHandler, watch);
    m_activeSubQuery = subQuery;
    if (m_controlsCreated && subQuery) {
        if (auto *tab = dynamic_cast<IztSubQueryControl *>(subQuery->GetControl(0)))
            tab->ActivateTab();
        if (subQuery->ActiveUnionSubQuery())
            subQuery->ShowActiveUnionSubQuery();
    }
    if (subQuery && subQuery != m_query)
        m_activeSubQueryHandler = subQuery->FreeNotification().AddHandler(watch);
    SelectInStructureTree(subQuery);
    ActiveSubQueryChanged();
}

// Falls back to the main query when the active sub-query is freed. No new watch is added, because
// the main query is not watched, and during destruction the host is not told.
void TztQueryBuilder::ActiveSubQueryFreed(TztObject *sender)
{
    if (sender != m_activeSubQuery)
        return;
    m_activeSubQuery = m_query;
    if (!m_destroying)
        ActiveSubQueryChanged();
}

// Inside an update the event is only remembered, so several switches give one pending event, which
// QueryChanged sends later.
void TztQueryBuilder::ActiveSubQueryChanged()
{
    if (IsUpdating()) {
        m_activeSubQueryChangePending = true;
        return;
    }
    DoActiveSubQueryChanged();
}

void TztQueryBuilder::DoActiveSubQueryChanged()
{
    // Cleared before the handler runs, so a switch the handler makes inside an update can set it
    // again.
    m_activeSubQueryChangePending = false;
    if (OnActiveSubQueryChanged)
        OnActiveSubQueryChanged(this);
}

void TztQueryBuilder::SelectInStructureTree(TztQueryBuilderControlOwner *object)
{
    // The options are tested for null because the constructor creates them after the query.
    if (m_controlsCreated && m_view && m_treeOptions && m_treeOptions->TreeVisible())
        m_view->SelectInStructureTree(object);
}

// ---- controls -----------------------------------------------------------------------------------

void TztQueryBuilder::CreateControls()
{
    if (m_controlsCreated)
        return;
    if (OnBeforeCreateControls)
        OnBeforeCreateControls(this);
    // Set before the controls are built, so code reached from their creation that tests it, such
    // as SetActiveSubQuery, treats them as present.
    m_controlsCreated = true;
    m_query->CreateControls();
    // A sub-query made active before the controls existed could not have its tab activated then,
    // so this is made up for here.
    if (m_activeSubQuery)
        if (auto *tab = dynamic_cast<IztSubQueryControl *>(m_activeSubQuery->GetControl(0)))
            tab->ActivateTab();
    ApplyAppearance();
    if (OnAfterCreateControls)
        OnAfterCreateControls(this);
}

void TztQueryBuilder::DestroyControls()
{
    if (!m_controlsCreated)
        return;
    if (OnBeforeDestroyControls)
        OnBeforeDestroyControls(this);
    if (m_query)
        m_query->DestroyControls();
    m_controlsCreated = false;
    if (OnAfterDestroyControls)
        OnAfterDestroyControls(this);
    // The destructor empties the queue itself, so nothing is posted for it.
    if (!m_destroying)
        PostFreeDeferred();
}

// Puts off the deletion, since a control may be given up from within its own event handler. The
// entries are QPointers and turn null if the control's Qt parent deletes it first. The 17th
// waiting control triggers a posted flush; smaller numbers wait for SetSQL, DestroyControls or the
// destructor.
void TztQueryBuilder::FreeControlLater(QObject *control)
{
    if (!control)
        return;
    m_deferredFree.emplace_back(control);
    if (!m_destroying && m_deferredFree.size() > 16)
        PostFreeDeferred();
}

// Keeps at most one queued call outstanding; controls added before it runs are freed by that same
// call.
void TztQueryBuilder::PostFreeDeferred()
{
    if (m_freePosted || m_deferredFree.empty())
        return;
    m_freePosted = true;
    QMetaObject::invokeMethod(this, [this] { FreeDeferredControls(); }, Qt::QueuedConnection);
}

// The flag is lowered and the list swapped out before the first deletion, so a control whose
// destructor queues others adds them to a fresh list and can post again. Entries already deleted
// elsewhere are null, and deleting null does nothing.
void TztQueryBuilder::FreeDeferredControls()
{
    m_freePosted = false;
    std::vector<QPointer<QObject>> controls;
    controls.swap(m_deferredFree);
    for (QPointer<QObject> &control : controls)
        delete control.data();
}

void TztQueryBuilder::ApplyAppearance()
{
    if (m_controlsCreated && m_view)
        m_view->ApplyAppearance();
}

void TztQueryBuilder::Refresh()
{
    ApplyAppearance();
}

void TztQueryBuilder::ShowAddObjectForm(TztUnionSubQuery *unionSubQuery)
{
    if (m_dialogFactory)
        m_dialogFactory->ShowAddObjectDialog(this, unionSubQuery);
}

// A builder listed twice would be told twice of a change, so a repeated call is ignored. The list
// does not own its entries; the destructor just detaches them.
void TztQueryBuilder::AddSQLBuilder(TztBaseSQLBuilder *builder)
{
    if (std::find(m_sqlBuilders.begin(), m_sqlBuilders.end(), builder) == m_sqlBuilders.end())
        m_sqlBuilders.push_back(builder);
}

void TztQueryBuilder::RemoveSQLBuilder(TztBaseSQLBuilder *builder)
{
    m_sqlBuilders.erase(std::remove(m_sqlBuilders.begin(), m_sqlBuilders.end(), builder),
                        m_sqlBuilders.end());
}

// ---- event raisers ----------------------------------------------------------------------------------

void TztQueryBuilder::ValidatePopupMenu(TztQueryBuilderControlOwner *owner, QObject *forControl)
{
    if (OnValidatePopupMenu)
        OnValidatePopupMenu(this, owner, forControl, &m_popupMenu);
}

// The handler edits a copy of the caption; without a handler the caption comes back unchanged.
QString TztQueryBuilder::DoGetTabHeaderText(TztSubQuery *subQuery, const QString &caption)
{
    QString text = caption;
    if (OnGetTabHeaderText)
        OnGetTabHeaderText(this, subQuery, text);
    return text;
}

void TztQueryBuilder::DoCustomizeDatasourceFieldsList(TztDatasource *datasource,
                                                      TztMetadataFieldsList *fields)
{
    if (OnCustomizeDatasourceFieldsList)
        OnCustomizeDatasourceFieldsList(this, datasource, fields);
}

// Asks the host before a field is added. Without a handler the answer is yes, and it is up to the
// caller to act on a no.
bool TztQueryBuilder::DoDatasourceFieldAdding(TztDatasource *datasource, TztMetadataField *field)
{
    bool allow = true;
    if (OnDatasourceFieldAdding)
        OnDatasourceFieldAdding(this, datasource->UnionSubQuery(), datasource, field, allow);
    return allow;
}

void TztQueryBuilder::DoDatasourceFieldAdded(TztDatasource *datasource, TztMetadataField *field,
                                             TztSelectItem *item)
{
    if (OnDatasourceFieldAdded)
        OnDatasourceFieldAdded(this, datasource->UnionSubQuery(), datasource, field, item);
}

bool TztQueryBuilder::DoDatasourceFieldRemoving(TztDatasource *datasource,
                                                TztMetadataField *field)
{
    bool allow = true;
    if (OnDatasourceFieldRemoving)
        OnDatasourceFieldRemoving(this, datasource->UnionSubQuery(), datasource, field, allow);
    return allow;
}

void TztQueryBuilder::DoDatasourceFieldRemoved(TztDatasource *datasource, TztMetadataField *field)
{
    if (OnDatasourceFieldRemoved)
        OnDatasourceFieldRemoved(this, datasource->UnionSubQuery(), datasource, field);
}

// ---- behaviour settings ----------------------------------------------------------------------------

void TztQueryBuilder::ChangeBuildersKeepingQuery(const std::function<void()> &change)
{
    if (m_sleeping) {
        // A sleeping control keeps its text and its sleep.
        m_internalReset = true;
        struct Reset
        {
            bool &Flag;
            ~Reset() { Flag = false; }
        } reset{m_internalReset};
        change();
        ResetQuery();
        return;
    }
    // The text is loaded again after the reset: a changed writing option must not lose the
    // user's query.
    const QString text = GetSQL();
    // The text was read under the old settings, so it has to be fetched before this call and
    // parsed after it.
    change();
    // The reset is also what makes the reload happen: with the old query still in place, SetSQL
    // could find the same SQL on both sides and return early. For an empty text the reset model is
    // already the result.
    ResetQuery();
    if (!text.isEmpty())
        SetSQL(text);
}

void TztQueryBuilder::SetCanReorderDatasources(bool value)
{
    if (value == m_canReorderDatasources)
        return;
    // The value changes between reading the text and loading it, so the data sources are built
    // again under the new setting.
    ChangeBuildersKeepingQuery([&] { m_canReorderDatasources = value; });
}

void TztQueryBuilder::SetGridSize(int value)
{
    // Kept within 0 to 100: 150 is stored as 100 and -5 as 0.
    m_gridSize = std::clamp(value, 0, 100);
}

void TztQueryBuilder::SetUnionNavBarPos(TztUnionNavBarPosition value)
{
    if (value == m_unionNavBarPos)
        return;
    m_unionNavBarPos = value;
    Refresh();
}

void TztQueryBuilder::SetColumnsPaneVisible(bool value)
{
    if (value == m_columnsPaneVisible)
        return;
    m_columnsPaneVisible = value;
    Refresh();
}

// Heights under 60 become 0, and the rest are capped at three quarters of Height: with Height 400
// the cap is 400 * 6 / 8 = 300, so 350 is stored as 300 and 40 as 0. Both limits are applied
// before the comparison, so a request that ends at the current value causes no refresh.
void TztQueryBuilder::SetDefColumnsPaneHeight(int value)
{
    if (value < 60)
        value = 0;
    value = std::min(value, Height * 6 / 8);
    if (value == m_defColumnsPaneHeight)
        return;
    m_defColumnsPaneHeight = value;
    Refresh();
}

// The width is kept in the select-list options, so this property and that object cannot disagree.
int TztQueryBuilder::ColumnWidthExpression() const
{
    return m_selectListOptions->ExpressionColumnWidth();
}

void TztQueryBuilder::SetColumnWidthExpression(int value)
{
    m_selectListOptions->SetExpressionColumnWidth(value);
}

void TztQueryBuilder::SetUseTableIcons(bool value)
{
    if (value == m_useTableIcons)
        return;
    m_useTableIcons = value;
    Refresh();
}

void TztQueryBuilder::SetDefaultTableWidth(int value)
{
    if (value == m_defaultTableWidth)
        return;
    m_defaultTableWidth = value;
    Refresh();
}

void TztQueryBuilder::SetMaxTableHeight(int value)
{
    m_maxTableHeight = std::max(value, 0);
}

void TztQueryBuilder::SetTableChecksCountInCaption(bool value)
{
    if (value == m_tableChecksCountInCaption)
        return;
    m_tableChecksCountInCaption = value;
    Refresh();
}

// ---- SQL text options --------------------------------------------------------------------------------

bool TztQueryBuilder::UseAltNames() const
{
    return m_context->SQLBuilderDefault()->UseAltNames();
}

void TztQueryBuilder::SetUseAltNames(bool value)
{
    if (value == UseAltNames())
        return;
    // The two expanded builders are left out, and GetSQL writes with one of them, so this setting
    // is not applied to the text it returns. The four changes share one context update.
    InContextUpdate(m_context.get(), [&] {
        for (TSQLBuilder *b : {static_cast<TSQLBuilder *>(m_context->SQLBuilderDefault()),
                               static_cast<TSQLBuilder *>(m_context->SQLBuilderQuoteAll()),
                               static_cast<TSQLBuilder *>(m_context->SQLBuilderQuoteNone()),
                               static_cast<TSQLBuilder *>(m_context->SQLBuilderDisplay())})
            b->SetUseAltNames(value);
    });
    if (m_controlsCreated && m_view)
        m_view->RebuildMetadataTree(true);
    ApplyAppearance();
}

bool TztQueryBuilder::QuoteAllIdentifiers() const
{
    return m_context->SQLBuilderDefault()->QuoteIdentifiers() == icAll;
}

void TztQueryBuilder::SetQuoteAllIdentifiers(bool value)
{
    if (value == QuoteAllIdentifiers())
        return;
    // The context update closes inside the change step, so its notification comes before the model
    // is reset and the text loaded again. Only the default and expanded builders are switched; the
    // others keep their own quoting mode.
    ChangeBuildersKeepingQuery([&] {
        InContextUpdate(m_context.get(), [&] {
            m_context->SQLBuilderDefault()->SetQuoteIdentifiers(value ? icAll : icIfNeed);
            m_context->SQLBuilderExpanded()->SetQuoteIdentifiers(value ? icAll : icIfNeed);
        });
    });
}

namespace {

// Options set through this list have the same value in the six builders, which is why their
// getters can read the default one alone.
std::vector<TSQLBuilder *> AllBuilders(TztBaseSQLContext *c)
{
    return {c->SQLBuilderDefault(),  c->SQLBuilderQuoteAll(),
            c->SQLBuilderQuoteNone(), c->SQLBuilderExpanded(),
            c->SQLBuilderExpandedQuoteNone(), c->SQLBuilderDisplay()};
}

} // namespace

TztObjectPrefixSkipping TztQueryBuilder::ObjectPrefixSkipping() const
{
    return m_context->SQLBuilderDefault()->ObjectPrefixSkipping();
}

void TztQueryBuilder::SetObjectPrefixSkipping(TztObjectPrefixSkipping value)
{
    if (value == ObjectPrefixSkipping())
        return;
    ChangeBuildersKeepingQuery([&] {
        InContextUpdate(m_context.get(), [&] {
            for (TSQLBuilder *b : AllBuilders(m_context.get()))
                b->SetObjectPrefixSkipping(value);
        });
    });
}

TztSkipKeywordMode TztQueryBuilder::OuterKeywordInLinks() const
{
    return m_context->SQLBuilderDefault()->OuterKeywordInLinks();
}

void TztQueryBuilder::SetOuterKeywordInLinks(TztSkipKeywordMode value)
{
    // Changes only how joins are written, so the model is not reloaded as it is for the prefix
    // option.
    InContextUpdate(m_context.get(), [&] {
        for (TSQLBuilder *b : AllBuilders(m_context.get()))
            b->SetOuterKeywordInLinks(value);
    });
}

TztSkipKeywordMode TztQueryBuilder::InnerKeywordInLinks() const
{
    return m_context->SQLBuilderDefault()->InnerKeywordInLinks();
}

void TztQueryBuilder::SetInnerKeywordInLinks(TztSkipKeywordMode value)
{
    InContextUpdate(m_context.get(), [&] {
        for (TSQLBuilder *b : AllBuilders(m_context.get()))
            b->SetInnerKeywordInLinks(value);
    });
}

TztSkipKeywordMode TztQueryBuilder::AsKeywordInExpressionAlias() const
{
    return m_context->SQLBuilderDefault()->AsKeywordInExpressionAlias();
}

void TztQueryBuilder::SetAsKeywordInExpressionAlias(TztSkipKeywordMode value)
{
    // The expanded builders are in the list as well, so text from GetSQL is written with this
    // setting too.
    InContextUpdate(m_context.get(), [&] {
        for (TSQLBuilder *b : AllBuilders(m_context.get()))
            b->SetAsKeywordInExpressionAlias(value);
    });
}

TztSkipKeywordMode TztQueryBuilder::AsKeywordInObjectAlias() const
{
    return m_context->SQLBuilderDefault()->AsKeywordInObjectAlias();
}

void TztQueryBuilder::SetAsKeywordInObjectAlias(TztSkipKeywordMode value)
{
    InContextUpdate(m_context.get(), [&] {
        for (TSQLBuilder *b : AllBuilders(m_context.get()))
            b->SetAsKeywordInObjectAlias(value);
    });
}

// ---- appearance --------------------------------------------------------------------------------------

#define QB_REFRESH_SETTER(Name, Type, Member)                                                \
    void TztQueryBuilder::Set##Name(Type value)                                              \
    {                                                                                        \
        if (value == Member)                                                                 \
            return;                                                                          \
        Member = value;                                                                      \
        Refresh();                                                                           \
    }

// These setters store a differing value and refresh the appearance, leaving the query and its SQL
// alone. For BkImage the comparison is QImage's own, which looks at the contents and may take time
// with large pictures.
QB_REFRESH_SETTER(BorderWidth, int, m_borderWidth)
QB_REFRESH_SETTER(BorderStyle, TztBorderStyle, m_borderStyle)
QB_REFRESH_SETTER(BorderColor, const QColor &, m_borderColor)
QB_REFRESH_SETTER(SplitterHeight, int, m_splitterHeight)
QB_REFRESH_SETTER(TreeSplitterWidth, int, m_treeSplitterWidth)
QB_REFRESH_SETTER(TableColor, const QColor &, m_tableColor)
QB_REFRESH_SETTER(TableFont, const QFont &, m_tableFont)
QB_REFRESH_SETTER(BkImage, const QImage &, m_bkImage)
QB_REFRESH_SETTER(BkImagePos, TztBkImagePos, m_bkImagePos)
QB_REFRESH_SETTER(BkImageDarkness, TztBkImageDarkness, m_bkImageDarkness)
QB_REFRESH_SETTER(BkColor, const QColor &, m_bkColor)
QB_REFRESH_SETTER(TabHotTrack, bool, m_tabHotTrack)
QB_REFRESH_SETTER(TabStyle, TztTabStyle, m_tabStyle)
QB_REFRESH_SETTER(SubqueriesTabColor, const QColor &, m_subqueriesTabColor)
QB_REFRESH_SETTER(TreeFont, const QFont &, m_treeFont)
QB_REFRESH_SETTER(GridFont, const QFont &, m_gridFont)
QB_REFRESH_SETTER(GridColor, const QColor &, m_gridColor)

#undef QB_REFRESH_SETTER

// ---- option objects ----------------------------------------------------------------------------------

void TztQueryBuilder::SetAddObjectFormOptions(const TztAddObjectFormOptions *value)
{
    // The values are copied, so the caller keeps its object; null and the builder's own object are
    // ignored. The setters that follow, down to SetLinkOptions, keep the same rule.
    if (value && value != m_addObjectFormOptions.get())
        m_addObjectFormOptions->Assign(value);
}

void TztQueryBuilder::SetTreeOptions(const TztTreeOptions *value)
{
    if (value && value != m_treeOptions.get())
        m_treeOptions->Assign(value);
}

void TztQueryBuilder::SetTreeOptionsMetadata(const TztMetadataTreeOptions *value)
{
    if (value && value != m_treeOptionsMetadata.get())
        m_treeOptionsMetadata->Assign(value);
}

void TztQueryBuilder::SetSelectListOptions(const TztSelectListOptions *value)
{
    if (value && value != m_selectListOptions.get())
        m_selectListOptions->Assign(value);
}

void TztQueryBuilder::SetFieldsListOptions(const TztFieldsListOptions *value)
{
    if (value && value != m_fieldsListOptions.get())
        m_fieldsListOptions->Assign(value);
}

void TztQueryBuilder::SetLinkOptions(const TztLinkOptions *value)
{
    if (value && value != m_linkOptions.get())
        m_linkOptions->Assign(value);
}

// ---- link painter -------------------------------------------------------------------------------------

void TztQueryBuilder::SetLinkPainter(TztQueryBuilderLinkPainter *painter)
{
    // Unlike the option setters this one takes the object over. The test is essential: resetting
    // the pointer to the painter it already holds would delete that painter and keep its address.
    if (painter == m_linkPainter.get())
        return;
    m_linkPainter.reset(painter);
    ApplyAppearance();
}

QString TztQueryBuilder::LinkPainterClassName() const
{
    return m_linkPainter ? m_linkPainter->ClassName() : QString();
}

void TztQueryBuilder::SetLinkPainterClassName(const QString &name)
{
    // The old painter is freed before the new one is created, so two do not exist for this builder
    // at once.
    m_linkPainter.reset();
    m_linkPainter.reset(GetLinkPainters()->CreatePainter(name, this));
    ApplyAppearance();
}

} // namespace Qb
