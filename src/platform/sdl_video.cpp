#include "platform/sdl_video.h"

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

int mode_width = 0, mode_height = 0;
std::vector<uint8_t> back_buffer;
PaletteEntry palette[256];
uint32_t palette32[256];  // `palette` in the texture's pixel format
bool palette32_stale = true;
int cursor_count = 0;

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

bool video_ready() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // The window class names the program for the window manager (X11 WM_CLASS).
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", "yulereel", 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "yulereel", 0);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "yulereel: no video: %s\n", SDL_GetError());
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

int window_create(const char* class_name, const char* title, int x, int y, int width, int height, int) {
    (void)class_name;
    if (!video_ready()) return 0;
    first_place = SDL_Rect{x, y, width, height};
    window = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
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
}

void window_destroy() {
    destroy_renderer();
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
}

int message_take(WindowMessage* out) {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return 0;
    *out = WindowMessage{WindowMessageKind::other, key_other};
    switch (e.type) {
    case SDL_QUIT:
        out->kind = WindowMessageKind::destroy;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) out->kind = WindowMessageKind::destroy;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) out->kind = WindowMessageKind::paint;
        break;
    case SDL_KEYDOWN:
        out->kind = WindowMessageKind::key_down;
        out->key = e.key.keysym.sym == SDLK_ESCAPE ? key_escape : key_other;
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        renderer_lost = true;  // rebuilt at the next lock
        break;
    default:
        break;
    }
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
    if (buttons == BoxButtons::yes_no && settings.preset_answer != BoxAnswer::failed) return settings.preset_answer;
    UINT type = buttons == BoxButtons::ok ? MB_OK | MB_ICONERROR : MB_YESNO | MB_ICONINFORMATION;
    int id = MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), type | MB_SETFOREGROUND | MB_TOPMOST);
    if (id == IDYES) return BoxAnswer::yes;
    if (id == IDNO) return BoxAnswer::no;
    if (id == IDOK) return BoxAnswer::ok;
    return BoxAnswer::failed;
}
#else
BoxAnswer message_box(const char* caption, const char* text, BoxButtons buttons) {
    if (buttons == BoxButtons::yes_no && settings.preset_answer != BoxAnswer::failed) return settings.preset_answer;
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

int cursor_show(int show) {
    cursor_count += show ? 1 : -1;
    SDL_ShowCursor(cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursor_count;
}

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

bool build_renderer() {
    destroy_renderer();
    if (settings.refuse_renderer) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    SDL_RendererInfo info;
    // OpenGL on the processor costs more than SDL's software renderer doing the same copy, unless
    // the user asked for a renderer by name.
    if (renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && SDL_GetRendererInfo(renderer, &info) == 0 &&
        gl_in_software(info)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_GetRendererInfo(renderer, &info);
    software_renderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || gl_in_software(info);
    // A processor has no vertical retrace to wait for (SDL's stand-in sleeps whole milliseconds):
    // those and renderers without vsync are paced here.
    if (software_renderer && (info.flags & SDL_RENDERER_PRESENTVSYNC)) SDL_RenderSetVSync(renderer, 0);
    self_paced = software_renderer || !(info.flags & SDL_RENDERER_PRESENTVSYNC);
    refresh_period = display_period();
    next_present = last_present = Clock::time_point{};
    quick_presents = 0;
    flip_done = Clock::time_point{};
    present_lead_source(frame_lead_ns);
    renderer_lost = false;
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

int display_open(int width, int height) {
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
    back_buffer.assign(size_t(width) * height, 0);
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
    back_buffer.clear();
    back_buffer.shrink_to_fit();
    if (window) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowResizable(window, SDL_FALSE);
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, first_place.w, first_place.h);
        SDL_SetWindowPosition(window, first_place.x, first_place.y);
    }
    mode_width = mode_height = 0;
}

int surface_lock(LockedSurface* out) {
    if (back_buffer.empty()) return 0;
    // A lost renderer is rebuilt here; while that fails the frame is dropped.
    if ((renderer_lost || !renderer) && !build_renderer()) return 0;
    *out = LockedSurface{back_buffer.data(), mode_width, mode_height, mode_width};
    return 1;
}

int surface_unlock() { return back_buffer.empty() ? 0 : 1; }

FlipResult surface_flip() {
    if (!renderer) return FlipResult::surface_lost;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    // Largest 4:3 rectangle in the output, centred; the rest stays black.
    SDL_Rect target;
    if (out_w * 3 >= out_h * 4) {
        target.h = out_h;
        target.w = out_h * 4 / 3;
    } else {
        target.w = out_w;
        target.h = out_w * 3 / 4;
    }
    target.x = (out_w - target.w) / 2;
    target.y = (out_h - target.h) / 2;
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
    frame_scale(&scaler, back_buffer.data(), mode_width, palette32, static_cast<uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(texture);

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (software_renderer) {
        // Only the bars around the picture: a whole clear is a pass over the screen for nothing.
        SDL_Rect bars[2];
        if (target.x > 0) {
            bars[0] = {0, 0, target.x, out_h};
            bars[1] = {target.x + target.w, 0, out_w - target.x - target.w, out_h};
        } else {
            bars[0] = {0, 0, out_w, target.y};
            bars[1] = {0, target.y + target.h, out_w, out_h - target.y - target.h};
        }
        SDL_RenderFillRects(renderer, bars, 2);
    } else {
        SDL_RenderClear(renderer);
    }
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    Clock::time_point presented = Clock::now();
    if (flip_done != Clock::time_point{} && presented - flip_done < 4 * refresh_period)
        frame_work += (presented - flip_done - frame_work) / 8;
    pace();
    flip_done = Clock::now();
    return FlipResult::ok;
}

void surface_restore() { renderer_lost = true; }

int palette_set(const PaletteEntry* entries) {
    if (back_buffer.empty()) return 0;
    std::memcpy(palette, entries, sizeof palette);
    palette32_stale = true;
    return 1;
}

const VideoBackend sdl_backend = {
    "sdl",        window_create, window_destroy, message_take,   message_box,    cursor_show,
    cursor_move,  ticks_ms,      sleep_ms,       display_open,   display_close,  surface_lock,
    surface_unlock, surface_flip, surface_restore, palette_set,
};

}  // namespace

void sdl_video_use(const SdlVideoSettings& s) {
    settings = s;
    video = &sdl_backend;
}

void sdl_video_quit() {
    window_destroy();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
