# Makes the clip the window tests play under Wine: 2 s of four flat
# quadrants (red, green / blue, white), and its first picture as the host's
# ffmpeg decodes it to RGB (quadrants.mp4.rgb).
#   cmake -DOUT=<dir> -P MakeHostQuadrants.cmake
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
