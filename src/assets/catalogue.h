// Accessors for the content compiled into the program. They never fail and may be called at any
// time; the data is read-only and lives for the whole run.
#pragma once
#include <cstdint>

const uint8_t* asset_stream();
int asset_stream_size();
const uint8_t* asset_module();
int asset_module_size();
