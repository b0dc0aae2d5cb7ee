#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SEED_CORPUS SECONDS: fuzzes from the seeds without writing into them.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
  "$work" "$seeds"
