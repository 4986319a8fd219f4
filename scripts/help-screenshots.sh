#!/usr/bin/env bash
# Takes the pictures of the help page from the built programs: each program is started
# in a private virtual display on the same demonstration data set (help/tools/
# make_help_demo), and its window is saved as help/pages/images/<Program>.png. Run it
# again after a window changes, and commit the pictures with the change.
#   scripts/help-screenshots.sh [PROGRAM ...]     (default: every program built)
# Needs Debian's xvfb, x11-utils, xdotool and imagemagick (scripts/packages.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
bin="$build/bin"
out="$root/help/pages/images"
programs=("$@")
if ((${#programs[@]} == 0)); then
  for p in AdminSetup WaybillEntry WaybillPrint HandWaybillPrint CustomerBook SenderBook FarmBook GoodsBook \
           CustomerExport SenderExport FarmExport GoodsExport WaybillExport; do
    [[ -x "$bin/$p" ]] && programs+=("$p")
  done
fi
demo_tool="$build/tools/make_help_demo"
[[ -x "$demo_tool" ]] || { echo "help-screenshots.sh: build first (no $demo_tool)" >&2; exit 1; }

# Fixed folders, so the data folder the windows show is the same on every run.
work=/tmp/WaybillSuite-help
[[ ! -e "$work" || -f "$work/.help-screenshots" ]] || { echo "help-screenshots.sh: $work is not ours" >&2; exit 1; }
rm -rf "$work"
# Made here, private, and never taken over: a folder another user made in between fails.
mkdir -m 0700 "$work"
touch "$work/.help-screenshots"
xpid=""
cleanup() { [[ -n "$xpid" ]] && kill "$xpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# One program folder per edition, each with the same data set.
make_folder() {
  local dir=$1 edition=$2
  mkdir -p "$dir"
  cp -r "$bin/Postal" "$bin/Readings" "$dir/" 2>/dev/null || true
  # In CP932, as the settings files are written on the platform they come from.
  printf '[商品情報]\r\n種類=%s\r\n名称=農園\r\n名称の名前用=農園名\r\n' "$edition" | iconv -f UTF-8 -t CP932 > "$dir/SysCommon.INI"
  "$demo_tool" "$dir" >/dev/null
}
make_folder "$work/WaybillSuite" 0
make_folder "$work/WaybillSuite-farm" 1

disp=":$((200 + RANDOM % 600))"
Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1
mkdir -p "$out"
for p in "${programs[@]}"; do
  folder="$work/WaybillSuite"
  [[ "$p" == Farm* ]] && folder="$work/WaybillSuite-farm"
  cp "$bin/$p" "$folder/"
  DISPLAY="$disp" LANG=ja_JP.UTF-8 "$folder/$p" >/dev/null 2>&1 &
  ppid=$!
  win=""
  for _ in $(seq 1 50); do
    win=$(DISPLAY="$disp" xdotool search --onlyvisible --pid "$ppid" 2>/dev/null | tail -n 1 || true)
    [[ -n "$win" ]] && break
    sleep 0.2
  done
  if [[ -z "$win" ]]; then
    echo "help-screenshots.sh: $p showed no window" >&2
  else
    sleep 1.5  # the window paints its fields
    DISPLAY="$disp" import -window "$win" "$out/$p.png"
    echo "saved $out/$p.png"
  fi
  kill "$ppid" 2>/dev/null || true
  wait "$ppid" 2>/dev/null || true
done
