// The recording chain's own offset: flashes the whole X screen white and plays a click into the
// default sound server at the same instant, `count` times at irregular intervals, so a recording
// of screen and sound shows what the chain itself adds between the two. The click is written
// first; the server's latency then says when it will be played, and the flash is drawn then.
// Usage: yulereel-sync-stimulus COUNT
#include <X11/Xlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int rate = 44100;
const int block = 88;  // 2 ms: what each write adds
const int click_frames = 220;

int64_t now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 20;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "sync-stimulus: no X display\n");
        return 1;
    }
    int screen = DefaultScreen(dpy);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(dpy, screen);
    Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(DisplayWidth(dpy, screen)),
                             unsigned(DisplayHeight(dpy, screen)), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, w);
    GC white = XCreateGC(dpy, w, 0, nullptr);
    XSetForeground(dpy, white, WhitePixel(dpy, screen));
    GC black = XCreateGC(dpy, w, 0, nullptr);
    XSetForeground(dpy, black, BlackPixel(dpy, screen));
    XSync(dpy, False);

    pa_sample_spec format = {PA_SAMPLE_S16NE, rate, 2};
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(rate / 25 * 4);  // 40 ms
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(block * 4);
    attr.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "yulereel-sync-stimulus", PA_STREAM_PLAYBACK, nullptr, "click", &format,
                                   nullptr, &attr, &error);
    if (!out) {
        std::fprintf(stderr, "sync-stimulus: no sound server: %s\n", pa_strerror(error));
        return 1;
    }
    std::vector<int16_t> silence(2 * block, 0), click(2 * click_frames, 20000);
    // A second of silence first, so the recording has settled; then a click every 300 to 500 ms
    // (irregular, so the flashes fall at every phase of the grabber's frames).
    uint32_t seed = 12345;
    int64_t next_click = now_us() + 1000000;
    int64_t flash_off = -1;
    for (int done = 0; done < count;) {
        int64_t now = now_us();
        if (flash_off >= 0 && now >= flash_off) {
            XFillRectangle(dpy, w, black, 0, 0, unsigned(DisplayWidth(dpy, screen)), unsigned(DisplayHeight(dpy, screen)));
            XSync(dpy, False);
            flash_off = -1;
        }
        if (now < next_click) {
            if (pa_simple_write(out, silence.data(), silence.size() * 2, &error) < 0) return 1;
            continue;
        }
        if (pa_simple_write(out, click.data(), click.size() * 2, &error) < 0) return 1;
        pa_usec_t latency = pa_simple_get_latency(out, &error);
        // The click's first frame is played when everything before it has been.
        int64_t heard = now_us() + int64_t(latency) - int64_t(click_frames) * 1000000 / rate;
        while (now_us() < heard) {
            timespec t{0, 200000};
            nanosleep(&t, nullptr);
        }
        XFillRectangle(dpy, w, white, 0, 0, unsigned(DisplayWidth(dpy, screen)), unsigned(DisplayHeight(dpy, screen)));
        XSync(dpy, False);
        flash_off = now_us() + 100000;
        seed = seed * 1103515245 + 12345;
        next_click = now_us() + 300000 + int64_t(seed >> 16) % 200000;
        ++done;
    }
    for (int i = 0; i < 250; ++i) pa_simple_write(out, silence.data(), silence.size() * 2, &error);
    pa_simple_drain(out, &error);
    pa_simple_free(out);
    XCloseDisplay(dpy);
    return 0;
}
