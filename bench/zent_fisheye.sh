#!/usr/bin/env bash
# The plugin's fisheye layouts against the same libavfilter graph run bare
# (what ffmpeg -vf runs), on the same decoded 1080p frames: a 180 degree
# fisheye circle of 1080 pixels made here by ffmpeg's own v360 from testsrc2.
# Both sides use libavfilter's default filter threads (one per core).
#
# usage: bench/zent_fisheye.sh [BUILD_DIR]     (default: build/bench)
#   LAYOUTS="1 2 3"   ZPP_FEC_LAYOUT_* to run    FRAMES=50
# Needs: ffmpeg with libx264, and zent_fisheye_bench built in BUILD_DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/bench}" && pwd)
bin=$build/bin/zent_fisheye_bench
frames=${FRAMES:-50}
[[ -x $bin ]] || { echo "missing $bin: cmake --build $build --target zent_fisheye_bench" >&2; exit 1; }
work=$build/zent_fisheye
mkdir -p "$work"
clip=$work/fisheye1080_${frames}.mp4
if [[ ! -s $clip ]]; then
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=2160x1080:rate=25" -frames:v "$frames" \
        -vf "v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=1080:h=1080,pad=1920:1080:420:0" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p "$clip"
fi
for layout in ${LAYOUTS:-1 2 3}; do
    echo "== layout $layout"
    LAYOUT=$layout "$bin" "$clip" --benchmark_min_time=2
done
