# The `layering` test: every #include of the back end's sources against the layer table.
#
#   cmake -DSOURCE_ROOT=<src> -DTABLE=<layers.txt> -P check_layers.cmake
#
# The table (written by pelmor_write_layer_table, see PelmorLayers.cmake) has one line a layer:
# its folder under SOURCE_ROOT, the folders it may include from (its own among them), and the
# prefixes of C library headers that it may include. A quoted include names a file by its path
# under SOURCE_ROOT and belongs to the layer whose folder is the longest prefix of that path; an
# angle include whose name starts with a C_HEADERS prefix of any layer is that library's. Tests
# (*_test.cpp) and the test-support folder `testing/` may include everything. A quoted include
# of a file beside the includer, or of a generated file that no layer's folder holds, is not
# checked. Prints one line per wrong include and fails when there is any.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_ROOT OR NOT TABLE)
  message(FATAL_ERROR "usage: cmake -DSOURCE_ROOT=<src> -DTABLE=<layers.txt> -P check_layers.cmake")
endif()

get_filename_component(SOURCE_ROOT ${SOURCE_ROOT} ABSOLUTE)
file(STRINGS ${TABLE} lines)
set(layer_dirs "")
set(all_c_headers "")
foreach(line ${lines})
  string(REPLACE "|" ";" fields "${line}|")
  list(GET fields 0 dir)
  list(GET fields 1 allowed)
  list(GET fields 2 c_headers)
  string(REPLACE "," ";" allowed "${allowed}")
  string(REPLACE "," ";" c_headers "${c_headers}")
  list(APPEND layer_dirs ${dir})
  string(MAKE_C_IDENTIFIER "${dir}" key)
  set(allowed_${key} "${allowed}")
  set(c_headers_${key} "${c_headers}")
  list(APPEND all_c_headers ${c_headers})
endforeach()
list(REMOVE_DUPLICATES all_c_headers)

# The layer folder that holds `path` (the longest matching prefix), or "" when none does.
function(layer_of path out)
  set(best "")
  foreach(dir ${layer_dirs})
    string(LENGTH "${dir}" length)
    string(LENGTH "${best}" best_length)
    if((path STREQUAL dir OR path MATCHES "^${dir}/") AND length GREATER best_length)
      set(best ${dir})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/*.h ${SOURCE_ROOT}/*.cpp ${SOURCE_ROOT}/*.inc)
list(SORT files)
set(violations 0)
set(checked 0)
foreach(file ${files})
  if(file MATCHES "_test\\.cpp$" OR file MATCHES "^testing/")
    continue()
  endif()
  layer_of("${file}" from)
  if(from STREQUAL "")
    message("${file}: belongs to no layer of the table")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${from}" from_key)
  get_filename_component(file_dir ${SOURCE_ROOT}/${file} DIRECTORY)
  file(STRINGS ${SOURCE_ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(include ${includes})
    math(EXPR checked "${checked} + 1")
    if(include MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      if(EXISTS ${file_dir}/${name})
        continue()  # beside the includer
      endif()
      layer_of("${name}" to)
      if(to STREQUAL "" OR to IN_LIST allowed_${from_key})
        continue()
      endif()
      message("${file}: includes \"${name}\": ${from} may not use ${to}")
      math(EXPR violations "${violations} + 1")
    elseif(include MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(name ${CMAKE_MATCH_1})
      foreach(prefix ${all_c_headers})
        string(FIND "${name}" "${prefix}" at)
        if(at EQUAL 0 AND NOT prefix IN_LIST c_headers_${from_key})
          message("${file}: includes <${name}>: only the layers that own it may use that C library")
          math(EXPR violations "${violations} + 1")
          break()
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the layers (ARCHITECTURE.md)")
endif()
message("layering: ${checked} includes checked, none against the layers")
