#!/bin/sh
# Instructions per host frame under callgrind, of the plate alone (tavrel-plate-run), of the clean
# plate alone (tavrel-plate-run with edition 3) and of the whole module in blocks of 512 through
# its VST 3 exports (tavrel-module-run), its LV2 DSP object (tavrel-lv2-run) and its CLAP module
# (tavrel-clap-run), at 44100, 48000 and 96000 Hz, each on the path the machine chooses and then
# with the baseline x86-64 path forced by TAVREL_SIMD=baseline: the difference of two run
# lengths, so that start-up cancels out.
#   bench/instructions.sh [build folder]
set -eu
build=${1:-build}
short=48000
long=96000
refs() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
# perframe NAME PROGRAM [ARGUMENT...]: runs PROGRAM FRAMES RATE ARGUMENT... at two lengths.
perframe() {
    name=$1 program=$2
    shift 2
    for rate in 44100 48000 96000; do
        a=$(refs "$program" $short $rate "$@")
        b=$(refs "$program" $long $rate "$@")
        echo "$name $rate Hz: $(awk -v a="$a" -v b="$b" -v n=$((long - short)) 'BEGIN { printf "%.1f", (b - a) / n }') instructions per frame"
    done
}
perframe plate "$build/bench/tavrel-plate-run"
perframe clean "$build/bench/tavrel-plate-run" 3
perframe module "$build/bench/tavrel-module-run"
perframe lv2 "$build/bench/tavrel-lv2-run"
perframe clap "$build/bench/tavrel-clap-run"
(
    TAVREL_SIMD=baseline
    export TAVREL_SIMD
    perframe "plate, baseline path" "$build/bench/tavrel-plate-run"
    perframe "clean, baseline path" "$build/bench/tavrel-plate-run" 3
    perframe "module, baseline path" "$build/bench/tavrel-module-run"
    perframe "lv2, baseline path" "$build/bench/tavrel-lv2-run"
    perframe "clap, baseline path" "$build/bench/tavrel-clap-run"
)
