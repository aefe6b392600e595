#pragma once

// What the InterBase and Firebird dialects share: the SELECT head with TRANSACTION and
// FIRST/SKIP, FOR UPDATE [OF ...], the writing of their blocks, statements and search tests,
// and the provider answers they give alike. Each dialect keeps its own kinds, nodes,
// extenders and Class records and hands their parts to these functions; the grammar helpers
// read the rule shapes their comments give.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztGrammar.h"

#include <QStringList>

#include <initializer_list>

namespace Qb {

class TastExtender;
class TastNode;
class TastNodeWithList;
class TastTokenIdentifier;
class TSQLBuilder;
class TSQLBuilderSelectFormat;
class TSQLExpressionOperationExpression;
class TSQLSubQueryFirstSkipClause;
class TSQLSubQuerySelectExpression;
class TSQLSubSelectStatement;

namespace IBFamily {

// ---- reading --------------------------------------------------------------------------------

/// Raises that \a dialect's clauses were read without its syntax provider.
[[noreturn]] void MissingExtender(const char *dialect);

/// The \a dialect's extender of \a node; the dialect's parser runs only under its provider,
/// which attaches one to every node class it extends.
template <class TExtender>
TExtender *ExtenderOf(TastNode *node, const char *dialect)
{
    if (auto *extender = node->ExtenderAs<TExtender>())
        return extender;
    MissingExtender(dialect);
}

/// "?" [ integer ]: a positional parameter, numbered when written with one.
TastNode *NewPositionalParameter(TztBuild &b, TztMatch s);
/// \a prefix ( Identifier | integer ): a named (or numbered) parameter.
TastNode *NewNamedParameter(TztBuild &b, TztMatch s, const QString &prefix);
/// FIRST Primary [ SKIP Primary ]: the clause of the two counts.
TSQLSubQueryFirstSkipClause *NewFirstSkip(TztBuild &b, TztMatch first);
/// The SELECT head's last two items, ( | ALL | DISTINCT ) SelectList, into \a block.
void ReadSelectModeAndList(TztBuild &b, TztMatch mode, TztMatch list,
                           TSQLSubQuerySelectExpression *block);
/// FOR UPDATE [ OF Column { "," Column } ]: the columns appended to \a clause.
void AppendForUpdateColumns(TztBuild &b, TztMatch m, TastNodeWithList *clause);

// ---- writing --------------------------------------------------------------------------------

/// operand [ Not ] words... search, each word a keyword followed by a separator.
void WriteSearchTest(TSQLExpressionOperationExpression *node, bool negated,
                     std::initializer_list<const char *> words, TSQLBuilder *builder,
                     TSQLBuilderSelectFormat *format);
/// For Update [ Of column { "," column } ], the columns being the items of \a columns.
void WriteForUpdate(const TastNodeWithList *columns, TSQLBuilder *builder,
                    TSQLBuilderSelectFormat *format);
/// The statement \a node of \a extender: [ With ... ] union parts [ Order By ... ]
/// [ For Update ... ], the WITH clause only where \a withClause says the dialect has one;
/// another node as the extender's base writes it.
void WriteStatement(TastExtender *extender, TastNode *node, bool withClause,
                    TastNode *forUpdate, TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
/// The select block \a node of \a extender (another node as the extender's base writes it):
/// Select [ Transaction name ] [ First n [ Skip m ] ] [ mode ] list From ... Where ...
/// Group By ... Having ... [ Plan ... ] Order By ...; \a planBreak is the kind of separator
/// before PLAN when parts do not start on new lines.
void WriteSelectBlock(TastExtender *extender, TastNode *node, TastNode *transactionName,
                      TastNode *firstSkip, TastNode *plan, int planBreak, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format);

// ---- provider answers -----------------------------------------------------------------------

/// The comparison operators both dialects read.
QStringList ComparisonOperators();
/// Whether \a typeName is a character type written with a length (CHAR, VARCHAR and their
/// spellings), whatever its case.
bool IsCharTypeWithLength(const QString &typeName);

} // namespace IBFamily
} // namespace Qb
