/*
 * Turns short step texts into real operations on a dialog's controls and reads their state back in
 * the same notation. RunProperties ties the two together: it queues its answers with a modal
 * responder, opens the dialog, and from inside the modal loop records the loaded state, applies
 * the steps and presses OK or Cancel. The SQL and the number of updates are read after the dialog
 * has closed. Controls are found by object name, so renaming one in a form breaks the texts that
 * use it.
 */
#include "DialogDriver.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace dialogtest {

namespace {

/// Hidden by the dialog, not merely on a tab page that is not the current one.
bool Hidden(QWidget *w, QWidget *dialog)
{
    // The walk stops below the dialog, so the dialog's own visibility does not count.
    for (QWidget *a = w; a && a != dialog; a = a->parentWidget()) {
        if (!a->isHidden())
            continue;
        // QTabWidget keeps its pages in an inner stack, so the tab widget is a page's grandparent.
        // A hidden page is passed over, but the walk goes on, as the tab widget itself may be
        // hidden.
        QWidget *stack = a->parentWidget();
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (!tabs || tabs->indexOf(a) < 0)
            return true;
    }
    return false;
}

} // namespace

void Apply(QWidget *dialog, const QString &steps)
{
    for (const QString &step : steps.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // Page numbers count from 0; a dialog without a tab widget ignores the step.
        if (step.startsWith(QLatin1Char('#'))) {
            if (auto *pages = dialog->findChild<QTabWidget *>())
                pages->setCurrentIndex(step.mid(1).toInt());
            continue;
        }
        // The first "=" decides the kind of step, so "eOffset=10 +" types "10 +" and its final
        // plus is no check mark. A value cannot contain "|".
        const qsizetype eq = step.indexOf(QLatin1Char('='));
        const QString name = eq >= 0 ? step.left(eq) : step.chopped(1);
        QWidget *w = dialog->findChild<QWidget *>(name);
        if (!w) {
            ADD_FAILURE() << "no control " << name.toStdString();
            continue;
        }
        if (eq >= 0) {
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->setText(step.mid(eq + 1));
            else if (auto *combo = qobject_cast<QComboBox *>(w))
                combo->setCurrentText(step.mid(eq + 1));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            EXPECT_TRUE(button->isEnabled()) << name.toStdString() << " is disabled";
            // A click, unlike setChecked, also runs the handlers of clicked, as a user would. It
            // toggles, so it is sent only when the state differs from the one asked for.
            if (button->isChecked() != step.endsWith(QLatin1Char('+')))
                button->click();
        }
    }
}

QString Describe(QWidget *dialog, const QString &names)
{
    QStringList parts;
    for (const QString &name : names.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        QWidget *w = dialog->findChild<QWidget *>(name);
        // A missing name is shown with "?" and is no failure by itself; the caller's comparison
        // has to catch it.
        if (!w) {
            parts << name + QStringLiteral("?");
            continue;
        }
        if (Hidden(w, dialog)) {
            parts << name + QStringLiteral("(hidden)");
            continue;
        }
        QString text = name;
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            text += QLatin1Char('=') + edit->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            text += QLatin1Char('=') + combo->currentText();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text += button->isChecked() ? QLatin1Char('+') : QLatin1Char('-');
        if (!w->isEnabled())
            text += QLatin1Char('~');
        parts << text;
    }
    return parts.join(QLatin1Char('|'));
}

TRun RunProperties(qbtest::QbBuilder &qb, const QString &names, const QString &steps, bool ok,
                   const QString &screenshot, bool refused, int member)
{
    TRun run;
    const int before = qb.Updates;
    testsupport::TModalResponder responder;
    QDialog *opened = nullptr;
    // The answers must be queued before ShowProperties, which does not return while the dialog is
    // open.
    responder.Then([&](QWidget *dialog) {
        opened = qobject_cast<QDialog *>(dialog);
        run.Loaded = Describe(dialog, names);
        Apply(dialog, steps);
        if (!screenshot.isEmpty())
            testsupport::SaveScreenshot(dialog, screenshot);
        EXPECT_TRUE(testsupport::ClickDialogButton(dialog, ok ? 1 : 2));
    });
    // A refusal: its message box, then Cancel on the dialog still open.
    if (refused) {
    responder.Then([&](QWidget *message) {
        // The refused dialog is still open behind its message box, so both can be pictured now.
        if (!screenshot.isEmpty() && opened)
            testsupport::SaveScreenshot(opened, screenshot + QStringLiteral("_refused"));
        if (auto *box = qobject_cast<QMessageBox *>(message)) {
            run.Messages << box->text();
            if (!screenshot.isEmpty())
                testsupport::SaveScreenshot(box, screenshot + QStringLiteral("_message"));
            box->accept();
        } else {
            ADD_FAILURE() << "no message box";
        }
    });
    responder.Then([&](QWidget *dialog) {
        EXPECT_EQ(dialog, opened) << "the refused dialog is no longer open";
        EXPECT_TRUE(testsupport::ClickDialogButton(dialog, 2));
    });
    }
    qb.Member(member)->ShowProperties();
    QApplication::processEvents();
    run.Sql = qb.Sql();
    // A difference, because the builder's counter runs on over several loads and runs.
    run.Updates = qb.Updates - before;
    return run;
}

} // namespace dialogtest
