#pragma once

// The base of the dialogs in which a dialect edits its own query properties: Execute loads
// the controls from the edited object, shows the dialog modally, checks the input when the
// user confirms (the dialog stays open and the error is shown when ValidateInput raises) and
// writes the controls back on OK.

#include <QDialog>

namespace Qb {

class TztBaseSQLContext;
class TztObject;

class TztQBPropertiesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TztQBPropertiesForm(QWidget *parent = nullptr);

    TztBaseSQLContext *Context() const { return m_context; }
    TztObject *EditedObject() const { return m_object; }

    /// True exactly when the dialog closed with OK (and the controls were written back).
    bool Execute(TztObject *object, TztBaseSQLContext *context);

    virtual void LoadFromObject() {}
    virtual void SaveToObject() {}
    /// Raises (an Exception) when an entered value is wrong.
    virtual void ValidateInput() {}

    /// Cancel always closes; anything else closes only when ValidateInput passes.
    void done(int result) override;

protected:
    /// Shows why the input was refused (a message dialog).
    virtual void ReportInvalidInput(const QString &message);

private:
    TztObject *m_object = nullptr;
    TztBaseSQLContext *m_context = nullptr;
};

} // namespace Qb
