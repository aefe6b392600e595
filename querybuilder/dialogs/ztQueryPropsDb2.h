#pragma once

// The DB2 query-properties dialog of one union member: the select mode and FETCH FIRST n
// ROWS ONLY of its SELECT block.

#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Qb {

class TDB2SubQuerySelectExpressionExtender;
class TSQLSubQuerySelectExpression;
class TztQBLocalizerForm;

class TztQueryPropsDb2Form : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsDb2Form(QWidget *parent = nullptr);
    ~TztQueryPropsDb2Form() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }

    void LoadFromObject() override;
    void ValidateInput() override;
    void SaveToObject() override;

private:
    void cbFirstClick();

    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    DialogParts::TSelectModes m_modes{};
    QCheckBox *m_cbFirst;
    QLineEdit *m_eFirst;
    TSQLSubQuerySelectExpression *m_block = nullptr;
    TDB2SubQuerySelectExpressionExtender *m_extender = nullptr;
};

} // namespace Qb
