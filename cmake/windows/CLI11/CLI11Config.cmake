# CLI11 for the Windows cross build: Debian's header-only library.
find_path(TOLM_CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${TOLM_CLI11_INCLUDE_DIR})
endif()
set(CLI11_FOUND TRUE)
