#!/usr/bin/env bash
# Drawing into a window through the library and its play plugin, on 1080p25
# H.264 made here with Debian's ffmpeg (testsrc2, libx264 veryfast), into a
# 1920x1080 window of a private Xvfb started here:
#   draw   the wall time of one drawing of a 1080p picture (refreshes of a
#          paused picture, each waited for by its draw callback)
#   cpu    one port playing the file at 1x headless, then into the window, in
#          the same process: process CPU time of each, and Xvfb's CPU time
#          over the window run (the server does the last copy to the screen)
#
# usage: bench/zent_display.sh [BUILD_DIR]     (default: build/bench)
#   DURATION=10   seconds of video    COUNT=300   drawings timed
# Needs: ffmpeg with libx264, xvfb, and zent_display_bench built in BUILD_DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/bench}" && pwd)
bin=$build/bin/zent_display_bench
duration=${DURATION:-10}
count=${COUNT:-300}
work=$build/zent_display
[[ -x $bin ]] || { echo "missing $bin: cmake --build $build --target zent_display_bench" >&2; exit 1; }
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

xcpu() { ps -o times= -p "$xpid" | tr -d ' '; }
echo "== draw"
"$bin" --draw --count "$count" "$clip"
echo "== cpu"
x0=$(xcpu)
"$bin" --cpu "$clip"
echo "Xvfb CPU over both runs: $(( $(xcpu) - x0 )) s"
