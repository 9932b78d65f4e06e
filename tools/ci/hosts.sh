#!/usr/bin/env bash
# The built module in two hosts written by others, from Debian's packages: vst3probe (a JUCE
# host) and Ardour 7 driven headless; and the LV2 bundle in Debian's LV2 tools (lv2_validate,
# lv2info, lv2ls, lv2apply, lv2bench), jalv on a dummy JACK server and Ardour 7 (through
# tools/ci/ardour_lv2.lua). Both come from a shared/ folder next to the repository
# (CI puts a copy there); without it this script says so and does nothing.
#
#   bash tools/ci/hosts.sh        after make; BUILD=dir picks another build folder
#
# For each class: vst3probe info, render (an impulse and the demo at 44100 and 96000 Hz),
# state, preset (every preset of the generated bank read by JUCE's own preset reader, and
# JUCE's export of each read back by tavrel-render), editor (under a private Xvfb) and
# stress, and Ardour's scan, render, reload and strict reload with settings away from the
# defaults. vst3probe's renders are compared sample
# for sample with tavrel-render's for the same input and settings: the reverb is
# deterministic, so the hosts must agree. vst3probe state must pass completely: deactivation
# restarts the plate, so after a restart both instances give the same audio.
#
# One comparison cannot pass and is only reported (see README.md, "Independent hosts"):
# Ardour runs the plug-in in real time for a wall-clock-dependent number of cycles before an
# export, without resetting it, so exports from two sessions never null. Every other reload
# check is strict: the restored values must match, from the session and from the state chunk
# alone, and the negative control must fail.
set -uo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
shared=$(cd "$repo/.." && pwd)/shared
if [ ! -d "$shared/jucehost" ] || [ ! -d "$shared/ardourhost" ]; then
    echo "hosts.sh: no shared/ next to the repository ($shared): independent host checks skipped"
    exit 0
fi

build=${BUILD:-$repo/build}
bundle=$build/Tavrel.vst3
render=$build/tavrel-render
presetgen=$build/tools/presetgen/tavrel-presetgen
bank=$build/presets
if [ ! -d "$bundle" ] || [ ! -x "$render" ] || [ ! -x "$presetgen" ] || [ ! -f "$bank/files.txt" ] ||
    [ ! -f "$build/Tavrel.lv2/manifest.ttl" ]; then
    echo "hosts.sh: $bundle, $build/Tavrel.lv2, $render, $presetgen or $bank missing: run make first" >&2
    exit 1
fi

started=$(date +%s)
work=$build/hosts
rm -rf "$work"
mkdir -p "$work"
failures=0

pass() { echo "ok    $*"; }
fail() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}
# step NAME COMMAND...: runs COMMAND with its output in a log of its own.
step() {
    local name=$1 log
    shift
    log=$work/$(echo "$name" | tr -c 'A-Za-z0-9.=-' '_').log
    if "$@" >"$log" 2>&1; then
        pass "$name"
    else
        fail "$name (log: $log)"
        tail -n 15 "$log" | sed 's/^/      /'
    fi
}

# ---- The LV2 bundle in Debian's LV2 tools ----------------------------------------------------
# lv2_validate (lv2-dev, with sord_validate from sordi) checks every Turtle file against the
# LV2 schemas; lv2info (lilv-utils) must list the four plug-ins with their ports;
# lv2apply renders through each plug-in with its controls set, one frame per run() call and
# without any host feature, and must give tavrel-render's samples for the same settings at
# the same rate exactly.
lv2_missing=""
for p in lv2-dev sordi lilv-utils jalv jackd2; do dpkg -s "$p" >/dev/null 2>&1 || lv2_missing="$lv2_missing $p"; done
if [ -n "$lv2_missing" ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends $lv2_missing >"$work/lv2-install.log" 2>&1 ||
        { echo "hosts.sh: cannot install$lv2_missing" >&2; exit 1; }
fi
lv2bundle=$build/Tavrel.lv2
lv2uris=(urn:orvalle:tavrel urn:orvalle:tavrel:2009 urn:orvalle:tavrel:retained urn:orvalle:tavrel:clean)
lv2classes=("Tavrel" "Tavrel (2009)" "Tavrel (Retained)" "Tavrel (Clean)")
# The bundle alone in a folder of its own, beside the LV2 standard's bundles (/usr/lib/lv2).
mkdir -p "$work/lv2"
ln -sfn "$lv2bundle" "$work/lv2/Tavrel.lv2"
export LV2_PATH=$work/lv2:/usr/lib/lv2
step "lv2_validate $(cd "$lv2bundle" && echo *.ttl)" lv2_validate "$lv2bundle"/*.ttl

# lv2info URI N: the plug-in with its name, "Default" and the twelve presets of the bank, the
# four audio and the eight control ports.
lv2_info() {
    local uri=$1 n=$2 log=$work/lv2info-$2.log
    lv2info "$uri" >"$log" 2>&1
    local ports symbols
    ports=$(grep -c '^	Port [0-9]*:' "$log")
    symbols=$(sed -n 's/^		Symbol: *//p' "$log" | paste -sd' ')
    local presets
    presets=$(sed -n '/^	Presets:/,/^	Port 0:/p' "$log" | grep -c '^	         [A-Z]')
    if grep -q "^	Name: *${lv2classes[$((n - 1))]}\$" "$log" && [ "$ports" -eq 12 ] && [ "$presets" -eq 13 ] &&
        [ "$symbols" = "in_l in_r out_l out_r dry wet predelay decay damping input_diffusion decay_diffusion modulation" ]; then
        pass "lv2info $uri: \"${lv2classes[$((n - 1))]}\", $presets presets, $ports ports ($symbols)"
    else
        fail "lv2info $uri: $presets presets, $ports ports, symbols \"$symbols\" (log: $log)"
    fi
}

# lv2_apply URI N INPUT TAG [SYMBOL VALUE NAME]...: lv2apply with the controls set, against
# tavrel-render with the same plain values (NAME=VALUE) and no tail.
lv2_apply() {
    local uri=$1 n=$2 input=$3 tag=$4 controls=() sets=()
    shift 4
    while [ $# -gt 0 ]; do
        controls+=(-c "$1" "$2")
        sets+=(--set "$3=$2")
        shift 3
    done
    local l=$work/$tag.lv2apply.wav t=$work/$tag.tavrel-render.wav log=$work/$tag.log
    if ! lv2apply -i "$input" -o "$l" ${controls[@]+"${controls[@]}"} "$uri" >"$log" 2>&1; then
        fail "lv2apply $tag (log: $log)"
        tail -n 10 "$log" | sed 's/^/      /'
        return
    fi
    if ! "$render" --bundle "$bundle" --class "${lv2classes[$((n - 1))]}" --tail 0 ${sets[@]+"${sets[@]}"} \
        "$input" "$t" >>"$log" 2>&1; then
        fail "tavrel-render $tag (log: $log)"
        return
    fi
    if "$render" --compare "$l" "$t" >>"$log" 2>&1; then
        pass "lv2apply $tag: identical to tavrel-render ($(tail -n 1 "$log"))"
    else
        fail "lv2apply $tag: $(tail -n 1 "$log") (log: $log)"
    fi
}

# lv2_ardour URI N: Ardour 7 loads the plug-in by URI, renders with settings away from the
# defaults and saves; a fresh process loads the session, must show the same values, renders
# again and saves again. The state property must be in the saved state.ttl both times, with
# the same bytes. Whether the two exports null is only reported, as for VST 3 (Ardour runs the
# plug-in in real time before an export without resetting it).
lv2_ardour() {
    local uri=$1 n=$2 dir=$work/ardour-lv2-$2 ardourhome=$shared/ardourhost
    local settings='Decay=80;Pre-Delay=25;Modulation=20'
    rm -rf "$dir"
    mkdir -p "$dir"/{home,config/ardour7/scripts,config/ardour7/export,cache,export}
    cp "$ardourhome"/data/export/probe-float32.* "$dir/config/ardour7/export/"
    sed "s|@PROBE_TEST_WAV@|$work/impulse-44100.wav|" "$ardourhome/data/scripts/probe_test_player.lua" \
        >"$dir/config/ardour7/scripts/probe_test_player.lua"
    local mode rc log ok=1 why=""
    for mode in render reload; do
        log=$dir/$mode.log
        env HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
            LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
            ARDOUR_DLL_PATH=/usr/lib/ardour7 PROBE_ARDOUR_HOME="$ardourhome" PROBE_MODE=$mode \
            PROBE_SESSION_DIR="$dir/session" PROBE_PLUGIN="$uri" PROBE_PARAMS="$settings" PROBE_EXPECT="$settings" \
            PROBE_SECONDS=3 PROBE_EXPORT_DIR="$dir/export" PROBE_EXPORT_NAME=$mode \
            PROBE_PRESET=0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d DISPLAY= \
            /usr/lib/ardour7/luasession "$repo/tools/ci/ardour_lv2.lua" >"$log" 2>&1 </dev/null
        rc=$?
        grep -q "^PROBE-OK $mode" "$log" || { ok=0; why="$why no PROBE-OK $mode (exit $rc);"; }
        [ "$rc" -le 128 ] || grep -q "^PROBE-OK $mode" "$log" || why="$why luasession died by a signal;"
        # The newest state Ardour keeps (it writes state2 only when the state changed).
        cp "$(ls -t "$dir"/session/plugins/*/state*/state.ttl 2>/dev/null | head -n 1)" "$dir/$mode.state.ttl" 2>/dev/null
    done
    local expects
    expects=$(grep -c '^EXPECT .* ok$' "$dir/reload.log")
    [ "$expects" -eq 3 ] || { ok=0; why="$why $expects of 3 restored values match;"; }
    # The state property as Ardour wrote it (base64 in state.ttl), at the first and the second
    # save. A reloaded instance draws "Random 23" anew: the same bytes prove the state came back.
    local chunks=()
    for mode in render reload; do
        chunks+=("$(python3 -c 'import re, sys
m = re.search(r"<urn:orvalle:tavrel#state>\s*\"+([A-Za-z0-9+/=\s]+)\"+", open(sys.argv[1]).read())
print(re.sub(r"\s", "", m.group(1)) if m else "")' "$dir/$mode.state.ttl" 2>/dev/null)")
    done
    [ -n "${chunks[0]}" ] || { ok=0; why="$why no state property in state.ttl;"; }
    [ "${chunks[0]}" = "${chunks[1]}" ] || { ok=0; why="$why the state differs after reload;"; }
    local diff
    diff=$(sox -V1 -m -v 1 "$dir/export/render.wav" -v -1 "$dir/export/reload.wav" -n stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
    local tail
    tail=$(sox -V1 "$dir/export/render.wav" -n trim 0.5 stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
    awk -v t="${tail:--inf}" 'BEGIN { exit !(t + 0 > -60) }' || { ok=0; why="$why tail peak ${tail:-none} dB;"; }
    if [ "$ok" = 1 ]; then
        local null="exports null"
        [ "$diff" = "-inf" ] || null="exports differ by ${diff:-?} dBFS (Ardour runs the plug-in before an export without resetting it; informational)"
        pass "ardour LV2 $uri: loaded by URI, render (tail peak $tail dB), save, reload restore $settings and the state (${#chunks[0]} base64 characters); $null"
    else
        fail "ardour LV2 $uri:$why (logs: $dir/*.log)"
        grep -E '^PROBE|^EXPECT|rror' "$dir"/*.log | head -n 10 | sed 's/^/      /'
    fi
}

# A JACK server of our own for jalv: the dummy driver, no audio hardware; stopped by its PID.
jack_server=tavrel-hosts-$$
jackd_pid=""
start_jack() {
    jackd -n "$jack_server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    sleep 2
}
stop_jack() {
    [ -z "$jackd_pid" ] || kill "$jackd_pid" 2>/dev/null
    jackd_pid=""
}

# jalv_run LOG ARGS...: console jalv on our server, asked for its controls, then stdin ends.
jalv_run() {
    local log=$1
    shift
    (
        sleep 2
        echo controls
        sleep 1
    ) | JACK_DEFAULT_SERVER=$jack_server timeout 30 jalv -t "$@" >"$log" 2>&1
}

# lv2_jalv URI N: jalv loads the plug-in with controls set; then restores a state directory
# (the state Ardour saved, with a port value added) and must show that value and report no
# error; the same directory with the state's bytes altered must make the plug-in report the
# refused state.
lv2_jalv() {
    local uri=$1 n=$2 log=$work/jalv-$2.log
    jalv_run "$log" -c decay=80 -c predelay=25 "$uri"
    if grep -q '^decay = 80.000000' "$log" && grep -q '^predelay = 25.000000' "$log" && ! grep -q '^error' "$log"; then
        pass "jalv $uri: loaded with decay=80 predelay=25"
    else
        fail "jalv $uri: controls not set (log: $log)"
    fi
    local saved dir=$work/jalv-state-$n
    saved=$(dirname "$(ls -t "$work"/ardour-lv2-"$n"/session/plugins/*/state*/state.ttl 2>/dev/null | head -n 1)")
    if [ ! -f "$saved/manifest.ttl" ]; then
        fail "jalv $uri: no state directory saved by Ardour to restore"
        return
    fi
    rm -rf "$dir" "$dir-altered"
    cp -r "$saved" "$dir"
    sed -i "s|lv2:appliesTo <$uri> ;|lv2:appliesTo <$uri> ;\n\tlv2:port [ lv2:symbol \"decay\" ; pset:value 33.0 ] ;|" "$dir/state.ttl"
    cp -r "$dir" "$dir-altered"
    sed -i 's|S0VMVlJB|S0VMVlJC|' "$dir-altered/state.ttl"  # "KELVRA" becomes "KELVRB"
    jalv_run "$log.state" -l "$dir"
    jalv_run "$log.altered" -l "$dir-altered"
    if grep -q '^decay = 33.000000' "$log.state" && ! grep -q '^error' "$log.state" &&
        grep -q '^error: state restore: .*bad magic header' "$log.altered"; then
        pass "jalv $uri: restores a state directory (decay 33 from its port, the state bytes without error; altered bytes refused)"
    else
        fail "jalv $uri: state directory (logs: $log.state, $log.altered)"
        grep -E '^(error|decay)' "$log.state" "$log.altered" | sed 's/^/      /'
    fi
}

lv2_set=(dry 0 Dry wet 100 Wet predelay 25 Pre-Delay decay 75 Decay damping 10010 "Damping Frequency"
    input_diffusion 50 "Input Diffusion" decay_diffusion 50 "Decay Diffusion" modulation 25 Modulation)
lv2_checks() {
    local n=0 uri
    start_jack
    for uri in "${lv2uris[@]}"; do
        n=$((n + 1))
        echo "== LV2 plug-in $uri"
        lv2_info "$uri" "$n"
        for rate in 44100 96000; do
            lv2_apply "$uri" "$n" "$work/demo-$rate.wav" "l$n-demo-$rate" "${lv2_set[@]}"
            lv2_apply "$uri" "$n" "$work/impulse-$rate.wav" "l$n-impulse-$rate-defaults"
        done
        local bench
        bench=$(lv2bench -n 96000 "$uri" 2>&1 | grep " $uri\$")
        [ -n "$bench" ] && pass "lv2bench $uri: $(echo "$bench" | awk '{ print $1 }') s for 96000 frames in blocks of 512" ||
            fail "lv2bench $uri did not run it"
        lv2_ardour "$uri" "$n"
        lv2_jalv "$uri" "$n"
    done
    stop_jack
    local listed
    listed=$(lv2ls 2>/dev/null | grep -c '^urn:orvalle:tavrel')
    [ "$listed" -eq 4 ] && pass "lv2ls: the four plug-ins" || fail "lv2ls lists $listed of the four plug-ins"
}

# ---- vst3probe, built once per run --------------------------------------------------------
echo "Building vst3probe (JUCE from Debian) into $build/jucehost"
if ! probe=$(sh "$shared/jucehost/build.sh" "$build/jucehost" 2>"$work/jucehost-build.log" | tail -n 1) ||
    [ ! -x "$probe" ]; then
    echo "hosts.sh: building vst3probe failed:" >&2
    tail -n 30 "$work/jucehost-build.log" >&2
    exit 1
fi
ardourprobe=$shared/ardourhost/ardourprobe.sh
# ardourprobe installs Ardour and sox when they are missing and it runs as root.
if [ ! -x /usr/lib/ardour7/luasession ] || ! command -v sox >/dev/null; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends ardour sox >"$work/ardour-install.log" 2>&1 ||
        { echo "hosts.sh: cannot install ardour and sox" >&2; exit 1; }
fi

# ---- Inputs ----------------------------------------------------------------------------------
for rate in 44100 96000; do
    "$render" --demo-signal --rate "$rate" "$work/demo-$rate.wav" >/dev/null || exit 1
    # An impulse of 0.5 and half a second of silence, mono (each host feeds it to both inputs).
    { printf '\000\000\000\077'; head -c $((rate / 2 * 4)) /dev/zero; } >"$work/impulse-$rate.raw"
    sox -t raw -r "$rate" -e floating-point -b 32 -c 1 -L "$work/impulse-$rate.raw" \
        -e floating-point -b 32 "$work/impulse-$rate.wav" || exit 1
done

# Settings whose normalised values are exact in single precision (JUCE passes values as float),
# as vst3probe takes them (normalised) and as tavrel-render takes them (plain).
juce_set=(--program 2 --set Dry=0 --set Wet=1 --set Pre-Delay=0.25 --set Decay=0.75
    --set "Damping Frequency=0.5" --set "Input Diffusion=0.5" --set "Decay Diffusion=0.5" --set Modulation=0.25)
ours_set=(--program 2 --set Dry=0 --set Wet=100 --set Pre-Delay=25 --set Decay=75
    --set "Damping Frequency=10010" --set "Input Diffusion=50" --set "Decay Diffusion=50" --set Modulation=25)
tail_seconds=4

# compare CLASS INPUT TAG JUCE-ARGS... -- OUR-ARGS...: the same render in both hosts, then a null test.
compare() {
    local cls=$1 input=$2 tag=$3 juce=() ours=()
    shift 3
    while [ $# -gt 0 ] && [ "$1" != -- ]; do juce+=("$1"); shift; done
    shift
    ours=("$@")
    local j=$work/$tag.vst3probe.wav t=$work/$tag.tavrel-render.wav log=$work/$tag.log
    if ! "$probe" render "$bundle" "$input" "$j" --class "$cls" --tail "$tail_seconds" ${juce[@]+"${juce[@]}"} >"$log" 2>&1; then
        fail "vst3probe render $tag (log: $log)"
        tail -n 10 "$log" | sed 's/^/      /'
        return
    fi
    if ! "$render" --bundle "$bundle" --class "$cls" --tail "$tail_seconds" ${ours[@]+"${ours[@]}"} "$input" "$t" >>"$log" 2>&1; then
        fail "tavrel-render $tag (log: $log)"
        tail -n 10 "$log" | sed 's/^/      /'
        return
    fi
    local peak
    peak=$(sed -n 's/.*peak \([0-9.e+-]*\) (.*/\1/p' "$log" | tail -n 1)
    if "$render" --compare "$j" "$t" >>"$log" 2>&1 && awk -v p="$peak" 'BEGIN { exit !(p > 0.001) }'; then
        pass "render $tag: vst3probe and tavrel-render identical ($(tail -n 1 "$log"), peak $peak)"
    else
        fail "render $tag: $(tail -n 1 "$log"), peak $peak (log: $log)"
    fi
}

# state CLASS N: every check of vst3probe state must pass, the audio after a restart included.
state() {
    local cls=$1 log=$work/state-$2.log
    "$probe" state "$bundle" --class "$cls" >"$log" 2>&1
    local rc=$?
    if [ "$rc" -eq 0 ] && ! grep -q '^MISMATCH\|CRASH' "$log" && [ "$(grep -c '^ok:' "$log")" -ge 6 ] &&
        grep -q '^ok: *audio: .* identical' "$log"; then
        pass "vst3probe state \"$cls\": values, program, state bytes and audio after restart ($(sed -n 's/^ok: *audio: //p' "$log"))"
    else
        fail "vst3probe state \"$cls\" (log: $log)"
        grep -E '^(ok|MISMATCH)|FAILED|CRASH' "$log" | sed 's/^/      /'
    fi
}

# normalised FILE: "ID VALUE" per parameter, from tavrel-render --params output in FILE (the
# Normalised column).
normalised() { awk 'NR > 1 { v = substr($0, 73, 22); sub(/ +$/, "", v); print $1, v }' "$1"; }

# presets CLASS N: each preset of the class's bank read by vst3probe (JUCE's own preset reader)
# must give every parameter the normalised value tavrel-render gives it (JUCE shows them as
# float, to 6 decimals); JUCE's export of it must load in tavrel-render to the same values
# and render the same bits as the table's values given with --set; and a preset of another
# class must be refused by both.
presets() {
    local cls=$1 n=$2 folder name sets file log juce ours bad=0 count=0
    folder=$bank/$(printf '%s' "$cls" | tr '\\*?/:<>|' '________')
    while IFS=$'\t' read -r name sets; do
        count=$((count + 1))
        file=$folder/$(printf '%s' "$name" | tr '\\*?/:<>|' '________').vstpreset
        log=$work/preset-$n-$count.log
        juce=$work/preset-$n-$count.juce.vstpreset
        if ! "$probe" preset "$bundle" "$file" --class "$cls" --export "$juce" >"$log" 2>&1; then
            fail "vst3probe preset \"$cls\" \"$name\" (log: $log)"
            tail -n 5 "$log" | sed 's/^/      /'
            bad=1
            continue
        fi
        "$render" --bundle "$bundle" --class "$cls" --params --preset "$file" >"$log.ours" 2>&1 &&
            "$render" --bundle "$bundle" --class "$cls" --params --preset "$juce" >"$log.export" 2>&1 || {
            fail "tavrel-render --params --preset \"$cls\" \"$name\" (logs: $log.ours, $log.export)"
            bad=1
            continue
        }
        local expected
        expected=$(normalised "$log.ours")
        # Every parameter tavrel-render lists, in vst3probe's listing with the same value.
        if ! echo "$expected" | awk -v juce="$log" '
            BEGIN { while ((getline line < juce) > 0) if (match(line, /^  [0-9]+ ".*" = [-0-9.e+]+ /)) {
                        split(line, f, " = "); split(f[1], id, " "); split(f[2], v, " "); got[id[1]] = v[1] } }
            { if (!($1 in got)) { print "parameter " $1 " missing"; bad = 1 }
              else if (got[$1] - $2 > 6e-7 || $2 - got[$1] > 6e-7) { print "parameter " $1 ": JUCE " got[$1] ", ours " $2; bad = 1 } }
            END { exit bad }' >>"$log" 2>&1; then
            fail "vst3probe preset \"$cls\" \"$name\": values differ from tavrel-render's (log: $log)"
            grep '^parameter' "$log" | sed 's/^/      /'
            bad=1
            continue
        fi
        if [ "$(normalised "$log.export")" != "$expected" ]; then
            fail "tavrel-render --preset of JUCE's export of \"$cls\" \"$name\": other values (logs: $log.ours, $log.export)"
            bad=1
            continue
        fi
        local args=() set a=$work/preset-$n-$count.export.wav b=$work/preset-$n-$count.set.wav
        while IFS= read -r set; do args+=(--set "$set"); done < <(printf '%s\n' "$sets" | tr '\t' '\n')
        if ! "$render" --bundle "$bundle" --class "$cls" --tail 2 --preset "$juce" "$work/impulse-44100.wav" "$a" >>"$log" 2>&1 ||
            ! "$render" --bundle "$bundle" --class "$cls" --tail 2 "${args[@]}" "$work/impulse-44100.wav" "$b" >>"$log" 2>&1 ||
            ! "$render" --compare "$a" "$b" >>"$log" 2>&1; then
            fail "render with JUCE's export of \"$cls\" \"$name\" against --set of its values: $(tail -n 1 "$log") (log: $log)"
            bad=1
        fi
    done < <("$presetgen" --table)
    # The negative control: the class's first preset in the next class.
    local other
    other=$("$render" --list "$bundle" | sed -n 's/^  \[[0-9]*\] "\(.*\)"  category "Audio Module Class".*/\1/p' |
        awk -v n="$n" 'NR == n % 4 + 1')
    file=$folder/$(sed -n 1p "$bank/files.txt" | sed 's,.*/,,')
    if "$probe" preset "$bundle" "$file" --class "$other" >"$work/preset-$n-other.log" 2>&1 ||
        "$render" --bundle "$bundle" --class "$other" --params --preset "$file" >>"$work/preset-$n-other.log" 2>&1; then
        fail "a preset of \"$cls\" loads in \"$other\" (log: $work/preset-$n-other.log)"
        bad=1
    fi
    [ "$count" -gt 0 ] || { fail "no presets for \"$cls\""; bad=1; }
    [ "$bad" = 1 ] ||
        pass "presets \"$cls\": all $count read by JUCE to tavrel-render's values; JUCE's exports load to the same values and render as the table's --set; refused by both in \"$other\""
}

# ardour CLASS N: scan, render, reload and strict reload; the values must come back both ways,
# and the negative control must fail. Whether the exports null is only reported.
#
# Ardour 7's luasession now and then dies by a signal while it closes its session, after the
# script has done its work and printed its verdict (glibc reports a corrupted heap; valgrind
# shows Lua's collector freeing tracks after Session::close, with or without this plug-in).
# Such a teardown crash is reported and does not fail the class; a script that dies by a
# signal before its verdict is a crash. A class that crashed is tried again, at most five
# times in all, saying so; a crash on every try fails.
ardour() {
    local try
    for try in 1 2 3 4 5; do
        ardour_once "$@" && return
        ardour_signalled "$2" || break
        if [ "$try" -lt 5 ]; then
            echo "note  ardour \"$1\": luasession died by a signal in $(ardour_crashes "$2" | sed -n 's/^crash //p' | paste -sd, -) (try $try); trying again"
        fi
    done
    fail "ardour \"$1\":$ardour_why (logs: $work/ardour-$2.log*)"
    grep -E '^PROBE|^EXPECT|^WALL' "$work/ardour-$2.log" "$work/ardour-$2.log.strict" | sed 's/^/      /'
}

# ardour_crashes N: the luasession runs of class N that died by a signal (exit status above
# 128), one line each: "teardown SCRIPT" when the script had printed its verdict (PROBE-OK,
# or PROBE-FAIL as the negative control must), else "crash SCRIPT".
ardour_crashes() {
    local script rc runlog
    cat "$work/ardour-$1.log" "$work/ardour-$1.log.strict" "$work/ardour-$1.log.control" 2>/dev/null |
        sed -n 's/^WALL \([^ ]*\) .*(exit \([0-9]*\), log \(.*\))$/\1 \2 \3/p' |
        while read -r script rc runlog; do
            [ "$rc" -gt 128 ] || continue
            if grep -Eq '^PROBE-(OK|FAIL)' "$runlog" 2>/dev/null; then echo "teardown $script"; else echo "crash $script"; fi
        done
}

ardour_signalled() { ardour_crashes "$1" | grep -q '^crash'; }

# ardour_once CLASS N: one try; passes, or leaves the reasons in ardour_why and fails.
ardour_once() {
    local cls=$1 n=$2 dir=$work/ardour-$2 log=$work/ardour-$2.log
    rm -rf "$dir"
    local settings='Decay=80;Pre-Delay=25;Modulation=20'
    bash "$ardourprobe" all "$bundle" -c "$cls" -p "$settings" -w "$dir" >"$log" 2>&1
    local rc=$?
    bash "$ardourprobe" reload --strict -w "$dir" >"$log.strict" 2>&1
    local strict=$?
    bash "$ardourprobe" reload --control -w "$dir" >"$log.control" 2>&1
    local control=$?
    local ok=1 why=""
    for s in list render reload; do grep -q "^PROBE-OK $s" "$log" || { ok=0; why="$why no PROBE-OK $s;"; }; done
    grep -q '^PROBE-OK reload' "$log.strict" || { ok=0; why="$why strict reload not ok;"; }
    local expects
    expects=$(cat "$log" "$log.strict" | grep -c '^EXPECT .* ok$')
    [ "$expects" -eq 6 ] || { ok=0; why="$why $expects of 6 restored values match;"; }
    if cat "$log" "$log.strict" | grep '^PROBE-FAIL' | grep -vq 'output after reload differs from the first render'; then
        ok=0
        why="$why $(cat "$log" "$log.strict" | grep '^PROBE-FAIL' | head -n 1);"
    fi
    local crashes teardowns
    crashes=$(ardour_crashes "$n")
    teardowns=$(echo "$crashes" | sed -n 's/^teardown //p' | paste -sd, -)
    echo "$crashes" | grep -q '^crash' && { ok=0; why="$why crash in $(echo "$crashes" | sed -n 's/^crash //p' | paste -sd, -);"; }
    [ "$control" -ne 0 ] || { ok=0; why="$why the negative control passed;"; }
    local tail
    tail=$(grep -A4 'after the input ends' "$log" | awk '/Pk lev dB/ { print $4; exit }')
    # The reverb must add energy after the input ends.
    awk -v t="${tail:--inf}" 'BEGIN { exit !(t + 0 > -60) }' || { ok=0; why="$why tail peak ${tail:-none} dB;"; }
    if [ "$ok" = 1 ]; then
        local null="exports null" peaks
        peaks=$(cat "$log" "$log.strict" | sed -n 's/^PROBE-CHECK null test .*difference peak \([^ ]*\) dBFS.*/\1/p' | paste -sd/)
        [ "$rc" -eq 0 ] && [ "$strict" -eq 0 ] ||
            null="exports do not null (difference peaks ${peaks:-?} dBFS; Ardour runs the plug-in in real time before an export without resetting it; informational)"
        [ -z "$teardowns" ] || null="$null; luasession died by a signal closing its session after $teardowns had finished"
        pass "ardour \"$cls\": scan, render (tail peak ${tail:-?} dB), reload and strict reload restore $settings; $null"
        return 0
    fi
    ardour_why=$why
    return 1
}

# A private X server for the editor checks.
if ! command -v Xvfb >/dev/null; then
    echo "hosts.sh: Xvfb missing (make check installs it)" >&2
    exit 1
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; stop_jack' EXIT
display=""
for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$work/xvfb.display" 2>/dev/null)
    [ -n "$display" ] && break
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "hosts.sh: Xvfb did not start" >&2
    exit 1
fi

# editor CLASS N: vst3probe opens the editor in a JUCE window, runs its message loop (our
# run-loop timers), captures it, closes it and destroys the instance.
editor() {
    local cls=$1 log=$work/editor-$2.log
    if DISPLAY=":$display" "$probe" editor "$bundle" --class "$cls" --seconds 2 \
        --screenshot "$work/editor-$2.png" >"$log" 2>&1 && grep -q 'editor closed, instance destroyed' "$log"; then
        pass "vst3probe editor \"$cls\": $(grep -m1 '^screenshot' "$log")"
    else
        fail "vst3probe editor \"$cls\" (log: $log)"
        tail -n 15 "$log" | sed 's/^/      /'
    fi
}

lv2_checks

step "vst3probe list" "$probe" list "$bundle"
n=0
while IFS= read -r cls; do
    n=$((n + 1))
    echo "== class \"$cls\""
    step "vst3probe info \"$cls\"" "$probe" info "$bundle" --class "$cls"
    for rate in 44100 96000; do
        for input in impulse demo; do
            compare "$cls" "$work/$input-$rate.wav" "c$n-$input-$rate" "${juce_set[@]}" -- "${ours_set[@]}"
        done
        compare "$cls" "$work/demo-$rate.wav" "c$n-demo-$rate-defaults" --
    done
    state "$cls" "$n"
    presets "$cls" "$n"
    editor "$cls" "$n"
    step "vst3probe stress --seconds 20 --seed $n (classes at random)" "$probe" stress "$bundle" --seconds 20 --seed "$n"
    ardour "$cls" "$n"
done < <("$render" --list "$bundle" | sed -n 's/^  \[[0-9]*\] "\(.*\)"  category "Audio Module Class".*/\1/p')

[ "$n" -eq 4 ] || fail "expected 4 classes, found $n"
echo "hosts.sh: $failures failure(s), $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ]
