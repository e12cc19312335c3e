# The WebAssembly build, configured with emcmake by `make web`.
#   YULEREEL_WEB_DEPS  prefix of libopenmpt, mpg123, libpng and zlib built by scripts/web-deps
#   YULEREEL_ASSETC    the content converter built for this machine (assetc of the native build)
set(YULEREEL_WEB_DEPS "" CACHE PATH "prefix of the libraries built by scripts/web-deps")
set(YULEREEL_ASSETC "" CACHE FILEPATH "assetc built for the build machine")
if(NOT EXISTS "${YULEREEL_WEB_DEPS}/lib/libopenmpt.a" OR NOT EXISTS "${YULEREEL_WEB_DEPS}/lib/libmpg123.a")
  message(FATAL_ERROR "YULEREEL_WEB_DEPS must name the prefix scripts/web-deps prints")
endif()
if(NOT EXISTS "${YULEREEL_ASSETC}")
  message(FATAL_ERROR "YULEREEL_ASSETC must name a native assetc (make build makes build/assetc)")
endif()

# Every current browser runs WebAssembly's 128-bit vectors, so the loops GCC vectorises natively
# are vectorised here too (the show's frame work dropped from 2.7 to 1.9 times native), and their
# lanes compute exactly as scalar code does. Not the straight-line vectoriser: Debian's Emscripten
# (3.1.6) pairs the mesh scene's projection so that it stores a vertex's new w before it reads
# the old one, and scene 3 then differs from native in every frame.
add_compile_options(-msimd128 -fno-slp-vectorize)
add_link_options(-msimd128)
# Bulk memory too (every current browser has it): memcpy and memset become the machine's own copy
# and fill, where Emscripten's memcpy hands every copy of 512 bytes or more (a frame row) to
# JavaScript.
add_compile_options(-mbulk-memory)
add_link_options(-mbulk-memory)

add_executable(assetc IMPORTED GLOBAL)
set_target_properties(assetc PROPERTIES IMPORTED_LOCATION "${YULEREEL_ASSETC}")

# The same target names as the native build's pkg-config targets, so the show links alike.
function(web_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${YULEREEL_WEB_DEPS}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${YULEREEL_WEB_DEPS}/include")
endfunction()
web_library(PkgConfig::OPENMPT libopenmpt.a)
web_library(PkgConfig::MPG123 libmpg123.a)
web_library(web_zlib libz.a)
web_library(PkgConfig::PNG libpng16.a)
set_target_properties(PkgConfig::PNG PROPERTIES INTERFACE_LINK_LIBRARIES web_zlib)
# No SDL in the browser: the web backends stand in for it.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)

set(web_site_dir ${CMAKE_BINARY_DIR}/site)

function(web_targets)
  set(common_link -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864)

  # The show: the run sequence yields to the browser inside the backend's waits (Asyncify).
  set_target_properties(yulereel PROPERTIES OUTPUT_NAME yulereel SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/show)
  # The program goes to the site gzip-compressed, 2.8 MB instead of 4.7, whatever the server does;
  # the page unpacks it. -n: no name or time inside, so the same program gives the same file.
  add_custom_command(TARGET yulereel POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/show/yulereel.js ${web_site_dir}/yulereel.js
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/show/yulereel.wasm ${web_site_dir}/yulereel.wasm
    COMMAND gzip -9 -n -f ${web_site_dir}/yulereel.wasm
    VERBATIM)
  # The notices of every library the link took in (its --trace), and of Emscripten's JavaScript
  # runtime: written at every build, as they name the commit.
  target_link_options(yulereel PRIVATE -Wl,--trace)
  set_target_properties(yulereel PROPERTIES
    RULE_LAUNCH_LINK "${CMAKE_SOURCE_DIR}/cmake/link-trace.sh ${CMAKE_BINARY_DIR}/show/yulereel.trace")
  add_custom_target(web-notices ALL
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/notices --format html --out ${web_site_dir}/notices.html
            --build ${CMAKE_BINARY_DIR} --deps ${YULEREEL_WEB_DEPS} --version ${PROJECT_VERSION}
            --also ${EMSCRIPTEN_ROOT_PATH}/src/preamble.js ${CMAKE_BINARY_DIR}/show/yulereel.trace
    BYPRODUCTS ${web_site_dir}/notices.html
    VERBATIM)
  add_dependencies(web-notices yulereel)
  target_link_options(yulereel PRIVATE ${common_link}
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    # The codecs never call back into anything that waits for the browser: left uninstrumented,
    # they stay smaller and faster.
    -sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/cmake/web-asyncify-remove.txt
    -sMODULARIZE=1 -sEXPORT_NAME=createShow -sENVIRONMENT=web -sINVOKE_RUN=0
    -sEXPORTED_RUNTIME_METHODS=callMain,ENV -sEXPORTED_FUNCTIONS=_main,_web_sound_render,_web_run_probe
    -sDYNAMIC_EXECUTION=0)

  # The page around it. Where the site's public address is known, the share preview names its
  # image there; otherwise relative to the page, which not every reader of the tags follows.
  set(YULEREEL_SITE_URL "" CACHE STRING "the site's public address (https://...), for the share preview's image")
  file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
  foreach(f ${page_files})
    get_filename_component(n ${f} NAME)
    if(n STREQUAL "index.html" AND YULEREEL_SITE_URL)
      add_custom_command(OUTPUT ${web_site_dir}/${n}
        COMMAND ${CMAKE_COMMAND} -DIN=${f} -DOUT=${web_site_dir}/${n} -DURL=${YULEREEL_SITE_URL}
          -P ${CMAKE_SOURCE_DIR}/cmake/web-page-address.cmake
        DEPENDS ${f} ${CMAKE_SOURCE_DIR}/cmake/web-page-address.cmake VERBATIM)
    else()
      add_custom_command(OUTPUT ${web_site_dir}/${n} COMMAND ${CMAKE_COMMAND} -E copy ${f} ${web_site_dir}/${n}
        DEPENDS ${f} VERBATIM)
    endif()
    list(APPEND site_files ${web_site_dir}/${n})
  endforeach()
  add_custom_target(web-page ALL DEPENDS ${site_files})

  # The show's per-frame work under Node.js, for bench/web-ratio.
  add_executable(yulereel-frame-work ${CMAKE_SOURCE_DIR}/bench/frame_work.cpp ${CMAKE_SOURCE_DIR}/bench/show_sweep.cpp)
  target_link_libraries(yulereel-frame-work PRIVATE yulereel_shell yulereel_backend_offline)
  set_target_properties(yulereel-frame-work PROPERTIES SUFFIX .js)
  # Asyncify as in the site, so the figures are those of the code the page runs.
  target_link_options(yulereel-frame-work PRIVATE ${common_link} -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sASYNCIFY=1
    -sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/cmake/web-asyncify-remove.txt)

  # Each vector kernel against the plain code of this build, for `make test`.
  add_executable(yulereel-web-kernels ${CMAKE_SOURCE_DIR}/tests/web/kernels.cpp)
  target_link_libraries(yulereel-web-kernels PRIVATE yulereel_shell)
  set_target_properties(yulereel-web-kernels PROPERTIES SUFFIX .js)
  target_link_options(yulereel-web-kernels PRIVATE ${common_link} -sENVIRONMENT=node -sEXIT_RUNTIME=1)

  # The capture tool under Node.js, reading and writing the real file system.
  if(TARGET yulereel-capture)
    set_target_properties(yulereel-capture PROPERTIES SUFFIX .js)
    target_link_options(yulereel-capture PRIVATE ${common_link} -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1)
  endif()
endfunction()
