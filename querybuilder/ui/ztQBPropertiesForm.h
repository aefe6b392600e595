#pragma once

// The base of the dialogs in which a dialect edits its own query properties: Execute loads
// the controls from the edited object, shows the dialog modally, checks the input when the
// user confirms (the dialog stays open and the error is shown when ValidateInput raises) and
// writes the controls back on OK.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Qb {

class TztBaseSQLContext;
class TztObject;
class TztQueryBuilder;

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

/// Building blocks of the dialogs: widgets carrying the object names the localizer's paths
/// use, the OK and Cancel buttons, the parent and place of a dialog.
namespace FormParts {

QWidget *Panel(QWidget *parent, const char *name);
QLabel *Label(QWidget *parent, const char *name, const QString &text);
QPushButton *Button(QWidget *parent, const char *name, const QString &text);
QCheckBox *Check(QWidget *parent, const char *name, const QString &text);
QRadioButton *Radio(QWidget *parent, const char *name, const QString &text);
QLineEdit *Edit(QWidget *parent, const char *name, const QString &text = QString());
QLineEdit *ReadOnlyEdit(QWidget *parent, const char *name);
QGroupBox *Group(QWidget *parent, const char *name, const QString &title);
/// "bOk" (default, accepts) and "bCancel" (rejects), right-aligned in \a buttons.
void OkCancel(QDialog *dialog, QWidget *buttons, QHBoxLayout *layout = nullptr);
/// The parent a dialog of a query builder opens over.
QWidget *DialogParent(TztQueryBuilder *queryBuilder);
/// Places a dialog: centred over its parent, or at a point.
void Place(QDialog *dialog, bool centred, int left, int top);

} // namespace FormParts

} // namespace Qb
