// compose: renders the stream to a WAV (encoded to MP3 by the run script) and writes the module.
#include <cstdio>
#include <string>
#include <vector>

#include "score.h"
#include "wav.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compose STREAM.wav MODULE.xm\n");
        return 2;
    }
    std::vector<int> pitch;
    score::Stereo s = score::render_stream(pitch);
    if (!wav::write16(argv[1], s.L, s.R, 44100)) { std::fprintf(stderr, "cannot write %s\n", argv[1]); return 1; }
    std::vector<unsigned char> xm = score::build_module();
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || fwrite(xm.data(), 1, xm.size(), f) != xm.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "stream %.3f s, module %zu bytes\n", s.L.size() / 44100.0, xm.size());
    return 0;
}
