# Shared by the package's tests: the unpacked package, a data directory, the group zorvet.
# Sourced with BUILD (the build directory) set; each test has its own temporary directory $T.
set -euo pipefail
SOURCE="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

fail() { echo "FAIL: $*" >&2; exit 1; }

T="$(mktemp -d /tmp/zorvet-package.XXXXXX)"
chmod 755 "$T" # the unprivileged user of the kiosk test reaches its files below
cleanup_lib() { rm -rf "$T"; }
trap cleanup_lib EXIT

deb_file() {
  local deb
  deb="$(ls "$BUILD"/zorvet_*.deb 2>/dev/null | head -1)"
  [ -n "$deb" ] || fail "no package in $BUILD (scripts/package makes it)"
  printf '%s\n' "$deb"
}

# The group that the package's postinst makes, made here as it would be. It stays, as the
# package leaves it: removing it again would pull it from under another run of these tests.
ensure_group() {
  getent group zorvet >/dev/null || groupadd --system zorvet || getent group zorvet >/dev/null
}

# make_data DIR demo|create: a data directory through the unpacked tool; sets PASSWORD.
make_data() {
  local out
  out="$("$T/root/usr/bin/zorvet-db" "$2" "$1" 2>/dev/null)"
  PASSWORD="$(printf '%s\n' "$out" | sed -n 's/^password\t//p')"
  [ -n "$PASSWORD" ] || fail "zorvet-db $2 $1 printed no password"
}
