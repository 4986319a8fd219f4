#!/usr/bin/env bash
# Runs every benchmark the README's Performance section reports, one after another in
# one run, and prints their tables (scripts/bench-tables.py). Build first, optimised:
#
#   scripts/build.sh && scripts/bench.sh
#
# BUILD_DIR: the build folder (default build/). WS_BENCH_SIZES: other sizes than
# 1,000, 100,000 and 1,000,000 (a comma list), for a quick check. WS_BENCH_CACHE: where
# the filled folders are kept between runs (default the build folder's bench-cache;
# the first run fills them). The folders of 1,000,000 records (some 13 GB) are removed
# after the last benchmark that uses them, unless WS_BENCH_KEEP=1. WS_BENCH_ONLY: the
# names of the benchmarks to run (default all: save synced_save lookup selection parties
# rebuild import export keys; parties and keys are the two halves of bench_index, the
# keys last, since their folders of a million are filled after the saves' one is gone). The raw output goes to bench-results/<time>/ in the build
# folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
only="${WS_BENCH_ONLY:-save synced_save lookup selection parties rebuild import export keys}"
cache="${WS_BENCH_CACHE:-$build/bench-cache}"
out="$build/bench-results/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"

# Minutes each takes at the full sizes (this development machine), with the fills of
# the folders of a million records that the previous benchmark removed.
declare -A minutes=([save]=3 [synced_save]=2 [lookup]=1 [selection]=1 [parties]=3 [keys]=6 [rebuild]=9 [import]=4 [export]=8)
total=0
for b in $only; do total=$((total + ${minutes[$b]:-1})); done
echo "benchmarks: $only"
echo "expected: about $total minutes at the full sizes once the folders are filled; results in $out"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), $(git -C "$root" rev-parse --short HEAD)"

start=$(date +%s)
failed=""
for b in $only; do
  filter=()
  case $b in
    parties) bin="$build/bench/bench_index" filter=(--benchmark_filter=Consignee) ;;
    keys) bin="$build/bench/bench_index" filter=(--benchmark_filter='SaveKeys|SqliteRollbackJournal|SqliteWriteAheadLog') ;;
    *) bin="$build/bench/bench_$b" ;;
  esac
  [ -x "$bin" ] || { echo "missing $bin: build first" >&2; exit 1; }
  # The kept folders of a million (some 7 GB each) are read once first, so that each
  # case's working copy is compared with them on a hot page cache on both sides.
  case $b in
    save | synced_save | lookup | selection | parties) warm="saves-*1000000-*" ;;
    keys) warm="keys-*1000000-*" ;;
    *) warm="" ;;
  esac
  if [ -n "$warm" ]; then
    for d in "$cache"/$warm; do
      if [ -d "$d" ]; then find "$d" -type f -exec cat {} + > /dev/null; fi
    done
  fi
  t0=$(date +%s)
  echo "== bench_$b (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  case $b in
    rebuild | import | export)
      # Plain programs: one run each after the warm-up they make themselves. What they
      # say on failing goes into their file too, so the tables show it.
      "$bin" 1 2>&1 | tee "$out/$b.txt" || failed="$failed $b"
      ;;
    *)
      "$bin" "${filter[@]}" --benchmark_out="$out/$b.json" --benchmark_out_format=json | tee "$out/$b.txt" ||
        failed="$failed $b"
      ;;
  esac
  echo "== bench_$b took $(( $(date +%s) - t0 )) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ "${WS_BENCH_KEEP:-0}" != 1 ]; then
    # The largest folders go once their last reader is done, for the disk's sake: the
    # saves' folder first, so that the keys' of a million are filled after it is gone.
    case $b in
      parties) rm -rf "$cache"/saves-*1000000-* ;;
      keys) rm -rf "$cache"/keys-*1000000-* ;;
    esac
  fi
done
echo "all benchmarks took $(( ($(date +%s) - start) / 60 )) min $(( ($(date +%s) - start) % 60 )) s"
python3 "$root/scripts/bench-tables.py" "$out"
# A failed benchmark does not stop the ones after it, nor the removal of the folders
# of a million, but the run ends as failed.
if [ -n "$failed" ]; then
  echo "failed:$failed" >&2
  exit 1
fi
