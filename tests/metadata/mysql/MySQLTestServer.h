#pragma once

// Fixture scripts of the MySQL metadata tests, run on the test run's MariaDB server as its
// test account.

#include "drivers/mariadb/MariaDBApi.h"
#include "tests/support/TestOdbc.h"

inline void ExecOnTestServer(const QString &script)
{
    const testsupport::TestServer &s = testsupport::MariaDbServer();
    TMariaDBConnection c;
    c.Settings.Port = s.Port;
    c.Settings.User = s.User;
    c.Settings.Password = s.Password;
    c.Open();
    c.ExecScript(script);
}
