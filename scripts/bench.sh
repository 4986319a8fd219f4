#!/usr/bin/env bash
# Runs every benchmark the README's Performance section reports, one after another in
# one run, and prints their tables (scripts/bench-tables.py). Build first, optimised:
#
#   scripts/build.sh && scripts/bench.sh
#
# BUILD_DIR: the build folder (default build/). WS_BENCH_SIZES: other sizes than
# 1,000, 100,000 and 1,000,000 (a comma list), for a quick check. WS_BENCH_CACHE: where
# the filled folders are kept between runs (default the build folder's bench-cache;
# the first run fills them, some 20 GB at the full sizes). WS_BENCH_ONLY: the names of
# the benchmarks to run (default all: index save lookup selection synced_save rebuild
# import export). The raw output goes to bench-results/<time>/ in the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
only="${WS_BENCH_ONLY:-index save lookup selection synced_save rebuild import export}"
out="$build/bench-results/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"

# Minutes each takes at the full sizes once the folders are filled (this development
# machine); the first run adds the fills.
declare -A minutes=([index]=7 [save]=3 [lookup]=1 [selection]=1 [synced_save]=2 [rebuild]=3 [import]=3 [export]=5)
total=0
for b in $only; do total=$((total + ${minutes[$b]:-1})); done
echo "benchmarks: $only"
echo "expected: about $total minutes at the full sizes once the folders are filled; results in $out"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), $(git -C "$root" rev-parse --short HEAD)"

start=$(date +%s)
for b in $only; do
  bin="$build/bench/bench_$b"
  [ -x "$bin" ] || { echo "missing $bin: build first" >&2; exit 1; }
  t0=$(date +%s)
  echo "== bench_$b (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  case $b in
    rebuild | import | export)
      # Plain programs: one run each after the warm-up they make themselves.
      "$bin" 1 | tee "$out/$b.txt"
      ;;
    *)
      "$bin" --benchmark_out="$out/$b.json" --benchmark_out_format=json \
        --benchmark_counters_tabular=false | tee "$out/$b.txt"
      ;;
  esac
  echo "== bench_$b took $(( $(date +%s) - t0 )) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
done
echo "all benchmarks took $(( ($(date +%s) - start) / 60 )) min $(( ($(date +%s) - start) % 60 )) s"
python3 "$root/scripts/bench-tables.py" "$out"
