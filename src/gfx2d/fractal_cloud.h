// A seamlessly tiling 256 x 256 cloud made by seeded midpoint subdivision. Several scenes use it
// as a texture, a light map or a height field.
#pragma once
#include <cstdint>

constexpr int32_t cloud_seed = 34872621;
constexpr int32_t cloud_roughness = 4096;

// Overwrites all 65536 bytes of `texture` (row-major, 256 texels a row). Reseeds the show's random
// generator with `seed` and leaves it after its last draw, so the same seed and roughness always
// give the same texture. Roughness must stay below 131072 (the show passes 4096); beyond that the
// random offsets are held at their largest instead of dividing by zero.
void fractal_cloud(uint8_t* texture, int32_t seed, int32_t roughness);
