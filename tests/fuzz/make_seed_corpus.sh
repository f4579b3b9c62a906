#!/usr/bin/env bash
# Seed corpora for the fuzz targets, made from the shared expected archives and small corpus
# files: OUT/restore holds the archives as they are (and the fuzzer's earlier findings),
# OUT/restore_precondition the archives behind an empty precondition prefix, OUT/roundtrip and
# OUT/frames_roundtrip small inputs behind option bytes; small framed streams (tests/fuzz/framed)
# join the restore seeds.
#   tests/fuzz/make_seed_corpus.sh SHARED_DIR OUT
set -euo pipefail
shared=${1:?shared directory}
out=${2:?output directory}
mkdir -p "$out/restore" "$out/restore_precondition" "$out/roundtrip" "$out/frames_roundtrip"

# Archives up to 16 KiB keep the runs fast; every stage appears among them.
# Tabs are not collapsed by awk with -F'\t', so empty flag and precondition columns stay put.
awk -F'\t' '!/^#/ && NF >= 5 && $5 <= 16384 { print $4 "\t" ($3 == "" ? "-" : $3) }' "$shared/vectors/MANIFEST.tsv" |
while IFS=$'\t' read -r archive precondition; do
  [ "$precondition" = "-" ] && precondition=""
  name=$(basename "$archive")
  cp "$shared/$archive" "$out/restore/$name"
  if [ -z "$precondition" ]; then
    { printf '\0'; cat "$shared/$archive"; } > "$out/restore_precondition/$name"
  fi
done

# Damaged archives the fuzzer found before, and framed streams of a few frames.
cp "$(dirname "$0")"/found/*.yrn "$out/restore/"
cp "$(dirname "$0")"/framed/*.yrf "$out/restore/"

# Option bytes: default coder 9; LZP; no run transform; coder 0 with LRU; coder 8.
i=0
for file in "$shared"/vectors/inputs/* "$shared"/corpus/canterbury/grammar.lsp "$shared"/corpus/canterbury/xargs.1; do
  for options in '\x09\x00' '\x09\x01' '\x09\x02' '\x00\x04' '\x08\x00' '\x0e\x03'; do
    { printf "$options"; head -c 8192 "$file"; } > "$out/roundtrip/seed$i"
    # Blocks of 16 × 16 + 1 bytes, fed in pieces of 100.
    { printf "$options"'\x10\x63'; head -c 1024 "$file"; } > "$out/frames_roundtrip/seed$i"
    i=$((i + 1))
  done
done
echo "seed corpus: $(ls "$out/restore" | wc -l) archives, $(ls "$out/roundtrip" | wc -l) round-trip inputs in $out"
