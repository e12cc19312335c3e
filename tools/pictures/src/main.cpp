// Generates the show's pictures as indexed PNGs; with --preview also renders frames that
// place them the way the show does.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dance_path.h"
#include "pictures.h"

namespace {

struct Size { int w, h; Pal pal; bool keyed; };

// Sizes and palettes the show expects for each table index.
const Size picture_sizes[32] = {
    {640, 166, Pal::ramp, true},  {640, 166, Pal::ramp, true},  {73, 99, Pal::ramp, true},
    {73, 99, Pal::ramp, true},    {73, 99, Pal::ramp, true},    {73, 99, Pal::ramp, true},
    {73, 99, Pal::ramp, true},    {339, 203, Pal::gray, false}, {277, 31, Pal::module, true},
    {320, 240, Pal::module, true}, {320, 240, Pal::module, true}, {277, 31, Pal::gray, false},
    {277, 31, Pal::module, true}, {640, 480, Pal::gray, true},  {104, 166, Pal::module, true},
    {234, 198, Pal::module, true}, {30, 62, Pal::module, true},  {36, 62, Pal::module, true},
    {36, 62, Pal::module, true},  {30, 62, Pal::module, true},  {36, 62, Pal::module, true},
    {36, 62, Pal::module, true},  {32, 30, Pal::module, true},  {20, 36, Pal::module, true},
    {18, 18, Pal::module, true},  {20, 20, Pal::module, true},  {18, 22, Pal::module, true},
    {32, 30, Pal::module, true},  {20, 36, Pal::module, true},  {18, 18, Pal::module, true},
    {20, 20, Pal::module, true},  {18, 22, Pal::module, true},
};

const char *pal_name(Pal p) { return p == Pal::gray ? "gray" : p == Pal::ramp ? "ramp" : "module"; }

bool check(const Picture &p) {
    const Size &s = picture_sizes[p.index];
    bool ok = true;
    if (p.w != s.w || p.h != s.h || p.pal != s.pal || p.px.size() != size_t(p.w) * p.h) {
        fprintf(stderr, "picture %d: wrong size or palette\n", p.index);
        ok = false;
    }
    for (uint8_t c : p.px) {
        if (p.pal == Pal::module && c >= 128 && c != 255) {
            fprintf(stderr, "picture %d: index %d outside the colour ramps\n", p.index, c);
            ok = false;
            break;
        }
        if (!s.keyed && c == 255) {
            fprintf(stderr, "picture %d: holds 255 although drawn unkeyed\n", p.index);
            ok = false;
            break;
        }
    }
    return ok;
}

std::string summary(const Picture &p) {
    std::set<int> used(p.px.begin(), p.px.end());
    // Compress the used indices into ranges.
    std::string out;
    int start = -1, prev = -2;
    auto flush = [&]() {
        if (start < 0) return;
        char buf[32];
        if (start == prev) snprintf(buf, sizeof buf, "%d", start);
        else snprintf(buf, sizeof buf, "%d-%d", start, prev);
        if (!out.empty()) out += ",";
        out += buf;
    };
    for (int u : used) {
        if (u != prev + 1) {
            flush();
            start = u;
        }
        prev = u;
    }
    flush();
    size_t keys = 0;
    for (uint8_t c : p.px) keys += c == 255;
    char head[96];
    snprintf(head, sizeof head, "%02d %-10s %3dx%-3d %-6s key %5.1f%%  ", p.index, p.name.c_str(), p.w,
             p.h, pal_name(p.pal), 100.0 * double(keys) / double(p.px.size()));
    return head + out;
}

} // namespace

int main(int argc, char **argv) {
    std::string out_dir, preview_dir, dance_dir;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--preview") && i + 1 < argc) preview_dir = argv[++i];
        else if (!strcmp(argv[i], "--dance") && i + 1 < argc) dance_dir = argv[++i];
        else out_dir = argv[i];
    }
    if (out_dir.empty() || dance_dir.empty()) {
        fprintf(stderr, "usage: make_pictures OUT_DIR --dance TRACK_DIR [--preview DIR]\n");
        return 2;
    }
    // The backdrop keeps the dancing figure's path dark and free of the key.
    DancePath path;
    if (!load_dance_path(dance_dir, path)) return 1;
    std::vector<Picture> all;
    for (auto *make : {make_cloud_pictures, make_gray_pictures, make_card_pictures, make_sprite_pictures})
        for (Picture &p : make()) all.push_back(std::move(p));
    std::map<int, Picture *> by_index;
    for (Picture &p : all) by_index[p.index] = &p;
    bool ok = by_index.size() == 32 && all.size() == 32;
    if (!ok) fprintf(stderr, "expected 32 distinct pictures, got %zu\n", all.size());
    for (auto &kv : by_index) {
        Picture &p = *kv.second;
        ok = check(p) && ok;
        char path[512];
        snprintf(path, sizeof path, "%s/%02d_%s.png", out_dir.c_str(), p.index, p.name.c_str());
        if (!write_indexed_png(path, p)) {
            fprintf(stderr, "cannot write %s\n", path);
            return 1;
        }
        printf("%s\n", summary(p).c_str());
        if (p.index == 13) printf("%s\n", dance_path_summary(p).c_str());
    }
    if (!preview_dir.empty()) {
        std::filesystem::create_directories(preview_dir);
        write_previews(all, preview_dir);
    }
    return ok ? 0 : 1;
}
