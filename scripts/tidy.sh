#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top) over the product's sources in a configured build:
# scripts/tidy.sh BUILD_DIR. Tests and benches are left out; any finding fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: tidy.sh BUILD_DIR}

if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: $build/compile_commands.json is missing (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 1
fi

run-clang-tidy-14 -p "$build" -j 2 -quiet \
  "^$root/(link|cli|app|dialogs|widgets|tools)/.*\\.cpp\$"
