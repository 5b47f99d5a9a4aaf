#!/usr/bin/env bash
# README's "Many workstations: a database server" walked as a centre's administrator would: its
# steps run as they are written (the shell blocks from "**Create**" to "**Copy.**"), with this
# machine's values in place of the centre's, on a cluster of its own made with pg_createcluster
# and dropped at the end. A certificate is made for the name localhost; the workstation
# (build/zorvet, offscreen) signs on through TLS with sslmode=verify-full and shows its sign-in
# window; the server sees its connection encrypted; a name the certificate does not hold is
# refused; demo --server on the database that now holds the schemas stops before writing; the
# upgrade's rights, run again on this server, name both logins.
#   readme_server_test.sh BUILD_DIR
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
SOURCE="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root (pg_createcluster, the postgres user)"; exit 77; fi
for p in pg_createcluster pg_conftool pg_ctlcluster pg_dropcluster openssl psql runuser; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is missing"; exit 77; }
done
[ -d /usr/lib/postgresql/15/bin ] || { echo "SKIP: no PostgreSQL 15"; exit 77; }

T="$(mktemp -d /tmp/zorvet-readme-server.XXXXXX)"
chmod 755 "$T"
NAME="zvreadme$$"
cleanup() {
  [ -z "${zpid:-}" ] || kill "$zpid" 2>/dev/null || true
  pg_dropcluster --stop 15 "$NAME" >/dev/null 2>&1 || true
  rm -rf "$T"
}
trap cleanup EXIT
# A free port for the cluster (loopback only).
for _ in $(seq 1 20); do
  port=$((20000 + RANDOM % 40000))
  ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
done
pg_createcluster 15 "$NAME" --port "$port" >"$T/createcluster.log" 2>&1 || { cat "$T/createcluster.log"; fail "pg_createcluster"; }
# Nothing but loopback until the README's settings say otherwise.
pg_conftool 15 "$NAME" set listen_addresses localhost
pg_ctlcluster 15 "$NAME" start || fail "the new cluster did not start"

# The blocks of the section, in order.
section="$(sed -n '/^## Many workstations: a database server/,/^## /p' "$SOURCE/README.md" | sed -n '/^\*\*Create\*\*/,/^\*\*Copy\.\*\*/p')"
[ -n "$section" ] || fail "README has no server section from **Create** to **Copy.**"
blocks=()
block=
inside=0
while IFS= read -r line; do
  trimmed="${line#"${line%%[![:space:]]*}"}"
  if [ "$inside" -eq 0 ] && [ "$trimmed" = '```sh' ]; then inside=1; block=; continue; fi
  if [ "$inside" -eq 1 ] && [ "$trimmed" = '```' ]; then inside=0; blocks+=("$block"); continue; fi
  [ "$inside" -eq 1 ] && block+="$trimmed"$'\n'
done <<<"$section"
[ "${#blocks[@]}" -ge 5 ] || fail "expected the server section's five blocks, found ${#blocks[@]}"

# The centre's values (the first block, and the workstation's MEDIA and CERT) are this machine's.
grep -q '^CLUSTER=' <<<"${blocks[0]}" || fail "the first block does not set the centre's values: ${blocks[0]}"
CLUSTER="$NAME" PORT="$port" DBHOST=localhost LISTEN=localhost NET=127.0.0.1/32 WORKSTATIONS=10
export PATH="$BUILD:$PATH"  # zorvet-db as README names it
cd "$T"
printf '%s\n' 'Иванов,Иван,Иванович,ИС-11,secret' >students.csv
mkdir -p build
cp "$BUILD/zorvet" "$BUILD/zorvet-server.so" build/  # the server backend's module goes with the program
cp "$BUILD/zorvet-media.so" build/ 2>/dev/null || true
run_block() { # run_block N: the block as README has it, in this shell's values
  echo "--- README block $1"
  printf '%s\n' "${blocks[$1]}" | sed '/^$/d; s/^/    /'
  out="$(eval "${blocks[$1]}")" || { printf '%s\n' "$out"; fail "README block $1 failed"; }
  printf '%s\n' "$out" | grep -v '^password' || true
}
for i in $(seq 1 $((${#blocks[@]} - 1))); do
  b="${blocks[$i]}"
  if grep -q '^MEDIA=' <<<"$b"; then
    # the workstation's own values, then the certificate copied to it as the README says
    b="$(sed '/^MEDIA=/d' <<<"$b")"
    MEDIA="$T/media" CERT="$T/zorvet-server.crt"
    mkdir -p "$MEDIA"
    cp "/etc/postgresql/15/$CLUSTER/zorvet.crt" "$CERT"
    blocks[$i]="$b"
  fi
  run_block "$i"
  if grep -q -- '--rights' <<<"$b"; then
    # the upgrade of a server made before: both logins named, run again on this one
    grep -q "^rights"$'\t'"zorvetws$" <<<"$out" && grep -q "^rights"$'\t'"zorvetws_proctor$" <<<"$out" \
      || fail "account --server --rights did not name both logins: $out"
    rights=1
  fi
  if grep -q 'zorvet-db create --server' <<<"$b"; then
    PASSWORD="$(printf '%s\n' "$out" | sed -n 's/^password\t//p')"
    [ -n "$PASSWORD" ] || fail "create --server printed no password"
  fi
done
[ -n "${PASSWORD:-}" ] || fail "no block ran create --server"
[ -f build/zorvinst.ini ] || fail "no block installed the workstation"
[ -n "${rights:-}" ] || fail "no block gave a server of an earlier version its rights"
[ "$(runuser -u postgres -- psql -p "$port" -d zorvet -Atc "select relrowsecurity from pg_class where oid = 'test32.oprosi'::regclass")" = t ] \
  || fail "no row security on the attempts"
grep -q "^SERVER=host=localhost port=$port dbname=zorvet sslmode=verify-full sslrootcert=$T/zorvet-server.crt" build/zorvinst.ini \
  || fail "zorvinst.ini: $(cat build/zorvinst.ini)"
[ "$(runuser -u postgres -- psql -p "$port" -Atc 'show max_connections')" = 30 ] || fail "max_connections"
[ "$(runuser -u postgres -- psql -p "$port" -Atc 'show ssl')" = on ] || fail "ssl is off"

# The workstation signs on through TLS and shows its sign-in window.
log="$T/zorvet.log"
ZV_BENCH_MARK=1 QT_QPA_PLATFORM=offscreen build/zorvet >"$log" 2>&1 &
zpid=$!
for _ in $(seq 1 600); do
  grep -q 'ZV_MARK frmname2 shown' "$log" && break
  kill -0 "$zpid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'ZV_MARK frmname2 shown' "$log" || { cat "$log"; fail "the workstation did not reach its sign-in window through the server"; }
encrypted="$(runuser -u postgres -- psql -p "$port" -Atc \
  "select count(*) from pg_stat_ssl join pg_stat_activity using (pid) where ssl and usename = 'zorvetws'")"
[ "$encrypted" -ge 1 ] || fail "the workstation's connection is not encrypted"
kill "$zpid"; wait "$zpid" 2>/dev/null || true; zpid=
echo "the workstation signed on through TLS (verify-full) and showed its sign-in window"

# verify-full refuses a name the certificate does not hold.
if PGPASSWORD="$PASSWORD" psql "host=127.0.0.1 port=$port dbname=zorvet user=zorvetws sslmode=verify-full sslrootcert=$T/zorvet-server.crt" \
    -Atc 'select 1' >"$T/wrongname.log" 2>&1; then
  fail "a server reached by another name was accepted"
fi
grep -q 'does not match host name' "$T/wrongname.log" || { cat "$T/wrongname.log"; fail "refused for another reason"; }

# The schemas are there now: demo --server stops before it writes anything.
mkdir -p "$T/again" && chown postgres "$T/again"
if runuser -u postgres -- zorvet-db demo "$T/again" --server "port=$port dbname=zorvet" >"$T/again.log" 2>&1; then
  fail "demo --server over existing schemas succeeded"
fi
grep -q '3204' "$T/again.log" || { cat "$T/again.log"; fail "demo --server: not refused with 3204"; }
[ -z "$(ls -A "$T/again")" ] || fail "demo --server left files: $(ls -A "$T/again")"
echo "demo --server over existing schemas: refused before writing"
# A backup of the server: its three schemas in one snapshot, as a data directory.
mkdir "$T/server-backup" && chown postgres "$T/server-backup"
runuser -u postgres -- zorvet-db backup --server "port=$port dbname=zorvet" "$T/server-backup" >"$T/backup.log" 2>&1 \
  || { cat "$T/backup.log"; fail "backup --server"; }
[ "$(sqlite3 "$T/server-backup/test32.mdb" "select count(*) from polsovateli where family = 'Иванов'")" = 1 ] \
  || fail "the server's backup lacks the roster's examinee"
echo "backup --server: $(sed -n 's/^rows\t/rows /p' "$T/backup.log"), $(sed -n 's/^checked\t//p' "$T/backup.log")"

# A lost password: account --server --reset gives the workstations' role a new one.
reset="$(runuser -u postgres -- zorvet-db account --server "port=$port dbname=zorvet" --reset --account zorvetws 2>/dev/null)"
new="$(printf '%s\n' "$reset" | sed -n 's/^password\t//p')"
[ -n "$new" ] && [ "$new" != "$PASSWORD" ] || fail "account --server --reset printed no new password: $reset"
ws="host=localhost port=$port dbname=zorvet user=zorvetws sslmode=verify-full sslrootcert=$T/zorvet-server.crt"
PGPASSWORD="$PASSWORD" psql "$ws" -Atc 'select 1' >/dev/null 2>&1 && fail "the old password still signs on"
[ "$(PGPASSWORD="$new" psql "$ws" -Atc 'select count(*) from test32.polsovateli')" -ge 1 ] || fail "the new password does not sign on"
echo "account --server --reset: the old password refused, the new one signs on"
echo "1 passed, 0 failed"
