#!/usr/bin/env bash
# install_examples_windows.sh BUILD_DIR SOURCE_DIR WORK_DIR
# The Windows tree as a Windows developer gets it: BUILD_DIR (the mingw-w64
# build) installed into WORK_DIR/prefix, examples/ built against that tree
# alone with the same cross compiler, once through its CMake package and once
# through the MSVC-style import library, and every example run under Wine
# from another directory than its own. The clips come from the host's ffmpeg.
set -euo pipefail
build=$1 src=$2 work=$3
command -v ffmpeg >/dev/null || { echo "no ffmpeg"; exit 77; }
rm -rf "$work"
mkdir -p "$work/run"
prefix=$work/prefix
fail() { echo "install_examples_windows: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in README.txt include/tolm_playctrl.h include/tolm_play_plugin.h include/tolm_playctrl_errors.h include/zent_play_plugin.h bin/tolm_playctrl.dll lib/libtolm_playctrl.dll.a \
  lib/tolm_playctrl.def lib/tolm_playctrl.lib lib/PackParse.lib lib/PackParseWriter.lib \
  lib/cmake/TolmPlayctrl/TolmPlayctrlConfig.cmake bin/play_plugins/zent_play_plugin/zent_play_plugin.dll; do
  [ -f "$prefix/$f" ] || fail "the installed tree has no $f"
done
# Every export of the DLL is in its .def and its MSVC import library.
[ "$(grep -c ' @[0-9]' "$prefix/lib/tolm_playctrl.def")" = 127 ] || fail "tolm_playctrl.def lists not 127 exports"

# The toolchain looks for packages in its own roots only: the package is
# named by its folder, as a user would on Windows.
cmake -S "$src/examples" -B "$work/examples" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DTolmPlayctrl_DIR="$prefix/lib/cmake/TolmPlayctrl" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/examples" -j4 >/dev/null
ex=$work/examples
run() { "$src/cmake/windows/wine-run" --prefix "$build/wineprefix" --dll-dirs "$prefix/bin" "$@"; }
tplay() { run "$prefix/bin/tplay.exe" "$@"; }
frames() { tplay info --json "$1" | sed -n 's/.*"frames": \([0-9]*\).*/\1/p'; }

cd "$work/run"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 25 \
  -c:v libx264 -g 12 -pix_fmt yuv420p clip.mp4
tplay convert clip.mp4 clip.native >/dev/null

# play_file: every picture decoded, the end reached, a JPEG written.
out=$(run "$ex/play_file.exe" clip.mp4 shot.jpg | tr -d '\r')
echo "$out"
grep -q "end reached, 25 pictures decoded" <<<"$out" || fail "play_file: $out"
[ "$(head -c 3 shot.jpg | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "play_file wrote no JPEG"

# transform: what the trans-format callback gives is a native stream again.
run "$ex/transform.exe" clip.native transformed.native
[ "$(frames transformed.native)" = 25 ] || fail "transform: $(frames transformed.native) frames"

# write_native: Motion JPEG images to a native stream.
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 10 -c:v mjpeg -f mjpeg in.mjpeg
run "$ex/write_native.exe" in.mjpeg written.native
[ "$(frames written.native)" = 10 ] || fail "write_native: $(frames written.native) frames"

# live_udp, on Winsock: tplay serves the clip as RTP to it; its recording
# holds every frame.
head -c 40 clip.native >head.bin
port=$((20000 + $$ % 20000))
run "$ex/live_udp.exe" "$port" head.bin live.native 20 >live.log &
receiver=$!
sleep 2
tplay serve clip.native --to "udp://127.0.0.1:$port" --rtp >/dev/null
wait "$receiver" || fail "live_udp failed: $(cat live.log)"
cat live.log
[ "$(frames live.native)" = 25 ] || fail "live_udp recorded $(frames live.native) frames"

# minimal_plugin: a DLL staged beside a copy of the library, which loads it.
run "$ex/minimal_plugin/stage/check_plugin.exe"

# The README's minimal program linked through the MSVC-style import library
# alone (the cross linker reads it as Visual C++'s link does).
x86_64-w64-mingw32-gcc-posix -I"$prefix/include" "$src/tests/install/minimal.c" "$prefix/lib/tolm_playctrl.lib" -o minimal.exe
run ./minimal.exe | grep -q "SDK version 0x" || fail "the minimal program linked through tolm_playctrl.lib"
# The zip a Windows user downloads: the same tree under one folder, with the
# README for Windows at its top.
(cd "$build" && cpack -G ZIP -B "$work/zip" >/dev/null)
zipfile=$(ls "$work"/zip/tolm_playctrl-*-win64.zip)
listing=$(cmake -E tar tf "$zipfile")
for f in README.txt bin/tolm_playctrl.dll lib/tolm_playctrl.lib bin/play_plugins/zent_play_plugin/zent_play_plugin.dll; do
  grep -qx "tolm_playctrl-[0-9.]*-win64/$f" <<<"$listing" || fail "the zip has no $f"
done
echo "install_examples_windows: passed"
