#!/usr/bin/env bash
# The proctor's page in a real browser (Debian's chromium driven by playwright-core): the console
# on a data directory, four load-kit workstations answering; one workstation killed until its row
# says «нет связи», then released; another extended by 10 minutes; a third ended and scored.
#   browser_test.sh BUILD_DIR SOURCE_DIR
# Skipped (77) without node, chromium or playwright-core (scripts/test installs them).
set -euo pipefail
build="$1"
src="$2"
pw="$build/node/node_modules/playwright-core"
if ! command -v node >/dev/null || [ ! -x /usr/bin/chromium ] || [ ! -d "$pw" ]; then
  echo "skipped: node, chromium or playwright-core missing (scripts/test installs them)"
  exit 77
fi
tmp="$(mktemp -d)"
chmod 755 "$tmp"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
# The console refuses root: as root, everything runs as nobody.
as=()
if [ "$(id -u)" = 0 ]; then as=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
data="$tmp/data"
out="$("$build/zorvet-db" demo "$data")"
account="$(printf '%s\n' "$out" | awk -F'\t' '$1 == "account" {print $2}')"
password="$(printf '%s\n' "$out" | awk -F'\t' '$1 == "password" {print $2}')"
sql() { "${as[@]}" "$build/zorvet-db" sql "$data/$1" "$2" --account "$account" --password "$password"; }
mkdir "$tmp/console"
if [ "$(id -u)" = 0 ]; then chown -R 65534:65534 "$data" "$tmp/console"; fi
# The test of all kinds of questions, with a whole-test limit of an hour.
sql test32.mdb "update scenarii set limscen=True, timescen='1:00:00' where scenarioid=14" >/dev/null
port=$((20000 + RANDOM % 20000))
"${as[@]}" "$build/zorvet-proctor" "$data" --account "$account" --password "$password" \
  --listen "127.0.0.1:$port" --token-file "$tmp/console/token" >"$tmp/console.out" 2>"$tmp/console.err" &
pids+=($!)
for _ in $(seq 100); do grep -q '#t=' "$tmp/console.out" 2>/dev/null && break; sleep 0.1; done
url="$(grep -o 'http://[^ ]*#t=[A-Za-z0-9_-]*' "$tmp/console.out" || true)"
[ -n "$url" ] || { cat "$tmp/console.out" "$tmp/console.err"; echo "the console printed no address"; exit 1; }
workers=()
for user in 2 3 4 5; do
  "${as[@]}" "$build/bench/zv-worker" --dir "$data" --account "$account" --password "$password" --user "$user" \
    --scenario 14 --computer "РМ-$user" --pace-ms 15000 --attempts 1 --seconds 900 >"$tmp/w$user.log" 2>&1 &
  pids+=($!)
  workers+=("$user:$!")
done
export ZV_URL="$url" ZV_WORKERS="${workers[*]}" ZV_DATA="$data" ZV_ACCOUNT="$account" ZV_PASSWORD="$password"
export ZV_SQL_AS="${as[*]}" ZV_DB="$build/zorvet-db" NODE_PATH="$build/node/node_modules"
node "$src/tests/proctor/browser_test.js"
