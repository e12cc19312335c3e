# The Windows programs: their resources, the show as a windowed (not console) program, and the
# zip that holds both with a readme.
enable_language(RC)
set(win_gen ${CMAKE_BINARY_DIR}/gen/windows)
set(YULEREEL_VERSION_DOTTED ${PROJECT_VERSION})
string(REPLACE "." "," YULEREEL_VERSION_COMMAS ${PROJECT_VERSION})

# The icon: Santa's head, from the show's own picture.
set(YULEREEL_ICON ${win_gen}/yulereel.ico)
add_custom_command(OUTPUT ${YULEREEL_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${win_gen}
  COMMAND assetc icon ${CMAKE_SOURCE_DIR}/assets/pictures/14_santa_standing.png ${YULEREEL_ICON} 12 0 80
  DEPENDS assetc ${CMAKE_SOURCE_DIR}/assets/pictures/14_santa_standing.png
  COMMENT "Making the icon"
  VERBATIM)
add_custom_target(yulereel_icon DEPENDS ${YULEREEL_ICON})
set(YULEREEL_MANIFEST ${win_gen}/yulereel.manifest)
configure_file(${CMAKE_SOURCE_DIR}/src/windows/yulereel.manifest ${YULEREEL_MANIFEST} @ONLY)

function(windows_resources target description)
  set(YULEREEL_NAME ${target})
  set(YULEREEL_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/src/windows/yulereel.rc ${win_gen}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${win_gen}/${target}.rc)
  set_source_files_properties(${win_gen}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${YULEREEL_ICON};${YULEREEL_MANIFEST}")
  add_dependencies(${target} yulereel_icon)
  target_link_options(${target} PRIVATE -s)
endfunction()

windows_resources(yulereel "yulereel, a Christmas show")
target_link_options(yulereel PRIVATE -mwindows)  # no console window behind the show
if(TARGET yulereel-capture)
  windows_resources(yulereel-capture "yulereel-capture, the show rendered offline")
endif()

# The same bytes from every build of one commit: no link time in the PE header, and a map of
# what each link took in, from which the notices are written.
foreach(t yulereel yulereel-capture)
  target_link_options(${t} PRIVATE -Wl,--no-insert-timestamp -Wl,-Map=${win_gen}/${t}.map)
endforeach()

# The readme with Windows line ends, for Notepad, and the version in its title.
file(READ ${CMAKE_SOURCE_DIR}/src/windows/readme.txt readme)
string(CONFIGURE "${readme}" readme @ONLY)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${win_gen}/zip/readme.txt "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/windows/readme.txt)

# The zip: both programs, the readme and the notices of every library the links took in (CRLF),
# packed afresh at every build, as the notices name the commit. scripts/windows-zip makes it the
# same bytes every time (the commit's time, no owners, a fixed order).
set(zip ${CMAKE_BINARY_DIR}/yulereel-windows.zip)
add_custom_target(windows-zip ALL
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:yulereel> $<TARGET_FILE:yulereel-capture> ${win_gen}/zip/
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/notices --format txt --out ${win_gen}/zip/notices.txt
          --build ${CMAKE_BINARY_DIR} --deps ${YULEREEL_WINDOWS_PREFIX} --version ${PROJECT_VERSION}
          ${win_gen}/yulereel.map ${win_gen}/yulereel-capture.map
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-zip ${zip} ${win_gen}/zip
          yulereel.exe yulereel-capture.exe readme.txt notices.txt
  DEPENDS ${win_gen}/zip/readme.txt
  BYPRODUCTS ${zip} ${win_gen}/zip/notices.txt
  COMMENT "Packing yulereel-windows.zip"
  VERBATIM)
add_dependencies(windows-zip yulereel yulereel-capture)

# For the tests under Wine: what a box's controls say.
add_executable(yulereel-box-probe ${CMAKE_SOURCE_DIR}/tests/windows/box_probe.cpp)
