/*
 * Checks how the settings of a project's connection turn into a source database object, and what
 * the registry of connection kinds answers. CreateSourceDatabase picks the kind by the
 * ConnectionType text and copies the settings over, or throws ESourceDatabaseError with a message
 * compared word for word. The objects are read back without calling Connect, so no server is
 * needed. The registry is shared by the whole process, so a kind registered in one test is still
 * there for those that run after it.
 */
#include "connections/mymeta.h"
#include "connections/ODBCDatabase.h"
#include "connections/SourceDatabaseRegistry.h"
#include "core/project/ProjectClasses.h"

#include <gtest/gtest.h>

TEST(SourceDatabases, ConnectionTypesMakeTheirKindOrSayWhyNot)
{
    // An empty Error means that the database must be created; otherwise it is the exact message of
    // the exception.
    struct Case { const char *Type; bool FileDSN; const char *Error; };
    const Case cases[] = {
        {"ODBC", false, ""},
        {"odbcfiledsn", true, ""},
        {"Carrier pigeon", false, "Unknown connection type 'Carrier pigeon' in the project."},
        {"", false, "Unknown connection type '' in the project."},
        // No provider: the OLE DB default, the ODBC one, with "my dsn" as data source.
        {"OleDB", false, ""},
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
            // Reached only when nothing was thrown, so a case that expects an error fails here.
            // The reverse holds in the catch block, where an unexpected exception is compared with
            // the empty text.
            ASSERT_STREQ("", c.Error);
            auto *odbc = dynamic_cast<TODBCDatabase *>(db.get());
            ASSERT_NE(odbc, nullptr);
            EXPECT_EQ(odbc->FileDSN, c.FileDSN);
            EXPECT_EQ(odbc->GetName(), QStringLiteral("my dsn"));
            EXPECT_EQ(odbc->Login, QStringLiteral("u"));
            // The password is handed over as it is, semicolon included; creating the object does
            // no quoting.
            EXPECT_EQ(odbc->Password, QStringLiteral("pass;word"));
            EXPECT_EQ(odbc->ConnectionTimeout, 7);
            EXPECT_EQ(odbc->CommandTimeout, 9);
            EXPECT_FALSE(odbc->GetConnected());
        } catch (const ESourceDatabaseError &e) {
            EXPECT_EQ(e.Message().toStdString(), c.Error);
        }
    }
}

TEST(SourceDatabases, MySqlKindTakesServerAndTunnelSettings)
{
    TDatabaseConnectionInfo info;
    info.ConnectionType = QStringLiteral("MySQL");
    info.DBName = QStringLiteral("shop");
    info.Host = QStringLiteral("db.example");
    info.Port = QStringLiteral("3307");
    info.Login = QStringLiteral("u");
    info.SetPlainPassword(QStringLiteral("p;w"));
    info.ConnectTimeout = 4;
    info.SSHEnable = true;
    info.SSHHost = QStringLiteral("gate");
    info.SSHPort = QStringLiteral("2222");
    info.SSHLogin = QStringLiteral("tunnel");
    info.SetPlainSSHPassword(QStringLiteral("ssh pw"));
    info.SSHPrivateKey = QStringLiteral("/keys/id");
    info.SSHKeyAuth = true;
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    // Unlike dynamic_cast, qobject_cast goes by Qt's meta-object; it gives null for another kind,
    // hence the fatal check before the pointer is used.
    auto *my = qobject_cast<TMySqlDatabase *>(db.get());
    ASSERT_NE(my, nullptr);
    EXPECT_EQ(my->ServerKind(), ServerKind::MySQL);
    EXPECT_EQ(my->GetName(), QStringLiteral("shop"));
    EXPECT_EQ(my->Host, QStringLiteral("db.example"));
    EXPECT_EQ(my->Port, QStringLiteral("3307"));
    EXPECT_EQ(my->Password, QStringLiteral("p;w"));
    EXPECT_EQ(my->ConnectionTimeout, 4);
    EXPECT_TRUE(my->GetSSHEnable());
    EXPECT_EQ(my->GetSSHHost(), QStringLiteral("gate"));
    EXPECT_EQ(my->GetSSHPort(), QStringLiteral("2222"));
    EXPECT_EQ(my->GetSSHLogin(), QStringLiteral("tunnel"));
    EXPECT_EQ(my->GetSSHPassword(), QStringLiteral("ssh pw"));
    EXPECT_EQ(my->GetSSHPrivateKey(), QStringLiteral("/keys/id"));
    EXPECT_TRUE(my->GetSSHKeyAuth());
    // A copy for a worker carries every setting, the tunnel's included.
    std::unique_ptr<TCoreDatabase> copy = db->Clone();
    auto *myCopy = qobject_cast<TMySqlDatabase *>(copy.get());
    ASSERT_NE(myCopy, nullptr);
    EXPECT_EQ(myCopy->Host, my->Host);
    EXPECT_EQ(myCopy->Port, my->Port);
    EXPECT_EQ(myCopy->GetSSHPrivateKey(), my->GetSSHPrivateKey());
    EXPECT_EQ(myCopy->GetSSHPassword(), my->GetSSHPassword());
    info.Port.clear();   // no port: the server's usual one
    // release() takes the object out of the temporary unique_ptr, which would otherwise destroy it
    // at the end of this statement. From here the test owns it and deletes it itself.
    auto *plain = qobject_cast<TMySqlDatabase *>(CreateSourceDatabase(info).release());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Port, QStringLiteral("3306"));
    delete plain;
}

TEST(SourceDatabases, ExportSelectWrapsWhatTheServerCannotFetch)
{
    struct Case
    {
        TServerKind Server;
        const char *Object;
        TSQLFieldType Type;
        const char *Alias;
        const char *Expr;   ///< %1 stands for the quoted column name
    };
    // Only Oracle gets a table alias: "t", or "t1" when the table itself is named t. Its XML
    // columns need one, as Oracle accepts a method call such as getclobval() on a column only
    // through an alias. Intervals become text with to_char on Oracle but stay as they are on
    // MySQL, so the wrapping depends on server and type together.
    const Case cases[] = {
        {ServerKind::Generic, "t", sqlftXml, "", "%1"},
        {ServerKind::MySQL, "x", sqlftIntervalDay, "", "%1"},
        {ServerKind::SqlServer, "x", sqlftXml, "", "cast(%1 as nvarchar(max))"},
        {ServerKind::SqlServer, "x", sqlftVarchar, "", "%1"},
        {ServerKind::Oracle, "x", sqlftVarchar, "t", "t.%1"},
        {ServerKind::Oracle, "t", sqlftVarchar, "t1", "t1.%1"},
        {ServerKind::Oracle, "x", sqlftXml, "t", "t.%1.getclobval()"},
        {ServerKind::Oracle, "x", sqlftIntervalMonth, "t", "to_char(t.%1)"},
        {ServerKind::Oracle, "x", sqlftIntervalMinuteToSecond, "t", "to_char(t.%1)"},
    };
    for (const Case &c : cases) {
        TODBCDatabase db;
        // Setting the kind by hand lets one ODBC object play each server without a connection.
        db.SetServerKind(c.Server);
        TCoreField field;
        field.Name = QStringLiteral("col");
        field.FieldType = c.Type;
        const QString alias = db.GetExportTableAlias(QString::fromLatin1(c.Object));
        EXPECT_EQ(alias.toStdString(), c.Alias) << c.Object;
        // The expected text is completed with the object's own QuoteName, so the check does not
        // depend on how a given server quotes names.
        EXPECT_EQ(db.GetExportColumnExpr(field, alias),
                  QString::fromLatin1(c.Expr).arg(db.QuoteName(field.Name)))
            << int(c.Server) << " " << int(c.Type);
    }
}

TEST(SourceDatabases, KindsCarryTheirNamesAndCaptions)
{
    // Captions are not unique, as "ODBC Driver" stands at 0 and 2, so the way back from text to
    // kind goes by name. The loop runs two codes past the last kind, 6, to check that an unknown
    // code gives an empty caption and a null record.
    const char *captions[] = {"ODBC Driver", "OLE DB Provider", "ODBC Driver", "SQL Server",
                              "MySQL", "MS Access", "Oracle", "", ""};
    for (int kind = 0; kind < 9; ++kind) {
        EXPECT_EQ(GetConnectionKindCaption(kind).toStdString(), captions[kind]) << kind;
        const TSourceDatabaseKind *record = FindSourceDatabaseKind(kind);
        EXPECT_EQ(record != nullptr, kind < 7) << kind;
        if (record) {
            EXPECT_EQ(FindConnectionKindByName(record->Name), kind);
        }
    }

    // A record must be complete and keep the names of other kinds free.
    struct Case { TSourceDatabaseKind Kind; const char *Error; };
    // The names are compared without regard to case: "mysql" collides with kind 4. Each record
    // breaks one rule only, so the message shows which check caught it.
    const Case cases[] = {
        {{.Kind = -1, .Name = "X", .Caption = "X"}, "Connection kind -1: the code is negative."},
        {{.Kind = 50, .Name = "", .Caption = "X"},
         "Connection kind 50: the name or caption is empty."},
        {{.Kind = 50, .Name = "mysql", .Caption = "My"},
         "Connection kind 50: the name 'mysql' is that of kind 4."},
    };
    for (const Case &c : cases) {
        try {
            RegisterSourceDatabaseKind(c.Kind);
            ADD_FAILURE() << c.Error;
        } catch (const ESourceDatabaseError &e) {
            EXPECT_EQ(e.Message().toStdString(), c.Error);
        }
    }
    // A refused record must leave nothing behind under its code.
    EXPECT_EQ(FindSourceDatabaseKind(50), nullptr);

    // A kind known by name but not built: its projects say so when run.
    RegisterSourceDatabaseKind({.Kind = 51, .Name = "Later", .Caption = "Later Server"});
    TDatabaseConnectionInfo info;
    // Setting the kind by code also fills ConnectionType with the registered name, which the
    // factory then looks up.
    info.SetConnectionKind(51);
    EXPECT_EQ(info.ConnectionType, QStringLiteral("Later"));
    // The record has no Factory, so the kind is known but cannot be created.
    EXPECT_FALSE(IsSourceDatabaseKindAvailable(51));
    try {
        CreateSourceDatabase(info);
        ADD_FAILURE() << "created";
    } catch (const ESourceDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The connection type 'Later' (Later Server) is not "
                                              "available yet."));
    }
}
