# Writes the AppStream metadata from its template. Included by install.cmake, and run alone by
# the install test to see the screenshot come back:
#   cmake -DMETAINFO_IN=... -DMETAINFO_OUT=... -DPROJECT_VERSION=... [-DYULEREEL_SCREENSHOT_URL=...] -P metainfo.cmake
# The metadata carries a screenshot only when it has a public web address: the validator takes
# no other, and a made-up one would send software centres nowhere.
set(YULEREEL_SCREENSHOTS "")
if(YULEREEL_SCREENSHOT_URL)
  string(REPLACE "&" "&amp;" url "${YULEREEL_SCREENSHOT_URL}")
  string(REPLACE "<" "&lt;" url "${url}")
  string(CONCAT YULEREEL_SCREENSHOTS
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>Santa shouts on the rhythm while the elves jump and burst</caption>\n"
    "      <image type=\"source\" width=\"640\" height=\"480\">${url}</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
configure_file(${METAINFO_IN} ${METAINFO_OUT} @ONLY)
