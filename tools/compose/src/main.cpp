// compose: renders the stream to a WAV (encoded to MP3 by the run script) and writes the module;
// with a third argument, also into that folder: the stream's stems, every note it plays
// (notes.tsv), the limiter's deepest reduction (limiter.txt) and the module with one channel
// alone (module_ch<N>.xm), for the checker.
#include <cstdio>
#include <string>
#include <vector>

#include "score.h"
#include "wav.h"

namespace {
bool write_file(const std::string& path, const std::vector<unsigned char>& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: compose STREAM.wav MODULE.xm [STEM_DIR]\n");
        return 2;
    }
    std::vector<std::vector<float>> stems;
    std::vector<score::Played> notes;
    score::Stereo s = score::render_stream(argc == 4 ? &stems : nullptr, argc == 4 ? &notes : nullptr);
    const char* names[] = {"tune", "windows", "chords", "bass", "bells", "drums"};
    for (size_t k = 0; k < stems.size(); ++k) {
        std::string path = std::string(argv[3]) + "/" + names[k] + ".wav";
        if (!wav::write16(path, stems[k], stems[k], 44100)) { std::fprintf(stderr, "cannot write %s\n", path.c_str()); return 1; }
    }
    if (argc == 4) {
        std::string dir = argv[3];
        std::string log;
        char line[160];
        for (const score::Played& n : notes) {
            std::snprintf(line, sizeof line, "%.3f\t%.3f\t%g\t%s\n", n.ms, n.end_ms, n.midi, n.voice);
            log += line;
        }
        std::snprintf(line, sizeof line, "%.3f\n", s.limiter_db);
        bool ok = write_file(dir + "/notes.tsv", {log.begin(), log.end()}) &&
                  write_file(dir + "/limiter.txt", {line, line + std::string(line).size()});
        for (int c = 0; c < 12 && ok; ++c) ok = write_file(dir + "/module_ch" + std::to_string(c) + ".xm", score::build_module(c));
        if (!ok) { std::fprintf(stderr, "cannot write into %s\n", dir.c_str()); return 1; }
    }
    if (!wav::write16(argv[1], s.L, s.R, 44100)) { std::fprintf(stderr, "cannot write %s\n", argv[1]); return 1; }
    if (!write_file(argv[2], score::build_module())) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "stream %.3f s\n", s.L.size() / 44100.0);
    return 0;
}
