#!/usr/bin/env bash
# Starts the unpacked setzarnel on a private virtual X server and reads its window title
# and window class from outside, as a window manager would see them.
#
# usage: check-title.sh ROOT APP_ID TITLE
# Exits 77 (skipped) when Xvfb or xwininfo is missing.
set -euo pipefail

root=$1 app_id=$2 title=$3
program=$root/usr/bin/setzarnel
desktop=$root/usr/share/applications/$app_id.desktop

for tool in Xvfb xwininfo xprop; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed" >&2
        exit 77
    }
done
[ -x "$program" ] || {
    echo "FAIL: $program is missing; packaging_deb unpacks it" >&2
    exit 1
}

work=$(mktemp -d)
xvfb_pid='' app_pid=''
cleanup() {
    local pid
    for pid in $app_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false after the deadline.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Xvfb picks a free display number and writes it to the descriptor given.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 30 test -s "$work/display" || {
    echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
}
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

mkdir -m 700 "$work/runtime"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime "$program" >"$work/app.log" 2>&1 &
app_pid=$!

# Top-level windows are children of the root window: no window manager is needed.
title_shown() {
    kill -0 "$app_pid" 2>/dev/null || return 0
    xwininfo -root -children 2>/dev/null | grep -Fq "\"$title\""
}
wait_for 30 title_shown || true
kill -0 "$app_pid" 2>/dev/null || {
    echo "FAIL: setzarnel ended: $(cat "$work/app.log")" >&2
    exit 1
}
window=$(xwininfo -root -children | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }')
if [ -z "$window" ]; then
    echo "FAIL: no window titled '$title'; top-level windows:" >&2
    xwininfo -root -children | grep '^ *0x' >&2 || true
    exit 1
fi
echo "window $window: $title"

# The desktop entry's StartupWMClass must name the window's class or instance (either
# half of WM_CLASS, as the desktop entry standard allows), or docks and task bars cannot
# tie the running window to its menu entry and icon.
wm_class=$(xprop -id "$window" WM_CLASS)
echo "$wm_class"
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
if ! grep -Fq "\"$wanted\"" <<<"${wm_class#*=}"; then
    echo "FAIL: desktop entry says StartupWMClass=$wanted" >&2
    exit 1
fi
echo "StartupWMClass=$wanted matches the window"
