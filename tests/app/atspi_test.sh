#!/bin/sh
# atspi_test.sh BUILD_DIR: the screen-reader road (atspi_test.py) with a session bus of its own
# (the accessibility bus is started on it when asked for), on a virtual X display under openbox.
here="$(cd "$(dirname "$0")" && pwd)"
for p in /usr/bin/python3 dbus-run-session; do
  command -v "$p" >/dev/null 2>&1 || { echo "skipped: no $p"; exit 77; }
done
exec dbus-run-session -- "$here/../package/with_openbox.sh" /usr/bin/python3 "$here/atspi_test.py" "$1"
