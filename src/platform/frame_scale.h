// The presentation pass: an 8-bit palettised frame to a 32-bit picture of at least its size, in
// one pass over the output. Nearest sampling, except that an output pixel straddling the edge of
// two source pixels gets their mix by how much of it each covers, so every source pixel shows the
// same size at any scale; at a whole-number scale that is plain nearest, exact.
//
// Works on any 32-bit pixel format with one byte a channel (the palette is given in it). Portable
// C++: the row copies and the blends of rows are loops the compiler vectorises, and the runs of a
// source pixel across are stored four pixels at a time through the compiler's vector types where
// it has them.
#pragma once
#include <cstdint>
#include <vector>

struct FrameScaler {
    int source_width = 0, source_height = 0;
    int width = 0, height = 0;
    // Per output row: the source row it starts in, and the share of the next one it covers in
    // 256ths.
    std::vector<int32_t> row_source;
    std::vector<uint16_t> row_weight;
    // Per source column, left to right: whether an output pixel mixing it with the column before
    // comes first (then the share of this column in 256ths), and how many pixels of its own follow.
    std::vector<uint8_t> column_mixed;
    std::vector<uint16_t> column_weight;
    std::vector<uint16_t> column_count;
    // The same for the branch-free expansion: per column where its first output pixel goes, per
    // byte of a column the weight of its mix with the column before (256 where it has none), and
    // the widest run of own pixels rounded up to 4, 8 or 16 (0: wider); room for a row's colours
    // (after one black) and its mixes.
    std::vector<int32_t> column_start;
    std::vector<uint16_t> byte_weight;
    int splat = 0;
    std::vector<uint32_t> row_colours, row_mixed;
    std::vector<uint32_t> scaled[2];     // source rows scaled across, by row parity, 16 pixels spare
    int scaled_row[2] = {-1, -1};
};

// Makes the tables for a source_width x source_height frame shown at width x height (each at
// least the source's). Allocates only when a size changes.
void frame_scaler_setup(FrameScaler* s, int source_width, int source_height, int width, int height);

// Writes s->height rows of s->width pixels to `out` (rows `out_pitch` bytes apart), from `frame`
// (rows `frame_pitch` bytes apart) through the 256 colours of `palette`.
void frame_scale(FrameScaler* s, const uint8_t* frame, int frame_pitch, const uint32_t* palette, uint8_t* out,
                 int out_pitch);

// Only output rows from <= y < to (the rest of `out` untouched).
void frame_scale_rows(FrameScaler* s, const uint8_t* frame, int frame_pitch, const uint32_t* palette, uint8_t* out,
                      int out_pitch, int from, int to);

// The output rows [*from, *to) that show anything of source rows first..last (none when
// first > last).
void frame_scaler_rows_of(const FrameScaler* s, int first, int last, int* from, int* to);
