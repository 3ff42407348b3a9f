# Sourced by the hall's tests: a PostgreSQL server of the test's own, as the postgres user in
# $work/pg, on its Unix socket only. Needs $work and a fail function.
pg_bin=/usr/lib/postgresql/15/bin
pg_started=

postgres_missing() {  # prints what is missing, if anything
  [ -x "$pg_bin/initdb" ] && [ -x "$pg_bin/pg_ctl" ] || echo "PostgreSQL 15 is not installed"
  id postgres >/dev/null 2>&1 || echo "there is no postgres user"
}

# Starts the server made by init_postgres, again after a stop; connections enough for every
# hall's and worker's, several each.
pg_start() {
  runuser -u postgres -- "$pg_bin/pg_ctl" -D "$work/pg/db" -o "-k $work/pg -c listen_addresses='' -c max_connections=200" \
    -l "$work/pg/log" -w start >/dev/null || fail "pg_ctl start: $(tail -3 "$work/pg/log")"
  pg_started=1
}

init_postgres() {
  mkdir -p "$work/pg"
  chown postgres "$work/pg"
  # The postgres user passes through the test's folder to its own.
  chmod 711 "$work"
  # PostgreSQL refuses to run as root: the cluster belongs to the postgres user.
  runuser -u postgres -- "$pg_bin/initdb" -D "$work/pg/db" -A trust >"$work/initdb.log" 2>&1 ||
    fail "initdb: $(tail -3 "$work/initdb.log")"
  pg_start
}

pg_stop() {  # pg_stop MODE (fast, immediate)
  [ -n "$pg_started" ] && runuser -u postgres -- "$pg_bin/pg_ctl" -D "$work/pg/db" -m "$1" stop >/dev/null 2>&1
}

createdb_here() { runuser -u postgres -- "$pg_bin/../bin/createdb" -h "$work/pg" "$1" 2>/dev/null || runuser -u postgres -- createdb -h "$work/pg" "$1"; }
