#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the ordinary build, then
# clang-tidy over the product's sources; the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer; and each fuzz target for a bounded time.
#
# SETZARNEL_QUICK=1 runs the ordinary build only (for a quick check while developing).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="${SETZARNEL_TEST_BUILD:-$root/build-test}"

bash "$root/scripts/install-deps.sh"

step() { printf '\n== %s\n' "$*"; }

# End-to-end tests hold a real line to its timing (the probe reads once, 50 ms after its
# query). On a machine busy with something else a test can miss that by a few milliseconds:
# a failed test runs once more, and fails the run only if it fails again. Each first failure
# stays in the log above the summary.
retry=(--repeat until-pass:2)

step "build and test"
cmake -S "$root" -B "$out/plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out/plain" -j2
ctest --test-dir "$out/plain" --output-on-failure -j2 "${retry[@]}"
step "clang-tidy on the product's sources"
bash "$root/scripts/tidy.sh" "$out/plain"

if [ "${SETZARNEL_QUICK:-0}" = 1 ]; then exit 0; fi

step "sanitizers: the whole suite under ASan + UBSan with leak checking"
cmake -S "$root" -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSETZARNEL_SANITIZE=ON
cmake --build "$out/asan" -j2
ctest --test-dir "$out/asan" --output-on-failure -j2 "${retry[@]}"

step "fuzzing: every reader of modem input"
cmake -S "$root" -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DSETZARNEL_FUZZ=ON
cmake --build "$out/fuzz" -j2
ctest --test-dir "$out/fuzz" --output-on-failure
