# Makes the clips the window and sound tests play under Wine, as the tests
# make them with ffmpeg on Linux: 2 s of four flat quadrants (red, green /
# blue, white) with its first picture as the host's ffmpeg decodes it to RGB
# (quadrants.mp4.rgb), a detailed still picture with its scaled references
# (detail.mp4), and a second of a 440 Hz tone beside testsrc2 video, AAC at
# 48 kHz (tone.mp4) and G.711 A-law at 8 kHz (tone.mkv).
#   cmake -DOUT=<dir> -P MakeHostOutputClips.cmake
cmake_minimum_required(VERSION 3.25)
find_program(FFMPEG ffmpeg REQUIRED)
file(MAKE_DIRECTORY ${OUT})
set(graph "color=c=red:s=160x120:r=25:d=2[a];color=c=lime:s=160x120:r=25:d=2[b];color=c=blue:s=160x120:r=25:d=2[c];color=c=white:s=160x120:r=25:d=2[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack,format=yuv420p[v]")
execute_process(COMMAND ${FFMPEG} -nostdin -v error -y -filter_complex "${graph}" -map [v] -c:v libx264 -g 25
    ${OUT}/quadrants.mp4
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not make quadrants.mp4")
endif()
execute_process(COMMAND ${FFMPEG} -nostdin -v error -y -i ${OUT}/quadrants.mp4 -frames:v 1 -f rawvideo
    -pix_fmt rgb24 ${OUT}/quadrants.mp4.rgb
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not decode quadrants.mp4")
endif()
# testsrc2's first picture for 2 s, losslessly (detail.mp4), and that
# picture as ffmpeg scales it (detail.mp4.<name>.rgb).
execute_process(COMMAND ${FFMPEG} -nostdin -v error -y -f lavfi
    -i testsrc2=s=640x480:r=25,trim=end_frame=1,loop=loop=49:size=1:start=0 -c:v libx264 -qp 0 -pix_fmt yuv420p
    ${OUT}/detail.mp4
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not make detail.mp4")
endif()
foreach(ref "small;scale=200:150:flags=area" "large;scale=400:300:flags=area"
    "quarter;crop=320:240:320:240,scale=200:150:flags=area")
  list(POP_FRONT ref name filter)
  execute_process(COMMAND ${FFMPEG} -nostdin -v error -y -i ${OUT}/detail.mp4 -frames:v 1 -vf ${filter}
      -f rawvideo -pix_fmt rgb24 ${OUT}/detail.mp4.${name}.rgb
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not scale detail.mp4 (${name})")
  endif()
endforeach()
foreach(tone "tone.mp4;48000;aac" "tone.mkv;8000;pcm_alaw")
  list(POP_FRONT tone name rate codec)
  execute_process(COMMAND ${FFMPEG} -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1
      -f lavfi -i sine=frequency=440:sample_rate=${rate}:duration=1 -map 0:v -c:v libx264 -preset veryfast -g 12
      -bf 2 -x264-params scenecut=0:open-gop=0 -pix_fmt yuv420p -map 1:a -c:a ${codec} -ar ${rate} -ac 1
      ${OUT}/${name}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make ${name}")
  endif()
endforeach()
