#include "pictures.h"
std::vector<Picture> make_cloud_pictures() { return {}; }
