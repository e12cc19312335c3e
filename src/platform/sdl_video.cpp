#include "platform/sdl_video.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

SdlVideoSettings settings;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* frame_texture = nullptr;    // mode size, nearest
SDL_Texture* upscale_texture = nullptr;  // integer multiple of the mode, linear when scaled down
int upscale_factor = 0;
bool render_targets = false;
bool renderer_lost = false;

int mode_width = 0, mode_height = 0;
std::vector<uint8_t> back_buffer;
uint32_t palette32[256];
int cursor_count = 0;

bool video_ready() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // The window class names the program for the window manager (X11 WM_CLASS).
    setenv("SDL_VIDEO_X11_WMCLASS", "yulereel", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "yulereel", 0);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "yulereel: no video: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

int window_create(const char* class_name, const char* title, int x, int y, int width, int height, int) {
    (void)class_name;
    if (!video_ready()) return 0;
    window = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    return window ? 1 : 0;
}

void destroy_renderer() {
    if (upscale_texture) SDL_DestroyTexture(upscale_texture);
    if (frame_texture) SDL_DestroyTexture(frame_texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    upscale_texture = nullptr;
    frame_texture = nullptr;
    renderer = nullptr;
    upscale_factor = 0;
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
    if (!video_ready() || SDL_ShowMessageBox(&box, &id) != 0) return BoxAnswer::failed;
    if (id == 1) return BoxAnswer::yes;
    if (id == 0) return BoxAnswer::no;
    if (id == 2) return BoxAnswer::ok;
    return BoxAnswer::failed;  // closed without a button
}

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
void sleep_ms(uint32_t ms) { SDL_Delay(ms); }

bool build_renderer() {
    destroy_renderer();
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    render_targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    frame_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, mode_width,
                                      mode_height);
    renderer_lost = false;
    return frame_texture != nullptr;
}

// Crisp pixels at any size: blow the frame up by a whole factor with nearest sampling, then let
// linear filtering take it the last bit down to the output rectangle.
SDL_Texture* scaled_source(const SDL_Rect& target) {
    if (!render_targets) return frame_texture;
    int factor = std::max(1, std::min((target.w + mode_width - 1) / mode_width, (target.h + mode_height - 1) / mode_height));
    if (factor == 1) return frame_texture;
    if (factor != upscale_factor) {
        if (upscale_texture) SDL_DestroyTexture(upscale_texture);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        upscale_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                            mode_width * factor, mode_height * factor);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        upscale_factor = upscale_texture ? factor : 0;
        if (!upscale_texture) return frame_texture;
    }
    SDL_SetRenderTarget(renderer, upscale_texture);
    SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return upscale_texture;
}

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
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return 0;
    }
    back_buffer.assign(size_t(width) * height, 0);
    if (!build_renderer()) return 0;
    return 1;
}

void display_close() {
    destroy_renderer();
    back_buffer.clear();
    back_buffer.shrink_to_fit();
    if (window && !settings.windowed) SDL_SetWindowFullscreen(window, 0);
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
    if (!renderer || !frame_texture) return FlipResult::surface_lost;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_texture, nullptr, &pixels, &pitch) != 0) {
        renderer_lost = true;
        return FlipResult::surface_lost;
    }
    for (int y = 0; y < mode_height; ++y) {
        const uint8_t* src = back_buffer.data() + size_t(y) * mode_width;
        uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * pitch);
        for (int x = 0; x < mode_width; ++x) dst[x] = palette32[src[x]];
    }
    SDL_UnlockTexture(frame_texture);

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
    SDL_Texture* source = scaled_source(target);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, source, nullptr, &target);
    SDL_RenderPresent(renderer);
    return FlipResult::ok;
}

void surface_restore() { renderer_lost = true; }

int palette_set(const PaletteEntry* entries) {
    if (back_buffer.empty()) return 0;
    for (int i = 0; i < 256; ++i)
        palette32[i] = 0xFF000000u | uint32_t(entries[i].red) << 16 | uint32_t(entries[i].green) << 8 | entries[i].blue;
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
