#!/bin/sh
# with_openbox.sh PROGRAM [ARGS...]: runs PROGRAM on a virtual X display (Xvfb, 1366x768, or the
# size in ZV_SCREEN, e.g. 1920x1080) under the openbox window manager, once openbox has taken the
# display; the exit status is PROGRAM's.
set -eu
if [ "${1:-}" = --inner ]; then
  shift
  openbox >/dev/null 2>&1 &
  wm=$!
  n=0
  until xdotool get_num_desktops >/dev/null 2>&1; do # answered once a window manager runs
    n=$((n + 1))
    if [ "$n" -ge 200 ]; then echo "openbox did not start" >&2; kill "$wm"; exit 1; fi
    sleep 0.05
  done
  # A Russian layout beside the Latin one, so that xdotool types Cyrillic through keys of the
  # keymap rather than through keys it remaps (the first of which a program can miss).
  setxkbmap -layout us,ru >/dev/null 2>&1 || true
  rc=0
  QT_QPA_PLATFORM=xcb "$@" || rc=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$rc"
fi
# The display number is looked for from a start of this run's own, so that tests starting together
# do not all try the same first number.
exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 ${ZV_SCREEN:-1366x768}x24" "$0" --inner "$@"
