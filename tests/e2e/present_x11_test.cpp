// The SDL display in a real X server (Xvfb), in this process: what reaches the screen is the
// frame scaled as the area model says, boxed in black, on every renderer Xvfb offers; and frames
// are paced to the display where presentation itself does not wait.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include "xserver.h"
#include <X11/Xutil.h>
// clang-format on
#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "backends/sdl/sdl_video.h"
#include "../scale_model.h"

namespace {

using Clock = std::chrono::steady_clock;

// The SDL backend on the given server, its display open at the fixture's size with the
// fixture's colours.
struct ShowDisplay {
    bool open = false;
    ShowDisplay(const XServer& x, const char* render_driver, bool windowed, const ScaleFixture& f) {
        setenv("DISPLAY", x.name.c_str(), 1);
        if (render_driver) setenv("SDL_RENDER_DRIVER", render_driver, 1);
        else unsetenv("SDL_RENDER_DRIVER");
        SdlVideoSettings s;
        s.windowed = windowed;
        sdl_video_use(s);
        if (!video->window_create("yulereel test", 0, 0, 640, 480)) return;
        if (!video->display_open(f.width, f.height)) return;
        PaletteEntry palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = {f.colours[i][0], f.colours[i][1], f.colours[i][2], 0};
        open = video->palette_set(palette) == 1;
    }
    ~ShowDisplay() {
        video->display_close();
        sdl_video_quit();
    }
    // Presents the frame, taking the window's messages as the show does.
    void present(const ScaleFixture& f) {
        WindowMessage m;
        while (video->message_take(&m)) {
        }
        LockedSurface s;
        ASSERT_EQ(video->surface_lock(&s), 1);
        for (int y = 0; y < f.height; ++y) std::memcpy(s.pixels + y * s.pitch, &f.indices[size_t(y) * f.width], f.width);
        ASSERT_EQ(video->surface_unlock(), 1);
        ASSERT_EQ(video->surface_flip(), FlipResult::ok);
    }
};

struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

Screen screenshot(Display* d) {
    XWindowAttributes a;
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    Screen s;
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return s;
    s.width = a.width;
    s.height = a.height;
    s.rgb.resize(size_t(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            uint8_t* o = &s.rgb[(size_t(y) * a.width + x) * 3];
            o[0] = uint8_t(p >> 16);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p);
        }
    XDestroyImage(img);
    return s;
}

// Mismatches of the whole screen against the model: the largest 4:3 picture centred, black around.
int mismatches(const Screen& s, const ScaleFixture& f, std::string* first) {
    int w = std::min(s.width, s.height * 4 / 3), h = std::min(s.height, s.width * 3 / 4);
    int left = (s.width - w) / 2, top = (s.height - h) / 2;
    int bad = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint8_t* got = s.at(x, y);
            bool in_picture = x >= left && x < left + w && y >= top && y < top + h;
            ModelPixel m{{0, 0, 0}, true};
            if (in_picture) m = model_pixel(f.indices.data(), f.width, f.height, f.colours, w, h, x - left, y - top);
            for (int k = 0; k < 3; ++k)
                if (std::abs(got[k] - m.rgb[k]) > (m.inside ? 0 : 1)) {
                    if (bad++ == 0)
                        *first = testing::PrintToString(std::vector<int>{x, y, k, got[k], m.rgb[k]}) +
                                 " (x, y, channel, screen, model)";
                    break;
                }
        }
    return bad;
}

struct ShotCase {
    const char* screen;
    bool glx;
    const char* render_driver;  // null: SDL's choice
    int frame_w, frame_h;
};

void PrintTo(const ShotCase& c, std::ostream* os) {
    *os << c.screen << (c.glx ? " with GLX, " : " without GLX, ") << (c.render_driver ? c.render_driver : "SDL's renderer")
        << ", frame " << c.frame_w << "x" << c.frame_h;
}

class Screenshot : public testing::TestWithParam<ShotCase> {};

TEST_P(Screenshot, ShowsTheFrameScaledAsTheAreaModelSaysInBlackBars) {
    const ShotCase& c = GetParam();
    XServer x(c.screen, c.glx);
    ASSERT_NE(x.dpy, nullptr) << "Xvfb did not start";
    ScaleFixture f(c.frame_w, c.frame_h, 12345u);
    ShowDisplay display(x, c.render_driver, false, f);
    ASSERT_TRUE(display.open);
    // Full screen can take a few frames to settle on a bare X server.
    std::string first;
    int bad = -1;
    for (auto until = Clock::now() + std::chrono::seconds(8); bad != 0 && Clock::now() < until;) {
        for (int i = 0; i < 5; ++i) display.present(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bad = mismatches(screenshot(x.dpy), f, &first);
    }
    EXPECT_EQ(bad, 0) << "first: " << first;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Screenshot,
    testing::Values(ShotCase{"1280x720x24", false, nullptr, 640, 480}, ShotCase{"1920x1080x24", false, nullptr, 640, 480},
                    ShotCase{"2560x1440x24", false, nullptr, 640, 480}, ShotCase{"1920x1080x24", false, nullptr, 320, 240},
                    ShotCase{"1920x1080x24", true, nullptr, 640, 480},
                    ShotCase{"1920x1080x24", true, "software", 640, 480},
                    ShotCase{"1920x1080x24", true, "opengl", 320, 240}),
    [](const testing::TestParamInfo<ShotCase>& i) {
        std::string n = std::string(i.param.screen).substr(0, std::string(i.param.screen).rfind('x'));
        n += i.param.glx ? "_glx" : "_noglx";
        n += std::string("_") + (i.param.render_driver ? i.param.render_driver : "auto");
        return n + "_" + std::to_string(i.param.frame_w);
    });

// Frames that change in a band of rows, then not at all, then only in the palette: each time the
// screen shows the frame now presented, never the one before (the display sends only what changed).
TEST(Screenshot, ShowsEachChangeOfRowsOrPaletteAndKeepsAnUnchangedFrame) {
    XServer x("1920x1080x24", false);
    ASSERT_NE(x.dpy, nullptr) << "Xvfb did not start";
    ScaleFixture f(640, 480, 4242u);
    ShowDisplay display(x, nullptr, false, f);
    ASSERT_TRUE(display.open);
    std::string first;
    int bad = -1;
    for (auto until = Clock::now() + std::chrono::seconds(8); bad != 0 && Clock::now() < until;) {
        for (int i = 0; i < 5; ++i) display.present(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bad = mismatches(screenshot(x.dpy), f, &first);
    }
    ASSERT_EQ(bad, 0) << "first: " << first;
    const ScaleFixture other(640, 480, 777u);
    const int bands[][2] = {{100, 140}, {0, 0}, {479, 479}, {300, 300}};
    for (const auto& band : bands) {
        SCOPED_TRACE(testing::Message() << "rows " << band[0] << " to " << band[1]);
        std::memcpy(&f.indices[size_t(band[0]) * 640], &other.indices[size_t(band[0]) * 640],
                    size_t(band[1] - band[0] + 1) * 640);
        display.present(f);
        display.present(f);  // the same again
        XSync(x.dpy, False);
        EXPECT_EQ(mismatches(screenshot(x.dpy), f, &first), 0) << "first: " << first;
    }
    // New colours, the same indices.
    for (auto& c : f.colours) std::swap(c[0], c[2]);
    PaletteEntry palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {f.colours[i][0], f.colours[i][1], f.colours[i][2], 0};
    ASSERT_EQ(video->palette_set(palette), 1);
    display.present(f);
    XSync(x.dpy, False);
    EXPECT_EQ(mismatches(screenshot(x.dpy), f, &first), 0) << "first: " << first;
}

// Whether a Mesa driver (which draws OpenGL) is loaded in this process.
bool mesa_driver_loaded() {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps))
        found = std::strstr(line, "_dri.so") || std::strstr(line, "libgallium");
    std::fclose(maps);
    return found;
}

// On a server with GLX, on a machine without a GPU device, SDL's choice and an empty
// SDL_RENDER_DRIVER (which names none) both draw into the window's surface without ever
// loading OpenGL's software rasteriser, and the picture is right.
TEST(Screenshot, WithoutAGpuNoOpenGlIsMadeUnlessNamed) {
    if (access("/dev/dri", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0) GTEST_SKIP() << "a GPU device is here";
    for (const char* driver : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(driver ? "SDL_RENDER_DRIVER empty" : "SDL_RENDER_DRIVER unset");
        XServer x("1280x720x24", true);
        ASSERT_NE(x.dpy, nullptr) << "Xvfb did not start";
        ScaleFixture f(640, 480, 31u);
        ShowDisplay display(x, driver, false, f);
        ASSERT_TRUE(display.open);
        std::string first;
        int bad = -1;
        for (auto until = Clock::now() + std::chrono::seconds(8); bad != 0 && Clock::now() < until;) {
            for (int i = 0; i < 5; ++i) display.present(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            bad = mismatches(screenshot(x.dpy), f, &first);
        }
        EXPECT_EQ(bad, 0) << "first: " << first;
        EXPECT_FALSE(mesa_driver_loaded());
    }
    unsetenv("SDL_RENDER_DRIVER");
}

struct PaceCase {
    const char* name;
    bool glx;
    const char* render_driver;
    bool windowed;
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class Pacing : public testing::TestWithParam<PaceCase> {};

// Nothing but presents, as fast as the loop goes: no faster than the display's refresh rate
// (60 Hz where SDL reports none), within 5 %.
TEST_P(Pacing, PresentsNoFasterThanTheDisplay) {
    const PaceCase& c = GetParam();
    XServer x("1920x1080x24", c.glx);
    ASSERT_NE(x.dpy, nullptr) << "Xvfb did not start";
    ScaleFixture f(640, 480, 99u);
    ShowDisplay display(x, c.render_driver, c.windowed, f);
    ASSERT_TRUE(display.open);
    SDL_DisplayMode mode;
    int hz = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    for (int i = 0; i < 10; ++i) display.present(f);
    const int frames = 120;
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) display.present(f);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LE(frames / seconds, hz * 1.05) << frames << " presents in " << seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Renderers, Pacing,
                         testing::Values(PaceCase{"noglx_window", false, nullptr, true},
                                         PaceCase{"noglx_fullscreen", false, nullptr, false},
                                         PaceCase{"glx_software_window", true, "software", true},
                                         PaceCase{"glx_auto_window", true, nullptr, true}),
                         [](const testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

}  // namespace
