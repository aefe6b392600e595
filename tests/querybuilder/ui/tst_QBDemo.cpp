// The window on the bundled demo database: its tables reach the metadata tree through the
// event provider from the connected source database; two tables double-clicked come joined
// by their foreign key, and the query runs there. Run once under xvfb-run with the xcb
// platform it shows the same in a real window.

#include "QbWidgetFixture.h"

#include "tests/connections/MetaFixture.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBEventMetaProvider.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/ui/ztQBTrees.h"

#include "connections/ODBCDatabase.h"

#include <QTest>
#include <QTreeWidget>

using namespace Qb;

TEST_F(QbWidgetTest, DemoDatabaseInTheWindow)
{
    testsupport::Demo();
    TODBCDatabase db;
    db.SetName(QStringLiteral("TarnwickDemo"));
    ASSERT_TRUE(db.Connect());
    TztEventMetadataProvider provider;
    qbtest::TEventHost host{&db};
    host.Feed(provider);
    qb.Provider.SetIdentCaseSens(icsNonSensitive);
    qb->SetWorkOffline(false);
    qb->MetadataContainer()->Clear();
    qb->SetMetadataProvider(&provider);
    qb->RefreshMetadata();
    Show("");
    TztTreeViewMetadata *meta = widget->MetadataTree();
    for (const char *table : {"customers", "orders"}) {
        const QList<QTreeWidgetItem *> found = meta->findItems(
            QString::fromLatin1(table), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << table;
        meta->setCurrentItem(found.first());
        QTest::mouseDClick(meta->viewport(), Qt::LeftButton, {},
                           meta->visualItemRect(found.first()).center());
    }
    Settle();
    ASSERT_NE(Link(), nullptr); // joined by the foreign key
    const QString sql = qb.Sql();
    EXPECT_EQ(sql, "Select * From customers Inner Join orders On customers.customer_id = "
                   "orders.customer_id");
    EXPECT_EQ(QueryRows(db, sql).size(),
              QueryRows(db, "select * from orders").size());
    testsupport::SaveScreenshot(widget.get(), "qb_demo_database");
    widget.reset();
    qb->SetMetadataProvider(nullptr);
}
