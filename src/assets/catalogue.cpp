#include "assets/catalogue.h"

// Defined in the sources that assetc generates from assets/.
extern const unsigned char asset_data_stream[];
extern const unsigned asset_data_stream_size;
extern const unsigned char asset_data_module[];
extern const unsigned asset_data_module_size;
extern const unsigned char asset_data_font[];
#define PICTURE(nn) extern const unsigned char asset_data_picture_##nn[];
PICTURE(00) PICTURE(01) PICTURE(02) PICTURE(03) PICTURE(04) PICTURE(05) PICTURE(06) PICTURE(07)
PICTURE(08) PICTURE(09) PICTURE(10) PICTURE(11) PICTURE(12) PICTURE(13) PICTURE(14) PICTURE(15)
PICTURE(16) PICTURE(17) PICTURE(18) PICTURE(19) PICTURE(20) PICTURE(21) PICTURE(22) PICTURE(23)
PICTURE(24) PICTURE(25) PICTURE(26) PICTURE(27) PICTURE(28) PICTURE(29) PICTURE(30) PICTURE(31)
#undef PICTURE

static const uint8_t* const picture_table[] = {
    asset_data_picture_00, asset_data_picture_01, asset_data_picture_02, asset_data_picture_03,
    asset_data_picture_04, asset_data_picture_05, asset_data_picture_06, asset_data_picture_07,
    asset_data_picture_08, asset_data_picture_09, asset_data_picture_10, asset_data_picture_11,
    asset_data_picture_12, asset_data_picture_13, asset_data_picture_14, asset_data_picture_15,
    asset_data_picture_16, asset_data_picture_17, asset_data_picture_18, asset_data_picture_19,
    asset_data_picture_20, asset_data_picture_21, asset_data_picture_22, asset_data_picture_23,
    asset_data_picture_24, asset_data_picture_25, asset_data_picture_26, asset_data_picture_27,
    asset_data_picture_28, asset_data_picture_29, asset_data_picture_30, asset_data_picture_31,
};
extern const unsigned char asset_data_mesh[];
extern const unsigned char asset_data_track_0[];
extern const unsigned char asset_data_track_1[];
extern const unsigned char asset_data_track_2[];
extern const unsigned char asset_data_track_3[];
extern const unsigned char asset_data_track_4[];
extern const unsigned char asset_data_track_5[];
extern const unsigned char asset_data_track_6[];
extern const unsigned char asset_data_track_7[];
extern const unsigned char asset_data_track_8[];
extern const unsigned char asset_data_track_9[];
extern const unsigned char asset_data_track_10[];
extern const unsigned char asset_data_track_11[];

const uint8_t* asset_stream() { return asset_data_stream; }
int asset_stream_size() { return static_cast<int>(asset_data_stream_size); }
const uint8_t* asset_module() { return asset_data_module; }
int asset_module_size() { return static_cast<int>(asset_data_module_size); }
const uint8_t* asset_font() { return asset_data_font; }
const uint8_t* const* asset_pictures() { return picture_table; }
int asset_picture_count() { return static_cast<int>(sizeof picture_table / sizeof picture_table[0]); }
const uint8_t* asset_mesh() { return asset_data_mesh; }
const uint8_t* asset_track_0() { return asset_data_track_0; }
const uint8_t* asset_track_1() { return asset_data_track_1; }
const uint8_t* asset_track_2() { return asset_data_track_2; }
const uint8_t* asset_track_3() { return asset_data_track_3; }
const uint8_t* asset_track_4() { return asset_data_track_4; }
const uint8_t* asset_track_5() { return asset_data_track_5; }
const uint8_t* asset_track_6() { return asset_data_track_6; }
const uint8_t* asset_track_7() { return asset_data_track_7; }
const uint8_t* asset_track_8() { return asset_data_track_8; }
const uint8_t* asset_track_9() { return asset_data_track_9; }
const uint8_t* asset_track_10() { return asset_data_track_10; }
const uint8_t* asset_track_11() { return asset_data_track_11; }
