// Which dialog "Properties..." opens under each registered dialect: a link and a data source
// always the query builder's own dialogs, a union member (also by a double click on the empty
// canvas) its dialect's dialog only after RegisterDialectDialogs() and never under SQL-92 or
// the universal dialect.

#include "DialogDriver.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/RegisterAllDialects.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/ui/ztQBWorkArea.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace Qb;

namespace {

/// The class of the modal dialog \a show opens (cancelled at once), empty when none opens.
QString OpenedDialog(const std::function<void()> &show)
{
    QString opened;
    // A modal dialog blocks the call to show in its own event loop, and a timer still fires there.
    // Polling finds the dialog without knowing beforehand whether one will open; if none does,
    // show simply returns and the name stays empty.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = dialog->objectName();
            // Rejecting ends the modal loop, which lets show return.
            dialog->reject();
        }
    });
    poll.start();
    show();
    poll.stop();
    return opened;
}

// No menu, no item and a disabled item all mean that properties are not offered.
bool OffersProperties(TztPopupMenu *menu)
{
    TztMenuItem *item = menu ? menu->Find(QStringLiteral("ztQBEdit")) : nullptr;
    return item && item->Enabled;
}

} // namespace

// Runs every listed dialect twice, without and with the registered dialogs. The link and data
// source dialogs must be the same in both rounds; the member's dialog, its menu item and the
// double click must change together.
TEST(DialogsPerDialect, LinksSourcesAndMembersOpenTheirDialogs)
{
    // The dialog of a union member under each dialect; none where no dialog is named.
    const std::map<QString, QString> memberForms = {
        {"TztMSSQLSyntaxProvider", "TztQueryPropsMSForm"},
        {"TztSQL92SyntaxProvider", ""},
        {"TztUniversalSyntaxProvider", ""},
        {"TztMYSQLSyntaxProvider", "TztQueryPropsMYForm"},
        {"TztOracleSyntaxProvider", "TztQueryPropsOracleForm"},
        {"TztPGSQLSyntaxProvider", "TztQueryPropsPgForm"},
        {"TztMSAccessSyntaxProvider", "TztQueryPropsAccessForm"},
        {"TztFirebirdSyntaxProvider", "TztQueryPropsFbForm"},
        {"TztIBSyntaxProvider", "TztQueryPropsIbForm"},
        {"TztDB2SyntaxProvider", "TztQueryPropsDb2Form"},
    };
    RegisterAllDialects();
    TztSyntaxProvidersList *dialects = GetSyntaxProvidersList();
    // Catches a dialect of the table that is no longer registered; the reverse case, a registered
    // dialect without a row, fails inside the loop. A new dialect therefore needs a row here.
    ASSERT_GE(dialects->Count(), int(memberForms.size()));
    qbtest::QbBuilder qb;
    // A real, shown window is needed because the double click goes to the canvas of the member's
    // page.
    TztQueryBuilderWidget view(qb.Builder.get());
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The unregistered round comes first and unregisters explicitly, so dialogs registered by an
    // earlier test do not matter.
    for (bool registered : {false, true}) {
        if (registered)
            RegisterDialectDialogs();
        else
            UnregisterDialectDialogs();
        for (int i = 0; i < dialects->Count(); ++i) {
            const TztSyntaxProviderClass *dialect = dialects->GetItem(i);
            const QString name = QString::fromLatin1(dialect->Name);
            SCOPED_TRACE(name.toStdString() + (registered ? " registered" : " unregistered"));
            const auto expected = memberForms.find(name);
            if (expected == memberForms.end()) {
                ADD_FAILURE() << "a dialect without a row: " << dialect->Name;
                continue;
            }
            // The provider lives for one pass of the loop only, which is why the builder gets its
            // own back at the end of the pass.
            std::unique_ptr<TztBaseSyntaxProvider> provider(dialect->Create(nullptr));
            qb->SetSyntaxProvider(provider.get());
            // The join supplies what the checks need: one link in the root group and a source
            // named parent.
            qb.Load("select parent.a from parent inner join child on parent.a = child.pa");
            TztDatasourceGroup *group = qb.Member()->RootGroup();
            ASSERT_EQ(group->LinkCount(), 1);
            TztLink *link = group->GetLink(0);
            TztDatasource *source = qb.Source("parent");
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(OpenedDialog([&] { link->ShowProperties(); }), "TztLinkPropsForm");
            EXPECT_EQ(OpenedDialog([&] { source->ShowProperties(); }), "TztDatasourcePropsForm");
            // Empty in the unregistered round for all dialects, and in the registered one for
            // SQL-92 and the universal dialect. An empty name also means that the menu item must
            // not be offered.
            const QString memberForm = registered ? expected->second : QString();
            EXPECT_EQ(OpenedDialog([&] { qb.Member()->ShowProperties(); }), memberForm);
            EXPECT_EQ(OffersProperties(qb.Member()->GetWorkAreaPopupMenu(nullptr)),
                      !memberForm.isEmpty());
            // Lets pending events run after the load, before the canvas is measured and clicked.
            QApplication::processEvents();
            auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(qb.Member()->GetTabSheet());
            ASSERT_NE(page, nullptr);
            QWidget *canvas = page->WorkArea()->viewport();
            // Eight pixels in from the bottom right corner, where the two small tables are not
            // expected to reach; a click on a table or link would not test the empty canvas.
            const QPoint empty(canvas->width() - 8, canvas->height() - 8);
            EXPECT_EQ(OpenedDialog([&] {
                          QTest::mouseDClick(canvas, Qt::LeftButton, {}, empty);
                      }),
                      memberForm);
            // Must come before the end of the pass, which destroys the provider the builder is
            // using.
            qb->SetSyntaxProvider(&qb.Provider);
        }
    }
}
