#!/usr/bin/env bash
# Builds setzarnel and starts it.
#
# Where COM1 names no real serial port, a simulated Zarnel is started on COM1 beside the
# tool, controlled from this terminal. Where no display is available, the tool runs for a
# few seconds on a virtual X server (Xvfb) and a screenshot is saved.
#
#   bash scripts/run.sh          simulated Zarnel only when COM1 names no real port
#   bash scripts/run.sh --sim    simulated Zarnel on COM1 in any case
#
# SETZARNEL_BUILD_DIR chooses another build folder (default: build).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SETZARNEL_BUILD_DIR:-$root/build}"
force_sim=0
case "${1:-}" in
  --sim) force_sim=1 ;;
  "") ;;
  *)
    echo "usage: bash scripts/run.sh [--sim]" >&2
    exit 2
    ;;
esac

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2 --target setzarnel zarnel-sim zarnel-shot

tool="$build/app/setzarnel"
sim="$build/tools/zarnel-sim"
shot="$build/tools/zarnel-shot"

sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap stop_sim EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# True when the tool's COM1 is a device that exists and is not the system console (a virtual
# machine's console is a serial port too, but no modem hangs on it).
com1_is_real() {
  local device
  device="$("$sim" --locate 1 2>/dev/null)" || return 1
  [ -e "$device" ] || return 1
  if [ -r /proc/consoles ] && awk '{ print "/dev/" $1 }' /proc/consoles | grep -qxF "$device"; then
    return 1
  fi
  return 0
}

if [ "$force_sim" -eq 0 ] && com1_is_real; then
  echo "COM1 is $("$sim" --locate 1); starting setzarnel on it."
else
  # Its standard input is this terminal, for the controls below.
  "$sim" --com 1 <&0 &
  sim_pid=$!
  device=""
  for _ in $(seq 50); do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      sim_pid=""
      echo "run: the simulated Zarnel did not start (see above)." >&2
      exit 1
    fi
    device="$("$sim" --locate 1 2>/dev/null)" || true
    case "$device" in /dev/pts/*) [ -e "$device" ] && break ;; esac
    sleep 0.1
  done
  cat <<TEXT

A simulated Zarnel is on COM1 ($device). In setzarnel choose COM1 and 9600, then Open.
Type its controls here, one per line:
  wire on, then reset    SET wired to GND: configuration mode, for "Set the Zarnel"
  wire off, then reset   transparent mode (it echoes), for "Test the Zarnel"
  unplug, replug         the device disappears, and comes back
  status, help           what it is doing, and all the controls
It stops when setzarnel ends.

TEXT
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$tool"
  exit 0
fi

picture="$build/setzarnel-screenshot.png"
echo "No display: running setzarnel for a few seconds on a virtual X server (Xvfb)."
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  "$1" & app=$!
  "$2" "$3" 3000; status=$?
  kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
  exit "$status"' _ "$tool" "$shot" "$picture"
echo "Screenshot of setzarnel saved: $picture"
