#include "backends/sdl/sdl_video.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include "platform/termination.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_scale.h"
#include "platform/present_lead.h"
#include "platform/video_device.h"

#if defined(__linux__)
#include <unistd.h>
#endif

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN  // SDL_opengl.h defines it already
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

SdlVideoSettings settings;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
// The frame after our own pass: at the picture's final size where the renderer draws in
// software, else a whole multiple of the mode that the GPU takes the last bit to the output.
SDL_Texture* texture = nullptr;
SDL_PixelFormat* texture_format = nullptr;
int texture_width = 0, texture_height = 0;
bool software_renderer = false;
bool renderer_lost = false;
FrameScaler scaler;

// Where SDL would draw on the processor anyway and no renderer is named, the picture goes straight
// into the window's own surface (on X11 a shared-memory image): no texture, no copy by SDL. The
// bars are filled and the whole window sent only when the surface is new or was exposed; else
// only the picture's rectangle, and nothing at all when frame and palette are as last shown.
bool window_surface = false;
SDL_Surface* shown_surface = nullptr;
int shown_w = 0, shown_h = 0;
SDL_Rect shown_target = {0, 0, 0, 0};
bool surface_stale = true;  // bars to fill, whole window to send
std::vector<uint8_t> shown_frame;
PaletteEntry shown_palette[256];

int mode_width = 0, mode_height = 0;
// The frame being presented and its palette: the front end's back buffer (rows mode_width
// apart) and palette in force.
const uint8_t* back_buffer = nullptr;
const PaletteEntry* palette = nullptr;
size_t frame_bytes() { return size_t(mode_width) * mode_height; }
uint32_t palette32[256];  // `palette` in the texture's pixel format
bool palette32_stale = true;
// The window's last position that the window system reported.
SDL_Point placed_at = {0, 0};
bool placed = false;

// Pacing where presentation does not wait for the display itself.
bool self_paced = false;
Clock::duration refresh_period = std::chrono::microseconds(16667);
Clock::time_point next_present{};
Clock::time_point last_present{};
int quick_presents = 0;
// When the last flip returned (the next frame starts being drawn), and how long a frame takes
// from there until its present returns, for the sound clocks' lead (present_lead.h).
Clock::time_point flip_done{};
Clock::duration frame_work{};
int64_t frame_lead_ns();

// SDL's drivers that show nothing: without a display SDL falls back to one of them, and the
// whole show would play unseen. Drawing into memory is YULEREEL_VIDEO=offscreen's, our own.
bool shows_nothing(const char* driver) {
    return driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
                      !std::strcmp(driver, "evdev"));
}

bool video_failed = false;  // said once; the box and the window each ask again

bool video_ready() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (video_failed) return false;
    // The window class names the program for the window manager (X11 WM_CLASS).
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", "yulereel", 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "yulereel", 0);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "yulereel: no video: %s\n", SDL_GetError());
        video_failed = true;
        return false;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); shows_nothing(driver)) {
        std::fprintf(stderr, "yulereel: no video: no display to show on (SDL offers only its '%s' driver)\n", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_failed = true;
        return false;
    }
    // SDL's software renderer draws into the window's surface, which SDL otherwise puts on the
    // screen through OpenGL: without a GPU that is Mesa drawing the whole screen again on the
    // processor. X11's shared-memory image is far cheaper. (The environment variable wins.)
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && !std::strcmp(driver, "x11"))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return true;
}

SDL_Rect first_place;  // where the window was made, to go back to when the display closes

// Seen as SDL queues them, whichever messages the show takes: the surface must be drawn whole again.
int watch_window(void*, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT) return 1;
    if (e->window.event == SDL_WINDOWEVENT_MOVED) {
        // Where the window really is: SDL answers the display's origin for a full-screen one.
        placed_at = SDL_Point{e->window.data1, e->window.data2};
        placed = true;
    }
    if (e->window.event == SDL_WINDOWEVENT_EXPOSED || e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
        e->window.event == SDL_WINDOWEVENT_SHOWN || e->window.event == SDL_WINDOWEVENT_RESTORED ||
        e->window.event == SDL_WINDOWEVENT_MOVED)
        surface_stale = true;
    return 1;
}

int window_create(const char* title, int x, int y, int width, int height) {
    if (!video_ready()) return 0;
    first_place = SDL_Rect{x, y, width, height};
    window = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) SDL_AddEventWatch(watch_window, nullptr);
    return window ? 1 : 0;
}

void destroy_texture() {
    if (texture) SDL_DestroyTexture(texture);
    if (texture_format) SDL_FreeFormat(texture_format);
    texture = nullptr;
    texture_format = nullptr;
    texture_width = texture_height = 0;
}

void destroy_renderer() {
    destroy_texture();
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    window_surface = false;
    shown_surface = nullptr;
    shown_frame.clear();
    shown_frame.shrink_to_fit();
}

void window_destroy() {
    destroy_renderer();
    if (window) {
        SDL_DelEventWatch(watch_window, nullptr);
        SDL_DestroyWindow(window);
    }
    window = nullptr;
}

// The message an event is to the show; 0 for the events it does not react to.
int translate(const SDL_Event& e, WindowMessage* out) {
    *out = WindowMessage{WindowMessageKind::other, key_other};
    switch (e.type) {
    case SDL_QUIT:
        out->kind = WindowMessageKind::destroy;
        return 1;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) out->kind = WindowMessageKind::destroy;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) out->kind = WindowMessageKind::paint;
        return out->kind != WindowMessageKind::other;
    case SDL_KEYDOWN:
        out->kind = WindowMessageKind::key_down;
        out->key = e.key.keysym.sym == SDLK_ESCAPE ? key_escape : key_other;
        return 1;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        renderer_lost = true;  // rebuilt at the next lock
        return 0;
    default:
        return 0;
    }
}

// The show takes one message a frame, but X11 sends every mouse move as an event of its own:
// events the show ignores come back as kind none, however many wait, so the front end takes the
// next one that matters (Escape, a close) this frame and the order of those is kept. The queue is
// filled from the window system once a take: at its first call, after an answer that was a
// message or that nothing was left.
bool pump_due = true;

int poll(WindowMessage* out) {
    SDL_Event e;
    if (pump_due) SDL_PumpEvents();
    pump_due = false;
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) {
        pump_due = true;
        return 0;
    }
    if (!translate(e, out)) {
        out->kind = WindowMessageKind::none;
        return 1;
    }
    pump_due = true;
    return 1;
}

#ifdef _WIN32
std::wstring wide(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring s(n > 0 ? size_t(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, s.data(), n);
    s.resize(s.size() - 1);
    return s;
}

// Windows' own message box, the one its users know; it needs no video subsystem.
BoxAnswer message_box(const char* caption, const char* text, BoxButtons buttons) {
    UINT type = buttons == BoxButtons::ok ? MB_OK | MB_ICONERROR : MB_YESNO | MB_ICONINFORMATION;
    int id = MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), type | MB_SETFOREGROUND | MB_TOPMOST);
    if (id == IDYES) return BoxAnswer::yes;
    if (id == IDNO) return BoxAnswer::no;
    if (id == IDOK) return BoxAnswer::ok;
    return BoxAnswer::failed;
}
#else
BoxAnswer message_box(const char* caption, const char* text, BoxButtons buttons) {
    const SDL_MessageBoxButtonData yes_no[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "OK"},
    };
    SDL_MessageBoxData box = {};
    box.flags = buttons == BoxButtons::ok ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;  // no owner, so the box shows even without the show's window
    box.title = caption;
    box.message = text;
    box.numbuttons = buttons == BoxButtons::ok ? 1 : 2;
    box.buttons = buttons == BoxButtons::ok ? ok : yes_no;
    int id = -1;
    if (!video_ready()) return BoxAnswer::failed;
    // On X11 SDL shows the box from a child process; a termination request kills that child.
    termination_box_begin();
    int shown = SDL_ShowMessageBox(&box, &id);
    termination_box_end();
    if (shown != 0) {
        if (!termination_requested()) std::fprintf(stderr, "yulereel: message box: %s\n", SDL_GetError());
        return BoxAnswer::failed;
    }
    if (id == 1) return BoxAnswer::yes;
    if (id == 0) return BoxAnswer::no;
    if (id == 2) return BoxAnswer::ok;
    return BoxAnswer::failed;  // closed without a button
}
#endif

void cursor_visible(int visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void cursor_move(int x, int y) {
    if (!window) return;
    // The show parks the cursor in display pixels; the window may be scaled.
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (mode_width > 0) {
        x = x * w / mode_width;
        y = y * h / mode_height;
    }
    SDL_WarpMouseInWindow(window, std::min(x, w - 1), std::min(y, h - 1));
}

uint32_t ticks_ms() { return SDL_GetTicks(); }
// Cut short by a termination request, so the show can end at once.
void sleep_ms(uint32_t ms) {
    for (uint32_t start = SDL_GetTicks(); !termination_requested();) {
        uint32_t slept = SDL_GetTicks() - start;
        if (slept >= ms) break;
        SDL_Delay(std::min<uint32_t>(ms - slept, 10));
    }
}

// OpenGL drawn by the processor (Mesa's llvmpipe, softpipe, swrast): as costly as SDL's own
// software renderer, so it gets the same path.
bool gl_in_software(const SDL_RendererInfo& info) {
    if (std::strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = get_string ? get_string(GL_RENDERER) : nullptr;
    if (!name) return false;
    const char* n = reinterpret_cast<const char*>(name);
    return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "Software Rasterizer") ||
           std::strstr(n, "swrast");
}

Clock::duration display_period() {
    SDL_DisplayMode mode;
    int hz = 0;
    if (SDL_GetDesktopDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window)), &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0) hz = 60;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

// An empty SDL_RENDER_DRIVER names no renderer.
bool renderer_named() {
    const char* name = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return name && *name;
}

// Whether the machine may have a GPU for OpenGL to use. Without one Mesa draws on the processor,
// and making its renderer only to find that out costs a few hundred milliseconds and tens of
// megabytes; with one (or where we cannot tell) the renderer is made and asked.
bool may_have_gpu() {
#if defined(__linux__)
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0;
#else
    return true;
#endif
}

// Straight into the window's surface where its pixels are 32-bit with a byte a channel.
bool use_window_surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Amask & 0x00FFFFFFu ||
        (surface->format->Rmask | surface->format->Gmask | surface->format->Bmask) == 0)
        return false;
    window_surface = true;
    software_renderer = true;
    self_paced = true;
    shown_surface = nullptr;
    surface_stale = true;
    return true;
}

bool build_renderer() {
    destroy_renderer();
    if (settings.refuse_renderer) return false;
    const bool named = renderer_named();
    refresh_period = display_period();
    next_present = last_present = Clock::time_point{};
    quick_presents = 0;
    flip_done = Clock::time_point{};
    present_lead_source(frame_lead_ns);
    renderer_lost = false;
    if (!named && !may_have_gpu() && use_window_surface()) return true;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    SDL_RendererInfo info;
    // OpenGL on the processor costs more than drawing into the window's surface, unless the user
    // asked for a renderer by name.
    if (!named && (!renderer || (SDL_GetRendererInfo(renderer, &info) == 0 && gl_in_software(info)))) {
        if (renderer) SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        if (use_window_surface()) return true;
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_GetRendererInfo(renderer, &info);
    software_renderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || gl_in_software(info);
    // A processor has no vertical retrace to wait for (SDL's stand-in sleeps whole milliseconds):
    // those and renderers without vsync are paced here.
    if (software_renderer && (info.flags & SDL_RENDERER_PRESENTVSYNC)) SDL_RenderSetVSync(renderer, 0);
    self_paced = software_renderer || !(info.flags & SDL_RENDERER_PRESENTVSYNC);
    return true;
}

// The texture for a picture of target_w x target_h, made anew only when its size changes.
bool prepare_texture(int target_w, int target_h) {
    int w = mode_width, h = mode_height;
    if (target_w >= mode_width && target_h >= mode_height) {
        if (software_renderer) {
            w = target_w;
            h = target_h;
        } else {
            // Crisp pixels on a GPU: nearest to the first whole multiple at least the target's
            // size, then linear filtering takes it the last bit down.
            int factor = std::max((target_w + mode_width - 1) / mode_width, (target_h + mode_height - 1) / mode_height);
            w = mode_width * factor;
            h = mode_height * factor;
        }
    }
    if (texture && w == texture_width && h == texture_height) return true;
    destroy_texture();
    // Software renderers copy fastest from a texture in the window's own format.
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    Uint32 window_format = SDL_GetWindowPixelFormat(window);
    if (software_renderer && SDL_PIXELTYPE(window_format) == SDL_PIXELTYPE_PACKED32 &&
        SDL_PIXELLAYOUT(window_format) == SDL_PACKEDLAYOUT_8888)
        format = window_format;
    texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture) return false;
    texture_format = SDL_AllocFormat(format);
    if (!texture_format) {
        destroy_texture();
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, w == target_w && h == target_h ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    texture_width = w;
    texture_height = h;
    frame_scaler_setup(&scaler, mode_width, mode_height, w, h);
    palette32_stale = true;
    return true;
}

// After a present that went through the window's GDI surface (SDL's framebuffer, or a renderer
// on the processor). Wine sends such drawing to the X server only once the program finds no
// message waiting, which for the show comes after the pacing sleep, a frame later: looking at the
// queue now sends the picture at once. On Windows itself it is a look at the queue; what it finds
// waits in SDL's queue for poll, in order.
void send_drawing() {
#ifdef _WIN32
    SDL_PumpEvents();
#endif
}

// Waits out the rest of the display's period, where nothing else waits. A renderer that says it
// waits but keeps presenting in well under a period is paced too.
void pace() {
    Clock::time_point now = Clock::now();
    if (!self_paced) {
        bool quick = last_present != Clock::time_point{} && now - last_present < refresh_period / 2;
        quick_presents = quick ? quick_presents + 1 : 0;
        last_present = now;
        if (quick_presents < 30) return;
        self_paced = true;
    }
    // Deadlines a period apart: a frame a little late is caught up by the next, so the average
    // is the display's rate; after a long stall (the start-up pause) they start again from now.
    next_present += refresh_period;
    if (next_present < now - refresh_period) next_present = now;
    if (next_present > now) std::this_thread::sleep_until(next_present);
}

// After a present: how long the frame took from the last flip's return to its present, then the
// pacing, then the time the next frame starts being drawn.
void presented_then_pace(Clock::time_point presented = Clock::now()) {
    if (flip_done != Clock::time_point{} && presented - flip_done < 4 * refresh_period)
        frame_work += (presented - flip_done - frame_work) / 8;
    pace();
    flip_done = Clock::now();
}

// From now to the middle of the span the frame being drawn will be on screen: where the show
// paces, it appears when its present returns; where the display paces, at the retrace after.
int64_t frame_lead_ns() {
    Clock::time_point now = Clock::now();
    Clock::time_point shown = now + frame_work;
    if (flip_done != Clock::time_point{} && now - flip_done < 2 * refresh_period) {
        if (self_paced) {
            shown = std::max(flip_done + frame_work, now);
        } else {
            shown = flip_done + refresh_period;
            while (shown < now) shown += refresh_period;
        }
    }
    Clock::duration lead = std::clamp<Clock::duration>(shown + refresh_period / 2 - now, {}, 2 * refresh_period);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(lead).count();
}

void display_close();

int display_open(int width, int height, int*) {
    if (!window) return 0;
    mode_width = width;
    mode_height = height;
    if (settings.windowed) {
        SDL_DisplayMode desktop;
        int scale = 2;
        if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &desktop) == 0)
            scale = std::max(1, std::min((desktop.w * 3 / 4) / 640, (desktop.h * 3 / 4) / 480)) * (640 / width);
        SDL_SetWindowResizable(window, SDL_TRUE);
        SDL_SetWindowSize(window, width * scale, height * scale);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        // Cover the desktop first: on a bare X server no window manager does it for us.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0) {
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        }
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            display_close();
            return 0;
        }
    }
    if (!build_renderer()) {
        std::fprintf(stderr, "yulereel: no renderer: %s\n", settings.refuse_renderer ? "refused" : SDL_GetError());
        // The error box comes next: it must show over the desktop, not over a black window.
        display_close();
        return 0;
    }
    return 1;
}

// Also after a failed open: the window goes back to how it was made.
void display_close() {
    present_lead_source(nullptr);
    destroy_renderer();
    if (window) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowResizable(window, SDL_FALSE);
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, first_place.w, first_place.h);
        SDL_SetWindowPosition(window, first_place.x, first_place.y);
    }
    mode_width = mode_height = 0;
}

// A lost renderer is rebuilt before a frame is drawn; while that fails the frame is dropped.
int frame_begin() { return (renderer_lost || (!renderer && !window_surface)) && !build_renderer() ? 0 : 1; }

// The part of the output that the screen shows. Full screen that is all of it; but a window
// manager that cannot make a window full screen (twm) frames it and pushes part of it off the
// screen, and the picture then goes where it is seen.
SDL_Rect on_screen_part(int out_w, int out_h) {
    SDL_Rect all = {0, 0, out_w, out_h};
    SDL_Rect place = {placed_at.x, placed_at.y, 0, 0}, screen;
    SDL_GetWindowSize(window, &place.w, &place.h);
    if (settings.windowed || !placed || place.w <= 0 || place.h <= 0 ||
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) != 0)
        return all;
    SDL_Rect seen;
    if (!SDL_IntersectRect(&place, &screen, &seen) || SDL_RectEquals(&seen, &place)) return all;
    // Window coordinates to output pixels (they differ on a high-DPI screen).
    return SDL_Rect{(seen.x - place.x) * out_w / place.w, (seen.y - place.y) * out_h / place.h,
                    seen.w * out_w / place.w, seen.h * out_h / place.h};
}

// Largest 4:3 rectangle in the part of the output that is on the screen, centred there; the
// rest stays black.
SDL_Rect picture_in(int out_w, int out_h) {
    SDL_Rect seen = on_screen_part(out_w, out_h);
    SDL_Rect target;
    if (seen.w * 3 >= seen.h * 4) {
        target.h = seen.h;
        target.w = seen.h * 4 / 3;
    } else {
        target.w = seen.w;
        target.h = seen.w * 3 / 4;
    }
    target.x = seen.x + (seen.w - target.w) / 2;
    target.y = seen.y + (seen.h - target.h) / 2;
    return target;
}

FlipResult window_surface_flip() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) {
        renderer_lost = true;
        return FlipResult::surface_lost;
    }
    const SDL_Rect target = picture_in(surface->w, surface->h);
    if (target.w <= 0 || target.h <= 0) {
        pace();
        return FlipResult::ok;
    }
    // A new surface, or the picture moved within it (a window manager placing the window).
    if (surface != shown_surface || surface->w != shown_w || surface->h != shown_h ||
        !SDL_RectEquals(&target, &shown_target)) {
        surface_stale = true;
        palette32_stale = true;
        shown_surface = surface;
        shown_w = surface->w;
        shown_h = surface->h;
        shown_target = target;
        if (target.w >= mode_width && target.h >= mode_height)
            frame_scaler_setup(&scaler, mode_width, mode_height, target.w, target.h);
    }
    // The source rows that changed since the last present; all of them after a new palette.
    int first = 0, last = mode_height - 1;
    if (!surface_stale && !palette32_stale && shown_frame.size() == frame_bytes() &&
        std::memcmp(shown_palette, palette, sizeof shown_palette) == 0) {
        const size_t pitch = size_t(mode_width);
        while (first <= last && !std::memcmp(&shown_frame[size_t(first) * pitch], &back_buffer[size_t(first) * pitch], pitch))
            ++first;
        while (last >= first && !std::memcmp(&shown_frame[size_t(last) * pitch], &back_buffer[size_t(last) * pitch], pitch))
            --last;
        if (first > last) {  // the picture as last shown: nothing to tell the X server
            pace();
            return FlipResult::ok;
        }
    }
    if (palette32_stale) {
        for (int i = 0; i < 256; ++i)
            palette32[i] = SDL_MapRGBA(surface->format, palette[i].red, palette[i].green, palette[i].blue, 255);
        palette32_stale = false;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        renderer_lost = true;
        return FlipResult::surface_lost;
    }
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
    const bool stale = surface_stale;
    if (stale) SDL_memset(pixels, 0, size_t(surface->pitch) * size_t(surface->h));
    uint8_t* corner = pixels + size_t(target.y) * size_t(surface->pitch) + size_t(target.x) * 4;
    // Whole rows of the window go to the X server: a part of a row costs it more than the row.
    SDL_Rect sent{0, target.y, surface->w, target.h};
    if (target.w >= mode_width && target.h >= mode_height) {
        int from = 0, to = 0;
        frame_scaler_rows_of(&scaler, first, last, &from, &to);
        frame_scale_rows(&scaler, back_buffer, mode_width, palette32, corner, surface->pitch, from, to);
        sent.y = target.y + from;
        sent.h = to - from;
    } else {  // a window dragged smaller than the frame: nearest sampling down
        for (int y = 0; y < target.h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(corner + size_t(y) * size_t(surface->pitch));
            const uint8_t* src = back_buffer + size_t(y * mode_height / target.h) * size_t(mode_width);
            for (int x = 0; x < target.w; ++x) row[x] = palette32[src[x * mode_width / target.w]];
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    if (SDL_UpdateWindowSurfaceRects(window, stale ? &whole : &sent, 1) != 0) {
        renderer_lost = true;
        return FlipResult::surface_lost;
    }
    surface_stale = false;
    send_drawing();
    Clock::time_point presented = Clock::now();
    shown_frame.assign(back_buffer, back_buffer + frame_bytes());
    std::memcpy(shown_palette, palette, sizeof shown_palette);
    presented_then_pace(presented);
    return FlipResult::ok;
}

FlipResult present(const VideoFrame& frame) {
    back_buffer = frame.pixels;
    palette = frame.palette;
    if (window_surface) return window_surface_flip();
    if (!renderer) return FlipResult::surface_lost;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    const SDL_Rect target = picture_in(out_w, out_h);
    if (target.w <= 0 || target.h <= 0) {  // minimised to nothing: still one frame a period
        if (self_paced) pace();
        else std::this_thread::sleep_for(refresh_period);
        return FlipResult::ok;
    }
    if (!prepare_texture(target.w, target.h)) {
        renderer_lost = true;
        return FlipResult::surface_lost;
    }
    if (palette32_stale) {
        for (int i = 0; i < 256; ++i)
            palette32[i] = SDL_MapRGBA(texture_format, palette[i].red, palette[i].green, palette[i].blue, 255);
        palette32_stale = false;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        renderer_lost = true;
        return FlipResult::surface_lost;
    }
    frame_scale(&scaler, back_buffer, mode_width, palette32, static_cast<uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(texture);

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (software_renderer) {
        // Only the bars around the picture: a whole clear is a pass over the screen for nothing.
        const SDL_Rect bars[4] = {
            {0, 0, out_w, target.y},
            {0, target.y + target.h, out_w, out_h - target.y - target.h},
            {0, target.y, target.x, target.h},
            {target.x + target.w, target.y, out_w - target.x - target.w, target.h},
        };
        SDL_RenderFillRects(renderer, bars, 4);
    } else {
        SDL_RenderClear(renderer);
    }
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    if (software_renderer) send_drawing();
    presented_then_pace();
    return FlipResult::ok;
}

void restore() { renderer_lost = true; }

int palette_changed(const PaletteEntry*) {
    palette32_stale = true;
    return 1;
}

const VideoDevice sdl_device = {
    .name = "sdl",
    .window_open = window_create,
    .window_close = window_destroy,
    .poll = poll,
    .message_box = message_box,
    .cursor_visible = cursor_visible,
    .cursor_move = cursor_move,
    .ticks_ms = ticks_ms,
    .sleep_ms = sleep_ms,
    .display_open = display_open,
    .display_close = display_close,
    .frame_begin = frame_begin,
    .palette_changed = palette_changed,
    .present = present,
    .restore = restore,
};

}  // namespace

// From a fresh state, as after sdl_video_quit: video is tried again, the queue filled afresh.
void sdl_video_use(const SdlVideoSettings& s) {
    settings = s;
    video_failed = false;
    pump_due = true;
    placed = false;
    video_front_use(&sdl_device, s.preset_answer);
}

void sdl_video_quit() {
    window_destroy();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
