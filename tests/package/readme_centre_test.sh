#!/usr/bin/env bash
# README's "Installing in a centre" walked as a centre's administrator would on a fresh machine:
# its shell steps run as they are written, in a mount namespace of their own (a fresh /srv and
# /home, and copies of the account files without the group zorvet), so that nothing of the
# machine changes: step 1 makes the data directory before the group exists, the package's
# installation (its unpacked files and its postinst, in place of apt) makes the group, step 4
# gives the directory to it, step 5 makes the kiosk user. Then the kiosk user signs on and
# records through the installation, and an account outside the group reads nothing.
# Building and installing the package (steps 2, 3) are package_deb's; the display manager's
# files (step 6) are not shell.
#   readme_centre_test.sh BUILD_DIR
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root (a mount namespace, accounts of its own)"; exit 77; fi
if [ -z "${ZV_CENTRE_INSIDE:-}" ]; then
  command -v unshare >/dev/null || { echo "SKIP: no unshare"; exit 77; }
  unshare --mount --propagation private sh -c 'mount -t tmpfs tmpfs /mnt' 2>/dev/null \
    || { echo "SKIP: this machine gives no mount namespace (a container without CAP_SYS_ADMIN)"; exit 77; }
  exec unshare --mount --propagation private env ZV_CENTRE_INSIDE=1 bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
R="$T/root"
dpkg-deb -x "$(deb_file)" "$R"

# A fresh machine in this namespace: its own /srv and /home, its own account files.
mount -t tmpfs tmpfs /srv
mount -t tmpfs tmpfs /home
# (the whole of /etc copied: the account tools write a new file beside each and rename it)
cp -a /etc "$T/etc"
mount --bind "$T/etc" /etc
for f in group gshadow; do sed -i '/^zorvet:/d' "/etc/$f"; done
! getent group zorvet >/dev/null || fail "the namespace still has the group zorvet"

section="$(sed -n '/^## Installing in a centre/,/^## /p' "$SOURCE/README.md")"
blocks=()
block=
inside=0
while IFS= read -r line; do
  trimmed="${line#"${line%%[![:space:]]*}"}"
  if [ "$inside" -eq 0 ] && [ "$trimmed" = '```sh' ]; then inside=1; block=; continue; fi
  if [ "$inside" -eq 1 ] && [ "$trimmed" = '```' ]; then inside=0; blocks+=("$block"); continue; fi
  [ "$inside" -eq 1 ] && block+="$trimmed"$'\n'
done <<<"$section"
[ "${#blocks[@]}" -ge 5 ] || fail "expected five shell steps in the centre's section, found ${#blocks[@]}"
step() { # step N WHAT: README's block N as it is written
  echo "--- step: $2"
  printf '%s\n' "${blocks[$1]}" | sed '/^$/d; s/^/    /'
  out="$(eval "${blocks[$1]}" 2>"$T/step.err")" || { cat "$T/step.err"; printf '%s\n' "$out"; fail "$2 failed"; }
  sed 's/^/    /' "$T/step.err"
  printf '%s\n' "$out" | grep -v '^password' | sed 's/^/    /' || true
}
grep -q 'zorvet-db create /srv/zorvet/data' <<<"${blocks[0]}" || fail "step 1 does not make /srv/zorvet/data: ${blocks[0]}"
grep -q '^scripts/package' <<<"${blocks[1]}" || fail "step 2 is not scripts/package"
grep -q '^apt install' <<<"${blocks[2]}" || fail "step 3 is not apt install"

cd "$T"
ln -s "$BUILD" build                # step 1's build/zorvet-db
export PATH="$R/usr/bin:$PATH"      # the package's programs, as installed
step 0 "1. make the data directory (no group zorvet yet)"
PASSWORD="$(printf '%s\n' "$out" | sed -n 's/^password\t//p')"
[ -n "$PASSWORD" ] || fail "step 1 printed no password"
grep -q 'no group zorvet yet' "$T/step.err" || fail "step 1 did not say that the group is missing"
[ "$(stat -c '%a %U' /srv/zorvet/data)" = "2770 root" ] || fail "data directory: $(stat -c '%a %U %G' /srv/zorvet/data)"

echo "--- steps 2, 3: the package (unpacked, its postinst run)"
DPKG_MAINTSCRIPT_NAME=postinst sh "$SOURCE/packaging/postinst" configure
getent group zorvet >/dev/null || fail "the package's postinst made no group zorvet"

step 3 "4. point the workstation at the data directory"
[ "$(stat -c '%a %U %G' /srv/zorvet/data)" = "2770 root zorvet" ] || fail "after step 4: $(stat -c '%a %U %G' /srv/zorvet/data)"
for f in test32.mdb otveti.mdb voprpici.mdb velmor32.mdw; do
  want=660; [ "$f" = velmor32.mdw ] && want=640
  [ "$(stat -c '%a %G' "/srv/zorvet/data/$f")" = "$want zorvet" ] || fail "$f: $(stat -c '%a %G' "/srv/zorvet/data/$f")"
done
step 4 "5. the kiosk user, a member of the group zorvet"
id -nG zorvet-kiosk | grep -qw zorvet || fail "zorvet-kiosk is not in the group zorvet"

# The kiosk user signs on through the installation and writes; the journal it makes is the group's.
as_user() { local u="$1"; shift; setpriv --reuid="$u" --regid="$(id -g "$u")" --init-groups env -i PATH=/usr/bin:/bin HOME=/tmp "$@"; }
as_user zorvet-kiosk "$R/usr/bin/zorvet-db" sql /srv/zorvet/data/otveti.mdb \
  'insert into otveti (oprosid, voprosid, itog) values (?, ?, 0)' 1 1 >"$T/kiosk.log" 2>&1 \
  || { cat "$T/kiosk.log"; fail "the kiosk user cannot sign on and record"; }
grep -qx 1 "$T/kiosk.log" || fail "the kiosk user's insert: $(cat "$T/kiosk.log")"
echo "the kiosk user signed on through /etc/zorvet and recorded an answer"
# Outside the group: nothing.
as_user nobody cat /srv/zorvet/data/test32.mdb >/dev/null 2>&1 && fail "an account outside the group reads test32.mdb"
as_user nobody ls /srv/zorvet/data >/dev/null 2>&1 && fail "an account outside the group lists the data directory"
as_user nobody "$R/usr/bin/zorvet-db" sql /srv/zorvet/data/test32.mdb 'select count (*) from polsovateli' >"$T/nobody.log" 2>&1 \
  && fail "an account outside the group signed on"
echo "an account outside the group reads nothing"
echo "1 passed, 0 failed"
