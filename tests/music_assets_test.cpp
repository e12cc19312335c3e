// The two pieces of music as the catalogue hands them out: the XM module's structure and the
// MP3 stream's frames. The show's module loop and the sound layer rely on every value here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/catalogue.h"

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t(p[3]) << 24); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | uint32_t(p[1] << 16 | p[2] << 8 | p[3]); }

struct Note { uint8_t note, ins, vol, fx, param; };

// One pattern unpacked to rows x channels.
std::vector<Note> unpack(const uint8_t* data, size_t size, int rows, int channels) {
    std::vector<Note> notes;
    size_t p = 0;
    while (p < size && notes.size() < size_t(rows) * channels) {
        Note n{};
        uint8_t f = data[p++];
        if (f & 0x80) {
            if (f & 1) n.note = data[p++];
            if (f & 2) n.ins = data[p++];
            if (f & 4) n.vol = data[p++];
            if (f & 8) n.fx = data[p++];
            if (f & 16) n.param = data[p++];
        } else {
            n = {f, data[p], data[p + 1], data[p + 2], data[p + 3]};
            p += 4;
        }
        notes.push_back(n);
    }
    EXPECT_EQ(p, size) << "pattern data ends where its header says";
    return notes;
}

}  // namespace

TEST(ModuleAsset, HeaderPatternsAndInstrumentsHaveTheShowsStructure) {
    const uint8_t* m = asset_module();
    const size_t size = size_t(asset_module_size());
    ASSERT_GT(size, 336u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m), 17), "Extended Module: ");
    EXPECT_EQ(m[37], 0x1A);
    EXPECT_EQ(le16(m + 58), 0x0104);  // version
    const size_t header_size = le32(m + 60);
    EXPECT_EQ(le16(m + 64), 11);       // song length
    EXPECT_EQ(le16(m + 66), 0);        // restart position
    EXPECT_EQ(le16(m + 68), 12);       // channels
    EXPECT_EQ(le16(m + 70), 4);        // patterns
    EXPECT_EQ(le16(m + 72), 11);       // instruments
    EXPECT_EQ(le16(m + 74) & 1, 1);    // linear frequency table
    EXPECT_EQ(le16(m + 76), 6);        // speed: ticks per row
    EXPECT_EQ(le16(m + 78), 125);      // tempo: a tick is 20 ms, a row 120 ms
    const uint8_t orders[11] = {3, 0, 0, 1, 0, 1, 0, 0, 0, 0, 2};
    EXPECT_EQ(std::memcmp(m + 80, orders, 11), 0);

    // Four patterns of 64 rows; no effect changes speed or tempo or delays a row, so order 10
    // row 63 ends after exactly 11 x 64 x 120 ms = 84.48 s.
    size_t p = 60 + header_size;
    std::vector<std::vector<Note>> patterns;
    for (int i = 0; i < 4; ++i) {
        ASSERT_LE(p + 9, size);
        EXPECT_EQ(m[p + 4], 0) << "packing type, pattern " << i;
        const int rows = le16(m + p + 5);
        EXPECT_EQ(rows, 64) << "pattern " << i;
        const size_t data = le16(m + p + 7);
        p += le32(m + p);
        ASSERT_LE(p + data, size);
        patterns.push_back(unpack(m + p, data, rows, 12));
        p += data;
        for (const Note& n : patterns.back()) {
            EXPECT_NE(n.fx, 0x0F) << "speed/tempo effect in pattern " << i;
            EXPECT_FALSE(n.fx == 0x0E && (n.param >> 4) == 0x0E) << "pattern delay in pattern " << i;
        }
    }

    // Eleven instruments, each with its samples, fill the rest of the file exactly.
    int santa = 0;
    for (int i = 1; i <= 11; ++i) {
        ASSERT_LE(p + 29, size);
        const size_t ins_size = le32(m + p);
        const int samples = le16(m + p + 27);
        if (std::string(reinterpret_cast<const char*>(m + p + 4), 5) == "Santa") santa = i;
        size_t sample_header = samples > 0 ? le32(m + p + 29) : 0;
        size_t data = 0;
        size_t h = p + ins_size;
        for (int s = 0; s < samples; ++s, h += sample_header) {
            ASSERT_LE(h + 4, size);
            data += le32(m + h);
        }
        p = h + data;
    }
    EXPECT_EQ(p, size);

    // Santa's "Ho!" sounds on exactly the rows on which the main scene shows him shouting,
    // and in no other pattern.
    ASSERT_NE(santa, 0) << "an instrument named Santa...";
    const int shout[] = {0, 2, 4, 8, 10, 12, 16, 18, 20, 22, 24, 32, 34, 36, 40, 42, 44, 48, 50, 52, 54, 56};
    for (int pat = 0; pat < 4; ++pat)
        for (int row = 0; row < 64; ++row) {
            bool ho = false;
            for (int c = 0; c < 12; ++c) {
                const Note& n = patterns[pat][size_t(row) * 12 + c];
                ho |= n.ins == santa && n.note >= 1 && n.note <= 96;
            }
            bool want = pat == 0 && std::find(std::begin(shout), std::end(shout), row) != std::end(shout);
            EXPECT_EQ(ho, want) << "pattern " << pat << " row " << row;
        }

    // The order table repeats the main pattern seven times; what keeps those orders apart is the
    // choir (channels 4 to 6), struck in the intro and after that only gliding to its notes (tone
    // portamento, no instrument number) in the main and card patterns, so that its envelopes run
    // on across the orders instead of starting again with each.
    for (int pat : {0, 1})
        for (int row = 0; row < 64; ++row)
            for (int c = 4; c <= 6; ++c) {
                const Note& n = patterns[pat][size_t(row) * 12 + c];
                if (n.note == 0) continue;
                EXPECT_EQ(n.ins, 0) << "pattern " << pat << " row " << row << " channel " << c;
                EXPECT_EQ(n.fx, 0x03) << "pattern " << pat << " row " << row << " channel " << c;
            }
}

TEST(StreamAsset, IsConstantBitRateJointStereoWithAnInfoFrameAndNoTags) {
    const uint8_t* s = asset_stream();
    const size_t size = size_t(asset_stream_size());
    ASSERT_GT(size, 1000u);
    EXPECT_NE(std::memcmp(s, "ID3", 3), 0) << "ID3v2 tag at the start";
    EXPECT_NE(std::memcmp(s + size - 128, "TAG", 3), 0) << "ID3v1 tag at the end";

    // First frame header: sync, MPEG-1, Layer III, 128 kbit/s, 44100 Hz, joint stereo.
    EXPECT_EQ(s[0], 0xFF);
    EXPECT_EQ(s[1] & 0xE0, 0xE0);
    EXPECT_EQ((s[1] >> 3) & 3, 3);  // MPEG-1
    EXPECT_EQ((s[1] >> 1) & 3, 1);  // Layer III
    EXPECT_EQ(s[2] >> 4, 9);        // 128 kbit/s
    EXPECT_EQ((s[2] >> 2) & 3, 0);  // 44100 Hz
    EXPECT_EQ(s[3] >> 6, 1);        // joint stereo

    // The first frame is the encoder's "Info" frame (the CBR form of the Xing header): after
    // the 4-byte header and 32 bytes of stereo side information.
    ASSERT_EQ(std::memcmp(s + 36, "Info", 4), 0);
    const uint32_t flags = be32(s + 40);
    ASSERT_EQ(flags & 3, 3u) << "frame and byte counts present";
    const uint32_t counted_frames = be32(s + 44);
    EXPECT_EQ(be32(s + 48), size) << "byte count";

    // Every frame has the same rate, so the frames follow one another at the CBR lengths.
    size_t p = 0, frames = 0;
    while (p + 4 <= size) {
        ASSERT_EQ(s[p], 0xFF) << "frame " << frames;
        ASSERT_EQ(s[p + 1], s[1]) << "frame " << frames;
        ASSERT_EQ(s[p + 2] & 0xFC, s[2] & 0xFC) << "frame " << frames;
        ASSERT_EQ(s[p + 3] >> 6, 1) << "frame " << frames;
        p += 144 * 128000 / 44100 + ((s[p + 2] >> 1) & 1);
        ++frames;
    }
    EXPECT_EQ(p, size);
    EXPECT_EQ(counted_frames, frames - 1);

    // The audio plays on past the last scene start and past the banner change at 109304 ms.
    const double ms = (frames - 1) * 1152 * 1000.0 / 44100.0;
    EXPECT_GT(ms, 109304.0 + 1000.0);
    EXPECT_LT(ms, 115000.0);
}
