#!/usr/bin/env bash
# Decoding through the library and the FFmpeg plugin it ships with, against
# ffmpeg itself, on 1080p25 H.264 made here with Debian's ffmpeg (testsrc2,
# libx264 veryfast, a key frame every 2 s):
#   throughput  zent_decode_bench --threads N on the native file against
#               ffmpeg -threads N on the same video as a raw .h264 file; both
#               are whole processes, run in turn, each run's frames checked
#   ports       P ports paced at 1x against one port alone: every frame of
#               every port shown, process CPU time per port
#   callback    the throughput pair with a decode-data callback on the
#               plugin's side (every picture handed over as packed I420),
#               at 1920x1080 (coded 1088 rows: pictures are copied into the
#               packed form) and 1280x1024 (decoded straight into it)
#   live ports  LIVE_PORTS real-time ports at 2 decoder threads each, fed as
#               fast as their buffers take the data, retrying a full buffer
#               after a sleep and, in turn, opened with
#               ZPP_STREAM_WAIT_FOR_ROOM; against as many ffmpeg -threads 2
#               processes at once on the same video: process CPU time of each
#               side (user + system), pair by pair
#   latency     a live feed frame by frame at 25 fps: from the input call to
#               the decoded picture, beside bare libavcodec on the same frames
#               and schedule; once with B-frames (-bf 2), once without, and
#               once without at 1280x1024 (no copy into the packed form)
#
# usage: bench/zent_decode.sh [BUILD_DIR]     (default: build/bench)
#   RUNS=5               timed runs of each side of the throughput pairs
#   THREADS="4 1"        decoder thread counts of the throughput pairs
#   PORTS=16             ports of the paced run
#   PORT_THREADS=1       decoder threads of each paced port
#   LIVE_PORTS=16        ports (and ffmpeg processes) of the live row
#   LATENCY_THREADS="4 1"
#   DURATION=10          seconds of video
#   WORK=BUILD_DIR/zent_decode   where the streams are made (kept for reuse)
# Needs: ffmpeg with libx264 (apt-get install ffmpeg), and the targets
# zent_decode_bench and zent_make_native built in BUILD_DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/bench}" && pwd)
bin=$build/bin
runs=${RUNS:-5}
threads=${THREADS:-"4 1"}
ports=${PORTS:-16}
live_ports=${LIVE_PORTS:-16}
port_threads=${PORT_THREADS:-1}
latency_threads=${LATENCY_THREADS:-"4 1"}
duration=${DURATION:-10}
work=${WORK:-$build/zent_decode}

for tool in zent_decode_bench zent_make_native; do
    if [[ ! -x $bin/$tool ]]; then
        echo "missing $bin/$tool: cmake --build $build --target $tool" >&2
        exit 1
    fi
done
if ! command -v ffmpeg >/dev/null; then
    echo "needs ffmpeg (apt-get install ffmpeg)" >&2
    exit 1
fi
mkdir -p "$work"
log=$work/log
mkdir -p "$log"

# make_stream NAME BFRAMES [SIZE]: NAME.mp4, NAME.h264 (Annex B) and NAME.native.
make_stream() {
    local base=$work/$1
    if [[ -s $base.native && -s $base.h264 ]]; then
        return
    fi
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=${3:-1920x1080}:rate=25" \
        -t "$duration" -c:v libx264 -preset veryfast -g 50 -bf "$2" -pix_fmt yuv420p "$base.mp4"
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$base.mp4" -c copy -bsf:v h264_mp4toannexb \
        -f h264 "$base.h264"
    "$bin/zent_make_native" "$base.mp4" "$base.native"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# timed TIMES_FILE OUT_FILE CMD...: runs CMD, appends "wall user sys" of the
# whole process to TIMES_FILE, keeps its output in OUT_FILE.
timed() {
    local times=$1 out=$2
    shift 2
    local TIMEFORMAT='%R %U %S'
    { time "$@" >"$out" 2>&1; } 2>>"$times"
}

# field NAME FILE: a figure of zent_decode_bench's summary line.
field() {
    sed -n "s/^summary: .* $1=\([^ ]*\).*/\1/p" "$2"
}

# The frames ffmpeg decoded, from its last progress line.
ffmpeg_frames() {
    tr '\r' '\n' <"$1" | grep -o 'frame= *[0-9]*' | tail -1 | tr -dc '0-9'
}

stream=s$duration
nob=nob$duration
make_stream "$stream" 2
make_stream "$nob" 0
# The frame count every run must reach, counted by ffprobe in the MP4.
expected=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$work/$stream.mp4")
echo "streams in $work: $stream (B-frames), $nob (no B-frames); $expected video frames each"
failed=0

echo
echo "== throughput: whole processes, $runs runs each, in turn"
for n in $threads; do
    a=$log/bench_t$n.times
    b=$log/ffmpeg_t$n.times
    : >"$a"
    : >"$b"
    bench_cmd=("$bin/zent_decode_bench" --threads "$n" "$work/$stream.native")
    ffmpeg_cmd=(ffmpeg -nostdin -hide_banner -threads "$n" -i "$work/$stream.h264" -f null -)
    # One untimed run of each first: the files in the page cache, the
    # libraries loaded once.
    "${bench_cmd[@]}" >/dev/null 2>&1 || true
    "${ffmpeg_cmd[@]}" >/dev/null 2>&1 || true
    for ((i = 1; i <= runs; i++)); do
        if ! timed "$a" "$log/bench_t$n.$i.out" "${bench_cmd[@]}"; then
            echo "zent_decode_bench --threads $n failed:" >&2
            cat "$log/bench_t$n.$i.out" >&2
            failed=1
        elif [[ $(field frames_per_port "$log/bench_t$n.$i.out") != "$expected" ]]; then
            echo "zent_decode_bench found $(field frames_per_port "$log/bench_t$n.$i.out") frames, not $expected" >&2
            failed=1
        fi
        timed "$b" "$log/ffmpeg_t$n.$i.out" "${ffmpeg_cmd[@]}" || true
        got=$(ffmpeg_frames "$log/ffmpeg_t$n.$i.out")
        if [[ $got != "$expected" ]]; then
            echo "ffmpeg -threads $n decoded ${got:-no} frames, not $expected" >&2
            failed=1
        fi
    done
    wa=$(awk '{ print $1 }' "$a" | median)
    wb=$(awk '{ print $1 }' "$b" | median)
    ca=$(awk '{ print $2 + $3 }' "$a" | median)
    cb=$(awk '{ print $2 + $3 }' "$b" | median)
    # Pair by pair: ffmpeg's wall time over the plugin's (above 1: the plugin is faster).
    ratio=$(paste "$a" "$b" | awk '{ print $4 / $1 }' | median)
    printf 'threads %s: plugin wall %.3f s cpu %.3f s (%.0f frames/s) | ffmpeg wall %.3f s cpu %.3f s (%.0f frames/s)\n' \
        "$n" "$wa" "$ca" "$(awk -v f="$expected" -v w="$wa" 'BEGIN { print f / w }')" \
        "$wb" "$cb" "$(awk -v f="$expected" -v w="$wb" 'BEGIN { print f / w }')"
    printf '           plugin throughput / ffmpeg throughput: median of pairs %.3f (target >= 0.95: %s)\n' \
        "$ratio" "$(awk -v r="$ratio" 'BEGIN { print (r >= 0.95) ? "met" : "NOT met" }')"
done

# pair_ratios A_TIMES B_TIMES: min, median and max of B's wall time over A's, pair by pair.
pair_ratios() {
    paste "$1" "$2" | awk '{ print $4 / $1 }' | sort -g | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "min %.3f median %.3f max %.3f", v[1], m, v[NR] }'
}

echo
echo "== callback: decode-data callback on every picture, against ffmpeg -f null, $runs runs each, in turn"
make_stream sq$duration 2 1280x1024
for s in "$stream" "sq$duration"; do
    want=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
        -of csv=p=0 "$work/$s.mp4")
    for n in $threads; do
        a=$log/cb_${s}_t$n.times
        b=$log/cbff_${s}_t$n.times
        : >"$a"
        : >"$b"
        bench_cmd=("$bin/zent_decode_bench" --decode-cb --threads "$n" "$work/$s.native")
        ffmpeg_cmd=(ffmpeg -nostdin -hide_banner -threads "$n" -i "$work/$s.h264" -f null -)
        "${bench_cmd[@]}" >/dev/null 2>&1 || true
        "${ffmpeg_cmd[@]}" >/dev/null 2>&1 || true
        for ((i = 1; i <= runs; i++)); do
            out=$log/cb_${s}_t$n.$i.out
            if ! timed "$a" "$out" "${bench_cmd[@]}" || [[ $(field frames_per_port "$out") != "$want" ]]; then
                echo "zent_decode_bench --decode-cb --threads $n on $s: frames missing or failed" >&2
                tail -n 5 "$out" >&2
                failed=1
            fi
            timed "$b" "$log/cbff_${s}_t$n.$i.out" "${ffmpeg_cmd[@]}" || true
            got=$(ffmpeg_frames "$log/cbff_${s}_t$n.$i.out")
            if [[ $got != "$want" ]]; then
                echo "ffmpeg -threads $n decoded ${got:-no} frames of $s, not $want" >&2
                failed=1
            fi
        done
        printf '%s threads %s: plugin wall %.3f s | ffmpeg wall %.3f s | plugin throughput / ffmpeg: %s\n' \
            "$s" "$n" "$(awk '{ print $1 }' "$a" | median)" "$(awk '{ print $1 }' "$b" | median)" "$(pair_ratios "$a" "$b")"
    done
done

echo
echo "== ports: paced at 1x, $port_threads decoder thread(s) a port"
for p in 1 "$ports"; do
    out=$log/ports_$p.out
    if ! "$bin/zent_decode_bench" --threads "$port_threads" --ports "$p" --paced "$work/$stream.native" >"$out" 2>&1; then
        echo "--ports $p --paced: frames missing or a port failed:" >&2
        tail -n 20 "$out" >&2
        failed=1
    fi
    printf '%2s port(s): shown %s of %s, bad ports %s, wall %s s, cpu %s s, cpu per port %s s, cpu per frame %s ms\n' \
        "$p" "$(field shown "$out")" "$((p * expected))" "$(field bad_ports "$out")" "$(field wall_s "$out")" \
        "$(field cpu_s "$out")" "$(field cpu_per_port_s "$out")" "$(field cpu_ms_per_frame "$out")"
done
one=$(field cpu_per_port_s "$log/ports_1.out")
many=$(field cpu_per_port_s "$log/ports_$ports.out")
if [[ -n $one && -n $many ]]; then
    printf 'cpu per port, %s ports against one alone: %.3f\n' "$ports" "$(awk -v a="$many" -v b="$one" 'BEGIN { print a / b }')"
fi

echo
echo "== live ports: $live_ports real-time ports, 2 threads each, against $live_ports ffmpeg -threads 2 at once, $runs runs"
: >"$log/live_retry.cpu"
: >"$log/live_wait.cpu"
: >"$log/live_ffmpeg.cpu"
for ((i = 1; i <= runs; i++)); do
    for mode in retry wait; do
        out=$log/live_$mode.$i.out
        extra=()
        [[ $mode == wait ]] && extra=(--wait-room)
        if ! "$bin/zent_decode_bench" --threads 2 --ports "$live_ports" "${extra[@]}" "$work/$stream.native" >"$out" 2>&1; then
            echo "live ports ($mode): frames missing or a port failed" >&2
            tail -n 5 "$out" >&2
            failed=1
        fi
        field cpu_s "$out" >>"$log/live_$mode.cpu"
        printf 'run %d %-5s: plugin cpu %s s, full-buffer retries %s\n' "$i" "$mode" "$(field cpu_s "$out")" \
            "$(field full_buffer_retries "$out")"
    done
    TIMEFORMAT='%R %U %S'
    { time (
        for ((p = 0; p < live_ports; p++)); do
            ffmpeg -nostdin -hide_banner -threads 2 -i "$work/$stream.h264" -f null - >"$log/live_ffmpeg.$i.$p.out" 2>&1 &
        done
        wait
    ); } 2>"$log/live_ffmpeg.$i.time"
    for ((p = 0; p < live_ports; p++)); do
        got=$(ffmpeg_frames "$log/live_ffmpeg.$i.$p.out")
        if [[ $got != "$expected" ]]; then
            echo "ffmpeg $p decoded ${got:-no} frames, not $expected" >&2
            failed=1
        fi
    done
    awk '{ print $2 + $3 }' "$log/live_ffmpeg.$i.time" >>"$log/live_ffmpeg.cpu"
    printf 'run %d ffmpeg: cpu %s s\n' "$i" "$(tail -n 1 "$log/live_ffmpeg.cpu")"
done
# cpu_ratios A B: min, median and max of A's CPU over B's, pair by pair.
cpu_ratios() {
    paste "$1" "$2" | awk '{ print $1 / $2 }' | sort -g | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "min %.3f median %.3f max %.3f", v[1], m, v[NR] }'
}
echo "plugin cpu / ffmpeg cpu, retry after sleep:      $(cpu_ratios "$log/live_retry.cpu" "$log/live_ffmpeg.cpu")"
echo "plugin cpu / ffmpeg cpu, ZPP_STREAM_WAIT_FOR_ROOM: $(cpu_ratios "$log/live_wait.cpu" "$log/live_ffmpeg.cpu")"

echo
echo "== latency: fed frame by frame at 25 fps, input call to decode-data callback"
# 1920x1080 pictures are copied into the packed form, 1280x1024 ones not.
make_stream sqnob$duration 0 1280x1024
for s in "$stream" "$nob" "sqnob$duration"; do
    for n in $latency_threads; do
        out=$log/latency_${s}_t$n.out
        echo "-- $s, threads $n"
        if ! "$bin/zent_decode_bench" --latency --threads "$n" "$work/$s.native" >"$out" 2>&1; then
            echo "latency run failed:" >&2
            tail -n 20 "$out" >&2
            failed=1
        fi
        grep -E '^(plugin|libavcodec) \(' "$out" | sed 's/^/   /' || cat "$out"
    done
done
exit $failed
