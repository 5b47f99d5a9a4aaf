#!/usr/bin/env bash
# The kiosk session as a centre runs it: cage on its headless backend starts the launcher
# zorvet-kiosk from the unpacked package, as an unprivileged member of the group zorvet (cage
# refuses root). A screenshot (grim) shows the sign-in window filling the output; the program is
# killed and the launcher brings the sign-in window back (the time it took is printed); a
# message box is centred on the output, over a screen and before any screen.
#   kiosk_test.sh BUILD_DIR   (screenshots are kept in BUILD_DIR/kiosk/)
BUILD="$(cd "$1" && pwd)"
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root (an unprivileged user of its own for cage)"; exit 77; fi
for p in cage grim Xwayland; do command -v "$p" >/dev/null || fail "$p is missing (scripts/packages.sh lists it)"; done
[ -f /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] || [ -n "$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null)" ] || fail "qt6-wayland is missing"

SHOTS="$BUILD/kiosk"
rm -rf "$SHOTS"; mkdir -p "$SHOTS"
R="$T/root"
dpkg-deb -x "$(deb_file)" "$R"
ensure_group

KUID=65534 # nobody, with the group zorvet as the kiosk user has it
KGID=$(getent group zorvet | cut -d: -f3)
as_kiosk() { setpriv --reuid=$KUID --regid=$KUID --groups=$KGID "$@"; }
mkdir -p "$T/run" "$T/home"
chown $KUID "$T/run" "$T/home"
chmod 700 "$T/run"

# The session's command as the display manager runs it, found in the unpacked root. The output
# turned by 180 degrees (-r -r): on a headless output cage would hand a full-screen window's
# buffer straight to the output, which a screenshot then misses; turned, every frame is composed
# and grim sets the picture upright again.
exec_line="$(sed -n 's/^Exec=//p' "$R/usr/share/wayland-sessions/zorvet-kiosk.desktop")"
read -r -a session <<<"$exec_line"
[ "${session[0]}" = cage ] || fail "the session does not start cage: $exec_line"
session=(cage -r -r "${session[@]:1}")

cage_pid=
start_session() { # start_session NAME
  log="$T/$1.log"
  : >"$log"
  rm -f "$T/run"/wayland-*
  setpriv --reuid=$KUID --regid=$KUID --groups=$KGID \
    env -i PATH="$R/usr/bin:/usr/bin:/bin" HOME="$T/home" XDG_RUNTIME_DIR="$T/run" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 ZV_BENCH_MARK=1 \
    "${session[@]}" >"$log" 2>&1 &
  cage_pid=$!
  for _ in $(seq 1 300); do
    [ -S "$T/run/wayland-0" ] && return 0
    kill -0 "$cage_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log"
  fail "cage did not start"
}
stop_session() {
  local launcher
  launcher="$(pgrep -P "$cage_pid" -x zorvet-kiosk || true)"
  kill "$cage_pid" 2>/dev/null || true
  wait "$cage_pid" 2>/dev/null || true
  # The launcher ends with its session.
  for _ in $(seq 1 50); do
    [ -z "$launcher" ] || ! kill -0 "$launcher" 2>/dev/null && break
    sleep 0.1
  done
  if [ -n "$launcher" ] && kill -0 "$launcher" 2>/dev/null; then kill "$launcher"; fail "the launcher outlived its session"; fi
  cage_pid=
  # Nothing of the session stays behind as the kiosk user: no bus, no X server.
  local left=
  for _ in $(seq 1 50); do
    left="$(session_processes)"
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    ps -o pid,user,args -p "$(tr '\n' ',' <<<"$left" | sed 's/,$//')" || true
    kill $left 2>/dev/null || true
    fail "processes of the session outlived it"
  fi
}
# The processes started in the session (its runtime directory in their environment).
session_processes() {
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$T/run" && echo "${p#/proc/}"
  done
  return 0
}
# The workstation under the launcher, which runs it under a session bus of its own.
workstation_of() {
  local runner
  runner="$(pgrep -P "$1" -f '^dbus-run-session')" || return 1
  pgrep -P "$runner" -x zorvet
}
cleanup_kiosk() { [ -z "$cage_pid" ] || stop_session || true; cleanup_lib; }
trap cleanup_kiosk EXIT

marks() { local n; n=$(grep -c "$1" "$log" 2>/dev/null) || true; echo "${n:-0}"; }
wait_mark() { # wait_mark TEXT COUNT SECONDS
  local end=$((SECONDS + $3))
  while [ "$(marks "$1")" -lt "$2" ]; do
    [ $SECONDS -lt $end ] || { cat "$log"; fail "no '$1' within $3 s"; }
    kill -0 "$cage_pid" 2>/dev/null || { cat "$log"; fail "cage ended"; }
    sleep 0.05
  done
}
shot() { # shot NAME: a PPM for the checks and a PNG to look at
  as_kiosk env -i XDG_RUNTIME_DIR="$T/run" WAYLAND_DISPLAY=wayland-0 grim -t ppm "$T/run/shot.ppm"
  cp "$T/run/shot.ppm" "$T/$1.ppm"
  as_kiosk env -i XDG_RUNTIME_DIR="$T/run" WAYLAND_DISPLAY=wayland-0 grim "$T/run/shot.png" && cp "$T/run/shot.png" "$SHOTS/$1.png"
}
# ppm_size FILE -> "W H"; pixels FILE: one "r g b" line per pixel, row by row.
ppm_size() { head -c 64 "$1" | tr -s ' \n' ' ' | cut -d' ' -f2,3; }
pixels() {
  local hdr
  hdr=$(head -c 64 "$1" | awk 'BEGIN{RS="\n"} NR<=3 {n+=length($0)+1} END{print n}')
  tail -c +$((hdr + 1)) "$1" | od -An -v -tu1 -w3
}
# fills_output FILE: the corners and the centre show the window, not cage's black background.
fills_output() {
  local w h
  read -r w h <<<"$(ppm_size "$1")"
  pixels "$1" | awk -v w="$w" -v h="$h" '
    { i = NR - 1; x = i % w; y = int(i / w)
      if ((x == 0 || x == w - 1 || x == int(w / 2)) && (y == 0 || y == h - 1 || y == int(h / 2)) && ($1 + $2 + $3) < 60) dark++ }
    END { exit dark > 0 }'
}
# frame_box FILE: "left top right bottom" of the message box's frame colour.
frame_box() {
  local w h
  read -r w h <<<"$(ppm_size "$1")"
  pixels "$1" | awk -v w="$w" '
    $1 == 42 && $2 == 93 && $3 == 176 { i = NR - 1; x = i % w; y = int(i / w)
      if (!n++) { l = r = x; t = b = y } if (x < l) l = x; if (x > r) r = x; if (y < t) t = y; if (y > b) b = y }
    END { if (n) print l, t, r, b }'
}

# 1. The sign-in window fills the output.
make_data "$T/data" demo
chown -R $KUID "$T/data"
printf '%s\n' "$PASSWORD" | "$R/usr/bin/zorvet-db" install --system "$T/data" >/dev/null
start_session signin
wait_mark 'ZV_MARK frmname2 shown' 1 60
sleep 0.5 # its first frame composed
shot signin
read -r W H <<<"$(ppm_size "$T/signin.ppm")"
fills_output "$T/signin.ppm" || fail "the sign-in window does not fill the ${W}x${H} output (see $SHOTS/signin.png)"
echo "sign-in window fills the ${W}x${H} output"

# 2. Killed, the program is back with its sign-in window.
launcher="$(pgrep -P "$cage_pid" -x zorvet-kiosk)" || fail "no launcher under cage"
program="$(workstation_of "$launcher")" || fail "no workstation under the launcher's session bus"
# Its session bus is its own (the session starts with none): a screen reader reaches it there.
tr '\0' '\n' <"/proc/$program/environ" | grep -q '^DBUS_SESSION_BUS_ADDRESS=unix:' \
  || fail "the workstation runs without a session bus"
start_ns=$(date +%s%N)
kill -KILL "$program"
wait_mark 'ZV_MARK frmname2 shown' 2 30
marked_ns=$(date +%s%N)
back=
for _ in $(seq 1 300); do
  shot restarted
  if fills_output "$T/restarted.ppm"; then back=$(date +%s%N); break; fi
  sleep 0.05
done
[ -n "$back" ] || fail "after the kill the sign-in window did not come back (see $SHOTS/restarted.png)"
again="$(workstation_of "$launcher")" || fail "no workstation after the kill"
[ "$again" != "$program" ] || fail "the killed program is still there"
printf 'killed: sign-in window shown again after %s s (on the output, by screenshot: %s s; goal 2 s)\n' \
  "$(awk -v a="$start_ns" -v b="$marked_ns" 'BEGIN{printf "%.2f", (b-a)/1e9}')" \
  "$(awk -v a="$start_ns" -v b="$back" 'BEGIN{printf "%.2f", (b-a)/1e9}')"
stop_session

# 3. A message box is centred on the output: over the sign-in window (a data directory without
# groups) and before any screen (a configuration that cannot be read).
centred() { # centred NAME
  local box l t r b
  box="$(frame_box "$T/$1.ppm")"
  [ -n "$box" ] || fail "$1: no message box on the output (see $SHOTS/$1.png)"
  read -r l t r b <<<"$box"
  [ $((r - l)) -lt $((W - 40)) ] && [ $((b - t)) -lt $((H - 40)) ] || fail "$1: the box fills the output: $box"
  [ $(( (l - (W - 1 - r)) * (l - (W - 1 - r)) )) -le 4 ] && [ $(( (t - (H - 1 - b)) * (t - (H - 1 - b)) )) -le 4 ] \
    || fail "$1: the box ($box) is not centred on the ${W}x${H} output (see $SHOTS/$1.png)"
  echo "$1: message box at $l,$t-$r,$b, centred on the ${W}x${H} output"
}
rm -rf "$T/data"
make_data "$T/data" create
chown -R $KUID "$T/data"
printf '%s\n' "$PASSWORD" | "$R/usr/bin/zorvet-db" install --system "$T/data" >/dev/null
wait_box() { # wait_box NAME: screenshots until the box is there (it comes up as a screen opens)
  for _ in $(seq 1 200); do
    shot "$1"
    [ -z "$(frame_box "$T/$1.ppm")" ] || { sleep 0.3; shot "$1"; return 0; }
    kill -0 "$cage_pid" 2>/dev/null || { cat "$log"; fail "cage ended"; }
    sleep 0.1
  done
}
start_session nogroups
wait_box box-over-signin
fills_output "$T/box-over-signin.ppm" || fail "the sign-in window under the box does not fill the output"
centred box-over-signin
stop_session

# Before any screen: a configuration that cannot be read (a NUL byte in it) is said in a box.
printf 'DSN=\0\r\n' >"$R/etc/zorvet/zorvconf.ini"
start_session unreadable
wait_box box-alone
centred box-alone
stop_session

# 4. Not set up (no configuration at all): the packaged program opens no dialog but its waiting
# screen, which fills the output and stays (the launcher does not start it again and again).
rm -f "$R/etc/zorvet/zorvconf.ini"
start_session noconfig
waiting=
for _ in $(seq 1 300); do
  shot notset
  if fills_output "$T/notset.ppm"; then waiting=1; break; fi
  kill -0 "$cage_pid" 2>/dev/null || { cat "$log"; fail "cage ended"; }
  sleep 0.1
done
[ -n "$waiting" ] || fail "not set up: no waiting screen fills the output (see $SHOTS/notset.png)"
launcher="$(pgrep -P "$cage_pid" -x zorvet-kiosk)" || fail "no launcher under cage"
first="$(workstation_of "$launcher")" || fail "not set up: no workstation under the launcher"
sleep 1
[ "$(workstation_of "$launcher" || true)" = "$first" ] || fail "not set up: the workstation did not stay (it was started again)"
echo "not set up: the waiting screen fills the output and stays"
stop_session
echo "1 passed, 0 failed"
