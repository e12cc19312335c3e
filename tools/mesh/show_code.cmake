# The show's own code the preview tools draw with, compiled from src/ as the show compiles it
# (C++20, no contraction): the mesh loader and head pipeline, the face fill and line drawer, and
# the PNG writer. Gives the library show_code; the caller has found libpng as PkgConfig::PNG.
set(show_src ${CMAKE_CURRENT_LIST_DIR}/../../src)
add_library(show_code STATIC
  ${show_src}/core/arena.cpp
  ${show_src}/core/heap.cpp
  ${show_src}/core/random.cpp
  ${show_src}/core/trig.cpp
  ${show_src}/core/beat_windows.cpp
  ${show_src}/core/flashing.cpp
  ${show_src}/gfx3d/matrix.cpp
  ${show_src}/gfx3d/mesh.cpp
  ${show_src}/gfx3d/mesh_render.cpp
  ${show_src}/gfx3d/line.cpp
  ${show_src}/scenes/stream/head_pipeline.cpp
  ${show_src}/capture/png_write.cpp)
target_include_directories(show_code PUBLIC ${show_src} ${CMAKE_CURRENT_LIST_DIR}/src)
target_compile_features(show_code PUBLIC cxx_std_20)
target_compile_options(show_code PRIVATE -ffp-contract=off -fno-fast-math)
target_link_libraries(show_code PUBLIC PkgConfig::PNG)
