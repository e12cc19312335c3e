#include "pictures.h"
std::vector<Picture> make_card_pictures() { return {}; }
