#!/bin/sh
# with_openbox.sh PROGRAM [ARGS...]: runs PROGRAM on a virtual X display (Xvfb, 1366x768) under
# the openbox window manager, once openbox has taken the display; the exit status is PROGRAM's.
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
  rc=0
  QT_QPA_PLATFORM=xcb "$@" || rc=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$rc"
fi
exec xvfb-run -a -s "-screen 0 1366x768x24" "$0" --inner "$@"
