#!/usr/bin/env bash
# Proves the arm64 package on this amd64 machine under qemu-user, with the arm64 sysroot
# standing in for a Raspberry Pi's system:
#   - zarnel --version runs and loads no GUI library;
#   - zarnel read reads a simulated Zarnel (the amd64 zarnel-sim on a pseudo-terminal);
#   - setzarnel starts offscreen and keeps running;
#   - the window, drawn by the arm64 build of the window's picture program, is the same
#     picture as the reference in docs/, and the arm64 look test passes.
#
# usage: prove-arm64.sh ARM64_DEB SYSROOT SOURCE_DIR AMD64_ZARNEL_SIM WORK_DIR
set -euo pipefail

deb=$1 sysroot=$2 src=$3 sim=$4 work=$5
version=$(dpkg-deb -f "$deb" Version)
qemu=$(command -v qemu-aarch64-static || command -v qemu-aarch64) || {
    echo "prove-arm64: qemu-user is missing (package qemu-user-static)" >&2
    exit 1
}

failures=0
pass() { echo "  ok: $*"; }
fail() {
    echo "  FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
root=$work/root
dpkg-deb -x "$deb" "$root"
runtime=$work/runtime
mkdir -m 700 "$runtime"

# Under qemu-user the arm64 Qt does not find its plugin folder by itself (on the machine
# itself it does): name it.
arm64() {
    "$qemu" -L "$sysroot" -E QT_PLUGIN_PATH=/usr/lib/aarch64-linux-gnu/qt6/plugins \
        -E XDG_RUNTIME_DIR="$runtime" "$@"
}

echo "arm64 proof under $(basename "$qemu"):"

# --- zarnel --version, and what it loads -------------------------------------------------
if out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$qemu" -L "$sysroot" "$root/usr/bin/zarnel" --version 2>&1) &&
    [ "$out" = "zarnel $version" ]; then
    pass "zarnel --version: $out"
else
    fail "zarnel --version said: $out"
fi
loaded=$("$qemu" -L "$sysroot" -E LD_DEBUG=files "$root/usr/bin/zarnel" --version 2>&1 >/dev/null |
    sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u)
gui=$(grep -E 'libQt6(Gui|Widgets|OpenGL)|libX11|libxcb|libGL|libEGL|libwayland|libxkbcommon' <<<"$loaded" || true)
if [ -z "$loaded" ]; then
    fail "the loader named no library zarnel loaded"
elif [ -n "$gui" ]; then
    fail "zarnel loads GUI libraries: $(tr '\n' ' ' <<<"$gui")"
else
    pass "zarnel loads $(wc -l <<<"$loaded") libraries, none of them a GUI library"
fi

# --- zarnel read from the simulated modem -------------------------------------------------
coproc SIM { exec "$sim" 2>"$work/sim.log"; }
sim_pid=$SIM_PID
device=""
read -r -t 5 -u "${SIM[0]}" device || true
if [ -z "$device" ]; then
    fail "the simulated Zarnel did not start: $(cat "$work/sim.log")"
else
    printf 'wire on\nreset\n' >&"${SIM[1]}" || true
    if reply=$(timeout 30 "$qemu" -L "$sysroot" "$root/usr/bin/zarnel" read -p "$device" 2>&1) &&
        grep -q '^fields *FM=9 BD=4 CH=0 PN=0$' <<<"$reply"; then
        pass "zarnel read on $device: $(grep '^fields' <<<"$reply")"
    else
        fail "zarnel read on $device: $reply"
    fi
    printf 'quit\n' >&"${SIM[1]}" || true
fi
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true

# --- setzarnel starts offscreen -------------------------------------------------------------
QT_QPA_PLATFORM=offscreen arm64 "$root/usr/bin/setzarnel" >"$work/setzarnel.log" 2>&1 &
pid=$!
sleep 3
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    if [ -s "$work/setzarnel.log" ]; then
        fail "setzarnel ran, but said: $(cat "$work/setzarnel.log")"
    else
        pass "setzarnel started offscreen and was still running 3 s later"
    fi
else
    status=0
    wait "$pid" || status=$?
    fail "setzarnel ended within 3 s (exit status $status): $(cat "$work/setzarnel.log")"
fi

# --- the window's picture and the look test ------------------------------------------------
# The same window code as the package's setzarnel, built for arm64 with the same flags,
# with the two test programs that draw it.
build=$work/build-window
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSETZARNEL_BENCH=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$src/packaging/cross/aarch64-linux-gnu.cmake" \
    -DSETZARNEL_SYSROOT="$sysroot" >"$work/window-build.log" 2>&1 &&
    cmake --build "$build" -j "$(nproc)" --target render_frmzarnel tst_frmzarnel_look \
        >>"$work/window-build.log" 2>&1 ||
    {
        tail -30 "$work/window-build.log" >&2
        fail "the arm64 window programs did not build"
    }
if [ -x "$build/tests/app/render_frmzarnel" ]; then
    reference=$src/docs/frmZarnel.png
    if QT_QPA_PLATFORM=offscreen arm64 "$build/tests/app/render_frmzarnel" "$work/frmZarnel-arm64.png" \
        >"$work/render.log" 2>&1 && cmp -s "$work/frmZarnel-arm64.png" "$reference"; then
        pass "the window drawn on arm64 is docs/frmZarnel.png byte for byte"
    else
        fail "the window drawn on arm64 ($work/frmZarnel-arm64.png) differs from docs/frmZarnel.png $(cat "$work/render.log")"
    fi
    if QT_QPA_PLATFORM=offscreen arm64 "$build/tests/app/tst_frmzarnel_look" >"$work/look.log" 2>&1; then
        pass "look test on arm64: $(grep '^Totals' "$work/look.log")"
    else
        fail "look test on arm64: $(grep -E '^(FAIL|Totals)' "$work/look.log")"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "arm64 proof: $failures check(s) failed (logs in $work)" >&2
    exit 1
fi
echo "arm64 proof passed"
