#!/usr/bin/env bash
# The framed streams' figures on real data: the first 200 MiB of the kernel source tarball of
# Debian's linux-source-6.1 (skipped when the package is not installed), framed on every core
# against one single archive and against 7-Zip's PPMd order 8 (p7zip-full, when installed),
# compressing and restoring: wall time, peak memory (maximum resident set) and size; then the
# peak memory of framed streams on 200 MiB of random data, whose blocks' models are the largest.
# Framed runs with "budget" have a memory budget of three quarters of physical memory (as the
# programs set by default); random data is run with it alone, since a thread per core of its
# blocks would not fit.
#
#   bench/frames_targets.sh [BUILD_DIR] [WORK_DIR]
#
# Each figure is one run of a whole command on a shared machine: repeat, and compare runs made
# close together.
set -euo pipefail
build=${1:-build}
work=${2:-${TMPDIR:-/tmp}/yurn-frames-bench}
tool=$build/bench/frames_file
tarball=/usr/src/linux-source-6.1.tar.xz
if [ ! -f "$tarball" ]; then
  echo "skipped: $tarball is missing (apt-get install linux-source-6.1)"
  exit 0
fi
mkdir -p "$work"
kernel=$work/kernel200
# xz ends on a broken pipe once head has its bytes.
[ -s "$kernel" ] || { xz -dc "$tarball" || true; } | head -c 209715200 >"$kernel"
random=$work/random200
[ -s "$random" ] || head -c 209715200 /dev/urandom >"$random"

# measure LABEL OUTPUT COMMAND...: one line of wall time, peak memory and the output's size.
measure() {
  local label=$1 output=$2
  shift 2
  /usr/bin/time -f "%e %M" -o "$work/time" sh -c "$*"
  read -r seconds kilobytes <"$work/time"
  printf '%-26s %8.1f s %7d MB %12d bytes\n' "$label" "$seconds" $((kilobytes / 1024)) "$(stat -c %s "$output")"
}

budget=$(awk '/^MemTotal:/ { printf "%.0f", $2 * 1024 * 3 / 4 }' /proc/meminfo)
echo "kernel: $(stat -c %s "$kernel") bytes, $(nproc) cores"
measure "framed compress" "$work/k.yrf" "$tool compress $kernel $work/k.yrf"
measure "framed restore" "$work/k.out" "$tool restore $work/k.yrf $work/k.out"
cmp "$kernel" "$work/k.out"
measure "framed compress, budget" "$work/k.yrf" "$tool compress $kernel $work/k.yrf 0 0 $budget"
measure "framed restore, budget" "$work/k.out" "$tool restore $work/k.yrf $work/k.out 0 0 $budget"
cmp "$kernel" "$work/k.out"
measure "single compress" "$work/k.yrn" "$tool single $kernel $work/k.yrn"
measure "single restore" "$work/k.out" "$tool unsingle $work/k.yrn $work/k.out"
cmp "$kernel" "$work/k.out"
if command -v 7z >/dev/null; then
  rm -f "$work/k.7z"
  measure "7z PPMd o8 compress" "$work/k.7z" "7z a -bd -m0=PPMd:o=8:mem=256m $work/k.7z $kernel >/dev/null"
  measure "7z PPMd o8 restore" "$work/k.out" "7z e -bd -so $work/k.7z >$work/k.out"
  cmp "$kernel" "$work/k.out"
fi
echo "random: $(stat -c %s "$random") bytes, memory budget $((budget >> 20)) MiB"
measure "framed compress" "$work/r.yrf" "$tool compress $random $work/r.yrf 0 0 $budget"
measure "framed restore" "$work/r.out" "$tool restore $work/r.yrf $work/r.out 0 0 $budget"
cmp "$random" "$work/r.out"
rm -f "$work/k.out" "$work/r.out"
