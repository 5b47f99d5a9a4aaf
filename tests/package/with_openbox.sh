#!/bin/sh
# with_openbox.sh PROGRAM [ARGS...]: runs PROGRAM on a virtual X display (Xvfb, 1366x768, or the
# size in ZV_SCREEN, e.g. 1920x1080) under the openbox window manager, once openbox has taken the
# display; the exit status is PROGRAM's.
set -eu
if [ "${1:-}" = --inner ]; then
  shift
  openbox >/dev/null 2>&1 &
  wm=$!
  # Waited for as long as openbox is alive (a loaded machine may take it a while), with a
  # generous bound for one that hangs; one that ends before it took the display is started again.
  n=0
  until xdotool get_num_desktops >/dev/null 2>&1; do # answered once a window manager runs
    if ! kill -0 "$wm" 2>/dev/null; then # ended before it took the display: started again
      starts=$((${starts:-1} + 1))
      if [ "$starts" -gt 3 ]; then echo "openbox did not start: it ended $((starts - 1)) times" >&2; exit 1; fi
      openbox >/dev/null 2>&1 &
      wm=$!
    fi
    n=$((n + 1))
    if [ "$n" -ge 2400 ]; then echo "openbox did not take the display in 120 s" >&2; kill "$wm"; exit 1; fi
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
