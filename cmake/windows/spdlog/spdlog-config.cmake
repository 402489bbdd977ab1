# spdlog for the Windows cross build: Debian's headers, header-only, with the
# external fmt Debian's spdlog is configured for.
find_path(TOLM_SPDLOG_INCLUDE_DIR spdlog/spdlog.h REQUIRED)
if(NOT TARGET spdlog::spdlog_header_only)
  add_library(spdlog::spdlog_header_only INTERFACE IMPORTED)
  set_target_properties(spdlog::spdlog_header_only PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TOLM_SPDLOG_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS SPDLOG_FMT_EXTERNAL)
endif()
set(spdlog_FOUND TRUE)
