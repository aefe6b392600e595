#pragma once

// The PostgreSQL query-properties dialog of one union member: the select mode, LIMIT and
// OFFSET of the union group the member belongs to (every member of the group shares them) and
// the member's INTO [TEMPORARY] TABLE.

#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace Qb {

class TPgSQLSubQuerySelectExpressionExtender;
class TPgSQLSubSelectStatementExtender;
class TSQLSubQuerySelectExpression;
class TztQBLocalizerForm;

class TztQueryPropsPgForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsPgForm(QWidget *parent = nullptr);
    ~TztQueryPropsPgForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }

    void LoadFromObject() override;
    void ValidateInput() override;
    void SaveToObject() override;

private:
    void cbLimitClick();
    void cbOffsetClick();
    void checkIntoClauseClick();
    bool IntoShown() const;

    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    DialogParts::TSelectModes m_modes{};
    QGroupBox *m_gbLimit;
    QCheckBox *m_cbLimit, *m_cbOffset, *m_checkIntoClause, *m_checkTemporary;
    QLineEdit *m_eLimit, *m_eOffset, *m_editTableName;
    QLabel *m_lblTable;
    QWidget *m_pInto;
    TSQLSubQuerySelectExpression *m_block = nullptr;
    TPgSQLSubQuerySelectExpressionExtender *m_blockExtender = nullptr;
    /// Nil when the member's group node carries no LIMIT/OFFSET extender: that section is
    /// then disabled and left alone.
    TPgSQLSubSelectStatementExtender *m_groupExtender = nullptr;
};

} // namespace Qb
