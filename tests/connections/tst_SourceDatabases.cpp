#include "connections/ODBCDatabase.h"
#include "connections/SourceDatabases.h"
#include "core/project/ProjectClasses.h"

#include <gtest/gtest.h>

TEST(SourceDatabases, ConnectionTypesMakeTheirKindOrSayWhyNot)
{
    struct Case { const char *Type; bool FileDSN; const char *Error; };
    const Case cases[] = {
        {"ODBC", false, ""},
        {"odbcfiledsn", true, ""},
        {"Carrier pigeon", false, "Unknown connection type 'Carrier pigeon' in the project."},
        {"", false, "Unknown connection type '' in the project."},
        {"MySQL", false, "The connection type 'MySQL' (MySQL) is not available yet."},
        {"OleDB", false, "The connection type 'OleDB' (OLE DB Provider) is not available yet."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Type);
        TDatabaseConnectionInfo info;
        info.ConnectionType = QString::fromLatin1(c.Type);
        info.DBName = QStringLiteral("my dsn");
        info.Login = QStringLiteral("u");
        info.Password = QStringLiteral("pass;word");   // the plain stored form
        info.ConnectTimeout = 7;
        info.CommandTimeout = 9;
        try {
            std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
            ASSERT_STREQ("", c.Error);
            auto *odbc = dynamic_cast<TODBCDatabase *>(db.get());
            ASSERT_NE(odbc, nullptr);
            EXPECT_EQ(odbc->FileDSN, c.FileDSN);
            EXPECT_EQ(odbc->GetName(), QStringLiteral("my dsn"));
            EXPECT_EQ(odbc->Login, QStringLiteral("u"));
            EXPECT_EQ(odbc->Password, QStringLiteral("pass;word"));
            EXPECT_EQ(odbc->ConnectionTimeout, 7);
            EXPECT_EQ(odbc->CommandTimeout, 9);
            EXPECT_FALSE(odbc->GetConnected());
        } catch (const ESourceDatabaseError &e) {
            EXPECT_EQ(e.Message().toStdString(), c.Error);
        }
    }
}
