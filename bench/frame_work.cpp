// yulereel-frame-work hi|lo [--scenes]: one whole run of the show as the capture tool renders it
// (60 fps), printing the show's own work for its frames (music excluded) as one line of numbers:
//   mode frames total_ms mean_ms worst_ms chain_ms
// --scenes adds a line per stream scene, the fade and the module part after it, to find where
// one build loses against another:
//   part scene frames total_ms mean_ms
// Built natively and for WebAssembly, so bench/web-ratio can set the two side by side.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "show_sweep.h"

int main(int argc, char** argv) {
    bool scenes = argc == 3 && !std::strcmp(argv[2], "--scenes");
    if ((argc != 2 && !scenes) || (std::strcmp(argv[1], "hi") && std::strcmp(argv[1], "lo"))) {
        std::fprintf(stderr, "usage: yulereel-frame-work hi|lo [--scenes]\n");
        return 2;
    }
    SweepResult r = sweep_in_this_process(!std::strcmp(argv[1], "hi"));
    if (!r.ok || r.frames.empty()) {
        std::fprintf(stderr, "yulereel-frame-work: the run failed (exit %d)\n", r.exit_code);
        return 1;
    }
    double total = 0, worst = 0;
    for (const FrameCost& f : r.frames) {
        total += f.ms;
        worst = std::max(worst, f.ms);
    }
    std::printf("%s %zu %.1f %.3f %.2f %.1f\n", argv[1], r.frames.size(), total, total / double(r.frames.size()), worst,
                r.chain_ms);
    if (scenes) {
        std::map<std::pair<int, int>, std::pair<int, double>> by_scene;
        for (const FrameCost& f : r.frames) {
            auto& s = by_scene[{int(f.part), f.part == RunPart::stream ? f.scene : -1}];
            s.first++;
            s.second += f.ms;
        }
        static const char* const names[] = {"none", "stream", "fade", "module"};
        for (const auto& [key, s] : by_scene)
            std::printf("%s %d %d %.1f %.4f\n", names[key.first], key.second, s.first, s.second, s.second / s.first);
    }
    return 0;
}
