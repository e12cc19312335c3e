// The sound layer: the stream decoded gapless, whole and as it plays, the module's rows at the frames its
// speed and tempo give, the clocks as heard, and the offline renderer that the capture tool and
// the whole-run tests use.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "assets/catalogue.h"
#include "backends/offline/offline_sound.h"
#include "backends/sdl/sdl_sound.h"
#include "platform/heard_clock.h"
#include "platform/platform.h"
#include "platform/sound_core.h"
#include "scratch.h"
#include "xm_fixture.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The fixture: 132300 frames, silent up to frame 11025, then 440 Hz at 0.5 left, 660 Hz at 0.25 right.
const int64_t fixture_frames = 132300;
const int64_t fixture_onset = 11025;
std::vector<uint8_t> fixture_mp3() { return read_file(YULEREEL_SOURCE_DIR "/tests/fixtures/stream.mp3"); }

int64_t first_loud_frame(const DecodedAudio& a, double threshold) {
    for (int64_t i = 0; i < a.frames; ++i)
        if (std::fabs(a.samples[2 * i]) > threshold || std::fabs(a.samples[2 * i + 1]) > threshold) return i;
    return -1;
}

}  // namespace

TEST(Mp3Decode, IsGaplessAndAsLongAsItAnnounces) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    ASSERT_GT(mp3.size(), 1000u);
    // The fixture carries the LAME Info frame that announces the delay and padding.
    ASSERT_NE(std::search(mp3.begin(), mp3.begin() + 1000, std::begin("Info"), std::end("Info") - 1),
              mp3.begin() + 1000);
    DecodedAudio a;
    int64_t announced = 0;
    const char* why = nullptr;
    ASSERT_EQ(mp3_decode(mp3.data(), mp3.size(), &a, &announced, &why), 1) << why;
    EXPECT_EQ(announced, fixture_frames);
    EXPECT_EQ(a.frames, fixture_frames);
    // With the encoder delay left in, the tone would begin some 1100 frames late.
    int64_t onset = first_loud_frame(a, 0.05);
    EXPECT_GE(onset, fixture_onset);
    EXPECT_LE(onset, fixture_onset + 4);
    decoded_free(&a);
}

TEST(Mp3Decode, RefusesWhatItCannotPlayWhole) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    // The second frame header: the Info frame is the first frame.
    size_t second = 4;
    while (second + 1 < mp3.size() && !(mp3[second] == 0xFF && (mp3[second + 1] & 0xE0) == 0xE0)) ++second;
    std::vector<uint8_t> no_info(mp3.begin() + long(second), mp3.end());
    std::vector<uint8_t> noise(20000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 >> 3);
    struct Case {
        const char* name;
        const uint8_t* data;
        size_t size;
        int ok;
    } cases[] = {
        {"whole", mp3.data(), mp3.size(), 1},
        {"without its Info frame: frames counted", no_info.data(), no_info.size(), 1},
        {"cut short of what the Info frame announces", mp3.data(), mp3.size() - 1000, 0},
        {"half", mp3.data(), mp3.size() / 2, 0},
        {"no audio", noise.data(), noise.size(), 0},
        {"nothing", mp3.data(), 0, 0},
        {"null", nullptr, 100, 0},
    };
    for (const Case& c : cases) {
        DecodedAudio a;
        int64_t announced = -1;
        const char* why = nullptr;
        EXPECT_EQ(mp3_decode(c.data, c.size, &a, &announced, &why), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(a.frames, announced) << c.name;
            EXPECT_GT(a.frames, fixture_frames - 2000) << c.name;
        } else {
            EXPECT_EQ(a.samples, nullptr) << c.name;
            EXPECT_NE(why, nullptr) << c.name;
        }
        decoded_free(&a);
    }
}

TEST(Mp3Decode, TheShippedStreamDecodesWhole) {
    DecodedAudio a;
    int64_t announced = 0;
    const char* why = nullptr;
    ASSERT_EQ(mp3_decode(asset_stream(), size_t(asset_stream_size()), &a, &announced, &why), 1) << why;
    EXPECT_EQ(a.frames, announced);
    // Every scene of the stream part starts before the stream ends (the last at 100159 ms).
    EXPECT_GT(a.frames, int64_t(100159) * sound_rate / 1000);
    decoded_free(&a);
}

// ---------------------------------------------------------------- decoded as it plays

namespace {

// Reads [from, from + frames) of a source; `block` frames a read.
std::vector<float> read_source(Mp3Source* s, int64_t from, int64_t frames, int block) {
    std::vector<float> out(size_t(2 * frames));
    for (int64_t done = 0; done < frames; done += block)
        mp3_source_read(s, from + done, int(std::min<int64_t>(block, frames - done)), out.data() + 2 * done);
    return out;
}

bool same_bytes(const float* a, const float* b, int64_t frames) {
    return std::memcmp(a, b, size_t(frames) * 2 * sizeof(float)) == 0;
}

}  // namespace

// Read in blocks of any size, the source gives the whole decode's samples, bit for bit: blocks
// that split an MPEG frame (1152) and the source's own chunk (4608) anywhere, and the last
// frame exactly where the announced length ends.
TEST(Mp3Source, GivesTheWholeDecodesSamplesWhateverTheBlocks) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    DecodedAudio whole;
    ASSERT_EQ(mp3_decode(mp3.data(), mp3.size(), &whole, nullptr, nullptr), 1);
    for (int block : {1, 7, 1151, 1152, 1153, 4608, 4609, 65536, int(fixture_frames) + 10}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const char* why = nullptr;
        Mp3Source* s = mp3_source_open(mp3.data(), mp3.size(), &why);
        ASSERT_NE(s, nullptr) << why;
        EXPECT_EQ(mp3_source_length(s), fixture_frames);
        // A little past the end: silence there.
        std::vector<float> got = read_source(s, 0, fixture_frames + 100, block);
        EXPECT_TRUE(same_bytes(got.data(), whole.samples, whole.frames));
        EXPECT_TRUE(std::all_of(got.begin() + 2 * fixture_frames, got.end(), [](float v) { return v == 0; }));
        mp3_source_close(s);
    }
    decoded_free(&whole);
}

TEST(Mp3Source, TheShippedStreamPlaysAsItDecodesWhole) {
    DecodedAudio whole;
    int64_t announced = 0;
    ASSERT_EQ(mp3_decode(asset_stream(), size_t(asset_stream_size()), &whole, &announced, nullptr), 1);
    Mp3Source* s = mp3_source_open(asset_stream(), size_t(asset_stream_size()), nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mp3_source_length(s), announced);
    // The front end's sound devices ask for 1024 frames or so at a time.
    std::vector<float> got = read_source(s, 0, whole.frames, 1024);
    EXPECT_TRUE(same_bytes(got.data(), whole.samples, whole.frames));
    mp3_source_close(s);
    decoded_free(&whole);
}

// A read away from where the last one ended: back among the frames still kept, back past them
// (the stream decoded again from its start), forward past what is decoded (decoded through), to
// the end and past it. Each gives the whole decode's frames.
TEST(Mp3Source, AReadAnywhereGivesThoseFramesOfTheWholeDecode) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    DecodedAudio whole;
    ASSERT_EQ(mp3_decode(mp3.data(), mp3.size(), &whole, nullptr, nullptr), 1);
    ASSERT_GT(fixture_frames, stream_kept_frames);  // so a read from the start after the end goes back past them
    Mp3Source* s = mp3_source_open(mp3.data(), mp3.size(), nullptr);
    ASSERT_NE(s, nullptr);
    struct Read {
        const char* what;
        int64_t from, frames;
    } reads[] = {
        {"the start", 0, 3000},
        {"on from there", 3000, 5000},
        {"back among the frames kept", 1000, 2500},
        {"forward past what is decoded", 100000, 4000},
        {"back to the first frame, still kept", 0, 10},
        {"to the end, across it", fixture_frames - 2000, 2000},
        {"back to the start, no longer kept", 0, 6000},
        {"back again, past what was decoded last", 20000, 1},
        {"the last frame", fixture_frames - 1, 1},
    };
    for (const Read& r : reads) {
        std::vector<float> got = read_source(s, r.from, r.frames, 1000);
        EXPECT_TRUE(same_bytes(got.data(), whole.samples + 2 * r.from, r.frames)) << r.what;
    }
    for (int64_t from : {fixture_frames, fixture_frames + 5, int64_t(1) << 40, int64_t(-100)}) {
        std::vector<float> got(2000, 1.0f);
        mp3_source_read(s, from, 1000, got.data());
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float v) { return v == 0; })) << from;
    }
    mp3_source_close(s);
    decoded_free(&whole);
}

// What the whole decode refuses for its length the source plays as long as announced: the
// frames there are as the whole stream's, the missing end silent. What is no stream at all it
// refuses, saying why.
TEST(Mp3Source, AStreamCutShortPlaysItsAnnouncedLengthAndNoStreamIsRefused) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    DecodedAudio whole;
    ASSERT_EQ(mp3_decode(mp3.data(), mp3.size(), &whole, nullptr, nullptr), 1);
    for (size_t size : {mp3.size() - 1000, mp3.size() / 2}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        Mp3Source* s = mp3_source_open(mp3.data(), size, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(mp3_source_length(s), fixture_frames);
        std::vector<float> got = read_source(s, 0, fixture_frames, 4096);
        // A frame whose data is cut comes out otherwise: the agreement stops well before the cut.
        int64_t same = 0;
        while (same < fixture_frames && got[size_t(2 * same)] == whole.samples[2 * same] &&
               got[size_t(2 * same + 1)] == whole.samples[2 * same + 1])
            ++same;
        int64_t silent = fixture_frames;
        while (silent > 0 && got[size_t(2 * silent - 2)] == 0 && got[size_t(2 * silent - 1)] == 0) --silent;
        EXPECT_GT(same, int64_t(double(fixture_frames) * double(size) / double(mp3.size())) - 5000);
        EXPECT_LE(silent, int64_t(double(fixture_frames) * double(size) / double(mp3.size())) + 2000);
        EXPECT_LT(silent, fixture_frames);
        mp3_source_close(s);
    }
    std::vector<uint8_t> noise(20000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 >> 3);
    struct Case {
        const char* name;
        const uint8_t* data;
        size_t size;
    } refused[] = {{"no audio", noise.data(), noise.size()}, {"nothing", mp3.data(), 0}, {"null", nullptr, 100}};
    for (const Case& c : refused) {
        const char* why = nullptr;
        EXPECT_EQ(mp3_source_open(c.data, c.size, &why), nullptr) << c.name;
        EXPECT_NE(why, nullptr) << c.name;
    }
    decoded_free(&whole);
}

// The level meter's peaks: those of the whole decode over frames decoded and still kept; frames
// not decoded yet or no longer kept count as silence.
TEST(Mp3Source, PeaksAreTheWholeDecodesOverTheFramesKept) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    DecodedAudio whole;
    ASSERT_EQ(mp3_decode(mp3.data(), mp3.size(), &whole, nullptr, nullptr), 1);
    auto peaks = [&](int64_t from, int64_t to) {
        double l = 0, r = 0;
        for (int64_t i = std::max<int64_t>(from, 0); i < std::min(to, whole.frames); ++i) {
            l = std::max(l, std::fabs(double(whole.samples[2 * i])));
            r = std::max(r, std::fabs(double(whole.samples[2 * i + 1])));
        }
        return std::pair{l, r};
    };
    Mp3Source* s = mp3_source_open(mp3.data(), mp3.size(), nullptr);
    ASSERT_NE(s, nullptr);
    read_source(s, 0, 20000, 1024);  // decoded in chunks of 4608: up to frame 23040
    const std::pair<double, double> silence{0.0, 0.0};
    struct Case {
        int64_t from, to;
        std::pair<double, double> want;
    } cases[] = {
        {fixture_onset - 100, fixture_onset + 782, peaks(fixture_onset - 100, fixture_onset + 782)},
        {19000, 19882, peaks(19000, 19882)},
        {-500, 382, silence},
        {23040, 30000, silence},                    // not decoded yet
        {22500, 30000, peaks(22500, 23040)},        // partly
    };
    for (const Case& c : cases) {
        double l = -1, r = -1;
        mp3_source_peaks(s, c.from, c.to, &l, &r);
        EXPECT_EQ(l, c.want.first) << c.from;
        EXPECT_EQ(r, c.want.second) << c.from;
    }
    EXPECT_GT(peaks(19000, 19882).first, 0.4);
    // Decoded to the end, then from the start again: the frames after the first chunk are gone.
    read_source(s, fixture_frames - 10, 10, 10);
    read_source(s, 0, 10, 10);
    double l = -1, r = -1;
    mp3_source_peaks(s, 19000, 19882, &l, &r);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);
    mp3_source_close(s);
    decoded_free(&whole);

    // The shipped stream is long enough for frames to fall out of what is kept as it plays on.
    s = mp3_source_open(asset_stream(), size_t(asset_stream_size()), nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<float> start = read_source(s, 0, 100000, 1024);
    double loud = 0;
    for (size_t i = 2 * 90000; i < 2 * 90882; ++i) loud = std::max(loud, std::fabs(double(start[i])));
    ASSERT_GT(loud, 0.01);
    mp3_source_peaks(s, 90000, 90882, &l, &r);
    EXPECT_EQ(std::max(l, r), loud);
    read_source(s, 90000 + stream_kept_frames, 1024, 1024);
    mp3_source_peaks(s, 90000, 90882, &l, &r);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);
    mp3_source_close(s);
}

// ---------------------------------------------------------------- the offline renderer

namespace {

uint64_t virtual_ns = 0;
uint64_t virtual_now(void*) { return virtual_ns; }
std::vector<float> rendered;
void keep_audio(const float* samples, int frames, void*) { rendered.insert(rendered.end(), samples, samples + 2 * frames); }

// The virtual time at which exactly `frames` output frames are due.
uint64_t ns_at(int64_t frames) { return uint64_t((frames * 1000000000 + sound_rate - 1) / sound_rate); }

void use_offline(const char* wav = nullptr) {
    virtual_ns = 0;
    rendered.clear();
    OfflineSoundSettings s;
    s.now_ns = virtual_now;
    s.on_audio = keep_audio;
    s.wav_path = wav;
    offline_sound_use(s);
}

// Order and row of global row `g` of a module that plays its order list and goes on from the
// restart position.
void expected_row(const XmFixture& f, int64_t g, int* order, int* row) {
    int o = 0;
    for (;;) {
        int rows = f.pattern_rows[f.orders[size_t(o)]];
        if (g < rows) break;
        g -= rows;
        o = o + 1 == int(f.orders.size()) ? f.restart : o + 1;
    }
    *order = o;
    *row = int(g);
}

}  // namespace

TEST(OfflineSound, TheStreamPlaysUntilItsLastFrameIsHeard) {
    use_offline();
    std::vector<uint8_t> mp3 = fixture_mp3();
    ASSERT_EQ(sound->init(44100, 32, 0), 1);
    virtual_ns = ns_at(1000);  // the stream starts on output frame 1000
    SoundStream* s = sound->stream_open(mp3.data(), stream_mode_memory | stream_mode_loop_off, int(mp3.size()));
    ASSERT_NE(s, nullptr);
    float left = -1, right = -1;
    EXPECT_EQ(sound->channel_levels(0, &left, &right), 0);  // nothing plays yet
    int channel = sound->stream_play(-1, s);
    struct Case {
        int64_t heard;  // stream frames heard
        int playing, ms;
        double left, right;  // peaks of the last 20 ms heard
    } cases[] = {
        {0, 1, 0, 0, 0},
        {fixture_onset, 1, 250, 0, 0},
        {fixture_onset + 4410, 1, 350, 0.5, 0.25},
        {fixture_frames - 1, 1, 2999, 0.5, 0.25},
        {fixture_frames, 0, 3000, 0.5, 0.25},
        {fixture_frames + level_window_frames, 0, 3000, 0, 0},
        {200000, 0, 3000, 0, 0},
    };
    for (const Case& c : cases) {
        virtual_ns = ns_at(1000 + c.heard);
        EXPECT_EQ(sound->channel_playing(channel), c.playing) << c.heard;
        EXPECT_EQ(sound->stream_time_ms(s), c.ms) << c.heard;
        ASSERT_EQ(sound->channel_levels(channel, &left, &right), 1) << c.heard;
        EXPECT_NEAR(left, c.left, 0.03) << c.heard;
        EXPECT_NEAR(right, c.right, 0.03) << c.heard;
    }
    sound->stream_stop(s);
    EXPECT_EQ(sound->channel_playing(channel), 0);
    sound->stream_close(s);
    sound->close();

    // What was rendered is the decoded stream, placed at frame 1000, and silence around it.
    DecodedAudio a;
    ASSERT_EQ(mp3_decode(mp3.data(), mp3.size(), &a, nullptr, nullptr), 1);
    ASSERT_EQ(int64_t(rendered.size()), 2 * (1000 + 200000));
    EXPECT_TRUE(std::all_of(rendered.begin(), rendered.begin() + 2000, [](float v) { return v == 0; }));
    EXPECT_TRUE(std::equal(a.samples, a.samples + 2 * a.frames, rendered.begin() + 2000));
    EXPECT_TRUE(std::all_of(rendered.begin() + 2000 + 2 * a.frames, rendered.end(), [](float v) { return v == 0; }));
    decoded_free(&a);
}

namespace {

struct RowReading {
    int64_t frame;  // module frames heard
    int ms, order, row;
    bool operator==(const RowReading&) const = default;
};

// Plays the module on the offline renderer from output frame 777 and reads its clocks, the way
// the module loop does, at each of `frames` (rising).
std::vector<RowReading> read_module(const std::vector<uint8_t>& xm, const std::vector<int64_t>& frames) {
    std::vector<RowReading> out;
    use_offline();
    sound->init(44100, 32, 0);
    virtual_ns = ns_at(777);
    SoundModule* m = sound->module_load(xm.data(), int(xm.size()));
    if (!m) return out;
    EXPECT_EQ(sound->module_order(m), 0);
    EXPECT_EQ(sound->module_row(m), 0);
    sound->module_play(m);
    for (int64_t p : frames) {
        virtual_ns = ns_at(777 + p);
        int ms = sound->module_time_ms(m);
        int order = sound->module_order(m);
        int row = sound->module_row(m);
        out.push_back({p, ms, order, row});
    }
    sound->module_stop(m);
    sound->module_free(m);
    sound->close();
    return out;
}

}  // namespace

TEST(OfflineSound, ModuleRowsStartOnTheFramesSpeedAndTempoGive) {
    struct Case {
        int speed, tempo;
        int64_t row_frames;  // speed x 2.5 / tempo seconds
        bool whole_ticks;    // else a tick is 787.5 frames, which libopenmpt rounds its own way
    } cases[] = {
        {6, 125, 5292, true},  // 120 ms a row
        {3, 150, 2205, true},
        {5, 98, 5625, true},
        {6, 140, 4725, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " tempo " + std::to_string(c.tempo));
        XmFixture f;
        f.speed = c.speed;
        f.tempo = c.tempo;
        f.orders = {0, 2, 1, 2};
        f.pattern_rows = {64, 16, 32};
        f.restart = 1;
        std::vector<uint8_t> xm = make_xm(f);

        // Read at every frame of the first rows, the module is rendered a frame at a time: there
        // the first frame of every row is plain to see.
        const int dense_rows = 40;
        std::vector<int64_t> every;
        for (int64_t p = 0; p < dense_rows * c.row_frames - c.row_frames / 2; ++p) every.push_back(p);
        std::vector<RowReading> dense = read_module(xm, every);
        ASSERT_EQ(dense.size(), every.size());
        std::vector<int64_t> starts;
        for (size_t i = 0; i < dense.size(); ++i) {
            EXPECT_EQ(dense[i].ms, int(dense[i].frame * 1000 / sound_rate));
            if (i == 0 || dense[i].row != dense[i - 1].row || dense[i].order != dense[i - 1].order)
                starts.push_back(dense[i].frame);
        }
        ASSERT_EQ(int(starts.size()), dense_rows);
        for (int k = 0; k < dense_rows; ++k) {
            if (c.whole_ticks) {
                EXPECT_EQ(starts[k], k * c.row_frames) << "row " << k;
            } else if (k > 0) {
                EXPECT_NEAR(double(starts[k] - starts[k - 1]), double(c.row_frames), 4.0) << "row " << k;
            }
            int order, row;
            expected_row(f, k, &order, &row);
            EXPECT_EQ(dense[size_t(starts[k])].order, order) << "row " << k;
            EXPECT_EQ(dense[size_t(starts[k])].row, row) << "row " << k;
        }

        // An audio device has the module rendered ahead in blocks, and the row being heard is
        // looked up afterwards: the recorded row starts must be those frames all the same.
        {
            const char* why = nullptr;
            SoundModule* m = module_create(xm.data(), xm.size(), &why);
            ASSERT_NE(m, nullptr) << why;
            SoundMixer mixer;
            mixer.position = 5000;
            module_begin(m, 5000);
            mixer.module = m;
            std::vector<float> block(2 * 1024);
            while (mixer.position < 5000 + int64_t(dense.size())) mixer_render(mixer, block.data(), 1024);
            int mismatches = 0;
            for (const RowReading& r : dense) {
                int order, row;
                module_position(m, 5000 + r.frame, &order, &row);
                if ((order == r.order && row == r.row) || ++mismatches > 5) continue;
                ADD_FAILURE() << "rendered ahead, frame " << r.frame << ": order " << order << " row " << row
                              << "; want " << r.order << " " << r.row;
            }
            module_destroy(m);
        }

        // Read once a 60 Hz frame and around every row start, as the module loop does on the
        // offline renderer. Past the dense part (two passes through the order list and on into
        // the loop from the restart position) the rows of whole ticks follow from speed and tempo.
        const int64_t rows_total = 2 * (64 + 16 + 32 + 16);
        std::vector<int64_t> sparse;
        for (int64_t k = 0; k < rows_total; ++k) {
            int64_t first = k < dense_rows ? starts[size_t(k)] : k * c.row_frames;
            if (k >= dense_rows && !c.whole_ticks) break;
            for (int64_t p : {first - 1, first, first + 1, first + c.row_frames / 2})
                if (p >= 0 && (sparse.empty() || p > sparse.back())) sparse.push_back(p);
        }
        for (int64_t p = 0; p < rows_total * c.row_frames; p += 735) sparse.push_back(p);
        std::sort(sparse.begin(), sparse.end());
        sparse.erase(std::unique(sparse.begin(), sparse.end()), sparse.end());
        std::vector<RowReading> seen = read_module(xm, sparse);
        ASSERT_EQ(seen.size(), sparse.size());
        int mismatches = 0;
        for (const RowReading& r : seen) {
            RowReading want = r;
            if (r.frame < int64_t(dense.size())) {
                want = dense[size_t(r.frame)];
            } else if (c.whole_ticks) {
                expected_row(f, r.frame / c.row_frames, &want.order, &want.row);
                want.ms = int(r.frame * 1000 / sound_rate);
            }
            if (r == want || ++mismatches > 5) continue;
            ADD_FAILURE() << "frame " << r.frame << ": " << r.ms << " ms, order " << r.order << " row " << r.row
                          << "; want " << want.ms << " ms, order " << want.order << " row " << want.row;
        }
    }
}

namespace {

// A run through every sound call, as the show makes them, frame by frame at 60 fps; returns every
// answer in order.
std::vector<int64_t> scripted_run(const std::vector<uint8_t>& mp3, const std::vector<uint8_t>& xm) {
    std::vector<int64_t> answers;
    const uint64_t frame_ns = 16666667;
    sound->init(44100, 32, 0);
    SoundStream* s = sound->stream_open(mp3.data(), 0x9001, int(mp3.size()));
    SoundModule* m = sound->module_load(xm.data(), int(xm.size()));
    virtual_ns += 2000000000ull;
    int channel = sound->stream_play(-1, s);
    while (sound->channel_playing(channel)) {
        answers.push_back(sound->stream_time_ms(s));
        float l = 0, r = 0;
        answers.push_back(sound->channel_levels(channel, &l, &r));
        answers.push_back(int64_t(double(l) * 1e6) * 1000000 + int64_t(double(r) * 1e6));
        virtual_ns += frame_ns;
    }
    sound->stream_stop(s);
    sound->stream_close(s);
    sound->module_play(m);
    for (int frame = 0; frame < 400; ++frame) {
        answers.push_back(sound->module_time_ms(m));
        answers.push_back(sound->module_order(m));
        answers.push_back(sound->module_row(m));
        virtual_ns += frame_ns;
    }
    sound->module_stop(m);
    sound->module_free(m);
    sound->close();
    return answers;
}

}  // namespace

TEST(OfflineSound, TwoRunsGiveTheSameSamplesClocksAndWav) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    XmFixture f;
    f.channels = 8;
    f.orders = {0, 1, 0};
    f.pattern_rows = {64, 64};
    std::vector<uint8_t> xm = make_xm(f);
    std::string wav[2] = {test_scratch_root() + "/sound_test_a.wav", test_scratch_root() + "/sound_test_b.wav"};
    std::vector<int64_t> answers[2];
    std::vector<float> audio[2];
    for (int run = 0; run < 2; ++run) {
        use_offline(wav[run].c_str());
        answers[run] = scripted_run(mp3, xm);
        audio[run] = rendered;
        EXPECT_EQ(offline_sound_wav_ok(), 1);
    }
    EXPECT_EQ(answers[0], answers[1]);
    ASSERT_EQ(audio[0].size(), audio[1].size());
    EXPECT_TRUE(audio[0] == audio[1]);
    std::vector<uint8_t> bytes[2] = {read_file(wav[0]), read_file(wav[1])};
    EXPECT_EQ(bytes[0], bytes[1]);
    // 44 bytes of header, then every rendered frame as two 16-bit samples.
    ASSERT_EQ(bytes[0].size(), 44 + audio[0].size() * 2);
    EXPECT_EQ(std::memcmp(bytes[0].data(), "RIFF", 4), 0);
    uint32_t data_size = bytes[0][40] | bytes[0][41] << 8 | bytes[0][42] << 16 | uint32_t(bytes[0][43]) << 24;
    EXPECT_EQ(data_size, audio[0].size() * 2);
    // The module was heard too: its part is not silent.
    size_t module_from = audio[0].size() - 2 * 400 * 735;
    EXPECT_TRUE(std::any_of(audio[0].begin() + long(module_from), audio[0].end(), [](float v) { return v != 0; }));
    for (const std::string& w : wav) std::remove(w.c_str());
}

// ---------------------------------------------------------------- stop, close and free

namespace {

enum Step { init, open, load, play_stream, wait, stop_stream, close_stream, play_module, stop_module, free_module, close_sound };

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// The orders in which the run sequence can reach the sound calls, from start-up failures to
// Escape in any phase.
const Sequence sequences[] = {
    {"whole run", {init, open, load, play_stream, wait, stop_stream, close_stream, play_module, wait, stop_module,
                   free_module, close_sound}},
    {"skipping the stream part", {init, open, load, close_stream, play_module, wait, stop_module, free_module, close_sound}},
    {"Escape in the pause", {init, open, load, play_stream, stop_stream, close_stream, play_module, stop_module,
                             free_module, close_sound}},
    {"module cannot be loaded", {init, open, close_sound}},
    {"a preparation fails", {init, open, load, close_sound}},
    {"closed while both play", {init, open, load, play_stream, play_module, wait, close_sound}},
    {"stopped twice", {init, open, load, play_stream, stop_stream, stop_stream, close_stream, play_module, stop_module,
                       stop_module, free_module, close_sound}},
};

void run_sequence(const Sequence& q, const std::vector<uint8_t>& mp3, const std::vector<uint8_t>& xm,
                  void (*pass_time)()) {
    SoundStream* s = nullptr;
    SoundModule* m = nullptr;
    int channel = -1;
    for (Step step : q.steps) {
        switch (step) {
            case init: ASSERT_EQ(sound->init(44100, 32, 0), 1) << q.name; break;
            case open:
                s = sound->stream_open(mp3.data(), 0x9001, int(mp3.size()));
                ASSERT_NE(s, nullptr) << q.name;
                break;
            case load:
                m = sound->module_load(xm.data(), int(xm.size()));
                ASSERT_NE(m, nullptr) << q.name;
                break;
            case play_stream: channel = sound->stream_play(-1, s); break;
            case wait: pass_time(); break;
            case stop_stream:
                sound->stream_stop(s);
                EXPECT_EQ(sound->channel_playing(channel), 0) << q.name;
                break;
            case close_stream:
                sound->stream_close(s);
                s = nullptr;
                break;
            case play_module: sound->module_play(m); break;
            case stop_module: sound->module_stop(m); break;
            case free_module:
                sound->module_free(m);
                m = nullptr;
                break;
            case close_sound:
                sound->close();
                s = nullptr;
                m = nullptr;
                break;
        }
        if ((step == wait || step == play_stream) && s) {
            EXPECT_GE(sound->stream_time_ms(s), 0) << q.name;
            float l, r;
            sound->channel_levels(channel, &l, &r);
        }
        if (step == wait && m) {
            EXPECT_GE(sound->module_time_ms(m), 0) << q.name;
            EXPECT_GE(sound->module_order(m), 0) << q.name;
            EXPECT_GE(sound->module_row(m), 0) << q.name;
        }
    }
}

XmFixture small_module() {
    XmFixture f;
    f.orders = {0, 1};
    f.pattern_rows = {64, 64};
    return f;
}

}  // namespace

TEST(OfflineSound, StopsClosesAndFreesSafelyInEveryPhase) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    std::vector<uint8_t> xm = make_xm(small_module());
    for (const Sequence& q : sequences) {
        use_offline();
        run_sequence(q, mp3, xm, [] { virtual_ns += 500000000; });
    }
}

TEST(SdlSound, StopsClosesAndFreesSafelyInEveryPhase) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<uint8_t> mp3 = fixture_mp3();
    std::vector<uint8_t> xm = make_xm(small_module());
    sdl_sound_use();
    for (const Sequence& q : sequences) run_sequence(q, mp3, xm, [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); });
}

// ---------------------------------------------------------------- a real device: SDL's disk driver

TEST(SdlSound, TheDiskDriverGetsTheDecodedStreamAndTheClocksFollowIt) {
    // The disk driver writes what the callback mixes to a file, at the pace of a real device.
    std::string raw = test_scratch_root() + "/sound_test_disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    std::vector<uint8_t> mp3 = fixture_mp3();
    std::vector<uint8_t> xm = make_xm(small_module());
    sdl_sound_use();
    ASSERT_EQ(sound->init(44100, 32, 0), 1);
    SoundStream* s = sound->stream_open(mp3.data(), 0x9001, int(mp3.size()));
    SoundModule* m = sound->module_load(xm.data(), int(xm.size()));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(m, nullptr);
    int channel = sound->stream_play(-1, s);
    int previous = 0, readings = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound->channel_playing(channel) && std::chrono::steady_clock::now() < give_up) {
        int t = sound->stream_time_ms(s);
        EXPECT_GE(t, previous);
        EXPECT_LT(t, 3000);
        previous = t;
        ++readings;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(sound->channel_playing(channel), 0);
    EXPECT_EQ(sound->stream_time_ms(s), 3000);
    EXPECT_GT(readings, 100);
    sound->stream_stop(s);
    sound->stream_close(s);

    // The module's order and row are those of the time heard, not of the audio rendered ahead.
    sound->module_play(m);
    int previous_ms = 0, previous_row = 0;
    for (int i = 0; i < 150; ++i) {
        int ms = sound->module_time_ms(m);
        int order = sound->module_order(m);
        int row = sound->module_row(m);
        EXPECT_GE(ms, previous_ms);
        EXPECT_GE(row, previous_row);
        EXPECT_EQ(order, 0);
        EXPECT_EQ(row, ms / 120) << ms;
        previous_ms = ms;
        previous_row = row;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    EXPECT_GT(previous_row, 0);
    sound->module_stop(m);
    sound->module_free(m);
    sound->close();

    // The file holds the decoded stream, frame for frame, after the silence before it played.
    std::vector<uint8_t> bytes = read_file(raw);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    DecodedAudio a;
    ASSERT_EQ(mp3_decode(mp3.data(), mp3.size(), &a, nullptr, nullptr), 1);
    int64_t loud_in_stream = first_loud_frame(a, 0.01);
    int64_t loud_in_file = -1;
    for (size_t i = 0; i < out.size() && loud_in_file < 0; ++i)
        if (std::fabs(out[i]) > 0.01) loud_in_file = int64_t(i / 2);
    int64_t start = loud_in_file - loud_in_stream;
    ASSERT_GE(start, 0);
    ASSERT_GE(int64_t(out.size()), 2 * (start + a.frames));
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2 * start, [](float v) { return v == 0; }));
    EXPECT_TRUE(std::equal(a.samples, a.samples + 2 * a.frames, out.begin() + 2 * start));
    decoded_free(&a);
    std::remove(raw.c_str());
}

// ---------------------------------------------------------------- the clock as heard

namespace {

const double frames_per_ms = 44.1;
const int block = 1024;
const double block_ms = block / frames_per_ms;

struct Callback {
    double ms;
    int64_t handed;
};

struct ClockCase {
    const char* name;
    std::vector<Callback> callbacks;
    double end_ms;
    double (*truth)(double ms);  // frames the device has really played at that time
    double settle_ms;            // from here on the estimate is within `tolerance` of the truth
    double tolerance;
    double max_step;  // frames an estimate may advance between reads 1 ms apart
};

// A device with one block queued while the next is filled: at time t it has played t x 44.1
// frames less the block it started with.
double steady_truth(double ms) { return std::max(0.0, ms * frames_per_ms - block); }

std::vector<Callback> steady(double from_ms, double to_ms, int64_t handed_before, double jitter_ms = 0) {
    std::vector<Callback> out;
    uint32_t state = 12345;
    int64_t handed = handed_before;
    for (int k = 0;; ++k) {
        double t = from_ms + k * block_ms;
        if (t >= to_ms) break;
        state = state * 1664525u + 1013904223u;
        double jitter = jitter_ms * ((state >> 8) / double(1 << 24) * 2 - 1);
        handed += block;
        out.push_back({std::max(from_ms, t + jitter), handed});
    }
    return out;
}

// Two blocks at once every other period, as devices with a larger hardware period ask.
std::vector<Callback> bursty(double to_ms) {
    std::vector<Callback> out;
    int64_t handed = 0;
    for (int k = 0; k * block_ms < to_ms; k += 2) {
        handed += block;
        out.push_back({k * block_ms, handed});
        handed += block;
        out.push_back({k * block_ms + 0.05, handed});
    }
    return out;
}

// The callbacks stop for 300 ms at 500 ms and then go on: the device played out what it had.
const double stall_ms = 500, resume_ms = 800;
std::vector<Callback> underrun() {
    std::vector<Callback> out = steady(0, stall_ms, 0);
    std::vector<Callback> after = steady(resume_ms, 2000, out.back().handed);
    out.insert(out.end(), after.begin(), after.end());
    return out;
}
double underrun_truth(double ms) {
    double last = double(steady(0, stall_ms, 0).back().handed);
    if (ms < resume_ms) return std::min(steady_truth(ms), last);
    return last + std::max(0.0, (ms - resume_ms) * frames_per_ms - block);
}

// The device stops asking at 300 ms (the output closes): the clock ends on the last frame handed.
double end_truth(double ms) { return std::min(steady_truth(ms), double(steady(0, 300, 0).back().handed)); }

}  // namespace

TEST(HeardClock, FollowsTheAudioHeardInEveryTableOfCallbacks) {
    ClockCase cases[] = {
        {"steady", steady(0, 2000, 0), 2000, steady_truth, 0, 1e-3, frames_per_ms + 1e-3},
        {"jittered by 2 ms", steady(0, 4000, 0, 2.0), 4000, steady_truth, 200, 3 * frames_per_ms, 2 * frames_per_ms},
        {"bursts of two blocks", bursty(4000), 4000, steady_truth, 300, 0.75 * block, 2 * frames_per_ms},
        {"underrun", underrun(), 2000, underrun_truth, 0, 2 * block, 2 * frames_per_ms},
        {"end of output", steady(0, 300, 0), 1000, end_truth, 0, 1e-3, frames_per_ms + 1e-3},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeardClock clock = heard_clock_make(44100, block);
        size_t next = 0;
        int64_t handed = 0;
        double previous = 0, worst = 0;
        for (double ms = 0; ms <= c.end_ms; ms += 1.0) {
            for (; next < c.callbacks.size() && c.callbacks[next].ms <= ms; ++next) {
                heard_clock_callback(clock, int64_t(c.callbacks[next].ms * 1e6), c.callbacks[next].handed);
                handed = c.callbacks[next].handed;
            }
            double v = heard_clock_read(clock, int64_t(ms * 1e6));
            ASSERT_GE(v, previous) << ms << " ms: stepped back";
            ASSERT_LE(v, double(handed)) << ms << " ms: ran past what was handed over";
            ASSERT_LE(v - previous, c.max_step) << ms << " ms: jumped";
            previous = v;
            if (ms >= c.settle_ms && !(ms >= resume_ms && ms < resume_ms + 3 * block_ms && c.truth == underrun_truth))
                worst = std::max(worst, std::fabs(v - c.truth(ms)));
        }
        EXPECT_LE(worst, c.tolerance);
        if (c.truth == end_truth) {
            EXPECT_EQ(previous, double(c.callbacks.back().handed));
        }
    }
}
