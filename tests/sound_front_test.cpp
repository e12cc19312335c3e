// The sound contract over a device: what the front end asks of a device and when.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/offline/offscreen.h"
#include "platform/platform.h"
#include "platform/sound_core.h"
#include "platform/sound_device.h"
#include "xm_fixture.h"

namespace {

// A device that plays nothing: the test sets how much was heard, and the device keeps a log.
struct FakeDevice {
    int start_result = 1;
    int starts = 0, stops = 0;
    bool locked = false;
    int unlocks = 0;
    int64_t heard = 0;
    bool lost = false;  // the output went away: `heard` stands still from then on
    std::vector<int> aheads;  // `ahead` of every frames_heard call
    SoundMixer* mixer = nullptr;
    // What the mixer plays when the lock is released, one entry an unlock.
    std::vector<const SoundStream*> streams_at_unlock;
    std::vector<const SoundModule*> modules_at_unlock;
};

FakeDevice fake;

const SoundDevice fake_device = {
    .name = "fake",
    .start =
        [](SoundMixer* m) {
            ++fake.starts;
            fake.mixer = m;
            return fake.start_result;
        },
    .stop = [] { ++fake.stops; },
    .lock =
        [] {
            EXPECT_FALSE(fake.locked);
            fake.locked = true;
            // As if the device had rendered everything heard so far; a lost one renders no more.
            if (!fake.lost) fake.mixer->position = fake.heard;
        },
    .unlock =
        [] {
            EXPECT_TRUE(fake.locked);
            fake.locked = false;
            ++fake.unlocks;
            fake.streams_at_unlock.push_back(fake.mixer->stream);
            fake.modules_at_unlock.push_back(fake.mixer->module);
        },
    .frames_heard =
        [](int ahead) {
            fake.aheads.push_back(ahead);
            return fake.heard;
        },
    .lost = [] { return fake.lost ? 1 : 0; },
    .describe = nullptr,
};

void use_fake() {
    sound_front_use(&fake_device);
    fake = FakeDevice{};
}

std::vector<uint8_t> fixture_mp3() {
    std::ifstream in(YULEREEL_SOURCE_DIR "/tests/fixtures/stream.mp3", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SoundFront, StartsTheDeviceOnlyAtTheMixersRate) {
    struct Case {
        int rate;
        int start_result;
        int init, starts;
    } cases[] = {
        {44100, 1, 1, 1},
        {44100, 0, 0, 1},  // the device cannot start
        {22050, 1, 0, 0},  // the music would play at half speed
        {48000, 1, 0, 0},
        {0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        use_fake();
        fake.start_result = c.start_result;
        EXPECT_EQ(sound->init(c.rate, 32, 0), c.init) << c.rate;
        EXPECT_EQ(fake.starts, c.starts) << c.rate;
        EXPECT_STREQ(sound->name, "fake");
        sound->close();
        EXPECT_EQ(fake.stops, c.init) << c.rate;  // only a started device is stopped
    }
    use_fake();
    ASSERT_EQ(sound->init(44100, 32, 0), 1);
    ASSERT_EQ(sound->init(44100, 32, 0), 1);
    EXPECT_EQ(fake.starts, 1);  // already playing
    sound->close();
    sound->close();
    EXPECT_EQ(fake.stops, 1);
}

TEST(SoundFront, CommandsChangeTheMixOnlyUnderTheLockAndClocksFollowTheFramesHeard) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    XmFixture f;
    f.orders = {0, 1};
    f.pattern_rows = {64, 64};
    std::vector<uint8_t> xm = make_xm(f);
    use_fake();
    ASSERT_EQ(sound->init(44100, 32, 0), 1);
    SoundStream* s = sound->stream_open(mp3.data(), stream_mode_memory | stream_mode_loop_off, int(mp3.size()));
    SoundModule* m = sound->module_load(xm.data(), int(xm.size()));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(m, nullptr);

    fake.heard = 4410;
    int channel = sound->stream_play(-1, s);
    EXPECT_EQ(channel, 0);
    ASSERT_EQ(fake.unlocks, 1);
    EXPECT_EQ(fake.streams_at_unlock[0], s);
    // The stream starts on the first frame the device had not rendered when the lock was taken.
    fake.heard = 4410 + 44100;
    EXPECT_EQ(sound->stream_time_ms(s), 1000);
    EXPECT_EQ(sound->channel_playing(channel), 1);

    fake.aheads.clear();
    sound->module_play(m);
    EXPECT_EQ(fake.modules_at_unlock.back(), m);
    fake.heard += 22050;
    EXPECT_EQ(sound->module_time_ms(m), 500);
    sound->module_order(m);
    sound->module_row(m);
    sound->stream_time_ms(s);
    // The module's clocks let an on-demand device render the row being heard; the stream's do not.
    ASSERT_FALSE(fake.aheads.empty());
    EXPECT_EQ(fake.aheads.back(), 0);
    fake.aheads.pop_back();
    for (int a : fake.aheads) EXPECT_EQ(a, 1);

    sound->stream_stop(s);
    EXPECT_EQ(fake.streams_at_unlock.back(), nullptr);
    EXPECT_EQ(sound->channel_playing(channel), 0);
    sound->module_free(m);
    EXPECT_EQ(fake.modules_at_unlock.back(), nullptr);
    EXPECT_FALSE(fake.locked);

    sound->stream_close(s);
    sound->close();
    EXPECT_EQ(fake.stops, 1);
}

// A device that goes away mid-show stops its clock. The music then goes on in silence on the
// machine's tick counter from where the device stopped: the stream runs to its end and the module
// keeps telling its rows, so neither part of the show stands frozen on one frame.
TEST(SoundFront, ALostDeviceLeavesTheClocksRunningOnTheTickCounter) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    XmFixture f;
    f.orders = {0, 1};
    f.pattern_rows = {64, 64};
    std::vector<uint8_t> xm = make_xm(f);
    offscreen_use(OffscreenSettings{});  // its tick counter moves only when the test sleeps
    use_fake();
    ASSERT_EQ(sound->init(44100, 32, 0), 1);
    SoundStream* s = sound->stream_open(mp3.data(), stream_mode_memory | stream_mode_loop_off, int(mp3.size()));
    SoundModule* m = sound->module_load(xm.data(), int(xm.size()));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(m, nullptr);

    // The stream: lost half a second in, it goes on with the ticks and ends.
    int channel = sound->stream_play(-1, s);
    fake.heard = 22050;
    ASSERT_EQ(sound->stream_time_ms(s), 500);
    fake.lost = true;
    EXPECT_EQ(sound->stream_time_ms(s), 500);
    video->sleep_ms(250);
    fake.heard += 44100;  // a lost device's count means nothing any more
    EXPECT_EQ(sound->stream_time_ms(s), 750);
    EXPECT_EQ(sound->channel_playing(channel), 1);
    video->sleep_ms(600000);
    EXPECT_EQ(sound->channel_playing(channel), 0);  // played out, in silence
    sound->stream_close(s);

    // The module: its time and rows go on after the loss.
    sound->module_play(m);
    int t0 = sound->module_time_ms(m);
    sound->module_order(m);
    int row0 = sound->module_row(m);
    video->sleep_ms(1200);  // ten rows at speed 6, tempo 125
    int t1 = sound->module_time_ms(m);
    int order1 = sound->module_order(m);
    int row1 = sound->module_row(m);
    EXPECT_EQ(t1 - t0, 1200);
    EXPECT_EQ(order1, 0);
    EXPECT_GE(row1 - row0, 9);
    EXPECT_LE(row1 - row0, 10);
    video->sleep_ms(8000);
    sound->module_time_ms(m);
    EXPECT_EQ(sound->module_order(m), 1);  // the next pattern, 64 rows on
    sound->module_free(m);
    sound->close();
}

// A device that cannot start at all, on a machine without sound: where the device allows it,
// the show plays silently from the start, its clocks on the tick counter as after a loss. The
// time before the stream plays (start-up, the pause) is not counted into it.
TEST(SoundFront, ADeviceThatCannotStartPlaysSilentlyOnTheTickCounterWhereItMay) {
    std::vector<uint8_t> mp3 = fixture_mp3();
    XmFixture f;
    f.orders = {0, 1};
    f.pattern_rows = {64, 64};
    std::vector<uint8_t> xm = make_xm(f);
    offscreen_use(OffscreenSettings{});
    static SoundDevice silent_device = fake_device;
    silent_device.silent_without_output = 1;
    sound_front_use(&silent_device);
    fake = FakeDevice{};
    fake.start_result = 0;
    ASSERT_EQ(sound->init(44100, 32, 0), 1);
    EXPECT_EQ(fake.starts, 1);
    SoundStream* s = sound->stream_open(mp3.data(), stream_mode_memory | stream_mode_loop_off, int(mp3.size()));
    SoundModule* m = sound->module_load(xm.data(), int(xm.size()));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(m, nullptr);

    video->sleep_ms(2500);  // the start-up pause
    int channel = sound->stream_play(-1, s);
    EXPECT_EQ(sound->stream_time_ms(s), 0);
    video->sleep_ms(400);
    EXPECT_EQ(sound->stream_time_ms(s), 400);
    EXPECT_EQ(sound->channel_playing(channel), 1);
    video->sleep_ms(600000);
    EXPECT_EQ(sound->channel_playing(channel), 0);
    sound->stream_close(s);

    sound->module_play(m);
    EXPECT_EQ(sound->module_time_ms(m), 0);
    video->sleep_ms(1200);
    EXPECT_EQ(sound->module_time_ms(m), 1200);
    EXPECT_GE(sound->module_row(m), 9);
    sound->module_free(m);
    sound->close();
    // Nothing was started, so nothing is stopped, and the device was never asked for its clock.
    EXPECT_EQ(fake.stops, 0);
    EXPECT_EQ(fake.unlocks, 0);
    EXPECT_TRUE(fake.aheads.empty());
}

// The preferred device (the sound server's own client), else the fallback (SDL's), else, where
// the last one tried allows it, silence; the stats line names what played.
TEST(SoundFront, TheFallbackPlaysWhereThePreferredCannotStartAndSilenceWhereNeitherCan) {
    struct Second {
        int start_result = 1;
        int starts = 0, stops = 0;
    };
    static Second second;
    static SoundDevice second_device = {
        .name = "second",
        .start =
            [](SoundMixer*) {
                ++second.starts;
                return second.start_result;
            },
        .stop = [] { ++second.stops; },
        .lock = [] {},
        .unlock = [] {},
        .frames_heard = [](int) { return int64_t(0); },
        .lost = nullptr,
        .describe = [](char* out, int size) { return std::snprintf(out, size_t(size), "second, latency 12.0 ms"); },
    };
    static SoundDevice first_device = fake_device;
    struct Case {
        int first_start, first_silent;
        bool has_second;
        int second_start, second_silent;
        int init;
        const char* name;
        int first_starts, second_starts;
        const char* described;
    } cases[] = {
        {1, 1, true, 1, 1, 1, "fake", 1, 0, "fake"},
        {0, 1, true, 1, 1, 1, "second", 1, 1, "second, latency 12.0 ms"},
        {0, 1, true, 0, 1, 1, "second", 1, 1, "no output: played silently"},
        {0, 1, true, 0, 0, 0, "fake", 1, 1, ""},  // the last one tried decides
        {0, 0, true, 0, 1, 1, "second", 1, 1, "no output: played silently"},
        {0, 1, false, 0, 0, 1, "fake", 1, 0, "no output: played silently"},
        {0, 0, false, 0, 0, 0, "fake", 1, 0, ""},
    };
    for (const Case& c : cases) {
        std::string label = std::to_string(&c - cases);
        first_device.silent_without_output = c.first_silent;
        second_device.silent_without_output = c.second_silent;
        sound_front_use(&first_device, c.has_second ? &second_device : nullptr);
        fake = FakeDevice{};
        second = Second{};
        fake.start_result = c.first_start;
        second.start_result = c.second_start;
        EXPECT_EQ(sound->init(44100, 32, 0), c.init) << label;
        EXPECT_STREQ(sound->name, c.name) << label;
        EXPECT_EQ(fake.starts, c.first_starts) << label;
        EXPECT_EQ(second.starts, c.second_starts) << label;
        sound->close();
        // Only a device that started is stopped.
        EXPECT_EQ(fake.stops, c.first_start) << label;
        EXPECT_EQ(second.stops, c.second_starts && c.second_start ? 1 : 0) << label;
        char line[160];
        sound_front_describe(line, sizeof line);
        EXPECT_STREQ(line, c.described) << label;
    }
}
