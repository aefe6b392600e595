#!/usr/bin/env bash
# The CSV export benchmark (bench/csv_export.py): the console program beside the raw ODBC
# yardstick and each server's own client, per source. Arguments pass through, e.g.
#   bash bench/csv_export.sh --rows 200000 --parallel
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/csv_export.py" "$@"
