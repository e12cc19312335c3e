# embed_asset(KIND FILE SYMBOL [ARGS...]): converts assets/FILE with assetc into a generated source
# that defines SYMBOL, and adds it to the list `asset_sources`.
function(embed_asset kind file symbol)
  set(in ${CMAKE_SOURCE_DIR}/assets/${file})
  set(out ${CMAKE_BINARY_DIR}/gen/assets/${symbol}.cpp)
  if(NOT EXISTS ${in})
    message(FATAL_ERROR "asset missing: assets/${file}")
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gen/assets
    COMMAND assetc ${kind} ${in} ${out} ${symbol} ${ARGN}
    DEPENDS assetc ${in}
    COMMENT "Embedding assets/${file}"
    VERBATIM)
  set(asset_sources ${asset_sources} ${out} PARENT_SCOPE)
endfunction()
