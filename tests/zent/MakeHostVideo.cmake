# Makes the clips the Windows tests play under Wine, with the frame hashes
# the host's ffmpeg decodes from them (framemd5, in the pixel format the
# plugin hands over: yuv420p, full-range yuvj420p for MJPEG).
#   cmake -DOUT=<dir> -P MakeHostVideo.cmake
cmake_minimum_required(VERSION 3.25)
find_program(FFMPEG ffmpeg REQUIRED)
file(MAKE_DIRECTORY ${OUT})
set(source -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 25)
foreach(clip "h264.mp4;yuv420p;-c:v;libx264;-g;12;-bf;2"
             "h265.mkv;yuv420p;-c:v;libx265;-g;12;-bf;2;-x265-params;log-level=error"
             "mjpeg.avi;yuvj420p;-c:v;mjpeg;-q:v;5")
  list(POP_FRONT clip name pix_fmt)
  execute_process(COMMAND ${FFMPEG} -nostdin -hide_banner -loglevel error -y ${source} -pix_fmt ${pix_fmt} ${clip}
      ${OUT}/${name}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make ${name}")
  endif()
  execute_process(COMMAND ${FFMPEG} -nostdin -hide_banner -loglevel error -y -i ${OUT}/${name}
      -map 0:v:0 -pix_fmt ${pix_fmt} -f framemd5 ${OUT}/${name}.framemd5
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not hash ${name}")
  endif()
endforeach()

# A 180 degree fisheye clip (a circle of 160 in a 192x160 picture), and its
# 360 degree panorama by ffmpeg's own v360 (raw I420), as the plugin guide
# gives the graph for a ceiling lens: the cross-built v360's float rounding
# differs here and there, so the pictures are compared by PSNR.
execute_process(COMMAND ${FFMPEG} -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x160:rate=25
    -frames:v 10 -vf v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=160:h=160,pad=192:160:16:0
    -c:v libx264 -pix_fmt yuv420p ${OUT}/fisheye.mp4
  RESULT_VARIABLE rc)
if(rc EQUAL 0)
  execute_process(COMMAND ${FFMPEG} -nostdin -hide_banner -loglevel error -y -i ${OUT}/fisheye.mp4
      -vf "crop=160:160:16:0,v360=input=fisheye:ih_fov=180:iv_fov=180:output=equirect:pitch=-90:w=320:h=160,crop=iw:ih/2:0:ih/2"
      -pix_fmt yuv420p -f rawvideo ${OUT}/fisheye.mp4.panorama.yuv
    RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not make the fisheye clip")
endif()
