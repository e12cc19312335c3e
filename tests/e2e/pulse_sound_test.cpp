// The show's own client of the sound server, against a private PulseAudio server: its clock is
// the server's account of what is played, so a longer latency is seen, not assumed; and where
// no server answers, SDL's device plays in its place, soon.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "backends/pulse/pulse_sound.h"
#include "backends/sdl/sdl_sound.h"
#include "platform/sound_device.h"
#include "pulse_server.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> fixture_mp3() {
    std::ifstream in(YULEREEL_SOURCE_DIR "/tests/fixtures/stream.mp3", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void use_server(const PulseServer& pulse) {
    for (const std::string& e : pulse.env()) putenv(strdup(e.c_str()));
    unsetenv("PULSE_SERVER");
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

TEST(PulseSound, TheClockIsWhatTheServerPlaysAtEachLatency) {
    // The fixture (3 s) is silent for its first quarter second; the clock starts when its first
    // frame is played, which is the latency after it was handed over.
    struct Case {
        const char* latency_ms;  // PULSE_LATENCY_MSEC, or null for the server's choice
        double first_min, first_max;
    } cases[] = {
        {nullptr, 5, 110},
        {"200", 110, 260},
    };
    PulseServer pulse;
    ASSERT_TRUE(pulse.ready);
    use_server(pulse);
    std::vector<uint8_t> mp3 = fixture_mp3();
    for (const Case& c : cases) {
        if (c.latency_ms) {
            setenv("PULSE_LATENCY_MSEC", c.latency_ms, 1);
        } else {
            unsetenv("PULSE_LATENCY_MSEC");
        }
        sound_front_use(pulse_sound_device(), sdl_sound_device());
        ASSERT_EQ(sound->init(44100, 32, 0), 1);
        EXPECT_STREQ(sound->name, "pulse");
        SoundStream* s = sound->stream_open(mp3.data(), stream_mode_memory | stream_mode_loop_off, int(mp3.size()));
        ASSERT_NE(s, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the null sink settled
        int channel = sound->stream_play(-1, s);
        Clock::time_point played = Clock::now();
        double first = -1;
        int previous = 0;
        std::vector<std::pair<double, int>> readings;
        while (sound->channel_playing(channel) && ms_since(played) < 6000) {
            int t = sound->stream_time_ms(s);
            EXPECT_GE(t, previous) << "the clock never steps back";
            previous = t;
            if (t > 0 && first < 0) first = ms_since(played) - t;
            readings.emplace_back(ms_since(played), t);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        const char* name = c.latency_ms ? c.latency_ms : "default";
        EXPECT_GE(first, c.first_min) << name;
        EXPECT_LE(first, c.first_max) << name;
        // From then on it runs at the output's rate, smoothly: within 5 ms of the wall clock's line.
        ASSERT_GT(readings.size(), 200u);
        for (const auto& [wall, t] : readings) {
            if (t > 0 && t < 2900) {
                EXPECT_NEAR(wall - first, t, 5) << name << " at " << t;
            }
        }
        EXPECT_EQ(sound->stream_time_ms(s), 3000) << name;
        sound->stream_stop(s);
        sound->stream_close(s);
        sound->close();
        char line[160];
        sound_front_describe(line, sizeof line);
        EXPECT_EQ(std::string(line).rfind("pulse, latency ", 0), 0u) << line;
        EXPECT_NE(std::string(line).find(" 0 underruns"), std::string::npos) << line;
    }
    unsetenv("PULSE_LATENCY_MSEC");
}

TEST(PulseSound, SdlsDevicePlaysWhereNoServerAnswersInTime) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char dir[] = "/tmp/yulereel-nopulse-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // A socket that takes the connection and never says a word.
    std::string silent = std::string(dir) + "/silent";
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", silent.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    struct Case {
        std::string server;
        double within_ms;
    } cases[] = {
        {"unix:" + std::string(dir) + "/nothing-here", 1000},
        {"unix:" + silent, 4500},
    };
    for (const Case& c : cases) {
        setenv("PULSE_SERVER", c.server.c_str(), 1);
        sound_front_use(pulse_sound_device(), sdl_sound_device());
        Clock::time_point began = Clock::now();
        ASSERT_EQ(sound->init(44100, 32, 0), 1) << c.server;
        EXPECT_LT(ms_since(began), c.within_ms) << c.server;
        EXPECT_STREQ(sound->name, "sdl") << c.server;
        sound->close();
    }
    unsetenv("PULSE_SERVER");
    close(listener);
    std::filesystem::remove_all(dir);
}
