#!/usr/bin/env bash
# Resident memory of a long autoplayed session: does the runner keep history
# it was not asked for? Plays RUNS autoplayed runs headless (default 10000)
# and reports the resident memory at run 100 and at the last run; fails when
# they differ by more than 1 MB (1024 kB).
#
# The same seed plays the same runs, so the first 100 runs of the long
# session are exactly a 100-run session: its memory at the end is the long
# session's memory at run 100. Both play at once, in two processes. The
# per-run detail goes to a file as each run ends (--detail): in the JSON line
# it would be 10,000 runs' worth of report held to the end, by request.
#   tools/soak_memory.sh [RUNS] [KETTLE]     (KETTLE: default build/kettle)
# Minutes of CPU at 10000 runs; not part of the test run.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10000}"
kettle="${2:-build/kettle}"
early=100
[ "$runs" -gt "$early" ] || { echo "soak: RUNS must be more than $early" >&2; exit 2; }
[ -x "$kettle" ] || { echo "soak: no $kettle (build first)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

play() {  # runs -> the JSON line in $work/<runs>.json
  "$kettle" --headless --autoplay --runs "$1" --seed 1 --writable-dir "$work/save-$1" \
    --detail "$work/detail-$1.jsonl" 2>/dev/null | tail -n 1 >"$work/$1.json"
}
play "$early" & first=$!
play "$runs" & second=$!
wait "$first"
wait "$second"

field() {  # file key
  sed -n "s/.*\"$2\":\([0-9-]*\).*/\1/p" "$1"
}
rss_early="$(field "$work/$early.json" rss_kb)"
rss_late="$(field "$work/$runs.json" rss_kb)"
anon_early="$(field "$work/$early.json" rss_anon_kb)"
anon_late="$(field "$work/$runs.json" rss_anon_kb)"
played="$(field "$work/$runs.json" runs)"
if [ -z "$rss_early" ] || [ -z "$rss_late" ] || [ "$played" != "$runs" ]; then
  echo "soak: the sessions did not report (runs played: ${played:-none})" >&2
  exit 1
fi
growth=$((rss_late - rss_early))
printf 'resident memory at run %d: %d kB (anonymous %d kB)\n' "$early" "$rss_early" "$anon_early"
printf 'resident memory at run %d: %d kB (anonymous %d kB)\n' "$runs" "$rss_late" "$anon_late"
printf 'growth: %d kB\n' "$growth"
if [ "${growth#-}" -gt 1024 ]; then
  echo "soak: resident memory changed by more than 1 MB" >&2
  exit 1
fi
