// The capture tool's hashing off the drawing thread: every frame's line, in the frames' order,
// with the standard FNV-1a 64 of its picture, however many frames wait and however many workers.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/frame_hasher.h"

namespace {

// FNV-1a 64 written out from its definition.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(FrameHasher, WritesEveryLineInOrderWithItsFramesHash) {
    for (int workers : {1, 3, 0}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        frame_hasher_start(out, workers);
        const int width = 37, height = 11, pitch = 40, frames = 50;
        std::string expected;
        uint32_t state = 9;
        for (int n = 0; n < frames; ++n) {
            // Frames of a few sizes, the bytes past each row's end not part of the picture.
            const int w = width - n % 3, h = height + n % 2;
            std::vector<uint8_t> surface(size_t(pitch) * h), picture;
            for (uint8_t& b : surface) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
            for (int y = 0; y < h; ++y)
                picture.insert(picture.end(), surface.begin() + y * pitch, surface.begin() + y * pitch + w);
            const std::string head = std::to_string(n) + "\tstream\t" + std::to_string(n * 17) + "\t";
            frame_hasher_add(head.c_str(), surface.data(), w, h, pitch);
            char hash[20];
            std::snprintf(hash, sizeof hash, "%016" PRIx64 "\n", fnv1a(picture));
            expected += head + hash;
        }
        ASSERT_TRUE(frame_hasher_finish());
        std::rewind(out);
        std::string got;
        for (int c; (c = std::fgetc(out)) != EOF;) got += char(c);
        std::fclose(out);
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
