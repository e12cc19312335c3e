// The real show in Xvfb against what a desktop can do to it: a flood of mouse moves before
// Escape or a close, standard streams closed, broken or full, no display at all, and a sound
// server that does not answer or is not there (a private PulseAudio server). YULEREEL_TESTED_SHOW
// runs the same tests against another build of the show.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "private_pulse.h"
#include "xserver.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* show_binary() {
    const char* other = std::getenv("YULEREEL_TESTED_SHOW");
    return other ? other : YULEREEL_BINARY;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Where the show's standard streams go.
enum class Stderr { log, closed, broken_pipe, full };
struct Streams {
    Stderr err = Stderr::log;
    bool close_stdout = false;
    bool close_stdin = false;
};

// The show in a child process. `env`: variables to set (a null value unsets one).
struct Show {
    pid_t pid = -1;
    int status = -1;
    std::string log_path;
    Clock::time_point started;

    Show(const std::vector<std::pair<std::string, const char*>>& env, const char* arg, Streams streams = {},
         const PrivatePulse* pulse = nullptr) {
        char name[] = "/tmp/yulereel-hardening-XXXXXX";
        int log = mkstemp(name);
        log_path = name;
        int broken[2] = {-1, -1};
        if (streams.err == Stderr::broken_pipe && pipe(broken) != 0) return;
        started = Clock::now();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            unsetenv("YULEREEL_VIDEO");
            unsetenv("YULEREEL_WINDOW");
            unsetenv("YULEREEL_STATS");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (pulse) pulse->use_in_child();
            for (const auto& [k, v] : env) {
                if (v) setenv(k.c_str(), v, 1);
                else unsetenv(k.c_str());
            }
            // SIGPIPE as a shell leaves it: the default.
            signal(SIGPIPE, SIG_DFL);
            switch (streams.err) {
                case Stderr::log: dup2(log, 2); break;
                case Stderr::closed: close(2); break;
                case Stderr::broken_pipe:
                    close(broken[0]);
                    dup2(broken[1], 2);
                    break;
                case Stderr::full: {
                    int full = open("/dev/full", O_WRONLY);
                    dup2(full, 2);
                    close(full);
                    break;
                }
            }
            if (streams.close_stdout) close(1);
            if (streams.close_stdin) close(0);
            close(log);
            if (broken[1] > 2) close(broken[1]);
            execl(show_binary(), show_binary(), arg, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(log);
        // Nobody reads the pipe: the show's first line on stderr meets a closed pipe.
        if (broken[0] >= 0) close(broken[0]);
        if (broken[1] >= 0) close(broken[1]);
    }
    bool ended_within(double seconds) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool running() { return pid > 0 && waitpid(pid, &status, WNOHANG) == 0; }
    // The exit code, or 128 + the signal that ended it.
    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1; }
    std::string log() const {
        std::ifstream in(log_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    ~Show() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "show's stderr:\n%s", log().c_str());
        unlink(log_path.c_str());
    }
};

int count_lines_with(const std::string& text, const char* what) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos;
    return n;
}

std::string window_class(Display* d, Window w) {
    XClassHint hint = {};
    std::string s;
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_class) s = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return s;
}

Window find_show(Display* d, Window root) {
    Window parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            a.width == DisplayWidth(d, DefaultScreen(d)) && a.height == DisplayHeight(d, DefaultScreen(d)) && window_class(d, children[i]) == "yulereel")
            found = children[i];
        if (!found) found = find_show(d, children[i]);
    }
    if (children) XFree(children);
    return found;
}

// The show's window once it is the screen's size.
Window wait_for_show(Display* d, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (Window w = find_show(d, DefaultRootWindow(d))) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// A hash of a coarse grid of the screen: it changes from frame to frame while the show draws.
uint64_t screen_sample(Display* d) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, 1280, 1024, AllPlanes, ZPixmap);
    if (!img) return 0;
    uint64_t h = 1469598103934665603ull;
    for (int y = 40; y < 1000; y += 23)
        for (int x = 0; x < 1280; x += 29) h = (h ^ XGetPixel(img, x, y)) * 1099511628211ull;
    XDestroyImage(img);
    return h;
}

bool is_pause_gray(Display* d, int x = 640, int y = 980) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p == 0x808080;
}

// Waits until the module part draws: the pause's gray has shown and gone. False if it never does.
bool wait_for_drawing(Display* d, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    bool gray = false;
    while (Clock::now() < until) {
        if (is_pause_gray(d)) gray = true;
        else if (gray) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Whether the picture changes within `seconds`: the show is not frozen.
bool picture_moves(Display* d, double seconds) {
    uint64_t first = screen_sample(d);
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (screen_sample(d) != first) return true;
    }
    return false;
}

void press(Display* d, Window w, KeySym key) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
}

void close_window(Display* d, Window w) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}

}  // namespace

// Every mouse move is an event of its own on X11. Thousands of them queued before Escape or a
// close must not make the show take one a frame for a minute before it reacts.
TEST(ShowHardening, AFloodOfMouseMovesDelaysNeitherEscapeNorAClose) {
    for (bool escape : {true, false}) {
        XServer x;
        ASSERT_NE(x.dpy, nullptr);
        Show show({{"DISPLAY", x.name.c_str()}, {"YULEREEL_MODE", "lo"}}, "s");
        Window w = wait_for_show(x.dpy, 10);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(wait_for_drawing(x.dpy, 20)) << "the module part never drew";
        // 3000 moves: at one event a frame, 50 s of them.
        for (int i = 0; i < 3000; ++i) {
            XTestFakeMotionEvent(x.dpy, -1, 100 + i % 400, 100 + (i * 7) % 400, CurrentTime);
            if (i % 100 == 99) XFlush(x.dpy);
        }
        XSync(x.dpy, False);
        auto asked = Clock::now();
        w = find_show(x.dpy, DefaultRootWindow(x.dpy));  // the renderer may have replaced it
        if (escape) press(x.dpy, w, XK_Escape);
        else close_window(x.dpy, w);
        ASSERT_TRUE(show.ended_within(70.0));
        double took = seconds_since(asked);
        std::fprintf(stderr, "%s after 3000 moves: ended %.2f s after it\n", escape ? "Escape" : "close", took);
        // Without the moves the show takes one to two seconds to close its window and end.
        EXPECT_LT(took, 5.0) << (escape ? "Escape" : "close") << " taken late";
        EXPECT_EQ(show.exit_code(), 0);
    }
}

// Closed, broken or full standard streams: the show plays on, the sound device lost mid-show
// (its server killed) and the statistics line on, both of which write to stderr, and it ends on
// Escape with exit code 0. Closed, stderr was the X connection's descriptor; a broken pipe killed
// the show with SIGPIPE.
TEST(ShowHardening, PlaysOnWithClosedBrokenOrFullStandardStreams) {
    struct Case {
        const char* name;
        Streams streams;
    } cases[] = {
        {"stderr closed", {Stderr::closed, false, false}},
        {"stdout closed", {Stderr::log, true, false}},
        {"stdin closed", {Stderr::log, false, true}},
        {"stderr a pipe nobody reads", {Stderr::broken_pipe, false, false}},
        {"stderr on a full disk", {Stderr::full, false, false}},
    };
    for (const Case& c : cases) {
        XServer x;
        ASSERT_NE(x.dpy, nullptr);
        PrivatePulse pulse;
        ASSERT_TRUE(pulse.running()) << "pulseaudio did not start (scripts/deps installs it)";
        Show show({{"DISPLAY", x.name.c_str()}, {"YULEREEL_MODE", "lo"}, {"YULEREEL_STATS", "1"}}, "s", c.streams,
                  &pulse);
        ASSERT_NE(wait_for_show(x.dpy, 15), 0u) << c.name;
        ASSERT_TRUE(wait_for_drawing(x.dpy, 20)) << c.name << ": the module part never drew";
        pulse.kill_now();
        // The line about the lost device is written now; the show must draw on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(show.running()) << c.name << ": ended with " << show.exit_code();
        EXPECT_TRUE(picture_moves(x.dpy, 3)) << c.name << ": the picture froze";
        if (Window w = find_show(x.dpy, DefaultRootWindow(x.dpy))) press(x.dpy, w, XK_Escape);
        auto asked = Clock::now();
        EXPECT_TRUE(show.ended_within(5)) << c.name << ": Escape not taken";
        EXPECT_EQ(show.exit_code(), 0) << c.name;
        std::fprintf(stderr, "%s: exit %d %.2f s after Escape\n", c.name, show.exit_code(), seconds_since(asked));
        if (c.streams.err == Stderr::log) {
            EXPECT_EQ(count_lines_with(show.log(), "went away"), 1) << c.name << "\n" << show.log();
        }
    }
}

// Without a display SDL would fall back to its offscreen driver and play the whole show unseen.
// Only YULEREEL_VIDEO=offscreen draws into memory; otherwise it is the display's start-up failure.
TEST(ShowHardening, WithoutADisplayTheShowFailsToStart) {
    // A display number no server listens on.
    char dead[16] = {};
    for (int n = 90; n < 200 && !dead[0]; ++n) {
        char socket[64];
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
        struct stat st;
        if (stat(socket, &st) != 0) std::snprintf(dead, sizeof dead, ":%d", n);
    }
    struct Case {
        const char* name;
        const char* display;
        const char* mode;
    } cases[] = {
        {"DISPLAY unset, mode given", nullptr, "hi"},
        {"a dead server, mode given", dead, "lo"},
        {"DISPLAY unset, mode asked", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Show show({{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", nullptr}, {"YULEREEL_MODE", c.mode}}, "");
        EXPECT_TRUE(show.ended_within(10)) << c.name << ": still running after 10 s";
        EXPECT_EQ(show.exit_code(), 255) << c.name;
        EXPECT_EQ(count_lines_with(show.log(), "yulereel: no video"), 1) << c.name << "\n" << show.log();
        std::fprintf(stderr, "%s: exit %d after %.2f s\n", c.name, show.exit_code(), seconds_since(show.started));
    }
}

// A server that takes the connection but never answers (stopped): the open gives up after a few
// seconds and the show plays without sound; a termination request while it waits ends it at once.
TEST(ShowHardening, ASoundServerThatDoesNotAnswerNeitherHangsNorDeafens) {
    for (bool terminate : {true, false}) {
        XServer x;
        ASSERT_NE(x.dpy, nullptr);
        PrivatePulse pulse;
        ASSERT_TRUE(pulse.running()) << "pulseaudio did not start (scripts/deps installs it)";
        pulse.stop();
        Show show({{"DISPLAY", x.name.c_str()}, {"YULEREEL_MODE", "lo"}}, "s", {}, &pulse);
        Window w = wait_for_show(x.dpy, 15);
        ASSERT_NE(w, 0u);
        if (terminate) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            kill(show.pid, SIGTERM);
            auto asked = Clock::now();
            EXPECT_TRUE(show.ended_within(2)) << "SIGTERM not heeded while the sound opens";
            EXPECT_EQ(show.exit_code(), 0);
            std::fprintf(stderr, "SIGTERM during the open: exit %d after %.2f s\n", show.exit_code(),
                         seconds_since(asked));
            continue;
        }
        EXPECT_TRUE(wait_for_drawing(x.dpy, 20)) << "still the gray screen 20 s on";
        std::fprintf(stderr, "stopped server: drawing %.1f s after start\n", seconds_since(show.started));
        EXPECT_TRUE(picture_moves(x.dpy, 3));
        EXPECT_EQ(count_lines_with(show.log(), "without sound"), 1) << show.log();
        press(x.dpy, find_show(x.dpy, DefaultRootWindow(x.dpy)), XK_Escape);
        EXPECT_TRUE(show.ended_within(5));
        EXPECT_EQ(show.exit_code(), 0);
    }
}

// No output SDL can open: the show plays in silence on the tick counter, to its end, with exit
// code 0 and one line saying so. The module part alone plays 84.4 s after the 2 s pause.
TEST(ShowHardening, WithoutASoundOutputTheShowPlaysSilentlyToItsEnd) {
    XServer x;
    ASSERT_NE(x.dpy, nullptr);
    PrivatePulse pulse;  // only for its directory: no server behind the socket
    ASSERT_TRUE(pulse.running());
    pulse.kill_now();
    unlink(pulse.socket_path().c_str());
    Show show({{"DISPLAY", x.name.c_str()}, {"YULEREEL_MODE", "lo"}}, "s", {}, &pulse);
    ASSERT_NE(wait_for_show(x.dpy, 15), 0u);
    EXPECT_TRUE(wait_for_drawing(x.dpy, 20)) << "still the gray screen";
    EXPECT_TRUE(picture_moves(x.dpy, 3));
    EXPECT_TRUE(show.ended_within(110)) << "did not end";
    double took = seconds_since(show.started);
    std::fprintf(stderr, "no sound output: exit %d after %.1f s\n", show.exit_code(), took);
    EXPECT_EQ(show.exit_code(), 0);
    EXPECT_GE(took, 86.0) << "the music's clock ran fast";
    EXPECT_EQ(count_lines_with(show.log(), "yulereel:"), 1) << show.log();
    EXPECT_EQ(count_lines_with(show.log(), "the show plays without sound"), 1) << show.log();
}

// Where SDL_AUDIODRIVER names no driver, the show's own client of the sound server plays, SDL's
// device after it: a server killed mid-show is a lost device like SDL's (the show draws on, one
// line says so, Escape ends it with 0); one stopped at start costs the client's 3 s and SDL's
// 5 s, then the show plays silently, and a termination request meanwhile ends it at once.
TEST(ShowHardening, TheShowsOwnSoundServerClientLosesItsServerOrWaitsForItBoundedly) {
    enum class Fault { killed_mid_show, stopped_terminated, stopped };
    for (Fault fault : {Fault::killed_mid_show, Fault::stopped_terminated, Fault::stopped}) {
        const char* name = fault == Fault::killed_mid_show ? "killed mid-show"
                           : fault == Fault::stopped       ? "stopped"
                                                           : "stopped, then SIGTERM";
        XServer x;
        ASSERT_NE(x.dpy, nullptr);
        PrivatePulse pulse;
        ASSERT_TRUE(pulse.running()) << "pulseaudio did not start (scripts/deps installs it)";
        if (fault != Fault::killed_mid_show) pulse.stop();
        Show show({{"DISPLAY", x.name.c_str()}, {"YULEREEL_MODE", "lo"}, {"YULEREEL_STATS", "1"}, {"SDL_AUDIODRIVER", nullptr}},
                  "s", {}, &pulse);
        ASSERT_NE(wait_for_show(x.dpy, 15), 0u) << name;
        if (fault == Fault::stopped_terminated) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // within the client's wait
            kill(show.pid, SIGTERM);
            auto asked = Clock::now();
            EXPECT_TRUE(show.ended_within(2)) << name << ": SIGTERM not heeded while the sound opens";
            EXPECT_EQ(show.exit_code(), 0) << name;
            std::fprintf(stderr, "%s: exit %d after %.2f s\n", name, show.exit_code(), seconds_since(asked));
            continue;
        }
        ASSERT_TRUE(wait_for_drawing(x.dpy, 20)) << name << ": the module part never drew";
        std::fprintf(stderr, "%s: drawing %.1f s after start\n", name, seconds_since(show.started));
        if (fault == Fault::killed_mid_show) {
            pulse.kill_now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        EXPECT_TRUE(show.running()) << name << ": ended with " << show.exit_code();
        EXPECT_TRUE(picture_moves(x.dpy, 3)) << name << ": the picture froze";
        if (Window w = find_show(x.dpy, DefaultRootWindow(x.dpy))) press(x.dpy, w, XK_Escape);
        EXPECT_TRUE(show.ended_within(5)) << name << ": Escape not taken";
        EXPECT_EQ(show.exit_code(), 0) << name;
        if (fault == Fault::killed_mid_show) {
            EXPECT_EQ(count_lines_with(show.log(), "went away"), 1) << name << "\n" << show.log();
            EXPECT_EQ(count_lines_with(show.log(), "yulereel: sound through pulse, latency"), 1) << name << "\n" << show.log();
        } else {
            EXPECT_EQ(count_lines_with(show.log(), "no answer in time"), 1) << name << "\n" << show.log();
            EXPECT_EQ(count_lines_with(show.log(), "without sound"), 1) << name << "\n" << show.log();
            EXPECT_EQ(count_lines_with(show.log(), "yulereel: sound through no output: played silently"), 1)
                << name << "\n" << show.log();
        }
    }
}

namespace {

bool black_at(Display* d, int x, int y) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    bool black = (XGetPixel(img, 0, 0) & 0xFFFFFF) == 0;
    XDestroyImage(img);
    return black;
}

}  // namespace

// twm cannot make a window full screen: it frames the screen-sized window with a title bar and
// pushes its bottom off a 1024x768 screen. The picture then fits the part that is seen: 739 rows
// under twm's 29, so a 985-pixel wide 4:3 picture with black columns beside it.
TEST(ShowHardening, UnderAWindowManagerWithoutFullScreenThePictureFitsWhatIsSeen) {
    XServer x("1024x768x24");
    ASSERT_NE(x.dpy, nullptr);
    pid_t twm = fork();
    if (twm == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("DISPLAY", x.name.c_str(), 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("twm", "twm", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(waitpid(twm, nullptr, WNOHANG), 0) << "twm did not start (scripts/deps installs it)";
    Show show({{"DISPLAY", x.name.c_str()}, {"YULEREEL_MODE", "lo"}}, "s");
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until && !is_pause_gray(x.dpy, 512, 400))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (Clock::now() < until && is_pause_gray(x.dpy, 512, 400))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_LT(Clock::now(), until) << "the module part never drew";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Where the window is, as the window manager placed it.
    Window shown = find_show(x.dpy, DefaultRootWindow(x.dpy));
    ASSERT_NE(shown, 0u);
    Window child;
    int wx = 0, wy = 0;
    XTranslateCoordinates(x.dpy, shown, DefaultRootWindow(x.dpy), 0, 0, &wx, &wy, &child);
    ASSERT_GT(wy, 0) << "twm put no title bar above the window";
    int seen_h = 768 - wy, seen_w = 1024 - wx;
    int picture_w = seen_h * 4 / 3, left = wx + (seen_w - picture_w) / 2;
    int bars_black = 0, picture_lit = 0, samples = 0;
    for (; samples < 15; ++samples) {
        bars_black += black_at(x.dpy, left - 3, wy + seen_h / 2) && black_at(x.dpy, left + picture_w + 2, wy + seen_h / 2);
        picture_lit += !black_at(x.dpy, left + 20, wy + 60) || !black_at(x.dpy, left + picture_w / 2, 767);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "window at %d,%d: picture %dx%d from column %d; bars black %d of %d\n", wx, wy, picture_w,
                 seen_h, left, bars_black, samples);
    EXPECT_EQ(bars_black, samples) << "the picture is wider than the part seen";
    EXPECT_GT(picture_lit, 0) << "no picture where it should be";
    press(x.dpy, shown, XK_Escape);
    EXPECT_TRUE(show.ended_within(8));
    EXPECT_EQ(show.exit_code(), 0);
    kill(twm, SIGTERM);
    waitpid(twm, nullptr, 0);
}
