/*
 * Fits the shared FIRST/SKIP dialog to Firebird by supplying a group title and the extender field
 * to edit.
 */
#include "querybuilder/dialogs/ztQueryPropsFb.h"

#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/firebird/ztFbSynProvider.h"

namespace Qb {

TztQueryPropsFbForm::TztQueryPropsFbForm(QWidget *parent)
    : TztQueryPropsFirstSkipForm(QStringLiteral("SELECT Type"), parent)
{
    setObjectName(QStringLiteral("TztQueryPropsFbForm"));
    // Must follow setObjectName and cannot move to the base constructor, where this class is not
    // yet constructed.
    Localize();
}

TastChild<TSQLSubQueryFirstSkipClause> *
TztQueryPropsFbForm::FirstSkipOf(TSQLSubQuerySelectExpression *block) const
{
    auto *extender = block->ExtenderAs<TFirebirdSQLSubQuerySelectExpressionExtender>();
    return extender ? &extender->FirstSkipClause : nullptr;
}

} // namespace Qb
