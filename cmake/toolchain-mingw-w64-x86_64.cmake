# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model:
# std::thread and std::mutex come from winpthreads).
#
# The third-party libraries come from the cache scripts/windows-deps fills
# (TOLM_WINDOWS_CACHE, default /var/cache/tolm-windows): it writes deps.cmake
# there, naming one install prefix per package version. Tests run under Wine
# through cmake/windows/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLM_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${TOLM_MINGW_TRIPLET}-objdump)

if(NOT DEFINED TOLM_WINDOWS_CACHE)
  if(DEFINED ENV{TOLM_WINDOWS_CACHE})
    set(TOLM_WINDOWS_CACHE $ENV{TOLM_WINDOWS_CACHE})
  else()
    set(TOLM_WINDOWS_CACHE /var/cache/tolm-windows)
  endif()
endif()
# try_compile projects see the toolchain again: pass the cache on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLM_WINDOWS_CACHE)

set(TOLM_WINDOWS_PREFIXES)
if(EXISTS ${TOLM_WINDOWS_CACHE}/deps.cmake)
  include(${TOLM_WINDOWS_CACHE}/deps.cmake)
endif()
# A cache refilled with other prefixes (a new version or recipe) makes a
# build tree ask pkg-config again: it keeps its answers otherwise, and would
# go on linking and copying the old libraries.
if(NOT "$CACHE{TOLM_WINDOWS_PREFIXES_SEEN}" STREQUAL "${TOLM_WINDOWS_PREFIXES}")
  get_cmake_property(cached_names CACHE_VARIABLES)
  foreach(name IN LISTS cached_names)
    if(name MATCHES "^(__pkg_config_checked_|pkgcfg_lib_)")
      unset(${name} CACHE)
    endif()
  endforeach()
  unset(cached_names)
endif()
set(TOLM_WINDOWS_PREFIXES_SEEN "${TOLM_WINDOWS_PREFIXES}" CACHE INTERNAL "")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLM_MINGW_TRIPLET} ${TOLM_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The header-only packages have no Windows build of their own: their config
# files here point at the headers the cache links in.
set(fmt_DIR ${CMAKE_CURRENT_LIST_DIR}/windows/fmt CACHE PATH "" FORCE)
set(spdlog_DIR ${CMAKE_CURRENT_LIST_DIR}/windows/spdlog CACHE PATH "" FORCE)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/windows/CLI11 CACHE PATH "" FORCE)

# pkg-config finds only the cross-built libraries' .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "")
foreach(prefix IN LISTS TOLM_WINDOWS_PREFIXES)
  if(EXISTS ${prefix}/lib/pkgconfig)
    if("$ENV{PKG_CONFIG_LIBDIR}" STREQUAL "")
      set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
    else()
      set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${prefix}/lib/pkgconfig")
    endif()
  endif()
endforeach()
set(ENV{PKG_CONFIG_PATH} "")

# Test programs that link a third-party DLL find it in its prefix.
set(dll_dirs)
foreach(prefix IN LISTS TOLM_WINDOWS_PREFIXES)
  if(IS_DIRECTORY ${prefix}/bin)
    list(APPEND dll_dirs ${prefix}/bin)
  endif()
endforeach()
string(REPLACE ";" ":" dll_dirs "${dll_dirs}")
# A Wine prefix of the build tree's own, so two trees never share a server.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/windows/wine-run
  --prefix ${CMAKE_BINARY_DIR}/wineprefix --dll-dirs "${dll_dirs}")
unset(dll_dirs)
