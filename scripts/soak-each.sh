#!/usr/bin/env bash
# The production line's long run: `zarnel apply --save --each` against simulated modems
# that come and go, for an hour or the given number of seconds, with heap in use, resident
# memory and open file descriptors watched. How to read its report: docs/soak.md.
#
#   bash scripts/soak-each.sh             an hour
#   bash scripts/soak-each.sh 600         ten minutes
#
# SETZARNEL_SOAK_BUILD chooses the build folder (default: build-soak).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SETZARNEL_SOAK_BUILD:-$root/build-soak}"
seconds="${1:-3600}"
case "$seconds" in
  '' | *[!0-9]*)
    echo "usage: bash scripts/soak-each.sh [SECONDS]" >&2
    exit 2
    ;;
esac

# Heap in use is read inside the running program through the debugger.
bash "$root/scripts/install-deps.sh" gdb python3
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2 --target zarnel zarnel-sim

log="$build/soak-each-$(date +%Y%m%d-%H%M%S).log"
echo "soak-each: ${seconds} s, report in $log"
set +e
python3 "$root/scripts/soak_each.py" --zarnel "$build/cli/zarnel" --sim "$build/tools/zarnel-sim" \
  "$seconds" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
echo "soak-each: exit status $status, report in $log"
exit "$status"
