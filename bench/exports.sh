#!/usr/bin/env bash
# Exports and one-frame renders of the 2.1 M-triangle map and of that map four times over, in
# one run: export time over the time of copying the same bytes (goal: within 3x), fastest of 3
# interleaved rounds of each; and the peak memory of `render` against the map's file size (goal: at most
# the file plus 256 MB on the 4x map). An export is on the disk when it ends (it syncs before
# it takes the name), so the copy it is measured against is synced too (`sync FILE`, an
# fsync); the copy without it is shown beside.
set -u
bin=${1:-build/bin}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin/big_map" frame "$tmp/1x.map" && "$bin/big_map" frame4 "$tmp/4x.map" || exit 1

now() { date +%s%N; }
# Each step starts with no dirty pages (sync, untimed), so neither the export nor the copy pays
# for the other's writeback; the fastest of the rounds of each is taken.
declare -A best
for round in 1 2 3; do
  for size in 1x 4x; do
    for ext in obj glb; do
      out="$tmp/out.$ext"
      rm -f "$out" "$tmp/copy"
      sync
      t0=$(now)
      "$bin/kelvane" export "$tmp/$size.map" -o "$out" >/dev/null 2>&1 || exit 1
      t1=$(now)
      sync
      t2=$(now)
      cp "$out" "$tmp/copy"
      t3=$(now)
      sync "$tmp/copy"
      t4=$(now)
      e=$(((t1 - t0) / 1000000)) c=$(((t4 - t2) / 1000000)) p=$(((t3 - t2) / 1000000))
      [[ -z ${best[$size $ext e]:-} || $e -lt ${best[$size $ext e]} ]] && best[$size $ext e]=$e
      [[ -z ${best[$size $ext c]:-} || $c -lt ${best[$size $ext c]} ]] && best[$size $ext c]=$c
      [[ -z ${best[$size $ext p]:-} || $p -lt ${best[$size $ext p]} ]] && best[$size $ext p]=$p
      rm -f "$out" "$tmp/copy"
    done
  done
done
echo "export time over copying its bytes to the disk (cp, sync), fastest of 3 rounds each (goal: at most 3):"
for size in 1x 4x; do
  for ext in obj glb; do
    e=${best[$size $ext e]} c=${best[$size $ext c]} p=${best[$size $ext p]}
    printf '  %s .%s: %.2fx (%d ms against %d ms for the copy; %.2fx of its %d ms unsynced)\n' \
      "$size" "$ext" "$(awk -v e="$e" -v c="$c" 'BEGIN { print e / (c > 0 ? c : 1) }')" "$e" "$c" \
      "$(awk -v e="$e" -v p="$p" 'BEGIN { print e / (p > 0 ? p : 1) }')" "$p"
  done
done

echo "peak memory of one render (goal on the 4x map: at most the file plus 256 MB):"
for size in 1x 4x; do
  /usr/bin/time -f %M -o "$tmp/rss" "$bin/kelvane" render "$tmp/$size.map" -o "$tmp/out.png" \
    --fit >/dev/null 2>&1 || exit 1
  file=$(stat -c %s "$tmp/$size.map")
  awk -v k="$(cat "$tmp/rss")" -v f="$file" -v s="$size" 'BEGIN {
    printf "  %s map: %.0f MB peak, file %.0f MB: file plus %.0f MB\n", s, k / 1024, f / 1048576,
      k / 1024 - f / 1048576 }'
done
