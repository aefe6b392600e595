/*
 * Turns the sources of a FROM clause into SQL text and finds out which columns each source offers.
 * A group holds the sources in order and writes each one between the join kind and the join
 * condition stored on that same source; the source then writes its own text followed by its alias.
 * Column loading fills the field list held by each source, taking columns already known from a
 * WITH item, a metadata object or a sub-query, or else sending a probe query built from the
 * source's own SQL. The builder's settings decide on quoting, alternate names, expansion of
 * virtual objects and optional keywords, so the same tree can give different text.
 */
#include "querybuilder/core/ztFromClause.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztStatistics.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

QB_NODE_IMPL(TSQLFromSource, TastNode)
QB_NODE_IMPL(TSQLFromObject, TSQLFromSource)
QB_NODE_IMPL(TSQLFromFunction, TSQLFromSource)
QB_NODE_IMPL(TSQLFromBuiltInFunction, TSQLFromFunction)
QB_NODE_IMPL(TSQLFromQuery, TSQLFromSource)
QB_NODE_IMPL(TSQLFromNodesList, TSQLFromSource)
QB_NODE_IMPL(TSQLFromGroup, TSQLFromSource)
QB_NODE_IMPL(TSQLFromClause, TSQLFromGroup)
QB_NODE_IMPL(TSQLJoinKind, TastNode)
QB_NODE_IMPL(TSQLJoinKindCross, TSQLJoinKind)
QB_NODE_IMPL(TSQLJoinKindInner, TSQLJoinKind)
QB_NODE_IMPL(TSQLJoinKindOuter, TSQLJoinKind)
QB_NODE_IMPL(TSQLJoinKindLeft, TSQLJoinKindOuter)
QB_NODE_IMPL(TSQLJoinKindRight, TSQLJoinKindOuter)
QB_NODE_IMPL(TSQLJoinKindFull, TSQLJoinKindOuter)
QB_NODE_IMPL(TSQLAliasObjectAlias, TastNode)
QB_NODE_IMPL(TSQLAliasExpression, TastNode)
QB_NODE_IMPL(TSQLAliasExpressionAlias, TSQLAliasExpression)
QB_NODE_IMPL(TSQLAliasEqualsExpression, TSQLAliasExpression)

void WriteAltName(TSQLBuilder *builder, TztBaseSQLContext *context, const QString &altName)
{
    TztBaseSyntaxProvider *provider = context->SyntaxProvider();
    // icNone writes the name bare and icAll quotes every name; the remaining modes quote only a
    // name the context does not accept as a plain identifier. Without a syntax provider there are
    // no quote characters to use, so the name also stays bare.
    const TztIdentQuotation mode = builder->QuoteIdentifiers();
    if (!provider || mode == icNone
        || (mode != icAll && context->IsPlainIdentifier(altName))) {
        builder->AddIdentifier(altName);
        return;
    }
    const QString close = provider->GetClosingQuote();
    QString body = altName;
    // A closing quote inside the name would end the identifier early, so it is doubled: with ] as
    // closing quote, a]b becomes a]]b before the outer quotes go on. The size test also keeps an
    // empty quote out of replace, which would insert text around every character.
    if (close.size() == 1)
        body.replace(close, close + close);
    builder->AddIdentifier(provider->GetOpeningQuote() + body + close);
}

TSQLFromSource *CloneFromSource(const TSQLFromSource *source, TztBaseSQLContext *context)
{
    return CloneAs(source, context);
}

namespace {

// A context without a metadata container counts as online, so the loaders still go on to their
// probe query.
bool WorkingOffline(TztBaseSQLContext *context)
{
    TztMetadataContainer *container = context->MetadataContainer();
    return container && container->WorkOffline();
}

// Accepts a null object. A true result guarantees that the object is not null, and callers
// dereference it on that basis.
bool UsesAltName(TSQLBuilder *builder, TztMetadataObject *object)
{
    return object && builder->UseAltNames() && !object->AltName().isEmpty();
}

/// Statistics of fields loaded for a source: the object (bound or by name) and each column.
void AddLoadedFieldStatistics(TztMetadataFieldsList *fields, TztMetadataObject *object,
                              const TSQLQualifiedName *name)
{
    // The object's own full name wins; the passed name serves only for a source with no bound
    // object.
    const TSQLQualifiedName *objectName = object ? object->FullName() : name;
    for (int i = 0; i < fields->GetCount(); ++i) {
        TztMetadataField *field = fields->GetField(i);
        // Columns are paired by position, so the list must be in the same order as the object's
        // fields. With three columns here and two on the object, the third is recorded with a null
        // original.
        TztMetadataField *original =
            object && i < object->GetFields()->GetCount() ? object->GetFields()->GetField(i)
                                                          : nullptr;
        field->ObjectStats()->AddObject(object, objectName);
        field->ColumnStats()->AddColumn(object, objectName, field->Name(), original);
    }
}

void WriteSeparatedList(TastNodeWithList *list, TSQLBuilder *builder,
                        TSQLBuilderSelectFormat *format)
{
    for (int i = 0; i < list->GetCount(); ++i) {
        if (i > 0) {
            builder->AddSymbol(QStringLiteral(","));
            builder->RequestSeparator(2);
        }
        list->GetItem(i)->WriteSQL(builder, format);
    }
}

// A missing list writes nothing at all, while a list that is present but empty still writes its
// parentheses.
void WriteColumnList(TastNodeWithList *list, TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (!list)
        return;
    builder->AddSymbol(QStringLiteral("("));
    builder->Indent(format->IndentInPart());
    WriteSeparatedList(list, builder, format);
    builder->Unindent();
    builder->AddSymbol(QStringLiteral(")"));
}

} // namespace

// ---- TSQLFromSource -----------------------------------------------------------------------

TSQLFromSource::TSQLFromSource(TztBaseSQLContext *context)
    : TastNode(context), m_fields(std::make_unique<TztMetadataFieldsList>(nullptr, context))
{
    AddField(JoinKind, &StaticClass);
    AddField(JoinCondition, &StaticClass);
    AddField(Alias, &StaticClass);
}

TSQLFromSource::~TSQLFromSource()
{
    m_metadataObject = nullptr;
}

// Returns the bound object only while the context's container still holds it. The stored pointer
// is merely looked up here, not followed, so a binding to an object that has left the container
// reads as null. Use this method rather than the member before touching the object.
TztMetadataObject *TSQLFromSource::GetMetadataObject() const
{
    if (!m_metadataObject)
        return nullptr;
    TztMetadataContainer *container = Context()->MetadataContainer();
    if (!container || !container->ContainsObject(m_metadataObject))
        return nullptr;
    return m_metadataObject;
}

TastTokenIdentifier *TSQLFromSource::AliasIdentifier() const
{
    return Alias && Alias->AliasName ? Alias->AliasName.Get() : nullptr;
}

// The result says whether the source can be named in a column reference. Here the source text
// stands in for a missing alias; functions and sub-queries override this and return false in that
// case.
bool TSQLFromSource::WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Alias)
        Alias->WriteNameSQL(builder, format);
    else
        BuildSourceSQL(builder, format);
    return true;
}

// Sources have no suffix by default; TSQLFromObject overrides this to write its database link.
void TSQLFromSource::WriteReferenceSuffix(TSQLBuilder *, TSQLBuilderSelectFormat *) {}

// A source that does not override this contributes no text, which makes ProbeFields stop before it
// queries.
void TSQLFromSource::BuildSourceSQL(TSQLBuilder *, TSQLBuilderSelectFormat *) {}

void TSQLFromSource::WriteAliasSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (!Alias)
        return;
    builder->RequestSeparator(3);
    Alias->WriteSQL(builder, format);
}

// Asks the server for the columns by wrapping the source's SQL in a probe query. Exceptions are
// not handled here; TSQLFromObject::LoadFields catches them for its own case.
void TSQLFromSource::ProbeFields()
{
    // The old columns go before any early return, so working offline or having no source text
    // leaves an empty list marked as not loaded, not the columns of an earlier state.
    InUpdateBracket(m_fields.get(), [&] { m_fields->Clear(); });
    m_fields->Loaded = false;
    if (WorkingOffline(Context()))
        return;
    const QString text = GetSourceSQL(Context()->SQLBuilderExpanded());
    if (text.isEmpty())
        return;
    TztBaseSyntaxProvider *provider = Context()->CheckedSyntaxProvider();
    Context()->LoadFieldsFromSQL(provider->GetColumnsProbeSQL(QString(), text), m_fields.get());
}

void TSQLFromSource::LoadFields(const std::vector<TSQLWithClauseItem *> &, const TztSourceList &)
{
    ProbeFields();
}

// A source without a join kind is joined by a comma, as in a, b.
void TSQLFromSource::WriteJoinKind(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (JoinKind)
        JoinKind->WriteSQL(builder, format);
    else
        builder->AddSymbol(QStringLiteral(","));
}

// Renders the source alone, without alias, column list or join parts, and returns the text.
// BeginBuild must be matched by EndBuild even when writing throws, because the builder is handed
// in by the caller and used again; hence the catch that ends the build and rethrows.
QString TSQLFromSource::GetSourceSQL(TSQLBuilder *builder)
{
    builder->BeginBuild();
    try {
        BuildSourceSQL(builder, builder->MainQueryFormat());
    } catch (...) {
        builder->EndBuild();
        throw;
    }
    builder->EndBuild();
    return builder->Text();
}

namespace {
// Kept per thread, so skipping fields during a copy on one thread does not affect copies running
// on another.
thread_local bool t_skipFieldsOnCopy = false;
}

// Remembers the previous value instead of assuming false, so scopes can nest: the inner one
// restores true and the outermost restores false. The scope must end on the thread that opened it.
TSQLFromSourceFieldsSkipScope::TSQLFromSourceFieldsSkipScope() : m_saved(t_skipFieldsOnCopy)
{
    t_skipFieldsOnCopy = true;
}

TSQLFromSourceFieldsSkipScope::~TSQLFromSourceFieldsSkipScope()
{
    t_skipFieldsOnCopy = m_saved;
}

void TSQLFromSource::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    auto *other = dynamic_cast<const TSQLFromSource *>(source);
    if (!other || other == this)
        return;
    // Inside a skip scope the target keeps whatever field list it already had; the list is not
    // cleared.
    if (!t_skipFieldsOnCopy)
        m_fields->Assign(other->m_fields.get());
    // Goes through the checked getter, so a binding whose object has left the other source's
    // container is copied as null. The copy's own getter checks again against the container of its
    // own context.
    m_metadataObject = other->GetMetadataObject();
}

// The join kind and join condition are left out on purpose: TSQLFromGroup::BuildSQL writes them
// around this text, since they only make sense next to a preceding source.
void TSQLFromSource::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    BuildSourceSQL(builder, format);
    WriteAliasSQL(builder, format);
}

// ---- TSQLFromObject -----------------------------------------------------------------------

TSQLFromObject::TSQLFromObject(TztBaseSQLContext *context) : TSQLFromSource(context)
{
    AddField(SourceName, &StaticClass);
}

void TSQLFromObject::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TztMetadataObject *object = GetMetadataObject();
    // Expansion comes before alternate names: the object's defining expression replaces its name
    // entirely, and WriteAliasSQL then supplies a name for the result.
    if (builder->ExpandVirtualObjects() && object && object->ExpressionAST()) {
        object->ExpressionAST()->BuildSourceSQL(builder, format);
        return;
    }
    if (!UsesAltName(builder, object)) {
        if (SourceName) {
            SourceName->WriteObjectName(builder, format);
            SourceName->WriteDatabaseLinkSQL(builder, format);
        }
        return;
    }
    // The alternate name stands for the whole qualified name, so no database link follows it.
    WriteAltName(builder, Context(), object->AltName());
}

void TSQLFromObject::WriteAliasSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Alias) {
        TSQLFromSource::WriteAliasSQL(builder, format);
        return;
    }
    TztMetadataObject *object = GetMetadataObject();
    // Only an expanded object needs an invented alias. Otherwise its name is already in the text
    // and can be referred to directly.
    if (!builder->ExpandVirtualObjects() || !object || !object->ExpressionAST())
        return;
    // The expanded expression keeps the object's name as its alias.
    TastPtr<TSQLAliasObjectAlias> alias(new TSQLAliasObjectAlias(Context()));
    // References to this source use the alternate name when WriteReferenceName finds one, so the
    // alias has to follow the same choice or those references would name nothing.
    if (UsesAltName(builder, object))
        alias->AliasName = new TastTokenIdentifier(Context(), false, object->AltName());
    else
        alias->AliasName = CloneIdentifier(object->ObjectName(), Context());
    builder->RequestSeparator(3);
    alias->WriteSQL(builder, format);
}

// Picks the alias first, then the alternate name, then the source name. The database link is not
// written here but left to WriteReferenceSuffix.
bool TSQLFromObject::WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TztMetadataObject *object = GetMetadataObject();
    if (Alias)
        Alias->WriteNameSQL(builder, format);
    else if (UsesAltName(builder, object))
        WriteAltName(builder, Context(), object->AltName());
    else if (SourceName)
        SourceName->WriteObjectName(builder, format);
    return true;
}

// Separate from the name so that a caller can put the column between the two, as in emp.name@link.
// An alias or alternate name already stands for the link too, so nothing is written then.
void TSQLFromObject::WriteReferenceSuffix(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Alias || UsesAltName(builder, GetMetadataObject()) || !SourceName)
        return;
    SourceName->WriteDatabaseLinkSQL(builder, format);
}

void TSQLFromObject::LoadFields(const std::vector<TSQLWithClauseItem *> &cteList,
                                const TztSourceList &sourceList)
{
    TztMetadataFieldsList *fields = Fields();
    // A WITH item takes precedence over a bound metadata object, so its columns are used even if
    // an object of the same name is bound. No statistics are recorded on this path.
    if (WithItem) {
        fields->Assign(WithItem->ColumnFields());
        return;
    }
    if (TztMetadataObject *object = GetMetadataObject()) {
        // When working offline the object's fields are taken as they are, even if they were never
        // loaded, which may give an empty list.
        if (!object->GetFields()->Loaded && !WorkingOffline(Context()))
            object->EnsureMetadataLoaded();
        // The copy must come before the statistics, which match the two lists by position.
        fields->Assign(object->GetFields());
        AddLoadedFieldStatistics(fields, object, nullptr);
        return;
    }
    // With no WITH item and no bound object, the columns can only come from a probe, and
    // statistics are recorded under the name as written.
    try {
        TSQLFromSource::LoadFields(cteList, sourceList);
        AddLoadedFieldStatistics(fields, nullptr, SourceName);
    } catch (...) {
        // An object the server cannot describe just has no known columns.
        InUpdateBracket(fields, [&] { fields->Clear(); });
    }
}

// The flag decides whether this node itself detaches; the walk into the children happens either
// way.
void TSQLFromObject::DetachFromSources(bool flag)
{
    if (flag)
        DetachFromSource();
    TastNodeList children;
    GetChildren(children);
    // Each child is told to detach except SourceName, which gets false: that name may be bound to
    // this very source, as Assign sets up, and it is part of the source rather than a reference to
    // another one.
    for (TastNodeBase *child : children)
        child->DetachFromSources(child != SourceName.Get());
}

void TSQLFromObject::Assign(const TastNodeBase *source)
{
    TSQLFromSource::Assign(source);
    // The copy does not inherit the link to a WITH item. Until one is set again, LoadFields falls
    // back to the metadata object or the probe.
    WithItem = nullptr;
    // The copied name was bound to the original source: the copy's own name names the copy.
    auto *other = dynamic_cast<const TSQLFromObject *>(source);
    // Only a name bound to the copied source is redirected; one bound elsewhere or unbound is left
    // as the base class copied it.
    if (other && SourceName && other->SourceName && other->SourceName->Source == other)
        SourceName->Source = this;
}

// ---- TSQLFromFunction ---------------------------------------------------------------------

TSQLFromFunction::TSQLFromFunction(TztBaseSQLContext *context) : TSQLFromSource(context)
{
    AddField(FunctionName, &StaticClass);
    AddField(Arguments, &StaticClass);
}

void TSQLFromFunction::WriteFunctionName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TztMetadataObject *object = GetMetadataObject();
    if (!UsesAltName(builder, object)) {
        if (FunctionName) {
            FunctionName->WriteObjectName(builder, format);
            FunctionName->WriteDatabaseLinkSQL(builder, format);
        }
        return;
    }
    WriteAltName(builder, Context(), object->AltName());
}

void TSQLFromFunction::WriteArguments(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TztBaseSyntaxProvider *provider = Context()->SyntaxProvider();
    // A missing argument list and an empty one are treated alike. Empty parentheses are dropped
    // only when a provider says that functions in FROM go without them; with no provider, f is
    // written as f().
    const bool empty = !Arguments || Arguments->GetCount() == 0;
    if (empty && provider && !provider->EmptyArgsForFromFunctions())
        return;
    builder->AddSymbol(QStringLiteral("("));
    if (!empty)
        WriteSeparatedList(Arguments, builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

// Gives the name without arguments, because the column probe in LoadFields supplies its own
// argument list. The build is closed on failure just as in GetSourceSQL.
QString TSQLFromFunction::GetFunctionNameSQL(TSQLBuilder *builder)
{
    builder->BeginBuild();
    try {
        WriteFunctionName(builder, builder->MainQueryFormat());
    } catch (...) {
        builder->EndBuild();
        throw;
    }
    builder->EndBuild();
    return builder->Text();
}

// A function call has no name of its own to qualify columns with, so without an alias nothing is
// written and the caller learns this from the false result.
bool TSQLFromFunction::WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (!Alias)
        return false;
    Alias->WriteNameSQL(builder, format);
    return true;
}

void TSQLFromFunction::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteFunctionName(builder, format);
    WriteArguments(builder, format);
}

void TSQLFromFunction::LoadFields(const std::vector<TSQLWithClauseItem *> &,
                                  const TztSourceList &)
{
    TztMetadataFieldsList *fields = Fields();
    TztMetadataObject *object = GetMetadataObject();
    if (object && !object->GetFields()->Loaded && !WorkingOffline(Context()))
        object->EnsureMetadataLoaded();
    // Checked again after the load attempt, since the object may still have no loaded fields, for
    // instance when working offline. Only then does the method go on to the probe.
    if (object && object->GetFields()->Loaded) {
        fields->Assign(object->GetFields());
        AddLoadedFieldStatistics(fields, object, nullptr);
        return;
    }
    InUpdateBracket(fields, [&] { fields->Clear(); });
    fields->Loaded = false;
    if (WorkingOffline(Context()))
        return;
    // The probe needs the right number of arguments but not their values, so each is replaced by
    // null: a call with three arguments is probed with null,null,null.
    const int argumentCount = Arguments ? Arguments->GetCount() : 0;
    QStringList nulls;
    for (int i = 0; i < argumentCount; ++i)
        nulls << QStringLiteral("null");
    const QString functionText = GetFunctionNameSQL(Context()->SQLBuilderExpanded());
    TztBaseSyntaxProvider *provider = Context()->CheckedSyntaxProvider();
    Context()->LoadFieldsFromSQL(provider->GetProcedureColumnsProbeSQL(
                                     QString(), functionText, nulls.join(QLatin1Char(','))),
                                 fields);
    // Columns found by the probe are also given to the bound object, not just to this source. An
    // empty result is not stored, so it cannot replace what the object has.
    if (object && fields->GetCount() > 0) {
        object->SetFields(fields);
        if (auto *procedure = dynamic_cast<TztMetadataProcedure *>(object)) {
            // The call reveals only how many parameters there are, so one entry is added per
            // argument with no further details.
            if (argumentCount > 0) {
                for (int i = 0; i < argumentCount; ++i)
                    procedure->Parameters()->AddNew();
                procedure->Parameters()->Loaded = true;
            }
        }
    }
    AddLoadedFieldStatistics(fields, nullptr, FunctionName);
}

void TSQLFromFunction::Assign(const TastNodeBase *source)
{
    TSQLFromSource::Assign(source);
    // As a FROM object's name: the copy's own function name names the copy.
    auto *other = dynamic_cast<const TSQLFromFunction *>(source);
    if (other && FunctionName && other->FunctionName && other->FunctionName->Source == other)
        FunctionName->Source = this;
}

// Works as in TSQLFromObject: the function's own name is spared because it may be bound to this
// source.
void TSQLFromFunction::DetachFromSources(bool flag)
{
    if (flag)
        DetachFromSource();
    TastNodeList children;
    GetChildren(children);
    for (TastNodeBase *child : children)
        child->DetachFromSources(child != FunctionName.Get());
}

// ---- TSQLFromQuery, TSQLFromNodesList -----------------------------------------------------

TSQLFromQuery::TSQLFromQuery(TztBaseSQLContext *context) : TSQLFromSource(context)
{
    AddField(Statement, &StaticClass);
    AddField(ColumnList, &StaticClass);
}

bool TSQLFromQuery::WriteReferenceName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (!Alias)
        return false;
    Alias->WriteNameSQL(builder, format);
    return true;
}

// The sub-query is laid out with the builder's format for queries in FROM; the format of the
// enclosing query is ignored.
void TSQLFromQuery::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddSymbol(QStringLiteral("("));
    if (Statement)
        Statement->WriteSQL(builder, builder->FromSubQueryFormat());
    builder->AddSymbol(QStringLiteral(")"));
}

void TSQLFromQuery::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TSQLFromSource::BuildSQL(builder, format);
    // The column list follows the alias, as in (Select ...) t (a, b). Because it is added here and
    // not in BuildSourceSQL, GetSourceSQL returns the query without it.
    WriteColumnList(ColumnList, builder, format);
}

void TSQLFromQuery::LoadFields(const std::vector<TSQLWithClauseItem *> &, const TztSourceList &)
{
    TztMetadataFieldsList *fields = Fields();
    InUpdateBracket(fields, [&] { fields->Clear(); });
    // A proxy that knows its columns spares making the whole sub-query to read them.
    auto *proxy = dynamic_cast<TSQLSubSelectStatementProxy *>(Statement.Get());
    if (TztMetadataFieldsList *known = proxy ? proxy->ResultFields() : nullptr) {
        fields->Assign(known);
        return;
    }
    // In a union the first select block gives the result its column names, so that block is
    // enough. Without a statement or a block the list stays cleared.
    TSQLSubQuerySelectExpression *block = Statement ? FindFirstSelectBlock(Statement) : nullptr;
    if (block)
        fields->Assign(block->ResultFields());
}

TSQLFromNodesList::TSQLFromNodesList(TztBaseSQLContext *context) : TSQLFromSource(context)
{
    AddField(ListNode, &StaticClass);
    AddField(ColumnList, &StaticClass);
}

void TSQLFromNodesList::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (ListNode)
        ListNode->WriteSQL(builder, format);
}

void TSQLFromNodesList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TSQLFromSource::BuildSQL(builder, format);
    WriteColumnList(ColumnList, builder, format);
}

// ---- TSQLFromGroup ------------------------------------------------------------------------

TSQLFromGroup::TSQLFromGroup(TztBaseSQLContext *context) : TSQLFromSource(context) {}

TSQLFromGroup::~TSQLFromGroup()
{
    ClearSources();
}

// The group takes over the source: ClearSources and the destructor destroy whatever is still in
// the list. The returned index is valid until the list changes.
int TSQLFromGroup::AddItem(TSQLFromSource *source)
{
    m_sources.push_back(source);
    return int(m_sources.size()) - 1;
}

// Hands the source back without destroying it, so the caller becomes responsible for it. The index
// is not checked and must lie between 0 and the number of sources minus one.
TSQLFromSource *TSQLFromGroup::ExtractItem(int index)
{
    TSQLFromSource *source = m_sources[size_t(index)];
    m_sources.erase(m_sources.begin() + index);
    return source;
}

// Looks only at direct members; a source inside a nested group is not found and gives null.
TSQLFromSource *TSQLFromGroup::Extract(TSQLFromSource *source)
{
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (m_sources[i] == source)
            return ExtractItem(int(i));
    return nullptr;
}

// The index may equal the current number of sources, which appends. As with AddItem, the group
// then owns the source.
void TSQLFromGroup::InsertItem(int index, TSQLFromSource *source)
{
    m_sources.insert(m_sources.begin() + index, source);
}

// The list is emptied by the swap before any node is destroyed, so code that runs during
// destruction and looks at this group sees no half-destroyed members and cannot disturb the loop.
// The last source goes first.
void TSQLFromGroup::ClearSources()
{
    std::vector<TSQLFromSource *> sources;
    sources.swap(m_sources);
    for (auto it = sources.rbegin(); it != sources.rend(); ++it)
        DestroyNode(*it);
}

void TSQLFromGroup::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteSQL(builder, format);
}

// Each join is described by its right-hand source: with a first, then b carrying a left join and a
// condition, the result is a Left Join b On followed by the condition. A join kind on the first
// source is not written.
void TSQLFromGroup::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TSQLBuilderFromClauseFormat *fc = format->FromClauseFormat();
    for (size_t i = 0; i < m_sources.size(); ++i) {
        TSQLFromSource *source = m_sources[i];
        if (i > 0) {
            // A join keyword may have a line break before it and another after it. A comma stays
            // attached to the source before it, so either option only causes a break after the
            // comma.
            if (source->JoinKind) {
                builder->NewLineOrSeparator(fc->NewLineAfterDatasource(), 1);
                source->WriteJoinKind(builder, format);
                builder->NewLineOrSeparator(fc->NewLineAfterJoin(), 1);
            } else {
                source->WriteJoinKind(builder, format);
                builder->NewLineOrSeparator(fc->NewLineAfterJoin() || fc->NewLineAfterDatasource(),
                                            1);
            }
        }
        // Parentheses are added by the enclosing group, not by the nested one, so the outermost
        // clause gets none while a nested join keeps its grouping.
        const bool group = dynamic_cast<TSQLFromGroup *>(source) != nullptr;
        if (group)
            builder->AddSymbol(QStringLiteral("("));
        builder->Indent(format->IndentInPart());
        source->WriteSQL(builder, format);
        builder->Unindent();
        if (group)
            builder->AddSymbol(QStringLiteral(")"));
        // Written after the closing parenthesis, so the condition of a nested group applies to the
        // group as a whole.
        if (source->JoinCondition) {
            TSQLBuilderConditionFormat *cf = fc->JoinConditionFormat();
            builder->RequestSeparator(3);
            builder->AddKeyword(QStringLiteral("On"));
            builder->RequestSeparator(3);
            builder->Indent(cf->IndentNestedConditions());
            WriteCondition(source->JoinCondition, builder, format, 0, cf);
            builder->Unindent();
        }
    }
}

// A group offers no columns of its own, as they belong to its members, so the list is cleared and
// no probe is sent.
void TSQLFromGroup::LoadFields(const std::vector<TSQLWithClauseItem *> &, const TztSourceList &)
{
    TztMetadataFieldsList *fields = Fields();
    InUpdateBracket(fields, [&] { fields->Clear(); });
}

void TSQLFromGroup::Assign(const TastNodeBase *source)
{
    TSQLFromSource::Assign(source);
    auto *other = dynamic_cast<const TSQLFromGroup *>(source);
    // The self check matters here: ClearSources would otherwise destroy the very sources that are
    // about to be cloned.
    if (!other || other == this)
        return;
    ClearSources();
    // Members are cloned into this group's context, which can differ from that of the copied
    // group, and each clone is owned by this group.
    for (TSQLFromSource *s : other->m_sources)
        AddItem(static_cast<TSQLFromSource *>(s->Clone(Context())));
}

void TSQLFromClause::Assign(const TastNodeBase *source)
{
    TSQLFromGroup::Assign(source);
    if (auto *other = dynamic_cast<const TSQLFromClause *>(source))
        ReadWithoutSource = other->ReadWithoutSource;
}

// The sources live in a separate list, not among the registered fields, so they must be added here
// for tree walks to reach them.
void TSQLFromGroup::GetChildren(TastNodeList &list) const
{
    TSQLFromSource::GetChildren(list);
    list.insert(list.end(), m_sources.begin(), m_sources.end());
}

// ---- join kinds ---------------------------------------------------------------------------

void TSQLJoinKindCross::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("Cross"));
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("Join"));
}

void TSQLJoinKindInner::Assign(const TastNodeBase *source)
{
    TSQLJoinKind::Assign(source);
    if (auto *other = dynamic_cast<const TSQLJoinKindInner *>(source))
        ExplicitInner = other->ExplicitInner;
}

void TSQLJoinKindInner::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    TztBaseSyntaxProvider *provider = Context()->SyntaxProvider();
    const TztSkipKeywordMode mode = builder->InnerKeywordInLinks();
    // Inner is written if the provider requires it or the mode is skPrintAlways, and otherwise
    // only if the query had it and the mode is not skSkipIfPossible. The provider's requirement
    // thus overrides the wish to skip.
    const bool inner = (ExplicitInner && mode != skSkipIfPossible)
                       || (provider && provider->RequiresInnerKeyword()) || mode == skPrintAlways;
    if (inner) {
        builder->AddKeyword(QStringLiteral("Inner"));
        builder->RequestSeparator(3);
    }
    builder->AddKeyword(QStringLiteral("Join"));
}

// Shared by left, right and full joins, with the same precedence as for Inner. It adds its own
// trailing separator, so callers can write Join straight after it whether or not Outer appeared.
void TSQLJoinKindOuter::WriteOuterKeyword(TSQLBuilder *builder)
{
    TztBaseSyntaxProvider *provider = Context()->SyntaxProvider();
    const TztSkipKeywordMode mode = builder->OuterKeywordInLinks();
    if ((ExplicitOuter && mode != skSkipIfPossible)
        || (provider && provider->RequiresOuterKeyword()) || mode == skPrintAlways) {
        builder->AddKeyword(QStringLiteral("Outer"));
        builder->RequestSeparator(3);
    }
}

void TSQLJoinKindOuter::Assign(const TastNodeBase *source)
{
    TSQLJoinKind::Assign(source);
    if (auto *other = dynamic_cast<const TSQLJoinKindOuter *>(source))
        ExplicitOuter = other->ExplicitOuter;
}

void TSQLJoinKindLeft::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("Left"));
    builder->RequestSeparator(3);
    WriteOuterKeyword(builder);
    builder->AddKeyword(QStringLiteral("Join"));
}

void TSQLJoinKindRight::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("Right"));
    builder->RequestSeparator(3);
    WriteOuterKeyword(builder);
    builder->AddKeyword(QStringLiteral("Join"));
}

void TSQLJoinKindFull::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("Full"));
    builder->RequestSeparator(3);
    WriteOuterKeyword(builder);
    builder->AddKeyword(QStringLiteral("Join"));
}

// ---- aliases ------------------------------------------------------------------------------

namespace {

bool WritesAs(TztBaseSQLContext *context, bool required, TztSkipKeywordMode mode, bool explicitAs)
{
    (void)context;
    // A requirement of the syntax or skPrintAlways forces As. An As recorded in the query is kept
    // only under skDontCare; in other modes it is dropped.
    return required || mode == skPrintAlways || (mode == skDontCare && explicitAs);
}

} // namespace

TSQLAliasObjectAlias::TSQLAliasObjectAlias(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(AliasName, &StaticClass);
}

// Writes the bare name for use in references; BuildSQL puts As in front of it only where the alias
// is declared.
void TSQLAliasObjectAlias::WriteNameSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (AliasName)
        AliasName->WriteSQL(builder, format);
}

void TSQLAliasObjectAlias::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TSQLAliasObjectAlias *>(source))
        ExplicitAs = other->ExplicitAs;
}

void TSQLAliasObjectAlias::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TztBaseSyntaxProvider *provider = Context()->SyntaxProvider();
    if (WritesAs(Context(), provider && provider->RequiresAsForObjectAlias(),
                 builder->AsKeywordInObjectAlias(), ExplicitAs)) {
        builder->AddKeyword(QStringLiteral("As"));
        builder->RequestSeparator(3);
    }
    WriteNameSQL(builder, format);
}

TSQLAliasExpression::TSQLAliasExpression(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(AliasName, &StaticClass);
}

// Writes only the name; the derived alias class adds As before calling this.
void TSQLAliasExpression::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (AliasName)
        AliasName->WriteSQL(builder, format);
}

void TSQLAliasExpressionAlias::Assign(const TastNodeBase *source)
{
    TSQLAliasExpression::Assign(source);
    if (auto *other = dynamic_cast<const TSQLAliasExpressionAlias *>(source))
        ExplicitAs = other->ExplicitAs;
}

void TSQLAliasExpressionAlias::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TztBaseSyntaxProvider *provider = Context()->SyntaxProvider();
    if (WritesAs(Context(), provider && provider->RequiresAsForColumnAlias(),
                 builder->AsKeywordInExpressionAlias(), ExplicitAs)) {
        builder->AddKeyword(QStringLiteral("As"));
        builder->RequestSeparator(3);
    }
    TSQLAliasExpression::BuildSQL(builder, format);
}

// ---- TSQLMetadataRelation -----------------------------------------------------------------

TSQLMetadataRelation::TSQLMetadataRelation(TztBaseSQLContext *context)
    : KeyObjectName(new TSQLQualifiedName(context)),
      KeyFields(std::make_unique<TSQLQualifiedNamesList>(context)),
      ChildObjectName(new TSQLQualifiedName(context)),
      ChildFields(std::make_unique<TSQLQualifiedNamesList>(context))
{
}

// Defined here because destroying the unique_ptr members needs the full definition of the list
// type.
TSQLMetadataRelation::~TSQLMetadataRelation() = default;

} // namespace Qb
