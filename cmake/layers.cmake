# The show's folders stack, each a static library that links only to folders below it:
#   assets, core  ->  gfx2d, gfx3d  ->  scenes/stream, scenes/module  ->  shell  ->  capture
#   core  ->  platform  ->  shell
#   platform  ->  backends/offline  ->  backends/sdl  (and capture, which draws offscreen)
#   platform  ->  backends/pulse  ->  backends/sdl;  platform  ->  backends/web, backends/null
# The platform (the contract, its front ends and what every backend shares) stands beside the
# effects: nothing under the shell sees its headers or links its symbols, so an effect reaches
# no machine. The backends stand beside the shell: it sees only the platform's contract, and a
# program links the shell and one backend.
# A folder's headers are included as "folder/name.h". Its include root (under the build tree)
# holds a link to that folder alone, and only the libraries linking it see that root, so an
# include going up the stack is "No such file" at compile time. Calls going up are caught after
# the libraries are built (cmake/check_layers.sh).

# yulereel_layer(TARGET FOLDER [SOURCES...] [BELOW lib...] [PRIVATE_LIBS lib...]): the library of
# src/FOLDER from SOURCES, or from every .cpp in the folder when none are given.
function(yulereel_layer target folder)
  cmake_parse_arguments(L "" "" "SOURCES;BELOW;PRIVATE_LIBS" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB L_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  endif()
  add_library(${target} STATIC ${L_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${L_BELOW} PRIVATE ${L_PRIVATE_LIBS})
  set_property(GLOBAL APPEND PROPERTY yulereel_layers ${target})
  set_property(TARGET ${target} PROPERTY yulereel_below ${L_BELOW})
endfunction()

# Every library below `target`, through the whole stack, into `out`.
function(yulereel_layers_below target out)
  get_property(direct TARGET ${target} PROPERTY yulereel_below)
  set(all ${direct})
  foreach(lib ${direct})
    yulereel_layers_below(${lib} deeper)
    list(APPEND all ${deeper})
  endforeach()
  list(REMOVE_DUPLICATES all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Call once after the last yulereel_layer: a build step that fails on a call going up, or on a
# library that does not link `machine` calling SDL, a codec, the sound server or a clock itself.
function(yulereel_check_layers machine)
  get_property(layers GLOBAL PROPERTY yulereel_layers)
  set(stack "")
  foreach(lib ${layers})
    yulereel_layers_below(${lib} below)
    string(APPEND stack "${lib} $<TARGET_FILE:${lib}> ${below}\n")
  endforeach()
  string(REPLACE ";" " " stack "${stack}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/stack.txt CONTENT "${stack}")
  set(stamp ${CMAKE_BINARY_DIR}/layers/checked.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_layers.sh ${CMAKE_BINARY_DIR}/layers/stack.txt ${stamp} ${machine}
    DEPENDS ${layers} ${CMAKE_SOURCE_DIR}/cmake/check_layers.sh ${CMAKE_BINARY_DIR}/layers/stack.txt
    COMMENT "Checking that no library calls up the stack"
    VERBATIM)
  add_custom_target(yulereel_layer_check ALL DEPENDS ${stamp})
endfunction()
