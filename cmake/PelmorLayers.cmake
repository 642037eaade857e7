# One static library per layer of the back end, linked only in the allowed direction
# (ARCHITECTURE.md draws the picture).
#
# A layer's headers are reachable only through its own include tree: build/include/<layer>/<dir>
# is a symbolic link to src/<dir>, and that tree is a PUBLIC include directory of the layer's
# target alone. A target therefore sees the headers of the layers it links (directly or through
# them) and no others, and a wrong include fails to compile. Headers only compiled through other
# layers' sources escape that check; the `layering` test scans every #include against the same
# table, which this file writes to build/layers.txt.
#
#   pelmor_layer(NAME name DIR dir [USES layer ...] [LIBS target ...] [PRIVATE_LIBS target ...]
#                [C_HEADERS prefix ...] [EXCLUDE regex ...] [SOURCES extra.cpp ...])
#
# USES names the layers it may use (their targets are linked PUBLIC); LIBS and PRIVATE_LIBS are
# third-party targets; C_HEADERS are the <...> header prefixes of C libraries that only this layer
# (among the layers naming them) may include. Every *.cpp under DIR except tests (*_test.cpp) and
# files matching an EXCLUDE regex is compiled. The target is pelmor_<name>, aliased pelmor::<name>.

set(PELMOR_INCLUDE_TREES ${CMAKE_BINARY_DIR}/include)

# The layer's include tree: build/include/<name>/<dir> -> src/<dir>.
function(pelmor_layer_include_tree name dir out_root)
  set(root ${PELMOR_INCLUDE_TREES}/${name})
  set(link ${root}/${dir})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${dir} ${link} SYMBOLIC)
  endif()
  set(${out_root} ${root} PARENT_SCOPE)
endfunction()

function(pelmor_layer)
  cmake_parse_arguments(L "" "NAME;DIR" "USES;LIBS;PRIVATE_LIBS;C_HEADERS;EXCLUDE;SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${L_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(pattern ${L_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  list(APPEND sources ${L_SOURCES})

  set(target pelmor_${L_NAME})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
    pelmor_target_defaults(${target})
  else()
    add_library(${target} INTERFACE)  # headers only
    set(scope INTERFACE)
  endif()
  add_library(pelmor::${L_NAME} ALIAS ${target})
  pelmor_layer_include_tree(${L_NAME} ${L_DIR} root)
  target_include_directories(${target} ${scope} ${root})
  foreach(used ${L_USES})
    target_link_libraries(${target} ${scope} pelmor_${used})
  endforeach()
  target_link_libraries(${target} ${scope} ${L_LIBS})
  if(L_PRIVATE_LIBS)
    if(sources)
      target_link_libraries(${target} PRIVATE ${L_PRIVATE_LIBS})
    else()
      target_link_libraries(${target} INTERFACE ${L_PRIVATE_LIBS})
    endif()
  endif()

  set_property(GLOBAL APPEND PROPERTY PELMOR_LAYERS ${L_NAME})
  set_property(GLOBAL PROPERTY PELMOR_LAYER_DIR_${L_NAME} ${L_DIR})
  set_property(GLOBAL PROPERTY PELMOR_LAYER_USES_${L_NAME} ${L_USES})
  set_property(GLOBAL PROPERTY PELMOR_LAYER_C_HEADERS_${L_NAME} ${L_C_HEADERS})
endfunction()

# Every layer `name` may use, itself included, following USES transitively.
function(pelmor_layer_closure name out)
  set(result ${name})
  set(pending ${name})
  while(pending)
    list(POP_FRONT pending current)
    get_property(uses GLOBAL PROPERTY PELMOR_LAYER_USES_${current})
    foreach(used ${uses})
      if(NOT used IN_LIST result)
        list(APPEND result ${used})
        list(APPEND pending ${used})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes the table the `layering` test reads: one line a layer,
#   DIR|ALLOWED_DIR,ALLOWED_DIR,...|C_HEADER_PREFIX,...
# Call once, after every layer is defined.
function(pelmor_write_layer_table file)
  get_property(layers GLOBAL PROPERTY PELMOR_LAYERS)
  set(text "")
  foreach(layer ${layers})
    get_property(dir GLOBAL PROPERTY PELMOR_LAYER_DIR_${layer})
    get_property(c_headers GLOBAL PROPERTY PELMOR_LAYER_C_HEADERS_${layer})
    pelmor_layer_closure(${layer} closure)
    set(allowed "")
    foreach(used ${closure})
      get_property(used_dir GLOBAL PROPERTY PELMOR_LAYER_DIR_${used})
      list(APPEND allowed ${used_dir})
    endforeach()
    string(REPLACE ";" "," allowed "${allowed}")
    string(REPLACE ";" "," c_headers "${c_headers}")
    string(APPEND text "${dir}|${allowed}|${c_headers}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()
