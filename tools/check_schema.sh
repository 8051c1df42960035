#!/usr/bin/env bash
# Load the schema and the seeds into a fresh SQLite file and a throw-away
# PostgreSQL database (the local test server) and check them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/pg-test-server.sh"
exec python3 "$here/check_schema.py" "$@"
