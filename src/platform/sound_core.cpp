#include "platform/sound_core.h"

#include <cstdio>

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------- the MP3 stream

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

mpg123_ssize_t memory_read(void* handle, void* buffer, size_t count) {
    MemoryReader& r = *static_cast<MemoryReader*>(handle);
    size_t n = std::min(count, r.size - r.at);
    std::memcpy(buffer, r.data + r.at, n);
    r.at += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t memory_seek(void* handle, off_t offset, int whence) {
    MemoryReader& r = *static_cast<MemoryReader*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r.at) : off_t(r.size);
    off_t to = base + offset;
    if (to < 0 || to > off_t(r.size)) return -1;
    r.at = size_t(to);
    return to;
}

// The Info frame announces the length, delay and padding; the decoded length is checked against
// it. Without one, the frames are counted first.
bool has_info_frame(mpg123_handle* mh) {
    long delay = -1;
    return mpg123_getstate(mh, MPG123_ENC_DELAY, &delay, nullptr) == MPG123_OK && delay >= 0;
}

int fail(const char** why, const char* reason) {
    if (why) *why = reason;
    return 0;
}

// A new handle set up for gapless stereo float at 44100 Hz: null when mpg123 cannot start, with
// `reason` set when it cannot be set up so.
mpg123_handle* decoder_new(const char** reason) {
    static const int initialised = mpg123_init();
    int err = 0;
    mpg123_handle* mh = initialised == MPG123_OK ? mpg123_new(nullptr, &err) : nullptr;
    if (!mh) {
        *reason = "mpg123 could not start";
        return nullptr;
    }
    // Gapless removes the encoder delay and padding that the LAME Info frame announces.
    if (mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_format_none(mh) != MPG123_OK ||
        mpg123_format(mh, sound_rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
        *reason = "mpg123 cannot give 44100 Hz stereo float";
    } else if (mpg123_replace_reader_handle(mh, memory_read, memory_seek, nullptr) != MPG123_OK) {
        *reason = "the stream could not be opened";
    }
    return mh;
}

// Opens the stream from its first byte and finds its length; null when it can be played, else why not.
const char* decoder_open(mpg123_handle* mh, MemoryReader* reader, int64_t* length) {
    long rate = 0;
    int channels = 0, encoding = 0;
    reader->at = 0;
    if (mpg123_open_handle(mh, reader) != MPG123_OK) return "the stream could not be opened";
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) return "the stream is not MPEG audio";
    if (!has_info_frame(mh) && mpg123_scan(mh) != MPG123_OK) return "the stream could not be scanned";
    if (rate != sound_rate || channels != 2 || encoding != MPG123_ENC_FLOAT_32)
        return "the stream does not decode to 44100 Hz stereo";
    if ((*length = mpg123_length(mh)) <= 0) return "the stream's length is unknown";
    return nullptr;
}

// Decoded frames a read asks mpg123 for at a time: four MPEG frames.
constexpr int decode_chunk_frames = 1152 * 4;

}  // namespace

int mp3_decode(const uint8_t* data, size_t size, DecodedAudio* out, int64_t* announced, const char** why) {
    *out = DecodedAudio{};
    if (!data || size == 0) return fail(why, "no data");
    const char* reason = nullptr;
    mpg123_handle* mh = decoder_new(&reason);
    if (!mh) return fail(why, reason);
    MemoryReader reader{data, size, 0};
    int64_t length = 0, decoded = 0;
    float* samples = nullptr;
    if (!reason) reason = decoder_open(mh, &reader, &length);
    if (!reason && !(samples = static_cast<float*>(std::malloc(size_t(length) * 2 * sizeof(float)))))
        reason = "out of memory for the decoded stream";
    if (!reason) {
        const size_t chunk = decode_chunk_frames * 2 * sizeof(float);
        unsigned char buffer[chunk];
        for (;;) {
            size_t got = 0;
            int r = mpg123_read(mh, buffer, chunk, &got);
            int64_t frames = int64_t(got / (2 * sizeof(float)));
            if (decoded + frames > length) {
                reason = "the stream decodes longer than it announces";
                break;
            }
            std::memcpy(samples + decoded * 2, buffer, size_t(frames) * 2 * sizeof(float));
            decoded += frames;
            if (r == MPG123_DONE) break;
            if (r == MPG123_NEW_FORMAT) {
                reason = "the stream changes its format";
                break;
            }
            if (r != MPG123_OK) {
                reason = "the stream could not be decoded";
                break;
            }
        }
        if (!reason && decoded != length) reason = "the stream decodes shorter than it announces";
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    if (announced) *announced = length;
    if (reason) {
        std::free(samples);
        return fail(why, reason);
    }
    out->samples = samples;
    out->frames = decoded;
    return 1;
}

void decoded_free(DecodedAudio* audio) {
    std::free(audio->samples);
    *audio = DecodedAudio{};
}

struct Mp3Source {
    mpg123_handle* mh = nullptr;
    MemoryReader reader{};
    int64_t length = 0;
    bool ended = false;  // no more frames come: the end, or what could not be decoded
    // Frame f of the stream is at ring[2 * (f % stream_kept_frames)]; those kept are
    // [decoded - stream_kept_frames, decoded). Single floats are atomic so the level meter may
    // read beside the decoding; `decoded` publishes them.
    std::atomic<float>* ring = nullptr;
    std::atomic<int64_t> decoded{0};
};

namespace {

constexpr int64_t ring_mask = stream_kept_frames - 1;

// Decodes the next chunk into the ring; the frames decoded so far.
int64_t source_decode_more(Mp3Source* s) {
    float buffer[2 * decode_chunk_frames];
    size_t got = 0;
    int r = mpg123_read(s->mh, buffer, sizeof buffer, &got);
    int64_t frames = int64_t(got / (2 * sizeof(float)));
    int64_t at = s->decoded.load(std::memory_order_relaxed);
    for (int64_t i = 0; i < frames; ++i) {
        std::atomic<float>* slot = s->ring + 2 * ((at + i) & ring_mask);
        slot[0].store(buffer[2 * i], std::memory_order_relaxed);
        slot[1].store(buffer[2 * i + 1], std::memory_order_relaxed);
    }
    // Anything but more of the same format ends the stream here; so does a read that brings nothing.
    if (r != MPG123_OK || frames == 0) s->ended = true;
    s->decoded.store(at + frames, std::memory_order_release);
    return at + frames;
}

// Back to the first frame: the stream opened anew, as a whole decode starts, so every frame
// comes out as it did the first time.
void source_rewind(Mp3Source* s) {
    mpg123_close(s->mh);
    int64_t length = 0;
    s->ended = decoder_open(s->mh, &s->reader, &length) != nullptr || length != s->length;
    s->decoded.store(0, std::memory_order_release);
}

}  // namespace

Mp3Source* mp3_source_open(const uint8_t* data, size_t size, const char** why) {
    if (!data || size == 0) {
        fail(why, "no data");
        return nullptr;
    }
    const char* reason = nullptr;
    mpg123_handle* mh = decoder_new(&reason);
    if (!mh) {
        fail(why, reason);
        return nullptr;
    }
    Mp3Source* s = new (std::nothrow) Mp3Source;
    if (s) {
        s->mh = mh;
        s->reader = MemoryReader{data, size, 0};
        if (!reason) reason = decoder_open(mh, &s->reader, &s->length);
        if (!reason && !(s->ring = new (std::nothrow) std::atomic<float>[2 * stream_kept_frames]))
            reason = "out of memory for the stream";
    } else {
        reason = "out of memory for the stream";
    }
    if (reason) {
        fail(why, reason);
        if (s) mp3_source_close(s);
        else {
            mpg123_close(mh);
            mpg123_delete(mh);
        }
        return nullptr;
    }
    return s;
}

void mp3_source_close(Mp3Source* s) {
    if (!s) return;
    mpg123_close(s->mh);
    mpg123_delete(s->mh);
    delete[] s->ring;
    delete s;
}

int64_t mp3_source_length(const Mp3Source* s) { return s->length; }

void mp3_source_read(Mp3Source* s, int64_t from, int frames, float* out) {
    int64_t decoded = s->decoded.load(std::memory_order_relaxed);
    while (frames > 0 && from >= 0 && from < s->length) {
        if (from < decoded - stream_kept_frames) {
            source_rewind(s);
            decoded = 0;
        }
        while (decoded <= from && !s->ended) decoded = source_decode_more(s);
        if (decoded <= from) break;
        int64_t n = std::min<int64_t>({frames, decoded - from, s->length - from});
        for (int64_t i = 0; i < n; ++i) {
            const std::atomic<float>* slot = s->ring + 2 * ((from + i) & ring_mask);
            out[2 * i] = slot[0].load(std::memory_order_relaxed);
            out[2 * i + 1] = slot[1].load(std::memory_order_relaxed);
        }
        out += 2 * n;
        from += n;
        frames -= int(n);
    }
    if (frames > 0) std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
}

void mp3_source_peaks(const Mp3Source* s, int64_t from, int64_t to, double* left, double* right) {
    *left = *right = 0;
    // A chunk's room is left out: the decoder may be writing over the oldest frames kept.
    int64_t decoded = s->decoded.load(std::memory_order_acquire);
    from = std::max({from, decoded - stream_kept_frames + decode_chunk_frames, int64_t(0)});
    to = std::min({to, decoded, s->length});
    double l = 0, r = 0;
    for (int64_t i = from; i < to; ++i) {
        const std::atomic<float>* slot = s->ring + 2 * (i & ring_mask);
        l = std::max(l, std::fabs(double(slot[0].load(std::memory_order_relaxed))));
        r = std::max(r, std::fabs(double(slot[1].load(std::memory_order_relaxed))));
    }
    // Decoded on past them (or started again) meanwhile: what was read may be of other frames.
    std::atomic_thread_fence(std::memory_order_acquire);
    int64_t now = s->decoded.load(std::memory_order_relaxed);
    if (now < decoded || now - stream_kept_frames + decode_chunk_frames > from) return;
    *left = l;
    *right = r;
}

int64_t stream_frames_heard(const SoundStream* s, int64_t heard) {
    if (s->start < 0) return 0;
    return std::clamp<int64_t>(heard - s->start, 0, mp3_source_length(s->source));
}

int stream_still_playing(const SoundStream* s, int64_t heard) {
    return s->start >= 0 && !s->stopped && heard - s->start < mp3_source_length(s->source) ? 1 : 0;
}

void stream_levels(const SoundStream* s, int64_t heard, float* left, float* right) {
    double l = 0, r = 0;
    if (s->start >= 0) mp3_source_peaks(s->source, heard - s->start - level_window_frames, heard - s->start, &l, &r);
    *left = float(std::min(l, 1.0));
    *right = float(std::min(r, 1.0));
}

// ---------------------------------------------------------------- the XM module

SoundModule* module_create(const uint8_t* data, size_t size, const char** why) {
    if (!data || size == 0) {
        if (why) *why = "no data";
        return nullptr;
    }
    openmpt_module* mod = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                                             openmpt_error_func_ignore, nullptr, nullptr,
                                                             nullptr, nullptr);
    if (!mod) {
        if (why) *why = "the module could not be loaded";
        return nullptr;
    }
    // The module part never ends on the song's end: it ends on a row, or on Escape.
    openmpt_module_set_repeat_count(mod, -1);
    SoundModule* m = new SoundModule;
    m->mod = mod;
    m->first_order = openmpt_module_get_current_order(mod);
    m->first_row = openmpt_module_get_current_row(mod);
    return m;
}

void module_destroy(SoundModule* m) {
    if (!m) return;
    openmpt_module_destroy(m->mod);
    delete m;
}

void module_begin(SoundModule* m, int64_t start) {
    m->start = start;
    m->stopped = false;
    m->order = -1;
    m->row = -1;
    m->exact_from = start;
    m->rows.reset();
    m->order_due = m->row_due = false;
}

void module_position(const SoundModule* m, int64_t heard, int* order, int* row) {
    *order = m->first_order;
    *row = m->first_row;
    if (m->start < 0) return;
    // The newest record at or before the frame being heard; rows are recorded in order.
    uint64_t n = m->rows.count();
    uint64_t oldest = n > 256 ? n - 256 : 0;
    for (uint64_t i = n; i > oldest; --i) {
        int64_t record[3];
        if (!m->rows.read(i - 1, record)) continue;
        if (record[0] <= heard) {
            *order = int(record[1]);
            *row = int(record[2]);
            return;
        }
    }
}

int ms_of_frames(int64_t frames) { return int(frames * 1000 / sound_rate); }

int module_ms(const SoundModule* m, int64_t heard) {
    if (m->start < 0 || heard <= m->start) return 0;
    return ms_of_frames(heard - m->start);
}

int module_answer_time(SoundModule* m, int64_t heard) {
    m->reading = heard;
    m->order_due = m->row_due = true;
    return module_ms(m, heard);
}

int module_answer_order(SoundModule* m, int64_t (*heard_now)()) {
    if (!m->order_due) {
        m->reading = heard_now();
        m->row_due = true;
    }
    m->order_due = false;
    int order, row;
    module_position(m, m->reading, &order, &row);
    return order;
}

int module_answer_row(SoundModule* m, int64_t (*heard_now)()) {
    if (!m->row_due) {
        m->reading = heard_now();
        m->order_due = true;
    }
    m->row_due = false;
    int order, row;
    module_position(m, m->reading, &order, &row);
    return row;
}

// Renders `frames` frames of the module at output frame `at`, added into `out`. A row starts on
// the frame whose rendering makes the module report it; frames are rendered one at a time from a
// little before the next row is due, so that frame is known exactly; elsewhere in blocks.
static void module_render_add(SoundModule* m, float* out, int frames, int64_t at) {
    const int block = 256;
    const int64_t lead = 64;  // ticks of a fractional length differ by a frame or so
    float buffer[2 * block];
    while (frames > 0 && !m->ended) {
        int n = at < m->exact_from ? int(std::min<int64_t>({frames, block, m->exact_from - at})) : 1;
        size_t got = openmpt_module_read_interleaved_float_stereo(m->mod, sound_rate, size_t(n), buffer);
        for (size_t i = 0; i < 2 * got; ++i) out[i] += buffer[i];
        if (got < size_t(n)) m->ended = true;
        int order = openmpt_module_get_current_order(m->mod);
        int row = openmpt_module_get_current_row(m->mod);
        if (got > 0 && (order != m->order || row != m->row)) {
            m->order = order;
            m->row = row;
            // Read one frame at a time, the row began on that frame; otherwise somewhere in
            // the block, at latest on its last frame.
            int64_t first = at + int64_t(got) - 1;
            int64_t record[3] = {first, order, row};
            m->rows.push(record);
            int speed = openmpt_module_get_current_speed(m->mod);
            int tempo = openmpt_module_get_current_tempo(m->mod);
            // A tick lasts 2.5 / tempo seconds; a row `speed` ticks (longer with a pattern delay).
            int64_t expected = tempo > 0 && speed > 0 ? int64_t(speed) * sound_rate * 5 / (2 * tempo) : 0;
            // After a row found inside a block its start is uncertain: find the next one frame
            // by frame, then predict again from there.
            m->exact_from = n == 1 ? first + std::max<int64_t>(expected - lead, 1) : first + 1;
        }
        out += 2 * got;
        at += int64_t(got);
        frames -= n;
    }
}

void mixer_render(SoundMixer& mixer, float* out, int frames) {
    std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
    SoundStream* s = mixer.stream;
    if (s && !s->stopped && s->start >= 0) {
        int64_t from = std::max<int64_t>(mixer.position - s->start, 0);
        int64_t skip = std::max<int64_t>(s->start - mixer.position, 0);
        int64_t n = std::min<int64_t>(frames - skip, mp3_source_length(s->source) - from);
        if (n > 0) mp3_source_read(s->source, from, int(n), out + 2 * skip);
    }
    SoundModule* m = mixer.module;
    if (m && !m->stopped && m->start >= 0) {
        int64_t skip = std::max<int64_t>(m->start - mixer.position, 0);
        if (skip < frames) module_render_add(m, out + 2 * skip, int(frames - skip), mixer.position + skip);
    }
    mixer.position += frames;
}

SoundStream* handles_open_stream(SoundHandles& h, const uint8_t* data, int mode, int size) {
    if (!(mode & stream_mode_memory) || size <= 0) return nullptr;
    for (SoundStream*& slot : h.streams) {
        if (slot) continue;
        const char* why = nullptr;
        Mp3Source* source = mp3_source_open(data, size_t(size), &why);
        if (!source) {
            std::fprintf(stderr, "yulereel: stream: %s\n", why);
            return nullptr;
        }
        SoundStream* s = new SoundStream;
        s->source = source;
        return slot = s;
    }
    std::fprintf(stderr, "yulereel: stream: too many open\n");
    return nullptr;
}

SoundModule* handles_load_module(SoundHandles& h, const uint8_t* data, int size) {
    if (size <= 0) return nullptr;
    for (SoundModule*& slot : h.modules) {
        if (slot) continue;
        const char* why = nullptr;
        SoundModule* m = module_create(data, size_t(size), &why);
        if (!m) std::fprintf(stderr, "yulereel: module: %s\n", why);
        return slot = m;
    }
    std::fprintf(stderr, "yulereel: module: too many open\n");
    return nullptr;
}

void handles_drop_stream(SoundHandles& h, SoundStream* s) {
    for (SoundStream*& slot : h.streams)
        if (slot == s) slot = nullptr;
    mp3_source_close(s->source);
    delete s;
}

void handles_drop_module(SoundHandles& h, SoundModule* m) {
    for (SoundModule*& slot : h.modules)
        if (slot == m) slot = nullptr;
    module_destroy(m);
}

void handles_drop_all(SoundHandles& h) {
    for (SoundStream* s : h.streams)
        if (s) handles_drop_stream(h, s);
    for (SoundModule* m : h.modules)
        if (m) handles_drop_module(h, m);
}
