#pragma once

// The Oracle query-properties dialog of one union member: the SELECT written plain, DISTINCT,
// ALL or UNIQUE.

#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <memory>

class QRadioButton;

namespace Qb {

class TSQLSubQuerySelectExpression;
class TztQBLocalizerForm;

class TztQueryPropsOracleForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsOracleForm(QWidget *parent = nullptr);
    ~TztQueryPropsOracleForm() override;

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    DialogParts::TSelectModes m_modes{};
    QRadioButton *m_rbUnique;
    TSQLSubQuerySelectExpression *m_block = nullptr;
};

} // namespace Qb
