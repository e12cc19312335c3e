// Installs a picture table of pictures made in the test, in the catalogue's format.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "gfx2d/pictures.h"

struct PictureFixture {
    std::vector<std::vector<uint8_t>> data;

    // Picture `index` (earlier free slots become 1 x 1 pictures of index 0).
    void set(int index, int width, int height, const std::function<int(int row, int col)>& pixel) {
        while (static_cast<int>(data.size()) <= index) data.push_back({1, 0, 0, 0, 1, 0, 0, 0, 0});
        std::vector<uint8_t>& out = data[index];
        out.clear();
        for (uint32_t v : {uint32_t(width), uint32_t(height)})
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j) out.push_back(static_cast<uint8_t>(pixel(i, j)));
    }
    void fill(int index, int width, int height, int value) {
        set(index, width, height, [value](int, int) { return value; });
    }
    // Loads the table into the arena, which must exist.
    int load() {
        std::vector<const uint8_t*> table;
        for (const auto& d : data) table.push_back(d.data());
        return load_pictures_from(table.data(), static_cast<int>(table.size()));
    }
};
