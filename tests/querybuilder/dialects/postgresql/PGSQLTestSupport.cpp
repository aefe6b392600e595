/*
 * Picks the PostgreSQL entry from the test back ends and returns a new, connected database that
 * the caller owns; a null result means there is nothing to run against.
 */
#include "PGSQLTestSupport.h"

#include "tests/connections/MetaFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qbtest {

std::unique_ptr<TODBCDatabase> PostgresDatabase()
{
    for (const MetaBackend &backend : MetaBackends()) {
        if (backend.Kind != TBackend::PostgreSQL)
            continue;
        // A missing server has to show up as a failure under CI, while on a developer's machine a
        // printed line is enough.
        if (!backend.SkipReason.isEmpty()) {
            if (::testsupport::UnderCI())
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            else
                std::cout << "[ SKIPPED  ] " << backend.SkipReason.toStdString() << std::endl;
            return nullptr;
        }
        std::unique_ptr<TODBCDatabase> db = backend.NewDatabase();
        if (!db->Connect()) {
            ADD_FAILURE() << "cannot connect to " << backend.Label.toStdString();
            return nullptr;
        }
        return db;
    }
    ADD_FAILURE() << "no PostgreSQL back end";
    return nullptr;
}

} // namespace qbtest
