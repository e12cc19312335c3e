// The sound front end's parts: the MP3 stream decoded as it plays, the XM module rendered on
// demand with the position of every row it starts, and the mixer that lays both into the output
// at 44100 Hz, stereo, float. The device decides when the mixer runs (an audio device's callback,
// or the offline renderer's virtual clock) and which position counts as heard.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/publish_ring.h"

struct openmpt_module;

constexpr int sound_rate = 44100;
// The level meter looks at the last 20 ms heard.
constexpr int level_window_frames = sound_rate / 50;

struct DecodedAudio {
    float* samples = nullptr;  // interleaved left, right
    int64_t frames = 0;
};

// Decodes a whole MP3 from memory, gapless (the encoder's delay and padding removed), to stereo
// float at 44100 Hz, and checks the count against the length the decoder announces (given back
// in `announced`). 0 with `why` set on failure.
int mp3_decode(const uint8_t* data, size_t size, DecodedAudio* out, int64_t* announced, const char** why);
void decoded_free(DecodedAudio* audio);

// The same decoding as it plays: frame for frame the samples of mp3_decode, kept only for the
// last stream_kept_frames decoded (the device's queue and the level meter look back that far, no
// more). The bytes stay the caller's and must outlast the source. The length is the announced
// one: a stream that decodes shorter is silent where its end is missing, one that decodes longer
// is cut there.
struct Mp3Source;
constexpr int64_t stream_kept_frames = int64_t(1) << 17;  // about 3 s
Mp3Source* mp3_source_open(const uint8_t* data, size_t size, const char** why);
void mp3_source_close(Mp3Source* source);
int64_t mp3_source_length(const Mp3Source* source);
// Frames [from, from + frames) into `out`, interleaved. Decodes on as far as needed, and again
// from the start for a frame no longer kept; silence past the end. One thread reads at a time.
void mp3_source_read(Mp3Source* source, int64_t from, int frames, float* out);
// Peak of each side over frames [from, to), of those decoded and still kept; safe beside a
// reader on another thread (frames it overwrites meanwhile count for nothing).
void mp3_source_peaks(const Mp3Source* source, int64_t from, int64_t to, double* left, double* right);

struct SoundStream {
    Mp3Source* source = nullptr;
    int64_t start = -1;  // output frame of its first frame once played; -1 before
    bool stopped = false;
};

// Frames of the stream heard when `heard` output frames have been heard (0 before it starts,
// its length after its end).
int64_t stream_frames_heard(const SoundStream* s, int64_t heard);
int stream_still_playing(const SoundStream* s, int64_t heard);
// Peak of each side over the last 20 ms of the stream heard, 0..1.
void stream_levels(const SoundStream* s, int64_t heard, float* left, float* right);

// A row the module started: the output frame of its first frame, its order and row.
using RowRing = PublishRing<256, 3>;

struct SoundModule {
    openmpt_module* mod = nullptr;
    int64_t start = -1;  // output frame where it started playing; -1 before
    bool stopped = false;
    bool ended = false;  // the module rendered its last frame (a song that ends)
    // The order and row before anything was heard.
    int first_order = 0, first_row = 0;
    // Renderer's side: the row the last rendered frame belongs to, and where the next row is
    // expected, so rows can be told to the frame without rendering frame by frame throughout.
    int order = -1, row = -1;
    int64_t exact_from = 0;  // from here on the renderer reads one frame at a time
    RowRing rows;
    // Reader's side: one reading serves one time, one order and one row query, so the three
    // answers of a frame belong together.
    int64_t reading = 0;
    bool order_due = false, row_due = false;
};

SoundModule* module_create(const uint8_t* data, size_t size, const char** why);
void module_destroy(SoundModule* m);
// Prepares a module to be rendered from output frame `start`.
void module_begin(SoundModule* m, int64_t start);
// Order and row of the frame being heard when `heard` frames have been heard.
void module_position(const SoundModule* m, int64_t heard, int* order, int* row);
int module_ms(const SoundModule* m, int64_t heard);

// The answers of the module queries for a front end that can tell the heard position.
int module_answer_time(SoundModule* m, int64_t heard);
int module_answer_order(SoundModule* m, int64_t (*heard_now)());
int module_answer_row(SoundModule* m, int64_t (*heard_now)());

struct SoundMixer {
    int64_t position = 0;  // output frames rendered so far
    SoundStream* stream = nullptr;
    SoundModule* module = nullptr;
};

// Renders the next `frames` output frames (interleaved stereo) and advances the position.
void mixer_render(SoundMixer& mixer, float* out, int frames);

int ms_of_frames(int64_t frames);

// What the front end has open: a few slots of each, released with the output if the run leaves them.
struct SoundHandles {
    static constexpr int max_open = 4;
    SoundStream* streams[max_open] = {};
    SoundModule* modules[max_open] = {};
};

// Opens a stream from memory into a free slot, decoded as it plays; null (with a line on stderr)
// when it cannot be.
SoundStream* handles_open_stream(SoundHandles& h, const uint8_t* data, int mode, int size);
SoundModule* handles_load_module(SoundHandles& h, const uint8_t* data, int size);
// Frees a stream or module the front end has stopped, and its slot.
void handles_drop_stream(SoundHandles& h, SoundStream* s);
void handles_drop_module(SoundHandles& h, SoundModule* m);
// Frees whatever is still open; for the front end's close, once nothing plays any more.
void handles_drop_all(SoundHandles& h);
