#include "pictures.h"
std::vector<Picture> make_sprite_pictures() { return {}; }
