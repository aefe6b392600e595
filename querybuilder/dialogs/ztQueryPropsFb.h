#pragma once

// The Firebird query-properties dialog of one union member: the InterBase dialog's select
// mode and FIRST n / SKIP m, on the Firebird extender, its group titled "SELECT Type".

#include "querybuilder/dialogs/ztQueryPropsIb.h"

namespace Qb {

class TztQueryPropsFbForm : public TztQueryPropsFirstSkipForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsFbForm(QWidget *parent = nullptr);

protected:
    TastChild<TSQLSubQueryFirstSkipClause> *
    FirstSkipOf(TSQLSubQuerySelectExpression *block) const override;
};

} // namespace Qb
