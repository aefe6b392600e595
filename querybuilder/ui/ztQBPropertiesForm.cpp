/*
 * Provides the common base of the property dialogs and the helpers that build their contents.
 * Execute loads the object into the controls, runs the dialog and writes back only after it was
 * accepted; acceptance passes through done, which validates first. The helpers give each control
 * an object name, and TztQBLocalizerForm builds its caption paths from these names, so renaming a
 * control also changes its translation key.
 */
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include "core/system/CoreExceptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace Qb {

TztQBPropertiesForm::TztQBPropertiesForm(QWidget *parent) : QDialog(parent) {}

bool TztQBPropertiesForm::Execute(TztObject *object, TztBaseSQLContext *context)
{
    // Both members are set before LoadFromObject, so that loading, validating and saving can rely
    // on them.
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
    // Accepting ends up here whichever control triggered it, so this one place guards them all.
    // Cancel and Escape give Rejected and close without validation, which lets the user leave with
    // invalid input. Returning before QDialog::done keeps the loop in exec running, so Execute
    // does not reach SaveToObject.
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

namespace FormParts {

QWidget *Panel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

QLabel *Label(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLineEdit *ReadOnlyEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    QPalette p = edit->palette();
    // The button colour as background sets the field apart from editable ones, while its text can
    // still be selected and copied.
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    edit->setPalette(p);
    return edit;
}

/// The parent a dialog of a query builder opens over.
QWidget *DialogParent(TztQueryBuilder *queryBuilder)
{
    // The active window comes first, so a dialog opened from another dialog lies over that one and
    // not behind it. The result is nil when there is neither an active window nor a widget for the
    // builder.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    TztQueryBuilderWidget *widget = TztQueryBuilderWidget::Of(queryBuilder);
    return widget ? widget->window() : nullptr;
}

/// Places a dialog: centred over its parent, or at a point.
void Place(QDialog *dialog, bool centred, int left, int top)
{
    // The size has to be settled first because centring uses half of it. Over a parent centred at
    // (500,400), a 300 by 200 dialog goes to (350,300). Without a parent a centred dialog is not
    // moved, and left and top count only when centred is false.
    dialog->adjustSize();
    if (!centred) {
        dialog->move(left, top);
        return;
    }
    if (QWidget *parent = dialog->parentWidget()) {
        const QRect area = parent->window()->geometry();
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
}

void OkCancel(QDialog *dialog, QWidget *buttons, QHBoxLayout *layout)
{
    // A caller may pass a layout that already holds its own widgets; the stretch then keeps those
    // on the left and pushes OK and Cancel to the right. With nil, a new layout is made for the
    // buttons panel.
    if (!layout)
        layout = new QHBoxLayout(buttons);
    layout->addStretch();
    QPushButton *ok = Button(buttons, "bOk", QStringLiteral("OK"));
    QPushButton *cancel = Button(buttons, "bCancel", QStringLiteral("Cancel"));
    ok->setDefault(true);
    // The results as the project's dialogs mark their buttons (OK 1, Cancel 2).
    ok->setProperty("ModalResult", 1);
    cancel->setProperty("ModalResult", 2);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // These connections close the dialog, not the ModalResult properties. OK goes through accept
    // to done and is thus validated; QDialog's own codes are 1 for accepted and 0 for rejected.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QCheckBox *Check(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QRadioButton *Radio(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLineEdit *Edit(QWidget *parent, const char *name, const QString &text)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QGroupBox *Group(QWidget *parent, const char *name, const QString &title)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace FormParts

} // namespace Qb
