# A throwaway database server for the tests and benchmarks; sourced by scripts/test and bench/.
#   zv_pg_start   initdb into a temporary directory and start the server there: a Unix socket in
#                 that directory and a random loopback port. Run by the unprivileged system user
#                 "postgres" when the caller is root (the server refuses root), made when missing.
#                 Exports ZV_TEST_SERVER (the administrator's connection string over the socket),
#                 ZV_TEST_SERVER_TCP (the same over the loopback port), ZV_TEST_PG_BIN (the
#                 server's programs), ZV_TEST_PG_RUNAS (the user that runs it, empty: the caller).
#                 A server that does not start is an error.
#                 Also ZV_TEST_PG_DATA (its data directory) and ZV_TEST_PG_RESTART (a command that
#                 starts it again after it was stopped or killed). ZV_PG_MAX_CONNECTIONS, when set,
#                 raises the server's max_connections (default 600).
#                 ZV_PG_FSYNC=on makes it durable as a real server (the tests run it without fsync).
#                 ZV_PG_SETTINGS: more server options ("-c name=value ..."), after the defaults.
#   zv_pg_stop    stops it and removes the directory; scripts call it from an EXIT trap.

zv_pg_bin() {
  local d
  d="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [ -z "$d" ] || [ ! -x "$d/initdb" ]; then
    echo "The database server (Debian package postgresql) is not installed." >&2
    return 1
  fi
  printf '%s\n' "$d"
}

zv_pg_as() {
  if [ -n "${ZV_TEST_PG_RUNAS:-}" ]; then
    runuser -u "$ZV_TEST_PG_RUNAS" -- "$@"
  else
    "$@"
  fi
}

zv_pg_start() {
  ZV_TEST_PG_BIN="$(zv_pg_bin)" || return 1
  ZV_TEST_PG_RUNAS=""
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      useradd --system --user-group --home-dir /var/lib/postgresql --shell /bin/false postgres
    fi
    ZV_TEST_PG_RUNAS=postgres
  fi
  ZV_PG_DIR="$(mktemp -d "${TMPDIR:-/tmp}/zorvet-pg.XXXXXX")"
  chmod 755 "$ZV_PG_DIR"
  local password
  password="$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  printf '%s\n' "$password" >"$ZV_PG_DIR/pwfile"
  chmod 600 "$ZV_PG_DIR/pwfile"
  if [ -n "$ZV_TEST_PG_RUNAS" ]; then
    chown -R "$ZV_TEST_PG_RUNAS" "$ZV_PG_DIR"
  fi
  if ! zv_pg_as "$ZV_TEST_PG_BIN/initdb" -D "$ZV_PG_DIR/data" -U zvadmin --pwfile="$ZV_PG_DIR/pwfile" \
      --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$ZV_PG_DIR/initdb.log" 2>&1; then
    cat "$ZV_PG_DIR/initdb.log" >&2
    echo "initdb failed" >&2
    return 1
  fi
  rm -f "$ZV_PG_DIR/pwfile"
  local port tries=0 options
  while :; do
    port=$(( 20000 + RANDOM % 40000 ))
    options="-k $ZV_PG_DIR -p $port -c listen_addresses=127.0.0.1 -c max_connections=${ZV_PG_MAX_CONNECTIONS:-600} -c fsync=${ZV_PG_FSYNC:-off} -c full_page_writes=${ZV_PG_FSYNC:-off} -c shared_buffers=64MB${ZV_PG_SETTINGS:+ $ZV_PG_SETTINGS}"
    if zv_pg_as "$ZV_TEST_PG_BIN/pg_ctl" -D "$ZV_PG_DIR/data" -l "$ZV_PG_DIR/server.log" -w -t 60 \
        -o "$options" start >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 5 ]; then
      cat "$ZV_PG_DIR/server.log" >&2 2>/dev/null || true
      echo "The throwaway database server did not start." >&2
      return 1
    fi
  done
  local as=""
  if [ -n "$ZV_TEST_PG_RUNAS" ]; then as="runuser -u $ZV_TEST_PG_RUNAS -- "; fi
  ZV_TEST_PG_DATA="$ZV_PG_DIR/data"
  ZV_TEST_PG_RESTART="${as}$ZV_TEST_PG_BIN/pg_ctl -D $ZV_PG_DIR/data -l $ZV_PG_DIR/server.log -w -t 60 -o '$options' start >/dev/null"
  export ZV_TEST_PG_BIN ZV_TEST_PG_RUNAS ZV_TEST_PG_DATA ZV_TEST_PG_RESTART
  export ZV_TEST_SERVER="host=$ZV_PG_DIR port=$port user=zvadmin password=$password dbname=postgres"
  export ZV_TEST_SERVER_TCP="host=127.0.0.1 port=$port user=zvadmin password=$password dbname=postgres"
  ZV_PG_PORT=$port
}

zv_pg_stop() {
  if [ -n "${ZV_PG_DIR:-}" ] && [ -d "$ZV_PG_DIR" ]; then
    if [ -f "$ZV_PG_DIR/data/postmaster.pid" ]; then
      zv_pg_as "$ZV_TEST_PG_BIN/pg_ctl" -D "$ZV_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$ZV_PG_DIR"
  fi
  ZV_PG_DIR=""
}
