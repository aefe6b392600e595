#pragma once

// The SQL Server query-properties dialog of one union member: select mode, TOP with PERCENT
// and WITH TIES, the INTO target and GROUP BY ALL with WITH CUBE / WITH ROLLUP. It edits the
// member's SELECT block, its SQL Server extender and the GROUP BY list's extender.

#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Qb {

class TMSSQLGroupByListExtender;
class TMSSQLSubQuerySelectExpressionExtender;
class TSQLSubQuerySelectExpression;
class TztQBLocalizerForm;
class TztUnionSubQuery;

class TztQueryPropsMSForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsMSForm(QWidget *parent = nullptr);
    ~TztQueryPropsMSForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }

    void LoadFromObject() override;
    void ValidateInput() override;
    void SaveToObject() override;

private:
    void cbTopClick();
    void cbIntoClick();

    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    DialogParts::TSelectModes m_modes{};
    QCheckBox *m_cbTop, *m_cbTopPercent, *m_cbTopWithTies, *m_cbGroupByAll;
    QLineEdit *m_eTop;
    DialogParts::TIntoTarget m_into{};
    QComboBox *m_cbGroupByWith;
    TztUnionSubQuery *m_member = nullptr;
    TSQLSubQuerySelectExpression *m_block = nullptr;
    TMSSQLSubQuerySelectExpressionExtender *m_extender = nullptr;
    TMSSQLGroupByListExtender *m_groupBy = nullptr;
};

} // namespace Qb
