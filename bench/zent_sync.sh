#!/usr/bin/env bash
# A synchronisation group's cost: 16 ports playing the same H.264 file at 1x
# headless, each on its own clock and then all in one group, in the same
# process; process CPU time of each run and their ratio (group / free).
# The clip is 640x360 at 25 fps made here with Debian's ffmpeg (testsrc2,
# libx264 veryfast).
#
# usage: bench/zent_sync.sh [BUILD_DIR]     (default: build/bench)
#   DURATION=20   seconds of video    PORTS=16
# Needs: ffmpeg with libx264, and zent_sync_bench built in BUILD_DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/bench}" && pwd)
bin=$build/bin/zent_sync_bench
duration=${DURATION:-20}
ports=${PORTS:-16}
work=$build/zent_sync
[[ -x $bin ]] || { echo "missing $bin: cmake --build $build --target zent_sync_bench" >&2; exit 1; }
mkdir -p "$work"
clip=$work/clip360p25_${duration}s.mp4
if [[ ! -s $clip ]]; then
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$duration" \
        -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p "$clip"
fi
"$bin" --ports "$ports" "$clip"
