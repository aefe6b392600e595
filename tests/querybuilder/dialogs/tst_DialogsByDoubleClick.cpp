// A double click on the empty canvas of a union member opens that dialect's query-properties
// dialog in the query builder's window; Cancel leaves the SQL as it was. Without a dialog for
// the dialect the double click opens nothing.

#include "tests/querybuilder/ui/QbWidgetFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/dialects/access/ztACCESSSynProvider.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialects/firebird/ztFbSynProvider.h"
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"
#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"
#include "querybuilder/dialects/oracle/ztOracleSynProvider.h"
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace Qb;

namespace {

class DialogsByDoubleClick : public QbWidgetTest
{
protected:
    void TearDown() override { qb->SetSyntaxProvider(&qb.Provider); }

    /// Double-clicks the canvas's empty corner; answers the dialog \a expected to open with
    /// Cancel and gives its class name ("" when none opened).
    QString DoubleClickCanvas(bool expected)
    {
        QString opened;
        testsupport::TModalResponder responder;
        if (expected) {
            responder.Then([&](QWidget *dialog) {
                opened = dialog->objectName();
                EXPECT_TRUE(testsupport::ClickDialogButton(dialog, 2));
            });
        }
        // A dialog nobody expects is named and closed instead of waiting for ever.
        QTimer stray;
        stray.setInterval(50);
        QObject::connect(&stray, &QTimer::timeout, [&] {
            if (QWidget *dialog = QApplication::activeModalWidget(); dialog && !expected) {
                opened = dialog->objectName();
                dialog->close();
            }
        });
        stray.start();
        QWidget *view = Canvas()->viewport();
        QTest::mouseDClick(view, Qt::LeftButton, {},
                           QPoint(view->width() - 12, view->height() - 12));
        Settle();
        return opened;
    }
};

} // namespace

TEST_F(DialogsByDoubleClick, EachDialectOpensItsDialog)
{
    RegisterDialectDialogs();
    TztMSSQLSyntaxProvider mssql;
    TztMYSQLSyntaxProvider mysql;
    TztOracleSyntaxProvider oracle;
    TztPGSQLSyntaxProvider pg;
    TztDB2SyntaxProvider db2;
    TztIBSyntaxProvider interbase;
    TztFirebirdSyntaxProvider firebird;
    TztMSAccessSyntaxProvider access;
    TztSQL92SyntaxProvider sql92;
    const struct
    {
        TztBaseSyntaxProvider *Provider;
        const char *Form;   ///< "" none
    } cases[] = {
        {&mssql, "TztQueryPropsMSForm"},     {&mysql, "TztQueryPropsMYForm"},
        {&oracle, "TztQueryPropsOracleForm"}, {&pg, "TztQueryPropsPgForm"},
        {&db2, "TztQueryPropsDb2Form"},      {&interbase, "TztQueryPropsIbForm"},
        {&firebird, "TztQueryPropsFbForm"},  {&access, "TztQueryPropsAccessForm"},
        {&sql92, ""},
    };
    for (const auto &c : cases) {
        qb->SetSyntaxProvider(c.Provider);
        Show("select parent.a from parent");
        const QString before = qb.Sql();
        const int updates = qb.Updates;
        EXPECT_EQ(DoubleClickCanvas(*c.Form != 0), QString::fromUtf8(c.Form))
            << c.Provider->GetDisplayName().toStdString();
        EXPECT_EQ(qb.Sql(), before);
        EXPECT_EQ(qb.Updates, updates);
    }
}
