#!/usr/bin/env bash
# The Debian package: scripts/package builds it from this build tree, lintian finds no error,
# and unpacked into a temporary root (dpkg-deb -x) it holds what a centre needs; the unpacked
# programs print their version, zorvet-db install --system writes the package's configuration
# for root and the group zorvet only, and the unpacked workstation, reading that configuration,
# comes up to its sign-in window (offscreen).
#   package_test.sh BUILD_DIR
BUILD="$(cd "$1" && pwd)"
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root (the group zorvet, files given to it)"; exit 77; fi

"$SOURCE/scripts/package" "$BUILD" >"$T/package.log" 2>&1 || { cat "$T/package.log"; fail "scripts/package"; }
deb="$(deb_file)"
version="$(sed -n 's/^project(zorvet VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")"
case "$(basename "$deb")" in
  "zorvet_${version}-"*"_$(dpkg --print-architecture).deb") ;;
  *) fail "package name $(basename "$deb")" ;;
esac
echo "package: $(basename "$deb")"

echo "--- lintian"
rc=0
lintian --fail-on error "$deb" >"$T/lintian.log" 2>&1 || rc=$?
grep -v 'running with root privileges' "$T/lintian.log" || true
if [ "$rc" -ne 0 ] || grep -q '^E:' "$T/lintian.log"; then fail "lintian reports errors"; fi
echo "--- lintian: no error"

# Control fields: dependencies computed from the binaries, the recommendations beside them.
depends="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
for p in libqt6widgets6 libqt6core6 libsqlite3-0 libsodium23 libqt6pdf6 libqt6multimedia6 libpq5 adduser qt6-translations-l10n; do
  grep -q "\b$p\b" <<<"$depends" || fail "Depends lacks $p: $depends"
done
for p in libreoffice-writer-nogui gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav; do
  grep -q "\b$p\b" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
done

dpkg-deb -x "$deb" "$T/root"
R="$T/root"
for f in usr/bin/zorvet usr/bin/zorvet-db usr/bin/zorvet-kiosk usr/lib/zorvet/zorvet-media.so usr/lib/zorvet/zorvet-print.so usr/lib/zorvet/zorvet-server.so \
         usr/share/applications/zorvet.desktop usr/share/icons/hicolor/scalable/apps/zorvet.svg \
         usr/share/wayland-sessions/zorvet-kiosk.desktop usr/share/doc/zorvet/copyright \
         usr/share/doc/zorvet/changelog.Debian.gz usr/share/man/man1/zorvet.1.gz \
         usr/share/man/man1/zorvet-db.1.gz usr/share/man/man1/zorvet-kiosk.1.gz \
         usr/bin/zorvet-proctor usr/share/man/man1/zorvet-proctor.1.gz; do
  [ -f "$R/$f" ] || fail "the package lacks /$f"
done
for f in usr/bin/zorvet usr/bin/zorvet-db usr/lib/zorvet/zorvet-media.so usr/lib/zorvet/zorvet-print.so usr/lib/zorvet/zorvet-server.so; do
  file "$R/$f" | grep -q ', stripped' || fail "/$f is not stripped"
done
grep -qx 'Exec=cage -s -- zorvet-kiosk' "$R/usr/share/wayland-sessions/zorvet-kiosk.desktop" || fail "session Exec"

# The manual page of zorvet-db describes every command that the tool's usage lists.
man_text="$(zcat "$R/usr/share/man/man1/zorvet-db.1.gz" | sed 's/\\-/-/g')"
for cmd in $("$R/usr/bin/zorvet-db" --help | sed -n 's/^  zorvet-db \([a-z][a-z-]*\).*/\1/p' | sort -u); do
  grep -q "^\.SS .*\b$cmd\b" <<<"$man_text" || fail "zorvet-db.1 has no section for the command $cmd (add its synopsis and a .SS section to packaging/man/zorvet-db.1.in)"
done

# The versions, from the unpacked programs.
[ "$("$R/usr/bin/zorvet-db" --version)" = "zorvet-db $version" ] || fail "zorvet-db --version: $("$R/usr/bin/zorvet-db" --version)"
[ "$("$R/usr/bin/zorvet-proctor" --version)" = "zorvet-proctor $version" ] || fail "zorvet-proctor --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$R/usr/bin/zorvet" --version)" = "zorvet $version" ] || fail "zorvet --version"
echo "versions: $("$R/usr/bin/zorvet" --version), $("$R/usr/bin/zorvet-db" --version)"

# The server's client is the server backend's module's alone: the programs load it from
# /usr/lib/zorvet when a server is named (here one that cannot be reached: 3151, not 3170).
for f in usr/bin/zorvet usr/bin/zorvet-db usr/bin/zorvet-proctor; do
  libs="$(ldd "$R/$f")"
  ! grep -q 'libpq\.so' <<<"$libs" || fail "/$f links libpq"
done
libs="$(ldd "$R/usr/lib/zorvet/zorvet-server.so")"
grep -q 'libpq\.so' <<<"$libs" || fail "the server module does not link libpq"
"$R/usr/bin/zorvet-db" create --server 'host=/nonexistent port=1 dbname=zorvet' >"$T/module.log" 2>&1 && fail "create --server on no server succeeded"
grep -q 'Ошибка 3151 : ' "$T/module.log" || { cat "$T/module.log"; fail "zorvet-db did not load /usr/lib/zorvet/zorvet-server.so"; }
echo "the server module: loaded from /usr/lib/zorvet by a command on a server; no program links libpq"

# The package's configuration: ROOT/etc/zorvet for programs in ROOT/usr/bin.
ensure_group
make_data "$T/data" demo
printf '%s\n' "$PASSWORD" | "$R/usr/bin/zorvet-db" install --system "$T/data" >"$T/install.log"
grep -q "^written	$R/etc/zorvet/zorvconf.ini\$" "$T/install.log" || fail "install --system wrote elsewhere: $(cat "$T/install.log")"
[ "$(stat -c '%a %U %G' "$R/etc/zorvet")" = "750 root zorvet" ] || fail "/etc/zorvet: $(stat -c '%a %U %G' "$R/etc/zorvet")"
for f in zorvconf.ini zorvinst.ini; do
  [ "$(stat -c '%a %U %G' "$R/etc/zorvet/$f")" = "640 root zorvet" ] || fail "$f: $(stat -c '%a %U %G' "$R/etc/zorvet/$f")"
done
[ ! -e "$R/usr/bin/zorvconf.ini" ] || fail "a configuration beside the packaged program"
echo "install --system: $(stat -c '%A %U:%G' "$R/etc/zorvet") $(stat -c '%A %U:%G' "$R/etc/zorvet/zorvconf.ini")"

# The unpacked workstation reads that configuration and opens its sign-in window.
log="$T/zorvet.log"
ZV_BENCH_MARK=1 QT_QPA_PLATFORM=offscreen "$R/usr/bin/zorvet" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q 'ZV_MARK frmname2 shown' "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -q 'ZV_MARK frmname2 shown' "$log" || { cat "$log"; fail "the unpacked zorvet did not reach its sign-in window"; }
echo "the unpacked zorvet reached its sign-in window on the package's configuration"
# Installed by dpkg into a root of its own, configured, then purged: the purge removes
# /etc/zorvet, keeps the data directory it named and prints the command that recovers its
# password. The maintainer scripts run on this machine with DPKG_ROOT set, as in any such root.
D="$T/dpkg-root"
mkdir -p "$D/var/lib/dpkg/info" "$D/var/lib/dpkg/updates" "$D/var/lib/dpkg/triggers"
touch "$D/var/lib/dpkg/status" "$D/var/lib/dpkg/available"
in_root() { dpkg --root="$D" --force-script-chrootless --force-depends --log=/dev/null "$@"; }
in_root -i "$deb" >"$T/dpkg-install.log" 2>&1 || { cat "$T/dpkg-install.log"; fail "dpkg -i"; }
mkdir -p "$T/kept"
make_data "$T/kept/data" create
printf '%s\n' "$PASSWORD" | "$D/usr/bin/zorvet-db" install --system "$T/kept/data" >/dev/null
[ -f "$D/etc/zorvet/zorvconf.ini" ] || fail "install --system in the dpkg root wrote no configuration"
[ "$(stat -c '%a %U %G' "$T/kept/data")" = "2770 root zorvet" ] || fail "data directory: $(stat -c '%a %U %G' "$T/kept/data")"
[ "$(stat -c '%a %U %G' "$D/var/lib/zorvet-proctor")" = "700 zorvet-proctor zorvet" ] ||
  fail "the console's directory: $(stat -c '%a %U %G' "$D/var/lib/zorvet-proctor" 2>&1)"
in_root --purge zorvet >"$T/purge.log" 2>&1 || { cat "$T/purge.log"; fail "dpkg --purge"; }
[ ! -e "$D/etc/zorvet" ] || fail "the purge left $(ls -A "$D/etc/zorvet")"
[ ! -e "$D/var/lib/zorvet-proctor" ] || fail "the purge left the console's token directory"
[ -f "$T/kept/data/test32.mdb" ] && [ -f "$T/kept/data/velmor32.mdw" ] || fail "the purge touched the data directory"
grep -q "the data directory $T/kept/data is kept" "$T/purge.log" || { cat "$T/purge.log"; fail "the purge did not name the kept directory"; }
grep -q "zorvet-db account $T/kept/data --reset" "$T/purge.log" || { cat "$T/purge.log"; fail "the purge did not print the recovery command"; }
sed -n 's/^zorvet: /purge: /p' "$T/purge.log"
# ... and the recovery itself: a new password, which install --system takes again.
reset="$("$R/usr/bin/zorvet-db" account "$T/kept/data" --reset 2>/dev/null)"
new="$(printf '%s\n' "$reset" | sed -n 's/^password\t//p')"
[ -n "$new" ] && [ "$new" != "$PASSWORD" ] || fail "account --reset printed no new password: $reset"
printf '%s\n' "$PASSWORD" | "$R/usr/bin/zorvet-db" install --system "$T/kept/data" >/dev/null 2>&1 && fail "the old password still signs on"
printf '%s\n' "$new" | "$R/usr/bin/zorvet-db" install --system "$T/kept/data" >/dev/null || fail "install --system refuses the new password"
echo "account --reset: a new password, taken by install --system"

echo "1 passed, 0 failed"
