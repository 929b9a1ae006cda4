#!/usr/bin/env bash
# What an ARM build must hold that no unit test sees (ctest runs it on the
# cross builds, cmake/cross-*.cmake):
#   - no fused multiply-add anywhere in the project's own code (the engine,
#     the game, the runner and the autoplayer): one rounding where x86-64 has
#     two makes another game from the same seed;
#   - the library the Java host loads exports JNI_OnLoad and the Java_*
#     natives and nothing else, and every LOAD segment is aligned for 16 KB
#     pages (a 4 KB-aligned library does not load on 16 KB-page phones).
# usage: check_arm_binaries.sh OBJDUMP READELF LIBRARY ARCHIVE...
set -euo pipefail
objdump="$1" readelf="$2" library="$3"; shift 3
failed=0

# aarch64 scalar and vector fused forms, then the 32-bit ARM (VFPv4/NEON) ones.
fused='\s(fn?madd|fn?msub|fmla|fmls|vfn?ma|vfn?ms)(\.[a-z0-9]+)?\s'
for archive in "$library" "$@"; do
  [ -f "$archive" ] || { echo "$archive: missing"; exit 1; }
done
for archive in "$@"; do
  count=$("$objdump" -d --no-show-raw-insn "$archive" | grep -Ec "$fused" || true)
  echo "$(basename "$archive"): $count fused multiply-add instructions"
  if [ "$count" -ne 0 ]; then
    "$objdump" -d --no-show-raw-insn -C "$archive" | grep -E "$fused|>:$" | grep -B1 -E "$fused" | head -20 || true
    failed=1
  fi
done

exports=$("$readelf" --dyn-syms -W "$library" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && NF >= 8 {print $8}' | sed 's/@.*//' | sort -u)
others=$(grep -Ev '^(JNI_OnLoad|Java_.*)$' <<<"$exports" || true)
echo "$(basename "$library"): $(grep -c . <<<"$exports") exported symbols"
if [ -n "$others" ] || ! grep -qx JNI_OnLoad <<<"$exports"; then
  echo "exported beyond JNI_OnLoad and Java_* (or JNI_OnLoad missing):"; head -20 <<<"$others" || true
  failed=1
fi
while read -r align; do
  if [ $((align)) -lt 16384 ]; then
    echo "$(basename "$library"): a LOAD segment aligned to $align, below 16 KB"; failed=1
  fi
done < <("$readelf" -lW "$library" | awk '$1 == "LOAD" {print $NF}')
echo "$(basename "$library"): LOAD alignments $("$readelf" -lW "$library" | awk '$1 == "LOAD" {print $NF}' | tr '\n' ' ')"
exit "$failed"
