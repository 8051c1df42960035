# Sourced: makes sure a local PostgreSQL accepts the test role on 127.0.0.1 and
# exports the connection the database tests use. Each test makes its own
# throw-away database under this role.
pg_ver=$(ls /usr/lib/postgresql | sort -n | tail -1)
pg_bin=/usr/lib/postgresql/$pg_ver/bin
pg_data=${KESTREL_PG_DATA:-/tmp/kestrel-pg-$(id -u)}
pg_port=${KESTREL_PG_PORT:-55432}
run_pg() { if [ "$(id -u)" -eq 0 ]; then su postgres -c "$*"; else bash -c "$*"; fi; }
if ! run_pg "$pg_bin/pg_isready -q -h 127.0.0.1 -p $pg_port"; then
    if [ ! -f "$pg_data/PG_VERSION" ]; then
        mkdir -p "$pg_data"
        [ "$(id -u)" -eq 0 ] && chown postgres "$pg_data"
        pwfile=$(mktemp); echo kestrel-test > "$pwfile"; chmod 644 "$pwfile"
        run_pg "$pg_bin/initdb -D $pg_data -A scram-sha-256 -U postgres --pwfile=$pwfile -E UTF8 --locale=C.UTF-8 >/dev/null"
        rm -f "$pwfile"
    fi
    run_pg "$pg_bin/pg_ctl -D $pg_data -l $pg_data/server.log -w -o '-p $pg_port -k /tmp -c listen_addresses=127.0.0.1 -c fsync=off' start"
fi
export KESTREL_TEST_PG="Driver=QPSQL;Host=127.0.0.1;Port=$pg_port;Database=postgres;User=postgres;Password=%s"
export KESTREL_TEST_PG_PASSWORD=kestrel-test
