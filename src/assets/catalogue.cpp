#include "assets/catalogue.h"

// Defined in the sources that assetc generates from assets/.
extern const unsigned char asset_data_stream[];
extern const unsigned asset_data_stream_size;
extern const unsigned char asset_data_module[];
extern const unsigned asset_data_module_size;
extern const unsigned char asset_data_font[];

const uint8_t* asset_stream() { return asset_data_stream; }
int asset_stream_size() { return static_cast<int>(asset_data_stream_size); }
const uint8_t* asset_module() { return asset_data_module; }
int asset_module_size() { return static_cast<int>(asset_data_module_size); }
const uint8_t* asset_font() { return asset_data_font; }
