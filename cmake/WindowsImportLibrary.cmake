# tolm_windows_import_library(target): beside the mingw import library
# (lib<name>.dll.a), a module-definition file (<name>.def) and an MSVC-style
# import library (<name>.lib) of the DLL, both installed to lib/, so that
# Visual C++ links the DLL as mingw does. The .def is the linker's own list
# of what the DLL exports; the .lib is made from it by llvm-dlltool where
# there is one (it writes the short import members Visual C++ writes), else
# by the toolchain's dlltool.
find_program(TOLM_IMPORT_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool)

function(tolm_windows_import_library target)
  if(NOT MINGW)
    return()
  endif()
  if(NOT TOLM_IMPORT_DLLTOOL)
    message(FATAL_ERROR "no dlltool for the MSVC import library of ${target}")
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  set(lib ${CMAKE_CURRENT_BINARY_DIR}/${name}.lib)
  target_link_options(${target} PRIVATE LINKER:--output-def,${def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${TOLM_IMPORT_DLLTOOL} -m i386:x86-64 -d ${def} -D ${name}.dll -l ${lib}
    BYPRODUCTS ${lib}
    VERBATIM)
  install(FILES ${def} ${lib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
