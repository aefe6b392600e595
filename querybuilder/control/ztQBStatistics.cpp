/*
 * Turns a parsed statement into lists of items: used objects and columns, output columns and
 * parameters. Objects and columns come from statistics gathered on the statement beforehand,
 * output columns from its first SELECT block, and parameters from a walk over the whole node tree.
 * Refresh empties the lists, fills them and marks them valid; Invalidate empties them and clears
 * the mark. Names are cloned into the items, while statement and metadata pointers are borrowed
 * and have to outlive their use.
 */
#include "querybuilder/control/ztQBStatistics.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztStatistics.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

namespace {

// The cast relies on a clone having the same type as its original. Null gives null, so callers can
// pass an optional name part untested.
template <class T>
T *CopyNode(const T *node, TztBaseSQLContext *context)
{
    return node ? static_cast<T *>(CloneNode(node, context)) : nullptr;
}

/// Splits a name as written into object name, schema (when the dialect has schemas) and the
/// rest (the database); false when it has no parts or does not end in an identifier.
bool SplitWrittenName(TztBaseSQLContext *c, const TSQLQualifiedName *name,
                      TastPtr<TastTokenIdentifier> &object, TastPtr<TastTokenIdentifier> &schema,
                      TastPtr<TSQLQualifiedName> &database)
{
    // With schemas, db.dbo.Orders gives object Orders, schema dbo and database db; without them it
    // gives object Orders, an empty schema and database db.dbo. On false the three results are
    // left as they were.
    if (!name || name->PartCount() == 0
        || !dynamic_cast<TastTokenIdentifier *>(name->LastPart()))
        return false;
    // The parts are pulled out of a clone, so the name in the statement stays whole. The link is
    // dropped first, because what remains of the clone becomes the database name.
    TastPtr<TSQLQualifiedName> copy(CloneQualifiedName(name, c));
    copy->DatabaseLink = nullptr;
    object.reset(static_cast<TastTokenIdentifier *>(copy->ExtractLastPart()));
    TztBaseSyntaxProvider *p = c->SyntaxProvider();
    if (copy->PartCount() > 0 && p && p->SupportsSchemas()) {
        TastNode *part = copy->ExtractLastPart();
        if (auto *identifier = dynamic_cast<TastTokenIdentifier *>(part))
            schema.reset(identifier);
        else
            DestroyNode(part);
    }
    // An empty identifier stands for a missing schema, as in the metadata branches of the callers,
    // so a listed item has a Schema node in either case.
    if (!schema)
        schema.reset(new TastTokenIdentifier(c));
    database = std::move(copy);
    return true;
}

// Uses its own stack instead of recursion, so deep nesting does not use up the call stack. The
// node must not be null. Children are pushed in reverse: a, b, c go in as c, b, a, so a is popped
// first and the order of GetChildren is kept.
void CollectParameters(TastNodeBase *node, std::vector<TastNodeBase *> &list)
{
    std::vector<TastNodeBase *> stack{node};
    while (!stack.empty()) {
        TastNodeBase *current = stack.back();
        stack.pop_back();
        if (dynamic_cast<TSQLExpressionParameter *>(current))
            list.push_back(current);
        TastNodeList children;
        current->GetChildren(children);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

// Lists the SELECT blocks of a union from left to right, going into bracketed groups. Sub-queries
// in FROM or inside expressions are not entered, since the loop looks at the parts of the union
// alone.
void CollectBlocks(TSQLSubQueryExpressions *parts, std::vector<TSQLSubQuerySelectExpression *> &list)
{
    for (int i = 0; i < parts->GetCount(); ++i) {
        TSQLSubQueryExpression *part = parts->GetItem(i);
        if (auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(part))
            list.push_back(block);
        else if (auto *group = dynamic_cast<TSQLSubQueryExpressions *>(part))
            CollectBlocks(group, list);
    }
}

// Replaces nested groups by their sources and keeps the order: a group of a, a nested group of b
// and c, and d gives a, b, c, d.
void FlattenSources(TSQLFromGroup *group, std::vector<TSQLFromSource *> &list)
{
    for (int i = 0; i < group->GetCount(); ++i) {
        TSQLFromSource *source = group->GetItem(i);
        if (auto *nested = dynamic_cast<TSQLFromGroup *>(source))
            FlattenSources(nested, list);
        else
            list.push_back(source);
    }
}

} // namespace

TztStatisticsBase::TztStatisticsBase(TztQueryBuilder *queryBuilder, TztBaseSQLContext *context)
    : m_queryBuilder(queryBuilder), m_context(context)
{
}

void TztStatisticsBase::Invalidate()
{
    m_valid = false;
    Clear();
}

TztQueryStatistics::TztQueryStatistics(TztQueryBuilder *queryBuilder, TztBaseSQLContext *context)
    : TztStatisticsBase(queryBuilder, context),
      m_objects(std::make_unique<TztStatisticsDatabaseObjectsList>(queryBuilder, context)),
      m_columns(std::make_unique<TztStatisticsColumnsList>(queryBuilder, context)),
      m_output(std::make_unique<TztStatisticsOutputColumnsList>(queryBuilder, context))
{
}

TztQueryStatistics::~TztQueryStatistics() = default;

// Invalidates the lists rather than clearing them, so a list that a host holds on to also reports
// Valid() as false. The flag of this object is left to Invalidate and Validate.
void TztQueryStatistics::Clear()
{
    m_statement = nullptr;
    m_objects->Invalidate();
    m_columns->Invalidate();
    m_output->Invalidate();
}

void TztQueryStatistics::Refresh(TSQLSelectStatement *statement)
{
    // The lists are cleared directly, not through Clear(), which would mark them invalid. A null
    // statement leaves three empty lists that still count as valid.
    m_objects->Clear();
    m_columns->Clear();
    m_output->Clear();
    if (statement) {
        FillObjects(statement);
        FillColumns(statement);
        FillOutput(statement);
    }
    m_objects->Validate();
    m_columns->Validate();
    m_output->Validate();
    m_statement = statement;
    Validate();
}

void TztQueryStatistics::FillObjects(TSQLSelectStatement *statement)
{
    TztBaseSQLContext *c = Context();
    TztStatsObjects *stats = statement->ObjectStats();
    for (int i = 0; stats && i < stats->GetCount(); ++i) {
        TztStatsObject *entry = stats->GetItem(i);
        TastPtr<TastTokenIdentifier> object, schema;
        TastPtr<TSQLQualifiedName> database, fullName;
        // A resolved object is named by its metadata, whatever the query wrote; an unresolved one
        // is named by splitting the written name, and is skipped when that fails.
        if (TztMetadataObject *mo = entry->MetadataObject) {
            fullName.reset(CopyNode(mo->FullName(), c));
            database.reset(CopyNode(mo->DatabaseName(), c));
            object.reset(CopyNode(mo->ObjectName(), c));
            schema.reset(mo->SchemaName() ? CopyNode(mo->SchemaName(), c)
                                          : new TastTokenIdentifier(c));
        } else {
            if (!SplitWrittenName(c, entry->ObjectName.get(), object, schema, database))
                continue;
            fullName.reset(CloneQualifiedName(entry->ObjectName.get(), c));
            fullName->DetachFromSources(true);
        }
        TztStatisticsDatabaseObject *item = m_objects->Add();
        item->ObjectName = std::move(object);
        item->Schema = std::move(schema);
        item->Database = std::move(database);
        item->FullName = std::move(fullName);
        item->MetadataObject = entry->MetadataObject;
        // Aliases is set even when the object has none, so a reader can count its entries without
        // a null test.
        if (entry->Aliases)
            item->Aliases.reset(CopyNode(entry->Aliases.get(), c));
        else
            item->Aliases.reset(new TastIdentifiersList(c));
    }
}

// Works in two passes: the first finds which of the statement's entries occur in a SELECT list,
// the second makes the items. In select a from t where b = 1 both columns are listed, but a alone
// is Selected. The SELECT lists of the other union members count as well.
void TztQueryStatistics::FillColumns(TSQLSelectStatement *statement)
{
    TztBaseSQLContext *c = Context();
    TztStatsColumns *stats = statement->ColumnStats();
    if (!stats)
        return;
    std::vector<TztStatsColumn *> selected;
    std::vector<TSQLSubQuerySelectExpression *> blocks;
    CollectBlocks(statement, blocks);
    for (TSQLSubQuerySelectExpression *block : blocks) {
        if (!block->SelectItems)
            continue;
        for (int i = 0; i < block->SelectItems->GetCount(); ++i) {
            TztStatsColumns *own = block->SelectItems->GetItem(i)->ColumnStats();
            for (int k = 0; own && k < own->GetCount(); ++k) {
                TztStatsColumn *e = own->GetItem(k);
                // A select item has a statistics list of its own, so its entry is looked up in the
                // statement's list, and the pointer found there is what the second pass compares.
                // A column used by two select items is kept once.
                if (TztStatsColumn *found = stats->FindColumn(e->MetadataObject, e->ObjectName.get(),
                                                              e->ColumnName.get(), e->MetadataField))
                    if (std::find(selected.begin(), selected.end(), found) == selected.end())
                        selected.push_back(found);
            }
        }
    }
    for (int i = 0; i < stats->GetCount(); ++i) {
        TztStatsColumn *entry = stats->GetItem(i);
        TastPtr<TastTokenIdentifier> object, schema;
        TastPtr<TSQLQualifiedName> database, columnName;
        if (TztMetadataObject *mo = entry->MetadataObject) {
            database.reset(CopyNode(mo->DatabaseName(), c));
            object.reset(CopyNode(mo->ObjectName(), c));
            schema.reset(mo->SchemaName() ? CopyNode(mo->SchemaName(), c)
                                          : new TastTokenIdentifier(c));
            columnName.reset(entry->MetadataField
                                 ? CloneQualifiedName(entry->MetadataField->Name(), c)
                                 : CloneQualifiedName(entry->ColumnName.get(), c));
        } else {
            if (!SplitWrittenName(c, entry->ObjectName.get(), object, schema, database))
                continue;
            columnName.reset(CloneQualifiedName(entry->ColumnName.get(), c));
        }
        if (columnName)
            columnName->DetachFromSources(true);
        // FullName runs database, schema, object, column. An empty schema is skipped, as it would
        // leave an empty part between two dots: with database db and no schema, Orders.Id becomes
        // db.Orders.Id. It is built before the moves below, which leave the local pointers empty.
        auto *fullName = new TSQLQualifiedName(c);
        if (database)
            fullName->AppendParts(database.get());
        if (schema && !schema->Text().isEmpty())
            fullName->AppendPart(CopyNode(schema.get(), c));
        if (object)
            fullName->AppendPart(CopyNode(object.get(), c));
        if (columnName)
            fullName->AppendParts(columnName.get());
        TztStatisticsColumn *item = m_columns->Add();
        item->ColumnName = std::move(columnName);
        item->Schema = std::move(schema);
        item->ObjectName = std::move(object);
        item->Database = std::move(database);
        item->FullName.reset(fullName);
        item->Selected = std::find(selected.begin(), selected.end(), entry) != selected.end();
        item->MetadataField = entry->MetadataField;
        item->MetadataObject = entry->MetadataObject;
    }
}

// Reads the first block alone, because in SQL a union takes its column names from its first
// member. An expression gives one item, t.* one for each field of t, and * one for each field of
// each source: sources with 2 and 3 fields give 5 items.
void TztQueryStatistics::FillOutput(TSQLSelectStatement *statement)
{
    TSQLSubQuerySelectExpression *block = FindFirstSelectBlock(statement);
    if (!block || !block->SelectItems)
        return;
    TztBaseSQLContext *c = Context();
    TSQLBuilder *expanded = c->SQLBuilderExpanded();
    TztMetadataContainer *container = c->MetadataContainer();
    auto addSourceColumns = [&](TSQLFromSource *source) {
        TztMetadataObject *object = source->GetMetadataObject();
        TztMetadataFieldsList *fields = object ? object->Fields() : source->Fields();
        if (!fields)
            return;
        const QString alias = source->AliasIdentifier()
                                  ? GetNodeSQL(source->AliasIdentifier(), c->SQLBuilderDefault())
                                  : QString();
        const QString objectName = object ? object->GetNameStr() : QString();
        // The alias wins over the object name: with alias o the field Id reads o.Id, without it
        // Orders.Id, and with neither name it stays Id.
        const QString prefix = !alias.isEmpty()        ? alias + QLatin1Char('.')
                               : !objectName.isEmpty() ? objectName + QLatin1Char('.')
                                                       : QString();
        for (int f = 0; f < fields->GetCount(); ++f) {
            TztMetadataField *field = fields->GetField(f);
            TztStatisticsOutputColumn *item = m_output->Add();
            item->ColumnName = GetNodeSQL(field->Name(), expanded);
            item->DatasourceAlias = alias;
            item->ObjectName = objectName;
            item->Expression = prefix + GetNodeSQL(field->Name(), expanded);
            item->MetadataField = field;
            item->MetadataObject = object;
        }
    };
    for (int i = 0; i < block->SelectItems->GetCount(); ++i) {
        TSQLSelectItem *selectItem = block->SelectItems->GetItem(i);
        if (auto *expressionItem = dynamic_cast<TSQLSelectItemExpression *>(selectItem)) {
            TztStatisticsOutputColumn *item = m_output->Add();
            item->Expression = GetNodeSQL(expressionItem->Expression, expanded);
            item->Alias = expressionItem->Alias ? GetNodeSQL(expressionItem->Alias->AliasName, expanded)
                                                : QString();
            // Without a column reference, as for a computed value, the item keeps just its
            // Expression and Alias.
            TSQLExpressionColumn *column = GetColumnReference(expressionItem->Expression);
            if (!column || !column->Column)
                continue;
            item->ColumnName = column->Column->GetPartsSQL();
            TSQLFromSource *source = column->Column->Source;
            if (!source)
                continue;
            item->DatasourceAlias = source->AliasIdentifier()
                                        ? GetNodeSQL(source->AliasIdentifier(),
                                                     c->SQLBuilderDefault())
                                        : QString();
            TztMetadataObject *object = source->GetMetadataObject();
            // The metadata pointer is handed out when the container holds the object, so it refers
            // to something the container keeps. Otherwise ObjectName stays empty too.
            if (object && container && container->ContainsObject(object)) {
                item->MetadataObject = object;
                item->ObjectName = object->GetNameStr();
                if (TztMetadataFieldsList *fields = source->Fields()) {
                    const int index = fields->IndexOfName(column->Column);
                    item->MetadataField = index >= 0 ? fields->GetField(index) : nullptr;
                }
            }
        } else if (auto *tableColumns = dynamic_cast<TSQLSelectItemAllTableColumns *>(selectItem)) {
            if (tableColumns->TableName && tableColumns->TableName->Source)
                addSourceColumns(tableColumns->TableName->Source);
        } else if (dynamic_cast<TSQLSelectItemAllColumns *>(selectItem)) {
            if (!block->FromClause)
                continue;
            std::vector<TSQLFromSource *> sources;
            FlattenSources(block->FromClause, sources);
            for (TSQLFromSource *source : sources)
                addSourceColumns(source);
        }
    }
}

// ---- parameters ----------------------------------------------------------------------------------

void TztParametersList::Clear()
{
    m_items.clear();
    m_nodes.clear();
}

void TztParametersList::Invalidate()
{
    m_valid = false;
    Clear();
}

void TztParametersList::Refresh(TSQLSelectStatement *statement)
{
    Clear();
    if (statement) {
        TztBaseSQLContext *c = statement->Context();
        // The nodes found are all TSQLExpressionParameter, which makes the cast in the loop right.
        // A placeholder written twice gives two entries; equal names are not merged.
        CollectParameters(statement, m_nodes);
        for (TastNodeBase *node : m_nodes) {
            auto *p = static_cast<TSQLExpressionParameter *>(node);
            auto parameter = std::make_unique<TztParameter>();
            parameter->Symbol = p->Prefix ? GetNodeSQL(p->Prefix, c->SQLBuilderQuoteNone()) : QString();
            parameter->Name =
                p->ParamName ? GetNodeSQL(p->ParamName, c->SQLBuilderQuoteNone()) : QString();
            parameter->DataType = p->DataType;
            // The comparison data was put into the node earlier and is copied as it stands, so the
            // statement has to be prepared before Refresh.
            parameter->CompareOperator = p->CompareOperator;
            parameter->FieldName = p->ColumnName;
            parameter->ObjectName = p->ObjectText;
            parameter->MetadataObject = p->MetadataObject;
            parameter->MetadataField = p->MetadataField;
            m_items.push_back(std::move(parameter));
        }
    }
    m_valid = true;
    (void)m_queryBuilder;
}

} // namespace Qb
