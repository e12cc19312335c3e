// The real show binary in a real X server (Xvfb): the pause screen, Escape, closing the window,
// and the mode question answered from the keyboard. With YULEREEL_SHOW_EXE set the same tests
// run the Windows build under Wine instead (YULEREEL_BOX_PROBE: the helper that reads the
// box's text, YULEREEL_SCREENSHOTS: a directory for screenshots of what was checked).
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "xserver.h"

namespace {

using Clock = std::chrono::steady_clock;

// The Windows build under Wine, or the Linux one.
const char* windows_exe() { return std::getenv("YULEREEL_SHOW_EXE"); }
bool under_wine() { return windows_exe() != nullptr; }
// Wine starts programs and their windows more slowly.
double slow() { return under_wine() ? 4.0 : 1.0; }

struct Show {
    pid_t pid = -1;
    int status = -1;
    std::string log_path;

    Show(const XServer& x, const char* mode, const char* arg) {
        char name[] = "/tmp/yulereel-x11-XXXXXX";
        int log = mkstemp(name);
        log_path = name;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(log, 2);
            setenv("DISPLAY", x.name.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("YULEREEL_VIDEO");
            unsetenv("YULEREEL_WINDOW");
            if (mode) setenv("YULEREEL_MODE", mode, 1);
            else unsetenv("YULEREEL_MODE");
            if (under_wine()) execlp("wine", "wine", windows_exe(), arg, static_cast<char*>(nullptr));
            else execl(YULEREEL_BINARY, YULEREEL_BINARY, arg, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Waits up to `seconds` for the show to end; true when it did.
    bool ended_within(double seconds) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    ~Show() {
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        // What the show said on stderr, for a failing test's log.
        if (::testing::Test::HasFailure()) {
            FILE* f = std::fopen(log_path.c_str(), "r");
            char line[512];
            while (f && std::fgets(line, sizeof line, f)) std::fprintf(stderr, "show: %s", line);
            if (f) std::fclose(f);
        }
        unlink(log_path.c_str());
    }
};

// The title as the window manager would read it: _NET_WM_NAME (UTF-8) first, then WM_NAME.
std::string window_name(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string s;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        s.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (!s.empty()) return s;
    XTextProperty text;
    if (XGetWMName(d, w, &text) && text.value) {
        s.assign(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return s;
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

Window find(Display* d, Window root, bool (*match)(Display*, Window, const char*), const char* what) {
    Window parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && match(d, children[i], what))
            found = children[i];
        if (!found) found = find(d, children[i], match, what);
    }
    if (children) XFree(children);
    return found;
}

Window wait_for(Display* d, bool (*match)(Display*, Window, const char*), const char* what, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (Window w = find(d, DefaultRootWindow(d), match, what)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool by_class(Display* d, Window w, const char* c) { return window_class(d, w) == c; }
// Wine names a program's windows after its executable.
const char* show_class() { return under_wine() ? "yulereel.exe" : "yulereel"; }
bool by_title(Display* d, Window w, const char* t) { return window_name(d, w) == t; }

// The show's window once it covers the screen. The window can be replaced while the renderer
// starts, so look again before each use.
Window wait_for_fullscreen_show(Display* d) {
    auto until = Clock::now() + std::chrono::duration<double>(10 * slow());
    while (Clock::now() < until) {
        if (Window w = find(d, DefaultRootWindow(d), by_class, show_class())) {
            XWindowAttributes a;
            XGetWindowAttributes(d, w, &a);
            if (a.width == 1280 && a.height == 1024) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(Display* d, int x, int y) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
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

bool is(Rgb c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; }

// The whole screen as a PPM in YULEREEL_SCREENSHOTS, for a person to look at.
void screenshot(Display* d, const char* name) {
    const char* dir = std::getenv("YULEREEL_SCREENSHOTS");
    if (!dir) return;
    XWindowAttributes a;
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return;
    std::string path = std::string(dir) + "/" + name + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }
    XDestroyImage(img);
}

// How many of a coarse grid of points inside the 4:3 picture are not the pause's gray, once
// some are or after `seconds`.
int wait_for_non_gray(Display* d, double seconds) {
    int non_gray = 0;
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (non_gray == 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int y = 40; y < 1000; y += 97)
            for (int x0 = 10; x0 < 1280; x0 += 131) non_gray += !is(pixel(d, x0, y), 128, 128, 128);
    }
    return non_gray;
}

// What the probe says under Wine about the window with this caption: its controls as
// "class<TAB>text" lines, or with "--client" its client size as "WxH".
std::string probe(const char* caption, const char* option = "") {
    const char* probe = std::getenv("YULEREEL_BOX_PROBE");
    if (!probe) return "";
    std::string cmd = std::string("wine '") + probe + "' " + option + " '" + caption + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    // Wine's console output ends lines with CR LF.
    std::string clean;
    for (char c : out)
        if (c != '\r') clean += c;
    return clean;
}

// The 1280x1024 screen shows a 4:3 picture of 1280x960, boxed by 32 black rows above and below.
// The first picture can take a moment to appear while the renderer starts.
void expect_pause_screen(Display* d) {
    auto until = Clock::now() + std::chrono::duration<double>(5 * slow());
    while (Clock::now() < until && !is(pixel(d, 640, 512), 128, 128, 128))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int y : {40, 512, 980}) {
        Rgb c = pixel(d, 640, y);
        EXPECT_TRUE(c.r == 128 && c.g == 128 && c.b == 128) << "at row " << y << ": " << c.r << "," << c.g << "," << c.b;
    }
    for (int y : {5, 1018}) {
        Rgb c = pixel(d, 640, y);
        EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0) << "at row " << y;
    }
}

}  // namespace

TEST(ShowInX, ShowsTheMidGrayPauseAndEndsOnEscape) {
    XServer x;
    ASSERT_NE(x.dpy, nullptr) << "Xvfb did not start";
    Show show(x, "hi", "");
    ASSERT_NE(wait_for_fullscreen_show(x.dpy), 0u);
    expect_pause_screen(x.dpy);
    Window w = wait_for_fullscreen_show(x.dpy);
    EXPECT_EQ(window_name(x.dpy, w), "Quillmoor yulereel");
    press(x.dpy, w, XK_Escape);
    ASSERT_TRUE(show.ended_within(8.0 * slow()));
    EXPECT_EQ(show.exit_code(), 0);
}

TEST(ShowInX, EndsWhenItsWindowIsClosed) {
    XServer x;
    ASSERT_NE(x.dpy, nullptr);
    Show show(x, "lo", "");
    ASSERT_NE(wait_for_fullscreen_show(x.dpy), 0u);
    expect_pause_screen(x.dpy);
    close_window(x.dpy, wait_for_fullscreen_show(x.dpy));
    ASSERT_TRUE(show.ended_within(8.0 * slow()));
    EXPECT_EQ(show.exit_code(), 0);
}

TEST(ShowInX, AsksForTheModeAndTakesTheAnswerFromTheKeyboard) {
    XServer x;
    ASSERT_NE(x.dpy, nullptr);
    Show show(x, nullptr, "");
    const char* caption = "do you want high res (640x480) mode ?";
    Window box = wait_for(x.dpy, by_title, caption, 10.0 * slow());
    ASSERT_NE(box, 0u) << "no mode question";
    if (std::getenv("YULEREEL_BOX_PROBE")) {
        // Windows' own message box: its text and its two buttons, Yes the default.
        std::string controls = probe(caption);
        EXPECT_NE(controls.find("Static\tif in doubt, click 'yes', and if this demo runs too slowly, quit, and say "
                                "'no' next time ;)\n"),
                  std::string::npos)
            << controls;
        EXPECT_NE(controls.find("Button\t&Yes\n"), std::string::npos) << controls;
        EXPECT_NE(controls.find("Button\t&No\n"), std::string::npos) << controls;
        screenshot(x.dpy, "mode_question");
    }
    press(x.dpy, box, XK_Return);  // Yes
    ASSERT_NE(wait_for_fullscreen_show(x.dpy), 0u);
    expect_pause_screen(x.dpy);
    screenshot(x.dpy, "pause");
    // Then the first scene draws over the gray.
    EXPECT_GT(wait_for_non_gray(x.dpy, 20 * slow()), 0) << "still the pause screen";
    screenshot(x.dpy, "first_scene");
    press(x.dpy, wait_for_fullscreen_show(x.dpy), XK_Escape);
    ASSERT_TRUE(show.ended_within(8.0 * slow()));
    EXPECT_EQ(show.exit_code(), 0);
}

TEST(ShowInX, DrawsTheModulePartAfterThePause) {
    XServer x;
    ASSERT_NE(x.dpy, nullptr);
    Show show(x, "lo", "s");
    ASSERT_NE(wait_for_fullscreen_show(x.dpy), 0u);
    expect_pause_screen(x.dpy);
    // Past the start-up work and the 2 s pause the module part draws over the gray.
    EXPECT_GT(wait_for_non_gray(x.dpy, 20 * slow()), 0) << "still the pause screen";
    press(x.dpy, wait_for_fullscreen_show(x.dpy), XK_Escape);
    ASSERT_TRUE(show.ended_within(8.0 * slow()));
    EXPECT_EQ(show.exit_code(), 0);
}

// The statistics line at the end: the X server's processor time per frame beside the show's,
// and the peak memory, both plausible.
TEST(ShowInX, TheStatisticsLineGivesTheXServersShareAndThePeakMemory) {
    if (under_wine()) GTEST_SKIP() << "neither is read on Windows";
    XServer x;
    ASSERT_NE(x.dpy, nullptr);
    setenv("YULEREEL_STATS", "1", 1);
    Show show(x, "lo", "s");
    unsetenv("YULEREEL_STATS");
    ASSERT_NE(wait_for_fullscreen_show(x.dpy), 0u);
    EXPECT_GT(wait_for_non_gray(x.dpy, 20 * slow()), 0) << "still the pause screen";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    press(x.dpy, wait_for_fullscreen_show(x.dpy), XK_Escape);
    ASSERT_TRUE(show.ended_within(8.0));
    EXPECT_EQ(show.exit_code(), 0);
    std::FILE* f = std::fopen(show.log_path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[512];
    double server_ms = -1, peak_mb = -1;
    while (std::fgets(line, sizeof line, f))
        if (const char* at = std::strstr(line, ", X server "))
            std::sscanf(at, ", X server %lf ms; peak memory %lf MB", &server_ms, &peak_mb);
    std::fclose(f);
    EXPECT_GE(server_ms, 0.0);
    EXPECT_LT(server_ms, 50.0);
    EXPECT_GT(peak_mb, 5.0);
    EXPECT_LT(peak_mb, 1000.0);
}

namespace {

bool gone_within(Display* d, bool (*match)(Display*, Window, const char*), const char* what, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (!find(d, DefaultRootWindow(d), match, what)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// A termination request while the mode question shows ends the program at once, with the box
// taken down, as Escape would end the show: it is not asked again and no error is reported.
TEST(ShowInX, ATerminationRequestDuringTheModeQuestionEndsTheProgram) {
    // A signal would reach Wine's loader, not the Windows program; Windows' own request, a close
    // message to each top-level window, is ignored by a Yes/No message box, as on Windows.
    if (under_wine()) GTEST_SKIP() << "no termination request reaches a Windows message box";
    XServer x;
    ASSERT_NE(x.dpy, nullptr);
    Show show(x, nullptr, "");
    ASSERT_NE(wait_for(x.dpy, by_title, "do you want high res (640x480) mode ?", 10.0), 0u) << "no mode question";
    kill(show.pid, SIGTERM);
    ASSERT_TRUE(show.ended_within(8.0));
    EXPECT_EQ(show.exit_code(), 0);
    EXPECT_TRUE(gone_within(x.dpy, by_title, "do you want high res (640x480) mode ?", 1.0)) << "the box stayed";
    EXPECT_EQ(find(x.dpy, DefaultRootWindow(x.dpy), by_title, "Direct Draw init failed"), 0u);
}

// SIGTERM, SIGINT and SIGHUP end a running show like Escape: in the start-up work and the pause
// (the mid-gray screen) and in the module part. The time allowed is that of the Escape tests; that
// the pause and the rest of the start-up are skipped is pinned by the run sequence's own tests.
// Under Wine the request is Windows' own instead: taskkill without /f, which sends the program's
// windows a close message, as tools and session ends do.
TEST(ShowInX, ATerminationRequestEndsARunningShowLikeEscape) {
    struct Case { int signal; bool after_the_pause; };
    std::vector<Case> cases = {
        {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}, {SIGHUP, true},
    };
    if (under_wine()) cases = {{0, false}, {0, true}};
    for (const Case& c : cases) {
        XServer x;
        ASSERT_NE(x.dpy, nullptr);
        Show show(x, "lo", "s");
        ASSERT_NE(wait_for_fullscreen_show(x.dpy), 0u);
        expect_pause_screen(x.dpy);
        if (c.after_the_pause) {
            // The module part has started once the screen is no longer all mid gray.
            auto until = Clock::now() + std::chrono::duration<double>(20 * slow());
            while (Clock::now() < until && is(pixel(x.dpy, 640, 980), 128, 128, 128))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string request = c.signal ? strsignal(c.signal) : "taskkill";
        if (c.signal) kill(show.pid, c.signal);
        else EXPECT_EQ(std::system("wine taskkill /im yulereel.exe >/dev/null 2>&1"), 0);
        EXPECT_TRUE(show.ended_within(8.0 * slow())) << request << (c.after_the_pause ? " in the module part" : "");
        EXPECT_EQ(show.exit_code(), 0) << request;
    }
}

// A display that fails to open (here no renderer can be made) puts the window back as it was
// before the error box shows, so the box is seen over the desktop, not over a black screen.
TEST(ShowInX, AFailedDisplayOpenLeavesTheDesktopToTheErrorBox) {
    for (const char* mode : {"hi", "lo"}) {
        XServer x;
        ASSERT_NE(x.dpy, nullptr);
        setenv("YULEREEL_REFUSE_RENDERER", "1", 1);
        Show show(x, mode, "");
        unsetenv("YULEREEL_REFUSE_RENDERER");
        Window box = wait_for(x.dpy, by_title, "Direct Draw init failed", 10.0);
        ASSERT_NE(box, 0u) << mode << ": no error box";
        if (under_wine()) {
            // Wine draws the frame and title bar inside the X window: ask Windows instead.
            EXPECT_EQ(probe("Quillmoor yulereel", "--client"), "320x240\n") << mode;
        } else if (Window w = find(x.dpy, DefaultRootWindow(x.dpy), by_title, "Quillmoor yulereel")) {
            XWindowAttributes a;
            XGetWindowAttributes(x.dpy, w, &a);
            EXPECT_EQ(a.width, 320) << mode;
            EXPECT_EQ(a.height, 240) << mode;
        }
        screenshot(x.dpy, (std::string("display_error_") + mode).c_str());
        press(x.dpy, box, XK_Return);
        ASSERT_TRUE(show.ended_within(5.0)) << mode;
        EXPECT_EQ(show.exit_code(), 255) << mode;
    }
}
