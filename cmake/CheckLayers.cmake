# The layer rule, kept by the build: a folder includes only itself and the
# folders before it in Z810_FOLDERS (so no two folders include each other),
# and a core library includes no Qt Widgets or Qt Print Support header and
# links neither. A file that breaks the rule stops the build, naming the file,
# the line and the include.

# The header names of Qt Widgets and Qt Print Support, for the check.
function(z810_window_headers out)
  set(names)
  foreach(module Widgets PrintSupport)
    get_target_property(dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir ${dirs})
      if(dir MATCHES "/Qt${module}$")
        file(GLOB headers RELATIVE ${dir} ${dir}/*)
        list(APPEND names ${headers})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Adds a build step to TARGET (a library of src/<folder>) that checks the
# includes of its files before they are compiled.
function(z810_check_layer target layer)
  get_target_property(source_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${source_dir})
  list(FIND Z810_FOLDERS ${folder} index)
  if(index LESS 0)
    message(FATAL_ERROR "src/${folder} is not in Z810_FOLDERS")
  endif()
  set(allowed)
  foreach(i RANGE ${index})
    list(GET Z810_FOLDERS ${i} f)
    # A core library uses core folders only.
    if(layer STREQUAL "core" AND (f MATCHES "/ui$" OR f MATCHES "^(widgets|mimic|mainwindow|app)$"))
      continue()
    endif()
    list(APPEND allowed ${f})
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(files)
  foreach(s ${sources})
    if(NOT IS_ABSOLUTE ${s})
      set(s ${source_dir}/${s})
    endif()
    list(APPEND files ${s})
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/layers)
  if(layer STREQUAL "core")
    set_property(GLOBAL APPEND PROPERTY Z810_CORE_TARGETS ${target})
    if(NOT EXISTS ${dir}/window_headers.txt)
      z810_window_headers(headers)
      file(WRITE ${dir}/window_headers.txt "${headers}")
    endif()
  endif()
  file(WRITE ${dir}/${target}.cmake "set(layer ${layer})\nset(folder ${folder})\nset(allowed ${allowed})\nset(files ${files})\n")
  add_custom_command(
    OUTPUT ${dir}/${target}.checked
    COMMAND ${CMAKE_COMMAND} -DLIST=${dir}/${target}.cmake -DHEADERS=${dir}/window_headers.txt
            -DSTAMP=${dir}/${target}.checked -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayersRun.cmake
    DEPENDS ${files} ${dir}/${target}.cmake ${CMAKE_SOURCE_DIR}/cmake/CheckLayersRun.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_layers DEPENDS ${dir}/${target}.checked)
  add_dependencies(${target} ${target}_layers)
endfunction()

# At the end of the configuration: no core library links Qt Widgets or Qt
# Print Support, directly or through another library.
function(z810_links_of target out)
  set(seen ${${out}})
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  foreach(l ${links})
    if(TARGET ${l} AND NOT l IN_LIST seen)
      list(APPEND seen ${l})
      z810_links_of(${l} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(z810_check_no_widgets_in_core)
  get_property(targets GLOBAL PROPERTY Z810_CORE_TARGETS)
  foreach(t ${targets})
    set(all)
    z810_links_of(${t} all)
    foreach(bad Qt6::Widgets Qt6::PrintSupport)
      if(bad IN_LIST all)
        message(FATAL_ERROR "The core library ${t} links ${bad}: core libraries draw nothing")
      endif()
    endforeach()
  endforeach()
endfunction()
