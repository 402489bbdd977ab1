#!/usr/bin/env bash
# Opening a file and exact seeks through the library and the play plugin it
# ships with, on 1080p25 H.264 with B-frames made here with Debian's ffmpeg
# (testsrc2, libx264 veryfast, -bf 2, a key frame every 2 s, in MP4):
#   first   in-process open to first picture, beside bare libavformat +
#           libavcodec in the same process (zent_seek_bench --first), pairs
#   seek    exact seeks to frames late in their group of pictures: the plugin
#           and bare av_seek_frame + decode in one process, then mpv on the
#           same targets over its IPC socket, in turn; each landing checked
#           (sums of the pictures for the plugin and libav, time-pos for mpv).
#           Two rows: the targets in file order (every second one further on
#           in the same group, reached by decoding on), then backward (every
#           seek from a key frame)
# Ratios are pair by pair: min, median and max over the runs.
#
# usage: bench/zent_seek.sh [BUILD_DIR]      (default: build/bench)
#   RUNS=9      pairs of each row
#   WORK=BUILD_DIR/zent_seek
# Needs: ffmpeg with libx264, mpv (apt-get install mpv), python3, and the
# target zent_seek_bench built in BUILD_DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/bench}" && pwd)
bin=$build/bin
runs=${RUNS:-9}
work=${WORK:-$build/zent_seek}
for tool in ffmpeg mpv python3; do
    if ! command -v $tool >/dev/null; then
        echo "needs $tool" >&2
        exit 1
    fi
done
if [[ ! -x $bin/zent_seek_bench ]]; then
    echo "missing $bin/zent_seek_bench: cmake --build $build --target zent_seek_bench" >&2
    exit 1
fi
mkdir -p "$work"
clip=$work/bframes.mp4
if [[ ! -s $clip ]]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t 10 \
        -c:v libx264 -preset veryfast -g 50 -bf 2 -pix_fmt yuv420p "$clip"
fi

# ratios FILE: min, median and max of the numbers in FILE.
ratios() {
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "min %.3f median %.3f max %.3f (%d pairs)", v[1], m, v[NR], NR }'
}

echo "== open to first picture, in process ($clip)"
"$bin/zent_seek_bench" --first --runs "$runs" "$clip"

# seeks ROW [--backward]: the plugin and bare libav, then mpv on the same
# targets in the same order, RUNS times in turn.
failed=0
seeks() {
    local row=$1
    shift
    echo
    echo "== exact seeks ($row): plugin and bare libav in one process, then mpv, $runs runs in turn"
    : >"$work/vs_mpv"
    : >"$work/vs_bare"
    local i out targets plugin bare mpv_out mpv
    for ((i = 1; i <= runs; i++)); do
        out=$("$bin/zent_seek_bench" --seek "$@" --runs 1 "$clip") || { echo "$out" >&2; failed=1; continue; }
        targets=$(sed -n 's/^targets: //p' <<<"$out")
        plugin=$(sed -n 's/.*plugin median \([0-9.]*\) ms.*/\1/p' <<<"$out")
        bare=$(sed -n 's/.*bare median \([0-9.]*\) ms.*/\1/p' <<<"$out")
        # shellcheck disable=SC2086
        mpv_out=$(python3 "$here/mpv_seeks.py" "$clip" $targets) || { echo "$mpv_out" >&2; failed=1; continue; }
        mpv=$(sed -n 's/.*mean_ms=\([0-9.]*\).*/\1/p' <<<"$mpv_out")
        printf 'run %d: plugin %.2f ms, bare libav %.2f ms, mpv %.2f ms a seek\n' "$i" "$plugin" "$bare" "$mpv"
        awk -v a="$plugin" -v b="$mpv" 'BEGIN { print a / b }' >>"$work/vs_mpv"
        awk -v a="$plugin" -v b="$bare" 'BEGIN { print a / b }' >>"$work/vs_bare"
    done
    echo "plugin / mpv seek time:        $(ratios "$work/vs_mpv")"
    echo "plugin / bare libav seek time: $(ratios "$work/vs_bare")"
}
# In file order every second target lies on in the group of the one before;
# backward, each seek starts again from a key frame.
seeks "file order"
seeks "backward" --backward
exit $failed
