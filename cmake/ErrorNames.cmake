# Writes the name table of tolm_playctrl_errors.h from the error codes the
# public headers define, so a new code cannot be left out of it: each
#   #define TPLAY_OK|TPLAY_ERR_*|ZPP_OK|ZPP_ERR_* <value> /**< text */
# becomes {code, "NAME", "text"}, in the headers' order, between the
# table's BEGIN and END lines.
#   cmake -DERRORS_HEADER=<file> "-DHEADERS=<h1>|<h2>" [-DCHECK=ON] -P ErrorNames.cmake
# CHECK=ON changes nothing and fails when the table is not what the headers give.
cmake_minimum_required(VERSION 3.25)
set(table "")
# "|" between the headers: a ";" would split the argument inside a CMake command list.
string(REPLACE "|" ";" HEADERS "${HEADERS}")
foreach(header IN LISTS HEADERS)
  file(STRINGS ${header} lines REGEX "^#define (TPLAY|ZPP)_(OK|ERR_[A-Z0-9_]+) ")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#define ([A-Z0-9_]+) +0x[0-9A-Fa-f]+u? +/\\*\\*?<? *(.*[^ ]) *\\*/$")
      message(FATAL_ERROR "${header}: an error code without its text: ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    string(REPLACE "\\" "\\\\" text "${CMAKE_MATCH_2}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND table "    {${name}, \"${name}\", \"${text}\"},\n")
  endforeach()
endforeach()

file(READ ${ERRORS_HEADER} old)
set(begin "    /* BEGIN table written by cmake/ErrorNames.cmake from the codes' #defines */\n")
set(end "    /* END table */\n")
string(FIND "${old}" "${begin}" b)
string(FIND "${old}" "${end}" e)
if(b EQUAL -1 OR e EQUAL -1)
  message(FATAL_ERROR "${ERRORS_HEADER}: the table's BEGIN and END lines are missing")
endif()
string(LENGTH "${begin}" blen)
math(EXPR head_len "${b} + ${blen}")
string(SUBSTRING "${old}" 0 ${head_len} head)
string(SUBSTRING "${old}" ${e} -1 tail)
set(new "${head}${table}${tail}")
if(CHECK)
  if(NOT new STREQUAL old)
    message(FATAL_ERROR "${ERRORS_HEADER}: the name table differs from the codes the headers define; "
      "build the target error_names to rewrite it")
  endif()
elseif(NOT new STREQUAL old)
  file(WRITE ${ERRORS_HEADER} "${new}")
endif()
