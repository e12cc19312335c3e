# Writes the page with its share preview's image at the site's public address (Open Graph wants
# an absolute one) and the page's own address beside it.
#   cmake -DIN=web/index.html -DOUT=site/index.html -DURL=https://... -P web-page-address.cmake
file(READ "${IN}" page)
string(REGEX REPLACE "/+$" "" URL "${URL}")
string(REPLACE "<meta property=\"og:image\" content=\"preview.png\">"
  "<meta property=\"og:url\" content=\"${URL}/\">\n<meta property=\"og:image\" content=\"${URL}/preview.png\">" out "${page}")
if(out STREQUAL page)
  message(FATAL_ERROR "${IN} names no og:image preview.png")
endif()
file(WRITE "${OUT}" "${out}")
