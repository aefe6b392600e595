#include "querybuilder/ui/ztQBPropertiesForm.h"

#include "core/system/CoreExceptions.h"

#include <QMessageBox>

namespace Qb {

TztQBPropertiesForm::TztQBPropertiesForm(QWidget *parent) : QDialog(parent) {}

bool TztQBPropertiesForm::Execute(TztObject *object, TztBaseSQLContext *context)
{
    m_object = object;
    m_context = context;
    LoadFromObject();
    const bool ok = exec() == QDialog::Accepted;
    if (ok)
        SaveToObject();
    return ok;
}

void TztQBPropertiesForm::done(int result)
{
    if (result != QDialog::Rejected) {
        try {
            ValidateInput();
        } catch (const Exception &e) {
            ReportInvalidInput(e.Message());
            return;   // stays open
        }
    }
    QDialog::done(result);
}

void TztQBPropertiesForm::ReportInvalidInput(const QString &message)
{
    QMessageBox::warning(this, windowTitle(), message);
}

} // namespace Qb
