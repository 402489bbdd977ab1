#!/usr/bin/env bash
# Drawing without a GPU: the play plugin against mpv's X11 output, on 1080p25
# H.264 made here with Debian's ffmpeg (testsrc2, libx264 veryfast), into a
# 1280x720 window of a private Xvfb started here (no GPU: Mesa's llvmpipe is
# the only OpenGL).
#   pair   interleaved repetitions of the same file at 1x into the same kind
#          of window, each player a process of its own made and measured
#          alike (zent_display_bench --window: wait4's CPU time of the child):
#            plugin      the plugin choosing its way (no GPU: libswscale into
#                        the window's surface)
#            plugin-gpu  the plugin forced onto SDL's renderer (ZPP_DRAW_PATH=gpu:
#                        OpenGL on llvmpipe)
#            mpv         mpv --vo=x11 --no-audio (XShm, its own scaler)
#          process CPU and Xvfb's CPU over each run; the ratios plugin/mpv
#          (min, median, max over the repetitions)
#   wall   16 ports playing the file at 1x at once, each into a 480x270
#          window (a 4x4 wall), the process and Xvfb on taskset -c 0-3:
#          pictures shown, drawn and dropped (shown but never drawn, or not
#          shown), CPU; first the same 16 ports headless (decoding alone)
#
# usage: bench/zent_draw.sh [BUILD_DIR]     (default: build/bench)
#   DURATION=10  seconds of video   REPS=5  repetitions   WALLS=3  wall runs
# Needs: ffmpeg with libx264, xvfb, mpv, taskset, and zent_display_bench
# built in BUILD_DIR. Linux only (reads Xvfb's CPU time from /proc).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/bench}" && pwd)
bin=$build/bin/zent_display_bench
duration=${DURATION:-10}
reps=${REPS:-5}
walls=${WALLS:-3}
work=$build/zent_display
[[ -x $bin ]] || { echo "missing $bin: cmake --build $build --target zent_display_bench" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv is not installed" >&2; exit 1; }
mkdir -p "$work"
clip=$work/clip1080p25_${duration}s.mp4
if [[ ! -s $clip ]]; then
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$duration" \
        -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p "$clip"
fi

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null || true' EXIT
read -r -t 10 -u "$fd" display
export DISPLAY=:$display DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
tick=$(getconf CLK_TCK)

# Xvfb's CPU seconds so far.
xcpu() { awk -v t="$tick" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$xpid/stat"; }

# run NAME COMMAND...: one measured run; appends "NAME cpu xvfb" to $rows.
rows=$(mktemp)
trap 'kill $xpid 2>/dev/null || true; rm -f "$rows"' EXIT
run() {
    local name=$1 x0 out cpu
    shift
    x0=$(xcpu)
    out=$("$@" 2>&1 | grep -E '^(child|ports)' | tr '\n' ' ')
    cpu=$(sed -n 's/.*child cpu \([0-9.]*\) s.*/\1/p' <<<"$out")
    [[ -n $cpu && $out == *"status 0"* ]] || { echo "$name failed: $out" >&2; exit 1; }
    local x=$(awk -v a="$x0" -v b="$(xcpu)" 'BEGIN { printf "%.2f", b - a }')
    printf '%-10s  cpu %6.2f s  Xvfb %5.2f s  %s\n' "$name" "$cpu" "$x" "$(sed 's/child cpu.*//' <<<"$out")"
    echo "$name $cpu $x" >>"$rows"
}

echo "== pair: 1080p25 ${duration} s at 1x into 1280x720, $reps repetitions, interleaved"
window=("$bin" --window 1280x720 --)
for ((i = 1; i <= reps; ++i)); do
    run plugin "${window[@]}" "$bin" --play --wid '{wid}' "$clip"
    run plugin-gpu env ZPP_DRAW_PATH=gpu "${window[@]}" "$bin" --play --wid '{wid}' "$clip"
    run mpv "${window[@]}" mpv --vo=x11 --no-audio --really-quiet --no-config --wid='{wid}' "$clip"
done

# ratio A B COLUMN: min, median and max of A/B over the repetitions.
ratio() {
    paste <(awk -v n="$1" -v c="$3" '$1 == n { print $c }' "$rows") \
          <(awk -v n="$2" -v c="$3" '$1 == n { print $c }' "$rows") |
        awk '$2 > 0 { print $1 / $2 }' | sort -g |
        awk '{ v[NR] = $1 } END { printf "min %.2f  median %.2f  max %.2f\n", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'
}
echo "process CPU  plugin / mpv:      $(ratio plugin mpv 2)"
echo "process CPU  plugin-gpu / mpv:  $(ratio plugin-gpu mpv 2)"
echo "Xvfb CPU     plugin / mpv:      $(ratio plugin mpv 3)"
echo "Xvfb CPU     plugin-gpu / mpv:  $(ratio plugin-gpu mpv 3)"

echo "== wall: 16 x 1080p25 ${duration} s at 1x into 480x270 windows, taskset -c 0-3 (with Xvfb)"
taskset -a -p -c 0-3 "$xpid" >/dev/null
echo "decoding alone (no window): $(taskset -c 0-3 "$bin" --play --windows 16 --headless "$clip" 2>&1 | grep '^ports' || true)"
for ((i = 1; i <= walls; ++i)); do
    x0=$(xcpu)
    out=$(taskset -c 0-3 "$bin" --play --windows 16 --size 480x270 "$clip" 2>&1 | grep '^ports' || true)
    echo "$out  Xvfb $(awk -v a="$x0" -v b="$(xcpu)" 'BEGIN { printf "%.2f", b - a }') s"
done
