#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one at full size, printing its figures
# next to the baseline measured in the same run. docs/performance.md explains them.
#
# SETZARNEL_BENCH_BUILD sets the build folder (default build-bench).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="${SETZARNEL_BENCH_BUILD:-$root/build-bench}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j2 --target bench_startup bench_idle bench_receive bench_readstatus \
  bench_zarnel

step() { printf '\n== %s\n' "$*"; }

step "conditions"
date -u '+%Y-%m-%d %H:%M UTC'
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

step "start-up and memory (real program, Xvfb)"
"$out/bench/bench_startup" --runs 20
step "idle (real program, Xvfb, port opened by a click)"
"$out/bench/bench_idle" --seconds 10
step "receive path (window in-process, Xvfb; writer in its own process)"
"$out/bench/bench_receive" --xvfb --flood-mb 10 --nobreak-mb 1 --steady-s 20 --repeat 5
step "Read Status round trip (window in-process, Xvfb; simulated Zarnel)"
"$out/bench/bench_readstatus" --xvfb --rounds 50

step "zarnel: scan of 16 simulated modems, and start-up"
"$out/bench/bench_zarnel" --runs 10

step "done"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
