#!/usr/bin/env bash
# The long soak: the main window driven through every mode in a seeded random order against
# a simulated Zarnel that misbehaves, for 30 minutes or the given number of seconds. What it
# checks and how to read its report: docs/soak.md.
#
#   bash scripts/soak.sh                  30 minutes
#   bash scripts/soak.sh 600              10 minutes
#   SETZARNEL_SOAK_SEED=N bash scripts/soak.sh 600    the choices of an earlier run again
#
# The report goes to the terminal and to a log in the build folder. SETZARNEL_SOAK_BUILD
# chooses that folder (default: build-soak); the other SETZARNEL_SOAK_* settings of
# docs/soak.md pass through.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SETZARNEL_SOAK_BUILD:-$root/build-soak}"
seconds="${1:-1800}"
case "$seconds" in
  '' | *[!0-9]*)
    echo "usage: bash scripts/soak.sh [SECONDS]" >&2
    exit 2
    ;;
esac

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2 --target tst_soak

log="$build/soak-$(date +%Y%m%d-%H%M%S).log"
echo "soak: ${seconds} s, report in $log"
# glibc counts the freed blocks it keeps per thread for reuse as heap in use; without them
# the heap figure is what the process holds, and the soak judges it.
tunables="glibc.malloc.tcache_count=0${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"
# A hang is the soak's own watchdog's to report, with the seed and the step; the timeout
# is only the last resort.
set +e
GLIBC_TUNABLES="$tunables" \
  QT_QPA_PLATFORM=offscreen QT_XCB_GL_INTEGRATION=none SETZARNEL_SOAK_SECONDS="$seconds" \
  timeout --signal=ABRT $((seconds + 600)) "$build/tests/soak/tst_soak" soak 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
echo "soak: exit status $status, report in $log"
exit "$status"
