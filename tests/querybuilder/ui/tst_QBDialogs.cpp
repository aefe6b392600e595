// The dialogs of the query builder, offscreen, answered as a user would: the link dialog
// (an invalid expression keeps it open, WHERE links keep one side at most, the join kind
// written back), the alias of a derived table, a procedure's arguments and the add-object
// dialog with its schema filter.

#include "QbWidgetFixture.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/ui/ztQBDialogs.h"
#include "querybuilder/ui/ztQBLinkControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace Qb;

namespace {

// Drives the query builder's dialogs from code by queueing the answers before the call that opens
// a dialog. In the link and alias tests Show loads a statement, a TModalResponder gets handlers
// that run while the dialog is up, ShowProperties blocks until it closes, and the regenerated SQL
// tells whether the answer arrived. Find reaches the inner widgets by object name and gives null
// when none matches, while ClickLater posts the closing click so that a handler can return first.
// The procedure test needs no statement, and the add-object test works on a non-modal form
// directly, without a responder.
template <class T> T *Find(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

/// Clicks a button after the current event, so the dialog's own loop runs it.
void ClickLater(QWidget *dialog, const char *name)
{
    // The pointer turns null if the dialog is destroyed before the timer fires, and a name that
    // matches no button gives null as well; the check in the lambda covers both. It is captured by
    // value because the lambda outlives this call.
    QPointer<QPushButton> button = Find<QPushButton>(dialog, name);
    QTimer::singleShot(0, [button] {
        if (button)
            button->click();
    });
}

} // namespace

// Two handlers are queued because two modal windows appear in turn: the link dialog, then the
// message box that its OK button raises over it.
TEST_F(QbWidgetTest, LinkDialogKeepsAnInvalidExpressionOpen)
{
    Show("select p.a from parent p join child c on p.a = c.pa");
    QString message;
    // A guarded pointer, so the later check that the dialog is still open fails cleanly instead of
    // touching a deleted widget.
    QPointer<QWidget> linkDialog;
    testsupport::TModalResponder responder;
    responder
        .Then([&](QWidget *dialog) {
            linkDialog = dialog;
            EXPECT_EQ(Find<QLineEdit>(dialog, "eLeftObj")->text(), "p (parent)");
            EXPECT_EQ(Find<QLineEdit>(dialog, "eExpression")->text(), "p.a = c.pa");
            testsupport::SaveScreenshot(dialog, "qb_dialog_link");
            // The doubled equals sign cannot be parsed, so OK leads to the message box instead of
            // closing the dialog.
            Find<QLineEdit>(dialog, "eExpression")->setText("p.a = = c.pa");
            ClickLater(dialog, "bOk");
        })
        .Then([&](QWidget *box) {
            auto *messageBox = qobject_cast<QMessageBox *>(box);
            ASSERT_NE(messageBox, nullptr);
            message = messageBox->text();
            messageBox->button(QMessageBox::Ok)->click();
            // The link dialog is edited again only after a short delay, which lets the message
            // box's own event loop end and control return to the dialog beneath it.
            QTimer::singleShot(50, [&] {
                ASSERT_TRUE(linkDialog);   // still open
                // The operands are swapped on purpose: the final SQL must show the text as typed,
                // c.pa = p.a, while parent stays on the left side of the join.
                Find<QLineEdit>(linkDialog, "eExpression")->setText("c.pa = p.a");
                Find<QCheckBox>(linkDialog, "cbAllFromLeft")->setChecked(true);
                ClickLater(linkDialog, "bOk");
            });
        });
    // Blocks through both handlers and the delayed correction, so message is filled by the time it
    // is compared.
    Link()->ShowProperties();
    EXPECT_EQ(message, "\"p.a = = c.pa\" is not valid expression");
    EXPECT_EQ(qb.Sql(), "Select p.a From parent p Left Join child c On c.pa = p.a");
}

// The two check boxes exclude each other for a link that lives in the WHERE clause: ticking the
// right one after the left one clears the left.
TEST_F(QbWidgetTest, LinkDialogKeepsOneSideOfAWhereLink)
{
    // Join syntax is chosen before the statement is loaded, so the condition in WHERE is read as a
    // link under these settings.
    qb.Provider.AnsiJoins = false;
    qb.Provider.PlusJoins = true;
    Show("select p.a from parent p, child c where p.a = c.pa");
    ASSERT_EQ(Link()->Placement, 1);
    // Both start at the opposite of the expected result, so the test fails if the handler never
    // runs.
    bool leftAfter = true, rightAfter = false;
    testsupport::TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        auto *left = Find<QCheckBox>(dialog, "cbAllFromLeft");
        auto *right = Find<QCheckBox>(dialog, "cbAllFromRight");
        EXPECT_TRUE(left->isEnabled());
        left->setChecked(true);
        right->setChecked(true);
        leftAfter = left->isChecked();
        rightAfter = right->isChecked();
        ClickLater(dialog, "bCancel");
    });
    Link()->ShowProperties();
    EXPECT_FALSE(leftAfter);
    EXPECT_TRUE(rightAfter);
    EXPECT_EQ(qb.Sql(), "Select p.a From parent p, child c Where p.a = c.pa");   // cancelled
}

// An emptied alias is replaced by a generated one. Query and Query1 are taken by the other two
// derived tables, so q becomes Query2.
TEST_F(QbWidgetTest, ClearedDerivedTableAliasTakesTheFirstFreeName)
{
    Show("select q.pa from (select pa from child) q, (select a from parent) Query, "
         "(select b from parent) Query1");
    testsupport::TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        EXPECT_EQ(Find<QLineEdit>(dialog, "eAlias")->text(), "q");
        testsupport::SaveScreenshot(dialog, "qb_dialog_datasource");
        Find<QLineEdit>(dialog, "eAlias")->clear();
        ClickLater(dialog, "bOk");
    });
    qb.Source("q")->ShowProperties();
    // The lookup under the old alias must fail, which shows that the source was renamed and not
    // duplicated.
    EXPECT_EQ(qb.Source("q"), nullptr);
    EXPECT_NE(qb.Source("Query2"), nullptr);
    EXPECT_TRUE(qb.Sql().contains(") Query2")) << qb.Sql().toStdString();
}

// The dialog puts the typed arguments in parentheses after the name it was given: P with "1, 2"
// gives P(1, 2).
TEST_F(QbWidgetTest, ProcedureDialogGivesTheCallText)
{
    TztProcedureParams dialog;
    testsupport::TModalResponder responder;
    responder.Then([&](QWidget *shown) {
        Find<QLineEdit>(shown, "eParams")->setText("1, 2");
        testsupport::SaveScreenshot(shown, "qb_dialog_procedure");
        ClickLater(shown, "bOk");
    });
    EXPECT_EQ(dialog.ShowProcedureParams("P"), QDialog::Accepted);
    EXPECT_EQ(dialog.GetCallText(), "P(1, 2)");
}

TEST_F(QbWidgetTest, AddObjectDialogFiltersBySchema)
{
    TztBaseSQLContext *c = qb->SQLContext();
    TztMetadataContainer *container = qb->MetadataContainer();
    // s2 is added before s1, so the ascending order expected in the schema list cannot come from
    // insertion order.
    for (const char *full : {"db.s2.y", "db.s1.x"}) {
        // Splits into database, schema and object: "db.s1.x" gives db at index 0, s1 at 1 and x at
        // 2.
        const QStringList parts = QString::fromLatin1(full).split('.');
        auto *table = new TztMetadataTable(container, c);
        TastPtr<TastTokenIdentifier> name(c->ParseIdentifierQuoted(parts[2]));
        TastPtr<TastTokenIdentifier> schema(c->ParseIdentifierQuoted(parts[1]));
        TastPtr<TSQLQualifiedName> db(c->ParseQualifiedNameQuoted(parts[0]));
        table->SetObjectName(name.get());
        table->SetSchemaName(schema.get());
        table->SetDatabaseName(db.get());
        table->GetFields()->AddFieldByNameStr("id");
        table->GetFields()->Loaded = true;
        container->AddObject(table);
    }
    // Must be set before the form is shown: no responder is queued here, so a modal form would
    // block the test with nobody to answer it.
    qb->AddObjectFormOptions()->SetShowAsModal(false);
    Show("select parent.a from parent");
    TztAddObjectForm *form = TztQBDialogFactory::AddObjectFormOf(qb.Builder.get(), true);
    form->ShowDialog();   // not modal: returns with the dialog open
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    QStringList entries;
    for (int i = 0; i < form->Schemas()->count(); ++i)
        entries << form->Schemas()->itemText(i);
    EXPECT_EQ(entries, QStringList({"(All objects)", "db", "db.s1", "db.s2"}));
    // Index 2 is "db.s1" in the entries just checked, which leaves x as the one table listed.
    form->Schemas()->setCurrentIndex(2);
    QListWidget *tables = form->List(0);
    ASSERT_EQ(tables->count(), 1);
    EXPECT_EQ(tables->item(0)->text(), "x");   // relative to the entry
    testsupport::SaveScreenshot(form, "qb_dialog_add_object");
    EXPECT_FALSE(form->AddButton()->isEnabled());
    tables->item(0)->setSelected(true);
    EXPECT_TRUE(form->AddButton()->isEnabled());
    form->AddButton()->click();
    // The list shows the short name x, yet the statement receives the full db.s1.x, so the filter
    // shortens the display and not the identity.
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent, db.s1.x");
    // The entry stays chosen when the dialog comes again.
    form->hide();
    form->ShowDialog();
    EXPECT_EQ(form->Schemas()->currentText(), "db.s1");
    // Option changes reach the open dialog at once: pages and size.
    const int pages = form->Pages()->count();
    qb->AddObjectFormOptions()->SetViewsVisible(false);
    EXPECT_EQ(form->Pages()->count(), pages - 1);
    qb->AddObjectFormOptions()->SetWidth(520);
    EXPECT_EQ(form->width(), 520);
    qb->AddObjectFormOptions()->SetViewsVisible(true);
    EXPECT_EQ(form->Pages()->count(), pages);
    EXPECT_EQ(tables->count(), 1);   // the lists refilled under the kept entry
    form->hide();
}
