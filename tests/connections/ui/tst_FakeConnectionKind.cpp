// A connection kind of the test's own, with its frame, reaches the universal frame and the
// source-database registry by registration alone: no other code names it.

#include "connections/ui/ConnectFrameRegistry.h"
#include "connections/ui/UniConnectFm.h"
#include "tests/connections/ui/FakeConnectionKind.h"
#include "tests/connections/ui/FrameFixture.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/project/ProjectClasses.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST_F(FrameTest, AFakeKindWithItsFrameIsAPageThatConnects)
{
    QTemporaryDir dir;
    exporttest::MakeSqliteSource(QStringLiteral("tw_fake_kind"), dir.filePath("fake.db"),
                                 QStringLiteral("create table t(id integer);"
                                                "insert into t values (1),(2),(3);"));
    RegisterFakeConnectionKind();

    TUniConnectFrame uni;
    const int page = TUniConnectFrame::PageOfConnectionKind(kFakeKind);
    ASSERT_GE(page, 6);   // after the built-in pages
    EXPECT_EQ(uni.PageCount(), page + 1);
    EXPECT_EQ(uni.Frame<TFakeConnectFrame>(), uni.PageFrame(page));
    uni.SetConnectionKind(kFakeKind);
    EXPECT_EQ(uni.GetConnectionPage(), page);
    EXPECT_EQ(uni.GetConnectionKind(), kFakeKind);
    EXPECT_EQ(uni.pcSourceDatabase->currentWidget()->objectName(),
              QStringLiteral("tsSourceDatabaseFake"));

    // Settings reach the fake frame; the connection info names the kind as registered.
    uni.SetDatabaseName(QStringLiteral("tw_fake_kind"));
    EXPECT_EQ(uni.Frame<TFakeConnectFrame>()->edSource->text(), QStringLiteral("tw_fake_kind"));
    EXPECT_TRUE(uni.IsComplete());
    TDatabaseConnectionInfo info;
    uni.FillConnectionInfo(info);
    EXPECT_EQ(info.ConnectionType, QStringLiteral("FakeLite"));
    EXPECT_EQ(info.FindConnectionKind(), kFakeKind);
    EXPECT_EQ(info.DBName, QStringLiteral("tw_fake_kind"));
    EXPECT_EQ(GetConnectionKindCaption(kFakeKind), QStringLiteral("Fake SQLite source"));

    // The database the frame makes comes from the kind's factory and reads the rows.
    std::unique_ptr<TCoreDatabase> db = uni.CreateDatabaseObject();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Connect());
    TDataSet *rows = db->ExecuteQuery(QStringLiteral("select count(*) from t"), 0);
    EXPECT_EQ(rows->Field(0)->AsLargeInt(), 3);

    uni.resize(520, 420);
    uni.show();
    QApplication::processEvents();
    testsupport::SaveScreenshot(&uni, QStringLiteral("frame-fake-kind"));

    // Going back to a built-in kind leaves the fake page.
    uni.SetConnectionKind(ckMySQL);
    EXPECT_EQ(uni.GetConnectionPage(), 3);
}
