#!/usr/bin/env bash
# The tests' rule for a missing server: a failure under CI=true, a skip elsewhere. Hides the
# MariaDB and PostgreSQL server programs in a private mount namespace and runs the ODBC tests
# that need them, both ways.
# Usage: missing-server-fails-under-ci.sh <test_drivers_odbc>
set -uo pipefail
program=$1
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "hiding the servers needs root and mount namespaces (unshare -m)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
filter='ODBCDataSet.MariaDb*:ODBCDataSet.Postgres*'
run() {   # environment assignments for the test program; prints its output
    unshare -m bash -c '
        for server in /usr/sbin/mariadbd /usr/sbin/mysqld /usr/lib/postgresql/*/bin/postgres; do
            [ -e "$server" ] && mount --bind /dev/null "$server"
        done
        exec env "$@"' hide "$@" "$program" --gtest_filter="$filter" 2>&1
}
fail=0
out=$(run CI=true)
code=$?
if [ $code -eq 0 ] || ! grep -q "missing under CI" <<<"$out" || grep -q "\[  SKIPPED \]" <<<"$out"; then
    echo "under CI=true a missing server did not fail the tests (exit $code):"
    echo "$out" | tail -20
    fail=1
fi
out=$(run CI=)
code=$?
if [ $code -ne 0 ] || ! grep -q "\[  SKIPPED \]" <<<"$out"; then
    echo "without CI a missing server did not skip the tests (exit $code):"
    echo "$out" | tail -20
    fail=1
fi
[ $fail -eq 0 ] && echo "a missing server fails under CI=true and skips elsewhere"
exit $fail
