#!/usr/bin/env bash
# One end-to-end run of the real vestrane executable under Xvfb, driven from
# outside through the accessibility interface, in a private D-Bus session:
#     atspi_end_to_end.sh BIN_DIR DATA_DIR FIRMWARE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
unset QT_QPA_PLATFORM
# Under the sanitizers, the X keyboard library reads its atom names with
# strndup from buffers that have no terminating zero, which is valid but trips
# the strict string check; keep every other check.
if [[ -n ${ASAN_OPTIONS:-} ]]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
# The session bus starts the accessibility bus on demand.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  timeout --kill-after=10 240 /usr/bin/python3 "$here/atspi_end_to_end.py" "$@"
