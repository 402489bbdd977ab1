#!/usr/bin/env bash
# install_examples.sh BUILD_DIR SOURCE_DIR WORK_DIR C_FLAGS
# Installs BUILD_DIR into WORK_DIR/prefix, builds examples/ against that tree
# alone, and runs each example from another directory than its own, as the
# README tells a user to.
set -euo pipefail
build=$1 src=$2 work=$3 cflags=$4
command -v ffmpeg >/dev/null || { echo "no ffmpeg"; exit 77; }
rm -rf "$work"
mkdir -p "$work/run"
prefix=$work/prefix
fail() { echo "install_examples: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$src/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$cflags" >/dev/null
cmake --build "$work/examples" -j4 >/dev/null
ex=$work/examples
tplay=$prefix/bin/tplay
frames() { "$tplay" info --json "$1" | sed -n 's/.*"frames": \([0-9]*\).*/\1/p'; }

cd "$work/run"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 25 \
  -c:v libx264 -g 12 -pix_fmt yuv420p clip.mp4
"$tplay" convert clip.mp4 clip.native >/dev/null

# play_file: every picture decoded, the end reached, a JPEG written.
out=$("$ex/play_file" clip.mp4 shot.jpg)
echo "$out"
grep -q "end reached, 25 pictures decoded" <<<"$out" || fail "play_file: $out"
[ "$(head -c 3 shot.jpg | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "play_file wrote no JPEG"

# transform: what the trans-format callback gives is a native stream again.
"$ex/transform" clip.native transformed.native
[ "$(frames transformed.native)" = 25 ] || fail "transform: $(frames transformed.native) frames"

# write_native: Motion JPEG images to a native stream.
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 10 -c:v mjpeg -f mjpeg in.mjpeg
"$ex/write_native" in.mjpeg written.native
[ "$(frames written.native)" = 10 ] || fail "write_native: $(frames written.native) frames"

# live_udp: tplay serves the clip as RTP to it; its recording holds every frame.
head -c 40 clip.native >head.bin
port=$((20000 + $$ % 20000))
"$ex/live_udp" "$port" head.bin live.native 20 >live.log &
receiver=$!
sleep 1
"$tplay" serve clip.native --to "udp://127.0.0.1:$port" --rtp >/dev/null
wait "$receiver" || fail "live_udp failed: $(cat live.log)"
cat live.log
[ "$(frames live.native)" = 25 ] || fail "live_udp recorded $(frames live.native) frames"

# minimal_plugin: staged beside a copy of the library, which loads it.
"$ex/minimal_plugin/stage/check_plugin"

# The README's pkg-config line and minimal program.
# shellcheck disable=SC2086 # the flags are words
cc $cflags "$src/tests/install/minimal.c" $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs tolm_playctrl) -o minimal
LD_LIBRARY_PATH=$prefix/lib ./minimal | grep -q "SDK version 0x" || fail "the README's minimal program"

# A plugin entry point whose signature differs from the SDK header's is refused.
cat >wrong.c <<'C'
#include <tolm_play_plugin.h>
int Play_Init(int nWrong) { return nWrong; }
C
if cc -c -I"$prefix/include" wrong.c -o wrong.o 2>/dev/null; then
  fail "tolm_play_plugin.h took a Play_Init of the wrong signature"
fi
echo "install_examples: passed"
