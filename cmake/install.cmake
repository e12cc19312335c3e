# Installing the show on Linux: the two programs, a desktop entry, the icon in the hicolor theme,
# AppStream metadata, and the man pages. DESTDIR is honoured
# (`make install DESTDIR=... PREFIX=...`, or `cmake --install build --prefix ...`).
include(GNUInstallDirs)

set(yulereel_app_id org.quillmoor.yulereel)
set(YULEREEL_SCREENSHOT_URL "" CACHE STRING
  "Web address of packaging/linux/screenshot.png for the AppStream metadata; empty: no screenshot")
set(packaging ${CMAKE_SOURCE_DIR}/packaging/linux)
configure_file(${CMAKE_SOURCE_DIR}/doc/yulereel.6.in ${CMAKE_BINARY_DIR}/doc/yulereel.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/doc/yulereel-capture.1.in ${CMAKE_BINARY_DIR}/doc/yulereel-capture.1 @ONLY)

install(TARGETS yulereel yulereel-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${yulereel_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES ${packaging}/icons/hicolor/${size}x${size}/apps/${yulereel_app_id}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(metainfo ${CMAKE_BINARY_DIR}/packaging/${yulereel_app_id}.metainfo.xml)
set(METAINFO_IN ${packaging}/${yulereel_app_id}.metainfo.xml.in)
set(METAINFO_OUT ${metainfo})
include(${CMAKE_SOURCE_DIR}/cmake/metainfo.cmake)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/doc/yulereel.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/doc/yulereel-capture.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
