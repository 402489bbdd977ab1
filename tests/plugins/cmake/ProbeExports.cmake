# Which symbols a probe variant exports. Every variant is built from the same
# source, in which all entry points are visible; the export list decides what
# the loader can find: an ELF linker version script, or a module definition
# (.def) file on Windows.

# Sets out_var to every entry point name ("Play_Init", ...) in table order, read
# from the entry-point list itself so the two cannot drift apart.
function(probe_entry_point_names out_var)
  set(header ${PROJECT_SOURCE_DIR}/playctrl/include/tolm_play_plugin.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  # Matched in the whole text: the list's lines end in backslashes, which
  # would escape the separators of a CMake list of lines.
  file(READ ${header} text)
  string(REGEX MATCHALL "X\\([0-9]+, [A-Za-z0-9_]+," entries "${text}")
  string(REGEX MATCH "#define PLAY_PLUGIN_ENTRY_POINT_COUNT [0-9]+" count_line "${text}")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" expected "${count_line}")
  set(names)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^X\\([0-9]+, ([A-Za-z0-9_]+),$" "Play_\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  list(LENGTH names count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "read ${count} entry points from ${header}, expected ${expected}")
  endif()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# probe_export_only(<target> <entry point names...>)
# The target exports exactly the named entry points and every Probe_ control.
function(probe_export_only target)
  if(WIN32)
    # ---- PE: a module definition file ----
    # The Probe_ controls are marked __declspec(dllexport) in the source; the
    # entry points leave the DLL through this list alone.
    set(def_text "EXPORTS\n")
    foreach(name IN LISTS ARGN)
      string(APPEND def_text "    ${name}\n")
    endforeach()
    set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    file(CONFIGURE OUTPUT ${def_file} CONTENT "${def_text}" @ONLY)
    target_sources(${target} PRIVATE ${def_file})
  else()
    # ---- ELF: linker version script ----
    set(script_text "{\n  global:\n")
    foreach(name IN LISTS ARGN)
      string(APPEND script_text "    ${name};\n")
    endforeach()
    string(APPEND script_text "    Probe_*;\n  local:\n    *;\n};\n")
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    # CONFIGURE writes only when the text changed, so a re-configure does not relink.
    file(CONFIGURE OUTPUT ${script} CONTENT "${script_text}" @ONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()
